/*
 * Turns typed text into a number by running it through the calculator: the text becomes tokens,
 * the tokens a postfix program, and the program one value. Typed input may therefore be an
 * expression such as 2*(3+4). The token array and the program last for one call of Num_ParseUTF16,
 * and the value and the decimals are written only on success.
 */
#include "engine/calc/calc.h"

#include <cmath>

#include "engine/base/mem.h"
#include "engine/base/num.h"
#include "engine/base/strres.h"
#include "engine/base/ustr.h"

namespace {

// String list 13: the calculator's number characters (the token of each is
// its position) and operator characters (the token is 0x1000 + position).
constexpr uint32_t kCalcNamesList = 13;
constexpr uint32_t kNumberCharsIndex = 26;
constexpr uint32_t kOperatorCharsIndex = 27;

// Position of unit in a terminated text, or -1.
int32_t PositionIn(const UniChar* text, UniChar unit) {
    const UniChar* at = UStr_FindChar(text, unit);
    return at ? static_cast<int32_t>(at - text) : -1;
}

bool IsDigitToken(uint16_t token) { return token <= 9; }

}  // namespace

Bool Calc_TokenizeNumberUTF16(const UniChar* text, uint16_t* tokens, size_t capacity, size_t* countOut,
                              int32_t* decimalsOut) {
    if (countOut) *countOut = 0;
    if (!text || !tokens) return 0;
    UniChar numberChars[256];
    UniChar operatorChars[256];
    StrRes_GetUTF16(kCalcNamesList, kNumberCharsIndex, numberChars, 256);
    StrRes_GetUTF16(kCalcNamesList, kOperatorCharsIndex, operatorChars, 256);
    const auto separator = static_cast<UniChar>(static_cast<unsigned char>(Num_GetDecimalSeparator()));

    size_t count = 0;
    for (size_t i = 0; text[i]; ++i) {
        const UniChar unit = text[i];
        if (unit == ' ') continue;
        uint16_t token;
        int32_t at;
        // Operators are looked up first; a unit at position 2 of their list becomes 0x1002.
        if ((at = PositionIn(operatorChars, unit)) >= 0) {
            token = static_cast<uint16_t>(kCalcOperatorGroup | at);
        } else if ((at = PositionIn(numberChars, unit)) >= 0) {
            token = static_cast<uint16_t>(at);
        } else if ((unit == 'p' || unit == 'P') && (text[i + 1] == 'i' || text[i + 1] == 'I')) {
            // Two typed letters give one token, so there may be fewer tokens than characters.
            // Looking at text[i + 1] stays inside the text, since at worst it is the terminator.
            token = kCalcTokenPi;
            ++i;
        } else if (unit == separator) {
            token = kCalcTokenDecimalPoint;
        } else {
            return 0;
        }
        if (count == capacity) return 0;
        tokens[count++] = token;
    }
    if (count == 0) return 0;

    // The decimals typed: the longest run of digits after a decimal point,
    // each run ending at an operator.
    int32_t decimals = 0;
    // For 1.25+3.5 the run reaches 2, the plus ends it, the second point sets it back to 0 and it
    // reaches 1, so decimals stays 2.
    int32_t run = 0;
    bool afterPoint = false;
    bool notPlainDecimal = false;
    for (size_t k = 0; k < count; ++k) {
        const uint16_t token = tokens[k];
        if (token == kCalcTokenDecimalPoint) {
            afterPoint = true;
            run = 0;
        } else if (token & kCalcOperatorGroup) {
            afterPoint = false;
        } else if (afterPoint && IsDigitToken(token)) {
            if (++run > decimals) decimals = run;
        }
        // Typed digits do not tell the decimals of such a result: 1/4 has none typed, yet its
        // value is 0.25. The caller gets -1 instead.
        if (token == kCalcTokenDivide || token == kCalcTokenPi || token == kCalcTokenE)
            notPlainDecimal = true;
    }
    if (countOut) *countOut = count;
    if (decimalsOut) *decimalsOut = notPlainDecimal ? -1 : decimals;
    return 1;
}

Bool Num_ParseUTF16(const UniChar* text, double* valueOut, int32_t* decimalsOut) {
    if (!text || !text[0]) return 0;
    size_t length = 0;
    while (text[length]) ++length;
    // The token count is later cast to int32_t, and it cannot exceed this length.
    if (length > 0x7FFFFFFF) return 0;
    // Each token uses up at least one character, so an array of length tokens cannot run full.
    auto* tokens = static_cast<uint16_t*>(Mem_Allocate(length * sizeof(uint16_t), 0));
    if (!tokens) return 0;

    size_t count = 0;
    int32_t decimals = 0;
    Bool ok = Calc_TokenizeNumberUTF16(text, tokens, length, &count, &decimals);
    double value = 0;
    if (ok) {
        CalcExpression expression{UniMeasure_ExprType, static_cast<int32_t>(count), tokens};
        CalcProgram program{};
        GObjListHandle parents = 0;  // stays empty: the tokens refer to no parent
        int32_t errorPosition = 0;
        ok = Calc_ToPostfix(&expression, 0, nullptr, &program, &parents, &errorPosition) ==
             kExprCompiled;
        if (ok) {
            // An evaluation that succeeds with an infinity or a NaN still counts as a failed
            // parse.
            ok = Calc_Evaluate(&program, nullptr, nullptr, &value) && std::isfinite(value);
            Calc_DisposeProgram(&program);
        }
    }
    Mem_Free(tokens);
    if (!ok) return 0;
    if (valueOut) *valueOut = value;
    if (decimalsOut) *decimalsOut = decimals;
    return 1;
}
