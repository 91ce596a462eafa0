/*
 * Drives the selection calls against the fixture's current sketch and checks both views of the
 * selection: the chain threaded through nextSelGObj from sketch->firstSelGObj, and the arena list
 * that Sel_GetList builds on request. The counter selectionStability ties the tests together: it
 * must move when the selection really changes and stay put when a call has no effect. Lists
 * returned by Sel_GetList belong to the caller, so the tests dispose of them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/select.h"
#include "tests/engine/core/construct_fixture.h"
#include "tests/support/test_support.h"

using namespace construct_test;
using testing_support::ChainItems;
using testing_support::Items;

namespace {

using Select = ConstructFixture;

TEST_F(Select, SelectionKeepsOrderAndCountsChanges) {
    GObjRef a = Point(0, 0), b = Point(10, 0), c = Point(20, 0);
    // The counter is compared as a difference from here: three new selections give +3, the
    // repeated one adds nothing, and the deselection of b makes it +4.
    uint32_t stability = sketch->selectionStability;
    Sel_SelectObject(a);
    Sel_SelectObject(b);
    Sel_SelectObject(c);
    Sel_SelectObject(a);  // already selected: no change
    EXPECT_EQ(sketch->selectionStability, stability + 3);
    EXPECT_EQ(Sel_Count(), 3u);
    EXPECT_EQ(sketch->drawingLayerLastHit[GObj_GetDrawingLayer(c)], c);

    uint32_t count = 0;
    GObjListHandle list = 0;
    ASSERT_TRUE(Sel_GetList(&count, &list, 0));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Items(list), (std::vector<GObjRef>{a, b, c}));
    GObjList_Dispose(&list);
    // The chain runs opposite to the list: its head is the object selected last, so a select only
    // has to replace firstSelGObj.
    EXPECT_EQ(ChainItems(Sel_ChainSelection()), (std::vector<GObjRef>{c, b, a}));

    Sel_DeselectObject(b);
    EXPECT_FALSE(Sel_IsSelected(b));
    EXPECT_EQ(sketch->selectionStability, stability + 4);
    EXPECT_EQ(ChainItems(Sel_ChainSelection()), (std::vector<GObjRef>{c, a}));
    Sel_DeselectObject(b);  // not selected: nothing happens
    EXPECT_EQ(sketch->selectionStability, stability + 4);
    Sel_DeselectObject(c);  // the head
    EXPECT_EQ(sketch->firstSelGObj, a);
    EXPECT_EQ(a->nextSelGObj, nullptr);
}

TEST_F(Select, DeselectAllClearsEverythingOnce) {
    GObjRef a = Point(0, 0), b = Point(10, 0);
    uint16_t status = 99;
    GObjRef ab = Make(kConstraintSegment, {a, b}, &status);
    Sel_SelectObject(a);
    Sel_SelectObject(ab);
    uint32_t stability = sketch->selectionStability;
    Sel_DeselectAll();
    EXPECT_EQ(sketch->selectionStability, stability + 1);
    EXPECT_EQ(sketch->firstSelGObj, nullptr);
    // Null in nextSelGObj means the tail of the chain, as for a above, so an unselected object
    // needs the separate mark kNotListed.
    EXPECT_EQ(a->nextSelGObj, kNotListed);
    EXPECT_EQ(ab->nextSelGObj, kNotListed);
    for (GObjRef hit : sketch->drawingLayerLastHit) EXPECT_EQ(hit, nullptr);
    Sel_DeselectAll();  // nothing selected: no change
    EXPECT_EQ(sketch->selectionStability, stability + 1);
    EXPECT_EQ(Sel_ChainSelection(), nullptr);
}

TEST_F(Select, ListsHaveTheSpareRoomAskedFor) {
    struct Case {
        int selected;
        uint32_t spare;
        bool hasHandle;
    };
    // With nothing selected and no spare room the call succeeds with handle 0, which the count,
    // the empty append loop and the dispose below must accept.
    const Case cases[] = {{0, 0, false}, {0, 3, true}, {2, 0, true}, {2, 5, true}};
    GObjRef points[2] = {Point(0, 0), Point(1, 1)};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " selected, spare " << c.spare);
        Sel_DeselectAll();
        for (int i = 0; i < c.selected; ++i) Sel_SelectObject(points[i]);
        // The 99s show that the call writes both outputs, even when the results are zero.
        uint32_t count = 99;
        GObjListHandle list = 99;
        ASSERT_TRUE(Sel_GetList(&count, &list, c.spare));
        EXPECT_EQ(count, static_cast<uint32_t>(c.selected));
        EXPECT_EQ(list != 0, c.hasHandle);
        EXPECT_GE(GObjList_GetCount(list, nullptr), count + c.spare);
        for (uint32_t i = 0; i < c.spare; ++i) EXPECT_TRUE(GObjList_Append(&list, points[0]));
        GObjList_Dispose(&list);
    }
    // Room the arena cannot give.
    Sel_SelectObject(points[0]);
    uint32_t count = 99;
    GObjListHandle list = 99;
    {
        // Over a million spare entries force the arena to grow, and the refused allocation must
        // leave both outputs at zero although one object is selected.
        testing_support::FailAllocations fail(0);
        EXPECT_FALSE(Sel_GetList(&count, &list, 1u << 20));
    }
    EXPECT_EQ(list, 0u);
    EXPECT_EQ(count, 0u);
}

}  // namespace
