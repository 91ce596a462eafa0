#include "engine/commands/uic.h"
#include "engine/core/select.h"
#include "engine/mfs/mfsedit.h"

Bool MFSEdit_IsEditingText() { return 0; }

Bool MFSEdit_HasSelectedText() { return 0; }

Bool MFSEdit_CanUndo(MFSEditSession*, Bool) { return 0; }

Bool MFSEdit_GetCurrentTextStyle(MFS_Style* style) { return UIC_GetSelectionTextStyle(style); }

void MFSEdit_ApplyTextStyle(const MFS_Style* style, int32_t sizeStep, Bool keepDefaults) {
    Sel_ApplyTextStyle(style, sizeStep, keepDefaults);
}

void MFSEdit_ApplyColor(const RGBColorStruct* color, Bool keepPrefs) { Sel_ApplyColor(color, keepPrefs); }

void MFSEdit_SelectAll(MFSEditSession*) {}

void MFSEdit_RefreshSelection(MFSEditSession*) {}

void MFSEdit_HandleObjectEditKey(uint32_t, Bool) {}
