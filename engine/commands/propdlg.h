// The Properties dialog engine.
//
// Declared here so far: opening the dialog on an object.  Until the dialog
// engine is in, no dialog runs and opening answers false (not OK).
#pragma once

#include "engine/core/types.h"

// Page 1 is the Label page.
inline constexpr uint32_t kPropDlgLabelPage = 1;

Bool PropDlg_Open(GObjRef obj, uint32_t page, Bool allowHoverBackClick, Bool* cancelledOut);
