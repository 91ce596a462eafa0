// Split Point and Split From, with their undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/base/constants.h"
#include "platform/responder.h"
#include "tests/engine/core/merge_fixture.h"
#include "tests/support/test_support.h"

namespace merge_test {
namespace {

using testing_support::FailAllocations;
using testing_support::Utf8;
using MergeSplit = MergeFixture;

// A loop of rows runs the command, then walks its record back, forward and back again. The number
// of points expected is the number of times the point is listed as a parent: two segments give 2,
// and one segment plus a polygon that lists the point twice gives 1 + 2 = 3.
TEST_F(MergeSplit, SplitPointSpreadsTheSharedPointOnACircle) {
    struct Case {
        const char* what;
        int segments;
        bool polygonListingTwice;  // a polygon that lists the point twice
        uint32_t points;           // the point and its new points
    };
    const Case cases[] = {
        {"two segments", 2, false, 2},
        {"three segments", 3, false, 3},
        {"a polygon listing it twice and a segment", 1, true, 3},
    };
    for (const Case& k : cases) {
        GObjRef p = FreePoint(100, 100);
        std::vector<GObjRef> children;
        // The far ends start at (200, 50), more than 100 pixels from the shared point, so the
        // search for new points near (100, 100) cannot pick them up.
        for (int i = 0; i < k.segments; ++i) children.push_back(Segment(p, FreePoint(200 + 10 * i, 50)));
        if (k.polygonListingTwice)
            children.push_back(Make(kConstraintPolygonFromPoints, {p, FreePoint(0, 0), p, FreePoint(0, 50)}));
        // Taken before the selection and the command; both undo checks further down are measured
        // against this state.
        const auto before = Snapshot(sketch);
        Select({p});
        ASSERT_EQ(UIC_Split_actionProc(kSplitArgPoint), 0u) << k.what;
        EXPECT_TRUE(GraphIsConsistent(sketch)) << k.what;
        // Every occurrence of the point but one now names a point of its own,
        // all of them on the circle of radius 15 around where it was.
        std::vector<GObjRef> made;
        // The new points are reached through the children's parent lists, which also proves that
        // the children were rewired. The limit of 16 leaves room around the radius of 15, and the
        // find keeps a point from entering twice.
        for (GObjRef child : children)
            for (GObjRef parent : Items(child->parents))
                if (parent != p && std::hypot(At(parent).x - 100, At(parent).y - 100) < 16 &&
                    std::find(made.begin(), made.end(), parent) == made.end())
                    made.push_back(parent);
        // The original point is left out of the list and is counted by the added one.
        ASSERT_EQ(made.size() + 1, k.points) << k.what;
        // The original keeps a single child entry, since each other occurrence has gone over to a
        // point of its own.
        EXPECT_EQ(GObjList_Count(p->children), 1u) << k.what;
        // The k-th point (the point itself first) at pi/12 + 2 pi k / n, y upward.
        auto spot = [&](uint32_t i) {
            // For two points the first angle is 15 degrees, so the original moves to about
            // (114.49, 96.12), and the second point lies opposite at 195 degrees. The sine is
            // subtracted because y grows downward on the screen.
            const double angle = tnq::kPiOver12 + tnq::kTwoPi * i / k.points;
            return RealPoint{100 + 15 * std::cos(angle), 100 - 15 * std::sin(angle)};
        };
        EXPECT_NEAR(At(p).x, spot(0).x, 1e-9) << k.what;
        EXPECT_NEAR(At(p).y, spot(0).y, 1e-9) << k.what;
        for (uint32_t i = 1; i < k.points; ++i) {
            // The order in which the new points are handed to the children is left open, so each
            // spot is tested for holding exactly one of them. Two points on one spot, or an empty
            // spot, would both fail.
            int at = 0;
            for (GObjRef m : made)
                at += std::hypot(At(m).x - spot(i).x, At(m).y - spot(i).y) < 1e-9 ? 1 : 0;
            EXPECT_EQ(at, 1) << k.what << " " << i;
        }
        EXPECT_EQ(sketch->currentUndo->action, kMergeActionSplitPoint) << k.what;
        const auto after = Snapshot(sketch);
        // An argument of 1 steps back and 0 steps forward again, as the two snapshots around these
        // calls show.
        ASSERT_EQ(Undo_Step(1), 0u) << k.what;
        EXPECT_TRUE(before == Snapshot(sketch)) << k.what;
        EXPECT_TRUE(GraphIsConsistent(sketch)) << k.what;
        ASSERT_EQ(Undo_Step(0), 0u) << k.what;
        EXPECT_TRUE(after == Snapshot(sketch)) << k.what;
        // Undone and then dropped: the record disposes the points it made.
        ASSERT_EQ(Undo_Step(1), 0u) << k.what;
        // The record has just been undone, so its new points are already out of the sketch, and
        // dropping it must change nothing that the snapshot sees.
        Undo_DropRedo(sketch, nullptr);
        EXPECT_TRUE(before == Snapshot(sketch)) << k.what;
        Undo_FreeHistory(sketch);
        // The framework calls these once per test and not once per row, so the loop rebuilds the
        // fixture by hand. The history is freed first, and the next row then starts with an empty
        // sketch.
        TearDown();
        SetUp();
    }
}

// Two iteration rules share both parents, and the command refuses to give either of them a
// separate point. It has to return 114, raise one alert, and leave both the sketch and the history
// as they were.
TEST_F(MergeSplit, SplitPointRefusesChildrenThatCannotBeSplitApart) {
    GObjRef p = FreePoint(0, 0);
    GObjRef q = FreePoint(10, 0);
    Bare(kKindIterationRule, kConstraintIterateMap, kGenusIterationRule, {p, q});
    Bare(kKindIterationRule, kConstraintIterateMap, kGenusIterationRule, {p, q});
    const auto before = Snapshot(sketch);
    Select({p});
    ScriptedResponder responder;
    // The answer is queued before the command runs, because the alert comes up inside that call.
    responder.QueueAlertAnswer(true);
    EXPECT_EQ(UIC_Split_actionProc(kSplitArgPoint), 114u);
    ASSERT_EQ(responder.Alerts().size(), 1u);
    EXPECT_EQ(Utf8(responder.Alerts()[0].title), "Split/Merge");
    EXPECT_EQ(Utf8(responder.Alerts()[0].message), "The children of that point cannot be split apart.");
    EXPECT_TRUE(before == Snapshot(sketch));
    EXPECT_EQ(sketch->currentUndo, nullptr);
}

// The freed point moves by 10 on each axis, not 10 along a line. The crossing and the midpoint
// both lie at (20, 0) and land on (30, 10); the point on the path lies at 0.625 * 40 = 25 and
// lands on (35, 10).
TEST_F(MergeSplit, SplitFromFreesThePointTenPixelsAway) {
    struct Case {
        const char* what;
        uint32_t relation;
        RealPoint expected;  // the freed point
        // The parents are segments in each row, so the index starts from the segment genus, and
        // the intersection takes the next one up.
        uint16_t nameIndex;
    };
    const Case cases[] = {
        {"an intersection", kConstraintIntersection, {30, 10}, 2 * kGenusSegment - 2 + 1},
        {"a midpoint", kConstraintMidpoint, {30, 10}, 2 * kGenusSegment - 2},
        {"a point on a path", kConstraintPointOnPath, {35, 10}, 2 * kGenusSegment - 2},
    };
    for (const Case& k : cases) {
        GObjRef ab = Segment(FreePoint(0, 0), FreePoint(40, 0));
        GObjRef cd = Segment(FreePoint(20, -20), FreePoint(20, 20));
        GObjRef p = k.relation == kConstraintIntersection ? Make(kConstraintIntersection, {ab, cd})
                    : k.relation == kConstraintMidpoint   ? Make(kConstraintMidpoint, {ab})
                                                          : OnPath(ab, 0.625);
        // A dependent segment shows that the move is carried on to the children, through its first
        // end further down.
        GObjRef child = Segment(p, FreePoint(90, 90));
        const auto before = Snapshot(sketch);
        Select({p});
        ASSERT_EQ(UIC_Split_actionProc(kSplitArgFromParents), 0u) << k.what;
        EXPECT_EQ(p->d.relation, kConstraintFree) << k.what;
        EXPECT_EQ(p->d.genus, kGenusPoint) << k.what;
        EXPECT_EQ(GObjList_Count(p->parents), 0u) << k.what;
        // Exact comparison works here because 0.625 * 40 and the added 10 have no rounding error
        // in binary.
        EXPECT_EQ(At(p).x, k.expected.x) << k.what;
        EXPECT_EQ(At(p).y, k.expected.y) << k.what;
        EXPECT_EQ(Straight_Data(child)->p0.x, k.expected.x) << k.what;
        EXPECT_EQ(sketch->currentUndo->action, kMergeActionSplitFrom) << k.what;
        EXPECT_EQ(sketch->currentUndo->nameIndex, k.nameIndex) << k.what;
        EXPECT_TRUE(GraphIsConsistent(sketch)) << k.what;
        const auto after = Snapshot(sketch);
        ASSERT_EQ(Undo_Step(1), 0u) << k.what;
        EXPECT_TRUE(before == Snapshot(sketch)) << k.what;
        EXPECT_TRUE(GraphIsConsistent(sketch)) << k.what;
        ASSERT_EQ(Undo_Step(0), 0u) << k.what;
        EXPECT_TRUE(after == Snapshot(sketch)) << k.what;
        Undo_FreeHistory(sketch);
        TearDown();
        SetUp();
    }
}

// Freeing p cuts its dependence on the driver, so a locus that traces p as that driver moves has
// nothing left to follow. The test builds one such locus, a second one on top of it, and a third
// in which p is itself the driver.
TEST_F(MergeSplit, SplitFromTakesTheLociItWouldBreakIntoTheHistory) {
    GObjRef ab = Segment(FreePoint(0, 0), FreePoint(40, 0));
    GObjRef driver = OnPath(ab, 0.5);
    GObjRef p = Make(kConstraintMidpoint, {Segment(driver, FreePoint(0, 60))});
    GObjRef traced = Bare(kKindSampledCurve, kConstraintGeomLocus, kGenusLocus, {p, ab, driver});
    GObjRef built = Bare(kKindSampledCurve, kConstraintGeomLocus, kGenusLocus, {traced});
    GObjRef driven = Bare(kKindSampledCurve, kConstraintGeomLocus, kGenusLocus, {FreePoint(5, 5), ab, p});
    const auto before = Snapshot(sketch);
    Select({p});
    ASSERT_EQ(UIC_Split_actionProc(kSplitArgFromParents), 0u);
    // The locus tracing p breaks, with what was built on it; the one p drives stays.
    EXPECT_FALSE(GObj_IsLinked(traced));
    EXPECT_FALSE(GObj_IsLinked(built));
    EXPECT_TRUE(GObj_IsLinked(driven));
    EXPECT_TRUE(GraphIsConsistent(sketch));
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_TRUE(GObj_IsLinked(traced));
    EXPECT_TRUE(GObj_IsLinked(built));
    EXPECT_EQ(p->d.relation, kConstraintMidpoint);
    EXPECT_TRUE(GraphIsConsistent(sketch));
    auto restored = Snapshot(sketch);
    // The loci come back at the end of the list: compare as sets of states.
    auto byObject = [](const ObjectState& x, const ObjectState& y) { return x.obj < y.obj; };
    auto expected = before;
    // Undo relinks the same objects, so their addresses match in both snapshots and serve as the
    // sort key.
    std::sort(expected.begin(), expected.end(), byObject);
    std::sort(restored.begin(), restored.end(), byObject);
    EXPECT_TRUE(expected == restored);
}

// Each pass permits one more allocation than the last, so the failure moves through the command
// step by step until a pass succeeds. Every failed pass must return 100, keep the sketch as it
// was, and leave no undo or redo record.
TEST_F(MergeSplit, AFailedAllocationLeavesTheSketchUnchanged) {
    struct Case {
        const char* what;
        uint32_t arg;
    };
    const Case cases[] = {{"Split Point", kSplitArgPoint}, {"Split From", kSplitArgFromParents}};
    for (const Case& k : cases) {
        bool succeeded = false;
        int failures = 0;
        for (long allowed = 0; allowed < 500 && !succeeded; ++allowed) {
            GObjRef ab = Segment(FreePoint(0, 0), FreePoint(40, 0));
            // Split From needs a point with parents to be freed from, whereas Split Point works on
            // a free one.
            GObjRef p = k.arg == kSplitArgPoint ? FreePoint(5, 5) : OnPath(ab, 0.5);
            Segment(p, FreePoint(90, 90));
            Segment(p, FreePoint(90, 0));
            // With the two segments this makes four occurrences of p, so Split Point has three new
            // points to create and can fail part of the way through them.
            Make(kConstraintPolygonFromPoints, {p, FreePoint(0, 30), p, FreePoint(30, 30)});
            const auto before = Snapshot(sketch);
            Select({p});
            TnqErr err = 0;
            {
                // The limit holds only inside these braces; the snapshots and checks outside them
                // need memory of their own.
                FailAllocations fail(allowed);
                err = UIC_Split_actionProc(k.arg);
            }
            if (err == 0) {
                succeeded = true;
            } else {
                ++failures;
                EXPECT_EQ(err, 100u) << k.what << " " << allowed;
                EXPECT_TRUE(before == Snapshot(sketch)) << k.what << " " << allowed;
                EXPECT_TRUE(GraphIsConsistent(sketch)) << k.what << " " << allowed;
                EXPECT_EQ(sketch->currentUndo, nullptr) << k.what << " " << allowed;
                EXPECT_EQ(sketch->currentRedo, nullptr) << k.what << " " << allowed;
            }
            Undo_FreeHistory(sketch);
            TearDown();
            SetUp();
        }
        // Without this check, a command still failing at the bound of 500 would pass unnoticed.
        EXPECT_TRUE(succeeded) << k.what;
        // At least one failure proves that the limit really reached the command's allocations.
        EXPECT_GT(failures, 0) << k.what;
    }
}

}  // namespace
}  // namespace merge_test
