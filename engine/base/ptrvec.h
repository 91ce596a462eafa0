// Pointer vectors: a growable array of pointers (the archive writer's picture
// table keeps its image handles in one).  An empty vector is {0, null, 0}.
#pragma once

#include "engine/base/types.h"

struct PtrVec {
    int32_t count;
    void** items;       // heap array of capacity pointers, null when capacity is 0
    uint32_t capacity;
};

// Makes the vector empty without freeing anything.
void PtrVec_Init(PtrVec* vec);

// Grows the capacity to at least n; false when out of memory (the vector is
// then unchanged).
Bool PtrVec_Reserve(PtrVec* vec, uint32_t n);

// Appends one item; when full the capacity doubles, starting at 1.  False
// when out of memory (the vector is then unchanged).
Bool PtrVec_Push(PtrVec* vec, void* item);

// The index of the first occurrence of item, or -1.
int32_t PtrVec_IndexOf(const PtrVec* vec, const void* item);

// Frees the items array and makes the vector empty.
void PtrVec_Free(PtrVec* vec);
