// Mouse tracking: one state machine, kept once for the whole process, that
// turns the sketch view's presses, moves and releases on the front sketch
// into selections, drags, constructions and the tool trackers.
//
// The view calls the entries below with its own sketch current; they do
// nothing unless that sketch is the front sketch.  A press enters at most one
// tracking mode; the release returns to idle, except that a construction
// (mode 5) lasts until toolplay ends it and scrolling (mode 2) restores the
// mode it interrupted.
//
//   mode  0 idle                      6  Text tool pressed, not yet moved
//         1 dragging a label          7  dragging out a caption rectangle
//         2 scrolling (Option-drag)   8  Information tool pressed
//         3 hover tracker             9  drag and drop over the sketch
//         4 pressed tracker          10  marquee selection
//         5 construction (toolplay)
//
// A tracker client is a procedure and a reference; it is called as (point,
// modifiers, message, reference, out hint) and answers whether to keep
// tracking.  Message 12 ends it: the client must let go of its reference.
//
// Interactions that must end before others begin set bits of the
// process-wide modal-state word, and Track_CancelMode ends them one by one.
#pragma once

#include "engine/base/types.h"

// ---- Modifier flags of mouse events ------------------------------------------------
//
// Shift sets four bits together; bit value 2 is read as extend the
// selection and bit value 1 as constrain (15-degree directions).
enum : uint16_t {
    kModConstrain = 1,
    kModExtend = 2,
    kModControl = 4,     // also added for a right click
    kModOption = 16,
    kModDoubleClick = 64,
    kModShift = 1 | 2 | 32 | 256,
};

// ---- Tracking modes and tracker messages -------------------------------------------

enum : uint32_t {
    kTrackModeIdle = 0,
    kTrackModeLabelDrag = 1,
    kTrackModeScroll = 2,
    kTrackModeHoverClient = 3,
    kTrackModePressClient = 4,
    kTrackModeToolplay = 5,
    kTrackModeTextPress = 6,
    kTrackModeCaptionRect = 7,
    kTrackModeInformation = 8,
    kTrackModeDragHighlight = 9,
    kTrackModeMarquee = 10,
};

enum : uint32_t {
    kTrackMsgHover = 0,
    kTrackMsgPress = 1,
    kTrackMsgDrag = 2,
    kTrackMsgRelease = 3,
    kTrackMsgEnd = 12,
};

using TrackClientProc = Bool (*)(INT_Point point, uint16_t modifiers, uint32_t message, void* ref,
                                 int32_t* hintOut);

struct TrackClient {
    TrackClientProc proc;
    void* ref;
};

// Hint ids select a cursor and, below this value, the status text of the
// same entry of string list 15.
inline constexpr int32_t kHintCursorOnly = 34;

// The far point of an abnormal release.
inline constexpr INT_Point kTrackAbnormalPoint = {-32700, -32700};

// ---- The modal-state word ----------------------------------------------------------

enum : uint16_t {
    kModalToolplay = 1,
    kModalMotions = 2,
    kModalPaused = 4,
    kModalTextEdit = 8,
    kModalBalloons = 16,
    kModalMarking = 32,
};

uint16_t Track_GetModalState();
void Track_SetModalBits(uint16_t bits);
void Track_ClearModalBits(uint16_t bits);

// ---- Entries from the sketch view --------------------------------------------------

void Track_MouseDown(uint16_t modifiers, INT_Point point);
void Track_DoubleClick(uint16_t modifiers, INT_Point point);
void Track_UpdateHover(uint16_t modifiers, INT_Point point);
void Track_MouseUp(uint16_t modifiers, INT_Point point);

// Every idle tick while the pointer is over the front sketch: the hover
// again with the last modifiers and point.  The tick then sets the cursor
// of Track_GetHint.
void Track_IdleHover();

// The hint id of the last evaluation: the cursor the idle tick applies.
int32_t Track_GetHint();
// Toolplay sets the hint of its tracking.
void Track_SetHint(int32_t hint);

// ---- Services for the other interaction modules ------------------------------------

// The mode; *pressed (may be null) tells a press in progress.  With
// endHoverTracker a hover client is ended first and 0 answered.
uint32_t Track_GetMode(Bool* pressed, Bool endHoverTracker);

// Leaving mode 3 ends its client and invalidates the hover.
void Track_SetMode(uint32_t mode);

void Track_EndTracking();
void Track_EndCallbackTracking(TrackClientProc client);
void Track_EndForClient(void* reference);
void Track_EndTextTracking();
Bool Track_EnsureIdle();
void Track_InvalidateHover();
Bool Track_MarqueeAvailable();

// Cancels one modal interaction (a bit of the modal-state word) with the
// front sketch current around it.
void Track_CancelMode(uint16_t bit);

// Cancels every active modal bit not in the mask, lowest bit first.
void Track_CancelModesExcept(uint16_t mask);

// ---- Tests -------------------------------------------------------------------------

// Back to the state at start: idle, no client, empty latches, no modal bits.
void Track_Reset();
