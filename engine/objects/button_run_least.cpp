/*
 * Ignores the begin and end of runs; activation answers 0.
 */
#include "engine/objects/button.h"

void Button_BeginRun(GObjRef) {}

void Button_EndRun(GObjRef) {}

Bool Button_ActivateSelected() { return 0; }
