// The tables engine/core/kinds.h tells of: the ranges it gives, and one
// kind's module filling its rows in every table as the engine starts.
#include <gtest/gtest.h>

#include "engine/core/kinds.h"
#include "engine/objects/objects.h"
#include "engine/objects/path.h"
#include "tests/support/sketch_support.h"

namespace {

static_assert(kKindCount == 20, "d.kind 0..19");
static_assert(kConstraintCount == 123, "d.relation 0..122");
static_assert(kGenusCount == 91, "d.genus 0..90");
static_assert(kImageClassRows == 9, "kind word 2: 0..8");
static_assert(kPathClassRows == 8, "genus word 3: 0..7");

class KindWiring : public ::testing::Test {
protected:
    void SetUp() override { testing_support::ResetObjectTables(); }
    void TearDown() override { testing_support::ResetObjectTables(); }
};

// The circle computes through its relations, draws and stores through its
// kind, is classified by its genus and keeps its samples and its points'
// parameters through the two tables beside them.
TEST_F(KindWiring, ACircleFillsItsRowsInEveryTable) {
    const GObjKindRow& kind = GObj_KindRow(kKindCircle);
    const GObjImageClassRow* images = ImageClass_Row(kind.imageClass);
    const uint32_t pathClass = Genus_Row(kGenusCircle).pathClass;
    ASSERT_NE(images, nullptr);
    ASSERT_LT(pathClass, kPathClassRows);
    EXPECT_TRUE(Genus_IsA(kGenusCircle, kGenusPath));  // constant: nothing to register

    EXPECT_EQ(kind.hitTest, nullptr);  // the tables as the engine starts them
    EXPECT_EQ(kind.classRecord, nullptr);
    EXPECT_EQ(Construct_GetComputeProc(kConstraintCircleFromTwoPoints), nullptr);
    EXPECT_EQ(images->sampleSize, nullptr);
    EXPECT_EQ(PathClassTable[pathClass].pointAtParameter, nullptr);

    Objects_RegisterAll();
    EXPECT_NE(kind.hitTest, nullptr);
    EXPECT_NE(kind.classRecord, nullptr);
    EXPECT_NE(Construct_GetComputeProc(kConstraintCircleFromTwoPoints), nullptr);
    EXPECT_NE(images->sampleSize, nullptr);
    EXPECT_NE(PathClassTable[pathClass].pointAtParameter, nullptr);
    EXPECT_EQ(kind.draw, nullptr);  // the renderer's word, filled after the kinds
}

}  // namespace
