// Text objects (kind 0): creation, the kind's procedures, links, layout,
// the optional text methods and the naming hooks.  The text record is in
// textobj_record.cpp, the text samples in textobj_image.cpp.
#include "engine/objects/textobj.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/base/intgeom.h"
#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/imageclass.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/mfs/mfslink.h"
#include "engine/objects/classdata.h"
#include "platform/canvas.h"
#include "platform/drawmetrics.h"
#include "platform/mfsos.h"
#include "platform/print.h"

namespace {

// The caption margins among the engine's pixel dimensions.
constexpr int kHorizontalMarginDimension = 12;
// Both constants are indices into objectDimension, not pixel sizes; the sizes are looked up at
// each call.
constexpr int kVerticalMarginDimension = 13;

// The link slot of a parameter's value field.
constexpr uint32_t kValueFieldSlot = 7;

// Link slots of free objects (row 0 counts them by genus).
constexpr uint32_t kMeasurementSlots = 8;
constexpr uint32_t kFunctionSlots = 1;

// SObjIndex of an object that is not being numbered.
constexpr int32_t kNotNumbered = -1;

// While a sketch is read in the older layout or a tool is made from a
// selection, the links are restored afterwards rather than set up.
Bool LinksRestoredLater() {
    // Without a current sketch the answer is 0, so links are set up at once.
    const Sketch* sketch = Sketch_GetCurrent();
    return sketch && (sketch->newGObjSource == kNewGObjReadingOld || sketch->newGObjSource == kNewGObjMakingTool);
}

// Numbered objects are being read or written; they keep their links.
Bool LeavesLinksAlone(GObjRef obj) {
    // An object without a text block also answers 1, so a caller that gets past this test knows
    // the block is there. A set edit lock keeps the links as they are too.
    const TextObjData* t = TextObj_Block(obj);
    return !t || obj->SObjIndex != kNotNumbered || LinksRestoredLater() || t->editLock;
}

// The baseline origin of the text in sketch pixels: top-left, text inset,
// root ascent.
INT_Point TextOrigin(GObjRef obj, const MFS_NodeStruct* root) {
    INT_Point inset{};
    Label_GetDefaultOffset(obj, &inset);
    const int64_t ascent = root ? root->m.pixelEffectiveAscent : 0;
    // Points list y before x, so the vertical sum comes first. With top 100, inset 2 and ascent 12
    // the baseline is 114. The sums are made in 64 bits and then clamped, so a text near the
    // coordinate limit stays at the limit instead of wrapping round.
    return {INT_Saturate16(int64_t{obj->geomBounds.top} + inset.y + ascent),
            INT_Saturate16(int64_t{obj->geomBounds.left} + inset.x)};
}

// The box of node in its root's coordinates, walking from the root through
// the selected alternative of each choice node; false when it is not in the
// tree or it, or a node above it, is not measured.
Bool FindNodeBox(const MFS_NodeStruct* n, const MFS_NodeStruct* target, INT_Point origin, INT_Rect* out) {
    // Covers n and its later siblings; origin is where their parent's origin lies, and each level
    // adds the node's own offset to it before going down.
    for (; n; n = n->s.nextSibling) {
        const INT_Point at = {INT_Saturate16(int64_t{origin.y} + n->p.originInParent.y),
                              INT_Saturate16(int64_t{origin.x} + n->p.originInParent.x)};
        // The metrics and the child offsets of an unmeasured node are out of date, so its whole
        // subtree is passed over. If it is the target itself, the search ends here.
        if (n->s.metricsStatus == kMFSMetricsDirty) {
            if (n == target) return 0;
            continue;
        }
        // The node's y is its baseline, so the box reaches up by the ascent and down by the
        // descent. A node at y 40, x 10 with ascent 12, descent 4 and width 30 gives top 28, left
        // 10, bottom 44, right 40.
        if (n == target) {
            *out = {INT_Saturate16(int64_t{at.y} - n->m.pixelEffectiveAscent), at.x,
                    INT_Saturate16(int64_t{at.y} + n->m.pixelDescent),
                    INT_Saturate16(int64_t{at.x} + n->m.nativePixelWidth)};
            return 1;
        }
        // Only the selected alternative is laid out in view, so a target inside another
        // alternative is not found. The continue keeps the walk from going down through the
        // children in the ordinary way.
        if (n->s.type == kMFSChoice) {
            if (const MFS_NodeStruct* shown = MFS_Choice_GetSelected(n, nullptr))
                if (FindNodeBox(shown, target, at, out)) return 1;
            continue;
        }
        if (FindNodeBox(n->s.firstChild, target, at, out)) return 1;
    }
    return 0;
}

// The rectangle of a node of the object's text in sketch pixels.
Bool NodeRect(GObjRef obj, const MFS_NodeStruct* node, INT_Rect* out) {
    // The node is compared by address and its fields are not read through this pointer before it
    // is met in the tree, so an address that is not in the current tree answers 0.
    const TextObjData* t = TextObj_Block(obj);
    const MFS_NodeStruct* root = t ? t->text : nullptr;
    if (!root || !node) return 0;
    INT_Rect box{};
    // For a node below the root the walk starts at the root's children with {0, 0}, which makes
    // the box relative to the root's baseline origin. The root's choice and dirty tests are
    // repeated here because FindNodeBox does not see the root in that case.
    const Bool found = node == root ? FindNodeBox(root, node, {0, 0}, &box) : [&] {
        if (root->s.metricsStatus == kMFSMetricsDirty) return Bool{0};
        if (root->s.type == kMFSChoice) {
            const MFS_NodeStruct* shown = MFS_Choice_GetSelected(root, nullptr);
            return shown ? FindNodeBox(shown, node, {0, 0}, &box) : Bool{0};
        }
        return FindNodeBox(root->s.firstChild, node, {0, 0}, &box);
    }();
    if (!found) return 0;
    // The box is relative to the baseline, so its top is usually negative: with ascent 12 the
    // root's top is -12, and a baseline at 114 puts it at 102 in the sketch.
    const INT_Point origin = TextOrigin(obj, root);
    *out = {INT_Saturate16(int64_t{box.top} + origin.y), INT_Saturate16(int64_t{box.left} + origin.x),
            INT_Saturate16(int64_t{box.bottom} + origin.y), INT_Saturate16(int64_t{box.right} + origin.x)};
    return 1;
}

Bool TextBody(GObjRef obj, MFS_NodeStruct*** tree, MFS_Style** bodyStyle) {
    // The pointers handed out lead into the object's own block, so writing through them changes
    // the object. They are left unset when the answer is 0.
    TextObjData* t = TextObj_Block(obj);
    if (!t) return 0;
    *tree = &t->text;
    *bodyStyle = &t->classStyle;
    return 1;
}

// ---- Naming hooks --------------------------------------------------------------------

void NoName(GObjRef, uint32_t* count, const uint32_t** aspects) {
    if (count) *count = 0;
    if (aspects) *aspects = nullptr;
}

// Track and renew; undefined while the object does not exist.
void DescribeFlags(GObjRef obj, uint32_t, uint32_t* track, uint32_t* renew, uint32_t* undefined) {
    // A null object is not reported as undefined; only an object whose geometry does not exist is.
    if (track) *track = 1;
    if (renew) *renew = 1;
    if (undefined) *undefined = obj && !obj->geomExists ? 1 : 0;
}

uint32_t SameAspect(GObjRef, uint32_t aspect) { return aspect; }

}  // namespace

const GObjNamingProvider kTextObjNaming = {NoName, DescribeFlags, TextObj_GetDescriptionText, SameAspect};

// The methods are stored as untyped pointers, so the compiler checks neither their order nor their
// signatures; both must stay as the callers of each slot expect.
const GObjOptionalMethods kTextObjOptionalMethods = {{
    reinterpret_cast<void*>(TextObj_GetStylePtr),
    reinterpret_cast<void*>(TextObj_WriteTemplate),
    reinterpret_cast<void*>(TextObj_SetStyle),
    reinterpret_cast<void*>(TextObj_NeedsLinkReset),
    reinterpret_cast<void*>(TextObj_ReintegrateLinks),
}};

Bool TextObj_MeasureTree(MFS_NodeStruct* tree, const MFS_Style* style) {
    // Any status other than clean is measured, while a clean tree costs nothing and answers 0.
    // TextObj_Relayout uses the answer to decide whether reference entries must be bound again.
    if (!tree || !style || tree->s.metricsStatus == kMFSMetricsClean) return 0;
    Sketch* sketch = Sketch_GetCurrent();
    MFS_RenderingContext context{};
    // The measuring state obtained here must be handed back by OS_MfsEndMeasuring, so no return
    // may come between the two calls. The style is copied into the context, which leaves the
    // caller's style untouched while nodes change the running one.
    context.m.MfsOS_Ptr = OS_MfsBeginMeasuring(sketch);
    context.m.runningStyle = *style;
    context.opacity = 1.0f;
    MFS_Measure(tree, &context);
    OS_MfsEndMeasuring(sketch, 0, context.m.MfsOS_Ptr);
    return 1;
}

TextObjData* TextObj_Block(GObjRef obj) {
    // The decision rests on the registered record size alone, not on the kind number, so ask only
    // about kinds that are meant to carry the text block.
    if (!obj || GObj_KindRow(obj->d.kind).instanceSize < sizeof(GObjectStruct) + sizeof(TextObjData)) return nullptr;
    return TextObj_Data(obj);
}

Bool TextObj_IsRefCaptionRelation(uint32_t relation) {
    return relation == kConstraintCompositeText || relation == kConstraintPegged ? 1 : 0;
}

int32_t TextObj_HorizontalMargin() {
    return OS_EnginePixelDimensions().objectDimension[kHorizontalMarginDimension];
}
int32_t TextObj_VerticalMargin() { return OS_EnginePixelDimensions().objectDimension[kVerticalMarginDimension]; }

// ---- Creation ------------------------------------------------------------------------------

Bool TextObj_MakeCreationData(TextCreationData* dataOut, const MFS_Style* style, int32_t x, int32_t y) {
    if (!dataOut) return 0;
    *dataOut = TextCreationData{};
    // The node belongs to the creation data until TextObj_InitText takes it. If it cannot be made,
    // the data stays cleared with a null text.
    dataOut->text = MFS_NewNode(kMFSEmpty, nullptr, nullptr);
    if (!dataOut->text) return 0;
    // Without a style the zeroed one from the clearing above stays.
    if (style) dataOut->style = *style;
    dataOut->x = x;
    dataOut->y = y;
    return 1;
}

uint32_t TextObj_LinkSlotCount(GObjRef obj) {
    // A relation's table entry either gives a fixed number of slots, which is answered as it is,
    // or one of two special values: no text, which means 0, or counted, which goes on to the tests
    // below.
    const uint16_t slots = Construct_Row(obj->d.relation).linkSlots;
    if (slots == kLinkSlotsNoText) return 0;
    if (slots != kLinkSlotsCounted) return slots;
    // The count is taken from the text tree, so the text must already be in the block;
    // TextObj_InitText stores it before it asks. The block is read here without a check.
    if (obj->d.relation == kConstraintCompositeText)
        return MFSLink_CountEntryWords(TextObj_Data(obj)->text, obj->parents);
    // The measurement test comes first, so a genus that passes both tests gets 8 slots, not 1. A
    // counted object of neither genus, such as a free caption, gets none.
    if (Genus_IsA(obj->d.genus, kGenusMeasurement)) return kMeasurementSlots;
    if (Genus_IsA(obj->d.genus, kGenusFunction)) return kFunctionSlots;
    return 0;
}

// ---- The kind's procedures -----------------------------------------------------------------

void TextObj_Rescale(GCtx* context, GObjRef obj) {
    if (!obj) return;
    const GObjKindRow& row = GObj_KindRow(obj->d.kind);
    TextObjData* t = TextObj_Block(obj);
    if (!row.draw || !t) return;
    // The screen bounds and origin are saved because the drawing procedure reads them from the
    // object, which is changed for the duration of the call. A return added before they are
    // restored would leave the object in print coordinates.
    const INT_Rect bounds = obj->geomBounds;
    const INT_Point origin = obj->r.origin;
    const double scale = OS_Print_DrawScale();
    const double dx = OS_Print_DrawOffsetX(), dy = OS_Print_DrawOffsetY();
    // The text's sizes follow the print scale through its style: measured
    // afresh now, and again after the scaled drawing.
    if (t->text) {
        MFS_MarkTreeDirty(t->text);
        TextObj_MeasureTree(t->text, &t->classStyle);
    }
    // The offset is added before scaling: with offset 20 and scale 2 a left edge at 100 goes to
    // 240.
    obj->geomBounds = {INT_RoundToCoord((bounds.top + dy) * scale), INT_RoundToCoord((bounds.left + dx) * scale),
                       INT_RoundToCoord((bounds.bottom + dy) * scale), INT_RoundToCoord((bounds.right + dx) * scale)};
    // The origin is worked out again from the scaled top-left and the newly measured ascent, so
    // this must follow both steps. Scaling the old origin would miss any difference between the
    // scaled and the measured ascent.
    obj->r.origin = TextOrigin(obj, t->text);
    row.draw(context, obj);
    obj->geomBounds = bounds;
    obj->r.origin = origin;
    // The tree still holds print-size metrics at this point; left clean, it would be taken as
    // measured and the next screen layout would use them.
    if (t->text) MFS_MarkTreeDirty(t->text);
}

Bool TextObj_HitTest(INT_Point pt, GObjRef obj, intptr_t a, intptr_t b) {
    const TextObjData* t = TextObj_Block(obj);
    // A selected text, or one not yet measured, falls through to the test of the whole bounds at
    // the end.
    if (t && !Sel_IsSelected(obj) && t->text && t->text->s.metricsStatus != kMFSMetricsDirty) {
        // These starting values describe a text that is no stack, so unless the call reports at
        // least two rows the bounds test applies.
        int32_t rows = 1;
        MFS_VStackNode* stack = nullptr;
        MFS_VStack_GetInfo(t->text, nullptr, &rows, &stack, nullptr);
        if (rows >= 2 && stack) {
            // A stack node starts with its node header.
            const auto* stackNode = reinterpret_cast<const MFS_NodeStruct*>(stack);
            // With a hit tolerance of 2.5 each row grows by 8 pixels to the left and right; with 4
            // it grows by 11.
            const int32_t grow = INT_TruncToInt32(2 * Sketch_HitTolerance() + 3);
            for (const MFS_NodeStruct* row = stackNode->s.firstChild; row; row = row->s.nextSibling) {
                INT_Rect r{};
                if (!NodeRect(obj, row, &r)) continue;
                INT_Rect grown = {INT_Saturate16(int64_t{r.top} - 1), INT_Saturate16(int64_t{r.left} - grow),
                                  INT_Saturate16(int64_t{r.bottom} + 1), INT_Saturate16(int64_t{r.right} + grow)};
                if (INT_PtInRect(pt, &grown)) return 1;
            }
            // A point inside the bounds but off every row misses, for instance in the blank beside
            // a short row.
            return 0;
        }
    }
    return GObj_HitTestBounds(pt, obj, a, b);
}

Bool TextObj_InitText(GObjRef obj, void* arg) {
    auto* data = static_cast<TextCreationData*>(arg);
    if (!obj) {
        if (data) {
            // The data still owns its text here, so it is freed and the pointer cleared, which
            // keeps the caller from freeing it twice.
            MFS_DisposeNode(data->text);
            data->text = nullptr;
        }
        return 0;
    }
    TextObjData* t = TextObj_Block(obj);
    if (!t) {
        // A kind without the text block keeps nothing of the data.
        if (data) MFS_DisposeNode(data->text), data->text = nullptr;
        return 1;
    }
    // All handles are cleared before the first failure return below, so that disposing of a
    // half-made object does not act on leftover values.
    t->text = nullptr;
    t->links = 0;
    t->highlights = 0;
    t->editLock = 0;
    t->stale = 0;
    t->refreshing = 0;
    const Sketch* sketch = Sketch_GetCurrent();
    TextCreationData made{};
    // A position has to be found when the caller gave no data, and also when a tool is being
    // applied to make a kind 0 text. In the second case the given text is kept, but its position
    // and style are replaced, the style by the one already in the object.
    if (!data || (sketch && sketch->newGObjSource == kNewGObjApplyingTool && obj->d.kind == kKindText)) {
        INT_Point at{};
        GObj_PlaceNewText(&at, kKindText);
        if (data) {
            data->x = at.x;
            data->y = at.y;
            data->style = obj->r.style;
        } else {
            // Locally made data starts with the style already in the block. Its text moves to the
            // object below, just as a caller's would.
            if (!TextObj_MakeCreationData(&made, &t->classStyle, at.x, at.y)) return 0;
            data = &made;
        }
    }
    // Ownership moves here: the object holds the tree and the data's pointer is cleared, so
    // exactly one of them disposes of it.
    t->text = data->text;
    data->text = nullptr;
    t->classStyle = data->style;
    obj->r.style = data->style;
    const INT_Coord x = INT_Saturate16(data->x), y = INT_Saturate16(data->y);
    // The bounds start as an empty box at the position. Only left and top matter now, since
    // TextObj_Relayout derives right and bottom from the measured text.
    obj->geomBounds = {y, x, y, x};
    // When links are restored later the handle stays 0 and no list is made here.
    if (!LinksRestoredLater()) {
        const uint32_t slots = TextObj_LinkSlotCount(obj);
        if (slots > 0) {
            if (!GObjList_New(slots, slots, &t->links)) return 0;  // the text goes with the object
            // A zero slot means no node, which TextObj_GetLinkRect relies on, so new slots must
            // not hold leftover memory.
            std::memset(GObjList_Items(t->links), 0, sizeof(GObjRef) * slots);
        }
    }
    // This comes after the list is made, because the reference entries are reset against both the
    // parents and the link slots.
    if (TextObj_IsRefCaptionRelation(obj->d.relation))
        MFSLink_ResetReferences(t->text, obj->parents, t->links);
    else
        TextObj_ResetLinks(obj);
    return 1;
}

void TextObj_DisposeClassData(GObjRef obj) {
    TextObjData* t = TextObj_Block(obj);
    if (!t) return;
    GObjList_Dispose(&t->links);
    GObjList_Dispose(&t->highlights);
    MFS_DisposeNode(t->text);
    // Cleared so that nothing reads the freed tree through the block.
    t->text = nullptr;
}

GObjRef TextObj_CloneForWorker(GObjRef obj) {
    GObjRef clone = GObj_DefaultClone(obj);
    TextObjData* t = TextObj_Block(clone);
    // The clone is tested before the original's block is read, which is sound because both are of
    // the same kind.
    if (!t) return clone;
    t->classStyle = TextObj_Data(obj)->classStyle;
    // The tree and the lists stay with the original. If the clone kept the same handles, both
    // objects would dispose of them.
    t->text = nullptr;
    t->links = 0;
    t->highlights = 0;
    t->editLock = 0;
    clone->geomBounds = obj->geomBounds;
    clone->r = obj->r;
    return clone;
}

// ---- Optional text methods -----------------------------------------------------------------

MFS_Style* TextObj_GetStylePtr(GObjRef obj) {
    // The pointer leads into the object. Writing through it neither marks the tree dirty nor
    // updates the object's other copy of the style; TextObj_SetStyle does both.
    TextObjData* t = TextObj_Block(obj);
    return t ? &t->classStyle : nullptr;
}

int32_t TextObj_WriteTemplate(GObjRef obj, void* buffer, MFS_WriteOptions* options) {
    const TextObjData* t = TextObj_Block(obj);
    MFS_NodeStruct* text = t ? t->text : nullptr;
    return text ? MFSTemplate_Write(text, buffer, options) : 0;
}

void TextObj_SetStyle(GObjRef obj, const MFS_Style* style) {
    TextObjData* t = TextObj_Block(obj);
    if (!t || !style) return;
    // The style is held twice: layout measures with the class style, while
    // TextObj_GetDescriptionText hands out the one in the object's record. Both must change
    // together. The new sizes show only after the next layout, since this just marks the tree.
    t->classStyle = *style;
    obj->r.style = *style;
    if (t->text) MFS_MarkTreeDirty(t->text);
}

Bool TextObj_NeedsLinkReset(GObjRef obj, int32_t mode) {
    if (!obj || LeavesLinksAlone(obj)) return 0;
    const uint32_t genus = obj->d.genus;
    // An analytic measure that is not a function is settled here: mode 1 answers 1, while modes 0
    // and 2 answer 0. An analytic function goes on to the tests below.
    if (Genus_IsA(genus, kGenusAnalyticMeasure) && !Genus_IsA(genus, kGenusFunction)) return mode == 1 ? 1 : 0;
    // Other measurements are reset in mode 0 in any case, and in the other modes only when their
    // label mode is 0.
    if (Genus_IsA(genus, kGenusMeasurement)) return mode != 0 ? (Measure_GetLabelMode(obj) == 0 ? 1 : 0) : 1;
    // A free caption is never reset, and other captions are reset in every mode but 0.
    if (Genus_IsA(genus, kGenusCaption)) return obj->d.relation != kConstraintFree && mode != 0 ? 1 : 0;
    return 1;
}

void TextObj_ReintegrateLinks(GObjRef obj) {
    if (!obj || LeavesLinksAlone(obj)) return;
    // The old bindings are dropped before the recomputation; the other order would wipe whatever
    // it had just set.
    TextObj_ResetLinks(obj);
    GObj_RecomputeAndRedraw(obj);
}

// ---- Naming hooks ---------------------------------------------------------------------------

MFS_NodeStruct* TextObj_GetDescriptionText(GObjRef obj, uint32_t mode, Bool* first, Bool* second, Bool* third,
                                           MFS_Style* styleOut, Bool* copiedOut, Bool) {
    // The flags depend on the mode alone and are set before the block is looked up, so they are
    // valid even when the answer is null.
    if (first) *first = mode == 0 ? 1 : 0;
    if (second) *second = mode == 0 ? 1 : 0;
    if (third) *third = mode != 0 ? 1 : 0;
    if (copiedOut) *copiedOut = 0;
    TextObjData* t = TextObj_Block(obj);
    if (!t) return nullptr;
    // This must come before the style and the tree are read, because recomputing may change both.
    if (t->stale) GObj_Recompute(obj, nullptr, 1);
    if (styleOut) *styleOut = obj->r.style;
    MFS_NodeStruct* root = t->text;
    // In the ordinary case the object's own tree is answered with *copiedOut at 0: it is lent, and
    // the caller must not dispose of it.
    if (!root || !Genus_IsA(obj->d.genus, kGenusAnalyticMeasure) || root->s.type != kMFSChoice) return root;
    // Down the first children from the shown alternative to the last node.
    MFS_NodeStruct* last = MFS_Choice_GetSelected(root, nullptr);
    while (last && last->s.firstChild) last = last->s.firstChild;
    // A copy is considered only when the walk ends on a choice node that shows alternative 0; any
    // other ending answers the object's own tree.
    if (!last || last->s.type != kMFSChoice) return root;
    uint32_t shown = 0;
    MFS_Choice_GetSelected(last, &shown);
    if (shown != 0) return root;
    MFS_NodeStruct* copy = MFSTemplate_RoundTripCopy(root);
    MFS_Choice_Select(last, 1);
    // If copying failed, the object's own tree is answered and *copiedOut stays 0, so the caller
    // frees nothing.
    if (!copy) return root;
    if (copiedOut) *copiedOut = 1;
    return copy;
}

// ---- Links and layout -------------------------------------------------------------------------

void TextObj_ResetLinks(GObjRef obj) {
    TextObjData* t = TextObj_Block(obj);
    if (!t) return;
    // Captions of this genus keep their reference entries, so only the volatile part is cleared,
    // by the link module.
    if (obj->d.kind == kKindText && Genus_IsA(obj->d.genus, kGenusCaptionText)) {
        MFSLink_ClearVolatileReferences(obj);
        return;
    }
    uint32_t count = 0;
    GObjRef* items = GObjList_GetItemsAndCount(t->links, &count);
    // The slots are emptied but the list keeps its length, because slot numbers have fixed
    // meanings, such as slot 7 for a parameter's value.
    for (uint32_t i = 0; i < count; ++i) items[i] = nullptr;
}

void TextObj_Relayout(GObjRef obj) {
    TextObjData* t = TextObj_Block(obj);
    if (!t) return;
    // Measuring comes first, because the size and the baseline below are read from the root's
    // metrics.
    const Bool measured = TextObj_MeasureTree(t->text, &t->classStyle);
    int64_t width = 0, height = 0;
    // Without a tree the size stays 0 by 0 and the bounds are just the margins.
    if (t->text) {
        const MFS_NodeMetrics& m = t->text->m;
        width = int64_t{m.nativePixelWidth} + m.extraPixelWidthIfRightmost;
        height = int64_t{m.pixelEffectiveAscent} + m.pixelDescent;
    }
    // Left and top stay fixed and the box grows right and down. With left 100, width 50, extra
    // width 2 and margins of 4, right is 160; with top 40, ascent 12, descent 4 and margins of 2,
    // bottom is 60.
    obj->geomBounds.right = INT_Saturate16(obj->geomBounds.left + width + 2 * TextObj_HorizontalMargin());
    obj->geomBounds.bottom = INT_Saturate16(obj->geomBounds.top + height + 2 * TextObj_VerticalMargin());
    obj->r.origin = TextOrigin(obj, t->text);
    // Entries are bound again only after a fresh measurement; when the tree was clean, their
    // present bindings are kept.
    if (measured && TextObj_IsRefCaptionRelation(obj->d.relation))
        MFSLink_UpdateEntryNodes(t->text, obj->parents, t->links);
}

Bool TextObj_GetLinkRect(GObjRef obj, uint32_t slot, INT_Rect* rectOut) {
    const TextObjData* t = TextObj_Block(obj);
    if (!t || !obj->geomExists || !rectOut) return 0;
    // The list is typed for object references, but its slots hold addresses of nodes in the text
    // tree, hence the cast.
    const auto* node = reinterpret_cast<const MFS_NodeStruct*>(GObjList_GetItem(t->links, slot));
    return node ? NodeRect(obj, node, rectOut) : 0;
}

Bool TextObj_HitParamValue(GObjRef obj, INT_Point point, int32_t* partOut) {
    // The kind is tested first, so other texts answer 0 whatever their slot 7 holds. *partOut is
    // written only on a hit.
    if (!obj || obj->d.kind != kKindCalculation || !GObj_IsParameter(obj)) return 0;
    INT_Rect field{};
    if (!TextObj_GetLinkRect(obj, kValueFieldSlot, &field) || !INT_PtInRect(point, &field)) return 0;
    if (partOut) *partOut = static_cast<int32_t>(kValueFieldSlot);
    return 1;
}

void TextObj_HighlightLinks(GCtx* context, GObjRef obj) {
    const TextObjData* t = TextObj_Block(obj);
    if (!context || !t) return;
    uint32_t count = 0;
    GObjRef* slots = GObjList_GetItemsAndCount(t->highlights, &count);
    for (uint32_t i = 0; i < count; ++i) {
        INT_Rect r{};
        // Unlike the link list, this list holds slot numbers stored in pointer-sized items; they
        // are turned back into integers and never followed. A slot without a measured node draws
        // nothing.
        const auto slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slots[i]));
        if (TextObj_GetLinkRect(obj, slot, &r)) OS_DrawHighlightBox(OS_DrawRecordForContext(context), 0, &r, 0, 0);
    }
}

Bool TextObj_GetBaselinePair(GObjRef a, GObjRef b, double* yAOut, double* yBOut) {
    GObjRef texts[2] = {a, b};
    double y[2] = {0, 0};
    int32_t aligned[2] = {0, 0};
    const MFS_NodeStruct* roots[2] = {nullptr, nullptr};
    // This reads the metrics as they stand and measures nothing, so both texts should be laid out
    // beforehand.
    for (int i = 0; i < 2; ++i) {
        const TextObjData* t = TextObj_Block(texts[i]);
        roots[i] = t ? t->text : nullptr;
        if (!roots[i]) continue;
        INT_Point inset{};
        Label_GetDefaultOffset(texts[i], &inset);
        // This is the same baseline as TextOrigin gives, but kept as a double and not clamped.
        y[i] = static_cast<double>(texts[i]->geomBounds.top) + inset.y + roots[i]->m.pixelEffectiveAscent;
        const MFS_NodeKindTable* kind = MFS_KindOf(roots[i]);
        int32_t offset = 0, ascent = 0;
        // The first text is asked about one edge and the second about the opposite one, through
        // the flag 1 or 0. Only the yes or no is used; the offset and ascent that come back are
        // ignored.
        if (kind && kind->edgeAscent)
            aligned[i] = kind->edgeAscent(const_cast<MFS_NodeStruct*>(roots[i]), i == 0 ? 1 : 0, &offset, &ascent) ? 1 : 0;
    }
    // When just one of the two roots answers yes, its height is raised from the baseline by half
    // its native ascent: a baseline at 114 with native ascent 13 becomes 108. When both agree, the
    // plain baselines are compared.
    if (roots[0] && roots[1] && aligned[0] != aligned[1]) {
        const int i = aligned[0] ? 0 : 1;
        y[i] -= roots[i]->m.pixelNativeAscent / 2;  // halves toward zero
    }
    // The heights are written even when the answer is 0; a text without a tree then gives 0.
    if (yAOut) *yAOut = y[0];
    if (yBOut) *yBOut = y[1];
    return roots[0] && roots[1] ? 1 : 0;
}

// ---- Registration ------------------------------------------------------------------------------

void TextObj_RegisterImageClass();  // textobj_image.cpp

void TextObj_Register() {
    // Fields not set below stay null or 0 in this row, the drawing procedure among them, which
    // TextObj_Rescale tests before it uses it.
    GObjKindRow row{};
    row.instanceSize = sizeof(GObjectStruct) + sizeof(TextObjData);
    row.drawScaled = TextObj_Rescale;
    row.hitTest = TextObj_HitTest;
    row.rectTest = GObj_DefaultRectTest;
    row.initClassData = TextObj_InitText;
    row.disposeClassData = TextObj_DisposeClassData;
    row.writeHook = TextObj_DowngradeForArchive;
    row.cloneForWorker = TextObj_CloneForWorker;
    row.mapGeometry = GObj_DefaultMapGeometry;
    row.textRecord = TextObj_TextRecord;
    row.labelFollowsGeometry = GObj_AnswerFalse;
    row.defaultOpacity = GObj_DefaultOpacity;
    row.styleFlags = GObj_TextStyleFlags;
    row.namingProvider = &kTextObjNaming;
    row.optionalMethods = &kTextObjOptionalMethods;
    row.textAnchor = GObj_DefaultTextAnchor;
    GObj_RegisterKind(kKindText, row);

    // Measurements and calculations share the rescale, the naming hooks and
    // the optional block; their own modules bring the rest of their rows.
    GObjSharedKindProcs shared{};
    shared.textDrawScaled = TextObj_Rescale;
    shared.textOptionalMethods = &kTextObjOptionalMethods;
    GObj_RegisterSharedProcs(shared);
    for (uint32_t kind : {kKindMeasurement, kKindCalculation}) {
        // This row gives no record size. Until a kind's own row does, TextObj_Block answers null
        // for its objects and the shared procedures leave them alone.
        GObjKindRow text{};
        text.namingProvider = &kTextObjNaming;
        GObj_RegisterKind(kind, text);
    }

    // Layout and text access are registered by text type, not by kind, and here only for the
    // captions type.
    GObjTextTypeProcs layout{TextObj_Relayout, TextBody};
    GObj_RegisterTextTypeProcs(kTextTypeCaptions, &layout);
    TextObj_RegisterImageClass();
}
