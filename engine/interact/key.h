// Keyboard input on the front sketch: the special keys (nudging, traversal,
// tool cycling, the keys of in-place editing) and typed characters.
//
// While text is edited in place, every special key and typed character goes
// to the edit.  Otherwise, until keyboard input is in, no special key is
// handled but Escape, no typed character has a partner, and of the typed
// characters only "+" and "-" are handled: they step the selected
// parameters.
#pragma once

#include "engine/base/types.h"

// code 1..20 (1 Escape, 2..5 arrows, 6 delete backward, 7 delete forward,
// 8 Return, 9 Tab, 11 Home, 12 End, 13..16 Option-arrows, 17/18
// Command-arrows, 19/20 page keys); true when the key was handled.
Bool Key_HandleSpecialKey(uint32_t code, Bool shift);
Bool Key_TypeCharacter(UniChar unit);
// Replaces the unit by its partner of string list 3 entry 55 (p and P to
// pi, t and T to theta); true when it had one.
Bool Key_SubstituteChar(UniChar* unit);
Bool Key_CycleTool(Bool forward, Bool inGroup);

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
