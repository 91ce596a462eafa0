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

// ---- The modal-state word and the command layer (track_least.cpp) ------------------
//
// Interactions that must end before others begin set bits of one
// process-wide word.  Until the interactions are in, no bit is ever set.

enum : uint32_t {
    kTrackModalToolplay = 1,
    kTrackModalMotionRunning = 2,
    kTrackModalMotionPaused = 4,
    kTrackModalTextEditing = 8,
    kTrackModalBalloons = 16,
    kTrackModalMarking = 32,
};

uint32_t Track_GetModalState();

// Sets (on) or clears the bits, as the interactions do when they start
// and end.
void Track_SetModalBits(uint32_t bits, Bool on);

// Ends the one modal interaction of the bit, with the front sketch current,
// and clears the bit.
void Track_CancelMode(uint32_t bit);

// Before a command runs: true without a front sketch; false when the
// current sketch is not the front sketch; otherwise whether tracking is
// idle (mode 0).
Bool Track_EnsureIdle();
