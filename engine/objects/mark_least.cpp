#include "engine/objects/mark.h"

Bool Mark_GetPathMarkerStyle(GObjRef, uint32_t*, Bool*) { return 0; }
