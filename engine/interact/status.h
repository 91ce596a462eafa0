// The status line of the document window: hints and messages about what
// the pointer is over or what a tool expects.
//
// Until the status line is in, there is no message to clear.
#pragma once

#include "engine/base/types.h"

// Drops the current status-line message and its source, if any.
void Status_ClearMessage();
