// Paged arrays: growable tables of equal-sized elements that never move.
//
// Elements live in pages of a power-of-two number of elements, allocated on
// first touch and zero-filled, so an element's address may be kept for as
// long as the array lives.  Only the page table grows (and moves).
//
//   pageTable -> [page 0] -> elements 0 .. pageMask
//                [page 1] -> elements pageMask+1 .. 2*pageMask+1
//                [null]      a page not yet touched
//                ...
//
// Used on the main thread only.
#pragma once

#include "engine/base/types.h"

struct PagedArray {
    uint32_t elementSize;   // bytes, rounded up to an even number
    uint32_t pageMask;      // elements per page - 1
    uint32_t pageShift;     // log2 of elements per page
    int32_t pageTableSize;  // entries
    void** pageTable;       // null entries for pages not yet used
    uint16_t flags;         // allocation flags of the pages (Mem_Allocate)
    int64_t maxIndex;       // highest index ever touched, -1 when none
};

// Elements per page: the smallest power of two at least pageElements and at
// least 8.  The page table starts with 2 * expectedCount (200 for 0) / page
// entries, at least 1, all null.  Null when out of memory.
PagedArray* PagedArray_New(uint32_t elementSize, int64_t expectedCount, uint32_t pageElements,
                           uint16_t flags);

// The address of element index, allocating its page (zero-filled) and
// growing the page table as needed.  Null for a negative index or when out
// of memory; a failed growth leaves the table as it was.
void* PagedArray_Element(PagedArray* array, int64_t index);

// The highest index ever touched (or set by Truncate), -1 when none.
int64_t PagedArray_MaxIndex(const PagedArray* array);

// Frees every page after the one that holds index (page 0 is kept for -1)
// and sets the highest index to index.  The kept page keeps its contents,
// elements beyond index included.  An index below -1 counts as -1.
void PagedArray_Truncate(PagedArray* array, int64_t index);

// Frees every page, the page table and the array; null does nothing.
void PagedArray_Dispose(PagedArray* array);
