// Argument chains and object lists, both ways.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/gobjlist.h"
#include "tests/engine/core/construct_fixture.h"

using namespace construct_test;
using testing_support::ChainItems;
using testing_support::Items;

namespace {

using ArgChain = ConstructFixture;

TEST_F(ArgChain, ChainsAndListsConvertBothWays) {
    GObjRef a = Point(0, 0), b = Point(10, 0), c = Point(20, 0);
    a->nextArg = b;
    b->nextArg = c;
    c->nextArg = nullptr;
    uint32_t count = 0;
    GObjListHandle list = 0;
    ASSERT_TRUE(GObjList_FromArgChain(a, &count, &list, 1));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Items(list), (std::vector<GObjRef>{c, b, a}));  // reverse chain order
    // The list holds three objects, yet the count is expected to be at least 4, so it must not be
    // read as the number of items.
    EXPECT_GE(GObjList_GetCount(list, nullptr), 4u);
    // Going back keeps list order, so a round trip returns the chain reversed.
    EXPECT_EQ(ChainItems(GObjList_ToArgChain(list)), (std::vector<GObjRef>{c, b, a}));
    GObjList_Dispose(&list);

    ASSERT_TRUE(GObjList_FromArgChain(nullptr, &count, &list, 0));
    // count still held 3, so the zero shows that an empty chain succeeds and writes its outputs.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list, 0u);
    EXPECT_EQ(GObjList_ToArgChain(0), nullptr);
}

}  // namespace
