#include "engine/mfs/label.h"

#include "engine/base/ustr.h"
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

void Label_RegisterMessageTexts() {
    const UStrObjectTextProcs texts = {&Label_GetText, &Label_GetKindAndLabel};
    UStr_SetObjectTextProcs(&texts);
}

void Label_FreeObjectLabel(GObjRef obj) { obj->l.isShowing = 0; }

void Label_AutoPlace(GObjRef) {}

void Label_RefreshAfterPlacement(GObjRef) {}

Bool Label_GetRect(GObjRef, INT_Rect*) { return 0; }

void Label_Draw(GCtx*, GObjRef) {}

void Label_SetShowing(GObjRef obj, Bool show, const INT_Point*, Bool) { obj->l.isShowing = show ? 1 : 0; }

Bool Label_IsShown(GObjRef obj) { return obj->l.isShowing ? 1 : 0; }

void Label_InitSequencePool(Sketch* sketch) {
    for (Label_PoolEntry& entry : sketch->labelPool) entry = Label_PoolEntry{0, 1, 1};
}

// Placeholders until the label module provides label records and label
// sequences: a new object keeps the zeroed label state GObj_Allocate gave it
// (state 0, no label), and a free-standing label record only stops showing.
// Label records carry no heap text or formula tree before that module
// creates them.

void Label_InitNewObjectLabel(GObjRef, int32_t) {}

void Label_FreeLabelData(PrivateLabelData* label) {
    if (label) label->isShowing = 0;
}

// Placeholders until labels are composed from names: raising the naming
// level only records the level, and no label derives from another.

const UniChar* Label_GetTextPtr(GObjRef obj, uint32_t level, size_t* lengthOut) {
    if (obj->l.state < level) obj->l.state = level;
    const size_t length = obj->l.labelCharLen > 0 ? static_cast<size_t>(obj->l.labelCharLen) : 0;
    if (lengthOut) *lengthOut = length;
    static const UniChar kEmpty[1] = {0};
    if (length == 0) return kEmpty;
    return length > 4 && obj->l.u.heapText ? obj->l.u.heapText : obj->l.u.inlineText;
}

void Label_RelabelDependents(GObjRef) {}
