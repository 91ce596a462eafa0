// Values and formulas: a calculation's postfix program shown as a formula,
// plain name and value texts as an equation, and the unit suffixes of
// values.
//
// The formula is built from the program's last token back: an operator's
// right operand ends just before it and its left operand just before the
// right one's first token (Expr_SubexprTokenCount).  Programs come from
// documents, so every token, constant and object index is checked, and a
// program that does not add up gives no formula.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/calc/calc.h"
#include "engine/calc/expr.h"
#include "engine/commands/prefs.h"
#include "engine/base/constants.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/base/strres.h"
#include "engine/base/units.h"
#include "engine/base/ustr.h"
#include "engine/calc/measure.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/desc_private.h"
#include "engine/mfs/mfs_kinds.h"
#include "platform/textenc.h"

namespace {

constexpr uint32_t kCalcTextList = 13;
constexpr uint32_t kSqrtEntry = 7;
// Function refuses codes of kFunctionCount or more, so the entries asked for here run from 13 to
// 25 at most. Absolute value and square root return before this lookup.
constexpr uint32_t kFunctionTemplateEntry = 13;  // + function code
constexpr uint32_t kFunctionCount = 13;
constexpr uint32_t kUnitList = 6;
constexpr uint32_t kLengthUnitEntry = 10;   // + unit: " pixels", " cm", " in."
constexpr uint32_t kAngleUnitEntry = 13;    // + unit: " radians", "°", "°"
constexpr uint32_t kShortLengthEntry = 16;  // + unit: "pix", "cm", "in"
constexpr uint32_t kShortAngleEntry = 19;   // + unit: "rad", "deg", "deg"
constexpr int32_t kUnitCount = 3;
constexpr size_t kTextUnits = 256;

// Symbols of the formula display.
constexpr uint32_t kSymbolSpace = 32;
constexpr uint32_t kSymbolPi = 112;
constexpr uint32_t kSymbolTimes = 215;
constexpr uint32_t kSymbolMinus = 259;

// Operator codes (group 1).
enum : uint16_t { kOpPlus = 0, kOpMinus = 1, kOpTimes = 2, kOpDivide = 3, kOpPower = 4, kOpNegate = 5, kOpParen = 6 };
// Function codes (group 2).
constexpr uint16_t kFunctionAbs = 6;
constexpr uint16_t kFunctionSqrt = 7;

// Nesting levels up to which powers and roots keep their two-dimensional form.
constexpr int32_t kMaxScriptLevel = 2;
// How deep a formula nests before it is refused: the builder recurses once
// per operand.
constexpr int32_t kMaxDepth = 256;

// Relations whose values are named by their template, not by a label that
// would need parentheses.
constexpr uint32_t kPlainNamedRelations[] = {43, 44, 48, 51, 55};

// Desc_NewCalculationMFS fills this with arrays borrowed from its own caller and sets a count to 0
// when its array is null. The builders share one instance by reference, and depth is the one field
// that changes during a build.
struct ExprContext {
    const uint16_t* tokens;
    int32_t tokenCount;
    const double* constants;
    int32_t constantCount;
    GObjRef const* objects;
    uint32_t objectCount;
    const UniChar* variableName;
    DescNameProc nameProc;
    void* client;
    int32_t depth;
};

MFS_NodeStruct* Row() { return MFS_NewNode(kMFSRow, nullptr, nullptr); }

// Widens an ASCII literal to UTF-16 unit by unit and returns it as a detached text node. Text past
// 63 characters is cut; the node takes its length from n, so the buffer needs no terminator.
MFS_NodeStruct* Text(const char* ascii) {
    UniChar text[64];
    size_t n = 0;
    for (; ascii[n] && n < 63; ++n) text[n] = static_cast<UniChar>(static_cast<uint8_t>(ascii[n]));
    return MFS_NewTextNode(text, static_cast<int32_t>(n), nullptr);
}

MFS_NodeStruct* Symbol(uint32_t code) { return MFS_NewSymbolNode(code, nullptr); }

// Parentheses: a bracket node at level 0, the characters around the
// operand above it.
MFS_NodeStruct* Parenthesize(MFS_NodeStruct* operand) {
    // Null passes straight through, so callers can wrap the result of a failed build without
    // testing it. Otherwise the operand belongs to the new node, or is disposed by Desc_NewNodeOf
    // when that node cannot be made.
    if (!operand) return nullptr;
    if (Desc_GetNestingLevel() == 0) return Desc_NewNodeOf(kMFSParentheses, {operand});
    return Desc_NewNodeOf(kMFSRow, {Text("("), operand, Text(")")});
}

MFS_NodeStruct* WithoutBrackets(MFS_NodeStruct* operand) {
    // Strips one layer, and just the bracket node that Parenthesize makes at level 0. Parentheses
    // written as characters at higher levels sit in a row and stay.
    if (!operand || operand->s.type != kMFSParentheses || !operand->s.firstChild) return operand;
    MFS_NodeStruct* inner = operand->s.firstChild;
    // The operand has to leave the bracket node first, or disposing of the bracket would take the
    // operand with it.
    MFS_ReplaceChild(operand, inner, nullptr);
    MFS_DisposeNode(operand);
    return inner;
}

// Whether an operator standing on a side (0 left, 1 right) of its parent
// operator needs parentheses.
Bool NeedsParentheses(uint16_t token, uint16_t parentOperator, int32_t side) {
    // Zero means that no operator surrounds the operand. It cannot be mistaken for plus, whose
    // code is 0 too, because operator tokens carry kCalcOperatorGroup.
    if (parentOperator == 0) return 0;
    const int32_t rank = Calc_ComparePrecedence(token, parentOperator);
    // A looser operator inside a tighter one needs the pair. A negation on the right is left out
    // because it reports itself as negative and Binary adds the pair in the one-line form; testing
    // it here as well would double the parentheses. In an exponent it stays bare.
    if (rank < 0) return !(token == (kCalcOperatorGroup | kOpNegate) && side == 1);
    // With equal precedence the grouping side decides. For a minus that groups to the left (0), a
    // - (b - c) keeps its parentheses on side 1 while (a - b) - c drops them on side 0.
    return rank == 0 && side != Calc_Associativity(parentOperator);
}

// Declared ahead because Binary and Function call back into it for their operands.
MFS_NodeStruct* Build(ExprContext& c, int32_t at, uint16_t parentOperator, int32_t side, Bool* negative);

// Turns a constant slot into digits: group 0x3000 is a plain number, 0x4000 an angle stored in
// radians, 0x5000 a distance stored in pixels. The last two are converted to the current units
// before their sign and digits are taken, so the suffix added below matches the number.
MFS_NodeStruct* Number(ExprContext& c, uint16_t group, uint16_t index, Bool* negative) {
    if (index >= c.constantCount || !c.constants) return nullptr;
    double value = c.constants[index];
    if (group == 0x4000) Units_RadiansToAngle(&value, 1);
    if (group == 0x5000) Units_PixelsToDistance(&value);
    *negative = value < 0;
    MFS_NodeStruct* number = nullptr;
    // The comparison is exact: a stored value merely close to pi, such as 3.14159, is printed as
    // digits.
    if (group == 0x3000 && value == tnq::kPi) {
        number = Desc_WrapMathItalic(Symbol(kSymbolPi));
    } else if (group == 0x3000 && value == tnq::kE) {
        number = Desc_WrapMathItalic(Text("e"));
    } else {
        char digits[64];
        // %g keeps six significant digits, so 0.123456789 shows as 0.123457 and 1000000 as 1e+06.
        std::snprintf(digits, sizeof digits, "%g", value);
        number = Text(digits);
    }
    if (group == 0x3000 || !number) return number;
    MFS_NodeStruct* row = Row();
    if (!row) {
        MFS_DisposeNode(number);
        return nullptr;
    }
    MFS_AppendChild(row, number);
    // The suffix appends itself to the row, which already owns the number, so disposing of the row
    // releases both on failure.
    if (!Desc_NewUnitSuffix(group == 0x4000 ? 1 : 0, group == 0x5000 ? 1 : 0, row)) {
        MFS_DisposeNode(row);
        return nullptr;
    }
    return row;
}

// The index comes from the token, so it is checked against the object count before use. The name
// is requested without a parent, which leaves the caller free to wrap it.
MFS_NodeStruct* ObjectName(ExprContext& c, uint16_t index) {
    if (index >= c.objectCount || !c.objects || !c.nameProc) return nullptr;
    return c.nameProc(c.objects[index], nullptr, c.client);
}

MFS_NodeStruct* Binary(ExprContext& c, int32_t at, uint16_t token, uint16_t parentOperator, int32_t side) {
    const uint16_t code = token & 0x0FFF;
    const int32_t right = at - 1;
    // For a b c × + at positions 0 to 4, the plus at 4 has its right operand ending at 3. That
    // operand spans three tokens, so the left one ends at 3 - 3 = 0.
    const int32_t rightCount = Expr_SubexprTokenCount(c.tokens, right);
    const int32_t left = right - rightCount;
    if (rightCount <= 0 || left < 0) return nullptr;
    const int32_t level = Desc_GetNestingLevel();
    Bool leftNegative = 0, rightNegative = 0;
    MFS_NodeStruct* node = nullptr;
    // Fractions are drawn at level 0 alone; in nested text a division falls through to the
    // one-line form below. The bar itself groups the operands, so (a + b) / c loses its
    // parentheses in the numerator. For the same reason this branch returns without asking
    // NeedsParentheses.
    if (code == kOpDivide && level == 0) {
        MFS_NodeStruct* numerator = WithoutBrackets(Build(c, left, token, 0, &leftNegative));
        MFS_NodeStruct* denominator = WithoutBrackets(Build(c, right, token, 1, &rightNegative));
        return Desc_NewNodeOf(kMFSFraction, {numerator, denominator});
    }
    if (code == kOpPower && level <= kMaxScriptLevel) {
        MFS_NodeStruct* base = Build(c, left, token, 0, &leftNegative);
        MFS_NodeStruct* exponent = nullptr;
        {
            // The exponent of a formula at level 0 stays at level 0 and keeps its two-dimensional
            // forms. From level 1 on, a power inside an exponent goes one level deeper, so a tower
            // started at level 1 turns to one-line text at level 3.
            DescNestingGuard raise(level >= 1 ? 1 : 0);
            exponent = WithoutBrackets(Build(c, right, token, 1, &rightNegative));
        }
        // A fraction arrives here without parentheses and would make the exponent seem to belong
        // to its numerator or denominator. A base that already is a bracket node is skipped so
        // that it does not get a second pair.
        if (base && base->s.type != kMFSParentheses &&
            (MFS_NeedsParentheses(base) || base->s.type == kMFSFraction || base->s.type == kMFSSuperscript))
            base = Parenthesize(base);
        node = Desc_NewNodeOf(kMFSSuperscript, {base, exponent});
    } else {
        // The left operand is built before the right one. Naming an object can give it an
        // automatic label, so this order also decides which object is named first.
        MFS_NodeStruct* a = Build(c, left, token, 0, &leftNegative);
        MFS_NodeStruct* b = Build(c, right, token, 1, &rightNegative);
        // Keeps two signs from meeting: 5 - (-2). A negative left operand needs nothing, as in -2
        // + 5.
        if (b && rightNegative) b = Parenthesize(b);
        MFS_NodeStruct* op = nullptr;
        if (code == kOpMinus) {
            op = Desc_NewNodeOf(kMFSRow, {Symbol(kSymbolSpace), Symbol(kSymbolMinus), Symbol(kSymbolSpace)});
        } else if (code == kOpTimes) {
            op = Symbol(kSymbolTimes);
        } else {
            UniChar text[kTextUnits];
            // The operator's text is written from the second unit on to leave room for a space
            // before it. For "+" the length n is 2, the closing space replaces the terminator at
            // index 2, and the node is given 3 units.
            Calc_TokenText(token, text + 1, 0, nullptr);
            text[0] = u' ';
            const size_t n = UStr_Length(text);
            text[n] = u' ';
            op = MFS_NewTextNode(text, static_cast<int32_t>(n + 1), nullptr);
        }
        node = Desc_NewNodeOf(kMFSRow, {a, op, b});
    }
    // The parent's need is judged once the whole expression is built, for the superscript and the
    // one-line form alike.
    if (node && NeedsParentheses(token, parentOperator, side)) node = Parenthesize(node);
    return node;
}

MFS_NodeStruct* Function(ExprContext& c, int32_t at, uint16_t token) {
    const uint16_t code = token & 0x0FFF;
    // A function token stands after its argument, so one at position 0 has none and the program is
    // refused.
    if (at < 1) return nullptr;
    const int32_t level = Desc_GetNestingLevel();
    Bool negative = 0;
    if ((token & 0xF000) == 0x7000) {
        MFS_NodeStruct* name = ObjectName(c, code);
        // The argument is built with no parent operator: the parentheses added here already
        // enclose it, and a second pair would be redundant. If the name or the argument fails,
        // Desc_NewNodeOf releases the other.
        return Desc_NewNodeOf(kMFSRow, {name, Parenthesize(Build(c, at - 1, 0, 0, &negative))});
    }
    if (code >= kFunctionCount) return nullptr;
    if (code == kFunctionAbs) return Desc_NewNodeOf(kMFSVerticalBars, {Build(c, at - 1, 0, 0, &negative)});
    if (code == kFunctionSqrt) {
        MFS_NodeStruct* operand = nullptr;
        {
            // As with exponents, a radicand deepens the level just when the formula is already
            // nested, so roots within roots at level 0 keep their signs.
            DescNestingGuard raise(level >= 1 ? 1 : 0);
            operand = Build(c, at - 1, 0, 0, &negative);
        }
        if (level <= kMaxScriptLevel) return Desc_NewNodeOf(kMFSRootSign, {operand});
        // Past level 2 the root becomes its name from the string list followed by the radicand in
        // parentheses, since no sign groups it there.
        return Desc_NewNodeOf(kMFSRow, {Desc_NewStringListText(kCalcTextList, kSqrtEntry), Parenthesize(operand)});
    }
    MFS_NodeStruct* name = MFSTemplate_NewFromStringList(kCalcTextList, kFunctionTemplateEntry + code);
    return Desc_NewNodeOf(kMFSRow, {name, Parenthesize(Build(c, at - 1, 0, 0, &negative))});
}

MFS_NodeStruct* Build(ExprContext& c, int32_t at, uint16_t parentOperator, int32_t side, Bool* negative) {
    *negative = 0;
    // Refusing a position or a depth here comes before the depth is raised. Below this point the
    // cases leave by break, never by return, so that the decrement at the end is reached; a return
    // among them would use up depth for the rest of the build.
    if (at < 0 || at >= c.tokenCount || c.depth >= kMaxDepth) return nullptr;
    ++c.depth;
    const uint16_t token = c.tokens[at];
    const uint16_t group = token & 0xF000;
    const uint16_t code = token & 0x0FFF;
    MFS_NodeStruct* node = nullptr;
    switch (group) {
    case kCalcOperatorGroup:
        // Codes 0 to 4 take two operands. A code that fits none of these branches, or a sign or
        // parenthesis without an operand before it, leaves node null and so fails the formula.
        if (code <= kOpPower) {
            node = Binary(c, at, token, parentOperator, side);
        } else if (code == kOpNegate && at >= 1) {
            Bool operandNegative = 0;
            MFS_NodeStruct* operand = Build(c, at - 1, token, 1, &operandNegative);
            // A negative number after the sign is bracketed: -(-2).
            const uint16_t operandGroup = c.tokens[at - 1] & 0xF000;
            // The group test limits this to constants: an operand that is itself a negation also
            // reports negative, but its parentheses are left to NeedsParentheses.
            if (operand && operandNegative && operandGroup >= 0x3000 && operandGroup <= 0x5000)
                operand = Parenthesize(operand);
            node = Desc_NewNodeOf(kMFSRow, {Symbol(kSymbolMinus), operand});
            if (node && NeedsParentheses(token, parentOperator, side)) node = Parenthesize(node);
            *negative = 1;
        } else if (code == kOpParen && at >= 1) {
            Bool inner = 0;
            // Parentheses the user's program contains are kept even where precedence would not ask
            // for them. The inner sign is dropped, since a parenthesized -2 needs no second pair
            // from Binary.
            node = Parenthesize(Build(c, at - 1, 0, 0, &inner));
        }
        break;
    case 0x2000:
    case 0x7000:
        node = Function(c, at, token);
        break;
    case 0x3000:
        // In a function, slot 0 of the plain constants stands for the variable, so its stored
        // number is not shown. Without a variable name the slot is an ordinary constant and goes
        // on to Number.
        if (code == 0 && c.variableName) {
            node = Desc_WrapMathItalic(MFS_NewTextNode(c.variableName, static_cast<int32_t>(UStr_Length(c.variableName)), nullptr));
            break;
        }
        [[fallthrough]];
    case 0x4000:
    case 0x5000:
        node = Number(c, group, code, negative);
        break;
    case 0x6000: {
        node = ObjectName(c, code);
        // ObjectName has already refused a bad index, but the relation test below still runs in
        // that case, so the object is looked up with its own check.
        GObjRef obj = code < c.objectCount && c.objects ? c.objects[code] : nullptr;
        Bool plain = 0;
        for (uint32_t relation : kPlainNamedRelations)
            plain = plain || (obj && obj->d.relation == relation && Measure_GetLabelMode(obj) == kMeasureLabelFromTemplate);
        if (node && !plain && MFS_NeedsParentheses(node)) node = Parenthesize(node);
        break;
    }
    default:
        break;
    }
    --c.depth;
    return node;
}

// ---- Unit suffixes -------------------------------------------------------------------------

struct UnitContext {
    // The base must remain the first member: the template reader hands UnitKey a pointer to it,
    // which is cast back to the whole structure.
    MFS_ParseContext base;
    int32_t angleExponent;
    int32_t lengthExponent;
};

// A unit text, in a superscript of its exponent's magnitude when that is
// not 1.
uint32_t UnitKey(MFS_NodeStruct** out, const void* name, int32_t nameLength, MFS_NodeStruct* parent,
                 MFS_ParseContext* context) {
    *out = nullptr;
    auto* units = reinterpret_cast<UnitContext*>(context);
    if (nameLength != 1) return kMFSParseSyntaxError;
    const char key = *static_cast<const char*>(name);
    const UnitPrefStruct& prefs = Units_Current();
    const Bool angle = key == 'A' || key == 'a';
    const int32_t unit = angle ? prefs.angleUnit : prefs.lengthUnit;
    // The unit is added to a list entry, so a value outside 0 to 2 would pick some other text.
    if (unit < 0 || unit >= kUnitCount) return kMFSParseSyntaxError;
    uint32_t entry = 0;
    // Capital keys take the texts that bring their own space, small keys the short ones without
    // it. With centimetres as unit 1, L reads entry 11 and l reads entry 17.
    switch (key) {
    case 'A': entry = kAngleUnitEntry; break;
    case 'a': entry = kShortAngleEntry; break;
    case 'L': entry = kLengthUnitEntry; break;
    case 'l': entry = kShortLengthEntry; break;
    default: return kMFSParseSyntaxError;
    }
    MFS_NodeStruct* text = Desc_NewStringListText(kUnitList, entry + static_cast<uint32_t>(unit));
    const int32_t exponent = angle ? units->angleExponent : units->lengthExponent;
    // The superscript shows the magnitude: an exponent of -2 gives 2. When the two exponents have
    // opposite signs, Desc_NewUnitSuffix tells them apart by the order of the units.
    const int32_t magnitude = exponent < 0 ? -exponent : exponent;
    MFS_NodeStruct* node = text;
    if (magnitude != 1) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%i", magnitude);
        node = Desc_NewNodeOf(kMFSSuperscript, {text, Text(digits)});
    }
    if (!node) return kMFSParseOutOfMemory;
    MFS_AppendChild(parent, node);
    *out = node;
    return kMFSParseOK;
}

}  // namespace

MFS_NodeStruct* Desc_NewCalculationMFS(const UniChar* nameText, const UniChar* valueText,
                                       const UniChar* variableName, GObjRef const* objects, uint32_t objectCount,
                                       const CalcProgram* expression, MFS_NodeStruct* parent, DescNameProc nameProc,
                                       void* client) {
    if (!expression || !expression->postfix || expression->postfixCount <= 0) return nullptr;
    // The counts become 0 with a null array, so the range checks in the builders also cover
    // missing constants and objects.
    ExprContext c{expression->postfix, expression->postfixCount, expression->constants,
                  expression->constants ? expression->constantCount : 0, objects, objects ? objectCount : 0,
                  variableName, nameProc, client, 0};
    const int32_t last = expression->postfixCount - 1;
    // A program whose root does not span it all is damaged.
    if (Expr_SubexprTokenCount(c.tokens, last) != expression->postfixCount) return nullptr;
    MFS_NodeStruct* row = Row();
    if (!row) return nullptr;
    // A lone text goes in as the value, because Desc_AppendTextEquation refuses a null value. Name
    // f with value x gives "f(x) = ", a lone m gives "m = ".
    if ((nameText || valueText) &&
        !Desc_AppendTextEquation(valueText ? nameText : nullptr, valueText ? valueText : nameText, 1, Desc_Italic(), row)) {
        MFS_DisposeNode(row);
        return nullptr;
    }
    Bool negative = 0;
    MFS_NodeStruct* formula = Build(c, last, 0, 0, &negative);
    if (!formula) {
        MFS_DisposeNode(row);
        return nullptr;
    }
    MFS_AppendChild(row, formula);
    // Reintegration may hand back another node than the row, so its result is what is appended and
    // returned.
    MFS_NodeStruct* tree = MFS_Reintegrate(row, nullptr);
    if (tree && parent) MFS_AppendChild(parent, tree);
    return tree;
}

Bool Desc_AppendTextEquation(const UniChar* nameText, const UniChar* valueText, Bool withEquals, Bool italic,
                             MFS_NodeStruct* parent) {
    // On failure, pieces already appended stay in parent. Callers here respond by disposing of the
    // parent itself.
    if (!parent || !valueText) return 0;
    if (nameText && *nameText) {
        if (!Desc_PlainTextToMFS(nameText, nameText + UStr_Length(nameText) - 1, parent, nullptr, italic)) return 0;
        // The bracket hangs in parent from the start, and the value is then parsed into it as its
        // child.
        MFS_NodeStruct* bracket = MFS_NewNode(kMFSParentheses, parent, nullptr);
        if (!bracket) return 0;
        if (!Desc_PlainTextToMFS(valueText, valueText + UStr_Length(valueText) - 1, bracket, nullptr, italic)) {
            MFS_DisposeNode(bracket);
            return 0;
        }
    } else {
        const size_t n = UStr_Length(valueText);
        MFS_NodeStruct* value = n ? Desc_PlainTextToMFS(valueText, valueText + n - 1, parent, nullptr, italic)
                                  : MFS_NewNode(kMFSEmpty, parent, nullptr);
        if (!value) return 0;
    }
    if (withEquals) {
        static const UniChar kEquals[] = {u' ', u'=', u' '};
        if (!MFS_NewTextNode(kEquals, 3, parent)) return 0;
    }
    return 1;
}

MFS_NodeStruct* Desc_NewUnitSuffix(int32_t angleExponent, int32_t lengthExponent, MFS_NodeStruct* parent) {
    const char* templ = nullptr;
    if (lengthExponent == 0) {
        if (angleExponent == 0) {
            // An empty node rather than null lets callers tell a value without a unit from a
            // failure.
            MFS_NodeStruct* empty = MFS_NewNode(kMFSEmpty, parent, nullptr);
            return empty;
        }
        if (angleExponent == 1) {
            templ = Units_Current().angleUnit != kUnitsRadians ? "<!b0>" : "<%A>";
        } else {
            templ = "<H<T' '><%a>>";
        }
    } else if (angleExponent == 0) {
        templ = lengthExponent == 1 ? "<%L>" : "<H<T' '><%l>>";
    } else if ((angleExponent > 0) == (lengthExponent > 0)) {
        // Exponents of the same sign are joined by symbol d7, the hexadecimal form of
        // kSymbolTimes. With opposite signs, the templates below put the unit with the positive
        // exponent first: angle 1 and length -1 start with the angle.
        templ = "<H<T' '><%l><!d7><%a>>";
    } else if (angleExponent > 0) {
        templ = "<H<T' '><S+2</<%a><%l>>>>";
    } else {
        templ = "<H<T' '><S+2</<%l><%a>>>>";
    }
    UnitContext context{{UnitKey, nullptr, kTextEncMacRoman, 0, 0}, angleExponent, lengthExponent};
    MFS_NodeStruct* tree = nullptr;
    // Statuses below kMFSParseOutOfMemory still deliver a usable tree, so just those from that
    // value up count as failure.
    if (MFSTemplate_Parse(&tree, templ, &context.base) >= kMFSParseOutOfMemory) return nullptr;
    tree = MFS_Reintegrate(tree, nullptr);
    if (tree && parent) MFS_AppendChild(parent, tree);
    return tree;
}

MFS_NodeStruct* Desc_WrapMathItalic(MFS_NodeStruct* tree) {
    if (!tree || !Desc_Italic()) return tree;
    return Desc_WrapInStyle(tree, kMFSStyleSlant, kMFSStyleOn);
}

MFS_NodeStruct* Desc_WrapInCurrentStyle(MFS_NodeStruct* tree) {
    MFS_Style values{};
    MFS_Style_GetDefaultForTextType(&values, kTextTypeValues, Sketch_GetCurrent());
    return Desc_WrapInStyle(tree, kMFSStyleFont, values.attr[kMFSStyleFont]);
}

MFS_NodeStruct* Desc_NewNodeOf(uint32_t kind, std::initializer_list<MFS_NodeStruct*> parts) {
    // Either the new node owns the parts or they are disposed, so callers can nest these calls and
    // pass unchecked results. A part must not be used or released again after the call, whatever
    // the outcome.
    Bool complete = 1;
    for (MFS_NodeStruct* part : parts) complete = complete && part;
    MFS_NodeStruct* node = complete ? MFS_NewNode(kind, nullptr, nullptr) : nullptr;
    if (!node) {
        for (MFS_NodeStruct* part : parts) MFS_DisposeNode(part);
        return nullptr;
    }
    for (MFS_NodeStruct* part : parts) MFS_AppendChild(node, part);
    return node;
}

MFS_NodeStruct* Desc_WrapInStyle(MFS_NodeStruct* tree, uint32_t attribute, int16_t value) {
    MFS_NodeStruct* style = Desc_NewNodeOf(kMFSStyleNode, {tree});
    // The cast relies on the node having been made as kMFSStyleNode. One attribute is set and the
    // others stay as the new node has them.
    if (style) reinterpret_cast<MFS_StyleNode*>(style)->style.attr[attribute] = value;
    return style;
}
