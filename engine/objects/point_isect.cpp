// Closed-form intersection points (relations 9, 11..14 and 107) and the
// same-intersection test that lets construction reuse an existing point.
//
// Straight objects meet the geometry module as a line record and a shape
// genus; circles and arcs as a circle record, an arc carrying its span in
// pseudo-angles and its orientation.  A straight arc (three collinear
// points) is no circle: wherever a curve is expected it counts as the
// segment between its ends.
//
// Choice of the root.  Relations 11 and 12 take the line-circle root of
// index +1 and -1 (times the arc's orientation: the root with the smaller,
// or the larger, line parameter), each falling back to the other root so a
// segment that crosses a circle once gives that crossing to both.
// Relations 13 and 14 (s = +1, -1) do the same for two curves: a line and a
// curve try -s then s when the curve comes first, s then -s when the line
// does; two circles try s then -s.
#include <cmath>

#include "engine/base/geom.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobjlist.h"
#include "engine/objects/circle.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"

namespace {

struct Operand {
    Bool isCircle;
    GeomLine line;
    int32_t shape;
    GeomCircle circle;
};

Bool OperandOf(GObjRef obj, Operand* out) {
    if (Point_CircleOf(obj, &out->circle)) {
        out->isCircle = 1;
        return 1;
    }
    out->isCircle = 0;
    return Point_StraightLineOf(obj, &out->line, &out->shape);
}

Bool LineCircle(const Operand& line, const Operand& curve, int32_t first, RealPoint* out) {
    return Geom_IntersectLineCircle(&line.line, line.shape, &curve.circle, first, out, nullptr) ||
           Geom_IntersectLineCircle(&line.line, line.shape, &curve.circle, -first, out, nullptr);
}

Bool Lines(const Operand& a, const Operand& b, RealPoint* out) {
    return Geom_IntersectLines(&a.line, a.shape, &b.line, b.shape, out, nullptr);
}

// Relations 13 and 14.
Bool Curves(const Operand& a, const Operand& b, int32_t s, RealPoint* out) {
    if (!a.isCircle && !b.isCircle) return Lines(a, b, out);
    if (a.isCircle && !b.isCircle) return LineCircle(b, a, -s, out);
    if (!a.isCircle) return LineCircle(a, b, s, out);
    return Geom_IntersectCircles(&a.circle, &b.circle, s, out) || Geom_IntersectCircles(&a.circle, &b.circle, -s, out);
}

int32_t RootIndex(uint32_t relation) {
    return relation == kConstraintIntersection1 || relation == kConstraintIntersection1OfCurves ? 1 : -1;
}

void Conclude(GObjRef obj, Bool found, RealPoint at) {
    if (!found) {
        obj->geomExists = 0;
        return;
    }
    PointData* p = Point_Data(obj);
    p->x = at.x;
    p->y = at.y;
    Point_RefreshBounds(obj);
}

void ComputeIntersection(GObjRef obj, GObjRef const* parents) {
    RealPoint at = {0.0, 0.0};
    const Bool found = parents && Point_IntersectParents(obj->d.relation, parents[0], parents[1], &at);
    Conclude(obj, found, at);
}

}  // namespace

// ---- Geometry of the parents -------------------------------------------------------------

// Axes answer with their own shape (33), which the line intersections read
// as unbounded, like a line.
Bool Point_StraightLineOf(GObjRef obj, GeomLine* line, int32_t* shape) {
    return obj && Straight_GetLine(obj, line, shape, nullptr);
}

Bool Point_CircleOf(GObjRef obj, GeomCircle* circle) { return obj && Circle_GetRecord(obj, circle); }

Bool Point_IntersectParents(uint32_t relation, GObjRef a, GObjRef b, RealPoint* out) {
    if (!a || !b) return 0;
    switch (relation) {
    case kConstraintIntersection: {
        Operand la, lb;
        return Point_StraightLineOf(a, &la.line, &la.shape) && Point_StraightLineOf(b, &lb.line, &lb.shape) &&
               Lines(la, lb, out);
    }
    case kConstraintIntersection1:
    case kConstraintIntersection2: {
        Operand line, curve;
        if (!Point_StraightLineOf(a, &line.line, &line.shape) || !OperandOf(b, &curve)) return 0;
        if (!curve.isCircle) return Lines(line, curve, out);
        return LineCircle(line, curve, RootIndex(relation), out);
    }
    case kConstraintIntersection1OfCurves:
    case kConstraintIntersection2OfCurves: {
        Operand ca, cb;
        return OperandOf(a, &ca) && OperandOf(b, &cb) && Curves(ca, cb, RootIndex(relation), out);
    }
    case kConstraintInterRayPolgon_C: {
        Operand ray;
        if (!Point_StraightLineOf(a, &ray.line, &ray.shape) || b->d.kind != kKindPolygon) return 0;
        const PolygonData* polygon = Polygon_Data(b);
        if (!polygon->vertices || polygon->vertexCount == 0) return 0;
        return Geom_RayHitPolygonVertices(&ray.line, polygon->vertices, polygon->vertexCount, &b->geomBounds, out);
    }
    default:
        return 0;
    }
}

// ---- Compute procedures ----------------------------------------------------------------

void Point_ComputeLinesIntersection(GObjRef obj, GObjRef const* parents, Bool) { ComputeIntersection(obj, parents); }

void Point_ComputeLineCurveIntersection(GObjRef obj, GObjRef const* parents, Bool) {
    ComputeIntersection(obj, parents);
}

void Point_ComputeCurvesIntersection(GObjRef obj, GObjRef const* parents, Bool) { ComputeIntersection(obj, parents); }

void Point_ComputeRayPolygonIntersection(GObjRef obj, GObjRef const* parents, Bool) {
    ComputeIntersection(obj, parents);
}

// ---- Reuse of equal intersection points ---------------------------------------------------

Bool Point_IsSameIntersection(GObjRef pt, GObjRef a, GObjRef b, uint32_t relation) {
    if (!pt || !a || !b || !pt->geomExists || !a->geomExists || !b->geomExists) return 0;
    RealPoint at = {0.0, 0.0};
    switch (relation) {
    case kConstraintIntersection:
        return 1;
    case kConstraintIntersection1:
    case kConstraintIntersection2: {
        Operand line, curve;
        if (!OperandOf(b, &curve)) return 0;
        if (!curve.isCircle) return 1;  // two lines cross once
        if (!Point_StraightLineOf(a, &line.line, &line.shape)) return 0;
        // Only the relation's own root: the other one belongs to its twin.
        if (!Geom_IntersectLineCircle(&line.line, line.shape, &curve.circle, RootIndex(relation), &at, nullptr))
            return 0;
        break;
    }
    case kConstraintIntersection1OfCurves:
    case kConstraintIntersection2OfCurves: {
        Operand ca, cb;
        if (!OperandOf(a, &ca) || !OperandOf(b, &cb)) return 0;
        if (!ca.isCircle && !cb.isCircle) return 1;
        if (!Curves(ca, cb, RootIndex(relation), &at)) return 0;
        break;
    }
    default:
        return 0;
    }
    const PointData* p = Point_Data(pt);
    const double dx = at.x - p->x, dy = at.y - p->y;
    return dx * dx + dy * dy < kSameIntersectionSquared ? 1 : 0;
}
