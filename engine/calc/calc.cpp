// The calculator's evaluator and dimension analysis, over postfix programs
// made by the compiler (calc_compile.cpp).
//
// Evaluation runs the postfix on a value stack of 27 doubles (the
// compiler's limit of 24 pending operators keeps every program within it)
// with a cache of the last five calls of parent functions.  A domain
// failure ends it at once; a NaN that reaches the end makes the value
// undefined; infinities are values.
#include <cmath>

#include "engine/base/mem.h"
#include "engine/base/units.h"
#include "engine/calc/calc.h"
#include "engine/core/gobjlist.h"

namespace {

// Both Calc_Evaluate and Analyse size their stacks by this and test it before each push, so a
// program that would go deeper fails in the first and comes out flagged in the second, with
// nothing written past the array.
constexpr int32_t kValueStackSize = 27;
constexpr int32_t kCallCacheSize = 5;
// Functions calling functions nest at most this deep: the object graph has
// no cycles, so only a damaged document could go deeper.
constexpr int32_t kMaxCallDepth = 64;
// An exponent literal must be below this in magnitude to count as integral in Analyse. Multiplied
// by a 32-bit power, such an exponent stays well inside int64_t, so the range test there works on
// an exact product.
constexpr double kIntegralLiteralLimit = 1073741823.0;

// Until Calc_SetParentAccess fills this, the procedures are null: programs that use parents then
// fail in Calc_Evaluate, while Analyse takes those parents as dimensionless.
CalcParentAccess gAccess = {};

// One counter per thread, shared by evaluation and dimension analysis; both compare it with
// kMaxCallDepth before entering a parent function.
thread_local int32_t tCallDepth = 0;

// Lowers the depth on every way out of the scope, including the early returns, so a failed call
// can't leave the counter raised for later evaluations.
struct CallDepthGuard {
    CallDepthGuard() { ++tCallDepth; }
    ~CallDepthGuard() { --tCallDepth; }
};

// function is the index into the parents array, not an object, so an entry has meaning only within
// the Calc_Evaluate call that made it.
struct CallCacheEntry {
    uint16_t function;
    double argument;
    double result;
};

// The angle and distance units of the current sketch, read when first needed.
struct UnitsOnce {
    const UnitPrefStruct* units = nullptr;
    // The pointer is kept after the first call, so all conversions of one evaluation use the same
    // record, and a program without trigonometry or distance constants never asks for it.
    const UnitPrefStruct& Get() {
        if (!units) units = &Units_Current();
        return *units;
    }
};

// Compares representations rather than values: 0.0 and -0.0 count as different arguments, which
// matters for a function such as 1/x, and a NaN matches an identical NaN, which == would never do.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A built-in function applied in place; false when its domain test fails.
bool ApplyFunction(uint16_t f, double* v, UnitsOnce& units) {
    double x = *v;
    switch (f) {
        case kCalcFnSin:
        case kCalcFnCos:
        case kCalcFnTan:
            // The C++ library works in radians, so the argument is first converted from the
            // sketch's angle unit.
            Units_AngleToRadians(&x, units.Get().angleUnit);
            *v = f == kCalcFnSin ? std::sin(x) : f == kCalcFnCos ? std::cos(x) : std::tan(x);
            return true;
        case kCalcFnArcsin:
        case kCalcFnArccos:
        case kCalcFnArctan:
            // An arcsine or arccosine argument outside -1 to 1 is not refused here: the library
            // gives NaN, which travels on through the stack to the test at the end of
            // Calc_Evaluate.
            x = f == kCalcFnArcsin ? std::asin(x) : f == kCalcFnArccos ? std::acos(x) : std::atan(x);
            Units_RadiansToAngle(&x, 1);
            *v = x;
            return true;
        case kCalcFnAbs: *v = std::fabs(x); return true;
        case kCalcFnSqrt:
            if (x < 0) return false;
            *v = std::sqrt(x);
            return true;
        case kCalcFnLn:
            // Zero passes this test and gives minus infinity. A NaN passes too, since it compares
            // false, and stays NaN.
            if (x < 0) return false;
            *v = std::log(x);
            return true;
        case kCalcFnLog:
            if (x < 0) return false;
            *v = std::log10(x);
            return true;
        case kCalcFnSgn:
            // NaN would fail both comparisons below and be left as if it were zero, so it is
            // refused first. A zero argument is left in place and is its own sign.
            if (std::isnan(x)) return false;
            if (x > 0) *v = 1.0;
            else if (x < 0) *v = -1.0;
            return true;
        // Halves go upward, not away from zero: 2.5 gives 3 and -2.5 gives -2.
        case kCalcFnRound: *v = std::floor(x + 0.5); return true;
        case kCalcFnTrunc: *v = std::trunc(x); return true;
        default: return false;
    }
}

// Sends a negative base with a finite fractional exponent to Calc_PowNegativeBase, because
// std::pow gives NaN there. Whole exponents stay with std::pow, so (-2)^3 is -8. out may point to
// the variable base came from, as both operands are passed by value.
bool Power(double base, double exponent, double* out) {
    if (base < 0 && exponent != std::floor(exponent) && std::isfinite(exponent))
        return Calc_PowNegativeBase(base, exponent, out) != 0;
    *out = std::pow(base, exponent);
    return true;
}

ExprDimension Dimensionless() { return ExprDimension{0, 0, 0}; }

// The answer for a damaged program or a power with no definite dimension: zero powers, marked
// inconsistent.
ExprDimension Flagged() { return ExprDimension{0, 0, 1}; }

// Leaves the inconsistent flags out of the comparison; the caller merges them itself.
bool SamePowers(const ExprDimension& a, const ExprDimension& b) {
    return a.anglePower == b.anglePower && a.lengthPower == b.lengthPower;
}

// Declared ahead because Analyse and CallDimension call each other when functions nest.
ExprDimension Analyse(const CalcProgram* program, GObjRef const* parents, uint32_t parentCount,
                      const ExprDimension* variable);

// The dimension of a call of parent function k with the argument's.
ExprDimension CallDimension(GObjRef function, const ExprDimension& argument) {
    // A function that can't be looked into counts as dimensionless, not inconsistent, so it
    // doesn't flag the whole expression. The same holds at the depth limit, where Calc_Evaluate
    // fails instead.
    if (!function || !gAccess.functionProgram || tCallDepth >= kMaxCallDepth) return Dimensionless();
    GObjListHandle parents = 0;
    const CalcProgram* program = gAccess.functionProgram(function, &parents);
    if (!program || program->postfixCount <= 0) return Dimensionless();
    CallDepthGuard guard;
    uint32_t count = 0;
    GObjRef const* items = GObjList_GetItemsAndCount(parents, &count);
    // The argument's dimension takes the place of the function's variable. With f(x) = x^2 and a
    // length argument {0, 1, 0}, the call yields {0, 2, 0}.
    return Analyse(program, items, count, &argument);
}

// Runs the postfix on a stack as Calc_Evaluate does, but with dimensions instead of numbers:
// operands push their powers and a binary operator folds the top two entries into the lower one. A
// length times a length goes from {0, 1, 0}, {0, 1, 0} to {0, 2, 0}. Without a variable, constant
// 0 is an ordinary literal.
ExprDimension Analyse(const CalcProgram* program, GObjRef const* parents, uint32_t parentCount,
                      const ExprDimension* variable) {
    ExprDimension stack[kValueStackSize];
    int32_t top = 0;
    bool integral = false;  // the previous token was an integral literal
    double integralValue = 0;
    for (int32_t t = 0; t < program->postfixCount; ++t) {
        const uint16_t token = program->postfix[t];
        const uint16_t group = token & kCalcGroupMask;
        const uint16_t code = token & kCalcCodeMask;
        const bool wasIntegral = integral;
        // Cleared at every token, so the flag survives only from a literal to the token right
        // after it. In postfix, a literal directly before the power operator is the entire
        // exponent; a literal further back may be just a part of it.
        integral = false;
        // Every token but the binary operators leaves the stack as deep or
        // one deeper; a program too deep or too shallow is damaged.
        switch (group) {
            case kCalcConstantGroup: {
                if (top >= kValueStackSize) return Flagged();
                const bool isVariable = code == 0 && variable;
                stack[top++] = isVariable ? *variable : Dimensionless();
                if (!isVariable && code < program->constantCount) {
                    const double v = program->constants[code];
                    if (v == std::floor(v) && std::fabs(v) < kIntegralLiteralLimit) {
                        integral = true;
                        integralValue = v;
                    }
                }
                continue;
            }
            case kCalcAngleConstantGroup:
            case kCalcDistanceConstantGroup:
                if (top >= kValueStackSize) return Flagged();
                stack[top++] = group == kCalcAngleConstantGroup ? ExprDimension{1, 0, 0} : ExprDimension{0, 1, 0};
                continue;
            case kCalcValueGroup: {
                if (top >= kValueStackSize) return Flagged();
                ExprDimension d = Dimensionless();
                // A parent that is absent or has no unit query leaves the value dimensionless.
                if (code < parentCount && parents && parents[code] && gAccess.unitPowers)
                    gAccess.unitPowers(parents[code], &d);
                stack[top++] = d;
                continue;
            }
            case kCalcCallGroup:
                if (top < 1) return Flagged();
                stack[top - 1] = CallDimension(code < parentCount && parents ? parents[code] : nullptr, stack[top - 1]);
                continue;
            case kCalcFunctionGroup: {
                if (top < 1) return Flagged();
                ExprDimension& d = stack[top - 1];
                switch (code) {
                    case kCalcFnAbs: case kCalcFnRound: case kCalcFnTrunc: break;
                    case kCalcFnSin: case kCalcFnCos: case kCalcFnTan: case kCalcFnSgn: d = Dimensionless(); break;
                    case kCalcFnArcsin: case kCalcFnArccos: case kCalcFnArctan: d = ExprDimension{1, 0, 0}; break;
                    case kCalcFnSqrt:
                        // Odd powers can't be halved to whole ones: an area {0, 2} becomes a
                        // length {0, 1}, while {0, 3} keeps its powers and is marked. Testing
                        // against 0 also catches negative odd powers, whose remainder is -1.
                        if ((d.anglePower % 2) != 0 || (d.lengthPower % 2) != 0) {
                            d.inconsistent = 1;
                        } else {
                            d.anglePower /= 2;
                            d.lengthPower /= 2;
                        }
                        break;
                    case kCalcFnLn: case kCalcFnLog:
                        if (d.anglePower != 0 || d.lengthPower != 0) d.inconsistent = 1;
                        break;
                    default: return Flagged();
                }
                continue;
            }
            case kCalcOperatorGroup:
                break;
            default:
                return Flagged();
        }
        // Negation and the marker don't change a dimension, and they take one operand or none, so
        // they must leave before the two-operand depth test.
        if (code == kCalcTokenNegate - kCalcOperatorGroup || code == kCalcTokenMarker - kCalcOperatorGroup) continue;
        if (code > 4 || top < 2) return Flagged();
        ExprDimension& a = stack[top - 2];
        const ExprDimension b = stack[top - 1];
        --top;
        switch (code) {
            case 0:
            case 1:
                // Sums and differences need equal powers. A length plus a plain number keeps the
                // left operand's powers but is marked inconsistent.
                if (SamePowers(a, b)) a.inconsistent = (a.inconsistent | b.inconsistent) ? 1 : 0;
                else a.inconsistent = 1;
                break;
            case 2:
                a.anglePower += b.anglePower;
                a.lengthPower += b.lengthPower;
                a.inconsistent = (a.inconsistent | b.inconsistent) ? 1 : 0;
                break;
            case 3:
                a.anglePower -= b.anglePower;
                a.lengthPower -= b.lengthPower;
                a.inconsistent = (a.inconsistent | b.inconsistent) ? 1 : 0;
                break;
            case 4:
                // A known whole exponent multiplies the powers: a length {0, 1} to the power 3
                // gives {0, 3}. The products are checked in 64 bits before they are narrowed.
                if (wasIntegral) {
                    const auto n = static_cast<int64_t>(integralValue);
                    const int64_t angle = a.anglePower * n, length = a.lengthPower * n;
                    if (angle < INT32_MIN || angle > INT32_MAX || length < INT32_MIN || length > INT32_MAX) {
                        a = Flagged();
                    } else {
                        a.anglePower = static_cast<int32_t>(angle);
                        a.lengthPower = static_cast<int32_t>(length);
                    }
                } else if (a.anglePower == 0 && a.lengthPower == 0 && !a.inconsistent && b.anglePower == 0 &&
                           b.lengthPower == 0) {
                    a.inconsistent = b.inconsistent;
                } else {
                    // With an exponent that isn't a whole literal, the resulting powers would
                    // depend on its value, so a base with a dimension has no fixed answer.
                    a = Flagged();
                }
                break;
            default: break;
        }
    }
    return top >= 1 ? stack[top - 1] : Flagged();
}

}  // namespace

// Copies the structure, so the caller's need not outlive the call; null removes the access again.
void Calc_SetParentAccess(const CalcParentAccess* access) { gAccess = access ? *access : CalcParentAccess{}; }

// Gives a negative base a real power when the exponent is, within rounding, a fraction with one of
// the odd denominators below. For -8 and 1/3 the numerator is 1, odd, giving -2; for 2/3 it is 2,
// even, giving 4. An exponent of 0.5 fits no denominator and answers 0. With no resultOut it only
// tests.
Bool Calc_PowNegativeBase(double base, double exponent, double* resultOut) {
    static constexpr int kDenominators[] = {3, 5, 7, 9, 11};
    for (int d : kDenominators) {
        // The shift puts products just below a whole number above it, so floor finds the right
        // integer; the window in the next line thus accepts an error of about 1e-13 on either
        // side.
        const double t = std::fabs(d * exponent) + 1e-13;
        if (t - std::floor(t) <= 2e-13) {
            const double m = std::floor(t);
            double result = std::pow(-base, exponent);
            // m is the numerator's magnitude. An unreduced fraction gives the same sign, since
            // multiplying by an odd factor keeps parity.
            if (std::fmod(m, 2.0) == 1.0) result = -result;
            if (resultOut) *resultOut = result;
            return 1;
        }
    }
    return 0;
}

// Works through the postfix once: 2 3 4 * + leaves 2 and 12 after the product, then 14. On any
// failure it returns 0 with resultOut untouched; with no resultOut it only tells whether the value
// is defined.
Bool Calc_Evaluate(const CalcProgram* program, GObjRef const* parents, const double* variable, double* resultOut) {
    if (!program || !program->postfix || program->postfixCount <= 0) return 0;
    double stack[kValueStackSize];
    int32_t top = 0;
    CallCacheEntry cache[kCallCacheSize];
    int32_t cached = 0;
    UnitsOnce units;
    const uint16_t* postfix = program->postfix;
    const int32_t n = program->postfixCount;
    for (int32_t t = 0; t < n; ++t) {
        const uint16_t token = postfix[t];
        const uint16_t code = token & kCalcCodeMask;
        switch (token & kCalcGroupMask) {
            case kCalcOperatorGroup: {
                if (code == 5) {
                    if (top < 1) return 0;
                    stack[top - 1] = -stack[top - 1];
                    continue;
                }
                if (code == 6) continue;
                if (code > 4 || top < 2) return 0;
                const double b = stack[--top];
                double& a = stack[top - 1];
                switch (code) {
                    case 0: a = a + b; break;
                    case 1: a = a - b; break;
                    case 2: a = a * b; break;
                    // Not tested for zero: 1/0 gives infinity and goes on, 0/0 gives NaN.
                    case 3: a = a / b; break;
                    default:
                        if (!Power(a, b, &a)) return 0;
                        break;
                }
                continue;
            }
            case kCalcFunctionGroup:
                if (top < 1 || !ApplyFunction(code, &stack[top - 1], units)) return 0;
                continue;
            case kCalcConstantGroup:
                if (top >= kValueStackSize) return 0;
                // Constant slot 0 gives way to the variable when one is passed, so the function's
                // argument never has to be written into the program.
                if (code == 0 && variable) {
                    stack[top++] = *variable;
                } else {
                    if (code >= program->constantCount) return 0;
                    stack[top++] = program->constants[code];
                }
                continue;
            case kCalcAngleConstantGroup: {
                if (top >= kValueStackSize || code >= program->constantCount) return 0;
                // Converted in a local copy, so the program's constant stays as stored and can be
                // evaluated again. The distance case below does the same and so follows a change
                // of length unit.
                double v = program->constants[code];
                Units_RadiansToAngle(&v, 1);
                stack[top++] = v;
                continue;
            }
            case kCalcDistanceConstantGroup: {
                if (top >= kValueStackSize || code >= program->constantCount) return 0;
                double v = program->constants[code];
                Units_PixelsToUnits(&v, units.Get().lengthUnit);
                stack[top++] = v;
                continue;
            }
            case kCalcValueGroup: {
                if (top >= kValueStackSize || !parents || !parents[code] || !gAccess.value) return 0;
                double v = 0;
                if (!gAccess.value(parents[code], &v)) return 0;
                stack[top++] = v;
                continue;
            }
            case kCalcCallGroup: {
                if (top < 1 || !parents || !parents[code] || !gAccess.evaluateFunction) return 0;
                const double x = stack[top - 1];
                bool hit = false;
                // A function used twice with the same argument, as in f(x) + f(x)^2, is evaluated
                // once.
                for (int32_t c = 0; c < cached; ++c) {
                    if (cache[c].function == code && SameBits(cache[c].argument, x)) {
                        stack[top - 1] = cache[c].result;
                        hit = true;
                        break;
                    }
                }
                if (hit) continue;
                if (tCallDepth >= kMaxCallDepth) return 0;
                double y = 0;
                {
                    CallDepthGuard guard;
                    if (!gAccess.evaluateFunction(parents[code], x, &y)) return 0;
                }
                stack[top - 1] = y;
                // Once the cache is full, further calls are evaluated but not stored. Failed calls
                // never get here.
                if (cached < kCallCacheSize) cache[cached++] = CallCacheEntry{code, x, y};
                continue;
            }
            default:
                return 0;
        }
    }
    if (top < 1) return 0;
    const double result = stack[top - 1];
    // Tested at the end rather than at each step, so a NaN that a later operation absorbs does no
    // harm: std::pow of NaN to the power 0 is 1.
    if (std::isnan(result)) return 0;
    if (resultOut) *resultOut = result;
    return 1;
}

// Stores the outcome in program->dimension. Without a parent list the count stays 0, and Analyse
// then takes parent values and calls as dimensionless.
void Calc_ComputeDimension(CalcProgram* program, GObjListHandle parentList, const ExprDimension* variableDimension) {
    if (!program) return;
    if (!program->postfix || program->postfixCount <= 0) {
        program->dimension = Dimensionless();
        return;
    }
    uint32_t count = 0;
    GObjRef const* parents = parentList ? GObjList_GetItemsAndCount(parentList, &count) : nullptr;
    program->dimension = Analyse(program, parents, count, variableDimension);
}

// Frees the two arrays but not the program structure, which stays with the caller. Clearing
// pointers and counts leaves an empty program that Calc_Evaluate refuses and Calc_ComputeDimension
// treats as dimensionless.
void Calc_DisposeProgram(CalcProgram* program) {
    if (!program) return;
    Mem_Free(program->postfix);
    Mem_Free(program->constants);
    program->postfix = nullptr;
    program->constants = nullptr;
    program->postfixCount = 0;
    program->constantCount = 0;
}
