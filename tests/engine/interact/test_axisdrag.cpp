// Rescaling a coordinate system by dragging a tick number of an axis, by
// mouse events and the test clock: the grabbed number follows the pointer
// along the axis while the origin stays, and one undo step puts the scale
// back.  The axis kind is the test's own: relation 66 from an origin and a
// unit point, with the tick numbers measured as the drawing would.
#include <gtest/gtest.h>

#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/pick.h"
#include "engine/objects/axis.h"
#include "engine/objects/classdata.h"
#include "tests/engine/interact/interact_fixture.h"
#include "tests/support/sketch_support.h"

namespace {

using interact_testing::InteractTest;
using interact_testing::StatusText;
using interact_testing::UndoTitle;
using testing_support::At;
using testing_support::ExpectPoint;
using testing_support::SameSketch;
using testing_support::TakeSnapshot;
using testing_support::U;

// Every tick number measures 12 pixels wide, 9 up and 3 down.
constexpr int32_t kNumberWidth = 12;
constexpr int32_t kAscent = 9;
constexpr int32_t kDescent = 3;

// Hints of the pointer over a tick number.
constexpr int32_t kHintHorizontalScale = 35;
constexpr int32_t kHintVerticalScale = 36;

// Relation 66: the origin and the pixels per unit from the two points;
// then the numbers are measured into the label cache, as drawing them
// does: centred under a tick of an x axis, ending left of a y axis's.
void ComputeAxis(GObjRef axis, GObjRef const* parents, Bool) {
    AxisData* a = Axis_Data(axis);
    const RealPoint o = At(parents[0]), u = At(parents[1]);
    a->origin = o;
    a->unitPixels = a->isHorizontal ? u.x - o.x : o.y - u.y;
    axis->geomExists = a->unitPixels > 0 ? 1 : 0;
    if (!axis->geomExists) return;
    const INT_Coord ox = INT_RoundToCoord(o.x), oy = INT_RoundToCoord(o.y);
    axis->geomBounds = a->isHorizontal ? INT_Rect{INT_Coord(oy - 5), 0, INT_Coord(oy + 30), 600}
                                       : INT_Rect{0, INT_Coord(ox - 40), 400, INT_Coord(ox + 5)};
    Axis_ValidateTickCache(axis);
    for (AxisTickLabel& entry : a->labelCache) {
        entry.width = kNumberWidth;
        entry.ascent = kAscent;
        entry.descent = kDescent;
        entry.offset = a->isHorizontal ? INT_Point{kAscent, -kNumberWidth / 2}
                                       : INT_Point{(kAscent - kDescent) / 2, -kNumberWidth};
        entry.valid = 1;
    }
}

class AxisDragTest : public InteractTest {
protected:
    void RegisterKinds() override {
        InteractTest::RegisterKinds();
        GObj_RegisterKind(kKindAxis, testing_support::StandInKind(sizeof(AxisData)));
        Construct_RegisterRelationProcs(kConstraintAxisInternalDist, ComputeAxis, nullptr);
    }

    void SetUp() override {
        InteractTest::SetUp();
        PickPartHooks hooks{};
        hooks.tickLabelHit = [](GObjRef axis, INT_Point pt) { return Axis_HitTickLabel(axis, pt, nullptr, nullptr); };
        Pick_SetPartHooks(&hooks);
    }

    void TearDown() override {
        Pick_SetPartHooks(nullptr);
        InteractTest::TearDown();
    }

    static GObjRef UnitPoint(uint32_t relation, GObjRef origin, double distance) {
        return Construct(relation, {origin}, testing_support::Numbers({distance}));
    }

    static GObjRef Axis(Bool horizontal, GObjRef origin, GObjRef unit) {
        GObjRef axis = testing_support::NewRecord(kKindAxis, testing_support::Template(kConstraintAxisInternalDist),
                                                  kGenusAxis, testing_support::List({origin, unit}));
        if (!axis) return nullptr;
        AxisData* a = Axis_Data(axis);
        a->isHorizontal = horizontal;
        a->firstCachedLabel = -30;
        a->tickStability = axis->constraintStability - 1;
        GObj_Link(axis, kNotListed);
        GObj_Recompute(axis, nullptr, 1);
        return axis;
    }

    static double Unit(GObjRef axis) { return Axis_Data(axis)->unitPixels; }

    // An origin at (100, 300), its unit point 10 pixels along the axis, and
    // the axis; whether it could be built.
    Bool BuildAxis(Bool horizontal) {
        origin = FreePoint(100, 300);
        unit = UnitPoint(horizontal ? kConstraintHorizontalUnitPoint : kConstraintVerticalUnitPoint, origin, 10);
        axis = Axis(horizontal, origin, unit);
        return axis != nullptr;
    }

    GObjRef origin = nullptr;
    GObjRef unit = nullptr;
    GObjRef axis = nullptr;
};

TEST_F(AxisDragTest, TheGrabbedNumberOfAnXAxisFollowsThePointer) {
    ASSERT_TRUE(BuildAxis(1));
    // 10 pixels a unit: a number every 10 units, "10" at x = 200.
    ASSERT_EQ(Axis_Data(axis)->labelStepPixels, 100.0);
    const auto before = TakeSnapshot(sketch);

    MoveTo(200, 312);
    EXPECT_EQ(Track_GetHint(), kHintHorizontalScale);
    EXPECT_EQ(StatusText(), U("Drag to rescale coordinate system"));
    Press(200, 312);
    MoveTo(210, 315);
    Frame();
    EXPECT_DOUBLE_EQ(Unit(axis), 11.0);  // 10 units at 100 + 110
    MoveTo(250, 330);
    Frame();
    EXPECT_DOUBLE_EQ(Unit(axis), 15.0);
    // A release before the next frame still lands where it was made.
    Release(300, 330);
    EXPECT_DOUBLE_EQ(Unit(axis), 20.0);
    ExpectPoint(At(unit), 120, 300);
    ExpectPoint(At(origin), 100, 300);
    EXPECT_EQ(UndoDepth(), 1);
    EXPECT_EQ(UndoTitle(), "Undo Rescale Coordinate System");

    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_TRUE(SameSketch(before, TakeSnapshot(sketch)));
    EXPECT_DOUBLE_EQ(Unit(axis), 10.0);
}

TEST_F(AxisDragTest, TheGrabbedNumberOfAYAxisFollowsThePointer) {
    ASSERT_TRUE(BuildAxis(0));
    // A number every 5 units: "5" at y = 250, left of the axis.
    ASSERT_EQ(Axis_Data(axis)->labelStepPixels, 50.0);
    const auto before = TakeSnapshot(sketch);

    MoveTo(88, 250);
    EXPECT_EQ(Track_GetHint(), kHintVerticalScale);
    Press(88, 250);
    MoveTo(80, 225);
    Frame();
    EXPECT_DOUBLE_EQ(Unit(axis), 15.0);  // 5 units at 300 - 75
    MoveTo(90, 200);
    Frame();
    Release(90, 200);
    EXPECT_DOUBLE_EQ(Unit(axis), 20.0);
    ExpectPoint(At(unit), 100, 280);
    ExpectPoint(At(origin), 100, 300);

    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_TRUE(SameSketch(before, TakeSnapshot(sketch)));
    EXPECT_DOUBLE_EQ(Unit(axis), 10.0);
}

TEST_F(AxisDragTest, OnlyMeasuredNumbersAwayFromTheOriginAreHit) {
    ASSERT_TRUE(BuildAxis(1));
    double value = 0, offset = 0;
    // "-10" at x = 0; the gap between the line and the number counts.
    EXPECT_TRUE(Axis_HitTickLabel(axis, Pt(0, 302), &value, &offset));
    EXPECT_EQ(value, -10.0);
    EXPECT_EQ(offset, -100.0);
    // Beside a number, below it, and the origin's place, which has none.
    EXPECT_FALSE(Axis_HitTickLabel(axis, Pt(208, 310), &value, &offset));
    EXPECT_FALSE(Axis_HitTickLabel(axis, Pt(200, 320), &value, &offset));
    EXPECT_FALSE(Axis_HitTickLabel(axis, Pt(100, 310), &value, &offset));
    EXPECT_EQ(value, 0.0);
    // Once the axis changes, its numbers count only when measured again.
    ++axis->constraintStability;
    EXPECT_FALSE(Axis_HitTickLabel(axis, Pt(200, 310), nullptr, nullptr));
    GObj_Recompute(axis, nullptr, 1);
    EXPECT_TRUE(Axis_HitTickLabel(axis, Pt(200, 310), nullptr, nullptr));
}

}  // namespace
