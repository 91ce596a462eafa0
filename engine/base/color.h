// Colours: the colour palette, the default colour preferences and the small
// colour services the engine shares.
//
// One palette is current at a time; it feeds the colour menus (the shell
// rebuilds them whenever a palette is installed) and the random interior
// colours of new objects.  The palette record is a count and up to 16
// entries:
//
//     +-------+---------+---------+-- ... --+----------+
//     | count | entry 0 | entry 1 |         | entry 15 |     count <= 16
//     +-------+---------+---------+-- ... --+----------+
//
// The preferences file keeps the palette in its 8-bit form, 4 + 4 x count
// bytes: the count as a little-endian 32-bit integer, then per entry the
// high bytes of red, green and blue and a zero byte.
//
// Colour channels are 16-bit; an 8-bit channel widens by repeating its byte
// in both halves (0x80 -> 0x8080), so 255 becomes 65535 exactly.
#pragma once

#include "engine/base/types.h"

// ---- Records ----------------------------------------------------------------------

// A palette entry: a colour, or (for palettes that name colours by number) a
// palette index.  The palettes made here hold colours.
union ColorTableEntry {
    uint32_t paletteIndex;
    RGBColorStruct rgb;
};

inline constexpr uint32_t kColorPaletteMaxEntries = 16;
inline constexpr uint32_t kColorDefaultPaletteCount = 15;

// Owned by whoever holds it; the current palette is owned by this module.
// Entries from count on are zero.
struct ColorPalette {
    uint32_t count;  // 0..16
    ColorTableEntry entries[kColorPaletteMaxEntries];
};

// Bytes of the 8-bit form of a palette of count entries.
inline constexpr size_t Color_PaletteBytes(uint32_t count) { return 4 + 4 * static_cast<size_t>(count); }

// ---- Colour services ----------------------------------------------------------------

// Widens red, green, blue bytes into dst: each byte fills both halves of
// its channel.
void Color_RGB8To16(RGBColorStruct* dst, const uint8_t src[3]);

// Equal red, green and blue.
Bool Color_RGBEqual(const RGBColorStruct* a, const RGBColorStruct* b);
inline Bool Color_RGBEqual(const RGBColorStruct& a, const RGBColorStruct& b) { return Color_RGBEqual(&a, &b); }

// ---- Palettes ---------------------------------------------------------------------------

// A new palette of the 15 default colours; NULL when memory is short.
ColorPalette* Color_NewDefaultPalette();

// Installs palette (or none) as the current palette, taking ownership, and
// tells the procedure registered for it (the colour menus rebuild).  The
// previous palette is freed when it is not the one installed.
void Color_SetCurrentPalette(ColorPalette* palette);

// Called with each palette installed (or null); the platform registers the
// rebuild of the colour menus once at start.  Null: nobody is told.
using ColorPaletteInstalledProc = void (*)(const ColorPalette* palette);
void Color_SetPaletteInstalledProc(ColorPaletteInstalledProc proc);

ColorPalette* Color_GetCurrentPalette();

// A copy the caller owns; NULL for no palette or when memory is short.
ColorPalette* Color_CopyPalette(const ColorPalette* palette);

// A palette of the first min(count, 16) entries of the 8-bit form's entry
// bytes (4 a colour: red, green, blue, unused); NULL when count is 0 or
// memory is short.  entries must hold 4 x min(count, 16) bytes.
ColorPalette* Color_PaletteFrom8Bit(uint32_t count, const uint8_t* entries);

// The same from a whole 8-bit form read from outside (the preferences
// file): the stored count is trusted only as far as size holds entries.
// NULL when no entry is present or memory is short.
ColorPalette* Color_PaletteFrom8BitBytes(const uint8_t* bytes, size_t size);

// Writes the 8-bit form of palette to out (when given; it must hold
// Color_PaletteBytes(count) bytes) and answers its size in bytes.
size_t Color_PaletteTo8Bit(const ColorPalette* palette, uint8_t* out);

// ---- Colour preferences -------------------------------------------------------------
//
// Every sketch keeps one record of colour preferences (with its other
// preferences, engine/commands/prefs.h); component 3 colours interiors.

inline constexpr int kColorComponentCount = 15;

struct ColorPrefStruct {
    RGBColorStruct component[kColorComponentCount];
    int32_t fadeTracesSpeed;  // a negative value keeps the speed while fading is off
    uint8_t updateColorPrefsWhenApplyingNewObjectColors;
    uint8_t randomInteriorColors;
};

// Fills the default colour-preference components (kColorComponentCount of
// them); components 9 and 11 keep the value they have.
void Color_SetDefaultColorPrefs(RGBColorStruct* component);

// With a current palette of two entries or more, sets component 3
// (interiors) of the record to a random palette colour (no record:
// nothing).  New objects take the current sketch's record.
void Color_RandomInteriorColorIn(ColorPrefStruct* colors);

// The colour that stands for "no colour" in text styles.
inline constexpr RGBColorStruct kColorUndefined = {0, 0, 1};

// {0, 0, 1}.
Bool Color_IsUndefined(const RGBColorStruct* rgb);

// bytes = {red high byte, green high byte, blue high byte, 0}.
void Color_RGB16To8(uint8_t bytes[4], const RGBColorStruct* rgb16);

// out = a * t + b * (1 - t) per channel in single precision, truncated
// toward zero (and held within 0..65535 when t lies outside 0..1).
void Color_Blend(const RGBColorStruct* a, const RGBColorStruct* b, RGBColorStruct* out, float t);

// The object beneath a chain of parametric-colour wrappers (relation 89),
// or null when the object is no such wrapper.  Until colourizing is in, no
// object is.
GObjRef Color_GetParametricBase(GObjRef obj);
