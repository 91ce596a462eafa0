// Captions: text objects typed into the sketch.
//
// Declared here so far: what mouse tracking asks of them.  Until captions
// can be made, a click makes none and merged text has no source to return
// to.
#pragma once

#include "engine/base/types.h"

// A new empty caption at (x, y), width 0 for the default, and the editing
// of it begun.
TnqErr Caption_NewAtPoint(int32_t x, int32_t y, int32_t width, int32_t refcon);

// Merged text (relation 104): deselects all, shows the text object that was
// merged to the point and selects it.
void Caption_ReturnMergedText(GObjRef merged);
