#include "engine/interact/script.h"

void Script_UpdateWindowTitle(Sketch*, Bool) {}
