// The caption trackers: the resize corner of a selected caption and its
// hot links (the begin-tracking procedure of text objects).
//
// Until they are in, no caption offers a tracker.
#pragma once

#include "engine/base/types.h"
#include "engine/interact/track.h"

// Mode 0 tries the resize corner, then hot links; 1 only hot links; 2 only
// the corner.  False when no tracker starts.
Bool CaptionTracker_Begin(GObjRef caption, uint32_t mode, INT_Point point, uint16_t modifiers, uint32_t,
                          int32_t* hintOut, TrackClient* clientOut);
