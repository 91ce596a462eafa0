#include "engine/base/threadpool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#include "engine/base/listener.h"
#include "engine/base/mem.h"

namespace {

enum WorkerState : int32_t {
    kNoThread = 0,
    kReserved = 1,
    kHandedOver = 2,
    kParked = 3,
    kToldToQuit = 4,
};

using Clock = std::chrono::steady_clock;

// The processors the platform counted; read when a pool is made.
std::atomic<int32_t> gProcessorCount{1};

// A parked worker waits until the current second plus this, then ends.
constexpr std::chrono::seconds kParkingTime{2};

// Before it sleeps, a thread that has just finished (or started) watches a
// state for this long: back-to-back batches then hand over items without a
// sleep and a wake-up, which cost tens of microseconds each on a loaded
// machine.  The watch yields the processor between looks, so a machine with
// more runnable threads than processors loses little to it.
constexpr std::chrono::microseconds kSpinTime{100};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Takes a mutex that a running thread holds for a few instructions at a
// time.  A few tries before sleeping on it spare a sleep and a wake-up when
// a watching worker and the main thread meet on the same mutex.  The tries
// are few: long pause loops make a virtual machine's host deschedule us.
void RelockSoon(std::unique_lock<std::mutex>& lock) {
    for (int i = 0; i < 32; ++i) {
        if (lock.try_lock()) return;
        CpuRelax();
    }
    lock.lock();
}

std::unique_lock<std::mutex> LockSoon(std::mutex& mutex) {
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    RelockSoon(lock);
    return lock;
}

// Spins until ready() or the deadline; answers ready().
template <typename Ready>
bool SpinUntil(Clock::time_point deadline, Ready ready) {
    for (;;) {
        if (ready()) return true;
        if (Clock::now() >= deadline) return ready();
        std::this_thread::yield();
    }
}

}  // namespace

// Lives on the stack of ThreadPool_RunBatch for the span of one run.  The
// pending count starts at the number of lanes, so it cannot reach 0 before
// every lane has been handed over.  The lane that brings it to 0 sets done
// while it holds the mutex, and the main thread takes the mutex after it
// sees done, so the record dies only once no worker touches it any more.
struct ThreadPoolRun {
    std::mutex mutex;
    std::condition_variable allDone;
    std::atomic<int32_t> pending;  // lanes not yet finished
    std::atomic<Bool> done;        // set under mutex
    ThreadPoolProc proc;
};

// The members are placement-constructed in a Mem_Allocate'd array and
// destroyed by the shutdown.  state, item, run and the thread handle are
// guarded by mutex; the handle is empty exactly when no thread will join.
// state is atomic only so that its own thread may watch it unlocked while
// it spins; it is still changed only under mutex.
struct ThreadPoolWorker {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<int32_t> state;
    void* item;
    ThreadPoolRun* run;
};

namespace {

// Guards the pool's creation and shutdown: gWorkerCount, gWorkers and the
// shutdown registration.  A std::mutex needs no run-time set-up, so it lives
// for the whole process rather than being made and destroyed with the pool.
std::mutex gPoolMutex;
int32_t gWorkerCount = 0;
ThreadPoolWorker* gWorkers = nullptr;
ListenerNode* gShutdownNode = nullptr;

// Set on worker threads: a batch begun from a lane runs as one lane.
thread_local bool tOnWorker = false;

// With the own mutex let go, watches the state while it stays `from`, up to
// the spin deadline; answers whether it changed.  The caller checks again
// under the mutex before it waits.
bool SpinWhile(ThreadPoolWorker* worker, std::unique_lock<std::mutex>& own, int32_t from,
               Clock::time_point deadline) {
    if (Clock::now() >= deadline) return false;
    own.unlock();
    const bool changed =
        SpinUntil(deadline, [worker, from] { return worker->state.load(std::memory_order_acquire) != from; });
    RelockSoon(own);
    return changed;
}

void WorkerMain(ThreadPoolWorker* worker) {
    tOnWorker = true;
    auto spinDeadline = Clock::now() + kSpinTime;
    std::unique_lock<std::mutex> own = LockSoon(worker->mutex);
    for (;;) {
        switch (worker->state) {
        case kHandedOver: {
            ThreadPoolRun* run = worker->run;
            void* item = worker->item;
            own.unlock();
            run->proc(item);
            RelockSoon(own);
            worker->item = nullptr;
            worker->run = nullptr;
            // Parked before the run learns that this lane is done, so that
            // a batch begun right after the run returns finds the worker
            // free.  A shutdown that came meanwhile keeps its word.
            if (worker->state == kHandedOver) worker->state = kParked;
            // No thread ever holds a worker's mutex while it takes the
            // run's.  Should another batch reserve this worker before the
            // count below, the loop finds its new item afterwards.
            own.unlock();
            // Release: this lane's item is written before the count falls;
            // acquire: the last lane sees every other lane's writes.
            if (run->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::unique_lock<std::mutex> finished = LockSoon(run->mutex);
                run->done.store(1, std::memory_order_release);
                run->allDone.notify_one();
            }
            spinDeadline = Clock::now() + kSpinTime;
            RelockSoon(own);
            break;
        }
        case kReserved:
            // The state may change between the spin and the lock; a wait
            // begun after that would miss its signal.
            if (SpinWhile(worker, own, kReserved, spinDeadline) || worker->state != kReserved) break;
            worker->wake.wait(own);
            break;
        case kParked: {
            if (SpinWhile(worker, own, kParked, spinDeadline) || worker->state != kParked) break;
            const auto deadline = std::chrono::floor<std::chrono::seconds>(Clock::now()) + kParkingTime;
            if (worker->wake.wait_until(own, deadline) == std::cv_status::timeout && worker->state == kParked) {
                // Idle too long.  The handle is emptied under the mutex, so
                // the shutdown never joins a detached thread; the next batch
                // makes a new one.
                worker->state = kNoThread;
                if (worker->thread.joinable()) worker->thread.detach();
                return;
            }
            break;
        }
        default:  // told to quit: the shutdown joins this thread
            worker->state = kNoThread;
            return;
        }
    }
}

// Parks a reserved worker again; from state 1 it moves on to the timed wait.
void GiveBack(ThreadPoolWorker* worker) {
    {
        std::unique_lock<std::mutex> own = LockSoon(worker->mutex);
        worker->state = kParked;
    }
    worker->wake.notify_one();
}

void GiveBackAll(ThreadPoolWorker** workers, int32_t count) {
    for (int32_t i = 0; i < count; ++i) GiveBack(workers[i]);
}

void ShutdownListener(void* sender, void* refcon, intptr_t arg);

// Called with the pool mutex held.  The mutexes and condition variables of
// this library need no fallible set-up, so only the array and the shutdown
// registration can fail.
bool CreatePool() {
    int32_t count = gProcessorCount.load();
    if (count < 1) count = 1;
    if (count > kThreadPoolMaxWorkers) count = kThreadPoolMaxWorkers;
    auto* workers = static_cast<ThreadPoolWorker*>(
        Mem_Allocate(sizeof(ThreadPoolWorker) * static_cast<size_t>(count), kMemZeroFill));
    if (!workers) return false;
    for (int32_t i = 0; i < count; ++i) {
        ThreadPoolWorker* worker = &workers[i];
        new (&worker->thread) std::thread();
        new (&worker->mutex) std::mutex();
        new (&worker->wake) std::condition_variable();
        new (&worker->state) std::atomic<int32_t>(kNoThread);
        worker->item = nullptr;
        worker->run = nullptr;
    }
    ListenerNode* node = Listener_Add(&Engine_ShutdownListeners, nullptr, &ShutdownListener);
    if (!node) {
        for (int32_t i = 0; i < count; ++i) {
            workers[i].wake.~condition_variable();
            workers[i].mutex.~mutex();
            workers[i].thread.~thread();
        }
        Mem_Free(workers);
        return false;
    }
    gWorkers = workers;
    gWorkerCount = count;
    gShutdownNode = node;
    return true;
}

// Called with the pool mutex held: reserves up to `wanted` workers in order.
int32_t ReserveWorkers(int32_t wanted, ThreadPoolWorker** reserved) {
    int32_t count = 0;
    for (int32_t i = 0; i < gWorkerCount && count < wanted; ++i) {
        ThreadPoolWorker* worker = &gWorkers[i];
        std::unique_lock<std::mutex> own = LockSoon(worker->mutex);
        if (worker->state == kParked) {
            // No signal: when its timed wait ends it finds itself reserved.
            worker->state = kReserved;
            reserved[count++] = worker;
        } else if (worker->state == kNoThread) {
            try {
                // The new thread waits for the mutex held here, then sees 1.
                worker->thread = std::thread(WorkerMain, worker);
            } catch (...) {
                continue;  // no thread to be had: run with fewer lanes
            }
            worker->state = kReserved;
            reserved[count++] = worker;
        }
        // States 1 and 2 belong to another batch.
    }
    return count;
}

void ShutdownListener(void* sender, void* /*refcon*/, intptr_t /*arg*/) {
    if (sender) return;  // only the removal at quit concerns the pool
    {
        // The list frees the node itself.
        std::lock_guard<std::mutex> pool(gPoolMutex);
        gShutdownNode = nullptr;
    }
    ThreadPool_Shutdown();
}

}  // namespace

int32_t ThreadPool_BeginBatch(int32_t lanes, size_t itemSize, ThreadPoolBatch* batchOut) {
    ThreadPoolBatch batch = {};
    batch.itemSize = itemSize;
    *batchOut = batch;

    ThreadPoolWorker* reserved[kThreadPoolMaxWorkers];
    int32_t reservedCount = 0;
    {
        std::lock_guard<std::mutex> pool(gPoolMutex);
        if (gWorkerCount == 0 && !CreatePool()) return 0;
        // A lane that asks for a batch runs it itself: the pool serves the
        // main thread's batches only.
        if (lanes >= 2 && gWorkerCount >= 2 && !tOnWorker) reservedCount = ReserveWorkers(lanes, reserved);
    }
    if (reservedCount < 2) {
        GiveBackAll(reserved, reservedCount);
        reservedCount = 0;
    }

    const int32_t granted = reservedCount >= 2 ? reservedCount : 1;
    if (reservedCount >= 2) {
        batch.workers = static_cast<ThreadPoolWorker**>(
            Mem_Allocate(sizeof(ThreadPoolWorker*) * static_cast<size_t>(reservedCount), 0));
        if (!batch.workers) {
            GiveBackAll(reserved, reservedCount);
            return 0;
        }
        for (int32_t i = 0; i < reservedCount; ++i) batch.workers[i] = reserved[i];
    }
    const bool tooLarge = itemSize != 0 && static_cast<size_t>(granted) > SIZE_MAX / itemSize;
    batch.items = tooLarge ? nullptr
                           : static_cast<uint8_t*>(Mem_Allocate(static_cast<size_t>(granted) * itemSize, kMemZeroFill));
    if (!batch.items) {
        GiveBackAll(reserved, reservedCount);
        Mem_Free(batch.workers);
        return 0;
    }
    batch.lanes = granted;
    *batchOut = batch;
    return granted;
}

void ThreadPool_RunBatch(ThreadPoolBatch* batch, ThreadPoolProc proc) {
    if (!batch || batch->lanes <= 0 || !batch->items || !proc) return;
    // One lane, or a batch run a second time (its workers may be gone by
    // now): every lane runs here, in order.
    if (batch->lanes == 1 || !batch->workers || batch->ran) {
        for (int32_t lane = 0; lane < batch->lanes; ++lane) proc(batch->items + static_cast<size_t>(lane) * batch->itemSize);
        batch->ran = 1;
        return;
    }
    ThreadPoolRun run;
    run.pending.store(batch->lanes, std::memory_order_relaxed);
    run.done.store(0, std::memory_order_relaxed);
    run.proc = proc;
    for (int32_t lane = 0; lane < batch->lanes; ++lane) {
        ThreadPoolWorker* worker = batch->workers[lane];
        {
            std::unique_lock<std::mutex> own = LockSoon(worker->mutex);
            worker->item = batch->items + static_cast<size_t>(lane) * batch->itemSize;
            worker->run = &run;
            worker->state = kHandedOver;
        }
        worker->wake.notify_one();
    }
    SpinUntil(Clock::now() + kSpinTime, [&run] { return run.done.load(std::memory_order_acquire) != 0; });
    {
        // Taken even when done was seen: the last lane may still hold it.
        std::unique_lock<std::mutex> finished = LockSoon(run.mutex);
        run.allDone.wait(finished, [&run] { return run.done.load(std::memory_order_acquire) != 0; });
    }
    batch->ran = 1;
}

void ThreadPool_EndBatch(ThreadPoolBatch* batch) {
    if (!batch) return;
    if (!batch->ran && batch->lanes >= 2 && batch->workers) GiveBackAll(batch->workers, batch->lanes);
    Mem_Free(batch->items);
    Mem_Free(batch->workers);
    batch->items = nullptr;
    batch->workers = nullptr;
    batch->lanes = 0;
    batch->ran = 0;
}

void ThreadPool_Shutdown() {
    ListenerNode* node = nullptr;
    {
        std::lock_guard<std::mutex> pool(gPoolMutex);
        node = gShutdownNode;
        gShutdownNode = nullptr;
        for (int32_t i = 0; i < gWorkerCount; ++i) {
            ThreadPoolWorker* worker = &gWorkers[i];
            std::thread thread;
            {
                std::lock_guard<std::mutex> own(worker->mutex);
                // A worker that timed out has emptied its handle already.
                if (worker->thread.joinable()) {
                    worker->state = kToldToQuit;
                    thread = std::move(worker->thread);
                }
            }
            if (thread.joinable()) {
                worker->wake.notify_one();
                thread.join();
            }
        }
        // Every mutex was taken above, after any detached thread's last
        // unlock, and no thread can be made without the pool mutex.
        for (int32_t i = 0; i < gWorkerCount; ++i) {
            gWorkers[i].wake.~condition_variable();
            gWorkers[i].mutex.~mutex();
            gWorkers[i].thread.~thread();
        }
        Mem_Free(gWorkers);
        gWorkers = nullptr;
        gWorkerCount = 0;
    }
    // Told directly rather than by the shutdown list: leave the list too.
    // The listener sees the pool gone and does nothing more.
    if (node) Listener_Remove(&Engine_ShutdownListeners, node);
}

void ThreadPool_SetProcessorCount(int32_t count) { gProcessorCount.store(count); }

int32_t ThreadPool_WorkerCount() {
    std::lock_guard<std::mutex> pool(gPoolMutex);
    return gWorkerCount;
}

int32_t ThreadPool_CountInState(int32_t state) {
    std::lock_guard<std::mutex> pool(gPoolMutex);
    int32_t count = 0;
    for (int32_t i = 0; i < gWorkerCount; ++i) {
        std::lock_guard<std::mutex> own(gWorkers[i].mutex);
        if (gWorkers[i].state == state) ++count;
    }
    return count;
}
