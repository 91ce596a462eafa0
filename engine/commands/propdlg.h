// The Properties dialog engine: which pages an object's Properties dialog
// shows, and opening the dialog on an object.
//
// Declared here so far: what the command layer asks.  Until the dialog is
// in, an object has the pages its kind gives it and opening the dialog
// shows nothing.
#pragma once

#include "engine/base/types.h"

// Pages of the Properties dialog.
enum : uint32_t {
    kPropDlgPageObject = 0,
    kPropDlgPageLabel = 1,
};

// Whether the object's Properties dialog has the page.
Bool PropDlg_ObjectHasPage(GObjRef obj, uint32_t page);

// Opens the Properties dialog on the object at the page; true for OK.
Bool PropDlg_Open(GObjRef obj, uint32_t page, Bool allowBackClick, Bool* cancelled);
