#include "engine/base/mem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/base/strres.h"
#include "platform/os.h"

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
    if (!gSmallReserve) gSmallReserve = HeapAllocate(kMemSmallReserveBytes);
    if (!gLargeReserve) gLargeReserve = HeapAllocate(kMemLargeReserveBytes);
    gExitProc = exitProc;
    return 1;
}

void* Mem_Allocate(size_t size, uint32_t flags) {
    void* block = HeapAllocate(size);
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

// ---- Errors -----------------------------------------------------------------

Bool TnqErr_Note(TnqErr* storedPtr, TnqErr code) {
    if (code > *storedPtr) *storedPtr = code;
    return TnqErr_IsFatal(*storedPtr);
}

const TnqErrMessageRow* TnqErr_FindRow(TnqErr code) {
    for (const TnqErrMessageRow& row : TnqErr_MessageTable)
        if (row.code == code) return &row;
    return nullptr;
}

Bool TnqErr_GetMessage(TnqErr code, UniChar buffer[256]) {
    const TnqErrMessageRow* row = TnqErr_FindRow(code);
    if (!row) return 0;
    StrRes_GetUTF16(8, row->messageIndex, buffer, 256);
    return 1;
}

namespace {

// The generic row of a code the table does not hold.
constexpr TnqErrMessageRow kGenericRow = {0, 6, 7, 0, 0};

const TnqErrMessageRow& RowOrGeneric(TnqErr code) {
    const TnqErrMessageRow* row = TnqErr_FindRow(code);
    return row ? *row : kGenericRow;
}

}  // namespace

Bool TnqErr_Report(TnqErr code, Bool idleProcessing) {
    // A cancel by the user is never shown, and it is no confirmation either.
    if (code == 0 || code == 105) return 0;
    const TnqErrMessageRow& row = RowOrGeneric(code);
    UniChar message[256];
    UniChar title[256];
    StrRes_GetUTF16(8, row.messageIndex, message, 256);
    StrRes_GetUTF16(8, row.titleIndex, title, 256);
    return OS_ErrorMessageDialog(title, message, code, row.helpState, idleProcessing,
                                 row.flags == 1 ? 1 : 0);
}

Bool TnqErr_Ask(TnqErr code, Bool okCancel, Bool idleProcessing) {
    if (code == 0) return 1;
    if (code == 105) return 0;
    const TnqErrMessageRow& row = RowOrGeneric(code);
    UniChar message[256];
    UniChar title[256];
    StrRes_GetUTF16(8, row.messageIndex, message, 256);
    StrRes_GetUTF16(8, row.titleIndex, title, 256);
    return OS_MessageDialog(message, title, okCancel ? 3 : 12, code, idleProcessing);
}
