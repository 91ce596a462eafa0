// Merging a point into a point: the work list, duplicates, degenerate
// objects, re-parent records, self-driven loci and the undo record.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/role.h"
#include "tests/engine/core/merge_fixture.h"
#include "tests/support/test_support.h"

namespace merge_test {
namespace {

using testing_support::FailAllocations;
using MergePoints = MergeFixture;

// The flush proc has no parameter for a caller's own data, so the count is kept in a global and
// must be zeroed before use.
int gFlushes = 0;
void CountFlush(Sketch*, Bool) { ++gFlushes; }

// One scene: the two points to merge and what the merge must leave.
struct Scene {
    GObjRef a = nullptr;
    GObjRef b = nullptr;
    // Runs several times per scene, so it may only read. It captures the objects by value because
    // the builder's locals are gone by the time it is called.
    std::function<void()> check;  // after the merge (and after each redo)
};

struct SceneCase {
    const char* what;
    std::function<Scene(MergeFixture&)> build;
};

// Builders reach the fixture's helpers through this subclass.
struct Builder : MergeFixture {
    using MergeFixture::FreePoint;
    using MergeFixture::Make;
    using MergeFixture::OnPath;
    using MergeFixture::Segment;
};

// Merging A into B leaves the segment with B at both ends, so it has no length and goes. The
// points that lay on it, mid and on, are replaced by B, and the segment built on mid moves to B in
// turn.
Scene DegenerateSegment(MergeFixture&) {
    Scene s;
    s.a = Builder::FreePoint(0, 0);
    s.b = Builder::FreePoint(40, 0);
    GObjRef c = Builder::FreePoint(0, 40);
    GObjRef ab = Builder::Segment(s.a, s.b);
    GObjRef mid = Builder::Make(kConstraintMidpoint, {ab});
    GObjRef on = Builder::OnPath(ab, 0.25);
    GObjRef fromMid = Builder::Segment(mid, c);
    // A local copy, so that the lambda captures this one object and not the whole Scene.
    GObjRef b = s.b;
    // A named point merged into an unnamed one passes the naming on.
    s.a->l.state = 3;
    s.check = [=] {
        // Raised to naming level 2: a free point takes its automatic name.
        EXPECT_EQ(b->l.state, 6u);
        EXPECT_FALSE(GObj_IsLinked(ab));
        EXPECT_FALSE(GObj_IsLinked(mid));
        EXPECT_FALSE(GObj_IsLinked(on));
        EXPECT_EQ(mid->inSketchMergedProxy, b);
        EXPECT_EQ(on->inSketchMergedProxy, b);
        // What was built on the midpoint now stands on B.
        EXPECT_EQ(Items(fromMid->parents), (std::vector<GObjRef>{b, c}));
    };
    return s;
}

// Once A is B, the segment A-C has the same parents as B-C, so it gives way to the existing one.
// Both run towards C, which is why the point on it keeps its parameter of 0.5.
Scene SharedDuplicate(MergeFixture&) {
    Scene s;
    s.a = Builder::FreePoint(0, 0);
    s.b = Builder::FreePoint(40, 0);
    GObjRef c = Builder::FreePoint(20, 40);
    GObjRef ac = Builder::Segment(s.a, c);
    GObjRef bc = Builder::Segment(s.b, c);
    GObjRef onAc = Builder::OnPath(ac, 0.5);
    GObjRef onBc = Builder::OnPath(bc, 0.25);
    s.check = [=] {
        EXPECT_FALSE(GObj_IsLinked(ac));
        EXPECT_EQ(ac->inSketchMergedProxy, bc);
        EXPECT_EQ(Items(onAc->parents), (std::vector<GObjRef>{bc}));
        EXPECT_EQ(Items(onBc->parents), (std::vector<GObjRef>{bc}));
        EXPECT_DOUBLE_EQ(Point_ThreadReal(onAc, 0), 0.5);
    };
    return s;
}

// C-A becomes C-B and meets a segment running B-C. It is still a duplicate, but positions measured
// along it turn round, and so does the numbering of its two intersections with the circle.
Scene ReversedDuplicate(MergeFixture&) {
    Scene s;
    s.a = Builder::FreePoint(0, 0);
    s.b = Builder::FreePoint(40, 0);
    GObjRef c = Builder::FreePoint(20, 40);
    GObjRef ca = Builder::Segment(c, s.a);
    GObjRef bc = Builder::Segment(s.b, c);
    GObjRef on = Builder::OnPath(ca, 0.25);
    GObjRef centre = Builder::FreePoint(10, 20);
    GObjRef circle = Builder::Make(kConstraintCircleFromTwoPoints, {centre, Builder::FreePoint(10, 0)});
    GObjRef first = Builder::Make(kConstraintIntersection1, {ca, circle});
    GObjRef second = Builder::Make(kConstraintIntersection2, {ca, circle});
    GObjRef b = s.b;
    s.check = [=] {
        EXPECT_EQ(ca->inSketchMergedProxy, bc);
        EXPECT_EQ(Items(on->parents), (std::vector<GObjRef>{bc}));
        // 1 - t on the other way round: it stays a quarter of the way from C.
        EXPECT_DOUBLE_EQ(Point_ThreadReal(on, 0), 0.75);
        // With B at (40, 0) and C at (20, 40) the point lands on (25, 30), which is three quarters
        // of the way from B.
        EXPECT_NEAR(At(on).x, 20 + 0.25 * (At(b).x - 20), 1e-9);
        EXPECT_NEAR(At(on).y, 40 + 0.25 * (At(b).y - 40), 1e-9);
        // The intersections swap relations, so that each stays on the same side as before now that
        // the path runs the other way.
        EXPECT_EQ(first->d.relation, kConstraintIntersection2);
        EXPECT_EQ(second->d.relation, kConstraintIntersection1);
    };
    return s;
}

// The polygon is not removed. It keeps B in both places, and with three distinct corners left its
// genus becomes a triangle.
Scene ChildListingBoth(MergeFixture&) {
    Scene s;
    s.a = Builder::FreePoint(0, 0);
    s.b = Builder::FreePoint(40, 0);
    GObjRef c = Builder::FreePoint(40, 40);
    GObjRef d = Builder::FreePoint(0, 40);
    GObjRef polygon = Builder::Make(kConstraintPolygonFromPoints, {s.a, s.b, c, d});
    GObjRef b = s.b;
    s.check = [=] {
        EXPECT_TRUE(GObj_IsLinked(polygon));
        EXPECT_EQ(Items(polygon->parents), (std::vector<GObjRef>{b, b, c, d}));
        EXPECT_EQ(polygon->d.genus, kGenusTriangle);
    };
    return s;
}

// The path is built on A and the driver is B. After the merge the path would depend on the driver
// that is meant to run along it, so the locus goes, along with the object built on it. The path
// and the traced point do not depend on the locus and stay.
Scene SelfDrivenLocus(MergeFixture&) {
    Scene s;
    s.a = Builder::FreePoint(0, 0);
    s.b = Builder::FreePoint(40, 0);  // the driver
    GObjRef c = Builder::FreePoint(0, 40);
    GObjRef path = Builder::Segment(s.a, c);
    GObjRef traced = Builder::Make(kConstraintMidpoint, {Builder::Segment(s.b, Builder::FreePoint(80, 80))});
    GObjRef locus = Bare(kKindSampledCurve, kConstraintGeomLocus, kGenusLocus, {traced, path, s.b});
    GObjRef onLocus = Bare(kKindSampledCurve, kConstraintGeomLocus, kGenusLocus, {locus});
    s.check = [=] {
        EXPECT_FALSE(GObj_IsLinked(locus));
        EXPECT_FALSE(GObj_IsLinked(onLocus));
        EXPECT_TRUE(GObj_IsLinked(path));
        EXPECT_TRUE(GObj_IsLinked(traced));
    };
    return s;
}

const SceneCase kScenes[] = {
    {"a segment between the two collapses", DegenerateSegment},
    {"a rebuilt segment equals one that exists", SharedDuplicate},
    {"the equal segment runs the other way", ReversedDuplicate},
    {"a child lists both points", ChildListingBoth},
    {"a locus would drive itself", SelfDrivenLocus},
};

// Snapshots are taken around the merge, and undo and redo must reproduce them exactly. Undo_Step
// takes 1 to undo and 0 to redo.
TEST_F(MergePoints, MergesAndUndoesAndRedoesExactly) {
    for (const SceneCase& k : kScenes) {
        Scene scene = k.build(*this);
        const auto before = Snapshot(sketch);
        UndoRecord* undoBefore = sketch->currentUndo;
        Select({scene.a, scene.b});
        ASSERT_EQ(Merge_MergePoints(scene.a, scene.b, 0, nullptr), 0u) << k.what;
        EXPECT_FALSE(GObj_IsLinked(scene.a)) << k.what;
        EXPECT_EQ(scene.a->inSketchMergedProxy, scene.b) << k.what;
        EXPECT_TRUE(GraphIsConsistent(sketch)) << k.what;
        // The merge uses this role slot only while it works, so it has to be zero again at the
        // end.
        EXPECT_EQ(Role_GetSlotState(kRoleSlotMerged), 0u) << k.what;
        // Both points were selected before; with A gone, B alone is left.
        EXPECT_EQ(Sel_Count(), 1u) << k.what;
        EXPECT_EQ(sketch->firstSelGObj, scene.b) << k.what;
        ASSERT_NE(sketch->currentUndo, undoBefore) << k.what;
        EXPECT_EQ(sketch->currentUndo->action, kMergeActionMergePoints) << k.what;
        scene.check();
        const auto after = Snapshot(sketch);

        ASSERT_EQ(Undo_Step(1), 0u) << k.what;
        EXPECT_TRUE(before == Snapshot(sketch)) << k.what;
        EXPECT_TRUE(GraphIsConsistent(sketch)) << k.what;
        // The link from A to its replacement is undone too, so that A again stands for itself.
        EXPECT_EQ(scene.a->inSketchMergedProxy, nullptr) << k.what;
        ASSERT_EQ(Undo_Step(0), 0u) << k.what;
        EXPECT_TRUE(after == Snapshot(sketch)) << k.what;
        EXPECT_TRUE(GraphIsConsistent(sketch)) << k.what;
        scene.check();
        // Once more both ways, and the history dropped on either side.
        ASSERT_EQ(Undo_Step(1), 0u) << k.what;
        EXPECT_TRUE(before == Snapshot(sketch)) << k.what;
        ASSERT_EQ(Undo_Step(0), 0u) << k.what;
        Undo_FreeHistory(sketch);
        TearDown();
        SetUp();
    }
}

TEST_F(MergePoints, TheRecordHoldsItsItemsInOrder) {
    struct Case {
        const char* what;
        std::function<Scene(MergeFixture&)> build;
        std::vector<uint32_t> kinds;
    };
    // The replacements come first, followed by reparents or flips when a scene needs them. A child
    // that ends up listing B twice needs the extra item: turning B back into A could not tell
    // which of the two had been A.
    const Case cases[] = {
        {"plain replacements", SharedDuplicate, {kUndoItemReplacements}},
        {"a collapsed segment lists B twice", DegenerateSegment, {kUndoItemReplacements, kUndoItemReparents}},
        {"a parent listed twice", ChildListingBoth, {kUndoItemReplacements, kUndoItemReparents}},
        {"flipped dependents", ReversedDuplicate, {kUndoItemReplacements, kUndoItemFlips}},
    };
    for (const Case& k : cases) {
        Scene scene = k.build(*this);
        ASSERT_EQ(Merge_MergePoints(scene.a, scene.b, 1, nullptr), 0u) << k.what;
        std::vector<uint32_t> kinds;
        for (uint32_t i = 0; i < Undo_ItemCount(sketch->currentUndo); ++i) {
            UndoItem item{};
            ASSERT_TRUE(Undo_GetItem(sketch->currentUndo, i, &item));
            kinds.push_back(item.kind);
        }
        // Comparing whole vectors checks the number of items and their order along with their
        // kinds.
        EXPECT_EQ(kinds, k.kinds) << k.what;
        Undo_FreeHistory(sketch);
        TearDown();
        SetUp();
    }
}

// The third argument separates the two halves. With 1 the merge acts as a drag and leaves the
// selection alone; with 0 it animates first.
TEST_F(MergePoints, ADragLeavesTheSelectionAndTheAnimationMovesAOntoB) {
    GObjRef a = FreePoint(0, 0);
    GObjRef b = FreePoint(30, 60);
    GObjRef s = Segment(a, FreePoint(0, 90));
    Select({s});
    ASSERT_EQ(Merge_MergePoints(a, b, 1, nullptr), 0u);
    EXPECT_EQ(Sel_Count(), 1u);
    EXPECT_EQ(sketch->firstSelGObj, s);
    // A keeps its own position in the history, so that undo shows it there.
    EXPECT_EQ(At(a).x, 0.0);
    EXPECT_EQ(At(a).y, 0.0);
    ASSERT_EQ(Undo_Step(1), 0u);
    GObjRef c = FreePoint(5, 5);
    GObjRef d = FreePoint(50, 50);
    Segment(c, FreePoint(9, 9));
    Segment(c, FreePoint(9, 19));
    gFlushes = 0;
    Sketch_PlatformProcs().flushInvalRect = CountFlush;
    ASSERT_EQ(Merge_MergePoints(c, d, 0, nullptr), 0u);
    EXPECT_EQ(gFlushes, kMergeAnimationSteps);
    // The animation carried c towards (50, 50), yet it must read its old position again, since
    // undo brings it back from there.
    EXPECT_EQ(At(c).x, 5.0);
    Sketch_ResetPlatformProcs();
}

// For each scene the number of allowed allocations rises by one until the merge succeeds, so the
// failure falls on each allocation in turn. The scene is rebuilt in each round because the sketch
// is replaced after it.
TEST_F(MergePoints, AFailedAllocationLeavesTheSketchAsItWas) {
    for (const SceneCase& k : kScenes) {
        bool succeeded = false;
        int failures = 0;
        for (long allowed = 0; allowed < 2000 && !succeeded; ++allowed) {
            Scene scene = k.build(*this);
            const auto before = Snapshot(sketch);
            UndoRecord* undoBefore = sketch->currentUndo;
            TnqErr err = 0;
            {
                // Only the merge runs under the limit; building the scene and comparing snapshots
                // stay outside.
                FailAllocations fail(allowed);
                err = Merge_MergePoints(scene.a, scene.b, 1, nullptr);
            }
            if (err == 0) {
                succeeded = true;
                scene.check();
            } else {
                ++failures;
                EXPECT_EQ(err, 100u) << k.what << " " << allowed;
                EXPECT_TRUE(before == Snapshot(sketch)) << k.what << " " << allowed;
                EXPECT_TRUE(GraphIsConsistent(sketch)) << k.what << " " << allowed;
                // A failed merge must leave no record behind, or a later undo would try to take
                // back changes that are not there.
                EXPECT_EQ(sketch->currentUndo, undoBefore) << k.what << " " << allowed;
                // The role slot has to be emptied on the failing path as well, not just after a
                // merge that went through.
                EXPECT_EQ(Role_GetSlotState(kRoleSlotMerged), 0u) << k.what;
            }
            Undo_FreeHistory(sketch);
            TearDown();
            SetUp();
        }
        EXPECT_TRUE(succeeded) << k.what;
        EXPECT_GT(failures, 3) << k.what;  // the merge allocates at several steps
    }
}

}  // namespace
}  // namespace merge_test
