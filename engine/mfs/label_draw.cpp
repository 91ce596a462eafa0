// A label's formula text: built from the label text on demand, measured
// into r.size, and drawn in the label's style at its place.
#include <cmath>

#include "engine/base/intgeom.h"
#include "engine/commands/prefs.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/core/sketch.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"
#include "engine/mfs/label_private.h"
#include "engine/mfs/mfs_kinds.h"
#include "engine/objects/button.h"
#include "platform/gctx.h"
#include "platform/mfsos.h"
#include "platform/print.h"
#include "platform/renderer.h"

namespace {

// The inset of an object's text inside its box (vertical, horizontal):
// captions, and every other kind.
constexpr INT_Point kCaptionInset = {3, 4};
constexpr INT_Point kTextInset = {1, 2};

Bool ItalicLabel(GObjRef obj) {
    const SketchPrefStruct* prefs = Sketch_GetPrefs();
    if (!prefs || !prefs->text.mathItalicization) return 0;
    const uint32_t type = GObj_GetTextType(obj);
    return type == kTextTypeLabels || type == kTextTypeValues || type == kTextTypeAxisNumbers;
}

MFS_NodeStruct* BuildFrom(const UniChar* text, size_t length, UniChar* key, Bool italic) {
    if (length == 0) return MFS_NewNode(kMFSEmpty, nullptr, nullptr);
    return Desc_PlainTextToMFS(text, text + length - 1, nullptr, key, italic);
}

// A print or export scale is in force: positions are mapped and the tree
// is measured at the scaled size.
Bool ScaleActive() {
    return OS_Print_IsPrinting() || OS_Print_DrawScale() != 1.0 || OS_Print_DrawOffsetX() != 0 ||
           OS_Print_DrawOffsetY() != 0;
}

}  // namespace

Bool Label_BuildMFS(GObjRef obj) {
    if (!obj) return 0;
    size_t length = 0;
    const UniChar* text = Label_GetTextPtr(obj, 0, &length);
    const Bool italic = ItalicLabel(obj);
    const Bool keyed = obj->d.kind == kKindButton && obj->l.state == kLabelStateUser;
    UniChar key = 0;
    MFS_NodeStruct* tree = BuildFrom(text, length, keyed ? &key : nullptr, italic);
    if (keyed && tree && key && !Button_SetShortcut(obj, key)) {
        // A character the button cannot take as its key stays plain text.
        MFS_DisposeNode(tree);
        tree = BuildFrom(text, length, nullptr, italic);
    }
    if (!tree) return 0;
    MFS_DisposeNode(obj->l.mfsLabel);
    obj->l.mfsLabel = tree;
    return 1;
}

MFS_NodeStruct* Label_CopyMFS(GObjRef obj) {
    if (!obj) return nullptr;
    if (!obj->l.mfsLabel && !Label_BuildMFS(obj)) return nullptr;
    return MFS_CopyTree(obj->l.mfsLabel);
}

void Label_ReleaseMFS(GObjRef obj) {
    if (!obj) return;
    MFS_DisposeNode(obj->l.mfsLabel);
    obj->l.mfsLabel = nullptr;
    obj->r.size.x = -1;
}

void Label_DrawOrMeasure(GCtx* context, GObjRef obj, int32_t x, int32_t y, Bool markDirty, float opacity) {
    if (!obj) return;
    if (!obj->l.mfsLabel && !Label_BuildMFS(obj)) return;
    MFS_NodeStruct* tree = obj->l.mfsLabel;
    Sketch* sketch = Sketch_GetCurrent();
    MFS_RenderingContext rc{};
    rc.m.runningStyle = obj->r.style;
    rc.opacity = opacity;
    // Drawing goes to the context given; the formula text finds it as the
    // current context of its owner.
    int owner = 0;
    GCtxCurrentScope scope(context ? context : GCtx_Current(), context ? static_cast<void*>(&owner) : GCtx_CurrentOwner());
    rc.m.MfsOS_Ptr = context ? static_cast<void*>(&owner) : OS_MfsBeginMeasuring(sketch);
    if (markDirty) MFS_MarkTreeDirty(tree);
    if (tree->s.metricsStatus != kMFSMetricsClean) MFS_Measure(tree, &rc);
    if (context) {
        rc.origin = INT_Point{INT_Saturate16(y + tree->m.pixelEffectiveAscent), INT_Saturate16(x)};
        MFS_Draw(tree, &rc, nullptr);
    } else {
        obj->r.size.x = INT_Saturate16(tree->m.nativePixelWidth);
        obj->r.size.y = INT_Saturate16(tree->m.pixelEffectiveAscent + tree->m.pixelDescent);
        OS_MfsEndMeasuring(sketch, 0, rc.m.MfsOS_Ptr);
    }
    if (ScaleActive()) MFS_MarkTreeDirty(tree);
}

void Label_Measure(GObjRef obj, Bool markDirty) { Label_DrawOrMeasure(nullptr, obj, 0, 0, markDirty, 1.0f); }

void Label_Draw(GCtx* context, GObjRef obj, int32_t x, int32_t y, float opacity) {
    if (context) Label_DrawOrMeasure(context, obj, x, y, 0, opacity);
}

void Label_DrawAt(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    if (obj->r.size.x < 0 || !obj->l.mfsLabel) Label_Measure(obj, 0);
    double x = static_cast<double>(obj->geomBounds.left) + obj->r.origin.x;
    double y = static_cast<double>(obj->geomBounds.top) + obj->r.origin.y;
    if (ScaleActive()) {
        if (obj->l.mfsLabel) MFS_MarkTreeDirty(obj->l.mfsLabel);
        const double scale = OS_Print_DrawScale();
        x = (x + OS_Print_DrawOffsetX()) * scale;
        y = (y + OS_Print_DrawOffsetY()) * scale;
    }
    OS_DrawObjectLabel(context, obj, INT_RoundToCoord(x), INT_RoundToCoord(y));
}

void Label_GetDefaultOffset(GObjRef obj, INT_Point* out) {
    if (out) *out = obj && obj->d.kind == kKindText ? kCaptionInset : kTextInset;
}
