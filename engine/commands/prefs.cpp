#include "engine/commands/prefs.h"

namespace {

AppPrefsRecord MakeDefaults() {
    AppPrefsRecord prefs{};
    Prefs_InitAppPrefs(&prefs, 1);
    return prefs;
}

AppPrefsRecord gAppPrefs = MakeDefaults();

// An 8-bit channel repeated in both bytes of a 16-bit channel.
constexpr RGBColorStruct Rgb8(uint8_t r, uint8_t g, uint8_t b) {
    return {static_cast<uint16_t>(r * 257), static_cast<uint16_t>(g * 257),
            static_cast<uint16_t>(b * 257)};
}

constexpr RGBColorStruct kDefaultComponents[kColorComponentCount] = {
    Rgb8(255, 0, 0),     Rgb8(0, 0, 128),   Rgb8(0, 128, 0),    Rgb8(138, 102, 217),
    Rgb8(128, 0, 128),   Rgb8(128, 0, 0),   Rgb8(195, 0, 195),  Rgb8(255, 255, 255),
    Rgb8(192, 192, 192), Rgb8(0, 0, 0),     Rgb8(255, 128, 0),  Rgb8(0, 0, 0),
    Rgb8(96, 96, 96),    Rgb8(64, 64, 64),  Rgb8(255, 0, 0),
};

}  // namespace

AppPrefsRecord& Prefs_App() { return gAppPrefs; }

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

    ColorPrefStruct& colors = prefs->sketch.colors;
    for (int i = 0; i < kColorComponentCount; ++i) colors.component[i] = kDefaultComponents[i];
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
