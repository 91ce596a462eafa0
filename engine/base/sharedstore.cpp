/*
 * Finds or makes a slot for an interned item by a linear scan of the table, comparing hashes
 * before it calls the equality procedure. From then on the reference count decides the slot's
 * life: Retain raises it, Release lowers it, and at zero the slot is cleared for reuse. Callers
 * hold handles rather than slot pointers, because growing can move the table.
 */
#include "engine/base/sharedstore.h"

#include <climits>
#include <cstring>

#include "engine/base/mem.h"

namespace {

constexpr int32_t kGrowthDoublingFactor = 10;

// Gate for the handle functions: handle 1 is slot 0, and anything below 1, past the table or
// naming a free slot gives null.
SharedStoreSlot* UsedSlot(const SharedStore* store, SharedStoreHandle handle) {
    if (!store || handle < 1 || handle > store->slotCount) return nullptr;
    SharedStoreSlot* slot = &store->slots[handle - 1];
    return slot->refCount != 0 ? slot : nullptr;
}

// Grows the table by the growth step; on failure it is as it was.
bool Grow(SharedStore* store) {
    // With a step of 4, a table of 40 slots grows to 44; at 44 the step becomes 8 and the next
    // size is 52.
    if (store->slotCount > kGrowthDoublingFactor * int64_t{store->growthStep} &&
        store->growthStep <= INT32_MAX / 2)
        store->growthStep *= 2;
    int64_t slots = int64_t{store->slotCount} + store->growthStep;
    if (slots > INT32_MAX) return false;
    size_t bytes = sizeof(SharedStoreSlot) * static_cast<size_t>(slots);
    void* table = store->slots;
    if (table) {
        if (!Mem_Resize(&table, bytes, 1)) return false;
    } else {
        table = Mem_Allocate(bytes, 0);
        if (!table) return false;
    }
    store->slots = static_cast<SharedStoreSlot*>(table);
    // A zero reference count marks a slot free, so the new part must be cleared before it is
    // scanned.
    std::memset(store->slots + store->slotCount, 0,
                sizeof(SharedStoreSlot) * static_cast<size_t>(slots - store->slotCount));
    store->slotCount = static_cast<int32_t>(slots);
    return true;
}

}  // namespace

SharedStore* SharedStore_New(SharedStoreEqualProc equalProc, SharedStoreHashProc hashProc,
                             SharedStoreReleaseProc releaseProc, int32_t slots) {
    if (slots < 0) slots = 0;
    auto* store = static_cast<SharedStore*>(Mem_Allocate(sizeof(SharedStore), kMemZeroFill));
    if (!store) return nullptr;
    store->equalProc = equalProc;
    store->hashProc = hashProc;
    store->releaseProc = releaseProc;
    // A step of 0 would never let the table grow.
    store->growthStep = slots > 0 ? slots : 1;
    if (slots > 0) {
        store->slots = static_cast<SharedStoreSlot*>(
            Mem_Allocate(sizeof(SharedStoreSlot) * static_cast<size_t>(slots), kMemZeroFill));
        if (!store->slots) {
            Mem_Free(store);
            return nullptr;
        }
        store->slotCount = slots;
    }
    return store;
}

SharedStoreHandle SharedStore_Intern(SharedStore* store, void* item, Bool unique) {
    uint64_t hash = store->hashProc(item);
    int32_t firstFree = -1;
    for (int32_t i = 0; i < store->slotCount; ++i) {
        SharedStoreSlot& slot = store->slots[i];
        if (slot.refCount == 0) {
            // The scan goes on past a free slot, since an equal item may lie further along. The
            // lowest free slot is reused, so a handle kept after its last release can come to name
            // another item.
            if (firstFree < 0) firstFree = i;
            continue;
        }
        if (unique || slot.unique || slot.hash != hash) continue;
        if (slot.item != item && !store->equalProc(slot.item, item)) continue;
        ++slot.refCount;
        // Interning the stored item itself again only adds the reference.
        if (slot.item != item && store->releaseProc) store->releaseProc(item);
        return i + 1;
    }
    if (firstFree < 0) {
        // Taken before Grow changes slotCount: the old count is the index of the first new slot,
        // so a full table of 4 answers handle 5.
        firstFree = store->slotCount;
        if (!Grow(store)) return 0;  // the item stays with the caller
    }
    SharedStoreSlot& slot = store->slots[firstFree];
    slot.item = item;
    slot.hash = hash;
    slot.refCount = 1;
    slot.unique = unique ? 1 : 0;
    return firstFree + 1;
}

SharedStoreHandle SharedStore_Retain(SharedStore* store, SharedStoreHandle handle) {
    if (SharedStoreSlot* slot = UsedSlot(store, handle)) ++slot->refCount;
    return handle;
}

void* SharedStore_Get(const SharedStore* store, SharedStoreHandle handle) {
    SharedStoreSlot* slot = UsedSlot(store, handle);
    return slot ? slot->item : nullptr;
}

void SharedStore_Release(SharedStore* store, SharedStoreHandle handle) {
    SharedStoreSlot* slot = UsedSlot(store, handle);
    if (!slot || --slot->refCount != 0) return;
    void* item = slot->item;
    // The slot is already free when the release procedure runs, so the item is saved first and the
    // old handle finds nothing at that point.
    std::memset(slot, 0, sizeof *slot);
    if (store->releaseProc) store->releaseProc(item);
}

void SharedStore_Dispose(SharedStore* store) {
    if (!store) return;
    for (int32_t i = 0; i < store->slotCount; ++i) {
        SharedStoreSlot& slot = store->slots[i];
        // Called once per used slot, however many references remain.
        if (slot.refCount != 0 && store->releaseProc) store->releaseProc(slot.item);
    }
    Mem_Free(store->slots);
    Mem_Free(store);
}
