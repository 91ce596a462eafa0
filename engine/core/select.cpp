/*
 * Edits and walks the current sketch's selection, so every call here needs the right sketch made
 * current first and does nothing, or answers empty, without one. Links run one way only:
 * Sel_DeselectObject walks from the head to find the predecessor, and Sel_Unlink does the actual
 * removal with it. Callers that already know the predecessor can go straight to Sel_Unlink.
 */
#include "engine/core/select.h"

#include "engine/commands/uic.h"
#include "engine/core/sketch.h"

namespace {

void MarkSelectionGroups() {
    if (Sketch_CurrentIsFront()) UIC_InvalidateGroups(kSelectionGroupsMask);
}

}  // namespace

void Sel_SelectObject(GObjRef obj) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !obj || Sel_IsSelected(obj)) return;
    obj->nextSelGObj = sketch->firstSelGObj;
    sketch->firstSelGObj = obj;
    MarkSelectionGroups();
    GObj_UnionBounds(&sketch->dirtyRect, obj);
    ++sketch->selectionStability;
    uint32_t layer = GObj_GetDrawingLayer(obj);
    // An object whose layer number lies outside the array is still selected, but no layer
    // remembers it as its last hit.
    if (layer < kDrawingLayerCount) sketch->drawingLayerLastHit[layer] = obj;
}

void Sel_DeselectObject(GObjRef obj) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !obj || !Sel_IsSelected(obj)) return;
    GObjRef predecessor = nullptr;
    GObjRef at = sketch->firstSelGObj;
    while (at && at != obj) {
        predecessor = at;
        at = at->nextSelGObj;
    }
    // Marked selected yet not in the list: leave the list alone rather than
    // unlink after an object that does not precede it.
    if (!at) return;
    Sel_Unlink(obj, predecessor);
}

// The predecessor is not checked. Null for an object that is not the head would make the list
// start after it and lose every object before it.
void Sel_Unlink(GObjRef obj, GObjRef predecessor) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !obj) return;
    if (predecessor)
        predecessor->nextSelGObj = obj->nextSelGObj;
    else
        sketch->firstSelGObj = obj->nextSelGObj;
    // Null would not do here: the oldest selected object links to null and still counts as
    // selected.
    obj->nextSelGObj = kNotListed;
    GObj_UnionBounds(&sketch->dirtyRect, obj);
    MarkSelectionGroups();
    ++sketch->selectionStability;
}

void Sel_DeselectAll() {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !sketch->firstSelGObj) return;
    MarkSelectionGroups();
    ++sketch->selectionStability;
    GObjRef obj = sketch->firstSelGObj;
    while (obj) {
        // The link is read first because the next line overwrites it.
        GObjRef next = obj->nextSelGObj;
        obj->nextSelGObj = kNotListed;
        GObj_UnionBounds(&sketch->dirtyRect, obj);
        obj = next;
    }
    sketch->firstSelGObj = nullptr;
    for (GObjRef& hit : sketch->drawingLayerLastHit) hit = nullptr;
}

uint32_t Sel_Count() {
    Sketch* sketch = Sketch_GetCurrent();
    uint32_t count = 0;
    if (sketch)
        for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) ++count;
    return count;
}

Bool Sel_GetList(uint32_t* countOut, GObjListHandle* handleOut, uint32_t spare) {
    Sketch* sketch = Sketch_GetCurrent();
    return GObjList_FromLinks(sketch ? sketch->firstSelGObj : nullptr, &GObjectStruct::nextSelGObj, countOut, handleOut,
                              spare);
}

GObjRef Sel_ChainSelection() {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return nullptr;
    // The last object's null link is copied too, so the chain ends itself whatever nextArg held
    // before.
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) obj->nextArg = obj->nextSelGObj;
    return sketch->firstSelGObj;
}
