// The dependency order of the object list, and the Split/Merge menu state.
#include <gtest/gtest.h>

#include "tests/engine/core/merge_fixture.h"

namespace merge_test {
namespace {

using DependOrder = MergeFixture;

// Follows only the forward links, so a wrong prevGObj would not show in the result.
std::vector<GObjRef> ListOrder(Sketch* sketch) {
    std::vector<GObjRef> order;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) order.push_back(obj);
    return order;
}

// Moves obj in the list so that it stands right after `after` (null: first),
// leaving parents where they are: a list out of dependency order.
void PutAfter(Sketch* sketch, GObjRef obj, GObjRef after) {
    // A missing neighbour means obj stood at that end of the list, so the sketch's own end pointer
    // has to move instead of a neighbour's link.
    if (obj->prevGObj) obj->prevGObj->nextGObj = obj->nextGObj; else sketch->firstGObj = obj->nextGObj;
    if (obj->nextGObj) obj->nextGObj->prevGObj = obj->prevGObj; else sketch->lastGObj = obj->prevGObj;
    // Read only after obj is unlinked. If obj already stood right after `after`, or first with
    // `after` null, an earlier read would give obj itself and link it to itself. For the same
    // reason `after` must be an object other than obj.
    GObjRef next = after ? after->nextGObj : sketch->firstGObj;
    obj->prevGObj = after;
    obj->nextGObj = next;
    if (after) after->nextGObj = obj; else sketch->firstGObj = obj;
    if (next) next->prevGObj = obj; else sketch->lastGObj = obj;
}

// The cases share one list and run in order, each starting from what the last one left. s is built
// on a and c, so c is the latest parent it has to follow, while b is only passed on the way.
TEST_F(DependOrder, MovesAfterTheLatestParentAndRenumbersWhatItPassed) {
    GObjRef a = FreePoint(0, 0);
    GObjRef b = FreePoint(10, 0);
    GObjRef c = FreePoint(20, 0);
    GObjRef s = Segment(a, c);
    GObjRef lone = FreePoint(5, 5);
    struct Case {
        const char* what;
        GObjRef obj;
        GObjRef putAfter;  // where the object stands before the move
        bool moves;
        std::vector<GObjRef> order;
    };
    // In the second case the list reads a, s, b, c, lone before the move; s goes behind c, passing
    // b and c. lone has no parents, so it stays at the front where it was put.
    const Case cases[] = {
        {"already after its parents", s, c, false, {a, b, c, s, lone}},
        {"before its latest parent", s, a, true, {a, b, c, s, lone}},
        {"at the very start", s, nullptr, true, {a, b, c, s, lone}},
        {"a free object has no parent to follow", lone, nullptr, false, {lone, a, b, c, s}},
    };
    for (const Case& k : cases) {
        PutAfter(sketch, k.obj, k.putAfter);
        // Taken before the numbering, which hands out new numbers above this value.
        const uint32_t counterBefore = sketch->maxAffectValue;
        Depend_NumberInListOrder();
        // Read after the numbering, so that the difference below comes from the move alone: one
        // more when the object moved, unchanged when it did not.
        const uint32_t stability = sketch->SketchGraphStability;
        EXPECT_EQ(Depend_MoveAfterLatestParent(k.obj), k.moves ? 1 : 0) << k.what;
        EXPECT_EQ(ListOrder(sketch), k.order) << k.what;
        EXPECT_EQ(sketch->SketchGraphStability, stability + (k.moves ? 1u : 0u)) << k.what;
        // The numbers stay the list positions, counted from fresh marks:
        // never above the counter, never below what it stood at before.
        uint32_t n = sketch->firstGObj->affectUs;
        EXPECT_GT(n, counterBefore) << k.what;
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) EXPECT_EQ(obj->affectUs, n++) << k.what;
        // If the first number is 11, the five objects hold 11 to 15, n ends at 16 and the counter
        // must read 15.
        EXPECT_EQ(sketch->maxAffectValue, n - 1) << k.what;
        // The last case leaves lone in front. Putting it back at the end restores the order the
        // other cases expect.
        if (sketch->lastGObj != lone) PutAfter(sketch, lone, sketch->lastGObj);
    }
}

// With b at the end the list is a, s, m, t, late, u, b. s goes behind b, m behind s and u behind
// m; then t goes right behind s and so lands in front of m. That gives a, late, b, s, t, m, u, the
// order expected below.
TEST_F(DependOrder, ReordersChildrenOfMovedChildrenDepthFirst) {
    GObjRef a = FreePoint(0, 0);
    GObjRef b = FreePoint(10, 0);
    GObjRef s = Segment(a, b);
    GObjRef m = Make(kConstraintMidpoint, {s});
    GObjRef t = OnPath(s, 0.25);
    GObjRef late = FreePoint(30, 30);
    GObjRef u = Segment(m, late);  // stands after late
    // b moves to the end: everything built on it now stands before it.
    PutAfter(sketch, b, sketch->lastGObj);
    Depend_ReorderAfterParents(b, 0, 0);
    EXPECT_EQ(ListOrder(sketch), (std::vector<GObjRef>{a, late, b, s, t, m, u}));
    EXPECT_TRUE(GraphIsConsistent(sketch));
    // Moving the object itself as well.
    PutAfter(sketch, s, nullptr);
    // s now stands before its own parents, so it has to move too, which the second argument of 1
    // asks for. Only consistency is checked here, not one exact order.
    Depend_ReorderAfterParents(s, 1, 0);
    EXPECT_TRUE(GraphIsConsistent(sketch));
}

// ---- The menu ------------------------------------------------------------------------------

using MergeMenu = MergeFixture;

TEST_F(MergeMenu, OffersTheRowThatFitsTheSelection) {
    GObjRef a = FreePoint(0, 0);
    GObjRef b = FreePoint(40, 0);
    GObjRef c = FreePoint(0, 40);
    GObjRef free = FreePoint(90, 90);
    GObjRef ab = Segment(a, b);
    GObjRef ac = Segment(a, c);
    GObjRef mid = Make(kConstraintMidpoint, {ab});
    GObjRef onAc = OnPath(ac, 0.5);
    GObjRef picture = Bare(kKindPicture, kConstraintPictureFree, kGenusPicture, {});
    GObjRef image = Bare(kKindPoint, kConstraintTranslateVector, kGenusPoint, {free, a, c});
    GObjRef de = Segment(FreePoint(20, -20), FreePoint(20, 20));
    GObjRef isect = Make(kConstraintIntersection, {ab, de});
    GObjRef g = FreePoint(70, 0);
    // Gives g exactly one child, the case in which a free point has nothing to split.
    Segment(g, FreePoint(70, 30));
    struct Case {
        const char* what;
        std::vector<GObjRef> selection;  // in selection order, the last is P
        bool shift;
        bool offered;
        uint32_t title, format, slot, arg;
    };
    // In the offered rows slot 16 goes with merging and slot 15 with splitting. The pairs are
    // listed in both selection orders where the result must not depend on it. mid is built on a
    // through ab, so merging a into mid would make an object depend on itself, and that pair is
    // refused.
    const Case cases[] = {
        {"two points, one free", {mid, free}, false, true, 77, 0, 16, 0},
        {"a free point and a path", {free, ab}, false, true, 76, 7, 16, 1},
        {"a path and a free point", {ab, free}, false, true, 76, 7, 16, 1},
        {"a free picture and a point", {picture, free}, false, true, 76, 8, 16, 2},
        {"a point and a free picture", {free, picture}, false, true, 76, 8, 16, 2},
        {"a shared free point", {a}, false, true, 75, 0, 15, 0},
        {"a splittable point", {mid}, false, true, 73, 6, 15, 1},
        {"an image with Shift", {image}, true, true, 74, 1, 15, 1},
        {"an image without Shift", {image}, false, false, 0, 0, 0, 0},
        {"a point with all its parents", {ab, de, isect}, false, true, 73, 7, 15, 1},
        {"a point on a path with its path", {onAc, ac}, false, true, 73, 7, 15, 1},
        {"a point with only some parents", {ab, isect}, false, false, 0, 0, 0, 0},
        {"a target that depends on the mover", {a, mid}, false, false, 0, 0, 0, 0},
        {"a path built on the point", {ab, a}, false, false, 0, 0, 0, 0},
        {"a free point with one child", {g}, false, false, 0, 0, 0, 0},
        {"three points", {a, b, c}, false, false, 0, 0, 0, 0},
        {"a free point alone without children", {free}, false, false, 0, 0, 0, 0},
        {"nothing", {}, false, false, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        Sel_DeselectAll();
        for (GObjRef obj : k.selection) Sel_SelectObject(obj);
        uint32_t title = 0, format = 0, slot = 0, arg = 0;
        EXPECT_EQ(Merge_GetMenuStateForKeys(k.shift, &title, &format, &slot, &arg), k.offered ? 1 : 0) << k.what;
        // The four outputs are compared only when a command is offered; for a refused selection
        // nothing is required of them.
        if (!k.offered) continue;
        EXPECT_EQ(title, k.title) << k.what;
        EXPECT_EQ(format, k.format) << k.what;
        EXPECT_EQ(slot, k.slot) << k.what;
        EXPECT_EQ(arg, k.arg) << k.what;
    }
}

// Iteration rules that share a parent besides p must stay together in a split. Two rules on (p, q)
// count as one group, whereas one on (p, q) and one on (p, r) count as two.
TEST_F(MergeMenu, TiedChildrenMakeOneSplitGroup) {
    GObjRef p = FreePoint(0, 0);
    GObjRef q = FreePoint(10, 0);
    GObjRef r = FreePoint(20, 0);
    struct Case {
        const char* what;
        int tyingWithQ;   // iteration rules on (p, q)
        int tyingWithR;   // iteration rules on (p, r)
        int plain;        // segments from p
        uint32_t groups;
    };
    const Case cases[] = {
        {"plain children are a group each", 0, 0, 3, 3},
        {"rules sharing a parent are one group", 2, 0, 0, 1},
        {"rules on different parents are two groups", 1, 1, 0, 2},
        {"a rule group and a plain child", 2, 0, 1, 2},
    };
    for (const Case& k : cases) {
        // p, q and r serve all the cases, so the children made for one are collected and disposed
        // of at its end. A child left over would add to the next case's groups.
        std::vector<GObjRef> made;
        for (int i = 0; i < k.tyingWithQ; ++i) made.push_back(Bare(kKindIterationRule, kConstraintIterateMap, kGenusIterationRule, {p, q}));
        for (int i = 0; i < k.tyingWithR; ++i) made.push_back(Bare(kKindIterationRule, kConstraintIterateMap, kGenusIterationRule, {p, r}));
        for (int i = 0; i < k.plain; ++i) made.push_back(Segment(p, FreePoint(50 + i, 50)));
        uint32_t stamp = 0;
        EXPECT_EQ(Merge_GroupChildrenForSplit(p, &stamp), k.groups) << k.what;
        Select({p});
        // A split needs at least two groups, so the menu must agree with the count. The null
        // outputs show that a caller may ask only whether a command is offered.
        EXPECT_EQ(Merge_GetMenuStateForKeys(0, nullptr, nullptr, nullptr, nullptr), k.groups >= 2 ? 1 : 0) << k.what;
        for (GObjRef obj : made) GObj_Dispose(obj, 1, 1);
    }
}

// The same point is asked about twice. At first its path is a plain parent and the split is
// offered; the rule then lists both p and that path, which makes it a child of p tied to p's
// parent, and the offer must go.
TEST_F(MergeMenu, ASplitFromIsNotOfferedWhenAParentIsTiedToAChild) {
    GObjRef q = FreePoint(0, 0);
    GObjRef ab = Segment(q, FreePoint(10, 10));
    GObjRef p = OnPath(ab, 0.5);
    Select({p});
    EXPECT_TRUE(Merge_GetMenuStateForKeys(0, nullptr, nullptr, nullptr, nullptr));
    // An iteration rule from p's path to p ties the parent to the child.
    Bare(kKindIterationRule, kConstraintIterateMap, kGenusIterationRule, {p, ab});
    Select({p});
    EXPECT_FALSE(Merge_GetMenuStateForKeys(0, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace merge_test

namespace merge_test {
namespace {

using MergeCommand = MergeFixture;

// Runs the menu query and hands its argument to the action, so the two are tested as a pair.
TEST_F(MergeCommand, MovesTheFreeObjectOntoTheOther) {
    struct Case {
        const char* what;
        bool secondIsFree;  // the most recently selected object is the free point
        uint32_t arg;
    };
    const Case cases[] = {
        {"the free point selected last", true, kMergeArgPoints},
        {"the free point selected first", false, kMergeArgPoints},
        {"onto a path", true, kMergeArgOntoPath},
    };
    for (const Case& k : cases) {
        GObjRef free = FreePoint(10, 10);
        GObjRef child = Segment(free, FreePoint(90, 90));
        // In the point cases the other object is a midpoint, which is not free. That leaves one
        // object able to move, whichever was selected last.
        GObjRef other = k.arg == kMergeArgOntoPath ? Segment(FreePoint(0, 0), FreePoint(40, 0))
                                                   : Make(kConstraintMidpoint, {Segment(FreePoint(0, 0), FreePoint(40, 0))});
        if (k.secondIsFree) {
            Select({other, free});
        } else {
            Select({free, other});
        }
        uint32_t slot = 0, arg = 0;
        ASSERT_TRUE(Merge_GetMenuStateForKeys(0, nullptr, nullptr, &slot, &arg)) << k.what;
        EXPECT_EQ(slot, kMergeSlotMerge) << k.what;
        ASSERT_EQ(arg, k.arg) << k.what;
        ASSERT_EQ(UIC_Merge_actionProc(arg), 0u) << k.what;
        if (k.arg == kMergeArgPoints) {
            // Merging into a point takes the free point out of the sketch and hands its child
            // over. Merging onto a path keeps the point and only gives it a new relation and
            // parent.
            EXPECT_FALSE(GObj_IsLinked(free)) << k.what;
            EXPECT_EQ(Items(child->parents)[0], other) << k.what;
        } else {
            EXPECT_EQ(free->d.relation, kConstraintPointOnPath) << k.what;
            EXPECT_EQ(Items(free->parents)[0], other) << k.what;
        }
        Undo_FreeHistory(sketch);
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace merge_test
