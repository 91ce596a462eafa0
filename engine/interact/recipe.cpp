#include "engine/interact/recipe.h"

#include "engine/core/genus.h"

namespace {
constexpr TnqErr kErrNoToolDefined = 200;
constexpr uint32_t kNoNarrowestGenus = 99;
}  // namespace

TnqErr Recipe_MakeFromSelection(Sketch** toolSketchOut) {
    if (toolSketchOut) *toolSketchOut = nullptr;
    return kErrNoToolDefined;
}

TnqErr Recipe_CopySelectionAsFragment(Bool, void** dataOut, uint32_t* sizeOut, INT_Rect* boundsOut) {
    if (dataOut) *dataOut = nullptr;
    if (sizeOut) *sizeOut = 0;
    if (boundsOut) *boundsOut = INT_Rect{32767, 32767, -32768, -32768};
    return kErrNoToolDefined;
}

// When one requirement lies below the other, the lower one satisfies both;
// otherwise none does.
uint32_t Genus_Narrowest(uint32_t a, uint32_t b) {
    if (Genus_IsA(a, b)) return a;
    if (Genus_IsA(b, a)) return b;
    return kNoNarrowestGenus;
}
