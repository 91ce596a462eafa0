// Real geometry: points, lines and circles in doubles.
//
// Real geometry is computed in sketch pixels with y growing downward, so an
// angle measured with atan2(dy, dx) turns clockwise on screen; the angle
// about a circle's centre is taken with -dy to count counter-clockwise.
// A real point is { x, y }, unlike INT_Point { y, x }.
//
// Straight objects meet the intersection procedures as a GeomLine and a
// shape genus that says where the line is bounded:
//
//   p0 ------------- p1 - - - - ->     d = p1 - p0, parameter t: p0 + t·d
//   t = 0            t = 1
//
//   kGeomShapeLine     12  unbounded
//   kGeomShapeRay      13  bounded at p0 (t >= 0)
//   kGeomShapeSegment  14  bounded at p0 and p1 (0 <= t <= 1)
//   any other value counts as unbounded.
//
// Circles and arcs meet them as a GeomCircle, a plain description that the
// object layer fills from a circle or arc record.  An arc's span is kept in
// pseudo-angles (Geom_PseudoAngle), a cheap monotone stand-in for the
// direction angle in [0, 8):
//
//          6            0 right, 2 down, 4 left, 6 up (y grows downward)
//      4 --+-- 0/8      A position is on the span [start, end] when its
//          2            pseudo-angle, plus 8 if below start, is at most end;
//                       so end may exceed 8 for a span that crosses 0.
//
// Nothing here knows an object: the kinds turn their class data into these
// records themselves (Straight_GetLine, the line record and shape of a
// straight object or the chord of a collinear arc; Circle_GetRecord;
// Polygon_RayHit, a ray against a polygon object over
// Geom_RayHitPolygonVertices), and Geom_MakeCircleRecord makes a bare
// circle record.
//
// No procedure here reports an error code: degenerate input answers false
// and leaves the outputs it has not written untouched.  The outputs of the
// procedures that answer (a Bool or a parameter) may be null pointers when
// the caller does not want that value.
#pragma once

#include "engine/base/types.h"

// ---- Types ----------------------------------------------------------------

enum : int32_t {
    kGeomShapeLine = 12,
    kGeomShapeRay = 13,
    kGeomShapeSegment = 14,
};

struct GeomLine {
    RealPoint p0;
    RealPoint p1;
    double dx, dy;  // d = p1 - p0
    double slope;   // dy / dx; 0 when dx is 0 (a vertical line)
};

struct GeomCircle {
    RealPoint centre;
    double radius;
    Bool isArc;           // test intersections against the span below
    int32_t orientation;  // +1 or -1 for an arc, +1 for a circle
    double spanStart;     // pseudo-angles about the centre, start <= end
    double spanEnd;
};

// ---- Basics ---------------------------------------------------------------

Bool Geom_PointsEqual(RealPoint a, RealPoint b);

// Sorts pair[0], pair[1] ascending; true when they differ.
Bool Geom_OrderPair(double pair[2]);

// The fractional part in [0, 1) (-0.25 gives 0.75).
double Geom_FracPart(double v);

// Euclid's algorithm on signed values; 0 when either is 0.
int32_t Geom_Gcd(int32_t a, int32_t b);

// The pseudo-angle in [0, 8) of the direction from centre to p; 0 when p is
// the centre.
double Geom_PseudoAngle(RealPoint centre, RealPoint p);

// Whether a pseudo-angle lies on the span from start to end.
Bool Geom_PseudoAngleInSpan(double pseudoAngle, double spanStart, double spanEnd);

// ---- Clipping and rays ----------------------------------------------------

// Clips the segment in place to r; false when no part lies in r.
Bool Geom_ClipSegmentToRect(RealPoint* p0, RealPoint* p1, const INT_Rect* r);

// Where the ray from p0 through p1 leaves r; true when that point lies on r.
// False, out untouched, when p0 = p1.
Bool Geom_RayExitPoint(RealPoint p0, RealPoint p1, const INT_Rect* r, RealPoint* out);

// The same with the line's slope given, as an INT_Point rounded and clamped
// to -30000 .. 30000 (INT_RoundToCoord).
Bool Geom_RayExitPointInt(RealPoint p0, RealPoint p1, double slope, const INT_Rect* r,
                          INT_Point* out);

// ---- Point against line ---------------------------------------------------

// Relates p to the directed line through a and b, measured at b:
//   side   0 on the line (within 0.0004), else the sign of (a - b) x (p - b)
//   param  of p's projection: 0 at b, 1 at a
//   cos, sin, angle  of the turn from (a - b) to (p - b); angle in (-pi, pi]
// False when the line (or p - b, for the angle) is degenerate.
Bool Geom_RelatePointToLine(RealPoint a, RealPoint b, RealPoint p, double* angleOut,
                            double* paramOut, double* cosOut, double* sinOut, int32_t* sideOut);

// The angle of Geom_RelatePointToLine, negated unless p lies on the line.
Bool Geom_ClockwiseAngleToPoint(RealPoint a, RealPoint b, RealPoint p, double* angleOut);

// Foot of the perpendicular from p onto origin + t·(dx, dy); answers t,
// clamped to 0 or 1 as asked.  A zero direction answers origin and 0.
double Geom_ProjectPointOnLine(RealPoint p, RealPoint* out, RealPoint origin, Bool clampStart,
                               Bool clampEnd, double dx, double dy);

// Whether p lies within the pick tolerance (hitTolerance, the sketch's
// Sketch_HitTolerance, plus half the pen width) of the infinite line
// through segment[0] and segment[1].
Bool Geom_PointNearLine(INT_Point p, const RealPoint segment[2], int32_t penWidth, double hitTolerance);

// Snaps the direction from anchor to *pInOut to a multiple of 15 degrees,
// keeping the distance.
void Geom_SnapDirection15(RealPoint anchor, RealPoint* pInOut);

// ---- Straight objects -----------------------------------------------------

void Geom_MakeLine(RealPoint p0, RealPoint p1, GeomLine* lineOut);

// The crossing of two straight objects; paramsOut = (t1, t2), each clamped
// to its object's ends when it lies just past them.
Bool Geom_IntersectLines(const GeomLine* l1, int32_t shape1, const GeomLine* l2, int32_t shape2,
                         RealPoint* pointOut, double paramsOut[2]);

// Whether two straight objects share an end point (p0 always counts, p1
// only for a segment); gives the shared point and each object's other end.
Bool Geom_LinesShareEndpoint(const GeomLine* l1, int32_t shape1, const GeomLine* l2, int32_t shape2,
                             RealPoint* far1Out, RealPoint* sharedOut, RealPoint* far2Out);

// The nearest point at which the ray meets an edge of the closed polygon of
// n vertices whose integer bounds are given.
Bool Geom_RayHitPolygonVertices(const GeomLine* ray, const RealPoint* vertices, int32_t n,
                                const INT_Rect* bounds, RealPoint* pointOut);

// ---- Circles --------------------------------------------------------------

// A bare circle record for the intersection procedures: the centre and
// radius, no span, orientation +1.
void Geom_MakeCircleRecord(RealPoint centre, GeomCircle* record, double radius);

// One intersection of a straight object with a circle or arc: the selector
// (+1 or -1) times the circle's orientation chooses the root with the
// smaller line parameter when 1, the larger otherwise.  paramsOut = (line
// parameter, angle of the point about the centre in [0, 2pi)).
Bool Geom_IntersectLineCircle(const GeomLine* line, int32_t shape, const GeomCircle* circle,
                              int32_t selector, RealPoint* pointOut, double paramsOut[2]);

// One intersection of two circles or arcs, chosen by the selector (1 or
// any other value).
Bool Geom_IntersectCircles(const GeomCircle* c1, const GeomCircle* c2, int32_t selector,
                           RealPoint* pointOut);
