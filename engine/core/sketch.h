// Sketch record and current sketch.
//
// A sketch is one page of a document; almost every engine procedure works
// on the process-wide current sketch.  The sketch record itself, and the
// current and front sketch, come with the object model.  Until then this
// module answers only what the geometry needs, as if the current sketch
// drew at its screen scale (xScale 1).
#pragma once

#include "engine/core/types.h"

// The pick tolerance in sketch pixels: the application's pick-tolerance
// setting (2, 5 or 9 pixels) divided by the current sketch's xScale.
double Sketch_HitTolerance();
