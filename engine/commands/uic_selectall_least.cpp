// The update procedure of Select All (update procedure 6): the title and
// genus of the Select All row of the current tool.  Until the toolbox is
// in, the current tool is the arrow, whose row selects every object.
#include "engine/commands/uic.h"
#include "engine/core/genus.h"
#include "engine/core/sketch.h"

namespace {
constexpr uint32_t kTitleSelectAll = 258;
constexpr uint32_t kSlotSelectAll = 23;
}  // namespace

Bool UIC_SelectAll_updateProc(int32_t, int32_t, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                              uint64_t* argument) {
    *titleId = kTitleSelectAll;
    *format = kUICFormatPlain;
    *slot = kSlotSelectAll;
    *argument = kGenusObject;
    return Sketch_GetFront() != nullptr;
}
