// Mouse tracking with the arrow tools: selection by click, Shift-click and
// marquee; drags of points, segments, circles and whole selections, rotate
// and dilate, each one undo step; label drags; the context menu, scrolling,
// the hover key and the status line's hints.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/strres.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/pick.h"
#include "engine/core/role.h"
#include "engine/mfs/label.h"
#include "engine/objects/classdata.h"
#include "platform/responder.h"
#include "tests/engine/interact/interact_fixture.h"
#include "tests/support/test_support.h"

namespace {

using interact_testing::InteractTest;
using interact_testing::UndoTitle;
using interact_testing::Shell;
using interact_testing::StatusText;
using testing_support::At;
using testing_support::ExpectPoint;
using testing_support::U;
using testing_support::Utf8;

class TrackTest : public InteractTest {
protected:
    // A test that fails an ASSERT returns at once and could not clear its hooks itself. One test
    // passes the address of a local struct, so the hooks are removed here, before the shared
    // teardown.
    void TearDown() override {
        Pick_SetPartHooks(nullptr);
        InteractTest::TearDown();
    }
};

TEST_F(TrackTest, ClickSelectsAndASecondClickDeselects) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(200, 100);
    MoveTo(100, 100);
    Click(100, 100);
    EXPECT_TRUE(Sel_IsSelected(a));
    // A click on another object adds it: only a click on nothing deselects.
    clock.Advance(40);
    Click(200, 100);
    EXPECT_TRUE(Sel_IsSelected(a));
    EXPECT_TRUE(Sel_IsSelected(b));
    clock.Advance(40);
    // Only the object under the pointer changes: b was selected by the click before and is now
    // dropped, while a stays.
    Click(200, 100);
    EXPECT_FALSE(Sel_IsSelected(b));
    EXPECT_TRUE(Sel_IsSelected(a));
    Click(400, 300);
    EXPECT_EQ(Sel_Count(), 0u);
    // Changing the selection is not an edit, so none of the four clicks leaves an undo step.
    EXPECT_EQ(UndoDepth(), 0);
    ExpectPoint(At(a), 100, 100);
}

TEST_F(TrackTest, ClickOnAnUnselectedObjectOverASelectedOneSelectsTheUpper) {
    GObjRef a = FreePoint(100, 100);
    // The two points are one pixel apart, so both are under the pointer. The later one, b, lies on
    // top, and it is hit although the click is exactly on a.
    GObjRef b = FreePoint(101, 100);
    Sel_SelectObject(a);
    Click(100, 100);
    EXPECT_TRUE(Sel_IsSelected(b));
    // Here a is deselected, unlike in a click on an object elsewhere, which adds to the selection.
    // The difference is that a also lies under the pointer.
    EXPECT_FALSE(Sel_IsSelected(a));
    // With Shift the lower one stays selected too.
    Sel_DeselectAll();
    Sel_SelectObject(a);
    clock.Advance(40);
    Click(100, 100, kModShift);
    EXPECT_TRUE(Sel_IsSelected(a));
    EXPECT_TRUE(Sel_IsSelected(b));
}

TEST_F(TrackTest, PressBecomesADragBeyondSixPixels) {
    GObjRef a = FreePoint(100, 100);
    Press(100, 100);
    // Six pixels on both axes still count as a click, although the straight distance is about 8.5,
    // so each axis is compared by itself. Seven pixels in x alone, below, are enough.
    MoveTo(106, 94);
    Frame();
    ExpectPoint(At(a), 100, 100);
    EXPECT_FALSE(Motion_DragIsActive(nullptr));
    MoveTo(107, 100);
    Frame();
    EXPECT_TRUE(Motion_DragIsActive(sketch));
    // The offset is measured from the press and not from where the limit was passed, so the first
    // seven pixels are not lost.
    ExpectPoint(At(a), 107, 100);
    MoveTo(150, 130);
    Frame();
    Release(150, 130);
    ExpectPoint(At(a), 150, 130);
    EXPECT_FALSE(Motion_DragIsActive(nullptr));
    // All the moves between press and release are merged into one step. Below, 1 undoes it and 0
    // redoes it.
    EXPECT_EQ(UndoDepth(), 1);
    EXPECT_EQ(UndoTitle(), "Undo Translate Point");
    ASSERT_EQ(Undo_Step(1), 0u);
    ExpectPoint(At(a), 100, 100);
    ASSERT_EQ(Undo_Step(0), 0u);
    ExpectPoint(At(a), 150, 130);
}

TEST_F(TrackTest, ThirtyTicksMakeASmallMoveADrag) {
    GObjRef a = FreePoint(100, 100);
    Press(100, 100);
    // The move that follows is only (3, 1), well inside the six-pixel limit, so the time since the
    // press is what turns it into a drag.
    clock.Advance(31);
    MoveTo(103, 101);
    Frame();
    EXPECT_TRUE(Motion_DragIsActive(sketch));
    Release(103, 101);
    ExpectPoint(At(a), 103, 101);
}

TEST_F(TrackTest, ReleaseBeforeTheNextTickLandsAtTheReleasePoint) {
    GObjRef a = FreePoint(100, 100);
    Press(100, 100);
    MoveTo(120, 100);
    Frame();
    // Frame applies the latest pointer position, so the point is at the place of the first move
    // when the second arrives.
    ExpectPoint(At(a), 120, 100);
    // No tick runs between the last move and the release.
    MoveTo(180, 140);
    Release(180, 140);
    // The release has to apply the final position itself. If it relied on the last frame, the
    // point would stay at (120, 100).
    ExpectPoint(At(a), 180, 140);
    ASSERT_EQ(Undo_Step(1), 0u);
    // One undo returns to the place of the press and not to the position of the frame in between.
    ExpectPoint(At(a), 100, 100);
}

TEST_F(TrackTest, DraggingAnUnselectedObjectDragsItAloneAndASelectedOneTheSelection) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(300, 100);
    Sel_SelectObject(b);
    // The press on an unselected point replaces the selection, so b is neither moved nor selected
    // afterwards.
    DragLine(100, 100, 130, 150);
    ExpectPoint(At(a), 130, 150);
    ExpectPoint(At(b), 300, 100);
    EXPECT_TRUE(Sel_IsSelected(a));
    EXPECT_FALSE(Sel_IsSelected(b));
    // Both selected: a drag on one moves both.
    Sel_SelectObject(b);
    // The offset is (10, -20), so a goes from (130, 150) to (140, 130) along with the point that
    // was grabbed.
    DragLine(300, 100, 310, 80);
    ExpectPoint(At(a), 140, 130);
    ExpectPoint(At(b), 310, 80);
    EXPECT_EQ(UndoDepth(), 2);
    // Both points moved in a single step, so one undo brings both back to where the second drag
    // began.
    ASSERT_EQ(Undo_Step(1), 0u);
    ExpectPoint(At(a), 130, 150);
    ExpectPoint(At(b), 300, 100);
}

TEST_F(TrackTest, SegmentAndCircleDragsMoveTheirDefiningPoints) {
    GObjRef segment = Straight(kConstraintSegment, {100, 300}, {200, 300});
    GObjRef circle = Construct(kConstraintCircleFromTwoPoints, {FreePoint(400, 200), FreePoint(450, 200)});
    ASSERT_TRUE(segment && circle);
    // The segment is grabbed in its middle and moved by (10, 20). It has no position of its own to
    // change, so both end points take the offset.
    DragLine(150, 300, 160, 320);
    GObjRef s0 = GObjList_GetItem(segment->parents, 0);
    GObjRef s1 = GObjList_GetItem(segment->parents, 1);
    ExpectPoint(At(s0), 110, 320);
    ExpectPoint(At(s1), 210, 320);
    // The segment's stored end points must agree with the moved parents, which shows that it was
    // recalculated after the drag.
    const StraightData* s = Straight_Data(segment);
    ExpectPoint(s->p0, 110, 320);
    ExpectPoint(s->p1, 210, 320);
    // (400, 250) lies on the circle, 50 pixels from its centre. The drag by (-20, 10) moves centre
    // and radius point alike, so the circle is shifted and not resized.
    DragLine(400, 250, 380, 260);
    ExpectPoint(At(GObjList_GetItem(circle->parents, 0)), 380, 210);
    ExpectPoint(At(GObjList_GetItem(circle->parents, 1)), 430, 210);
    EXPECT_EQ(UndoDepth(), 2);
    ASSERT_EQ(Undo_Step(1), 0u);
    ASSERT_EQ(Undo_Step(1), 0u);
    ExpectPoint(At(s0), 100, 300);
    ExpectPoint(At(s1), 200, 300);
    ExpectPoint(At(GObjList_GetItem(circle->parents, 0)), 400, 200);
}

TEST_F(TrackTest, DragAwayAndBackRestoresExactly) {
    GObjRef a = FreePoint(100.25, 100.75);
    GObjRef segment = Segment(a, FreePoint(220, 160));
    ASSERT_NE(segment, nullptr);
    const RealPoint before = At(a);
    // The press is a fraction of a pixel away from the point. That difference must not be added to
    // the point's position by the drag.
    Press(100, 101);
    for (int i = 1; i <= 10; ++i) {
        MoveTo(100 + 10 * i, 101 + 3 * i);
        Frame();
    }
    for (int i = 9; i >= 0; --i) {
        MoveTo(100 + 10 * i, 101 + 3 * i);
        Frame();
    }
    Release(100, 101);
    // Exact equality is meant: after twenty moves that end at the press pixel, the same doubles
    // must come back, without rounding gathered on the way.
    EXPECT_EQ(At(a).x, before.x);
    EXPECT_EQ(At(a).y, before.y);
}

TEST_F(TrackTest, RotateAndDilateAboutTheMarkedCentre) {
    GObjRef centre = FreePoint(200, 200);
    GObjRef p = FreePoint(300, 200);
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotCenter, centre, nullptr, 0));
    Tool_SetCurrentTool(kToolArrowRotate);
    // About the centre (200, 200) the pointer goes from straight right to straight down, a quarter
    // turn at radius 100, so the point ends at (200, 300).
    DragLine(300, 200, 200, 300, 8);
    ExpectPoint(At(p), 200, 300, 1e-9);
    EXPECT_EQ(UndoTitle(), "Undo Rotate Point");
    Tool_SetCurrentTool(kToolArrowDilate);
    // The pointer's distance from the centre grows from 100 to 150. The factor 1.5 takes the point
    // from (200, 300) to (200, 350).
    DragLine(200, 300, 200, 350, 4);
    ExpectPoint(At(p), 200, 350, 1e-9);
    EXPECT_EQ(UndoTitle(), "Undo Dilate Point");
    ExpectPoint(At(centre), 200, 200);
    ASSERT_EQ(Undo_Step(1), 0u);
    ASSERT_EQ(Undo_Step(1), 0u);
    ExpectPoint(At(p), 300, 200, 1e-9);
}

TEST_F(TrackTest, RotateWithoutAMarkableCentreDropsTheDrag) {
    GObjRef p = FreePoint(300, 200);
    Tool_SetCurrentTool(kToolArrowRotate);
    // The only point is the dragged one: it becomes the centre, and a drag
    // that starts on the centre does not turn.
    DragLine(300, 200, 320, 240);
    ExpectPoint(At(p), 300, 200);
}

TEST_F(TrackTest, MarqueeSelectsWhatItMeets) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(140, 130);
    GObjRef c = FreePoint(300, 300);
    Sel_SelectObject(c);
    // The press is on empty ground, which starts a marquee instead of a drag. Without Shift, c is
    // dropped because it lies outside the rectangle.
    DragLine(80, 80, 160, 150);
    EXPECT_TRUE(Sel_IsSelected(a));
    EXPECT_TRUE(Sel_IsSelected(b));
    EXPECT_FALSE(Sel_IsSelected(c));
    ExpectPoint(At(a), 100, 100);
    // With Shift the selection at the press stays.
    Sel_DeselectAll();
    Sel_SelectObject(c);
    // This rectangle ends at (120, 120), so it takes in a but not b at (140, 130).
    DragLine(80, 80, 120, 120, 4, kModShift);
    EXPECT_TRUE(Sel_IsSelected(a));
    EXPECT_FALSE(Sel_IsSelected(b));
    EXPECT_TRUE(Sel_IsSelected(c));
    // A marquee smaller than eight pixels selects nothing.
    Sel_DeselectAll();
    DragLine(40, 40, 45, 45);
    EXPECT_EQ(Sel_Count(), 0u);
    EXPECT_EQ(UndoDepth(), 0);
}

TEST_F(TrackTest, RightClickSelectsTheObjectAndShowsItsMenu) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(200, 100);
    Sel_SelectObject(b);
    // With Control down a click opens the menu. It first makes the object under the pointer the
    // whole selection, so b is dropped.
    Click(100, 100, kModControl);
    EXPECT_EQ(Shell().contextMenus, 1);
    EXPECT_TRUE(Shell().lastObjectMenu);
    EXPECT_TRUE(Sel_IsSelected(a));
    EXPECT_FALSE(Sel_IsSelected(b));
    // Only b is left selected again, so that the Shift variant can show a being added to it.
    Sel_SelectObject(b);
    Sel_DeselectObject(a);
    Click(100, 100, kModControl | kModShift);
    EXPECT_TRUE(Sel_IsSelected(a));
    EXPECT_TRUE(Sel_IsSelected(b));
    Click(400, 300, kModControl);
    // The count runs over the whole test: two object menus and then this one on empty ground,
    // which is the sketch's.
    EXPECT_EQ(Shell().contextMenus, 3);
    EXPECT_TRUE(Shell().lastSketchMenu);
}

TEST_F(TrackTest, OptionDragScrollsAndTheConstructionGoesOn) {
    Tool_SetCurrentTool(kToolSegment);
    MoveTo(100, 100);
    Click(100, 100);
    sketch->d.sketchRect = {0, 0, 400, 600};
    Press(300, 200, kModOption);
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeScroll});
    MoveTo(280, 190, kModOption);
    Release(280, 190, kModOption);
    ASSERT_FALSE(Shell().scrolls.empty());
    // The scroll is the press position minus the pointer: 300 - 280 = 20 and 200 - 190 = 10, so
    // the sketch follows the hand.
    EXPECT_EQ(Shell().scrolls.back().x, 20);
    EXPECT_EQ(Shell().scrolls.back().y, 10);
    // The scroll must hand the mouse back to the unfinished segment. Its first point survives, and
    // the Option press was not taken as the second click.
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeToolplay});
    MoveTo(200, 160);
    Click(200, 160);
    EXPECT_EQ(Count(kKindStraight, kConstraintSegment), 1);
}

TEST_F(TrackTest, HoverIsEvaluatedOnlyWhenSomethingChanged) {
    FreePoint(100, 100);
    MoveTo(100, 100);
    // The counter is read after the first evaluation, so any further work on the status line would
    // show as a difference.
    const uint64_t changes = Status_GetChangeCounter();
    MoveTo(100, 100);
    Track_IdleHover();
    EXPECT_EQ(Status_GetChangeCounter(), changes);
    Track_InvalidateHover();
    // The pointer has not moved, so only the invalidation can make this idle call evaluate the
    // hover again.
    Track_IdleHover();
    EXPECT_GT(Status_GetChangeCounter(), changes);
    EXPECT_EQ(Track_GetHint(), 1);
}

TEST_F(TrackTest, ArrowHintsNameTheObjectUnderThePointer) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(200, 100);
    MoveTo(100, 100);
    EXPECT_EQ(StatusText(), U("Drag or Select this Point"));
    Sel_SelectObject(a);
    UIC_AnalyseSelection();  // as the refresh job does after a selection change
    // The pointer stays on the same pixel, so without this the earlier text would remain although
    // the point is now selected.
    Track_InvalidateHover();
    MoveTo(100, 100);
    EXPECT_EQ(StatusText(), U("Drag or Deselect this Point"));
    Sel_SelectObject(b);
    UIC_AnalyseSelection();
    // One pixel of movement is a change in itself, so no invalidation is needed here. The point is
    // still matched.
    MoveTo(101, 100);
    EXPECT_EQ(StatusText(), U("Drag Selected Points or Deselect this Point"));
    MoveTo(400, 300);
    EXPECT_EQ(StatusText(), U("Selected: 2 Points"));
    // The two lines cross at (400, 300), exactly where the pointer already rests, so the selection
    // summary must give way to the crossing.
    Straight(kConstraintLine, {300, 250}, {500, 350});
    Straight(kConstraintLine, {300, 350}, {500, 250});
    Track_InvalidateHover();
    MoveTo(400, 300);
    EXPECT_EQ(StatusText(), U("Click to construct the intersection"));
}

TEST_F(TrackTest, ArrowPressOnACrossingConstructsTheIntersection) {
    Straight(kConstraintLine, {100, 100}, {300, 300});
    Straight(kConstraintLine, {100, 300}, {300, 100});
    // The count is taken after the lines are made, because the points that define them are points
    // of the sketch too.
    const int before = Count(kKindPoint);
    Click(200, 200);
    EXPECT_EQ(Count(kKindPoint), before + 1);
    GObjRef point = Only(kKindPoint, kConstraintIntersection);
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(Sel_IsSelected(point));
    EXPECT_EQ(UndoDepth(), 1);
    // Selecting the new point added no step of its own, so one undo takes the intersection away.
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(Only(kKindPoint, kConstraintIntersection), nullptr);
}

TEST_F(TrackTest, ShownLabelsAreDraggedByTheArrow) {
    GObjRef a = FreePoint(100, 100);
    Label_SetShowing(a, 1, nullptr, 0);
    INT_Rect box{};
    ASSERT_TRUE(Label_GetRect(a, &box));
    const int16_t x = static_cast<int16_t>((box.left + box.right) / 2);
    const int16_t y = static_cast<int16_t>((box.top + box.bottom) / 2);
    // The press alone starts the label drag, before any movement, and takes precedence over a
    // press on empty ground.
    Press(x, y);
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeLabelDrag});
    EXPECT_EQ(Label_DraggedObject(), a);
    EXPECT_TRUE(a->renderState & 1);
    // Far enough to leave the click square, and inside the label's clamp
    // window around its point.
    MoveTo(x - 8, y - 8);
    Release(x - 8, y - 8);
    EXPECT_EQ(Label_DraggedObject(), nullptr);
    // The bit is set only while the label is being dragged and must be cleared by the release.
    EXPECT_FALSE(a->renderState & 1);
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeIdle});
    ExpectPoint(At(a), 100, 100);  // the point stays; only its label moved
    INT_Rect moved{};
    ASSERT_TRUE(Label_GetRect(a, &moved));
    // Left and top are packed into one number, so a change in either makes the two values differ.
    EXPECT_NE(moved.left * 65536 + moved.top, box.left * 65536 + box.top);
}

TEST_F(TrackTest, TextToolPressTurnsIntoACaptionRectangleBeyondSixPixels) {
    Tool_SetCurrentTool(kToolText);
    Press(100, 100);
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeTextPress});
    // The larger offset is exactly six in x, so the press is still undecided. One more pixel
    // starts the rectangle, in the move itself and without a frame.
    MoveTo(106, 104);
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeTextPress});
    MoveTo(107, 104);
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeCaptionRect});
    MoveTo(160, 140);
    Release(160, 140);
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeIdle});
    // The release made a caption at the rectangle and began editing it;
    // the pointer, beyond its still empty text, would end the edit.
    ASSERT_NE(sketch->mfsSession, nullptr);
    EXPECT_EQ(Track_GetHint(), 0);
    EXPECT_EQ(StatusText(), U("Click to stop editing text"));
}

TEST_F(TrackTest, DoubleClickOnAPointMarksItAsTheCentre) {
    GObjRef a = FreePoint(100, 100);
    Click(100, 100);
    // The second press arrives as a double click, so this call stands where Press would, and the
    // button still has to be released after it.
    Track_DoubleClick(0, Pt(100, 100));
    Release(100, 100);
    EXPECT_EQ(Role_GetMarkedObject(kRoleSlotCenter), a);
    ExpectPoint(At(a), 100, 100);
}

TEST_F(TrackTest, FixedUnitAxisWarnsOnlyOnTheSecondPress) {
    // An axis under the pointer with no scale point (its unit is fixed).
    GObjRef axis = testing_support::Bare(kKindAxis, kConstraintAxisInternalDist, kGenusAxis);
    ASSERT_NE(axis, nullptr);
    axis->geomBounds = {32767, 32767, -32768, -32768};
    PickPartHooks hooks{};
    // The hook reports a tick label hit for whatever object and position it is asked about, so the
    // bare axis needs no drawn labels.
    hooks.tickLabelHit = [](GObjRef, INT_Point) -> Bool { return 1; };
    Pick_SetPartHooks(&hooks);
    // The inside-out bounds are replaced by a box around (100, 100), so that the clicks can find
    // the axis.
    axis->geomBounds = {90, 90, 110, 110};
    ScriptedResponder responder;
    responder.QueueAlertAnswer(true);
    Click(100, 100);
    EXPECT_TRUE(responder.Alerts().empty());
    Click(100, 100);
    ASSERT_EQ(responder.Alerts().size(), 1u);
    EXPECT_EQ(responder.Alerts()[0].title, U("Fixed Unit Length"));
}

TEST_F(TrackTest, DraggedPointsSnapToTheMarkedGrid) {
    GObj_RegisterKind(kKindGrid, testing_support::StandInKind(sizeof(CoordSysData)));
    GObjRef system = testing_support::Bare(kKindGrid, kConstraintCoordSys, kGenusCoordinateSystem);
    ASSERT_NE(system, nullptr);
    system->geomBounds = {32767, 32767, -32768, -32768};
    GObj_ClassData<CoordSysData>(system)->origin = {100, 100};
    GObj_ClassData<CoordSysData>(system)->unitPixels = {40, 40};
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotCoordSys, system, nullptr, 0));
    sketch->d.snapToGrid = 1;
    GObjRef a = FreePoint(100, 100);
    // The offset from the origin is (71, 33), or 1.78 and 0.83 units of 40 pixels. These round to
    // 2 and 1, which gives (180, 140).
    DragLine(100, 100, 171, 133);
    ExpectPoint(At(a), 180, 140);
    sketch->d.snapToGrid = 0;
    // With the flag off the point takes the plain offset (11, 13), although the coordinate system
    // is still marked.
    DragLine(180, 140, 191, 153);
    ExpectPoint(At(a), 191, 153);
}

TEST_F(TrackTest, ShiftKeepsADraggedEndpointOnFifteenDegreesFromItsAnchor) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(200, 100);
    ASSERT_NE(Segment(a, b), nullptr);
    // From the anchor a the pointer is at (90, 60), about 33.7 degrees and 108.2 pixels away. The
    // direction becomes 30 degrees at the same length, so b ends near (193.7, 154.1).
    DragLine(200, 100, 190, 160, 4, kModShift);
    const RealPoint p = At(b);
    const double degrees = std::atan2(p.y - 100, p.x - 100) * 180.0 / 3.14159265358979;
    EXPECT_NEAR(std::remainder(degrees, 15.0), 0.0, 1e-6);
    EXPECT_NEAR(std::hypot(p.x - 100, p.y - 100), std::hypot(90.0, 60.0), 1e-6);
    ExpectPoint(At(a), 100, 100);
}

TEST_F(TrackTest, TickDragThatMissesATickNumberIsDropped) {
    GObjRef a = FreePoint(100, 100);
    GObjRef axis = testing_support::Bare(kKindAxis, kConstraintAxisInternalDist, kGenusAxis);
    ConstructMoverEntry* movers = nullptr;
    ConstructAnalysedEntry* analysed = nullptr;
    ASSERT_TRUE(Construct_AnalyzeRoles(a, kConstructSingleObject, kAnalyzeTranslate, &movers, &analysed));
    // The drag needs only the movers, so the second list is freed here, while the movers are
    // handed on to Motion_BeginDrag.
    Mem_Free(analysed);
    UndoDescriptor rescale{17, 65534, 0, nullptr};
    // The axis is bare and offers no tick number under the pointer, so the start is refused, and
    // neither an active drag nor an undo step may remain.
    EXPECT_FALSE(Motion_BeginDrag(a, nullptr, Pt(100, 100), movers, &rescale, axis));
    EXPECT_FALSE(Motion_DragIsActive(nullptr));
    EXPECT_EQ(UndoDepth(), 0);
}

}  // namespace
