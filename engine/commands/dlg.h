// Dialog entry points: the engine runs every modal dialog through one entry
// with a dialog kind (0..22), its data, an optional change procedure, a
// help context (an entry of string list 23) and a back-click flag; the
// platform runs the application's controller of that kind.
//
// Declared here so far: the entry itself, and what the transformation
// commands ask of the open Translate dialog.
#pragma once

#include "engine/base/types.h"
#include "engine/commands/dialogdata.h"

inline constexpr uint32_t kDlgKindCount = 23;  // kinds 0..22
inline constexpr uint32_t kDlgKindMultiLabel = 19;

using DlgChangeProc = Bool (*)(DialogDataRecord* data);

// Runs the dialog; true for OK (the data then holds the user's values).
// Kinds above 22 are refused (false).
Bool OS_RunDialog(uint32_t kind, DialogDataRecord* data, DlgChangeProc change, uint32_t helpContext,
                  Bool backClick);

// How the open Translate dialog uses a newly marked distance for a
// rectangular vector: 0 the horizontal component (slot 22), 1 the vertical
// one (slot 23), any other value both (the distance pair).  Until the
// dialog is in, 0.
uint32_t Dlg_GetTranslateMarkedDistanceBehavior();
