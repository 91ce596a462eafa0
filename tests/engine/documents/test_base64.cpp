/*
 * Checks a streaming Base64 encoder: its text, padding and predicted length. A helper carries one
 * state through init, the blocks and the block end, which closes a group left open. The tests
 * compare its results with known texts or with each other, or call the encoder directly to see the
 * state between calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/documents/base64.h"

namespace {

// The sizes must not add up to more than the input, or the unsigned remainder passed as the last
// block wraps.
std::string Encode(const std::string& input, const std::vector<size_t>& blockSizes) {
    std::string out(Base64_EncodedLength(input.size()) + 8, '#');
    Base64EncodeState state;
    Base64_InitEncoder(&state);
    size_t at = 0;
    size_t written = 0;
    for (size_t size : blockSizes) {
        written += Base64_EncodeBlock(reinterpret_cast<const uint8_t*>(input.data()) + at, size,
                                      out.data() + written, &state);
        at += size;
    }
    written += Base64_EncodeBlock(reinterpret_cast<const uint8_t*>(input.data()) + at, input.size() - at,
                                  out.data() + written, &state);
    written += Base64_EncodeBlockEnd(out.data() + written, &state);
    EXPECT_EQ(out[written], '#') << "nothing is written past the count";
    out.resize(written);
    return out;
}

TEST(Base64, EncodesWithStandardAlphabetAndPadding) {
    struct Case {
        std::string in;
        std::string out;
    };
    // FB FF BF splits into the 6-bit values 62, 63, 62, 63, hence "+/+/". The explicit length
    // keeps the zero bytes in the last case.
    const Case cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"abcd", "YWJjZA=="},
        {std::string("\xFB\xFF\xBF", 3), "+/+/"},
        {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.in, {}), c.out) << c.in;
        EXPECT_EQ(Base64_EncodedLength(c.in.size()), c.out.size());
    }
}

TEST(Base64, BlocksOfAnySizeGiveTheTextOfOneBlock) {
    std::string input;
    // 100 bytes are 33 groups and one byte over, so the text ends in padding.
    for (int i = 0; i < 100; ++i) input.push_back(static_cast<char>(i * 37 + 11));
    const std::string whole = Encode(input, {});
    const std::vector<std::vector<size_t>> splits = {
        {1}, {2}, {1, 1, 1}, {4, 5}, {0, 7, 0, 1}, {50, 49}, {99},
    };
    for (const auto& split : splits) EXPECT_EQ(Encode(input, split), whole);
}

TEST(Base64, BlockEndWritesOnlyWhatAnOpenGroupNeeds) {
    char out[4] = {'#', '#', '#', '#'};
    Base64EncodeState state;
    Base64_InitEncoder(&state);
    EXPECT_EQ(Base64_EncodeBlockEnd(out, &state), 0u);
    EXPECT_EQ(out[0], '#');
    const uint8_t one = 'a';
    EXPECT_EQ(Base64_EncodeBlock(&one, 1, out, &state), 1u);
    EXPECT_EQ(state.step, 1);
    // 'a' is 0x61: its top six bits gave Y, and the two left over, 01, become 010000, or Q, before
    // "==".
    EXPECT_EQ(Base64_EncodeBlockEnd(out + 1, &state), 3u);
    EXPECT_EQ(std::string(out, 4), "YQ==");
    EXPECT_EQ(state.step, 0);
}

TEST(Base64, ValuesPastTheAlphabetArePadding) {
    EXPECT_EQ(Base64_EncodeValue(0), 'A');
    EXPECT_EQ(Base64_EncodeValue(26), 'a');
    EXPECT_EQ(Base64_EncodeValue(62), '+');
    EXPECT_EQ(Base64_EncodeValue(63), '/');
    EXPECT_EQ(Base64_EncodeValue(64), '=');
    EXPECT_EQ(Base64_EncodeValue(0xFFFFFFFF), '=');
}

}  // namespace
