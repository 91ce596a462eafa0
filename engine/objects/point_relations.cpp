// Compute procedures of the point relations that are not intersections:
// free points, midpoints, points on paths, unit points and points plotted
// at a value on a path.  The object core has set geomExists to 1 and, for
// rows that ask, checked that every parent exists; each procedure clears it
// when the point cannot be placed (keeping the last coordinates) and ends
// by refreshing geomBounds when the point exists.
#include <cmath>

#include "engine/core/constraint.h"
#include "engine/core/gobjlist.h"
#include "engine/objects/pathclass.h"
#include "engine/objects/point.h"

namespace {

void Finish(GObjRef obj) {
    if (obj->geomExists) Point_RefreshBounds(obj);
}

void Place(GObjRef obj, double x, double y) {
    PointData* p = Point_Data(obj);
    p->x = x;
    p->y = y;
}

}  // namespace

void Point_ComputeFree(GObjRef obj, GObjRef const*, Bool) { Finish(obj); }

// The mean of the parent straight object's two defining points.
void Point_ComputeMidpoint(GObjRef obj, GObjRef const* parents, Bool) {
    GObjRef segment = parents ? parents[0] : nullptr;
    if (!segment || (segment->d.kind != kKindStraight && segment->d.kind != kKindAxis)) {
        obj->geomExists = 0;
        return;
    }
    const StraightData* s = Straight_Data(segment);
    Place(obj, (s->p0.x + s->p1.x) / 2.0, (s->p0.y + s->p1.y) / 2.0);
    Finish(obj);
}

// The path places the point from the parameter items of its data thread;
// straights and sampled curves also decide whether it exists there.
void Point_ComputeOnPath(GObjRef obj, GObjRef const* parents, Bool) {
    GObjRef path = parents ? parents[0] : nullptr;
    const PathClassRow* row = path ? Path_ClassRow(path) : nullptr;
    if (!row || !row->placePoint) {
        obj->geomExists = 0;
        return;
    }
    row->placePoint(path, obj);
    Finish(obj);
}

// Unit points of a coordinate system, from the origin O and a unit
// distance d (y grows downward, so the vertical unit point is at O.y - d).
void Point_ComputeUnitPoint(GObjRef obj, GObjRef const* parents, Bool) {
    GObjRef first = parents ? parents[0] : nullptr;
    if (!first) {
        obj->geomExists = 0;
        return;
    }
    const uint32_t relation = obj->d.relation;
    if (relation == kConstraintHorizontalUnitPoint || relation == kConstraintVerticalUnitPoint) {
        const PointData* origin = Point_Data(first);
        const double d = Point_ThreadReal(obj, 0);
        if (relation == kConstraintHorizontalUnitPoint) {
            Place(obj, origin->x + d, origin->y);
        } else {
            Place(obj, origin->x, origin->y - d);
        }
        Finish(obj);
        return;
    }
    // 62 and 63: the other axis than the sibling unit point P, whose own
    // first parent is the origin.
    GObjRef originObj = GObjList_GetItem(first->parents, 0);
    if (!originObj || !originObj->geomExists) {
        obj->geomExists = 0;
        return;
    }
    const PointData* origin = Point_Data(originObj);
    const PointData* sibling = Point_Data(first);
    const Bool siblingVertical = first->d.relation == kConstraintVerticalUnitPoint;
    double d;
    if (relation == kConstraintUnitPointInternalSquare) {
        d = siblingVertical ? origin->y - sibling->y : sibling->x - origin->x;
    } else {
        d = Point_ThreadReal(obj, 0);
    }
    if (siblingVertical) {
        Place(obj, origin->x + d, origin->y);
    } else {
        Place(obj, origin->x, origin->y - d);
    }
    Finish(obj);
}

// Relation 110 reads the value from its first parent and the path from the
// second; 111 keeps the value as data-thread item 0 and has only the path.
void Point_ComputeValueOnPath(GObjRef obj, GObjRef const* parents, Bool) {
    const Bool fromValue = obj->d.relation == kConstraintPlotValueOnPath;
    double v = 0.0;
    if (!parents || (fromValue && !Point_ReadFiniteValue(parents[0], &v))) {
        obj->geomExists = 0;
        return;
    }
    if (!fromValue) v = Point_ThreadReal(obj, 0);
    GObjRef path = GObjList_GetItem(obj->parents, fromValue ? 1 : 0);
    const PathClassRow* row = path ? Path_ClassRow(path) : nullptr;
    if (!row || !row->pointAtValue) {
        obj->geomExists = 0;
        return;
    }
    uint32_t status = 1;
    RealPoint at = {0.0, 0.0};
    row->pointAtValue(path, &v, &status, &at);
    if (status != 0) {
        obj->geomExists = 0;
        return;
    }
    Place(obj, at.x, at.y);
    Finish(obj);
}
