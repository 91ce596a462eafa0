// Measurements: the class table, the value calculators, the compute
// procedure with its label rebuild, the value-text placeholders and the
// kind's registration.  Records are in measure_record.cpp.
#include "engine/calc/measure.h"

#include <cmath>
#include <cstring>

#include "engine/base/constants.h"
#include "engine/base/geom.h"
#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/base/num.h"
#include "engine/base/strres.h"
#include "engine/base/units.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/kinds.h"
#include "engine/core/sketch.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/arc.h"
#include "engine/objects/coordsys.h"
#include "engine/objects/mark.h"
#include "engine/objects/path.h"
#include "engine/objects/polygon.h"
#include "platform/mfsos.h"
#include "platform/textenc.h"

namespace {

constexpr uint32_t kTemplateList = 5;
constexpr uint32_t kUnitList = 6;
constexpr uint32_t kEqualsEntry = 0;
constexpr uint32_t kMeasurePrefixSpaceEntry = 1;  // "m "
constexpr uint32_t kMeasurePrefixEntry = 2;       // "m"
constexpr uint32_t kUndefinedEntry = 3;
// A marker in the template column, not an index: Measure_InitClassData replaces it with a real
// template index before anything is stored in the record.
constexpr uint16_t kTemplateByParents = 0xFFFF;
constexpr uint32_t kTemplateUnits = 512;

constexpr UniChar kLabelTemplate[] = u"<H<%N><%1xC>>";
// The choice between this text and the next one is made by HasUnits when the C placeholder is
// expanded. Inside, <%=> gives the equals sign, <%V> the number and <%u> the unit choice.
constexpr UniChar kValueWithUnits[] = u"<?1<H<%=><%V><%u>>>";
constexpr UniChar kValueWithoutUnits[] = u"<?1<H<%=><%V>>>";
// FillValue later selects entry 1 of this choice for a defined value and entry 0 for an undefined
// one, so the unit disappears together with the number.
constexpr UniChar kUnitChoice[] = u"<?1<%U>>";
constexpr UniChar kNameOnly[] = u"<%N>";

// ---- Values ---------------------------------------------------------------------------

// Negative zero is stored as 0 where the table says so.
double NoNegativeZero(double v) { return v == 0 ? 0.0 : v; }

// The unit call converts in place, so the by-value parameter serves as the working copy and the
// caller's geometry keeps its pixels.
double ToDistance(double pixels) {
    Units_PixelsToDistance(&pixels);
    return pixels;
}

double ToAngle(double radians, Bool directed) {
    Units_RadiansToAngle(&radians, directed);
    return radians;
}

// Sets just the value and its flag. geomExists is separate, and Measure_GetValue wants both before
// it hands the value out.
void SetValue(GObjRef obj, double value) {
    Measure_Data(obj)->value = value;
    Measure_Data(obj)->valueDefined = 1;
}

// The old number stays in the record, so a reader must test valueDefined before using value.
void SetUndefined(GObjRef obj) { Measure_Data(obj)->valueDefined = 0; }

uint32_t ParentCount(GObjRef obj) { return GObjList_Count(obj->parents); }

RealPoint PointOf(GObjRef p) { return {Point_Data(p)->x, Point_Data(p)->y}; }

// These kind tests accept null and answer false, which lets the calculators test a parent and
// reject a missing one in a single step.
bool IsPoint(GObjRef p) { return p && p->d.kind == kKindPoint; }
bool IsStraight(GObjRef p) { return p && (p->d.kind == kKindStraight || p->d.kind == kKindAxis); }
bool IsCircleLike(GObjRef p) { return p && (p->d.kind == kKindCircle || p->d.kind == kKindCircleInterior); }
bool IsArcLike(GObjRef p) { return p && (p->d.kind == kKindArc || p->d.kind == kKindArcInterior); }

// A segment whose two end points exist although it has no geometry itself measures 0. In the
// remaining cases the measurement's own geomExists is cleared, unlike in the other calculators,
// which keep the object and mark its value undefined.
void SegmentLength(GObjRef obj, GObjRef const* parents) {
    GObjRef s = parents[0];
    if (IsStraight(s) && s->geomExists) {
        const StraightData* d = Straight_Data(s);
        SetValue(obj, ToDistance(std::hypot(d->d.x, d->d.y)));
        return;
    }
    if (s && s->d.relation == kConstraintSegment && ParentCount(s) == 2) {
        GObjRef a = GObjList_GetItem(s->parents, 0), b = GObjList_GetItem(s->parents, 1);
        if (a && b && a->geomExists && b->geomExists) {
            SetValue(obj, 0.0);
            return;
        }
    }
    obj->geomExists = 0;
}

// Serves both distance classes: the kind of the second parent decides between point to point and
// point to line. Pixels are converted once, at the end.
void Distance(GObjRef obj, GObjRef const* parents) {
    GObjRef p = parents[0], q = ParentCount(obj) > 1 ? parents[1] : nullptr;
    if (!IsPoint(p)) return SetUndefined(obj);
    const RealPoint a = PointOf(p);
    if (IsPoint(q)) {
        const RealPoint b = PointOf(q);
        return SetValue(obj, ToDistance(std::hypot(a.x - b.x, a.y - b.y)));
    }
    if (!IsStraight(q)) return SetUndefined(obj);
    const StraightData* s = Straight_Data(q);
    double pixels;
    // Distance to the endless line through the object, not to its ends. With p0 = (0, 0), slope
    // 0.75 and the point (0, 5) this is |-5| / sqrt(1.5625) = 5 / 1.25 = 4 pixels.
    if (s->d.x != 0) {
        const double m = s->slope;
        pixels = std::fabs((s->p0.y - a.y) + m * (a.x - s->p0.x)) / std::sqrt(m * m + 1);
    } else {
        // A vertical line has no usable slope, so the horizontal gap is the distance.
        pixels = std::fabs(s->p0.x - a.x);
    }
    SetValue(obj, ToDistance(pixels));
}

void Perimeter(GObjRef obj, GObjRef const* parents) {
    GObjRef p = parents[0];
    if (p && p->d.kind == kKindPolygon) {
        // The perimeter read on the next line is a stored field, so it has to be brought up to
        // date first. The arc interior below follows the same order.
        Polygon_UpdateEdgeLengths(p);
        return SetValue(obj, ToDistance(Polygon_Data(p)->perimeter));
    }
    if (p && p->d.kind == kKindArcInterior) {
        Arc_UpdateBoundaryMetrics(p);
        return SetValue(obj, ToDistance(Arc_Data(p)->perimeter));
    }
    if (IsCircleLike(p)) return SetValue(obj, ToDistance(tnq::kTwoPi * Circle_Data(p)->radius));
    SetUndefined(obj);
}

void Circumference(GObjRef obj, GObjRef const* parents) {
    if (!IsCircleLike(parents[0])) return SetUndefined(obj);
    SetValue(obj, ToDistance(tnq::kTwoPi * Circle_Data(parents[0])->radius));
}

// The second parent is the vertex. When the geometry call finds no angle, the value becomes
// undefined instead of 0.
void Angle(GObjRef obj, GObjRef const* parents) {
    if (ParentCount(obj) < 3 || !IsPoint(parents[0]) || !IsPoint(parents[1]) || !IsPoint(parents[2]))
        return SetUndefined(obj);
    double angle = 0;
    if (!Geom_ClockwiseAngleToPoint(PointOf(parents[0]), PointOf(parents[1]), PointOf(parents[2]), &angle))
        return SetUndefined(obj);
    SetValue(obj, NoNegativeZero(ToAngle(angle, 0)));
}

// Circles and arcs convert the radius first and then compute in distance units. The polygon sums
// in pixels and converts the finished area.
void Area(GObjRef obj, GObjRef const* parents) {
    GObjRef p = parents[0];
    if (IsCircleLike(p)) {
        const double r = ToDistance(Circle_Data(p)->radius);
        return SetValue(obj, r * (r * tnq::kPi));
    }
    if (p && p->d.kind == kKindPolygon) {
        const PolygonData* poly = Polygon_Data(p);
        double sum = 0;
        // Shoelace sum, with the modulo closing the outline from the last vertex to the first. A 3
        // by 4 rectangle at the origin gives 0 + 12 + 12 + 0 = 24, halved below to 12. A polygon
        // without vertices skips the loop and has area 0.
        for (uint32_t i = 0; i < poly->vertexCount; ++i) {
            const RealPoint a = poly->vertices[i], b = poly->vertices[(i + 1) % poly->vertexCount];
            sum += a.x * b.y - b.x * a.y;
        }
        // One pixel's length in distance units is applied twice because an area scales with the
        // square of the length. The absolute value makes the direction in which the vertices run
        // irrelevant.
        const double u = ToDistance(1.0);
        return SetValue(obj, std::fabs(sum) * 0.5 * u * u);
    }
    if (p && p->d.kind == kKindArcInterior) {
        const ArcData* arc = Arc_Data(p);
        const double r = ToDistance(arc->radius);
        double sweep = arc->a1 - arc->a0;
        // An arc that crosses the zero direction has a1 below a0: from 5.5 to 0.5 the difference
        // is -5, and one full turn added gives about 1.283.
        if (sweep < 0) sweep += tnq::kTwoPi;
        // A segment is the sector less the triangle at the centre. With r = 2 and a quarter turn
        // the sector is about 3.142 and the segment (6.283 - 4) / 2, about 1.142.
        const double value = Genus_IsA(p->d.genus, kGenusArcSegment) ? (r * r * sweep - r * r * std::sin(sweep)) / 2
                                                                       : r * r * sweep / 2;
        return SetValue(obj, value);
    }
    SetUndefined(obj);
}

// Arc angle (7) and arc length (8) share their parents.
void ArcMeasure(GObjRef obj, GObjRef const* parents, bool length) {
    GObjRef p = parents[0];
    const uint32_t count = ParentCount(obj);
    if (IsArcLike(p) && count == 1) {
        // arcLength and span are stored metrics, so they are refreshed before either is read.
        Arc_UpdateBoundaryMetrics(p);
        const ArcData* arc = Arc_Data(p);
        return SetValue(obj, length ? ToDistance(arc->arcLength) : ToAngle(arc->span, 0));
    }
    // The other form has a circle as first parent and two or three points on it. An arc parent
    // with extra parents also ends up here and is refused as not circle-like.
    double angle = 0;
    if (!IsCircleLike(p) || !Measure_ArcAngleFromPoints(parents, count, &angle)) return SetUndefined(obj);
    // Uses the angle while it is still in radians, since radius times angle is a length only then.
    // The sign gives the direction of travel and is dropped: -1.5 at radius 100 is 150 pixels.
    if (length) return SetValue(obj, ToDistance(std::fabs(angle * Circle_Data(p)->radius)));
    SetValue(obj, NoNegativeZero(ToAngle(angle, 0)));
}

void ArcAngle(GObjRef obj, GObjRef const* parents) { ArcMeasure(obj, parents, false); }
void ArcLength(GObjRef obj, GObjRef const* parents) { ArcMeasure(obj, parents, true); }

// Pixel y grows downward, so the stored slope is negated to make a line that rises to the right
// positive. Negating a slope of 0 would store -0, which NoNegativeZero prevents.
void Slope(GObjRef obj, GObjRef const* parents) {
    if (!IsStraight(parents[0]) || Straight_Data(parents[0])->d.x == 0) return SetUndefined(obj);
    SetValue(obj, NoNegativeZero(-Straight_Data(parents[0])->slope));
}

void Radius(GObjRef obj, GObjRef const* parents) {
    GObjRef p = parents[0];
    if (IsCircleLike(p)) return SetValue(obj, ToDistance(Circle_Data(p)->radius));
    if (IsArcLike(p)) {
        // Infinity is stored as a defined value and goes around the unit conversion. Code that
        // needs a finite number has to test for that itself.
        if (Arc_Data(p)->orientation == 0) return SetValue(obj, INFINITY);  // a straight arc
        return SetValue(obj, ToDistance(Arc_Data(p)->radius));
    }
    SetUndefined(obj);
}

// With three points the result is signed: p2 is projected on the line from p0 to p1, and p1 is 1.
// For p0 = (0, 0), p1 = (4, 0) and p2 = (6, 0) it is 24 / 16 = 1.5, and p2 = (-2, 0) gives -0.5.
void Ratio(GObjRef obj, GObjRef const* parents) {
    const uint32_t count = ParentCount(obj);
    if (count == 3 && IsPoint(parents[0]) && IsPoint(parents[1]) && IsPoint(parents[2])) {
        const RealPoint p0 = PointOf(parents[0]), p1 = PointOf(parents[1]), p2 = PointOf(parents[2]);
        const RealPoint u = {p1.x - p0.x, p1.y - p0.y}, v = {p2.x - p0.x, p2.y - p0.y};
        const double length2 = u.x * u.x + u.y * u.y;
        // Keeps the division below away from a zero length. Exactly equal p0 and p1 give infinity
        // if p2 lies elsewhere; points that merely count as equal, or three that coincide, give no
        // value.
        if (length2 == 0 || Geom_PointsEqual(p0, p1)) {
            const bool samePoint = p0.x == p1.x && p0.y == p1.y;
            if (samePoint && (p1.x != p2.x || p1.y != p2.y)) return SetValue(obj, INFINITY);
            return SetUndefined(obj);
        }
        return SetValue(obj, NoNegativeZero((u.x * v.x + u.y * v.y) / length2));
    }
    if (count == 2 && IsStraight(parents[0]) && IsStraight(parents[1])) {
        const RealPoint d0 = Straight_Data(parents[0])->d, d1 = Straight_Data(parents[1])->d;
        const double a = std::hypot(d0.x, d0.y), b = std::hypot(d1.x, d1.y);
        // The same rule for two straight objects: a length over zero is infinite, zero over zero
        // is undefined.
        if (b == 0) return a != 0 ? SetValue(obj, INFINITY) : SetUndefined(obj);
        // No unit conversion is needed, because both lengths are in pixels and the unit cancels: 3
        // over 6 is 0.5.
        return SetValue(obj, std::sqrt((a * a) / (b * b)));
    }
    SetUndefined(obj);
}

// The frame of a coordinate-system parent: origin and pixels per unit.  A
// system of scale 0 (or not finite) has no coordinates: false.
bool Frame(GObjRef system, RealPoint* origin, RealPoint* scale) {
    if (!system || !CoordSys_GetUnitFrame(system, origin, scale)) return false;
    // Callers divide by both scales, so a zero or non-finite one is refused here and not in each
    // of them.
    return std::isfinite(origin->x) && std::isfinite(origin->y) && std::isfinite(scale->x) &&
           std::isfinite(scale->y) && scale->x != 0 && scale->y != 0;
}

// A point in system units, y upward.
bool SystemPoint(GObjRef point, GObjRef system, double* x, double* y) {
    RealPoint o, s;
    // x and y are written only on success, so a caller may not read them after false.
    if (!IsPoint(point) || !Frame(system, &o, &s)) return false;
    *x = (Point_Data(point)->x - o.x) / s.x;
    *y = -(Point_Data(point)->y - o.y) / s.y;
    return true;
}

// The argument is the class number from MeasureClassTable, 13 to 16. The four wrappers below exist
// because the table stores plain calculator pointers without an argument.
void Coordinate(GObjRef obj, GObjRef const* parents, uint32_t which) {
    double x = 0, y = 0;
    if (ParentCount(obj) < 2 || !SystemPoint(parents[0], parents[1], &x, &y)) return SetUndefined(obj);
    double v = 0;
    switch (which) {
        case 13: v = x; break;
        case 14: v = NoNegativeZero(y); break;
        case 15: v = std::hypot(x, y); break;
        // The one angle here that is converted as directed. atan2 takes the coordinates in system
        // units, so unequal axis scales change the direction.
        default: v = NoNegativeZero(ToAngle(std::atan2(y, x), 1)); break;
    }
    // Very large coordinates can overflow to infinity in the division or in hypot, and such a
    // result is stored as undefined.
    if (!std::isfinite(v)) return SetUndefined(obj);
    SetValue(obj, v);
}

void Abscissa(GObjRef obj, GObjRef const* parents) { Coordinate(obj, parents, 13); }
void Ordinate(GObjRef obj, GObjRef const* parents) { Coordinate(obj, parents, 14); }
void PolarDistance(GObjRef obj, GObjRef const* parents) { Coordinate(obj, parents, 15); }
void PolarDirection(GObjRef obj, GObjRef const* parents) { Coordinate(obj, parents, 16); }

// Each axis is divided by its own scale before the distance is taken, and the origin cancels out.
// A pixel offset of (30, 80) at scales (10, 20) becomes (3, 4), so the value is 5.
void CoordinateDistance(GObjRef obj, GObjRef const* parents) {
    RealPoint o, s;
    if (ParentCount(obj) < 3 || !IsPoint(parents[0]) || !IsPoint(parents[1]) || !Frame(parents[2], &o, &s))
        return SetUndefined(obj);
    const RealPoint p = PointOf(parents[0]), q = PointOf(parents[1]);
    const double v = std::hypot((p.x - q.x) / s.x, (p.y - q.y) / s.y);
    if (!std::isfinite(v)) return SetUndefined(obj);
    SetValue(obj, v);
}

void SystemSlope(GObjRef obj, GObjRef const* parents) {
    RealPoint o, s;
    if (ParentCount(obj) < 2 || !IsStraight(parents[0]) || Straight_Data(parents[0])->d.x == 0 ||
        !Frame(parents[1], &o, &s))
        return SetUndefined(obj);
    // Turns a slope in pixels into one in system units: rise is divided by s.y and run by s.x. A
    // pixel slope of -2 at scales 10 and 20 gives 0.5 * 2 = 1.
    const double v = NoNegativeZero((s.x / s.y) * -Straight_Data(parents[0])->slope);
    if (!std::isfinite(v)) return SetUndefined(obj);
    SetValue(obj, v);
}

void ValueAlongPath(GObjRef obj, GObjRef const* parents) {
    if (ParentCount(obj) < 2 || !IsPoint(parents[0]) || !parents[1]) return SetUndefined(obj);
    const RealPoint q = PointOf(parents[0]);
    RealPoint closest{};
    // Starts as NaN so that a lookup that leaves t alone falls into the undefined case below and
    // does not pass for the value 0.
    double t = NAN;
    Path_ClosestPointValue(parents[1], &q, &closest, &t);
    if (!std::isfinite(t)) return SetUndefined(obj);
    SetValue(obj, NoNegativeZero(t));
}

void MarkedAngle(GObjRef obj, GObjRef const* parents) {
    MarkAngleShape shape{};
    if (!Mark_GetAngleShape(parents[0], &shape)) return SetUndefined(obj);
    // The marker's span has the opposite sign to the one measured here, so it is negated before
    // the conversion.
    SetValue(obj, NoNegativeZero(ToAngle(-shape.span, 0)));
}

// One row per template chosen by relation and parent count.
struct TemplateByParents {
    // The relation and the parent count must both match. Arc angle with four parents, for example,
    // takes template 10.
    uint32_t relation;
    uint32_t parentCount;
    uint16_t templateIndex;
};
constexpr TemplateByParents kTemplatesByParents[] = {
    {kConstraintMeasurementArcAngle, 1, 8},
    {kConstraintMeasurementArcAngle, 3, 9},
    {kConstraintMeasurementArcAngle, 4, 10},
    {kConstraintMeasurementArcLength, 1, 11},
    {kConstraintMeasurementArcLength, 3, 12},
    {kConstraintMeasurementArcLength, 4, 13},
    {kConstraintMeasurementRatio, 2, 16},
    {kConstraintMeasurementRatio, 3, 17},
};

// The class templates of classes 7, 8 and 11 when no row fits.
constexpr uint16_t kArcAngleTemplate = 8, kArcLengthTemplate = 11, kRatioTemplate = 16;

}  // namespace

// Columns: length power, angle power, template, precision entry, calculator.
const MeasureClassRow MeasureClassTable[kMeasureClassCount] = {
    {1, 0, 0, kPrecisionDistance, SegmentLength},              // 0 segment length
    {1, 0, 1, kPrecisionDistance, Distance},                   // 1 distance
    {1, 0, 2, kPrecisionDistance, Distance},                   // 2 distance to a straight object
    {1, 0, 3, kPrecisionDistance, Perimeter},                  // 3 perimeter
    {1, 0, 4, kPrecisionDistance, Circumference},              // 4 circumference
    {0, 1, 5, kPrecisionAngle, Angle},                         // 5 angle of three points
    {2, 0, 7, kPrecisionDistance, Area},                       // 6 area
    {0, 1, kTemplateByParents, kPrecisionAngle, ArcAngle},     // 7 arc angle
    {1, 0, kTemplateByParents, kPrecisionDistance, ArcLength}, // 8 arc length
    {0, 0, 14, kPrecisionOther, Slope},                        // 9 slope
    {1, 0, 15, kPrecisionDistance, Radius},                    // 10 radius
    {0, 0, kTemplateByParents, kPrecisionOther, Ratio},        // 11 ratio
    {0, 0, 32, kPrecisionOther, Calc_ComputeValue},                  // 12 calculation
    {0, 0, 28, kPrecisionOther, Abscissa},                     // 13 x coordinate
    {0, 0, 29, kPrecisionOther, Ordinate},                     // 14 y coordinate
    {0, 0, 30, kPrecisionOther, PolarDistance},                // 15 polar distance r
    {0, 1, 31, kPrecisionAngle, PolarDirection},               // 16 polar direction
    {0, 0, 35, kPrecisionOther, nullptr},                      // 17 functions and derivatives
    {0, 0, 1, kPrecisionOther, CoordinateDistance},            // 18 coordinate distance
    {0, 0, 14, kPrecisionOther, SystemSlope},                  // 19 slope in a system
    {0, 0, 33, kPrecisionOther, ValueAlongPath},               // 20 value along a path
    {0, 1, 6, kPrecisionAngle, MarkedAngle},                   // 21 angle of an angle marker
};

// The public functions call this before they use Measure_Data. Measurements and calculations share
// that record, and the size test also refuses a kind that was registered with an instance too
// small to hold it.
Bool Measure_HasData(GObjRef obj) {
    if (!obj || (obj->d.kind != kKindMeasurement && obj->d.kind != kKindCalculation)) return 0;
    return GObj_KindRow(obj->d.kind).instanceSize >= sizeof(GObjectStruct) + sizeof(MeasureData);
}

// ---- Classes and units ---------------------------------------------------------------------

uint32_t Measure_GetClass(GObjRef obj) {
    // The object must not be null. The class comes from the relation's row unless that row leaves
    // it to how the object was created.
    const uint32_t c = Construct_Row(obj->d.relation).measurementKind;
    if (c == kMeasureClassFromCreation) {
        // Only a calculation whose expression type is not UniMeasure_ExprType belongs to the
        // function class; everything else with this marker is treated as a calculation.
        return obj->d.kind == kKindCalculation && Calc_GetExpressionType(obj) != UniMeasure_ExprType
                   ? kMeasureClassFunction
                   : kMeasureClassCalculation;
    }
    // A class number outside the table falls back to calculation, so the result can index
    // MeasureClassTable.
    return c < kMeasureClassCount ? c : kMeasureClassCalculation;
}

// Each output may be null. A null object, or a calculation without a program, reports powers of 0
// and no inconsistency.
void Measure_GetUnitPowers(GObjRef obj, int32_t* lengthPower, int32_t* anglePower, Bool* inconsistent) {
    int32_t length = 0, angle = 0;
    Bool flag = 0;
    if (obj) {
        const uint32_t c = Measure_GetClass(obj);
        // A calculation's unit depends on its expression, so it is read from the program. The
        // table's zeros for these two classes say nothing about the actual unit.
        if (obj->d.kind == kKindCalculation && (c == kMeasureClassCalculation || c == kMeasureClassFunction)) {
            const CalcProgram* program = Calc_GetProgram(obj);
            if (program) {
                length = program->dimension.lengthPower;
                angle = program->dimension.anglePower;
                flag = program->dimension.inconsistent;
            }
        } else if (c < kMeasureClassCount) {
            length = MeasureClassTable[c].lengthPower;
            angle = MeasureClassTable[c].anglePower;
        }
    }
    if (lengthPower) *lengthPower = length;
    if (anglePower) *anglePower = angle;
    if (inconsistent) *inconsistent = flag;
}

int32_t Units_GetPrecision(Bool distance, Bool angle, Bool other) {
    const UnitPrefStruct& units = Units_Current();
    // Equal flags mean either no unit or a mix of both, and neither has a precision of its own:
    // distance = 1 with angle = 1 uses the general precision.
    if (other || distance == angle) return units.precision[kPrecisionOther];
    return distance ? units.precision[kPrecisionDistance] : units.precision[kPrecisionAngle];
}

// valueOut is left unchanged when there is no value. An infinite radius or ratio is returned as a
// value like any other.
Bool Measure_GetValue(GObjRef obj, double* valueOut) {
    if (!Measure_HasData(obj)) return 0;
    const MeasureData* m = Measure_Data(obj);
    if (!obj->geomExists || !m->valueDefined) return 0;
    if (valueOut) *valueOut = m->value;
    return 1;
}

// The parents are a circle, the start point and the end point, or with four of them the start, a
// point to pass through and the end. The result is signed radians about the centre, and angleOut
// is written only on success.
Bool Measure_ArcAngleFromPoints(GObjRef const* parents, uint32_t count, double* angleOut) {
    if (count < 3 || !IsCircleLike(parents[0]) || !IsPoint(parents[1]) || !IsPoint(parents[2])) return 0;
    const RealPoint o = Circle_Data(parents[0])->centre;
    double a = 0;
    if (!Geom_ClockwiseAngleToPoint(PointOf(parents[1]), o, PointOf(parents[2]), &a)) return 0;
    if (count < 4) {
        *angleOut = a;
        return 1;
    }
    if (!IsPoint(parents[3])) return 0;
    double b = 0;
    if (!Geom_ClockwiseAngleToPoint(PointOf(parents[1]), o, PointOf(parents[3]), &b)) return 0;
    // The direct way to the end is right only if the middle point lies on it, that is, both angles
    // have one sign and the end is further out. Angles 1 and 2 give 2. Angles 2 and 1 do not fit,
    // so the arc runs the other way: 1 - 6.283 = -5.283.
    const int sa = (a > 0) - (a < 0), sb = (b > 0) - (b < 0);
    if (sa == sb && ((sa > 0 && b > a) || (sa < 0 && b < a))) {
        *angleOut = b;
    } else {
        *angleOut = b < 0 ? b + tnq::kTwoPi : b - tnq::kTwoPi;
    }
    return 1;
}

// The answer is 1 only if at least one child is a grid and no grid child has a form other than 0.
// An axis without grids therefore gives 0.
Bool Axis_HasPolarGrid(GObjRef axis) {
    if (!axis) return 0;
    bool any = false;
    const uint32_t n = GObjList_Count(axis->children);
    for (uint32_t i = 0; i < n; ++i) {
        GObjRef child = GObjList_GetItem(axis->children, i);
        if (child->d.kind != kKindGrid) continue;
        any = true;
        if (CoordSys_Data(child)->form != 0) return 0;
    }
    return any ? 1 : 0;
}

// ---- Link slots ----------------------------------------------------------------------------
//
// The slots are an object list of node pointers; they are copied in and
// out of a local array around the number display, which edits slots by
// index.

namespace {

// The array has its full size and starts out null, so an index beyond count reads as an empty slot
// and callers can test any slot by its constant.
struct LocalSlots {
    MFS_NodeStruct* nodes[kMeasureSlotCount] = {};
    uint32_t count = 0;
};

LocalSlots ReadSlots(GObjRef obj) {
    LocalSlots s;
    uint32_t n = 0;
    GObjRef* items = GObjList_GetItemsAndCount(Measure_Data(obj)->text.links, &n);
    s.count = n < kMeasureSlotCount ? n : kMeasureSlotCount;
    // The list's items are typed as object references while their bits are node pointers, so they
    // are copied as raw memory and not assigned.
    if (s.count) std::memcpy(s.nodes, items, s.count * sizeof(MFS_NodeStruct*));
    return s;
}

// Writes back no more than the list holds. The list is never enlarged here, so the caller's copy
// must come from ReadSlots on the same object.
void WriteSlots(GObjRef obj, const LocalSlots& s) {
    uint32_t n = 0;
    GObjRef* items = GObjList_GetItemsAndCount(Measure_Data(obj)->text.links, &n);
    if (n && s.count) std::memcpy(items, s.nodes, (n < s.count ? n : s.count) * sizeof(MFS_NodeStruct*));
}

void SetSlot(GObjRef obj, uint32_t slot, MFS_NodeStruct* node) {
    uint32_t n = 0;
    GObjRef* items = GObjList_GetItemsAndCount(Measure_Data(obj)->text.links, &n);
    // A slot beyond the end of the list is dropped without notice, as relations may have fewer
    // slots than kMeasureSlotCount.
    if (slot < n) std::memcpy(&items[slot], &node, sizeof node);
}

// The number of link slots of a new value text of the relation.
uint32_t LinkSlotCount(GObjRef obj) {
    // Two values of this field are markers and not counts, so they are handled before it is used
    // as a number. A real count is capped at kMeasureSlotCount.
    const uint16_t slots = Construct_Row(obj->d.relation).linkSlots;
    if (slots == kLinkSlotsNoText) return 0;
    if (slots == kLinkSlotsCounted) {
        if (Genus_IsA(obj->d.genus, kGenusFunction)) return 1;
        return kMeasureSlotCount;
    }
    return slots < kMeasureSlotCount ? static_cast<uint32_t>(slots) : static_cast<uint32_t>(kMeasureSlotCount);
}

// An index of -1 means the object belongs to no script. For the others BuildLabel records no slots
// and Measure_SetLabelMode does not recompute.
bool ScriptOwned(GObjRef obj) { return obj->SObjIndex != -1; }

}  // namespace

// Forgets the nodes without disposing them, since the text tree owns them. An empty name slot also
// makes NeedsRebuild answer true, which is how a label change forces a new text.
void Measure_ResetLinks(GObjRef obj) {
    if (!Measure_HasData(obj)) return;
    uint32_t n = 0;
    GObjRef* items = GObjList_GetItemsAndCount(Measure_Data(obj)->text.links, &n);
    for (uint32_t i = 0; i < n; ++i) items[i] = nullptr;
}

// Null means an empty slot, a slot the list lacks or an object without measurement data; callers
// treat these alike.
MFS_NodeStruct* Measure_GetLink(GObjRef obj, uint32_t slot) {
    if (!Measure_HasData(obj)) return nullptr;
    LocalSlots s = ReadSlots(obj);
    return slot < s.count ? s.nodes[slot] : nullptr;
}

// ---- The placeholders of value texts --------------------------------------------------------

namespace {

// The measurement's own expansion context: the description context with
// whether slots are recorded.
struct MeasureParseContext {
    // Must stay the first member: Record and NumberPart cast the parser's base context back to
    // this struct. Measure_ExpandPlaceholder may therefore only be given contexts built as a
    // MeasureParseContext.
    DescParseContext desc;
    Bool recordSlots;
};

// The placeholder name arrives in the encoding of the text being parsed. Anything but UTF-16 is
// read byte by byte, which is enough for the ASCII letters and digits used as keys.
UniChar KeyUnit(const void* name, int32_t i, MFS_ParseContext* context) {
    if (context->encoding == kTextEncUTF16) return static_cast<const UniChar*>(name)[i];
    return static_cast<const uint8_t*>(name)[i];
}

// Takes the result of a node constructor directly: null is reported as out of memory, and out is
// written only once the node is in place.
uint32_t LinkNode(MFS_NodeStruct** out, MFS_NodeStruct* node, MFS_NodeStruct* parent) {
    if (!node) return kMFSParseOutOfMemory;
    if (parent) MFS_AppendChild(parent, node);
    *out = node;
    return kMFSParseOK;
}

uint32_t ParseInto(MFS_NodeStruct** out, const UniChar* text, MFS_NodeStruct* parent, MFS_ParseContext* context) {
    MFS_NodeStruct* tree = nullptr;
    const uint32_t status = MFSTemplate_Parse(&tree, text, context);
    // Statuses below out of memory still come with a tree, so parsing goes on and the milder
    // status is passed up at the end.
    if (status >= kMFSParseOutOfMemory) return status;
    const uint32_t linked = LinkNode(out, tree, parent);
    return linked ? linked : status;
}

// Names built by Measure_NewNameMFS go through the same placeholder code, and the flag keeps them
// from replacing the links into the displayed text.
void Record(MFS_ParseContext* context, uint32_t slot, MFS_NodeStruct* node) {
    auto* c = reinterpret_cast<MeasureParseContext*>(context);
    if (c->recordSlots) SetSlot(c->desc.object, slot, node);
}

bool HasUnits(GObjRef obj) {
    int32_t length = 0, angle = 0;
    Bool flag = 0;
    Measure_GetUnitPowers(obj, &length, &angle, &flag);
    // Inconsistent dimensions count as having no unit, whatever the powers say.
    return !flag && (length != 0 || angle != 0);
}

// The "m" prefix, and the named parent after it.
uint32_t MeasurePrefix(MFS_NodeStruct** out, GObjRef obj, bool withSpace, UniChar digit, MFS_NodeStruct* parent) {
    GObjRef target = nullptr;
    MFS_NodeStruct* name = nullptr;
    // A digit of 0 asks for the bare prefix. Otherwise '1' is parent 0, and a parent the object
    // lacks is a syntax error.
    if (digit) {
        target = GObjList_GetItem(obj->parents, digit - u'1');
        if (!target) return kMFSParseSyntaxError;
        name = Desc_NewNameMFS(target, nullptr, -1, 1);
        if (!name) return kMFSParseOutOfMemory;
        Bool needsSign = 0;
        // The prefix is put only before a composed label or an angle marker that needs its angle
        // sign. Other parents appear under their name alone.
        const bool prefixed = target->l.state == kLabelStateComposed ||
                              (target->d.kind == kKindAngleMarker &&
                               Mark_LabelNeedsAngleSign(target, kLabelStateComposed, &needsSign) && needsSign);
        if (!prefixed) return LinkNode(out, name, parent);
    }
    MFS_NodeStruct* prefix = Desc_NewStringListText(kUnitList, withSpace ? kMeasurePrefixSpaceEntry : kMeasurePrefixEntry);
    prefix = Desc_WrapMathItalic(prefix);
    if (!prefix) {
        // The name is not yet attached to a tree, so it has to be released here by hand.
        MFS_DisposeNode(name);
        return kMFSParseOutOfMemory;
    }
    if (!name) return LinkNode(out, prefix, parent);
    // The caller expects a single node, so prefix and name are joined in a row before they are
    // linked.
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    if (!row) {
        MFS_DisposeNode(prefix);
        MFS_DisposeNode(name);
        return kMFSParseOutOfMemory;
    }
    MFS_AppendChild(row, prefix);
    MFS_AppendChild(row, name);
    return LinkNode(out, row, parent);
}

// "-" and parent digits: a bar between labels that are not simple.
uint32_t Separator(MFS_NodeStruct** out, GObjRef obj, const void* name, int32_t length, MFS_NodeStruct* parent,
                   MFS_ParseContext* context) {
    bool bar = false;
    // Compares neighbours only and starts behind the '-': for "-123" the pairs are parents 1 and
    // 2, then 2 and 3. The first pair that needs a separator settles it. The caller has checked
    // that the digits are 1 to 9.
    for (int32_t i = 1; i + 1 < length && !bar; ++i) {
        GObjRef a = GObjList_GetItem(obj->parents, KeyUnit(name, i, context) - u'1');
        GObjRef b = GObjList_GetItem(obj->parents, KeyUnit(name, i + 1, context) - u'1');
        if (a && b && Label_PairNeedsSeparator(a, b, kLabelStateComposed)) bar = true;
    }
    // An empty node stands in for the missing bar, because LinkNode would report a null node as
    // out of memory.
    if (!bar) return LinkNode(out, MFS_NewNode(kMFSEmpty, nullptr, nullptr), parent);
    static constexpr UniChar kBar[] = u"|";
    return LinkNode(out, MFS_NewTextNode(kBar, 1, nullptr), parent);
}

uint32_t NamePart(MFS_NodeStruct** out, GObjRef obj, MFS_NodeStruct* parent, MFS_ParseContext* context) {
    const MeasureData* m = Measure_Data(obj);
    const Sketch* sketch = Sketch_GetCurrent();
    MFS_NodeStruct* node = nullptr;
    uint32_t status = kMFSParseOK;
    // A script's given objects come first in its numbering, so an index below numGivens identifies
    // one. It is shown by its name, whatever label mode is set.
    if (obj->SObjIndex != -1 && sketch && obj->SObjIndex < sketch->numGivens) {
        node = Desc_NewNameMFS(obj, nullptr, -1, 0);
        if (!node) return kMFSParseOutOfMemory;
    } else {
        switch (m->labelMode) {
            case kMeasureLabelFromTemplate: {
                UniChar text[kTemplateUnits];
                StrRes_GetUTF16(kTemplateList, m->templateIndex, text, kTemplateUnits);
                // The template may hold placeholders of its own. They come back to
                // Measure_ExpandPlaceholder through the same context, which is how parent names
                // get into the label.
                status = MFSTemplate_Parse(&node, text, context);
                if (status >= kMFSParseOutOfMemory) return status;
                break;
            }
            // Even a label without a name gets a node. With null in the name slot, NeedsRebuild
            // would build the text again at each compute.
            case kMeasureLabelValueOnly: node = MFS_NewNode(kMFSEmpty, nullptr, nullptr); break;
            case kMeasureLabelCustom:
                // The record keeps its custom label and the text gets a copy, since Rebuild
                // disposes the old text tree as a whole.
                node = m->customLabel ? MFS_CopyTree(m->customLabel) : MFS_NewNode(kMFSEmpty, nullptr, nullptr);
                break;
            case kMeasureLabelFromName: node = Desc_NewNameMFS(obj, nullptr, -1, 0); break;
            default: return kMFSParseSyntaxError;
        }
        if (!node) return kMFSParseOutOfMemory;
    }
    Record(context, kMeasureSlotName, node);
    const uint32_t linked = LinkNode(out, node, parent);
    return linked ? linked : status;
}

// The number of an editable calculation sits in a framed box, others hang directly under the
// parent. Only the outermost new node is returned.
uint32_t NumberPart(MFS_NodeStruct** out, GObjRef obj, MFS_NodeStruct* parent, MFS_ParseContext* context) {
    auto* c = reinterpret_cast<MeasureParseContext*>(context);
    const bool framed = obj->d.kind == kKindCalculation && Calc_IsInSketchEditable(obj);
    MFS_NodeStruct* box = nullptr;
    MFS_NodeStruct* holder = parent;
    if (framed) {
        box = MFS_NewFramedBox(nullptr);
        if (!box) return kMFSParseOutOfMemory;
        holder = box;
    }
    // A full-size local array gives the number code room for its slot index, however short the
    // object's own list is. The node is then copied to the object's slot.
    LocalSlots slots;
    MFSNumber_Slots list{slots.nodes, kMeasureSlotCount};
    MFS_NodeStruct* number = nullptr;
    if (!MFSNumber_NewSlotTextNode(&list, kMeasureSlotNumber, holder, &number) || !number) {
        MFS_DisposeNode(box);
        return kMFSParseOutOfMemory;
    }
    if (c->recordSlots) {
        SetSlot(obj, kMeasureSlotNumber, number);
        if (box) SetSlot(obj, kMeasureSlotValueBox, box);
    }
    // Without a box the number was created under the parent already, and linking it again would
    // attach it twice. The box was created loose and still has to be linked.
    if (!box) {
        *out = number;
        return kMFSParseOK;
    }
    return LinkNode(out, box, parent);
}

}  // namespace

uint32_t Measure_ExpandPlaceholder(MFS_NodeStruct** out, const void* name, int32_t nameLength, MFS_NodeStruct* parent,
                                   MFS_ParseContext* context) {
    // Lets a caller leave out the result, while the code below can write through out without
    // testing it.
    MFS_NodeStruct* scratch = nullptr;
    if (!out) out = &scratch;
    *out = nullptr;
    if (!context || !name || nameLength <= 0) return kMFSParseSyntaxError;
    GObjRef obj = reinterpret_cast<DescParseContext*>(context)->object;
    if (!obj) return kMFSParseSyntaxError;
    const UniChar first = KeyUnit(name, 0, context);
    const MeasureData* m = Measure_Data(obj);
    if (nameLength == 1) {
        switch (first) {
            // A label that shows only the value has nothing to the left of the sign, so an empty
            // node replaces it.
            case u'=':
                if (m->labelMode == kMeasureLabelValueOnly)
                    return LinkNode(out, MFS_NewNode(kMFSEmpty, nullptr, nullptr), parent);
                return LinkNode(out, Desc_NewStringListText(kUnitList, kEqualsEntry), parent);
            case u'C': {
                MFS_NodeStruct* node = nullptr;
                const uint32_t status = ParseInto(&node, HasUnits(obj) ? kValueWithUnits : kValueWithoutUnits, parent, context);
                if (status >= kMFSParseOutOfMemory) return status;
                Record(context, kMeasureSlotValueChoice, node);
                *out = node;
                return status;
            }
            case u'N': return NamePart(out, obj, parent, context);
            case u'U': {
                int32_t length = 0, angle = 0;
                Measure_GetUnitPowers(obj, &length, &angle, nullptr);
                // The angle power comes before the length power here, the reverse of
                // Measure_GetUnitPowers. The suffix receives the parent itself, so LinkNode is not
                // used.
                MFS_NodeStruct* suffix = Desc_NewUnitSuffix(angle, length, parent);
                if (!suffix) return kMFSParseOutOfMemory;
                *out = suffix;
                return kMFSParseOK;
            }
            case u'V': return NumberPart(out, obj, parent, context);
            case u'u': {
                MFS_NodeStruct* node = nullptr;
                const uint32_t status = ParseInto(&node, kUnitChoice, parent, context);
                if (status >= kMFSParseOutOfMemory) return status;
                Record(context, kMeasureSlotUnitChoice, node);
                *out = node;
                return status;
            }
            case u'm':
            case u'M': return MeasurePrefix(out, obj, first == u'M', 0, parent);
            default: break;
        }
    }
    // "m2" is the prefix and name of the second parent. "m0" has no meaning here and goes on to
    // the general object placeholders.
    if ((first == u'm' || first == u'M') && nameLength == 2) {
        const UniChar digit = KeyUnit(name, 1, context);
        if (digit >= u'1' && digit <= u'9') return MeasurePrefix(out, obj, first == u'M', digit, parent);
    }
    // At least two parents are needed for a separator, so "-1" is not taken here. From "-12" on, a
    // character outside 1 to 9 is a syntax error.
    if (first == u'-' && nameLength >= 3) {
        for (int32_t i = 1; i < nameLength; ++i) {
            const UniChar d = KeyUnit(name, i, context);
            if (d < u'1' || d > u'9') return kMFSParseSyntaxError;
        }
        return Separator(out, obj, name, nameLength, parent, context);
    }
    return Desc_ExpandObjectPlaceholder(out, name, nameLength, parent, context);
}

// With a parent the new tree is appended to it; without one the caller owns the tree.
MFS_NodeStruct* Measure_NewNameMFS(GObjRef obj, MFS_NodeStruct* parent) {
    if (!obj) return nullptr;
    if (!Measure_HasData(obj)) {
        MFS_NodeStruct* tree = Desc_NewNameMFS(obj, nullptr, -1, 0);
        if (tree && parent) MFS_AppendChild(parent, tree);
        return tree;
    }
    MFS_NodeStruct* tree = nullptr;
    // In this mode the name placeholder would expand to an empty node, so the object's own label
    // serves as its name, once naming has made sure there is one.
    if (Measure_Data(obj)->labelMode == kMeasureLabelValueOnly) {
        Label_EnsureNamingLevel(obj, kLabelStateAutomatic);
        tree = Label_CopyMFS(obj);
    } else {
        // The flag is 0 because this tree is a separate copy. Recording its nodes would turn the
        // displayed text's links away from that text.
        MeasureParseContext context{Desc_NewParseContext(obj, &Measure_ExpandPlaceholder, kTextEncUTF16), 0};
        if (MFSTemplate_Parse(&tree, kNameOnly, &context.desc.base) >= kMFSParseOutOfMemory) tree = nullptr;
    }
    // A template that names no parent it has (a record never computed)
    // leaves the object's label as its name.
    if (!tree) {
        Label_EnsureNamingLevel(obj, kLabelStateAutomatic);
        tree = Label_CopyMFS(obj);
    }
    if (tree && parent) MFS_AppendChild(parent, tree);
    return tree;
}

// ---- Computing -----------------------------------------------------------------------------

namespace {

// Parses the label template with the placeholders recording the link
// slots; the tree (null on failure).
MFS_NodeStruct* BuildLabel(GObjRef obj) {
    // The old links point into the text that is about to be replaced, so they are cleared before
    // the parser records new ones.
    Measure_ResetLinks(obj);
    MeasureParseContext context{Desc_NewParseContext(obj, &Measure_ExpandPlaceholder, kTextEncUTF16),
                                ScriptOwned(obj) ? Bool{0} : Bool{1}};
    MFS_NodeStruct* tree = nullptr;
    if (MFSTemplate_Parse(&tree, kLabelTemplate, &context.desc.base) >= kMFSParseOutOfMemory) {
        // Slots recorded before the parse failed must not outlive it. With them cleared,
        // Measure_Compute sees the missing name link and leaves the text alone.
        Measure_ResetLinks(obj);
        return nullptr;
    }
    return tree;
}

// Not a pure test: it may bring the remembered units up to date. An empty name slot, from a new
// object or from Measure_ResetLinks, always means a rebuild.
bool NeedsRebuild(GObjRef obj) {
    MeasureData* m = Measure_Data(obj);
    if (!Measure_GetLink(obj, kMeasureSlotName)) return true;
    const UnitPrefStruct& units = Units_Current();
    const bool sameUnits = m->shownLengthUnit == static_cast<uint32_t>(units.lengthUnit) &&
                           m->shownAngleUnit == static_cast<uint32_t>(units.angleUnit);
    if (sameUnits) return false;
    // A text without a unit choice looks the same in any unit. The new units are noted so that the
    // next compute does not stop at this difference again.
    if (!Measure_GetLink(obj, kMeasureSlotUnitChoice)) {
        m->shownLengthUnit = static_cast<uint32_t>(units.lengthUnit);
        m->shownAngleUnit = static_cast<uint32_t>(units.angleUnit);
        return false;
    }
    return true;
}

void Rebuild(GObjRef obj) {
    MeasureData* m = Measure_Data(obj);
    // Measure_Compute returns at once while this is set, so a compute triggered by the label work
    // cannot start a second rebuild inside this one.
    m->busy = 1;
    MFS_NodeStruct* tree = BuildLabel(obj);
    if (tree) {
        // The call returns the tree to keep, which need not be the one passed in. The old text is
        // disposed only now, so a failed build leaves it in place.
        tree = MFS_Reintegrate(tree, nullptr);
        MFS_DisposeNode(m->text.text);
        m->text.text = tree;
        const UnitPrefStruct& units = Units_Current();
        m->shownLengthUnit = static_cast<uint32_t>(units.lengthUnit);
        m->shownAngleUnit = static_cast<uint32_t>(units.angleUnit);
        int32_t length = 0, angle = 0;
        Bool flag = 0;
        Measure_GetUnitPowers(obj, &length, &angle, &flag);
        // Only a plain angle shown in radians may appear as a fraction of pi. Powers other than 1,
        // or an angle combined with a length, always show decimals.
        m->piFractionsAllowed = units.angleUnit == kUnitsRadians && angle == 1 && length == 0 && !flag;
    }
    m->busy = 0;
}

void FillValue(GObjRef obj) {
    MeasureData* m = Measure_Data(obj);
    // The number functions may put other nodes into the slots, so they work on this copy, and
    // WriteSlots carries the changes back.
    LocalSlots slots = ReadSlots(obj);
    MFSNumber_Slots list{slots.nodes, slots.count};
    if (m->valueDefined) {
        int32_t numerator = 0, denominator = 0;
        Bool negative = 0;
        // The fraction is tried only where Rebuild allowed it. Values that are no suitable
        // fraction of pi fall through to decimals at the object's own precision.
        if (m->piFractionsAllowed && Num_PiFraction(&numerator, &denominator, &negative, m->value)) {
            MFSNumber_SetFraction(&list, kMeasureSlotNumber, numerator, denominator, negative);
            m->shownAsPiFraction = 1;
        } else {
            MFSNumber_SetDecimal(&list, kMeasureSlotNumber, m->value, static_cast<int32_t>(m->precision), 0);
            m->shownAsPiFraction = 0;
        }
        if (slots.nodes[kMeasureSlotUnitChoice]) MFS_Choice_Select(slots.nodes[kMeasureSlotUnitChoice], 1);
    } else {
        UniChar text[64];
        StrRes_GetUTF16(kUnitList, kUndefinedEntry, text, 64);
        MFSNumber_SetText(&list, kMeasureSlotNumber, text);
        if (slots.nodes[kMeasureSlotUnitChoice]) MFS_Choice_Select(slots.nodes[kMeasureSlotUnitChoice], 0);
    }
    // Has to come after the number is set and before anything reads the object's links again;
    // otherwise they could still name replaced nodes.
    WriteSlots(obj, slots);
    if (MFS_NodeStruct* choice = slots.nodes[kMeasureSlotValueChoice]) {
        uint32_t index = 0;
        MFS_Choice_GetSelected(choice, &index);
        // The change took place below the choice, so its selected entry is marked dirty upward.
        // Measure_LayoutText measures again only when the tree's metrics are not clean.
        MFS_Choice_PropagateDirty(choice, index);
    }
}

}  // namespace

void Measure_Compute(GObjRef obj, GObjRef const* parents, Bool) {
    if (!Measure_HasData(obj)) return;
    MeasureData* m = Measure_Data(obj);
    // Set while Rebuild is at work; see there.
    if (m->busy) return;
    const uint32_t c = Measure_GetClass(obj);
    if (c < kMeasureClassCount && MeasureClassTable[c].value) {
        // The calculators index parents without testing the array, so without one the value is
        // undefined. A calculation takes its value from its expression and runs regardless. The
        // function class has no calculator and keeps what is stored.
        if (parents || c == kMeasureClassCalculation) MeasureClassTable[c].value(obj, parents);
        else SetUndefined(obj);
    }
    Bool stale = 0;
    // The value is already up to date at this point, and only the text work is saved. The stale
    // mark records that the text now lags behind the value.
    if (GObj_CanSkipCompute(obj, &stale)) {
        if (stale) m->text.stale = 1;
        return;
    }
    if (NeedsRebuild(obj)) Rebuild(obj);
    // Still empty after a rebuild if the build failed or the object is script-owned and records no
    // slots. There is no number node to fill then.
    if (!Measure_GetLink(obj, kMeasureSlotName)) {
        m->text.stale = 0;
        return;
    }
    FillValue(obj);
    // Comes after the value is filled in, because the box depends on the width of the new number.
    GObj_RelayoutText(obj, 0);
    m->text.stale = 0;
}

// ---- Label modes ---------------------------------------------------------------------------

uint32_t Measure_GetLabelMode(GObjRef obj) {
    if (!Measure_HasData(obj)) return kMeasureLabelFromTemplate;
    return Measure_Data(obj)->labelMode;
}

// Unknown modes are ignored. Otherwise the mode is stored, the text is forced to rebuild, and
// objects whose labels use this one are relabelled.
void Measure_SetLabelMode(GObjRef obj, uint32_t mode) {
    if (!Measure_HasData(obj) || mode > kMeasureLabelFromName) return;
    MeasureData* m = Measure_Data(obj);
    const uint32_t old = m->labelMode;
    // The custom tree belongs to the record and has no use in other modes, so it is released on
    // the way out.
    if (old == kMeasureLabelCustom && mode != kMeasureLabelCustom) {
        MFS_DisposeNode(m->customLabel);
        m->customLabel = nullptr;
    }
    // Setting the same mode again is no change, except for custom, where the label itself may be
    // new.
    if (mode == old && mode != kMeasureLabelCustom) return;
    m->labelMode = mode;
    Measure_ResetLinks(obj);
    if (!ScriptOwned(obj)) GObj_RecomputeAndRedraw(obj);
    Label_RelabelDependents(obj);
}

void Measure_SetLabelModeToStandard(GObjRef obj) { Measure_SetLabelMode(obj, kMeasureLabelFromTemplate); }
void Measure_SetLabelModeToNone(GObjRef obj) { Measure_SetLabelMode(obj, kMeasureLabelValueOnly); }
void Measure_SetLabelModeToName(GObjRef obj) { Measure_SetLabelMode(obj, kMeasureLabelFromName); }

// Takes ownership of the label in every case and disposes it even if the object cannot hold it.
// The tree already stored must not be passed in, as it is released before the new one is kept.
void Measure_SetCustomLabel(GObjRef obj, MFS_NodeStruct* label) {
    if (!Measure_HasData(obj)) {
        MFS_DisposeNode(label);
        return;
    }
    MeasureData* m = Measure_Data(obj);
    MFS_DisposeNode(m->customLabel);
    m->customLabel = label;
    m->labelMode = kMeasureLabelCustom;
    // The mode is already custom, so this call keeps the new tree and only does the rebuild and
    // the relabelling.
    Measure_SetLabelMode(obj, kMeasureLabelCustom);
}

// ---- The kind ----------------------------------------------------------------------------------

void Measure_InitFormat(MeasureCreationData* data, uint32_t measureClass) {
    if (!data) return;
    *data = MeasureCreationData{};
    INT_Point at{};
    GObj_PlaceNewText(&at, kKindMeasurement);
    data->x = at.x;
    data->y = at.y;
    // Picks the user's precision for the class: distance, angle or general. A class outside the
    // table gets the general one.
    const uint32_t entry = measureClass < kMeasureClassCount ? static_cast<uint32_t>(MeasureClassTable[measureClass].precisionEntry) : static_cast<uint32_t>(kPrecisionOther);
    const int32_t precision = Units_Current().precision[entry];
    // The record's precision is unsigned, so a negative preference becomes 0 here and not a huge
    // number. The upper limit is applied in Measure_InitClassData.
    data->precision = precision < 0 ? 0 : static_cast<uint32_t>(precision);
    data->labelMode = kMeasureLabelFromTemplate;
    MFS_Style_GetDefaultForTextType(&data->style, kTextTypeValues, Sketch_GetCurrent());
}

void Measure_ReleaseCreationData(MeasureCreationData* data) {
    if (!data) return;
    MFS_DisposeNode(data->text);
    MFS_DisposeNode(data->customLabel);
    // Cleared so that releasing the same data twice does not free the trees twice.
    data->text = nullptr;
    data->customLabel = nullptr;
}

// Takes over the text and custom label from the creation data by moving the pointers, on failure
// releases them, and returns 0 only if the slot list cannot be made. Without creation data it
// builds defaults for the object's class.
Bool Measure_InitClassData(GObjRef obj, void* creationData) {
    auto* data = static_cast<MeasureCreationData*>(creationData);
    if (!obj || !Measure_HasData(obj)) {
        Measure_ReleaseCreationData(data);
        return 1;
    }
    MeasureCreationData defaults;
    if (!data) {
        Measure_InitFormat(&defaults, Measure_GetClass(obj));
        // An object made by a tool must not land on the position stored with the tool, so it gets
        // a fresh place and takes the style it already carries.
        data = &defaults;
    } else if (Sketch_GetCurrent() && Sketch_GetCurrent()->newGObjSource == kNewGObjApplyingTool) {
        INT_Point at{};
        GObj_PlaceNewText(&at, kKindMeasurement);
        data->x = at.x;
        data->y = at.y;
        data->style = obj->r.style;
    }
    MeasureData* m = Measure_Data(obj);
    // The text-bearing part: position, style, the link slots.
    const uint32_t slots = LinkSlotCount(obj);
    const Sketch* sketch = Sketch_GetCurrent();
    // For these two sources the slot list is not made here, and m->text.links is left as it is.
    const bool restoreLinksLater = sketch && (sketch->newGObjSource == kNewGObjReadingOld ||
                                              sketch->newGObjSource == kNewGObjMakingTool);
    if (slots && !restoreLinksLater) {
        if (!GObjList_New(slots, slots, &m->text.links)) {
            Measure_ReleaseCreationData(data);
            return 0;
        }
        Measure_ResetLinks(obj);
    }
    m->text.text = data->text;
    data->text = nullptr;
    m->text.classStyle = data->style;
    obj->r.style = data->style;
    // The box starts as a single point at the top left corner, cut to the 16-bit range.
    // Measure_LayoutText extends it to the right and downward.
    obj->geomBounds.left = INT_Saturate16(data->x);
    obj->geomBounds.top = INT_Saturate16(data->y);
    obj->geomBounds.right = obj->geomBounds.left;
    obj->geomBounds.bottom = obj->geomBounds.top;
    // The measurement's own fields.
    m->value = 0;
    m->valueDefined = 0;
    const uint32_t c = Measure_GetClass(obj);
    uint16_t templateIndex = c < kMeasureClassCount ? MeasureClassTable[c].templateIndex : 35;
    if (templateIndex == kTemplateByParents) {
        // The class default comes first, and a matching row then overrides it: an arc angle starts
        // at 8 and with three parents ends at 9.
        templateIndex = c == 7 ? kArcAngleTemplate : c == 8 ? kArcLengthTemplate : kRatioTemplate;
        const uint32_t count = GObjList_Count(obj->parents);
        for (const TemplateByParents& row : kTemplatesByParents)
            if (row.relation == obj->d.relation && row.parentCount == count) templateIndex = row.templateIndex;
    }
    m->templateIndex = templateIndex;
    // Creation data may come from outside this code, so precision and label mode are brought into
    // range before they are stored.
    m->precision = data->precision > kMeasureMaxPrecision ? kMeasureMaxPrecision : data->precision;
    m->labelMode = data->labelMode > kMeasureLabelFromName ? kMeasureLabelFromTemplate : data->labelMode;
    m->customLabel = data->customLabel;
    data->customLabel = nullptr;
    m->piFractionsAllowed = 0;
    // Only the local defaults are released here. Their moved pointers are already null; a caller's
    // data stays with the caller.
    if (data == &defaults) Measure_ReleaseCreationData(&defaults);
    return 1;
}

// Clears each pointer after releasing it, so the record never refers to freed trees or lists.
void Measure_DisposeClassData(GObjRef obj) {
    if (!Measure_HasData(obj)) return;
    MeasureData* m = Measure_Data(obj);
    MFS_DisposeNode(m->customLabel);
    m->customLabel = nullptr;
    MFS_DisposeNode(m->text.text);
    m->text.text = nullptr;
    // A worker clone holds no lists of its own, since Measure_CloneForWorker cleared them, so
    // there is nothing for it to dispose.
    if (!obj->isMultithreadedClone) {
        GObjList_Dispose(&m->text.links);
        GObjList_Dispose(&m->text.highlights);
    }
    m->text.links = 0;
    m->text.highlights = 0;
}

// The clone is there to compute a value. Trees and lists are cut off so that disposing the clone
// cannot touch the original's, and value-only mode fits a record whose custom label is gone.
GObjRef Measure_CloneForWorker(GObjRef obj) {
    GObjRef clone = GObj_DefaultClone(obj);
    if (!clone) return nullptr;
    MeasureData* m = Measure_Data(clone);
    m->text.text = nullptr;
    m->text.links = 0;
    m->text.highlights = 0;
    m->text.editLock = 0;
    m->customLabel = nullptr;
    m->labelMode = kMeasureLabelValueOnly;
    return clone;
}

// Brings back only the result. If the clone has no geometry, the object keeps its old number, but
// with geomExists at 0 Measure_GetValue does not return it.
void Calc_CopyBackFromClone(GObjRef clone, GObjRef obj) {
    if (!clone || !obj) return;
    obj->geomExists = clone->geomExists;
    if (clone->geomExists) {
        Measure_Data(obj)->valueDefined = Measure_Data(clone)->valueDefined;
        Measure_Data(obj)->value = Measure_Data(clone)->value;
    }
}

// Keeps the top left corner and derives right, bottom, text origin and size from the measured
// tree. Without a text the box is just the inset on both sides.
void Measure_LayoutText(GObjRef obj) {
    if (!Measure_HasData(obj)) return;
    MeasureData* m = Measure_Data(obj);
    MFS_NodeStruct* tree = m->text.text;
    INT_Point inset{};
    Label_GetDefaultOffset(obj, &inset);
    int32_t width = 0, ascent = 0, descent = 0;
    if (tree) {
        // A tree with neither width nor ascent has not been measured, so it is marked dirty to
        // force that whatever its status says.
        if (tree->m.nativePixelWidth == 0 && tree->m.pixelEffectiveAscent == 0) MFS_MarkTreeDirty(tree);
        if (tree->s.metricsStatus != kMFSMetricsClean) {
            Sketch* sketch = Sketch_GetCurrent();
            MFS_RenderingContext context{};
            // Each begin needs its matching end with the same pointer, so nothing between the two
            // may return early.
            context.m.MfsOS_Ptr = OS_MfsBeginMeasuring(sketch);
            context.m.runningStyle = obj->r.style;
            context.opacity = 1.0f;
            MFS_Measure(tree, &context);
            OS_MfsEndMeasuring(sketch, 0, context.m.MfsOS_Ptr);
        }
        width = tree->m.nativePixelWidth + tree->m.extraPixelWidthIfRightmost;
        ascent = tree->m.pixelEffectiveAscent;
        descent = tree->m.pixelDescent;
    }
    INT_Rect& box = obj->geomBounds;
    // The sum is formed in 32 bits and then cut to 16, so a long text stops at the limit and does
    // not wrap around. Left 100, width 50 and inset 3 give 156.
    box.right = INT_Saturate16(static_cast<int32_t>(box.left) + width + 2 * inset.x);
    box.bottom = INT_Saturate16(static_cast<int32_t>(box.top) + ascent + descent + 2 * inset.y);
    obj->r.origin.x = INT_Saturate16(static_cast<int32_t>(box.left) + inset.x);
    // The text origin is on the baseline, not at the top: top 20, inset 2 and ascent 12 give 34.
    obj->r.origin.y = INT_Saturate16(static_cast<int32_t>(box.top) + inset.y + ascent);
    // Taken from the limited box, so size and box agree even where a side was cut off.
    obj->r.size.x = static_cast<INT_Coord>(box.right - box.left);
    obj->r.size.y = static_cast<INT_Coord>(box.bottom - box.top);
}

namespace {

// Hands out the addresses of the record's own fields, so the caller can replace the tree or the
// style in place. They are valid only as long as the object is.
Bool ValueTextBody(GObjRef obj, MFS_NodeStruct*** tree, MFS_Style** bodyStyle) {
    if (!Measure_HasData(obj)) return 0;
    *tree = &Measure_Data(obj)->text.text;
    *bodyStyle = &Measure_Data(obj)->text.classStyle;
    return 1;
}

}  // namespace

void Measure_Register() {
    GObjKindRow row{};
    // Measure_HasData compares this size with the same sum, so a smaller one would make the
    // functions here treat measurements as having no data.
    row.instanceSize = sizeof(GObjectStruct) + sizeof(MeasureData);
    row.initClassData = Measure_InitClassData;
    row.disposeClassData = Measure_DisposeClassData;
    row.cloneForWorker = Measure_CloneForWorker;
    row.copyBack = Calc_CopyBackFromClone;
    row.textRecord = Measure_TextRecordCodec;
    GObj_RegisterKind(kKindMeasurement, row);
    static constexpr uint32_t kRelations[] = {
        kConstraintMeasurementLength,           kConstraintMeasurementDistance,  kConstraintMeasurementDistanceToStraight,
        kConstraintMeasurementPerimeter,        kConstraintMeasurementCircumference, kConstraintMeasurementAngle,
        kConstraintMeasurementAngleMarker,      kConstraintMeasurementArea,      kConstraintMeasurementArcAngle,
        kConstraintMeasurementArcLength,        kConstraintGeometricSlope,       kConstraintMeasurementRadius,
        kConstraintMeasurementRatio,            kConstraintMeasurementAbscissa,  kConstraintMeasurementOrdinate,
        kConstraintMeasurementPolarDistance,    kConstraintMeasurementPolarDirection,
        kConstraintMeasurementCoordinateDistance, kConstraintMeasurementAnalyticSlope,
        kConstraintMeasurementValueOfPointOnPath,
    };
    // The relations share one compute procedure; Measure_Compute finds the calculator through the
    // relation's class. A new relation needs an entry here as well as a class in its construct
    // row.
    for (uint32_t relation : kRelations) Construct_RegisterRelationProcs(relation, Measure_Compute, nullptr);
    const GObjTextTypeProcs procs = {Measure_LayoutText, ValueTextBody};
    GObj_RegisterTextTypeProcs(kTextTypeValues, &procs);
}
