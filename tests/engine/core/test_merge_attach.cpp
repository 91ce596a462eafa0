// Merging a point onto a path, dropping a dragged point on objects, and
// the merge animation.
#include <gtest/gtest.h>

#include "tests/engine/core/merge_fixture.h"
#include "tests/support/test_support.h"

namespace merge_test {
namespace {

using testing_support::FailAllocations;
using MergeAttach = MergeFixture;

// Each case merges, undoes and redoes on a new sketch, comparing snapshots around the steps. The
// segment built on the point shows that its dependents are recomputed as well.
TEST_F(MergeAttach, APointGoesOntoAPathWhereItIsClosest) {
    struct Case {
        const char* what;
        bool circle;
        RealPoint point;
        // Null means the point is projected from where it stands; otherwise the drop position is
        // used in its place.
        const RealPoint* drop;
        RealPoint expected;
    };
    static const RealPoint kDrop{30, -20};
    // The path lies on the x axis from 0 to 40, or is a circle of radius 20 about the origin.
    // Dropping at (30, -20) therefore gives (30, 0) although the point stands at (90, 90), and (0,
    // -50) goes to the near side of the circle at (0, -20).
    const Case cases[] = {
        {"onto a segment", false, {10, 10}, nullptr, {10, 0}},
        {"onto a segment, dropped", false, {90, 90}, &kDrop, {30, 0}},
        {"onto a circle", true, {0, -50}, nullptr, {0, -20}},
    };
    for (const Case& k : cases) {
        GObjRef path = k.circle ? Make(kConstraintCircleFromTwoPoints, {FreePoint(0, 0), FreePoint(20, 0)})
                                : Segment(FreePoint(0, 0), FreePoint(40, 0));
        GObjRef p = FreePoint(k.point.x, k.point.y);
        GObjRef child = Segment(p, FreePoint(100, 100));
        const auto before = Snapshot(sketch);
        ASSERT_EQ(Merge_AttachToObject(p, path, kMergeAttachPointOnPath, k.drop), 0u) << k.what;
        EXPECT_EQ(p->d.relation, kConstraintPointOnPath) << k.what;
        EXPECT_EQ(p->d.genus, kGenusPointOnPath) << k.what;
        EXPECT_EQ(Items(p->parents), (std::vector<GObjRef>{path})) << k.what;
        EXPECT_NEAR(At(p).x, k.expected.x, 1e-9) << k.what;
        EXPECT_NEAR(At(p).y, k.expected.y, 1e-9) << k.what;
        EXPECT_NEAR(Straight_Data(child)->p0.x, k.expected.x, 1e-9) << k.what;
        EXPECT_TRUE(GraphIsConsistent(sketch)) << k.what;
        // The step's name depends on the path it attaches to: two indexes per genus, so a path of
        // genus 5 would give 8.
        EXPECT_EQ(sketch->currentUndo->nameIndex, 2 * path->d.genus - 2) << k.what;
        const auto after = Snapshot(sketch);
        ASSERT_EQ(Undo_Step(1), 0u) << k.what;
        EXPECT_EQ(p->d.relation, kConstraintFree) << k.what;
        // Undo puts the point back where it was taken from (the drop, when dropped).
        const RealPoint from = k.drop ? *k.drop : k.point;
        EXPECT_EQ(At(p).x, from.x) << k.what;
        EXPECT_EQ(At(p).y, from.y) << k.what;
        // A dropped point was at (90, 90) when the first snapshot was taken but returns to the
        // drop, so the snapshots can be compared only when there was no drop.
        if (!k.drop) {
            EXPECT_TRUE(before == Snapshot(sketch)) << k.what;
        }
        ASSERT_EQ(Undo_Step(0), 0u) << k.what;
        EXPECT_TRUE(after == Snapshot(sketch)) << k.what;
        // The history is freed while its sketch still exists; TearDown and SetUp then give the
        // next case a new one.
        Undo_FreeHistory(sketch);
        TearDown();
        SetUp();
    }
}

TEST_F(MergeAttach, AFailedAllocationLeavesThePointFree) {
    bool succeeded = false;
    int failures = 0;
    // The allowance grows by one per round, so the failure moves through the merge one allocation
    // at a time until the merge gets through. The limit of 500 keeps the loop finite if it does
    // not, and the check after the loop then reports it.
    for (long allowed = 0; allowed < 500 && !succeeded; ++allowed) {
        GObjRef path = Segment(FreePoint(0, 0), FreePoint(40, 0));
        GObjRef p = FreePoint(10, 10);
        Segment(p, FreePoint(100, 100));
        const auto before = Snapshot(sketch);
        TnqErr err = 0;
        {
            // The scope holds only the call under test, because the snapshots and checks below
            // need to allocate too.
            FailAllocations fail(allowed);
            err = Merge_AttachToObject(p, path, kMergeAttachPointOnPath, nullptr);
        }
        if (err == 0) {
            succeeded = true;
            EXPECT_EQ(p->d.relation, kConstraintPointOnPath);
        } else {
            ++failures;
            EXPECT_EQ(err, 100u) << allowed;
            EXPECT_TRUE(before == Snapshot(sketch)) << allowed;
            EXPECT_EQ(sketch->currentUndo, nullptr) << allowed;
            EXPECT_EQ(Sel_Count(), 2u) << allowed;
        }
        Undo_FreeHistory(sketch);
        TearDown();
        SetUp();
    }
    EXPECT_TRUE(succeeded);
    // Without at least one failure the loop would have tested nothing but the normal path.
    EXPECT_GT(failures, 0);
}

TEST_F(MergeAttach, DroppingMergesOntoWhatIsUnderThePoint) {
    struct Case {
        const char* what;
        uint32_t relation;
        RealPoint drop;
        RealPoint expected;
        // The intersection case expects two items instead of one: besides moving the child, the
        // drop makes a new point there.
        uint32_t itemCount;  // items of the step's record
    };
    const Case cases[] = {
        {"into a point", kConstraintFree, {41, 1}, {40, 0}, 1},
        {"onto a path", kConstraintPointOnPath, {20, 3}, {20, 0}, 1},
        {"into the intersection of two paths", kConstraintIntersection, {19, 1}, {20, 0}, 2},
    };
    for (const Case& k : cases) {
        GObjRef a = FreePoint(0, 0);
        GObjRef b = FreePoint(40, 0);
        GObjRef ab = Segment(a, b);
        GObjRef cd = Segment(FreePoint(20, -20), FreePoint(20, 20));
        GObjRef p = FreePoint(70, 70);
        GObjRef child = Segment(p, FreePoint(100, 100));
        const uint32_t count = uint32_t(Snapshot(sketch).size());
        // cd is passed in each case, even when one target is enough: (41, 1) still goes to b at
        // (40, 0).
        GObjRef target1 = k.relation == kConstraintFree ? b : ab;
        ASSERT_EQ(Merge_DropPointOnObjects(p, k.drop, target1, cd, k.relation), 0u) << k.what;
        // The object now under the child differs by case: b, p itself, or the new intersection.
        // Reading it from the child lets the same checks serve all three.
        GObjRef standing = Items(child->parents)[0];
        EXPECT_NEAR(At(standing).x, k.expected.x, 1e-9) << k.what;
        EXPECT_NEAR(At(standing).y, k.expected.y, 1e-9) << k.what;
        EXPECT_EQ(Undo_ItemCount(sketch->currentUndo), k.itemCount) << k.what;
        EXPECT_TRUE(GraphIsConsistent(sketch)) << k.what;
        ASSERT_EQ(Undo_Step(1), 0u) << k.what;
        EXPECT_EQ(Items(child->parents)[0], p) << k.what;
        EXPECT_EQ(p->d.relation, kConstraintFree) << k.what;
        // The intersection the drop made goes with the undo.
        EXPECT_EQ(uint32_t(Snapshot(sketch).size()), count) << k.what;
        // Undo leaves p at the drop position, not at the (70, 70) where it was made.
        EXPECT_EQ(At(p).x, k.drop.x) << k.what;
        ASSERT_EQ(Undo_Step(0), 0u) << k.what;
        // Redo must bring back the very same object, not another one in the same place.
        EXPECT_EQ(Items(child->parents)[0], standing) << k.what;
        EXPECT_TRUE(GraphIsConsistent(sketch)) << k.what;
        Undo_FreeHistory(sketch);
        TearDown();
        SetUp();
    }
}

// ---- Animation ----------------------------------------------------------------------------

int gFrames = 0;
void CountFrame(Sketch*, Bool) { ++gFrames; }

// A counter replaces the clock and moves on by a fixed amount per reading, so lateness does not
// depend on the speed of the machine. Late and aborted runs show two frames instead of ten, yet
// must still end on the target.
TEST_F(MergeAttach, TheAnimationTakesTenStepsUnlessLateOrAborted) {
    struct Clock {
        uint64_t now;
        uint64_t perReading;
    };
    struct Case {
        const char* what;
        uint64_t ticksPerReading;
        bool abort;
        int frames;
    };
    const Case cases[] = {
        {"on time", 1, false, 10},
        {"every step late", 1000, false, 2},
        {"a key pressed", 1, true, 2},
    };
    for (const Case& k : cases) {
        Clock clock{0, k.ticksPerReading};
        OS_SetTickSource([](void* refcon) -> uint64_t {
            auto* c = static_cast<Clock*>(refcon);
            // The clock advances before it answers, so the first reading is already one full
            // amount and not 0.
            return c->now += c->perReading;
        }, &clock);
        Bool abort = k.abort;
        OS_SetUserAbortedSource([](uint32_t mask, void* refcon) -> Bool {
            // The abort is reported only if the caller asks for all the bits of kMergeAbortMask; a
            // narrower mask would get no abort and ten frames.
            return (mask & kMergeAbortMask) == kMergeAbortMask && *static_cast<Bool*>(refcon);
        }, &abort);
        gFrames = 0;
        // Set again in each round, since the reset at the end of the round takes it out.
        Sketch_PlatformProcs().flushInvalRect = CountFrame;
        GObjRef p = FreePoint(0, 0);
        GObjRef s = Segment(p, FreePoint(50, 50));
        EXPECT_EQ(Merge_AnimateTo(p, RealPoint{33.3, -7.7}), k.frames) << k.what;
        EXPECT_EQ(gFrames, k.frames) << k.what;
        // The last step lands exactly, and what is built on the point follows.
        EXPECT_EQ(At(p).x, 33.3) << k.what;
        // Compared without tolerance: a position summed up from ten rounded steps could miss the
        // target in its last bits.
        EXPECT_EQ(At(p).y, -7.7) << k.what;
        EXPECT_EQ(Straight_Data(s)->p0.x, 33.3) << k.what;
        Sketch_ResetPlatformProcs();
    }
}

}  // namespace
}  // namespace merge_test
