// The image-class table: its rows as the engine starts them, the version
// gates, the shared sample storage and registration.
#include <cstring>

#include <gtest/gtest.h>

#include "engine/base/mem.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;

namespace {

// Every test starts from the table as the engine starts it.
class ImageClassTest : public ::testing::Test {
protected:
    // The table is global, so a proc registered by one test would still be there for the next.
    // Resetting after the test as well keeps it from tests outside this fixture.
    void SetUp() override { ImageClass_ResetTable(); }
    void TearDown() override { ImageClass_ResetTable(); }
};

TEST_F(ImageClassTest, ImageClassRows) {
    // The position in this array is the image class number, so the rows must stay in table order.
    const struct {
        bool sharedStorage;
        uint16_t weight;
        uint32_t genus;
        bool alwaysCurrent;
    } expected[kImageClassRows] = {
        {true, 16, 59, true}, {true, 8, 59, true}, {true, 8, 16, true},  {true, 4, 59, true},  {true, 8, 25, true},
        {false, 1, 59, false}, {true, 1, 59, false}, {true, 4, 59, false}, {false, 1, 17, false},
    };
    for (uint32_t i = 0; i < kImageClassRows; ++i) {
        SCOPED_TRACE(i);
        const GObjImageClassRow* row = ImageClass_Row(i);
        // The row has to be the table's own entry and not a copy. The registration test relies on
        // this when it reads one pointer before and after a reset.
        ASSERT_EQ(row, &GObjImageClassTable[i]);
        // Comparing two truth values checks both directions: a sharing row must hold the common
        // proc, and another row must not hold it.
        EXPECT_EQ(row->allocateSamples == ImageClass_AllocateSamples, expected[i].sharedStorage);
        EXPECT_EQ(row->freeSamples == ImageClass_FreeSamples, expected[i].sharedStorage);
        if (!expected[i].sharedStorage) {
            EXPECT_EQ(row->allocateSamples, nullptr);
            EXPECT_EQ(row->freeSamples, nullptr);
        }
        EXPECT_EQ(row->sampleWeight, expected[i].weight);
        EXPECT_EQ(row->zero, 0);
        EXPECT_EQ(row->genus, expected[i].genus);
        EXPECT_EQ(row->versionGate, expected[i].alwaysCurrent ? ImageClass_AlwaysCurrent : ImageClass_IsCurrentVersion);
        EXPECT_EQ(row->unused, nullptr);
        EXPECT_EQ(row->sampleSize, nullptr);
        EXPECT_EQ(row->draw, nullptr);
    }
    EXPECT_EQ(ImageClass_Row(kImageClassNone), nullptr);
    // 9 is the first index past the table and gives null, just as the "none" value does.
    EXPECT_EQ(ImageClass_Row(9), nullptr);
}

TEST_F(ImageClassTest, VersionGateReadsTheFormatVersion) {
    const struct {
        uint32_t record[4];
        Bool current;
    } cases[] = {{{2, 0, 5, 4}, 0}, {{0, 0, 0, 5}, 1}, {{0, 0, 0, 6}, 1}, {{5, 5, 5, 0}, 0}};
    for (const auto& c : cases) {
        auto* version = reinterpret_cast<const ArchiveVersionInfo*>(c.record);
        EXPECT_EQ(ImageClass_IsCurrentVersion(version), c.current) << c.record[3];
        EXPECT_EQ(ImageClass_AlwaysCurrent(version), 1);
    }
    EXPECT_EQ(ImageClass_IsCurrentVersion(nullptr), 0);
}

TEST_F(ImageClassTest, SampleStorageIsZeroFilledAndSparesTheReserve) {
    Mem_Init(Mem_GetExitProc());
    auto* samples = static_cast<unsigned char*>(ImageClass_AllocateSamples(100, 36));
    ASSERT_NE(samples, nullptr);
    // 100 samples of 36 bytes each make the 3600 bytes read here.
    for (int i = 0; i < 3600; ++i) ASSERT_EQ(samples[i], 0) << i;
    ImageClass_FreeSamples(samples, 100, 36);

    EXPECT_EQ(ImageClass_AllocateSamples(UINT64_MAX / 2, 16), nullptr);  // the size overflows
    {
        // With no allocation allowed, the first request fails. The inner scope ends the failing
        // before the reserves are looked at.
        FailAllocations fail(0);
        EXPECT_EQ(ImageClass_AllocateSamples(10, 8), nullptr);
        EXPECT_EQ(fail.Requests(), 1);  // no retry on the reserve
    }
    EXPECT_TRUE(Mem_HasSmallReserve());
    EXPECT_TRUE(Mem_HasLargeReserve());
}

// Only the addresses of these two procs matter: the test compares pointers and does not call them.
void SamplesDraw(GCtx*, GObjRef, void*) {}
void* OwnAllocate(uint64_t, uint32_t) { return nullptr; }

TEST_F(ImageClassTest, ImageClassRegistrationAndReset) {
    GObjImageClassRow procs{};
    procs.draw = SamplesDraw;
    procs.allocateSamples = OwnAllocate;
    procs.sampleWeight = 99;  // not registered
    ASSERT_TRUE(ImageClass_Register(5, procs));
    EXPECT_FALSE(ImageClass_Register(9, procs));
    EXPECT_FALSE(ImageClass_Register(kImageClassNone, procs));
    const GObjImageClassRow* row = ImageClass_Row(5);
    EXPECT_EQ(row->draw, SamplesDraw);
    EXPECT_EQ(row->allocateSamples, OwnAllocate);
    // Row 5 keeps its starting weight of 1 and its version gate although procs carried 99 and a
    // null gate, so registering replaces only part of a row.
    EXPECT_EQ(row->sampleWeight, 1);
    EXPECT_EQ(row->versionGate, ImageClass_IsCurrentVersion);
    ImageClass_ResetTable();
    EXPECT_EQ(row->draw, nullptr);
    EXPECT_EQ(row->allocateSamples, nullptr);
}

}  // namespace
