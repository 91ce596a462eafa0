/*
 * Packs UTF-16 text into length-prefixed byte records and unpacks it again. A record is a 16-bit
 * little-endian byte count, the encoded text, a 0 byte and, where needed, one more 0 that makes
 * the size even. The writer can be called first without a buffer to learn the size, then with one
 * to fill it. For a run of records, the reader decodes the one at a position and the stepping
 * function finds the next, both bounded by the same end pointer.
 */
#include "engine/documents/codec.h"

#include "engine/base/bytes.h"
#include "engine/base/constants.h"
#include "platform/textenc.h"

namespace {

// Adds the 2 length bytes and the closing 0, then rounds up to even: 3 text bytes give 6, 4 give
// 8.
size_t RecordSize(size_t textBytes) { return (textBytes + 4) & ~size_t{1}; }

}  // namespace

// An answer of 0 means failure, since even an empty text takes 4 bytes.
size_t Codec_PutStringRecord(uint8_t* record, size_t capacity, int encoding, const UniChar* text,
                             size_t count, Bool* lossyOut) {
    Bool lossy = 0;
    if (lossyOut) *lossyOut = 0;
    size_t length = 0;
    while (text && text[length]) ++length;
    // A count of 0 means the whole text, and a larger count is cut at the terminator.
    if (count == 0 || count > length) count = length;

    // This first conversion only measures; the second one below writes.
    const size_t textBytes = TextEnc_FromUTF16(text, count, nullptr, 0, encoding, &lossy);
    if (lossyOut) *lossyOut = lossy;
    if (textBytes > kStringRecordMaxTextBytes) return 0;
    const size_t size = RecordSize(textBytes);
    if (!record) return size;
    if (size > capacity) return 0;

    Bytes_PutLE16(record, static_cast<uint16_t>(textBytes));
    uint8_t* body = record + kStringRecordHeadBytes;
    TextEnc_FromUTF16(text, count, &body, textBytes, encoding, nullptr);
    // Writes the closing 0 and the pad: with 4 text bytes, offsets 6 and 7.
    for (size_t k = kStringRecordHeadBytes + textBytes; k < size; ++k) record[k] = 0;
    return size;
}

TnqErr Codec_GetStringRecord(UniChar* out, size_t capacity, const uint8_t* record,
                             const uint8_t* end, int encoding, Bool* lossyOut, size_t* unitsOut) {
    if (lossyOut) *lossyOut = 0;
    if (unitsOut) *unitsOut = 0;
    const bool producing = out && capacity > 0;
    if (producing) out[0] = 0;

    // The length, the text and its 0 byte must all lie before end.
    if (!record || !end || end < record) return tnq::kErrDamaged;
    const uint64_t available = static_cast<uint64_t>(end - record);
    if (available < kStringRecordHeadBytes + 1) return tnq::kErrDamaged;
    const uint64_t textBytes = Bytes_GetLE16(record);
    if (textBytes + kStringRecordHeadBytes + 1 > available) return tnq::kErrDamaged;
    if (record[kStringRecordHeadBytes + textBytes] != 0) return tnq::kErrDamaged;

    Bool lossy = 0;
    const uint8_t* body = record + kStringRecordHeadBytes;
    size_t units;
    if (producing) {
        UniChar* dest = out;
        units = TextEnc_ToUTF16(body, textBytes, &dest, capacity - 1, encoding, &lossy);
        out[units] = 0;
    } else {
        units = TextEnc_ToUTF16(body, textBytes, nullptr, 0, encoding, &lossy);
    }
    if (lossyOut) *lossyOut = lossy;
    // The count includes the terminator, so an empty text reports 1.
    if (unitsOut) *unitsOut = units + 1;
    return tnq::kErrNone;
}

const uint8_t* Codec_NextStringRecord(const uint8_t* record, const uint8_t* end) {
    if (!record || !end || end - record <= static_cast<ptrdiff_t>(kStringRecordHeadBytes)) return nullptr;
    const size_t available = static_cast<size_t>(end - record);
    // The search goes by the 0 byte, not by the stored length. A 0 at offset 5 or at offset 4 puts
    // the next record at 6.
    for (size_t at = kStringRecordHeadBytes; at < available; ++at) {
        if (record[at] != 0) continue;
        // Records are even-sized from the start of their run, so "even" is
        // counted from this record's start.
        const size_t next = (at + 2) & ~size_t{1};
        return next < available ? record + next : nullptr;
    }
    return nullptr;
}
