// Queries on postfix token programs shared by the simplifier, the infix
// writer and the formula display.
#pragma once

#include "engine/base/types.h"

// The number of tokens of the subexpression that ends with tokens[last],
// walking back over at most last + 1 tokens: a binary operator needs one
// more operand, a function, a call, a unary minus or the marker needs as
// many as before, any other token supplies one.  0 when the program ends
// before the subexpression is complete (a damaged program).
int32_t Expr_SubexprTokenCount(const uint16_t* tokens, int32_t last);
