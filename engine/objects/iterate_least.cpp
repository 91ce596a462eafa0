#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/objects/iterate.h"

// Calculations are not in yet, so only points can be pre-images.
Bool Iterate_IsIterable(GObjRef obj) {
    return obj && obj->d.kind == kKindPoint &&
           (obj->d.relation == kConstraintFree || obj->d.relation == kConstraintPointOnPath);
}

// No iteration rule exists until the iteration kinds are in.
Bool Iterate_SelectionHasIteration(Bool) { return 0; }
