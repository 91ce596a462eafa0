/*
 * Reports tool 0 as current and makes the resync do nothing.
 */
#include "engine/interact/tool.h"

uint32_t Tool_GetCurrentTool() { return 0; }

void Tool_ResyncToolbox() {}
