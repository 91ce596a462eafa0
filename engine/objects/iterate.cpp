/*
 * Recognises the image of a point under a one-map rule and reads the point's final state from that
 * image. The second query uses the first as its guard, so other objects' class data is not
 * misread.
 */
#include "engine/objects/iterate.h"

#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/objects/classdata.h"

Bool Iterate_IsPointChainImage(GObjRef obj) {
    if (!obj || obj->d.kind != kKindIteratedImage || GObjList_Count(obj->parents) < 2) return 0;
    GObjRef source = GObjList_GetItem(obj->parents, 0);
    GObjRef rule = GObjList_GetItem(obj->parents, 1);
    if (!source || source->d.kind != kKindPoint) return 0;
    if (!rule || rule->d.kind != kKindIterationRule) return 0;
    // The kind test above must come first, since this reads the class data as a rule's.
    return Iterate_RuleData(rule)->mapCount == 1 ? 1 : 0;
}

Bool Iterate_GetFinalPoint(GObjRef image, RealPoint* at) {
    if (!Iterate_IsPointChainImage(image)) return 0;
    const IteratedImageData* data = Iterate_ImageData(image);
    if (!data->sourceExists) return 0;
    if (at) *at = data->sourcePosition;
    return 1;
}
