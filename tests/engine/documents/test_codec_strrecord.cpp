/*
 * Tests the codec's string records: a two-byte length with the low byte first, the encoded text, a
 * 0 byte, and a pad byte where needed to keep the record's size even. One helper builds records
 * through the encoder, and another copies bytes into tightly sized heap blocks for the decoder and
 * the record stepper. Encoder tests compare exact bytes and size limits, while decoder tests cover
 * truncation, runs of records and damaged input. Sentinel values around the buffers reveal writes
 * beyond the stated capacity.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/constants.h"
#include "engine/documents/codec.h"
#include "platform/textenc.h"
#include "tests/support/test_support.h"

using testing_support::U;
using testing_support::Utf8;

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes in two passes: a call with a null buffer measures, then a second call writes into
// exactly that capacity. The extra 0xEE byte must survive, and it is dropped before the record is
// returned. A count of 0 takes the text up to its terminator.
Bytes Put(const std::u16string& text, int encoding = kTextEncUTF8, size_t count = 0,
          Bool* lossy = nullptr) {
    const size_t size = Codec_PutStringRecord(nullptr, 0, encoding, text.c_str(), count, lossy);
    Bytes record(size + 1, 0xEE);
    EXPECT_EQ(Codec_PutStringRecord(record.data(), size, encoding, text.c_str(), count, lossy), size);
    EXPECT_EQ(record[size], 0xEE) << "wrote past the record";
    record.pop_back();
    return record;
}

// A heap block of exactly the record's bytes, so that a read past its end
// is caught by the address sanitizer.
struct ExactBlock {
    // An empty input still allocates one byte, but size stays 0, so begin() equals end() and the
    // decoder sees an empty range.
    explicit ExactBlock(const Bytes& bytes) : size(bytes.size()), data(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]) {
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    const uint8_t* begin() const { return data.get(); }
    const uint8_t* end() const { return data.get() + size; }
    size_t size;
    std::unique_ptr<uint8_t[]> data;
};

struct PutCase {
    const char* text;
    size_t count;
    Bytes record;
};

TEST(StringRecord, Layout) {
    // The length counts encoded bytes without the 0 or the pad, so "é" stores 2. "abc" takes 2 + 3
    // + 1 = 6 bytes and needs no pad; "ab" takes 5 and gets one.
    const PutCase cases[] = {
        {"abc", 0, {3, 0, 'a', 'b', 'c', 0}},
        {"ab", 0, {2, 0, 'a', 'b', 0, 0}},
        {"", 0, {0, 0, 0, 0}},
        {"a", 0, {1, 0, 'a', 0}},
        {"abcd", 2, {2, 0, 'a', 'b', 0, 0}},
        {"ab", 7, {2, 0, 'a', 'b', 0, 0}},  // never past the terminator
        {"é", 0, {2, 0, 0xC3, 0xA9, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(Put(U(c.text), kTextEncUTF8, c.count), c.record) << c.text;
}

TEST(StringRecord, ReportsReplacedCharacters) {
    Bool lossy = 0;
    EXPECT_EQ(Put(U("é"), kTextEncUTF8, 0, &lossy), (Bytes{2, 0, 0xC3, 0xA9, 0, 0}));
    EXPECT_EQ(lossy, 0);
    EXPECT_EQ(Put(U("aé"), kTextEncMacRoman, 0, &lossy), (Bytes{2, 0, 'a', 0x8E, 0, 0}));
    EXPECT_EQ(lossy, 0);
    // MacRoman has no Ж, so a '?' takes its place and the flag is raised.
    EXPECT_EQ(Put(U("aЖ"), kTextEncMacRoman, 0, &lossy), (Bytes{2, 0, 'a', '?', 0, 0}));
    EXPECT_EQ(lossy, 1);
}

TEST(StringRecord, RefusesWhatDoesNotFit) {
    const std::u16string text = U("abc");
    uint8_t record[6] = {9, 9, 9, 9, 9, 9};
    // The record needs 6 bytes. With room for 5 the call returns 0 and must leave the buffer
    // untouched, with no partial record.
    EXPECT_EQ(Codec_PutStringRecord(record, 5, kTextEncUTF8, text.c_str(), 0, nullptr), 0u);
    for (uint8_t b : record) EXPECT_EQ(b, 9);

    const std::u16string longest(kStringRecordMaxTextBytes, u'x');
    // 2 length bytes + 65535 text bytes + the 0 byte = 65538, already even.
    EXPECT_EQ(Codec_PutStringRecord(nullptr, 0, kTextEncUTF8, longest.c_str(), 0, nullptr), 65538u);
    const std::u16string tooLong(kStringRecordMaxTextBytes + 1, u'x');
    EXPECT_EQ(Codec_PutStringRecord(nullptr, 0, kTextEncUTF8, tooLong.c_str(), 0, nullptr), 0u);
    // 32768 two-byte characters: 65536 bytes, one too many.
    const std::u16string wide(32768, u'é');
    EXPECT_EQ(Codec_PutStringRecord(nullptr, 0, kTextEncUTF8, wide.c_str(), 0, nullptr), 0u);
}

TEST(StringRecord, ReadsBackAndTruncates) {
    const ExactBlock block(Put(U("héllo")));
    size_t units = 0;
    // Starts at 1 so that the later check for 0 proves the decoder clears the flag.
    Bool lossy = 1;
    EXPECT_EQ(Codec_GetStringRecord(nullptr, 0, block.begin(), block.end(), kTextEncUTF8, &lossy, &units), 0u);
    // Five characters plus the terminator; the two UTF-8 bytes of é become one unit.
    EXPECT_EQ(units, 6u);
    UniChar out[8] = {};
    EXPECT_EQ(Codec_GetStringRecord(out, 8, block.begin(), block.end(), kTextEncUTF8, &lossy, &units), 0u);
    EXPECT_EQ(Utf8(out), "héllo");
    EXPECT_EQ(units, 6u);
    EXPECT_EQ(lossy, 0);
    UniChar small[4] = {7, 7, 7, 7};
    // Truncation is not an error: capacity 3 holds 'h', 'é' and the terminator, and units reports
    // those 3 rather than the 6 needed.
    EXPECT_EQ(Codec_GetStringRecord(small, 3, block.begin(), block.end(), kTextEncUTF8, nullptr, &units), 0u);
    EXPECT_EQ(Utf8(small), "hé");
    EXPECT_EQ(units, 3u);
    EXPECT_EQ(small[3], 7);
}

TEST(StringRecord, RunsOfRecords) {
    // Odd and even byte lengths are mixed, so the records start at offsets 0, 4, 8, 14 and 20, and
    // stepping must account for the pad.
    const char* texts[] = {"", "a", "ab", "abc", "été"};
    Bytes run;
    for (const char* t : texts) {
        Bytes r = Put(U(t));
        run.insert(run.end(), r.begin(), r.end());
    }
    const ExactBlock block(run);
    const uint8_t* record = block.begin();
    for (const char* t : texts) {
        ASSERT_NE(record, nullptr) << t;
        UniChar out[16];
        // The end passed is that of the whole run, so the decoder has to stop at the record's own
        // length.
        EXPECT_EQ(Codec_GetStringRecord(out, 16, record, block.end(), kTextEncUTF8, nullptr, nullptr), 0u);
        EXPECT_EQ(Utf8(out), t);
        record = Codec_NextStringRecord(record, block.end());
    }
    EXPECT_EQ(record, nullptr);
}

struct DamagedCase {
    const char* what;
    Bytes bytes;
};

TEST(StringRecord, DamagedRecordsReadAsError39) {
    // Each case breaks the rule that 2 + length + 1 bytes must fit and the last of them must be 0.
    // For example, length 5 needs 8 bytes where 6 exist, and {0x00, 0x01} means 256.
    const DamagedCase cases[] = {
        {"no bytes", {}},
        {"half a length", {3}},
        {"a length only", {3, 0}},
        {"text running past the end", {5, 0, 'a', 'b', 'c', 0}},
        {"no 0 byte after the text", {3, 0, 'a', 'b', 'c', 'd'}},
        {"the 0 byte missing at the end", {3, 0, 'a', 'b', 'c'}},
        {"the largest length", {0xFF, 0xFF, 'a', 0}},
        {"a length past 255", {0x00, 0x01, 'a', 'b', 0, 0}},
    };
    for (const auto& c : cases) {
        const ExactBlock block(c.bytes);
        // Only 4 of the 5 elements are offered. On damage the decoder stores just a terminator in
        // out[0], leaves the rest at 9 and sets units to 0.
        UniChar out[5] = {9, 9, 9, 9, 9};
        size_t units = 99;
        EXPECT_EQ(Codec_GetStringRecord(out, 4, block.begin(), block.end(), kTextEncUTF8, nullptr, &units),
                  tnq::kErrDamaged) << c.what;
        EXPECT_EQ(out[0], 0) << c.what;
        EXPECT_EQ(out[1], 9) << c.what;
        EXPECT_EQ(out[4], 9) << c.what;
        EXPECT_EQ(units, 0u) << c.what;
        EXPECT_EQ(Codec_GetStringRecord(nullptr, 0, block.begin(), block.end(), kTextEncUTF8, nullptr, nullptr),
                  tnq::kErrDamaged) << c.what;
    }
    UniChar out[2];
    EXPECT_EQ(Codec_GetStringRecord(out, 2, nullptr, nullptr, kTextEncUTF8, nullptr, nullptr), tnq::kErrDamaged);
}

TEST(StringRecord, NextRecordStaysBeforeTheEnd) {
    const struct {
        const char* what;
        Bytes bytes;
        // Offset from the start of the block. The search for the 0 byte begins after the two
        // length bytes and does not rely on their value: {0, 1, 'a', 0, 7, 7} claims 256 bytes,
        // yet its 0 at offset 3 gives 4.
        ptrdiff_t next;  // -1: none
    } cases[] = {
        {"no 0 byte", {3, 0, 'a', 'b', 'c'}, -1},
        {"next would begin at the end", {3, 0, 'a', 'b', 'c', 0}, -1},
        {"next after an odd 0", {3, 0, 'a', 'b', 'c', 0, 1, 0, 'x', 0}, 6},
        {"next after an even 0 and its pad", {2, 0, 'a', 'b', 0, 0, 0, 0, 0, 0}, 6},
        {"a 0 length byte is not the 0 byte", {0, 1, 'a', 0, 7, 7}, 4},
        {"too short", {0, 0}, -1},
    };
    for (const auto& c : cases) {
        const ExactBlock block(c.bytes);
        const uint8_t* next = Codec_NextStringRecord(block.begin(), block.end());
        if (c.next < 0) {
            EXPECT_EQ(next, nullptr) << c.what;
        } else {
            EXPECT_EQ(next, block.begin() + c.next) << c.what;
        }
    }
}

}  // namespace
