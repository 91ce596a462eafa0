// Token texts, the precedence queries of the formula display and the
// variable names of the expression types.
#include <cstring>

#include "engine/base/num.h"
#include "engine/base/strres.h"
#include "engine/base/ustr.h"
#include "engine/calc/calc.h"
#include "engine/calc/expr.h"

namespace {

constexpr uint32_t kCalcTextList = 13;
constexpr uint32_t kNumberCharsEntry = 26;    // "0123456789.()πe"
constexpr uint32_t kOperatorCharsEntry = 27;  // "+-*/^-"
constexpr uint32_t kVariableEntry = 44;       // + type: the independent variable
constexpr uint32_t kDependentEntry = 48;      // + type: the dependent variable
constexpr uint32_t kUnitList = 6;
constexpr uint32_t kAngleUnitEntry = 13;
constexpr uint32_t kDistanceUnitEntry = 10;
constexpr uint32_t kTokenTextUnits = 255;
constexpr uint32_t kFunctionTypes = 4;

void PutChar(UniChar* out, UniChar c) {
    out[0] = c;
    out[1] = 0;
}

// An index beyond the entry's text leaves out untouched, so a caller that wants an empty result
// must clear its buffer first.
void PutEntryChar(UniChar* out, uint32_t entry, uint32_t index) {
    UniChar chars[32];
    StrRes_GetUTF16(kCalcTextList, entry, chars, 32);
    if (index < UStr_Length(chars)) PutChar(out, chars[index]);
}

}  // namespace

// Rows: the incoming class; columns: the class on top of the stack (")"
// never lies there).  1 the incoming token binds tighter, 0 equal rank,
// -1 the top binds tighter.
const int32_t CalcPrecedenceTable[10][9] = {
    {0, 0, -1, -1, -1, -1, 1, 1, 1},        // +
    {0, 0, -1, -1, -1, -1, 1, 1, 1},        // -
    {1, 1, 0, 0, -1, -1, 1, 1, 1},          // *
    {1, 1, 0, 0, -1, -1, 1, 1, 1},          // /
    {1, 1, 1, 1, 1, 1, 1, 1, 1},            // ^
    {1, 1, 1, 1, -1, 0, 1, 1, 1},           // unary minus
    {-1, -1, -1, -1, -1, -1, 0, -1, -1},    // marker
    {-1, -1, -1, -1, -1, -1, 1, 0, -1},     // end
    {-1, -1, -1, -1, -1, -1, 1, 1, 0},      // opener
    {-1, -1, -1, -1, -1, -1, 0, 1, 0},      // ")"
};

// Gives the row or column of a token in CalcPrecedenceTable. Operator codes 0 to 7 are their own
// classes, so 0x1002 is class 2, the row of *. Operands such as digits and values have no class
// and give -1.
int32_t Calc_TokenClass(uint16_t token) {
    const uint16_t group = token & kCalcGroupMask;
    if (group == kCalcFunctionGroup || group == kCalcCallGroup || token == kCalcTokenOpenParen) return kCalcClassOpener;
    if (token == kCalcTokenCloseParen) return kCalcClassClose;
    if (group == kCalcOperatorGroup && (token & kCalcCodeMask) <= 7) return token & kCalcCodeMask;
    return -1;
}

// Takes a as the incoming token and b as the top of the stack, and answers 1 unless a binds
// tighter. A plus over * finds -1 and gives 1; * over plus finds 1 and gives 0. Equal tokens give
// 0 before the table is read, and token 0 stands for no token.
int32_t Calc_PrecedenceNotGreater(uint16_t a, uint16_t b) {
    if (a == b) return 0;
    if (a == 0) return 1;
    if (b == 0) return 0;
    const int32_t ca = Calc_TokenClass(a), cb = Calc_TokenClass(b);
    // The table has no column for ")", so b must be ruled out here before it is used as an index.
    if (ca < 0 || cb < 0 || cb >= kCalcClassClose) return 0;
    return CalcPrecedenceTable[ca][cb] != 1 ? 1 : 0;
}

Bool Calc_NameNeedsParens(const UniChar* text, size_t length) {
    if (!text) return 0;
    for (size_t i = 0; i < length && text[i]; ++i) {
        switch (text[i]) {
            // One such character anywhere in the name is enough, even at its start or end.
            case u'+': case u'-': case u'^': case u'*': case u'/': case u' ': return 1;
            default: break;
        }
    }
    return 0;
}

// Same order of arguments as Calc_PrecedenceNotGreater, but the table cell itself is the answer.
// Equal tokens give 0 even for ^, whose cell against itself is 1.
int32_t Calc_ComparePrecedence(uint16_t a, uint16_t b) {
    if (a == b) return 0;
    if (a == 0) return -1;
    if (b == 0) return 1;
    const int32_t ca = Calc_TokenClass(a), cb = Calc_TokenClass(b);
    if (ca < 0 || cb < 0 || cb >= kCalcClassClose) return 0;
    return CalcPrecedenceTable[ca][cb];
}

int32_t Calc_Associativity(uint16_t token) {
    const int32_t c = Calc_TokenClass(token);
    // Only ^ groups to the right, so 2^3^2 reads as 2^(3^2). The other operators and the marker
    // give 0, and all else -1.
    if (c == 4) return 1;
    if (c >= 0 && c <= 6) return 0;
    return -1;
}

void Calc_TokenText(uint16_t token, UniChar* buffer, Bool appendParen, Bool* namedConstant) {
    if (namedConstant) *namedConstant = 0;
    if (!buffer) return;
    // Tokens that have no text, such as values and calls, leave the buffer empty.
    buffer[0] = 0;
    const uint16_t group = token & 0xF000;
    const uint16_t code = token & 0x0FFF;
    if (group == 0) {
        if (code <= 9) return PutEntryChar(buffer, kNumberCharsEntry, code);
        switch (code) {
        case kCalcTokenDecimalPoint: return PutChar(buffer, static_cast<UniChar>(Num_GetDecimalSeparator()));
        case kCalcTokenOpenParen: return PutChar(buffer, u'(');
        case kCalcTokenCloseParen: return PutChar(buffer, u')');
        case kCalcTokenPi:
        case kCalcTokenE:
            if (namedConstant) *namedConstant = 1;
            // Positions 13 and 14 of the number characters are π and e.
            return PutEntryChar(buffer, kNumberCharsEntry, code == kCalcTokenPi ? 13 : 14);
        default: break;
        }
        // The three angle units are entries 13 to 15 and the three distance units entries 10 to
        // 12; token 0x201, for one, reads entry 11.
        if (code >= 0x100 && code <= 0x102) StrRes_GetUTF16(kUnitList, kAngleUnitEntry + (code - 0x100), buffer, kTokenTextUnits);
        if (code >= 0x200 && code <= 0x202) StrRes_GetUTF16(kUnitList, kDistanceUnitEntry + (code - 0x200), buffer, kTokenTextUnits);
        return;
    }
    if (group == kCalcOperatorGroup) {
        // Codes 6 and 7, the marker and the end, have no character of their own.
        if (code <= 5) PutEntryChar(buffer, kOperatorCharsEntry, code);
        return;
    }
    if (group == 0x2000 && code < kCalcFunctionCount) {
        // One unit less is asked for, which leaves room for the parenthesis.
        StrRes_GetUTF16(kCalcTextList, code, buffer, kTokenTextUnits - 1);
        if (appendParen) {
            const size_t n = UStr_Length(buffer);
            buffer[n] = u'(';
            buffer[n + 1] = 0;
        }
    }
}

void Calc_GetVariableNames(uint32_t type, UniChar* variableOut, UniChar* dependentOut) {
    if (variableOut) variableOut[0] = 0;
    if (dependentOut) dependentOut[0] = 0;
    // Types from 4 up have no variable and both names stay empty. Type 2 reads entries 46 and 50.
    // Each buffer given must hold 256 units.
    if (type >= kFunctionTypes) return;
    if (variableOut) StrRes_GetUTF16(kCalcTextList, kVariableEntry + type, variableOut, 256);
    if (dependentOut) StrRes_GetUTF16(kCalcTextList, kDependentEntry + type, dependentOut, 256);
}

int32_t Expr_SubexprTokenCount(const uint16_t* tokens, int32_t last) {
    if (!tokens || last < 0) return 0;
    // Counts the operands still missing. For 2 3 + 4 * with last = 4 it runs 2, 1, 2, 1, 0 while i
    // falls to -1, so the answer is 5 tokens. With last = 2 the same walk covers just 2 3 + and
    // gives 3.
    int32_t needed = 1;
    int32_t i = last;
    for (; i >= 0 && needed > 0; --i) {
        const uint16_t token = tokens[i];
        const uint16_t group = token & 0xF000;
        const uint16_t code = token & 0x0FFF;
        if (group == kCalcOperatorGroup && code <= 4) {
            ++needed;  // a binary operator: itself, then two operands
        } else if (group == 0x2000 || group == 0x7000 ||
                   (group == kCalcOperatorGroup && (code == 5 || code == 6))) {
            // one operand, as many as before
        } else {
            --needed;
        }
    }
    // The loop has already stepped i below the first token of the subexpression, so last - i needs
    // no added 1.
    return needed == 0 ? last - i : 0;
}
