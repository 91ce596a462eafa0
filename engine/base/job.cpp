#include "engine/base/job.h"

#include <cassert>

namespace {

JobStruct* gJobList = nullptr;
JobStruct* gJobBeingRun = nullptr;   // cleared by Job_Stop to tell the runner
JobStruct* gJobVisitNext = nullptr;  // moved on by Job_Stop
int32_t gFrameBackOff = 0;
Bool gFrameLate = 0;
JobClock gClock = {nullptr, nullptr};

void SetDeadline(uint64_t* deadline, uint64_t n) {
    if (gClock.setDeadline) {
        gClock.setDeadline(deadline, n);
    } else {
        *deadline = 0;
    }
}

Bool DeadlinePassed(uint64_t deadline) { return gClock.deadlinePassed ? gClock.deadlinePassed(deadline) : 1; }

uint64_t TicksOf(int64_t n) { return n > 0 ? static_cast<uint64_t>(n) : 0; }

// The link that points at job, or null when it is not listed.
JobStruct** LinkTo(const JobStruct* job) {
    for (JobStruct** link = &gJobList; *link; link = &(*link)->nextJob) {
        if (*link == job) return link;
    }
    return nullptr;
}

void PushAtHead(JobStruct* job) {
    job->nextJob = gJobList;
    gJobList = job;
}

// A job listed twice would turn the list into a cycle.  Debug builds stop
// here; release builds unlink the job first, so it is moved, not doubled.
void UnlinkIfListed(JobStruct* job) {
    const bool listed = LinkTo(job) != nullptr;
    assert(!listed && "job is listed already");
    if (listed) Job_Stop(job);
}

struct PassResult {
    Bool remains;
    Bool ran;
};

PassResult RunPass() {
    PassResult result = {0, 0};
    int32_t level = 0;
    JobStruct* job = gJobList;
    while (job) {
        if (job->priority != level) {
            if (!job->active) {
                job = job->nextJob;
                continue;
            }
            if (level != 0) break;
            level = job->priority;
        } else if (!job->active) {
            job = job->nextJob;
            continue;
        }
        // The action may stop its successor; Job_Stop then moves this on.
        gJobVisitNext = job->nextJob;
        bool due = true;
        if (job->priority == 0) {
            due = DeadlinePassed(job->nextRun);
            if (due) SetDeadline(&job->nextRun, TicksOf(job->fixedPeriod));
        }
        if (due) {
            gJobBeingRun = job;
            Bool stay = job->action ? job->action(job, 0) : 0;
            result.ran = 1;
            if (!stay && gJobBeingRun == job && job->active) Job_Stop(job);
            gJobBeingRun = nullptr;
        }
        job = gJobVisitNext;
    }
    gJobVisitNext = nullptr;
    result.remains = gJobList != nullptr;
    return result;
}

}  // namespace

// ---- The clock ----------------------------------------------------------------

void Job_SetClock(const JobClock* clock) { gClock = clock ? *clock : JobClock{nullptr, nullptr}; }

// ---- Scheduling ---------------------------------------------------------------

void Job_Start(JobStruct* job, JobAction action, int64_t delay, int64_t period) {
    UnlinkIfListed(job);
    job->action = action;
    job->priority = 0;
    job->fixedPeriod = period;
    SetDeadline(&job->nextRun, TicksOf(delay));
    job->active = 1;
    PushAtHead(job);
}

void Job_SetInterval(JobStruct* job, int64_t delay, int64_t period) {
    job->fixedPeriod = period;
    SetDeadline(&job->nextRun, TicksOf(delay));
}

void Job_Queue(JobStruct* job, JobAction action, int32_t priority) {
    UnlinkIfListed(job);
    job->action = action;
    job->priority = priority;
    job->fixedPeriod = 0;
    job->nextRun = 0;
    job->active = 1;
    if (priority == 0) {  // a timed job, due at once
        PushAtHead(job);
        return;
    }
    if (!gJobList || (gJobList->priority != 0 && gJobList->priority <= priority)) {
        PushAtHead(job);
        return;
    }
    // Insert before the first later job of a level not above this one,
    // passing over timed jobs wherever they stand.
    JobStruct* previous = gJobList;
    while (previous->nextJob) {
        const int32_t p = previous->nextJob->priority;
        if (p != 0 && p <= priority) break;
        previous = previous->nextJob;
    }
    job->nextJob = previous->nextJob;
    previous->nextJob = job;
}

void Job_Stop(JobStruct* job) {
    job->active = 0;
    JobStruct** link = LinkTo(job);
    assert(link && "job is not listed");
    if (!link) return;
    if (gJobBeingRun == job) gJobBeingRun = nullptr;
    if (gJobVisitNext == job) gJobVisitNext = job->nextJob;
    *link = job->nextJob;
    job->nextJob = nullptr;
}

void Job_RunToCompletion(JobStruct* job) {
    // Called from inside another job's action, the outer mark must survive
    // so that the outer pass still stops its own job when that one finishes.
    JobStruct* outer = gJobBeingRun;
    gJobBeingRun = job;
    while (job->active && job->action && job->action(job, 1)) {
    }
    if (job->active && gJobBeingRun == job) Job_Stop(job);
    gJobBeingRun = (outer && outer->active) ? outer : nullptr;
}

// ---- Running ------------------------------------------------------------------

Bool Job_RunOnePass() { return RunPass().remains; }

Bool Job_RunPending() {
    gFrameLate = 0;
    const PassResult result = RunPass();
    if (gFrameLate) {
        if (gFrameBackOff < 15) gFrameBackOff += 2;
    } else if (gFrameBackOff > 0) {
        gFrameBackOff -= 1;
    }
    return result.ran;
}

// ---- Frame back-off -----------------------------------------------------------

int32_t Job_FrameBackOff() { return gFrameBackOff; }

void Job_SetFrameLate() { gFrameLate = 1; }

Bool Job_FrameIsLate() { return gFrameLate; }

// ---- Testing --------------------------------------------------------------------

Bool Job_IsListed(const JobStruct* job) { return LinkTo(job) ? 1 : 0; }

void Job_ResetAll() {
    while (JobStruct* job = gJobList) {
        gJobList = job->nextJob;
        job->nextJob = nullptr;
        job->active = 0;
    }
    gJobBeingRun = nullptr;
    gJobVisitNext = nullptr;
    gFrameBackOff = 0;
    gFrameLate = 0;
}
