// The motion scheduler with a motion kind of the tests' own: starting,
// replacing, stopping (one, for a source, for an object, all), deferred
// stops, pause, speed range, reverse, the moved list, ticks at the test
// clock's pace, undo of a motion, and motions around a drag.
#include <gtest/gtest.h>

#include <cstddef>

#include "engine/core/construct.h"
#include "engine/core/undo.h"
#include "engine/interact/motion.h"
#include "tests/engine/interact/interact_fixture.h"
#include "tests/support/test_support.h"

namespace {

using interact_testing::InteractTest;
using testing_support::At;
using testing_support::ExpectPoint;

// The test kind: the target moves `speed` pixels in x each step, for
// `steps` steps (-1: for ever).  The value variant changes nothing but
// reports a value motion.
struct StepperData {
    double speed;
    int32_t steps;
    Bool value;
    FundamentalMotionStruct* stopOnStep;  // a motion this one stops in its step
};

struct StepperSettings {
    double speed;
    int32_t steps;
};

StepperData* Data(FundamentalMotionStruct* m) { return Motion_KindData<StepperData>(m); }

int gRefreshes = 0;
int gDisposed = 0;

MotionKindRow StepperKind(Bool value) {
    MotionKindRow row{};
    row.init = [](FundamentalMotionStruct* m, GObjRef, uint32_t kind, uint32_t, uint32_t, const void* settings) {
        const auto* s = static_cast<const StepperSettings*>(settings);
        Data(m)->speed = s ? s->speed : 1.0;
        Data(m)->steps = s ? s->steps : -1;
        Data(m)->value = kind == kMotionKindValue;
    };
    row.start = [](FundamentalMotionStruct* m) -> TnqErr { return m->target ? 0 : 102; };
    row.setSpeed = [](FundamentalMotionStruct* m, double v, Bool relative) {
        Data(m)->speed = relative ? Data(m)->speed * v : v;
    };
    row.reverse = [](FundamentalMotionStruct* m) { Data(m)->speed = -Data(m)->speed; };
    row.dispose = [](FundamentalMotionStruct*) { ++gDisposed; };
    row.refresh = [](FundamentalMotionStruct*, Bool) { ++gRefreshes; };
    row.step = [](FundamentalMotionStruct* m) -> Bool {
        StepperData* d = Data(m);
        if (d->stopOnStep) {
            Motion_Stop(d->stopOnStep);
            Motion_Stop(d->stopOnStep);
            d->stopOnStep = nullptr;
        }
        if (!d->value) {
            const PointData* p = Point_Data(m->target);
            Point_SetLocation(m->target, 1, nullptr, 0, p->x + d->speed, p->y);
        }
        if (d->steps > 0) --d->steps;
        return d->steps != 0;
    };
    row.enumerate = [](FundamentalMotionStruct* m, uint32_t, GObjRef* out, Bool* valueOut) -> Bool {
        *out = m->target;
        *valueOut = Data(m)->value;
        return 0;
    };
    row.drives = [](FundamentalMotionStruct* m, GObjRef obj) -> Bool { return m->target == obj; };
    row.dataSize = sizeof(StepperData);
    row.speedOffset = static_cast<int32_t>(offsetof(StepperData, speed));
    row.isReversible = [](FundamentalMotionStruct*) -> Bool { return 1; };
    (void)value;
    return row;
}

class MotionTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        gRefreshes = gDisposed = 0;
        Motion_RegisterKind(kMotionKindPath, StepperKind(0));
        Motion_RegisterKind(kMotionKindValue, StepperKind(1));
        Motion_RegisterKind(kMotionKindDrag, StepperKind(0));
    }

    FundamentalMotionStruct* Start(GObjRef target, double speed = 2.0, int32_t steps = -1,
                                   uint32_t kind = kMotionKindPath, GObjRef source = nullptr,
                                   Bool* newObjects = nullptr) {
        const StepperSettings settings{speed, steps};
        FundamentalMotionStruct* m = Motion_New(target, nullptr, kind, 0, 0, &settings);
        EXPECT_NE(m, nullptr);
        Bool fresh = 0;
        EXPECT_EQ(Motion_Start(m, source, newObjects ? newObjects : &fresh), 0u);
        return m;
    }

    int MotionCount() const {
        int n = 0;
        for (FundamentalMotionStruct* m = sketch->idle.motion.activeMotions; m; m = m->next) ++n;
        return n;
    }
};

TEST_F(MotionTest, MotionStepsEveryTwoTicksUntilItEnds) {
    GObjRef p = FreePoint(100, 100);
    Bool fresh = 0;
    Start(p, 2.0, 5, kMotionKindPath, nullptr, &fresh);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(Motion_RunningCount(), 1);
    EXPECT_NE(Track_GetModalState() & kModalMotions, 0);
    EXPECT_TRUE(sketch->idle.idleJob.active);
    // One second of ticks: 30 steps would be taken; this motion stops after 5.
    for (int t = 0; t < 60; ++t) {
        clock.Advance(1);
        Job_RunPending();
    }
    ExpectPoint(At(p), 110, 100);
    EXPECT_EQ(MotionCount(), 0);
    EXPECT_EQ(Motion_RunningCount(), 0);
    EXPECT_EQ(Track_GetModalState() & kModalMotions, 0);
    EXPECT_EQ(gDisposed, 1);
}

TEST_F(MotionTest, ThirtyStepsASecond) {
    GObjRef p = FreePoint(0, 100);
    Start(p, 1.0);
    for (int t = 0; t < 60; ++t) {
        clock.Advance(1);
        Job_RunPending();
    }
    EXPECT_NEAR(At(p).x, 30, 1);
    const int32_t stability = sketch->idle.motion.motionStability;
    EXPECT_GE(stability, 29);
}

TEST_F(MotionTest, AMotionOfTheSameObjectReplacesTheOlder) {
    GObjRef p = FreePoint(100, 100);
    FundamentalMotionStruct* first = Start(p);
    ASSERT_TRUE(first->fresh);
    Bool fresh = 1;
    FundamentalMotionStruct* second = Start(p, 3.0, -1, kMotionKindPath, nullptr, &fresh);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(MotionCount(), 1);
    EXPECT_EQ(sketch->idle.motion.activeMotions, second);
    EXPECT_TRUE(second->fresh);
    EXPECT_EQ(Motion_RunningCount(), 1);
    // A value motion of the same object drives something else.
    Start(p, 1.0, -1, kMotionKindValue, nullptr, &fresh);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(MotionCount(), 2);
}

TEST_F(MotionTest, StartErrorFreesTheMotion) {
    FundamentalMotionStruct* m = Motion_New(nullptr, nullptr, kMotionKindPath, 0, 0, nullptr);
    ASSERT_NE(m, nullptr);
    Bool fresh = 1;
    EXPECT_EQ(Motion_Start(m, nullptr, &fresh), 102u);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(MotionCount(), 0);
    EXPECT_EQ(Motion_RunningCount(), 0);
    EXPECT_EQ(Motion_New(nullptr, nullptr, kMotionKindCount, 0, 0, nullptr), nullptr);
    testing_support::FailAllocations fail(0);
    EXPECT_EQ(Motion_New(nullptr, nullptr, kMotionKindPath, 0, 0, nullptr), nullptr);
}

TEST_F(MotionTest, StoppingOneForASourceForAnObjectAndAll) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(200, 100);
    GObjRef c = FreePoint(300, 100, 1);
    GObjRef button = FreePoint(10, 10);
    FundamentalMotionStruct* ma = Start(a, 1, -1, kMotionKindPath, button);
    Start(b, 1, -1, kMotionKindPath, button);
    FundamentalMotionStruct* mc = Start(c);
    Motion_StopOne(mc);
    EXPECT_EQ(MotionCount(), 2);
    // Removing the source's object releases the motions' source only.
    Motion_StopForObject(button, 1, 1);
    EXPECT_EQ(MotionCount(), 2);
    EXPECT_EQ(ma->source, nullptr);
    Motion_StopForObject(a, 0, 1);
    EXPECT_EQ(MotionCount(), 2);
    Motion_StopForObject(a, 1, 0);
    EXPECT_EQ(MotionCount(), 1);
    FundamentalMotionStruct* mb = sketch->idle.motion.activeMotions;
    mb->source = button;
    Motion_StopForSource(button);
    EXPECT_EQ(MotionCount(), 0);
    // Stop All with flag 1 selects the targets that show.
    Start(a);
    Start(c);
    Motion_StopAll(kMotionStopSelectTargets);
    EXPECT_EQ(MotionCount(), 0);
    EXPECT_TRUE(Sel_IsSelected(a));
    EXPECT_FALSE(Sel_IsSelected(c));
}

TEST_F(MotionTest, StopAnimationTakesTheCatalogueArgument) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(200, 100);
    Start(a);
    Start(b);
    Frame();
    Sel_SelectObject(a);
    // Stop Animation: 33 with 0x4002, only the selection's motions.
    Motion_StopAll(0x4002);
    EXPECT_EQ(MotionCount(), 1);
    EXPECT_EQ(sketch->idle.motion.activeMotions->target, b);
    EXPECT_TRUE(Sel_IsSelected(a));
    EXPECT_FALSE(Sel_IsSelected(b));
    // Stop All Motions: 33 with 0x8000, every motion, nothing selected.
    Sel_DeselectAll();
    Start(a);
    Motion_StopAll(0x8000);
    EXPECT_EQ(MotionCount(), 0);
    EXPECT_EQ(Sel_Count(), 0u);
}

TEST_F(MotionTest, MotionsOfTheSelectionIncludeWhatItDependsOn) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(200, 100);
    GObjRef c = FreePoint(300, 300);
    GObjRef segment = Segment(a, b);
    Start(a);
    Start(c);
    Sel_SelectObject(segment);
    FundamentalMotionStruct* chain = Motion_CollectMotions(1);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->target, a);
    EXPECT_EQ(chain->chainNext, nullptr);
    Motion_StopAll(kMotionStopOnlySelection);
    EXPECT_EQ(MotionCount(), 1);
}

TEST_F(MotionTest, StopsDuringATickAreDeferred) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(200, 100);
    FundamentalMotionStruct* victim = Start(b);
    FundamentalMotionStruct* killer = Start(a);
    Data(killer)->stopOnStep = victim;
    gDisposed = 0;
    Frame();
    // The victim was stopped twice inside the tick and freed once after it.
    EXPECT_EQ(gDisposed, 1);
    EXPECT_EQ(MotionCount(), 1);
    EXPECT_EQ(sketch->idle.motion.activeMotions, killer);
    EXPECT_EQ(sketch->idle.motion.numDeferredListChangeClients, 0);
}

TEST_F(MotionTest, PauseKeepsTheIdleJobAndNothingMoves) {
    // Nothing running: pausing does nothing.
    Motion_TogglePause();
    EXPECT_FALSE(sketch->idle.motion.motionIsPaused);
    EXPECT_EQ(Track_GetModalState() & kModalPaused, 0);
    GObjRef p = FreePoint(100, 100);
    Start(p, 2.0);
    Motion_TogglePause();
    EXPECT_TRUE(sketch->idle.motion.motionIsPaused);
    EXPECT_NE(Track_GetModalState() & kModalPaused, 0);
    EXPECT_TRUE(Motion_Tick());
    Frame();
    ExpectPoint(At(p), 100, 100);
    EXPECT_TRUE(sketch->idle.idleJob.active);
    // Cancelling the paused mode resumes without a restart.
    Track_CancelMode(kModalPaused);
    Frame();
    ExpectPoint(At(p), 102, 100);
    // A kind 6 motion runs while paused and is not counted.
    Motion_TogglePause();
    GObjRef q = FreePoint(300, 100);
    Start(q, 1.0, -1, kMotionKindDrag);
    EXPECT_EQ(Motion_RunningCount(), 1);
    Frame();
    ExpectPoint(At(q), 301, 100);
    ExpectPoint(At(p), 102, 100);
    // Stopping the last counted motion clears the pause.
    Motion_StopForObject(p, 1, 1);
    EXPECT_FALSE(sketch->idle.motion.motionIsPaused);
    EXPECT_EQ(Track_GetModalState() & (kModalPaused | kModalMotions), 0);
}

TEST_F(MotionTest, SpeedRangeSpeedsAndReverse) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(200, 100);
    double range[2] = {-1, -1};
    Bool reversible = 1;
    EXPECT_FALSE(Motion_GetSpeedRange(0, range, &reversible));
    EXPECT_EQ(range[0], 0);
    Start(a, 3.0);
    Start(b, 12.0);
    EXPECT_TRUE(Motion_GetSpeedRange(0, range, &reversible));
    EXPECT_DOUBLE_EQ(range[0], 1.0);
    EXPECT_DOUBLE_EQ(range[1], 4.0);
    EXPECT_TRUE(reversible);
    Motion_SetSpeedAll(2.0, 0, 0);
    Motion_GetSpeedRange(0, range, nullptr);
    EXPECT_DOUBLE_EQ(range[0], 2.0);
    EXPECT_DOUBLE_EQ(range[1], 2.0);
    Motion_SetSpeedAll(0.5, 0, 1);
    Frame();
    ExpectPoint(At(a), 103, 100);
    Motion_ReverseAll(0);
    Frame();
    ExpectPoint(At(a), 100, 100);
    Sel_SelectObject(b);
    Motion_SetSpeed(4.0);
    Motion_GetSpeedRange(1, range, nullptr);
    EXPECT_DOUBLE_EQ(range[0], 4.0);
    Motion_GetSpeedRange(0, range, nullptr);
    EXPECT_DOUBLE_EQ(range[0], 1.0);
}

TEST_F(MotionTest, MovedListMarksWhatTheMotionsAffect) {
    GObjRef a = FreePoint(100, 100);
    GObjRef b = FreePoint(200, 100);
    GObjRef c = FreePoint(300, 300);
    GObjRef segment = Segment(a, b);
    GObjRef other = Segment(b, c);
    Start(a);
    Motion_RefreshMovedList();
    EXPECT_EQ(a->motionStatus, uint32_t{kMotionStatusMoved});
    EXPECT_EQ(segment->motionStatus, uint32_t{kMotionStatusRecomputed});
    EXPECT_EQ(other->motionStatus, uint32_t{kMotionStatusNone});
    EXPECT_EQ(b->motionStatus, uint32_t{kMotionStatusNone});
    EXPECT_EQ(sketch->idle.motion.globalAffectList, a);
    EXPECT_EQ(a->nextMotionAffected, segment);
    Frame();
    ExpectPoint(Straight_Data(segment)->p0, 102, 100);
    // The list stays built from one tick to the next.
    EXPECT_FALSE(sketch->idle.motion.affectList_isStale);
    EXPECT_EQ(sketch->idle.motion.cachedSketchGraphStability, sketch->SketchGraphStability);
    Motion_StopAll(0);
    Motion_RefreshMovedList();
    EXPECT_EQ(segment->motionStatus, uint32_t{kMotionStatusNone});
}

TEST_F(MotionTest, UndoOfAMotionPutsItsObjectsBack) {
    GObjRef p = FreePoint(100, 100);
    Bool fresh = 0;
    Start(p, 5.0, -1, kMotionKindPath, nullptr, &fresh);
    ASSERT_TRUE(fresh);
    UndoDescriptor animate{22, 65535, 0, nullptr};
    p->nextArg = nullptr;
    ASSERT_EQ(Motion_RecordUndo(&animate, p), 0u);
    Frame();
    Frame();
    ExpectPoint(At(p), 110, 100);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(MotionCount(), 0);
    ExpectPoint(At(p), 100, 100);
    ASSERT_EQ(Undo_Step(0), 0u);
    ExpectPoint(At(p), 110, 100);
}

TEST_F(MotionTest, RecordingWithoutMemoryRecordsNothing) {
    GObjRef p = FreePoint(100, 100);
    Start(p);
    UndoDescriptor animate{22, 65535, 0, nullptr};
    {
        testing_support::FailAllocations fail(0);
        EXPECT_EQ(Motion_RecordUndo(&animate, nullptr), 100u);
    }
    Mem_Init(Mem_GetExitProc());
    EXPECT_EQ(UndoDepth(), 0);
    EXPECT_TRUE(sketch->idle.motion.affectList_isStale);
}

TEST_F(MotionTest, ADraggedPointIsSuspendedAndGoesOnFromWhereItWasDropped) {
    GObjRef p = FreePoint(100, 100);
    FundamentalMotionStruct* m = Start(p, 1.0);
    Press(100, 100);
    MoveTo(100, 150);
    Frame();
    EXPECT_TRUE(m->suspended);
    EXPECT_EQ(gRefreshes, 1);
    Frame();
    ExpectPoint(At(p), 100, 150);
    Release(100, 150);
    EXPECT_FALSE(m->suspended);
    EXPECT_EQ(gRefreshes, 2);
    Frame();
    ExpectPoint(At(p), 101, 150);
}

TEST_F(MotionTest, ChoosingAnArrowToolLeavesMotionsRunning) {
    GObjRef p = FreePoint(100, 100);
    Start(p);
    Tool_SetCurrentTool(kToolArrowRotate);
    EXPECT_EQ(MotionCount(), 1);
    EXPECT_NE(Track_GetModalState() & kModalMotions, 0);
    Track_CancelModesExcept(0);
    EXPECT_EQ(MotionCount(), 0);
}

}  // namespace
