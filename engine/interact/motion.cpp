#include "engine/interact/motion.h"

void Motion_InitState(MotionState* state) { *state = MotionState{}; }
