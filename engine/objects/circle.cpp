// Circles and circle interiors: class data, hit and rectangle tests,
// map-through, relations 3, 4 and 10, image class 2 and path-class row 5.

#include "engine/objects/circle.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/base/constants.h"
#include "engine/base/err.h"
#include "engine/base/intgeom.h"
#include "engine/base/rand.h"
#include "engine/base/units.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/sketch.h"
#include "engine/documents/codec.h"
#include "engine/objects/isect.h"
#include "engine/objects/point.h"
#include "platform/drawmetrics.h"

namespace {

// Implements circles and discs as one stored centre and radius from which everything else is
// derived. The relation procedures, the map-through and the record codec write those reals, and
// Circle_Refresh must follow so that the rounded centre, rounded radius and bounds agree with
// them. Screen hit and rectangle tests work mainly on the rounded forms, while the path procedures
// use the reals and turn angles into points with y negated. Sampling copies the reals and the
// bounds into a record that can be hit-tested without the object. Circle_Register puts these
// procedures into the engine's tables, through which they are reached.
constexpr double kTurn = tnq::kTwoPi;
// Random angles tried before giving up on the wanted rectangle.
constexpr int kRandomTries = 26;
// Circle_ProjectPoint measures angles against this horizontal reference.
constexpr double kReferenceLength = 10.0;

RealPoint PointOf(GObjRef point) { return {Point_Data(point)->x, Point_Data(point)->y}; }

// The sine is subtracted because y grows downward: with centre (100, 100) and radius 10, a quarter
// turn (cosine 0, sine 1) gives (100, 90), above the centre.
RealPoint AtAngle(const CircleData* c, double cosine, double sine) {
    return {c->centre.x + c->radius * cosine, c->centre.y - c->radius * sine};
}

// Data-thread item i of a point as a real; false when the point has fewer.
bool ThreadReal(GObjRef obj, uint32_t i, double* out) {
    if (GObjList_Count(obj->dataThread) <= i) return false;
    GObjRef word = GObjList_GetItem(obj->dataThread, i);
    static_assert(sizeof(double) == sizeof(GObjRef), "data-thread words hold reals");
    // The list stores pointer-sized words whose bits are a double. Copying the bytes recovers the
    // real; a cast would convert the value or break the aliasing rules.
    std::memcpy(out, &word, sizeof *out);
    return true;
}

// Rounds up so that a fractional pen is never treated as thinner than drawn: a width of 1.5 counts
// as 2 in the ring test.
int32_t CeilPenWidth(GObjRef obj) {
    return static_cast<int32_t>(std::ceil(OS_PenMetrics(obj->d.render.line.width).width));
}

// k of the ring tests: the hit tolerance plus half the pen width rounded up.
int32_t RingTolerance(int32_t penWidth) { return INT_TruncToInt32(Sketch_HitTolerance() + (penWidth + 1) / 2); }

}  // namespace

// ---- Class data -------------------------------------------------------------------

void Circle_Refresh(GObjRef obj) {
    CircleData* c = Circle_Data(obj);
    // The point's fields are y first, then x. Swapping them would mirror the circle for the hit
    // tests, which read icentre, while the real centre stayed right.
    c->icentre = {INT_RoundToCoord(c->centre.y), INT_RoundToCoord(c->centre.x)};
    c->iradius = INT_RoundToCoord(c->radius);
    const int32_t r = c->iradius;
    // The sums are made in 64 bits and only then saturated. A centre at 30000 with radius 30000
    // reaches 60000, which would wrap negative if narrowed directly and turn the bounds inside
    // out.
    obj->geomBounds = {INT_Saturate16(int64_t{c->icentre.y} - r), INT_Saturate16(int64_t{c->icentre.x} - r),
                       INT_Saturate16(int64_t{c->icentre.y} + r), INT_Saturate16(int64_t{c->icentre.x} + r)};
}

Bool Circle_GetRecord(GObjRef obj, GeomCircle* record) {
    if (!obj) return 0;
    if (obj->d.kind == kKindCircle || obj->d.kind == kKindCircleInterior) {
        const CircleData* c = Circle_Data(obj);
        Geom_MakeCircleRecord(c->centre, record, c->radius);
        return 1;
    }
    if (obj->d.kind == kKindArc || obj->d.kind == kKindArcInterior) {
        const ArcData* arc = Arc_Data(obj);
        if (arc->orientation == 0) return 0;  // straight: a segment, not a circle
        Geom_MakeCircleRecord(arc->centre, record, arc->radius);
        record->isArc = 1;
        // Only the sign of the arc's orientation is kept, so readers of the record can rely on
        // exactly 1 or -1. These fields are written after the centre and radius have been filled
        // in.
        record->orientation = arc->orientation > 0 ? 1 : -1;
        record->spanStart = arc->pseudoStart;
        record->spanEnd = arc->pseudoEnd;
        return 1;
    }
    return 0;
}

// ---- Kind-table procedures --------------------------------------------------------

Bool Circle_HitRing(INT_Point pt, INT_Point icentre, int32_t iradius, int32_t penWidth) {
    const int64_t k = RingTolerance(penWidth);
    // The differences in 32 bits: two coordinates ±30000 apart do not wrap.
    const int64_t dx = std::llabs(int64_t{pt.x} - icentre.x), dy = std::llabs(int64_t{pt.y} - icentre.y);
    // With iradius 2 and k 5 the limits are -3 and 7. The squares 9 and 49 are compared, so a
    // point 1 pixel from the centre misses and one 4 pixels away hits.
    const int64_t inner = iradius - k, outer = iradius + k;
    // The octagonal estimate is at least the distance and at most 1.5 times
    // it, so neither rejection changes the answer.
    const int64_t estimate = dx + dy - std::min(dx, dy) / 2;
    // The test needs inner above 0: for a negative inner the final comparison squares it, and a
    // rejection on the signed value would mean something different.
    if (inner > 0 && estimate < inner) return 0;
    if (outer >= 0 && estimate > 9 * outer) return 0;
    const int64_t d2 = dx * dx + dy * dy;
    return inner * inner <= d2 && d2 <= outer * outer;
}

Bool Circle_HitTest(INT_Point pt, GObjRef obj, intptr_t, intptr_t) {
    const CircleData* c = Circle_Data(obj);
    return Circle_HitRing(pt, c->icentre, c->iradius, CeilPenWidth(obj));
}

Bool Circle_HitInterior(INT_Point pt, GObjRef obj, intptr_t, intptr_t) {
    const CircleData* c = Circle_Data(obj);
    const int64_t dx = int64_t{c->icentre.x} - pt.x, dy = int64_t{c->icentre.y} - pt.y;
    // The comparison is strict and uses the real radius about the rounded centre. Radius 1.2
    // squares to 1.44 and truncates to 1, so only the centre pixel itself is hit.
    return static_cast<double>(dx * dx + dy * dy) < std::trunc(c->radius * c->radius);
}

// Works by clamping the centre into the rectangle to find the nearest point, then comparing
// squared distances, so no square root or rounding enters the answer.
Bool Circle_DiscMeetsRect(const INT_Rect* rect, int32_t r, int32_t cx, int32_t cy, Bool outlineOnly) {
    // The rectangle's nearest point to the centre: an edge when the
    // rectangle lies to one side, a corner when it lies in a quadrant.
    const int64_t nx = rect->right < cx ? rect->right : rect->left > cx ? rect->left : cx;
    const int64_t ny = rect->bottom < cy ? rect->bottom : rect->top > cy ? rect->top : cy;
    const int64_t r2 = int64_t{r} * r;
    auto distance2 = [&](int64_t x, int64_t y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    const bool holdsCentre = nx == cx && ny == cy;
    // Touching is not meeting: a disc of radius 5 about (0, 0) and a rectangle whose nearest
    // corner is (3, 4) give 25 >= 25 and fail. The centre case is exempted because a disc of
    // radius 0 would otherwise fail with 0 >= 0.
    if (!holdsCentre && distance2(nx, ny) >= r2) return 0;
    if (!outlineOnly) return 1;
    // A rectangle lying wholly within the disc crosses no outline. Since the disc is convex, that
    // is so exactly when no corner is outside, and one corner beyond r is enough to answer true.
    return distance2(rect->left, rect->top) > r2 || distance2(rect->right, rect->top) > r2 ||
           distance2(rect->left, rect->bottom) > r2 || distance2(rect->right, rect->bottom) > r2;
}

Bool Circle_IntersectsRect(const INT_Rect* rect, GObjRef obj) {
    const CircleData* c = Circle_Data(obj);
    // A disc is met by a rectangle lying entirely inside it; a plain circle is not, because only
    // its outline counts.
    return Circle_DiscMeetsRect(rect, c->iradius, c->icentre.x, c->icentre.y, obj->d.kind == kKindCircle);
}

TnqErr Circle_MapThrough(GObjRef source, GObjRef destination, void* refcon, GObjPointMapProc map) {
    const CircleData* from = Circle_Data(source);
    RealPoint centre = from->centre, mappedCentre = centre;
    RealPoint radius = {from->radius, 0.0}, mappedRadius = radius;
    // Both maps run on local copies before the destination is touched, so source and destination
    // may be the same object. The destination is written even when a map reports an error.
    TnqErr err = map(&centre, &mappedCentre, 1, refcon);
    TnqErr_Note(&err, map(&radius, &mappedRadius, 0, refcon));
    CircleData* to = Circle_Data(destination);
    to->centre = mappedCentre;
    // A map that mirrors or scales by a negative factor may return a negative length, and the
    // bounds and ring tests need a radius of at least 0.
    to->radius = std::fabs(mappedRadius.x);
    Circle_Refresh(destination);
    return err;
}

// ---- Relations ---------------------------------------------------------------------

void Circle_ComputeFromTwoPoints(GObjRef obj, GObjRef const* parents, Bool) {
    if (!parents) {
        obj->geomExists = 0;
        return;
    }
    const RealPoint centre = PointOf(parents[0]), through = PointOf(parents[1]);
    // Tested before anything is written, so a vanished circle keeps its last centre, radius and
    // bounds.
    if (Geom_PointsEqual(centre, through)) {
        obj->geomExists = 0;
        return;
    }
    CircleData* c = Circle_Data(obj);
    c->centre = centre;
    c->radius = std::hypot(through.x - centre.x, through.y - centre.y);
    Circle_Refresh(obj);
}

void Circle_ComputeByRadius(GObjRef obj, GObjRef const* parents, Bool) {
    if (!parents) {
        obj->geomExists = 0;
        return;
    }
    CircleData* c = Circle_Data(obj);
    // The centre is stored before the radius is known to be valid, so it follows its parent even
    // when the circle turns out not to exist.
    c->centre = PointOf(parents[0]);
    GObjRef source = parents[1];
    if (source->d.kind == kKindStraight) {
        const StraightData* s = Straight_Data(source);
        c->radius = std::hypot(s->d.x, s->d.y);
    } else {
        double value = 0.0;
        // Written as a negated comparison so that a NaN would be refused along with zero and
        // negative values.
        if (!Point_ReadFiniteValue(source, &value) || !(value > 0.0)) {
            obj->geomExists = 0;
        } else {
            // The value is converted in place from the current length unit to pixels, because the
            // class data holds pixels. The segment branch needs no conversion, as its length is
            // already in sketch coordinates.
            Units_UnitsToPixels(&value, Units_Current().lengthUnit);
            c->radius = value;
        }
    }
    // Runs on the failed branch too: the rounded centre and bounds then match the new centre with
    // the previous radius.
    Circle_Refresh(obj);
}

void Circle_ComputeInterior(GObjRef obj, GObjRef const* parents, Bool) {
    if (!parents) {
        obj->geomExists = 0;
        return;
    }
    const CircleData* from = Circle_Data(parents[0]);
    CircleData* c = Circle_Data(obj);
    c->centre = from->centre;
    c->radius = from->radius;
    // The rounded forms are derived again here instead of being copied. They match the parent's as
    // long as the parent was refreshed after its last change.
    Circle_Refresh(obj);
}

// ---- Image class 2 ----------------------------------------------------------------

void Circle_SampleSize(GObjRef, int32_t, uint32_t* sizeOut) { *sizeOut = sizeof(CircleSample); }

ImageClassStoreProc Circle_GetSampleWriter(GObjRef, int32_t) { return Circle_WriteSample; }

// Copies the bounds as they stand, so the object must have been refreshed before it is sampled;
// Circle_HitSample takes its centre and radius from these bounds, not from the stored reals.
void Circle_WriteSample(GObjRef obj, void* sampleOut, void*) {
    auto* sample = static_cast<CircleSample*>(sampleOut);
    const CircleData* c = Circle_Data(obj);
    sample->centre = c->centre;
    sample->radius = c->radius;
    sample->geomBounds = obj->geomBounds;
    sample->exists = obj->geomExists ? 1 : 0;
}

Bool Circle_HitSample(const CircleSample* sample, INT_Point pt, int32_t penWidth, Bool interior) {
    if (!sample->exists) return 0;
    const int64_t k = RingTolerance(penWidth);
    const INT_Rect& b = sample->geomBounds;
    if (!(pt.x > b.left - k && pt.x < b.right + k && pt.y > b.top - k && pt.y < b.bottom + k)) return 0;
    // Bounds of left 90 and right 110 give the middle 100 and R 10, recovering the rounded centre
    // and radius. Where the edges were saturated the result is that of the clipped square.
    const int64_t cx = (int64_t{b.left} + b.right) / 2, cy = (int64_t{b.top} + b.bottom) / 2;
    const int64_t R = b.right - cx;
    const int64_t dx = pt.x - cx, dy = pt.y - cy, d2 = dx * dx + dy * dy;
    if (d2 >= (R + k) * (R + k)) return 0;
    if (interior) return 1;
    const int64_t inner = R - k;
    // Unlike the ring test, a negative inner radius is not squared here: a circle smaller than the
    // tolerance is hit anywhere within R + k, its centre included.
    return inner < 0 || d2 > inner * inner;
}

// ---- Path-class procedures (row 5) ------------------------------------------------

void Circle_PointAtAngle(GObjRef obj, const double* t, RealPoint* out, Bool* exists) {
    *out = AtAngle(Circle_Data(obj), std::cos(*t), std::sin(*t));
    *exists = 1;
}

// Uses the stored cosine and sine directly, so a point keeps its direction when the circle moves
// or grows. Both items are read before anything is written, and a point lacking one keeps its old
// coordinates.
void Circle_PlacePoint(GObjRef obj, GObjRef point) {
    double cosine = 0.0, sine = 0.0;
    if (!ThreadReal(point, 0, &cosine) || !ThreadReal(point, 1, &sine)) {
        point->geomExists = 0;
        return;
    }
    const RealPoint p = AtAngle(Circle_Data(obj), cosine, sine);
    Point_Data(point)->x = p.x;
    Point_Data(point)->y = p.y;
}

void Circle_RandomPoint(GObjRef obj, Bool avoidEnds, const INT_Rect* rect, PathItems* items, double* t,
                        RealPoint* out) {
    const CircleData* c = Circle_Data(obj);
    // Retrying makes sense only if the rectangle meets the bounds; otherwise no angle could
    // succeed and the extra tries would be wasted.
    const bool aim = avoidEnds && obj->geomExists && rect && INT_RectsIntersect(rect, &obj->geomBounds);
    const int tries = aim ? kRandomTries : 1;
    double angle = 0.0;
    RealPoint p = c->centre;
    for (int i = 0; i < tries; ++i) {
        angle = Rand_Next() * kTurn / kRandMax;
        p = AtAngle(c, std::cos(angle), std::sin(angle));
        // On success the loop stops with the angle and point in step. When every try misses, the
        // last one is kept, so the caller gets a point on the circle in any case, though perhaps
        // outside the rectangle.
        if (rect && INT_PtInRect({INT_RoundToCoord(p.y), INT_RoundToCoord(p.x)}, rect)) break;
    }
    if (items) {
        items[0] = std::cos(angle);
        items[1] = std::sin(angle);
    }
    if (t) *t = angle;
    *out = p;
}

Bool Circle_ProjectPoint(GObjRef obj, const RealPoint* q, RealPoint* out, double* t, PathItems* items) {
    const CircleData* c = Circle_Data(obj);
    const RealPoint reference = {c->centre.x + kReferenceLength, c->centre.y};
    // The turn from +x to q about the centre, clockwise on the screen; the
    // circle's angle is its negative.
    double angle = 0.0, cosine = 1.0, sine = 0.0;
    const Bool related = Geom_RelatePointToLine(reference, c->centre, *q, &angle, nullptr, &cosine, &sine, nullptr);
    if (related) {
        angle = -angle;
        // The sine changes sign with the angle while the cosine does not, so the pair still
        // describes the same direction as the negated angle.
        sine = -sine;
        if (angle < 0.0) angle += kTurn;
        // Adding a full turn to a tiny negative angle such as -1e-17 rounds to the full turn
        // itself. Folding that back to 0 keeps the angle strictly below a turn.
        if (angle >= kTurn) angle = 0.0;
    } else {
        // The outputs are set again so that the answer for q at the centre does not depend on what
        // the failed call left in them.
        angle = 0.0;
        cosine = 1.0;
        sine = 0.0;
    }
    if (out) *out = AtAngle(c, cosine, sine);
    if (t) *t = angle;
    if (items) {
        items[0] = cosine;
        items[1] = sine;
    }
    return related;
}

void Circle_Range(GObjRef, const INT_Rect*, double range[2]) {
    range[0] = 0.0;
    range[1] = kTurn;
}

// The n points are spread over the circle without repeating the first: n = 4 gives 0, a quarter, a
// half and three quarters of a turn. A caller drawing a closed outline must join the last to the
// first.
void Circle_EmitSamples(GObjRef obj, int32_t n, const double[2], PathEmitProc emit, void* context) {
    if (n <= 0) return;
    const CircleData* c = Circle_Data(obj);
    const double step = kTurn / n;
    // One sine and cosine serve the whole loop, which turns the offset by a fixed rotation.
    // Rounding builds up slightly with n in exchange for no trigonometry per point.
    const double cs = std::cos(step), sn = std::sin(step);
    // The offset from the centre, turned counter-clockwise on the screen
    // by one step each time (y grows downward).
    double ox = c->radius, oy = 0.0;
    double angle = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const RealPoint p = {c->centre.x + ox, c->centre.y + oy};
        // The angle and point are passed by address to loop locals, so the receiver must copy what
        // it wants to keep before it returns.
        emit(context, &angle, &p, 1);
        // The new x is held apart because the next line still needs the old one. With radius 10
        // and n = 4, the offset (10, 0) becomes (0, -10), straight above the centre.
        const double nx = ox * cs + oy * sn;
        oy = oy * cs - ox * sn;
        ox = nx;
        angle += step;
    }
}

// The result is signed: a range that runs downward gives a negative length.
void Circle_LengthBetween(GObjRef obj, const double range[2], double* out) {
    *out = (range[1] - range[0]) * Circle_Data(obj)->radius;
}

void Circle_ValueToItems(GObjRef, const double* value, PathItems* items) {
    items[0] = std::cos(*value);
    items[1] = std::sin(*value);
}

Bool Circle_OrderedArc(GObjRef obj, const double* a, const double* b, double range[2], double* length,
                       Bool* reversed) {
    Bool swapped = *b > *a;
    double difference = std::fabs(*b - *a);
    // Angles 0.2 and 6.0 differ by 5.8, more than half a turn, so the length uses about 0.48
    // instead and the direction flips. This expects both angles within one turn; otherwise the
    // difference could go below zero.
    if (difference > tnq::kPi) {  // the other way round is shorter
        difference = kTurn - difference;
        swapped = !swapped;
    }
    if (reversed) *reversed = swapped;
    if (length) *length = difference * Circle_Data(obj)->radius;
    if (range) Circle_Range(obj, nullptr, range);
    return 1;
}

double Circle_ValueToTurn(GObjRef, const double* value) { return *value / kCircleExactTurn; }

double Circle_ItemsToTurn(GObjRef, const PathItems* items) {
    double angle = std::atan2(items[1], items[0]);
    // The arctangent answers from -π to π, so the lower half of the circle needs a turn added:
    // items (0, -1) give -π/2, then 3π/2, and the result 0.75.
    if (angle < 0.0) angle += kCircleExactTurn;
    return angle / kCircleExactTurn;
}

void Circle_ClosestPointTurn(GObjRef obj, const RealPoint* q, RealPoint* out, double* t) {
    double angle = 0.0;
    Circle_ProjectPoint(obj, q, out, &angle, nullptr);
    // Divides by the same turn that Circle_ProjectPoint wraps with, so the fraction stays below 1.
    if (t) *t = angle / kTurn;
}

void Circle_PointAtValue(GObjRef obj, const double* value, uint32_t* status, RealPoint* out) {
    // A null value asks for the domain instead of a point: out receives its two ends, 0 and 1, in
    // place of coordinates.
    if (!value) {
        *out = {0.0, 1.0};
        *status = 0;
        return;
    }
    // Status 2 leaves out unwritten, so callers must check the status before using the point.
    if (!std::isfinite(*value)) {
        *status = 2;
        return;
    }
    // Whole turns are dropped: 1.25 becomes 0.25, a quarter turn, giving the point above the
    // centre, and 1 gives the same point as 0.
    const double angle = Geom_FracPart(*value) * kTurn;
    Bool exists = 0;
    Circle_PointAtAngle(obj, &angle, out, &exists);
    *status = 0;
}

Bool Circle_Eval(GObjRef obj, const double* t, RealPoint* out, RealPoint* derivative) {
    const CircleData* c = Circle_Data(obj);
    const double cosine = std::cos(*t), sine = std::sin(*t);
    if (out) *out = AtAngle(c, cosine, sine);
    // The derivative of (cx + r cos t, cy - r sin t), so its length is r. At angle 0 it is (0,
    // -r), which points up the screen.
    if (derivative) *derivative = {-c->radius * sine, -c->radius * cosine};
    return 1;
}

int32_t Circle_LineCrossings(GObjRef obj, const GeomLine* line, RealPoint points[2], double lineParams[2],
                             double angles[2]) {
    GeomCircle circle;
    if (!Circle_GetRecord(obj, &circle)) return 0;
    int32_t count = 0;
    for (int32_t root : {1, -1}) {
        RealPoint p;
        double params[2];
        // Roots that do not exist are skipped without leaving a gap: if only the second one does,
        // it lands at index 0. Entries from the returned count onward are not written.
        if (!Geom_IntersectLineCircle(line, kGeomShapeSegment, &circle, root, &p, params)) continue;
        points[count] = p;
        lineParams[count] = params[0];
        angles[count] = params[1];
        ++count;
    }
    return count;
}

void Circle_AddLineIntersections(GObjRef obj, const GeomLine* line, PathSolutionList* solutions, int32_t index) {
    RealPoint points[2];
    double lineParams[2], angles[2];
    const int32_t count = Circle_LineCrossings(obj, line, points, lineParams, angles);
    for (int32_t i = 0; i < count; ++i) Isect_AddSolution(solutions, points[i], lineParams[i], index, angles[i], -1);
}

namespace {

constexpr PathCurveOps kCircleCurveOps = {nullptr, nullptr, Circle_Eval, Circle_AddLineIntersections, nullptr, nullptr};

}  // namespace

// The one constant table serves every circle and disc, so the pointer stays valid for the life of
// the program and must not be freed.
const PathCurveOps* Circle_CurveOps(GObjRef) { return &kCircleCurveOps; }

// ---- Class-data record --------------------------------------------------------------

static_assert(offsetof(CircleData, radius) == offsetof(CircleData, centre) + sizeof(RealPoint),
              "the centre and radius are one run of three reals");

// Transfers the centre and radius as one run starting at centre, which is why the layout is
// asserted above. The rounded forms and bounds are not part of it; passing Circle_Refresh lets the
// codec rebuild them.
TnqErr Circle_CodecClassData(CodecContext* codec, GObjRef obj) {
    return Codec_RunRealsRecord(codec, obj, offsetof(CircleData, centre), kCircleRecordBytes, Circle_Refresh);
}

// ---- Registration ------------------------------------------------------------------

void Circle_Register() {
    GObjKindRow kind{};
    kind.instanceSize = sizeof(GObjectStruct) + sizeof(CircleData);
    kind.rectTest = Circle_IntersectsRect;
    kind.mapGeometry = Circle_MapThrough;
    kind.classRecord = Circle_CodecClassData;
    kind.hitTest = Circle_HitTest;
    kind.cloneForWorker = GObj_DefaultClone;  // circles sample on worker threads; interiors never do
    GObj_RegisterKind(kKindCircle, kind);
    // The row is reused for discs, so whatever was set above and is not replaced here is shared by
    // both kinds. A field meant for circles alone must be reset before the second registration.
    kind.hitTest = Circle_HitInterior;
    kind.cloneForWorker = nullptr;
    GObj_RegisterKind(kKindCircleInterior, kind);

    Construct_RegisterRelationProcs(kConstraintCircleFromTwoPoints, Circle_ComputeFromTwoPoints, nullptr);
    Construct_RegisterRelationProcs(kConstraintCircleByRadius, Circle_ComputeByRadius, nullptr);
    Construct_RegisterRelationProcs(kConstraintCircleInterior, Circle_ComputeInterior, nullptr);

    GObjImageClassRow samples{};
    samples.sampleSize = Circle_SampleSize;
    samples.sampleWriter = Circle_GetSampleWriter;
    ImageClass_Register(2, samples);

    // Validation (6), the parameter record (8) and the range kind (9) are
    // the row's defaults.
    PathClassRow row{};
    row.pointAtParameter = Circle_PointAtAngle;
    row.placePoint = Circle_PlacePoint;
    row.randomPoint = Circle_RandomPoint;
    row.closestPoint = Circle_ProjectPoint;
    row.range = Circle_Range;
    row.emitSamples = Circle_EmitSamples;
    row.lengthBetween = Circle_LengthBetween;
    row.valueToItems = Circle_ValueToItems;
    row.orderedRange = Circle_OrderedArc;
    row.valueToExport = Circle_ValueToTurn;
    row.itemsToExport = Circle_ItemsToTurn;
    row.closestPointValue = Circle_ClosestPointTurn;
    row.pointAtValue = Circle_PointAtValue;
    row.curveOps = Circle_CurveOps;
    Path_RegisterClass(kPathClassCircle, row);
}
