#include "engine/core/gobj.h"
#include "engine/mfs/label.h"

// Placeholders until the label module provides label records and label
// sequences: a new object keeps the zeroed label state GObj_Allocate gave it
// (state 0, no label), and a free-standing label record only stops showing.
// Label records carry no heap text or formula tree before that module
// creates them.

void Label_InitNewObjectLabel(GObjRef, int32_t) {}

void Label_FreeLabelData(PrivateLabelData* label) {
    if (label) label->isShowing = 0;
}
