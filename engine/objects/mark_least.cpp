#include "engine/objects/mark.h"

Bool Mark_GetPathMarkerStyle(GObjRef, uint32_t*, Bool*) { return 0; }

// No tick mark is made yet, so there is no default count to reset.
void Mark_ResetTickDefaults() {}

void Mark_ReverseTickMark(GObjRef) {}
