// Intersection points: the closed-form crossings of straights, circles and
// arcs with their choice of root, the reuse of equal intersection points,
// and the solution lists of curve-curve intersections.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/gobj.h"
#include "engine/objects/isect.h"
#include "tests/engine/objects/figure_fixture.h"
#include "tests/support/test_support.h"

namespace {

using figure_test::At;
using figure_test::Drag;
using figure_test::FigureFixture;

constexpr double kPi = 3.1415926535898;

// A recipe for a parent object. The tables can be plain constants this way, while the objects
// themselves are made by Make once a fixture is running.
struct Figure {
    // A straight arc is kept apart from a segment although both are given by two points: it is
    // built as an arc and must then be treated as a segment by the intersection code.
    enum Type { kLine, kRay, kSegment, kCircle, kArc, kStraightArc } type;
    // First point of the straights and of a straight arc, but the centre for circles and arcs.
    RealPoint p0;
    RealPoint p1;      // second point of straights; unused by circles and arcs
    double radius;
    double a0, a1;     // arc angles, clockwise on the screen
    // 1 or -1 for curved arcs. The sign matters to the results, because it decides which crossing
    // counts as root 1.
    int32_t orientation;
};

// These short builders fill the fields by position, so a change to the order of Figure must be
// carried through all of them.
Figure L(RealPoint a, RealPoint b) { return {Figure::kLine, a, b, 0, 0, 0, 0}; }
Figure R(RealPoint a, RealPoint b) { return {Figure::kRay, a, b, 0, 0, 0, 0}; }
Figure S(RealPoint a, RealPoint b) { return {Figure::kSegment, a, b, 0, 0, 0, 0}; }
Figure C(RealPoint c, double r) { return {Figure::kCircle, c, {}, r, 0, 0, 0}; }
Figure A(RealPoint c, double r, double a0, double a1, int32_t o) { return {Figure::kArc, c, {}, r, a0, a1, o}; }
Figure SA(RealPoint a, RealPoint b) { return {Figure::kStraightArc, a, b, 0, 0, 0, 0}; }

// The upper half of the circle of radius 5 about the origin (y < 0 on the
// screen), and the lower half.
Figure UpperArc(int32_t orientation = 1) { return A({0, 0}, 5, kPi, 6.2, orientation); }
// With y growing downwards, angles between 0 and pi lie below the centre. The root (4, 3) is at
// about 0.64 and belongs to this arc; (4, -3), at about 5.64, belongs to the upper one. The spans
// share no end, so no crossing can belong to both.
Figure LowerArc() { return A({0, 0}, 5, 0.01, 3.13, 1); }

struct IsectCase {
    const char* name;
    // Selects the pair of figure types and the root: 9 for two straights, 11 and 12 for a straight
    // with a curve, 13 and 14 for two curves.
    uint32_t relation;
    Figure a;
    Figure b;
    bool exists;
    // Read only when exists is true; the other rows just carry zeros.
    double x, y;
};

// The two circles of radius 5 have centres 8 apart, so they cross at x = 4 and y = ±sqrt(25 - 16)
// = ±3, with -3 as root 1. If the wanted root is off a segment, ray or arc, the other one is
// taken, so both relations can give one point. In the tangent rows the line passes 0.0001 outside
// the circle, and the result is the nearest place on the line, (0, 10.0001), not one on the
// circle.
const IsectCase kCases[] = {
    // Two straights (relation 9).
    {"segments cross", 9, S({0, 0}, {10, 10}), S({0, 10}, {10, 0}), true, 5, 5},
    {"parallel lines", 9, L({0, 0}, {10, 0}), L({0, 5}, {10, 5}), false, 0, 0},
    {"segment stops short", 9, S({0, 0}, {4, 4}), L({0, 10}, {10, 0}), false, 0, 0},
    {"segment ends on the line", 9, S({0, 0}, {5, 5}), L({0, 10}, {10, 0}), true, 5, 5},
    {"ray starts past the crossing", 9, R({6, 6}, {10, 10}), L({0, 10}, {10, 0}), false, 0, 0},
    {"ray through the crossing", 9, R({0, 0}, {1, 1}), L({0, 10}, {10, 0}), true, 5, 5},
    {"vertical and horizontal", 9, L({3, 0}, {3, 10}), L({0, 4}, {10, 4}), true, 3, 4},
    {"vertical segment and sloped line", 9, S({3, -10}, {3, 10}), L({0, 0}, {1, 2}), true, 3, 6},
    // A straight and a circle or arc (relations 11 and 12).
    {"secant, root 1", 11, L({-20, 0}, {20, 0}), C({0, 0}, 10), true, -10, 0},
    {"secant, root 2", 12, L({-20, 0}, {20, 0}), C({0, 0}, 10), true, 10, 0},
    {"tangent within 0.0002, root 1", 11, L({-20, 10.0001}, {20, 10.0001}), C({0, 0}, 10), true, 0, 10.0001},
    {"tangent within 0.0002, root 2", 12, L({-20, 10.0001}, {20, 10.0001}), C({0, 0}, 10), true, 0, 10.0001},
    {"missing by 0.0003", 11, L({-20, 10.0003}, {20, 10.0003}), C({0, 0}, 10), false, 0, 0},
    {"vertical secant, root 1", 11, L({6, -20}, {6, 20}), C({0, 0}, 10), true, 6, -8},
    {"vertical secant, root 2", 12, L({6, -20}, {6, 20}), C({0, 0}, 10), true, 6, 8},
    {"segment crossing once, root 1 falls back", 11, S({0, 0}, {20, 0}), C({0, 0}, 10), true, 10, 0},
    {"segment crossing once, root 2", 12, S({0, 0}, {20, 0}), C({0, 0}, 10), true, 10, 0},
    {"segment inside the circle", 11, S({-5, 0}, {5, 0}), C({0, 0}, 10), false, 0, 0},
    {"ray from inside, root 1 falls back", 11, R({0, 0}, {1, 0}), C({0, 0}, 10), true, 10, 0},
    {"straight arc counts as a segment", 11, L({0, 0}, {10, 10}), SA({0, 10}, {10, 0}), true, 5, 5},
    {"arc, both roots on its span", 11, L({-20, -3}, {20, -3}), UpperArc(), true, -4, -3},
    {"arc of orientation -1 takes the other root", 11, L({-20, -3}, {20, -3}), UpperArc(-1), true, 4, -3},
    {"line crossing the circle off the arc", 11, L({-20, 3}, {20, 3}), UpperArc(), false, 0, 0},
    // Two curves (relations 13 and 14).
    {"circles, root 1", 13, C({0, 0}, 5), C({8, 0}, 5), true, 4, -3},
    {"circles, root 2", 14, C({0, 0}, 5), C({8, 0}, 5), true, 4, 3},
    {"circles touching", 13, C({0, 0}, 5), C({10, 0}, 5), true, 5, 0},
    {"concentric circles", 13, C({0, 0}, 5), C({0, 0}, 3), false, 0, 0},
    {"circle inside another", 13, C({0, 0}, 5), C({1, 0}, 1), false, 0, 0},
    {"arc keeps the root on its span", 13, UpperArc(), C({8, 0}, 5), true, 4, -3},
    {"arc, root 2 falls back", 14, UpperArc(), C({8, 0}, 5), true, 4, -3},
    {"lower arc, root 1 falls back", 13, LowerArc(), C({8, 0}, 5), true, 4, 3},
    {"arc that holds neither root", 13, A({0, 0}, 5, 2.0, 3.0, 1), C({8, 0}, 5), false, 0, 0},
    {"straight arc first: root s first", 13, SA({-20, 0}, {20, 0}), C({0, 0}, 10), true, -10, 0},
    {"circle first: root -s first", 14, C({0, 0}, 10), SA({-20, 0}, {20, 0}), true, -10, 0},
    {"circle first, root 1: -s first", 13, C({0, 0}, 10), SA({-20, 0}, {20, 0}), true, 10, 0},
    {"two straight arcs", 13, SA({0, 0}, {10, 10}), SA({0, 10}, {10, 0}), true, 5, 5},
};

class IntersectionTest : public FigureFixture {
protected:
    // Dispatches on the recipe's type; radius, angles and orientation are read just for the types
    // that have them.
    static GObjRef Make(const Figure& f) {
        // There is no default branch, so a compiler can warn when a new type is added without a
        // case here.
        switch (f.type) {
        case Figure::kLine: return MakeStraight(kGeomShapeLine, f.p0, f.p1);
        case Figure::kRay: return MakeStraight(kGeomShapeRay, f.p0, f.p1);
        case Figure::kSegment: return MakeStraight(kGeomShapeSegment, f.p0, f.p1);
        case Figure::kCircle: return MakeCircle(f.p0, f.radius);
        case Figure::kArc: return MakeArc(f.p0, f.radius, f.a0, f.a1, f.orientation);
        case Figure::kStraightArc: return MakeStraightArc(f.p0, f.p1);
        }
        // Reached only with a value outside the enumeration; the null then fails the check on both
        // parents in the table test.
        return nullptr;
    }
};

TEST_F(IntersectionTest, TableOfCrossings) {
    constexpr double kTolerance = 1e-9;
    for (const IsectCase& c : kCases) {
        SCOPED_TRACE(c.name);
        GObjRef a = Make(c.a);
        GObjRef b = Make(c.b);
        ASSERT_TRUE(a && b);
        // The order of the parents is part of the input: swapping a circle and a straight arc
        // swaps their roots, as the table's "circle first" rows show.
        GObjRef point = Point(c.relation, {a, b});
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->geomExists, c.exists ? 1 : 0);
        // The point's place is not checked when it does not exist, since a point may keep an old
        // one.
        if (!c.exists) continue;
        EXPECT_NEAR(Point_Data(point)->x, c.x, kTolerance);
        EXPECT_NEAR(Point_Data(point)->y, c.y, kTolerance);
        // The bounds of a point shrink to a single integer position, so (0, 10.0001) must give 0
        // and 10. No expected value lies near a half, so an error within the tolerance cannot tip
        // the rounding.
        const INT_Coord ix = INT_RoundToCoord(c.x), iy = INT_RoundToCoord(c.y);
        EXPECT_EQ(point->geomBounds.left, ix);
        EXPECT_EQ(point->geomBounds.right, ix);
        EXPECT_EQ(point->geomBounds.top, iy);
        EXPECT_EQ(point->geomBounds.bottom, iy);
        RealPoint again;
        // Asks for the crossing directly, without a constructed point, and must agree that there
        // is one. The coordinates it writes are not compared.
        EXPECT_EQ(Point_IntersectParents(c.relation, a, b, &again), 1);
    }
}

// The second point of a ray gives only its direction. From (-5, 5) the ray crosses the square at x
// = 0 and again at x = 10, and the crossing nearer the start is expected. From (20, 5) it runs
// away from the square, which lies behind its start, so there is no point.
TEST_F(IntersectionTest, RayMeetsPolygon) {
    GObjRef square = MakePolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    struct Case {
        RealPoint from, toward;
        bool exists;
        RealPoint hit;
    } const cases[] = {
        {{5, 5}, {20, 5}, true, {10, 5}},
        {{5, 5}, {5, -20}, true, {5, 0}},
        {{-5, 5}, {0, 5}, true, {0, 5}},
        {{20, 5}, {30, 5}, false, {}},
    };
    for (const Case& c : cases) {
        GObjRef ray = MakeStraight(kGeomShapeRay, c.from, c.toward);
        GObjRef point = Point(kConstraintInterRayPolgon_C, {ray, square});
        EXPECT_EQ(point->geomExists, c.exists ? 1 : 0);
        if (!c.exists) continue;
        EXPECT_NEAR(Point_Data(point)->x, c.hit.x, 1e-9);
        EXPECT_NEAR(Point_Data(point)->y, c.hit.y, 1e-9);
    }
}

// Lines through free points: made parallel the point stops existing and
// keeps its place; crossing again it comes back.
TEST_F(IntersectionTest, ParallelLinesMovedApartAndBack) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0);
    // The second line is y = 5 + x/2, which meets the x axis at x = -10.
    GObjRef c = FreePoint(0, 5), d = FreePoint(10, 10);
    GObjRef l1 = Straight(kConstraintLine, a, b);
    GObjRef l2 = Straight(kConstraintLine, c, d);
    GObjRef x = Point(kConstraintIntersection, {l1, l2});
    ASSERT_EQ(x->geomExists, 1);
    EXPECT_NEAR(Point_Data(x)->x, -10, 1e-9);

    // Now both lines are horizontal, 5 apart.
    Drag(d, 10, 5);
    EXPECT_EQ(x->geomExists, 0);
    EXPECT_NEAR(Point_Data(x)->x, -10, 1e-9);  // the last place is kept

    // The line from (0, 5) now reaches the x axis at d itself, so the point returns at a new place
    // and not at the one it had kept.
    Drag(d, 10, 0);
    ASSERT_EQ(x->geomExists, 1);
    EXPECT_NEAR(Point_Data(x)->x, 10, 1e-9);
    EXPECT_NEAR(Point_Data(x)->y, 0, 1e-9);
}

// An intersection with a circle follows both parents and keeps its root.
TEST_F(IntersectionTest, LineCircleRootsFollowTheirParents) {
    // The segment runs from left to right, which makes root 1 the left crossing and root 2 the
    // right one.
    GObjRef a = FreePoint(-20, 0), b = FreePoint(20, 0);
    GObjRef o = FreePoint(0, 0), r = FreePoint(10, 0);
    GObjRef line = Straight(kConstraintSegment, a, b);
    GObjRef circle = Circle(o, r);
    GObjRef first = Point(kConstraintIntersection1, {line, circle});
    GObjRef second = Point(kConstraintIntersection2, {line, circle});
    EXPECT_NEAR(Point_Data(first)->x, -10, 1e-9);
    EXPECT_NEAR(Point_Data(second)->x, 10, 1e-9);

    Drag(r, 15, 0);  // the circle grows
    EXPECT_NEAR(Point_Data(first)->x, -15, 1e-9);
    EXPECT_NEAR(Point_Data(second)->x, 15, 1e-9);
    // The centre moves to 5 while r stays at 15, so the radius drops to 10 and the crossings are
    // at 5 - 10 = -5 and 5 + 10 = 15.
    Drag(o, 5, 0);  // and moves right, through r
    EXPECT_NEAR(Point_Data(first)->x, -5, 1e-9);
    EXPECT_NEAR(Point_Data(second)->x, 15, 1e-9);

    // The segment now covers 0 to 20, which leaves out -5. Root 1 falls back to 15, so two
    // separate points share one place.
    Drag(a, 0, 0);  // the segment now starts inside the circle: one crossing
    EXPECT_NEAR(Point_Data(first)->x, 15, 1e-9);
    EXPECT_NEAR(Point_Data(second)->x, 15, 1e-9);

    // The circle reaches only to x = 15 and the segment starts at 16.
    Drag(a, 16, 0);  // wholly outside: neither exists
    EXPECT_EQ(first->geomExists, 0);
    EXPECT_EQ(second->geomExists, 0);
}

struct SameCase {
    const char* name;
    uint32_t relation;
    Figure a, b;
    // Where the existing point is placed. It is a free point, so any position can be tried without
    // a real intersection behind it.
    RealPoint candidate;
    bool same;
};

// Pairs that can cross only once match by relation alone, which the far-off candidate (99, 99)
// proves. With two roots, the distance decides: 0.00009 passes and 0.00011 does not. The fall-back
// differs from construction: for a segment that misses root 1 at (-10, 0), the point at (10, 0) is
// not accepted, whereas an arc that lacks root 2 does accept root 1.
const SameCase kSameCases[] = {
    {"two straights cross once", 9, L({0, 0}, {1, 1}), L({0, 10}, {10, 0}), {99, 99}, true},
    {"root 1 at the candidate", 11, L({-20, 0}, {20, 0}), C({0, 0}, 10), {-10, 0}, true},
    {"root 1 within 1e-4", 11, L({-20, 0}, {20, 0}), C({0, 0}, 10), {-10.00009, 0}, true},
    {"root 1 farther than 1e-4", 11, L({-20, 0}, {20, 0}), C({0, 0}, 10), {-10.00011, 0}, false},
    {"root 2 is not root 1", 12, L({-20, 0}, {20, 0}), C({0, 0}, 10), {-10, 0}, false},
    {"root 1 has no fall-back in the test", 11, S({0, 0}, {20, 0}), C({0, 0}, 10), {10, 0}, false},
    {"a straight arc crosses once", 11, L({0, 0}, {1, 1}), SA({0, 10}, {10, 0}), {99, 99}, true},
    {"circles, root 1", 13, C({0, 0}, 5), C({8, 0}, 5), {4, -3}, true},
    {"circles, root 2 at root 1", 14, C({0, 0}, 5), C({8, 0}, 5), {4, -3}, false},
    {"arc: root 2 falls back to root 1", 14, UpperArc(), C({8, 0}, 5), {4, -3}, true},
    {"two straight arcs", 13, SA({0, 0}, {1, 1}), SA({0, 10}, {10, 0}), {99, 99}, true},
    {"not an intersection relation", 1, L({0, 0}, {1, 1}), L({0, 10}, {10, 0}), {5, 5}, false},
};

TEST_F(IntersectionTest, SameIntersectionTable) {
    for (const SameCase& c : kSameCases) {
        SCOPED_TRACE(c.name);
        GObjRef a = Make(c.a);
        GObjRef b = Make(c.b);
        GObjRef pt = FreePoint(c.candidate.x, c.candidate.y);
        EXPECT_EQ(Point_IsSameIntersection(pt, a, b, c.relation), c.same ? 1 : 0);
        // A point that does not exist must be refused for reuse even in the rows that matched just
        // before, including those that ignore its position.
        pt->geomExists = 0;
        EXPECT_EQ(Point_IsSameIntersection(pt, a, b, c.relation), 0);
    }
}

// Construction hands back the existing point of the same root and makes a
// new one for the other root.
TEST_F(IntersectionTest, ConstructionReusesTheSameRoot) {
    GObjRef line = MakeStraight(kGeomShapeLine, {-20, 0}, {20, 0});
    GObjRef circle = MakeCircle({0, 0}, 10);
    // Mirrors what a caller does: construct, then compute the object only if it is new.
    auto construct = [&](uint32_t relation, uint16_t* status) {
        GObjRef obj = GObj_Construct(relation, nullptr, testing_support::List({line, circle}), 0, 1, 0, status);
        // Equal roots are recognised by place, so a new point needs its coordinates before the
        // next request can be matched against it. A reused point already has them.
        if (obj && !ConstructStatus_IsReuse(*status)) GObj_Recompute(obj, nullptr, 1);
        return obj;
    };
    uint16_t status = 0;
    GObjRef first = construct(kConstraintIntersection1, &status);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(status, kConstructStatusNew);
    GObjRef second = construct(kConstraintIntersection2, &status);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(status, kConstructStatusNew);
    EXPECT_NE(second, first);
    EXPECT_NEAR(Point_Data(second)->x, 10, 1e-9);
    // By now points for both roots hang on the same parents, so the search has to choose the right
    // one and not simply the first or the latest.
    EXPECT_EQ(construct(kConstraintIntersection1, &status), first);
    EXPECT_TRUE(ConstructStatus_IsReuse(status));
    EXPECT_EQ(construct(kConstraintIntersection2, &status), second);
    EXPECT_TRUE(ConstructStatus_IsReuse(status));
}

// ---- Solution lists ---------------------------------------------------------------------

TEST(IsectNearest, InList) {
    IsectSolutions* list = Isect_AllocSolutions();
    ASSERT_NE(list, nullptr);
    // An empty list and a null list both answer -1, which cannot be mistaken for a valid index.
    EXPECT_EQ(Isect_NearestInList(list, {0, 0}), -1);
    EXPECT_EQ(Isect_NearestInList(nullptr, {0, 0}), -1);
    const RealPoint points[] = {{10, 0}, {0, 3}, {3, 0}, {-3, 0}};
    // Filled by hand, with the parameters left at zero because only the points matter to the
    // search.
    for (RealPoint p : points) list->solutions[list->count++] = {0, 0, p};
    struct Case {
        RealPoint q;
        int32_t index;
    } const cases[] = {{{0, 0}, 1}, {{9, 1}, 0}, {{-2.9, 0}, 3}, {{2, 0}, 2}};
    // From (0, 0) the points at indexes 1, 2 and 3 are all 3 away, and the earliest of them must
    // win. From (2, 0), index 2 is nearest, at distance 1.
    for (const Case& c : cases) EXPECT_EQ(Isect_NearestInList(list, c.q), c.index);
    // This list was allocated by the test itself, so the test has to free it.
    Isect_FreeSolutions(list);
}

// A test curve pair: A is a segment whose analytic procedure crosses each
// piece of B, a zigzag of four pieces across A (a sampled curve).
const RealPoint kZigzag[] = {{0, -5}, {10, 5}, {20, -5}, {30, 5}, {40, -5}};
// Five corners make four pieces: piece i runs from corner i to corner i + 1 and crosses the x axis
// at its middle, at x = 5, 15, 25 and 35.
constexpr int32_t kZigzagPieces = 4;

void SegmentMeetsPiece(GObjRef path, const GeomLine* piece, PathSolutionList* list, int32_t index) {
    GeomLine line;
    int32_t shape = 0;
    // Reads the line and its shape from the object, so that the crossing below respects the ends
    // of A.
    Point_StraightLineOf(path, &line, &shape);
    RealPoint at;
    double t[2];
    // t[0] is the position along A and t[1] the position along the piece, yet the piece's value is
    // passed on first, together with its index. A is not divided into pieces and gets -1. Without
    // a crossing, nothing is added.
    if (Geom_IntersectLines(&line, shape, piece, kGeomShapeSegment, &at, t))
        Isect_AddSolution(list, at, t[1], index, t[0], -1);
}

void ZigzagPieces(void* context, PathPieceProc proc, GObjRef) {
    // Emitted last to first, so the list needs its sort.
    for (int32_t i = kZigzagPieces - 1; i >= 0; --i) proc(context, &kZigzag[i], 0.0, &kZigzag[i + 1], 1.0, i);
}

// Turns a place within one piece into a parameter running from 0 to 1 over the whole curve: the
// middle of piece 2 becomes (2 + 0.5) / 4 = 0.625.
double ZigzagParameter(GObjRef, int32_t piece, double fraction) { return (piece + fraction) / kZigzagPieces; }

// A offers only the analytic procedure and B only its pieces and their parameter. Neither side can
// do the work alone, so the crossings must come from feeding B's pieces to A's procedure.
constexpr PathCurveOps kSegmentOps = {nullptr, nullptr, nullptr, SegmentMeetsPiece, nullptr, nullptr};
constexpr PathCurveOps kZigzagOps = {nullptr, nullptr, nullptr, nullptr, ZigzagPieces, ZigzagParameter};
const PathCurveOps* SegmentOps(GObjRef) { return &kSegmentOps; }
const PathCurveOps* ZigzagOpsOf(GObjRef) { return &kZigzagOps; }
uint32_t BoundedRange(GObjRef) { return kPathRangeBounded; }

TEST_F(IntersectionTest, SolutionListOfACurvePair) {
    // Starts from a copy of the registered segment row, so that everything except the two replaced
    // entries keeps working for ordinary segments.
    PathClassRow segment = *Path_ClassRow(MakeStraight(kGeomShapeSegment, {0, 0}, {1, 0}));
    segment.curveOps = SegmentOps;
    segment.rangeKind = BoundedRange;
    Path_RegisterClass(kPathClassSegment, segment);
    PathClassRow sampled{};
    sampled.curveOps = ZigzagOpsOf;
    Path_RegisterClass(kPathClassSampledCurve, sampled);

    GObjRef a = MakeStraight(kGeomShapeSegment, {0, 0}, {40, 0});
    GObjRef b = NewLinked(kKindSampledCurve, kConstraintGeomLocus, kGenusLocus, {});
    // This curve has no parents and is never computed, so its existence is set by hand.
    b->geomExists = 1;
    ASSERT_EQ(Isect_CountSolutions(a, b), 4);
    // Belongs to the cache for the pair and is therefore not freed here, unlike a list from
    // Isect_AllocSolutions.
    const IsectSolutions* list = Isect_PairSolutions(a, b);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The pieces were emitted in reverse, so ascending x shows that the list was sorted. For i
        // = 2 the point is at x = 25, with tA = 25/40 = 0.625 and tB = 2.5/4 = 0.625.
        EXPECT_NEAR(list->solutions[i].point.x, 5 + 10 * i, 1e-9);
        EXPECT_NEAR(list->solutions[i].tA, (5 + 10 * i) / 40.0, 1e-12);
        EXPECT_NEAR(list->solutions[i].tB, (i + 0.5) / 4, 1e-12);
    }
    EXPECT_EQ(Isect_NearestSolutionIndex(a, b, {26, 1}), 2);
    GObjListHandle thread = 0;
    ASSERT_EQ(Isect_NearestSolution(a, b, {36, 0}, &thread), 1);
    // The item holds the solution's index in place of an object pointer, so it must never be
    // followed. The point (36, 0) is nearest to x = 35, which is index 3.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GObjList_GetItem(thread, 0)), 3u);
    GObjList_Dispose(&thread);
}

// Without a cache no solution is named: the count is -1 and the nearest
// index is -1, never the valid index 0; a new point still gets index 0.
TEST_F(IntersectionTest, NoCacheNamesNoSolution) {
    GObjRef a = MakeStraight(kGeomShapeSegment, {0, 0}, {40, 0});
    GObjRef b = MakeCircle({0, 0}, 10);
    {
        testing_support::FailAllocations fail(0);
        // -1 reports that the list could not be made, as distinct from the 0 below for a list that
        // was made and is empty.
        EXPECT_EQ(Isect_CountSolutions(a, b), -1);
        EXPECT_EQ(Isect_NearestSolutionIndex(a, b, {0, 0}), -1);
    }
    // The same pair succeeds once memory is available, so the failure must not have been
    // remembered.
    EXPECT_EQ(Isect_CountSolutions(a, b), 0);  // no curve operations: nothing listed
    EXPECT_EQ(Isect_NearestSolutionIndex(a, b, {0, 0}), -1);
    GObjListHandle thread = 0;
    // Succeeds even with nothing listed, unlike the lookup above. The null item that follows is
    // the number 0 stored as a pointer, not a missing entry.
    ASSERT_EQ(Isect_NearestSolution(a, b, {0, 0}, &thread), 1);
    EXPECT_EQ(GObjList_GetItem(thread, 0), nullptr);  // index 0
    GObjList_Dispose(&thread);
}

}  // namespace
