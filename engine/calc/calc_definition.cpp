// Calculations as plain text: a function's name, the definition of a
// calculation or function, and what the descriptions read of value objects
// (the U, u and Z placeholders).
#include <cmath>
#include <cstdio>

#include "engine/base/ustr.h"
#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/calc/param.h"
#include "engine/core/desc.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/mfs/label.h"

namespace {

// Turns a calculation's tokens into readable text, answers the description code's requests for
// values and text, and feeds the same tokens to a writer one by one. The builders share one
// convention: a running count grows by the length of each piece appended, while units are stored
// only as far as the capacity reaches, so a null buffer measures the text. They add no terminator,
// so callers must go by the returned count, which may exceed the capacity. Value and call tokens
// carry an index into the object's parent list, so the tokens and that list must stay in step.
constexpr size_t kTokenUnits = 256;

// Appends within capacity; n counts every unit, written or not.
void Append(UniChar* buffer, size_t capacity, size_t* n, const UniChar* text, size_t length) {
    // With capacity 4 and a text of 6 units, the first 4 are stored and n ends at 6. Later calls
    // then store nothing but keep counting.
    for (size_t i = 0; i < length; ++i, ++*n)
        if (buffer && *n < capacity) buffer[*n] = text[i];
}

void AppendText(UniChar* buffer, size_t capacity, size_t* n, const UniChar* text) {
    Append(buffer, capacity, n, text, UStr_Length(text));
}

void AppendLabel(UniChar* buffer, size_t capacity, size_t* n, GObjRef obj, bool parenthesize) {
    UniChar label[kLabelTextUnits] = {};
    const size_t length = Label_GetText(obj, kLabelStateComposed, label, kLabelTextUnits, 1);
    // The label's reported length can reach or pass the local buffer's size, so it is cut to what
    // the buffer holds with its last unit set aside. The running count grows by this cut length,
    // not the full one.
    const size_t shown = length < kLabelTextUnits ? length : kLabelTextUnits - 1;
    const bool parens = parenthesize && Calc_NameNeedsParens(label, shown);
    if (parens) Append(buffer, capacity, n, u"(", 1);
    Append(buffer, capacity, n, label, shown);
    if (parens) Append(buffer, capacity, n, u")", 1);
}

bool IsValueObject(GObjRef obj) {
    return obj && (obj->d.kind == kKindMeasurement || obj->d.kind == kKindCalculation) && Measure_HasData(obj);
}

Bool DescribeValue(GObjRef obj, UniChar character, double* number, uint32_t* unit, UniChar* text, size_t capacity,
                   size_t* length) {
    // Every 0 returned from here on leaves the outputs untouched.
    if (!IsValueObject(obj)) return 0;
    if (character == u'Z') {
        // The text's size is reported only through length, so a caller that passes none is
        // refused. The length written can be larger than capacity.
        if (obj->d.kind != kKindCalculation || !length) return 0;
        *length = Calc_BuildDefinitionText(obj, 1, text, capacity);
        return 1;
    }
    // Only a pure first power has a unit code: length 1 and angle 0 give 1, length 0 and angle 1
    // give 2. An area, with length power 2, gives 0, as does a plain number.
    auto unitOf = [&](int32_t lengthPower, int32_t anglePower) -> uint32_t {
        return lengthPower == 1 && anglePower == 0 ? 1 : anglePower == 1 && lengthPower == 0 ? 2 : 0;
    };
    if (character == u'U') {
        double v = 0;
        if (!Measure_GetValue(obj, &v)) return 0;
        int32_t lengthPower = 0, anglePower = 0;
        Bool inconsistent = 0;
        Measure_GetUnitPowers(obj, &lengthPower, &anglePower, &inconsistent);
        if (number) *number = v;
        // Inconsistent units make the powers meaningless, so the value is still returned but with
        // unit 0.
        if (unit) *unit = inconsistent ? 0 : unitOf(lengthPower, anglePower);
        return 1;
    }
    if (character == u'u') {
        // A parameter's step, in its units.
        if (obj->d.kind != kKindCalculation || !GObj_IsParameter(obj)) return 0;
        double step = 0;
        Param_GetAnimationSettings(obj, nullptr, nullptr, nullptr, nullptr, &step, nullptr, nullptr, 0);
        if (number) *number = step;
        // The codes match those of unitOf, but come from the parameter's genus instead of its unit
        // powers.
        if (unit)
            *unit = Genus_IsA(obj->d.genus, kGenusDistanceParameter) ? 1
                    : Genus_IsA(obj->d.genus, kGenusAngleParameter)  ? 2
                                                                     : 0;
        return 1;
    }
    return 0;
}

}  // namespace

// Mode 0 gives "f", mode 1 "f(" and mode 2 or more "f(x)". Mode 1 leaves the parenthesis open
// because the tokens after a call supply the argument and the closing one.
size_t Calc_BuildFunctionName(GObjRef obj, uint32_t mode, UniChar* buffer, size_t capacity) {
    if (!obj) return 0;
    size_t n = 0;
    AppendLabel(buffer, capacity, &n, obj, false);
    if (mode >= 1) Append(buffer, capacity, &n, u"(", 1);
    if (mode >= 2) {
        UniChar variable[kTokenUnits] = {};
        Calc_GetVariableNames(Calc_GetExpressionType(obj), variable, nullptr);
        AppendText(buffer, capacity, &n, variable);
        Append(buffer, capacity, &n, u")", 1);
    }
    return n;
}

size_t Calc_BuildDefinitionText(GObjRef obj, Bool expressionOnly, UniChar* buffer, size_t capacity) {
    if (!obj || obj->d.kind != kKindCalculation || !Measure_HasData(obj)) return 0;
    size_t n = 0;
    const uint32_t type = Calc_GetExpressionType(obj);
    // A plain calculation has the type UniMeasure_ExprType and gets no "name = " head; the other
    // types get one such as "f(x) = ".
    if (!expressionOnly && type != UniMeasure_ExprType) {
        n = Calc_BuildFunctionName(obj, 2, buffer, capacity);
        Append(buffer, capacity, &n, u" = ", 3);
    }
    const CalcExpression* e = Calc_GetExpression(obj);
    // Without tokens the result is just the head, or 0 when there is none.
    if (!e || !e->tokens) return n;
    UniChar variable[kTokenUnits] = {};
    Calc_GetVariableNames(type, variable, nullptr);
    const uint32_t parents = GObjList_Count(obj->parents);
    for (int32_t i = 0; i < e->tokenCount; ++i) {
        const uint16_t token = e->tokens[i];
        const uint16_t group = token & kCalcGroupMask;
        const uint16_t code = token & kCalcCodeMask;
        if (group == kCalcValueGroup || group == kCalcCallGroup) {
            // The code is a position in the parent list. It is checked against the count first,
            // and a token with no parent behind it adds nothing to the text.
            GObjRef parent = code < parents ? GObjList_GetItem(obj->parents, code) : nullptr;
            if (!parent) continue;
            // A label used as a value may need parentheses to read as one operand; a function's
            // name never gets them. The name builder counts from 0, so it is given the room left
            // and its result is added: with capacity 10 and n at 7 it gets 3 units, and with n at
            // 12 a null buffer, which still counts.
            if (group == kCalcValueGroup) AppendLabel(buffer, capacity, &n, parent, true);
            else n += Calc_BuildFunctionName(parent, 1, buffer && n < capacity ? buffer + n : nullptr,
                                             n < capacity ? capacity - n : 0);
        } else if (token == kCalcTokenVariable) {
            AppendText(buffer, capacity, &n, variable);
        } else {
            UniChar text[kTokenUnits] = {};
            Calc_TokenText(token, text, 1, nullptr);
            AppendText(buffer, capacity, &n, text);
        }
    }
    return n;
}

void Calc_RegisterDescriptions() { Desc_SetValueProc(DescribeValue); }

// ---- What the web export reads -------------------------------------------------------------

TnqErr Calc_WriteExportTokens(CalcTextWriter writer, void* refcon, GObjRef obj) {
    // An object with nothing to export returns 0, the same as success, and the writer is not
    // called.
    if (!writer || !obj || obj->d.kind != kKindCalculation || !Measure_HasData(obj)) return 0;
    const CalcExpression* e = Calc_GetExpression(obj);
    if (!e || !e->tokens) return 0;
    UniChar variable[kTokenUnits] = {};
    Calc_GetVariableNames(Calc_GetExpressionType(obj), variable, nullptr);
    for (int32_t i = 0; i < e->tokenCount; ++i) {
        const uint16_t token = e->tokens[i];
        const uint16_t group = token & kCalcGroupMask;
        UniChar text[kTokenUnits] = {};
        // Parents are written by position, not by label: code 3 becomes "@3" as a value and "@3("
        // as a call. The position is not checked against the parent list here.
        if (group == kCalcValueGroup || group == kCalcCallGroup) {
            char digits[16];
            const int n = std::snprintf(digits, sizeof digits, "@%u%s", static_cast<unsigned>(token & kCalcCodeMask),
                                        group == kCalcCallGroup ? "(" : "");
            // The zero-filled text array supplies the terminator that UStr_Length needs below.
            for (int k = 0; k < n && k + 1 < static_cast<int>(kTokenUnits); ++k) text[k] = static_cast<UniChar>(digits[k]);
        } else if (token == kCalcTokenVariable) {
            UStr_CopyLimited(text, variable, kTokenUnits);
        } else {
            Calc_TokenText(token, text, 1, nullptr);
        }
        // The first error from the writer ends the export and is passed on; the tokens before it
        // have already been handed over.
        if (const TnqErr err = writer(text, UStr_Length(text), refcon)) return err;
    }
    return 0;
}

// Compares the raw tokens instead of computing a value, so only a lone token 0 behind one or two
// minus tokens matches. A longer expression that comes to zero does not.
Bool Calc_IsNegatedZero(GObjRef obj) {
    const CalcExpression* e = obj && obj->d.kind == kKindCalculation && Measure_HasData(obj) ? Calc_GetExpression(obj)
                                                                                            : nullptr;
    if (!e || !e->tokens) return 0;
    if (e->tokenCount == 2) return e->tokens[0] == kCalcTokenMinus && e->tokens[1] == 0;
    if (e->tokenCount == 3)
        return e->tokens[0] == kCalcTokenMinus && e->tokens[1] == kCalcTokenMinus && e->tokens[2] == 0;
    return 0;
}

Bool Calc_GetFunctionVariableTexts(GObjRef obj, UniChar* label, UniChar* independent, UniChar* dependent) {
    if (!obj || obj->d.kind != kKindCalculation) return 0;
    if (label) {
        // The label buffer must hold kTokenUnits units. One is kept for the terminator, which the
        // builder does not write: a name of 300 units is cut to 255 and ended at index 255.
        const size_t n = Calc_BuildFunctionName(obj, 0, label, kTokenUnits - 1);
        label[n < kTokenUnits - 1 ? n : kTokenUnits - 1] = 0;
    }
    Calc_GetVariableNames(Calc_GetExpressionType(obj), independent, dependent);
    return 1;
}
