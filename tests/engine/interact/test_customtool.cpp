// Custom tools played from a tool sketch: by clicks through toolplay, by
// the selection at once, givens matched by label, label formulas, missing
// assumed objects reported, and tool sketches whose tables do not fit
// their counts refused without a read out of bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/strres.h"
#include "engine/commands/dialogdata.h"
#include "engine/core/construct.h"
#include "engine/interact/customtool.h"
#include "engine/interact/toolplay.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "platform/responder.h"
#include "tests/engine/interact/interact_fixture.h"
#include "tests/support/test_support.h"

namespace {

using interact_testing::InteractTest;
using interact_testing::UndoTitle;
using interact_testing::Shell;
using testing_support::At;
using testing_support::ExpectPoint;
using testing_support::U;
using testing_support::Utf8;

void SetLabel(GObjRef obj, const char16_t* text, Bool useInTools = 0) {
    Label_SetText(obj, text, 0);
    obj->l.useInTools = useInTools;
}

class CustomToolTest : public InteractTest {
protected:
    void TearDown() override {
        Track_EndTracking();
        Toolplay_End(1, 1, 0);
        for (Sketch* tool : tools_) Sketch_Dispose(tool);
        Sketch_SetCurrent(sketch, nullptr);
        InteractTest::TearDown();
    }

    // A tool sketch of the objects made by `build` (with the tool sketch
    // current), the first `givens` of them its givens with their genera.
    template <typename Build>
    Sketch* MakeTool(const char16_t* name, int32_t givens, Build build) {
        Sketch* tool = Sketch_New(0, nullptr);
        EXPECT_NE(tool, nullptr);
        tools_.push_back(tool);
        std::vector<GObjRef> objects;
        {
            SketchCurrentGuard current(tool);
            objects = build();
            Sketch_SetPageName(tool, name);
        }
        const auto n = static_cast<int32_t>(objects.size());
        tool->SObjTable = static_cast<GObjRef*>(Mem_Allocate(sizeof(GObjRef) * objects.size(), 0));
        tool->GivensInfo = static_cast<SketchGivenInfo*>(Mem_Allocate(sizeof(SketchGivenInfo) * (givens + 1), 0));
        for (int32_t i = 0; i < n; ++i) {
            tool->SObjTable[i] = objects[i];
            objects[i]->SObjIndex = i;
        }
        for (int32_t i = 0; i < givens; ++i) tool->GivensInfo[i] = {objects[i], objects[i]->d.genus};
        tool->numGivens = givens;
        tool->numSObjs = n;
        return tool;
    }

    // Givens A and B; steps: the segment AB and its midpoint.
    Sketch* MidpointTool() {
        return MakeTool(u"Midpoint Tool", 2, [] {
            GObjRef a = FreePoint(0, 0);
            GObjRef b = FreePoint(10, 0);
            GObjRef s = Segment(a, b);
            GObjRef m = Construct(kConstraintMidpoint, {s});
            return std::vector<GObjRef>{a, b, s, m};
        });
    }

    // Given a segment; step: its midpoint.
    Sketch* CentreTool() {
        return MakeTool(u"Centre", 1, [] {
            GObjRef s = Straight(kConstraintSegment, {0, 0}, {10, 0});
            GObjRef m = Construct(kConstraintMidpoint, {s});
            return std::vector<GObjRef>{s, m};
        });
    }

    std::vector<Sketch*> tools_;
};

TEST_F(CustomToolTest, ToolplayOfACustomToolByClicks) {
    Sketch* tool = MidpointTool();
    ASSERT_TRUE(Tool_SetCustomTool(tool));
    EXPECT_EQ(Tool_GetCurrentTool(), uint32_t{kToolCustom});
    MoveTo(100, 100);
    Click(100, 100);
    MoveTo(200, 160);
    Click(200, 160);
    EXPECT_EQ(Track_GetModalState() & kModalToolplay, 0);
    GObjRef midpoint = Only(kKindPoint, kConstraintMidpoint);
    ASSERT_NE(midpoint, nullptr);
    ExpectPoint(At(midpoint), 150, 130, 1e-9);
    EXPECT_EQ(Count(kKindStraight, kConstraintSegment), 1);
    // The steps are the results.
    EXPECT_TRUE(Sel_IsSelected(midpoint));
    EXPECT_TRUE(Sel_IsSelected(Only(kKindStraight, kConstraintSegment)));
    EXPECT_EQ(UndoDepth(), 1);
    EXPECT_EQ(UndoTitle(), "Undo Midpoint Tool");
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(Count(kKindStraight), 0);
    EXPECT_EQ(Only(kKindPoint, kConstraintMidpoint), nullptr);
}

TEST_F(CustomToolTest, ClickingAnExistingPointMatchesIt) {
    Sketch* tool = MidpointTool();
    GObjRef a = FreePoint(100, 100);
    ASSERT_TRUE(Tool_SetCustomTool(tool));
    MoveTo(101, 100);
    Click(101, 100);
    MoveTo(300, 100);
    Click(300, 100);
    GObjRef segment = Only(kKindStraight, kConstraintSegment);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(GObjList_GetItem(segment->parents, 0), a);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(ObjectCount(), 1);
}

TEST_F(CustomToolTest, MatchSelectionCountsApplications) {
    Sketch* centre = CentreTool();
    Sketch* midpoint = MidpointTool();
    GObjRef s1 = Straight(kConstraintSegment, {100, 100}, {200, 100});
    GObjRef s2 = Straight(kConstraintSegment, {100, 200}, {200, 200});
    GObjRef s3 = Straight(kConstraintSegment, {100, 300}, {200, 300});
    Sel_SelectObject(s1);
    Sel_SelectObject(s2);
    Sel_SelectObject(s3);
    GObjListHandle objects = 0;
    GObjListHandle extras = 0;
    int32_t repeat = -1;
    EXPECT_EQ(CustomTool_MatchSelection(centre, &objects, &repeat, &extras), 3);
    EXPECT_EQ(repeat, 0);
    EXPECT_EQ(GObjList_GetItem(objects, 0), s3);
    EXPECT_EQ(testing_support::Items(extras), (std::vector<GObjRef>{s2, s1}));
    GObjList_Dispose(&objects);
    GObjList_Dispose(&extras);
    // Segments fit no point given.
    EXPECT_EQ(CustomTool_MatchSelection(midpoint, nullptr, nullptr, nullptr), 0);
    // A point and a segment: the segment is an extra that fits nothing.
    Sel_DeselectAll();
    Sel_SelectObject(FreePoint(10, 10));
    Sel_SelectObject(s1);
    EXPECT_EQ(CustomTool_MatchSelection(midpoint, nullptr, nullptr, nullptr), 0);
    // Three points for two point givens: the extra fits both positions.
    Sel_DeselectAll();
    for (int i = 0; i < 3; ++i) Sel_SelectObject(FreePoint(10 + 20 * i, 400));
    EXPECT_EQ(CustomTool_MatchSelection(midpoint, nullptr, nullptr, nullptr), 0);
}

TEST_F(CustomToolTest, ApplyingToTheSelectionBuildsEachApplicationAsOneStep) {
    Sketch* centre = CentreTool();
    GObjRef s1 = Straight(kConstraintSegment, {100, 100}, {200, 100});
    GObjRef s2 = Straight(kConstraintSegment, {100, 200}, {200, 200});
    GObjRef s3 = Straight(kConstraintSegment, {100, 300}, {300, 300});
    Sel_SelectObject(s1);
    Sel_SelectObject(s2);
    Sel_SelectObject(s3);
    ASSERT_EQ(CustomTool_ApplyToSelection(centre, 1, 1), 0u);
    EXPECT_EQ(Count(kKindPoint, kConstraintMidpoint), 3);
    EXPECT_EQ(Sel_Count(), 3u);
    for (GObjRef obj = sketch->firstSelGObj; obj && obj != kNotListed; obj = obj->nextSelGObj) {
        EXPECT_EQ(obj->d.relation, uint32_t{kConstraintMidpoint});
    }
    EXPECT_EQ(UndoDepth(), 1);
    EXPECT_EQ(UndoTitle(), "Undo Centre (3x)");
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(Count(kKindPoint, kConstraintMidpoint), 0);
    ASSERT_EQ(Undo_Step(0), 0u);
    EXPECT_EQ(Count(kKindPoint, kConstraintMidpoint), 3);
    // Nothing matched: nothing happens.
    Sel_DeselectAll();
    EXPECT_EQ(CustomTool_ApplyToSelection(centre, 1, 1), 0u);
    EXPECT_EQ(UndoDepth(), 1);
}

TEST_F(CustomToolTest, TitlesOfTools) {
    Sketch* centre = CentreTool();
    UniChar title[64];
    CustomTool_GetTitle(centre, 1, title, 64);
    EXPECT_EQ(Utf8(title), "Centre");
    CustomTool_GetTitle(centre, 12, title, 64);
    EXPECT_EQ(Utf8(title), "Centre (12x)");
    CustomTool_GetTitle(nullptr, 1, title, 64);
    EXPECT_EQ(Utf8(title), "Construction");
    CustomTool_GetTitle(centre, 12, title, 5);
    EXPECT_EQ(Utf8(title), "Cent");
    // A long name is cut within the title's buffers, never written past them.
    std::u16string longName(400, u'x');
    Sketch_SetPageName(centre, longName.c_str());
    UniChar wide[512];
    CustomTool_GetTitle(centre, 2, wide, 512);
    EXPECT_LT(std::u16string(wide).size(), 256u);
    EXPECT_GT(std::u16string(wide).size(), 240u);
    CustomTool_GetTitle(centre, 1, wide, 512);
    EXPECT_LE(std::u16string(wide).size(), 254u);
    EXPECT_GT(std::u16string(wide).size(), 250u);
}

TEST_F(CustomToolTest, GivensMatchedByLabelPreferAVisibleShownLabel) {
    Sketch* tool = MakeTool(u"Join", 2, [] {
        GObjRef a = FreePoint(0, 0);
        GObjRef b = FreePoint(10, 0);
        SetLabel(a, u"A", 1);
        GObjRef s = Segment(a, b);
        return std::vector<GObjRef>{a, b, s};
    });
    GObjRef hidden = FreePoint(50, 50, 1);
    SetLabel(hidden, u"A");
    GObjRef shown = FreePoint(60, 60);
    SetLabel(shown, u"A");
    Label_SetShowing(shown, 1, nullptr, 0);
    GObjRef plain = FreePoint(70, 70);
    SetLabel(plain, u"A");
    GObjRef b = FreePoint(300, 300);
    Sel_SelectObject(b);
    ASSERT_EQ(CustomTool_ApplyToSelection(tool, 1, 1), 0u);
    GObjRef segment = Only(kKindStraight, kConstraintSegment);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(testing_support::Items(segment->parents), (std::vector<GObjRef>{shown, b}));
    // Toolplay matches it at once and asks only for the other given.
    ASSERT_EQ(Undo_Step(1), 0u);
    ASSERT_TRUE(Tool_SetCustomTool(tool));
    MoveTo(400, 100);
    Click(400, 100);
    segment = Only(kKindStraight, kConstraintSegment);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(GObjList_GetItem(segment->parents, 0), shown);
}

TEST_F(CustomToolTest, ToolWhoseGivensAllMatchByLabelBuildsAtOnce) {
    Sketch* tool = MakeTool(u"Join", 2, [] {
        GObjRef a = FreePoint(0, 0);
        GObjRef b = FreePoint(10, 0);
        SetLabel(a, u"P", 1);
        SetLabel(b, u"Q", 1);
        return std::vector<GObjRef>{a, b, Segment(a, b)};
    });
    GObjRef p = FreePoint(100, 100);
    SetLabel(p, u"P");
    GObjRef q = FreePoint(200, 150);
    SetLabel(q, u"Q");
    // Nothing is left to click: the tool is applied and the toolbox goes
    // back to its tool.
    EXPECT_FALSE(Tool_SetCustomTool(tool));
    GObjRef segment = Only(kKindStraight, kConstraintSegment);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(testing_support::Items(segment->parents), (std::vector<GObjRef>{p, q}));
    EXPECT_EQ(UndoDepth(), 1);
    EXPECT_EQ(Track_GetModalState() & kModalToolplay, 0);
    EXPECT_EQ(Tool_GetCurrentTool(), uint32_t{kToolArrowTranslate});
}

TEST_F(CustomToolTest, MissingAssumedObjectsAreReported) {
    MFS_RegisterAllNodeKinds();
    Sketch* tool = MakeTool(u"Join", 2, [] {
        GObjRef a = FreePoint(0, 0);
        GObjRef b = FreePoint(10, 0);
        SetLabel(a, u"Q", 1);
        return std::vector<GObjRef>{a, b, Segment(a, b)};
    });
    static Bool sawMessage = 0;
    sawMessage = 0;
    OS_ShellHooks().runDialog = [](uint32_t kind, DialogDataRecord* data, Bool (*)(DialogDataRecord*),
                                   uint32_t help, Bool) {
        Shell().dialogs.push_back(kind);
        const DialogDataRecord* record = data;
        sawMessage = record && record->d.p != nullptr && help == 60;
        return false;
    };
    Sel_SelectObject(FreePoint(300, 300));
    EXPECT_EQ(CustomTool_ApplyToSelection(tool, 1, 1), 206u);
    ASSERT_EQ(Shell().dialogs.size(), 1u);
    EXPECT_EQ(Shell().dialogs[0], 20u);
    EXPECT_TRUE(sawMessage);
    EXPECT_EQ(Count(kKindStraight), 0);
    EXPECT_EQ(UndoDepth(), 0);
    // Without asking to report, nothing is shown.
    EXPECT_EQ(CustomTool_ApplyToSelection(tool, 1, 0), 206u);
    EXPECT_EQ(Shell().dialogs.size(), 1u);
}

TEST_F(CustomToolTest, LabelFormulasNameTheStepAfterItsGivens) {
    Sketch* tool = MakeTool(u"Mid", 1, [] {
        GObjRef s = Straight(kConstraintSegment, {0, 0}, {10, 0});
        GObjRef m = Construct(kConstraintMidpoint, {s});
        SetLabel(m, u"={1}", 1);
        return std::vector<GObjRef>{s, m};
    });
    GObjRef s = Straight(kConstraintSegment, {100, 100}, {200, 100});
    SetLabel(s, u"k");
    Sel_SelectObject(s);
    ASSERT_EQ(CustomTool_ApplyToSelection(tool, 1, 1), 0u);
    GObjRef m = Only(kKindPoint, kConstraintMidpoint);
    ASSERT_NE(m, nullptr);
    size_t length = 0;
    const UniChar* label = Label_GetTextPtr(m, 0, &length);
    EXPECT_EQ(std::u16string(label, length), u"k");
}

TEST_F(CustomToolTest, ToolSketchesThatDoNotFitTheirCountsPlayNothing) {
    struct Case {
        const char* name;
        void (*damage)(Sketch* tool);
    };
    const Case cases[] = {
        {"index past the table", [](Sketch* t) { t->SObjTable[2]->SObjIndex = 99; }},
        {"negative index", [](Sketch* t) { t->SObjTable[0]->SObjIndex = -5; }},
        {"index of another object", [](Sketch* t) { t->SObjTable[1]->SObjIndex = 0; }},
        {"more givens than objects", [](Sketch* t) { t->numGivens = 9; }},
        {"negative count", [](Sketch* t) { t->numSObjs = -1; }},
        {"no object table", [](Sketch* t) {
             Mem_Free(t->SObjTable);
             t->SObjTable = nullptr;
         }},
        {"no given", [](Sketch* t) { t->GivensInfo[0].obj = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sketch* tool = MidpointTool();
        c.damage(tool);
        Sel_DeselectAll();
        GObjRef a = FreePoint(100, 100);
        GObjRef b = FreePoint(200, 100);
        Sel_SelectObject(a);
        Sel_SelectObject(b);
        const int before = ObjectCount();
        CustomTool_ApplyToSelection(tool, 1, 0);
        EXPECT_LE(UndoDepth(), 1);
        while (sketch->currentUndo) Undo_Step(1);
        EXPECT_EQ(ObjectCount(), before);
        ScriptedResponder responder;
        for (int i = 0; i < 3; ++i) responder.QueueAlertAnswer(true);
        Tool_SetCustomTool(tool);
        MoveTo(300, 300);
        Click(300, 300);
        MoveTo(400, 300);
        Click(400, 300);
        Track_CancelMode(kModalToolplay);
        while (sketch->currentUndo) Undo_Step(1);
        EXPECT_EQ(ObjectCount(), before);
        Tool_SetCurrentTool(kToolArrowTranslate);
    }
}

TEST_F(CustomToolTest, PlayEngineChecksSlotsAndDistinctParents) {
    Sketch* tool = MidpointTool();
    CustomToolPlay ctx;
    ASSERT_TRUE(CustomTool_BeginPlay(&ctx, tool, 1, 1));
    // Two point givens reserve no extra slots; segments would.
    EXPECT_EQ(ctx.slotCount, 4u);
    GObjRef p = FreePoint(100, 100);
    GObjRef n = nullptr;
    // The step's parents are not matched yet.
    EXPECT_EQ(CustomTool_PlayObject(&ctx, tool->SObjTable[2], &n, 0), 39u);
    EXPECT_EQ(n, nullptr);
    ctx.slots[0] = {p, kSlotExisted, kSlotFree};
    ctx.slots[1] = {p, kSlotExisted, kSlotFree};
    EXPECT_EQ(CustomTool_PlayObject(&ctx, tool->SObjTable[2], &n, 0), 202u);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(ObjectCount(), 1);
    CustomTool_EndPlay(&ctx, 0);
    EXPECT_EQ(ctx.slots, nullptr);
    Sketch* centre = CentreTool();
    ASSERT_TRUE(CustomTool_BeginPlay(&ctx, centre, 1, 0));
    EXPECT_EQ(ctx.slotCount, 4u);
    CustomTool_EndPlay(&ctx, 0);
}

}  // namespace
