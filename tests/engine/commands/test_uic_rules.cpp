// The enable-rule interpreter: every opcode on rules made by the builder,
// the no-sketch skip, title offsets, the moved context bits, and rules that
// are broken.
#include <gtest/gtest.h>

#include "engine/commands/uic_rulebuild.h"
#include "tests/engine/commands/commands_fixture.h"

namespace {

using namespace uic_rule;
using commands_testing::CommandsTest;

// A plain rule-driven command (group 1, no flags) to interpret rules for.
constexpr uint32_t kPlainCommand = 3;
// Animate: flag 0x08, the context bits come from the argument.
constexpr uint32_t kContextCommand = 28;
constexpr uint32_t kMotionController = 105;

struct Answer {
    Bool enabled;
    uint32_t title;
    uint32_t format;
    uint32_t slot;
    uint64_t argument;
};

Answer Interpret(const Rule& rule, uint32_t command = kPlainCommand, size_t size = 0) {
    Answer a{};
    a.enabled = UIC_InterpretRule(rule.bytes, size ? size : rule.size, command, -1, &a.title, &a.format, &a.slot,
                                  &a.argument);
    return a;
}

class UICRules : public CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        a = FreePoint(10, 10);
        b = FreePoint(100, 10);
        s = Segment(FreePoint(0, 50), FreePoint(100, 50));
        Select({a, b, s});
        UIC_AnalyseSelection();
    }
    GObjRef a = nullptr, b = nullptr, s = nullptr;
};

// Each condition opcode, as the first clause of a rule whose second clause
// answers "off".
TEST_F(UICRules, EveryConditionOpcodeDecidesItsClause) {
    struct Case {
        const char* what;
        Operation condition;
        bool holds;
    };
    const Case cases[] = {
        {"op 1: equal", N(4) == 2, true},
        {"op 1: equal fails", N(4) == 3, false},
        {"op 1: at least", N(1) >= 3, true},
        {"op 1: at least fails", N(1) >= 4, false},
        {"op 1: at most", N(14) <= 1, true},
        {"op 1: at most fails", N(4) <= 1, false},
        {"op 1: counts below the genus", N(2) == 3, true},
        {"op 2: plus k", N(1) == N(4) + 1, true},
        {"op 2: plus k fails", N(1) == N(4) + 2, false},
        {"op 3: flag set", Flag(kUICFlagSomeHaveParents), true},
        {"op 3: flag clear", Flag(kUICFlagTwoDistinctPoints), false},
        {"op 4: not flag", !Flag(kUICFlagShift), true},
        {"op 4: not flag fails", !Flag(kUICFlagSomeHaveParents), false},
        {"op 5: intersections", Isect(0), true},
        {"op 5: intersections fail", Isect(1), false},
        {"op 6: predicate", Pred(1), true},
        {"op 6: predicate fails", Pred(6), false},
        {"op 8: not predicate", !Pred(6), true},
        {"op 8: not predicate fails", !Pred(1), false},
        {"op 7: sum", N(1) == N(4) + N(14), true},
        {"op 7: one genus", N(7) == N(14), true},
        {"op 7: sum fails", N(1) == N(4) + N(7) + N(14), false},
        {"op 10: sum at least", N(4) + N(14) >= 3, true},
        {"op 10: sum at least fails", N(4) + N(22) >= 3, false},
    };
    for (const Case& c : cases) {
        const Rule rule = MakeRule({If({c.condition}, Show(13).Fmt(1).Run(1, 2)), Else(Show(14).Off(7, 9))});
        const Answer got = Interpret(rule);
        EXPECT_EQ(got.enabled, c.holds ? 1 : 0) << c.what;
        EXPECT_EQ(got.title, c.holds ? 13u : 14u) << c.what;
        EXPECT_EQ(got.format, c.holds ? 1u : 0u) << c.what;
        EXPECT_EQ(got.slot, c.holds ? 1u : 7u) << c.what;
        EXPECT_EQ(got.argument, c.holds ? 2u : 9u) << c.what;
    }
}

// All conditions of a clause must hold; the first failing one moves on.
TEST_F(UICRules, ClausesAreTriedInOrder) {
    const Rule rule = MakeRule({
        If({N(4) == 2, Flag(kUICFlagTwoDistinctPoints)}, Show(1).Run(1, 1)),
        If({N(4) == 2, N(14) == 1}, Show(2).Run(2, 2)),
        If({N(1) >= 1}, Show(3).Run(3, 3)),
        Else(Show(4).Off()),
    });
    EXPECT_EQ(Interpret(rule).title, 2u);
}

TEST_F(UICRules, TitlesFrom256OnAndBigEndianArguments) {
    const Rule rule = MakeRule({Else(Show(283).Fmt(10).Run(81, 0x1234))});
    EXPECT_EQ(rule.bytes[2], 283 - 256);
    EXPECT_EQ(rule.bytes[3], 10 | 0x80);
    const Answer got = Interpret(rule);
    EXPECT_EQ(got.title, 283u);
    EXPECT_EQ(got.format, 10u);
    EXPECT_EQ(got.argument, 0x1234u);
}

// With flag 0x08 the context bits 14 and 15 move to 30 and 31.
TEST_F(UICRules, ContextBitsMoveForCommandsThatTakeThemFromTheArgument) {
    const Rule rule = MakeRule({Else(Show(80).Run(18, 0xC005))});
    EXPECT_EQ(Interpret(rule, kPlainCommand).argument, 0xC005u);
    EXPECT_EQ(Interpret(rule, kContextCommand).argument, 5u | kUICArgObjectContext | kUICArgSketchContext);
    EXPECT_EQ(UIC_ActionArgument(Interpret(rule, kContextCommand).argument), 5u);
    EXPECT_EQ(UIC_ActionArgument(0xC005), 5u);
}

// Without a sketch every rule shows the title of its first clause that
// starts with a result, disabled, except the motion controller's.
TEST_F(UICRules, WithoutASketchTheFirstResultClauseGivesTheTitle) {
    const Rule rule = MakeRule({
        If({N(1) == 0}, Show(1).Run(1, 1)),
        Else(Show(2).Run(2, 2)),
    });
    {
        SketchCurrentGuard none(nullptr);
        UIC_AnalyseSelection();
    }
    EXPECT_TRUE(UIC_GetSelectionFlag(kUICFlagNoSketch));
    Answer got = Interpret(rule);
    EXPECT_FALSE(got.enabled);
    EXPECT_EQ(got.title, 2u);
    // The motion controller runs its rule as usual.
    got = Interpret(rule, kMotionController);
    EXPECT_TRUE(got.enabled);
    EXPECT_EQ(got.title, 1u);
    // A rule whose every clause has conditions shows nothing.
    EXPECT_EQ(Interpret(MakeRule({If({N(1) == 0}, Show(1).Run(1, 1))})).title, 0u);
}

TEST_F(UICRules, BrokenRulesAnswerDisabled) {
    const Rule good = MakeRule({If({N(4) == 2}, Show(13).Run(1, 2)), Else(Show(14).Off())});
    // Cut inside the first clause: its length byte no longer fits.
    Answer got = Interpret(good, kPlainCommand, 3);
    EXPECT_FALSE(got.enabled);
    EXPECT_EQ(got.title, 0u);
    Rule bad = good;
    bad.bytes[1] = 11;  // an opcode above 10
    EXPECT_FALSE(Interpret(bad).enabled);
    bad = good;
    bad.bytes[0] = 0;  // a clause length of 0
    EXPECT_FALSE(Interpret(bad).enabled);
    bad = good;
    bad.bytes[2] = 200;  // opcode 1 with more pairs than the clause holds
    EXPECT_FALSE(Interpret(bad).enabled);
    EXPECT_FALSE(UIC_InterpretRule(nullptr, 10, kPlainCommand, -1, &got.title, &got.format, &got.slot, &got.argument));
    EXPECT_FALSE(UIC_InterpretRule(good.bytes, good.size, kUICNoCommand, -1, &got.title, &got.format, &got.slot,
                                   &got.argument));
    // Counts of genera beyond the summary read as 0.
    Rule far = MakeRule({If({N(76) == 0}, Show(13).Run(1, 2)), Else(Show(14).Off())});
    far.bytes[3] = 200;
    EXPECT_TRUE(Interpret(far).enabled);
}

// Opcode 9: the eleven style items check the style present alone, mark one
// present among several with format 11, and are enabled when any member
// of their set is present.
TEST_F(UICRules, StyleItemsShowWhichStylesThePresentObjectsHave) {
    a->d.render.point.style = 1;
    b->d.render.point.style = 1;
    s->d.render.line.width = 3;
    GObjRef thin = Segment(FreePoint(0, 80), FreePoint(100, 80));
    thin->d.render.line.width = 1;
    Select({a, b, s, thin});
    UIC_AnalyseSelection();
    const Rule rule = MakeRule({If({Flag(kUICFlagShift)}, StyleItem(1)), Else(StyleItem(0))});
    struct Case {
        uint32_t command;
        Bool enabled;
        uint32_t format;
        uint64_t argument;
    };
    const Case cases[] = {
        {87, 1, kUICFormatPlain, 0x80},  // dotted: absent
        {89, 1, kUICFormatChecked, 0x82},  // solid: the only stroke present
        {90, 1, kUICFormatPlain, 0xC0},
        {91, 1, kUICFormatMixed, 0xC1},  // thin and thick are both present
        {93, 1, kUICFormatMixed, 0xC3},
        {95, 1, kUICFormatChecked, 0x01},  // small points only
        {97, 1, kUICFormatPlain, 0x03},
    };
    for (const Case& c : cases) {
        const Answer got = Interpret(rule, c.command);
        EXPECT_EQ(got.enabled, c.enabled) << c.command;
        EXPECT_EQ(got.format, c.format) << c.command;
        EXPECT_EQ(got.title, c.command + 93) << c.command;
        EXPECT_EQ(got.slot, 39u) << c.command;
        EXPECT_EQ(got.argument, c.argument) << c.command;
    }
    UIC_SetShiftState(1);
    UIC_AnalyseSelection();
    EXPECT_EQ(Interpret(rule, 95).argument, 0x101u);
    // Another command meeting opcode 9 is disabled; points alone give the
    // line items nothing.
    EXPECT_FALSE(Interpret(rule, kPlainCommand).enabled);
    Select({a});
    UIC_AnalyseSelection();
    EXPECT_FALSE(Interpret(rule, 90).enabled);
    EXPECT_TRUE(Interpret(rule, 94).enabled);
}

}  // namespace
