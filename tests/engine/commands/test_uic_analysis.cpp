// The selection summary: counts up the genus tree, the common genus, the
// flags, the style sets and the text style, for selections of each kind
// the engine builds; the predicates that read geometry.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/core/undo.h"
#include "engine/interact/status.h"
#include "engine/objects/classdata.h"
#include "tests/engine/commands/commands_fixture.h"
#include "tests/support/test_support.h"

namespace {

using commands_testing::CommandsTest;

// Adds nothing to the base fixture, but the case builders take a reference to it so that they can
// call its helpers, such as Circle.
class UICAnalysis : public CommandsTest {};

// One selection and what its summary must hold. A genus missing from counts, or a flag in neither
// list, is not checked for that case, so a new row should list whatever it is meant to pin down.
struct SummaryCase {
    const char* what;
    // Builds the objects and answers those to select, oldest first.
    std::function<std::vector<GObjRef>(UICAnalysis&)> build;
    uint32_t commonGenus;
    std::map<uint32_t, uint32_t> counts;  // genus -> count after propagation
    std::vector<uint32_t> set;            // flags expected set
    std::vector<uint32_t> clear;          // flags expected clear
};

// Runs each case through the same steps: build, select, analyse, compare. The cases share one
// sketch, so objects of earlier cases remain in it and only the selection starts afresh.
TEST_F(UICAnalysis, SummariesOfEveryKindOfSelection) {
    using V = std::vector<GObjRef>;
    // Builders capture this local by reference, so they must run before the test body ends, as the
    // loop below does.
    auto point = [](double x, double y) { return FreePoint(x, y); };
    // With nothing selected, the flags for all traced and all stopped hold, as no object speaks
    // against them, while the one for all showing text is expected clear. In the other rows an
    // object counts at its own genus and at those above it: a free point adds 1 to genera 4, 3, 2
    // and 1.
    const SummaryCase cases[] = {
        {"nothing", [](UICAnalysis&) { return V{}; }, 0, {{1, 0}},
         {kUICFlagAllTraced, kUICFlagAllStopped, kUICFlagRectangularSystem},
         {kUICFlagAllShowText, kUICFlagTwoDistinctPoints, kUICFlagSomeColored, kUICFlagNoSketch}},
        {"a free point",
         [&](UICAnalysis&) { return V{point(10, 10)}; },
         kGenusPoint,
         {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 0}},
         {kUICFlagSomeColored, kUICFlagSomeTraceable, kUICFlagSomeCanLabel, kUICFlagSomeMotionTarget,
          kUICFlagSomeIterable, kUICFlagTransformable, kUICFlagPointsPathsPictures, kUICFlagSomePointLike},
         {kUICFlagSomeHaveParents, kUICFlagSomeHaveChildren, kUICFlagSomeTraced, kUICFlagAllLabelsShown}},
        {"two points apart",
         [&](UICAnalysis&) { return V{point(10, 10), point(90, 10)}; },
         kGenusPoint,
         {{1, 2}, {4, 2}},
         {kUICFlagTwoDistinctPoints},
         {}},
        {"two points at one place",
         [&](UICAnalysis&) { return V{point(10, 10), point(10, 10)}; },
         kGenusPoint,
         {{1, 2}, {4, 2}},
         {},
         {kUICFlagTwoDistinctPoints}},
        {"a midpoint and its segment",
         [&](UICAnalysis&) {
             // The segment's two end points are not selected, so the total is 2. The midpoint
             // supplies the parent flag and the segment, which has the midpoint as its child, the
             // other. With a single point in the selection there are no two distinct points.
             GObjRef s = Segment(point(0, 0), point(100, 0));
             return V{Construct(kConstraintMidpoint, {s}), s};
         },
         kGenusGeometric,
         {{1, 2}, {4, 1}, {11, 1}, {5, 1}, {7, 1}, {14, 1}, {2, 2}},
         {kUICFlagSomeHaveParents, kUICFlagSomeHaveChildren},
         {kUICFlagSomeIterable, kUICFlagTwoDistinctPoints}},
        {"a point on a circle",
         [&](UICAnalysis& t) {
             // Only the point is selected. Its circle stays out of the counts but still makes the
             // parent flag true.
             GObjRef c = t.Circle({100, 100}, 50);
             return V{PointOnPath(c, 0.25)};
         },
         kGenusPointOnPath,
         {{1, 1}, {4, 1}, {10, 1}},
         {kUICFlagSomeIterable, kUICFlagSomeHaveParents},
         {}},
        {"a segment, a ray and a line",
         [&](UICAnalysis&) {
             // The three kinds part at genera 12, 13 and 14 with 1 each and come together in 5, 6
             // and 7 with 3 each, which makes the straight genus the common one.
             return V{Segment(point(0, 0), point(10, 0)), Straight(kConstraintRay, {0, 10}, {10, 10}),
                      Straight(kConstraintLine, {0, 20}, {10, 20})};
         },
         kGenusStraight,
         {{1, 3}, {5, 3}, {6, 3}, {7, 3}, {12, 1}, {13, 1}, {14, 1}, {4, 0}},
         {kUICFlagTransformable, kUICFlagPointsPathsPictures, kUICFlagSomePointLike},
         {kUICFlagSomeIterable}},
        {"two circles",
         [](UICAnalysis& t) { return V{t.Circle({100, 100}, 50), t.Circle({150, 100}, 50)}; },
         kGenusCircle,
         {{1, 2}, {5, 2}, {8, 2}, {22, 2}},
         {kUICFlagSomeColored},
         {kUICFlagTwoDistinctPoints}},
        {"a circle interior and a polygon",
         [&](UICAnalysis& t) {
             // The circle is only a parent here. Its interior and the polygon count once each at
             // 15 and 16 and meet at 9 with 2.
             GObjRef c = t.Circle({100, 100}, 50);
             return V{Construct(kConstraintCircleInterior, {c}), Polygon({{0, 0}, {50, 0}, {0, 50}})};
         },
         kGenusInterior,
         {{1, 2}, {9, 2}, {15, 1}, {16, 1}, {5, 2}},
         {kUICFlagSomeHaveParents},
         {}},
        {"an arc through three points and its sector",
         [&](UICAnalysis&) {
             // The sector counts with its arc in the arc family, 2 at genus 23, and not at 9,
             // where the interiors of the case before were counted. The arc has the three points
             // as parents and the sector as its child.
             GObjRef arc = Construct(kConstraintArc3Points, {point(0, 100), point(100, 0), point(200, 100)});
             return V{arc, Construct(kConstraintArcSector, {arc})};
         },
         kGenusArcFamily,
         {{1, 2}, {8, 2}, {23, 2}, {24, 1}, {25, 1}, {26, 1}, {9, 0}},
         {kUICFlagSomeHaveParents, kUICFlagSomeHaveChildren},
         {}},
    };
    for (const SummaryCase& c : cases) {
        // Names the case in each failure message, since the checks below are shared by them all.
        SCOPED_TRACE(c.what);
        const std::vector<GObjRef> selection = c.build(*this);
        // Deselecting comes after building, so that anything the building leaves selected cannot
        // enter the counts.
        Sel_DeselectAll();
        for (GObjRef obj : selection) {
            // A failed assertion here leaves the whole test, so the later cases do not run.
            ASSERT_NE(obj, nullptr);
            Sel_SelectObject(obj);
        }
        UIC_AnalyseSelection();
        const UIC_SelectionSummary& s = UIC_Summary();
        EXPECT_EQ(s.selectedCount, static_cast<int32_t>(selection.size()));
        EXPECT_EQ(s.commonGenus, c.commonGenus);
        EXPECT_EQ(s.sketch, sketch);
        // The summary keeps the sketch's selection stamp as it stood at the analysis.
        EXPECT_EQ(s.selectionStability, sketch->selectionStability);
        for (auto [genus, count] : c.counts) EXPECT_EQ(s.count[genus], count) << "genus " << genus;
        for (uint32_t f : c.set) EXPECT_TRUE(UIC_GetSelectionFlag(f)) << "flag " << f;
        for (uint32_t f : c.clear) EXPECT_FALSE(UIC_GetSelectionFlag(f)) << "flag " << f;
        // Starts at 99 so that a call which writes nothing is not mistaken for one that answers 0,
        // the genus of an empty selection.
        uint32_t genus = 99;
        int32_t count = -1;
        UIC_GetSelectionGenus(&genus, &count);
        EXPECT_EQ(genus, c.commonGenus);
        Bool plural = 0;
        // An empty selection answers 0 here although its summary is fresh, so callers must check
        // the result before they use the genus.
        EXPECT_EQ(UIC_GetValidSelectionGenus(&genus, &plural), selection.empty() ? 0 : 1);
        if (!selection.empty()) {
            EXPECT_EQ(plural, selection.size() > 1 ? 1 : 0);
        }
    }
}

// Mixes one traced point, one recoloured and restyled point and one segment, so that each property
// differs within the selection.
TEST_F(UICAnalysis, TracesColoursAndStylesOfTheSelection) {
    GObjRef a = FreePoint(10, 10), b = FreePoint(20, 20);
    GObjRef s = Segment(FreePoint(0, 50), FreePoint(100, 50));
    // One traced object of three sets the flag for some but not the one for all.
    a->d.isTraced = 1;
    s->d.render.line.stroke = 0;
    b->d.render.point.style = 3;
    b->d.color = {65535, 0, 0};
    Select({a, b, s});
    UIC_AnalyseSelection();
    const UIC_SelectionSummary& sum = UIC_Summary();
    EXPECT_TRUE(UIC_GetSelectionFlag(kUICFlagSomeTraced));
    EXPECT_FALSE(UIC_GetSelectionFlag(kUICFlagAllTraced));
    EXPECT_TRUE(sum.colorsDiffer);
    // The arrays are indexed by style. The only segment has stroke 0, so entry 2 stays 0, while
    // the points fill two entries: b has style 3 and a keeps the 2 it was made with.
    EXPECT_EQ(sum.lineStroke[0], 1);
    EXPECT_EQ(sum.lineStroke[2], 0);
    EXPECT_EQ(sum.pointStyle[3], 1);
    EXPECT_EQ(sum.pointStyle[2], 1);
    // The segment counts as a motion target beside the two points, so the genus common to the
    // three is the geometric one and not that of points.
    EXPECT_EQ(sum.motionCount, 3);
    EXPECT_EQ(sum.motionGenus, kGenusGeometric);
    // A measurement without a value clears flag 10.
    GObjRef value = testing_support::Bare(kKindMeasurement, kConstraintMeasurementLength, kGenusDistanceMeasurement);
    Select({value});
    UIC_AnalyseSelection();
    EXPECT_FALSE(UIC_GetSelectionFlag(kUICFlagValuesDefined));
    // The single object is counted at genera above its own as well, so measurement and text each
    // show 1.
    EXPECT_EQ(UIC_Summary().count[kGenusMeasurement], 1u);
    EXPECT_EQ(UIC_Summary().count[kGenusText], 1u);
}

// The summary belongs to its sketch and selection: a change of either
// makes it stale for the readers that check.
TEST_F(UICAnalysis, TheSummaryIsValidForItsSketchAndSelectionOnly) {
    GObjRef a = FreePoint(10, 10);
    Select({a});
    UIC_AnalyseSelection();
    uint32_t genus = 0;
    Bool plural = 0;
    EXPECT_TRUE(UIC_GetValidSelectionGenus(&genus, &plural));
    // Adds a second point without a new analysis. The summary still describes one point, and the
    // checked reader refuses it rather than answer for the old selection.
    Sel_SelectObject(FreePoint(20, 20));
    EXPECT_FALSE(UIC_GetValidSelectionGenus(&genus, &plural));
    UIC_AnalyseSelection();
    EXPECT_TRUE(UIC_GetValidSelectionGenus(&genus, &plural));
    EXPECT_TRUE(plural);
    {
        // With no current sketch, the summary made for the sketch is refused at once. A new
        // analysis then succeeds in its own way: it sets the no-sketch flag and counts nothing.
        SketchCurrentGuard none(nullptr);
        EXPECT_FALSE(UIC_GetValidSelectionGenus(&genus, &plural));
        UIC_AnalyseSelection();
        EXPECT_TRUE(UIC_GetSelectionFlag(kUICFlagNoSketch));
        EXPECT_EQ(UIC_Summary().selectedCount, 0);
    }
    EXPECT_FALSE(UIC_GetSelectionFlag(99));
}

// Each row selects free points and asks one predicate by number. The rows pair a selection that
// satisfies it with one that just fails, and add the degenerate cases.
TEST_F(UICAnalysis, PredicatesOfTheSelectionsGeometry) {
    struct Case {
        const char* what;
        std::vector<RealPoint> points;  // selected in this order
        uint32_t predicate;
        Bool holds;
    };
    // Predicate 1: the first selected point (chain order, the most recent)
    // on the line through the other two; 3: and behind the third.
    const Case cases[] = {
        {"collinear", {{0, 0}, {50, 0}, {100, 0}}, 1, 1},
        {"not collinear", {{0, 0}, {50, 10}, {100, 0}}, 1, 0},
        {"two points only", {{0, 0}, {50, 10}}, 1, 1},
        {"coincident line points", {{0, 0}, {0, 0}, {100, 3}}, 1, 1},
        {"beyond the end", {{0, 0}, {50, 0}, {100, 0}}, 3, 0},
        {"behind", {{0, 0}, {50, 0}, {-50, 0}}, 3, 1},
        {"concyclic about the first", {{0, 0}, {30, 40}, {50, 0}}, 2, 1},
        {"not concyclic", {{0, 0}, {30, 40}, {51, 0}}, 2, 0},
        {"an even count", {{0, 0}, {1, 1}}, 6, 1},
        {"an odd count", {{0, 0}}, 6, 0},
    };
    // For predicate 2 the oldest point is the centre: (30, 40) and (50, 0) both lie 50 from the
    // origin, while (51, 0) does not. For predicate 3 the newest point must lie past the oldest:
    // (-50, 0) is on the far side of the origin from (50, 0), but (100, 0) is not. Two points, or
    // a line given by two coincident points, satisfy predicate 1.
    for (const Case& c : cases) {
        Sel_DeselectAll();
        // Selecting in row order makes the last point of the row the first in the chain, so
        // reordering a row's points changes what it tests.
        for (RealPoint p : c.points) Sel_SelectObject(FreePoint(p.x, p.y));
        UIC_AnalyseSelection();
        EXPECT_EQ(UIC_Predicate(c.predicate, -1), c.holds) << c.what;
    }
    // Predicate 2 with a circle: the points on it.
    GObjRef circle = Circle({100, 100}, 50);
    // Both points lie 50 from the centre (100, 100), so they are on the circle.
    Select({circle, FreePoint(150, 100), FreePoint(100, 50)});
    UIC_AnalyseSelection();
    EXPECT_TRUE(UIC_Predicate(2, -1));
    // The centre itself is at distance 0, and one point off the circle is enough to make the
    // predicate fail.
    Sel_SelectObject(FreePoint(100, 100));
    UIC_AnalyseSelection();
    EXPECT_FALSE(UIC_Predicate(2, -1));
    EXPECT_FALSE(UIC_Predicate(25, -1));
}

TEST_F(UICAnalysis, StraightObjectsThatMeetOrShareAnEnd) {
    GObjRef o = FreePoint(0, 0), a = FreePoint(100, 0), b = FreePoint(0, 100);
    // The segments meet only at their common end (0, 0), so an end point counts as within the
    // bounds.
    GObjRef s1 = Segment(o, a), s2 = Segment(o, b);
    // Parallel to s1, at y = 200 against y = 0, so the two have no intersection at all.
    GObjRef far = Segment(FreePoint(200, 200), FreePoint(300, 200));
    Select({s1, s2});
    UIC_AnalyseSelection();
    EXPECT_TRUE(UIC_Predicate(4, -1));   // they meet within their bounds
    EXPECT_TRUE(UIC_Predicate(22, -1));  // and share an end
    EXPECT_EQ(UIC_SelectionIntersectionCount(), 1);
    Select({s1, s2, o});
    UIC_AnalyseSelection();
    EXPECT_TRUE(UIC_Predicate(22, -1));  // a third object at the vertex
    // The point a is an end of s1 but not the shared one, so as a third object it makes the
    // predicate fail.
    Select({s1, s2, a});
    UIC_AnalyseSelection();
    EXPECT_FALSE(UIC_Predicate(22, -1));
    Select({s1, far});
    UIC_AnalyseSelection();
    EXPECT_FALSE(UIC_Predicate(4, -1));
    EXPECT_FALSE(UIC_Predicate(22, -1));
    EXPECT_EQ(UIC_SelectionIntersectionCount(), 0);
}

// Opcode 5's count: roots of a straight object and a curve, of two curves.
TEST_F(UICAnalysis, IntersectionCountsOfStraightsAndCurves) {
    // The radii add up to 100. Centres 50 apart give two crossings with c2, and centres 300 apart
    // give none with c3.
    GObjRef c1 = Circle({100, 100}, 50);
    GObjRef c2 = Circle({150, 100}, 50);
    GObjRef c3 = Circle({400, 100}, 50);
    // Crosses the circle at x = 50 and x = 150, both outside the two points that define the line,
    // so a line must not be cut off there.
    GObjRef across = Straight(kConstraintLine, {0, 100}, {10, 100});
    // Touches the circle at (100, 50) only, yet the expected count is 2: the double root is
    // counted twice.
    GObjRef tangent = Straight(kConstraintLine, {0, 50}, {10, 50});
    // It leaves the circle at (100, 150). The other root, (100, 50), lies outside the segment and
    // is dropped.
    GObjRef short1 = Segment(FreePoint(100, 100), FreePoint(100, 200));  // from the centre out: one root
    struct Case {
        GObjRef a, b;
        int32_t count;
    };
    const Case cases[] = {{c1, c2, 2}, {c1, c3, 0}, {across, c1, 2}, {tangent, c1, 2}, {short1, c1, 1}};
    for (const Case& c : cases) {
        Select({c.a, c.b});
        UIC_AnalyseSelection();
        EXPECT_EQ(UIC_SelectionIntersectionCount(), c.count);
    }
}

// The status line names the selection while the summary is its own.
TEST_F(UICAnalysis, TheStatusLineNamesTheSelection) {
    Select({FreePoint(0, 0), FreePoint(10, 10)});
    UIC_AnalyseSelection();
    Status_ShowSelection();
    const StatusSource* source = Status_GetMessageSource();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->producer, &Status_ProduceSelectionText);
    // The key is read once here and passed unchanged in the later calls, where the text must still
    // follow the summary of the moment.
    const StatusSource installed = {source->producer, UIC_Summary().changeKey};
    UniChar* text = nullptr;
    source->producer(&text, &installed);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(testing_support::Utf8(text), "Selected: 2 Points");
    // The producer hands over an allocated string, which the caller must free.
    Mem_Free(text);
    Select({FreePoint(20, 20)});
    // Cleared because the string it pointed to has been freed. Otherwise the old address would
    // look like an answer.
    text = nullptr;
    source->producer(&text, &installed);  // the summary is stale
    EXPECT_EQ(text, nullptr);
    // A new analysis is enough to make the producer answer again, without showing the selection a
    // second time.
    UIC_AnalyseSelection();
    source->producer(&text, &installed);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(testing_support::Utf8(text), "Selected: 1 Point");
    Mem_Free(text);
    {
        // The summary is valid here, so the null result comes from the failed allocation alone.
        testing_support::FailAllocations fail(0);
        text = nullptr;
        source->producer(&text, &installed);
        EXPECT_EQ(text, nullptr);
    }
}

}  // namespace
