// Paged arrays: page geometry, first-touch pages, stable addresses,
// truncation and the failure paths.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/pagedarray.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;

namespace {

// Lets unique_ptr free an array through PagedArray_Dispose, so a test that leaves early on a
// failed ASSERT still releases it.
struct ArrayDeleter {
    void operator()(PagedArray* a) const { PagedArray_Dispose(a); }
};
using ArrayPtr = std::unique_ptr<PagedArray, ArrayDeleter>;

bool AllZero(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

class PagedArrayTest : public ::testing::Test {
protected:
    void TearDown() override { Mem_Init(Mem_GetExitProc()); }  // failure tests may spend the reserve
};

// In these cases element sizes round up to an even number (3 to 4, 5 to 6) and page lengths to a
// power of two of at least 8 (100 to 128, 7 to 8). The table gets twice the expected count divided
// by the page length, rounded down: 2 * 64 / 8 = 16. An expected count of 0 works like 100: 200 /
// 16 = 12.
TEST_F(PagedArrayTest, NewDerivesThePageGeometry) {
    struct Case {
        uint32_t elementSize;
        int64_t expected;
        uint32_t pageElements;
        uint32_t size;
        uint32_t perPage;
        int32_t tableSize;
    } cases[] = {
        {3, 0, 0, 4, 8, 25},        // 200 / 8
        {8, 1000, 100, 8, 128, 15}, // 2000 / 128
        {5, 1, 8, 6, 8, 1},         // 2 / 8 rounds to 0: at least 1
        {2, 0, 9, 2, 16, 12},
        {1, 0, 1024, 2, 1024, 1},
        {24, 64, 7, 24, 8, 16},
    };
    for (const Case& c : cases) {
        ArrayPtr a(PagedArray_New(c.elementSize, c.expected, c.pageElements, 0));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->elementSize, c.size);
        // The mask is one less than the page length and the shift its base-2 logarithm, so the two
        // must always agree.
        EXPECT_EQ(a->pageMask + 1, c.perPage);
        EXPECT_EQ(1u << a->pageShift, c.perPage);
        EXPECT_EQ(a->pageTableSize, c.tableSize) << c.expected << "/" << c.pageElements;
        for (int32_t i = 0; i < a->pageTableSize; ++i) EXPECT_EQ(a->pageTable[i], nullptr);
        EXPECT_EQ(PagedArray_MaxIndex(a.get()), -1);
    }
}

TEST_F(PagedArrayTest, FirstTouchAllocatesAZeroFilledPage) {
    ArrayPtr a(PagedArray_New(12, 0, 8, 0));
    ASSERT_NE(a, nullptr);
    auto* e = static_cast<char*>(PagedArray_Element(a.get(), 0));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, a->pageTable[0]);
    // The whole page of 8 elements, 96 bytes, is zero, not just the element asked for.
    EXPECT_TRUE(AllZero(e, 8 * 12));
    EXPECT_EQ(a->pageTable[1], nullptr);
    EXPECT_EQ(PagedArray_MaxIndex(a.get()), 0);
    EXPECT_EQ(PagedArray_Element(a.get(), 5), e + 5 * 12);
    EXPECT_EQ(PagedArray_MaxIndex(a.get()), 5);
    EXPECT_EQ(PagedArray_Element(a.get(), 2), e + 2 * 12);
    EXPECT_EQ(PagedArray_MaxIndex(a.get()), 5) << "the highest index only rises";
    EXPECT_EQ(PagedArray_Element(a.get(), -1), nullptr);
    EXPECT_EQ(PagedArray_MaxIndex(a.get()), 5);
}

// An index needs table entry index / 8. A table too short grows by a quarter, rounded down, or to
// the needed entry if that is more. From 11 entries, index 88 needs entry 11 and gets 11 + 2 = 13;
// from 13, index 200 needs 26 entries, more than 13 + 3.
TEST_F(PagedArrayTest, PageTableGrowsByAQuarterOrToThePage) {
    ArrayPtr a(PagedArray_New(4, 1, 8, 0));  // one table entry, 8 elements a page
    ASSERT_NE(a, nullptr);
    struct Step {
        int64_t index;
        int32_t tableSize;
    } steps[] = {{7, 1}, {8, 2}, {80, 11}, {88, 13}, {200, 26}, {208, 32}};
    for (const Step& s : steps) {
        ASSERT_NE(PagedArray_Element(a.get(), s.index), nullptr);
        EXPECT_EQ(a->pageTableSize, s.tableSize) << s.index;
    }
    // The touched pages are 0, 1, 10, 11, 25 and 26; the entries between them stay null.
    int used = 0;
    for (int32_t i = 0; i < a->pageTableSize; ++i) used += a->pageTable[i] != nullptr;
    EXPECT_EQ(used, 6) << "only touched pages exist";
}

TEST_F(PagedArrayTest, ElementsNeverMove) {
    ArrayPtr a(PagedArray_New(8, 4, 16, 0));
    ASSERT_NE(a, nullptr);
    std::vector<int64_t*> addresses;
    for (int64_t i = 0; i < 1000; ++i) {
        auto* e = static_cast<int64_t*>(PagedArray_Element(a.get(), i));
        ASSERT_NE(e, nullptr);
        *e = i * 3;
        addresses.push_back(e);
    }
    // Index 100000 lies on page 6250, so the table must grow while the pages stay where they are.
    ASSERT_NE(PagedArray_Element(a.get(), 100000), nullptr);  // a large table growth
    for (int64_t i = 0; i < 1000; ++i) {
        EXPECT_EQ(PagedArray_Element(a.get(), i), addresses[i]);
        EXPECT_EQ(*addresses[i], i * 3);
    }
}

// Page 0 survives even a negative index. The index becomes the new highest even when it is larger
// than the old one: 500 after 31 gives 500.
TEST_F(PagedArrayTest, TruncateKeepsThePageThatHoldsTheIndex) {
    struct Case {
        int64_t index;
        int keptPages;  // of pages 0..3, 8 elements each
    } cases[] = {{9, 2}, {8, 2}, {7, 1}, {0, 1}, {-1, 1}, {-20, 1}, {31, 4}, {500, 4}};
    for (const Case& c : cases) {
        ArrayPtr a(PagedArray_New(4, 0, 8, 0));
        ASSERT_NE(a, nullptr);
        for (int32_t i = 0; i < 32; ++i) *static_cast<int32_t*>(PagedArray_Element(a.get(), i)) = i + 1;
        PagedArray_Truncate(a.get(), c.index);
        EXPECT_EQ(PagedArray_MaxIndex(a.get()), c.index < -1 ? -1 : c.index);
        for (int page = 0; page < 4; ++page)
            EXPECT_EQ(a->pageTable[page] != nullptr, page < c.keptPages) << c.index << " page " << page;
        // The kept page keeps elements beyond the index; freed pages come back cleared.
        int32_t last = c.keptPages * 8 - 1;
        // For index 9, pages 0 and 1 stay, and the last place on page 1 is element 15, which still
        // holds 16.
        EXPECT_EQ(static_cast<int32_t*>(a->pageTable[c.keptPages - 1])[7], last + 1);
        if (c.keptPages < 4) {
            // Index 31 lies on page 3, so touching it allocates that page anew, without the old
            // value 32.
            EXPECT_EQ(*static_cast<int32_t*>(PagedArray_Element(a.get(), 31)), 0);
        }
    }
}

TEST_F(PagedArrayTest, FailuresLeaveTheArrayAsItWas) {
    ArrayPtr a(PagedArray_New(4, 1, 8, 0));
    ASSERT_NE(a, nullptr);
    auto* first = static_cast<int32_t*>(PagedArray_Element(a.get(), 3));
    ASSERT_NE(first, nullptr);
    *first = 42;
    void** table = a->pageTable;
    {
        // The argument is the number of allocations that still succeed, here none. Index 50 lies
        // on page 6 and needs seven table entries.
        FailAllocations fail(0);
        EXPECT_EQ(PagedArray_Element(a.get(), 50), nullptr) << "the table cannot grow";
        EXPECT_EQ(a->pageTableSize, 1);
        EXPECT_EQ(a->pageTable, table);
        EXPECT_EQ(PagedArray_MaxIndex(a.get()), 3);
        EXPECT_EQ(PagedArray_Element(a.get(), 3), first) << "an existing page needs no memory";
        EXPECT_EQ(PagedArray_New(4, 0, 8, 0), nullptr);
    }
    ASSERT_NE(PagedArray_Element(a.get(), 50), nullptr);  // seven entries, pages 1 to 5 unused
    ASSERT_EQ(a->pageTableSize, 7);
    {
        FailAllocations fail(0);
        // Index 17 lies on page 2, whose table entry already exists, so only the page itself is
        // missing.
        EXPECT_EQ(PagedArray_Element(a.get(), 17), nullptr) << "the page cannot be had";
        EXPECT_EQ(a->pageTable[2], nullptr);
        EXPECT_EQ(PagedArray_MaxIndex(a.get()), 50);
    }
    {
        FailAllocations fail(1);  // the record, then not its table
        EXPECT_EQ(PagedArray_New(4, 0, 8, 0), nullptr);
    }
    EXPECT_EQ(*first, 42);
    // ArrayPtr never passes null to its deleter, so null is tried directly.
    PagedArray_Dispose(nullptr);
}

}  // namespace
