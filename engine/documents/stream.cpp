/*
 * Keeps a table of byte streams over files, growing memory blocks, fixed buffers or a sink that
 * just counts, and moves tagged chunks through them. An id is a slot index in that table. Callers
 * open a stream, pass bytes through Stream_Write and Stream_Read, which advance one shared
 * position, then close it; a memory stream keeps its contents after closing until it is disposed
 * of or its contents are taken. The first error sticks in the record and blocks further transfers
 * until it is cleared. The chunk readers and writers build on these calls and check a claimed
 * length against the remaining data before allocating for it.
 */
#include "engine/documents/stream.h"

#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/mem.h"
#include "engine/base/pagedarray.h"
#include "platform/file.h"
#include "platform/textenc.h"

namespace {

// Created on first use. The element index is the stream id, so index 0 stays unused and id 0 can
// mean no stream.
PagedArray* gStreamTable = nullptr;
// Each slot below the hint is in use, so a search may start here. Taking a slot moves it up and
// freeing a lower one moves it back down.
uint32_t gFreeSlotHint = 1;  // wider than a StreamID: it may pass the last slot

inline constexpr uint32_t kLastSlot = 0xFFFF;
inline constexpr uint64_t kMaxStreamBytes = 0xFFFFFFFFu;

// Turns an id into its record, or null for 0, an index past the table or a free slot. A closed
// memory stream still has its record and is found here.
StreamRecord* Rec(StreamID id) {
    if (id == 0 || !gStreamTable || static_cast<int64_t>(id) > PagedArray_MaxIndex(gStreamTable)) {
        return nullptr;
    }
    auto* rec = static_cast<StreamRecord*>(PagedArray_Element(gStreamTable, id));
    return (rec && rec->kind != kStreamFree) ? rec : nullptr;
}

// Hands out the lowest free slot, zeroed. The slot still counts as free until the caller sets its
// kind, so the kind has to be set before the id is used with any other function.
TnqErr NewSlot(StreamID* idOut, StreamRecord** recOut) {
    *idOut = 0;
    *recOut = nullptr;
    if (!gStreamTable && !Stream_Startup()) return kStreamErrOutOfMemory;
    // Once slot 65535 is taken the hint is 65536, the loop does not run and the call reports out
    // of memory. A 16-bit hint would wrap to 0 instead.
    for (uint32_t slot = gFreeSlotHint; slot <= kLastSlot; ++slot) {
        auto* rec = static_cast<StreamRecord*>(PagedArray_Element(gStreamTable, slot));
        if (!rec) return kStreamErrOutOfMemory;
        if (rec->kind != kStreamFree) continue;
        std::memset(rec, 0, sizeof *rec);
        gFreeSlotHint = slot + 1;
        *idOut = static_cast<StreamID>(slot);
        *recOut = rec;
        return 0;
    }
    return kStreamErrOutOfMemory;
}

// Zeroing the record is what marks it free. Whatever the record owns must be released before this,
// since the pointers are lost here.
void FreeSlot(StreamID id, StreamRecord* rec) {
    std::memset(rec, 0, sizeof *rec);
    if (id < gFreeSlotHint) gFreeSlotHint = id;
}

OSFileRef FileOf(const StreamRecord* rec) { return static_cast<OSFileRef>(rec->storage); }

// Bytes between the position and the end of the data (0 when the position
// lies past it, as it may on a stream being written).
uint64_t Remaining(const StreamRecord* rec) {
    return rec->size > rec->position ? uint64_t{rec->size} - rec->position : 0;
}

// Keeps the first error in the record but returns the one just met, so the caller learns the cause
// of its own failure while the stream remembers the original one.
TnqErr Stick(StreamRecord* rec, TnqErr err) {
    if (rec->error == 0) rec->error = err;
    return err;
}

// Moves the position without looking at the sticky error: the undo of a
// failed write, which must leave the error in place.
void SetPosition(StreamRecord* rec, uint32_t position) {
    rec->position = position;
    if (rec->kind == kStreamFile && FileOf(rec)) OS_FileSeek(FileOf(rec), position, kOSSeekFromStart);
}

// ---- Block memory ---------------------------------------------------------------

uint8_t* BlockData(StreamMemoryBlock* block) { return reinterpret_cast<uint8_t*>(block + 1); }

// Bytes the blocks can hold, which may exceed the stream's size. A stream opened without a first
// block counts just its chain.
uint64_t BlockCapacity(const StreamRecord* rec) {
    return (rec->storage ? rec->firstBlockSize : 0) + rec->chainBytes;
}

// Appends one block that holds at least `need` more bytes.  The growth
// share keeps the block count logarithmic: half the size below 4 KB, a
// quarter to 16 KB, an eighth to 64 KB, and so on.
Bool AddBlock(StreamRecord* rec, uint64_t need) {
    const uint32_t s = rec->size;
    uint32_t d = 2;
    if (s >= 4096) {
        uint32_t x = s / 1024;
        for (;;) {
            d *= 2;
            if (x <= 15) break;
            x /= 4;
        }
    }
    const uint64_t bytes = need > s / d ? need : s / d;
    if (bytes > kMaxStreamBytes) return 0;
    // The block's bytes follow its header in the same allocation. They are zeroed so that a gap
    // skipped by a seek reads as 0.
    auto* block = static_cast<StreamMemoryBlock*>(
        Mem_Allocate(sizeof(StreamMemoryBlock) + static_cast<size_t>(bytes), kMemZeroFill));
    if (!block) return 0;
    block->dataSize = static_cast<uint32_t>(bytes);
    block->next = nullptr;
    if (rec->lastBlock) rec->lastBlock->next = block;
    else rec->extraBlocks = block;
    rec->lastBlock = block;
    rec->chainBytes += bytes;
    return 1;
}

// Copies between the logical byte sequence and a flat buffer; the range
// must lie within the blocks.
void BlockTransfer(StreamRecord* rec, uint64_t position, uint8_t* flat, uint64_t n, bool toStream) {
    uint64_t segmentStart = 0;
    uint8_t* segment = static_cast<uint8_t*>(rec->storage);
    uint64_t segmentSize = segment ? rec->firstBlockSize : 0;
    StreamMemoryBlock* next = rec->extraBlocks;
    StreamMemoryBlock* current = nullptr;
    // Starts at the block of the last transfer when the position is not before it, so sequential
    // access does not walk the chain again. An earlier position starts over at the first block, as
    // the chain has no backward links.
    if (rec->cursorBlock && position >= rec->cursorStart) {
        current = rec->cursorBlock;
        segmentStart = rec->cursorStart;
        segment = BlockData(current);
        segmentSize = current->dataSize;
        next = current->next;
    }
    while (n > 0) {
        // When the position lies beyond this segment nothing is copied and the walk moves on to
        // the next block.
        if (position < segmentStart + segmentSize) {
            const uint64_t at = position - segmentStart;
            const uint64_t take = segmentSize - at < n ? segmentSize - at : n;
            if (toStream) {
                std::memcpy(segment + at, flat, static_cast<size_t>(take));
            } else {
                std::memcpy(flat, segment + at, static_cast<size_t>(take));
            }
            flat += take;
            position += take;
            n -= take;
        }
        if (n == 0 || !next) break;
        segmentStart += segmentSize;
        current = next;
        segment = BlockData(next);
        segmentSize = next->dataSize;
        next = next->next;
    }
    // A null cursor means that the transfer ended in the first block, which has no
    // StreamMemoryBlock header to point at.
    rec->cursorBlock = current;
    rec->cursorStart = current ? segmentStart : 0;
}

// Frees the chain but not the first block, which Stream_Dispose releases itself. The cursor is
// reset too, because it points into the chain.
void FreeBlocks(StreamRecord* rec) {
    for (StreamMemoryBlock* b = rec->extraBlocks; b;) {
        StreamMemoryBlock* next = b->next;
        Mem_Free(b);
        b = next;
    }
    rec->extraBlocks = nullptr;
    rec->lastBlock = nullptr;
    rec->cursorBlock = nullptr;
    rec->cursorStart = 0;
    rec->chainBytes = 0;
}

void FreeScratch(StreamRecord* rec) {
    Mem_Free(rec->scratch);
    rec->scratch = nullptr;
    rec->scratchCapacity = 0;
}

// Scratch of at least n bytes; the old contents do not matter.
Bool EnsureScratch(StreamRecord* rec, uint32_t n, uint32_t minimum) {
    if (rec->scratch && rec->scratchCapacity >= n) return 1;
    const uint32_t want = n > minimum ? n : minimum;
    auto* block = static_cast<uint8_t*>(Mem_Allocate(want ? want : 1, 0));
    if (!block) return 0;
    FreeScratch(rec);
    rec->scratch = block;
    rec->scratchCapacity = want;
    return 1;
}

// Takes the open file over; without a slot the file is closed.
TnqErr OpenFileStream(OSFileRef file, StreamID* idOut) {
    StreamRecord* rec;
    const TnqErr err = NewSlot(idOut, &rec);
    if (err) {
        OS_FileClose(file);
        return err;
    }
    rec->kind = kStreamFile;
    rec->wordAlign = 1;
    rec->storage = file;
    return 0;
}

}  // namespace

// ---- Lifetime -----------------------------------------------------------------------

Bool Stream_Startup() {
    if (!gStreamTable) {
        gStreamTable = PagedArray_New(sizeof(StreamRecord), 64, 64, kMemZeroFill);
        gFreeSlotHint = 1;
    }
    return gStreamTable != nullptr;
}

// Disposes of the streams still open before the table goes, because their blocks and files are
// reachable through its records alone.
void Stream_Shutdown() {
    if (!gStreamTable) return;
    const int64_t last = PagedArray_MaxIndex(gStreamTable);
    // The 64-bit index lets the loop pass slot 65535 and end, where an index of the id's width
    // would wrap to 0.
    for (int64_t i = 1; i <= last && i <= kLastSlot; ++i) {
        if (Rec(static_cast<StreamID>(i))) Stream_Dispose(static_cast<StreamID>(i));
    }
    PagedArray_Dispose(gStreamTable);
    gStreamTable = nullptr;
    gFreeSlotHint = 1;
}

TnqErr Stream_CreateFileForWrite(OSPathRef* path, StreamID* idOut) {
    *idOut = 0;
    OSFileRef file = nullptr;
    const TnqErr err = OS_FileCreateForWriting(path, &file);
    return err ? err : OpenFileStream(file, idOut);
}

// Measures the file by seeking to its end, since reads are bounded by the recorded size. If the
// length cannot be found the size stays 0 and the stream reads as empty.
TnqErr Stream_OpenFileForRead(OSPathRef* path, StreamID* idOut) {
    *idOut = 0;
    OSFileRef file = nullptr;
    TnqErr err = OS_FileOpenForReading(path, &file);
    if (err) return err;
    StreamID id;
    err = OpenFileStream(file, &id);
    if (err) return err;
    StreamRecord* rec = Rec(id);
    uint64_t length = 0;
    if (OS_FileSeek(file, 0, kOSSeekFromEnd) == 0 && OS_FileGetPosition(file, &length) == 0) {
        // A file too long for 32-bit positions reads as empty.
        rec->size = length <= kMaxStreamBytes ? static_cast<uint32_t>(length) : 0;
    }
    err = OS_FileSeek(file, 0, kOSSeekFromStart);
    // A failed return to the start is stored as the sticky error. The id is still handed out, so
    // the stream has to be closed in that case too.
    rec->error = err;
    *idOut = id;
    return err;
}

// Makes a temporary path from the given one and opens a file there for writing.
// Stream_CloseAndReplace is the counterpart that moves the finished file into place.
TnqErr Stream_CreateTempFile(OSPathRef* path, OSPathRef* tempOut, StreamID* idOut) {
    *idOut = 0;
    TnqErr err = OS_FileMakeTempPath(path, tempOut);
    if (err) return err;
    err = Stream_CreateFileForWrite(tempOut, idOut);
    if (err) OS_FileDelete(tempOut);
    return err;
}

// Closes before replacing, so that an error from any earlier write or from the close itself is
// known while the final file is still untouched.
TnqErr Stream_CloseAndReplace(StreamID id, OSPathRef* finalPath, OSPathRef* tempPath) {
    const TnqErr err = Stream_Close(id, nullptr);
    if (err) {
        // A failed write costs only the temporary file.
        OS_FileDelete(tempPath);
        return err;
    }
    // A failed move leaves both files as they are.
    const TnqErr moved = OS_FileReplace(finalPath, tempPath);
    if (!moved) OS_FileDisposePath(tempPath);
    return moved;
}

TnqErr Stream_OpenStdout(StreamID* idOut) {
    *idOut = 0;
    OSFileRef file = nullptr;
    const TnqErr err = OS_FileOpenStandardOutput(&file);
    return err ? err : OpenFileStream(file, idOut);
}

// An empty growing stream that owns its first block; a size of 0 selects the default. The block is
// allocated before the slot is taken, so the failure path has just the block to give back.
TnqErr Stream_OpenMemory(uint32_t firstBlockSize, Bool align, StreamID* idOut) {
    *idOut = 0;
    if (firstBlockSize == 0) firstBlockSize = kStreamDefaultFirstBlock;
    // Zero-filled, so that a gap left by a seek past the data reads as 0.
    void* block = Mem_Allocate(firstBlockSize, kMemZeroFill);
    if (!block) return kStreamErrOutOfMemory;
    StreamRecord* rec;
    const TnqErr err = NewSlot(idOut, &rec);
    if (err) {
        Mem_Free(block);
        return err;
    }
    rec->kind = kStreamBlockMemory;
    rec->wordAlign = align ? 1 : 0;
    rec->storage = block;
    rec->firstBlockSize = firstBlockSize;
    return 0;
}

// Takes over a block that already holds n bytes of data, so reading can start at once and writing
// past n adds blocks. On success the stream owns the block and frees it with Mem_Free. On failure
// it stays the caller's.
TnqErr Stream_OpenOnBlock(void* block, uint32_t n, Bool align, StreamID* idOut) {
    *idOut = 0;
    if (!block && n > 0) return kStreamErrUnknownKind;
    StreamRecord* rec;
    const TnqErr err = NewSlot(idOut, &rec);
    if (err) return err;
    rec->kind = kStreamBlockMemory;
    rec->wordAlign = align ? 1 : 0;
    rec->storage = block;
    rec->firstBlockSize = n;
    rec->size = n;
    return 0;
}

// The caller keeps its bytes; the stream works on a private copy. An empty copy still gets a
// one-byte block.
TnqErr Stream_OpenMemoryCopy(const void* bytes, uint32_t n, Bool align, StreamID* idOut) {
    *idOut = 0;
    if (!bytes && n > 0) return kStreamErrUnknownKind;
    void* block = Mem_Allocate(n ? n : 1, 0);
    if (!block) return kStreamErrOutOfMemory;
    if (n) std::memcpy(block, bytes, n);
    const TnqErr err = Stream_OpenOnBlock(block, n, align, idOut);
    if (err) Mem_Free(block);
    return err;
}

// Starts empty over the caller's buffer, which must outlive the stream and is not freed with it.
// Writes that would pass the capacity fail instead of growing.
TnqErr Stream_OpenFixedBuffer(void* buffer, uint32_t capacity, Bool align, StreamID* idOut) {
    *idOut = 0;
    if (!buffer && capacity > 0) return kStreamErrUnknownKind;
    StreamRecord* rec;
    const TnqErr err = NewSlot(idOut, &rec);
    if (err) return err;
    rec->kind = kStreamFixedBuffer;
    rec->wordAlign = align ? 1 : 0;
    rec->storage = buffer;
    rec->capacity = capacity;
    return 0;
}

// Stores nothing but advances position and size, which gives the length that some output would
// take. Alignment is on, so chunk padding is counted as it would be in a file.
TnqErr Stream_OpenNull(StreamID* idOut) {
    StreamRecord* rec;
    const TnqErr err = NewSlot(idOut, &rec);
    if (err) return err;
    rec->kind = kStreamNull;
    rec->wordAlign = 1;
    return 0;
}

// Returns the first error the stream met. Running into the end of the data does not count as a
// failure. The status is copied first, because a file stream's record is gone afterwards.
TnqErr Stream_Close(StreamID id, StreamStatus* statusOut) {
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    FreeScratch(rec);
    if (statusOut) Stream_GetStatus(id, statusOut);
    TnqErr result = rec->error == kStreamErrEnd ? 0 : rec->error;
    if (rec->kind == kStreamFile) {
        const TnqErr closed = OS_FileClose(FileOf(rec));
        if (closed && result == 0) result = closed;
        FreeSlot(id, rec);
        return result;
    }
    // A memory or null stream keeps its slot and contents, and the mark just blocks further
    // access. Stream_ClearClosedMark reopens it, Stream_TakeContents accepts it, and
    // Stream_Dispose must still release it.
    rec->error = kStreamErrClosed;
    return result;
}

// Removes the closed mark and nothing else: another error stays and is returned.
TnqErr Stream_ClearClosedMark(StreamID id) {
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error == kStreamErrClosed) rec->error = 0;
    return rec->error;
}

// Releases what the record owns and then the slot. A fixed buffer falls under the default case
// because it belongs to the caller.
void Stream_Dispose(StreamID id) {
    StreamRecord* rec = Rec(id);
    if (!rec) return;
    FreeScratch(rec);
    switch (rec->kind) {
    case kStreamBlockMemory:
        Mem_Free(rec->storage);
        FreeBlocks(rec);
        break;
    case kStreamFile:
        // A file stream should have been closed; do not leak the file.
        if (FileOf(rec)) OS_FileClose(FileOf(rec));
        break;
    default:
        break;
    }
    FreeSlot(id, rec);
}

TnqErr Stream_DeleteFile(OSPathRef* path) { return OS_FileDelete(path); }

// Works on a stream with an error as well and reports that error through the status. The return
// value says just whether the id is valid.
TnqErr Stream_GetStatus(StreamID id, StreamStatus* statusOut) {
    const StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (statusOut) {
        statusOut->error = rec->error;
        statusOut->reserved = rec->reserved;
        statusOut->size = rec->size;
        statusOut->largestChunk = rec->largestChunk;
    }
    return 0;
}

// Gives the contents to the caller as one block to free. A growing stream is used up by a
// successful call, while other kinds stay open. An empty growing stream also yields null and is
// disposed of; after a failed allocation or read the stream still exists.
void* Stream_TakeContents(StreamID id, uint32_t* lengthOut) {
    *lengthOut = 0;
    StreamRecord* rec = Rec(id);
    if (!rec) return nullptr;
    if (rec->error == kStreamErrClosed) rec->error = 0;
    if (rec->error) return nullptr;
    const uint32_t size = rec->size;

    // Everything lies in the first block, so that block can be handed over without a copy.
    if (rec->kind == kStreamBlockMemory && size <= rec->firstBlockSize) {
        void* block = rec->storage;
        if (!block || size == 0) {
            Stream_Dispose(id);
            return nullptr;
        }
        if (rec->firstBlockSize > size) Mem_Resize(&block, size, 0);  // a failure keeps the larger block
        // Clearing the pointer keeps Stream_Dispose from freeing the block that now belongs to the
        // caller.
        rec->storage = nullptr;
        Stream_Dispose(id);
        *lengthOut = size;
        return block;
    }

    void* block = Mem_Allocate(size ? size : 1, 0);
    if (!block) return nullptr;
    // Contents spread over several blocks, or held by another kind of stream, are gathered by an
    // ordinary read from the start.
    const uint32_t kind = rec->kind;
    TnqErr err = Stream_Seek(id, 0, 0);
    if (!err) err = Stream_Read(id, block, size);
    if (err) {
        Mem_Free(block);
        return nullptr;
    }
    if (kind == kStreamBlockMemory) Stream_Dispose(id);
    *lengthOut = size;
    return block;
}

TnqErr Stream_CopyToBuffer(StreamID id, void* buffer, uint32_t capacity, uint32_t* lengthOut) {
    if (lengthOut) *lengthOut = 0;
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;
    // Not sticky: the stream is unchanged and the caller can try again with a larger buffer.
    if (rec->size > capacity) return kStreamErrBufferTooSmall;
    const uint32_t saved = rec->position;
    TnqErr err = Stream_Seek(id, 0, 0);
    if (!err) err = Stream_Read(id, buffer, rec->size);
    if (!err) err = Stream_Seek(id, saved, 0);
    if (!err && lengthOut) *lengthOut = rec->size;
    return err;
}

// ---- Bytes ------------------------------------------------------------------------------

TnqErr Stream_Write(StreamID id, const void* bytes, uint32_t n) {
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;
    // The sum is 64-bit, so a write near 4 GB is refused here instead of wrapping to a small end
    // position.
    const uint64_t end = uint64_t{rec->position} + n;
    if (end > kMaxStreamBytes) {
        return Stick(rec, rec->kind == kStreamFixedBuffer ? kStreamErrBufferFull : kStreamErrOutOfMemory);
    }
    if (n > 0 && !bytes) return Stick(rec, kStreamErrUnknownKind);
    switch (rec->kind) {
    case kStreamFile:
        if (const TnqErr err = OS_FileWrite(FileOf(rec), bytes, n)) {
            // A failed write may have moved the file's own position, so it is set back to match
            // the record.
            SetPosition(rec, rec->position);
            return Stick(rec, err);
        }
        break;
    case kStreamNull:
        break;
    case kStreamFixedBuffer:
        if (end > rec->capacity) return Stick(rec, kStreamErrBufferFull);
        if (n) std::memcpy(static_cast<uint8_t*>(rec->storage) + rec->position, bytes, n);
        break;
    case kStreamBlockMemory: {
        // Growth is measured from the capacity and not from the size. With 1024 bytes of blocks,
        // position and size 1000 and 100 bytes to write, the end is 1100 and 76 are missing;
        // AddBlock then adds 500, half the size.
        const uint64_t have = BlockCapacity(rec);
        if (have < end && !AddBlock(rec, end - have)) return Stick(rec, kStreamErrOutOfMemory);
        // The cast is harmless because BlockTransfer just reads from the flat buffer when it
        // copies towards the stream.
        BlockTransfer(rec, rec->position, static_cast<uint8_t*>(const_cast<void*>(bytes)), n, true);
        break;
    }
    default:
        return Stick(rec, kStreamErrUnknownKind);
    }
    rec->position = static_cast<uint32_t>(end);
    if (rec->position > rec->size) rec->size = rec->position;
    return 0;
}

// Delivers all n bytes or an error, and the position moves just on success. A request past the end
// sets the end error, which a later absolute seek clears.
TnqErr Stream_Read(StreamID id, void* buffer, uint32_t n) {
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;
    // Every kind reads only what lies before the size: a block-memory
    // stream's blocks may run past it with bytes that were never written.
    if (n > Remaining(rec)) return Stick(rec, kStreamErrEnd);
    if (n == 0) return 0;
    switch (rec->kind) {
    case kStreamFile: {
        uint32_t got = 0;
        TnqErr err = OS_FileRead(FileOf(rec), buffer, n, &got);
        if (!err && got != n) err = kStreamErrEnd;  // the file shrank under us
        if (err) {
            SetPosition(rec, rec->position);
            return Stick(rec, err);
        }
        break;
    }
    case kStreamFixedBuffer:
        std::memcpy(buffer, static_cast<const uint8_t*>(rec->storage) + rec->position, n);
        break;
    case kStreamBlockMemory:
        BlockTransfer(rec, rec->position, static_cast<uint8_t*>(buffer), n, false);
        break;
    default:
        return Stick(rec, kStreamErrEnd);
    }
    rec->position += n;
    return 0;
}

// Mode 0 counts from the start, 1 from the position and any other value from the end. A failed
// seek leaves the recorded position as it was and stores its error.
TnqErr Stream_Seek(StreamID id, int64_t offset, uint32_t mode) {
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    // An end error is forgiven when the target does not depend on the position, so a reader can go
    // back after running out of data. Other errors, the closed mark included, block the seek.
    if (rec->error && !(rec->error == kStreamErrEnd && mode != 1)) return rec->error;
    // 64-bit, so that a huge offset can neither wrap the position around
    // nor move it before the start.
    const int64_t base = mode == 0 ? 0 : mode == 1 ? int64_t{rec->position} : int64_t{rec->size};
    const int64_t target = base + offset;
    TnqErr err = 0;
    // An empty stream accepts a target past its end, which lets a writer leave a gap at the front.
    // Once there is data, the end is the limit.
    if (target < 0 || static_cast<uint64_t>(target) > kMaxStreamBytes ||
        (rec->size != 0 && static_cast<uint64_t>(target) > rec->size)) {
        err = kStreamErrEnd;
    } else if (rec->kind == kStreamFile && (err = OS_FileSeek(FileOf(rec), target, kOSSeekFromStart)) != 0) {
        // The file layer's error, as it is.
    } else {
        rec->position = static_cast<uint32_t>(target);
    }
    rec->error = err;
    return err;
}

// Skipping more than remains counts as damage and not as the end of data, so a later absolute seek
// does not clear it.
TnqErr Stream_Skip(StreamID id, uint64_t n) {
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;
    if (n > Remaining(rec)) return Stick(rec, kStreamErrDamaged);
    if (n == 0) return 0;
    return Stream_Seek(id, static_cast<int64_t>(rec->position + n), 0);
}

// Cuts the data at the position by lowering the size; blocks stay allocated for later writes. A
// file stream is left unchanged and still returns 0.
TnqErr Stream_TruncateAtPosition(StreamID id) {
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;
    if (rec->kind != kStreamFile && rec->position < rec->size) rec->size = rec->position;
    return 0;
}

TnqErr Stream_GetSize(StreamID id, uint32_t* sizeOut) {
    *sizeOut = 0;
    const StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;
    *sizeOut = rec->size;
    return 0;
}

TnqErr Stream_GetPosition(StreamID id, uint32_t* positionOut) {
    *positionOut = 0;
    const StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;
    *positionOut = rec->position;
    return 0;
}

TnqErr Stream_WriteUInt16(StreamID id, uint16_t value) {
    uint8_t bytes[2];
    Bytes_PutLE16(bytes, value);
    return Stream_Write(id, bytes, 2);
}

TnqErr Stream_WriteUInt32(StreamID id, uint32_t value) {
    uint8_t bytes[4];
    Bytes_PutLE32(bytes, value);
    return Stream_Write(id, bytes, 4);
}

// The value is 0 after a failure, so a caller that checks the error later does not work with
// leftover bytes.
TnqErr Stream_ReadUInt16(StreamID id, uint16_t* valueOut) {
    uint8_t bytes[2] = {0, 0};
    const TnqErr err = Stream_Read(id, bytes, 2);
    *valueOut = err ? 0 : Bytes_GetLE16(bytes);
    return err;
}

TnqErr Stream_ReadUInt32(StreamID id, uint32_t* valueOut) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    const TnqErr err = Stream_Read(id, bytes, 4);
    *valueOut = err ? 0 : Bytes_GetLE32(bytes);
    return err;
}

// The data lives in the stream's scratch and lasts until the next scratch read, close or dispose.
// The caller must not free it.
TnqErr Stream_ReadIntoScratch(StreamID id, void** dataOut, uint32_t* zeroOut, uint32_t n) {
    *dataOut = nullptr;
    if (zeroOut) *zeroOut = 0;
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;
    // Tested before the allocation, so a damaged length cannot ask for more memory than the stream
    // has data.
    if (n > Remaining(rec)) return Stick(rec, kStreamErrEnd);
    // At least 256 bytes are reserved, so a run of small reads shares one allocation.
    if (!EnsureScratch(rec, n, 256)) return Stick(rec, kStreamErrOutOfMemory);
    const TnqErr err = Stream_Read(id, rec->scratch, n);
    if (!err) *dataOut = rec->scratch;
    return err;
}

TnqErr Stream_ReadScratchBlock(StreamID id, uint32_t n, void** dataOut) {
    *dataOut = nullptr;
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;
    if (n == 0) return 0;
    if (n > Remaining(rec)) {
        // Not sticky: the caller learns that the block is not there and the
        // stream is left at its end.
        if (rec->kind == kStreamFile) SetPosition(rec, rec->size);
        return kStreamErrEnd;
    }
    if (!EnsureScratch(rec, n, 0)) return Stick(rec, kStreamErrOutOfMemory);
    const TnqErr err = Stream_Read(id, rec->scratch, n);
    if (!err) *dataOut = rec->scratch;
    return err;
}

// The caller owns the new block. A request for 0 bytes still returns a one-byte block, so null
// means failure here.
TnqErr Stream_ReadIntoNewBlock(StreamID id, void** blockOut, uint32_t n, uint32_t allocFlags) {
    *blockOut = nullptr;
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;
    if (n > Remaining(rec)) return Stick(rec, kStreamErrEnd);
    void* block = Mem_Allocate(n ? n : 1, allocFlags);
    if (!block) return Stick(rec, kStreamErrOutOfMemory);
    const TnqErr err = Stream_Read(id, block, n);
    if (err) {
        Mem_Free(block);
        return err;
    }
    *blockOut = block;
    return 0;
}

// ---- Chunks ----------------------------------------------------------------------------

uint64_t Stream_PaddedLength(StreamID id, uint32_t length) {
    const StreamRecord* rec = Rec(id);
    const uint64_t wide = length;
    return (rec && rec->wordAlign) ? (wide + 1) & ~uint64_t{1} : wide;
}

// Writes the length and then the tag, 4 bytes each. The stored length leaves out the padding, so
// the caller has to write *paddedOut bytes after it to keep the next chunk aligned.
TnqErr Stream_WriteChunkHeader(StreamID id, uint32_t length, uint32_t* paddedOut, uint32_t tag) {
    if (paddedOut) *paddedOut = 0;
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;
    const uint64_t padded = Stream_PaddedLength(id, length);
    if (padded > kMaxStreamBytes) return Stick(rec, kStreamErrOutOfMemory);
    uint8_t header[kStreamChunkHeaderBytes];
    Bytes_PutLE32(header, length);
    Bytes_PutLE32(header + 4, tag);
    // One write: a failure restores the position itself.
    const TnqErr err = Stream_Write(id, header, sizeof header);
    if (!err && paddedOut) *paddedOut = static_cast<uint32_t>(padded);
    return err;
}

// A chunk of 5 bytes on an aligned stream takes 14: 8 for the header, 5 of data and one 0 as
// padding.
TnqErr Stream_WriteChunk(StreamID id, uint32_t length, uint32_t tag, const void* data) {
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;
    const uint32_t start = rec->position;
    const uint32_t sizeBefore = rec->size;
    uint32_t padded = 0;
    TnqErr err = Stream_WriteChunkHeader(id, length, &padded, tag);
    if (!err && length > 0) err = Stream_Write(id, data, length);
    if (!err && padded > length) {
        const uint8_t pad = 0;
        err = Stream_Write(id, &pad, 1);
    }
    if (err) {
        // No partial chunk behind: the error stays, the position and the
        // data size go back to the chunk's start.
        SetPosition(rec, start);
        rec->size = sizeBefore;
        return err;
    }
    if (length > rec->largestChunk) rec->largestChunk = padded;
    return 0;
}

// Leaves the position at the chunk's data. The length is the stored one and the padded length is
// what must be read or skipped to reach the next chunk.
TnqErr Stream_ReadChunkHeader(StreamID id, uint32_t* tagOut, uint32_t* lengthOut,
                              uint32_t* paddedOut) {
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;
    const uint64_t remaining = Remaining(rec);
    // Exactly no data left is the normal end of a chunk run. One to seven bytes cannot hold a
    // header and count as damage, so a loop over chunks can tell the two apart.
    if (remaining == 0) return Stick(rec, kStreamErrEnd);
    if (remaining < kStreamChunkHeaderBytes) return Stick(rec, kStreamErrDamaged);
    const uint32_t start = rec->position;
    uint8_t header[kStreamChunkHeaderBytes];
    const TnqErr err = Stream_Read(id, header, sizeof header);
    if (err) return err;
    const uint32_t length = Bytes_GetLE32(header);
    uint64_t padded = Stream_PaddedLength(id, length);
    const uint64_t after = remaining - kStreamChunkHeaderBytes;
    if (padded > after) {
        // A last chunk may lack its pad byte; anything else that claims
        // more than is there is damaged.
        if (length != after) {
            SetPosition(rec, start);
            return Stick(rec, kStreamErrDamaged);
        }
        padded = length;
    }
    if (tagOut) *tagOut = Bytes_GetLE32(header + 4);
    if (lengthOut) *lengthOut = length;
    if (paddedOut) *paddedOut = static_cast<uint32_t>(padded);
    return 0;
}

// The data is in the scratch, with the same short lifetime as in Stream_ReadIntoScratch. A chunk
// of length 0 succeeds with null data, so test the error and not the pointer.
TnqErr Stream_ReadChunk(StreamID id, uint32_t* tagOut, uint32_t* lengthOut, void** dataOut) {
    *dataOut = nullptr;
    uint32_t padded = 0;
    TnqErr err = Stream_ReadChunkHeader(id, tagOut, lengthOut, &padded);
    if (err) return err;
    if (padded > 0) err = Stream_ReadScratchBlock(id, padded, dataOut);
    return err;
}

// Reads a chunk into a record of expected size and steps past it whatever its length. A non-zero
// result may be a notice, in which case the chunk was read and the outputs are set.
TnqErr Stream_ReadChunkInto(StreamID id, uint32_t* tagOut, uint32_t* lengthOut, void* buffer,
                            uint32_t capacity) {
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;
    const uint32_t start = rec->position;
    uint32_t tag = 0;
    uint32_t length = 0;
    uint32_t padded = 0;
    TnqErr err = Stream_ReadChunkHeader(id, &tag, &length, &padded);
    TnqErr result = 0;
    if (!err) {
        // With a capacity of 36, a chunk of 40 bytes fills the buffer, skips 4 and notes that it
        // was longer. One of 28 bytes leaves the last 8 bytes of the buffer untouched, so the
        // caller should preset them.
        if (padded > capacity) {
            err = Stream_Read(id, buffer, capacity);
            if (!err) err = Stream_Skip(id, padded - capacity);
            result = kStreamNoticeLonger;
        } else {
            err = Stream_Read(id, buffer, padded);
            result = padded < capacity ? kStreamNoticeShorter : 0;
        }
    }
    if (err) {
        // As an absolute seek to the start would: a 25 is cleared, a worse
        // error stays.
        SetPosition(rec, start);
        if (rec->error == kStreamErrEnd) rec->error = 0;
        return err;
    }
    if (padded > rec->largestChunk) rec->largestChunk = padded;
    if (tagOut) *tagOut = tag;
    if (lengthOut) *lengthOut = length;
    return result;
}

// The caller owns the block, which includes any pad byte. A chunk of length 0 returns success with
// a null block.
TnqErr Stream_ReadChunkIntoNewBlock(StreamID id, uint32_t* tagOut, uint32_t* lengthOut,
                                    void** blockOut, uint32_t allocFlags) {
    *blockOut = nullptr;
    uint32_t padded = 0;
    TnqErr err = Stream_ReadChunkHeader(id, tagOut, lengthOut, &padded);
    if (err || padded == 0) return err;
    // The header check has tied the padded length to the data that remains,
    // so a damaged length cannot ask for gigabytes here.
    return Stream_ReadIntoNewBlock(id, blockOut, padded, allocFlags);
}

// Returns 0 both for an empty chunk and when no length can be read, so it cannot serve as a test
// for the end of the data.
uint32_t Stream_PeekChunkLength(StreamID id) {
    StreamRecord* rec = Rec(id);
    if (!rec || rec->error) return 0;
    const uint32_t start = rec->position;
    uint32_t length = 0;
    const TnqErr err = Stream_ReadUInt32(id, &length);
    // The absolute seek restores the position and also clears the end error that a failed peek
    // sets.
    Stream_Seek(id, start, 0);
    if (err) return 0;
    if (length > rec->largestChunk) rec->largestChunk = length;
    return length;
}

// Needs the whole 8-byte header, since the tag comes second. A result of 0 means that no header
// could be read or that the tag itself is 0.
uint32_t Stream_PeekChunkTag(StreamID id) {
    StreamRecord* rec = Rec(id);
    if (!rec || rec->error) return 0;
    const uint32_t start = rec->position;
    uint8_t header[kStreamChunkHeaderBytes];
    const TnqErr err = Stream_Read(id, header, sizeof header);
    Stream_Seek(id, start, 0);
    return err ? 0 : Bytes_GetLE32(header + 4);
}

// Starts at the current position or at the beginning. If fewer than count chunks exist, the header
// read fails and its error is returned.
TnqErr Stream_SkipChunks(StreamID id, uint32_t count, Bool fromHere) {
    TnqErr err = fromHere ? 0 : Stream_Seek(id, 0, 0);
    // Each chunk consumes at least its 8 header bytes and never moves the
    // position back, so even a huge count ends at the end of the data.
    for (uint32_t i = 0; !err && i < count; ++i) {
        uint32_t padded = 0;
        err = Stream_ReadChunkHeader(id, nullptr, nullptr, &padded);
        if (!err) err = Stream_Skip(id, padded);
    }
    return err;
}

// Works on a flat block and not on a stream. The run must begin with tagA or tagB and is copied up
// to and including the header of the first chunk tagged endA or endB; the caller owns the copy.
TnqErr Stream_CopyChunkRun(const void* run, uint32_t runLength, void** blockOut, uint32_t* lengthOut,
                           uint32_t tagA, uint32_t tagB, uint32_t endA, uint32_t endB) {
    *blockOut = nullptr;
    if (lengthOut) *lengthOut = 0;
    const auto* bytes = static_cast<const uint8_t*>(run);
    if (!bytes || runLength < kStreamChunkHeaderBytes) return kStreamErrDamaged;
    const uint32_t firstTag = Bytes_GetLE32(bytes + 4);
    if (firstTag != tagA && firstTag != tagB) return kStreamErrDamaged;
    // The offset is 64-bit, so a huge stored length fails the bounds check below instead of
    // wrapping back into the run. A first chunk of 36 bytes puts the next header at 44.
    uint64_t at = kStreamChunkHeaderBytes + uint64_t{Bytes_GetLE32(bytes)};
    for (;;) {
        if (at + kStreamChunkHeaderBytes > runLength) return kStreamErrDamaged;
        const uint32_t tag = Bytes_GetLE32(bytes + at + 4);
        if (tag == endA || tag == endB) break;
        at += kStreamChunkHeaderBytes + uint64_t{Bytes_GetLE32(bytes + at)};
    }
    // Just the end chunk's header is added, as an end marker's data is not copied.
    const uint64_t total = at + kStreamChunkHeaderBytes;
    void* block = Mem_Allocate(static_cast<size_t>(total), 0);
    if (!block) return kStreamErrOutOfMemory;
    std::memcpy(block, bytes, static_cast<size_t>(total));
    *blockOut = block;
    if (lengthOut) *lengthOut = static_cast<uint32_t>(total);
    return 0;
}

// Collects bytes up to LF, CR or CR LF and returns them without the line end, converted to UTF-16.
// The caller owns the text.
TnqErr Stream_ReadTextLine(StreamID id, UniChar** textOut, int encoding, Bool* lossyOut) {
    *textOut = nullptr;
    if (lossyOut) *lossyOut = 0;
    StreamRecord* rec = Rec(id);
    if (!rec) return kStreamErrUnknownKind;
    if (rec->error) return rec->error;

    size_t capacity = 1024;
    auto* line = static_cast<uint8_t*>(Mem_Allocate(capacity, 0));
    if (!line) return Stick(rec, kStreamErrOutOfMemory);
    size_t count = 0;
    TnqErr err = 0;
    for (;;) {
        uint8_t byte = 0;
        err = Stream_Read(id, &byte, 1);
        if (err) break;
        if (byte == '\n') break;
        if (byte == '\r') {
            // CR LF is one line end; a CR alone leaves the next byte for the
            // next line.  A CR that ends the data ends the line.
            if (Remaining(rec) == 0) break;
            err = Stream_Read(id, &byte, 1);
            // A byte after a lone CR belongs to the next line, so the position steps back by one.
            if (!err && byte != '\n') err = Stream_Seek(id, -1, 1);
            break;
        }
        // Tested when another byte arrives, so a line of exactly the limit still passes if its end
        // follows. Without it, data with no line breaks would be collected whole.
        if (count == kStreamMaxTextLine) {
            err = Stick(rec, kStreamErrDamaged);
            break;
        }
        if (count == capacity) {
            void* grown = line;
            if (!Mem_Resize(&grown, capacity + 1024, 0)) {
                err = Stick(rec, kStreamErrOutOfMemory);
                break;
            }
            line = static_cast<uint8_t*>(grown);
            capacity += 1024;
        }
        line[count++] = byte;
    }
    if (!err) {
        // The line holds bytes: UTF-16 names no 8-bit encoding and reads
        // as the ASCII fallback of an unknown one.
        const int lineEncoding = encoding == kTextEncUTF16 ? -1 : encoding;
        void* block = line;
        if (TextEnc_ConvertText(&block, count, 1, nullptr, lineEncoding, kTextEncUTF16, 0, lossyOut)) {
            *textOut = static_cast<UniChar*>(block);
            return 0;
        }
        err = Stick(rec, kStreamErrOutOfMemory);
    }
    Mem_Free(line);
    return err;
}

// ---- Inspection --------------------------------------------------------------------------

const StreamRecord* Stream_GetRecord(StreamID id) { return Rec(id); }

// Returns the full number of blocks even when it exceeds maxBlocks, so a first call with 0 tells
// how large the array must be. The first block is counted even when its size is 0.
uint32_t Stream_DebugBlockSizes(StreamID id, uint32_t* sizesOut, uint32_t maxBlocks) {
    const StreamRecord* rec = Rec(id);
    if (!rec || rec->kind != kStreamBlockMemory) return 0;
    uint32_t count = 0;
    if (count < maxBlocks) sizesOut[count] = rec->firstBlockSize;
    ++count;
    for (const StreamMemoryBlock* b = rec->extraBlocks; b; b = b->next, ++count) {
        if (count < maxBlocks) sizesOut[count] = b->dataSize;
    }
    return count;
}

// Memory streams that are closed but not disposed of are still counted, which makes the number
// useful for finding streams left behind.
uint32_t Stream_OpenCount() {
    if (!gStreamTable) return 0;
    uint32_t count = 0;
    const int64_t last = PagedArray_MaxIndex(gStreamTable);
    for (int64_t i = 1; i <= last && i <= kLastSlot; ++i) {
        if (Rec(static_cast<StreamID>(i))) ++count;
    }
    return count;
}
