// The least forms of the edit session's mouse tracking and of the in-place
// edit of object text: no session is ever made.
#include "engine/mfs/mfsedit.h"

#include "engine/interact/track.h"

namespace {
constexpr TnqErr kErrNoSession = 101;
}  // namespace

Bool MFSEdit_HitTestFrame(INT_Point, Bool* inCornerOut) {
    if (inCornerOut) *inCornerOut = 0;
    return 0;
}

Bool MFSEdit_BeginTextTracking(MFSEditSession*, INT_Point, Bool, MFSEditEndProc, void*, MFSEditTracking** recordOut) {
    if (recordOut) *recordOut = nullptr;
    return 0;
}

Bool MFSEdit_BeginWidthTracking(MFSEditSession*, MFSEditEndProc, void*, INT_Point, MFSEditTracking** recordOut) {
    if (recordOut) *recordOut = nullptr;
    return 0;
}

void MFSEdit_TrackMouse(Bool, INT_Point, MFSEditTracking*) {}

MFS_NodeStruct* MFSEdit_EndSession(MFSEditSession*, Bool) { return nullptr; }

TnqErr MFSEdit_BeginObjectEdit(GObjRef, Bool, uint32_t, int32_t) { return kErrNoSession; }

Bool MFSEdit_BeginReferencePick(GObjRef, INT_Point, uint16_t, int32_t* hintOut, TrackClient* clientOut) {
    if (hintOut) *hintOut = 0;
    if (clientOut) *clientOut = TrackClient{};
    return 0;
}
