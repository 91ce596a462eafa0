// The shared store (interning, sharing, reference counts, growth, ownership
// on failure) and pointer vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/ptrvec.h"
#include "engine/base/sharedstore.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;

namespace {

// A stand-in for a picture: two dimensions and some content.
struct Pic {
    int width;
    int height;
    int content;
};

std::vector<int> gReleased;  // contents of released pictures, in order

Bool PicEqual(const void* a, const void* b) {
    auto* p = static_cast<const Pic*>(a);
    auto* q = static_cast<const Pic*>(b);
    return p->width == q->width && p->height == q->height && p->content == q->content;
}
// Leaves content out, so pictures of equal size but different content share a hash and only
// PicEqual tells them apart. Width fills the upper 32 bits; the cast of height to uint32_t keeps a
// negative height from setting those bits too.
uint64_t PicHash(const void* item) {
    auto* p = static_cast<const Pic*>(item);
    return static_cast<uint64_t>(p->width) << 32 | static_cast<uint32_t>(p->height);
}
// Deletes the picture, so the store must call it just once for an item it owns. The content is
// recorded first, as the picture is gone afterwards.
void PicRelease(void* item) {
    auto* p = static_cast<Pic*>(item);
    gReleased.push_back(p->content);
    delete p;
}

class SharedStoreTest : public ::testing::Test {
protected:
    void SetUp() override { gReleased.clear(); }
    // Also runs for a test that has already disposed of its store, which is why Dispose must
    // accept a null store_.
    void TearDown() override {
        SharedStore_Dispose(store_);
        Mem_Init(Mem_GetExitProc());  // failure tests may spend the reserve
    }
    void Make(int32_t slots) {
        store_ = SharedStore_New(&PicEqual, &PicHash, &PicRelease, slots);
        ASSERT_NE(store_, nullptr);
    }
    // Hands a new picture to the store, which then owns it: it is kept, or released at once if an
    // equal shared item exists. The pointer is not kept here, so a test that expects a failure
    // creates its own picture.
    SharedStoreHandle Intern(int w, int h, int content, Bool unique = 0) {
        return SharedStore_Intern(store_, new Pic{w, h, content}, unique);
    }
    // Handles start at 1, so handle 1 is slots[0]. There is no range check; h must lie within the
    // table.
    uint32_t Refs(SharedStoreHandle h) const { return store_->slots[h - 1].refCount; }
    SharedStore* store_ = nullptr;
};

// The rows run in order on one store, so an expected handle depends on the rows before it. Handle
// 1 ends with two references, from the first two rows, and handle 2 with two, from the third and
// the last.
TEST_F(SharedStoreTest, InternSharesEqualItemsUnlessUnique) {
    struct Case {
        int w, h, content;
        Bool unique;
        SharedStoreHandle handle;  // expected
        bool released;             // the new item was released at once
    } cases[] = {
        {10, 20, 1, 0, 1, false},
        {10, 20, 1, 0, 1, true},   // equal: the same handle
        {10, 20, 2, 0, 2, false},  // same hash, other content
        {20, 10, 1, 0, 3, false},  // other hash
        {10, 20, 1, 1, 4, false},  // unique: never shared
        {10, 20, 5, 1, 5, false},
        {10, 20, 5, 0, 6, false},  // an equal item that is unique is not matched
        {10, 20, 2, 0, 2, true},
    };
    Make(2);
    for (const Case& c : cases) {
        size_t releasedBefore = gReleased.size();
        EXPECT_EQ(Intern(c.w, c.h, c.content, c.unique), c.handle) << c.content;
        EXPECT_EQ(gReleased.size() - releasedBefore, c.released ? 1u : 0u) << c.content;
    }
    EXPECT_EQ(Refs(1), 2u);
    EXPECT_EQ(Refs(2), 2u);
    EXPECT_EQ(Refs(4), 1u);
    EXPECT_EQ(static_cast<Pic*>(SharedStore_Get(store_, 3))->width, 20);
}

// The pointer is the stored one, so releasing it as a duplicate would delete the item that the
// store still holds.
TEST_F(SharedStoreTest, InterningTheStoredItemAgainOnlyAddsAReference) {
    Make(4);
    auto* pic = new Pic{1, 1, 9};
    SharedStoreHandle h = SharedStore_Intern(store_, pic, 0);
    EXPECT_EQ(SharedStore_Intern(store_, pic, 0), h);
    EXPECT_TRUE(gReleased.empty());
    EXPECT_EQ(Refs(h), 2u);
    EXPECT_EQ(SharedStore_Get(store_, h), pic);
}

TEST_F(SharedStoreTest, RetainReleaseAndSlotReuse) {
    Make(4);
    SharedStoreHandle a = Intern(1, 1, 1), b = Intern(2, 2, 2);
    EXPECT_EQ(SharedStore_Retain(store_, a), a);
    SharedStore_Release(store_, a);
    EXPECT_TRUE(gReleased.empty());
    SharedStore_Release(store_, a);
    EXPECT_EQ(gReleased, std::vector<int>{1});
    EXPECT_EQ(SharedStore_Get(store_, a), nullptr);
    SharedStore_Release(store_, a);  // a free slot: ignored
    EXPECT_EQ(SharedStore_Retain(store_, a), a);
    EXPECT_EQ(SharedStore_Get(store_, a), nullptr) << "retaining a free slot does not revive it";
    EXPECT_EQ(Intern(3, 3, 3), a) << "the first free slot is taken";
    EXPECT_NE(SharedStore_Get(store_, b), nullptr);
    EXPECT_EQ(gReleased, std::vector<int>{1});
}

TEST_F(SharedStoreTest, GetAndReleaseIgnoreHandlesOutsideTheTable) {
    Make(2);
    Intern(1, 1, 1);
    // 0 and -1 lie below the first handle, 2 is a free slot and 3 is the first handle past a table
    // of two. Retain returns its argument even then, so its result does not show that a handle is
    // valid.
    for (SharedStoreHandle h : {0, -1, 2, 3, 1000}) {
        EXPECT_EQ(SharedStore_Get(store_, h), nullptr) << h;
        SharedStore_Release(store_, h);
        EXPECT_EQ(SharedStore_Retain(store_, h), h);
    }
    EXPECT_EQ(Refs(1), 1u);
    EXPECT_TRUE(gReleased.empty());
}

// The step doubles when a full table holds more than ten steps. At 11 slots and step 1 it becomes
// 2, giving 13; at 21 slots and step 2, where 21 > 20, it becomes 4, giving 25. At 10 slots it
// stays 1, giving 11.
TEST_F(SharedStoreTest, TableGrowsByAStepThatDoublesPastTenSteps) {
    struct Step {
        int items;
        int32_t slots;
        int32_t growthStep;
    } steps[] = {{1, 1, 1}, {2, 2, 1}, {11, 11, 1}, {12, 13, 2}, {14, 15, 2}, {21, 21, 2}, {22, 25, 4}};
    Make(1);
    int interned = 0;
    for (const Step& s : steps) {
        while (interned < s.items) {
            ++interned;
            ASSERT_EQ(Intern(interned, 0, 0), interned);
        }
        EXPECT_EQ(store_->slotCount, s.slots) << s.items;
        EXPECT_EQ(store_->growthStep, s.growthStep) << s.items;
    }
}

TEST_F(SharedStoreTest, EmptyTableGrowsOneSlotAtATime) {
    Make(0);
    EXPECT_EQ(SharedStore_Get(store_, 1), nullptr);
    EXPECT_EQ(Intern(1, 1, 1), 1);
    EXPECT_EQ(store_->slotCount, 1);
}

TEST_F(SharedStoreTest, FailedGrowthLeavesTheItemWithTheCaller) {
    Make(1);
    SharedStoreHandle first = Intern(1, 1, 1);
    auto* pic = new Pic{2, 2, 2};
    {
        FailAllocations fail(0);
        // The one slot is taken, so this item needs a larger table. 0 is the failure result, as
        // valid handles start at 1, and the caller still owns pic.
        EXPECT_EQ(SharedStore_Intern(store_, pic, 0), 0);
        EXPECT_EQ(SharedStore_New(&PicEqual, &PicHash, &PicRelease, 4), nullptr);
    }
    EXPECT_TRUE(gReleased.empty()) << "the store did not take the item";
    EXPECT_EQ(pic->content, 2);
    delete pic;
    EXPECT_EQ(store_->slotCount, 1);
    EXPECT_EQ(static_cast<Pic*>(SharedStore_Get(store_, first))->content, 1);
    {
        // An equal item needs no new slot, so sharing still works.
        FailAllocations fail(0);
        // The picture made here is the duplicate and goes to PicRelease, which records the single
        // 1 checked below.
        EXPECT_EQ(Intern(1, 1, 1), first);
    }
    EXPECT_EQ(gReleased, std::vector<int>{1});
}

TEST_F(SharedStoreTest, DisposeReleasesEveryItemInUseOnce) {
    Make(4);
    Intern(1, 1, 1);
    SharedStoreHandle b = Intern(2, 2, 2);
    SharedStore_Retain(store_, b);
    SharedStoreHandle c = Intern(3, 3, 3);
    SharedStore_Release(store_, c);
    // Drops the 3 recorded for c, so only what Dispose releases is compared. b has two references
    // but is released once.
    gReleased.clear();
    SharedStore_Dispose(store_);
    // Keeps TearDown from disposing of the same store a second time.
    store_ = nullptr;
    EXPECT_EQ(gReleased, (std::vector<int>{1, 2}));
    SharedStore_Dispose(nullptr);
}

// ---- Pointer vectors ----------------------------------------------------------

TEST(PtrVecTest, PushDoublesFromOneAndIndexOfFindsTheFirst) {
    PtrVec v;
    PtrVec_Init(&v);
    int cells[6];
    uint32_t capacities[] = {1, 2, 4, 4, 8, 8};
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(PtrVec_Push(&v, &cells[i]));
        EXPECT_EQ(v.capacity, capacities[i]) << i;
        EXPECT_EQ(v.count, i + 1);
    }
    // A second copy of a stored pointer, placed at index 6; the search still gives 2.
    ASSERT_TRUE(PtrVec_Push(&v, &cells[2]));
    EXPECT_EQ(PtrVec_IndexOf(&v, &cells[2]), 2);
    EXPECT_EQ(PtrVec_IndexOf(&v, &cells[5]), 5);
    EXPECT_EQ(PtrVec_IndexOf(&v, nullptr), -1);
    PtrVec_Free(&v);
    EXPECT_EQ(v.count, 0);
    EXPECT_EQ(v.items, nullptr);
    EXPECT_EQ(v.capacity, 0u);
    EXPECT_EQ(PtrVec_IndexOf(&v, &cells[0]), -1);
}

TEST(PtrVecTest, ReserveAndFailures) {
    PtrVec v;
    PtrVec_Init(&v);
    // Reserve takes the exact number, 10, not the next power of two, and a later push doubles from
    // there to 20.
    ASSERT_TRUE(PtrVec_Reserve(&v, 10));
    EXPECT_EQ(v.capacity, 10u);
    ASSERT_TRUE(PtrVec_Reserve(&v, 3));
    EXPECT_EQ(v.capacity, 10u) << "never shrinks";
    int cell;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(PtrVec_Push(&v, &cell));
    {
        FailAllocations fail(0);
        EXPECT_FALSE(PtrVec_Push(&v, nullptr));
        EXPECT_FALSE(PtrVec_Reserve(&v, 100));
    }
    // Done by hand, as a plain TEST has no TearDown here, and before the last push, which needs
    // memory again.
    Mem_Init(Mem_GetExitProc());
    EXPECT_EQ(v.count, 10);
    EXPECT_EQ(v.capacity, 10u);
    EXPECT_EQ(v.items[9], &cell);
    ASSERT_TRUE(PtrVec_Push(&v, nullptr));
    EXPECT_EQ(v.capacity, 20u);
    PtrVec_Free(&v);
}

}  // namespace
