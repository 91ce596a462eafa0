/*
 * Runs batches on the thread pool and checks how many lanes are granted, which threads they run on
 * and how many workers are left in a given pool state. A batch is begun, run and ended in that
 * order; the lanes report by writing into their own slot of its item buffer, which the tests read
 * before the end call clears the pointer. The pool, its list of shutdown listeners and the lane
 * counter are shared by the whole process, so the fixture shuts the pool down before and after
 * every test. Expected counts follow from the processor count the fixture sets, not from the
 * machine.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <thread>

#include "engine/base/listener.h"
#include "engine/base/threadpool.h"
#include "tests/support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

size_t ThisThread() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }

// One lane's slot in the item buffer. CountLane fills the first two fields, NestedLane the last.
struct LaneItem {
    int32_t runs;
    size_t thread;
    int32_t nestedLanes;
};

// Every lane waits until all lanes of the batch have started, so a batch
// whose lanes did not run side by side fails instead of passing slowly.
std::atomic<int32_t> gStarted{0};
// Not atomic: it is written before ThreadPool_RunBatch starts the lanes, and they only read it.
int32_t gBarrier = 0;

void CountLane(void* item) {
    auto* lane = static_cast<LaneItem*>(item);
    // Adds instead of setting, so a lane run twice shows as 2; the count of 1 expected later
    // relies on slots that start at zero.
    lane->runs += 1;
    lane->thread = ThisThread();
    gStarted.fetch_add(1);
    // The deadline keeps lanes that run one after another from hanging the test. RunCounted then
    // finds fewer threads than lanes.
    const auto giveUp = Clock::now() + std::chrono::seconds(5);
    while (gStarted.load() < gBarrier && Clock::now() < giveUp) std::this_thread::yield();
}

// Stores the inner grant in the slot, so it is checked on the test's own thread once the outer
// batch has run.
void NestedLane(void* item) {
    auto* lane = static_cast<LaneItem*>(item);
    ThreadPoolBatch inner;
    lane->nestedLanes = ThreadPool_BeginBatch(4, sizeof(LaneItem), &inner);
    ThreadPool_EndBatch(&inner);
}

// Skips nodes marked as removed, because a node can carry that mark while still linked.
int32_t ListedShutdownListeners() {
    int32_t count = 0;
    for (ListenerNode* node = Engine_ShutdownListeners; node; node = node->next) count += node->removed ? 0 : 1;
    return count;
}

class ThreadPoolTest : public ::testing::Test {
protected:
    // The processors the pool is told of, as the platform tells it at start.
    static constexpr int32_t kProcessors = 8;

    void SetUp() override {
        ThreadPool_Shutdown();
        ThreadPool_SetProcessorCount(kProcessors);
    }
    void TearDown() override {
        ThreadPool_Shutdown();
        Mem_Init(Mem_GetExitProc());  // failure tests spend the reserve
    }

    // The lanes a batch of `asked` lanes should get from a fresh pool.
    static int32_t ExpectedLanes(int32_t asked) {
        // With eight workers, asking for 1000 lanes gives 8, for 4 gives 4, and for 1, 0 or -3
        // gives 1.
        int32_t workers = kProcessors < kThreadPoolMaxWorkers ? kProcessors : kThreadPoolMaxWorkers;
        if (asked < 2 || workers < 2) return 1;
        return asked < workers ? asked : workers;
    }

    // Runs one counted batch and answers the threads its lanes ran on.
    std::set<size_t> RunCounted(int32_t asked) {
        ThreadPoolBatch batch;
        const int32_t lanes = ThreadPool_BeginBatch(asked, sizeof(LaneItem), &batch);
        EXPECT_EQ(lanes, ExpectedLanes(asked));
        // Must be reset before the run: a count left from the last batch would let the lanes
        // through the wait at once.
        gStarted = 0;
        gBarrier = lanes;
        ThreadPool_RunBatch(&batch, &CountLane);
        std::set<size_t> threads;
        auto* items = reinterpret_cast<LaneItem*>(batch.items);
        for (int32_t lane = 0; lane < lanes; ++lane) {
            EXPECT_EQ(items[lane].runs, 1) << "lane " << lane;
            threads.insert(items[lane].thread);
        }
        EXPECT_EQ(static_cast<int32_t>(threads.size()), lanes);
        // A single lane runs on the caller, so the caller's absence is checked from two lanes up.
        if (lanes > 1) {
            EXPECT_EQ(threads.count(ThisThread()), 0u);
        }
        ThreadPool_EndBatch(&batch);
        EXPECT_EQ(batch.lanes, 0);
        EXPECT_EQ(batch.items, nullptr);
        return threads;
    }
};

TEST_F(ThreadPoolTest, OneLaneRunsOnTheCallingThread) {
    for (int32_t asked : {-3, 0, 1}) {
        const std::set<size_t> threads = RunCounted(asked);
        EXPECT_EQ(threads, std::set<size_t>{ThisThread()}) << "asked " << asked;
        EXPECT_EQ(ThreadPool_CountInState(0), ThreadPool_WorkerCount());  // no thread made
    }
}

TEST_F(ThreadPoolTest, HasOneWorkerPerProcessorItWasToldOf) {
    struct Case {
        int32_t processors, workers;
    };
    // Counts below 1 act as one processor and 600 is capped. With a single worker, the request for
    // two lanes is granted one.
    const Case cases[] = {{1, 1}, {3, 3}, {0, 1}, {-2, 1}, {600, kThreadPoolMaxWorkers}};
    for (const Case& c : cases) {
        ThreadPool_SetProcessorCount(c.processors);
        ThreadPoolBatch batch;
        const int32_t lanes = ThreadPool_BeginBatch(2, sizeof(LaneItem), &batch);
        ThreadPool_EndBatch(&batch);
        EXPECT_EQ(ThreadPool_WorkerCount(), c.workers) << "processors " << c.processors;
        EXPECT_EQ(lanes, c.workers < 2 ? 1 : 2) << "processors " << c.processors;
        // The workers are made by the first batch after a shutdown, so the next processor count
        // takes effect only once this pool is gone.
        ThreadPool_Shutdown();
    }
}

TEST_F(ThreadPoolTest, ManyLanesRunOnceEachOnOtherThreads) {
    for (int32_t asked : {2, 4, kProcessors, 1000}) {
        RunCounted(asked);
        // State 3 holds parked workers: four lanes leave four there, while workers that were not
        // needed stay without a thread.
        EXPECT_EQ(ThreadPool_CountInState(3), ExpectedLanes(asked) > 1 ? ExpectedLanes(asked) : 0)
            << "asked " << asked;
        ThreadPool_Shutdown();
    }
}

TEST_F(ThreadPoolTest, BatchBegunFromALaneHasOneLane) {
    ThreadPoolBatch batch;
    const int32_t lanes = ThreadPool_BeginBatch(3, sizeof(LaneItem), &batch);
    ThreadPool_RunBatch(&batch, &NestedLane);
    auto* items = reinterpret_cast<LaneItem*>(batch.items);
    for (int32_t lane = 0; lane < lanes; ++lane) EXPECT_EQ(items[lane].nestedLanes, 1);
    ThreadPool_EndBatch(&batch);
}

TEST_F(ThreadPoolTest, EndWithoutRunningParksTheWorkersAgain) {
    ThreadPoolBatch batch;
    const int32_t lanes = ThreadPool_BeginBatch(4, sizeof(LaneItem), &batch);
    ASSERT_EQ(lanes, ExpectedLanes(4));
    if (lanes < 2) GTEST_SKIP() << "one processor";
    // State 1 holds the workers reserved by a batch that has begun. Ending it unrun must move them
    // to state 3, or they would be lost to later batches.
    EXPECT_EQ(ThreadPool_CountInState(1), lanes);
    ThreadPool_EndBatch(&batch);
    EXPECT_EQ(ThreadPool_CountInState(1), 0);
    EXPECT_EQ(ThreadPool_CountInState(3), lanes);
    RunCounted(4);  // and they serve the next batch
}

TEST_F(ThreadPoolTest, ParkedWorkersServeTheNextBatch) {
    const std::set<size_t> first = RunCounted(4);
    const int32_t withoutThread = ThreadPool_CountInState(0);
    const std::set<size_t> second = RunCounted(4);
    // Equal thread sets show that the parked threads were reused, and the unchanged count in state
    // 0 that none was started besides.
    EXPECT_EQ(first, second);
    EXPECT_EQ(ThreadPool_CountInState(0), withoutThread);
}

TEST_F(ThreadPoolTest, IdleWorkersEndAndTheNextBatchMakesNewOnes) {
    if (ExpectedLanes(4) < 2) GTEST_SKIP() << "one processor";
    RunCounted(4);
    // The clock starts after the workers have parked, and the loop polls every 20 ms. The bounds
    // of 900 and 2600 ms leave slack for both around the expected one to two seconds.
    const auto parked = Clock::now();
    while (ThreadPool_CountInState(0) < ThreadPool_WorkerCount() && Clock::now() - parked < std::chrono::seconds(3)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto idle = Clock::now() - parked;
    EXPECT_EQ(ThreadPool_CountInState(0), ThreadPool_WorkerCount());
    EXPECT_GE(idle, std::chrono::milliseconds(900));  // parked for the rest of a second and one more
    EXPECT_LE(idle, std::chrono::milliseconds(2600));
    RunCounted(4);
    EXPECT_EQ(ThreadPool_CountInState(3), 4);
}

TEST_F(ThreadPoolTest, ShutdownJoinsEveryThreadAndLeavesTheShutdownList) {
    // Counted relative to the start, since other listeners may already be listed.
    const int32_t before = ListedShutdownListeners();
    for (int round = 0; round < 3; ++round) {
        RunCounted(kProcessors);
        EXPECT_GT(ThreadPool_WorkerCount(), 0);
        EXPECT_EQ(ListedShutdownListeners(), before + 1);
        ThreadPool_Shutdown();  // while the workers have just parked
        EXPECT_EQ(ThreadPool_WorkerCount(), 0);
        EXPECT_EQ(ListedShutdownListeners(), before);
    }
    // Emptying the shutdown list at quit shuts the pool down too.
    RunCounted(4);
    ASSERT_EQ(ListedShutdownListeners(), before + 1);
    // Removes the head of the list, so this relies on the pool's listener, the newest one,
    // standing first.
    Listener_Remove(&Engine_ShutdownListeners, Engine_ShutdownListeners);
    EXPECT_EQ(ThreadPool_WorkerCount(), 0);
    RunCounted(4);
    EXPECT_GT(ThreadPool_WorkerCount(), 0);
}

TEST_F(ThreadPoolTest, OutOfMemoryGrantsNoLanesAndReservesNothing) {
    // Allocations in order: the worker array, the shutdown registration,
    // the list of reserved workers, the item buffer.
    for (long allowed : {0L, 1L, 2L, 3L}) {
        // A pool that already exists would need fewer allocations, and the order listed above
        // would no longer hold.
        ThreadPool_Shutdown();
        ThreadPoolBatch batch;
        int32_t lanes;
        {
            testing_support::FailAllocations fail(allowed);
            lanes = ThreadPool_BeginBatch(4, sizeof(LaneItem), &batch);
        }
        EXPECT_EQ(lanes, 0) << "allowed " << allowed;
        EXPECT_EQ(batch.lanes, 0);
        EXPECT_EQ(batch.items, nullptr);
        // With three allocations allowed, only the item buffer fails, after workers have been
        // reserved; they must be given back.
        EXPECT_EQ(ThreadPool_CountInState(1), 0);
        Mem_Init(Mem_GetExitProc());
        RunCounted(4);
    }
}

TEST_F(ThreadPoolTest, ItemBufferTooLargeGrantsNoLanes) {
    if (ExpectedLanes(4) < 2) GTEST_SKIP() << "one processor";
    ThreadPoolBatch batch;
    // Four lanes of SIZE_MAX / 2 bytes exceed what size_t can hold, so the product has to be
    // checked before it is used as a size.
    EXPECT_EQ(ThreadPool_BeginBatch(4, SIZE_MAX / 2, &batch), 0);
    EXPECT_EQ(ThreadPool_CountInState(1), 0);
}

}  // namespace
