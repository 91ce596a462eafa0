// A current sketch with the real point kind and its relations, and
// test-only stand-ins for the figures the points are built on:
//
//   segment, line, ray   kind 2, relations 2, 71, 72: StraightData from the two parent points
//   circle               kind 3, relation 3: centre parent 0, through parent 1
//   path rows            segment (class 0, t in [0, 1]) and circle (class 5,
//                        items cos, sin) with the slots points on paths use
//
// Loose parents for the intersection tables are made with their class data
// filled in by hand (MakeStraight, MakeCircle, MakeArc, MakeStraightArc,
// MakePolygon) and are never recomputed.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "engine/base/geom.h"
#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/objects/classdata.h"
#include "engine/objects/path.h"
#include "engine/objects/point.h"
#include "tests/support/sketch_support.h"

namespace figure_test {

using testing_support::At;
using testing_support::BoxOf;
using testing_support::Drag;
using testing_support::FillStraight;
using testing_support::List;

// Registers simple straight, circle, arc and polygon kinds with compute procedures and path rows,
// then builds figures from them whose values can be worked out by hand. Build takes the full way:
// link with parents, store the thread reals, recompute, which reaches the compute procedures here
// or a point's own. The Make helpers skip that and write class data, bounds and geomExists
// themselves. The path rows tie points to figures, since the items that closestPoint and
// valueToItems write are the thread reals that placePoint reads back.
inline void TestStraightCompute(GObjRef obj, GObjRef const* parents, Bool) {
    FillStraight(obj, At(parents[0]), At(parents[1]));
    if (Straight_Data(obj)->d.x == 0.0 && Straight_Data(obj)->d.y == 0.0) obj->geomExists = 0;
}

// Leaves geomExists to the caller: the compute procedure clears it for a zero radius, while
// MakeCircle sets it. A centre of (3, 4) with radius 5 gives bounds from (-2, -1) to (8, 9).
inline void FillCircle(GObjRef obj, RealPoint centre, double radius) {
    CircleData* c = Circle_Data(obj);
    c->centre = centre;
    c->radius = radius;
    obj->geomBounds = BoxOf({centre.x - radius, centre.y - radius}, {centre.x + radius, centre.y + radius});
}

inline void TestCircleCompute(GObjRef obj, GObjRef const* parents, Bool) {
    const RealPoint c = At(parents[0]), p = At(parents[1]);
    FillCircle(obj, c, std::hypot(p.x - c.x, p.y - c.y));
    // The flag is only cleared here; for a good circle it keeps the value it had on entry.
    if (Circle_Data(obj)->radius == 0.0) obj->geomExists = 0;
}

// ---- Test path rows ----------------------------------------------------------------

inline void SegmentPlace(GObjRef path, GObjRef point) {
    const StraightData* s = Straight_Data(path);
    // The stored t is a fraction of the direction vector: with p0 (0, 0), d (8, 4) and t 0.25 the
    // point lands on (2, 1).
    const double t = Point_ThreadReal(point, 0);
    Point_Data(point)->x = s->p0.x + t * s->d.x;
    Point_Data(point)->y = s->p0.y + t * s->d.y;
    // The coordinates are written before this check, so a point past an end still has a position
    // but does not exist.
    if (t < 0.0 || t > 1.0) point->geomExists = 0;
}

inline Bool SegmentClosest(GObjRef path, const RealPoint* q, RealPoint* out, double* t, PathItems* items) {
    const StraightData* s = Straight_Data(path);
    const double u = Geom_ProjectPointOnLine(*q, out, s->p0, 1, 1, s->d.x, s->d.y);
    // Both outputs are optional. The one item of a segment is the parameter itself, so t and
    // items[0] are equal.
    if (t) *t = u;
    if (items) items[0] = u;
    return 1;
}

inline void SegmentValueToItems(GObjRef, const double* value, PathItems* items) { items[0] = *value; }

inline void SegmentPointAtValue(GObjRef path, const double* value, uint32_t* status, RealPoint* out) {
    const StraightData* s = Straight_Data(path);
    // A null value asks for the range of the parameter instead of a point: x and y carry its lower
    // and upper ends, 0 and 1.
    if (!value) {
        *status = 0;
        *out = {0.0, 1.0};
        return;
    }
    // Outside the range only the status is set; out keeps what it held, so callers have to look at
    // the status first.
    if (*value < 0.0 || *value > 1.0) {
        *status = 2;
        return;
    }
    *status = 0;
    *out = {s->p0.x + *value * s->d.x, s->p0.y + *value * s->d.y};
}

// Circle items: (cos, sin) of the angle counter-clockwise on the screen.
inline void CirclePlace(GObjRef path, GObjRef point) {
    // Screen y grows downwards, so the sine is subtracted. Items (0, 1) give the point straight
    // above the centre.
    const CircleData* c = Circle_Data(path);
    Point_Data(point)->x = c->centre.x + c->radius * Point_ThreadReal(point, 0);
    Point_Data(point)->y = c->centre.y - c->radius * Point_ThreadReal(point, 1);
}

inline Bool CircleClosest(GObjRef path, const RealPoint* q, RealPoint* out, double* t, PathItems* items) {
    const CircleData* c = Circle_Data(path);
    // The y difference is negated to match CirclePlace: a q 5 above the centre gives atan2(5, 0),
    // a quarter turn. A q exactly on the centre gives angle 0 and so the rightmost point of the
    // circle.
    const double angle = std::atan2(-(q->y - c->centre.y), q->x - c->centre.x);
    *out = {c->centre.x + c->radius * std::cos(angle), c->centre.y - c->radius * std::sin(angle)};
    if (t) *t = angle;
    if (items) {
        // The same order as CirclePlace reads them, cosine first; swapping them would mirror the
        // point.
        items[0] = std::cos(angle);
        items[1] = std::sin(angle);
    }
    return 1;
}

inline void CircleValueToItems(GObjRef, const double* value, PathItems* items) {
    items[0] = std::cos(*value);
    items[1] = std::sin(*value);
}

inline void RegisterTestPathRows() {
    PathClassRow segment{};
    // The number of items has to agree with what the functions of the row read and write: one
    // here, two for the circle.
    segment.parameterItems = 1;
    segment.placePoint = SegmentPlace;
    segment.closestPoint = SegmentClosest;
    segment.valueToItems = SegmentValueToItems;
    segment.pointAtValue = SegmentPointAtValue;
    Path_RegisterClass(kPathClassSegment, segment);
    // pointAtValue stays null in this row, so a test cannot ask the circle for points by value.
    PathClassRow circle{};
    circle.parameterItems = 2;
    circle.placePoint = CirclePlace;
    circle.closestPoint = CircleClosest;
    circle.valueToItems = CircleValueToItems;
    Path_RegisterClass(kPathClassCircle, circle);
}

// Runs as the polygon's disposeClassData, so the vertices given by MakePolygon go with the object
// and have to come from Mem_Allocate.
inline void FreePolygonArrays(GObjRef obj) {
    PolygonData* p = Polygon_Data(obj);
    Mem_Free(p->vertices);
    Mem_Free(p->ivertices);
    Mem_Free(p->edges);
}

inline void RegisterTestFigures() {
    // The size given for a kind has to be that of the struct which its accessor, such as
    // Straight_Data, returns.
    GObj_RegisterKind(kKindStraight, testing_support::StandInKind(sizeof(StraightData)));
    GObj_RegisterKind(kKindCircle, testing_support::StandInKind(sizeof(CircleData)));
    GObj_RegisterKind(kKindArc, testing_support::StandInKind(sizeof(ArcData)));
    GObjKindRow polygon = testing_support::StandInKind(sizeof(PolygonData));
    polygon.disposeClassData = FreePolygonArrays;
    GObj_RegisterKind(kKindPolygon, polygon);
    // One procedure serves all three relations, since the class data is the same; the genus chosen
    // in Straight tells them apart.
    for (uint32_t relation : {kConstraintSegment, kConstraintLine, kConstraintRay})
        Construct_RegisterRelationProcs(relation, TestStraightCompute, nullptr);
    Construct_RegisterRelationProcs(kConstraintCircleFromTwoPoints, TestCircleCompute, nullptr);
    RegisterTestPathRows();
}

class FigureFixture : public testing_support::SketchTest {
protected:
    void RegisterKinds() override {
        Point_Register();
        RegisterTestFigures();
    }

    // Allocated with relation, genus and parents, linked at the end; not
    // computed.
    static GObjRef NewLinked(uint32_t kind, uint32_t relation, uint32_t genus, std::initializer_list<GObjRef> parents) {
        GObjPersistent_InternalStruct t = testing_support::Template(relation);
        t.render.point.style = 2;
        GObjRef obj = testing_support::NewRecord(kind, t, genus, List(parents));
        if (obj) GObj_Link(obj, kNotListed);
        return obj;
    }

    static GObjRef Build(uint32_t kind, uint32_t relation, uint32_t genus, std::initializer_list<GObjRef> parents,
                         std::initializer_list<double> thread = {}) {
        GObjRef obj = NewLinked(kind, relation, genus, parents);
        if (!obj) return nullptr;
        // The thread reals have to be stored before the recompute, because placing a point on a
        // path reads them. With an empty list none are set.
        if (thread.size()) Point_SetThreadReals(obj, thread.begin(), static_cast<uint32_t>(thread.size()));
        GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    static GObjRef FreePoint(double x, double y) {
        GObjRef obj = NewLinked(kKindPoint, kConstraintFree, kGenusPoint, {});
        // With no parents, the coordinates are the point's own data, and they are set first so
        // that the recompute works from them.
        Point_Data(obj)->x = x;
        Point_Data(obj)->y = y;
        GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    static GObjRef Straight(uint32_t relation, GObjRef a, GObjRef b) {
        // A relation other than line or ray gets the segment genus.
        const uint32_t genus = relation == kConstraintLine  ? kGenusLine
                               : relation == kConstraintRay ? kGenusRay
                                                            : kGenusSegment;
        return Build(kKindStraight, relation, genus, {a, b});
    }

    static GObjRef Circle(GObjRef centre, GObjRef through) {
        return Build(kKindCircle, kConstraintCircleFromTwoPoints, kGenusCircle, {centre, through});
    }

    static GObjRef Point(uint32_t relation, std::initializer_list<GObjRef> parents,
                         std::initializer_list<double> thread = {}) {
        // The genus comes from the relation's row in the construction table, so callers give only
        // the relation.
        return Build(kKindPoint, relation, Construct_Row(relation).resultGenus, parents, thread);
    }

    // Loose parents with their class data set by hand.
    static GObjRef MakeStraight(int32_t shape, RealPoint p0, RealPoint p1) {
        // The shape is used directly as the genus, while the relation stays that of a segment even
        // for a line or ray. The parent list is empty, and TestStraightCompute would read two
        // parents, so a recompute has nothing to work from.
        GObjRef obj = NewLinked(kKindStraight, kConstraintSegment, static_cast<uint32_t>(shape), {});
        FillStraight(obj, p0, p1);
        obj->geomExists = 1;
        return obj;
    }

    static GObjRef MakeCircle(RealPoint centre, double radius) {
        GObjRef obj = NewLinked(kKindCircle, kConstraintCircleFromTwoPoints, kGenusCircle, {});
        FillCircle(obj, centre, radius);
        obj->geomExists = 1;
        return obj;
    }

    // An arc from angle a0 clockwise on the screen to a1 (radians).
    static GObjRef MakeArc(RealPoint centre, double radius, double a0, double a1, int32_t orientation) {
        GObjRef obj = NewLinked(kKindArc, kConstraintArcOnCircle, kGenusArc, {});
        ArcData* a = Arc_Data(obj);
        a->centre = centre;
        a->radius = radius;
        a->a0 = a0;
        a->a1 = a1;
        a->orientation = orientation;
        // The sine is added here, the opposite of the circle's items, so growing angles run
        // clockwise on the screen. From 0 to a quarter turn the arc goes from the right of the
        // centre to below it.
        a->e0 = {centre.x + radius * std::cos(a0), centre.y + radius * std::sin(a0)};
        a->e1 = {centre.x + radius * std::cos(a1), centre.y + radius * std::sin(a1)};
        a->pseudoStart = Geom_PseudoAngle(centre, a->e0);
        a->pseudoEnd = Geom_PseudoAngle(centre, a->e1);
        // A full turn is 8 in pseudo-angles. Adding it when the end is smaller keeps the end at or
        // after the start: 6 and 1 become 6 and 9, an interval that passes through zero.
        if (a->pseudoEnd < a->pseudoStart) a->pseudoEnd += 8.0;
        // These are the bounds of the whole circle, so they can be larger than the arc itself.
        obj->geomBounds = BoxOf({centre.x - radius, centre.y - radius}, {centre.x + radius, centre.y + radius});
        obj->geomExists = 1;
        return obj;
    }

    static GObjRef MakeStraightArc(RealPoint p0, RealPoint p1) {
        GObjRef obj = NewLinked(kKindArc, kConstraintArc3Points, kGenusArc, {});
        ArcData* a = Arc_Data(obj);
        // An arc with orientation 0 is a straight piece, and its fields are reused: centre holds
        // p0, radius the x of p1 and a0 its y. For p1 (7, 3) the radius is 7 and a0 is 3.
        a->centre = p0;
        a->radius = p1.x;
        a->a0 = p1.y;
        a->orientation = 0;
        obj->geomBounds = BoxOf(p0, p1);
        obj->geomExists = 1;
        return obj;
    }

    static GObjRef MakePolygon(std::initializer_list<RealPoint> vertices) {
        GObjRef obj = NewLinked(kKindPolygon, kConstraintPolygonFromPoints, kGenusPolygon, {});
        PolygonData* p = Polygon_Data(obj);
        // The count is 16 bits wide, so a list may hold at most 65535 vertices.
        p->vertexCount = static_cast<uint16_t>(vertices.size());
        p->vertices = static_cast<RealPoint*>(Mem_Allocate(vertices.size() * sizeof(RealPoint), kMemZeroFill));
        INT_Rect box;
        // The union starts from an empty rectangle and grows by one vertex at a time; with no
        // vertices the bounds stay empty.
        INT_SetEmptyRect(&box);
        uint32_t i = 0;
        for (RealPoint v : vertices) {
            p->vertices[i++] = v;
            const INT_Rect one = BoxOf(v, v);
            INT_UnionRect(&one, &box);
        }
        obj->geomBounds = box;
        obj->geomExists = 1;
        return obj;
    }
};

}  // namespace figure_test
