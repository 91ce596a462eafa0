// The action procedures of the command layer that are not constructions:
// undo and redo, selecting, hiding and showing, deleting, tracing, labels,
// styles, arrangement, marks, colours and text styles, the windows, Escape
// and the page keys.
#include <gtest/gtest.h>

#include "engine/commands/uic_local.h"
#include "engine/core/role.h"
#include "engine/core/undo.h"
#include "engine/interact/key.h"
#include "engine/mfs/label.h"
#include "platform/responder.h"
#include "tests/engine/commands/commands_fixture.h"
#include "tests/support/test_support.h"

namespace {

using commands_testing::CommandsTest;

class UICActions : public CommandsTest {
protected:
    // The kinds draw (as the renderer makes them): Select All takes only
    // objects that draw, and a step selects only results that do.
    void RegisterKinds() override {
        CommandsTest::RegisterKinds();
        GObjKindRow drawing{};
        drawing.draw = [](GCtx*, GObjRef) {};
        drawing.drawSelected = [](GCtx*, GObjRef) {};
        for (uint32_t kind : {kKindPoint, kKindStraight, kKindCircle, kKindPolygon, kKindCircleInterior, kKindArc,
                              kKindArcInterior})
            GObj_RegisterKind(kind, drawing);
    }

    void SetUp() override {
        CommandsTest::SetUp();
        RegisterAll();
    }

    // The undo title the menu would show: "Undo " and the record's name.
    static std::string UndoTitle() {
        UniChar buffer[256];
        StrRes_GetUTF16(1, 69, buffer, 256);
        Undo_GetMenuTitle(buffer, 256, 69);
        std::string title = testing_support::Utf8(buffer);
        while (!title.empty() && title.back() == ' ') title.pop_back();
        return title;
    }
};

TEST_F(UICActions, UndoAndRedoStepThroughTheHistory) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(100, 0);
    Select({a, b});
    ASSERT_TRUE(Choose(3));  // Segment
    GObjRef s = sketch->lastGObj;
    EXPECT_EQ(s->d.relation, kConstraintSegment);
    EXPECT_EQ(UndoTitle(), "Undo Construct Segment");
    ASSERT_TRUE(Choose(25));
    EXPECT_FALSE(GObj_IsLinked(s));
    EXPECT_FALSE(StateOf(25).enabled);
    EXPECT_TRUE(StateOf(26).enabled);
    ASSERT_TRUE(Choose(26));
    EXPECT_TRUE(GObj_IsLinked(s));
}

TEST_F(UICActions, SelectAllParentsAndChildren) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(100, 0);
    GObjRef hidden = FreePoint(50, 50, 1);
    GObjRef s = Segment(a, b);
    GObjRef m = Construct(kConstraintMidpoint, {s});
    UIC_SelectAll_actionProc(kGenusPoint);
    EXPECT_EQ(Sel_Count(), 3u);  // a, b and the midpoint: not the hidden point
    EXPECT_FALSE(Sel_IsSelected(hidden));
    EXPECT_FALSE(Sel_IsSelected(s));
    Select({m});
    ASSERT_TRUE(Choose(49));  // Select Parents
    EXPECT_EQ(Sel_Count(), 1u);
    EXPECT_TRUE(Sel_IsSelected(s));
    ASSERT_TRUE(Choose(49));
    EXPECT_EQ(Sel_Count(), 2u);
    EXPECT_TRUE(Sel_IsSelected(a) && Sel_IsSelected(b));
    ASSERT_TRUE(Choose(50));  // Select Children
    EXPECT_EQ(Sel_Count(), 1u);
    EXPECT_TRUE(Sel_IsSelected(s));
    // An object without parents is selected again itself.
    Select({a, m});
    UIC_SelectRelatives_actionProc(0);
    EXPECT_TRUE(Sel_IsSelected(a));
    EXPECT_TRUE(Sel_IsSelected(s));
    ASSERT_TRUE(Choose(48));  // Select All: every object
    EXPECT_EQ(Sel_Count(), 4u);
}

TEST_F(UICActions, HideAndShowAllHiddenAreUndoableSteps) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(100, 0);
    Select({a, b});
    ASSERT_TRUE(Choose(22));
    EXPECT_EQ(a->d.hidden, 1u);
    EXPECT_EQ(b->d.hidden, 1u);
    EXPECT_EQ(Sel_Count(), 0u);
    EXPECT_EQ(sketch->numUserHiddenGObjs, 2u);
    EXPECT_EQ(UndoTitle(), "Undo Hide Points");
    ASSERT_TRUE(Choose(23));  // Show All Hidden
    EXPECT_EQ(a->d.hidden, 0u);
    EXPECT_TRUE(Sel_IsSelected(a) && Sel_IsSelected(b));
    EXPECT_EQ(UndoTitle(), "Undo Show Points");
    EXPECT_FALSE(StateOf(23).enabled);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(a->d.hidden, 1u);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(a->d.hidden, 0u);
    // With nothing hidden there is no step.
    UndoRecord* before = sketch->currentUndo;
    UIC_ShowAllHidden_actionProc(0);
    EXPECT_EQ(sketch->currentUndo, before);
    // Without memory for the step nothing changes.
    Select({a, b});
    {
        testing_support::FailAllocations fail(0);
        UIC_HideObjects_actionProc(0);
    }
    EXPECT_EQ(a->d.hidden, 0u);
    EXPECT_TRUE(Sel_IsSelected(a) && Sel_IsSelected(b));
    EXPECT_EQ(sketch->currentUndo, before);
    UIC_HideObjects_actionProc(0);
    {
        testing_support::FailAllocations fail(0);
        UIC_ShowAllHidden_actionProc(0);
    }
    EXPECT_EQ(a->d.hidden, 1u);
    EXPECT_EQ(b->d.hidden, 1u);
}

TEST_F(UICActions, DeleteAndClearTakeTheSelectionWithItsDependents) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(100, 0);
    GObjRef s = Segment(a, b);
    Select({a});
    ASSERT_TRUE(Choose(32));
    EXPECT_FALSE(GObj_IsLinked(a));
    EXPECT_FALSE(GObj_IsLinked(s));
    EXPECT_TRUE(GObj_IsLinked(b));
    EXPECT_EQ(UndoTitle(), "Undo Delete Point");
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_TRUE(GObj_IsLinked(s));
    Select({s});
    ASSERT_TRUE(Choose(114));  // Clear
    EXPECT_FALSE(GObj_IsLinked(s));
}

// Trace turns tracing on for all when some are not traced, off when all are.
TEST_F(UICActions, TraceFollowsWhetherEverySelectedObjectIsTraced) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(100, 0);
    a->d.isTraced = 1;
    Select({a, b});
    ASSERT_TRUE(Choose(29));
    EXPECT_TRUE(a->d.isTraced && b->d.isTraced);
    EXPECT_EQ(StateOf(29).format, kUICFormatGenusChecked);
    ASSERT_TRUE(Choose(29));
    EXPECT_FALSE(a->d.isTraced || b->d.isTraced);
}

TEST_F(UICActions, LabelsShowAndHide) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(100, 0);
    Select({a, b});
    EXPECT_EQ(commands_testing::Title(StateOf(73).title), "Show Labels");
    ASSERT_TRUE(Choose(73));
    EXPECT_TRUE(Label_IsShown(a) && Label_IsShown(b));
    EXPECT_EQ(commands_testing::Title(StateOf(73).title), "Hide Labels");
    ASSERT_TRUE(Choose(73));
    EXPECT_FALSE(Label_IsShown(a) || Label_IsShown(b));
    // Label… on one object shows its label.
    Select({a});
    ASSERT_TRUE(Choose(123));
    EXPECT_TRUE(Label_IsShown(a));
}

TEST_F(UICActions, ResetNextLabelsAsksFirst) {
    UIC_SetShiftState(1);
    sketch->labelPool[0].defSequenceIndex = 7;
    ScriptedResponder responder;
    responder.QueueAlertAnswer(false);
    ASSERT_TRUE(Choose(123));
    EXPECT_EQ(sketch->labelPool[0].defSequenceIndex, 7);
    responder.QueueAlertAnswer(true);
    ASSERT_TRUE(Choose(123));
    EXPECT_EQ(sketch->labelPool[0].defSequenceIndex, 0);
    ASSERT_EQ(responder.Alerts().size(), 2u);
    UniChar title[256];
    StrRes_GetUTF16(19, 144, title, 256);
    EXPECT_EQ(responder.Alerts()[0].title, std::u16string(title));
}

// The style items set the style of the selected objects that have it and,
// without Shift, the default of new objects.
TEST_F(UICActions, LineAndPointStyles) {
    const GObjRenderStyle defaults = *GObj_GetDefaultRenderStyle();
    GObjRef a = FreePoint(0, 0);
    GObjRef s = Segment(FreePoint(0, 50), FreePoint(100, 50));
    s->d.render.line.width = 3;
    a->d.render.line.width = 3;
    Select({a, s});
    ASSERT_TRUE(Choose(91));  // Thin
    EXPECT_EQ(s->d.render.line.width, 1);
    EXPECT_EQ(a->d.render.line.width, 3);  // points have no line width
    EXPECT_EQ(GObj_GetDefaultRenderStyle()->line.width, 1);
    EXPECT_EQ(StateOf(91).format, kUICFormatChecked);
    ASSERT_TRUE(Choose(94));  // Dot
    EXPECT_EQ(a->d.render.point.style, 0);
    UIC_SetShiftState(1);
    ASSERT_TRUE(Choose(87));  // Dotted, the default kept
    EXPECT_EQ(s->d.render.line.stroke, 0);
    EXPECT_EQ(GObj_GetDefaultRenderStyle()->line.stroke, defaults.line.stroke);
    GObj_SetDefaultRenderStyle(&defaults);
}

// Only the ordered layer of interiors is arranged; a move that would change
// nothing is disabled.
TEST_F(UICActions, BringToFrontAndSendToBack) {
    GObjRef back = Polygon({{0, 0}, {100, 0}, {0, 100}});
    GObjRef front = Polygon({{10, 10}, {110, 10}, {10, 110}});
    ASSERT_LT(back->d.layerOrder, front->d.layerOrder);
    Select({back});
    EXPECT_FALSE(StateOf(129).enabled);  // already behind every other interior
    EXPECT_TRUE(StateOf(128).enabled);
    const int64_t backOrder = back->d.layerOrder;
    UIC_Arrange_actionProc(1);
    EXPECT_EQ(back->d.layerOrder, backOrder);
    ASSERT_TRUE(Choose(128));
    EXPECT_GT(back->d.layerOrder, front->d.layerOrder);
    EXPECT_FALSE(StateOf(128).enabled);
    ASSERT_TRUE(Choose(129));
    EXPECT_LT(back->d.layerOrder, front->d.layerOrder);
}

TEST_F(UICActions, MarksFillTheirSlotsFirstSelectedLast) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(100, 0);
    Select({a, b});
    ASSERT_TRUE(Choose(79));  // Mark Vector
    EXPECT_EQ(Role_GetMarkedObject(kRoleSlotVectorStart), a);
    EXPECT_EQ(Role_GetMarkedObject(kRoleSlotVectorEnd), b);
    EXPECT_EQ(Sel_Count(), 0u);
    Select({a});
    ASSERT_TRUE(Choose(74));  // Mark Center
    EXPECT_EQ(Role_GetMarkedObject(kRoleSlotCenter), a);
    // An angle of two segments sharing an end is marked as its three points.
    GObjRef o = FreePoint(200, 200), p = FreePoint(300, 200), q = FreePoint(200, 100);
    Select({Segment(o, p), Segment(o, q)});
    UIC_Mark_actionProc(kRoleSlotSecondStraight);
    EXPECT_EQ(Role_GetMarkedObject(kRoleSlotAngleVertex), o);
    EXPECT_EQ(Role_GetMarkedObject(kRoleSlotAngleFirst), p);
    EXPECT_EQ(Role_GetMarkedObject(kRoleSlotAngleLast), q);
}

TEST_F(UICActions, ColourOfTheSelectionIsOneUndoableStep) {
    GObjRef a = FreePoint(0, 0);
    GObjRef s = Segment(FreePoint(0, 50), FreePoint(100, 50));
    const RGBColorStruct before = a->d.color;
    const RGBColorStruct red = {65535, 0, 0};
    sketch->d.pref.colors.updateColorPrefsWhenApplyingNewObjectColors = 1;
    const RGBColorStruct pointPref = sketch->d.pref.colors.component[0];
    Select({a, s});
    Sel_ApplyColor(&red, 1);
    EXPECT_TRUE(Color_RGBEqual(a->d.color, red));
    EXPECT_TRUE(Color_RGBEqual(s->d.color, red));
    EXPECT_TRUE(Color_RGBEqual(sketch->d.pref.colors.component[0], pointPref));  // kept
    EXPECT_EQ(UndoTitle(), "Undo Change Properties");
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_TRUE(Color_RGBEqual(a->d.color, before));
    ASSERT_EQ(Undo_Step(0), 0u);
    EXPECT_TRUE(Color_RGBEqual(a->d.color, red));
    // Without memory nothing changes.
    const RGBColorStruct blue = {0, 0, 65535};
    {
        testing_support::FailAllocations fail(0);
        Sel_ApplyColor(&blue, 1);
    }
    EXPECT_TRUE(Color_RGBEqual(a->d.color, red));
    EXPECT_TRUE(Color_RGBEqual(s->d.color, red));
}

// Other Color: the panel's live changes show at once and are taken back;
// the confirmed colour is applied as one step.
TEST_F(UICActions, OtherColorAppliesTheConfirmedColour) {
    GObjRef a = FreePoint(0, 0);
    const RGBColorStruct start = a->d.color;
    Select({a});
    EXPECT_TRUE(StateOf(104).enabled);
    ScriptedResponder responder;
    static std::vector<RGBColorStruct> seen;
    seen.clear();
    responder.QueueColorAnswer(false, {{1000, 2000, 3000}});
    ASSERT_TRUE(Choose(104));
    EXPECT_EQ(responder.ColorPanelsShown(), 1u);
    EXPECT_TRUE(Color_RGBEqual(a->d.color, start));  // cancelled: taken back, nothing recorded
    UndoRecord* undo = sketch->currentUndo;
    const RGBColorStruct green = {0, 65535, 0};
    responder.QueueColorAnswer(true, {{1000, 2000, 3000}, green});
    ASSERT_TRUE(Choose(104));
    EXPECT_TRUE(Color_RGBEqual(a->d.color, green));
    EXPECT_NE(sketch->currentUndo, undo);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_TRUE(Color_RGBEqual(a->d.color, start));
}

TEST_F(UICActions, TextStyleOfTheSelectionIsOneUndoableStep) {
    GObjRef a = FreePoint(0, 0);
    Label_SetShowing(a, 1, nullptr, 1);
    GObjRef hiddenLabel = FreePoint(10, 10);
    Select({a, hiddenLabel});
    MFS_Style bold;
    MFS_Style_Fill(&bold, 0);
    bold.attr[kMFSStyleWeight] = kMFSStyleOn;
    const MFS_Style before = a->r.style;
    Sel_ApplyTextStyle(&bold, 0, 1);
    EXPECT_EQ(a->r.style.attr[kMFSStyleWeight], kMFSStyleOn);
    EXPECT_EQ(hiddenLabel->r.style.attr[kMFSStyleWeight], before.attr[kMFSStyleWeight]);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_TRUE(MFS_Style_Equal(&a->r.style, &before));
    // The common text style of the selection comes from the objects that take one.
    Select({a, hiddenLabel});
    UIC_AnalyseSelection();
    MFS_Style common;
    ASSERT_TRUE(UIC_GetSelectionTextStyle(&common));
    EXPECT_TRUE(MFS_Style_Equal(&common, &before));
}

TEST_F(UICActions, ToolboxTextPaletteAndQuitReachTheShell) {
    static bool toolboxShown = false, paletteShown = false, quit = false;
    toolboxShown = paletteShown = quit = false;
    OS_ShellHooks().toolboxIsVisible = [] { return toolboxShown; };
    OS_ShellHooks().showToolbox = [](bool show) { toolboxShown = show; };
    OS_ShellHooks().textStylePaletteIsVisible = [] { return paletteShown; };
    OS_ShellHooks().showTextStylePalette = [](bool show) { paletteShown = show; };
    OS_ShellHooks().requestQuit = [] { quit = true; };
    EXPECT_EQ(commands_testing::Title(StateOf(82).title), "Show Toolbox");
    ASSERT_TRUE(Choose(82));
    EXPECT_TRUE(toolboxShown);
    EXPECT_EQ(commands_testing::Title(StateOf(82).title), "Hide Toolbox");
    ASSERT_TRUE(Choose(82));
    EXPECT_FALSE(toolboxShown);
    ASSERT_TRUE(Choose(99));
    EXPECT_TRUE(paletteShown);
    EXPECT_EQ(commands_testing::Title(StateOf(99).title), "Hide Text Palette");
    ASSERT_TRUE(Choose(15));
    EXPECT_TRUE(quit);
}

// Escape ends one thing, in order: a text edit, the balloons or a marking
// run, a construction in progress; else the selection, the sounds, the
// motions; else it redraws.
TEST_F(UICActions, EscapeEndsOneThingInItsOrder) {
    GObjRef a = FreePoint(0, 0);
    Select({a});
    Track_SetModalBits(kModalTextEdit | kModalBalloons | kModalToolplay);
    Key_HandleEscape();
    EXPECT_EQ(Track_GetModalState(), uint32_t{kModalBalloons | kModalToolplay});
    Key_HandleEscape();
    EXPECT_EQ(Track_GetModalState(), uint32_t{kModalToolplay});
    // A construction in progress is cancelled and the selection stays.
    Key_HandleEscape();
    EXPECT_EQ(Track_GetModalState(), 0u);
    EXPECT_TRUE(Sel_IsSelected(a));
    Key_HandleEscape();
    EXPECT_FALSE(Sel_IsSelected(a));
    // Nothing selected, no motion: the sketch is redrawn and its traces go.
    sketch->traceRect = {0, 0, 10, 10};
    sketch->dirtyRect = {1, 1, 0, 0};
    Key_HandleEscape();
    EXPECT_LT(sketch->traceRect.bottom, sketch->traceRect.top);
    EXPECT_LE(sketch->dirtyRect.top, -20000);
}

TEST_F(UICActions, PageKeysChooseTheirPageAndBeepWithoutABook) {
    struct Case {
        uint32_t which;
        int32_t current;
        uint32_t count;
        int32_t target;
    };
    const Case cases[] = {
        {0, 0, 3, 1}, {0, 2, 3, 2}, {1, 2, 3, 1}, {1, 0, 3, 0}, {2, 0, 3, 2},
        {3, 2, 3, 0}, {4, 1, 3, -1}, {0, 0, 0, -1}, {0, -1, 3, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Key_PageKeyTarget(c.which, c.current, c.count), c.target) << c.which << " " << c.current;
    static int beeps = 0;
    beeps = 0;
    OS_ShellHooks().beep = [] { ++beeps; };
    Key_GoToPage(0);
    EXPECT_EQ(beeps, 1);
}

// The slots of features not in yet run nothing and leave their commands
// disabled; the context bits never reach an action.
TEST_F(UICActions, SlotsOfFeaturesNotInRunNothing) {
    for (uint32_t slot : {8u, 10u, 18u, 20u, 25u, 37u, 40u, 43u, 53u, 70u}) {
        EXPECT_FALSE(UIC_ActionAvailable(slot, 0)) << slot;
        EXPECT_FALSE(UIC_RunAction(slot, 0)) << slot;
    }
    EXPECT_FALSE(UIC_ActionAvailable(kUICActionSlotCount, 0));
    Select({FreePoint(0, 0)});
    EXPECT_FALSE(StateOf(81).enabled);  // Properties…
    EXPECT_FALSE(StateOf(28).enabled);  // Animate
    // Stepping a parameter waits for the parameters.
    Select({testing_support::Bare(kKindCalculation, kConstraintCalculation, kGenusParameter)});
    EXPECT_EQ(commands_testing::Title(StateOf(130).title), "Increase Value");
    EXPECT_FALSE(StateOf(130).enabled);
    EXPECT_EQ(StateOf(130).slot, 70u);
    // Slot 23 with the context bits: Select All of points only.
    Segment(FreePoint(0, 0), FreePoint(10, 10));
    Select({});
    ASSERT_TRUE(UIC_RunAction(23, kGenusPoint | 0xC000 | kUICArgObjectContext));
    EXPECT_EQ(Sel_Count(), 3u);
}

}  // namespace
