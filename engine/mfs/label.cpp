#include "engine/mfs/label.h"

#include "engine/core/gobj.h"
#include "engine/core/sketch.h"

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

void Label_FreeObjectLabel(GObjRef obj) { obj->l.isShowing = 0; }

void Label_AutoPlace(GObjRef) {}

void Label_RefreshAfterPlacement(GObjRef) {}

Bool Label_GetRect(GObjRef, INT_Rect*) { return 0; }

void Label_Draw(GCtx*, GObjRef) {}

void Label_InitSequencePool(Sketch* sketch) {
    for (Label_PoolEntry& entry : sketch->labelPool) entry = Label_PoolEntry{0, 1, 1};
}
