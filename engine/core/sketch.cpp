#include "engine/core/sketch.h"

#include "engine/commands/prefs.h"

namespace {

// The current sketch's drawing scale; 1.0 on screen.  Taken from the sketch
// record once it exists.
double CurrentSketchXScale() { return 1.0; }

}  // namespace

double Sketch_HitTolerance() {
    return static_cast<double>(Prefs_App().selectionMagnetism) / CurrentSketchXScale();
}
