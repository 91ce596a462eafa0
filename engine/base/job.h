// Idle jobs: records embedded in their owners (a sketch's idle state, a page
// switch, the command cache, the periodic hook) that the idle timer runs on
// the main thread, on deadlines or by priority.
//
// One process-wide list through nextJob.  Timed jobs (priority 0) sit at
// the head; prioritised jobs follow in descending order of priority, a new
// job before older jobs of the same priority:
//
//   head -> [timed] -> [timed] -> [20] -> [20] -> [10] -> null
//
// A pass runs every due timed job and, of the prioritised jobs, only those
// of the highest level that has an active job.  A job is listed exactly
// while it is active; its owner keeps the record alive meanwhile.
//
// Beside the list the module keeps the frame back-off counter (0 to 16) and
// the late flag, which the sketches' animation frames use to slow down when
// they fall behind.  Everything here belongs to the main thread.
#pragma once

#include "engine/base/types.h"

struct JobStruct;

// Called as action(job, runToCompletion); returns true to stay scheduled.
using JobAction = Bool (*)(JobStruct* job, Bool runToCompletion);

struct JobStruct {
    JobStruct* nextJob;
    JobAction action;
    int32_t priority;     // 0 a timed job, else a level, higher first
    int64_t fixedPeriod;  // ticks between runs of a timed job
    uint64_t nextRun;     // tick deadline of a timed job's next run
    Bool active;
};

// ---- The clock ----------------------------------------------------------------
//
// Deadlines are kept in the platform's ticks (60 a second) and set and
// tested through the two procedures it registers once at start.  Without a
// clock every deadline reads as passed, so a timed job is due at every pass.

struct JobClock {
    // *deadline = now + n ticks; n = 0 gives a deadline that has always passed.
    void (*setDeadline)(uint64_t* deadline, uint64_t n);
    Bool (*deadlinePassed)(uint64_t deadline);
};

// Installs the clock (null: none).
void Job_SetClock(const JobClock* clock);

// ---- Scheduling ---------------------------------------------------------------

// A timed job, first due after delay ticks and then every period ticks.
// The job must not be listed already (a listed job is moved, not doubled).
void Job_Start(JobStruct* job, JobAction action, int64_t delay, int64_t period);

// Sets the period and the next run to delay ticks from now.
void Job_SetInterval(JobStruct* job, int64_t delay, int64_t period);

// A prioritised job; priority 0 makes a timed job that is due at once.
// The job must not be listed already (a listed job is moved, not doubled).
void Job_Queue(JobStruct* job, JobAction action, int32_t priority);

// Deactivates and unlinks the job, which must be listed (an unlisted job
// is only deactivated).  Safe on the job being run and on the job the
// current pass visits next.
void Job_Stop(JobStruct* job);

// Calls action(job, true) until it returns false or the job is stopped,
// then stops the job.
void Job_RunToCompletion(JobStruct* job);

// ---- Running ------------------------------------------------------------------

// One pass over the list; returns whether any job remains listed.
Bool Job_RunOnePass();

// The idle tick's step: clears the late flag, runs one pass and adjusts
// the frame back-off counter.  Returns whether the pass ran a job.
Bool Job_RunPending();

// ---- Frame back-off -----------------------------------------------------------

inline constexpr int32_t kJobFrameBackOffMax = 16;

// Ticks an animation frame adds to its period while frames come late.
int32_t Job_FrameBackOff();

// Set by an animation frame that starts after its lateness deadline.
void Job_SetFrameLate();
Bool Job_FrameIsLate();

// ---- Testing --------------------------------------------------------------------

// Whether the job is in the list (a walk of the list).
Bool Job_IsListed(const JobStruct* job);

// Deactivates every listed job and clears the list, the pass pointers, the
// counter and the late flag.
void Job_ResetAll();
