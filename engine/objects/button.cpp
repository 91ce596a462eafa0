/*
 * Does nothing and keeps no state; both answering calls report 0.
 */
#include "engine/objects/button.h"

void Button_UnlinkOnDispose(GObjRef) {}

void Button_RefreshTogglesOf(GObjRef) {}

Bool Button_StopAllSounds() { return 0; }

Bool Button_ServiceQueue() { return 0; }
