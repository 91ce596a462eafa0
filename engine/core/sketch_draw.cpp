// The drawing pass of a sketch: layers 1 to 11, each ring from its head
// (underneath) on, through the kind table's draw procedures, then the
// overlays.
//
// On screen every layer has a highlight mode, which says where the
// selection highlights of its selected objects go:
//   0  before the layer's objects (under them): layers 5, 6, 10, 11
//   1  after the layer, over its objects: layers 1, 2, 4
//   2  after the layer, in place of the selected objects: layers 0, 3, 7, 8, 9
// The trace layers are composited once, before the first object of layer 2
// or above (or at the end of the pass), so traces lie above interiors and
// pictures and below everything else.

#include "engine/base/intgeom.h"
#include "engine/base/overlay.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfsedit.h"

namespace {

constexpr uint8_t kLayerHighlightMode[kDrawingLayerCount] = {2, 1, 1, 2, 1, 0, 0, 2, 2, 2, 0, 0};

// Objects with renderState bit 0 drawn after the rest of their layer.
constexpr int kHeldBackMax = 2;

constexpr uint32_t kFirstTracedLayer = 2;

Bool IsSelected(GObjRef obj) { return obj->nextSelGObj != kNotListed; }

void DrawLabel(GCtx* context, GObjRef obj) {
    if (obj->l.isShowing && GObj_LabelFollowsGeometry(obj)) Label_DrawAt(context, obj);
}

struct Pass {
    GCtx* context;
    Sketch* sketch;
    int32_t mode;
    INT_Rect extent;
    Bool tracesDrawn;

    void DrawTracesOnce(uint32_t layer) {
        if (tracesDrawn) return;
        tracesDrawn = 1;
        const SketchPlatformProcs& platform = Sketch_PlatformProcs();
        if (platform.drawTraceLayerOnce) platform.drawTraceLayerOnce(context, sketch, layer);
    }

    // Screen drawing of one object, with its trace mark and label.
    void DrawOnScreen(GObjRef obj) {
        if (GObjDrawProc draw = GObj_KindRow(obj->d.kind).draw) draw(context, obj);
        if (obj->d.isTraced && obj->motionStatus != 0) Sketch_DrawTraceMark(context, obj, nullptr);
        DrawLabel(context, obj);
    }

    void DrawScaled(GObjRef obj) {
        GObjDrawProc drawScaled = GObj_KindRow(obj->d.kind).drawScaled;
        if (!drawScaled) return;
        drawScaled(context, obj);
        DrawLabel(context, obj);
    }

    void DrawLayer(uint32_t layer) {
        GObjRef head = sketch->drawingLayerHead[layer];
        if (!head) return;
        const uint8_t highlightMode = kLayerHighlightMode[layer];
        Bool opened = 0, selectedDrawn = 0;
        GObjRef held[kHeldBackMax];
        int heldCount = 0;
        GObjRef obj = head;
        do {
            GObjRef next = obj->u.layer.next;
            if (obj->geomExists && obj->d.hidden == 0) {
                INT_Rect test = obj->geomBounds;
                INT_Rect label;
                const Bool hasLabel = Label_GetRect(obj, &label);
                if (hasLabel) INT_UnionRect(&label, &test);
                if (mode == kSketchDrawScreen) {
                    const GObjKindRow& row = GObj_KindRow(obj->d.kind);
                    INT_UnionRect((row.kindFlags & kKindFlagSignificantBounds) ? &obj->significantBounds
                                                                                : &obj->geomBounds,
                                  &extent);
                    if (hasLabel) INT_UnionRect(&label, &extent);
                }
                if (INT_RectsIntersect(&test, &sketch->renderRect)) {
                    const Bool selected = IsSelected(obj);
                    if (mode == kSketchDrawPrint || (mode == kSketchDrawPicture && selected)) {
                        if (layer >= kFirstTracedLayer && mode == kSketchDrawPrint) DrawTracesOnce(layer);
                        DrawScaled(obj);
                    } else if (mode == kSketchDrawScreen) {
                        if (!opened) {
                            opened = 1;
                            if (layer >= kFirstTracedLayer) DrawTracesOnce(layer);
                            if (highlightMode == 0) Sketch_DrawSelectedInLayer(context, &sketch->renderRect, layer);
                        }
                        if (selected) selectedDrawn = 1;
                        if (highlightMode == 2 && selected) {
                            DrawLabel(context, obj);  // the highlight stands for the object
                        } else if ((obj->renderState & 1) && heldCount < kHeldBackMax) {
                            held[heldCount++] = obj;
                        } else {
                            DrawOnScreen(obj);
                        }
                    }
                }
            }
            obj = next;
        } while (obj && obj != kNotListed && obj != head);
        if (!opened) return;
        while (heldCount > 0) DrawOnScreen(held[--heldCount]);  // the last held first
        if (highlightMode != 0 && selectedDrawn) Sketch_DrawSelectedInLayer(context, &sketch->renderRect, layer);
    }
};

}  // namespace

void Sketch_DrawRect(GCtx* context, const INT_Rect* rect, int32_t mode, void*) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return;
    const INT_Rect savedRender = sketch->renderRect;
    Pass pass{context, sketch, mode, {}, 0};
    INT_SetEmptyRect(&pass.extent);
    if (sketch->mfsSession) {
        INT_Rect session;
        if (MFSEdit_GetSessionRect(sketch->mfsSession, &session)) INT_UnionRect(&session, &pass.extent);
    }
    INT_Rect area;
    if (mode == kSketchDrawPicture) {
        if (Sketch_PlatformProcs().updateSketchRect) Sketch_PlatformProcs().updateSketchRect(sketch);
        area = sketch->d.sketchRect;
    } else if (rect) {
        area = *rect;
    } else {
        INT_SetEmptyRect(&area);
    }
    const Bool walked = mode == kSketchDrawPicture || !INT_IsEmptyRect(&area);
    if (walked) {
        sketch->renderRect = area;
        Sketch_GrowByPointExtent(&sketch->renderRect);
        for (uint32_t layer = 1; layer < kDrawingLayerCount; ++layer) pass.DrawLayer(layer);
        if (mode != kSketchDrawPicture) pass.DrawTracesOnce(kDrawingLayerCount);
    }
    if (mode == kSketchDrawScreen && walked) {
        Overlay_DrawAll(&area, context, sketch);
        // Only a pass that walked the layers knows the extent; an empty
        // update would otherwise report an empty sketch.
        const INT_Rect& known = sketch->mostRecentSignificantPrimalDomain;
        if (known.top != pass.extent.top || known.left != pass.extent.left || known.bottom != pass.extent.bottom ||
            known.right != pass.extent.right) {
            sketch->mostRecentSignificantPrimalDomain = pass.extent;
            if (Sketch_PlatformProcs().updateScrollView) Sketch_PlatformProcs().updateScrollView(sketch);
        }
    }
    sketch->renderRect = savedRender;
}

void Sketch_DrawUpdate(GCtx* context, const INT_Rect* rect) { Sketch_DrawRect(context, rect, kSketchDrawScreen, nullptr); }

void Sketch_DrawForPrint(GCtx* context, const INT_Rect* rect, void* arg) {
    Sketch_DrawRect(context, rect, kSketchDrawPrint, arg);
}

void Sketch_DrawForPicture(GCtx* context, void* arg) { Sketch_DrawRect(context, nullptr, kSketchDrawPicture, arg); }

void Sketch_DrawSelectedInLayer(GCtx* context, const INT_Rect* rect, uint32_t layer) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return;
    const SketchPlatformProcs& platform = Sketch_PlatformProcs();
    Bool switched = 0;
    for (GObjRef obj = sketch->firstSelGObj; obj && obj != kNotListed; obj = obj->nextSelGObj) {
        if (!obj->geomExists || GObj_GetDrawingLayer(obj) != layer) continue;
        if (!INT_RectsIntersect(&obj->geomBounds, rect)) continue;
        GObjDrawProc drawSelected = GObj_KindRow(obj->d.kind).drawSelected;
        if (!drawSelected) continue;
        if (!switched && platform.setSelectionDrawing) platform.setSelectionDrawing(context, layer, 1);
        switched = 1;
        drawSelected(context, obj);
    }
    if (switched && platform.setSelectionDrawing) platform.setSelectionDrawing(context, layer, 0);
}
