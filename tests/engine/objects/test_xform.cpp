// Transformations: the point maps and their exact cases, the parameters of
// every transformation relation checked against independent arithmetic,
// round trips, drags carried back to the pre-image, equal transformations,
// the stored record in both forms (and damaged ones), and the parametric
// colour image.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/base/constants.h"
#include "engine/commands/prefs.h"
#include "engine/documents/codec.h"
#include "engine/objects/mark.h"
#include "engine/objects/xform.h"
#include "tests/engine/objects/xform_fixture.h"

namespace {

using testing_support::At;
using testing_support::ExpectPoint;
using testing_support::List;
using testing_support::Numbers;
using xform_test::Bits;
using xform_test::UnitWord;
using xform_test::XformFixture;

constexpr double kPi = tnq::kPi;

// The trigonometric calls and the angle checks here work in radians, while the cases are easier to
// read in degrees.
double Degrees(double d) { return d * tnq::kDegreesToRadians; }

// ---- Point maps ------------------------------------------------------------------------------------

TEST(XformPointMaps, RotationTakesTheExactCases) {
    struct Case {
        double sin, cos;
        RealPoint expected;
    };
    // The parameters start zeroed, so the centre is the origin and (10, 0) becomes (10 cos, 10
    // sin). With sine -1 and cosine 0 that is (0, -10). The comparison has no tolerance, so a tiny
    // remainder in the coordinate that should vanish would fail.
    const Case cases[] = {{1, 0, {0, 10}}, {-1, 0, {0, -10}}, {0, -1, {-10, 0}}, {0, 1, {10, 0}}};
    for (const Case& c : cases) {
        XformParams x{};
        x.sin = c.sin;
        x.cos = c.cos;
        RealPoint p = {10, 0};
        // Source and destination are the same point, so the map has to read both coordinates
        // before it writes either one.
        Xform_PointMapRotate(&p, &p, 1, &x);
        EXPECT_EQ(p.x, c.expected.x);  // exactly
        EXPECT_EQ(p.y, c.expected.y);
    }
}

TEST(XformPointMaps, DirectionsWrapIntoTheHalfOpenTurn) {
    // The third argument of a map chooses what is mapped: a positive number counts points, 0 means
    // a length held in x, and -1 means a direction in radians held in x. Directions come back in
    // the range above -pi up to and including pi, so 170 + 20 = 190 degrees reads as -170.
    XformParams x{};
    x.sin = std::sin(Degrees(20));
    x.cos = std::cos(Degrees(20));
    RealPoint theta = {Degrees(170), 0};
    Xform_PointMapRotate(&theta, &theta, -1, &x);
    EXPECT_NEAR(theta.x, Degrees(-170), 1e-9);
    // A quarter turn back from -pi/2 lands on -pi, which reads as pi.
    x.sin = -1;
    x.cos = 0;
    theta = {-tnq::kHalfPi, 0};
    Xform_PointMapRotate(&theta, &theta, -1, &x);
    EXPECT_EQ(theta.x, kPi);
    // Lengths: rotations and reflections keep them, dilations scale them.
    x.ratio = 2.5;
    // The parameters still hold sine -1, cosine 0 and ratio 2.5 from the steps above. The dilation
    // takes 4 to 10; the rotation that follows must use neither its angle nor the left-over ratio
    // on a length, so 10 stays exactly 10.
    RealPoint length = {4, 0};
    Xform_PointMapDilate(&length, &length, 0, &x);
    EXPECT_EQ(length.x, 10);
    Xform_PointMapRotate(&length, &length, 0, &x);
    EXPECT_EQ(length.x, 10);
    // A reflection across the diagonal y = x turns the direction 0 into pi/2.
    x.mirror1 = {0, 0};
    x.mirror2 = {5, 5};
    RealPoint direction = {0, 0};
    Xform_PointMapReflect(&direction, &direction, -1, &x);
    // A reflected direction is twice the mirror's direction less the old one: 2 x pi/4 - 0 = pi/2.
    // The mirror's own direction goes through floating-point arithmetic, hence the small
    // tolerance.
    EXPECT_NEAR(direction.x, tnq::kHalfPi, 1e-12);
}

// Each map against arithmetic of its own, and the round trips that must
// give the point back.
TEST(XformPointMaps, ImagesAgreeWithIndependentArithmeticAndRoundTrips) {
    // The point (3, 4) is also the centre of the quarter turn below, so it covers the fixed point
    // of a rotation, where the offset from the centre is zero.
    const RealPoint points[] = {{37.5, -12.25}, {0, 0}, {-400, 250}, {3, 4}};
    struct Case {
        const char* name;
        XformParams forward;
        XformParams back;
        int repeats;  // forward this many times gives the point again
        // This value is used twice: as the index into the table of maps under test, and to pick
        // the matching independent formula. A new class needs its own branch in the switch, or it
        // would be checked as a translation.
        uint32_t transformClass;
    };
    XformParams quarter{};
    quarter.sin = 1;
    quarter.cos = 0;
    quarter.centre = {3, 4};
    XformParams mirror{};
    mirror.mirror1 = {1, 2};
    mirror.mirror2 = {7, -3};
    // The two dilations undo each other only because they share a centre and their ratios multiply
    // to 1; with different centres, a translation would be left over.
    XformParams grow{}, shrink{};
    grow.ratio = 3.7;
    shrink.ratio = 1 / 3.7;
    grow.centre = shrink.centre = {-20, 15};
    XformParams there{}, back{};
    there.dx = 12.5;
    there.dy = -7;
    back.dx = -12.5;
    back.dy = 7;
    const Case cases[] = {
        {"rotation by 90 degrees", quarter, quarter, 4, kXformClassRotate},
        {"reflection", mirror, mirror, 2, kXformClassReflect},
        {"dilation by r, then by 1/r", grow, shrink, 0, kXformClassDilate},
        {"translation and back", there, back, 0, kXformClassTranslate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map comes from the table and not by name, so the order of the table's entries is
        // tested along with the maps themselves.
        const XformPointMap map = XformPointMapTable[c.transformClass];
        for (RealPoint p : points) {
            // One image by independent arithmetic.
            RealPoint expected{};
            const XformParams& f = c.forward;
            switch (c.transformClass) {
            case kXformClassRotate:
                // A turn with sine 1 and cosine 0 takes the offset (a, b) from the centre to (-b,
                // a). For (37.5, -12.25) about (3, 4) the offset is (34.5, -16.25), so the image
                // is (3 + 16.25, 4 + 34.5) = (19.25, 38.5).
                expected = {f.centre.x - (p.y - f.centre.y), f.centre.y + (p.x - f.centre.x)};
                break;
            case kXformClassReflect: {
                // The image lies twice the signed distance from the mirror, taken back along the
                // unit normal. The origin has distance -17 / sqrt(61) from this mirror and the
                // normal is (5, 6) / sqrt(61), so its image is (170 / 61, 204 / 61), about (2.787,
                // 3.344). The two mirror points must differ, or the length divided by would be
                // zero.
                const double ux = f.mirror2.x - f.mirror1.x, uy = f.mirror2.y - f.mirror1.y;
                const double len = std::hypot(ux, uy), nx = -uy / len, ny = ux / len;
                const double distance = (p.x - f.mirror1.x) * nx + (p.y - f.mirror1.y) * ny;
                expected = {p.x - 2 * distance * nx, p.y - 2 * distance * ny};
                break;
            }
            case kXformClassDilate:
                // The offset from the centre is scaled, not the point. For (3, 4) with ratio 3.7
                // and centre (-20, 15), the offset (23, -11) gives (65.1, -25.7).
                expected = {f.centre.x + f.ratio * (p.x - f.centre.x), f.centre.y + f.ratio * (p.y - f.centre.y)};
                break;
            default:
                expected = {p.x + f.dx, p.y + f.dy};
                break;
            }
            RealPoint image = p;
            map(&image, &image, 1, const_cast<XformParams*>(&c.forward));
            ExpectPoint(image, expected, 1e-9);
            RealPoint again = p;
            // A rotation or reflection returns to its start by repeating the same parameters, four
            // quarter turns or two reflections. Zero repeats marks the classes that need the
            // separate inverse parameters.
            if (c.repeats) {
                for (int i = 0; i < c.repeats; ++i) map(&again, &again, 1, const_cast<XformParams*>(&c.forward));
            } else {
                map(&again, &again, 1, const_cast<XformParams*>(&c.forward));
                map(&again, &again, 1, const_cast<XformParams*>(&c.back));
            }
            ExpectPoint(again, p, 1e-9);
        }
    }
}

// ---- The relations -----------------------------------------------------------------------------------

class XformRelations : public XformFixture {};

// Every relation 20-41 moves the point (100, 50) as independent arithmetic
// says: a typed angle a turns the screen by sin = -sin a; a vertical
// component is negated.
TEST_F(XformRelations, EveryTransformationMatchesItsArithmetic) {
    // The point lies at the offset (60, 20) from the centre, and the helper formulas below are
    // built on these literal coordinates. Moving either point means changing those formulas too.
    GObjRef p = FreePoint(100, 50);
    GObjRef centre = FreePoint(40, 30);
    // The vector runs from the first point to the second, (40 - 10, 50 - 10) = (30, 40).
    GObjRef v0 = FreePoint(10, 10), v1 = FreePoint(40, 50);
    // Y grows downward, so the turn from the arm (60, 0) to the arm (0, 60) has sine +1. The arm
    // to the upper point is (0, -60), which gives the marker sine -1. The two opposite quarter
    // turns expose a lost sign in either path.
    GObjRef first = FreePoint(260, 100), vertex = FreePoint(200, 100), last = FreePoint(200, 160);  // +90 on screen
    GObjRef up = FreePoint(200, 40);
    GObjRef marker = Construct(kConstraintAngleMarker_Simple, {first, vertex, up});  // -90 on screen
    GObjRef angle = Value(kGenusAngleMeasurement, 30);                                // degrees
    GObjRef distance = Value(kGenusDistanceMeasurement, 25);
    GObjRef vertical = Value(kGenusDistanceMeasurement, 15);
    GObjRef ratio = Value(kGenusPlainMeasurement, 2);
    // The three-point ratio is signed: from the first point, the third lies at -25 and the second
    // at +10, which gives -2.5. The ratio of two segments comes from their lengths, 30 / 20 = 1.5.
    GObjRef o = FreePoint(0, 200), u = FreePoint(10, 200), t = FreePoint(-25, 200);  // ratio -2.5
    GObjRef numerator = Straight(kConstraintSegment, {0, 300}, {30, 300});
    GObjRef denominator = Straight(kConstraintSegment, {0, 320}, {20, 320});  // 1.5
    // This mirror is the line y = x, so it swaps the coordinates and (100, 50) must become (50,
    // 100).
    GObjRef mirror = Straight(kConstraintLine, {0, 0}, {100, 100});
    ASSERT_TRUE(marker && marker->geomExists && angle && mirror && numerator && denominator);

    const double s60 = std::sin(Degrees(60)), c60 = std::cos(Degrees(60));
    const double s30 = std::sin(Degrees(30)), c30 = std::cos(Degrees(30));
    auto translated = [](double dx, double dy) { return RealPoint{100 + dx, 50 + dy}; };
    // The arguments are the sine and cosine as they act on the screen, with any sign change
    // already made by the caller. A sine of 1 and cosine of 0 take the offset (60, 20) to (-20,
    // 60), so the image is (20, 90).
    auto rotated = [](double s, double k) {
        const double ux = 100 - 40, uy = 50 - 30;
        return RealPoint{40 + k * ux - s * uy, 30 + s * ux + k * uy};
    };
    // A negative ratio passes through the centre: -2.5 turns the offset (60, 20) into (-150, -50)
    // and gives (-110, -20).
    auto dilated = [](double r) { return RealPoint{40 + r * 60, 30 + r * 20}; };
    // The sources are the parents that follow the transformed point, and their order matters: an
    // angle's objects come before a distance, and a centre comes first. The thread holds the fixed
    // numbers, as pixels, typed value and unit for a length, as sine, cosine, typed value and unit
    // for an angle, or as a bare ratio. A relation that takes all its values from parents has an
    // empty thread.
    struct Case {
        uint32_t relation;
        std::vector<GObjRef> sources;
        std::vector<double> thread;
        RealPoint expected;
    };
    const std::vector<Case> cases = {
        {kConstraintTranslateVector, {v0, v1}, {}, translated(30, 40)},
        {kConstraintTranslateFixXFixY, {}, {70, 70, UnitWord(0), 20, 20, UnitWord(0)}, translated(70, -20)},
        {kConstraintTranslateFixXMeasureY, {vertical}, {70, 70, UnitWord(0)}, translated(70, -15)},
        {kConstraintTranslateMeasureXFixY, {distance}, {20, 20, UnitWord(0)}, translated(25, -20)},
        {kConstraintTranslateMeasureXMeasureY, {distance, vertical}, {}, translated(25, -15)},
        {kConstraintTranslateFixDistFixAngle, {}, {-s60, c60, 60, UnitWord(1), 70, 70, UnitWord(0)},
         translated(70 * c60, -70 * s60)},
        {kConstraintTranslateFixDist3PtAngle, {first, vertex, last}, {70, 70, UnitWord(0)}, translated(0, 70)},
        {kConstraintTranslateFixDistMeasureAngle, {angle}, {70, 70, UnitWord(0)}, translated(70 * c30, -70 * s30)},
        {kConstraintTranslateFixDistAngleMarker, {marker}, {70, 70, UnitWord(0)}, translated(0, -70)},
        {kConstraintTranslateMeasureDistFixAngle, {distance}, {-s60, c60, 60, UnitWord(1)},
         translated(25 * c60, -25 * s60)},
        {kConstraintTranslateMeasureDist3PtAngle, {first, vertex, last, distance}, {}, translated(0, 25)},
        {kConstraintTranslateMeasureDistMeasureAngle, {angle, distance}, {}, translated(25 * c30, -25 * s30)},
        {kConstraintTranslateMeasureDistAngleMarker, {marker, distance}, {}, translated(0, -25)},
        {kConstraintRotate, {centre}, {-s60, c60, 60, UnitWord(1)}, rotated(-s60, c60)},
        {kConstraintRotate3, {centre, first, vertex, last}, {}, rotated(1, 0)},
        {kConstraintRotateMeasureAngle, {centre, angle}, {}, rotated(-s30, c30)},
        {kConstraintRotateAngleMarker, {centre, marker}, {}, rotated(-1, 0)},
        {kConstraintDilateFixFactor, {centre}, {0.5}, dilated(0.5)},
        {kConstraintDilate2SegRatio, {centre, numerator, denominator}, {}, dilated(1.5)},
        {kConstraintDilate3PtRatio, {centre, o, u, t}, {}, dilated(-2.5)},
        {kConstraintDilateMeasureFactor, {centre, ratio}, {}, dilated(2)},
        {kConstraintReflect, {mirror}, {}, {50, 100}},
    };
    // The range 20 to 41 holds 22 relations, so the count catches a row dropped from the table,
    // though not one entered twice.
    ASSERT_EQ(cases.size(), 22u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relation);
        GObjListHandle parents = 0;
        // The object to be transformed must be the first parent; the relation reads its centre,
        // mirror or measurements from the positions after it.
        ASSERT_TRUE(GObjList_Append(&parents, p));
        for (GObjRef s : c.sources) ASSERT_TRUE(GObjList_Append(&parents, s));
        GObjListHandle thread = 0;
        // A data thread is a list of reference-sized items that here carry numbers. The bits of
        // each double are copied unchanged, because a conversion would alter the value; such an
        // item must not be followed as a reference.
        for (double w : c.thread) {
            GObjRef word;
            std::memcpy(&word, &w, sizeof word);
            ASSERT_TRUE(GObjList_Append(&thread, word));
        }
        uint16_t status = 0;
        GObjRef image = GObj_Construct(c.relation, nullptr, parents, thread, 1, 0, &status);
        ASSERT_NE(image, nullptr);
        GObj_Recompute(image, nullptr, 1);
        ASSERT_TRUE(image->geomExists);
        EXPECT_EQ(image->d.kind, kKindPoint);
        ExpectPoint(At(image), c.expected, 1e-9);
    }
}

// A marked ratio of 0 puts a point's image on the centre and leaves a
// segment's image without existence; a negative ratio of three points puts
// the image across the centre.
TEST_F(XformRelations, ZeroRatiosExistOnlyForPoints) {
    // With ratio 0 the offset (30, 40) vanishes and the point's image is the centre itself. The
    // segment's two ends would fall together there, which leaves no segment to show.
    GObjRef centre = FreePoint(50, 50);
    GObjRef ratio = Value(kGenusPlainMeasurement, 0);
    GObjRef p = FreePoint(80, 90);
    GObjRef segment = Segment(FreePoint(60, 60), FreePoint(70, 80));
    GObjRef pointImage = Construct(kConstraintDilateMeasureFactor, {p, centre, ratio});
    GObjRef segmentImage = Construct(kConstraintDilateMeasureFactor, {segment, centre, ratio});
    ASSERT_TRUE(pointImage && segmentImage);
    EXPECT_TRUE(pointImage->geomExists);
    ExpectPoint(At(pointImage), {50, 50});
    EXPECT_FALSE(segmentImage->geomExists);
    // The missing image is a state of the current value, not a lasting one: once the ratio is 2
    // the same segment image exists again, without being built anew.
    SetValue(ratio, 2);
    EXPECT_TRUE(segmentImage->geomExists);
    // The value turning undefined takes the images away without a message.
    SetValue(ratio, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(pointImage->geomExists);
}

TEST_F(XformRelations, TypedValuesAreCounterClockwiseWithYUpward) {
    sketch->d.pref.units.lengthUnit = kUnitsCentimetres;
    // The first word of each length is in pixels and is what moves the point, so the test
    // multiplies by the pixels of one unit itself. The typed 3 and 4 only record what was entered.
    const double cm = Prefs_PixelsPerUnit(kUnitsCentimetres);
    GObjRef p = FreePoint(100, 100);
    GObjRef image = Construct(kConstraintTranslateFixXFixY, {p},
                              Numbers({3 * cm, 3, UnitWord(1), 4 * cm, 4, UnitWord(1)}));
    ASSERT_TRUE(image && image->geomExists);
    ExpectPoint(At(image), {100 + 3 * cm, 100 - 4 * cm});  // right 3 cm, up 4 cm
    // A typed 90 degrees: the point right of the centre goes above it.
    GObjRef centre = FreePoint(50, 50), right = FreePoint(80, 50);
    // The stored sine is -sin 90 = -1, which takes the offset (30, 0) to (0, -30) and the point to
    // (50, 20). The computed cosine of 90 degrees is not exactly 0, so the check allows a small
    // tolerance.
    GObjRef turned = Construct(kConstraintRotate, {right, centre},
                               Numbers({-std::sin(Degrees(90)), std::cos(Degrees(90)), 90, UnitWord(1)}));
    ASSERT_TRUE(turned);
    ExpectPoint(At(turned), {50, 20}, 1e-9);
}

// Object kinds with no geometry map (markers, loci, grids) get no image.
TEST_F(XformRelations, KindsWithoutAGeometryMapGetNoImage) {
    GObjRef a = FreePoint(10, 0), b = FreePoint(0, 0), c = FreePoint(0, 10);
    GObjRef marker = Construct(kConstraintAngleMarker_Simple, {a, b, c});
    // The marker itself must exist first; otherwise the missing image further down could come from
    // a missing pre-image and would prove nothing about its kind.
    ASSERT_TRUE(marker && marker->geomExists);
    EXPECT_FALSE(Xform_CanTransform(marker));
    EXPECT_TRUE(Xform_CanTransform(a));
    // Construction still returns an object here. The refusal shows only in its existence flag, so
    // a caller that tests the result for null alone would take this image for a good one.
    GObjRef image = Construct(kConstraintTranslateVector, {marker, a, c});
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->geomExists);
}

// Dragging an image: the mapped-back drag, carried forward again, is the
// drag itself, in every class and mode.
TEST_F(XformRelations, DragsCarriedBackToThePreImageMapForwardAgain) {
    GObjRef p = FreePoint(100, 50), centre = FreePoint(40, 30);
    GObjRef mirror = Straight(kConstraintLine, {0, 0}, {100, 60});
    const double s = std::sin(Degrees(35)), k = std::cos(Degrees(35));
    // One image for each of the four transformation classes. The translation and the reflection
    // have no centre among their parents, so the carried-back drag cannot rely on one being there.
    GObjRef images[] = {
        Construct(kConstraintTranslateFixXFixY, {p}, Numbers({12, 12, UnitWord(0), 9, 9, UnitWord(0)})),
        Construct(kConstraintRotate, {p, centre}, Numbers({-s, k, 35, UnitWord(1)})),
        Construct(kConstraintDilateFixFactor, {p, centre}, Numbers({2.5})),
        Construct(kConstraintReflect, {p, mirror}),
    };
    for (GObjRef image : images) {
        ASSERT_TRUE(image && image->geomExists);
        XformParams forward{};
        // These are the image's own forward parameters, worked out separately from the drag. Its
        // relation gives the layout row, the row gives the class, and the class gives the map that
        // must undo the carrying back.
        ASSERT_TRUE(Xform_GetParams(image, GObjList_Items(image->parents), &forward));
        uint32_t layout = 0;
        ASSERT_TRUE(Xform_LayoutRow(image->d.relation, &layout));
        const XformPointMap map = XformPointMapTable[XformParamTable[layout].transformClass];
        for (uint32_t mode : {0u, 1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "relation " << image->d.relation << " mode " << mode);
            // The drag's vector, sine and centre are unrelated values, so that each field can be
            // checked alone. The cosine stays 0 and is not checked.
            XformParams drag{};
            drag.dx = 7;
            drag.dy = -3;
            drag.sin = 0.25;
            drag.centre = {120, 80};
            XformParams back = drag;
            // The drag is replaced in place, so a copy goes in and the original stays for the
            // comparisons.
            Xform_MapDragToPreImage(mode, image, GObjList_Items(image->parents), &back);
            RealPoint position = back.centre;
            map(&position, &position, 1, &forward);
            ExpectPoint(position, drag.centre, 1e-9);
            if (mode == 0) {
                // The vector through the linear part: the map of the vector's
                // end less the map of the origin.
                RealPoint ends[2] = {{0, 0}, {back.dx, back.dy}};
                // Subtracting the image of the origin removes the fixed part of the map. For the
                // dilation by 2.5 about (40, 30), (7, -3) is carried back to (2.8, -1.2); the ends
                // map to (-60, -45) and (-53, -48), whose difference is (7, -3) again.
                map(ends, ends, 2, &forward);
                ExpectPoint({ends[1].x - ends[0].x, ends[1].y - ends[0].y}, {drag.dx, drag.dy}, 1e-9);
            } else {
                // In modes 1 and 2 the vector's x component is passed through as it came; only the
                // centre is mapped back.
                EXPECT_EQ(back.dx, drag.dx);
            }
            // A reflection reverses the sense of turning, so turning the image one way means
            // turning its pre-image the other way: 0.25 becomes -0.25. The other three classes
            // keep the sense.
            EXPECT_EQ(back.sin, image->d.relation == kConstraintReflect ? -drag.sin : drag.sin);
        }
    }
    // An image whose parameters do not exist stops existing and maps nothing.
    GObjRef ratio = Value(kGenusPlainMeasurement, std::numeric_limits<double>::infinity());
    GObjRef lost = Construct(kConstraintDilateMeasureFactor, {p, centre, ratio});
    ASSERT_NE(lost, nullptr);
    // The infinite ratio leaves this image without geometry, so the flag is set by hand. Only then
    // does the check below show that the mapping call itself clears it, while the drag's centre
    // stays at (5, 5).
    lost->geomExists = 1;
    XformParams drag{};
    drag.centre = {5, 5};
    Xform_MapDragToPreImage(0, lost, GObjList_Items(lost->parents), &drag);
    EXPECT_FALSE(lost->geomExists);
    ExpectPoint(drag.centre, {5, 5});
}

// Equal stored records: the same sine, cosine, ratio and pixel lengths;
// typed values and units are not compared.  The same fixed translation
// built twice reuses the first image.
TEST_F(XformRelations, EqualTransformationsAreFoundByPixelsAndSines) {
    const double inch = Prefs_PixelsPerUnit(kUnitsInches), cm = Prefs_PixelsPerUnit(kUnitsCentimetres);
    struct Case {
        uint32_t layout;
        std::vector<double> a, b;
        bool equal;
    };
    // The first row gives one pixel length as 1 and as 2.54 in different units, which counts as
    // equal; the second differs by one pixel in the vertical part only. The third gives a quarter
    // turn in two angle units. The fourth has the opposite sine, so it turns the other way and
    // must differ although its cosine is the same.
    const std::vector<Case> cases = {
        {1, {inch, 1, UnitWord(2), 0, 0, UnitWord(0)}, {inch, 2.54, UnitWord(1), 0, 0, UnitWord(0)}, true},
        {1, {inch, 1, UnitWord(2), 0, 0, UnitWord(0)}, {inch, 1, UnitWord(2), 1, 1, UnitWord(0)}, false},
        {15, {-1, 0, 90, UnitWord(1)}, {-1, 0, 1.5707963267949, UnitWord(0)}, true},
        {15, {-1, 0, 90, UnitWord(1)}, {1, 0, -90, UnitWord(1)}, false},
        {20, {0.5}, {0.5}, true},
        {20, {0.5}, {2}, false},
    };
    for (const Case& c : cases) {
        GObjListHandle a = 0, b = 0;
        for (double w : c.a) GObjList_Append(&a, reinterpret_cast<GObjRef>(Bits(w)));
        for (double w : c.b) GObjList_Append(&b, reinterpret_cast<GObjRef>(Bits(w)));
        EXPECT_EQ(Xform_ParamsEqual(c.layout, a, b), c.equal) << c.layout;
        GObjList_Dispose(&a);
        GObjList_Dispose(&b);
    }
    GObjRef p = FreePoint(10, 10);
    GObjRef first = Construct(kConstraintTranslateFixXFixY, {p}, Numbers({cm * 2.54, 2.54, UnitWord(1), 0, 0, UnitWord(0)}));
    uint16_t status = 0;
    // Reuse needs the same parent as well as equal numbers, so both calls name the same point. The
    // result is the first object itself, not a copy, and the status is how a caller learns that
    // nothing new was made.
    GObjRef second = GObj_Construct(kConstraintTranslateFixXFixY, nullptr, List({p}),
                                    Numbers({inch, 1, UnitWord(2), 0, 0, UnitWord(0)}), 1, 0, &status);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(ConstructStatus_IsReuse(status));
}

// ---- The stored record ---------------------------------------------------------------------------------

ArchiveVersionInfo Version(uint32_t format) { return {1, 0, 4, format}; }

// The stream runs twice: first against a side without a buffer, to learn the size, then into a
// buffer of exactly that size. Both passes must use the same format, because the two forms differ
// in length. A missing stream returns an empty record, since a fatal assertion cannot be used in a
// function that returns a value.
std::vector<uint8_t> Write(GObjRef obj, uint32_t format) {
    const ConstraintStreamProc stream = Construct_GetStreamProc(obj->d.relation);
    EXPECT_NE(stream, nullptr);
    if (!stream) return {};
    const ArchiveVersionInfo v = Version(format);
    CodecTransfer t;
    Codec_InitTransfer(&t, kCodecSize, 1, Codec_LiveSide(obj), Codec_UnsizedSide(kCodecArchive, &v));
    EXPECT_EQ(stream(&t), 0u);
    std::vector<uint8_t> bytes(t.destination.size);
    Codec_InitTransfer(&t, kCodecTransfer, 1, Codec_LiveSide(obj),
                       Codec_BufferSide(kCodecArchive, bytes.data(), static_cast<uint32_t>(bytes.size()), &v));
    EXPECT_EQ(stream(&t), 0u);
    return bytes;
}

// The relation is passed separately because the receiving object is a plain free point, whose own
// relation would select another stream. The bytes are taken by value, which gives the transfer a
// writable buffer and leaves the caller's record unchanged.
TnqErr Read(GObjRef into, uint32_t relation, std::vector<uint8_t> bytes, uint32_t format) {
    const ArchiveVersionInfo v = Version(format);
    CodecTransfer t;
    Codec_InitTransfer(&t, kCodecTransfer, 1,
                       Codec_BufferSide(kCodecArchive, bytes.data(), static_cast<uint32_t>(bytes.size()), &v),
                       Codec_LiveSide(into));
    return Construct_GetStreamProc(relation)(&t);
}

class XformRecords : public XformFixture {
protected:
    // These are the ten relations that carry fixed numbers of their own. The other relations in
    // the arithmetic table above read everything from their parents and have an empty thread.
    std::vector<GObjRef> StoredImages() {
        GObjRef p = FreePoint(10, 20), c = FreePoint(0, 0);
        GObjRef a = FreePoint(30, 0), b = FreePoint(0, 30);
        GObjRef angle = Value(kGenusAngleMeasurement, 10), distance = Value(kGenusDistanceMeasurement, 5);
        GObjRef marker = Construct(kConstraintAngleMarker_Simple, {a, c, b});
        const double s = std::sin(Degrees(40)), k = std::cos(Degrees(40));
        const double cm = Prefs_PixelsPerUnit(kUnitsCentimetres);
        return {
            Construct(kConstraintTranslateFixXFixY, {p}, Numbers({2 * cm, 2, UnitWord(1), 36, 36, UnitWord(0)})),
            Construct(kConstraintTranslateFixXMeasureY, {p, distance}, Numbers({36, 36, UnitWord(0)})),
            Construct(kConstraintTranslateMeasureXFixY, {p, distance}, Numbers({18, 18, UnitWord(0)})),
            Construct(kConstraintTranslateFixDistFixAngle, {p}, Numbers({-s, k, 40, UnitWord(1), 45, 45, UnitWord(0)})),
            Construct(kConstraintTranslateFixDist3PtAngle, {p, a, c, b}, Numbers({9, 9, UnitWord(0)})),
            Construct(kConstraintTranslateFixDistMeasureAngle, {p, angle}, Numbers({9, 9, UnitWord(0)})),
            Construct(kConstraintTranslateFixDistAngleMarker, {p, marker}, Numbers({9, 9, UnitWord(0)})),
            Construct(kConstraintTranslateMeasureDistFixAngle, {p, distance}, Numbers({-s, k, 40, UnitWord(1)})),
            Construct(kConstraintRotate, {p, c}, Numbers({-s, k, 40, UnitWord(1)})),
            Construct(kConstraintDilateFixFactor, {p, c}, Numbers({0.75})),
        };
    }
};

// Every relation with a stored record round-trips in the full form word
// for word, and in the compact form with its sines, pixels and ratio.
TEST_F(XformRecords, BothFormsRoundTrip) {
    for (GObjRef image : StoredImages()) {
        ASSERT_NE(image, nullptr);
        SCOPED_TRACE(image->d.relation);
        uint32_t layout = 0;
        ASSERT_TRUE(Xform_LayoutRow(image->d.relation, &layout));
        const XformParamRow& row = XformParamTable[layout];
        const std::vector<double> words = testing_support::Reals(image->dataThread);
        const std::vector<uint8_t> full = Write(image, 5);
        // Both forms have a four-byte header followed by eight-byte words. The full form starts
        // with a two-byte code, low byte first; the compact form has one byte of code and one byte
        // for the whole record's length.
        ASSERT_EQ(full.size(), 4u + 8u * row.fullWords);
        EXPECT_EQ(full[0] | full[1] << 8, Construct_ConstraintToStoredCode(image->d.relation));
        GObjRef copy = FreePoint(0, 0);
        ASSERT_EQ(Read(copy, image->d.relation, full, 5), 0u);
        const std::vector<double> back = testing_support::Reals(copy->dataThread);
        ASSERT_EQ(back.size(), words.size());
        for (size_t i = 0; i < words.size(); ++i) EXPECT_NEAR(back[i], words[i], 1e-9) << i;

        const std::vector<uint8_t> compact = Write(image, 1);
        ASSERT_EQ(compact.size(), 4u + 8u * row.compactWords);
        EXPECT_EQ(compact[0], Construct_ConstraintToStoredCode(image->d.relation));
        EXPECT_EQ(compact[1], compact.size());
        GObjRef small = FreePoint(0, 0);
        ASSERT_EQ(Read(small, image->d.relation, compact, 1), 0u);
        // The compact form drops the typed values and units, so the words cannot be compared one
        // by one. This comparison looks only at what that form keeps.
        EXPECT_TRUE(Xform_ParamsEqual(layout, image->dataThread, small->dataThread));
    }
}

TEST_F(XformRecords, CompactFieldsScaleNegateAndRecoverTheAngle) {
    // The vertical component of a rectangular vector, stored as pixels x
    // 96 / 72 and negated.
    GObjRef p = FreePoint(0, 0);
    // The horizontal 72 is stored as 72 x 96 / 72 = 96 and the vertical 36 as -36 x 96 / 72 = -48.
    // The different sizes also show that the two fields are not exchanged.
    GObjRef image = Construct(kConstraintTranslateFixXFixY, {p}, Numbers({72, 72, UnitWord(0), 36, 36, UnitWord(0)}));
    const std::vector<uint8_t> bytes = Write(image, 1);
    ASSERT_EQ(bytes.size(), 20u);
    double first = 0, second = 0;
    Codec_GetDoubles(&first, bytes.data() + 4, 1);
    Codec_GetDoubles(&second, bytes.data() + 12, 1);
    EXPECT_DOUBLE_EQ(first, 96);
    EXPECT_DOUBLE_EQ(second, -48);
    // (-sin, cos) = (-0.70710678, -0.70710678) reads as 135 in a degree sketch.
    std::vector<uint8_t> record(20);
    record[0] = static_cast<uint8_t>(Construct_ConstraintToStoredCode(kConstraintRotate));
    record[1] = 20;  // 4 + 8 x the two compact words of a rotation
    // Undoing the sign gives sine 0.70710678 and cosine -0.70710678, an angle in the second
    // quadrant. The sine alone would fit 45 degrees as well, so both words are needed to recover
    // 135.
    const double x = -0.70710678, y = -0.70710678;
    Codec_PutDoubles(record.data() + 4, &x, 1);
    Codec_PutDoubles(record.data() + 4 + 8, &y, 1);
    GObjRef into = FreePoint(0, 0);
    ASSERT_EQ(Read(into, kConstraintRotate, record, 1), 0u);
    const std::vector<double> words = testing_support::Reals(into->dataThread);
    // The two stored words become four in memory: sine, cosine, the recovered angle and its unit.
    // The unit is an integer in the bits of a double, so it is compared as bits and not as a
    // number.
    ASSERT_EQ(words.size(), 4u);
    EXPECT_NEAR(words[2], 135, 1e-6);
    EXPECT_EQ(xform_test::Bits(words[3]), static_cast<uint64_t>(kUnitsDegrees));
}

// Damaged records end in their codes before a field is read.
TEST_F(XformRecords, DamagedRecordsAreRefused) {
    GObjRef p = FreePoint(0, 0), c = FreePoint(1, 1);
    GObjRef image = Construct(kConstraintRotate, {p, c}, Numbers({-1, 0, 90, UnitWord(1)}));
    const std::vector<uint8_t> compact = Write(image, 1), full = Write(image, 5);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t format;
        TnqErr expected;
    };
    std::vector<Case> cases;
    // The record is taken by value, so each case damages its own copy and the good records stay
    // usable for the next one.
    auto with = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    // A rotation's compact record takes 20 bytes. A length byte of 12 leaves room for only one of
    // its two words, and 200 claims more than the 20 bytes given.
    cases.push_back({"a compact length byte shorter than the layout", with(compact, 1, 12), 1, 39});
    cases.push_back({"a compact length byte longer than the record", with(compact, 1, 200), 1, 39});
    // Eleven bytes end inside the first number, one byte before it is complete.
    cases.push_back({"a compact record cut short", std::vector<uint8_t>(compact.begin(), compact.begin() + 11), 1, 39});
    cases.push_back({"a full record cut short", std::vector<uint8_t>(full.begin(), full.begin() + 20), 5, 39});
    cases.push_back({"only a header", std::vector<uint8_t>(full.begin(), full.begin() + 2), 5, 39});
    // The code decides which result is expected: one that names no relation gives 12, while a
    // valid code of a relation other than the one being read gives 39, like the damaged lengths.
    cases.push_back({"an unknown relation code", with(full, 0, 104), 5, 12});
    cases.push_back({"another transformation's code",
                     with(full, 0, static_cast<uint8_t>(Construct_ConstraintToStoredCode(kConstraintDilateFixFactor))), 5,
                     39});
    // The unit is the fourth word, after the four header bytes and three numbers of eight bytes,
    // so its low byte is at 28.
    cases.push_back({"an angle unit no document holds", with(full, 4 + 24, 9), 5, 39});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case makes an empty thread afterwards proof that this record left
        // nothing behind.
        GObjRef into = FreePoint(0, 0);
        EXPECT_EQ(Read(into, kConstraintRotate, c.bytes, c.format), c.expected);
        EXPECT_EQ(into->dataThread, 0u);  // nothing was read into it
    }
}

// ---- The parametric colour image ------------------------------------------------------------------------

TEST_F(XformRelations, ParametricColourImagesExistWhileTheirValuesDo) {
    GObjRef p = FreePoint(30, 40);
    GObjRef value = Value(kGenusPlainMeasurement, 0.5);
    // The three words are the mode, the start and the end. The value is the second parent and
    // decides only whether the image exists; it does not move the point.
    GObjRef image = Construct(kConstraintColorizeUnivariate, {p, value}, Numbers({UnitWord(0x10), 0, 1}));
    ASSERT_TRUE(image && image->geomExists);
    ExpectPoint(At(image), {30, 40});  // the identity map
    SetValue(value, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(image->geomExists);
    // Its record: {u32 mode, f64 start, f64 end}, 24 bytes with the header.
    SetValue(value, 0.25);
    const std::vector<uint8_t> bytes = Write(image, 5);
    // In memory the mode takes a whole eight-byte word, but in the record only four bytes: 4 + 4 +
    // 8 + 8 = 24.
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes[4], 0x10);
    GObjRef copy = FreePoint(0, 0);
    ASSERT_EQ(Read(copy, kConstraintColorizeUnivariate, bytes, 5), 0u);
    // The items are compared exactly, so the mode must be widened back to the same bits and both
    // ends must return without rounding.
    EXPECT_EQ(testing_support::Items(copy->dataThread), testing_support::Items(image->dataThread));
}

}  // namespace
