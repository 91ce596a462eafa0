// The random interior colour of new objects, kept apart from the palette
// code because it reads the current sketch's preferences.
#include "engine/base/color.h"

#include "engine/core/sketch.h"

void Color_RandomInteriorColor() {
    SketchPrefStruct* prefs = Sketch_GetPrefs();
    if (prefs) Color_RandomInteriorColorIn(&prefs->colors);
}
