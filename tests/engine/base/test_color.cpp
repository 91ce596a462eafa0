// The colour palette, its 8-bit form, the default colour preferences and the
// random interior colour.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/color.h"
#include "engine/base/rand.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;

namespace {

// Lets the tests below compare colours with ==. It goes through the engine's own comparison, which
// EqualComparesEveryChannel checks on its own.
bool operator==(const RGBColorStruct& a, const RGBColorStruct& b) { return Color_RGBEqual(a, b); }

// Records every palette the colour menus are asked to rebuild from, as the
// platform's registered procedure would be told.
std::vector<const ColorPalette*> gRebuilds;
// Keeps the address and does not look inside, since a palette named here may be freed by the next
// change of palette.
void RecordRebuild(const ColorPalette* palette) { gRebuilds.push_back(palette); }

// The current palette, the registered procedure and the random seed are global to the engine, so
// the fixture puts all three back after each test.
class ColorTest : public testing::Test {
protected:
    void SetUp() override {
        gRebuilds.clear();
        Color_SetPaletteInstalledProc(&RecordRebuild);
        savedSeed_ = Rand_GetSeed();
    }
    void TearDown() override {
        // Frees whatever palette a test left current. This call still reaches RecordRebuild, which
        // adds a null entry that the next SetUp clears.
        Color_SetCurrentPalette(nullptr);
        Color_SetPaletteInstalledProc(nullptr);
        Rand_SetSeed(savedSeed_);
    }

private:
    uint64_t savedSeed_ = 0;
};

TEST_F(ColorTest, DefaultPaletteHoldsTheFifteenColours) {
    const RGBColorStruct expected[] = {
        {0, 0, 0},         {65535, 0, 0},     {65535, 32896, 0}, {65535, 65535, 0},     {0, 65535, 0},
        {0, 65535, 65535}, {0, 0, 65535},     {65535, 0, 65535}, {35466, 26214, 55769}, {32896, 0, 32896},
        {0, 32896, 0},     {0, 0, 32896},     {32896, 0, 0},     {49344, 34181, 19018}, {41120, 41120, 41120},
    };
    ColorPalette* palette = Color_NewDefaultPalette();
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->count, 15u);
    for (uint32_t i = 0; i < 15; ++i) EXPECT_TRUE(palette->entries[i].rgb == expected[i]) << "entry " << i;
    // The slot after the last colour has index 0. With 15 colours this is entries[15], so the
    // array has room for at least 16.
    EXPECT_EQ(palette->entries[15].paletteIndex, 0u);

    ColorPalette* copy = Color_CopyPalette(palette);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, palette);
    // Compares the whole structure, unused slots included, so the copy has to carry more than the
    // colours in use.
    EXPECT_EQ(std::memcmp(copy, palette, sizeof(ColorPalette)), 0);
    EXPECT_EQ(Color_CopyPalette(nullptr), nullptr);
    // Making a palette current hands over its ownership. The copy is freed by the next line, and
    // the default palette by TearDown, so this test calls no Mem_Free.
    Color_SetCurrentPalette(copy);
    Color_SetCurrentPalette(palette);  // frees the copy
}

TEST_F(ColorTest, EightBitFormRoundTrips) {
    ColorPalette* palette = Color_NewDefaultPalette();
    ASSERT_NE(palette, nullptr);
    // A null buffer asks for the size alone: 4 bytes of count and 4 for each colour, 4 + 4 x 15 =
    // 64.
    EXPECT_EQ(Color_PaletteTo8Bit(palette, nullptr), 64u);
    // Filled with 0xEE so that a zero byte the writer skipped would show up in the comparison with
    // head.
    std::vector<uint8_t> bytes(64, 0xEE);
    ASSERT_EQ(Color_PaletteTo8Bit(palette, bytes.data()), 64u);
    // Count little-endian, then red, green, blue high bytes and a zero byte.
    const uint8_t head[] = {15, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 128, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
    // The high byte of each channel: 35466 = 138 x 257, 26214 = 102 x 257 and 55769 = 217 x 257.
    // Entry 8 starts at byte 4 + 4 x 8 = 36.
    const uint8_t entry8[] = {138, 102, 217, 0};  // (35466, 26214, 55769)
    EXPECT_EQ(std::memcmp(bytes.data() + 4 + 4 * 8, entry8, 4), 0);

    // Every default channel repeats its high byte, so the round trip is exact.
    ColorPalette* back = Color_PaletteFrom8BitBytes(bytes.data(), bytes.size());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(back, palette, sizeof(ColorPalette)), 0);
    // This form takes the count as an argument, so the pointer skips the 4 count bytes.
    ColorPalette* fromEntries = Color_PaletteFrom8Bit(15, bytes.data() + 4);
    ASSERT_NE(fromEntries, nullptr);
    EXPECT_EQ(std::memcmp(fromEntries, palette, sizeof(ColorPalette)), 0);

    // A null palette still has a size, that of the count with no colours after it.
    EXPECT_EQ(Color_PaletteTo8Bit(nullptr, nullptr), 4u);
    // None of these three was made current, so the test still owns them.
    Mem_Free(palette);
    Mem_Free(back);
    Mem_Free(fromEntries);
}

TEST_F(ColorTest, FromEightBitKeepsAtMostSixteenAndNoneIsNull) {
    std::vector<uint8_t> form(4 + 4 * 20);
    // Sets the low byte of the count. The vector starts zeroed, so the little-endian count reads
    // as 20.
    form[0] = 20;
    for (uint8_t i = 0; i < 20; ++i) {
        form[4 + 4 * i] = i;
        form[5 + 4 * i] = static_cast<uint8_t>(0x80 + i);
        form[6 + 4 * i] = 0xFF;
    }
    // The palettes are built while the table is initialised and are freed in the loop. An expected
    // count of 0 stands for a null result. A count larger than the data is cut to the whole
    // entries present: 4 + 4 x 5 + 3 bytes leave 23 after the count, which is 5 entries and 3
    // bytes dropped.
    struct Case {
        const char* what;
        ColorPalette* palette;
        uint32_t count;
    } cases[] = {
        {"20 entries", Color_PaletteFrom8Bit(20, form.data() + 4), 16},
        {"3 entries", Color_PaletteFrom8Bit(3, form.data() + 4), 3},
        {"empty", Color_PaletteFrom8Bit(0, form.data() + 4), 0},
        {"whole form of 20", Color_PaletteFrom8BitBytes(form.data(), form.size()), 16},
        {"count beyond the bytes", Color_PaletteFrom8BitBytes(form.data(), 4 + 4 * 5 + 3), 5},
        {"count alone", Color_PaletteFrom8BitBytes(form.data(), 4), 0},
        {"shorter than a count", Color_PaletteFrom8BitBytes(form.data(), 3), 0},
    };
    for (const Case& c : cases) {
        if (c.count == 0) {
            EXPECT_EQ(c.palette, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(c.palette, nullptr) << c.what;
        EXPECT_EQ(c.palette->count, c.count) << c.what;
        for (uint32_t i = 0; i < c.count; ++i) {
            // A byte b widens to b x 257, which repeats it in both halves: entry 5 has red 5 x 257
            // = 1285 and green 133 x 257 = 34181.
            const RGBColorStruct want = {static_cast<uint16_t>(i * 257), static_cast<uint16_t>((0x80 + i) * 257),
                                         65535};
            EXPECT_TRUE(c.palette->entries[i].rgb == want) << c.what << " entry " << i;
        }
        // A full palette of 16 has no slot left for the closing index 0, so the check applies to
        // shorter ones.
        if (c.count < 16) {
            EXPECT_EQ(c.palette->entries[c.count].paletteIndex, 0u) << c.what;
        }
        Mem_Free(c.palette);
    }
    // Colour data follows the count here, but a stored count of 0 wins and gives no palette.
    std::vector<uint8_t> zeroCount(form);
    zeroCount[0] = 0;
    EXPECT_EQ(Color_PaletteFrom8BitBytes(zeroCount.data(), zeroCount.size()), nullptr);
}

TEST_F(ColorTest, PalettesFailWithoutMemory) {
    const uint8_t entries[4] = {1, 2, 3, 0};
    // Built before allocations start to fail, because the copy below needs a real source.
    ColorPalette* existing = Color_NewDefaultPalette();
    ASSERT_NE(existing, nullptr);
    FailAllocations fail(0);
    EXPECT_EQ(Color_NewDefaultPalette(), nullptr);
    EXPECT_EQ(Color_CopyPalette(existing), nullptr);
    EXPECT_EQ(Color_PaletteFrom8Bit(1, entries), nullptr);
    Mem_Free(existing);
}

TEST_F(ColorTest, SettingThePaletteFreesThePreviousOneAndRebuildsTheMenus) {
    ColorPalette* a = Color_NewDefaultPalette();
    ColorPalette* b = Color_NewDefaultPalette();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Marks b, so that its contents can be checked after it has been set a second time.
    b->count = 2;

    Color_SetCurrentPalette(a);
    EXPECT_EQ(Color_GetCurrentPalette(), a);
    Color_SetCurrentPalette(b);  // a is freed (a leak shows under the sanitizer)
    EXPECT_EQ(Color_GetCurrentPalette(), b);
    Color_SetCurrentPalette(b);  // the same palette stays alive
    ASSERT_EQ(Color_GetCurrentPalette(), b);
    EXPECT_EQ(Color_GetCurrentPalette()->count, 2u);
    Color_SetCurrentPalette(nullptr);
    EXPECT_EQ(Color_GetCurrentPalette(), nullptr);

    // One entry for each call above, in order. Setting b again and setting null both ask for a
    // rebuild too.
    const std::vector<const ColorPalette*> expected = {a, b, b, nullptr};
    EXPECT_EQ(gRebuilds, expected);
}

TEST_F(ColorTest, DefaultColourPreferencesLeaveNineAndElevenAlone) {
    const RGBColorStruct mark = {1, 2, 3};
    RGBColorStruct component[kColorComponentCount];
    // A recognisable colour in every slot shows which ones the call leaves alone; slots 9 and 11
    // must still hold it.
    for (RGBColorStruct& c : component) c = mark;
    Color_SetDefaultColorPrefs(component);
    const RGBColorStruct expected[kColorComponentCount] = {
        {65535, 0, 0},     {0, 0, 32896},     {0, 32896, 0},         {35466, 26214, 55769}, {32896, 0, 32896},
        {32896, 0, 0},     {50115, 0, 50115}, {65535, 65535, 65535}, {49344, 49344, 49344}, mark,
        {65535, 32896, 0}, mark,              {24672, 24672, 24672}, {16448, 16448, 16448}, {65535, 0, 0},
    };
    for (int i = 0; i < kColorComponentCount; ++i) EXPECT_TRUE(component[i] == expected[i]) << "component " << i;
}

TEST(Color, EightBitChannelsRepeatTheirByte) {
    struct Case {
        uint8_t in[3];
        RGBColorStruct out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{255, 128, 1}, {0xFFFF, 0x8080, 0x0101}},
        {{0x12, 0xAB, 0x7F}, {0x1212, 0xABAB, 0x7F7F}},
    };
    for (const Case& c : cases) {
        // Starts at 9, a value no case expects, so a channel that was not written would fail.
        RGBColorStruct got = {9, 9, 9};
        Color_RGB8To16(&got, c.in);
        EXPECT_TRUE(got == c.out) << int(c.in[0]) << " " << int(c.in[1]) << " " << int(c.in[2]);
    }
}

TEST(Color, EqualComparesEveryChannel) {
    const RGBColorStruct base = {10, 20, 30};
    struct Case {
        RGBColorStruct other;
        Bool equal;
    } cases[] = {{{10, 20, 30}, 1}, {{11, 20, 30}, 0}, {{10, 21, 30}, 0}, {{10, 20, 31}, 0}};
    for (const Case& c : cases) {
        // The comparison has a pointer form and a reference form. The second is called with its
        // arguments exchanged, so the answer must not depend on their order.
        EXPECT_EQ(Color_RGBEqual(&base, &c.other), c.equal);
        EXPECT_EQ(Color_RGBEqual(c.other, base), c.equal);
    }
}

// The seed whose next draw is 32767, the one value that gives an index
// past the palette.
uint64_t SeedBeforeTopDraw() {
    // The generator steps as seed x a + 12345, and the draw is taken from above the low 16 bits. A
    // next seed of 0x7FFF0000 therefore draws 0x7FFF = 32767, and solving for the seed before it
    // needs the inverse of a.
    constexpr uint64_t a = 1103515245u;
    uint64_t inverse = 1;  // Newton's iteration for a's inverse modulo 2^64
    // a is one more than a multiple of 4, so the starting value 1 is right in its low 2 bits. Each
    // step doubles that: 4, 8, 16, 32, 64. Five steps are enough and the sixth changes nothing.
    for (int i = 0; i < 6; ++i) inverse *= 2 - a * inverse;
    return (0x7FFF0000ull - 12345u) * inverse;
}

TEST_F(ColorTest, RandomInteriorColourTakesAPaletteColour) {
    ColorPalette* palette = Color_NewDefaultPalette();
    ASSERT_NE(palette, nullptr);
    Color_SetCurrentPalette(palette);
    ColorPrefStruct colors{};
    const RGBColorStruct mark = {1, 2, 3};

    // Seed 1 draws 16838 first: trunc(15 x 16838 / 32767) = 7.
    colors.component[3] = mark;
    Rand_SetSeed(1);
    Color_RandomInteriorColorIn(&colors);
    EXPECT_TRUE(colors.component[3] == palette->entries[7].rgb);
    // The neighbouring component is still zero, so just component 3 was written.
    EXPECT_TRUE(colors.component[2] == RGBColorStruct{});

    // A draw of 32767 is retried with the next one.
    Rand_SetSeed(SeedBeforeTopDraw());
    ASSERT_EQ(Rand_Next(), 32767);
    // Learns the draw that follows 32767. The seed is then set back, so the engine meets the same
    // two draws.
    const int32_t second = Rand_Next();
    // With two colours a draw of 32767 gives index 2 x 32767 / 32767 = 2, one past the end. Draws
    // up to 16383 give 0 and the others give 1.
    palette->count = 2;
    Rand_SetSeed(SeedBeforeTopDraw());
    colors.component[3] = mark;
    Color_RandomInteriorColorIn(&colors);
    EXPECT_TRUE(colors.component[3] == palette->entries[second * 2 / 32767].rgb);

    // With fewer than two colours nothing changes and nothing is drawn.
    for (uint32_t count : {1u, 0u}) {
        palette->count = count;
        colors.component[3] = mark;
        Rand_SetSeed(5);
        Color_RandomInteriorColorIn(&colors);
        EXPECT_TRUE(colors.component[3] == mark) << count;
        // An unchanged seed proves that no random number was used up.
        EXPECT_EQ(Rand_GetSeed(), 5u) << count;
    }
    // Frees the palette as well, so it must not be used after this line.
    Color_SetCurrentPalette(nullptr);
    colors.component[3] = mark;
    Color_RandomInteriorColorIn(&colors);
    EXPECT_TRUE(colors.component[3] == mark);
    // There is nothing to compare; a null argument passes if the call returns.
    Color_RandomInteriorColorIn(nullptr);
}

}  // namespace
