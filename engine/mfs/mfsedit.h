// In-place text editing: the edit session a sketch keeps while the user
// types into a caption, label or value (Sketch.mfsSession).
//
// Declared here so far: what the sketch's drawing and idle step ask of a
// session.  Until editing is in, no session is ever made, so a session
// covers nothing and has no caret.
#pragma once

#include "engine/base/types.h"
#include "engine/mfs/mfs.h"

struct MFSEditSession;
struct MFS_NodeStruct;
struct TrackClient;

// Blinks the caret when its 30-tick deadline has passed; answers whether
// it did.
Bool MFSEdit_BlinkCaret(MFSEditSession* session);

// The rectangle the session draws in; false (out untouched) without one.
Bool MFSEdit_GetSessionRect(MFSEditSession* session, INT_Rect* out);

// ---- In-place editing as the command layer sees it (mfsedit_least.cpp) -------------
//
// Until in-place editing is in, no sketch has an edit session: these find
// no edit, and the style and colour commands go to the selected objects.

// The front sketch edits a text body (not a label).
Bool MFSEdit_IsEditingText();

// The front sketch's edit has a selection that is not empty.
Bool MFSEdit_HasSelectedText();

// Whether the session can undo (redo 0) or redo (redo 1).
Bool MFSEdit_CanUndo(MFSEditSession* session, Bool redo);

// The edit's current style; without an edit the style common to the
// selected objects.  False when there is none.
Bool MFSEdit_GetCurrentTextStyle(MFS_Style* style);

// Applies the style (and the size step) to the edit or, without one, to
// the selected objects.
void MFSEdit_ApplyTextStyle(const MFS_Style* style, int32_t sizeStep, Bool keepDefaults);

// Applies the colour to the edit or, without one, to the selected objects.
void MFSEdit_ApplyColor(const RGBColorStruct* color, Bool keepPrefs);

// Selects the whole text of the session; deletes the session's selected text.
void MFSEdit_SelectAll(MFSEditSession* session);
void MFSEdit_RefreshSelection(MFSEditSession* session);

// A key for the front sketch's object edit (1 Escape ends it).
void MFSEdit_HandleObjectEditKey(uint32_t code, Bool extend);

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
