/*
 * Answers each request for a derivative with error 101, and defines no derivatives.
 */
#include "engine/calc/calc.h"

namespace {
constexpr TnqErr kErrNoDerivative = 101;
}  // namespace

TnqErr Calc_BuildDerivative(void*, GObjListHandle*, GObjRef, Bool, Bool) { return kErrNoDerivative; }

void Calc_DefineDerivatives(GObjListHandle, Bool) {}

