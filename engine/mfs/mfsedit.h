// In-place text editing: the edit session a sketch keeps while the user
// types into a caption, label or value (Sketch.mfsSession).
//
// Declared here so far: what the sketch's drawing and idle step ask of a
// session.  Until editing is in, no session is ever made, so a session
// covers nothing and has no caret.
#pragma once

#include "engine/core/types.h"

struct MFSEditSession;
struct MFS_NodeStruct;
struct TrackClient;

// Blinks the caret when its 30-tick deadline has passed; answers whether
// it did.
Bool MFSEdit_BlinkCaret(MFSEditSession* session);

// The rectangle the session draws in; false (out untouched) without one.
Bool MFSEdit_GetSessionRect(MFSEditSession* session, INT_Rect* out);

// ---- Mouse tracking of an edit and the in-place edit of object text --------------
//
// Until editing is in, no session exists: no point lies in an edit frame,
// no tracking begins, and beginning an object edit makes no session (101).

struct MFSEditTracking;
using MFSEditEndProc = void (*)(void* client, Bool cancelled);

// Whether the point lies in the front sketch's edit frame; *inCornerOut
// tells its width handle.
Bool MFSEdit_HitTestFrame(INT_Point point, Bool* inCornerOut);
Bool MFSEdit_BeginTextTracking(MFSEditSession* session, INT_Point point, Bool extend, MFSEditEndProc endCallback,
                               void* endClient, MFSEditTracking** recordOut);
Bool MFSEdit_BeginWidthTracking(MFSEditSession* session, MFSEditEndProc endCallback, void* endClient,
                                INT_Point point, MFSEditTracking** recordOut);
void MFSEdit_TrackMouse(Bool finished, INT_Point point, MFSEditTracking* record);
// Ends the session (flag 1: cancelled) and hands back its tree, which the
// caller disposes.
MFS_NodeStruct* MFSEdit_EndSession(MFSEditSession* session, Bool flag);
// 0, 100 (out of memory) or 101 (no session was made).
TnqErr MFSEdit_BeginObjectEdit(GObjRef obj, Bool newCaption, uint32_t mode, int32_t minimumHeight);
// The press of a caption edit on an object it may refer to: a pressed
// tracker client; false when it declines.
Bool MFSEdit_BeginReferencePick(GObjRef obj, INT_Point point, uint16_t modifiers, int32_t* hintOut,
                                TrackClient* clientOut);
