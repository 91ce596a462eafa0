// Keeping the object list in dependency order when parents change.
//
// The numbers in affectUs are list positions here (Depend_NumberInListOrder),
// counted from a block of fresh marks; a move renumbers exactly the objects
// it passes, within the block, so the numbers stay current through a whole
// run of moves.
#include "engine/core/depend.h"

#include "engine/base/mem.h"
#include "engine/core/sketch.h"

namespace {

// One object whose children are being reordered, and the next child to look at.
struct ReorderFrame {
    GObjRef obj;
    uint32_t next;
};

}  // namespace

void Depend_NumberInListOrder() {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return;
    // The positions are marks taken from the counter, never numbers below
    // it: setting the counter back to the count would let later walks hand
    // out marks that objects held by the history still carry.
    uint32_t count = 0;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) ++count;
    uint32_t n = Depend_NewMarks(count);
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) obj->affectUs = n++;
}

Bool Depend_MoveAfterLatestParent(GObjRef obj) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !obj || !GObj_IsLinked(obj)) return 0;
    GObjRef latest = nullptr;
    const uint32_t count = GObjList_Count(obj->parents);
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef parent = GObjList_GetItem(obj->parents, i);
        if (!parent || parent == obj || !GObj_IsLinked(parent)) continue;
        if (!latest || parent->affectUs > latest->affectUs) latest = parent;
    }
    if (!latest || obj->affectUs > latest->affectUs) return 0;
    const uint32_t oldNumber = obj->affectUs;
    GObjRef oldSuccessor = obj->nextGObj;
    GObj_MoveInList(obj, latest);
    // The objects passed move up one place; obj takes the last number.
    uint32_t n = oldNumber;
    for (GObjRef passed = oldSuccessor; passed; passed = passed->nextGObj) {
        passed->affectUs = n++;
        if (passed == obj) break;
    }
    ++sketch->SketchGraphStability;
    return 1;
}

void Depend_ReorderChildren(GObjRef obj) {
    if (!obj) return;
    // Depth first without the machine stack: a frame per object whose
    // children are being looked at.  The frames grow on the heap; when the
    // heap refuses, the deeper levels are reordered by recursion.
    constexpr uint32_t kInlineFrames = 32;
    ReorderFrame inlineFrames[kInlineFrames];
    ReorderFrame* frames = inlineFrames;
    uint32_t capacity = kInlineFrames;
    uint32_t depth = 0;
    frames[depth++] = {obj, 0};
    while (depth > 0) {
        ReorderFrame& top = frames[depth - 1];
        if (top.next >= GObjList_Count(top.obj->children)) {
            --depth;
            continue;
        }
        GObjRef child = GObjList_GetItem(top.obj->children, top.next++);
        if (!child || !Depend_MoveAfterLatestParent(child)) continue;
        if (depth == capacity) {
            auto* grown = static_cast<ReorderFrame*>(Mem_Allocate(sizeof(ReorderFrame) * capacity * 2, 0));
            if (!grown) {
                Depend_ReorderChildren(child);
                continue;
            }
            for (uint32_t i = 0; i < depth; ++i) grown[i] = frames[i];
            if (frames != inlineFrames) Mem_Free(frames);
            frames = grown;
            capacity *= 2;
        }
        frames[depth++] = {child, 0};
    }
    if (frames != inlineFrames) Mem_Free(frames);
}

void Depend_ReorderAfterParents(GObjRef obj, Bool moveSelf, Bool skipRenumber) {
    if (!obj) return;
    if (!skipRenumber) Depend_NumberInListOrder();
    if (moveSelf) Depend_MoveAfterLatestParent(obj);
    Depend_ReorderChildren(obj);
}
