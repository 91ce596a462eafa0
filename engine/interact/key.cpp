#include "engine/interact/key.h"

#include "engine/interact/track.h"

// Every key call ends by forcing the next hover evaluation.

Bool Key_HandleSpecialKey(uint32_t, Bool) {
    Track_InvalidateHover();
    return 0;
}

Bool Key_TypeCharacter(UniChar) {
    Track_InvalidateHover();
    return 0;
}

Bool Key_SubstituteChar(UniChar*) { return 0; }

Bool Key_CycleTool(Bool, Bool) {
    Track_InvalidateHover();
    return 0;
}
