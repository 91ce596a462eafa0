// Parameters made, recognised, stepped by the step keys in bursts, set in
// their dialog and by the New Parameter command, edited in place, and
// ordered for the tab key; a seeded run of steps, sets, undos and redos
// against a model of the values and the history.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/base/constants.h"
#include "engine/base/mem.h"
#include "engine/base/ustr.h"
#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/calc/param.h"
#include "engine/commands/dialogdata.h"
#include "engine/core/genus.h"
#include "engine/core/select.h"
#include "engine/core/undo.h"
#include "engine/interact/key.h"
#include "engine/interact/motion.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/textobj.h"
#include "platform/responder.h"
#include "tests/engine/calc/calc_fixture.h"
#include "tests/engine/calc/calc_text.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"

using testing_support::Utf8;

namespace {

class ParamEdit : public calc_fixture::ValueTest {
protected:
    static std::string LabelOf(GObjRef obj) {
        UniChar text[kLabelTextUnits] = {};
        Label_GetText(obj, kLabelStateShown, text, kLabelTextUnits, 1);
        return Utf8(std::u16string(text));
    }
    static void Select(std::initializer_list<GObjRef> objects) {
        Sel_DeselectAll();
        for (GObjRef obj : objects) Sel_SelectObject(obj);
    }
    static int CountCalculations(Sketch* s) {
        int n = 0;
        for (GObjRef obj = s->firstGObj; obj; obj = obj->nextGObj) n += obj->d.kind == kKindCalculation;
        return n;
    }
};

// Which programs are a parameter's: a constant with or without units,
// maybe negated, or a mantissa times 10 to a power.
TEST_F(ParamEdit, ParameterExpressions) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(30, 40);
    GObjRef length = Measure(kConstraintMeasurementLength, {Segment(a, b)});
    struct Row {
        const char* text;
        bool parameter;
    };
    const Row rows[] = {
        {"3", true},          {"-2.5", true},        {"3cm", true},         {"30deg", true},
        {"1*10^-21", true},   {"-4cm*10^3", true},   {"1+2", false},        {"2*3", false},
        {"2^3", false},       {"sqrt(4)", false},    {"3*10^2*2", false},   {"3*10^(2cm)", false},
    };
    for (const Row& r : rows) {
        GObjRef c = Calculation(r.text);
        ASSERT_NE(c, nullptr) << r.text;
        EXPECT_EQ(Param_IsParameterExpression(c) != 0, r.parameter) << r.text;
    }
    EXPECT_FALSE(Param_IsParameterExpression(Calculation("@0", {length})));
    EXPECT_FALSE(Param_IsParameterExpression(Function("x")));
    EXPECT_FALSE(Param_IsParameterExpression(length));
    EXPECT_FALSE(Param_IsParameterExpression(nullptr));
}

// New parameters without undo: genus, value, default motion, shown by name,
// hidden as asked; the definition applied takes the genus of the constant.
TEST_F(ParamEdit, NewParametersAndTheirDefinition) {
    SetUnits(kUnitsDegrees, kUnitsCentimetres);
    struct Row {
        uint32_t genus;
        double value;
        double maximum;  // of the default domain, in the sketch's units
        std::string text;
    };
    const Row rows[] = {
        {kGenusParameter, 2.5, 100, "t[1] = 2.50"},
        {kGenusAngleParameter, 30, 360, "t[2] = 30.00°"},
        {kGenusDistanceParameter, 3, 100, "t[3] = 3.00 cm"},
    };
    for (const Row& r : rows) {
        GObjRef p = Param_New(0, r.genus, r.value);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->d.genus, r.genus);
        EXPECT_DOUBLE_EQ(Param_GetValue(p), r.value);
        EXPECT_TRUE(Param_IsParameterExpression(p));
        Param_ApplyDefinition(p, 1, 0, 2);
        EXPECT_EQ(p->d.genus, r.genus);
        EXPECT_EQ(Measure_GetLabelMode(p), kMeasureLabelFromName);
        EXPECT_EQ(Text(p), r.text);
        double hi = 0;
        Param_GetAnimationSettings(p, nullptr, &hi, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        EXPECT_NEAR(hi, r.maximum, 1e-9);
    }
    GObjRef hidden = Param_New(1, kGenusParameter, 1);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->d.hidden, 1u);
    EXPECT_EQ(Param_New(0, kGenusParameter, NAN), nullptr);
    // Digits give the precision (at most 5) and, for a scalar, the step.
    GObjRef p = Param_New(0, kGenusParameter, 1);
    Measure_Data(p)->precision = 9;
    Param_ApplyDefinition(p, 0, 1, 7);
    EXPECT_EQ(Measure_Data(p)->precision, 5u);
    // An edit that makes a distance of a scalar changes the genus.
    GObjRef edited = Calculation("2cm");
    edited->d.genus = kGenusParameter;
    Param_ApplyDefinition(edited, 0, 0, -1);
    EXPECT_EQ(edited->d.genus, kGenusDistanceParameter);
}

// Stepping one parameter: with or without undo, selecting it or keeping
// the selection exactly; the dependents follow.
TEST_F(ParamEdit, StepValueKeepsOrTakesTheSelection) {
    GObjRef p = Param_New(0, kGenusParameter, 1);
    GObjRef twice = Calculation("@0*2", {p});
    GObjRef other = FreePoint(5, 5);
    struct Row {
        Bool select, undoable;
        double steps;
        bool onlyParameterSelected;  // else the other point alone
    };
    const Row rows[] = {{0, 0, 2, false}, {1, 0, -1, true}, {0, 1, 3, false}, {1, 1, 1, true}};
    double value = 1;
    for (const Row& r : rows) {
        Select({other});
        Param_StepValue(p, r.select, r.undoable, r.steps);
        value += r.steps;
        EXPECT_EQ(Param_GetValue(p), value);
        EXPECT_EQ(Value(twice), 2 * value);
        EXPECT_EQ(Sel_IsSelected(p) != 0, r.onlyParameterSelected || (r.select && r.undoable));
        if (!r.onlyParameterSelected) {
            EXPECT_TRUE(Sel_IsSelected(other));
        }
    }
    // Two steps had undo.
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(Param_GetValue(p), value - 1);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(Param_GetValue(p), value - 4);
    EXPECT_EQ(Undo_Step(1), 101u);
    // Not a parameter: nothing.
    Param_StepValue(twice, 1, 1, 1);
    EXPECT_EQ(Undo_Step(1), 101u);
}

// The step keys: a burst of presses on the selected parameters is one undo
// step; a pause of 45 ticks, a change of direction or of the selection
// starts another.
TEST_F(ParamEdit, StepPressesInBurstsAreOneStepEach) {
    testing_support::TestClock clock;
    GObjRef p = Param_New(0, kGenusParameter, 0);
    GObjRef q = Param_New(0, kGenusDistanceParameter, 1);
    GObjRef sum = Calculation("@0+@1", {p, q});
    ASSERT_NE(sum, nullptr);
    Select({p, q});
    for (int i = 0; i < 3; ++i) {
        Param_StepSelected(1);
        clock.Advance(44);
    }
    EXPECT_EQ(Param_GetValue(p), 3);
    EXPECT_DOUBLE_EQ(Param_GetValue(q), 4);  // one centimetre a step by default
    // The value motions that named what the step holds are gone.
    EXPECT_EQ(Motion_RunningCount(), 0);
    EXPECT_EQ(sketch->idle.motion.activeMotions, nullptr);
    EXPECT_DOUBLE_EQ(Value(sum), 7);
    clock.Advance(1);  // 45 ticks: the next press is a burst of its own
    Param_StepSelected(1);
    Param_StepSelected(0);  // the other direction: another
    Param_StepSelected(0);
    Select({p});            // another selection: another
    Param_StepSelected(0);
    EXPECT_EQ(Param_GetValue(p), 1);
    EXPECT_DOUBLE_EQ(Param_GetValue(q), 3);
    const std::vector<std::pair<double, double>> before = {{2, 3}, {4, 5}, {3, 4}, {0, 1}};
    for (const auto& [pv, qv] : before) {
        ASSERT_EQ(Undo_Step(1), 0u);
        EXPECT_DOUBLE_EQ(Param_GetValue(p), pv);
        EXPECT_DOUBLE_EQ(Param_GetValue(q), qv);
    }
    EXPECT_DOUBLE_EQ(Value(sum), 1);
    EXPECT_EQ(Undo_Step(1), 101u);
    ASSERT_EQ(Undo_Step(0), 0u);
    EXPECT_DOUBLE_EQ(Param_GetValue(p), 3);
    EXPECT_DOUBLE_EQ(Param_GetValue(q), 4);
    EXPECT_DOUBLE_EQ(Value(sum), 7);
    // Nothing selected, or no parameter among it: nothing.
    Select({sum});
    Param_StepSelected(1);
    EXPECT_DOUBLE_EQ(Value(sum), 7);
}

// The + and - keys step the selected parameters of the front sketch.
TEST_F(ParamEdit, PlusAndMinusKeysStepTheSelectedParameters) {
    testing_support::TestClock clock;
    Sketch_ActivateFront();
    GObjRef p = Param_New(0, kGenusParameter, 5);
    GObjRef point = FreePoint(1, 1);
    struct Row {
        std::vector<GObjRef> selected;
        char16_t key;
        bool handled;
        double value;
    };
    const Row rows[] = {{{p}, u'+', true, 6},     {{p, point}, u'-', true, 5}, {{point}, u'+', false, 5},
                        {{}, u'-', false, 5},     {{p}, u'a', false, 5},       {{p}, u'-', true, 4}};
    for (const Row& r : rows) {
        Sel_DeselectAll();
        for (GObjRef obj : r.selected) Sel_SelectObject(obj);
        EXPECT_EQ(Key_TypeCharacter(r.key) != 0, r.handled) << static_cast<char>(r.key);
        EXPECT_EQ(Param_GetValue(p), r.value);
    }
}

// The dialog for a new parameter: what it shows, the value it hands back
// as tokens with the unit chosen; cancel hands back nothing.
TEST_F(ParamEdit, TheDialogOfANewParameter) {
    struct Row {
        double value;
        int64_t unitKind;
        const char* tokens;
    };
    const Row rows[] = {{3, kParamUnitDistance, "3cm"}, {0.5, kParamUnitAngle, "0.5rad"}, {-7, kParamUnitScalar, "-7"}};
    for (const Row& r : rows) {
        ScriptedResponder responder;
        responder.QueueDialogAnswer([&](uint32_t kind, DialogDataRecord* data, ScriptedResponder::DialogChangeProc) {
            EXPECT_EQ(kind, kDlgKindParameter);
            EXPECT_EQ(Utf8(std::u16string(static_cast<const UniChar*>(data[kParamFieldLabel].d.p))), "t[1]");
            EXPECT_EQ(Utf8(std::u16string(static_cast<const UniChar*>(data[kParamFieldTitle].d.p))), "New Parameter");
            EXPECT_EQ(data[kParamFieldValue].d.f, 1.0);
            EXPECT_EQ(data[kParamFieldPrecision].d.i, 2);
            EXPECT_EQ(data[kParamFieldUnitKind].d.i, kParamUnitScalar);
            EXPECT_EQ(data[kParamFieldEditable].d.i, 1);
            data[kParamFieldValue].d.f = r.value;
            data[kParamFieldUnitKind].d.i = r.unitKind;
            data[kParamFieldPrecision].d.i = 99;  // the dialog's answers are checked
            return true;
        });
        DialogDataRecord scratch[kParamFieldCount];
        UniChar label[kLabelTextUnits] = {u't', u'[', u'1', u']', 0};
        CalcExpression e{};
        uint32_t precision = 0;
        ASSERT_TRUE(Param_RunDialog(nullptr, scratch, &e, label, &precision, kLabelTextUnits));
        EXPECT_EQ(precision, 5u);
        EXPECT_EQ(std::vector<uint16_t>(e.tokens, e.tokens + e.tokenCount), calc_text::Tokens(r.tokens)) << r.tokens;
        Mem_Free(e.tokens);
        ASSERT_EQ(responder.Dialogs().size(), 1u);
        EXPECT_EQ(responder.Dialogs()[0].helpContext, 45u);
    }
    ScriptedResponder responder;
    responder.QueueDialogAnswer([](uint32_t, DialogDataRecord*, ScriptedResponder::DialogChangeProc) { return false; });
    DialogDataRecord scratch[kParamFieldCount];
    UniChar label[kLabelTextUnits] = {u'a', 0};
    CalcExpression e{};
    EXPECT_FALSE(Param_RunDialog(nullptr, scratch, &e, label, nullptr, kLabelTextUnits));
    EXPECT_EQ(e.tokens, nullptr);
}

// Editing a parameter's value in its dialog: a new name and a new value,
// the value as one undo step; the precision chosen shows.
TEST_F(ParamEdit, TheDialogOfAParameter) {
    GObjRef p = Param_New(0, kGenusParameter, 2);
    Param_ApplyDefinition(p, 1, 0, 1);
    ASSERT_EQ(LabelOf(p), "t[1]");
    ScriptedResponder responder;
    responder.QueueDialogAnswer([](uint32_t, DialogDataRecord* data, ScriptedResponder::DialogChangeProc) {
        EXPECT_EQ(Utf8(std::u16string(static_cast<const UniChar*>(data[kParamFieldTitle].d.p))),
                  "Edit Parameter Value");
        EXPECT_EQ(data[kParamFieldValue].d.f, 2.0);
        EXPECT_EQ(data[kParamFieldPrecision].d.i, 1);
        auto* text = static_cast<UniChar*>(data[kParamFieldLabel].d.p);
        text[0] = u'k';
        text[1] = 0;
        data[kParamFieldValue].d.f = 4.25;
        data[kParamFieldPrecision].d.i = 3;
        return true;
    });
    Param_OpenValueEditor(p);
    EXPECT_EQ(responder.Dialogs().at(0).helpContext, 44u);
    EXPECT_EQ(LabelOf(p), "k");
    EXPECT_EQ(Param_GetValue(p), 4.25);
    EXPECT_EQ(Text(p), "k = 4.250");
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(Param_GetValue(p), 2);
    // What the dialog hands back is checked: a value that is not finite, an
    // unterminated name, a precision and a unit kind out of range.
    ScriptedResponder hostile;
    hostile.QueueDialogAnswer([](uint32_t, DialogDataRecord* data, ScriptedResponder::DialogChangeProc) {
        auto* text = static_cast<UniChar*>(data[kParamFieldLabel].d.p);
        for (int64_t i = 0; i < data[kParamFieldLabel].maxVal; ++i) text[i] = u'z';
        data[kParamFieldValue].d.f = NAN;
        data[kParamFieldPrecision].d.i = -4;
        data[kParamFieldUnitKind].d.i = 77;
        return true;
    });
    Param_OpenValueEditor(p);
    EXPECT_EQ(Param_GetValue(p), 2);
    EXPECT_EQ(Measure_Data(p)->precision, 0u);
    EXPECT_EQ(LabelOf(p).size(), kLabelTextUnits - 1);
    hostile.QueueDialogAnswer([](uint32_t, DialogDataRecord* data, ScriptedResponder::DialogChangeProc) {
        data[kParamFieldValue].d.f = INFINITY;
        return true;
    });
    DialogDataRecord scratch[kParamFieldCount];
    UniChar label[kLabelTextUnits] = {u'a', 0};
    CalcExpression e{};
    EXPECT_FALSE(Param_RunDialog(nullptr, scratch, &e, label, nullptr, kLabelTextUnits));
    EXPECT_EQ(e.tokens, nullptr);
}

// The New Parameter command: one undoable construction, named as the user
// typed, with the precision chosen; a cancel makes nothing and takes back
// the name it proposed.
TEST_F(ParamEdit, TheNewParameterCommand) {
    const int before = CountCalculations(sketch);
    {
        ScriptedResponder responder;
        responder.QueueDialogAnswer([](uint32_t, DialogDataRecord*, ScriptedResponder::DialogChangeProc) { return false; });
        UIC_NewParameter_actionProc(8);
    }
    EXPECT_EQ(CountCalculations(sketch), before);
    for (const char16_t* typed : {u"t[1]", u"speed"}) {
        ScriptedResponder responder;
        responder.QueueDialogAnswer([&](uint32_t, DialogDataRecord* data, ScriptedResponder::DialogChangeProc) {
            // The cancelled proposal was taken back.
            EXPECT_EQ(Utf8(std::u16string(static_cast<const UniChar*>(data[kParamFieldLabel].d.p))),
                      typed[0] == u't' ? "t[1]" : "t[2]");
            UStr_CopyLimited(static_cast<UniChar*>(data[kParamFieldLabel].d.p), typed, kLabelTextUnits);
            data[kParamFieldValue].d.f = 2;
            data[kParamFieldPrecision].d.i = 3;
            return true;
        });
        UIC_NewParameter_actionProc(8);
    }
    ASSERT_EQ(CountCalculations(sketch), before + 2);
    GObjRef made = sketch->lastGObj;
    EXPECT_TRUE(GObj_IsParameter(made));
    EXPECT_TRUE(Sel_IsSelected(made));
    EXPECT_EQ(Sel_Count(), 1u);
    EXPECT_EQ(LabelOf(made), "speed");
    EXPECT_EQ(Text(made), "speed = 2.000");
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(CountCalculations(sketch), before + 1);
    ASSERT_EQ(Undo_Step(0), 0u);
    EXPECT_EQ(CountCalculations(sketch), before + 2);
}

// In-place editing: the value's text at its precision; a typed expression
// is set as one undo step, text that is no number changes nothing.
TEST_F(ParamEdit, EditingTheValueInPlace) {
    GObjRef p = Param_New(0, kGenusParameter, 2.5);
    Measure_Data(p)->precision = 2;
    MFS_NodeStruct* text = Param_NewValueText(p);
    ASSERT_NE(text, nullptr);
    MFS_WriteOptions options{};
    options.flags = kMFSWritePlainText;
    options.encoding = 9;
    std::string written(static_cast<size_t>(MFSTemplate_Write(text, nullptr, &options)), '\0');
    MFSTemplate_Write(text, written.data(), &options);
    EXPECT_EQ(written, "2.50");
    MFS_DisposeNode(text);
    struct Row {
        const char16_t* typed;
        bool accepted;
        double value;
    };
    // The calculator's pi is its own constant.
    const Row rows[] = {{u"pi/2", true, tnq::kPi / 2}, {u"abc", false, tnq::kPi / 2}, {u"3*(1+1)", true, 6}, {u"6", true, 6}};
    for (const Row& r : rows) {
        MFS_NodeStruct* edited = MFS_NewTextNode(reinterpret_cast<const UniChar*>(r.typed),
                                                 static_cast<int32_t>(std::u16string(r.typed).size()), nullptr);
        EXPECT_EQ(Param_CommitEditedValue(p, edited) != 0, r.accepted) << Utf8(std::u16string(r.typed));
        EXPECT_DOUBLE_EQ(Param_GetValue(p), r.value);
    }
    EXPECT_FALSE(Param_CommitEditedValue(p, nullptr));
    // Two values were set, each one step.
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_DOUBLE_EQ(Param_GetValue(p), tnq::kPi / 2);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_DOUBLE_EQ(Param_GetValue(p), 2.5);
    EXPECT_EQ(Undo_Step(1), 101u);
}

// Value fields in the tab order: only shown parameters editable in the
// sketch take the focus; the order goes by left edge, then by top edge.
TEST_F(ParamEdit, ValueFieldsInTheTabOrder) {
    auto editable = [&](double value) {
        GObjRef p = Param_New(0, kGenusParameter, value);
        Calc_Data(p)->inSketchEditable = 1;
        Measure_ResetLinks(p);
        GObj_Recompute(p, nullptr, 1);
        return p;
    };
    GObjRef upper = editable(1);
    GObjRef lower = editable(2);
    GObjRef plain = Param_New(0, kGenusParameter, 3);
    INT_Rect a{}, b{};
    ASSERT_TRUE(TextObj_GetLinkRect(upper, 7, &a));
    ASSERT_TRUE(TextObj_GetLinkRect(lower, 7, &b));
    ASSERT_EQ(a.left, b.left) << "new values are placed in a column";
    ASSERT_LT(a.top, b.top);
    EXPECT_TRUE(Param_CanTakeTabFocus(upper));
    EXPECT_TRUE(Param_CanTakeTabFocus(lower));
    EXPECT_FALSE(Param_CanTakeTabFocus(plain));
    EXPECT_TRUE(Param_TabOrderBefore(upper, lower));
    EXPECT_FALSE(Param_TabOrderBefore(lower, upper));
    EXPECT_EQ(Param_TabDistance(nullptr, upper),
              a.left + a.top - (sketch->d.sketchRect.left + sketch->d.sketchRect.top));
    // Below: the vertical gap from the bottom; the horizontal one from the left.
    EXPECT_EQ(Param_TabDistance(upper, lower), std::max(std::abs(b.top - a.bottom), 0));
    GObj_SetHiddenState(upper, 1, 0);
    EXPECT_FALSE(Param_CanTakeTabFocus(upper));
}

// A seeded run of presses, sets, selections, undos and redos: the values
// follow a model of the history, one entry per step and a burst of
// presses sharing one.
TEST_F(ParamEdit, SeededRunAgainstAModel) {
    testing_support::TestClock clock;
    GObjRef p = Param_New(0, kGenusParameter, 0);
    GObjRef q = Param_New(0, kGenusParameter, 10);
    GObjRef sum = Calculation("@0+@1", {p, q});
    using Values = std::pair<double, double>;
    std::vector<Values> history{{0, 10}};
    size_t at = 0;
    struct Press {
        uint32_t stability = ~0u;
        bool up = false;
        uint64_t deadline = 0;
    } last;
    std::mt19937 random(2117);
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const int op = static_cast<int>(random() % 6);
        if (op == 0) {
            Select({p, q});
        } else if (op == 1 || op == 2) {
            clock.Advance(random() % 60);
            const bool up = op == 1;
            const bool onP = Sel_IsSelected(p), onQ = Sel_IsSelected(q);
            const bool burst = last.stability == sketch->selectionStability && last.up == up &&
                               clock.Ticks() < last.deadline;
            Param_StepSelected(up);
            if (!onP && !onQ) continue;
            if (!burst) {
                history.resize(at + 1);
                history.push_back(history[at]);
                ++at;
            }
            const double d = up ? 1 : -1;
            if (onP) history[at].first += d;
            if (onQ) history[at].second += d;
            last = {sketch->selectionStability, up, clock.Ticks() + 45};
        } else if (op == 3) {
            const double v = static_cast<double>(static_cast<int>(random() % 41) - 20) / 2;
            const bool first = random() % 2 == 0;
            ASSERT_TRUE(Param_SetValue(first ? p : q, 1, v));
            history.resize(at + 1);
            history.push_back(history[at]);
            ++at;
            (first ? history[at].first : history[at].second) = v;
        } else if (op == 4) {
            const TnqErr err = Undo_Step(1);
            EXPECT_EQ(err, at > 0 ? 0u : 101u);
            if (at > 0) --at;
        } else {
            const TnqErr err = Undo_Step(0);
            EXPECT_EQ(err, at + 1 < history.size() ? 0u : 101u);
            if (at + 1 < history.size()) ++at;
        }
        ASSERT_DOUBLE_EQ(Param_GetValue(p), history[at].first);
        ASSERT_DOUBLE_EQ(Param_GetValue(q), history[at].second);
        ASSERT_DOUBLE_EQ(Value(sum), history[at].first + history[at].second);
    }
}

}  // namespace
