// The tick spacing of axes: the x, y and pi ladders from the pixels per
// unit, and the wider numbering of a crowded trigonometric x axis.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/objects/axis.h"
#include "engine/objects/classdata.h"
#include "tests/support/sketch_support.h"

namespace {

class AxisTicksTest : public testing_support::RealKindsTest {
protected:
    void RegisterKinds() override {
        RealKindsTest::RegisterKinds();
        GObj_RegisterKind(kKindAxis, testing_support::StandInKind(sizeof(AxisData)));
    }
};

TEST_F(AxisTicksTest, SpacingStepsThroughTheLadders) {
    constexpr double kPiPixels = 60 * 3.1415926535898;
    struct Case {
        const char* name;
        uint8_t horizontal, pi;
        double unit;
        int32_t widest;
        double fixedMax;
        double step;
        uint32_t perTick;
        int32_t perLabel;
    };
    const Case cases[] = {
        // A tick a unit, a number every 10 (x) or 5 (y) units.
        {"x axis of 10", 1, 0, 10, 0, 9999, 5, 2, 20},
        {"y axis of 10", 0, 0, 10, 0, 9999, 5, 2, 10},
        {"x axis of 40", 1, 0, 40, 0, 9999, 8, 5, 25},
        {"x axis of 1", 1, 0, 1, 0, 9999, 5, 2, 20},
        {"y axis of 0.3", 0, 0, 0.3, 0, 9999, 6, 5, 10},
        // Steps of pi / 24, a tick every quarter and a number every half of pi.
        {"pi axis of 60", 1, 1, 60, 0, 9999, kPiPixels / 24, 6, 12},
        {"pi axis of 60, wide numbers", 1, 1, 60, 10, 9999, kPiPixels / 24, 6, 12},
        // Numbers that would crowd and lie beyond the fixed form: every other one.
        {"pi axis of 60, crowded", 1, 1, 60, 10, 0.25, kPiPixels / 24, 6, 24},
        {"pi y axis of 60, crowded", 0, 1, 60, 10, 0.25, kPiPixels / 24, 6, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef axis = testing_support::Bare(kKindAxis, kConstraintAxisInternalDist, kGenusAxis);
        ASSERT_NE(axis, nullptr);
        AxisData* a = Axis_Data(axis);
        a->isHorizontal = c.horizontal;
        a->isPiUnits = c.pi;
        a->unitPixels = c.unit;
        a->maxLabelWidth = c.widest;
        a->fixedMin = 0.000999;
        a->fixedMax = c.fixedMax;
        Axis_ComputeTickSpacing(axis);
        EXPECT_NEAR(a->stepPixels, c.step, 1e-9);
        EXPECT_EQ(a->unitFactor, c.pi ? 3.1415926535898 : 1.0);
        EXPECT_EQ(a->stepsPerTick, c.perTick);
        EXPECT_EQ(a->stepsPerLabel, c.perLabel);
        EXPECT_NEAR(a->labelStepPixels, c.step * c.perLabel, 1e-9);
    }
}

TEST_F(AxisTicksTest, SpacingsThatAreNoNumbersStayAsTheyAre) {
    GObjRef axis = testing_support::Bare(kKindAxis, kConstraintAxisInternalDist, kGenusAxis);
    ASSERT_NE(axis, nullptr);
    for (double spacing : {0.0, -4.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        double s = spacing;
        uint32_t perTick = 0;
        int32_t perLabel = 0;
        Axis_ChooseSpacing(axis, &s, &perTick, &perLabel, 3.5, 8.75);
        if (std::isnan(spacing)) {
            EXPECT_TRUE(std::isnan(s));
        } else {
            EXPECT_EQ(s, spacing);
        }
        EXPECT_EQ(perTick, 5u);
        EXPECT_EQ(perLabel, 10);  // a y axis at the unit itself
    }
}

}  // namespace
