// What a sampled curve answers before the kind is in: its default sample
// count, from the preferences and the image class of what it samples.
#include <gtest/gtest.h>

#include "engine/commands/prefs.h"
#include "engine/core/imageclass.h"
#include "engine/objects/locus.h"

namespace {

// The preferences and the image-class table as the engine starts them.
class LocusTest : public ::testing::Test {
protected:
    void SetUp() override { Restore(); }
    void TearDown() override { Restore(); }
    static void Restore() {
        ImageClass_ResetTable();
        Prefs_InitAppPrefs(&Prefs_App(), 1);
    }
};

TEST_F(LocusTest, DefaultSampleCounts) {
    const struct {
        int64_t locus, function;
        uint32_t imageClass, genus;
        int64_t count;
    } cases[] = {
        {500, 750, 0, 4, 500},    // a point
        {500, 750, 0, 55, 750},   // a point on a function plot
        {500, 750, 1, 14, 250},   // segments
        {500, 750, 4, 24, 250},   // arcs
        {500, 750, 3, 15, 125},   // polygons
        {500, 750, 2, 16, 62},    // circle interiors: the dense genus, integer division
        {500, 750, 4, 25, 62},    // arc interiors
        {500, 750, 5, 37, 31},    // loci
        {500, 750, 8, 17, 7},     // text of the dense genus
        {50, 750, 5, 37, 5},      // never below 5
        {0, 750, 1, 14, 5},
        {500, 750, 10, 4, 5},     // no image class
    };
    for (const auto& c : cases) {
        Prefs_App().numLocusSamples = c.locus;
        Prefs_App().numFunctionSamples = c.function;
        EXPECT_EQ(Locus_DefaultSampleCount(c.imageClass, c.genus), c.count)
            << "class " << c.imageClass << " genus " << c.genus << " setting " << c.locus;
    }
}

}  // namespace
