// Preferences.
//
// Every sketch carries its own SketchPrefStruct (text, colour and unit
// preferences); the application keeps one record whose first part is the
// SketchPrefStruct given to new sketches and whose rest holds the
// application-wide settings.  The record grows field by field as the modules
// that read it arrive; the preferences file and dialogs come with the
// commands layer.
#pragma once

#include "engine/base/color.h"
#include "engine/base/types.h"
#include "engine/base/units.h"
#include "engine/mfs/mfs_style.h"

inline constexpr int kTextStyleCount = 6;

struct TextPrefStruct {
    uint8_t autoLabelMeasureParents;
    uint8_t autoLabelNewPoints;
    uint8_t autoShowTextStylePalette;
    uint8_t mathItalicization;
    uint8_t prefersYEqualsFunctionNotation;
    uint8_t insketchEditableParameters;
    uint8_t updateTextPrefsWhenApplyingTextStyles;
    MFS_Style textStyle[kTextStyleCount];
};

struct SketchPrefStruct {
    TextPrefStruct text;
    ColorPrefStruct colors;
    UnitPrefStruct units;
};

struct AppPrefsRecord {
    SketchPrefStruct sketch;       // the preferences of new sketches
    uint16_t screenResolution;     // pixels per inch
    uint16_t selectionMagnetism;   // pick tolerance in pixels: 2, 5 or 9
    uint8_t adaptiveAnimationRate; // background sketches' idle jobs back off
    int64_t numLocusSamples;
    int64_t numFunctionSamples;
    int64_t maxLocusSamples;
    int64_t maxIterationSamples;
    float newInteriorOpacity;      // opacity of new polygon interiors
    uint8_t printArrowheads;       // rays and lines end in arrowheads where printed (tag 20014)
    uint8_t doubleClickSelection;  // the arrow tool deselects by a double click, not by a click on nothing
    uint8_t largeToolIcons;        // the tool palette shows its large buttons (off by default)
    uint64_t changeCounter;        // counted up at each engine start
};

// The process-wide application preference record.
AppPrefsRecord& Prefs_App();

// The platform defaults set while the record is built: 72 pixels per inch
// and the distance unit 1 (centimetres).
void Prefs_SetScreenDefaults(AppPrefsRecord* prefs);

// Fills the record with its defaults (platform defaults included when
// asked).  The default text styles come with the font registry.
void Prefs_InitAppPrefs(AppPrefsRecord* prefs, Bool platformDefaults);

// The preferences file.  Until it is in, loading leaves the defaults and
// saving writes nothing.
void Prefs_Load();
void Prefs_Save();

// Pixels per distance unit: 1 for pixels, the resolution / 2.54 for
// centimetres, the resolution for inches.
double Prefs_PixelsPerUnit(int32_t unit);
