/*
 * Converts text between UTF-16 and the encodings named by a row index, and builds the menu that
 * offers those rows. ConverterFor turns an index into one of three converters, and DecodePass or
 * EncodePass then runs it: once without a destination to measure, and again to write when the
 * caller wants output. TextEnc_Convert picks the direction and joins the two for 8-bit to 8-bit
 * text. Loss is gathered in a flag that the passes only ever raise, so each public conversion
 * starts it at false. The only state kept between calls is the set of reverse tables, built on
 * first use and constant afterwards.
 */
#include "platform/textenc.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/mem.h"
#include "engine/base/ustr.h"

// One row a line, by index; a trailing star in the menu column means the
// encoding menu offers the row.
const TextEncRow TextEnc_Table[kTextEncRowCount] = {
    {kTextEncPlatformNone, 0},  // 0
    {kTextEncPlatformNone, 0},  // 1
    {0x0, 1},  // 2
    {0x500, 1},  // 3
    {0x7, 1},  // 4
    {0x502, 1},  // 5
    {kTextEncPlatformNone, 0},  // 6
    {kTextEncPlatformNone, 0},  // 7
    {0x100, 0},  // 8
    {0x8000100, 0},  // 9
    {0x41D, 1},  // 10
    {0x422, 1},  // 11
    {0x412, 1},  // 12
    {0x503, 1},  // 13
    {0x1, 1},  // 14
    {0x2, 1},  // 15
    {0x3, 1},  // 16
    {0x4, 1},  // 17
    {0x5, 1},  // 18
    {0x6, 1},  // 19
    {0x9, 1},  // 20
    {0xA, 1},  // 21
    {0xB, 1},  // 22
    {0xC, 0},  // 23
    {0xD, 0},  // 24
    {0xE, 0},  // 25
    {0xF, 0},  // 26
    {0x10, 0},  // 27
    {0x11, 0},  // 28
    {0x12, 0},  // 29
    {0x13, 0},  // 30
    {0x14, 0},  // 31
    {0x15, 1},  // 32
    {0x16, 0},  // 33
    {0x17, 0},  // 34
    {0x18, 0},  // 35
    {0x19, 1},  // 36
    {0x1A, 0},  // 37
    {0x1B, 0},  // 38
    {0x1C, 0},  // 39
    {0x1D, 1},  // 40
    {0x1E, 0},  // 41
    {0x1F, 0},  // 42
    {0x21, 0},  // 43
    {0x22, 0},  // 44
    {0x23, 1},  // 45
    {0x24, 1},  // 46
    {0x25, 1},  // 47
    {0x26, 1},  // 48
    {0x27, 0},  // 49
    {0x28, 0},  // 50
    {kTextEncPlatformNone, 0},  // 51
    {kTextEncPlatformNone, 0},  // 52
    {kTextEncPlatformNone, 0},  // 53
    {0x8C, 1},  // 54
    {0xEC, 0},  // 55
    {0xFC, 0},  // 56
    {0x201, 0},  // 57
    {0x202, 0},  // 58
    {0x203, 0},  // 59
    {0x204, 0},  // 60
    {0x205, 0},  // 61
    {0x206, 0},  // 62
    {0x207, 0},  // 63
    {0x208, 0},  // 64
    {0x209, 0},  // 65
    {0x20A, 0},  // 66
    {0x20D, 0},  // 67
    {0x20E, 0},  // 68
    {0x20F, 0},  // 69
    {0x210, 0},  // 70
    {0x400, 1},  // 71
    {0x405, 1},  // 72
    {0x406, 1},  // 73
    {0x410, 1},  // 74
    {0x411, 1},  // 75
    {0x413, 1},  // 76
    {0x414, 1},  // 77
    {0x415, 1},  // 78
    {0x416, 1},  // 79
    {0x417, 1},  // 80
    {0x418, 1},  // 81
    {0x419, 1},  // 82
    {0x41A, 1},  // 83
    {0x41B, 1},  // 84
    {0x41C, 1},  // 85
    {0x420, 1},  // 86
    {0x421, 1},  // 87
    {0x423, 1},  // 88
    {0x501, 1},  // 89
    {0x504, 1},  // 90
    {0x505, 1},  // 91
    {0x506, 1},  // 92
    {0x507, 1},  // 93
    {0x508, 1},  // 94
    {0x510, 1},  // 95
    {0x601, 0},  // 96
    {0x620, 0},  // 97
    {0x621, 0},  // 98
    {0x622, 1},  // 99
    {0x623, 1},  // 100
    {0x624, 0},  // 101
    {0x628, 1},  // 102
    {kTextEncPlatformNone, 1},  // 103
    {0x630, 1},  // 104
    {0x631, 0},  // 105
    {0x632, 1},  // 106
    {0x640, 0},  // 107
    {0x641, 0},  // 108
    {0x651, 0},  // 109
    {0x652, 0},  // 110
    {0x653, 0},  // 111
    {0x820, 0},  // 112
    {0x821, 0},  // 113
    {0x822, 0},  // 114
    {0x823, 0},  // 115
    {0x830, 0},  // 116
    {0x831, 0},  // 117
    {0x840, 1},  // 118
    {0x920, 1},  // 119
    {0x930, 0},  // 120
    {0x931, 0},  // 121
    {0x940, 0},  // 122
    {0xA01, 0},  // 123
    {0xA02, 1},  // 124
    {0xA03, 0},  // 125
    {0xA05, 1},  // 126
    {0xA06, 0},  // 127
    {0xA07, 0},  // 128
    {0xA08, 1},  // 129
    {0xA09, 0},  // 130
    {0xB01, 0},  // 131
    {0xB02, 0},  // 132
    {0xC01, 0},  // 133
    {0xC02, 0},  // 134
};

namespace {

#include "platform/textenc_sbcs.inc"

constexpr size_t kSbcsCount = sizeof(kSbcsTables) / sizeof(kSbcsTables[0]);
// Marks a byte that has no character in its table. U+FFFF is a Unicode noncharacter, so the mark
// cannot be mistaken for real text.
constexpr uint16_t kSbcsUndefined = 0xFFFF;

// The converters this layer provides: UTF-8, the single-byte tables and
// ASCII.  Every row with none of its own reads and writes ASCII and reports
// the fallback through the lossy flag.
struct Converter {
    enum Kind { kUTF8, kTable, kASCII } kind;
    size_t table;  // kTable: index into kSbcsTables
};

// Searches in order for the table that carries a platform constant; null means no converter is
// provided for it. index may be null, and is left untouched when nothing matches.
const SbcsTable* TableFor(uint32_t platformEncoding, size_t* index) {
    for (size_t i = 0; i < kSbcsCount; ++i) {
        if (kSbcsTables[i].platformEncoding == platformEncoding) {
            if (index) *index = i;
            return &kSbcsTables[i];
        }
    }
    return nullptr;
}

// Chooses the converter for a row index, which may be any int: one outside the table ends at the
// ASCII fallback. lossy is raised on that fallback and otherwise left as it was, so the caller
// must set it beforehand.
Converter ConverterFor(int encodingIndex, bool& lossy) {
    if (encodingIndex == kTextEncUTF8) return {Converter::kUTF8, 0};
    if (encodingIndex >= 0 && encodingIndex < kTextEncRowCount) {
        const uint32_t platform = TextEnc_Table[encodingIndex].platformEncoding;
        size_t index = 0;
        // The test is against kTextEncPlatformNone and not against zero, because zero is a real
        // constant: row 2, Mac Roman, has platform encoding 0x0.
        if (platform != kTextEncPlatformNone && TableFor(platform, &index)) return {Converter::kTable, index};
    }
    lossy = true;
    return {Converter::kASCII, 0};
}

// The UTF-16 unit to byte direction of every table: (unit, byte) pairs in
// unit order, built once; where two bytes stand for one unit the lower
// byte wins.
struct ReversePair {
    uint16_t unit;
    uint8_t byte;
};

// Room for all 256 bytes of an encoding; only the first count pairs are filled, as bytes without a
// character are left out.
struct ReverseTable {
    ReversePair pairs[256];
    size_t count;
};

// Gives the reverse table for an index below kSbcsCount, which is not checked. The first call
// builds the tables for all encodings together; the initialization of a local static runs once
// even if several threads arrive at the same time.
const ReverseTable& Reverse(size_t table) {
    static const std::vector<ReverseTable> all = [] {
        std::vector<ReverseTable> built(kSbcsCount);
        for (size_t t = 0; t < kSbcsCount; ++t) {
            ReverseTable& r = built[t];
            r.count = 0;
            for (int b = 0; b < 256; ++b) {
                const uint16_t u = kSbcsTables[t].units[b];
                // Skipping undefined bytes keeps 0xFFFF out of the pairs, so encoding U+FFFF finds
                // no match instead of yielding an undefined byte.
                if (u != kSbcsUndefined) r.pairs[r.count++] = {u, static_cast<uint8_t>(b)};
            }
            // The pairs were added in rising byte order, and a stable sort keeps that order among
            // equal units. The lower_bound in TableByte lands on the first of them, which is what
            // makes the lower byte win; a plain sort would not promise it.
            std::stable_sort(r.pairs, r.pairs + r.count,
                             [](const ReversePair& a, const ReversePair& b) { return a.unit < b.unit; });
        }
        return built;
    }();
    return all[table];
}

// The byte of a unit in a table, or false when the encoding lacks it.
bool TableByte(size_t table, uint32_t cp, uint8_t& out) {
    // The tables hold 16-bit units, so a character that came from a surrogate pair can never be in
    // one.
    if (cp > 0xFFFF) return false;
    const ReverseTable& r = Reverse(table);
    const ReversePair* end = r.pairs + r.count;
    const ReversePair* at = std::lower_bound(r.pairs, end, cp, [](const ReversePair& p, uint32_t u) { return p.unit < u; });
    // lower_bound gives the first unit not below cp, which may be a larger one, so equality still
    // has to be checked. On failure out is not written.
    if (at == end || at->unit != cp) return false;
    out = at->byte;
    return true;
}

constexpr uint32_t kReplacement = 0xFFFD;

// One decoding pass: dest null measures the whole text; otherwise at most
// limit units are written and a pair that does not fit whole ends the pass.
// The single-byte encodings and ASCII only ever give one unit a byte.
size_t DecodePass(const uint8_t* bytes, size_t count, Converter converter, UniChar* dest,
                  size_t limit, bool& lossy) {
    if (converter.kind == Converter::kUTF8) {
        Bool bad = 0;
        // The decoder gets the same null destination or limit as this pass, and its error flag is
        // merged in, so that loss found earlier is not cleared.
        const size_t written = UStr_FromUTF8(dest, limit, bytes, count, &bad);
        if (bad) lossy = true;
        return written;
    }
    size_t written = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t cp;
        if (converter.kind == Converter::kTable) {
            cp = kSbcsTables[converter.table].units[bytes[i]];
            if (cp == kSbcsUndefined) {
                cp = kReplacement;
                lossy = true;
            }
        } else {
            cp = bytes[i];
            if (cp >= 0x80) {
                cp = kReplacement;
                lossy = true;
            }
        }
        if (dest) {
            // Checked only when writing, since the measuring call passes a limit of 0 and would
            // otherwise stop at once.
            if (written == limit) break;
            dest[written] = static_cast<UniChar>(cp);
        }
        ++written;
    }
    return written;
}

// One encoding pass, on the same terms as DecodePass.
size_t EncodePass(const UniChar* text, size_t units, Converter converter, uint8_t* dest,
                  size_t limit, bool& lossy) {
    size_t written = 0;
    for (size_t i = 0; i < units; ++i) {
        uint32_t cp = text[i];
        // The bound on i + 1 comes before the read of the next unit, so a high surrogate at the
        // very end of the text is handled as a lone one below.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits above the base 0x10000. For D83D DE00: 0x3D << 10 is
            // 0xF400, plus 0x200 and 0x10000 gives 0x1F600, which the four-byte branch below
            // writes as F0 9F 98 80. The extra step of i consumes the second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Replaced before any converter sees it, so UTF-8 output never contains an encoded
            // surrogate.
            cp = '?';  // a lone surrogate names no character
            lossy = true;
        }
        uint8_t b[4];
        size_t n;
        if (converter.kind == Converter::kTable) {
            if (!TableByte(converter.table, cp, b[0])) {
                // The encoding's own question mark (EBCDIC has it elsewhere).
                if (!TableByte(converter.table, '?', b[0])) b[0] = '?';
                lossy = true;
            }
            n = 1;
        } else if (converter.kind == Converter::kASCII) {
            if (cp >= 0x80) {
                cp = '?';
                lossy = true;
            }
            b[0] = static_cast<uint8_t>(cp);
            n = 1;
        } else if (cp < 0x80) {
            b[0] = static_cast<uint8_t>(cp);
            n = 1;
        } else if (cp < 0x800) {
            // Two bytes carry 5 + 6 bits: U+00E9 becomes C3 A9.
            b[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
            b[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            n = 2;
        } else if (cp < 0x10000) {
            // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC.
            b[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
            b[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            b[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            n = 3;
        } else {
            b[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
            b[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            b[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            b[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            n = 4;
        }
        if (dest) {
            // written never exceeds limit, so the subtraction cannot wrap. Stopping before the
            // copy keeps a multi-byte sequence whole: with 2 bytes left, a 3-byte character ends
            // the pass and those 2 bytes stay unused.
            if (limit - written < n) break;
            std::memcpy(dest + written, b, n);
        }
        written += n;
    }
    return written;
}

}  // namespace

// Asks ConverterFor, as the conversions do, so the answer cannot drift from what they use. The
// fallback flag is needed only for the call; the kind already tells the same.
uint32_t TextEnc_EffectiveEncoding(int encodingIndex) {
    bool fallback = false;
    const Converter converter = ConverterFor(encodingIndex, fallback);
    switch (converter.kind) {
        case Converter::kUTF8: return kTextEncPlatformUTF8;
        case Converter::kTable: return kSbcsTables[converter.table].platformEncoding;
        case Converter::kASCII: break;
    }
    return kTextEncPlatformASCII;
}

Bool TextEnc_IsAvailable(int encodingIndex) {
    // UTF-16 is named here because ConverterFor has no kind for it: TextEnc_Convert handles it by
    // choosing a direction.
    if (encodingIndex == kTextEncUTF16 || encodingIndex == kTextEncUTF8) return 1;
    bool fallback = false;
    return ConverterFor(encodingIndex, fallback).kind == Converter::kTable ? 1 : 0;
}

size_t TextEnc_ToUTF16(const uint8_t* bytes, size_t count, UniChar** outPtr, size_t maxOut,
                       int encodingIndex, Bool* lossyOut) {
    bool lossy = false;
    const Converter converter = ConverterFor(encodingIndex, lossy);
    if (!bytes) count = 0;
    // The measuring pass sees the whole text, so the flag does too.
    size_t total = DecodePass(bytes, count, converter, nullptr, 0, lossy);
    if (outPtr) {
        if (!*outPtr) {
            // The extra unit holds the terminator, so even an empty text gets a block. A null
            // *outPtr after the call therefore means a failed allocation and not an empty result.
            auto* block = static_cast<UniChar*>(Mem_Allocate((total + 1) * sizeof(UniChar), 0));
            if (!block) {
                total = 0;
            } else {
                // The limit is exactly the measured length, so this pass must see the same bytes
                // and converter as the first for the text to fit whole.
                DecodePass(bytes, count, converter, block, total, lossy);
                block[total] = 0;
                *outPtr = block;
            }
        } else {
            // The answer changes from the full length to what fitted, while lossy keeps the
            // findings of the measuring pass, including those beyond the cut.
            total = DecodePass(bytes, count, converter, *outPtr, maxOut, lossy);
        }
    }
    if (lossyOut) *lossyOut = lossy ? 1 : 0;
    return total;
}

size_t TextEnc_FromUTF16(const UniChar* text, size_t units, uint8_t** outPtr, size_t maxOut,
                         int encodingIndex, Bool* lossyOut) {
    bool lossy = false;
    const Converter converter = ConverterFor(encodingIndex, lossy);
    if (!text) units = 0;
    size_t total = EncodePass(text, units, converter, nullptr, 0, lossy);
    if (outPtr) {
        if (!*outPtr) {
            // Here the terminator is a single byte, whatever the encoding; it is not counted in
            // the answer.
            auto* block = static_cast<uint8_t*>(Mem_Allocate(total + 1, 0));
            if (!block) {
                total = 0;
            } else {
                EncodePass(text, units, converter, block, total, lossy);
                block[total] = 0;
                *outPtr = block;
            }
        } else {
            total = EncodePass(text, units, converter, *outPtr, maxOut, lossy);
        }
    }
    if (lossyOut) *lossyOut = lossy ? 1 : 0;
    return total;
}

size_t TextEnc_Convert(void* dest, size_t destCapacity, int destEncoding, const void* source,
                       size_t count, int sourceEncoding, Bool* lossyOut) {
    // Cleared first because the plain UTF-16 copy below returns without touching it.
    if (lossyOut) *lossyOut = 0;
    if (!source) count = 0;
    if (sourceEncoding == kTextEncUTF16 && destEncoding == kTextEncUTF16) {
        if (!dest) return count;
        const size_t n = count < destCapacity ? count : destCapacity;
        // destCapacity counts units, hence the multiplication. memcpy requires that source and
        // destination do not overlap, and skipping n == 0 keeps a null source away from it.
        if (n) std::memcpy(dest, source, n * sizeof(UniChar));
        return n;
    }
    if (destEncoding == kTextEncUTF16) {
        auto* out = static_cast<UniChar*>(dest);
        // out is not null whenever its address is passed, so the callee writes into the caller's
        // buffer and never takes its allocating branch.
        return TextEnc_ToUTF16(static_cast<const uint8_t*>(source), count, dest ? &out : nullptr,
                               destCapacity, sourceEncoding, lossyOut);
    }
    if (sourceEncoding == kTextEncUTF16) {
        auto* out = static_cast<uint8_t*>(dest);
        return TextEnc_FromUTF16(static_cast<const UniChar*>(source), count, dest ? &out : nullptr,
                                 destCapacity, destEncoding, lossyOut);
    }
    // Between two 8-bit encodings the text passes through UTF-16.
    Bool lossyIn = 0;
    UniChar* middle = nullptr;
    const size_t units = TextEnc_ToUTF16(static_cast<const uint8_t*>(source), count, &middle, 0,
                                         sourceEncoding, &lossyIn);
    // An empty source still yields a block, so null can only mean that memory ran out.
    if (!middle) {
        if (lossyOut) *lossyOut = 1;
        return 0;
    }
    auto* out = static_cast<uint8_t*>(dest);
    Bool lossyOutPart = 0;
    const size_t produced = TextEnc_FromUTF16(middle, units, dest ? &out : nullptr, destCapacity,
                                              destEncoding, &lossyOutPart);
    Mem_Free(middle);
    // Either half can lose something: a bad source byte shows up in the first flag, a character
    // the destination lacks in the second.
    if (lossyOut) *lossyOut = (lossyIn || lossyOutPart) ? 1 : 0;
    return produced;
}

// ---- The encoding menu ------------------------------------------------------------

namespace {

// The items of the menu into menu (not allocated): the same for every call.
void FillMenu(TextEncMenu* menu) {
    // Set here because two of the callers pass an uninitialized menu on the stack; items past
    // count stay unset and must not be read.
    menu->count = 0;
    for (int index = 0; index < kTextEncRowCount; ++index) {
        // Skipped rows make menu positions differ from row indices, which is why each item carries
        // a tag. Row 103, for example, is marked as offered but has no platform encoding, so it is
        // left out; rows 8 and 9 are available but not offered.
        if (!TextEnc_Table[index].offeredInMenu || !TextEnc_IsAvailable(index)) continue;
        bool fallback = false;
        const Converter converter = ConverterFor(index, fallback);
        const char* name = converter.kind == Converter::kTable ? kSbcsTables[converter.table].name : nullptr;
        menu->items[menu->count++] = {index, name ? Bool{1} : Bool{0}, name ? name : "?"};
    }
}

}  // namespace

TextEncMenu* TextEnc_BuildMenu() {
    auto* menu = static_cast<TextEncMenu*>(Mem_Allocate(sizeof(TextEncMenu), kMemZeroFill));
    if (menu) FillMenu(menu);
    return menu;
}

// Rebuilds the menu instead of reading the caller's, which works because its content depends on
// constant tables alone. A negative position gives Mac Roman as well.
int TextEnc_EncodingForMenuIndex(int position) {
    TextEncMenu menu;
    FillMenu(&menu);
    return position >= 0 && position < menu.count ? menu.items[position].tag : kTextEncMacRoman;
}

int TextEnc_MenuIndexForEncoding(int encodingIndex) {
    TextEncMenu menu;
    FillMenu(&menu);
    // Position 0 is also a valid answer, so a caller cannot tell "first item" from "not in the
    // menu": UTF-8, index 9, is never offered and gives 0.
    int found = 0;
    for (int i = 0; i < menu.count; ++i)
        if (menu.items[i].tag == encodingIndex) found = i;
    return found;
}
