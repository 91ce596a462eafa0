#include <cstring>

#include <gtest/gtest.h>

#include "engine/base/mem.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;

namespace {

// Every test starts and ends with both reserve blocks held.
class MemTest : public ::testing::Test {
protected:
    void SetUp() override { Mem_Init(Mem_GetExitProc()); }
    void TearDown() override { Mem_Init(Mem_GetExitProc()); }
};

TEST_F(MemTest, RefusedRequestSpendsTheWholeReserveThenFails) {
    FailAllocations fail(0);
    EXPECT_EQ(Mem_Allocate(64, 0), nullptr);
    EXPECT_EQ(fail.Requests(), 3);  // the first try, and one retry per block
    EXPECT_FALSE(Mem_HasLargeReserve());
    EXPECT_FALSE(Mem_HasSmallReserve());
}

// A heap that refuses exactly the first `refusals` requests.
struct Refuser {
    int refusals;
    static bool Proc(size_t, void* refcon) {
        auto* self = static_cast<Refuser*>(refcon);
        if (self->refusals > 0) {
            --self->refusals;
            return true;
        }
        return false;
    }
};

TEST_F(MemTest, EachFailureGivesUpOneBlock) {
    Refuser refuser{1};
    Mem_SetFailureProc(&Refuser::Proc, &refuser);
    void* a = Mem_Allocate(32, 0);
    EXPECT_NE(a, nullptr);
    EXPECT_FALSE(Mem_HasLargeReserve());
    EXPECT_TRUE(Mem_HasSmallReserve());  // survives until a second failure

    refuser.refusals = 1;
    void* b = Mem_Allocate(32, 0);
    EXPECT_NE(b, nullptr);
    EXPECT_FALSE(Mem_HasSmallReserve());
    Mem_SetFailureProc(nullptr, nullptr);
    Mem_Free(a);
    Mem_Free(b);
}

TEST_F(MemTest, NoReserveFlagLeavesTheReserveAlone) {
    FailAllocations fail(0);
    EXPECT_EQ(Mem_Allocate(32, kMemNoReserve), nullptr);
    EXPECT_TRUE(Mem_HasLargeReserve());
    EXPECT_TRUE(Mem_HasSmallReserve());
}

TEST_F(MemTest, ZeroFillAndResize) {
    auto* block = static_cast<unsigned char*>(Mem_Allocate(4096, kMemZeroFill));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0);
    block[0] = 7;
    void* p = block;
    ASSERT_TRUE(Mem_Resize(&p, 8192, 0));
    EXPECT_EQ(static_cast<unsigned char*>(p)[0], 7);
    {
        // A refused resize keeps the block and the pointer; without leave to
        // use the reserve it does not touch it.
        FailAllocations fail(0);
        void* before = p;
        EXPECT_FALSE(Mem_Resize(&p, 1 << 20, 0));
        EXPECT_EQ(p, before);
        EXPECT_TRUE(Mem_HasLargeReserve());
        EXPECT_FALSE(Mem_Resize(&p, 1 << 20, 1));
        EXPECT_EQ(p, before);
        EXPECT_FALSE(Mem_HasLargeReserve());
        EXPECT_FALSE(Mem_HasSmallReserve());
    }
    Mem_Free(p);
    Mem_Free(nullptr);
}

TEST_F(MemTest, RestoreReserveBringsBackOnlyTheLargeBlock) {
    Refuser refuser{1};
    Mem_SetFailureProc(&Refuser::Proc, &refuser);
    Mem_Free(Mem_Allocate(16, 0));
    ASSERT_FALSE(Mem_HasLargeReserve());
    {
        FailAllocations fail(0);
        EXPECT_TRUE(Mem_RestoreReserve());  // the heap refuses: still short
    }
    EXPECT_FALSE(Mem_RestoreReserve());  // re-created
    EXPECT_TRUE(Mem_HasLargeReserve());
    EXPECT_FALSE(Mem_RestoreReserve());  // already held

    // Both spent is final: restoring answers true and allocates nothing.
    {
        FailAllocations fail(0);
        EXPECT_EQ(Mem_Allocate(16, 0), nullptr);
    }
    ASSERT_FALSE(Mem_HasSmallReserve());
    {
        FailAllocations fail(0);
        EXPECT_TRUE(Mem_RestoreReserve());
        EXPECT_EQ(fail.Requests(), 0);
    }
    EXPECT_TRUE(Mem_RestoreReserve());
    EXPECT_FALSE(Mem_HasLargeReserve());
}

TEST_F(MemTest, ReleaseReserveFreesBoth) {
    EXPECT_TRUE(Mem_ReleaseReserve());
    EXPECT_FALSE(Mem_HasLargeReserve());
    EXPECT_FALSE(Mem_HasSmallReserve());
    EXPECT_TRUE(Mem_Init(Mem_GetExitProc()));
    EXPECT_TRUE(Mem_HasLargeReserve());
}

}  // namespace
