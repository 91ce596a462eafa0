#include "engine/commands/propdlg.h"

#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/core/sketch.h"

namespace {

// The kinds whose objects have the Label page by their kind alone.
constexpr Bool kKindHasLabelPage[kKindCount] = {
    0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0,
};

}  // namespace

Bool PropDlg_ObjectHasPage(GObjRef obj, uint32_t page) {
    if (!obj) return 0;
    if (page == kPropDlgPageObject) return 1;
    // A given of the sketch's custom tool gets only the first two pages.
    Sketch* sketch = Sketch_GetCurrent();
    if (sketch && obj->SObjIndex >= 0 && obj->SObjIndex < sketch->numGivens) return page == kPropDlgPageLabel;
    if (page != kPropDlgPageLabel) return 0;
    return obj->d.kind < kKindCount ? kKindHasLabelPage[obj->d.kind] : 0;
}

// The dialog is not in yet: nothing is shown and nothing is changed.
Bool PropDlg_Open(GObjRef, uint32_t, Bool, Bool* cancelled) {
    if (cancelled) *cancelled = 1;
    return 0;
}
