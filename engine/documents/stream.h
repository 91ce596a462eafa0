// Engine streams: every byte the engine saves, opens, copies or downloads.
//
// A stream is a 16-bit handle (StreamID, 0 = none) on a record of the
// stream table, a paged array created by Stream_Startup.  Four kinds of
// byte store sit behind a handle:
//
//   1 file          an open file of the platform's file layer
//   2 block memory  a first block (no header) and a chain of further blocks
//   3 fixed buffer  the caller's buffer of a fixed capacity
//   4 null          stores nothing, only counts (measuring)
//
// Block memory is one logical byte sequence that never moves when it
// grows; each further block carries a small header:
//
//   storage -> [ first block: firstBlockSize bytes ]
//   extraBlocks -> {u32 dataSize, next} [data] -> {dataSize, next} [data] -> null
//
// A stream keeps its first error (sticky): once set, every operation but
// Seek, Close, GetStatus, ClearClosedMark and TakeContents returns it and
// touches nothing, so a long run of writes is checked once at the end.
//
// On top of the bytes sits the chunk layer, little-endian:
//
//   +0  u32 length   bytes of data (not the header, not the pad)
//   +4  u32 tag
//   +8  length bytes of data
//       a zero pad byte when the length is odd and the stream word-aligns
//
// Streams read documents from outside, so the chunk layer is hostile-input
// safe: every length is checked in 64-bit arithmetic against the bytes
// that remain before anything is allocated, read or skipped.  A chunk that
// claims more than remains, or a header cut short, is damaged (39, sticky);
// running out of data exactly at a chunk boundary is the end (25).  Skips
// only ever move forward.  Positions and sizes are 32-bit: a stream never
// grows past 4 GB.
//
// Main thread only: the table, its free-slot hint and the scratch buffers
// are not locked.
#pragma once

#include "engine/base/types.h"
#include "platform/file.h"

using StreamID = uint16_t;

enum StreamKind : uint32_t {
    kStreamFree = 0,
    kStreamFile = 1,
    kStreamBlockMemory = 2,
    kStreamFixedBuffer = 3,
    kStreamNull = 4,
};

// Codes of this layer.
inline constexpr TnqErr kStreamNoticeShorter = 3;       // a chunk shorter than the reader's buffer
inline constexpr TnqErr kStreamNoticeLonger = 4;        // a chunk longer than the reader's buffer
inline constexpr TnqErr kStreamErrNotReadable = 24;     // the file could not be opened for reading
inline constexpr TnqErr kStreamErrEnd = 25;             // read or seek past the end of the data
inline constexpr TnqErr kStreamErrClosed = 34;          // the memory stream is closed
inline constexpr TnqErr kStreamErrBufferFull = 35;      // the fixed buffer is full
inline constexpr TnqErr kStreamErrBufferTooSmall = 36;  // the caller's buffer is too small
inline constexpr TnqErr kStreamErrDamaged = 39;         // a damaged chunk run or record
inline constexpr TnqErr kStreamErrOutOfMemory = 100;
inline constexpr TnqErr kStreamErrUnknownKind = 101;    // also: no temporary path could be made

inline constexpr uint32_t kStreamDefaultFirstBlock = 2048;
inline constexpr uint32_t kStreamChunkHeaderBytes = 8;
// The longest line Stream_ReadTextLine accepts; a longer one is damaged.
inline constexpr uint32_t kStreamMaxTextLine = 1u << 20;

// A further block of a block-memory stream; its data bytes follow it.
struct StreamMemoryBlock {
    uint32_t dataSize;
    StreamMemoryBlock* next;
};

struct StreamRecord {
    uint32_t kind;             // StreamKind
    uint8_t wordAlign;         // chunk data padded to even
    void* storage;             // the OSFileRef, the first block, or the caller's buffer
    uint32_t capacity;         // fixed buffer: its capacity
    uint8_t* scratch;          // chunk and block reads, on demand
    uint32_t scratchCapacity;
    uint32_t position;
    uint32_t largestChunk;     // largest padded chunk length seen
    uint32_t size;             // bytes of data; the read limit
    uint32_t error;            // the sticky first error
    uint64_t reserved;         // copied into the status; never set
    StreamMemoryBlock* extraBlocks;
    uint32_t firstBlockSize;
    uint8_t ownsFile;          // 0 for standard output, which is never closed
    // Block memory: the chain's bytes and last block, and the further block
    // the last transfer ended in (null: the first block) with the offset of
    // its data, so that writes and reads in order never walk the chain.
    uint64_t chainBytes;
    StreamMemoryBlock* lastBlock;
    StreamMemoryBlock* cursorBlock;
    uint64_t cursorStart;
};

struct StreamStatus {
    uint32_t error;
    uint64_t reserved;
    uint32_t size;
    uint32_t largestChunk;
};

// ---- Lifetime -------------------------------------------------------------------
//
// Every open sets *idOut to 0 first and to the new handle on success.

// Creates the stream table unless it exists; true when it exists.
Bool Stream_Startup();
// Disposes the table and whatever its open streams still hold.
void Stream_Shutdown();

// File streams go through the file layer (platform/file.h), whose error
// codes they answer as they are.

// Creates or replaces the file (word-aligning).  100 when no slot.
TnqErr Stream_CreateFileForWrite(OSPathRef* path, StreamID* idOut);
// Opens an existing file (word-aligning); its length becomes the size.
// 24 when it cannot be opened.
TnqErr Stream_OpenFileForRead(OSPathRef* path, StreamID* idOut);
// Makes a new file with an unpredictable name beside `path`
// (OS_FileMakeTempPath, its reference in *tempOut) and opens it for
// writing.  101 when no name can be made.
TnqErr Stream_CreateTempFile(OSPathRef* path, OSPathRef* tempOut, StreamID* idOut);
// The end of a safe save on a stream from Stream_CreateTempFile: closes
// it and, when neither the writing nor the closing failed, moves the
// temporary file over the final one (OS_FileReplace) and releases its
// reference.  Otherwise the temporary file is deleted and the final one
// left untouched; a failed move (22) leaves both files as they are and
// keeps the temporary reference.  Answers the first error.
TnqErr Stream_CloseAndReplace(StreamID id, OSPathRef* finalPath, OSPathRef* tempPath);
// A file stream on standard output (debug dumps); closing it leaves
// standard output open.
TnqErr Stream_OpenStdout(StreamID* idOut);
// Block memory with a first block of firstBlockSize bytes (0: 2048).
TnqErr Stream_OpenMemory(uint32_t firstBlockSize, Bool align, StreamID* idOut);
// Block memory that adopts `block` (allocated with Mem_Allocate) of n bytes
// as its only block, for reading; the stream frees it.  On failure the
// block stays the caller's.
TnqErr Stream_OpenOnBlock(void* block, uint32_t n, Bool align, StreamID* idOut);
// As Stream_OpenOnBlock on a new copy of the n bytes.
TnqErr Stream_OpenMemoryCopy(const void* bytes, uint32_t n, Bool align, StreamID* idOut);
// A fixed-buffer stream on the caller's buffer, which stays the caller's.
TnqErr Stream_OpenFixedBuffer(void* buffer, uint32_t capacity, Bool align, StreamID* idOut);
// A counting stream: writes only advance the position and size.
TnqErr Stream_OpenNull(StreamID* idOut);

// Frees the scratch buffer and copies the status when asked.  Answers the
// sticky error, 25 counted as none.  A file stream closes its file (a
// close error is answered when there was none before) and frees its slot;
// any other kind is marked closed (34) and keeps its slot and data until
// Stream_Dispose.
TnqErr Stream_Close(StreamID id, StreamStatus* statusOut);
// Clears a closed mark (34) so the data can be read back; answers the
// remaining sticky error.
TnqErr Stream_ClearClosedMark(StreamID id);
// Frees what the stream owns (blocks, scratch; never a caller's buffer)
// and the slot.  Close a file stream first.
void Stream_Dispose(StreamID id);
// Deletes a file and releases its path reference (OS_FileDelete): 24 when
// there is none, 22 when it cannot be deleted.
TnqErr Stream_DeleteFile(OSPathRef* path);
TnqErr Stream_GetStatus(StreamID id, StreamStatus* statusOut);
// Hands the whole data of a stream to the caller as one Mem_Allocate block
// (*lengthOut its size).  A block-memory stream is disposed.  Null with
// length 0 on any sticky error but 34, or when out of memory.
void* Stream_TakeContents(StreamID id, uint32_t* lengthOut);
// Copies the whole data into buffer (36 when it exceeds the capacity),
// restoring the position.
TnqErr Stream_CopyToBuffer(StreamID id, void* buffer, uint32_t capacity, uint32_t* lengthOut);

// ---- Bytes --------------------------------------------------------------------------

// Writes n bytes at the position; the position moves by n and the size
// follows it.  A failure restores the position and sticks.
TnqErr Stream_Write(StreamID id, const void* bytes, uint32_t n);
// Reads n bytes at the position, never past the size (25).
TnqErr Stream_Read(StreamID id, void* buffer, uint32_t n);
// mode 0 absolute, 1 relative, 2 from the end.  A seek before 0 or past a
// non-zero size is 25.  An absolute seek (or one from the end) is allowed
// after a 25 and clears it.  The result becomes the sticky error.
TnqErr Stream_Seek(StreamID id, int64_t offset, uint32_t mode);
// Moves n bytes forward, never backward and never past the size: the skip
// of chunk data and record tails.  39 (sticky) when fewer bytes remain.
TnqErr Stream_Skip(StreamID id, uint64_t n);
// Ends the data at the position: a writer that sought back and wrote less
// than before leaves no stale bytes after its end.  File streams keep their
// length.
TnqErr Stream_TruncateAtPosition(StreamID id);
TnqErr Stream_GetSize(StreamID id, uint32_t* sizeOut);
TnqErr Stream_GetPosition(StreamID id, uint32_t* positionOut);

// Little-endian numbers.
TnqErr Stream_WriteUInt16(StreamID id, uint16_t value);
TnqErr Stream_WriteUInt32(StreamID id, uint32_t value);
TnqErr Stream_ReadUInt16(StreamID id, uint16_t* valueOut);
TnqErr Stream_ReadUInt32(StreamID id, uint32_t* valueOut);

// Reads n bytes into the stream's scratch buffer and hands out a pointer
// to them, valid until the next scratch read of this stream.  *zeroOut
// (may be null) is only zeroed.
TnqErr Stream_ReadIntoScratch(StreamID id, void** dataOut, uint32_t* zeroOut, uint32_t n);
// The same for a block; n = 0 does nothing.  A block beyond the data is
// 25 without sticking, and the stream is left at its end.
TnqErr Stream_ReadScratchBlock(StreamID id, uint32_t n, void** dataOut);
// Allocates n bytes (Mem_Allocate flags) and reads into them; on any error
// the block is freed and *blockOut null.  n beyond the data is 25 before
// anything is allocated.
TnqErr Stream_ReadIntoNewBlock(StreamID id, void** blockOut, uint32_t n, uint32_t allocFlags);

// ---- Chunks -----------------------------------------------------------------------

// The padded length of a chunk of this length on this stream (64-bit: a
// length of 0xFFFFFFFF pads to 2^32, it does not wrap to 0).
uint64_t Stream_PaddedLength(StreamID id, uint32_t length);

// Writes {length, tag}; *paddedOut (may be null) gets the padded length.
// A failure restores the position.
TnqErr Stream_WriteChunkHeader(StreamID id, uint32_t length, uint32_t* paddedOut, uint32_t tag);
// Header, data, pad byte.  A failure restores the position to the chunk's
// start, so no partial chunk is left behind.
TnqErr Stream_WriteChunk(StreamID id, uint32_t length, uint32_t tag, const void* data);

// Reads {length, tag} and checks the chunk against the data that remains:
// no bytes left is 25 (the end); a header cut short, or a padded length
// beyond what remains, is 39.  A last chunk whose pad byte is missing is
// accepted (*paddedOut is then its length).  Outputs may be null.
TnqErr Stream_ReadChunkHeader(StreamID id, uint32_t* tagOut, uint32_t* lengthOut,
                              uint32_t* paddedOut);
// Header, then the padded data into the scratch buffer; *dataOut is null
// for a length of 0 (nothing is allocated).
TnqErr Stream_ReadChunk(StreamID id, uint32_t* tagOut, uint32_t* lengthOut, void** dataOut);
// One chunk into a buffer of fixed capacity: 0 when the padded length
// equals it, notice 3 (shorter) or 4 (longer: the rest is skipped).  The
// chunk is consumed in all three cases.  An error restores the start
// position and reports neither tag nor length.
TnqErr Stream_ReadChunkInto(StreamID id, uint32_t* tagOut, uint32_t* lengthOut, void* buffer,
                            uint32_t capacity);
// One chunk into a new block of its padded length (none for length 0),
// allocated only after the length is known to fit the data.
TnqErr Stream_ReadChunkIntoNewBlock(StreamID id, uint32_t* tagOut, uint32_t* lengthOut,
                                    void** blockOut, uint32_t allocFlags);
// The length or tag of the chunk at the position, 0 on error or at the end;
// the position is restored and a 25 met at the end cleared.
uint32_t Stream_PeekChunkLength(StreamID id);
uint32_t Stream_PeekChunkTag(StreamID id);
// Skips count chunks from the start (fromHere 0) or the position.  25 when
// the data ends first.
TnqErr Stream_SkipChunks(StreamID id, uint32_t count, Bool fromHere);
// Copies a run of unpadded chunks in memory (runLength bytes) from its
// first chunk (tag A or B, else 39) through the header of the first chunk
// tagged endA or endB into a new block.  39 when the run ends first.
TnqErr Stream_CopyChunkRun(const void* run, uint32_t runLength, void** blockOut, uint32_t* lengthOut,
                           uint32_t tagA, uint32_t tagB, uint32_t endA, uint32_t endB);

// Reads one line of 8-bit text in `encoding` (ended by LF, CR or CR LF,
// which are not kept) as a new zero-terminated UTF-16 string.  25 when the
// data ends before a line end; 39 for a line longer than kStreamMaxTextLine.
TnqErr Stream_ReadTextLine(StreamID id, UniChar** textOut, int encoding, Bool* lossyOut);

// ---- Inspection (tests) -----------------------------------------------------------

// The stream's record, or null for a handle that names no open stream.
const StreamRecord* Stream_GetRecord(StreamID id);
// The data sizes of a block-memory stream's blocks, first block first;
// stores at most maxBlocks and answers how many there are.
uint32_t Stream_DebugBlockSizes(StreamID id, uint32_t* sizesOut, uint32_t maxBlocks);
// Streams open now.
uint32_t Stream_OpenCount();
