// The script view: the window that shows a sketch's construction as a
// script of steps.
//
// Until the script view is in, no window shows a sketch, so there is no
// title to update.
#pragma once

#include "engine/core/types.h"

// Updates the script view's window title after the sketch's page was
// renamed.
void Script_UpdateWindowTitle(Sketch* sketch, Bool flag);
