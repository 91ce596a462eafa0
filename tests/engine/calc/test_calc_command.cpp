// The Calculate command: new calculations and functions, edits of the
// selected one, parameters' definitions, through a calculator run that
// plays the user (the window's tokens, clicks on values, OK or Cancel).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/calc/param.h"
#include "engine/core/genus.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/undo.h"
#include "engine/mfs/label.h"
#include "platform/responder.h"
#include "tests/engine/calc/calc_fixture.h"
#include "tests/engine/calc/calc_text.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"

using testing_support::Utf8;

namespace {

// What the user does in the calculator window, and what it saw.
struct CalculatorRun {
    std::function<bool(CalcEditSession&)> play;
    uint32_t title = 0;
    std::vector<uint16_t> tokens;
    std::string owner;
    int runs = 0;
};
CalculatorRun* gRun = nullptr;

Bool PlayUser(uint32_t title) {
    if (!gRun) return 0;
    CalcEditSession s = CalcEdit_Session();
    if (!s.tokens) return 0;
    ++gRun->runs;
    gRun->title = title;
    gRun->tokens = *s.tokens;
    gRun->owner = Utf8(std::u16string(s.owner));
    return gRun->play(s) ? 1 : 0;
}

class CalcCommand : public calc_fixture::ValueTest {
protected:
    void SetUp() override {
        ValueTest::SetUp();
        Calc_SetCalculatorRunner(PlayUser);
    }
    void TearDown() override {
        Calc_SetCalculatorRunner(nullptr);
        gRun = nullptr;
        ValueTest::TearDown();
    }
    // Runs the command with the user typing text (OK), or cancelling (null).
    CalculatorRun Calculate(uint32_t argument, const char* text, std::function<void(CalcEditSession&)> also = nullptr) {
        CalculatorRun run;
        run.play = [=](CalcEditSession& s) {
            if (also) also(s);
            if (!text) return false;
            if (text[0]) *s.tokens = calc_text::Tokens(text);  // "": what the user did stays
            return true;
        };
        gRun = &run;
        UIC_Calculate_actionProc(argument);
        gRun = nullptr;
        return run;
    }
    static void Select(std::initializer_list<GObjRef> objects) {
        Sel_DeselectAll();
        for (GObjRef obj : objects) Sel_SelectObject(obj);
    }
    std::vector<GObjRef> Calculations() const {
        std::vector<GObjRef> out;
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj)
            if (obj->d.kind == kKindCalculation) out.push_back(obj);
        return out;
    }
    static std::string LabelOf(GObjRef obj) {
        UniChar text[kLabelTextUnits] = {};
        Label_GetText(obj, kLabelStateShown, text, kLabelTextUnits, 1);
        return Utf8(std::u16string(text));
    }
};

// New calculations of the selected values, functions named by their own
// sequence: one construction step each, the result selected; the title
// of each run; a cancel makes nothing and takes its name back.
TEST_F(CalcCommand, NewCalculationsAndFunctions) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(30, 40);
    GObjRef length = Measure(kConstraintMeasurementLength, {Segment(a, b)});
    struct Row {
        uint32_t argument;
        const char* text;  // null: cancelled
        uint32_t title;
        const char* owner;
        uint32_t genus;
        double value;      // NaN for a function
    };
    const Row rows[] = {
        {0, "@0*2", 40, "", kGenusDistanceMeasurement, 2 * Value(length)},
        {1, nullptr, 41, "f", 0, 0},
        {1, "x^2", 41, "f", kGenusFunction, NAN},
        {0, "(1+2", 40, "", kGenusPlainMeasurement, 3},  // closed for the user
        {0, "1+", 40, "", 0, 0},                         // does not compile: nothing
        {1, "x+1", 41, "g", kGenusFunction, NAN},
        {0, "7", 40, "", kGenusParameter, 7},  // a single number is a parameter
        {0, "2cm", 40, "", kGenusDistanceParameter, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text ? r.text : "cancel");
        Select({length});
        const size_t before = Calculations().size();
        const CalculatorRun run = Calculate(r.argument, r.text);
        EXPECT_EQ(run.runs, 1);
        EXPECT_EQ(run.title, r.title);
        EXPECT_EQ(run.owner, r.owner);
        EXPECT_TRUE(run.tokens.empty());
        const std::vector<GObjRef> now = Calculations();
        if (r.genus == 0) {
            EXPECT_EQ(now.size(), before);
            continue;
        }
        ASSERT_EQ(now.size(), before + 1);
        GObjRef made = now.back();
        EXPECT_EQ(made->d.genus, r.genus);
        EXPECT_TRUE(Sel_IsSelected(made));
        EXPECT_EQ(Sel_Count(), 1u);
        if (r.genus == kGenusFunction) {
            EXPECT_EQ(LabelOf(made), r.owner);
        } else {
            EXPECT_NEAR(Value(made), r.value, 1e-12);
        }
        // One step.
        ASSERT_EQ(Undo_Step(1), 0u);
        EXPECT_EQ(Calculations().size(), before);
        ASSERT_EQ(Undo_Step(0), 0u);
        EXPECT_EQ(Calculations().size(), before + 1);
    }
    EXPECT_EQ(Role_GetSlotState(kCalcSlotClickableValue), 0u);
}

// Clicks while the window runs: only values that do not depend on the
// edited object may be clicked; a clicked value joins the parents.
TEST_F(CalcCommand, EditsTakeClickedValuesAsOneStep) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(30, 40), c = FreePoint(90, 120);
    GObjRef ab = Measure(kConstraintMeasurementLength, {Segment(a, b)});
    GObjRef ac = Measure(kConstraintMeasurementLength, {Segment(a, c)});
    GObjRef calc = Calculation("@0+1", {ab});
    GObjRef dependent = Calculation("@0*3", {calc});
    Select({calc});
    bool clickable[4] = {};
    const CalculatorRun run = Calculate(2, "@0+@1", [&](CalcEditSession& s) {
        clickable[0] = Role_ObjectHasRole(kCalcSlotClickableValue, ab);
        clickable[1] = Role_ObjectHasRole(kCalcSlotClickableValue, ac);
        clickable[2] = Role_ObjectHasRole(kCalcSlotClickableValue, calc);
        clickable[3] = Role_ObjectHasRole(kCalcSlotClickableValue, dependent);
        GObjList_Append(s.parents, ac);  // the user clicks on ac
    });
    EXPECT_EQ(run.title, 42u);
    EXPECT_EQ(run.tokens, calc_text::Tokens("@0+1"));
    EXPECT_TRUE(clickable[0]);
    EXPECT_TRUE(clickable[1]);
    EXPECT_FALSE(clickable[2]);
    EXPECT_FALSE(clickable[3]);
    EXPECT_EQ(Role_GetSlotState(kCalcSlotClickableValue), 0u);
    EXPECT_NEAR(Value(calc), Value(ab) + Value(ac), 1e-12);
    EXPECT_NEAR(Value(dependent), 3 * Value(calc), 1e-12);
    EXPECT_EQ(GObjList_Count(calc->parents), 2u);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_NEAR(Value(calc), Value(ab) + 1, 1e-12);
    EXPECT_EQ(GObjList_Count(calc->parents), 1u);
    // A failed compile or a cancel keeps the expression.
    for (const char* text : {"@0+", static_cast<const char*>(nullptr)}) {
        Select({calc});
        Calculate(2, text);
        EXPECT_EQ(TokensOf(calc), calc_text::Tokens("@0+1"));
    }
}

// Derivatives and data-defined functions are not edited: their messages.
TEST_F(CalcCommand, SomeFunctionsAreNotEdited) {
    for (uint32_t genus : {kGenusDerivative, kGenusApproximateDerivative, kGenusDataDefinedFunction}) {
        GObjRef f = Function("x");
        f->d.genus = genus;
        Select({f});
        ScriptedResponder responder;
        responder.QueueAlertAnswer(true);
        const CalculatorRun run = Calculate(3, "x+1");
        EXPECT_EQ(run.runs, 0);
        ASSERT_EQ(responder.Alerts().size(), 1u) << genus;
        EXPECT_EQ(TokensOf(f), calc_text::Tokens("x"));
    }
}

// A parameter's definition edited: its units give its genus; the new
// parameter command is argument 8.
TEST_F(CalcCommand, AParametersDefinition) {
    GObjRef p = Param_New(0, kGenusParameter, 3);
    Param_ApplyDefinition(p, 1, 0, -1);
    Select({p});
    const CalculatorRun run = Calculate(10, "5cm");
    EXPECT_EQ(run.title, 44u);
    EXPECT_EQ(run.owner, LabelOf(p));
    EXPECT_EQ(p->d.genus, kGenusDistanceParameter);
    EXPECT_EQ(Param_GetValue(p), 5);
    ScriptedResponder responder;
    responder.QueueDialogAnswer([](uint32_t kind, DialogDataRecord*, ScriptedResponder::DialogChangeProc) {
        EXPECT_EQ(kind, kDlgKindParameter);
        return false;
    });
    UIC_Calculate_actionProc(8);
    EXPECT_EQ(responder.Dialogs().size(), 1u);
}

// The calculator's New Parameter key: the parameter it makes joins the
// parents and the command's one step; a cancelled command takes it away.
TEST_F(CalcCommand, ParametersMadeFromTheKeypad) {
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        const size_t before = Calculations().size();
        ScriptedResponder responder;
        responder.QueueDialogAnswer([](uint32_t, DialogDataRecord* data, ScriptedResponder::DialogChangeProc) {
            data[kParamFieldValue].d.f = 4;
            return true;
        });
        uint16_t token = 0;
        Sel_DeselectAll();
        Calculate(0, confirm ? "" : nullptr, [&](CalcEditSession& s) {
            token = Calc_NewParameterFromKeypad(s.parents);
            s.tokens->assign({token, kCalcTokenTimes, 2});
        });
        EXPECT_EQ(token, kCalcValueGroup | 0);
        EXPECT_EQ(Role_GetSlotState(kCalcSlotMadeInCommand), 0u);
        if (!confirm) {
            EXPECT_EQ(Calculations().size(), before);
            continue;
        }
        // The runner typed nothing more: the tokens it set stay.
        ASSERT_EQ(Calculations().size(), before + 2);
        GObjRef parameter = Calculations()[before];
        GObjRef product = Calculations()[before + 1];
        EXPECT_TRUE(GObj_IsParameter(parameter));
        EXPECT_EQ(Param_GetValue(parameter), 4);
        EXPECT_EQ(Value(product), 8);
        ASSERT_EQ(Undo_Step(1), 0u);
        EXPECT_EQ(Calculations().size(), before);
        ASSERT_EQ(Undo_Step(0), 0u);
        EXPECT_EQ(Calculations().size(), before + 2);
    }
    // Cancelled in its dialog: no token.
    ScriptedResponder responder;
    responder.QueueDialogAnswer([](uint32_t, DialogDataRecord*, ScriptedResponder::DialogChangeProc) { return false; });
    GObjListHandle parents = 0;
    EXPECT_EQ(Calc_NewParameterFromKeypad(&parents), 0);
    EXPECT_EQ(parents, 0u);
}

}  // namespace
