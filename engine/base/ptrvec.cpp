/*
 * Appends pointers to one heap block that PtrVec_Push has PtrVec_Reserve enlarge; the vector owns
 * the block, not what the items point to.
 */
#include "engine/base/ptrvec.h"

#include "engine/base/mem.h"

void PtrVec_Init(PtrVec* vec) {
    vec->count = 0;
    vec->items = nullptr;
    vec->capacity = 0;
}

Bool PtrVec_Reserve(PtrVec* vec, uint32_t n) {
    if (n <= vec->capacity) return 1;
    // The count is signed 32 bits: never hold more than it can count.
    if (n > INT32_MAX) return 0;
    // Resizing goes through a local copy, and the fields change only on success.
    void* items = vec->items;
    if (items) {
        if (!Mem_Resize(&items, sizeof(void*) * size_t{n}, 1)) return 0;
    } else {
        items = Mem_Allocate(sizeof(void*) * size_t{n}, 0);
        if (!items) return 0;
    }
    vec->items = static_cast<void**>(items);
    vec->capacity = n;
    return 1;
}

Bool PtrVec_Push(PtrVec* vec, void* item) {
    if (static_cast<uint32_t>(vec->count) >= vec->capacity) {
        // Capacity runs 0, 1, 2, 4 and so on up to INT32_MAX; there the clamp leaves grown equal
        // to capacity, and the push fails.
        uint64_t grown = vec->capacity == 0 ? 1 : uint64_t{vec->capacity} * 2;
        if (grown > INT32_MAX) grown = INT32_MAX;
        if (grown <= vec->capacity || !PtrVec_Reserve(vec, static_cast<uint32_t>(grown))) return 0;
    }
    vec->items[vec->count++] = item;
    return 1;
}

int32_t PtrVec_IndexOf(const PtrVec* vec, const void* item) {
    for (int32_t i = 0; i < vec->count; ++i)
        if (vec->items[i] == item) return i;
    return -1;
}

void PtrVec_Free(PtrVec* vec) {
    Mem_Free(vec->items);
    PtrVec_Init(vec);
}
