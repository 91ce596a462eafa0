#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/job.h"

namespace {

// A clock the tests move by hand, with the platform's deadline rules.
uint64_t gNow = 0;
void SetDeadline(uint64_t* deadline, uint64_t n) { *deadline = n == 0 ? 0 : gNow + n; }
Bool DeadlinePassed(uint64_t deadline) { return gNow >= deadline ? 1 : 0; }
constexpr JobClock kFakeClock = {&SetDeadline, &DeadlinePassed};

// The job record comes first, so the action can find its test data.
struct TestJob {
    JobStruct job;
    char name;
    int stayCalls;  // calls answering "stay scheduled" before the last; < 0 forever
    std::string* log;
    JobStruct* toStop = nullptr;
    bool setLate = false;
    std::vector<Bool>* completionFlags = nullptr;
};

Bool Act(JobStruct* job, Bool runToCompletion) {
    auto* t = reinterpret_cast<TestJob*>(job);
    t->log->push_back(t->name);
    if (t->completionFlags) t->completionFlags->push_back(runToCompletion);
    if (t->setLate) Job_SetFrameLate();
    if (t->toStop) Job_Stop(t->toStop);
    if (t->stayCalls < 0) return 1;
    if (t->stayCalls > 0) {
        --t->stayCalls;
        return 1;
    }
    return 0;
}

class JobTest : public ::testing::Test {
protected:
    void SetUp() override {
        gNow = 0;
        Job_SetClock(&kFakeClock);
        Job_ResetAll();
    }
    void TearDown() override {
        Job_ResetAll();
        Job_SetClock(nullptr);
    }
    TestJob Make(char name, int stayCalls) { return TestJob{{}, name, stayCalls, &log}; }
    std::string log;
};

TEST_F(JobTest, TimedJobsRunWhenDue) {
    struct Case {
        int64_t delay;
        int64_t period;
        const char* runsAtTicks0to9;  // '1' where the pass at that tick runs the job
    };
    const Case cases[] = {
        {0, 0, "1111111111"},  // period 0: every pass once due; delay 0: due at once
        {2, 0, "0011111111"},
        {0, 3, "1001001001"},
        {3, 2, "0001010101"},
        {-5, 1, "1111111111"},  // a negative delay is no delay
    };
    for (const Case& c : cases) {
        SetUp();
        TestJob t = Make('t', -1);
        Job_Start(&t.job, &Act, c.delay, c.period);
        std::string runs;
        for (gNow = 0; gNow < 10; ++gNow) {
            log.clear();
            Job_RunPending();
            runs.push_back(log.empty() ? '0' : '1');
        }
        EXPECT_EQ(runs, c.runsAtTicks0to9) << "delay " << c.delay << ", period " << c.period;
        TearDown();
    }
}

TEST_F(JobTest, WithoutAClockEveryDeadlineHasPassed) {
    Job_SetClock(nullptr);
    TestJob t = Make('t', -1);
    Job_Start(&t.job, &Act, 1000, 1000);
    for (int pass = 0; pass < 3; ++pass) Job_RunPending();
    EXPECT_EQ(log, "ttt");
    EXPECT_EQ(t.job.nextRun, 0u);
}

TEST_F(JobTest, SetIntervalReschedulesFromNow) {
    TestJob t = Make('t', -1);
    Job_Start(&t.job, &Act, 0, 1);
    gNow = 4;
    Job_SetInterval(&t.job, 3, 5);
    std::string runs;
    for (; gNow < 14; ++gNow) {
        log.clear();
        Job_RunOnePass();
        runs.push_back(log.empty() ? '0' : '1');
    }
    EXPECT_EQ(runs, "0001000010");  // ticks 4..13: due at 7, then 12
}

TEST_F(JobTest, OnlyTheHighestActiveLevelRuns) {
    // Queued in this order, the list becomes T D B C A: a new job goes before
    // older ones of its level, and a priority-0 queueing is a timed job.
    TestJob a = Make('A', 0), b = Make('B', 1), c = Make('C', 0), d = Make('D', 0), t = Make('T', -1);
    Job_Queue(&a.job, &Act, 10);
    Job_Queue(&b.job, &Act, 20);
    Job_Queue(&c.job, &Act, 10);
    Job_Queue(&d.job, &Act, 20);
    Job_Queue(&t.job, &Act, 0);
    const char* expected[] = {"TDB", "TB", "TCA", "T", "T"};
    for (const char* pass : expected) {
        log.clear();
        Job_RunOnePass();
        EXPECT_EQ(log, pass);
    }
    EXPECT_FALSE(Job_IsListed(&a.job));
    EXPECT_FALSE(b.job.active);
    EXPECT_TRUE(Job_IsListed(&t.job));
}

TEST_F(JobTest, ActionMayStopJobsOfThePass) {
    struct Case {
        int stoppedByFirst;  // index into the jobs, or -1
        const char* firstPass;
        const char* secondPass;
    };
    const Case cases[] = {
        {-1, "XYZ", ""},
        {0, "XYZ", ""},  // stops itself, then answers "stay": stopped once only
        {1, "XZ", ""},   // the job the pass visits next
        {2, "XY", ""},
    };
    for (const Case& c : cases) {
        SetUp();
        TestJob jobs[3] = {Make('X', 0), Make('Y', 0), Make('Z', 0)};
        if (c.stoppedByFirst >= 0) {
            jobs[0].toStop = &jobs[c.stoppedByFirst].job;
            if (c.stoppedByFirst == 0) jobs[0].stayCalls = -1;
        }
        for (int i = 2; i >= 0; --i) Job_Queue(&jobs[i].job, &Act, 5);
        Job_RunOnePass();
        EXPECT_EQ(log, c.firstPass) << "case " << c.stoppedByFirst;
        log.clear();
        EXPECT_FALSE(Job_RunOnePass());
        EXPECT_EQ(log, c.secondPass);
        TearDown();
        log.clear();
    }
}

TEST_F(JobTest, RunPendingAnswersWhetherAJobRan) {
    TestJob t = Make('t', -1);
    EXPECT_EQ(Job_RunPending(), 0);
    Job_Start(&t.job, &Act, 2, 2);
    EXPECT_EQ(Job_RunPending(), 0);
    EXPECT_TRUE(Job_RunOnePass());  // still listed, not due
    gNow = 2;
    EXPECT_EQ(Job_RunPending(), 1);
}

TEST_F(JobTest, FrameBackOffSaturatesAndFalls) {
    // 'L' a pass with a late frame, '.' one without, 'o' a late flag raised
    // before the pass (the pass clears it first).
    const char* passes = "LLLLLLLLLL..L..LLo";
    const int32_t expected[] = {2, 4, 6, 8, 10, 12, 14, 16, 16, 16, 15, 14, 16, 15, 14, 16, 16, 15};
    TestJob frame = Make('f', -1);
    Job_Start(&frame.job, &Act, 0, 0);
    for (int i = 0; passes[i]; ++i) {
        frame.setLate = passes[i] == 'L';
        if (passes[i] == 'o') Job_SetFrameLate();
        Job_RunPending();
        EXPECT_EQ(Job_FrameBackOff(), expected[i]) << "pass " << i;
        EXPECT_EQ(Job_FrameIsLate(), passes[i] == 'L' ? 1 : 0);
    }
}

TEST_F(JobTest, BackOffStaysOddAtFifteen) {
    TestJob frame = Make('f', -1);
    Job_Start(&frame.job, &Act, 0, 0);
    frame.setLate = true;
    for (int i = 0; i < 8; ++i) Job_RunPending();  // 16
    frame.setLate = false;
    Job_RunPending();  // 15
    frame.setLate = true;
    Job_RunPending();
    EXPECT_EQ(Job_FrameBackOff(), 15);
}

TEST_F(JobTest, RunToCompletionCallsUntilFinished) {
    std::vector<Bool> flags;
    TestJob t = Make('t', 3);
    t.completionFlags = &flags;
    Job_Queue(&t.job, &Act, 7);
    Job_RunToCompletion(&t.job);
    EXPECT_EQ(log, "tttt");
    EXPECT_EQ(flags, (std::vector<Bool>{1, 1, 1, 1}));
    EXPECT_FALSE(t.job.active);
    EXPECT_FALSE(Job_IsListed(&t.job));

    log.clear();
    TestJob self = Make('s', -1);
    self.toStop = &self.job;  // stops itself on its first call
    Job_Start(&self.job, &Act, 0, 0);
    Job_RunToCompletion(&self.job);
    EXPECT_EQ(log, "s");
    EXPECT_FALSE(Job_IsListed(&self.job));
}

struct Outer {
    TestJob base;
    TestJob* inner;
};

Bool OuterAct(JobStruct* job, Bool) {
    auto* outer = reinterpret_cast<Outer*>(job);
    outer->base.log->push_back('O');
    Job_RunToCompletion(&outer->inner->job);
    return 0;  // finished: the pass must still stop the outer job
}

TEST_F(JobTest, RunToCompletionInsideAPassKeepsTheOuterMark) {
    TestJob inner = Make('i', 1);
    Outer outer{Make('O', 0), &inner};
    Job_Queue(&inner.job, &Act, 3);
    Job_Queue(&outer.base.job, &OuterAct, 9);
    Job_RunOnePass();
    EXPECT_EQ(log, "Oii");
    EXPECT_FALSE(Job_IsListed(&outer.base.job));
    EXPECT_FALSE(Job_IsListed(&inner.job));
}

TEST_F(JobTest, MisuseNeitherDoublesNorCorruptsTheList) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestJob t = Make('t', -1);
    TestJob u = Make('u', 0);
    Job_Start(&t.job, &Act, 0, 0);
    EXPECT_DEBUG_DEATH(Job_Start(&t.job, &Act, 0, 0), "listed already");
    EXPECT_DEBUG_DEATH(Job_Queue(&t.job, &Act, 4), "listed already");
    EXPECT_DEBUG_DEATH(Job_Stop(&u.job), "not listed");
    EXPECT_FALSE(u.job.active);
    Job_RunOnePass();
    EXPECT_EQ(log.size(), 1u);  // the listed job runs once per pass
    EXPECT_TRUE(Job_IsListed(&t.job));
    EXPECT_FALSE(Job_IsListed(&u.job));
}

}  // namespace
