// What other modules read of calculation objects.  The calculation kind
// keeps no records yet: every calculation reads as having no expression, a
// function (by its genus) as one of x, any other as a plain value, and
// parameters are told apart by their genus.
#include "engine/calc/calc.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"

Bool GObj_IsParameter(GObjRef obj) {
    if (!obj) return 0;
    const uint32_t genus = obj->d.genus;
    return genus == kGenusParameter || genus == kGenusDistanceParameter || genus == kGenusAngleParameter;
}

uint32_t Calc_GetExpressionType(GObjRef obj) {
    return Calc_IsFunction(obj) ? YofX_FunctionExprType : UniMeasure_ExprType;
}

Bool Calc_IsFunction(GObjRef obj) { return obj && obj->d.kind == kKindCalculation && Genus_IsA(obj->d.genus, kGenusFunction); }

const CalcProgram* Calc_GetProgram(GObjRef) { return nullptr; }

Bool Calc_IsEmpty(GObjRef obj) {
    const CalcProgram* program = Calc_GetProgram(obj);
    return !program || program->postfixCount <= 0;
}
