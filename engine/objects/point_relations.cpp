// Compute procedures of the point relations that are not intersections:
// free points, midpoints, points on paths, end points of iterations, unit
// points, plotted points and points plotted at a value on a path.  The
// object core has set geomExists to 1 and, for rows that ask, checked that
// every parent exists; each procedure clears it when the point cannot be
// placed (keeping the last coordinates) and ends by refreshing geomBounds
// when the point exists.
#include <cmath>

#include "engine/base/units.h"
#include "engine/core/construct.h"
#include "engine/core/gobjlist.h"
#include "engine/objects/axis.h"
#include "engine/objects/coordsys.h"
#include "engine/objects/iterate.h"
#include "engine/objects/path.h"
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

// How a plotted point (relations 77..84) finds its two coordinates: each
// is a stored data-thread item or the value of a value parent.  Stored
// items are taken in order from item 0, value parents in order from parent
// 0, and the coordinate system follows the value parents.
struct PlotSource {
    uint32_t relation;
    Bool polar;         // (r, theta) instead of (X, Y)
    Bool firstMarked;   // the first coordinate is a value parent's
    Bool secondMarked;  // the second coordinate is a value parent's
};

constexpr PlotSource kPlotSources[] = {
    {kConstraintPlotFixedXFixedY, 0, 0, 0},
    {kConstraintPlotFixedXMarkedY, 0, 0, 1},
    {kConstraintPlotMarkedXFixedY, 0, 1, 0},
    {kConstraintPlotMarkedXMarkedY, 0, 1, 1},
    {kConstraintPlotFixedRhoFixedTheta, 1, 0, 0},
    {kConstraintPlotFixedRhoMarkedTheta, 1, 0, 1},
    {kConstraintPlotMarkedRhoFixedTheta, 1, 1, 0},
    {kConstraintPlotMarkedRhoMarkedTheta, 1, 1, 1},
};

const PlotSource* PlotSourceOf(uint32_t relation) {
    for (const PlotSource& row : kPlotSources)
        if (row.relation == relation) return &row;
    return nullptr;
}

// One coordinate of a plotted point: the next value parent or the next
// stored item; false when it is no finite real.
Bool PlotCoordinate(GObjRef obj, Bool marked, uint32_t* nextParent, uint32_t* nextItem, double* out) {
    if (marked) return Point_ReadFiniteValue(GObjList_GetItem(obj->parents, (*nextParent)++), out);
    *out = Point_ThreadReal(obj, (*nextItem)++);
    return std::isfinite(*out) ? 1 : 0;
}

}  // namespace

// Relation 0 also makes free texts and pictures, whose class data is not a
// point's: only a point's bounds follow its location.
void Point_ComputeFree(GObjRef obj, GObjRef const*, Bool) {
    if (obj->d.kind == kKindPoint) Finish(obj);
}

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

// The end point of an iteration takes the final iterated point of the
// iterated image, its first parent.  Its row does not ask that the image
// exist: the point follows the last run's final state of the source.
void Point_ComputeTerminalIteration(GObjRef obj, GObjRef const*, Bool) {
    RealPoint at = {0.0, 0.0};
    if (!Iterate_GetFinalPoint(GObjList_GetItem(obj->parents, 0), &at)) {
        obj->geomExists = 0;
        return;
    }
    Place(obj, at.x, at.y);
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
    if (relation == kConstraintUnitPointExternalSquare || relation == kConstraintUnitPointExternalRectangle) {
        // The y unit point of a system whose x axis is set by a length, or
        // the reverse: it lies on the other axis than its parent axis, at
        // that axis's unit length (64, a square grid) or at its own (65).
        RealPoint origin = {0.0, 0.0};
        double unitPixels = 0.0;
        Bool horizontal = 0;
        if (!Axis_GetUnitFrame(first, &origin, &unitPixels, &horizontal)) {
            obj->geomExists = 0;
            return;
        }
        const double d = relation == kConstraintUnitPointExternalSquare ? unitPixels : Point_ThreadReal(obj, 0);
        if (horizontal) {
            Place(obj, origin.x, origin.y - d);
        } else {
            Place(obj, origin.x + d, origin.y);
        }
        Finish(obj);
        return;
    }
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

// Plotted points: (X, Y) or (r, theta) in the units of the coordinate
// system C, mapped to pixels through C's origin and pixels per unit.  An
// angle from a value parent is in the sketch's angle unit; a stored one is
// in radians.  A coordinate that is no finite real, or a location that
// overflows, leaves the point absent at its last location.
void Point_ComputePlotted(GObjRef obj, GObjRef const*, Bool) {
    const PlotSource* source = PlotSourceOf(obj->d.relation);
    if (!source) {
        obj->geomExists = 0;
        return;
    }
    uint32_t nextParent = 0, nextItem = 0;
    double first = 0.0, second = 0.0;
    if (!PlotCoordinate(obj, source->firstMarked, &nextParent, &nextItem, &first) ||
        !PlotCoordinate(obj, source->secondMarked, &nextParent, &nextItem, &second)) {
        obj->geomExists = 0;
        return;
    }
    RealPoint origin = {0.0, 0.0}, unitPixels = {0.0, 0.0};
    if (!CoordSys_GetUnitFrame(GObjList_GetItem(obj->parents, nextParent), &origin, &unitPixels)) {
        obj->geomExists = 0;
        return;
    }
    double u = first, v = second;
    if (source->polar) {
        double theta = second;
        if (source->secondMarked) Units_AngleToRadians(&theta, Units_Current().angleUnit);
        u = first * std::cos(theta);
        v = first * std::sin(theta);
    }
    const double x = origin.x + unitPixels.x * u;
    const double y = origin.y - unitPixels.y * v;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        obj->geomExists = 0;
        return;
    }
    Place(obj, x, y);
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
