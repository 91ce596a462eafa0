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
