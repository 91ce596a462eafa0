// The circle class's sampled instances (image class 2): a circle placed at
// each CircleSample of its owner.
#include "engine/base/intgeom.h"
#include "engine/core/gobj.h"
#include "engine/objects/circle.h"
#include "engine/objects/classdata.h"
#include "engine/objects/instances.h"

namespace {

// Copies the sample out of the byte buffer first, then fills the class data and bounds directly. A
// sample that does not exist returns 0 before any write, so the circle keeps its earlier geometry.
Bool PlaceCircle(GObjRef circle, const uint8_t* bytes) {
    const CircleSample copy = Instances_Sample<CircleSample>(bytes);
    const CircleSample* sample = &copy;
    if (!sample->exists) return 0;
    CircleData* d = Circle_Data(circle);
    d->centre = sample->centre;
    d->radius = sample->radius;
    // INT_Point takes y before x, so the vertical coordinate goes first.
    d->icentre = {INT_RoundToCoord(sample->centre.y), INT_RoundToCoord(sample->centre.x)};
    d->iradius = INT_RoundToInt16(sample->radius);
    circle->geomBounds = sample->geomBounds;
    return 1;
}

}  // namespace

void Circle_DrawSampledInstances(GCtx* context, GObjRef owner, int32_t mode) {
    Instances_Draw(context, owner, mode, PlaceCircle, sizeof(CircleData), sizeof(CircleSample));
}
