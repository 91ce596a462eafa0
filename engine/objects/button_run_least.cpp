#include "engine/objects/button.h"

void Button_BeginRun(GObjRef) {}

void Button_EndRun(GObjRef) {}
