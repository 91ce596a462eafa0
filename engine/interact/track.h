// Mouse tracking: the modal interaction states of the front sketch (drags,
// presses, tool feedback).  The tracker keeps one process-wide mode, 0 while
// idle; mode 9 is the drag-and-drop highlight.
//
// Until the tracker is in, nothing is ever tracked: the mode stays 0 and
// ending or cancelling finds nothing to end.
#pragma once

#include "engine/base/types.h"

inline constexpr uint32_t kTrackModeDragHighlight = 9;

// Ends whatever tracking is in progress in the current sketch.
void Track_EndTracking();

// Cancels every modal interaction state except those in the mask (6 when a
// sketch comes in front, 14 before Undo).
void Track_CancelModesExcept(uint32_t mask);

// The current tracking mode: 0 idle, 1..10.
uint32_t Track_GetMode();

// One idle step of the drag-and-drop highlight; answers whether it changed.
Bool Track_DragHighlightStep();
