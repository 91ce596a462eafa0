/*
 * Exercises the undo history of a sketch, from the bytes of a single record up to the chain of
 * records that undo and redo walk. A record is begun with a descriptor, filled through a moving
 * cursor and committed, which links it at sketch->currentUndo. Most tests then move the two
 * history pointers by hand and drop or free records, because whether a record disposes its objects
 * depends on which side of the history it stands. Later tests register their own item kinds, whose
 * callbacks log into shared vectors, to observe the order in which items are applied and released.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/select.h"
#include "engine/core/undo.h"
#include "tests/engine/core/construct_fixture.h"
#include "tests/support/test_support.h"

using namespace construct_test;
using testing_support::FailAllocations;
using testing_support::U;

namespace {

// Fixture helpers that build and move history without running a real edit. They change either the
// history or the sketch but not both, so a test must pair them itself to get a consistent state,
// as with TakeOut before Commit for a deletion.
class Undo : public ConstructFixture {
protected:
    // A committed record of one object item.
    UndoRecord* Commit(uint32_t kind, GObjRef obj) {
        // With no text and kUndoNameNone the record's name is of no interest here. The 8 payload
        // bytes asked for below are one object reference.
        UndoDescriptor descriptor{kind, kUndoNameNone, 0, nullptr};
        uint8_t* cursor = nullptr;
        UndoRecord* record = Undo_BeginRecord(&descriptor, 1, 8, &cursor);
        EXPECT_NE(record, nullptr);
        // Objects are handed over as a chain through nextArg, so a link left from an earlier call
        // must be cut before a chain of one is passed.
        obj->nextArg = nullptr;
        EXPECT_TRUE(Undo_AddObjectItem(&cursor, 1, obj, kind));
        // The 0 says that the change is already in place, so committing only links the record.
        // Passing 1 would apply its items as a redo first.
        EXPECT_EQ(Undo_CommitRecord(record, 0), 0u);
        return record;
    }

    // What undoing a construction or doing a deletion leaves: the object out
    // of the sketch and out of its parents' children, with its own parents.
    static void TakeOut(GObjRef obj) {
        // Only the links from the parents to the object go. The object's own parents list stays,
        // so whoever disposes the object later still has that list to release.
        GObj_DetachFromParents(obj);
        GObj_Unlink(obj);
    }

    // Moves the history one step back, as an undo does.
    void StepBack() {
        // currentRedo must be taken before currentUndo moves, or the record just stepped over
        // would be lost. Needs a non-null currentUndo. No item is applied, so the sketch itself
        // stays as it was.
        sketch->currentRedo = sketch->currentUndo;
        sketch->currentUndo = sketch->currentUndo->older;
    }
};

uint64_t WordAt(const uint8_t* at) {
    // Copied rather than read through a cast, since item words need not be aligned: after a
    // 10-byte text the next one starts at offset 32 + 8 + 10 = 50.
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

TEST_F(Undo, RecordLayoutHasHeaderTextItemsAndEndWord) {
    std::u16string name = U("Move");
    UndoDescriptor descriptor{5, 12, 1, name.c_str()};
    uint8_t* cursor = nullptr;
    UndoRecord* record = Undo_BeginRecord(&descriptor, 2, 24, &cursor);
    ASSERT_NE(record, nullptr);
    auto* bytes = reinterpret_cast<uint8_t*>(record);
    // An item word holds the kind above bit 24 and the payload length below it. The header is
    // itself such an item: 24 bytes of payload after its 8-byte word give the 32 bytes used as the
    // offset below.
    EXPECT_EQ(record->itemWord, (uint64_t{32} << 24) | 24);
    EXPECT_EQ(record->action, 0);  // named by text
    EXPECT_EQ(record->nameIndex, 0);
    // The text payload counts its terminator: "Move" is 4 + 1 units of 2 bytes, so 10.
    EXPECT_EQ(WordAt(bytes + 32), (uint64_t{33} << 24) | 10);
    EXPECT_EQ(cursor, bytes + 32 + 8 + 10);
    ASSERT_NE(Undo_GetTextName(record), nullptr);
    EXPECT_EQ(std::u16string(Undo_GetTextName(record)), name);

    // Undo_AddItem writes the word and leaves the cursor at the payload, which the caller must
    // fill and step over. Undo_AddObjectItem below does both itself. The payloads of 16 and 8
    // bytes use up the 24 reserved at the start.
    ASSERT_TRUE(Undo_AddItem(&cursor, 9, 16));
    uint64_t payload[2] = {0x1122334455667788u, 42};
    std::memcpy(cursor, payload, sizeof payload);
    cursor += sizeof payload;
    GObjRef p = Point(1, 1);
    p->nextArg = nullptr;
    ASSERT_TRUE(Undo_AddObjectItem(&cursor, 1, p, kUndoItemHide));
    EXPECT_EQ(WordAt(cursor), uint64_t{31} << 24);  // the end word follows the last item
    // Header, text word, text, two item words, their payloads and the end word: 32 + 8 + 10 + 16 +
    // 24 + 8 = 98 bytes.
    size_t size = 32 + 8 + 10 + 2 * 8 + 24 + 8;
    EXPECT_EQ(cursor + 8, bytes + size);
    EXPECT_EQ(Undo_RecordSize(record), size);

    // The header, text and end word are not counted, so index 0 is the first item added by the
    // caller and index 2 is already out of range.
    ASSERT_EQ(Undo_ItemCount(record), 2u);
    UndoItem item{};
    ASSERT_TRUE(Undo_GetItem(record, 0, &item));
    EXPECT_EQ(item.kind, 9u);
    EXPECT_EQ(item.length, 16u);
    EXPECT_EQ(WordAt(item.payload), payload[0]);
    ASSERT_TRUE(Undo_GetItem(record, 1, &item));
    EXPECT_EQ(item.kind, kUndoItemHide);
    EXPECT_EQ(Undo_ItemObject(&item, 0), p);
    // An object index past the item's payload gives null instead of reading into the next word.
    EXPECT_EQ(Undo_ItemObject(&item, 1), nullptr);
    EXPECT_FALSE(Undo_GetItem(record, 2, &item));
    Undo_FreeRecord(&record, nullptr, 0, 0);
    EXPECT_EQ(record, nullptr);
}

TEST_F(Undo, HeaderNamesTheActionAndTheGenus) {
    GObjRef a = Point(0, 0);
    GObjRef b = Point(1, 0);
    uint16_t status = 99;
    GObjRef ab = Make(kConstraintSegment, {a, b}, &status);
    // One descriptor with the selection at the time of the call, and the header fields expected
    // from the two together.
    struct Case {
        const char* name;
        std::vector<GObjRef> selection;
        UndoDescriptor descriptor;
        uint16_t action;
        uint16_t nameIndex;
    };
    // A name index of 65535 asks for one derived from the selection: 2 * genus - 2 for one object
    // and 2 * genus - 1 for several. With genus 4 that is 6 for one point and 7 for two. Mixed
    // kinds fall back to kGenusGeometric, and an empty selection gives 0. A special title without
    // text sets the top bit of the action, so 7 becomes 0x8007.
    const Case cases[] = {
        {"plain", {}, {1, 6, 0, nullptr}, 1, 6},
        {"special title", {}, {7, 6, 1, nullptr}, 7 | 0x8000, 6},
        {"nothing selected", {}, {2, 65535, 0, nullptr}, 2, 0},
        {"one point", {a}, {2, 65535, 0, nullptr}, 2, 2 * 4 - 2},
        {"two points", {a, b}, {2, 65535, 0, nullptr}, 2, 2 * 4 - 1},
        {"a point and a segment", {a, ab}, {2, 65535, 0, nullptr}, 2, 2 * kGenusGeometric - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The selection carries over between rows and feeds the derived name, so each row starts
        // from none.
        Sel_DeselectAll();
        for (GObjRef obj : c.selection) Sel_SelectObject(obj);
        uint8_t* cursor = nullptr;
        UndoRecord* record = Undo_BeginRecord(&c.descriptor, 0, 0, &cursor);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->action, c.action);
        EXPECT_EQ(record->nameIndex, c.nameIndex);
        EXPECT_EQ(Undo_GetTextName(record), nullptr);
        EXPECT_EQ(Undo_ItemCount(record), 0u);
        // An empty record without text is just the 32-byte header and the 8-byte end word.
        EXPECT_EQ(Undo_RecordSize(record), 40u);
        Undo_FreeRecord(&record, nullptr, 0, 0);
    }
}

TEST_F(Undo, ItemsBeyondTheirFieldsAreRefused) {
    uint8_t buffer[64] = {};
    uint8_t* cursor = buffer;
    // The length has 24 bits and the kind 8, so 1 << 24 and 256 are each one past the largest
    // value. Letting either through would spill into the neighbouring field or be cut off.
    EXPECT_FALSE(Undo_AddItem(&cursor, 3, 1u << 24));
    EXPECT_FALSE(Undo_AddItem(&cursor, 256, 8));
    GObjRef p = Point(0, 0);
    p->nextArg = nullptr;
    EXPECT_FALSE(Undo_AddObjectItem(&cursor, kUndoItemMaxObjects + 1, p, kUndoItemHide));
    EXPECT_FALSE(Undo_AddObjectItem(&cursor, 2, p, kUndoItemHide));  // the chain is shorter
    // A refused item leaves the cursor where it was, so the caller can still add another in its
    // place.
    EXPECT_EQ(cursor, buffer);
    // The largest length is accepted although the buffer has 64 bytes, because only the word is
    // written here. Reserving room for the payload is the caller's duty.
    EXPECT_TRUE(Undo_AddItem(&cursor, 3, kUndoItemMaxLength));
    EXPECT_EQ(WordAt(buffer), (uint64_t{3} << 24) | 0xFFFFFF);
}

TEST_F(Undo, CommitLinksTheHistoryAndDropsTheRedoSide) {
    GObjRef p = Point(0, 0);
    UndoRecord* first = Commit(kUndoItemHide, p);
    EXPECT_EQ(sketch->currentUndo, first);
    EXPECT_EQ(first->older, nullptr);
    UndoRecord* second = Commit(kUndoItemHide, p);
    EXPECT_EQ(second->older, first);
    EXPECT_EQ(first->newer, second);
    UndoRecord* third = Commit(kUndoItemShow, p);
    // Two steps back leave first on the undo side and second, with third linked after it, on the
    // redo side.
    StepBack();
    StepBack();
    EXPECT_EQ(sketch->currentUndo, first);
    EXPECT_EQ(sketch->currentRedo, second);
    sketch->lastSavedUndo = third;  // saved, then undone twice

    UndoRecord* fourth = Commit(kUndoItemShow, p);  // frees second and third
    EXPECT_EQ(sketch->currentUndo, fourth);
    EXPECT_EQ(sketch->currentRedo, nullptr);
    EXPECT_EQ(first->newer, fourth);
    EXPECT_EQ(fourth->older, first);
    EXPECT_EQ(fourth->newer, nullptr);
    // The saved state is gone for good: no record can equal it.
    EXPECT_EQ(sketch->lastSavedUndo, kUndoSavedStateLost);
}

TEST_F(Undo, DroppingRecordsDisposesTheObjectsTheyHold) {
    struct Case {
        const char* name;
        uint32_t kind;
        bool undone;    // the record is on the redo side
        bool disposed;  // the record owns the object
    };
    // A record owns an object only while the object is out of the sketch because of it: a
    // construction once undone, a deletion while done. Disposing in the other rows would free an
    // object the sketch still uses, and a Show record never owns its object.
    const Case cases[] = {
        {"construction, undone", kUndoItemConstruct, true, true},
        {"construction, done", kUndoItemConstruct, false, false},
        {"deletion, done", kUndoItemDelete, false, true},
        {"deletion, undone", kUndoItemDelete, true, false},
        {"show, undone", kUndoItemShow, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef a = Point(0, 0);
        GObjRef b = Point(5, 0);
        uint16_t status = 99;
        GObjRef ab = Make(kConstraintSegment, {a, b}, &status);
        // Mirrors the state the real edit would leave. A construction is out of the sketch after
        // its undo, a deletion before its undo, and a Show in neither case.
        bool outOfSketch = c.kind == kUndoItemConstruct ? c.undone : c.kind == kUndoItemDelete && !c.undone;
        if (outOfSketch) TakeOut(ab);
        Commit(c.kind, ab);
        if (c.undone) StepBack();
        // Compared as a difference, since the counter runs on across the rows.
        int disposedBefore = gCalls.disposed;
        Undo_FreeHistory(sketch);
        EXPECT_EQ(sketch->currentUndo, nullptr);
        EXPECT_EQ(sketch->currentRedo, nullptr);
        EXPECT_EQ(gCalls.disposed - disposedBefore, c.disposed ? 1 : 0);
        if (outOfSketch && !c.disposed) {
            // Not owned by a record, and not in the sketch: the test frees it.
            GObjList_Dispose(&ab->parents);
            GObj_Dispose(ab, 0, 1);
        }
    }
}

TEST_F(Undo, RecordNewObjectRecordsConstructionsAndShowingAgainOnly) {
    struct Case {
        uint16_t status;
        bool recorded;
        uint32_t kind;
        uint16_t action;
    };
    // Which statuses leave a record. Showing an object again is filed under action 8, whatever
    // action the caller passes, which is 1 here.
    const Case cases[] = {
        {kConstructStatusNew, true, kUndoItemConstruct, 1},
        {1, false, 0, 0},
        {5, false, 0, 0},
        {3, true, kUndoItemShow, 8},
        {7, true, kUndoItemShow, 8},
    };
    GObjRef a = Point(0, 0);
    GObjRef b = Point(9, 9);
    // Selected in this order so that the record must list a before b.
    Sel_SelectObject(b);
    Sel_SelectObject(a);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        GObjRef p = Point(3, 3);
        UndoRecord* before = sketch->currentUndo;
        EXPECT_EQ(Undo_RecordNewObject(p, 1, c.status), p);
        if (!c.recorded) {
            EXPECT_EQ(sketch->currentUndo, before);
            continue;
        }
        UndoRecord* record = sketch->currentUndo;
        ASSERT_NE(record, before);
        EXPECT_EQ(record->action, c.action);
        // The name comes from the new object and not from the selection: two points are selected,
        // yet the index is the one for a single point.
        EXPECT_EQ(record->nameIndex, 2 * kGenusPoint - 2);
        ASSERT_EQ(Undo_ItemCount(record), 2u);
        UndoItem item{};
        ASSERT_TRUE(Undo_GetItem(record, 0, &item));
        EXPECT_EQ(item.kind, c.kind);
        EXPECT_EQ(item.length, 8u);
        EXPECT_EQ(Undo_ItemObject(&item, 0), p);
        ASSERT_TRUE(Undo_GetItem(record, 1, &item));
        EXPECT_EQ(item.kind, kUndoItemSelection);
        EXPECT_EQ(Undo_ItemObject(&item, 0), a);  // most recent first
        EXPECT_EQ(Undo_ItemObject(&item, 1), b);
    }
}

TEST_F(Undo, ReusedObjectsAreNeverDisposed) {
    GObjRef a = Point(0, 0);
    GObjRef b = Point(5, 0);
    uint16_t status = 99;
    // Made hidden, so that constructing it again has something to show.
    GObjRef ab = Make(kConstraintSegment, {a, b}, &status, 1);
    int disposedBefore = gCalls.disposed;
    // Shown again through the constructor: recorded as Show.
    ASSERT_EQ(Make(kConstraintSegment, {b, a}, &status, 0, 0, 1), ab);
    EXPECT_EQ(status, 7);
    ASSERT_NE(sketch->currentUndo, nullptr);
    UndoItem item{};
    ASSERT_TRUE(Undo_GetItem(sketch->currentUndo, 0, &item));
    EXPECT_EQ(item.kind, kUndoItemShow);
    // Reused as it is: no record.
    UndoRecord* showRecord = sketch->currentUndo;
    ASSERT_EQ(Make(kConstraintSegment, {a, b}, &status, 0, 0, 1), ab);
    EXPECT_EQ(sketch->currentUndo, showRecord);
    // The Show step undone and dropped leaves the segment alone.
    StepBack();
    // An undone construction would take its object along here. The segment was there before the
    // step, so it must stay in the sketch's list.
    Undo_DropRedo(sketch, nullptr);
    EXPECT_EQ(gCalls.disposed, disposedBefore);
    EXPECT_NE(ab->prevGObj, kNotListed);

    // Without memory for the record a reuse is left as it is.
    ab->d.hidden = 1;
    int64_t linked = CountLinked();
    // Built before allocations start to fail, so that the failure falls in the constructor call
    // and not in its arguments.
    GObjListHandle parents = CheckedList({a, b});
    {
        FailAllocations fail(0);
        EXPECT_EQ(GObj_ConstructWithDefaults(kConstraintSegment, nullptr, parents, 0, 1, 1, 0, &status), nullptr);
    }
    EXPECT_EQ(status, 3);
    EXPECT_EQ(gCalls.disposed, disposedBefore);
    EXPECT_EQ(CountLinked(), linked);
}

TEST_F(Undo, NewObjectWithoutRecordIsDisposed) {
    GObjRef p = Point(1, 2);
    int64_t linked = CountLinked();
    {
        FailAllocations fail(0);
        // Unlike a reused object, a new one that cannot be recorded is disposed and unlinked, and
        // the caller gets null. The pointer p must not be used after this.
        EXPECT_EQ(Undo_RecordNewObject(p, 1, kConstructStatusNew), nullptr);
    }
    EXPECT_EQ(gCalls.disposed, 1);
    EXPECT_EQ(CountLinked(), linked - 1);
    EXPECT_EQ(sketch->currentUndo, nullptr);
}

// ---- The registry ----------------------------------------------------------------------

struct Applied {
    // What one call of the apply callback saw: the kind of its first item, the direction, and the
    // number of items handed over together.
    uint32_t kind;
    bool isUndo;
    uint32_t count;
};
// Shared by the callbacks, which are plain functions without a context argument. A test must clear
// both logs before it counts entries.
std::vector<Applied> gApplied;
std::vector<std::pair<uint32_t, bool>> gDisposed;

TnqErr RecordApply(Bool isUndo, const UndoItem* items, uint32_t count) {
    gApplied.push_back({items[0].kind, isUndo != 0, count});
    // Fails for kind 6 only when its length is 4, which lets a test choose the item at which the
    // walk breaks off.
    return items[0].kind == 6 && items[0].length == 4 ? 77 : 0;
}
void RecordDispose(const UndoItem* item, Bool redoSide) { gDisposed.push_back({item->kind, redoSide != 0}); }
// Makes an item claim the one after it, so that both reach the apply callback in one call with a
// count of 2.
uint32_t SpanTwo(const UndoItem*, uint32_t) { return 2; }

TEST_F(Undo, RegisteredKindsApplyInOrderAndGroupsOnce) {
    gApplied.clear();
    gDisposed.clear();
    // Kind 0, the end word and the text item belong to the record format, so no handler may take
    // them.
    EXPECT_FALSE(Undo_RegisterItemKind(0, {RecordApply, nullptr, nullptr}));
    EXPECT_FALSE(Undo_RegisterItemKind(kUndoItemEnd, {RecordApply, nullptr, nullptr}));
    EXPECT_FALSE(Undo_RegisterItemKind(kUndoItemText, {RecordApply, nullptr, nullptr}));
    ASSERT_TRUE(Undo_RegisterItemKind(3, {RecordApply, RecordDispose, nullptr}));
    ASSERT_TRUE(Undo_RegisterItemKind(kUndoItemMove, {RecordApply, RecordDispose, SpanTwo}));
    ASSERT_TRUE(Undo_RegisterItemKind(6, {RecordApply, nullptr, nullptr}));

    // Items 3, 17 (with the snapshot item it consumes), 12 (nobody's), 3.
    UndoDescriptor descriptor{1, kUndoNameNone, 0, nullptr};
    uint8_t* cursor = nullptr;
    UndoRecord* record = Undo_BeginRecord(&descriptor, 5, 0, &cursor);
    ASSERT_NE(record, nullptr);
    for (uint32_t kind : {3u, 17u, 24u, 12u, 3u}) ASSERT_TRUE(Undo_AddItem(&cursor, kind, 0));

    // Five items give three calls: 17 takes 24 with it, and 12 has no handler and is passed over
    // without an error.
    EXPECT_EQ(Undo_ApplyRecord(record, 1), 0u);
    ASSERT_EQ(gApplied.size(), 3u);
    EXPECT_EQ(gApplied[0].kind, 3u);
    EXPECT_EQ(gApplied[1].kind, 17u);
    EXPECT_EQ(gApplied[1].count, 2u);
    EXPECT_EQ(gApplied[2].kind, 3u);
    EXPECT_TRUE(gApplied[0].isUndo);
    gApplied.clear();
    // Redo walks from the end, so it meets 24 before 17 and still has to hand the pair over once,
    // starting at 17.
    EXPECT_EQ(Undo_ApplyRecord(record, 0), 0u);
    ASSERT_EQ(gApplied.size(), 3u);
    EXPECT_EQ(gApplied[0].kind, 3u);
    EXPECT_EQ(gApplied[1].kind, 17u);  // the snapshot item is not applied on its own
    EXPECT_EQ(gApplied[2].kind, 3u);
    EXPECT_FALSE(gApplied[0].isUndo);

    EXPECT_EQ(Undo_CommitRecord(record, 0), 0u);
    StepBack();
    Undo_DropRedo(sketch, nullptr);
    // Disposal follows the same grouping: the pair is released by one call, and the flag tells
    // that the record stood on the redo side.
    ASSERT_EQ(gDisposed.size(), 3u);
    EXPECT_EQ(gDisposed[0], std::make_pair(3u, true));
    EXPECT_EQ(gDisposed[1], std::make_pair(17u, true));
    EXPECT_EQ(gDisposed[2], std::make_pair(3u, true));

    // An error stops the walk; a performed commit redoes the record at once.
    gApplied.clear();
    record = Undo_BeginRecord(&descriptor, 2, 4, &cursor);
    ASSERT_TRUE(Undo_AddItem(&cursor, 3, 0));
    ASSERT_TRUE(Undo_AddItem(&cursor, 6, 4));
    cursor += 4;
    // Kind 6 is last and so comes first in a redo. Its 77 is returned from the commit and kind 3
    // is not reached.
    EXPECT_EQ(Undo_CommitRecord(record, 1), 77u);
    ASSERT_EQ(gApplied.size(), 1u);  // redo starts from the last item
    EXPECT_EQ(gApplied[0].kind, 6u);
    // The failed record stays in the history on the redo side, so freeing the history still
    // releases it.
    EXPECT_EQ(sketch->currentRedo, record);  // not done
    Undo_FreeHistory(sketch);
}

// A step joined to the one before it undoes both as one, the newer's items
// first, under the newer's name, and is dropped as one.
TEST_F(Undo, JoinedStepsUndoAsOneUnderTheNewerName) {
    gApplied.clear();
    gDisposed.clear();
    ASSERT_TRUE(Undo_RegisterItemKind(3, {RecordApply, RecordDispose, nullptr}));
    ASSERT_TRUE(Undo_RegisterItemKind(5, {RecordApply, RecordDispose, nullptr}));
    EXPECT_FALSE(Undo_JoinNewest());
    const UndoDescriptor older{23, kUndoNameNone, 0, nullptr};
    const UndoDescriptor newer{3, kUndoNameNone, 0, nullptr};
    uint8_t* cursor = nullptr;
    UndoRecord* first = Undo_BeginRecord(&older, 1, 0, &cursor);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Undo_AddItem(&cursor, 5, 0));
    ASSERT_EQ(Undo_CommitRecord(first, 0), 0u);
    // Marks the state between the two steps as saved. Joining removes that stopping point, which
    // is why the saved state must end up as lost.
    Undo_MarkSaved(sketch);
    EXPECT_FALSE(Undo_JoinNewest());  // one step only
    UndoRecord* second = Undo_BeginRecord(&newer, 2, 0, &cursor);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(Undo_AddItem(&cursor, 3, 0));
    ASSERT_TRUE(Undo_AddItem(&cursor, 3, 0));
    ASSERT_EQ(Undo_CommitRecord(second, 0), 0u);
    {
        FailAllocations refused(0);
        // Joining needs memory for the combined record. When that is refused, both steps and their
        // link stay as they were.
        EXPECT_FALSE(Undo_JoinNewest());
    }
    EXPECT_EQ(sketch->currentUndo, second);
    EXPECT_EQ(second->older, first);

    ASSERT_TRUE(Undo_JoinNewest());
    UndoRecord* joined = sketch->currentUndo;
    EXPECT_EQ(joined->older, nullptr);
    EXPECT_EQ(joined->action, 3u);
    EXPECT_EQ(sketch->lastSavedUndo, kUndoSavedStateLost);
    ASSERT_EQ(Undo_ItemCount(joined), 3u);
    EXPECT_EQ(Undo_ApplyRecord(joined, 1), 0u);
    EXPECT_EQ(Undo_ApplyRecord(joined, 0), 0u);
    std::vector<uint32_t> kinds;
    for (const Applied& a : gApplied) kinds.push_back(a.kind);
    // Undo runs 3, 3 and then 5, and redo is the exact reverse: 5, 3, 3.
    EXPECT_EQ(kinds, (std::vector<uint32_t>{3, 3, 5, 5, 3, 3}));
    Undo_FreeHistory(sketch);
    // One release for each item, so joining hands the items over without disposing them itself.
    EXPECT_EQ(gDisposed.size(), 3u);
}

TEST_F(Undo, CallbackItemsReleaseTheirRecordOnTheRightSide) {
    // Static, so that the lambda can use it without a capture. Only a lambda without captures
    // converts to a function pointer.
    static std::vector<int32_t> operations;
    operations.clear();
    UndoDispatcher dispatcher = [](void*, int32_t operation, void*) -> Bool {
        operations.push_back(operation);
        return 1;
    };
    for (bool undone : {false, true}) {
        UndoDescriptor descriptor{1, kUndoNameNone, 0, nullptr};
        uint8_t* cursor = nullptr;
        UndoRecord* record = Undo_BeginRecord(&descriptor, 1, 16, &cursor);
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(Undo_AddItem(&cursor, kUndoItemCallback, 16));
        void* callbackRecord = nullptr;
        // The payload is two 8-byte pointers, the callback's own record and then its dispatcher.
        // The dispatcher is called here even though the record pointer is null.
        std::memcpy(cursor, &callbackRecord, 8);
        std::memcpy(cursor + 8, &dispatcher, 8);
        Undo_CommitRecord(record, 0);
        if (undone) StepBack();
        Undo_FreeHistory(sketch);
    }
    // Released once per record, with operation 1 while the step is done and 0 once it has been
    // undone.
    EXPECT_EQ(operations, (std::vector<int32_t>{1, 0}));
}

}  // namespace

namespace {

// Hiding or showing with a record makes one Hide or Show step of the object.
TEST_F(Undo, RecordedVisibilityChangesBecomeSteps) {
    GObjRef p = Point(10, 10);
    ASSERT_NE(p, nullptr);
    UndoRecord* before = sketch->currentUndo;
    // The second argument is the hidden state and the third asks for a record.
    GObj_SetHiddenState(p, 1, 1);
    ASSERT_NE(sketch->currentUndo, before);
    UndoItem item{};
    ASSERT_TRUE(Undo_GetItem(sketch->currentUndo, 0, &item));
    EXPECT_EQ(item.kind, kUndoItemHide);
    EXPECT_EQ(Undo_ItemObject(&item, 0), p);

    GObj_SetHiddenState(p, 0, 1);
    ASSERT_TRUE(Undo_GetItem(sketch->currentUndo, 0, &item));
    EXPECT_EQ(item.kind, kUndoItemShow);

    UndoRecord* last = sketch->currentUndo;
    GObj_SetHiddenState(p, 1, 0);  // without a record
    // The object is hidden now while the newest step still says Show, so a caller that passes 0
    // has to account for the change itself.
    EXPECT_EQ(sketch->currentUndo, last);
}

}  // namespace
