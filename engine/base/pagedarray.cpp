/*
 * Splits an index into a page number (its high bits, by pageShift) and an offset (its low bits, by
 * pageMask). PagedArray_Element lengthens the table when the page lies past its end, then fills a
 * null entry with a new page. Null has to mean untouched throughout, and creating, growing and
 * truncating the table all keep that true.
 */
#include "engine/base/pagedarray.h"

#include <climits>
#include <cstring>

#include "engine/base/mem.h"

namespace {

constexpr uint32_t kMinPageElements = 8;
constexpr int64_t kDefaultExpectedCount = 100;

bool AllocatePageTable(PagedArray* array, int32_t entries) {
    array->pageTable = static_cast<void**>(
        Mem_Allocate(sizeof(void*) * static_cast<size_t>(entries), array->flags | kMemZeroFill));
    if (!array->pageTable) return false;
    array->pageTableSize = entries;
    return true;
}

// Grows the table to hold `page`; on failure the table is as it was.
bool GrowPageTable(PagedArray* array, int64_t page) {
    if (page >= INT32_MAX) return false;
    int64_t size = array->pageTableSize;
    // A far page sets the size itself: from 25 entries, page 25 gives 31 and page 60 gives 61.
    int64_t entries = size + size / 4;
    if (entries < page + 1) entries = page + 1;
    if (entries > INT32_MAX) entries = INT32_MAX;
    void* table = array->pageTable;
    if (!Mem_Resize(&table, sizeof(void*) * static_cast<size_t>(entries), 1)) return false;
    array->pageTable = static_cast<void**>(table);
    // PagedArray_Element allocates only where it reads null, so the added entries must be cleared
    // before use.
    std::memset(array->pageTable + size, 0, sizeof(void*) * static_cast<size_t>(entries - size));
    array->pageTableSize = static_cast<int32_t>(entries);
    return true;
}

size_t PageBytes(const PagedArray* array) {
    return (static_cast<size_t>(array->pageMask) + 1) * array->elementSize;
}

}  // namespace

PagedArray* PagedArray_New(uint32_t elementSize, int64_t expectedCount, uint32_t pageElements,
                           uint16_t flags) {
    // The largest value would wrap to 0 when rounded up below; 5 becomes 6 and 6 stays.
    if (elementSize > UINT32_MAX - 1) return nullptr;
    auto* array = static_cast<PagedArray*>(Mem_Allocate(sizeof(PagedArray), flags | kMemZeroFill));
    if (!array) return nullptr;
    array->elementSize = (elementSize + 1) & ~1u;
    uint32_t shift = 3;  // kMinPageElements
    while (shift < 31 && (1u << shift) < pageElements) ++shift;
    static_assert(kMinPageElements == 1u << 3);
    array->pageShift = shift;
    array->pageMask = (1u << shift) - 1;
    array->flags = flags;
    array->maxIndex = -1;
    int64_t expected = expectedCount > 0 ? expectedCount : kDefaultExpectedCount;
    if (expected > INT32_MAX) expected = INT32_MAX;
    // 100 expected elements in pages of 8 give 200 >> 3, 25 entries. As shift is at least 3, the
    // clamped count also fits an int32_t.
    int64_t entries = (2 * expected) >> shift;
    if (entries < 1) entries = 1;
    if (!AllocatePageTable(array, static_cast<int32_t>(entries))) {
        Mem_Free(array);
        return nullptr;
    }
    return array;
}

void* PagedArray_Element(PagedArray* array, int64_t index) {
    if (index < 0) return nullptr;
    int64_t page = index >> array->pageShift;
    if (page >= array->pageTableSize && !GrowPageTable(array, page)) return nullptr;
    void*& slot = array->pageTable[page];
    if (!slot) {
        slot = Mem_Allocate(PageBytes(array), array->flags | kMemZeroFill);
        if (!slot) return nullptr;
    }
    // Reached only once the page exists, so a failed call leaves the maximum alone; a plain read
    // raises it too.
    if (index > array->maxIndex) array->maxIndex = index;
    // With 8 elements of 6 bytes per page, index 21 is page 2, offset 5, byte 30.
    return static_cast<char*>(slot) + static_cast<size_t>(index & array->pageMask) * array->elementSize;
}

int64_t PagedArray_MaxIndex(const PagedArray* array) { return array ? array->maxIndex : -1; }

void PagedArray_Truncate(PagedArray* array, int64_t index) {
    if (index < -1) index = -1;
    // -1 / elements per page rounds toward zero: page 0 stays.
    int64_t keepPage = index / (int64_t{array->pageMask} + 1);
    // With 8 elements per page, index 20 keeps pages 0 to 2. Nulling the freed entries lets a
    // later touch get a fresh zeroed page; addresses kept into freed pages are dead.
    for (int64_t page = keepPage + 1; page < array->pageTableSize; ++page) {
        Mem_Free(array->pageTable[page]);
        array->pageTable[page] = nullptr;
    }
    array->maxIndex = index;
}

void PagedArray_Dispose(PagedArray* array) {
    if (!array) return;
    for (int32_t page = 0; page < array->pageTableSize; ++page) Mem_Free(array->pageTable[page]);
    Mem_Free(array->pageTable);
    Mem_Free(array);
}
