/*
 * Converts lengths by the preferences' pixels per unit and angles by fixed factors, overwriting
 * the caller's value. Conversions to the sketch's own units ask Units_Current on each call, so a
 * changed source takes effect at once. Pixels and radians pass through unchanged, while an unknown
 * angle unit yields 0.
 */
#include "engine/core/units.h"

#include <cmath>

#include "engine/core/constants.h"

namespace {

UnitsSourceProc gSource = nullptr;

}  // namespace

const UnitPrefStruct& Units_Current() {
    const UnitPrefStruct* units = gSource ? gSource() : nullptr;
    return units ? *units : Prefs_App().sketch.units;
}

void Units_SetSource(UnitsSourceProc source) { gSource = source; }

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
            // An angle of -pi/2 becomes 90 here, but stays -90 with directed set or in directed
            // degrees.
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
    if (unit == kUnitsPixels) return;
    *valuePtr /= Prefs_PixelsPerUnit(unit);
}

void Units_UnitsToPixels(double* valuePtr, int32_t unit) {
    if (unit == kUnitsPixels) return;
    *valuePtr *= Prefs_PixelsPerUnit(unit);
}
