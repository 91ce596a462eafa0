/*
 * Exercises how newly constructed objects join a sketch as one undoable step and how the step is
 * taken back when it cannot be finished. Objects go with a status into a created list through
 * Construct_AddCreated, and the list then ends in a rollback, a truncation or a commit to the undo
 * history. Sketch_ConstructObjects is driven through creator and destroyer callbacks that share
 * one Maker. GObj_MarkDuplicates is run on new paths that overlap existing ones. The tests force
 * failures by limiting allocations and then look at the object list, the hidden flags and the
 * newest undo record.
 */
#include "engine/core/construct.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/gobj.h"
#include "engine/core/select.h"
#include "engine/core/undo.h"
#include "tests/engine/core/graph_fixture.h"
#include "tests/support/test_support.h"

namespace {

using graph_fixture::GraphTest;
using testing_support::FailAllocations;

void DrawNothing(GCtx*, GObjRef) {}

class CreationTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        // Points and straight objects can show a selection.
        GObjKindRow row{};
        row.drawSelected = DrawNothing;
        GObj_RegisterKind(kKindPoint, row);
        GObj_RegisterKind(kKindStraight, row);
        P = Free(0, 0);
        Q = Free(10, 0);
    }

    void TearDown() override {
        // The history is freed through the sketch pointer, so this has to come before the base
        // class takes its fixture down.
        Undo_FreeHistory(sketch);
        GraphTest::TearDown();
    }

    // Fills the sketch's list arena while allocations fail, so that the next
    // list append cannot be served; ReleaseArena gives the room back.
    void ExhaustArena() {
        // Sizes go from large to small, and each is repeated until it is refused, so the later
        // rounds fill gaps the larger lists could not use. The loop ends on a refusal, which is
        // why callers limit allocations first.
        for (uint32_t capacity : {1024u, 64u, 2u}) {
            GObjListHandle h = 0;
            while (GObjList_New(capacity, 0, &h)) fillers_.push_back(h);
        }
    }
    void ReleaseArena() {
        // Taken by reference because the dispose call wants the address of the stored handle.
        for (GObjListHandle& h : fillers_) GObjList_Dispose(&h);
        fillers_.clear();
    }
    std::vector<GObjListHandle> fillers_;

    // The items of the newest undo record: {kind, objects}.
    struct Item {
        uint32_t kind;
        std::vector<GObjRef> objects;
        // Lets whole vectors of items be compared at once, so a check covers kind, objects and the
        // order of both.
        bool operator==(const Item&) const = default;
    };
    // Flattens sketch->currentUndo into plain values. A sketch without a record gives an empty
    // vector, the same answer as a record without items.
    std::vector<Item> NewestRecordItems() const {
        std::vector<Item> items;
        const UndoRecord* record = sketch->currentUndo;
        if (record == nullptr) return items;
        for (uint32_t i = 0; i < Undo_ItemCount(record); ++i) {
            UndoItem item{};
            EXPECT_TRUE(Undo_GetItem(record, i, &item));
            Item out{item.kind, {}};
            // The item length counts bytes, with 8 for each object reference: a length of 16 gives
            // k = 0 and 1, hence two objects.
            for (uint32_t k = 0; k < item.length / 8; ++k) out.objects.push_back(Undo_ItemObject(&item, k));
            items.push_back(out);
        }
        return items;
    }

    // Walks the sketch's own list and compares addresses without reading through obj, so it can be
    // asked about an object that has already been disposed.
    Bool IsLinked(GObjRef obj) const {
        for (GObjRef o = sketch->firstGObj; o != nullptr; o = o->nextGObj) {
            if (o == obj) return 1;
        }
        return 0;
    }

    GObjRef P = nullptr, Q = nullptr;
};

// Five objects are added, but a plainly reused one leaves no pair in the list, so the rollback has
// nothing to do for it. A new object is disposed, and one that was shown again stays in the sketch
// and is hidden again.
TEST_F(CreationTest, RollingBackUndoesOnlyWhatTheStepMade) {
    struct Case {
        uint16_t status;
        // List entries, not pairs: an object and its status take two. Over the five cases the
        // running count is 2, 2, 2, 4, 6.
        uint32_t itemsAdded;
        bool disposed;
        uint32_t hiddenAfter;
    };
    const Case cases[] = {
        {kConstructStatusNew, 2, true, 0},
        {kConstructStatusReused, 0, false, 0},
        {kConstructStatusReused | kConstructStatusReversed, 0, false, 0},
        {kConstructStatusReused | kConstructStatusShownAgain, 2, false, 1},
        {kConstructStatusReused | kConstructStatusShownAgain | kConstructStatusReversed, 2, false, 1},
    };
    GObjListHandle list = Construct_NewCreatedList();
    std::vector<GObjRef> objects;
    uint32_t expectedCount = 0;
    for (const Case& c : cases) {
        GObjRef obj = Make(kConstraintSegment, {P, Q});
        objects.push_back(obj);
        // The call receives the address of this copy, while objects keeps the original pointer for
        // the checks after the rollback.
        GObjRef ref = obj;
        ASSERT_TRUE(Construct_AddCreated(&list, &ref, c.status));
        EXPECT_EQ(ref, obj);
        expectedCount += c.itemsAdded;
        EXPECT_EQ(GObjList_Count(list), expectedCount);
    }
    int64_t before = ObjectCount();
    Construct_RollBackCreated(&list, 0);
    EXPECT_EQ(list, 0u);
    // Just the first of the five cases carries the new status, so one object goes away.
    EXPECT_EQ(ObjectCount(), before - 1);
    for (size_t i = 0; i < objects.size(); ++i) {
        if (cases[i].disposed) {
            EXPECT_FALSE(IsLinked(objects[i]));
            continue;
        }
        EXPECT_TRUE(IsLinked(objects[i]));
        EXPECT_EQ(objects[i]->d.hidden, cases[i].hiddenAfter);
    }
}

// The numeric argument of both calls is the count of list entries to keep, two for each pair.
// Three pairs make 6 entries; rolling back to 4 disposes c and keeps a and b.
TEST_F(CreationTest, RollBackKeepsTheFirstPairsAndTruncateForgets) {
    GObjListHandle list = 0;
    GObjRef a = Make(kConstraintSegment, {P, Q});
    GObjRef b = Make(kConstraintMidpoint, {P, Q});
    GObjRef c = Make(kConstraintMidpoint, {Q, P});
    for (GObjRef obj : {a, b, c}) ASSERT_TRUE(Construct_AddCreated(&list, &obj, kConstructStatusNew));
    Construct_RollBackCreated(&list, 4);
    EXPECT_FALSE(IsLinked(c));
    EXPECT_TRUE(IsLinked(b));
    // Starts at a value unlike the expected status, so the check below proves that the call wrote
    // it.
    uint16_t status = 9;
    EXPECT_EQ(Construct_GetCreatedPair(1, list, &status), b);
    EXPECT_EQ(status, kConstructStatusNew);
    // Two pairs are left, with indices 0 and 1, so index 2 lies past the end and gives null.
    EXPECT_EQ(Construct_GetCreatedPair(2, list, &status), nullptr);
    // Cutting to 2 entries drops the pair of b but leaves b in the sketch, unlike a rollback.
    // Cutting to 0 also resets the handle.
    Construct_TruncateCreated(&list, 2);
    EXPECT_EQ(GObjList_Count(list), 2u);
    EXPECT_TRUE(IsLinked(b));
    Construct_TruncateCreated(&list, 0);
    EXPECT_EQ(list, 0u);
}

// A failed append must not leave an object that no list knows about. The call undoes that object's
// own step at once, by disposal or by hiding, and nulls the caller's reference.
TEST_F(CreationTest, AddCreatedWithoutMemoryRollsTheObjectBack) {
    struct Case {
        uint16_t status;
        bool disposed;
    };
    const Case cases[] = {{kConstructStatusNew, true}, {kConstructStatusReused | kConstructStatusShownAgain, false}};
    for (const Case& c : cases) {
        GObjRef obj = Make(kConstraintSegment, {P, Q});
        GObjRef ref = obj;
        GObjListHandle list = 0;
        {
            // The limit comes before the filling, because the arena must be unable to grow while
            // its last room is used up.
            FailAllocations fail(0);
            ExhaustArena();
            EXPECT_FALSE(Construct_AddCreated(&list, &ref, c.status));
        }
        // Gives the room back before the next case makes its object and before the fixture is
        // taken down.
        ReleaseArena();
        EXPECT_EQ(ref, nullptr);
        EXPECT_EQ(list, 0u);
        EXPECT_EQ(IsLinked(obj), !c.disposed);
        // The hidden flag is read just for the object that survives; the other pointer no longer
        // leads to a live object.
        if (!c.disposed) {
            EXPECT_EQ(obj->d.hidden, 1u);
        }
    }
}

// The name index is 2 * genus - 2 for one object and 2 * genus - 1 for several, with the genus
// they have in common. A segment and a midpoint share kGenusGeometric and give its plural, while
// one midpoint listed twice still counts as one.
TEST_F(CreationTest, CommitRecordsOneStepNamedAfterTheCommonGenus) {
    GObjRef segment = Make(kConstraintSegment, {P, Q});
    GObjRef point = Make(kConstraintMidpoint, {P, Q});
    GObjRef shown = Make(kConstraintMidpoint, {Q, P});
    struct Case {
        std::vector<std::pair<GObjRef, uint16_t>> pairs;
        // 1 when the step holds a new object, even beside one shown again; 8 when it merely shows
        // objects again.
        uint16_t action;
        uint16_t name;
        // New objects and objects shown again go into separate items, the construct item first.
        std::vector<Item> items;
    };
    const uint16_t kShownAgain = kConstructStatusReused | kConstructStatusShownAgain;
    const Case cases[] = {
        // The same new object twice is one construction.
        {{{point, 0}, {point, 0}}, 1, 2 * kGenusMidpoint - 2, {{kUndoItemConstruct, {point}}}},
        {{{segment, 0}, {point, 0}}, 1, 2 * kGenusGeometric - 1, {{kUndoItemConstruct, {segment, point}}}},
        {{{point, 0}, {shown, kShownAgain}},
         1,
         2 * kGenusMidpoint - 1,
         {{kUndoItemConstruct, {point}}, {kUndoItemShow, {shown}}}},
        {{{shown, kShownAgain}}, 8, 2 * kGenusMidpoint - 2, {{kUndoItemShow, {shown}}}},
    };
    for (const Case& c : cases) {
        GObjListHandle list = 0;
        // The binding copies each pair, so the call may write to obj without touching the constant
        // table.
        for (auto [obj, status] : c.pairs) ASSERT_TRUE(Construct_AddCreated(&list, &obj, status));
        UndoRecord* older = sketch->currentUndo;
        ASSERT_TRUE(Construct_CommitCreated(&list));
        EXPECT_EQ(list, 0u);
        ASSERT_NE(sketch->currentUndo, older);
        EXPECT_EQ(sketch->currentUndo->older, older);
        EXPECT_EQ(sketch->currentUndo->action, c.action);
        EXPECT_EQ(sketch->currentUndo->nameIndex, c.name);
        EXPECT_EQ(NewestRecordItems(), c.items);
    }
    GObjListHandle empty = Construct_NewCreatedList();
    UndoRecord* newest = sketch->currentUndo;
    // Committing an empty list succeeds but adds no record, so the user gets no undo step that
    // does nothing.
    EXPECT_TRUE(Construct_CommitCreated(&empty));
    EXPECT_EQ(sketch->currentUndo, newest);
}

// The commit fails at two different points, and both must end like a full rollback: the new object
// gone, the shown one hidden, the list handle zero and the history untouched.
TEST_F(CreationTest, CommitWithoutARecordRollsTheStepBack) {
    GObjRef made = Make(kConstraintSegment, {P, Q});
    GObjRef shown = Make(kConstraintMidpoint, {P, Q});
    GObjListHandle list = 0;
    ASSERT_TRUE(Construct_AddCreated(&list, &made, kConstructStatusNew));
    ASSERT_TRUE(Construct_AddCreated(&list, &shown, kConstructStatusReused | kConstructStatusShownAgain));
    for (long allowed : {0L, 1L}) {
        // The first round disposed made and hid shown, so the second needs a fresh segment, a
        // visible midpoint and a refilled list.
        if (allowed == 1) {
            made = Make(kConstraintSegment, {P, Q});
            ASSERT_TRUE(Construct_AddCreated(&list, &made, kConstructStatusNew));
            shown->d.hidden = 0;
            ASSERT_TRUE(Construct_AddCreated(&list, &shown, kConstructStatusReused | kConstructStatusShownAgain));
        }
        GObjRef wasMade = made;
        {
            FailAllocations fail(allowed);  // 0: no entries; 1: no record
            EXPECT_FALSE(Construct_CommitCreated(&list));
        }
        EXPECT_EQ(list, 0u);
        EXPECT_FALSE(IsLinked(wasMade));
        EXPECT_TRUE(IsLinked(shown));
        EXPECT_EQ(shown->d.hidden, 1u);
        EXPECT_EQ(sketch->currentUndo, nullptr);
    }
}

// P and Q are protected in CreationTest, and MakeCreator is a free function, so it needs this
// public way to build a segment on them.
class ConstructObjectsTest : public CreationTest {
public:
    GObjRef MakeSegment() { return Make(kConstraintSegment, {P, Q}); }
};

// The refcon shared by both callbacks. It logs what was made and what was handed back, in call
// order, so tests can compare the two sequences.
struct Maker {
    ConstructObjectsTest* test = nullptr;
    std::vector<GObjRef> made;
    std::vector<GObjRef> destroyed;
    // No creator index is negative, so the default lets every creation succeed.
    int failAt = -1;
};

GObjRef MakeCreator(int32_t index, void* refcon, uint16_t* status) {
    auto* maker = static_cast<Maker*>(refcon);
    // Null is how a creator reports failure; neither the status nor the log is touched in that
    // case.
    if (index == maker->failAt) return nullptr;
    *status = kConstructStatusNew;
    GObjRef obj = maker->test->MakeSegment();
    maker->made.push_back(obj);
    return obj;
}

// Logs the object before the default unconstruct runs on it. The logged pointers serve for
// comparison afterwards, not for access.
void RecordDestroyer(int32_t, void* refcon, GObjRef obj, uint16_t status) {
    static_cast<Maker*>(refcon)->destroyed.push_back(obj);
    Sketch_DefaultUnconstruct(0, nullptr, obj, status);
}

// A finished call returns the last object made and leaves the destroyer uncalled. With
// kConstructNoUndo the objects still come to be, but the newest record stays as it was.
TEST_F(ConstructObjectsTest, MakesOneUndoStepOrNoneAtAll) {
    struct Case {
        int32_t undoName;
        Bool select;
        Bool hideParents;
        bool recorded;
    };
    const Case cases[] = {
        {kConstructNoUndo, 0, 0, false},
        {2 * kGenusSegment - 1, 0, 0, true},
        {2 * kGenusSegment - 1, 1, 0, true},
        {2 * kGenusSegment - 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        P->d.hidden = 0;
        Maker maker;
        maker.test = this;
        UndoRecord* older = sketch->currentUndo;
        GObjRef last = Sketch_ConstructObjects(c.select, c.hideParents, 2, MakeCreator, RecordDestroyer, &maker,
                                               c.undoName);
        ASSERT_EQ(maker.made.size(), 2u);
        EXPECT_EQ(last, maker.made[1]);
        EXPECT_TRUE(maker.destroyed.empty());
        EXPECT_EQ(Sel_IsSelected(maker.made[0]), c.select);
        // Hiding as a parent sets the value 4, whereas the rollback tests above expect 1 for an
        // object hidden again.
        EXPECT_EQ(P->d.hidden, c.hideParents ? 4u : 0u);
        if (!c.recorded) {
            EXPECT_EQ(sketch->currentUndo, older);
            continue;
        }
        ASSERT_NE(sketch->currentUndo, older);
        EXPECT_EQ(sketch->currentUndo->nameIndex, c.undoName);
        // Both segments share one construct item in creation order, and a hide item follows when
        // parents are hidden. That item lists P alone, although the segments also have Q as a
        // parent.
        std::vector<Item> expected{{kUndoItemConstruct, maker.made}};
        if (c.hideParents) expected.push_back({kUndoItemHide, {P}});
        EXPECT_EQ(NewestRecordItems(), expected);
    }
}

// Three objects are asked for. Failing at index 0 leaves nothing to hand back; failing at index 2
// hands back two, the newest first. Object count and history end as they began.
TEST_F(ConstructObjectsTest, AFailingCreatorHandsBackWhatWasMade) {
    struct Case {
        int failAt;
        size_t destroyed;
    };
    const Case cases[] = {{0, 0}, {2, 2}};
    for (const Case& c : cases) {
        Maker maker;
        maker.test = this;
        maker.failAt = c.failAt;
        int64_t before = ObjectCount();
        EXPECT_EQ(Sketch_ConstructObjects(1, 1, 3, MakeCreator, RecordDestroyer, &maker, 3), nullptr);
        EXPECT_EQ(maker.destroyed.size(), c.destroyed);
        if (c.destroyed == 2) {
            EXPECT_EQ(maker.destroyed, (std::vector<GObjRef>{maker.made[1], maker.made[0]}));
        }
        EXPECT_EQ(ObjectCount(), before);
        EXPECT_EQ(sketch->currentUndo, nullptr);
    }
}

TEST_F(ConstructObjectsTest, WithoutARecordTheStepLeavesNothing) {
    Maker maker;
    maker.test = this;
    // Counted before the two segments exist, so the equal count at the end shows that both are
    // gone.
    int64_t before = ObjectCount();
    // The creators run on what the first allocations allow; then the record
    // cannot be had.
    GObjRef first = MakeSegment();
    GObjRef second = MakeSegment();
    maker.made = {first, second};
    // Hands out objects built beforehand, so the creators use up none of the one allocation
    // allowed below.
    auto handBack = [](int32_t index, void* refcon, uint16_t* status) -> GObjRef {
        *status = kConstructStatusNew;
        return static_cast<Maker*>(refcon)->made[index];
    };
    GObjRef result;
    {
        FailAllocations fail(1);
        result = Sketch_ConstructObjects(1, 1, 2, handBack, RecordDestroyer, &maker, 27);
    }
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(maker.destroyed, (std::vector<GObjRef>{second, first}));
    EXPECT_EQ(ObjectCount(), before);
    EXPECT_EQ(P->d.hidden, 0u);  // the hidden parent is shown again
    EXPECT_EQ(sketch->currentUndo, nullptr);
    // The call asked for selection, so the failed step must also leave nothing selected.
    EXPECT_EQ(Sel_Count(), 0u);
}

// A visible existing path with stroke 2 drops to 1 when a new segment lies on it; stroke 3, a
// hidden path or a new ray leaves it alone. A new ray on an axis is widened to at least 2: width 1
// becomes 2, width 3 stays.
TEST_F(CreationTest, DuplicatesThinExistingPathsAndWidenOnAxes) {
    struct Case {
        const char* what;
        uint32_t existingRelation;  // on P and a second point
        bool secondIsQ;
        uint32_t hidden;
        int32_t stroke;
        uint32_t newRelation;
        int32_t newWidth;
        int32_t expectedStroke;
        int32_t expectedNewWidth;
    };
    const Case cases[] = {
        {"segment over dashed segment", kConstraintSegment, true, 0, 2, kConstraintSegment, 1, 1, 1},
        {"segment over dashed line", kConstraintLine, true, 0, 2, kConstraintSegment, 1, 1, 1},
        {"segment over solid segment", kConstraintSegment, true, 0, 3, kConstraintSegment, 1, 3, 1},
        {"segment over hidden segment", kConstraintSegment, true, 1, 2, kConstraintSegment, 1, 2, 1},
        {"segment beside a segment", kConstraintSegment, false, 0, 2, kConstraintSegment, 1, 2, 1},
        {"ray over dashed segment", kConstraintSegment, true, 0, 2, kConstraintRay, 1, 2, 1},
        {"ray on an axis", kConstraintAxisInternalDist, true, 0, 2, kConstraintRay, 1, 2, 2},
        {"wide ray on an axis", kConstraintAxisInternalDist, true, 0, 2, kConstraintRay, 3, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The point (20, 20) lies off the line through P and Q, so the two paths share just P and
        // do not overlap.
        GObjRef other = c.secondIsQ ? Q : Free(20, 20);
        GObjRef existing = Make(c.existingRelation, {P, other});
        existing->d.render.line.stroke = c.stroke;
        existing->d.hidden = c.hidden;
        GObjRef made = Make(c.newRelation, {P, Q});
        made->d.render.line.width = c.newWidth;
        // New objects are passed as a chain through nextArg; ending it here has this one object
        // judged alone.
        made->nextArg = nullptr;
        GObj_MarkDuplicates(made);
        EXPECT_EQ(existing->d.render.line.stroke, c.expectedStroke);
        EXPECT_EQ(made->d.render.line.width, c.expectedNewWidth);
        // Leave nothing for the next case to find.
        existing->d.hidden = 1;
        made->d.hidden = 1;
    }
}

// New segments from one point made in one step: an existing path met
// through the shared point is judged once, by the first new segment that
// meets it.  The segment to R thins the line P R and passes over P Q and
// S P, which the segments to Q and S then leave alone; no new segment is
// thinned by another.
TEST_F(CreationTest, PathsMetThroughASharedPointAreJudgedByTheFirstNewSegment) {
    GObjRef R = Free(0, 10);
    GObjRef S = Free(10, 10);
    GObjRef toQ = Make(kConstraintSegment, {P, Q});
    GObjRef toR = Make(kConstraintLine, {P, R});
    // Built from S to P while the new segment runs from P to S, so the shared point sits at
    // opposite ends of the two.
    GObjRef toS = Make(kConstraintSegment, {S, P});
    GObjRef hiddenToR = Make(kConstraintSegment, {P, R});
    for (GObjRef existing : {toQ, toR, toS, hiddenToR}) existing->d.render.line.stroke = 2;
    hiddenToR->d.hidden = 1;
    GObjRef newR = Make(kConstraintSegment, {P, R});
    GObjRef newQ = Make(kConstraintSegment, {P, Q});
    GObjRef newS = Make(kConstraintSegment, {P, S});
    // The test needs objects of its own: had Make returned an existing segment, old and new would
    // be the same object and the stroke checks would mean nothing.
    ASSERT_TRUE(newR != hiddenToR && newQ != toQ);
    // The new segments get the stroke that can be thinned, so thinning among themselves would show
    // up in the last check.
    for (GObjRef made : {newR, newQ, newS}) made->d.render.line.stroke = 2;
    // The chain order decides the outcome, because the segment to R comes first and meets all the
    // paths through P.
    newR->nextArg = newQ;
    newQ->nextArg = newS;
    newS->nextArg = nullptr;
    GObj_MarkDuplicates(newR);
    EXPECT_EQ(toQ->d.render.line.stroke, 2);
    EXPECT_EQ(toR->d.render.line.stroke, 1);
    EXPECT_EQ(toS->d.render.line.stroke, 2);
    EXPECT_EQ(hiddenToR->d.render.line.stroke, 2);
    for (GObjRef made : {newR, newQ, newS}) EXPECT_EQ(made->d.render.line.stroke, 2);
}

}  // namespace
