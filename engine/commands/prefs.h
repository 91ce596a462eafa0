// Application preferences.
//
// The application preference record holds the defaults copied into every
// new sketch and the application-wide settings.  It grows field by field as
// the modules that read it arrive; the preferences file and dialog come with
// the commands layer.
#pragma once

#include "engine/core/types.h"

// Units and display precision of a sketch (the unit part of the sketch
// preferences).
struct UnitPrefStruct {
    int32_t precision[3];  // decimals: distances/areas/lengths, angles, others
    int32_t lengthUnit;    // 0 pixels, 1 centimetres, 2 inches
    int32_t angleUnit;     // 0 radians, 1 degrees, 2 directed degrees
};

struct AppPrefsRecord {
    UnitPrefStruct units;          // the default units of new sketches
    uint16_t screenResolution;     // pixels per inch
    uint16_t selectionMagnetism;   // pick tolerance in pixels: 2, 5 or 9
};

// The process-wide application preference record.
AppPrefsRecord& Prefs_App();

// The platform defaults set while the record is built: 72 pixels per inch
// and the distance unit 1 (centimetres).
void Prefs_SetScreenDefaults(AppPrefsRecord* prefs);

// Fills the record with its defaults (platform defaults included).
void Prefs_InitAppPrefs(AppPrefsRecord* prefs, Bool platformDefaults);

// Pixels per distance unit: 1 for pixels, the resolution / 2.54 for
// centimetres, the resolution for inches.
double Prefs_PixelsPerUnit(int32_t unit);
