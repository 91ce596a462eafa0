// The template reader and writer: round trips, placeholders, hostile
// templates, hex numbers, the size pass, plain text and the services.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/mem.h"
#include "engine/mfs/mfs_kinds.h"
#include "platform/textenc.h"
#include "tests/engine/mfs/template_kinds.h"
#include "tests/support/test_support.h"

using template_kinds::liveNodes;
using template_kinds::Markup;
using template_kinds::TextOf;
using testing_support::FailAllocations;
using testing_support::U;

namespace {

// Every test must dispose of its trees in its own body. gtest runs TearDown before the fixture's
// members are destroyed, so the node count is taken while kinds still exists.
class Template : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(liveNodes, 0) << "nodes left behind"; }
    template_kinds::Kinds kinds;
};

// The count handed on is in 16-bit units, not bytes, so the reader must stop by count and not by
// finding a terminator. Passing no context means a template with placeholders has no procedure to
// fill them.
uint32_t Parse16(const std::u16string& text, MFS_NodeStruct** out, MFS_ParseContext* context = nullptr) {
    return MFSTemplate_ParseCounted(out, text.data(), static_cast<uint32_t>(text.size()), context);
}

// ---- Round trips ---------------------------------------------------------------------------

struct RoundTrip {
    const char* in;
    // Write flags for this row. Reading takes no flags, so the same input can appear several times
    // with different expected outputs.
    uint16_t flags;
    const char* out;
    // Text counts are in units of the output encoding. "π ≈ 3" is 5 UTF-16 units but 2 + 1 + 3 + 1
    // + 1 = 8 UTF-8 bytes, so T5x becomes T8x. Null means both widths give the same markup.
    const char* out8 = nullptr;  // written as UTF-8, when counts differ
};

// Numbers in markup are hex, and the writer normalises them to upper case. With
// kMFSWriteQuoteTexts a text containing an apostrophe gets double quotes, and one containing both
// quote characters stays counted. In <?2x1F...> the 2 selects the second alternative, so
// kMFSWriteSelectedChoices leaves just <T1xb>, while a choice with no selection becomes <0>.
// Stacks written as rows get a one-space text between their lines.
constexpr RoundTrip kRoundTrips[] = {
    {"<H<T'ab'><!d7><0>>", 0, "<H<T2xab><!D7><0>>"},
    {"<H<T'ab'><!d7><0>>", kMFSWriteQuoteTexts, "<H<T'ab'><!D7><0>>"},
    {"<T3xabc>", kMFSWriteQuoteTexts, "<T'abc'>"},
    {"<T3xabc>", 0, "<T3xabc>"},
    {"<T\"it's\">", kMFSWriteQuoteTexts, "<T\"it's\">"},
    {"<T8x'a\"b'c\"d>", kMFSWriteQuoteTexts, "<T8x'a\"b'c\"d>"},
    {"<T''>", 0, "<T''>"},
    {"<T'π ≈ 3'>", 0, "<T5xπ ≈ 3>", "<T8xπ ≈ 3>"},
    {"<!0>", 0, "<!>"},
    {"<!>", 0, "<!>"},
    {"<!103>", 0, "<!103>"},
    {"<(<T'x'>>", 0, "<(<T1xx>>"},
    {"<[<0>>", 0, "<[<0>>"},
    {"<{<0>>", 0, "<{<0>>"},
    {"<|<0>>", 0, "<|<0>>"},
    {"<R<0>>", 0, "<R<0>>"},
    {"</<T'1'><T'2'>>", 0, "</<T1x1><T1x2>>"},
    {"<+<T'x'><T'2'>>", 0, "<+<T1xx><T1x2>>"},
    {"<-<T'x'><T'i'>>", 0, "<-<T1xx><T1xi>>"},
    {"<O<0>>", 0, "<O<0>>"},
    {"<S#cW2<T'a'>>", 0, "<S#CW2<T1xa>>"},
    {"<S#c<T'a'>>", kMFSWriteNoStyles, "<T1xa>"},
    {"<VL<H<T'a'>><H<T'b'>>>", 0, "<VL<H<T1xa>><H<T1xb>>>"},
    {"<VR<H<T'a'>><H<T'b'>>>", kMFSWriteStacksAsRows, "<H<H<T1xa>><T1x ><H<T1xb>>>"},
    {"<?2x1F<T'a'><T'b'>>", 0, "<?2x1F<T1xa><T1xb>>"},
    {"<?2x1F<T'a'><T'b'>>", kMFSWriteSelectedChoices, "<T1xb>"},
    {"<?<T'a'>>", kMFSWriteSelectedChoices, "<0>"},
    {"<?<T'a'>>", 0, "<?<T1xa>>"},
    {"<0>and then some", 0, "<0>"},
    {"<H>", 0, "<H>"},
};

// Each row is read twice, as counted UTF-16 and as terminated UTF-8. A difference between the two
// reading paths therefore shows up on the same input.
TEST_F(Template, ReadsAndWritesEveryMarkupLetterFromBothSourceWidths) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.in);
        MFS_NodeStruct* tree = nullptr;
        ASSERT_EQ(Parse16(U(c.in), &tree), kMFSParseOK);
        EXPECT_EQ(Markup(tree, c.flags), c.out);
        // The tree has to go before the second parse, which stores its result in the same variable
        // and would orphan this one.
        MFS_DisposeNode(tree);

        // The same template as terminated 8-bit UTF-8 text, written back as UTF-8.
        MFS_ParseContext context{nullptr, nullptr, kTextEncUTF8, 0, 0};
        ASSERT_EQ(MFSTemplate_Parse(&tree, c.in, &context), kMFSParseOK);
        EXPECT_FALSE(context.lossy);
        // The flags are both input and output: the writer adds kMFSWriteLossy to them when a
        // character doesn't fit the encoding, which is why they are looked at again after the
        // write.
        MFS_WriteOptions options{nullptr, nullptr, c.flags, kTextEncUTF8};
        // A null buffer makes this a size pass. The buffer is then allocated to exactly that many
        // bytes, so the writing pass must come to the same size or it would overrun.
        const int32_t size = MFSTemplate_Write(tree, nullptr, &options);
        std::string bytes(static_cast<size_t>(size), '\0');
        EXPECT_EQ(MFSTemplate_Write(tree, bytes.data(), &options), size);
        EXPECT_EQ(bytes, c.out8 ? c.out8 : c.out);
        EXPECT_FALSE(options.flags & kMFSWriteLossy);
        MFS_DisposeNode(tree);
    }
}

// Writing a child as a root must not run on into its sibling <T'b'>, and must leave the child's
// links to its parent and sibling as they were.
TEST_F(Template, WritesTheRootAloneAndRestoresItsLinks) {
    MFS_NodeStruct* tree = nullptr;
    ASSERT_EQ(Parse16(U("<H<T'a'><T'b'>>"), &tree), kMFSParseOK);
    MFS_NodeStruct* first = tree->s.firstChild;
    EXPECT_EQ(Markup(first), "<T1xa>");
    EXPECT_EQ(first->s.parent, tree);
    EXPECT_EQ(first->s.nextSibling, tree->s.firstChild->s.nextSibling);
    // A sibling link cut for the write and not put back would be null here.
    ASSERT_NE(first->s.nextSibling, nullptr);
    MFS_DisposeNode(tree);
}

TEST_F(Template, WritesPlainTextAndReportsLoss) {
    MFS_NodeStruct* tree = nullptr;
    ASSERT_EQ(Parse16(U("<H<T'ab'><S#c<T'π'>>>"), &tree), kMFSParseOK);
    // Plain text comes out as UTF-8 bytes here even though the options name UTF-16, so the result
    // is sized and compared as bytes.
    MFS_WriteOptions plain{nullptr, nullptr, kMFSWritePlainText, kTextEncUTF16};
    ASSERT_EQ(MFSTemplate_Write(tree, nullptr, &plain), 4);  // "ab" and two bytes of pi
    std::string bytes(4, '\0');
    EXPECT_EQ(MFSTemplate_Write(tree, bytes.data(), &plain), 4);
    EXPECT_EQ(bytes, "abπ");

    // UTF-8 holds everything, counted in bytes; Mac Roman has no Cyrillic zhe.
    MFS_WriteOptions utf8{nullptr, nullptr, 0, kTextEncUTF8};
    // The size is 22 bytes. Pi takes two of them, and the count in front of it is also 2, because
    // counts follow the output encoding.
    EXPECT_EQ(MFSTemplate_Write(tree, nullptr, &utf8), static_cast<int32_t>(std::string("<H<T2xab><S#C<T2xπ>>>").size()));
    EXPECT_FALSE(utf8.flags & kMFSWriteLossy);
    MFS_DisposeNode(tree);
    MFS_WriteOptions roman{nullptr, nullptr, 0, kTextEncMacRoman};
    ASSERT_EQ(Parse16(U("<T'Жx'>"), &tree), kMFSParseOK);
    // The size pass alone is enough to set the lossy flag, so a caller can learn of the loss
    // before giving a buffer.
    MFSTemplate_Write(tree, nullptr, &roman);
    EXPECT_TRUE(roman.flags & kMFSWriteLossy);
    MFS_DisposeNode(tree);
}

TEST_F(Template, WritesStackBreakRecordsAndLeavesThemOutForRows) {
    MFS_NodeStruct* tree = nullptr;
    ASSERT_EQ(Parse16(U("<VL<H<T'a'>><H<T'b'>><H<T'c'>><H<T'd'>><H<T'e'>>>"), &tree), kMFSParseOK);
    auto* stack = reinterpret_cast<MFS_VStackNode*>(tree);
    stack->wrapWidth = 0x64;
    // The array comes from Mem_Allocate because the node takes it over. The test never frees it
    // and leaves that to the disposal of the tree.
    stack->breakRecords = static_cast<uint16_t*>(Mem_Allocate(5 * sizeof(uint16_t), kMemZeroFill));
    ASSERT_NE(stack->breakRecords, nullptr);
    stack->breakCount = stack->breakCapacity = 5;
    // One record for each row, and zero records are left out of the markup. Each hex digit covers
    // four rows, the first row in the highest bit: rows 0 and 2 give 8 + 2 = A. The first group's
    // length is 4 + 2 (64) + 1 (1) + 2 (A, 8) = 9, which is the length of x64x1xA8x. The second is
    // 4 + 2 + 2 + 2 = 10, written A.
    const uint16_t records[5] = {1, 0, 1, 0x20, 1};
    std::memcpy(stack->breakRecords, records, sizeof records);
    // Value 1 marks rows 0, 2, 4: digits A (rows 0..3) and 8 (row 4); value
    // 0x20 marks row 3: digits 1 and 0.  n = 4 + width digits + value digits + groups.
    EXPECT_EQ(Markup(tree),
              "<VL<H<T1xa>><H<T1xb>><H<T1xc>><H<T1xd>><H<T1xe>>"
              "<F19xx64x1xA8x<F1Axx64x20x10x>>>");
    // As a row the stack has no lines to break, so the F elements vanish and the lines are joined
    // by one-space texts.
    EXPECT_EQ(Markup(tree, kMFSWriteStacksAsRows),
              "<H<H<T1xa>><T1x ><H<T1xb>><T1x ><H<T1xc>><T1x ><H<T1xd>><T1x ><H<T1xe>>>");
    MFS_DisposeNode(tree);
}

TEST_F(Template, WritesClientBoxesThroughTheirSubstitute) {
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    MFS_NodeStruct* box = MFS_NewNode(kMFSClientBox, row, nullptr);
    EXPECT_EQ(Markup(row), "<H<0>>");
    // The procedure returns a newly parsed tree on each call and the test keeps no pointer to it.
    // The writer has to dispose of it, or the node count in TearDown fails.
    reinterpret_cast<MFS_ClientBoxNode*>(box)->substituteProc = [](MFS_NodeStruct*) -> MFS_NodeStruct* {
        MFS_NodeStruct* t = nullptr;
        MFSTemplate_Parse(&t, u"<T'box'>", nullptr);
        return t;
    };
    EXPECT_EQ(Markup(row), "<H<T3xbox>>");
    MFS_DisposeNode(row);
}

TEST_F(Template, LetsANodeWriterTakeOverANode) {
    MFS_NodeStruct* tree = nullptr;
    ASSERT_EQ(Parse16(U("<H<T'a'><!1><T'b'>>"), &tree), kMFSParseOK);
    MFS_WriteOptions options{nullptr, nullptr, 0, kTextEncUTF16};
    // The procedure is called in both passes and must report the same count each time, otherwise
    // the size pass and the writing pass disagree.
    options.nodeWriter = [](MFS_NodeStruct* n, uint8_t** cursor, int32_t* count, MFS_WriteOptions*) -> Bool {
        // Returning 0 hands the node back to the ordinary writer, so the two texts come out as
        // usual.
        if (n->s.type != kMFSSymbol) return 0;
        static const char16_t kStar[] = u"<T1x*>";
        // On the size pass the cursor itself is there but points at null, so just the count is
        // reported.
        if (*cursor) {
            // <T1x*> is 6 UTF-16 units, hence 12 bytes. The cursor moves in bytes, while the count
            // is in units of the output encoding.
            std::memcpy(*cursor, kStar, 12);
            *cursor += 12;
        }
        *count = 6;
        return 1;
    };
    const int32_t units = MFSTemplate_Write(tree, nullptr, &options);
    std::u16string text(static_cast<size_t>(units), u'\0');
    ASSERT_EQ(MFSTemplate_Write(tree, text.data(), &options), units);
    EXPECT_EQ(testing_support::Utf8(text), "<H<T1xa><T1x*><T1xb>>");
    MFS_DisposeNode(tree);
}

// ---- Placeholders --------------------------------------------------------------------------

struct Recorder {
    // This must stay the first member. The reader passes a pointer to it, and RecordName casts
    // that pointer back to the whole Recorder.
    MFS_ParseContext base;
    std::vector<std::string> names;
    // The status RecordName gives back. From kMFSParseOutOfMemory upwards it makes no node, and
    // below that it makes an empty text and returns the status with it.
    uint32_t answer;
};

// The name arrives as a pointer and a length in units, not as a terminated string. The cast to
// char16_t holds only for UTF-16 sources, which is what the tests using it pass.
uint32_t RecordName(MFS_NodeStruct** out, const void* name, int32_t length, MFS_NodeStruct* parent,
                    MFS_ParseContext* context) {
    auto* r = reinterpret_cast<Recorder*>(context);
    const auto* units = static_cast<const char16_t*>(name);
    r->names.push_back(testing_support::Utf8(std::u16string(units, static_cast<size_t>(length))));
    if (r->answer >= kMFSParseOutOfMemory) return r->answer;
    *out = MFS_NewNode(kMFSText, parent, nullptr);
    // A node that can't be made turns the answer into out of memory, so the reader is never told
    // that a null node is a success.
    return *out ? r->answer : kMFSParseOutOfMemory;
}

TEST_F(Template, ReadsTheFiveFormsOfPlaceholderNames) {
    Recorder r{{RecordName, nullptr, kTextEncUTF16, 0, 0}, {}, kMFSParseOK};
    MFS_NodeStruct* tree = nullptr;
    // Single characters, quoted names, bracketed names, the empty name and counted names. In
    // <%2xM1> the 2 counts the units after the x. The bracketed name keeps the markup inside it
    // unread, so <T'r'> arrives as part of the name.
    ASSERT_EQ(Parse16(U("<H<%1><%'ab'><%\"c'd\"><%[I<T'r'>]><%><%2xM1><%3x-12><%=>>"), &tree, &r.base), kMFSParseOK);
    const std::vector<std::string> expected = {"1", "ab", "c'd", "I<T'r'>", "", "M1", "-12", "="};
    EXPECT_EQ(r.names, expected);
    EXPECT_EQ(Markup(tree), "<H<T''><T''><T''><T''><T''><T''><T''><T''>>");
    MFS_DisposeNode(tree);
}

TEST_F(Template, FillsPlaceholdersWithoutAProcedureWithEmptyNodesAndAWarning) {
    MFS_NodeStruct* tree = nullptr;
    // A warning still delivers a tree. Each unfilled placeholder is an empty node, written <0>, so
    // its place in the row is kept.
    ASSERT_EQ(Parse16(U("<H<T'Distance '><%1><T' to '><%2>>"), &tree), kMFSParseWarning);
    EXPECT_EQ(Markup(tree), "<H<T9xDistance ><0><T4x to ><0>>");
    MFS_DisposeNode(tree);

    // The same warning now comes from the procedure, whose own nodes are kept: <T''> in place of
    // <0>.
    Recorder r{{RecordName, nullptr, kTextEncUTF16, 0, 0}, {}, kMFSParseWarning};
    ASSERT_EQ(Parse16(U("<H<T'Distance '><%1><T' to '><%2>>"), &tree, &r.base), kMFSParseWarning);
    EXPECT_EQ(Markup(tree), "<H<T9xDistance ><T''><T4x to ><T''>>");
    MFS_DisposeNode(tree);
}

TEST_F(Template, FailsWhenAPlaceholderProcedureRefuses) {
    for (uint32_t answer : {uint32_t{kMFSParseOutOfMemory}, uint32_t{kMFSParseSyntaxError}, 7u}) {
        Recorder r{{RecordName, nullptr, kTextEncUTF16, 0, 0}, {}, answer};
        // Starting from a pointer that isn't null shows that the reader itself clears the result
        // on failure.
        MFS_NodeStruct* tree = reinterpret_cast<MFS_NodeStruct*>(1);
        // The refusal comes inside a choice inside a row that already holds a text, so the reader
        // has to unwind all three. The answer must come out unchanged, even the 7.
        EXPECT_EQ(Parse16(U("<H<T'a'><?1<%1>><%2>>"), &tree, &r.base), answer);
        EXPECT_EQ(tree, nullptr);
    }
}

TEST_F(Template, ExpandsNestedTemplatesAndTreeArguments) {
    MFS_ParseContext nested{MFSTemplate_ExpandNested, nullptr, kTextEncUTF16, 0, 0};
    MFS_NodeStruct* tree = nullptr;
    // The second name is itself a template holding a placeholder, <%"<0>">, so it expands through
    // two nested parses before it yields the empty node.
    ASSERT_EQ(Parse16(U("<H<%[<S#c<T'in'>>]><%'<%\"<0>\">'>>"), &tree, &nested), kMFSParseOK);
    EXPECT_EQ(Markup(tree), "<H<S#C<T2xin>><0>>");
    MFS_DisposeNode(tree);
    ASSERT_EQ(Parse16(U("<H<%4x<0>z>>"), &tree, &nested), kMFSParseOK);  // text after the element is ignored
    MFS_DisposeNode(tree);
    // The count takes only "<0", which leaves an element without its end. The error of the nested
    // parse becomes the error of the whole.
    EXPECT_EQ(Parse16(U("<H<%2x<0>>"), &tree, &nested), kMFSParseSyntaxError);

    // <%A> twice: the tree once, then an empty node; the unused tree is disposed.
    MFS_NodeStruct* args[2] = {};
    MFSTemplate_Parse(&args[0], u"<T'a'>", nullptr);
    MFSTemplate_Parse(&args[1], u"<T'b'>", nullptr);
    // The call takes over both argument trees and nulls the array slots, whether or not the
    // template used them. A caller must not dispose of them afterwards.
    tree = MFSTemplate_ParseWithArgs(u"<H<%A><%A>>", kTextEncUTF16, args, 2);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Markup(tree), "<H<T1xa><0>>");
    EXPECT_EQ(args[0], nullptr);
    EXPECT_EQ(args[1], nullptr);
    MFS_DisposeNode(tree);
    tree = MFSTemplate_ParseWithArgs("<H<%A><%9>>", kTextEncMacRoman, nullptr, 0);
    EXPECT_EQ(tree, nullptr);
}

TEST_F(Template, ReadsStringListTemplatesAndCopiesByRoundTrip) {
    // String list 19 entry 101 is "<T', '>".
    MFS_NodeStruct* tree = MFSTemplate_NewFromStringList(19, 101);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->s.type, kMFSText);
    int32_t length = 0;
    const UniChar* text = MFS_TextNode_GetText(tree, &length);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length)), u", ");
    MFS_NodeStruct* copy = MFSTemplate_RoundTripCopy(tree);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, tree);
    EXPECT_EQ(Markup(copy), Markup(tree));
    MFS_DisposeNode(copy);
    MFS_DisposeNode(tree);
    // A string that doesn't parse gives null, and so does one that parses with a warning, so a
    // caller never receives a tree with unfilled places.
    EXPECT_EQ(MFSTemplate_NewFromStringList(19, 137), nullptr);  // "Labels" is no template
    // Entry 32, "</<%1><%2>>", reads with a warning without a placeholder
    // procedure: no tree.
    EXPECT_EQ(MFSTemplate_NewFromStringList(19, 32), nullptr);

    // A choice with a selection and a reference value, a symbol and a character outside ASCII: all
    // must survive being written out and read back.
    ASSERT_EQ(Parse16(U("<?1x2A<H<T'x'><!A5>><T'π'>>"), &tree), kMFSParseOK);
    copy = MFSTemplate_RoundTripCopy(tree);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Markup(copy), Markup(tree));
    EXPECT_EQ(copy->s.clientRefCon, reinterpret_cast<void*>(0x2A));
    MFS_DisposeNode(copy);
    MFS_DisposeNode(tree);
}

// ---- Hostile templates ---------------------------------------------------------------------

std::string Nest(const char* open, int depth, const char* inner, const char* close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

TEST_F(Template, RefusesMalformedAndHostileTemplates) {
    // The <0> inside makes one level more than the limit allows. With one <H fewer, as read
    // further down, the nesting is exactly at the limit.
    const std::string kDeep = Nest("<H", kMFSTemplateMaxDepth, "<0>", ">");
    const std::string kDeepChoices = Nest("<?1", kMFSTemplateMaxDepth, "<0>", ">");
    // Gives <%'<%[<%"<H>">]>'>. Each level uses a different delimiter, so the inner ones don't end
    // the outer name early.
    const std::string kDeepNames = Nest("<%'", 1, Nest("<%[", 1, "<%\"<H>\">", "]>").c_str(), "'>");
    // In <T3ab> the letters are hex digits, so the count reads as 3AB and the x is missing. <!104>
    // is one past the last code, 103. <T5xab> has three units left for a count of five, and
    // <?3<T'a'>> selects a third alternative of one. The long numbers check that a count too big
    // for 32 bits can't wrap round to a small one.
    const std::vector<std::string> cases = {
        "",
        "H",
        "<",
        "<Z>",
        "<H",
        "<H<0>",
        "<H<0><>",
        "<H<T'ab>",
        "<T5xab>",
        "<TFFFFFFFFxab>",
        "<T123456789ABCDEFxa>",
        "<T3ab>",
        "<!104>",
        "<!FFFFFFFF>",
        "<!1FFFFFFFF>",
        "<!5",
        "<%5xab>",
        "<%FFFFFFFFxab>",
        "<%'abc>",
        "<%[abc>",
        "<%12>",
        "<%1",
        "<?3<T'a'>>",
        "<?FFFFFFFFF<0>>",
        "<S#c<T'a'>",
        kDeep,
        kDeepChoices,
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        MFS_NodeStruct* tree = reinterpret_cast<MFS_NodeStruct*>(1);
        const std::u16string wide = U(text.c_str());
        EXPECT_EQ(Parse16(wide, &tree), kMFSParseSyntaxError);
        EXPECT_EQ(tree, nullptr);
        // Exactly as long as it is, unterminated: nothing is read past the end.
        std::vector<uint8_t> bytes(text.begin(), text.end());
        tree = reinterpret_cast<MFS_NodeStruct*>(1);
        // The 8-bit reading gets a constant in place of a context. For the empty case the vector's
        // data may be null, so a zero count must be refused without a read.
        EXPECT_EQ(MFSTemplate_ParseCounted(&tree, bytes.data(), static_cast<uint32_t>(bytes.size()), kMFSParseMacRoman),
                  kMFSParseSyntaxError);
        EXPECT_EQ(tree, nullptr);
        // Counting after each case ties a leftover node to the template that caused it, which
        // TearDown alone couldn't do.
        EXPECT_EQ(liveNodes, 0);
    }
    // Just inside the depth limit reads; names nest through nested parses too.
    MFS_NodeStruct* tree = nullptr;
    ASSERT_EQ(Parse16(U(Nest("<H", kMFSTemplateMaxDepth - 1, "<0>", ">").c_str()), &tree), kMFSParseOK);
    MFS_DisposeNode(tree);
    MFS_ParseContext nested{MFSTemplate_ExpandNested, nullptr, kTextEncUTF16, 0, 0};
    ASSERT_EQ(Parse16(U(kDeepNames.c_str()), &tree, &nested), kMFSParseOK);
    EXPECT_EQ(Markup(tree), "<H>");
    MFS_DisposeNode(tree);
    // Each round wraps the text in a counted placeholder: <H> has 3 units and becomes <%3x<H>>,
    // which has 8 and becomes <%8x<%3x<H>>>. Counts nest to any depth, which quotes can't. The
    // nested parses must share one depth count for this to be refused.
    std::string deepNames = "<H>";
    for (int i = 0; i < kMFSTemplateMaxDepth; ++i) {
        char head[16];
        std::snprintf(head, sizeof head, "<%%%zXx", deepNames.size());
        deepNames = head + deepNames + ">";
    }
    EXPECT_EQ(Parse16(U(deepNames.c_str()), &tree, &nested), kMFSParseSyntaxError);
    EXPECT_EQ(tree, nullptr);
}

TEST_F(Template, ReadsMarkupOnlyFromTheLowByteOfUTF16Units) {
    std::u16string text = U("<H<T'a'>>");
    MFS_NodeStruct* tree = nullptr;
    text[2] = u'<' + 0x100;  // a unit above 255 never reads as markup
    EXPECT_EQ(Parse16(text, &tree), kMFSParseSyntaxError);
    text = U("<H<T3xabc>>");
    // Unit 8 is the c. U+003E + 0x100 is U+013E, whose low byte is still the code of >, so a
    // reader looking at low bytes alone would end the text here.
    text[8] = u'>' + 0x100;  // but inside counted text it is a character
    ASSERT_EQ(Parse16(text, &tree), kMFSParseOK);
    EXPECT_EQ(TextOf(tree->s.firstChild), "ab\u013E");
    MFS_DisposeNode(tree);
    // A terminated source stops at its terminator, even inside a count.
    EXPECT_EQ(MFSTemplate_Parse(&tree, u"<T5xab", nullptr), kMFSParseSyntaxError);
}

TEST_F(Template, ReportsOutOfMemoryAndLeavesNothingBehind) {
    const char16_t* kText = u"<H<S#c<T'ab'>><?2x3<T'x'><H<!d7><%'<0>'>>><VC<H<T3xabc>>><%[<T'n'>]>>";
    MFS_ParseContext nested{MFSTemplate_ExpandNested, nullptr, kTextEncUTF16, 0, 0};
    uint32_t status = kMFSParseOutOfMemory;
    int failures = 0;
    // Lets one more allocation succeed on each round until the parse gets through, so each
    // allocation in turn is the one that fails. The cap of 200 stops the loop if it never
    // succeeds.
    for (long allowed = 0; status == kMFSParseOutOfMemory && allowed < 200; ++allowed) {
        MFS_NodeStruct* tree = reinterpret_cast<MFS_NodeStruct*>(1);
        {
            // The block ends the failures before the results are checked, because Markup may need
            // memory of its own.
            FailAllocations fail(allowed);
            status = MFSTemplate_Parse(&tree, kText, &nested);
        }
        if (status == kMFSParseOutOfMemory) {
            ++failures;
            EXPECT_EQ(tree, nullptr);
            EXPECT_EQ(liveNodes, 0);
        } else {
            ASSERT_EQ(status, kMFSParseOK);
            EXPECT_EQ(Markup(tree), "<H<S#C<T2xab>><?2x3<T1xx><H<!D7><0>>><VC<H<T3xabc>>><T1xn>>");
            MFS_DisposeNode(tree);
        }
    }
    EXPECT_EQ(status, kMFSParseOK);
    // Guards against a test that passes without having failed anywhere inside the tree.
    EXPECT_GT(failures, 5);
}

// ---- Hex numbers -----------------------------------------------------------------------------

TEST(TemplateHex, ReadsSaturatingAndWritesUpperCaseWithoutDigitsForZero) {
    struct Case {
        const char* text;
        uint32_t value;
        // How many characters must be consumed, which shows how far the pointer has to move.
        size_t digits;
    };
    // Nine digits saturate at FFFFFFFF but are still all consumed, so reading goes on after the
    // number. Leading zeros don't saturate: ten digits ending in 12 are just 12. Without a digit
    // the value is 0 and the pointer stays.
    const Case cases[] = {{"", 0, 0},         {"x", 0, 0},           {"d7>", 0xD7, 2},
                          {"aBc", 0xABC, 3},  {"FFFFFFFF", 0xFFFFFFFF, 8}, {"100000000", 0xFFFFFFFF, 9},
                          {"0000000012", 0x12, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto* p = reinterpret_cast<const uint8_t*>(c.text);
        EXPECT_EQ(MFS_ReadHexFrom8(&p), c.value);
        EXPECT_EQ(p - reinterpret_cast<const uint8_t*>(c.text), static_cast<ptrdiff_t>(c.digits));
        const std::u16string wide = U(c.text);
        const UniChar* q = reinterpret_cast<const UniChar*>(wide.c_str());
        EXPECT_EQ(MFS_ReadHexFrom16(&q), c.value);
        MFS_ParseContext context{nullptr, nullptr, kTextEncMacRoman, 0, 0};
        // Start, end and a unit width of 1 byte. The stream stops at its end pointer, while the
        // two plain readers stop at the first character that is no hex digit.
        MFS_TemplateStream stream{&context, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(c.text)),
                                  const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(c.text)) + std::strlen(c.text), 1};
        EXPECT_EQ(MFS_TemplateReadHex(&stream), c.value);
        EXPECT_EQ(MFS_StreamRemaining(&stream), std::strlen(c.text) - c.digits);
    }
    uint8_t out[8];
    // Zero has no digits at all, which is why <!0> is written back as <!>.
    EXPECT_EQ(MFS_WriteHex8(out, 0), 0);
    // A null output only counts the digits, as the size passes of the writer do.
    EXPECT_EQ(MFS_WriteHex8(nullptr, 0x1F), 2);
    ASSERT_EQ(MFS_WriteHex8(out, 0xAB0D7), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "AB0D7");
    UniChar wide[8];
    // Eight digits is the most a 32-bit value can need. No terminator is written, so a buffer of 8
    // units is enough.
    ASSERT_EQ(MFS_WriteHex16(wide, 0xFFFFFFFF), 8);
    EXPECT_EQ(wide[7], u'F');
}

}  // namespace
