// Picking with the real object kinds: the layer order, cycling through
// stacked objects, the filter, part codes and the last pick of an
// intersection under the pointer.

#include <cmath>

#include "engine/core/genus.h"
#include "engine/core/pick.h"
#include "engine/core/select.h"
#include "engine/objects/point.h"
#include "tests/engine/objects/straight_fixture.h"

namespace {

using straight_test::StraightFixture;

// The last pick is state kept outside the sketch, so the fixture clears it both before and after
// each test. It also fixes the magnetism at 5, since the expected hits depend on that distance.
class PickerTest : public StraightFixture {
protected:
    void SetUp() override {
        StraightFixture::SetUp();
        Prefs_App().selectionMagnetism = 5;
        Pick_ClearLastPick();
    }
    void TearDown() override {
        // Cleared while the objects still exist, before the base class takes the sketch down.
        Pick_ClearLastPick();
        StraightFixture::TearDown();
    }

    static GObjRef Segment(RealPoint a, RealPoint b) { return Straight(kConstraintSegment, a, b); }
    // The second position is a point on the ring, not a radius: (200, 200) with (250, 200) gives a
    // radius of 50.
    static GObjRef Circle(RealPoint centre, RealPoint through) {
        return Construct(kConstraintCircleFromTwoPoints, {FreePoint(centre.x, centre.y), FreePoint(through.x, through.y)});
    }
    static GObjRef PickAt(INT_Coord x, INT_Coord y, uint32_t* part = nullptr, const PickFilter* filter = nullptr) {
        // The integer point takes y first, so the arguments are swapped here. Calls in this file
        // that write the point directly, such as {250, 200} for x 200 and y 250, follow the same
        // order.
        return Pick_ObjectAtPoint({y, x}, nullptr, 0, part, filter);
    }
};

// The point sits at the middle of the segment, (200, 100). One pixel off on both axes it still
// wins over the segment beneath it, and 50 pixels along the path the segment is hit instead.
TEST_F(PickerTest, APointOverASegmentIsPickedFirstAndTheSegmentAwayFromIt) {
    GObjRef segment = Segment({100, 100}, {300, 100});
    ASSERT_NE(segment, nullptr);
    GObjRef point = PointOnPath(segment, 0.5);
    ASSERT_NE(point, nullptr);
    ASSERT_NEAR(Point_Data(point)->x, 200.0, 1e-9);
    const struct {
        INT_Coord x, y;
        GObjRef expected;
        uint32_t part;
    } cases[] = {
        {200, 100, point, kPickPartObject},
        {201, 101, point, kPickPartObject},
        {150, 101, segment, kPickPartPath},
        {150, 160, nullptr, kPickPartObject},
    };
    for (const auto& c : cases) {
        // The start value of 99 matches no expected part, so the row that hits nothing also proves
        // that the part is written on a miss.
        uint32_t part = 99;
        EXPECT_EQ(PickAt(c.x, c.y, &part), c.expected) << c.x << "," << c.y;
        EXPECT_EQ(part, c.part) << c.x << "," << c.y;
    }
}

// The pointer is at the bottom of two identical circles. Selecting the circle just picked makes
// the next pick return the other one, so the four results alternate.
TEST_F(PickerTest, RepeatedPicksCycleThroughStackedCirclesOnceOneIsSelected) {
    GObjRef a = Circle({200, 200}, {250, 200});
    GObjRef b = Circle({200, 200}, {250, 200});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    GObjRef first = PickAt(200, 250);
    ASSERT_TRUE(first == a || first == b);
    EXPECT_EQ(PickAt(200, 250), first) << "without a selection the same object comes again";
    GObjRef seen[4] = {first};
    for (int i = 1; i < 4; ++i) {
        // One object is selected at a time, so the pick has a single object to step past.
        Sel_DeselectAll();
        Sel_SelectObject(seen[i - 1]);
        seen[i] = PickAt(200, 250);
    }
    EXPECT_NE(seen[1], seen[0]);
    EXPECT_TRUE(seen[1] == a || seen[1] == b);
    EXPECT_EQ(seen[2], seen[0]);
    EXPECT_EQ(seen[3], seen[1]);
    // With selectedOut the first hit is the result and the selected circle
    // hit in the same layer is reported beside it.
    GObjRef selected = nullptr;
    // The last pass of the loop left seen[2] selected, and that is the object expected beside the
    // result.
    GObjRef result = Pick_ObjectAtPoint({250, 200}, &selected, 0, nullptr, nullptr);
    EXPECT_EQ(selected, seen[2]);
    EXPECT_EQ(result, seen[3]);
    Sel_DeselectAll();
}

// Refuses whatever it is given; the tests put it into different filter positions to see which
// stage each one controls.
Bool RefuseAll(GObjRef, INT_Point, void*) { return 0; }

// At x 200 the point lies on top of the segment, so asking for a segment shows that a refused
// object is passed over and does not end the search. The straight genus also admits a segment, and
// genus 0 sets no limit.
TEST_F(PickerTest, TheFilterRefusesOtherGeneraAndWhatItsProceduresRefuse) {
    GObjRef segment = Segment({100, 100}, {300, 100});
    GObjRef point = PointOnPath(segment, 0.5);
    ASSERT_NE(point, nullptr);
    const struct {
        INT_Coord x;
        PickFilter filter;
        GObjRef expected;
    } cases[] = {
        {200, {nullptr, nullptr, nullptr, nullptr, kGenusSegment}, segment},
        {200, {nullptr, nullptr, nullptr, nullptr, kGenusStraight}, segment},
        {200, {nullptr, nullptr, nullptr, nullptr, kGenusPoint}, point},
        {150, {nullptr, nullptr, nullptr, nullptr, kGenusPoint}, nullptr},
        {150, {nullptr, nullptr, nullptr, nullptr, kGenusCircle}, nullptr},
        {200, {RefuseAll, nullptr, nullptr, nullptr, 0}, nullptr},
        {200, {nullptr, RefuseAll, nullptr, nullptr, 0}, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(PickAt(c.x, 100, nullptr, &c.filter), c.expected) << c.x << " " << c.filter.genus;
}

// The segments are y = x and y = 400 - x, which cross at (200, 200). The pointer is 2 pixels to
// the right, yet the recorded position must be the crossing itself.
TEST_F(PickerTest, ACrossingOfTwoSegmentsGivesPartThreeAndTheLastPickDescribesIt) {
    GObjRef s1 = Segment({100, 100}, {300, 300});
    GObjRef s2 = Segment({100, 300}, {300, 100});
    ASSERT_NE(s2, nullptr);
    uint32_t part = 0;
    GObjRef hit = PickAt(202, 200, &part);
    ASSERT_TRUE(hit == s1 || hit == s2);
    EXPECT_EQ(part, kPickPartIntersection);
    GObjRef first = nullptr, second = nullptr;
    uint32_t relation = 0;
    RealPoint at = {0, 0};
    Pick_GetLastPick(&first, &second, &relation, &at);
    EXPECT_EQ(first, hit);
    // The object that was hit comes first and the one crossing it second, whichever of the two the
    // pick chose.
    EXPECT_EQ(second, hit == s1 ? s2 : s1);
    EXPECT_EQ(relation, kConstraintIntersection);
    EXPECT_NEAR(at.x, 200.0, 1e-9);
    EXPECT_NEAR(at.y, 200.0, 1e-9);

    // An intersection filter refusing the other segment leaves the pointer
    // on the path only.
    const PickFilter filter = {nullptr, nullptr, RefuseAll, nullptr, 0};
    // The third position of the filter is asked about the crossing object, so the hit itself
    // survives and only its part code drops to the path.
    EXPECT_EQ(PickAt(202, 200, &part, &filter), hit);
    EXPECT_EQ(part, kPickPartPath);

    // Away from the crossing, on the path.
    EXPECT_EQ(PickAt(151, 150, &part), s1);
    EXPECT_EQ(part, kPickPartPath);
    // Asked about a given object directly, the search also accepts null for the filter and the
    // outputs.
    EXPECT_EQ(Pick_FindIntersectionAtPoint(s1, {150, 150}, nullptr, nullptr, nullptr), kPickPartPath);
}

TEST_F(PickerTest, NearBothRootsOfALineAndASmallCircleTheNearerWins) {
    // Both roots lie within reach of the pointer (8 pixels), which stays on
    // the small ring (a ring is not hit near its centre).
    GObjRef line = Straight(kConstraintLine, {100, 200}, {300, 200});
    // A radius of 5 around (200, 200) puts the roots at x 195 and 205. From x 203 they are 8 and 2
    // pixels away, so both are in reach and 205 must win; x 197 mirrors this.
    GObjRef circle = Circle({200, 200}, {205, 200});
    ASSERT_NE(circle, nullptr);
    const struct {
        GObjRef obj;
        INT_Coord x;
        double expectedX;
    } cases[] = {
        {line, 203, 205.0},
        {line, 197, 195.0},
        {circle, 203, 205.0},
        {circle, 197, 195.0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Pick_FindIntersectionAtPoint(c.obj, {200, c.x}, nullptr, nullptr, nullptr), kPickPartIntersection);
        GObjRef first = nullptr, second = nullptr;
        uint32_t relation = 0;
        RealPoint at = {0, 0};
        Pick_GetLastPick(&first, &second, &relation, &at);
        EXPECT_EQ(first, line) << "the straight object comes first";
        EXPECT_EQ(second, circle);
        // Which of the two relations belongs to which root is left open here; rebuilding the point
        // below settles that it is the right one.
        EXPECT_TRUE(relation == kConstraintIntersection1 || relation == kConstraintIntersection2);
        EXPECT_NEAR(at.x, c.expectedX, 1e-9) << c.x;
        EXPECT_NEAR(at.y, 200.0, 1e-9);
        // The recorded relation builds the point where the pick found it.
        RealPoint built = {0, 0};
        // The relation and the order of the parents together select the root. The wrong one would
        // be 10 pixels away.
        ASSERT_TRUE(Point_IntersectParents(relation, first, second, &built));
        EXPECT_NEAR(built.x, at.x, 1e-9);
    }
}

// The disposed object is the second of the pair, while the query started from the first, so losing
// either member must clear the whole record.
TEST_F(PickerTest, DisposingAnObjectOfTheLastPickClearsIt) {
    GObjRef s1 = Segment({100, 100}, {300, 300});
    GObjRef s2 = Segment({100, 300}, {300, 100});
    ASSERT_EQ(Pick_FindIntersectionAtPoint(s1, {200, 200}, nullptr, nullptr, nullptr), kPickPartIntersection);
    GObjRef first = nullptr;
    Pick_GetLastPick(&first, nullptr, nullptr, nullptr);
    ASSERT_EQ(first, s1);
    GObj_Dispose(s2, 1, 1);
    // These start with values that are not empty, so the checks prove that the call overwrites
    // them.
    GObjRef second = s1;
    uint32_t relation = 99;
    Pick_GetLastPick(&first, &second, &relation, nullptr);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(relation, 0u);
}

// The pick is made in a sketch that is current only inside the guard. Disposing that sketch later,
// with the fixture's sketch current again, must still clear the record.
TEST_F(PickerTest, DisposingTheSketchOfTheLastPickClearsIt) {
    Sketch* other = Sketch_New(0, nullptr);
    ASSERT_NE(other, nullptr);
    {
        SketchCurrentGuard guard(other);
        GObjRef s1 = Segment({100, 100}, {300, 300});
        Segment({100, 300}, {300, 100});
        ASSERT_EQ(Pick_FindIntersectionAtPoint(s1, {200, 200}, nullptr, nullptr, nullptr), kPickPartIntersection);
    }
    Sketch_Dispose(other);
    // A marker that is not null, so finding null afterwards proves that both were written.
    GObjRef first = kNotListed, second = kNotListed;
    Pick_GetLastPick(&first, &second, nullptr, nullptr);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Sketch_GetCurrent(), sketch);
}

// The square runs from 100 to 300 on both axes. A pointer one pixel inside an edge, at (200, 101)
// or (299, 180), counts as on the boundary, which goes before the interior.
TEST_F(PickerTest, APolygonInteriorGivesPartZeroAndItsBoundaryPartOne) {
    GObjRef polygon = Construct(kConstraintPolygonFromPoints,
                                {FreePoint(100, 100), FreePoint(300, 100), FreePoint(300, 300), FreePoint(100, 300)});
    ASSERT_NE(polygon, nullptr);
    const struct {
        INT_Coord x, y;
        uint32_t part;
    } cases[] = {
        {200, 200, kPickPartObject},
        {200, 101, kPickPartPath},
        {299, 180, kPickPartPath},
    };
    for (const auto& c : cases) {
        uint32_t part = 99;
        EXPECT_EQ(PickAt(c.x, c.y, &part), polygon) << c.x << "," << c.y;
        EXPECT_EQ(part, c.part) << c.x << "," << c.y;
    }
}

TEST_F(PickerTest, NearPointTruncatesTowardZeroWithinTheToleranceAndThree) {
    // Tolerance 5: within 8 pixels on each axis.
    const struct {
        RealPoint q;
        INT_Point p;
        Bool near;
    } cases[] = {
        {{108.9, 100.0}, {100, 100}, 1},
        {{109.0, 100.0}, {100, 100}, 0},
        {{100.0, 91.5}, {100, 100}, 0},
        {{-7.9, 0.0}, {0, 0}, 1},
        {{-9.0, 0.0}, {0, 0}, 0},
        {{1e300, 0.0}, {0, 0}, 0},
        {{NAN, 0.0}, {0, 0}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Pick_NearPoint(c.q, c.p), c.near) << c.q.x << "," << c.q.y;
}

}  // namespace
