/*
 * Checks that the defaults and the initialiser set resolution and length unit, that pixels per
 * unit follow the resolution, and that the unit conversions share the application's record. The
 * first test works on local records. The other two change the process-wide record, so each
 * declares a guard first, which writes the old values back.
 */
#include <gtest/gtest.h>

#include "engine/base/constants.h"
#include "engine/base/units.h"
#include "engine/commands/prefs.h"

namespace {

// Keeps the process-wide record as it was.
struct AppPrefsGuard {
    AppPrefsRecord saved = Prefs_App();
    ~AppPrefsGuard() { Prefs_App() = saved; }
};

TEST(Prefs, ScreenDefaults) {
    AppPrefsRecord prefs{};
    // 300 and 2 differ from the expected 72 and 1, so the test passes only if the call writes
    // both.
    prefs.screenResolution = 300;
    prefs.sketch.units.lengthUnit = 2;
    prefs.sketch.units.angleUnit = 0;
    prefs.selectionMagnetism = 9;
    Prefs_SetScreenDefaults(&prefs);
    EXPECT_EQ(prefs.screenResolution, 72);
    EXPECT_EQ(prefs.sketch.units.lengthUnit, 1);
    // Only the platform's fields change.
    EXPECT_EQ(prefs.sketch.units.angleUnit, 0);
    EXPECT_EQ(prefs.selectionMagnetism, 9);

    AppPrefsRecord built{};
    Prefs_InitAppPrefs(&built, 1);
    EXPECT_EQ(built.screenResolution, 72);
    EXPECT_EQ(built.sketch.units.lengthUnit, 1);
    // The record still holds 72 from the call before, so 100 shows that a second initialisation
    // overwrites it.
    Prefs_InitAppPrefs(&built, 0);
    EXPECT_EQ(built.screenResolution, 100);
}

TEST(Prefs, PixelsPerUnit) {
    AppPrefsGuard guard;
    const struct {
        uint16_t resolution;
        int32_t unit;
        double pixels;
    } cases[] = {
        {72, 0, 1.0},
        {72, 1, 72 / 2.54},
        {72, 2, 72.0},
        {144, 1, 144 / 2.54},
        {144, 2, 144.0},
        {144, 0, 1.0},
        {72, 3, 1.0},   // an unknown unit counts as pixels
        {72, -1, 1.0},
    };
    for (const auto& c : cases) {
        Prefs_App().screenResolution = c.resolution;
        EXPECT_DOUBLE_EQ(Prefs_PixelsPerUnit(c.unit), c.pixels) << c.resolution << " " << c.unit;
    }
}

// The unit conversions read the application's units and resolution from
// the start of the program, without any registration of their own.
TEST(Prefs, UnitConversionsReadThisRecord) {
    AppPrefsGuard guard;
    EXPECT_EQ(&Units_Current(), &Prefs_App().sketch.units);
    Prefs_App().screenResolution = 72;
    Prefs_App().sketch.units.angleUnit = kUnitsDegrees;
    Prefs_App().sketch.units.lengthUnit = kUnitsCentimetres;
    // At 72 pixels per inch, 72 / 2.54 pixels make 1 cm and 2 inches make 144 pixels. Degrees turn
    // the sign, -pi/2 giving 90, while radians leave the value as it is.
    double angle = -tnq::kHalfPi, distance = 72 / 2.54, inches = 2;
    Units_RadiansToAngle(&angle, 0);
    Units_PixelsToDistance(&distance);
    Units_UnitsToPixels(&inches, kUnitsInches);
    EXPECT_NEAR(angle, 90, 1e-9);
    EXPECT_DOUBLE_EQ(distance, 1);
    EXPECT_DOUBLE_EQ(inches, 144);
    Prefs_App().sketch.units.angleUnit = kUnitsRadians;
    angle = -tnq::kHalfPi;
    Units_RadiansToAngle(&angle, 0);
    EXPECT_EQ(angle, -tnq::kHalfPi);
}

}  // namespace
