// The calculator's compiler: numbers read out of digit tokens, implied
// products made explicit, and the operator-precedence parse that turns an
// infix token string into a postfix program with a constant pool.
//
// The parse alternates between two states, an operand expected (at the
// start) and an operator expected, over an operator stack of 25 entries
// whose bottom is the end marker.  Parent references are renumbered by
// stamping the parents with marks from one fresh block of the sketch's
// mark counter: a parent whose mark lies below the block's first mark
// (the tag) has not been met yet and gets the next index; one met before
// reads its index as mark - tag.
//
//   infix   2 ( x + 0x6003 )          (parent 3 first met: index 0)
//   postfix 0x3001 0x3000 0x6000 + 0x1006 *      pool [x, 2]
#include <cmath>

#include "engine/base/constants.h"
#include "engine/base/mem.h"
#include "engine/base/units.h"
#include "engine/calc/calc.h"
#include "engine/core/depend.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"

namespace {

constexpr int32_t kMaxFractionDigits = 38;
constexpr int32_t kOperatorStackSize = 25;

bool IsDigit(uint16_t token) { return token <= 9; }

bool IsFunctionExpression(uint32_t type) { return type < UniMeasure_ExprType; }

// Tokens after which a number implies a product.
bool StartsImpliedFactor(uint16_t token) {
    const uint16_t group = token & kCalcGroupMask;
    return token == kCalcTokenOpenParen || token == kCalcTokenPi || token == kCalcTokenE ||
           token == kCalcTokenVariable || group == kCalcFunctionGroup || group == kCalcValueGroup ||
           group == kCalcCallGroup;
}

bool IsOpener(uint16_t token) { return Calc_TokenClass(token) == kCalcClassOpener; }

// 10^-n for the fraction digits used.
double FractionScale(int32_t digits) { return std::pow(10.0, -static_cast<double>(digits)); }

// The state of one compilation.
struct Compiler {
    const CalcExpression* expression = nullptr;
    const uint16_t* tokens = nullptr;
    int32_t count = 0;
    bool compile = false;          // both outs given: build the program
    GObjRef const* parents = nullptr;
    uint32_t parentCount = 0;
    GObjRef firstParent = nullptr;
    uint32_t tag = 0;              // the first mark of the block
    uint32_t counter = 0;          // the next new parent index
    // The program being built.
    uint16_t* postfix = nullptr;
    int32_t postfixCount = 0;
    int32_t postfixCapacity = 0;
    double* constants = nullptr;
    int32_t constantCount = 0;
    int32_t constantCapacity = 0;
    int32_t firstLiteral = 0;
    // The operator stack.
    uint16_t stack[kOperatorStackSize] = {};
    int32_t depth = 0;
};

uint16_t TokenAt(const Compiler& c, int32_t i) { return i < c.count ? c.tokens[i] : kCalcTokenEnd; }

void Emit(Compiler& c, uint16_t token) {
    if (!c.compile || token == kCalcTokenEnd) return;
    if (token == kCalcTokenMarker && c.postfixCount > 0 && c.postfix[c.postfixCount - 1] == kCalcTokenMarker) return;
    // The arrays are sized so that this never fails; the test keeps a
    // mistake in the sizing from writing past them.
    if (c.postfixCount < c.postfixCapacity) c.postfix[c.postfixCount++] = token;
}

// The slot of a literal: an equal double already in the pool, or a new
// slot.  -1 when the pool is full or past the 12 bits of a token.
int32_t PoolSlot(Compiler& c, double value) {
    for (int32_t k = c.firstLiteral; k < c.constantCount; ++k)
        if (c.constants[k] == value) return k;
    if (c.constantCount >= c.constantCapacity || static_cast<uint32_t>(c.constantCount) > kCalcMaxTokenIndex)
        return -1;
    c.constants[c.constantCount] = value;
    return c.constantCount++;
}

// The new index of parent k (value or call token); -1 when k names no
// parent of the list, -2 when the indexes run past 12 bits.
int32_t ParentIndex(Compiler& c, uint32_t k) {
    if (k >= c.parentCount || !c.parents || !c.parents[k]) return -1;
    if (!c.compile) return 0;
    GObjRef parent = c.parents[k];
    if (parent->affectUs >= c.tag && parent->affectUs - c.tag < c.counter) return static_cast<int32_t>(parent->affectUs - c.tag);
    if (c.counter > kCalcMaxTokenIndex) return -2;
    parent->affectUs = c.tag + c.counter;
    return static_cast<int32_t>(c.counter++);
}

void Push(Compiler& c, uint16_t token) { c.stack[c.depth++] = token; }

struct ParseResult {
    uint32_t result;
    int32_t position;
};

ParseResult Fail(uint32_t result, int32_t position) { return {result, position}; }

ParseResult Parse(Compiler& c) {
    if (c.count <= 0) return Fail(kExprEmpty, 0);
    c.depth = 0;
    Push(c, kCalcTokenEnd);
    int32_t i = 0;
    bool operandExpected = true;
    bool impliedProduct = false;
    while (true) {
        if (c.depth >= kOperatorStackSize) return Fail(kExprTooComplex, i < c.count ? i : c.count);
        if (operandExpected) {
            const uint16_t token = TokenAt(c, i);
            const uint16_t group = token & kCalcGroupMask;
            if (group == kCalcValueGroup) {
                const int32_t index = ParentIndex(c, token & kCalcCodeMask);
                if (index < 0) return Fail(index == -2 ? kExprTooComplex : kExprIllegal, i);
                Emit(c, static_cast<uint16_t>(kCalcValueGroup | index));
                ++i;
                operandExpected = false;
                continue;
            }
            if (token == kCalcTokenMinus) {
                Push(c, kCalcTokenNegate);
                ++i;
                continue;
            }
            if (token == kCalcTokenVariable) {
                if (!IsFunctionExpression(c.expression->type)) return Fail(kExprIllegal, i);
                Emit(c, kCalcConstantGroup);
                ++i;
                operandExpected = false;
                continue;
            }
            int32_t used = 0;
            uint16_t numberGroup = kCalcConstantGroup;
            double value = 0;
            Bool named = 0;
            if (i < c.count && Calc_ParseNumber(c.tokens + i, c.count - i, &used, &numberGroup, &value, &named)) {
                if (c.compile) {
                    const int32_t slot = PoolSlot(c, value);
                    if (slot < 0) return Fail(kExprTooComplex, i);
                    Emit(c, static_cast<uint16_t>(numberGroup | slot));
                }
                i += used;
                if (!named && i < c.count && StartsImpliedFactor(c.tokens[i])) impliedProduct = true;
                operandExpected = false;
                continue;
            }
            if (group == kCalcCallGroup) {
                const int32_t index = ParentIndex(c, token & kCalcCodeMask);
                if (index < 0) return Fail(index == -2 ? kExprTooComplex : kExprIllegal, i);
                Push(c, static_cast<uint16_t>(kCalcCallGroup | index));
                ++i;
                continue;
            }
            if ((group == kCalcFunctionGroup && (token & kCalcCodeMask) < kCalcFunctionCount) ||
                token == kCalcTokenOpenParen) {
                Push(c, token);
                ++i;
                continue;
            }
            if (token == kCalcTokenEnd && i >= c.count) return Fail(IsOpener(c.stack[c.depth - 1]) ? kExprUnbalanced : kExprIncomplete, c.count);
            if (token == kCalcTokenDecimalPoint) return Fail(i == c.count - 1 ? kExprIncomplete : kExprIllegal, i);
            return Fail(kExprIllegal, i);
        }

        // An operator is expected.
        uint16_t incoming;
        int32_t at = i;
        if (impliedProduct) {
            incoming = kCalcTokenTimes;
            impliedProduct = false;
            --at;  // the token at i is read again as the next operand
        } else if (i >= c.count) {
            incoming = kCalcTokenEnd;
        } else {
            incoming = c.tokens[i];
            // Only ")" and the binary operators may stand here; a stored
            // sign, marker or end is as illegal as any operand.
            const bool binary = (incoming & kCalcGroupMask) == kCalcOperatorGroup && (incoming & kCalcCodeMask) <= 4;
            if (incoming != kCalcTokenCloseParen && !binary) return Fail(kExprIllegal, i);
        }
        const int32_t row = Calc_TokenClass(incoming);
        while (true) {
            const uint16_t top = c.stack[c.depth - 1];
            const int32_t column = Calc_TokenClass(top);
            const int32_t order = CalcPrecedenceTable[row][column];
            if (order == 1) {
                if (incoming == kCalcTokenCloseParen) return Fail(kExprTooManyClosing, i);
                Push(c, incoming);
                i = at + 1;
                operandExpected = true;
                break;
            }
            if (column == kCalcClassOpener) {
                if (order == 0) {
                    Emit(c, top == kCalcTokenOpenParen ? kCalcTokenMarker : top);
                    --c.depth;
                    i = at + 1;
                    break;  // an operator is still expected
                }
                return Fail(kExprUnbalanced, i < c.count ? i : c.count);
            }
            Emit(c, top);
            --c.depth;
            if (c.depth == 0) return {kExprCompiled, 0};
        }
    }
}

// The number of runs of consecutive digit and point tokens.
int32_t DigitRuns(const uint16_t* tokens, int32_t count) {
    int32_t runs = 0;
    bool inRun = false;
    for (int32_t i = 0; i < count; ++i) {
        const bool digitLike = tokens[i] < kCalcTokenOpenParen;
        if (digitLike && !inRun) ++runs;
        inRun = digitLike;
    }
    return runs;
}

void FreeArrays(Compiler& c) {
    Mem_Free(c.postfix);
    Mem_Free(c.constants);
    c.postfix = nullptr;
    c.constants = nullptr;
}

// Shrinks a block to exactly n elements of size bytes (freeing it for 0).
template <typename T>
bool ShrinkTo(T** block, int32_t n) {
    if (n == 0) {
        Mem_Free(*block);
        *block = nullptr;
        return true;
    }
    void* p = *block;
    if (!Mem_Resize(&p, static_cast<size_t>(n) * sizeof(T), 0)) return false;
    *block = static_cast<T*>(p);
    return true;
}

}  // namespace

// ---- Numbers ---------------------------------------------------------------------------

Bool Calc_ParseNumber(const uint16_t* tokens, int32_t count, int32_t* usedOut, uint16_t* groupOut, double* valueOut,
                      Bool* namedOut) {
    if (usedOut) *usedOut = 0;
    if (groupOut) *groupOut = kCalcConstantGroup;
    if (namedOut) *namedOut = 0;
    if (!tokens || count <= 0) return 0;
    int32_t i = 0;
    bool negative = false;
    if (tokens[0] == kCalcTokenMinus || tokens[0] == kCalcTokenNegate) {
        negative = true;
        ++i;
    }
    double integerPart = 0;
    double fraction = 0;
    int32_t fractionDigits = 0;
    bool sawDigit = false;
    bool sawPoint = false;
    for (; i < count; ++i) {
        const uint16_t token = tokens[i];
        if (IsDigit(token)) {
            sawDigit = true;
            if (!sawPoint) {
                integerPart = integerPart * 10 + token;
            } else if (fractionDigits < kMaxFractionDigits) {
                fraction = fraction * 10 + token;
                ++fractionDigits;
            }
        } else if (token == kCalcTokenDecimalPoint && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
    }
    double value = integerPart + fraction * FractionScale(fractionDigits);
    bool named = false;
    if (!sawDigit && !sawPoint && i < count && (tokens[i] == kCalcTokenPi || tokens[i] == kCalcTokenE)) {
        value = tokens[i] == kCalcTokenPi ? tnq::kPi : tnq::kE;
        named = true;
        ++i;
    }
    if (!sawDigit && !named) return 0;
    uint16_t group = kCalcConstantGroup;
    if (i < count) {
        const uint16_t unit = tokens[i];
        if (unit >= kCalcTokenDistanceUnit && unit <= kCalcTokenDistanceUnit + kUnitsInches) {
            Units_UnitsToPixels(&value, unit - kCalcTokenDistanceUnit);
            group = kCalcDistanceConstantGroup;
            ++i;
        } else if (unit >= kCalcTokenAngleUnit && unit <= kCalcTokenAngleUnit + kUnitsDirectedDegrees) {
            Units_AngleToRadians(&value, unit - kCalcTokenAngleUnit);
            group = kCalcAngleConstantGroup;
            ++i;
        }
    }
    if (negative && value != 0) value = -value;
    if (usedOut) *usedOut = i;
    if (groupOut) *groupOut = group;
    if (valueOut) *valueOut = value;
    if (namedOut) *namedOut = named ? 1 : 0;
    return 1;
}

Bool Calc_InsertImplicitProducts(CalcExpression* expression) {
    if (!expression || !expression->tokens || expression->tokenCount <= 0) return 1;
    const uint16_t* tokens = expression->tokens;
    const int32_t count = expression->tokenCount;
    // The places: after each number that implies a product.
    int64_t insertions = 0;
    for (int32_t i = 0; i < count;) {
        int32_t used = 0;
        Bool named = 0;
        if (Calc_ParseNumber(tokens + i, count - i, &used, nullptr, nullptr, &named)) {
            i += used;
            if (!named && i < count && StartsImpliedFactor(tokens[i])) ++insertions;
        } else {
            ++i;
        }
    }
    if (insertions == 0) return 1;
    if (count + insertions > INT32_MAX) return 0;
    const int32_t newCount = static_cast<int32_t>(count + insertions);
    auto* grown = static_cast<uint16_t*>(Mem_Allocate(static_cast<size_t>(newCount) * sizeof(uint16_t), 0));
    if (!grown) return 0;
    int32_t out = 0;
    for (int32_t i = 0; i < count;) {
        int32_t used = 0;
        Bool named = 0;
        if (Calc_ParseNumber(tokens + i, count - i, &used, nullptr, nullptr, &named)) {
            for (int32_t k = 0; k < used; ++k) grown[out++] = tokens[i + k];
            i += used;
            if (!named && i < count && StartsImpliedFactor(tokens[i])) grown[out++] = kCalcTokenTimes;
        } else {
            grown[out++] = tokens[i++];
        }
    }
    Mem_Free(expression->tokens);
    expression->tokens = grown;
    expression->tokenCount = newCount;
    return 1;
}

// ---- Compiling -------------------------------------------------------------------------

void Calc_EmitToken(CalcProgram* program, uint16_t token) {
    if (!program || !program->postfix || token == kCalcTokenEnd) return;
    if (token == kCalcTokenMarker && program->postfixCount > 0 &&
        program->postfix[program->postfixCount - 1] == kCalcTokenMarker)
        return;
    program->postfix[program->postfixCount++] = token;
}

uint32_t Calc_ToPostfix(CalcExpression* expression, GObjListHandle parentList, GObjRef firstParent,
                        CalcProgram* programOut, GObjListHandle* newParentListOut, int32_t* errorPositionOut) {
    if (errorPositionOut) *errorPositionOut = 0;
    Compiler c;
    c.expression = expression;
    c.compile = programOut && newParentListOut;
    if (!expression || expression->tokenCount <= 0 || !expression->tokens) {
        if (c.compile) {
            *programOut = CalcProgram{};
            *newParentListOut = 0;
        }
        return kExprEmpty;
    }
    c.tokens = expression->tokens;
    c.count = expression->tokenCount;
    // Parent lists live in the current sketch's arena; without a sketch
    // no token can name a parent.
    if (parentList && Sketch_GetCurrent()) c.parents = GObjList_GetItemsAndCount(parentList, &c.parentCount);
    c.firstParent = firstParent;

    if (c.compile) {
        *programOut = CalcProgram{};
        *newParentListOut = 0;
        // A block of marks: the tag and one for each parent index there can be.
        if (Sketch_GetCurrent() && (c.parentCount > 0 || firstParent))
            c.tag = Depend_NewMarks(c.parentCount < kCalcMaxTokenIndex ? c.parentCount + 2 : kCalcMaxTokenIndex + 2);
        if (firstParent) {
            firstParent->affectUs = c.tag;
            c.counter = 1;
        }
        const int64_t runs = DigitRuns(c.tokens, c.count);
        const bool function = IsFunctionExpression(expression->type);
        const int64_t postfixRoom = static_cast<int64_t>(c.count) + runs;
        const int64_t poolRoom = runs + (function ? 2 : 1) + c.count / 2;
        c.postfix = static_cast<uint16_t*>(Mem_Allocate(static_cast<size_t>(postfixRoom) * sizeof(uint16_t), 0));
        c.constants = static_cast<double*>(Mem_Allocate(static_cast<size_t>(poolRoom) * sizeof(double), 0));
        if (!c.postfix || !c.constants) {
            FreeArrays(c);
            return kExprOutOfMemory;
        }
        c.postfixCapacity = static_cast<int32_t>(postfixRoom);
        c.constantCapacity = static_cast<int32_t>(poolRoom);
        c.firstLiteral = function ? 1 : 0;
        c.constantCount = c.firstLiteral;
        if (function) c.constants[0] = 0.0;  // the variable's slot
    }

    const ParseResult parsed = Parse(c);
    if (parsed.result != kExprCompiled) {
        if (errorPositionOut) *errorPositionOut = parsed.position;
        FreeArrays(c);
        return parsed.result;
    }
    if (!c.compile) return kExprCompiled;

    GObjListHandle newList = 0;
    if (c.counter > 0) {
        if (!GObjList_New(c.counter, c.counter, &newList)) {
            FreeArrays(c);
            return kExprOutOfMemory;
        }
        GObjRef* items = GObjList_Items(newList);
        for (uint32_t k = 0; k < c.counter; ++k) items[k] = nullptr;
        if (firstParent) items[0] = firstParent;
        for (uint32_t k = 0; k < c.parentCount; ++k) {
            GObjRef parent = c.parents[k];
            if (parent && parent->affectUs >= c.tag && parent->affectUs - c.tag < c.counter)
                items[parent->affectUs - c.tag] = parent;
        }
    }
    if (!ShrinkTo(&c.constants, c.constantCount) || !ShrinkTo(&c.postfix, c.postfixCount)) {
        GObjList_Dispose(&newList);
        FreeArrays(c);
        return kExprOutOfMemory;
    }
    // The infix form names the parents by their new indexes from now on.
    for (int32_t i = 0; i < c.count; ++i) {
        const uint16_t token = c.tokens[i];
        const uint16_t group = token & kCalcGroupMask;
        if (group != kCalcValueGroup && group != kCalcCallGroup) continue;
        GObjRef parent = c.parents[token & kCalcCodeMask];
        expression->tokens[i] = static_cast<uint16_t>(group | (parent->affectUs - c.tag));
    }
    programOut->postfix = c.postfix;
    programOut->constants = c.constants;
    programOut->postfixCount = c.postfixCount;
    programOut->constantCount = c.constantCount;
    programOut->dimension = ExprDimension{};
    *newParentListOut = newList;
    if (expression->type == UniMeasure_ExprType) Calc_ComputeDimension(programOut, newList, nullptr);
    return kExprCompiled;
}
