// Shared parent-group states: the caches of relations that several objects
// compute from the same ordered parents (the two intersection points of
// one pair of curves share the intersection).
//
// One state is one block:
//
//   [SharedConstraintState][parents: count refs][nodes: count nodes]
//
// Node i stands for parents[i] and is linked at the head of that parent's
// SharedConstraintState_Node list, so every parent can find (and release)
// the states it takes part in.  Slot 0, the only slot, holds the owner's
// cache and one stability value per parent: the parent's
// constraintStability when the cache was last made valid.

#include "engine/core/construct.h"

#include <cstring>

#include "engine/base/mem.h"

struct SharedConstraintState;

struct SharedConstraintStateNode {
    SharedConstraintState* state;
    int32_t position;  // of the node's parent in state->parents
    SharedConstraintStateNode* previous;
    SharedConstraintStateNode* next;
};

struct SharedConstraintState {
    int32_t count;
    GObjRef* parents;
    SharedConstraintStateNode* nodes;
    const SharedCacheOwner* owner;
    uint32_t* stability;  // slot 0: count values, or null before the cache exists
    void* cache;          // slot 0
};

namespace {

size_t StateBytes(int32_t count) {
    return sizeof(SharedConstraintState) + size_t(count) * (sizeof(GObjRef) + sizeof(SharedConstraintStateNode));
}

Bool SameParents(const SharedConstraintState* state, const SharedParentsDesc* desc) {
    return state->count == desc->count &&
           std::memcmp(state->parents, desc->parents, size_t(desc->count) * sizeof(GObjRef)) == 0;
}

SharedConstraintState* FindState(const SharedParentsDesc* desc) {
    for (SharedConstraintStateNode* node = desc->parents[0]->SharedConstraintState_Node; node; node = node->next) {
        if (SameParents(node->state, desc)) return node->state;
    }
    return nullptr;
}

SharedConstraintState* NewState(const SharedParentsDesc* desc) {
    const int32_t count = desc->count;
    auto state = static_cast<SharedConstraintState*>(Mem_Allocate(StateBytes(count), kMemZeroFill));
    if (!state) return nullptr;
    state->count = count;
    state->parents = reinterpret_cast<GObjRef*>(state + 1);
    state->nodes = reinterpret_cast<SharedConstraintStateNode*>(state->parents + count);
    state->owner = desc->owner;
    std::memcpy(state->parents, desc->parents, size_t(count) * sizeof(GObjRef));
    for (int32_t i = 0; i < count; ++i) {
        SharedConstraintStateNode* node = &state->nodes[i];
        GObjRef parent = state->parents[i];
        node->state = state;
        node->position = i;
        node->previous = nullptr;
        node->next = parent->SharedConstraintState_Node;
        if (node->next) node->next->previous = node;
        parent->SharedConstraintState_Node = node;
    }
    return state;
}

void UnlinkNode(SharedConstraintStateNode* node) {
    GObjRef parent = node->state->parents[node->position];
    if (node->previous) {
        node->previous->next = node->next;
    } else {
        parent->SharedConstraintState_Node = node->next;
    }
    if (node->next) node->next->previous = node->previous;
    node->previous = node->next = nullptr;
}

void FreeState(SharedConstraintState* state) {
    for (int32_t i = 0; i < state->count; ++i) UnlinkNode(&state->nodes[i]);
    if (state->cache && state->owner && state->owner->dispose) state->owner->dispose(state->cache);
    Mem_Free(state->stability);
    Mem_Free(state);
}

}  // namespace

void* Construct_GetSharedCache(const SharedParentsDesc* desc, int32_t slot) {
    if (!desc || slot != 0 || desc->count <= 0 || !desc->parents || !desc->owner) return nullptr;
    SharedConstraintState* state = FindState(desc);
    if (!state) state = NewState(desc);
    if (!state) return nullptr;
    const int32_t count = state->count;
    if (!state->cache) {
        state->stability = static_cast<uint32_t*>(Mem_Allocate(size_t(count) * sizeof(uint32_t), kMemZeroFill));
        if (!state->stability) return nullptr;
        state->cache = state->owner->create ? state->owner->create(state->parents, count) : nullptr;
        if (!state->cache) {
            Mem_Free(state->stability);
            state->stability = nullptr;
            return nullptr;
        }
    }
    Bool stale = 0;
    for (int32_t i = 0; i < count && !stale; ++i) stale = state->stability[i] != state->parents[i]->constraintStability;
    if (stale) {
        if (state->owner->reset) state->owner->reset(state->cache, state->parents, count);
        for (int32_t i = 0; i < count; ++i) state->stability[i] = state->parents[i]->constraintStability;
    }
    return state->cache;
}

void Construct_MarkSharedStale(GObjRef obj) {
    for (SharedConstraintStateNode* node = obj->SharedConstraintState_Node; node; node = node->next) {
        if (node->state->stability) node->state->stability[node->position] = obj->constraintStability - 1;
    }
}

void GObj_ReleaseSharedStates(GObjRef obj) {
    while (SharedConstraintStateNode* node = obj->SharedConstraintState_Node) FreeState(node->state);
}
