#include "engine/objects/axis.h"

#include "engine/core/gobj.h"
#include "engine/objects/classdata.h"

Bool Axis_GetUnitFrame(GObjRef axis, RealPoint* origin, double* unitPixels, Bool* isHorizontal) {
    if (!axis || axis->d.kind != kKindAxis) return 0;
    const AxisData* a = Axis_Data(axis);
    if (origin) *origin = a->origin;
    if (unitPixels) *unitPixels = a->unitPixels;
    if (isHorizontal) *isHorizontal = a->isHorizontal ? 1 : 0;
    return 1;
}
