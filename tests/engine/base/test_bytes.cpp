// Little-endian get and put: byte order, any alignment, signed fields.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/bytes.h"

namespace {

// The two stored patterns check both directions: the puts are read back as raw bytes, and the gets
// read a hand-written array, so a put and a get that shared the same wrong byte order would still
// fail.
TEST(Bytes, LeastSignificantByteFirst) {
    uint8_t b[9] = {};
    Bytes_PutLE16(b, 0x1122);
    EXPECT_EQ(b[0], 0x22);
    EXPECT_EQ(b[1], 0x11);
    Bytes_PutLE32(b, 0x11223344u);
    const uint8_t expected[4] = {0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::memcmp(b, expected, 4), 0);
    const uint8_t stored[8] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(Bytes_GetLE16(stored), 0x0708);
    EXPECT_EQ(Bytes_GetLE32(stored), 0x05060708u);
    EXPECT_EQ(Bytes_GetLE64(stored), 0x0102030405060708u);
}

TEST(Bytes, RoundTripsAtOddOffsetsAndTouchesNothingElse) {
    uint8_t b[12];
    for (uint32_t v : {0u, 1u, 0x80u, 0xFFFFu, 0x12345678u, 0xFFFFFFFFu}) {
        // Refilled for each value because the 16-bit put further down writes over b[2], which the
        // next round needs as a guard byte again.
        std::memset(b, 0xAA, sizeof b);
        // Offset 3 is odd, and the four bytes fill b[3] to b[6], so b[2] and b[7] are the
        // neighbours that must keep 0xAA.
        Bytes_PutLE32(b + 3, v);
        EXPECT_EQ(Bytes_GetLE32(b + 3), v);
        EXPECT_EQ(b[2], 0xAA);
        EXPECT_EQ(b[7], 0xAA);
        // This fills b[1] and b[2], which leaves b[0] as the guard. The cast keeps the low half:
        // 0x12345678 is stored as 0x5678.
        Bytes_PutLE16(b + 1, static_cast<uint16_t>(v));
        EXPECT_EQ(Bytes_GetLE16(b + 1), static_cast<uint16_t>(v));
        EXPECT_EQ(b[0], 0xAA);
    }
}

TEST(Bytes, SignedFieldsKeepTheirBits) {
    uint8_t b[4];
    Bytes_PutLE16(b, static_cast<uint16_t>(int16_t{-2}));
    EXPECT_EQ(b[0], 0xFE);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(static_cast<int16_t>(Bytes_GetLE16(b)), -2);
    // -70000 is 0xFFFEEE90, too wide for 16 bits, so the upper two bytes matter here.
    Bytes_PutLE32(b, static_cast<uint32_t>(int32_t{-70000}));
    EXPECT_EQ(static_cast<int32_t>(Bytes_GetLE32(b)), -70000);
}

// Usable where the layout of a stored record is fixed at compile time.
constexpr uint32_t kTag = [] {
    const uint8_t bytes[4] = {'K', 'N', 'I', 'P'};
    return Bytes_GetLE32(bytes);
}();
// 'K' (0x4B) comes first and so is the lowest byte, and 'P' (0x50) is the highest. Bytes_GetLE32
// must stay constexpr or this stops compiling.
static_assert(kTag == 0x50494E4Bu);

}  // namespace
