// Applying a text style to an object and laying its text out again through
// the layout procedure of its text type.
//
// The six layout procedures belong to the modules of the text kinds
// (labels, text objects, measurements, buttons, tables, axes); they fill
// their rows here when the engine starts, so this module names none of
// them.  Types 1 and 2 also register where an object's body tree and body
// style are, since those live in their kinds' class data.
#include "engine/base/intgeom.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "platform/mfsos.h"

namespace {

// One row per text type, in type order; filled by registration.
GObjTextTypeProcs gTextTypeProcs[kTextTypeCount] = {
    {nullptr, nullptr},  // 0 labels: Label_UpdateLayout
    {nullptr, nullptr},  // 1 captions: TextObj_Relayout, with the body
    {nullptr, nullptr},  // 2 values and functions: Measure_LayoutText, with the body
    {nullptr, nullptr},  // 3 action buttons: Button_LayoutText
    {nullptr, nullptr},  // 4 tables: Table_LayoutText
    {nullptr, nullptr},  // 5 axis tick numbers: Axis_LayoutText
};

// The size an object's text is drawn at when its style sets none.
constexpr int32_t kUnsetTextSize = 12;

// SObjIndex of an object that is not being read or written.
constexpr int32_t kNotInTransfer = -1;

bool HasBody(uint32_t type) { return type == kTextTypeCaptions || type == kTextTypeValues; }

void RunLayout(GObjRef obj, uint32_t type) {
    if (type >= kTextTypeCount || !gTextTypeProcs[type].layoutText) return;
    const INT_Rect bounds = obj->geomBounds;
    gTextTypeProcs[type].layoutText(obj);
    if (!INT_EqualRects(&bounds, &obj->geomBounds)) GObj_NotePlacementChange(obj);
}

// The body tree and style of an object of type 1 or 2; false without one.
bool FindBody(GObjRef obj, uint32_t type, MFS_NodeStruct*** tree, MFS_Style** bodyStyle) {
    *tree = nullptr;
    *bodyStyle = nullptr;
    if (!HasBody(type) || !gTextTypeProcs[type].textBody) return false;
    if (!gTextTypeProcs[type].textBody(obj, tree, bodyStyle)) return false;
    return *tree && *bodyStyle;
}

void InvalLabel(GObjRef obj) {
    INT_Rect rect;
    if (Label_GetRect(obj, &rect)) Sketch_InvalRect(&rect);
}

int16_t StepSize(int16_t size, int32_t step) {
    const int32_t stepped = MFS_Style_StepFontSize(size > 0 ? size : kUnsetTextSize, step);
    return INT_Saturate16(stepped);
}

// Restyles the whole tree with style in a measuring context of the current
// sketch whose running style is the body style.
void RestyleBody(MFS_NodeStruct** tree, const MFS_Style* bodyStyle, const MFS_Style* style) {
    if (!*tree) return;
    Sketch* sketch = Sketch_GetCurrent();
    MFS_RenderingContext context{};
    context.m.MfsOS_Ptr = OS_MfsBeginMeasuring(sketch);
    context.m.runningStyle = *bodyStyle;
    context.opacity = 1.0f;
    if ((*tree)->s.metricsStatus != kMFSMetricsClean) MFS_RecountTokens(*tree);
    MFS_ApplyStyleToRange(tree, &context, 0, (*tree)->m.numTokens, style);
    OS_MfsEndMeasuring(sketch, 0, context.m.MfsOS_Ptr);
}

}  // namespace

// ---- The layout procedures of the text types ----------------------------------------------

Bool GObj_RegisterTextTypeProcs(uint32_t type, const GObjTextTypeProcs* procs) {
    if (type >= kTextTypeCount || !procs) return 0;
    if (procs->layoutText) gTextTypeProcs[type].layoutText = procs->layoutText;
    if (procs->textBody) gTextTypeProcs[type].textBody = procs->textBody;
    return 1;
}

void GObj_ResetTextTypeProcs() {
    for (GObjTextTypeProcs& row : gTextTypeProcs) row = GObjTextTypeProcs{nullptr, nullptr};
}

const GObjTextTypeProcs* GObj_GetTextTypeProcs(uint32_t type) {
    return type < kTextTypeCount ? &gTextTypeProcs[type] : nullptr;
}

uint32_t GObj_GetTextType(GObjRef obj) { return GObj_KindRow(obj->d.kind).textCategory; }

// ---- Applying and refreshing ---------------------------------------------------------------

void GObj_ApplyTextStyle(GObjRef obj, const MFS_Style* style, int32_t sizeStep) {
    if (!obj || !style) return;
    const uint32_t type = GObj_GetTextType(obj);
    if (type >= kTextTypeCount) return;
    Sketch_InvalObject(obj);
    MFS_Style_Overlay(&obj->r.style, style);

    MFS_NodeStruct** tree = nullptr;
    MFS_Style* bodyStyle = nullptr;
    const bool body = FindBody(obj, type, &tree, &bodyStyle);
    if (sizeStep != 0) {
        obj->r.style.attr[kMFSStyleSize] = StepSize(obj->r.style.attr[kMFSStyleSize], sizeStep);
        if (body) bodyStyle->attr[kMFSStyleSize] = obj->r.style.attr[kMFSStyleSize];
    }
    if (HasBody(type)) {
        // A text style without a colour leaves the object's colour alone
        // rather than turning it into the undefined colour.
        RGBColorStruct color;
        if (MFS_Style_GetColor(&obj->r.style, &color)) obj->d.color = color;
        if (body) {
            MFS_Style_Overlay(bodyStyle, style);
            if (type == kTextTypeCaptions) RestyleBody(tree, bodyStyle, style);
            if (*tree) MFS_MarkTreeDirty(*tree);
        }
    }
    if (obj->SObjIndex == kNotInTransfer) RunLayout(obj, type);
    if (type == kTextTypeLabels || type == kTextTypeAxisNumbers) Label_AutoPlace(obj);
    if (obj->d.relation == kConstraintPegged) {
        Depend_UpdateDescendants(obj);
    } else {
        Sketch_InvalObject(obj);
    }
}

void GObj_RelayoutText(GObjRef obj, Bool invalidate) {
    if (!obj || obj->SObjIndex != kNotInTransfer) return;
    const uint32_t type = GObj_GetTextType(obj);
    if (!invalidate) {
        RunLayout(obj, type);
        return;
    }
    if (type == kTextTypeLabels || type == kTextTypeAxisNumbers) InvalLabel(obj);
    if (type == kTextTypeLabels) {
        RunLayout(obj, type);
        InvalLabel(obj);
        return;
    }
    Sketch_InvalObject(obj);
    RunLayout(obj, type);
    if (type == kTextTypeAxisNumbers) InvalLabel(obj);
    Sketch_InvalObject(obj);
}

void GObj_DefaultRestyleProc(GObjRef obj) { GObj_RelayoutText(obj, 0); }

void GObj_BodyTextRestyleProc(GObjRef obj) {
    if (!obj) return;
    MFS_NodeStruct** tree = nullptr;
    MFS_Style* bodyStyle = nullptr;
    if (FindBody(obj, GObj_GetTextType(obj), &tree, &bodyStyle) && *tree) MFS_MarkTreeDirty(*tree);
    GObj_RelayoutText(obj, 0);
}

void GObj_RegisterTextStyleProcs() {
    GObjSharedKindProcs shared{};
    shared.textRelayout = GObj_BodyTextRestyleProc;
    shared.sharedRelayout = GObj_DefaultRestyleProc;
    GObj_RegisterSharedProcs(shared);
}
