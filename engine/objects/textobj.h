// Text objects: captions and the other objects that show text.
//
// Declared here so far: what dragging asks to line texts up.  Until text
// objects lay out their text, no baseline is known.
#pragma once

#include "engine/core/types.h"

// The text baselines of two text objects in sketch pixels (the left one
// first); false when either has none.
Bool TextObj_GetBaselinePair(GObjRef a, GObjRef b, double* yAOut, double* yBOut);
