// The dialog entry point: every modal dialog the engine runs.
//
// Declared here so far: the entry itself.  Until the dialog models are in,
// a dialog is handed to the application's dialog hook as it is (no hook:
// cancelled).
#pragma once

#include "engine/core/types.h"

// Answers whether the records changed enough to refresh the controls.
using DialogChangeProc = Bool (*)(void* data, int32_t record);

// Runs dialog `kind` (0..22) over its data block; true for OK.
Bool OS_RunDialog(uint32_t kind, void* data, DialogChangeProc change, uint32_t helpContext, Bool backClick);
