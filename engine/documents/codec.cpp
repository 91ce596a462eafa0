/*
 * Moves record data between a live object and its stored forms, an archive or a snapshot in memory
 * layout. A transfer holds a mode and two sides; the field and block routines size, copy or
 * exchange according to that mode, and with advance set they leave each buffer's cursor at the
 * next field, so fields must run in stored order. Data threads and tagged blocks carry headers of
 * their own. A separate bounded reader parses raw bytes and stays failed after its first error.
 * Result codes grow with severity, so where several arise the highest is kept.
 */
#include "engine/documents/codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"

namespace {

// Relies on the numeric order of the codes: a notice can be replaced by a worse notice or an
// error, but an error is not lowered to a notice.
void RaiseTo(TnqErr* result, TnqErr code) {
    if (code > *result) *result = code;
}

bool IsBuffer(const CodecSide& side) { return side.kind != kCodecLiveRecord; }

// Moves a buffer side's cursor n bytes on, never past its end.
void AdvanceSide(CodecSide* side, uint64_t n) {
    // A live side has no cursor to move; its fields are found by offset from the record instead.
    if (!IsBuffer(*side) || !side->cursor) return;
    const uint64_t room = Codec_SideRemaining(side);
    side->cursor += n < room ? n : room;
}

// The bytes of an archive or snapshot source that belong to its record:
// what lies before its end, and no more than its stated size.
uint64_t SourceBytes(const CodecSide& side) {
    const uint64_t room = Codec_SideRemaining(&side);
    return (side.size != kCodecSizeUnknown && side.size < room) ? side.size : room;
}

// With advance set the sizes of successive fields add up; without it only the latest size is kept.
// An unknown size counts as 0 at the start, so a first field of 8 bytes and a second of 4 give 12.
void NoteSize(CodecTransfer* transfer, uint32_t size) {
    CodecSide& destination = transfer->destination;
    if (transfer->advance) {
        const uint64_t before = destination.size == kCodecSizeUnknown ? 0 : destination.size;
        const uint64_t total = before + size;
        // The sum stops one below kCodecSizeUnknown, so a huge total is never mistaken for a size
        // that was not set.
        destination.size = total >= kCodecSizeUnknown ? kCodecSizeUnknown - 1 : static_cast<uint32_t>(total);
    } else {
        destination.size = size;
    }
}

// Swaps n bytes of the live record's field with the snapshot at the
// other side's cursor (undo keeps one record for both directions).
TnqErr Exchange(CodecTransfer* transfer, uint32_t offset, uint32_t n) {
    CodecSide* live = &transfer->destination;
    CodecSide* buffer = &transfer->source;
    // The live record may be on either side. Only the local pointers change places here, and the
    // test below then turns away pairs that do not have exactly one live side and one buffer.
    if (IsBuffer(*live)) std::swap(live, buffer);
    if (IsBuffer(*live) || !IsBuffer(*buffer) || !live->record || !buffer->cursor) {
        return kCodecErrNoDataThread;
    }
    // Checked before the first byte is swapped, so a snapshot that is too short leaves both sides
    // as they were.
    if (Codec_SideRemaining(buffer) < n) return kCodecErrDamaged;
    std::swap_ranges(static_cast<uint8_t*>(live->record) + offset,
                     static_cast<uint8_t*>(live->record) + offset + n, buffer->cursor);
    if (transfer->advance) AdvanceSide(buffer, n);
    return 0;
}

// Returns 0 so that a reader routine can mark the failure and return in one statement.
Bool Fail(CodecReader* reader) {
    reader->error = kCodecErrDamaged;
    return 0;
}

// The next n bytes of the record, or null (and 39) when they are not there.
const uint8_t* Take(CodecReader* reader, uint64_t n) {
    // The error is sticky: after one failed read even a request that would fit is refused, and the
    // position stays where it was.
    if (reader->error) return nullptr;
    // Comparing with what remains, rather than adding n to the position, keeps a huge n from
    // wrapping round. A request for 0 bytes passes even at the very end.
    if (n > Codec_ReaderRemaining(reader)) {
        Fail(reader);
        return nullptr;
    }
    const uint8_t* at = reader->base + reader->position;
    reader->position += n;
    return at;
}

}  // namespace

// ---- Setting up a transfer ----------------------------------------------------------

CodecSide Codec_LiveSide(void* record) {
    // A live side carries no bounds: its cursor and end stay null and its size unknown, so offsets
    // and byte counts from the caller must fit the record.
    CodecSide side{};
    side.kind = kCodecLiveRecord;
    side.size = kCodecSizeUnknown;
    side.record = record;
    return side;
}

CodecSide Codec_BufferSide(uint32_t kind, void* buffer, uint32_t size, const ArchiveVersionInfo* version) {
    CodecSide side{};
    side.kind = kind;
    side.size = size;
    side.cursor = static_cast<uint8_t*>(buffer);
    // A null buffer gets a null end, so the remaining count is 0 and a write that needs any bytes
    // fails with kCodecErrTooSmall. Without a version the side keeps a zeroed one.
    side.end = buffer ? side.cursor + size : nullptr;
    if (version) side.version = *version;
    return side;
}

// For size mode, where the destination's kind and version matter but there is no memory to write
// to. The unknown size lets NoteSize start its total from 0.
CodecSide Codec_UnsizedSide(uint32_t kind, const ArchiveVersionInfo* version) {
    CodecSide side = Codec_BufferSide(kind, nullptr, 0, version);
    side.size = kCodecSizeUnknown;
    return side;
}

// Both sides are copied into the transfer. Later cursor moves and noted sizes show only in the
// transfer's own sides, not in the ones the caller passed.
void Codec_InitTransfer(CodecTransfer* transfer, uint32_t mode, Bool advance, const CodecSide& source,
                        const CodecSide& destination) {
    transfer->mode = mode;
    transfer->advance = advance;
    transfer->source = source;
    transfer->destination = destination;
}

// The offset counts only for a live record. A buffer's cursor must already stand at the field,
// which is why the order of fields and the advance flag matter for buffers.
uint8_t* Codec_FieldAddress(const CodecSide* side, uint32_t offset) {
    if (!IsBuffer(*side)) return side->record ? static_cast<uint8_t*>(side->record) + offset : nullptr;
    return side->cursor;
}

uint64_t Codec_SideRemaining(const CodecSide* side) {
    // An end before the cursor gives 0 here; without that test the subtraction would turn into a
    // huge unsigned count.
    if (!IsBuffer(*side) || !side->cursor || !side->end || side->end < side->cursor) return 0;
    return static_cast<uint64_t>(side->end - side->cursor);
}

// ---- Fields -----------------------------------------------------------------------------

TnqErr Codec_RunField(CodecTransfer* transfer, void*, uint32_t offset, uint32_t memorySize,
                      uint32_t archiveSize, CodecConvertProc convert) {
    CodecSide& source = transfer->source;
    CodecSide& destination = transfer->destination;
    if (transfer->mode == kCodecSize) {
        // The destination decides which size counts: the stored size for an archive, the memory
        // size for a snapshot or a live record.
        NoteSize(transfer, destination.kind == kCodecArchive ? archiveSize : memorySize);
        return 0;
    }
    if (transfer->mode == kCodecExchange) return Exchange(transfer, offset, memorySize);

    // The byte counts each side's cursor moves by when advancing.
    const uint32_t sourceStep = source.kind == kCodecArchive ? archiveSize : memorySize;
    const uint32_t destinationStep = destination.kind == kCodecArchive ? archiveSize : memorySize;
    // Room is tested against the full step before anything is written, so a field is not left half
    // stored in a buffer. A live destination has no such bound.
    if (IsBuffer(destination) && Codec_SideRemaining(&destination) < destinationStep) return kCodecErrTooSmall;
    uint8_t* target = Codec_FieldAddress(&destination, offset);
    if (!target) return kCodecErrTooSmall;

    TnqErr result = 0;
    if (source.kind == kCodecArchive) {
        // A record that states more bytes than its buffer holds was cut
        // off: what the field needs of it is missing, not zero.
        const uint64_t available = SourceBytes(source);
        // With 12 bytes stated, 8 in the buffer and a field of 16, 8 is below min(12, 16) and the
        // record is damaged. With 8 stated and 8 present the record is merely an older, shorter
        // one, and the rest of the field reads as zeros.
        if (source.size != kCodecSizeUnknown && available < std::min<uint64_t>(source.size, archiveSize))
            return kCodecErrDamaged;
        // The stored record may be shorter than the field: convert from a
        // zero-filled copy of the field's stored size, never from past the
        // record's end.
        alignas(8) uint8_t local[256];
        uint8_t* copy = local;
        // Large fields use the heap instead of the 256-byte local copy; the pointer comparison
        // further down decides whether there is anything to free.
        if (archiveSize > sizeof local) {
            copy = static_cast<uint8_t*>(Mem_Allocate(archiveSize, kMemZeroFill));
            if (!copy) return kCodecErrOutOfMemory;
        } else {
            std::memset(local, 0, sizeof local);
        }
        const uint64_t present = available < archiveSize ? available : archiveSize;
        if (present) std::memcpy(copy, source.cursor, static_cast<size_t>(present));
        if (convert) {
            // A direction of 1 means from the archive into memory; the writing branch passes 0.
            // The side handed over is the archive one in both cases.
            result = convert(target, copy, 1, &source, archiveSize);
        } else {
            std::memcpy(target, copy, std::min(memorySize, archiveSize));
            // Memory beyond the stored size is cleared, so no old contents of the target survive
            // after the shorter copy.
            if (memorySize > archiveSize) std::memset(target + archiveSize, 0, memorySize - archiveSize);
        }
        if (copy != local) Mem_Free(copy);
        // A record of another length still loads, but the caller gets a notice. With an unknown
        // size there is nothing to compare, so neither notice is raised.
        if (source.size != kCodecSizeUnknown && source.size < archiveSize) RaiseTo(&result, kCodecNoticeShorter);
        if (source.size != kCodecSizeUnknown && source.size > archiveSize) RaiseTo(&result, kCodecNoticeLonger);
    } else {
        const uint8_t* from = Codec_FieldAddress(&source, offset);
        if (!from || (IsBuffer(source) && Codec_SideRemaining(&source) < memorySize)) return kCodecErrDamaged;
        if (destination.kind == kCodecArchive) {
            if (convert) {
                result = convert(target, from, 0, &destination, archiveSize);
            } else {
                std::memcpy(target, from, std::min(memorySize, archiveSize));
                if (archiveSize > memorySize) std::memset(target + memorySize, 0, archiveSize - memorySize);
            }
        } else {
            std::memmove(target, from, memorySize);  // live and snapshot sides share the memory layout
        }
    }
    // Reached even when convert returned an error code, so the cursors still move over the field;
    // the early returns above leave them in place. The source moves by the field's stored size,
    // not by the record's stated size.
    if (transfer->advance) {
        AdvanceSide(&source, sourceStep);
        AdvanceSide(&destination, destinationStep);
    }
    return result;
}

// Returns 1 when the caller must stop. Only a read from an archive is judged. With limits 16 and
// 24, a size of 12 raises kCodecErrDamaged and returns 1, while 30 notes kCodecNoticeLonger and
// returns 0. A maximum of 0 means no upper limit, and a code already worse than
// kCodecNoticeShorter is not replaced by that notice.
Bool Codec_CheckVersion(CodecTransfer* transfer, TnqErr* noticeCode, uint32_t minimumSize,
                        uint32_t maximumSize) {
    if (transfer->mode != kCodecTransfer || transfer->source.kind != kCodecArchive) return 0;
    const uint32_t size = transfer->source.size;
    if (size < minimumSize) {
        if (*noticeCode < kCodecErrDamaged) *noticeCode = kCodecErrDamaged;
        return 1;
    }
    if (maximumSize != 0 && size > maximumSize && *noticeCode <= kCodecNoticeShorter) {
        *noticeCode = kCodecNoticeLonger;
    }
    return 0;
}

// For data whose layout only blockProcedure knows. Its first argument selects the job: 1 reports
// the stored size, 2 writes the stored form, 0 reads it. The offset is already worked into the
// record pointer, so the procedure must not add it again.
TnqErr Codec_RunBlock(CodecTransfer* transfer, CodecBlockProc blockProcedure, uint32_t memorySize,
                      uint32_t offset) {
    CodecSide& source = transfer->source;
    CodecSide& destination = transfer->destination;
    uint8_t* record = !IsBuffer(source) ? Codec_FieldAddress(&source, offset)
                                        : Codec_FieldAddress(&destination, offset);

    if (transfer->mode == kCodecSize) {
        uint32_t size = 0;
        TnqErr err = 0;
        // A live destination takes memorySize and a sized buffer source keeps its own length,
        // since it will be copied as it stands. The procedure is asked only when neither gives the
        // answer.
        if (!IsBuffer(destination)) {
            size = memorySize;
        } else if (IsBuffer(source) && source.size != kCodecSizeUnknown) {
            size = source.size;
        } else {
            err = blockProcedure(1, nullptr, &size, &destination.version, record, nullptr, &source.version);
        }
        NoteSize(transfer, size);
        return err;
    }
    if (transfer->mode == kCodecExchange) return Exchange(transfer, offset, memorySize);

    if (IsBuffer(source) == IsBuffer(destination)) {
        // One layout family on both sides (a snapshot counts as an archive
        // here): a plain copy.
        if (!IsBuffer(source)) {
            if (!source.record || !destination.record) return kCodecErrNoDataThread;
            // memmove, as both sides may name the same record and the ranges may then overlap.
            std::memmove(static_cast<uint8_t*>(destination.record) + offset,
                         static_cast<uint8_t*>(source.record) + offset, memorySize);
            return 0;
        }
        const uint64_t n = SourceBytes(source);
        // The whole record must fit; a plain copy is never cut short to the room that is left.
        if (n > Codec_SideRemaining(&destination)) return kCodecErrTooSmall;
        if (n) std::memcpy(destination.cursor, source.cursor, static_cast<size_t>(n));
        if (transfer->advance) {
            AdvanceSide(&source, n);
            AdvanceSide(&destination, n);
        }
        return 0;
    }

    if (!record) return kCodecErrNoDataThread;
    if (!IsBuffer(source)) {
        // Writing the stored form.
        const uint64_t room64 = Codec_SideRemaining(&destination);
        // The procedure counts in 32 bits, so a larger room is capped at 0xFFFFFFFF rather than
        // losing its high bits.
        uint32_t room = room64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(room64);
        const uint32_t before = room;
        uint32_t sourceCount = memorySize;
        const TnqErr err = blockProcedure(2, destination.cursor, &room, &destination.version, record,
                                          &sourceCount, &source.version);
        // The procedure lowers room to what it left unused. With 100 before and 60 after, the
        // cursor moves 40. A room that has grown would wrap the subtraction, so then the cursor
        // stays.
        if (transfer->advance && room <= before) AdvanceSide(&destination, before - room);
        return err;
    }

    // Reading the stored form into the live record.
    TnqErr result = 0;
    uint32_t expected = 0;
    // Asks first how long a record of the source's version should be, which is why that version is
    // passed for both version arguments. The answer serves only for the shorter notice.
    RaiseTo(&result, blockProcedure(1, nullptr, &expected, &source.version, record, nullptr, &source.version));
    const uint64_t stored64 = SourceBytes(source);
    const uint32_t stored = stored64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(stored64);
    if (stored < expected) RaiseTo(&result, kCodecNoticeShorter);
    uint32_t memoryRoom = memorySize;
    // Goes in as the number of stored bytes and comes back as the number the procedure left over.
    // A remainder above 0 means the record holds more than was understood; a value above stored is
    // ignored.
    uint32_t unread = stored;
    RaiseTo(&result, blockProcedure(0, record, &memoryRoom, &destination.version, source.cursor, &unread,
                                    &source.version));
    if (unread > 0 && unread <= stored) RaiseTo(&result, kCodecNoticeLonger);
    // Moves past the entire stored record, including a tail that was not read, so that the next
    // record starts in the right place.
    if (transfer->advance) AdvanceSide(&source, stored);
    return result;
}

// On short data it returns 0 and leaves value, cursor and remaining alone. On success cursor and
// remaining move together; the other Get routines in this group keep the same rule.
Bool Codec_GetUInt16(uint16_t* value, const uint8_t** cursor, uint32_t* remaining) {
    if (*remaining < 2) return 0;
    *value = Bytes_GetLE16(*cursor);
    *cursor += 2;
    *remaining -= 2;
    return 1;
}

Bool Codec_PutUInt16(uint16_t value, uint8_t** cursor, uint32_t* remaining) {
    if (*remaining < 2) return 0;
    // A null *cursor makes a dry run: nothing is written, yet remaining falls by the same amount
    // as in a real write. The other Put routines do likewise, so one sequence of calls can both
    // measure and store.
    if (*cursor) {
        Bytes_PutLE16(*cursor, value);
        *cursor += 2;
    }
    *remaining -= 2;
    return 1;
}

Bool Codec_GetBool(Bool* value, const uint8_t** cursor, uint32_t* remaining) {
    // A flag takes two bytes in the archive, and any word other than 0 reads as 1.
    uint16_t word;
    if (!Codec_GetUInt16(&word, cursor, remaining)) return 0;
    *value = word != 0;
    return 1;
}

Bool Codec_PutBool(Bool value, uint8_t** cursor, uint32_t* remaining) {
    return Codec_PutUInt16(value ? 1 : 0, cursor, remaining);
}

Bool Codec_GetDouble(double* value, const uint8_t** cursor, uint32_t* remaining) {
    if (*remaining < 8) return 0;
    // memcpy, because the cursor need not be aligned for a double. The bytes keep their order, so
    // the stored order is that of the machine.
    std::memcpy(value, *cursor, 8);
    *cursor += 8;
    *remaining -= 8;
    return 1;
}

Bool Codec_PutDouble(double value, uint8_t** cursor, uint32_t* remaining) {
    if (*remaining < 8) return 0;
    if (*cursor) {
        std::memcpy(*cursor, &value, 8);
        *cursor += 8;
    }
    *remaining -= 8;
    return 1;
}

Bool Codec_GetRGB(RGBColorStruct* value, const uint8_t** cursor, uint32_t* remaining) {
    if (*remaining < 4) return 0;
    const uint8_t* p = *cursor;
    // Multiplying by 257 repeats the byte in both halves, so 0x80 becomes 0x8080 and 0xFF becomes
    // the full 0xFFFF. The fourth byte is passed over without being read.
    value->red = static_cast<uint16_t>(p[0] * 257);
    value->green = static_cast<uint16_t>(p[1] * 257);
    value->blue = static_cast<uint16_t>(p[2] * 257);
    *cursor += 4;
    *remaining -= 4;
    return 1;
}

Bool Codec_PutRGB(const RGBColorStruct* value, uint8_t** cursor, uint32_t* remaining) {
    if (*remaining < 4) return 0;
    if (*cursor) {
        uint8_t* p = *cursor;
        // Only the high byte is kept, which undoes the factor of 257: 0x8080 is stored as 0x80. A
        // component such as 0x80FF loses its low byte and reads back as 0x8080.
        p[0] = static_cast<uint8_t>(value->red >> 8);
        p[1] = static_cast<uint8_t>(value->green >> 8);
        p[2] = static_cast<uint8_t>(value->blue >> 8);
        p[3] = 0;
        *cursor += 4;
    }
    *remaining -= 4;
    return 1;
}

void Codec_PutDoubles(void* archive, const double* source, size_t count) {
    // The count test keeps memmove from being called with null pointers for an empty run;
    // overlapping ranges are allowed.
    if (count) std::memmove(archive, source, count * sizeof(double));
}

void Codec_GetDoubles(double* destination, const void* archive, size_t count) {
    if (count) std::memmove(destination, archive, count * sizeof(double));
}

// The last parameter is unused; it is there so that the routine fits CodecCopyProc beside
// Codec_CopyDoubles, which takes a direction.
void Codec_CopyBytes(void* destination, const void* source, uint32_t byteCount, uint32_t) {
    if (byteCount) std::memmove(destination, source, byteCount);
}

void Codec_CopyDoubles(void* destination, const void* source, uint32_t byteCount, uint32_t toArchive) {
    // Whole doubles only: a byteCount of 20 copies 2 doubles and leaves the last 4 bytes of the
    // destination untouched.
    const size_t count = byteCount / sizeof(double);
    if (toArchive) {
        Codec_PutDoubles(destination, static_cast<const double*>(source), count);
    } else {
        Codec_GetDoubles(static_cast<double*>(destination), source, count);
    }
}

// Returns the object whose memory the transfer changes, or null when sizing or writing to a
// buffer. An exchange always changes a live record, whichever side holds it. A caller's own obj
// takes precedence over the record in the side.
GObjRef Codec_ChangedObject(const CodecContext* codec, GObjRef obj) {
    const CodecSide* live = nullptr;
    if (codec->mode == kCodecTransfer && codec->destination.kind == kCodecLiveRecord) live = &codec->destination;
    if (codec->mode == kCodecExchange)
        live = codec->source.kind == kCodecLiveRecord ? &codec->source : &codec->destination;
    if (!live) return nullptr;
    return obj ? obj : static_cast<GObjRef>(live->record);
}

// ---- The data thread ---------------------------------------------------------------

TnqErr Codec_RunDataThread(CodecTransfer* transfer, uint32_t memoryBytes, uint32_t archiveBytes,
                           Bool withGenus, CodecCopyProc copy) {
    // Works in two halves: the first finds the relation, the genus and the data bytes in memory
    // terms or, for an archive destination, in stored codes; the second writes a header with data,
    // or builds a new list for a live object. Exchange mode does nothing here and returns 0.
    CodecSide& source = transfer->source;
    CodecSide& destination = transfer->destination;
    if (transfer->mode == kCodecSize) {
        destination.size = destination.kind == kCodecArchive    ? archiveBytes + kCodecDataThreadHeaderBytes
                           : destination.kind == kCodecSnapshot ? memoryBytes + kCodecDataThreadHeaderBytes
                                                                : memoryBytes;
        return 0;
    }
    if (transfer->mode != kCodecTransfer) return 0;

    // Where the data comes from: the relation, the genus code and the bytes.
    uint32_t relation = 0;
    uint32_t genus = 0;
    const uint8_t* data = nullptr;
    uint64_t dataAvailable = 0;
    uint32_t sourceStep = 0;
    if (!IsBuffer(source)) {
        auto* obj = static_cast<GObjRef>(source.record);
        if (!obj || !obj->dataThread) return kCodecErrNoDataThread;
        uint32_t count = 0;
        data = reinterpret_cast<const uint8_t*>(GObjList_GetItemsAndCount(obj->dataThread, &count));
        if (!data) return kCodecErrNoDataThread;
        // Items are 8 bytes each, so a list of 3 offers 24 bytes.
        dataAvailable = uint64_t{count} * 8;
        relation = obj->d.relation;
        // The genus comes from the first parent only; without one, or when the caller does not
        // want it, 0 is written.
        const GObjRef parent = withGenus ? GObjList_GetItem(obj->parents, 0) : nullptr;
        genus = parent ? parent->d.genus : 0;
        // Only archives use the stored codes. A snapshot keeps the values as they are in memory
        // and needs no translation on the way back.
        if (destination.kind == kCodecArchive) {
            relation = Construct_ConstraintToStoredCode(relation);
            genus = parent ? Genus_ToStoredCode(genus) : 0;
        }
    } else {
        const uint64_t available = SourceBytes(source);
        if (available < kCodecDataThreadHeaderBytes) return kCodecErrDamaged;
        const uint8_t* header = source.cursor;
        if (source.kind == kCodecArchive && source.version.formatVersion == 1) {
            // Older headers are signed bytes.
            relation = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(header[0])));
            // The cast through int8_t extends the sign, so a byte 0xFE becomes 0xFFFFFFFE, not
            // 254, before the code is translated.
            genus = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(header[2])));
        } else {
            relation = Bytes_GetLE16(header);
            genus = Bytes_GetLE16(header + 2);
        }
        if (source.kind == kCodecArchive) {
            relation = Construct_ConstraintFromStoredCode(relation);
            genus = withGenus ? Genus_FromStoredCode(genus) : 0;
        }
        // The header is taken off the available count as well, so the later length tests concern
        // the data alone.
        data = header + kCodecDataThreadHeaderBytes;
        dataAvailable = available - kCodecDataThreadHeaderBytes;
    }
    const uint32_t sourceBytes = source.kind == kCodecArchive ? archiveBytes : memoryBytes;
    sourceStep = IsBuffer(source) ? kCodecDataThreadHeaderBytes + sourceBytes : 0;
    const bool eitherArchive = source.kind == kCodecArchive || destination.kind == kCodecArchive;

    TnqErr result = 0;
    if (IsBuffer(destination)) {
        const uint32_t destinationBytes = destination.kind == kCodecArchive ? archiveBytes : memoryBytes;
        if (Codec_SideRemaining(&destination) < uint64_t{kCodecDataThreadHeaderBytes} + destinationBytes) {
            return kCodecErrTooSmall;
        }
        const uint32_t n = std::min(sourceBytes, destinationBytes);
        // The same shortage has two meanings: a stored record was cut off, or a live object's list
        // holds too little.
        if (n > dataAvailable) return IsBuffer(source) ? kCodecErrDamaged : kCodecErrNoDataThread;
        uint8_t* header = destination.cursor;
        if (destination.kind == kCodecArchive && destination.version.formatVersion == 1) {
            header[0] = static_cast<uint8_t>(relation);
            // The one-byte length cannot hold more than 255, so a longer thread is stored with 255
            // here. The reading code above does not use this byte.
            header[1] = static_cast<uint8_t>(destinationBytes > 255 ? 255 : destinationBytes);
            header[2] = static_cast<uint8_t>(genus);
            header[3] = 0;
        } else {
            Bytes_PutLE16(header, static_cast<uint16_t>(relation));
            Bytes_PutLE16(header + 2, static_cast<uint16_t>(genus));
        }
        uint8_t* out = header + kCodecDataThreadHeaderBytes;
        // Between a live record and a snapshot, or two snapshots, the layout is the same, so plain
        // bytes are enough; copy is called only when an archive is involved.
        if (!eitherArchive || !copy) {
            Codec_CopyBytes(out, data, n, 0);
        } else {
            copy(out, data, n, destination.kind == kCodecArchive ? 1 : 0);
        }
        // The step below always covers destinationBytes, so the part without source data is
        // cleared rather than left with old contents.
        if (destinationBytes > n) std::memset(out + n, 0, destinationBytes - n);
        if (transfer->advance) AdvanceSide(&destination, kCodecDataThreadHeaderBytes + destinationBytes);
    } else {
        auto* obj = static_cast<GObjRef>(destination.record);
        if (!obj) return kCodecErrNoDataThread;
        const uint32_t n = std::min(memoryBytes, archiveBytes);
        if (n > dataAvailable) return IsBuffer(source) ? kCodecErrDamaged : kCodecErrNoDataThread;
        // (n + 7) / 8 items: enough words for every byte that is copied.
        const uint32_t items = static_cast<uint32_t>((uint64_t{memoryBytes} + 7) / 8);
        // The new list is filled before the old one is disposed of, so a failed allocation leaves
        // the object's data thread intact. With memoryBytes 0 no list is made and the object ends
        // up without one.
        GObjListHandle fresh = 0;
        if (items > 0) {
            if (!GObjList_New(items, items, &fresh)) return kCodecErrOutOfMemory;
            GObjRef* words = GObjList_Items(fresh);
            if (!words) {
                GObjList_Dispose(&fresh);
                return kCodecErrNoDataThread;
            }
            // Clears both the rounding at the end and whatever the source does not supply. For 20
            // bytes of memory there are 3 items, 24 bytes, and at least the last 4 stay 0.
            std::memset(words, 0, size_t{items} * 8);
            if (source.kind == kCodecArchive && copy) {
                copy(words, data, n, 0);
            } else {
                Codec_CopyBytes(words, data, n, 0);
            }
        }
        // The old list goes first, as the assignment below overwrites the only handle to it held
        // here; from then on the object owns the new list.
        GObjList_Dispose(&obj->dataThread);
        obj->dataThread = fresh;
        if (IsBuffer(source) && dataAvailable > memoryBytes) RaiseTo(&result, kCodecNoticeLonger);
    }
    if (transfer->advance) AdvanceSide(&source, sourceStep);
    return result;
}

// Gives the data bytes of the source without the header. A live object without a list and a stored
// record shorter than a header both give 0, so 0 does not by itself mean an empty thread. Larger
// counts are capped to 32 bits.
uint32_t Codec_GetDataThreadSize(const CodecTransfer* transfer) {
    const CodecSide& source = transfer->source;
    if (!IsBuffer(source)) {
        const auto* obj = static_cast<const GObjectStruct*>(source.record);
        if (!obj || !obj->dataThread) return 0;
        const uint64_t bytes = uint64_t{GObjList_Count(obj->dataThread)} * 8;
        return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
    }
    const uint64_t stored = SourceBytes(source);
    if (stored < kCodecDataThreadHeaderBytes) return 0;
    const uint64_t bytes = stored - kCodecDataThreadHeaderBytes;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

TnqErr Codec_RunDataThreadRaw(CodecTransfer* transfer) {
    const uint32_t n = Codec_GetDataThreadSize(transfer);
    // The measured length serves as both memory and archive size, so the data is neither padded
    // nor cut to a fixed width.
    return Codec_RunDataThread(transfer, n, n, 0, Codec_CopyBytes);
}

TnqErr Codec_RunDataThreadDoubles(CodecTransfer* transfer) {
    const uint32_t n = Codec_GetDataThreadSize(transfer);
    return Codec_RunDataThread(transfer, n, n, 0, Codec_CopyDoubles);
}

namespace {

// A shorter stored record reads as zeros with notice 3.
TnqErr FixedThread(CodecTransfer* transfer, uint32_t bytes, CodecCopyProc copy) {
    const bool reading = transfer->mode == kCodecTransfer && transfer->source.kind == kCodecArchive;
    const uint32_t stored = reading ? Codec_GetDataThreadSize(transfer) : bytes;
    // For a width of 24 and 16 stored bytes, only 16 are asked of the archive while the memory
    // size stays 24, so the third double of a new list reads as 0. Asking for all 24 would fail as
    // damaged.
    const uint32_t archiveBytes = stored < bytes ? stored : bytes;
    TnqErr result = Codec_RunDataThread(transfer, bytes, reading ? archiveBytes : bytes, 0, copy);
    if (reading && stored < bytes && !TnqErr_IsFatal(result)) RaiseTo(&result, kCodecNoticeShorter);
    // Needed here too, because Codec_RunDataThread raises this notice only when it fills a live
    // object, not when it copies to a buffer.
    if (reading && stored > bytes && !TnqErr_IsFatal(result)) RaiseTo(&result, kCodecNoticeLonger);
    return result;
}

}  // namespace

// The number in each name is the width in memory, not a demand on the archive: a shorter or longer
// stored thread still loads, with a notice.
TnqErr Codec_DataThreadDoubles8(CodecTransfer* transfer) { return FixedThread(transfer, 8, Codec_CopyDoubles); }
TnqErr Codec_DataThreadDoubles16(CodecTransfer* transfer) { return FixedThread(transfer, 16, Codec_CopyDoubles); }
TnqErr Codec_DataThreadDoubles24(CodecTransfer* transfer) { return FixedThread(transfer, 24, Codec_CopyDoubles); }
TnqErr Codec_DataThreadBytes8(CodecTransfer* transfer) { return FixedThread(transfer, 8, Codec_CopyBytes); }
TnqErr Codec_DataThreadBytes24(CodecTransfer* transfer) { return FixedThread(transfer, 24, Codec_CopyBytes); }

uint32_t Codec_GetClassDataSize(GObjRef obj) {
    if (!obj) return 0;
    const GObjKindRow& row = GObj_KindRow(obj->d.kind);
    if (!row.classRecord) return 0;
    CodecTransfer transfer;
    // Runs the class's own record routine in size mode, so that the size follows its field list.
    // Advance must be 1, or each field would overwrite the total instead of adding to it.
    Codec_InitTransfer(&transfer, kCodecSize, 1, Codec_LiveSide(obj), Codec_UnsizedSide(kCodecSnapshot, nullptr));
    row.classRecord(&transfer, obj);
    // If no size was noted, the destination still says unknown, and that is reported as 0.
    return transfer.destination.size == kCodecSizeUnknown ? 0 : transfer.destination.size;
}

// ---- Tagged blocks ---------------------------------------------------------------------

void Codec_BeginTaggedBlock(uint8_t** cursor, uint32_t tag, uint32_t headerLength, uint32_t dataLength) {
    uint8_t* p = *cursor;
    Bytes_PutLE32(p, tag);
    // The total includes the 12 bytes of the head: a header of 8 and data of 20 give 40. The
    // cursor stops at the header, and the caller then writes exactly headerLength and dataLength
    // bytes.
    Bytes_PutLE32(p + 4, kCodecTaggedBlockHeadBytes + headerLength + dataLength);
    Bytes_PutLE32(p + 8, headerLength);
    *cursor = p + kCodecTaggedBlockHeadBytes;
}

// Reads the tag and the length without a bound, so the caller must know that 8 bytes are there. It
// does not compare the length with the memory behind it.
TnqErr Codec_CheckTaggedBlock(const uint8_t* block, uint32_t tag, uint32_t* totalLengthOut) {
    if (totalLengthOut) *totalLengthOut = 0;
    if (!block || Bytes_GetLE32(block) != tag) return kCodecErrDamaged;
    if (totalLengthOut) *totalLengthOut = Bytes_GetLE32(block + 4);
    return 0;
}

TnqErr Codec_OpenTaggedBlock(const uint8_t* block, uint32_t tag, const uint8_t** headerOut,
                             uint32_t* headerLengthOut, const uint8_t** dataOut, uint32_t* dataLengthOut) {
    if (!block) return kCodecErrDamaged;
    // The block's own total serves as the bound, so this form fits only blocks known to lie wholly
    // in memory. For bytes of uncertain length use the bounded form.
    return Codec_OpenTaggedBlockBounded(block, Bytes_GetLE32(block + 4), tag, headerOut, headerLengthOut, dataOut,
                                        dataLengthOut);
}

TnqErr Codec_OpenTaggedBlockBounded(const uint8_t* block, uint64_t available, uint32_t tag,
                                    const uint8_t** headerOut, uint32_t* headerLengthOut,
                                    const uint8_t** dataOut, uint32_t* dataLengthOut) {
    // All outputs are cleared before the first test, so a failure leaves null pointers and zero
    // lengths. Each output may be null if the caller does not need it.
    if (headerOut) *headerOut = nullptr;
    if (headerLengthOut) *headerLengthOut = 0;
    if (dataOut) *dataOut = nullptr;
    if (dataLengthOut) *dataLengthOut = 0;
    if (!block || available < kCodecTaggedBlockHeadBytes) return kCodecErrDamaged;
    if (Bytes_GetLE32(block) != tag) return kCodecErrDamaged;
    const uint64_t total = Bytes_GetLE32(block + 4);
    const uint64_t headerLength = Bytes_GetLE32(block + 8);
    // In 64 bits: 12 + a header length near 2^32 must not wrap below the total.
    if (total > available || kCodecTaggedBlockHeadBytes + headerLength > total) return kCodecErrDamaged;
    if (headerOut) *headerOut = block + kCodecTaggedBlockHeadBytes;
    if (headerLengthOut) *headerLengthOut = static_cast<uint32_t>(headerLength);
    if (dataOut) *dataOut = block + kCodecTaggedBlockHeadBytes + headerLength;
    // With a total of 40 and a header of 8, the data starts at byte 20 and is 20 long. Both
    // pointers refer into the block itself and last only as long as it does.
    if (dataLengthOut) *dataLengthOut = static_cast<uint32_t>(total - kCodecTaggedBlockHeadBytes - headerLength);
    return 0;
}

// ---- The bounded record reader ----------------------------------------------------------

void Codec_ReaderInit(CodecReader* reader, const void* base, uint64_t length) {
    reader->base = static_cast<const uint8_t*>(base);
    // A null base gets length 0 whatever the caller states, so a read of one byte or more fails
    // instead of following the pointer.
    reader->length = base ? length : 0;
    reader->position = 0;
    reader->error = 0;
}

void Codec_ReaderFromSide(CodecReader* reader, const CodecSide* side) {
    // A buffer side is read no further than its record, even when more data follows. The side's
    // cursor does not move with the reader.
    Codec_ReaderInit(reader, side->cursor, IsBuffer(*side) ? SourceBytes(*side) : 0);
}

uint64_t Codec_ReaderRemaining(const CodecReader* reader) {
    return reader->position < reader->length ? reader->length - reader->position : 0;
}

const uint8_t* Codec_ReaderCursor(const CodecReader* reader) {
    return reader->base ? reader->base + reader->position : nullptr;
}

// On failure the output is set to 0, as in the other number readers. With the sticky error, a
// caller can read several fields in a row and test once at the end.
Bool Codec_ReadU8(CodecReader* reader, uint8_t* out) {
    const uint8_t* p = Take(reader, 1);
    *out = p ? p[0] : 0;
    return p != nullptr;
}

Bool Codec_ReadU16(CodecReader* reader, uint16_t* out) {
    const uint8_t* p = Take(reader, 2);
    *out = p ? Bytes_GetLE16(p) : 0;
    return p != nullptr;
}

Bool Codec_ReadI16(CodecReader* reader, int16_t* out) {
    uint16_t value;
    const Bool ok = Codec_ReadU16(reader, &value);
    *out = static_cast<int16_t>(value);
    return ok;
}

Bool Codec_ReadU32(CodecReader* reader, uint32_t* out) {
    const uint8_t* p = Take(reader, 4);
    *out = p ? Bytes_GetLE32(p) : 0;
    return p != nullptr;
}

Bool Codec_ReadI32(CodecReader* reader, int32_t* out) {
    uint32_t value;
    const Bool ok = Codec_ReadU32(reader, &value);
    *out = static_cast<int32_t>(value);
    return ok;
}

Bool Codec_ReadU64(CodecReader* reader, uint64_t* out) {
    const uint8_t* p = Take(reader, 8);
    *out = p ? Bytes_GetLE64(p) : 0;
    return p != nullptr;
}

Bool Codec_ReadDouble(CodecReader* reader, double* out) {
    const uint8_t* p = Take(reader, 8);
    if (p) {
        std::memcpy(out, p, 8);
    } else {
        *out = 0;
    }
    return p != nullptr;
}

Bool Codec_ReadBytes(CodecReader* reader, void* out, uint64_t n) {
    const uint8_t* p = Take(reader, n);
    // Unlike the number readers, a failure leaves out as it was, so its contents may be used only
    // after a return of 1.
    if (p && n) std::memcpy(out, p, static_cast<size_t>(n));
    return p != nullptr;
}

// Returns a pointer into the reader's data, not a copy; it lasts only as long as that data.
const uint8_t* Codec_ReadSpan(CodecReader* reader, uint64_t n) { return Take(reader, n); }

Bool Codec_ReaderSkip(CodecReader* reader, uint64_t n) { return Take(reader, n) != nullptr; }

Bool Codec_ReaderSeek(CodecReader* reader, uint64_t offset) {
    if (reader->error) return 0;
    // The offset counts from the start of the data, so seeking back is possible, and the exact end
    // is a valid place. Seeking does not clear an earlier error.
    if (offset > reader->length) return Fail(reader);
    reader->position = offset;
    return 1;
}

Bool Codec_ReaderSub(CodecReader* reader, uint64_t n, CodecReader* sub) {
    const uint8_t* p = Take(reader, n);
    // The parent moves past all n bytes at once, and the sub-reader then keeps its own position
    // and error; a later failure inside it does not reach the parent. If the bytes are not there,
    // sub starts out failed.
    Codec_ReaderInit(sub, p, p ? n : 0);
    if (!p) sub->error = kCodecErrDamaged;
    return p != nullptr;
}

Bool Codec_FitsIn(uint64_t count, uint64_t itemSize, uint64_t available) {
    if (itemSize == 0) return 1;
    // With 39 bytes available and items of 8, the division gives 4, so a count of 5 does not fit.
    return count <= available / itemSize;  // no product, so no overflow
}

// Tests a count read from the data before it is used for an allocation or a loop. It does not move
// the position, but a count that cannot fit marks the reader as failed.
Bool Codec_ReaderCheckCount(CodecReader* reader, uint64_t count, uint64_t itemSize) {
    if (reader->error) return 0;
    return Codec_FitsIn(count, itemSize, Codec_ReaderRemaining(reader)) ? 1 : Fail(reader);
}

Bool Codec_ReaderCheckIndex(CodecReader* reader, uint64_t index, uint64_t limit) {
    if (reader->error) return 0;
    // The limit itself is out of range, so with a limit of 0 every index fails.
    return index < limit ? 1 : Fail(reader);
}

TnqErr Codec_ReadStringRecord(CodecReader* reader, UniChar* out, size_t capacity, int encoding,
                              Bool* lossyOut, size_t* unitsOut) {
    if (out && capacity) out[0] = 0;
    if (reader->error) return reader->error;
    const uint8_t* record = Codec_ReaderCursor(reader);
    const uint8_t* end = reader->base ? reader->base + reader->length : nullptr;
    const TnqErr err = Codec_GetStringRecord(out, capacity, record, end, encoding, lossyOut, unitsOut);
    // Whatever code the string routine gives, the caller sees kCodecErrDamaged, and the position
    // stays at the start of the record.
    if (err) {
        Fail(reader);
        return kCodecErrDamaged;
    }
    const uint8_t* next = Codec_NextStringRecord(record, end);
    if (next) {
        reader->position = static_cast<uint64_t>(next - reader->base);
    } else {
        // The last record of the data; its pad byte may be missing.
        const uint64_t textBytes = Bytes_GetLE16(record);
        // A two-byte length, the text and one more byte, rounded up to an even size: 4 bytes of
        // text give 8, and 5 give 8 as well. The step is then held to what remains.
        const uint64_t size = (textBytes + 4) & ~uint64_t{1};
        const uint64_t remaining = Codec_ReaderRemaining(reader);
        reader->position += size < remaining ? size : remaining;
    }
    return 0;
}

TnqErr Codec_ReadTaggedBlock(CodecReader* reader, uint32_t tag, CodecReader* header, CodecReader* data) {
    // Both outputs are reset first, so they are empty after a failure. Neither may be the same
    // object as reader, whose state would be wiped before it is used.
    Codec_ReaderInit(header, nullptr, 0);
    Codec_ReaderInit(data, nullptr, 0);
    if (reader->error) return reader->error;
    const uint8_t* block = Codec_ReaderCursor(reader);
    const uint8_t* headerBytes;
    const uint8_t* dataBytes;
    uint32_t headerLength;
    uint32_t dataLength;
    if (Codec_OpenTaggedBlockBounded(block, Codec_ReaderRemaining(reader), tag, &headerBytes, &headerLength,
                                     &dataBytes, &dataLength)) {
        Fail(reader);
        return kCodecErrDamaged;
    }
    Codec_ReaderInit(header, headerBytes, headerLength);
    Codec_ReaderInit(data, dataBytes, dataLength);
    // Moves past the whole block whatever the caller reads from the two parts, so blocks can
    // follow one another. The sum is made in 64 bits to avoid wrapping.
    reader->position += uint64_t{kCodecTaggedBlockHeadBytes} + headerLength + dataLength;
    return 0;
}

// ---- Packed 32-bit real ----------------------------------------------------------------

double Real32_ToDouble(uint32_t word) {
    const uint32_t mantissa = word & 0xFFFFFF;
    const int exponent = static_cast<int>((word >> 24) & 0x7F);
    // The mantissa is a 24-bit whole number with its leading bit stored. For 0x40800000 it is 2^23
    // and the exponent 64, so the result is 2^23 * 2^(64 - 87) = 1.
    const double magnitude = std::ldexp(static_cast<double>(mantissa), exponent - 87);
    return (word & 0x80000000u) ? -magnitude : magnitude;
}

uint32_t Real32_FromDouble(double value) {
    // A value that is not a number is stored as 0.
    if (std::isnan(value)) return 0;
    const bool negative = value < 0;
    double a = negative ? -value : value;
    // Exponent 64 stands for values from 1 up to 2. Halving raises it and doubling lowers it until
    // a lies in that range, so 2.0 ends with exponent 65 and becomes 0x41800000.
    uint32_t e = 64;
    while (a >= 2 && e < 127) {
        a /= 2;
        ++e;
    }
    // Still 2 or more at the top exponent, infinity included: the largest magnitude with the right
    // sign is returned.
    if (a >= 2) return negative ? 0xFFFFFFFFu : 0x7FFFFFFFu;
    // Zero runs down to exponent 0 and gives the word 0. A tiny value also stops there, with a
    // below 1, and keeps fewer significant bits.
    while (a < 1 && e > 0) {
        a *= 2;
        --e;
    }
    uint32_t mantissa = 0;
    for (int bit = 23; bit >= 0; --bit) {
        if (a >= 1) {
            mantissa |= 1u << bit;
            a -= 1;
        }
        a *= 2;
    }
    uint32_t word = e << 24 | mantissa;
    // After the loop a holds the dropped part in units of half a last place, so 1 or more rounds
    // up. The largest word is left alone, as a carry would run into the sign bit.
    if (a >= 1 && word != 0x7FFFFFFFu) {
        ++word;
        // A carry out of the mantissa has raised the exponent by one; the
        // mantissa is then 0 and gets its leading bit back.
        if ((word & 0xFFFFFF) == 0) word |= 0x800000;
    }
    return negative ? word | 0x80000000u : word;
}

namespace {

// A run of archiveSize / 8 reals, little-endian in the archive.
TnqErr ConvertReals(void* destination, const void* source, uint32_t direction, const CodecSide*,
                    uint32_t archiveSize) {
    // RunField's direction is 0 toward the archive, while Codec_CopyDoubles expects 1 for that, so
    // the flag is turned round.
    Codec_CopyDoubles(destination, source, archiveSize, direction == 0 ? 1 : 0);
    return 0;
}

}  // namespace

TnqErr Codec_RunRealsRecord(CodecContext* codec, GObjRef obj, uint32_t classOffset, uint32_t recordBytes,
                            void (*refresh)(GObjRef)) {
    TnqErr result = 0;
    // Minimum and maximum are equal, so a shorter archive record stops here, before the object is
    // touched, while a longer one goes on with a notice.
    if (Codec_CheckVersion(codec, &result, recordBytes, recordBytes)) return result;
    // The class's data lies behind the common object structure, so classOffset counts from the end
    // of GObjectStruct.
    const auto offset = static_cast<uint32_t>(sizeof(GObjectStruct) + classOffset);
    TnqErr_Note(&result, Codec_RunField(codec, nullptr, offset, recordBytes, recordBytes, ConvertReals));
    GObjRef changed = Codec_ChangedObject(codec, obj);
    // Refresh runs only after the live object's reals were changed and no error arose; a mere
    // notice does not hold it back. Sizing and writing out give no changed object.
    if (changed && refresh && result < kCodecErrDamaged) refresh(changed);
    return result;
}
