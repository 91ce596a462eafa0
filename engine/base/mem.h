// Memory manager.
//
// All engine memory comes from Mem_Allocate, a thin layer over the system
// heap that keeps an emergency reserve of two blocks.  When the heap refuses
// a request the reserve is given back to it, large block first, so that the
// operation in hand and the alert that tells the user can still complete:
//
//   both held  --fail-->  large spent  --fail-->  both spent (final)
//        ^                    |
//        +--Mem_RestoreReserve+
//
// What to tell the user when memory runs out is the error module's part
// (engine/base/err.h); memory reaches no alert.
#pragma once

#include <cstring>

#include "engine/base/types.h"

// ---- Memory ---------------------------------------------------------------

enum : uint32_t {
    kMemZeroFill = 4,     // fill the new block with zero bytes
    kMemNoReserve = 128,  // never give up the reserve for this request
};

inline constexpr size_t kMemSmallReserveBytes = 10240;
inline constexpr size_t kMemLargeReserveBytes = 40960;

using MemExitProc = void (*)();

// Allocates the small then the large reserve and keeps the exit procedure.
// Answers true even when a reserve block could not be had.
Bool Mem_Init(MemExitProc exitProc);

void* Mem_Allocate(size_t size, uint32_t flags);
void Mem_Free(void* block);

// Resizes *blockPtr; on failure the block and the pointer are unchanged.
Bool Mem_Resize(void** blockPtr, size_t size, Bool mayUseReserve);

Bool Mem_CanAllocate(size_t size, size_t margin, Bool flag);

// Re-creates a spent large reserve while the small one is held.  Answers
// true while memory is still short.
Bool Mem_RestoreReserve();

Bool Mem_ReleaseReserve();

// The exit procedure handed to Mem_Init (null before).
MemExitProc Mem_GetExitProc();

// A value of a trivially copyable type read from or written to bytes at any
// alignment (records packed into work lists and undo payloads).
template <typename T>
T Mem_Load(const void* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void Mem_Store(void* at, const T& value) {
    std::memcpy(at, &value, sizeof value);
}

// ---- Testing hooks ----------------------------------------------------------
//
// Tests make the heap refuse requests to exercise the failure paths: the
// failure procedure is asked before every heap request (allocation and
// resize alike) and a true answer makes that request fail.
using MemFailProc = bool (*)(size_t size, void* refcon);
void Mem_SetFailureProc(MemFailProc proc, void* refcon);

// Which reserve blocks are held now.
Bool Mem_HasSmallReserve();
Bool Mem_HasLargeReserve();

// Before a command runs: true when memory is short even after trying to
// rebuild the emergency reserve; the out-of-memory alert (100) has then
// been shown.
Bool Mem_CheckReserve();
