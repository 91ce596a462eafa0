#include "engine/interact/track.h"

void Track_EndTracking() {}

void Track_CancelModesExcept(uint32_t) {}

uint32_t Track_GetMode() { return 0; }

Bool Track_DragHighlightStep() { return 0; }
