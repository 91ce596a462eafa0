// The clipboard and drag and drop: copying, cutting and pasting objects,
// text and pictures through the pasteboard, and tracking a drag over the
// sketch (tracking mode 9).
//
// Until the clipboard is in, the pasteboard offers nothing, no image can be
// read from it, and a drag over the sketch highlights nothing.
#pragma once

#include "engine/base/types.h"

struct RGBColorStruct;

// The poller's five availability flags (native sketch data, plain text,
// unused, formula text, image) and the stored genus of the image.
void Clip_NotifyPasteboardChanged(const uint8_t flags[5], uint32_t storedGenus);
// A bitmap of the image, else of the pasteboard's image; false when none.
Bool Clip_GetPasteboardImage(void* image, void** bitmapOut, int32_t* widthOut, int32_t* heightOut,
                             const RGBColorStruct* background);
Bool UIC_Paste_updateProc(int32_t entry, int32_t descriptorParam, uint32_t* titleOut, uint32_t* formatOut,
                          uint32_t* slotOut, uint64_t* argumentOut);
// Action slots 53 Cut, 54 Copy, 55 Paste (argument from the update
// procedure) and 56 Clear.
void UIC_Cut_actionProc(uint32_t argument);
void UIC_Copy_actionProc(uint32_t argument);
void UIC_Paste_actionProc(uint32_t argument);
void UIC_DeleteSelection_actionProc(uint32_t argument);
// The printable canvas's background fill and trace layer.
void Clip_DrawPrintableBackground();

Bool DragDrop_BeginSession(Sketch* sketch);
void DragDrop_EndSession();
// True when the point lies in the tracked sketch's visible rectangle; with
// pick, the object under it is highlighted and handed out.
Bool DragDrop_TrackPoint(INT_Point point, Bool pick, GObjRef* targetOut);
// One idle step of the drag highlight: true while tracking mode 9 has a
// highlighted object.
Bool DragDrop_IdleStep();
