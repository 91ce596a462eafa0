/*
 * Exercises two functions that hand text back in memory blocks. TextEnc_ConvertText puts a block
 * in a new encoding in place of the caller's, and TextEnc_LineEndsToCR returns a copy with its
 * line breaks reduced to CR. The caller frees whatever block it ends up with through Mem_Free.
 * When memory is refused, the first leaves the caller's pointer and text as they were and the
 * second returns null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "platform/textenc.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;

namespace {

using Bytes = std::vector<uint8_t>;
using Units = std::vector<UniChar>;

constexpr int kWindowsLatin1 = 3;
constexpr int kUnknownEncoding = -1;  // read and written as ASCII, lossy

// Copies the items into a block from the memory manager, as the tests release it with Mem_Free.
// Empty input still gets a block of one byte, and the copy is skipped because an empty vector's
// data may be null.
void* BlockOf(const void* items, size_t bytes) {
    void* block = Mem_Allocate(bytes ? bytes : 1, 0);
    if (bytes) std::memcpy(block, items, bytes);
    return block;
}

// Both texts are kept as bytes so that one comparison serves 8-bit encodings and UTF-16 alike.
struct ConvertCase {
    const char* what;
    int from;
    int to;
    Bytes source;  // the source items as bytes (UTF-16 units little-endian)
    Bytes result;  // the text produced, without the terminator
    Bool lossy;
};

// Writes the low byte first: 0x20AC becomes 0xAC, 0x20. The results are compared with units as
// they lie in memory, so the tests expect a little-endian machine.
Bytes UnitBytes(Units units) {
    Bytes out;
    for (UniChar u : units) {
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

TEST(TextEncConvertText, ReplacesTheBlockWithTheTerminatedText) {
    // UTF-16 to UTF-16 is a plain copy: the lone surrogate 0xD800 passes unchanged and does not
    // count as lossy.
    const ConvertCase cases[] = {
        {"UTF-8 to UTF-16", kTextEncUTF8, kTextEncUTF16, {'a', 0xC3, 0xA9}, UnitBytes({'a', 0xE9}), 0},
        {"UTF-16 to UTF-8", kTextEncUTF16, kTextEncUTF8, UnitBytes({0x20AC, 'x'}), {0xE2, 0x82, 0xAC, 'x'}, 0},
        {"UTF-16 copied as it is", kTextEncUTF16, kTextEncUTF16, UnitBytes({0xD800, 'q'}),
         UnitBytes({0xD800, 'q'}), 0},
        {"Mac Roman to Windows Latin 1", kTextEncMacRoman, kWindowsLatin1, {0x8E, 'e'}, {0xE9, 'e'}, 0},
        {"unmappable becomes ?", kTextEncUTF16, kTextEncMacRoman, UnitBytes({0x4E00}), {'?'}, 1},
        {"unknown encoding reads ASCII", kUnknownEncoding, kTextEncUTF16, {'o', 'k'}, UnitBytes({'o', 'k'}), 1},
        {"empty text", kTextEncUTF8, kTextEncUTF16, {}, {}, 0},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The call takes its length in items, so the four bytes of {0x20AC, 'x'} are passed as 2.
        const size_t unit = c.from == kTextEncUTF16 ? 2 : 1;
        void* block = BlockOf(c.source.data(), c.source.size());
        // 99 and 7 match no expected result, so they expose a call that fails to set its outputs.
        size_t count = 99;
        Bool lossy = 7;
        ASSERT_TRUE(TextEnc_ConvertText(&block, c.source.size() / unit, 1, &count, c.from, c.to, 0, &lossy));
        const size_t outUnit = c.to == kTextEncUTF16 ? 2 : 1;
        EXPECT_EQ(count, c.result.size() / outUnit);
        EXPECT_EQ(lossy, c.lossy);
        const auto* bytes = static_cast<const uint8_t*>(block);
        EXPECT_EQ(Bytes(bytes, bytes + c.result.size()), c.result);
        // The terminator is one item wide, two zero bytes for UTF-16, and is not part of the
        // count.
        for (size_t i = 0; i < outUnit; ++i) EXPECT_EQ(bytes[c.result.size() + i], 0) << "terminator";
        Mem_Free(block);
    }
}

TEST(TextEncConvertText, WithoutTerminatorAllocatesOnlyTheText) {
    const Bytes utf8 = {'a', 'b', 'c'};
    void* block = BlockOf(utf8.data(), utf8.size());
    size_t count = 0;
    // The 0 after the length asks for no terminator, so only the three units counted may be read.
    // The null last argument shows that the lossy flag is optional.
    ASSERT_TRUE(TextEnc_ConvertText(&block, 3, 0, &count, kTextEncUTF8, kTextEncUTF16, kMemZeroFill, nullptr));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(static_cast<UniChar*>(block)[2], u'c');
    Mem_Free(block);

    // A null block of no items becomes an empty terminated text.
    block = nullptr;
    ASSERT_TRUE(TextEnc_ConvertText(&block, 0, 1, &count, kTextEncUTF8, kTextEncUTF16, 0, nullptr));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(static_cast<UniChar*>(block)[0], 0);
    Mem_Free(block);

    block = nullptr;
    // The count was 0 from the call before; 4 shows that a failed call reports the length of the
    // source.
    EXPECT_FALSE(TextEnc_ConvertText(&block, 4, 1, &count, kTextEncUTF8, kTextEncUTF16, 0, nullptr))
        << "items without a block";
    EXPECT_EQ(count, 4u);
}

TEST(TextEncConvertText, FailedAllocationLeavesTheBlockAlone) {
    // Between 8-bit encodings the text passes through a UTF-16 block: the
    // first request is that block, the second the result.
    struct Case {
        int from;
        int to;
        // How many requests succeed before the refusals begin: between 8-bit encodings 0 refuses
        // the UTF-16 block and 1 the result, while UTF-8 to UTF-16 needs only the result.
        long allowed;
    };
    const Case cases[] = {
        {kTextEncUTF8, kTextEncUTF16, 0},
        {kTextEncMacRoman, kWindowsLatin1, 0},
        {kTextEncMacRoman, kWindowsLatin1, 1},
        {kTextEncUTF8, kTextEncMacRoman, 1},
    };
    // 0x8E is a letter in Mac Roman and a stray byte in UTF-8, which is replaced rather than
    // refused, so one text serves all the cases.
    const Bytes text = {'a', 0x8E, 'b'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from * 100 + c.to * 10 + c.allowed);
        // Made before the refusals start, since it needs memory itself.
        void* block = BlockOf(text.data(), text.size());
        void* const before = block;
        size_t count = 0;
        Bool converted;
        {
            // The inner braces end the refusals before the checks run.
            FailAllocations failing(c.allowed);
            converted = TextEnc_ConvertText(&block, 3, 1, &count, c.from, c.to, 0, nullptr);
        }
        EXPECT_FALSE(converted);
        EXPECT_EQ(block, before);
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(std::memcmp(block, text.data(), 3), 0);
        Mem_Free(block);
    }
}

TEST(TextEncLineEndsToCR, EveryLineBreakBecomesOneCR) {
    struct Case {
        std::u16string in;
        std::u16string out;
    };
    // CR LF counts as one break, but CR CR as two: "\r\r\n\n\r" splits into CR, CR LF, LF and CR,
    // giving four.
    const Case cases[] = {
        {u"a\r\nb\nc", u"a\rb\rc"},
        {u"\n\n", u"\r\r"},
        {u"\r\r\n\n\r", u"\r\r\r\r"},
        {u"no breaks", u"no breaks"},
        {u"end\r\n", u"end\r"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        UniChar* copy = TextEnc_LineEndsToCR(c.in.c_str());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::u16string(copy), c.out);
        Mem_Free(copy);
    }
    // A null text is treated as empty and still yields a block to free, so a null result is left
    // to mean refused memory.
    UniChar* empty = TextEnc_LineEndsToCR(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    Mem_Free(empty);

    // Comes last because the refusals hold until the test ends.
    FailAllocations failing(0);
    EXPECT_EQ(TextEnc_LineEndsToCR(u"a\nb"), nullptr);
}

}  // namespace
