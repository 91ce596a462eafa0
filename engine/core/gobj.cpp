// The object record's life, recompute, visibility, opacity and the tests
// generic code asks of an object.  The drawing-layer rings are in
// gobj_layer.cpp, the shared parent-group caches in construct_shared.cpp.
//
// Everything here acts on the current sketch: its object list, its arena
// (the parents, children and data-thread handles) and its counters.

#include "engine/core/gobj.h"

#include <cmath>
#include <cstring>

#include "engine/base/intgeom.h"
#include "engine/base/listener.h"
#include "engine/base/mem.h"
#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/pick.h"
#include "engine/core/role.h"
#include "engine/core/sketch.h"
#include "engine/interact/motion.h"
#include "engine/mfs/label.h"
#include "engine/objects/button.h"
#include "engine/objects/picture.h"

namespace {

// Command group 12: hidden objects, Show or Hide Grid.
constexpr uint32_t kGroupHiddenObjects = 12;

// The floor GObj_GetMinimumAlpha gives to objects outside its two exceptions, so that fading
// cannot make an object vanish while its hidden state still says shown.
constexpr float kMinimumAlpha = 0.1f;

// Relations and genera the generic tests ask about.
constexpr uint32_t kRelationIterateImage = 18;
// Meets relation 18 in GObj_HasNeedingDependent: an iterated child makes its pegged parent needed
// whatever the flags of the child's relation say.
constexpr uint32_t kRelationPegged = 104;

// Parents handed to a compute procedure are copied out of the arena when
// there are few, so that a compute that allocates lists cannot move them.
constexpr uint32_t kComputeParentsOnStack = 32;

// Shared by the whole process, not kept per sketch. GObj_CanSkipCompute tells three ranges apart:
// 0, 1, and 2 or more.
int16_t gSamplingDepth = 0;
// While this is null, GObj_MoveAfterParents moves the object alone.
GObjReorderProc gDescendantReorder = nullptr;

// Called at the start of parent changes, so the counter advances even when registration then fails
// and is rolled back. Without a current sketch it does nothing.
void BumpGraphStability() {
    if (Sketch* sketch = Sketch_GetCurrent()) ++sketch->SketchGraphStability;
}

// Both conditions count: an object whose geometry failed to compute is not shown even with hidden
// 0.
Bool IsShown(GObjRef obj) { return obj->geomExists && obj->d.hidden == 0; }

}  // namespace

// ---- Object life ------------------------------------------------------------------

GObjRef GObj_Allocate(uint32_t kind, const GObjPersistent_InternalStruct* templ) {
    // The kind's row sets the size; the clamp below guarantees room for the common record whatever
    // the row holds.
    size_t size = GObj_KindRow(kind).instanceSize;
    if (size < sizeof(GObjectStruct)) size = sizeof(GObjectStruct);
    // Zero-filled, class data included: a kind whose initialisation fails
    // has its dispose procedure run on the class data, which must then hold
    // no stray pointers.
    auto obj = static_cast<GObjRef>(Mem_Allocate(size, kMemZeroFill));
    if (!obj) return nullptr;
    // Null would mean "first in the list" here, and GObj_IsLinked would then take the fresh object
    // for a linked one.
    obj->prevGObj = kNotListed;
    obj->nextGObj = kNotListed;
    obj->nextSelGObj = kNotListed;
    obj->u.layer.previous = kNotListed;
    obj->u.layer.next = kNotListed;
    obj->nextMotionAffected = kNotListed;
    obj->arrowSelectable = 1;
    // GObj_Recompute returns at once for any value other than -1, so a new object must start with
    // it to be computable.
    obj->SObjIndex = -1;
    obj->d.kind = kind;
    // The kind comes from the argument, not from the template, and the template's genus is not
    // copied: it stays 0 until the caller sets it.
    if (templ) {
        obj->d.relation = templ->relation;
        obj->d.isTraced = templ->isTraced;
        obj->d.hidden = templ->hidden;
        obj->d.render = templ->render;
        obj->d.color = templ->color;
        obj->d.alpha = templ->alpha;
        obj->d.layerOrder = templ->layerOrder;
        obj->d.miscFormatFlags = templ->miscFormatFlags;
    } else {
        obj->d.alpha = 1.0f;
        obj->d.layerOrder = kLayerOrderUnassigned;
    }
    return obj;
}

// Consumes the list on each path: attached on success, disposed when it is empty or a registration
// fails. A parent listed twice gets two children entries, which GObj_DetachFromParents later takes
// out one by one.
Bool GObj_SetParents(GObjRef obj, GObjListHandle list) {
    BumpGraphStability();
    const uint32_t count = GObjList_Count(list);
    if (count == 0) {
        GObjList_Dispose(&list);
        obj->parents = 0;
        return 1;
    }
    obj->parents = list;
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef parent = GObjList_GetItem(list, i);
        if (GObjList_Append(&parent->children, obj)) continue;
        // Undo the registrations made so far, latest first, so that each
        // parent's children list is as it was.
        for (uint32_t j = i; j-- > 0;) GObjList_RemoveLast(GObjList_GetItem(list, j)->children, obj);
        GObjList_Dispose(&list);
        obj->parents = 0;
        return 0;
    }
    return 1;
}

// Clears the parents' side only. obj->parents keeps its entries, so a second call would try to
// remove registrations that are already gone; GObj_Dispose frees the list afterwards.
void GObj_DetachFromParents(GObjRef obj) {
    BumpGraphStability();
    // Each entry goes from the end of the parent's list: objects mostly go
    // newest first (undo, closing), and the newest children stand last.
    // The object leaves as many entries as it has parents entries, so which
    // of several equal ones goes first makes no difference.
    const uint32_t count = GObjList_Count(obj->parents);
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef parent = GObjList_GetItem(obj->parents, i);
        GObjList_RemoveLast(parent->children, obj);
    }
}

namespace {

// Takes the object out of the object list; its links become kNotListed.
void UnlinkFromList(Sketch* sketch, GObjRef obj) {
    // The object must be linked, since kNotListed is not null and would be followed as a
    // neighbour. A null neighbour means the sketch's first or last pointer has to move instead.
    GObjRef prev = obj->prevGObj, next = obj->nextGObj;
    if (prev) {
        prev->nextGObj = next;
    } else {
        sketch->firstGObj = next;
    }
    if (next) {
        next->prevGObj = prev;
    } else {
        sketch->lastGObj = prev;
    }
    obj->prevGObj = kNotListed;
    obj->nextGObj = kNotListed;
}

// Puts an unlinked object into the list after `after` (null: first).
void InsertInList(Sketch* sketch, GObjRef obj, GObjRef after) {
    // The successor is read before any link is written. In an empty list it is null, and the
    // object becomes both first and last. Callers must translate kNotListed beforehand, because
    // here it would be followed as an object.
    GObjRef next = after ? after->nextGObj : sketch->firstGObj;
    obj->prevGObj = after;
    obj->nextGObj = next;
    if (after) {
        after->nextGObj = obj;
    } else {
        sketch->firstGObj = obj;
    }
    if (next) {
        next->prevGObj = obj;
    } else {
        sketch->lastGObj = obj;
    }
}

}  // namespace

void GObj_MoveInList(GObjRef obj, GObjRef after) {
    // Unlike in GObj_Link, `after` must be a real object: null does not mean the start of the
    // list, and it is read by the link test.
    if (obj == after || !GObj_IsLinked(obj) || !GObj_IsLinked(after)) return;
    Sketch* sketch = Sketch_GetCurrent();
    // The index relies on list order, so it goes before the order changes.
    GObj_DropPlacementIndex(sketch);
    UnlinkFromList(sketch, obj);
    InsertInList(sketch, obj, after);
}

// Listeners are told before the object enters the list, so during the broadcast GObj_IsLinked
// still answers false. A current sketch is required.
void GObj_Link(GObjRef obj, GObjRef after) {
    Sketch* sketch = Sketch_GetCurrent();
    Listener_Broadcast(&obj->listeningQueue, obj, kObjectLinked);
    ++sketch->SketchGraphStability;
    Role_NoteObjectState(obj, kRoleObjectLinked);

    // Objects linked at the end are the placement index's to take in.
    if (after != kNotListed && after != sketch->lastGObj) GObj_DropPlacementIndex(sketch);
    // In an empty sketch lastGObj is null, so appending turns into inserting at the start.
    InsertInList(sketch, obj, after == kNotListed ? sketch->lastGObj : after);

    GObj_InsertInLayer(obj);
    // Counts state 1 alone; objects hidden by the machinery (2 and up) stay out. GObj_Unlink and
    // GObj_SetHiddenState must keep to the same rule or the count drifts.
    if (obj->d.hidden == 1) ++sketch->numUserHiddenGObjs;
    if (sketch == Sketch_GetFront()) UIC_InvalidateGroup(kGroupHiddenObjects);
}


void GObj_Unlink(GObjRef obj) {
    if (!GObj_IsLinked(obj)) return;
    Sketch* sketch = Sketch_GetCurrent();
    // Listeners, motion and buttons are dealt with while the object is still in the list, the
    // reverse of linking, where the broadcast also comes before the list change.
    Listener_Broadcast(&obj->listeningQueue, obj, kObjectUnlinked);
    Motion_StopForObject(obj, 1, 1);
    Button_UnlinkOnDispose(obj);
    ++sketch->SketchGraphStability;
    // Must precede UnlinkFromList: the placement index has to hear of the change while the object
    // still has its place in the list.
    GObj_NotePlacementChange(obj);
    UnlinkFromList(sketch, obj);
    GObj_RemoveFromLayer(obj);
    if (obj->d.hidden == 1 && sketch->numUserHiddenGObjs > 0) --sketch->numUserHiddenGObjs;
}

// Tears down from the outside in: shared states and label, parents, list and layer, listeners,
// class data, lists, and last the record. The kind's dispose procedure therefore still finds the
// parents and data-thread handles in place.
void GObj_Dispose(GObjRef obj, Bool unlink, Bool freeLists) {
    if (!obj) return;
    const Bool clone = obj->isMultithreadedClone;
    Sketch* sketch = Sketch_GetCurrent();
    GObj_ReleaseSharedStates(obj);
    Label_FreeObjectLabel(obj);
    // A clone never registered with its parents, and the sketch's graph
    // never saw it.
    if (!clone) GObj_DetachFromParents(obj);
    if (unlink) {
        GObj_Unlink(obj);
    } else if (!clone && !(sketch && sketch->numSObjs > 0)) {
        // GObj_Unlink does this clean-up itself, so it is repeated here only when unlinking was
        // not asked for, and not for clones or while the sketch's numSObjs is above 0.
        Motion_StopForObject(obj, 1, 1);
        Button_UnlinkOnDispose(obj);
    }
    if (!clone) Role_NoteObjectState(obj, kRoleObjectDisposed);
    if (!clone) Pick_ForgetObject(obj);
    // Listeners hear of the disposal before the class data goes, and the queue is emptied only
    // after they have been told.
    Listener_Broadcast(&obj->listeningQueue, obj, kObjectDisposed);
    Listener_RemoveAll(&obj->listeningQueue);
    if (GObjObjProc dispose = GObj_KindRow(obj->d.kind).disposeClassData) dispose(obj);
    if (freeLists) {
        GObjList_Dispose(&obj->parents);
        GObjList_Dispose(&obj->children);
        if (!clone) GObjList_Dispose(&obj->dataThread);  // a clone shares its source's
    }
    Mem_Free(obj);
}

void GObj_SetDescendantReorderProc(GObjReorderProc proc) { gDescendantReorder = proc; }

// Restores the rule that parents stand before their children in the object list. With list A, X,
// B, C and X depending on A and C, the result is A, B, C, X.
void GObj_MoveAfterParents(GObjRef obj) {
    Sketch* sketch = Sketch_GetCurrent();
    const uint32_t count = GObjList_Count(obj->parents);
    if (!sketch || count == 0 || !GObj_IsLinked(obj)) return;
    // A mark no walk has handed out yet, cleared again below.
    const uint32_t mark = sketch->maxAffectValue + 1;
    // Marking the parents first lets one walk of the list find the last of them, instead of
    // searching the list once per parent.
    for (uint32_t i = 0; i < count; ++i) GObjList_GetItem(obj->parents, i)->affectUs = mark;
    GObjRef lastParent = nullptr;
    // The walk starts behind the object, so parents already before it are not seen; if all are,
    // lastParent stays null and nothing moves.
    for (GObjRef later = obj->nextGObj; later; later = later->nextGObj) {
        if (later->affectUs == mark) lastParent = later;
    }
    // Marks go back to 0 before the early return, so that none is left behind for a later walk to
    // mistake for its own.
    for (uint32_t i = 0; i < count; ++i) GObjList_GetItem(obj->parents, i)->affectUs = 0;
    if (!lastParent) return;
    UnlinkFromList(sketch, obj);
    InsertInList(sketch, obj, lastParent);
    // The object may now stand behind its own children, which the registered procedure has to put
    // right.
    if (gDescendantReorder) gDescendantReorder(obj);
}

// ---- Recompute and bounds -------------------------------------------------------

void GObj_Recompute(GObjRef obj, INT_Rect* accumulate, Bool full) {
    // Objects being read or written are left untouched, their stability counter included.
    if (obj->SObjIndex != -1) return;
    // Old bounds and existence are kept to decide at the end whether the placement index must be
    // told.
    const INT_Rect bounds = obj->geomBounds;
    const uint8_t existed = obj->geomExists;
    ++obj->constraintStability;
    const uint32_t relation = obj->d.relation;
    uint32_t count = 0;
    GObjRef* items = GObjList_GetItemsAndCount(obj->parents, &count);
    Bool missingParent = 0;
    // Without this flag the compute procedure is called even when some parents do not exist, and
    // has to cope with that itself.
    if (Construct_HasFlag(relation, kConstraintFlagNeedsAllParents)) {
        for (uint32_t i = 0; i < count && !missingParent; ++i) missingParent = !items[i]->geomExists;
    }
    ConstraintComputeProc compute = Construct_GetComputeProc(relation);
    if (missingParent || !compute) {
        obj->geomExists = 0;
    } else {
        // Existence is assumed before the call, so a compute procedure needs to write geomExists
        // only when it finds no geometry.
        obj->geomExists = 1;
        GObjRef onStack[kComputeParentsOnStack];
        if (count <= kComputeParentsOnStack) {
            if (count) std::memcpy(onStack, items, count * sizeof(GObjRef));
            items = onStack;
        }
        compute(obj, count ? items : nullptr, full);
    }
    if (obj->geomExists != existed || !INT_EqualRects(&bounds, &obj->geomBounds)) GObj_NotePlacementChange(obj);
    // Runs whether or not the compute did: the label follows the last
    // geometry either way.
    if (full && obj->l.isShowing && GObj_LabelFollowsGeometry(obj)) Label_AutoPlace(obj);
    // Comes after label placement, so the accumulated area takes in the label's new position.
    if (accumulate) GObj_UnionBounds(accumulate, obj);
}

// Invalidates twice: first the area the object is leaving, then the one it has moved to.
void GObj_RecomputeAndRedraw(GObjRef obj) {
    Sketch_InvalObject(obj);
    GObj_Recompute(obj, nullptr, 1);
    Sketch_InvalObject(obj);
}

// A chain is linked through nextArg and an array ends with a null entry. The link is read after
// the object's recompute, so the chain must stay intact meanwhile.
void GObj_RecomputeAndRedrawList(void* chainOrArray, Bool isChain) {
    if (!chainOrArray) return;
    if (isChain) {
        for (auto obj = static_cast<GObjRef>(chainOrArray); obj; obj = obj->nextArg) GObj_RecomputeAndRedraw(obj);
    } else {
        for (auto array = static_cast<GObjRef*>(chainOrArray); *array; ++array) GObj_RecomputeAndRedraw(*array);
    }
}

void GObj_UnionBounds(INT_Rect* rect, GObjRef obj) {
    if (!IsShown(obj)) return;
    INT_UnionRect(&obj->geomBounds, rect);
    INT_Rect label;
    if (Label_GetRect(obj, &label)) INT_UnionRect(&label, rect);
}

void GObj_RecomputeRecordedList(const GObjRecordedEntry* entries, INT_Rect* rect, Bool keepOld) {
    INT_Rect area;
    INT_SetEmptyRect(&area);
    for (const GObjRecordedEntry* entry = entries; entry && entry->obj; ++entry) {
        // Bit 4 without bit 1 means the bounds are added and the object is not recomputed. So
        // flags 4 takes this branch, while 0, 1 and 5 go on to the recompute.
        if ((entry->flags & 5) == 4) {
            GObj_UnionBounds(&area, entry->obj);
            continue;
        }
        // Adds the bounds from before the recompute, so the vacated area is redrawn too. With
        // keepOld the caller covers that area through rect.
        if (!keepOld) GObj_UnionBounds(&area, entry->obj);
        GObj_Recompute(entry->obj, &area, 1);
    }
    Sketch_InvalRect(&area);
    // On entry rect holds an area the caller wants redrawn as well; on return it holds this pass's
    // area, ready to be passed to the next call.
    if (rect) {
        Sketch_InvalRect(rect);
        *rect = area;
    }
}

int16_t GObj_GetSamplingDepth() { return gSamplingDepth; }

void GObj_SetSamplingDepth(int16_t depth) { gSamplingDepth = depth; }

// At level 0 a shown object is computed. Hidden ones, and any object at level 1, may be skipped
// unless a dependent needs them; a worker clone does not ask its dependents. From level 2 on
// everything is skipped. *stale is only ever set to 1, and only below level 2, so the caller must
// clear it first.
Bool GObj_CanSkipCompute(GObjRef obj, Bool* stale) {
    const int16_t level = gSamplingDepth;
    if (obj->d.hidden == 0 && level == 0) return 0;
    if (level < 2 && !obj->isMultithreadedClone && GObj_HasNeedingDependent(obj)) return 0;
    if (stale && level < 2) *stale = 1;
    return 1;
}

// Searches down the children, depth first. If hidden P has a hidden child S, S has a shown child
// M, and both relations carry the needs-when-shown flag, then M makes S needed and S makes P
// needed. A child whose relation lacks that flag is not searched further.
Bool GObj_HasNeedingDependent(GObjRef obj) {
    const uint32_t count = GObjList_Count(obj->children);
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef child = GObjList_GetItem(obj->children, i);
        const uint32_t relation = child->d.relation;
        if (relation == kRelationIterateImage && obj->d.relation == kRelationPegged) return 1;
        if (Construct_HasFlag(relation, kConstraintFlagNeedsParentsWhenShown) &&
            (child->d.hidden == 0 || GObj_HasNeedingDependent(child))) {
            return 1;
        }
        if (Construct_HasFlag(relation, kConstraintFlagAlwaysNeedsParents)) return 1;
    }
    return 0;
}

// ---- Visibility, opacity, tests -------------------------------------------------

void GObj_SetHiddenState(GObjRef obj, uint32_t state, Bool record) {
    Sketch* sketch = Sketch_GetCurrent();
    // An unlinked object gets the bare field: GObj_Link does the counting when it enters the list.
    if (!GObj_IsLinked(obj) || !sketch) {
        obj->d.hidden = state;
    } else {
        if (sketch == Sketch_GetFront()) UIC_InvalidateGroup(kGroupHiddenObjects);
        Sketch_InvalObject(obj);
        // Told before the field changes, and only when the object crosses between shown and
        // hidden; a step from 1 to 2 moves no text.
        if ((obj->d.hidden == 0) != (state == 0)) GObj_NotePlacementChange(obj);
        const uint32_t old = obj->d.hidden;
        obj->d.hidden = state;
        // Going from 1 to 2 lowers the count and from 2 to 1 raises it, although the object is
        // hidden throughout.
        if (old == 1 && state != 1 && sketch->numUserHiddenGObjs > 0) --sketch->numUserHiddenGObjs;
        if (state == 1 && old != 1) ++sketch->numUserHiddenGObjs;
        if (state == 0) {
            // While hidden, the object may have been skipped by GObj_CanSkipCompute, so its
            // geometry can be out of date. The pass is not full, which leaves the label to the
            // step below.
            if (obj->SObjIndex == -1) GObj_Recompute(obj, nullptr, 0);
            if (obj->l.isShowing && GObj_LabelFollowsGeometry(obj)) {
                Label_AutoPlace(obj);
                Label_RefreshAfterPlacement(obj);
            }
        }
        Sketch_InvalObject(obj);
    }
    if (record) GObj_RecordHiddenChange(obj, state == 0);
    Button_RefreshTogglesOf(obj);
}

// Compares exact states, so 1 to 2 counts as a change, yet a repeated state adds no undo step.
void GObj_ChangeHiddenState(GObjRef obj, uint32_t state, Bool record) {
    if (obj->d.hidden != state) GObj_SetHiddenState(obj, state, record);
}

float GObj_GetMinimumAlpha(GObjRef obj) {
    const GObjKindRow& row = GObj_KindRow(obj->d.kind);
    const uint32_t style = row.styleFlags ? row.styleFlags(obj) : 0;
    // Bit 0 means the interior shows its perimeter, which remains visible when the fill is fully
    // transparent.
    if ((style & kStylePolygonInterior) && (obj->d.miscFormatFlags & 1)) return 0.0f;
    // An angle marker's first class-data word is its arc count.
    if (obj->d.kind == kKindAngleMarker && row.instanceSize >= sizeof(GObjectStruct) + sizeof(int32_t) &&
        *GObj_ClassData<int32_t>(obj) > 0) {
        // The size test comes before the read, because a kind with no class data has no such word
        // behind the record.
        return 0.0f;
    }
    return kMinimumAlpha;
}

float GObj_GetAlpha(GObjRef obj) { return obj->d.alpha; }

Bool GObj_SetAlpha(GObjRef obj, float alpha) {
    const float minimum = GObj_GetMinimumAlpha(obj);
    if (!(alpha >= minimum)) alpha = minimum;  // NaN too
    if (alpha > 1.0f) alpha = 1.0f;
    // Compared after clamping: asking for 0.02 on an object already at its minimum of 0.1 changes
    // nothing, redraws nothing and answers false.
    if (alpha == obj->d.alpha) return 0;
    obj->d.alpha = alpha;
    Sketch_InvalObject(obj);
    return 1;
}

Bool GObj_HitTestAt(GObjRef obj, INT_Point pt) {
    if (!IsShown(obj)) return 0;
    const int32_t half = INT_TruncToInt32(Sketch_HitTolerance() + Sketch_LargestPointExtent());
    INT_Rect square = {pt.y, pt.x, pt.y, pt.x};
    // A negative inset grows the square: with half 4, the point x 100, y 50 becomes x 96 to 104
    // and y 46 to 54. Meeting the bounds only admits the object to its kind's exact test.
    INT_InsetRectClamped(&square, -half, -half);
    if (!INT_RectsIntersect(&square, &obj->geomBounds)) return 0;
    GObjHitTestProc hit = GObj_KindRow(obj->d.kind).hitTest;
    return hit ? hit(pt, obj, 0, 0) : 0;
}

Bool GObj_LabelFollowsGeometry(GObjRef obj) {
    GObjBoolProc follows = GObj_KindRow(obj->d.kind).labelFollowsGeometry;
    return follows && follows(obj);
}

Bool GObj_IsIntersectable(GObjRef obj) {
    const GObjKindRow& row = GObj_KindRow(obj->d.kind);
    switch (row.intersectable) {
    case kIntersectableNo:
        return 0;
    case kIntersectableYes:
        return 1;
    default:
        return row.isIntersectable ? row.isIntersectable(obj) : 0;
    }
}

Bool GObj_IsMotionTarget(GObjRef obj) {
    const uint32_t genus = obj->d.genus;
    if (obj->d.kind == kKindPicture) return Picture_AllowsMoving(obj);
    if (Genus_IsA(genus, kGenusTransformedPicture)) {
        // A transformed picture is governed by its second parent: it may move when that picture
        // allows it.
        GObjRef picture = GObjList_GetItem(obj->parents, 1);
        return picture ? Picture_AllowsMoving(picture) : 0;
    }
    if (Genus_IsA(genus, kGenusGeometric)) return 1;
    // These are compared by number, so a genus merely descended from one of them does not qualify.
    return genus == kGenusParameter || genus == kGenusDistanceParameter || genus == kGenusAngleParameter;
}

// Turns A, B, C into C, B, A by relinking in place. The next link must be saved before it is
// overwritten; an empty chain stays null.
void GObj_ReverseArgChain(GObjRef* chain) {
    GObjRef reversed = nullptr;
    GObjRef obj = *chain;
    while (obj) {
        GObjRef next = obj->nextArg;
        obj->nextArg = reversed;
        reversed = obj;
        obj = next;
    }
    *chain = reversed;
}

Bool Depend_HasAncestor(GObjRef obj, GObjRef other) {
    const uint32_t count = GObjList_Count(obj->parents);
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef parent = GObjList_GetItem(obj->parents, i);
        if (parent == other) return 1;
        // Climbs depth first. A free parent is compared itself but not climbed past, and an object
        // is not counted as its own ancestor.
        if (parent->d.relation != kConstraintFree && Depend_HasAncestor(parent, other)) return 1;
    }
    return 0;
}
