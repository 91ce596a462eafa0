#include "engine/interact/script.h"

void Script_UpdateWindowTitle(Sketch*, Bool) {}

// No view keeps an object yet: its role may always go.
Bool Script_ObjectStateHook(GObjRef, uint32_t) { return 1; }
