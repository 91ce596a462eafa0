// Circles and circle interiors: relations following their parents, the
// refresh, hit and rectangle tests, map-through, samples, the circle row of
// the path classes and the circle records of the intersections.

#include <cmath>
#include <limits>
#include <vector>

#include "circlearc_fixture.h"
#include "engine/base/constants.h"
#include "engine/base/units.h"
#include "engine/objects/isect.h"
#include "engine/objects/point.h"
#include "platform/drawmetrics.h"
#include "tests/support/test_support.h"

namespace circlearc_test {
namespace {

// Tolerance for results that should agree up to double rounding. Comparisons against finite
// differences or line roots use wider literals of their own.
constexpr double kNear = 1e-9;

// A test value object (kind 7): valid flag and value, read by the reader
// the value module will register.
struct TestValue {
    // Zero stands for a value that does not exist; ReadTestValue then refuses it whatever the
    // number is.
    Bool valid;
    double value;
};

// Returns 0 and leaves *out untouched when the value is not valid, so a caller must look at the
// result before it uses the number.
Bool ReadTestValue(GObjRef obj, double* out) {
    const TestValue* v = GObj_ClassData<TestValue>(obj);
    if (!v->valid) return 0;
    *out = v->value;
    return 1;
}

// Recomputing a test value must not change it: the tests write the number straight into the class
// data, and this empty procedure leaves it there.
void KeepValue(GObjRef, GObjRef const*, Bool) {}

// Adds to the shared fixture the settings these tests change, and a way to make circles without
// parents, so that a test can give a centre and radius no construction would easily produce.
class CircleTest : public CircleArcFixture {
protected:
    void SetUp() override {
        // The base fixture goes first, then the units are saved, because the radius test
        // overwrites this application-wide preference.
        CircleArcFixture::SetUp();
        savedUnits = Prefs_App().sketch.units;
        Prefs_App().selectionMagnetism = 5;
    }
    void TearDown() override {
        Prefs_App().sketch.units = savedUnits;
        // The reader outlives a single test unless it is cleared. ReadTestValue takes the class
        // data for a TestValue, which holds only for the objects built in the radius test.
        Point_SetValueReader(nullptr);
        CircleArcFixture::TearDown();
    }

    // A circle of kind 3 or 5 with its class data set directly.
    GObjRef Scratch(uint32_t kind, RealPoint centre, double radius) {
        // Both kinds get the interior relation and an empty parent list; only kind and genus tell
        // them apart. The geometry therefore comes entirely from the fields set below.
        GObjRef obj = BuildByHand(kind, kConstraintCircleInterior, kind == kKindCircle ? kGenusCircle : kGenusCircleInterior,
                                  {}, false);
        Circle_Data(obj)->centre = centre;
        Circle_Data(obj)->radius = radius;
        // Must follow the two assignments above: the refresh derives the integer centre, the
        // integer radius and the bounds from the real values, and the hit tests depend on them.
        Circle_Refresh(obj);
        obj->geomExists = 1;
        return obj;
    }

    UnitPrefStruct savedUnits{};
};

// ---- Relations follow their parents ---------------------------------------------------

TEST_F(CircleTest, CircleByCentreAndPointFollowsItsPointAndStopsExistingOnTheCentre) {
    GObjRef centre = FreePoint(100, 100), through = FreePoint(130, 140);
    GObjRef circle = Construct(kConstraintCircleFromTwoPoints, {centre, through});
    ASSERT_NE(circle, nullptr);
    GObjRef disc = Construct(kConstraintCircleInterior, {circle});
    ASSERT_NE(disc, nullptr);
    struct Step {
        RealPoint to;
        bool exists;
        double radius;
    };
    // Offsets from the centre (100, 100) give the radii: (30, 40) makes 50, (0, 10) makes 10 and
    // (0.5, 0) makes 0.5. The collapsed step still expects 50, the radius of the step before it,
    // and the next step shows that the circle comes back.
    const Step steps[] = {
        {{130, 140}, true, 50},
        {{100, 100}, false, 50},  // onto the centre: gone, last values kept
        {{100, 110}, true, 10},
        {{100.5, 100}, true, 0.5},
    };
    for (const Step& s : steps) {
        Drag(through, s.to.x, s.to.y);
        EXPECT_EQ(circle->geomExists, s.exists ? 1 : 0);
        EXPECT_EQ(disc->geomExists, s.exists ? 1 : 0);
        EXPECT_NEAR(Circle_Data(circle)->radius, s.radius, kNear);
        // While the circle does not exist the disc's radius is left unchecked; only its existence
        // is required to follow its parent.
        if (s.exists) {
            EXPECT_NEAR(Circle_Data(disc)->radius, s.radius, kNear);
        }
    }
    // Moving the other parent changes centre and radius together. The through point still lies at
    // (100.5, 100) from the last step, so the new radius is hypot(99.5, 50), about 111.36.
    Drag(centre, 200, 50);
    ExpectPoint(Circle_Data(circle)->centre, {200, 50});
    ExpectPoint(Circle_Data(disc)->centre, {200, 50});
    EXPECT_NEAR(Circle_Data(circle)->radius, Dist({200, 50}, {100.5, 100}), kNear);
    EXPECT_EQ(Construct_Row(kConstraintCircleFromTwoPoints).explanation, 6);
}

TEST_F(CircleTest, CircleByRadiusTakesASegmentLengthOrAPositiveValueInTheDistanceUnit) {
    GObjRef centre = FreePoint(50, 60);
    GObjRef segment = Straight(kConstraintSegment, {0, 0}, {30, 40});
    GObjRef bySegment = BuildByHand(kKindCircle, kConstraintCircleByRadius, kGenusCircle, {centre, segment});
    ASSERT_NE(bySegment, nullptr);
    EXPECT_EQ(bySegment->geomExists, 1);
    EXPECT_NEAR(Circle_Data(bySegment)->radius, 50, kNear);
    ExpectPoint(Circle_Data(bySegment)->centre, {50, 60});

    // The kind needs a registered size before the value is built, so that its class data can hold
    // a TestValue; the relation needs its procedure so that recomputing has something to call.
    GObj_RegisterKind(kKindMeasurement, testing_support::StandInKind(sizeof(TestValue)));
    Construct_RegisterRelationProcs(kConstraintMeasurementDistance, KeepValue, nullptr);
    GObjRef value = BuildByHand(kKindMeasurement, kConstraintMeasurementDistance, kGenusMeasurement, {});
    GObjRef byValue = BuildByHand(kKindCircle, kConstraintCircleByRadius, kGenusCircle, {centre, value});
    ASSERT_NE(byValue, nullptr);

    const double perCm = Prefs_PixelsPerUnit(kUnitsCentimetres);
    struct Case {
        bool reader;
        Bool valid;
        double v;
        int32_t unit;
        bool exists;
        double radius;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // A distance counts only if it is finite, above zero, marked valid and readable. The 0 in the
    // failing rows is not compared: those rows expect the earlier radius to stay.
    const Case cases[] = {
        {true, 1, 2.5, kUnitsCentimetres, true, 2.5 * perCm},
        {true, 1, 7, kUnitsPixels, true, 7},
        {true, 1, 0, kUnitsPixels, false, 0},
        {true, 1, -3, kUnitsPixels, false, 0},
        {true, 1, nan, kUnitsPixels, false, 0},
        {true, 1, inf, kUnitsPixels, false, 0},
        {true, 0, 5, kUnitsPixels, false, 0},
        {false, 1, 5, kUnitsPixels, false, 0},
    };
    for (const Case& c : cases) {
        Point_SetValueReader(c.reader ? ReadTestValue : nullptr);
        // The value is in the current sketch's unit; the defaults of new
        // sketches say otherwise and must not count.
        sketch->d.pref.units.lengthUnit = c.unit;
        // The application default is set to a different unit from the sketch's in every row. With
        // 7 pixels, for example, the default says inches, so reading the wrong preference would
        // give a different radius.
        Prefs_App().sketch.units.lengthUnit = c.unit == kUnitsPixels ? kUnitsInches : kUnitsPixels;
        *GObj_ClassData<TestValue>(value) = {c.valid, c.v};
        Circle_Data(byValue)->radius = 1234;  // what a missing value leaves
        // Writing into the class data tells no child about the change, so the circle is recomputed
        // by hand.
        GObj_Recompute(byValue, nullptr, 1);
        EXPECT_EQ(byValue->geomExists, c.exists ? 1 : 0) << c.v;
        EXPECT_NEAR(Circle_Data(byValue)->radius, c.exists ? c.radius : 1234, 1e-9);
    }
    EXPECT_EQ(Construct_Row(kConstraintCircleByRadius).explanation, 4);
}

TEST_F(CircleTest, AFailedConstructionLeavesNothingBehind) {
    GObjRef centre = FreePoint(0, 0), through = FreePoint(5, 0);
    GObjRef circle = nullptr;
    {
        // The first allocation already fails. The inner block ends the failure before the checks,
        // which then run with memory available again.
        testing_support::FailAllocations fail(0);
        circle = Construct(kConstraintCircleFromTwoPoints, {centre, through});
    }
    EXPECT_EQ(circle, nullptr);
    // The parent's child list is looked at as well as the result: a half-made circle left in it
    // would be a dangling reference.
    EXPECT_EQ(GObjList_Count(centre->children), 0u);
}

// ---- Refresh ----------------------------------------------------------------------------

TEST_F(CircleTest, RefreshRoundsHalvesAwayFromZeroAndSaturatesTheBounds) {
    struct Case {
        RealPoint centre;
        double radius;
        INT_Point icentre;
        int16_t iradius;
        INT_Rect bounds;
    };
    // Points are listed as y, x and rectangles as top, left, bottom, right. In the first row 10.5
    // becomes 11, -10.5 becomes -11 and 2.5 becomes 3, so the top is -11 - 3 = -14. Centre and
    // radius stop at 30000, whereas the bounds stop at the 16-bit limits: in the third row -29000
    // - 20000 gives -32768.
    const Case cases[] = {
        {{10.5, -10.5}, 2.5, {-11, 11}, 3, {-14, 8, -8, 14}},
        {{-0.4, 0.6}, 0.4, {1, 0}, 0, {1, 0, 1, 0}},
        {{29000, -29000}, 20000, {-29000, 29000}, 20000, {-32768, 9000, -9000, 32767}},
        {{1e9, 0}, 1e9, {0, 30000}, 30000, {-30000, 0, 30000, 32767}},
    };
    for (const Case& c : cases) {
        GObjRef obj = Scratch(kKindCircle, c.centre, c.radius);
        const CircleData* d = Circle_Data(obj);
        EXPECT_EQ(d->icentre.x, c.icentre.x);
        EXPECT_EQ(d->icentre.y, c.icentre.y);
        EXPECT_EQ(d->iradius, c.iradius);
        ExpectRect(obj->geomBounds, c.bounds);
    }
}

// ---- Hit and rectangle tests --------------------------------------------------------------

TEST_F(CircleTest, RingHitUsesTheToleranceAndPenWidth) {
    const int32_t w = static_cast<int32_t>(std::ceil(OS_PenMetrics(0).width));
    // The reach on either side of the ring: the tolerance plus half the pen. (w + 1) / 2 is an
    // integer division, so a pen of 1 or 2 adds 1 and a pen of 3 adds 2; the sum is then cut to a
    // whole number.
    const int32_t k = static_cast<int32_t>(std::trunc(Sketch_HitTolerance() + (w + 1) / 2));
    GObjRef small = Scratch(kKindCircle, {100, 100}, 3);
    GObjRef large = Scratch(kKindCircle, {100, 100}, 50);
    struct Case {
        GObjRef obj;
        INT_Point pt;
        bool hit;
    };
    // The ring is hit up to and including k on both sides. For the large circle 150 + k and 150 -
    // k hit, and one pixel further in either direction misses.
    const Case cases[] = {
        {small, {100, 100}, false},  // smaller than the tolerance: not at its centre
        {small, {100, 104}, true},
        {small, {static_cast<INT_Coord>(100), static_cast<INT_Coord>(100 + 3 + k)}, true},
        {small, {static_cast<INT_Coord>(100), static_cast<INT_Coord>(100 + 3 + k + 1)}, false},
        {large, {100, static_cast<INT_Coord>(150 + k)}, true},
        {large, {100, static_cast<INT_Coord>(151 + k)}, false},
        {large, {100, static_cast<INT_Coord>(150 - k)}, true},
        {large, {100, static_cast<INT_Coord>(149 - k)}, false},
        {large, {135, 135}, true},  // on the diagonal, d = 49.5
        {large, {100, 100}, false},
    };
    // The checks after the loop call the ring test directly with a centre and radius of their own.
    // The radius 7536 there is 65536 - 58000, the size a 16-bit difference would wrap to, so
    // wrapped arithmetic would report a hit.
    for (const Case& c : cases) {
        EXPECT_EQ(Circle_HitTest(c.pt, c.obj, 0, 0), c.hit ? 1 : 0) << c.pt.x << "," << c.pt.y;
    }
    // Coordinates 58000 apart do not wrap round into a hit.
    EXPECT_EQ(Circle_HitRing({0, -29000}, {0, 29000}, 7536, w), 0);
    // A circle of zero radius is a dot of the tolerance's size.
    EXPECT_EQ(Circle_HitRing({0, static_cast<INT_Coord>(k)}, {0, 0}, 0, w), 1);
    EXPECT_EQ(Circle_HitRing({0, static_cast<INT_Coord>(k + 1)}, {0, 0}, 0, w), 0);
}

TEST_F(CircleTest, InteriorHitComparesWithTheTruncatedSquareOfTheRealRadius) {
    // The square is cut to 110. (10, 3) gives 109 and hits; (10, 4) gives 116 and misses. The
    // integer radius would get one of them wrong: 11 squared is 121 and would accept 116, while 10
    // squared is 100 and would refuse 109.
    GObjRef disc = Scratch(kKindCircleInterior, {0, 0}, 10.5);  // r² = 110.25
    const struct {
        INT_Point pt;
        bool hit;
    } cases[] = {{{3, 10}, true}, {{4, 10}, false}, {{0, 0}, true}, {{0, -10}, true}, {{0, 11}, false}};
    for (const auto& c : cases) EXPECT_EQ(Circle_HitInterior(c.pt, disc, 0, 0), c.hit ? 1 : 0);
}

TEST_F(CircleTest, DiscMeetsRectByTheNearestPointStrictly) {
    struct Case {
        INT_Rect rect;
        int32_t r;
        Bool outlineOnly;
        bool meets;
    };
    // Disc about (0, 0).
    const Case cases[] = {
        {{-5, -5, 5, 5}, 50, 0, true},     // inside: meets the disc
        {{-5, -5, 5, 5}, 50, 1, false},    // ... but not the circle
        {{-5, -5, 5, 5}, 0, 0, true},      // holds the centre
        {{-5, 10, 5, 20}, 10, 0, false},   // to the right at exactly r
        {{-5, 9, 5, 20}, 10, 0, true},
        {{-20, -5, -10, 5}, 10, 0, false}, // above at exactly r
        {{6, 8, 20, 20}, 10, 0, false},    // corner (8, 6) at exactly r
        {{5, 8, 20, 20}, 10, 0, true},
        {{-100, -100, 100, 100}, 10, 1, true},  // holds the whole circle
        {{-5, -5, 5, 5}, 7, 1, true},           // corners outside
    };
    // The disc is met when the nearest point of the rectangle is closer than r: for the corner (8,
    // 5), 89 is below 100. A rectangle holding the centre counts even at radius 0. The outline
    // also needs a corner beyond r: corners at (5, 5) have a squared distance of 50, more than 49
    // for radius 7 but far less than 2500 for radius 50.
    for (const Case& c : cases) {
        EXPECT_EQ(Circle_DiscMeetsRect(&c.rect, c.r, 0, 0, c.outlineOnly), c.meets ? 1 : 0)
            << c.rect.left << "," << c.rect.top << " r " << c.r;
    }
    // Two objects of the same geometry show that the object's own kind decides between outline and
    // disc: a rectangle well inside meets only the interior.
    GObjRef circle = Scratch(kKindCircle, {0, 0}, 50);
    GObjRef disc = Scratch(kKindCircleInterior, {0, 0}, 50);
    const INT_Rect inside = {-5, -5, 5, 5};
    EXPECT_EQ(Circle_IntersectsRect(&inside, circle), 0);
    EXPECT_EQ(Circle_IntersectsRect(&inside, disc), 1);
}

// ---- Map-through -------------------------------------------------------------------------

// Dilation by -2 about (0, 0): lengths are scaled by -2.
TnqErr DilateMinusTwo(RealPoint* in, RealPoint* out, int32_t mode, void*) {
    // Mode 0 maps a single length, carried in x alone; y is not written. A positive mode is the
    // number of points to map.
    if (mode == 0) {
        out->x = in->x * -2;
        return 0;
    }
    for (int32_t i = 0; i < mode; ++i) out[i] = {in[i].x * -2, in[i].y * -2};
    // The points branch returns 3 and the length branch 0, so the caller's result shows which call
    // it came from.
    return 3;
}

TEST_F(CircleTest, MapThroughMapsTheCentreAndTheRadiusAsALength) {
    GObjRef src = Scratch(kKindCircle, {10, 20}, 5);
    GObjRef dst = Scratch(kKindCircle, {0, 0}, 1);
    // The code 3 is handed back, yet the destination is still filled in. The radius 5 is mapped to
    // -10 and stored as 10, and the bounds follow from the new values: the top is -40 - 10 = -50.
    EXPECT_EQ(Circle_MapThrough(src, dst, nullptr, DilateMinusTwo), 3u);
    ExpectPoint(Circle_Data(dst)->centre, {-20, -40});
    EXPECT_NEAR(Circle_Data(dst)->radius, 10, kNear);
    ExpectRect(dst->geomBounds, {-50, -30, -30, -10});
}

// ---- Samples -----------------------------------------------------------------------------

TEST_F(CircleTest, SamplesRecordTheCircleAndHitLikeTheRing) {
    GObjRef circle = Scratch(kKindCircle, {100, 100}, 20);
    uint32_t size = 0;
    Circle_SampleSize(circle, 0, &size);
    EXPECT_EQ(size, sizeof(CircleSample));
    CircleSample sample{};
    // The writer is fetched for the object first and then fills a record of the size reported
    // above. Circle_HitSample later gets only this record, so it must carry everything the test
    // needs.
    Circle_GetSampleWriter(circle, 0)(circle, &sample, nullptr);
    ExpectPoint(sample.centre, {100, 100});
    EXPECT_EQ(sample.radius, 20);
    EXPECT_EQ(sample.exists, 1u);
    ExpectRect(sample.geomBounds, {80, 80, 120, 120});
    const int32_t k = static_cast<int32_t>(std::trunc(Sketch_HitTolerance() + 1));  // w = 1
    struct Case {
        INT_Point pt;
        Bool interior;
        bool hit;
    };
    // The reach ends one pixel earlier than on the live ring: the right bound 120 grown by k is
    // itself outside, so 120 + k - 1 hits and 120 + k misses. The centre is hit only when the
    // interior is asked for.
    const Case cases[] = {
        {{100, 120}, 0, true},
        {{100, 100}, 0, false},
        {{100, 100}, 1, true},
        {{100, static_cast<INT_Coord>(120 + k - 1)}, 0, true},
        {{100, static_cast<INT_Coord>(120 + k)}, 0, false},  // the grown bounds hold it only strictly
    };
    for (const Case& c : cases) EXPECT_EQ(Circle_HitSample(&sample, c.pt, 1, c.interior), c.hit ? 1 : 0);
    // A sample taken while the circle did not exist cannot be hit, even at a point that lies on
    // the recorded ring.
    sample.exists = 0;
    EXPECT_EQ(Circle_HitSample(&sample, {100, 120}, 1, 0), 0);
}

// ---- The circle row of the path classes ------------------------------------------------------

TEST_F(CircleTest, PathRowAnswersAnglesItemsAndTurnFractions) {
    GObjRef circle = CircleThrough({100, 100}, {150, 100});
    const PathClassRow* row = Path_ClassRow(circle);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->parameterItems, 2u);
    EXPECT_EQ(row->rangeKind(circle), kPathRangeClosed);
    double range[2];
    row->range(circle, nullptr, range);
    EXPECT_EQ(range[0], 0.0);
    // Compared exactly: the range ends at this shorter constant, which is slightly larger than the
    // double nearest to a full turn that the export functions divide by further down.
    EXPECT_EQ(range[1], 6.2831853071796);

    struct AngleCase {
        double t;
        RealPoint p;
    };
    const double pi = tnq::kPi;
    // Angles run counter-clockwise on screen while y grows downwards, so the point is (100 + 50
    // cos t, 100 - 50 sin t). A quarter turn therefore lies above the centre, at y = 50.
    const AngleCase angles[] = {{0, {150, 100}}, {pi / 2, {100, 50}}, {pi, {50, 100}}, {3 * pi / 2, {100, 150}}};
    for (const AngleCase& c : angles) {
        RealPoint p;
        Bool exists = 0;
        row->pointAtParameter(circle, &c.t, &p, &exists);
        EXPECT_EQ(exists, 1);
        ExpectPoint(p, c.p, 1e-9);
        PathItems items[2];
        // The items are the cosine and sine of the angle, independent of the radius. That lets a
        // point keep its direction when the circle changes size.
        row->valueToItems(circle, &c.t, items);
        EXPECT_NEAR(items[0], std::cos(c.t), kNear);
        EXPECT_NEAR(items[1], std::sin(c.t), kNear);
    }

    // Values are fractions of a turn: 1.25 is above the centre, -0.25 below.
    struct ValueCase {
        double v;
        RealPoint p;
    };
    for (const ValueCase& c : {ValueCase{1.25, {100, 50}}, ValueCase{-0.25, {100, 150}}, ValueCase{0.5, {50, 100}}}) {
        // Starts at a value the call is not expected to give, so that the 0 below proves the
        // status was written.
        uint32_t status = 9;
        RealPoint p;
        row->pointAtValue(circle, &c.v, &status, &p);
        EXPECT_EQ(status, 0u);
        ExpectPoint(p, c.p, 1e-6);
    }
    uint32_t status = 9;
    RealPoint domain;
    // Without a value the same function reports the domain through the point: x is the lower end,
    // 0, and y the upper end, 1.
    row->pointAtValue(circle, nullptr, &status, &domain);
    EXPECT_EQ(status, 0u);
    ExpectPoint(domain, {0, 1});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A value that is not a number is answered with status 2 instead of a point.
    row->pointAtValue(circle, &nan, &status, &domain);
    EXPECT_EQ(status, 2u);

    // Slots 13 and 14 use the exact turn.
    EXPECT_EQ(row->valueToExport(circle, &pi), pi / 6.283185307179586);
    // Cosine 0 and sine -1 point straight down, an angle of -pi / 2. The export gives 0.75 and not
    // -0.25, so the fraction is brought into the range from 0 to 1.
    const PathItems below[2] = {0.0, -1.0};
    EXPECT_NEAR(row->itemsToExport(circle, below), 0.75, 1e-15);

    double length = 0;
    const double quarter[2] = {0, pi / 2};
    row->lengthBetween(circle, quarter, &length);
    EXPECT_NEAR(length, 50 * pi / 2, 1e-9);
}

TEST_F(CircleTest, ClosestPointGivesTheCounterClockwiseAngleAndTheCentreCase) {
    GObjRef circle = CircleThrough({100, 100}, {150, 100});
    const PathClassRow* row = Path_ClassRow(circle);
    struct Case {
        RealPoint q;
        bool related;
        RealPoint p;
        double t;
    };
    const double pi = tnq::kPi;
    // The query may lie inside or outside the circle; only its direction from the centre matters.
    // (100, 130) is inside and below, and gives 3 pi / 2 rather than -pi / 2. From the centre
    // itself there is no direction: the result is 0, but point, angle and items are still filled
    // in for angle 0.
    const Case cases[] = {
        {{100, 0}, true, {100, 50}, pi / 2},
        {{100, 130}, true, {100, 150}, 3 * pi / 2},
        {{0, 100}, true, {50, 100}, pi},
        {{200, 100}, true, {150, 100}, 0},
        {{110, 90}, true, {100 + 50 / std::sqrt(2.0), 100 - 50 / std::sqrt(2.0)}, pi / 4},
        {{100, 100}, false, {150, 100}, 0},
    };
    for (const Case& c : cases) {
        RealPoint p;
        double t = -1;
        PathItems items[2];
        EXPECT_EQ(row->closestPoint(circle, &c.q, &p, &t, items), c.related ? 1 : 0);
        ExpectPoint(p, c.p, 1e-9);
        EXPECT_NEAR(t, c.t, 1e-9);
        EXPECT_GE(t, 0.0);
        // The upper end is excluded, so the point at angle 0 has one parameter and not two.
        EXPECT_LT(t, 6.2831853071796);
        EXPECT_NEAR(items[0], std::cos(c.t), 1e-9);
        EXPECT_NEAR(items[1], std::sin(c.t), 1e-9);
        double turn = -1;
        row->closestPointValue(circle, &c.q, &p, &turn);
        EXPECT_NEAR(turn, c.t / 6.2831853071796, 1e-12);
    }
}

TEST_F(CircleTest, OrderedArcTakesTheShortWayRound) {
    GObjRef circle = CircleThrough({0, 0}, {10, 0});
    const PathClassRow* row = Path_ClassRow(circle);
    const double deg = tnq::kPi / 180;
    struct Case {
        double a, b;
        double length;
        Bool reversed;
    };
    // The flag is 1 when the short way from a to b runs towards larger angles. From 350 to 10
    // degrees it passes through 0 and is 20 degrees long, so the flag is 1 and the length is 10 *
    // 20 * pi / 180, about 3.49.
    const Case cases[] = {
        {10 * deg, 350 * deg, 10 * 20 * deg, 0},  // 340 the long way: 20 the other, flag flipped
        {350 * deg, 10 * deg, 10 * 20 * deg, 1},
        {10 * deg, 100 * deg, 10 * 90 * deg, 1},
        {100 * deg, 10 * deg, 10 * 90 * deg, 0},
    };
    for (const Case& c : cases) {
        double range[2], length = 0;
        Bool reversed = 9;
        EXPECT_EQ(row->orderedRange(circle, &c.a, &c.b, range, &length, &reversed), 1);
        EXPECT_NEAR(length, c.length, 1e-9);
        EXPECT_EQ(reversed, c.reversed);
        EXPECT_EQ(range[1], 6.2831853071796);
    }
}

TEST_F(CircleTest, EmitsSamplesAroundTheWholeCircleOneStepShortOfAFullTurn) {
    GObjRef circle = CircleThrough({100, 100}, {150, 100});
    const PathClassRow* row = Path_ClassRow(circle);
    Emitted e;
    const double range[2] = {1, 2};  // ignored
    row->emitSamples(circle, 4, range, Collect, &e);
    ASSERT_EQ(e.t.size(), 4u);
    const RealPoint expected[] = {{150, 100}, {100, 50}, {50, 100}, {100, 150}};
    for (int i = 0; i < 4; ++i) {
        ExpectPoint(e.p[i], expected[i], 1e-9);
        // The step is a full turn divided by the count. With 4 samples the last is at three
        // quarters, so the first point is not given a second time at the end.
        EXPECT_NEAR(e.t[i], i * 6.2831853071796 / 4, 1e-12);
    }
    Emitted none;
    row->emitSamples(circle, 0, range, Collect, &none);
    EXPECT_TRUE(none.t.empty());
}

TEST_F(CircleTest, PointsOnTheCircleFollowItAndRandomPointsLandInTheRectangle) {
    GObjRef centre = FreePoint(100, 100);
    GObjRef circle = Construct(kConstraintCircleFromTwoPoints, {centre, FreePoint(150, 100)});
    const double c = std::cos(tnq::kPi / 3), s = std::sin(tnq::kPi / 3);
    // The point is placed by a cosine and a sine, here of 60 degrees, and not by the angle itself.
    // On the circle of radius 50 that is (125, about 56.7).
    GObjRef onCircle = Construct(kConstraintPointOnPath, {circle}, Numbers({c, s}));
    ASSERT_NE(onCircle, nullptr);
    ExpectPoint(At(onCircle), {100 + 50 * c, 100 - 50 * s});
    Drag(centre, 120, 80);  // the radius follows too: the circle still passes (150, 100)
    const double r = std::hypot(30.0, 20.0);
    // The direction of 60 degrees is kept while centre and radius change: with a radius of about
    // 36.06 the point moves to about (138.03, 48.78).
    ExpectPoint(At(onCircle), {120 + r * c, 80 - r * s});
    // A point with one item has no place on a circle.
    GObjRef lacking = Construct(kConstraintPointOnPath, {circle}, Numbers({c}));
    ASSERT_NE(lacking, nullptr);
    EXPECT_EQ(lacking->geomExists, 0);

    const PathClassRow* row = Path_ClassRow(circle);
    // A fixed seed makes the drawn point the same in every run.
    Rand_SetSeed(7);
    // The top of the circle is at 80 - 36.06, about y = 43.94. The rectangle thus holds the arc
    // above y = 60, which spans x from 90 to 150.
    const INT_Rect rect = {35, 80, 60, 160};  // the top of the circle
    PathItems items[2];
    double t = 0;
    RealPoint p;
    row->randomPoint(circle, 1, &rect, items, &t, &p);
    EXPECT_NEAR(Dist(p, {120, 80}), r, 1e-9);
    // The rectangle test works on integer points given as y, x, so the real point is rounded
    // first.
    EXPECT_TRUE(INT_PtInRect({INT_RoundToCoord(p.y), INT_RoundToCoord(p.x)}, &rect));
    EXPECT_NEAR(items[0], std::cos(t), kNear);
    EXPECT_NEAR(items[1], std::sin(t), kNear);
}

TEST_F(CircleTest, EvalGivesTheDerivativeOfThePointAtAngle) {
    GObjRef circle = CircleThrough({10, 20}, {40, 20});
    const PathCurveOps* ops = Path_ClassRow(circle)->curveOps(circle);
    ASSERT_NE(ops, nullptr);
    ASSERT_NE(ops->evaluate, nullptr);
    for (double t : {0.0, 0.7, 2.5, 5.9}) {
        RealPoint p, d, p1, p2;
        EXPECT_EQ(ops->evaluate(circle, &t, &p, &d), 1);
        // The derivative is compared with a central difference over the angle. At t = 0 the point
        // moves straight up, so it should be (0, -30) for this radius of 30.
        const double h = 1e-6, tm = t - h, tp = t + h;
        // The derivative may be left out by passing null, as these two calls need only the points.
        ops->evaluate(circle, &tm, &p1, nullptr);
        ops->evaluate(circle, &tp, &p2, nullptr);
        EXPECT_NEAR(d.x, (p2.x - p1.x) / (2 * h), 1e-5);
        EXPECT_NEAR(d.y, (p2.y - p1.y) / (2 * h), 1e-5);
    }
}

// ---- Line crossings and circle records ---------------------------------------------------------

TEST_F(CircleTest, LineCrossingsGiveBothRootsATangentAndAMiss) {
    GObjRef circle = CircleThrough({0, 0}, {10, 0});
    struct Case {
        RealPoint p0, p1;
        int32_t count;
        RealPoint first;
    };
    // Crossings come in order along the line, so -10 is listed before 10. A tangent counts as two
    // equal roots. The last segment ends at the centre and meets the circle at x = -10 only; the
    // root at x = 10 lies past its end and is dropped.
    const Case cases[] = {
        {{-20, 0}, {20, 0}, 2, {-10, 0}},
        {{-20, -10}, {20, -10}, 2, {0, -10}},         // tangent: one point twice
        {{-20, -10.0003}, {20, -10.0003}, 0, {0, 0}},  // misses by 0.0003
        {{-20, 0}, {0, 0}, 1, {-10, 0}},               // the segment reaches one root
    };
    for (const Case& c : cases) {
        GeomLine line;
        Geom_MakeLine(c.p0, c.p1, &line);
        RealPoint points[2];
        double lineParams[2], angles[2];
        ASSERT_EQ(Circle_LineCrossings(circle, &line, points, lineParams, angles), c.count);
        if (c.count == 0) continue;
        ExpectPoint(points[0], c.first, 1e-6);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_NEAR(Dist(points[i], {0, 0}), 10, 1e-3);
            EXPECT_NEAR(std::cos(angles[i]) * 10, points[i].x, 1e-3);
            // The sine is negated because angles run counter-clockwise while y grows downwards.
            EXPECT_NEAR(-std::sin(angles[i]) * 10, points[i].y, 1e-3);
        }
    }
}

TEST_F(CircleTest, CrossingsWithAPolygonAreListedThroughTheCurveBlock) {
    GObjRef circle = CircleThrough({100, 100}, {150, 100});
    // A square of side 80 about the centre cuts the circle twice per edge.
    GObjRef square = Construct(kConstraintPolygonFromPoints,
                               {FreePoint(60, 60), FreePoint(140, 60), FreePoint(140, 140), FreePoint(60, 140)});
    ASSERT_NE(square, nullptr);
    IsectSolutions* list = Isect_AllocSolutions();
    ASSERT_NE(list, nullptr);
    Isect_FindAll(list, circle, square);
    // Each edge is 40 from the centre, so the circle cuts it 30 to either side of its middle, as
    // 40, 30 and 50 form a right triangle. Half an edge is 40, so both cuts lie on it, giving 8 in
    // all.
    EXPECT_EQ(list->count, 8);
    for (int32_t i = 0; i < list->count; ++i) {
        const IsectSolution& s = list->solutions[i];
        EXPECT_NEAR(Dist(s.point, {100, 100}), 50, 1e-6);
        RealPoint onCircle;
        Bool exists = 0;
        // tA must be the angle on the circle, the first curve passed in, and lead back to the
        // listed point; tB belongs to the polygon.
        Circle_PointAtAngle(circle, &s.tA, &onCircle, &exists);
        ExpectPoint(onCircle, s.point, 1e-6);
        if (i > 0) {
            EXPECT_LE(list->solutions[i - 1].tB, s.tB);  // a closed first curve: sorted along the polygon
        }
    }
    // The list was allocated by this test, which therefore has to release it.
    Isect_FreeSolutions(list);
}

TEST_F(CircleTest, CircleRecordsComeFromCirclesAndCurvedArcsOnly) {
    GeomCircle record;
    Geom_MakeCircleRecord({1, 2}, &record, 3);
    EXPECT_EQ(record.isArc, 0);
    EXPECT_EQ(record.orientation, 1);
    EXPECT_EQ(record.radius, 3);

    GObjRef disc = Scratch(kKindCircleInterior, {5, 6}, 7);
    ASSERT_EQ(Circle_GetRecord(disc, &record), 1);
    ExpectPoint(record.centre, {5, 6});
    EXPECT_EQ(record.radius, 7);
    EXPECT_EQ(record.isArc, 0);

    GObjRef arc = Arc3({100, 200}, {200, 300}, {300, 200});  // counter-clockwise on screen
    // The same record is used again after the disc, so isArc has to be set anew. An arc also
    // carries its span, and running counter-clockwise on screen gives orientation -1.
    ASSERT_EQ(Circle_GetRecord(arc, &record), 1);
    EXPECT_EQ(record.isArc, 1);
    EXPECT_EQ(record.orientation, -1);
    EXPECT_EQ(record.spanStart, Arc_Data(arc)->pseudoStart);
    EXPECT_EQ(record.spanEnd, Arc_Data(arc)->pseudoEnd);

    GObjRef straightArc = Arc3({0, 0}, {10, 10}, {20, 20});
    // A marker no real radius could equal: three points on one line have no circle, and a refused
    // call must leave the record as it was.
    record.radius = -1;
    EXPECT_EQ(Circle_GetRecord(straightArc, &record), 0);
    EXPECT_EQ(record.radius, -1);
    EXPECT_EQ(Circle_GetRecord(FreePoint(0, 0), &record), 0);
}

}  // namespace
}  // namespace circlearc_test
