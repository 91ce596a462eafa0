/*
 * Paints a sketch into a graphics context and keeps its traces in two offscreen image layers.
 * Changes gather in the sketch's dirtyRect; OS_FlushSketchInvalRect widens that area and passes it
 * to the shell, and a later OS_DrawCanvasRect paints background, trace layer 0 and the sketch,
 * with trace layer 1 added in mid-pass by OS_DrawTraceLayerOnce. The draw record ties this
 * together: it owns the layers, holds the pass's context and colours, and is found through the
 * sketch's SketchOS_ptr or the context's user data. The engine reaches the trace, selection and
 * flush functions through the procedures set by OS_InstallCanvasProcs.
 */
#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <QImage>

#include "engine/base/err.h"
#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/commands/prefs.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/core/sketch.h"
#include "engine/objects/classdata.h"
#include "platform/drawmetrics.h"
#include "platform/drawprims.h"
#include "platform/gctx.h"
#include "platform/hooks.h"
#include "platform/print.h"

namespace {

// Colour components of the sketch preferences.
constexpr int kColorSelection = 6;
constexpr int kColorBackground = 7;
constexpr int kColorTextContrast = 9;
constexpr int kColorLabelContrast = 11;
// Compared with the high byte of each 16-bit colour component to tell a dark background from a
// light one.
constexpr uint16_t kDarkHighByte = 125;

// Half the size again on each side makes a layer twice as wide and twice as high as the area asked
// for, so small moves of the visible area need no new image.
constexpr float kLayerGrowth = 0.5f;
// Sixteen fades at 0.2 leave about 0.8 to the power 16, or 3 percent, of the original alpha, so
// little is left to see when the traces are then erased.
constexpr int32_t kFadeCountdownStart = 16;
constexpr float kTraceFadeAmount = 0.2f;
constexpr double kTraceDotScale = 0.75;
// Colourized-by-value objects keep their full alpha in the trace layers.
constexpr uint32_t kRelationColourized = 89;

// Flush margin beyond the redraw margin.
constexpr int32_t kFlushExtra = 7;

// The hatch pattern: an 8 x 8 cell with both diagonals.
constexpr int32_t kHatchCell = 8;

// A layer is at most this many pixels a side; a bigger growth falls back
// to the needed rectangle alone, and a bigger rectangle gets no layer.
constexpr int32_t kMaxLayerSide = 8192;

constexpr double kHighlightBoxRadius = 2.5;
constexpr double kHighlightBoxAlpha = 0.3;

// Set for the length of one OS_DrawCanvasRect, which refuses to start again while it is set.
Bool gDrawingCanvas = 0;
// gShadowColor holds a usable colour only while this is set, during a canvas pass.
Bool gHaveShadowColor = 0;
double gShadowColor[4] = {};

// Drawings into a context that draws for no record take their colours from
// the current sketch through this one.
CanvasDrawContext gLooseRecord = {};

const RGBColorStruct* ColorComponents(Sketch* sketch) {
    return sketch ? sketch->d.pref.colors.component : Prefs_App().sketch.colors.component;
}

// Worked out in 32 bits, since a rectangle from -32768 to 32767 is 65535 wide, more than a 16-bit
// coordinate can hold.
int32_t Width(const INT_Rect& r) { return int32_t{r.right} - r.left; }
int32_t Height(const INT_Rect& r) { return int32_t{r.bottom} - r.top; }

INT_Rect EmptyRect() {
    INT_Rect r;
    INT_SetEmptyRect(&r);
    return r;
}

Bool SameRect(const INT_Rect& a, const INT_Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// ---- Layers -------------------------------------------------------------------------

// The bounds a layer gets for rect: widened by each factor times the
// rectangle's width (left, right) or height (top, bottom), truncated.
INT_Rect GrownBounds(const OSLayerRecord* layer, const INT_Rect& rect) {
    const double w = Width(rect), h = Height(rect);
    // The clamp comes before the cast because converting a double outside the integer's range is
    // undefined. Truncation cannot pull an edge inside rect, as rect's own edges are whole numbers
    // and the growth is not negative.
    auto edge = [](double v) { return INT_Saturate16(static_cast<int32_t>(std::clamp(v, -32768.0, 32767.0))); };
    // The order is top, left, bottom, right. With factors of 0.5, a rectangle 400 wide and 300
    // high at the origin gets left -200, top -150, right 600 and bottom 450.
    return {edge(rect.top - layer->growTop * h), edge(rect.left - layer->growLeft * w),
            edge(rect.bottom + layer->growBottom * h), edge(rect.right + layer->growRight * w)};
}

// A new image context over bounds, translated so that sketch coordinates
// can be used.
GCtx* NewLayerContext(const INT_Rect& bounds) {
    const int32_t w = Width(bounds), h = Height(bounds);
    // Refuses empty and oversized bounds before any pixels are allocated; callers take null as no
    // layer and keep what they have.
    if (w < 1 || h < 1 || w > kMaxLayerSide || h > kMaxLayerSide) return nullptr;
    GCtx* c = GCtx_NewImageContext(w, h);
    if (!c) return nullptr;
    // Moves the corner of bounds to pixel 0, 0: with left at -200 the shift is +200, so sketch x
    // -200 falls on the first column.
    GCtx_Translate(c, -bounds.left, -bounds.top);
    OS_PrepareContext(c);
    return c;
}

// Draws an image context at a sketch corner, without interpolation.
void DrawLayerImage(GCtx* target, GCtx* image, double left, double top, double alpha) {
    QImage* pixels = GCtx_Image(image);
    if (!target || !pixels) return;
    GCtx_SaveState(target);
    // Layer pixels are copied again at each fade and each remake; blending neighbours would soften
    // the traces a little more every time.
    GCtx_SetInterpolation(target, 0);
    if (alpha != 1.0) GCtx_SetAlpha(target, alpha);
    const double at[6] = {1, 0, 0, 1, left, top};
    GCtx_DrawImage(target, *pixels, at);
    GCtx_RestoreState(target);
}

void ClipToRect(GCtx* c, const INT_Rect& r) { GCtx_ClipToRect(c, r.left, r.top, Width(r), Height(r)); }

// Makes the layer anew for needed, keeping what was drawn into it.
Bool RemakeLayer(OSLayerRecord* layer, const INT_Rect& needed) {
    INT_Rect bounds = GrownBounds(layer, needed);
    // A needed width of 5000 would grow to 10000, past the limit, so the layer is made 5000 wide.
    // At 9000 even that is refused by NewLayerContext.
    if (Width(bounds) > kMaxLayerSide || Height(bounds) > kMaxLayerSide) bounds = needed;
    GCtx* fresh = NewLayerContext(bounds);
    // Leaves before the old image is touched, so a failed remake loses no traces.
    if (!fresh) return 0;
    INT_Rect drawn = EmptyRect();
    if (layer->layer && !INT_IsEmptyRect(&layer->drawn)) {
        GCtx_SaveState(fresh);
        // Limits the copy to the part that was drawn into; the rest of the old image holds nothing
        // to keep.
        ClipToRect(fresh, layer->drawn);
        DrawLayerImage(fresh, layer->layer, layer->bounds.left, layer->bounds.top, 1.0);
        GCtx_RestoreState(fresh);
        drawn = layer->drawn;
        // Cuts drawn to the new bounds, since traces that lie outside them were not carried over.
        INT_IntersectRect(&bounds, &drawn);
    }
    // The old image can go only now, after it has been copied into the new one.
    GCtx_Dispose(layer->layer);
    layer->layer = fresh;
    layer->bounds = bounds;
    layer->requested = needed;
    layer->drawn = drawn;
    return 1;
}

Bool LayerCovers(const OSLayerRecord* layer, const INT_Rect& needed) {
    if (!layer->layer) return 0;
    // In the covering mode a layer spanning -200 to 600 still serves a request for 100 to 500,
    // whereas the other modes want bounds equal to the request and remake the layer otherwise.
    return layer->growthMode == kLayerGrowToCover ? INT_RectInsideRect(&needed, &layer->bounds)
                                                    : SameRect(needed, layer->bounds);
}

CanvasDrawContext* RecordOf(Sketch* sketch) {
    return sketch ? static_cast<CanvasDrawContext*>(sketch->SketchOS_ptr) : nullptr;
}

// ---- The engine's platform procedures --------------------------------------------------

void EraseProc(Sketch* sketch) { OS_EraseTraceLayers(RecordOf(sketch)); }

// Objects of the interiors' layers trace under everything, into trace
// layer 0; the rest into trace layer 1, over interiors and pictures.
void DrawIntoTraceProc(GCtx* context, GObjRef obj, void*) {
    if (!obj) return;
    CanvasDrawContext* record = RecordOf(Sketch_GetCurrent());
    if (!record) record = OS_DrawRecordForContext(context);
    // Works on a copy, because the rectangle is grown here and overwritten by the callee, and the
    // object's own bounds must stay as they are.
    INT_Rect rect = obj->geomBounds;
    Sketch_GrowByPointExtent(&rect);
    // The third argument runs against the layer numbers: 1 picks trace layer 0 and 0 picks trace
    // layer 1. An object in drawing layer 1 passes 1, one in drawing layer 3 passes 0.
    OS_DrawObjectIntoTraceLayer(record, obj, GObj_GetDrawingLayer(obj) < 2 ? 1 : 0, &rect);
}

void FadeProc(Sketch* sketch) {
    // OS_FadeTraceLayers takes no sketch and works on the current one, so the sketch named here
    // has to be current while it runs.
    SketchCurrentGuard current(sketch);
    OS_FadeTraceLayers();
}

void TraceOnceProc(GCtx* context, Sketch*, uint32_t layer) {
    OS_DrawTraceLayerOnce(OS_DrawRecordForContext(context), layer);
}

void SelectionProc(GCtx* context, uint32_t layer, Bool on) {
    OS_SetSelectionDrawing(OS_DrawRecordForContext(context), layer, on);
}

void FlushProc(Sketch* sketch, Bool notFront) {
    SketchCurrentGuard current(sketch);
    OS_FlushSketchInvalRect(notFront);
}

}  // namespace

// ---- Draw record and canvas drawing ----------------------------------------------------

CanvasDrawContext* OS_NewCanvasDrawRecord() {
    // The zero fill leaves the layer pointers null, which lets OS_DisposeCanvasDrawRecord take
    // apart a record whose layers were only partly made. It also leaves view unset, for the
    // record's owner to fill in.
    auto* record = static_cast<CanvasDrawContext*>(Mem_Allocate(sizeof(CanvasDrawContext), kMemZeroFill));
    if (!record) return nullptr;
    for (OSLayerRecord*& layer : record->layers) {
        layer = OS_NewLayer();
        if (!layer) {
            OS_DisposeCanvasDrawRecord(record);
            return nullptr;
        }
        OS_SetLayerGrowth(layer, kLayerGrowToCover, kLayerGrowth, kLayerGrowth, kLayerGrowth, kLayerGrowth);
    }
    record->highlightColor = {0xFFFF, 0x0101, 0x0101};
    record->contrastColor = {0, 0, 0};
    INT_SetEmptyRect(&record->updateRect);
    INT_SetEmptyRect(&record->printSourceRect);
    return record;
}

// Frees the layers with the record but does not clear a sketch's SketchOS_ptr, which must not be
// used to reach the record afterwards.
void OS_DisposeCanvasDrawRecord(CanvasDrawContext* record) {
    if (!record) return;
    for (OSLayerRecord* layer : record->layers) OS_FreeLayerRecord(layer);
    Mem_Free(record);
}

// A null record stands for the current sketch's. The background is read from the current sketch in
// either case, even if the record given belongs to another.
void OS_UpdateHighlightColors(CanvasDrawContext* record) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!record) record = RecordOf(sketch);
    if (!record) return;
    const RGBColorStruct& back = ColorComponents(sketch)[kColorBackground];
    // Dark means that all three components have a high byte below 125: 0x7CFF gives 124 and
    // passes, 0x7D00 gives 125 and does not. One bright component is enough to count as light, as
    // with pure blue.
    const Bool dark = (back.red >> 8) < kDarkHighByte && (back.green >> 8) < kDarkHighByte &&
                      (back.blue >> 8) < kDarkHighByte;
    record->highlightColor = dark ? RGBColorStruct{0, 0xFEFE, 0xFEFE} : RGBColorStruct{0xFFFF, 0x0101, 0x0101};
    record->contrastColor = dark ? RGBColorStruct{0xFFFF, 0xFFFF, 0xFFFF} : RGBColorStruct{0, 0, 0};
    if (sketch) {
        // The text and label contrast colours in the sketch's preferences follow the background,
        // so values stored there before are replaced on each call.
        sketch->d.pref.colors.component[kColorTextContrast] = record->contrastColor;
        sketch->d.pref.colors.component[kColorLabelContrast] = record->contrastColor;
    }
    OS_RGBToComponents(&record->highlightColor, record->highlightColorObject.rgba);
    record->highlightColorObject.rgba[3] = 1.0;
    // Tells OS_DrawHighlightBox that the colour is ready and need not be computed first.
    record->highlightColorObject.made = 1;
}

Bool OS_DrawCanvasRect(const INT_Rect* rect) {
    Sketch* sketch = Sketch_GetCurrent();
    CanvasDrawContext* record = RecordOf(sketch);
    GCtx* gc = GCtx_Current();
    if (!record || !rect || !gc || gDrawingCanvas) return 0;
    // Every path from here has to reach the clearing at the end; a return in between would make
    // all later passes refuse to draw.
    gDrawingCanvas = 1;
    record->updateRect = *rect;
    void* previousUser = GCtx_UserData(gc);
    GCtx* previousContext = record->graphicsContext;
    record->graphicsContext = gc;
    // Lets code that is handed just the context find this record through OS_DrawRecordForContext.
    // The earlier user data is put back at the end.
    GCtx_SetUserData(gc, record);
    GCtx_SaveState(gc);
    OS_PrepareContext(gc);
    // Has to come before the drawing, as the shadow colour below is taken from contrastColor and
    // the sketch's contrast colours are set here too.
    OS_UpdateHighlightColors(record);
    // The figures of the pass are drawn together, band by band (gctx.h).
    GCtx_BeginBatch(gc);

    double box[4];
    // The background fills the whole clip area rather than rect, so no part of the clip is left
    // unpainted if the two differ.
    GCtx_GetClipBoundingBox(gc, box);
    OS_SetFillRGB(gc, &ColorComponents(sketch)[kColorBackground], 1.0);
    GCtx_FillRect(gc, box[0], box[1], box[2], box[3]);

    OS_DrawLayer(record->layers[kCanvasTraceLayer0], gc, rect);
    // Allows OS_DrawTraceLayerOnce to composite trace layer 1 once more, in this pass.
    record->traceLayerComposited = 0;

    // The hatch is made anew for each pass, so it follows the current selection colour. If the
    // cell cannot be made, hatchPattern stays null for the pass.
    if (GCtx* cell = GCtx_NewImageContext(kHatchCell, kHatchCell)) {
        OS_SetStrokeRGB(cell, &ColorComponents(sketch)[kColorSelection], 1.0);
        GCtx_SetLineWidth(cell, 1.0);
        GCtx_MoveTo(cell, 0, 0);
        GCtx_LineTo(cell, kHatchCell, kHatchCell);
        GCtx_MoveTo(cell, kHatchCell, 0);
        GCtx_LineTo(cell, 0, kHatchCell);
        GCtx_StrokePath(cell);
        record->hatchPattern = GCtx_NewPattern(cell);
        GCtx_Dispose(cell);
    }
    record->patternColorSpace = OS_RGBColorSpace();
    OS_RGBToComponents(&record->contrastColor, gShadowColor);
    gShadowColor[3] = 0.9;
    gHaveShadowColor = 1;

    Sketch_DrawUpdate(gc, rect);

    // The batch ends while the pattern, the record's context and the saved state are still in
    // place, since figures gathered in it may depend on them.
    GCtx_EndBatch(gc);
    GCtx_DisposePattern(record->hatchPattern);
    record->hatchPattern = nullptr;
    gHaveShadowColor = 0;
    GCtx_RestoreState(gc);
    GCtx_SetUserData(gc, previousUser);
    record->graphicsContext = previousContext;
    gDrawingCanvas = 0;
    return 1;
}

Bool OS_IsDrawingCanvas() { return gDrawingCanvas; }

void OS_FlushSketchInvalRect(Bool) {
    Sketch* sketch = Sketch_GetCurrent();
    CanvasDrawContext* record = RecordOf(sketch);
    if (!record || INT_IsEmptyRect(&sketch->dirtyRect)) return;
    const int32_t margin = static_cast<int32_t>(OS_LargestPointExtent());
    // With a margin of 5 the growth is 12, so a rectangle from 100 to 200 is redrawn from 88 to
    // 212.
    const int32_t grow = margin + kFlushExtra;
    INT_Rect r = sketch->dirtyRect;
    // An edge moves only while the moved edge stays in the 16-bit range.
    if (r.top > margin - 32761) r.top = INT_Saturate16(r.top - grow);
    // With the same margin, an edge at -32755 moves to -32767, while one at -32756 stays where it
    // is.
    if (r.left > margin - 32761) r.left = INT_Saturate16(r.left - grow);
    if (r.bottom < 32760 - margin) r.bottom = INT_Saturate16(r.bottom + grow);
    if (r.right < 32760 - margin) r.right = INT_Saturate16(r.right + grow);
    OS_InvalidateCanvasRect(record, &r);
    // A change that lies wholly outside the visible rectangle still calls for the significant
    // domain to be computed again.
    if (!INT_RectsIntersect(&r, &sketch->d.sketchRect)) Sketch_ComputeSignificantDomain(0);
    // Cleared even when no hook took the request, so the next flush reports later changes alone.
    INT_SetEmptyRect(&sketch->dirtyRect);
}

void OS_InvalidateCanvasRect(CanvasDrawContext* record, const INT_Rect* rect) {
    if (!record || !rect || INT_IsEmptyRect(rect)) return;
    if (auto invalidate = OS_ShellHooks().invalidateCanvasRect) invalidate(record->view, rect);
}

// Switching off clears just the flag; the stroke colour stays as it is until other code sets it.
void OS_SetSelectionDrawing(CanvasDrawContext* record, uint32_t, Bool on) {
    if (!record) return;
    if (on) {
        const RGBColorStruct selection = OS_SelectionColor();
        OS_SetStrokeRGB(record->graphicsContext, &selection, 1.0);
    }
    record->selectionDrawing = on ? 1 : 0;
}

void OS_DrawHighlightBox(CanvasDrawContext* record, uint32_t, const INT_Rect* rect, uint32_t, int32_t mode) {
    GCtx* c = record ? record->graphicsContext : nullptr;
    if (!c || !rect || (mode != 0 && mode != 1)) return;
    GCtx_SaveState(c);
    GCtx_BeginPath(c);
    GCtx_AddRoundedRect(c, rect->left - 1 + 0.5, rect->top - 1 + 0.5, Width(*rect) + 2.0, Height(*rect) + 1.0,
                        kHighlightBoxRadius);
    if (mode == 1) {
        const RGBColorStruct selection = OS_SelectionColor();
        OS_SetStrokeRGB(c, &selection, 1.0);
        GCtx_SetLineWidth(c, 1.0);
        GCtx_StrokePath(c);
    } else {
        // Before the first canvas pass the colour may not have been computed yet.
        if (!record->highlightColorObject.made) OS_UpdateHighlightColors(record);
        const double* hc = record->highlightColorObject.rgba;
        GCtx_SetAlpha(c, kHighlightBoxAlpha);
        GCtx_SetFillRGB(c, hc[0], hc[1], hc[2], hc[3]);
        GCtx_SetStrokeRGB(c, hc[0], hc[1], hc[2], hc[3]);
        GCtx_SetLineWidth(c, 2.0);
        GCtx_DrawPath(c, kGCtxFillStroke);
    }
    GCtx_RestoreState(c);
}

RGBColorStruct OS_SelectionColor() { return ColorComponents(Sketch_GetCurrent())[kColorSelection]; }

RGBColorStruct OS_BackgroundColor() { return ColorComponents(Sketch_GetCurrent())[kColorBackground]; }

// Does not answer null: the context's own record comes first, then the current sketch's, then the
// shared loose one. That one has no layers, so trace drawing through it does nothing, and its
// colours are set again at each call.
CanvasDrawContext* OS_DrawRecordForContext(GCtx* context) {
    if (auto* record = static_cast<CanvasDrawContext*>(GCtx_UserData(context))) return record;
    if (CanvasDrawContext* record = RecordOf(Sketch_GetCurrent())) return record;
    OS_UpdateHighlightColors(&gLooseRecord);
    return &gLooseRecord;
}

// On a false answer rgba is left untouched, so the caller has to test the result before using it.
Bool OS_GetPassShadowColor(double rgba[4]) {
    if (!gHaveShadowColor) return 0;
    std::memcpy(rgba, gShadowColor, sizeof gShadowColor);
    return 1;
}

void OS_InstallCanvasProcs() {
    SketchPlatformProcs& procs = Sketch_PlatformProcs();
    procs.eraseTraceLayers = EraseProc;
    procs.drawIntoTraceLayer = DrawIntoTraceProc;
    procs.fadeTraceLayers = FadeProc;
    procs.drawTraceLayerOnce = TraceOnceProc;
    procs.setSelectionDrawing = SelectionProc;
    procs.flushInvalRect = FlushProc;
}

// ---- Traces and layers -------------------------------------------------------------------

void OS_DrawObjectIntoTraceLayer(CanvasDrawContext* record, GObjRef obj, int32_t which, INT_Rect* rect) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!record || !obj || !rect || !sketch) return;
    OSLayerRecord* layer = record->layers[which == 1 ? kCanvasTraceLayer0 : kCanvasTraceLayer1];
    INT_Rect clipped;
    GCtx* c = OS_GetLayerContext(layer, &sketch->d.sketchRect, rect, &clipped, record->graphicsContext);
    if (!c) return;
    // Drawing code that looks up the record from the layer's context then finds this one.
    GCtx_SetUserData(c, record);
    const float alpha = obj->d.alpha;
    // For a fade speed below 1 the object is traced at half its alpha, so 0.8 draws as 0.4. The
    // object itself is changed for this, and its alpha must be restored after drawing.
    if (obj->d.relation != kRelationColourized && sketch->d.pref.colors.fadeTracesSpeed < 1) obj->d.alpha = alpha / 2;
    if (obj->d.kind == kKindPoint) {
        const PointData* p = Point_Data(obj);
        // A point is drawn here as a plain dot at three quarters of its usual radius, so a radius
        // of 4 becomes 3, without going through its kind's draw procedure.
        const double radius = kTraceDotScale * OS_PointStyleMetrics(obj->d.render.point.style).radius;
        OS_SetObjectColor(c, &obj->d.color, obj, 0);
        OS_DrawCircle(c, 1, static_cast<float>(p->x + 0.5), static_cast<float>(p->y + 0.5), static_cast<float>(radius), 0);
    } else if (GObjDrawProc draw = GObj_KindRow(obj->d.kind).draw) {
        GCtx* savedContext = record->graphicsContext;
        const Bool savedTrace = record->traceDrawing;
        const uint8_t savedState = obj->renderState;
        // Drawing code may take its context from the record instead of the argument, so both have
        // to name the layer. The object's renderState is set to 0 for the same stretch, and all
        // three values are put back afterwards.
        record->graphicsContext = c;
        record->traceDrawing = 1;
        obj->renderState = 0;
        draw(c, obj);
        record->graphicsContext = savedContext;
        record->traceDrawing = savedTrace;
        obj->renderState = savedState;
    }
    obj->d.alpha = alpha;
    // A new trace restarts the countdown for both layers, including traces that have already faded
    // for some time.
    record->fadeCountdown = kFadeCountdownStart;
    *rect = clipped;
}

void OS_EraseTraceLayers(CanvasDrawContext* record) {
    if (!record) return;
    // Drops the images but keeps the layer records with their growth settings, so the next trace
    // can build them again.
    OS_DisposeLayer(record->layers[kCanvasTraceLayer0]);
    OS_DisposeLayer(record->layers[kCanvasTraceLayer1]);
}

void OS_FadeTraceLayers() {
    Sketch* sketch = Sketch_GetCurrent();
    CanvasDrawContext* record = RecordOf(sketch);
    if (!record) return;
    if (record->fadeCountdown <= 0) {
        // The traces have faded sixteen times since anything was drawn into
        // them: they go, from the sketch whose layers these are.
        Sketch_EraseTraces(sketch);
        return;
    }
    OS_FadeLayer(record->layers[kCanvasTraceLayer0], kTraceFadeAmount);
    OS_FadeLayer(record->layers[kCanvasTraceLayer1], kTraceFadeAmount);
    INT_Rect traced;
    // Fading alters only the offscreen images; the traced area has to be marked dirty for the
    // change to be seen.
    if (Sketch_GetTraceRect(&traced)) Sketch_InvalRect(&traced);
    --record->fadeCountdown;
}

void OS_DrawTraceLayer(int32_t layer) {
    Sketch* sketch = Sketch_GetCurrent();
    CanvasDrawContext* record = RecordOf(sketch);
    if (!record || layer < 0 || layer > 1 || INT_IsEmptyRect(&sketch->traceRect)) return;
    OS_DrawLayerScaled(record->layers[layer], record->graphicsContext, &record->printSourceRect,
                       &record->updateRect);
}

void OS_DrawTraceLayerOnce(CanvasDrawContext* record, uint32_t drawingLayer) {
    // Drawing layers 0 and 1 lie beneath these traces. If a pass calls with 0, 1, 2 and 3, the
    // traces are drawn at 2, and 3 finds the flag set.
    if (!record || drawingLayer < 2 || record->traceLayerComposited) return;
    record->traceLayerComposited = 1;
    if (OS_Print_IsPrinting())
        OS_DrawTraceLayer(kCanvasTraceLayer1);
    else
        OS_DrawLayer(record->layers[kCanvasTraceLayer1], record->graphicsContext, &record->updateRect);
}

OSLayerRecord* OS_NewLayer() {
    auto* layer = static_cast<OSLayerRecord*>(Mem_Allocate(sizeof(OSLayerRecord), kMemZeroFill));
    if (!layer) return nullptr;
    INT_SetEmptyRect(&layer->bounds);
    INT_SetEmptyRect(&layer->requested);
    INT_SetEmptyRect(&layer->drawn);
    layer->growthMode = kLayerGrowToCover;
    return layer;
}

void OS_FreeLayerRecord(OSLayerRecord* layer) {
    if (!layer) return;
    OS_DisposeLayer(layer);
    Mem_Free(layer);
}

// With layer null, LayerCovers fails and the next request makes a new image; the emptied drawn
// makes that image start without old traces.
void OS_DisposeLayer(OSLayerRecord* layer) {
    if (!layer) return;
    GCtx_Dispose(layer->layer);
    layer->layer = nullptr;
    INT_SetEmptyRect(&layer->drawn);
}

void OS_SetLayerGrowth(OSLayerRecord* layer, int32_t mode, float left, float top, float right, float bottom) {
    if (!layer) return;
    // The finite test comes first because a clamp lets NaN through. Negative factors become 0, so
    // grown bounds cannot be smaller than the area asked for.
    auto factor = [](float f) { return std::isfinite(f) ? std::clamp(f, 0.0f, 4.0f) : 0.0f; };
    layer->growthMode = mode;
    layer->growLeft = factor(left);
    layer->growTop = factor(top);
    layer->growRight = factor(right);
    layer->growBottom = factor(bottom);
}

GCtx* OS_GetLayerContext(OSLayerRecord* layer, const INT_Rect* needed, const INT_Rect* toDraw, INT_Rect* clipped,
                         GCtx*) {
    // Emptied before the tests so that a failed call leaves a defined result; clipped itself must
    // not be null.
    INT_SetEmptyRect(clipped);
    if (!layer || !needed || !toDraw || INT_IsEmptyRect(needed)) return nullptr;
    if (!LayerCovers(layer, *needed) && !RemakeLayer(layer, *needed)) return nullptr;
    INT_Rect part = *toDraw;
    if (INT_IntersectRect(&layer->bounds, &part)) {
        // drawn collects the extent of what was traced, and OS_DrawLayer, OS_FadeLayer and
        // RemakeLayer rely on it to find the used part.
        INT_UnionRect(&part, &layer->drawn);
        *clipped = part;
    } else {
        *clipped = *toDraw;
    }
    // The context stays the layer's property and is replaced by a fade, a remake or a disposal, so
    // callers must not keep it.
    return layer->layer;
}

void OS_FadeLayer(OSLayerRecord* layer, float amount) {
    if (!layer || !layer->layer) return;
    GCtx* fresh = NewLayerContext(layer->bounds);
    // Without memory for the copy the old image stays as it is, unfaded.
    if (!fresh) return;
    GCtx_SaveState(fresh);
    ClipToRect(fresh, layer->drawn);
    // The old image is copied at reduced alpha into an empty one, so full alpha goes to 0.8, then
    // 0.64, and so on.
    DrawLayerImage(fresh, layer->layer, layer->bounds.left, layer->bounds.top, 1.0 - amount);
    GCtx_RestoreState(fresh);
    GCtx_Dispose(layer->layer);
    layer->layer = fresh;
}

void OS_DrawLayer(OSLayerRecord* layer, GCtx* context, const INT_Rect* rect) {
    if (!layer || !layer->layer || !context || !rect || !INT_RectsIntersect(&layer->drawn, rect)) return;
    // rect only decides whether to draw at all; the whole image is sent, and cutting it to the
    // area is left to the context's clip.
    DrawLayerImage(context, layer->layer, layer->bounds.left, layer->bounds.top, 1.0);
}

void OS_DrawLayerScaled(OSLayerRecord* layer, GCtx* context, const INT_Rect* source, const INT_Rect* destination) {
    if (!layer || !layer->layer || !context || !source || !destination) return;
    INT_Rect part = *source;
    if (!INT_IntersectRect(&layer->drawn, &part)) return;
    int32_t rowBytes = 0;
    uint8_t* pixels = OS_RenderLayerToBuffer(layer, &part, &rowBytes);
    if (!pixels) return;
    const double sx = Width(*source) > 0 ? static_cast<double>(Width(*destination)) / Width(*source) : 1.0;
    const double sy = Height(*source) > 0 ? static_cast<double>(Height(*destination)) / Height(*source) : 1.0;
    // Places the part where its offset in source falls after scaling: with source 400 wide,
    // destination 800 wide at 0 and the part starting at 100, the scale is 2 and the part lands at
    // 200.
    const double m[6] = {sx, 0, 0, sy, destination->left + (part.left - source->left) * sx,
                         destination->top + (part.top - source->top) * sy};
    GCtx_DrawPixels(context, pixels, Width(part), Height(part), static_cast<size_t>(rowBytes), m);
    // The pixels go right after the call, so GCtx_DrawPixels has to be finished with them when it
    // returns.
    Mem_Free(pixels);
}

uint8_t* OS_RenderLayerToBuffer(OSLayerRecord* layer, const INT_Rect* rect, int32_t* rowBytes) {
    if (rowBytes) *rowBytes = 0;
    if (!layer || !rect || INT_IsEmptyRect(rect)) return nullptr;
    const int64_t w = Width(*rect), h = Height(*rect);
    if (w < 1 || h < 1 || w > kMaxLayerSide || h > kMaxLayerSide) return nullptr;
    // The caller owns the buffer and frees it with Mem_Free. The zero fill leaves blank whatever
    // the layer does not cover, and a layer without an image gives a wholly blank buffer rather
    // than null.
    auto* buffer = static_cast<uint8_t*>(Mem_Allocate(static_cast<size_t>(w * 4 * h), kMemZeroFill));
    if (!buffer) return nullptr;
    if (QImage* image = layer->layer ? GCtx_Image(layer->layer) : nullptr) {
        for (int64_t y = 0; y < h; ++y) {
            const int64_t sy = rect->top + y - layer->bounds.top;
            if (sy < 0 || sy >= image->height()) continue;
            // x0 and x1 bound the columns that buffer and image share. With the layer at -200 and
            // 800 wide, and rect starting at -250 and 100 wide, x0 is 50 and x1 is 100, and
            // copying starts at the image's column 0.
            const int64_t x0 = std::max<int64_t>(0, layer->bounds.left - rect->left);
            const int64_t x1 = std::min<int64_t>(w, layer->bounds.left + image->width() - rect->left);
            if (x1 <= x0) continue;
            const uint8_t* from = image->constScanLine(static_cast<int>(sy)) + 4 * (rect->left + x0 - layer->bounds.left);
            std::memcpy(buffer + y * w * 4 + x0 * 4, from, static_cast<size_t>((x1 - x0) * 4));
        }
    }
    if (rowBytes) *rowBytes = static_cast<int32_t>(w * 4);
    return buffer;
}
