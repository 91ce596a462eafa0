/*
 * Checks the conversion of angles and lengths between units, and the arithmetic of affine maps.
 * The unit tests go through a process-wide source made of two callbacks, one for the current units
 * and one for pixels per unit, which a scoped guard installs and takes away, so the test of the
 * defaults finds none. The map tests compose, invert and apply maps whose six numbers give x' =
 * a*x + b*y + c and y' = d*x + e*y + f. Most calls overwrite their argument or write to an output
 * pointer, so the tests keep copies where they need the input again.
 */
#include <gtest/gtest.h>

#include "engine/base/affine.h"
#include "engine/base/constants.h"
#include "engine/base/units.h"

namespace {

// A unit source as the preferences module registers one: the current
// sketch's units, and a screen of 72 pixels per inch.
UnitPrefStruct gUnits{};
// Answers a reference to the one global, so a test can compare addresses to see that the source is
// in use.
const UnitPrefStruct& CurrentUnits() { return gUnits; }
double PixelsPerUnit(int32_t unit) { return unit == kUnitsCentimetres ? 72 / 2.54 : unit == kUnitsInches ? 72 : 1; }

// Sets the current units for one test and takes the source away after it.
class UnitsGuard {
public:
    UnitsGuard(int32_t angleUnit, int32_t lengthUnit) {
        gUnits.angleUnit = angleUnit;
        gUnits.lengthUnit = lengthUnit;
        Units_SetSource(&CurrentUnits, &PixelsPerUnit);
    }
    // Leaves no source at all instead of restoring an earlier one, so two guards must not be alive
    // together.
    ~UnitsGuard() { Units_SetSource(nullptr, nullptr); }
};

double AngleToRadians(double v, int32_t unit) {
    Units_AngleToRadians(&v, unit);
    return v;
}

TEST(Units, AngleToRadians) {
    EXPECT_EQ(AngleToRadians(180, kUnitsDegrees), 180 * tnq::kDegreesToRadians);
    EXPECT_EQ(AngleToRadians(-90, kUnitsDirectedDegrees), -90 * tnq::kDegreesToRadians);
    EXPECT_EQ(AngleToRadians(1.5, kUnitsRadians), 1.5);
    // An unknown unit gives zero, not the unchanged value.
    EXPECT_EQ(AngleToRadians(1.5, 7), 0.0);
}

TEST(Units, RadiansToAngleInTheCurrentUnit) {
    struct Case {
        int32_t unit;
        Bool directed;
        double radians, expected;
    };
    // In plain degrees the directed flag decides the sign: minus a quarter turn gives 90 without
    // it and -90 with it. Directed degrees and radians keep the sign even without the flag, and an
    // unknown unit gives 0.
    const Case cases[] = {
        {kUnitsDegrees, 0, -tnq::kHalfPi, 90},          // the size of the angle
        {kUnitsDegrees, 1, -tnq::kHalfPi, -90},
        {kUnitsDirectedDegrees, 0, -tnq::kHalfPi, -90},
        {kUnitsRadians, 0, -tnq::kHalfPi, -tnq::kHalfPi},
        {9, 0, -tnq::kHalfPi, 0},
    };
    for (const Case& c : cases) {
        UnitsGuard guard(c.unit, kUnitsPixels);
        double v = c.radians;
        Units_RadiansToAngle(&v, c.directed);
        EXPECT_NEAR(v, c.expected, 1e-9) << "unit " << c.unit << " directed " << int{c.directed};
    }
}

TEST(Units, DistancesUseThePixelsPerUnit) {
    struct Case {
        int32_t unit;
        double pixels, units;
    };
    const Case cases[] = {
        {kUnitsPixels, 50, 50},
        {kUnitsCentimetres, 72 / 2.54, 1},
        {kUnitsInches, 144, 2},
    };
    for (const Case& c : cases) {
        UnitsGuard guard(kUnitsDegrees, c.unit);
        // Three copies, because the conversions work in place. The first call takes the current
        // unit, the other two the unit passed in; 144 pixels are 144 / 72 = 2 inches either way.
        double current = c.pixels, given = c.pixels, back = c.units;
        Units_PixelsToDistance(&current);
        Units_PixelsToUnits(&given, c.unit);
        Units_UnitsToPixels(&back, c.unit);
        EXPECT_DOUBLE_EQ(current, c.units);
        EXPECT_DOUBLE_EQ(given, c.units);
        EXPECT_DOUBLE_EQ(back, c.pixels);
    }
    UnitsGuard guard(kUnitsDegrees, kUnitsInches);
    double v = 72;
    // Had the current unit, inches, been used, the result would be 1.
    Units_PixelsToUnits(&v, kUnitsPixels);  // the given unit, not the sketch's
    EXPECT_EQ(v, 72);
}

TEST(Units, WithoutASourceTheUnitsArePixelsAndRadians) {
    // Holds only while no guard is alive. Angles then pass through as radians, sign included, and
    // 2 inches stay 2 where the test source would give 144.
    EXPECT_EQ(Units_Current().angleUnit, kUnitsRadians);
    EXPECT_EQ(Units_Current().lengthUnit, kUnitsPixels);
    double angle = -tnq::kHalfPi, distance = 50;
    Units_RadiansToAngle(&angle, 0);
    Units_PixelsToDistance(&distance);
    EXPECT_EQ(angle, -tnq::kHalfPi);
    EXPECT_EQ(distance, 50);
    double inches = 2;
    Units_UnitsToPixels(&inches, kUnitsInches);  // every unit one pixel
    EXPECT_EQ(inches, 2);
    UnitsGuard guard(kUnitsDegrees, kUnitsInches);
    EXPECT_EQ(&Units_Current(), &gUnits);
}

// ---- Affine maps ----------------------------------------------------------

RealPoint Map(const AffineMap& m, RealPoint p) {
    RealPoint out;
    Affine_TransformPoints(&p, &out, 1, &m);
    return out;
}

TEST(Affine, ConcatAppliesFirstThenThen) {
    const AffineMap translate = {1, 0, 1, 0, 1, 2};
    const AffineMap scale = {2, 0, 0, 0, 2, 0};
    AffineMap out;
    // The point (1, 1) moves to (2, 3) and is then doubled to (4, 6). In the other order it would
    // end at (3, 4).
    Affine_Concat(&translate, &scale, &out);
    const AffineMap expected = {2, 0, 2, 0, 2, 4};
    EXPECT_TRUE(Affine_Equal(&out, &expected));
    const RealPoint p = Map(out, RealPoint{1, 1});
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 6);

    AffineMap inPlace = translate;
    // The output is also the first input, so the inputs must be read in full before any field is
    // written.
    Affine_Concat(&inPlace, &scale, &inPlace);
    EXPECT_TRUE(Affine_Equal(&inPlace, &expected));

    AffineMap identity;
    Affine_Identity(&identity);
    Affine_Concat(&identity, &translate, &out);
    EXPECT_TRUE(Affine_Equal(&out, &translate));
}

TEST(Affine, PreTranslateIsConcatAfterATranslation) {
    const AffineMap m = {2, 0.5, 1, -1, 3, 1};
    AffineMap pre;
    Affine_PreTranslate(&m, &pre, 1, 2);
    // The shift goes through the linear part: c = 2*1 + 0.5*2 + 1 = 4 and f = -1*1 + 3*2 + 1 = 6.
    const AffineMap expected = {2, 0.5, 4, -1, 3, 6};
    EXPECT_TRUE(Affine_Equal(&pre, &expected));
    const AffineMap translate = {1, 0, 1, 0, 1, 2};
    AffineMap viaConcat;
    Affine_Concat(&translate, &m, &viaConcat);
    EXPECT_TRUE(Affine_Equal(&pre, &viaConcat));
}

TEST(Affine, InvertUndoesTheMap) {
    const AffineMap maps[] = {
        {0, -1, 5, 1, 0, -3},    // a quarter turn and a shift
        {2, 1, 0, 1, 3, 7},
        {-1, 0, 0, 0, 1, 0},     // a reflection
    };
    for (const AffineMap& m : maps) {
        AffineMap inverse, product;
        ASSERT_TRUE(Affine_Invert(&m, &inverse));
        Affine_Concat(&m, &inverse, &product);
        const double want[6] = {1, 0, 0, 0, 1, 0};
        const double got[6] = {product.a, product.b, product.c, product.d, product.e, product.f};
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-12);
    }
    // The determinant is 1*4 - 2*2 = 0, so there is no inverse, and a failed call must leave the
    // output as it was.
    const AffineMap singular = {1, 2, 3, 2, 4, 5};
    AffineMap untouched = {9, 9, 9, 9, 9, 9};
    const AffineMap before = untouched;
    EXPECT_FALSE(Affine_Invert(&singular, &untouched));
    EXPECT_TRUE(Affine_Equal(&untouched, &before));
}

TEST(Affine, TransformPointsAndEqual) {
    const AffineMap m = {0, -1, 10, 1, 0, 20};
    RealPoint points[3] = {{0, 0}, {1, 0}, {0, 2}};
    const RealPoint expected[3] = {{10, 20}, {10, 21}, {8, 20}};
    // Answers the address after the last point written. For (0, 2) the map gives x = -2 + 10 = 8
    // and y = 20; in place, x must not be overwritten before y is computed.
    EXPECT_EQ(Affine_TransformPoints(points, points, 3, &m), points + 3);  // in place
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(points[i].x, expected[i].x);
        EXPECT_EQ(points[i].y, expected[i].y);
    }
    AffineMap other = m;
    EXPECT_TRUE(Affine_Equal(&m, &other));
    // Equality has no tolerance: a difference of 1e-9 in one field is enough.
    other.f = 20.000000001;
    EXPECT_FALSE(Affine_Equal(&m, &other));
}

}  // namespace
