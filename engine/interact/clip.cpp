#include "engine/interact/clip.h"

#include "engine/base/intgeom.h"
#include "engine/core/pick.h"
#include "engine/core/sketch.h"
#include "engine/interact/track.h"
#include "platform/canvas.h"
#include "platform/drawprims.h"
#include "platform/gctx.h"

namespace {

constexpr int kBackgroundColor = 7;

// The sketch a drag is tracked over (tracking mode 9), or none.
Sketch* gDragSketch = nullptr;

bool IsWhite(const RGBColorStruct& c) { return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF; }

}  // namespace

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
