#include "engine/interact/script.h"

// Nothing is stepped through until the script view is in.
void Script_StopPlayback() {}

Bool Script_ConfirmDeleteDuringStepping() { return 1; }
