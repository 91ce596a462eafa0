// Custom tool lists: the tools a book (or a document of the tool folder)
// holds.
//
// Declared here so far: the least a book needs to keep its tools.  Until
// custom tools are defined and played, a tool is kept as the stored bytes
// of its document section (its compatibility record through its end
// chunk), read once and written back unchanged; the list counts them and
// keeps each tool's changed flags (1 and 4).
#pragma once

#include "engine/base/types.h"

struct ToolListEntry {
    uint8_t* section;   // Mem_Allocate'd bytes of the stored section
    uint32_t length;
    uint32_t flags;     // 1 and 4: changed since the last save
};

struct ToolList {
    void* owner;        // the book
    ToolListEntry* entries;
    int32_t count;
    int32_t capacity;
};

inline constexpr uint32_t kToolFlagChanged = 1;
inline constexpr uint32_t kToolFlagChangedScript = 4;

// A new empty list of the owner; null without memory.
ToolList* ToolList_New(void* owner, int32_t capacity);
void ToolList_Dispose(ToolList* list);
int32_t ToolList_Count(const ToolList* list);
// Takes the section bytes (Mem_Allocate'd) as the next tool; 100 (the
// bytes stay the caller's) without memory.
TnqErr ToolList_AddStoredSection(ToolList* list, uint8_t* section, uint32_t length);
const ToolListEntry* ToolList_Get(const ToolList* list, int32_t index);
void ToolList_ClearFlags(ToolList* list, int32_t index, uint32_t flags);
void ToolList_SetFlags(ToolList* list, int32_t index, uint32_t flags);
// Whether any tool carries flag 1 or 4.
Bool ToolList_AnyChanged(const ToolList* list);
