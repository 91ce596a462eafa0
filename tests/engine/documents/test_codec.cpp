/*
 * Checks the codec that carries records between live objects, stored archives and in-memory
 * snapshots. A test sets up a CodecTransfer with a mode, a source side and a destination side,
 * then runs a field, block or data thread procedure on it. Since a run moves the cursors, the
 * transfer is set up again before the next run. Expected bytes are mostly built by the Put helpers
 * and held in blocks of exact size. The later tests cover tagged blocks, the bounded reader with
 * its sticky error, and the packed 32-bit real.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/documents/codec.h"
#include "platform/textenc.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;
using testing_support::U;
using testing_support::Utf8;

namespace {

using Bytes = std::vector<uint8_t>;

// A heap block of exactly n bytes, so that a read past it is caught by the
// address sanitizer.
struct ExactBlock {
    explicit ExactBlock(const Bytes& bytes) : size(bytes.size()) {
        data = static_cast<uint8_t*>(Mem_Allocate(size, 0));
        // The data pointer of an empty vector may be null, and memcpy must not be given a null
        // pointer even for zero bytes.
        if (size) std::memcpy(data, bytes.data(), size);
    }
    // The zero fill gives unwritten bytes a known value, which the test of a refused write depends
    // on.
    explicit ExactBlock(size_t n) : size(n) { data = static_cast<uint8_t*>(Mem_Allocate(n, kMemZeroFill)); }
    ~ExactBlock() { Mem_Free(data); }
    // The destructor frees data, so a copied block would free the same memory twice.
    ExactBlock(const ExactBlock&) = delete;
    ExactBlock& operator=(const ExactBlock&) = delete;
    Bytes Contents() const { return Bytes(data, data + size); }
    uint8_t* data;
    size_t size;
};

// Low byte first whatever the host's order: 513 is 0x0201 and is stored as 01 02.
void Put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Copies the host's own representation, so the result matches the low-byte-first integers only on
// a little-endian machine.
void PutF64(Bytes& out, double v) {
    uint8_t bytes[8];
    std::memcpy(bytes, &v, 8);
    out.insert(out.end(), bytes, bytes + 8);
}

// The tests vary only the format version; the other three values stay the same throughout.
ArchiveVersionInfo Version(uint32_t formatVersion) { return {1, kTextEncUTF8, 4, formatVersion}; }

// ---- A small class record ----------------------------------------------------------
//
// In memory {a, b, value, flags}; stored {i16 a, i16 b, f64 value, u32 flags}
// (16 bytes), of which an older writer stored the first 12.

struct Sample {
    // With a double aligned to 8 bytes this takes 24 bytes in memory, 4 of padding after b and 4
    // after flags, against 16 stored. The difference lets the size tests tell the two layouts
    // apart.
    int16_t a;
    int16_t b;
    double value;
    uint32_t flags;
};

// Builds the full 16 bytes, then cuts or extends them to size. Size 12 drops the flags as an older
// writer would; size 20 adds four bytes of 0x77 as the unknown tail of a newer one.
Bytes StoredSample(const Sample& s, size_t size) {
    Bytes out;
    Put16(out, static_cast<uint16_t>(s.a));
    Put16(out, static_cast<uint16_t>(s.b));
    PutF64(out, s.value);
    Put32(out, s.flags);
    out.resize(size, 0x77);
    return out;
}

// Direction 0 writes the stored form and any other direction reads it. The archive size is
// expected to be 16 even when the record holds 12 or 20 bytes, so Codec_RunField has to pad or cut
// the record before it calls this.
TnqErr ConvertSample(void* destination, const void* source, uint32_t direction, const CodecSide*,
                     uint32_t archiveSize) {
    EXPECT_EQ(archiveSize, 16u);
    if (direction == 0) {
        const auto* s = static_cast<const Sample*>(source);
        const Bytes stored = StoredSample(*s, 16);
        std::memcpy(destination, stored.data(), 16);
        return 0;
    }
    CodecReader reader;
    Codec_ReaderInit(&reader, source, archiveSize);
    // The reader's error is sticky, so the four reads need no check of their own and one returned
    // code covers them. Copying the finished struct with memcpy asks no alignment of the
    // destination.
    Sample s{};
    Codec_ReadI16(&reader, &s.a);
    Codec_ReadI16(&reader, &s.b);
    Codec_ReadDouble(&reader, &s.value);
    Codec_ReadU32(&reader, &s.flags);
    std::memcpy(destination, &s, sizeof s);
    return reader.error;
}

// The offset is where the record begins within the live side. The sizes 12 and 16 are the oldest
// layout accepted and the current one. When the gate says skip, its notice must be returned at
// once, or a record of 10 bytes would still be converted and overwrite the live one.
TnqErr RunSample(CodecContext* transfer, uint32_t offset) {
    TnqErr notice = 0;
    if (Codec_CheckVersion(transfer, &notice, 12, 16)) return notice;
    // Merges the field's result into what the gate may already have noted, so a notice from either
    // step reaches the caller.
    TnqErr_Note(&notice, Codec_RunField(transfer, nullptr, offset, sizeof(Sample), 16, ConvertSample));
    return notice;
}

TnqErr SampleCodec(CodecContext* transfer) { return RunSample(transfer, 0); }

// The two samples differ in every field, so a field that was left alone or not swapped shows up.
// The flags have four different bytes, which exposes a slip in byte order.
const Sample kSample = {-3, 700, 2.5, 0xA1B2C3D4};
const Sample kOther = {11, -12, -1e10, 5};

// Compares field by field because the padding bytes of the struct have no defined value and memcmp
// would look at them.
bool Same(const Sample& x, const Sample& y) {
    return x.a == y.a && x.b == y.b && x.value == y.value && x.flags == y.flags;
}

TEST(CodecFieldTest, TransfersSizesAndExchangesARecord) {
    Sample live = kSample;
    const ArchiveVersionInfo version = Version(5);
    CodecTransfer transfer;

    // Size passes: the stored layout for an archive, the memory layout else.
    Codec_InitTransfer(&transfer, kCodecSize, 1, Codec_LiveSide(&live), Codec_UnsizedSide(kCodecArchive, &version));
    // A size pass needs no destination buffer; the count collects in destination.size.
    ASSERT_EQ(SampleCodec(&transfer), 0u);
    EXPECT_EQ(transfer.destination.size, 16u);
    // A snapshot keeps the memory layout and so is given no version.
    Codec_InitTransfer(&transfer, kCodecSize, 1, Codec_LiveSide(&live), Codec_UnsizedSide(kCodecSnapshot, nullptr));
    ASSERT_EQ(SampleCodec(&transfer), 0u);
    EXPECT_EQ(transfer.destination.size, sizeof(Sample));

    // Live to archive, into a buffer of exactly the size.
    ExactBlock archive(16);
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(&live),
                       Codec_BufferSide(kCodecArchive, archive.data, 16, &version));
    ASSERT_EQ(SampleCodec(&transfer), 0u);
    EXPECT_EQ(archive.Contents(), StoredSample(kSample, 16));
    EXPECT_EQ(transfer.destination.cursor, archive.data + 16) << "advanced past the field";

    // Archive back to a live record.
    Sample back{};
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_BufferSide(kCodecArchive, archive.data, 16, &version),
                       Codec_LiveSide(&back));
    ASSERT_EQ(SampleCodec(&transfer), 0u);
    EXPECT_TRUE(Same(back, kSample));

    // Live to snapshot, then exchange: the snapshot and the live record swap.
    ExactBlock snapshot(sizeof(Sample));
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(&live),
                       Codec_BufferSide(kCodecSnapshot, snapshot.data, sizeof(Sample), nullptr));
    ASSERT_EQ(SampleCodec(&transfer), 0u);
    // The live record is changed after the snapshot was taken, so the exchange has two different
    // values to swap.
    live = kOther;
    // An exchange writes to both sides, so the source buffer has to be writable as well.
    Codec_InitTransfer(&transfer, kCodecExchange, 1,
                       Codec_BufferSide(kCodecSnapshot, snapshot.data, sizeof(Sample), nullptr), Codec_LiveSide(&live));
    ASSERT_EQ(SampleCodec(&transfer), 0u);
    EXPECT_TRUE(Same(live, kSample));
    Sample inSnapshot;
    std::memcpy(&inSnapshot, snapshot.data, sizeof inSnapshot);
    EXPECT_TRUE(Same(inSnapshot, kOther));

    // Snapshot back to live.
    Codec_InitTransfer(&transfer, kCodecTransfer, 1,
                       Codec_BufferSide(kCodecSnapshot, snapshot.data, sizeof(Sample), nullptr), Codec_LiveSide(&live));
    // The exchange left kOther in the snapshot, so this pass takes the live record from kSample
    // back to kOther.
    ASSERT_EQ(SampleCodec(&transfer), 0u);
    EXPECT_TRUE(Same(live, kOther));

    // A destination without room for the field is refused, nothing written.
    ExactBlock small(15);
    // One byte short of the 16 needed. The room must be checked before the first byte is written,
    // or the zero-filled block would show a partial record.
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(&live),
                       Codec_BufferSide(kCodecArchive, small.data, 15, &version));
    EXPECT_EQ(SampleCodec(&transfer), kCodecErrTooSmall);
    EXPECT_EQ(small.Contents(), Bytes(15, 0));
}

TEST(CodecFieldTest, StoredRecordsOfOtherSizesReadWhatIsKnown) {
    // At 12 bytes the flags come out as 0 and not as the 5 that kOther held: a missing tail is
    // read as zeros, while a record below 12 bytes is skipped and the live record keeps its old
    // contents.
    const struct Case {
        size_t storedSize;
        TnqErr result;
        Sample expected;  // what the live record holds afterwards
    } cases[] = {
        {10, kCodecErrDamaged, kOther},                                       // shorter than the oldest layout: skipped
        {12, kCodecNoticeShorter, {kSample.a, kSample.b, kSample.value, 0}},  // older layout, no flags
        {16, 0, kSample},
        {20, kCodecNoticeLonger, kSample},  // newer writer: the known part
    };
    const ArchiveVersionInfo version = Version(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedSize);
        ExactBlock stored(StoredSample(kSample, c.storedSize));
        // Starting from kOther separates a record that was skipped from one that was read.
        Sample live = kOther;
        CodecTransfer transfer;
        Codec_InitTransfer(&transfer, kCodecTransfer, 1,
                           Codec_BufferSide(kCodecArchive, stored.data, static_cast<uint32_t>(stored.size), &version),
                           Codec_LiveSide(&live));
        EXPECT_EQ(SampleCodec(&transfer), c.result);
        EXPECT_TRUE(Same(live, c.expected));
    }
}

TEST(CodecFieldTest, VersionGateWorksOnRecordSizes) {
    // The gate runs with limits 12 and 28, both of which pass without notice. Size 10 is skipped
    // with code 39, and size 30 is accepted with notice 4. A code noted earlier is replaced only
    // by a larger one: 3 becomes 4, but 12 and 100 stay.
    const struct Case {
        uint32_t storedSize;
        TnqErr noticeBefore;
        Bool skip;
        TnqErr noticeAfter;
    } cases[] = {
        {10, 0, 1, 39}, {16, 0, 0, 0},     {30, 0, 0, 4}, {30, 3, 0, 4},
        {30, 12, 0, 12}, {10, 100, 1, 100}, {12, 0, 0, 0}, {28, 0, 0, 0},
    };
    // Only the gate runs here, with no transfer after it, so one array can stand for both sides.
    uint8_t record[32] = {};
    for (const Case& c : cases) {
        CodecTransfer transfer;
        Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_BufferSide(kCodecArchive, record, c.storedSize, nullptr),
                           Codec_LiveSide(record));
        TnqErr notice = c.noticeBefore;
        EXPECT_EQ(Codec_CheckVersion(&transfer, &notice, 12, 28), c.skip) << c.storedSize;
        EXPECT_EQ(notice, c.noticeAfter) << c.storedSize;
    }
    // Writing never trips the gate.
    CodecTransfer writing;
    // A size of 4 would be refused if the gate looked at the destination; a live source has no
    // stored size to judge.
    Codec_InitTransfer(&writing, kCodecTransfer, 1, Codec_LiveSide(record),
                       Codec_BufferSide(kCodecArchive, record, 4, nullptr));
    TnqErr notice = 0;
    EXPECT_EQ(Codec_CheckVersion(&writing, &notice, 12, 28), 0);
    EXPECT_EQ(notice, 0u);
}

TEST(CodecFieldTest, LargeFieldsCopyThroughAnAllocatedBufferOrReportMemory) {
    struct Big {
        uint8_t bytes[600];
    };
    // Half of the 600 bytes the field asks for, so one run shows both the copied part and the part
    // beyond the record.
    Bytes storedBytes(300, 0x42);
    ExactBlock stored(storedBytes);
    Big live{};
    const ArchiveVersionInfo version = Version(5);
    CodecTransfer transfer;
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_BufferSide(kCodecArchive, stored.data, 300, &version),
                       Codec_LiveSide(&live));
    // Without a converter the bytes are copied as they stand. The result is a notice and not an
    // error, as the record is merely shorter than the field.
    EXPECT_EQ(Codec_RunField(&transfer, nullptr, 0, sizeof live, 600, nullptr), kCodecNoticeShorter);
    EXPECT_EQ(live.bytes[299], 0x42);
    EXPECT_EQ(live.bytes[300], 0) << "the missing part reads as zeros";
    {
        // No allocation may succeed inside these braces, so the run must report the failed buffer.
        // The transfer is set up anew because the run above has used up its source.
        FailAllocations fail(0);
        Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_BufferSide(kCodecArchive, stored.data, 300, &version),
                           Codec_LiveSide(&live));
        EXPECT_EQ(Codec_RunField(&transfer, nullptr, 0, sizeof live, 600, nullptr), kCodecErrOutOfMemory);
    }
}

// ---- Blocks and cursor accessors -------------------------------------------------------

struct BlockRecord {
    // Stored in 16 bytes: a word for the count, a word for the flag, 8 bytes for the double and 4
    // for the colour.
    uint16_t count;
    Bool flag;
    double x;
    RGBColorStruct color;
};

// Mode 1 reports the stored size, mode 2 writes, and any other mode reads. The size arguments
// count down as the accessors move their cursor along.
TnqErr BlockProc(uint32_t mode, void* destination, uint32_t* destinationSize, const ArchiveVersionInfo*,
                 const void* source, uint32_t* sourceSize, const ArchiveVersionInfo*) {
    if (mode == 1) {
        *destinationSize = 16;
        return 0;
    }
    if (mode == 2) {
        const auto* r = static_cast<const BlockRecord*>(source);
        auto* cursor = static_cast<uint8_t*>(destination);
        // The chain stops at the first value that does not fit, so nothing after it is written out
        // of place.
        const bool ok = Codec_PutUInt16(r->count, &cursor, destinationSize) &&
                        Codec_PutBool(r->flag, &cursor, destinationSize) &&
                        Codec_PutDouble(r->x, &cursor, destinationSize) &&
                        Codec_PutRGB(&r->color, &cursor, destinationSize);
        return ok ? 0 : kCodecErrTooSmall;
    }
    // Returns 0 even when the record ends early; the notice about a shorter or longer record comes
    // from Codec_RunBlock. With 4 stored bytes the count and the flag are read, the double does
    // not fit, and the colour is not tried.
    auto* r = static_cast<BlockRecord*>(destination);
    const auto* cursor = static_cast<const uint8_t*>(source);
    // Read what is there; a shorter record leaves the rest as it was.
    if (Codec_GetUInt16(&r->count, &cursor, sourceSize) && Codec_GetBool(&r->flag, &cursor, sourceSize) &&
        Codec_GetDouble(&r->x, &cursor, sourceSize)) {
        Codec_GetRGB(&r->color, &cursor, sourceSize);
    }
    return 0;
}

TEST(CodecBlockTest, WritesReadsAndSizesABlock) {
    const BlockRecord original = {513, 1, -0.75, {0x1234, 0xABCD, 0xFF00}};
    BlockRecord live = original;
    const ArchiveVersionInfo version = Version(5);
    CodecTransfer transfer;
    Codec_InitTransfer(&transfer, kCodecSize, 1, Codec_LiveSide(&live), Codec_UnsizedSide(kCodecArchive, &version));
    ASSERT_EQ(Codec_RunBlock(&transfer, BlockProc, sizeof live, 0), 0u);
    ASSERT_EQ(transfer.destination.size, 16u);

    ExactBlock archive(16);
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(&live),
                       Codec_BufferSide(kCodecArchive, archive.data, 16, &version));
    ASSERT_EQ(Codec_RunBlock(&transfer, BlockProc, sizeof live, 0), 0u);
    Bytes expected;
    Put16(expected, 513);
    Put16(expected, 1);
    PutF64(expected, -0.75);
    // A colour keeps the high byte of each component and is filled up with a zero: 0x1234, 0xABCD
    // and 0xFF00 become 12 AB FF 00.
    expected.insert(expected.end(), {0x12, 0xAB, 0xFF, 0});
    EXPECT_EQ(archive.Contents(), expected);

    // With 4 bytes, x keeps 9.0 and red keeps 7. A block leaves missing values as they were,
    // unlike a field, whose missing tail is read as zeros. The stored 0x12 returns as 0x1212, not
    // as the original 0x1234.
    const struct Case {
        size_t storedSize;
        TnqErr result;
        uint16_t count;
        double x;
        uint16_t red;
    } cases[] = {
        {16, 0, 513, -0.75, 0x1212},
        {4, kCodecNoticeShorter, 513, 9.0, 7},
        {20, kCodecNoticeLonger, 513, -0.75, 0x1212},
    };
    for (const Case& c : cases) {
        Bytes storedBytes = expected;
        storedBytes.resize(c.storedSize, 0);
        ExactBlock stored(storedBytes);
        // The 9.0 and the sevens are markers that show which members the read did not reach.
        BlockRecord back = {0, 0, 9.0, {7, 7, 7}};
        Codec_InitTransfer(&transfer, kCodecTransfer, 1,
                           Codec_BufferSide(kCodecArchive, stored.data, static_cast<uint32_t>(stored.size), &version),
                           Codec_LiveSide(&back));
        EXPECT_EQ(Codec_RunBlock(&transfer, BlockProc, sizeof back, 0), c.result) << c.storedSize;
        EXPECT_EQ(back.count, c.count);
        EXPECT_EQ(back.x, c.x);
        EXPECT_EQ(back.color.red, c.red) << "a byte widens to b x 257";
    }
}

TEST(CodecBlockTest, AccessorsRefuseWhatDoesNotFitAndMoveNothing) {
    uint8_t buffer[8] = {5, 0, 0, 0, 0, 0, 0, 0};
    // Lambdas without captures convert to plain function pointers, which gives accessors of
    // different value types one signature. They drop the value, as only the cursor and the
    // remaining count are checked.
    const struct Case {
        const char* name;
        uint32_t width;
        Bool (*get)(const uint8_t**, uint32_t*);
        Bool (*put)(uint8_t**, uint32_t*);
    } cases[] = {
        {"u16", 2, [](const uint8_t** c, uint32_t* r) { uint16_t v; return Codec_GetUInt16(&v, c, r); },
         [](uint8_t** c, uint32_t* r) { return Codec_PutUInt16(1, c, r); }},
        {"bool", 2, [](const uint8_t** c, uint32_t* r) { Bool v; return Codec_GetBool(&v, c, r); },
         [](uint8_t** c, uint32_t* r) { return Codec_PutBool(1, c, r); }},
        {"double", 8, [](const uint8_t** c, uint32_t* r) { double v; return Codec_GetDouble(&v, c, r); },
         [](uint8_t** c, uint32_t* r) { return Codec_PutDouble(1, c, r); }},
        {"rgb", 4, [](const uint8_t** c, uint32_t* r) { RGBColorStruct v; return Codec_GetRGB(&v, c, r); },
         [](uint8_t** c, uint32_t* r) {
             const RGBColorStruct v = {1, 2, 3};
             return Codec_PutRGB(&v, c, r);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t* in = buffer;
        // One byte less than the accessor needs. A refusal has to leave both the cursor and the
        // count alone, so that the caller still knows its position.
        uint32_t remaining = c.width - 1;
        EXPECT_EQ(c.get(&in, &remaining), 0);
        EXPECT_EQ(in, buffer);
        EXPECT_EQ(remaining, c.width - 1);
        uint8_t* out = buffer;
        EXPECT_EQ(c.put(&out, &remaining), 0);
        EXPECT_EQ(out, buffer);
        // Exactly enough room succeeds and leaves nothing over.
        remaining = c.width;
        in = buffer;
        EXPECT_EQ(c.get(&in, &remaining), 1);
        EXPECT_EQ(in, buffer + c.width);
        EXPECT_EQ(remaining, 0u);
        // With a null cursor a put writes nothing but still lowers the count: a 16-bit value takes
        // 100 to 98.
        uint8_t* counting = nullptr;  // measuring only
        remaining = 100;
        EXPECT_EQ(c.put(&counting, &remaining), 1);
        EXPECT_EQ(remaining, 100 - c.width);
    }
    // None of the puts above wrote to the buffer, so its first word is still 5.
    const uint8_t* in = buffer;
    uint32_t remaining = 2;
    Bool flag = 0;
    ASSERT_TRUE(Codec_GetBool(&flag, &in, &remaining));
    EXPECT_EQ(flag, 1) << "any non-zero word is true";
}

// ---- The data thread -------------------------------------------------------------------

class DataThreadTest : public ::testing::Test {
protected:
    // The new arena has to be current before the lists are made, because lists are allocated from
    // the current one. The relation comes from the object itself and the genus from its first
    // parent.
    void SetUp() override {
        ASSERT_TRUE(GObjList_NewArena(&arena_, 4096));
        previous_ = GObjList_SwapArena(arena_);
        parent_.d.genus = 20;  // stored as genus code 23
        obj_.d.relation = 16;  // stored as relation code 76
        ASSERT_TRUE(GObjList_New(1, 1, &obj_.parents));
        GObjList_Items(obj_.parents)[0] = &parent_;
        SetThread(&obj_, {1.5, -2.25, 1e300});
    }
    void TearDown() override {
        // Frees the current arena, so it must run before the previous one is swapped back in.
        GObjList_FreeArena();
        GObjList_SwapArena(previous_);
    }

    // A list item is 8 bytes wide, so one double fills one item. The old thread is disposed of
    // first, and the arena in use must be the one it came from.
    static void SetThread(GObjectStruct* obj, std::vector<double> values) {
        GObjList_Dispose(&obj->dataThread);
        ASSERT_TRUE(GObjList_New(static_cast<uint32_t>(values.size()), static_cast<uint32_t>(values.size()),
                                 &obj->dataThread));
        std::memcpy(GObjList_Items(obj->dataThread), values.data(), values.size() * 8);
    }

    // Returns whole items, so the padding behind data that does not fill the last item is compared
    // too.
    static Bytes ThreadBytes(const GObjectStruct& obj) {
        const uint32_t count = GObjList_Count(obj.dataThread);
        const auto* items = reinterpret_cast<const uint8_t*>(GObjList_Items(obj.dataThread));
        return Bytes(items, items + count * 8);
    }

    static Bytes Doubles(std::vector<double> values) {
        Bytes out;
        for (double v : values) PutF64(out, v);
        return out;
    }

    GObjListArena* arena_ = nullptr;
    GObjListArena* previous_ = nullptr;
    // The parents list of obj_ points to parent_, so both are members and live through the whole
    // test.
    GObjectStruct parent_{};
    GObjectStruct obj_{};
};

TEST_F(DataThreadTest, WritesTheHeaderOfEachFormatVersion) {
    // The record begins with four bytes, the relation code and then the genus code. Without the
    // genus its bytes are zero. Format 1 puts the data length, here 24, into the second byte,
    // which is zero in the later formats shown.
    const struct Case {
        uint32_t formatVersion;
        Bool withGenus;
        Bytes header;
    } cases[] = {
        {5, 1, {76, 0, 23, 0}},
        {2, 0, {76, 0, 0, 0}},
        {1, 1, {76, 24, 23, 0}},
    };
    for (const Case& c : cases) {
        const ArchiveVersionInfo version = Version(c.formatVersion);
        CodecTransfer transfer;
        Codec_InitTransfer(&transfer, kCodecSize, 1, Codec_LiveSide(&obj_), Codec_UnsizedSide(kCodecArchive, &version));
        ASSERT_EQ(Codec_RunDataThread(&transfer, 24, 24, c.withGenus, Codec_CopyDoubles), 0u);
        // Four bytes of header and three doubles of 8 bytes make 28.
        ASSERT_EQ(transfer.destination.size, 28u);
        ExactBlock archive(28);
        Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(&obj_),
                           Codec_BufferSide(kCodecArchive, archive.data, 28, &version));
        ASSERT_EQ(Codec_RunDataThread(&transfer, 24, 24, c.withGenus, Codec_CopyDoubles), 0u);
        Bytes expected = c.header;
        const Bytes data = Doubles({1.5, -2.25, 1e300});
        expected.insert(expected.end(), data.begin(), data.end());
        EXPECT_EQ(archive.Contents(), expected) << "format " << c.formatVersion;
    }
}

TEST_F(DataThreadTest, ReadsIntoANewThreadWithRoomForEveryByte) {
    const ArchiveVersionInfo version = Version(5);
    // 20 data bytes need 3 items; (20 + 3) / 8 would give 2 and overflow.
    Bytes stored = {76, 0, 23, 0};
    // Every byte is different, so a shifted or repeated copy cannot pass.
    for (uint8_t i = 1; i <= 20; ++i) stored.push_back(i);
    ExactBlock archive(stored);
    GObjectStruct target{};
    // The target begins with a single item, so the read must replace its thread with a larger one
    // and cannot write in place.
    SetThread(&target, {7.0});
    CodecTransfer transfer;
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_BufferSide(kCodecArchive, archive.data, 24, &version),
                       Codec_LiveSide(&target));
    // The size is that of the record without its header: 24 - 4 = 20.
    EXPECT_EQ(Codec_GetDataThreadSize(&transfer), 20u);
    ASSERT_EQ(Codec_RunDataThreadRaw(&transfer), 0u);
    ASSERT_EQ(GObjList_Count(target.dataThread), 3u);
    Bytes expected(stored.begin() + 4, stored.end());
    // The last item holds four stored bytes, and its other four must be zero.
    expected.resize(24, 0);
    EXPECT_EQ(ThreadBytes(target), expected);
    EXPECT_GE(GObjList_DebugBlocks(nullptr, 0), 0) << "the arena stays whole";

    // Doubles round trip through an archive.
    ExactBlock out(28);
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(&obj_),
                       Codec_BufferSide(kCodecArchive, out.data, 28, &version));
    ASSERT_EQ(Codec_RunDataThreadDoubles(&transfer), 0u);
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_BufferSide(kCodecArchive, out.data, 28, &version),
                       Codec_LiveSide(&target));
    ASSERT_EQ(Codec_RunDataThreadDoubles(&transfer), 0u);
    EXPECT_EQ(ThreadBytes(target), Doubles({1.5, -2.25, 1e300}));
}

TEST_F(DataThreadTest, SnapshotsKeepInternalCodes) {
    // From archive to snapshot the codes change from their stored form to the internal one: 76 to
    // 16 and 23 to 20. In format 1 the length byte 8 must not leak into the relation. Read as a
    // signed byte, 0xF0 is -16, which matches no entry, and the results are then 124 and 92.
    const struct Case {
        uint32_t formatVersion;
        Bytes header;
        uint16_t relation;
        uint16_t genus;
    } cases[] = {
        {5, {76, 0, 23, 0}, 16, 20},
        {1, {76, 8, 23, 0}, 16, 20},
        {1, {0xF0, 8, 0xF0, 0}, 124, 92},  // signed bytes widen to codes no table knows
    };
    for (const Case& c : cases) {
        const ArchiveVersionInfo version = Version(c.formatVersion);
        Bytes stored = c.header;
        const Bytes data = Doubles({3.0});
        stored.insert(stored.end(), data.begin(), data.end());
        ExactBlock archive(stored);
        // Four bytes of codes and one double.
        ExactBlock snapshot(12);
        CodecTransfer transfer;
        Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_BufferSide(kCodecArchive, archive.data, 12, &version),
                           Codec_BufferSide(kCodecSnapshot, snapshot.data, 12, nullptr));
        ASSERT_EQ(Codec_RunDataThread(&transfer, 8, 8, 1, Codec_CopyDoubles), 0u);
        const Bytes out = snapshot.Contents();
        // Joins two bytes, low byte first; the shift binds more tightly than the or.
        EXPECT_EQ(out[0] | out[1] << 8, c.relation);
        EXPECT_EQ(out[2] | out[3] << 8, c.genus);
        EXPECT_EQ(Bytes(out.begin() + 4, out.end()), data);
    }
}

TEST_F(DataThreadTest, DamagedOrLongerRecordsKeepTheThreadSafe) {
    const ArchiveVersionInfo version = Version(5);
    // The first three records are refused before the target's thread is replaced, so it still
    // holds 7.0. The third has 4 data bytes where 16 are asked for, and is not filled up with
    // zeros as a field would be. The last has 16 data bytes for 8 in memory: the first 8, the
    // nines, are kept.
    const struct Case {
        const char* name;
        Bytes stored;
        uint32_t memoryBytes;
        uint32_t archiveBytes;
        TnqErr result;
        Bytes thread;  // the target's thread afterwards
    } cases[] = {
        {"empty record", {}, 8, 8, kCodecErrDamaged, Doubles({7.0})},
        {"header cut short", {76, 0, 23}, 8, 8, kCodecErrDamaged, Doubles({7.0})},
        {"data shorter than asked", {76, 0, 23, 0, 1, 2, 3, 4}, 16, 16, kCodecErrDamaged, Doubles({7.0})},
        {"stored data longer", {76, 0, 23, 0, 9, 9, 9, 9, 9, 9, 9, 9, 1, 1, 1, 1, 1, 1, 1, 1}, 8, 16,
         kCodecNoticeLonger, Bytes(8, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExactBlock archive(c.stored);
        GObjectStruct target{};
        SetThread(&target, {7.0});
        CodecTransfer transfer;
        Codec_InitTransfer(&transfer, kCodecTransfer, 1,
                           Codec_BufferSide(kCodecArchive, archive.data, static_cast<uint32_t>(archive.size), &version),
                           Codec_LiveSide(&target));
        // Taking the header's 4 bytes from a record of 3 would wrap round to a huge unsigned size.
        if (c.stored.size() < 4) {
            EXPECT_EQ(Codec_GetDataThreadSize(&transfer), 0u) << "no underflow";
        }
        EXPECT_EQ(Codec_RunDataThread(&transfer, c.memoryBytes, c.archiveBytes, 1, Codec_CopyBytes), c.result);
        EXPECT_EQ(ThreadBytes(target), c.thread);
    }

    // A live object without a thread cannot be written.
    GObjectStruct bare{};
    // There is room for the header and 8 data bytes, so the missing thread is the only reason to
    // refuse.
    ExactBlock out(12);
    CodecTransfer transfer;
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(&bare),
                       Codec_BufferSide(kCodecArchive, out.data, 12, &version));
    EXPECT_EQ(Codec_RunDataThread(&transfer, 8, 8, 0, Codec_CopyBytes), kCodecErrNoDataThread);
}

TEST_F(DataThreadTest, OutOfMemoryKeepsTheOldThread) {
    const ArchiveVersionInfo version = Version(5);
    Bytes stored = {76, 0, 23, 0};
    // The raw read takes its size from the record: 65536 bytes are 8192 items, against the 4096
    // bytes the arena was created with.
    stored.resize(4 + 65536, 0x33);  // more than the arena holds: it must grow
    ExactBlock archive(stored);
    GObjectStruct target{};
    SetThread(&target, {7.0});
    CodecTransfer transfer;
    Codec_InitTransfer(&transfer, kCodecTransfer, 1,
                       Codec_BufferSide(kCodecArchive, archive.data, static_cast<uint32_t>(archive.size), &version),
                       Codec_LiveSide(&target));
    {
        FailAllocations fail(0);
        // The new list must be obtained before the old one is given up, or a failure would leave
        // the object without a thread.
        EXPECT_EQ(Codec_RunDataThreadRaw(&transfer), kCodecErrOutOfMemory);
    }
    EXPECT_EQ(ThreadBytes(target), Doubles({7.0}));
}

// ---- Class data size through the kind table --------------------------------------------

TnqErr SampleClassRecord(CodecContext* transfer, GObjRef) {
    // A kind's own data lies directly behind the GObjectStruct in memory, so the record starts at
    // that offset.
    return RunSample(transfer, static_cast<uint32_t>(sizeof(GObjectStruct)));
}

TEST(CodecClassTest, ClassDataSizeComesFromTheKindsCodec) {
    // The kind table is shared by the whole program, so the entry is put back at the end. Only
    // EXPECT checks stand in between, since a failing ASSERT would return before that.
    const GObjClassRecordProc saved = GObjKindTable[kKindPoint].classRecord;
    GObjKindTable[kKindPoint].classRecord = SampleClassRecord;
    GObjectStruct obj{};
    obj.d.kind = kKindPoint;
    // No class data lies behind obj, so the size pass must count without reading any. The answer
    // is the memory size of the record and not the 16 stored bytes.
    EXPECT_EQ(Codec_GetClassDataSize(&obj), sizeof(Sample));
    GObjKindTable[kKindPoint].classRecord = nullptr;
    EXPECT_EQ(Codec_GetClassDataSize(&obj), 0u) << "a kind without a class record";
    GObjKindTable[kKindPoint].classRecord = saved;
}

// ---- Tagged blocks -----------------------------------------------------------------------

TEST(CodecTaggedBlockTest, OpensWhatItBegan) {
    // The head takes 12 bytes, in three 32-bit words: the tag, the total size and the header
    // length. The header of 3 bytes and the data of 5 follow it.
    ExactBlock block(12 + 3 + 5);
    uint8_t* cursor = block.data;
    // Writes the head only and moves the cursor past it; filling in the header and the data is
    // left to the caller.
    Codec_BeginTaggedBlock(&cursor, 0x54585431, 3, 5);
    EXPECT_EQ(cursor, block.data + 12);
    std::memcpy(cursor, "hdrDATA!", 8);
    const uint8_t* header = nullptr;
    const uint8_t* data = nullptr;
    uint32_t headerLength = 0;
    uint32_t dataLength = 0;
    ASSERT_EQ(Codec_OpenTaggedBlock(block.data, 0x54585431, &header, &headerLength, &data, &dataLength), 0u);
    EXPECT_EQ(headerLength, 3u);
    EXPECT_EQ(dataLength, 5u);
    EXPECT_EQ(std::memcmp(header, "hdr", 3), 0);
    EXPECT_EQ(std::memcmp(data, "DATA!", 5), 0);
    uint32_t total = 0;
    EXPECT_EQ(Codec_CheckTaggedBlock(block.data, 0x54585431, &total), 0u);
    EXPECT_EQ(total, 20u);
    // A tag that does not match also clears the total, so the 20 from the call before cannot be
    // taken for this block's size.
    EXPECT_EQ(Codec_CheckTaggedBlock(block.data, 1, &total), kCodecErrDamaged);
    EXPECT_EQ(total, 0u);

    CodecReader reader;
    Codec_ReaderInit(&reader, block.data, block.size);
    CodecReader headerReader;
    CodecReader dataReader;
    // Takes the whole block off the outer reader and hands out two readers, each confined to its
    // own part.
    ASSERT_EQ(Codec_ReadTaggedBlock(&reader, 0x54585431, &headerReader, &dataReader), 0u);
    EXPECT_EQ(Codec_ReaderRemaining(&reader), 0u);
    EXPECT_EQ(dataReader.length, 5u);
}

TEST(CodecTaggedBlockTest, DamagedBlocksAreRefused) {
    // The total and the header length are free of the real body size, so a head can claim more
    // than is there.
    auto head = [](uint32_t tag, uint32_t total, uint32_t headerLength, size_t bodyBytes) {
        Bytes out;
        Put32(out, tag);
        Put32(out, total);
        Put32(out, headerLength);
        out.resize(out.size() + bodyBytes, 0);
        return out;
    };
    // A total of 14 leaves 2 bytes after the head, yet a header of 4 is claimed. In the next case
    // 12 + 0xFFFFFFF8 wraps to 4 in 32 bits, which would pass as less than the total of 20. A
    // total of 40 is claimed by a block of 16 bytes, and 7 bytes cannot hold the head at all.
    const struct Case {
        const char* name;
        Bytes block;
    } cases[] = {
        {"different tag", head(2, 12, 0, 0)},
        {"header longer than the total", head(1, 14, 4, 2)},
        {"header length wraps 12 + n in 32 bits", head(1, 20, 0xFFFFFFF8, 8)},
        {"total past the data", head(1, 40, 0, 4)},
        {"head cut short", Bytes{1, 0, 0, 0, 12, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExactBlock block(c.block);
        // Both outputs start with values that are not empty, to show that a refusal clears them.
        // The header outputs may be null when they are not wanted.
        const uint8_t* data = block.data;
        uint32_t dataLength = 9;
        EXPECT_EQ(Codec_OpenTaggedBlockBounded(block.data, block.size, 1, nullptr, nullptr, &data, &dataLength),
                  kCodecErrDamaged);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(dataLength, 0u);
        CodecReader reader;
        Codec_ReaderInit(&reader, block.data, block.size);
        CodecReader header;
        CodecReader body;
        EXPECT_EQ(Codec_ReadTaggedBlock(&reader, 1, &header, &body), kCodecErrDamaged);
        EXPECT_EQ(reader.error, kCodecErrDamaged);
    }
}

// ---- The bounded record reader ------------------------------------------------------------

TEST(CodecReaderTest, ReadsLittleEndianFieldsAtAnyAlignment) {
    Bytes bytes = {0xFF};  // puts the numbers at odd offsets
    // The numbers start at offsets 1, 3 and 7. Read as a signed 16-bit value, 0xFFFE is -2.
    Put16(bytes, 0xFFFE);
    Put32(bytes, 0x89ABCDEF);
    PutF64(bytes, -6.5);
    ExactBlock record(bytes);
    CodecReader reader;
    Codec_ReaderInit(&reader, record.data, record.size);
    uint8_t u8;
    int16_t i16;
    uint32_t u32;
    double f64;
    ASSERT_TRUE(Codec_ReadU8(&reader, &u8));
    ASSERT_TRUE(Codec_ReadI16(&reader, &i16));
    ASSERT_TRUE(Codec_ReadU32(&reader, &u32));
    ASSERT_TRUE(Codec_ReadDouble(&reader, &f64));
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x89ABCDEFu);
    EXPECT_EQ(f64, -6.5);
    EXPECT_EQ(Codec_ReaderRemaining(&reader), 0u);
    EXPECT_EQ(reader.error, 0u);
}

TEST(CodecReaderTest, EveryViolationIsAStickyError39) {
    using Step = Bool (*)(CodecReader*);
    // Each step runs with 5 of 6 bytes left. A length of 7 is beyond even the whole record. 2^62
    // items of 8 bytes make 2^65, which wraps to 0 in 64 bits, so the count cannot be checked by
    // plain multiplication. The index 0xFFFFFFFF would be -1 as a signed number and pass a test
    // against 19.
    const struct Case {
        const char* name;
        Step step;
    } cases[] = {
        {"second u32 past the end",
         [](CodecReader* r) { uint32_t v; return Bool(Codec_ReadU32(r, &v) && Codec_ReadU32(r, &v)); }},
        {"u64 past the end", [](CodecReader* r) { uint64_t v; return Codec_ReadU64(r, &v); }},
        {"bytes past the end", [](CodecReader* r) { uint8_t v[8]; return Codec_ReadBytes(r, v, 7); }},
        {"span of 2^64 - 1", [](CodecReader* r) { return Bool(Codec_ReadSpan(r, ~uint64_t{0}) != nullptr); }},
        {"skip past the end", [](CodecReader* r) { return Codec_ReaderSkip(r, 7); }},
        {"seek past the end", [](CodecReader* r) { return Codec_ReaderSeek(r, 7); }},
        {"sub-record past the end", [](CodecReader* r) { CodecReader s; return Codec_ReaderSub(r, 7, &s); }},
        {"huge count", [](CodecReader* r) { return Codec_ReaderCheckCount(r, 0xFFFFFFFF, 8); }},
        {"count whose product wraps", [](CodecReader* r) { return Codec_ReaderCheckCount(r, uint64_t{1} << 62, 8); }},
        {"index at the limit", [](CodecReader* r) { return Codec_ReaderCheckIndex(r, 5, 5); }},
        {"index from 32-bit hex", [](CodecReader* r) { return Codec_ReaderCheckIndex(r, 0xFFFFFFFF, 19); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExactBlock record(Bytes{1, 2, 3, 4, 5, 6});
        CodecReader reader;
        Codec_ReaderInit(&reader, record.data, record.size);
        uint8_t first;
        ASSERT_TRUE(Codec_ReadU8(&reader, &first));
        EXPECT_EQ(c.step(&reader), 0);
        EXPECT_EQ(reader.error, kCodecErrDamaged);
        // A failed read also sets its output to zero, so the marker 0xEE must be gone.
        uint8_t next = 0xEE;
        EXPECT_EQ(Codec_ReadU8(&reader, &next), 0) << "the error sticks";
        EXPECT_EQ(next, 0);
    }

    // What does fit passes, zero counts included.
    ExactBlock record(Bytes{1, 2, 3, 4, 5, 6});
    CodecReader reader;
    Codec_ReaderInit(&reader, record.data, record.size);
    // These sit at the edge of what is allowed: 3 items of 2 bytes fill the 6 bytes exactly, items
    // of no size take no room however many there are, and 4 is the last index below 5.
    EXPECT_TRUE(Codec_ReaderCheckCount(&reader, 0, 8));
    EXPECT_TRUE(Codec_ReaderCheckCount(&reader, 3, 2));
    EXPECT_TRUE(Codec_ReaderCheckCount(&reader, 0xFFFFFFFF, 0));
    EXPECT_TRUE(Codec_ReaderCheckIndex(&reader, 4, 5));
    CodecReader sub;
    ASSERT_TRUE(Codec_ReaderSub(&reader, 6, &sub));
    EXPECT_EQ(sub.length, 6u);
    // The end itself is a valid position, with nothing left to read.
    EXPECT_TRUE(Codec_ReaderSeek(&reader, 6));
    EXPECT_EQ(reader.error, 0u);
}

TEST(CodecReaderTest, StringRecordsReadInRunsAndRefuseDamage) {
    Bytes run(64, 0);
    const std::u16string first = U("Point A");
    const std::u16string second = U("xy");
    // The call returns the bytes it used, so the second record starts right behind the first. The
    // scratch space is then cut to the sum, which puts the end of the block at the end of the
    // second string.
    size_t at = Codec_PutStringRecord(run.data(), run.size(), kTextEncUTF8, first.c_str(), 0, nullptr);
    at += Codec_PutStringRecord(run.data() + at, run.size() - at, kTextEncUTF8, second.c_str(), 0, nullptr);
    run.resize(at);
    ExactBlock record(run);
    CodecReader reader;
    Codec_ReaderInit(&reader, record.data, record.size);
    UniChar out[16];
    ASSERT_EQ(Codec_ReadStringRecord(&reader, out, 16, kTextEncUTF8, nullptr, nullptr), 0u);
    EXPECT_EQ(Utf8(out), "Point A");
    ASSERT_EQ(Codec_ReadStringRecord(&reader, out, 16, kTextEncUTF8, nullptr, nullptr), 0u);
    EXPECT_EQ(Utf8(out), "xy");
    EXPECT_EQ(Codec_ReaderRemaining(&reader), 0u);

    ExactBlock damaged(Bytes{200, 0, 'a', 'b', 0, 0});  // a length past the record
    Codec_ReaderInit(&reader, damaged.data, damaged.size);
    // The length claims 200 where four bytes follow. The code is both returned and kept in the
    // reader.
    EXPECT_EQ(Codec_ReadStringRecord(&reader, out, 16, kTextEncUTF8, nullptr, nullptr), kCodecErrDamaged);
    EXPECT_EQ(reader.error, kCodecErrDamaged);
}

// ---- Packed 32-bit real -----------------------------------------------------------------------

TEST(Real32Test, PacksTheEdgeValues) {
    // The words hold a sign bit, 7 bits of exponent e and a 24-bit mantissa m whose leading one is
    // stored, for a value of m x 2^(e - 87). For 1.0, e is 64 and m is 2^23. Values beyond the
    // range, infinity included, become the largest number of their sign, and NaN becomes 0. In the
    // carry case the mantissa rounds up to 2^24, which no longer fits, so it returns to 2^23 and e
    // goes from 64 to 65.
    const struct Case {
        double value;
        uint32_t word;
    } cases[] = {
        {1.0, 0x40800000},
        {-0.5, 0xBF800000},
        {0.0, 0x00000000},
        {2.0, 0x41800000},
        {std::ldexp(1.0, 70), 0x7FFFFFFF},
        {-std::ldexp(1.0, 70), 0xFFFFFFFF},
        {INFINITY, 0x7FFFFFFF},
        {NAN, 0x00000000},
        {2.0 - std::ldexp(1.0, -25), 0x41800000},  // rounds up: the carry raises the exponent
        {1.0 + std::ldexp(1.0, -23), 0x40800001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real32_FromDouble(c.value), c.word) << c.value;
    }
    EXPECT_EQ(Real32_ToDouble(0x40800000), 1.0);
    EXPECT_EQ(Real32_ToDouble(0xBF800000), -0.5);
    // The largest word, with e at 127 and the mantissa full, is just under 2^64.
    EXPECT_EQ(Real32_ToDouble(0x7FFFFFFF), std::ldexp(double(0xFFFFFF), 127 - 87));
}

TEST(Real32Test, RoundTripsWithinHalfAUnitInTheLastPlace) {
    for (double value : {3.1415926535898, -1e-10, 12345.678, 0.1, -7.0, 1e12, 5.0, 3.0}) {
        const double back = Real32_ToDouble(Real32_FromDouble(value));
        // Rounding is off by at most half a unit of a mantissa that is at least 2^23, which is a
        // relative error of at most 2^-24.
        EXPECT_NEAR(back, value, std::fabs(value) * std::ldexp(1.0, -24)) << value;
    }
    // These need no more than 24 significant bits and so come back unrounded: 1024.5 is 2049
    // halves, which takes 12 bits.
    for (double exact : {1.0, 3.0, 5.0, -0.25, 1024.5}) {
        EXPECT_EQ(Real32_ToDouble(Real32_FromDouble(exact)), exact);
    }
}

}  // namespace
