#include "engine/objects/picture.h"

Bool Picture_AllowsMoving(GObjRef) { return 0; }

void Picture_UpdateAnchoredFlag(GObjRef) {}
