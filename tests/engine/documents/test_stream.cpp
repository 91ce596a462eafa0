/*
 * Exercises the stream module through its public calls: memory, fixed-buffer, null and file
 * streams first, then the error state they share, and last the chunks and text lines read through
 * them. The fixture starts the module before each test and counts the open streams before shutting
 * it down, so a test must dispose of its streams, take their contents or, for a file, close it.
 * Input chunks are mostly assembled byte by byte by the helpers here, independently of the
 * module's own writer. Tests often look at the stream record afterwards, because a failed call
 * must leave position, size and error in a known state.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/mem.h"
#include "engine/documents/stream.h"
#include "platform/textenc.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;
using testing_support::Utf8;

namespace {

using Bytes = std::vector<uint8_t>;

// Emits the value lowest byte first whatever the byte order of the host: 301 (0x12D) becomes 2D 01
// 00 00.
void PutU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A chunk as the format lays it out; pad adds the zero byte of odd lengths.
void PutChunk(Bytes& out, uint32_t tag, const Bytes& data, bool pad = true) {
    // The length comes before the tag and holds the unpadded size: five data bytes store a length
    // of 5, yet take 8 + 5 + 1 = 14 bytes when padded.
    PutU32(out, static_cast<uint32_t>(data.size()));
    PutU32(out, tag);
    out.insert(out.end(), data.begin(), data.end());
    if (pad && data.size() % 2) out.push_back(0);
}

// Values step by 7 and wrap at 256, so the default seed gives 1, 8, 15 and so on. As 7 is odd, the
// pattern repeats only after 256 bytes, and data shifted by a few bytes fails a comparison. A
// second seed tells two runs apart.
Bytes Sequence(size_t n, uint8_t seed = 1) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + i * 7);
    return out;
}

class StreamTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a module that
    // did not start.
    void SetUp() override { ASSERT_TRUE(Stream_Startup()); }
    void TearDown() override {
        EXPECT_EQ(Stream_OpenCount(), 0u) << "a stream was left open";
        Stream_Shutdown();
    }

    // A stream on a heap block of exactly the bytes, so that a read past
    // the data is caught by the address sanitizer.
    static StreamID OnExactBlock(const Bytes& bytes) {
        void* block = Mem_Allocate(bytes.size(), 0);
        std::memcpy(block, bytes.data(), bytes.size());
        StreamID id = 0;
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions cannot be used in a
        // function that returns a value. The tests dispose of the stream only and do not free the
        // block themselves.
        EXPECT_EQ(Stream_OpenOnBlock(block, static_cast<uint32_t>(bytes.size()), 1, &id), 0u);
        return id;
    }

    // Copies the stream's bytes into a vector and frees the block, which belongs to the caller
    // once it is taken. Taking the contents also disposes of the stream, so the id must not be
    // used or disposed of afterwards.
    static Bytes Contents(StreamID id) {
        uint32_t length = 0;
        void* block = Stream_TakeContents(id, &length);
        Bytes out(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length);
        Mem_Free(block);
        return out;
    }
};

// ---- Memory streams ----------------------------------------------------------------

TEST_F(StreamTest, MemoryStreamGrowsByItsShareAndReadsBackInOrder) {
    StreamID id = 0;
    // A size of 0 leaves the first block at its default, the 2048 bytes checked below.
    ASSERT_EQ(Stream_OpenMemory(0, 1, &id), 0u);
    ASSERT_NE(id, 0);
    const Bytes first = Sequence(5000);
    const Bytes second = Sequence(10, 99);
    ASSERT_EQ(Stream_Write(id, first.data(), 5000), 0u);
    // The first write left both blocks full (2048 + 2952 = 5000), so these ten bytes force a third
    // block, whose size comes from the growth share and not from the need.
    ASSERT_EQ(Stream_Write(id, second.data(), 10), 0u);

    uint32_t sizes[8];
    ASSERT_EQ(Stream_DebugBlockSizes(id, sizes, 8), 3u);
    EXPECT_EQ(sizes[0], 2048u);
    EXPECT_EQ(sizes[1], 2952u);  // exactly what the first write still needed
    EXPECT_EQ(sizes[2], 1250u);  // a quarter of 5000

    uint32_t size = 0;
    uint32_t position = 0;
    ASSERT_EQ(Stream_GetSize(id, &size), 0u);
    ASSERT_EQ(Stream_GetPosition(id, &position), 0u);
    EXPECT_EQ(size, 5010u);
    EXPECT_EQ(position, 5010u);

    // Overwrite across the first block boundary, then read all back.
    const Bytes patch = Sequence(100, 200);
    // The patch covers bytes 2000 to 2099: 48 at the end of the first block and 52 at the start of
    // the second. It replaces data and must not lengthen the stream.
    ASSERT_EQ(Stream_Seek(id, 2000, 0), 0u);
    ASSERT_EQ(Stream_Write(id, patch.data(), 100), 0u);
    Bytes expected = first;
    std::copy(patch.begin(), patch.end(), expected.begin() + 2000);
    expected.insert(expected.end(), second.begin(), second.end());
    ASSERT_EQ(Stream_Seek(id, 0, 0), 0u);
    Bytes back(5010);
    ASSERT_EQ(Stream_Read(id, back.data(), 5010), 0u);
    EXPECT_EQ(back, expected);
    // Has to come last, since it disposes of the stream; that is why no Stream_Dispose follows.
    EXPECT_EQ(Contents(id), expected);
}

// The appended block is a half of the current size below 4096, a quarter from 4096, an eighth from
// 16384 and a sixteenth at 65536, rounded down. The cases sit on both sides of the first two
// steps: 4095 gives 2047, while 4096 gives only 1024.
TEST_F(StreamTest, GrowthShareFollowsTheSizeBeforeTheWrite) {
    struct Case {
        uint32_t size;   // bytes already in the stream (all in the first block)
        uint32_t block;  // the block a one-byte write appends
    } cases[] = {
        {100, 50}, {2048, 1024}, {4095, 2047}, {4096, 1024}, {16383, 4095}, {16384, 2048}, {65536, 4096},
    };
    for (const Case& c : cases) {
        StreamID id = 0;
        // Opening with the exact size makes the first write fill the first block completely. The
        // single byte that follows then cannot fit, and since it needs so little, the new block
        // shows the share alone.
        ASSERT_EQ(Stream_OpenMemory(c.size, 1, &id), 0u);
        const Bytes data = Sequence(c.size);
        ASSERT_EQ(Stream_Write(id, data.data(), c.size), 0u);
        const uint8_t one = 7;
        ASSERT_EQ(Stream_Write(id, &one, 1), 0u);
        uint32_t sizes[4] = {};
        ASSERT_EQ(Stream_DebugBlockSizes(id, sizes, 4), 2u);
        EXPECT_EQ(sizes[1], c.block) << "size " << c.size;
        Stream_Dispose(id);
    }
}

TEST_F(StreamTest, WriteBeyondTheDataFillsTheGapWithZeros) {
    StreamID id = 0;
    ASSERT_EQ(Stream_OpenMemory(16, 1, &id), 0u);
    ASSERT_EQ(Stream_Seek(id, 40, 0), 0u);  // a write stream has no size limit yet
    const uint8_t byte = 0xAB;
    // The first block holds 16 bytes, so the gap from 0 to 39 starts there and runs on into an
    // appended block. Both parts must read as zero, not as whatever the allocation contained.
    ASSERT_EQ(Stream_Write(id, &byte, 1), 0u);
    const Bytes back = Contents(id);
    ASSERT_EQ(back.size(), 41u);
    EXPECT_EQ(back[40], 0xAB);
    for (size_t i = 0; i < 40; ++i) ASSERT_EQ(back[i], 0) << i;
}

TEST_F(StreamTest, TakeContentsGivesUpTheFirstBlockOrCopiesTheChain) {
    // 10 and 2048 bytes fit in the default first block, which can be handed over as it is. 3000
    // bytes spill into a second block, so the chain has to be joined into one block.
    for (uint32_t n : {10u, 2048u, 3000u}) {
        StreamID id = 0;
        ASSERT_EQ(Stream_OpenMemory(0, 1, &id), 0u);
        const Bytes data = Sequence(n);
        ASSERT_EQ(Stream_Write(id, data.data(), n), 0u);
        ASSERT_EQ(Stream_Close(id, nullptr), 0u);  // a closed stream may still be handed over
        EXPECT_EQ(Contents(id), data) << n;
        EXPECT_EQ(Stream_GetRecord(id), nullptr) << "the stream is disposed";
    }
}

TEST_F(StreamTest, OpenMemoryCopyReadsTheCopy) {
    const Bytes data = Sequence(33);
    StreamID id = 0;
    ASSERT_EQ(Stream_OpenMemoryCopy(data.data(), 33, 1, &id), 0u);
    Bytes back(33);
    ASSERT_EQ(Stream_Read(id, back.data(), 33), 0u);
    EXPECT_EQ(back, data);
    uint8_t extra;
    // The 33 bytes are used up, so one more is refused with the end error. Close still returns 0
    // below, because reaching the end is not reported as a failure of the stream.
    EXPECT_EQ(Stream_Read(id, &extra, 1), kStreamErrEnd);
    EXPECT_EQ(Stream_Close(id, nullptr), 0u);  // 25 counts as none
    Stream_Dispose(id);
}

TEST_F(StreamTest, FailedAllocationsLeaveNothingBehind) {
    {
        // A count of 0 makes the very first allocation fail. The id starts at 9 so that the 0
        // checked below proves the failed open wrote it. The guard ends with its braces, after
        // which allocations work again.
        FailAllocations fail(0);
        StreamID id = 9;
        EXPECT_EQ(Stream_OpenMemory(0, 1, &id), kStreamErrOutOfMemory);
        EXPECT_EQ(id, 0);
        EXPECT_EQ(Stream_OpenMemoryCopy("abc", 3, 1, &id), kStreamErrOutOfMemory);
    }
    StreamID id = 0;
    ASSERT_EQ(Stream_OpenMemory(16, 1, &id), 0u);
    const Bytes data = Sequence(40);
    ASSERT_EQ(Stream_Write(id, data.data(), 10), 0u);
    {
        FailAllocations fail(0);
        // Only 6 of the 16 bytes in the first block are free, so 40 more need a new block. The
        // write must not use up those 6 before it fails, hence position and size still at 10.
        EXPECT_EQ(Stream_Write(id, data.data(), 40), kStreamErrOutOfMemory);
    }
    const StreamRecord* rec = Stream_GetRecord(id);
    EXPECT_EQ(rec->position, 10u);
    EXPECT_EQ(rec->size, 10u);
    // One byte would fit in the space left and needs no memory, but it is refused because of the
    // earlier error.
    EXPECT_EQ(Stream_Write(id, data.data(), 1), kStreamErrOutOfMemory) << "the error sticks";
    EXPECT_EQ(Stream_Close(id, nullptr), kStreamErrOutOfMemory);
    Stream_Dispose(id);
}

// ---- Fixed buffer, null and file streams -------------------------------------------------

TEST_F(StreamTest, FixedBufferRefusesTheWriteThatOverflows) {
    uint8_t buffer[10];
    StreamID id = 0;
    ASSERT_EQ(Stream_OpenFixedBuffer(buffer, sizeof buffer, 1, &id), 0u);
    const Bytes data = Sequence(5);
    EXPECT_EQ(Stream_Write(id, data.data(), 5), 0u);
    EXPECT_EQ(Stream_Write(id, data.data(), 5), 0u);
    // The buffer is exactly full after two writes of five. The third is refused as a whole and the
    // position stays at 10.
    EXPECT_EQ(Stream_Write(id, data.data(), 5), kStreamErrBufferFull);
    EXPECT_EQ(Stream_GetRecord(id)->position, 10u);
    EXPECT_EQ(Stream_Write(id, data.data(), 1), kStreamErrBufferFull);
    StreamStatus status{};
    // Unlike the end of the data, a full buffer is reported by Close, which still fills in the
    // status.
    EXPECT_EQ(Stream_Close(id, &status), kStreamErrBufferFull);
    EXPECT_EQ(status.size, 10u);
    EXPECT_EQ(std::memcmp(buffer + 5, data.data(), 5), 0);
    Stream_Dispose(id);
}

TEST_F(StreamTest, NullStreamCountsWhatWouldBeWritten) {
    StreamID id = 0;
    ASSERT_EQ(Stream_OpenNull(&id), 0u);
    const Bytes data = Sequence(7);
    ASSERT_EQ(Stream_Write(id, data.data(), 7), 0u);
    // The arguments are length, then tag. Three bytes of data are counted as an 8-byte header and
    // 4 padded bytes, though a null stream was given no alignment when opened.
    ASSERT_EQ(Stream_WriteChunk(id, 3, 1000, data.data()), 0u);
    uint32_t size = 0;
    ASSERT_EQ(Stream_GetSize(id, &size), 0u);
    EXPECT_EQ(size, 7u + 8u + 4u);
    StreamStatus status{};
    EXPECT_EQ(Stream_Close(id, &status), 0u);
    // The largest chunk is recorded with its padding, so 4 and not 3.
    EXPECT_EQ(status.largestChunk, 4u);
    Stream_Dispose(id);
}

TEST_F(StreamTest, FileStreamWritesAndReadsBackChunks) {
    OSPathRef folder = nullptr;
    ASSERT_EQ(OS_FilePathFromUTF8(&folder, "/tmp/corvantis-stream-"), 0u);
    OSPathRef path = nullptr;
    StreamID id = 0;
    ASSERT_EQ(Stream_CreateTempFile(&folder, &path, &id), 0u);
    OS_FileDisposePath(&folder);
    const Bytes data = Sequence(301);
    ASSERT_EQ(Stream_WriteChunk(id, 301, 900, data.data()), 0u);
    // A length of 0 with null data is a valid chunk: a bare 8-byte header that serves as a marker.
    ASSERT_EQ(Stream_WriteChunk(id, 0, 901, nullptr), 0u);
    EXPECT_EQ(Stream_Close(id, nullptr), 0u);
    EXPECT_EQ(Stream_GetRecord(id), nullptr) << "a closed file stream frees its slot";

    ASSERT_EQ(Stream_OpenFileForRead(&path, &id), 0u);
    uint32_t size = 0;
    ASSERT_EQ(Stream_GetSize(id, &size), 0u);
    // The first chunk's 301 bytes are padded to 302, and the marker adds only its header: 318 in
    // all.
    EXPECT_EQ(size, 8u + 302u + 8u);
    uint32_t tag = 0;
    uint32_t length = 0;
    void* chunk = nullptr;
    // The returned pointer refers to memory held by the stream, so it is not freed here, and the
    // data is compared before the next read can replace it.
    ASSERT_EQ(Stream_ReadChunk(id, &tag, &length, &chunk), 0u);
    EXPECT_EQ(tag, 900u);
    EXPECT_EQ(length, 301u);
    EXPECT_EQ(std::memcmp(chunk, data.data(), 301), 0);
    EXPECT_EQ(Stream_PeekChunkTag(id), 901u);
    ASSERT_EQ(Stream_ReadChunk(id, &tag, &length, &chunk), 0u);
    EXPECT_EQ(tag, 901u);
    EXPECT_EQ(Stream_ReadChunk(id, &tag, &length, &chunk), kStreamErrEnd);
    ASSERT_EQ(Stream_Seek(id, 8, 0), 0u);  // an absolute seek clears the end
    uint8_t byte = 0;
    // Offset 8 is the first data byte, right after the header of the first chunk.
    ASSERT_EQ(Stream_Read(id, &byte, 1), 0u);
    EXPECT_EQ(byte, data[0]);
    EXPECT_EQ(Stream_Close(id, nullptr), 0u);
    // Copied into a string now, because deleting the file releases the path and sets it to null.
    // The name is needed once more to show that the file is gone.
    const std::string name = OS_FilePathUTF8(&path);
    EXPECT_EQ(Stream_DeleteFile(&path), 0u);
    EXPECT_EQ(path, nullptr) << "deleting releases the path";

    ASSERT_EQ(OS_FilePathFromUTF8(&path, name.c_str()), 0u);
    // A missing file gives the same error for opening and for deleting, and the failed open resets
    // the id, which still held the old stream's number.
    EXPECT_EQ(Stream_OpenFileForRead(&path, &id), kStreamErrNotReadable);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(Stream_DeleteFile(&path), kStreamErrNotReadable);
}

// ---- The sticky first error -------------------------------------------------------------

TEST_F(StreamTest, FirstErrorSticksUntilAnAbsoluteSeek) {
    const Bytes data = Sequence(6);
    const StreamID id = OnExactBlock(data);
    uint8_t buffer[8];
    // Eight bytes are asked of six. The read is all or nothing: it does not deliver the six, and
    // the position stays at 0.
    EXPECT_EQ(Stream_Read(id, buffer, 8), kStreamErrEnd);
    EXPECT_EQ(Stream_GetRecord(id)->position, 0u) << "a failed read does not move";
    // One byte is available at position 0, so this fails only because the first error is still
    // recorded. The write and the relative seek below are refused for the same reason.
    EXPECT_EQ(Stream_Read(id, buffer, 1), kStreamErrEnd);
    EXPECT_EQ(Stream_Write(id, buffer, 1), kStreamErrEnd);
    EXPECT_EQ(Stream_Seek(id, 1, 1), kStreamErrEnd) << "a relative seek does not clear it";
    EXPECT_EQ(Stream_Seek(id, 2, 0), 0u);
    ASSERT_EQ(Stream_Read(id, buffer, 4), 0u);
    EXPECT_EQ(buffer[0], data[2]);
    // Seeks before the start or past the end fail without wrapping.
    EXPECT_EQ(Stream_Seek(id, -7, 1), kStreamErrEnd);
    // The read above ended at 6, so -7 would have led to -1. Seeking to 0 clears the error and
    // sets up the next case: 2^32 cut to 32 bits would be 0 and look like a valid offset.
    EXPECT_EQ(Stream_Seek(id, 0, 0), 0u);
    EXPECT_EQ(Stream_Seek(id, int64_t{1} << 32, 1), kStreamErrEnd);
    // Origin 2 counts from the end, 6 - 1 = 5. It clears the error left by the line before, just
    // as a seek from the start does.
    EXPECT_EQ(Stream_Seek(id, -1, 2), 0u);
    EXPECT_EQ(Stream_GetRecord(id)->position, 5u);
    EXPECT_EQ(Stream_Close(id, nullptr), 0u);
    Stream_Dispose(id);
}

// The closed state is kept apart from ordinary errors. Even an absolute seek, which clears an end
// error, fails with kStreamErrClosed; only after Stream_ClearClosedMark can the data be read
// again.
TEST_F(StreamTest, ClosedMemoryStreamRefusesReadsUntilReopened) {
    StreamID id = 0;
    ASSERT_EQ(Stream_OpenMemory(0, 1, &id), 0u);
    const Bytes data = Sequence(4);
    ASSERT_EQ(Stream_Write(id, data.data(), 4), 0u);
    EXPECT_EQ(Stream_Close(id, nullptr), 0u);
    uint8_t buffer[4];
    EXPECT_EQ(Stream_Read(id, buffer, 4), kStreamErrClosed);
    EXPECT_EQ(Stream_Seek(id, 0, 0), kStreamErrClosed);
    EXPECT_EQ(Stream_ClearClosedMark(id), 0u);
    ASSERT_EQ(Stream_Seek(id, 0, 0), 0u);
    ASSERT_EQ(Stream_Read(id, buffer, 4), 0u);
    EXPECT_EQ(std::memcmp(buffer, data.data(), 4), 0);
    Stream_Dispose(id);
}

// ---- Chunks ---------------------------------------------------------------------------------

TEST_F(StreamTest, ChunksRoundTripWithPadding) {
    // With align set, odd lengths grow by one byte; without it, length and padded size are equal
    // even for 3. The zero lengths check that a marker gains no padding.
    struct Case {
        Bool align;
        uint32_t length;
        uint32_t padded;
    } cases[] = {
        {1, 0, 0}, {1, 1, 2}, {1, 3, 4}, {1, 4, 4}, {1, 255, 256}, {0, 3, 3}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        StreamID id = 0;
        ASSERT_EQ(Stream_OpenMemory(0, c.align, &id), 0u);
        const Bytes data = Sequence(c.length, 3);
        ASSERT_EQ(Stream_WriteChunk(id, c.length, 1234, data.data()), 0u);
        // A second chunk right behind the first shows whether the reader steps over the padding: a
        // reader that stops at the unpadded length would take the pad byte for part of the next
        // header.
        ASSERT_EQ(Stream_WriteChunk(id, 2, 99, "xy"), 0u);
        uint32_t size = 0;
        Stream_GetSize(id, &size);
        // The first header and its padded data, then 8 + 2 for the second chunk. For an aligned
        // length of 3 that is 8 + 4 + 10 = 22.
        EXPECT_EQ(size, 8 + c.padded + 10) << c.length;
        ASSERT_EQ(Stream_Close(id, nullptr), 0u);
        ASSERT_EQ(Stream_ClearClosedMark(id), 0u);
        ASSERT_EQ(Stream_Seek(id, 0, 0), 0u);

        uint32_t tag = 0;
        uint32_t length = 0;
        uint32_t padded = 0;
        // The header call returns both lengths and leaves the stream at the data, so the test goes
        // back to 0 before reading the same chunk whole.
        ASSERT_EQ(Stream_ReadChunkHeader(id, &tag, &length, &padded), 0u);
        EXPECT_EQ(tag, 1234u);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(padded, c.padded);
        ASSERT_EQ(Stream_Seek(id, 0, 0), 0u);
        void* chunk = nullptr;
        ASSERT_EQ(Stream_ReadChunk(id, &tag, &length, &chunk), 0u);
        if (c.length == 0) {
            EXPECT_EQ(chunk, nullptr);
            EXPECT_EQ(Stream_GetRecord(id)->scratch, nullptr) << "a bare marker allocates nothing";
        } else {
            EXPECT_EQ(std::memcmp(chunk, data.data(), c.length), 0);
            if (c.padded > c.length) {
                // The pad byte is read along with the data, so it can be checked just past the
                // reported length.
                EXPECT_EQ(static_cast<uint8_t*>(chunk)[c.length], 0);
            }
        }
        void* block = nullptr;
        // Here the block belongs to the caller and is freed below, unlike the pointer from
        // Stream_ReadChunk.
        ASSERT_EQ(Stream_ReadChunkIntoNewBlock(id, &tag, &length, &block, 0), 0u);
        EXPECT_EQ(tag, 99u);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::memcmp(block, "xy", 2), 0);
        Mem_Free(block);
        // At the end of the data there is no tag to return, so the peek gives 0.
        EXPECT_EQ(Stream_PeekChunkTag(id), 0u);
        EXPECT_EQ(Stream_GetRecord(id)->error, 0u) << "peeking at the end leaves no error";
        Stream_Dispose(id);
    }
}

TEST_F(StreamTest, ReadChunkIntoConsumesTheChunkWhateverItsCapacity) {
    // The chunk has 20 bytes. A capacity of 28 gives the notice that it was shorter, 20 gives
    // plain success and 6 gives the notice that it was longer. The notices are not errors: the
    // stream stays usable.
    struct Case {
        uint32_t capacity;
        TnqErr result;
    } cases[] = {{28, kStreamNoticeShorter}, {20, 0}, {6, kStreamNoticeLonger}};
    Bytes run;
    PutChunk(run, 10, Sequence(20));
    PutChunk(run, 11, Sequence(2, 50));
    for (const Case& c : cases) {
        const StreamID id = OnExactBlock(run);
        Bytes buffer(c.capacity, 0xEE);
        uint32_t tag = 0;
        uint32_t length = 0;
        EXPECT_EQ(Stream_ReadChunkInto(id, &tag, &length, buffer.data(), c.capacity), c.result);
        EXPECT_EQ(tag, 10u);
        // The length is the chunk's own size even if only 6 bytes were copied, so a caller must
        // not take it for the number of valid bytes in its buffer.
        EXPECT_EQ(length, 20u);
        const uint32_t copied = c.capacity < 20 ? c.capacity : 20;
        EXPECT_EQ(std::memcmp(buffer.data(), Sequence(20).data(), copied), 0);
        uint8_t second[2];
        // Works only if the call before moved past all 20 bytes, including the 14 that did not fit
        // in the smallest buffer.
        ASSERT_EQ(Stream_ReadChunkInto(id, &tag, &length, second, 2), 0u) << "the next chunk at once";
        EXPECT_EQ(tag, 11u);
        Stream_Dispose(id);
    }
}

TEST_F(StreamTest, PeeksAndSkipsLeaveThePositionWhereTheyPromise) {
    Bytes run;
    PutChunk(run, 1, Sequence(3));
    PutChunk(run, 2, Bytes{});
    PutChunk(run, 3, Sequence(9));
    const StreamID id = OnExactBlock(run);
    EXPECT_EQ(Stream_PeekChunkLength(id), 3u);
    EXPECT_EQ(Stream_PeekChunkTag(id), 1u);
    EXPECT_EQ(Stream_GetRecord(id)->position, 0u);
    // The last argument picks the start: 1 counts from the current position, 0 from the beginning.
    // The chunks start at 0, 12 and 20, so skipping two from 0 lands at 20, on tag 3.
    ASSERT_EQ(Stream_SkipChunks(id, 2, 1), 0u);
    EXPECT_EQ(Stream_PeekChunkTag(id), 3u);
    // Without the return to the start, one skip from 20 would leave the last chunk behind. Counted
    // from 0 it lands at 12, on tag 2.
    ASSERT_EQ(Stream_SkipChunks(id, 1, 0), 0u);  // from the start again
    EXPECT_EQ(Stream_PeekChunkTag(id), 2u);
    EXPECT_EQ(Stream_SkipChunks(id, 0, 1), 0u);
    EXPECT_EQ(Stream_SkipChunks(id, 0xFFFFFFFF, 1), kStreamErrEnd) << "a huge count stops at the end";
    EXPECT_EQ(Stream_Close(id, nullptr), 0u);
    Stream_Dispose(id);
}

TEST_F(StreamTest, LastChunkWithoutItsPadByteIsAccepted) {
    Bytes run;
    // Three data bytes pad to 4, which would end at 12, but the run has only 11 bytes. Only the
    // pad byte may be absent like this, and the next read finds an ordinary end, not damage.
    PutChunk(run, 7, Sequence(3), false);
    const StreamID id = OnExactBlock(run);
    uint32_t tag = 0;
    uint32_t length = 0;
    void* chunk = nullptr;
    ASSERT_EQ(Stream_ReadChunk(id, &tag, &length, &chunk), 0u);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(Stream_ReadChunk(id, &tag, &length, &chunk), kStreamErrEnd);
    Stream_Dispose(id);
}

TEST_F(StreamTest, FailedChunkWriteLeavesNoPartialChunk) {
    uint8_t buffer[20];
    StreamID id = 0;
    ASSERT_EQ(Stream_OpenFixedBuffer(buffer, sizeof buffer, 1, &id), 0u);
    ASSERT_EQ(Stream_WriteChunk(id, 2, 5, "ab"), 0u);
    // The first chunk takes 10 of the 20 bytes. This one needs 8 + 10 = 18, so its header alone
    // would fit; position and size still at 10 show that it was not left behind. The largest chunk
    // stays at 2 as well.
    EXPECT_EQ(Stream_WriteChunk(id, 9, 6, "123456789"), kStreamErrBufferFull);
    EXPECT_EQ(Stream_GetRecord(id)->position, 10u);
    EXPECT_EQ(Stream_GetRecord(id)->size, 10u);
    EXPECT_EQ(Stream_GetRecord(id)->largestChunk, 2u);
    Stream_Dispose(id);
}

// Damaged chunk runs from outside: every reader ends in 39, reads nothing
// past the data (the exact-size block), leaks nothing and terminates.
TEST_F(StreamTest, DamagedChunkRunsEndInError39) {
    struct Case {
        const char* name;
        Bytes run;
    };
    // Builds a header whose length need not match the number of data bytes that follow it.
    auto header = [](uint32_t length, uint32_t tag, size_t dataBytes) {
        Bytes out;
        PutU32(out, length);
        PutU32(out, tag);
        out.resize(out.size() + dataBytes, 0x5A);
        return out;
    };
    // Puts a damaged part behind a valid one, so that a reader has to get through good chunks
    // before it meets the damage.
    auto after = [](Bytes valid, const Bytes& rest) {
        valid.insert(valid.end(), rest.begin(), rest.end());
        return valid;
    };
    Bytes one;
    PutChunk(one, 1, Sequence(4));
    std::vector<Case> cases = {
        {"length past the end", header(100, 1, 4)},
        {"length 0xFFFFFFFF pads to 2^32, not 0", header(0xFFFFFFFF, 1, 6)},
        {"length wraps the position back to the header", header(0xFFFFFFF8, 1, 8)},
        {"length wraps the position backwards", after(one, header(0xFFFFFFE0, 2, 4))},
        {"even length one past the end", after(one, header(6, 2, 5))},
        {"header cut short", after(one, Bytes{1, 0, 0, 0, 9})},
        {"three bytes only", Bytes{0, 0, 0}},
        {"huge length after a marker", after(header(0, 3, 0), header(0x7FFFFFFF, 4, 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each reader loops until an error; 64 rounds is far more than any
        // of these runs can hold, so a loop that does not end fails here.
        for (int reader = 0; reader < 4; ++reader) {
            // Each reader gets a fresh stream, since the error left by the one before would stick
            // and hide its own result.
            const StreamID id = OnExactBlock(c.run);
            TnqErr err = 0;
            // The two notices count as progress, because the six-byte buffer of reader 2 seldom
            // matches a chunk's length exactly.
            for (int round = 0; round < 64 && (err == 0 || err == kStreamNoticeShorter ||
                                               err == kStreamNoticeLonger);
                 ++round) {
                uint32_t tag = 0;
                uint32_t length = 0;
                switch (reader) {
                case 0: {
                    void* data = nullptr;
                    err = Stream_ReadChunk(id, &tag, &length, &data);
                    break;
                }
                case 1: {
                    void* block = nullptr;
                    FailAllocations big(-1, 1u << 20);  // a damaged length must not get this far
                    err = Stream_ReadChunkIntoNewBlock(id, &tag, &length, &block, 0);
                    Mem_Free(block);
                    break;
                }
                case 2: {
                    uint8_t buffer[6];
                    err = Stream_ReadChunkInto(id, &tag, &length, buffer, sizeof buffer);
                    break;
                }
                case 3:
                    // One call walks the whole run, so the huge count also checks that the walk
                    // stops at the damage and not at the count.
                    err = Stream_SkipChunks(id, 0xFFFFFFFF, 1);
                    break;
                }
            }
            EXPECT_EQ(err, kStreamErrDamaged) << "reader " << reader;
            // Damage is reported again by Close, whereas an ordinary end is not.
            EXPECT_EQ(Stream_Close(id, nullptr), kStreamErrDamaged) << "reader " << reader;
            Stream_Dispose(id);
        }
    }
}

TEST_F(StreamTest, CopyChunkRunStopsAtTheEndTagOrRefusesTheRun) {
    Bytes valid;
    PutChunk(valid, 900, Sequence(3), false);
    PutChunk(valid, 1000, Sequence(5), false);
    PutChunk(valid, 901, Bytes{}, false);
    PutChunk(valid, 77, Sequence(4), false);
    void* block = nullptr;
    uint32_t length = 0;
    // The run opens with tag 900 and ends with the marker 901, which is copied too. Tag 1000 in
    // between is carried along, and the chunk with tag 77 lies beyond the end. None of the chunks
    // is padded here, so the odd lengths count as they are.
    ASSERT_EQ(Stream_CopyChunkRun(valid.data(), static_cast<uint32_t>(valid.size()), &block, &length, 900, 902,
                                  901, 903),
              0u);
    EXPECT_EQ(length, 8u + 3 + 8 + 5 + 8);
    EXPECT_EQ(std::memcmp(block, valid.data(), length), 0);
    Mem_Free(block);

    Bytes noEnd;
    PutChunk(noEnd, 900, Sequence(3), false);
    // The second header ends at 19, and 19 + 0xFFFFFFF0 cut to 32 bits is 3, which lies inside the
    // buffer again. A walk that trusted the sum would go back instead of stopping.
    PutU32(noEnd, 0xFFFFFFF0);  // a length that would wrap the walk
    PutU32(noEnd, 5);
    const struct {
        const Bytes* run;
        uint32_t firstTag;
    } cases[] = {{&valid, 1}, {&noEnd, 900}};
    for (const auto& c : cases) {
        Bytes exact = *c.run;
        EXPECT_EQ(Stream_CopyChunkRun(exact.data(), static_cast<uint32_t>(exact.size()), &block, &length,
                                      c.firstTag, c.firstTag, 901, 901),
                  kStreamErrDamaged);
        // The variable still holds the address freed above, so null here proves that a refused
        // call clears its output.
        EXPECT_EQ(block, nullptr);
    }
}

// ---- Text lines -------------------------------------------------------------------------------

TEST_F(StreamTest, TextLinesEndAtLfCrOrCrLf) {
    const std::string text = "one\ntwo\r\nthree\rfour\r\rsix";
    const StreamID id = OnExactBlock(Bytes(text.begin(), text.end()));
    // CR LF counts as one line end, but two CRs in a row are two, which gives the empty fifth
    // line.
    const char* expected[] = {"one", "two", "three", "four", ""};
    for (const char* line : expected) {
        UniChar* out = nullptr;
        // Preset to 1 so that the 0 below must have been written by the call. The calls further
        // down pass null, which is allowed when the answer is not wanted.
        Bool lossy = 1;
        ASSERT_EQ(Stream_ReadTextLine(id, &out, kTextEncUTF8, &lossy), 0u);
        EXPECT_EQ(Utf8(out), line);
        EXPECT_EQ(lossy, 0);
        Mem_Free(out);
    }
    UniChar* out = nullptr;
    EXPECT_EQ(Stream_ReadTextLine(id, &out, kTextEncUTF8, nullptr), kStreamErrEnd) << "no line end";
    EXPECT_EQ(out, nullptr);
    Stream_Dispose(id);

    const std::string crAtEnd = "last\r";
    const StreamID second = OnExactBlock(Bytes(crAtEnd.begin(), crAtEnd.end()));
    // After a CR the reader has to look for an LF. Here the data stops at that point, and the line
    // must still be returned and not end in an error.
    ASSERT_EQ(Stream_ReadTextLine(second, &out, kTextEncUTF8, nullptr), 0u);
    EXPECT_EQ(Utf8(out), "last");
    Mem_Free(out);
    Stream_Dispose(second);
}

TEST_F(StreamTest, TextLinesAreConvertedFromTheirEncoding) {
    // The same bytes are read under both encodings. 0x8E and 0xFF lie outside ASCII, so they
    // convert under Mac Roman and turn into U+FFFD in the other case, which also sets the lossy
    // mark.
    const Bytes text = {'c', 'a', 'f', 0x8E, '\n', 'o', 0xFF, '\n'};
    struct Case {
        int encoding;
        std::u16string first;
        std::u16string second;
        Bool lossy;
    };
    const Case cases[] = {
        {kTextEncMacRoman, u"caf\u00E9", u"o\u02C7", 0},
        // UTF-16 names no 8-bit encoding: the bytes read as ASCII.
        {kTextEncUTF16, u"caf\uFFFD", u"o\uFFFD", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const StreamID id = OnExactBlock(text);
        UniChar* out = nullptr;
        // Starts at 9, which is neither answer, so a call that leaves it alone fails the
        // comparison.
        Bool lossy = 9;
        ASSERT_EQ(Stream_ReadTextLine(id, &out, c.encoding, &lossy), 0u);
        EXPECT_EQ(std::u16string(out), c.first);
        EXPECT_EQ(lossy, c.lossy);
        Mem_Free(out);
        ASSERT_EQ(Stream_ReadTextLine(id, &out, c.encoding, &lossy), 0u);
        EXPECT_EQ(std::u16string(out), c.second);
        Mem_Free(out);
        Stream_Dispose(id);
    }
}

TEST_F(StreamTest, TextLineWithoutMemoryGivesNoString) {
    const std::string text = "line\n";
    const StreamID id = OnExactBlock(Bytes(text.begin(), text.end()));
    UniChar* out = nullptr;
    {
        // The line buffer is had; its conversion is not.
        FailAllocations failing(1);
        EXPECT_EQ(Stream_ReadTextLine(id, &out, kTextEncUTF8, nullptr), kStreamErrOutOfMemory);
    }
    EXPECT_EQ(out, nullptr);
    Stream_Dispose(id);
}

TEST_F(StreamTest, EndlessTextLineIsDamaged) {
    // A line end does exist, but ten bytes beyond the longest line accepted. The result is
    // therefore damage and not the end error that a missing line end gives.
    Bytes text(kStreamMaxTextLine + 10, 'a');
    text.push_back('\n');
    const StreamID id = OnExactBlock(text);
    UniChar* out = nullptr;
    EXPECT_EQ(Stream_ReadTextLine(id, &out, kTextEncUTF8, nullptr), kStreamErrDamaged);
    EXPECT_EQ(out, nullptr);
    Stream_Dispose(id);
}

TEST_F(StreamTest, SlotsAreReusedFromTheLowestFreeOne) {
    StreamID a = 0, b = 0, c = 0;
    ASSERT_EQ(Stream_OpenNull(&a), 0u);
    ASSERT_EQ(Stream_OpenNull(&b), 0u);
    // Ids start at 1, which leaves 0 free to mean no stream. Once the first is disposed of, its
    // number is given out again although 2 is still open, so an id kept after disposal may name a
    // different stream.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    Stream_Dispose(a);
    ASSERT_EQ(Stream_OpenNull(&c), 0u);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(Stream_Read(0, &a, 1), kStreamErrUnknownKind) << "0 is never a stream";
    Stream_Dispose(b);
    Stream_Dispose(c);
}

}  // namespace
