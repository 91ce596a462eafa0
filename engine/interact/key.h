// Keyboard input on the front sketch.
//
// Declared here so far: the two key handlers of the command layer, Escape
// and the page keys.
#pragma once

#include "engine/base/types.h"

// Escape, in strict order: ends an in-place text edit (or the text mode),
// else the balloons or the marking run; otherwise cancels a construction in
// progress, re-selects the current tool and, when that left the tool as it
// was, deselects everything, or stops the playing sound buttons, or stops
// the motions and selects their targets, or redraws the sketch.
void Key_HandleEscape();

// The page keys: 0 next, 1 previous, 2 last, 3 first page of the active
// book, as a deferred page switch that beeps when the page did not change.
// Without a book or page, a beep.
void Key_GoToPage(uint32_t which);

// The page a page key goes to from page current of count: -1 for a key
// that goes nowhere (which above 3, or no pages).
int32_t Key_PageKeyTarget(uint32_t which, int32_t current, uint32_t count);
