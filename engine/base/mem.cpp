/*
 * Wraps malloc, realloc and free with a two-block reserve that goes back to the heap when a
 * request fails. Allocation and resize follow the same loop: try the heap, spend a block, try
 * again, until the request succeeds or no block may be spent. A lock guards the two reserve
 * pointers; the failure procedure and its refcon are set without it.
 */
#include "engine/base/mem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The reserve pointers are shared with worker lanes, which allocate too.
std::mutex gReserveLock;
void* gSmallReserve = nullptr;
void* gLargeReserve = nullptr;
MemExitProc gExitProc = nullptr;

MemFailProc gFailProc = nullptr;
void* gFailRefcon = nullptr;

bool HeapRefuses(size_t size) { return gFailProc && gFailProc(size, gFailRefcon); }

void* HeapAllocate(size_t size) {
    if (HeapRefuses(size)) return nullptr;
    // A zero size asks for one byte, because malloc(0) may return null and would pass for a
    // failure.
    return std::malloc(size == 0 ? 1 : size);
}

// Gives one reserve block back to the heap, the large one first.  Answers
// false when both are already spent.
bool SpendReserve() {
    std::lock_guard<std::mutex> guard(gReserveLock);
    if (gLargeReserve) {
        std::free(gLargeReserve);
        gLargeReserve = nullptr;
        return true;
    }
    if (gSmallReserve) {
        std::free(gSmallReserve);
        gSmallReserve = nullptr;
        return true;
    }
    return false;
}

}  // namespace

Bool Mem_Init(MemExitProc exitProc) {
    std::lock_guard<std::mutex> guard(gReserveLock);
    // HeapAllocate is used rather than Mem_Allocate, whose failure path takes this same
    // non-recursive lock. The failure procedure runs with the lock held here, so it must not call
    // functions that take it.
    if (!gSmallReserve) gSmallReserve = HeapAllocate(kMemSmallReserveBytes);
    if (!gLargeReserve) gLargeReserve = HeapAllocate(kMemLargeReserveBytes);
    gExitProc = exitProc;
    return 1;
}

void* Mem_Allocate(size_t size, uint32_t flags) {
    void* block = HeapAllocate(size);
    // With both blocks held and no other thread touching them, a request gets up to three tries:
    // at once, after the large block is freed, and after the small one.
    while (!block) {
        if ((flags & kMemNoReserve) || !SpendReserve()) return nullptr;
        block = HeapAllocate(size);
    }
    if (flags & kMemZeroFill) std::memset(block, 0, size);
    return block;
}

void Mem_Free(void* block) { std::free(block); }

Bool Mem_Resize(void** blockPtr, size_t size, Bool mayUseReserve) {
    for (;;) {
        // A failed realloc leaves the old block intact, so the retry can pass the same pointer.
        void* moved = HeapRefuses(size) ? nullptr : std::realloc(*blockPtr, size == 0 ? 1 : size);
        if (moved) {
            *blockPtr = moved;
            return 1;
        }
        if (!mayUseReserve || !SpendReserve()) return 0;
    }
}

Bool Mem_CanAllocate(size_t, size_t, Bool) { return 1; }

Bool Mem_RestoreReserve() {
    std::lock_guard<std::mutex> guard(gReserveLock);
    if (gLargeReserve) return 0;
    if (!gSmallReserve) return 1;  // both spent: final until restart
    gLargeReserve = HeapAllocate(kMemLargeReserveBytes);
    return gLargeReserve ? 0 : 1;
}

Bool Mem_ReleaseReserve() {
    std::lock_guard<std::mutex> guard(gReserveLock);
    std::free(gLargeReserve);
    gLargeReserve = nullptr;
    std::free(gSmallReserve);
    gSmallReserve = nullptr;
    return 1;
}

MemExitProc Mem_GetExitProc() { return gExitProc; }

void Mem_SetFailureProc(MemFailProc proc, void* refcon) {
    gFailProc = proc;
    gFailRefcon = refcon;
}

Bool Mem_HasSmallReserve() {
    std::lock_guard<std::mutex> guard(gReserveLock);
    return gSmallReserve != nullptr;
}

Bool Mem_HasLargeReserve() {
    std::lock_guard<std::mutex> guard(gReserveLock);
    return gLargeReserve != nullptr;
}
