// Captions: a new caption at a click, the merge of a text with a point,
// edits and resizes as undo steps, and the compute procedures of relations
// 87 and 104.
#include "engine/objects/caption.h"

#include <algorithm>
#include <cstring>

#include "engine/base/constants.h"
#include "engine/base/err.h"
#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/kinds.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/mfs/mfs.h"
#include "engine/mfs/mfsedit.h"
#include "engine/mfs/mfslink.h"
#include "engine/objects/classdata.h"
#include "engine/objects/textobj.h"

namespace {

constexpr TnqErr kAlertMergedText = 126;
constexpr uint16_t kActionEditCaption = 14;
constexpr uint16_t kActionResizeCaption = 20;

// Width rule of a new caption.
constexpr int32_t kRightEdgeRoom = 20;
constexpr int32_t kNarrowestColumn = 20;
constexpr uint32_t kWrapWidens = 1;  // an unbreakable row widens the column

// The resize handle's side.
constexpr int32_t kHandleSide = 6;

// The template of new captions: relation, genus, the look of text.
GObjPersistent_InternalStruct CaptionTemplate(uint32_t relation, uint32_t genus) {
    // Fields not set below stay zero through the value initialization.
    GObjPersistent_InternalStruct t{};
    t.relation = relation;
    t.kind = kKindText;
    t.genus = genus;
    t.layerOrder = kLayerOrderUnassigned;
    t.alpha = 1.0f;
    t.render.line.width = 1;
    t.render.line.stroke = 2;
    t.render.point.style = 1;
    return t;
}

// Room in each parent's children list for the caption, so that setting
// the parents cannot fail half-way.
Bool ParentsHaveRoom(GObjListHandle parents) {
    uint32_t count = 0;
    GObjRef* items = GObjList_GetItemsAndCount(parents, &count);
    // Room is asked for the whole count in each list, enough even if one object stands in every
    // slot. A null parent or a refused request answers 0.
    for (uint32_t i = 0; i < count; ++i)
        if (!items[i] || !GObjList_EnsureRoom(&items[i]->children, count)) return 0;
    return 1;
}

// Copied out as bytes, since a byte pointer promises no alignment for the struct.
CaptionEditItem ReadEditItem(const uint8_t* payload) {
    CaptionEditItem item;
    std::memcpy(&item, payload, sizeof item);
    return item;
}

// Undo and redo are one exchange: the payload's state goes into the caption and the caption's
// comes back into the payload, ready for the opposite step. Copying back after an error is
// harmless, because the swap refuses before it changes the item. A payload too short for the
// struct is passed over as success.
TnqErr ApplyEdit(Bool, const UndoItem* items, uint32_t) {
    if (items[0].length < sizeof(CaptionEditItem)) return 0;
    CaptionEditItem item = ReadEditItem(items[0].payload);
    const TnqErr err = Caption_SwapEditState(&item);
    std::memcpy(items[0].payload, &item, sizeof item);
    return err;
}

void DisposeEdit(const UndoItem* item, Bool) {
    if (item->length < sizeof(CaptionEditItem)) return;
    CaptionEditItem edit = ReadEditItem(item->payload);
    Caption_DisposeEditItem(&edit);
    // The copy back leaves the text pointer null in the payload, so the freed tree cannot be
    // reached through it.
    std::memcpy(item->payload, &edit, sizeof edit);
}

void EditObjects(const UndoItem* item, Bool, UndoObjectVisitor visit, void* refcon) {
    if (item->length < sizeof(CaptionEditItem)) return;
    const CaptionEditItem edit = ReadEditItem(item->payload);
    if (edit.caption) visit(edit.caption, refcon);
}

TnqErr ApplyResize(Bool, const UndoItem* items, uint32_t) {
    if (items[0].length < sizeof(CaptionResizeItem)) return 0;
    CaptionResizeItem item;
    std::memcpy(&item, items[0].payload, sizeof item);
    Caption_SwapWidth(nullptr, &item);
    std::memcpy(items[0].payload, &item, sizeof item);
    return 0;
}

void ResizeObjects(const UndoItem* item, Bool, UndoObjectVisitor visit, void* refcon) {
    if (item->length < sizeof(CaptionResizeItem)) return;
    CaptionResizeItem resize;
    std::memcpy(&resize, item->payload, sizeof resize);
    if (resize.caption) visit(resize.caption, refcon);
}

// The width of the caption's text column: its stack's wrap width, or the
// frame's width less the margins when the stack does not wrap.
int32_t ColumnWidth(GObjRef caption) {
    // With a frame from 10 to 210 and a margin of 4, a stack that does not wrap gives 200 - 8 =
    // 192.
    int32_t width = 0;
    MFS_VStack_GetInfo(TextObj_Data(caption)->text, &width, nullptr, nullptr, nullptr);
    if (width < 1) width = int32_t{caption->geomBounds.right} - caption->geomBounds.left - 2 * TextObj_HorizontalMargin();
    return width;
}

}  // namespace

// ---- New captions ---------------------------------------------------------------------------------

TnqErr Caption_NewAtPoint(int32_t x, int32_t y, int32_t width, int32_t) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return 0;
    const GObjPersistent_InternalStruct t = CaptionTemplate(kConstraintFree, kGenusCaption);
    MFS_Style style{};
    MFS_Style_GetDefaultForTextType(&style, kTextTypeCaptions, sketch);
    TextCreationData data{};
    if (!TextObj_MakeCreationData(&data, &style, x, y)) return tnq::kErrOutOfMemory;
    uint16_t status = 0;
    GObjRef caption = GObj_ConstructFromTemplate(&t, &data, 0, 0, nullptr, &status, 0);
    if (!caption) return tnq::kErrOutOfMemory;
    caption->geomExists = 1;
    // Zero asks for an automatic width: a third of the sketch, but ending short of its right edge.
    // In a sketch from 0 to 600, x = 100 gives min(200, 480) = 200, while x = 570 gives min(200,
    // 10) = 10, which is raised to 20. Any other width is used as passed.
    if (width == 0) {
        const INT_Rect& r = sketch->d.sketchRect;
        width = std::min((int32_t{r.right} - r.left) / 3, int32_t{r.right} - x - kRightEdgeRoom);
        if (width < kNarrowestColumn + 1) width = kNarrowestColumn;
    }
    // The width has to be in the stack before the relayout, which flows the text by it.
    MFS_VStack_SetColumns(&TextObj_Data(caption)->text, width, kWrapWidens);
    TextObj_Relayout(caption);
    // A session that could not begin leaves the caption as it is; only a
    // want of memory is reported.
    const TnqErr err = MFSEdit_BeginObjectEdit(caption, 1, 0, 0);
    return err == tnq::kErrOutOfMemory ? err : 0;
}

// ---- Merged text -------------------------------------------------------------------------------------

void Caption_ReturnMergedText(GObjRef merged) {
    if (!merged || merged->d.relation != kConstraintPegged) return;
    // Index 1 is the original text and index 0 the point, as UIC_SplitMerge_actionProc lays them
    // out. The merged text itself is left as it is.
    GObjRef original = GObjList_GetItem(merged->parents, 1);
    if (!original) return;
    Sel_DeselectAll();
    GObj_ChangeHiddenState(original, 0, 1);
    Sel_SelectObject(original);
}

// Answers 1 for anything but a pegged text, null included. For a pegged text the answer is 0
// whether or not the user agrees; agreeing also brings back the original.
Bool Caption_AskUnmerge(GObjRef obj) {
    if (!obj || obj->d.relation != kConstraintPegged) return 1;
    if (TnqErr_Ask(kAlertMergedText, 0, 1)) Caption_ReturnMergedText(obj);
    return 0;
}

void UIC_SplitMerge_actionProc(uint32_t) {
    Sketch* sketch = Sketch_GetCurrent();
    GObjRef latest = sketch ? sketch->firstSelGObj : nullptr;
    GObjRef before = latest ? latest->nextSelGObj : nullptr;
    if (!latest || !before) return;
    // Either selection order works: whichever of the two is the point takes that role and the
    // other must be the text. Two points or two texts fail the check below.
    const Bool latestIsPoint = Genus_IsA(latest->d.genus, kGenusPoint);
    GObjRef point = latestIsPoint ? latest : before;
    GObjRef text = latestIsPoint ? before : latest;
    if (!Genus_IsA(point->d.genus, kGenusPoint) || text->d.kind != kKindText) return;

    const GObjPersistent_InternalStruct t = CaptionTemplate(kConstraintPegged, kGenusCaptionText);
    TextCreationData data{};
    // Its text is one reference: parent 2, the original text, in aspect 0.
    data.text = MFS_NewNode(kMFSChoice, nullptr, reinterpret_cast<void*>(MFSLink_ReferenceRefCon(2, 0)));
    if (!data.text) return;
    data.style = TextObj_Data(text)->classStyle;
    INT_Point at{};
    GObj_PlaceNewText(&at, kKindText);
    data.x = at.x;
    data.y = at.y;
    GObjListHandle parents = 0;
    if (!GObjList_New(2, 2, &parents)) {
        // Construction has not begun, so the node still belongs to this function and must be freed
        // here.
        MFS_DisposeNode(data.text);
        return;
    }
    // The order matters: Caption_ComputePegged reads the point at index 0, and the reference made
    // above counts parents from 1, so its parent 2 is index 1.
    GObjList_Items(parents)[0] = point;
    GObjList_Items(parents)[1] = text;
    uint16_t status = 0;
    GObjRef merged = GObj_ConstructFromTemplate(&t, &data, parents, 0, nullptr, &status, 1);
    if (!merged) return;
    merged->r.style = text->r.style;
    // A reused object keeps the colour it has; a new one takes the colour of the copied style, if
    // that has one.
    if (!ConstructStatus_IsReuse(status)) {
        RGBColorStruct color;
        if (MFS_Style_GetColor(&merged->r.style, &color)) merged->d.color = color;
    }
    Sel_DeselectAll();
    GObj_RecomputeAndRedraw(merged);
    if (!Undo_RecordNewObject(merged, 1, status)) return;
    Sel_SelectObject(merged);
}

// ---- Edits --------------------------------------------------------------------------------------------

TnqErr Caption_ApplyTextEdit(GObjRef obj, MFS_NodeStruct* newText, GObjListHandle parents, GObjListHandle links,
                             int32_t shift) {
    // The item takes over the new text and both lists, so each early exit has to dispose it,
    // including the one for an object that is no text, which still answers 0.
    CaptionEditItem item{obj, newText, parents, links, shift};
    if (!obj || obj->d.kind != kKindText) {
        Caption_DisposeEditItem(&item);
        return 0;
    }
    const UndoDescriptor descriptor{kActionEditCaption, kUndoNameNone, 0, nullptr};
    uint8_t* cursor = nullptr;
    // The record is allocated before the caption is touched, so that running out of memory here
    // leaves the caption unchanged.
    UndoRecord* record = Undo_BeginRecord(&descriptor, 1, sizeof item, &cursor);
    if (!record || !Undo_AddItem(&cursor, kUndoItemCaptionEdit, sizeof item)) {
        Mem_Free(record);
        Caption_DisposeEditItem(&item);
        return tnq::kErrOutOfMemory;
    }
    if (TnqErr err = Caption_SwapEditState(&item)) {
        Mem_Free(record);
        Caption_DisposeEditItem(&item);
        return err;
    }
    // Copied only after the swap, when the item holds the old text, parents and links and the
    // reversed shift, which is what an undo has to put back.
    std::memcpy(cursor, &item, sizeof item);
    Depend_UpdateDescendants(obj);
    return Undo_CommitRecord(record, 0);
}

// Exchanges text, parents, links and position between caption and item, both for the first edit
// and for each undo or redo. The one failure, want of room in the parents' children lists, is
// checked before anything moves, so an error leaves the caption's state and the item as they were.
TnqErr Caption_SwapEditState(CaptionEditItem* item) {
    GObjRef caption = item ? item->caption : nullptr;
    if (!caption || caption->d.kind != kKindText) return 0;
    if (item->parents && !ParentsHaveRoom(item->parents)) return tnq::kErrOutOfMemory;
    TextObjData* t = TextObj_Data(caption);
    std::swap(t->text, item->text);
    // Invalidated while the frame still has its old place, so that the area it leaves is redrawn.
    Sketch_InvalObject(caption);
    caption->geomBounds.left = INT_Saturate16(int64_t{caption->geomBounds.left} + item->shift);
    caption->geomBounds.right = INT_Saturate16(int64_t{caption->geomBounds.right} + item->shift);
    // Negated for the way back: a shift of 12 moves the frame right and is kept as -12, so the
    // next swap moves it left again.
    item->shift = -item->shift;
    // Detaching needs the parent list in place, so the field is cleared only afterwards. The list
    // is not disposed but handed to the item, which owns it until the next swap.
    GObj_DetachFromParents(caption);
    const GObjListHandle taken = caption->parents;
    caption->parents = 0;
    // The presence of parents alone decides relation and genus, so the item need not store either.
    if (item->parents) {
        GObj_SetParents(caption, item->parents);  // the children lists have room
        caption->d.relation = kConstraintCompositeText;
        caption->d.genus = kGenusCaptionText;
        GObj_MoveAfterParents(caption);
    } else {
        caption->d.relation = kConstraintFree;
        caption->d.genus = kGenusCaption;
    }
    item->parents = taken;
    // Links change hands only now, so that the walk below meets text, parents and links of the
    // same state.
    std::swap(t->links, item->links);
    // A referencing caption's entries name its references from here on.
    if (caption->d.relation == kConstraintCompositeText) MFSLink_WalkEntries(2, t->text, caption->parents, t->links);
    if (const GObjOptionalMethods* methods = GObj_KindRow(caption->d.kind).optionalMethods) {
        // A kind may leave this slot empty; the call and the refresh after it are then both
        // skipped.
        if (methods->procs[4]) {
            reinterpret_cast<void (*)(GObjRef)>(methods->procs[4])(caption);
            MFSLink_RefreshCaptionReferences(caption, 0);
        }
    }
    // A tree coming back from the item may still be marked clean from an earlier measuring. It is
    // marked dirty so that the relayout measures it afresh.
    if (t->text && t->text->s.metricsStatus == kMFSMetricsClean) MFS_MarkTreeDirty(t->text);
    TextObj_Relayout(caption);
    Depend_UpdateDescendants(caption);
    return 0;
}

// Frees whatever the item holds at that moment: the new text and lists before a swap, the old ones
// after it. The caption is not touched.
void Caption_DisposeEditItem(CaptionEditItem* item) {
    if (!item) return;
    MFS_DisposeNode(item->text);
    item->text = nullptr;
    GObjList_Dispose(&item->parents);
    GObjList_Dispose(&item->links);
}

// ---- Resizing ------------------------------------------------------------------------------------------

Bool Caption_RecordResize(GObjRef caption) {
    if (!caption || caption->d.kind != kKindText || !TextObj_Data(caption)->text) return 0;
    // Has to be called before the resize, since it stores the present corner and column width.
    // Unlike a text edit, it changes nothing in the caption itself.
    CaptionResizeItem item{caption, caption->geomBounds.top, caption->geomBounds.left, ColumnWidth(caption)};
    const UndoDescriptor descriptor{kActionResizeCaption, kUndoNameNone, 0, nullptr};
    uint8_t* cursor = nullptr;
    UndoRecord* record = Undo_BeginRecord(&descriptor, 1, sizeof item, &cursor);
    if (!record || !Undo_AddItem(&cursor, kUndoItemCaptionResize, sizeof item)) {
        Mem_Free(record);
        return 0;
    }
    std::memcpy(cursor, &item, sizeof item);
    return Undo_CommitRecord(record, 0) == 0;
}

void Caption_SwapWidth(void*, CaptionResizeItem* item) {
    GObjRef caption = item ? item->caption : nullptr;
    if (!caption || caption->d.kind != kKindText) return;
    TextObjData* t = TextObj_Data(caption);
    // Invalidated here for the old frame and again at the end for the new one.
    Sketch_InvalObject(caption);
    if (t->text) {
        const int32_t current = ColumnWidth(caption);
        // A stored width below 1 counts as none, and the present width is kept.
        const int32_t wanted = item->columnWidth < 1 ? current : item->columnWidth;
        const INT_Rect before = caption->geomBounds;
        const int32_t width = int32_t{before.right} - before.left, height = int32_t{before.bottom} - before.top;
        // The frame moves to the stored corner with its size unchanged. A frame at top 10, left
        // 20, 100 wide and 40 high, with an item at top 30, left 50, becomes 30, 50, 70, 150, and
        // the item then holds 10 and 20.
        caption->geomBounds = {item->top, item->left, INT_Saturate16(int64_t{item->top} + height),
                               INT_Saturate16(int64_t{item->left} + width)};
        item->top = before.top;
        item->left = before.left;
        item->columnWidth = current;
        MFS_VStack_SetColumns(&t->text, wanted, kWrapWidens);
    }
    GObj_RelayoutText(caption, 0);
    Sketch_InvalObject(caption);
}

Bool Caption_IsResizable(GObjRef obj) {
    if (!obj || obj->d.kind != kKindText || !obj->arrowSelectable || !Sel_IsSelected(obj)) return 0;
    // A pegged text is left out, as its place is computed from its point.
    return obj->d.relation == kConstraintFree || obj->d.relation == kConstraintCompositeText ? 1 : 0;
}

Bool Caption_HitResizeHandle(GObjRef obj, INT_Point point) {
    if (!Caption_IsResizable(obj)) return 0;
    const INT_Rect& r = obj->geomBounds;
    // The handle lies inside the lower right corner: for bottom 100 and right 200 it starts at top
    // 94, left 194.
    const INT_Rect handle = {INT_Saturate16(int64_t{r.bottom} - kHandleSide), INT_Saturate16(int64_t{r.right} - kHandleSide),
                             r.bottom, r.right};
    return INT_PtInRect(point, &handle);
}

// ---- Compute procedures ------------------------------------------------------------------------------------

void Caption_ComputeComposite(GObjRef obj, GObjRef const*, Bool) {
    Bool stale = 0;
    // When the compute can be skipped but the text is out of date, the flag in the text's data
    // records that and the references are not refreshed now.
    if (GObj_CanSkipCompute(obj, &stale)) {
        if (stale) TextObj_Data(obj)->stale = 1;
        return;
    }
    MFSLink_RefreshCaptionReferences(obj, 1);
}

void Caption_ComputePegged(GObjRef obj, GObjRef const* parents, Bool) {
    GObjRef point = parents ? parents[0] : nullptr;
    // Without a point as first parent there is nothing to centre on, so the text ceases to exist
    // until a later compute finds one.
    if (!point || point->d.kind != kKindPoint) {
        obj->geomExists = 0;
        return;
    }
    const INT_Coord x = INT_RoundToCoord(Point_Data(point)->x), y = INT_RoundToCoord(Point_Data(point)->y);
    Bool stale = 0;
    if (GObj_CanSkipCompute(obj, &stale)) {
        if (stale) TextObj_Data(obj)->stale = 1;
        return;
    }
    // The refresh comes before the centring because changed references can change the size of the
    // frame, which is read next.
    MFSLink_RefreshCaptionReferences(obj, 1);
    INT_Rect& r = obj->geomBounds;
    const int32_t width = int32_t{r.right} - r.left, height = int32_t{r.bottom} - r.top;
    // The frame is centred on the point, the half rounded down: at x = 100 a width of 51 gives
    // left 100 - 25 = 75 and right 126.
    r.left = INT_Saturate16(int32_t{x} - width / 2);
    r.top = INT_Saturate16(int32_t{y} - height / 2);
    r.right = INT_Saturate16(int32_t{r.left} + width);
    r.bottom = INT_Saturate16(int32_t{r.top} + height);
    TextObj_Relayout(obj);
}

// ---- Registration ------------------------------------------------------------------------------------------

void Caption_Register() {
    // Registration takes compute and stream procedures together, so the present stream procedure
    // is fetched and passed back to keep it.
    Construct_RegisterRelationProcs(kConstraintCompositeText, Caption_ComputeComposite,
                                    Construct_GetStreamProc(kConstraintCompositeText));
    Construct_RegisterRelationProcs(kConstraintPegged, Caption_ComputePegged, Construct_GetStreamProc(kConstraintPegged));
    UndoItemKindProcs edit{};
    edit.apply = ApplyEdit;
    edit.dispose = DisposeEdit;
    edit.objects = EditObjects;
    Undo_RegisterItemKind(kUndoItemCaptionEdit, edit);
    // No dispose procedure is set: a resize item holds an object reference and plain numbers, and
    // owns no memory.
    UndoItemKindProcs resize{};
    resize.apply = ApplyResize;
    resize.objects = ResizeObjects;
    Undo_RegisterItemKind(kUndoItemCaptionResize, resize);
}
