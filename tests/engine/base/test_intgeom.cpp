/*
 * Checks integer point and rectangle geometry, mostly through tables of inputs and expected
 * results. Two limits recur: coordinates from rounding stop at 30000 either way, while rectangle
 * edges may use the full 16-bit range. Rectangle edges count as inside, and an empty rectangle is
 * stored with its extremes inverted. The builders P and R keep the tables short, and ExpectRect
 * compares the four edges.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/base/intgeom.h"

namespace {

// Takes x first although the structure stores y first, so the tables read as (x, y). R and
// ExpectRect use the order top, left, bottom, right instead.
INT_Point P(int x, int y) { return INT_Point{static_cast<INT_Coord>(y), static_cast<INT_Coord>(x)}; }

INT_Rect R(int top, int left, int bottom, int right) {
    return INT_Rect{static_cast<INT_Coord>(top), static_cast<INT_Coord>(left), static_cast<INT_Coord>(bottom),
                    static_cast<INT_Coord>(right)};
}

void ExpectRect(const INT_Rect& r, int top, int left, int bottom, int right) {
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.bottom, bottom);
    EXPECT_EQ(r.right, right);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(IntGeomRounding, EachHelperRoundsItsOwnWay) {
    struct Case {
        double v;
        int coord, int16, trunc;
        double halfUp;
    };
    // The halves tell the helpers apart: -2.5 goes away from zero to -3 in the first two, is cut
    // to -2 by truncation, and half-up gives floor(-2.5 + 0.5) = -2. The large values show the
    // limits: 40000 stops at 30000 as a coordinate and at 32767 as int16, but passes truncation
    // unchanged. Half-up returns a double and has no limit here.
    const Case cases[] = {
        {2.5, 3, 3, 2, 3.0},
        {-2.5, -3, -3, -2, -2.0},
        {1.49, 1, 1, 1, 1.0},
        {-0.5, -1, -1, 0, 0.0},
        {30000.4, 30000, 30000, 30000, 30000.0},
        {40000.0, 30000, 32767, 40000, 40000.0},
        {-40000.0, -30000, -32768, -40000, -40000.0},
        {1e12, 30000, 32767, INT32_MAX, 1e12},
        {-1e12, -30000, -32768, INT32_MIN, -1e12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(INT_RoundToCoord(c.v), c.coord);
        EXPECT_EQ(INT_RoundToInt16(c.v), c.int16);
        EXPECT_EQ(INT_TruncToInt32(c.v), c.trunc);
        EXPECT_EQ(INT_RoundHalfUp(c.v), c.halfUp);
    }
    // NaN compares false with every bound, so range comparisons alone do not settle it; the
    // expected answer is 0.
    EXPECT_EQ(INT_RoundToCoord(kNaN), 0);
    EXPECT_EQ(INT_RoundToInt16(kNaN), 0);
    EXPECT_EQ(INT_TruncToInt32(kNaN), 0);
}

TEST(IntGeomClamps, EachClampHoldsItsRange) {
    struct Case {
        int64_t v;
        int16_t to16;
        int32_t to32;
    };
    // The values one past the 32-bit limits are widened to int64_t before the addition, since
    // INT32_MAX + 1 in int would overflow.
    const Case cases[] = {
        {-123, -123, -123},
        {32767, 32767, 32767},
        {32768, 32767, 32768},
        {-32769, -32768, -32769},
        {40000, 32767, 40000},
        {-40000, -32768, -40000},
        {int64_t{INT32_MAX} + 1, 32767, INT32_MAX},
        {int64_t{INT32_MIN} - 1, -32768, INT32_MIN},
        {INT64_MAX, 32767, INT32_MAX},
        {INT64_MIN, -32768, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(INT_Saturate16(c.v), c.to16) << c.v;
        EXPECT_EQ(INT_Saturate32(c.v), c.to32) << c.v;
    }
    const struct {
        double v;
        INT_Coord coord;
    } coords[] = {{0, 0}, {29999, 29999}, {30000, 30000}, {30001, 30000}, {-30001, -30000},
                  {-29999.0, -29999}, {1e300, 30000}, {-1e300, -30000}, {kInf, 30000}, {-kInf, -30000}};
    for (const auto& c : coords) EXPECT_EQ(INT_SaturateToCoordRange(c.v), c.coord) << c.v;
    EXPECT_EQ(INT_SaturateToCoordRange(kNaN), 0);
}

TEST(IntGeomRect, EmptySentinelIsNeutralForUnion) {
    INT_Rect empty;
    EXPECT_EQ(INT_SetEmptyRect(&empty), &empty);
    // Top and left hold the largest 16-bit value, bottom and right the smallest. Taking the
    // minimum of the former and the maximum of the latter therefore always yields the other
    // rectangle, with no special case for empty.
    ExpectRect(empty, 32767, 32767, -32768, -32768);
    EXPECT_TRUE(INT_IsEmptyRect(&empty));

    INT_Rect r = R(1, 2, 3, 4);
    // The second argument receives the union, so here r must come out unchanged, and in the next
    // call empty takes over r's edges.
    INT_UnionRect(&empty, &r);
    ExpectRect(r, 1, 2, 3, 4);
    INT_UnionRect(&r, &empty);
    ExpectRect(empty, 1, 2, 3, 4);

    INT_Rect grown = R(10, 10, 20, 20);
    INT_UnionRect(&r, &grown);
    ExpectRect(grown, 1, 2, 20, 20);
}

TEST(IntGeomRect, IntersectionKeepsTouchingEdges) {
    struct Case {
        INT_Rect a, b;
        bool meets;
        INT_Rect clipped;
    };
    // The overlap takes the larger top and left and the smaller bottom and right. In the first row
    // that is top 10 and bottom 10: no height, yet it still meets. A top of 11 misses, and the
    // result is then the empty sentinel, not the inverted overlap.
    const Case cases[] = {
        {R(0, 0, 10, 10), R(10, 0, 20, 10), true, R(10, 0, 10, 10)},  // shared bottom edge
        {R(0, 0, 10, 10), R(5, 10, 8, 30), true, R(5, 10, 8, 10)},    // shared right edge
        {R(0, 0, 10, 10), R(2, 3, 4, 5), true, R(2, 3, 4, 5)},
        {R(0, 0, 10, 10), R(11, 0, 20, 10), false, R(32767, 32767, -32768, -32768)},
        {R(0, 0, 5, 5), R(7, 7, 9, 9), false, R(32767, 32767, -32768, -32768)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(INT_RectsIntersect(&c.a, &c.b), c.meets);
        // The intersection is written over its second argument, so a copy keeps the table row
        // intact.
        INT_Rect dst = c.b;
        EXPECT_EQ(INT_IntersectRect(&c.a, &dst), c.meets);
        ExpectRect(dst, c.clipped.top, c.clipped.left, c.clipped.bottom, c.clipped.right);
    }
}

TEST(IntGeomRect, ContainmentAndCentre) {
    const INT_Rect outer = R(0, 0, 10, 10);
    const INT_Rect inner = R(0, 0, 10, 10);
    const INT_Rect over = R(0, 0, 11, 10);
    // Equal rectangles contain each other because the edges are inclusive; one unit more at the
    // bottom is enough to fail.
    EXPECT_TRUE(INT_RectInsideRect(&inner, &outer));
    EXPECT_FALSE(INT_RectInsideRect(&over, &outer));
    EXPECT_TRUE(INT_PtInRect(P(10, 10), &outer));
    EXPECT_TRUE(INT_PtInRect(P(0, 0), &outer));
    EXPECT_FALSE(INT_PtInRect(P(11, 5), &outer));
    EXPECT_FALSE(INT_PtInRect(P(5, -1), &outer));

    INT_Point centre;
    const INT_Rect negative = R(-3, -5, 0, 0);  // quotients -1.5 and -2.5 go toward zero
    INT_RectCenter(&negative, &centre);
    EXPECT_EQ(centre.y, -1);
    EXPECT_EQ(centre.x, -2);
    // 32000 + 32767 = 64767, halved to 32383; a sum kept in 16 bits would wrap to -769.
    const INT_Rect wide = R(32000, 32000, 32767, 32767);  // the sum needs more than 16 bits
    INT_RectCenter(&wide, &centre);
    EXPECT_EQ(centre.y, 32383);
    EXPECT_EQ(centre.x, 32383);
}

TEST(IntGeomRect, OffsetAndInsetWrapWhileClampedInsetSaturates) {
    INT_Rect r = R(0, 32760, 10, 32765);
    // The horizontal offset comes first: left 32760 + 10 = 32770 wraps to -32766, while top 0 - 5
    // is simply -5.
    INT_OffsetRect(&r, 10, -5);
    ExpectRect(r, -5, -32766, 5, -32761);

    INT_Rect edge = R(-32760, -32760, 32760, 32760);
    INT_Rect wrapped = edge;
    // A negative inset grows the rectangle. Top -32760 - 20 = -32780 wraps to 32756, which turns
    // the rectangle inside out; the clamped version stops at -32768 and 32767 instead.
    INT_InsetRect(&wrapped, -20, -20);
    ExpectRect(wrapped, 32756, 32756, -32756, -32756);
    INT_InsetRectClamped(&edge, -20, -20);
    ExpectRect(edge, -32768, -32768, 32767, 32767);

    INT_Rect inset = R(0, 0, 10, 10);
    INT_InsetRectClamped(&inset, 2, 3);
    ExpectRect(inset, 3, 2, 7, 8);
}

TEST(IntGeomSegments, SegmentsIntersect) {
    struct Case {
        INT_Point a1, a2, b1, b2;
        bool meets;
    };
    // Parallel segments never meet by this rule, even when they overlap on one line, whereas a
    // shared end point counts. In the fifth row the lines cross at (5, 5), beyond the end (4, 4).
    // The last row has differences of 60000, whose products of 3.6e9 do not fit in a signed 32-bit
    // integer.
    const Case cases[] = {
        {P(0, 0), P(10, 10), P(0, 10), P(10, 0), true},   // crossing
        {P(0, 0), P(10, 0), P(5, 0), P(15, 0), false},    // collinear overlap
        {P(0, 0), P(10, 0), P(10, 0), P(10, 10), true},   // meeting at an end point
        {P(0, 0), P(10, 0), P(5, 0), P(5, 10), true},     // T: an end on the other
        {P(0, 0), P(4, 4), P(5, 0), P(5, 10), false},     // would cross past a2
        {P(0, 0), P(10, 0), P(0, 1), P(10, 5), false},    // beside each other
        {P(10, 10), P(0, 0), P(10, 0), P(0, 10), true},   // negative denominator
        {P(-30000, -30000), P(30000, 30000), P(-30000, 30000), P(30000, -30000), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(INT_SegmentsIntersect(c.a1, c.a2, c.b1, c.b2), c.meets)
            << c.a1.x << "," << c.a1.y << " " << c.b1.x << "," << c.b1.y;
    }
}

TEST(IntGeomSegments, SegmentTouchesRect) {
    const INT_Rect r = R(0, 0, 10, 10);
    struct Case {
        INT_Point p1, p2;
        bool touches;
    };
    // Touching includes the border: the third segment meets the rectangle only at (0, 0). The
    // fourth spans its full height but gets no further right than x = -1.
    const Case cases[] = {
        {P(5, 5), P(50, 50), true},    // one end inside
        {P(-5, 5), P(15, 5), true},    // through two edges
        {P(-5, 5), P(5, -5), true},    // through the corner (0, 0)
        {P(-5, -5), P(-1, 20), false}, // beside the left edge
        {P(20, 20), P(30, 5), false},
    };
    for (const Case& c : cases) EXPECT_EQ(INT_SegmentTouchesRect(&r, c.p1, c.p2), c.touches);
}

TEST(IntGeomPolygon, EvenOddRule) {
    // The last vertex is joined to the first implicitly, so the square needs only four points. In
    // the second outline every side occurs twice, which makes the number of crossings from the
    // middle even.
    const INT_Point square[] = {P(0, 0), P(10, 0), P(10, 10), P(0, 10)};
    const INT_Point twice[] = {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0), P(10, 0), P(10, 10), P(0, 10)};
    struct Case {
        const INT_Point* vertices;
        int n;
        INT_Point p;
        bool inside;
    };
    // Unlike INT_PtInRect, which accepts all edges, the polygon test takes the left edge but not
    // the right or bottom one. A polygon with no vertices contains nothing.
    const Case cases[] = {
        {square, 4, P(5, 5), true},
        {square, 4, P(15, 5), false},
        {square, 4, P(-1, 5), false},
        {square, 4, P(0, 5), true},    // the left edge belongs to the inside
        {square, 4, P(10, 5), false},  // the right edge does not
        {square, 4, P(5, 10), false},  // nor the bottom edge
        {twice, 8, P(5, 5), false},    // covered twice: outside
        {square, 0, P(5, 5), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(INT_PtInPolygon(c.p, c.vertices, c.n), c.inside) << c.p.x << "," << c.p.y << " n " << c.n;
    }
}

}  // namespace
