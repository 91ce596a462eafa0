#include "engine/calc/calc.h"

#include "engine/base/mem.h"

// The operator-precedence compiler and the evaluator fill these entries in
// with the calculator itself.  Until then nothing compiles: an empty
// expression is reported as such and any other as illegal at its first
// token, and no program is ever made, so no value is ever defined.

uint32_t Calc_ToPostfix(CalcExpression* expression, GObjListHandle, GObjRef, CalcProgram* programOut,
                        GObjListHandle* newParentListOut, int32_t* errorPositionOut) {
    if (errorPositionOut) *errorPositionOut = 0;
    if (newParentListOut) *newParentListOut = 0;
    if (programOut) *programOut = CalcProgram{};
    if (!expression || expression->tokenCount <= 0) return kExprEmpty;
    return kExprIllegal;
}

Bool Calc_Evaluate(const CalcProgram* program, GObjRef const*, const double*, double*) {
    (void)program;
    return 0;
}

void Calc_DisposeProgram(CalcProgram* program) {
    if (!program) return;
    Mem_Free(program->postfix);
    Mem_Free(program->constants);
}
