#include "engine/interact/status.h"

// Until the status line is in, there is no message to show or clear.

void Status_SetMessageSource(const StatusSource*, uintptr_t) {}
void Status_ClearMessage(uintptr_t) {}
void Status_SetListMessage(uint32_t) {}
void Status_ProduceListText(UniChar** textOut, const StatusSource*) { *textOut = nullptr; }
void Status_ProduceArrowHint(UniChar** textOut, const StatusSource*) { *textOut = nullptr; }
void Status_SetArrowHint(GObjRef, Bool, Bool) {}

Bool OS_GetStatusMessage(const UniChar** textOut) {
    *textOut = nullptr;
    return 0;
}

uint64_t Status_GetChangeCounter() { return 0; }
void Status_Reset() {}
void Status_Dispose() {}
void Status_NotifyWindow() {}
void Status_NotifyColorChange() {}
const StatusSource* Status_GetMessageSource() { return nullptr; }
