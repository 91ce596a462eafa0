// Units of angles and distances.
//
// Geometry is computed in radians and sketch pixels.  Each sketch keeps the
// units in which its values are shown and typed (UnitPrefStruct, one of its
// preferences); the application preferences keep the pixels per distance
// unit (Prefs_PixelsPerUnit):
//
//   angle unit     0 radians   1 degrees        2 directed degrees
//   distance unit  0 pixels    1 centimetres    2 inches
//
// Every conversion works in place on the value it is given.  The current
// sketch's units are read through Units_Current alone, which asks the
// procedures the preferences module registers (Units_SetSource): the
// preference block in force for the current sketch, or the application
// defaults for new sketches while no sketch is current.
#pragma once

#include "engine/base/types.h"

enum : int32_t {
    kUnitsRadians = 0,
    kUnitsDegrees = 1,
    kUnitsDirectedDegrees = 2,
};

enum : int32_t {
    kUnitsPixels = 0,
    kUnitsCentimetres = 1,
    kUnitsInches = 2,
};

// Units and display precision of a sketch.
struct UnitPrefStruct {
    int32_t precision[3];  // decimals: distances/areas/lengths, angles, others
    int32_t lengthUnit;    // 0 pixels, 1 centimetres, 2 inches
    int32_t angleUnit;     // 0 radians, 1 degrees, 2 directed degrees
};

// Where the current sketch's units and the pixels per distance unit come
// from.  The preferences module registers its procedures as the program
// starts; without them the units are pixels and radians and every distance
// unit is one pixel.
using UnitsCurrentProc = const UnitPrefStruct& (*)();
using UnitsPixelsPerUnitProc = double (*)(int32_t unit);
void Units_SetSource(UnitsCurrentProc current, UnitsPixelsPerUnitProc pixelsPerUnit);

// The current sketch's unit preferences.
const UnitPrefStruct& Units_Current();

// From the given angle unit to radians; an unknown unit gives 0.
void Units_AngleToRadians(double* valuePtr, int32_t unit);

// From radians to the current sketch's angle unit.  Plain degrees are
// shown without sign (the size of the angle) unless directed is set.
void Units_RadiansToAngle(double* valuePtr, Bool directed);

// From pixels to the current sketch's distance unit.
void Units_PixelsToDistance(double* valuePtr);

// From pixels to the given distance unit, and back.
void Units_PixelsToUnits(double* valuePtr, int32_t unit);
void Units_UnitsToPixels(double* valuePtr, int32_t unit);
