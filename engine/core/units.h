// Units of angles and distances.
//
// Geometry is computed in radians and sketch pixels.  Each sketch keeps the
// units in which its values are shown and typed; the application
// preferences keep the pixels per distance unit (Prefs_PixelsPerUnit):
//
//   angle unit     0 radians   1 degrees        2 directed degrees
//   distance unit  0 pixels    1 centimetres    2 inches
//
// Every conversion works in place on the value it is given.  The current
// sketch's units are read through Units_Current alone, which asks the
// source the sketch module installs (the preference block in force for the
// current sketch); without a source, or while no sketch is current, they
// are the application defaults for new sketches.
#pragma once

#include "engine/commands/prefs.h"
#include "engine/core/types.h"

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

// The current sketch's unit preferences.
const UnitPrefStruct& Units_Current();

// Where Units_Current finds them: the source answers the unit preferences
// in force, or null for the application defaults.  Null removes it.
using UnitsSourceProc = const UnitPrefStruct* (*)();
void Units_SetSource(UnitsSourceProc source);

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
