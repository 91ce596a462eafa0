// The motion engine's state kept in each sketch.
//
// Motions (animations, moves, value changes) step on the sketch's idle job.
// Until the motion engine is built a sketch only carries an empty state.
#pragma once

#include "engine/base/types.h"

struct MotionStruct;

struct MotionState {
    MotionStruct* firstMotion;  // running motions of the sketch
    uint32_t modeFlags;         // running and paused bits of the interaction mode word
    uint32_t runCount;
};

// Clears a new sketch's motion state.
void Motion_InitState(MotionState* state);

// ---- Services of the object core and the sketch ---------------------------------
//
// No motion runs until the motion engine is in: stopping finds nothing to
// stop and a tick moves nothing.

// Stops the motions that drive the object and releases those whose source
// it is; the flags select the undo recording and the redraw of the stop.
void Motion_StopForObject(GObjRef obj, Bool recordUndo, Bool redraw);

// Stops every motion of the current sketch (flag 1: select their targets
// afterwards; flag 2: only the motions of the selection).
void Motion_StopAll(uint32_t flags);

// One idle step of the current sketch's motions; answers whether anything
// moved.
Bool Motion_Tick();

// Sets the motion-running and motion-paused bits of the interaction mode
// word when another sketch comes in front.
void Motion_UpdateModeFlags(Sketch* oldFront, Sketch* newFront);

// ---- Services of the command layer (motion_least.cpp) -------------------------------

// Brings the moved-objects list (each object's motionStatus) up to date.
void Motion_RefreshMovedList();

// The number of running motions (of a kind other than 6) in all sketches.
uint32_t Motion_GetRunningCount();
