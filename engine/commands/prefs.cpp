#include "engine/commands/prefs.h"

#include "engine/base/color.h"
#include "engine/core/sketch.h"
#include "platform/fontregistry.h"

namespace {

AppPrefsRecord MakeDefaults() {
    AppPrefsRecord prefs{};
    Prefs_InitAppPrefs(&prefs, 1);
    return prefs;
}

AppPrefsRecord gAppPrefs = MakeDefaults();

// The preferences in force for the current sketch; the application defaults
// for new sketches while no sketch is current.
const UnitPrefStruct& CurrentUnits() {
    const SketchPrefStruct* prefs = Sketch_GetPrefs();
    return prefs ? prefs->units : gAppPrefs.sketch.units;
}

// The unit conversions read the current units and the pixels per unit
// from here, from the start of the program on.
const bool gUnitsSourceSet = (Units_SetSource(&CurrentUnits, &Prefs_PixelsPerUnit), true);

}  // namespace

AppPrefsRecord& Prefs_App() { return gAppPrefs; }

void Prefs_Load() {}

void Prefs_Save() {}

void Prefs_SetScreenDefaults(AppPrefsRecord* prefs) {
    prefs->screenResolution = 72;
    prefs->sketch.units.lengthUnit = 1;
}

void Prefs_InitAppPrefs(AppPrefsRecord* prefs, Bool platformDefaults) {
    TextPrefStruct& text = prefs->sketch.text;
    text.autoLabelMeasureParents = 1;
    text.autoLabelNewPoints = 0;
    text.autoShowTextStylePalette = 1;
    text.mathItalicization = 1;
    text.prefersYEqualsFunctionNotation = 0;
    text.insketchEditableParameters = 1;
    text.updateTextPrefsWhenApplyingTextStyles = 1;
    // Before the GUI application exists the font registry knows no family
    // and every style gets font 1; the engine's start fills the record again.
    for (int k = 0; k < kTextStyleCount; ++k) FontRegistry_DefaultTextStyle(k, &text.textStyle[k]);

    ColorPrefStruct& colors = prefs->sketch.colors;
    // Components 9 and 11 are black; the colour defaults set the others.
    for (RGBColorStruct& c : colors.component) c = RGBColorStruct{0, 0, 0};
    Color_SetDefaultColorPrefs(colors.component);
    colors.fadeTracesSpeed = 0;
    colors.updateColorPrefsWhenApplyingNewObjectColors = 1;
    colors.randomInteriorColors = 1;

    UnitPrefStruct& units = prefs->sketch.units;
    units.precision[0] = 2;
    units.precision[1] = 2;
    units.precision[2] = 2;
    units.lengthUnit = 1;
    units.angleUnit = 1;

    prefs->screenResolution = 100;
    prefs->selectionMagnetism = 2;
    prefs->adaptiveAnimationRate = 1;
    prefs->numLocusSamples = 500;
    prefs->numFunctionSamples = 750;
    prefs->maxLocusSamples = 250000;
    prefs->maxIterationSamples = 100000;
    prefs->newInteriorOpacity = 0.5f;
    prefs->printArrowheads = 0;
    prefs->doubleClickSelection = 0;
    if (platformDefaults) Prefs_SetScreenDefaults(prefs);
}

double Prefs_PixelsPerUnit(int32_t unit) {
    double resolution = gAppPrefs.screenResolution;
    switch (unit) {
        case 1: return resolution / 2.54;
        case 2: return resolution;
        default: return 1.0;
    }
}
