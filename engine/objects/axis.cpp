/*
 * Gives other code guarded read access to an axis's class data: one function checks the object,
 * the other copies out its frame only after that check.
 */
#include "engine/objects/axis.h"

#include "engine/core/gobj.h"
#include "engine/objects/classdata.h"

Bool Axis_HasData(GObjRef obj) {
    // The size test stops reads beyond a smaller registered record.
    return obj && obj->d.kind == kKindAxis &&
                   GObj_KindRow(kKindAxis).instanceSize >= sizeof(GObjectStruct) + sizeof(AxisData)
               ? 1
               : 0;
}

Bool Axis_GetUnitFrame(GObjRef axis, RealPoint* origin, double* unitPixels, Bool* isHorizontal) {
    if (!Axis_HasData(axis)) return 0;
    const AxisData* a = Axis_Data(axis);
    if (origin) *origin = a->origin;
    if (unitPixels) *unitPixels = a->unitPixels;
    if (isHorizontal) *isHorizontal = a->isHorizontal ? 1 : 0;
    return 1;
}
