#include "engine/core/mem.h"

// Filled with the message rows and their string list 8 indices.
const TnqErrMessageRow TnqErr_MessageTable[kTnqErrMessageRowCount] = {};
