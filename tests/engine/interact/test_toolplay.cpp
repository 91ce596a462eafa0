// The built-in construction tools driven by mouse events alone: points,
// straight objects, circles and the three polygon tools, by clicks and by
// press-drag-release, with their tentative previews, the 15-degree
// constraint, grid snap, matching existing objects, one undo step each and
// Escape leaving nothing behind.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/strres.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/role.h"
#include "engine/interact/toolplay.h"
#include "engine/objects/classdata.h"
#include "engine/objects/straight.h"
#include "platform/responder.h"
#include "tests/engine/interact/interact_fixture.h"
#include "tests/support/test_support.h"

namespace {

using interact_testing::InteractTest;
using interact_testing::UndoTitle;
using interact_testing::StatusText;
using testing_support::At;
using testing_support::ExpectPoint;
using testing_support::U;
using testing_support::Utf8;

class ToolplayTest : public InteractTest {
protected:
    // ASSERT_TRUE leaves only this helper, so after a failed choice the failure is recorded but
    // the calling test body runs on.
    void Choose(uint32_t tool) { ASSERT_TRUE(Tool_SetCurrentTool(tool)); }

    // Points other than toolplay's own tentative point.
    int RealPoints() const {
        // Walks the sketch's own object list and skips flagged points, so the count stays right
        // while a tool is active and has a preview in the sketch.
        int n = 0;
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
            if (obj->d.kind == kKindPoint && !obj->isToolplayTentativeMatch) ++n;
        }
        return n;
    }
};

TEST_F(ToolplayTest, PointToolClickMakesOneSelectedPointAsOneUndoStep) {
    Choose(kToolPoint);
    MoveTo(120, 80);
    Click(120, 80);
    ASSERT_EQ(RealPoints(), 1);
    GObjRef point = sketch->firstSelGObj;
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->d.relation, uint32_t{kConstraintFree});
    ExpectPoint(At(point), 120, 80);
    EXPECT_EQ(UndoDepth(), 1);
    EXPECT_EQ(UndoTitle(), "Undo Construct Point");
    // A finished point ends the modal state but not the choice of tool, which is checked below
    // once the pointer has moved far enough.
    EXPECT_EQ(Track_GetModalState() & kModalToolplay, 0);
    // The next move of five pixels starts the tool again.
    MoveTo(124, 84);
    // Four pixels on both axes are not enough, although the straight distance is 5.66, so the axes
    // are judged separately. The next move is 5 pixels from the click in x and does start the
    // tool.
    EXPECT_EQ(Track_GetModalState() & kModalToolplay, 0);
    MoveTo(125, 80);
    EXPECT_NE(Track_GetModalState() & kModalToolplay, 0);
    EXPECT_EQ(Tool_GetCurrentTool(), uint32_t{kToolPoint});
    // An argument of 1 steps back and a result of 0 means success. The tool is active again by
    // now, which is why the next line counts points without the tentative one.
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(RealPoints(), 0);
}

TEST_F(ToolplayTest, PointToolOnASegmentMakesAPointOnIt) {
    GObjRef segment = Straight(kConstraintSegment, {100, 200}, {300, 200});
    Choose(kToolPoint);
    // Three pixels below the segment is near enough to match it.
    MoveTo(180, 203);
    EXPECT_EQ(StatusText(), U("…on Segment."));
    Click(180, 203);
    GObjRef point = sketch->firstSelGObj;
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->d.relation, uint32_t{kConstraintPointOnPath});
    EXPECT_EQ(GObjList_GetItem(point->parents, 0), segment);
    // The point lands on the segment and not at the pointer: the segment is horizontal, so y goes
    // from 203 to 200 and x stays 180.
    ExpectPoint(At(point), 180, 200, 1e-6);
    EXPECT_EQ(UndoDepth(), 1);
}

TEST_F(ToolplayTest, PointToolOnACrossingMakesTheIntersection) {
    GObjRef a = Straight(kConstraintLine, {100, 100}, {300, 300});
    GObjRef b = Straight(kConstraintLine, {100, 300}, {300, 100});
    Choose(kToolPoint);
    // The lines y = x and y = 400 - x meet at (200, 200). This pixel lies exactly on the second
    // line, since 201 + 199 = 400, and about 1.4 pixels off the first, yet the crossing is
    // preferred to a point on one line.
    MoveTo(201, 199);
    EXPECT_EQ(StatusText(), U("…of Intersection."));
    Click(201, 199);
    GObjRef point = sketch->firstSelGObj;
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->d.relation, uint32_t{kConstraintIntersection});
    ExpectPoint(At(point), 200, 200, 1e-6);
    const auto parents = testing_support::Items(point->parents);
    // Either order of the parents is accepted, because the intersection is the same whichever line
    // was found first.
    EXPECT_TRUE((parents == std::vector<GObjRef>{a, b}) || (parents == std::vector<GObjRef>{b, a}));
}

TEST_F(ToolplayTest, PointToolOnAPointSelectsItAndRecordsNothing) {
    GObjRef existing = FreePoint(150, 150);
    Choose(kToolPoint);
    MoveTo(151, 150);
    EXPECT_EQ(StatusText(), U("…at Point…"));
    Click(151, 150);
    EXPECT_EQ(RealPoints(), 1);
    EXPECT_EQ(sketch->firstSelGObj, existing);
    // FreePoint itself leaves no undo step, so a depth of 0 shows that selecting the existing
    // point recorded nothing.
    EXPECT_EQ(UndoDepth(), 0);
}

// One row ties a tool to the kind and relation of the object it must leave behind and to the title
// of its undo step.
struct StraightCase {
    const char* name;
    uint32_t tool;
    uint32_t kind;
    uint32_t relation;
    const char* undo;
};

// The circle can share the table with the straight objects because its result also has the first
// click as parent 0 and the second as parent 1.
const StraightCase kTwoPointTools[] = {
    {"segment", kToolSegment, kKindStraight, kConstraintSegment, "Undo Construct Segment"},
    {"ray", kToolRay, kKindStraight, kConstraintRay, "Undo Construct Ray"},
    {"line", kToolLine, kKindStraight, kConstraintLine, "Undo Construct Line"},
    {"circle", kToolCompass, kKindCircle, kConstraintCircleFromTwoPoints, "Undo Construct Circle"},
};

TEST_F(ToolplayTest, TwoPointToolsByClicksAndByPressDragRelease) {
    for (const StraightCase& c : kTwoPointTools) {
        // All eight runs, four tools by two gestures, share one sketch, so each must end with it
        // empty. Otherwise Only would meet objects of an earlier run.
        for (Bool drag : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (drag ? " by drag" : " by clicks"));
            // The depth is read afresh in each run, so the check below is on what this
            // construction adds and not on a fixed number.
            const int undoBefore = UndoDepth();
            Choose(c.tool);
            MoveTo(100, 100);
            if (drag) {
                // In a drag the press places the first point and the release the second, so both
                // branches must give the same object.
                DragLine(100, 100, 200, 140);
            } else {
                Click(100, 100);
                MoveTo(150, 120);
                // The preview follows the pointer before the second click.
                GObjRef preview = Only(c.kind, c.relation);
                ASSERT_NE(preview, nullptr);
                EXPECT_TRUE(preview->isToolplayTentativeMatch);
                // Parent 1 is the end that is still loose. It sits at the pointer although only
                // one click has been made.
                ExpectPoint(At(GObjList_GetItem(preview->parents, 1)), 150, 120);
                MoveTo(200, 140);
                Click(200, 140);
            }
            GObjRef made = Only(c.kind, c.relation);
            ASSERT_NE(made, nullptr);
            EXPECT_FALSE(made->isToolplayTentativeMatch);
            EXPECT_EQ(sketch->firstSelGObj, made);
            ExpectPoint(At(GObjList_GetItem(made->parents, 0)), 100, 100);
            ExpectPoint(At(GObjList_GetItem(made->parents, 1)), 200, 140);
            // The object and its two new points count as one step: the single undo below takes all
            // three away.
            EXPECT_EQ(UndoDepth(), undoBefore + 1);
            EXPECT_EQ(UndoTitle(), c.undo);
            ASSERT_EQ(Undo_Step(1), 0u);
            EXPECT_EQ(Only(c.kind, c.relation), nullptr);
            EXPECT_EQ(RealPoints(), 0);
            // The arrow is chosen before the whole list is counted, so that the construction tool
            // is no longer active when the sketch is expected to be empty.
            Tool_SetCurrentTool(kToolArrowTranslate);
            EXPECT_EQ(ObjectCount(), 0);
        }
    }
}

TEST_F(ToolplayTest, ShiftKeepsTheSecondPointOnFifteenDegreeDirections) {
    Choose(kToolSegment);
    MoveTo(100, 100);
    Click(100, 100);
    // The pointer is (90, 48) from the first point, a distance of 102 at about 28.1 degrees. The
    // nearest multiple of 15 is 30, which puts the second point near (188.3, 151).
    MoveTo(190, 148, kModShift);
    Click(190, 148, kModShift);
    GObjRef segment = Only(kKindStraight, kConstraintSegment);
    ASSERT_NE(segment, nullptr);
    const RealPoint a = At(GObjList_GetItem(segment->parents, 0));
    const RealPoint b = At(GObjList_GetItem(segment->parents, 1));
    const double degrees = std::atan2(b.y - a.y, b.x - a.x) * 180.0 / 3.14159265358979;
    // std::remainder gives the signed distance to the nearest multiple, so an angle a hair below
    // 30 yields almost 0, where fmod would yield almost 15.
    EXPECT_NEAR(std::remainder(degrees, 15.0), 0.0, 1e-6);
    // The length is kept at 102, so the point is turned about the first one. A perpendicular
    // projection onto the 30-degree direction would give about 101.94.
    EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), std::hypot(90.0, 48.0), 1e-6);
    // Without Shift the direction is left alone.
    Tool_SetCurrentTool(kToolSegment);
    MoveTo(300, 300);
    Click(300, 300);
    // The offset is again (90, 48), so the only difference from the first segment is the missing
    // Shift.
    MoveTo(390, 348);
    Click(390, 348);
    ASSERT_EQ(Count(kKindStraight), 2);
    // Two segments exist now and Only cannot single one out, so the new one is reached through the
    // selection.
    ExpectPoint(At(GObjList_GetItem(sketch->firstSelGObj->parents, 1)), 390, 348);
}

TEST_F(ToolplayTest, SegmentBetweenExistingPointsReusesThemAndNoDuplicateIsMade) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(250, 180);
    Choose(kToolSegment);
    MoveTo(101, 101);
    Click(101, 101);
    MoveTo(249, 181);
    Click(249, 181);
    GObjRef segment = Only(kKindStraight, kConstraintSegment);
    ASSERT_NE(segment, nullptr);
    // The parents are the existing points themselves, in the order of the clicks, although each
    // click was a pixel off in x and y.
    EXPECT_EQ(testing_support::Items(segment->parents), (std::vector<GObjRef>{a, b}));
    EXPECT_EQ(RealPoints(), 2);
    EXPECT_EQ(UndoDepth(), 1);
    // The same segment again finds the one that exists.
    Tool_SetCurrentTool(kToolSegment);
    MoveTo(101, 101);
    Click(101, 101);
    MoveTo(249, 181);
    Click(249, 181);
    EXPECT_EQ(Count(kKindStraight), 1);
    // Finding the existing segment selects it, as a new one would be, but the undo depth below
    // stays at 1.
    EXPECT_EQ(sketch->firstSelGObj, segment);
    EXPECT_EQ(UndoDepth(), 1);
}

TEST_F(ToolplayTest, EscapeInTheMiddleLeavesTheSketchAsItWas) {
    // A point that was there beforehand makes the starting count nonzero, so the checks also show
    // that cancelling removes only what the tool added.
    FreePoint(40, 40);
    const int before = ObjectCount();
    struct Case {
        uint32_t tool;
        int clicks;
    };
    for (const Case c : {Case{kToolSegment, 1}, Case{kToolCompass, 1}, Case{kToolPolygonBoth, 2},
                         Case{kToolPolygonEdges, 3}}) {
        const uint32_t tool = c.tool;
        Choose(tool);
        for (int i = 0; i < c.clicks; ++i) {
            // Integer division keeps the first two clicks at y = 100 and puts the third at (300,
            // 150), so the three vertices are not on one line.
            MoveTo(100 + 100 * i, 100 + 50 * (i / 2));
            Click(100 + 100 * i, 100 + 50 * (i / 2));
        }
        // One more move after the last click gives the tool a pending position, so the cancel
        // comes in the middle of a step.
        MoveTo(200, 200);
        Track_CancelMode(kModalToolplay);
        EXPECT_EQ(ObjectCount(), before) << tool;
        // Clicks of an unfinished construction are not recorded one by one, so there is nothing to
        // undo after the cancel.
        EXPECT_EQ(UndoDepth(), 0) << tool;
        EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeIdle});
    }
}

// The two counts are what a finished triangle must leave: polygon interiors and edge segments,
// apart from its three vertices.
struct PolygonCase {
    const char* name;
    uint32_t tool;
    int polygons;
    int segments;
    const char* undo;
};

const PolygonCase kPolygonTools[] = {
    {"interior", kToolPolygon, 1, 0, "Undo Construct Triangle"},
    {"interior and edges", kToolPolygonBoth, 1, 3, "Undo Construct Triangle"},
    {"edges", kToolPolygonEdges, 0, 3, "Undo Construct Segments"},
};

TEST_F(ToolplayTest, PolygonToolsCloseOnTheFirstVertex) {
    // The rows share one sketch. Each pass undoes its triangle and checks that the list is empty,
    // which lets the next pass expect a depth of exactly 1.
    for (const PolygonCase& c : kPolygonTools) {
        SCOPED_TRACE(c.name);
        Choose(c.tool);
        const int corners[][2] = {{100, 100}, {220, 110}, {160, 220}};
        for (const auto& p : corners) {
            MoveTo(p[0], p[1]);
            Click(p[0], p[1]);
        }
        // A release adds nothing: the polygon is still open.
        EXPECT_NE(Track_GetModalState() & kModalToolplay, 0);
        // One pixel off the first corner in x and y still matches it. This fourth click closes the
        // figure and adds no vertex, so the point count below is 3.
        MoveTo(101, 101);
        Click(101, 101);
        EXPECT_EQ(Track_GetModalState() & kModalToolplay, 0);
        EXPECT_EQ(Count(kKindPolygon), c.polygons);
        EXPECT_EQ(Count(kKindStraight, kConstraintSegment), c.segments);
        EXPECT_EQ(RealPoints(), 3);
        EXPECT_EQ(UndoDepth(), 1);
        EXPECT_EQ(UndoTitle(), c.undo);
        // RealPoints skips flagged points, so it could not reveal a leftover preview. This walk
        // covers the polygon and the edges too.
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) EXPECT_FALSE(obj->isToolplayTentativeMatch);
        ASSERT_EQ(Undo_Step(1), 0u);
        Tool_SetCurrentTool(kToolArrowTranslate);
        EXPECT_EQ(ObjectCount(), 0);
    }
}

TEST_F(ToolplayTest, PolygonDoubleClickClosesItAndAfterOneVertexCancels) {
    Choose(kToolPolygon);
    MoveTo(100, 100);
    Click(100, 100);
    MoveTo(200, 100);
    Click(200, 100);
    MoveTo(200, 200);
    Press(200, 200);
    Release(200, 200);
    // The second press of a double click arrives as this call in place of Press, which is why the
    // sequence is spelled out and Click is not used.
    Track_DoubleClick(0, Pt(200, 200));
    Release(200, 200);
    GObjRef polygon = Only(kKindPolygon);
    ASSERT_NE(polygon, nullptr);
    // The first press placed the third vertex. The double click at the same pixel closes the
    // polygon without adding a fourth.
    EXPECT_EQ(GObjList_Count(polygon->parents), 3u);
    EXPECT_EQ(UndoDepth(), 1);

    Tool_SetCurrentTool(kToolPolygon);
    MoveTo(400, 300);
    Press(400, 300);
    Release(400, 300);
    // With a single vertex there is no polygon to close, so the same gesture drops the
    // construction: the counts below are still those of the first triangle.
    Track_DoubleClick(0, Pt(400, 300));
    Release(400, 300);
    EXPECT_EQ(Track_GetModalState() & kModalToolplay, 0);
    EXPECT_EQ(Count(kKindPolygon), 1);
    EXPECT_EQ(RealPoints(), 3);
    EXPECT_EQ(UndoDepth(), 1);
}

TEST_F(ToolplayTest, ManyVerticesGrowTheMatchTable) {
    Choose(kToolPolygonBoth);
    const int n = 9;
    for (int i = 0; i < n; ++i) {
        const double a = 6.2831853071796 * i / n;
        // Events carry whole pixels, so the corners of the nine-sided figure are rounded. For i =
        // 1, at 40 degrees, the corner is (392, 277).
        const int x = 300 + static_cast<int>(std::lround(120 * std::cos(a)));
        const int y = 200 + static_cast<int>(std::lround(120 * std::sin(a)));
        MoveTo(x, y);
        Click(x, y);
    }
    // This is the corner for i = 0, so the click closes the polygon.
    MoveTo(420, 200);
    Click(420, 200);
    GObjRef polygon = Only(kKindPolygon);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(GObjList_Count(polygon->parents), uint32_t(n));
    // Nine corners give nine edges because the closing click also makes the edge from the last
    // corner back to the first.
    EXPECT_EQ(Count(kKindStraight, kConstraintSegment), n);
    EXPECT_EQ(UndoDepth(), 1);
}

TEST_F(ToolplayTest, TheSamePointTwiceIsNotDistinctAndSaysSo) {
    GObjRef a = FreePoint(100, 100);
    ScriptedResponder responder;
    responder.QueueAlertAnswer(true);
    Choose(kToolSegment);
    MoveTo(100, 100);
    Click(100, 100);
    // A click that does not move on from the last one is not taken.
    MoveTo(101, 100);
    Click(101, 100);
    EXPECT_NE(Track_GetModalState() & kModalToolplay, 0);
    // Going away and coming back makes the click count as a new one. It is at the same pixel as
    // the ignored click, but now it is taken and matches the first point again.
    MoveTo(160, 160);
    MoveTo(101, 100);
    Click(101, 100);
    ASSERT_EQ(responder.Alerts().size(), 1u);
    EXPECT_NE(responder.Alerts()[0].message.find(u"not distinct"), std::u16string::npos);
    // The alert ends the construction but leaves the tool chosen, so the user can start again at
    // once.
    EXPECT_EQ(Track_GetModalState() & kModalToolplay, 0);
    EXPECT_EQ(Tool_GetCurrentTool(), uint32_t{kToolSegment});
    EXPECT_EQ(ObjectCount(), 1);
    EXPECT_EQ(sketch->firstGObj, a);
    EXPECT_EQ(UndoDepth(), 0);
}

TEST_F(ToolplayTest, MemoryFailingMidwayShowsTheAlertAndLeavesNothing) {
    int failures = 0;
    Bool completed = 0;
    // Each pass lets one more allocation succeed, so the failure point moves step by step through
    // the rest of the construction until a pass gets through. The bound of 400 stops the loop if
    // none does.
    for (long allowed = 0; allowed < 400 && !completed; ++allowed) {
        SCOPED_TRACE(allowed);
        Choose(kToolPolygonBoth);
        // The first two vertices are placed with memory available. Only the third and the closing
        // click run under failing allocations.
        MoveTo(100, 100);
        Click(100, 100);
        MoveTo(200, 100);
        Click(200, 100);
        ScriptedResponder responder;
        for (int i = 0; i < 4; ++i) responder.QueueAlertAnswer(true);
        Bool finished = 0;
        {
            testing_support::FailAllocations fail(allowed);
            MoveTo(200, 200);
            Click(200, 200);
            MoveTo(101, 100);
            Click(101, 100);
            finished = (Track_GetModalState() & kModalToolplay) == 0;
        }
        // The inner block has ended by now, so the clean-up and the next pass run with allocations
        // working again. The exit procedure already installed is passed back in and so stays in
        // place.
        Mem_Init(Mem_GetExitProc());
        Tool_SetCurrentTool(kToolArrowTranslate);
        if (responder.Alerts().empty()) {
            // Nothing failed: the triangle is complete, as one step.
            EXPECT_TRUE(finished);
            EXPECT_EQ(Count(kKindPolygon), 1);
            EXPECT_EQ(UndoDepth(), 1);
            completed = 1;
            break;
        }
        ++failures;
        // Even the two vertices placed before the failure must be gone. The next pass also relies
        // on this, as it builds its triangle in the same sketch.
        EXPECT_EQ(ObjectCount(), 0);
        EXPECT_EQ(UndoDepth(), 0);
    }
    EXPECT_TRUE(completed);
    // Without a lower bound the loop could pass with hardly any failure reached, and would then
    // show nothing about recovery.
    EXPECT_GT(failures, 5);
}

TEST_F(ToolplayTest, PointsSnapToTheShownGrid) {
    // A coordinate system with its origin at (100, 100) and 30 pixels a unit.
    GObjKindRow grid = testing_support::StandInKind(sizeof(CoordSysData));
    GObj_RegisterKind(kKindGrid, grid);
    GObjRef system = testing_support::Bare(kKindGrid, kConstraintCoordSys, kGenusCoordinateSystem);
    ASSERT_NE(system, nullptr);
    // The minimum is above the maximum on both axes, so the rectangle contains no pixel and the
    // system itself does not get in the way of the pointer.
    system->geomBounds = {32767, 32767, -32768, -32768};
    // The bare object has not been constructed from parents, so its origin and scale are written
    // straight into its class data.
    CoordSysData* data = GObj_ClassData<CoordSysData>(system);
    data->origin = {100, 100};
    data->unitPixels = {30, 30};
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotCoordSys, system, nullptr, 0));
    sketch->d.snapToGrid = 1;
    Choose(kToolPoint);
    // The offset from the origin is (68, 25), or 2.27 and 0.83 units. These round to 2 and 1,
    // which gives (160, 130), about 9.4 pixels away.
    MoveTo(168, 125);
    Click(168, 125);
    ExpectPoint(At(sketch->firstSelGObj), 160, 130);
    // Farther than 12 pixels from any grid point: no snap.
    Tool_SetCurrentTool(kToolPoint);
    sketch->d.snapToGrid = 0;
    MoveTo(178, 125);
    Click(178, 125);
    ExpectPoint(At(sketch->firstSelGObj), 178, 125);
}

TEST_F(ToolplayTest, StatusLineNamesWhatTheClickMakes) {
    Straight(kConstraintSegment, {100, 300}, {300, 300});
    Choose(kToolSegment);
    MoveTo(50, 50);
    EXPECT_EQ(StatusText(), U("Construct Segment…"));
    // Two pixels below the segment's middle the match is the path, so the first end will be a
    // point on it.
    MoveTo(200, 302);
    EXPECT_EQ(StatusText(), U("…from Point on Segment…"));
    Click(200, 302);
    MoveTo(400, 100);
    EXPECT_EQ(StatusText(), U(""));
    // The segment's end and the segment itself both lie here, and the point is the one named. The
    // text ends in a period because this click would complete the segment.
    MoveTo(300, 300);
    EXPECT_EQ(StatusText(), U("…to Point."));
}

}  // namespace
