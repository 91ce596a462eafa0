#include "engine/interact/key.h"

#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/calc/param.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/interact/track.h"

// Every key call ends by forcing the next hover evaluation.

Bool Key_HandleSpecialKey(uint32_t, Bool) {
    Track_InvalidateHover();
    return 0;
}

// "+" and "-" step the selected parameters; the other objects that these
// keys step, and the other typed characters, come with keyboard input.
Bool Key_TypeCharacter(UniChar unit) {
    Track_InvalidateHover();
    Sketch* front = Sketch_GetFront();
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
