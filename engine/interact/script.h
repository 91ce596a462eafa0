// The script view: the window that shows a sketch's construction as a
// script of steps.
//
// Until the script view is in, no window shows a sketch, so there is no
// title to update and no object is kept for a view.
#pragma once

#include "engine/base/types.h"

// Updates the script view's window title after the sketch's page was
// renamed.
void Script_UpdateWindowTitle(Sketch* sketch, Bool flag);

// Told when an object that carries marked-target role 30 (shown in the
// script view) leaves the sketch or returns (state 0 disposed, 1 and 2
// unlinked, 3 linked again).  Nonzero when the object's role 30 may be
// removed; zero when the view keeps the object.
Bool Script_ObjectStateHook(GObjRef obj, uint32_t state);

// ---- Services of the command layer (script_least.cpp) -------------------------------

// Ends stepping through a custom tool without keeping its results.
void Script_StopPlayback();

// While a custom tool is stepped through, asks whether deleting the
// selection may stop the stepping (and stops it when confirmed); true when
// nothing is stepped.
Bool Script_ConfirmDeleteDuringStepping();
