// The Marker tool's trackers: tick marks, angle markers and freehand ink.
//
// Until the Marker tool is in, nothing under the pointer is offered to it:
// its hover tracker never starts.
#pragma once

#include "engine/base/types.h"
#include "engine/interact/track.h"

// The object under the pointer that the Marker tool can mark, or none.
GObjRef MarkerTool_PickObject(INT_Point point, uint16_t modifiers);
// Starts the tool's tracker over the object (or none); fills the hint and
// the client.  False when no tracker starts.
Bool MarkerTool_BeginTracker(GObjRef obj, uint32_t, INT_Point point, uint16_t modifiers, uint32_t, int32_t* hintOut,
                             TrackClient* clientOut);
