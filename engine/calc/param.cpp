// Parameters: recognising them, their motion settings, their value as
// tokens, setting and stepping the value.
#include "engine/calc/param.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/base/constants.h"
#include "engine/base/mem.h"
#include "engine/base/num.h"
#include "engine/base/units.h"
#include "engine/calc/calc.h"
#include "engine/core/depend.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"

namespace {

// Reads and stores a parameter's motion settings, and turns a number into the calculator tokens
// that become its new expression. Distances and angles are stored in pixels and radians but come
// in and go out in the sketch's units, so they are converted at this border. A new value takes one
// path: it is formatted as tokens, compiled to a program, and both are installed together, either
// at once or as an undoable edit. Stepping converts the stored step and then follows the same
// path.
constexpr double kDomainLimit = 1000000.0;
constexpr double kMaxSpeed = 500000.0;
constexpr double kMinInterval = 0.001;
constexpr double kMaxInterval = 3600.0;
constexpr size_t kValueTokens = 39;

bool IsAngle(GObjRef p) { return Genus_IsA(p->d.genus, kGenusAngleParameter); }
bool IsDistance(GObjRef p) { return Genus_IsA(p->d.genus, kGenusDistanceParameter); }

bool IsParameterObject(GObjRef p) { return p && p->d.kind == kKindCalculation && GObj_IsParameter(p); }

void Order(double* minimum, double* maximum) {
    if (*minimum > *maximum) std::swap(*minimum, *maximum);
    // Equal ends are opened downward: 5 and 5 become 4 and 5.
    if (*minimum == *maximum) *minimum = *maximum - 1;
}

}  // namespace

void Param_GetAnimationSettings(GObjRef parameter, double* minimum, double* maximum, double* speed,
                                double* changeInterval, double* step, Bool* continuous, uint32_t* direction, Bool raw) {
    if (!IsParameterObject(parameter)) return;
    const CalcData* c = Calc_Data(parameter);
    // These four carry the parameter's unit and are converted in a copy. The change interval has
    // no such unit and is handed out as stored.
    double v[4] = {c->rangeMin, c->rangeMax, c->speed, c->keyboardStep};
    if (!raw) {
        for (double& x : v) {
            if (IsAngle(parameter)) Units_RadiansToAngle(&x, 1);
            else if (IsDistance(parameter)) Units_PixelsToDistance(&x);
        }
    }
    // An output may be null when the caller does not want it. For an object that is no parameter
    // none is written, so the caller's variables keep what they held.
    if (minimum) *minimum = v[0];
    if (maximum) *maximum = v[1];
    if (speed) *speed = v[2];
    if (step) *step = v[3];
    if (changeInterval) *changeInterval = c->changeInterval;
    if (continuous) *continuous = (c->motionFlags & kCalcMotionOnce) ? 0 : 1;
    if (direction) *direction = c->motionFlags & kCalcMotionDirectionMask;
}

Bool Param_SetAnimationSettings(GObjRef parameter, Bool continuous, uint32_t direction, double minimum, double maximum,
                                double speed, double changeInterval, double step) {
    if (!IsParameterObject(parameter)) return 0;
    // The comparisons further down are false for a NaN, so a speed or interval of that kind would
    // pass the limits and be stored.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !std::isfinite(speed) || !std::isfinite(changeInterval) ||
        !std::isfinite(step))
        return 0;
    direction &= kCalcMotionDirectionMask;
    // Both ends are brought into the range, and ordered again after: a
    // domain wholly beyond a limit must not come out inverted.
    Order(&minimum, &maximum);
    // The limits apply in the sketch's units, before conversion. A domain of 2000000 to 3000000
    // has both ends clamped to 1000000, and the second Order makes it 999999 to 1000000.
    minimum = std::fmin(std::fmax(minimum, -kDomainLimit), kDomainLimit);
    maximum = std::fmin(std::fmax(maximum, -kDomainLimit), kDomainLimit);
    // Ends clamped together at the lower limit open upward, not below it.
    if (minimum == maximum && minimum == -kDomainLimit) maximum = minimum + 1;
    Order(&minimum, &maximum);
    // The speed is kept as a size and its sign as a direction: -5 with direction 0 becomes 5 with
    // direction 1. Directions 2 and 3 stay as they are.
    if (speed < 0) {
        speed = -speed;
        if (direction < 2) direction ^= 1;
    }
    if (speed > kMaxSpeed) speed = kMaxSpeed;
    if (speed == 0) speed = 1.0;
    if (changeInterval > kMaxInterval) changeInterval = kMaxInterval;
    if (changeInterval < kMinInterval) changeInterval = kMinInterval;
    if (step == 0) step = 1.0;
    double* values[] = {&minimum, &maximum, &speed, &step};
    const UnitPrefStruct& units = Units_Current();
    // The limits and fallback values above are meant in the sketch's units, so the conversion to
    // radians or pixels has to come after them. A scalar is left alone.
    for (double* x : values) {
        if (IsAngle(parameter)) Units_AngleToRadians(x, units.angleUnit);
        else if (IsDistance(parameter)) Units_UnitsToPixels(x, units.lengthUnit);
    }
    CalcData* c = Calc_Data(parameter);
    c->rangeMin = minimum;
    c->rangeMax = maximum;
    c->speed = speed;
    c->changeInterval = changeInterval;
    c->keyboardStep = std::fabs(step);
    // Only the three low bits are replaced; the other flags in the word survive.
    c->motionFlags = static_cast<uint16_t>((c->motionFlags & ~0x7u) | direction | (continuous ? 0u : static_cast<uint32_t>(kCalcMotionOnce)));
    return 1;
}

void Param_SetDefaultMotion(GObjRef parameter, int32_t digits) {
    if (!IsParameterObject(parameter)) return;
    if (IsAngle(parameter)) {
        // A full turn as domain, an eighth of a turn as speed and 5 degrees as step, written in
        // the sketch's own unit because the setter converts from it.
        if (Units_Current().angleUnit == kUnitsRadians)
            Param_SetAnimationSettings(parameter, 1, 0, 0, tnq::kTwoPi, 0.78539816339745, 1.0, 0.08726646259971667);
        else
            Param_SetAnimationSettings(parameter, 1, 0, 0, 360, 45, 1.0, 5);
        return;
    }
    const int32_t precision = static_cast<int32_t>(Measure_Data(parameter)->precision);
    // With digits 2 and a precision of 2 or more the step is 0.01; with a precision of 1, or with
    // negative digits, it is 1.
    const double step = digits >= 0 && precision >= digits ? std::pow(10.0, -digits) : 1.0;
    if (IsDistance(parameter)) Param_SetAnimationSettings(parameter, 1, 2, 0, 100, 1, 1.0, step);
    else Param_SetAnimationSettings(parameter, 1, 2, -100, 100, 1, 1.0, step);
}

// ---- The value as tokens ---------------------------------------------------------------

Bool Param_FormatValueTokens(CalcExpression* expressionOut, size_t capacity, uint32_t genus, double value) {
    if (!expressionOut || !std::isfinite(value)) return 0;
    // 16 significant digits in the C conventions (the point is always
    // "."), trimmed as "%#.16g" would be: the exponent without "+" and
    // leading zeros, then the mantissa without trailing zeros and point.
    char text[64];
    Num_FormatGeneral(text, sizeof text, value, 16);
    std::string s(text);
    std::string exponent;
    const size_t e = s.find('e');
    if (e != std::string::npos) {
        exponent = s.substr(e + 1);
        s.erase(e);
        bool negative = false;
        // The sign is taken off so that the leading zeros can be reached, and a minus is put back
        // afterwards: -07 becomes -7. One digit is kept even if it is zero.
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
            negative = exponent[0] == '-';
            exponent.erase(0, 1);
        }
        while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
        if (negative) exponent = std::string("-") + exponent;
    }
    // Only zeros behind a point may go; those of a whole number such as 100 count.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // The 4 are the times sign, 1, 0 and the power sign: -2.5 with exponent 20 needs 4 + 2 + 4 =
    // 10 tokens. The unit token is not counted here; the margin of 5 in the next test covers it.
    const size_t length = s.size() + (exponent.empty() ? 0 : exponent.size() + 4);
    if (length + 5 > capacity) return 0;
    auto* tokens = static_cast<uint16_t*>(Mem_Allocate(capacity * sizeof(uint16_t), 0));
    if (!tokens) return 0;
    size_t n = 0;
    auto put = [&](const std::string& chars) {
        for (char c : chars) {
            if (c == '-') tokens[n++] = kCalcTokenMinus;
            else if (c == '.') tokens[n++] = kCalcTokenDecimalPoint;
            else tokens[n++] = static_cast<uint16_t>(c - '0');
        }
    };
    put(s);
    const UnitPrefStruct& units = Units_Current();
    const bool distance = Genus_IsA(genus, kGenusDistanceParameter);
    const bool angle = Genus_IsA(genus, kGenusAngleParameter);
    // The unit stands directly behind the mantissa, the only place where
    // Param_IsParameterExpression accepts one.
    if (distance) tokens[n++] = static_cast<uint16_t>(kCalcTokenDistanceUnit + units.lengthUnit);
    else if (angle) tokens[n++] = static_cast<uint16_t>(kCalcTokenAngleUnit + units.angleUnit);
    if (!exponent.empty()) {
        tokens[n++] = kCalcTokenTimes;
        tokens[n++] = 1;
        tokens[n++] = 0;
        tokens[n++] = kCalcTokenPower;
        put(exponent);
    }
    // The old tokens are released only now that nothing can fail any more. The record must
    // therefore come in initialised, its tokens null or owned by it.
    Mem_Free(expressionOut->tokens);
    expressionOut->tokens = tokens;
    expressionOut->tokenCount = static_cast<int32_t>(n);
    expressionOut->type = UniMeasure_ExprType;
    return 1;
}

Bool Param_SetValue(GObjRef parameter, Bool undoable, double value) {
    if (!IsParameterObject(parameter)) return 0;
    CalcExpression expression{};
    if (!Param_FormatValueTokens(&expression, kValueTokens, parameter->d.genus, value)) return 0;
    CalcProgram program{};
    GObjListHandle parents = 0;
    int32_t position = 0;
    // The tokens still belong to this function here, so they are freed when compiling fails.
    if (Calc_ToPostfix(&expression, 0, nullptr, &program, &parents, &position) != kExprCompiled) {
        Mem_Free(expression.tokens);
        return 0;
    }
    if (undoable) return Calc_EditExpression(parameter, parents, &expression, &program, 0) == 0;
    // A plain number refers to no other objects, so the direct path has no use for the list of
    // parents.
    GObjList_Dispose(&parents);
    CalcData* c = Calc_Data(parameter);
    ++parameter->constraintStability;
    // The object owns its tokens and program. The old ones are released first, then the local
    // records are copied in and ownership passes with them.
    Mem_Free(c->expression.tokens);
    Calc_DisposeProgram(&c->program);
    c->expression = expression;
    c->program = program;
    // The genus, the text links and the value all follow from the new program, so these calls come
    // after it is installed.
    Calc_UpdateGenus(parameter);
    Measure_ResetLinks(parameter);
    GObj_Recompute(parameter, nullptr, 1);
    return 1;
}

Bool Param_AddSteps(GObjRef parameter, Bool undoable, double steps) {
    if (!IsParameterObject(parameter)) return 0;
    double step = Calc_Data(parameter)->keyboardStep;
    // The step is stored in pixels or radians while the value is in the sketch's units, so it is
    // converted before the two are added. With a step of 5 degrees, steps of -1 takes 30 to 25.
    if (IsDistance(parameter)) Units_PixelsToDistance(&step);
    else if (IsAngle(parameter)) Units_RadiansToAngle(&step, 0);
    return Param_SetValue(parameter, undoable, Param_GetValue(parameter) + std::fabs(step) * steps);
}
