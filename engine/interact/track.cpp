#include "engine/interact/track.h"

// Until mouse tracking is in, nothing is ever tracked: the mode stays idle
// and ending or cancelling finds nothing to end.

namespace {
uint16_t gModalState = 0;
}  // namespace

uint16_t Track_GetModalState() { return gModalState; }
void Track_SetModalBits(uint16_t bits) { gModalState = static_cast<uint16_t>(gModalState | bits); }
void Track_ClearModalBits(uint16_t bits) { gModalState = static_cast<uint16_t>(gModalState & ~bits); }

void Track_MouseDown(uint16_t, INT_Point) {}
void Track_DoubleClick(uint16_t, INT_Point) {}
void Track_UpdateHover(uint16_t, INT_Point) {}
void Track_MouseUp(uint16_t, INT_Point) {}
void Track_IdleHover() {}
int32_t Track_GetHint() { return 0; }

uint32_t Track_GetMode(Bool* pressed, Bool) {
    if (pressed) *pressed = 0;
    return kTrackModeIdle;
}

void Track_SetMode(uint32_t) {}
void Track_EndTracking() {}
void Track_EndCallbackTracking(TrackClientProc) {}
void Track_EndForClient(void*) {}
void Track_EndTextTracking() {}
Bool Track_EnsureIdle() { return 1; }
void Track_InvalidateHover() {}
Bool Track_MarqueeAvailable() { return 1; }
void Track_CancelMode(uint16_t bit) { Track_ClearModalBits(bit); }
void Track_CancelModesExcept(uint16_t) {}
void Track_Reset() { gModalState = 0; }
