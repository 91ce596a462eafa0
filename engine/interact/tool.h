// The toolbox model: the built-in and custom tools and the current tool.
//
// Declared here so far: what the command layer asks.  Until the toolbox is
// in, the current tool never changes.
#pragma once

#include "engine/base/types.h"

// The current tool (0 until a tool is chosen).
uint32_t Tool_GetCurrentTool();

// Re-derives the toolbox selection after the toolbox or the tool changed.
void Tool_ResyncToolbox();
