#include "engine/mfs/label.h"

// Placeholders until the label module provides label records: every object
// reads as unlabelled and unnamed, so both queries give the empty text.

size_t Label_GetText(GObjRef, uint32_t, UniChar* buffer, size_t capacity, Bool) {
    if (buffer && capacity > 0) buffer[0] = 0;
    return 0;
}

size_t Label_GetKindAndLabel(GObjRef, int32_t, uint32_t, UniChar* buffer, size_t capacity, Bool) {
    if (buffer && capacity > 0) buffer[0] = 0;
    return 0;
}
