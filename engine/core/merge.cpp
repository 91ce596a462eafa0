// Merging points: the work list, its processing, the replacements' undo
// items and the menu state of Split/Merge.
#include "engine/core/merge.h"

#include <cstring>

#include "engine/base/listener.h"
#include "engine/base/mem.h"
#include "engine/base/pagedarray.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/interact/motion.h"
#include "engine/mfs/label.h"
#include "engine/objects/point.h"
#include "engine/objects/polygon.h"
#include "platform/os.h"

namespace {

// The sketch's listeners hear this when a merge or split changed the graph.
constexpr intptr_t kSketchMergeChanged = 5;
// DoEntry passes this to GObj_UnlinkForUndo; it is the parent-unlinked role value under a second
// name.
constexpr uint32_t kRoleObjectDependentDeleted = kRoleObjectParentUnlinked;


// Page sizes of the work lists (elements).
constexpr uint32_t kWorkPageElements = 64;

// An index equal to the current count asks for the next free slot. That is how the code below
// appends, and there a null result is treated as running out of memory (100). The count is raised
// only once the slot has been filled.
MergeEntry* EntryAt(const MergeWork* work, int64_t i) {
    return static_cast<MergeEntry*>(PagedArray_Element(work->entries, i));
}
MergeReparentRecord* ReparentAt(const MergeWork* work, int64_t i) {
    return static_cast<MergeReparentRecord*>(PagedArray_Element(work->reparents, i));
}
MergeFlip* FlipAt(const MergeWork* work, int64_t i) {
    return static_cast<MergeFlip*>(PagedArray_Element(work->flips, i));
}

Bool IsPoint(GObjRef obj) { return obj && obj->d.kind == kKindPoint; }
Bool IsPicture(GObjRef obj) { return obj && obj->d.kind == kKindPicture; }
Bool IsFree(GObjRef obj) { return obj && obj->d.relation == kConstraintFree; }
// Unlike the tests above, this one reads the object without a null check, so the caller must pass
// a real object.
Bool IsLocus(GObjRef obj) {
    return obj->d.relation == kConstraintGeomLocus || obj->d.relation == kConstraintCustomTransformedPath;
}

// Replaces every occurrence of `from` in the object's parents by `to`.
void ReplaceParent(GObjRef obj, GObjRef from, GObjRef to) {
    // The array is edited in place, so the length and the order of the parents stay as they are.
    // The children lists of `from` and `to` are not touched; DoEntry and UndoEntry keep those in
    // step themselves.
    uint32_t count = 0;
    GObjRef* items = GObjList_GetItemsAndCount(obj->parents, &count);
    for (uint32_t i = 0; i < count; ++i)
        if (items[i] == from) items[i] = to;
}

// Whether the list names some object twice.
Bool ListsSomeObjectTwice(GObjListHandle list) {
    // This matters for undo. A child with parents {X, Y} becomes {Y, Y} when X is replaced by Y,
    // and swapping Y back to X would give {X, X}. Such a child needs its saved parents list; a
    // child with {X, P} does not.
    uint32_t count = 0;
    GObjRef* items = GObjList_GetItemsAndCount(list, &count);
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t j = i + 1; j < count; ++j)
            if (items[i] == items[j]) return 1;
    return 0;
}

// Whether the object occurs in the list after position i.
Bool OccursAfter(GObjListHandle list, uint32_t i, GObjRef obj) {
    const uint32_t count = GObjList_Count(list);
    for (uint32_t j = i + 1; j < count; ++j)
        if (GObjList_GetItem(list, j) == obj) return 1;
    return 0;
}


// Runs after each change to a parents list here, because the genus of a polygon built from points
// has to be worked out again from its new parents. Objects with another relation are left alone.
void RederivePolygonGenus(GObjRef obj) {
    if (obj->d.relation == kConstraintPolygonFromPoints) Polygon_UpdateGenus(obj);
}

// ---- One entry, forward and back --------------------------------------------------

// Doing (X -> Y): X's children take Y in X's place and X leaves the sketch
// for the history, keeping its children list for the way back.
TnqErr DoEntry(const MergeEntry& entry) {
    // A null replacement means that x just leaves the sketch. Its children then still name x as a
    // parent; Merge_ProcessReplacement has queued entries of their own for them.
    GObjRef x = entry.obj;
    GObjRef y = entry.replacement;
    if (!x) return 0;
    if (y) {
        // Room first, so that nothing changes when memory runs out.
        if (!GObjList_EnsureRoom(&y->children, GObjList_Count(x->children))) return 100;
        // The replacement ends with the smaller hidden value of the two: x at 0 and y at 2 gives
        // 0, while x at 1 and y at 0 leaves y at 0. UndoEntry sets the old value again from
        // entry.hidden.
        if (y->d.hidden > x->d.hidden) GObj_SetHiddenState(y, x->d.hidden, 0);
        // A child standing twice in x->children is appended twice to y->children. The first pass
        // has already changed all its mentions of x, so the second ReplaceParent finds nothing to
        // do, but the number of links stays the same.
        for (uint32_t i = 0; i < GObjList_Count(x->children); ++i) {
            GObjRef child = GObjList_GetItem(x->children, i);
            ReplaceParent(child, x, y);
            GObjList_Append(&y->children, child);
            RederivePolygonGenus(child);
        }
    }
    // The children list is taken off x during the unlinking, so that GObj_UnlinkForUndo meets an
    // object without children, and is put back afterwards. UndoEntry reads this kept list to know
    // which children to reclaim.
    GObjListHandle children = x->children;
    x->children = 0;
    x->inSketchMergedProxy = y;
    GObj_UnlinkForUndo(x, kRoleObjectDependentDeleted);
    x->children = children;
    // Only now does y have its full set of children, so the list order, the polygon genera and the
    // labels that hang on it are brought up to date here, once, and not per child.
    if (y) {
        Depend_ReorderAfterParents(y, 0, 0);
        Polygon_UpdateDependentGenera(y);
        Label_RelabelDependents(y);
    }
    return 0;
}

// Undoing (X -> Y): X comes back and takes its children back from Y.
TnqErr UndoEntry(const MergeEntry& entry) {
    GObjRef x = entry.obj;
    GObjRef y = entry.replacement;
    if (!x) return 0;
    // The list is detached for the same reason as in DoEntry, and it goes back on x before the
    // error test, so a failed restore still leaves x with its children on record. At that point y
    // has not been touched.
    GObjListHandle children = x->children;
    x->children = 0;
    const TnqErr err = GObj_ResetRestoredState(x);
    x->children = children;
    if (err) return err;
    x->inSketchMergedProxy = nullptr;
    if (y) {
        // entry.hidden is the hidden state y had when the entry was queued, before DoEntry could
        // lower it.
        if (y->d.hidden != entry.hidden) GObj_SetHiddenState(y, entry.hidden, 0);
        for (uint32_t i = 0; i < GObjList_Count(x->children); ++i) {
            GObjRef child = GObjList_GetItem(x->children, i);
            // This turns every mention of y into x, including one the child had before the merge.
            // A child that was {X, Y} comes out as {X, X}, which RestoreReparents corrects later
            // from its saved list.
            ReplaceParent(child, y, x);
            GObjList_Remove(y->children, child, 1);
            RederivePolygonGenus(child);
        }
    }
    // x has its children again, so the order and everything derived from x is refreshed; y has
    // lost children and gets its own refresh below.
    Depend_ReorderAfterParents(x, 1, 0);
    Polygon_UpdateDependentGenera(x);
    Label_RelabelDependents(x);
    if (y) {
        Polygon_UpdateDependentGenera(y);
        Label_RelabelDependents(y);
    }
    return 0;
}

// Records read in place, from an aligned array or from an undo item's
// payload (items are not aligned): applying an item then needs no memory.
template <typename T>
struct Packed {
    // Start of the first record. The bytes are not owned and no count is kept, so each user
    // carries the count beside it. Reading an element gives a copy, and changing that copy does
    // not alter the stored record.
    const void* bytes;
    T operator[](uint32_t i) const { return Mem_Load<T>(static_cast<const uint8_t*>(bytes) + size_t(i) * sizeof(T)); }
};

// Runs after the entries have been undone, since UndoEntry would otherwise overwrite the parents
// restored here. The saved items are copied into the object's existing list, and the record keeps
// its own handle.
void RestoreReparents(Packed<MergeReparentRecord> records, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const MergeReparentRecord record = records[i];
        GObjRef obj = record.obj;
        uint32_t savedCount = 0;
        GObjRef* saved = GObjList_GetItemsAndCount(record.parents, &savedCount);
        uint32_t currentCount = 0;
        GObjRef* current = GObjList_GetItemsAndCount(obj->parents, &currentCount);
        // The copy is made only between lists of equal length, which keeps it inside the current
        // array. If the saved list has no items or the counts differ, the object keeps the parents
        // it has.
        if (!saved || savedCount != currentCount) continue;
        std::memcpy(current, saved, size_t{savedCount} * sizeof(GObjRef));
        RederivePolygonGenus(obj);
    }
}

Bool IsShownAndExists(GObjRef obj) { return obj && GObj_IsLinked(obj) && obj->d.hidden == 0 && obj->geomExists; }

// Declared ahead because the public wrapper below calls it before its definition. The wrapper
// passes aligned arrays and ApplyReplacementsItem passes undo payloads; both go through the same
// code.
TnqErr ApplyReplacements(Bool isUndo, Packed<MergeEntry> entries, uint32_t count, Packed<MergeReparentRecord> reparents,
                         uint32_t reparentCount, Bool select);

}  // namespace

// ---- Applying replacements ------------------------------------------------------------

TnqErr Merge_ApplyReplacements(Bool isUndo, const MergeEntry* entries, uint32_t count,
                               const MergeReparentRecord* reparents, uint32_t reparentCount, Bool select) {
    return ApplyReplacements(isUndo, Packed<MergeEntry>{entries}, count, Packed<MergeReparentRecord>{reparents},
                             reparentCount, select);
}

namespace {

TnqErr ApplyReplacements(Bool isUndo, Packed<MergeEntry> entries, uint32_t count, Packed<MergeReparentRecord> reparents,
                         uint32_t reparentCount, Bool select) {
    Sketch* sketch = Sketch_GetCurrent();
    // Nothing is counted or broadcast for an empty step. The test also guarantees that entries[0],
    // which decides several cases further down, can be read.
    if (!sketch || count == 0) return 0;
    ++sketch->SketchGraphStability;
    // Doing runs the entries in order, undoing in reverse; a failure puts
    // back the entries already run, so the sketch is as it was.
    for (uint32_t k = 0; k < count; ++k) {
        // With three entries, undoing visits 2, 1, 0. A later entry may act on an object that an
        // earlier one gave children to, so the last change has to be taken back first.
        const uint32_t i = isUndo ? count - 1 - k : k;
        const TnqErr err = isUndo ? UndoEntry(entries[i]) : DoEntry(entries[i]);
        if (err == 0) continue;
        // The entries before k are reversed from the latest to the earliest. If undoing four
        // entries fails at k = 2, entries 3 and 2 have been undone, and this loop does 2 again and
        // then 3.
        for (uint32_t j = k; j-- > 0;) {
            const uint32_t back = isUndo ? count - 1 - j : j;
            if (isUndo) {
                DoEntry(entries[back]);
            } else {
                UndoEntry(entries[back]);
            }
        }
        return err;
    }
    // All entries must be back before the saved parents are written. When doing, the records are
    // ignored, because DoEntry makes the parent changes itself.
    if (isUndo) RestoreReparents(reparents, reparentCount);

    // The first entry speaks for the whole step: without a replacement it is a removal, not a
    // merge. The link test picks the objects that are in the sketch, and those are computed anew.
    if (!entries[0].replacement) {
        for (uint32_t i = 0; i < count; ++i)
            if (entries[i].obj && GObj_IsLinked(entries[i].obj)) GObj_Recompute(entries[i].obj, nullptr, 1);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The object that should be in the sketch after this step: the old one after undo, the
        // replacement after doing. A replacement may itself have been replaced by a later entry,
        // hence the link test.
        GObjRef standing = isUndo ? entries[i].obj : entries[i].replacement;
        if (!standing || !GObj_IsLinked(standing)) continue;
        Label_RelabelDependents(standing);
        Depend_UpdateDescendants(standing);
    }
    // Only the first entry is selected, as it is the one that started the merge. Undo selects both
    // its object and its replacement, so the pair stands selected again. Single entries run by
    // Merge_ProcessReplacement and Merge_Revert pass 0 here.
    if (select && entries[0].replacement) {
        GObjRef first = isUndo ? entries[0].obj : entries[0].replacement;
        if (IsShownAndExists(first)) Sel_SelectObject(first);
        if (isUndo && IsShownAndExists(entries[0].replacement)) Sel_SelectObject(entries[0].replacement);
    }
    // Sent once per call and after all changes, so that listeners see the finished graph. The
    // failure path above returns without it.
    Listener_Broadcast(&sketch->listeningQueue, sketch, kSketchMergeChanged);
    return 0;
}

}  // namespace

// ---- Flipping --------------------------------------------------------------------------

Bool Merge_FlipOrientation(GObjRef obj) {
    if (!obj) return 0;
    // The result says whether something was flipped. The two intersection relations simply trade
    // places, so a second flip restores the first; relations not listed here are left as they are
    // and give 0.
    switch (obj->d.relation) {
    case kConstraintIntersection1:
        obj->d.relation = kConstraintIntersection2;
        return 1;
    case kConstraintIntersection2:
        obj->d.relation = kConstraintIntersection1;
        return 1;
    case kConstraintPointOnPath: {
        // The parameter is mirrored within 0 to 1, so 0.25 becomes 0.75. The result is that of the
        // store, which means 0 can also stand for a value that could not be set.
        const double t = 1.0 - Point_ThreadReal(obj, 0);
        return Point_SetThreadReals(obj, &t, 1);
    }
    default:
        return 0;
    }
}

// One call flips and the next flips back, so the same routine serves undo, redo and Merge_Revert
// without being told the direction.
void Merge_ApplyFlips(MergeFlip* flips, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef obj = flips[i].obj;
        if (!obj) continue;
        // Say the record holds 0.25 and the point is now at 0.75. After the exchange the point is
        // at 0.25 and the record holds 0.75 for the next call. Computing 1 - t again could lose
        // the last bits to rounding.
        if (obj->d.relation == kConstraintPointOnPath) {
            // An exchange, so that undo and redo give the parameter back exactly.
            const double now = Point_ThreadReal(obj, 0);
            Point_SetThreadReals(obj, &flips[i].parameter, 1);
            flips[i].parameter = now;
        } else {
            Merge_FlipOrientation(obj);
        }
        // An object held only by the history keeps its flipped value, but there is nothing in the
        // sketch to update for it.
        if (GObj_IsLinked(obj)) Depend_UpdateDescendants(obj);
    }
}

TnqErr Merge_FlipDependents(MergeWork* work, GObjRef obj) {
    for (uint32_t i = 0; i < GObjList_Count(obj->children); ++i) {
        GObjRef child = GObjList_GetItem(obj->children, i);
        // A child listing obj twice is flipped once.
        if (GObjList_IndexOf(obj->children, child) != static_cast<int64_t>(i)) continue;
        // The construct table gives the position of the one parent whose direction counts for this
        // relation. The child is passed over unless obj stands in exactly that position.
        const uint16_t mergeParent = Construct_Row(child->d.relation).mergeParent;
        if (mergeParent == kMergeParentNone || GObjList_GetItem(child->parents, mergeParent) != obj) continue;
        // Deeper dependents come first, and also through a child that cannot itself be flipped.
        // The slot below must be fetched after this call, because the recursion may have taken
        // slots and raised flipCount.
        if (TnqErr err = Merge_FlipDependents(work, child)) return err;
        const uint32_t relation = child->d.relation;
        if (relation != kConstraintIntersection1 && relation != kConstraintIntersection2 &&
            relation != kConstraintPointOnPath)
            continue;
        // The slot is secured before the flip, so no flip can happen that Merge_Revert would not
        // know about. flipCount goes up only when the flip has succeeded and the record is filled.
        MergeFlip* slot = FlipAt(work, work->flipCount);
        if (!slot) return 100;
        // Only a point on a path has a parameter to remember. For intersections the 0.0 is never
        // read, since Merge_ApplyFlips just swaps their relation.
        const double before = relation == kConstraintPointOnPath ? Point_ThreadReal(child, 0) : 0.0;
        if (!Merge_FlipOrientation(child)) return 100;
        *slot = MergeFlip{child, before};
        ++work->flipCount;
    }
    return 0;
}

// ---- The work list -----------------------------------------------------------------------

Bool Merge_NewWork(MergeWork* work) {
    *work = MergeWork{};
    // Either all three lists exist or the work is disposed and left empty. No records have been
    // made yet, so the disposal passes 0 for the saved parents.
    work->entries = PagedArray_New(sizeof(MergeEntry), 0, kWorkPageElements, kMemZeroFill);
    work->reparents = PagedArray_New(sizeof(MergeReparentRecord), 0, kWorkPageElements, kMemZeroFill);
    work->flips = PagedArray_New(sizeof(MergeFlip), 0, kWorkPageElements, kMemZeroFill);
    if (work->entries && work->reparents && work->flips) return 1;
    Merge_DisposeWork(work, 0);
    return 0;
}

// The work owns the saved parents lists until Merge_CommitUndo moves them into the undo record or
// frees them. Pass 1 while the work still holds them and 0 after a commit.
void Merge_DisposeWork(MergeWork* work, Bool freeSavedParents) {
    if (freeSavedParents && work->reparents) {
        for (int64_t i = 0; i < work->reparentCount; ++i) GObjList_Dispose(&ReparentAt(work, i)->parents);
    }
    PagedArray_Dispose(work->entries);
    PagedArray_Dispose(work->reparents);
    PagedArray_Dispose(work->flips);
    *work = MergeWork{};
}

TnqErr Merge_AddReplacement(MergeWork* work, int64_t current, GObjRef obj, GObjRef replacement) {
    // The first decision for an object stands: if it already waits in the list, the new request is
    // dropped and 0 is returned. Entries up to `current` are not searched. With -1, as for the
    // first entry of a merge, the whole list is.
    for (int64_t j = current + 1; j < work->entryCount; ++j)
        if (EntryAt(work, j)->obj == obj) return 0;
    // Follow the replacement to where it ends up; each entry is passed at
    // most once, so a chain can never loop.
    for (int64_t steps = 0; replacement && steps < work->entryCount; ++steps) {
        int64_t found = -1;
        for (int64_t j = 0; j < work->entryCount && found < 0; ++j)
            if (EntryAt(work, j)->obj == replacement) found = j;
        if (found < 0) break;
        replacement = EntryAt(work, found)->replacement;
    }
    // A chain that leads back to the object itself asks for no change, so no entry is made.
    // Callers that need to know whether one was added must compare entryCount.
    if (replacement == obj) return 0;
    // The replacement's hidden state is stored as it is now, because DoEntry may lower it when the
    // entry runs and UndoEntry needs the earlier value.
    MergeEntry* entry = EntryAt(work, work->entryCount);
    if (!entry) return 100;
    *entry = MergeEntry{obj, replacement, replacement ? replacement->d.hidden : 0, 0};
    ++work->entryCount;
    return 0;
}

namespace {

// The child's fate when its parent x becomes y.
TnqErr ProcessChild(MergeWork* work, int64_t index, GObjRef child, GObjRef x, GObjRef y) {
    // The question is asked on a copy of the parents in which x is already y. The child's real
    // list stays unchanged until the entry for x is applied, so this function only queues work,
    // flips dependents and saves the old parents.
    GObjListHandle rebuilt = 0;
    if (!GObjList_Copy(child->parents, &rebuilt)) return 100;
    {
        uint32_t count = 0;
        GObjRef* items = GObjList_GetItemsAndCount(rebuilt, &count);
        for (uint32_t i = 0; i < count; ++i)
            if (items[i] == x) items[i] = y;
    }
    TnqErr err = 0;
    const uint32_t relation = child->d.relation;
    Bool reversed = 0;
    // Looks for an object that already has the parents the child is about to get. If one exists,
    // the child would be a second copy of it and is replaced by it.
    GObjRef duplicate = GObj_FindDuplicate(Construct_Row(relation).duplicateCategory, rebuilt, child->dataThread,
                                           relation, nullptr, child->d.hidden >= 2, &reversed);
    // The search may come back with the child itself, which is no duplicate.
    if (duplicate == child) duplicate = nullptr;
    if (duplicate) {
        err = Merge_AddReplacement(work, index, child, duplicate);
        // The duplicate matches but runs the other way, so a point at 0.25 on the child belongs at
        // 0.75 on the duplicate. The dependents are flipped now, while they still hang on the
        // child.
        if (err == 0 && reversed) err = Merge_FlipDependents(work, child);
    } else {
        uint32_t count = 0;
        GObjRef* items = GObjList_GetItemsAndCount(rebuilt, &count);
        // Reached when two parents that must differ have become one. A segment on x and y now has
        // the parents {y, y} and can no longer stand, so it is queued for removal.
        if (!Construct_ParentsDistinct(relation, items, count)) {
            // A segment or circle that collapses takes its midpoints and
            // the points on it to the point it collapses to.
            GObjRef collapsedTo = GObjList_GetItem(rebuilt, 0);
            // These grandchildren are queued ahead of the child's own removal, which would
            // otherwise take them with it. For a segment {y, y} the first rebuilt parent is y, so
            // they all go to y. Other children of the child get no replacement.
            if (relation == kConstraintSegment || relation == kConstraintCircleFromTwoPoints) {
                for (uint32_t i = 0; i < GObjList_Count(child->children) && err == 0; ++i) {
                    GObjRef grandchild = GObjList_GetItem(child->children, i);
                    const uint32_t r = grandchild->d.relation;
                    if (r == kConstraintPointOnPath || r == kConstraintMidpoint)
                        err = Merge_AddReplacement(work, index, grandchild, collapsedTo);
                }
            }
            if (err == 0) err = Merge_AddReplacement(work, index, child, nullptr);
        }
    }
    GObjList_Dispose(&rebuilt);
    // The mark ensures one record per child, however many of its parents are replaced during the
    // merge. The saved list is therefore the one from before the first change; a later copy would
    // already contain replacements.
    if (err == 0 && !Role_ObjectHasRole(kRoleSlotMerged, child)) {
        MergeReparentRecord* record = ReparentAt(work, work->reparentCount);
        GObjListHandle saved = 0;
        if (!record || !GObjList_Copy(child->parents, &saved)) return 100;
        *record = MergeReparentRecord{child, saved};
        // Counted only when the record is complete, since Merge_Revert and Merge_DisposeWork read
        // and free the list of every counted record.
        ++work->reparentCount;
        Role_SetMarkedObject(kRoleSlotMerged, child, nullptr, 0);
    }
    return err;
}

}  // namespace

TnqErr Merge_ProcessReplacement(MergeWork* work, int64_t index) {
    // Taken by value, because the loop below appends to the same list while this entry is in use.
    const MergeEntry entry = *EntryAt(work, index);
    GObjRef x = entry.obj;
    GObjRef y = entry.replacement;
    // This loop queues entries for the children and leaves x->children as it is; the children move
    // to y only in the call at the end. If x goes without a replacement, all its children are
    // queued for removal.
    for (uint32_t i = GObjList_Count(x->children); i-- > 0;) {
        GObjRef child = GObjList_GetItem(x->children, i);
        // A child that lists x more than once is looked at once, at its last place.
        if (!child || OccursAfter(x->children, i, child)) continue;
        const TnqErr err = y ? ProcessChild(work, index, child, x, y) : Merge_AddReplacement(work, index, child, nullptr);
        if (err) return err;
    }
    const GObjKindRow& row = GObj_KindRow(x->d.kind);
    // Done before x leaves the sketch, and only when x's label state is 2 or more while y's is 1
    // or less. The call is made for its effect on y; the returned text is not used.
    if (row.labelFollowsGeometry && row.labelFollowsGeometry(x) && x->l.state >= 2 && y && y->l.state <= 1)
        Label_GetTextPtr(y, 2, nullptr);
    const TnqErr err = Merge_ApplyReplacements(0, &entry, 1, nullptr, 0, 0);
    // The first appliedCount entries are exactly those in effect. An entry that failed is not
    // counted, so Merge_Revert does not try to undo it.
    if (err == 0) work->appliedCount = index + 1;
    return err;
}

TnqErr Merge_FindSelfDrivenLoci(MergeWork* work, GObjRef obj, Bool* appended) {
    *appended = 0;
    GObjRef* descendants = Depend_DescendantsArray(obj);
    if (!descendants) return 100;
    TnqErr err = 0;
    // The array ends with a null, and starting one further on leaves out its first element.
    for (GObjRef* at = descendants + 1; *at && err == 0; ++at) {
        GObjRef locus = *at;
        if (!IsLocus(locus)) continue;
        GObjRef path = GObjList_GetItem(locus->parents, 1);
        GObjRef driver = GObjList_GetItem(locus->parents, 2);
        if (!path || !driver) continue;
        // The locus must go if its driver lies among the objects its path is built from. The
        // search walks up from the path and notes whether it comes across the driver.
        struct Search {
            GObjRef driver;
            uint32_t mark;
            Bool met;
        } search{driver, Depend_NewMark(), 0};
        Depend_WalkParents(
            0, path,
            [](GObjRef visited, void* refcon) -> Bool {
                auto* s = static_cast<Search*>(refcon);
                if (visited == s->driver) s->met = 1;
                // Returning 0 stops the walk from going further up from this object. The mark
                // keeps an ancestor reached by two routes from being followed twice, and once the
                // driver is met nothing more is followed.
                if (s->met || visited->affectUs == s->mark) return 0;
                visited->affectUs = s->mark;
                return 1;
            },
            &search);
        if (!search.met) continue;
        // Merge_AddReplacement also returns 0 when the locus is already queued. Only a grown count
        // is reported; otherwise Merge_ProcessAll would go round again with nothing new to do.
        const int64_t before = work->entryCount;
        err = Merge_AddReplacement(work, work->appliedCount - 1, locus, nullptr);
        if (work->entryCount > before) *appended = 1;
    }
    Mem_Free(descendants);
    return err;
}

TnqErr Merge_ProcessAll(MergeWork* work, GObjRef standing) {
    for (;;) {
        Depend_NumberInListOrder();
        // Processing an entry can append more, so both counts are read afresh each time and the
        // loop ends when the list has been caught up with.
        while (work->appliedCount < work->entryCount) {
            if (TnqErr err = Merge_ProcessReplacement(work, work->appliedCount)) return err;
        }
        // Without a standing object in the sketch there are no descendants to search. Otherwise
        // each further round needs a newly queued locus, whose removal may in turn queue what
        // depends on it.
        if (!standing || !GObj_IsLinked(standing)) return 0;
        Bool appended = 0;
        if (TnqErr err = Merge_FindSelfDrivenLoci(work, standing, &appended)) return err;
        if (!appended) return 0;
    }
}

void Merge_Revert(MergeWork* work) {
    // The entries go back first, newest to oldest, one by one and without records or selection.
    // The saved parents follow, since undoing an entry can leave {X, X} where {X, Y} belongs, and
    // the flips come last.
    for (int64_t i = work->appliedCount; i-- > 0;) Merge_ApplyReplacements(1, EntryAt(work, i), 1, nullptr, 0, 0);
    work->appliedCount = 0;
    for (int64_t i = 0; i < work->reparentCount; ++i) {
        MergeReparentRecord* record = ReparentAt(work, i);
        RestoreReparents(Packed<MergeReparentRecord>{record}, 1);
        // The lists are freed here and the count is set to 0 below, so a later Merge_DisposeWork
        // with freeSavedParents set has none left to free.
        GObjList_Dispose(&record->parents);
    }
    work->reparentCount = 0;
    for (int64_t i = work->flipCount; i-- > 0;) Merge_ApplyFlips(FlipAt(work, i), 1);
    work->flipCount = 0;
}

TnqErr Merge_CommitUndo(MergeWork* work, const MergeAttachRecord* attach, const MergeDroppedObject* dropped,
                        uint16_t nameIndex) {
    // The records to keep: those whose object now lists a parent twice.
    int64_t keptReparents = 0;
    // For the other children, swapping the replacement back to the old object restores the parents
    // exactly, so their records need not go into the history.
    for (int64_t i = 0; i < work->reparentCount; ++i)
        if (ListsSomeObjectTwice(ReparentAt(work, i)->obj->parents)) ++keptReparents;
    constexpr int64_t kMaxEntries = kUndoItemMaxLength / sizeof(MergeEntry);
    constexpr int64_t kMaxReparents = kUndoItemMaxLength / sizeof(MergeReparentRecord);
    constexpr int64_t kMaxFlips = kUndoItemMaxLength / sizeof(MergeFlip);
    // Each kind of record goes into a single undo item of limited length. Too many of any kind
    // fails with 100 before anything is written, which leaves the work whole for Merge_Revert.
    if (work->entryCount > kMaxEntries || keptReparents > kMaxReparents || work->flipCount > kMaxFlips)
        return 100;
    const Bool withEntries = work->entryCount > 0;
    // The number of items and the payload bytes are fixed before the record is opened. These
    // conditions must match the ones used for writing below, or the record would have the wrong
    // size.
    uint32_t items = 0;
    size_t bytes = 0;
    if (attach) {
        ++items;
        bytes += sizeof(MergeAttachRecord);
    }
    if (withEntries) {
        ++items;
        bytes += size_t(work->entryCount) * sizeof(MergeEntry);
    }
    if (withEntries && keptReparents > 0) {
        ++items;
        bytes += size_t(keptReparents) * sizeof(MergeReparentRecord);
    }
    if (work->flipCount > 0) {
        ++items;
        bytes += size_t(work->flipCount) * sizeof(MergeFlip);
    }
    if (dropped && dropped->obj) {
        ++items;
        bytes += sizeof(GObjRef);
    }
    UndoDescriptor descriptor{kMergeActionMergePoints, nameIndex, 0, nullptr};
    uint8_t* cursor = nullptr;
    // From here the items are written one behind the other at the cursor. Until this call succeeds
    // the work still owns all its lists.
    UndoRecord* record = Undo_BeginRecord(&descriptor, items, bytes, &cursor);
    if (!record) return 100;

    if (attach) {
        Undo_AddItem(&cursor, kUndoItemAttach, sizeof(MergeAttachRecord));
        Mem_Store(cursor, *attach);
        cursor += sizeof(MergeAttachRecord);
    }
    if (withEntries) {
        Undo_AddItem(&cursor, kUndoItemReplacements, uint32_t(work->entryCount * sizeof(MergeEntry)));
        for (int64_t i = 0; i < work->entryCount; ++i, cursor += sizeof(MergeEntry)) Mem_Store(cursor, *EntryAt(work, i));
    }
    // This item must come directly after the replacements, because SpanReplacements looks only at
    // the next item when it decides whether the two belong together.
    if (withEntries && keptReparents > 0)
        Undo_AddItem(&cursor, kUndoItemReparents, uint32_t(keptReparents * sizeof(MergeReparentRecord)));
    // Runs even when no re-parent item was opened, because the lists of the records not kept must
    // be freed here. The test is the same as in the count above, so as many records are stored as
    // were announced.
    for (int64_t i = 0; i < work->reparentCount; ++i) {
        MergeReparentRecord* saved = ReparentAt(work, i);
        if (withEntries && ListsSomeObjectTwice(saved->obj->parents)) {
            // Storing the record hands its parents list to the undo item;
            // Merge_DisposeReparentRecords frees it when the item goes.
            Mem_Store(cursor, *saved);
            cursor += sizeof(MergeReparentRecord);
        } else {
            GObjList_Dispose(&saved->parents);
        }
    }
    work->reparentCount = 0;
    if (work->flipCount > 0) {
        Undo_AddItem(&cursor, kUndoItemFlips, uint32_t(work->flipCount * sizeof(MergeFlip)));
        for (int64_t i = 0; i < work->flipCount; ++i, cursor += sizeof(MergeFlip)) Mem_Store(cursor, *FlipAt(work, i));
    }
    if (dropped && dropped->obj) {
        // Any kind other than kUndoItemDroppedShown is stored as kUndoItemDroppedObject.
        Undo_AddItem(&cursor, dropped->itemKind == kUndoItemDroppedShown ? kUndoItemDroppedShown : kUndoItemDroppedObject,
                     sizeof(GObjRef));
        Mem_Store(cursor, dropped->obj);
        cursor += sizeof(GObjRef);
    }
    return Undo_CommitRecord(record, 0);
}

// ---- Merging a point into a point ----------------------------------------------------------

TnqErr Merge_MergePoints(GObjRef a, GObjRef b, Bool fromDrag, const MergeDroppedObject* dropped) {
    // Unsuitable input is not an error: nothing is changed and 0 is returned, the same as after a
    // merge that worked.
    if (!IsPoint(a) || !IsPoint(b) || a == b || !GObj_IsLinked(a) || !GObj_IsLinked(b)) return 0;
    // Puts both points back in the selection when the command fails. During a drag the selection
    // is left to the caller.
    auto selectBoth = [&] {
        if (fromDrag) return;
        Sel_DeselectAll();
        Sel_SelectObject(a);
        Sel_SelectObject(b);
    };
    MergeWork work;
    if (!Merge_NewWork(&work)) {
        selectBoth();
        return 100;
    }
    // Taken before the animation moves a onto b. The data is put back further down whether or not
    // the merge worked, so the history keeps a at its own place and not at b's.
    const PointData saved = *Point_Data(a);
    if (!fromDrag) Merge_AnimateTo(a, RealPoint{Point_Data(b)->x, Point_Data(b)->y});

    // The merge starts from this single entry, and everything else follows from it in
    // Merge_ProcessAll. The point b is passed along as the object whose descendants are checked
    // for loci.
    TnqErr err = Merge_AddReplacement(&work, -1, a, b);
    if (err == 0) err = Merge_ProcessAll(&work, b);

    *Point_Data(a) = saved;
    Point_RefreshBounds(a);
    // The marks that ProcessChild set on the children are valid for one merge only. Left in place,
    // they would stop the next merge from saving those children's parents.
    Role_ClearSlot(kRoleSlotMerged);

    if (err == 0) err = Merge_CommitUndo(&work, nullptr, dropped, kUndoNameNone);
    if (err) {
        Merge_Revert(&work);
        // The objects depending on a were computed while it stood at b, so they are computed again
        // from its restored position.
        if (GObj_IsLinked(a)) Depend_UpdateDescendants(a);
        Merge_DisposeWork(&work, 1);
        selectBoth();
        return err;
    }
    Merge_DisposeWork(&work, 0);
    if (!fromDrag) {
        Sel_DeselectAll();
        Sel_SelectObject(b);
    }
    return 0;
}

// ---- Undo items ------------------------------------------------------------------------------

namespace {

TnqErr ApplyReplacementsItem(Bool isUndo, const UndoItem* items, uint32_t count) {
    const uint32_t entryCount = items[0].length / sizeof(MergeEntry);
    uint32_t reparentCount = 0;
    const void* reparents = nullptr;
    // The second item is read only if it holds re-parent records; without it the step runs with a
    // count of 0.
    if (count > 1 && items[1].kind == kUndoItemReparents) {
        reparentCount = items[1].length / sizeof(MergeReparentRecord);
        reparents = items[1].payload;
    }
    return ApplyReplacements(isUndo, Packed<MergeEntry>{items[0].payload}, entryCount,
                             Packed<MergeReparentRecord>{reparents}, reparentCount, 1);
}

// Before a replacements item is applied: room in every children list its
// entries will add to, so that no entry fails half-way (an entry that
// failed would have the entries before it put back, which may itself need
// the memory that just ran out).  Undoing, each object comes back into its
// parents' children lists; doing, each replacement takes its object's
// children, including those the object takes from earlier entries.
TnqErr PrepareReplacementsItem(Bool isUndo, const UndoItem* items, uint32_t) {
    const uint32_t count = items[0].length / sizeof(MergeEntry);
    if (count == 0) return 0;
    auto entryAt = [&](uint32_t i) { return Mem_Load<MergeEntry>(items[0].payload + size_t(i) * sizeof(MergeEntry)); };
    // One number per entry: how many links it will add to children lists. Entries without an
    // object, and removals when doing, stay at the 0 from the zero fill.
    auto* children = static_cast<uint64_t*>(Mem_Allocate(sizeof(uint64_t) * count, kMemZeroFill));
    if (!children) return 100;
    uint64_t links = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const MergeEntry entry = entryAt(i);
        if (!entry.obj) continue;
        if (isUndo) {
            children[i] = GObjList_Count(entry.obj->parents);
        } else if (entry.replacement) {
            children[i] = GObjList_Count(entry.obj->children);
            // Take A -> B where A has 3 children, then B -> C where B has 2. The first entry adds
            // 3 links to B, and the second adds 2 + 3 = 5 to C, as A's children have reached B by
            // then.
            for (uint32_t k = 0; k < i; ++k)
                if (entryAt(k).replacement == entry.obj) children[i] += children[k];
        }
        links += children[i];
    }
    TnqErr err = 0;
    GObjRef* parents = nullptr;
    // The sum is 64 bits wide, so it can be checked here before the multiplication below could
    // overflow a narrower size_t.
    if (links > SIZE_MAX / sizeof(GObjRef)) err = 100;
    if (err == 0 && links > 0) {
        parents = static_cast<GObjRef*>(Mem_Allocate(size_t(links) * sizeof(GObjRef), 0));
        if (!parents) err = 100;
    }
    if (err == 0 && links > 0) {
        // Each receiving object is listed once for every link it will get. In the example above
        // that is B three times and C five times. Entries counted as 0 add nothing, so their null
        // pointers are not used.
        size_t n = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const MergeEntry entry = entryAt(i);
            if (isUndo) {
                for (uint64_t k = 0; k < children[i]; ++k) parents[n++] = GObjList_GetItem(entry.obj->parents, int64_t(k));
            } else {
                for (uint64_t k = 0; k < children[i]; ++k) parents[n++] = entry.replacement;
            }
        }
        err = Undo_ReserveChildRoom(parents, n);
    }
    Mem_Free(parents);
    Mem_Free(children);
    return err;
}

// Item 3 takes the re-parent records that follow it.
uint32_t SpanReplacements(const UndoItem* items, uint32_t remaining) {
    // The count is tested first, so that items[1] is read only when there is a second item.
    return remaining >= 2 && items[1].kind == kUndoItemReparents ? 2 : 1;
}

TnqErr ApplyAttachItem(Bool isUndo, const UndoItem* items, uint32_t) {
    // A payload too short for the record is passed over and counts as success.
    if (items[0].length < sizeof(MergeAttachRecord)) return 0;
    const MergeAttachRecord record = Mem_Load<MergeAttachRecord>(items[0].payload);
    return Merge_ApplyAttach(isUndo, &record);
}

// Doing an attach adds lists.  On redo it comes last, after the items that
// follow it, which could not all be put back if it then ran out of memory:
// its room is secured before the step begins.  Undoing it only frees.
TnqErr PrepareAttachItem(Bool isUndo, const UndoItem* items, uint32_t) {
    if (isUndo || items[0].length < sizeof(MergeAttachRecord)) return 0;
    const MergeAttachRecord record = Mem_Load<MergeAttachRecord>(items[0].payload);
    return Merge_SecureAttach(&record);
}

TnqErr ApplySplitPointItem(Bool isUndo, const UndoItem* items, uint32_t) {
    return Merge_ApplySplitPoint(isUndo, items[0].payload, items[0].length);
}

TnqErr ApplySplitFromItem(Bool isUndo, const UndoItem* items, uint32_t) {
    if (items[0].length < sizeof(MergeSplitFromRecord)) return 0;
    MergeSplitFromRecord record = Mem_Load<MergeSplitFromRecord>(items[0].payload);
    const TnqErr err = Merge_ApplySplitFrom(isUndo, &record);
    // Applying may change the record, and it was changed in a local copy, so it is stored back for
    // the next undo or redo. This also happens when applying failed.
    Mem_Store(items[0].payload, record);
    return err;
}

TnqErr ApplyFlipsItem(Bool, const UndoItem* items, uint32_t) {
    for (uint32_t i = 0; i < items[0].length / sizeof(MergeFlip); ++i) {
        // Merge_ApplyFlips exchanges the parameter, so each record is written back to its place
        // and the next call, in either direction, finds the value it needs. That is why the undo
        // flag has no name here.
        uint8_t* at = items[0].payload + size_t(i) * sizeof(MergeFlip);
        MergeFlip flip = Mem_Load<MergeFlip>(at);
        Merge_ApplyFlips(&flip, 1);
        Mem_Store(at, flip);
    }
    return 0;
}

// Re-parent records are applied with their item 3; alone they do nothing.
TnqErr ApplyNothing(Bool, const UndoItem*, uint32_t) { return 0; }

// ---- The objects each item names (Undo_VisitHistoryObjects) ----------------------------

void VisitListItems(GObjListHandle list, UndoObjectVisitor visit, void* refcon) {
    // Empty places in the list are skipped, so the visitor gets real objects only. An object
    // listed twice is visited twice.
    const uint32_t count = GObjList_Count(list);
    for (uint32_t i = 0; i < count; ++i)
        if (GObjRef obj = GObjList_GetItem(list, i)) visit(obj, refcon);
}

void ReplacementsObjects(const UndoItem* item, Bool, UndoObjectVisitor visit, void* refcon) {
    for (uint32_t i = 0; i < item->length / sizeof(MergeEntry); ++i) {
        const MergeEntry entry = Mem_Load<MergeEntry>(item->payload + size_t(i) * sizeof(MergeEntry));
        if (entry.obj) visit(entry.obj, refcon);
        if (entry.replacement) visit(entry.replacement, refcon);
    }
}

void AttachObjects(const UndoItem* item, Bool, UndoObjectVisitor visit, void* refcon) {
    if (item->length < sizeof(MergeAttachRecord)) return;
    const MergeAttachRecord record = Mem_Load<MergeAttachRecord>(item->payload);
    if (record.obj) visit(record.obj, refcon);
    if (record.target) visit(record.target, refcon);
}

void SplitPointObjects(const UndoItem* item, Bool, UndoObjectVisitor visit, void* refcon) {
    // The length must cover the head before it is subtracted below; with unsigned numbers a
    // shorter payload would give a huge pair count.
    if (item->length < sizeof(MergeSplitPointHead)) return;
    const GObjRef point = Mem_Load<MergeSplitPointHead>(item->payload).point;
    if (point) visit(point, refcon);
    const uint32_t count = (item->length - sizeof(MergeSplitPointHead)) / sizeof(MergeSplitPair);
    for (uint32_t i = 0; i < count; ++i) {
        const MergeSplitPair pair =
            Mem_Load<MergeSplitPair>(item->payload + sizeof(MergeSplitPointHead) + size_t(i) * sizeof(MergeSplitPair));
        if (pair.child) visit(pair.child, refcon);
        if (pair.parent) visit(pair.parent, refcon);
    }
}

void SplitFromObjects(const UndoItem* item, Bool redoSide, UndoObjectVisitor visit, void* refcon) {
    if (item->length < sizeof(MergeSplitFromRecord)) return;
    const MergeSplitFromRecord record = Mem_Load<MergeSplitFromRecord>(item->payload);
    if (record.obj) visit(record.obj, refcon);
    // Done, the record holds the former parents; undone, the point has them
    // back and the record's copy of the handle is not to be trusted.
    if (!redoSide) VisitListItems(record.parents, visit, refcon);
}

void ReparentObjects(const UndoItem* item, Bool, UndoObjectVisitor visit, void* refcon) {
    for (uint32_t i = 0; i < item->length / sizeof(MergeReparentRecord); ++i) {
        const MergeReparentRecord record =
            Mem_Load<MergeReparentRecord>(item->payload + size_t(i) * sizeof(MergeReparentRecord));
        if (record.obj) visit(record.obj, refcon);
        // The saved parents are visited on both sides of the history, because the record owns its
        // list whether the step is done or undone.
        VisitListItems(record.parents, visit, refcon);
    }
}

void FlipObjects(const UndoItem* item, Bool, UndoObjectVisitor visit, void* refcon) {
    for (uint32_t i = 0; i < item->length / sizeof(MergeFlip); ++i)
        if (GObjRef obj = Mem_Load<MergeFlip>(item->payload + size_t(i) * sizeof(MergeFlip)).obj) visit(obj, refcon);
}

// GObj_MoveAfterParents moves an object without numbering the list: the
// descendants are reordered on fresh numbers.
void ReorderMovedDescendants(GObjRef obj) { Depend_ReorderAfterParents(obj, 0, 0); }

}  // namespace

void Merge_DisposeReplacements(const UndoItem* item, Bool redoSide) {
    // Undone, the objects are back in the sketch, which owns them.
    if (redoSide) return;
    const uint32_t count = item->length / sizeof(MergeEntry);
    for (uint32_t i = count; i-- > 0;) {
        const MergeEntry entry = Mem_Load<MergeEntry>(item->payload + size_t(i) * sizeof(MergeEntry));
        GObjRef obj = entry.obj;
        // An object that is in the sketch belongs to the sketch and is left alone; the others
        // belong to this item and end with it.
        if (!obj || GObj_IsLinked(obj)) continue;
        // Its parents no longer list it, and may be gone: drop the list
        // before disposing so that nothing reaches them.
        GObjList_Dispose(&obj->parents);
        GObj_Dispose(obj, 0, 1);
    }
}

// The side does not matter here: the records hold their own copies of the parents lists, so those
// are freed whether the step is done or undone.
void Merge_DisposeReparentRecords(const UndoItem* item, Bool) {
    const uint32_t count = item->length / sizeof(MergeReparentRecord);
    for (uint32_t i = 0; i < count; ++i) {
        MergeReparentRecord record =
            Mem_Load<MergeReparentRecord>(item->payload + size_t(i) * sizeof(MergeReparentRecord));
        GObjList_Dispose(&record.parents);
    }
}

void Merge_Register() {
    // The procs stand in the order apply, dispose, span, prepare and visit objects, with null
    // where a kind has none. Replacements is the only kind here with a span, as it takes the
    // re-parent item along.
    Undo_RegisterItemKind(kUndoItemReplacements,
                          UndoItemKindProcs{ApplyReplacementsItem, Merge_DisposeReplacements, SpanReplacements,
                                            PrepareReplacementsItem, ReplacementsObjects});
    Undo_RegisterItemKind(kUndoItemAttach,
                          UndoItemKindProcs{ApplyAttachItem, nullptr, nullptr, PrepareAttachItem, AttachObjects});
    Undo_RegisterItemKind(kUndoItemSplitPoint, UndoItemKindProcs{ApplySplitPointItem, Merge_DisposeSplitPointRecord,
                                                                 nullptr, nullptr, SplitPointObjects});
    Undo_RegisterItemKind(kUndoItemSplitFrom, UndoItemKindProcs{ApplySplitFromItem, Merge_DisposeSplitFromRecord,
                                                                nullptr, nullptr, SplitFromObjects});
    Undo_RegisterItemKind(kUndoItemReparents, UndoItemKindProcs{ApplyNothing, Merge_DisposeReparentRecords, nullptr,
                                                                nullptr, ReparentObjects});
    Undo_RegisterItemKind(kUndoItemFlips, UndoItemKindProcs{ApplyFlipsItem, nullptr, nullptr, nullptr, FlipObjects});
    GObj_SetDescendantReorderProc(ReorderMovedDescendants);
}

// ---- Dependence and the menu -------------------------------------------------------------------

Bool Merge_DependsOn(GObjRef a, GObjRef b) {
    // An object does not count as depending on itself, and a null on either side gives 0.
    if (!a || !b || a == b) return 0;
    struct Search {
        GObjRef target;
        uint32_t mark;
        Bool met;
    } search{b, Depend_NewMark(), 0};
    Depend_WalkParents(
        0, a,
        [](GObjRef visited, void* refcon) -> Bool {
            auto* s = static_cast<Search*>(refcon);
            if (visited == s->target) s->met = 1;
            // Objects carrying this search's mark have been followed already, so shared ancestors
            // cost one visit upward. The fresh mark makes clearing the marks of earlier searches
            // unnecessary.
            if (s->met || visited->affectUs == s->mark) return 0;
            visited->affectUs = s->mark;
            return 1;
        },
        &search);
    return search.met;
}

namespace {

struct MenuResult {
    // The four values the menu functions hand out together. They are copied to the caller's
    // pointers only when a command is offered.
    uint32_t title, format, slot, arg;
};

// Whether a parent of obj shares a split group with one of obj's children.
Bool ParentIsTied(GObjRef obj) {
    uint32_t stamp = 0;
    // The grouping leaves its group numbers in affectUs, above the returned stamp. A parent with
    // such a number was reached from one of the children, so splitting obj from its parents is
    // refused.
    Merge_GroupChildrenForSplit(obj, &stamp);
    const uint32_t count = GObjList_Count(obj->parents);
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef parent = GObjList_GetItem(obj->parents, i);
        if (parent && parent->affectUs > stamp) return 1;
    }
    return 0;
}

// The last row: a splittable point selected together with exactly all its
// parents, the point being the first point from the head of the selection.
Bool SplitWithParents(Sketch* sketch, MenuResult* out) {
    GObjRef point = nullptr;
    for (GObjRef obj = sketch->firstSelGObj; obj && !point; obj = obj->nextSelGObj)
        if (IsPoint(obj)) point = obj;
    if (!point || !Construct_HasFlag(point->d.relation, kConstraintFlagSplittable)) return 0;
    const uint32_t parents = GObjList_Count(point->parents);
    if (parents == 0) return 0;
    uint32_t others = 0;
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) {
        if (obj == point) continue;
        // One selected object that is not a parent of the point is enough to refuse.
        if (GObjList_IndexOf(point->parents, obj) < 0) return 0;
        ++others;
    }
    // Every distinct parent is selected (the selection holds each object once).
    uint32_t distinct = 0;
    // A parent is counted at its first place only, so {A, B, A} gives 2. With the point, A and B
    // selected, others is 2 and the split is offered; with only the point and A it is 1 and it is
    // not.
    for (uint32_t i = 0; i < parents; ++i) {
        GObjRef parent = GObjList_GetItem(point->parents, i);
        if (GObjList_IndexOf(point->parents, parent) == static_cast<int64_t>(i)) ++distinct;
    }
    if (others != distinct) return 0;
    *out = {kMergeTitleSplitFrom, 7, kMergeSlotSplit, kSplitArgFromParents};
    return 1;
}

Bool MenuForTwo(GObjRef p, GObjRef q, MenuResult* out) {
    const Bool pFreePoint = IsPoint(p) && IsFree(p);
    const Bool qFreePoint = IsPoint(q) && IsFree(q);
    if (IsPoint(p) && IsPoint(q) && (pFreePoint || qFreePoint)) {
        // When both points are free, p, the first in the selection, is the one that moves.
        // UIC_Merge_actionProc makes the same choice and must stay in step with this.
        GObjRef mover = pFreePoint ? p : q;
        GObjRef target = mover == p ? q : p;
        // If the target were built on the mover, the merge would make it depend on itself, so it
        // is not offered.
        if (!Merge_DependsOn(target, mover)) {
            *out = {kMergeTitleMergePoints, 0, kMergeSlotMerge, kMergeArgPoints};
            return 1;
        }
        return 0;
    }
    // Points are excluded because a pair of points belongs to the case above.
    auto isPath = [](GObjRef obj) { return Genus_IsA(obj->d.genus, kGenusPath) && !IsPoint(obj); };
    if ((pFreePoint && isPath(q)) || (qFreePoint && isPath(p))) {
        GObjRef mover = pFreePoint ? p : q;
        GObjRef path = mover == p ? q : p;
        if (!Merge_DependsOn(path, mover)) {
            *out = {kMergeTitleMergeTo, 7, kMergeSlotMerge, kMergeArgOntoPath};
            return 1;
        }
        return 0;
    }
    const Bool pFreePicture = IsPicture(p) && IsFree(p);
    const Bool qFreePicture = IsPicture(q) && IsFree(q);
    if ((pFreePicture && IsPoint(q)) || (qFreePicture && IsPoint(p))) {
        // The free picture is the one that moves; the point stays where it is and may be of any
        // relation.
        GObjRef picture = pFreePicture ? p : q;
        GObjRef point = picture == p ? q : p;
        if (!Merge_DependsOn(point, picture)) {
            *out = {kMergeTitleMergeTo, 8, kMergeSlotMerge, kMergeArgPictureOnPoint};
            return 1;
        }
    }
    return 0;
}

Bool MenuForOne(GObjRef p, Bool shiftDown, MenuResult* out) {
    // A free point has no parents to split from, so it is split between its children. That needs
    // at least two groups: two children that fall into one group are not enough.
    if (IsPoint(p) && IsFree(p) && GObjList_Count(p->children) >= 2) {
        uint32_t stamp = 0;
        if (Merge_GroupChildrenForSplit(p, &stamp) >= 2) {
            *out = {kMergeTitleSplitPoint, 0, kMergeSlotSplit, kSplitArgPoint};
            return 1;
        }
    }
    if (!IsPoint(p) && !IsPicture(p)) return 0;
    const Bool splittable = Construct_HasFlag(p->d.relation, kConstraintFlagSplittable);
    // Objects without the splittable flag are offered the split from their definition only while
    // Shift is held, and only if they are not free.
    if (!splittable && !(shiftDown && !IsFree(p))) return 0;
    if (IsFree(p) || ParentIsTied(p)) return 0;
    *out = splittable ? MenuResult{kMergeTitleSplitFrom, 6, kMergeSlotSplit, kSplitArgFromParents}
                      : MenuResult{kMergeTitleSplitFromDefinition, 1, kMergeSlotSplit, kSplitArgFromParents};
    return 1;
}

}  // namespace

Bool Merge_GetMenuStateForKeys(Bool shiftDown, uint32_t* titleId, uint32_t* titleFormat, uint32_t* actionSlot,
                               uint32_t* actionArg) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !sketch->firstSelGObj) return 0;
    GObjRef p = sketch->firstSelGObj;
    const uint32_t count = Sel_Count();
    const uint32_t kind = p->d.kind;
    // Only the kind of the first selected object is looked at. These selections go straight to
    // SplitWithParents, which is also tried when the one and two object cases offer nothing.
    const Bool lastRowOnly = count >= 3 || kind == kKindText || kind == kKindMeasurement || kind == kKindCalculation;
    MenuResult result{};
    Bool offered = 0;
    if (!lastRowOnly && count == 2) offered = MenuForTwo(p, p->nextSelGObj, &result);
    if (!lastRowOnly && count == 1) offered = MenuForOne(p, shiftDown, &result);
    if (!offered) offered = SplitWithParents(sketch, &result);
    if (!offered) return 0;
    // Each pointer may be null if the caller does not want that value. When nothing is offered,
    // none of them is written.
    if (titleId) *titleId = result.title;
    if (titleFormat) *titleFormat = result.format;
    if (actionSlot) *actionSlot = result.slot;
    if (actionArg) *actionArg = result.arg;
    return 1;
}

Bool Merge_GetMenuState(uint32_t* titleId, uint32_t* titleFormat, uint32_t* actionSlot, uint32_t* actionArg) {
    return Merge_GetMenuStateForKeys(OS_ShiftKeyDown(), titleId, titleFormat, actionSlot, actionArg);
}

// ---- The Merge command ------------------------------------------------------------------------------

TnqErr UIC_Merge_actionProc(uint32_t arg) {
    Sketch* sketch = Sketch_GetCurrent();
    // The selection is checked again, as the code below takes two selected objects for granted.
    if (!sketch || Sel_Count() != 2) return 0;
    GObjRef p = sketch->firstSelGObj;
    GObjRef q = p->nextSelGObj;
    GObjRef mover = nullptr;
    if (arg == kMergeArgPictureOnPoint) {
        mover = IsPicture(p) ? p : q;
    } else {
        // The same rule as in MenuForTwo: p moves if it is a free point, otherwise q does.
        mover = IsPoint(p) && IsFree(p) ? p : q;
    }
    GObjRef target = mover == p ? q : p;
    // The mover is about to leave the sketch or become attached, so its motion is stopped before
    // the graph changes.
    Motion_StopForObject(mover, 1, 1);
    switch (arg) {
    case kMergeArgPoints:
        return Merge_MergePoints(mover, target, 0, nullptr);
    case kMergeArgOntoPath:
        return Merge_AttachToObject(mover, target, kMergeAttachPointOnPath, nullptr);
    case kMergeArgPictureOnPoint:
        return Merge_AttachToObject(mover, target, kMergeAttachPictureOnPoint, nullptr);
    default:
        // An unknown argument changes nothing in the graph, though the mover's motion has been
        // stopped by then.
        return 0;
    }
}
