// The edit session through the real node kinds and the typesetting back end
// on the reference device: keys, typing, plain text, trees, structures and
// symbols, paste in both forms (and through the pasteboard), cut and copy
// in their three encodings, styles, one-level undo, mouse selection and
// width tracking on a test clock, the caret's blink and scrolling, each
// operation with allocation failures, and a seeded random editing session
// against a plain model of the text.
//
// Trees are checked as markup written by the template writer; texts of
// several lines are stacks whose rows count one boundary token each, so a
// plain model of the tokens is a string with '\r' for each line break.
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/mfs/mfs.h"
#include "engine/mfs/mfs_kinds.h"
#include "engine/mfs/mfsedit.h"
#include "platform/fontregistry.h"
#include "platform/gctx.h"
#include "platform/mfsos.h"
#include "platform/os.h"
#include "platform/pasteboard.h"
#include "platform/textenc.h"
#include "tests/engine/mfs/template_kinds.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;
using testing_support::U;
using testing_support::Utf8;

namespace {

int gView;  // the owner of the measuring contexts
uint64_t gNow = 1000;
uint64_t TestClock(void*) { return gNow; }

std::string Write(MFS_NodeStruct* tree) { return template_kinds::Markup(tree); }

MFS_NodeStruct* Parse(const char* markup) {
    const std::u16string source = U(markup);
    MFS_NodeStruct* tree = nullptr;
    EXPECT_LT(MFSTemplate_Parse(&tree, source.c_str(), nullptr), uint32_t(kMFSParseOutOfMemory)) << markup;
    return tree;
}

MFS_Style Only(uint32_t attribute, int16_t value) {
    MFS_Style s{};
    s.attr[attribute] = value;
    return s;
}

// The plain text of a tree with '\r' between rows: the model's form.
std::string Plain(MFS_NodeStruct* tree) {
    MFS_WriteOptions options{nullptr, nullptr, kMFSWritePlainText, kTextEncUTF8};
    const int32_t bytes = MFSTemplate_Write(tree, nullptr, &options);
    std::string out(size_t(bytes > 0 ? bytes : 0), '\0');
    MFSTemplate_Write(tree, out.data(), &options);
    return out;
}

struct Calls {
    int redraws = 0;
    int changes = 0;
    int styles = 0;
    int ended = 0;
    MFS_Style lastStyle{};
};

class EditSession : public ::testing::Test {
protected:
    void SetUp() override {
        MFS_RegisterAllNodeKinds();
        OS_SetTickSource(TestClock, nullptr);
        context.m.MfsOS_Ptr = &gView;
        context.m.runningStyle = Only(kMFSStyleSize, 12);
        context.m.runningStyle.attr[kMFSStyleFont] = FontRegistry_PlatformFontIDFromName("Times New Roman");
        context.opacity = 1.0f;
    }
    void TearDown() override {
        if (session) MFS_DisposeNode(MFSEdit_EndSession(session, 0));
        OS_SetTickSource(nullptr, nullptr);
        MFS_ResetNodeKinds();
    }

    static void OnRedraw(void* client) { ++static_cast<Calls*>(client)->redraws; }
    static void OnChanged(MFSEditSession*, void* client) { ++static_cast<Calls*>(client)->changes; }
    static void OnStyle(MFSEditSession* s, const MFS_Style* style) {
        auto* calls = static_cast<Calls*>(s->client);
        ++calls->styles;
        calls->lastStyle = *style;
    }
    static void OnEnded(MFSEditSession* s, Bool) { ++static_cast<Calls*>(s->client)->ended; }

    void Start(const char* markup, uint32_t initial = kMFSEditCaretAtEnd, MFSEditFilterProc cutFilter = nullptr,
               MFSEditFilterProc pasteFilter = nullptr) {
        if (session) MFS_DisposeNode(MFSEdit_EndSession(session, 0));
        calls = Calls{};
        MFS_NodeStruct* tree = Parse(markup);
        ASSERT_NE(tree, nullptr);
        session = MFSEdit_NewSession(tree, &context, &frame, initial, OnRedraw, OnChanged, &calls, OnStyle, cutFilter,
                                     pasteFilter, OnEnded);
        ASSERT_NE(session, nullptr);
    }
    std::string Tree() { return Write(session->tree); }
    void Select(uint32_t start, uint32_t end) { MFSEdit_SetSelection(session, start, end); }
    std::pair<uint32_t, uint32_t> Sel() const { return {session->selStart, session->selEnd}; }
    void Type(const char* text) {
        const std::u16string units = U(text);
        EXPECT_TRUE(MFSEdit_InsertChars(session, units.data(), int32_t(units.size()))) << text;
    }
    // A point inside the text at token index: the middle of its caret line.
    INT_Point PointAt(uint32_t index) {
        INT_Point top{}, bottom{};
        MFS_GetCaretLine(session->tree, &session->context, int32_t(index), &top, &bottom);
        return INT_Point{INT_Coord((top.y + bottom.y) / 2), top.x};
    }

    MFS_RenderingContext context{};
    INT_Rect frame{100, 50, 200, 450};
    MFSEditSession* session = nullptr;
    Calls calls;
};

using Range = std::pair<uint32_t, uint32_t>;

// ---- Sessions --------------------------------------------------------------------------

TEST_F(EditSession, ANewSessionPlacesTheSelectionAndEndingHandsTheTreeBack) {
    const struct {
        uint32_t initial;
        Range sel;
        bool caret;
    } cases[] = {{kMFSEditCaretAtStart, {0, 0}, true}, {kMFSEditCaretAtEnd, {5, 5}, true}, {kMFSEditSelectAll, {0, 5}, false}};
    for (const auto& c : cases) {
        Start("<T5xhello>", c.initial);
        EXPECT_EQ(Sel(), c.sel);
        EXPECT_EQ(calls.styles, 1);  // reported once
        EXPECT_EQ(session->caretVisible, c.caret);
        EXPECT_EQ(!MfsCursorView::global()->hidden, c.caret);
        EXPECT_EQ(session->context.origin.y, frame.top + session->tree->m.pixelEffectiveAscent);
        EXPECT_EQ(session->context.origin.x, frame.left);
    }
    MFS_NodeStruct* tree = MFSEdit_EndSession(session, 1);
    session = nullptr;
    EXPECT_EQ(Write(tree), "<T5xhello>");
    EXPECT_EQ(calls.ended, 1);
    EXPECT_FALSE(!MfsCursorView::global()->hidden);
    MFS_DisposeNode(tree);
    EXPECT_EQ(MFSEdit_NewSession(nullptr, &context, &frame, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr),
              nullptr);
}

// ---- Keys that move the selection --------------------------------------------------------

TEST_F(EditSession, ArrowHomeEndWordAndSelectAllKeys) {
    struct Case {
        const char* tree;
        Range before;
        bool activeIsEnd;
        uint32_t key;
        bool extend;
        Range after;
    } cases[] = {
        {"<T5xhello>", {0, 0}, true, kMFSEditKeyLeft, false, {0, 0}},  // stays at 0
        {"<T5xhello>", {5, 5}, true, kMFSEditKeyRight, false, {5, 5}},  // stays at the end
        {"<T5xhello>", {2, 2}, true, kMFSEditKeyLeft, false, {1, 1}},
        {"<T5xhello>", {2, 2}, true, kMFSEditKeyRight, false, {3, 3}},
        // A selection collapses to its start or end without moving further.
        {"<T5xhello>", {1, 4}, true, kMFSEditKeyLeft, false, {1, 1}},
        {"<T5xhello>", {1, 4}, true, kMFSEditKeyRight, false, {4, 4}},
        // Extending moves the active end; past the other end they swap.
        {"<T5xhello>", {1, 4}, true, kMFSEditKeyRight, true, {1, 5}},
        {"<T5xhello>", {1, 4}, false, kMFSEditKeyLeft, true, {0, 4}},
        {"<T5xhello>", {2, 3}, true, kMFSEditKeyLeft, true, {2, 2}},
        {"<T5xhello>", {2, 2}, true, kMFSEditKeyLeft, true, {1, 2}},
        {"<T5xhello>", {2, 4}, true, kMFSEditKeyHome, false, {0, 0}},
        {"<T5xhello>", {2, 4}, true, kMFSEditKeyEnd, false, {5, 5}},
        {"<T5xhello>", {2, 4}, true, kMFSEditKeyHome, true, {0, 2}},
        {"<T5xhello>", {2, 4}, false, kMFSEditKeyEnd, true, {4, 5}},
        {"<T5xhello>", {2, 2}, true, kMFSEditKeySelectAll, false, {0, 5}},
        // Word moves: to the end of the word, or of the next one when the
        // caret already ends one.
        {"<T'hello world'>", {1, 1}, true, kMFSEditKeyWordEnd, false, {5, 5}},
        {"<T'hello world'>", {5, 5}, true, kMFSEditKeyWordEnd, false, {11, 11}},
        {"<T'hello world'>", {8, 8}, true, kMFSEditKeyWordStart, false, {6, 6}},
        {"<T'hello world'>", {6, 6}, true, kMFSEditKeyWordStart, false, {0, 0}},
        {"<T'hello world'>", {1, 1}, true, kMFSEditKeyWordEnd, true, {1, 5}},
        {"<T'hello world'>", {7, 9}, true, kMFSEditKeyWordStart, true, {6, 9}},
        // Across a style boundary the word is one.
        {"<H<SW2<T3xhel>><T2xlo>>", {1, 1}, true, kMFSEditKeyWordEnd, false, {5, 5}},
        // The boundary token of two rows.
        {"<VL<T2xab><T2xcd>>", {2, 2}, true, kMFSEditKeyRight, false, {3, 3}},
    };
    for (const Case& c : cases) {
        Start(c.tree);
        Select(c.before.first, c.before.second);
        session->activeEndIsEnd = c.activeIsEnd;
        const std::string tree = Tree();
        EXPECT_TRUE(MFSEdit_HandleKey(session, c.key, c.extend));
        EXPECT_EQ(Sel(), c.after) << c.tree << " key " << c.key << " from " << c.before.first << "-"
                                  << c.before.second << (c.extend ? " extending" : "");
        EXPECT_EQ(Tree(), tree);  // moving changes no text
    }
    Start("<T5xhello>");
    EXPECT_FALSE(MFSEdit_HandleKey(session, kMFSEditKeyEscape, 0));
    EXPECT_FALSE(MFSEdit_HandleKey(session, kMFSEditKeyPageUp, 0));
    EXPECT_FALSE(MFSEdit_HandleKey(session, 99, 0));
    EXPECT_EQ(Tree(), "<T5xhello>");
}

TEST_F(EditSession, UpAndDownGoByLinesAtTheRememberedPosition) {
    // Rows of 3, 1 and 3 letters: tokens 0..3, 4..5, 6..9 (a boundary token
    // between rows).
    Start("<VL<T3xabc><T1xd><T3xghi>>");
    Select(2, 2);
    EXPECT_TRUE(MFSEdit_HandleKey(session, kMFSEditKeyDown, 0));
    EXPECT_EQ(Sel(), Range(5, 5));  // the end of the short row
    EXPECT_TRUE(MFSEdit_HandleKey(session, kMFSEditKeyDown, 0));
    EXPECT_EQ(Sel(), Range(8, 8));  // back at the column it came from
    EXPECT_TRUE(MFSEdit_HandleKey(session, kMFSEditKeyDown, 0));
    EXPECT_EQ(Sel(), Range(9, 9));  // the last line: the end
    EXPECT_TRUE(MFSEdit_HandleKey(session, kMFSEditKeyUp, 1));
    EXPECT_EQ(Sel(), Range(5, 9));  // extending moves the active end, from the remembered place
    Select(1, 1);
    EXPECT_TRUE(MFSEdit_HandleKey(session, kMFSEditKeyUp, 0));
    EXPECT_EQ(Sel(), Range(0, 0));  // the first line: the start
    // One line: up to the start, down to the end.
    Start("<T5xhello>");
    Select(2, 2);
    EXPECT_TRUE(MFSEdit_HandleKey(session, kMFSEditKeyDown, 0));
    EXPECT_EQ(Sel(), Range(5, 5));
    EXPECT_TRUE(MFSEdit_HandleKey(session, kMFSEditKeyUp, 0));
    EXPECT_EQ(Sel(), Range(0, 0));
}

TEST_F(EditSession, TabSelectsThePlaceholdersInTurn) {
    Start("<H<T1xa></<T1x?><T1x?>><T1xb>>");  // the "?" at 2 and 4
    Select(0, 0);
    const struct {
        bool extend;
        Range after;
    } steps[] = {{false, {2, 3}}, {false, {4, 5}}, {false, {2, 3}}, {true, {4, 5}}, {true, {2, 3}}, {true, {4, 5}}};
    for (const auto& step : steps) {
        EXPECT_TRUE(MFSEdit_HandleKey(session, kMFSEditKeyTab, step.extend));
        EXPECT_EQ(Sel(), step.after);
    }
    Start("<T5xhello>");
    Select(1, 3);
    EXPECT_TRUE(MFSEdit_HandleKey(session, kMFSEditKeyTab, 0));
    EXPECT_EQ(Sel(), Range(1, 3));  // no "?": nothing changes
}

// ---- Keys that edit ------------------------------------------------------------------------

TEST_F(EditSession, KeysThatEdit) {
    struct Case {
        const char* tree;
        Range sel;
        uint32_t key;
        const char* after;
        Range selAfter;
        bool beeps;
    } cases[] = {
        {"<T5xhello>", {2, 2}, kMFSEditKeyDelete, "<T4xhllo>", {1, 1}, false},
        {"<T5xhello>", {2, 2}, kMFSEditKeyForwardDelete, "<T4xhelo>", {2, 2}, false},
        {"<T5xhello>", {1, 4}, kMFSEditKeyDelete, "<T2xho>", {1, 1}, false},
        {"<T5xhello>", {1, 4}, kMFSEditKeyForwardDelete, "<T2xho>", {1, 1}, false},
        {"<T5xhello>", {0, 0}, kMFSEditKeyDelete, "<T5xhello>", {0, 0}, false},
        {"<T5xhello>", {5, 5}, kMFSEditKeyForwardDelete, "<T5xhello>", {5, 5}, false},
        // Deleting the line break joins the rows.
        {"<VL<T2xab><T2xcd>>", {3, 3}, kMFSEditKeyDelete, "<T4xabcd>", {2, 2}, false},
        {"<VL<T2xab><T2xcd>>", {2, 2}, kMFSEditKeyForwardDelete, "<T4xabcd>", {2, 2}, false},
        // Return splits the line; over a selection it replaces it.
        {"<T5xhello>", {2, 2}, kMFSEditKeyReturn, "<VL<T2xhe><T3xllo>>", {3, 3}, false},
        {"<T5xhello>", {1, 4}, kMFSEditKeyReturn, "<VL<T1xh><T1xo>>", {2, 2}, false},
        {"<T5xhello>", {5, 5}, kMFSEditKeyReturn, "<VL<T5xhello><0>>", {6, 6}, false},
        {"<VL<T2xab><T2xcd>>", {4, 4}, kMFSEditKeyReturn, "<VL<T2xab><T1xc><T1xd>>", {5, 5}, false},
        // Inside a formula box the line does not split.
        {"</<T2xab><T1xc>>", {2, 2}, kMFSEditKeyReturn, "</<T2xab><T1xc>>", {2, 2}, true},
        // Alignment of the stacks in the selection; a text without one beeps.
        {"<VL<T2xab><T2xcd>>", {0, 5}, kMFSEditKeyAlignRight, "<VR<T2xab><T2xcd>>", {0, 5}, false},
        {"<VL<T2xab><T2xcd>>", {1, 1}, kMFSEditKeyCenter, "<VC<T2xab><T2xcd>>", {1, 1}, false},
        {"<VR<T2xab><T2xcd>>", {1, 1}, kMFSEditKeyAlignLeft, "<VL<T2xab><T2xcd>>", {1, 1}, false},
        {"<T5xhello>", {1, 1}, kMFSEditKeyCenterToo, "<T5xhello>", {1, 1}, true},
        // At a caret the structure's first "?" is selected.
        {"<T2xab>", {1, 1}, kMFSEditKeyFraction, "<H<T1xa></<T1x?><T1x?>><T1xb>>", {2, 3}, false},
        {"<T2xab>", {1, 1}, kMFSEditKeyParentheses, "<H<T1xa><(<T1x?>><T1xb>>", {2, 3}, false},
        {"<T2xab>", {2, 2}, kMFSEditKeySuperscript, "<H<T2xab><+<T1x?><T1x?>>>", {2, 3}, false},
        // Over a selection the content goes into the first part and the
        // second is selected; a bracket selects its content.
        {"<T3xabc>", {1, 2}, kMFSEditKeyFraction, "<H<T1xa></<T1xb><T1x?>><T1xc>>", {4, 5}, false},
        {"<T3xabc>", {1, 2}, kMFSEditKeySubscript, "<H<T1xa><-<T1xb><T1x?>><T1xc>>", {3, 4}, false},
        {"<T3xabc>", {0, 3}, kMFSEditKeyRoot, "<R<T3xabc>>", {1, 4}, false},
        {"<T3xabc>", {1, 2}, kMFSEditKeySquareBrackets, "<H<T1xa><[<T1xb>><T1xc>>", {2, 3}, false},
        // Content of several lines in a box keeps to one line.
        {"<VL<T2xab><T2xcd>>", {1, 4}, kMFSEditKeyAbsoluteValue, "<H<T1xa><|<T2xbc>><T1xd>>", {2, 4}, false},
        // A symbol key inserts the symbol of its code.
        {"<T2xab>", {1, 1}, kMFSEditKeySymbol + 112, "<H<T1xa><!70><T1xb>>", {2, 2}, false},
        {"<T2xab>", {0, 2}, kMFSEditKeySymbol + 259, "<!103>", {1, 1}, false},
    };
    for (const Case& c : cases) {
        Start(c.tree);
        Select(c.sel.first, c.sel.second);
        const uint64_t beeps = OS_BeepCount();
        EXPECT_TRUE(MFSEdit_HandleKey(session, c.key, 0));
        EXPECT_EQ(Tree(), c.after) << c.tree << " key " << c.key;
        EXPECT_EQ(Sel(), c.selAfter) << c.tree << " key " << c.key;
        EXPECT_EQ(OS_BeepCount() - beeps, c.beeps ? 1u : 0u) << c.tree << " key " << c.key;
    }
}

TEST_F(EditSession, StructureAndSymbolKeys) {
    // Codes outside the symbol table make nothing.
    for (const uint32_t code : {kMFSEditKeySymbol + 260u, kMFSEditKeySymbol + 0x7FFu, 0xFFFFFFFFu, 0x1800u}) {
        Start("<T2xab>");
        EXPECT_FALSE(MFSEdit_HandleKey(session, code, 0)) << code;
        EXPECT_EQ(Tree(), "<T2xab>");
    }
    // Typing replaces the selected "?", and Tab goes on to the next one.
    Start("<T0x>");
    EXPECT_TRUE(MFSEdit_HandleKey(session, kMFSEditKeyFraction, 0));
    Type("x");
    EXPECT_TRUE(MFSEdit_HandleKey(session, kMFSEditKeyTab, 0));
    Type("2");
    EXPECT_EQ(Tree(), "</<T1xx><T1x2>>");
    EXPECT_EQ(Sel(), Range(4, 4));
}

// ---- Typing, plain text, trees, styles -------------------------------------------------------

TEST_F(EditSession, TypingContinuesTheStyleAtTheCaretAndOverTheSelection) {
    // Placed into bold text, the caret continues in bold.
    Start("<H<T1xa><SW2<T2xbc>>>");
    Select(3, 3);
    Type("d");
    EXPECT_EQ(Tree(), "<H<T1xa><SW2<T3xbcd>>>");
    // Typed over a bold selection, the text stays bold.
    Select(1, 3);
    Type("z");
    EXPECT_EQ(Tree(), "<H<T1xa><SW2<T2xzd>>>");
    EXPECT_EQ(Sel(), Range(2, 2));
    // Italic with a caret applies to what is typed next...
    Select(1, 1);
    MFSEdit_ApplyStyle(session, &(const MFS_Style&)Only(kMFSStyleSlant, 2));
    EXPECT_EQ(calls.lastStyle.attr[kMFSStyleSlant], 2);
    Type("i");
    EXPECT_EQ(Tree(), "<H<T1xa><SS2<T1xi>><SW2<T2xzd>>>");
    // ...but clicking elsewhere first drops it.
    Select(0, 0);
    MFSEdit_ApplyStyle(session, &(const MFS_Style&)Only(kMFSStyleSlant, 2));
    Select(1, 1);
    Type("n");
    EXPECT_EQ(Tree(), "<H<T2xan><SS2<T1xi>><SW2<T2xzd>>>");
    // A style over a selection wraps its leaves.
    Select(0, 2);
    MFSEdit_ApplyStyle(session, &(const MFS_Style&)Only(kMFSStyleUnderline, 2));
    EXPECT_EQ(Tree(), "<H<SU2<T2xan>><SS2<T1xi>><SW2<T2xzd>>>");
    EXPECT_EQ(calls.lastStyle.attr[kMFSStyleUnderline], 2);
    // After Return the new line goes on in the style at the caret.
    Start("<SW2<T2xab>>");
    EXPECT_TRUE(MFSEdit_HandleKey(session, kMFSEditKeyReturn, 0));
    Type("c");
    EXPECT_EQ(Tree(), "<SW2<VL<T2xab><T1xc>>>");
}

TEST_F(EditSession, PlainTextGoesInLineByLine) {
    struct Case {
        const char* text;
        const char* after;
        Range sel;
    } cases[] = {
        {"xy", "<T4xabxy>", {4, 4}},
        {"x\r\ny", "<VL<T3xabx><T1xy>>", {5, 5}},  // one break, not two
        {"x\n\ry", "<VL<T3xabx><T1xy>>", {5, 5}},
        {"x\n\ny", "<VL<T3xabx><0><T1xy>>", {6, 6}},
        {"x\ny\0z", "<VL<T3xabx><T1xy>>", {5, 5}},  // a NUL ends the text
        {"\r", "<VL<T2xab><0>>", {3, 3}},
    };
    for (const Case& c : cases) {
        Start("<T2xab>");
        std::u16string units = U(c.text);
        if (std::string(c.text) == "x\ny") units = std::u16string(u"x\ny\0z", 5);
        EXPECT_TRUE(MFSEdit_InsertText(session, units.data(), int32_t(units.size())));
        EXPECT_EQ(Tree(), c.after) << c.text;
        EXPECT_EQ(Sel(), c.sel) << c.text;
    }
    const std::u16string nul(u"\0x", 2);
    Start("<T2xab>");
    EXPECT_FALSE(MFSEdit_InsertText(session, nul.data(), 2));
    EXPECT_EQ(Tree(), "<T2xab>");
    // Inside a box a break cannot split the line: a space instead.
    Start("<(<T2xab>>");
    Select(2, 2);
    const std::u16string broken = U("x\ry");
    EXPECT_TRUE(MFSEdit_InsertText(session, broken.data(), 3));
    EXPECT_EQ(Tree(), "<(<T5xax yb>>");
}

TEST_F(EditSession, InsertingATree) {
    Start("<T2xab>");
    Select(1, 1);
    EXPECT_TRUE(MFSEdit_InsertTree(session, Parse("</<T1x1><T1x2>>")));
    EXPECT_EQ(Tree(), "<H<T1xa></<T1x1><T1x2>><T1xb>>");
    EXPECT_EQ(Sel(), Range(6, 6));
    const uint64_t beeps = OS_BeepCount();
    EXPECT_FALSE(MFSEdit_InsertTree(session, nullptr));
    EXPECT_EQ(OS_BeepCount(), beeps + 1);
}

// ---- Paste, cut and copy ----------------------------------------------------------------

Bool RefuseAll(MFSEditSession*, MFS_NodeStruct**) { return 0; }
Bool BoldenPaste(MFSEditSession*, MFS_NodeStruct** tree) {
    MFS_NodeStruct* styled = MFS_NewNode(kMFSStyleNode, nullptr, nullptr);
    reinterpret_cast<MFS_StyleNode*>(styled)->style = Only(kMFSStyleWeight, 2);
    MFS_AppendChild(styled, *tree);
    *tree = styled;
    return 1;
}

TEST_F(EditSession, PasteReadsTemplateTextNoFurtherThanItsLengthAndPlainText) {
    struct Case {
        std::string data;
        uint32_t length;  // bytes of template text, units of plain text
        bool isTemplate;
        int32_t fallback;
        bool ok;
        const char* after;
    } cases[] = {
        {"<T2xxy>", 7, true, -1, true, "<T4xabxy>"},
        {"<T'caf\xc3\xa9'>", 11, true, -1, true, "<T6xabcaf\xc3\xa9>"},
        // The length bounds the reader: a cut-off element does not parse.
        {"<T2xxy>", 6, true, -1, false, "<T2xab>"},
        {"<T9xxy>", 7, true, -1, false, "<T2xab>"},
        {"<H<T1xx>", 8, true, -1, false, "<T2xab>"},
        {"<T1x", 4, true, -1, false, "<T2xab>"},
        {"", 0, true, -1, false, "<T2xab>"},
        {"<!FFFFFFFF>", 11, true, -1, false, "<T2xab>"},  // no such symbol
        // A syntax error is read again in the fallback encoding.
        {std::string("<\0T\0001\0x\0z\0>\0", 12), 12, true, kTextEncUTF16, true, "<T3xabz>"},
        {std::string("<\0T\0001\0x\0z\0>\0", 12), 12, true, -1, false, "<T2xab>"},
    };
    for (const Case& c : cases) {
        Start("<T2xab>");
        const uint64_t beeps = OS_BeepCount();
        // The bytes sit in a block of their own length, so that a read past
        // it is the sanitizer's to see.
        std::vector<uint8_t> block(c.data.begin(), c.data.end());
        EXPECT_EQ(MFSEdit_Paste(session, block.empty() ? nullptr : block.data(), c.length, c.isTemplate, c.fallback),
                  c.ok)
            << c.data;
        EXPECT_EQ(Tree(), c.after) << c.data;
        EXPECT_EQ(OS_BeepCount() - beeps, c.ok ? 0u : 1u) << c.data;
    }
    Start("<T2xab>");
    const std::u16string plain = U("x\r\ny");
    EXPECT_TRUE(MFSEdit_Paste(session, plain.data(), uint32_t(plain.size()), 0, -1));
    EXPECT_EQ(Tree(), "<VL<T3xabx><T1xy>>");
    // The paste filter refuses or replaces.
    Start("<T2xab>", kMFSEditCaretAtEnd, nullptr, RefuseAll);
    EXPECT_FALSE(MFSEdit_Paste(session, "<T1xz>", 6, 1, -1));
    EXPECT_EQ(Tree(), "<T2xab>");
    Start("<T2xab>", kMFSEditCaretAtEnd, nullptr, BoldenPaste);
    EXPECT_TRUE(MFSEdit_Paste(session, "<T1xz>", 6, 1, -1));
    EXPECT_EQ(Tree(), "<H<T2xab><SW2<T1xz>>>");
}

TEST_F(EditSession, CutAndCopyGiveTheSelectionInThreeEncodings) {
    Start("<H<T2xab><!70><SW2<T2xcd>>>");
    Select(1, 4);
    uint8_t* markup = nullptr;
    uint32_t length = 0;
    MFSEditPlainTexts plain{};
    ASSERT_TRUE(MFSEdit_CopySelection(session, &markup, &length, &plain));
    EXPECT_EQ(Tree(), "<H<T2xab><!70><SW2<T2xcd>>>");  // copy leaves the text
    // The oracle: the removed part as the template writer writes it.
    // (under a style node carrying the context's style)
    MFS_NodeStruct* part = MFS_NewNode(kMFSStyleNode, nullptr, nullptr);
    reinterpret_cast<MFS_StyleNode*>(part)->style = context.m.runningStyle;
    MFS_AppendChild(part, Parse("<H<T1xb><!70><SW2<T1xc>>>"));
    const auto written = [&](uint16_t flags) {
        MFS_WriteOptions options{nullptr, nullptr, flags, kTextEncUTF8};
        std::string out(size_t(MFSTemplate_Write(part, nullptr, &options)), '\0');
        MFSTemplate_Write(part, out.data(), &options);
        return out;
    };
    EXPECT_NE(std::string(reinterpret_cast<char*>(markup), length).find("<H<T'b'><!70><SW2<T'c'>>>"),
              std::string::npos);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(markup), length), written(kMFSWriteQuoteTexts));
    EXPECT_EQ(markup[length], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.withCharacters)), "b\xcf\x80" "c");
    EXPECT_EQ(plain.withCharactersLength, 5u);  // the terminator counts
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.withNames)), written(kMFSWritePlainText | kMFSWriteSymbolNames));
    EXPECT_EQ(plain.withNamesLength, written(kMFSWritePlainText | kMFSWriteSymbolNames).size() + 1);
    MFS_DisposeNode(part);
    Mem_Free(markup);
    MFSEdit_FreePlainTexts(&plain);

    // Cut takes it out as one undo step; pasting it back restores the text.
    ASSERT_TRUE(MFSEdit_CutSelection(session, &markup, &length, &plain));
    EXPECT_EQ(Tree(), "<H<T1xa><SW2<T1xd>>>");
    EXPECT_EQ(Sel(), Range(1, 1));
    EXPECT_TRUE(MFSEdit_Paste(session, markup, length, 1, -1));
    EXPECT_EQ(Tree(), "<H<T2xab><!70><SW2<T2xcd>>>");
    Mem_Free(markup);
    MFSEdit_FreePlainTexts(&plain);

    // Without a selection nothing is produced.
    markup = reinterpret_cast<uint8_t*>(&length);
    EXPECT_FALSE(MFSEdit_CopySelection(session, &markup, &length, &plain));
    EXPECT_EQ(markup, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(plain.withCharacters, nullptr);
    // A cut line break pastes back as a line break.
    Start("<VL<T1xa><T1xb>>");
    Select(1, 2);
    ASSERT_TRUE(MFSEdit_CutSelection(session, &markup, &length, nullptr));
    EXPECT_EQ(Tree(), "<T2xab>");
    EXPECT_TRUE(MFSEdit_Paste(session, markup, length, 1, -1));
    EXPECT_EQ(Tree(), "<VL<T1xa><T1xb>>");
    Mem_Free(markup);
    // A cut filter that refuses leaves the text as it was.
    Start("<T5xhello>", kMFSEditSelectAll, RefuseAll);
    EXPECT_FALSE(MFSEdit_CutSelection(session, &markup, &length, &plain));
    EXPECT_EQ(Tree(), "<T5xhello>");
    EXPECT_EQ(markup, nullptr);
}

TEST_F(EditSession, CutAndPasteGoThroughThePasteboard) {
    Start("<H<T3xone><!70>>", kMFSEditSelectAll);
    uint8_t* markup = nullptr;
    uint32_t length = 0;
    MFSEditPlainTexts plain{};
    ASSERT_TRUE(MFSEdit_CutSelection(session, &markup, &length, &plain));
    // Put up as the clipboard puts text up: the formula text, and the plain
    // text as UTF-16 without its terminator.
    OS_Pasteboard_Clear();
    ASSERT_TRUE(OS_Pasteboard_PutData(kOSPasteboardFormulaText, markup, length));
    UniChar* units = nullptr;
    const size_t n = TextEnc_ToUTF16(plain.withCharacters, plain.withCharactersLength - 1, &units, 0, kTextEncUTF8,
                                     nullptr);
    ASSERT_TRUE(OS_Pasteboard_PutData(kOSPasteboardUTF16Text, units, n * sizeof(UniChar)));
    Mem_Free(units);
    Mem_Free(markup);
    MFSEdit_FreePlainTexts(&plain);
    EXPECT_EQ(Tree(), "<0>");

    uint8_t* block = nullptr;
    size_t bytes = 0;
    ASSERT_TRUE(OS_Pasteboard_CopyData(kOSPasteboardFormulaText, &block, &bytes));
    EXPECT_TRUE(MFSEdit_Paste(session, block, uint32_t(bytes), 1, kTextEncMacRoman));
    Mem_Free(block);
    EXPECT_EQ(Tree(), "<H<T3xone><!70>>");
    ASSERT_TRUE(OS_Pasteboard_CopyData(kOSPasteboardUTF16Text, &block, &bytes));
    EXPECT_TRUE(MFSEdit_Paste(session, block, uint32_t(bytes / sizeof(UniChar)), 0, -1));
    Mem_Free(block);
    EXPECT_EQ(Tree(), "<H<T3xone><!70><T4xone\xcf\x80>>");
    EXPECT_FALSE(OS_Pasteboard_CopyData(kOSPasteboardSketchData, &block, &bytes));
    EXPECT_EQ(block, nullptr);
}

// ---- Undo ---------------------------------------------------------------------------------

TEST_F(EditSession, UndoTakesBackEveryChangeSinceTheSelectionWasSet) {
    Start("<T2xab>");
    EXPECT_FALSE(MFSEdit_CanUndo(session, 0));
    Type("c");
    Type("d");
    Type("e");
    EXPECT_TRUE(MFSEdit_CanUndo(session, 0));
    EXPECT_FALSE(MFSEdit_CanUndo(session, 1));
    EXPECT_TRUE(MFSEdit_Undo(session, 1));  // the whole run
    EXPECT_EQ(Tree(), "<T2xab>");
    EXPECT_EQ(Sel(), Range(2, 2));
    EXPECT_TRUE(MFSEdit_CanUndo(session, 1));
    EXPECT_FALSE(MFSEdit_Undo(session, 1));
    EXPECT_TRUE(MFSEdit_Undo(session, 0));  // redo
    EXPECT_EQ(Tree(), "<T5xabcde>");
    EXPECT_EQ(Sel(), Range(5, 5));
    // A click between two runs makes them two steps.
    Type("f");
    Select(0, 0);
    Type("x");
    EXPECT_TRUE(MFSEdit_Undo(session, 1));
    EXPECT_EQ(Tree(), "<T6xabcdef>");
    // A selection change after an undo turns the redo copy into an undo copy.
    Select(1, 1);
    EXPECT_FALSE(MFSEdit_CanUndo(session, 1));
    EXPECT_TRUE(MFSEdit_CanUndo(session, 0));
    Type("y");
    EXPECT_TRUE(MFSEdit_Undo(session, 1));
    EXPECT_EQ(Tree(), "<T6xabcdef>");
    // While undo is held a selection change opens no new step.
    session->undoHold = 1;
    Type("p");
    Select(3, 3);
    Type("q");
    EXPECT_TRUE(MFSEdit_Undo(session, 1));
    EXPECT_EQ(Tree(), "<T6xabcdef>");
    session->undoHold = 0;
    // Without memory for the copy there is simply no undo: after an undo a
    // selection change makes a new copy, which fails here.
    {
        const uint32_t elsewhere = session->selStart == 0 ? 1 : 0;
        FailAllocations fail(-1, 1);
        Select(elsewhere, elsewhere);
    }
    EXPECT_FALSE(MFSEdit_CanUndo(session, 0));
    EXPECT_FALSE(MFSEdit_CanUndo(session, 1));
    Type("r");
    EXPECT_TRUE(MFSEdit_CanUndo(session, 0));
}

// ---- Mouse tracking, the caret and scrolling ---------------------------------------------

void CountEnd(void* client, Bool) { ++*static_cast<int*>(client); }

TEST_F(EditSession, MouseClicksDoubleClicksAndDrags) {
    Start("<T'hello world'>");
    int ends = 0;
    MFSEditTracking* record = nullptr;
    // A click puts the caret at the point.
    ASSERT_TRUE(MFSEdit_BeginTextTracking(session, PointAt(2), 0, CountEnd, &ends, &record));
    EXPECT_EQ(Sel(), Range(2, 2));
    EXPECT_EQ(session->tracking, record);
    gNow += 3;
    MFSEdit_TrackMouse(0, PointAt(8), record);  // within the delay: nothing
    EXPECT_EQ(Sel(), Range(2, 2));
    MFSEdit_TrackMouse(1, PointAt(2), record);  // released within it: a click
    EXPECT_EQ(session->tracking, nullptr);
    // A second press soon after and near selects the word...
    gNow += 10;
    INT_Point near = PointAt(2);
    near.x += 4;
    ASSERT_TRUE(MFSEdit_BeginTextTracking(session, near, 0, CountEnd, &ends, &record));
    EXPECT_EQ(Sel(), Range(0, 5));
    // ...and dragging after the delay keeps that word in the selection.
    gNow += 20;
    MFSEdit_TrackMouse(0, PointAt(8), record);
    EXPECT_EQ(Sel(), Range(0, 11));
    MFSEdit_TrackMouse(1, PointAt(8), record);
    EXPECT_EQ(ends, 0);  // ended by its finishing step only
    // A second press 5 pixels away, or too late, is a new click.
    Select(2, 2);
    for (const bool late : {false, true}) {
        ASSERT_TRUE(MFSEdit_BeginTextTracking(session, PointAt(2), 0, nullptr, nullptr, &record));
        MFSEdit_TrackMouse(1, PointAt(2), record);
        INT_Point p = PointAt(2);
        if (late) {
            gNow += kMFSEditDoubleClickTicks;
        } else {
            p.x += 5;
        }
        ASSERT_TRUE(MFSEdit_BeginTextTracking(session, p, 0, nullptr, nullptr, &record));
        EXPECT_EQ(session->selStart, session->selEnd) << (late ? "late" : "5 pixels away");
        MFSEdit_TrackMouse(1, p, record);
        gNow += 100;
    }
    // A drag: the press, then after the delay the selection follows.
    ASSERT_TRUE(MFSEdit_BeginTextTracking(session, PointAt(6), 0, CountEnd, &ends, &record));
    gNow += kMFSEditTrackDelayTicks;
    const int redraws = calls.redraws;
    MFSEdit_TrackMouse(0, PointAt(9), record);
    EXPECT_EQ(Sel(), Range(6, 9));
    MFSEdit_TrackMouse(0, PointAt(3), record);
    EXPECT_EQ(Sel(), Range(3, 6));
    EXPECT_EQ(calls.redraws, redraws + 2);
    // A new press ends the tracking still active, calling its end.
    ASSERT_TRUE(MFSEdit_BeginTextTracking(session, PointAt(1), 1, CountEnd, &ends, &record));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(Sel(), Range(1, 6));  // with extend, from the anchor
    MFSEdit_TrackMouse(1, PointAt(1), record);
}

TEST_F(EditSession, DraggingTheEdgeSetsTheWrappingWidth) {
    Start("<T'hello world'>");
    const int32_t frameWidth = frame.right - frame.left;
    MFSEditTracking* record = nullptr;
    ASSERT_TRUE(MFSEdit_BeginWidthTracking(session, nullptr, nullptr, INT_Point{150, INT_Coord(frame.right + 3)},
                                           &record));
    EXPECT_FALSE(session->caretVisible);
    const int changes = calls.changes;
    MFSEdit_TrackMouse(0, INT_Point{150, INT_Coord(frame.right + 3)}, record);
    EXPECT_EQ(calls.changes, changes);  // the width did not change
    MFSEdit_TrackMouse(0, INT_Point{150, INT_Coord(frame.right + 3 - frameWidth + 30)}, record);
    int32_t width = 0, rows = 0;
    MFS_VStack_GetInfo(session->tree, &width, &rows, nullptr, nullptr);
    EXPECT_GT(width, 0);
    EXPECT_GT(rows, 1);  // wrapped at the space
    EXPECT_EQ(calls.changes, changes + 1);
    MFSEdit_TrackMouse(1, INT_Point{150, INT_Coord(frame.right + 3 - frameWidth + 30)}, record);
    EXPECT_TRUE(session->caretVisible);
    EXPECT_EQ(Plain(session->tree), "hello world");
}

TEST_F(EditSession, TheCaretBlinksEveryThirtyTicks) {
    Start("<T5xhello>");
    EXPECT_TRUE(session->caretVisible);
    EXPECT_TRUE(!MfsCursorView::global()->hidden);
    EXPECT_FALSE(MFSEdit_BlinkCaret(session));
    gNow += kMFSEditBlinkTicks - 1;
    EXPECT_FALSE(MFSEdit_BlinkCaret(session));
    gNow += 1;
    EXPECT_TRUE(MFSEdit_BlinkCaret(session));
    EXPECT_FALSE(session->caretVisible);
    EXPECT_FALSE(!MfsCursorView::global()->hidden);
    gNow += kMFSEditBlinkTicks;
    EXPECT_TRUE(MFSEdit_BlinkCaret(session));
    EXPECT_TRUE(!MfsCursorView::global()->hidden);
    EXPECT_EQ(MfsCursorView::global()->primalTop.x, session->caretTop.x);
    // Hidden, it does not blink; a selection has no caret.
    MFSEdit_HideCaret(session);
    EXPECT_FALSE(!MfsCursorView::global()->hidden);
    gNow += 100;
    EXPECT_FALSE(MFSEdit_BlinkCaret(session));
    MFSEdit_ShowCaret(session);
    Select(0, 2);
    EXPECT_FALSE(!MfsCursorView::global()->hidden);
    gNow += 100;
    EXPECT_FALSE(MFSEdit_BlinkCaret(session));
}

TEST_F(EditSession, TheScrollDeltaBringsTheCaretLineIntoView) {
    Start("<T5xhello>");
    Select(0, 0);
    const INT_Point top = session->caretTop, bottom = session->caretBottom;
    const int32_t o = kMFSEditScrollOutset;
    struct Case {
        INT_Rect visible;
        INT_Point delta;  // y, x
    } cases[] = {
        // Fully in view.
        {{INT_Coord(top.y - 50), INT_Coord(top.x - 50), INT_Coord(bottom.y + 50), INT_Coord(top.x + 50)}, {0, 0}},
        // The visible rectangle starts after the outset caret: scroll back.
        {{INT_Coord(top.y - 50), INT_Coord(top.x + 20), INT_Coord(bottom.y + 50), INT_Coord(top.x + 300)},
         {0, INT_Coord(-20 - o)}},
        // It ends before: the overshoot.
        {{INT_Coord(top.y - 50), INT_Coord(top.x - 100), INT_Coord(bottom.y + 50), INT_Coord(top.x)}, {0, INT_Coord(o)}},
        // ... or the room before the line when that is less.
        {{INT_Coord(top.y - 50), INT_Coord(top.x - o - 3), INT_Coord(bottom.y + 50), INT_Coord(top.x - 5)},
         {0, 3}},
        {{INT_Coord(bottom.y + 40), INT_Coord(top.x - 50), INT_Coord(bottom.y + 90), INT_Coord(top.x + 50)},
         {INT_Coord(top.y - o - (bottom.y + 40)), 0}},
    };
    for (const Case& c : cases) {
        INT_Point delta{99, 99};
        MFSEdit_GetCaretScrollDelta(session, &c.visible, &delta);
        EXPECT_EQ(delta.x, c.delta.x) << c.visible.left << "," << c.visible.right;
        EXPECT_EQ(delta.y, c.delta.y) << c.visible.top << "," << c.visible.bottom;
    }
}

// ---- Out of memory --------------------------------------------------------------------------

// Each edit with every allocation failing in turn: it is done whole, or the
// text and the selection are as they were (and a false answer says so).
TEST_F(EditSession, EveryEditIsWholeOrNothingWhenMemoryRunsOut) {
    struct Case {
        const char* name;
        const char* tree;
        Range sel;
        std::function<bool(MFSEditSession*)> edit;
    };
    const std::u16string text = U("x\ry");
    const std::vector<Case> cases = {
        {"type", "<SW2<T4xabcd>>", {2, 2}, [](MFSEditSession* s) { return MFSEdit_InsertChars(s, u"xy", 2) != 0; }},
        {"type over", "<H<T2xab><SW2<T2xcd>>>", {1, 3}, [](MFSEditSession* s) { return MFSEdit_InsertChars(s, u"x", 1) != 0; }},
        {"delete", "<H<T2xab><(<T2xcd>>>", {2, 3}, [](MFSEditSession* s) { MFSEdit_HandleKey(s, kMFSEditKeyDelete, 0); return true; }},
        {"join", "<VL<T2xab><T2xcd>>", {3, 3}, [](MFSEditSession* s) { MFSEdit_HandleKey(s, kMFSEditKeyDelete, 0); return true; }},
        {"return", "<T4xabcd>", {2, 2}, [](MFSEditSession* s) { MFSEdit_HandleKey(s, kMFSEditKeyReturn, 0); return true; }},
        {"fraction", "<T4xabcd>", {1, 3}, [](MFSEditSession* s) { MFSEdit_HandleKey(s, kMFSEditKeyFraction, 0); return true; }},
        {"symbol", "<T4xabcd>", {1, 1}, [](MFSEditSession* s) { MFSEdit_HandleKey(s, kMFSEditKeySymbol + 176, 0); return true; }},
        {"paste", "<T4xabcd>", {1, 3}, [](MFSEditSession* s) { return MFSEdit_Paste(s, "<SW2<T2xzz>>", 12, 1, -1) != 0; }},
        {"cut", "<VL<T2xab><T2xcd>>", {1, 4}, [](MFSEditSession* s) {
             uint8_t* m = nullptr;
             uint32_t n = 0;
             MFSEditPlainTexts p{};
             const bool ok = MFSEdit_CutSelection(s, &m, &n, &p);
             Mem_Free(m);
             MFSEdit_FreePlainTexts(&p);
             return ok;
         }},
        {"style", "<T4xabcd>", {1, 3}, [](MFSEditSession* s) {
             const MFS_Style bold = Only(kMFSStyleWeight, 2);
             MFSEdit_ApplyStyle(s, &bold);
             return true;
         }},
    };
    for (const Case& c : cases) {
        // Without failures first: what the edit gives.
        Start(c.tree);
        Select(c.sel.first, c.sel.second);
        const std::string before = Tree();
        ASSERT_TRUE(c.edit(session)) << c.name;
        const std::string whole = Tree();
        const Range wholeSel = Sel();
        ASSERT_NE(whole, before) << c.name;
        bool done = false;
        int partial = 0;
        for (long allowed = 0; allowed < 600 && !done; ++allowed) {
            Start(c.tree);
            Select(c.sel.first, c.sel.second);
            bool ok;
            {
                FailAllocations fail(allowed);
                ok = c.edit(session);
            }
            const std::string after = Tree();
            if (after == whole) {
                done = true;
                EXPECT_EQ(Sel(), wholeSel) << c.name << " allowed " << allowed;
            } else {
                ++partial;
                EXPECT_EQ(after, before) << c.name << " allowed " << allowed;
                EXPECT_EQ(Sel(), c.sel) << c.name << " allowed " << allowed;
            }
            if (!ok) {
                EXPECT_EQ(after, before) << c.name << " allowed " << allowed;
            }
        }
        EXPECT_TRUE(done) << c.name;
        EXPECT_GT(partial, 0) << c.name;
    }
}

// ---- A random editing session against a plain model --------------------------------------

// The model: the text's tokens with '\r' for each line break, and the
// selection.  Edits of plain text keep the tree's tokens and plain text in
// step with it; with allocations failing at random an edit either happens
// whole or not at all.
struct Model {
    std::string text;
    uint32_t start = 0, end = 0;
};

TEST_F(EditSession, ARandomEditingSessionFollowsAPlainModel) {
    std::mt19937 random(20240612);
    Start("<T0x>");
    Model model;
    std::vector<std::string> seen{""};
    const auto check = [&](const std::string& what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(Plain(session->tree), model.text);
        ASSERT_EQ(uint32_t(session->tree->m.numTokens), model.text.size());
        ASSERT_EQ(Sel(), Range(model.start, model.end));
    };
    for (int step = 0; step < 1500; ++step) {
        const int op = int(random() % 9);
        const bool failing = random() % 4 == 0;
        const long allowed = long(random() % 40);
        Model next = model;
        const uint32_t n = uint32_t(model.text.size());
        std::string what = "step " + std::to_string(step) + " op " + std::to_string(op);
        bool ok = true;
        {
            std::unique_ptr<FailAllocations> fail;
            if (failing) fail = std::make_unique<FailAllocations>(allowed);
            switch (op) {
                case 0:
                case 1: {  // type a letter or a space
                    const char c = random() % 5 == 0 ? ' ' : char('a' + random() % 26);
                    const UniChar u = UniChar(c);
                    ok = MFSEdit_InsertChars(session, &u, 1);
                    next.text = model.text.substr(0, model.start) + c + model.text.substr(model.end);
                    next.start = next.end = model.start + 1;
                    break;
                }
                case 2: {  // delete back or forward
                    const bool back = random() % 2 == 0;
                    MFSEdit_HandleKey(session, back ? kMFSEditKeyDelete : kMFSEditKeyForwardDelete, 0);
                    uint32_t a = model.start, b = model.end;
                    if (a == b) {
                        if (back && a > 0) --a;
                        if (!back && b < n) ++b;
                    }
                    next.text = model.text.substr(0, a) + model.text.substr(b);
                    next.start = next.end = a;
                    break;
                }
                case 3: {  // Return
                    MFSEdit_HandleKey(session, kMFSEditKeyReturn, 0);
                    next.text = model.text.substr(0, model.start) + '\r' + model.text.substr(model.end);
                    next.start = next.end = model.start + 1;
                    break;
                }
                case 4: {  // a new selection
                    uint32_t a = uint32_t(random() % (n + 1)), b = uint32_t(random() % (n + 1));
                    if (a > b) std::swap(a, b);
                    Select(a, b);
                    next.start = a;
                    next.end = b;
                    break;
                }
                case 5: {  // arrows, with and without extend
                    const bool extend = random() % 2 == 0;
                    const bool left = random() % 2 == 0;
                    const bool activeIsEnd = session->activeEndIsEnd;
                    MFSEdit_HandleKey(session, left ? kMFSEditKeyLeft : kMFSEditKeyRight, extend);
                    int64_t a = model.start, b = model.end;
                    if (!extend) {
                        if (left)
                            a = b = a < b ? a : (a > 0 ? a - 1 : 0);
                        else
                            a = b = a < b ? b : (a < n ? a + 1 : n);
                    } else if (activeIsEnd == left) {
                        // The end moves when active; left from the end, right from the start.
                        if (left)
                            b = (b > 1 ? b : 1) - 1;
                        else
                            a = a < n ? a + 1 : n;
                    } else if (left) {
                        a = a > 0 ? a - 1 : 0;
                    } else {
                        b = b < n ? b + 1 : n;
                    }
                    if (a > b) std::swap(a, b);
                    next.start = uint32_t(a);
                    next.end = uint32_t(b);
                    break;
                }
                case 6: {  // paste plain text of up to two lines
                    std::string piece;
                    for (int k = int(random() % 4); k > 0; --k) piece += char('A' + random() % 26);
                    if (random() % 3 == 0) piece += '\n';
                    piece += char('0' + random() % 10);
                    const std::u16string units = U(piece.c_str());
                    ok = MFSEdit_Paste(session, units.data(), uint32_t(units.size()), 0, -1);
                    std::string tokens = piece;
                    for (char& c : tokens)
                        if (c == '\n') c = '\r';
                    next.text = model.text.substr(0, model.start) + tokens + model.text.substr(model.end);
                    next.start = next.end = model.start + uint32_t(tokens.size());
                    break;
                }
                case 7: {  // cut
                    uint8_t* m = nullptr;
                    uint32_t len = 0;
                    ok = MFSEdit_CutSelection(session, &m, &len, nullptr);
                    Mem_Free(m);
                    next.text = model.text.substr(0, model.start) + model.text.substr(model.end);
                    next.start = next.end = model.start;
                    break;
                }
                case 8: {  // undo or redo
                    what += " undo";
                    MFSEdit_Undo(session, random() % 3 != 0);
                    break;
                }
            }
        }
        (void)ok;
        if (op == 8) {
            // Undo puts back a text the session has had.
            const std::string text = Plain(session->tree);
            EXPECT_NE(std::find(seen.begin(), seen.end(), text), seen.end()) << what;
            model.text = text;
            model.start = session->selStart;
            model.end = session->selEnd;
            ASSERT_LE(model.end, model.text.size()) << what;
            continue;
        }
        // With a failure the edit may not have happened: then nothing did.
        if (failing && Plain(session->tree) == model.text && Sel() == Range(model.start, model.end)) continue;
        // Return over a selection deletes it first, then splits the line,
        // which may fail on its own.
        if (failing && op == 3 && model.start < model.end) {
            Model deleted = model;
            deleted.text = model.text.substr(0, model.start) + model.text.substr(model.end);
            deleted.end = deleted.start;
            if (Plain(session->tree) == deleted.text && Sel() == Range(deleted.start, deleted.end)) next = deleted;
        }
        model = next;
        check(what);
        if (std::find(seen.begin(), seen.end(), model.text) == seen.end()) seen.push_back(model.text);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace

namespace {

bool IsWhite(GCtx* gc, int x, int y) {
    uint8_t p[4];
    return GCtx_ReadPixel(gc, x, y, p) && p[0] > 250 && p[1] > 250 && p[2] > 250;
}

TEST_F(EditSession, DrawingFillsTheSelectionAndDrawsTheText) {
    const MFS_Services saved = *MFS_GetServices();
    MFS_OS_InstallServices();
    Start("<T'hello'>");
    Select(1, 4);
    INT_Rect area{};
    ASSERT_TRUE(MFSEdit_GetSessionRect(session, &area));
    EXPECT_EQ(area.top, frame.top);
    EXPECT_EQ(area.left, frame.left);
    EXPECT_GE(area.bottom, frame.bottom);
    const INT_Point from = PointAt(1), to = PointAt(4), end = PointAt(5);
    GCtx* gc = GCtx_NewImageContext(500, 300);
    ASSERT_NE(gc, nullptr);
    GCtx_SetFillRGB(gc, 1, 1, 1, 1);
    GCtx_FillRect(gc, 0, 0, 500, 300);
    {
        GCtxCurrentScope scope(gc, &gView);
        MFSEdit_Draw(session);
    }
    // Between the ends of the selection, above the letters' tops, the
    // selection colour; before the text and past its end, nothing.
    const int top = session->caretTop.y + 1;
    EXPECT_FALSE(IsWhite(gc, (from.x + to.x) / 2, top));
    EXPECT_TRUE(IsWhite(gc, frame.left - 3, from.y));
    EXPECT_TRUE(IsWhite(gc, end.x + 6, from.y));
    int ink = 0;
    for (int x = frame.left; x < end.x; ++x)
        if (!IsWhite(gc, x, from.y)) ++ink;
    EXPECT_GT(ink, 0);
    GCtx_Dispose(gc);
    MFS_SetServices(&saved);
}

}  // namespace
