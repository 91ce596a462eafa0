#include "engine/objects/caption.h"

// No caption is made yet: nothing happens and nothing is reported.
TnqErr Caption_NewAtPoint(int32_t, int32_t, int32_t, int32_t) { return 0; }

void Caption_ReturnMergedText(GObjRef) {}
