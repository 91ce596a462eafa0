#include "engine/interact/emphasis.h"

Bool Emphasis_IdleStep() { return 0; }

EmphasisRecord* Emphasis_Start(GObjRef const*, uint32_t, uint32_t) { return nullptr; }
