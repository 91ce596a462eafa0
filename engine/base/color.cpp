/*
 * Converts and blends RGB colours, builds palettes of them and holds the one current palette. A
 * palette comes from the defaults, from another palette or from stored four-byte entries, each
 * time in a new zero-filled allocation that belongs to the caller. Installing it as current passes
 * ownership here: it is freed when a different one replaces it, and the registered procedure is
 * told of each installation. The random interior colour is drawn from the current palette.
 */
#include "engine/base/color.h"

#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/mem.h"
#include "engine/base/rand.h"

namespace {

// Each channel is an 8-bit level times 257 (32896 is 128 × 257), so these colours come back
// unchanged from a trip through the 8-bit form.
constexpr RGBColorStruct kDefaultPaletteColors[kColorDefaultPaletteCount] = {
    {0, 0, 0},
    {65535, 0, 0},
    {65535, 32896, 0},
    {65535, 65535, 0},
    {0, 65535, 0},
    {0, 65535, 65535},
    {0, 0, 65535},
    {65535, 0, 65535},
    {35466, 26214, 55769},
    {32896, 0, 32896},
    {0, 32896, 0},
    {0, 0, 32896},
    {32896, 0, 0},
    {49344, 34181, 19018},
    {41120, 41120, 41120},
};

// The default colour-preference components; 9 and 11 are not defaults and
// are left as they are.
struct DefaultComponent {
    int index;
    RGBColorStruct color;
};
constexpr DefaultComponent kDefaultComponents[] = {
    {0, {65535, 0, 0}},
    {1, {0, 0, 32896}},
    {2, {0, 32896, 0}},
    {3, {35466, 26214, 55769}},
    {4, {32896, 0, 32896}},
    {5, {32896, 0, 0}},
    {6, {50115, 0, 50115}},
    {7, {65535, 65535, 65535}},
    {8, {49344, 49344, 49344}},
    {10, {65535, 32896, 0}},
    {12, {24672, 24672, 24672}},
    {13, {16448, 16448, 16448}},
    {14, {65535, 0, 0}},
};

// Component 3 colours interiors.
constexpr int kInteriorComponent = 3;
constexpr int kRandomInteriorTries = 10;

ColorPalette* gCurrentPalette = nullptr;
ColorPaletteInstalledProc gPaletteInstalled = nullptr;

ColorPalette* NewEmptyPalette() {
    return static_cast<ColorPalette*>(Mem_Allocate(sizeof(ColorPalette), kMemZeroFill));
}

// Multiplying by 257 repeats the byte in both halves: 255 becomes 65535 and 128 becomes 32896.
// Taking the high byte later gives back the original.
uint16_t Widen(uint8_t byte) { return static_cast<uint16_t>(byte * 257); }

}  // namespace

// ---- Colour services ----------------------------------------------------------------

void Color_RGB8To16(RGBColorStruct* dst, const uint8_t src[3]) {
    dst->red = Widen(src[0]);
    dst->green = Widen(src[1]);
    dst->blue = Widen(src[2]);
}

Bool Color_RGBEqual(const RGBColorStruct* a, const RGBColorStruct* b) {
    return a->red == b->red && a->green == b->green && a->blue == b->blue;
}

// ---- Palettes ---------------------------------------------------------------------------

ColorPalette* Color_NewDefaultPalette() {
    ColorPalette* palette = NewEmptyPalette();
    if (!palette) return nullptr;
    palette->count = kColorDefaultPaletteCount;
    for (uint32_t i = 0; i < kColorDefaultPaletteCount; ++i) palette->entries[i].rgb = kDefaultPaletteColors[i];
    return palette;
}

void Color_SetCurrentPalette(ColorPalette* palette) {
    // Installing the palette that is already current must not free it. The old palette is gone
    // before the procedure below runs, so pointers into it must not be used there. Null leaves no
    // current palette.
    if (gCurrentPalette && gCurrentPalette != palette) Mem_Free(gCurrentPalette);
    gCurrentPalette = palette;
    // The colour menus keep no copy: they read the palette until the next
    // one is installed.
    if (gPaletteInstalled) gPaletteInstalled(palette);
}

void Color_SetPaletteInstalledProc(ColorPaletteInstalledProc proc) { gPaletteInstalled = proc; }

ColorPalette* Color_GetCurrentPalette() { return gCurrentPalette; }

ColorPalette* Color_CopyPalette(const ColorPalette* palette) {
    if (!palette) return nullptr;
    ColorPalette* copy = NewEmptyPalette();
    if (!copy) return nullptr;
    // The cap keeps a count larger than the table from running the copy past the end of entries.
    uint32_t count = palette->count < kColorPaletteMaxEntries ? palette->count : kColorPaletteMaxEntries;
    copy->count = count;
    std::memcpy(copy->entries, palette->entries, count * sizeof(ColorTableEntry));
    return copy;
}

ColorPalette* Color_PaletteFrom8Bit(uint32_t count, const uint8_t* entries) {
    if (count == 0 || !entries) return nullptr;
    if (count > kColorPaletteMaxEntries) count = kColorPaletteMaxEntries;
    ColorPalette* palette = NewEmptyPalette();
    if (!palette) return nullptr;
    palette->count = count;
    // Entries are four bytes apart but only the first three are read.
    for (uint32_t i = 0; i < count; ++i) Color_RGB8To16(&palette->entries[i].rgb, entries + 4 * i);
    return palette;
}

ColorPalette* Color_PaletteFrom8BitBytes(const uint8_t* bytes, size_t size) {
    if (!bytes || size < Color_PaletteBytes(0)) return nullptr;
    uint64_t stored = Bytes_GetLE32(bytes);
    // Whole entries only: 14 bytes hold the count and 2 entries, with 2 bytes left over. If the
    // stored count says 5, the smaller number, 2, is used, so reading stays inside the block. A
    // count of 0 ends as a null palette.
    uint64_t present = (size - 4) / 4;
    uint64_t count = stored < present ? stored : present;
    if (count > kColorPaletteMaxEntries) count = kColorPaletteMaxEntries;
    return Color_PaletteFrom8Bit(static_cast<uint32_t>(count), bytes + 4);
}

// With a null out nothing is written and only the size is answered, so a caller can measure first
// and then allocate. A null palette is stored as a count of 0.
size_t Color_PaletteTo8Bit(const ColorPalette* palette, uint8_t* out) {
    uint32_t count = 0;
    if (palette) count = palette->count < kColorPaletteMaxEntries ? palette->count : kColorPaletteMaxEntries;
    if (out) {
        Bytes_PutLE32(out, count);
        out += 4;
        for (uint32_t i = 0; i < count; ++i) {
            Color_RGB16To8(out, &palette->entries[i].rgb);
            out += 4;
        }
    }
    return Color_PaletteBytes(count);
}

// ---- Colour preferences -------------------------------------------------------------

void Color_SetDefaultColorPrefs(RGBColorStruct* component) {
    if (!component) return;
    // Indices run up to 14, so component must have room for at least 15 colours.
    for (const DefaultComponent& d : kDefaultComponents) component[d.index] = d.color;
}

void Color_RandomInteriorColorIn(ColorPrefStruct* colors) {
    const ColorPalette* palette = gCurrentPalette;
    // With no palette, or fewer than two entries to choose from, the interior colour stays as it
    // was. It also stays when all the tries below fail.
    if (!colors || !palette || palette->count < 2) return;
    uint32_t count = palette->count < kColorPaletteMaxEntries ? palette->count : kColorPaletteMaxEntries;
    // r = 32767 gives index count, one past the end; that draw is retried.
    for (int attempt = 0; attempt < kRandomInteriorTries; ++attempt) {
        int32_t r = Rand_Next();
        // Scales the draw to the palette: with 15 entries, r = 16383 gives 7.4998, so index 7.
        auto index = static_cast<uint32_t>(static_cast<double>(count) * r / 32767.0);
        if (index < count) {
            colors->component[kInteriorComponent] = palette->entries[index].rgb;
            return;
        }
    }
}

// ---- Colours of text styles ---------------------------------------------------------

namespace {

// t is the weight of a: 1 gives a and 0 gives b. Blending 65535 with 0 at t = 0.25 gives 16383.75,
// cut to 16383. A t outside 0 to 1 can overshoot, and converting an out-of-range float to an
// integer is undefined, hence the clamps.
uint16_t BlendChannel(uint16_t a, uint16_t b, float t) {
    float v = static_cast<float>(a) * t + static_cast<float>(b) * (1.0f - t);
    if (!(v >= 0.0f)) return 0;  // also NaN
    if (v >= 65535.0f) return 65535;
    return static_cast<uint16_t>(v);
}

}  // namespace

Bool Color_IsUndefined(const RGBColorStruct* rgb) {
    return rgb->red == kColorUndefined.red && rgb->green == kColorUndefined.green && rgb->blue == kColorUndefined.blue;
}

void Color_RGB16To8(uint8_t bytes[4], const RGBColorStruct* rgb16) {
    // Keeps the high byte without rounding, so 0x12FF becomes 0x12.
    bytes[0] = static_cast<uint8_t>(rgb16->red >> 8);
    bytes[1] = static_cast<uint8_t>(rgb16->green >> 8);
    bytes[2] = static_cast<uint8_t>(rgb16->blue >> 8);
    bytes[3] = 0;
}

void Color_Blend(const RGBColorStruct* a, const RGBColorStruct* b, RGBColorStruct* out, float t) {
    // Collected in a local so that out may be a or b.
    RGBColorStruct result;
    result.red = BlendChannel(a->red, b->red, t);
    result.green = BlendChannel(a->green, b->green, t);
    result.blue = BlendChannel(a->blue, b->blue, t);
    *out = result;
}
