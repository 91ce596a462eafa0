// Dragging a point to merge it, by mouse events and the test clock: a
// still hover of 30 ticks over a point, a path or a crossing marks it and
// snaps the point onto it; the release merges, as one undo step with the
// drag that undoes exactly.  A drop on nothing, Escape, Shift, a point
// that may not merge, and targets built on the point merge nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/merge.h"
#include "engine/interact/dragmerge.h"
#include "engine/interact/key.h"
#include "engine/interact/motion.h"
#include "engine/objects/classdata.h"
#include "tests/engine/interact/interact_fixture.h"
#include "tests/support/sketch_support.h"

namespace {

using interact_testing::InteractTest;
using interact_testing::UndoTitle;
using testing_support::At;
using testing_support::ExpectPoint;
using testing_support::Items;
using testing_support::SameSketch;
using testing_support::TakeSnapshot;

constexpr uint32_t kSlotAllowDragMerge = 81;

class DragMergeTest : public InteractTest {
protected:
    // The merge's undo items, as at engine start.
    void RegisterKinds() override {
        InteractTest::RegisterKinds();
        Merge_Register();
    }

    // Selects the point by a click and switches its flag with the command.
    void AllowMerging(GObjRef point) {
        const RealPoint p = At(point);
        Click(int(p.x), int(p.y));
        ASSERT_TRUE(Sel_IsSelected(point));
        ASSERT_TRUE(UIC_RunAction(kSlotAllowDragMerge, 0));
        ASSERT_TRUE(DragMerge_IsAllowed(point));
        Click(590, 390);  // on nothing: deselects
        clock.Advance(40);
    }

    // Presses at (x0, y0) and moves to (x1, y1) in four steps, a frame each.
    void DragTo(int x0, int y0, int x1, int y1, uint16_t modifiers = 0) {
        Press(x0, y0, modifiers);
        for (int i = 1; i <= 4; ++i) {
            MoveTo(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, modifiers);
            Frame();
        }
    }

    // Frames (of two ticks) with the pointer still.
    void Hold(int ticks) {
        for (int t = 0; t < ticks; t += 2) Frame();
    }

    static Bool Highlighted(GObjRef obj) { return (obj->renderState & 1) != 0; }
};

TEST_F(DragMergeTest, APointHeldOnAnotherMergesIntoItAsOneStepThatUndoesExactly) {
    GObjRef a = FreePoint(100, 100);
    GObjRef c = FreePoint(100, 200);
    GObjRef segment = Segment(a, c);
    GObjRef b = FreePoint(300, 100);
    AllowMerging(a);
    const auto before = TakeSnapshot(sketch);

    DragTo(100, 100, 303, 102);
    Hold(28);
    // Not yet: the wait is 30 ticks from the last move.
    EXPECT_FALSE(Highlighted(b));
    ExpectPoint(At(a), 303, 102);
    Hold(4);
    EXPECT_TRUE(Highlighted(b));
    ExpectPoint(At(a), 300, 100);  // snapped onto the target
    Release(303, 102);

    EXPECT_FALSE(GObj_IsLinked(a));
    EXPECT_EQ(a->inSketchMergedProxy, b);
    EXPECT_EQ(Items(segment->parents), (std::vector<GObjRef>{b, c}));
    EXPECT_FALSE(Highlighted(b));
    EXPECT_EQ(Count(kKindPoint), 2);
    EXPECT_EQ(UndoDepth(), 1);
    EXPECT_EQ(UndoTitle(), "Undo Merge Points");

    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_TRUE(SameSketch(before, TakeSnapshot(sketch)));
    ExpectPoint(At(a), 100, 100);
    ASSERT_EQ(Undo_Step(0), 0u);
    EXPECT_FALSE(GObj_IsLinked(a));
    EXPECT_EQ(Items(segment->parents), (std::vector<GObjRef>{b, c}));
}

TEST_F(DragMergeTest, APointHeldOnAPathGoesOntoIt) {
    struct Case {
        const char* name;
        int startY;
        int x, y;  // where the drag ends, a little off the path
    };
    GObjRef segment = Segment(FreePoint(150, 250), FreePoint(250, 250));
    GObjRef circle = Construct(kConstraintCircleFromTwoPoints, {FreePoint(400, 250), FreePoint(450, 250)});
    ASSERT_NE(circle, nullptr);
    for (const Case& c : {Case{"segment", 100, 202, 252}, Case{"circle", 40, 401, 302}}) {
        SCOPED_TRACE(c.name);
        GObjRef path = c.startY == 100 ? segment : circle;
        GObjRef a = FreePoint(100, c.startY);
        GObjRef e = FreePoint(50, c.startY + 30);
        GObjRef child = Segment(a, e);
        AllowMerging(a);
        const auto before = TakeSnapshot(sketch);

        DragTo(100, c.startY, c.x, c.y);
        Hold(32);
        EXPECT_TRUE(Highlighted(path));
        Release(c.x, c.y);

        EXPECT_TRUE(GObj_IsLinked(a));
        EXPECT_EQ(a->d.relation, uint32_t{kConstraintPointOnPath});
        EXPECT_EQ(a->d.genus, uint32_t{kGenusPointOnPath});
        EXPECT_EQ(Items(a->parents), (std::vector<GObjRef>{path}));
        EXPECT_EQ(Items(child->parents), (std::vector<GObjRef>{a, e}));
        if (path == circle) {
            EXPECT_NEAR(std::hypot(At(a).x - 400, At(a).y - 250), 50.0, 1e-9);
        } else {
            ExpectPoint(At(a), 202, 250);
        }
        EXPECT_FALSE(Highlighted(path));
        EXPECT_EQ(UndoDepth(), 1);

        ASSERT_EQ(Undo_Step(1), 0u);
        EXPECT_TRUE(SameSketch(before, TakeSnapshot(sketch)));
        ExpectPoint(At(a), 100, c.startY);
        Undo_FreeHistory(sketch);
        clock.Advance(40);
    }
}

TEST_F(DragMergeTest, APointHeldOnACrossingMergesIntoTheirIntersection) {
    Segment(FreePoint(250, 250), FreePoint(350, 350));
    Segment(FreePoint(250, 350), FreePoint(350, 250));
    GObjRef a = FreePoint(100, 100);
    AllowMerging(a);
    const auto before = TakeSnapshot(sketch);

    DragTo(100, 100, 301, 298);
    Hold(32);
    Release(301, 298);

    EXPECT_FALSE(GObj_IsLinked(a));
    GObjRef meet = Only(kKindPoint, kConstraintIntersection);
    ASSERT_NE(meet, nullptr);
    EXPECT_EQ(a->inSketchMergedProxy, meet);
    ExpectPoint(At(meet), 300, 300);
    EXPECT_EQ(UndoDepth(), 1);

    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_TRUE(SameSketch(before, TakeSnapshot(sketch)));
}

TEST_F(DragMergeTest, MovingSevenPixelsStartsANewWaitAndADropOnNothingMergesNothing) {
    GObjRef a = FreePoint(100, 100);
    GObjRef segment = Segment(FreePoint(150, 250), FreePoint(250, 250));
    AllowMerging(a);
    const auto before = TakeSnapshot(sketch);

    DragTo(100, 100, 180, 250);
    Hold(20);
    MoveTo(187, 250);  // 7 pixels along the segment
    Hold(20);
    EXPECT_FALSE(Highlighted(segment));
    MoveTo(192, 250);  // 5 pixels: the wait goes on
    Hold(12);
    EXPECT_TRUE(Highlighted(segment));
    ExpectPoint(At(a), 192, 250);

    // Off the target it stops merging; still over nothing, nothing.
    MoveTo(400, 300);
    Frame();
    EXPECT_FALSE(Highlighted(segment));
    Hold(40);
    Release(400, 300);
    EXPECT_EQ(a->d.relation, uint32_t{kConstraintFree});
    EXPECT_TRUE(Items(a->parents).empty());
    ExpectPoint(At(a), 400, 300);
    EXPECT_EQ(Count(kKindPoint), 3);
    EXPECT_EQ(UndoDepth(), 1);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_TRUE(SameSketch(before, TakeSnapshot(sketch)));
}

TEST_F(DragMergeTest, EscapeAndShiftCancelTheMerge) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(300, 100);
    AllowMerging(a);

    // Escape ends the drag where it is.
    DragTo(100, 100, 300, 100);
    Hold(32);
    ASSERT_TRUE(Highlighted(b));
    Key_HandleEscape();
    EXPECT_FALSE(Motion_DragIsActive(nullptr));
    EXPECT_FALSE(Highlighted(b));
    Release(300, 100);
    EXPECT_TRUE(GObj_IsLinked(a));
    EXPECT_EQ(Count(kKindPoint), 2);
    EXPECT_EQ(UndoDepth(), 1);
    ASSERT_EQ(Undo_Step(1), 0u);
    ExpectPoint(At(a), 100, 100);

    // Shift stops the merge for the rest of the drag.
    clock.Advance(40);
    DragTo(100, 100, 300, 100);
    Hold(32);
    ASSERT_TRUE(Highlighted(b));
    MoveTo(301, 100, kModShift);
    EXPECT_FALSE(Highlighted(b));
    MoveTo(300, 100);
    Hold(40);
    EXPECT_FALSE(Highlighted(b));
    Release(300, 100);
    EXPECT_TRUE(GObj_IsLinked(a));
    EXPECT_EQ(Count(kKindPoint), 2);
}

TEST_F(DragMergeTest, OnlyAPointThatMayMergeMergesAndNeverIntoWhatIsBuiltOnIt) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(300, 100);
    // The flag starts off: a drag onto b only moves a.
    DragTo(100, 100, 300, 100);
    Hold(40);
    EXPECT_FALSE(Highlighted(b));
    Release(300, 100);
    EXPECT_TRUE(GObj_IsLinked(a));
    ASSERT_EQ(Undo_Step(1), 0u);

    // The command switches the flag back and forth.
    clock.Advance(40);
    Click(590, 390);
    clock.Advance(40);
    Click(100, 100);
    ASSERT_EQ(sketch->firstSelGObj, a);
    ASSERT_TRUE(UIC_RunAction(kSlotAllowDragMerge, 0));
    EXPECT_TRUE(DragMerge_IsAllowed(a));
    ASSERT_TRUE(UIC_RunAction(kSlotAllowDragMerge, 0));
    EXPECT_FALSE(DragMerge_IsAllowed(a));
    ASSERT_TRUE(UIC_RunAction(kSlotAllowDragMerge, 0));
    Click(590, 390);
    clock.Advance(40);

    // A circle through a and a segment from it lie under a wherever it
    // goes; being built on a they are never offered.
    GObjRef circle = Construct(kConstraintCircleFromTwoPoints, {FreePoint(200, 300), a});
    GObjRef segment = Segment(a, FreePoint(500, 380));
    ASSERT_NE(circle, nullptr);
    DragTo(100, 100, 150, 200);
    Hold(40);
    EXPECT_FALSE(Highlighted(circle));
    EXPECT_FALSE(Highlighted(segment));
    Release(150, 200);
    EXPECT_EQ(a->d.relation, uint32_t{kConstraintFree});
    ExpectPoint(At(a), 150, 200);
}

}  // namespace
