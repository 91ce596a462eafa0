// Arcs and arc interiors: relations following their parents, the refresh
// and boundary metrics, hit and rectangle tests, map-through, samples and
// the arc row of the path classes.

#include <cmath>
#include <vector>

#include "circlearc_fixture.h"
#include "engine/base/constants.h"
#include "engine/objects/isect.h"

namespace circlearc_test {
namespace {

constexpr double kPi = tnq::kPi;
constexpr double kNear = 1e-9;

using testing_support::At;  // and, beside it, a point of a path by parameter

// Goes through the class row of the path, so the same call serves arcs, sectors and segments. The
// point starts as (-1, -1) and the flag as 0, so a call that writes nothing gives known values
// that a test can compare. It has no default for t, which keeps one-argument calls on the overload
// brought in above.
RealPoint At(GObjRef path, double t, Bool* existsOut = nullptr) {
    RealPoint p = {-1, -1};
    Bool exists = 0;
    Path_ClassRow(path)->pointAtParameter(path, &t, &p, &exists);
    if (existsOut) *existsOut = exists;
    return p;
}

// About 70.71, the x and y offset from the centre of a point at 45 degrees on the circle of radius
// 100. (200 + kDiag, 200 + kDiag) is thus midway between kRight and kBottom.
const double kDiag = 100 / std::sqrt(2.0);

// Circle about (200, 200) of radius 100.
constexpr RealPoint kLeft = {100, 200}, kTop = {200, 100}, kRight = {300, 200}, kBottom = {200, 300};

// Puts the shared circle about (200, 200) at the service of the tests below. Its helpers pass the
// three points in travel order, from the start through a middle point to the end, and that order
// fixes the orientation: both helper arcs run clockwise on screen, which is orientation 1.
class ArcTest : public CircleArcFixture {
protected:
    void SetUp() override {
        CircleArcFixture::SetUp();
        // Set after the base set-up so that this value holds during the test. The hit tests depend
        // on it: a point 2 pixels outside the curve must count as on it.
        Prefs_App().selectionMagnetism = 5;
    }

    // The upper half from the left point through the top to the right one.
    GObjRef TopHalf() { return Arc3(kLeft, kTop, kRight); }
    // A quarter from the right point clockwise on screen to the bottom.
    GObjRef Quarter() { return Arc3(kRight, {200 + kDiag, 200 + kDiag}, kBottom); }
};

// ---- Relations follow their parents ---------------------------------------------------

TEST_F(ArcTest, ArcOnACircleRunsFromItsFirstPointCounterClockwiseAndFollowsThem) {
    // Screen y grows downwards, so p2 at (100, 0) lies above the centre and a counter-clockwise
    // arc from the rim point climbs to it over a quarter turn.
    GObjRef centre = FreePoint(100, 100), rim = FreePoint(150, 100);
    GObjRef circle = Construct(kConstraintCircleFromTwoPoints, {centre, rim});
    GObjRef p2 = FreePoint(100, 0);
    GObjRef arc = Construct(kConstraintArcOnCircle, {circle, rim, p2});
    ASSERT_NE(arc, nullptr);
    GObjRef around = Construct(kConstraintArcAroundPoint, {centre, rim, p2});
    ASSERT_NE(around, nullptr);
    // Both relations get the same first and second point, so they must give identical data. One
    // takes its centre and radius from the circle, the other from the centre point and the
    // distance to rim.
    for (GObjRef a : {arc, around}) {
        ASSERT_EQ(a->geomExists, 1);
        const ArcData* d = Arc_Data(a);
        // With orientation -1 the stored ends are the reverse of the direction of travel. The
        // angles are measured with y downwards, so the top is -pi/2: a0 and e0 belong to the top,
        // where the arc ends, while a1 and e1 belong to the rim point, where it starts. That is
        // why t = 0 gives e1 and t = 1 gives e0.
        EXPECT_EQ(d->orientation, -1);
        EXPECT_NEAR(d->a1, 0, kNear);
        EXPECT_NEAR(d->a0, -kPi / 2, kNear);
        ExpectPoint(d->e0, {100, 50});  // P2 moved onto the circle
        ExpectPoint(d->e1, {150, 100});
        ExpectPoint(At(a, 0), {150, 100});
        ExpectPoint(At(a, 0.5), {100 + 50 * std::cos(kPi / 4), 100 - 50 * std::sin(kPi / 4)});
        ExpectPoint(At(a, 1), {100, 50});
    }
    struct Step {
        GObjRef point;
        RealPoint to;
        bool exists;
    };
    // The steps build on one another, since a dragged point stays where it was left. Each position
    // without an arc is followed by one that has an arc again, which shows that a lost arc comes
    // back when its parents allow it.
    const Step steps[] = {
        {p2, {200, 100}, false},  // onto P1's ray: E coincides with P1
        {p2, {100, 200}, true},
        {p2, {100, 100}, false},  // onto the centre
        {p2, {40, 100}, true},
        {rim, {100, 100}, false},  // zero radius
        {rim, {100, 130}, true},
    };
    for (const Step& s : steps) {
        Drag(s.point, s.to.x, s.to.y);
        EXPECT_EQ(around->geomExists, s.exists ? 1 : 0) << s.to.x << "," << s.to.y;
    }
    // The rim is now at (100, 130), so the radius is 30, and P2 at (40, 100) is brought in along
    // its ray to (70, 100). It is the end of the travel, hence e0 under orientation -1.
    ExpectPoint(Arc_Data(around)->e0, {70, 100});  // the last step: radius 30, P2 to the left
    EXPECT_EQ(Construct_Row(kConstraintArcOnCircle).explanation, 10);
    EXPECT_EQ(Construct_Row(kConstraintArcAroundPoint).explanation, 1);
}

TEST_F(ArcTest, ArcThroughThreePointsDecidesOrientationStraightnessAndExistence) {
    struct Case {
        RealPoint a, b, c;
        bool exists;
        int32_t orientation;
        RealPoint centre;  // for straight arcs, p0
    };
    // Orientation is 1 for clockwise on screen, -1 for counter-clockwise and 0 for straight. In
    // the last row the half chord is 100 and the rise 0.1, so the radius is (100 * 100 + 0.1 *
    // 0.1) / (2 * 0.1), about 50000, and the arc is treated as a straight one although its points
    // are not exactly collinear.
    const Case cases[] = {
        {kLeft, kTop, kRight, true, 1, {200, 200}},
        {kRight, kTop, kLeft, true, -1, {200, 200}},
        {kLeft, kBottom, kRight, true, -1, {200, 200}},
        {{0, 0}, {10, 10}, {20, 20}, true, 0, {0, 0}},
        {{0, 0}, {30, 30}, {20, 20}, false, 0, {0, 0}},    // B outside the ends
        {{5, 0}, {5, 10}, {5, 20}, true, 0, {5, 0}},       // vertical: between in y
        {{0, 5}, {0.2, 5}, {10, 5}, true, 0, {0, 5}},      // horizontal: between in x
        {{0, 0}, {0, 0}, {20, 20}, false, 0, {0, 0}},      // B on an end
        {{0, 0}, {10, 10}, {0, 0}, false, 0, {0, 0}},      // A = C
        {{0, 0}, {100, 0.1}, {200, 0}, true, 0, {0, 0}},   // radius 50000: straight
    };
    for (const Case& c : cases) {
        GObjRef arc = Arc3(c.a, c.b, c.c);
        // Construction succeeds for degenerate points as well. Whether there is an arc to show is
        // told by geomExists, so callers have to look at that and not at the pointer.
        ASSERT_NE(arc, nullptr);
        EXPECT_EQ(arc->geomExists, c.exists ? 1 : 0) << c.b.x << "," << c.b.y;
        if (!c.exists) continue;
        const ArcData* d = Arc_Data(arc);
        EXPECT_EQ(d->orientation, c.orientation);
        // For a straight arc this field is expected to hold the first point, so code must look at
        // the orientation before it takes the value for a centre.
        ExpectPoint(d->centre, c.centre, 1e-9);
        if (c.orientation != 0) {
            EXPECT_NEAR(d->radius, 100, 1e-9);
        }
        // The parameter runs from A through B to C.
        ExpectPoint(At(arc, 0), c.a, 1e-9);
        ExpectPoint(At(arc, 1), c.c, 1e-9);
        // In the curved rows B was chosen halfway along the arc, so it must be found at 0.5. A
        // straight arc need not have B there: in the row with (0.2, 5) the middle of the arc is
        // (5, 5).
        if (c.orientation != 0) {
            ExpectPoint(At(arc, 0.5), c.b, 1e-9);
        }
    }
    EXPECT_EQ(Construct_Row(kConstraintArc3Points).explanation, 12);
}

TEST_F(ArcTest, ArcAndItsInteriorsFollowTheMiddlePointAcrossTheChord) {
    GObjRef a = FreePoint(kLeft.x, kLeft.y), b = FreePoint(kTop.x, kTop.y), c = FreePoint(kRight.x, kRight.y);
    // The sector and the segment have the arc as their one parent, so dragging b has to pass
    // through the arc to reach them.
    GObjRef arc = Construct(kConstraintArc3Points, {a, b, c});
    GObjRef sector = Construct(kConstraintArcSector, {arc});
    GObjRef segment = Construct(kConstraintArcSegment, {arc});
    ASSERT_NE(sector, nullptr);
    ASSERT_NE(segment, nullptr);
    struct Step {
        RealPoint b;
        Bool arcExists, interiorExists;
        int32_t orientation;
    };
    // The middle point starts above the chord, crosses it, loses first the interiors and then the
    // arc as well, and returns. The last row repeats the first to show that nothing of the lost
    // states remains.
    const Step steps[] = {
        {kTop, 1, 1, 1},
        {kBottom, 1, 1, -1},
        {{200, 200}, 1, 0, 0},  // on the chord: a straight arc has no interior
        {{400, 200}, 0, 0, 0},  // collinear beyond C
        {kTop, 1, 1, 1},
    };
    for (const Step& s : steps) {
        Drag(b, s.b.x, s.b.y);
        EXPECT_EQ(arc->geomExists, s.arcExists);
        EXPECT_EQ(sector->geomExists, s.interiorExists);
        EXPECT_EQ(segment->geomExists, s.interiorExists);
        // Orientation is read just for objects that exist, as the data of a vanished one is not
        // part of what is tested here.
        if (s.arcExists) {
            EXPECT_EQ(Arc_Data(arc)->orientation, s.orientation);
        }
        if (s.interiorExists) {
            EXPECT_EQ(Arc_Data(sector)->orientation, s.orientation);
            ExpectPoint(Arc_Data(segment)->e0, Arc_Data(arc)->e0);
        }
    }
    EXPECT_EQ(Construct_Row(kConstraintArcSector).explanation, 8);
}

// ---- Refresh and boundary metrics ----------------------------------------------------

TEST_F(ArcTest, BoundsReachTheFullCircleWhereTheArcPassesADirection) {
    struct Case {
        RealPoint a, b, c;
        INT_Rect bounds;
    };
    // Rectangles are given as top, left, bottom, right. An arc that passes the rightmost or lowest
    // point of its circle reaches one pixel further, 301 for 300, whereas an end of the arc at the
    // same place does not: the first row ends at x = 300 and its right side stays 300.
    const Case cases[] = {
        {kLeft, kTop, kRight, {100, 100, 200, 300}},
        {kTop, kRight, kBottom, {100, 200, 300, 301}},  // clockwise top to bottom: the rightmost point plus 1
        {kRight, kBottom, kLeft, {200, 100, 301, 300}},
        {kTop, kLeft, kBottom, {100, 100, 300, 200}},
        {{0, 0}, {10, 5}, {20, 10}, {0, 0, 10, 20}},
    };
    for (const Case& c : cases) {
        GObjRef arc = Arc3(c.a, c.b, c.c);
        ASSERT_EQ(arc->geomExists, 1);
        ExpectRect(arc->geomBounds, c.bounds);
    }
    // A sector's bounds take in its centre.
    GObjRef upper = Arc3({200 - kDiag, 200 - kDiag}, kTop, {200 + kDiag, 200 - kDiag});
    GObjRef sector = Construct(kConstraintArcSector, {upper});
    // The ends of the arc are at y = 200 - 70.71 = 129.29, rounded to 129. The sector adds the
    // centre, which moves the bottom to 200; left and right stay at the ends, 129.29 and 270.71,
    // rounded to 129 and 271.
    EXPECT_EQ(upper->geomBounds.bottom, 129);
    ExpectRect(sector->geomBounds, {100, 129, 200, 271});
}

// End angles many turns apart, or not finite, cost one step, never a loop
// per turn: the span stays within one turn (or unknown).
TEST_F(ArcTest, SpanOfFarApartAnglesIsReducedToOneTurn) {
    GObjRef arc = Arc3(kLeft, kTop, kRight);
    ArcData* a = Arc_Data(arc);
    const double halfSpan = a->span;
    // Writes straight into the live data of the object, then has Arc_Refresh derive the span from
    // the changed angle. At 1e12 turns neighbouring doubles are about 0.001 apart, so the old span
    // can't be expected back exactly and the checks ask just for the range from 0 up to one turn.
    a->a1 += 1e12 * 2.0 * M_PI;
    Arc_Refresh(arc, 0);
    EXPECT_GE(a->span, 0.0);
    EXPECT_LT(a->span, 2.0 * M_PI);
    a->a1 = std::numeric_limits<double>::infinity();
    Arc_Refresh(arc, 0);
    // No finite span follows from an infinite angle. NaN marks it as unknown, and since every
    // ordered comparison with NaN is false, code that tests the span must allow for that.
    EXPECT_TRUE(std::isnan(a->span));
    EXPECT_GT(halfSpan, 0.0);
}

TEST_F(ArcTest, BoundaryMetricsGiveThePiecesOfSectorsAndSegments) {
    GObjRef quarter = Quarter();
    GObjRef sector = Construct(kConstraintArcSector, {quarter});
    GObjRef segment = Construct(kConstraintArcSegment, {quarter});
    GObjRef straight = Arc3({0, 0}, {30, 40}, {60, 80});
    // The chord is 100 * sqrt(2), about 141.4, and a segment's piece is half of it. Its boundary
    // therefore starts and ends in the middle of the chord, as a sector's starts and ends at the
    // centre, with the arc between two equal pieces.
    const double arcLength = 100 * kPi / 2, halfChord = 100 / std::sqrt(2.0);
    struct Case {
        GObjRef obj;
        double arcLength, pieceLength, perimeter;
    };
    const Case cases[] = {
        {quarter, arcLength, 0, arcLength},
        {sector, arcLength, 100, arcLength + 200},
        {segment, arcLength, halfChord, arcLength + 2 * halfChord},
        {straight, 100, 0, 100},
    };
    for (const Case& c : cases) {
        double length = 0;
        const double whole[2] = {0, 1};
        // This call has to come before the fields are read, because the refresh of the object is
        // not relied on to fill them. The range 0 to 1 also makes the returned length the whole
        // perimeter.
        Path_ClassRow(c.obj)->lengthBetween(c.obj, whole, &length);  // brings the metrics up to date
        const ArcData* d = Arc_Data(c.obj);
        EXPECT_NEAR(d->arcLength, c.arcLength, 1e-9);
        EXPECT_NEAR(d->pieceLength, c.pieceLength, 1e-9);
        EXPECT_NEAR(d->perimeter, c.perimeter, 1e-9);
        EXPECT_NEAR(length, c.perimeter, 1e-9);
        // The arc lies between pieceFraction and arcEndFraction. For the sector these are 100 /
        // 357.08 = 0.28 and 0.72; for a plain or straight arc the piece is 0, so they become 0 and
        // 1 and the arc takes up the whole parameter range.
        EXPECT_NEAR(d->pieceFraction, c.pieceLength / c.perimeter, 1e-12);
        EXPECT_NEAR(d->arcEndFraction, 1 - c.pieceLength / c.perimeter, 1e-12);
        // The stamp must agree with the object's constraintStability once the metrics have been
        // brought up to date, which ties the figures to the state they were computed for.
        EXPECT_EQ(d->metricsStamp, c.obj->constraintStability);
    }
    // About 0.28 of the sector's boundary is each radius: t = 0.1 lies on
    // the first one, from the centre towards E0.
    EXPECT_NEAR(Arc_Data(sector)->pieceFraction, 0.28, 0.005);
    // The piece is covered evenly: 0.1 / 0.28005 of the radius of 100 is about 35.7, so the point
    // is near (235.7, 200). E0 is the right point here because the quarter has orientation 1 and
    // starts there.
    ExpectPoint(At(sector, 0.1), {200 + 100 * 0.1 / Arc_Data(sector)->pieceFraction, 200});
}

// ---- Hit and rectangle tests ----------------------------------------------------------

TEST_F(ArcTest, HitTestsOfArcsSectorsSegmentsAndTheirBoundaries) {
    GObjRef arc = TopHalf();
    GObjRef sector = Construct(kConstraintArcSector, {arc});
    GObjRef segment = Construct(kConstraintArcSegment, {arc});
    GObjRef straight = Arc3({0, 0}, {50, 50}, {100, 100});
    struct Case {
        INT_Point pt;  // y, x
        bool arcHit, sectorHit, segmentHit, sectorEdge, segmentEdge;
    };
    // The interior tests are exact where the curve and boundary tests allow 5 pixels, so (200, 98)
    // hits the arc but not the sector. For a half circle the two radii together are the chord,
    // which is why both edge columns agree in every row. On that line the results differ: the
    // sector still counts as hit and the segment does not.
    const Case cases[] = {
        {{100, 200}, true, true, true, true, true},      // top of the arc
        {{98, 200}, true, false, false, true, true},     // just outside, within the tolerance
        {{300, 200}, false, false, false, false, false}, // on the circle, off the arc
        {{150, 200}, false, true, true, false, false},
        {{199, 200}, false, true, true, true, true},     // just above the chord
        {{201, 200}, false, false, false, true, true},   // just below it
        {{250, 200}, false, false, false, false, false},
        {{200, 200}, false, true, false, true, true},    // the centre
        {{200, 150}, false, true, false, true, true},    // on the chord, which is also the sector's radius
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y);
        EXPECT_EQ(Arc_HitTest(c.pt, arc, 0, 0), c.arcHit ? 1 : 0);
        EXPECT_EQ(Arc_HitInterior(c.pt, sector, 0, 0), c.sectorHit ? 1 : 0);
        EXPECT_EQ(Arc_HitInterior(c.pt, segment, 0, 0), c.segmentHit ? 1 : 0);
        EXPECT_EQ(Arc_HitInteriorBoundary(c.pt, sector), c.sectorEdge ? 1 : 0);
        EXPECT_EQ(Arc_HitInteriorBoundary(c.pt, segment), c.segmentEdge ? 1 : 0);
    }
    // The point x = 50, y = 52 is 2 / sqrt(2), about 1.4, from the diagonal and within the
    // tolerance of 5. With y = 80 it is about 21 away.
    EXPECT_EQ(Arc_HitTest({52, 50}, straight, 0, 0), 1);
    EXPECT_EQ(Arc_HitTest({80, 50}, straight, 0, 0), 0);
}

TEST_F(ArcTest, RectanglesMeetArcsAndInteriorsWhereTheirBoundariesOrInsidesAre) {
    GObjRef arc = TopHalf();
    GObjRef sector = Construct(kConstraintArcSector, {arc});
    GObjRef segment = Construct(kConstraintArcSegment, {arc});
    struct Case {
        INT_Rect rect;
        bool arc, sector, segment;
    };
    // Sides are in the order top, left, bottom, right. An interior is met also when the rectangle
    // lies wholly inside it and touches no boundary, whereas the plain arc needs contact with the
    // curve.
    const Case cases[] = {
        {{180, 180, 220, 220}, false, true, true},     // round the centre, clear of the curve
        {{130, 180, 160, 220}, false, true, true},     // wholly inside the upper half
        {{230, 180, 260, 220}, false, false, false},   // inside the circle, below the chord
        {{190, 90, 210, 110}, true, true, true},       // holds an end
        {{90, 190, 110, 210}, true, true, true},       // cuts the top of the arc
        {{290, 190, 310, 210}, false, false, false},   // cuts the circle off the arc
        {{0, 0, 50, 50}, false, false, false},         // away from the disc
        {{50, 50, 350, 350}, true, true, true},        // holds everything
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top);
        EXPECT_EQ(Arc_IntersectsRect(&c.rect, arc), c.arc ? 1 : 0);
        EXPECT_EQ(Arc_IntersectsRect(&c.rect, sector), c.sector ? 1 : 0);
        EXPECT_EQ(Arc_IntersectsRect(&c.rect, segment), c.segment ? 1 : 0);
    }
    // A rectangle beside a small segment, outside the disc but on the arc's
    // side of the chord line, does not meet the segment.
    GObjRef minor = Arc3({120, 140}, kTop, {280, 140});
    GObjRef minorSegment = Construct(kConstraintArcSegment, {minor});
    // The chord lies on y = 140. Above it, the rectangle comes nearest to the centre at (110,
    // 140), about 108 away and beyond the radius of 100. Further down it does reach into the disc,
    // (110, 200) being 90 away. Finding the disc met and the chord side met by different parts of
    // the rectangle is therefore not enough: one part has to satisfy both.
    const INT_Rect beside = {120, 90, 200, 110};
    EXPECT_EQ(Arc_IntersectsRect(&beside, minorSegment), 0);
    // Lies between the curve and the chord without touching either, so it can be found through the
    // inside of the segment alone.
    const INT_Rect inside = {115, 180, 130, 220};
    EXPECT_EQ(Arc_IntersectsRect(&inside, minorSegment), 1);

    GObjRef straight = Arc3({0, 0}, {50, 50}, {100, 100});
    // Inside the bounds of the straight arc, x and y from 0 to 100, but clear of its diagonal. A
    // comparison of bounds alone would give the wrong answer.
    const INT_Rect off = {0, 60, 20, 80};
    const INT_Rect onLine = {45, 45, 55, 55};
    EXPECT_EQ(Arc_IntersectsRect(&onLine, straight), 1);
    EXPECT_EQ(Arc_IntersectsRect(&off, straight), 0);
}

// ---- Map-through ------------------------------------------------------------------------

// Reflection in the line y = 200: lengths stay, directions are negated.
TnqErr ReflectInY200(RealPoint* in, RealPoint* out, int32_t mode, void*) {
    // The mode tells what is passed: 0 is a length in x, a negative value an angle in x, and a
    // positive value the number of points in the arrays. Both maps here follow this convention.
    if (mode == 0) {
        out->x = in->x;
    } else if (mode < 0) {
        double angle = -in->x;
        // Keeps the angle above -pi and at most pi. The left point shows why: pi is negated to
        // -pi, which is the same direction and is brought back to pi.
        if (angle <= -kPi) angle += 2 * kPi;
        out->x = angle;
    } else {
        for (int32_t i = 0; i < mode; ++i) out[i] = {in[i].x, 400 - in[i].y};
    }
    return 0;
}

// Dilation by -1 about (200, 200): lengths negated, directions kept.
TnqErr HalfTurnAbout200(RealPoint* in, RealPoint* out, int32_t mode, void*) {
    if (mode == 0) {
        // The minus sign is how a half turn shows itself, as the angles are passed on unchanged.
        // The mapped arc must still end up with the positive radius 100 and lie on the opposite
        // side of the centre.
        out->x = -in->x;
    } else if (mode < 0) {
        out->x = in->x;
    } else {
        for (int32_t i = 0; i < mode; ++i) out[i] = {400 - in[i].x, 400 - in[i].y};
    }
    return 0;
}

TEST_F(ArcTest, MapThroughKeepsTheParameterRunningFromTheImageOfTheFirstPoint) {
    GObjRef arc = TopHalf();
    struct Case {
        uint32_t relation;
        GObjPointMapProc map;
        int32_t orientation;
    };
    const Case cases[] = {
        {kConstraintReflect, ReflectInY200, -1},
        {kConstraintDilateFixFactor, HalfTurnAbout200, 1},
    };
    for (const Case& c : cases) {
        // The image has an empty parent list and is marked as existing by hand, so that
        // Arc_MapThrough is tested directly with the maps above.
        GObjRef image = BuildByHand(kKindArc, c.relation, kGenusArc, {}, false);
        image->geomExists = 1;
        EXPECT_EQ(Arc_MapThrough(arc, image, nullptr, c.map), 0u);
        ASSERT_EQ(image->geomExists, 1);
        const ArcData* d = Arc_Data(image);
        // A reflection reverses the sense of travel, so 1 becomes -1. A dilation by -1 is a half
        // turn and keeps it.
        EXPECT_EQ(d->orientation, c.orientation);
        EXPECT_NEAR(d->radius, 100, kNear);
        ExpectPoint(d->centre, {200, 200});
        // Both images of the upper half are the lower half, from the image of A.
        const RealPoint imageOfA = c.map == ReflectInY200 ? kLeft : kRight;
        ExpectPoint(At(image, 0), imageOfA, 1e-9);
        ExpectPoint(At(image, 0.5), kBottom, 1e-9);
        // The image passes the lowest point of the circle, so its bottom is 300 plus 1. This also
        // shows that mapping brings the bounds up to date.
        EXPECT_EQ(image->geomBounds.bottom, 301);
    }
    GObjRef straight = Arc3({0, 0}, {10, 10}, {20, 20});
    GObjRef image = BuildByHand(kKindArc, kConstraintDilateFixFactor, kGenusArc, {}, false);
    image->geomExists = 1;
    Arc_MapThrough(straight, image, nullptr, HalfTurnAbout200);
    // The ends map to 400 - 0 and 400 - 20, so the image runs from (400, 400) back to (380, 380).
    // The parameter keeps that direction while the bounds are still given with the smaller sides
    // first.
    EXPECT_EQ(Arc_Data(image)->orientation, 0);
    ExpectPoint(At(image, 0), {400, 400});
    ExpectPoint(At(image, 1), {380, 380});
    ExpectRect(image->geomBounds, {380, 380, 400, 400});
}

// ---- Samples -----------------------------------------------------------------------------

TEST_F(ArcTest, SamplesRecordArcsAndDropDegenerateOnes) {
    GObjRef arc = TopHalf();
    ArcSample sample{};
    // The writer is asked for and then called with the object, the way a caller that knows nothing
    // of arcs would do it. The size reported must match the record it fills.
    Arc_GetSampleWriter(arc, 0)(arc, &sample, nullptr);
    uint32_t size = 0;
    Arc_SampleSize(arc, 0, &size);
    EXPECT_EQ(size, sizeof(ArcSample));
    EXPECT_EQ(sample.exists, 1);
    EXPECT_EQ(sample.orientation, 1);
    EXPECT_EQ(sample.a0, Arc_Data(arc)->a0);
    // One recorded arc answers for all three genera; the genus passed decides whether the curve,
    // the sector or the segment is tested. The point in the middle of the upper half misses as an
    // arc and hits as a sector.
    EXPECT_EQ(Arc_HitSample(&sample, {100, 200}, 1, kGenusArc), 1);
    EXPECT_EQ(Arc_HitSample(&sample, {300, 200}, 1, kGenusArc), 0);
    EXPECT_EQ(Arc_HitSample(&sample, {150, 200}, 1, kGenusArc), 0);
    EXPECT_EQ(Arc_HitSample(&sample, {150, 200}, 1, kGenusArcSector), 1);
    EXPECT_EQ(Arc_HitSample(&sample, {199, 250}, 1, kGenusArcSegment), 1);
    EXPECT_EQ(Arc_HitSample(&sample, {201, 250}, 1, kGenusArcSegment), 0);

    // A sliver whose rounded ends coincide, and a straight arc of one pixel.
    GObjRef centre = FreePoint(0, 0);
    // P2 is 0.001 above P1 at radius 100, a span of about 0.00001 radians. The geometry exists,
    // but both ends round to (100, 0).
    GObjRef sliver = Construct(kConstraintArcAroundPoint, {centre, FreePoint(100, 0), FreePoint(100, -0.001)});
    ASSERT_EQ(sliver->geomExists, 1);
    GObjRef dot = Arc3({0, 0}, {0.2, 0.2}, {0.4, 0.4});
    ASSERT_EQ(dot->geomExists, 1);
    for (GObjRef obj : {sliver, dot}) {
        ArcSample s{};
        Arc_WriteSample(obj, &s, nullptr);
        // The existence kept in a sample is separate from geomExists: these objects do exist, yet
        // there is nothing of them to record at whole pixels.
        EXPECT_EQ(s.exists, 0);
    }
}

// ---- The arc row of the path classes ----------------------------------------------------------

TEST_F(ArcTest, PointAtParameterIsValidOnlyOnTheUnitRange) {
    GObjRef arc = TopHalf();
    const PathClassRow* row = Path_ClassRow(arc);
    EXPECT_EQ(row->parameterItems, 1u);
    EXPECT_EQ(row->rangeKind(arc), kPathRangeBounded);
    struct Case {
        double t;
        bool exists;
        RealPoint p;
    };
    // The rows outside the range expect the (-1, -1) that At starts with, so a refused parameter
    // must leave the point as it was. Both ends, 0 and 1, belong to the range.
    const Case cases[] = {{-0.1, false, {-1, -1}}, {0, true, kLeft}, {0.5, true, kTop}, {1, true, kRight},
                          {1.1, false, {-1, -1}}};
    for (const Case& c : cases) {
        Bool exists = 9;
        const RealPoint p = At(arc, c.t, &exists);
        EXPECT_EQ(exists, c.exists ? 1 : 0);
        ExpectPoint(p, c.p, 1e-9);
    }
    GObjRef sector = Construct(kConstraintArcSector, {arc});
    EXPECT_EQ(Path_ClassRow(sector)->rangeKind(sector), kPathRangeClosed);
    ExpectPoint(At(sector, 0), {200, 200});
    ExpectPoint(At(sector, 1), {200, 200});
    uint32_t status = 9;
    RealPoint p;
    const double wrapped = 1.5;
    // Half of the sector's boundary lies on either side of the top by symmetry, so 0.5 is the top
    // here as it is on the arc itself.
    Path_ClassRow(sector)->pointAtValue(sector, &wrapped, &status, &p);  // closed: wraps to 0.5
    EXPECT_EQ(status, 0u);
    ExpectPoint(p, kTop, 1e-9);
    Path_ClassRow(arc)->pointAtValue(arc, &wrapped, &status, &p);
    // The same value has no meaning on a bounded path. It is neither wrapped nor moved to the
    // nearer end but refused with status 2, where 0 means success.
    EXPECT_EQ(status, 2u);
}

TEST_F(ArcTest, PointsOnAnArcFollowItAndRandomPointsAreWholePixelsInTheRectangle) {
    GObjRef b = FreePoint(kTop.x, kTop.y);
    GObjRef arc = Construct(kConstraintArc3Points, {FreePoint(kLeft.x, kLeft.y), b, FreePoint(kRight.x, kRight.y)});
    // The point keeps its parameter and not its place: at 0.5 it goes from the top to the bottom
    // when the middle point of the arc is dragged there.
    GObjRef onArc = Construct(kConstraintPointOnPath, {arc}, Numbers({0.5}));
    ExpectPoint(At(onArc), kTop);
    Drag(b, kBottom.x, kBottom.y);
    ExpectPoint(At(onArc), kBottom, 1e-9);

    Rand_SetSeed(11);
    // The arc is now the lower half, and y from 250 down cuts off the parts near both ends. The
    // random point must therefore respect the rectangle and not merely the range of the parameter.
    const INT_Rect rect = {250, 100, 310, 300};
    double t = -1;
    PathItems item = -1;
    RealPoint p;
    Path_ClassRow(arc)->randomPoint(arc, 1, &rect, &item, &t, &p);
    EXPECT_EQ(item, t);
    EXPECT_GE(t, 0.0);
    EXPECT_LE(t, 1.0);
    EXPECT_EQ(p.x, std::floor(p.x));
    EXPECT_EQ(p.y, std::floor(p.y));
    EXPECT_TRUE(INT_PtInRect({static_cast<INT_Coord>(p.y), static_cast<INT_Coord>(p.x)}, &rect));
    // The returned point is rounded to pixels while t stays exact, so the two may differ by up to
    // half a pixel in x and in y.
    const RealPoint exact = At(arc, t);
    EXPECT_NEAR(p.x, exact.x, 0.5);
    EXPECT_NEAR(p.y, exact.y, 0.5);
}

TEST_F(ArcTest, ClosestPointsOnArcsEndsAndStraightPieces) {
    GObjRef arc = TopHalf();
    GObjRef reversed = Arc3(kRight, kTop, kLeft);
    GObjRef sector = Construct(kConstraintArcSector, {arc});
    double whole[2] = {0, 1}, length;
    // Called for its effect on the metrics: pieceFraction on the next line is read directly and
    // has to be current.
    Path_ClassRow(sector)->lengthBetween(sector, whole, &length);
    const double f = Arc_Data(sector)->pieceFraction;
    struct Case {
        GObjRef obj;
        RealPoint q;
        RealPoint p;
        double t;
    };
    // The sector's pieces take f = 100 / (314.16 + 200), about 0.194, at either end of the range.
    // The middle of the first radius is thus at about 0.097 and that of the second at about 0.903.
    // For (210, 350) the nearest point of the circle is off the arc, so the ends compete: the
    // right one is about 175 away, the left one 186.
    const Case cases[] = {
        {arc, {200, 0}, kTop, 0.5},
        {arc, {200 - 300, 200 - 300}, {200 - kDiag, 200 - kDiag}, 0.25},
        {arc, {210, 350}, kRight, 1},  // below: the nearer end
        {arc, {190, 350}, kLeft, 0},
        {reversed, {200 - 300, 200 - 300}, {200 - kDiag, 200 - kDiag}, 0.75},
        {sector, {150, 205}, {150, 200}, 0.5 * f},     // nearer the radius to E0
        {sector, {250, 205}, {250, 200}, 1 - 0.5 * f},  // nearer the radius to E1
        {sector, {200, 50}, kTop, 0.5},
    };
    for (const Case& c : cases) {
        RealPoint p;
        double t = -1;
        PathItems item = -1;
        EXPECT_EQ(Path_ClassRow(c.obj)->closestPoint(c.obj, &c.q, &p, &t, &item), 1);
        ExpectPoint(p, c.p, 1e-9);
        EXPECT_NEAR(t, c.t, 1e-9);
        EXPECT_EQ(item, t);
    }
    GObjRef straight = Arc3({0, 0}, {50, 0}, {100, 0});
    const RealPoint q = {30, 40}, beyond = {150, 10};
    RealPoint p;
    double t;
    Path_ClassRow(straight)->closestPoint(straight, &q, &p, &t, nullptr);
    ExpectPoint(p, {30, 0});
    EXPECT_NEAR(t, 0.3, kNear);
    // The foot of the perpendicular would be at 1.5, so the parameter is held at the end. Both
    // straight calls pass null for the item, which the routine has to accept.
    Path_ClassRow(straight)->closestPoint(straight, &beyond, &p, &t, nullptr);
    EXPECT_NEAR(t, 1, kNear);
}

TEST_F(ArcTest, EmitsSamplesEndToEndForArcsAndOnceRoundForInteriors) {
    GObjRef arc = TopHalf();
    GObjRef sector = Construct(kConstraintArcSector, {arc});
    // Arcs and interiors are emitted over their whole range whatever range is passed; if this one
    // were used, the parameters would start at 0.3.
    const double ignored[2] = {0.3, 0.4};
    struct Case {
        GObjRef obj;
        int32_t n;
        std::vector<double> t;
    };
    // An open arc divides the range by n - 1 so that both ends appear, and an interior by n, since
    // 1 would repeat the point at 0. A single sample is placed at 0, where n - 1 would give a
    // division by zero, and n = 0 emits nothing.
    const Case cases[] = {
        {arc, 5, {0, 0.25, 0.5, 0.75, 1}},
        {arc, 3, {0, 0.5, 1}},
        {arc, 1, {0}},
        {sector, 4, {0, 0.25, 0.5, 0.75}},
        {arc, 0, {}},
    };
    for (const Case& c : cases) {
        Emitted e;
        Path_ClassRow(c.obj)->emitSamples(c.obj, c.n, ignored, Collect, &e);
        ASSERT_EQ(e.t.size(), c.t.size());
        for (size_t i = 0; i < c.t.size(); ++i) {
            EXPECT_NEAR(e.t[i], c.t[i], 1e-15);
            ExpectPoint(e.p[i], At(c.obj, c.t[i]));
        }
        if (c.obj == arc && c.n > 1) {
            // Compared exactly and not within a tolerance: the last sample has to be the end of
            // the arc itself, free of rounding from the steps before it.
            EXPECT_EQ(e.t.back(), 1.0);
        }
    }
}

TEST_F(ArcTest, OrderedRangesAndAnglesToParameters) {
    GObjRef arc = TopHalf();
    GObjRef sector = Construct(kConstraintArcSector, {arc});
    double whole[2] = {0, 1}, arcPerimeter, sectorPerimeter;
    Path_ClassRow(arc)->lengthBetween(arc, whole, &arcPerimeter);
    Path_ClassRow(sector)->lengthBetween(sector, whole, &sectorPerimeter);
    struct Case {
        GObjRef obj;
        double a, b;
        double length;
        Bool reversed;
    };
    // In these rows the flag is 1 when the way from a to b goes with rising parameter. On the
    // closed boundary, 0.9 to 0.1 rises through the start over 0.2, which beats 0.8 the other way,
    // so it is 1 there; on the open arc the same pair must go back over 0.8 and gives 0.
    const Case cases[] = {
        {arc, 0.2, 0.7, 0.5 * arcPerimeter, 1},
        {arc, 0.7, 0.2, 0.5 * arcPerimeter, 0},
        {arc, 0.9, 0.1, 0.8 * arcPerimeter, 0},
        {sector, 0.9, 0.1, 0.2 * sectorPerimeter, 1},  // closed: the short way across the start
        {sector, 0.1, 0.9, 0.2 * sectorPerimeter, 0},
    };
    for (const Case& c : cases) {
        double range[2] = {-1, -1}, length = -1;
        Bool reversed = 9;
        EXPECT_EQ(Path_ClassRow(c.obj)->orderedRange(c.obj, &c.a, &c.b, range, &length, &reversed), 1);
        EXPECT_NEAR(length, c.length, 1e-9);
        EXPECT_EQ(reversed, c.reversed);
        // The range comes back as the whole path even though a and b span less of it. Their
        // distance is told by the length alone.
        EXPECT_EQ(range[0], 0.0);
        EXPECT_EQ(range[1], 1.0);
    }
    // Counter-clockwise angles of the intersection routines.
    const struct {
        double theta, t;
    } angles[] = {{kPi / 2, 0.5}, {kPi, 0}, {0, 1}, {3 * kPi / 4, 0.25}, {-kPi / 4 + 2 * kPi, 1}};
    // These angles are measured with y upwards, so the top is pi/2, not the -pi/2 that ArcData
    // holds. The last one, 315 degrees, points below the right end and off the arc, and is given
    // the parameter of the nearer end, 1.
    for (const auto& c : angles) EXPECT_NEAR(Arc_AngleToParam(arc, c.theta), c.t, 1e-9) << c.theta;
    GObjRef reversed = Arc3(kRight, kTop, kLeft);
    EXPECT_NEAR(Arc_AngleToParam(reversed, 3 * kPi / 4), 0.75, 1e-9);
}

TEST_F(ArcTest, EvalGivesTheDerivativeOnArcsAndPieces) {
    GObjRef quarter = Quarter();
    GObjRef sector = Construct(kConstraintArcSector, {quarter});
    GObjRef reversedSegment = Construct(kConstraintArcSegment, {Arc3(kBottom, {200 + kDiag, 200 + kDiag}, kRight)});
    GObjRef straight = Arc3({0, 0}, {30, 40}, {60, 80});
    for (GObjRef obj : {quarter, sector, reversedSegment, straight}) {
        const PathCurveOps* ops = Path_ClassRow(obj)->curveOps(obj);
        ASSERT_NE(ops->evaluate, nullptr);
        // The values fall on every piece: the sector changes from radius to arc at about 0.28 and
        // 0.72, the segment from chord to arc at about 0.24 and 0.76. None is within the step h of
        // a corner, where the derivative jumps and a difference across it would mean nothing.
        for (double t : {0.05, 0.2, 0.5, 0.8, 0.95}) {
            RealPoint p, d, p1, p2;
            ASSERT_EQ(ops->evaluate(obj, &t, &p, &d), 1);
            ExpectPoint(p, At(obj, t));
            // A central difference over 2e-6 checks the derivative by the parameter, not by length
            // or angle. The quarter's, for example, has the length 157.08, its arc length over a
            // range of 1.
            const double h = 1e-6, tm = t - h, tp = t + h;
            ops->evaluate(obj, &tm, &p1, nullptr);
            ops->evaluate(obj, &tp, &p2, nullptr);
            EXPECT_NEAR(d.x, (p2.x - p1.x) / (2 * h), 1e-3) << t;
            EXPECT_NEAR(d.y, (p2.y - p1.y) / (2 * h), 1e-3) << t;
        }
    }
    const double outside = 1.5;
    RealPoint p;
    EXPECT_EQ(Arc_Eval(quarter, &outside, &p, nullptr), 0);
    EXPECT_EQ(Arc_Eval(sector, &outside, &p, nullptr), 1);  // interiors wrap
    ExpectPoint(p, At(sector, 0.5));
}

TEST_F(ArcTest, LineCrossingsMeetTheArcAndTheStraightPieces) {
    GObjRef arc = TopHalf();
    GObjRef sector = Construct(kConstraintArcSector, {arc});
    GObjRef straight = Arc3({0, 0}, {50, 50}, {100, 100});
    struct Case {
        GObjRef obj;
        RealPoint p0, p1;
        int32_t count;
    };
    // The line y = 150 meets the circle at x = 200 - 86.6 and 200 + 86.6, both on the upper half.
    // The line x = 150 meets the arc at y = 113.4 and the radius at y = 200; its other meeting
    // with the circle, at y = 286.6, is off the arc and is not counted.
    const Case cases[] = {
        {arc, {0, 150}, {400, 150}, 2},
        {arc, {0, 250}, {400, 250}, 0},   // meets the circle below the chord only
        {sector, {150, 50}, {150, 250}, 2},  // the arc once, the radius to E0 once
        {sector, {0, 250}, {400, 250}, 0},
        {straight, {0, 100}, {100, 0}, 1},
    };
    for (const Case& c : cases) {
        GeomLine line;
        Geom_MakeLine(c.p0, c.p1, &line);
        // Room for the most a line can give here: two crossings with the circle and one with each
        // of two straight pieces.
        RealPoint points[4];
        double lineParams[4], pathParams[4];
        // Has to stop the test on a mismatch, because the loop below reads as many entries as the
        // row expects.
        ASSERT_EQ(Arc_LineCrossings(c.obj, &line, points, lineParams, pathParams), c.count);
        for (int32_t i = 0; i < c.count; ++i) {
            ExpectPoint(points[i], At(c.obj, pathParams[i]), 1e-6);
            // The line parameter counts from the first point in units of the line's own dx and dy,
            // so both parameters must lead to the same point.
            ExpectPoint(points[i], {c.p0.x + lineParams[i] * line.dx, c.p0.y + lineParams[i] * line.dy}, 1e-6);
        }
    }
}

TEST_F(ArcTest, CrossingsWithAPolygonCarryTheArcsPathParameter) {
    GObjRef sector = Construct(kConstraintArcSector, {TopHalf()});
    // A triangle below the top that crosses the arc twice and the chord
    // (both radii of the sector) twice.
    GObjRef triangle =
        Construct(kConstraintPolygonFromPoints, {FreePoint(150, 50), FreePoint(250, 50), FreePoint(200, 250)});
    ASSERT_NE(triangle, nullptr);
    IsectSolutions* list = Isect_AllocSolutions();
    ASSERT_NE(list, nullptr);
    // The order of the arguments matters: tA belongs to the first object, the sector. The
    // triangle's top side at y = 50 passes above the circle; each slanting side meets the arc once
    // and the line y = 200 once, at x = 187.5 and 212.5, one on either radius.
    Isect_FindAll(list, sector, triangle);
    EXPECT_EQ(list->count, 4);
    for (int32_t i = 0; i < list->count; ++i) {
        // Confirms that the parameter is one of the whole boundary, pieces included. An angle, or
        // a parameter of the arc alone, would lead to another point.
        ExpectPoint(At(sector, list->solutions[i].tA), list->solutions[i].point, 1e-6);
    }
    Isect_FreeSolutions(list);
}

}  // namespace
}  // namespace circlearc_test
