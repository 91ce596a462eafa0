// Editing expressions as one undo step: tokens, parents, program, genus and
// value exchanged and given back; units passed on to the dependents with
// the units warning; function notation toggled; a parameter's value set
// with undo.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/base/mem.h"
#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/calc/param.h"
#include "engine/core/construct.h"
#include "engine/core/desc.h"
#include "engine/core/genus.h"
#include "engine/core/undo.h"
#include "engine/mfs/label.h"
#include "platform/responder.h"
#include "tests/engine/calc/calc_fixture.h"
#include "tests/engine/calc/calc_text.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"

using testing_support::List;

namespace {

class CalcEdit : public calc_fixture::ValueTest {
protected:
    // Compiles the text against the parents and edits the object with it.
    static TnqErr Edit(GObjRef obj, const char* text, std::initializer_list<GObjRef> parents, Bool notation = 0) {
        const std::vector<uint16_t> tokens = calc_text::Tokens(text);
        CalcExpression e{Calc_GetExpression(obj)->type, static_cast<int32_t>(tokens.size()),
                         static_cast<uint16_t*>(Mem_Allocate(tokens.size() * sizeof(uint16_t), 0))};
        std::copy(tokens.begin(), tokens.end(), e.tokens);
        GObjListHandle given = List(parents);
        CalcProgram program{};
        GObjListHandle compiled = 0;
        int32_t position = 0;
        const uint32_t result = Calc_ToPostfix(&e, given, nullptr, &program, &compiled, &position);
        GObjList_Dispose(&given);
        EXPECT_EQ(result, kExprCompiled) << text;
        if (result != kExprCompiled) {
            Mem_Free(e.tokens);
            return 1;
        }
        return Calc_EditExpression(obj, compiled, &e, &program, notation);
    }

    struct State {
        std::vector<uint16_t> tokens;
        std::vector<GObjRef> parents;
        uint32_t genus, relation;
        double value;
        std::string text;
        bool operator==(const State&) const = default;
    };
    static State StateOf(GObjRef obj) {
        State s{TokensOf(obj), {}, obj->d.genus, obj->d.relation, Value(obj), Text(obj)};
        for (uint32_t i = 0; i < GObjList_Count(obj->parents); ++i) s.parents.push_back(GObjList_GetItem(obj->parents, i));
        return s;
    }
    static bool IsChildOf(GObjRef child, GObjRef parent) {
        for (uint32_t i = 0; i < GObjList_Count(parent->children); ++i)
            if (GObjList_GetItem(parent->children, i) == child) return true;
        return false;
    }
};

// Each edit is one step: undo gives back the whole state before it, redo
// the state after it, and the parents' children lists follow.
TEST_F(CalcEdit, AnEditIsOneStepOfTokensParentsGenusAndValue) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(30, 40), c = FreePoint(90, 120);
    GObjRef ab = Measure(kConstraintMeasurementLength, {Segment(a, b)});
    GObjRef ac = Measure(kConstraintMeasurementLength, {Segment(a, c)});
    GObjRef calc = Calculation("@0*2", {ab});
    ASSERT_NE(calc, nullptr);
    const double ab_cm = Value(ab), ac_cm = Value(ac);
    EXPECT_NEAR(Value(calc), 2 * ab_cm, 1e-12);
    EXPECT_EQ(calc->d.genus, kGenusDistanceMeasurement);

    struct Row {
        const char* text;
        std::vector<GObjRef> parents;
        uint32_t genus, relation;
        double value;
    };
    const std::vector<Row> rows = {
        {"@0*@1", {ac, ab}, kGenusAreaMeasurement, kConstraintCalculation, ac_cm * ab_cm},
        {"3+4", {}, kGenusPlainMeasurement, kConstraintFree, 7},
        {"@0/@0", {ab}, kGenusPlainMeasurement, kConstraintCalculation, 1},
        {"@0", {ac}, kGenusDistanceMeasurement, kConstraintCalculation, ac_cm},
    };
    std::vector<State> states{StateOf(calc)};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        GObjRef p0 = r.parents.empty() ? nullptr : r.parents[0];
        TnqErr err = r.parents.size() == 2 ? Edit(calc, r.text, {r.parents[0], r.parents[1]})
                     : p0                  ? Edit(calc, r.text, {p0})
                                           : Edit(calc, r.text, {});
        ASSERT_EQ(err, 0u);
        EXPECT_EQ(calc->d.genus, r.genus);
        EXPECT_EQ(calc->d.relation, r.relation);
        EXPECT_NEAR(Value(calc), r.value, 1e-9);
        EXPECT_EQ(StateOf(calc).parents, r.parents);
        for (GObjRef p : r.parents) EXPECT_TRUE(IsChildOf(calc, p));
        states.push_back(StateOf(calc));
    }
    // Back through every step, then forward again.
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_EQ(Undo_Step(1), 0u);
        EXPECT_EQ(StateOf(calc), states[i - 1]) << "undo to " << i - 1;
    }
    EXPECT_FALSE(IsChildOf(calc, ac));
    EXPECT_TRUE(IsChildOf(calc, ab));
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_EQ(Undo_Step(0), 0u);
        EXPECT_EQ(StateOf(calc), states[i]) << "redo to " << i;
    }
    // The dependents follow a drag of the new parents.
    testing_support::Drag(c, 180, 240);
    EXPECT_NEAR(Value(calc), Value(ac), 1e-12);
    EXPECT_NEAR(Value(calc), 2 * ac_cm, 1e-9);
}

// A seeded run of edits, undos, redos and drags against a model: the
// history of (tokens, parents), and values computed by the test itself.
TEST_F(CalcEdit, SeededEditsAgainstAModel) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(30, 40), c = FreePoint(90, 120);
    GObjRef ab = Measure(kConstraintMeasurementLength, {Segment(a, b)});
    GObjRef ac = Measure(kConstraintMeasurementLength, {Segment(a, c)});
    GObjRef calc = Calculation("1", {});
    GObjRef twice = Calculation("@0*2", {calc});
    struct Form {
        const char* text;
        const char* stored;  // parents renumbered in order of first use
        int parents;         // 0 none, 1 ab, 2 ab and ac
        double (*value)(double, double);
    };
    static const Form kForms[] = {
        {"1", "1", 0, [](double, double) { return 1.0; }},
        {"@0+1", "@0+1", 1, [](double x, double) { return x + 1; }},
        {"@0*@1", "@0*@1", 2, [](double x, double y) { return x * y; }},
        {"@1-@0/2", "@0-@1/2", 2, [](double x, double y) { return y - x / 2; }},
        {"-(@0)^2", "-(@0)^2", 1, [](double x, double) { return -(x * x); }},
    };
    std::vector<int> history{0};
    size_t at = 0;
    std::mt19937 random(3105);
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        const int op = static_cast<int>(random() % 5);
        if (op <= 1) {
            const int form = static_cast<int>(random() % std::size(kForms));
            const Form& f = kForms[form];
            const TnqErr err = f.parents == 0   ? Edit(calc, f.text, {})
                               : f.parents == 1 ? Edit(calc, f.text, {ab})
                                                : Edit(calc, f.text, {ab, ac});
            ASSERT_EQ(err, 0u);
            history.resize(at + 1);
            history.push_back(form);
            ++at;
        } else if (op == 2) {
            EXPECT_EQ(Undo_Step(1), at > 0 ? 0u : 101u);
            if (at > 0) --at;
        } else if (op == 3) {
            EXPECT_EQ(Undo_Step(0), at + 1 < history.size() ? 0u : 101u);
            if (at + 1 < history.size()) ++at;
        } else {
            // A drag (not an undo step) moves the parents' values.
            testing_support::Drag(c, static_cast<double>(random() % 200), static_cast<double>(random() % 200));
        }
        const Form& f = kForms[history[at]];
        ASSERT_EQ(TokensOf(calc), calc_text::Tokens(f.stored));
        ASSERT_EQ(GObjList_Count(calc->parents), static_cast<uint32_t>(f.parents));
        ASSERT_NEAR(Value(calc), f.value(Value(ab), Value(ac)), 1e-9);
        ASSERT_NEAR(Value(twice), 2 * Value(calc), 1e-9);
    }
}

// A change of units reaching a dependent that reads the value (a circle
// of that radius) shows the units warning once, after the edit; an edit
// that keeps the units, an undo and a redo show none.
TEST_F(CalcEdit, ChangedUnitsPassToDependentsAndWarn) {
    GObjRef radius = Calculation("1cm");
    ASSERT_NE(radius, nullptr);
    EXPECT_EQ(radius->d.genus, kGenusDistanceMeasurement);
    GObjRef twice = Calculation("@0*2", {radius});
    GObjRef circle = Construct(kConstraintCircleByRadius, {FreePoint(10, 10), twice});
    ASSERT_NE(circle, nullptr);
    {
        ScriptedResponder responder;
        ASSERT_EQ(Edit(radius, "2cm", {}), 0u);
        EXPECT_TRUE(responder.Alerts().empty());
        EXPECT_NEAR(Value(twice), 4, 1e-12);
    }
    {
        ScriptedResponder responder;
        responder.QueueAlertAnswer(true);
        ASSERT_EQ(Edit(radius, "2", {}), 0u);
        ASSERT_EQ(responder.Alerts().size(), 1u);
        // The units passed through the calculation between.
        EXPECT_EQ(radius->d.genus, kGenusPlainMeasurement);
        EXPECT_EQ(twice->d.genus, kGenusPlainMeasurement);
        EXPECT_EQ(Text(twice).find("cm"), std::string::npos) << Text(twice);
    }
    {
        ScriptedResponder responder;
        ASSERT_EQ(Undo_Step(1), 0u);
        EXPECT_EQ(twice->d.genus, kGenusDistanceMeasurement);
        EXPECT_NE(Text(twice).find("cm"), std::string::npos) << Text(twice);
        ASSERT_EQ(Undo_Step(0), 0u);
        EXPECT_EQ(twice->d.genus, kGenusPlainMeasurement);
        EXPECT_TRUE(responder.Alerts().empty());
    }
}

// A function's notation flips with undo, and so does its text.
TEST_F(CalcEdit, NotationTogglesAsOneStep) {
    GObjRef f = Function("x^2");
    ASSERT_NE(f, nullptr);
    const Bool before = Calc_GetFunctionNotation(f);
    const std::string text = Text(f);
    ASSERT_TRUE(Calc_ToggleNotation(f));
    EXPECT_NE(Calc_GetFunctionNotation(f), before);
    EXPECT_NE(Text(f), text);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(Calc_GetFunctionNotation(f), before);
    EXPECT_EQ(Text(f), text);
    // Plain calculations have no notation to toggle.
    EXPECT_FALSE(Calc_ToggleNotation(Calculation("1+1")));
}

// A parameter set with undo is one step; without undo, none is recorded.
TEST_F(CalcEdit, AParameterValueSetWithUndo) {
    GObjRef p = Parameter("1", kGenusParameter);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Param_SetValue(p, 1, 2.5));
    EXPECT_EQ(Param_GetValue(p), 2.5);
    EXPECT_EQ(TokensOf(p), calc_text::Tokens("2.5"));
    EXPECT_TRUE(GObj_IsParameter(p));
    ASSERT_TRUE(Param_AddSteps(p, 1, -2));
    EXPECT_EQ(Param_GetValue(p), 0.5);
    ASSERT_TRUE(Param_SetValue(p, 0, 7));
    // The step without undo is not one of the history: undoing gives back
    // the value before the last undoable one.
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(Param_GetValue(p), 2.5);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(Param_GetValue(p), 1);
    EXPECT_EQ(p->d.genus, kGenusParameter);
    ASSERT_EQ(Undo_Step(0), 0u);
    EXPECT_EQ(Param_GetValue(p), 2.5);
}

}  // namespace

namespace {

using CalcChecks = calc_fixture::ValueTest;

// The switch to radians is offered for trigonometry while the sketch is in
// degrees; once declined it is not offered again in the run; the flags
// follow the expression kind.
TEST_F(CalcChecks, TrigonometryOffersRadians) {
    Calc_ForgetDeclinedRadians();
    SetUnits(kUnitsDegrees, kUnitsCentimetres);
    auto expression = [](const char* text, uint32_t kind, std::vector<uint16_t>* keep) {
        *keep = calc_text::Tokens(text);
        return CalcExpression{kind, static_cast<int32_t>(keep->size()), keep->data()};
    };
    std::vector<uint16_t> tokens;
    CalcExpression e = expression("sin(x)+1", YofX_FunctionExprType, &tokens);
    Bool first = 1, second = 1;
    {
        ScriptedResponder responder;
        responder.QueueAlertAnswer(false);
        Calc_CheckTrigUnits(&e, &first, &second, kCalcAskRadiansForFunctions);
        ASSERT_EQ(responder.Alerts().size(), 1u);
        EXPECT_EQ(Units_Current().angleUnit, kUnitsDegrees);
        EXPECT_FALSE(first);
        EXPECT_FALSE(second);
        Calc_CheckTrigUnits(&e, &first, &second, kCalcAskRadiansForFunctions);
        EXPECT_EQ(responder.Alerts().size(), 1u) << "declined once: not asked again";
    }
    Calc_ForgetDeclinedRadians();
    {
        ScriptedResponder responder;
        responder.QueueAlertAnswer(true);
        Calc_CheckTrigUnits(&e, &first, &second, kCalcAskRadiansForDerivatives);
        ASSERT_EQ(responder.Alerts().size(), 1u);
        EXPECT_EQ(Units_Current().angleUnit, kUnitsRadians);
    }
    // In radians nothing is asked; the flags by kind.
    struct Row {
        const char* text;
        uint32_t kind;
        bool first, second;
    };
    const Row rows[] = {
        {"sin(x)", YofX_FunctionExprType, true, false},   {"Arctan(x)", YofX_FunctionExprType, false, true},
        {"sin(x)", XofY_FunctionExprType, false, true},   {"Arcsin(x)", XofY_FunctionExprType, true, false},
        {"cos(x)", RofT_FunctionExprType, false, false},  {"Arccos(x)", RofT_FunctionExprType, true, true},
        {"tan(x)", TofR_FunctionExprType, true, true},    {"x+1", TofR_FunctionExprType, false, false},
    };
    ScriptedResponder silent;
    for (const Row& r : rows) {
        CalcExpression re = expression(r.text, r.kind, &tokens);
        Calc_CheckTrigUnits(&re, &first, &second, kCalcAskRadiansForFunctions);
        EXPECT_EQ(first != 0, r.first) << r.text << " kind " << r.kind;
        EXPECT_EQ(second != 0, r.second) << r.text << " kind " << r.kind;
    }
    EXPECT_TRUE(silent.Alerts().empty());
    Calc_ForgetDeclinedRadians();
}

// Whether a function of time would be heard: a tone passes; silence,
// a constant, a slow wave ask; a loud one is reported clipped and passes.
TEST_F(CalcChecks, AudibleFunctions) {
    struct Row {
        const char* text;
        const char* said;  // in the message, when one shows
        bool answer;       // the user's, when asked
        bool result;
    };
    const Row rows[] = {
        {"sin(440*2*pi*x)", nullptr, false, true},
        {"0.01*sin(440*2*pi*x)", "too quiet", false, false},
        {"1", "not appear to oscillate", true, true},  // the user goes on
        {"sin(2*pi*x)", "very slowly", false, false},
        {"3+sin(440*2*pi*x)", "clipped", true, true},  // reported only
        {"sqrt(-1-x)", nullptr, false, true},          // never defined: nothing to check
    };
    for (const Row& r : rows) {
        GObjRef f = Function(r.text);
        ASSERT_NE(f, nullptr) << r.text;
        ScriptedResponder responder;
        if (r.said) responder.QueueAlertAnswer(r.answer);
        EXPECT_EQ(Calc_CheckAudible(f) != 0, r.result) << r.text;
        ASSERT_EQ(responder.Alerts().size(), r.said ? 1u : 0u) << r.text;
        if (r.said) {
            const std::string message = testing_support::Utf8(responder.Alerts()[0].message);
            EXPECT_NE(message.find(r.said), std::string::npos) << r.text << ": " << message;
        }
    }
    EXPECT_TRUE(Calc_CheckAudible(nullptr));
}

}  // namespace

namespace {

using CalcText = calc_fixture::ValueTest;

std::string Expand(GObjRef obj, const std::u16string& templ) {
    UniChar out[512] = {};
    const size_t n = Desc_ExpandInto(obj, reinterpret_cast<const UniChar*>(templ.data()), templ.size(), 511, out);
    return testing_support::Utf8(std::u16string(out, out + std::min<size_t>(n, 511)));
}

// Definitions as text, and what descriptions read of values: U the value
// in its units, u a parameter's step, Z a calculation's expression.
TEST_F(CalcText, DefinitionsAndDescribedValues) {
    SetUnits(kUnitsDegrees, kUnitsCentimetres);
    GObjRef a = FreePoint(0, 0), b = FreePoint(30, 40);
    GObjRef ab = Measure(kConstraintMeasurementLength, {Segment(a, b)});
    GObjRef f = Function("x^2");
    GObjRef calc = Calculation("@0*2+#1(3)", {ab, f});
    ASSERT_NE(calc, nullptr);
    GObjRef angle = Calculation("30deg");
    GObjRef step = Parameter("2cm", kGenusDistanceParameter);
    struct Row {
        GObjRef obj;
        std::u16string templ;
        std::string text;
    };
    const Row rows[] = {
        {ab, u"^U", "1.764 cm"},  // the engine number text: three decimals at most
        {angle, u"^U", "30.00°"},
        {step, u"^U and ^u", "2.00 cm and 1.00 cm"},
        {calc, u"^Z", "m[1]*2+f(3)"},  // parents by their labels
        {f, u"^Z", "x^2"},
        {ab, u"[^Z][^u]", "[][]"},  // a measurement has no expression and no step
    };
    for (const Row& r : rows) EXPECT_EQ(Expand(r.obj, r.templ), r.text) << testing_support::Utf8(r.templ);
    // A name with an operator in it is put in parentheses.
    Label_SetText(ab, u"a+b", 1);
    EXPECT_EQ(Expand(calc, u"^Z"), "(a+b)*2+f(3)");
    UniChar text[64] = {};
    const size_t n = Calc_BuildDefinitionText(f, 0, text, 63);
    EXPECT_EQ(testing_support::Utf8(std::u16string(text, text + n)), "f(x) = x^2");
    // Cut to the buffer, the full length still counted.
    EXPECT_EQ(Calc_BuildDefinitionText(f, 0, text, 3), n);
    EXPECT_EQ(Calc_BuildDefinitionText(f, 0, nullptr, 0), n);
    EXPECT_EQ(Calc_BuildFunctionName(f, 1, nullptr, 0), 2u);
}

}  // namespace

namespace {

using CalcExport = calc_fixture::ValueTest;

std::string LabelOfFunction(GObjRef obj) {
    UniChar text[kLabelTextUnits] = {};
    Label_GetText(obj, kLabelStateComposed, text, kLabelTextUnits, 1);
    return testing_support::Utf8(std::u16string(text));
}

// What the web export reads: the tokens as texts (a writer's failure stops
// the walk), blank calculations, a function's name and variable names.
TEST_F(CalcExport, TokensNamesAndBlankCalculations) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(30, 40);
    GObjRef ab = Measure(kConstraintMeasurementLength, {Segment(a, b)});
    GObjRef f = Function("x^2");
    GObjRef g = Function("#1(x)+@0", {ab, f});
    ASSERT_NE(g, nullptr);
    struct Written {
        std::vector<std::string> texts;
        size_t failAt = SIZE_MAX;
    };
    auto write = [](const UniChar* text, size_t length, void* refcon) -> TnqErr {
        auto* w = static_cast<Written*>(refcon);
        if (w->texts.size() == w->failAt) return 7;
        w->texts.push_back(testing_support::Utf8(std::u16string(text, text + length)));
        return 0;
    };
    Written all;
    ASSERT_EQ(Calc_WriteExportTokens(write, &all, g), 0u);
    // The parents numbered in order of first use.
    EXPECT_EQ(all.texts, (std::vector<std::string>{"@0(", "x", ")", "+", "@1"}));
    Written cut;
    cut.failAt = 2;
    EXPECT_EQ(Calc_WriteExportTokens(write, &cut, g), 7u);
    EXPECT_EQ(cut.texts.size(), 2u);
    struct Row {
        const char* text;
        bool blank;
    };
    const Row rows[] = {{"-0", true}, {"--0", true}, {"0", false}, {"-00", false}, {"-1", false}, {"---0", false}};
    for (const Row& r : rows) {
        GObjRef c = Calculation(r.text);
        ASSERT_NE(c, nullptr) << r.text;
        EXPECT_EQ(Calc_IsNegatedZero(c) != 0, r.blank) << r.text;
    }
    UniChar label[256], independent[256], dependent[256];
    GObjRef polar = Function("x*2", {}, RofT_FunctionExprType);
    ASSERT_TRUE(Calc_GetFunctionVariableTexts(polar, label, independent, dependent));
    EXPECT_EQ(testing_support::Utf8(std::u16string(independent)), "θ");
    EXPECT_EQ(testing_support::Utf8(std::u16string(dependent)), "r");
    EXPECT_EQ(testing_support::Utf8(std::u16string(label)), LabelOfFunction(polar));
    EXPECT_FALSE(Calc_GetFunctionVariableTexts(ab, label, independent, dependent));
}

}  // namespace
