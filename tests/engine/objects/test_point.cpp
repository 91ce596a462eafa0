// The point kind: bounds, hit and rectangle tests, moving points, points on
// paths, midpoints and unit points following their parents, anchors, the
// worker copy-back, mapping, style flags, samples and explanations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/sketch.h"
#include "engine/documents/codec.h"
#include "platform/drawmetrics.h"
#include "tests/engine/objects/figure_fixture.h"

namespace {

using figure_test::At;
using figure_test::Drag;
using figure_test::FigureFixture;

// Exercises the point kind of the sketch engine on small figures built through the shared fixture:
// free points, straights, circles and points derived from them. Most tests build parents first,
// then change them either by Drag or by writing fields directly, and check existence, coordinates,
// integer bounds and stored parameters of the dependent point. A field written by hand reaches
// other objects only when an update or a further call reads it, so the order of steps inside a
// test matters. The later tests call the copy-back, mapping, sampling, explanation and codec entry
// points directly and compare their results and return codes.
class PointTest : public FigureFixture {};

// Each value is used as x and, negated, as y, so one row checks both signs. This works only
// because rounding is symmetric: 2.5 gives 3 and -2.5 gives -3. Saturation stops the integer
// bounds at 30000 either way, so 31234.7 becomes 30000.
TEST_F(PointTest, BoundsRoundHalvesAwayFromZeroAndSaturate) {
    struct Case {
        double v;
        INT_Coord rounded;
    } const cases[] = {{31234.7, 30000}, {-30000.0, -30000}, {-45000.2, -30000}, {2.5, 3},
                       {-2.5, -3},       {2.49, 2},          {0.0, 0},          {29999.6, 30000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        GObjRef p = FreePoint(c.v, -c.v);
        EXPECT_EQ(p->geomBounds.left, c.rounded);
        EXPECT_EQ(p->geomBounds.right, c.rounded);
        EXPECT_EQ(p->geomBounds.top, static_cast<INT_Coord>(-c.rounded));
        EXPECT_EQ(p->geomBounds.bottom, static_cast<INT_Coord>(-c.rounded));
        EXPECT_EQ(Point_Data(p)->x, c.v);  // the class data is never clamped
    }
}

// INT_Point takes the vertical coordinate first, so the point at x 100, y 50 is probed with {50,
// 100 + offset}.
TEST_F(PointTest, HitTestReachesToleranceRadiusAndHalfOutline) {
    for (int style = 0; style < kPointStyleCount; ++style) {
        SCOPED_TRACE(style);
        GObjRef p = FreePoint(100.0, 50.0);
        p->d.render.point.style = style;
        const OSPointStyleMetric& m = OS_PointStyleMetrics(style);
        // The same sum the hit test is expected to use: tolerance, style radius, half the outline
        // and one extra pixel. Its floor is the last whole offset that still hits, and one more
        // must miss, for every style in the metrics table.
        const double reach = Sketch_HitTolerance() + m.radius + m.outlineWidth / 2.0 + 1.0;
        const auto inside = static_cast<INT_Coord>(std::floor(reach));
        const auto outside = static_cast<INT_Coord>(std::floor(reach) + 1);
        EXPECT_EQ(Point_HitTest(INT_Point{50, static_cast<INT_Coord>(100 + inside)}, p, 0, 0), 1);
        EXPECT_EQ(Point_HitTest(INT_Point{static_cast<INT_Coord>(50 - inside), 100}, p, 0, 0), 1);
        EXPECT_EQ(Point_HitTest(INT_Point{50, static_cast<INT_Coord>(100 + outside)}, p, 0, 0), 0);
        // On the diagonal the distance counts, not the square: k is within
        // reach along an axis but k·sqrt(2) is not.
        const auto k = static_cast<INT_Coord>(std::floor(reach / std::sqrt(2.0)) + 1);
        // Guards the choice of k. With a reach of 5, k is floor(3.54) + 1 = 4: within 5 along an
        // axis, but 5.66 away on the diagonal. If k exceeded the reach, the axis probe two lines
        // on could not hit.
        ASSERT_LE(k, reach);
        EXPECT_EQ(Point_HitTest(INT_Point{static_cast<INT_Coord>(50 + k), static_cast<INT_Coord>(100 + k)}, p, 0, 0), 0);
        EXPECT_EQ(Point_HitTest(INT_Point{50, static_cast<INT_Coord>(100 - k)}, p, 0, 0), 1);
    }
}

// The rectangles are written top, left, bottom, right. Touching counts as meeting, so each side is
// tested at the edge and one pixel beyond it.
TEST_F(PointTest, RectangleTestUsesTheStyleRadius) {
    GObjRef p = FreePoint(100.3, 50.0);
    p->d.render.point.style = 3;
    const double r = OS_PointStyleMetrics(3).radius;
    // The disc's extent is widened to whole pixels, up on the right and down on the left. With a
    // radius of 2 the point at 100.3 would span 98 to 103.
    const auto right = static_cast<INT_Coord>(std::ceil(100.3 + r));
    const auto left = static_cast<INT_Coord>(std::floor(100.3 - r));
    struct Case {
        INT_Rect rect;
        Bool meets;
    } const cases[] = {
        {{40, right, 60, static_cast<INT_Coord>(right + 10)}, 1},             // touches the right edge
        {{40, static_cast<INT_Coord>(right + 1), 60, 200}, 0},                // just past it
        {{40, 0, 60, left}, 1},                                               // touches the left edge
        {{40, 0, 60, static_cast<INT_Coord>(left - 1)}, 0},                   // just before it
        {{0, 0, 200, 200}, 1},                                                // encloses the point
        {{60, 90, 70, 110}, static_cast<Bool>(std::ceil(50.0 + r) >= 60)},  // below
    };
    for (const auto& c : cases) EXPECT_EQ(Point_IntersectsRect(&c.rect, p), c.meets);
}

// b stays at (10, 4), so dragging a to (-10, 6) must put the midpoint at (0, 5). The integer
// bounds have to follow in the same update.
TEST_F(PointTest, MidpointFollowsADraggedEndpoint) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 4);
    GObjRef segment = Straight(kConstraintSegment, a, b);
    GObjRef mid = Point(kConstraintMidpoint, {segment});
    ASSERT_EQ(mid->geomExists, 1);
    const struct {
        double x, y, mx, my;
    } steps[] = {{0, 0, 5, 2}, {-10, 6, 0, 5}, {20.5, -3, 15.25, 0.5}};
    for (const auto& s : steps) {
        Drag(a, s.x, s.y);
        EXPECT_DOUBLE_EQ(Point_Data(mid)->x, s.mx);
        EXPECT_DOUBLE_EQ(Point_Data(mid)->y, s.my);
        EXPECT_EQ(mid->geomBounds.left, INT_RoundToCoord(s.mx));
    }
    Drag(a, 10, 4);  // coincident ends: no segment, so no midpoint
    EXPECT_EQ(segment->geomExists, 0);
    EXPECT_EQ(mid->geomExists, 0);
    // An absent midpoint keeps the coordinates of its last valid place, here from the drag of a to
    // (20.5, -3).
    EXPECT_DOUBLE_EQ(Point_Data(mid)->x, 15.25);
}

// A point on a path keeps its parameter as the path moves: a fraction of a
// segment, an angle on a circle.
TEST_F(PointTest, PointsOnPathsKeepTheirParameter) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0);
    GObjRef segment = Straight(kConstraintSegment, a, b);
    GObjRef onSegment = Point(kConstraintPointOnPath, {segment}, {0.25});
    GObjRef centre = FreePoint(50, 50), rim = FreePoint(60, 50);
    GObjRef circle = Circle(centre, rim);
    const double quarter = 1.5707963267949;
    // A point on a circle stores its angle as two reals, the cosine and the sine, where a point on
    // a segment stores one fraction.
    GObjRef onCircle = Point(kConstraintPointOnPath, {circle}, {std::cos(quarter), std::sin(quarter)});
    EXPECT_NEAR(At(onSegment).x, 2.5, 1e-12);
    EXPECT_NEAR(At(onCircle).x, 50, 1e-9);
    EXPECT_NEAR(At(onCircle).y, 40, 1e-9);  // a quarter turn counter-clockwise is up

    // The segment now runs from (0, 0) to (0, 20), so the fraction 0.25 lands at (0, 5).
    Drag(b, 0, 20);
    EXPECT_NEAR(At(onSegment).x, 0, 1e-12);
    EXPECT_NEAR(At(onSegment).y, 5, 1e-12);
    Drag(rim, 50, 30);  // radius 20
    EXPECT_NEAR(At(onCircle).x, 50, 1e-9);
    EXPECT_NEAR(At(onCircle).y, 30, 1e-9);
    Drag(centre, 0, 0);
    // The rim stays at (50, 30) when the centre moves to the origin, so the radius becomes their
    // distance, about 58.3, and the point sits that far above the centre.
    EXPECT_NEAR(At(onCircle).y, -hypot(50.0, 30.0), 1e-9);
    EXPECT_EQ(Point_ThreadReal(onSegment, 0), 0.25);

    // The segment's place procedure decides existence from the parameter.
    GObjRef beyond = Point(kConstraintPointOnPath, {segment}, {1.5});
    EXPECT_EQ(beyond->geomExists, 0);
    // Dropping a where it already is still recomputes its descendants; the points within the
    // segment stay present.
    Drag(a, 0, 0);
    EXPECT_EQ(onSegment->geomExists, 1);
}

// Covers the two ways of setting a point on a path: with no value the location is projected and
// the parameter derived from it, with a value the parameter is stored as given.
TEST_F(PointTest, SetLocationOnAPathProjectsOrTakesTheValue) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0);
    GObjRef segment = Straight(kConstraintSegment, a, b);
    GObjRef p = Point(kConstraintPointOnPath, {segment}, {0.5});

    Point_SetLocation(p, 1, nullptr, 0, 7.0, 3.0);  // projected onto the segment
    EXPECT_NEAR(At(p).x, 7.0, 1e-12);
    EXPECT_NEAR(At(p).y, 0.0, 1e-12);
    // The drop at (7, 3) projects to (7, 0), which is 0.7 of the way along the ten-pixel segment.
    EXPECT_NEAR(Point_ThreadReal(p, 0), 0.7, 1e-12);
    EXPECT_EQ(p->geomBounds.left, 7);

    const double value = 0.2;
    Point_SetLocation(p, 1, &value, 0, 2.0, 0.0);  // the value gives the items
    EXPECT_EQ(Point_ThreadReal(p, 0), 0.2);
    // Places the point again from its stored parameter, so the check after it shows that 0.2 alone
    // leads back to x 2.
    Depend_UpdateDescendants(p);
    EXPECT_NEAR(At(p).x, 2.0, 1e-12);

    // Set by hand, without an update, so that only the next call sees the missing path. The point
    // then becomes absent and keeps its old parameter, but takes the raw location unprojected.
    segment->geomExists = 0;  // a path that does not exist holds no point
    Point_SetLocation(p, 1, nullptr, 0, 9.0, 9.0);
    EXPECT_EQ(p->geomExists, 0);
    EXPECT_EQ(Point_ThreadReal(p, 0), 0.2);
    EXPECT_EQ(At(p).x, 9.0);
}

// A unit point may move only along its own axis, right of the origin or above it. Since y grows
// downwards, a vertical distance of 30 from y 100 gives y 70.
TEST_F(PointTest, UnitDistanceNeverFallsBelowATenthOfAPixel) {
    GObjRef origin = FreePoint(100, 100);
    GObjRef horizontal = Point(kConstraintHorizontalUnitPoint, {origin}, {40.0});
    GObjRef vertical = Point(kConstraintVerticalUnitPoint, {origin}, {30.0});
    EXPECT_DOUBLE_EQ(At(horizontal).x, 140);
    EXPECT_DOUBLE_EQ(At(vertical).y, 70);
    struct Case {
        GObjRef point;
        double x, y;
        double ex, ey, d;
    } const cases[] = {
        {horizontal, 60, 130, 100.1, 100, 0.1},  // left of the origin
        {horizontal, 125, 90, 125, 100, 25},
        {vertical, 90, 150, 100, 99.9, 0.1},     // below the origin
        {vertical, 130, 20, 100, 20, 80},
    };
    for (const Case& c : cases) {
        // Each drop is reduced to a distance along the axis and held at 0.1 or more. Dropping the
        // horizontal point at x 60 would give -40, so it ends at 100.1, and its y returns to 100.
        Point_SetLocation(c.point, 1, nullptr, 0, c.x, c.y);
        EXPECT_NEAR(At(c.point).x, c.ex, 1e-9);
        EXPECT_NEAR(At(c.point).y, c.ey, 1e-9);
        EXPECT_NEAR(Point_ThreadReal(c.point, 0), c.d, 1e-12);
    }
    // The other unit points: a square grid from the sibling's distance, a
    // rectangular one from their own.
    GObjRef square = Point(kConstraintUnitPointInternalSquare, {horizontal});
    // Depends on the order of the cases above: the last horizontal drop left a distance of 25, so
    // the square point sits at y 100 - 25 = 75.
    EXPECT_NEAR(At(square).x, 100, 1e-9);
    EXPECT_NEAR(At(square).y, 75, 1e-9);
    GObjRef rectangle = Point(kConstraintUnitPointInternalRectangle, {vertical}, {12.0});
    EXPECT_NEAR(At(rectangle).x, 112, 1e-9);
    EXPECT_NEAR(At(rectangle).y, 100, 1e-9);
    // Only x matters for this point because its parent is the vertical one. An x of 50 lies left
    // of the origin, so the distance is held at 0.1.
    Point_SetLocation(rectangle, 1, nullptr, 0, 50, 0);
    EXPECT_NEAR(At(rectangle).x, 100.1, 1e-9);
    EXPECT_NEAR(At(rectangle).y, 100, 1e-9);

    Drag(origin, 0, 0);  // all of them follow the origin
    EXPECT_NEAR(At(horizontal).x, 25, 1e-9);
    EXPECT_NEAR(At(square).y, -25, 1e-9);
}

// The anchor exists only while the visible straights through a free point agree on one other end.
// The segment and the ray both lead to q; adding a line to r makes the answer ambiguous, hence
// null.
TEST_F(PointTest, StraightAnchorIsTheSharedOtherEnd) {
    GObjRef p = FreePoint(0, 0), q = FreePoint(10, 0), r = FreePoint(0, 10);
    EXPECT_EQ(Point_FindStraightAnchor(p), nullptr);
    GObjRef s1 = Straight(kConstraintSegment, p, q);
    Straight(kConstraintRay, q, p);
    EXPECT_EQ(Point_FindStraightAnchor(p), q);
    GObjRef s3 = Straight(kConstraintLine, p, r);
    EXPECT_EQ(Point_FindStraightAnchor(p), nullptr);
    s3->d.hidden = 1;  // hidden children do not count
    EXPECT_EQ(Point_FindStraightAnchor(p), q);
    s1->geomExists = 0;
    // The ray between q and p still leads to q, whatever the segment's state.
    EXPECT_EQ(Point_FindStraightAnchor(p), q);
    GObjRef mid = Point(kConstraintMidpoint, {s1});
    EXPECT_EQ(Point_FindStraightAnchor(mid), nullptr);  // only free points have one
}

// Copy-back writes the location only when the clone exists. An absent clone passes on its absence,
// while the target keeps its previous coordinates.
TEST_F(PointTest, CopyBackTakesExistenceAndLocation) {
    GObjRef target = FreePoint(1, 2);
    GObjRef clone = FreePoint(30, 40);
    const INT_Rect bounds = target->geomBounds;
    Point_CopyBackFromClone(clone, target);
    EXPECT_EQ(At(target).x, 30);
    EXPECT_EQ(target->geomBounds.left, bounds.left);  // bounds untouched
    clone->geomExists = 0;
    // Moves the absent clone to a distinct place, so that a wrongly copied location would show up
    // as 99 instead of 30.
    Point_SetLocation(clone, 0, nullptr, 0, 99, 99);
    Point_CopyBackFromClone(clone, target);
    EXPECT_EQ(target->geomExists, 0);
    EXPECT_EQ(At(target).x, 30);
}

// Adds the offset behind refcon to each point. Both coordinates are read before out[i] is written,
// so in and out may be the same array. The nonzero result lets the caller check that the mapping's
// code is handed back unchanged.
TnqErr Shift(RealPoint* in, RealPoint* out, int32_t count, void* refcon) {
    const RealPoint by = *static_cast<RealPoint*>(refcon);
    for (int32_t i = 0; i < count; ++i) out[i] = {in[i].x + by.x, in[i].y + by.y};
    return 7;
}

TEST_F(PointTest, MapThroughMovesAndConstrains) {
    GObjRef source = FreePoint(10, 20);
    GObjRef image = FreePoint(0, 0);
    RealPoint by = {5, -5};
    EXPECT_EQ(Point_MapThrough(source, image, &by, Shift), 7u);
    EXPECT_EQ(At(image).x, 15);
    EXPECT_EQ(image->geomBounds.top, 15);

    GObjRef origin = FreePoint(100, 100);
    GObjRef unit = Point(kConstraintHorizontalUnitPoint, {origin}, {10.0});
    RealPoint left = {-50, 3};
    // Source and image are the same object here. The shift takes x from 110 to 60, left of the
    // origin at 100, so the unit point's own constraint applies after the mapping and also
    // discards the change in y.
    Point_MapThrough(unit, unit, &left, Shift);  // dragged left: held at 0.1
    EXPECT_NEAR(At(unit).x, 100.1, 1e-9);
    EXPECT_EQ(At(unit).y, 100);
}

TEST_F(PointTest, StyleFlagsAndInit) {
    GObjRef p = FreePoint(0, 0);
    EXPECT_EQ(Point_GetFlags(p), 0x13u);
    // Changing the relation alone clears bit 0x02 of the flags; the other bits stay.
    p->d.relation = kConstraintColorizeUnivariate;
    EXPECT_EQ(Point_GetFlags(p), 0x11u);
    EXPECT_EQ(Point_Init(nullptr, nullptr), 1);
    EXPECT_EQ(GObj_KindRow(kKindPoint).instanceSize, sizeof(GObjectStruct) + sizeof(PointData));
}

// Format 0 is the long record and format 1 the short one; any writer request for format 2 yields
// null.
TEST_F(PointTest, SampleRecords) {
    uint32_t size = 0;
    Point_SampleSize(nullptr, 0, &size);
    EXPECT_EQ(size, sizeof(PointLongSample));
    Point_SampleSize(nullptr, 1, &size);
    EXPECT_EQ(size, sizeof(PointShortSample));
    EXPECT_EQ(Point_GetSampleWriter(nullptr, 0), &Point_WriteSample);
    EXPECT_EQ(Point_GetSampleWriter(nullptr, 1), &Point_WriteShortSample);
    EXPECT_EQ(Point_GetSampleWriter(nullptr, 2), nullptr);

    struct Case {
        double x, y;
        Bool exists;
        uint32_t state;
    } const cases[] = {
        {10, 20, 1, 1}, {30000, 0, 1, 0}, {0, -30000, 1, 0}, {29999.9, -29999.9, 1, 1}, {5, 5, 0, 0},
    };
    // The long record's state needs an existing point with both coordinates strictly inside 30000:
    // 29999.9 passes, 30000 does not. The coordinates are still written for an existing point
    // beyond that limit. The short record reports existence alone.
    for (const Case& c : cases) {
        GObjRef p = FreePoint(c.x, c.y);
        p->geomExists = c.exists;
        // The -1 coordinates are sentinels: an absent point must leave them as they were, although
        // its parameter is still written.
        PointLongSample sample = {-1, -1, 0, 9};
        double parameter = 0.75;
        Point_WriteSample(p, &sample, &parameter);
        EXPECT_EQ(sample.state, c.state);
        EXPECT_EQ(sample.parameter, 0.75);
        EXPECT_EQ(sample.x, c.exists ? c.x : -1);
        PointShortSample brief = {-1, -1, 9};
        Point_WriteShortSample(p, &brief, nullptr);
        EXPECT_EQ(brief.exists, c.exists);
        EXPECT_EQ(brief.x, c.exists ? c.x : -1);
    }
}

// Serves as the value reader: the number goes to out, and the result says whether it counts.
Bool ValueOfX(GObjRef obj, double* out) {
    *out = Point_Data(obj)->x;
    return obj->geomExists;
}

TEST_F(PointTest, PointAtAValueOnAPathAndItsExplanation) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0);
    GObjRef segment = Straight(kConstraintSegment, a, b);
    GObjRef fixed = Point(kConstraintPlotFixedValueOnPath, {segment}, {0.3});
    EXPECT_EQ(fixed->geomExists, 1);
    EXPECT_NEAR(At(fixed).x, 3, 1e-12);
    // The temporary list's array lives until the end of this full expression, long enough for the
    // call to read it.
    Point_SetThreadReals(fixed, std::initializer_list<double>{1.5}.begin(), 1);
    Depend_UpdateDescendants(fixed);
    EXPECT_EQ(fixed->geomExists, 0);
    EXPECT_EQ(Point_ExplanationEntry(fixed), 16);  // out of the domain

    // A value object stands in as a free point whose x is its value.
    GObjRef value = FreePoint(0.5, 0);
    GObjRef plotted = Point(kConstraintPlotValueOnPath, {value, segment});
    EXPECT_EQ(plotted->geomExists, 0);  // no value module: no valid value
    EXPECT_EQ(Point_ExplanationEntry(plotted), 18);
    Point_SetValueReader(ValueOfX);
    // Installing the reader places nothing by itself. Updating from the value object recomputes
    // the plotted point, and 0.5 of the ten-pixel segment gives x 5.
    Depend_UpdateDescendants(value);
    EXPECT_EQ(plotted->geomExists, 1);
    EXPECT_NEAR(At(plotted).x, 5, 1e-12);
    // A value that is not a number counts as no valid value, with the same explanation as a
    // missing reader.
    Drag(value, NAN, 0);
    EXPECT_EQ(plotted->geomExists, 0);
    EXPECT_EQ(Point_ExplanationEntry(plotted), 18);

    // Other relations take the row's entry.
    GObjRef l1 = MakeStraight(kGeomShapeLine, {0, 0}, {1, 0});
    GObjRef l2 = MakeStraight(kGeomShapeLine, {0, 1}, {1, 1});
    // The two lines are parallel, one pixel apart, so their intersection is absent.
    EXPECT_EQ(Point_ExplanationEntry(Point(kConstraintIntersection, {l1, l2})), 5);
    EXPECT_EQ(Point_ExplanationEntry(Point(kConstraintPointOnPath, {segment}, {2.0})), 7);
}

// Reading past the stored reals gives 0.0 instead of failing, both for a point with no thread and
// for index 2 of a thread of two.
TEST_F(PointTest, ThreadRealsGrowTheThread) {
    GObjRef p = FreePoint(0, 0);
    EXPECT_EQ(Point_ThreadReal(p, 0), 0.0);
    const double one[] = {1.25};
    ASSERT_EQ(Point_SetThreadReals(p, one, 1), 1);
    EXPECT_EQ(Point_ThreadReal(p, 0), 1.25);
    EXPECT_EQ(GObjList_Count(p->dataThread), 1u);
    const double two[] = {-3.5, 1e300};
    ASSERT_EQ(Point_SetThreadReals(p, two, 2), 1);
    EXPECT_EQ(Point_ThreadReal(p, 0), -3.5);
    EXPECT_EQ(Point_ThreadReal(p, 1), 1e300);
    EXPECT_EQ(Point_ThreadReal(p, 2), 0.0);
}

// The record: x and y as little-endian reals in one 16-byte block; shorter
// blocks are damaged, longer ones come from a newer writer.
TEST_F(PointTest, ClassRecordRoundTripsAndGatesItsVersion) {
    GObjRef p = FreePoint(12.5, -7.25);
    const ArchiveVersionInfo version = {0, 0, 0, 5};
    uint8_t stored[17] = {};
    CodecTransfer transfer;
    // The size pass comes first: the archive side has no buffer yet and only receives the byte
    // count. The transfer pass then writes into a real buffer.
    Codec_InitTransfer(&transfer, kCodecSize, 1, Codec_LiveSide(p), Codec_UnsizedSide(kCodecArchive, &version));
    ASSERT_EQ(Point_CodecClassData(&transfer, p), 0u);
    EXPECT_EQ(transfer.destination.size, kPointRecordBytes);
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(p),
                       Codec_BufferSide(kCodecArchive, stored, 16, &version));
    ASSERT_EQ(Point_CodecClassData(&transfer, p), 0u);
    const uint8_t expected[16] = {0, 0, 0, 0, 0, 0, 0x29, 0x40, 0, 0, 0, 0, 0, 0, 0x1d, 0xc0};
    EXPECT_EQ(std::memcmp(stored, expected, 16), 0);

    struct Case {
        uint32_t size;
        TnqErr code;
        bool read;
    } const cases[] = {{16, 0, true}, {15, 39, false}, {17, 4, true}, {0, 39, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        GObjRef back = FreePoint(1, 1);
        // The same codec call now reads, because the archive is the source and the live point the
        // destination. The spare byte in stored keeps the 17-byte case inside the array.
        Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_BufferSide(kCodecArchive, stored, c.size, &version),
                           Codec_LiveSide(back));
        EXPECT_EQ(Point_CodecClassData(&transfer, back), c.code);
        // A 17-byte block returns code 4 yet still delivers its first 16 bytes, while a short one
        // leaves the point untouched. A successful read also refreshes the bounds, so 12.5 gives a
        // left edge of 13.
        EXPECT_EQ(At(back).x, c.read ? 12.5 : 1.0);
        EXPECT_EQ(At(back).y, c.read ? -7.25 : 1.0);
        EXPECT_EQ(back->geomBounds.left, c.read ? 13 : 1);
        EXPECT_EQ(back->geomBounds.top, c.read ? -7 : 1);
    }
}

}  // namespace
