// Object lists: the arena's split, merge, trim and growth rules, the list
// procedures, and the failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/gobjlist.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;

namespace {

// Runs the object-list procedures on small private arenas and compares the resulting blocks with
// sizes worked out by hand. The fixture makes a fresh arena current, the tests build lists through
// List, and Letters and Blocks read back contents and layout. A handle is the byte offset of its
// block within the current arena, so it means something only while that arena is current. A block
// of capacity n takes n + 1 words, which is why the expected offsets are written After(h, n + 1).
// Table tests call UseArena for each row that depends on exact offsets.
constexpr uint64_t kHeader = 16;  // the arena's two header words

// Offset of the block that follows a block of `words` words at `offset`.
constexpr uint64_t After(uint64_t offset, uint64_t words) { return offset + 8 * words; }

// Items are never dereferenced: letters stand for objects.
GObjRef Obj(char letter) { return reinterpret_cast<GObjRef>(static_cast<uintptr_t>(letter) * 16); }

// Asks twice: a null buffer yields only the number of blocks, then a buffer of that size is
// filled. A negative count reports a broken layout, so each test that calls this also checks the
// arena's consistency. EXPECT is used because ASSERT cannot return from a function with a result.
std::vector<GObjListBlockInfo> Blocks() {
    int64_t n = GObjList_DebugBlocks(nullptr, 0);
    EXPECT_GE(n, 0) << "broken arena layout";
    if (n < 0) return {};
    std::vector<GObjListBlockInfo> blocks(static_cast<size_t>(n));
    GObjList_DebugBlocks(blocks.data(), n);
    return blocks;
}

// Keeps the order of Blocks, so tests can index the result by position in the arena.
std::vector<GObjListBlockInfo> FreeBlocks() {
    std::vector<GObjListBlockInfo> out;
    for (const GObjListBlockInfo& b : Blocks())
        if (b.isFree) out.push_back(b);
    return out;
}

// The list's items as letters.
std::string Letters(GObjListHandle h) {
    std::string s;
    uint32_t count;
    GObjRef* items = GObjList_GetItemsAndCount(h, &count);
    // Undoes Obj: 'A' is stored as 65 * 16 = 1040, and 1040 / 16 gives 65 again. Only the first
    // count items are read, since slots between count and capacity hold nothing meaningful.
    for (uint32_t i = 0; i < count; ++i) s.push_back(static_cast<char>(reinterpret_cast<uintptr_t>(items[i]) / 16));
    return s;
}

// Makes a fresh arena current for each test and restores the previous one.
class GObjListTest : public ::testing::Test {
protected:
    void UseArena(uint64_t words) {
        // The old test arena must go before the new one becomes current, because
        // GObjList_FreeArena works on the current arena. On the first call swapped_ is still
        // false, so the arena that was there before the test is left alone.
        DropArena();
        GObjListArena* arena = nullptr;
        ASSERT_TRUE(GObjList_NewArena(&arena, words));
        GObjListArena* previous = GObjList_SwapArena(arena);
        // Only the first swap returns the arena to restore. In later calls the test's own arena
        // has just been freed, and saving that result would lose the original.
        if (!swapped_) saved_ = previous;
        swapped_ = true;
    }
    void SetUp() override { UseArena(1024); }
    void TearDown() override {
        // Frees the test's arena while it is still current. Swapping first would make DropArena
        // free the restored one. A test that swaps arenas itself must therefore leave one of its
        // own current at the end.
        DropArena();
        GObjList_SwapArena(saved_);
        Mem_Init(Mem_GetExitProc());  // failure tests may have spent the reserve
    }
    void DropArena() {
        if (swapped_) GObjList_FreeArena();
    }

    // Builds a list holding one object per letter. Without a capacity the letter count is used,
    // though the arena raises 1 to 2. Empty letters with no capacity give handle 0, the empty
    // list, while empty letters with a capacity give a real block whose count is 0.
    GObjListHandle List(const std::string& letters, uint32_t capacity = 0) {
        GObjListHandle h = 0;
        if (letters.empty() && capacity == 0) return 0;
        EXPECT_TRUE(GObjList_New(capacity ? capacity : static_cast<uint32_t>(letters.size()),
                                 static_cast<uint32_t>(letters.size()), &h));
        // GObjList_New sets the count but leaves the items to the caller, so each slot up to the
        // count is filled here before anything reads it.
        for (size_t i = 0; i < letters.size(); ++i) GObjList_Items(h)[i] = Obj(letters[i]);
        return h;
    }

    GObjListArena* saved_ = nullptr;
    bool swapped_ = false;
};

// Requests of 0 and 3 words both give 1024 words, while 4 is taken as asked: 4 * 8 + 16 = 48
// bytes. The single free block spends one word on itself, so 100 words give 816 bytes and a block
// of size 99.
TEST_F(GObjListTest, NewArenaLaysOutOneFreeBlock) {
    struct Case {
        uint64_t words;
        uint64_t bytes;
    } cases[] = {{0, 1024 * 8 + 16}, {3, 1024 * 8 + 16}, {4, 48}, {100, 816}};
    for (const Case& c : cases) {
        UseArena(c.words);
        EXPECT_EQ(GObjList_ArenaBytes(), c.bytes) << c.words;
        auto blocks = Blocks();
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_TRUE(blocks[0].isFree);
        EXPECT_EQ(blocks[0].offset, kHeader);
        EXPECT_EQ(blocks[0].size, (c.bytes - 16) / 8 - 1);
    }
}

// An arena of 1024 words starts with a free block of size 1023. Asking for 1 yields capacity 2,
// which uses 3 words and leaves a free block of size 1023 - 2 - 1 = 1020 right behind it.
TEST_F(GObjListTest, NewRaisesSmallCapacitiesAndSplitsTheFirstFit) {
    struct Case {
        uint32_t asked;
        uint32_t capacity;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {10, 10}};
    for (const Case& c : cases) {
        UseArena(1024);
        GObjListHandle h = 0;
        ASSERT_TRUE(GObjList_New(c.asked, 1, &h));
        EXPECT_EQ(h, kHeader);
        uint32_t count = 99;
        EXPECT_EQ(GObjList_GetCount(h, &count), c.capacity) << c.asked;
        EXPECT_EQ(count, 1u);
        auto blocks = Blocks();
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[1].offset, After(h, c.capacity + 1));
        EXPECT_EQ(blocks[1].size, 1023 - c.capacity - 1);
    }
}

// Splitting needs one word for the new block itself and at least two for its items. With free size
// 8 and 5 asked, 3 words are spare and become a free block of size 2. With free size 7 only 2 are
// spare, so the list gets all 7 as capacity.
TEST_F(GObjListTest, BlocksWithLessThanThreeSpareWordsAreTakenWhole) {
    // An arena of n words holds one free block of size n - 1.
    struct Case {
        uint64_t freeSize;
        uint32_t asked;
        uint32_t capacity;
        uint32_t leftOver;  // size of the free block left, 0 for none
    } cases[] = {
        {5, 5, 5, 0},  // exact fit
        {6, 5, 6, 0},  // capacity + 1
        {7, 5, 7, 0},  // capacity + 2: taken whole
        {8, 5, 5, 2},  // capacity + 3: split
        {4, 2, 4, 0},
        {5, 2, 2, 2},
    };
    for (const Case& c : cases) {
        UseArena(c.freeSize + 1);
        GObjListHandle h = 0;
        ASSERT_TRUE(GObjList_New(c.asked, 0, &h));
        EXPECT_EQ(GObjList_GetCount(h, nullptr), c.capacity) << c.freeSize;
        auto free = FreeBlocks();
        ASSERT_EQ(free.size(), c.leftOver ? 1u : 0u) << c.freeSize;
        if (c.leftOver) {
            EXPECT_EQ(free[0].size, c.leftOver);
        }
        EXPECT_EQ(GObjList_ArenaBytes(), 8 * (c.freeSize + 1) + 16) << "the arena must not grow";
    }
}

TEST_F(GObjListTest, NewTakesTheFirstBlockInAddressOrderThatFits) {
    // b and d stay allocated so that the freed blocks of a and c can merge neither with each other
    // nor with the arena's free rest.
    GObjListHandle a = List("", 10), b = List("", 2), c = List("", 4), d = List("", 2);
    GObjList_Dispose(&c);  // size 4, too small for 5
    GObjList_Dispose(&a);  // size 10 at the start
    GObjListHandle e = 0;
    // Splits a's block of size 10: 5 items and the block's own word leave 10 - 5 - 1 = 4. The next
    // request, for 3, finds that remainder before c's block and takes it whole, as only one word
    // is spare.
    ASSERT_TRUE(GObjList_New(5, 0, &e));
    EXPECT_EQ(e, kHeader);
    GObjListHandle f = 0;
    ASSERT_TRUE(GObjList_New(3, 0, &f));  // the rest of a's block is size 4
    EXPECT_EQ(f, After(kHeader, 6));
    EXPECT_EQ(GObjList_GetCount(f, nullptr), 4u);
    (void)b;
    (void)d;
}

// The rule changes between 30 and 31: 30 doubles to 60, but 31 gains 32 and becomes 63 rather than
// 62. Each list is filled to capacity first, since an append with room left would not move it.
TEST_F(GObjListTest, AppendGrowsByDoublingThenByThirtyTwo) {
    struct Case {
        uint32_t capacity;
        uint32_t grown;
    } cases[] = {{2, 4}, {3, 6}, {16, 32}, {30, 60}, {31, 63}, {40, 72}};
    for (const Case& c : cases) {
        UseArena(1024);
        std::string letters;
        for (uint32_t i = 0; i < c.capacity; ++i) letters.push_back(static_cast<char>('A' + i % 26));
        GObjListHandle h = List(letters, c.capacity);
        GObjListHandle old = h;
        ASSERT_TRUE(GObjList_Append(&h, Obj('z')));
        // The new block is taken while the old one is still in use, so the two never share a
        // place. The old block is then freed at the arena's start and, with the new list directly
        // behind it, keeps its size.
        EXPECT_NE(h, old);
        EXPECT_EQ(GObjList_GetCount(h, nullptr), c.grown) << c.capacity;
        EXPECT_EQ(Letters(h), letters + "z");
        auto blocks = Blocks();
        ASSERT_FALSE(blocks.empty());
        EXPECT_TRUE(blocks[0].isFree) << "the old block goes back to the free list";
        EXPECT_EQ(blocks[0].size, c.capacity);
    }
}

// Appending to handle 0 creates a list of capacity 2, so the second item fits in place and the
// third forces a move. The caller's handle is updated through the pointer, and other copies of it
// become stale.
TEST_F(GObjListTest, AppendCreatesThenFillsThenMoves) {
    GObjListHandle h = 0;
    ASSERT_TRUE(GObjList_Append(&h, Obj('A')));
    EXPECT_EQ(GObjList_GetCount(h, nullptr), 2u);
    GObjListHandle first = h;
    ASSERT_TRUE(GObjList_Append(&h, Obj('B')));
    EXPECT_EQ(h, first);
    ASSERT_TRUE(GObjList_Append(&h, Obj('C')));
    EXPECT_NE(h, first);
    EXPECT_EQ(GObjList_GetCount(h, nullptr), 4u);
    EXPECT_EQ(Letters(h), "ABC");
}

// Merging also wins back the word a block spends on itself: two free neighbours of size 2 become 2
// + 1 + 2 = 5, and three become 8. Order "021" frees the middle list last and so joins both sides
// at once, while "20" leaves list 1 between two separate blocks.
TEST_F(GObjListTest, DisposingNeighboursMergesTheirBlocks) {
    // Four lists of capacity 2 (3 words each), then the arena's free tail.
    struct Case {
        const char* order;  // lists disposed, by index
        std::vector<std::pair<int, uint32_t>> free;  // (first list index or 4 for the tail, size)
    } cases[] = {
        {"01", {{0, 5}, {4, 0}}},
        {"10", {{0, 5}, {4, 0}}},
        {"021", {{0, 8}, {4, 0}}},
        {"20", {{0, 2}, {2, 2}, {4, 0}}},
        {"3", {{3, 0}}},         // merges with the tail
        {"0123", {{0, 0}}},      // everything is one block again
        {"3120", {{0, 0}}},
    };
    for (const Case& c : cases) {
        UseArena(100);
        GObjListHandle lists[4];
        for (GObjListHandle& h : lists) ASSERT_TRUE(GObjList_New(2, 0, &h));
        for (const char* p = c.order; *p; ++p) {
            GObjList_Dispose(&lists[*p - '0']);
            // Dispose clears the handle it is given, and disposing handle 0 does nothing, so a
            // repeated call through the same variable is harmless.
            EXPECT_EQ(lists[*p - '0'], 0u);
        }
        auto free = FreeBlocks();
        ASSERT_EQ(free.size(), c.free.size()) << c.order;
        for (size_t i = 0; i < free.size(); ++i) {
            // Each list takes 3 words, or 24 bytes, so list i starts at 16 + 24 * i. Index 4 is
            // the tail at 112, whose size is (816 - 112) / 8 - 1 = 87 when nothing has merged into
            // it.
            EXPECT_EQ(free[i].offset, kHeader + 24 * c.free[i].first) << c.order;
            // Size 0 in the table means "up to the end of the arena".
            uint32_t size = c.free[i].second ? c.free[i].second
                                             : static_cast<uint32_t>((816 - free[i].offset) / 8 - 1);
            EXPECT_EQ(free[i].size, size) << c.order;
        }
    }
    GObjListHandle none = 0;
    GObjList_Dispose(&none);
    EXPECT_EQ(none, 0u);
}

// The target is count plus slack, but at least 2, and the tail is cut only if 3 or more words are
// spare. Capacity 8 with 1 item and slack 4 keeps 5 and frees a block of size 2. Capacity 4 with
// no items could shrink to 2, but only 2 words are spare, so it stays at 4.
TEST_F(GObjListTest, TrimGivesBackTailsWithoutMovingLists) {
    struct Case {
        uint32_t capacity;
        uint32_t count;
        uint32_t slack;
        uint32_t kept;
    } cases[] = {
        {10, 1, 4, 5},  // keep count + slack
        {7, 1, 4, 7},   // only 2 spare words: unchanged
        {8, 1, 4, 5},   // exactly 3 spare words
        {8, 0, 0, 2},   // never below 2
        {4, 0, 0, 4},
        {40, 40, 4, 40},
    };
    for (const Case& c : cases) {
        UseArena(200);
        GObjListHandle h = List(std::string(c.count, 'A'), c.capacity);
        // Its capacity is already the minimum of 2, so trimming cannot change the fence itself.
        GObjListHandle fence = List("", 2);  // keeps the tail apart from the arena's free rest
        GObjList_Trim(c.slack);
        EXPECT_EQ(GObjList_GetCount(h, nullptr), c.kept) << c.capacity << "/" << c.count;
        EXPECT_EQ(Letters(h), std::string(c.count, 'A'));
        auto blocks = Blocks();
        ASSERT_GE(blocks.size(), 3u);
        if (c.kept < c.capacity) {
            EXPECT_TRUE(blocks[1].isFree);
            EXPECT_EQ(blocks[1].offset, After(h, c.kept + 1));
            EXPECT_EQ(blocks[1].size, c.capacity - c.kept - 1);
            EXPECT_EQ(blocks[2].offset, fence);
        } else {
            EXPECT_EQ(blocks[1].offset, fence);
        }
    }
}

// List a keeps 2 of 20 and frees a block of size 20 - 2 - 1 = 17, which b keeps apart from the
// rest. List b keeps 2 of 10, and its 8 spare words join the free rest behind it instead of
// forming a block of their own.
TEST_F(GObjListTest, TrimmedTailMergesWithTheFreeBlockAfterIt) {
    UseArena(100);  // one free block of size 99
    GObjListHandle a = List("AB", 20);
    GObjListHandle b = List("C", 10);
    GObjListHandle c = List("D", 2);
    GObjList_Dispose(&c);  // b is now followed by the free rest
    GObjList_Trim(0);
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].offset, a);
    EXPECT_EQ(blocks[0].size, 2u);
    EXPECT_TRUE(blocks[1].isFree);
    EXPECT_EQ(blocks[1].size, 17u);
    EXPECT_EQ(blocks[2].offset, b);
    EXPECT_EQ(blocks[2].size, 2u);
    EXPECT_TRUE(blocks[3].isFree);
    EXPECT_EQ(blocks[3].offset, After(b, 3));
    EXPECT_EQ(blocks[3].size, (816 - blocks[3].offset) / 8 - 1);
    EXPECT_EQ(Letters(a), "AB");
    EXPECT_EQ(Letters(b), "C");
}

TEST_F(GObjListTest, NewTrimsOnceBeforeTheArenaGrows) {
    UseArena(20);  // free size 19
    // Asking for 18 out of 19 leaves one spare word, so the block is taken whole and no free block
    // remains. The next request can then succeed only by trimming or by growing the arena.
    GObjListHandle big = List("A", 18);
    EXPECT_EQ(GObjList_GetCount(big, nullptr), 19u) << "taken whole";
    GObjListHandle h = 0;
    ASSERT_TRUE(GObjList_New(8, 0, &h));
    EXPECT_EQ(GObjList_ArenaBytes(), 20u * 8 + 16) << "trimming made room";
    // The trim made by GObjList_New leaves the list its 1 item plus 4 spare slots. That frees 19 -
    // 5 - 1 = 13 words, enough for the 8 asked, directly behind the shortened list.
    EXPECT_EQ(GObjList_GetCount(big, nullptr), 5u);
    EXPECT_EQ(h, After(big, 6));
    EXPECT_EQ(Letters(big), "A");
}

// One step adds 2048 words. In the first row the free block of size 4 at offset 104 absorbs them,
// so the new list starts there. In the others the arena ends at 16 + 16 * 8 = 144, and a single
// step would give a block of size 2047, too small for 3000.
TEST_F(GObjListTest, ArenaGrowsBy16384BytesWhenNothingFitsAfterTrimming) {
    struct Case {
        uint64_t words;
        uint32_t fill;   // capacity of a full list at the start
        uint32_t asked;
        int steps;       // growth steps expected
        uint64_t handle; // where the new list lands
    } cases[] = {
        {16, 10, 20, 1, After(kHeader, 11)},  // the last free block merges with the new words
        {16, 15, 20, 1, 144},                 // the arena was full: a new free block at the old end
        {16, 15, 3000, 2, 144},               // several steps
    };
    for (const Case& c : cases) {
        UseArena(c.words);
        // The list is filled completely so that trimming gains nothing and the arena has to grow.
        std::string letters(c.fill, 'F');
        GObjListHandle full = List(letters, c.fill);
        uint64_t before = GObjList_ArenaBytes();
        GObjListHandle h = 0;
        ASSERT_TRUE(GObjList_New(c.asked, 0, &h));
        EXPECT_EQ(GObjList_ArenaBytes(), before + 16384u * c.steps) << c.asked;
        EXPECT_EQ(h, c.handle) << c.asked;
        EXPECT_EQ(Letters(full), letters) << "handles survive the move";
        // A negative result would mean a broken layout, so this checks the joined blocks as well
        // as their number.
        EXPECT_GE(GObjList_DebugBlocks(nullptr, 0), 2);
    }
}

// Starting from 8 words, 200 lists grow in turn, which mixes moved lists, reused blocks and arena
// growth. The letter depends on both list and round, so items that landed in a neighbouring list
// or slot would show up.
TEST_F(GObjListTest, HandlesSurviveManyGrowths) {
    UseArena(8);
    std::vector<GObjListHandle> lists(200, 0);
    for (int round = 0; round < 40; ++round)
        for (size_t i = 0; i < lists.size(); ++i)
            ASSERT_TRUE(GObjList_Append(&lists[i], Obj(static_cast<char>('A' + (i + round) % 26))));
    EXPECT_GT(GObjList_ArenaBytes(), 16384u);
    for (size_t i = 0; i < lists.size(); ++i) {
        ASSERT_EQ(GObjList_Count(lists[i]), 40u);
        for (int round = 0; round < 40; ++round)
            EXPECT_EQ(GObjList_GetItem(lists[i], round), Obj(static_cast<char>('A' + (i + round) % 26)));
    }
    for (GObjListHandle& h : lists) GObjList_Dispose(&h);
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u) << "all merged back into one free block";
    EXPECT_TRUE(blocks[0].isFree);
}

TEST_F(GObjListTest, FailedAllocationsLeaveEverythingAsItWas) {
    UseArena(16);
    // The list fills the only block and has no slack to trim, so each call below that needs a new
    // block must grow the arena and meets the failing allocation.
    GObjListHandle full = List(std::string(15, 'A'), 15);
    uint64_t bytes = GObjList_ArenaBytes();
    {
        FailAllocations fail(0);
        GObjListHandle h = full;
        EXPECT_FALSE(GObjList_Append(&h, Obj('B')));
        EXPECT_EQ(h, full);
        EXPECT_EQ(Letters(h), std::string(15, 'A'));

        // The results start with values other than 0 or null, which proves that a failed call
        // clears them. Append differs: it keeps the caller's handle, so the old list stays usable.
        GObjListHandle fresh = 77;
        EXPECT_FALSE(GObjList_New(4, 0, &fresh));
        EXPECT_EQ(fresh, 0u);

        GObjListHandle copy = 77;
        EXPECT_FALSE(GObjList_Copy(full, &copy));
        EXPECT_EQ(copy, 0u);

        uint32_t count = 9;
        EXPECT_EQ(GObjList_CopyUnique(full, 0, &count), 0u);
        EXPECT_EQ(count, 0u);

        GObjListArena* arena = reinterpret_cast<GObjListArena*>(1);
        EXPECT_FALSE(GObjList_NewArena(&arena, 100));
        EXPECT_EQ(arena, nullptr);
    }
    EXPECT_EQ(GObjList_ArenaBytes(), bytes);
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, 15u);
}

// Only the first match goes. With keepOrder the later items move down; without it the last item
// fills the gap, so "ABAB" minus 'A' becomes "BBA". A missing item changes nothing, and removing
// the only item leaves a block with count 0.
TEST_F(GObjListTest, RemoveKeepsOrderOrMovesTheLastItem) {
    struct Case {
        const char* list;
        char item;
        Bool keepOrder;
        const char* after;
    } cases[] = {
        {"ABCD", 'B', 1, "ACD"}, {"ABCD", 'B', 0, "ADC"}, {"ABCD", 'D', 0, "ABC"},
        {"ABCD", 'A', 1, "BCD"}, {"ABAB", 'A', 1, "BAB"}, {"ABAB", 'A', 0, "BBA"},
        {"ABC", 'X', 1, "ABC"},  {"A", 'A', 0, ""},
    };
    for (const Case& c : cases) {
        GObjListHandle h = List(c.list);
        GObjList_Remove(h, Obj(c.item), c.keepOrder);
        EXPECT_EQ(Letters(h), c.after) << c.list << " - " << c.item;
        GObjList_Dispose(&h);
    }
    GObjList_Remove(0, Obj('A'), 1);  // the empty list: nothing to do
}

// The search runs to the last match: "ABAB" minus 'A' drops index 2 and gives "ABB", where
// GObjList_Remove would give "BAB".
TEST_F(GObjListTest, RemoveLastTakesTheLastOccurrenceAndKeepsOrder) {
    struct Case {
        const char* list;
        char item;
        const char* after;
    } cases[] = {
        {"ABAB", 'A', "ABB"}, {"ABAB", 'B', "ABA"}, {"AAA", 'A', "AA"},
        {"ABCD", 'A', "BCD"}, {"ABC", 'X', "ABC"},  {"A", 'A', ""},
    };
    for (const Case& c : cases) {
        GObjListHandle h = List(c.list);
        GObjList_RemoveLast(h, Obj(c.item));
        EXPECT_EQ(Letters(h), c.after) << c.list << " - " << c.item;
        GObjList_Dispose(&h);
    }
    GObjList_RemoveLast(0, Obj('A'));  // the empty list: nothing to do
}

TEST_F(GObjListTest, AccessorsOfTheEmptyListAndOutOfRangeIndices) {
    uint32_t count = 5;
    EXPECT_EQ(GObjList_GetCount(0, &count), 0u);
    EXPECT_EQ(count, 0u);
    count = 5;
    EXPECT_EQ(GObjList_GetItemsAndCount(0, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(GObjList_GetItem(0, 0), nullptr);
    EXPECT_EQ(GObjList_IndexOf(0, Obj('A')), -1);

    GObjListHandle h = List("ABA", 6);
    struct Case {
        int64_t index;
        GObjRef item;
    } items[] = {{0, Obj('A')}, {1, Obj('B')}, {2, Obj('A')}, {3, nullptr}, {5, nullptr}, {-1, nullptr}};
    // The count, not the capacity, bounds the index: 3 and 5 lie inside the block of capacity 6
    // but past the 3 items, so they yield null, as does -1.
    for (const Case& c : items) EXPECT_EQ(GObjList_GetItem(h, c.index), c.item) << c.index;
    EXPECT_EQ(GObjList_IndexOf(h, Obj('A')), 0);
    EXPECT_EQ(GObjList_IndexOf(h, Obj('B')), 1);
    EXPECT_EQ(GObjList_IndexOf(h, Obj('C')), -1);
    EXPECT_EQ(GObjList_GetItemsAndCount(h, &count), GObjList_Items(h));
    EXPECT_EQ(count, 3u);
    // Lowering the count hides the later items without touching the capacity, so index 1 now reads
    // as null.
    GObjList_SetCount(h, 1);
    EXPECT_EQ(Letters(h), "A");
    EXPECT_EQ(GObjList_GetItem(h, 1), nullptr);
}

// The same order takes precedence over the reverse: "ABA" reads the same both ways and is reported
// as not reversed. The reversed flag is written even when the lists differ, which the starting
// value 7 makes visible.
TEST_F(GObjListTest, CompareSameOrReversed) {
    struct Case {
        const char* a;
        const char* b;
        Bool allowReversed;
        Bool equal;
        Bool reversed;
    } cases[] = {
        {"ABC", "ABC", 0, 1, 0}, {"ABC", "CBA", 0, 0, 0}, {"ABC", "CBA", 1, 1, 1},
        {"", "", 0, 1, 0},       {"", "", 1, 1, 0},       {"AB", "ABC", 1, 0, 0},
        {"ABA", "ABA", 1, 1, 0}, {"ABC", "ACB", 1, 0, 0}, {"A", "", 1, 0, 0},
    };
    for (const Case& c : cases) {
        GObjListHandle a = List(c.a), b = List(c.b);
        Bool reversed = 7;
        EXPECT_EQ(GObjList_Compare(a, b, c.allowReversed, &reversed), c.equal) << c.a << " " << c.b;
        EXPECT_EQ(reversed, c.reversed) << c.a << " " << c.b;
        GObjList_Dispose(&a);
        GObjList_Dispose(&b);
    }
    // A list block whose count is 0 equals the empty list.
    GObjListHandle empty = List("", 4);
    EXPECT_TRUE(GObjList_Compare(empty, 0, 0, nullptr));
}

// The last item counts as a neighbour of the first. "AABBA" has the runs AA, BB and A, but the
// final A joins the first run, giving 2. In these rows equal items are neighbours once the ends
// are joined.
TEST_F(GObjListTest, CountDistinctReadsTheListAsACycle) {
    struct Case {
        const char* list;
        uint32_t distinct;
    } cases[] = {{"", 0}, {"A", 1}, {"AA", 1}, {"AAB", 2}, {"ABA", 2}, {"AB", 2}, {"ABC", 3}, {"AABBA", 2}, {"ABCA", 3}};
    for (const Case& c : cases) {
        GObjListHandle h = List(c.list);
        EXPECT_EQ(GObjList_CountDistinct(h), c.distinct) << c.list;
        GObjList_Dispose(&h);
    }
}

// With collapseRuns 0, an item already copied is dropped wherever it recurs, so "ABAC" becomes
// "ABC". With 1, only neighbouring repeats go, and the last item is also compared with the first:
// "ABAC" stays whole, while "AABA" shrinks to "AB".
TEST_F(GObjListTest, CopyAndCopyUnique) {
    struct Case {
        const char* list;
        Bool collapseRuns;
        const char* unique;
    } cases[] = {
        {"ABAC", 0, "ABC"}, {"ABAC", 1, "ABAC"}, {"AABA", 1, "AB"}, {"AABA", 0, "AB"},
        {"AAAA", 1, "A"},   {"ABBA", 1, "AB"},   {"A", 1, "A"},     {"", 0, ""},
    };
    for (const Case& c : cases) {
        GObjListHandle h = List(c.list);
        uint32_t count = 99;
        GObjListHandle u = GObjList_CopyUnique(h, c.collapseRuns, &count);
        EXPECT_EQ(Letters(u), c.unique) << c.list << " " << int(c.collapseRuns);
        EXPECT_EQ(count, std::string(c.unique).size());
        EXPECT_EQ(u == 0, *c.list == 0);

        GObjListHandle copy = 99;
        ASSERT_TRUE(GObjList_Copy(h, &copy));
        EXPECT_EQ(Letters(copy), c.list);
        if (copy) {
            EXPECT_NE(copy, h);
            uint32_t copyCount;
            // A copy is sized to the item count, raised to the minimum of 2, so a one-item list
            // gets capacity 2.
            uint32_t expected = std::max<uint32_t>(static_cast<uint32_t>(std::string(c.list).size()), 2);
            EXPECT_EQ(GObjList_GetCount(copy, &copyCount), expected);
        } else {
            EXPECT_EQ(*c.list, 0);
        }
        GObjList_Dispose(&h);
        GObjList_Dispose(&u);
        GObjList_Dispose(&copy);
    }
}

TEST_F(GObjListTest, SwapArenaKeepsEachArenasLists) {
    GObjListHandle inFirst = List("AB");
    GObjListArena* second = nullptr;
    ASSERT_TRUE(GObjList_NewArena(&second, 64));
    GObjListArena* first = GObjList_SwapArena(second);
    EXPECT_EQ(GObjList_CurrentArena(), second);
    GObjListHandle inSecond = List("XYZ");
    // Both lists are the first in their arena and so start at offset 16. Equal handles therefore
    // do not mean the same list, and the right arena must be current before one is used.
    EXPECT_EQ(inSecond, inFirst) << "each arena numbers its own blocks";
    EXPECT_EQ(Letters(inSecond), "XYZ");
    EXPECT_EQ(GObjList_SwapArena(first), second);
    EXPECT_EQ(Letters(inFirst), "AB");
    // The second arena must be current to be freed, and freeing it leaves no arena current. The
    // first is then put back so that TearDown can free it.
    GObjList_SwapArena(second);
    GObjList_FreeArena();
    EXPECT_EQ(GObjList_CurrentArena(), nullptr);
    GObjList_SwapArena(first);
}

#ifndef NDEBUG
// Debug builds catch the misuses the release build trusts callers to avoid.
TEST_F(GObjListTest, DebugBuildsAssertOnBadHandlesAndCounts) {
    // Must be set before the first EXPECT_DEATH. In this style each death check runs in a newly
    // started process, so the failed assertion does not end the test itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GObjListHandle h = List("AB", 4);
    // Dispose clears only the variable it is given. Disposing through the copy leaves h pointing
    // at the freed block, which is what the double dispose needs; a second call on copy would see
    // 0 and do nothing.
    GObjListHandle copy = h;
    GObjList_Dispose(&copy);
    EXPECT_DEATH(GObjList_Dispose(&h), "disposed twice");
    GObjListHandle live = List("AB", 4);
    EXPECT_DEATH(GObjList_SetCount(live, 5), "Capacity");
    // GObjList_Items needs a real list, unlike GObjList_GetItem, which accepts handle 0 and
    // returns null.
    EXPECT_DEATH(GObjList_Items(0), "handle != 0");
    // Adding 4 gives an offset that is not a multiple of the 8-byte word. The next check uses
    // 1048576, far beyond this arena's 8208 bytes.
    EXPECT_DEATH(GObjList_GetItem(live + 4, 0), "PlausibleHandle");
    EXPECT_DEATH(GObjList_GetItem(1u << 20, 0), "PlausibleHandle");
}
#endif

}  // namespace
