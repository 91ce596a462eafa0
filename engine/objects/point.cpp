// The point kind: its kind-table and image-class rows, the one way points
// are moved (Point_SetLocation), unit-point constraints, anchors and the
// existence explanations of plotted points.  The compute procedures live in
// point_relations.cpp and point_isect.cpp.
#include "engine/objects/point.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/sketch.h"
#include "engine/documents/codec.h"
#include "engine/mfs/label.h"
#include "engine/objects/axis.h"
#include "engine/objects/path.h"
#include "platform/drawmetrics.h"

namespace {

// A path class keeps at most two items; room for a few more keeps a
// misbehaving row from writing past the buffer.
constexpr uint32_t kMaxPathItems = 4;

// One slot for the whole process: installing another reader replaces this one.
// Point_ReadFiniteValue tests it for null at each call.
PointValueReader gValueReader = nullptr;

// A null object gives a null parent, so callers test only the result.
GObjRef Parent(GObjRef obj, int64_t i) { return obj ? GObjList_GetItem(obj->parents, i) : nullptr; }

const OSPointStyleMetric& StyleMetrics(GObjRef obj) {
    int style = obj->d.render.point.style;
    // Styles out of range are clamped, so the metrics are asked only for 0..kPointStyleCount - 1:
    // -1 becomes 0, and a style past the end becomes the last one.
    if (style < 0 || style >= kPointStyleCount) style = style < 0 ? 0 : kPointStyleCount - 1;
    return OS_PointStyleMetrics(style);
}

// The path's parameter items of the point, taken from a closest-point or
// value-to-items answer.
void StoreItems(GObjRef point, const PathClassRow* row, const double* items) {
    uint32_t n = row->parameterItems;
    if (n > kMaxPathItems) n = kMaxPathItems;
    if (n) Point_SetThreadReals(point, items, n);
}

// Projects the point onto its path and keeps the parameter; false when the
// path gives no closest point.
Bool ProjectOntoPath(GObjRef point, GObjRef path) {
    // Location and parameter change together or not at all: both are written only after
    // closestPoint has succeeded, and a path without that procedure leaves the point where it was.
    const PathClassRow* row = Path_ClassRow(path);
    if (!row || !row->closestPoint) return 0;
    PointData* p = Point_Data(point);
    const RealPoint q = {p->x, p->y};
    RealPoint out = q;
    double items[kMaxPathItems] = {};
    if (!row->closestPoint(path, &q, &out, nullptr, items)) return 0;
    p->x = out.x;
    p->y = out.y;
    StoreItems(point, row, items);
    return 1;
}

// The unit distance kept along +x (xForm) or upward from the reference.
void ConstrainFromLocation(GObjRef obj, RealPoint r, Bool xForm) {
    PointData* p = Point_Data(obj);
    double d;
    if (xForm) {
        // The lower bound keeps the point strictly to the right of the reference. With r.x = 100,
        // a point dragged to x = 130 keeps distance 30, while one dragged to x = 90 gets 0.1 and
        // lands at 100.1. The other coordinate is taken from the reference.
        d = std::fmax(p->x - r.x, kMinUnitDistance);
        p->x = r.x + d;
        p->y = r.y;
    } else {
        // Sketch y grows downward, so the distance upward is r.y - p->y: a reference at y = 200
        // and a point at y = 150 give 50.
        d = std::fmax(r.y - p->y, kMinUnitDistance);
        p->y = r.y - d;
        p->x = r.x;
    }
    // The distance is stored along with the location, so that item 0 of the data thread always
    // matches where the point was just placed.
    Point_SetThreadReals(obj, &d, 1);
}

void ConstrainFromReference(GObjRef obj, GObjRef reference, Bool xForm) {
    const PointData* r = Point_Data(reference);
    ConstrainFromLocation(obj, RealPoint{r->x, r->y}, xForm);
}

// Fits Point_IsSameIntersection to the signature the duplicate tests are registered with; the two
// parents are taken in list order.
Bool SameIntersectionTest(GObjRef candidate, uint32_t relation, GObjListHandle parents, GObjListHandle, void*) {
    return Point_IsSameIntersection(candidate, GObjList_GetItem(parents, 0), GObjList_GetItem(parents, 1), relation);
}

}  // namespace

// ---- Data-thread reals ------------------------------------------------------------

double Point_ThreadReal(GObjRef obj, uint32_t i) {
    // The bound is checked first because a point may have no items stored yet; such an item reads
    // as 0.0.
    if (!obj || i >= GObjList_Count(obj->dataThread)) return 0.0;
    // The list slot holds the bits of a double, not an object reference. It must never be followed
    // as a pointer, and memcpy moves the bits without converting them.
    GObjRef item = GObjList_GetItem(obj->dataThread, i);
    double v;
    std::memcpy(&v, &item, sizeof v);
    return v;
}

// Only the first n slots are written and the thread is never shortened, so items beyond n survive.
// All n reals are stored or, when no larger list can be made, none.
Bool Point_SetThreadReals(GObjRef obj, const double* items, uint32_t n) {
    static_assert(sizeof(GObjRef) == sizeof(double), "data-thread items hold 8-byte reals");
    if (!obj) return 0;
    uint32_t count = GObjList_Count(obj->dataThread);
    if (count < n) {
        // Grow a copy, so that a refusal leaves the thread as it was.
        GObjListHandle grown = 0;
        if (!GObjList_New(n, n, &grown)) return 0;
        GObjRef* to = GObjList_Items(grown);
        // With one item stored and n = 2, slot 0 carries the old bits over and slot 1 starts null.
        // The old list is disposed of only after this copy has been read from it.
        for (uint32_t i = 0; i < n; ++i) to[i] = i < count ? GObjList_GetItem(obj->dataThread, i) : nullptr;
        GObjList_Dispose(&obj->dataThread);
        obj->dataThread = grown;
    }
    GObjRef* to = GObjList_Items(obj->dataThread);
    for (uint32_t i = 0; i < n; ++i) std::memcpy(&to[i], &items[i], sizeof(double));
    return 1;
}

// ---- Value parents -----------------------------------------------------------------

void Point_SetValueReader(PointValueReader reader) { gValueReader = reader; }

// On failure out keeps what the caller had in it. Infinities and NaN are refused here, so callers
// that get a 1 can calculate with the value directly.
Bool Point_ReadFiniteValue(GObjRef valueObj, double* out) {
    double v = 0.0;
    if (!valueObj || !gValueReader || !gValueReader(valueObj, &v) || !std::isfinite(v)) return 0;
    *out = v;
    return 1;
}

// ---- Kind-table procedures --------------------------------------------------------

Bool Point_Init(GObjRef, void*) { return 1; }

// The location is copied only when the clone exists, so a point that has ceased to exist keeps its
// last location in the target.
void Point_CopyBackFromClone(GObjRef clone, GObjRef target) {
    target->geomExists = clone->geomExists;
    if (clone->geomExists == 1) *Point_Data(target) = *Point_Data(clone);
}

// The record is the 16 bytes starting at x, which relies on y directly following x in PointData.
// Point_RefreshBounds is handed over as the procedure that brings the bounds in line.
TnqErr Point_CodecClassData(CodecContext* codec, GObjRef obj) {
    return Codec_RunRealsRecord(codec, obj, offsetof(PointData, x), kPointRecordBytes, Point_RefreshBounds);
}

void Point_RefreshBounds(GObjRef obj) {
    const PointData* p = Point_Data(obj);
    // A location of (12.4, 7.6) gives the rectangle {8, 12, 8, 12}: vertical values come first in
    // INT_Rect, and both corners coincide.
    const INT_Coord x = INT_RoundToCoord(p->x), y = INT_RoundToCoord(p->y);
    obj->geomBounds = INT_Rect{y, x, y, x};
}

// Tests the square around the drawn dot rather than geomBounds, which has no extent. Rounding goes
// outward, so the dot is never cut: x = 10.3 with radius 2 spans 8 to 13.
Bool Point_IntersectsRect(const INT_Rect* rect, GObjRef obj) {
    const PointData* p = Point_Data(obj);
    const double r = StyleMetrics(obj).radius;
    // The values are whole numbers already; INT_RoundToCoord only saturates.
    const INT_Rect square = {INT_RoundToCoord(std::floor(p->y - r)), INT_RoundToCoord(std::floor(p->x - r)),
                             INT_RoundToCoord(std::ceil(p->y + r)), INT_RoundToCoord(std::ceil(p->x + r))};
    return INT_RectsIntersect(rect, &square);
}

Bool Point_HitTest(INT_Point pt, GObjRef obj, intptr_t, intptr_t) {
    const PointData* p = Point_Data(obj);
    const OSPointStyleMetric& m = StyleMetrics(obj);
    // The reach covers the dot, the outer half of its outline, the tolerance and one spare pixel.
    // A tolerance of 3, radius 2 and outline 1 give 6.5; a click 6 across and 2 down has 40 <=
    // 42.25 and hits.
    const double reach = Sketch_HitTolerance() + m.radius + m.outlineWidth / 2.0 + 1.0;
    const double dx = pt.x - p->x, dy = pt.y - p->y;
    return dx * dx + dy * dy <= reach * reach ? 1 : 0;
}

// The source is read before the destination is written, so both may be the same object. The result
// of map is passed on, but the location is stored whatever it says.
TnqErr Point_MapThrough(GObjRef source, GObjRef destination, void* refcon, GObjPointMapProc map) {
    const PointData* from = Point_Data(source);
    RealPoint in = {from->x, from->y};
    RealPoint out = in;
    const TnqErr result = map(&in, &out, 1, refcon);
    PointData* to = Point_Data(destination);
    to->x = out.x;
    to->y = out.y;
    // The constraint of the destination's relation applies, not the source's. It has to come
    // before the bounds, because it can move the point again or clear geomExists.
    if (Construct_HasFlag(destination->d.relation, kConstraintFlagPointsLast)) Point_ConstrainUnitPoint(destination);
    if (destination->geomExists) Point_RefreshBounds(destination);
    return result;
}

uint32_t Point_GetFlags(GObjRef obj) {
    // Points of the colorize relation do not offer the colour style; every other relation offers
    // all three flags.
    return obj->d.relation == kConstraintColorizeUnivariate ? kStyleFigure | kStylePointStyle
                                                            : kStyleFigure | kStyleColor | kStylePointStyle;
}

// ---- Moving points -------------------------------------------------------------------

void Point_SetLocation(GObjRef obj, Bool exists, const double* param, Bool relabel, double x, double y) {
    PointData* p = Point_Data(obj);
    obj->geomExists = exists ? 1 : 0;
    p->x = x;
    p->y = y;
    const uint32_t relation = obj->d.relation;
    if (relation == kConstraintPointOnPath) {
        GObjRef path = Parent(obj, 0);
        // A missing or non-existing path overrides the caller's exists, so the point cannot
        // outlive its path.
        if (!path || !path->geomExists) obj->geomExists = 0;
        const PathClassRow* row = path ? Path_ClassRow(path) : nullptr;
        if (row && param) {
            if (row->valueToItems) {
                double items[kMaxPathItems] = {};
                row->valueToItems(path, param, items);
                StoreItems(obj, row, items);
            }
        } else if (row && obj->geomExists) {
            ProjectOntoPath(obj, path);
        }
    } else if (Construct_HasFlag(relation, kConstraintFlagPointsLast)) {
        Point_ConstrainUnitPoint(obj);
    }
    // Tested again rather than taken from exists, as the steps above may have cleared it. Bounds
    // come before the label, so that placing it finds the new location.
    if (obj->geomExists) {
        Point_RefreshBounds(obj);
        if (relabel && obj->l.isShowing) Label_AutoPlace(obj);
    }
}

// The first parent is the reference. Without one nothing changes; if it does not exist, the point
// stops existing too and its location is left alone.
void Point_ConstrainUnitPoint(GObjRef obj) {
    GObjRef first = Parent(obj, 0);
    if (!first) return;
    if (!first->geomExists) {
        obj->geomExists = 0;
        return;
    }
    switch (obj->d.relation) {
    case kConstraintPointOnPath:
        ProjectOntoPath(obj, first);
        break;
    case kConstraintHorizontalUnitPoint:
        ConstrainFromReference(obj, first, 1);
        break;
    case kConstraintVerticalUnitPoint:
        ConstrainFromReference(obj, first, 0);
        break;
    case kConstraintUnitPointInternalRectangle: {
        GObjRef origin = Parent(first, 0);
        // The first parent is itself a unit point, so the origin is one generation further up.
        // This point takes the other direction: a vertical first unit point gives a horizontal
        // constraint, and any other first parent a vertical one.
        if (origin) ConstrainFromReference(obj, origin, first->d.relation == kConstraintVerticalUnitPoint);
        break;
    }
    case kConstraintUnitPointExternalRectangle: {
        // On the other axis than its parent axis, as it is computed.
        RealPoint origin = {0.0, 0.0};
        Bool horizontal = 0;
        if (Axis_GetUnitFrame(first, &origin, nullptr, &horizontal)) ConstrainFromLocation(obj, origin, !horizontal);
        break;
    }
    // Relations without a case keep the location they were given.
    default:
        break;
    }
}

// Several straights to the same second point agree with each other: a segment AB and a line AB
// give B for A. A further segment AC makes the answer null, whichever child comes first.
GObjRef Point_FindStraightAnchor(GObjRef obj) {
    if (!obj || obj->d.relation != kConstraintFree) return nullptr;
    GObjRef anchor = nullptr;
    const uint32_t count = GObjList_Count(obj->children);
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef child = GObjList_GetItem(obj->children, i);
        if (!child || !child->geomExists || child->d.hidden != 0) continue;
        const uint32_t r = child->d.relation;
        // Only these three relations have the two defining points as parents 0 and 1, which the
        // next step relies on.
        if (r != kConstraintSegment && r != kConstraintLine && r != kConstraintRay) continue;
        GObjRef a = Parent(child, 0), b = Parent(child, 1);
        GObjRef other = a == obj ? b : a;
        // A straight that has this point as both parents names no other point and is passed over.
        if (!other || other == obj) continue;
        if (anchor && anchor != other) return nullptr;
        anchor = other;
    }
    return anchor;
}

// ---- Existence explanations ------------------------------------------------------------

uint16_t Point_ExplainPlotPointAbsence(GObjRef obj) {
    constexpr uint16_t kOutOfRange = 16, kDiscontinuity = 17, kNotReal = 18;
    const Bool fromValue = obj->d.relation == kConstraintPlotValueOnPath;
    double v = 0.0;
    if (fromValue) {
        // The value is checked before the path, so an invalid value is reported as such even when
        // the path is missing as well.
        if (!Point_ReadFiniteValue(Parent(obj, 0), &v)) return kNotReal;
    } else {
        v = Point_ThreadReal(obj, 0);
    }
    // A value parent takes place 0 and pushes the path to place 1; a point with a fixed value
    // keeps it in its data thread and has the path at place 0.
    GObjRef path = Parent(obj, fromValue ? 1 : 0);
    const PathClassRow* row = path ? Path_ClassRow(path) : nullptr;
    if (!row || !row->pointAtValue) return kDiscontinuity;
    uint32_t status = 0;
    RealPoint out = {0.0, 0.0};
    row->pointAtValue(path, &v, &status, &out);
    // Status 2 is the path's answer for a value out of its range; any other status, including an
    // untouched 0, is reported as a discontinuity.
    return status == 2 ? kOutOfRange : kDiscontinuity;
}

uint16_t Point_ExplanationEntry(GObjRef obj) {
    const uint16_t entry = Construct_Row(obj->d.relation).explanation;
    // One entry value is a marker, not an explanation: it hands the question to the point kind,
    // while all others are returned as they stand.
    return entry == kExplanationFromPointKind ? Point_ExplainPlotPointAbsence(obj) : entry;
}

// ---- Image class 0 -----------------------------------------------------------------

void Point_SampleSize(GObjRef, int32_t mode, uint32_t* sizeOut) {
    *sizeOut = mode == 0 ? uint32_t{sizeof(PointLongSample)} : uint32_t{sizeof(PointShortSample)};
}

// The modes must match Point_SampleSize, since the writer fills a record of that size: 0 the long
// sample, 1 the short one. Other modes have no writer, so the result can be null.
ImageClassStoreProc Point_GetSampleWriter(GObjRef, int32_t mode) {
    if (mode == 0) return Point_WriteSample;
    if (mode == 1) return Point_WriteShortSample;
    return nullptr;
}

void Point_WriteSample(GObjRef obj, void* record, void* parameter) {
    constexpr double kSampleLimit = 30000.0;  // at or beyond it a sample counts as absent
    auto* sample = static_cast<PointLongSample*>(record);
    sample->parameter = parameter ? *static_cast<const double*>(parameter) : 0.0;
    sample->state = obj->geomExists ? 1 : 0;
    // The parameter and state are already set at this point; x and y of an absent sample keep
    // whatever the buffer held, so state must be read first.
    if (!obj->geomExists) return;
    const PointData* p = Point_Data(obj);
    sample->x = p->x;
    sample->y = p->y;
    // Written as a negated "less than" so that NaN, for which every comparison fails, also counts
    // as absent. An x of 29999.9 passes, 30000 does not; the coordinates stay stored either way.
    if (!(std::fabs(p->x) < kSampleLimit && std::fabs(p->y) < kSampleLimit)) sample->state = 0;
}

void Point_WriteShortSample(GObjRef obj, void* record, void*) {
    auto* sample = static_cast<PointShortSample*>(record);
    sample->exists = obj->geomExists;
    // As in the long sample, x and y are left unwritten for an absent point, and exists tells
    // whether they count.
    if (obj->geomExists != 1) return;
    const PointData* p = Point_Data(obj);
    sample->x = p->x;
    sample->y = p->y;
}

// ---- Registration ---------------------------------------------------------------

void Point_Register() {
    // Braces clear the row, so each procedure not set below stays null.
    GObjKindRow row{};
    row.instanceSize = sizeof(GObjectStruct) + sizeof(PointData);
    row.hitTest = Point_HitTest;
    row.rectTest = Point_IntersectsRect;
    row.initClassData = Point_Init;
    row.classRecord = Point_CodecClassData;
    row.cloneForWorker = GObj_DefaultClone;
    row.copyBack = Point_CopyBackFromClone;
    row.mapGeometry = Point_MapThrough;
    row.labelFollowsGeometry = GObj_AnswerTrue;
    row.defaultOpacity = GObj_DefaultOpacity;
    row.styleFlags = Point_GetFlags;
    row.textAnchor = GObj_CentreAnchor;
    GObj_RegisterKind(kKindPoint, row);

    GObjImageClassRow image{};
    image.sampleSize = Point_SampleSize;
    image.sampleWriter = Point_GetSampleWriter;
    ImageClass_Register(0, image);

    struct RelationCompute {
        uint32_t relation;
        ConstraintComputeProc compute;
    };
    // Relations that differ only in a detail, such as which of two roots they take, share one
    // procedure.
    static constexpr RelationCompute kComputes[] = {
        {kConstraintFree, Point_ComputeFree},
        {kConstraintMidpoint, Point_ComputeMidpoint},
        {kConstraintIntersection, Point_ComputeLinesIntersection},
        {kConstraintIntersection1, Point_ComputeLineCurveIntersection},
        {kConstraintIntersection2, Point_ComputeLineCurveIntersection},
        {kConstraintIntersection1OfCurves, Point_ComputeCurvesIntersection},
        {kConstraintIntersection2OfCurves, Point_ComputeCurvesIntersection},
        {kConstraintPointOnPath, Point_ComputeOnPath},
        {kConstraintPointTerminalIteration, Point_ComputeTerminalIteration},
        {kConstraintHorizontalUnitPoint, Point_ComputeUnitPoint},
        {kConstraintVerticalUnitPoint, Point_ComputeUnitPoint},
        {kConstraintUnitPointInternalSquare, Point_ComputeUnitPoint},
        {kConstraintUnitPointInternalRectangle, Point_ComputeUnitPoint},
        {kConstraintUnitPointExternalSquare, Point_ComputeUnitPoint},
        {kConstraintUnitPointExternalRectangle, Point_ComputeUnitPoint},
        {kConstraintPlotFixedXFixedY, Point_ComputePlotted},
        {kConstraintPlotFixedXMarkedY, Point_ComputePlotted},
        {kConstraintPlotMarkedXFixedY, Point_ComputePlotted},
        {kConstraintPlotMarkedXMarkedY, Point_ComputePlotted},
        {kConstraintPlotFixedRhoFixedTheta, Point_ComputePlotted},
        {kConstraintPlotFixedRhoMarkedTheta, Point_ComputePlotted},
        {kConstraintPlotMarkedRhoFixedTheta, Point_ComputePlotted},
        {kConstraintPlotMarkedRhoMarkedTheta, Point_ComputePlotted},
        {kConstraintInterRayPolgon_C, Point_ComputeRayPolygonIntersection},
        {kConstraintPlotValueOnPath, Point_ComputeValueOnPath},
        {kConstraintPlotFixedValueOnPath, Point_ComputeValueOnPath},
    };
    // The stream procedures of these relations belong to the path and
    // number modules: whatever they registered stays.
    for (const RelationCompute& r : kComputes)
        Construct_RegisterRelationProcs(r.relation, r.compute, Construct_GetStreamProc(r.relation));

    // Both categories can use one test because it is passed the relation, which tells the first
    // root from the second.
    GObj_RegisterDuplicateTest(kDuplicateIntersectionRoot1, SameIntersectionTest);
    GObj_RegisterDuplicateTest(kDuplicateIntersectionRoot2, SameIntersectionTest);
}
