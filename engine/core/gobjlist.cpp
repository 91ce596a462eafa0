/*
 * Carves one resizable heap block into list blocks and free blocks, and runs the list operations
 * on top. List data is reached through gCurrentArena plus a byte offset, so an arena must be
 * swapped in before lists are created. GObjList_New first tries the free list, then trims spare
 * capacity, then grows the arena until the request fits. Disposal, trimming and growth hand words
 * back through LinkFree, which keeps free neighbours merged. A full list is replaced by a larger
 * block under a new handle, which is why growing calls take a pointer to the handle. Item
 * addresses are taken after an allocation, because growth may move the arena.
 */
#include "engine/core/gobjlist.h"

#include <cassert>
#include <cstring>

#include "engine/base/mem.h"

namespace {

constexpr uint64_t kWordBytes = 8;
constexpr uint64_t kHeaderBytes = 2 * kWordBytes;  // first free offset, arena size
constexpr uint64_t kDefaultArenaWords = 1024;
constexpr uint64_t kArenaGrowthBytes = 16384;
constexpr uint32_t kMinCapacity = 2;
constexpr uint32_t kSplitMargin = 3;  // words that must be left for a split
constexpr uint32_t kFirstTrimSlack = 4;
constexpr uint32_t kArenaAllocFlags = 2;

// Process-wide, not per-thread: worker lanes read the current sketch's lists.
GObjListArena* gCurrentArena = nullptr;

// The base is read from gCurrentArena on each call, so offsets stay usable after growth moves the
// block; references obtained from these helpers before the move do not.
uint64_t* Words() { return reinterpret_cast<uint64_t*>(gCurrentArena); }
uint64_t& At(uint64_t offset) { return Words()[offset / kWordBytes]; }

uint64_t& FirstFree() { return Words()[0]; }
uint64_t ArenaSize() { return Words()[1]; }

// Free block fields.
uint64_t& NextFree(uint64_t offset) { return At(offset); }
uint64_t& FreeSize(uint64_t offset) { return At(offset + kWordBytes); }
// The size leaves out the block's first word, just as a capacity leaves out the list header, so a
// list turns into a free block with size equal to capacity. Size 2 at offset 40 ends at 40 + 3 * 8
// = 64.
uint64_t FreeEnd(uint64_t offset) { return offset + (FreeSize(offset) + 1) * kWordBytes; }

// List block header: capacity in the low half of the first word, count in
// the high half.
uint32_t Capacity(GObjListHandle h) { return static_cast<uint32_t>(At(h)); }
uint32_t Count(GObjListHandle h) { return static_cast<uint32_t>(At(h) >> 32); }
void SetHeader(GObjListHandle h, uint32_t capacity, uint32_t count) {
    At(h) = static_cast<uint64_t>(capacity) | (static_cast<uint64_t>(count) << 32);
}
GObjRef* ItemsOf(GObjListHandle h) {
    return reinterpret_cast<GObjRef*>(Words() + h / kWordBytes + 1);
}

#ifndef NDEBUG
bool PlausibleHandle(GObjListHandle h) {
    // The header word must lie inside the arena before Capacity may read it, hence two steps.
    // Handle 0 fails this test, so callers deal with the empty list before CheckHandle.
    if (!gCurrentArena || h % kWordBytes != 0 || h < kHeaderBytes || h + kWordBytes > ArenaSize())
        return false;
    return h + (static_cast<uint64_t>(Capacity(h)) + 1) * kWordBytes <= ArenaSize() &&
           Count(h) <= Capacity(h);
}

// A disposed handle names a free block (or lies inside one).
bool InsideFreeBlock(GObjListHandle h) {
    // Address order lets the walk stop at the first free block past h. Testing the whole span also
    // finds a handle whose block has merged into the free block before it.
    for (uint64_t f = FirstFree(); f != 0 && f <= h; f = NextFree(f))
        if (h < FreeEnd(f)) return true;
    return false;
}
#endif

void CheckHandle([[maybe_unused]] GObjListHandle h) { assert(PlausibleHandle(h)); }

// Links a free block of `size` words at `offset` between prev (0: the
// header) and next (0: none), merging with next and then with prev when
// they touch.
void LinkFree(uint64_t prev, uint64_t offset, uint64_t size, uint64_t next) {
    FreeSize(offset) = size;
    NextFree(offset) = next;
    // Merging with next comes first, because the merge with prev then copies the combined size and
    // successor. With size 2 at 16, size 2 at 40 and size 4 at 64, the block at 40 grows to 2 + 4
    // + 1 = 7 and the one at 16 to 2 + 7 + 1 = 10; each merge gains the word that the absorbed
    // size left out.
    if (next != 0 && FreeEnd(offset) == next) {
        FreeSize(offset) += FreeSize(next) + 1;
        NextFree(offset) = NextFree(next);
    }
    if (prev != 0 && FreeEnd(prev) == offset) {
        FreeSize(prev) += FreeSize(offset) + 1;
        NextFree(prev) = NextFree(offset);
    } else if (prev != 0) {
        NextFree(prev) = offset;
    } else {
        FirstFree() = offset;
    }
}

// Inserts a free block in address order.
void InsertFree(uint64_t offset, uint64_t size) {
    uint64_t prev = 0;
    uint64_t next = FirstFree();
    while (next != 0 && next < offset) {
        prev = next;
        next = NextFree(next);
    }
    LinkFree(prev, offset, size, next);
}

// First fit; splits the block when at least kSplitMargin words are spare.
bool TakeFirstFit(uint32_t capacity, uint32_t count, GObjListHandle* handleOut) {
    uint64_t prev = 0;
    for (uint64_t block = FirstFree(); block != 0; prev = block, block = NextFree(block)) {
        uint64_t size = FreeSize(block);
        if (size < capacity) continue;
        uint64_t next = NextFree(block);
        uint64_t taken;
        // For capacity 4, a block of size 7 splits: five words go to the list and three remain as
        // a free block of size 2. Size 6 would leave only two words, too few for the smallest
        // list, so the list gets capacity 6 instead.
        if (size >= static_cast<uint64_t>(capacity) + kSplitMargin) {
            uint64_t rest = block + (static_cast<uint64_t>(capacity) + 1) * kWordBytes;
            FreeSize(rest) = size - capacity - 1;
            NextFree(rest) = next;
            next = rest;
            taken = capacity;
        } else {
            taken = size;
        }
        if (prev != 0)
            NextFree(prev) = next;
        else
            FirstFree() = next;
        // The header overwrites the word that held the next-free link, so the block has to be
        // unlinked before this.
        SetHeader(block, static_cast<uint32_t>(taken), count);
        *handleOut = block;
        return true;
    }
    return false;
}

// Grows the arena by one step; the new words join the free list at its end.
bool GrowArena() {
    uint64_t oldSize = ArenaSize();
    void* block = gCurrentArena;
    if (!Mem_Resize(&block, oldSize + kArenaGrowthBytes, 1)) return false;
    gCurrentArena = static_cast<GObjListArena*>(block);
    Words()[1] = oldSize + kArenaGrowthBytes;
    // The new words start past every existing block, so the last free block is their predecessor.
    // One step adds 2048 words, a free block of size 2047, and LinkFree joins it to the last block
    // if that one reached the old end.
    uint64_t last = 0;
    for (uint64_t f = FirstFree(); f != 0; f = NextFree(f)) last = f;
    LinkFree(last, oldSize, kArenaGrowthBytes / kWordBytes - 1, 0);
    return true;
}

}  // namespace

// ---- Arenas -------------------------------------------------------------------

Bool GObjList_NewArena(GObjListArena** arenaOut, uint64_t words) {
    *arenaOut = nullptr;
    if (words < 4) words = kDefaultArenaWords;
    // Dividing the limit instead of multiplying words keeps the check itself from overflowing. The
    // default of 1024 words takes 8208 bytes with the header.
    if (words > (UINT64_MAX - kHeaderBytes) / kWordBytes) return 0;
    uint64_t bytes = words * kWordBytes + kHeaderBytes;
    auto* w = static_cast<uint64_t*>(Mem_Allocate(bytes, kArenaAllocFlags));
    if (!w) return 0;
    w[0] = kHeaderBytes;
    w[1] = bytes;
    w[2] = 0;          // the one free block has no successor
    w[3] = words - 1;  // and spans all the words
    *arenaOut = reinterpret_cast<GObjListArena*>(w);
    return 1;
}

void GObjList_FreeArena() {
    Mem_Free(gCurrentArena);
    gCurrentArena = nullptr;
}

GObjListArena* GObjList_SwapArena(GObjListArena* arena) {
    GObjListArena* previous = gCurrentArena;
    gCurrentArena = arena;
    return previous;
}

GObjListArena* GObjList_CurrentArena() { return gCurrentArena; }

// ---- Lists ----------------------------------------------------------------------

Bool GObjList_New(uint32_t capacity, uint32_t count, GObjListHandle* handleOut) {
    *handleOut = 0;
    assert(gCurrentArena);
    if (!gCurrentArena) return 0;
    if (capacity < kMinCapacity + 1) capacity = kMinCapacity;
    assert(count <= capacity);
    if (TakeFirstFit(capacity, count, handleOut)) return 1;
    // Compacting in place is cheaper than growing: give back spare capacity
    // once before the arena grows.
    GObjList_Trim(kFirstTrimSlack);
    // The loop ends on success or when memory runs out, since successive steps merge into one
    // block at the end. If the old end was in use, capacity 5000 takes three steps: sizes 2047,
    // 4095, 6143.
    while (!TakeFirstFit(capacity, count, handleOut)) {
        if (!GrowArena()) return 0;
    }
    return 1;
}

void GObjList_Dispose(GObjListHandle* handlePtr) {
    GObjListHandle h = *handlePtr;
    if (h == 0) return;
    CheckHandle(h);
    assert(!InsideFreeBlock(h) && "list disposed twice");
    // Only the block is given back; the objects its items refer to are not touched. The capacity
    // is read before the free-block fields overwrite the header.
    InsertFree(h, Capacity(h));
    *handlePtr = 0;
}

Bool GObjList_Append(GObjListHandle* handlePtr, GObjRef item) {
    if (*handlePtr == 0) {
        GObjListHandle fresh;
        if (!GObjList_New(kMinCapacity, 0, &fresh)) return 0;
        *handlePtr = fresh;
    }
    GObjListHandle h = *handlePtr;
    CheckHandle(h);
    uint32_t capacity = Capacity(h);
    uint32_t count = Count(h);
    if (count >= capacity) {
        // Capacities requested from a start of 2 run 4, 8, 16, 32, 64, 96. The sum is kept in 64
        // bits so that the limit test sees the true value.
        uint64_t grown = capacity <= 30 ? uint64_t{capacity} * 2 : uint64_t{capacity} + 32;
        if (grown > UINT32_MAX) return 0;
        GObjListHandle moved;
        if (!GObjList_New(static_cast<uint32_t>(grown), count, &moved)) return 0;
        // The arena may have moved: take both item addresses afresh.
        std::memcpy(ItemsOf(moved), ItemsOf(h), count * sizeof(GObjRef));
        // This clears the local h, not the caller's handle, which is replaced just below. A failed
        // allocation has returned by now with the old list still in place.
        GObjList_Dispose(&h);
        *handlePtr = h = moved;
    }
    ItemsOf(h)[count] = item;
    // The capacity is read again because a moved list may have received a larger block than it
    // asked for.
    SetHeader(h, Capacity(h), count + 1);
    return 1;
}

namespace {

// Removes item i of the count items; with keepOrder the later items move
// down, otherwise the last item takes its place.
void RemoveAt(GObjListHandle handle, uint32_t i, uint32_t count, Bool keepOrder) {
    // Needs i < count. Removing index 1 from a, b, c, d gives a, c, d with keepOrder and a, d, c
    // without. The capacity stays, so the freed slot can be reused by a later append.
    GObjRef* items = ItemsOf(handle);
    if (keepOrder)
        std::memmove(items + i, items + i + 1, (count - i - 1) * sizeof(GObjRef));
    else
        items[i] = items[count - 1];
    SetHeader(handle, Capacity(handle), count - 1);
}

}  // namespace

void GObjList_Remove(GObjListHandle handle, GObjRef item, Bool keepOrder) {
    if (handle == 0) return;
    CheckHandle(handle);
    const uint32_t count = Count(handle);
    const GObjRef* items = ItemsOf(handle);
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i] != item) continue;
        RemoveAt(handle, i, count, keepOrder);
        return;
    }
}

void GObjList_RemoveLast(GObjListHandle handle, GObjRef item) {
    if (handle == 0) return;
    CheckHandle(handle);
    const uint32_t count = Count(handle);
    const GObjRef* items = ItemsOf(handle);
    // The test precedes the decrement, so the unsigned index can reach 0 and still end the loop;
    // an empty list is never entered.
    for (uint32_t i = count; i-- > 0;) {
        if (items[i] != item) continue;
        RemoveAt(handle, i, count, 1);
        return;
    }
}

void GObjList_SetCount(GObjListHandle handle, uint32_t count) {
    if (handle == 0) return;
    CheckHandle(handle);
    // Raising the count exposes slots as they are, so the caller must fill them. Lowering it
    // leaves the block its full size until a trim.
    assert(count <= Capacity(handle));
    SetHeader(handle, Capacity(handle), count);
}

GObjRef GObjList_GetItem(GObjListHandle handle, int64_t i) {
    if (handle == 0) return nullptr;
    CheckHandle(handle);
    if (static_cast<uint64_t>(i) >= Count(handle)) return nullptr;
    return ItemsOf(handle)[i];
}

uint32_t GObjList_GetCount(GObjListHandle handle, uint32_t* countOut) {
    if (handle == 0) {
        if (countOut) *countOut = 0;
        return 0;
    }
    CheckHandle(handle);
    if (countOut) *countOut = Count(handle);
    return Capacity(handle);
}

uint32_t GObjList_Count(GObjListHandle handle) {
    // No initial value is needed: GObjList_GetCount stores a count on both of its paths.
    uint32_t count;
    GObjList_GetCount(handle, &count);
    return count;
}

GObjRef* GObjList_GetItemsAndCount(GObjListHandle handle, uint32_t* countOut) {
    if (handle == 0) {
        if (countOut) *countOut = 0;
        return nullptr;
    }
    CheckHandle(handle);
    if (countOut) *countOut = Count(handle);
    return ItemsOf(handle);
}

GObjRef* GObjList_Items(GObjListHandle handle) {
    assert(handle != 0);
    CheckHandle(handle);
    return ItemsOf(handle);
}

int64_t GObjList_IndexOf(GObjListHandle handle, GObjRef item) {
    uint32_t count;
    GObjRef* items = GObjList_GetItemsAndCount(handle, &count);
    for (uint32_t i = 0; i < count; ++i)
        if (items[i] == item) return i;
    return -1;
}

Bool GObjList_Compare(GObjListHandle a, GObjListHandle b, Bool allowReversed, Bool* reversedOut) {
    if (reversedOut) *reversedOut = 0;
    uint32_t countA, countB;
    GObjRef* itemsA = GObjList_GetItemsAndCount(a, &countA);
    GObjRef* itemsB = GObjList_GetItemsAndCount(b, &countB);
    if (countA != countB) return 0;
    // The count test comes first because an empty list may have a null item address. A palindrome
    // such as a, b, a matches itself here, so it is reported as equal and not as reversed.
    if (countA == 0 || std::memcmp(itemsA, itemsB, countA * sizeof(GObjRef)) == 0) return 1;
    if (!allowReversed) return 0;
    for (uint32_t i = 0; i < countA; ++i)
        if (itemsA[i] != itemsB[countA - 1 - i]) return 0;
    if (reversedOut) *reversedOut = 1;
    return 1;
}

uint32_t GObjList_CountDistinct(GObjListHandle handle) {
    uint32_t count;
    GObjRef* items = GObjList_GetItemsAndCount(handle, &count);
    if (count == 0) return 0;
    uint32_t distinct = 0;
    // Starting from the last item closes the cycle: a, a, b counts 2, at the first a and at b. If
    // all items are equal no change is found, and the result is raised to 1.
    GObjRef before = items[count - 1];
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i] != before) ++distinct;
        before = items[i];
    }
    return distinct == 0 ? 1 : distinct;
}

Bool GObjList_Copy(GObjListHandle handle, GObjListHandle* handleOut) {
    *handleOut = 0;
    uint32_t count = GObjList_Count(handle);
    if (count == 0) return 1;
    GObjListHandle copy;
    if (!GObjList_New(count, count, &copy)) return 0;
    // Both addresses are taken after the allocation, which may move the arena. A trim during that
    // allocation cannot cut into the source, as it keeps at least the count.
    std::memcpy(ItemsOf(copy), ItemsOf(handle), count * sizeof(GObjRef));
    *handleOut = copy;
    return 1;
}

GObjListHandle GObjList_CopyUnique(GObjListHandle handle, Bool collapseRuns, uint32_t* countOut) {
    if (countOut) *countOut = 0;
    uint32_t count = GObjList_Count(handle);
    if (count == 0) return 0;
    GObjListHandle copy;
    if (!GObjList_New(count, 0, &copy)) return 0;
    const GObjRef* source = ItemsOf(handle);
    GObjRef* out = ItemsOf(copy);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef item = source[i];
        bool repeated = false;
        if (collapseRuns) {
            repeated = kept > 0 && out[kept - 1] == item;
        } else {
            // Each item is compared with all those kept so far, so the time grows with the square
            // of the count for lists with few repeats.
            for (uint32_t j = 0; j < kept && !repeated; ++j) repeated = out[j] == item;
        }
        if (!repeated) out[kept++] = item;
    }
    // The cycle a, a, b, a is first reduced to a, b, a, and then the closing a is dropped, leaving
    // a, b. A list of one repeated item keeps its single entry.
    if (collapseRuns && kept > 1 && out[kept - 1] == out[0]) --kept;
    SetHeader(copy, Capacity(copy), kept);
    if (countOut) *countOut = kept;
    return copy;
}

// Valid items stay where they are, so item addresses survive a trim. Spare capacity beyond the
// slack does not, whichever call reserved it, and GObjList_New may trim too.
void GObjList_Trim(uint32_t slack) {
    if (!gCurrentArena) return;
    // One walk in address order, with the free list followed alongside so
    // that a freed tail links in between its free neighbours directly.
    uint64_t prevFree = 0;
    uint64_t nextFree = FirstFree();
    uint64_t pos = kHeaderBytes;
    uint64_t end = ArenaSize();
    while (pos < end) {
        if (pos == nextFree) {
            prevFree = pos;
            nextFree = NextFree(pos);
            pos = FreeEnd(pos);
            continue;
        }
        uint32_t capacity = Capacity(pos);
        uint32_t count = Count(pos);
        uint64_t keep = uint64_t{count} + slack;
        if (keep < kMinCapacity) keep = kMinCapacity;
        // With count 3 and slack 4, keep is 7: capacity 10 is cut, leaving a tail of three words
        // with size 2, while capacity 9 stays. The margin ensures that a tail can hold the
        // free-block fields.
        if (capacity >= keep + kSplitMargin) {
            uint64_t tail = pos + (keep + 1) * kWordBytes;
            SetHeader(pos, static_cast<uint32_t>(keep), count);
            // The tail spans capacity - keep words; a list block never
            // touches prevFree, so only the merge with nextFree can happen.
            LinkFree(prevFree, tail, capacity - keep - 1, nextFree);
            // LinkFree may have absorbed the old nextFree, so the walk re-reads the tail's size
            // and successor instead of using the earlier values.
            nextFree = tail;  // visited next, as a free block
            pos = tail;
        } else {
            pos += (uint64_t{capacity} + 1) * kWordBytes;
        }
    }
}

// ---- Inspection -------------------------------------------------------------------

int64_t GObjList_DebugBlocks(GObjListBlockInfo* out, int64_t maxBlocks) {
    if (!gCurrentArena) return 0;
    uint64_t end = ArenaSize();
    uint64_t nextFree = FirstFree();
    uint64_t pos = kHeaderBytes;
    bool lastWasFree = false;
    int64_t n = 0;
    while (pos < end) {
        GObjListBlockInfo info{};
        info.offset = pos;
        if (nextFree != 0 && nextFree < pos) return -1;  // free list off the block boundaries
        info.isFree = pos == nextFree;
        if (info.isFree) {
            if (lastWasFree) return -1;  // unmerged neighbours
            uint64_t next = NextFree(pos);
            if (next != 0 && next <= pos) return -1;  // out of address order
            info.size = static_cast<uint32_t>(FreeSize(pos));
            info.words = FreeSize(pos) + 1;
            nextFree = next;
        } else {
            info.size = Capacity(pos);
            info.count = Count(pos);
            info.words = uint64_t{info.size} + 1;
            if (info.count > info.size) return -1;
        }
        lastWasFree = info.isFree;
        // Counting continues past maxBlocks, and out may be null, so a first call can find the
        // number of entries needed.
        if (n < maxBlocks && out) out[n] = info;
        ++n;
        pos += info.words * kWordBytes;
    }
    // A nonzero nextFree here means the free list names an offset the walk never reached.
    if (pos != end || nextFree != 0) return -1;
    return n;
}

uint64_t GObjList_ArenaBytes() { return gCurrentArena ? ArenaSize() : 0; }

Bool GObjList_EnsureRoom(GObjListHandle* list, uint32_t more) {
    uint32_t count = 0;
    const uint32_t capacity = GObjList_GetCount(*list, &count);
    if (uint64_t{capacity} >= uint64_t{count} + more) return 1;
    if (uint64_t{count} + more > UINT32_MAX) return 0;
    GObjListHandle fresh = 0;
    if (!GObjList_New(count + more, count, &fresh)) return 0;
    // An empty list may have handle 0, which GObjList_Items does not accept, so the copy is
    // skipped without items. The old block is disposed only after its items are copied.
    if (count) std::memcpy(GObjList_Items(fresh), GObjList_Items(*list), size_t{count} * sizeof(GObjRef));
    GObjList_Dispose(list);
    *list = fresh;
    return 1;
}
