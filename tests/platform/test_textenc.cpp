/*
 * Exercises the conversion of text between UTF-16 units and bytes in an encoding chosen by its row
 * index in TextEnc_Table. The two case tables run each text through the three ways of calling: a
 * null output argument only counts, a pointer to a caller's buffer writes up to a capacity, and a
 * pointer to a null pointer receives a new block that the test frees with Mem_Free. A row that
 * cannot convert falls back to ASCII and reports the text as lossy. The later tests cover short
 * buffers, refused memory, conversion from one encoding to another, the table, each byte of the
 * byte encodings, and the menu.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/mem.h"
#include "platform/textenc.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;

namespace {

using Bytes = std::vector<uint8_t>;
using Units = std::vector<UniChar>;

// Row 14 (Mac Japanese) is multi-byte: no converter, so it reads and
// writes ASCII.
constexpr int kNoConverter = 14;
// These are row indices, not platform encoding numbers: row 3 holds 0x500 and row 134 holds 0xC02,
// as the table test below checks.
constexpr int kWindowsLatin1 = 3;
constexpr int kEbcdic037 = 134;

struct DecodeCase {
    const char* what;
    int encoding;
    Bytes bytes;
    Units units;
    // Expected to be 1 when something was replaced, and also when the row fell back to ASCII, even
    // if each byte read correctly.
    Bool lossy;
};

TEST(TextEnc, DecodesBytes) {
    // Malformed UTF-8 gives one 0xFFFD for each rejected byte, not one for the sequence: the
    // truncated 0xE2 0x82 gives two, and 0xF4 0x90 0x80 0x80 gives four. Reading resumes right
    // after the rejected byte, so 0xC3 'a' keeps its 'a'.
    const DecodeCase cases[] = {
        {"ASCII in UTF-8", kTextEncUTF8, {'a', 'b', 'c'}, {'a', 'b', 'c'}, 0},
        {"two-byte sequence", kTextEncUTF8, {0xC3, 0xA9}, {0xE9}, 0},
        {"three-byte sequence", kTextEncUTF8, {0xE2, 0x82, 0xAC}, {0x20AC}, 0},
        {"four bytes make a pair", kTextEncUTF8, {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}, 0},
        {"lone continuation", kTextEncUTF8, {'a', 0x80, 'b'}, {'a', 0xFFFD, 'b'}, 1},
        {"overlong slash", kTextEncUTF8, {0xC0, 0xAF}, {0xFFFD, 0xFFFD}, 1},
        {"overlong three bytes", kTextEncUTF8, {0xE0, 0x80, 0xAF}, {0xFFFD, 0xFFFD, 0xFFFD}, 1},
        {"encoded surrogate", kTextEncUTF8, {0xED, 0xA0, 0x80}, {0xFFFD, 0xFFFD, 0xFFFD}, 1},
        {"past U+10FFFF", kTextEncUTF8, {0xF4, 0x90, 0x80, 0x80}, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, 1},
        {"bad lead byte", kTextEncUTF8, {0xF5, 'x'}, {0xFFFD, 'x'}, 1},
        {"truncated at the end", kTextEncUTF8, {'a', 0xE2, 0x82}, {'a', 0xFFFD, 0xFFFD}, 1},
        {"broken by a non-continuation", kTextEncUTF8, {0xC3, 'a'}, {0xFFFD, 'a'}, 1},
        {"empty", kTextEncUTF8, {}, {}, 0},
        {"row without a converter reads ASCII", kNoConverter, {'a', 'b'}, {'a', 'b'}, 1},
        {"high byte in ASCII", kNoConverter, {'a', 0xE9}, {'a', 0xFFFD}, 1},
        {"Mac Roman letters", kTextEncMacRoman, {'a', 0x8E, 0xA7, 0x87}, {'a', 0xE9, 0xDF, 0xE1}, 0},
        {"Mac Roman pi, euro and apple", kTextEncMacRoman, {0xB9, 0xDB, 0xF0}, {0x03C0, 0x20AC, 0xF8FF}, 0},
        {"Windows Latin 1", kWindowsLatin1, {0xE9, 0x80, 0x93}, {0xE9, 0x20AC, 0x201C}, 0},
        {"byte Windows Latin 1 leaves undefined", kWindowsLatin1, {'a', 0x81}, {'a', 0xFFFD}, 1},
        {"EBCDIC letters", kEbcdic037, {0xC1, 0x81, 0x40}, {'A', 'a', ' '}, 0},
        {"row without an encoding", 0, {'z'}, {'z'}, 1},
        {"index past the table", 135, {'z'}, {'z'}, 1},
        {"negative index", -1, {'z'}, {'z'}, 1},
    };
    for (const auto& c : cases) {
        // Neither 0 nor 1, so a call that left the flag unset would fail the comparison.
        Bool lossy = 9;
        // The count is in units, not characters: the four-byte sequence 0xF0 0x9F 0x98 0x80 counts
        // 2.
        EXPECT_EQ(TextEnc_ToUTF16(c.bytes.data(), c.bytes.size(), nullptr, 0, c.encoding, &lossy),
                  c.units.size()) << c.what;
        EXPECT_EQ(lossy, c.lossy) << c.what;

        // The spare units keep the buffer pointer non-null for the empty case and show any write
        // past the text.
        Units out(c.units.size() + 2, 0x7777);
        UniChar* buffer = out.data();
        // The capacity is exactly the text's length, so there is no room for a terminator. The
        // call must succeed without one and leave the next unit at 0x7777.
        EXPECT_EQ(TextEnc_ToUTF16(c.bytes.data(), c.bytes.size(), &buffer, c.units.size(), c.encoding,
                                  &lossy), c.units.size()) << c.what;
        EXPECT_EQ(Units(out.begin(), out.begin() + c.units.size()), c.units) << c.what;
        EXPECT_EQ(out[c.units.size()], 0x7777) << c.what;

        // With a null pointer to fill in, the capacity of 0 is no limit; the call allocates what
        // the text needs.
        UniChar* block = nullptr;
        EXPECT_EQ(TextEnc_ToUTF16(c.bytes.data(), c.bytes.size(), &block, 0, c.encoding, nullptr),
                  c.units.size()) << c.what;
        // The next lines read through the pointer, so the test stops here if it is null. The empty
        // text must yield a block too, holding just the terminator.
        ASSERT_NE(block, nullptr) << c.what;
        EXPECT_EQ(Units(block, block + c.units.size()), c.units) << c.what;
        // An allocated block ends in a zero unit that the returned count leaves out.
        EXPECT_EQ(block[c.units.size()], 0) << c.what;
        Mem_Free(block);
    }
}

// The mirror of DecodeCase. A character the encoding lacks is written as that encoding's own
// question mark, which is 0x6F in EBCDIC and '?' in the ASCII-based ones.
struct EncodeCase {
    const char* what;
    int encoding;
    Units units;
    Bytes bytes;
    Bool lossy;
};

TEST(TextEnc, EncodesUnits) {
    // Replacement goes by character: a surrogate pair a table lacks gives one '?', while a lone
    // surrogate gives one of its own and leaves its neighbour alone, so 0xD800 'a' becomes "?a".
    const EncodeCase cases[] = {
        {"ASCII in UTF-8", kTextEncUTF8, {'a', 'b'}, {'a', 'b'}, 0},
        {"two bytes", kTextEncUTF8, {0xE9}, {0xC3, 0xA9}, 0},
        {"pi", kTextEncUTF8, {0x03C0}, {0xCF, 0x80}, 0},
        {"euro", kTextEncUTF8, {0x20AC}, {0xE2, 0x82, 0xAC}, 0},
        {"a pair", kTextEncUTF8, {0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}, 0},
        {"lone high surrogate", kTextEncUTF8, {0xD800, 'a'}, {'?', 'a'}, 1},
        {"lone low surrogate", kTextEncUTF8, {'a', 0xDC00}, {'a', '?'}, 1},
        {"high surrogate at the end", kTextEncUTF8, {0xDBFF}, {'?'}, 1},
        {"unmappable in ASCII", kNoConverter, {'a', 0xE9}, {'a', '?'}, 1},
        {"Mac Roman accents and pi", kTextEncMacRoman, {0xE9, 0x03C0, 0x2264}, {0x8E, 0xB9, 0xB2}, 0},
        {"unmappable in Mac Roman", kTextEncMacRoman, {'a', 0x0416}, {'a', '?'}, 1},
        {"a pair in a byte table is one character", kTextEncMacRoman, {0xD83D, 0xDE00}, {'?'}, 1},
        {"Windows Latin 1 quotes", kWindowsLatin1, {0x201C, 0x201D}, {0x93, 0x94}, 0},
        {"EBCDIC writes its own question mark", kEbcdic037, {'A', 0x03C0}, {0xC1, 0x6F}, 1},
        {"a pair in ASCII is one character", 0, {0xD83D, 0xDE00}, {'?'}, 1},
        {"fallback alone is lossy", 0, {'a'}, {'a'}, 1},
        {"index past the table", 400, {'a'}, {'a'}, 1},
    };
    for (const auto& c : cases) {
        Bool lossy = 9;
        EXPECT_EQ(TextEnc_FromUTF16(c.units.data(), c.units.size(), nullptr, 0, c.encoding, &lossy),
                  c.bytes.size()) << c.what;
        EXPECT_EQ(lossy, c.lossy) << c.what;

        // One guard byte follows the exact capacity; it must still be 0x77 after the call.
        Bytes out(c.bytes.size() + 1, 0x77);
        uint8_t* buffer = out.data();
        EXPECT_EQ(TextEnc_FromUTF16(c.units.data(), c.units.size(), &buffer, c.bytes.size(), c.encoding,
                                    nullptr), c.bytes.size()) << c.what;
        EXPECT_EQ(Bytes(out.begin(), out.end() - 1), c.bytes) << c.what;
        EXPECT_EQ(out.back(), 0x77) << c.what;

        uint8_t* block = nullptr;
        EXPECT_EQ(TextEnc_FromUTF16(c.units.data(), c.units.size(), &block, 0, c.encoding, nullptr),
                  c.bytes.size()) << c.what;
        ASSERT_NE(block, nullptr) << c.what;
        EXPECT_EQ(Bytes(block, block + c.bytes.size()), c.bytes) << c.what;
        // For byte encodings the uncounted terminator is a single zero byte.
        EXPECT_EQ(block[c.bytes.size()], 0) << c.what;
        Mem_Free(block);
    }
}

// When the next character does not fit whole, writing stops before it, and the result is the count
// written rather than the count needed.
TEST(TextEnc, BoundedOutputNeverSplitsACharacter) {
    const Units text = {'a', 0xD83D, 0xDE00, 'b'};
    Units out(4, 0x7777);
    UniChar* units = out.data();
    const Bytes utf8 = {'a', 0xF0, 0x9F, 0x98, 0x80, 'b'};
    // After 'a' one unit of room is left, but the next character needs two, so 1 is returned and
    // out[1] stays untouched.
    EXPECT_EQ(TextEnc_ToUTF16(utf8.data(), utf8.size(), &units, 2, kTextEncUTF8, nullptr), 1u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 0x7777);
    // A non-null buffer with capacity 0 writes nothing and returns 0, not the 4 units the text
    // needs. Only a null output argument asks for the length.
    EXPECT_EQ(TextEnc_ToUTF16(utf8.data(), utf8.size(), &units, 0, kTextEncUTF8, nullptr), 0u);

    Bytes bytes(6, 0x77);
    uint8_t* b = bytes.data();
    // 'a' takes one byte and the pair four: a capacity of 4 holds just the 'a', while 5 holds both
    // and leaves out the 'b'.
    EXPECT_EQ(TextEnc_FromUTF16(text.data(), text.size(), &b, 4, kTextEncUTF8, nullptr), 1u);
    EXPECT_EQ(bytes, (Bytes{'a', 0x77, 0x77, 0x77, 0x77, 0x77}));
    EXPECT_EQ(TextEnc_FromUTF16(text.data(), text.size(), &b, 5, kTextEncUTF8, nullptr), 5u);
    // The flag describes the whole text even when only a part was written.
    const Units lossyLate = {'a', 'b', 0xE9};
    Bool lossy = 0;
    EXPECT_EQ(TextEnc_FromUTF16(lossyLate.data(), 3, &b, 1, kNoConverter, &lossy), 1u);
    EXPECT_EQ(lossy, 1);
}

TEST(TextEnc, AllocationFailureLeavesNoBlock) {
    // Stays in force until the end of the test, so the three conversions below all run without
    // memory.
    FailAllocations fail(0);
    const Bytes bytes = {'a', 'b'};
    UniChar* units = nullptr;
    // A result of 0 alone does not mean failure, since empty text gives it too; the pointer left
    // null tells the two apart.
    EXPECT_EQ(TextEnc_ToUTF16(bytes.data(), bytes.size(), &units, 0, kTextEncUTF8, nullptr), 0u);
    EXPECT_EQ(units, nullptr);
    const Units text = {'a', 'b'};
    uint8_t* block = nullptr;
    EXPECT_EQ(TextEnc_FromUTF16(text.data(), text.size(), &block, 0, kTextEncUTF8, nullptr), 0u);
    EXPECT_EQ(block, nullptr);
    uint8_t out[4];
    Bool lossy = 0;
    // The caller supplies the output, yet going from bytes to bytes still needs memory for the
    // UTF-16 step. When that is refused, nothing is written and the text is reported as lossy.
    EXPECT_EQ(TextEnc_Convert(out, 4, 0, bytes.data(), 2, kTextEncUTF8, &lossy), 0u);
    EXPECT_EQ(lossy, 1);
}

// The output, its capacity and its encoding come first, then the source, its length and its
// encoding. Capacities, lengths and results count items of their own side: units for UTF-16, bytes
// otherwise.
TEST(TextEnc, ConvertsBetweenEncodings) {
    const Units text = {'a', 0xE9};
    const Bytes utf8 = {'a', 0xC3, 0xA9};
    Bool lossy = 9;

    Units units(4, 0x7777);
    EXPECT_EQ(TextEnc_Convert(units.data(), 4, kTextEncUTF16, text.data(), 2, kTextEncUTF16, &lossy), 2u);
    EXPECT_EQ(Units(units.begin(), units.begin() + 2), text);
    EXPECT_EQ(lossy, 0);
    // Copying between equal encodings obeys the capacity as well, and a null output returns the
    // full length, here 2.
    EXPECT_EQ(TextEnc_Convert(units.data(), 1, kTextEncUTF16, text.data(), 2, kTextEncUTF16, nullptr), 1u);
    EXPECT_EQ(TextEnc_Convert(nullptr, 0, kTextEncUTF16, text.data(), 2, kTextEncUTF16, nullptr), 2u);

    // 'a' takes one byte and 0xE9 two, hence 3.
    EXPECT_EQ(TextEnc_Convert(nullptr, 0, kTextEncUTF8, text.data(), 2, kTextEncUTF16, &lossy), 3u);
    Bytes bytes(4, 0x77);
    EXPECT_EQ(TextEnc_Convert(bytes.data(), 4, kTextEncUTF8, text.data(), 2, kTextEncUTF16, &lossy), 3u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), utf8);
    EXPECT_EQ(lossy, 0);

    // The buffer still holds this same text from the first copy; refilling it makes sure the check
    // sees what the next call wrote.
    units.assign(4, 0x7777);
    EXPECT_EQ(TextEnc_Convert(units.data(), 4, kTextEncUTF16, utf8.data(), 3, kTextEncUTF8, &lossy), 2u);
    EXPECT_EQ(Units(units.begin(), units.begin() + 2), text);

    bytes.assign(4, 0x77);
    // The two bytes of the accented letter are one character, so three bytes in become two out.
    EXPECT_EQ(TextEnc_Convert(bytes.data(), 4, kNoConverter, utf8.data(), 3, kTextEncUTF8, &lossy), 2u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 2), (Bytes{'a', '?'}));
    EXPECT_EQ(lossy, 1);
    // Between two byte tables the text passes through UTF-16 unharmed.
    const Bytes roman = {'a', 0x8E, 0xD2};  // a, e acute, left double quote
    bytes.assign(4, 0x77);
    // 0xD2 reads as U+201C, which Windows Latin 1 writes as 0x93.
    EXPECT_EQ(TextEnc_Convert(bytes.data(), 4, kWindowsLatin1, roman.data(), 3, kTextEncMacRoman, &lossy), 3u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{'a', 0xE9, 0x93}));
    EXPECT_EQ(lossy, 0);
    EXPECT_EQ(TextEnc_Convert(nullptr, 0, kTextEncUTF8, utf8.data(), 3, kTextEncUTF8, &lossy), 3u);
    EXPECT_EQ(lossy, 0);
}

TEST(TextEnc, EncodingTable) {
    EXPECT_EQ(TextEnc_Table[0].platformEncoding, kTextEncPlatformNone);
    EXPECT_EQ(TextEnc_Table[kTextEncMacRoman].platformEncoding, 0u);
    EXPECT_EQ(TextEnc_Table[kTextEncMacRoman].offeredInMenu, 1);
    EXPECT_EQ(TextEnc_Table[kTextEncUTF16].platformEncoding, 0x100u);
    EXPECT_EQ(TextEnc_Table[kTextEncUTF8].platformEncoding, kTextEncPlatformUTF8);
    // A row can be marked for the menu and still have no encoding, so the mark alone does not make
    // it usable.
    EXPECT_EQ(TextEnc_Table[103].platformEncoding, kTextEncPlatformNone);
    EXPECT_EQ(TextEnc_Table[103].offeredInMenu, 1);
    EXPECT_EQ(TextEnc_Table[134].platformEncoding, 0xC02u);
    // As no row holds the ASCII value itself, TextEnc_EffectiveEncoding returning it can only mean
    // the fallback. The round trip below relies on this to recognise rows without a converter.
    for (const TextEncRow& row : TextEnc_Table) EXPECT_NE(row.platformEncoding, kTextEncPlatformASCII);
    EXPECT_EQ(TextEnc_EffectiveEncoding(kTextEncUTF8), kTextEncPlatformUTF8);
    EXPECT_EQ(TextEnc_EffectiveEncoding(kTextEncMacRoman), 0u);
    EXPECT_EQ(TextEnc_EffectiveEncoding(kWindowsLatin1), 0x500u);
    // A row without a converter and an index outside the table give the same answer.
    EXPECT_EQ(TextEnc_EffectiveEncoding(kNoConverter), kTextEncPlatformASCII);
    EXPECT_EQ(TextEnc_EffectiveEncoding(999), kTextEncPlatformASCII);
}

// Every byte a table defines reads to one unit and writes back to itself,
// or, where the table gives two bytes one unit (the Mac Arabic and Farsi
// punctuation), to the lower of the two; the rows without a converter are
// exactly the multi-byte and unknown ones.
TEST(TextEnc, ByteTablesRoundTrip) {
    int tables = 0;
    for (int index = 0; index < kTextEncRowCount; ++index) {
        // The two Unicode rows are available but have no byte table, so the loop over single bytes
        // does not apply to them.
        if (index == kTextEncUTF8 || index == kTextEncUTF16) {
            EXPECT_EQ(TextEnc_IsAvailable(index), 1);
            continue;
        }
        if (!TextEnc_IsAvailable(index)) {
            EXPECT_EQ(TextEnc_EffectiveEncoding(index), kTextEncPlatformASCII) << index;
            continue;
        }
        ++tables;
        EXPECT_EQ(TextEnc_EffectiveEncoding(index), TextEnc_Table[index].platformEncoding) << index;
        // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not
        // end.
        for (int byte = 0; byte < 256; ++byte) {
            const uint8_t in = static_cast<uint8_t>(byte);
            UniChar unit = 0;
            UniChar* out = &unit;
            Bool lossy = 0;
            ASSERT_EQ(TextEnc_ToUTF16(&in, 1, &out, 1, index, &lossy), 1u);
            // The table leaves this byte undefined, as Windows Latin 1 does 0x81. It must read as
            // 0xFFFD, and there is nothing to write back.
            if (lossy) {
                EXPECT_EQ(unit, 0xFFFD) << index << " byte " << byte;
                continue;
            }
            uint8_t back = 0;
            uint8_t* b = &back;
            ASSERT_EQ(TextEnc_FromUTF16(&unit, 1, &b, 1, index, &lossy), 1u);
            EXPECT_EQ(lossy, 0) << index << " byte " << byte;
            EXPECT_LE(back, in) << index << " byte " << byte;
            UniChar again = 0;
            // The second reading goes to its own variable, so that unit keeps the first one for
            // the comparison.
            out = &again;
            TextEnc_ToUTF16(&back, 1, &out, 1, index, nullptr);
            // The check above accepts any lower byte; this one demands that the byte written back
            // stands for the same unit.
            EXPECT_EQ(again, unit) << index << " byte " << byte;
        }
    }
    // Without a minimum, the test would pass with every row skipped as unavailable.
    EXPECT_GT(tables, 40);  // the Mac, Windows, ISO, DOS and KOI8 rows
    EXPECT_EQ(TextEnc_IsAvailable(kNoConverter), 0);
    // The last two calls use the indices just outside the table at either end.
    EXPECT_EQ(TextEnc_IsAvailable(-1), 0);
    EXPECT_EQ(TextEnc_IsAvailable(kTextEncRowCount), 0);
}

}  // namespace

namespace {

// The menu offers the rows marked for it that convert with their own
// encoding, in index order, tagged with their index.
TEST(TextEnc, TheMenuOffersTheAvailableMarkedRows) {
    // The caller owns the menu and releases it, items included, with the one Mem_Free at the end.
    TextEncMenu* menu = TextEnc_BuildMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_GT(menu->count, 10);
    // Lies below any valid index, so the first item passes. Tags that rise strictly also rule out
    // duplicates.
    int previous = -1;
    for (int i = 0; i < menu->count; ++i) {
        const TextEncMenuItem& item = menu->items[i];
        EXPECT_GT(item.tag, previous);
        previous = item.tag;
        EXPECT_TRUE(TextEnc_Table[item.tag].offeredInMenu) << item.tag;
        EXPECT_TRUE(TextEnc_IsAvailable(item.tag)) << item.tag;
        EXPECT_TRUE(item.enabled);
        // The two lookups must undo each other: position i gives the item's tag, and that tag
        // gives back i.
        EXPECT_EQ(TextEnc_EncodingForMenuIndex(i), item.tag);
        EXPECT_EQ(TextEnc_MenuIndexForEncoding(item.tag), i);
    }
    EXPECT_EQ(menu->items[0].tag, kTextEncMacRoman);
    EXPECT_STREQ(menu->items[0].title, "Mac OS Roman");
    // Row 103 is offered but has no encoding; UTF-8 is not offered.
    EXPECT_EQ(TextEnc_MenuIndexForEncoding(103), 0);
    // An encoding that is not in the menu gives position 0, the same as Mac Roman, so a result of
    // 0 does not prove that the encoding was found.
    EXPECT_EQ(TextEnc_MenuIndexForEncoding(kTextEncUTF8), 0);
    // Positions one past the end and below zero both fall back to Mac Roman, the first item.
    EXPECT_EQ(TextEnc_EncodingForMenuIndex(menu->count), kTextEncMacRoman);
    EXPECT_EQ(TextEnc_EncodingForMenuIndex(-1), kTextEncMacRoman);
    Mem_Free(menu);
}

}  // namespace
