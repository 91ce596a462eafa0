/*
 * Checks the generator's arithmetic against known values, the range of its results and the replay
 * of a sequence from a restored seed. The seed is shared state, so the test puts back the one it
 * found.
 */
#include <gtest/gtest.h>

#include "engine/base/rand.h"

namespace {

TEST(Rand, SequenceFromASeed) {
    const uint64_t saved = Rand_GetSeed();
    Rand_SetSeed(1);
    // 1 * 1103515245 + 12345 = 1103527590, and shifted right by 16 bits that is 16838.
    EXPECT_EQ(Rand_Next(), 16838);
    EXPECT_EQ(Rand_GetSeed(), 1103527590u);
    EXPECT_EQ(Rand_Next(), 5758);
    EXPECT_EQ(Rand_Next(), 10113);

    // The seed keeps 64 bits; the values stay within 0..32767.
    Rand_SetSeed(0xFFFFFFFFFFFFFFFFull);
    const int32_t first = Rand_Next();
    EXPECT_EQ(Rand_GetSeed(), 0xFFFFFFFFFFFFFFFFull * 1103515245ull + 12345ull);
    EXPECT_GE(first, 0);
    for (int k = 0; k < 1000; ++k) {
        const int32_t v = Rand_Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, kRandMax);
    }

    // Saving and restoring the seed repeats the sequence.
    Rand_SetSeed(77);
    const int32_t a = Rand_Next();
    const int32_t b = Rand_Next();
    Rand_SetSeed(77);
    EXPECT_EQ(Rand_Next(), a);
    EXPECT_EQ(Rand_Next(), b);
    Rand_SetSeed(saved);
}

}  // namespace
