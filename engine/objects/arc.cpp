// Arcs and arc interiors: class data and boundary metrics, hit and
// rectangle tests, map-through, relations 91-95, image class 4 and
// path-class row 7.

#include "engine/objects/arc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/constants.h"
#include "engine/base/err.h"
#include "engine/base/intgeom.h"
#include "engine/base/rand.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/sketch.h"
#include "engine/documents/codec.h"
#include "engine/objects/circle.h"
#include "engine/objects/isect.h"
#include "engine/objects/straight.h"
#include "platform/drawmetrics.h"

namespace {

constexpr double kTurn = tnq::kTwoPi;
constexpr double kHalfTurn = tnq::kPi;
constexpr double kClamp = tnq::kCoordClamp;
// Points closer than this in both coordinates coincide for the arcs on a
// circle.
constexpr double kCoincidence = 1e-7;
// How far past the ends of the arc part a parameter still counts as on it.
constexpr double kArcRangeTolerance = 1e-10;
// A sampled curved arc spanning at most this in pseudo-angle, with
// coinciding rounded ends, is recorded as not existing.
constexpr double kTinySampleSpan = 0.1;
// Limit on the draws Arc_RandomPoint makes while aiming for a rectangle; when it is not aiming it
// draws once.
constexpr int kRandomTries = 26;
// A perpendicular bisector with this computed slope counts as vertical.
constexpr double kVerticalSlope = 100000.0;

RealPoint PointOf(GObjRef point) { return {Point_Data(point)->x, Point_Data(point)->y}; }

// Reads word i of the object's data thread as a real. The word holds the bits of the double in a
// pointer-sized slot, so they are copied, not converted. A thread too short for i gives false and
// leaves *out untouched.
bool ThreadReal(GObjRef obj, uint32_t i, double* out) {
    if (GObjList_Count(obj->dataThread) <= i) return false;
    GObjRef word = GObjList_GetItem(obj->dataThread, i);
    static_assert(sizeof(double) == sizeof(GObjRef), "data-thread words hold reals");
    std::memcpy(out, &word, sizeof *out);
    return true;
}

// A NaN fails both comparisons and so counts as outside, which lets Arc_Refresh drop such an arc
// without a separate test.
bool InClamp(double v) { return v >= -kClamp && v <= kClamp; }

// floor(v + 0.5), saturated at ±30000.
INT_Coord RoundArc(double v) { return INT_SaturateToCoordRange(INT_RoundHalfUp(v)); }

// INT_Point is initialised vertical coordinate first, hence y before x here and in the rectangle
// corners further down.
INT_Point RoundPoint(RealPoint p) { return {RoundArc(p.y), RoundArc(p.x)}; }
RealPoint RealOf(INT_Point p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

// Rounded up to a whole number, so a fractional pen width does not narrow the hit band.
int32_t CeilPenWidth(GObjRef obj) {
    return static_cast<int32_t>(std::ceil(OS_PenMetrics(obj->d.render.line.width).width));
}

// Orientation 0 marks a straight arc. Its radius and a0 are then coordinates rather than a length
// and an angle, so this has to be tested before either field is used.
bool IsStraight(const ArcData* a) { return a->orientation == 0; }
bool IsInterior(uint32_t genus) { return Genus_IsA(genus, kGenusArcInterior); }
bool IsSector(uint32_t genus) { return Genus_IsA(genus, kGenusArcSector); }
bool IsSegment(uint32_t genus) { return Genus_IsA(genus, kGenusArcSegment); }

// A straight arc keeps its first end in centre and its second end in the two reused fields: x in
// radius, y in a0.
RealPoint StraightEnd(const ArcData* a) { return {a->radius, a->a0}; }

// Since y grows downwards, a growing angle turns clockwise on screen: angle 0 is right of the
// centre and π/2 is below it.
RealPoint AtAngle(const ArcData* a, double angle) {
    return {a->centre.x + a->radius * std::cos(angle), a->centre.y + a->radius * std::sin(angle)};
}

// a1 raised by a turn when below a0: the arc runs from a0 up to it.
double RaisedEndAngle(const ArcData* a) { return a->a1 < a->a0 ? a->a1 + kTurn : a->a1; }

// The base of an interior's straight pieces.
RealPoint Base(GObjRef obj) {
    const ArcData* a = Arc_Data(obj);
    // A sector's straight pieces are its two radii, which meet at the centre. A segment's are the
    // halves of its chord, so its base is the midpoint and both pieces have the same length, which
    // a single pieceFraction relies on.
    if (IsSector(obj->d.genus)) return a->centre;
    return {(a->e0.x + a->e1.x) / 2, (a->e0.y + a->e1.y) / 2};
}

double Distance(RealPoint a, RealPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The point at boundary position s (E0 at the arc's start) and its
// derivative with respect to s.  The metrics are up to date.
RealPoint AtBoundary(GObjRef obj, double s, RealPoint* dds) {
    const ArcData* a = Arc_Data(obj);
    // The boundary runs base to E0 over [0, f], along the arc over [f, 1 - f], and E1 back to the
    // base over [1 - f, 1]. A bare arc has f = 0, so both straight branches are skipped and s
    // covers the arc alone.
    const double f = a->pieceFraction;
    // The tolerance leaves positions within 1e-10 of a join to the arc part, so rounding in s does
    // not switch the derivative from the arc's to the straight piece's.
    if (f > 0.0 && s < f - kArcRangeTolerance) {
        const RealPoint b = Base(obj);
        if (dds) *dds = {(a->e0.x - b.x) / f, (a->e0.y - b.y) / f};
        return {b.x + (a->e0.x - b.x) * s / f, b.y + (a->e0.y - b.y) * s / f};
    }
    if (f > 0.0 && s > 1.0 - f + kArcRangeTolerance) {
        const RealPoint b = Base(obj);
        if (dds) *dds = {-(a->e1.x - b.x) / f, -(a->e1.y - b.y) / f};
        return {b.x + (a->e1.x - b.x) * (1.0 - s) / f, b.y + (a->e1.y - b.y) * (1.0 - s) / f};
    }
    const double arcPart = 1.0 - 2.0 * f;
    RealPoint p;
    // At or just outside the limits of the arc part the stored end is returned, not one recomputed
    // by cosine and sine, so the boundary meets the ends exactly. This also avoids dividing by an
    // empty arc part.
    if (s <= f || arcPart <= 0.0) {
        p = a->e0;
    } else if (s >= 1.0 - f) {
        p = a->e1;
    } else {
        // With f = 0.25 and span 2, s = 0.5 gives a0 + 0.25 * 2 / 0.5 = a0 + 1, the middle of the
        // arc.
        p = AtAngle(a, a->a0 + (s - f) * a->span / arcPart);
    }
    if (dds) {
        // The angle changes by span / arcPart for each unit of s; multiplying that by the radius
        // vector turned a quarter turn gives the derivative.
        const double k = arcPart > 0.0 ? a->span / arcPart : 0.0;
        *dds = {-(p.y - a->centre.y) * k, (p.x - a->centre.x) * k};
    }
    return p;
}

// The point at path parameter t in [0, 1] and, when asked, d(point)/dt.
RealPoint AtParam(GObjRef obj, double t, RealPoint* derivative) {
    // Callers bring the metrics up to date with Arc_UpdateBoundaryMetrics first, because the
    // curved case reads pieceFraction through AtBoundary.
    const ArcData* a = Arc_Data(obj);
    if (IsStraight(a)) {
        const RealPoint p1 = StraightEnd(a);
        if (derivative) *derivative = {p1.x - a->centre.x, p1.y - a->centre.y};
        return {a->centre.x + t * (p1.x - a->centre.x), a->centre.y + t * (p1.y - a->centre.y)};
    }
    // Boundary positions run clockwise whatever the orientation. For -1 the path runs the other
    // way, so t is mirrored to 1 - t and the derivative changes sign with it.
    const double orientation = a->orientation > 0 ? 1.0 : -1.0;
    const double s = orientation > 0 ? t : 1.0 - t;
    RealPoint dds;
    const RealPoint p = AtBoundary(obj, s, derivative ? &dds : nullptr);
    if (derivative) *derivative = {dds.x * orientation, dds.y * orientation};
    return p;
}

// A boundary position s mapped back to the path parameter.
double ParamOfBoundary(const ArcData* a, double s) { return a->orientation < 0 ? 1.0 - s : s; }

// The boundary position of a clockwise angle about the centre; off the
// arc, the nearer end's.
double BoundaryOfAngle(const ArcData* a, double theta) {
    const double f = a->pieceFraction;
    const double end = RaisedEndAngle(a);
    // One turn is enough for angles from atan2 or from Arc_AngleToParam, given a start angle
    // within the usual range; no further turns are taken out here.
    if (theta < a->a0) theta += kTurn;
    if (theta <= end) {
        // The angle is placed by its share of the sweep and then squeezed into [f, 1 - f]. A zero
        // sweep gives the arc's start instead of a division by zero.
        const double sweep = end - a->a0;
        return sweep > 0.0 ? f + (theta - a->a0) / sweep * (1.0 - 2.0 * f) : f;
    }
    // Compares the gap past the end with the gap before the start. For an arc from 0 to 1 and
    // theta = 2, the gaps are 1 and about 4.28, so the answer is E1's position, 1 - f.
    return theta - end < a->a0 - (theta - kTurn) ? 1.0 - f : f;
}

}  // namespace

// ---- Class data -------------------------------------------------------------------

void Arc_Refresh(GObjRef obj, Bool recomputeEnds) {
    // Rebuilds what is derived from the defining fields: rounded ends, pseudo-angles, bounds, span
    // and arc length. A caller that has set e0 and e1 itself passes 0 for recomputeEnds to keep
    // them exact. The perimeter and the piece fraction are left to Arc_UpdateBoundaryMetrics.
    if (!obj->geomExists) return;
    ArcData* a = Arc_Data(obj);
    // A stamp that differs from the current stability count makes the next
    // Arc_UpdateBoundaryMetrics recompute instead of trusting values from the old geometry.
    a->metricsStamp = obj->constraintStability - 1;
    if (IsStraight(a)) {
        const RealPoint p0 = a->centre, p1 = StraightEnd(a);
        // All four numbers are coordinates here, so each must lie within the clamp; otherwise the
        // arc ceases to exist.
        if (!InClamp(p0.x) || !InClamp(p0.y) || !InClamp(p1.x) || !InClamp(p1.y)) {
            obj->geomExists = 0;
            return;
        }
        if (recomputeEnds) {
            a->e0 = p0;
            a->e1 = p1;
        }
        a->ie0 = RoundPoint(p0);
        a->ie1 = RoundPoint(p1);
        // The bounds are ordered top, left, bottom, right. Taking the minimum and maximum makes
        // them independent of the direction of the segment.
        obj->geomBounds = {std::min(a->ie0.y, a->ie1.y), std::min(a->ie0.x, a->ie1.x), std::max(a->ie0.y, a->ie1.y),
                           std::max(a->ie0.x, a->ie1.x)};
        a->span = 0.0;
        a->arcLength = Distance(p0, p1);
        // Leaves before the circle fields are touched: icentre, iradius and the pseudo-angles have
        // no meaning for a straight arc, so other code must test for one before reading them.
        return;
    }
    if (!InClamp(a->centre.x) || !InClamp(a->centre.y) || !InClamp(a->radius)) {
        obj->geomExists = 0;
        return;
    }
    a->icentre = RoundPoint(a->centre);
    a->iradius = RoundArc(a->radius);
    if (recomputeEnds) {
        a->e0 = AtAngle(a, a->a0);
        a->e1 = AtAngle(a, a->a1);
        for (const RealPoint& e : {a->e0, a->e1}) {
            // An end equal to the centre gives no direction to measure a pseudo-angle from, so the
            // arc is dropped.
            if (!InClamp(e.x) || !InClamp(e.y) || Geom_PointsEqual(e, a->centre)) {
                obj->geomExists = 0;
                return;
            }
        }
    }
    a->ie0 = RoundPoint(a->e0);
    a->ie1 = RoundPoint(a->e1);
    // Measured from the ends, not from a0 and a1, so the hit tests agree with the ends even when
    // the caller supplied them.
    a->pseudoStart = Geom_PseudoAngle(a->centre, a->e0);
    a->pseudoEnd = Geom_PseudoAngle(a->centre, a->e1);
    // Eight pseudo-angle units make one turn. Raising the end keeps start <= end for an arc that
    // crosses the rightward direction: start 7 and end 1 become 7 and 9.
    if (a->pseudoEnd < a->pseudoStart) a->pseudoEnd += 8.0;

    // Pseudo-angles 0 right, 2 down, 4 left, 6 up, each also reached 8 later.
    const double s = a->pseudoStart, e = a->pseudoEnd;
    // The second test catches a direction met after the wrap. With start 7 and end 11, down (2) is
    // not between them, but 11 > 10 shows that the arc passes it.
    auto passes = [&](double direction) { return (s < direction && direction < e) || e > direction + 8.0; };
    const double cx = a->centre.x, cy = a->centre.y, r = a->radius;
    // Where the arc passes an axis direction the circle's extreme bounds that side; elsewhere one
    // of the two ends does.
    const double left = passes(4.0) ? cx - r : std::min(a->e0.x, a->e1.x);
    const double right = e > 8.0 ? cx + r + 1.0 : std::max(a->e0.x, a->e1.x);
    const double bottom = passes(2.0) ? cy + r + 1.0 : std::max(a->e0.y, a->e1.y);
    const double top = passes(6.0) ? cy - r : std::min(a->e0.y, a->e1.y);
    obj->geomBounds = {RoundArc(top), RoundArc(left), RoundArc(bottom), RoundArc(right)};
    // The centre is a corner of the sector and may lie outside the box of the curve, so it is
    // added. A segment needs nothing more, because its chord already lies within the box holding
    // both ends.
    if (IsSector(obj->d.genus)) {
        const INT_Rect centre = {a->icentre.y, a->icentre.x, a->icentre.y, a->icentre.x};
        INT_UnionRect(&centre, &obj->geomBounds);
    }
    // One turn at most, in one step: a mapped or stored angle far from the
    // other (or not finite) never costs a loop per turn.
    a->span = std::fmod(a->a1 - a->a0, kTurn);
    // fmod keeps the sign of the difference, so a negative result is raised by a turn: from a0 = 3
    // to a1 = -3 the remainder -6 becomes about 0.283.
    if (a->span < 0.0) a->span += kTurn;
    // A tiny negative remainder plus a turn can round to exactly one turn; this brings it back to
    // 0 and keeps span in [0, 2π).
    if (a->span >= kTurn) a->span -= kTurn;
    a->arcLength = r * a->span;
}

// Computes the perimeter and the fractions of it taken by the straight pieces. Anything that goes
// through AtBoundary, AtParam or pieceFraction must call this first.
void Arc_UpdateBoundaryMetrics(GObjRef obj) {
    ArcData* a = Arc_Data(obj);
    // The stamp equals the object's stability count once the metrics are current, so repeated
    // calls cost one comparison.
    if (a->metricsStamp == obj->constraintStability) return;
    if (IsStraight(a)) {
        a->arcLength = Distance(a->centre, StraightEnd(a));
        a->perimeter = a->arcLength;
        a->span = 0.0;
        a->pieceLength = 0.0;
    } else {
        const uint32_t genus = obj->d.genus;
        if (IsSector(genus)) {
            a->pieceLength = a->radius;
        } else if (IsSegment(genus)) {
            // Half the chord, since the base sits at the chord's midpoint and each piece covers
            // one half.
            a->pieceLength = Distance(AtAngle(a, a->a0), AtAngle(a, a->a1)) / 2;
        } else {
            a->pieceLength = 0.0;
        }
        a->perimeter = a->arcLength + 2.0 * a->pieceLength;
    }
    // A sector of radius 10 and span 2 has arc length 20 and perimeter 20 + 2 * 10 = 40, so each
    // radius takes 0.25 and the arc part ends at 0.75. A zero perimeter gives fraction 0 rather
    // than a division by zero.
    a->pieceFraction = a->perimeter != 0.0 ? a->pieceLength / a->perimeter : 0.0;
    a->arcEndFraction = 1.0 - a->pieceFraction;
    a->metricsStamp = obj->constraintStability;
}

// Starts the stamp out of step with the stability count, so the first use of the metrics computes
// them.
Bool Arc_Init(GObjRef obj, void*) {
    if (obj) Arc_Data(obj)->metricsStamp = obj->constraintStability - 1;
    return 1;
}

// ---- Kind-table procedures --------------------------------------------------------

Bool Arc_AngleInRange(RealPoint pt, RealPoint centre, double pseudoStart, double pseudoEnd) {
    // The centre has no direction of its own, so it counts as in range; this makes the tip of a
    // sector part of the sector.
    if (Geom_PointsEqual(pt, centre)) return 1;
    return Geom_PseudoAngleInSpan(Geom_PseudoAngle(centre, pt), pseudoStart, pseudoEnd);
}

// Tests the curve alone, for bare arcs and interiors alike: first whether the point is near the
// circle, then whether its direction falls within the arc's span.
Bool Arc_HitTest(INT_Point pt, GObjRef obj, intptr_t, intptr_t) {
    const ArcData* a = Arc_Data(obj);
    const int32_t w = CeilPenWidth(obj);
    if (IsStraight(a)) {
        const RealPoint line[2] = {a->centre, StraightEnd(a)};
        return Geom_PointNearLine(pt, line, w, Sketch_HitTolerance());
    }
    if (!Circle_HitRing(pt, a->icentre, a->iradius, w)) return 0;
    return Geom_PseudoAngleInSpan(Geom_PseudoAngle(a->centre, RealOf(pt)), a->pseudoStart, a->pseudoEnd);
}

Bool Arc_HitInterior(INT_Point pt, GObjRef obj, intptr_t, intptr_t) {
    const ArcData* a = Arc_Data(obj);
    // Widened to 64 bits before subtracting and squaring, so the sums cannot overflow.
    const int64_t dx = int64_t{pt.x} - a->icentre.x, dy = int64_t{pt.y} - a->icentre.y;
    if (dx * dx + dy * dy > int64_t{a->iradius} * a->iradius) return 0;
    if (IsSector(obj->d.genus)) return Arc_AngleInRange(RealOf(pt), a->centre, a->pseudoStart, a->pseudoEnd);
    int32_t side = 0;
    // The arc runs clockwise from ie0 to ie1, so it lies on the positive side of that directed
    // chord whether the segment is smaller or larger than half the disc. Swapping the two ends
    // would select the other part of the disc.
    Geom_RelatePointToLine(RealOf(a->ie0), RealOf(a->ie1), RealOf(pt), nullptr, nullptr, nullptr, nullptr, &side);
    // Side 0, a point on the chord line itself, does not count as inside; Arc_HitInteriorBoundary
    // is the test that looks at the chord.
    return side >= 1;
}

// Tests the whole outline: the curve with the object's pen width, then the straight sides with a
// width of 1. A bare arc has no such sides, so its answer is that of the curve.
Bool Arc_HitInteriorBoundary(INT_Point pt, GObjRef obj) {
    if (Arc_HitTest(pt, obj, 0, 0)) return 1;
    const ArcData* a = Arc_Data(obj);
    if (IsSector(obj->d.genus)) {
        return Straight_HitSegment(a->ie0, a->icentre, pt, 1) || Straight_HitSegment(a->icentre, a->ie1, pt, 1);
    }
    if (IsSegment(obj->d.genus)) return Straight_HitSegment(a->ie0, a->ie1, pt, 1);
    return 0;
}

Bool Arc_MeetsRect(const INT_Rect* rect, int32_t iradius, INT_Point icentre, INT_Point ie0, INT_Point ie1,
                   uint32_t genus, double pseudoStart, double pseudoEnd) {
    // Both the curve and its interiors lie within the disc, so a rectangle clear of the disc meets
    // neither. The tests after this go from cheap to costly, and each relies on the earlier ones
    // having failed.
    if (!Circle_DiscMeetsRect(rect, iradius, icentre.x, icentre.y, 0)) return 0;
    if (INT_PtInRect(ie0, rect) || INT_PtInRect(ie1, rect)) return 1;
    const bool interior = IsInterior(genus);
    const int64_t r2 = int64_t{iradius} * iradius;
    auto distance2 = [&](int64_t x, int64_t y) {
        return (x - icentre.x) * (x - icentre.x) + (y - icentre.y) * (y - icentre.y);
    };
    // A disc is convex, so four corners strictly inside it put the whole rectangle inside, where
    // it cannot touch the curve. An interior may still cover such a rectangle and has to go on to
    // the later tests.
    if (!interior && distance2(rect->left, rect->top) < r2 && distance2(rect->right, rect->top) < r2 &&
        distance2(rect->left, rect->bottom) < r2 && distance2(rect->right, rect->bottom) < r2) {
        return 0;  // wholly inside the circle, clear of the curve
    }
    // Where each edge line cuts the circle, at ±√(r² - d²) from the foot.
    const RealPoint c = RealOf(icentre);
    const double r = iradius;
    // Checks one edge of the rectangle: along is the edge's fixed coordinate, and lo to hi is its
    // extent in the other one. It is true when the edge cuts the circle at a point within the
    // arc's span.
    auto cutOnArc = [&](double along, double lo, double hi, bool vertical) {
        const double d = along - (vertical ? c.x : c.y);
        // An edge line that only touches the circle counts as no cut.
        if (d * d >= r * r) return false;
        const double h = std::sqrt(r * r - d * d);
        for (double sign : {-1.0, 1.0}) {
            const double across = (vertical ? c.y : c.x) + sign * h;
            if (across < lo || across > hi) continue;
            const RealPoint p = vertical ? RealPoint{along, across} : RealPoint{across, along};
            if (Geom_PseudoAngleInSpan(Geom_PseudoAngle(c, p), pseudoStart, pseudoEnd)) return true;
        }
        return false;
    };
    if (cutOnArc(rect->left, rect->top, rect->bottom, true) || cutOnArc(rect->right, rect->top, rect->bottom, true) ||
        cutOnArc(rect->top, rect->left, rect->right, false) || cutOnArc(rect->bottom, rect->left, rect->right, false)) {
        return 1;
    }
    // For a bare arc the search ends here: neither end is in the rectangle and no edge cuts the
    // curve.
    if (!interior) return 0;
    // Listed in order round the rectangle, so each corner and the next one, wrapping from the last
    // to the first, form an edge.
    const INT_Point corners[4] = {{rect->top, rect->left}, {rect->top, rect->right}, {rect->bottom, rect->right},
                                  {rect->bottom, rect->left}};
    auto crossesEdges = [&](INT_Point p, INT_Point q) {
        for (int i = 0; i < 4; ++i) {
            if (INT_SegmentsIntersect(p, q, corners[i], corners[(i + 1) % 4])) return true;
        }
        return false;
    };
    const bool sector = Genus_IsA(genus, kGenusArcSector);
    // A sector's straight sides are its two radii; a segment has the chord alone.
    if (sector ? crossesEdges(icentre, ie0) || crossesEdges(icentre, ie1) : crossesEdges(ie0, ie1)) return 1;
    // Nothing crosses: the rectangle is wholly inside the interior or
    // wholly outside it, so one corner tells.
    const INT_Point topLeft = corners[0];
    // The corner is judged by the same rules as Arc_HitInterior: within the disc, then by angle
    // for a sector or by side of the chord for a segment.
    if (distance2(topLeft.x, topLeft.y) > r2) return 0;
    if (sector) return Arc_AngleInRange(RealOf(topLeft), c, pseudoStart, pseudoEnd);
    int32_t side = 0;
    Geom_RelatePointToLine(RealOf(ie0), RealOf(ie1), RealOf(topLeft), nullptr, nullptr, nullptr, nullptr, &side);
    return side >= 1;
}

Bool Arc_IntersectsRect(const INT_Rect* rect, GObjRef obj) {
    const ArcData* a = Arc_Data(obj);
    // Has to come before Arc_MeetsRect, since a straight arc has no refreshed integer circle or
    // pseudo-angles to pass on.
    if (IsStraight(a)) return INT_SegmentTouchesRect(rect, a->ie0, a->ie1);
    return Arc_MeetsRect(rect, a->iradius, a->icentre, a->ie0, a->ie1, obj->d.genus, a->pseudoStart, a->pseudoEnd);
}

// Maps the defining fields one at a time and rebuilds the rest. The count given to the callback
// tells what is mapped: 1 for a point, 0 for a length, -1 for an angle. Errors are gathered and
// the mapping carries on, so the destination is written even when one is returned.
TnqErr Arc_MapThrough(GObjRef source, GObjRef destination, void* refcon, GObjPointMapProc map) {
    const ArcData from = *Arc_Data(source);  // the source may be the destination
    ArcData* to = Arc_Data(destination);
    RealPoint centre = from.centre, mappedCentre = centre;
    TnqErr err = map(&centre, &mappedCentre, 1, refcon);
    to->centre = mappedCentre;
    if (IsStraight(&from)) {
        // Both ends are positions here, so the second goes through as a point rather than as a
        // length and an angle.
        RealPoint end = StraightEnd(&from), mappedEnd = end;
        TnqErr_Note(&err, map(&end, &mappedEnd, 1, refcon));
        to->radius = mappedEnd.x;
        to->a0 = mappedEnd.y;
        to->orientation = 0;
    } else {
        // Single values travel in x with y zero. Each result starts out equal to its input, so a
        // callback that leaves the result alone leaves the value unchanged.
        RealPoint radius = {from.radius, 0.0}, mappedRadius = radius;
        RealPoint a0 = {from.a0, 0.0}, mappedA0 = a0;
        RealPoint a1 = {from.a1, 0.0}, mappedA1 = a1;
        TnqErr_Note(&err, map(&radius, &mappedRadius, 0, refcon));
        TnqErr_Note(&err, map(&a0, &mappedA0, -1, refcon));
        TnqErr_Note(&err, map(&a1, &mappedA1, -1, refcon));
        // A negative length means the scaling turned the figure through the centre. The radius is
        // kept positive and the half turn goes into the angles below.
        const bool negative = mappedRadius.x < 0.0;
        to->radius = std::fabs(mappedRadius.x);
        if (destination->d.relation == kConstraintReflect) {
            // A mirror reverses the sense of turning: the arc now runs from
            // the image of E1 to the image of E0.
            to->a0 = mappedA1.x;
            to->a1 = mappedA0.x;
            // Flipping the orientation along with the ends keeps the path starting at the image of
            // the same end: parameter 0 was E0 and is now the new E1, the image of E0.
            to->orientation = -from.orientation;
        } else {
            to->a0 = mappedA0.x;
            to->a1 = mappedA1.x;
            if (negative) {
                for (double* angle : {&to->a0, &to->a1}) {
                    *angle -= kHalfTurn;
                    // Keeps angles that were in (-π, π] in that range: 1 becomes about -2.14 and
                    // stays, while -1 becomes about -4.14 and is raised to 2.14.
                    if (*angle <= -kHalfTurn) *angle += kTurn;
                }
            }
            to->orientation = from.orientation;
        }
    }
    // The ends were not mapped themselves, so they are recomputed from the new centre, radius and
    // angles.
    Arc_Refresh(destination, 1);
    return err;
}

// ---- Relations ---------------------------------------------------------------------

void Arc_ComputeOnCircle(GObjRef obj, GObjRef const* parents, Bool) {
    // Builds the arc from parents[1] to the direction of parents[2] about a centre that is either
    // a point or the centre of a circle. The radius comes from parents[1], not from the circle.
    // Null parents leave the arc not existing.
    if (!parents) {
        obj->geomExists = 0;
        return;
    }
    const RealPoint o =
        parents[0]->d.kind == kKindPoint ? PointOf(parents[0]) : Circle_Data(parents[0])->centre;
    const RealPoint p1 = PointOf(parents[1]), p2 = PointOf(parents[2]);
    const double r = Distance(o, p1), d = Distance(o, p2);
    // A zero radius gives no circle, and a zero distance gives P2 no direction and would be
    // divided by on the next step.
    if (r == 0.0 || d == 0.0) {
        obj->geomExists = 0;
        return;
    }
    // With the centre at (0, 0), r = 5 and P2 = (6, 8), d is 10 and the end becomes (3, 4).
    const RealPoint e = {o.x + (p2.x - o.x) * r / d, o.y + (p2.y - o.y) * r / d};  // P2 moved onto the circle
    auto coincide = [](RealPoint a, RealPoint b) {
        return std::fabs(a.x - b.x) < kCoincidence && std::fabs(a.y - b.y) < kCoincidence;
    };
    // Ends that coincide cannot tell an empty arc from a whole turn, so neither is made.
    if (coincide(e, p1) || coincide(e, o) || coincide(p1, o)) {
        obj->geomExists = 0;
        return;
    }
    ArcData* a = Arc_Data(obj);
    a->centre = o;
    a->radius = r;
    // The clockwise run a0 to a1 goes from P2's direction to P1. With orientation -1 the path is
    // travelled backwards, so it starts at P1 and turns counterclockwise on screen.
    a->a1 = std::atan2(p1.y - o.y, p1.x - o.x);
    a->a0 = std::atan2(e.y - o.y, e.x - o.x);
    a->orientation = -1;
    a->e0 = e;
    a->e1 = p1;
    // Ends are kept as set above, so E1 is exactly P1, without the rounding of a trip through
    // angle and cosine.
    Arc_Refresh(obj, 0);
}

namespace {

// The perpendicular bisector of the chord p-q: through its midpoint with
// slope -(dx/dy), or vertical.
struct Bisector {
    RealPoint mid;
    double slope;
    // When set, the line is fixed by mid.x alone and MeetBisectors does not read slope.
    bool vertical;
};

// For p = (0, 0) and q = (4, 2) the midpoint is (2, 1) and the slope is -2. A level chord has dy =
// 0, which would be the divisor, so it is marked vertical instead.
Bisector BisectorOf(RealPoint p, RealPoint q) {
    Bisector b;
    b.mid = {(p.x + q.x) / 2, (p.y + q.y) / 2};
    const double dx = q.x - p.x, dy = q.y - p.y;
    b.vertical = dy == 0.0;
    b.slope = b.vertical ? 0.0 : -(dx / dy);
    if (b.slope == kVerticalSlope) b.vertical = true;
    return b;
}

// False when the bisectors are parallel.
bool MeetBisectors(const Bisector& b1, const Bisector& b2, RealPoint* out) {
    if (b1.vertical && b2.vertical) return false;
    if (b1.vertical || b2.vertical) {
        // The vertical line fixes x, and the other line is evaluated there.
        const Bisector& v = b1.vertical ? b1 : b2;
        const Bisector& o = b1.vertical ? b2 : b1;
        *out = {v.mid.x, o.slope * (v.mid.x - o.mid.x) + o.mid.y};
        return true;
    }
    // Only equal slopes are refused. Nearly parallel bisectors meet far away, and the caller's
    // clamp checks deal with such a centre.
    if (b1.slope == b2.slope) return false;
    // Solves m1(x - x1) + y1 = m2(x - x2) + y2. Slopes 1 and -1 through (0, 0) and (4, 0) give x =
    // 4 / 2 = 2, and then y = 2.
    const double x = (b1.slope * b1.mid.x - b2.slope * b2.mid.x + b2.mid.y - b1.mid.y) / (b1.slope - b2.slope);
    *out = {x, b1.slope * (x - b1.mid.x) + b1.mid.y};
    return true;
}

bool StrictlyBetween(double v, double a, double b) { return (a < v && v < b) || (b < v && v < a); }

}  // namespace

// Builds the arc from A through B to C. It is curved where a usable circle through the points
// exists and otherwise straight, provided that B lies between the ends.
void Arc_ComputeThreePoints(GObjRef obj, GObjRef const* parents, Bool) {
    if (!parents) {
        obj->geomExists = 0;
        return;
    }
    const RealPoint A = PointOf(parents[0]), B = PointOf(parents[1]), C = PointOf(parents[2]);
    // With A and C equal there is no chord to lie on either side of, nor a straight arc to fall
    // back on.
    if (Geom_PointsEqual(A, C)) {
        obj->geomExists = 0;
        return;
    }
    // The side of B from the directed line A to C, taken as that of A from
    // the line C to B (same sign): +1 when A, B, C turn clockwise on screen.
    int32_t side = 0;
    Geom_RelatePointToLine(C, B, A, nullptr, nullptr, nullptr, nullptr, &side);
    ArcData* a = Arc_Data(obj);
    if (side != 0) {
        RealPoint centre;
        if (MeetBisectors(BisectorOf(A, B), BisectorOf(B, C), &centre)) {
            const double radius = Distance(A, centre);
            // Points that are nearly in line put the centre very far away. Such a circle is turned
            // down and control falls through to the straight case, so the arc flattens instead of
            // vanishing.
            if (std::isfinite(radius) && InClamp(radius) && InClamp(centre.x) && InClamp(centre.y)) {
                a->centre = centre;
                a->radius = radius;
                const double angleA = std::atan2(A.y - centre.y, A.x - centre.x);
                const double angleC = std::atan2(C.y - centre.y, C.x - centre.x);
                // The stored arc has to run clockwise from a0 to a1 through B, so for side -1 the
                // ends are swapped. Orientation -1 then reverses the path, and parameter 0 is at A
                // in both cases.
                a->orientation = side;
                a->a0 = side > 0 ? angleA : angleC;
                a->a1 = side > 0 ? angleC : angleA;
                a->e0 = side > 0 ? A : C;
                a->e1 = side > 0 ? C : A;
                Arc_Refresh(obj, 0);
                return;
            }
        }
    }
    // Straight: the segment A-C, which holds B strictly inside.
    const bool between = StrictlyBetween(B.x, A.x, C.x) || (std::fabs(A.x - B.x) < 0.5 && StrictlyBetween(B.y, A.y, C.y));
    // With B outside the segment, an arc from A through B to C would have to pass through
    // infinity, so none exists.
    if (!between) {
        obj->geomExists = 0;
        return;
    }
    a->centre = A;
    // Packs the second end into radius and a0, the layout StraightEnd reads back.
    a->radius = C.x;
    a->a0 = C.y;
    a->orientation = 0;
    a->e0 = A;
    a->e1 = C;
    Arc_Refresh(obj, 0);
}

// Serves sectors and segments alike: the data is the parent arc's, and the object's genus decides
// elsewhere which straight sides close it.
void Arc_ComputeInterior(GObjRef obj, GObjRef const* parents, Bool) {
    if (!parents) {
        obj->geomExists = 0;
        return;
    }
    const ArcData* from = Arc_Data(parents[0]);
    // A straight arc encloses nothing, so it has no interior.
    if (IsStraight(from)) {
        obj->geomExists = 0;
        return;
    }
    ArcData* a = Arc_Data(obj);
    a->centre = from->centre;
    a->radius = from->radius;
    a->a0 = from->a0;
    a->a1 = from->a1;
    // With the parent's orientation the interior's boundary is traversed in the same sense as the
    // arc.
    a->orientation = from->orientation;
    a->e0 = from->e0;
    a->e1 = from->e1;
    // The copied ends stay as they are, so the corners match the parent arc exactly. The refresh
    // is still needed for this object's own bounds, which for a sector take in the centre.
    Arc_Refresh(obj, 0);
}

// ---- Image class 4 ----------------------------------------------------------------

void Arc_SampleSize(GObjRef, int32_t, uint32_t* sizeOut) { *sizeOut = sizeof(ArcSample); }

ImageClassStoreProc Arc_GetSampleWriter(GObjRef, int32_t) { return Arc_WriteSample; }

// Captures the fields Arc_HitSample needs, so a past position can be tested without the object.
void Arc_WriteSample(GObjRef obj, void* sampleOut, void*) {
    auto* sample = static_cast<ArcSample*>(sampleOut);
    const ArcData* a = Arc_Data(obj);
    *sample = ArcSample{};
    sample->geomBounds = obj->geomBounds;
    sample->orientation = a->orientation;
    sample->e0 = a->e0;
    sample->e1 = a->e1;
    const bool endsCoincide = a->ie0.x == a->ie1.x && a->ie0.y == a->ie1.y;
    bool exists = obj->geomExists != 0;
    if (IsStraight(a)) {
        exists = exists && !endsCoincide;
    } else {
        // Filled for curved arcs only; for a straight one radius and a0 are coordinates, and these
        // fields stay zero.
        sample->icentre = a->icentre;
        sample->iradius = a->iradius;
        sample->pseudoStart = a->pseudoStart;
        sample->pseudoEnd = a->pseudoEnd;
        sample->centre = a->centre;
        sample->radius = a->radius;
        sample->a0 = a->a0;
        sample->a1 = a->a1;
        // Coinciding rounded ends are not enough on their own: an arc of nearly a whole turn has
        // them too, but its pseudo-angle span is close to 8, so it is kept.
        exists = exists && !(a->pseudoEnd - a->pseudoStart <= kTinySampleSpan && endsCoincide);
    }
    sample->exists = exists ? 1 : 0;
}

Bool Arc_HitSample(const ArcSample* sample, INT_Point pt, int32_t penWidth, uint32_t genus) {
    if (!sample->exists) return 0;
    // The reach is the hit tolerance plus half the pen width, rounded up for odd widths: width 3
    // adds 2, width 2 adds 1.
    const int64_t k = INT_TruncToInt32(Sketch_HitTolerance() + (penWidth + 1) / 2);
    const INT_Rect& b = sample->geomBounds;
    // A cheap rejection against the bounds widened by the reach, ahead of the exact tests.
    if (!(pt.x > b.left - k && pt.x < b.right + k && pt.y > b.top - k && pt.y < b.bottom + k)) return 0;
    const INT_Point ie0 = RoundPoint(sample->e0), ie1 = RoundPoint(sample->e1);
    if (sample->orientation == 0) return Straight_HitSegment(ie0, ie1, pt, penWidth);
    const int64_t dx = int64_t{pt.x} - sample->icentre.x, dy = int64_t{pt.y} - sample->icentre.y;
    const int64_t d2 = dx * dx + dy * dy, outer = sample->iradius + k, inner = sample->iradius - k;
    if (d2 >= outer * outer) return 0;
    // Being too far inside the circle rules out a bare arc, but not an interior, where the whole
    // disc is a candidate.
    if (!IsInterior(genus) && d2 <= inner * inner) return 0;
    if (IsSegment(genus)) {
        int32_t side = 0;
        Geom_RelatePointToLine(RealOf(ie0), RealOf(ie1), RealOf(pt), nullptr, nullptr, nullptr, nullptr, &side);
        return side >= 1;
    }
    // Bare arcs and sectors are both limited by direction from the centre; segments were settled
    // above by the side of the chord.
    return Arc_AngleInRange(RealOf(pt), sample->centre, sample->pseudoStart, sample->pseudoEnd);
}

// ---- Path-class procedures (row 7) ------------------------------------------------

void Arc_PointAtParam(GObjRef obj, const double* t, RealPoint* out, Bool* exists) {
    // Written as a negated range test so that a NaN parameter is refused as well.
    if (!(*t >= 0.0 && *t <= 1.0)) {
        *exists = 0;
        return;
    }
    Arc_UpdateBoundaryMetrics(obj);
    *out = AtParam(obj, *t, nullptr);
    *exists = 1;
}

void Arc_PlacePoint(GObjRef obj, GObjRef point) {
    double t = 0.0;
    // The point's place on the arc is the first word of its own data thread; without it there is
    // nothing to place it by.
    if (!ThreadReal(point, 0, &t)) {
        point->geomExists = 0;
        return;
    }
    RealPoint p = PointOf(point);
    Bool exists = 0;
    Arc_PointAtParam(obj, &t, &p, &exists);
    Point_Data(point)->x = p.x;
    Point_Data(point)->y = p.y;
}

// Picks a random parameter and reports it with its position. When aiming, it draws again until the
// rounded position lands in the rectangle; if no draw does, the last one stands.
void Arc_RandomPoint(GObjRef obj, Bool avoidEnds, const INT_Rect* rect, PathItems* items, double* t,
                     RealPoint* out) {
    Arc_UpdateBoundaryMetrics(obj);
    // Repeating is worthwhile only if the arc's bounds overlap the rectangle; otherwise a single
    // draw is made.
    const bool aim = avoidEnds && obj->geomExists && rect && INT_RectsIntersect(rect, &obj->geomBounds);
    const int tries = aim ? kRandomTries : 1;
    double param = 0.0;
    INT_Point rounded = {0, 0};
    for (int i = 0; i < tries; ++i) {
        param = static_cast<double>(Rand_Next()) / kRandMax;
        rounded = RoundPoint(AtParam(obj, param, nullptr));
        if (rect && INT_PtInRect(rounded, rect)) break;
    }
    // The parameter is reported unrounded, whereas the position handed out is rounded to whole
    // coordinates.
    if (items) items[0] = param;
    if (t) *t = param;
    *out = RealOf(rounded);
}

// Finds the nearest place on the arc part by angle, then lets an interior's straight pieces beat
// it by distance. Any output pointer may be null.
Bool Arc_ClosestPoint(GObjRef obj, const RealPoint* q, RealPoint* out, double* t, PathItems* items) {
    Arc_UpdateBoundaryMetrics(obj);
    const ArcData* a = Arc_Data(obj);
    RealPoint best;
    double param;
    if (IsStraight(a)) {
        const RealPoint p1 = StraightEnd(a);
        param = Geom_ProjectPointOnLine(*q, &best, a->centre, 1, 1, p1.x - a->centre.x, p1.y - a->centre.y);
    } else {
        const double theta = std::atan2(q->y - a->centre.y, q->x - a->centre.x);
        double s = BoundaryOfAngle(a, theta);
        const double f = a->pieceFraction;
        // Strictly within the arc part the nearest point lies on the circle in q's direction;
        // otherwise it is the stored end BoundaryOfAngle chose.
        if (s > f && s < 1.0 - f) {
            best = AtAngle(a, theta < a->a0 ? theta + kTurn : theta);
        } else {
            best = s <= f ? a->e0 : a->e1;
        }
        if (IsInterior(obj->d.genus) && f > 0.0) {
            const RealPoint b = Base(obj);
            double bestD2 = (best.x - q->x) * (best.x - q->x) + (best.y - q->y) * (best.y - q->y);
            for (int piece = 0; piece < 2; ++piece) {
                const RealPoint e = piece == 0 ? a->e0 : a->e1;
                RealPoint foot;
                const double u = Geom_ProjectPointOnLine(*q, &foot, b, 1, 1, e.x - b.x, e.y - b.y);
                const double d2 = (foot.x - q->x) * (foot.x - q->x) + (foot.y - q->y) * (foot.y - q->y);
                // Squared distances are enough to compare, and the strict test keeps the earlier
                // candidate on a tie.
                if (d2 < bestD2) {
                    bestD2 = d2;
                    best = foot;
                    // u runs from the base to the end. On the first piece that is forwards along
                    // the boundary, on the second backwards: with f = 0.25 and u = 0.5 the
                    // positions are 0.125 and 0.875.
                    s = piece == 0 ? u * f : 1.0 - u * f;
                }
            }
        }
        // s has been a clockwise boundary position up to here; the caller gets a path parameter,
        // which is mirrored for orientation -1.
        param = ParamOfBoundary(a, s);
    }
    if (out) *out = best;
    if (t) *t = param;
    if (items) items[0] = param;
    return 1;
}

void Arc_EmitSamples(GObjRef obj, int32_t n, const double[2], PathEmitProc emit, void* context) {
    if (n <= 0) return;
    Arc_UpdateBoundaryMetrics(obj);
    const bool closed = IsInterior(obj->d.genus);
    // A closed boundary leaves out t = 1, which would repeat the point at t = 0, while an open arc
    // includes both ends. For n = 5 the steps are 0.2 and 0.25. A single sample of an open arc
    // falls at t = 0.
    const double step = closed ? 1.0 / n : n > 1 ? 1.0 / (n - 1) : 0.0;
    for (int32_t i = 0; i < n; ++i) {
        // The last sample is set to exactly 1, since (n - 1) times the step may be off by a
        // rounding error.
        const double t = !closed && i == n - 1 && n > 1 ? 1.0 : i * step;
        const RealPoint p = AtParam(obj, t, nullptr);
        emit(context, &t, &p, 1);
    }
}

// An interior's boundary returns to its base, so its parameter can wrap; a bare arc stops at its
// ends.
uint32_t Arc_RangeKind(GObjRef obj) { return IsInterior(obj->d.genus) ? kPathRangeClosed : kPathRangeBounded; }

// The parameter is proportional to length along the path, so the difference times the perimeter is
// enough. The result is negative when the range runs downwards.
void Arc_LengthBetween(GObjRef obj, const double range[2], double* out) {
    Arc_UpdateBoundaryMetrics(obj);
    *out = (range[1] - range[0]) * Arc_Data(obj)->perimeter;
}

Bool Arc_OrderedRange(GObjRef obj, const double* a, const double* b, double range[2], double* length,
                      Bool* reversed) {
    Arc_UpdateBoundaryMetrics(obj);
    double d = *b - *a;
    Bool swapped;
    if (IsInterior(obj->d.genus)) {
        // On a closed boundary the shorter way round is taken, which puts d in (-0.5, 0.5]. From
        // 0.9 to 0.1 the difference -0.8 becomes 0.2, so the length is a fifth of the perimeter.
        if (d > 0.5) d -= 1.0;
        if (d <= -0.5) d += 1.0;
        swapped = d >= 0.0;
    } else {
        swapped = *b > *a;
    }
    if (reversed) *reversed = swapped;
    if (length) *length = std::fabs(d) * Arc_Data(obj)->perimeter;
    if (range) {
        range[0] = 0.0;
        range[1] = 1.0;
    }
    return 1;
}

// Gives the position and derivative at a parameter. An interior wraps the parameter, so 1.25 is
// read as 0.25; a bare arc refuses values outside [0, 1], and NaN, by returning 0.
Bool Arc_Eval(GObjRef obj, const double* t, RealPoint* out, RealPoint* derivative) {
    double param = *t;
    if (IsInterior(obj->d.genus)) {
        param = Geom_FracPart(param);
    } else if (!(param >= 0.0 && param <= 1.0)) {
        return 0;
    }
    Arc_UpdateBoundaryMetrics(obj);
    RealPoint d;
    const RealPoint p = AtParam(obj, param, &d);
    if (out) *out = p;
    if (derivative) *derivative = d;
    return 1;
}

// Takes a counterclockwise angle and returns the path parameter there. An angle off the arc gives
// the parameter of the nearer end, as BoundaryOfAngle decides.
double Arc_AngleToParam(GObjRef obj, double theta) {
    Arc_UpdateBoundaryMetrics(obj);
    const ArcData* a = Arc_Data(obj);
    // Reverses the sense of turning: a counterclockwise π/2, straight up on screen, becomes 3π/2
    // clockwise.
    double clockwise = kTurn - theta;
    clockwise -= kTurn * std::floor((clockwise - a->a0) / kTurn);  // into [a0, a0 + 2π)
    // Rounding in the reduction can leave the angle just below a0, which would otherwise fall
    // outside the intended turn.
    if (clockwise < a->a0) clockwise += kTurn;
    return ParamOfBoundary(a, BoundaryOfAngle(a, clockwise));
}

// Crosses the line with one straight piece and converts the place on the piece to a path parameter
// between tFrom and tTo. The outputs are left alone when it returns 0.
Bool Arc_IntersectPiece(const GeomLine* line, RealPoint from, RealPoint to, double tFrom, double tTo,
                        RealPoint* pointOut, double* lineParamOut, double* pathParamOut) {
    GeomLine piece;
    Geom_MakeLine(from, to, &piece);
    // A piece of no length has no direction to intersect with.
    if (piece.dx == 0.0 && piece.dy == 0.0) return 0;
    RealPoint p;
    double params[2];
    if (!Geom_IntersectLines(line, kGeomShapeSegment, &piece, kGeomShapeSegment, &p, params)) return 0;
    if (pointOut) *pointOut = p;
    if (lineParamOut) *lineParamOut = params[0];
    // With tFrom = 1 and tTo = 0.75, a crossing 0.4 of the way along gives 0.9.
    if (pathParamOut) *pathParamOut = tFrom + params[1] * (tTo - tFrom);
    return 1;
}

// Collects crossings with the curve first and the straight sides after it. Two roots on the circle
// and one crossing on each of two pieces make four at most, which is the size the arrays must
// have.
int32_t Arc_LineCrossings(GObjRef obj, const GeomLine* line, RealPoint points[4], double lineParams[4],
                          double pathParams[4]) {
    Arc_UpdateBoundaryMetrics(obj);
    const ArcData* a = Arc_Data(obj);
    int32_t count = 0;
    if (IsStraight(a)) {
        GeomLine own;
        Geom_MakeLine(a->centre, StraightEnd(a), &own);
        double params[2];
        if (Geom_IntersectLines(line, kGeomShapeSegment, &own, kGeomShapeSegment, &points[0], params)) {
            lineParams[0] = params[0];
            pathParams[0] = params[1];
            count = 1;
        }
        return count;
    }
    GeomCircle circle;
    if (!Circle_GetRecord(obj, &circle)) return 0;
    // Each root writes to the next free slot, and count moves on only when the root is accepted,
    // so the results stay without gaps.
    for (int32_t root : {1, -1}) {
        double params[2];
        if (!Geom_IntersectLineCircle(line, kGeomShapeSegment, &circle, root, &points[count], params)) continue;
        lineParams[count] = params[0];
        // The circle intersection reports an angle, which is turned into this arc's own path
        // parameter.
        pathParams[count] = Arc_AngleToParam(obj, params[1]);
        ++count;
    }
    const double f = a->pieceFraction;
    if (IsInterior(obj->d.genus) && f > 0.0) {
        const RealPoint b = Base(obj);
        // For orientation -1 the path meets the pieces from the other side, so B-E0 runs from 1
        // down to 1 - f, and E1-B from f down to 0.
        const bool forward = a->orientation > 0;
        // B-E0 covers [0, f] and E1-B covers [1 - f, 1]; reversed for -1.
        if (Arc_IntersectPiece(line, b, a->e0, forward ? 0.0 : 1.0, forward ? f : 1.0 - f, &points[count],
                               &lineParams[count], &pathParams[count])) {
            ++count;
        }
        if (Arc_IntersectPiece(line, a->e1, b, forward ? 1.0 - f : f, forward ? 1.0 : 0.0, &points[count],
                               &lineParams[count], &pathParams[count])) {
            ++count;
        }
    }
    return count;
}

void Arc_AddLineIntersections(GObjRef obj, const GeomLine* line, PathSolutionList* solutions, int32_t index) {
    RealPoint points[4];
    double lineParams[4], pathParams[4];
    const int32_t count = Arc_LineCrossings(obj, line, points, lineParams, pathParams);
    // Each crossing is added with both of its parameters, on the line and on the arc, together
    // with the caller's index.
    for (int32_t i = 0; i < count; ++i) Isect_AddSolution(solutions, points[i], lineParams[i], index, pathParams[i], -1);
}

namespace {

constexpr PathCurveOps kArcCurveOps = {nullptr, nullptr, Arc_Eval, Arc_AddLineIntersections, nullptr, nullptr};

}  // namespace

const PathCurveOps* Arc_CurveOps(GObjRef) { return &kArcCurveOps; }

// ---- Class-data record --------------------------------------------------------------
//
//   stored (42 bytes)   f64 centre.x | f64 centre.y | f64 radius | f64 a0 | f64 a1 | i16 orientation
//   memory run          centre .. e1 of ArcData: the stored fields and the ends
//
// Snapshots (undo, motion) carry the ends with the stored fields, so an
// exchange gives back exactly the arc that was; archives hold only the
// stored fields, and a read keeps the ends the object has.

namespace {

constexpr size_t kRunStart = offsetof(ArcData, centre);
// The run goes from centre through the whole of e1 and must match the order of the fields in
// ArcData; moving a field changes what a snapshot carries.
constexpr size_t kRunBytes = offsetof(ArcData, e1) + sizeof(RealPoint) - kRunStart;
constexpr size_t kStoredReals = 5;  // centre.x, centre.y, radius, a0, a1
constexpr size_t kStoredOrientationAt = kStoredReals * sizeof(double);
// ConvertStoredFields copies the five reals in a single block, which works only while they are
// adjacent and in this order: 5 * 8 = 40 bytes.
static_assert(offsetof(ArcData, a1) + sizeof(double) - kRunStart == kStoredOrientationAt,
              "the stored reals are one run at the start of the class data");
static_assert(kStoredOrientationAt + sizeof(int16_t) == kArcRecordBytes, "the record ends with the orientation");

// End angles of a curved arc lie within a few turns of each other whatever
// the writer did to them; further apart (or not numbers) they are damage,
// and the refresh would spend one step per turn taking the span back into
// one turn.
constexpr double kMaxStoredSweep = 1024.0 * kTurn;

// Whether stored fields make an arc: an orientation of +1, -1 or 0 (a
// straight arc, whose fields are coordinates the refresh bounds), and for
// a curved arc end angles that are numbers near each other.
bool StoredFieldsSound(const double reals[kStoredReals], int16_t orientation) {
    if (orientation < -1 || orientation > 1) return false;
    if (orientation == 0) return true;
    const double a0 = reals[3], a1 = reals[4];
    // Just the angles are judged here; a centre or radius out of range is caught by the clamp test
    // in Arc_Refresh.
    return std::isfinite(a0) && std::isfinite(a1) && std::fabs(a1 - a0) <= kMaxStoredSweep;
}

// Between the memory run and the stored fields.  Reading checks the fields
// before it writes any of them, so a damaged record leaves the arc as it was.
TnqErr ConvertStoredFields(void* destination, const void* source, uint32_t direction, const CodecSide*, uint32_t) {
    // Direction 0 goes from the memory run to the 42-byte record, any other value from the record
    // to the run. The ends are not part of the record, so reading does not write them.
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    constexpr size_t orientationInRun = offsetof(ArcData, orientation) - kRunStart;
    double reals[kStoredReals];
    if (direction == 0) {
        // Copied bytewise because the buffers are plain bytes with no promise of alignment for
        // doubles.
        std::memcpy(reals, from, sizeof reals);
        int32_t orientation;
        std::memcpy(&orientation, from + orientationInRun, sizeof orientation);
        // Reduced to the sign, so the record holds 1, 0 or -1. The cast keeps the two's-complement
        // bits of -1, which the int16_t cast on reading restores.
        const auto stored = static_cast<uint16_t>(orientation > 0 ? 1 : orientation < 0 ? -1 : 0);
        Codec_PutDoubles(to, reals, kStoredReals);
        Bytes_PutLE16(to + kStoredOrientationAt, stored);
        return 0;
    }
    Codec_GetDoubles(reals, from, kStoredReals);
    const auto orientation = static_cast<int16_t>(Bytes_GetLE16(from + kStoredOrientationAt));
    if (!StoredFieldsSound(reals, orientation)) return kCodecErrDamaged;
    std::memcpy(to, reals, sizeof reals);
    // The field in memory is wider than the stored one, so the value is sign-extended before its
    // bytes are copied.
    const int32_t wide = orientation;
    std::memcpy(to + orientationInRun, &wide, sizeof wide);
    return 0;
}

}  // namespace

// Moves the arc's class data between object, snapshot and archive according to the codec's mode,
// then rebuilds the derived fields of an object that was changed.
TnqErr Arc_CodecClassData(CodecContext* codec, GObjRef obj) {
    TnqErr result = 0;
    if (Codec_CheckVersion(codec, &result, kArcRecordVersion, kArcRecordVersion)) return result;
    if (codec->mode == kCodecTransfer && codec->source.kind == kCodecArchive) {
        // A snapshot made from a record has no ends to carry: zeros, never
        // what the buffer held before.
        CodecSide& snapshot = codec->destination;
        // Clears only if the whole run fits in what is left of the snapshot, so the fill cannot go
        // past its end.
        if (snapshot.kind == kCodecSnapshot && Codec_SideRemaining(&snapshot) >= kRunBytes)
            std::memset(snapshot.cursor, 0, kRunBytes);
    }
    // Class data follows directly after GObjectStruct, so the offset is counted from the start of
    // the object.
    const auto offset = static_cast<uint32_t>(sizeof(GObjectStruct) + kRunStart);
    TnqErr_Note(&result, Codec_RunField(codec, nullptr, offset, static_cast<uint32_t>(kRunBytes), kArcRecordBytes,
                                        ConvertStoredFields));
    // The ends are not recomputed: an archive does not hold them, and a
    // snapshot brought its own.
    GObjRef changed = Codec_ChangedObject(codec, obj);
    // A damaged record has left the fields as they were, so there is nothing to rebuild. Otherwise
    // the refresh restores bounds, rounded ends and pseudo-angles, which lie outside the run.
    if (changed && result < kCodecErrDamaged) Arc_Refresh(changed, 0);
    return result;
}

// ---- Registration ------------------------------------------------------------------

void Arc_Register() {
    GObjKindRow kind{};
    kind.instanceSize = sizeof(GObjectStruct) + sizeof(ArcData);
    kind.rectTest = Arc_IntersectsRect;
    kind.initClassData = Arc_Init;
    kind.mapGeometry = Arc_MapThrough;
    kind.classRecord = Arc_CodecClassData;
    kind.hitTest = Arc_HitTest;
    GObj_RegisterKind(kKindArc, kind);
    // Interiors share the rest of the arc row and differ in this entry: a click anywhere inside
    // hits them, not just one near the curve.
    kind.hitTest = Arc_HitInterior;
    GObj_RegisterKind(kKindArcInterior, kind);

    // Both relations can share one procedure because it looks at the kind of the first parent to
    // find the centre.
    Construct_RegisterRelationProcs(kConstraintArcOnCircle, Arc_ComputeOnCircle, nullptr);
    Construct_RegisterRelationProcs(kConstraintArcAroundPoint, Arc_ComputeOnCircle, nullptr);
    Construct_RegisterRelationProcs(kConstraintArc3Points, Arc_ComputeThreePoints, nullptr);
    Construct_RegisterRelationProcs(kConstraintArcSector, Arc_ComputeInterior, nullptr);
    Construct_RegisterRelationProcs(kConstraintArcSegment, Arc_ComputeInterior, nullptr);

    // The size and writer are registered together; the size must be that of the ArcSample the
    // writer fills.
    GObjImageClassRow samples{};
    samples.sampleSize = Arc_SampleSize;
    samples.sampleWriter = Arc_GetSampleWriter;
    ImageClass_Register(4, samples);

    // The range (5), validation (6), parameter record (8), value to items
    // (11), slots 13 to 15 and the point at value by range kind (16) are the
    // row's defaults.
    PathClassRow row{};
    row.pointAtParameter = Arc_PointAtParam;
    row.placePoint = Arc_PlacePoint;
    row.randomPoint = Arc_RandomPoint;
    row.closestPoint = Arc_ClosestPoint;
    row.emitSamples = Arc_EmitSamples;
    row.rangeKind = Arc_RangeKind;
    row.lengthBetween = Arc_LengthBetween;
    row.orderedRange = Arc_OrderedRange;
    row.curveOps = Arc_CurveOps;
    Path_RegisterClass(kPathClassArc, row);
}
