// The leaf kinds: text runs measured against the back end on the reference
// device, tokens, hit tests and carets, surrogate pairs, symbols and bad
// symbol codes, choices, client and framed boxes, empty texts, plain text,
// line breaks, word ranges, copies and disposal.
#include <string>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <cstring>
#include <gtest/gtest.h>

#include "engine/mfs/mfs_kinds.h"
#include "platform/fontregistry.h"
#include "platform/gctx.h"
#include "platform/mfsos.h"
#include "platform/textenc.h"
#include "tests/engine/mfs/template_kinds.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;
using testing_support::U;

namespace {

// The fill must come first because it sets every attribute, and the later lines overwrite the few
// that measuring and drawing depend on.
MFS_Style Style(const char* family, int16_t size, bool italic = false) {
    MFS_Style s;
    MFS_Style_Fill(&s, kMFSStyleOff);
    // The style holds a font number and not a name, so the family has to be looked up in the
    // registry.
    s.attr[kMFSStyleFont] = FontRegistry_PlatformFontIDFromName(family);
    s.attr[kMFSStyleSize] = size;
    s.attr[kMFSStyleReduction] = 0;
    if (italic) s.attr[kMFSStyleSlant] = kMFSStyleOn;
    s.attr[kMFSStyleRed] = s.attr[kMFSStyleGreen] = s.attr[kMFSStyleBlue] = 1;  // black
    return s;
}

// Only its address counts. Context puts it into the rendering context, and a GCtxCurrentScope on
// the same address makes drawing land in the test's image.
int gView;  // the owner drawing tests make their image context current for

// Points are written vertical first: INT_Point{40, 10} is a baseline at y 40 and a left edge at x
// 10. Opacity has to be set because the zero fill would leave it at 0.
MFS_RenderingContext Context(const MFS_Style& style, INT_Point origin = INT_Point{0, 0}) {
    MFS_RenderingContext r{};
    r.m.MfsOS_Ptr = &gView;
    r.m.runningStyle = style;
    r.origin = origin;
    r.opacity = 1.0f;
    return r;
}

// Measures on the reference context, as the nodes do, so the two can be compared exactly. If
// nothing is stored, the -1 can't pass for a real width.
int32_t Width(const MFS_Style& style, const std::u16string& text) {
    int32_t width = -1;
    MFS_OS_MeasureTextWidth(nullptr, GCtx_Reference(), &style, text.data(), int32_t(text.size()), &width);
    return width;
}

// Leading is fetched because the call needs somewhere to put it, and is then dropped.
void FontMetrics(const MFS_Style& style, int32_t* ascent, int32_t* descent) {
    int32_t leading = 0;
    MFS_OS_GetFontMetrics(GCtx_Reference(), &style, ascent, descent, &leading);
}

// With a parent the node joins that tree and is disposed of with it. Without one it is a root that
// the caller must dispose of.
MFS_NodeStruct* Text(const std::u16string& s, MFS_NodeStruct* parent = nullptr) {
    return MFS_NewTextNode(s.data(), int32_t(s.size()), parent);
}

// An empty text has no buffer, so a null pointer is turned into an empty string here.
std::u16string TextOf(const MFS_NodeStruct* n) {
    int32_t length = 0;
    const UniChar* t = MFS_TextNode_GetText(n, &length);
    return t ? std::u16string(t, t + length) : std::u16string();
}

// Plain text through the kind's slot 13 (none writes nothing).
std::string Plain(MFS_NodeStruct* n, uint16_t flags = 0) {
    MFS_WriteOptions options{};
    options.flags = flags;
    const MFS_NodeKindTable* kind = MFS_KindOf(n);
    if (!kind->plainText) return std::string();
    // First a size pass with a null cursor, then the real write. The write must return the same
    // count and move the cursor by exactly that many bytes.
    const int32_t count = kind->plainText(n, nullptr, &options);
    std::string out(size_t(count), '\0');
    uint8_t* cursor = reinterpret_cast<uint8_t*>(out.data());
    EXPECT_EQ(kind->plainText(n, &cursor, &options), count);
    EXPECT_EQ(cursor, reinterpret_cast<uint8_t*>(out.data()) + count);
    return out;
}

// A row for the tests: children left to right on one baseline.
int32_t RowTokenOffset(MFS_NodeStruct* n, MFS_NodeStruct* child) {
    // Adds the tokens of the children in front of the given one to the row's own start. In a row
    // at 0 holding "ab", "cd ef" and a symbol, the symbol starts at 2 + 5 = 7. A null child gives
    // the end of the row.
    int32_t offset = MFS_NodeTokenStart(n);
    for (MFS_NodeStruct* c = n->s.firstChild; c && c != child; c = c->s.nextSibling) offset += c->m.numTokens;
    return offset;
}
Bool RowMeasure(MFS_NodeStruct* n, MFS_MeasuringContext*) {
    // Built up in a local and stored at the end, so a second measuring starts from zero instead of
    // adding to the old result.
    MFS_NodeMetrics m{};
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) {
        // The width so far is this child's left edge, so it must be stored before the child's own
        // width is added. Children of 10 and 7 pixels stand at 0 and 10, and the row is 17 wide.
        c->p.originInParent = INT_Point{0, INT_Coord(m.nativePixelWidth)};
        m.nativePixelWidth += c->m.nativePixelWidth;
        m.pixelNativeAscent = std::max(m.pixelNativeAscent, c->m.pixelNativeAscent);
        m.pixelEffectiveAscent = std::max(m.pixelEffectiveAscent, c->m.pixelEffectiveAscent);
        m.pixelDescent = std::max(m.pixelDescent, c->m.pixelDescent);
        m.numTokens += c->m.numTokens;
    }
    n->m = m;
    return 1;
}
// Adds up the counts the children hold already. It doesn't recount them, so they have to be
// current first.
void RowRecount(MFS_NodeStruct* n) {
    n->m.numTokens = 0;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) n->m.numTokens += c->m.numTokens;
}

// Kinds and services are global, so each test starts and ends with them reset. The row here is a
// plain stand-alone one, enough to give the leaves siblings, token positions and a common
// baseline.
class LeafKinds : public ::testing::Test {
protected:
    void SetUp() override {
        MFS_ResetNodeKinds();
        MFS_SetServices(nullptr);
        MFS_RegisterTextKinds();
        MFS_NodeKindTable row{};
        row.measure = RowMeasure;
        row.walk = MFS_Container_Walk;
        row.childTokenOffset = RowTokenOffset;
        row.recountTokens = RowRecount;
        MFS_RegisterNodeKind(kMFSRow, &row);
        // A fatal failure in SetUp makes gtest skip the test body, so no test measures without a
        // reference context.
        ASSERT_NE(GCtx_Reference(), nullptr);
    }
    // Some tests install a services structure that lives on their own stack. Clearing it here
    // keeps its address from being used by a later test.
    void TearDown() override {
        MFS_ResetNodeKinds();
        MFS_SetServices(nullptr);
    }
    const MFS_Style times12 = Style("Times New Roman", 12);
};

// Declare it before the GCtxCurrentScope that uses it. Locals are destroyed in reverse order, so
// the scope then ends while the context still exists.
struct ImageGuard {
    GCtx* gc;
    explicit ImageGuard(int w, int h) : gc(GCtx_NewImageContext(w, h)) {
        // The background must be opaque white, because IsInk takes whatever is darker than white
        // for something drawn.
        GCtx_SetFillRGB(gc, 1, 1, 1, 1);
        GCtx_FillRect(gc, 0, 0, w, h);
    }
    ~ImageGuard() { GCtx_Dispose(gc); }
};

// One channel below 200 is enough, so coloured ink counts too, while the faintest edge pixels of
// smoothed glyphs don't. A pixel that can't be read counts as blank.
bool IsInk(const GCtx* gc, int x, int y) {
    uint8_t p[4];
    return GCtx_ReadPixel(gc, x, y, p) && (p[0] < 200 || p[1] < 200 || p[2] < 200);
}

// Ink inside and outside [left, right) x [top, bottom).
std::pair<int, int> CountInk(const GCtx* gc, int left, int top, int right, int bottom) {
    // Every pixel of the image is visited, so ink far away from the box is counted as outside too.
    // Right and bottom are exclusive: a box from 10 to 60 ends with pixel 59.
    int inside = 0, outside = 0;
    for (int y = 0; y < GCtx_ImageHeight(gc); ++y)
        for (int x = 0; x < GCtx_ImageWidth(gc); ++x)
            if (IsInk(gc, x, y)) (x >= left && x < right && y >= top && y < bottom ? inside : outside)++;
    return {inside, outside};
}

// ---- Text metrics --------------------------------------------------------------------

TEST_F(LeafKinds, TextMeasuresWithTheBackEndsRunWidthAndFontMetrics) {
    struct Case {
        const char* family;
        int16_t size;
    } cases[] = {{"Times New Roman", 12}, {"Times New Roman", 24}, {"Arial", 12}, {"Arial", 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.size));
        const MFS_Style style = Style(c.family, c.size);
        QFont font;
        ASSERT_TRUE(MFS_OS_FontForStyle(&style, &font));
        // Built on the reference device's image, because Qt's metrics depend on the resolution of
        // the paint device.
        const QFontMetricsF qt(font, GCtx_Image(GCtx_Reference()));
        MFS_NodeStruct* n = Text(U("Hello"));
        const MFS_RenderingContext r = Context(style);
        MFS_Measure(n, &r);
        EXPECT_EQ(n->m.nativePixelWidth, Width(style, U("Hello")));
        // The cast cuts off the fraction, so the engine's widths and heights are truncated and not
        // rounded: 63.8 would be 63.
        EXPECT_EQ(n->m.nativePixelWidth, int32_t(qt.horizontalAdvance("Hello")));
        EXPECT_EQ(n->m.pixelNativeAscent, int32_t(qt.ascent()));
        EXPECT_EQ(n->m.pixelEffectiveAscent, int32_t(qt.ascent()));
        EXPECT_EQ(n->m.pixelDescent, int32_t(qt.descent()));
        EXPECT_EQ(n->m.extraPixelWidthIfRightmost, 0);
        EXPECT_EQ(n->m.numTokens, 5);
        EXPECT_EQ(n->s.metricsStatus, kMFSMetricsClean);
        MFS_DisposeNode(n);
    }
    // Twice the size is about twice the width.
    const int32_t w12 = Width(Style("Times New Roman", 12), U("Hello"));
    const int32_t w24 = Width(Style("Times New Roman", 24), U("Hello"));
    // Both widths are whole pixels, and doubling the smaller one doubles the fraction it lost,
    // which can come to nearly two pixels.
    EXPECT_NEAR(w24, 2 * w12, 2);
}

TEST_F(LeafKinds, ItalicAddsAnOverhangAndAnOverbarRaisesTheBox) {
    const MFS_Style italic = Style("Times New Roman", 24, true);
    int32_t ascent = 0, descent = 0;
    FontMetrics(italic, &ascent, &descent);
    MFS_NodeStruct* n = Text(U("f"));
    MFS_RenderingContext r = Context(italic);
    MFS_Measure(n, &r);
    // Whole-number division: an ascent of 21 gives 21 / 8 + 1 = 3 pixels. The extra is kept apart
    // from the width, since it matters only at the right end.
    EXPECT_EQ(n->m.extraPixelWidthIfRightmost, ascent / 8 + 1);

    MFS_Style barred = times12;
    barred.attr[kMFSStyleOverbar] = kMFSOverbarSegment;
    int32_t barAscent = 0, d = 0;
    FontMetrics(barred, &barAscent, &d);
    const int32_t plainAscent = barAscent;
    // Raises the ascent passed in to make room for the bar, so the value from the plain font has
    // to be saved before this call.
    MFS_OS_MeasureDecoration(GCtx_Reference(), &barred, Width(barred, U("f")), &barAscent);
    ASSERT_GT(barAscent, plainAscent);
    r = Context(barred);
    // The node is clean from the italic measuring. It must be dirty for the change of style to
    // take effect.
    MFS_MarkDirty(n);
    MFS_Measure(n, &r);
    // The bar changes just the effective ascent. The native ascent stays that of the characters.
    EXPECT_EQ(n->m.pixelNativeAscent, plainAscent);
    EXPECT_EQ(n->m.pixelEffectiveAscent, barAscent);
    MFS_DisposeNode(n);
}

TEST_F(LeafKinds, EveryKindCountsItsTokensWithoutMeasuring) {
    // Made outside the table so that its count can be seen before the recount: 0 at first, 1
    // after.
    MFS_NodeStruct* box = MFS_NewNode(kMFSClientBox, nullptr, nullptr);
    struct Case {
        MFS_NodeStruct* node;
        int32_t tokens;
    } cases[] = {
        {Text(U("Hello")), 5},
        {Text(std::u16string{u'a', 0xD835, 0xDC00}), 3},  // a surrogate pair spans its two units
        {Text(U("")), 0},
        {MFS_NewNode(kMFSEmpty, nullptr, nullptr), 0},
        {MFS_NewNode(kMFSSkippedMarkup, nullptr, nullptr), 0},
        {MFS_NewSymbolNode(112, nullptr), 1},
        {MFS_NewNode(kMFSChoice, nullptr, nullptr), 1},
        {box, 1},
    };
    EXPECT_EQ(box->m.numTokens, 0);  // a client box spans its token once measured
    for (const Case& c : cases) {
        ASSERT_NE(c.node, nullptr);
        // No measuring has taken place, so the counts must come from the nodes' contents alone.
        // Texts count UTF-16 units, and a choice counts 1 even with nothing selected.
        MFS_RecountTokens(c.node);
        EXPECT_EQ(c.node->m.numTokens, c.tokens) << "kind " << c.node->s.type;
        MFS_DisposeNode(c.node);
    }
}

// ---- Hits and carets -------------------------------------------------------------------

TEST_F(LeafKinds, HitTestingFindsTheNearestCaretPosition) {
    const MFS_Style style = Style("Times New Roman", 24);
    const std::u16string hello = U("Hello");
    MFS_NodeStruct* n = Text(hello);
    const MFS_RenderingContext r = Context(style, INT_Point{40, 10});
    MFS_Measure(n, &r);
    for (int32_t k = 0; k < 5; ++k) {
        // Character k reaches from the width of the first k characters to that of the first k + 1,
        // both measured as whole runs and not added up glyph by glyph.
        const int32_t left = Width(style, hello.substr(0, size_t(k)));
        const int32_t right = Width(style, hello.substr(0, size_t(k) + 1));
        struct Probe {
            int32_t x;
            int32_t index;
        } probes[] = {{left + 1, k}, {(left + right) / 2 - 1, k}, {(left + right) / 2 + 2, k + 1}, {right - 1, k + 1}};
        for (const Probe& p : probes) {
            int32_t index = -1;
            Bool after = 0;
            // The origin is at x 10, so each probe is moved by 10. The height of 30 is ten pixels
            // above the baseline at 40.
            EXPECT_EQ(MFS_HitTest(n, &r, INT_Point{30, INT_Coord(10 + p.x)}, &index, &after), n);
            EXPECT_EQ(index, p.index) << "x " << p.x << " in character " << k;
        }
    }
    // Points beyond the text clamp to its ends.
    int32_t index = -1;
    // X 0 lies left of the origin at 10 and clamps to index 0, while 1000 clamps to 5, the
    // position after the last character.
    MFS_HitTest(n, &r, INT_Point{30, 0}, &index, nullptr);
    EXPECT_EQ(index, 0);
    MFS_HitTest(n, &r, INT_Point{30, 1000}, &index, nullptr);
    EXPECT_EQ(index, 5);
    MFS_DisposeNode(n);
}

TEST_F(LeafKinds, CaretLinesStandAtTheRunWidthShortenedAndLeanForItalic) {
    for (bool italic : {false, true}) {
        const MFS_Style style = Style("Times New Roman", 24, italic);
        MFS_NodeStruct* n = Text(U("Hello"));
        const MFS_RenderingContext r = Context(style, INT_Point{50, 20});
        MFS_Measure(n, &r);
        const int32_t top = 50 - n->m.pixelNativeAscent, bottom = 50 + n->m.pixelDescent;
        // The caret is one eighth shorter at the top and two eighths at the bottom. With an ascent
        // of 21 and a descent of 5, h is 26 / 8 = 3, so the line runs from top + 3 to bottom - 6.
        const int32_t h = (bottom - top) / 8;
        for (int32_t index : {0, 2, 4}) {
            INT_Point t{}, b{};
            MFS_GetCaretLine(n, &r, index, &t, &b);
            const int32_t x = 20 + Width(style, U("Hello").substr(0, size_t(index)));
            EXPECT_EQ(b.x, x);
            // In italic the upper end leans right by 2 * h while the lower end stays at the run
            // width, so with h = 3 it stands 6 pixels further right.
            EXPECT_EQ(t.x, italic ? x + 2 * h : x);
            EXPECT_EQ(t.y, top + h);
            EXPECT_EQ(b.y, bottom - 2 * h);
        }
        MFS_DisposeNode(n);
    }
}

TEST_F(LeafKinds, SurrogatePairsAreNeverSplit) {
    // Four UTF-16 units but three characters. Index 2 lies between the halves of the pair and is
    // the one position that must not come out.
    const std::u16string text{u'a', 0xD835, 0xDC00, u'b'};  // a, MATHEMATICAL BOLD CAPITAL A, b
    const MFS_Style style = Style("Times New Roman", 24);
    MFS_NodeStruct* n = Text(text);
    const MFS_RenderingContext r = Context(style);
    MFS_Measure(n, &r);
    ASSERT_EQ(n->m.numTokens, 4);
    // No hit lands between the two units.
    for (int32_t x = 0; x < n->m.nativePixelWidth; ++x) {
        int32_t index = -1;
        MFS_HitTest(n, &r, INT_Point{-2, INT_Coord(x)}, &index, nullptr);
        EXPECT_NE(index, 2) << "x " << x;
    }
    // A caret inside the pair stands before it.
    INT_Point t1{}, b1{}, t2{}, b2{};
    MFS_GetCaretLine(n, &r, 1, &t1, &b1);
    MFS_GetCaretLine(n, &r, 2, &t2, &b2);
    // Index 1 stands before the pair and index 2 inside it, so both must give the same horizontal
    // position.
    EXPECT_EQ(t1.x, t2.x);
    // Splitting inside the pair puts the boundary before it.
    MFS_NodeStruct* root = n;
    MFS_NodeStruct* leaf = nullptr;
    Bool atStart = 1;
    // The root goes in by address because the split can put a new row above the text, as it does
    // here: n was the root before and has a sibling afterwards. Asked for index 2, the split falls
    // at 1.
    EXPECT_EQ(MFS_SplitAtIndex(&root, 2, &r, &leaf, &atStart), 1);
    EXPECT_EQ(leaf, n);
    EXPECT_EQ(TextOf(n), U("a"));
    ASSERT_NE(n->s.nextSibling, nullptr);
    EXPECT_EQ(TextOf(n->s.nextSibling), (std::u16string{0xD835, 0xDC00, u'b'}));
    // Writing the two parts one after the other must give the whole text, with the pair as one
    // four-byte UTF-8 sequence. The literal is in two pieces because b would otherwise be read as
    // part of the hex escape.
    EXPECT_EQ(Plain(root->s.firstChild) + Plain(root->s.firstChild->s.nextSibling), "a\xF0\x9D\x90\x80" "b");
    MFS_DisposeNode(root);
}

// Outlives a single call, so it has to be cleared before each selection that is checked.
std::vector<INT_Rect> gSelectionRects;
// Takes the place of the fill, so the exact rectangles can be compared and no image is needed.
void RecordSelection(MFS_DrawingContext*, const INT_Rect* rect) { gSelectionRects.push_back(*rect); }

TEST_F(LeafKinds, ASelectionFillsThePartOfTheRunInsideIt) {
    // Only this one service is filled in, and the rest stay null. The structure is a local, and
    // TearDown uninstalls it.
    MFS_Services services{};
    services.fillSelectionRect = RecordSelection;
    MFS_SetServices(&services);
    const MFS_Style style = Style("Arial", 24);
    const std::u16string hello = U("Hello");
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    MFS_NodeStruct* text = Text(hello, row);
    // The return value isn't needed: the row owns the symbol from here on. It takes token 5, right
    // behind the five of "Hello".
    MFS_NewSymbolNode(112, row);
    const MFS_RenderingContext r = Context(style, INT_Point{50, 10});
    MFS_Measure(row, &r);
    // The range 4 to 6 covers the o and the symbol, and so gives one rectangle for each leaf.
    // Edges come from run widths plus the origin's 10. An empty range gives none.
    struct Case {
        int32_t start, end;
        std::vector<std::pair<int32_t, int32_t>> spans;  // left, right of each rectangle
    } cases[] = {
        {1, 3, {{10 + Width(style, U("H")), 10 + Width(style, U("H")) + Width(style, U("el"))}}},
        {4, 6, {{10 + Width(style, U("Hell")), 10 + Width(style, U("Hell")) + Width(style, U("o"))},
                {10 + text->m.nativePixelWidth, 10 + row->m.nativePixelWidth}}},
        {2, 2, {}},
    };
    for (const Case& c : cases) {
        gSelectionRects.clear();
        MFS_DrawSelection(row, &r, c.start, c.end, 0);
        ASSERT_EQ(gSelectionRects.size(), c.spans.size()) << c.start << ".." << c.end;
        for (size_t k = 0; k < c.spans.size(); ++k) {
            EXPECT_EQ(gSelectionRects[k].left, c.spans[k].first);
            EXPECT_EQ(gSelectionRects[k].right, c.spans[k].second);
            // The symbol's rectangle is held to the text's height as well, so a selection across
            // both leaves has one straight upper and lower edge.
            EXPECT_EQ(gSelectionRects[k].top, 50 - text->m.pixelEffectiveAscent);
            EXPECT_EQ(gSelectionRects[k].bottom, 50 + text->m.pixelDescent);
        }
    }
    MFS_DisposeNode(row);
}

// ---- Editing walks and line breaks -------------------------------------------------------

TEST_F(LeafKinds, InsertingIntoATextSplitsItAroundTheTree) {
    struct Case {
        // At 0 the text stays whole and no empty text may appear in front of the symbol. At 2 it
        // is divided into "ab" and "c".
        int32_t index;
        std::vector<std::u16string> texts;  // the row's texts afterwards, "!" for the symbol
    } cases[] = {
        {0, {U("!"), U("abc")}},
        {2, {U("ab"), U("!"), U("c")}},
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
        Text(U("abc"), row);
        MFS_NodeStruct* root = row;
        int32_t index = c.index;
        const MFS_RenderingContext r = Context(times12);
        // The symbol is made in the call and belongs to the tree afterwards. The index comes back
        // moved past it by its one token.
        ASSERT_TRUE(MFS_InsertTree(&root, &index, &r, MFS_NewSymbolNode(112, nullptr), 0));
        EXPECT_EQ(index, c.index + 1);
        std::vector<std::u16string> texts;
        // The split leaves a row inside the row until reintegration flattens it.
        std::vector<MFS_NodeStruct*> stack{root};
        while (!stack.empty()) {
            MFS_NodeStruct* n = stack.back();
            stack.pop_back();
            std::vector<MFS_NodeStruct*> children;
            for (MFS_NodeStruct* ch = n->s.firstChild; ch; ch = ch->s.nextSibling) children.push_back(ch);
            // Pushed from last to first, so the leftmost child is popped next and the texts are
            // collected in reading order.
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
            if (n->s.type == kMFSText) texts.push_back(TextOf(n));
            if (n->s.type == kMFSSymbol) texts.push_back(U("!"));
        }
        EXPECT_EQ(texts, c.texts) << "index " << c.index;
        // Three characters and the symbol, which shows that the counts were brought up to date all
        // the way to the root.
        EXPECT_EQ(root->m.numTokens, 4);
        MFS_DisposeNode(root);
    }
}

TEST_F(LeafKinds, LineBreaksFallAtSpaces) {
    const MFS_Style style = times12;
    const std::u16string text = U("one two three");
    const int32_t twoWords = Width(style, U("one two"));
    struct Case {
        // Set, the search wants the last space whose text still fits the width. Clear, it wants
        // the first space at which the text is at least that wide, so a width of -1 accepts the
        // first one.
        Bool late;
        int32_t width;
        bool breaks;
        std::u16string lineStart, rest;
    } cases[] = {
        {1, twoWords + 1, true, U("one two"), U("three")},  // the last space whose text fits
        {0, -1, true, U("one"), U("two three")},            // the first space
        {0, twoWords, true, U("one two"), U("three")},      // the first space at least that wide
        {1, 1, false, U(""), U("")},                         // nothing fits before any space
        {0, 100000, false, U(""), U("")},
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* n = Text(text);
        MFS_LineBreakState state{};
        state.m.MfsOS_Ptr = &gView;
        state.m.runningStyle = style;
        state.remainingWidth = c.width;
        state.latestBreak = c.late;
        EXPECT_EQ(bool(MFS_TextNode_BreakLine(n, &state)), c.breaks) << "width " << c.width;
        if (c.breaks) {
            // The space belongs to neither part and is handed back here, so that a caller joining
            // the lines again can restore it.
            EXPECT_EQ(state.removedChar, u' ');
            EXPECT_EQ(TextOf(state.lineStart), c.lineStart);
            EXPECT_EQ(TextOf(state.rest), c.rest);
        }
        MFS_DisposeNode(state.lineStart);
        MFS_DisposeNode(state.rest);
        // The break leaves the original node alone and puts new nodes in the state, so all three
        // have to be disposed of.
        MFS_DisposeNode(n);
    }
    // A space at the end leaves the typing-style marker as the rest.
    MFS_NodeStruct* n = Text(U("end "));
    MFS_LineBreakState state{};
    // With latestBreak left at 0, the width of -1 takes the first space, here the last character
    // of the text.
    state.remainingWidth = -1;
    ASSERT_TRUE(MFS_TextNode_BreakLine(n, &state));
    // Not an empty text node: an empty node carrying a marker in its reference value, by which
    // later code can tell it apart.
    EXPECT_EQ(state.rest->s.type, kMFSEmpty);
    EXPECT_EQ(state.rest->s.clientRefCon, reinterpret_cast<void*>(kMFSTypingStyleMarker));
    MFS_DisposeNode(state.lineStart);
    MFS_DisposeNode(state.rest);
    MFS_DisposeNode(n);
}

TEST_F(LeafKinds, WordRangesStopAtSpacesAndCrossAdjacentLeaves) {
    // "ab" "cd ef" "!" "gh": a word across two texts, a symbol inside a word.
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    Text(U("ab"), row);
    Text(U("cd ef"), row);
    // Takes token 7, between "cd ef" at 2 to 6 and "gh" at 8 and 9. The space is token 4, so the
    // second word starts at 5.
    MFS_NewSymbolNode(97, row);
    Text(U("gh"), row);
    const MFS_RenderingContext r = Context(times12);
    struct Case {
        int32_t index;
        Bool nextWord;
        int32_t start, end;
    } cases[] = {
        {0, 0, 0, 4},   // "abcd"
        {3, 0, 0, 4},
        {4, 0, 0, 4},   // on the space: the word before it
        {6, 0, 5, 10},  // "ef" + symbol + "gh"
        {7, 0, 5, 10},  // on the symbol
        {9, 0, 5, 10},
    };
    // The end is exclusive. The word from 5 to 10 spans tokens 5 to 9 over three leaves, and each
    // index inside it must give the same range.
    for (const Case& c : cases) {
        int32_t start = -1, end = -1;
        MFS_GetWordRange(row, &r, c.index, &start, &end, 0);
        EXPECT_EQ(start, c.start) << "index " << c.index;
        EXPECT_EQ(end, c.end) << "index " << c.index;
    }
    MFS_DisposeNode(row);
}

// ---- Symbols ---------------------------------------------------------------------------

TEST_F(LeafKinds, SymbolsMeasureThroughTheSymbolTable) {
    const MFS_Style style = Style("Times New Roman", 24);
    // The font's ascent is needed both as an input for the glyph's width and as the expected
    // height.
    int32_t ascent = 0, descent = 0;
    FontMetrics(style, &ascent, &descent);
    struct Case {
        uint32_t code;
        UniChar character;
        const char* utf8;
        Bool parentheses;
    } cases[] = {{112, 0x03C0, "\xCF\x80", 0}, {113, 0x03B8, "\xCE\xB8", 0}, {215, 0, nullptr, 1}, {176, 0x00B0, "\xC2\xB0", 0}};
    for (const Case& c : cases) {
        MFS_NodeStruct* n = MFS_NewSymbolNode(c.code, nullptr);
        ASSERT_NE(n, nullptr);
        const MFS_RenderingContext r = Context(style);
        MFS_Measure(n, &r);
        // The kind must pass the font's ascent on to the back end. A different height would give
        // another width for glyphs that scale with it.
        EXPECT_EQ(n->m.nativePixelWidth, MFS_OS_MeasureSpecialGlyph(GCtx_Reference(), &style, int32_t(c.code), ascent, 0));
        EXPECT_GT(n->m.nativePixelWidth, 0);
        // Height comes from the font and not from the glyph's own outline, so a symbol lines up
        // with the text beside it.
        EXPECT_EQ(n->m.pixelNativeAscent, ascent);
        EXPECT_EQ(n->m.pixelDescent, descent);
        EXPECT_EQ(n->m.numTokens, 1);
        EXPECT_EQ(MFS_NeedsParentheses(n), c.parentheses) << c.code;
        if (c.character) {
            EXPECT_EQ(MFS_OS_SymbolCharacter(int32_t(c.code)), c.character);
            EXPECT_EQ(Plain(n), c.utf8);
        }
        MFS_DisposeNode(n);
    }
}

TEST_F(LeafKinds, SymbolCodesPastTheTableAreRefused) {
    // Codes run from 0 to 259, so 260 is the first one refused. The largest value would be -1 if
    // it were taken as a signed number and could slip past an upper limit.
    for (uint32_t code : {260u, 1000u, 0xFFFFFFFFu}) {
        MFS_NodeStruct* parent = MFS_NewNode(kMFSRow, nullptr, nullptr);
        EXPECT_EQ(MFS_NewSymbolNode(code, parent), nullptr) << code;
        // A refused code must not leave a half-made node hanging in the parent.
        EXPECT_EQ(parent->s.firstChild, nullptr);
        MFS_DisposeNode(parent);
    }
    MFS_NodeStruct* n = MFS_NewSymbolNode(259, nullptr);
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(MFS_Symbol_SetCode(n, 260));
    // The refused 260 leaves the old code in place.
    EXPECT_EQ(reinterpret_cast<MFS_SymbolNode*>(n)->code, 259u);
    EXPECT_TRUE(MFS_Symbol_SetCode(n, 0));
    EXPECT_EQ(reinterpret_cast<MFS_SymbolNode*>(n)->code, 0u);
    // A code put into the node behind its back measures as nothing and draws nothing.
    reinterpret_cast<MFS_SymbolNode*>(n)->code = 0x7FFFFFFF;
    // Writing the field directly tells nobody, so the node has to be marked by hand before it is
    // measured.
    MFS_MarkDirty(n);
    const MFS_RenderingContext r = Context(times12);
    MFS_Measure(n, &r);
    EXPECT_EQ(n->m.nativePixelWidth, 0);
    // A code without an entry is written as a question mark instead of being looked up past the
    // end of the table.
    EXPECT_EQ(Plain(n), "?");
    MFS_DisposeNode(n);
}

TEST_F(LeafKinds, ShapeGlyphsAreAsWideAsTheAscentAndDrawInsideTheirBox) {
    const MFS_Style style = Style("Times New Roman", 36);
    for (uint32_t code : {256u, 258u}) {
        ImageGuard image(120, 80);
        // Makes the image the target for gView, the owner that Context puts into every rendering
        // context.
        GCtxCurrentScope scope(image.gc, &gView);
        MFS_NodeStruct* n = MFS_NewSymbolNode(code, nullptr);
        const MFS_RenderingContext r = Context(style, INT_Point{60, 30});
        MFS_Measure(n, &r);
        EXPECT_EQ(n->m.nativePixelWidth, n->m.pixelNativeAscent);
        MFS_Draw(n, &r, nullptr);
        // The box is the node's own: from x 30 for its width, and from the effective ascent above
        // the baseline at 60 to the descent below it. No ink at all may fall outside.
        const auto [inside, outside] = CountInk(image.gc, 30, 60 - n->m.pixelEffectiveAscent,
                                                30 + n->m.nativePixelWidth, 60 + n->m.pixelDescent);
        EXPECT_GT(inside, 10) << code;
        EXPECT_EQ(outside, 0) << code;
        MFS_DisposeNode(n);
    }
}

// ---- Choices -------------------------------------------------------------------------------

TEST_F(LeafKinds, AChoiceShowsItsSelectedAlternativeOrNothing) {
    MFS_NodeStruct* choice = MFS_NewNode(kMFSChoice, nullptr, nullptr);
    const std::u16string texts[] = {U("a"), U("bb"), U("ccc"), U("dddd"), U("eeeee"), U("ffffff")};
    // The result is the new alternative's number counted from 1, so 0 is free to mean failure.
    for (const auto& t : texts) EXPECT_GT(MFS_Choice_AddAlternative(choice, Text(t)), 0u);
    EXPECT_EQ(MFS_Choice_GetCount(choice), 6u);  // grew past the first 5 entries
    const MFS_RenderingContext r = Context(times12);
    struct Case {
        uint32_t select;
        int32_t width;  // -1: nothing shown
    } cases[] = {{0, -1}, {2, Width(times12, U("bb"))}, {6, Width(times12, U("ffffff"))}, {7, -1}, {1, Width(times12, U("a"))}};
    for (const Case& c : cases) {
        MFS_Choice_Select(choice, c.select);
        MFS_Measure(choice, &r);
        // Starts at a number that no case uses, so the 0 expected for nothing shown must have been
        // written by the call.
        uint32_t index = 99;
        MFS_NodeStruct* shown = MFS_Choice_GetSelected(choice, &index);
        // The token count doesn't depend on the selection, so positions in the rest of the tree
        // stay put when nothing is shown.
        EXPECT_EQ(choice->m.numTokens, 1);
        if (c.width < 0) {
            EXPECT_EQ(shown, nullptr);
            EXPECT_EQ(index, 0u);
            EXPECT_EQ(choice->m.nativePixelWidth, 0);
            EXPECT_EQ(choice->m.pixelEffectiveAscent, 0);
            EXPECT_EQ(choice->m.pixelDescent, 0);
        } else {
            EXPECT_EQ(index, c.select);
            EXPECT_EQ(TextOf(shown), texts[c.select - 1]);
            EXPECT_EQ(choice->m.nativePixelWidth, c.width);
            EXPECT_EQ(choice->m.pixelEffectiveAscent, shown->m.pixelEffectiveAscent);
            EXPECT_EQ(shown->s.parent, nullptr);  // alternatives stay roots
        }
    }
    MFS_DisposeNode(choice);
}

TEST_F(LeafKinds, SelectingAndChangingTheShownAlternativeMarkDirty) {
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    MFS_NodeStruct* choice = MFS_NewNode(kMFSChoice, row, nullptr);
    MFS_NodeStruct* first = Text(U("one"));
    MFS_NodeStruct* second = Text(U("two"));
    MFS_Choice_AddAlternative(choice, first);
    MFS_Choice_AddAlternative(choice, second);
    const MFS_RenderingContext r = Context(times12);
    MFS_Choice_Select(choice, 1);
    MFS_Measure(row, &r);
    // The checks below start from this clean state. Without it a missing dirty mark couldn't be
    // told from an old one.
    ASSERT_EQ(choice->s.metricsStatus, kMFSMetricsClean);

    // Must not dirty the tree, or repeating the current selection would cost a new measuring each
    // time.
    MFS_Choice_Select(choice, 1);  // no change
    EXPECT_EQ(choice->s.metricsStatus, kMFSMetricsClean);
    MFS_Choice_Select(choice, 2);
    EXPECT_EQ(choice->s.metricsStatus, kMFSMetricsDirty);
    // The choice itself is dirty, but the row above only notes that something below it is, so a
    // measuring can find its way down.
    EXPECT_EQ(row->s.metricsStatus, kMFSMetricsDescendantDirty);
    MFS_Measure(row, &r);
    EXPECT_EQ(row->m.nativePixelWidth, Width(times12, U("two")));

    // The owner changes an alternative in place and tells the choice.
    MFS_TextNode_SetString(first, U("three").c_str());
    MFS_Choice_PropagateDirty(choice, 1);  // not shown: nothing
    EXPECT_EQ(choice->s.metricsStatus, kMFSMetricsClean);
    MFS_TextNode_SetString(second, U("twenty").c_str());
    MFS_Choice_PropagateDirty(choice, 2);
    EXPECT_EQ(choice->s.metricsStatus, kMFSMetricsDirty);
    MFS_Measure(row, &r);
    EXPECT_EQ(row->m.nativePixelWidth, Width(times12, U("twenty")));

    // Removing an alternative clears the selection.
    MFS_Choice_RemoveAlternative(choice, 1);
    EXPECT_EQ(MFS_Choice_GetCount(choice), 1u);
    EXPECT_EQ(MFS_Choice_GetSelected(choice, nullptr), nullptr);
    EXPECT_EQ(choice->s.metricsStatus, kMFSMetricsDirty);
    MFS_Choice_RemoveAlternative(choice, 5);  // out of range: nothing
    EXPECT_EQ(MFS_Choice_GetCount(choice), 1u);
    MFS_DisposeNode(row);
}

TEST_F(LeafKinds, AChoiceDrawsOnlyItsShownAlternative) {
    const MFS_Style style = Style("Arial", 24);
    // With 0 selected the same choice has to leave the image blank, which shows that the ink in
    // the second round comes from the alternative.
    for (uint32_t select : {0u, 1u}) {
        ImageGuard image(120, 60);
        GCtxCurrentScope scope(image.gc, &gView);
        MFS_NodeStruct* choice = MFS_NewNode(kMFSChoice, nullptr, nullptr);
        MFS_Choice_AddAlternative(choice, Text(U("HH")));
        MFS_Choice_Select(choice, select);
        const MFS_RenderingContext r = Context(style, INT_Point{40, 10});
        MFS_Draw(choice, &r, nullptr);
        // A roomy box: 30 pixels above the baseline, 8 below, and 2 to the right for smoothed
        // edges. It is computed from the run's width and not from the node's own metrics.
        const auto [inside, outside] = CountInk(image.gc, 10, 40 - 30, 10 + Width(style, U("HH")) + 2, 40 + 8);
        EXPECT_EQ(inside > 20, select == 1);
        EXPECT_EQ(outside, 0);
        MFS_DisposeNode(choice);
    }
}

TEST_F(LeafKinds, AChoiceCopiedWithExpandedOverlinesBarsItsAlternatives) {
    // A plain number instead of a pointer. It needs more than 16 bits, so a copy that kept only
    // the low half would give 2.
    MFS_NodeStruct* choice = MFS_NewNode(kMFSChoice, nullptr, reinterpret_cast<void*>(intptr_t{0x10002}));
    MFS_Choice_AddAlternative(choice, Text(U("AB")));
    MFS_Choice_AddAlternative(choice, MFS_NewSymbolNode(112, nullptr));
    MFS_Choice_Select(choice, 2);
    // Each alternative is put under an overbar of its own, because the choice is not an ordinary
    // parent that a single bar could be laid around.
    MFS_NodeStruct* copy = MFS_CopyExpandingOverlines(choice, kMFSOverbarRay);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->s.clientRefCon, choice->s.clientRefCon);
    uint32_t index = 0;
    MFS_NodeStruct* shown = MFS_Choice_GetSelected(copy, &index);
    EXPECT_EQ(index, 2u);
    ASSERT_NE(shown, nullptr);
    // The selected number stays 2 while the node behind it is now the bar, with the copied symbol
    // as its child.
    EXPECT_EQ(shown->s.type, kMFSOverbar);
    EXPECT_EQ(reinterpret_cast<MFS_BracketNode*>(shown)->overbarShape, uint32_t(kMFSOverbarRay));
    ASSERT_NE(shown->s.firstChild, nullptr);
    EXPECT_EQ(shown->s.firstChild->s.type, kMFSSymbol);
    MFS_DisposeNode(copy);
    MFS_DisposeNode(choice);
}

// ---- Client and framed boxes -----------------------------------------------------------------

TEST_F(LeafKinds, ANewClientBoxMeasuresItsDefaultSizeAndDrawsASquare) {
    ImageGuard image(100, 100);
    GCtxCurrentScope scope(image.gc, &gView);
    MFS_NodeStruct* box = MFS_NewNode(kMFSClientBox, nullptr, nullptr);
    const MFS_RenderingContext r = Context(times12, INT_Point{70, 10});
    // No measuring comes before this, and the metrics checked next are the box's default ones.
    MFS_Draw(box, &r, nullptr);
    // The square is 50 pixels wide and the box 52, so two pixels stay clear on the right of it.
    EXPECT_EQ(box->m.nativePixelWidth, 52);
    EXPECT_EQ(box->m.pixelNativeAscent, 50);
    EXPECT_EQ(box->m.pixelEffectiveAscent, 50);
    EXPECT_EQ(box->m.pixelDescent, 0);
    EXPECT_EQ(box->m.numTokens, 1);
    // The square's outline from (10, 20) to (60, 70), its inside and outside clear.
    EXPECT_TRUE(IsInk(image.gc, 10, 45));
    EXPECT_TRUE(IsInk(image.gc, 59, 45));
    EXPECT_TRUE(IsInk(image.gc, 35, 20));
    EXPECT_TRUE(IsInk(image.gc, 35, 69));
    EXPECT_FALSE(IsInk(image.gc, 35, 45));
    EXPECT_FALSE(IsInk(image.gc, 35, 75));
    EXPECT_FALSE(IsInk(image.gc, 65, 45));
    EXPECT_EQ(Plain(box), "");  // no substitute
    // Edge flags and fixed metrics.
    int32_t offset = 0, ascent = 0;
    EXPECT_TRUE(MFS_KindOf(box)->edgeAscent(box, 1, &offset, &ascent));
    EXPECT_EQ(ascent, 50);
    // Switches off the text-like behaviour of edge 0 and leaves edge 1 as it was, so just one of
    // the two queries below may fail.
    MFS_ClientBox_SetEdgeTextLike(box, 0, 0);
    EXPECT_EQ(box->s.metricsStatus, kMFSMetricsDirty);
    EXPECT_FALSE(MFS_KindOf(box)->edgeAscent(box, 0, &offset, &ascent));
    EXPECT_TRUE(MFS_KindOf(box)->edgeAscent(box, 1, &offset, &ascent));
    // Width, ascent and descent in that order. After the next measuring they replace the default
    // 52, 50 and 0.
    MFS_ClientBox_SetFixedMetrics(box, 7, 8, 9);
    MFS_Measure(box, &r);
    EXPECT_EQ(box->m.nativePixelWidth, 7);
    EXPECT_EQ(box->m.pixelEffectiveAscent, 8);
    EXPECT_EQ(box->m.pixelDescent, 9);
    MFS_DisposeNode(box);
}

TEST_F(LeafKinds, AFramedBoxAddsItsMarginsAndKeepsAFrozenSize) {
    const MFS_Style style = Style("Arial", 12);
    MFS_NodeStruct* box = MFS_NewFramedBox(nullptr);
    MFS_NodeStruct* child = Text(U("12"), box);
    const MFS_RenderingContext r = Context(style);
    MFS_Measure(box, &r);
    // The margin is 5 pixels left and right and 3 above and below. The child is moved by 5 to the
    // right and not at all vertically, so box and content share one baseline.
    EXPECT_EQ(box->m.nativePixelWidth, child->m.nativePixelWidth + 10);
    EXPECT_EQ(box->m.pixelNativeAscent, child->m.pixelNativeAscent + 3);
    EXPECT_EQ(box->m.pixelEffectiveAscent, child->m.pixelEffectiveAscent + 3);
    EXPECT_EQ(box->m.pixelDescent, child->m.pixelDescent + 3);
    EXPECT_EQ(child->p.originInParent.x, 5);
    EXPECT_EQ(child->p.originInParent.y, 0);
    EXPECT_EQ(Plain(box), "12");

    MFS_FramedBoxSize size{};
    Bool frozen = 1;
    ASSERT_TRUE(MFS_FramedBox_GetFrozenSize(box, &size, &frozen));
    EXPECT_FALSE(frozen);
    // The size reported is that of the content without the margins, so it can be passed back to
    // freeze the box at what it has now.
    EXPECT_EQ(size.width, child->m.nativePixelWidth);
    // Ascent 20, descent 4, width 100. With the margins the box measures 100 + 10 = 110 wide, 20 +
    // 3 = 23 above the baseline and 4 + 3 = 7 below.
    const MFS_FramedBoxSize wide{20, 4, 100};
    MFS_FramedBox_FreezeSize(box, &wide);
    // Freezing makes the box dirty, and a dirty box has no size to report until it is measured
    // again.
    EXPECT_FALSE(MFS_FramedBox_GetFrozenSize(box, &size, &frozen));  // dirty
    // Longer content, to show that a frozen box keeps its size whatever is put inside.
    MFS_TextNode_SetString(child, U("123456").c_str());
    MFS_Measure(box, &r);
    EXPECT_EQ(box->m.nativePixelWidth, 110);
    EXPECT_EQ(box->m.pixelEffectiveAscent, 23);
    EXPECT_EQ(box->m.pixelNativeAscent, 23);
    EXPECT_EQ(box->m.pixelDescent, 7);
    ASSERT_TRUE(MFS_FramedBox_GetFrozenSize(box, &size, &frozen));
    EXPECT_TRUE(frozen);
    MFS_FramedBox_UnfreezeSize(box);
    // After unfreezing, the box has to be measured once more before it follows its content again.
    MFS_Measure(box, &r);
    EXPECT_EQ(box->m.nativePixelWidth, child->m.nativePixelWidth + 10);

    INT_Rect margins{};
    MFS_FramedBox_DefaultMargins(&margins);
    EXPECT_EQ(margins.top, 3);
    EXPECT_EQ(margins.left, 5);
    EXPECT_EQ(margins.bottom, 3);
    EXPECT_EQ(margins.right, 5);
    MFS_DisposeNode(box);
}

TEST_F(LeafKinds, AFramedBoxDrawsItsFrameAroundItsContent) {
    ImageGuard image(120, 60);
    GCtxCurrentScope scope(image.gc, &gView);
    MFS_NodeStruct* box = MFS_NewFramedBox(nullptr);
    Text(U("HH"), box);
    const MFS_RenderingContext r = Context(Style("Arial", 18), INT_Point{40, 10});
    MFS_Draw(box, &r, nullptr);
    // The frame is expected exactly on the border of the measured box, so the probes are taken
    // from the metrics and not from fixed pixels.
    const int32_t top = 40 - box->m.pixelNativeAscent, bottom = 40 + box->m.pixelDescent;
    const int32_t right = 10 + box->m.nativePixelWidth;
    EXPECT_TRUE(IsInk(image.gc, 10, (top + bottom) / 2));         // left edge
    EXPECT_TRUE(IsInk(image.gc, right - 1, (top + bottom) / 2));  // right edge
    EXPECT_TRUE(IsInk(image.gc, (10 + right) / 2, top));          // top edge
    // Two pixels in from the left edge and two above the baseline. The content starts 5 pixels in,
    // so this point lies between frame and text.
    EXPECT_FALSE(IsInk(image.gc, 12, 38));                        // the margin
    EXPECT_FALSE(IsInk(image.gc, right + 1, 30));                 // outside
    const auto [inside, outside] = CountInk(image.gc, 10, top, right, bottom);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    MFS_DisposeNode(box);
}

// ---- Empty texts and plain text ------------------------------------------------------------------

TEST_F(LeafKinds, EmptyTextsHaveTheFontsHeightAndNoWidth) {
    int32_t ascent = 0, descent = 0;
    FontMetrics(times12, &ascent, &descent);
    const uint32_t kinds[] = {kMFSText, kMFSEmpty, kMFSSkippedMarkup};
    for (uint32_t kind : kinds) {
        // An empty text is made through the text constructor. The other two kinds have no
        // characters to give and are made directly.
        MFS_NodeStruct* n = kind == kMFSText ? Text(U("")) : MFS_NewNode(kind, nullptr, nullptr);
        int32_t length = -1;
        // Null stands for no characters, and the length is set to 0 too, so a caller that looks
        // only at the length is also right.
        EXPECT_EQ(MFS_TextNode_GetText(n, &length), nullptr);
        EXPECT_EQ(length, 0);
        const MFS_RenderingContext r = Context(times12);
        MFS_Measure(n, &r);
        EXPECT_EQ(n->m.nativePixelWidth, 0) << kind;
        // The full height of the font without any width, so an empty place in a line keeps the
        // line's height and takes up no room.
        EXPECT_EQ(n->m.pixelNativeAscent, ascent);
        EXPECT_EQ(n->m.pixelDescent, descent);
        EXPECT_EQ(n->m.numTokens, 0);
        EXPECT_EQ(Plain(n), "");
        EXPECT_FALSE(MFS_NeedsParentheses(n));
        MFS_DisposeNode(n);
    }
}

TEST_F(LeafKinds, EachKindWritesItsPlainText) {
    MFS_NodeStruct* choice = MFS_NewNode(kMFSChoice, nullptr, nullptr);
    MFS_Choice_AddAlternative(choice, Text(U("xy")));
    // Copied before the selection is made. It holds the same alternative but shows none, and so
    // writes nothing.
    MFS_NodeStruct* unselected = MFS_CopyTree(choice);
    MFS_Choice_Select(choice, 1);
    MFS_NodeStruct* framed = MFS_NewFramedBox(nullptr);
    Text(U("5"), framed);
    const std::u16string dashed{u'a', 0x2013, u'b'};
    struct Case {
        MFS_NodeStruct* node;
        // The hyphen flag acts on the en dash U+2013 in texts and also on symbol 259. The name
        // flag replaces a symbol's character by its name, and the name's trailing space is kept,
        // as in "Angle ".
        uint16_t flags;
        std::string text;
    } cases[] = {
        {Text(dashed), 0, "a\xE2\x80\x93" "b"},
        {Text(dashed), kMFSWriteDashAsHyphen, "a-b"},
        {Text(U("é ü")), 0, "\xC3\xA9 \xC3\xBC"},
        {MFS_NewSymbolNode(259, nullptr), kMFSWriteDashAsHyphen, "-"},
        {MFS_NewSymbolNode(112, nullptr), kMFSWriteSymbolNames, "pi"},  // string list 22
        {MFS_NewSymbolNode(112, nullptr), 0, "\xCF\x80"},
        {MFS_NewSymbolNode(208, nullptr), kMFSWriteSymbolNames, "Angle "},
        {choice, 0, "xy"},
        {unselected, 0, ""},
        {framed, 0, "5"},
        {MFS_NewNode(kMFSClientBox, nullptr, nullptr), 0, ""},
        {MFS_NewNode(kMFSEmpty, nullptr, nullptr), 0, ""},
    };
    for (const Case& c : cases) {
        // Plain makes a size pass and a writing pass for each node, so every kind here is also
        // checked for giving the same count twice.
        EXPECT_EQ(Plain(c.node, c.flags), c.text) << "kind " << c.node->s.type;
        MFS_DisposeNode(c.node);
    }
}

// Plain text into trees and texts written with a tree in them, through all
// the real kinds.
class PlainTextTrees : public ::testing::Test {
protected:
    // Registers the engine's own row and stack in place of the simple row used above, as these
    // tests compare whole trees in markup.
    void SetUp() override { MFS_RegisterAllNodeKinds(); }
    void TearDown() override { MFS_ResetNodeKinds(); }
};

using template_kinds::Markup;

TEST_F(PlainTextTrees, PlainTextBecomesATextOrAStackOfLines) {
    struct Case {
        const char* text;
        // Set, each line break starts a new line of a stack. Clear, each break becomes one space,
        // so two breaks give two spaces and the result stays a single text.
        Bool keepLines;
        // How the bytes are decoded. The same é is the single byte 8E in Mac Roman and the two
        // bytes C3 A9 in UTF-8.
        int encoding;
        const char* markup;
    } cases[] = {
        {"one line", 1, kTextEncMacRoman, "<T8xone line>"},
        {"", 1, kTextEncMacRoman, "<T''>"},
        // Two letters with two LF between them: three rows, the middle one
        // an empty node; without keepLines two spaces.
        {"a\n\nb", 1, kTextEncMacRoman, "<VL<T1xa><0><T1xb>>"},
        {"a\n\nb", 0, kTextEncMacRoman, "<T4xa  b>"},
        // CR LF and LF CR are one break each; CR CR and LF LF are two.
        {"a\r\nb\n\rc", 1, kTextEncMacRoman, "<VL<T1xa><T1xb><T1xc>>"},
        {"a\r\nb\n\rc", 0, kTextEncMacRoman, "<T5xa b c>"},
        {"a\r\rb", 1, kTextEncMacRoman, "<VL<T1xa><0><T1xb>>"},
        // The last line is always a text node, even when it is empty; a
        // first empty line is an empty node.
        {"end\r", 1, kTextEncMacRoman, "<VL<T3xend><T''>>"},
        {"\nx", 1, kTextEncMacRoman, "<VL<0><T1xx>>"},
        // The bytes are decoded in the encoding.
        {"caf\x8e", 1, kTextEncMacRoman, "<T4xcaf\xc3\xa9>"},
        {"caf\xc3\xa9\n\xe2\x88\x9a", 1, kTextEncUTF8, "<VL<T4xcaf\xc3\xa9><T1x\xe2\x88\x9a>>"},
    };
    for (const Case& c : cases) {
        // The length is passed separately, so the text is taken by count and not up to a
        // terminator.
        MFS_NodeStruct* tree = MFS_NewFromPlainText(reinterpret_cast<const uint8_t*>(c.text),
                                                    int32_t(std::strlen(c.text)), c.keepLines, c.encoding);
        ASSERT_NE(tree, nullptr) << c.text;
        EXPECT_EQ(Markup(tree), c.markup) << c.text << " keep " << int(c.keepLines);
        MFS_DisposeNode(tree);
    }
    // A null pointer with a count and a negative count are both refused. This differs from the
    // empty text, which gives a real node.
    EXPECT_EQ(MFS_NewFromPlainText(nullptr, 3, 1, kTextEncUTF8), nullptr);
    EXPECT_EQ(MFS_NewFromPlainText(reinterpret_cast<const uint8_t*>("ab"), -1, 1, kTextEncUTF8), nullptr);
}

TEST_F(PlainTextTrees, PlainTextIntoATreeFailsWholeWhenMemoryRunsOut) {
    // Four lines, the third of them empty, so the stack, the texts and the empty node all have
    // their turn at failing.
    const char* text = "ab\ncd\n\nef";
    bool succeeded = false;
    for (long allowed = 0; allowed < 40 && !succeeded; ++allowed) {
        MFS_NodeStruct* tree;
        {
            // The failures end with this block, so writing the finished tree as markup isn't hit
            // by them.
            FailAllocations fail(allowed);
            tree = MFS_NewFromPlainText(reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)), 1,
                                        kTextEncUTF8);
        }
        if (!tree) continue;  // nothing half made is left behind (the leak check)
        succeeded = true;
        EXPECT_EQ(Markup(tree), "<VL<T2xab><T2xcd><0><T2xef>>");
        MFS_DisposeNode(tree);
    }
    // Without this the test would also pass if all 40 tries failed.
    EXPECT_TRUE(succeeded);
}

TEST_F(PlainTextTrees, WritingATextWithATreeInPlaceOfAPattern) {
    struct Case {
        const char* text;
        const char* pattern;
        uint16_t flags;
        const char* out;
    } cases[] = {
        {"Distance ^1 to B", "^1", 0, "<H<T9xDistance ><!70><T5x to B>>"},
        {"Distance ^1 to B", "^1", kMFSWriteQuoteTexts, "<H<T'Distance '><!70><T' to B'>>"},
        // Only the first occurrence; empty parts are left out.
        {"^1^1", "^1", 0, "<H<!70><T2x^1>>"},
        {"x^1", "^1", 0, "<H<T1xx><!70>>"},
        {"^1", "^1", 0, "<H<!70>>"},
        // Without an occurrence (or a pattern) the node as it is.
        {"no mark", "^1", 0, "<T7xno mark>"},
        {"no mark", "", 0, "<T7xno mark>"},
        // Plain text takes the tree's plain text.
        {"r^1 = 2", "^1", kMFSWritePlainText, "r\xcf\x80 = 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MFS_NodeStruct* parent = MFS_NewNode(kMFSRow, nullptr, nullptr);
        MFS_NodeStruct* tree = MFS_NewSymbolNode(112, parent);  // the tree stays where it is: in its row
        MFS_NodeStruct* sibling = Text(U("s"), parent);
        MFS_NodeStruct* node = Text(U(c.text));
        // Kept for comparison at the end: the text is written with a tree in it, but the node
        // itself must not change.
        const std::string unchanged = Markup(node);
        const std::u16string pattern = U(c.pattern);
        MFS_WriteOptions options{nullptr, nullptr, c.flags, kTextEncUTF8};
        // The size pass already has to write the foreign tree as if it were inside the text. Its
        // links must be intact again before the second pass runs.
        const int32_t count = MFS_TextNode_WriteReplacing(node, pattern.c_str(), tree, nullptr, &options);
        std::string out(size_t(count), '\0');
        uint8_t* cursor = reinterpret_cast<uint8_t*>(out.data());
        EXPECT_EQ(MFS_TextNode_WriteReplacing(node, pattern.c_str(), tree, &cursor, &options), count);
        EXPECT_EQ(cursor, reinterpret_cast<uint8_t*>(out.data()) + count);
        EXPECT_EQ(out, c.out);
        // The tree is borrowed and not taken over. It must still hang in its own row with the same
        // sibling, which is also why disposing of that row is enough to free it.
        EXPECT_EQ(tree->s.parent, parent);
        EXPECT_EQ(tree->s.nextSibling, sibling);
        EXPECT_EQ(Markup(node), unchanged);
        MFS_DisposeNode(node);
        MFS_DisposeNode(parent);
    }
    // UTF-16 output advances the cursor by units.
    MFS_NodeStruct* node = Text(U("a^1b"));
    MFS_NodeStruct* tree = MFS_NewSymbolNode(112, nullptr);
    const std::u16string pattern = U("^1");
    std::u16string out(64, u'\0');
    uint8_t* cursor = reinterpret_cast<uint8_t*>(out.data());
    // With null options the output is UTF-16 markup. The result is 20 units, so the cursor moves
    // by 40 bytes.
    const int32_t units = MFS_TextNode_WriteReplacing(node, pattern.c_str(), tree, &cursor, nullptr);
    out.resize(size_t(units));
    EXPECT_EQ(testing_support::Utf8(out), "<H<T1xa><!70><T1xb>>");
    EXPECT_EQ(cursor, reinterpret_cast<uint8_t*>(out.data()) + 2 * size_t(units));
    MFS_DisposeNode(node);
    MFS_DisposeNode(tree);
}

// ---- Text buffers, copies and disposal -------------------------------------------------------

TEST_F(LeafKinds, SettingTextKeepsTheOldTextWhenMemoryRunsOut) {
    MFS_NodeStruct* n = MFS_NewTextNodeFromBytes(reinterpret_cast<const uint8_t*>("\xE9t\xE9"), 3, nullptr);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(TextOf(n), U("été"));
    // The capacity is the length plus 17 spare units, here 20. The numbers below depend on it.
    EXPECT_EQ(reinterpret_cast<MFS_TextNode*>(n)->capacity, 3 + 17);
    const MFS_RenderingContext r = Context(times12);
    MFS_Measure(n, &r);
    // The same characters again change nothing.
    EXPECT_TRUE(MFS_TextNode_SetCString(n, "\xE9t\xE9"));
    // Equal characters must not dirty the node, or setting an unchanged text would force a new
    // measuring.
    EXPECT_EQ(n->s.metricsStatus, kMFSMetricsClean);
    {
        FailAllocations fail(0);
        // Fails although five characters would fit into the capacity of 20: setting a text needs
        // memory of its own, and the old text has to survive its absence.
        EXPECT_FALSE(MFS_TextNode_SetCString(n, "other"));
        // 3 + 40 units are more than the 20 there are, so this one has to grow the buffer.
        EXPECT_FALSE(MFS_TextNode_AppendText(n, U(std::string(40, 'x').c_str()).data(), 40));
    }
    EXPECT_EQ(TextOf(n), U("été"));
    EXPECT_EQ(n->s.metricsStatus, kMFSMetricsClean);
    // Appending within the capacity needs no memory; beyond it regrows to length + count + 17.
    {
        FailAllocations fail(0);
        // 3 + 2 = 5 fits into 20, so this works while allocations fail.
        EXPECT_TRUE(MFS_TextNode_AppendText(n, U("ab").data(), 2));
    }
    EXPECT_EQ(TextOf(n), U("étéab"));
    EXPECT_EQ(n->s.metricsStatus, kMFSMetricsDirty);
    const std::u16string more = U("0123456789012345678901234567890");
    EXPECT_TRUE(MFS_TextNode_AppendText(n, more.data(), int32_t(more.size())));
    // 5 + 31 = 36 units no longer fit into 20, so the buffer grows to 36 + 17 = 53.
    EXPECT_EQ(reinterpret_cast<MFS_TextNode*>(n)->capacity, 5 + int32_t(more.size()) + 17);
    EXPECT_EQ(TextOf(n), U("étéab") + more);
    EXPECT_EQ(MFS_NewTextNode(nullptr, -1, nullptr), nullptr);
    MFS_DisposeNode(n);
}

Bool gCopyProcCalls = 0;
int gDisposeProcCalls = 0;
// Leaves a mark in the new node, so the test can tell that the procedure ran on the copy and that
// its change was kept.
Bool CountingCopy(MFS_NodeStruct* newNode, const MFS_NodeStruct*) {
    ++gCopyProcCalls;
    reinterpret_cast<MFS_ClientBoxNode*>(newNode)->clientData[0] = 0x77;
    return 1;
}
void CountingDispose(MFS_NodeStruct*) { ++gDisposeProcCalls; }

TEST_F(LeafKinds, CopiesCarryEachKindsDataAndDisposalFreesIt) {
    MFS_NodeStruct* choice = MFS_NewNode(kMFSChoice, nullptr, reinterpret_cast<void*>(intptr_t{5}));
    MFS_Choice_AddAlternative(choice, Text(U("left")));
    MFS_Choice_AddAlternative(choice, MFS_NewSymbolNode(113, nullptr));
    MFS_Choice_Select(choice, 2);
    MFS_NodeStruct* box = MFS_NewNode(kMFSClientBox, nullptr, nullptr);
    // The dispose procedure comes first and the copy procedure second. The copy carries both on,
    // as the count of disposals at the end shows.
    MFS_ClientBox_SetDisposeAndCopyProcs(box, CountingDispose, CountingCopy);
    reinterpret_cast<MFS_ClientBoxNode*>(box)->clientData[1] = 0x55;
    MFS_NodeStruct* text = Text(U("copy me"));
    MFS_NodeStruct* symbol = MFS_NewSymbolNode(208, nullptr);

    // The counters are global, so they are cleared just before the copies. The end count then
    // covers this test's disposals only.
    gCopyProcCalls = 0;
    gDisposeProcCalls = 0;
    MFS_NodeStruct* textCopy = MFS_CopyTree(text);
    ASSERT_NE(textCopy, nullptr);
    EXPECT_EQ(TextOf(textCopy), U("copy me"));
    // Each text needs its own buffer. Shared, it would be freed twice, and a change to one node
    // would show in the other.
    EXPECT_NE(reinterpret_cast<MFS_TextNode*>(textCopy)->text, reinterpret_cast<MFS_TextNode*>(text)->text);
    MFS_NodeStruct* symbolCopy = MFS_CopyTree(symbol);
    EXPECT_EQ(reinterpret_cast<MFS_SymbolNode*>(symbolCopy)->code, 208u);
    MFS_NodeStruct* choiceCopy = MFS_CopyTree(choice);
    ASSERT_NE(choiceCopy, nullptr);
    EXPECT_EQ(choiceCopy->s.clientRefCon, choice->s.clientRefCon);
    EXPECT_EQ(MFS_Choice_GetCount(choiceCopy), 2u);
    uint32_t index = 0;
    MFS_NodeStruct* shown = MFS_Choice_GetSelected(choiceCopy, &index);
    EXPECT_EQ(index, 2u);
    // Alternatives are copied and not shared, so each choice can dispose of its own.
    EXPECT_NE(shown, MFS_Choice_GetSelected(choice, nullptr));
    EXPECT_EQ(reinterpret_cast<MFS_SymbolNode*>(shown)->code, 113u);
    MFS_NodeStruct* boxCopy = MFS_CopyTree(box);
    ASSERT_NE(boxCopy, nullptr);
    EXPECT_EQ(gCopyProcCalls, 1);
    // The mark set by the procedure and the byte set on the original are both there, so the copied
    // data didn't overwrite what the procedure wrote.
    EXPECT_EQ(reinterpret_cast<MFS_ClientBoxNode*>(boxCopy)->clientData[0], 0x77);
    EXPECT_EQ(reinterpret_cast<MFS_ClientBoxNode*>(boxCopy)->clientData[1], 0x55);
    EXPECT_EQ(boxCopy->m.nativePixelWidth, 52);

    // Every allocation of a choice copy failing in turn leaves nothing behind.
    for (long allowed = 0; allowed < 6; ++allowed) {
        FailAllocations fail(allowed);
        MFS_NodeStruct* partial = MFS_CopyTree(choice);
        // A copy is either complete or null. With enough allocations allowed it succeeds, and then
        // it must have both alternatives.
        if (partial) {
            EXPECT_EQ(MFS_Choice_GetCount(partial), 2u);
            MFS_DisposeNode(partial);
        }
    }
    {
        FailAllocations fail(0);
        EXPECT_EQ(MFS_CopyTree(text), nullptr);
        MFS_NodeStruct* tree = nullptr;
        EXPECT_EQ(MFS_Choice_AddAlternative(nullptr, tree), 0u);
    }

    for (MFS_NodeStruct* n : {textCopy, symbolCopy, choiceCopy, boxCopy, text, symbol, choice, box}) MFS_DisposeNode(n);
    // One call for the box and one for its copy. Being called for the copy shows that the
    // procedure was carried over.
    EXPECT_EQ(gDisposeProcCalls, 2);
}

TEST_F(LeafKinds, AChoiceRefusesATreeItCannotOwn) {
    MFS_NodeStruct* choice = MFS_NewNode(kMFSChoice, nullptr, nullptr);
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    MFS_NodeStruct* child = Text(U("x"), row);
    // A tree with a parent is refused, because the row would dispose of it as well.
    EXPECT_EQ(MFS_Choice_AddAlternative(choice, child), 0u);  // has a parent
    EXPECT_EQ(MFS_Choice_AddAlternative(choice, nullptr), 0u);
    // Fills the first five entries exactly, so the next alternative is the one that needs the list
    // to grow.
    for (int k = 0; k < 5; ++k) ASSERT_EQ(MFS_Choice_AddAlternative(choice, Text(U("a"))), uint32_t(k + 1));
    MFS_NodeStruct* sixth = Text(U("b"));
    {
        FailAllocations fail(0);  // the growth past 5 entries fails
        EXPECT_EQ(MFS_Choice_AddAlternative(choice, sixth), 0u);
    }
    EXPECT_EQ(MFS_Choice_GetCount(choice), 5u);
    // A refused tree still belongs to the caller, so the same node can be offered again once there
    // is memory.
    EXPECT_EQ(MFS_Choice_AddAlternative(choice, sixth), 6u);
    MFS_DisposeNode(row);
    MFS_DisposeNode(choice);
}

}  // namespace

// ---- The back end's services ----------------------------------------------------------------

namespace {

// A kind that draws a block in whatever colour the context holds.
void DrawBlockInCurrentColour(MFS_NodeStruct*, MFS_DrawingContext* dc) {
    // Covers pixels 10 to 29 each way and sets no colour itself, so the pixel read at (20, 20)
    // shows what the services had set.
    GCtx_FillRect(MFS_OS_ContextFor(dc->r.m.MfsOS_Ptr, 0), 10, 10, 20, 20);
}

// With the back end's services installed, a kind's drawing starts in the
// running style's colour and the context gets its own colour back after.
TEST_F(LeafKinds, InstalledServicesStartDrawingInTheRunningColourAndRestoreTheContext) {
    MFS_NodeKindTable block{};
    block.draw = DrawBlockInCurrentColour;
    // Replaces the ordinary empty kind for this test. Only draw is filled in, and TearDown removes
    // it again.
    MFS_RegisterNodeKind(kMFSEmpty, &block);
    MFS_OS_InstallServices();
    MFS_Style red = Style("Arial", 12);
    // Colour channels have 16 bits, so 0xFFFF is full red.
    const RGBColorStruct pure{0xFFFF, 0, 0};
    MFS_Style_SetColor(&pure, &red);
    ImageGuard image(40, 40);
    GCtxCurrentScope scope(image.gc, &gView);
    // Blue has nothing in common with the style's red, so the pixel tells which colour was used
    // and the fill read at the end tells whether it was put back.
    GCtx_SetFillRGB(image.gc, 0, 0, 1, 1);
    MFS_NodeStruct* n = MFS_NewNode(kMFSEmpty, nullptr, nullptr);
    ASSERT_NE(n, nullptr);
    // The block has no measure function, so the node is declared clean by hand and drawing can go
    // straight ahead.
    n->s.metricsStatus = kMFSMetricsClean;
    const MFS_RenderingContext r = Context(red);
    const int32_t depth = GCtx_SavedStateCount(image.gc);
    MFS_Draw(n, &r, nullptr);
    // Each state saved for the drawing must have been restored, otherwise the context would pile
    // up one more with each draw.
    EXPECT_EQ(GCtx_SavedStateCount(image.gc), depth);
    uint8_t p[4];
    ASSERT_TRUE(GCtx_ReadPixel(image.gc, 20, 20, p));
    // Loose limits, so that a colour conversion on the way can't fail the test, yet red and blue
    // can't be confused.
    EXPECT_GT(p[0], 200);
    EXPECT_LT(p[2], 60);
    double fill[4];
    GCtx_GetFillRGB(image.gc, fill);
    EXPECT_EQ(fill[0], 0.0);
    EXPECT_EQ(fill[2], 1.0);
    MFS_DisposeNode(n);
}

}  // namespace
