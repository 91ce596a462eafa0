/*
 * Answers questions about a grid object from its class data, its parent list and the hidden flags,
 * and shows or hides it together with its axes. The axis lookup serves both the visibility test
 * and the command that changes it.
 */
#include "engine/objects/coordsys.h"

#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/objects/classdata.h"

Bool CoordSys_GetUnitFrame(GObjRef obj, RealPoint* origin, RealPoint* unitPixels) {
    if (!obj || obj->d.kind != kKindGrid) return 0;
    const CoordSysData* c = CoordSys_Data(obj);
    if (origin) *origin = c->origin;
    if (unitPixels) *unitPixels = c->unitPixels;
    return 1;
}

void CoordSys_GetAxes(GObjRef obj, GObjRef* xAxis, GObjRef* yAxis) {
    // A null object counts as having no parents, so both outputs become null.
    const uint32_t count = obj ? GObjList_Count(obj->parents) : 0;
    if (xAxis) *xAxis = count > 0 ? GObjList_GetItem(obj->parents, 0) : nullptr;
    if (yAxis) *yAxis = count > 1 ? GObjList_GetItem(obj->parents, 1) : nullptr;
}

Bool CoordSys_GetPiUnits(GObjRef, Bool* xFlag, Bool* yFlag) {
    if (xFlag) *xFlag = 0;
    if (yFlag) *yFlag = 0;
    return 0;
}

Bool CoordSys_IsShown(GObjRef obj) {
    if (!obj) return 0;
    if (obj->d.hidden == 0) return 1;
    GObjRef xAxis = nullptr, yAxis = nullptr;
    CoordSys_GetAxes(obj, &xAxis, &yAxis);
    // Reached only with the grid hidden; a missing axis then means not shown.
    return xAxis && yAxis && xAxis->d.hidden == 0 && yAxis->d.hidden == 0;
}

void CoordSys_SetShown(GObjRef obj, Bool show) {
    if (!obj) return;
    const uint32_t state = show ? 0 : 1;
    GObjRef xAxis = nullptr, yAxis = nullptr;
    CoordSys_GetAxes(obj, &xAxis, &yAxis);
    GObj_ChangeHiddenState(obj, state, 1);
    // The axes must follow the grid, since two visible axes would still make CoordSys_IsShown
    // answer 1.
    if (xAxis) GObj_ChangeHiddenState(xAxis, state, 1);
    if (yAxis) GObj_ChangeHiddenState(yAxis, state, 1);
}

GObjRef CoordSys_Define(uint32_t, Bool, Bool, Bool, Bool, uint32_t, const double*, const double*) { return nullptr; }
