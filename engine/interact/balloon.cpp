/*
 * Answers as if no balloon were ever shown, while still giving a hint and releasing the modal
 * state.
 */
#include "engine/interact/balloon.h"

#include "engine/interact/track.h"

void InfoBalloon_Track(INT_Point, GObjRef, uint32_t, int32_t* hintOut) {
    // The Information tool's idle hint.
    if (hintOut) *hintOut = 18;
}

Bool InfoBalloon_RunMenu(INT_Point, Bool) { return 0; }

InfoBalloonRecord* InfoBalloon_FindAt(INT_Point, void** linkOut) {
    if (linkOut) *linkOut = nullptr;
    return nullptr;
}

Bool InfoBalloon_Tick() { return 0; }

// The bit is cleared whichever way removal was asked for.
void InfoBalloon_RemoveAll(Bool) { Track_ClearModalBits(kModalBalloons); }
