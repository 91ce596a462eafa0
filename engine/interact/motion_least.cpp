/*
 * Keeps no motions: refreshing does nothing and the running count stays 0.
 */
#include "engine/interact/motion.h"

void Motion_RefreshMovedList() {}

uint32_t Motion_GetRunningCount() { return 0; }
