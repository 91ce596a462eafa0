// Stored string records: how the file formats keep a text.
//
//   +-----------+---------------------+---+-----+
//   | u16 n, LE | n bytes of the text | 0 | pad |   pad: one 0 byte when
//   +-----------+---------------------+---+-----+   n + 3 is odd
//
// The text is in the archive's 8-bit text encoding (an encoding index of
// the encoding table).  A record of n text bytes takes n + 3 rounded up to
// even bytes, so a record never ends on an odd offset from its start.
// Records may follow one another in a run; the next record is found by the
// 0 byte after the text, not by the length.
//
// Records come from documents and are hostile: the reader is handed the end
// of the data and the room of its output, and a damaged record (too short
// for its length, no 0 byte after its text) reads as error 39 without a
// byte read past the end or written past the capacity.  The writer refuses
// a text of more than 65535 bytes, which the 16-bit length cannot count.
#pragma once

#include "engine/base/types.h"

inline constexpr size_t kStringRecordMaxTextBytes = 65535;
inline constexpr size_t kStringRecordHeadBytes = 2;

// Encodes count units of text (0: the whole string; never past its
// terminator) into the encoding as a record at record, which has room for
// capacity bytes.  Answers the record's size; with no record only measures.
// Answers 0 and writes nothing when the encoded text is longer than 65535
// bytes or the record would not fit the capacity.  *lossyOut tells whether
// characters had to be replaced.
size_t Codec_PutStringRecord(uint8_t* record, size_t capacity, int encoding, const UniChar* text,
                             size_t count, Bool* lossyOut);

// Decodes the record at record (the data ending at end) into out, at most
// capacity - 1 units and terminated; with no out (or capacity 0) only
// measures.  *unitsOut gets the units produced plus 1 (the full text's when
// measuring).  Answers 0, or 39 for a damaged record (out then holds the
// empty string).
TnqErr Codec_GetStringRecord(UniChar* out, size_t capacity, const uint8_t* record,
                             const uint8_t* end, int encoding, Bool* lossyOut, size_t* unitsOut);

// The record that follows record in a run ending at end: the first even
// offset from record after the first 0 byte past the length; null when no
// 0 byte lies before end or when the next record would begin at or past end.
const uint8_t* Codec_NextStringRecord(const uint8_t* record, const uint8_t* end);
