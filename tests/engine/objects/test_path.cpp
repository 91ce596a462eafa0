// Path classes: the rows of segments, rays and lines, the shared defaults
// (also for rows whose owners have not registered), points that keep their
// parameter on a changing path, and the anchor search of labels.

#include <cmath>
#include <limits>
#include <vector>

#include "straight_fixture.h"

namespace straight_test {
namespace {

// Slack for parameters that are computed by projection or division. Where a test uses EXPECT_EQ on
// a parameter instead, the value has to come through bit for bit.
constexpr double kNear = 1e-9;

using PathClassTest = StraightFixture;

// Looks up the row and records a failure if there is none. The gtest ASSERT macros return void and
// so cannot be used in a function that returns a reference; falling back to row 0 lets the caller
// carry on with something valid. The result refers into PathClassTable itself, not to a copy.
const PathClassRow& RowOf(GObjRef path) {
    const PathClassRow* row = Path_ClassRow(path);
    EXPECT_NE(row, nullptr);
    return row ? *row : PathClassTable[0];
}

// The constructions differ but several share a row: an angle bisector is treated as a ray, and
// parallels and perpendiculars as lines. Comparing row addresses proves that the lookup hands out
// the table's own entries. A free point and a null object have no row.
TEST_F(PathClassTest, GenusSelectsTheRow) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0), c = FreePoint(0, 10);
    struct Case {
        GObjRef obj;
        uint32_t pathClass;
        uint32_t items;
    } const cases[] = {
        {Construct(kConstraintSegment, {a, b}), kPathClassSegment, 1},
        {Construct(kConstraintRay, {a, b}), kPathClassRay, 1},
        {Construct(kConstraintLine, {a, b}), kPathClassLine, 1},
        {Construct(kConstraintAngleBisector, {b, a, c}), kPathClassRay, 1},
        {Construct(kConstraintParallel, {c, Construct(kConstraintSegment, {a, b})}), kPathClassLine, 1},
        {Construct(kConstraintPerpendicular, {c, Construct(kConstraintSegment, {a, b})}), kPathClassLine, 1},
    };
    for (const Case& k : cases) {
        ASSERT_NE(k.obj, nullptr);
        EXPECT_EQ(Path_ClassOf(k.obj), k.pathClass);
        EXPECT_EQ(Path_ClassRow(k.obj), &PathClassTable[k.pathClass]);
        EXPECT_EQ(Path_ClassRow(k.obj)->parameterItems, k.items);
    }
    EXPECT_EQ(Path_ClassOf(a), kPathClassNotAPath);
    EXPECT_EQ(Path_ClassRow(a), nullptr);
    EXPECT_EQ(Path_ClassRow(nullptr), nullptr);
    // Indexed by path class, so the order must follow the class constants. The two rows with 2
    // store a parameter as two items, and the circle row is one of them.
    const uint32_t counts[kPathClassRows] = {1, 1, 1, 1, 2, 2, 1, 1};
    for (uint32_t row = 0; row < kPathClassRows; ++row) EXPECT_EQ(PathClassTable[row].parameterItems, counts[row]);
}

// ---- Slots 1, 4, 10, 16 on segments, rays and lines ---------------------------------

struct ExistsCase {
    uint32_t relation;
    double t;
    bool exists;
};

TEST_F(PathClassTest, PointAtParameterExistsOnTheRange) {
    // The ends allow a slack of a few rounding errors: on a segment -2e-15 still exists and -3e-15
    // does not. A ray has the same limit at its start and none ahead of it, and a line has no
    // limit either way.
    const ExistsCase cases[] = {
        {kConstraintSegment, -2e-15, true},      {kConstraintSegment, -3e-15, false},
        {kConstraintSegment, 1.000000000000002, true}, {kConstraintSegment, 1.00000000001, false},
        {kConstraintRay, -3e-15, false},         {kConstraintRay, 1e6, true},
        {kConstraintLine, -1e6, true},
    };
    for (const ExistsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.relation << " t=" << c.t);
        GObjRef path = Straight(c.relation, {10, 20}, {30, 60});
        RealPoint p{};
        Bool exists = 0;
        RowOf(path).pointAtParameter(path, &c.t, &p, &exists);
        EXPECT_EQ(exists, c.exists ? 1 : 0);
        // The point is written even when it does not exist. For t = 1.00000000001 the segment's
        // coordinates are still start + t * direction, with only the flag cleared. The wider
        // tolerance suits t = 1e6, where y is about 4e7 and neighbouring doubles are some 7e-9
        // apart.
        ExpectPoint(p, 10 + 20 * c.t, 20 + 40 * c.t, 1e-6);
    }
}

// q is the point asked about, t the parameter expected after clamping, and at the point of the
// path for that t.
struct ClosestCase {
    const char* name;
    uint32_t relation;
    RealPoint q;
    double t;
    RealPoint at;
};

TEST_F(PathClassTest, ClosestPointProjectsAndClamps) {
    // The paths run from (0, 0) to (100, 0), so the raw projection is q.x / 100. A segment clamps
    // it to 0..1, turning 1.5 into 1; a ray clamps only below, so -0.5 becomes 0 but 2.5 stays; a
    // line keeps -0.5.
    const ClosestCase cases[] = {
        {"segment, behind the start", kConstraintSegment, {-50, 10}, 0, {0, 0}},
        {"segment, beyond the end", kConstraintSegment, {150, 5}, 1, {100, 0}},
        {"segment, inside", kConstraintSegment, {30, 40}, 0.3, {30, 0}},
        {"ray, behind the start", kConstraintRay, {-50, 10}, 0, {0, 0}},
        {"ray, far along", kConstraintRay, {250, -5}, 2.5, {250, 0}},
        {"line, behind p0", kConstraintLine, {-50, 10}, -0.5, {-50, 0}},
    };
    for (const ClosestCase& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef path = Straight(c.relation, {0, 0}, {100, 0});
        RealPoint out{};
        double t = -99, item = -99;
        EXPECT_EQ(RowOf(path).closestPoint(path, &c.q, &out, &t, &item), 1);
        EXPECT_NEAR(t, c.t, kNear);
        // Straight paths store one item per parameter, and that item is the parameter itself.
        EXPECT_NEAR(item, c.t, kNear);
        ExpectPoint(out, c.at.x, c.at.y);
        // Slot 15 is slot 4 without items.
        t = -99;
        RowOf(path).closestPointValue(path, &c.q, &out, &t);
        EXPECT_NEAR(t, c.t, kNear);
    }
}

// Status 0 means the point was written. Status 2 means the value lies outside the path's domain.
struct ValueCase {
    const char* name;
    uint32_t relation;
    double value;
    uint32_t status;
};

TEST_F(PathClassTest, PointAtValueReportsTheDomain) {
    const ValueCase cases[] = {
        {"segment inside", kConstraintSegment, 0.5, 0}, {"segment beyond", kConstraintSegment, 1.5, 2},
        {"segment before", kConstraintSegment, -0.1, 2}, {"ray behind", kConstraintRay, -0.5, 2},
        {"ray along", kConstraintRay, 7, 0},             {"line behind", kConstraintLine, -0.5, 0},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef path = Straight(c.relation, {10, 10}, {20, 30});
        // (-1, -1) is not on the path, so finding it unchanged after status 2 shows that a
        // rejected value leaves the caller's point alone.
        RealPoint p = {-1, -1};
        uint32_t status = 99;
        RowOf(path).pointAtValue(path, &c.value, &status, &p);
        EXPECT_EQ(status, c.status);
        if (status == 0) ExpectPoint(p, 10 + 10 * c.value, 10 + 20 * c.value);
        if (status == 2) ExpectPoint(p, -1, -1);
    }
    // Without a value the domain is written in place of the point.
    const struct {
        uint32_t relation;
        double lo, hi;
    } domains[] = {{kConstraintSegment, 0, 1},
                   {kConstraintRay, 0, std::numeric_limits<double>::infinity()},
                   {kConstraintLine, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()}};
    for (const auto& d : domains) {
        GObjRef path = Straight(d.relation, {10, 10}, {20, 30});
        // A RealPoint serves here as a pair of bounds, x the lower and y the upper. The open ends
        // of rays and lines come back as infinities, so a caller must not use them as finite
        // parameters.
        RealPoint domain{};
        uint32_t status = 99;
        RowOf(path).pointAtValue(path, nullptr, &status, &domain);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(domain.x, d.lo);
        EXPECT_EQ(domain.y, d.hi);
    }
}

TEST_F(PathClassTest, LengthBetweenScalesByTheDirection) {
    GObjRef segment = Straight(kConstraintSegment, {0, 0}, {30, 40});
    // The range runs backwards, yet the length is positive: |0.2 - 0.8| times the distance 50
    // between the defining points gives 30.
    const double range[2] = {0.8, 0.2};
    double length = 0;
    RowOf(segment).lengthBetween(segment, range, &length);
    EXPECT_NEAR(length, 30, kNear);
}

// ---- Slot 5: ranges -------------------------------------------------------------------

struct RangeCase {
    const char* name;
    uint32_t relation;
    RealPoint p0, p1;
    bool withRect;
    INT_Rect rect;
    double lo, hi;
};

TEST_F(PathClassTest, RangeIsTheVisiblePartOrTheFallback) {
    // For the line across, x runs from -200 to 300 and one unit of t is 100, which gives -2..3; a
    // ray cuts that to 0..3. When nothing is visible or no rectangle is given, the answer falls
    // back to 0..2 for rays and -1..2 for lines. A segment answers 0..1. The last two cases fix
    // the edge rule: a line on the left edge counts as outside, one on the right edge as inside.
    const RangeCase cases[] = {
        {"segment", kConstraintSegment, {0, 0}, {100, 0}, true, {-10, -200, 10, 300}, 0, 1},
        {"line across", kConstraintLine, {0, 0}, {100, 0}, true, {-10, -200, 10, 300}, -2, 3},
        {"ray across", kConstraintRay, {0, 0}, {100, 0}, true, {-10, -200, 10, 300}, 0, 3},
        {"diagonal line", kConstraintLine, {0, 0}, {10, 10}, true, {0, 0, 50, 100}, 0, 5},
        {"ray pointing away", kConstraintRay, {0, 0}, {-100, 0}, true, {-10, 100, 10, 300}, 0, 2},
        {"ray without rectangle", kConstraintRay, {0, 0}, {100, 0}, false, {}, 0, 2},
        {"line missing the rectangle", kConstraintLine, {0, 50}, {100, 50}, true, {-10, -200, 10, 300}, -1, 2},
        {"line without rectangle", kConstraintLine, {0, 0}, {100, 0}, false, {}, -1, 2},
        {"vertical line on the left edge is outside", kConstraintLine, {-200, 0}, {-200, 10}, true,
         {-10, -200, 10, 300}, -1, 2},
        {"vertical line on the right edge is inside", kConstraintLine, {300, 0}, {300, 10}, true,
         {-10, -200, 10, 300}, -1, 1},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef path = Straight(c.relation, c.p0, c.p1);
        double range[2] = {99, 99};
        RowOf(path).range(path, c.withRect ? &c.rect : nullptr, range);
        EXPECT_NEAR(range[0], c.lo, kNear);
        EXPECT_NEAR(range[1], c.hi, kNear);
    }
}

TEST_F(PathClassTest, DegenerateStraightsNeverDivideByZero) {
    // Both points coincide, so the direction is zero and projecting or clipping would divide by a
    // zero length. The object is built but does not exist geometrically, and its row must still
    // give finite answers.
    GObjRef a = FreePoint(5, 5), b = FreePoint(5, 5);
    const uint32_t relations[] = {kConstraintSegment, kConstraintRay, kConstraintLine};
    for (uint32_t relation : relations) {
        SCOPED_TRACE(relation);
        GObjRef path = Construct(relation, {a, b});
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->geomExists, 0);
        const PathClassRow& row = RowOf(path);
        double lo = 0, hi = 0;
        const INT_Rect rect = {0, 0, 100, 100};
        EXPECT_EQ(Straight_ClipParamsToRect(path, &rect, &lo, &hi), 0);
        // Left uninitialised on purpose: range has to write both ends even when clipping to the
        // rectangle has just failed. The length test below then uses these values.
        double range[2];
        row.range(path, &rect, range);
        EXPECT_TRUE(std::isfinite(range[0]) && std::isfinite(range[1]));
        const RealPoint q = {50, 70};
        RealPoint out{};
        double t = 99;
        // With no direction to project on, the parameter is 0 and the closest point is the shared
        // position (5, 5). The null argument shows that the item output is optional.
        row.closestPoint(path, &q, &out, &t, nullptr);
        EXPECT_EQ(t, 0);
        ExpectPoint(out, 5, 5);
        double length = 99;
        row.lengthBetween(path, range, &length);
        EXPECT_EQ(length, 0);
        RealPoint random{};
        row.randomPoint(path, 1, &rect, nullptr, &t, &random);
        EXPECT_TRUE(std::isfinite(t));
        ExpectPoint(random, 5, 5);
        INT_Point anchor{};
        EXPECT_EQ(Path_FindAnchor(path, 0, &anchor), 1);
    }
}

// ---- Slot 7: sampling ---------------------------------------------------------------

struct Sample {
    double t;
    RealPoint p;
    Bool exists;
};

// Callback for emitSamples, with context pointing at the vector to fill. It copies the values
// behind both pointers, so the stored samples do not depend on how long the emitter keeps them.
void Collect(void* context, const double* t, const RealPoint* p, Bool exists) {
    static_cast<std::vector<Sample>*>(context)->push_back({*t, *p, exists});
}

TEST_F(PathClassTest, EmitSamplesSpreadsEvenlyAndEndsAtTheEnd) {
    GObjRef segment = Straight(kConstraintSegment, {0, 0}, {100, 200});
    struct Case {
        int32_t n;
        double range[2];
        std::vector<double> ts;
    } const cases[] = {
        {5, {0, 1}, {0, 0.25, 0.5, 0.75, 1}},
        {2, {0.5, -0.5}, {0.5, -0.5}},
        {1, {0, 1}, {1}},
        {0, {0, 1}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<Sample> samples;
        RowOf(segment).emitSamples(segment, c.n, c.range, Collect, &samples);
        ASSERT_EQ(samples.size(), c.ts.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_NEAR(samples[i].t, c.ts[i], 1e-12);
            ExpectPoint(samples[i].p, 100 * c.ts[i], 200 * c.ts[i], 1e-9);
            // Sampling does not test the path's own limits: t = -0.5 lies before the segment's
            // start and is still reported as existing. Callers have to pass a range that suits the
            // path.
            EXPECT_EQ(samples[i].exists, 1);
        }
        // Compared exactly, because the last sample has to be the end of the range itself and not
        // a sum of steps that rounding has moved.
        EXPECT_EQ(samples.back().t, c.range[1]);
    }
}

// ---- Slots 3 and 6: random points and validation ------------------------------------

TEST_F(PathClassTest, RandomPointsStayOnTheirPart) {
    GObjRef segment = Straight(kConstraintSegment, {100, 100}, {300, 100});
    GObjRef ray = Straight(kConstraintRay, {100, 100}, {300, 100});
    const INT_Rect rect = *Sketch_CurrentSketchRect();
    // The seed is fixed so that a failure repeats with the same draws.
    Rand_SetSeed(12345);
    for (int i = 0; i < 200; ++i) {
        double t = -1, item = -1;
        RealPoint p{};
        RowOf(segment).randomPoint(segment, 1, &rect, &item, &t, &p);
        EXPECT_EQ(t, item);
        // With the second argument 1, a point on a segment keeps clear of both ends and of the
        // middle, so it cannot be mistaken for an endpoint or the midpoint. With 0, as in the next
        // call, the whole of 0..1 is open and no rectangle is needed.
        EXPECT_TRUE(t >= 0.1 && t <= 0.9 && !(t > 0.4 && t < 0.6)) << t;
        ExpectPoint(p, 100 + 200 * t, 100);
        RowOf(segment).randomPoint(segment, 0, nullptr, nullptr, &t, &p);
        EXPECT_TRUE(t >= 0 && t <= 1) << t;
        // The ray's visible part in the sketch (x up to 600) is t in [0, 2.5].
        RowOf(ray).randomPoint(ray, 1, &rect, nullptr, &t, &p);
        EXPECT_TRUE(t >= 0 && t <= 2.5) << t;
    }
}

TEST_F(PathClassTest, ShortTentativeLinesDrawNearTheirPoints) {
    // The two points are only 10 apart in x, so in a sketch 600 wide the visible part covers t
    // from -30 to 30. The flag set below confines the draw to -1..2, near the defining points.
    GObjRef line = Straight(kConstraintLine, {300, 200}, {310, 205});
    line->isToolplayTentativeMatch = 1;
    const INT_Rect rect = *Sketch_CurrentSketchRect();
    Rand_SetSeed(99);
    for (int i = 0; i < 100; ++i) {
        double t = 0;
        RealPoint p{};
        RowOf(line).randomPoint(line, 1, &rect, nullptr, &t, &p);
        EXPECT_TRUE(t >= -1 && t <= 2) << t;
    }
}

TEST_F(PathClassTest, ValidationReplacesParametersOffThePath) {
    GObjRef segment = Straight(kConstraintSegment, {100, 100}, {300, 100});
    GObjRef ray = Straight(kConstraintRay, {100, 100}, {300, 100});
    GObjRef bisector = Construct(kConstraintAngleBisector, {FreePoint(200, 100), FreePoint(100, 100), FreePoint(100, 300)});
    GObjRef line = Straight(kConstraintLine, {100, 100}, {300, 100});
    Rand_SetSeed(7);

    // 1.5 is off the segment, so validate replaces it with a random parameter rather than clamping
    // it to 1. The range is an output here and receives 0..1.
    double t = 1.5, range[2] = {0, 0};
    RowOf(segment).validate(segment, &t, range);
    EXPECT_TRUE(t >= 0.1 && t <= 0.9) << t;
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 1);
    // A parameter already on the path must come back unchanged, and the range argument may be
    // null.
    t = 0.7;
    RowOf(segment).validate(segment, &t, nullptr);
    EXPECT_EQ(t, 0.7);

    for (GObjRef rayLike : {ray, bisector}) {
        t = -1;
        // For a ray the range is both input and output: -5..5 has to be lifted to start at 0 or
        // above and still have a positive width. The bisector checks that rays built by another
        // relation follow the same rule.
        double rayRange[2] = {-5, 5};
        RowOf(rayLike).validate(rayLike, &t, rayRange);
        EXPECT_GE(t, 0);
        EXPECT_GE(rayRange[0], 0);
        EXPECT_GT(rayRange[1], rayRange[0]);
    }
    // Lines take every parameter.
    t = -1;
    double lineRange[2] = {-5, 5};
    RowOf(line).validate(line, &t, lineRange);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(lineRange[0], -5);
}

// ---- Slots 9, 12, 13, 14: kinds, ordered ranges, exports ----------------------------

TEST_F(PathClassTest, OrderedRangeByRangeKind) {
    // a and b are the two parameters as given, lo and hi the range expected back. A bounded path
    // answers with its whole domain, a ray from its start to the larger parameter, a line from the
    // smaller to the larger. In these cases reversed is 1 where a is less than b.
    struct Case {
        uint32_t relation;
        uint32_t kind;
        double a, b;
        double lo, hi;
        Bool reversed;
    } const cases[] = {
        {kConstraintSegment, kPathRangeBounded, 0.9, 0.1, 0, 1, 0},
        {kConstraintRay, kPathRangeBoundedBelow, 0.5, 3, 0, 3, 1},
        {kConstraintLine, kPathRangeUnbounded, 2, -1, -1, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relation);
        GObjRef path = Straight(c.relation, {0, 0}, {10, 0});
        const PathClassRow& row = RowOf(path);
        EXPECT_EQ(row.rangeKind(path), c.kind);
        double range[2], length = 0;
        Bool reversed = 9;
        EXPECT_EQ(row.orderedRange(path, &c.a, &c.b, range, &length, &reversed), 1);
        EXPECT_EQ(range[0], c.lo);
        EXPECT_EQ(range[1], c.hi);
        // The length belongs to the stretch between a and b, not to the returned range: 0.9 to 0.1
        // on the segment gives 8, although the range is 0..1.
        EXPECT_NEAR(length, std::fabs(c.b - c.a) * 10, kNear);
        EXPECT_EQ(reversed, c.reversed);
        // On straight paths the parameter, its stored item and its exported value are the same
        // number, so the conversions must not round.
        EXPECT_EQ(row.valueToExport(path, &c.a), c.a);
        double item = 0;
        row.valueToItems(path, &c.b, &item);
        EXPECT_EQ(item, c.b);
        EXPECT_EQ(row.itemsToExport(path, &item), c.b);
    }
}

// A closed test class in the circle row: perimeter 100, the point at t is
// (t, 0) and exists everywhere.
void TestClosedPointAt(GObjRef, const double* t, RealPoint* out, Bool* exists) {
    *out = {*t, 0};
    *exists = 1;
}
void TestClosedLength(GObjRef, const double range[2], double* out) { *out = (range[1] - range[0]) * 100; }

TEST_F(PathClassTest, ClosedPathsTakeTheShorterWayRound) {
    // Over the defaults alone, whatever the circle kind registers.
    Path_ResetTable();
    // Slots left null or zero in a registration keep the table's defaults. That is why the row
    // below still reports two parameter items and a range kind, though neither is set here.
    PathClassRow closed{};
    closed.pointAtParameter = TestClosedPointAt;
    closed.lengthBetween = TestClosedLength;
    closed.pointAtValue = Path_PointAtValueClosed;
    Path_RegisterClass(kPathClassCircle, closed);
    // The object is allocated directly, without parents or a construction, so its genus must be
    // set by hand before the row lookup can work. The test also disposes of it itself.
    GObjRef circle = GObj_Allocate(kKindCircle, nullptr);
    ASSERT_NE(circle, nullptr);
    circle->d.genus = kGenusCircle;

    const PathClassRow& row = RowOf(circle);
    EXPECT_EQ(row.parameterItems, 2u);
    EXPECT_EQ(row.rangeKind(circle), kPathRangeClosed);
    // From 0.9 to 0.1 the shorter way crosses t = 1 and covers 0.2 of the perimeter, so the length
    // is 20 rather than 80. reversed is 1 when that shorter way goes with rising t, as there and
    // from 0.2 to 0.4, and 0 when it goes with falling t or has no length.
    struct Case {
        double a, b, length;
        Bool reversed;
    } const cases[] = {{0.9, 0.1, 20, 1}, {0.1, 0.9, 20, 0}, {0.2, 0.4, 20, 1}, {0.5, 0.5, 0, 0}};
    for (const auto& c : cases) {
        double range[2], length = 0;
        Bool reversed = 9;
        row.orderedRange(circle, &c.a, &c.b, range, &length, &reversed);
        EXPECT_NEAR(length, c.length, 1e-9);
        EXPECT_EQ(reversed, c.reversed);
        EXPECT_EQ(range[0], 0);
        EXPECT_EQ(range[1], 1);
    }
    // Values wrap into one turn: -0.25 becomes 0.75 and 2.5 becomes 0.5. NaN cannot be wrapped, so
    // it gets status 2 and the point keeps its -1.
    const struct {
        double value;
        uint32_t status;
        double x;
    } values[] = {{-0.25, 0, 0.75}, {2.5, 0, 0.5}, {std::nan(""), 2, -1}};
    for (const auto& v : values) {
        RealPoint p = {-1, -1};
        uint32_t status = 9;
        row.pointAtValue(circle, &v.value, &status, &p);
        EXPECT_EQ(status, v.status);
        EXPECT_NEAR(p.x, v.x, 1e-12);
    }
    GObj_Dispose(circle, 0, 1);
}

// A row whose owner has registered nothing still answers safely.
TEST_F(PathClassTest, UnregisteredRowsAnswerThroughTheDefaults) {
    Path_ResetTable();
    GObjRef curve = GObj_Allocate(kKindSampledCurve, nullptr);
    ASSERT_NE(curve, nullptr);
    curve->d.genus = kGenusLocus;
    GObjRef point = FreePoint(5, 6);
    // The point's parameter is kept as the bits of a double in a list slot typed GObjRef. The
    // bytes are copied, not converted, which needs a GObjRef at least as wide as a double.
    GObjRef thread = 0;
    const double t = 0.5;
    ASSERT_TRUE(GObjList_New(1, 1, &point->dataThread));
    std::memcpy(&thread, &t, sizeof t);
    GObjList_Items(point->dataThread)[0] = thread;

    const PathClassRow& row = RowOf(curve);
    // The point has a parameter, but the row has no pointAtParameter to evaluate it with. It is
    // marked as not existing and its old position stays.
    row.placePoint(curve, point);
    EXPECT_EQ(point->geomExists, 0);
    ExpectPoint(At(point), 5, 6);

    double v = 3, range[2] = {9, 9};
    row.validate(curve, &v, range);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 1);

    RealPoint p{};
    uint32_t status = 9;
    // Status 1 differs from the out-of-domain status 2: the value was not refused, the row just
    // cannot evaluate a point.
    Path_PointAtValueByKind(curve, &t, &status, &p);
    EXPECT_EQ(status, 1u);
    double length = 9;
    Bool reversed = 9;
    row.orderedRange(curve, &t, &v, range, &length, &reversed);
    EXPECT_EQ(length, 0);

    INT_Point anchor{};
    // With nothing to sample, the anchor search still succeeds and answers with the centre of the
    // sketch.
    EXPECT_EQ(Path_FindAnchor(curve, 1, &anchor), 1);
    EXPECT_EQ(anchor.x, 300);
    EXPECT_EQ(anchor.y, 200);
    GObj_Dispose(curve, 0, 1);
}

// ---- Points on straight paths ---------------------------------------------------------

TEST_F(PathClassTest, PointOnAStraightKeepsItsParameter) {
    struct Case {
        uint32_t relation;
        double t;
    } const cases[] = {{kConstraintSegment, 0.25}, {kConstraintRay, 2}, {kConstraintLine, -0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relation);
        GObjRef a = FreePoint(0, 0), b = FreePoint(100, 0);
        GObjRef path = Construct(c.relation, {a, b});
        GObjRef point = PointOnPath(path, c.t);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->geomExists, 1);
        ExpectPoint(At(point), 100 * c.t, 0);

        // Moving a defining point changes the direction and not the stored parameter. For t = 0.25
        // the point goes from (25, 0) to (10, 20), and after the start moves as well, to (17.5,
        // 27.5).
        Drag(b, 40, 80);
        ExpectPoint(At(point), 40 * c.t, 80 * c.t);
        Drag(a, 10, 10);
        ExpectPoint(At(point), 10 + 30 * c.t, 10 + 70 * c.t);
        // The point's parameter is what slot 4 gives back for it.
        double t = 0;
        RealPoint out{};
        const RealPoint where = At(point);
        RowOf(path).closestPoint(path, &where, &out, &t, nullptr);
        EXPECT_NEAR(t, c.t, 1e-12);
    }
}

TEST_F(PathClassTest, PointWithoutParameterDoesNotExist) {
    GObjRef segment = Straight(kConstraintSegment, {0, 0}, {10, 0});
    GObjRef point = FreePoint(3, 3);
    // A free point carries no stored parameter, so the path has nothing to place it by. It stops
    // existing and its coordinates are left alone.
    RowOf(segment).placePoint(segment, point);
    EXPECT_EQ(point->geomExists, 0);
    ExpectPoint(At(point), 3, 3);
}

// ---- Label anchors ----------------------------------------------------------------------

TEST_F(PathClassTest, AnchorsLieAlongTheVisiblePart) {
    // The sketch rectangle is {0, 0, 400, 600}: centre (300, 200).
    struct Case {
        const char* name;
        uint32_t relation;
        RealPoint p0, p1;
        int32_t position;
        INT_Point anchor;  // {y, x}
    } const cases[] = {
        {"segment, a sixth", kConstraintSegment, {60, 100}, {120, 100}, 0, {100, 70}},
        {"segment, a third", kConstraintSegment, {60, 100}, {120, 100}, 1, {100, 80}},
        {"segment, the middle", kConstraintSegment, {60, 100}, {120, 100}, 2, {100, 90}},
        {"line, the middle of its visible part", kConstraintLine, {60, 100}, {120, 100}, 2, {100, 300}},
        {"vertical ray, a sixth of the visible part", kConstraintRay, {50, 100}, {50, 110}, 0, {150, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef path = Straight(c.relation, c.p0, c.p1);
        INT_Point anchor{};
        EXPECT_EQ(GObj_KindRow(kKindStraight).textAnchor(path, c.position, &anchor), 1);
        EXPECT_EQ(anchor.x, c.anchor.x);
        EXPECT_EQ(anchor.y, c.anchor.y);
    }
}

TEST_F(PathClassTest, AnchorOfAPathOutsideTheSketchIsItsCentre) {
    // The search reports success here too, so the return value does not tell a caller that the
    // label is away from its path.
    GObjRef outside = Straight(kConstraintSegment, {1000, 1000}, {1100, 1000});
    INT_Point anchor{};
    EXPECT_EQ(Path_FindAnchor(outside, 0, &anchor), 1);
    EXPECT_EQ(anchor.x, 300);
    EXPECT_EQ(anchor.y, 200);
    // A ray pointing away from the sketch has no visible part either.
    GObjRef away = Straight(kConstraintRay, {-10, -10}, {-20, -20});
    EXPECT_EQ(Path_FindAnchor(away, 2, &anchor), 1);
    EXPECT_EQ(anchor.x, 300);
    EXPECT_EQ(anchor.y, 200);
}

// ---- Slot 17 ------------------------------------------------------------------------------

TEST_F(PathClassTest, CurveOperationsEvaluateOnTheRange) {
    struct Case {
        uint32_t relation;
        double t;
        Bool valid;
    } const cases[] = {
        {kConstraintSegment, 0.5, 1}, {kConstraintSegment, 1.5, 0}, {kConstraintSegment, -0.1, 0},
        {kConstraintRay, 1.5, 1},     {kConstraintRay, -0.1, 0},    {kConstraintLine, -7, 1},
    };
    for (const Case& c : cases) {
        GObjRef path = Straight(c.relation, {1, 2}, {4, 6});
        const PathCurveOps* ops = RowOf(path).curveOps(path);
        ASSERT_NE(ops, nullptr);
        EXPECT_EQ(ops->saveState, nullptr);
        RealPoint p{}, derivative{};
        // The return value only says whether t is in range; point and derivative are written
        // either way. At t = 1.5 the segment gives (5.5, 8) and 0. The derivative is the vector
        // between the defining points, (3, 4), for every t.
        EXPECT_EQ(ops->evaluate(path, &c.t, &p, &derivative), c.valid);
        ExpectPoint(p, 1 + 3 * c.t, 2 + 4 * c.t);
        ExpectPoint(derivative, 3, 4);
    }
    GObjRef ray = Straight(kConstraintRay, {0, 0}, {10, 0});
    GeomLine crossing;
    Geom_MakeLine({5, -5}, {5, 5}, &crossing);
    RealPoint at{};
    double onLine = 0, onRay = 0;
    // Both parameters come back separately: the crossing (5, 0) is halfway along the record from
    // (5, -5) to (5, 5) and halfway between the ray's two points. In the second call the crossing
    // would be at -0.5 on the ray, so there is no intersection.
    ASSERT_EQ(Straight_IntersectLineRecord(ray, &crossing, &at, &onLine, &onRay), 1);
    ExpectPoint(at, 5, 0);
    EXPECT_NEAR(onLine, 0.5, kNear);
    EXPECT_NEAR(onRay, 0.5, kNear);
    Geom_MakeLine({-5, -5}, {-5, 5}, &crossing);  // behind the ray's start
    EXPECT_EQ(Straight_IntersectLineRecord(ray, &crossing, &at, &onLine, &onRay), 0);
}

TEST_F(PathClassTest, ResetPutsTheDefaultsBack) {
    // These two checks show the table before the reset, with the straight paths registered.
    // Without them the null found afterwards would prove nothing.
    EXPECT_EQ(PathClassTable[kPathClassSegment].pointAtParameter, &Straight_SegmentPointAt);
    EXPECT_EQ(PathClassTable[kPathClassAxis].range, &Straight_LineRange);
    Path_ResetTable();
    EXPECT_EQ(PathClassTable[kPathClassSegment].pointAtParameter, nullptr);
    EXPECT_EQ(PathClassTable[kPathClassSegment].placePoint, &Path_PlacePoint);
    EXPECT_EQ(PathClassTable[kPathClassPolygon].pointAtValue, &Path_PointAtValueClosed);
    EXPECT_EQ(PathClassTable[kPathClassArc].pointAtValue, &Path_PointAtValueByKind);
    PathClassRow ignored{};
    ignored.parameterItems = 7;
    ignored.pointAtParameter = Straight_LinePointAt;
    // kPathClassRows is one past the last row, so this registration must be dropped without
    // writing outside the table. The next one is valid: its function is taken over, while
    // parameterItems stays 1, because a registration cannot change the item count.
    Path_RegisterClass(kPathClassRows, ignored);
    Path_RegisterClass(kPathClassLine, ignored);
    EXPECT_EQ(PathClassTable[kPathClassLine].parameterItems, 1u);
    EXPECT_EQ(PathClassTable[kPathClassLine].pointAtParameter, &Straight_LinePointAt);
}

}  // namespace
}  // namespace straight_test
