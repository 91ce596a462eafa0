// Splitting: Split Point (a shared free point becomes several) and Split
// From (a point or picture leaves its parents), with their undo items.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/base/constants.h"
#include "engine/base/err.h"
#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/merge.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/interact/motion.h"
#include "engine/mfs/label.h"
#include "engine/objects/picture.h"
#include "engine/objects/point.h"
#include "engine/objects/polygon.h"

namespace {

constexpr TnqErr kErrCannotSplitChildren = 114;


// A label state that follows its parents becomes the free form of it.
constexpr uint32_t kLabelStateFromParents = 4;
// Merge_ApplySplitFrom moves a label from state 4 to this one when the object is freed; a label in
// another state is left alone.
constexpr uint32_t kLabelStateFreed = 6;

Bool IsPoint(GObjRef obj) { return obj && obj->d.kind == kKindPoint; }
Bool IsPicture(GObjRef obj) { return obj && obj->d.kind == kKindPicture; }

// A child built on the same parent twice stands twice in that parent's child list, and the loops
// use this test to handle it once. In the list A, B, A the test holds for items 0 and 1 and fails
// for item 2.
Bool IsFirstOccurrence(GObjListHandle list, uint32_t i) {
    return GObjList_IndexOf(list, GObjList_GetItem(list, i)) == static_cast<int64_t>(i);
}

uint32_t Occurrences(GObjListHandle list, GObjRef obj) {
    uint32_t n = 0;
    const uint32_t count = GObjList_Count(list);
    for (uint32_t i = 0; i < count; ++i)
        if (GObjList_GetItem(list, i) == obj) ++n;
    return n;
}

// Rewrites one entry in place, so the order of the parents, which definitions read by position, is
// kept. Only the first match changes: parents P, Q, P with N put in for P become N, Q, P, and the
// other P needs a second call. Without a match nothing changes.
void ReplaceFirstParent(GObjRef obj, GObjRef from, GObjRef to) {
    uint32_t count = 0;
    GObjRef* items = GObjList_GetItemsAndCount(obj->parents, &count);
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i] != from) continue;
        items[i] = to;
        return;
    }
}

// The genus of a polygon built from points depends on its parents, so it is derived again after
// one of them is swapped.
void RederivePolygonGenus(GObjRef obj) {
    if (obj->d.relation == kConstraintPolygonFromPoints) Polygon_UpdateGenus(obj);
}

Bool IsAxisOrUnitPoint(GObjRef obj) {
    return Genus_IsA(obj->d.genus, kGenusAxis) || Genus_IsA(obj->d.genus, kGenusUnitPoint);
}

// Each genus has two consecutive name numbers, singular then plural: genus 3 gives 4 and 5. Genus
// 0 is caught first because 2 * 0 - 2 would wrap around in unsigned arithmetic.
uint16_t NameOfGenus(uint32_t genus, Bool plural) {
    if (genus == 0 || !Genus_IsKnown(genus)) return kUndoNameNone;
    return static_cast<uint16_t>(2 * genus - 2 + (plural ? 1 : 0));
}

// ---- Split groups -----------------------------------------------------------------------------

struct Grouping {
    Sketch* sketch;
    GObjRef point;
    // Highest affect number before the grouping began. A larger affectUs was given out by this
    // run; an equal or smaller one is left from earlier work and means no group.
    uint32_t stamp;
    // Numbered groups still separate: raised when a child gets a fresh number, lowered when two
    // groups merge.
    uint32_t groups;
};

void Join(Grouping& g, GObjRef obj, uint32_t number);

// An axis or unit point carries its number on to the axes and unit points
// it is connected to.
void Spread(Grouping& g, GObjRef obj, uint32_t number) {
    // Links are followed in both directions. The mutual recursion with Join ends because Join
    // returns at once for an object that already bears the number.
    for (GObjListHandle links : {obj->parents, obj->children}) {
        const uint32_t count = GObjList_Count(links);
        for (uint32_t i = 0; i < count; ++i) {
            GObjRef other = GObjList_GetItem(links, i);
            if (other && IsAxisOrUnitPoint(other)) Join(g, other, number);
        }
    }
}

// Puts obj into group `number`; a group it was in already joins it whole.
void Join(Grouping& g, GObjRef obj, uint32_t number) {
    // The split point is kept out because it is a parent of all the children and could pull them
    // into one group.
    if (!obj || obj == g.point || obj->affectUs == number) return;
    // The object already belongs to another group of this run, so that whole group is renumbered
    // by a walk over the sketch. With groups 11 and 12, joining a member of 11 to 12 turns each 11
    // into 12, and the count drops from 2 to 1.
    if (obj->affectUs > g.stamp) {
        const uint32_t old = obj->affectUs;
        for (GObjRef each = g.sketch->firstGObj; each; each = each->nextGObj)
            if (each->affectUs == old) each->affectUs = number;
        --g.groups;
    } else {
        obj->affectUs = number;
    }
    if (IsAxisOrUnitPoint(obj)) Spread(g, obj, number);
}

}  // namespace

// Counts the parts into which the point's children can be separated, in two passes. Children whose
// relation ties their parents are numbered together with those parents; then each child still
// without a number counts as a part of its own. The numbers stay in affectUs for BuildSplit, which
// needs the stamp to tell them from older ones, so nothing may renumber the objects in between.
uint32_t Merge_GroupChildrenForSplit(GObjRef point, uint32_t* stampOut) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !point) return 0;
    Grouping g{sketch, point, sketch->maxAffectValue, 0};
    if (stampOut) *stampOut = g.stamp;
    for (uint32_t i = 0; i < GObjList_Count(point->children); ++i) {
        GObjRef child = GObjList_GetItem(point->children, i);
        if (!Construct_HasFlag(child->d.relation, kConstraintFlagTiesParents)) continue;
        uint32_t number = child->affectUs;
        // An earlier child may have numbered this one already, as its parent or by way of an axis.
        // It then keeps that number and adds no group.
        if (number <= g.stamp) {
            number = ++sketch->maxAffectValue;
            child->affectUs = number;
            ++g.groups;
        }
        if (IsAxisOrUnitPoint(child)) Spread(g, child, number);
        // A further shared parent binds two tying children. With stamp 10 and children A and B
        // both built on P and Q, A and Q get 11, B gets 12, and joining Q to 12 turns A into 12 as
        // well: one group, which must stay on one point.
        const uint32_t parents = GObjList_Count(child->parents);
        for (uint32_t k = 0; k < parents; ++k) Join(g, GObjList_GetItem(child->parents, k), number);
    }
    for (uint32_t i = 0; i < GObjList_Count(point->children); ++i) {
        GObjRef child = GObjList_GetItem(point->children, i);
        // A child listed twice counts once, so a point whose one child uses it twice gives 1,
        // which SplitPoint refuses.
        if (child->affectUs <= g.stamp && IsFirstOccurrence(point->children, i)) ++g.groups;
    }
    return g.groups;
}

// ---- Split Point --------------------------------------------------------------------------------

namespace {

struct SplitBuild {
    // Each pair names a child and a parent it has after the split; a child that stays with the old
    // point has a pair too.
    MergeSplitPair* pairs = nullptr;
    uint32_t pairCount = 0;
    GObjRef* points = nullptr;  // the new points, in the order they were made
    uint32_t pointCount = 0;
};

// The points may be disposed of only while no undo record names them. Once a record holds the
// pairs, disposing of them here would leave it with dead pointers.
void FreeBuild(SplitBuild* b, Bool disposePoints) {
    if (disposePoints)
        for (uint32_t i = 0; i < b->pointCount; ++i) GObj_Dispose(b->points[i], 0, 1);
    Mem_Free(b->pairs);
    Mem_Free(b->points);
    *b = SplitBuild{};
}

// Makes a free point with a copy of the old point's data and label visibility and files it in the
// build. Merge_ApplySplitPoint links it into the sketch later.
GObjRef NewSplitPoint(GObjRef point, SplitBuild* b) {
    uint16_t status = 0;
    GObjRef made = GObj_Construct(kConstraintFree, nullptr, 0, 0, 0, 0, &status);
    if (!made) return nullptr;
    *Point_Data(made) = *Point_Data(point);
    made->geomExists = 1;
    if (Label_IsShown(point)) Label_SetShowing(made, 1, nullptr, 1);
    b->points[b->pointCount++] = made;
    return made;
}

// Hands out P's children: the numbered groups from the highest number
// down, then the ungrouped children from the last to the first; the first
// of them stays with P and each further one gets a new point, as does each
// further occurrence of P in a child's parents.
TnqErr BuildSplit(GObjRef point, uint32_t stamp, SplitBuild* b) {
    // The list names a child once for each time the point is among its parents. So n covers one
    // pair for each such use, and also the new points, of which there is at most one per pair.
    const uint32_t n = GObjList_Count(point->children);
    b->pairs = static_cast<MergeSplitPair*>(Mem_Allocate(sizeof(MergeSplitPair) * n, kMemZeroFill));
    b->points = static_cast<GObjRef*>(Mem_Allocate(sizeof(GObjRef) * n, kMemZeroFill));
    // A failure returns with the build partly filled; SplitPoint then releases it, new points
    // included.
    if (!b->pairs || !b->points) return 100;
    Bool firstUnit = 1;
    // Files the child under its unit's parent, then under one new point for each further use of
    // the old point. A child with parents P, Q, P gives two pairs, the second with a point of its
    // own. Answers 0 when a point could not be made.
    auto handOut = [&](GObjRef child, GObjRef parent) -> Bool {
        b->pairs[b->pairCount++] = {child, parent};
        for (uint32_t extra = Occurrences(child->parents, point); extra > 1; --extra) {
            GObjRef more = NewSplitPoint(point, b);
            if (!more) return 0;
            b->pairs[b->pairCount++] = {child, more};
        }
        return 1;
    };
    auto unitParent = [&]() -> GObjRef {
        // One unit keeps the old point, so k units take k - 1 new points from here.
        if (firstUnit) {
            firstUnit = 0;
            return point;
        }
        return NewSplitPoint(point, b);
    };
    // Numbered groups, highest number first.
    for (uint32_t below = UINT32_MAX;;) {
        // Each round finds the largest number below the previous one. With stamp 10 and numbers 13
        // and 11 the rounds find 13, then 11, then nothing, and the 0 ends the loop.
        uint32_t number = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t a = GObjList_GetItem(point->children, i)->affectUs;
            if (a > stamp && a < below && a > number) number = a;
        }
        if (number == 0) break;
        below = number;
        GObjRef parent = unitParent();
        if (!parent) return 100;
        for (uint32_t i = 0; i < n; ++i) {
            GObjRef child = GObjList_GetItem(point->children, i);
            // The members of a group share the parent chosen above. Repeats in the list are
            // skipped because handOut has already dealt with each use of the point.
            if (child->affectUs == number && IsFirstOccurrence(point->children, i) && !handOut(child, parent))
                return 100;
        }
    }
    for (uint32_t i = n; i-- > 0;) {
        GObjRef child = GObjList_GetItem(point->children, i);
        if (child->affectUs > stamp || !IsFirstOccurrence(point->children, i)) continue;
        GObjRef parent = unitParent();
        if (!parent || !handOut(child, parent)) return 100;
    }
    return 0;
}

// Prepares the split as an undo step and leaves the carrying out to the commit: grouping, new
// points, their places, then the record that Merge_ApplySplitPoint reads. Until the commit the
// children keep their parents, so a failure before it needs no more than freeing the build.
TnqErr SplitPoint(GObjRef point) {
    Motion_StopForObject(point, 1, 1);
    uint32_t stamp = 0;
    // With no child or a single group there is nothing to part, and no undo step is made.
    if (Merge_GroupChildrenForSplit(point, &stamp) < 2) {
        TnqErr_Report(kErrCannotSplitChildren, 0);
        return kErrCannotSplitChildren;
    }
    SplitBuild b;
    if (TnqErr err = BuildSplit(point, stamp, &b)) {
        FreeBuild(&b, 1);
        return err;
    }
    // P and its new points on a circle around P, P first.
    const PointData at = *Point_Data(point);
    const uint32_t total = b.pointCount + 1;
    auto spot = [&](uint32_t k) {
        // The old point goes to 15 degrees and the others follow at equal steps: three points in
        // all stand at 15, 135 and 255 degrees. The sine is subtracted so that the angle runs
        // counterclockwise with y growing downward.
        const double angle = tnq::kPiOver12 + tnq::kTwoPi * k / total;
        return RealPoint{at.x + kSplitPointRadius * std::cos(angle), at.y - kSplitPointRadius * std::sin(angle)};
    };
    for (uint32_t k = 1; k < total; ++k) {
        const RealPoint p = spot(k);
        // Place 0 belongs to the old point, hence k - 1. That point is not moved here; its new
        // place goes into the record's head.
        GObjRef made = b.points[k - 1];
        Point_Data(made)->x = p.x;
        Point_Data(made)->y = p.y;
        Point_RefreshBounds(made);
    }
    const RealPoint first = spot(0);
    const size_t bytes = sizeof(MergeSplitPointHead) + size_t(b.pairCount) * sizeof(MergeSplitPair);
    UndoDescriptor descriptor{kMergeActionSplitPoint, kUndoNameNone, 0, nullptr};
    uint8_t* cursor = nullptr;
    // A payload over the item limit ends like a failed allocation: there is no record, so the new
    // points have no other holder and are disposed of.
    UndoRecord* record = bytes <= kUndoItemMaxLength ? Undo_BeginRecord(&descriptor, 1, bytes, &cursor) : nullptr;
    if (!record) {
        FreeBuild(&b, 1);
        return 100;
    }
    Undo_AddItem(&cursor, kUndoItemSplitPoint, uint32_t(bytes));
    // The head carries the place the old point is to move to; applying the step exchanges it with
    // the place the point has then.
    Mem_Store(cursor, MergeSplitPointHead{point, first.x, first.y});
    std::memcpy(cursor + sizeof(MergeSplitPointHead), b.pairs, size_t(b.pairCount) * sizeof(MergeSplitPair));
    FreeBuild(&b, 0);  // the record owns the new points now
    // Cleared before the commit, because applying the step selects the resulting points.
    Sel_DeselectAll();
    const TnqErr err = Undo_CommitRecord(record, 1);
    // A step that could not be applied is dropped again, with its points.
    if (err) Undo_DropRedo(Sketch_GetCurrent(), nullptr);
    return err;
}

}  // namespace

// Serves do, redo and undo from one payload. The pairs stay unchanged, while the place in the head
// alternates. Errors are returned before a child or point has moved, so a failed call leaves the
// lists with their old members.
TnqErr Merge_ApplySplitPoint(Bool isUndo, uint8_t* payload, uint32_t length) {
    if (length < sizeof(MergeSplitPointHead)) return 0;
    MergeSplitPointHead head = Mem_Load<MergeSplitPointHead>(payload);
    GObjRef point = head.point;
    if (!point) return 0;
    // The number of pairs is not stored; it follows from the item's length.
    const uint32_t count = (length - sizeof(MergeSplitPointHead)) / sizeof(MergeSplitPair);
    auto pairAt = [&](uint32_t i) {
        return Mem_Load<MergeSplitPair>(payload + sizeof(MergeSplitPointHead) + size_t(i) * sizeof(MergeSplitPair));
    };
    // Whether pair i is the first to name its new parent (never the point).
    auto firstOfParent = [&](uint32_t i) {
        const GObjRef parent = pairAt(i).parent;
        if (!parent || parent == point) return false;
        for (uint32_t j = 0; j < i; ++j)
            if (pairAt(j).parent == parent) return false;
        return true;
    };
    // Room first: once the children move, nothing may fail.  Undoing, the
    // point takes back every child that moved; doing, each new point takes
    // its children.  Room made for one list may trim another, which
    // Undo_ReserveChildRoom checks again.
    if (count > 0) {
        auto* parents = static_cast<GObjRef*>(Mem_Allocate(sizeof(GObjRef) * count, 0));
        if (!parents) return 100;
        size_t n = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const GObjRef parent = pairAt(i).parent;
            if (!parent || parent == point) continue;
            // One entry for each child that will be appended, so repeats are meant: three children
            // going back to the old point name it three times.
            parents[n++] = isUndo ? point : parent;
        }
        const TnqErr err = Undo_ReserveChildRoom(parents, n);
        Mem_Free(parents);
        if (err) return err;
    }

    // The point toggles between its two positions.
    Sketch_InvalObject(point);
    // Exchanging the two places makes this part its own inverse. A point at x 100 with 119 in the
    // head goes to 119 and leaves 100 there for the undo.
    const PointData was = *Point_Data(point);
    Point_Data(point)->x = head.x;
    Point_Data(point)->y = head.y;
    Point_RefreshBounds(point);
    head.x = was.x;
    head.y = was.y;
    Mem_Store(payload, head);

    if (!isUndo) {
        for (uint32_t i = 0; i < count; ++i) {
            const MergeSplitPair pair = pairAt(i);
            GObjRef made = pair.parent;
            // This use of the point stays where it is, so both lists are right already.
            if (made == point) continue;
            // A new point shared by several children is linked with the first of its pairs, and
            // again on a redo, since the undo has unlinked it.
            if (!GObj_IsLinked(made)) {
                made->u.layer.previous = kNotListed;
                made->u.layer.next = kNotListed;
                GObj_Link(made, point);
            }
            // A pair moves one use of the point: one parent entry and one child entry change
            // together, so the two sides keep agreeing. The polygon genus comes last because it is
            // derived from the new parents.
            ReplaceFirstParent(pair.child, point, made);
            GObjList_Remove(point->children, pair.child, 1);
            GObjList_Append(&made->children, pair.child);
            RederivePolygonGenus(pair.child);
        }
        // The updates wait until the children have moved, so that none works on half-changed
        // lists. Round 0 is the old point, and round i stands for pair i - 1, skipped unless that
        // pair is the first to name its new parent. With pair parents P, N, N the rounds update P
        // once and N once.
        for (uint32_t i = 0; i <= count; ++i) {
            if (i > 0 && !firstOfParent(i - 1)) continue;
            GObjRef standing = i == 0 ? point : pairAt(i - 1).parent;
            Polygon_UpdateDependentGenera(standing);
            Label_RelabelDependents(standing);
            Depend_UpdateDescendants(standing);
            if (standing->d.hidden == 0) Sel_SelectObject(standing);
        }
    } else {
        for (uint32_t i = count; i-- > 0;) {
            const MergeSplitPair pair = pairAt(i);
            GObjRef made = pair.parent;
            if (made == point) continue;
            // The old point returns to the very slot the new point took, so the child gets its
            // parents back in their former order.
            ReplaceFirstParent(pair.child, made, point);
            GObjList_Remove(made->children, pair.child, 1);
            GObjList_Append(&point->children, pair.child);
            RederivePolygonGenus(pair.child);
            // A new point leaves the sketch with its last child. It is deselected and invalidated
            // while still linked; after that the record keeps it for a redo.
            if (GObjList_Count(made->children) == 0 && GObj_IsLinked(made)) {
                Sel_DeselectObject(made);
                Sketch_InvalObject(made);
                GObj_Unlink(made);
            }
        }
        Depend_ReorderAfterParents(point, 0, 0);
        Polygon_UpdateDependentGenera(point);
        Label_RelabelDependents(point);
        Depend_UpdateDescendants(point);
        if (point->d.hidden == 0) Sel_SelectObject(point);
    }
    return 0;
}

void Merge_DisposeSplitPointRecord(const UndoItem* item, Bool redoSide) {
    // Done, the new points stand in the sketch; undone, only the record holds them.
    if (!redoSide || item->length < sizeof(MergeSplitPointHead)) return;
    const GObjRef point = Mem_Load<MergeSplitPointHead>(item->payload).point;
    const uint32_t count = (item->length - sizeof(MergeSplitPointHead)) / sizeof(MergeSplitPair);
    for (uint32_t i = 0; i < count; ++i) {
        const MergeSplitPair pair =
            Mem_Load<MergeSplitPair>(item->payload + sizeof(MergeSplitPointHead) + size_t(i) * sizeof(MergeSplitPair));
        GObjRef made = pair.parent;
        if (!made || made == point || GObj_IsLinked(made)) continue;
        Bool earlier = 0;
        for (uint32_t j = 0; j < i && !earlier; ++j) {
            const MergeSplitPair other = Mem_Load<MergeSplitPair>(item->payload + sizeof(MergeSplitPointHead) +
                                                                size_t(j) * sizeof(MergeSplitPair));
            earlier = other.parent == made;
        }
        if (!earlier) GObj_Dispose(made, 0, 1);
    }
}

// ---- Split From ------------------------------------------------------------------------------------

TnqErr Merge_CollectBrokenLoci(GObjRef obj, GObjRef* chainOut, uint32_t* countOut) {
    *chainOut = nullptr;
    *countOut = 0;
    GObjRef tail = nullptr;
    // The mark in affectUs shows which objects are already in the chain, so a descendant reached
    // from two loci is added once. Adding it again would reset its nextArg and cut the chain.
    const uint32_t mark = Depend_NewMark();
    for (uint32_t i = 0; i < GObjList_Count(obj->children); ++i) {
        GObjRef child = GObjList_GetItem(obj->children, i);
        const uint32_t relation = child->d.relation;
        GObjRef p1 = GObjList_GetItem(child->parents, 1);
        GObjRef p2 = GObjList_GetItem(child->parents, 2);
        // Parents are indexed from 0. The first two relations stay whole when obj is their third
        // parent, a parametric locus when it is the second, and the custom picture when it is
        // either of these. A child that uses obj in another place counts as broken.
        const Bool broken = ((relation == kConstraintGeomLocus || relation == kConstraintCustomTransformedPath) && p2 != obj) ||
                            (relation == kConstraintParametricLocus && p1 != obj) ||
                            (relation == kConstraintCustomTransformedPicture_C && p1 != obj && p2 != obj);
        if (!broken || child->affectUs == mark) continue;
        // The array ends with a null entry and must be freed here. If it cannot be had, the
        // outputs may hold part of a chain, which SplitFrom drops by returning at once.
        GObjRef* descendants = Depend_DescendantsArray(child);
        if (!descendants) return 100;
        for (GObjRef* at = descendants; *at; ++at) {
            if ((*at)->affectUs == mark) continue;
            (*at)->affectUs = mark;
            (*at)->nextArg = nullptr;
            if (tail) {
                tail->nextArg = *at;
            } else {
                *chainOut = *at;
            }
            tail = *at;
            ++*countOut;
        }
        Mem_Free(descendants);
    }
    return 0;
}

namespace {

// Invalidates before and after the move so that the old and the new area are both redrawn. Edges
// are clamped to 16 bits: one at 32760 moved by 10 stops at 32767 instead of wrapping to a
// negative coordinate.
void MovePictureBy(GObjRef picture, int32_t dx, int32_t dy) {
    INT_Rect& r = picture->geomBounds;
    Sketch_InvalObject(picture);
    GObj_NotePlacementChange(picture);
    r = {INT_Saturate16(r.top + dy), INT_Saturate16(r.left + dx), INT_Saturate16(r.bottom + dy),
         INT_Saturate16(r.right + dx)};
    Sketch_InvalObject(picture);
}

// Registers obj with each of its parents; on failure none of them lists it.
Bool RegisterWithParents(GObjRef obj) {
    const uint32_t count = GObjList_Count(obj->parents);
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef parent = GObjList_GetItem(obj->parents, i);
        if (GObjList_Append(&parent->children, obj)) continue;
        // Takes back what was appended so far, one entry per parent slot, so a parent that fills
        // two slots loses both entries.
        for (uint32_t j = i; j-- > 0;) GObjList_Remove(GObjList_GetItem(obj->parents, j)->children, obj, 1);
        return 0;
    }
    return 1;
}

// Frees the object from its parents through an undo step. The broken loci are gathered first,
// because their count fixes the size of the record and they get an item of their own.
TnqErr SplitFrom(GObjRef obj) {
    Motion_StopForObject(obj, 1, 1);
    // A free object has no parents to leave; this counts as success and makes no undo step.
    if (obj->d.relation == kConstraintFree) return 0;
    GObjRef chain = nullptr;
    uint32_t broken = 0;
    if (TnqErr err = Merge_CollectBrokenLoci(obj, &chain, &broken)) return err;

    uint32_t genus = 0;
    uint32_t distinct = 0;
    for (uint32_t i = 0; i < GObjList_Count(obj->parents); ++i) {
        // For the step's name each parent counts once: two different parents give the plural, the
        // same parent twice the singular.
        if (!IsFirstOccurrence(obj->parents, i)) continue;
        genus = Genus_CommonSuper(GObjList_GetItem(obj->parents, i)->d.genus, genus);
        ++distinct;
    }
    UndoDescriptor descriptor{kMergeActionSplitFrom, NameOfGenus(genus, distinct > 1), 0, nullptr};
    const size_t bytes = size_t(broken) * sizeof(GObjRef) + sizeof(MergeSplitFromRecord);
    if (broken > kUndoItemMaxObjects) return 100;
    uint8_t* cursor = nullptr;
    UndoRecord* record = Undo_BeginRecord(&descriptor, broken ? 2 : 1, bytes, &cursor);
    if (!record) return 100;
    if (broken) Undo_AddObjectItem(&cursor, broken, chain, kUndoItemSplitBroken);
    Undo_AddItem(&cursor, kUndoItemSplitFrom, sizeof(MergeSplitFromRecord));
    // The record takes the handles of the lists, not copies. Applying the step writes these fields
    // afresh, and that is when a point's x and y get their real values.
    Mem_Store(cursor, MergeSplitFromRecord{obj, obj->d.relation, obj->d.genus, obj->parents, obj->dataThread, 0.0, 0.0,
                                           obj->geomBounds});
    Sel_DeselectAll();
    const TnqErr err = Undo_CommitRecord(record, 1);
    if (err) Undo_DropRedo(Sketch_GetCurrent(), nullptr);
    return err;
}

}  // namespace

// Passes the parent list and data thread back and forth: doing leaves them with the record and obj
// free, undoing returns them to obj.
TnqErr Merge_ApplySplitFrom(Bool isUndo, MergeSplitFromRecord* record) {
    GObjRef obj = record->obj;
    Sketch* sketch = Sketch_GetCurrent();
    if (!obj || !sketch) return 0;
    if (!isUndo) {
        ++sketch->SketchGraphStability;
        Sketch_InvalObject(obj);
        // The definition and the place as they are now, for the undo: the
        // lists may not be those the record was made with, since undoing
        // an earlier step (a merge onto a path) and redoing it makes new ones.
        record->relation = obj->d.relation;
        record->genus = obj->d.genus;
        record->parents = obj->parents;
        record->dataThread = obj->dataThread;
        record->bounds = obj->geomBounds;
        if (!IsPicture(obj)) {
            record->x = Point_Data(obj)->x;
            record->y = Point_Data(obj)->y;
        }
        // Has to run while obj still has its parents, since that list tells whose child lists name
        // it.
        GObj_DetachFromParents(obj);
        // The record holds the lists until the split is undone.
        obj->parents = 0;
        obj->dataThread = 0;
        obj->d.relation = kConstraintFree;
        if (IsPicture(obj)) {
            // The offset keeps the freed object from standing exactly on its old place.
            MovePictureBy(obj, int32_t(kSplitFromOffset), int32_t(kSplitFromOffset));
            Picture_UpdateAnchoredFlag(obj);
        } else {
            // Without its definition the point is no more than a plain point, whatever narrower
            // genus it had.
            obj->d.genus = kGenusPoint;
            const PointData* p = Point_Data(obj);
            // Rounding puts the freed point on whole coordinates even if it stood between them.
            const double x = INT_RoundToCoord(p->x + kSplitFromOffset);
            const double y = INT_RoundToCoord(p->y + kSplitFromOffset);
            Point_SetLocation(obj, 1, nullptr, 0, x, y);
        }
        if (obj->l.state == kLabelStateFromParents) obj->l.state = kLabelStateFreed;
    } else {
        obj->parents = record->parents;
        // Reads the parents from obj, so the handle is set first. On failure it is cleared again:
        // obj stays free, and the record remains the one holder of the list.
        if (!RegisterWithParents(obj)) {
            obj->parents = 0;
            return 100;
        }
        ++sketch->SketchGraphStability;
        obj->d.relation = uint32_t(record->relation);
        obj->d.genus = uint32_t(record->genus);
        obj->dataThread = record->dataThread;
        // Back where it stood: the recompute moves an object that exists,
        // one that does not keeps this place.
        Sketch_InvalObject(obj);
        if (!IsPicture(obj)) {
            Point_Data(obj)->x = record->x;
            Point_Data(obj)->y = record->y;
        }
        obj->geomBounds = record->bounds;
        GObj_RecomputeAndRedraw(obj);
        if (IsPicture(obj)) Picture_UpdateAnchoredFlag(obj);
        Depend_ReorderAfterParents(obj, 1, 0);
    }
    GObj_Relayer(obj);
    if (obj->d.hidden == 0) Sel_SelectObject(obj);
    // Dependents are updated last in both directions, when obj has its final definition and place.
    Depend_UpdateDescendants(obj);
    return 0;
}

void Merge_DisposeSplitFromRecord(const UndoItem* item, Bool redoSide) {
    // Done, the record holds the point's former lists; undone, the point does.
    if (redoSide || item->length < sizeof(MergeSplitFromRecord)) return;
    MergeSplitFromRecord record = Mem_Load<MergeSplitFromRecord>(item->payload);
    GObjList_Dispose(&record.parents);
    GObjList_Dispose(&record.dataThread);
}

// ---- The Split command --------------------------------------------------------------------------------

TnqErr UIC_Split_actionProc(uint32_t arg) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return 0;
    GObjRef first = nullptr;
    // The first fitting object in selection order is split and the others are ignored. A picture
    // fits only when it is to leave its parents, since Split Point copies point data.
    for (GObjRef obj = sketch->firstSelGObj; obj && !first; obj = obj->nextSelGObj)
        if (IsPoint(obj) || (arg == kSplitArgFromParents && IsPicture(obj))) first = obj;
    if (!first) return 0;
    return arg == kSplitArgPoint ? SplitPoint(first) : SplitFrom(first);
}
