// The back-flash: the one object that flashes while something points at it.
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/mfs/label.h"

namespace {

struct BackFlashState {
    GObjRef obj;
    Sketch* sketch;       // the object's sketch, current when it began
    uint32_t savedHidden;
    Bool showedLabel;     // the flash showed the label
    Bool setHighlight;    // the flash set renderState bit 0
};

BackFlashState gFlash = {};

// Label state 3 and up: the object has a label to show.
constexpr uint32_t kLabelStateLabelled = 3;

void Restore(const BackFlashState& flash) {
    Sketch* sketch = Sketch_GetCurrent();
    if (sketch && sketch->numSObjs > 0) return;
    GObjRef obj = flash.obj;
    if (flash.showedLabel) Label_SetShowing(obj, 0, nullptr, 0);
    Sketch_InvalObject(obj);
    GObj_ChangeHiddenState(obj, flash.savedHidden, 0);
    if (flash.setHighlight) obj->renderState &= static_cast<uint8_t>(~1u);
}

Bool KindShowsLabel(GObjRef obj) {
    GObjBoolProc test = GObj_KindRow(obj->d.kind).labelFollowsGeometry;
    return test && test(obj);
}

}  // namespace

GObjRef Sketch_SetBackFlashObject(GObjRef obj) {
    GObjRef previous = gFlash.obj;
    if (obj == previous) return previous;
    if (previous) {
        const BackFlashState flash = gFlash;
        gFlash = {};
        if (flash.sketch) {
            SketchCurrentGuard guard(flash.sketch);
            Restore(flash);
        } else {
            Restore(flash);
        }
    }
    if (!obj) return previous;
    Sketch* sketch = Sketch_GetCurrent();
    gFlash.obj = obj;
    gFlash.sketch = sketch;
    gFlash.savedHidden = obj->d.hidden;
    if (sketch && sketch->numSObjs > 0) return previous;
    if (obj->l.state >= kLabelStateLabelled && !Label_IsShown(obj) && KindShowsLabel(obj)) {
        Label_SetShowing(obj, 1, nullptr, 0);
        gFlash.showedLabel = 1;
    }
    GObj_ChangeHiddenState(obj, 0, 0);
    Sketch_InvalObject(obj);
    if (!(obj->renderState & 1)) {
        obj->renderState |= 1;
        gFlash.setHighlight = 1;
    }
    return previous;
}

void Sketch_ForgetBackFlashObject(GObjRef obj) {
    if (obj && gFlash.obj == obj) gFlash = {};
}
