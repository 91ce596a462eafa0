// Undo and redo steps on real points, segments and midpoints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/base/strres.h"
#include "engine/base/ustr.h"
#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/objects/classdata.h"
#include "engine/objects/objects.h"
#include "engine/objects/path.h"
#include "platform/os.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;
using testing_support::U;
using testing_support::Utf8;

namespace {

constexpr uint32_t kGroupDocumentChanged = 4;

using testing_support::CheckedList;
using testing_support::CheckedNumbers;
using testing_support::FillArena;
using testing_support::Items;

// Everything a step changes, to compare before and after.
struct SketchState {
    std::vector<GObjRef> objects;
    std::vector<std::vector<GObjRef>> children;
    std::vector<std::vector<GObjRef>> parents;
    std::vector<uint32_t> hidden;
    std::vector<std::vector<GObjRef>> layers;
    std::vector<GObjRef> selection;
    uint32_t userHidden = 0;
    UndoRecord* undo = nullptr;
    UndoRecord* redo = nullptr;
    UndoRecord* saved = nullptr;

    bool operator==(const SketchState&) const = default;
};

SketchState StateOf(Sketch* sketch) {
    SketchState s;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
        s.objects.push_back(obj);
        s.children.push_back(Items(obj->children));
        s.parents.push_back(Items(obj->parents));
        s.hidden.push_back(obj->d.hidden);
    }
    for (GObjRef head : sketch->drawingLayerHead) {
        std::vector<GObjRef> ring;
        if (head) {
            GObjRef at = head;
            do {
                ring.push_back(at);
                at = at->u.layer.next;
            } while (at != head && ring.size() < 10000);
        }
        s.layers.push_back(ring);
    }
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) s.selection.push_back(obj);
    s.userHidden = sketch->numUserHiddenGObjs;
    s.undo = sketch->currentUndo;
    s.redo = sketch->currentRedo;
    s.saved = sketch->lastSavedUndo;
    return s;
}

class UndoStep : public testing_support::RealKindsTest {
protected:
    void TearDown() override {
        RealKindsTest::TearDown();
        OS_SetTickSource(nullptr, nullptr);
    }

    std::vector<GObjRef> Objects() const {
        std::vector<GObjRef> out;
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) out.push_back(obj);
        return out;
    }

    std::vector<GObjRef> Selection() const {
        std::vector<GObjRef> out;
        for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) out.push_back(obj);
        return out;
    }

    std::string Title(uint32_t which) const {
        UniChar buffer[128];
        StrRes_GetUTF16(1, which, buffer, 128);
        Undo_GetMenuTitle(buffer, 128, which);
        return Utf8(buffer);
    }

    // A single hide step of a new point, as the user makes it.
    UndoRecord* HideStep(GObjRef p) {
        GObj_SetHiddenState(p, 1, 1);
        return sketch->currentUndo;
    }
};

// Creates a segment between two points, then its midpoint, as one step.
struct SegmentStep {
    GObjRef a;
    GObjRef b;
    GObjRef segment = nullptr;
    GObjRef midpoint = nullptr;
};

GObjRef MakeSegmentAndMidpoint(int32_t index, void* refcon, uint16_t* status) {
    auto* step = static_cast<SegmentStep*>(refcon);
    GObjRef made = index == 0
                       ? GObj_Construct(kConstraintSegment, nullptr, CheckedList({step->a, step->b}), 0, 1, 0, status)
                       : GObj_Construct(kConstraintMidpoint, nullptr, CheckedList({step->segment}), 0, 1, 0, status);
    (index == 0 ? step->segment : step->midpoint) = made;
    return made;
}

TEST_F(UndoStep, ConstructionIsUndoneAndRedoneWithTheSameObjects) {
    SegmentStep step{FreePoint(10, 10), FreePoint(50, 30)};
    ASSERT_NE(Sketch_ConstructObjects(1, 0, 2, MakeSegmentAndMidpoint, Sketch_DefaultUnconstruct, &step,
                                      2 * kGenusSegment - 2),
              nullptr);
    const std::vector<GObjRef> all = {step.a, step.b, step.segment, step.midpoint};
    ASSERT_EQ(Objects(), all);
    EXPECT_EQ(Title(69), "Undo Construct Segment");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Undo_Step(1), 0u);
        EXPECT_EQ(Objects(), (std::vector<GObjRef>{step.a, step.b}));
        EXPECT_FALSE(GObj_IsLinked(step.segment));
        EXPECT_FALSE(GObj_IsLinked(step.midpoint));
        EXPECT_TRUE(Items(step.a->children).empty());
        EXPECT_TRUE(Items(step.segment->children).empty());
        // The objects keep their parents for when they come back.
        EXPECT_EQ(Items(step.midpoint->parents), (std::vector<GObjRef>{step.segment}));
        EXPECT_EQ(Selection(), (std::vector<GObjRef>{step.b, step.a}));  // the parents
        EXPECT_EQ(Title(71), "Redo Construct Segment");

        ASSERT_EQ(Undo_Step(0), 0u);
        EXPECT_EQ(Objects(), all);  // parents first
        EXPECT_EQ(Items(step.a->children), (std::vector<GObjRef>{step.segment}));
        EXPECT_EQ(Items(step.segment->children), (std::vector<GObjRef>{step.midpoint}));
        EXPECT_EQ(Selection(), (std::vector<GObjRef>{step.midpoint, step.segment}));
        EXPECT_TRUE(step.midpoint->geomExists);
    }
    EXPECT_EQ(Undo_Step(0), 101u);  // nothing to redo
}

TEST_F(UndoStep, DeletingAPointTakesWhatIsBuiltOnIt) {
    GObjRef a = FreePoint(0, 0);
    GObjRef b = FreePoint(40, 0);
    GObjRef ab = Construct(kConstraintSegment, {a, b});
    GObjRef m = Construct(kConstraintMidpoint, {ab});
    GObjRef c = FreePoint(5, 5);
    ASSERT_TRUE(a && b && ab && m && c);
    Sel_SelectObject(a);
    ASSERT_EQ(Undo_DeleteSelection(), 0u);
    EXPECT_EQ(Objects(), (std::vector<GObjRef>{b, c}));
    EXPECT_TRUE(Items(b->children).empty());
    EXPECT_TRUE(Selection().empty());

    // One Delete item, children before parents.
    UndoRecord* record = sketch->currentUndo;
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(Undo_ItemCount(record), 1u);
    UndoItem item{};
    ASSERT_TRUE(Undo_GetItem(record, 0, &item));
    EXPECT_EQ(item.kind, kUndoItemDelete);
    ASSERT_EQ(item.length, 24u);
    EXPECT_EQ(Undo_ItemObject(&item, 0), m);
    EXPECT_EQ(Undo_ItemObject(&item, 1), ab);
    EXPECT_EQ(Undo_ItemObject(&item, 2), a);
    EXPECT_EQ(Title(69), "Undo Delete Point");

    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(Objects(), (std::vector<GObjRef>{b, c, a, ab, m}));  // at the end, parents first
    EXPECT_EQ(Items(a->children), (std::vector<GObjRef>{ab}));
    EXPECT_EQ(Items(b->children), (std::vector<GObjRef>{ab}));
    EXPECT_EQ(Items(ab->children), (std::vector<GObjRef>{m}));
    EXPECT_EQ(Items(ab->parents), (std::vector<GObjRef>{a, b}));
    EXPECT_EQ(Selection(), (std::vector<GObjRef>{m, ab, a}));

    ASSERT_EQ(Undo_Step(0), 0u);
    EXPECT_EQ(Objects(), (std::vector<GObjRef>{b, c}));
    EXPECT_TRUE(Items(b->children).empty());
    // The record owns the deleted objects: freeing the history disposes
    // them (the sanitizers catch a leak or a double free).
}

// Objects come back in passes over the item from its last object to its
// first, each pass bringing back those whose parents are back by then.
// The objects: free points a, b, c; s the segment a d (d a point outside
// the item, which stays); m the midpoint of s; t the segment m c; u the
// segment a b; v the midpoint of t.  Undoing disposes a child the item
// does not hold; an object listed twice comes back once.
TEST_F(UndoStep, ObjectsComeBackInPassesFromTheLastOfTheItem) {
    struct Case {
        const char* item;
        const char* after;  // the objects after d once the item is undone and redone
    };
    const Case cases[] = {
        {"abcsmtuv", "cbausmtv"},  // construction order: a level of parents a pass
        {"vutmscba", "abcsmtuv"},  // children first: one pass
        {"matscbuv", "bcausmtv"},  // m waits for s, t for m
        {"usmatcbv", "bcasumtv"},  // s and u stand before a: the same pass
        {"abcsmvtu", "cbausmtv"},  // v before t: the same pass, after the third
        {"sabstmcv", "cbasmtv"},   // s listed twice; u disposed
        {"c", "absmuc"},           // t and v disposed, the rest stays where it was
    };
    const std::string letters = "abcsmtuv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        GObjRef d = FreePoint(90, 90);
        GObjRef named[8] = {FreePoint(0, 0), FreePoint(40, 0), FreePoint(5, 30)};
        named[3] = Segment(named[0], d);
        named[4] = Construct(kConstraintMidpoint, {named[3]});
        named[5] = Segment(named[4], named[2]);
        named[6] = Segment(named[0], named[1]);
        named[7] = Construct(kConstraintMidpoint, {named[5]});
        for (GObjRef obj : named) ASSERT_NE(obj, nullptr);
        auto name = [&](GObjRef obj) {
            for (size_t i = 0; i < letters.size(); ++i)
                if (named[i] == obj) return letters[i];
            return '?';
        };
        const std::string item = c.item;
        UndoDescriptor descriptor{1, 2 * kGenusPoint - 2, 0, nullptr};
        uint8_t* cursor = nullptr;
        UndoRecord* record = Undo_BeginRecord(&descriptor, 1, 8 * item.size(), &cursor);
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(Undo_AddItem(&cursor, kUndoItemConstruct, static_cast<uint32_t>(8 * item.size())));
        for (char letter : item) {
            std::memcpy(cursor, &named[letters.find(letter)], 8);
            cursor += 8;
        }
        Undo_CommitRecord(record, 0);

        ASSERT_EQ(Undo_Step(1), 0u);
        ASSERT_EQ(Undo_Step(0), 0u);
        std::string after;
        bool seen = false;
        for (GObjRef obj : Objects()) {
            if (seen) after += name(obj);
            seen = seen || obj == d;
        }
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(UndoStep, DeletionTakesTheCompanionsItsRelationNames) {
    struct Case {
        const char* name;
        bool secondUnitPoint;  // a unit point on the first (every parent goes with it)
        bool originShared;     // the origin has another child
        size_t chainLength;
        bool originDeleted;
    };
    const Case cases[] = {
        {"unit point takes its origin", false, false, 2, true},
        {"an origin with other children stays", false, true, 1, false},
        {"second unit point takes the first and the origin", true, false, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef origin = FreePoint(100, 100);
        GObjRef other = FreePoint(200, 100);
        GObjRef shared = c.originShared ? Construct(kConstraintSegment, {origin, other}) : nullptr;
        uint16_t status = 0;
        const double distance = 50;
        GObjRef unit = GObj_Construct(kConstraintHorizontalUnitPoint, nullptr, CheckedList({origin}),
                                      CheckedNumbers({distance}), 1, 0, &status);
        ASSERT_NE(unit, nullptr);
        GObjRef target = unit;
        if (c.secondUnitPoint) {
            target = GObj_Construct(kConstraintUnitPointInternalSquare, nullptr, CheckedList({unit}), 0, 1, 0, &status);
            ASSERT_NE(target, nullptr);
        }
        const std::vector<GObjRef> before = Objects();
        Sel_SelectObject(target);
        ASSERT_EQ(Undo_DeleteSelection(), 0u);
        UndoItem item{};
        ASSERT_TRUE(Undo_GetItem(sketch->currentUndo, 0, &item));
        EXPECT_EQ(item.length / 8, c.chainLength);
        EXPECT_EQ(GObj_IsLinked(origin) == 0, c.originDeleted);
        if (shared) {
            EXPECT_TRUE(GObj_IsLinked(shared));
        }
        ASSERT_EQ(Undo_Step(1), 0u);
        std::vector<GObjRef> back = Objects();
        EXPECT_EQ(back.size(), before.size());
        EXPECT_TRUE(std::is_permutation(back.begin(), back.end(), before.begin()));
        EXPECT_EQ(Items(unit->parents), (std::vector<GObjRef>{origin}));
        EXPECT_NE(GObjList_IndexOf(origin->children, unit), -1);
        // Parents stand before their children again.
        EXPECT_LT(std::find(back.begin(), back.end(), origin), std::find(back.begin(), back.end(), unit));
        EXPECT_LE(std::find(back.begin(), back.end(), unit), std::find(back.begin(), back.end(), target));
        Sel_DeselectAll();
        Undo_FreeHistory(sketch);
        for (auto obj = back.rbegin(); obj != back.rend(); ++obj) GObj_Dispose(*obj, 1, 1);
    }
}

TEST_F(UndoStep, DeletingSeveralObjectsNamesThePlural) {
    GObjRef a = FreePoint(0, 0);
    GObjRef b = FreePoint(40, 0);
    Sel_SelectObject(a);
    Sel_SelectObject(b);
    ASSERT_EQ(Undo_DeleteSelection(), 0u);
    EXPECT_TRUE(Objects().empty());
    EXPECT_EQ(Title(69), "Undo Delete Points");
}

TEST_F(UndoStep, HidingAndShowingAreUndoneAndRedone) {
    struct Case {
        const char* name;
        uint32_t before;
        uint32_t after;
    };
    const Case cases[] = {{"hide", 0, 1}, {"show", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef p = FreePoint(20, 20);
        GObj_SetHiddenState(p, c.before, 0);
        uint32_t userHidden = sketch->numUserHiddenGObjs;
        GObj_SetHiddenState(p, c.after, 1);
        std::string action = c.after ? "Hide" : "Show";
        EXPECT_EQ(Title(69), "Undo " + action + " Point");
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(Undo_Step(1), 0u);
            EXPECT_EQ(p->d.hidden, c.before);
            EXPECT_EQ(sketch->numUserHiddenGObjs, userHidden);
            EXPECT_EQ(Selection(), c.before == 0 ? std::vector<GObjRef>{p} : std::vector<GObjRef>{});
            ASSERT_EQ(Undo_Step(0), 0u);
            EXPECT_EQ(p->d.hidden, c.after);
            EXPECT_EQ(sketch->numUserHiddenGObjs, userHidden + c.after - c.before);
            EXPECT_EQ(Selection(), c.after == 0 ? std::vector<GObjRef>{p} : std::vector<GObjRef>{});
        }
    }
}

TEST_F(UndoStep, UndoingAConstructionBringsTheSelectionBack) {
    GObjRef x = FreePoint(0, 0);
    GObjRef y = FreePoint(9, 9);
    Sel_SelectObject(x);
    Sel_SelectObject(y);  // y most recent
    uint16_t status = 99;
    GObjRef p = GObj_Construct(kConstraintFree, nullptr, 0, 0, 1, 1, &status);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(status, kConstructStatusNew);
    GObj_Recompute(p, nullptr, 1);
    Sel_DeselectAll();
    Sel_SelectObject(p);

    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_FALSE(GObj_IsLinked(p));
    EXPECT_EQ(Selection(), (std::vector<GObjRef>{y, x}));  // as it was, in its order
    ASSERT_EQ(Undo_Step(0), 0u);
    EXPECT_EQ(Selection(), (std::vector<GObjRef>{p}));  // the selection item does nothing on redo
}

TEST_F(UndoStep, MenuTitlesNameTheRecord) {
    static std::u16string gMove = U("Nudge");
    struct Case {
        const char* name;
        UndoDescriptor descriptor;
        bool closure;
        const char* undoTitle;
    };
    const Case cases[] = {
        {"action and genus", {1, 2 * kGenusPoint - 2, 0, nullptr}, false, "Undo Construct Point"},
        {"special title", {1, 2 * kGenusPoint - 2, 1, nullptr}, false, "Undo Construct Hidden Point"},
        {"plural", {2, 2 * kGenusSegment - 1, 0, nullptr}, false, "Undo Delete Segments"},
        {"no genus", {8, kUndoNameNone, 0, nullptr}, false, "Undo Show "},
        {"text name", {0, 0, 0, gMove.c_str()}, false, "Undo Nudge "},
        {"callback", {}, true, "Undo Move "},
    };
    EXPECT_EQ(Title(69), "Undo  ");  // nothing to undo
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.closure) {
            int data = 0;
            ASSERT_TRUE(Undo_RecordClosure(&data, sizeof data, nullptr, 26, 0));
        } else {
            uint8_t* cursor = nullptr;
            UndoRecord* record = Undo_BeginRecord(&c.descriptor, 0, 0, &cursor);
            ASSERT_NE(record, nullptr);
            Undo_CommitRecord(record, 0);
        }
        EXPECT_EQ(Title(69), c.undoTitle);
        ASSERT_EQ(Undo_Step(1), 0u);
        std::string redo = std::string("Redo") + (c.undoTitle + 4);
        EXPECT_EQ(Title(71), redo);
        ASSERT_EQ(Undo_Step(0), 0u);
    }
}

// A fake clock that moves one tick each time it is read.
uint64_t gTicks = 0;
uint64_t NextTick(void*) { return ++gTicks; }

std::vector<uint64_t> gStepTicks;
void NoteStep(void*, Bool) { gStepTicks.push_back(gTicks); }
int gAbortChecks = 0;
int gAbortAfter = -1;
Bool AbortAfter(uint32_t) { return ++gAbortChecks > gAbortAfter && gAbortAfter >= 0 ? 1 : 0; }

TEST_F(UndoStep, UndoAllShowsEachStateAndStopsWhenAborted) {
    struct Case {
        const char* name;
        uint32_t refcon;
        int abortAfter;
        size_t steps;
        bool undoneBefore;
    };
    const Case cases[] = {
        {"undo one", 0, -1, 1, false},
        {"undo all", kUndoRefconAll, -1, 5, false},
        {"undo all, aborted", kUndoRefconAll, 2, 3, false},
        {"redo all", kUndoRefconAll | kUndoRefconRedo, -1, 5, true},
    };
    OS_SetTickSource(NextTick, nullptr);
    Undo_CommandHooks().userAborted = AbortAfter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Undo_FreeHistory(sketch);
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(Undo_RecordClosure(&i, sizeof i, NoteStep, 26, 0));
        if (c.undoneBefore)
            while (Undo_Step(1) == 0) {
            }
        gStepTicks.clear();
        gAbortChecks = 0;
        gAbortAfter = c.abortAfter;
        UIC_Undo_actionProc(c.refcon);
        ASSERT_EQ(gStepTicks.size(), c.steps);
        for (size_t i = 1; i < gStepTicks.size(); ++i) EXPECT_GE(gStepTicks[i] - gStepTicks[i - 1], 3u);
        bool redo = c.refcon & kUndoRefconRedo;
        size_t left = 0;
        for (UndoRecord* r = redo ? sketch->currentRedo : sketch->currentUndo; r; r = redo ? r->newer : r->older)
            ++left;
        EXPECT_EQ(left, 5 - c.steps);
    }
}

TEST_F(UndoStep, TheSavedMarkerTellsAnUnchangedSketch) {
    GObjRef p = FreePoint(1, 1);
    HideStep(p);
    UndoRecord* second = (GObj_SetHiddenState(p, 0, 1), sketch->currentUndo);
    Undo_MarkSaved(sketch);
    EXPECT_EQ(sketch->lastSavedUndo, second);
    EXPECT_TRUE(Undo_SketchIsUnchanged(sketch));

    struct Move {
        Bool isUndo;
        bool unchanged;
    };
    const Move moves[] = {{1, false}, {1, false}, {0, false}, {0, true}};
    for (const Move& move : moves) {
        UIC_ClearDirtyGroups();
        ASSERT_EQ(Undo_Step(move.isUndo), 0u);
        EXPECT_EQ(Undo_SketchIsUnchanged(sketch) != 0, move.unchanged);
    }
    // Reaching the marker refreshed the document state.
    EXPECT_NE(UIC_DirtyGroups() & UIC_GroupMask(kGroupDocumentChanged), 0u);

    // Undone past the marker, then a new step: the saved state is gone.
    ASSERT_EQ(Undo_Step(1), 0u);
    UIC_ClearDirtyGroups();
    HideStep(p);
    EXPECT_EQ(sketch->lastSavedUndo, kUndoSavedStateLost);
    EXPECT_FALSE(Undo_SketchIsUnchanged(sketch));
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_FALSE(Undo_SketchIsUnchanged(sketch));
}

TEST_F(UndoStep, ANewStepDropsTheRedoSide) {
    SegmentStep step{FreePoint(10, 10), FreePoint(50, 30)};
    ASSERT_NE(Sketch_ConstructObjects(0, 0, 2, MakeSegmentAndMidpoint, Sketch_DefaultUnconstruct, &step,
                                      2 * kGenusSegment - 2),
              nullptr);
    UndoRecord* construction = sketch->currentUndo;
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(sketch->currentRedo, construction);
    // The undone segment and midpoint belong to the dropped record alone and
    // go with it (the sanitizers see them freed once).
    UndoRecord* hide = HideStep(step.a);
    EXPECT_EQ(sketch->currentRedo, nullptr);
    EXPECT_EQ(hide->older, nullptr);
    EXPECT_EQ(Undo_Step(0), 101u);
    EXPECT_EQ(Objects(), (std::vector<GObjRef>{step.a, step.b}));
}

// ---- Failures -----------------------------------------------------------------------

TEST_F(UndoStep, AStepThatRunsOutOfMemoryLeavesTheSketchAsItWas) {
    // A point with five segments (one with a midpoint), deleted; its
    // children list is then trimmed, so bringing them back needs room.
    GObjRef a = FreePoint(0, 0);
    std::vector<GObjRef> ends;
    for (int i = 0; i < 5; ++i) ends.push_back(FreePoint(10.0 * (i + 1), 20));
    GObjRef first = Construct(kConstraintSegment, {a, ends[0]});
    for (int i = 1; i < 5; ++i) Construct(kConstraintSegment, {a, ends[i]});
    Construct(kConstraintMidpoint, {first});
    GObjRef keep = FreePoint(3, 3);
    GObj_SetHiddenState(keep, 1, 0);
    Sel_SelectObject(a);
    ASSERT_EQ(Undo_DeleteSelection(), 0u);
    GObjList_Trim(0);
    FillArena();
    Sel_SelectObject(ends[1]);

    const SketchState before = StateOf(sketch);
    const uint64_t arenaBefore = GObjList_ArenaBytes();
    TnqErr err = 100;
    long allowed = 0;
    for (; allowed < 64 && err != 0; ++allowed) {
        SCOPED_TRACE(allowed);
        {
            FailAllocations fail(allowed);
            err = Undo_Step(1);
        }
        if (err == 0) break;
        EXPECT_EQ(err, 100u);
        EXPECT_TRUE(StateOf(sketch) == before);
    }
    ASSERT_EQ(err, 0u);
    EXPECT_GT(allowed, 0);
    EXPECT_GT(GObjList_ArenaBytes(), arenaBefore);  // the children lists needed the arena to grow
    EXPECT_EQ(Objects().size(), before.objects.size() + 7);
    EXPECT_EQ(Items(a->children).size(), 5u);
    EXPECT_EQ(sketch->currentRedo, before.undo);
}

// An item kind that always fails to apply, in a record after a hide item.
int gFailedApplies = 0;
TnqErr FailingApply(Bool, const UndoItem*, uint32_t) {
    ++gFailedApplies;
    return 77;
}

TEST_F(UndoStep, AFailingItemUndoesTheItemsBeforeIt) {
    GObjRef p = FreePoint(5, 5);
    GObjRef q = FreePoint(7, 7);
    GObj_SetHiddenState(p, 1, 0);
    Sel_SelectObject(q);
    ASSERT_TRUE(Undo_RegisterItemKind(3, {FailingApply, nullptr, nullptr}));
    UndoDescriptor descriptor{7, 2 * kGenusPoint - 2, 0, nullptr};
    uint8_t* cursor = nullptr;
    UndoRecord* record = Undo_BeginRecord(&descriptor, 2, 8, &cursor);
    ASSERT_NE(record, nullptr);
    p->nextArg = nullptr;
    ASSERT_TRUE(Undo_AddObjectItem(&cursor, 1, p, kUndoItemHide));
    ASSERT_TRUE(Undo_AddItem(&cursor, 3, 0));
    Undo_CommitRecord(record, 0);

    const SketchState before = StateOf(sketch);
    gFailedApplies = 0;
    EXPECT_EQ(Undo_Step(1), 77u);  // the hide item showed p, then the next item failed
    EXPECT_EQ(gFailedApplies, 1);
    EXPECT_TRUE(StateOf(sketch) == before);
    EXPECT_EQ(p->d.hidden, 1u);
    EXPECT_EQ(Selection(), (std::vector<GObjRef>{q}));
}

TEST_F(UndoStep, UnknownAndForeignKindsAreIgnored) {
    GObjRef p = FreePoint(5, 5);
    UndoDescriptor descriptor{7, 2 * kGenusPoint - 2, 0, nullptr};
    uint8_t* cursor = nullptr;
    // Kinds of other modules nobody registered (3 merge, 14 caption, 30),
    // and a kind beyond the table, around a hide item.
    UndoRecord* record = Undo_BeginRecord(&descriptor, 5, 8 + 4 * 8, &cursor);
    ASSERT_NE(record, nullptr);
    for (uint32_t kind : {3u, 14u, 30u}) {
        ASSERT_TRUE(Undo_AddItem(&cursor, kind, 8));
        cursor += 8;
    }
    p->nextArg = nullptr;
    ASSERT_TRUE(Undo_AddObjectItem(&cursor, 1, p, kUndoItemHide));
    ASSERT_TRUE(Undo_AddItem(&cursor, 0x7F, 8));
    cursor += 8;
    GObj_SetHiddenState(p, 1, 0);
    Undo_CommitRecord(record, 0);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(p->d.hidden, 0u);
    ASSERT_EQ(Undo_Step(0), 0u);
    EXPECT_EQ(p->d.hidden, 1u);
}

TEST_F(UndoStep, MovesExchangeClassDataAndThreadWords) {
    GObjRef p = FreePoint(10, 20);
    GObjRef q = FreePoint(30, 20);
    GObjRef pq = Construct(kConstraintSegment, {p, q});
    ASSERT_NE(pq, nullptr);
    // The record a drag makes: the moved point, its snapshot taken before
    // the move, and the point's data-thread words (none here).
    UndoDescriptor descriptor{27, 2 * kGenusPoint - 2, 0, nullptr};
    uint8_t* cursor = nullptr;
    UndoRecord* record = Undo_BeginRecord(&descriptor, 3, 8 + 16 + 8, &cursor);
    ASSERT_NE(record, nullptr);
    p->nextArg = nullptr;
    ASSERT_TRUE(Undo_AddObjectItem(&cursor, 1, p, kUndoItemMoveAlt));
    ASSERT_TRUE(Undo_AddItem(&cursor, 23, 16));
    std::memcpy(cursor, &Point_Data(p)->x, 8);
    std::memcpy(cursor + 8, &Point_Data(p)->y, 8);
    cursor += 16;
    ASSERT_TRUE(Undo_AddItem(&cursor, kUndoItemSavedThread, 8));
    std::memcpy(cursor, &p, 8);
    cursor += 8;
    // The drag moves p far beyond the coordinate range.
    Point_Data(p)->x = 40000;
    Point_Data(p)->y = -40000;
    GObj_Recompute(p, nullptr, 1);
    GObj_Recompute(pq, nullptr, 1);
    Undo_CommitRecord(record, 0);

    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(Point_Data(p)->x, 10);
    EXPECT_EQ(Point_Data(p)->y, 20);
    EXPECT_EQ(p->geomBounds.left, 10);
    EXPECT_EQ(pq->geomBounds.left, 10);  // the segment followed
    EXPECT_EQ(pq->geomBounds.right, 30);
    ASSERT_EQ(Undo_Step(0), 0u);
    EXPECT_EQ(Point_Data(p)->x, 40000);
    // The bounds saturate at the coordinate clamp rather than wrap.
    EXPECT_EQ(p->geomBounds.left, 30000);
    EXPECT_EQ(p->geomBounds.top, -30000);
}

TEST_F(UndoStep, RecordersFailCleanlyWithoutMemory) {
    GObjRef p = FreePoint(1, 1);
    UndoDescriptor descriptor{7, kUndoNameFromSelection, 0, nullptr};
    {
        FailAllocations fail(0);
        EXPECT_EQ(Undo_RecordSingleObject(&descriptor, p, 0), 100u);
        int data = 5;
        EXPECT_FALSE(Undo_RecordClosure(&data, sizeof data, nullptr, 26, 0));
    }
    EXPECT_EQ(sketch->currentUndo, nullptr);
    // A performed single-object step names the genus and is done at once.
    ASSERT_EQ(Undo_RecordSingleObject(&descriptor, p, 1), 0u);
    EXPECT_EQ(p->d.hidden, 1u);
    EXPECT_EQ(Title(69), "Undo Hide Point");
}

}  // namespace

namespace {

// Deleting the marked centre leaves its mark in the "deleted" state and
// undoing the deletion sets it again; a mark on a dependent that the
// cascade takes says its parent was deleted.
TEST_F(UndoStep, DeletionKeepsMarksInTheirLeavingStates) {
    GObjRef a = FreePoint(0, 0);
    GObjRef b = FreePoint(40, 0);
    GObjRef ab = Construct(kConstraintSegment, {a, b});
    GObjRef m = Construct(kConstraintMidpoint, {ab});
    ASSERT_TRUE(a && b && ab && m);
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotCenter, a, nullptr, 0));
    ASSERT_EQ(sketch->MarkedObject[kRoleSlotCenter].theState, kRoleStateSet);
    Sel_SelectObject(a);
    ASSERT_EQ(Undo_DeleteSelection(), 0u);
    EXPECT_EQ(sketch->MarkedObject[kRoleSlotCenter].theState, kRoleStateUnlinked);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(sketch->MarkedObject[kRoleSlotCenter].theState, kRoleStateSet);

    Sel_DeselectAll();
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotCenter, m, nullptr, 0));
    Sel_SelectObject(a);
    ASSERT_EQ(Undo_DeleteSelection(), 0u);
    EXPECT_EQ(sketch->MarkedObject[kRoleSlotCenter].theState, kRoleStateParentUnlinked);
}

}  // namespace
