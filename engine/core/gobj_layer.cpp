// The drawing layers of a sketch.
//
// Each of the layers 0..11 is a circular doubly linked ring through the
// objects' u.layer words; Sketch.drawingLayerHead[layer] is the ring's first
// object, drawn first (underneath), and the last object is the head's
// previous one:
//
//   head -> a -> b -> c -> (head)      drawn head, a, b, c
//
// An object in no layer has both words kNotListed.  Where a new object goes
// in its ring depends on its kind: points and straight objects keep the
// ones that must stay on top (points that come last, segments) in a
// trailing run, and the ordered layer 1 sorts by layerOrder.

#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/objects/locus.h"

namespace {

Bool InRing(GObjRef obj) { return obj->u.layer.next != kNotListed; }

GObjRef Next(GObjRef obj) { return obj->u.layer.next; }
GObjRef Previous(GObjRef obj) { return obj->u.layer.previous; }

// Links obj into the ring just before `at`.
void InsertBefore(GObjRef obj, GObjRef at) {
    GObjRef before = Previous(at);
    obj->u.layer.previous = before;
    obj->u.layer.next = at;
    before->u.layer.next = obj;
    at->u.layer.previous = obj;
}

// Inserts obj before the trailing run of objects that satisfy inRun (at the
// end when there is none); when the run takes in the head, obj becomes the
// new head.
template <typename InRun>
void InsertBeforeTrailingRun(GObjRef* head, GObjRef obj, InRun inRun) {
    GObjRef at = Previous(*head);  // the last object
    while (at != *head && inRun(at)) at = Previous(at);
    if (at == *head && inRun(at)) {
        InsertBefore(obj, *head);
        *head = obj;
        return;
    }
    InsertBefore(obj, Next(at));
}

Bool IsSegment(GObjRef obj) { return Genus_IsA(obj->d.genus, kGenusSegment); }
Bool IsRay(GObjRef obj) { return Genus_IsA(obj->d.genus, kGenusRay); }
Bool ComesLast(GObjRef obj) { return Construct_HasFlag(obj->d.relation, kConstraintFlagPointsLast); }

void InsertOrdered(GObjRef* head, GObjRef obj) {
    GObjRef last = Previous(*head);
    if (obj->d.layerOrder == kLayerOrderUnassigned) obj->d.layerOrder = last->d.layerOrder + 1;
    const int64_t order = obj->d.layerOrder;
    if (order <= (*head)->d.layerOrder) {
        InsertBefore(obj, *head);
        *head = obj;
    } else if (order >= last->d.layerOrder) {
        InsertBefore(obj, *head);  // before the head is after the last
    } else {
        GObjRef at = *head;
        while (at->d.layerOrder <= order) at = Next(at);  // ends at the last, whose order is larger
        InsertBefore(obj, at);
    }
}

}  // namespace

uint32_t GObj_GetDrawingLayer(GObjRef obj) {
    const uint32_t layer = GObj_KindRow(obj->d.kind).drawingLayer;
    if (layer != kLayerPerObject) return layer;
    if (obj->d.kind == kKindSampledCurve) return Locus_GetDrawingLayer(obj);
    if (obj->d.kind == kKindIteratedImage) {
        GObjRef first = GObjList_GetItem(obj->parents, 0);
        if (!first) return kLayerPerObject;
        uint32_t derived = GObj_GetDrawingLayer(first);
        GObj_MapDerivedLayer(&derived, first->d.kind == kKindPoint);
        return derived;
    }
    return kLayerPerObject;
}

void GObj_MapDerivedLayer(uint32_t* layer, Bool flag) {
    if (*layer == 5) {
        *layer = 2;
    } else if (*layer == 11) {
        *layer = flag ? 10 : 5;
    }
}

Bool GObj_LayerIsOrdered(GObjRef obj) { return GObj_GetDrawingLayer(obj) == kOrderedDrawingLayer; }

void GObj_InsertInLayer(GObjRef obj) {
    Sketch* sketch = Sketch_GetCurrent();
    const uint32_t layer = GObj_GetDrawingLayer(obj);
    if (!sketch || layer >= kDrawingLayerCount || InRing(obj)) return;
    GObjRef* head = &sketch->drawingLayerHead[layer];
    const Bool ordered = layer == kOrderedDrawingLayer;
    if (!*head) {
        if (ordered && obj->d.layerOrder == kLayerOrderUnassigned) obj->d.layerOrder = 0;
        obj->u.layer.previous = obj;
        obj->u.layer.next = obj;
        *head = obj;
        return;
    }
    switch (obj->d.kind) {
    case kKindStraight:
        if (IsSegment(obj)) {
            InsertBefore(obj, *head);
        } else if (IsRay(obj)) {
            InsertBeforeTrailingRun(head, obj, IsSegment);
        } else {
            InsertBefore(obj, *head);
            *head = obj;
        }
        return;
    case kKindPoint:
        if (ComesLast(obj)) {
            InsertBefore(obj, *head);
        } else if (obj->d.relation == kConstraintFree) {
            InsertBeforeTrailingRun(head, obj, ComesLast);
        } else {
            InsertBefore(obj, *head);
            *head = obj;
        }
        return;
    default:
        if (ordered) {
            InsertOrdered(head, obj);
        } else {
            InsertBefore(obj, *head);
            *head = obj;
        }
        return;
    }
}

void GObj_RemoveFromLayer(GObjRef obj) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!InRing(obj)) return;
    GObjRef next = Next(obj);
    const Bool alone = next == obj;
    if (!alone) {
        Previous(obj)->u.layer.next = next;
        next->u.layer.previous = Previous(obj);
    }
    // The ring is found by its members, not by the object's layer now: a
    // derived layer may have changed since the object was inserted.
    if (sketch) {
        for (int layer = 0; layer < kDrawingLayerCount; ++layer) {
            if (sketch->drawingLayerHead[layer] == obj) sketch->drawingLayerHead[layer] = alone ? nullptr : next;
            if (sketch->drawingLayerLastHit[layer] == obj) sketch->drawingLayerLastHit[layer] = nullptr;
        }
    }
    obj->u.layer.previous = kNotListed;
    obj->u.layer.next = kNotListed;
}

void GObj_Relayer(GObjRef obj) {
    GObj_RemoveFromLayer(obj);
    GObj_InsertInLayer(obj);
}
