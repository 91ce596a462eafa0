// The shared store: reference-counted values under small integer handles.
//
// The engine keeps one store, for the images of pictures: equal images are
// held once and shared by every picture that shows them.  A value is
// interned with a hash and matched through the store's equality procedure;
// a value interned as unique is never shared with later equal values.  A
// handle is a slot's index plus 1; 0 is no handle.
//
//   slots: [item|hash|refCount|unique] [..] ...   refCount 0: a free slot
//
// When every slot is used the table grows by the growth step, which starts
// at the initial slot count and doubles whenever the table has outgrown ten
// steps.  Used on the main thread only.
#pragma once

#include "engine/base/types.h"

using SharedStoreEqualProc = Bool (*)(const void* a, const void* b);
using SharedStoreHashProc = uint64_t (*)(const void* item);
using SharedStoreReleaseProc = void (*)(void* item);

// A slot's index plus 1; 0 is no handle.
using SharedStoreHandle = int32_t;

struct SharedStoreSlot {
    void* item;
    uint64_t hash;
    uint32_t refCount;  // 0: the slot is free
    uint32_t unique;    // 1: never matched by a later equal item
};

struct SharedStore {
    SharedStoreEqualProc equalProc;
    SharedStoreHashProc hashProc;
    SharedStoreReleaseProc releaseProc;
    int32_t slotCount;
    int32_t growthStep;
    SharedStoreSlot* slots;
};

// A store with `slots` free slots, or null when out of memory.  A count of
// 0 gives an empty table that grows one slot at a time.
SharedStore* SharedStore_New(SharedStoreEqualProc equalProc, SharedStoreHashProc hashProc,
                             SharedStoreReleaseProc releaseProc, int32_t slots);

// Stores an item and returns its handle.  Unless unique is set, a stored
// item that is equal (same hash, equality procedure true) and not unique
// takes one more reference instead, its handle is returned, and the new item
// is released through the release procedure (never when it is the stored
// item itself).  A non-zero answer means the store now owns the item.
//
// Answers 0 when the table cannot grow; the item then stays with the
// caller, untouched, and the caller disposes of it.
SharedStoreHandle SharedStore_Intern(SharedStore* store, void* item, Bool unique);

// Adds one reference to a used slot and returns the handle (any other handle
// is returned as it is, with no effect).
SharedStoreHandle SharedStore_Retain(SharedStore* store, SharedStoreHandle handle);

// The item, or null for 0, a handle beyond the slot count, or a free slot.
void* SharedStore_Get(const SharedStore* store, SharedStoreHandle handle);

// Drops one reference of a used slot; at zero the release procedure disposes
// of the item and the slot becomes free.  Other handles are ignored.
void SharedStore_Release(SharedStore* store, SharedStoreHandle handle);

// Releases the item of every slot still in use, then frees the slot table
// and the store; null does nothing.
void SharedStore_Dispose(SharedStore* store);
