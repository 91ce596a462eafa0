// Constructions from the selection: the construct recipes with their "each"
// semantics and alerts, straight objects, intersections of straights and
// curves, points on paths and the points of an angle.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/base/err.h"
#include "engine/commands/uic_local.h"
#include "engine/core/undo.h"
#include "engine/objects/classdata.h"
#include "engine/objects/point.h"
#include "platform/responder.h"
#include "tests/engine/commands/commands_fixture.h"
#include "tests/support/test_support.h"

namespace {

using commands_testing::CommandsTest;

class UICRecipes : public CommandsTest {
protected:
    // The objects made after `before` in the object list.
    std::vector<GObjRef> MadeAfter(GObjRef before) const {
        std::vector<GObjRef> made;
        for (GObjRef obj = before ? before->nextGObj : sketch->firstGObj; obj; obj = obj->nextGObj)
            made.push_back(obj);
        return made;
    }

    static std::vector<GObjRef> ParentsOf(GObjRef obj) { return testing_support::Items(obj->parents); }

    // Runs a recipe on the selection and checks that its objects came as
    // one undoable step that undoing takes away.
    std::vector<GObjRef> RunRecipe(uint32_t offset) {
        GObjRef last = sketch->lastGObj;
        UndoRecord* before = sketch->currentUndo;
        UIC_RunConstructRecipe(offset, nullptr);
        std::vector<GObjRef> made = MadeAfter(last);
        if (!made.empty()) {
            EXPECT_NE(sketch->currentUndo, before) << "recorded as a step";
            EXPECT_EQ(sketch->currentUndo ? sketch->currentUndo->older : nullptr, before) << "one step";
        }
        return made;
    }
};

// The recipes the built kinds can make, each with its "each" semantics:
// the matching objects after the first leave the list and each object gets
// the list with its own match in the first one's place.
TEST_F(UICRecipes, EachRecipeBuildsItsObjectsAsOneStep) {
    struct Case {
        const char* what;
        uint32_t offset;
        std::function<std::vector<GObjRef>()> select;  // in selection order
        uint32_t relation;
        // parents of each made object, as indexes into the selection
        std::vector<std::vector<int>> parents;
    };
    auto P = [](double x, double y) { return FreePoint(x, y); };
    auto L = [&](double y) { return Straight(kConstraintLine, {0, y}, {100, y + 10}); };
    auto S = [&](double y) { return Segment(P(0, y), P(100, y)); };
    const Case cases[] = {
        {"perpendiculars through a point", 0, [&] { return std::vector<GObjRef>{L(0), P(50, 50), L(100)}; }, 5,
         {{1, 0}, {1, 2}}},
        {"perpendiculars to a line", 5, [&] { return std::vector<GObjRef>{P(10, 50), L(0), P(60, 50)}; }, 5,
         {{0, 1}, {2, 1}}},
        {"midpoints", 10, [&] { return std::vector<GObjRef>{S(0), S(40)}; }, 1, {{0}, {1}}},
        {"circle by centre and point", 13, [&] { return std::vector<GObjRef>{P(0, 0), P(30, 40)}; }, 3, {{0, 1}}},
        {"circles by radii", 15, [&] { return std::vector<GObjRef>{S(0), P(50, 50), S(40)}; }, 4,
         {{1, 0}, {1, 2}}},
        {"circles about centres", 20, [&] { return std::vector<GObjRef>{P(0, 50), S(0), P(90, 50)}; }, 4,
         {{0, 1}, {2, 1}}},
        {"parallels through a point", 25, [&] { return std::vector<GObjRef>{L(0), L(100), P(50, 50)}; }, 6,
         {{2, 0}, {2, 1}}},
        {"parallels to a line", 30, [&] { return std::vector<GObjRef>{P(10, 50), P(60, 50), L(0)}; }, 6,
         {{0, 2}, {1, 2}}},
        {"angle bisector", 35, [&] { return std::vector<GObjRef>{P(100, 0), P(0, 0), P(0, 100)}; }, 7,
         {{0, 1, 2}}},
        {"polygon interior", 37, [&] { return std::vector<GObjRef>{P(0, 0), P(100, 0), P(100, 100), P(0, 90)}; },
         8, {{0, 1, 2, 3}}},
        {"intersection of straights", 39, [&] { return std::vector<GObjRef>{L(0), Segment(P(50, -50), P(50, 50))}; },
         9, {{0, 1}}},
        {"circle interiors", 41,
         [&] { return std::vector<GObjRef>{Circle({0, 0}, 10), Circle({50, 0}, 10)}; }, 10, {{0}, {1}}},
        {"arc on a circle", 122,
         [&] { return std::vector<GObjRef>{P(50, 0), Circle({0, 0}, 50), P(0, 50)}; }, 91, {{1, 0, 2}}},
        {"arc about a centre", 126, [&] { return std::vector<GObjRef>{P(0, 0), P(50, 0), P(0, 50)}; }, 92,
         {{0, 1, 2}}},
        {"arc through three points", 128, [&] { return std::vector<GObjRef>{P(0, 0), P(50, 30), P(100, 0)}; },
         93, {{0, 1, 2}}},
        {"first intersection of a ray with a polygon", 148,
         [&] {
             return std::vector<GObjRef>{Polygon({{100, -50}, {200, -50}, {200, 50}, {100, 50}}),
                                         Straight(kConstraintRay, {0, 0}, {10, 0})};
         },
         107, {{1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<GObjRef> selection = c.select();
        Select({});
        for (GObjRef obj : selection) Sel_SelectObject(obj);
        EXPECT_TRUE(UIC_RecipeIsAvailable(c.offset));
        const std::vector<GObjRef> made = RunRecipe(c.offset);
        ASSERT_EQ(made.size(), c.parents.size());
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i]->d.relation, c.relation);
            std::vector<GObjRef> expected;
            for (int k : c.parents[i]) expected.push_back(selection[k]);
            EXPECT_EQ(ParentsOf(made[i]), expected) << "object " << i;
            EXPECT_TRUE(made[i]->geomExists) << "object " << i;
        }
        // One undo takes them all away.
        ASSERT_EQ(Undo_Step(1), 0u);
        EXPECT_TRUE(MadeAfter(selection.back()).empty() || MadeAfter(selection.back())[0] != made[0]);
        for (GObjRef obj : made) EXPECT_FALSE(GObj_IsLinked(obj));
    }
}

// The recipes of measurements are available with the measurement kinds;
// plots and tables wait for theirs.
TEST_F(UICRecipes, RecipesOfKindsNotInAreNotAvailable) {
    for (uint32_t offset : {44u, 47u, 57u, 63u, 90u, 102u, 167u, 175u, 184u})
        EXPECT_TRUE(UIC_RecipeIsAvailable(offset)) << offset;
    for (uint32_t offset : {118u, 146u}) EXPECT_FALSE(UIC_RecipeIsAvailable(offset)) << offset;
    for (uint32_t offset : {130u, 135u, 190u, 5000u}) EXPECT_FALSE(UIC_RecipeIsAvailable(offset)) << offset;
    // The context bits do not move the offset.
    EXPECT_TRUE(UIC_RecipeIsAvailable(13 | kUICArgObjectContext));
}

TEST_F(UICRecipes, UnknownStepCodesAreSkippedOneByteAtATime) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(100, 0);
    Select({a, b});
    const uint8_t recipe[] = {200, 42, 250, 0, kConstraintSegment};
    UIC_RunRecipeBytes(recipe, sizeof recipe, 0, nullptr);
    std::vector<GObjRef> made = MadeAfter(b);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->d.relation, kConstraintSegment);
    // Steps cut off at the end of the area, and offsets past it, do nothing.
    const uint8_t cut[] = {201, 1};
    Select({a, b});
    UIC_RunRecipeBytes(cut, sizeof cut, 0, nullptr);
    UIC_RunRecipeBytes(recipe, sizeof recipe, 7, nullptr);
    UIC_RunConstructRecipe(5000, nullptr);
    EXPECT_EQ(MadeAfter(b).size(), 1u);
}

TEST_F(UICRecipes, ARecipeWithoutMemoryLeavesTheSketchAsItWas) {
    GObjRef s1 = Segment(FreePoint(0, 0), FreePoint(100, 0));
    GObjRef s2 = Segment(FreePoint(0, 50), FreePoint(100, 50));
    Select({s1, s2});
    const uint32_t objects = ObjectCount();
    for (long allowed = 0; allowed < 40; ++allowed) {
        {
            testing_support::FailAllocations fail(allowed);
            UIC_RunConstructRecipe(10, nullptr);
        }
        if (ObjectCount() != objects) {
            // It got through: one step of two midpoints.
            EXPECT_EQ(ObjectCount(), objects + 2);
            ASSERT_EQ(Undo_Step(1), 0u);
        }
        EXPECT_EQ(ObjectCount(), objects) << allowed;
        Select({s1, s2});
    }
}

// Step 9: a value is checked against its path; alert 152 for one object,
// 153 (the paths at position 1) or 154 when no variant can be plotted.
TEST_F(UICRecipes, PlottingValuesAsksBeforeValuesThatCannotBePlotted) {
    static std::map<GObjRef, double> values;
    values.clear();
    Point_SetValueReader([](GObjRef obj, double* out) {
        auto it = values.find(obj);
        if (it == values.end()) return Bool{0};
        *out = it->second;
        return Bool{1};
    });
    auto value = [&](double v) {
        GObjRef obj = testing_support::Bare(kKindMeasurement, kConstraintMeasurementLength, kGenusDistanceMeasurement);
        values[obj] = v;
        return obj;
    };
    GObjRef path = Segment(FreePoint(0, 0), FreePoint(100, 0));
    GObjRef path2 = Segment(FreePoint(0, 50), FreePoint(100, 50));
    ScriptedResponder responder;

    GObjRef inside = value(0.5);
    Select({inside, path});
    EXPECT_EQ(RunRecipe(157).size(), 1u);  // no question
    EXPECT_TRUE(responder.Alerts().empty());

    GObjRef outside = value(5);
    Select({outside, path});
    responder.QueueAlertAnswer(false);
    EXPECT_TRUE(RunRecipe(157).empty());
    ASSERT_EQ(responder.Alerts().size(), 1u);
    Select({outside, path});
    responder.QueueAlertAnswer(true);
    EXPECT_EQ(RunRecipe(157).size(), 1u);

    // Two values on one path, neither plottable: the values match from
    // position 0.
    Select({outside, value(7), path});
    responder.QueueAlertAnswer(false);
    EXPECT_TRUE(RunRecipe(157).empty());
    // One value on two paths: the paths match from position 1.
    Select({value(9), path, path2});
    responder.QueueAlertAnswer(true);
    const std::vector<GObjRef> made = RunRecipe(162);
    EXPECT_EQ(made.size(), 2u);
    ASSERT_EQ(responder.Alerts().size(), 4u);
    UniChar message[256];
    std::vector<std::u16string> messages;
    for (TnqErr code : {152u, 152u, 154u, 153u}) {
        ASSERT_TRUE(TnqErr_GetMessage(code, message));
        messages.emplace_back(message);
    }
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(responder.Alerts()[i].message, messages[i]) << i;
    for (GObjRef obj : made) EXPECT_EQ(obj->d.relation, kConstraintPlotValueOnPath);
    Point_SetValueReader(nullptr);
}

TEST_F(UICRecipes, StraightsJoinThePointsAndCloseTheLoop) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(100, 0), c = FreePoint(50, 80);
    Select({a, b});
    UIC_ConstructStraight_actionProc(kConstraintSegment);
    std::vector<GObjRef> made = MadeAfter(c);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(ParentsOf(made[0]), (std::vector<GObjRef>{a, b}));
    Select({a, b, c});
    UIC_ConstructStraight_actionProc(kConstraintSegment);
    made = MadeAfter(made[0]);
    ASSERT_EQ(made.size(), 2u);  // a closed triangle: a-b was there already and is reused
    EXPECT_EQ(made[0]->d.relation, kConstraintSegment);
    const std::vector<std::vector<GObjRef>> sides = {{b, c}, {c, a}};
    EXPECT_EQ(ParentsOf(made[0]), sides[0]);
    EXPECT_EQ(ParentsOf(made[1]), sides[1]);
    ASSERT_EQ(Undo_Step(1), 0u);
    for (GObjRef obj : made) EXPECT_FALSE(GObj_IsLinked(obj));
    Select({a, b, c});
    UIC_ConstructStraight_actionProc(kConstraintLine);
    EXPECT_EQ(MadeAfter(c).size(), 1u + 3u);
}

// A straight object meeting a curve once gets one point, on the root that
// exists; one meeting it nowhere gets both.
TEST_F(UICRecipes, IntersectionsBuildTheRootsThatExist) {
    GObjRef circle = Circle({100, 100}, 50);
    GObjRef from = FreePoint(100, 100), to = FreePoint(100, 300);
    GObjRef s = Segment(from, to);  // from the centre out: crosses once, at (100, 150)
    Select({s, circle});
    UIC_Intersect_actionProc(0);
    std::vector<GObjRef> made = MadeAfter(s);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(ParentsOf(made[0]), (std::vector<GObjRef>{s, circle}));
    testing_support::ExpectPoint(testing_support::At(made[0]), 100, 150, 1e-6);
    // Moved through the whole circle, the point stays on its root.
    testing_support::Drag(from, 100, -100);
    testing_support::ExpectPoint(testing_support::At(made[0]), 100, 150, 1e-6);
    ASSERT_EQ(Undo_Step(1), 0u);
    testing_support::Drag(from, 300, 300);
    testing_support::Drag(to, 400, 300);
    Select({circle, s});
    UIC_Intersect_actionProc(0);
    made = MadeAfter(s);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->d.relation, kConstraintIntersection1);
    EXPECT_EQ(made[1]->d.relation, kConstraintIntersection2);
    EXPECT_FALSE(made[0]->geomExists);
}

// Arcs of either orientation: the built point is the crossing, and stays
// it when the straight object is extended to cross twice.
TEST_F(UICRecipes, IntersectionsWithArcsOfEitherOrientation) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "clockwise" : "counter-clockwise");
        // The upper half of the circle about (100, 100), radius 50.
        GObjRef e0 = FreePoint(reversed ? 150 : 50, 100), top = FreePoint(100, 50),
                e1 = FreePoint(reversed ? 50 : 150, 100);
        GObjRef arc = Construct(kConstraintArc3Points, {e0, top, e1});
        ASSERT_TRUE(arc->geomExists);
        GObjRef from = FreePoint(0, 70), to = FreePoint(100, 70);  // crosses the left part only
        GObjRef s = Segment(from, to);
        Select({s, arc});
        UIC_Intersect_actionProc(0);
        std::vector<GObjRef> made = MadeAfter(s);
        ASSERT_EQ(made.size(), 1u);
        ASSERT_TRUE(made[0]->geomExists);
        const RealPoint crossing = testing_support::At(made[0]);
        EXPECT_NEAR(crossing.y, 70, 1e-6);
        EXPECT_LT(crossing.x, 100);
        testing_support::Drag(to, 300, 70);
        testing_support::ExpectPoint(testing_support::At(made[0]), crossing, 1e-6);
        Select({});
    }
    // A circle and an arc that cross once.
    GObjRef circle = Circle({300, 100}, 50);
    GObjRef arc = Construct(kConstraintArc3Points, {FreePoint(250, 200), FreePoint(300, 150), FreePoint(350, 200)});
    Select({circle, arc});
    UIC_Intersect_actionProc(0);
    std::vector<GObjRef> made = MadeAfter(arc);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->d.relation == kConstraintIntersection1OfCurves ||
                  made[0]->d.relation == kConstraintIntersection2OfCurves,
              true);
    EXPECT_TRUE(made[0]->geomExists);
}

TEST_F(UICRecipes, PointsOnEachSelectedPath) {
    GObjRef s = Segment(FreePoint(0, 0), FreePoint(100, 0));
    GObjRef c = Circle({200, 200}, 40);
    Select({s, c});
    UIC_PointOnObject_actionProc(0);
    std::vector<GObjRef> made = MadeAfter(c);
    ASSERT_EQ(made.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(made[i]->d.relation, kConstraintPointOnPath);
        EXPECT_EQ(ParentsOf(made[i]), (std::vector<GObjRef>{i == 0 ? s : c}));
        EXPECT_TRUE(made[i]->geomExists);
    }
    EXPECT_NEAR(testing_support::At(made[0]).y, 0, 1e-9);
    const RealPoint on = testing_support::At(made[1]);
    EXPECT_NEAR(std::hypot(on.x - 200, on.y - 200), 40, 1e-6);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_FALSE(GObj_IsLinked(made[0]));
}

// Two segments sharing an end: their points are the angle's points, the
// vertex in the middle, and become the selection.
TEST_F(UICRecipes, AnglePointsOfTwoStraightsSharingAnEnd) {
    GObjRef o = FreePoint(0, 0), a = FreePoint(100, 0), b = FreePoint(0, 100);
    GObjRef s1 = Segment(o, a), s2 = Segment(b, o);
    Select({s1, s2});
    ASSERT_TRUE(UIC_BuildAnglePoints());
    uint32_t count = 0;
    GObjListHandle list = 0;
    ASSERT_TRUE(Sel_GetList(&count, &list, 0));
    EXPECT_EQ(testing_support::Items(list), (std::vector<GObjRef>{a, o, b}));
    GObjList_Dispose(&list);
    // A ray built on a perpendicular line's points has a made point at its end.
    GObjRef far = Segment(FreePoint(300, 300), FreePoint(400, 300));
    Select({s1, far});
    EXPECT_FALSE(UIC_BuildAnglePoints());
    EXPECT_TRUE(Sel_IsSelected(s1));
}

}  // namespace
