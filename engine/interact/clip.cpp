#include "engine/interact/clip.h"

#include <cstring>

#include "engine/base/intgeom.h"
#include "engine/commands/uic.h"
#include "engine/core/pick.h"
#include "engine/core/sketch.h"
#include "engine/interact/track.h"
#include "platform/canvas.h"
#include "platform/drawprims.h"
#include "platform/gctx.h"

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

constexpr int kBackgroundColor = 7;

// The sketch a drag is tracked over (tracking mode 9), or none.
Sketch* gDragSketch = nullptr;

bool IsWhite(const RGBColorStruct& c) { return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF; }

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

// The update area of the current sketch's draw record in the Background
// colour unless that is white (white paper stays unpainted), then trace
// layer 0 scaled from the print source rectangle onto it.
void Clip_DrawPrintableBackground() {
    Sketch* sketch = Sketch_GetCurrent();
    auto* record = sketch ? static_cast<CanvasDrawContext*>(sketch->SketchOS_ptr) : nullptr;
    if (!record || !record->graphicsContext) return;
    const RGBColorStruct background = sketch->d.pref.colors.component[kBackgroundColor];
    if (!IsWhite(background)) {
        const INT_Rect& r = record->updateRect;
        OS_SetFillRGB(record->graphicsContext, &background, 1.0);
        GCtx_FillRect(record->graphicsContext, r.left, r.top, double(r.right) - r.left, double(r.bottom) - r.top);
    }
    OS_DrawTraceLayer(kCanvasTraceLayer0);
}

// Until drops highlight their targets, a drag session only keeps the
// sketch and the tracking mode, and hands out the object under the point.
Bool DragDrop_BeginSession(Sketch* sketch) {
    if (!sketch) return 0;
    Track_EndTracking();
    gDragSketch = sketch;
    Track_SetMode(kTrackModeDragHighlight);
    return 1;
}

void DragDrop_EndSession() {
    if (Track_GetMode(nullptr, 0) == kTrackModeDragHighlight) Track_SetMode(kTrackModeIdle);
    gDragSketch = nullptr;
}

Bool DragDrop_TrackPoint(INT_Point point, Bool pick, GObjRef* targetOut) {
    if (targetOut) *targetOut = nullptr;
    if (!gDragSketch || Track_GetMode(nullptr, 0) != kTrackModeDragHighlight) return 0;
    if (!INT_PtInRect(point, &gDragSketch->d.sketchRect)) return 0;
    if (pick && targetOut) {
        SketchCurrentGuard current(gDragSketch);
        *targetOut = Pick_ObjectAtPoint(point, nullptr, 1, nullptr, nullptr);
    }
    return 1;
}

Bool DragDrop_IdleStep() { return 0; }
