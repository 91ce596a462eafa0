// The stored parameter record of transformed images in documents, in the
// full and the compact form (see xform.h), and the record of relation 89.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/base/bytes.h"
#include "engine/base/constants.h"
#include "engine/base/mem.h"
#include "engine/base/units.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/documents/codec.h"
#include "engine/objects/xform.h"

namespace {

// Both document forms and the snapshot start with four bytes: the compact form has a relation
// byte, a length byte and a zero u16, the others two u16 with the relation first.
constexpr uint32_t kHeaderBytes = 4;
constexpr uint32_t kMostWords = 8;  // no layout keeps more
// Three doubles and a u32 unit, 28 bytes, where memory takes four 8-byte words. A full distance is
// likewise two doubles and a unit, 20 bytes against three words.
constexpr uint32_t kFullAngleBytes = 28;
constexpr uint32_t kFullDistanceBytes = 20;
// The compact form keeps only two doubles of an angle and one of a distance; the remaining words
// are worked out again on reading.
constexpr uint32_t kCompactAngleBytes = 16;
constexpr uint32_t kCompactDistanceBytes = 8;
constexpr uint32_t kRatioBytes = 8;
constexpr int32_t kLastUnit = 2;  // units 0..2 of angles and of distances
constexpr TnqErr kErrUnknownRelation = 12;

// Colorize: {u32 mode, f64 start, f64 end} in documents, three words in memory.
constexpr uint32_t kColorizeArchiveBytes = 20;
constexpr uint32_t kColorizeMemoryBytes = 24;

double GetDouble(const uint8_t* p) {
    double v;
    Codec_GetDoubles(&v, p, 1);
    return v;
}
void PutDouble(uint8_t* p, double v) { Codec_PutDoubles(p, &v, 1); }

// A unit kept in a word as an integer.
double UnitWord(uint32_t unit) {
    // The integer sits in the low bits of the word, so the word is not a usable number as a
    // double: a cast or arithmetic on it would lose the unit. It must go back through WordUnit.
    const uint64_t bits = unit;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
uint32_t WordUnit(double word) {
    uint64_t bits;
    std::memcpy(&bits, &word, sizeof bits);
    return static_cast<uint32_t>(bits);
}

// Live records and snapshots are never compact, whatever version their side carries.
Bool IsCompact(const CodecSide& side) { return side.kind == kCodecArchive && side.version.formatVersion == 1; }

// Counts 8 bytes for each word in both forms. In the full form this is more than the packed fields
// fill: a layout of one angle in 4 words is stored as 36 bytes, of which the header and fields use
// 32.
uint32_t StoredBytes(const XformParamRow& row, Bool compact) {
    return kHeaderBytes + 8u * (compact ? row.compactWords : row.fullWords);
}

// The bytes the full form's packed fields take (shorter than the declared
// length by 4 for each angle and distance field).
uint32_t FullFieldBytes(const XformParamRow& row) {
    uint32_t n = 0;
    if (row.sourceMask & kXformStoredAngle) n += kFullAngleBytes;
    if (row.sourceMask & kXformStoredFirstDistance) n += kFullDistanceBytes;
    if (row.sourceMask & kXformStoredSecondDistance) n += kFullDistanceBytes;
    if (row.sourceMask & kXformStoredRatio) n += kRatioBytes;
    return n;
}

// The vertical component of a rectangular vector is stored negated in the
// compact form (rows 1 and 3 keep it as their second distance).
Bool NegatesSecondDistance(uint32_t layoutRow) { return layoutRow == 1 || layoutRow == 3; }

// Memory words -> document fields at out (room for the stored bytes).
void WriteFields(uint8_t* out, const double* words, uint32_t layoutRow, Bool compact) {
    const XformParamRow& row = XformParamTable[layoutRow];
    // Clears the whole area first, because the packed full fields end before the stored length
    // does and the tail would otherwise keep whatever the buffer held.
    std::memset(out, 0, StoredBytes(row, compact) - kHeaderBytes);
    double* memory = const_cast<double*>(words);
    if (row.sourceMask & kXformStoredAngle)
        compact ? Xform_ConvertCompactAngle(&out, &memory, 1) : Xform_ConvertAngleRecord(&out, &memory, 1);
    // Each converter moves both cursors past its field, so the order angle, first distance, second
    // distance, ratio is the layout itself and must be the same in ReadFields.
    for (uint64_t distance : {kXformStoredFirstDistance, kXformStoredSecondDistance}) {
        if (!(row.sourceMask & distance)) continue;
        if (compact)
            Xform_ConvertCompactDistance(&out, &memory, 1, kXformDocumentResolution,
                                         distance == kXformStoredSecondDistance && NegatesSecondDistance(layoutRow));
        else
            Xform_ConvertDistanceRecord(&out, &memory, 1);
    }
    if (row.sourceMask & kXformStoredRatio) PutDouble(out, *memory);
}

// Document fields -> memory words; 39 for a unit no document holds.
TnqErr ReadFields(const uint8_t* in, double* words, uint32_t layoutRow, Bool compact) {
    const XformParamRow& row = XformParamTable[layoutRow];
    auto* cursor = const_cast<uint8_t*>(in);
    double* memory = words;
    if (row.sourceMask & kXformStoredAngle) {
        if (compact) {
            Xform_ConvertCompactAngle(&cursor, &memory, 0);
        } else {
            Xform_ConvertAngleRecord(&cursor, &memory, 0);
            // The converter has already moved the cursor on, so memory[-1] is the unit word it has
            // just filled. The unsigned comparison also rejects units stored as negative numbers.
            if (WordUnit(memory[-1]) > static_cast<uint32_t>(kLastUnit)) return kCodecErrDamaged;
        }
    }
    for (uint64_t distance : {kXformStoredFirstDistance, kXformStoredSecondDistance}) {
        if (!(row.sourceMask & distance)) continue;
        if (compact) {
            Xform_ConvertCompactDistance(&cursor, &memory, 0, kXformDocumentResolution,
                                         distance == kXformStoredSecondDistance && NegatesSecondDistance(layoutRow));
        } else {
            // Tested before the conversion, unlike the angle's unit, because the distance
            // converter uses the unit at once to work out pixels.
            if (Bytes_GetLE32(cursor + 16) > static_cast<uint32_t>(kLastUnit)) return kCodecErrDamaged;
            Xform_ConvertDistanceRecord(&cursor, &memory, 0);
        }
    }
    if (row.sourceMask & kXformStoredRatio) *memory = GetDouble(cursor);
    return 0;
}

// The stored record at a buffer source into words: the header's relation
// must be this layout's, and the record long enough for it (the compact
// length byte included) before a field is read.
TnqErr ParseArchive(const CodecSide& source, uint32_t layoutRow, double* words, uint32_t* relationOut,
                    uint64_t* consumedOut) {
    // Works through its own reader and leaves the side where it is; the caller moves the side by
    // the consumed count once everything has succeeded.
    const XformParamRow& row = XformParamTable[layoutRow];
    const Bool compact = IsCompact(source);
    CodecReader reader;
    Codec_ReaderFromSide(&reader, &source);
    uint32_t code = 0;
    uint64_t declared = 0;
    if (compact) {
        uint8_t relation = 0, length = 0;
        uint16_t zero = 0;
        Codec_ReadU8(&reader, &relation);
        Codec_ReadU8(&reader, &length);
        Codec_ReadU16(&reader, &zero);
        code = relation;
        declared = length;
        // A length byte larger than the layout needs is accepted and the surplus skipped. The
        // lower limit also keeps the subtraction of the header size below from wrapping round.
        if (reader.error || declared < StoredBytes(row, 1)) return kCodecErrDamaged;
    } else {
        uint16_t relation = 0, kind = 0;
        Codec_ReadU16(&reader, &relation);
        Codec_ReadU16(&reader, &kind);
        code = relation;
        // The full header has no length, so the size comes from the layout. Only the packed fields
        // must be present, but the consumed count covers the whole stored length: for one angle in
        // 4 words, 32 bytes are required and 36 are passed over.
        declared = kHeaderBytes + FullFieldBytes(row);
        if (reader.error) return kCodecErrDamaged;
    }
    const uint32_t relation = Construct_ConstraintFromStoredCode(code);
    if (relation == kConstraintUnknown) return kErrUnknownRelation;
    uint32_t layout = 0;
    // A known relation that belongs to another layout counts as damage, since its fields would be
    // read at the wrong places; an unknown one has its own error above.
    if (!Xform_LayoutRow(relation, &layout) || layout != layoutRow) return kCodecErrDamaged;
    const uint64_t fields = declared - kHeaderBytes;
    const uint8_t* data = Codec_ReadSpan(&reader, fields);
    if (!data) return kCodecErrDamaged;
    if (TnqErr err = ReadFields(data, words, layoutRow, compact)) return err;
    *relationOut = relation;
    *consumedOut = compact ? declared : std::max<uint64_t>(declared, StoredBytes(row, 0));
    return 0;
}

// Writes StoredBytes bytes without looking at the room, so the caller must have checked it.
void WriteArchive(uint8_t* out, const double* words, uint32_t relation, uint32_t layoutRow, Bool compact) {
    const XformParamRow& row = XformParamTable[layoutRow];
    const uint32_t code = Construct_ConstraintToStoredCode(relation);
    if (compact) {
        out[0] = static_cast<uint8_t>(code);
        // The length includes the header, as ParseArchive expects: two compact words give 4 + 16 =
        // 20. With at most 8 words it reaches 68 and fits the byte.
        out[1] = static_cast<uint8_t>(StoredBytes(row, 1));
        out[2] = out[3] = 0;
    } else {
        Bytes_PutLE16(out, static_cast<uint16_t>(code));
        Bytes_PutLE16(out + 2, 0);
    }
    WriteFields(out + kHeaderBytes, words, layoutRow, compact);
}

void Advance(CodecSide* side, uint64_t n) {
    // A live record is not a byte stream and has no position to move. For the others the step
    // stops at the end of the buffer, which matters when a full record ends right after its packed
    // fields.
    if (side->kind == kCodecLiveRecord) return;
    const uint64_t room = Codec_SideRemaining(side);
    side->cursor += n < room ? n : room;
}

}  // namespace

// ---- Field converters -------------------------------------------------------------------------------

void Xform_ConvertAngleRecord(uint8_t** document, double** memory, Bool toDocument) {
    uint8_t* d = *document;
    double* m = *memory;
    if (toDocument) {
        for (int i = 0; i < 3; ++i) PutDouble(d + 8 * i, m[i]);
        Bytes_PutLE32(d + 24, WordUnit(m[3]));
    } else {
        for (int i = 0; i < 3; ++i) m[i] = GetDouble(d + 8 * i);
        m[3] = UnitWord(Bytes_GetLE32(d + 24));
    }
    *document += kFullAngleBytes;
    *memory += kXformAngleWords;
}

// The two directions are not mirror images: writing stores the pixels, but reading passes over
// them. The unit must have been checked before reading, as ReadFields does.
void Xform_ConvertDistanceRecord(uint8_t** document, double** memory, Bool toDocument) {
    uint8_t* d = *document;
    double* m = *memory;
    if (toDocument) {
        PutDouble(d, m[0]);
        PutDouble(d + 8, m[1]);
        Bytes_PutLE32(d + 16, WordUnit(m[2]));
    } else {
        // The pixels follow from the typed length and its unit.
        m[1] = GetDouble(d + 8);
        const uint32_t unit = Bytes_GetLE32(d + 16);
        m[2] = UnitWord(unit);
        double pixels = m[1];
        Units_UnitsToPixels(&pixels, static_cast<int32_t>(unit));
        m[0] = pixels;
    }
    *document += kFullDistanceBytes;
    *memory += kXformDistanceWords;
}

// Writing drops the angle and its unit. Reading rebuilds them in the current angle unit, so the
// same record can give different words under different unit settings.
void Xform_ConvertCompactAngle(uint8_t** document, double** memory, Bool toDocument) {
    uint8_t* d = *document;
    double* m = *memory;
    if (toDocument) {
        PutDouble(d, m[0]);
        PutDouble(d + 8, m[1]);
    } else {
        const double x = GetDouble(d), y = GetDouble(d + 8);  // -sin a, cos a
        double a = 0;
        // Two zeros give no direction and leave the angle at 0. With y alone zero the quotient is
        // infinite and atan still gives a quarter turn.
        if (y != 0 || x != 0) {
            a = -std::atan(x / y);
            // atan cannot tell opposite directions apart, so a negative cosine adds or takes off
            // half a turn by the sign of x. For x = -0.6, y = -0.8 the angle is -0.6435 + 3.1416 =
            // 2.4981, or 143.13 in degrees.
            if (y < 0) a += x <= 0 ? tnq::kPi : -tnq::kPi;
        }
        const int32_t unit = Units_Current().angleUnit;
        if (unit != kUnitsRadians) a *= tnq::kRadiansToDegrees;
        m[0] = x;
        m[1] = y;
        m[2] = a;
        m[3] = UnitWord(static_cast<uint32_t>(unit));
    }
    *document += kCompactAngleBytes;
    *memory += kXformAngleWords;
}

// Only the pixel length is stored, scaled between screen and document resolution: at twice the
// screen's resolution 10 pixels are written as 20, or -20 when negated. Reading undoes both steps.
void Xform_ConvertCompactDistance(uint8_t** document, double** memory, Bool toDocument, double resolution,
                                  Bool negate) {
    uint8_t* d = *document;
    double* m = *memory;
    const double sign = negate ? -1.0 : 1.0;
    if (toDocument) {
        PutDouble(d, sign * m[0] * (resolution / kXformScreenResolution));
    } else {
        const double pixels = sign * GetDouble(d) * (kXformScreenResolution / resolution);
        // Starts from the pixels with their sign already restored, so the typed length has the
        // same sign; its unit is the current length unit, not one from the document.
        double typed = pixels;
        Units_PixelsToDistance(&typed);
        m[0] = pixels;
        m[1] = typed;
        m[2] = UnitWord(static_cast<uint32_t>(Units_Current().lengthUnit));
    }
    *document += kCompactDistanceBytes;
    *memory += kXformDistanceWords;
}

// ---- The record procedure -------------------------------------------------------------------------------

TnqErr Xform_StreamParams(CodecContext* codec, uint32_t layoutRow) {
    // The row is checked before it indexes the table on the next line.
    if (!codec || layoutRow >= kXformParamRows) return kErrUnknownRelation;
    const XformParamRow& row = XformParamTable[layoutRow];
    CodecSide& source = codec->source;
    CodecSide& destination = codec->destination;
    const uint32_t memoryBytes = 8u * row.fullWords;
    if (codec->mode == kCodecExchange) return 0;
    if (codec->mode == kCodecSize) {
        // Sizing only fills in the destination's size and reads no source. Snapshots and live
        // records use the full words; a snapshot adds the header.
        destination.size = destination.kind == kCodecArchive    ? StoredBytes(row, IsCompact(destination))
                           : destination.kind == kCodecSnapshot ? kHeaderBytes + memoryBytes
                                                                : memoryBytes;
        return 0;
    }
    if (source.kind != kCodecArchive && destination.kind != kCodecArchive) {
        // Snapshots keep the words as they are in memory.
        if (source.kind == kCodecLiveRecord && destination.kind == kCodecLiveRecord) return 0;
        return Codec_RunDataThread(codec, memoryBytes, memoryBytes, 0, Codec_CopyBytes);
    }
    // Holds the words of any row as long as fullWords stays within kMostWords; a longer layout
    // needs a larger constant, or the copies below overrun the array.
    double words[kMostWords] = {};
    uint32_t relation = 0;
    uint64_t consumed = 0;
    if (source.kind == kCodecLiveRecord) {
        auto* obj = static_cast<GObjRef>(source.record);
        uint32_t count = 0;
        // The list's item slots hold the raw parameter words here, not object references, so they
        // are copied as bytes and must not be followed.
        GObjRef* items = obj ? GObjList_GetItemsAndCount(obj->dataThread, &count) : nullptr;
        if (!items || count < row.fullWords) return kCodecErrNoDataThread;
        std::memcpy(words, items, memoryBytes);
        relation = obj->d.relation;
    } else if (source.kind == kCodecArchive) {
        // The record is parsed completely before the destination is touched, so damaged input
        // leaves the old contents in place.
        if (TnqErr err = ParseArchive(source, layoutRow, words, &relation, &consumed)) return err;
    } else {
        // A snapshot: header, then the words.
        if (Codec_SideRemaining(&source) < kHeaderBytes + memoryBytes) return kCodecErrDamaged;
        // A snapshot holds the relation number itself, while documents hold a code that is
        // translated on the way in and out.
        relation = Bytes_GetLE16(source.cursor);
        std::memcpy(words, source.cursor + kHeaderBytes, memoryBytes);
        consumed = kHeaderBytes + memoryBytes;
    }
    if (destination.kind == kCodecLiveRecord) {
        auto* obj = static_cast<GObjRef>(destination.record);
        if (!obj) return kCodecErrNoDataThread;
        GObjListHandle fresh = 0;
        if (row.fullWords > 0) {
            // The new list is made before the old one is disposed of, so running out of memory
            // leaves the object with its former parameters. A layout without words ends with an
            // empty handle. The relation read from the record is not written to the object.
            if (!GObjList_New(row.fullWords, row.fullWords, &fresh)) return tnq::kErrOutOfMemory;
            std::memcpy(GObjList_Items(fresh), words, memoryBytes);
        }
        GObjList_Dispose(&obj->dataThread);
        obj->dataThread = fresh;
    } else if (destination.kind == kCodecArchive) {
        const Bool compact = IsCompact(destination);
        const uint32_t n = StoredBytes(row, compact);
        // Room is needed for the full stored length, including the cleared tail, because
        // WriteFields clears all of it.
        if (Codec_SideRemaining(&destination) < n) return kCodecErrTooSmall;
        WriteArchive(destination.cursor, words, relation, layoutRow, compact);
        if (codec->advance) Advance(&destination, n);
    } else {
        if (Codec_SideRemaining(&destination) < kHeaderBytes + memoryBytes) return kCodecErrTooSmall;
        Bytes_PutLE16(destination.cursor, static_cast<uint16_t>(relation));
        Bytes_PutLE16(destination.cursor + 2, 0);
        std::memcpy(destination.cursor + kHeaderBytes, words, memoryBytes);
        if (codec->advance) Advance(&destination, kHeaderBytes + memoryBytes);
    }
    if (codec->advance) Advance(&source, consumed);
    return 0;
}

// ---- Relation 89 --------------------------------------------------------------------------------------------

namespace {

// Memory gives the mode a whole 8-byte word and the archive 4 bytes, so the two doubles move
// between offset 8 and offset 4. They are copied as bytes because offset 4 is not aligned for a
// double.
void Colorize_ConvertWord(void* destination, const void* source, uint32_t byteCount, uint32_t toArchive) {
    // The archive size is the smaller of the two, so this stops short records but does not prove
    // that a memory side has all 24 bytes.
    if (byteCount < kColorizeArchiveBytes) return;
    if (toArchive) {
        auto* out = static_cast<uint8_t*>(destination);
        uint64_t mode = 0;
        std::memcpy(&mode, source, sizeof mode);
        Bytes_PutLE32(out, static_cast<uint32_t>(mode));
        std::memcpy(out + 4, static_cast<const uint8_t*>(source) + 8, 16);
    } else {
        const auto* in = static_cast<const uint8_t*>(source);
        auto* out = static_cast<uint8_t*>(destination);
        const uint64_t mode = Bytes_GetLE32(in);
        // Writes all 8 bytes from a widened value, so the upper half of the mode word is zero and
        // not left over from earlier contents.
        std::memcpy(out, &mode, sizeof mode);
        std::memcpy(out + 8, in + 4, 16);
    }
}

}  // namespace

// Needs no layout row: the sizes are fixed, and the codec's data thread routine gets both of them
// with the converter that maps 24 bytes in memory to 20 in the archive.
TnqErr Colorize_StreamParams(CodecContext* codec) {
    return Codec_RunDataThread(codec, kColorizeMemoryBytes, kColorizeArchiveBytes, 0, Colorize_ConvertWord);
}
