#include "engine/interact/emphasis.h"

Bool Emphasis_IdleStep() { return 0; }
