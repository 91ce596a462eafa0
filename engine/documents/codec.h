// The field codec: how records move between memory and archives.
//
// Each object class, relation and sketch record moves its fields through
// one transfer (CodecTransfer, also known to the object core as
// CodecContext), which names a pass and two sides:
//
//   mode 0 transfer   source side  --fields-->  destination side
//   mode 1 size       destination.size := the bytes the destination needs
//   mode 2 exchange   swap the live record's fields with a snapshot (undo)
//
//   side kind 0 live record   fields at record + offset, memory layout
//   side kind 1 snapshot      a buffer of fields at their memory sizes and
//                             internal codes (undo, motion, nudging)
//   side kind 2 archive       a buffer in the stored layout: little-endian,
//                             stored codes, versioned by ArchiveVersionInfo
//
// Stored records are tolerant of versions: a record shorter than the oldest
// layout a reader knows is damaged (39); a longer one comes from a newer
// writer (notice 4) and its known part is read.  The version gate works on
// record sizes (Codec_CheckVersion).
//
// Stored records are also hostile.  A buffer side carries its end, and no
// codec step reads or writes past it: a field read from an archive is
// first copied into a zero-filled buffer of the field's stored size, so a
// short record reads as zeros (with notice 3) and never past its end.
// Class codecs that parse a record themselves do it through the one
// bounded record reader below (CodecReader): every length, count, offset
// and index is checked in 64-bit arithmetic against what remains of the
// record before it is used or allocated, and any violation is error 39.
//
// Also here: the cursor accessors of block procedures, tagged blocks in
// memory, the object data thread, stored string records and the packed
// 32-bit real.
#pragma once

#include "engine/base/types.h"

// The version of the archive being written or read: four 32-bit fields
// (the image classes read formatVersion as the fourth).
struct ArchiveVersionInfo {
    uint32_t part;          // 0 book header, 1 page, 2 tool, 3 menus, 5 pictures
    uint32_t textEncoding;  // an index of the text-encoding table
    uint32_t partVersion;
    uint32_t formatVersion;
};

enum CodecMode : uint32_t {
    kCodecTransfer = 0,
    kCodecSize = 1,
    kCodecExchange = 2,
};

enum CodecSideKind : uint32_t {
    kCodecLiveRecord = 0,
    kCodecSnapshot = 1,
    kCodecArchive = 2,
};

// Codes of the codec.
inline constexpr TnqErr kCodecNoticeShorter = 3;  // the stored record is shorter than the field layout
inline constexpr TnqErr kCodecNoticeLonger = 4;   // the stored record is longer: a newer writer
inline constexpr TnqErr kCodecErrTooSmall = 36;   // a destination buffer without room for the field
inline constexpr TnqErr kCodecErrDamaged = 39;
inline constexpr TnqErr kCodecErrOutOfMemory = 100;
inline constexpr TnqErr kCodecErrNoDataThread = 101;

inline constexpr uint32_t kCodecSizeUnknown = 0xFFFFFFFF;
inline constexpr uint32_t kCodecDataThreadHeaderBytes = 4;
inline constexpr uint32_t kCodecTaggedBlockHeadBytes = 12;

struct CodecSide {
    uint32_t kind;     // CodecSideKind
    uint32_t size;     // archive source: the stored record's length; a destination:
                       // set by the size pass; kCodecSizeUnknown when not known
    uint8_t* cursor;   // buffer sides: the current position
    uint8_t* end;      // buffer sides: one past the last byte the side may touch
    void* record;      // live-record side: the record (object, sketch, string)
    ArchiveVersionInfo version;  // buffer sides
};

struct CodecContext {
    uint32_t mode;     // CodecMode
    Bool advance;      // each field moves the buffer cursors past itself
    CodecSide source;
    CodecSide destination;
};
using CodecTransfer = CodecContext;

// ---- Setting up a transfer ------------------------------------------------------

CodecSide Codec_LiveSide(void* record);
// A buffer side over size bytes at buffer (kind 1 or 2); version may be null.
CodecSide Codec_BufferSide(uint32_t kind, void* buffer, uint32_t size, const ArchiveVersionInfo* version);
// A destination buffer side whose size is not yet known (for a size pass).
CodecSide Codec_UnsizedSide(uint32_t kind, const ArchiveVersionInfo* version);
void Codec_InitTransfer(CodecTransfer* transfer, uint32_t mode, Bool advance, const CodecSide& source,
                        const CodecSide& destination);

// The address of a field on a side: record + offset on a live side, the
// cursor on a buffer side.
uint8_t* Codec_FieldAddress(const CodecSide* side, uint32_t offset);
// Bytes between a buffer side's cursor and its end (0 for a live side).
uint64_t Codec_SideRemaining(const CodecSide* side);

// ---- Fields ----------------------------------------------------------------------------

// A conversion between a field's memory form and its stored form: direction
// 0 into an archive (destination has archiveSize bytes), 1 out of one
// (source has exactly archiveSize bytes).  The archive side gives the
// stored record's size and version.  Buffer bytes may sit at any
// alignment: converters copy, never load through a cast.
using CodecConvertProc = TnqErr (*)(void* destination, const void* source, uint32_t direction,
                                    const CodecSide* archive, uint32_t archiveSize);

// One field, or one run of fields, of a class's record: offset and
// memorySize in the live record, archiveSize in the stored record.
//   size pass: destination.size := archiveSize (archive) or memorySize; with
//              advance set the sizes of successive fields add up
//   exchange:  swaps memorySize bytes of the live field and the snapshot
//   transfer:  plain copies between live and snapshot sides, convert for an
//              archive; reading an archive raises the result to 3 when the
//              stored record is shorter than archiveSize, to 4 when longer,
//              and answers 39 (nothing written) when the record states more
//              bytes than its buffer holds
// The notice compares the whole stored record with this field, so a class
// whose record holds several fields runs them as one field (one converter)
// or as a block.  `scratch` is accepted for the callers' sake and not
// needed: the exchange swaps in place.
TnqErr Codec_RunField(CodecTransfer* transfer, void* scratch, uint32_t offset, uint32_t memorySize,
                      uint32_t archiveSize, CodecConvertProc convert);

// The version gate, before a class's fields.  Acts only when the source is
// an archive: a stored record shorter than minimumSize notes 39 and answers
// true (skip the record, leave the live record alone); longer than a
// non-zero maximumSize notes 4 (unless above 3 already) and answers false.
Bool Codec_CheckVersion(CodecTransfer* transfer, TnqErr* noticeCode, uint32_t minimumSize,
                        uint32_t maximumSize);

// A block procedure moves a record of small typed values with the cursor
// accessors below, consuming the counts as it goes:
//   mode 0  read: source (stored form, *sourceSize bytes) into destination
//           (memory, *destinationSize bytes)
//   mode 1  measure: *destinationSize := the bytes of the stored form for
//           destinationVersion (source is the memory form, or null)
//   mode 2  write: source (memory) into destination (stored form)
using CodecBlockProc = TnqErr (*)(uint32_t mode, void* destination, uint32_t* destinationSize,
                                  const ArchiveVersionInfo* destinationVersion, const void* source,
                                  uint32_t* sourceSize, const ArchiveVersionInfo* sourceVersion);

// A whole class-data block of memorySize bytes at offset through its block
// procedure.  Reading notes 3 when the stored record is shorter than the
// reader expects and 4 when bytes remain unread.
TnqErr Codec_RunBlock(CodecTransfer* transfer, CodecBlockProc blockProcedure, uint32_t memorySize,
                      uint32_t offset);

// Cursor accessors: false (nothing moved) when fewer bytes remain than the
// value needs.  A Put with a null *cursor only counts, for measuring.
Bool Codec_GetUInt16(uint16_t* value, const uint8_t** cursor, uint32_t* remaining);
Bool Codec_PutUInt16(uint16_t value, uint8_t** cursor, uint32_t* remaining);
Bool Codec_GetBool(Bool* value, const uint8_t** cursor, uint32_t* remaining);  // u16, non-zero is true
Bool Codec_PutBool(Bool value, uint8_t** cursor, uint32_t* remaining);
Bool Codec_GetDouble(double* value, const uint8_t** cursor, uint32_t* remaining);
Bool Codec_PutDouble(double value, uint8_t** cursor, uint32_t* remaining);
// {r, g, b, 0}: the high byte of each channel; reading widens b to b x 257.
Bool Codec_GetRGB(RGBColorStruct* value, const uint8_t** cursor, uint32_t* remaining);
Bool Codec_PutRGB(const RGBColorStruct* value, uint8_t** cursor, uint32_t* remaining);

// count doubles between memory and an archive (native order is the stored
// order, so these are plain copies that tolerate any alignment).
void Codec_PutDoubles(void* archive, const double* source, size_t count);
void Codec_GetDoubles(double* destination, const void* archive, size_t count);

// Copy procedures of the data thread: (destination, source, bytes, toArchive).
using CodecCopyProc = void (*)(void* destination, const void* source, uint32_t byteCount,
                               uint32_t toArchive);
void Codec_CopyBytes(void* destination, const void* source, uint32_t byteCount, uint32_t toArchive);
// byteCount / 8 doubles through Codec_PutDoubles (toArchive) or Codec_GetDoubles.
void Codec_CopyDoubles(void* destination, const void* source, uint32_t byteCount, uint32_t toArchive);

// ---- Fixed records of reals ------------------------------------------------------------
//
// What the class records made of one run of reals share (a point's
// location, a straight object's two points, a circle's centre and radius).

// The live object whose fields a pass replaced, so that its derived state
// can follow: obj, or the live record of the pass (the destination of a
// transfer, either side of an exchange); null for a size pass or a write.
GObjRef Codec_ChangedObject(const CodecContext* codec, GObjRef obj);

// The whole class record of such a kind: recordBytes / 8 little-endian
// reals stored from the class data at classOffset (bytes after the common
// record), whose block version is its size.  The version gate and the run
// of reals, then `refresh` on the changed live object
// (its derived state follows what the pass put there).
TnqErr Codec_RunRealsRecord(CodecContext* codec, GObjRef obj, uint32_t classOffset, uint32_t recordBytes,
                            void (*refresh)(GObjRef));

// ---- The data thread -------------------------------------------------------------------
//
// An object's data thread (GObjectStruct.dataThread, 8-byte items in the
// current sketch's list arena) holds relation data.  Its stored form is a
// 4-byte header and the data:
//
//   format version 2+   u16 relation code | u16 genus code of the first
//                       parent (withGenus) or 0
//   format version 1    u8 relation | u8 data bytes (capped at 255) | u8 genus | u8 0
//
// Archive sides hold stored codes, snapshots internal ones.  Reading into
// a live object re-creates its data thread with (memoryBytes + 7) / 8
// items, zero-filled, and copies min(memoryBytes, archiveBytes) bytes into
// it (4 when the stored data is longer).  A stored record shorter than its
// header, or data bytes beyond the record, are 39.
TnqErr Codec_RunDataThread(CodecTransfer* transfer, uint32_t memoryBytes, uint32_t archiveBytes,
                           Bool withGenus, CodecCopyProc copy);
// The data bytes of a transfer: 8 x the items of the live object's thread,
// else the stored record's size less the header (0 when shorter).
uint32_t Codec_GetDataThreadSize(const CodecTransfer* transfer);
// The whole data thread with that size, as bytes or as doubles.
TnqErr Codec_RunDataThreadRaw(CodecTransfer* transfer);
TnqErr Codec_RunDataThreadDoubles(CodecTransfer* transfer);
// The bytes a snapshot of the object's class data needs: its class codec
// (kind word 11) in a size pass from the live object to a snapshot; 0 for
// a kind without one.
uint32_t Codec_GetClassDataSize(GObjRef obj);

// The data threads of fixed size that relations keep (the sketch records'
// relation data procedures): one, two or three reals, or 8 or 24 bytes
// copied as they are.  Each reads into a thread of its full size,
// zero-filled where the stored data is shorter.
TnqErr Codec_DataThreadDoubles8(CodecTransfer* transfer);
TnqErr Codec_DataThreadDoubles16(CodecTransfer* transfer);
TnqErr Codec_DataThreadDoubles24(CodecTransfer* transfer);
TnqErr Codec_DataThreadBytes8(CodecTransfer* transfer);
TnqErr Codec_DataThreadBytes24(CodecTransfer* transfer);

// ---- Tagged blocks in memory -------------------------------------------------------------
//
//   u32 tag | u32 total = 12 + header length + data length | u32 header length | header | data

// Writes the 12 head bytes at *cursor and moves it past them.
void Codec_BeginTaggedBlock(uint8_t** cursor, uint32_t tag, uint32_t headerLength, uint32_t dataLength);
// 39 and *totalLengthOut 0 for a different tag.
TnqErr Codec_CheckTaggedBlock(const uint8_t* block, uint32_t tag, uint32_t* totalLengthOut);
// Hands out the header and the data (each output may be null); 39 for a
// different tag or a header that does not fit the total length.  Trusts the
// total length: blocks from outside go through the bounded form.
TnqErr Codec_OpenTaggedBlock(const uint8_t* block, uint32_t tag, const uint8_t** headerOut,
                             uint32_t* headerLengthOut, const uint8_t** dataOut, uint32_t* dataLengthOut);
// As Codec_OpenTaggedBlock for a block at the start of `available` bytes:
// also 39 when the head or the total length runs past them.
TnqErr Codec_OpenTaggedBlockBounded(const uint8_t* block, uint64_t available, uint32_t tag,
                                    const uint8_t** headerOut, uint32_t* headerLengthOut,
                                    const uint8_t** dataOut, uint32_t* dataLengthOut);

// ---- Stored string records (codec_strrecord.cpp) ------------------------------------------
//
// How the file formats keep a text:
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

// ---- The bounded record reader ----------------------------------------------------------
//
//   base                 base + position              base + length
//   |------- read -------|------- remaining ----------|
//
// Reads are little-endian and alignment-free.  The first violation (a read
// past the end, a count or index out of range) sets error 39, which sticks:
// every later read fails and yields zeros, so a parser may read a run of
// fields and test the error once.

struct CodecReader {
    const uint8_t* base;
    uint64_t length;
    uint64_t position;
    TnqErr error;
};

void Codec_ReaderInit(CodecReader* reader, const void* base, uint64_t length);
// A reader over the bytes an archive source side has left.
void Codec_ReaderFromSide(CodecReader* reader, const CodecSide* side);
uint64_t Codec_ReaderRemaining(const CodecReader* reader);
const uint8_t* Codec_ReaderCursor(const CodecReader* reader);

Bool Codec_ReadU8(CodecReader* reader, uint8_t* out);
Bool Codec_ReadU16(CodecReader* reader, uint16_t* out);
Bool Codec_ReadI16(CodecReader* reader, int16_t* out);
Bool Codec_ReadU32(CodecReader* reader, uint32_t* out);
Bool Codec_ReadI32(CodecReader* reader, int32_t* out);
Bool Codec_ReadU64(CodecReader* reader, uint64_t* out);
Bool Codec_ReadDouble(CodecReader* reader, double* out);
Bool Codec_ReadBytes(CodecReader* reader, void* out, uint64_t n);
// A pointer to the next n bytes inside the record, consumed; null on error.
const uint8_t* Codec_ReadSpan(CodecReader* reader, uint64_t n);
// Moves forward n bytes (never backward).
Bool Codec_ReaderSkip(CodecReader* reader, uint64_t n);
// Moves to an offset within the record (0..length).
Bool Codec_ReaderSeek(CodecReader* reader, uint64_t offset);
// A reader over the next n bytes, which this reader consumes.
Bool Codec_ReaderSub(CodecReader* reader, uint64_t n, CodecReader* sub);
// Whether count items of itemSize bytes fit in what remains; 39 if not.
// The check to make before a stored count sizes an allocation or a loop.
Bool Codec_ReaderCheckCount(CodecReader* reader, uint64_t count, uint64_t itemSize);
// Whether a stored index lies below limit; 39 if not.
Bool Codec_ReaderCheckIndex(CodecReader* reader, uint64_t index, uint64_t limit);
// The count of itemSize-byte items that a stored count names, checked
// against what remains (a stored value read elsewhere, e.g. from text).
Bool Codec_FitsIn(uint64_t count, uint64_t itemSize, uint64_t available);
// A stored string record at the cursor (Codec_GetStringRecord), consumed
// up to the next record of its run; *unitsOut as that procedure gives it.
TnqErr Codec_ReadStringRecord(CodecReader* reader, UniChar* out, size_t capacity, int encoding,
                              Bool* lossyOut, size_t* unitsOut);
// A tagged block at the cursor, consumed: readers over its header and data.
TnqErr Codec_ReadTaggedBlock(CodecReader* reader, uint32_t tag, CodecReader* header, CodecReader* data);

// ---- Packed 32-bit real ------------------------------------------------------------------
//
//   bit 31 sign | bits 24..30 exponent e | bits 0..23 mantissa m
//   value = m x 2^(e - 87); normalised values have bit 23 set, so e = 64
//   holds [1, 2).

double Real32_ToDouble(uint32_t word);
// Saturates to 0x7FFFFFFF (0xFFFFFFFF negative) above the range; NaN reads
// as 0.
uint32_t Real32_FromDouble(double value);
