// Making recipes from objects: a new custom tool from the selection, and
// the fragment of a copied selection.
//
// Until recipes can be made, the selection defines no tool (200) and
// nothing is copied as a fragment.
#pragma once

#include "engine/base/types.h"

TnqErr Recipe_MakeFromSelection(Sketch** toolSketchOut);
TnqErr Recipe_CopySelectionAsFragment(Bool allDescendants, void** dataOut, uint32_t* sizeOut, INT_Rect* boundsOut);
// The genus that satisfies both requirements, or 99 when none does.
uint32_t Genus_Narrowest(uint32_t a, uint32_t b);
