// The stored forms of labels and label pools through the field codec:
// transfer, size and exchange passes between the live label, snapshots and
// stored records; damaged and hostile records.
#include <cstring>
#include <vector>

#include "engine/core/sketch.h"
#include "engine/documents/codec.h"
#include "platform/textenc.h"
#include "tests/engine/mfs/label_fixture.h"

using label_test::LabelTest;
using label_test::TextOf;
using label_test::Units;
using testing_support::FailAllocations;

namespace {

// Checks the label codec and the two label pool codecs by running single passes between live
// objects, snapshot buffers and archive buffers, then comparing bytes, error codes and the
// resulting values. The fixture helpers build a fresh codec context from two sides for each pass,
// so nothing carries over except what the buffers and live objects hold. Where the buffer must fit
// exactly, a size pass comes first and its destination size becomes the length of the buffer for
// the transfer. The pool fixture derives from the label fixture and repeats its pass helper for
// pool entries and for the older whole-pool record. Most archive sides share this Mac Roman
// version.
constexpr ArchiveVersionInfo kMacRoman{1, kTextEncMacRoman, 1, 5};

class LabelRecord : public LabelTest {
protected:
    // Runs the label codec from one side to another; the pass's result.
    static TnqErr Run(uint32_t mode, const CodecSide& source, const CodecSide& destination, CodecContext* out = nullptr) {
        CodecContext codec;
        Codec_InitTransfer(&codec, mode, 1, source, destination);
        const TnqErr err = Label_TranscodeRecord(&codec);
        // The context is copied out whether or not the pass succeeded. Callers read the computed
        // destination size from it after a size pass, and the final cursor after a transfer.
        if (out) *out = codec;
        return err;
    }

    // The stored record of the object's label.
    static std::vector<uint8_t> Store(GObjRef obj, const ArchiveVersionInfo& version = kMacRoman) {
        // Two passes are needed because the record's length depends on the encoded text: the size
        // pass runs against a side with no buffer, and the transfer then writes into a buffer of
        // exactly that length.
        CodecContext sized;
        EXPECT_EQ(Run(kCodecSize, Codec_LiveSide(obj), Codec_UnsizedSide(kCodecArchive, &version), &sized), 0u);
        // The 0xEE fill makes a byte that the transfer skips, such as the padding, show up in a
        // later comparison instead of passing as zero.
        std::vector<uint8_t> bytes(sized.destination.size, 0xEE);
        CodecContext written;
        EXPECT_EQ(Run(kCodecTransfer, Codec_LiveSide(obj),
                      Codec_BufferSide(kCodecArchive, bytes.data(), static_cast<uint32_t>(bytes.size()), &version),
                      &written),
                  0u);
        // The cursor must stop exactly at the end of the buffer, which ties the size pass to the
        // transfer: if they disagreed about the length, stored records would have gaps or be cut.
        EXPECT_EQ(written.destination.cursor, bytes.data() + bytes.size());
        return bytes;
    }

    // The bytes are taken by value, so a caller's record stays as it was and can be reused for the
    // next case.
    static TnqErr Read(std::vector<uint8_t> bytes, GObjRef obj, uint32_t statedSize = kCodecSizeUnknown,
                       const ArchiveVersionInfo& version = kMacRoman) {
        CodecSide source = Codec_BufferSide(kCodecArchive, bytes.data(), static_cast<uint32_t>(bytes.size()), &version);
        // Only the size the side states is replaced; the vector keeps its real length. A test can
        // thus claim 60 bytes for a 30-byte record, or cut one short without copying it.
        if (statedSize != kCodecSizeUnknown) source.size = statedSize;
        return Run(kCodecTransfer, source, Codec_LiveSide(obj));
    }

    GObjRef Labelled(const char16_t* text, uint32_t state = kLabelStateUser) {
        GObjRef obj = FreePoint(10, 10);
        Label_SetText(obj, Units(text), 0);
        // The state is assigned after the text, so the label ends up with the requested state
        // whatever setting the text did to it.
        obj->l.state = state;
        obj->l.isShowing = 1;
        obj->l.useInTools = 1;
        obj->l.offset = INT_Point{12, -7};  // y 12, x -7
        // 0.625 is 5/8, which a double holds exactly, so it can be compared for equality and has
        // predictable stored bytes.
        obj->l.pathParam = 0.625;
        return obj;
    }

    // Compares every field that Labelled sets, including both halves of the offset, so a field
    // that a form drops or swaps is noticed. Fields are compared one by one because the text needs
    // TextOf rather than a comparison of the raw structures.
    static void ExpectSameLabel(GObjRef a, GObjRef b) {
        EXPECT_EQ(TextOf(a), TextOf(b));
        EXPECT_EQ(a->l.state, b->l.state);
        EXPECT_EQ(a->l.isShowing, b->l.isShowing);
        EXPECT_EQ(a->l.useInTools, b->l.useInTools);
        EXPECT_EQ(a->l.offset.x, b->l.offset.x);
        EXPECT_EQ(a->l.offset.y, b->l.offset.y);
        EXPECT_EQ(a->l.pathParam, b->l.pathParam);
    }
};

// ---- Label records ---------------------------------------------------------------------------

TEST_F(LabelRecord, TheStoredRecordHasItsFieldsLittleEndianAndAnEvenSize) {
    GObjRef a = Labelled(u"AB");
    const std::vector<uint8_t> bytes = Store(a);
    // The x offset -7 is 0xFFF9 in 16 bits, so its low byte F9 comes first. 0.625 is 1.25 times 2
    // to the power -1, giving 0x3FE4000000000000, whose only non-zero bytes land at the end. The
    // string length 2 leaves out the terminator; of the two closing zeros, one is the terminator
    // and the other the padding.
    const std::vector<uint8_t> expected = {
        7, 0, 1, 0, 1, 0,          // state, isShowing, useInTools
        0xF9, 0xFF, 12, 0,         // offset x -7, y 12
        0, 0, 0, 0,                // zero
        0, 0, 0, 0, 0, 0, 0xE4, 0x3F,  // pathParam 0.625
        2, 0, 'A', 'B', 0, 0,      // the string record, padded to even
    };
    EXPECT_EQ(bytes, expected);
    for (const char16_t* text : {u"", u"A", u"ABC", u"Long label"}) {
        GObjRef obj = Labelled(text);
        const size_t length = std::u16string(text).size();
        // The head takes 22 bytes, the string length 2 and the terminator 1, so a text of n
        // one-byte characters needs n + 25, rounded up to even. For "ABC" that is exactly 28; the
        // empty text needs 25 and is stored in 26.
        EXPECT_EQ(Store(obj).size(), (length + 26) & ~size_t{1}) << length;
    }
}

TEST_F(LabelRecord, EveryFormRoundTripsThroughEveryOther) {
    // The one-character text fills its 26-byte record without padding, while the texts of 4 and 26
    // characters each need a padding byte, so both kinds of ending are covered.
    for (const char16_t* text : {u"A", u"WXYZ", u"A longer label on the heap"}) {
        GObjRef source = Labelled(text);
        // Live -> stored -> live.
        GObjRef fromArchive = FreePoint(0, 0);
        EXPECT_EQ(Read(Store(source), fromArchive), 0u);
        ExpectSameLabel(source, fromArchive);
        // Live -> snapshot -> live, each sized first.
        CodecContext sized;
        EXPECT_EQ(Run(kCodecSize, Codec_LiveSide(source), Codec_UnsizedSide(kCodecSnapshot, nullptr), &sized), 0u);
        // The layout of a snapshot is not checked here, only that it restores the label and
        // converts to the right stored bytes. Snapshot sides take no version, unlike archive
        // sides.
        std::vector<uint8_t> snapshot(sized.destination.size);
        EXPECT_EQ(Run(kCodecTransfer, Codec_LiveSide(source),
                      Codec_BufferSide(kCodecSnapshot, snapshot.data(), static_cast<uint32_t>(snapshot.size()), nullptr)),
                  0u);
        GObjRef fromSnapshot = FreePoint(0, 0);
        EXPECT_EQ(Run(kCodecTransfer,
                      Codec_BufferSide(kCodecSnapshot, snapshot.data(), static_cast<uint32_t>(snapshot.size()), nullptr),
                      Codec_LiveSide(fromSnapshot)),
                  0u);
        ExpectSameLabel(source, fromSnapshot);
        // Snapshot -> stored, the same bytes as live -> stored.
        std::vector<uint8_t> stored = Store(source);
        // This buffer starts as zeros while Store starts from 0xEE, so a byte that neither pass
        // wrote would make the two records differ.
        std::vector<uint8_t> converted(stored.size());
        EXPECT_EQ(Run(kCodecTransfer,
                      Codec_BufferSide(kCodecSnapshot, snapshot.data(), static_cast<uint32_t>(snapshot.size()), nullptr),
                      Codec_BufferSide(kCodecArchive, converted.data(), static_cast<uint32_t>(converted.size()), &kMacRoman)),
                  0u);
        EXPECT_EQ(converted, stored);
    }
}

// The exchange pass of undo: the live label and a snapshot trade places.
TEST_F(LabelRecord, TheExchangePassSwapsTheLiveLabelAndTheSnapshot) {
    GObjRef before = Labelled(u"Old name");
    GObjRef obj = Labelled(u"New");
    // The first member is y, so this is y 1 and x 2. The x values 2 and -7 then tell which label
    // is live after each exchange.
    obj->l.offset = INT_Point{1, 2};
    // No size pass is made: the buffer is simply larger than these short labels need, and both
    // exchanges are given all 256 bytes.
    std::vector<uint8_t> snapshot(256);
    EXPECT_EQ(Run(kCodecTransfer, Codec_LiveSide(before),
                  Codec_BufferSide(kCodecSnapshot, snapshot.data(), static_cast<uint32_t>(snapshot.size()), nullptr)),
              0u);
    EXPECT_EQ(Run(kCodecExchange, Codec_BufferSide(kCodecSnapshot, snapshot.data(), 256, nullptr), Codec_LiveSide(obj)), 0u);
    EXPECT_EQ(TextOf(obj), u"Old name");
    EXPECT_EQ(obj->l.offset.x, -7);
    // The second exchange uses the same buffer and object. It can bring back "New" only if the
    // first one wrote the live label into the snapshot as it restored the old one, which is what
    // lets undo turn into redo.
    EXPECT_EQ(Run(kCodecExchange, Codec_BufferSide(kCodecSnapshot, snapshot.data(), 256, nullptr), Codec_LiveSide(obj)), 0u);
    EXPECT_EQ(TextOf(obj), u"New");
    EXPECT_EQ(obj->l.offset.x, 2);
}

// Stored records are hostile: a string length or terminator past the
// record's stated size, a cut-off record, an unknown state.
TEST_F(LabelRecord, DamagedRecordsAreRefusedAndLeaveTheLabelAlone) {
    GObjRef source = Labelled(u"ABCD");
    // For "ABCD" the record has 30 bytes: the head in 0 to 21, the string length in 22 and 23, the
    // text in 24 to 27, the terminator at 28 and padding at 29. A length of 40 therefore runs past
    // the end, and an 'x' at 28 removes the terminator. A stated size of 20 ends inside the head,
    // and 26 ends after the 'B'.
    const std::vector<uint8_t> good = Store(source);
    struct Case {
        const char* what;
        size_t at;        // byte changed (or size when stated)
        int value;        // new byte value, -1: none
        uint32_t stated;  // stated record size, kCodecSizeUnknown: the buffer
        // In this table 39 answers sizes and strings that do not fit, and 12 answers a state
        // outside the known range.
        TnqErr err;
    } const cases[] = {
        {"string longer than the record", 22, 40, kCodecSizeUnknown, 39},
        {"no terminator", 28, 'x', kCodecSizeUnknown, 39},
        {"record stated past its buffer", 0, -1, 60, 39},
        {"cut inside the head", 0, -1, 20, 39},
        {"cut inside the text", 0, -1, 26, 39},
        {"state 9", 0, 9, kCodecSizeUnknown, 12},
        {"state 255", 0, 255, kCodecSizeUnknown, 12},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.value >= 0) bytes[c.at] = static_cast<uint8_t>(c.value);
        // A fresh target is made for each case, so a change made by one bad record cannot hide in
        // the next. Checking text and state together catches a reader that stores the head before
        // it finds the text bad.
        GObjRef target = Labelled(u"Kept");
        EXPECT_EQ(Read(bytes, target, c.stated), c.err) << c.what;
        EXPECT_EQ(TextOf(target), u"Kept") << c.what;
        EXPECT_EQ(target->l.state, kLabelStateUser) << c.what;
    }
    // State 8 (transient) is read as no label yet.
    std::vector<uint8_t> busy = good;
    busy[0] = 8;
    GObjRef target = FreePoint(0, 0);
    EXPECT_EQ(Read(busy, target), 0u);
    EXPECT_EQ(target->l.state, kLabelStateNone);
}

// A character the document's encoding cannot hold is noted (9) and the
// rest written; reading back gives the replacement.
TEST_F(LabelRecord, TextsTheEncodingCannotHoldNoteCodeNine) {
    GObjRef obj = Labelled(u"A\u4E00B");
    CodecContext sized;
    // Store cannot be used here because it expects both of its passes to return 0. The size pass's
    // result is not examined; the transfer's result is the one checked.
    Run(kCodecSize, Codec_LiveSide(obj), Codec_UnsizedSide(kCodecArchive, &kMacRoman), &sized);
    std::vector<uint8_t> bytes(sized.destination.size);
    EXPECT_EQ(Run(kCodecTransfer, Codec_LiveSide(obj),
                  Codec_BufferSide(kCodecArchive, bytes.data(), static_cast<uint32_t>(bytes.size()), &kMacRoman)),
              9u);
    GObjRef back = FreePoint(0, 0);
    // Reading may return 0 or a note up to 9; what matters is that the text arrives. The length is
    // asserted before indexing: one replacement unit stands where the lost character was, and its
    // value is left open.
    EXPECT_LE(Read(bytes, back), 9u);
    const std::u16string text = TextOf(back);
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[0], u'A');
    EXPECT_EQ(text[2], u'B');
    // UTF-8 documents keep it.
    const ArchiveVersionInfo utf8{1, kTextEncUTF8, 1, 5};
    GObjRef kept = FreePoint(0, 0);
    // Writing and reading must use the same version, since it names the encoding of the stored
    // text. Store also checks that both of its passes return 0, so no note is raised for UTF-8.
    EXPECT_EQ(Read(Store(obj, utf8), kept, kCodecSizeUnknown, utf8), 0u);
    EXPECT_EQ(TextOf(kept), u"A\u4E00B");
}

TEST_F(LabelRecord, ReadingWithoutMemoryFailsWithoutHarm) {
    // The record is stored before allocation failures begin, so only the reading side is tested
    // for running out of memory.
    const std::vector<uint8_t> bytes = Store(Labelled(u"A label that needs the heap"));
    GObjRef target = Labelled(u"Kept long name");
    for (long allowed = 0; allowed < 3; ++allowed) {
        TnqErr err = 0;
        {
            // The inner block limits the failures to the read, leaving the checks after it free to
            // allocate.
            FailAllocations fail(allowed);
            err = Read(bytes, target);
        }
        // The first success ends the loop, because the target now holds the new text and a later
        // round could no longer check that its old label was kept.
        if (err == 0) {
            EXPECT_EQ(TextOf(target), u"A label that needs the heap");
            break;
        }
        EXPECT_EQ(err, 100u);
        EXPECT_EQ(TextOf(target), u"Kept long name");
    }
}

// ---- Label pools -------------------------------------------------------------------------------

class LabelPoolRecord : public LabelRecord {
protected:
    // Entry passes do not hand back the context, so the test that needs the computed size sets up
    // its own.
    static TnqErr RunEntry(uint32_t mode, const CodecSide& source, const CodecSide& destination) {
        CodecContext codec;
        Codec_InitTransfer(&codec, mode, 1, source, destination);
        return Label_CodecPoolEntry(&codec);
    }
    static TnqErr RunRecord(uint32_t mode, const CodecSide& source, const CodecSide& destination) {
        CodecContext codec;
        Codec_InitTransfer(&codec, mode, 1, source, destination);
        return Label_CodecPoolRecord(&codec);
    }
};

TEST_F(LabelPoolRecord, EntriesAreSixBytesAndReadBackWithIndexCountOne) {
    // The count 70000 is above 65535 and must be stored as 0xFFFF; simple truncation would give
    // 4464. The third value, 9, is not stored: the last two bytes are zero, and reading sets the
    // index count to 1.
    Label_PoolEntry entry{3, 70000, 9};
    uint8_t bytes[6] = {};
    EXPECT_EQ(RunEntry(kCodecTransfer, Codec_LiveSide(&entry), Codec_BufferSide(kCodecArchive, bytes, 6, &kMacRoman)), 0u);
    const uint8_t expected[6] = {3, 0, 0xFF, 0xFF, 0, 0};  // the count saturates at 16 bits
    EXPECT_EQ(std::memcmp(bytes, expected, 6), 0);
    struct Case {
        std::vector<uint8_t> stored;
        TnqErr err;
        Label_PoolEntry read;
    } const cases[] = {
        {{5, 0, 2, 0, 0, 0}, 0, {5, 2, 1}},
        {{5, 0, 2, 0, 0, 0, 0xAA, 0xBB}, 4, {5, 2, 1}},  // a newer writer's longer record
        {{5, 0, 2, 0, 0}, 39, {-1, -1, -1}},              // too short: left alone
        {{}, 39, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> stored = c.stored;
        // The -1 values mark a field that was not written. Result 4 comes with a complete read of
        // the first six bytes, so it is a note, while 39 must leave all three fields at -1.
        Label_PoolEntry live{-1, -1, -1};
        EXPECT_EQ(RunEntry(kCodecTransfer,
                           Codec_BufferSide(kCodecArchive, stored.data(), static_cast<uint32_t>(stored.size()), &kMacRoman),
                           Codec_LiveSide(&live)),
                  c.err)
            << c.stored.size();
        EXPECT_EQ(live.defSequenceIndex, c.read.defSequenceIndex);
        EXPECT_EQ(live.defSequenceCount, c.read.defSequenceCount);
        EXPECT_EQ(live.indexCount, c.read.indexCount);
    }
    CodecContext size;
    Codec_InitTransfer(&size, kCodecSize, 1, Codec_LiveSide(&entry), Codec_UnsizedSide(kCodecArchive, &kMacRoman));
    EXPECT_EQ(Label_CodecPoolEntry(&size), 0u);
    EXPECT_EQ(size.destination.size, 6u);
}

// The older 13-position record: position 11 holds pool entry 20; an
// implausible position makes the whole record ignored.
TEST_F(LabelPoolRecord, TheOlderRecordMapsPositionsAndIgnoresImplausibleValues) {
    // The index is e and the count 2e, so a stored byte shows which entry and field it came from.
    // The index count 5 differs from the 1 that reading sets, so a stale value would be seen.
    for (uint32_t e = 0; e < 21; ++e) sketch->labelPool[e] = Label_PoolEntry{static_cast<int32_t>(e), static_cast<int32_t>(2 * e), 5};
    std::vector<uint8_t> bytes(kLabelPoolRecordBytes);
    EXPECT_EQ(RunRecord(kCodecTransfer, Codec_LiveSide(sketch),
                        Codec_BufferSide(kCodecArchive, bytes.data(), kLabelPoolRecordBytes, &kMacRoman)),
              0u);
    // Position p starts at byte 6p, so position 11 starts at byte 66 and holds entry 20 with its
    // count 40 two bytes later. Position 12 holds entry 12, which shows that only the position
    // before it is redirected.
    EXPECT_EQ(bytes[11 * 6], 20);
    EXPECT_EQ(bytes[11 * 6 + 2], 40);
    EXPECT_EQ(bytes[12 * 6], 12);
    EXPECT_EQ(bytes[3 * 6 + 2], 6);

    Sketch* other = Sketch_New(0, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(RunRecord(kCodecTransfer, Codec_BufferSide(kCodecArchive, bytes.data(), kLabelPoolRecordBytes, &kMacRoman),
                        Codec_LiveSide(other)),
              0u);
    EXPECT_EQ(other->labelPool[20].defSequenceIndex, 20);
    EXPECT_EQ(other->labelPool[20].indexCount, 1);
    EXPECT_EQ(other->labelPool[12].defSequenceCount, 24);
    EXPECT_EQ(other->labelPool[11].defSequenceIndex, 0) << "functions are not in the older record";

    // A copy of the entry is taken because the next pass runs on the same sketch and the
    // comparison needs the value from before it.
    const Label_PoolEntry kept = other->labelPool[5];
    std::vector<uint8_t> implausible = bytes;
    implausible[7 * 6] = 0x01;  // index 513
    implausible[7 * 6 + 1] = 0x02;
    // Position 5 comes before the implausible position 7, so a reader that stored entries as it
    // went would already have changed entry 5 when it met the bad one. The whole record has to be
    // checked before anything is stored. The result is still 0: ignoring it is not an error.
    implausible[5 * 6] = 99;
    EXPECT_EQ(RunRecord(kCodecTransfer,
                        Codec_BufferSide(kCodecArchive, implausible.data(), kLabelPoolRecordBytes, &kMacRoman),
                        Codec_LiveSide(other)),
              0u);
    EXPECT_EQ(other->labelPool[5].defSequenceIndex, kept.defSequenceIndex);
    // Thirteen positions of six bytes make 78, so 77 is one byte short and refused with 39, while
    // the 80-byte record below is accepted with the note 4.
    EXPECT_EQ(RunRecord(kCodecTransfer, Codec_BufferSide(kCodecArchive, bytes.data(), 77, &kMacRoman),
                        Codec_LiveSide(other)),
              39u);
    std::vector<uint8_t> longer = bytes;
    longer.resize(80);
    EXPECT_EQ(RunRecord(kCodecTransfer, Codec_BufferSide(kCodecArchive, longer.data(), 80, &kMacRoman),
                        Codec_LiveSide(other)),
              4u);
    // The fixture's sketch is made current before the other one is disposed of, so the current
    // sketch is not the one going away. It is set again afterwards, so that teardown finds it
    // current whatever the disposal did.
    Sketch_SetCurrent(sketch, nullptr);
    Sketch_Dispose(other);
    Sketch_SetCurrent(sketch, nullptr);
}

}  // namespace
