// Points that take their place from the later kinds: plotted points through a
// coordinate system, the unit points built on an axis, and the end point of
// an iteration.
//
// Test-only stand-ins for those kinds, with the real class-data layouts:
//
//   parameter          kind 7, relation 56 without parents: {value, valid}
//   axis               kind 9, relation 66 (origin point, unit point) and
//                      67 (origin point, segment); isHorizontal set by hand
//   coordinate system  kind 8, relation 69 (x axis, y axis)
//   iteration rule     kind 14, relation 16; mapCount set by hand
//   iterated image     kind 15, relation 18 (source, rule): a stand-in run
//                      whose final iterate is the source's own state
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "engine/base/units.h"
#include "engine/commands/prefs.h"
#include "engine/objects/axis.h"
#include "engine/objects/coordsys.h"
#include "engine/objects/iterate.h"
#include "tests/engine/objects/figure_fixture.h"

namespace {

using figure_test::At;
using figure_test::Drag;
using figure_test::FigureFixture;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.1415926535898;

struct TestValue {
    double value;
    uint8_t valid;
};

TestValue* ValueData(GObjRef obj) { return GObj_ClassData<TestValue>(obj); }

Bool ReadTestValue(GObjRef obj, double* out) {
    if (obj->d.kind != kKindMeasurement || !ValueData(obj)->valid) return 0;
    *out = ValueData(obj)->value;
    return 1;
}

void KeepValue(GObjRef, GObjRef const*, Bool) {}

void AxisFrom(GObjRef axis, RealPoint origin, double unitPixels) {
    AxisData* a = Axis_Data(axis);
    a->origin = origin;
    a->unitPixels = unitPixels;
    if (!(unitPixels > 0.0)) axis->geomExists = 0;
}

void TestAxisFromUnitPoint(GObjRef axis, GObjRef const* parents, Bool) {
    const RealPoint o = At(parents[0]), u = At(parents[1]);
    AxisFrom(axis, o, Axis_Data(axis)->isHorizontal ? u.x - o.x : o.y - u.y);
}

void TestAxisFromLength(GObjRef axis, GObjRef const* parents, Bool) {
    const StraightData* s = Straight_Data(parents[1]);
    AxisFrom(axis, At(parents[0]), std::hypot(s->d.x, s->d.y));
}

void TestCoordSysCompute(GObjRef grid, GObjRef const* parents, Bool) {
    CoordSysData* c = CoordSys_Data(grid);
    const AxisData* first = Axis_Data(parents[0]);
    const AxisData* second = Axis_Data(parents[1]);
    c->origin = first->origin;
    c->unitPixels = first->isHorizontal ? RealPoint{first->unitPixels, second->unitPixels}
                                        : RealPoint{second->unitPixels, first->unitPixels};
}

void TestImageCompute(GObjRef image, GObjRef const* parents, Bool) {
    IteratedImageData* data = Iterate_ImageData(image);
    data->sourceExists = parents[0]->geomExists;
    if (data->sourceExists) data->sourcePosition = At(parents[0]);
    image->geomExists = data->sourceExists;
}

class PlottedPointTest : public FigureFixture {
protected:
    void SetUp() override {
        FigureFixture::SetUp();
        savedAngleUnit = Prefs_App().sketch.units.angleUnit;
        const struct {
            uint32_t kind;
            uint32_t classBytes;
        } kinds[] = {
            {kKindMeasurement, sizeof(TestValue)},          {kKindGrid, sizeof(CoordSysData)},
            {kKindAxis, sizeof(AxisData)},                  {kKindIterationRule, sizeof(IterationRuleData)},
            {kKindIteratedImage, sizeof(IteratedImageData)},
        };
        for (const auto& k : kinds) GObj_RegisterKind(k.kind, testing_support::StandInKind(k.classBytes));
        Construct_RegisterRelationProcs(kConstraintCalculation, KeepValue, nullptr);
        Construct_RegisterRelationProcs(kConstraintAxisInternalDist, TestAxisFromUnitPoint, nullptr);
        Construct_RegisterRelationProcs(kConstraintAxisExternalDist, TestAxisFromLength, nullptr);
        Construct_RegisterRelationProcs(kConstraintCoordSys, TestCoordSysCompute, nullptr);
        Construct_RegisterRelationProcs(kConstraintIterateImage, TestImageCompute, nullptr);
        Point_SetValueReader(ReadTestValue);
    }

    void TearDown() override {
        Prefs_App().sketch.units.angleUnit = savedAngleUnit;
        FigureFixture::TearDown();
    }

    static GObjRef Value(double v, uint8_t valid = 1) {
        GObjRef obj = NewLinked(kKindMeasurement, kConstraintCalculation, kGenusParameter, {});
        *ValueData(obj) = {v, valid};
        GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    static void SetValue(GObjRef obj, double v, uint8_t valid = 1) {
        *ValueData(obj) = {v, valid};
        Depend_UpdateDescendants(obj);
    }

    static GObjRef Axis(uint32_t relation, Bool horizontal, GObjRef origin, GObjRef unit) {
        GObjRef axis = NewLinked(kKindAxis, relation, kGenusAxis, {origin, unit});
        Axis_Data(axis)->isHorizontal = horizontal;
        GObj_Recompute(axis, nullptr, 1);
        return axis;
    }

    // A rectangular system: origin (100, 200), 20 pixels per unit along x
    // and 10 along y, through real unit points 60 and 63.
    void BuildSystem() {
        origin = FreePoint(100, 200);
        xUnit = Point(kConstraintHorizontalUnitPoint, {origin}, {20.0});
        yUnit = Point(kConstraintUnitPointInternalRectangle, {xUnit}, {10.0});
        xAxis = Axis(kConstraintAxisInternalDist, 1, origin, xUnit);
        yAxis = Axis(kConstraintAxisInternalDist, 0, origin, yUnit);
        grid = Build(kKindGrid, kConstraintCoordSys, kGenusCoordinateSystem, {xAxis, yAxis});
    }

    // A point of the relation, placed at a sentinel first so that an
    // absent result shows it kept its coordinates.
    static GObjRef Plot(uint32_t relation, const std::vector<GObjRef>& parents, std::initializer_list<double> thread) {
        GObjPersistent_InternalStruct t{};
        t.relation = relation;
        t.alpha = 1.0f;
        t.layerOrder = kLayerOrderUnassigned;
        GObjRef obj = GObj_Allocate(kKindPoint, &t);
        EXPECT_NE(obj, nullptr);
        if (!obj) return nullptr;
        GObjListHandle list = 0;
        const auto count = static_cast<uint32_t>(parents.size());
        if (count && GObjList_New(count, count, &list)) std::copy(parents.begin(), parents.end(), GObjList_Items(list));
        EXPECT_EQ(GObj_SetParents(obj, list), 1);
        obj->d.genus = Construct_Row(relation).resultGenus;
        GObj_Link(obj, kNotListed);
        if (thread.size()) Point_SetThreadReals(obj, thread.begin(), static_cast<uint32_t>(thread.size()));
        Point_Data(obj)->x = kSentinel;
        Point_Data(obj)->y = kSentinel;
        GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    static constexpr double kSentinel = -7.25;
    int32_t savedAngleUnit = 0;
    GObjRef origin = nullptr, xUnit = nullptr, yUnit = nullptr;
    GObjRef xAxis = nullptr, yAxis = nullptr, grid = nullptr;
};

// Every plotted relation, Cartesian and polar, fixed and marked coordinates,
// angle units, and values that are no finite real.
TEST_F(PlottedPointTest, PlottedPointsMapTheirCoordinatesThroughTheSystem) {
    BuildSystem();
    ASSERT_EQ(grid->geomExists, 1);
    struct ValueArg {
        double v;
        uint8_t valid;
    };
    struct Case {
        uint32_t relation;
        std::initializer_list<double> thread;
        std::initializer_list<ValueArg> values;
        int32_t angleUnit;
        bool exists;
        double x, y;
    } const cases[] = {
        {kConstraintPlotFixedXFixedY, {2, 3}, {}, kUnitsRadians, true, 140, 170},
        {kConstraintPlotFixedXMarkedY, {2}, {{-1.5, 1}}, kUnitsRadians, true, 140, 215},
        {kConstraintPlotMarkedXFixedY, {4}, {{-1, 1}}, kUnitsRadians, true, 80, 160},
        {kConstraintPlotMarkedXMarkedY, {}, {{0.5, 1}, {2, 1}}, kUnitsRadians, true, 110, 180},
        {kConstraintPlotFixedRhoFixedTheta, {2, kPi / 2}, {}, kUnitsDegrees, true, 100, 180},  // stored: radians
        {kConstraintPlotFixedRhoMarkedTheta, {2}, {{180, 1}}, kUnitsDegrees, true, 60, 200},
        {kConstraintPlotFixedRhoMarkedTheta, {2}, {{kPi, 1}}, kUnitsRadians, true, 60, 200},
        {kConstraintPlotMarkedRhoFixedTheta, {0}, {{3, 1}}, kUnitsDegrees, true, 160, 200},
        {kConstraintPlotMarkedRhoMarkedTheta, {}, {{1, 1}, {-90, 1}}, kUnitsDirectedDegrees, true, 100, 210},
        {kConstraintPlotMarkedRhoMarkedTheta, {}, {{2, 1}, {-kPi / 2, 1}}, kUnitsRadians, true, 100, 220},
        // Absent, at their last place.
        {kConstraintPlotFixedXFixedY, {kNaN, 3}, {}, kUnitsRadians, false, 0, 0},
        {kConstraintPlotFixedXFixedY, {1e308, 0}, {}, kUnitsRadians, false, 0, 0},  // overflows
        {kConstraintPlotFixedXMarkedY, {2}, {{1, 0}}, kUnitsRadians, false, 0, 0},  // not valid
        {kConstraintPlotMarkedXFixedY, {4}, {{kInf, 1}}, kUnitsRadians, false, 0, 0},
        {kConstraintPlotMarkedXMarkedY, {}, {{0.5, 1}, {kNaN, 1}}, kUnitsRadians, false, 0, 0},
        {kConstraintPlotFixedRhoFixedTheta, {2, -kInf}, {}, kUnitsRadians, false, 0, 0},
        {kConstraintPlotFixedRhoMarkedTheta, {2}, {{kNaN, 1}}, kUnitsDegrees, false, 0, 0},
        {kConstraintPlotMarkedRhoFixedTheta, {0}, {{-kInf, 1}}, kUnitsRadians, false, 0, 0},
        {kConstraintPlotMarkedRhoMarkedTheta, {}, {{1, 0}, {90, 1}}, kUnitsDegrees, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        // Angles are in the current sketch's unit, whatever new sketches get.
        sketch->d.pref.units.angleUnit = c.angleUnit;
        Prefs_App().sketch.units.angleUnit = c.angleUnit == kUnitsRadians ? kUnitsDegrees : kUnitsRadians;
        std::vector<GObjRef> parents;
        for (const ValueArg& v : c.values) parents.push_back(Value(v.v, v.valid));
        parents.push_back(grid);
        GObjRef p = Plot(c.relation, parents, c.thread);
        ASSERT_EQ(p->geomExists, c.exists ? 1 : 0);
        if (c.exists) {
            EXPECT_NEAR(At(p).x, c.x, 1e-9);
            EXPECT_NEAR(At(p).y, c.y, 1e-9);
            const INT_Coord ix = INT_RoundToCoord(c.x), iy = INT_RoundToCoord(c.y);
            EXPECT_EQ(p->geomBounds.left, ix);
            EXPECT_EQ(p->geomBounds.top, iy);
        } else {
            EXPECT_EQ(At(p).x, kSentinel);
            EXPECT_EQ(At(p).y, kSentinel);
            // Relation 77 has only the plain explanation; the others blame
            // an undefined parent.
            EXPECT_EQ(Point_ExplanationEntry(p), c.relation == kConstraintPlotFixedXFixedY ? 1 : 4);
        }
    }
}

// A plotted point is not placed through anything but a coordinate system in
// the place its relation expects.
TEST_F(PlottedPointTest, PlottedPointWithoutItsSystemDoesNotExist) {
    BuildSystem();
    GObjRef x = Value(1), y = Value(2);
    struct Case {
        uint32_t relation;
        std::vector<GObjRef> parents;
    } const cases[] = {
        {kConstraintPlotFixedXFixedY, {}},
        {kConstraintPlotFixedXFixedY, {xAxis}},         // an axis is no system
        {kConstraintPlotMarkedXMarkedY, {x, grid}},     // the system is read as the second value
        {kConstraintPlotMarkedXMarkedY, {x, y}},
        {kConstraintPlotFixedRhoMarkedTheta, {grid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "relation " << c.relation << " parents " << c.parents.size());
        GObjRef p = Plot(c.relation, c.parents, {1, 1});
        EXPECT_EQ(p->geomExists, 0);
        EXPECT_EQ(At(p).x, kSentinel);
    }
    EXPECT_EQ(Plot(kConstraintPlotMarkedXMarkedY, {x, y, grid}, {})->geomExists, 1);
}

// Moving the origin, rescaling an axis and changing a value all move the
// point; a value that becomes undefined leaves it absent at its last place
// until the value is defined again.
TEST_F(PlottedPointTest, PlottedPointsFollowTheirParents) {
    BuildSystem();
    GObjRef x = Value(1), y = Value(2);
    GObjRef p = Plot(kConstraintPlotMarkedXMarkedY, {x, y, grid}, {});
    sketch->d.pref.units.angleUnit = kUnitsDegrees;
    GObjRef r = Value(2), theta = Value(90);
    GObjRef polar = Plot(kConstraintPlotMarkedRhoMarkedTheta, {r, theta, grid}, {});
    struct Step {
        GObjRef moved;      // a point dragged, or a value set
        double a, b;        // the new location, or the value and its validity
        double px, py;      // where p is afterwards (NaN: absent)
        double qx, qy;      // where polar is afterwards
    } const steps[] = {
        {nullptr, 0, 0, 120, 180, 100, 180},
        {origin, 50, 60, 70, 40, 50, 40},   // everything follows the origin
        {xUnit, 90, 0, 90, 40, 50, 40},     // 40 pixels per x unit
        {y, -1, 1, 90, 70, 50, 40},
        {theta, 0, 1, 90, 70, 130, 60},
        {x, kNaN, 1, kNaN, kNaN, 130, 60},
        {origin, 0, 0, kNaN, kNaN, 80, 0},
        {x, 3, 1, 120, 10, 80, 0},
        {r, 5, 0, 120, 10, kNaN, kNaN},     // the radius is not valid
        {r, 1, 1, 120, 10, 40, 0},
    };
    RealPoint lastP = At(p), lastQ = At(polar);
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "step to " << s.a << ", " << s.b);
        if (s.moved && s.moved->d.kind == kKindPoint) {
            Drag(s.moved, s.a, s.b);
        } else if (s.moved) {
            SetValue(s.moved, s.a, static_cast<uint8_t>(s.b));
        }
        const struct {
            GObjRef point;
            double ex, ey;
            RealPoint* last;
        } checks[] = {{p, s.px, s.py, &lastP}, {polar, s.qx, s.qy, &lastQ}};
        for (const auto& c : checks) {
            if (std::isnan(c.ex)) {
                EXPECT_EQ(c.point->geomExists, 0);
                EXPECT_EQ(At(c.point).x, c.last->x);
                EXPECT_EQ(At(c.point).y, c.last->y);
            } else {
                ASSERT_EQ(c.point->geomExists, 1);
                EXPECT_NEAR(At(c.point).x, c.ex, 1e-9);
                EXPECT_NEAR(At(c.point).y, c.ey, 1e-9);
                *c.last = At(c.point);
            }
        }
    }
}

// The y unit point of a system whose x axis comes from a length (and the
// reverse): on the other axis than its parent, at the axis's unit (64) or
// its own (65), never closer than a tenth of a pixel to the origin.
TEST_F(PlottedPointTest, UnitPointsOnAnAxisKeepToTheOtherAxis) {
    GObjRef o = FreePoint(50, 60), a = FreePoint(0, 0), b = FreePoint(25, 0);
    GObjRef length = Straight(kConstraintSegment, a, b);
    GObjRef horizontal = Axis(kConstraintAxisExternalDist, 1, o, length);
    GObjRef vertical = Axis(kConstraintAxisExternalDist, 0, o, length);
    ASSERT_EQ(horizontal->geomExists, 1);
    GObjRef squareUp = Point(kConstraintUnitPointExternalSquare, {horizontal});
    GObjRef squareRight = Point(kConstraintUnitPointExternalSquare, {vertical});
    GObjRef rectUp = Point(kConstraintUnitPointExternalRectangle, {horizontal}, {12.0});
    GObjRef rectRight = Point(kConstraintUnitPointExternalRectangle, {vertical}, {8.0});
    struct Expect {
        GObjRef point;
        double x, y, d;  // d: the stored unit distance, NaN when none is kept
    };
    auto check = [](std::initializer_list<Expect> expects) {
        for (const Expect& e : expects) {
            ASSERT_EQ(e.point->geomExists, 1);
            EXPECT_NEAR(At(e.point).x, e.x, 1e-9);
            EXPECT_NEAR(At(e.point).y, e.y, 1e-9);
            if (!std::isnan(e.d)) {
                EXPECT_NEAR(Point_ThreadReal(e.point, 0), e.d, 1e-12);
            }
        }
    };
    check({{squareUp, 50, 35, kNaN}, {squareRight, 75, 60, kNaN}, {rectUp, 50, 48, 12}, {rectRight, 58, 60, 8}});

    // Dragging a rectangular one keeps it on its axis, at least 0.1 away.
    struct Drop {
        GObjRef point;
        double x, y;
        double ex, ey, d;
    } const drops[] = {
        {rectUp, 80, 20, 50, 20, 40},
        {rectUp, 10, 90, 50, 59.9, 0.1},   // below the origin
        {rectRight, 70, -5, 70, 60, 20},
        {rectRight, 20, 61, 50.1, 60, 0.1},  // left of the origin
    };
    for (const Drop& d : drops) {
        SCOPED_TRACE(::testing::Message() << "drop at " << d.x << ", " << d.y);
        Drag(d.point, d.x, d.y);
        check({{d.point, d.ex, d.ey, d.d}});
    }

    // All follow the origin; the square ones follow the length too.
    Drag(o, 0, 0);
    check({{squareUp, 0, -25, kNaN}, {squareRight, 25, 0, kNaN}, {rectUp, 0, -0.1, 0.1}, {rectRight, 0.1, 0, 0.1}});
    Drag(b, 0, 40);
    check({{squareUp, 0, -40, kNaN}, {squareRight, 40, 0, kNaN}, {rectUp, 0, -0.1, 0.1}});

    // Without its axis a unit point does not exist, also when dragged.
    Drag(b, 0, 0);
    ASSERT_EQ(horizontal->geomExists, 0);
    for (GObjRef p : {squareUp, rectUp}) {
        EXPECT_EQ(p->geomExists, 0);
        EXPECT_EQ(Point_ExplanationEntry(p), 1);
    }
    Point_SetLocation(rectUp, 1, nullptr, 0, 5, 5);
    EXPECT_EQ(rectUp->geomExists, 0);

    // A first parent that is no axis places nothing.
    GObjRef stray = Point(kConstraintUnitPointExternalSquare, {o});
    EXPECT_EQ(stray->geomExists, 0);
    EXPECT_EQ(Point(kConstraintUnitPointExternalRectangle, {o}, {5.0})->geomExists, 0);
}

// The end point of an iteration takes the final iterate of a one-map image
// of a point, and nothing else.
TEST_F(PlottedPointTest, TerminalPointTakesTheFinalIterate) {
    auto rule = [](uint16_t maps) {
        GObjRef r = NewLinked(kKindIterationRule, kConstraintIterateMap, kGenusIterationRule, {});
        Iterate_RuleData(r)->mapCount = maps;
        Iterate_RuleData(r)->preImageCount = 1;
        return r;
    };
    GObjRef oneMap = rule(1), twoMaps = rule(2);
    GObjRef source = FreePoint(30, 40);
    GObjRef l1 = MakeStraight(kGeomShapeLine, {0, 0}, {1, 0});
    GObjRef l2 = MakeStraight(kGeomShapeLine, {0, 1}, {1, 1});
    GObjRef absentSource = Point(kConstraintIntersection, {l1, l2});
    ASSERT_EQ(absentSource->geomExists, 0);
    GObjRef segment = Straight(kConstraintSegment, source, FreePoint(0, 0));
    auto image = [](GObjRef src, GObjRef r) {
        return Build(kKindIteratedImage, kConstraintIterateImage, kGenusIteratedImage, {src, r});
    };
    struct Case {
        const char* what;
        GObjRef parent;
        bool exists;
    } const cases[] = {
        {"one map", image(source, oneMap), true},
        {"two maps", image(source, twoMaps), false},
        {"absent source", image(absentSource, oneMap), false},
        {"segment source", image(segment, oneMap), false},
        {"image without a rule", image(source, source), false},
        {"no image", source, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GObjRef end = NewLinked(kKindPoint, kConstraintPointTerminalIteration, kGenusPoint, {c.parent});
        Point_Data(end)->x = Point_Data(end)->y = kSentinel;
        GObj_Recompute(end, nullptr, 1);
        ASSERT_EQ(end->geomExists, c.exists ? 1 : 0);
        if (c.exists) {
            EXPECT_EQ(At(end).x, 30);
            EXPECT_EQ(At(end).y, 40);
            EXPECT_EQ(end->geomBounds.left, 30);
            EXPECT_EQ(end->geomBounds.bottom, 40);
        } else {
            EXPECT_EQ(At(end).x, kSentinel);
            EXPECT_EQ(Point_ExplanationEntry(end), 1);
        }
    }

    // It follows the run as the source moves.
    GObjRef end = Point(kConstraintPointTerminalIteration, {cases[0].parent});
    Drag(source, -12.5, 7.5);
    ASSERT_EQ(end->geomExists, 1);
    EXPECT_EQ(At(end).x, -12.5);
    EXPECT_EQ(At(end).y, 7.5);
    EXPECT_EQ(end->geomBounds.left, -13);
}

}  // namespace
