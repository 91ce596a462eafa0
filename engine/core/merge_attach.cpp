// Merging onto an object (a point onto a path, a picture onto a point), the
// drag-merge of the arrow tool, and the merge animation.
#include <cmath>
#include <thread>

#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/depend.h"
#include "engine/core/genus.h"
#include "engine/base/intgeom.h"
#include "engine/core/merge.h"
#include "engine/base/mem.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/interact/motion.h"
#include "engine/objects/isect.h"
#include "engine/objects/path.h"
#include "engine/objects/picture.h"
#include "engine/objects/point.h"
#include "platform/os.h"

namespace {

// A picture placed on a point keeps three words in its data thread.
constexpr uint32_t kPictureOnPointThreadWords = 3;
constexpr uint32_t kMaxPathItems = 4;

uint16_t NameOfGenus(uint32_t genus) {
    if (genus == 0 || !Genus_IsKnown(genus)) return kUndoNameNone;
    return static_cast<uint16_t>(2 * genus - 2);
}

// Until the picture kind keeps its placement, a picture's position is the
// top-left corner of its bounds.
RealPoint PictureTopLeft(GObjRef picture) { return {double(picture->geomBounds.left), double(picture->geomBounds.top)}; }

void MovePictureTopLeft(GObjRef picture, RealPoint to) {
    INT_Rect& r = picture->geomBounds;
    const int32_t dx = INT_RoundToCoord(to.x) - r.left;
    const int32_t dy = INT_RoundToCoord(to.y) - r.top;
    Sketch_InvalObject(picture);
    GObj_NotePlacementChange(picture);
    r = {INT_Saturate16(r.top + dy), INT_Saturate16(r.left + dx), INT_Saturate16(r.bottom + dy),
         INT_Saturate16(r.right + dx)};
    Sketch_InvalObject(picture);
}

RealPoint PositionOf(GObjRef obj) {
    if (obj->d.kind == kKindPicture) return PictureTopLeft(obj);
    return {Point_Data(obj)->x, Point_Data(obj)->y};
}

// Moves a point (with its dependents) or a picture.
void MoveTo(GObjRef obj, RealPoint to) {
    if (obj->d.kind == kKindPicture) {
        MovePictureTopLeft(obj, to);
        Depend_UpdateDescendants(obj);
        return;
    }
    Sketch_InvalObject(obj);
    Point_SetLocation(obj, 1, nullptr, 0, to.x, to.y);
    Depend_UpdateDescendants(obj);
}

// The top-left corner that centres the picture's bounds on the point.
RealPoint CentredTopLeft(GObjRef picture, GObjRef point) {
    const INT_Rect& r = picture->geomBounds;
    const double halfWidth = (double(r.right) - r.left) / 2.0;
    const double halfHeight = (double(r.bottom) - r.top) / 2.0;
    return {Point_Data(point)->x - halfWidth, Point_Data(point)->y - halfHeight};
}

void Draw(Sketch* sketch) {
    if (auto flush = Sketch_PlatformProcs().flushInvalRect) flush(sketch, 0);
}

}  // namespace

// ---- Animation ------------------------------------------------------------------------------

int32_t Merge_AnimateTo(GObjRef obj, RealPoint target) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !obj) return 0;
    const RealPoint from = PositionOf(obj);
    const uint64_t start = OS_TickCount();
    int32_t frames = 0;
    for (int32_t step = 1;; ++step) {
        if (step > kMergeAnimationSteps) step = kMergeAnimationSteps;
        const RealPoint at = step == kMergeAnimationSteps
                                 ? target
                                 : RealPoint{from.x + (target.x - from.x) * step / kMergeAnimationSteps,
                                             from.y + (target.y - from.y) * step / kMergeAnimationSteps};
        MoveTo(obj, at);
        Draw(sketch);
        ++frames;
        if (step == kMergeAnimationSteps) break;
        if (OS_UserAborted(kMergeAbortMask)) {
            step = kMergeAnimationSteps - 1;
            continue;
        }
        const uint64_t deadline = start + kMergeAnimationTicksPerStep * uint64_t(frames);
        const uint64_t now = OS_TickCount();
        if (now >= deadline) {
            // Late: go on from the step that is due now, short of the last.
            const uint64_t due = (now - start) / kMergeAnimationTicksPerStep;
            if (due > uint64_t(step)) step = int32_t(due < uint64_t(kMergeAnimationSteps - 1) ? due : kMergeAnimationSteps - 1);
            continue;
        }
        Bool aborted = 0;
        while (!OS_TickDeadlinePassed(deadline)) {
            if (OS_UserAborted(kMergeAbortMask)) {
                aborted = 1;
                break;
            }
            std::this_thread::yield();
        }
        if (aborted) step = kMergeAnimationSteps - 1;
    }
    return frames;
}

// ---- Attach records ----------------------------------------------------------------------------

namespace {

// The words of the data thread an attach gives its (free) object: the path
// class's for a point on a path.  False when the attach does nothing: no
// object or target, or a path without a closest point.
Bool AttachThreadWords(const MergeAttachRecord& record, const PathClassRow** rowOut, uint32_t* wordsOut) {
    *rowOut = nullptr;
    *wordsOut = 0;
    if (!record.obj || !record.target) return 0;
    if (record.relation != kMergeAttachPointOnPath) {
        *wordsOut = kPictureOnPointThreadWords;
        return 1;
    }
    const PathClassRow* row = Path_ClassRow(record.target);
    if (!row || !row->closestPoint || row->parameterItems == 0 || row->parameterItems > kMaxPathItems) return 0;
    *rowOut = row;
    *wordsOut = row->parameterItems;
    return 1;
}

// A free object's lists hold nothing: any list it has is room only, and
// goes when the room is not to be kept.
void ReleaseAttachRoom(GObjRef obj) {
    if (GObjList_Count(obj->parents) == 0) GObjList_Dispose(&obj->parents);
    if (GObjList_Count(obj->dataThread) == 0) GObjList_Dispose(&obj->dataThread);
}

// Room for everything doing the attach adds: the free object's parents
// list and data thread, held by the object as empty lists with room, and
// the object's place in the target's children list.  Each is a few items
// at most, which no trimming of the lists takes back.  100 (the object's
// lists as they were) without memory.
TnqErr SecureAttachRoom(GObjRef obj, GObjRef target, uint32_t words) {
    GObjRef parents[1] = {target};
    if (GObjList_EnsureRoom(&obj->parents, 1) && GObjList_EnsureRoom(&obj->dataThread, words) &&
        Undo_ReserveChildRoom(parents, 1) == 0)
        return 0;
    ReleaseAttachRoom(obj);
    return 100;
}

}  // namespace

TnqErr Merge_SecureAttach(const MergeAttachRecord* record) {
    const PathClassRow* row = nullptr;
    uint32_t words = 0;
    if (!AttachThreadWords(*record, &row, &words)) return 0;
    return SecureAttachRoom(record->obj, record->target, words);
}

TnqErr Merge_ApplyAttach(Bool isUndo, const MergeAttachRecord* record) {
    GObjRef obj = record->obj;
    GObjRef target = record->target;
    if (!obj || !target) return 0;
    const Bool onPath = record->relation == kMergeAttachPointOnPath;
    if (!isUndo) {
        const PathClassRow* row = nullptr;
        uint32_t words = 0;
        if (!AttachThreadWords(*record, &row, &words)) return 0;
        // A step secured the room before it began (Merge_SecureAttach), so
        // that an attach applied after other items cannot fail; a merge
        // being made secures it here, before anything changes.
        if (TnqErr err = SecureAttachRoom(obj, target, words)) return err;
        GObjListHandle parents = obj->parents;
        obj->parents = 0;
        GObjList_SetCount(parents, 1);
        GObjList_Items(parents)[0] = target;
        if (!GObj_SetParents(obj, parents)) {
            ReleaseAttachRoom(obj);
            return 100;
        }
        Sketch_InvalObject(obj);
        GObjList_SetCount(obj->dataThread, words);
        for (uint32_t i = 0; i < words; ++i) GObjList_Items(obj->dataThread)[i] = nullptr;
        obj->d.relation = record->relation;
        if (onPath) {
            obj->d.genus = kGenusPointOnPath;
            const RealPoint from{record->x, record->y};
            RealPoint on{};
            double t = 0.0;
            double items[kMaxPathItems] = {};
            row->closestPoint(target, &from, &on, &t, items);
            Point_SetThreadReals(obj, items, words);
        } else {
            Picture_UpdateAnchoredFlag(obj);
            MovePictureTopLeft(obj, CentredTopLeft(obj, target));
        }
        GObj_Recompute(obj, nullptr, 1);
        Depend_ReorderAfterParents(obj, 1, 0);
        Depend_UpdateDescendants(obj);
    } else {
        Sketch_InvalObject(obj);
        GObj_DetachFromParents(obj);
        GObjList_Dispose(&obj->dataThread);
        GObjList_Dispose(&obj->parents);
        obj->d.relation = kConstraintFree;
        if (obj->d.kind == kKindPicture) {
            MovePictureTopLeft(obj, RealPoint{record->x, record->y});
            Picture_UpdateAnchoredFlag(obj);
        } else {
            obj->d.genus = kGenusPoint;
            Point_SetLocation(obj, 1, nullptr, 0, record->x, record->y);
        }
        Depend_UpdateDescendants(obj);
    }
    GObj_Relayer(obj);
    Sel_DeselectAll();
    if (isUndo) Sel_SelectObject(target);
    Sel_SelectObject(obj);
    return 0;
}

// ---- Merging onto an object ------------------------------------------------------------------------

TnqErr Merge_AttachToObject(GObjRef obj, GObjRef target, uint32_t relation, const RealPoint* dropPosition) {
    if (!obj || !target || obj == target || !GObj_IsLinked(obj) || !GObj_IsLinked(target)) return 0;
    const Bool onPath = relation == kMergeAttachPointOnPath;
    if (!onPath && relation != kMergeAttachPictureOnPoint) return 0;
    MergeAttachRecord record{obj, target, relation, 0, 0.0, 0.0};
    if (onPath) {
        const PathClassRow* row = Path_ClassRow(target);
        if (!row || !row->closestPoint) return 0;
        const RealPoint saved = dropPosition ? *dropPosition : PositionOf(obj);
        record.x = saved.x;
        record.y = saved.y;
        RealPoint on{};
        double t = 0.0;
        double items[kMaxPathItems] = {};
        if (!row->closestPoint(target, &saved, &on, &t, items)) return 0;
        if (!dropPosition) Merge_AnimateTo(obj, on);
    } else {
        const RealPoint saved = PictureTopLeft(obj);
        record.x = saved.x;
        record.y = saved.y;
        if (!dropPosition) Merge_AnimateTo(obj, CentredTopLeft(obj, target));
    }

    MergeWork work;
    TnqErr err = Merge_NewWork(&work) ? 0 : 100;
    Bool attached = 0;
    if (err == 0) err = Merge_ApplyAttach(0, &record);
    if (err == 0) attached = 1;
    if (err == 0) {
        Depend_NumberInListOrder();
        Bool appended = 0;
        err = Merge_FindSelfDrivenLoci(&work, obj, &appended);
        if (err == 0 && appended) err = Merge_ProcessAll(&work, obj);
        Role_ClearSlot(kRoleSlotMerged);
    }
    if (err == 0) err = Merge_CommitUndo(&work, &record, nullptr, NameOfGenus(target->d.genus));
    if (err == 0) {
        Merge_DisposeWork(&work, 0);
        return 0;
    }
    if (attached) {
        Merge_ApplyAttach(1, &record);
        Merge_Revert(&work);
    } else if (!dropPosition) {
        // The animation moved the object: back to where it was.
        MoveTo(obj, RealPoint{record.x, record.y});
    }
    Merge_DisposeWork(&work, 1);
    Sel_DeselectAll();
    if (!dropPosition) {
        Sel_SelectObject(obj);
        Sel_SelectObject(target);
    }
    return err;
}

// ---- Dropping --------------------------------------------------------------------------------------

TnqErr Merge_DropPointOnObjects(GObjRef point, RealPoint dropPosition, GObjRef target1, GObjRef target2,
                                uint32_t relation) {
    if (!point || !target1) return 0;
    Motion_StopForObject(point, 1, 1);
    TnqErr err = 0;
    if (relation == kMergeAttachPointOnPath || relation == kMergeAttachPictureOnPoint) {
        err = Merge_AttachToObject(point, target1, relation, &dropPosition);
    } else if (relation == kConstraintFree) {
        MoveTo(point, dropPosition);
        err = Merge_MergePoints(point, target1, 1, nullptr);
    } else {
        if (!target2) return 0;
        GObjListHandle parents = 0;
        if (!GObjList_New(2, 2, &parents)) return 100;
        GObjList_Items(parents)[0] = target1;
        GObjList_Items(parents)[1] = target2;
        GObjListHandle thread = 0;
        if (relation == kConstraintInterApproxPathStitchedPath_C && !Isect_NearestSolution(target1, target2, dropPosition, &thread)) {
            GObjList_Dispose(&parents);
            return 100;
        }
        uint16_t status = 0;
        GObjRef meet = GObj_Construct(relation, nullptr, parents, thread, 1, 0, &status);
        if (!meet) return 0;
        MergeDroppedObject dropped{nullptr, 0};
        if (!ConstructStatus_IsReuse(status)) {
            dropped = {meet, kUndoItemDroppedObject};
        } else if (ConstructStatus_WasShownAgain(status)) {
            dropped = {meet, kUndoItemDroppedShown};
        }
        if (dropped.obj) GObj_RecomputeAndRedraw(meet);
        MoveTo(point, dropPosition);
        err = Merge_MergePoints(point, meet, 1, dropped.obj ? &dropped : nullptr);
        if (err) {
            // Nothing was recorded: the intersection goes, or hides, again.
            if (dropped.itemKind == kUndoItemDroppedObject) {
                Sel_DeselectObject(meet);
                Sketch_InvalObject(meet);
                GObj_Dispose(meet, 1, 1);
            } else if (dropped.itemKind == kUndoItemDroppedShown) {
                GObj_SetHiddenState(meet, 1, 0);
            }
        }
    }
    if (err == 0) OS_Sound_PlayClick();
    return err;
}
