// Keyboard input on the front sketch: the special keys (nudging, traversal,
// tool cycling, the keys of in-place editing) and typed characters.
//
// Until keyboard input is in, no key is handled: the view passes every key
// on, and no typed character has a partner.
#pragma once

#include "engine/core/types.h"

// code 1..20 (1 Escape, 2..5 arrows, 6 delete backward, 7 delete forward,
// 8 Return, 9 Tab, 11 Home, 12 End, 13..16 Option-arrows, 17/18
// Command-arrows, 19/20 page keys); true when the key was handled.
Bool Key_HandleSpecialKey(uint32_t code, Bool shift);
Bool Key_TypeCharacter(UniChar unit);
// Replaces the unit by its partner of string list 3 entry 55 (p and P to
// pi, t and T to theta); true when it had one.
Bool Key_SubstituteChar(UniChar* unit);
Bool Key_CycleTool(Bool forward, Bool inGroup);
