// Idle tasks: work deferred out of the current call to a later idle tick.
//
// One process-wide FIFO queue, main thread only.  Each tick runs the head
// task alone; it stays at the head, and blocks every later task, until its
// procedure reports that it has finished.  A task is known by its procedure
// and reference constant, and the queue never holds the same pair twice.
//
//   queue.head -> [link|proc|refcon] <-> [link|proc|refcon] <- queue.tail
#pragma once

#include "engine/base/types.h"

// Called as proc(refcon, quitting); returns 1 when the task has finished.
// With quitting set (the flush at quit) the result is ignored.
using IdleTaskProc = Bool (*)(void* refcon, Bool quitting);

// Queues proc(refcon) at the tail unless the same pair is already queued.
// Returns 1, or 0 when out of memory.
Bool IdleTask_Add(IdleTaskProc proc, void* refcon);

// Runs the head task once; a finished task is unlinked and freed.
void IdleTask_RunHead();

// At quit: unlinks every task in order, tells it that the application is
// quitting and frees it.  Tasks queued by these calls are flushed too.
void IdleTask_FlushAll();
