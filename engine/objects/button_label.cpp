// The names of action buttons before the button kind keeps records: no
// default name, and no shortcut is taken.
#include "engine/objects/button.h"

size_t Button_GetDefaultLabel(GObjRef, UniChar* buffer, size_t capacity, uint32_t* stateOut) {
    if (buffer && capacity > 0) buffer[0] = 0;
    if (stateOut) *stateOut = 1;
    return 0;
}

Bool Button_SetShortcut(GObjRef, UniChar) { return 0; }

void Button_ClearShortcut(GObjRef) {}
