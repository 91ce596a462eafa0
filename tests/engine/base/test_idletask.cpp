/*
 * Exercises a queue of idle tasks, where a task is a procedure paired with a refcon pointer. The
 * tests add tasks, spend ticks through IdleTask_RunHead, which calls just the head task once, or
 * drain everything with IdleTask_FlushAll. The procedures append letters to the fixture's log, so
 * one string shows both the order and the number of calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/base/idletask.h"
#include "tests/support/test_support.h"

namespace {

// A task that reports "not finished" a number of times, then finishes; every
// call is logged as its letter (upper case when quitting).
struct Task {
    char letter;
    int unfinishedCalls;
    std::string* log;
};

// Logs before counting down, so a task with unfinishedCalls 2 answers 0, 0, 1 and leaves three
// letters. The upper-case conversion needs a letter from 'a' to 'z'.
Bool TaskProc(void* refcon, Bool quitting) {
    auto* task = static_cast<Task*>(refcon);
    task->log->push_back(quitting ? static_cast<char>(task->letter - 'a' + 'A') : task->letter);
    if (task->unfinishedCalls > 0) {
        --task->unfinishedCalls;
        return 0;
    }
    return 1;
}

Bool OtherProc(void* refcon, Bool quitting) { return TaskProc(refcon, quitting); }

class IdleTaskTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The queue outlives a test, but the Task locals it points to do not, so a test body must
        // empty the queue itself before it returns.
        IdleTask_FlushAll();
        Mem_Init(Mem_GetExitProc());  // failure tests spend the reserve
    }
    std::string log;
};

TEST_F(IdleTaskTest, SamePairQueuesOnce) {
    Task a{'a', 0, &log};
    Task b{'b', 0, &log};
    EXPECT_EQ(IdleTask_Add(&TaskProc, &a), 1);
    EXPECT_EQ(IdleTask_Add(&TaskProc, &a), 1);
    EXPECT_EQ(IdleTask_Add(&OtherProc, &a), 1);  // another procedure: another task
    EXPECT_EQ(IdleTask_Add(&TaskProc, &b), 1);
    // Three tasks get five ticks: a duplicate entry would show up as a fourth letter.
    for (int tick = 0; tick < 5; ++tick) IdleTask_RunHead();
    EXPECT_EQ(log, "aab");
}

TEST_F(IdleTaskTest, UnfinishedHeadBlocksLaterTasks) {
    struct Case {
        int unfinishedCalls;
        int ticks;
        const char* expected;
    };
    const Case cases[] = {
        {0, 3, "ab"},
        {2, 3, "aaa"},
        {2, 4, "aaab"},
        {5, 4, "aaaa"},
    };
    for (const Case& c : cases) {
        log.clear();
        Task a{'a', c.unfinishedCalls, &log};
        Task b{'b', 0, &log};
        IdleTask_Add(&TaskProc, &a);
        IdleTask_Add(&TaskProc, &b);
        for (int tick = 0; tick < c.ticks; ++tick) IdleTask_RunHead();
        EXPECT_EQ(log, c.expected) << "unfinished " << c.unfinishedCalls << ", ticks " << c.ticks;
        // With 5 unfinished calls and 4 ticks both tasks are still queued here, and a and b are
        // about to go out of scope. The letters this adds are dropped by the next log.clear().
        IdleTask_FlushAll();
    }
}

TEST_F(IdleTaskTest, FlushCallsEveryTaskInOrderWithQuitting) {
    Task a{'a', 9, &log};
    Task b{'b', 9, &log};
    Task c{'c', 0, &log};
    IdleTask_Add(&TaskProc, &a);
    IdleTask_Add(&TaskProc, &b);
    IdleTask_Add(&TaskProc, &c);
    IdleTask_RunHead();
    // Each task gets one quitting call, even a and b, which still answer "not finished".
    IdleTask_FlushAll();
    EXPECT_EQ(log, "aABC");
    IdleTask_RunHead();  // nothing left
    EXPECT_EQ(log, "aABC");
}

struct Chain {
    Task next;
    bool added = false;
};

Bool AddingProc(void* refcon, Bool) {
    auto* chain = static_cast<Chain*>(refcon);
    chain->next.log->push_back('x');
    chain->added = IdleTask_Add(&TaskProc, &chain->next) == 1;
    return 1;
}

// The new task joins at the tail: b was already waiting, so the log is "xbn"; insertion at the
// head would give "xnb".
TEST_F(IdleTaskTest, TaskQueuedFromATaskRunsAfterIt) {
    Chain chain{{'n', 0, &log}};
    Task b{'b', 0, &log};
    IdleTask_Add(&AddingProc, &chain);
    IdleTask_Add(&TaskProc, &b);
    for (int tick = 0; tick < 4; ++tick) IdleTask_RunHead();
    EXPECT_TRUE(chain.added);
    EXPECT_EQ(log, "xbn");
}

TEST_F(IdleTaskTest, OutOfMemoryQueuesNothing) {
    Task a{'a', 0, &log};
    {
        // The failure lasts only for this block, so the same pair can be added again below.
        testing_support::FailAllocations fail(-1);
        EXPECT_EQ(IdleTask_Add(&TaskProc, &a), 0);
    }
    IdleTask_RunHead();
    EXPECT_EQ(log, "");
    EXPECT_EQ(IdleTask_Add(&TaskProc, &a), 1);
    IdleTask_RunHead();
    EXPECT_EQ(log, "a");
}

}  // namespace
