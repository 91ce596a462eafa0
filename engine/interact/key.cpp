#include "engine/interact/key.h"

#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/calc/param.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/interact/track.h"
#include "engine/mfs/mfsedit.h"

namespace {
constexpr uint32_t kEditKeyEscape = 1;
}  // namespace

// Every key call ends by forcing the next hover evaluation.

// Escape, and every key while text is edited in place, are handled; the
// other special keys wait for keyboard input.
Bool Key_HandleSpecialKey(uint32_t code, Bool shift) {
    Bool handled = 0;
    if (code == kEditKeyEscape) {
        Key_HandleEscape();
        handled = 1;
    } else if (Sketch* front = Sketch_GetFront(); front && front->mfsSession) {
        SketchCurrentGuard guard(front);
        MFSEdit_HandleObjectEditKey(code, shift);
        handled = 1;
    }
    Track_InvalidateHover();
    return handled;
}

// Typing goes to the text edited in place.  Otherwise "+" and "-" step
// the selected parameters; the other objects that these
// keys step, and the other typed characters, come with keyboard input.
Bool Key_TypeCharacter(UniChar unit) {
    Track_InvalidateHover();
    Sketch* front = Sketch_GetFront();
    if (front && front->mfsSession) return MFSEdit_InsertTyping(&unit, 1);
    if (!front || (unit != u'+' && unit != u'-')) return 0;
    SketchCurrentGuard guard(front);
    Bool parameters = 0;
    for (GObjRef obj = Sel_ChainSelection(); obj && !parameters; obj = obj->nextArg)
        parameters = obj->d.kind == kKindCalculation && GObj_IsParameter(obj) && Measure_HasData(obj);
    if (!parameters) return 0;
    Param_StepSelected(unit == u'+');
    return 1;
}

Bool Key_SubstituteChar(UniChar*) { return 0; }

Bool Key_CycleTool(Bool, Bool) {
    Track_InvalidateHover();
    return 0;
}
