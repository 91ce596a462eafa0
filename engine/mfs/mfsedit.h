// In-place text editing: the edit session a sketch keeps while the user
// types into a caption, label or value (Sketch.mfsSession).
//
// Declared here so far: what the sketch's drawing and idle step ask of a
// session.  Until editing is in, no session is ever made, so a session
// covers nothing and has no caret.
#pragma once

#include "engine/base/types.h"

struct MFSEditSession;

// Blinks the caret when its 30-tick deadline has passed; answers whether
// it did.
Bool MFSEdit_BlinkCaret(MFSEditSession* session);

// The rectangle the session draws in; false (out untouched) without one.
Bool MFSEdit_GetSessionRect(MFSEditSession* session, INT_Rect* out);
