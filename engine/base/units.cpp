/*
 * Converts angles and distances in place between the radians and pixels used for computing and the
 * units used for display. Two registered procedures supply the preferences in force and the scale;
 * both pointers start null, so conversions also work before registration. Conversions to the
 * current unit ask for the preferences at each call and keep no copy.
 */
#include "engine/base/units.h"

#include <cmath>

#include "engine/base/constants.h"

namespace {

constexpr UnitPrefStruct kNoUnits = {{0, 0, 0}, kUnitsPixels, kUnitsRadians};

UnitsCurrentProc gCurrent = nullptr;
UnitsPixelsPerUnitProc gPixelsPerUnit = nullptr;

double PixelsPerUnit(int32_t unit) { return gPixelsPerUnit ? gPixelsPerUnit(unit) : 1.0; }

}  // namespace

void Units_SetSource(UnitsCurrentProc current, UnitsPixelsPerUnitProc pixelsPerUnit) {
    gCurrent = current;
    gPixelsPerUnit = pixelsPerUnit;
}

const UnitPrefStruct& Units_Current() { return gCurrent ? gCurrent() : kNoUnits; }

void Units_AngleToRadians(double* valuePtr, int32_t unit) {
    switch (unit) {
        case kUnitsRadians: break;
        case kUnitsDegrees:
        case kUnitsDirectedDegrees: *valuePtr *= tnq::kDegreesToRadians; break;
        default: *valuePtr = 0.0; break;
    }
}

void Units_RadiansToAngle(double* valuePtr, Bool directed) {
    switch (Units_Current().angleUnit) {
        case kUnitsRadians: break;
        case kUnitsDegrees:
            *valuePtr *= tnq::kRadiansToDegrees;
            // A turn of -pi/2 comes out as 90 here, but stays -90 under directed degrees, whatever
            // the flag says.
            if (!directed) *valuePtr = std::fabs(*valuePtr);
            break;
        case kUnitsDirectedDegrees: *valuePtr *= tnq::kRadiansToDegrees; break;
        default: *valuePtr = 0.0; break;
    }
}

void Units_PixelsToDistance(double* valuePtr) {
    Units_PixelsToUnits(valuePtr, Units_Current().lengthUnit);
}

void Units_PixelsToUnits(double* valuePtr, int32_t unit) {
    // Pixels return before the scale lookup, so the registered procedure is never asked about
    // them.
    if (unit == kUnitsPixels) return;
    *valuePtr /= PixelsPerUnit(unit);
}

void Units_UnitsToPixels(double* valuePtr, int32_t unit) {
    if (unit == kUnitsPixels) return;
    *valuePtr *= PixelsPerUnit(unit);
}
