// The Label command on a selection: the increment rule, the dialog's
// change procedure and example, and how the automatic sequence advances.
#include <string>
#include <vector>

#include "engine/commands/dlg.h"
#include "engine/commands/prefs.h"
#include "engine/base/constants.h"
#include "engine/base/units.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "platform/responder.h"
#include "tests/engine/mfs/label_fixture.h"

using label_test::LabelTest;
using label_test::Markup;
using label_test::Plain;
using label_test::TextOf;
using label_test::Units;

namespace {

// Drives the label increment rule, the Label command and the dialog's change and example
// procedures, then checks the resulting labels, the proposed text and the automatic sequence. A
// command run selects the objects, queues a scripted answer and only then starts the command,
// which calls that answer in place of a dialog. The answer and the command share the dialog data:
// the first record points to the text, which holds the proposal until the typed text replaces it,
// and the second carries the show flag. The last test is separate and checks that unit conversions
// follow the current sketch.
class Relabel : public LabelTest {
protected:
    // The labels the increment rule gives from a first text.
    static std::vector<std::u16string> Increments(const std::u16string& first, int n) {
        // The buffer starts as zeros, so the copied text is terminated as long as it is shorter
        // than the buffer.
        UniChar pattern[kLabelTextUnits] = {};
        std::copy(first.begin(), first.end(), pattern);
        std::vector<std::u16string> out;
        for (int i = 0; i < n; ++i) {
            UniChar label[kLabelTextUnits];
            // The pattern is both input and output: each call writes one label and leaves the
            // pattern ready for the next. Passing the same buffer again turns "A8" into A8, A9,
            // A10.
            Label_IncrementPattern(pattern, label);
            out.emplace_back(reinterpret_cast<const char16_t*>(label));
        }
        return out;
    }

    // Runs the Label command on the objects (selected in this order, which
    // is the order they are labelled in) with
    // the dialog answered by typing text (or cancelled).
    void RunLabelCommand(const std::vector<GObjRef>& objects, const std::u16string* typed, Bool showAll,
                         std::u16string* proposed = nullptr) {
        // Clearing first makes the selection hold just these objects, in the order of the list.
        Sel_DeselectAll();
        for (GObjRef obj : objects) Sel_SelectObject(obj);
        ScriptedResponder responder;
        // The answer captures locals by reference, which works because it runs inside
        // Label_RelabelSelection while they still exist.
        responder.QueueDialogAnswer([&](uint32_t kind, DialogDataRecord* data, ScriptedResponder::DialogChangeProc change) {
            EXPECT_EQ(kind, kDlgKindMultiLabel);
            auto* text = static_cast<UniChar*>(data[0].d.p);
            // The proposal must be copied out first, since the typed text goes into the same
            // buffer.
            if (proposed) *proposed = reinterpret_cast<const char16_t*>(text);
            if (!typed) return false;
            std::copy(typed->begin(), typed->end(), text);
            // The proposal may be longer than the typed text, so the terminator is written
            // explicitly to cut off its tail.
            text[typed->size()] = 0;
            change(data);
            data[1].d.i = showAll;
            return true;
        });
        Label_RelabelSelection();
        ASSERT_EQ(responder.Dialogs().size(), 1u);
        EXPECT_EQ(responder.Dialogs()[0].helpContext, 59u);
    }
};

TEST_F(Relabel, TheIncrementRuleCountsLettersDigitsAndSubscripts) {
    // The number of expected labels is also how many are requested. A letter or number at the end
    // is counted on, in brackets too, and 19 carries to 20. After Z there is no next letter, so a
    // number is added from the second label on; P' gets one from the first. A text starting with
    // '=' is used as a pattern directly: the Q advances and the r stays.
    struct Case {
        const char16_t* first;
        std::vector<std::u16string> labels;
    } const cases[] = {
        {u"A8", {u"A8", u"A9", u"A10"}},
        {u"Z", {u"Z", u"Z1", u"Z2"}},
        {u"P'", {u"P'1", u"P'2", u"P'3"}},
        {u"A[1]", {u"A[1]", u"A[2]", u"A[3]"}},
        {u"A19", {u"A19", u"A20", u"A21"}},
        {u"99", {u"99", u"100", u"101"}},
        {u"a", {u"a", u"b", u"c"}},
        {u"", {u"1", u"2", u"3"}},
        {u"B[x[2]]", {u"B[x[2]]", u"B[x[3]]"}},
        {u"=Q{...}r", {u"Qr", u"Rr"}},  // already a pattern
    };
    for (const Case& c : cases) EXPECT_EQ(Increments(c.first, static_cast<int>(c.labels.size())), c.labels) << std::u16string(c.first).size();
}

// The rule works in 256-unit buffers: a long text or a growing count is
// cut rather than written past them.
TEST_F(Relabel, TheIncrementRuleStaysWithinItsBuffers) {
    for (size_t length : {250u, 254u, 255u, 300u}) {
        // All nines make the first step carry into one more digit. With 254 digits the result of
        // 255 still fits beside the terminator; from 255 digits on there is no room to grow.
        std::u16string text(length, u'9');
        // Eight extra units filled with '#' lie behind the limit in both buffers. The rule should
        // not touch them, so any write past 256 units shows up as a changed mark.
        UniChar pattern[kLabelTextUnits + 8];
        for (UniChar& u : pattern) u = u'#';
        std::copy(text.begin(), text.begin() + std::min<size_t>(length, kLabelTextUnits - 1), pattern);
        pattern[std::min<size_t>(length, kLabelTextUnits - 1)] = 0;
        for (int step = 0; step < 5; ++step) {
            UniChar label[kLabelTextUnits + 8];
            for (UniChar& u : label) u = u'#';
            Label_IncrementPattern(pattern, label);
            EXPECT_LT(std::u16string(reinterpret_cast<const char16_t*>(label)).size(), kLabelTextUnits);
            EXPECT_LT(std::u16string(reinterpret_cast<const char16_t*>(pattern)).size(), kLabelTextUnits);
            for (size_t i = kLabelTextUnits; i < kLabelTextUnits + 8; ++i) {
                EXPECT_EQ(label[i], u'#');
                EXPECT_EQ(pattern[i], u'#');
            }
        }
    }
}

TEST_F(Relabel, TheCommandLabelsTheSelectionInOrder) {
    GObjRef a = FreePoint(10, 10), b = FreePoint(50, 10), c = FreePoint(90, 10);
    std::u16string proposed;
    const std::u16string typed = u"A8";
    RunLabelCommand({a, b, c}, &typed, 1, &proposed);
    EXPECT_EQ(proposed, u"A") << "the next automatic label, not consumed";
    EXPECT_EQ(TextOf(a), u"A8");
    EXPECT_EQ(TextOf(b), u"A9");
    EXPECT_EQ(TextOf(c), u"A10");
    for (GObjRef p : {a, b, c}) {
        EXPECT_EQ(p->l.state, kLabelStateUser);
        EXPECT_TRUE(p->l.isShowing);
    }
    UniChar next[kLabelSequenceUnits];
    // Had the three objects consumed automatic names, this would give D instead of A.
    Label_NextInSequence(1, next);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(next)), u"A") << "the pool did not move";
}

// The automatic sequence advances exactly when the user's label is the
// name it would have given next.
TEST_F(Relabel, TypingTheNextAutomaticNameAdvancesThePool) {
    GObjRef a = FreePoint(10, 10), b = FreePoint(50, 10);
    const std::u16string typed = u"A";
    // "A" is the name the sequence would give next, so the pool advances along with the labels:
    // the objects take A and B, and the next automatic name is C. In the test above, "A8" was not
    // that name and the pool stayed put.
    RunLabelCommand({a, b}, &typed, 0);
    EXPECT_EQ(TextOf(a), u"A");
    EXPECT_EQ(TextOf(b), u"B");
    EXPECT_FALSE(a->l.isShowing);
    GObjRef c = FreePoint(90, 10);
    Label_EnsureNamingLevel(c, kLabelStateComposed);
    EXPECT_EQ(TextOf(c), u"C");
}

TEST_F(Relabel, CancellingChangesNothing) {
    GObjRef a = FreePoint(10, 10);
    Label_SetText(a, Units(u"Q"), 0);
    std::u16string proposed;
    // Show-all is passed as 1, yet the label must stay hidden: a cancelled answer returns before
    // the text or the flag is written.
    RunLabelCommand({a}, nullptr, 1, &proposed);
    EXPECT_EQ(proposed, u"Q") << "a named object proposes its own label";
    EXPECT_EQ(TextOf(a), u"Q");
    EXPECT_FALSE(a->l.isShowing);
}

TEST_F(Relabel, TheChangeProcedureDecodesEntitiesAndDisablesABlankText) {
    UniChar text[kLabelTextUnits] = {};
    DialogDataRecord data[2] = {};
    data[0].d.p = text;
    data[0].maxVal = kLabelTextUnits;
    const std::u16string typed = u"{alpha}[1]";
    std::copy(typed.begin(), typed.end(), text);
    // The procedure returns true when it had to process a new text and false when called again
    // with the same one. Here it replaces {alpha} in the caller's buffer and leaves the brackets
    // alone, giving state 3 for a usable text.
    EXPECT_TRUE(Label_DialogChangeProc(data));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"α[1]");
    EXPECT_EQ(data[0].state, 3);
    EXPECT_FALSE(Label_DialogChangeProc(data)) << "the same text again";
    // One space is not an empty string but counts as blank, so the state drops to 2.
    text[0] = u' ';
    text[1] = 0;
    EXPECT_TRUE(Label_DialogChangeProc(data));
    EXPECT_EQ(data[0].state, 2);
}

TEST_F(Relabel, TheExampleShowsTheFirstFiveLabels) {
    EXPECT_EQ(Plain(Label_NewExampleMFS(Units(u"A8"))), "Example: A8, A9, A10, A11, A12…");
    // The bracketed number becomes a subscript, a node of its own next to the name, and the count
    // runs in that node from 1 to 5.
    EXPECT_EQ(Markup(Label_NewExampleMFS(Units(u"x[1]"))),
              "<H<SW2<T'Example: '>><H<-<T'x'><T'1'>><T', '><-<T'x'><T'2'>><T', '><-<T'x'><T'3'>><T', '>"
              "<-<T'x'><T'4'>><T', '><-<T'x'><T'5'>>><T'…'>>");
    // A blank text gives an empty string with no "Example:" in front.
    EXPECT_EQ(Markup(Label_NewExampleMFS(Units(u"  "))), "<T''>");
    DialogDataRecord data[1] = {};
    UniChar text[8] = {u'Q', 0};
    data[0].d.p = text;
    EXPECT_EQ(Plain(Desc_NewMarkedTargetMFS(9, data)), "Example: Q, R, S, T, U…");
}

// ---- Unit conversions follow the current sketch --------------------------------------------

TEST_F(Relabel, UnitConversionsReadTheCurrentSketchsUnits) {
    struct Case {
        int32_t angleUnit;
        double radiansToAngle;
        int32_t lengthUnit;
        double pixelsToDistance;
    } const cases[] = {
        {kUnitsRadians, -1.0, kUnitsPixels, 72.0},
        {kUnitsDegrees, -tnq::kRadiansToDegrees, kUnitsCentimetres, 72.0 / Prefs_PixelsPerUnit(kUnitsCentimetres)},
        {kUnitsDirectedDegrees, -tnq::kRadiansToDegrees, kUnitsInches, 72.0 / Prefs_PixelsPerUnit(kUnitsInches)},
    };
    for (const Case& c : cases) {
        sketch->d.pref.units.angleUnit = c.angleUnit;
        sketch->d.pref.units.lengthUnit = c.lengthUnit;
        // New sketches' defaults say something else.
        Prefs_App().sketch.units.angleUnit = (c.angleUnit + 1) % 3;
        Prefs_App().sketch.units.lengthUnit = (c.lengthUnit + 1) % 3;
        double angle = -1.0, length = 72.0;
        Units_RadiansToAngle(&angle, 1);
        Units_PixelsToDistance(&length);
        EXPECT_NEAR(angle, c.radiansToAngle, 1e-9) << c.angleUnit;
        double size = -1.0;
        // The second argument decides whether direction matters. With 0, plain degrees lose their
        // sign, so -1 radian becomes about +57.3, while radians and directed degrees keep it.
        Units_RadiansToAngle(&size, 0);
        EXPECT_NEAR(size, c.angleUnit == kUnitsDegrees ? -c.radiansToAngle : c.radiansToAngle, 1e-9);
        EXPECT_NEAR(length, c.pixelsToDistance, 1e-9) << c.lengthUnit;
        EXPECT_EQ(Units_Current().angleUnit, c.angleUnit);
    }
    // The loop changed the application-wide preferences, so they are reset before the defaults are
    // checked and before other tests use them.
    Prefs_InitAppPrefs(&Prefs_App(), 1);
    // Without a current sketch the defaults of new sketches hold.
    Sketch_SetCurrent(nullptr, nullptr);
    EXPECT_EQ(Units_Current().lengthUnit, Prefs_App().sketch.units.lengthUnit);
    // The fixture's sketch is made current again, because the check above needed no current sketch
    // at all.
    Sketch_SetCurrent(sketch, nullptr);
}

}  // namespace
