#include "engine/interact/status.h"

void Status_ClearMessage() {}
