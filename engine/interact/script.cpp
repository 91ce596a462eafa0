#include "engine/interact/script.h"

void Script_SetTarget(Sketch*, BookRecord*) {}

Sketch* Script_GetTarget(BookRecord** bookOut) {
    if (bookOut) *bookOut = nullptr;
    return nullptr;
}

void Script_ForgetTarget(Sketch*) {}

void Script_UpdateWindowTitle(Sketch*, const UniChar*) {}

void Script_ShowMatching(Sketch*, int32_t, Bool) {}

// No view keeps an object yet: its role may always go.
Bool Script_NotifyObjectEvent(GObjRef, uint32_t) { return 1; }

void Script_UpdateSelectionMatch() {}

Bool Script_PlayStep(Bool) { return 0; }

void Script_StopPlayback() {}

Bool Script_HighlightRowObject(GObjRef) { return 0; }

void Script_MarkToolDocumentModified() {}
