// Object lists: variable-length lists of object references.
//
// Every parent list, child list, selection and data thread is an object
// list.  The lists of one sketch live in one growable heap block, the arena,
// and a list is named by the byte offset of its block in the arena, so the
// arena may move when it grows without invalidating any list.  Handle 0 is
// the empty list and has no block.
//
// The arena is made of 8-byte words:
//
//   word 0   byte offset of the first free block (0: none)
//   word 1   arena size in bytes
//   then blocks that tile the rest of the arena exactly:
//
//   list block  [capacity:u32 | count:u32] [item 0] ... [item capacity-1]
//               spans capacity + 1 words; items 0..count-1 are valid
//   free block  [next free offset] [size in words] ...
//               spans size + 1 words; the free list is in address order
//               and no two free blocks touch (they are merged)
//
// Allocation is first fit; a free block is split only when at least three
// words would be left over, so the smallest free block has size 2 and every
// block holds the two header words of a free block.
//
// All procedures but the arena calls act on the current arena, a process-wide
// pointer that follows the current sketch (GObjList_SwapArena).  It is not
// per-thread: worker lanes read lists of the current sketch while the main
// thread waits.  Pointers into the arena (GObjList_Items,
// GObjList_GetItemsAndCount) die at any call that may allocate in the arena
// (New, Append, Copy, CopyUnique); handles survive.
//
// Handles are not checked in release builds: a handle must come from
// GObjList_New of the current arena.  Debug builds assert that a handle
// names a plausible block and that a count stays within the capacity.
#pragma once

#include "engine/base/types.h"

// An arena; its layout is private to this module (above).
struct GObjListArena;

// The byte offset of a list block in the current arena; 0 is the empty list.
using GObjListHandle = uint64_t;

// ---- Arenas -------------------------------------------------------------------

// Creates an arena of `words` words (below 4: 1024), all of them one free
// block.  Does not make it current.  False (and *arenaOut null) when out of
// memory.
Bool GObjList_NewArena(GObjListArena** arenaOut, uint64_t words);

// Frees the current arena and clears the current-arena pointer.
void GObjList_FreeArena();

// Makes `arena` (null allowed) current and returns the previous one.
GObjListArena* GObjList_SwapArena(GObjListArena* arena);

// The current arena, or null.
GObjListArena* GObjList_CurrentArena();

// ---- Lists ----------------------------------------------------------------------

// Allocates a list block of at least `capacity` items (below 3: 2) with its
// count set to `count`; the items are not cleared.  When nothing fits, trims
// every list once and then grows the arena in steps of 16384 bytes.  False
// and handle 0 when out of memory.
Bool GObjList_New(uint32_t capacity, uint32_t count, GObjListHandle* handleOut);

// Returns the block to the free list and sets *handlePtr to 0; 0 does nothing.
void GObjList_Dispose(GObjListHandle* handlePtr);

// Room for `more` items past the count without the list moving later (a
// bigger copy replaces it now when needed), so that adding them cannot
// fail; false, the list unchanged, when memory runs out.
Bool GObjList_EnsureRoom(GObjListHandle* handlePtr, uint32_t more);

// Appends one item, creating the list (capacity 2) or moving it to a larger
// block (capacity doubled up to 30, else 32 more).  False when out of
// memory; the list is then unchanged.
Bool GObjList_Append(GObjListHandle* handlePtr, GObjRef item);

// Removes the first occurrence of item.  With keepOrder the later items move
// down; otherwise the last item takes its place.  An absent item changes
// nothing.
void GObjList_Remove(GObjListHandle handle, GObjRef item, Bool keepOrder);

// Removes the last occurrence of item, keeping the order of the others (a
// parent listed twice keeps the child it was given first).  An absent item
// changes nothing.
void GObjList_RemoveLast(GObjListHandle handle, GObjRef item);

// Sets the count; it must not exceed the capacity.  Handle 0 does nothing.
void GObjList_SetCount(GObjListHandle handle, uint32_t count);

// Item i, or null for handle 0 or i not below the count (a negative i is
// read as a huge one).
GObjRef GObjList_GetItem(GObjListHandle handle, int64_t i);

// Stores the count in *countOut (when not null) and returns the capacity;
// both 0 for handle 0.
uint32_t GObjList_GetCount(GObjListHandle handle, uint32_t* countOut);

// The item count (0 for handle 0).
uint32_t GObjList_Count(GObjListHandle handle);

// The address of item 0 and the count; null and 0 for handle 0.
GObjRef* GObjList_GetItemsAndCount(GObjListHandle handle, uint32_t* countOut);

// The address of item 0; the handle must not be 0.
GObjRef* GObjList_Items(GObjListHandle handle);

// The index of the first occurrence of item, or -1.
int64_t GObjList_IndexOf(GObjListHandle handle, GObjRef item);

// True when both lists hold the same items in the same order (two empty
// lists are equal); otherwise, with allowReversed, true with *reversedOut
// set when b holds a's items in reverse order.  *reversedOut (may be null)
// is cleared in every other case.
Bool GObjList_Compare(GObjListHandle a, GObjListHandle b, Bool allowReversed, Bool* reversedOut);

// Read as a cycle, the number of items that differ from the item before them
// (item 0 is compared with the last item); at least 1 for a non-empty list.
uint32_t GObjList_CountDistinct(GObjListHandle handle);

// A new list with capacity and count equal to the source's count and the
// same items; an empty source gives handle 0 and true.  False and handle 0
// when out of memory.
Bool GObjList_Copy(GObjListHandle handle, GObjListHandle* handleOut);

// A new list without repeated items.  Without collapseRuns each distinct item
// is kept once, at its first occurrence; with it each run of equal
// neighbours becomes one item, and a last item equal to the first is dropped
// (the list is read as a closed cycle).  Returns the handle (0 for an empty
// source or when out of memory) and stores the new count in *countOut (may
// be null).
GObjListHandle GObjList_CopyUnique(GObjListHandle handle, Bool collapseRuns, uint32_t* countOut);

// Shrinks every list whose capacity exceeds max(count + slack, 2) by three or
// more, giving the tail back to the free list.  Lists never move.
void GObjList_Trim(uint32_t slack);

// ---- Argument chains (gobjlist_chain.cpp) ---------------------------------------
//
// Commands hand objects around linked through their nextArg fields; these
// turn such a chain into a list and back.
// An object list of a nextArg chain in reverse chain order (the chain's
// first object last), with room for `spare` more items.  Count 0 and handle
// 0 for an empty chain without spare room.  False (handle 0, count 0)
// without memory.
Bool GObjList_FromArgChain(GObjRef first, uint32_t* countOut, GObjListHandle* handleOut, uint32_t spare);
// The same for a chain through another link field (the selection's
// nextSelGObj, most recent first, gives the list oldest first).
Bool GObjList_FromLinks(GObjRef first, GObjRef GObjectStruct::*next, uint32_t* countOut, GObjListHandle* handleOut,
                        uint32_t spare);

// Links the list's objects through nextArg in list order and returns the
// first; null for an empty list.
GObjRef GObjList_ToArgChain(GObjListHandle handle);

// ---- Inspection (tests and debugging) -----------------------------------------

struct GObjListBlockInfo {
    uint64_t offset;  // byte offset of the block
    uint64_t words;   // words the block spans
    Bool isFree;
    uint32_t size;    // a list's capacity, or a free block's size
    uint32_t count;   // a list's count (0 for a free block)
};

// Walks the current arena's blocks in address order, storing at most
// maxBlocks of them, and returns how many there are.  Returns -1 when the
// layout is broken: blocks that do not tile the arena, a free list out of
// address order or off the block boundaries, touching free blocks, or a
// count above its capacity.
int64_t GObjList_DebugBlocks(GObjListBlockInfo* out, int64_t maxBlocks);

// The current arena's size in bytes (0 without one).
uint64_t GObjList_ArenaBytes();
