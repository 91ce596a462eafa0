// The arc class's sampled instances (image class 4): an arc placed at each
// ArcSample of its owner.
#include "engine/base/intgeom.h"
#include "engine/core/gobj.h"
#include "engine/objects/arc.h"
#include "engine/objects/classdata.h"
#include "engine/objects/instances.h"

namespace {

// INT_Point takes y first, hence the swapped order.
INT_Point Rounded(RealPoint p) { return {INT_RoundToCoord(p.y), INT_RoundToCoord(p.x)}; }

// Answers 0 for a sample marked as not existing, before any field of the arc is touched; otherwise
// the stored geometry is copied as it stands, with no call to Arc_Refresh.
Bool PlaceArc(GObjRef arc, const uint8_t* bytes) {
    const ArcSample copy = Instances_Sample<ArcSample>(bytes);
    const ArcSample* sample = &copy;
    if (!sample->exists) return 0;
    ArcData* d = Arc_Data(arc);
    d->centre = sample->centre;
    d->radius = sample->radius;
    d->a0 = sample->a0;
    d->a1 = sample->a1;
    d->orientation = sample->orientation;
    d->e0 = sample->e0;
    d->e1 = sample->e1;
    d->icentre = sample->icentre;
    d->iradius = sample->iradius;
    // The sample holds no rounded ends, so they are derived here, unlike icentre and iradius,
    // which it stores.
    d->ie0 = Rounded(sample->e0);
    d->ie1 = Rounded(sample->e1);
    d->pseudoStart = sample->pseudoStart;
    d->pseudoEnd = sample->pseudoEnd;
    arc->geomBounds = sample->geomBounds;
    return 1;
}

}  // namespace

void Arc_DrawSampledInstances(GCtx* context, GObjRef owner, int32_t mode) {
    // Both sizes must match the types PlaceArc fills and reads.
    Instances_Draw(context, owner, mode, PlaceArc, sizeof(ArcData), sizeof(ArcSample));
}
