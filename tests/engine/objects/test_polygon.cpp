// Polygons: construction through their vertices, existence, genus, the
// edge table, the perimeter as a path, hit and rectangle tests, stored
// counts and indices, samples and the ray test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "engine/base/geom.h"
#include "engine/base/intgeom.h"
#include "engine/base/rand.h"
#include "engine/commands/prefs.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/sketch.h"
#include "engine/documents/codec.h"
#include "engine/objects/classdata.h"
#include "engine/objects/objects.h"
#include "engine/objects/path.h"
#include "engine/objects/polygon.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"

namespace polygon_test {
namespace {

// Tolerance for results that pass through divisions or square roots; values the tests expect
// exactly are compared with EXPECT_EQ instead.
constexpr double kNear = 1e-9;

using testing_support::Drag;
using testing_support::ExpectPoint;
using testing_support::List;
using testing_support::Numbers;
using testing_support::Reals;

// Installed with Polygon_SetPerimeterPreferenceProc to turn the preference on. Installing nullptr
// gives new polygons the same flags as a preference that is off.
Bool PreferenceOn() { return 1; }

// The two axes move by different amounts in opposite directions, so a swapped or dropped
// coordinate shows: (30, 0) becomes (35, -7). Returning 0 reports success.
TnqErr Translate(RealPoint* in, RealPoint* out, int32_t count, void*) {
    for (int32_t i = 0; i < count; ++i) out[i] = {in[i].x + 5.0, in[i].y - 7.0};
    return 0;
}

// Each test may change the random seed, the app preferences and the perimeter preference proc,
// which outlive a single test. The fixture puts them back so that the tests do not depend on their
// order.
class PolygonTest : public testing_support::RealKindsTest {
protected:
    void SetUp() override {
        savedSeed = Rand_GetSeed();
        savedMagnetism = Prefs_App().selectionMagnetism;
        // Pins the distance within which a point counts as near an edge. The hit table depends on
        // it: 4 units outside edge 0 is a hit, 7 units is not.
        Prefs_App().selectionMagnetism = 5;
        RealKindsTest::SetUp();
    }

    void TearDown() override {
        RealKindsTest::TearDown();
        // Several tests end with PreferenceOn still installed, so the reset belongs here and not
        // in the tests.
        Polygon_SetPerimeterPreferenceProc(nullptr);
        Prefs_App().selectionMagnetism = savedMagnetism;
        Rand_SetSeed(savedSeed);
    }

    // Edge 0 runs along y = 0 from (0, 0) to (100, 0), and edge 3 closes the figure from (0, 100)
    // back to (0, 0). The perimeter is 400 and each edge covers 0.25 of it, which the expected
    // fractions in later tests rest on.
    static GObjRef Square() { return Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}); }

    // Parent i is the point object behind vertex i, so dragging the result moves that vertex of
    // the polygon.
    static GObjRef Vertex(GObjRef polygon, uint32_t i) { return GObjList_GetItem(polygon->parents, i); }

    static const PathClassRow& Row(GObjRef polygon) {
        const PathClassRow* row = Path_ClassRow(polygon);
        // ASSERT_EQ cannot be used in a function that returns a value. A missing row is therefore
        // recorded as a failure, and the table's own polygon row is returned so that the caller
        // never dereferences null.
        EXPECT_EQ(row, &PathClassTable[kPathClassPolygon]);
        return row ? *row : PathClassTable[kPathClassPolygon];
    }

    uint64_t savedSeed = 0;
    uint16_t savedMagnetism = 0;
};

// ---- Construction, existence and genus -------------------------------------------------

TEST_F(PolygonTest, PolygonsThroughPointsTakeTheirGenusAndExistenceFromTheirVertices) {
    // Genus goes by distinct point objects, existence by distinct places. "A B C A" repeats an
    // object and is a triangle with four vertices; "last on vertex 0" has a fourth object on the
    // same spot and stays a quadrilateral. Three objects all at (7, 7) are a triangle that does
    // not exist.
    struct Case {
        const char* name;
        std::vector<RealPoint> corners;
        std::vector<int> reuse;  // per vertex: -1 a new point, else the vertex whose point it repeats
        uint32_t genus;
        bool exists;
        // Order is top, left, bottom, right, so the triangle reaching x = 30 and y = 40 has {0, 0,
        // 40, 30}. In the last row -0.5 rounds to -1 and 10.5 to 11, while 40000 and -40000 are
        // held at 30000 and -30000.
        INT_Rect bounds;
    } const cases[] = {
        {"triangle", {{0, 0}, {30, 0}, {0, 40}}, {-1, -1, -1}, kGenusTriangle, true, {0, 0, 40, 30}},
        {"square", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {-1, -1, -1, -1}, kGenusQuadrilateral, true,
         {0, 0, 100, 100}},
        {"pentagon", {{0, 0}, {10, 0}, {20, 5}, {10, 10}, {0, 10}}, {-1, -1, -1, -1, -1}, kGenusPentagon, true,
         {0, 0, 10, 20}},
        {"hexagon", {{0, 0}, {1, 0}, {2, 1}, {2, 2}, {1, 3}, {0, 2}}, {-1, -1, -1, -1, -1, -1}, kGenusHexagon, true,
         {0, 0, 3, 2}},
        {"heptagon", {{0, 0}, {1, 0}, {2, 1}, {2, 2}, {1, 3}, {0, 2}, {-1, 1}}, {-1, -1, -1, -1, -1, -1, -1},
         kGenusPolygon, true, {0, -1, 3, 2}},
        {"A B C A", {{0, 0}, {30, 0}, {0, 40}, {0, 0}}, {-1, -1, -1, 0}, kGenusTriangle, true, {0, 0, 40, 30}},
        {"last on vertex 0", {{0, 0}, {100, 0}, {100, 100}, {0, 0}}, {-1, -1, -1, -1}, kGenusQuadrilateral, true,
         {0, 0, 100, 100}},
        {"all on one place", {{7, 7}, {7, 7}, {7, 7}}, {-1, -1, -1}, kGenusTriangle, false, {}},
        {"rounded and saturated", {{-0.5, 10.5}, {40000, 2.5}, {3, -40000}}, {-1, -1, -1}, kGenusTriangle, true,
         {-30000, -1, 11, 30000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GObjRef> points;
        for (size_t i = 0; i < c.corners.size(); ++i) {
            // A reuse entry must name an earlier vertex, because points is still being filled.
            // Pushing the same GObjRef again is what makes two vertices share one object.
            points.push_back(c.reuse[i] < 0 ? FreePoint(c.corners[i].x, c.corners[i].y) : points[c.reuse[i]]);
        }
        GObjListHandle list = 0;
        const auto n = static_cast<uint32_t>(points.size());
        ASSERT_TRUE(GObjList_New(n, n, &list));
        // Fills the list's item slots directly, one GObjRef per slot, since the number of vertices
        // is known only at run time.
        std::memcpy(GObjList_Items(list), points.data(), n * sizeof(GObjRef));
        GObjRef polygon = GObj_Construct(kConstraintPolygonFromPoints, nullptr, list, 0, 1, 0, nullptr);
        ASSERT_NE(polygon, nullptr);
        GObj_Recompute(polygon, nullptr, 1);
        const PolygonData* p = Polygon_Data(polygon);
        EXPECT_EQ(polygon->d.kind, kKindPolygon);
        EXPECT_EQ(p->vertexCount, n);
        EXPECT_EQ(polygon->d.genus, c.genus);
        EXPECT_EQ(polygon->geomExists, c.exists ? 1 : 0);
        // Checked even for the polygon that does not exist: its vertex arrays are still filled,
        // the real one unrounded and the integer one through INT_RoundToCoord.
        for (uint32_t i = 0; i < n; ++i) {
            ExpectPoint(p->vertices[i], c.corners[i].x, c.corners[i].y);
            EXPECT_EQ(p->ivertices[i].x, INT_RoundToCoord(c.corners[i].x));
            EXPECT_EQ(p->ivertices[i].y, INT_RoundToCoord(c.corners[i].y));
        }
        // The row for the non-existing polygon gives no bounds, so they are compared only where
        // the polygon exists.
        if (c.exists) {
            EXPECT_EQ(polygon->geomBounds.top, c.bounds.top);
            EXPECT_EQ(polygon->geomBounds.left, c.bounds.left);
            EXPECT_EQ(polygon->geomBounds.bottom, c.bounds.bottom);
            EXPECT_EQ(polygon->geomBounds.right, c.bounds.right);
        }
        // A specific genus such as kGenusTriangle must still count as a polygon, since callers may
        // ask for the general one.
        EXPECT_TRUE(Genus_IsA(polygon->d.genus, kGenusPolygon));
        EXPECT_EQ(Path_ClassOf(polygon), kPathClassPolygon);
    }
}

TEST_F(PolygonTest, PolygonFollowsItsVerticesAndItsEdgeTable) {
    GObjRef square = Square();
    ASSERT_NE(square, nullptr);
    const PolygonData* p = Polygon_Data(square);
    // The edge table is brought up to date on request, so the test calls this after each change
    // and before it reads the perimeter.
    Polygon_UpdateEdgeLengths(square);
    EXPECT_DOUBLE_EQ(p->perimeter, 400.0);

    // Moves the corner (100, 100) next to vertex 1. Edge 1 shrinks to hypot(0.5, 0.5), about
    // 0.707, and edge 2 now spans from (100.5, -0.5) to (0, 100), about 142.128; edges 0 and 3
    // keep their 100.
    Drag(Vertex(square, 2), 100.5, -0.5);
    ExpectPoint(p->vertices[2], 100.5, -0.5);
    EXPECT_EQ(p->ivertices[2].x, 101);  // halves away from zero
    EXPECT_EQ(p->ivertices[2].y, -1);
    EXPECT_EQ(square->geomBounds.top, -1);
    EXPECT_EQ(square->geomBounds.right, 101);
    Polygon_UpdateEdgeLengths(square);
    const double e1 = std::hypot(0.5, 0.5), e2 = std::hypot(100.5, 100.5);
    EXPECT_NEAR(p->perimeter, 100 + e1 + e2 + 100, kNear);

    // Every vertex onto one place: gone; one off again: back.
    for (uint32_t i = 0; i < 4; ++i) Drag(Vertex(square, i), 50, 50);
    EXPECT_EQ(square->geomExists, 0);
    // Two distinct places are enough to exist. Three vertices stay at (50, 50), so the polygon is
    // back although it encloses no area.
    Drag(Vertex(square, 3), 60, 50);
    EXPECT_EQ(square->geomExists, 1);
}

TEST_F(PolygonTest, EdgeTableHoldsCumulativeFractionsEndingAtOne) {
    // Each fraction is the length up to the end of that edge over the perimeter: for 3-4-5 that is
    // 3/12, 7/12 and 12/12. An edge of length 0 repeats the fraction before it. When the whole
    // perimeter is 0 the edges share it equally, so four edges end at 0.25, 0.5, 0.75 and 1.
    struct Case {
        const char* name;
        std::vector<RealPoint> corners;
        double perimeter;
        std::vector<double> lengths;
        std::vector<double> fractions;
    } const cases[] = {
        {"square", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 400, {100, 100, 100, 100}, {0.25, 0.5, 0.75, 1}},
        {"3-4-5", {{0, 0}, {3, 0}, {3, 4}}, 12, {3, 4, 5}, {0.25, 7.0 / 12, 1}},
        {"zero-length edge", {{0, 0}, {10, 0}, {10, 0}, {0, 10}}, 20 + std::sqrt(200.0), {10, 0, std::hypot(10, 10), 10},
         {10 / (20 + std::sqrt(200.0)), 10 / (20 + std::sqrt(200.0)), (10 + std::sqrt(200.0)) / (20 + std::sqrt(200.0)), 1}},
        {"all equal", {{5, 5}, {5, 5}, {5, 5}, {5, 5}}, 0, {0, 0, 0, 0}, {0.25, 0.5, 0.75, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GObjRef> points;
        for (RealPoint v : c.corners) points.push_back(FreePoint(v.x, v.y));
        GObjListHandle list = 0;
        const auto n = static_cast<uint32_t>(points.size());
        ASSERT_TRUE(GObjList_New(n, n, &list));
        std::memcpy(GObjList_Items(list), points.data(), n * sizeof(GObjRef));
        GObjRef polygon = GObj_Construct(kConstraintPolygonFromPoints, nullptr, list, 0, 1, 0, nullptr);
        ASSERT_NE(polygon, nullptr);
        GObj_Recompute(polygon, nullptr, 1);
        Polygon_UpdateEdgeLengths(polygon);
        const PolygonData* p = Polygon_Data(polygon);
        // The stamp ties the table to the polygon's constraintStability at the time it was built,
        // so after an update the two must agree.
        EXPECT_EQ(p->edgeStamp, polygon->constraintStability);
        EXPECT_NEAR(p->perimeter, c.perimeter, kNear);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(p->edges[i].length, c.lengths[i], kNear);
            EXPECT_NEAR(p->edges[i].cumulativeFraction, c.fractions[i], kNear);
        }
        // Compared exactly: the last edge has to end at 1 itself, not at a sum of rounded
        // quotients that falls just short of it.
        EXPECT_EQ(p->edges[n - 1].cumulativeFraction, 1.0);
        // Nothing on a degenerate polygon or edge divides by zero.
        for (double f : {0.0, c.fractions[0], c.fractions[1], 0.6, 1.0, 1.5}) {
            RealPoint at{}, slope{};
            // The probes include both ends, the joints after edges 0 and 1, and 1.5 beyond the
            // end. In the zero-length row the two joints coincide, which is where a division by
            // the edge's own share would fail.
            EXPECT_TRUE(Polygon_PointAndDerivativeAtFraction(polygon, f, &at, &slope));
            EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << f;
            EXPECT_TRUE(std::isfinite(slope.x) && std::isfinite(slope.y)) << f;
            double items[2] = {};
            Polygon_FractionToItems(polygon, &f, items);
            EXPECT_TRUE(std::isfinite(items[0])) << f;
            // Edge 1 is the one of length 0 in the third row, and in the last row all edges are.
            EXPECT_TRUE(std::isfinite(Polygon_EdgeToFraction(polygon, 1, 0.5)));
        }
        const RealPoint q = {3, 4};
        RealPoint nearest{};
        double f = -1, items[2] = {};
        // Projecting onto an edge normally divides by its squared length, so the degenerate rows
        // have to give finite results here too.
        ASSERT_TRUE(Polygon_ClosestPoint(polygon, &q, &nearest, &f, items));
        EXPECT_TRUE(std::isfinite(f) && std::isfinite(items[0]) && std::isfinite(nearest.x));
    }
}

// ---- The perimeter as a path ---------------------------------------------------------

TEST_F(PolygonTest, PointAtFractionAndItemsOnASquare) {
    GObjRef square = Square();
    const PathClassRow& row = Row(square);
    // A place on the perimeter is stored as two items: how far along an edge it lies, as a share
    // of that edge, and the index of the edge.
    EXPECT_EQ(row.parameterItems, 2u);
    // For 0.3, edge 0 uses up 0.25 and the remaining 0.05 is 0.2 of edge 1, giving (100, 20). A
    // joint belongs to the edge that ends there, so 0.25 is share 1 of edge 0. Beyond the end the
    // last edge is extended: 1.25 is (1.25 - 0.75) / 0.25 = 2 along edge 3, at (0, -100).
    struct Case {
        double f;
        double x, y;
        double u;
        double edge;
    } const cases[] = {
        {0.0, 0, 0, 0, 0},      {0.125, 50, 0, 0.5, 0},  {0.25, 100, 0, 1, 0},   {0.3, 100, 20, 0.2, 1},
        {0.5, 100, 100, 1, 1},  {0.875, 0, 50, 0.5, 3},  {1.0, 0, 0, 1, 3},      {1.25, 0, -100, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        RealPoint at{};
        // Starts at 0 so that the check proves the call set it.
        Bool exists = 0;
        row.pointAtParameter(square, &c.f, &at, &exists);
        EXPECT_EQ(exists, 1);
        ExpectPoint(at, c.x, c.y);
        double items[2] = {};
        row.valueToItems(square, &c.f, items);
        EXPECT_NEAR(items[0], c.u, kNear);
        EXPECT_EQ(items[1], c.edge);
    }
    // A polygon that does not exist puts a converted value at 0.79 of edge 1.
    for (uint32_t i = 0; i < 4; ++i) Drag(Vertex(square, i), 1, 1);
    ASSERT_EQ(square->geomExists, 0);
    // On the intact square 0.3 converts to 0.2 of edge 1, so reading 0.79 shows that the fixed
    // fallback was used and not the edge table.
    const double f = 0.3;
    double items[2] = {};
    row.valueToItems(square, &f, items);
    EXPECT_EQ(items[0], 0.79);
    EXPECT_EQ(items[1], 1.0);
}

TEST_F(PolygonTest, ClosestPointProjectsOntoTheNearestEdgeEarliestFirst) {
    GObjRef square = Square();
    const PathClassRow& row = Row(square);
    // The expected fraction is (edge + u) / 4. For (130, 40) that is (1 + 0.4) / 4 = 0.35. Edge 3
    // runs from y = 100 down to 0, so y = 75 is u = 0.25 and the fraction is 3.25 / 4 = 0.8125.
    // The corner nearest (150, 150) ends edge 1 and starts edge 2; the earlier edge wins.
    struct Case {
        RealPoint q;
        double x, y, f, u, edge;
    } const cases[] = {
        {{50, -20}, 50, 0, 0.125, 0.5, 0},     {{130, 40}, 100, 40, 0.35, 0.4, 1},
        {{150, 150}, 100, 100, 0.5, 1, 1},     {{-5, 75}, 0, 75, 0.8125, 0.25, 3},
        {{50, 50}, 50, 0, 0.125, 0.5, 0},      // equally near all four: edge 0 wins
        {{-10, -10}, 0, 0, 0, 0, 0},           // the corner is reached first by edge 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.q.x << "," << c.q.y);
        RealPoint out{};
        // Neither -1 can be a result on this square, so a value the call leaves unwritten fails
        // the comparison.
        double f = -1, items[2] = {-1, -1};
        EXPECT_TRUE(row.closestPoint(square, &c.q, &out, &f, items));
        ExpectPoint(out, c.x, c.y);
        EXPECT_NEAR(f, c.f, kNear);
        EXPECT_NEAR(items[0], c.u, kNear);
        EXPECT_EQ(items[1], c.edge);
        double value = -1;
        // The variant that returns only the fraction must agree with the one that also returns the
        // items.
        row.closestPointValue(square, &c.q, &out, &value);
        EXPECT_NEAR(value, c.f, kNear);
    }
    // Every edge of length 0: vertex 0 at 0.333 of edge 0.
    GObjRef dot = Polygon({{8, 9}, {8, 9}, {8, 9}});
    const RealPoint q = {50, 50};
    RealPoint out{};
    double f = -1, items[2] = {};
    EXPECT_TRUE(Polygon_ClosestPoint(dot, &q, &out, &f, items));
    ExpectPoint(out, 8, 9);
    EXPECT_EQ(items[0], 0.333);
    EXPECT_EQ(items[1], 0.0);
    // With no length to go by, each of the three edges covers a third of the perimeter, so 0.333
    // of edge 0 is the fraction 0.111.
    EXPECT_NEAR(f, 0.333 / 3, kNear);
}

TEST_F(PolygonTest, LengthsExportsAndTheCurveBlock) {
    GObjRef square = Square();
    const PathClassRow& row = Row(square);
    // The range crosses vertex 1 at 0.25. Length follows the perimeter, (0.35 - 0.1) * 400 = 100,
    // and not the straight line between the two points.
    const double range[2] = {0.1, 0.35};
    double length = 0;
    row.lengthBetween(square, range, &length);
    EXPECT_NEAR(length, 100.0, kNear);
    // Ordering 0.9 and 0.1 on the closed perimeter takes the short way round.
    const double a = 0.9, b = 0.1;
    double ordered[2] = {}, between = 0;
    Bool reversed = 1;
    EXPECT_TRUE(row.orderedRange(square, &a, &b, ordered, &between, &reversed));
    EXPECT_NEAR(between, 0.2 * 400, kNear);
    EXPECT_EQ(reversed, 1);
    EXPECT_EQ(row.rangeKind(square), kPathRangeClosed);

    const double value = 0.4;
    const double items[2] = {0.7, 2};
    // A fraction is exported unchanged. From a pair of items only the share along the edge is
    // exported, so 0.7 comes back and the edge index 2 does not.
    EXPECT_EQ(row.valueToExport(square, &value), 0.4);
    EXPECT_EQ(row.itemsToExport(square, items), 0.7);

    const PathCurveOps* ops = row.curveOps(square);
    ASSERT_NE(ops, nullptr);
    // These two entries of the table are null for polygons, so code that uses the table has to
    // test them before calling.
    EXPECT_EQ(ops->saveState, nullptr);
    EXPECT_EQ(ops->addLineIntersections, nullptr);
    // This evaluation wraps around the closed perimeter: 1.125 is taken as 0.125, halfway along
    // edge 0. That differs from pointAtParameter, where a value above 1 runs on past the end of
    // the last edge.
    const double t = 1.125;
    RealPoint at{}, slope{};
    EXPECT_TRUE(ops->evaluate(square, &t, &at, &slope));
    ExpectPoint(at, 50, 0);
    ExpectPoint(slope, 400, 0);  // the edge vector over its share of the perimeter
    // Edge 2 starts at 0.5 and covers 0.25, so halfway along it is 0.5 + 0.5 * 0.25 = 0.625.
    EXPECT_NEAR(ops->pieceToPathParameter(square, 2, 0.5), 0.625, kNear);
    EXPECT_NEAR(ops->pieceToPathParameter(square, 9, 1.0), 1.0, kNear);  // out of range: the last edge

    struct Piece {
        RealPoint start, end;
        double s, e;
        int32_t index;
    };
    std::vector<Piece> pieces;
    // The callback is a plain function pointer, so its lambda cannot capture anything and the
    // vector travels through the context argument. Points are copied out of the pointers as each
    // piece arrives.
    ops->enumeratePieces(
        &pieces,
        [](void* context, const RealPoint* start, double s, const RealPoint* end, double e, int32_t index) {
            static_cast<std::vector<Piece>*>(context)->push_back({*start, *end, s, e, index});
        },
        square);
    ASSERT_EQ(pieces.size(), 4u);
    // Pieces come in edge order, each starting where the one before ended, and the last returns to
    // vertex 0 at fraction 1.
    const Piece expected[4] = {{{0, 0}, {100, 0}, 0, 0.25, 0},
                               {{100, 0}, {100, 100}, 0.25, 0.5, 1},
                               {{100, 100}, {0, 100}, 0.5, 0.75, 2},
                               {{0, 100}, {0, 0}, 0.75, 1, 3}};
    for (int i = 0; i < 4; ++i) {
        ExpectPoint(pieces[i].start, expected[i].start.x, expected[i].start.y);
        ExpectPoint(pieces[i].end, expected[i].end.x, expected[i].end.y);
        // An exact comparison is sound here because quarters have exact binary representations.
        EXPECT_EQ(pieces[i].s, expected[i].s);
        EXPECT_EQ(pieces[i].e, expected[i].e);
        EXPECT_EQ(pieces[i].index, expected[i].index);
    }
}

TEST_F(PolygonTest, SamplesPassThroughEveryVertex) {
    // Stepping restarts at each vertex instead of running evenly through. The triangle's edges
    // each cover 1/3: 0, 0.125 and 0.25 fit on the first, 0.375 would pass its end, so the next
    // sample is vertex 1 at 1/3. Three edges give nine samples and the closing one at 1 makes ten.
    // With three samples on the square, emission stops at 0.5.
    struct Case {
        const char* name;
        std::vector<RealPoint> corners;
        int32_t n;
        std::vector<double> fractions;
    } const cases[] = {
        {"triangle, 10 samples", {{0, 0}, {60, 0}, {30, 30 * std::sqrt(3.0)}}, 10,
         {0, 0.125, 0.25, 1.0 / 3, 1.0 / 3 + 0.125, 1.0 / 3 + 0.25, 2.0 / 3, 2.0 / 3 + 0.125, 2.0 / 3 + 0.25, 1}},
        {"square, 3 samples", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 3, {0, 0.25, 0.5}},
        {"square, 5 samples", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 5, {0, 0.25, 0.5, 0.75, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GObjRef> points;
        for (RealPoint v : c.corners) points.push_back(FreePoint(v.x, v.y));
        GObjListHandle list = 0;
        const auto n = static_cast<uint32_t>(points.size());
        ASSERT_TRUE(GObjList_New(n, n, &list));
        std::memcpy(GObjList_Items(list), points.data(), n * sizeof(GObjRef));
        GObjRef polygon = GObj_Construct(kConstraintPolygonFromPoints, nullptr, list, 0, 1, 0, nullptr);
        ASSERT_NE(polygon, nullptr);
        GObj_Recompute(polygon, nullptr, 1);
        struct Sample {
            double f;
            RealPoint p;
            Bool exists;
        };
        std::vector<Sample> samples;
        // A range is passed, yet the expected fractions start at 0 and are not confined to 0.4 to
        // 0.6: polygon sampling does not use it.
        const double ignored[2] = {0.4, 0.6};
        Row(polygon).emitSamples(
            polygon, c.n, ignored,
            [](void* context, const double* f, const RealPoint* p, Bool exists) {
                static_cast<std::vector<Sample>*>(context)->push_back({*f, *p, exists});
            },
            &samples);
        // Must stop the test on a mismatch, since the loop below indexes both vectors by the same
        // i.
        ASSERT_EQ(samples.size(), c.fractions.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_NEAR(samples[i].f, c.fractions[i], 1e-12) << i;
            EXPECT_EQ(samples[i].exists, 1);
            RealPoint at{};
            // The derivative is optional; a null pointer asks for the point alone.
            Polygon_PointAndDerivativeAtFraction(polygon, samples[i].f, &at, nullptr);
            ExpectPoint(samples[i].p, at.x, at.y);
        }
    }
}

TEST_F(PolygonTest, RandomPointsLieOnThePerimeterWithTheirItems) {
    GObjRef square = Square();
    const PathClassRow& row = Row(square);
    // A fixed seed makes the twenty draws the same on every run.
    Rand_SetSeed(12345);
    // In top, left, bottom, right order this spans y from -5 to 5 and x from 95 to 105, so it
    // holds the point (100, 0).
    const INT_Rect corner = {-5, 95, 5, 105};  // around vertex 1
    for (int k = 0; k < 20; ++k) {
        double items[2] = {-1, -1}, f = -1;
        RealPoint p{};
        // Even rounds pass no rectangle and odd rounds pass the one around vertex 1, so both ways
        // of picking a point are covered.
        row.randomPoint(square, 1, k % 2 ? &corner : nullptr, items, &f, &p);
        EXPECT_GE(f, 0.0);
        EXPECT_LE(f, 1.0);
        RealPoint exact{};
        Polygon_PointAndDerivativeAtFraction(square, f, &exact, nullptr);
        // The point comes back on whole coordinates, up to half a unit from the exact place of the
        // fraction. The comparison with the fraction therefore allows 0.5.
        EXPECT_NEAR(p.x, exact.x, 0.5);
        EXPECT_NEAR(p.y, exact.y, 0.5);
        EXPECT_EQ(p.x, std::round(p.x));
        ASSERT_GE(items[1], 0.0);
        ASSERT_LT(items[1], 4.0);
        // The items name the point again.
        GObjRef probe = FreePoint(0, 0);
        // The items must lead back to the rounded point itself: placing a point from them is held
        // to 1e-6, far closer than the half unit allowed to the fraction.
        probe->dataThread = Numbers({items[0], items[1]});
        row.placePoint(square, probe);
        EXPECT_NEAR(Point_Data(probe)->x, p.x, 1e-6);
        EXPECT_NEAR(Point_Data(probe)->y, p.y, 1e-6);
    }
    // The random value picks the fraction; the walk stops early in the rectangle.
    Rand_SetSeed(99);
    // Takes the first draw for this seed, then the seed is set again so that randomPoint draws the
    // same number. The scaling by 32767.0 matches the one behind the result, so the two can be
    // compared exactly.
    const double first = Rand_Next() / 32767.0;
    Rand_SetSeed(99);
    double f = -1;
    RealPoint p{};
    // With the third argument 0 no items are wanted and the items pointer may be null.
    row.randomPoint(square, 0, nullptr, nullptr, &f, &p);
    EXPECT_EQ(f, first);

    // On a polygon that does not exist: (r, edge 0).
    for (uint32_t i = 0; i < 4; ++i) Drag(Vertex(square, i), 1, 1);
    Rand_SetSeed(99);
    double items[2] = {-1, -1};
    // The rectangle has no effect here: the fraction and the share along edge 0 are both the bare
    // draw.
    row.randomPoint(square, 1, &corner, items, &f, &p);
    EXPECT_EQ(f, first);
    EXPECT_EQ(items[0], first);
    EXPECT_EQ(items[1], 0.0);
}

TEST_F(PolygonTest, PlacingAPointChecksItsStoredEdgeIndex) {
    GObjRef square = Square();
    const PathClassRow& row = Row(square);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The index must be a whole number from 0 to count - 1, and neither item may be NaN. The share
    // along the edge has no upper limit of 1: 2 on edge 0 gives (200, 0). Converting 1e300 or NaN
    // to an integer is undefined in C++, so such an index has to be refused as a double. A refused
    // point keeps its old place at (7, 8).
    struct Case {
        const char* name;
        std::vector<double> items;
        bool exists;
        double x, y;
    } const cases[] = {
        {"edge 0", {0.5, 0}, true, 50, 0},
        {"edge 1", {0.25, 1}, true, 100, 25},
        {"closing edge", {0.5, 3}, true, 0, 50},
        {"beyond the edge", {2, 0}, true, 200, 0},
        {"index = count", {0.5, 4}, false, 7, 8},
        {"negative index", {0.5, -1}, false, 7, 8},
        {"huge index", {0.5, 1e300}, false, 7, 8},
        {"fractional index", {0.5, 1.5}, false, 7, 8},
        {"NaN index", {0.5, nan}, false, 7, 8},
        {"NaN fraction", {nan, 1}, false, 7, 8},
        {"one item only", {0.5}, false, 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef point = FreePoint(7, 8);
        // Releases any list the point already has before its handle is overwritten, which would
        // otherwise leak.
        GObjList_Dispose(&point->dataThread);
        GObjListHandle list = 0;
        ASSERT_TRUE(GObjList_New(static_cast<uint32_t>(c.items.size()), static_cast<uint32_t>(c.items.size()), &list));
        // Doubles go into the same kind of list that elsewhere holds object references, copied in
        // bit for bit.
        std::memcpy(GObjList_Items(list), c.items.data(), c.items.size() * sizeof(double));
        point->dataThread = list;
        // Set by hand so that a refused index has to clear it and cannot pass because the point
        // was already missing.
        point->geomExists = 1;
        row.placePoint(square, point);
        EXPECT_EQ(point->geomExists, c.exists ? 1 : 0);
        ExpectPoint({Point_Data(point)->x, Point_Data(point)->y}, c.x, c.y);
    }
}

TEST_F(PolygonTest, ItemsTravelAsARealAndA32BitEdgeIndex) {
    GObjRef square = Square();
    GObjRef point = FreePoint(0, 0);
    point->dataThread = Numbers({0.25, 3});
    // Of the 20 bytes, the share along the edge occupies the eight from offset 4 and the edge
    // index the eight from offset 12.
    uint8_t archive[4 + 16] = {};
    CodecTransfer out;
    // The two sides set the direction: live object to archive here, archive to live object for the
    // reader below. The same routine serves both.
    Codec_InitTransfer(&out, kCodecTransfer, 1, Codec_LiveSide(point),
                       Codec_BufferSide(kCodecArchive, archive, sizeof archive, nullptr));
    ASSERT_EQ(Row(square).parameterRecord(&out), 0u);
    double u = 0;
    std::memcpy(&u, archive + 4, sizeof u);
    EXPECT_EQ(u, 0.25);
    // The 32-bit index is stored with its low byte first and is followed by four zero bytes.
    const uint8_t index[8] = {3, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(archive + 12, index, sizeof index), 0);

    GObjRef reader = FreePoint(0, 0);
    CodecTransfer in;
    Codec_InitTransfer(&in, kCodecTransfer, 1, Codec_BufferSide(kCodecArchive, archive, sizeof archive, nullptr),
                       Codec_LiveSide(reader));
    ASSERT_EQ(Polygon_StreamParam(&in), 0u);
    // In memory both items are doubles, so the index read as an integer comes back as 3.0.
    EXPECT_EQ(Reals(reader->dataThread), (std::vector<double>{0.25, 3.0}));

    CodecTransfer size;
    // A size pass needs no buffer: running the same routine counts in destination.size what a
    // transfer would write.
    Codec_InitTransfer(&size, kCodecSize, 1, Codec_LiveSide(point), Codec_UnsizedSide(kCodecArchive, nullptr));
    Polygon_StreamParam(&size);
    EXPECT_EQ(size.destination.size, 20u);
}

// ---- Hit and rectangle tests -------------------------------------------------------------

TEST_F(PolygonTest, HitsAndRectanglesFollowTheInteriorAndTheEdges) {
    GObjRef square = Square();
    // A bow tie: inside its two halves, outside above and below the crossing.
    GObjRef bowTie = Polygon({{200, 0}, {300, 100}, {300, 0}, {200, 100}});
    // INT_Point, like INT_Rect, takes the vertical coordinate first, so {50, 210} is x = 210, y =
    // 50 in the left half of the bow tie. {10, 250} lies above the crossing at (250, 50), between
    // the diagonals and outside.
    struct HitCase {
        GObjRef* obj;
        INT_Point pt;
        bool interior;
        bool boundary;
    } const hits[] = {
        {&square, {50, 50}, true, false},   {&square, {-20, 50}, false, false}, {&square, {2, 50}, true, true},
        {&square, {50, -4}, false, true},   {&square, {50, -7}, false, false},  {&square, {110, 110}, false, false},
        {&bowTie, {50, 210}, true, false},  {&bowTie, {10, 250}, false, false},  {&bowTie, {50, 290}, true, false},
    };
    for (const HitCase& c : hits) {
        SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y);
        // The two tests are independent. Four units above edge 0 the interior test fails and the
        // boundary test succeeds; two units inside that edge both succeed.
        EXPECT_EQ(GObj_KindRow(kKindPolygon).hitTest(c.pt, *c.obj, 0, 0), c.interior ? 1 : 0);
        EXPECT_EQ(Polygon_HitBoundary(c.pt, *c.obj), c.boundary ? 1 : 0);
    }
    // The rectangle test needs the outline: a rectangle lying wholly in the interior is not met,
    // although a point there passes the interior hit test.
    struct RectCase {
        INT_Rect rect;
        bool meets;
    } const rects[] = {
        {{40, 40, 60, 60}, false},      // wholly inside: no edge touches it
        {{-10, -10, 200, 200}, true},   // encloses the square
        {{90, 90, 110, 110}, true},     // across a corner
        {{-10, 40, 10, 60}, true},      // across edge 0
        {{150, 150, 160, 160}, false},  // outside
    };
    for (const RectCase& c : rects) {
        EXPECT_EQ(GObj_KindRow(kKindPolygon).rectTest(&c.rect, square), c.meets ? 1 : 0);
    }
    // A degenerate edge is never near anything.
    GObjRef dot = Polygon({{8, 9}, {8, 9}, {8, 9}});
    // The point is x = 8, y = 9, exactly on all three vertices, and still no hit is reported.
    EXPECT_EQ(Polygon_HitBoundary({9, 8}, dot), 0);
}

TEST_F(PolygonTest, RayHitsTheNearestEdgeOfAPolygonObject) {
    GObjRef square = Square();
    GeomLine ray;
    // The second point gives only the direction. From (50, 50) to the right the ray leaves at x =
    // 100; the left edge lies behind the start and must not be returned.
    Geom_MakeLine({50, 50}, {60, 50}, &ray);
    RealPoint hit{};
    ASSERT_TRUE(Polygon_RayHit(&ray, square, &hit));
    ExpectPoint(hit, 100, 50);
    // Starts left of the square and points away from it. The line behind the ray would cross the
    // square, so this tells a ray from a full line.
    Geom_MakeLine({-50, 50}, {-60, 50}, &ray);
    EXPECT_FALSE(Polygon_RayHit(&ray, square, &hit));
    Geom_MakeLine({50, 50}, {60, 50}, &ray);
    // An object of another kind and a null object both give no hit, so callers need not test for
    // them first.
    EXPECT_FALSE(Polygon_RayHit(&ray, Vertex(square, 0), &hit));
    EXPECT_FALSE(Polygon_RayHit(&ray, nullptr, &hit));
    for (uint32_t i = 0; i < 4; ++i) Drag(Vertex(square, i), 1, 1);
    EXPECT_FALSE(Polygon_RayHit(&ray, square, &hit));
}

// ---- Init, images, genus walks, preferences -----------------------------------------------

TEST_F(PolygonTest, InitFailureLeavesNothing) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0), c = FreePoint(0, 10);
    EXPECT_EQ(Polygon_Init(nullptr, nullptr), 0);
    // Makes each of the three array allocations fail in turn. With two allowed, two arrays already
    // exist when the third fails, and Polygon_Init has to release them and leave its pointers null
    // and its count 0.
    for (long allowed = 0; allowed < 3; ++allowed) {
        SCOPED_TRACE(allowed);
        GObjPersistent_InternalStruct templ{};
        templ.relation = kConstraintPolygonFromPoints;
        templ.genus = kGenusPolygon;
        GObjRef obj = GObj_Allocate(kKindPolygon, &templ);
        ASSERT_NE(obj, nullptr);
        ASSERT_TRUE(GObj_SetParents(obj, List({a, b, c})));
        obj->d.genus = kGenusPolygon;
        // With the preference on, a failed init that had already set the perimeter bit would show
        // in miscFormatFlags below.
        Polygon_SetPerimeterPreferenceProc(PreferenceOn);
        {
            // The inner block ends the limit before the checks and the disposal, so only
            // Polygon_Init runs under it.
            testing_support::FailAllocations fail(allowed);
            EXPECT_EQ(Polygon_Init(obj, nullptr), 0);
        }
        const PolygonData* p = Polygon_Data(obj);
        EXPECT_EQ(p->vertexCount, 0);
        EXPECT_EQ(p->vertices, nullptr);
        EXPECT_EQ(p->ivertices, nullptr);
        EXPECT_EQ(p->edges, nullptr);
        EXPECT_EQ(obj->d.genus, kGenusPolygon);
        EXPECT_EQ(obj->d.miscFormatFlags, 0u);
        // Disposing of an object whose init failed has to work with null arrays.
        GObj_Dispose(obj, 0, 1);
    }
    // A count beyond the 16-bit vertex count is refused, not truncated.
    {
        GObjPersistent_InternalStruct templ{};
        templ.relation = kConstraintPolygonFromPoints;
        GObjRef obj = GObj_Allocate(kKindPolygon, &templ);
        ASSERT_NE(obj, nullptr);
        // 0x10003 cut down to 16 bits is 3, which would pass for a triangle while the parent list
        // holds 65539 entries.
        ASSERT_TRUE(GObjList_New(0x10003, 0x10003, &obj->parents));
        // One point repeated is enough, because the test is about the count alone.
        for (uint32_t i = 0; i < 0x10003; ++i) GObjList_Items(obj->parents)[i] = a;
        EXPECT_EQ(Polygon_Init(obj, nullptr), 0);
        EXPECT_EQ(Polygon_Data(obj)->vertexCount, 0);
        // This list was filled without GObj_SetParents, so it is disposed of separately, before
        // the object goes.
        GObjList_Dispose(&obj->parents);
        GObj_Dispose(obj, 0, 1);
    }
    // Through the constructor: no object, nothing left behind (the leak
    // checker watches the arrays).
    for (long allowed = 1; allowed < 4; ++allowed) {
        // Built before the limit starts, so that the list's own allocations do not count against
        // it.
        GObjListHandle parents = List({a, b, c});
        testing_support::FailAllocations fail(allowed);
        EXPECT_EQ(GObj_Construct(kConstraintPolygonFromPoints, nullptr, parents, 0, 1, 0, nullptr), nullptr);
    }
}

TEST_F(PolygonTest, NewPolygonsTakeThePerimeterBitOnlyWhenConstructed) {
    // The bit needs both the preference and a newly constructed object. Pasted and read polygons
    // do not get it, even with the preference on.
    struct Case {
        bool preference;
        uint32_t source;
        uint32_t bits;
    } const cases[] = {
        {false, kNewGObjConstructed, 0},
        {true, kNewGObjConstructed, kPolygonFormatShowsPerimeter},
        {true, kNewGObjPasting, 0},
        {true, kNewGObjReading, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preference << " " << c.source);
        Polygon_SetPerimeterPreferenceProc(c.preference ? PreferenceOn : nullptr);
        // The bit is decided while the polygon is made, so both this and the preference have to be
        // set before the call below.
        sketch->newGObjSource = c.source;
        GObjRef triangle = Polygon({{0, 0}, {30, 0}, {0, 40}});
        ASSERT_NE(triangle, nullptr);
        EXPECT_EQ(triangle->d.miscFormatFlags & kPolygonFormatShowsPerimeter, c.bits);
        // The interior's style flags and opacity are the core's defaults.
        const uint32_t flags = GObj_KindRow(kKindPolygon).styleFlags(triangle);
        // Width applies only to a polygon that shows its perimeter, so that flag appears together
        // with the bit and the other four are there either way.
        EXPECT_EQ(flags, kStyleFigure | kStyleOpacity | kStylePolygonInterior | kStyleColor | (c.bits ? uint32_t{kStyleWidth} : 0u));
        EXPECT_EQ(GObj_KindRow(kKindPolygon).defaultOpacity, &GObj_InteriorOpacity);
    }
    sketch->newGObjSource = kNewGObjConstructed;
}

TEST_F(PolygonTest, ImagesTakeTheirCountFormatAndGenusFromTheirSource) {
    Polygon_SetPerimeterPreferenceProc(PreferenceOn);
    GObjRef a = FreePoint(0, 0), b = FreePoint(30, 0), c = FreePoint(0, 40);
    // Point a is listed first and last, giving four vertices over three distinct points.
    GObjListHandle list = List({a, b, c, a});
    GObjRef source = GObj_Construct(kConstraintPolygonFromPoints, nullptr, list, 0, 1, 0, nullptr);
    ASSERT_NE(source, nullptr);
    GObj_Recompute(source, nullptr, 1);
    // An extra bit set by hand on the source. Finding it on the image shows that the whole format
    // is taken over, not just what the preference would give a new polygon.
    source->d.miscFormatFlags |= 0x40;
    GObjRef mirror = FreePoint(100, 100);
    GObjRef image = Construct(kConstraintReflect, {source, mirror});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->d.kind, kKindPolygon);
    EXPECT_EQ(Polygon_Data(image)->vertexCount, 4);
    EXPECT_EQ(image->d.genus, kGenusTriangle);  // three distinct points behind four vertices
    EXPECT_EQ(image->d.miscFormatFlags & 0x41, 0x41u);
    // An image of an image has only another image as its source, so the genus has to pass down the
    // chain.
    GObjRef second = Construct(kConstraintReflect, {image, mirror});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->d.genus, kGenusTriangle);

    // Mapped through a translation and refreshed.
    image->geomExists = 1;
    // Vertex 1 of the source moves from (30, 0) to (35, -7), and the bounds move along: left 0 to
    // 5, top 0 to -7, right 30 to 35.
    EXPECT_EQ(Polygon_MapThrough(source, image, nullptr, Translate), 0u);
    EXPECT_EQ(image->geomExists, 1);
    ExpectPoint(Polygon_Data(image)->vertices[1], 35, -7);
    EXPECT_EQ(image->geomBounds.left, 5);
    EXPECT_EQ(image->geomBounds.top, -7);
    EXPECT_EQ(image->geomBounds.right, 35);
    // A destination of another vertex count does not exist.
    GObjRef triangle = Polygon({{0, 0}, {30, 0}, {0, 40}});
    // The result is 0 even though three vertices cannot fill four: the mismatch shows as an image
    // that does not exist, not as an error code.
    EXPECT_EQ(Polygon_MapThrough(triangle, image, nullptr, Translate), 0u);
    EXPECT_EQ(image->geomExists, 0);
}

TEST_F(PolygonTest, MergedVerticesChangeTheGenusDownTheImageChain) {
    GObjRef quad = Square();
    GObjRef mirror = FreePoint(300, 300);
    GObjRef image = Construct(kConstraintReflect, {quad, mirror});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(quad->d.genus, kGenusQuadrilateral);
    EXPECT_EQ(image->d.genus, kGenusQuadrilateral);
    quad->l.state = 2;  // an automatic name
    // A state that is not automatic. The genus change resets the source's 2 to 1 but must leave
    // this 5 alone, although the image changes genus as well.
    image->l.state = 5;

    // Vertex 3 is merged into vertex 0: the polygon's parent list names it twice.
    GObjRef kept = Vertex(quad, 0), merged = Vertex(quad, 3);
    // Both directions of the link have to change: the polygon's parent list names kept twice, and
    // merged no longer counts the polygon among its children.
    GObjList_Items(quad->parents)[3] = kept;
    GObjList_Remove(merged->children, quad, 1);
    // The walk starts at the surviving point and reaches the polygon first, then the image made
    // from it.
    Polygon_UpdateDependentGenera(kept);
    EXPECT_EQ(quad->d.genus, kGenusTriangle);
    EXPECT_EQ(quad->l.state, 1u);
    EXPECT_EQ(image->d.genus, kGenusTriangle);
    EXPECT_EQ(image->l.state, 5u);
    // The count is taken from the polygon behind the image and includes each distinct point once:
    // 3, not 4.
    EXPECT_EQ(Polygon_SourceVertexCount(image), 3u);
}

// ---- Stored record and samples ------------------------------------------------------------

TEST_F(PolygonTest, StoredCountsAndVersionsAreCheckedBeforeUse) {
    GObjRef square = Square();
    // A record takes 4 + 16 * count bytes, 68 for four vertices and 52 for three. The version must
    // equal that size or be all ones, but all ones waives only that comparison: the count must
    // still match the polygon and the block must still be long enough. More bytes than needed are
    // accepted.
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t version;
        uint64_t available;
        TnqErr expected;
    } const cases[] = {
        {"sound", 4, 68, 68, 0},
        {"longer block", 4, 68, 100, 0},
        {"version all ones", 4, 0xFFFFFFFF, 68, 0},
        {"version not the size", 4, 64, 68, 39},
        {"version of another count", 4, 52, 68, 39},
        {"count not allocated", 3, 52, 68, 39},
        {"count wraps 16 bits", 0x10004, 4 + 16 * 0x10004u, 1 << 21, 39},
        {"huge count", 0xFFFFFFFF, 0xFFFFFFFF, 68, 39},
        {"block too short", 4, 68, 67, 39},
        {"short, version unchecked", 4, 0xFFFFFFFF, 20, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Polygon_CheckStoredRecord(square, c.count, c.version, c.available), c.expected);
    }
    // The size has to be computed in 64 bits; in 32 bits the product would wrap to a small number
    // that a short block could satisfy.
    EXPECT_EQ(Polygon_RecordSize(0xFFFFFFFFull), 4 + 16 * 0xFFFFFFFFull);
}

TEST_F(PolygonTest, SamplesHoldExistenceAndTheRoundedVertices) {
    GObjRef triangle = Polygon({{0.4, 0.6}, {100, 0}, {0, 100}});
    const GObjImageClassRow* row = ImageClass_Row(GObj_KindRow(kKindPolygon).imageClass);
    ASSERT_NE(row, nullptr);
    uint32_t size = 0;
    row->sampleSize(triangle, 0, &size);
    // Two bytes for existence and four for each rounded vertex, 14 in all for a triangle.
    EXPECT_EQ(size, 2u + 4u * 3u);
    // One spare byte in front lets the sample start at an odd address.
    std::vector<uint8_t> sample(size + 1, 0xAB);
    ImageClassStoreProc write = row->sampleWriter(triangle, 0);
    ASSERT_NE(write, nullptr);
    write(triangle, sample.data() + 1, nullptr);  // at an odd offset
    uint16_t exists = 0;
    // Copied out with memcpy because reading a uint16_t through a pointer to an odd address is
    // undefined.
    std::memcpy(&exists, sample.data() + 1, 2);
    EXPECT_EQ(exists, 1);
    INT_Point first{};
    // The first vertex follows the two existence bytes: 1 + 2 = 3.
    std::memcpy(&first, sample.data() + 3, sizeof first);
    // 0.4 rounds down to 0 and 0.6 up to 1.
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.y, 1);
    // The hit test works from the stored bytes and the vertex count alone. The sloping edge is x +
    // y = 100, so (20, 20) is inside and (80, 80) outside.
    EXPECT_TRUE(Polygon_HitSample(sample.data() + 1, 3, {20, 20}));
    EXPECT_FALSE(Polygon_HitSample(sample.data() + 1, 3, {80, 80}));

    for (uint32_t i = 0; i < 3; ++i) Drag(Vertex(triangle, i), 1, 1);
    // The writer obtained earlier is used again: it reads the polygon's present state at each
    // call.
    write(triangle, sample.data() + 1, nullptr);
    std::memcpy(&exists, sample.data() + 1, 2);
    EXPECT_EQ(exists, 0);
    // This place was inside a moment ago; with the existence word at 0 nothing can be hit.
    EXPECT_FALSE(Polygon_HitSample(sample.data() + 1, 3, {20, 20}));
}

}  // namespace
}  // namespace polygon_test
