#include "engine/core/sketch.h"
#include "engine/interact/track.h"

namespace {
uint32_t gModalState = 0;
}  // namespace

uint32_t Track_GetModalState() { return gModalState; }

void Track_SetModalBits(uint32_t bits, Bool on) { gModalState = on ? gModalState | bits : gModalState & ~bits; }

// Until the interactions are in there is nothing to end but the bit.
void Track_CancelMode(uint32_t bit) { gModalState &= ~bit; }

Bool Track_EnsureIdle() {
    Sketch* front = Sketch_GetFront();
    if (!front) return 1;
    if (Sketch_GetCurrent() != front) return 0;
    return Track_GetMode() == 0 ? 1 : 0;
}
