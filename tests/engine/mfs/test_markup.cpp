// Template markup through the real node kinds: every tag letter read into a
// tree and written back (as it stands, or in the writer's normal form), the
// writer's options for texts and choices, client boxes through their
// substitutes, and hostile markup that must fail whole.
#include <string>

#include <gtest/gtest.h>

#include "engine/mfs/mfs_kinds.h"
#include "platform/textenc.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;
using testing_support::U;

namespace {

// The registry of node kinds is filled before each test and reset after it, so no test depends on
// kinds that another one registered or replaced.
class MarkupTest : public testing::Test {
protected:
    void SetUp() override { MFS_RegisterAllNodeKinds(); }
    void TearDown() override { MFS_ResetNodeKinds(); }
};

// The tree's markup, written twice: the size pass must count what the
// write pass writes.
std::u16string Write(MFS_NodeStruct* tree, uint16_t flags = 0, uint16_t* flagsAfter = nullptr) {
    MFS_WriteOptions options{nullptr, nullptr, flags, kTextEncUTF16};
    // With a null destination the writer only counts. The count is in UTF-16 units, as the
    // encoding in the options asks.
    const int32_t units = MFSTemplate_Write(tree, nullptr, &options);
    // A zero or negative count gives an empty string. Cast directly to size_t, a negative count
    // would become a huge length.
    std::u16string text(static_cast<size_t>(units > 0 ? units : 0), u'\0');
    // The options go to the writer by pointer, so the first pass may have changed the flags. Both
    // passes have to start from the same ones for their counts to be comparable.
    options.flags = flags;
    const int32_t written = MFSTemplate_Write(tree, text.data(), &options);
    // A non-fatal check is used because the fatal googletest assertions need a function returning
    // void, and this one returns the text.
    EXPECT_EQ(written, units);
    if (flagsAfter) *flagsAfter = options.flags;
    return text;
}

// One line of markup with the flags to write it back with. The kind of the root is listed
// separately because it need not follow from the outer tag: the "<F" forms here read as an empty
// node or as an element inside them.
struct RoundTrip {
    const char* source;
    uint16_t flags;
    uint32_t rootKind;
    const char* written;  // null: the source itself
};

constexpr uint16_t kQ = kMFSWriteQuoteTexts;

// Counts and codes are hexadecimal and come back in capitals: "<Tax 123456789>" holds 10 units, a
// space and nine digits. Under kQ a text gets single quotes, double quotes if it contains a single
// one, and a count if it contains both. An empty text is written "<T''>" with or without kQ. In a
// choice the number is the selected alternative and the part after x a client value; zeros are
// left out, so "<?0x0<T1xa>>" becomes "<?<T1xa>>".
constexpr RoundTrip kRoundTrips[] = {
    {"<T5xhello>", 0, kMFSText, nullptr},
    {"<T'hello'>", 0, kMFSText, "<T5xhello>"},
    {"<T'hello'>", kQ, kMFSText, nullptr},
    {"<T\"it's\">", kQ, kMFSText, nullptr},
    {"<T3xa'\">", kQ, kMFSText, nullptr},
    {"<T3xa'\">", 0, kMFSText, nullptr},
    {"<T''>", 0, kMFSText, nullptr},
    {"<T0x>", kQ, kMFSText, "<T''>"},
    {"<Tax 123456789>", 0, kMFSText, "<TAx 123456789>"},
    {"<T2x\xC3\xA9\xE2\x88\x9E>", 0, kMFSText, nullptr},
    {"<T\"a'b\\\">", kMFSWriteEscapeQuotes, kMFSText, "<T'a\\'b\\\\'>"},
    {"<0>", 0, kMFSEmpty, nullptr},
    {"<!D7>", 0, kMFSSymbol, nullptr},
    {"<!d7>", 0, kMFSSymbol, "<!D7>"},
    {"<!>", 0, kMFSSymbol, nullptr},
    {"<!103>", 0, kMFSSymbol, nullptr},
    {"<?2x1F<T1xa><T1xb>>", 0, kMFSChoice, nullptr},
    {"<?1<!D7>>", 0, kMFSChoice, nullptr},
    {"<?>", 0, kMFSChoice, nullptr},
    {"<?0x0<T1xa>>", 0, kMFSChoice, "<?<T1xa>>"},
    {"<?2<T1xa><H<T1xb><!D7>>>", kMFSWriteSelectedChoices, kMFSChoice, "<H<T1xb><!D7>>"},
    {"<?<T1xa>>", kMFSWriteSelectedChoices, kMFSChoice, "<0>"},
    {"<F13xabc>", 0, kMFSEmpty, "<0>"},
    {"<F0>", 0, kMFSEmpty, "<0>"},
    {"<F12xab<T1xq><F0>>", 0, kMFSEmpty, "<0>"},
    {"<FPAx<T1xa><!1><T1xz>>", 0, kMFSSymbol, "<!1>"},
    {"<FP0>", 0, kMFSEmpty, "<0>"},
    {"<H<T1xa><FPAx<T1xa><!1>>>", 0, kMFSRow, "<H<T1xa><!1>>"},
    {"<H<T1xa><!D7><0>>", 0, kMFSRow, nullptr},
    {"<(<T1xa>>", 0, kMFSParentheses, nullptr},
    {"<[<T1xa>>", 0, kMFSSquareBrackets, nullptr},
    {"<{<T1xa>>", 0, kMFSBraces, nullptr},
    {"<|<T1xa>>", 0, kMFSVerticalBars, nullptr},
    {"<R<H<T1x2><!D7>>>", 0, kMFSRootSign, nullptr},
    {"<O<T1xa>>", 0, kMFSOverbar, nullptr},
    {"<O3<T1xa>>", 0, kMFSOverbar, nullptr},
    {"</<T1xa><T1xb>>", 0, kMFSFraction, nullptr},
    {"<+<T1xx><T1x2>>", 0, kMFSSuperscript, nullptr},
    {"<-<T1xx><T1xi>>", 0, kMFSSubscript, nullptr},
    {"<H</<(<T1xa>><?1x2A<R<!B0>>>><-<T1xx><0>>>", 0, kMFSRow, nullptr},
};

TEST_F(MarkupTest, EveryTagReadsIntoItsKindAndWritesBack) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.source);
        const std::u16string source = U(c.source);
        MFS_NodeStruct* tree = nullptr;
        // Status codes are ordered: anything up to kMFSParseWarning still delivers a tree, so a
        // warning is accepted here.
        ASSERT_LE(MFSTemplate_Parse(&tree, source.c_str(), nullptr), kMFSParseWarning);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->s.type, c.rootKind);
        EXPECT_EQ(Write(tree, c.flags), U(c.written ? c.written : c.source));
        MFS_DisposeNode(tree);
    }
}

// Looks into the nodes themselves, since a reader and a writer that made matching mistakes could
// still pass the round trips.
TEST_F(MarkupTest, ReadsTheContentsOfEachKind) {
    const std::u16string source = U("<H<T\"it's\"><!D7><?2x1F<T1xa><T1xb>><O3<T0x>>>");
    MFS_NodeStruct* row = nullptr;
    ASSERT_EQ(MFSTemplate_Parse(&row, source.c_str(), nullptr), kMFSParseOK);
    // Siblings stand in the order of the markup, so the test steps from text to symbol, choice and
    // overbar through nextSibling.
    MFS_NodeStruct* text = row->s.firstChild;
    int32_t length = 0;
    const UniChar* chars = MFS_TextNode_GetText(text, &length);
    EXPECT_EQ(std::u16string(chars, static_cast<size_t>(length)), U("it's"));
    MFS_NodeStruct* symbol = text->s.nextSibling;
    // Every kind starts with the common MFS_NodeStruct, and its own fields follow, hence the casts
    // to the larger type.
    EXPECT_EQ(reinterpret_cast<MFS_SymbolNode*>(symbol)->code, 0xD7u);
    MFS_NodeStruct* choice = symbol->s.nextSibling;
    uint32_t index = 0;
    MFS_NodeStruct* shown = MFS_Choice_GetSelected(choice, &index);
    // Alternatives are numbered from 1, so index 2 selects "<T1xb>" and 0 is left for no
    // selection.
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(MFS_Choice_GetCount(choice), 2u);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->s.parent, nullptr);  // alternatives are roots of their own
    chars = MFS_TextNode_GetText(shown, &length);
    EXPECT_EQ(std::u16string(chars, static_cast<size_t>(length)), U("b"));
    // The value after x is kept as an integer in the pointer-sized clientRefCon; it is not an
    // address to follow.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(choice->s.clientRefCon), 0x1Fu);
    MFS_NodeStruct* bar = choice->s.nextSibling;
    EXPECT_EQ(reinterpret_cast<MFS_BracketNode*>(bar)->overbarShape, 3u);
    // "<T0x>" still makes a text node with no characters, so the overbar is not left without a
    // child.
    EXPECT_EQ(bar->s.firstChild->s.type, uint32_t{kMFSText});
    // Only the row is disposed. The selected alternative has no parent, but it stays with its
    // choice and must not be disposed separately.
    MFS_DisposeNode(row);
}

TEST_F(MarkupTest, ClientBoxesAreWrittenThroughTheirSubstitute) {
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    ASSERT_NE(row, nullptr);
    MFS_NodeStruct* framed = MFS_NewFramedBox(row);
    ASSERT_NE(framed, nullptr);
    const std::u16string a = U("a");
    ASSERT_NE(MFS_NewTextNode(a.data(), 1, framed), nullptr);
    ASSERT_NE(MFS_NewNode(kMFSClientBox, row, nullptr), nullptr);  // no substitute
    // The framed box leaves no tag of its own: its text appears directly in the row. The client
    // box with no substitute becomes "<0>", which keeps its place among the children.
    EXPECT_EQ(Write(row), U("<H<T1xa><0>>"));
    MFS_WriteOptions plain{nullptr, nullptr, kMFSWritePlainText, kTextEncUTF16};
    char bytes[8] = {};
    // Plain text goes into bytes: one for the framed "a" and none for the box without a
    // substitute. The zeroed array supplies the terminator for the string comparison below.
    EXPECT_EQ(MFSTemplate_Write(row, bytes, &plain), 1);
    EXPECT_STREQ(bytes, "a");
    MFS_DisposeNode(row);
}

TEST_F(MarkupTest, EightBitSourcesConvertTextsAndCountInSourceUnits) {
    // UTF-8 source: the count is 3 bytes, the text 2 units.
    MFS_ParseContext utf8{nullptr, nullptr, 9, 0, 0};
    // The second text shows that reading resumes at the right byte. Had the 3 been taken as
    // converted units, the first text would have swallowed its own closing '>'.
    const char source[] = "<H<T3xa\xC3\xA9><T'b'>>";
    MFS_NodeStruct* tree = nullptr;
    ASSERT_EQ(MFSTemplate_Parse(&tree, source, &utf8), kMFSParseOK);
    EXPECT_EQ(Write(tree), U("<H<T2xa\xC3\xA9><T1xb>>"));
    MFS_DisposeNode(tree);
}

// Each string breaks one rule, and several do so only after valid elements have been read, so that
// partly built trees have to be given up as well.
TEST_F(MarkupTest, HostileMarkupFailsWhole) {
    static constexpr const char* kHostile[] = {
        "<!104>",                     // symbol code 260, past the table
        "<!FFFFFFFFFFFF>",            // code saturating 32 bits
        "<H<T1xa><!1000>>",           // a bad code deep in a row
        "<T5xab>",                    // counted text running past the end
        "<TFFFFFFFFxab>",             // a huge count
        "<T5ab>",                     // no x after the count
        "<T'abc>",                    // unclosed quote
        "<H<T1xa>",                   // unclosed element
        "<(<T1xa>",                   // unclosed bracket
        "</<T1xa><T1xb>",             // unclosed fraction
        "<?3<T1xa>>",                 // selected index beyond the alternatives
        "<?1<T1xa><!200>>",           // a failing alternative
        "<?1<T1xa>",                  // unclosed choice
        "<F1FFx<0>>",                 // skip past the end
        "<FPFFx<0>>",                 // span past the end
        "<FP4x<0>><!999>>",           // a failing element after the span
        "<F",                         // nothing after the tag
        "<Z>",                        // no such tag
        "<H<T1xa>x>",                 // junk before the closing '>'
    };
    for (const char* text : kHostile) {
        SCOPED_TRACE(text);
        const std::u16string source = U(text);
        MFS_NodeStruct* tree = nullptr;
        EXPECT_EQ(MFSTemplate_Parse(&tree, source.c_str(), nullptr), kMFSParseSyntaxError);
        // The caller must not receive a half-built tree: on a syntax error the out parameter stays
        // null.
        EXPECT_EQ(tree, nullptr);
    }
}

TEST_F(MarkupTest, NestingPastTheLimitFailsThroughEveryContainer) {
    // Rows, brackets, choice alternatives and skipped elements all count
    // towards the depth.
    static constexpr const char* kOpeners[] = {"<H", "<(", "<?1", "<O2", "<F0"};
    for (const char* opener : kOpeners) {
        SCOPED_TRACE(opener);
        // One opener below the limit and one above it. The innermost "<0>" is nested too, so the
        // accepted case has exactly kMFSTemplateMaxDepth elements inside one another.
        for (int depth : {kMFSTemplateMaxDepth - 1, kMFSTemplateMaxDepth + 1}) {
            std::string text;
            for (int i = 0; i < depth; ++i) text += opener;
            text += "<0>";
            for (int i = 0; i < depth; ++i) text += ">";
            const std::u16string source = U(text.c_str());
            MFS_NodeStruct* tree = nullptr;
            const uint32_t status = MFSTemplate_Parse(&tree, source.c_str(), nullptr);
            if (depth < kMFSTemplateMaxDepth) {
                // The deepest accepted nesting must parse without even a warning, so the exact
                // status is compared here.
                EXPECT_EQ(status, kMFSParseOK);
                EXPECT_NE(tree, nullptr);
            } else {
                EXPECT_EQ(status, kMFSParseSyntaxError);
                EXPECT_EQ(tree, nullptr);
            }
            // Reached with a null tree as well, after the rejected depth.
            MFS_DisposeNode(tree);
        }
    }
}

TEST_F(MarkupTest, OutOfMemoryAnywhereFailsWithoutALeak) {
    const std::u16string source = U("<H<T1xa><?1x5<T2xbc>><O2<!D7>><FPAx<T1xa><!1>><F13xabc>>");
    bool succeeded = false;
    // Lets one more allocation through on each pass, so the failure moves step by step through the
    // whole parse. The loop ends at the first success, and 200 only bounds it.
    for (long allowed = 0; allowed < 200 && !succeeded; ++allowed) {
        MFS_NodeStruct* tree = nullptr;
        uint32_t status;
        {
            // The failing allocator is confined to the parse. Writing, checking and disposing
            // below need memory again.
            FailAllocations fail(allowed);
            status = MFSTemplate_Parse(&tree, source.c_str(), nullptr);
        }
        if (status <= kMFSParseWarning) {
            succeeded = true;
            // Once enough allocations are allowed the tree must be complete: the "<FP" element has
            // become its symbol and the "<F1" element an empty node.
            EXPECT_EQ(Write(tree), U("<H<T1xa><?1x5<T2xbc>><O2<!D7>><!1><0>>"));
        } else {
            // Lack of memory has its own status and must not be reported as a fault in the markup.
            EXPECT_EQ(status, kMFSParseOutOfMemory);
            EXPECT_EQ(tree, nullptr);
        }
        MFS_DisposeNode(tree);
    }
    // Tells a loop that ended in success from one that merely ran out of passes.
    EXPECT_TRUE(succeeded);
}

TEST_F(MarkupTest, RoundTripCopiesKeepOverbarValues) {
    const std::u16string source = U("<H<O4<T1xa>><?1<!D7>>>");
    MFS_NodeStruct* tree = nullptr;
    ASSERT_EQ(MFSTemplate_Parse(&tree, source.c_str(), nullptr), kMFSParseOK);
    MFS_NodeStruct* copy = MFSTemplate_RoundTripCopy(tree);
    ASSERT_NE(copy, nullptr);
    // The written copy must still show the overbar's 4 and the choice's selected index 1.
    EXPECT_EQ(Write(copy), source);
    // Copy and source share no nodes, so each is disposed on its own.
    MFS_DisposeNode(copy);
    MFS_DisposeNode(tree);
}

}  // namespace
