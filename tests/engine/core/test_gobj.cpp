/*
 * Drives sketch objects through their life: allocation, linking, parents, drawing layers,
 * recomputing, visibility, hit tests and the caches shared by a group of parents. Objects from
 * NewObject stay outside the sketch until GObj_Link puts them into the object list and a layer
 * ring, and the helpers Ring and ObjectList read both back while checking the links. Several tests
 * install counting procedures and read file-level counters, which they set to zero before the
 * calls they measure. Settings outside the sketch, such as the sampling depth, the reorder
 * procedure and the preferences, are put back at the end of the test that changes them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/listener.h"
#include "engine/commands/prefs.h"
#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/sketch.h"
#include "tests/engine/core/sketch_fixture.h"
#include "tests/support/test_support.h"

using sketch_fixture::PointOf;
using sketch_fixture::SketchFixture;
using testing_support::FailAllocations;

namespace {

using GObjTest = SketchFixture;

// The objects of a layer ring from its head, checked for consistent links.
std::vector<GObjRef> Ring(const Sketch* sketch, uint32_t layer) {
    std::vector<GObjRef> out;
    GObjRef head = sketch->drawingLayerHead[layer];
    // An empty layer has a null head, which gives an empty result instead of being followed.
    if (!head) return out;
    GObjRef obj = head;
    // The ring has no null end, so the head is both start and stop, and a lone object links to
    // itself. The limit of 100 ends the walk if damaged links never lead back to the head.
    do {
        EXPECT_EQ(obj->u.layer.next->u.layer.previous, obj);
        out.push_back(obj);
        obj = obj->u.layer.next;
    } while (obj != head && out.size() < 100);
    return out;
}

// Unlike a layer ring, this list ends in null on both sides. prev trails the walk by one object so
// that the back links can be checked too.
std::vector<GObjRef> ObjectList(const Sketch* sketch) {
    std::vector<GObjRef> out;
    GObjRef prev = nullptr;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
        EXPECT_EQ(obj->prevGObj, prev);
        out.push_back(obj);
        prev = obj;
    }
    // In an empty sketch prev is still null here, so lastGObj has to be null as well.
    EXPECT_EQ(sketch->lastGObj, prev);
    return out;
}

// ---- Object life ----------------------------------------------------------------------

TEST_F(GObjTest, AllocateZeroFillsAndCopiesTheTemplate) {
    // The fields set below get values that a zero-filled object would not have, so each check
    // tells a copied field from one that was merely cleared.
    GObjPersistent_InternalStruct t = sketch_fixture::Template(kConstraintMidpoint, 1);
    t.isTraced = 1;
    t.render.line.width = 3;
    t.color = {1, 2, 3};
    t.alpha = 0.5f;
    t.layerOrder = 7;
    t.miscFormatFlags = 9;
    t.kind = 5;   // the argument wins
    t.genus = 9;  // left for the constructor
    GObjRef obj = GObj_Allocate(kKindPoint, &t);
    ASSERT_NE(obj, nullptr);
    // kNotListed is not the same as null: null is a valid link at either end of the object list,
    // while kNotListed says that the object is in no list at all.
    EXPECT_EQ(obj->prevGObj, kNotListed);
    EXPECT_EQ(obj->nextGObj, kNotListed);
    EXPECT_EQ(obj->nextSelGObj, kNotListed);
    EXPECT_EQ(obj->u.layer.previous, kNotListed);
    EXPECT_EQ(obj->u.layer.next, kNotListed);
    EXPECT_EQ(obj->nextMotionAffected, kNotListed);
    EXPECT_EQ(obj->arrowSelectable, 1);
    EXPECT_EQ(obj->SObjIndex, -1);
    EXPECT_EQ(obj->d.kind, kKindPoint);
    EXPECT_EQ(obj->d.genus, 0u);
    EXPECT_EQ(obj->d.relation, kConstraintMidpoint);
    EXPECT_EQ(obj->d.hidden, 1u);
    EXPECT_EQ(obj->d.isTraced, 1);
    EXPECT_EQ(obj->d.render.line.width, 3);
    EXPECT_EQ(obj->d.color.blue, 3);
    EXPECT_EQ(obj->d.alpha, 0.5f);
    EXPECT_EQ(obj->d.layerOrder, 7);
    EXPECT_EQ(obj->d.miscFormatFlags, 9u);
    EXPECT_EQ(obj->geomExists, 0);
    EXPECT_EQ(obj->parents, 0u);
    EXPECT_EQ(obj->listeningQueue, nullptr);
    EXPECT_EQ(obj->l.isShowing, 0);
    EXPECT_EQ(PointOf(obj).x, 0.0);  // class data zero-filled
    EXPECT_EQ(PointOf(obj).y, 0.0);
    // The second argument is 0 here because the object was not linked. Tests that dispose of
    // linked objects pass 1, which also takes the object out of its layer.
    GObj_Dispose(obj, 0, 1);
}

TEST_F(GObjTest, AllocateFailsWithoutMemory) {
    // No allocation succeeds while this object is in scope; leaving the scope lets them through
    // again.
    FailAllocations fail(0);
    EXPECT_EQ(GObj_Allocate(kKindPoint, nullptr), nullptr);
}

TEST_F(GObjTest, LinkPlacesObjectsAsAskedAndUnlinkTakesThemOut) {
    // FreePoint links its point at once, so the list is a, b before c and d are added.
    GObjRef a = FreePoint(0, 0), b = FreePoint(1, 1);
    GObjRef c = NewObject(kKindPoint, kConstraintFree, kGenusPoint);
    GObjRef d = NewObject(kKindPoint, kConstraintFree, kGenusPoint);
    // A null position means the front and an object means right behind it, so a, b becomes c, a, b
    // and then c, a, d, b.
    GObj_Link(c, nullptr);  // first
    GObj_Link(d, a);        // after a
    EXPECT_EQ(ObjectList(sketch), (std::vector<GObjRef>{c, a, d, b}));
    GObj_Unlink(a);
    GObj_Unlink(b);
    EXPECT_EQ(ObjectList(sketch), (std::vector<GObjRef>{c, d}));
    // Unlinking restores the markers that allocation set, in the object list and in the layer
    // ring.
    EXPECT_EQ(a->prevGObj, kNotListed);
    EXPECT_EQ(b->nextGObj, kNotListed);
    EXPECT_EQ(a->u.layer.next, kNotListed);
    GObj_Unlink(a);  // not linked: nothing happens
    // a and b are out of the sketch by now, so the test disposes of them itself.
    GObj_Dispose(a, 0, 1);
    GObj_Dispose(b, 0, 1);
}

struct ListenerLog {
    std::vector<intptr_t> messages;
};

// The refcon is the log that was passed to Listener_Add, and arg is the message number. A message
// without a sender is left out of the log.
void LogMessage(void* sender, void* refcon, intptr_t arg) {
    if (sender) static_cast<ListenerLog*>(refcon)->messages.push_back(arg);
}

TEST_F(GObjTest, ListenersHearLinkedUnlinkedAndDisposed) {
    GObjRef obj = NewObject(kKindPoint, kConstraintFree, kGenusPoint);
    ListenerLog log;
    // The listener has to be in place before the link, or the first message would be missed.
    ASSERT_NE(Listener_Add(&obj->listeningQueue, &log, &LogMessage), nullptr);
    const uint32_t stability = sketch->SketchGraphStability;
    GObj_Link(obj, kNotListed);
    GObj_Unlink(obj);
    GObj_Dispose(obj, 0, 1);
    // Linking sends 3, unlinking 2 and disposal 1, in the order of the calls.
    EXPECT_EQ(log.messages, (std::vector<intptr_t>{3, 2, 1}));
    EXPECT_EQ(sketch->SketchGraphStability, stability + 3);  // link, unlink, detach
}

TEST_F(GObjTest, SetParentsRegistersWithEachParentAndDetachTakesItBack) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0);
    // Naming a as both parents registers the child twice, so together with m the list of a holds
    // three entries: twice, twice, m.
    GObjRef twice = Build(kKindPoint, kConstraintMidpoint, kGenusMidpoint, {a, a});
    GObjRef m = Midpoint(a, b);
    EXPECT_EQ(GObjList_Count(a->children), 3u);
    EXPECT_EQ(GObjList_GetItem(a->children, 2), m);
    EXPECT_EQ(GObjList_Count(b->children), 1u);
    // Detaching has to remove both entries for the child, not just the first one found, which
    // leaves m at index 0.
    GObj_DetachFromParents(twice);
    EXPECT_EQ(GObjList_Count(a->children), 1u);
    EXPECT_EQ(GObjList_GetItem(a->children, 0), m);
    EXPECT_EQ(GObjList_Count(twice->parents), 2u);  // its own list stays until disposed
}

// A list with no entries counts as having no parents: the call succeeds and parents stays 0
// instead of keeping the handle. The stability number still rises by one.
TEST_F(GObjTest, SetParentsWithAnEmptyListSucceeds) {
    GObjRef obj = NewObject(kKindPoint, kConstraintFree, kGenusPoint);
    GObjListHandle empty = 0;
    ASSERT_TRUE(GObjList_New(2, 0, &empty));
    const uint32_t stability = sketch->SketchGraphStability;
    EXPECT_TRUE(GObj_SetParents(obj, empty));
    EXPECT_EQ(obj->parents, 0u);
    EXPECT_EQ(sketch->SketchGraphStability, stability + 1);
    GObj_Dispose(obj, 0, 1);
}

// The registration succeeds with the first parent and fails with the second, so the call has to
// take back a change it has already made. Both children lists and the object's own parents must
// then be as before the call.
TEST_F(GObjTest, SetParentsWithoutMemoryLeavesChildrenListsAsTheyWere) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0);
    GObjRef other = Midpoint(a, a);  // a's children hold it twice
    // Room in a's list for the new child, none anywhere for b's first list.
    ASSERT_TRUE(GObjList_Append(&a->children, other));
    // Appending a third entry and cutting the count back to 2 leaves a free place, so registering
    // with a needs no new memory.
    GObjList_SetCount(a->children, 2);
    GObjListHandle parents = testing_support::List({a, b});
    GObjRef obj = NewObject(kKindPoint, kConstraintMidpoint, kGenusMidpoint);
    ASSERT_NE(parents, 0u);
    // The parents list and the object are made before this line, because both need memory
    // themselves.
    FailAllocations fail(0);
    std::vector<GObjListHandle> filler;
    // Lists may still come from memory reserved earlier, so the loop takes handles until none is
    // left. After that b cannot get a first children list.
    for (GObjListHandle h = 0; GObjList_New(2, 0, &h);) filler.push_back(h);
    ASSERT_EQ(b->children, 0u);

    EXPECT_FALSE(GObj_SetParents(obj, parents));
    EXPECT_EQ(obj->parents, 0u);
    EXPECT_EQ(b->children, 0u);
    // The undo must remove the new child alone: the two entries for other have to survive,
    // although they are duplicates of each other.
    ASSERT_EQ(GObjList_Count(a->children), 2u);
    EXPECT_EQ(GObjList_GetItem(a->children, 0), other);
    EXPECT_EQ(GObjList_GetItem(a->children, 1), other);
    EXPECT_GE(GObjList_DebugBlocks(nullptr, 0), 0);
    GObj_Dispose(obj, 0, 1);
}

// A clone holds the same thread handle as its original, not a copy. Freeing it with the clone
// would leave the segment with a dead list.
TEST_F(GObjTest, DisposingAWorkerCloneLeavesTheSharedDataThread) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0);
    GObjRef segment = Segment(a, b);
    ASSERT_TRUE(GObjList_Append(&segment->dataThread, a));
    ASSERT_TRUE(GObjList_Append(&segment->dataThread, b));
    GObjRef clone = GObj_DefaultClone(segment);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->dataThread, segment->dataThread);
    const uint32_t stability = sketch->SketchGraphStability;
    GObj_Dispose(clone, 0, 1);
    EXPECT_EQ(GObjList_Count(segment->dataThread), 2u);
    EXPECT_EQ(GObjList_GetItem(segment->dataThread, 1), b);
    // The clone was not registered as a child of a, so its disposal must not take the segment's
    // entry away. The unchanged stability number shows that the graph was not touched.
    EXPECT_EQ(GObjList_Count(a->children), 1u);
    EXPECT_EQ(GObjList_GetItem(a->children, 0), segment);
    EXPECT_EQ(sketch->SketchGraphStability, stability);
    EXPECT_GE(GObjList_DebugBlocks(nullptr, 0), 0);
}

// Counts calls of the reorder procedure, which has to run once for a real move and not at all for
// an object that is already in place.
int gReorders = 0;
void CountReorder(GObjRef) { ++gReorders; }

TEST_F(GObjTest, MoveAfterParentsMovesBehindTheLastParent) {
    GObjRef a = FreePoint(0, 0);
    GObjRef m = NewObject(kKindPoint, kConstraintMidpoint, kGenusMidpoint);
    // Linking m at the front before b and c exist gives m, a, b, c, an order in which the child
    // stands before both its parents.
    GObj_Link(m, nullptr);
    GObjRef b = FreePoint(10, 0), c = FreePoint(20, 0);
    // Setting the parents does not move the object. b is named first but stands later in the
    // sketch, so the last parent is decided by list order and not by argument order.
    ASSERT_TRUE(GObj_SetParents(m, testing_support::List({b, a})));
    // affectUs of both parents must be 0 after the move, even with maxAffectValue raised
    // beforehand.
    sketch->maxAffectValue = 40;
    gReorders = 0;
    GObj_SetDescendantReorderProc(&CountReorder);
    GObj_MoveAfterParents(m);
    EXPECT_EQ(ObjectList(sketch), (std::vector<GObjRef>{a, b, m, c}));
    EXPECT_EQ(a->affectUs, 0u);
    EXPECT_EQ(b->affectUs, 0u);
    EXPECT_EQ(gReorders, 1);
    GObj_MoveAfterParents(m);  // already in order
    EXPECT_EQ(ObjectList(sketch), (std::vector<GObjRef>{a, b, m, c}));
    EXPECT_EQ(gReorders, 1);
    // The procedure is not tied to this sketch, so it has to be removed or moves in later tests
    // would still call it.
    GObj_SetDescendantReorderProc(nullptr);
}

// ---- Layers -----------------------------------------------------------------------------

TEST_F(GObjTest, PointsLayerKeepsFreePointsBeforeTheTrailingLastPoints) {
    // 'f' free point, 'c' constructed (midpoint), 'l' a point whose relation
    // comes last (point on a path).
    struct Case {
        const char* linked;
        const char* ring;  // indices into linked, from the head
    };
    // A constructed point goes to the head, a point on a path to the end, and a free point behind
    // the other free ones but before the trailing path points. In "flf" the second free point
    // passes the path point, giving 0, 2, 1. Adjacent literals join, so "01" "2" is "012".
    const Case cases[] = {
        {"ffl", "01" "2"},
        {"lf", "10"},
        {"llf", "201"},
        {"flf", "021"},
        {"fc", "10"},
        {"flc", "201"},
        {"lfl", "102"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.linked);
        std::vector<GObjRef> objs;
        for (const char* p = k.linked; *p; ++p) {
            // The relation is the one thing that differs between these objects; kind and genus are
            // the same for all three letters.
            const uint32_t relation = *p == 'f' ? kConstraintFree : *p == 'c' ? kConstraintMidpoint : kConstraintPointOnPath;
            GObjRef obj = NewObject(kKindPoint, relation, kGenusPoint);
            GObj_Link(obj, kNotListed);
            objs.push_back(obj);
        }
        std::vector<GObjRef> expected;
        // Each digit is turned into an index into objs, which is in link order.
        for (const char* p = k.ring; *p; ++p) expected.push_back(objs[size_t(*p - '0')]);
        EXPECT_EQ(Ring(sketch, 11), expected);
        // The objects are still linked, so they are disposed of with 1; the next case needs an
        // empty ring, which the check after the loop confirms.
        for (GObjRef obj : objs) GObj_Dispose(obj, 1, 1);
        EXPECT_EQ(sketch->drawingLayerHead[11], nullptr);
    }
}

// Segments go to the end of the layer and rays to the place before the trailing run of segments,
// or to the end if there is none. Lines and circles go to the head. Linking segment, segment, ray,
// segment therefore gives 2, 0, 1, 3.
TEST_F(GObjTest, StraightLayerKeepsRaysBeforeTheTrailingSegments) {
    struct Kind {
        uint32_t kind, relation, genus;
    };
    const Kind segment{kKindStraight, kConstraintSegment, kGenusSegment};
    const Kind ray{kKindStraight, kConstraintRay, kGenusRay};
    const Kind line{kKindStraight, kConstraintLine, kGenusLine};
    // Circles share layer 5 with straight objects, so they take part in the same ordering.
    const Kind circle{kKindCircle, kConstraintCircleFromTwoPoints, kGenusCircle};
    struct Case {
        std::vector<Kind> linked;
        const char* ring;
    };
    const Case cases[] = {
        {{segment, ray}, "10"},
        {{line, segment, ray}, "021"},
        {{segment, segment, ray, segment}, "2013"},
        {{ray, segment, line}, "201"},
        {{segment, circle}, "10"},
        {{line, ray}, "01"},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(n++);
        std::vector<GObjRef> objs;
        for (const Kind& kind : k.linked) {
            GObjRef obj = NewObject(kind.kind, kind.relation, kind.genus);
            GObj_Link(obj, kNotListed);
            objs.push_back(obj);
        }
        std::vector<GObjRef> expected;
        for (const char* p = k.ring; *p; ++p) expected.push_back(objs[size_t(*p - '0')]);
        EXPECT_EQ(Ring(sketch, 5), expected);
        // The ring has to be empty before the next case, or its objects would mix with these.
        for (GObjRef obj : objs) GObj_Dispose(obj, 1, 1);
    }
}

TEST_F(GObjTest, OrderedLayerSortsByLayerOrder) {
    struct Case {
        std::vector<int64_t> orders;  // kLayerOrderUnassigned for none
        std::vector<int64_t> ring;    // the layer orders from the head
    };
    const int64_t none = kLayerOrderUnassigned;
    // An unassigned object gets 0 in an empty layer and otherwise one more than the highest order,
    // as in 4 followed by 5. Assigned orders are kept, may repeat, and decide the place: 5, 9, 7
    // reads 5, 7, 9.
    const Case cases[] = {
        {{none, none}, {0, 1}},
        {{none, none, none}, {0, 1, 2}},
        {{5, 9, 7}, {5, 7, 9}},
        {{5, 9, 5}, {5, 5, 9}},
        {{5, 9, 2}, {2, 5, 9}},
        {{5, 9, 12}, {5, 9, 12}},
        {{4, none}, {4, 5}},
    };
    for (const Case& k : cases) {
        std::vector<GObjRef> objs;
        for (int64_t order : k.orders) {
            GObjRef obj = NewObject(kKindPolygon, kConstraintPolygonFromPoints, kGenusPolygon);
            // The order has to be set before the link, since linking is what reads it and places
            // the object.
            obj->d.layerOrder = order;
            GObj_Link(obj, kNotListed);
            objs.push_back(obj);
        }
        std::vector<int64_t> ring;
        // Only the numbers are compared, so which of two objects with equal order comes first is
        // not checked here.
        for (GObjRef obj : Ring(sketch, 1)) ring.push_back(obj->d.layerOrder);
        EXPECT_EQ(ring, k.ring);
        for (GObjRef obj : objs) GObj_Dispose(obj, 1, 1);
    }
}

TEST_F(GObjTest, RemovalMovesTheHeadAndClearsTheLastHit) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(1, 0);
    ASSERT_EQ(Ring(sketch, 11), (std::vector<GObjRef>{a, b}));  // free points go to the end
    // The last hit is a plain reference to an object. Removing that object has to clear it, or it
    // would go on naming something that is no longer in the layer.
    sketch->drawingLayerLastHit[11] = a;
    GObj_RemoveFromLayer(a);
    EXPECT_EQ(sketch->drawingLayerHead[11], b);
    EXPECT_EQ(sketch->drawingLayerLastHit[11], nullptr);
    EXPECT_EQ(a->u.layer.previous, kNotListed);
    EXPECT_EQ(a->u.layer.next, kNotListed);
    // Relayering puts the point back by the placing rules and not where it was before: a was first
    // and now comes after b.
    GObj_Relayer(a);
    EXPECT_EQ(Ring(sketch, 11), (std::vector<GObjRef>{b, a}));
    sketch->drawingLayerLastHit[11] = b;
    GObj_RemoveFromLayer(a);
    EXPECT_EQ(sketch->drawingLayerLastHit[11], b);  // another object's hit stays
    // Taking out the last object has to leave a null head, which is what marks an empty layer.
    GObj_RemoveFromLayer(b);
    EXPECT_EQ(sketch->drawingLayerHead[11], nullptr);
    EXPECT_EQ(sketch->drawingLayerLastHit[11], nullptr);
}

TEST_F(GObjTest, DerivedLayers) {
    struct Case {
        uint32_t in;
        Bool flag;
        uint32_t out;
    };
    // Layer 5 maps to 2 with either flag, and 11 maps to 10 with the flag and to 5 without. 1 and
    // 8 pass through unchanged.
    const Case cases[] = {{5, 0, 2}, {5, 1, 2}, {11, 1, 10}, {11, 0, 5}, {1, 1, 1}, {8, 0, 8}};
    for (const Case& k : cases) {
        uint32_t layer = k.in;
        // The layer is rewritten in place, so each case works on its own copy of the input.
        GObj_MapDerivedLayer(&layer, k.flag);
        EXPECT_EQ(layer, k.out) << k.in << " " << int(k.flag);
    }
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0);
    GObjRef segment = Segment(a, b);
    // An iterated image is drawn in a layer derived from its parent's: the image of a point goes
    // from 11 to 10, that of a segment from 5 to 2.
    GObjRef ofPoint = NewObject(kKindIteratedImage, kConstraintIterateImage, kGenusIteratedImage, {a});
    GObjRef ofSegment = NewObject(kKindIteratedImage, kConstraintIterateImage, kGenusIteratedImage, {segment});
    EXPECT_EQ(GObj_GetDrawingLayer(ofPoint), 10u);
    EXPECT_EQ(GObj_GetDrawingLayer(ofSegment), 2u);
    EXPECT_EQ(GObj_GetDrawingLayer(segment), 5u);
    EXPECT_FALSE(GObj_LayerIsOrdered(segment));
    GObj_Dispose(ofPoint, 0, 1);
    GObj_Dispose(ofSegment, 0, 1);
}

// ---- Recompute ------------------------------------------------------------------------------

int gMidpointComputes = 0;
int gLabelQuestions = 0;
// Counts and then runs the fixture's real computation, so that m still gets valid geometry and
// existence.
void CountingMidpoint(GObjRef obj, GObjRef const* parents, Bool full) {
    ++gMidpointComputes;
    sketch_fixture::ComputeMidpoint(obj, parents, full);
}
// Answering 1 says that the label does follow the geometry.
Bool CountLabelQuestion(GObjRef) {
    ++gLabelQuestions;
    return 1;
}

TEST_F(GObjTest, NeedsAllParentsWithAMissingParentSkipsTheCompute) {
    // The counting procedures are registered before m is built, so m works with them from its
    // first computation.
    Construct_RegisterRelationProcs(kConstraintMidpoint, &CountingMidpoint, nullptr);
    GObjKindRow labels{};
    labels.labelFollowsGeometry = &CountLabelQuestion;
    GObj_RegisterKind(kKindPoint, labels);
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0);
    GObjRef m = Midpoint(a, b);
    ASSERT_EQ(m->geomExists, 1);
    // Without a showing label, placing it would not be part of the recompute, and the counts below
    // would differ.
    m->l.isShowing = 1;
    struct Case {
        Bool aExists;
        Bool full;
        int computes, labelQuestions;
        Bool exists;
    };
    // A full recompute asks whether the label follows the geometry; placing
    // the label of an existing object asks once more.
    const Case cases[] = {
        {0, 1, 0, 1, 0},  // the label is still re-placed
        {0, 0, 0, 0, 0},
        {1, 1, 1, 2, 1},
        {1, 0, 1, 0, 1},
    };
    for (const Case& k : cases) {
        // The parent is made missing by its flag alone; its coordinates stay valid. A skipped
        // compute is therefore a decision based on geomExists.
        a->geomExists = k.aExists;
        gMidpointComputes = gLabelQuestions = 0;
        const uint32_t stability = m->constraintStability;
        GObj_Recompute(m, nullptr, k.full);
        EXPECT_EQ(gMidpointComputes, k.computes);
        EXPECT_EQ(gLabelQuestions, k.labelQuestions);
        EXPECT_EQ(m->geomExists, k.exists);
        // The number rises by one even when the compute is skipped. Shared caches compare it with
        // their stored value, so a parent that stops existing makes them reset as well.
        EXPECT_EQ(m->constraintStability, stability + 1);
    }
}

TEST_F(GObjTest, RecomputeSkipsNumberedObjectsAndRelationsWithoutCompute) {
    GObjRef a = FreePoint(0, 0);
    GObjRef line = Build(kKindStraight, kConstraintLine, kGenusLine, {a});  // no compute registered
    EXPECT_EQ(line->geomExists, 0);
    // An index other than the initial -1 means that the object is numbered, and a recompute then
    // returns before it changes anything. A free point would otherwise exist again after the call,
    // and its stability number would have risen.
    a->SObjIndex = 3;
    a->geomExists = 0;
    const uint32_t stability = a->constraintStability;
    GObj_Recompute(a, nullptr, 1);
    EXPECT_EQ(a->geomExists, 0);
    EXPECT_EQ(a->constraintStability, stability);
}

TEST_F(GObjTest, RecomputeAccumulatesBoundsOfShownObjects) {
    GObjRef a = FreePoint(10, 20), b = FreePoint(30, 5);
    GObjRef segment = Segment(a, b);
    INT_Rect r;
    INT_SetEmptyRect(&r);
    // A rectangle passed in is widened by the object's bounds. The end points (10, 20) and (30, 5)
    // give y from 5 to 20 and x from 10 to 30.
    GObj_Recompute(segment, &r, 1);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 20);
    EXPECT_EQ(r.right, 30);
    INT_SetEmptyRect(&r);
    // Bounds of a hidden object are left out, so the emptied rectangle must still be empty after
    // the union.
    segment->d.hidden = 2;
    GObj_UnionBounds(&r, segment);
    EXPECT_TRUE(INT_IsEmptyRect(&r));
}

TEST_F(GObjTest, RecomputeRecordedList) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(100, 0);
    GObjRef m = Midpoint(a, b);
    GObjRef boundsOnly = FreePoint(200, 200);
    // Writing the coordinates directly leaves m stale at (50, 0) until the recorded list is
    // processed. The new midpoint of (0, 40) and (100, 0) is (50, 20).
    PointOf(a) = {0, 40};
    // An inverted rectangle, its minima above its maxima, takes on exactly the first area that is
    // added to it.
    sketch->dirtyRect = {32767, 32767, -32768, -32768};
    // The list ends at the entry with a null object. The entry with flag 4 adds the bounds of its
    // object.
    const GObjRecordedEntry entries[] = {{m, 0}, {boundsOnly, 4}, {nullptr, 0}};
    // The old content of the rectangle does not count towards the result, whose top is 0 and not
    // -5, but it still reaches the dirty rectangle of the sketch.
    INT_Rect rect = {-5, -5, -5, -5};
    GObj_RecomputeRecordedList(entries, &rect, 0);
    EXPECT_EQ(PointOf(m).y, 20);
    // Old (0, 50), new (20, 50) and the bounds-only object at (200, 200).
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.bottom, 200);
    EXPECT_EQ(rect.right, 200);
    EXPECT_EQ(sketch->dirtyRect.top, -5);  // the caller's rectangle is invalidated too
    EXPECT_EQ(sketch->dirtyRect.right, 200);

    PointOf(a) = {0, 80};
    const GObjRecordedEntry keep[] = {{m, 1}, {nullptr, 0}};
    rect = {32767, 32767, -32768, -32768};
    // Here m moves from y = 20 to y = 40. With the entry flag and the last argument both 1, the
    // old position does not enter the rectangle, so top and bottom are both 40.
    GObj_RecomputeRecordedList(keep, &rect, 1);
    EXPECT_EQ(rect.top, 40);  // only the new bounds
    EXPECT_EQ(rect.bottom, 40);
}

// The answer depends on the object's hidden state, the sampling depth, a shown composite text
// below it and whether it is a clone. A skip at depth 0 or 1 reports the object as stale, while
// one at 2 or 3 does not.
TEST_F(GObjTest, CanSkipComputeDependsOnTheSamplingDepth) {
    GObjRef a = FreePoint(0, 0);
    GObjRef text = NewObject(kKindText, kConstraintCompositeText, kGenusCaption, {a});
    GObj_Link(text, kNotListed);
    struct Case {
        uint32_t hidden;
        int16_t level;
        Bool textShown, clone;
        Bool skip, stale;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},  // shown at level 0: never
        {1, 0, 0, 0, 1, 1},
        {1, 0, 1, 0, 0, 0},  // a shown composite text needs it
        {0, 1, 1, 0, 0, 0},
        {0, 1, 1, 1, 1, 1},  // clones do not ask
        {0, 1, 0, 0, 1, 1},
        {0, 2, 1, 0, 1, 0},
        {0, 3, 0, 0, 1, 0},
    };
    for (const Case& k : cases) {
        a->d.hidden = k.hidden;
        a->isMultithreadedClone = k.clone;
        text->d.hidden = k.textShown ? 0 : 2;
        GObj_SetSamplingDepth(k.level);
        // Cleared for each case so that a value from the case before cannot pass for this one's
        // answer.
        Bool stale = 0;
        EXPECT_EQ(GObj_CanSkipCompute(a, &stale), k.skip) << k.hidden << " level " << k.level;
        EXPECT_EQ(stale, k.stale) << k.hidden << " level " << k.level;
    }
    a->isMultithreadedClone = 0;
    // The depth is global and has to return to 0, because later tests recompute at the normal
    // level.
    GObj_SetSamplingDepth(0);
}

TEST_F(GObjTest, NeedingDependents) {
    GObjRef base = FreePoint(0, 0);
    struct Case {
        uint32_t baseRelation;
        uint32_t childRelation;
        uint32_t childHidden;
        uint32_t grandchildRelation;  // 0: none
        Bool needs;
    };
    // A shown composite text needs its parent and a hidden one does not, but a hidden tabulation
    // does, even when it hangs below a hidden text. The search thus goes on past the direct
    // children. A hidden iterated image counts only in the row whose base is pegged.
    const Case cases[] = {
        {kConstraintFree, kConstraintMidpoint, 0, 0, 0},
        {kConstraintPegged, kConstraintIterateImage, 2, 0, 1},
        {kConstraintFree, kConstraintIterateImage, 2, 0, 0},
        {kConstraintFree, kConstraintCompositeText, 0, 0, 1},
        {kConstraintFree, kConstraintCompositeText, 2, 0, 0},
        {kConstraintFree, kConstraintCompositeText, 2, kConstraintUserTabulation, 1},
        {kConstraintFree, kConstraintUserTabulation, 2, 0, 1},
    };
    for (const Case& k : cases) {
        // One base serves all the cases, so its relation is overwritten here and set back to free
        // after the loop.
        base->d.relation = k.baseRelation;
        GObjRef child = NewObject(kKindText, k.childRelation, kGenusCaption, {base}, k.childHidden);
        GObjRef grandchild = k.grandchildRelation ? NewObject(kKindTable, k.grandchildRelation, kGenusUserTable, {child}, 2)
                                                  : nullptr;
        EXPECT_EQ(GObj_HasNeedingDependent(base), k.needs) << k.childRelation;
        // The grandchild goes first, while the parent it is registered with still exists.
        if (grandchild) GObj_Dispose(grandchild, 0, 1);
        GObj_Dispose(child, 0, 1);
    }
    base->d.relation = kConstraintFree;
}

// ---- Visibility, opacity, tests --------------------------------------------------------------

TEST_F(GObjTest, UserHiddenCount) {
    struct Step {
        const char* op;  // "link", "unlink", "set"
        // Read by "set" alone; the other two operations ignore it.
        uint32_t state;
        uint32_t count;
    };
    const std::vector<std::vector<Step>> cases = {
        {{"set", 1, 0}, {"link", 0, 1}, {"unlink", 0, 0}},  // hidden before linking
        {{"link", 0, 0}, {"set", 1, 1}, {"set", 1, 1}, {"set", 0, 0}},
        {{"link", 0, 0}, {"set", 1, 1}, {"set", 2, 0}, {"set", 3, 0}, {"set", 0, 0}},
        {{"link", 0, 0}, {"set", 2, 0}, {"set", 0, 0}, {"set", 5, 0}, {"set", 1, 1}, {"unlink", 0, 0}},
    };
    int n = 0;
    for (const auto& steps : cases) {
        SCOPED_TRACE(n++);
        GObjRef obj = NewObject(kKindPoint, kConstraintFree, kGenusPoint);
        for (const Step& step : steps) {
            if (std::strcmp(step.op, "link") == 0) GObj_Link(obj, kNotListed);
            if (std::strcmp(step.op, "unlink") == 0) GObj_Unlink(obj);
            if (std::strcmp(step.op, "set") == 0) GObj_SetHiddenState(obj, step.state, 0);
            EXPECT_EQ(sketch->numUserHiddenGObjs, step.count) << step.op << " " << step.state;
        }
        // One case ends with the object still linked and another with it unlinked in state 1.
        // Disposal has to bring the count to 0 in the first and must not lower it again in the
        // second, where an unsigned count would wrap.
        GObj_Dispose(obj, 1, 1);
        EXPECT_EQ(sketch->numUserHiddenGObjs, 0u);
    }
}

TEST_F(GObjTest, ShowingRecomputesAndInvalidates) {
    GObjRef a = FreePoint(10, 10, 1);
    // The point starts hidden at (10, 10) and is moved without a recompute, so its bounds are out
    // of date when it is shown.
    PointOf(a) = {50, 60};
    sketch->dirtyRect = {32767, 32767, -32768, -32768};
    Sketch_ActivateFront();
    // Clearing comes after the activation, so that the groups found below stem from the change of
    // state alone.
    UIC_ClearDirtyGroups();
    GObj_ChangeHiddenState(a, 0, 0);
    EXPECT_EQ(a->geomBounds.top, 60);
    EXPECT_EQ(sketch->dirtyRect.top, 60);  // only the shown area: hidden objects are not drawn
    EXPECT_EQ(sketch->dirtyRect.left, 50);
    EXPECT_EQ(UIC_DirtyGroups(), UIC_GroupMask(12));
    UIC_ClearDirtyGroups();
    GObj_ChangeHiddenState(a, 0, 0);  // unchanged: nothing happens
    EXPECT_EQ(UIC_DirtyGroups(), 0u);
}

TEST_F(GObjTest, AlphaIsClampedToTheMinimum) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0);
    GObjRef segment = Segment(a, b);
    GObjRef interior = NewObject(kKindPolygon, kConstraintPolygonFromPoints, kGenusPolygon, {a, b});
    GObjRef marker = NewObject(kKindAngleMarker, kConstraintAngleMarker_Simple, kGenusAngleMarker, {a, b});
    struct Case {
        GObjRef obj;
        uint32_t misc;
        float alpha;
        float stored;
        Bool changed;
    };
    // The rows build on each other, since the alpha stored by one is the starting value of the
    // next. 2.0 is cut to 1.0 and reported as a change, and asking for 1.0 again then reports
    // none.
    const Case cases[] = {
        {segment, 0, 0.05f, 0.1f, 1},
        {segment, 0, 2.0f, 1.0f, 1},
        {segment, 0, 1.0f, 1.0f, 0},
        {segment, 0, 0.5f, 0.5f, 1},
        {segment, 0, 0.5f, 0.5f, 0},
        {interior, 0, 0.0f, 0.1f, 1},
        {interior, 1, 0.0f, 0.0f, 1},  // shows its perimeter
        {marker, 0, 0.0f, 0.1f, 1},    // no arcs in its class data
    };
    for (const Case& k : cases) {
        k.obj->d.miscFormatFlags = k.misc;
        // The result says whether the stored value changed, not whether the requested one was
        // accepted as it was.
        EXPECT_EQ(GObj_SetAlpha(k.obj, k.alpha), k.changed) << k.alpha;
        EXPECT_FLOAT_EQ(GObj_GetAlpha(k.obj), k.stored) << k.alpha;
    }
    // The interior still carries the flag from its last case, so its minimum is 0 here.
    EXPECT_FLOAT_EQ(GObj_GetMinimumAlpha(interior), 0.0f);
    GObj_Dispose(interior, 0, 1);
    GObj_Dispose(marker, 0, 1);
}

TEST_F(GObjTest, AngleMarkerWithArcsMayBeTransparent) {
    GObjKindRow marker{};
    // The kind is registered again with room for four integers of class data, before the object is
    // made, so that the write below stays inside its memory.
    marker.instanceSize = sizeof(GObjectStruct) + sizeof(int32_t) * 4;
    GObj_RegisterKind(kKindAngleMarker, marker);
    GObjRef obj = NewObject(kKindAngleMarker, kConstraintAngleMarker_Simple, kGenusAngleMarker);
    EXPECT_FLOAT_EQ(GObj_GetMinimumAlpha(obj), 0.1f);
    *GObj_ClassData<int32_t>(obj) = 2;
    EXPECT_FLOAT_EQ(GObj_GetMinimumAlpha(obj), 0.0f);
    GObj_Dispose(obj, 0, 1);
}

int gHits = 0;
// Accepts each point it is asked about, so a miss in the table comes from the checks made before
// this procedure is called.
Bool CountingHit(INT_Point, GObjRef, intptr_t a, intptr_t b) {
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    ++gHits;
    return 1;
}

TEST_F(GObjTest, HitTestUsesToleranceAndPointExtent) {
    GObjKindRow hits{};
    hits.hitTest = &CountingHit;
    GObj_RegisterKind(kKindPoint, hits);
    // The preferences are shared by the whole program, so a copy is kept and written back after
    // the loop.
    AppPrefsRecord saved = Prefs_App();
    Prefs_App().selectionMagnetism = 5;
    GObjRef a = FreePoint(100, 100);
    struct Case {
        int x, y;
        uint32_t hidden;
        Bool hit;
    };
    // With this setting the reach is 17 units: x = 117 hits and 118 does not. It is a box and not
    // a circle, since (83, 83) hits although it is about 24 units away. A hidden object is missed
    // even at its own position.
    const Case cases[] = {
        {100, 100, 0, 1}, {117, 100, 0, 1}, {118, 100, 0, 0},
        {83, 83, 0, 1},   {100, 82, 0, 0},  {100, 100, 2, 0},
    };
    for (const Case& k : cases) {
        a->d.hidden = k.hidden;
        gHits = 0;
        // The vertical coordinate comes first in INT_Point, hence k.y before k.x.
        EXPECT_EQ(GObj_HitTestAt(a, INT_Point{INT_Coord(k.y), INT_Coord(k.x)}), k.hit) << k.x << "," << k.y;
        // On a miss the kind's own procedure must not be called at all.
        EXPECT_EQ(gHits, k.hit ? 1 : 0);
    }
    Prefs_App() = saved;
}

Bool PerObjectIntersectable(GObjRef obj) { return obj->d.miscFormatFlags == 1; }

// A point is refused and a segment accepted by kind, while a sampled curve is decided for each
// object by the registered procedure. The same curve therefore changes its answer with its flags.
TEST_F(GObjTest, IntersectableFollowsTheKindWord) {
    GObjKindRow sampled{};
    sampled.isIntersectable = &PerObjectIntersectable;
    GObj_RegisterKind(kKindSampledCurve, sampled);
    GObjRef point = NewObject(kKindPoint, kConstraintFree, kGenusPoint);
    GObjRef segment = NewObject(kKindStraight, kConstraintSegment, kGenusSegment);
    GObjRef curve = NewObject(kKindSampledCurve, kConstraintGeomLocus, kGenusLocus);
    EXPECT_FALSE(GObj_IsIntersectable(point));
    EXPECT_TRUE(GObj_IsIntersectable(segment));
    EXPECT_FALSE(GObj_IsIntersectable(curve));
    curve->d.miscFormatFlags = 1;
    EXPECT_TRUE(GObj_IsIntersectable(curve));
    for (GObjRef obj : {point, segment, curve}) GObj_Dispose(obj, 0, 1);
}

TEST_F(GObjTest, MotionTargets) {
    struct Case {
        uint32_t kind, genus;
        Bool target;
    };
    // Kind and genus decide together. A measurement is a target if its genus is a parameter but
    // not if it is a distance measurement, and a sampled curve is one as a locus but not as a
    // transformed picture.
    const Case cases[] = {
        {kKindPoint, kGenusPoint, 1},          {kKindStraight, kGenusSegment, 1},
        {kKindSampledCurve, kGenusLocus, 1},   {kKindIteratedImage, kGenusIteratedImage, 1},
        {kKindMeasurement, kGenusParameter, 1}, {kKindMeasurement, kGenusAngleParameter, 1},
        {kKindMeasurement, kGenusDistanceMeasurement, 0}, {kKindText, kGenusCaption, 0},
        {kKindPicture, kGenusPicture, 0},       {kKindSampledCurve, kGenusTransformedPicture, 0},
        {kKindButton, kGenusActionButton, 0},
    };
    for (const Case& k : cases) {
        GObjRef obj = NewObject(k.kind, kConstraintFree, k.genus);
        EXPECT_EQ(GObj_IsMotionTarget(obj), k.target) << k.kind << " " << k.genus;
        GObj_Dispose(obj, 0, 1);
    }
}

TEST_F(GObjTest, ReverseArgChainAndAncestors) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0), c = FreePoint(20, 0);
    a->nextArg = b;
    b->nextArg = c;
    c->nextArg = nullptr;
    GObjRef chain = a;
    // The links are turned round in place and the caller's variable is moved to the new head. The
    // old head has to end in null, or the chain would run in a circle.
    GObj_ReverseArgChain(&chain);
    EXPECT_EQ(chain, c);
    EXPECT_EQ(c->nextArg, b);
    EXPECT_EQ(b->nextArg, a);
    EXPECT_EQ(a->nextArg, nullptr);
    GObjRef empty = nullptr;
    GObj_ReverseArgChain(&empty);
    EXPECT_EQ(empty, nullptr);

    GObjRef m = Midpoint(a, b);
    GObjRef segment = Segment(m, c);
    // a is a parent of m, and m of the segment, so the search has to climb two levels. The
    // relation holds in one direction only, as the last check shows.
    EXPECT_TRUE(Depend_HasAncestor(segment, a));
    EXPECT_TRUE(Depend_HasAncestor(segment, m));
    EXPECT_FALSE(Depend_HasAncestor(m, c));
    EXPECT_FALSE(Depend_HasAncestor(a, m));
}

// ---- Shared parent groups ---------------------------------------------------------------------

struct CacheLog {
    int created = 0, reset = 0, disposed = 0;
    // Caches created and not yet disposed of; it is also the index of the next token.
    int live = 0;
};
CacheLog gCache;
int gCacheToken[8];

// Each cache is just the address of an array element, so caches alive together can be told apart
// by pointer. No more than eight can be alive at once.
void* CreateCache(GObjRef const*, int32_t) {
    ++gCache.created;
    return &gCacheToken[gCache.live++];
}
void ResetCache(void*, GObjRef const*, int32_t) { ++gCache.reset; }
void DisposeCache(void*) {
    ++gCache.disposed;
    --gCache.live;
}
const SharedCacheOwner kOwner = {&CreateCache, &ResetCache, &DisposeCache};

// The ordered list of parents is the key, so a, b and b, a get separate caches. A cache is made
// once and reset when the stability of a parent has changed since the last request.
TEST_F(GObjTest, SharedCachesAreFoundByOrderedParents) {
    gCache = {};
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0);
    GObjRef ab[] = {a, b}, ba[] = {b, a};
    const SharedParentsDesc descAB = {ab, 2, &kOwner}, descBA = {ba, 2, &kOwner};
    void* first = Construct_GetSharedCache(&descAB, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gCache.reset, 1);  // the parents' stability differs from the fresh values
    EXPECT_EQ(Construct_GetSharedCache(&descAB, 0), first);
    EXPECT_EQ(gCache.created, 1);
    EXPECT_EQ(gCache.reset, 1);
    void* other = Construct_GetSharedCache(&descBA, 0);
    EXPECT_NE(other, first);
    // With 1 as the second argument the result is null even though the cache exists.
    EXPECT_EQ(Construct_GetSharedCache(&descAB, 1), nullptr);

    // Recomputing one parent raises its stability number. The cache stays the same object and is
    // reset on the next request, not at once.
    GObj_Recompute(b, nullptr, 1);
    EXPECT_EQ(Construct_GetSharedCache(&descAB, 0), first);
    EXPECT_EQ(gCache.reset, 3);  // the second was made with a reset too
    Construct_MarkSharedStale(a);
    // The result is not needed; the request is what triggers the reset after the mark.
    Construct_GetSharedCache(&descAB, 0);
    EXPECT_EQ(gCache.reset, 4);

    GObj_ReleaseSharedStates(b);  // b takes part in both
    EXPECT_EQ(gCache.disposed, 2);
    // Releasing through b has to unhook the shared states from a as well, or a would keep links to
    // freed ones.
    EXPECT_EQ(a->SharedConstraintState_Node, nullptr);
    EXPECT_EQ(b->SharedConstraintState_Node, nullptr);
    EXPECT_NE(Construct_GetSharedCache(&descAB, 0), nullptr);  // made anew
    EXPECT_EQ(gCache.created, 3);
    // Disposing a parent releases its states with it.
    GObj_Dispose(a, 1, 1);
    EXPECT_EQ(gCache.live, 0);
    EXPECT_EQ(b->SharedConstraintState_Node, nullptr);
}

TEST_F(GObjTest, SharedCacheWithoutMemoryIsNull) {
    gCache = {};
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0);
    GObjRef ab[] = {a, b};
    const SharedParentsDesc desc = {ab, 2, &kOwner};
    // With 0 the first allocation fails, with 1 the second. The owner's create procedure must not
    // have run in either case, since created is still 0 after the loop.
    for (long allowed : {0L, 1L}) {  // the state, then the stability values
        FailAllocations fail(allowed);
        EXPECT_EQ(Construct_GetSharedCache(&desc, 0), nullptr);
    }
    EXPECT_EQ(gCache.created, 0);
    // Memory is available again, and the two failed attempts must have left nothing behind that
    // blocks a new one.
    EXPECT_NE(Construct_GetSharedCache(&desc, 0), nullptr);
    // Releasing through one of the two parents is enough to dispose of the cache.
    GObj_ReleaseSharedStates(a);
    EXPECT_EQ(gCache.live, 0);
}

}  // namespace
