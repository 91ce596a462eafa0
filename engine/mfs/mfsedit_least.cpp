// The least forms of the in-place edit of object text as the command layer
// and mouse tracking see it: no session is ever made.
#include "engine/commands/uic.h"
#include "engine/core/select.h"
#include "engine/interact/track.h"
#include "engine/mfs/mfsedit.h"

Bool MFSEdit_IsEditingText() { return 0; }

Bool MFSEdit_HasSelectedText() { return 0; }

Bool MFSEdit_GetCurrentTextStyle(MFS_Style* style) { return UIC_GetSelectionTextStyle(style); }

void MFSEdit_ApplyTextStyle(const MFS_Style* style, int32_t sizeStep, Bool keepDefaults) {
    Sel_ApplyTextStyle(style, sizeStep, keepDefaults);
}

void MFSEdit_ApplyColor(const RGBColorStruct* color, Bool keepPrefs) { Sel_ApplyColor(color, keepPrefs); }

void MFSEdit_HandleObjectEditKey(uint32_t, Bool) {}

namespace {
constexpr TnqErr kErrNoSession = 101;
}  // namespace

Bool MFSEdit_HitTestFrame(INT_Point, Bool* inCornerOut) {
    if (inCornerOut) *inCornerOut = 0;
    return 0;
}

TnqErr MFSEdit_BeginObjectEdit(GObjRef, Bool, uint32_t, int32_t) { return kErrNoSession; }

Bool MFSEdit_BeginReferencePick(GObjRef, INT_Point, uint16_t, int32_t* hintOut, TrackClient* clientOut) {
    if (hintOut) *hintOut = 0;
    if (clientOut) *clientOut = TrackClient{};
    return 0;
}
