// The calculator: compiling infix tokens to postfix with the constant pool,
// the result codes and error positions, evaluation, dimensions, parent
// renumbering, check-only mode and the call cache.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/constants.h"
#include "engine/base/mem.h"
#include "engine/base/rand.h"
#include "engine/calc/calc.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "tests/engine/calc/calc_text.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"

using calc_text::Postfix;
using calc_text::Tokens;
using testing_support::FailAllocations;

namespace {

// The postfix in words: c, a, d constants (plain, angle, distance) with
// their slot, v and f parent values and calls, the operators, "neg", "()"
// for the marker and the function names.
std::string Words(const CalcProgram& program) {
    // Indexed by the operator's code within its group, so the order has to follow the operator
    // tokens' codes; the bound of 8 in the switch is the length of this table.
    static const char* const kOps[] = {"+", "-", "*", "/", "^", "neg", "()", "end"};
    // Indexed by the function's code, in the same order as kNames in RandomExpression; a new
    // function needs a name in both tables and a larger bound in the switch.
    static const char* const kFns[] = {"sin", "cos", "tan", "Arcsin", "Arccos", "Arctan", "abs",
                                       "sqrt", "ln", "log", "sgn", "round", "trunc"};
    std::ostringstream out;
    for (int32_t i = 0; i < program.postfixCount; ++i) {
        const uint16_t t = program.postfix[i];
        // The group tells what a token is and the code tells which one: an operator, a function, a
        // slot of the constant pool or an index into the parents.
        const uint16_t code = t & kCalcCodeMask;
        if (i) out << ' ';
        switch (t & kCalcGroupMask) {
            case kCalcOperatorGroup: out << (code < 8 ? kOps[code] : "?"); break;
            case kCalcFunctionGroup: out << (code < 13 ? kFns[code] : "?"); break;
            // The three constant groups share one pool, so the letter shows the group and the
            // number the slot. In "d0 c0 +" a distance and a plain number read the same double.
            case kCalcConstantGroup: out << 'c' << code; break;
            case kCalcAngleConstantGroup: out << 'a' << code; break;
            case kCalcDistanceConstantGroup: out << 'd' << code; break;
            case kCalcValueGroup: out << 'v' << code; break;
            case kCalcCallGroup: out << 'f' << code; break;
            default: out << '?'; break;
        }
    }
    return out.str();
}

// Values and dimensions of stand-in parents.
struct FakeParent {
    double value = 0;
    // When false, FakeValue fails as it does for an object that has no entry, which lets a test
    // make a parent undefined after the compile.
    bool defined = true;
    ExprDimension dimension{};
    // Owned by this entry: Function allocates it, TearDown disposes and deletes it. It stays null
    // for a plain value, and FakeEvaluate then fails.
    CalcProgram* program = nullptr;  // a function's
    // The list the compiler made for this function. The value indexes in program count in this
    // list, not in the list of the calculation that calls the function.
    GObjListHandle parents = 0;
    // Raised by FakeEvaluate on each evaluation that reaches it, so a call answered from the cache
    // leaves it unchanged.
    int calls = 0;
};
std::map<GObjRef, FakeParent>& Fakes() {
    static std::map<GObjRef, FakeParent> fakes;
    return fakes;
}

// The lookup uses find, since indexing the map would create an entry and make an unknown object
// look defined. On failure the output keeps its old value.
Bool FakeValue(GObjRef obj, double* out) {
    auto it = Fakes().find(obj);
    if (it == Fakes().end() || !it->second.defined) return 0;
    *out = it->second.value;
    return 1;
}
Bool FakeEvaluate(GObjRef fn, double x, double* out) {
    auto it = Fakes().find(fn);
    if (it == Fakes().end() || !it->second.program) return 0;
    // Counted before the evaluation, so a call whose result is undefined counts too.
    ++it->second.calls;
    uint32_t n = 0;
    // The body is evaluated with the function's own parents and with x as its variable; the
    // caller's parents play no part here.
    GObjRef const* parents = GObjList_GetItemsAndCount(it->second.parents, &n);
    return Calc_Evaluate(it->second.program, parents, &x, out);
}
// An object without an entry counts as dimensionless. Function leaves this dimension at zero, so
// what a call yields has to come from the body that FakeProgram hands out.
void FakePowers(GObjRef obj, ExprDimension* out) {
    auto it = Fakes().find(obj);
    *out = it == Fakes().end() ? ExprDimension{} : it->second.dimension;
}
// The program and the list are lent: the map goes on owning both until TearDown. For an unknown
// object the list output is not written.
const CalcProgram* FakeProgram(GObjRef fn, GObjListHandle* parents) {
    auto it = Fakes().find(fn);
    if (it == Fakes().end()) return nullptr;
    *parents = it->second.parents;
    return it->second.program;
}

class CalcTest : public testing_support::SketchTest {
protected:
    void SetUp() override {
        SketchTest::SetUp();
        const CalcParentAccess access = {&FakeValue, &FakeEvaluate, &FakePowers, &FakeProgram};
        Calc_SetParentAccess(&access);
        // These are the units the pool stores, so in a test that keeps them a constant such as 2px
        // evaluates to its stored number.
        SetUnits(kUnitsRadians, kUnitsPixels);
    }
    void TearDown() override {
        // Calc_DisposeProgram releases the buffers inside a program, and delete then releases the
        // structure from Function; with the two swapped, the dispose would read freed memory. The
        // map can be cleared only after both.
        for (auto& [obj, fake] : Fakes()) {
            if (fake.program) {
                Calc_DisposeProgram(fake.program);
                delete fake.program;
            }
            GObjList_Dispose(&fake.parents);
        }
        Fakes().clear();
        Calc_SetParentAccess(nullptr);
        SketchTest::TearDown();
    }

    // Writes the preferences of the current sketch, so the choice holds for later compiles and
    // evaluations in the same test until the next call.
    void SetUnits(int32_t angle, int32_t length) {
        sketch->d.pref.units.angleUnit = angle;
        sketch->d.pref.units.lengthUnit = length;
    }

    // The object itself is bare. Its value and dimension live in the Fakes entry that the first
    // indexing creates, with defined left at true.
    GObjRef Parent(double value, ExprDimension dimension = {}) {
        GObjRef obj = testing_support::Bare(kKindCalculation, 0, kGenusPlainMeasurement);
        Fakes()[obj].value = value;
        Fakes()[obj].dimension = dimension;
        return obj;
    }

    // A function object of x from the text, compiled with its own parents.
    GObjRef Function(const std::string& text, std::initializer_list<GObjRef> parents = {}) {
        GObjRef obj = testing_support::Bare(kKindCalculation, 85, kGenusFunction);
        FakeParent& fake = Fakes()[obj];
        // Stored in the map before the compile, so TearDown also deletes it when the compile fails
        // and the expectation below reports it.
        fake.program = new CalcProgram{};
        std::vector<uint16_t> tokens = Tokens(text);
        // The expression points into the local vector, which the compiler may renumber in place.
        // That is harmless here, since later calls use the postfix and fake.parents.
        CalcExpression e{YofX_FunctionExprType, static_cast<int32_t>(tokens.size()), tokens.data()};
        int32_t position = 0;
        EXPECT_EQ(Calc_ToPostfix(&e, testing_support::List(parents), nullptr, fake.program, &fake.parents, &position),
                  kExprCompiled)
            << text;
        return obj;
    }

    // Everything one compile returned, next to the tokens it worked on. Whoever receives a
    // successful one has to pass it to Dispose.
    struct Compiled {
        uint32_t result = 0;
        int32_t position = 0;
        CalcProgram program{};
        GObjListHandle parents = 0;
        // A private copy, because a successful compile rewrites the parent indexes in place:
        // "@3+@1*@3" comes back as "@0+@1*@0".
        std::vector<uint16_t> infix;
    };

    // Compiles a copy of the tokens with the given parents. When first is given, that object takes
    // index 0 in the new parent list, whether the expression uses it or not.
    Compiled Compile(const std::vector<uint16_t>& tokens, uint32_t type = UniMeasure_ExprType,
                     GObjListHandle parentList = 0, GObjRef first = nullptr) {
        Compiled c;
        c.infix = tokens;
        CalcExpression e{type, static_cast<int32_t>(c.infix.size()), c.infix.data()};
        // No valid position is -1, so the 0 expected after a successful compile proves that the
        // compiler wrote it.
        c.position = -1;
        c.result = Calc_ToPostfix(&e, parentList, first, &c.program, &c.parents, &c.position);
        return c;
    }

    // Also called after failed compiles, where the program's pointers are null and the parent list
    // is 0.
    void Dispose(Compiled& c) {
        Calc_DisposeProgram(&c.program);
        GObjList_Dispose(&c.parents);
    }
};

// ---- The table --------------------------------------------------------------------------

struct Case {
    const char* text;
    uint32_t type;        // 4 a plain calculation, 0 a function of x (x = 3)
    int32_t angleUnit;    // the sketch's units
    int32_t lengthUnit;
    uint32_t result;
    // Counted in tokens, not characters, and 0 after success. "3deg+" has the tokens 3, deg and +,
    // so running out of input is reported at 3, one past the last.
    int32_t position;
    const char* postfix;  // for compiled cases
    // The size of the pool after equal numbers were merged: 1 for "2+2". In a function of x the
    // variable takes slot 0 and is counted, so "2x" has 2 and its number sits in slot 1.
    int32_t constants;
    // Compared only for rows of type P; in the function rows it has no effect.
    ExprDimension dimension;
    // Whether Calc_Evaluate reports a value. An infinity counts as one, so 1/0 and ln(0) are
    // defined, while 0/0 and sqrt(-1) are not.
    bool defined;
    double value;
};

constexpr uint32_t P = UniMeasure_ExprType;
constexpr uint32_t F = YofX_FunctionExprType;
constexpr int32_t R = kUnitsRadians, D = kUnitsDegrees, DD = kUnitsDirectedDegrees;
constexpr int32_t PX = kUnitsPixels, CM = kUnitsCentimetres;
// The three numbers are the power of angle, the power of length and the inconsistent flag, so {0,
// 2, 0} is an area and {0, 1, 1} a length that was mixed with something else.
constexpr ExprDimension kNone{0, 0, 0};
constexpr ExprDimension kAngle{1, 0, 0};
constexpr ExprDimension kLength{0, 1, 0};
// 72 pixels to the inch and 2.54 centimetres to the inch make about 28.35, so 2cm reads as about
// 56.69 when the sketch is in pixels.
constexpr double kPixelsPerCm = 72.0 / 2.54;

// Distances are turned into the sketch's unit before the arithmetic: in centimetres "2cm+1rad" is
// 2 + 1 = 3 and "ln(2cm)" is ln 2. A sum of unlike dimensions keeps the first one's powers and is
// marked inconsistent, as is a root of an odd power. An exponent scales the powers only as a bare
// number, so "2cm^2" is an area and "2cm^(2)" is inconsistent. Halves round upwards, -2.5 to -2,
// and a negative base has a real odd root: (-8)^(1/3) is -2.
const Case kCases[] = {
    // Precedence and associativity.
    {"1+2", P, R, PX, kExprCompiled, 0, "c0 c1 +", 2, kNone, true, 3},
    {"2*3+4", P, R, PX, kExprCompiled, 0, "c0 c1 * c2 +", 3, kNone, true, 10},
    {"2+3*4", P, R, PX, kExprCompiled, 0, "c0 c1 c2 * +", 3, kNone, true, 14},
    {"8-3-2", P, R, PX, kExprCompiled, 0, "c0 c1 - c2 -", 3, kNone, true, 3},
    {"8/4/2", P, R, PX, kExprCompiled, 0, "c0 c1 / c2 /", 3, kNone, true, 1},
    {"2^3^2", P, R, PX, kExprCompiled, 0, "c0 c1 c0 ^ ^", 2, kNone, true, 512},
    // The two minus signs: negation binds looser than ^ on its right.
    {"-2^2", P, R, PX, kExprCompiled, 0, "c0 c0 ^ neg", 1, kNone, true, -4},
    {"~2^2", P, R, PX, kExprCompiled, 0, "c0 c1 ^", 2, kNone, true, 4},
    {"2^-1", P, R, PX, kExprCompiled, 0, "c0 c1 neg ^", 2, kNone, true, 0.5},
    {"-2*3", P, R, PX, kExprCompiled, 0, "c0 neg c1 *", 2, kNone, true, -6},
    {"--3", P, R, PX, kExprCompiled, 0, "c0 neg neg", 1, kNone, true, 3},
    // Pool de-duplication.
    {"2+2", P, R, PX, kExprCompiled, 0, "c0 c0 +", 1, kNone, true, 4},
    {"2+2.0", P, R, PX, kExprCompiled, 0, "c0 c0 +", 1, kNone, true, 4},
    // Implied products, and where there are none.
    {"2pi", P, R, PX, kExprCompiled, 0, "c0 c1 *", 2, kNone, true, 2 * tnq::kPi},
    {"2(3)", P, R, PX, kExprCompiled, 0, "c0 c1 () *", 2, kNone, true, 6},
    {"2sqrt(9)", P, R, PX, kExprCompiled, 0, "c0 c1 sqrt *", 2, kNone, true, 6},
    {"2x", F, R, PX, kExprCompiled, 0, "c1 c0 *", 2, kNone, true, 6},
    {"pi2", P, R, PX, kExprIllegal, 1, "", 0, kNone, false, 0},
    {"e pi", P, R, PX, kExprIllegal, 1, "", 0, kNone, false, 0},
    // Parentheses and functions.
    {"(1+2)*3", P, R, PX, kExprCompiled, 0, "c0 c1 + () c2 *", 3, kNone, true, 9},
    {"((4))", P, R, PX, kExprCompiled, 0, "c0 ()", 1, kNone, true, 4},
    {"abs(-3)", P, R, PX, kExprCompiled, 0, "c0 neg abs", 1, kNone, true, 3},
    {"sqrt(x+1)", F, R, PX, kExprCompiled, 0, "c0 c1 + sqrt", 2, kNone, true, 2},
    // Failures and their positions.
    {"", P, R, PX, kExprEmpty, 0, "", 0, kNone, false, 0},
    {"(1+2", P, R, PX, kExprUnbalanced, 4, "", 0, kNone, false, 0},
    {"sin(", P, R, PX, kExprUnbalanced, 1, "", 0, kNone, false, 0},
    {"1+2)", P, R, PX, kExprTooManyClosing, 3, "", 0, kNone, false, 0},
    {"1+", P, R, PX, kExprIncomplete, 2, "", 0, kNone, false, 0},
    {"-", P, R, PX, kExprIncomplete, 1, "", 0, kNone, false, 0},
    {".", P, R, PX, kExprIncomplete, 0, "", 0, kNone, false, 0},
    {".+1", P, R, PX, kExprIllegal, 0, "", 0, kNone, false, 0},
    {"1.2.3", P, R, PX, kExprIllegal, 3, "", 0, kNone, false, 0},
    {"1+*2", P, R, PX, kExprIllegal, 2, "", 0, kNone, false, 0},
    {")", P, R, PX, kExprIllegal, 0, "", 0, kNone, false, 0},
    {"2~3", P, R, PX, kExprIllegal, 1, "", 0, kNone, false, 0},
    {"x+1", P, R, PX, kExprIllegal, 0, "", 0, kNone, false, 0},
    {"3deg+", P, R, PX, kExprIncomplete, 3, "", 0, kNone, false, 0},
    // Units: angles stored in radians, distances in pixels.
    {"30deg", P, D, PX, kExprCompiled, 0, "a0", 1, kAngle, true, 30},
    {"30deg", P, R, PX, kExprCompiled, 0, "a0", 1, kAngle, true, 0.5235987755983},
    {"-30deg", P, DD, PX, kExprCompiled, 0, "a0 neg", 1, kAngle, true, -30},
    {"sin(30deg)", P, D, PX, kExprCompiled, 0, "a0 sin", 1, kNone, true, 0.5},
    {"Arcsin(1)", P, D, PX, kExprCompiled, 0, "c0 Arcsin", 1, kAngle, true, 90},
    {"Arcsin(-1)", P, D, PX, kExprCompiled, 0, "c0 neg Arcsin", 1, kAngle, true, -90},
    {"2cm", P, R, CM, kExprCompiled, 0, "d0", 1, kLength, true, 2},
    {"2cm", P, R, PX, kExprCompiled, 0, "d0", 1, kLength, true, 2 * kPixelsPerCm},
    {"2cm*3cm", P, R, CM, kExprCompiled, 0, "d0 d1 *", 2, {0, 2, 0}, true, 6},
    {"2cm+1rad", P, R, CM, kExprCompiled, 0, "d0 a1 +", 2, {0, 1, 1}, true, 3},
    {"sqrt(4cm*1cm)", P, R, CM, kExprCompiled, 0, "d0 d1 * sqrt", 2, kLength, true, 2},
    {"sqrt(4cm)", P, R, CM, kExprCompiled, 0, "d0 sqrt", 1, {0, 1, 1}, true, 2},
    {"ln(2cm)", P, R, CM, kExprCompiled, 0, "d0 ln", 1, {0, 1, 1}, true, std::log(2.0)},
    {"(2cm)^2", P, R, CM, kExprCompiled, 0, "d0 () c1 ^", 2, {0, 2, 0}, true, 4},
    {"2cm^2", P, R, CM, kExprCompiled, 0, "d0 c1 ^", 2, {0, 2, 0}, true, 4},
    {"2cm^(2)", P, R, CM, kExprCompiled, 0, "d0 c1 () ^", 2, {0, 0, 1}, true, 4},
    {"2cm^-2", P, R, CM, kExprCompiled, 0, "d0 c1 neg ^", 2, {0, 0, 1}, true, 0.25},
    // Domains and values.
    {"sqrt(-1)", P, R, PX, kExprCompiled, 0, "c0 neg sqrt", 1, kNone, false, 0},
    {"ln(-1)", P, R, PX, kExprCompiled, 0, "c0 neg ln", 1, kNone, false, 0},
    {"ln(0)", P, R, PX, kExprCompiled, 0, "c0 ln", 1, kNone, true, -INFINITY},
    {"log(1000)", P, R, PX, kExprCompiled, 0, "c0 log", 1, kNone, true, 3},
    {"1/0", P, R, PX, kExprCompiled, 0, "c0 c1 /", 2, kNone, true, INFINITY},
    {"0/0", P, R, PX, kExprCompiled, 0, "c0 c0 /", 1, kNone, false, 0},
    {"Arcsin(2)", P, R, PX, kExprCompiled, 0, "c0 Arcsin", 1, kAngle, false, 0},
    {"sgn(-0.5)", P, R, PX, kExprCompiled, 0, "c0 neg sgn", 1, kNone, true, -1},
    {"sgn(0)", P, R, PX, kExprCompiled, 0, "c0 sgn", 1, kNone, true, 0},
    {"round(2.5)", P, R, PX, kExprCompiled, 0, "c0 round", 1, kNone, true, 3},
    {"round(-2.5)", P, R, PX, kExprCompiled, 0, "c0 neg round", 1, kNone, true, -2},
    {"trunc(-2.7)", P, R, PX, kExprCompiled, 0, "c0 neg trunc", 1, kNone, true, -2},
    {"(-8)^(1/3)", P, R, PX, kExprCompiled, 0, "c0 neg () c1 c2 / () ^", 3, kNone, true, -2},
    {"(-8)^(2/3)", P, R, PX, kExprCompiled, 0, "c0 neg () c1 c2 / () ^", 3, kNone, true, 4},
    {"(-4)^0.5", P, R, PX, kExprCompiled, 0, "c0 neg () c1 ^", 2, kNone, false, 0},
    {"(-2)^3", P, R, PX, kExprCompiled, 0, "c0 neg () c1 ^", 2, kNone, true, -8},
    {"e", P, R, PX, kExprCompiled, 0, "c0", 1, kNone, true, tnq::kE},
};

TEST_F(CalcTest, TableOfExpressions) {
    for (const Case& t : kCases) {
        SCOPED_TRACE(t.text);
        // Set before the compile for each row, since the units of the row before would otherwise
        // still hold.
        SetUnits(t.angleUnit, t.lengthUnit);
        Compiled c = Compile(Tokens(t.text), t.type);
        EXPECT_EQ(c.result, t.result);
        EXPECT_EQ(c.position, t.position);
        // A failed compile must hand back no buffers and no parent list, so this branch has
        // nothing to dispose.
        if (t.result != kExprCompiled) {
            EXPECT_EQ(c.program.postfix, nullptr);
            EXPECT_EQ(c.program.constants, nullptr);
            EXPECT_EQ(c.parents, 0u);
            continue;
        }
        EXPECT_EQ(Words(c.program), t.postfix);
        EXPECT_EQ(c.program.constantCount, t.constants);
        if (t.type == P) {
            EXPECT_EQ(c.program.dimension.anglePower, t.dimension.anglePower);
            EXPECT_EQ(c.program.dimension.lengthPower, t.dimension.lengthPower);
            EXPECT_EQ(c.program.dimension.inconsistent, t.dimension.inconsistent);
        }
        const double x = 3;
        // An arbitrary start value that no row expects; finding it again after an undefined
        // evaluation shows that the output was left alone.
        double value = 12345;
        // The variable is passed by address and is null for a plain calculation. With x = 3, "2x"
        // gives 6 and "sqrt(x+1)" gives 2.
        const Bool defined = Calc_Evaluate(&c.program, nullptr, t.type == F ? &x : nullptr, &value);
        EXPECT_EQ(defined != 0, t.defined);
        if (t.defined) {
            // The difference of two equal infinities is NaN, which no tolerance accepts, so they
            // are compared exactly. The tolerance grows with the value: about 5e-10 for 512.
            if (std::isinf(t.value)) EXPECT_EQ(value, t.value);
            else EXPECT_NEAR(value, t.value, 1e-12 * (1 + std::fabs(t.value)));
        } else {
            EXPECT_EQ(value, 12345);  // nothing written
        }
        Dispose(c);
    }
}

// The table sees 30 for this text in a sketch set to degrees, so the stored unit shows only in the
// pool itself.
TEST_F(CalcTest, ThirtyDegreesStoreRadians) {
    SetUnits(kUnitsDegrees, kUnitsPixels);
    Compiled c = Compile(Tokens("30deg"));
    ASSERT_EQ(c.result, kExprCompiled);
    ASSERT_EQ(c.program.constantCount, 1);
    EXPECT_NEAR(c.program.constants[0], 0.5235987755983, 1e-13);
    // Exact equality holds because the same product is formed here; the angle in radians reached
    // by another order of operations could differ in the last bit.
    EXPECT_EQ(c.program.constants[0], 30 * tnq::kDegreesToRadians);
    Dispose(c);
}

// A slot may be shared by constants of different groups when the doubles agree.
TEST_F(CalcTest, PoolSharesEqualDoublesAcrossGroups) {
    SetUnits(kUnitsRadians, kUnitsPixels);
    Compiled c = Compile(Tokens("2px+2"));
    ASSERT_EQ(c.result, kExprCompiled);
    // Distances are stored in pixels, so 2px is the double 2, the same as the plain number. The
    // groups in the postfix stay different and still tell how each use is read.
    EXPECT_EQ(Words(c.program), "d0 c0 +");
    EXPECT_EQ(c.program.constantCount, 1);
    Dispose(c);
}

TEST_F(CalcTest, NestingDepthEdge) {
    // The two sides of the limit: 23 open parentheses compile and 24 do not.
    for (int depth : {23, 24}) {
        std::string text(depth, '(');
        text += "1";
        text += std::string(depth, ')');
        Compiled c = Compile(Tokens(text));
        if (depth == 23) {
            EXPECT_EQ(c.result, kExprCompiled);
            double v = 0;
            EXPECT_TRUE(Calc_Evaluate(&c.program, nullptr, nullptr, &v));
            EXPECT_EQ(v, 1);
        } else {
            EXPECT_EQ(c.result, kExprTooComplex);
            // The parentheses take positions 0 to 23, so the error is reported at the token after
            // them, the number 1.
            EXPECT_EQ(c.position, 24);
        }
        Dispose(c);
    }
    // Twenty-four pending operators: 1+2^(1+2^(... each level two.
    std::string ops;
    // Each round adds a plus and a parenthesis that both have to wait. Twelve rounds make 24
    // pending entries with only twelve levels of parentheses, so operators count towards the same
    // limit.
    for (int i = 0; i < 12; ++i) ops += "1+(";
    ops += "1";
    for (int i = 0; i < 12; ++i) ops += ")";
    Compiled c = Compile(Tokens(ops));
    EXPECT_EQ(c.result, kExprTooComplex);
    Dispose(c);
}

TEST_F(CalcTest, ImplicitProductsAreMadeExplicit) {
    struct Row {
        const char* text;
        const char* made;
    };
    // A product is inserted after a written number, or after its unit, when an operand follows. A
    // named constant does not start one, so "pi2" and "pi(2)" stay as they are, and the compiler
    // then rejects "pi2".
    const Row rows[] = {
        {"2pi", "2*pi"},       {"2(3)", "2*(3)"},     {"3e", "3*e"},         {"2x+1", "2*x+1"},
        {"2sin(x)", "2*sin(x)"}, {"2@0", "2*@0"},     {"2#0(x)", "2*#0(x)"}, {"pi2", "pi2"},
        {"pi(2)", "pi(2)"},    {"1+2", "1+2"},        {"-2.5(x)", "-2.5*(x)"}, {"2cm(3)", "2cm*(3)"},
    };
    for (const Row& r : rows) {
        std::vector<uint16_t> tokens = Tokens(r.text);
        // The call may replace the token array, so the array comes from NewTokens and not from the
        // vector. Whichever array e.tokens points to afterwards is the one to free.
        CalcExpression e{YofX_FunctionExprType, static_cast<int32_t>(tokens.size()), calc_text::NewTokens(tokens)};
        ASSERT_TRUE(Calc_InsertImplicitProducts(&e)) << r.text;
        EXPECT_EQ(std::vector<uint16_t>(e.tokens, e.tokens + e.tokenCount), Tokens(r.made)) << r.text;
        Mem_Free(e.tokens);
    }
    // Without memory the expression stays as it was.
    std::vector<uint16_t> tokens = Tokens("2x");
    CalcExpression e{YofX_FunctionExprType, 2, calc_text::NewTokens(tokens)};
    // Kept so that the check after the failure can tell the untouched array from a copy with the
    // same content.
    uint16_t* before = e.tokens;
    {
        // No allocation succeeds inside this block; the guard ends with it, before the array is
        // freed.
        FailAllocations fail(0);
        EXPECT_FALSE(Calc_InsertImplicitProducts(&e));
    }
    EXPECT_EQ(e.tokens, before);
    EXPECT_EQ(e.tokenCount, 2);
    Mem_Free(e.tokens);
}

TEST_F(CalcTest, ParseNumberReadsSignsPointsAndUnits) {
    SetUnits(kUnitsRadians, kUnitsPixels);
    struct Row {
        const char* text;
        bool ok;
        int32_t used;
        uint16_t group;
        double value;
        bool named;
    };
    // The used count includes the sign and the unit: "90deg" takes the tokens 9, 0 and deg. In
    // "2pi" reading stops after the 2, which leaves pi for the implied product.
    const Row rows[] = {
        {"12.5+", true, 4, kCalcConstantGroup, 12.5, false},
        {"-0", true, 2, kCalcConstantGroup, 0, false},
        {"~3", true, 2, kCalcConstantGroup, -3, false},
        {"pi", true, 1, kCalcConstantGroup, tnq::kPi, true},
        {"-e", true, 2, kCalcConstantGroup, -tnq::kE, true},
        {"2pi", true, 1, kCalcConstantGroup, 2, false},
        {"90deg", true, 3, kCalcAngleConstantGroup, tnq::kHalfPi, false},
        {"1in", true, 2, kCalcDistanceConstantGroup, 72, false},
        {".5", true, 2, kCalcConstantGroup, 0.5, false},
        {"5.", true, 2, kCalcConstantGroup, 5, false},
        {".", false, 0, kCalcConstantGroup, 0, false},
        {"(", false, 0, kCalcConstantGroup, 0, false},
        {"-", false, 0, kCalcConstantGroup, 0, false},
    };
    for (const Row& r : rows) {
        std::vector<uint16_t> t = Tokens(r.text);
        // These start values differ from what a correct call writes, so an output that was skipped
        // shows up in the checks.
        int32_t used = -1;
        uint16_t group = 0;
        double value = -1;
        Bool named = 9;
        EXPECT_EQ(Calc_ParseNumber(t.data(), static_cast<int32_t>(t.size()), &used, &group, &value, &named) != 0, r.ok)
            << r.text;
        // Checked before the failing rows are left, because the group is set to the plain constant
        // group even when no number was found.
        EXPECT_EQ(group, r.group) << r.text;
        if (!r.ok) continue;
        EXPECT_EQ(used, r.used) << r.text;
        EXPECT_NEAR(value, r.value, 1e-12) << r.text;
        // "-0" has to give a positive zero. A negative zero compares equal to 0, so the check
        // above misses it, yet 1 divided by it would be minus infinity.
        EXPECT_FALSE(std::signbit(value) && value == 0) << r.text;
        EXPECT_EQ(named != 0, r.named) << r.text;
    }
    // Only the first 38 fraction digits count.
    std::vector<uint16_t> t = Tokens("0." + std::string(38, '0') + "99");
    double value = -1;
    // The outputs for the count, the group and the name are optional and may be null.
    ASSERT_TRUE(Calc_ParseNumber(t.data(), static_cast<int32_t>(t.size()), nullptr, nullptr, &value, nullptr));
    EXPECT_EQ(value, 0);
}

// ---- Parents -----------------------------------------------------------------------------

TEST_F(CalcTest, ParentsAreRenumberedInOrderOfFirstUse) {
    // The expression uses neither p0 nor p2, so both must be missing from the new list.
    GObjRef p0 = Parent(10), p1 = Parent(1), p2 = Parent(20), p3 = Parent(3);
    GObjListHandle list = testing_support::List({p0, p1, p2, p3});
    const uint32_t marksBefore = sketch->maxAffectValue;
    Compiled c = Compile(Tokens("@3+@1*@3"), P, list);
    ASSERT_EQ(c.result, kExprCompiled);
    // p3 is met first and becomes index 0, then p1 becomes index 1; the second use of p3 finds the
    // index it already has.
    EXPECT_EQ(testing_support::Items(c.parents), (std::vector<GObjRef>{p3, p1}));
    EXPECT_EQ(c.infix, Tokens("@0+@1*@0"));
    EXPECT_EQ(Words(c.program), "v0 v1 v0 * +");
    // A real compile marks the parents with a fresh value from the sketch's counter. In check-only
    // mode the counter has to stand still.
    EXPECT_GT(sketch->maxAffectValue, marksBefore);
    EXPECT_TRUE(testing_support::MarksAreFresh(sketch));
    double v = 0;
    // The postfix carries the new indexes, so it has to be evaluated with c.parents; with the
    // original list v0 would read p0. The value is 3 + 1 * 3 = 6.
    ASSERT_TRUE(Calc_Evaluate(&c.program, GObjList_Items(c.parents), nullptr, &v));
    EXPECT_EQ(v, 6);
    // An undefined parent makes the value undefined.
    Fakes()[p1].defined = false;
    EXPECT_FALSE(Calc_Evaluate(&c.program, GObjList_Items(c.parents), nullptr, &v));
    Dispose(c);
    GObjList_Dispose(&list);
}

TEST_F(CalcTest, TheFirstParentKeepsIndexZero) {
    GObjRef source = Parent(5), other = Parent(2);
    GObjListHandle list = testing_support::List({other, source});
    // Here @0 means other, but source is given as the first parent and takes index 0 although the
    // expression does not use it. The token therefore becomes @1.
    Compiled c = Compile(Tokens("@0"), P, list, source);
    ASSERT_EQ(c.result, kExprCompiled);
    EXPECT_EQ(testing_support::Items(c.parents), (std::vector<GObjRef>{source, other}));
    EXPECT_EQ(c.infix, Tokens("@1"));
    Dispose(c);
    GObjList_Dispose(&list);
}

TEST_F(CalcTest, DuplicateParentsShareOneIndex) {
    GObjRef a = Parent(4);
    GObjListHandle list = testing_support::List({a, a});
    // Both indexes name the same object. Parents are matched by object and not by position, so one
    // entry remains and both tokens become @0.
    Compiled c = Compile(Tokens("@1-@0"), P, list);
    ASSERT_EQ(c.result, kExprCompiled);
    EXPECT_EQ(testing_support::Items(c.parents), (std::vector<GObjRef>{a}));
    EXPECT_EQ(c.infix, Tokens("@0-@0"));
    Dispose(c);
    GObjList_Dispose(&list);
}

// Stored parent indexes past the parent list are illegal, not read.
TEST_F(CalcTest, ParentIndexesPastTheListAreIllegal) {
    GObjRef a = Parent(4);
    GObjListHandle list = testing_support::List({a});
    // The list has one entry, so 0 is the only valid index for values and calls alike. The last
    // text fails after a valid first operand, so nothing of the part already read may be left
    // over.
    for (const char* text : {"1+@1", "#5(2)", "@0*@4095"}) {
        Compiled c = Compile(Tokens(text), F, list);
        EXPECT_EQ(c.result, kExprIllegal) << text;
        EXPECT_EQ(c.program.postfix, nullptr);
        EXPECT_EQ(c.parents, 0u);
        Dispose(c);
    }
    // Without a parent list even index 0 is out of range.
    Compiled none = Compile(Tokens("@0"));
    EXPECT_EQ(none.result, kExprIllegal);
    EXPECT_EQ(none.position, 0);
    GObjList_Dispose(&list);
}

TEST_F(CalcTest, CheckOnlyModeWritesNothingButThePosition) {
    GObjRef a = Parent(4), b = Parent(5);
    GObjListHandle list = testing_support::List({a, b});
    // Cleared so that a mark set by the compiler would show in the checks at the end.
    a->affectUs = 0;
    b->affectUs = 0;
    const uint32_t marks = sketch->maxAffectValue;
    for (const char* text : {"@1+@0", "@1+"}) {
        std::vector<uint16_t> tokens = Tokens(text);
        const std::vector<uint16_t> before = tokens;
        CalcExpression e{UniMeasure_ExprType, static_cast<int32_t>(tokens.size()), tokens.data()};
        CalcProgram program{};
        program.postfixCount = 77;  // never touched
        int32_t position = -1;
        // Check-only mode starts when either output is null. This call has a program but no place
        // for the parents; the one below has it the other way round.
        const uint32_t result = Calc_ToPostfix(&e, list, a, &program, nullptr, &position);
        EXPECT_EQ(result, std::string(text) == "@1+" ? kExprIncomplete : kExprCompiled) << text;
        EXPECT_EQ(position, std::string(text) == "@1+" ? 2 : 0) << text;
        EXPECT_EQ(tokens, before) << text;
        EXPECT_EQ(program.postfixCount, 77);
        // A recognizable value that is not a real list; it must still be there after the call,
        // even when the expression compiles.
        GObjListHandle newList = 0xABCD;
        EXPECT_EQ(Calc_ToPostfix(&e, list, nullptr, nullptr, &newList, &position), result);
        EXPECT_EQ(newList, 0xABCDu);
    }
    EXPECT_EQ(a->affectUs, 0u);
    EXPECT_EQ(b->affectUs, 0u);
    EXPECT_EQ(sketch->maxAffectValue, marks);
    GObjList_Dispose(&list);
}

TEST_F(CalcTest, DimensionsOfParentsAndCalls) {
    GObjRef a = Parent(3, {0, 1, 0}), b = Parent(2, {1, 0, 0}), s = Parent(2, {});
    // The body squares its argument, so #3(@0) turns a length into an area, while #3(2) stays
    // dimensionless.
    GObjRef f = Function("x*x");
    // The @0 in this text counts in the function's own parents and means a, a length. So #4(@0)
    // adds two lengths, while #4(@1) adds a length to an angle and is inconsistent.
    GObjRef g = Function("x+@0", {a});
    GObjListHandle list = testing_support::List({a, b, s, f, g});
    struct Row {
        const char* text;
        ExprDimension dimension;
    };
    const Row rows[] = {
        {"@0*@0", {0, 2, 0}},  {"@0^2", {0, 2, 0}},  {"@0^(2)", {0, 0, 1}},  {"@0+@1", {0, 1, 1}},
        {"@0/@0", {0, 0, 0}},  {"@2^@2", {0, 0, 0}}, {"@0^@2", {0, 0, 1}},   {"sin(@1)", {0, 0, 0}},
        {"#3(@0)", {0, 2, 0}}, {"#4(@0)", {0, 1, 0}}, {"#4(@1)", {1, 0, 1}}, {"abs(-@0)", {0, 1, 0}},
        {"@0^-2", {0, 0, 1}},  {"#3(2)", {0, 0, 0}},
    };
    for (const Row& r : rows) {
        Compiled c = Compile(Tokens(r.text), P, list);
        ASSERT_EQ(c.result, kExprCompiled) << r.text;
        EXPECT_EQ(c.program.dimension.anglePower, r.dimension.anglePower) << r.text;
        EXPECT_EQ(c.program.dimension.lengthPower, r.dimension.lengthPower) << r.text;
        EXPECT_EQ(c.program.dimension.inconsistent, r.dimension.inconsistent) << r.text;
        Dispose(c);
    }
    GObjList_Dispose(&list);
}

TEST_F(CalcTest, CallsOfParentFunctionsAreCached) {
    GObjRef f = Function("x^2+1");
    GObjRef a = Parent(2);
    GObjListHandle list = testing_support::List({f, a});
    // Three of the calls have the argument 2, twice through the parent and once as a literal, so a
    // cache that compared tokens would miss the third. The value is 5 + 5 * 5 + 10 = 40.
    Compiled c = Compile(Tokens("#0(@1)+#0(@1)*#0(2)+#0(3)"), P, list);
    ASSERT_EQ(c.result, kExprCompiled);
    double v = 0;
    ASSERT_TRUE(Calc_Evaluate(&c.program, GObjList_Items(c.parents), nullptr, &v));
    EXPECT_EQ(v, 5 + 5 * 5 + 10);
    EXPECT_EQ(Fakes()[f].calls, 2);  // f(2) once, f(3) once
    Dispose(c);
    GObjList_Dispose(&list);
}

TEST_F(CalcTest, DisposeClearsTheProgram) {
    Compiled c = Compile(Tokens("1+2"));
    ASSERT_EQ(c.result, kExprCompiled);
    Calc_DisposeProgram(&c.program);
    EXPECT_EQ(c.program.postfix, nullptr);
    EXPECT_EQ(c.program.constants, nullptr);
    EXPECT_EQ(c.program.postfixCount, 0);
    EXPECT_EQ(c.program.constantCount, 0);
    Calc_DisposeProgram(&c.program);  // a second dispose is harmless
    // A program without postfix does not evaluate; the call returns 0.
    double v = 0;
    EXPECT_FALSE(Calc_Evaluate(&c.program, nullptr, nullptr, &v));
}

TEST_F(CalcTest, OutOfMemoryLeavesNothingAllocated) {
    GObjRef a = Parent(1), b = Parent(2);
    GObjListHandle list = testing_support::List({a, b});
    // One more allocation is granted in each round, so the failure moves through the compiler's
    // allocations in turn until a compile succeeds and ends the loop.
    for (long allowed = 0; allowed < 6; ++allowed) {
        Compiled c;
        {
            // The guard covers just the compile; the checks and the dispose run after its block
            // has ended.
            FailAllocations fail(allowed);
            c = Compile(Tokens("@1+@0*2"), P, list);
        }
        if (c.result == kExprCompiled) {
            Dispose(c);
            break;
        }
        EXPECT_EQ(c.result, kExprOutOfMemory) << allowed;
        EXPECT_EQ(c.program.postfix, nullptr);
        EXPECT_EQ(c.parents, 0u);
        // A successful compile would have changed this to "@0+@1*2". The renumbering must
        // therefore not reach the caller's tokens until nothing can fail any more.
        EXPECT_EQ(c.infix, Tokens("@1+@0*2"));
    }
    GObjList_Dispose(&list);
}

TEST_F(CalcTest, PrecedenceQueries) {
    EXPECT_EQ(Calc_ComparePrecedence(kCalcTokenPower, kCalcTokenPower), 0);
    // 0 stands for no operator and ranks below a real one, on either side of the comparison.
    EXPECT_EQ(Calc_ComparePrecedence(0, kCalcTokenPlus), -1);
    EXPECT_EQ(Calc_ComparePrecedence(kCalcTokenTimes, 0), 1);
    EXPECT_EQ(Calc_ComparePrecedence(kCalcTokenTimes, kCalcTokenPlus), 1);
    EXPECT_EQ(Calc_ComparePrecedence(kCalcTokenPlus, kCalcTokenTimes), -1);
    EXPECT_EQ(Calc_PrecedenceNotGreater(kCalcTokenPlus, kCalcTokenTimes), 1);
    EXPECT_EQ(Calc_PrecedenceNotGreater(kCalcTokenTimes, kCalcTokenPlus), 0);
    EXPECT_EQ(Calc_PrecedenceNotGreater(0, kCalcTokenPlus), 1);
    EXPECT_EQ(Calc_PrecedenceNotGreater(kCalcTokenPlus, 0), 0);
    // 1 means that the operator groups to the right, 0 to the left, and -1 that the token is not
    // an operator with two operands.
    EXPECT_EQ(Calc_Associativity(kCalcTokenPower), 1);
    EXPECT_EQ(Calc_Associativity(kCalcTokenMinus), 0);
    EXPECT_EQ(Calc_Associativity(kCalcTokenEnd), -1);
    EXPECT_EQ(Calc_Associativity(kCalcFunctionGroup | kCalcFnSin), -1);
    EXPECT_TRUE(Calc_NameNeedsParens(u"m AB", 4));
    EXPECT_TRUE(Calc_NameNeedsParens(u"a-b", 3));
    EXPECT_FALSE(Calc_NameNeedsParens(u"AB", 2));
    // The length limits what is read: with 1 only the "a" is seen, and the plus sign after it has
    // no effect.
    EXPECT_FALSE(Calc_NameNeedsParens(u"a+b", 1));
}

// ---- Seeded random expressions against <cmath> in long double ------------------------------

struct Node {
    int op = 0;  // 0 number, 1..5 + - * / ^, 6 negation, 7.. functions
    double number = 0;
    // The number as Text writes it. The calculator parses these digits, while Value uses number,
    // so Number has to keep the two equal.
    std::string digits;
    // Indexes into RandomExpression::nodes, with -1 for no operand. Pointers would dangle when
    // push_back moves the vector's storage.
    int a = -1, b = -1;
};

struct RandomExpression {
    // Make fills this with operands before the operators that use them, so the root is the last
    // node. Text writes the tree as infix and Value computes the reference result from the same
    // tree.
    std::vector<Node> nodes;
    uint64_t state;
    // Set by Value on a negative argument of sqrt, ln or log and not reset, so one object serves
    // for one expression.
    bool domainFailed = false;

    explicit RandomExpression(uint64_t seed) : state(seed) {}
    uint32_t Next(uint32_t n) {
        // A linear congruential step; the multiplication wraps modulo 2^64, which is well defined
        // for unsigned integers.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, so the result is taken from
        // the upper ones. n must not be 0.
        return static_cast<uint32_t>((state >> 33) % n);
    }
    int Number(bool smallInteger) {
        Node n;
        n.op = 0;
        // For exponents: a whole number from 0 to 3.
        if (smallInteger) {
            n.number = Next(4);
            n.digits = std::to_string(static_cast<int>(n.number));
        } else {
            const uint32_t whole = Next(100), hundredths = Next(100);
            n.digits = std::to_string(whole);
            if (Next(2)) {
                // The zero keeps the digits equal to the number: 5 hundredths must be written
                // ".05", as ".5" would be ten times as much.
                n.digits += "." + std::string(hundredths < 10 ? "0" : "") + std::to_string(hundredths);
                n.number = whole + hundredths / 100.0L;
            } else {
                n.number = whole;
            }
        }
        nodes.push_back(n);
        return static_cast<int>(nodes.size()) - 1;
    }
    int Make(int depth) {
        // At depth 0 the recursion has to end. Above it, one draw in five gives a number early, so
        // the trees differ in shape.
        if (depth == 0 || Next(5) == 0) return Number(false);
        const uint32_t kind = Next(10);
        Node n{};
        if (kind < 5) {
            n.op = 1 + static_cast<int>(kind);
            n.a = Make(depth - 1);
            // Exponents stay small whole numbers because the calculator takes real odd roots of
            // negative numbers and powl does not: for (-8)^(1/3) it gives -2 and powl gives NaN.
            n.b = n.op == 5 ? Number(true) : Make(depth - 1);
        } else if (kind == 5) {
            n.op = 6;
            n.a = Make(depth - 1);
        } else {
            // Arcsin, Arccos and round are left out, and Value has no case for them; a function
            // added here needs one there. The calculator's round takes -2.5 to -2, while the C
            // function gives -3.
            static const int kFns[] = {kCalcFnSin, kCalcFnCos, kCalcFnTan, kCalcFnArctan, kCalcFnAbs,
                                       kCalcFnSqrt, kCalcFnLn, kCalcFnLog, kCalcFnSgn, kCalcFnTrunc};
            n.op = 7 + kFns[Next(10)];
            n.a = Make(depth - 1);
        }
        nodes.push_back(n);
        return static_cast<int>(nodes.size()) - 1;
    }
    static int Precedence(const Node& n) {
        switch (n.op) {
            // Negation ranks between the products and the power, as in the compiler: "-2^2" is
            // -(2^2), but "-2*3" is (-2)*3.
            case 1: case 2: return 1;
            case 3: case 4: return 2;
            case 5: return 4;
            case 6: return 3;
            default: return 9;  // numbers and functions
        }
    }
    // Infix with the parentheses the grammar needs, and now and then more.
    std::string Text(int i) {
        const Node& n = nodes[i];
        if (n.op == 0) return n.digits;
        if (n.op >= 7) {
            static const char* const kNames[] = {"sin", "cos", "tan", "Arcsin", "Arccos", "Arctan", "abs",
                                                 "sqrt", "ln", "log", "sgn", "round", "trunc"};
            return std::string(kNames[n.op - 7]) + "(" + Text(n.a) + ")";
        }
        if (n.op == 6) {
            const Node& a = nodes[n.a];
            // Without the parentheses the sign would bind to the first operand alone: -(1+2) would
            // be read as (-1)+2. A power, a function or another negation needs none.
            const bool wrap = a.op >= 1 && a.op <= 4;
            return "-" + (wrap ? "(" + Text(n.a) + ")" : Text(n.a));
        }
        // The operators' codes start at 1, so the first character is a filler that is not used.
        static const char kOps[] = "?+-*/^";
        const Node& a = nodes[n.a];
        const Node& b = nodes[n.b];
        const int p = Precedence(n);
        // A power as the base needs parentheses because powers group to the right: (2^3)^2 is 64,
        // but 2^3^2 is 512.
        bool wrapA = Precedence(a) < p || (n.op == 5 && (a.op == 5 || a.op == 6));
        // Equal rank on the right needs them because the other operators group to the left:
        // 8-(3-2) is 7, but 8-3-2 is 3.
        bool wrapB = Precedence(b) < p || (Precedence(b) == p && n.op != 5);
        if (b.op == 6 && n.op != 5) wrapB = false;  // "a*-b" reads as a * (-b)
        // Superfluous parentheses must not change the value, so one draw in six adds a pair.
        if (Next(6) == 0) wrapA = true;
        return (wrapA ? "(" + Text(n.a) + ")" : Text(n.a)) + kOps[n.op] +
               (wrapB ? "(" + Text(n.b) + ")" : Text(n.b));
    }
    // The value in long double, and the largest magnitude met on the way.
    long double Value(int i, long double* magnitude) {
        const Node& n = nodes[i];
        long double v = 0;
        if (n.op == 0) {
            v = n.number;
        } else if (n.op >= 7) {
            const long double a = Value(n.a, magnitude);
            switch (n.op - 7) {
                case kCalcFnSin: v = sinl(a); break;
                case kCalcFnCos: v = cosl(a); break;
                case kCalcFnTan: v = tanl(a); break;
                case kCalcFnArctan: v = atanl(a); break;
                case kCalcFnAbs: v = fabsl(a); break;
                // A domain failure makes the whole value undefined at once,
                // even where a later pow(NaN, 0) would give 1.
                case kCalcFnSqrt: v = a < 0 ? (domainFailed = true, NAN) : sqrtl(a); break;
                case kCalcFnLn: v = a < 0 ? (domainFailed = true, NAN) : logl(a); break;
                case kCalcFnLog: v = a < 0 ? (domainFailed = true, NAN) : log10l(a); break;
                // The last case returns the argument itself, so zero stays zero and NaN is passed
                // on.
                case kCalcFnSgn: v = a > 0 ? 1 : a < 0 ? -1 : a; break;
                case kCalcFnTrunc: v = truncl(a); break;
                default: v = NAN; break;
            }
        } else if (n.op == 6) {
            v = -Value(n.a, magnitude);
        } else {
            const long double a = Value(n.a, magnitude), b = Value(n.b, magnitude);
            switch (n.op) {
                case 1: v = a + b; break;
                case 2: v = a - b; break;
                case 3: v = a * b; break;
                case 4: v = a / b; break;
                default: v = powl(a, b); break;
            }
        }
        // A large intermediate value leaves a rounding error of its own size in a small final
        // result, so the tolerance needs the peak and not just the result. Values that are
        // infinite as a double are left out.
        if (std::isfinite(static_cast<double>(v)) && fabsl(v) > *magnitude) *magnitude = fabsl(v);
        return v;
    }
};

TEST_F(CalcTest, RandomExpressionsAgreeWithCmathInLongDouble) {
    int compared = 0;
    for (uint64_t seed = 1; seed <= 600; ++seed) {
        // The seeds are fixed, so a failure comes back on the next run, and the text printed with
        // it shows the expression.
        RandomExpression r(seed * 7919);
        const int root = r.Make(4);
        const std::string text = r.Text(root);
        long double magnitude = 1;
        // Value also fills magnitude and domainFailed, which the branches below read, so it has to
        // run before them.
        const long double expected = r.Value(root, &magnitude);
        Compiled c = Compile(Tokens(text));
        EXPECT_EQ(c.result, kExprCompiled) << text;
        double value = 0;
        const Bool defined = Calc_Evaluate(&c.program, nullptr, nullptr, &value);
        if (r.domainFailed || std::isnan(static_cast<double>(expected))) {
            EXPECT_FALSE(defined) << text;
        } else if (std::isinf(static_cast<double>(expected)) || magnitude > 1e15L) {
            // Overflow or cancellation near infinity: only definedness is compared.
        } else {
            EXPECT_TRUE(defined) << text;
            // The allowance grows with the largest intermediate value and the number of nodes: a
            // peak of 1000 in a tree of 10 nodes allows 1e-8.
            const long double tolerance = 1e-12L * magnitude * static_cast<long double>(r.nodes.size());
            EXPECT_LE(fabsl(static_cast<long double>(value) - expected), tolerance) << text;
            ++compared;
        }
        Dispose(c);
    }
    // Results that are undefined, infinite or too large are not counted, so this makes sure that
    // more than 400 of the 600 expressions really had their values compared.
    EXPECT_GT(compared, 400);
}

}  // namespace
