/*
 * Checks how the engine constructs geometric objects: when a request hands back an existing object
 * instead of a new one, what a new object looks like, what is released on failure, and where new
 * text lands in the sketch. The construction tests build parents with the fixture's helpers, pass
 * freshly made lists to a construct call, then compare the returned pointer, the status and the
 * count of linked objects. Lists are built anew for each call because construction takes them
 * over, even when it fails or reuses an object. The placement tests write caption bounds by hand
 * and then ask for a free spot, so each answer depends on the captions made, hidden or disposed
 * before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/gobj.h"
#include "engine/core/select.h"
#include "tests/engine/core/construct_fixture.h"
#include "tests/support/test_support.h"

using namespace construct_test;
using testing_support::FailAllocations;

namespace {

class Construct : public ConstructFixture {};

// ---- Reuse of equal objects --------------------------------------------------------

struct SegmentReuseCase {
    const char* name;
    uint32_t existingHidden;
    bool reversed;
    uint32_t newHidden;
    // Bit mask as the table below uses it: 1 for reuse, 2 more when a shown request brings out a
    // hidden object, 4 more when the parents match in reverse. A reversed, shown request over a
    // hidden segment therefore gives 1 + 2 + 4 = 7.
    uint16_t status;
    // Reuse can turn a hidden object into a shown one but not the other way: a hidden request over
    // a shown segment leaves this at 0.
    uint32_t hiddenAfter;
};

TEST_F(Construct, SegmentOnTheSamePointsIsReused) {
    const SegmentReuseCase cases[] = {
        {"same order", 0, false, 0, 1, 0},
        {"reversed", 0, true, 0, 5, 0},
        {"shown over hidden", 1, false, 0, 3, 0},
        {"reversed, shown over hidden", 1, true, 0, 7, 0},
        {"hidden over hidden stays hidden", 1, true, 1, 5, 1},
        {"hidden over shown", 0, false, 1, 1, 0},
    };
    for (const SegmentReuseCase& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef a = Point(0, 0);
        GObjRef b = Point(100, 0);
        // 99 is none of the expected statuses, so a call that forgets to write its status fails
        // the comparison.
        uint16_t status = 99;
        GObjRef ab = Make(kConstraintSegment, {a, b}, &status, c.existingHidden);
        ASSERT_NE(ab, nullptr);
        EXPECT_EQ(status, kConstructStatusNew);
        // Counted after the first segment exists, so an unchanged count later proves that the
        // second request linked nothing.
        int64_t linked = CountLinked();
        GObjRef again = c.reversed ? Make(kConstraintSegment, {b, a}, &status, c.newHidden)
                                   : Make(kConstraintSegment, {a, b}, &status, c.newHidden);
        EXPECT_EQ(again, ab);
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(ConstructStatus_IsReuse(status));
        EXPECT_EQ(ab->d.hidden, c.hiddenAfter);
        EXPECT_EQ(CountLinked(), linked);
        EXPECT_EQ(GObjList_Count(a->children), 1u);  // the lists given were disposed, not attached
    }
}

// The equal object is a child of every parent: it is found whichever of
// them has the more children, reversed or not, and of two equal objects
// the one first among the first parent's children is taken.
TEST_F(Construct, TheEqualObjectIsFoundWhicheverParentIsBusier) {
    struct Case {
        const char* name;
        bool busyFirst;  // the busy parent: a (first) or b
        bool reversed;   // the existing segment joins b to a
        bool twins;      // a second equal segment, made after it without the search
        uint16_t status;
    };
    const Case cases[] = {
        {"first parent busy", true, false, false, kConstructStatusReused},
        {"second parent busy", false, false, false, kConstructStatusReused},
        {"first parent busy, reversed", true, true, false, kConstructStatusReused | kConstructStatusReversed},
        {"second parent busy, reversed", false, true, false, kConstructStatusReused | kConstructStatusReversed},
        {"two equal segments", true, false, true, kConstructStatusReused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef a = Point(0, 0);
        GObjRef b = Point(100, 0);
        GObjRef busy = c.busyFirst ? a : b;
        uint16_t status = 99;
        // Adds n segments from the busy parent to new points. An ASSERT inside a lambda leaves
        // just the lambda, so a failure here is recorded but the test case carries on.
        auto spokes = [&](int n) {
            for (int i = 0; i < n; ++i) ASSERT_NE(Make(kConstraintSegment, {busy, Point(i, 50)}, &status), nullptr);
        };
        // Four spokes before the segment and three after put it in the middle of the busy parent's
        // children: that parent ends with 4 + 1 + 3 = 8 children against 1 for the other, or 9
        // against 2 with a twin.
        spokes(4);
        GObjPersistent_InternalStruct templ;
        GObj_DefaultTemplate(kConstraintSegment, 0, &templ);
        templ.kind = kKindStraight;
        // The last argument 0 turns off the search for an equal object, which is the one way here
        // to get two equal segments side by side. The parent list is rebuilt on each call because
        // the call consumes it.
        auto unsearched = [&]() {
            GObjListHandle parents = c.reversed ? CheckedList({b, a}) : CheckedList({a, b});
            return GObj_ConstructFromTemplate(&templ, nullptr, parents, 0, nullptr, &status, 0);
        };
        GObjRef existing = unsearched();
        GObjRef twin = c.twins ? unsearched() : nullptr;
        ASSERT_NE(existing, nullptr);
        // The twin has to be a separate object, otherwise the case would say nothing about which
        // of two equal segments is chosen.
        ASSERT_TRUE(!c.twins || (twin && twin != existing));
        spokes(3);
        // Always asks in the order a, b, so a segment stored as b, a must be reported as reversed.
        // With twins the expected answer is the one made first.
        EXPECT_EQ(Make(kConstraintSegment, {a, b}, &status), existing);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(Construct, MidpointOfASegmentWithAMidpointIsThatMidpoint) {
    GObjRef a = Point(0, 0);
    GObjRef b = Point(100, 0);
    uint16_t status = 99;
    GObjRef ab = Make(kConstraintSegment, {a, b}, &status);
    GObjRef m = Make(kConstraintMidpoint, {ab}, &status);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(status, kConstructStatusNew);
    EXPECT_EQ(m->d.genus, kGenusMidpoint);
    EXPECT_EQ(m->d.kind, kKindPoint);
    EXPECT_EQ(Make(kConstraintMidpoint, {ab}, &status), m);
    EXPECT_EQ(status, kConstructStatusReused);
}

// Measurements share only hidden intermediate objects.
TEST_F(Construct, MeasurementsShareOnlyHiddenIntermediates) {
    struct Case {
        const char* name;
        uint32_t firstHidden;
        uint32_t secondHidden;
        bool shared;
    };
    // A hidden value of 2 marks an intermediate and 1 an object hidden by the user. Both the
    // existing and the requested measurement must be 2 to be shared, so the last row, 1 followed
    // by 2, gives a new object although neither is shown.
    const Case cases[] = {
        {"two shown", 0, 0, false},
        {"two intermediates", 2, 2, true},
        {"intermediate over shown", 0, 2, false},
        {"shown over intermediate", 2, 0, false},
        {"user-hidden is no intermediate", 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef a = Point(0, 0);
        GObjRef b = Point(30, 40);
        uint16_t status = 99;
        GObjRef first = Make(kConstraintMeasurementDistance, {a, b}, &status, c.firstHidden);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->d.genus, kGenusDistanceMeasurement);
        GObjRef second = Make(kConstraintMeasurementDistance, {a, b}, &status, c.secondHidden);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second == first, c.shared);
        EXPECT_EQ(status, c.shared ? kConstructStatusReused : kConstructStatusNew);
    }
}

TEST_F(Construct, TransformationsThatUndoEachOtherGiveThePreImage) {
    GObjRef p = Point(10, 10);
    GObjRef c = Point(0, 0);
    uint16_t status = 99;

    // Four quarter turns about the same centre.
    GObjRef image = p;
    for (int turn = 1; turn <= 4; ++turn) {
        SCOPED_TRACE(turn);
        // The two numbers act as sine and cosine of the angle up to a common factor: {1, 0} is 90
        // degrees and {1, 1} is 45. Each turn takes the previous image as its parent, so after
        // four the chain adds up to 360 degrees and must lead back to p itself, not to a new point
        // at the same place.
        image = Make(kConstraintRotate, {image, c}, &status, 0, CheckedNumbers({1.0, 0.0}));
        ASSERT_NE(image, nullptr);
        if (turn < 4) {
            EXPECT_EQ(status, kConstructStatusNew);
            EXPECT_EQ(image->d.kind, kKindPoint);
            EXPECT_EQ(image->d.genus, kGenusPoint);
        }
    }
    EXPECT_EQ(image, p);
    EXPECT_EQ(status, kConstructStatusReused);

    // The reflection of a reflection in the same mirror.
    GObjRef q = Point(50, 0);
    GObjRef mirror = Make(kConstraintSegment, {c, q}, &status);
    GObjRef reflected = Make(kConstraintReflect, {p, mirror}, &status);
    ASSERT_NE(reflected, nullptr);
    EXPECT_EQ(status, kConstructStatusNew);
    // Reflecting twice in one mirror cancels out, so the search has to look at how the parent was
    // itself constructed and return that parent's pre-image.
    EXPECT_EQ(Make(kConstraintReflect, {reflected, mirror}, &status), p);
    EXPECT_EQ(status, kConstructStatusReused);

    // A translated by the vector from A to B is B; a zero vector moves nothing.
    GObjRef a = Point(1, 2);
    GObjRef b = Point(3, 4);
    // The parents are the object to move, then the start and end of the vector. Moving a at (1, 2)
    // by b - a = (2, 2) lands on (3, 4), which is b, so b is returned. With p as the object the
    // image would be (12, 12), where no object stands, and a new one is made.
    EXPECT_EQ(Make(kConstraintTranslateVector, {a, a, b}, &status), b);
    EXPECT_EQ(status, kConstructStatusReused);
    EXPECT_EQ(Make(kConstraintTranslateVector, {p, a, a}, &status), p);
    GObjRef moved = Make(kConstraintTranslateVector, {p, a, b}, &status);
    EXPECT_EQ(status, kConstructStatusNew);
    EXPECT_NE(moved, p);
}

TEST_F(Construct, RotationsThatAreNoWholeTurnAreNew) {
    GObjRef p = Point(10, 10);
    GObjRef c = Point(0, 0);
    uint16_t status = 99;
    GObjRef r1 = Make(kConstraintRotate, {p, c}, &status, 0, CheckedNumbers({1.0, 1.0}));  // 45 degrees
    GObjRef r2 = Make(kConstraintRotate, {r1, c}, &status, 0, CheckedNumbers({1.0, 0.0}));  // 135 in all
    GObjRef other = Point(5, 5);
    // The angles add up to 45 + 90 - 90 = 45 degrees and the centre has changed as well, so the
    // chain does not lead back to p and a new image is due.
    GObjRef r3 = Make(kConstraintRotate, {r2, other}, &status, 0, CheckedNumbers({-1.0, 0.0}));  // another centre
    EXPECT_EQ(status, kConstructStatusNew);
    EXPECT_NE(r3, p);
    // The same rotation again is the same image.
    EXPECT_EQ(Make(kConstraintRotate, {p, c}, &status, 0, CheckedNumbers({1.0, 1.0})), r1);
    EXPECT_EQ(status, kConstructStatusReused);
    // The parents are the same but {1, 2} is about 26.6 degrees, not 45, so the numbers have to
    // take part in the comparison as well as the parents.
    EXPECT_NE(Make(kConstraintRotate, {p, c}, &status, 0, CheckedNumbers({1.0, 2.0})), r1);
}

TEST_F(Construct, TypeSpecificTestsComeThroughTheSeam) {
    // A test can be registered for the expression type but not for the plain one, which the return
    // value reports. Registering null for expressions also clears any earlier test, which the
    // first half below relies on.
    EXPECT_FALSE(GObj_RegisterDuplicateTest(kDuplicatePlain, nullptr));
    EXPECT_TRUE(GObj_RegisterDuplicateTest(kDuplicateExpression, nullptr));
    // Static so that the lambda can count without a capture. It is set to zero separately because
    // a static initialiser runs once per process, while the test may be repeated.
    static int asked = 0;
    asked = 0;
    // The argument is the class argument of the new request, here the address of expression. As
    // that holds 7, each candidate offered is accepted as equal.
    auto sameExpression = [](GObjRef, uint32_t, GObjListHandle, GObjListHandle, void* arg) -> Bool {
        ++asked;
        return *static_cast<int*>(arg) == 7;
    };
    GObjRef a = Point(0, 0);
    uint16_t status = 99;
    int expression = 7;
    GObjRef first =
        GObj_ConstructWithDefaults(kConstraintCalculation, &expression, CheckedList({a}), 0, 1, 0, 2, &status);
    ASSERT_NE(first, nullptr);
    // Without the calculator's comparison nothing is shared.
    GObjRef second =
        GObj_ConstructWithDefaults(kConstraintCalculation, &expression, CheckedList({a}), 0, 1, 0, 2, &status);
    EXPECT_NE(second, first);
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(GObj_RegisterDuplicateTest(kDuplicateExpression, sameExpression));
    // Two equal calculations exist by now, since the second was made while no test was registered.
    // The earlier one must be returned.
    EXPECT_EQ(GObj_ConstructWithDefaults(kConstraintCalculation, &expression, CheckedList({a}), 0, 1, 0, 2, &status),
              first);
    EXPECT_EQ(status, kConstructStatusReused);
    // A lower bound, because the number of candidates put to the test is up to the search.
    EXPECT_GE(asked, 1);
}

TEST_F(Construct, IntersectionOfTwoSegmentsThroughOnePointIsThatPoint) {
    GObjRef a = Point(0, 0);
    GObjRef b = Point(10, 0);
    GObjRef c = Point(0, 10);
    uint16_t status = 99;
    GObjRef ab = Make(kConstraintSegment, {a, b}, &status);
    GObjRef ac = Make(kConstraintSegment, {a, c}, &status);
    GObjRef found = nullptr;
    EXPECT_TRUE(GObj_FindIntersectionPoint(ab, ac, nullptr, &found));
    EXPECT_EQ(found, a);
    // The third argument names a point to leave out. The segments meet at a alone, so nothing
    // remains, and the result must be reset to null although it still held a from the call before.
    EXPECT_FALSE(GObj_FindIntersectionPoint(ab, ac, a, &found));
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(GObj_IsIncident(ab, b));
    EXPECT_FALSE(GObj_IsIncident(ab, c));
    // Construction goes through the same kind of search: the shared endpoint is returned instead
    // of a second point on top of it.
    EXPECT_EQ(Make(kConstraintIntersection, {ab, ac}, &status), a);
    EXPECT_EQ(status, kConstructStatusReused);
}

TEST_F(Construct, EmptyParentListsFindNothing) {
    // Starts as true so that the check below sees whether the search clears it when it finds
    // nothing.
    Bool reversed = 1;
    EXPECT_EQ(GObj_FindDuplicate(kDuplicateReversible, 0, 0, kConstraintSegment, nullptr, 0, &reversed), nullptr);
    EXPECT_FALSE(reversed);
    uint16_t status = 99;
    // A non-free relation without parents makes a free object.
    GObjRef orphan = GObj_ConstructWithDefaults(kConstraintMidpoint, nullptr, 0, 0, 1, 0, 0, &status);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->d.relation, kConstraintFree);
}

// ---- Distinct parents -------------------------------------------------------------------

TEST_F(Construct, ParentsDistinctFollowsTheMask) {
    GObjRef pa = Point(0, 0), pb = Point(1, 0), pc = Point(2, 0);
    struct Case {
        uint32_t relation;
        // The backing arrays of these lists live as long as the cases array, as they are
        // initialised directly in its braces. Copying a list elsewhere would not extend them.
        std::initializer_list<GObjRef> parents;
        bool distinct;
    };
    // Just the pairs in a relation's mask are compared. For the angle bisector these are 0-1 and
    // 1-2, so {pa, pb, pa} passes. A pair that reaches past the given parents counts as distinct,
    // so a lone segment parent passes. The polygon accepts its first point again at the end, but
    // not {pa, pb, pa, pb}, and an empty list is refused.
    const Case cases[] = {
        {kConstraintAngleBisector, {pa, pb, pa}, true},
        {kConstraintAngleBisector, {pa, pa, pc}, false},
        {kConstraintAngleBisector, {pa, pb, pb}, false},
        {kConstraintAngleBisector, {pa, pb}, true},  // parent 2 absent
        {kConstraintPolygonFromPoints, {pa, pb, pa, pb}, false},
        {kConstraintPolygonFromPoints, {pa, pb, pc, pa}, true},
        {kConstraintPolygonFromPoints, {}, false},
        {kConstraintSegment, {pa, pb}, true},
        {kConstraintSegment, {pa, pa}, false},
        {kConstraintSegment, {pa}, true},
        {kConstraintMidpoint, {pa, pa}, true},  // mask 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "relation " << c.relation << ", " << c.parents.size() << " parents");
        EXPECT_EQ(Construct_ParentsDistinct(c.relation, c.parents.begin(), static_cast<uint32_t>(c.parents.size())),
                  c.distinct);
    }
}

// ---- Appearance ------------------------------------------------------------------------

TEST_F(Construct, NewObjectsTakeTheDefaultStyleAndTheirCategoryColour) {
    sketch->d.pref.colors.component[2] = RGBColorStruct{1000, 2000, 3000};
    GObjRenderStyle style{{3, 4}, {5}};
    GObj_SetDefaultRenderStyle(&style);
    GObjRef a = Point(0, 0);
    GObjRef b = Point(10, 0);
    uint16_t status = 99;
    GObjRef ab = Make(kConstraintSegment, {a, b}, &status);
    // Put back before the first ASSERT, which may leave the test early and would otherwise let
    // this style reach later tests. The checks below also show that the segment keeps the values
    // it was given.
    GObj_SetDefaultRenderStyle(nullptr);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->d.color.red, 1000);
    EXPECT_EQ(ab->d.color.blue, 3000);
    EXPECT_EQ(ab->d.render.line.width, 3);   // segments keep width and stroke
    EXPECT_EQ(ab->d.render.line.stroke, 4);
    EXPECT_EQ(ab->d.render.point.style, 1);  // but have no point style
    EXPECT_EQ(ab->d.layerOrder, kLayerOrderUnassigned);
    EXPECT_EQ(a->d.render.line.width, 1);    // points have no line style
    // A reused segment keeps its appearance.
    ab->d.render.line.width = 9;
    // Neither the new request nor the default style now in force may overwrite the width of 9 set
    // by hand.
    EXPECT_EQ(Make(kConstraintSegment, {b, a}, &status), ab);
    EXPECT_EQ(ab->d.render.line.width, 9);
}

TEST_F(Construct, CaptionsTakeTheirTextStyleWithTheirColour) {
    sketch->d.pref.text.textStyle[1].attr[1] = 18;
    sketch->d.pref.colors.component[9] = RGBColorStruct{0xFF00, 0x1200, 0x0000};
    GObjPersistent_InternalStruct templ;
    GObj_DefaultTemplate(kConstraintFree, 0, &templ);
    templ.kind = kKindText;
    uint16_t status = 99;
    GObjRef caption = GObj_ConstructFromTemplate(&templ, nullptr, 0, 0, nullptr, &status, 1);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->r.style.attr[1], 18);
    // Each colour attribute is the high byte of the 16-bit component plus one: 0xFF00 gives 0xFF +
    // 1 = 256, 0x1200 gives 0x12 + 1 = 19, and 0 gives 1.
    EXPECT_EQ(caption->r.style.attr[7], 0xFF + 1);
    EXPECT_EQ(caption->r.style.attr[8], 0x12 + 1);
    EXPECT_EQ(caption->r.style.attr[9], 1);
    // The style is held twice, in the object and in its caption data, and the two copies must
    // agree byte for byte.
    EXPECT_EQ(std::memcmp(&GObj_ClassData<CaptionData>(caption)->style, &caption->r.style, sizeof(MFS_Style)), 0);
}

// ---- Failures ----------------------------------------------------------------------------

TEST_F(Construct, FailuresReleaseEverythingGiven) {
    GObjRef a = Point(0, 0);
    GObjRef b = Point(10, 0);
    int64_t linked = CountLinked();
    bool succeeded = false;
    // Lets 0, 1, 2 and so on allocations through before failing, so that each allocation inside
    // the construct call fails in turn, until one run has enough and succeeds. The limit of 8
    // stops the loop if none does, which the check after it reports.
    for (long allowed = 0; allowed < 8 && !succeeded; ++allowed) {
        SCOPED_TRACE(allowed);
        // Both lists are made before the allocation limit applies, so their own memory does not
        // use up the allowance.
        GObjListHandle parents = CheckedList({a, b});
        GObjListHandle thread = CheckedNumbers({1.0, 2.0});
        uint16_t status = 99;
        GObjRef m;
        {
            // The inner block ends the limit right after the call, before the checks run.
            FailAllocations fail(allowed);
            m = GObj_ConstructWithDefaults(kConstraintMidpoint, nullptr, parents, thread, 1, 1, 0, &status);
        }
        if (m) {
            succeeded = true;
            EXPECT_EQ(CountLinked(), linked + 1);
            EXPECT_EQ(sketch->currentUndo != nullptr, true);
        } else {
            // A failed construction must leave no trace: no linked object and no child entry in a
            // parent that had already been attached.
            EXPECT_EQ(CountLinked(), linked);
            EXPECT_EQ(GObjList_Count(a->children), 0u);
        }
    }
    EXPECT_TRUE(succeeded);
}

TEST_F(Construct, RefusedOrFailedInitReleasesTheClassArgument) {
    GObjRef a = Point(0, 0);
    int64_t linked = CountLinked();
    // The third field makes initialisation refuse. The object exists by then, so it is undone by
    // disposing it, which takes the lists along.
    PointArg refuse{1, 1, true};
    uint16_t status = 99;
    EXPECT_EQ(
        GObj_ConstructWithDefaults(kConstraintFree, &refuse, CheckedList({}), CheckedNumbers({3.0}), 1, 0, 0, &status),
        nullptr);
    EXPECT_EQ(gCalls.refusals, 1);
    EXPECT_EQ(gCalls.disposed, 1);  // the refused object is disposed with its lists
    PointArg arg{1, 1};
    {
        // With no allocation allowed there is no object to own the argument, so it has to be
        // released directly. This is counted apart from disposal.
        FailAllocations fail(0);
        EXPECT_EQ(GObj_ConstructWithDefaults(kConstraintFree, &arg, 0, 0, 1, 0, 0, &status), nullptr);
    }
    EXPECT_EQ(gCalls.released, 1);
    // A reused object releases the argument too.
    PointArg imageArg{0, 0};
    GObjRef c = Point(5, 5);
    GObjRef r = GObj_ConstructWithDefaults(kConstraintRotate, &imageArg, CheckedList({a, c}),
                                           CheckedNumbers({1.0, 0.0}), 1, 0, 0, &status);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(GObj_ConstructWithDefaults(kConstraintRotate, &imageArg, CheckedList({a, c}),
                                         CheckedNumbers({1.0, 0.0}), 1, 0, 0, &status),
              r);
    // One release from the failed allocation and one from the second rotation, which found r and
    // had no use for its argument. The first rotation kept its own.
    EXPECT_EQ(gCalls.released, 2);
    // Just c and r were added: a was counted at the start, and the refused, failed and reused
    // requests link nothing.
    EXPECT_EQ(CountLinked(), linked + 2);
}

TEST_F(Construct, LabelDataIsTakenOverOrFreed) {
    PrivateLabelData label{};
    label.u.inlineText[0] = u'P';
    label.labelCharLen = 1;
    label.state = 6;
    label.isShowing = 1;
    GObjPersistent_InternalStruct templ;
    GObj_DefaultTemplate(kConstraintFree, 0, &templ);
    PointArg arg{4, 4};
    uint16_t status = 99;
    GObjRef p = GObj_ConstructFromTemplate(&templ, &arg, 0, 0, &label, &status, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->l.state, 6u);
    EXPECT_EQ(p->l.u.inlineText[0], u'P');
    EXPECT_EQ(p->prevGObj != kNotListed, true);  // linked

    GObjRef q = Point(8, 8);
    templ.relation = kConstraintSegment;
    templ.kind = kKindStraight;
    GObjRef pq = GObj_ConstructFromTemplate(&templ, nullptr, CheckedList({p, q}), 0, nullptr, &status, 1);
    ASSERT_NE(pq, nullptr);
    // Set again so that the 0 expected below can come only from the second call. The reversed
    // parents make that call a reuse, where the label has no new owner.
    label.isShowing = 1;
    EXPECT_EQ(GObj_ConstructFromTemplate(&templ, nullptr, CheckedList({q, p}), 0, &label, &status, 1), pq);
    EXPECT_EQ(status, kConstructStatusReused | kConstructStatusReversed);
    EXPECT_EQ(label.isShowing, 0);  // freed, not given to the reused object
}

// ---- Placement of new text ----------------------------------------------------------------

class Placement : public ConstructFixture {
protected:
    // Makes a shown caption without searching for an equal one, then sets its bounds by hand.
    // Points are given as y, x and rectangles as top, left, bottom, right: {5, 10} with the
    // default size gives {5, 10, 20, 70}. The sums are cast because int arithmetic would narrow
    // inside the braces.
    GObjRef Caption(INT_Point at, int16_t height = 15, int16_t width = 60) {
        GObjPersistent_InternalStruct templ;
        GObj_DefaultTemplate(kConstraintFree, 0, &templ);
        templ.kind = kKindText;
        uint16_t status = 99;
        GObjRef caption = GObj_ConstructFromTemplate(&templ, nullptr, 0, 0, nullptr, &status, 0);
        EXPECT_NE(caption, nullptr);
        caption->geomBounds = INT_Rect{at.y, at.x, static_cast<INT_Coord>(at.y + height),
                                       static_cast<INT_Coord>(at.x + width)};
        return caption;
    }
};

TEST_F(Placement, FirstCaptionGoesToTheTopLeft) {
    sketch->d.sketchRect = INT_Rect{100, 200, 500, 800};
    INT_Point at{};
    EXPECT_TRUE(GObj_PlaceNewText(&at, kKindText));
    // The start lies 10 right of the left edge and 5 below the top edge: 200 + 10 and 100 + 5.
    EXPECT_EQ(at.x, 210);
    EXPECT_EQ(at.y, 105);
    EXPECT_TRUE(GObj_PlaceNewText(&at, kKindButton));
    EXPECT_EQ(at.x, 210);
    EXPECT_FALSE(GObj_PlaceNewText(&at, kKindPoint));  // points are never placed
}

TEST_F(Placement, SecondCaptionGoesBelowTheFirst) {
    sketch->d.sketchRect = INT_Rect{0, 0, 400, 600};
    Caption(INT_Point{5, 10});
    INT_Point at{};
    EXPECT_TRUE(GObj_PlaceNewText(&at, kKindText));
    EXPECT_EQ(at.x, 10);
    // Top of the first caption, plus its height of 15, plus a gap of 1 for text.
    EXPECT_EQ(at.y, 5 + 15 + 1);
    // A button has no object of its own category to go below: it takes the
    // first free spot from the top, keeping its own gap of 3.
    Caption(INT_Point{at.y, at.x});
    EXPECT_TRUE(GObj_PlaceNewText(&at, kKindButton));
    EXPECT_EQ(at.x, 10);
    EXPECT_EQ(at.y, 21 + 15 + 3);
}

TEST_F(Placement, FullColumnMovesOnByAFifthOfTheWidth) {
    sketch->d.sketchRect = INT_Rect{0, 0, 100, 600};
    // The first column is full from top to bottom.
    Caption(INT_Point{0, 0}, 100, 60);
    INT_Point at{};
    EXPECT_TRUE(GObj_PlaceNewText(&at, kKindText));
    // Below the caption there is no room: the next column starts a fifth of
    // the sketch width right of the caption's left edge.
    EXPECT_EQ(at.x, 0 + 600 / 5);
    // A new column starts at the top inset again, whatever the height of the caption that filled
    // the one before.
    EXPECT_EQ(at.y, 5);
}

TEST_F(Placement, NoRoomAnywhereGivesTheStartAndFalse) {
    sketch->d.sketchRect = INT_Rect{20, 30, 120, 330};
    Caption(INT_Point{20, 30}, 100, 300);  // covers the whole sketch
    INT_Point at{};
    EXPECT_FALSE(GObj_PlaceNewText(&at, kKindText));
    // The point is written even when the result is false, so callers get a usable start position:
    // left 30 + 10 and top 20 + 5.
    EXPECT_EQ(at.x, 30 + 10);
    EXPECT_EQ(at.y, 20 + 5);
}

// New texts placed one after another while the sketch changes between
// the searches: each answer is where the walk over the shown objects finds
// room.  The sketch holds two captions' rows (60 wide, columns 24 apart).
TEST_F(Placement, EachSearchSeesTheChangesMadeBeforeIt) {
    sketch->d.sketchRect = INT_Rect{0, 0, 40, 120};
    struct Answer {
        // Here x comes before y, the reverse of INT_Point, so {1, 10, 21} means found at x 10, y
        // 21.
        Bool found;
        int16_t x, y;
    };
    auto place = [&]() {
        // Starts outside the sketch so that a search which leaves the point unwritten is noticed.
        INT_Point at{-1, -1};
        const Bool found = GObj_PlaceNewText(&at, kKindText);
        return Answer{found, at.x, at.y};
    };
    auto expect = [&](Answer got, Answer want) {
        EXPECT_EQ(got.found, want.found);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
    };
    expect(place(), {1, 10, 5});
    GObjRef first = Caption(INT_Point{5, 10});
    expect(place(), {1, 10, 21});
    GObjRef second = Caption(INT_Point{21, 10});
    // Full: the start, again and again, with each new caption put there.
    std::vector<GObjRef> atStart{first};
    // Rows start at 5 and at 5 + 15 + 1 = 21. A third would start at 37 and run past the bottom at
    // 40, so the search fails and reports the start. Captions stacked there do not change the
    // answer.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expect(place(), {0, 10, 5});
        atStart.push_back(Caption(INT_Point{5, 10}));
    }
    // Hidden objects take up no room, so the second row is free until the caption is shown again.
    // Any remembered search result has to follow both changes.
    GObj_SetHiddenState(second, 1, 0);
    expect(place(), {1, 10, 21});
    GObj_SetHiddenState(second, 0, 0);
    expect(place(), {0, 10, 5});
    GObj_Dispose(second, 1, 1);
    expect(place(), {1, 10, 21});
    GObjRef third = Caption(INT_Point{21, 10});
    expect(place(), {0, 10, 5});
    // Bounds moved by hand, told first: the third caption leaves the
    // sketch, so its row is free and nothing below it is sought.
    GObj_NotePlacementChange(third);
    third->geomBounds = INT_Rect{100, 10, 115, 70};
    expect(place(), {1, 10, 21});
    // Removes all four captions at the start, the first and the three from the loop. The third
    // caption still exists but lies below the sketch, so the start is free again.
    for (GObjRef caption : atStart) GObj_Dispose(caption, 1, 1);
    expect(place(), {1, 10, 5});
}

TEST_F(Placement, FreeSpotSaturatesAtTheEdge) {
    INT_Rect sketchRect{32700, 0, 32767, 600};
    // A copy, as the search takes the row by pointer and the shared table should stay out of its
    // reach.
    GObjPlacementRow row = GObjPlacementTable[0];
    // Covers the full width and ends at 32705 + 62 = 32767, the largest 16-bit value. Adding the
    // gap below it would wrap to a negative coordinate that looks free, so the sum has to stop at
    // the limit and the search must fail.
    Caption(INT_Point{32705, 0}, 62, 600);
    INT_Point at{32705, 10};
    EXPECT_FALSE(GObj_FindFreeSpot(&at, &row, &sketchRect));
    INT_Rect narrow{0, 0, 10, 3};  // a fifth of the width is 0: still ends
    INT_Point spot{0, 0};
    EXPECT_FALSE(GObj_FindFreeSpot(&spot, &row, &narrow));
}

}  // namespace
