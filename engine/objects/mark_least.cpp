#include "engine/objects/mark.h"

// No tick mark is made yet, so there is no default count to reset.
void Mark_ResetTickDefaults() {}

void Mark_ReverseTickMark(GObjRef) {}
