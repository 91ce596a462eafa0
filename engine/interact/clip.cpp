#include "engine/interact/clip.h"

void Clip_NotifyPasteboardChanged(const uint8_t*, uint32_t) {}

Bool Clip_GetPasteboardImage(void*, void** bitmapOut, int32_t* widthOut, int32_t* heightOut, const RGBColorStruct*) {
    if (bitmapOut) *bitmapOut = nullptr;
    if (widthOut) *widthOut = 0;
    if (heightOut) *heightOut = 0;
    return 0;
}

Bool UIC_Paste_updateProc(int32_t, int32_t, uint32_t*, uint32_t*, uint32_t*, uint64_t*) { return 0; }

void UIC_Cut_actionProc(uint32_t) {}

void UIC_Copy_actionProc(uint32_t) {}

void UIC_Paste_actionProc(uint32_t) {}

void UIC_DeleteSelection_actionProc(uint32_t) {}

void Clip_DrawPrintableBackground() {}

Bool DragDrop_BeginSession(Sketch*) { return 0; }

void DragDrop_EndSession() {}

Bool DragDrop_TrackPoint(INT_Point, Bool, GObjRef* targetOut) {
    if (targetOut) *targetOut = nullptr;
    return 0;
}

Bool DragDrop_IdleStep() { return 0; }
