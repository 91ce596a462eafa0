#include "engine/objects/button.h"

void Button_UnlinkOnDispose(GObjRef) {}

void Button_RefreshTogglesOf(GObjRef) {}

void Button_StopAllSounds() {}

Bool Button_ServiceQueue() { return 0; }
