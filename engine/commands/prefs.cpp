#include "engine/commands/prefs.h"

namespace {
AppPrefsRecord gAppPrefs = {{{2, 2, 2}, 1, 1}, 72, 2};
}

AppPrefsRecord& Prefs_App() { return gAppPrefs; }

void Prefs_SetScreenDefaults(AppPrefsRecord* prefs) {
    prefs->screenResolution = 72;
    prefs->units.lengthUnit = 1;
}

void Prefs_InitAppPrefs(AppPrefsRecord* prefs, Bool platformDefaults) {
    prefs->units.precision[0] = 2;
    prefs->units.precision[1] = 2;
    prefs->units.precision[2] = 2;
    prefs->units.lengthUnit = 1;
    prefs->units.angleUnit = 1;
    prefs->screenResolution = 100;
    prefs->selectionMagnetism = 2;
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
