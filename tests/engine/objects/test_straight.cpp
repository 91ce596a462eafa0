// Straight objects: layout, relations and how they follow their parents,
// hit and rectangle tests, map-through, the line record and the samples.

#include <cmath>
#include <limits>

#include "engine/base/geom.h"
#include "straight_fixture.h"

namespace straight_test {
namespace {

// Tolerance for results of floating-point arithmetic, such as the halved and normalised vectors
// below. Integer results like the visible ends and bounds are compared exactly instead.
constexpr double kNear = 1e-9;

struct P {
    double x, y;
};

// Both checks are EXPECT, so a wrong x still reports y and the calling test goes on to its next
// check.
void ExpectPoint(RealPoint actual, P expected, double tolerance = kNear) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

using StraightTest = StraightFixture;

// ---- Layout -------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    uint32_t relation;
    P p0, p1;
    // For a line, vis0 is the far end in the direction from p0 to p1 and vis1 the far end behind
    // p0. A ray has vis0 at p0 and vis1 far out past p1, so the two shapes put their forward end
    // in different fields.
    INT_Point vis0, vis1;  // {y, x}
    // Ordered top, left, bottom, right. It spans the defining points only, so a line through (0,
    // 50) and (10, 50) has {50, 0, 50, 10} although its visible ends reach 20000 either way.
    INT_Rect significant;
    double slope;
};

TEST_F(StraightTest, LayoutClipsVisibleEndsByShape) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // In the rounding row, (1.5, 2.5) becomes {3, 2} and (10.4, -3.5) becomes {-4, 10}, while d
    // and the slope keep the unrounded values: -6.0 / 8.9.
    const LayoutCase cases[] = {
        {"horizontal line", kConstraintLine, {0, 50}, {10, 50}, {50, 20000}, {50, -20000}, {50, 0, 50, 10}, 0.0},
        {"vertical line", kConstraintLine, {30, 0}, {30, 10}, {20000, 30}, {-20000, 30}, {0, 30, 10, 30}, kInf},
        {"upward line", kConstraintLine, {30, 10}, {30, 0}, {-20000, 30}, {20000, 30}, {0, 30, 10, 30}, -kInf},
        {"diagonal line", kConstraintLine, {0, 0}, {1, 1}, {20000, 20000}, {-20000, -20000}, {0, 0, 1, 1}, 1.0},
        {"ray", kConstraintRay, {0, 0}, {10, 0}, {0, 0}, {0, 20000}, {0, 0, 0, 10}, 0.0},
        {"segment rounds halves away from zero", kConstraintSegment, {1.5, 2.5}, {10.4, -3.5}, {3, 2}, {-4, 10},
         {-4, 2, 3, 10}, -6.0 / 8.9},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef obj = Straight(c.relation, {c.p0.x, c.p0.y}, {c.p1.x, c.p1.y});
        ASSERT_NE(obj, nullptr);
        ASSERT_EQ(obj->geomExists, 1);
        const StraightData* s = Straight_Data(obj);
        ExpectPoint(s->d, {c.p1.x - c.p0.x, c.p1.y - c.p0.y});
        // The difference of two equal infinities is NaN, so a vertical slope needs an exact
        // comparison. That comparison also checks the sign, which tells a downward vertical line
        // from an upward one.
        if (std::isinf(c.slope)) {
            EXPECT_EQ(s->slope, c.slope);
        } else {
            EXPECT_NEAR(s->slope, c.slope, kNear);
        }
        EXPECT_EQ(s->vis0.y, c.vis0.y);
        EXPECT_EQ(s->vis0.x, c.vis0.x);
        EXPECT_EQ(s->vis1.y, c.vis1.y);
        EXPECT_EQ(s->vis1.x, c.vis1.x);
        // The bounds come from the visible ends, not the defining points. Either end may hold the
        // smaller coordinate (the upward line has vis0.y at -20000), hence the min and max on each
        // axis.
        ExpectRect(obj->geomBounds, {std::min(c.vis0.y, c.vis1.y), std::min(c.vis0.x, c.vis1.x),
                                     std::max(c.vis0.y, c.vis1.y), std::max(c.vis0.x, c.vis1.x)});
        ExpectRect(obj->significantBounds, c.significant);
    }
}

// ---- Relations ----------------------------------------------------------------------

// The expected defining points, computed from the parents' positions.
using Expect = bool (*)(const P* parents, P* p0, P* p1);

// The points are written even when they coincide and the result is false; the caller reads them
// only after a true result.
bool ThroughTwo(const P* q, P* p0, P* p1) {
    *p0 = q[0];
    *p1 = q[1];
    return !(q[0].x == q[1].x && q[0].y == q[1].y);
}

// Parents: P, then the segment's two points.
bool PerpendicularThrough(const P* q, P* p0, P* p1) {
    // The segment's vector (dx, dy) is given a quarter turn to (-dy, dx) and centred on P, keeping
    // its length. With P (50, 50) and the segment (0, 0) to (40, 20), p0 is (60, 30) and p1 is
    // (40, 70). Swapping the two signs would give the same line with its direction reversed, and
    // the point checks would fail.
    const double dx = q[2].x - q[1].x, dy = q[2].y - q[1].y;
    *p0 = {q[0].x + dy / 2, q[0].y - dx / 2};
    *p1 = {q[0].x - dy / 2, q[0].y + dx / 2};
    return true;
}

bool ParallelThrough(const P* q, P* p0, P* p1) {
    // The segment's vector is moved so that its middle lies on P, keeping length and direction.
    // With P (50, 50) and the segment (0, 0) to (40, 20), p0 is (30, 40) and p1 is (70, 60).
    const double dx = q[2].x - q[1].x, dy = q[2].y - q[1].y;
    *p0 = {q[0].x - dx / 2, q[0].y - dy / 2};
    *p1 = {q[0].x + dx / 2, q[0].y + dy / 2};
    return true;
}

// Parents A, B (vertex), C.
bool Bisecting(const P* q, P* p0, P* p1) {
    const double la = std::hypot(q[0].x - q[1].x, q[0].y - q[1].y);
    const double lc = std::hypot(q[2].x - q[1].x, q[2].y - q[1].y);
    // An arm of no length has no direction, and the divisions below would be by zero.
    if (la == 0 || lc == 0) return false;
    // Each arm is scaled to length r, about 94.87, and (mx, my) is the midpoint of the two scaled
    // tips relative to the vertex. The arms' own lengths therefore don't matter, only their
    // directions; the result is r times the cosine of half the angle.
    const double r = std::sqrt(9000.0);
    const double mx = ((q[0].x - q[1].x) / la + (q[2].x - q[1].x) / lc) * r / 2;
    const double my = ((q[0].y - q[1].y) / la + (q[2].y - q[1].y) / lc) * r / 2;
    // Opposite arms cancel and leave no direction to follow. The limit is narrow: arms to (10, 0)
    // and (-10, 0.5) still give a midpoint of about (0.06, 2.37), so that bisector exists.
    if (std::fabs(mx) <= 0.01 && std::fabs(my) <= 0.01) return false;
    *p0 = q[1];
    *p1 = {q[1].x + mx, q[1].y + my};
    return true;
}

struct RelationCase {
    const char* name;
    uint32_t relation;
    uint32_t genus;
    int points;        // free points the relation needs (perpendicular, parallel: P and a segment's two)
    P start[3];
    // Index into start and into the points built from it; for perpendicular and parallel, 0 is P
    // and 1 and 2 are the segment's ends.
    int moved;         // which point is dragged
    P to;
    Expect expect;
};

// Builds the relation from free points, checks it, drags one point and
// checks again: every straight relation follows its parents.
TEST_F(StraightTest, RelationsComputeAndFollowTheirParents) {
    // Three rows end in a degenerate position: coinciding segment ends, opposite bisector arms,
    // and a vertex on an arm's point. For these the expected function returns false after the
    // drag, so the object must stop existing.
    const RelationCase cases[] = {
        {"segment", kConstraintSegment, kGenusSegment, 2, {{10, 20}, {110, 20}}, 1, {40, 60}, ThroughTwo},
        {"line", kConstraintLine, kGenusLine, 2, {{0, 0}, {3, 4}}, 0, {-7, 2}, ThroughTwo},
        {"ray", kConstraintRay, kGenusRay, 2, {{5, 5}, {5, 50}}, 1, {50, 5}, ThroughTwo},
        {"segment dragged onto its other end", kConstraintSegment, kGenusSegment, 2, {{10, 20}, {110, 20}}, 1,
         {10, 20}, ThroughTwo},
        {"perpendicular", kConstraintPerpendicular, kGenusPerpendicularLine, 3, {{50, 50}, {0, 0}, {40, 20}}, 2,
         {0, 30}, PerpendicularThrough},
        {"parallel", kConstraintParallel, kGenusParallelLine, 3, {{50, 50}, {0, 0}, {40, 20}}, 0, {-5, 7},
         ParallelThrough},
        {"bisector", kConstraintAngleBisector, kGenusBisector, 3, {{10, 0}, {0, 0}, {0, 10}}, 2, {-10, 0.5},
         Bisecting},
        {"bisector becomes a straight angle", kConstraintAngleBisector, kGenusBisector, 3,
         {{10, 0}, {0, 0}, {0, 10}}, 2, {-10, 0}, Bisecting},
        {"bisector vertex onto an arm", kConstraintAngleBisector, kGenusBisector, 3, {{10, 0}, {0, 0}, {0, 10}}, 1,
         {10, 0}, Bisecting},
    };
    for (const RelationCase& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef pts[3] = {};
        for (int i = 0; i < c.points; ++i) pts[i] = FreePoint(c.start[i].x, c.start[i].y);
        GObjRef obj;
        // These two take a point and a segment as parents, so the segment is built first. Dragging
        // one of its ends then has to pass through the segment to reach the object under test.
        if (c.relation == kConstraintPerpendicular || c.relation == kConstraintParallel) {
            GObjRef segment = Construct(kConstraintSegment, {pts[1], pts[2]});
            obj = Construct(c.relation, {pts[0], segment});
        } else if (c.points == 3) {
            obj = Construct(c.relation, {pts[0], pts[1], pts[2]});
        } else {
            obj = Construct(c.relation, {pts[0], pts[1]});
        }
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->d.kind, kKindStraight);
        EXPECT_EQ(obj->d.genus, c.genus);

        // Mirrors the positions of the free points, so the expectation is computed from the same
        // input as the object but without reading the object.
        P q[3] = {c.start[0], c.start[1], c.start[2]};
        // The drag stands at the end of the body, so the first pass checks the object as built and
        // the second checks it after the move. The second pass repeats the drag to the same place,
        // and nothing checks it afterwards.
        for (int phase = 0; phase < 2; ++phase) {
            SCOPED_TRACE(phase == 0 ? "built" : "after the drag");
            P p0{}, p1{};
            const bool exists = c.expect(q, &p0, &p1);
            EXPECT_EQ(obj->geomExists, exists ? 1 : 0);
            // Without existence there are no expected points, so whatever the object still stores
            // is left unchecked.
            if (exists) {
                ExpectPoint(Straight_Data(obj)->p0, p0);
                ExpectPoint(Straight_Data(obj)->p1, p1);
            }
            q[c.moved] = c.to;
            Drag(pts[c.moved], c.to.x, c.to.y);
        }
    }
}

TEST_F(StraightTest, BisectorOfARightAngleRunsAtFortyFiveDegrees) {
    GObjRef bisector = Construct(kConstraintAngleBisector, {FreePoint(10, 0), FreePoint(0, 0), FreePoint(0, 10)});
    ASSERT_NE(bisector, nullptr);
    ASSERT_EQ(bisector->geomExists, 1);
    const RealPoint p1 = Straight_Data(bisector)->p1;
    // Checked against a plain number, independent of Bisecting: sqrt(9000) times cos 45 degrees is
    // about 67.082. The wider tolerance covers the rounding of 67.08. The vertex is at the origin,
    // so the length of p1 is its distance from the vertex.
    EXPECT_NEAR(std::hypot(p1.x, p1.y), 67.08, 0.01);
    EXPECT_NEAR(p1.x, p1.y, kNear);
}

TEST_F(StraightTest, SegmentReappearsWhenItsPointsSeparate) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(100, 0);
    GObjRef segment = Construct(kConstraintSegment, {a, b});
    ASSERT_NE(segment, nullptr);
    // The point is held by its parameter: a quarter of the way from (0, 0) to (100, 0) is (25, 0).
    GObjRef onSegment = PointOnPath(segment, 0.25);
    ASSERT_NE(onSegment, nullptr);
    ExpectPoint(At(onSegment), {25, 0});

    // Coinciding ends remove the segment, and the loss has to carry on to the point that depends
    // on it.
    Drag(b, 0, 0);
    EXPECT_EQ(segment->geomExists, 0);
    EXPECT_EQ(onSegment->geomExists, 0);

    // The parameter 0.25 must survive the collapse: a quarter of the way to (0, 40) is (0, 10).
    Drag(b, 0, 40);
    EXPECT_EQ(segment->geomExists, 1);
    EXPECT_EQ(onSegment->geomExists, 1);
    ExpectPoint(At(onSegment), {0, 10});
}

TEST_F(StraightTest, ParallelOfAStraightArcUsesItsChord) {
    // Until the arc kind registers, its row has no class data: give it some.
    GObj_RegisterKind(kKindArc, testing_support::StandInKind(sizeof(ArcData)));
    GObjRef arc = GObj_Allocate(kKindArc, nullptr);
    ASSERT_NE(arc, nullptr);
    arc->d.genus = kGenusArc;
    ArcData* data = Arc_Data(arc);
    // With orientation 0 the arc is straight and its fields are read as two points: centre is p0,
    // (10, 10), and radius with a0 is p1, (30, 50).
    data->orientation = 0;
    data->centre = {10, 10};
    data->radius = 30;  // p1.x
    data->a0 = 50;      // p1.y

    GeomLine line;
    int32_t shape = 0;
    Bool isArc = 0;
    ASSERT_EQ(Straight_GetLine(arc, &line, &shape, &isArc), 1);
    EXPECT_EQ(shape, kGeomShapeSegment);
    EXPECT_EQ(isArc, 1);
    ExpectPoint(line.p0, {10, 10});
    ExpectPoint(line.p1, {30, 50});

    GObjRef parallel = GObj_Allocate(kKindStraight, nullptr);
    ASSERT_NE(parallel, nullptr);
    parallel->d.genus = kGenusParallelLine;
    // This object is allocated directly instead of constructed, so the test sets its genus and
    // existence itself and calls the compute procedure by hand.
    parallel->geomExists = 1;
    GObjRef through = FreePoint(0, 0);
    // Same order as when constructing a parallel: the point first, then the straight object.
    GObjRef parents[2] = {through, arc};
    Straight_ComputeParallel(parallel, parents, 1);
    EXPECT_EQ(parallel->geomExists, 1);
    ExpectPoint(Straight_Data(parallel)->d, {20, 40});

    data->orientation = 1;  // curved: no line
    EXPECT_EQ(Straight_GetLine(arc, nullptr, nullptr, nullptr), 0);
    // Set again so that the 0 expected below can only come from this call.
    parallel->geomExists = 1;
    Straight_ComputeParallel(parallel, parents, 1);
    EXPECT_EQ(parallel->geomExists, 0);
    GObj_Dispose(arc, 0, 1);
    GObj_Dispose(parallel, 0, 1);
}

TEST_F(StraightTest, GetStraightLineAnswersForStraightKindsOnly) {
    GObjRef ray = Straight(kConstraintRay, {0, 0}, {3, 4});
    GObjRef point = FreePoint(1, 1);
    GeomLine line;
    int32_t shape = 0;
    // Starts at the opposite of the expected answer, so the check fails if the call leaves it
    // unwritten.
    Bool isArc = 1;
    ASSERT_EQ(Straight_GetLine(ray, &line, &shape, &isArc), 1);
    EXPECT_EQ(shape, kGeomShapeRay);
    EXPECT_EQ(isArc, 0);
    EXPECT_EQ(line.dx, 3);
    EXPECT_EQ(line.dy, 4);
    EXPECT_EQ(Straight_GetLine(point, &line, &shape, &isArc), 0);

    // An axis begins with the straight data and keeps its own shape genus.
    GObj_RegisterKind(kKindAxis, testing_support::StandInKind(sizeof(StraightData)));
    GObjRef axis = GObj_Allocate(kKindAxis, nullptr);
    ASSERT_NE(axis, nullptr);
    axis->d.genus = kGenusAxis;
    axis->geomExists = 1;
    Straight_Data(axis)->p0 = {0, 100};
    Straight_Data(axis)->p1 = {1, 100};
    Straight_ComputeLayout(axis);
    // The axis is laid out like a line, with vis0 on the side p1 lies on and vis1 on the other.
    EXPECT_EQ(Straight_Data(axis)->vis0.x, 20000);
    EXPECT_EQ(Straight_Data(axis)->vis1.x, -20000);
    ASSERT_EQ(Straight_GetLine(axis, nullptr, &shape, nullptr), 1);
    EXPECT_EQ(shape, static_cast<int32_t>(kGenusAxis));
    GObj_Dispose(axis, 0, 1);
}

// ---- Hit and rectangle tests ---------------------------------------------------------

struct HitCase {
    const char* name;
    uint16_t tolerance;  // pick tolerance setting
    // An index into those widths, so style 2 means width 3 and style 0 means 0.5.
    int32_t penStyle;    // unscaled pen widths 0.5, 1, 3, 5
    INT_Point pt;        // {y, x}
    bool hit;
};

// Two conditions must hold: the point lies in the grown bounds and near the line. The distance is
// to the line extended past its ends, since (105, 105) is 7.07 from the end point, over the
// tolerance of 7, and still hits. Only the bounds cut the ends off, which is why (107, 107) misses
// although it lies on that line.
TEST_F(StraightTest, HitTestUsesToleranceAndPenWidth) {
    // A diagonal segment from (0, 0) to (100, 100).  Style 2 (width 3) with
    // tolerance 5: bounds grown by 5 + 3/2 = 6, line tolerance 5 + (3+1)/2 = 7.
    // Style 0 (width 0.5) with tolerance 2: bounds grown by 2, line tolerance 3.
    const HitCase cases[] = {
        {"on the line", 5, 2, {50, 50}, true},
        {"6.4 px off, tolerance 7", 5, 2, {59, 50}, true},
        {"7.1 px off, tolerance 7", 5, 2, {60, 50}, false},
        {"past the end inside the grown bounds", 5, 2, {105, 105}, true},
        {"past the grown bounds", 5, 2, {107, 107}, false},
        {"2.8 px off, tolerance 3", 2, 0, {54, 50}, true},
        {"3.5 px off, tolerance 3", 2, 0, {55, 50}, false},
        {"just beyond the bounds grown by 2", 2, 0, {-3, -3}, false},
        {"within the bounds grown by 2", 2, 0, {-2, -2}, true},
    };
    GObjRef segment = Straight(kConstraintSegment, {0, 0}, {100, 100});
    ASSERT_NE(segment, nullptr);
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting and pen width change between calls without a new layout, so the hit test has to
        // read both when it is called.
        Prefs_App().selectionMagnetism = c.tolerance;
        segment->d.render.line.width = c.penStyle;
        EXPECT_EQ(GObj_KindRow(kKindStraight).hitTest(c.pt, segment, 0, 0), c.hit ? 1 : 0);
    }
}

// For this horizontal segment the box is flat and grows by 5 + 3/2 = 6, so it decides the outcome:
// y 6 hits and 7 misses, x 106 hits and 107 misses, and the corner (-6, -6) still counts.
TEST_F(StraightTest, HitSegmentTestsTheBoxAndTheDistance) {
    Prefs_App().selectionMagnetism = 5;
    struct Case {
        INT_Point pt;
        bool hit;
    } const cases[] = {
        {{6, 50}, true}, {{7, 50}, false}, {{0, 106}, true}, {{0, 107}, false}, {{-6, -6}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y);
        EXPECT_EQ(Straight_HitSegment({0, 0}, {0, 100}, c.pt, 3.0), c.hit ? 1 : 0);
    }
    // A segment of no length is hit nowhere.
    EXPECT_EQ(Straight_HitSegment({0, 0}, {0, 0}, {0, 0}, 3.0), 0);
}

TEST_F(StraightTest, RectTestUsesTheVisibleEnds) {
    GObjRef line = Straight(kConstraintLine, {0, 0}, {10, 0});
    GObjRef segment = Straight(kConstraintSegment, {0, 0}, {10, 0});
    const GObjRectTestProc test = GObj_KindRow(kKindStraight).rectTest;
    // Both rectangles lie near x 1000, far beyond the defining points. Only an object whose
    // visible end runs out to 20000 can reach them, so the line meets the first and the segment,
    // ending at x 10, doesn't.
    const INT_Rect far = {-5, 1000, 5, 1010};
    const INT_Rect off = {20, 1000, 30, 1010};
    EXPECT_EQ(test(&far, line), 1);
    EXPECT_EQ(test(&off, line), 0);
    EXPECT_EQ(test(&far, segment), 0);
}

// ---- Map-through ----------------------------------------------------------------------

TnqErr Translate(RealPoint* points, RealPoint* out, int32_t count, void* refcon) {
    const auto* by = static_cast<const RealPoint*>(refcon);
    for (int32_t i = 0; i < count; ++i) out[i] = {points[i].x + by->x, points[i].y + by->y};
    // Any count but 2 is reported as an error, so the test's expected 0 also shows that both
    // defining points are handed over in one call.
    return count == 2 ? 0 : 39;
}

TEST_F(StraightTest, MapThroughMapsBothPointsAndLaysOut) {
    GObjRef source = Straight(kConstraintRay, {0, 0}, {10, 0});
    // The image starts with other points than the source, so the values checked below can't be
    // left over from its own construction.
    GObjRef image = Straight(kConstraintRay, {0, 0}, {1, 1});
    ASSERT_TRUE(source && image);
    RealPoint by = {5, -3};
    EXPECT_EQ(GObj_KindRow(kKindStraight).mapGeometry(source, image, &by, Translate), 0u);
    const StraightData* s = Straight_Data(image);
    ExpectPoint(s->p0, {5, -3});
    ExpectPoint(s->p1, {15, -3});
    // A translation leaves d as the source's (10, 0), not the image's former (1, 1); this and the
    // visible ends show that the layout was computed again after mapping.
    ExpectPoint(s->d, {10, 0});
    EXPECT_EQ(s->vis1.x, 20000);
    EXPECT_EQ(s->vis1.y, -3);
    ExpectRect(image->geomBounds, {-3, 5, -3, 20000});
}

// ---- Kind row and samples ---------------------------------------------------------------

TEST_F(StraightTest, KindRowCarriesTheStraightProcedures) {
    const GObjKindRow& row = GObj_KindRow(kKindStraight);
    EXPECT_EQ(row.instanceSize, sizeof(GObjectStruct) + sizeof(StraightData));
    EXPECT_EQ(row.textAnchor, &Path_FindAnchor);
    // Passing null shows that the category for straight objects is answered without looking at an
    // object.
    EXPECT_EQ(row.colorCategory(nullptr, 0), 1u);
    EXPECT_EQ(GObj_KindRow(kKindCircle).textAnchor, &Path_FindAnchor);
    EXPECT_EQ(Construct_GetComputeProc(kConstraintAngleBisector), &Straight_ComputeAngleBisector);
}

TEST_F(StraightTest, SamplesRecordTheEndsByShape) {
    // The x of 1.25 separates the exact point from the rounded visible end, which a sample carries
    // as well: a must be 1.25 for the segment and the ray, not a whole number.
    GObjRef segment = Straight(kConstraintSegment, {1.25, 2}, {10, 20});
    GObjRef ray = Straight(kConstraintRay, {1.25, 2}, {10, 2});
    GObjRef line = Straight(kConstraintLine, {1.25, 2}, {10, 2});
    const GObjImageClassRow* row = ImageClass_Row(1);
    ASSERT_NE(row, nullptr);
    uint32_t size = 0;
    row->sampleSize(segment, 0, &size);
    EXPECT_EQ(size, sizeof(StraightSample));

    struct Case {
        // A bounded end is recorded as the exact defining point and an unbounded one as the
        // visible end. The line therefore has both ends at 20000, forward end first, and the ray
        // only b.
        GObjRef obj;
        P a, b;
    } const cases[] = {
        {segment, {1.25, 2}, {10, 20}},
        {ray, {1.25, 2}, {20000, 2}},
        {line, {20000, 2}, {-20000, 2}},
    };
    for (const Case& c : cases) {
        StraightSample sample{};
        // The row first returns the writer for the object, and that procedure then fills the
        // sample.
        row->sampleWriter(c.obj, 0)(c.obj, &sample, nullptr);
        EXPECT_EQ(sample.exists, 1u);
        ExpectPoint(sample.a, c.a);
        ExpectPoint(sample.b, c.b);
        EXPECT_EQ(sample.vis0.x, Straight_Data(c.obj)->vis0.x);
        EXPECT_EQ(sample.vis1.x, Straight_Data(c.obj)->vis1.x);
    }

    Prefs_App().selectionMagnetism = 2;
    StraightSample sample{};
    Straight_WriteSample(ray, &sample, nullptr);
    // Points are {y, x}. The ray runs along y 2, so y 3 is 1 away and hits with a tolerance of 2,
    // while y 10 is 8 away and misses.
    EXPECT_EQ(Straight_HitSample(&sample, {3, 5000}, 1), 1);
    EXPECT_EQ(Straight_HitSample(&sample, {10, 5000}, 1), 0);
    const INT_Rect rect = {0, 100, 5, 200};
    EXPECT_EQ(Straight_SampleIntersectsRect(&sample, &rect), 1);
    ray->geomExists = 0;
    // The same sample is written over, so exists has to be cleared from its earlier 1. The point
    // tested next lies exactly on the ray and the rectangle is the one met before, so both
    // refusals come from the object no longer existing.
    Straight_WriteSample(ray, &sample, nullptr);
    EXPECT_EQ(sample.exists, 0u);
    EXPECT_EQ(Straight_HitSample(&sample, {2, 5000}, 1), 0);
    EXPECT_EQ(Straight_SampleIntersectsRect(&sample, &rect), 0);
}

}  // namespace
}  // namespace straight_test
