/*
 * Checks the engine's plane geometry against tables of cases worked by hand: pseudo-angles,
 * clipping, ray exits, points against lines, and crossings of lines and circles. A typical test
 * builds its input with the short helpers, calls the engine, compares the yes or no answer and
 * then the results. Coordinates are the screen's, with y growing downward, and signs and sides
 * have to be read that way. Where a call may answer no, several tests first fill the outputs with
 * odd values to see that they stay untouched. The tests share constants and helpers but no
 * changing state, so they can run in any order.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/base/constants.h"
#include "engine/base/geom.h"

namespace {

using tnq::kHalfPi;
using tnq::kPi;

// Default slack for computed coordinates. Tests that need exact values use EXPECT_EQ or pass a
// tolerance of 0.
constexpr double kNear = 1e-9;
const double kHalfRoot2 = std::sqrt(0.5);

RealPoint RP(double x, double y) { return RealPoint{x, y}; }

// The order is top, left, bottom, right, so y comes before x, the opposite of RP.
INT_Rect R(int top, int left, int bottom, int right) {
    return INT_Rect{static_cast<INT_Coord>(top), static_cast<INT_Coord>(left), static_cast<INT_Coord>(bottom),
                    static_cast<INT_Coord>(right)};
}

// The tests get dx, dy and slope from the engine's own Geom_MakeLine, so a fault there would show
// in many tests below. MakeLine checks it directly.
GeomLine L(RealPoint p0, RealPoint p1) {
    GeomLine line;
    Geom_MakeLine(p0, p1, &line);
    return line;
}

// The 0 after the radius marks a full circle, and the two span fields then stay at zero.
GeomCircle Circle(RealPoint centre, double radius, int orientation = 1) {
    return GeomCircle{centre, radius, 0, orientation, 0.0, 0.0};
}

// The span is given in pseudo-angles, not radians. Its end may pass 8 when the arc crosses
// direction 0, as in 7 to 9.
GeomCircle Arc(RealPoint centre, double radius, double spanStart, double spanEnd, int orientation = 1) {
    return GeomCircle{centre, radius, 1, orientation, spanStart, spanEnd};
}

// With a tolerance of 0 this demands equality, which is how untouched or copied points are
// checked.
void ExpectPoint(RealPoint p, double x, double y, double tolerance = kNear) {
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}

// ---- Basics ---------------------------------------------------------------

TEST(GeomBasics, PseudoAngleQuadrantsAndCentre) {
    // A full turn is 8 units, starting at +x and growing toward +y, with 2 for each quarter.
    // Within an eighth the value follows the ratio of the sides: (2, 1) gives 1/2 = 0.5, (-2, 1)
    // gives 4 - 0.5 = 3.5 and (2, -1) gives 8 - 0.5 = 7.5. The centre itself, which has no
    // direction, answers 0.
    struct Case {
        double dx, dy, expected;
    };
    const Case cases[] = {
        {1, 0, 0},   {2, 1, 0.5}, {1, 1, 1},   {0, 1, 2},   {-1, 1, 3},  {-2, 1, 3.5}, {-1, 0, 4},
        {-2, -1, 4.5}, {-1, -1, 5}, {0, -1, 6}, {1, -1, 7}, {2, -1, 7.5}, {0, 0, 0},
    };
    const RealPoint centre = RP(10, 20);
    for (const Case& c : cases) {
        const double a = Geom_PseudoAngle(centre, RP(centre.x + c.dx, centre.y + c.dy));
        // Exact comparison is possible because every ratio in the table is 0, 0.5 or 1.
        EXPECT_EQ(a, c.expected) << c.dx << "," << c.dy;
    }
}

TEST(GeomBasics, PseudoAngleSpan) {
    struct Case {
        double angle, start, end;
        bool inside;
    };
    // Both forms of an angle count: 0.5 is also 8.5, which lies in 7 to 9, while 1.5 becomes 9.5
    // and falls outside. The end of the span belongs to it, as 3.0 in 1 to 3 shows.
    const Case cases[] = {
        {2.0, 1.0, 3.0, true}, {0.5, 1.0, 3.0, false}, {3.0, 1.0, 3.0, true},
        {0.5, 7.0, 9.0, true},  // a span across direction 0
        {7.5, 7.0, 9.0, true},  {6.0, 7.0, 9.0, false}, {1.5, 7.0, 9.0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Geom_PseudoAngleInSpan(c.angle, c.start, c.end), c.inside) << c.angle;
}

TEST(GeomBasics, FracPartGcdOrderPair) {
    // The part above the floor, so it is never negative here: -2.75 lies 0.25 above -3.
    const double fracCases[][2] = {{-0.25, 0.75}, {-1.0, 0.0}, {2.5, 0.5}, {0.3, 0.3}, {-2.75, 0.25}, {0.0, 0.0}};
    for (const auto& c : fracCases) EXPECT_DOUBLE_EQ(Geom_FracPart(c[0]), c[1]) << c[0];

    // A zero on either side answers 0, not the other number. The result can be negative: INT32_MIN
    // with itself gives INT32_MIN, whose positive value does not fit. INT32_MIN with -1 is special
    // because that remainder overflows in C++.
    const int32_t gcdCases[][3] = {
        {12, 18, 6}, {18, 12, 6}, {-4, 6, 2}, {7, 13, 1}, {0, 5, 0}, {5, 0, 0},
        {INT32_MIN, INT32_MIN, INT32_MIN}, {INT32_MIN, -1, -1},  // no overflow in the remainder
    };
    for (const auto& c : gcdCases) EXPECT_EQ(Geom_Gcd(c[0], c[1]), c[2]) << c[0] << "," << c[1];

    double swapped[2] = {2, 1}, ordered[2] = {1, 2}, same[2] = {1, 1};
    // The answer says that the two values differ, not that they were exchanged: {1, 2} is left as
    // it is and still answers true, while {1, 1} answers false.
    EXPECT_TRUE(Geom_OrderPair(swapped));
    EXPECT_EQ(swapped[0], 1);
    EXPECT_EQ(swapped[1], 2);
    EXPECT_TRUE(Geom_OrderPair(ordered));
    EXPECT_FALSE(Geom_OrderPair(same));
    EXPECT_TRUE(Geom_PointsEqual(RP(1, 2), RP(1, 2)));
    EXPECT_FALSE(Geom_PointsEqual(RP(1, 2), RP(2, 1)));
}

// ---- Clipping and rays ----------------------------------------------------

TEST(GeomClip, ClipSegmentToRect) {
    // The clipped segment keeps its direction: from (15, 5) to (5, 5) the first point moves to
    // (10, 5) and stays first. A segment of no length is kept if its point lies inside.
    const INT_Rect r = R(0, 0, 10, 10);
    struct Case {
        RealPoint p0, p1;
        bool kept;
        RealPoint q0, q1;
    };
    const Case cases[] = {
        {RP(-5, 5), RP(15, 5), true, RP(0, 5), RP(10, 5)},
        {RP(2, 2), RP(8, 8), true, RP(2, 2), RP(8, 8)},
        {RP(-10, -10), RP(20, 20), true, RP(0, 0), RP(10, 10)},
        {RP(15, 5), RP(5, 5), true, RP(10, 5), RP(5, 5)},
        {RP(-5, -5), RP(-1, 20), false, {}, {}},
        {RP(-5, 20), RP(15, 20), false, {}, {}},  // parallel to the bottom, below it
        {RP(3, 3), RP(3, 3), true, RP(3, 3), RP(3, 3)},
        {RP(20, 3), RP(20, 3), false, {}, {}},
    };
    for (const Case& c : cases) {
        // The call moves the points it is given, so it works on copies and the table keeps the
        // originals for the failure text.
        RealPoint p0 = c.p0, p1 = c.p1;
        ASSERT_EQ(Geom_ClipSegmentToRect(&p0, &p1, &r), c.kept) << c.p0.x << "," << c.p0.y;
        // What a rejected segment's points hold afterwards is left open, so callers should not
        // read them.
        if (!c.kept) continue;
        ExpectPoint(p0, c.q0.x, c.q0.y);
        ExpectPoint(p1, c.q1.x, c.q1.y);
    }
}

TEST(GeomClip, RayExitPoint) {
    const INT_Rect r = R(0, 0, 100, 100);
    struct Case {
        RealPoint p0, p1;
        bool onRect;
        RealPoint exit;
    };
    // The ray starts at p0 and goes through p1. From (50, 50) with slope 0.5 it reaches x = 100 at
    // y = 50 + 50 x 0.5 = 75. With slope -10 it reaches y = 0 first, 5 to the right, at (55, 0).
    const Case cases[] = {
        {RP(50, 50), RP(60, 55), true, RP(100, 75)},
        {RP(50, 50), RP(40, 50), true, RP(0, 50)},    // horizontal, to the left
        {RP(50, 50), RP(50, 40), true, RP(50, 0)},    // vertical, up
        {RP(50, 50), RP(51, 40), true, RP(55, 0)},    // steep: leaves through the top
        {RP(50, 150), RP(60, 150), false, RP(100, 150)},
    };
    for (const Case& c : cases) {
        RealPoint exit;
        EXPECT_EQ(Geom_RayExitPoint(c.p0, c.p1, &r, &exit), c.onRect);
        // Checked for a false answer too: the ray at y = 150 misses the rectangle, yet the point
        // (100, 150) where it reaches the side's extension is still written.
        ExpectPoint(exit, c.exit.x, c.exit.y);
    }
    // Two equal points give no direction. This is the false answer that writes nothing, so false
    // alone does not tell a caller whether the point was set.
    RealPoint untouched = RP(-1, -1);
    EXPECT_FALSE(Geom_RayExitPoint(RP(5, 5), RP(5, 5), &r, &untouched));
    ExpectPoint(untouched, -1, -1, 0);
}

TEST(GeomClip, RayExitPointIntRoundsAndClamps) {
    const INT_Rect small = R(0, 0, 100, 100);
    const INT_Rect wide = R(-100, -100, 100, 100);
    const INT_Rect whole = R(-32768, -32768, 32767, 32767);
    struct Case {
        RealPoint p0, p1;
        const INT_Rect* r;
        bool onRect;
        int x, y;
    };
    // The result is rounded and kept within -30000 to 30000, and a clamped exit still answers
    // true. The ray at y = 0.4 would leave at x = 32767, so it reports (30000, 0).
    const Case cases[] = {
        {RP(10, 20.5), RP(5, 20.5), &small, true, 0, 21},      // halves away from zero
        {RP(10, -20.5), RP(5, -20.5), &wide, true, -100, -21},
        {RP(0, 0.4), RP(1, 0.4), &whole, true, 30000, 0},      // the edge lies past the clamp
        {RP(0, 0), RP(-1, -1), &whole, true, -30000, -30000},
        {RP(50, 50), RP(60, 55), &small, true, 100, 75},
    };
    for (const Case& c : cases) {
        // The caller supplies the slope. A vertical ray would pass 0, which also avoids dividing
        // by zero.
        const double slope = c.p1.x != c.p0.x ? (c.p1.y - c.p0.y) / (c.p1.x - c.p0.x) : 0.0;
        INT_Point out;
        EXPECT_EQ(Geom_RayExitPointInt(c.p0, c.p1, slope, c.r, &out), c.onRect);
        EXPECT_EQ(out.x, c.x);
        EXPECT_EQ(out.y, c.y);
    }
    INT_Point untouched = {7, 7};
    EXPECT_FALSE(Geom_RayExitPointInt(RP(3, 3), RP(3, 3), 0.0, &small, &untouched));
    EXPECT_EQ(untouched.x, 7);
}

// ---- Point against line ---------------------------------------------------

TEST(GeomRelate, RelatePointToLine) {
    // The line runs from b = (0, 0) toward a = (10, 0).
    const RealPoint a = RP(10, 0), b = RP(0, 0);
    // The angle is measured at b, from the direction of a to that of p. The parameter is how far
    // along from b to a the foot of p lies: 20 of 10 gives 2.0, and behind b it turns negative.
    // The clockwise angle has the opposite sign, except that 0 and pi stay as they are.
    struct Case {
        RealPoint p;
        int side;
        double angle, clockwise, param, cosine, sine;
    };
    const Case cases[] = {
        {RP(20, 0), 0, 0.0, 0.0, 2.0, 1.0, 0.0},           // beyond a
        {RP(-5, 0), 0, kPi, kPi, -0.5, -1.0, 0.0},         // behind b: pi, never -pi
        {RP(5, 5), 1, kPi / 4, -kPi / 4, 0.5, kHalfRoot2, kHalfRoot2},
        {RP(5, -5), -1, -kPi / 4, kPi / 4, 0.5, kHalfRoot2, -kHalfRoot2},
        {RP(0, 5), 1, kHalfPi, -kHalfPi, 0.0, 0.0, 1.0},
        {RP(0, -5), -1, -kHalfPi, kHalfPi, 0.0, 0.0, -1.0},
        {RP(-5, 5), 1, 3 * kPi / 4, -3 * kPi / 4, -0.5, -kHalfRoot2, kHalfRoot2},
        {RP(-5, -5), -1, -3 * kPi / 4, 3 * kPi / 4, -0.5, -kHalfRoot2, -kHalfRoot2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        double angle, param, cosine, sine, clockwise;
        int32_t side;
        // All five outputs are asked for here; the next test passes null for those it does not
        // want.
        ASSERT_TRUE(Geom_RelatePointToLine(a, b, c.p, &angle, &param, &cosine, &sine, &side));
        EXPECT_EQ(side, c.side);
        EXPECT_NEAR(angle, c.angle, 1e-12);
        EXPECT_NEAR(param, c.param, 1e-12);
        EXPECT_NEAR(cosine, c.cosine, 1e-12);
        EXPECT_NEAR(sine, c.sine, 1e-12);
        ASSERT_TRUE(Geom_ClockwiseAngleToPoint(a, b, c.p, &clockwise));
        EXPECT_NEAR(clockwise, c.clockwise, 1e-12);
        // On the line itself the angle must be exactly 0 or pi, without rounding error, so these
        // cases are compared again without tolerance.
        if (c.side == 0) {
            EXPECT_EQ(angle, c.angle);  // exactly the engine's 0 and pi
            EXPECT_EQ(clockwise, c.angle);
        }
    }
}

TEST(GeomRelate, DegenerateInputAnswersFalse) {
    // The value 7 is no possible result here, so finding it again proves that an output was not
    // written.
    double angle = 7, param = 7;
    int32_t side = 7;
    // p at b: no angle.
    EXPECT_FALSE(Geom_RelatePointToLine(RP(10, 0), RP(0, 0), RP(0, 0), &angle, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(angle, 7);
    // a = b: no parameter, though the side is given first.
    EXPECT_FALSE(Geom_RelatePointToLine(RP(1, 1), RP(1, 1), RP(5, 5), nullptr, &param, nullptr, nullptr, &side));
    EXPECT_EQ(param, 7);
    EXPECT_EQ(side, 0);
    // Asked only for the side, a degenerate line still answers.
    EXPECT_TRUE(Geom_RelatePointToLine(RP(1, 1), RP(1, 1), RP(5, 5), nullptr, nullptr, nullptr, nullptr, &side));
    EXPECT_FALSE(Geom_ClockwiseAngleToPoint(RP(1, 1), RP(1, 1), RP(5, 5), &angle));
}

TEST(GeomRelate, ProjectPointOnLine) {
    const RealPoint origin = RP(0, 0);
    struct Case {
        RealPoint p;
        bool clampStart, clampEnd;
        double dx, dy, t;
        RealPoint foot;
    };
    // The parameter is the dot product over the squared length: (0, 4) on direction (2, 2) gives 8
    // / 8 = 1, with its foot at (2, 2). The two flags limit one end each, so (15, 3) gives 1.0
    // with the end limited but 1.5 with just the start limited. A zero direction answers 0 and the
    // origin.
    const Case cases[] = {
        {RP(5, 3), true, true, 10, 0, 0.5, RP(5, 0)},
        {RP(-5, 3), true, false, 10, 0, 0.0, RP(0, 0)},
        {RP(-5, 3), false, false, 10, 0, -0.5, RP(-5, 0)},
        {RP(15, 3), false, true, 10, 0, 1.0, RP(10, 0)},
        {RP(15, 3), true, false, 10, 0, 1.5, RP(15, 0)},
        {RP(0, 4), false, false, 2, 2, 1.0, RP(2, 2)},
        {RP(5, 3), false, false, 0, 0, 0.0, RP(0, 0)},  // no direction
    };
    for (const Case& c : cases) {
        RealPoint foot;
        EXPECT_DOUBLE_EQ(Geom_ProjectPointOnLine(c.p, &foot, origin, c.clampStart, c.clampEnd, c.dx, c.dy), c.t);
        ExpectPoint(foot, c.foot.x, c.foot.y);
    }
}

TEST(GeomRelate, PointNearLineUsesPickToleranceAndPen) {
    const RealPoint segment[2] = {RP(0, 0), RP(10, 0)};
    struct Case {
        double tolerance;  // the sketch's hit tolerance: its pick magnetism over its scale
        int32_t penWidth;
        int x, y;
        bool near;
    };
    // The distance must be below trunc(tolerance + (pen + 1) / 2), with the pen part in whole
    // numbers. For tolerance 2 and pen 4 that is 2 + 2 = 4, so a point 3 away is near. At the
    // limit itself the answer is no.
    const Case cases[] = {
        {2, 1, 5, 2, true},     // tolerance 2 + 1
        {2, 1, 5, 3, false},    // strictly inside
        {2, 1, 5, -2, true},
        {2, 1, 100, 2, true},   // the infinite line
        {2, 4, 5, 3, true},     // (4 + 1) / 2 = 2
        {5, 0, 5, 4, true},     // (0 + 1) / 2 = 0
        {5, 0, 5, 5, false},
        {4.5, 1, 5, 4, true},   // trunc(4.5 + 1) = 5
        {4.5, 1, 5, 5, false},
    };
    for (const Case& c : cases) {
        // INT_Point takes y first, so the order of the initialisers matters.
        const INT_Point p = {static_cast<INT_Coord>(c.y), static_cast<INT_Coord>(c.x)};
        EXPECT_EQ(Geom_PointNearLine(p, segment, c.penWidth, c.tolerance), c.near)
            << c.x << "," << c.y << " pen " << c.penWidth << " tolerance " << c.tolerance;
    }
}

TEST(GeomRelate, SnapDirection15) {
    const RealPoint anchor = RP(100, 100);
    const double kDegree = tnq::kDegreesToRadians, distance = 50;
    // Points at a fixed distance of 50 from the anchor, so a snapped point can be compared with
    // the one at the snapped angle.
    auto at = [&](double degrees) {
        return RP(anchor.x + distance * std::cos(degrees * kDegree), anchor.y + distance * std::sin(degrees * kDegree));
    };
    struct Case {
        double degrees;
        bool onlyX, onlyY;
        double snappedDegrees;
    };
    // Directions go to the nearest multiple of 15 degrees: 22 is 7 from 15 and 8 from 30, so it
    // becomes 15. The two flags mark cases that land on an axis.
    const Case cases[] = {
        {44, false, false, 45}, {-44, false, false, -45}, {22, false, false, 15}, {91, true, false, 90},
        {-89, true, false, -90}, {1, false, true, 0},     {179, false, true, 180}, {-179, false, true, -180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const RealPoint before = at(c.degrees);
        RealPoint p = before;
        Geom_SnapDirection15(anchor, &p);
        // On an axis one coordinate is copied from the anchor and the other is left alone, so the
        // distance shrinks slightly: at 91 degrees y stays 100 + 50 sin 91, about 149.99. Off the
        // axes the distance of 50 is kept.
        if (c.onlyX) {
            EXPECT_EQ(p.x, anchor.x);
            EXPECT_EQ(p.y, before.y);
        } else if (c.onlyY) {
            EXPECT_EQ(p.x, before.x);
            EXPECT_EQ(p.y, anchor.y);
        } else {
            const RealPoint expected = at(c.snappedDegrees);
            ExpectPoint(p, expected.x, expected.y);
        }
    }
    // A point on the anchor has no direction to snap and must not move.
    RealPoint same = anchor;
    Geom_SnapDirection15(anchor, &same);
    ExpectPoint(same, anchor.x, anchor.y, 0);
}

// ---- Straight objects -----------------------------------------------------

TEST(GeomLines, MakeLine) {
    const GeomLine line = L(RP(1, 2), RP(4, 8));
    EXPECT_EQ(line.dx, 3);
    EXPECT_EQ(line.dy, 6);
    EXPECT_EQ(line.slope, 2);
    const GeomLine vertical = L(RP(1, 2), RP(1, 8));
    EXPECT_EQ(vertical.dx, 0);
    // A vertical line stores slope 0, the same as a horizontal one, so code that reads the slope
    // has to look at dx first.
    EXPECT_EQ(vertical.slope, 0);
}

TEST(GeomLines, IntersectLines) {
    // The two segments share the end point p; with these values the crossing
    // computes to t = 1.0000000000000002 on both.
    const RealPoint a = RP(-97.4, 67.5), p = RP(-48.1, -53.1), q = RP(99.1, -5.9);
    // A segment accepts parameters from 0 to 1, a ray from 0 up, and a line accepts them all. From
    // (5, 5) toward (5, 1) the crossing at y = 0 needs 5 / 4 = 1.25, so the ray meets it and the
    // segment does not. Turned round, the parameter is -0.25 and the ray misses as well.
    struct Case {
        GeomLine l1;
        int32_t shape1;
        GeomLine l2;
        int32_t shape2;
        bool meets;
        RealPoint point;
        double t1, t2;
    };
    const Case cases[] = {
        {L(RP(0, 0), RP(10, 10)), kGeomShapeSegment, L(RP(0, 10), RP(10, 0)), kGeomShapeSegment, true, RP(5, 5), 0.5, 0.5},
        {L(a, p), kGeomShapeSegment, L(q, p), kGeomShapeSegment, true, p, 1.0, 1.0},  // clamped onto p
        {L(RP(0, 0), RP(10, 0)), kGeomShapeSegment, L(RP(0, 1), RP(10, 1)), kGeomShapeLine, false, {}, 0, 0},
        {L(RP(0, 0), RP(10, 0)), kGeomShapeRay, L(RP(-5, -5), RP(-5, 5)), kGeomShapeSegment, false, {}, 0, 0},
        {L(RP(0, 0), RP(10, 0)), kGeomShapeLine, L(RP(-5, -5), RP(-5, 5)), kGeomShapeSegment, true, RP(-5, 0), -0.5, 0.5},
        {L(RP(0, 0), RP(10, 0)), kGeomShapeSegment, L(RP(20, -5), RP(20, 5)), kGeomShapeSegment, false, {}, 0, 0},
        {L(RP(0, 0), RP(10, 0)), kGeomShapeRay, L(RP(20, -5), RP(20, 5)), kGeomShapeSegment, true, RP(20, 0), 2.0, 0.5},
        {L(RP(0, 0), RP(10, 0)), kGeomShapeLine, L(RP(5, 5), RP(5, 1)), kGeomShapeSegment, false, {}, 0, 0},
        {L(RP(0, 0), RP(10, 0)), kGeomShapeLine, L(RP(5, 5), RP(5, 1)), kGeomShapeRay, true, RP(5, 0), 0.5, 1.25},
        {L(RP(0, 0), RP(10, 0)), kGeomShapeLine, L(RP(5, 1), RP(5, 5)), kGeomShapeRay, false, {}, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        RealPoint point = RP(-1, -1);
        // -9 is no parameter of any case, so a miss that wrote its outputs would show.
        double params[2] = {-9, -9};
        ASSERT_EQ(Geom_IntersectLines(&c.l1, c.shape1, &c.l2, c.shape2, &point, params), c.meets);
        if (!c.meets) {
            EXPECT_EQ(params[0], -9);  // untouched
            continue;
        }
        ExpectPoint(point, c.point.x, c.point.y);
        EXPECT_NEAR(params[0], c.t1, 1e-12);
        EXPECT_NEAR(params[1], c.t2, 1e-12);
    }
    // The clamp is exact in the parameters; the point is p0 + 1·d.
    const GeomLine l1 = L(a, p), l2 = L(q, p);
    RealPoint point;
    double params[2];
    ASSERT_TRUE(Geom_IntersectLines(&l1, kGeomShapeSegment, &l2, kGeomShapeSegment, &point, params));
    // Exact equality, since the table's tolerance of 1e-12 would let the unclamped
    // 1.0000000000000002 through.
    EXPECT_EQ(params[0], 1.0);
    EXPECT_EQ(params[1], 1.0);
    // Repeats the sum p0 + 1·d in the same order of operations. In floating point that need not
    // equal p.x, so comparing with p itself could fail.
    EXPECT_EQ(point.x, a.x + (p.x - a.x));
    EXPECT_EQ(point.y, a.y + (p.y - a.y));
}

TEST(GeomLines, LinesShareEndpoint) {
    struct Case {
        GeomLine l1;
        int32_t shape1;
        GeomLine l2;
        int32_t shape2;
        bool shares;
        RealPoint far1, shared, far2;
    };
    // The first point counts as an end for every shape shown, even a line. The second counts for a
    // segment alone: a ray or a line runs on through it, so sharing (1, 0) there answers false.
    // The far points are the other ends, in the order of the arguments.
    const Case cases[] = {
        {L(RP(0, 0), RP(1, 0)), kGeomShapeSegment, L(RP(0, 0), RP(0, 1)), kGeomShapeSegment, true, RP(1, 0), RP(0, 0), RP(0, 1)},
        {L(RP(0, 0), RP(1, 0)), kGeomShapeSegment, L(RP(2, 2), RP(1, 0)), kGeomShapeSegment, true, RP(0, 0), RP(1, 0), RP(2, 2)},
        {L(RP(0, 0), RP(1, 0)), kGeomShapeRay, L(RP(2, 2), RP(1, 0)), kGeomShapeSegment, false, {}, {}, {}},
        {L(RP(0, 0), RP(1, 0)), kGeomShapeSegment, L(RP(2, 2), RP(1, 0)), kGeomShapeLine, false, {}, {}, {}},
        {L(RP(3, 3), RP(1, 0)), kGeomShapeLine, L(RP(3, 3), RP(5, 0)), kGeomShapeRay, true, RP(1, 0), RP(3, 3), RP(5, 0)},
        {L(RP(0, 0), RP(1, 0)), kGeomShapeSegment, L(RP(1, 1), RP(0, 1)), kGeomShapeSegment, false, {}, {}, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        RealPoint far1, shared, far2;
        ASSERT_EQ(Geom_LinesShareEndpoint(&c.l1, c.shape1, &c.l2, c.shape2, &far1, &shared, &far2), c.shares);
        if (!c.shares) continue;
        // Tolerance 0, because these points are copied from the input and not computed.
        ExpectPoint(far1, c.far1.x, c.far1.y, 0);
        ExpectPoint(shared, c.shared.x, c.shared.y, 0);
        ExpectPoint(far2, c.far2.x, c.far2.y, 0);
    }
}

TEST(GeomLines, RayHitPolygonVertices) {
    const RealPoint square[] = {RP(0, 0), RP(10, 0), RP(10, 10), RP(0, 10)};
    const INT_Rect bounds = R(0, 0, 10, 10);
    struct Case {
        RealPoint p0, p1;
        int n;
        bool hits;
        RealPoint point;
    };
    // The vertex list has no repeated first point, and the edge from the last vertex back to the
    // first is implied: the ray from (-5, 5) meets that edge at (0, 5). The far side at (10, 5) is
    // a hit too, but a more distant one.
    const Case cases[] = {
        {RP(5, 5), RP(6, 5), 4, true, RP(10, 5)},
        {RP(5, 5), RP(5, 6), 4, true, RP(5, 10)},
        {RP(-5, 5), RP(0, 5), 4, true, RP(0, 5)},    // the nearest of two edges
        {RP(0, 5), RP(1, 5), 4, true, RP(10, 5)},    // a hit at the ray's start does not count
        {RP(20, 5), RP(30, 5), 4, false, {}},        // pointing away
        {RP(5, 50), RP(6, 50), 4, false, {}},        // its exit misses the bounds
        {RP(5, 5), RP(6, 5), 0, false, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const GeomLine ray = L(c.p0, c.p1);
        RealPoint point = RP(-1, -1);
        // The bounds allow an early no when the ray does not leave through them, and a polygon of
        // no vertices also answers no.
        ASSERT_EQ(Geom_RayHitPolygonVertices(&ray, square, c.n, &bounds, &point), c.hits);
        if (c.hits) ExpectPoint(point, c.point.x, c.point.y);
        else ExpectPoint(point, -1, -1, 0);
    }
}

// ---- Circles --------------------------------------------------------------

TEST(GeomCircles, LineCircleSelectorTimesOrientation) {
    struct Case {
        RealPoint p0, p1;
        int32_t selector, orientation;
        double x;
    };
    // The product of selector and orientation chooses the root: +1 takes the smaller parameter
    // along the line and -1 the larger. Reversing the circle exchanges the two points, and so does
    // reversing the line, where the smaller parameter lies at x = 10.
    const Case cases[] = {
        {RP(-20, 0), RP(20, 0), 1, 1, -10},  {RP(-20, 0), RP(20, 0), -1, 1, 10},
        {RP(-20, 0), RP(20, 0), 1, -1, 10},  {RP(-20, 0), RP(20, 0), -1, -1, -10},
        {RP(20, 0), RP(-20, 0), 1, 1, 10},   // the smaller parameter of the reversed line
    };
    for (const Case& c : cases) {
        const GeomLine line = L(c.p0, c.p1);
        const GeomCircle circle = Circle(RP(0, 0), 10, c.orientation);
        RealPoint point;
        ASSERT_TRUE(Geom_IntersectLineCircle(&line, kGeomShapeLine, &circle, c.selector, &point, nullptr));
        ExpectPoint(point, c.x, 0);
    }
}

TEST(GeomCircles, LineCircleRootsParamsAndAngles) {
    const GeomCircle circle = Circle(RP(0, 0), 10);
    struct Case {
        RealPoint p0, p1;
        int32_t shape, selector;
        bool meets;
        RealPoint point;
        double t, angle;
    };
    const double s = 10 * kHalfRoot2;
    // The first parameter is the position on the line: from -20 to 20, x = -10 is 10 / 40 = 0.25.
    // The second is the angle on the circle in radians with y turned upward, so (0, 10), which is
    // below the centre on screen, gives 3 pi / 2. A segment may fall short by up to 5e-5, and its
    // parameter is then reported above 1, not clamped.
    const Case cases[] = {
        {RP(-20, 0), RP(20, 0), kGeomShapeLine, 1, true, RP(-10, 0), 0.25, kPi},
        {RP(-20, 0), RP(20, 0), kGeomShapeLine, -1, true, RP(10, 0), 0.75, 0.0},
        {RP(0, 20), RP(0, -20), kGeomShapeSegment, 1, true, RP(0, 10), 0.25, 3 * kHalfPi},  // vertical
        {RP(0, 20), RP(0, -20), kGeomShapeSegment, -1, true, RP(0, -10), 0.75, kHalfPi},
        {RP(-20, -20), RP(20, 20), kGeomShapeLine, 1, true, RP(-s, -s), 0.5 - s / 40, 0.75 * kPi},  // slope 1
        {RP(-20, 0), RP(-15, 0), kGeomShapeSegment, 1, false, {}, 0, 0},     // segment ends before the circle
        {RP(-20, 0), RP(-15, 0), kGeomShapeRay, 1, true, RP(-10, 0), 2.0, kPi},
        {RP(-20, 0), RP(-10.00001, 0), kGeomShapeSegment, 1, true, RP(-10, 0), 10 / 9.99999, kPi},  // past p1 within 5e-5
        {RP(0, 0), RP(1, 0), kGeomShapeRay, 1, false, {}, 0, 0},              // root behind the start
        {RP(0, 0), RP(1, 0), kGeomShapeRay, -1, true, RP(10, 0), 10.0, 0.0},
        {RP(0, 0), RP(0, 0), kGeomShapeLine, 1, false, {}, 0, 0},             // no direction
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const GeomLine line = L(c.p0, c.p1);
        RealPoint point = RP(-1, -1);
        double params[2] = {-9, -9};
        ASSERT_EQ(Geom_IntersectLineCircle(&line, c.shape, &circle, c.selector, &point, params), c.meets);
        if (!c.meets) {
            ExpectPoint(point, -1, -1, 0);
            continue;
        }
        ExpectPoint(point, c.point.x, c.point.y);
        EXPECT_NEAR(params[0], c.t, 1e-9);
        EXPECT_NEAR(params[1], c.angle, 1e-9);
        // The angle must lie in one full turn from 0, with 2 pi itself excluded.
        EXPECT_GE(params[1], 0.0);
        EXPECT_LT(params[1], tnq::kTwoPi);
    }
}

TEST(GeomCircles, LineCircleSteepLineSolvesForY) {
    const GeomCircle circle = Circle(RP(3, -2), 10);
    // x changes by 0.5 while y changes by 40, so the roots are well separated in y and close
    // together in x. They lie near y = -11.57 and y = 7.64, one on each side of the centre's y of
    // -2.
    const GeomLine line = L(RP(0, -20), RP(0.5, 20));  // slope 80
    for (int32_t selector : {1, -1}) {
        RealPoint point;
        double params[2];
        ASSERT_TRUE(Geom_IntersectLineCircle(&line, kGeomShapeLine, &circle, selector, &point, params));
        // The crossings have no neat coordinates, so the test checks what must hold: the distance
        // from the centre is 10, and the point and its parameter agree with the line.
        EXPECT_NEAR(std::hypot(point.x - 3, point.y + 2), 10, 1e-9);                    // on the circle
        EXPECT_NEAR(point.x, line.p0.x + (point.y - line.p0.y) * line.dx / line.dy, 1e-9);  // on the line
        EXPECT_NEAR(point.y, line.p0.y + params[0] * line.dy, 1e-9);
        // y grows along this line, so selector 1, the smaller parameter, has to give the upper
        // point.
        EXPECT_EQ(point.y < -2, selector == 1);
    }
}

TEST(GeomCircles, LineCircleExistenceBand) {
    // Tangent within 0.0002 gives one point for both selectors; missing by
    // 0.0003 gives none.  Horizontal lines take the slope branch, vertical
    // lines their own.
    const GeomCircle circle = Circle(RP(0, 0), 10);
    struct Case {
        RealPoint p0, p1;
        bool meets;
        RealPoint point;
    };
    // At y = 9.9999 the line really cuts the circle twice, at x of about -0.045 and 0.045, but
    // within the band both are merged into the middle point. The reported point lies on the line
    // and so can be off the circle by up to the band.
    const Case cases[] = {
        {RP(-20, 10.0001), RP(20, 10.0001), true, RP(0, 10.0001)},
        {RP(-20, 9.9999), RP(20, 9.9999), true, RP(0, 9.9999)},
        {RP(-20, 10.0003), RP(20, 10.0003), false, {}},
        {RP(10.0001, -20), RP(10.0001, 20), true, RP(10.0001, 0)},
        {RP(-10.0001, -20), RP(-10.0001, 20), true, RP(-10.0001, 0)},
        {RP(10.0003, -20), RP(10.0003, 20), false, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const GeomLine line = L(c.p0, c.p1);
        RealPoint first, second;
        double firstParams[2], secondParams[2];
        ASSERT_EQ(Geom_IntersectLineCircle(&line, kGeomShapeLine, &circle, 1, &first, firstParams), c.meets);
        ASSERT_EQ(Geom_IntersectLineCircle(&line, kGeomShapeLine, &circle, -1, &second, secondParams), c.meets);
        if (!c.meets) continue;
        ExpectPoint(first, c.point.x, c.point.y);
        // Both selectors must give the identical point, with no tolerance, so callers can
        // recognise a tangent by comparing the two.
        EXPECT_TRUE(Geom_PointsEqual(first, second));
        EXPECT_EQ(firstParams[0], secondParams[0]);
    }
}

TEST(GeomCircles, LineArcSpanByPseudoAngle) {
    struct Case {
        RealPoint p0, p1;
        double spanStart, spanEnd;
        int32_t selector;
        bool meets;
    };
    // The root is chosen first and then tested against the span; the other root is not tried when
    // it falls outside. The pseudo-angle of (8.66, 5) is 5 / 8.66 = 0.58, inside 0 to 2, while
    // (-8.66, 5) gives 4 - 0.58 = 3.42 and is rejected.
    const Case cases[] = {
        {RP(-20, 5), RP(20, 5), 0, 2, -1, true},   // (8.66, 5): pseudo-angle 0.58
        {RP(-20, 5), RP(20, 5), 0, 2, 1, false},   // (-8.66, 5): 3.42
        {RP(9, -20), RP(9, 20), 7, 9, 1, true},    // (9, -4.36): 7.52
        {RP(9, -20), RP(9, 20), 7, 9, -1, true},   // (9, 4.36): 0.48, taken as 8.48
        {RP(5, -20), RP(5, 20), 7, 9, 1, false},   // (5, -8.66): 6.58
        {RP(5, -20), RP(5, 20), 7, 9, -1, false},  // (5, 8.66): 1.42, taken as 9.42
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const GeomLine line = L(c.p0, c.p1);
        const GeomCircle arc = Arc(RP(0, 0), 10, c.spanStart, c.spanEnd);
        // Null for the point and the parameters asks just whether they meet.
        EXPECT_EQ(Geom_IntersectLineCircle(&line, kGeomShapeLine, &arc, c.selector, nullptr, nullptr), c.meets);
    }
}

TEST(GeomCircles, IntersectCircles) {
    struct Case {
        GeomCircle c1, c2;
        int32_t selector;
        bool meets;
        RealPoint point;
    };
    // Two radii of 5 with centres 8 apart cross 4 along and sqrt(25 - 16) = 3 to the side.
    // Selector 1 takes the side (dy, -dx) of the direction from the first centre to the second:
    // (4, -3) when that runs along x, and (3, 4) when it runs along y. On arcs the chosen point
    // must lie in both spans, each measured from its own centre.
    const Case cases[] = {
        {Circle(RP(0, 0), 5), Circle(RP(8, 0), 5), 1, true, RP(4, -3)},
        {Circle(RP(0, 0), 5), Circle(RP(8, 0), 5), -1, true, RP(4, 3)},
        {Circle(RP(0, 0), 5), Circle(RP(0, 8), 5), 1, true, RP(3, 4)},
        {Circle(RP(0, 0), 5), Circle(RP(10, 0), 5), 1, true, RP(5, 0)},   // tangent outside
        {Circle(RP(0, 0), 5), Circle(RP(10, 0), 5), -1, true, RP(5, 0)},
        {Circle(RP(0, 0), 5), Circle(RP(2, 0), 3), 1, true, RP(5, 0)},    // tangent inside
        {Circle(RP(0, 0), 5), Circle(RP(0, 0), 3), 1, false, {}},         // concentric
        {Circle(RP(0, 0), 5), Circle(RP(0, 0), 5), 1, false, {}},
        {Circle(RP(0, 0), 5), Circle(RP(11, 0), 5), 1, false, {}},        // apart
        {Circle(RP(0, 0), 5), Circle(RP(1, 0), 1), 1, false, {}},         // one inside the other
        {Arc(RP(0, 0), 5, 0, 2), Circle(RP(8, 0), 5), 1, false, {}},      // (4, -3) is off the arc
        {Arc(RP(0, 0), 5, 0, 2), Circle(RP(8, 0), 5), -1, true, RP(4, 3)},
        {Arc(RP(0, 0), 5, 0, 2), Arc(RP(8, 0), 5, 0, 2), -1, false, {}},  // off the second arc
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        RealPoint point = RP(-1, -1);
        ASSERT_EQ(Geom_IntersectCircles(&c.c1, &c.c2, c.selector, &point), c.meets);
        // Looser than the usual 1e-9, because near a tangent the square root turns a rounding
        // error of about 1e-16 into one of about 1e-8.
        if (c.meets) ExpectPoint(point, c.point.x, c.point.y, 1e-6);
        else ExpectPoint(point, -1, -1, 0);
    }
}

}  // namespace
