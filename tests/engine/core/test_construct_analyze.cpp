/*
 * Checks which objects move when one is dragged, and in what order objects are picked by score.
 * The first half builds a small graph of points, a segment, a line and a reflection, runs
 * Construct_AnalyzeRoles on one of its objects and compares the movers and the analysed objects it
 * reports. Both results are arrays that end at an entry with a null object and that the caller
 * frees, and a run must leave no record attached to any object of the sketch. The second half
 * gives Sketch_PickBestObjects a filter and a distance score and follows the order it produces.
 */
#include "engine/core/construct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/base/mem.h"
#include "tests/engine/core/graph_fixture.h"
#include "tests/support/test_support.h"

namespace {

using graph_fixture::GraphTest;
using graph_fixture::TestPoint;
using testing_support::FailAllocations;

// Free points A, B, C; the segment AB; a point on AB; the line BC; the
// reflection of A in BC.
class AnalysisTest : public GraphTest {
protected:
    // Each object is made after its parents, since Make takes references to objects that already
    // exist.
    void SetUp() override {
        GraphTest::SetUp();
        A = Free(0, 0);
        B = Free(10, 0);
        C = Free(10, 10);
        AB = Make(kConstraintSegment, {A, B});
        onAB = Make(kConstraintPointOnPath, {AB});
        BC = Make(kConstraintLine, {B, C});
        image = Make(kConstraintReflect, {A, BC});
    }

    // Keeps copies of the entries, so a test can look at them after the arrays are freed.
    struct Result {
        Bool ok = 0;
        TnqErr err = 0;
        std::vector<ConstructAnalysedEntry> analysed;
        std::vector<ConstructMoverEntry> movers;
    };

    // Runs the analysis for the dragged object alone, copies both arrays without their end
    // entries, frees them, and then checks that no object still has a record. The sizes in Result
    // therefore count real entries only. On failure ok is 0 and the caller has to test it.
    Result Analyze(GObjRef dragged, uint32_t mode = kAnalyzeTranslate) {
        Result r;
        ConstructMoverEntry* movers = nullptr;
        ConstructAnalysedEntry* analysed = nullptr;
        r.ok = Construct_AnalyzeRoles(dragged, kConstructSingleObject, mode, &movers, &analysed, &r.err);
        if (analysed != nullptr) {
            for (int i = 0; analysed[i].obj != nullptr; ++i) r.analysed.push_back(analysed[i]);
        }
        if (movers != nullptr) {
            for (int i = 0; movers[i].obj != nullptr; ++i) r.movers.push_back(movers[i]);
        }
        Mem_Free(movers);
        Mem_Free(analysed);
        for (GObjRef obj = sketch->firstGObj; obj != nullptr; obj = obj->nextGObj) EXPECT_EQ(obj->bap.record, nullptr);
        return r;
    }

    // The pointer leads into the vector of r, so r has to be a named result that outlives it. Null
    // means that the object is not a mover, which several tests assert.
    static const ConstructMoverEntry* MoverOf(const Result& r, GObjRef obj) {
        for (const ConstructMoverEntry& m : r.movers) {
            if (m.obj == obj) return &m;
        }
        return nullptr;
    }
    static const ConstructAnalysedEntry* AnalysedOf(const Result& r, GObjRef obj) {
        for (const ConstructAnalysedEntry& e : r.analysed) {
            if (e.obj == obj) return &e;
        }
        return nullptr;
    }

public:
    // Public because the test bodies form pointers such as &AnalysisTest::A. Each body belongs to
    // a derived class, and C++ does not let a derived class name a protected member that way
    // through its base.
    GObjRef A = nullptr, B = nullptr, C = nullptr, AB = nullptr, onAB = nullptr, BC = nullptr, image = nullptr;
};

// Traces the segment case: dragging AB makes its end points A and B the movers, while AB itself is
// only recomputed. BC follows because it hangs on B, onAB because it lies on AB, and image because
// it depends on A and BC.
TEST_F(AnalysisTest, DraggedObjectsMoveTheRightObjects) {
    struct Case {
        const char* what;
        GObjRef AnalysisTest::*dragged;
        std::vector<GObjRef AnalysisTest::*> selfDriven;  // movers that drive themselves
        std::vector<GObjRef AnalysisTest::*> followers;   // recomputed, not movers
    };
    const Case cases[] = {
        {"a free point drives itself", &AnalysisTest::A, {&AnalysisTest::A},
         {&AnalysisTest::AB, &AnalysisTest::onAB, &AnalysisTest::image}},
        {"a segment moves its endpoints", &AnalysisTest::AB, {&AnalysisTest::A, &AnalysisTest::B},
         {&AnalysisTest::AB, &AnalysisTest::onAB, &AnalysisTest::BC, &AnalysisTest::image}},
        {"a point on a path drives itself along it", &AnalysisTest::onAB, {&AnalysisTest::onAB}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = Analyze(this->*c.dragged);
        ASSERT_TRUE(r.ok);
        // Together with the lookups below, the equal count rules out any mover that the case does
        // not list.
        EXPECT_EQ(r.movers.size(), c.selfDriven.size());
        for (auto member : c.selfDriven) {
            const ConstructMoverEntry* m = MoverOf(r, this->*member);
            ASSERT_NE(m, nullptr);
            // The mover field is an index into the movers array, and -1 marks an entry that no
            // other entry moves.
            EXPECT_EQ(m->mover, -1);
            EXPECT_TRUE(m->motion & kMotionDrivesSelf);
            EXPECT_TRUE(m->motion & kMotionWhole);
        }
        for (auto member : c.followers) {
            EXPECT_EQ(MoverOf(r, this->*member), nullptr);
            const ConstructAnalysedEntry* e = AnalysedOf(r, this->*member);
            ASSERT_NE(e, nullptr);
            EXPECT_FALSE(e->motion & kMotionMoverMask);
        }
        // Parents come before their children in the analysed array.
        for (size_t i = 0; i < r.analysed.size(); ++i) {
            // For each pair, the later object must not be among the parents of the earlier one; a
            // negative index means not found. Recomputing in array order therefore finds parents
            // up to date.
            for (size_t j = i + 1; j < r.analysed.size(); ++j)
                EXPECT_LT(GObjList_IndexOf(r.analysed[i].obj->parents, r.analysed[j].obj), 0);
        }
    }
}

TEST_F(AnalysisTest, DraggingAPathLetsItsPointFollow) {
    Result r = Analyze(AB);
    ASSERT_TRUE(r.ok);
    const ConstructAnalysedEntry* e = AnalysedOf(r, onAB);
    ASSERT_NE(e, nullptr);
    // Compares the whole value, so no mover bit may be set: the point that drives itself when
    // dragged alone is merely carried along here.
    EXPECT_EQ(e->motion, kMotionPropagated);
}

// The user drags image, but its free parent A has to give way. Entry 0 is image, driven by the
// drag and with one follower; entry 1 is A, whose mover field 0 points back to image.
TEST_F(AnalysisTest, DraggingAnImageMovesThePreImageRigidlyWithTheGroup) {
    Result r = Analyze(image);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.movers.size(), 2u);
    EXPECT_EQ(r.movers[0].obj, image);  // children before the parents they move
    EXPECT_EQ(r.movers[0].mover, -1);
    EXPECT_EQ(r.movers[0].followers, 1);
    EXPECT_TRUE(r.movers[0].motion & kMotionRigid);
    EXPECT_EQ(r.movers[1].obj, A);
    EXPECT_EQ(r.movers[1].mover, 0);
    EXPECT_TRUE(r.movers[1].motion & kMotionRigid);
    EXPECT_FALSE(r.movers[1].motion & kMotionDrivesSelf);
    EXPECT_TRUE(r.movers[1].groupDiffers);  // the pre-image carries the reflection's group
    // The mirror stays: B and C are not movers.
    EXPECT_EQ(MoverOf(r, B), nullptr);
    EXPECT_EQ(MoverOf(r, C), nullptr);
}

TEST_F(AnalysisTest, TwoImagesInTheSameMirrorShareAGroup) {
    GObjRef D = Free(3, 4);
    GObjRef imageD = Make(kConstraintReflect, {D, BC});
    // Several dragged objects are passed as a chain through nextArg, ended by null. The call below
    // gives 0 in place of kConstructSingleObject so that the chain is followed, which is why the
    // Analyze helper is not used.
    image->nextArg = imageD;
    imageD->nextArg = nullptr;
    ConstructMoverEntry* movers = nullptr;
    ConstructAnalysedEntry* analysed = nullptr;
    ASSERT_TRUE(Construct_AnalyzeRoles(image, 0, kAnalyzeTranslate, &movers, &analysed));
    std::vector<GObjRef> moved;
    for (int i = 0; movers[i].obj != nullptr; ++i) moved.push_back(movers[i].obj);
    // Two images and their two pre-images make four. Only count and membership are checked, not
    // the order or the group fields.
    EXPECT_EQ(moved.size(), 4u);
    for (GObjRef obj : {image, imageD, A, D}) EXPECT_NE(std::find(moved.begin(), moved.end(), obj), moved.end());
    Mem_Free(movers);
    Mem_Free(analysed);
}

// Dragging a measurement moves the value object itself and leaves the measured points alone,
// although they are its parents.
TEST_F(AnalysisTest, ValueObjectsDriveThemselves) {
    GObjRef length = Make(kConstraintMeasurementDistance, {A, B});
    Result r = Analyze(length);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.movers.size(), 1u);
    EXPECT_EQ(r.movers[0].obj, length);
    EXPECT_EQ(r.movers[0].motion, kMotionValueMover);
    EXPECT_EQ(MoverOf(r, A), nullptr);
}

// Repeats the analysis with the allocation limit at 0, 1, 2 and 3, so that it breaks off at
// different stages. Each failure must report error 100, hand out no array and detach every record
// it had attached.
TEST_F(AnalysisTest, MemoryShortageFailsWithNothingLeft) {
    for (long allowed = 0; allowed < 4; ++allowed) {
        ConstructMoverEntry* movers = nullptr;
        ConstructAnalysedEntry* analysed = nullptr;
        TnqErr err = 0;
        Bool ok;
        {
            // The block ends the limit before the checks and the clean up run.
            FailAllocations fail(allowed);
            ok = Construct_AnalyzeRoles(image, kConstructSingleObject, kAnalyzeTranslate, &movers, &analysed, &err);
        }
        // A run may succeed once the limit covers what it needs; then the arrays belong to the
        // test and have to be freed.
        if (ok) {
            Mem_Free(movers);
            Mem_Free(analysed);
            continue;
        }
        EXPECT_EQ(err, 100u);
        EXPECT_EQ(movers, nullptr);
        EXPECT_EQ(analysed, nullptr);
        for (GObjRef obj = sketch->firstGObj; obj != nullptr; obj = obj->nextGObj) EXPECT_EQ(obj->bap.record, nullptr);
    }
}

// The last case asks about C and AB, which are not parent and child, and must get kRoleNone.
TEST_F(AnalysisTest, LinkRolesComeFromTheChildsRelation) {
    struct Case {
        GObjRef AnalysisTest::*parent;
        GObjRef AnalysisTest::*child;
        uint32_t role;
    };
    const Case cases[] = {
        {&AnalysisTest::A, &AnalysisTest::AB, kRoleDefining},
        {&AnalysisTest::AB, &AnalysisTest::onAB, kRolePath},
        {&AnalysisTest::A, &AnalysisTest::image, kRolePreImage},
        {&AnalysisTest::BC, &AnalysisTest::image, kRoleCentre},
        {&AnalysisTest::C, &AnalysisTest::AB, kRoleNone},
    };
    for (const Case& c : cases) EXPECT_EQ(Construct_GetLinkRole(this->*c.parent, this->*c.child), c.role);
}

// ---- Ranked pick ---------------------------------------------------------------------

struct PickSetup {
    std::vector<GObjRef> eligible;
};

// The refcon is the PickSetup handed to the pick call. An empty list rejects every object.
Bool PickFilter(GObjRef obj, void* refcon) {
    auto* setup = static_cast<PickSetup*>(refcon);
    return std::find(setup->eligible.begin(), setup->eligible.end(), obj) != setup->eligible.end();
}

// From nothing: distance from the origin; from an object: distance to it.
double PickScore(GObjRef previous, GObjRef candidate, void*) {
    // Lower scores win. Both objects are read as TestPoint, so only points may reach this
    // procedure.
    const TestPoint* c = GObj_ClassData<TestPoint>(candidate);
    double px = 0.0;
    double py = 0.0;
    if (previous != nullptr) {
        px = GObj_ClassData<TestPoint>(previous)->x;
        py = GObj_ClassData<TestPoint>(previous)->y;
    }
    return std::hypot(c->x - px, c->y - py);
}

// Uses the bare graph fixture, so the sketch holds no objects but the points the test makes.
class PickTest : public GraphTest {};

// Each step goes to the nearest object not yet taken: from the origin to near at distance 1, then
// mid at 39, next at 50 and far at 10.
TEST_F(PickTest, PickBestOrdersByNearestNeighbour) {
    GObjRef far = Free(100, 0);
    GObjRef near = Free(1, 0);
    GObjRef mid = Free(40, 0);
    GObjRef next = Free(90, 0);
    // Lies on the origin with score 0, so it would come first if the filter were ignored.
    GObjRef excluded = Free(0, 0);
    (void)excluded;
    PickSetup setup{{far, near, mid, next}};
    SketchPickProcs procs{PickFilter, PickScore, nullptr};
    // Order: near (best), mid, next, far.
    struct Case {
        int32_t mode;
        GObjRef current;
        GObjRef answer;
    };
    const Case cases[] = {
        {kPickBest, nullptr, near},     {kPickNextCycling, near, mid}, {kPickNextCycling, next, far},
        {kPickNextCycling, far, near},  {kPickNext, far, nullptr},     {kPickNext, mid, next},
        {kPickNext, excluded, near},
    };
    for (const Case& c : cases) {
        GObjRef obj = c.current;
        // The last argument goes both ways: it brings the current object and receives the answer.
        // Past the end kPickNext gives null, while kPickNextCycling starts again at near. A
        // current object outside the order, such as excluded, also leads to near.
        EXPECT_EQ(Sketch_PickBestObjects(&procs, &setup, c.mode, &obj), c.answer);
        EXPECT_EQ(obj, c.answer);
    }
    GObjRef obj = nullptr;
    // Returns the best object with the remaining ones chained behind it in pick order.
    ASSERT_EQ(Sketch_PickBestObjects(&procs, &setup, kPickChainAll, &obj), near);
    EXPECT_EQ(ChainOf(near), (std::vector<GObjRef>{near, mid, next, far}));
    PickSetup none;
    EXPECT_EQ(Sketch_PickBestObjects(&procs, &none, kPickBest, &obj), nullptr);
}

}  // namespace
