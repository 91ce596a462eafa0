#include "engine/interact/motion.h"

void Motion_InitState(MotionState* state) { *state = MotionState{}; }

void Motion_StopForObject(GObjRef, Bool, Bool) {}

void Motion_StopAll(uint32_t) {}

Bool Motion_Tick() { return 0; }

void Motion_UpdateModeFlags(Sketch*, Sketch*) {}
