// The worker pool: runs one batch of equal work items in parallel while the
// calling (main) thread waits.
//
// The pool is made by the first batch: one worker record per processor (as
// the platform counts them at start, ThreadPool_SetProcessorCount; one
// until then), at most 512, each with its own mutex and condition variable
// and, while it has one, its thread.  A worker's state says what its thread does:
//
//   0 no thread --reserve--> 1 reserved --hand over--> 2 item handed over
//        ^                     ^                             |
//        |                     +---------reserve---- 3 parked <+
//        +----- 2 idle seconds in 3 (thread detaches) -------+
//   any state --shutdown--> 4 told to quit --> 0 (thread joined)
//
// A batch holds the workers it reserved and one item per lane; the batch
// procedure gets a pointer to its lane's item.  Lanes may read engine state
// (the main thread is blocked meanwhile) but change only their own items.
// A batch of one lane never involves another thread, and a batch begun
// from inside a lane always has one lane.  A worker that has just finished
// watches its state for about 100 microseconds before it sleeps, so that
// back-to-back batches (a dragged locus) need no wake-ups.
//
// Locks: the pool mutex guards creation and shutdown; a worker's mutex its
// state, item, run record and thread handle; a run record's mutex its done
// flag.  The main thread hands each worker its item under that worker's
// mutex and then waits on the run record; a finishing worker lets go of its
// own mutex before it counts the run down, so no thread holds two of these
// at once (the pool mutex aside).  Shutdown must not run while a batch is
// open.
#pragma once

#include "engine/base/types.h"

struct ThreadPoolWorker;

using ThreadPoolProc = void (*)(void* item);

inline constexpr int32_t kThreadPoolMaxWorkers = 512;

// Owned by the caller; lanes is 0 outside Begin...End.
struct ThreadPoolBatch {
    int32_t lanes;
    size_t itemSize;              // bytes per lane's item
    ThreadPoolWorker** workers;   // one per lane, null for one lane
    uint8_t* items;               // lanes * itemSize bytes, zero-filled
    Bool ran;
};

// Reserves workers for up to `lanes` lanes and returns the lanes granted
// (0 when out of memory).  The caller then fills each lane's item at
// items + lane * itemSize.
int32_t ThreadPool_BeginBatch(int32_t lanes, size_t itemSize, ThreadPoolBatch* batchOut);

// Runs proc on every lane's item and returns when all have finished.
void ThreadPool_RunBatch(ThreadPoolBatch* batch, ThreadPoolProc proc);

// Parks workers that were reserved and never run, frees the items and the
// worker list, and sets lanes to 0.  Also ends a batch that is not run.
void ThreadPool_EndBatch(ThreadPoolBatch* batch);

// Tells every thread to quit, joins it and frees the pool.  Registered on
// the engine's shutdown list when the pool is made; the next batch makes a
// new pool.
void ThreadPool_Shutdown();

// The number of processors; a pool made after this call has one worker per
// processor.  Once at start, from the platform's count.
void ThreadPool_SetProcessorCount(int32_t count);

// ---- Inspection ---------------------------------------------------------------

// Worker records in the pool (0 before it is made and after shutdown).
int32_t ThreadPool_WorkerCount();

// How many workers are in the given state (0..4).
int32_t ThreadPool_CountInState(int32_t state);
