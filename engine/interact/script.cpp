/*
 * Answers the script view's calls as if no tool were shown: notifications and commands do nothing,
 * and queries return null, 0 or false. The queries still clear the outputs they are given, so a
 * caller does not read an old value after an empty answer, and an output pointer may be null. Two
 * answers are true instead, the one to an object event and the one to the delete confirmation, so
 * neither an object's role nor a deletion is held back here.
 */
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

Bool Script_ConfirmDeleteDuringStepping() { return 1; }

Bool Script_HighlightRowObject(GObjRef) { return 0; }

void Script_MarkToolDocumentModified() {}

MFS_NodeStruct* Script_GetRowMFS(int32_t, uint32_t* dividerOut, uint32_t* highlightOut) {
    if (dividerOut) *dividerOut = 0;
    if (highlightOut) *highlightOut = 0;
    return nullptr;
}

GObjRef Script_GetRowObject(int32_t, Bool* draggableOut) {
    if (draggableOut) *draggableOut = 0;
    return nullptr;
}

Bool Script_GetRowInfo(int32_t, uint32_t* dividerOut) {
    if (dividerOut) *dividerOut = 0;
    return 0;
}

void Script_GetPromptMFS(Bool* stepsAvailableOut, MFS_NodeStruct** textOut) {
    if (stepsAvailableOut) *stepsAvailableOut = 0;
    if (textOut) *textOut = nullptr;
}

void Script_ConfigureContextMenu(GObjRef, uint32_t* flagsOut, Bool* enabledOut) {
    if (flagsOut) *flagsOut = 0;
    if (enabledOut) *enabledOut = 0;
}

double Script_GetMaxRowWidth(MFS_MeasuringContext*) { return 0; }

Bool Script_MoveGiven(GObjRef, GObjRef, int32_t* rowCountOut) {
    if (rowCountOut) *rowCountOut = 0;
    return 0;
}

void Script_ShowObjectProperties(GObjRef) {}
