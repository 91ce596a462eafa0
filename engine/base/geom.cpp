/*
 * Intersects, clips and projects lines, rays, segments, circles and arcs in doubles, and keeps no
 * state between calls. A line record made by Geom_MakeLine carries its direction and slope ready
 * for the intersection routines, while a separate shape argument says which of its ends are real
 * limits. Intersections are solved as parameters t along the line, 0 at p0 and 1 at p1, then
 * checked against those ends and, for arcs, against a span of pseudo-angles. A zero answer means
 * no result, and callers should then ignore the outputs, since some routines write them before
 * they fail. Tolerances differ by routine and are absolute sizes.
 */
#include "engine/base/geom.h"

#include <cmath>

#include "engine/base/constants.h"
#include "engine/base/intgeom.h"

namespace {

inline double Dist2(RealPoint a, RealPoint b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

inline RealPoint PointAt(const GeomLine* l, double t) { return {l->p0.x + t * l->dx, l->p0.y + t * l->dy}; }

// A ray and a segment both stop at p0, but only a segment also stops at p1. Any other shape value
// is unlimited both ways.
inline bool IsBoundedAtStart(int32_t shape) { return shape == kGeomShapeRay || shape == kGeomShapeSegment; }

}  // namespace

// ---- Basics ---------------------------------------------------------------

Bool Geom_PointsEqual(RealPoint a, RealPoint b) { return a.x == b.x && a.y == b.y; }

// Answers whether the two values differ, not whether a swap took place: (5, 2) becomes (2, 5) and
// gives 1, (2, 5) also gives 1, and (3, 3) gives 0.
Bool Geom_OrderPair(double pair[2]) {
    if (pair[0] > pair[1]) {
        const double t = pair[0];
        pair[0] = pair[1];
        pair[1] = t;
        return 1;
    }
    return pair[0] < pair[1];
}

double Geom_FracPart(double v) {
    // Counts up from the whole number below, so -2.25 gives 1 + 2 - 2.25 = 0.75. A negative whole
    // number, or one too tiny to change 1.0, lands on exactly 1.0; the next step brings that to 0
    // and keeps the result below 1.
    if (v < 0.0) v = 1.0 - std::ceil(v) + v;
    if (v >= 1.0) v -= std::floor(v);
    return v;
}

// Euclid's remainders keep C++ signs, so the result can be negative: (4, -2) gives -2. A zero
// input gives 0, not the other number, so test for it before dividing by the result.
int32_t Geom_Gcd(int32_t a, int32_t b) {
    if (a == 0 || b == 0) return 0;
    // In 64 bits: INT32_MIN % -1 overflows in 32.  Every value the loop
    // takes is one of the inputs or smaller in size, so the result fits.
    int64_t x = a, y = b;
    while (y != 0) {
        const int64_t r = x % y;
        x = y;
        y = r;
    }
    return static_cast<int32_t>(x);
}

// Maps a direction to 0..8 without trigonometry, two units to a quadrant, rising in the same order
// as the true angle. From the centre, (1, 0) gives 0, (1, 1) gives 1, (0, 1) gives 2, (-1, 0)
// gives 4 and (0, -1) gives 6. Values suit comparison only, as they aren't proportional to the
// angle between the multiples of 45 degrees.
double Geom_PseudoAngle(RealPoint centre, RealPoint p) {
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    const double adx = std::fabs(dx), ady = std::fabs(dy);
    if (adx == 0.0 && ady == 0.0) return 0.0;  // 0/0 below; the centre has no direction
    const double a = adx > ady ? ady / adx : 2.0 - adx / ady;
    if (dx >= 0.0) return dy >= 0.0 ? a : 8.0 - a;
    return dy > 0.0 ? 4.0 - a : 4.0 + a;
}

// A span that crosses direction 0 has an end above 8. For a span from 7 to 9, a pseudo-angle of
// 0.5 is lifted to 8.5 and counts as inside, while 3 becomes 11 and doesn't.
Bool Geom_PseudoAngleInSpan(double pseudoAngle, double spanStart, double spanEnd) {
    if (pseudoAngle < spanStart) pseudoAngle += 8.0;
    return pseudoAngle <= spanEnd;
}

// ---- Clipping and rays ----------------------------------------------------

Bool Geom_ClipSegmentToRect(RealPoint* p0, RealPoint* p1, const INT_Rect* r) {
    const RealPoint start = *p0;
    const double dx = p1->x - start.x, dy = p1->y - start.y;
    if (dx == 0.0 && dy == 0.0) {
        return start.x >= r->left && start.x <= r->right && start.y >= r->top && start.y <= r->bottom;
    }
    // Liang-Barsky: for each edge, p·t <= q keeps the inside.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {start.x - r->left, r->right - start.x, start.y - r->top, r->bottom - start.y};
    // The part still inside runs from t0 to t1 and each edge can only shrink it. From (-10, 5) to
    // (10, 5) with left edge 0, t = -10 / -20 = 0.5 raises t0, so the start moves to (0, 5).
    double t0 = 0.0, t1 = 1.0;
    for (int edge = 0; edge < 4; ++edge) {
        if (p[edge] == 0.0) {
            if (q[edge] < 0.0) return 0;  // parallel to this edge and outside it
            continue;
        }
        const double t = q[edge] / p[edge];
        if (p[edge] < 0.0) {
            if (t > t0) t0 = t;
        } else if (t < t1) {
            t1 = t;
        }
        if (t0 > t1) return 0;
    }
    // An end that needs no cut keeps its exact coordinates. Both new points are computed from the
    // saved start, so writing one can't disturb the other, and a rejected segment leaves both as
    // they were.
    if (t1 < 1.0) *p1 = RealPoint{start.x + t1 * dx, start.y + t1 * dy};
    if (t0 > 0.0) *p0 = RealPoint{start.x + t0 * dx, start.y + t0 * dy};
    return 1;
}

namespace {

// The real exit point of the ray from p0 through p1 (not equal) from r.
RealPoint RayExit(RealPoint p0, RealPoint p1, double slope, const INT_Rect* r) {
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    if (dy == 0.0) return {dx < 0.0 ? static_cast<double>(r->left) : static_cast<double>(r->right), p0.y};
    if (dx == 0.0) return {p0.x, dy < 0.0 ? static_cast<double>(r->top) : static_cast<double>(r->bottom)};
    // Tries the left or right side first and turns to top or bottom if that y falls outside. In a
    // 0..100 square, from (50, 50) through (60, 90), slope 4 gives y = 250 at x = 100, so y
    // becomes 100 and x = (100 + 150) / 4 = 62.5.
    const double intercept = p0.y - p0.x * slope;
    double x = p1.x < p0.x ? r->left : r->right;
    double y = intercept + slope * x;
    if (y < r->top || y > r->bottom) {
        y = p1.y < p0.y ? r->top : r->bottom;
        x = (y - intercept) / slope;
    }
    return {x, y};
}

inline bool OnRect(RealPoint p, const INT_Rect* r) {
    return p.x >= r->left && p.x <= r->right && p.y >= r->top && p.y <= r->bottom;
}

}  // namespace

// The exit point is written even when the answer is 0. That happens when the start lies outside
// and the ray misses the rectangle, so the computed point isn't on it.
Bool Geom_RayExitPoint(RealPoint p0, RealPoint p1, const INT_Rect* r, RealPoint* out) {
    if (Geom_PointsEqual(p0, p1)) return 0;
    const double dx = p1.x - p0.x;
    const double slope = dx != 0.0 ? (p1.y - p0.y) / dx : 0.0;
    const RealPoint exit = RayExit(p0, p1, slope, r);
    if (out) *out = exit;
    return OnRect(exit, r);
}

// The caller supplies the slope, which must be dy / dx of the same two points; for a vertical ray
// it isn't read. The rectangle test uses the unrounded point, so rounding can't change the answer.
Bool Geom_RayExitPointInt(RealPoint p0, RealPoint p1, double slope, const INT_Rect* r, INT_Point* out) {
    if (Geom_PointsEqual(p0, p1)) return 0;
    const RealPoint exit = RayExit(p0, p1, slope, r);
    if (out) *out = INT_Point{INT_RoundToCoord(exit.y), INT_RoundToCoord(exit.x)};
    return OnRect(exit, r);
}

// ---- Point against line ---------------------------------------------------

Bool Geom_RelatePointToLine(RealPoint a, RealPoint b, RealPoint p, double* angleOut, double* paramOut,
                            double* cosOut, double* sinOut, int32_t* sideOut) {
    // Below this size a cross product, squared length or dot product counts as 0.
    constexpr double kRelateTolerance = 0.0004;
    // Both vectors start at b, so b is the vertex of the angle and the parameter runs from 0 at b
    // to 1 at a.
    const double ux = a.x - b.x, uy = a.y - b.y;
    const double wx = p.x - b.x, wy = p.y - b.y;
    const double cross = ux * wy - uy * wx;
    const double dot = ux * wx + uy * wy;
    const double len2 = ux * ux + uy * uy;

    // Outputs are filled in the order side, parameter, cosine and sine, angle, and a degenerate
    // input fails only at the first requested one it makes undefined. With a equal to b, asking
    // for the side alone still succeeds and gives 0.
    if (sideOut) *sideOut = (cross > -kRelateTolerance && cross < kRelateTolerance) ? 0 : cross > 0.0 ? 1 : -1;
    if (paramOut) {
        // The tolerance is on the squared length, so a and b closer than 0.02 count as one point.
        if (len2 > -kRelateTolerance && len2 < kRelateTolerance) return 0;
        *paramOut = dot / len2;
    }
    if (cosOut || sinOut) {
        // This sum equals the product of the two squared lengths, so its root scales dot and cross
        // to cosine and sine without measuring either vector separately.
        const double r2 = dot * dot + cross * cross;
        if (r2 > -kRelateTolerance && r2 < kRelateTolerance) return 0;
        const double r = std::sqrt(r2);
        if (cosOut) *cosOut = dot / r;
        if (sinOut) *sinOut = cross / r;
    }
    if (angleOut) {
        double angle;
        if (std::fabs(dot) < kRelateTolerance) {
            if (std::fabs(cross) < kRelateTolerance) return 0;
            angle = cross > 0.0 ? tnq::kHalfPi : -tnq::kHalfPi;
        } else if (std::fabs(cross) >= kRelateTolerance) {
            angle = std::atan(cross / dot);
            // atan covers only half a turn, so a negative dot needs a half turn more, signed by
            // cross. With cross 1 and dot -1, atan gives -pi/4 and the result is 3pi/4.
            if (dot < 0.0) angle += cross >= 0.0 ? tnq::kPi : -tnq::kPi;
        } else {
            angle = dot >= 0.0 ? 0.0 : tnq::kPi;  // on the line: never -pi
        }
        *angleOut = angle;
    }
    return 1;
}

Bool Geom_ClockwiseAngleToPoint(RealPoint a, RealPoint b, RealPoint p, double* angleOut) {
    double angle;
    int32_t side;
    if (!Geom_RelatePointToLine(a, b, p, &angle, nullptr, nullptr, nullptr, &side)) return 0;
    // On the line the angle is 0 or pi and is kept as it is; negating it would turn pi into -pi.
    // Off the line the sign is flipped.
    if (angleOut) *angleOut = side == 0 ? angle : -angle;
    return 1;
}

// The direction's length matters: t = 1 is origin + (dx, dy), which is where clampEnd stops. The
// returned t is the clamped one, so it matches the point written.
double Geom_ProjectPointOnLine(RealPoint p, RealPoint* out, RealPoint origin, Bool clampStart, Bool clampEnd,
                               double dx, double dy) {
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0.0) {  // no direction: every t gives origin
        if (out) *out = origin;
        return 0.0;
    }
    const double t = ((p.x - origin.x) * dx + (p.y - origin.y) * dy) / len2;
    if (clampStart && t < 0.0) {
        if (out) *out = origin;
        return 0.0;
    }
    if (clampEnd && t > 1.0) {
        if (out) *out = RealPoint{origin.x + dx, origin.y + dy};
        return 1.0;
    }
    if (out) *out = RealPoint{origin.x + t * dx, origin.y + t * dy};
    return t;
}

Bool Geom_PointNearLine(INT_Point p, const RealPoint segment[2], int32_t penWidth, double hitTolerance) {
    // Half the pen width, rounded up in integers, widens the tolerance before the whole is
    // truncated: pen 3 with tolerance 2.5 gives trunc(2 + 2.5) = 4.
    const double tolerance = std::trunc(hitTolerance + (penWidth + 1) / 2);
    const double dx = segment[1].x - segment[0].x, dy = segment[1].y - segment[0].y;
    const double cross = (p.y - segment[0].y) * dx - (p.x - segment[0].x) * dy;
    // Compares squared distances to avoid a root and a division. The line is taken as unlimited,
    // so the two points don't bound the match, and two equal points never match because 0 < 0
    // fails.
    return cross * cross < (dx * dx + dy * dy) * tolerance * tolerance;
}

void Geom_SnapDirection15(RealPoint anchor, RealPoint* pInOut) {
    const double dx = pInOut->x - anchor.x, dy = pInOut->y - anchor.y;
    if (dx == 0.0 && dy == 0.0) return;
    // Rounds to the nearest multiple of 15 degrees, with k from -12 to 12. An offset of (100, 20)
    // is about 11.3 degrees, so k = 1.
    const int k = static_cast<int>(std::floor(std::atan2(dy, dx) / tnq::kPiOver12 + 0.5));
    // Vertical and horizontal directions copy the anchor's coordinate, so the line is exactly
    // straight with no cosine or sine noise. They keep the other coordinate rather than the
    // distance: offset (100, 5) becomes (100, 0).
    if (k == 6 || k == -6) {
        pInOut->x = anchor.x;
    } else if (k == 0 || k == 12 || k == -12) {
        pInOut->y = anchor.y;
    } else {
        const double distance = std::sqrt(dx * dx + dy * dy);
        pInOut->x = anchor.x + distance * std::cos(k * tnq::kPiOver12);
        pInOut->y = anchor.y + distance * std::sin(k * tnq::kPiOver12);
    }
}

// ---- Straight objects -----------------------------------------------------

void Geom_MakeLine(RealPoint p0, RealPoint p1, GeomLine* lineOut) {
    lineOut->p0 = p0;
    lineOut->p1 = p1;
    lineOut->dx = p1.x - p0.x;
    lineOut->dy = p1.y - p0.y;
    // A vertical line also gets slope 0, so code must test dx before it relies on the slope.
    lineOut->slope = lineOut->dx != 0.0 ? lineOut->dy / lineOut->dx : 0.0;
}

namespace {

// A parameter just past an end of a bounded line is clamped onto that end
// when it is past by rounding only: a few ulps in t, or a crossing point
// that coincides with the end point to within floating-point noise.
constexpr double kEndParamLimit = 1.0000000000000004;  // t1 accepted up to here past p1
constexpr double kStartParamLimit = -5e-16;            // t accepted down to here before p0
constexpr double kEndDistance2 = 1.5e-21;              // squared distance that counts as the end point

bool ClampToEnds(const GeomLine* l, int32_t shape, double* t) {
    const double raw = *t;
    if (shape == kGeomShapeSegment && raw > 1.0) {
        if (!(raw <= kEndParamLimit || Dist2(PointAt(l, raw), l->p1) <= kEndDistance2)) return false;
        *t = 1.0;
    } else if (IsBoundedAtStart(shape) && raw < 0.0) {
        if (raw < kStartParamLimit && Dist2(PointAt(l, raw), l->p0) > kEndDistance2) return false;
        *t = 0.0;
    }
    return true;
}

}  // namespace

Bool Geom_IntersectLines(const GeomLine* l1, int32_t shape1, const GeomLine* l2, int32_t shape2,
                         RealPoint* pointOut, double paramsOut[2]) {
    constexpr double kParallelTolerance = 1e-8;  // |d1 x d2| below this: parallel
    // For (0, 0)-(10, 0) and (5, -5)-(5, 5), den is -100 and both parameters come to -50 / -100 =
    // 0.5, giving (5, 0). Overlapping lines have den 0 and count as parallel, so they yield no
    // point.
    const double den = l1->dy * l2->dx - l1->dx * l2->dy;
    if (std::fabs(den) < kParallelTolerance) return 0;
    // p0_1 + t1·d1 = p0_2 + t2·d2, solved by crossing with d2 and with d1.
    const double wx = l2->p0.x - l1->p0.x, wy = l2->p0.y - l1->p0.y;
    double t1 = (wy * l2->dx - wx * l2->dy) / den;
    double t2 = (wy * l1->dx - wx * l1->dy) / den;
    if (!ClampToEnds(l1, shape1, &t1)) return 0;
    if (!ClampToEnds(l2, shape2, &t2)) return 0;
    // The point is always taken on l1, after clamping. When t2 was clamped, it can differ from
    // l2's end by rounding, so the order of the lines can matter in the last digits.
    if (pointOut) *pointOut = PointAt(l1, t1);
    if (paramsOut) {
        paramsOut[0] = t1;
        paramsOut[1] = t2;
    }
    return 1;
}

Bool Geom_LinesShareEndpoint(const GeomLine* l1, int32_t shape1, const GeomLine* l2, int32_t shape2,
                             RealPoint* far1Out, RealPoint* sharedOut, RealPoint* far2Out) {
    struct Pair {
        int end1, end2;  // 0 for p0, 1 for p1
    };
    static constexpr Pair kOrder[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    const RealPoint ends1[2] = {l1->p0, l1->p1};
    const RealPoint ends2[2] = {l2->p0, l2->p1};
    // p1 of a ray or an unlimited line only gives the direction, so it can't be a shared end; p0
    // counts for every shape.
    const bool counts1[2] = {true, shape1 == kGeomShapeSegment};
    const bool counts2[2] = {true, shape2 == kGeomShapeSegment};
    for (const Pair& pair : kOrder) {
        if (!counts1[pair.end1] || !counts2[pair.end2]) continue;
        if (!Geom_PointsEqual(ends1[pair.end1], ends2[pair.end2])) continue;
        if (sharedOut) *sharedOut = ends1[pair.end1];
        if (far1Out) *far1Out = ends1[1 - pair.end1];
        if (far2Out) *far2Out = ends2[1 - pair.end2];
        return 1;
    }
    return 0;
}

Bool Geom_RayHitPolygonVertices(const GeomLine* ray, const RealPoint* vertices, int32_t n, const INT_Rect* bounds,
                                RealPoint* pointOut) {
    constexpr double kMinRayParam = 1e-14;  // hits at the ray's own start are not hits
    if (n <= 0 || vertices == nullptr) return 0;
    // Rejects early a ray that doesn't leave through the bounds, and also one whose two points are
    // equal, so the division by the larger component below can't be by zero.
    if (!Geom_RayExitPointInt(ray->p0, ray->p1, ray->slope, bounds, nullptr)) return 0;
    const bool alongX = std::fabs(ray->dx) > std::fabs(ray->dy);
    bool found = false;
    double bestParam = 0.0;
    RealPoint best = {0.0, 0.0};
    for (int32_t i = 0; i < n; ++i) {
        GeomLine edge;
        // The last vertex joins back to the first, so the caller doesn't repeat it. The crossing
        // found first along the ray wins, whatever the order of the edges.
        Geom_MakeLine(vertices[i], vertices[i + 1 < n ? i + 1 : 0], &edge);
        RealPoint hit;
        if (!Geom_IntersectLines(ray, kGeomShapeRay, &edge, kGeomShapeSegment, &hit, nullptr)) continue;
        const double param = alongX ? (hit.x - ray->p0.x) / ray->dx : (hit.y - ray->p0.y) / ray->dy;
        if (!(param > kMinRayParam)) continue;
        if (!found || param < bestParam) {
            found = true;
            bestParam = param;
            best = hit;
        }
    }
    if (found && pointOut) *pointOut = best;
    return found;
}

// ---- Circles --------------------------------------------------------------

namespace {

// A line within this distance of a circle still meets it (tangent or
// crossing); the band is r - kExistenceBand (not below 0) to r + kExistenceBand.
constexpr double kExistenceBand = 0.0002;

// A root this far (in the solved coordinate) before the start or past the
// end of a bounded line is still on it.
constexpr double kLineEndTolerance = 5e-5;

inline bool OnArcSpan(const GeomCircle* c, RealPoint p) {
    return Geom_PseudoAngleInSpan(Geom_PseudoAngle(c->centre, p), c->spanStart, c->spanEnd);
}

}  // namespace

// The span stays zero and isn't read while isArc is 0. Making an arc from this record means
// setting isArc and both span ends, in pseudo-angle units.
void Geom_MakeCircleRecord(RealPoint centre, GeomCircle* record, double radius) {
    *record = GeomCircle{};
    record->centre = centre;
    record->radius = radius;
    record->isArc = 0;
    record->orientation = 1;
}

Bool Geom_IntersectLineCircle(const GeomLine* line, int32_t shape, const GeomCircle* circle, int32_t selector,
                              RealPoint* pointOut, double paramsOut[2]) {
    const double cx = circle->centre.x, cy = circle->centre.y, r = circle->radius;
    const double rHigh = r + kExistenceBand;
    const double rLow = r - kExistenceBand > 0.0 ? r - kExistenceBand : 0.0;
    // A line of no length has no direction and no parameter.
    if (line->dx == 0.0 && line->dy == 0.0) return 0;

    RealPoint roots[2];
    double params[2];
    double component;  // the component of d along the solved coordinate
    if (line->dx != 0.0) {
        // Solve along u, the coordinate in which the line is less steep: the
        // line is v = m·u + c and the circle (u - cu)² + (v - cv)² = r².
        const bool solveX = std::fabs(line->slope) <= 1.0;
        // Swapping the axes for steep lines keeps |m| at most 1, so qa stays between 1 and 2 and
        // the later division uses the larger component of the direction.
        const double m = solveX ? line->slope : line->dx / line->dy;
        const double uStart = solveX ? line->p0.x : line->p0.y;
        const double vStart = solveX ? line->p0.y : line->p0.x;
        const double c = vStart - m * uStart;
        const double cu = solveX ? cx : cy, cv = solveX ? cy : cx;
        const double qa = 1.0 + m * m;
        const double qb = 2.0 * (m * (c - cv) - cu);
        const double qc0 = cu * cu + (c - cv) * (c - cv);  // the constant term plus r²
        auto discriminant = [&](double radius) { return qb * qb - 4.0 * qa * (qc0 - radius * radius); };
        if (discriminant(rHigh) < 0.0) return 0;
        double u[2];
        // A line between rLow and rHigh from the centre gets one double root, the foot of the
        // perpendicular. Past this test the discriminant for r is positive, so its root is real.
        if (discriminant(rLow) <= 0.0) {
            u[0] = u[1] = -qb / (2.0 * qa);  // tangent within the band
        } else {
            const double s = std::sqrt(discriminant(r));
            u[0] = (-qb - s) / (2.0 * qa);
            u[1] = (-qb + s) / (2.0 * qa);
        }
        component = solveX ? line->dx : line->dy;
        for (int i = 0; i < 2; ++i) {
            const double v = m * u[i] + c;
            roots[i] = solveX ? RealPoint{u[i], v} : RealPoint{v, u[i]};
            params[i] = (u[i] - uStart) / component;
        }
    } else {
        const double h = cx - line->p0.x;
        if (h * h > rHigh * rHigh) return 0;
        const double halfChord = h * h > rLow * rLow ? 0.0 : std::sqrt(r * r - h * h);
        component = line->dy;
        roots[0] = RealPoint{line->p0.x, cy - halfChord};
        roots[1] = RealPoint{line->p0.x, cy + halfChord};
        for (int i = 0; i < 2; ++i) params[i] = (roots[i].y - line->p0.y) / component;
    }

    // Roots are ordered by t, not by coordinate, since a line running toward smaller coordinates
    // reverses them. Selector 1 takes the earlier root for orientation 1 and the later one for
    // orientation -1.
    const int lower = params[0] <= params[1] ? 0 : 1;
    const int chosen = selector * circle->orientation == 1 ? lower : 1 - lower;
    const RealPoint point = roots[chosen];
    const double t = params[chosen];

    // Turns a coordinate distance into a step of t: a component of 100 gives 5e-7. An accepted t
    // isn't clamped, so it may lie slightly outside 0..1.
    const double tolerance = std::fabs(kLineEndTolerance / component);
    if (IsBoundedAtStart(shape) && t < -tolerance) return 0;
    if (shape == kGeomShapeSegment && t > 1.0 + tolerance) return 0;
    // Only the selected root is tested; when it misses the arc the answer is 0, even if the other
    // root would lie on it.
    if (circle->isArc && !OnArcSpan(circle, point)) return 0;

    if (pointOut) *pointOut = point;
    if (paramsOut) {
        double angle = std::atan2(-(point.y - cy), point.x - cx);  // counter-clockwise on screen
        if (angle < 0.0) angle += tnq::kTwoPi;
        paramsOut[0] = t;
        paramsOut[1] = angle;
    }
    return 1;
}

Bool Geom_IntersectCircles(const GeomCircle* c1, const GeomCircle* c2, int32_t selector, RealPoint* pointOut) {
    const double dx = c2->centre.x - c1->centre.x, dy = c2->centre.y - c1->centre.y;
    const double D = dx * dx + dy * dy;
    if (D == 0.0) return 0;  // concentric
    const double r1 = c1->radius, r2 = c2->radius;
    // k = 4·D·r1² - q²: (2·|d|·half-chord)², negative when the circles miss.
    const double k = ((r1 + r2) * (r1 + r2) - D) * (D - (r1 - r2) * (r1 - r2));
    if (k < 0.0) return 0;
    const double q = r1 * r1 + D - r2 * r2;
    // The selector picks the side of the line of centres. For radius 5 at (0, 0) and (6, 0), k =
    // 64 * 36 = 2304, q = 36 and h = 48, so selector 1 gives (3, -4) and any other value (3, 4).
    const double h = selector == 1 ? std::sqrt(k) : -std::sqrt(k);
    const RealPoint point = {c1->centre.x + (dx * q + dy * h) / (2.0 * D), c1->centre.y + (dy * q - dx * h) / (2.0 * D)};
    if (c1->isArc && !OnArcSpan(c1, point)) return 0;
    if (c2->isArc && !OnArcSpan(c2, point)) return 0;
    if (pointOut) *pointOut = point;
    return 1;
}
