// Straight objects: layout, kind-table row 2, the straight relations,
// image class 1 and the path-class rows of segments, rays and lines.

#include "engine/objects/straight.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/base/rand.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/documents/codec.h"
#include "platform/drawmetrics.h"

namespace {

// Works from the stored d, so the layout must have run since p0 or p1 last changed. t is not
// clamped: 0 gives p0, 1 gives p1 up to rounding, and values outside [0, 1] continue along the
// line.
inline RealPoint At(const StraightData* s, double t) { return {s->p0.x + t * s->d.x, s->p0.y + t * s->d.y}; }

// INT_Point is initialised with y first and RealPoint with x first, so the swapped order here is
// deliberate and must be kept.
inline INT_Point Rounded(RealPoint p) { return {INT_RoundToCoord(p.y), INT_RoundToCoord(p.x)}; }

// The rectangle's fields go top, left, bottom, right. Taking min and max on each axis makes the
// box well ordered whichever way the ends run.
inline INT_Rect BoxOf(INT_Point a, INT_Point b) {
    return {std::min(a.y, b.y), std::min(a.x, b.x), std::max(a.y, b.y), std::max(a.x, b.x)};
}

inline RealPoint Real(INT_Point p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

inline RealPoint PointOf(GObjRef point) {
    const PointData* p = Point_Data(point);
    return {p->x, p->y};
}

// Sets the two defining points and lays the object out.
void SetDefiningPoints(GObjRef obj, RealPoint p0, RealPoint p1) {
    // The layout can clear geomExists but never sets it. An object whose flag is already 0
    // therefore gets new points, direction and slope here, while its visible ends and bounds stay
    // as they were.
    StraightData* s = Straight_Data(obj);
    s->p0 = p0;
    s->p1 = p1;
    Straight_ComputeLayout(obj);
}

// The direction of a straight parent (kind 2, 9, or an arc through
// collinear points); false when the parent is not straight.
bool DirectionOf(GObjRef straight, RealPoint* d) {
    // The output d is written only on success, so callers must test the answer before using it.
    GeomLine line;
    if (!Straight_GetLine(straight, &line, nullptr, nullptr)) return false;
    *d = {line.dx, line.dy};
    return true;
}

// Parameters within this much of the range's ends still lie on the path.
constexpr double kStartMargin = -2e-15;
constexpr double kEndMargin = 1.000000000000002;

}  // namespace

// ---- Layout -------------------------------------------------------------------------

uint32_t Straight_Shape(GObjRef obj) { return Genus_Row(obj->d.genus).shapeOrSecond; }

void Straight_ComputeLayout(GObjRef obj) {
    StraightData* s = Straight_Data(obj);
    // d is stored before the check, so even a failed layout replaces it. The slope, visible ends
    // and bounds then keep their former values, and readers have to look at geomExists first.
    s->d = {s->p1.x - s->p0.x, s->p1.y - s->p0.y};
    // Coincident defining points give no direction.  So do points too far
    // out for their difference to be a number.
    if ((s->d.x == 0.0 && s->d.y == 0.0) || !std::isfinite(s->d.x) || !std::isfinite(s->d.y)) {
        obj->geomExists = 0;
        return;
    }
    // A vertical direction has an infinite slope (never divided by zero).
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // The sign of an infinite slope keeps the sense of a vertical: p0 = (0, 0) and p1 = (0, 5)
    // give d = (0, 5) and +infinity, and swapping the points gives -infinity.
    s->slope = s->d.x != 0.0 ? s->d.y / s->d.x : (s->d.y > 0.0 ? kInfinity : -kInfinity);
    // An object already marked as missing, for instance by its relation, stops here with a fresh d
    // and slope but old visible ends.
    if (!obj->geomExists) return;

    const INT_Point r0 = Rounded(s->p0), r1 = Rounded(s->p1);
    // The significant pair starts as the rounded defining points. For a line it stays so, which
    // keeps significantBounds around p0 and p1 while geomBounds stretches out to the clipped ends.
    INT_Point significant0 = r0, significant1 = r1;
    switch (Straight_Shape(obj)) {
    case kGenusSegment:
        s->vis0 = r0;
        s->vis1 = r1;
        break;
    case kGenusRay:
        s->vis0 = r0;
        // Only the far end is clipped. The ray's start is p0 itself, even when that lies outside
        // the clipping rectangle.
        Geom_RayExitPointInt(s->p0, s->p1, s->slope, &kStraightClipRect, &s->vis1);
        significant0 = s->vis0;
        break;
    default:  // lines, axes
        // The ends cross over for lines: vis0 is the exit going from p0 through p1, so it lies on
        // p1's side, and vis1 lies on p0's side. Code that pairs vis0 with p0 holds for segments
        // and rays but not here.
        Geom_RayExitPointInt(s->p0, s->p1, s->slope, &kStraightClipRect, &s->vis0);
        Geom_RayExitPointInt(s->p1, s->p0, s->slope, &kStraightClipRect, &s->vis1);
        break;
    }
    obj->geomBounds = BoxOf(s->vis0, s->vis1);
    obj->significantBounds = BoxOf(significant0, significant1);
}

// The answer depends on the kind (and an arc's orientation), not on geomExists, so a caller that
// needs an existing object has to check that itself. On a false answer no output is touched.
Bool Straight_GetLine(GObjRef obj, GeomLine* lineOut, int32_t* shapeOut, Bool* isArcOut) {
    if (obj->d.kind == kKindStraight || obj->d.kind == kKindAxis) {
        const StraightData* s = Straight_Data(obj);
        if (lineOut) Geom_MakeLine(s->p0, s->p1, lineOut);
        if (shapeOut) *shapeOut = static_cast<int32_t>(Genus_Row(obj->d.genus).shapeOrSecond);
        if (isArcOut) *isArcOut = 0;
        return 1;
    }
    if (obj->d.kind == kKindArc && Arc_Data(obj)->orientation == 0) {
        // A straight arc keeps p0 in its centre and p1 in (radius, a0).
        const ArcData* arc = Arc_Data(obj);
        if (lineOut) Geom_MakeLine(arc->centre, RealPoint{arc->radius, arc->a0}, lineOut);
        if (shapeOut) *shapeOut = kGeomShapeSegment;
        if (isArcOut) *isArcOut = 1;
        return 1;
    }
    return 0;
}

// ---- Kind-table procedures ----------------------------------------------------------

Bool Straight_HitTest(INT_Point pt, GObjRef obj, intptr_t, intptr_t) {
    const double w = OS_PenMetrics(obj->d.render.line.width).width;
    // The pen width is floored and halved as an integer, so a width of 3.7 adds 3 / 2 = 1 pixel to
    // the tolerance.
    const int32_t grow = INT_TruncToInt32(Sketch_HitTolerance() + static_cast<int32_t>(std::floor(w)) / 2);
    INT_Rect area = obj->geomBounds;
    // A negative inset enlarges the copy of the bounds, so a perfectly horizontal or vertical
    // straight, whose box has no thickness, can still be hit.
    INT_InsetRectClamped(&area, -grow, -grow);
    if (!INT_PtInRect(pt, &area)) return 0;
    const StraightData* s = Straight_Data(obj);
    const RealPoint line[2] = {s->p0, s->p1};
    // This test gets the two defining points and no shape. The bounds check above is what holds
    // the hit to the extent of a segment, ray or line.
    return Geom_PointNearLine(pt, line, static_cast<int32_t>(std::ceil(w)), Sketch_HitTolerance());
}

Bool Straight_IntersectsRect(const INT_Rect* rect, GObjRef obj) {
    const StraightData* s = Straight_Data(obj);
    // Uses the rounded visible ends, so a ray or line is tested over its whole clipped length and
    // not just between p0 and p1.
    return INT_SegmentTouchesRect(rect, s->vis0, s->vis1);
}

TnqErr Straight_MapThrough(GObjRef source, GObjRef destination, void* refcon, GObjPointMapProc map) {
    // p0 and p1 are consecutive: the map takes them as two points.
    RealPoint points[2] = {Straight_Data(source)->p0, Straight_Data(source)->p1};
    // Starting from the source's points means a map that leaves an entry unwritten still hands
    // defined values to the destination.
    RealPoint mapped[2] = {points[0], points[1]};
    const TnqErr result = map(points, mapped, 2, refcon);
    // The destination is updated and laid out whatever the map answered; the caller sees a failure
    // only through the result. Since the points were copied out first, source and destination may
    // be the same object.
    SetDefiningPoints(destination, mapped[0], mapped[1]);
    return result;
}

uint32_t Straight_ColorCategory(GObjRef, uint32_t) { return 1; }

// ---- Shared operations --------------------------------------------------------------

Bool Straight_HitSegment(INT_Point a, INT_Point b, INT_Point pt, double width) {
    const double h = width / 2 + Sketch_HitTolerance();
    // The cross product below measures distance to the endless line through a and b, so this box
    // is what ends the hit area near the two ends.
    const double left = std::trunc(std::min(a.x, b.x) - h), right = std::trunc(std::max(a.x, b.x) + h);
    const double top = std::trunc(std::min(a.y, b.y) - h), bottom = std::trunc(std::max(a.y, b.y) + h);
    if (pt.x < left || pt.x > right || pt.y < top || pt.y > bottom) return 0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    // The cross product equals the distance from the line times the length of a-b, so comparing
    // squares needs no root or division. For a = (0, 0), b = (10, 0), pt = (5, 2) and h = 3 it is
    // 20, and 400 < 9 * 100 is a hit. When a and b coincide both sides are 0 and the strict
    // comparison answers no.
    const double cross = dx * (pt.y - a.y) - dy * (pt.x - a.x);
    return cross * cross < h * h * (dx * dx + dy * dy);
}

// Works on the endless line: neither the object's shape nor geomExists is considered, so lo may be
// negative for a ray and the caller must clamp it. lo and hi are written only on success.
Bool Straight_ClipParamsToRect(GObjRef obj, const INT_Rect* rect, double* lo, double* hi) {
    const StraightData* s = Straight_Data(obj);
    const double dx = s->d.x, dy = s->d.y;
    double entry, exit;
    if (dx == 0.0 && dy == 0.0) return 0;
    if (dx == 0.0) {
        // A vertical line never crosses the left or right side, so its x is tested directly, which
        // also avoids dividing by zero. The left side is excluded and the right side included:
        // with left = 0 and right = 10, x = 0 misses and x = 10 counts.
        if (!(rect->left < s->p0.x && s->p0.x <= rect->right)) return 0;
        entry = (rect->top - s->p0.y) / dy;
        exit = (rect->bottom - s->p0.y) / dy;
    } else if (dy == 0.0) {
        // The same rule for a horizontal line: the top is excluded and the bottom included.
        if (!(rect->top < s->p0.y && s->p0.y <= rect->bottom)) return 0;
        entry = (rect->left - s->p0.x) / dx;
        exit = (rect->right - s->p0.x) / dx;
    } else {
        const double tLeft = (rect->left - s->p0.x) / dx, tRight = (rect->right - s->p0.x) / dx;
        const double tTop = (rect->top - s->p0.y) / dy, tBottom = (rect->bottom - s->p0.y) / dy;
        // The sign of the direction decides which side is met first; with dx < 0 the line enters
        // through the right side and leaves through the left.
        const double enterX = dx > 0.0 ? tLeft : tRight, leaveX = dx > 0.0 ? tRight : tLeft;
        const double enterY = dy > 0.0 ? tTop : tBottom, leaveY = dy > 0.0 ? tBottom : tTop;
        // The line is inside once it has entered both spans and until it leaves either. With p0 =
        // (0, 0), d = (10, 5) and a rectangle of x 5 to 20, y 0 to 20, the x span is t 0.5 to 2
        // and the y span 0 to 4, giving [0.5, 2].
        entry = std::max(enterX, enterY);
        exit = std::min(leaveX, leaveY);
        // Touching just a corner makes entry equal exit and counts as a miss.
        if (!(entry < exit)) return 0;
    }
    *lo = std::min(entry, exit);
    *hi = std::max(entry, exit);
    return 1;
}

// ---- Relations ----------------------------------------------------------------------

void Straight_ComputeTwoPoints(GObjRef obj, GObjRef const* parents, Bool) {
    // The order of the parents matters: the first becomes p0, from which a ray starts, and the
    // second gives the direction. Coincident parents are caught by the layout, which clears
    // geomExists.
    SetDefiningPoints(obj, PointOf(parents[0]), PointOf(parents[1]));
}

void Straight_ComputePerpendicular(GObjRef obj, GObjRef const* parents, Bool) {
    RealPoint d;
    if (!DirectionOf(parents[1], &d)) {
        obj->geomExists = 0;
        return;
    }
    // Direction (-dy, dx), half of the parent's direction on either side.
    const RealPoint through = PointOf(parents[0]);
    // The given point ends up at t = 0.5, not at p0. For a parent direction (4, 0) through (1, 1)
    // the defining points are (1, -1) and (1, 3).
    SetDefiningPoints(obj, {through.x + d.y / 2, through.y - d.x / 2}, {through.x - d.y / 2, through.y + d.x / 2});
}

void Straight_ComputeParallel(GObjRef obj, GObjRef const* parents, Bool) {
    RealPoint d;
    if (!DirectionOf(parents[1], &d)) {
        obj->geomExists = 0;
        return;
    }
    const RealPoint through = PointOf(parents[0]);
    // As with the perpendicular, the given point sits at t = 0.5. A parent direction (4, 2)
    // through (1, 1) gives (-1, 0) and (3, 2), so the new d equals the parent's.
    SetDefiningPoints(obj, {through.x - d.x / 2, through.y - d.y / 2}, {through.x + d.x / 2, through.y + d.y / 2});
}

void Straight_ComputeAngleBisector(GObjRef obj, GObjRef const* parents, Bool) {
    // Both arms are scaled to length sqrt(9000) (about 94.9 pixels); the
    // bisector runs from the vertex through the middle of their ends.
    constexpr double kArmLength2 = 9000.0;
    // A candidate this close to the vertex means a straight angle.
    constexpr double kStraightAngleTolerance = 0.01;
    const RealPoint a = PointOf(parents[0]), vertex = PointOf(parents[1]), c = PointOf(parents[2]);
    // An arm of zero length has no direction, and its scale below would divide by zero.
    if (Geom_PointsEqual(a, vertex) || Geom_PointsEqual(vertex, c)) {
        obj->geomExists = 0;
        return;
    }
    const double ax = a.x - vertex.x, ay = a.y - vertex.y, cx = c.x - vertex.x, cy = c.y - vertex.y;
    // Both arms need the same length, or the middle of their ends would lean towards the longer
    // one and the ray would not halve the angle. For arms (1, 0) and (0, 5) the scaled ends are
    // about (94.9, 0) and (0, 94.9), and the middle (47.4, 47.4) lies on the diagonal.
    const double scaleA = std::sqrt(kArmLength2 / (ax * ax + ay * ay));
    const double scaleC = std::sqrt(kArmLength2 / (cx * cx + cy * cy));
    const RealPoint armsMiddle = {vertex.x + (ax * scaleA + cx * scaleC) / 2, vertex.y + (ay * scaleA + cy * scaleC) / 2};
    // Opposite arms cancel out and put the middle on the vertex, leaving no direction to trust.
    // The negated test also turns offsets that are not numbers into a missing object.
    if (!(std::fabs(armsMiddle.x - vertex.x) > kStraightAngleTolerance ||
          std::fabs(armsMiddle.y - vertex.y) > kStraightAngleTolerance)) {
        obj->geomExists = 0;
        return;
    }
    // The vertex has to be p0, because a ray starts there.
    SetDefiningPoints(obj, vertex, armsMiddle);
}

// ---- Image class 1 -------------------------------------------------------------------

void Straight_SampleSize(GObjRef, int32_t, uint32_t* sizeOut) { *sizeOut = sizeof(StraightSample); }

ImageClassStoreProc Straight_GetSampleWriter(GObjRef, int32_t) { return Straight_WriteSample; }

void Straight_WriteSample(GObjRef obj, void* sampleOut, void*) {
    auto* sample = static_cast<StraightSample*>(sampleOut);
    // For a missing object the writer stops after this flag and leaves the other fields unwritten,
    // so readers must test exists before anything else.
    sample->exists = obj->geomExists ? 1 : 0;
    if (!sample->exists) return;
    const StraightData* s = Straight_Data(obj);
    sample->vis0 = s->vis0;
    sample->vis1 = s->vis1;
    switch (Straight_Shape(obj)) {
    case kGenusSegment:
        sample->a = s->p0;
        sample->b = s->p1;
        break;
    case kGenusRay:
        sample->a = s->p0;
        // The ray's b is the clipped end and not p1, so a-b covers the whole visible part. The
        // start keeps its unrounded position.
        sample->b = Real(s->vis1);
        break;
    default:
        // Lines take both ends from the integer visible ends, so a lies on p1's side of the
        // object.
        sample->a = Real(s->vis0);
        sample->b = Real(s->vis1);
        break;
    }
}

Bool Straight_HitSample(const StraightSample* sample, INT_Point pt, double width) {
    // exists is tested first because the ends of a missing sample were never written.
    return sample->exists && Straight_HitSegment(sample->vis0, sample->vis1, pt, width);
}

Bool Straight_SampleIntersectsRect(const StraightSample* sample, const INT_Rect* rect) {
    return sample->exists && INT_SegmentTouchesRect(rect, sample->vis0, sample->vis1);
}

// ---- Path-class procedures ----------------------------------------------------------

void Straight_SegmentPointAt(GObjRef obj, const double* t, RealPoint* out, Bool* exists) {
    *out = At(Straight_Data(obj), *t);
    *exists = *t >= kStartMargin && *t <= kEndMargin;
}

// The margin accepts a parameter that rounding has pushed just below 0, such as -1e-15. The point
// is computed from t as given, without clamping, and is written even when exists is 0.
void Straight_RayPointAt(GObjRef obj, const double* t, RealPoint* out, Bool* exists) {
    *out = At(Straight_Data(obj), *t);
    *exists = *t >= kStartMargin;
}

void Straight_LinePointAt(GObjRef obj, const double* t, RealPoint* out, Bool* exists) {
    *out = At(Straight_Data(obj), *t);
    *exists = 1;
}

namespace {

// The cast makes this a real division; dividing the integers would drop the fraction.
inline double RandomFraction() { return static_cast<double>(Rand_Next()) / kRandMax; }

// A fraction in [0.1, 0.9] away from the middle band (0.4, 0.6).
double FractionAwayFromEndsAndMiddle() {
    // The band holds a quarter of the draws; this many in a row never come
    // from the generator in practice, and the bound keeps the loop finite.
    constexpr int kMaxDraws = 64;
    double u = 0.5;
    for (int draw = 0; draw < kMaxDraws; ++draw) {
        // Scales the draw to a width of 0.8 and shifts it by 0.1. A draw of a quarter of kRandMax
        // gives 0.3 and is taken; one of half gives 0.5 and is drawn again.
        u = Rand_Next() * 0.8 / kRandMax + 0.1;
        if (!(u > 0.4 && u < 0.6)) break;
    }
    // If every draw fell in the band, the last one is returned as it is.
    return u;
}

void WriteParameter(double u, PathItems* items, double* t) {
    // Both outputs are optional, and only the first path item is used by straights.
    if (items) items[0] = u;
    if (t) *t = u;
}

}  // namespace

void Straight_RandomPointOnSegment(GObjRef obj, Bool avoidEnds, const INT_Rect* rect, PathItems* items, double* t,
                                   RealPoint* out) {
    constexpr int kTriesInRect = 15;
    const StraightData* s = Straight_Data(obj);
    double u;
    if (avoidEnds && obj->geomExists) {
        // Retrying makes sense only if the bounds meet the rectangle. The bounds are current only
        // for an existing object, which the condition above ensures.
        const int tries = rect && INT_RectsIntersect(rect, &obj->geomBounds) ? kTriesInRect : 1;
        u = FractionAwayFromEndsAndMiddle();
        // The count is tested first: without a rectangle tries is 1, so the null pointer never
        // reaches INT_PtInRect. The draw above counts as the first, so there are at most 15, and
        // the last is kept even if it lies outside.
        for (int attempt = 1; attempt < tries && !INT_PtInRect(Rounded(At(s, u)), rect); ++attempt) {
            u = FractionAwayFromEndsAndMiddle();
        }
    } else {
        // Here the whole segment is open to the draw and the rectangle plays no part.
        u = RandomFraction();
    }
    *out = At(s, u);
    WriteParameter(u, items, t);
}

void Straight_RandomPointOnRayOrLine(GObjRef obj, Bool avoidEnds, const INT_Rect* rect, PathItems* items, double* t,
                                     RealPoint* out) {
    // Short straights of a tool being played get a range near their points.
    constexpr double kShortExtent = 28.0;
    constexpr double kNearDefiningPoint = 0.1;
    constexpr int kMaxDraws = 4;
    const StraightData* s = Straight_Data(obj);
    double range[2];
    // A range procedure in the object's path-class row wins, so a class can supply its own; the
    // shape decides only when there is none.
    const PathClassRow* row = Path_ClassRow(obj);
    if (row && row->range) {
        row->range(obj, rect, range);
    } else if (Straight_Shape(obj) == kGenusRay) {
        Straight_RayRange(obj, rect, range);
    } else {
        Straight_LineRange(obj, rect, range);
    }
    // The limit applies to d on each axis separately, so (27, 27) still counts as short.
    if (avoidEnds && rect && obj->isToolplayTentativeMatch && obj->geomExists && std::fabs(s->d.x) < kShortExtent &&
        std::fabs(s->d.y) < kShortExtent) {
        // Each end is pulled in only if the range still reaches the defining points: [-50, 80]
        // becomes [-1, 2] and a ray's [0, 80] becomes [0, 2], but [5, 80] stays as it is.
        if (range[0] < -1.0 && range[1] > 1.0) range[0] = -1.0;
        if (range[1] > 2.0 && range[0] <= 0.0) range[1] = 2.0;
    }
    double u = 0.0;
    for (int draw = 0; draw < kMaxDraws; ++draw) {
        u = range[0] + (range[1] - range[0]) * RandomFraction();
        // The distance is in units of t, so a tenth of the length of d around p0 and p1 is
        // avoided. After four draws the last one stands, even if it is close to one of them.
        if (!avoidEnds || !(std::fabs(u) < kNearDefiningPoint || std::fabs(u - 1.0) < kNearDefiningPoint)) break;
    }
    *out = At(s, u);
    WriteParameter(u, items, t);
}

Bool Straight_ProjectPoint(GObjRef obj, const RealPoint* q, RealPoint* out, double* t, PathItems* items,
                           Bool clampStart, Bool clampEnd) {
    const StraightData* s = Straight_Data(obj);
    // The clamp flags carry the path class's range: both set for a segment, only the start for a
    // ray, neither for a line. This is the one difference between the three closest-point
    // procedures below.
    const double u = Geom_ProjectPointOnLine(*q, out, s->p0, clampStart, clampEnd, s->d.x, s->d.y);
    WriteParameter(u, items, t);
    return 1;
}

Bool Straight_ClosestOnSegment(GObjRef obj, const RealPoint* q, RealPoint* out, double* t, PathItems* items) {
    return Straight_ProjectPoint(obj, q, out, t, items, 1, 1);
}

Bool Straight_ClosestOnRay(GObjRef obj, const RealPoint* q, RealPoint* out, double* t, PathItems* items) {
    return Straight_ProjectPoint(obj, q, out, t, items, 1, 0);
}

Bool Straight_ClosestOnLine(GObjRef obj, const RealPoint* q, RealPoint* out, double* t, PathItems* items) {
    return Straight_ProjectPoint(obj, q, out, t, items, 0, 0);
}

void Straight_RayRange(GObjRef obj, const INT_Rect* rect, double range[2]) {
    double lo, hi;
    if (obj->geomExists && rect && Straight_ClipParamsToRect(obj, rect, &lo, &hi)) {
        // The clip treats the ray as an endless line, so the part behind p0 is cut off here. A
        // clip of [-1, 4] becomes [0, 4]; one of [-3, -1] lies wholly behind the start, leaves lo
        // above hi and falls through to the default.
        lo = std::max(lo, 0.0);
        if (lo <= hi) {
            range[0] = lo;
            range[1] = hi;
            return;
        }
    }
    range[0] = 0.0;
    range[1] = 2.0;
}

void Straight_LineRange(GObjRef obj, const INT_Rect* rect, double range[2]) {
    double lo, hi;
    // The clip result is used as it stands, since every t belongs to a line. The default below
    // reaches one length of d beyond each defining point.
    if (obj->geomExists && rect && Straight_ClipParamsToRect(obj, rect, &lo, &hi)) {
        range[0] = lo;
        range[1] = hi;
        return;
    }
    range[0] = -1.0;
    range[1] = 2.0;
}

void Straight_ValidateRayParam(GObjRef obj, double* t, double range[2]) {
    // The rows of lines and axes carry this procedure too, and negative parameters are valid
    // there, so anything without the ray genus leaves untouched.
    if (!Genus_IsA(obj->d.genus, kGenusRay)) return;
    const INT_Rect* rect = Sketch_CurrentSketchRect();
    // The negated comparison also catches a t that is not a number. The replacement is a random
    // draw away from the defining points; the point it yields is dropped and only t is kept.
    if (t && !(*t >= 0.0)) {
        RealPoint p;
        Straight_RandomPointOnRayOrLine(obj, 1, rect, nullptr, t, &p);
    }
    // A range that starts below 0 is replaced as a whole, its end included, and not just cut at 0.
    if (range && range[0] < 0.0) Straight_RayRange(obj, rect, range);
}

void Straight_EmitSamples(GObjRef obj, int32_t n, const double range[2], PathEmitProc emit, void* context) {
    const StraightData* s = Straight_Data(obj);
    const double t0 = range[0], t1 = range[1];
    const RealPoint last = At(s, t1);
    // With n below 2 there are no steps, and skipping this block avoids dividing by n - 1 = 0.
    if (n >= 2) {
        const double steps = n - 1;
        // For n = 5 over [0, 1] there are 4 steps of 0.25: the loop emits 0, 0.25, 0.5 and 0.75,
        // and the call after it emits 1.
        const double dt = (t1 - t0) / steps;
        const RealPoint first = At(s, t0);
        const RealPoint dp = {(last.x - first.x) / steps, (last.y - first.y) / steps};
        double t = t0;
        RealPoint p = first;
        for (int32_t i = 0; i < n - 1; ++i) {
            // t and p are reused for the next sample, so the receiver has to take their values
            // during the call.
            emit(context, &t, &p, 1);
            t += dt;
            p.x += dp.x;
            p.y += dp.y;
        }
    }
    // The last sample is computed straight from t1, so the rounding gathered by the repeated
    // additions cannot shift the end.
    emit(context, &t1, &last, 1);
}

void Straight_LengthBetween(GObjRef obj, const double range[2], double* out) {
    // t counts lengths of d, and the absolute value makes the order of the range's ends
    // irrelevant. With d = (3, 4) and a range of [0.5, 2] the result is 1.5 * 5 = 7.5.
    const StraightData* s = Straight_Data(obj);
    *out = std::fabs(range[1] - range[0]) * std::hypot(s->d.x, s->d.y);
}

void Straight_RayPointAtValue(GObjRef obj, const double* value, uint32_t* status, RealPoint* out) {
    // Without a value the procedure answers the domain instead of a point: out.x holds the lower
    // bound and out.y the upper.
    if (!value) {
        *out = {0.0, std::numeric_limits<double>::infinity()};
        *status = 0;
        return;
    }
    // Negative values and those that are not numbers give status 2, and out is left unwritten.
    if (!(*value >= 0.0)) {
        *status = 2;
        return;
    }
    *out = At(Straight_Data(obj), *value);
    *status = 0;
}

void Straight_LinePointAtValue(GObjRef obj, const double* value, uint32_t* status, RealPoint* out) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // As for rays, a null value asks for the domain, here unbounded on both sides.
    if (!value) {
        *out = {-kInfinity, kInfinity};
        *status = 0;
        return;
    }
    if (std::isnan(*value)) {
        *status = 2;
        return;
    }
    *out = At(Straight_Data(obj), *value);
    *status = 0;
}

namespace {

// Does the work shared by the three evaluators and knows no range; each evaluator adds its own
// test. The derivative is the same d at every t and may be left out.
Bool Evaluate(GObjRef obj, double t, RealPoint* out, RealPoint* derivative) {
    const StraightData* s = Straight_Data(obj);
    *out = At(s, t);
    if (derivative) *derivative = s->d;
    return 1;
}

constexpr PathCurveOps kSegmentOps = {nullptr, nullptr, Straight_EvalSegment, nullptr, nullptr, nullptr};
constexpr PathCurveOps kRayOps = {nullptr, nullptr, Straight_EvalRay, nullptr, nullptr, nullptr};
constexpr PathCurveOps kLineOps = {nullptr, nullptr, Straight_EvalLine, nullptr, nullptr, nullptr};

}  // namespace

// The point and derivative are written even when t is out of range; only the answer tells. The
// bounds are exact here, so t = -1e-15 answers 0 although Straight_SegmentPointAt still reports a
// point that exists.
Bool Straight_EvalSegment(GObjRef obj, const double* t, RealPoint* out, RealPoint* derivative) {
    Evaluate(obj, *t, out, derivative);
    return *t >= 0.0 && *t <= 1.0;
}

Bool Straight_EvalRay(GObjRef obj, const double* t, RealPoint* out, RealPoint* derivative) {
    Evaluate(obj, *t, out, derivative);
    return *t >= 0.0;
}

Bool Straight_EvalLine(GObjRef obj, const double* t, RealPoint* out, RealPoint* derivative) {
    return Evaluate(obj, *t, out, derivative);
}

// The tables are static constants, so the returned pointers stay valid and are shared by all
// objects of the class.
const PathCurveOps* Straight_SegmentCurveOps(GObjRef) { return &kSegmentOps; }
const PathCurveOps* Straight_RayCurveOps(GObjRef) { return &kRayOps; }
const PathCurveOps* Straight_LineCurveOps(GObjRef) { return &kLineOps; }

Bool Straight_IntersectLineRecord(GObjRef obj, const GeomLine* line, RealPoint* pointOut, double* lineParamOut,
                                  double* objectParamOut) {
    GeomLine own;
    int32_t shape = kGeomShapeLine;
    if (!Straight_GetLine(obj, &own, &shape, nullptr)) return 0;
    double params[2];
    // The order of the arguments fixes the parameters: params[0] belongs to the given line,
    // bounded as a segment, and params[1] to the object, bounded by its own shape.
    if (!Geom_IntersectLines(line, kGeomShapeSegment, &own, shape, pointOut, params)) return 0;
    if (lineParamOut) *lineParamOut = params[0];
    if (objectParamOut) *objectParamOut = params[1];
    return 1;
}

// ---- Class-data record --------------------------------------------------------------

static_assert(offsetof(StraightData, p1) == offsetof(StraightData, p0) + sizeof(RealPoint),
              "the defining points are one run of four reals");

// The record is copied as one run of bytes starting at p0, which is why p1 must follow p0 directly
// in StraightData, as asserted above.
TnqErr Straight_CodecClassData(CodecContext* codec, GObjRef obj) {
    // d, the slope and the visible ends are never stored: the layout makes
    // them from the points read.
    return Codec_RunRealsRecord(codec, obj, offsetof(StraightData, p0), kStraightRecordBytes, Straight_ComputeLayout);
}

// ---- Registration -------------------------------------------------------------------

namespace {

PathClassRow StraightRow(void (*pointAt)(GObjRef, const double*, RealPoint*, Bool*),
                         void (*randomPoint)(GObjRef, Bool, const INT_Rect*, PathItems*, double*, RealPoint*),
                         Bool (*closest)(GObjRef, const RealPoint*, RealPoint*, double*, PathItems*),
                         void (*range)(GObjRef, const INT_Rect*, double[2]), void (*validate)(GObjRef, double*, double[2]),
                         void (*pointAtValue)(GObjRef, const double*, uint32_t*, RealPoint*),
                         const PathCurveOps* (*curveOps)(GObjRef)) {
    // Slots not assigned below stay null. Sampling and length are the same for every row, because
    // all the classes run along p0 + t * d.
    PathClassRow row{};
    row.pointAtParameter = pointAt;
    row.randomPoint = randomPoint;
    row.closestPoint = closest;
    row.range = range;
    row.validate = validate;
    row.emitSamples = Straight_EmitSamples;
    row.lengthBetween = Straight_LengthBetween;
    row.pointAtValue = pointAtValue;
    row.curveOps = curveOps;
    return row;
}

}  // namespace

void Straight_Register() {
    GObjKindRow kind{};
    // The class data follows the common object header in one block, so a new field in StraightData
    // changes the size of every instance.
    kind.instanceSize = sizeof(GObjectStruct) + sizeof(StraightData);
    kind.hitTest = Straight_HitTest;
    kind.rectTest = Straight_IntersectsRect;
    kind.cloneForWorker = GObj_DefaultClone;
    kind.mapGeometry = Straight_MapThrough;
    kind.colorCategory = Straight_ColorCategory;
    kind.classRecord = Straight_CodecClassData;
    GObj_RegisterKind(kKindStraight, kind);

    // Segment, line and ray share one procedure because it only sets the two points; the layout
    // then picks the shape from the object's genus.
    Construct_RegisterRelationProcs(kConstraintSegment, Straight_ComputeTwoPoints, nullptr);
    Construct_RegisterRelationProcs(kConstraintLine, Straight_ComputeTwoPoints, nullptr);
    Construct_RegisterRelationProcs(kConstraintRay, Straight_ComputeTwoPoints, nullptr);
    Construct_RegisterRelationProcs(kConstraintPerpendicular, Straight_ComputePerpendicular, nullptr);
    Construct_RegisterRelationProcs(kConstraintParallel, Straight_ComputeParallel, nullptr);
    Construct_RegisterRelationProcs(kConstraintAngleBisector, Straight_ComputeAngleBisector, nullptr);

    GObjImageClassRow samples{};
    samples.sampleSize = Straight_SampleSize;
    samples.sampleWriter = Straight_GetSampleWriter;
    ImageClass_Register(1, samples);

    // The segment's validation, range and point at value are the defaults.
    Path_RegisterClass(kPathClassSegment,
                       StraightRow(Straight_SegmentPointAt, Straight_RandomPointOnSegment, Straight_ClosestOnSegment,
                                   nullptr, nullptr, nullptr, Straight_SegmentCurveOps));
    // Rays and lines share the random-point and validation procedures, which tell them apart by
    // range procedure and genus. Closest point, range and point at value are separate because they
    // depend on where the class ends.
    Path_RegisterClass(kPathClassRay, StraightRow(Straight_RayPointAt, Straight_RandomPointOnRayOrLine,
                                                  Straight_ClosestOnRay, Straight_RayRange, Straight_ValidateRayParam,
                                                  Straight_RayPointAtValue, Straight_RayCurveOps));
    Path_RegisterClass(kPathClassLine, StraightRow(Straight_LinePointAt, Straight_RandomPointOnRayOrLine,
                                                   Straight_ClosestOnLine, Straight_LineRange, Straight_ValidateRayParam,
                                                   Straight_LinePointAtValue, Straight_LineCurveOps));
    // Axes are lines; their own slots 14 to 16 come with the axis kind and
    // replace the line's point at value.
    Path_RegisterClass(kPathClassAxis, StraightRow(Straight_LinePointAt, Straight_RandomPointOnRayOrLine,
                                                   Straight_ClosestOnLine, Straight_LineRange, Straight_ValidateRayParam,
                                                   Straight_LinePointAtValue, Straight_LineCurveOps));
}
