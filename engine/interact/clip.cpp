#include "engine/interact/clip.h"

#include <cstring>

#include "engine/commands/uic.h"
#include "engine/core/sketch.h"

namespace {

// What the pasteboard holds, as the poller last told: 0 native sketch data,
// 1 plain text, 2 unused, 3 formula text, 4 an image; and the stored genus.
struct PasteboardKinds {
    uint8_t flags[5];
    uint32_t genus;
};
PasteboardKinds gPasteboard = {};

constexpr uint32_t kPasteSlot = 55;
constexpr uint32_t kTitlePaste = 219;
constexpr uint32_t kTitlePastePicture = 241;
constexpr uint32_t kTitlePasteText = 245;

}  // namespace

void Clip_NotifyPasteboardChanged(const uint8_t flags[5], uint32_t storedGenus) {
    if (std::memcmp(gPasteboard.flags, flags, sizeof gPasteboard.flags) == 0 && gPasteboard.genus == storedGenus)
        return;
    std::memcpy(gPasteboard.flags, flags, sizeof gPasteboard.flags);
    gPasteboard.genus = storedGenus;
    UIC_InvalidateGroup(kUICGroupPasteboard);
}

Bool Clip_GetPasteboardImage(void*, void** bitmapOut, int32_t* widthOut, int32_t* heightOut, const RGBColorStruct*) {
    if (bitmapOut) *bitmapOut = nullptr;
    if (widthOut) *widthOut = 0;
    if (heightOut) *heightOut = 0;
    return 0;
}

// The enable rule of Paste from what the pasteboard holds.  Until pictures
// can be pasted onto a selected object, an image pastes as a new picture.
Bool UIC_Paste_updateProc(int32_t, int32_t, uint32_t* titleOut, uint32_t* formatOut, uint32_t* slotOut,
                          uint64_t* argumentOut) {
    uint32_t title = kTitlePaste;
    Bool enabled = 0;
    if (Sketch* front = Sketch_GetFront()) {
        const uint8_t* f = gPasteboard.flags;
        if (front->mfsSession) {
            enabled = f[1] || f[2] || f[3];
            if (enabled) title = kTitlePasteText;
        } else if (f[0]) {
            enabled = 1;
        } else if (f[4]) {
            enabled = 1;
            title = kTitlePastePicture;
        }
    }
    if (titleOut) *titleOut = title;
    if (formatOut) *formatOut = 0;
    if (slotOut) *slotOut = kPasteSlot;
    if (argumentOut) *argumentOut = 0;
    return enabled;
}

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
