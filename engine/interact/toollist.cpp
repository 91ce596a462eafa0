// Custom tool lists, kept as stored sections (see toollist.h).
#include "engine/interact/toollist.h"

#include "engine/base/err.h"
#include "engine/base/mem.h"

ToolList* ToolList_New(void* owner, int32_t capacity) {
    auto* list = static_cast<ToolList*>(Mem_Allocate(sizeof(ToolList), kMemZeroFill));
    if (!list) return nullptr;
    list->owner = owner;
    // With a capacity of 0 or less the list starts without an array, and the first added section
    // allocates it.
    if (capacity > 0) {
        list->entries = static_cast<ToolListEntry*>(
            Mem_Allocate(sizeof(ToolListEntry) * static_cast<size_t>(capacity), kMemZeroFill));
        if (!list->entries) {
            Mem_Free(list);
            return nullptr;
        }
        list->capacity = capacity;
    }
    return list;
}

void ToolList_Dispose(ToolList* list) {
    if (!list) return;
    // The list owns the section bytes, so they go before the array that points to them.
    for (int32_t i = 0; i < list->count; ++i) Mem_Free(list->entries[i].section);
    Mem_Free(list->entries);
    Mem_Free(list);
}

int32_t ToolList_Count(const ToolList* list) { return list ? list->count : 0; }

TnqErr ToolList_AddStoredSection(ToolList* list, uint8_t* section, uint32_t length) {
    constexpr TnqErr kOutOfMemory = 100;
    if (list->count == list->capacity) {
        // The capacity goes 0, 4, 8, 16; a list made with capacity 3 goes to 4 first.
        const int32_t grown = list->capacity < 4 ? 4 : list->capacity * 2;
        void* block = list->entries;
        if (!block) block = Mem_Allocate(sizeof(ToolListEntry) * static_cast<size_t>(grown), 0);
        else if (!Mem_Resize(&block, sizeof(ToolListEntry) * static_cast<size_t>(grown), 0)) block = nullptr;
        // No field of the list has changed yet, so after a failure its count and capacity still
        // hold and the section stays with the caller.
        if (!block) return kOutOfMemory;
        list->entries = static_cast<ToolListEntry*>(block);
        list->capacity = grown;
    }
    list->entries[list->count++] = ToolListEntry{section, length, 0};
    return 0;
}

// The pointer leads into the array, so it must not be kept across an add, which may resize the
// array.
const ToolListEntry* ToolList_Get(const ToolList* list, int32_t index) {
    return list && index >= 0 && index < list->count ? &list->entries[index] : nullptr;
}

void ToolList_ClearFlags(ToolList* list, int32_t index, uint32_t flags) {
    if (list && index >= 0 && index < list->count) list->entries[index].flags &= ~flags;
}

void ToolList_SetFlags(ToolList* list, int32_t index, uint32_t flags) {
    if (list && index >= 0 && index < list->count) list->entries[index].flags |= flags;
}

Bool ToolList_AnyChanged(const ToolList* list) {
    // A null list fails the loop condition at once and counts as unchanged.
    for (int32_t i = 0; list && i < list->count; ++i)
        if (list->entries[i].flags & (kToolFlagChanged | kToolFlagChangedScript)) return 1;
    return 0;
}
