// The motion engine's state kept in each sketch.
//
// Motions (animations, moves, value changes) step on the sketch's idle job.
// Until the motion engine is built a sketch only carries an empty state.
#pragma once

#include "engine/core/types.h"

struct MotionStruct;

struct MotionState {
    MotionStruct* firstMotion;  // running motions of the sketch
    uint32_t modeFlags;         // running and paused bits of the interaction mode word
    uint32_t runCount;
};

// Clears a new sketch's motion state.
void Motion_InitState(MotionState* state);
