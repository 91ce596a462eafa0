// The formula boxes: brackets, root sign, overbar, fraction and scripts, laid
// out around test leaves of fixed metrics and the bracket measures of the
// typesetting back end on the reference device; drawing by chosen pixels;
// tokens, walks, hit tests, "?" slots, copies and disposal.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/mem.h"
#include "engine/mfs/mfs_kinds.h"
#include "platform/fontregistry.h"
#include "platform/gctx.h"
#include "platform/mfsos.h"
#include "tests/engine/mfs/test_kinds.h"
#include "tests/support/test_support.h"

using namespace test_kinds;
using testing_support::FailAllocations;

namespace {

// ---- A text kind for the "?" slots: 6 pixels a character, ascent 9, descent 3 ----

MFS_TextNode* Text(MFS_NodeStruct* n) { return reinterpret_cast<MFS_TextNode*>(n); }

// Width depends only on the number of characters, not on the style, so expected positions can be
// worked out by hand: "ab" is 12 pixels wide. Each character is one token.
Bool TextMeasure(MFS_NodeStruct* n, MFS_MeasuringContext*) {
    MFS_NodeMetrics m{};
    m.nativePixelWidth = 6 * Text(n)->length;
    m.pixelNativeAscent = m.pixelEffectiveAscent = 9;
    m.pixelDescent = 3;
    m.numTokens = Text(n)->length;
    return MFS_FormulaBox_StoreMetrics(n, &m);
}
// Each text node owns its character buffer. TextCopy allocates a new one for that reason; a shared
// pointer would be freed twice.
void TextDispose(MFS_NodeStruct* n) { Mem_Free(Text(n)->text); }
// Must give the same count as TextMeasure, because token positions are used both before and after
// a layout.
void TextRecount(MFS_NodeStruct* n) { n->m.numTokens = Text(n)->length; }
// Returns 0 only when memory runs out. A source without a buffer has nothing to copy and counts as
// success.
Bool TextCopy(MFS_NodeStruct* to, const MFS_NodeStruct* from) {
    const MFS_TextNode* f = reinterpret_cast<const MFS_TextNode*>(from);
    if (!f->text) return 1;
    // One zero unit more than the text, which makes the capacity length + 1 and lets an empty text
    // still have a buffer.
    auto* chars = static_cast<UniChar*>(Mem_Allocate(sizeof(UniChar) * (f->length + 1), kMemZeroFill));
    if (!chars) return 0;
    std::memcpy(chars, f->text, sizeof(UniChar) * f->length);
    // The target is filled in only after the allocation has succeeded, so a failed copy leaves no
    // pointer or length behind for disposal to trip over.
    Text(to)->text = chars;
    Text(to)->length = f->length;
    Text(to)->capacity = f->length + 1;
    return 1;
}
// Serves both passes of PlainText: without a cursor it only reports the length, with one it also
// writes and moves the cursor on. Each unit is cut to one byte, which suits the ASCII strings of
// these tests.
int32_t TextPlain(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions*) {
    const MFS_TextNode* t = Text(n);
    for (int32_t i = 0; cursor && *cursor && i < t->length; ++i) *(*cursor)++ = static_cast<uint8_t>(t->text[i]);
    return t->length;
}
// Acts only when a line is being split. A text is never cut in the middle: it goes whole to one
// side, after the split if the split lies at its first token and before it otherwise. A failure
// leaves the walk through the recovery frame, as there is no return value to carry it.
void TextWalk(MFS_NodeStruct* n, MFS_WalkState* state) {
    if (state->mode == kMFSWalkSplitLine &&
        !MFS_SplitWholeNode(n, state, state->rangeStart != state->tokenCounter))
        MFS_JumpToFrame(state->frame, kMFSFrameFailed);
}
// Stands in for the row's own answer, so that a test can see which boxes pass on what their first
// part says.
Bool RowNeedsParentheses(MFS_NodeStruct*) { return 1; }

// Builds the text node directly, without the editing calls. The parent may be null, which gives a
// tree of its own ready for insertion.
MFS_NodeStruct* NewText(MFS_NodeStruct* parent, const char* s) {
    MFS_NodeStruct* n = MFS_NewNode(kMFSText, parent, nullptr);
    const int32_t length = static_cast<int32_t>(std::strlen(s));
    auto* chars = static_cast<UniChar*>(Mem_Allocate(sizeof(UniChar) * (length + 1), kMemZeroFill));
    for (int32_t i = 0; i < length; ++i) chars[i] = static_cast<UniChar>(s[i]);
    Text(n)->text = chars;
    Text(n)->length = length;
    Text(n)->capacity = length + 1;
    return n;
}

std::string TextOf(const MFS_NodeStruct* n) {
    const MFS_TextNode* t = reinterpret_cast<const MFS_TextNode*>(n);
    std::string s;
    for (int32_t i = 0; i < t->length; ++i) s.push_back(static_cast<char>(t->text[i]));
    return s;
}

// Runs the length pass and the writing pass and checks that they agree, both in the returned value
// and in how far the cursor moved.
std::string PlainText(MFS_NodeStruct* n) {
    const int32_t length = MFS_KindOf(n)->plainText(n, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    uint8_t* cursor = reinterpret_cast<uint8_t*>(out.data());
    EXPECT_EQ(MFS_KindOf(n)->plainText(n, &cursor, nullptr), length);
    EXPECT_EQ(cursor, reinterpret_cast<uint8_t*>(out.data()) + length);
    return out;
}

MFS_Style TimesStyle(int16_t size) {
    MFS_Style s;
    // Every attribute gets a definite value first, so nothing in the running style is left unset;
    // the lines below then change just the ones that matter.
    MFS_Style_Fill(&s, kMFSStyleOff);
    s.attr[kMFSStyleFont] = FontRegistry_PlatformFontIDFromName("Times New Roman");
    s.attr[kMFSStyleSize] = size;
    // Reduction level 0 means full size. Scripts are measured one level down from here.
    s.attr[kMFSStyleReduction] = 0;
    // A pure colour lets the pixel test tell the running colour from black: red must be high and
    // green low.
    const RGBColorStruct red{0xFFFF, 0, 0};
    MFS_Style_SetColor(&red, &s);
    return s;
}

// Shared setting of the formula box tests: the box kinds under test, a simple text kind and a
// context at 12 points. Tests change the context freely, since googletest builds a new fixture
// object for each one.
class MfsMath : public ::testing::Test {
protected:
    void SetUp() override {
        MFS_RegisterFormulaBoxKinds();
        // Starts from an empty table, so the text kind has just the handlers assigned below.
        MFS_NodeKindTable text{};
        text.measure = TextMeasure;
        text.dispose = TextDispose;
        text.recountTokens = TextRecount;
        text.copy = TextCopy;
        text.plainText = TextPlain;
        text.walk = TextWalk;
        MFS_RegisterNodeKind(kMFSText, &text);
        context.m.runningStyle = TimesStyle(12);
        // Full opacity, as the pixel tests expect an alpha near the maximum wherever something was
        // drawn.
        context.opacity = 1.0f;
    }

    MFS_NodeStruct* Box(uint32_t kind, MFS_NodeStruct* parent = nullptr) {
        return MFS_NewNode(kind, parent, nullptr);
    }
    void Measure(MFS_NodeStruct* n) { MFS_Measure(n, &context); }

    // Constructed with the fixture and therefore before SetUp runs, so the registrations in SetUp
    // come on top of whatever it sets up.
    Kinds kinds;
    MFS_RenderingContext context{};
};

// Positions are relative to the parent's origin on its baseline, with y growing downwards: a
// numerator at y -5 has its baseline 5 pixels above that of the fraction.
int32_t X(const MFS_NodeStruct* n) { return n->p.originInParent.x; }
int32_t Y(const MFS_NodeStruct* n) { return n->p.originInParent.y; }

// ---- Fraction ---------------------------------------------------------------------

TEST_F(MfsMath, FractionPutsTheNumeratorAboveAndTheDenominatorBelowTheBar) {
    // Gap 3, inset 2; the bar is 1 pixel below 25 points, a twelfth of the
    // size from there.  Leaf widths are at 12 points (they scale with size).
    struct Case {
        // First row traced: the width is 30 + 2 * 2 (pad) + 2 * 2 (inset) = 38, which centres the
        // numerator at (38 - 20) / 2 = 9. Its baseline is 0 + 3 + 2 = 5 above, so the ascent is 5
        // + 8 = 13. The denominator's baseline is 1 + 3 + 9 = 13 below, so the descent is 13 + 3 =
        // 16.
        int16_t size;
        uint32_t nw, na, nd, dw, da, dd;
        int32_t bar, pad, width, ascent, descent, numX, numY, denX, denY;
    } cases[] = {
        {12, 20, 8, 2, 30, 9, 3, 1, 2, 38, 13, 16, 9, -5, 4, 13},
        {12, 70, 8, 2, 10, 9, 3, 1, 2, 78, 13, 16, 4, -5, 34, 13},     // w >= 64: pad w / 32 = 2
        {12, 10, 8, 2, 128, 9, 3, 1, 4, 140, 13, 16, 65, -5, 6, 13},   // pad 4
        {24, 20, 8, 2, 30, 9, 3, 1, 2, 68, 13, 16, 14, -5, 4, 13},     // 24 points: 1-pixel bar
        {36, 20, 8, 2, 30, 9, 3, 3, 2, 98, 14, 17, 19, -6, 4, 14},     // 36 points: 3 pixels
    };
    for (const Case& c : cases) {
        // Set before measuring, because the size decides both the bar and the leaf widths. At 36
        // points the leaves are 60 and 90 wide and the bar is 3, of which 3 / 2 = 1 pixel counts
        // above the baseline and 2 below.
        context.m.runningStyle = TimesStyle(c.size);
        MFS_NodeStruct* f = Box(kMFSFraction);
        MFS_NodeStruct* num = NewLeaf(f, c.nw, c.na, c.nd);
        MFS_NodeStruct* den = NewLeaf(f, c.dw, c.da, c.dd);
        Measure(f);
        const auto* fn = reinterpret_cast<MFS_FractionNode*>(f);
        EXPECT_EQ(static_cast<int32_t>(fn->barThickness), c.bar) << c.size << " " << c.nw;
        EXPECT_EQ(static_cast<int32_t>(fn->horizontalPad), c.pad) << c.nw;
        EXPECT_EQ(f->m.nativePixelWidth, c.width) << c.nw;
        EXPECT_EQ(f->m.pixelEffectiveAscent, c.ascent) << c.nw;
        EXPECT_EQ(f->m.pixelNativeAscent, c.ascent) << c.nw;
        EXPECT_EQ(f->m.pixelDescent, c.descent) << c.nw;
        // One token for each leaf and three positions of the fraction's own: before the numerator,
        // at the bar and after the denominator.
        EXPECT_EQ(f->m.numTokens, 5);
        EXPECT_EQ(X(num), c.numX) << c.nw;
        EXPECT_EQ(Y(num), c.numY) << c.nw;
        EXPECT_EQ(X(den), c.denX) << c.nw;
        EXPECT_EQ(Y(den), c.denY) << c.nw;
        // The numerator's box ends above the bar and the denominator's
        // starts below it.
        EXPECT_LT(Y(num) + num->m.pixelDescent, -(c.bar / 2));
        EXPECT_GT(Y(den) - den->m.pixelEffectiveAscent, c.bar - c.bar / 2);
        MFS_DisposeNode(f);
    }
}

TEST_F(MfsMath, FractionBarIsDrawnBetweenTheInsetsInTheRunningColour) {
    GCtx* gc = GCtx_NewImageContext(80, 60);
    ASSERT_NE(gc, nullptr);
    int view = 0;
    // Just the address of the local matters. The context and the scope below name the same view,
    // which ties the drawing to this image.
    context.m.MfsOS_Ptr = &view;
    // INT_Point takes y first: the baseline is at y 40 and the left edge at x 10.
    context.origin = INT_Point{40, 10};
    MFS_NodeStruct* f = Box(kMFSFraction);
    NewLeaf(f, 20, 8, 2);
    NewLeaf(f, 30, 9, 3);
    {
        // The image is the view's drawing context only inside this block; the pixels are read
        // after it has ended.
        GCtxCurrentScope scope(gc, &view);
        MFS_Draw(f, &context, nullptr);
    }
    // The probes rest on this width. The bar runs from 10 + 2 = 12 up to, but not including, 10 +
    // 38 - 2 = 46, and fills the single pixel row 40.
    ASSERT_EQ(f->m.nativePixelWidth, 38);
    struct Probe {
        int x, y;
        bool red;
    } probes[] = {{12, 40, true}, {29, 40, true}, {45, 40, true}, {11, 40, false},
                  {46, 40, false}, {29, 39, false}, {29, 41, false}};
    for (const Probe& p : probes) {
        uint8_t rgba[4];
        ASSERT_TRUE(GCtx_ReadPixel(gc, p.x, p.y, rgba));
        if (p.red) {
            // Wide margins leave room for smoothing and colour conversion, while pixels beside the
            // bar must be completely untouched.
            EXPECT_GT(rgba[0], 200) << p.x << "," << p.y;
            EXPECT_LT(rgba[1], 60) << p.x << "," << p.y;
            EXPECT_GT(rgba[3], 200) << p.x << "," << p.y;
        } else {
            EXPECT_EQ(rgba[3], 0) << p.x << "," << p.y;
        }
    }
    MFS_DisposeNode(f);
    GCtx_Dispose(gc);
}

// ---- Scripts ------------------------------------------------------------------------

TEST_F(MfsMath, ScriptsAreRaisedOrLoweredAndOneLevelSmaller) {
    // The script leaf is measured one reduction level down: 12 points
    // become 10, so its width is 10 / 12 of the stored one.
    struct Case {
        // Base metrics, then script metrics, then the results. The superscript's raise is the
        // largest of 3a / 7, the raise that brings its top level with the base's, and its own
        // descent. In the second row these are 60 / 7 = 8, 20 - 6 = 14 and 2, so it is 14. The
        // subscript takes the lower of two positions: in the last row 10 / 2 - 6 = -1 and -(8 - 2)
        // = -6 give -6.
        uint32_t kind;
        uint32_t bw, ba, bd, sw, sa, sd;
        int32_t raise, ascent, descent;
    } cases[] = {
        {kMFSSuperscript, 20, 10, 3, 12, 6, 2, 4, 10, 3},    // 3a/7
        {kMFSSuperscript, 20, 20, 4, 12, 6, 2, 14, 20, 4},   // the script's top reaches the base's
        {kMFSSuperscript, 20, 7, 2, 12, 12, 9, 9, 21, 2},    // at least the script's descent
        {kMFSSubscript, 20, 10, 3, 12, 6, 2, -1, 10, 3},     // top at half the base's ascent
        {kMFSSubscript, 20, 10, 8, 12, 6, 2, -6, 10, 8},     // bottoms aligned
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* n = Box(c.kind);
        MFS_NodeStruct* base = NewLeaf(n, c.bw, c.ba, c.bd);
        MFS_NodeStruct* script = NewLeaf(n, c.sw, c.sa, c.sd);
        Measure(n);
        // Builds the style a script should be measured with, to check the leaf's recorded size
        // against the style code as well as against the plain number 10.
        MFS_Style reduced = context.m.runningStyle;
        reduced.attr[kMFSStyleReduction] = 1;
        EXPECT_EQ(leafPointSize[script], MFS_Style_GetPointSize(&reduced));
        EXPECT_EQ(leafPointSize[script], 10);
        EXPECT_EQ(leafPointSize[base], 12);
        EXPECT_EQ(script->m.nativePixelWidth, 10);
        EXPECT_EQ(X(base), 0);
        EXPECT_EQ(Y(base), 0);
        EXPECT_EQ(X(script), 20);
        // A raise moves the script up, and up is negative y, hence the sign.
        EXPECT_EQ(Y(script), -c.raise) << c.kind << " " << c.ba;
        EXPECT_EQ(n->m.pixelEffectiveAscent, c.ascent) << c.kind << " " << c.ba;
        EXPECT_EQ(n->m.pixelDescent, c.descent) << c.kind << " " << c.ba;
        // 20 for the base and 12 * 10 / 12 = 10 for the reduced script, with no space between
        // them.
        EXPECT_EQ(n->m.nativePixelWidth, 30);
        // Scripts have two positions of their own, one between base and script and one after the
        // script. Unlike the fraction they have none before the first part.
        EXPECT_EQ(n->m.numTokens, 4);
        MFS_DisposeNode(n);
    }
}

TEST_F(MfsMath, AnEmptyScriptLeavesOnlyTheBase) {
    // The box sits in a row after another leaf, so the test can see that the base takes over the
    // box's place and not merely its parent.
    MFS_NodeStruct* row = NewRow(nullptr);
    NewLeaf(row, 5, 8, 2);
    MFS_NodeStruct* sub = Box(kMFSSubscript, row);
    MFS_NodeStruct* base = NewLeaf(sub, 10, 8, 2);
    MFS_NewNode(kMFSEmpty, sub, nullptr);
    // Reintegration may replace the root it is given, so its result is the tree to go on with.
    // Here the subscript goes and its base moves up into the row.
    MFS_NodeStruct* root = MFS_Reintegrate(row, nullptr);
    ASSERT_EQ(root, row);
    ASSERT_NE(row->s.firstChild->s.nextSibling, nullptr);
    EXPECT_EQ(row->s.firstChild->s.nextSibling, base);
    EXPECT_EQ(base->s.parent, row);
    EXPECT_EQ(base->s.nextSibling, nullptr);
    MFS_DisposeNode(root);

    // A script that is not empty stays.
    MFS_NodeStruct* sup = Box(kMFSSuperscript);
    NewLeaf(sup, 10, 8, 2);
    NewLeaf(sup, 10, 8, 2);
    EXPECT_EQ(MFS_Reintegrate(sup, nullptr), sup);
    MFS_DisposeNode(sup);
}

TEST_F(MfsMath, EqualStylesOfAllPartsAreHoistedAboveTheBox) {
    MFS_Style bold{};
    bold.attr[kMFSStyleWeight] = kMFSStyleOn;
    MFS_Style italic{};
    italic.attr[kMFSStyleSlant] = kMFSStyleOn;
    // The parts' styles move up only if both parts have one and the two are equal. A differing
    // second style or an unstyled second part keeps the box as the root.
    struct Case {
        uint32_t kind;
        bool secondStyled;
        const MFS_Style* second;
        bool hoisted;
    } cases[] = {
        {kMFSFraction, true, &bold, true},
        {kMFSFraction, true, &italic, false},
        {kMFSFraction, false, nullptr, false},
        {kMFSSuperscript, true, &bold, true},
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* box = Box(c.kind);
        NewLeaf(NewStyle(box, bold), 10, 8, 2);
        if (c.secondStyled)
            NewLeaf(NewStyle(box, *c.second), 10, 8, 2);
        else
            NewLeaf(box, 10, 8, 2);
        MFS_NodeStruct* root = MFS_Reintegrate(box, nullptr);
        if (c.hoisted) {
            // After hoisting, the style node is the new root and the box its child.
            ASSERT_EQ(root->s.type, kMFSStyleNode);
            EXPECT_TRUE(MFS_Style_Equal(&reinterpret_cast<MFS_StyleNode*>(root)->style, &bold));
            ASSERT_EQ(root->s.firstChild, box);
            // Test leaves are of the kind kMFSSymbol, so finding them directly under the box shows
            // that the inner style nodes are gone.
            EXPECT_EQ(box->s.firstChild->s.type, kMFSSymbol);
            EXPECT_EQ(box->s.firstChild->s.nextSibling->s.type, kMFSSymbol);
        } else {
            EXPECT_EQ(root, box);
        }
        // The style node may have become the top of the tree, so the returned root is disposed;
        // disposing the box would leave its new parent behind.
        MFS_DisposeNode(root);
    }
}

// ---- Brackets and the root sign -------------------------------------------------------

TEST_F(MfsMath, BracketsAroundOneLineUseTheFontsGlyphs) {
    // Expected widths are measured here with the same font and device that the layout uses, since
    // fixed numbers would depend on the installed font.
    GCtx* ref = GCtx_Reference();
    const MFS_Style* style = &context.m.runningStyle;
    int32_t fa = 0, fd = 0, leading = 0;
    MFS_OS_GetFontMetrics(ref, style, &fa, &fd, &leading);
    ASSERT_GT(fa, 0);
    struct Case {
        uint32_t kind;
        // Character codes of the opening and closing bracket, 40 and 41 for "(" and ")".
        int32_t open, close;
    } cases[] = {{kMFSParentheses, 40, 41}, {kMFSSquareBrackets, 91, 93}, {kMFSBraces, 123, 125}};
    for (const Case& c : cases) {
        // Both sides get the width of the wider glyph, so the content has equal room to its left
        // and right.
        const int32_t ow = std::max(MFS_OS_MeasureSpecialGlyph(ref, style, c.open, fa, 0),
                                    MFS_OS_MeasureSpecialGlyph(ref, style, c.close, fa, 0));
        ASSERT_GT(ow, 0);
        MFS_NodeStruct* b = Box(c.kind);
        // The content has exactly the font's ascent and descent, the height of one line, so
        // ordinary glyphs are enough and the box grows no taller.
        MFS_NodeStruct* content = NewLeaf(b, 20, static_cast<uint32_t>(fa), static_cast<uint32_t>(fd));
        Measure(b);
        const auto* bn = reinterpret_cast<MFS_BracketNode*>(b);
        // The tests of this section pin down three values: 0 for shapes drawn with strokes, 1 for
        // plain glyphs of the font, 2 for glyphs stretched to a height.
        EXPECT_EQ(bn->drawMethod, 1u) << c.kind;
        EXPECT_EQ(static_cast<int32_t>(bn->openWidth), ow) << c.kind;
        EXPECT_EQ(b->m.nativePixelWidth, 20 + 2 * ow) << c.kind;
        EXPECT_EQ(b->m.pixelEffectiveAscent, fa);
        EXPECT_EQ(b->m.pixelDescent, fd);
        EXPECT_EQ(X(content), ow);
        EXPECT_EQ(Y(content), 0);
        EXPECT_EQ(b->m.numTokens, 3);
        MFS_DisposeNode(b);
    }
}

TEST_F(MfsMath, BracketsAroundTallerContentStretchToIt) {
    GCtx* ref = GCtx_Reference();
    const MFS_Style* style = &context.m.runningStyle;
    struct Case {
        uint32_t kind;
        UniChar open, close;
    } cases[] = {{kMFSParentheses, u'(', u')'}, {kMFSSquareBrackets, u'[', u']'}, {kMFSBraces, u'{', u'}'}};
    for (const Case& c : cases) {
        // A fraction inside: 40 pixels high.
        MFS_NodeStruct* b = Box(c.kind);
        MFS_NodeStruct* f = Box(kMFSFraction, b);
        NewLeaf(f, 20, 10, 4);
        NewLeaf(f, 20, 10, 4);
        Measure(b);
        // Height is taken from the measured fraction, so the expected fence follows the fraction's
        // layout and does not repeat its numbers.
        const int32_t A = f->m.pixelEffectiveAscent, D = f->m.pixelDescent;
        int32_t ow = 0, cw = 0, top = 0, bottom = 0;
        // Returns the widths of both glyphs and how far they reach above and below the baseline
        // for the requested total height.
        MFS_OS_MeasureFenceGlyph(ref, style, c.open, c.close, A + D, &ow, &cw, &top, &bottom);
        ASSERT_GT(ow, 0);
        ASSERT_LT(top + bottom - (A + D), 1);  // the back end never overshoots the height
        const auto* bn = reinterpret_cast<MFS_BracketNode*>(b);
        EXPECT_EQ(bn->drawMethod, 2u);
        // The back end reports two separate widths; the box again reserves the larger one on both
        // sides.
        EXPECT_EQ(static_cast<int32_t>(bn->openWidth), std::max(ow, cw));
        EXPECT_EQ(static_cast<int32_t>(bn->fenceTop), top);
        EXPECT_EQ(static_cast<int32_t>(bn->fenceBottom), bottom);
        EXPECT_EQ(b->m.pixelEffectiveAscent, A);
        EXPECT_EQ(b->m.pixelDescent, D);
        EXPECT_EQ(b->m.nativePixelWidth, f->m.nativePixelWidth + 2 * std::max(ow, cw));
        EXPECT_EQ(X(f), std::max(ow, cw));
        // The fraction's five tokens and the two brackets.
        EXPECT_EQ(b->m.numTokens, 7);
        MFS_DisposeNode(b);
    }
}

TEST_F(MfsMath, BarsAndRootAreTallerThanTheirContent) {
    // H = A + D; t = (H + 40) / 80 from 40 up, else 1; T = H + 2t;
    // b = (T + 20) / 40 above 19; s = 1 below 45, else (T + 25) / 70.
    struct Case {
        // Traced for 90 and 30: H = 120, t = 160 / 80 = 2, T = 124, b = 144 / 40 = 3 and s = 149 /
        // 70 = 2. Bars reach 2t beyond the content at top and bottom, giving 94 and 34. The root
        // adds 3t at the top only, giving 96 and 30, and its content starts 2t after the opening
        // width, at 62 + 4 = 66.
        uint32_t kind;
        uint32_t a, d;
        int32_t width, ascent, descent, contentX, openWidth, bar, serif;
    } cases[] = {
        {kMFSVerticalBars, 30, 10, 30, 32, 12, 5, 1, 1, 1},
        {kMFSVerticalBars, 90, 30, 42, 94, 34, 11, 3, 3, 2},
        {kMFSVerticalBars, 10, 4, 30, 12, 6, 5, 1, 1, 1},
        {kMFSRootSign, 30, 10, 45, 33, 10, 23, 21, 1, 1},   // the opening part is 2 + 21 = 23 wide
        {kMFSRootSign, 90, 30, 90, 96, 30, 66, 62, 3, 2},
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* b = Box(c.kind);
        MFS_NodeStruct* content = NewLeaf(b, 20, c.a, c.d);
        Measure(b);
        const auto* bn = reinterpret_cast<MFS_BracketNode*>(b);
        EXPECT_EQ(bn->drawMethod, 0u);
        EXPECT_EQ(b->m.nativePixelWidth, c.width) << c.kind << " " << c.a;
        EXPECT_EQ(b->m.pixelEffectiveAscent, c.ascent) << c.kind << " " << c.a;
        EXPECT_EQ(b->m.pixelDescent, c.descent) << c.kind << " " << c.a;
        EXPECT_EQ(X(content), c.contentX) << c.kind << " " << c.a;
        EXPECT_EQ(static_cast<int32_t>(bn->openWidth), c.openWidth) << c.kind << " " << c.a;
        EXPECT_EQ(static_cast<int32_t>(bn->barThickness), c.bar);
        EXPECT_EQ(static_cast<int32_t>(bn->serifLength), c.serif);
        EXPECT_GT(b->m.pixelEffectiveAscent + b->m.pixelDescent, static_cast<int32_t>(c.a + c.d));
        // The root's opening part and bar cover its radicand.
        EXPECT_GE(b->m.nativePixelWidth, X(content) + content->m.nativePixelWidth);
        MFS_DisposeNode(b);
    }
}

// A pixel of the image and whether something must have been drawn there.
struct DrawProbe {
    int x, y;
    bool inked;
};

// Inked pixels need only a fair amount of alpha, since a smoothed stroke may cover them in part;
// blank ones must be exactly 0.
void ExpectInk(GCtx* gc, const std::vector<DrawProbe>& probes) {
    for (const DrawProbe& p : probes) {
        uint8_t rgba[4];
        // A fatal failure in here leaves this helper only, and the calling test goes on to its
        // clean-up.
        ASSERT_TRUE(GCtx_ReadPixel(gc, p.x, p.y, rgba));
        if (p.inked)
            EXPECT_GT(rgba[3], 100) << p.x << "," << p.y;
        else
            EXPECT_EQ(rgba[3], 0) << p.x << "," << p.y;
    }
}

TEST_F(MfsMath, BarsAndRootAreStrokedAroundTheContent) {
    int view = 0;
    context.m.MfsOS_Ptr = &view;
    // Baseline at y 50, left edge at x 10. The content is 30 over 10, so the bars begin at y 50 -
    // 32 = 18 and the root at 50 - 33 = 17.
    context.origin = INT_Point{50, 10};
    struct Case {
        uint32_t kind;
        std::vector<DrawProbe> probes;
    } cases[] = {
        // Bars: box top 18, strokes 1 wide from y 19 to 60, at x 12 and 37.
        {kMFSVerticalBars, {{12, 40, true}, {37, 40, true}, {13, 40, false}, {36, 40, false}, {12, 62, false},
                            {25, 40, false}}},
        // Root: box top 17; the bar over the content at y 18 from x 32 to 54.
        {kMFSRootSign, {{40, 18, true}, {53, 18, true}, {40, 21, false}, {58, 18, false}, {45, 40, false}}},
    };
    for (const Case& c : cases) {
        // Each kind gets a fresh image, or the strokes of the previous one would show up at the
        // probes that must be blank.
        GCtx* gc = GCtx_NewImageContext(80, 80);
        MFS_NodeStruct* b = Box(c.kind);
        NewLeaf(b, 20, 30, 10);
        {
            GCtxCurrentScope scope(gc, &view);
            MFS_Draw(b, &context, nullptr);
        }
        ExpectInk(gc, c.probes);
        MFS_DisposeNode(b);
        GCtx_Dispose(gc);
    }
}

TEST_F(MfsMath, StretchedBracketsStayInsideTheirBox) {
    int view = 0;
    context.m.MfsOS_Ptr = &view;
    context.origin = INT_Point{60, 10};
    GCtx* gc = GCtx_NewImageContext(120, 100);
    MFS_NodeStruct* b = Box(kMFSParentheses);
    // At 40 pixels the content is to be higher than one line of 12 points, which brings in the
    // stretched glyphs; the assertion on drawMethod below confirms it.
    NewLeaf(b, 30, 30, 10);
    {
        GCtxCurrentScope scope(gc, &view);
        MFS_Draw(b, &context, nullptr);
    }
    ASSERT_EQ(reinterpret_cast<MFS_BracketNode*>(b)->drawMethod, 2u);
    const int32_t ow = static_cast<int32_t>(reinterpret_cast<MFS_BracketNode*>(b)->openWidth);
    // The box starts at x 10, the origin, so this is the first column beyond it.
    const int32_t right = 10 + b->m.nativePixelWidth;
    // Counts the pixels with any ink in the columns from x0 up to, but not including, x1 over the
    // whole image height. Counting keeps the test independent of the exact outline of the glyph.
    auto inkIn = [&](int x0, int x1) {
        int count = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < 100; ++y) {
                uint8_t rgba[4];
                if (GCtx_ReadPixel(gc, x, y, rgba) && rgba[3] > 0) ++count;
            }
        return count;
    };
    EXPECT_GT(inkIn(10, 10 + ow), 10);          // the opening bracket
    EXPECT_GT(inkIn(right - ow, right), 10);    // the closing bracket, inside the box
    // Two columns of tolerance allow for smoothed edges, here and on the inner sides of the
    // brackets below.
    EXPECT_EQ(inkIn(right + 2, 120), 0);        // nothing beyond it
    EXPECT_EQ(inkIn(10 + ow + 2, right - ow - 2), 0);  // the content (a test leaf) draws nothing
    MFS_DisposeNode(b);
    GCtx_Dispose(gc);
}

// ---- Tokens, offsets, parentheses, formula boxes ----------------------------------------

TEST_F(MfsMath, TokensCountTheOwnPositions) {
    // Kind, tokens of the parts, the whole count and where each part starts
    // (the box itself starts at token 2 of a row).
    struct Case {
        // The fraction traced: its own position is 2, the numerator takes 3 to 5, the bar 6, the
        // denominator 7 to 9 and the end 10, nine in all. A script box has no position before its
        // base, so the base starts at 2 with the box.
        uint32_t kind;
        int parts;
        int32_t total, firstAt, secondAt;
    } cases[] = {
        {kMFSParentheses, 1, 5, 3, -1}, {kMFSSquareBrackets, 1, 5, 3, -1}, {kMFSBraces, 1, 5, 3, -1},
        {kMFSVerticalBars, 1, 5, 3, -1}, {kMFSRootSign, 1, 5, 3, -1},     {kMFSOverbar, 1, 5, 3, -1},
        {kMFSFraction, 2, 9, 3, 7},     {kMFSSuperscript, 2, 8, 2, 6},   {kMFSSubscript, 2, 8, 2, 6},
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* row = NewRow(nullptr);
        // Two tokens ahead of the box, so that an answer counted from the start of the box would
        // differ from one counted from the start of the tree.
        NewLeaf(row, 5, 8, 2, 2);
        MFS_NodeStruct* box = Box(c.kind, row);
        MFS_NodeStruct* first = NewLeaf(box, 5, 8, 2, 3);
        MFS_NodeStruct* second = c.parts == 2 ? NewLeaf(box, 5, 8, 2, 3) : nullptr;
        // Tokens are counted here without any layout; after measuring below the same total must
        // come out, as both ways fill the same field.
        MFS_RecountTokens(row);
        EXPECT_EQ(box->m.numTokens, c.total) << c.kind;
        EXPECT_EQ(MFS_NodeTokenStart(first), c.firstAt) << c.kind;
        if (second) {
            EXPECT_EQ(MFS_NodeTokenStart(second), c.secondAt) << c.kind;
        }
        Measure(row);
        EXPECT_EQ(box->m.numTokens, c.total) << c.kind;
        EXPECT_EQ(MFS_KindOf(box)->isFormulaBox(box, first), 1) << c.kind;
        MFS_DisposeNode(row);
    }
}

TEST_F(MfsMath, OnlyScriptsPassTheBasesNeedForParentheses) {
    // Takes the row's registered table and changes a single entry, so that rows otherwise behave
    // as before.
    MFS_NodeKindTable row = *MFS_GetNodeKind(kMFSRow);
    row.needsParentheses = RowNeedsParentheses;
    MFS_RegisterNodeKind(kMFSRow, &row);
    struct Case {
        uint32_t kind;
        // Each script kind appears with a row and with a leaf as its base. Only the row gives 1,
        // which shows that the answer comes from the base and not from the script box.
        bool rowFirst;  // the first part is a row (which needs parentheses)
        Bool expected;
    } cases[] = {
        {kMFSParentheses, true, 0}, {kMFSSquareBrackets, true, 0}, {kMFSBraces, true, 0},
        {kMFSVerticalBars, true, 0}, {kMFSRootSign, true, 0},    {kMFSOverbar, true, 0},
        {kMFSFraction, true, 0},     {kMFSSuperscript, true, 1}, {kMFSSubscript, true, 1},
        {kMFSSuperscript, false, 0}, {kMFSSubscript, false, 0},
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* box = Box(c.kind);
        if (c.rowFirst)
            NewLeaf(NewRow(box), 5, 8, 2);
        else
            NewLeaf(box, 5, 8, 2);
        NewLeaf(box, 5, 8, 2);
        EXPECT_EQ(MFS_NeedsParentheses(box), c.expected) << c.kind << " " << c.rowFirst;
        MFS_DisposeNode(box);
    }
}

TEST_F(MfsMath, PlainTextWritesEachBoxAsALine) {
    struct Case {
        uint32_t kind;
        const char* first;
        const char* second;  // null: one part; "" an empty node
        const char* expected;
    } cases[] = {
        {kMFSParentheses, "x", nullptr, "(x)"},  {kMFSSquareBrackets, "x", nullptr, "[x]"},
        {kMFSBraces, "x", nullptr, "{x}"},        {kMFSVerticalBars, "x", nullptr, "|x|"},
        {kMFSOverbar, "x", nullptr, "(x)"},       {kMFSRootSign, "x", nullptr, "\xE2\x88\x9A(x)"},
        {kMFSFraction, "a", "b", "(a/b)"},        {kMFSSuperscript, "a", "2", "(a^2)"},
        {kMFSSubscript, "a", "1", "a[1]"},        {kMFSSubscript, "a", "", "a"},
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* box = Box(c.kind);
        NewText(box, c.first);
        // The pointer is tested before the character, because second is null for boxes with one
        // part. An empty string takes the next line and makes an empty node.
        if (c.second && *c.second) NewText(box, c.second);
        if (c.second && !*c.second) MFS_NewNode(kMFSEmpty, box, nullptr);
        // Fractions and superscripts put themselves in parentheses, so they stay one unit within a
        // longer line. The root sign takes three bytes in UTF-8, so its line is six bytes long. An
        // empty subscript leaves out its square brackets too.
        EXPECT_EQ(PlainText(box), c.expected) << c.kind;
        MFS_DisposeNode(box);
    }
}

// ---- Empty boxes, copies and disposal ----------------------------------------------------

TEST_F(MfsMath, NewEmptyBoxesHoldQuestionMarkSlots) {
    struct Case {
        uint32_t kind;
        int slots;
    } cases[] = {{kMFSParentheses, 1}, {kMFSSquareBrackets, 1}, {kMFSBraces, 1}, {kMFSVerticalBars, 1},
                 {kMFSRootSign, 1},    {kMFSOverbar, 1},        {kMFSFraction, 2}, {kMFSSuperscript, 2},
                 {kMFSSubscript, 2}};
    for (const Case& c : cases) {
        // newEmpty reports the first slot, the last slot and the node for the caret.
        MFS_NodeStruct *first = nullptr, *second = nullptr, *caret = nullptr;
        MFS_NodeStruct* box = MFS_GetNodeKind(c.kind)->newEmpty(&first, &second, &caret);
        ASSERT_NE(box, nullptr) << c.kind;
        EXPECT_EQ(box->s.type, c.kind);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, box->s.firstChild);
        EXPECT_EQ(caret, first);
        // With one slot both pointers name the same node, so a caller can use them without asking
        // how many slots there are.
        EXPECT_EQ(second, c.slots == 1 ? first : first->s.nextSibling);
        for (MFS_NodeStruct* s = box->s.firstChild; s; s = s->s.nextSibling) {
            EXPECT_EQ(s->s.type, kMFSText);
            EXPECT_EQ(TextOf(s), "?");
        }
        MFS_RecountTokens(box);
        // Each "?" is one token. Enclosing boxes add two, the fraction three and the scripts two.
        EXPECT_EQ(box->m.numTokens, c.slots == 1 ? 3 : (c.kind == kMFSFraction ? 5 : 4));
        MFS_DisposeNode(box);

        // Out of memory at each allocation: nothing built, nothing leaked.
        for (long allowed = 0; allowed < 1 + 2 * c.slots; ++allowed) {
            // The outputs start out non-null on purpose, so the checks below show that a failed
            // call clears them.
            MFS_NodeStruct *a = first, *b = second, *k = caret;
            FailAllocations fail(allowed);
            EXPECT_EQ(MFS_GetNodeKind(c.kind)->newEmpty(&a, &b, &k), nullptr) << c.kind << " " << allowed;
            EXPECT_EQ(a, nullptr);
            EXPECT_EQ(b, nullptr);
            EXPECT_EQ(k, nullptr);
        }
    }
}

TEST_F(MfsMath, CopiesKeepTheLayoutFieldsAndDisposeCompletely) {
    MFS_NodeStruct* root = NewRow(nullptr);
    MFS_NodeStruct* r = Box(kMFSRootSign, root);
    // The name makes the leaf's disposal show up in callLog, where it is counted at the end.
    Named(NewLeaf(r, 20, 30, 10), "radicand");
    MFS_NodeStruct* f = Box(kMFSFraction, root);
    NewText(f, "ab");
    MFS_NodeStruct* sup = Box(kMFSSuperscript, f);
    NewLeaf(sup, 10, 8, 2);
    NewLeaf(sup, 10, 8, 2);
    MFS_NodeStruct* bar = Box(kMFSOverbar, root);
    // Set by hand, as this value is no result of the layout and the copy has to carry it over by
    // itself.
    reinterpret_cast<MFS_BracketNode*>(bar)->overbarShape = 3;
    NewText(bar, "AB");
    // Measuring comes before copying, so the layout fields of the boxes hold real values for the
    // comparison.
    Measure(root);

    MFS_NodeStruct* copy = MFS_CopyTree(root);
    ASSERT_NE(copy, nullptr);
    MFS_NodeStruct* rc = copy->s.firstChild;
    ASSERT_EQ(rc->s.type, kMFSRootSign);
    // Compares the bytes after the common header. The header itself is left out because its links
    // to parent, children and siblings must differ between the two trees.
    EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(rc) + sizeof(MFS_NodeStruct),
                          reinterpret_cast<char*>(r) + sizeof(MFS_NodeStruct),
                          sizeof(MFS_BracketNode) - sizeof(MFS_NodeStruct)),
              0);
    MFS_NodeStruct* fc = rc->s.nextSibling;
    ASSERT_EQ(fc->s.type, kMFSFraction);
    EXPECT_EQ(TextOf(fc->s.firstChild), "ab");
    EXPECT_EQ(fc->s.firstChild->s.nextSibling->s.type, kMFSSuperscript);
    EXPECT_EQ(reinterpret_cast<MFS_BracketNode*>(fc->s.nextSibling)->overbarShape, 3u);
    Measure(copy);
    // Laid out again in the same context, the copy must reach the same metrics as the source.
    EXPECT_FALSE(MFS_MetricsDiffer(&copy->m, &root->m));
    EXPECT_EQ(PlainText(fc), PlainText(f));
    EXPECT_EQ(PlainText(fc), "(ab/(^))");  // the test leaves write no text

    // Cuts off memory after 0 to 9 allocations, which stops the copy with different amounts of the
    // tree already built. A null result leaves nothing for the test to dispose.
    for (long allowed = 0; allowed < 10; ++allowed) {
        FailAllocations fail(allowed);
        MFS_NodeStruct* partial = MFS_CopyTree(root);
        if (partial) {
            MFS_DisposeNode(partial);
            break;
        }
    }
    // Clears out the entries made so far, so that only the disposal of the complete copy is
    // counted. Its leaf must be reported exactly once, neither leaked nor disposed twice.
    callLog.clear();
    MFS_DisposeNode(copy);
    EXPECT_EQ(std::count(callLog.begin(), callLog.end(), std::string("dispose radicand")), 1);
    MFS_DisposeNode(root);
}

// ---- Walks and hit tests -------------------------------------------------------------------

TEST_F(MfsMath, CaretsAtOwnPositionsFollowTheChildBefore) {
    // Fraction at the origin (y 40, x 10): numerator box x 19..39, y 27..37;
    // denominator x 14..44, y 44..56 (see the fraction geometry above).
    context.origin = INT_Point{40, 10};
    MFS_NodeStruct* f = Box(kMFSFraction);
    NewLeaf(f, 20, 8, 2);
    NewLeaf(f, 30, 9, 3);
    struct Case {
        // Token positions are 0 before the numerator, 1 its leaf, 2 the bar, 3 the denominator's
        // leaf and 4 the end. The three cases are the fraction's own. Position 0 spans the full
        // box, from 40 - 13 = 27 to 40 + 16 = 56.
        int32_t index;
        int x, top, bottom;
    } cases[] = {
        {0, 10, 27, 56},  // before: the box's left edge, its height
        {2, 39, 27, 37},  // between: the numerator's right end
        {4, 44, 44, 56},  // after: the denominator's right end
    };
    for (const Case& c : cases) {
        INT_Point top{}, bottom{};
        MFS_GetCaretLine(f, &context, c.index, &top, &bottom);
        EXPECT_EQ(top.x, c.x) << c.index;
        EXPECT_EQ(bottom.x, c.x) << c.index;
        EXPECT_EQ(top.y, c.top) << c.index;
        EXPECT_EQ(bottom.y, c.bottom) << c.index;
    }
    MFS_DisposeNode(f);
}

TEST_F(MfsMath, HitsOutsideTheChildrenLandOnOwnPositions) {
    context.origin = INT_Point{40, 10};
    MFS_NodeStruct* row = NewRow(nullptr);
    MFS_NodeStruct* f = Box(kMFSFraction, row);
    NewLeaf(f, 20, 8, 2);
    NewLeaf(f, 30, 9, 3);
    MFS_NodeStruct* bars = Box(kMFSVerticalBars, row);  // x 48..78 in the row
    NewLeaf(bars, 20, 30, 10);
    Measure(row);
    // The x values below assume this: the fraction is 38 wide, so the bars begin at 10 + 38 = 48.
    ASSERT_EQ(X(bars), 38);
    struct Case {
        int x, y;
        // The fraction has positions 0 to 4 and the bars 5 to 7, with 8 the end of the row. The
        // opening part covers x 48 to 53, so 51 is past its middle and gives 6. The closing part
        // covers 73 to 78, so 75 is still before its middle and gives 7.
        int32_t index;
    } cases[] = {
        {12, 39, 2},   // fraction band, above the baseline: after the numerator
        {12, 42, 3},   // below it: before the denominator
        {48, 40, 5},   // left half of the bars, before the opening
        {51, 40, 6},   // beyond the middle of the opening part
        {75, 40, 7},   // right half, before the middle of the closing part
        {77, 40, 8},   // beyond it
        {90, 40, 8},   // right of everything: clamped into the box
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a hit test that reports nothing fails.
        int32_t index = -1;
        Bool after = 0;
        // The point is built with y first, the reverse of the order in the case table.
        MFS_HitTest(row, &context, INT_Point{static_cast<INT_Coord>(c.y), static_cast<INT_Coord>(c.x)}, &index,
                    &after);
        EXPECT_EQ(index, c.index) << c.x << "," << c.y;
    }
    MFS_DisposeNode(row);
}

// Bundles the tree and the walk state, because the body run under a recovery frame receives a
// single pointer.
struct SplitRun {
    MFS_NodeStruct* root;
    MFS_WalkState* state;
};

// Starts at the root with the visit function that MFS_InitWalkState has put into the state.
void SplitBody(void* data) {
    auto* run = static_cast<SplitRun*>(data);
    run->state->visit(run->root, run->state);
}

// Splits at a position, given as a range whose start and end are equal, and returns how the walk
// ended: changed in place, finished with two parts, or failed.
uint32_t SplitLine(MFS_NodeStruct* root, int32_t index, Bool refuseInBoxes, MFS_WalkState* state) {
    MFS_InitWalkState(state, nullptr, kMFSWalkSplitLine, index, index);
    // Here the flag is an input: when set, it forbids breaking a line within a part of a box. It
    // is stored after the initialisation, which could otherwise overwrite it.
    state->failed = refuseInBoxes;
    // The frame lives in this call only, while the state keeps its address. The caller may read
    // the parts from the state afterwards but must not continue the walk with it.
    MFS_RecoveryFrame frame{};
    state->frame = &frame;
    SplitRun run{root, state};
    return MFS_RunRecoveryFrame(&frame, SplitBody, &run);
}

TEST_F(MfsMath, SplittingALineInsideABoxMakesAStackThere) {
    // With one-character parts the fraction has a at 1, the bar at 2, b at 3 and its end at 4. The
    // superscript has a at 0, its middle at 1, b at 2 and its end at 3.
    struct Case {
        uint32_t kind;
        int32_t index;
        Bool refuse;
        uint32_t outcome;
        int splitPart;       // the part that became a stack, -1 none
        uint32_t alignment;
    } cases[] = {
        {kMFSFraction, 3, 0, kMFSFrameDone, 1, 1},     // inside the denominator, allowed: centred
        {kMFSFraction, 3, 1, kMFSFrameFailed, -1, 0},  // refused: unchanged
        {kMFSFraction, 4, 1, kMFSFrameDone, 1, 1},     // after the denominator: its own position
        {kMFSFraction, 2, 1, kMFSFrameDone, 0, 1},     // at the bar: the numerator gets a second row
        {kMFSSuperscript, 0, 0, kMFSFrameDone, 0, 2},  // in the base: right-aligned
        {kMFSSuperscript, 3, 0, kMFSFrameDone, 1, 0},  // after the script: left-aligned
        {kMFSParentheses, 0, 1, kMFSFrameFinished, -1, 0},  // before the box: parts for the parent
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* box = Box(c.kind);
        NewText(box, "a");
        if (c.kind != kMFSParentheses) NewText(box, "b");
        // Needed before the split, as the walk finds its position by the token counts and nothing
        // has been measured.
        MFS_RecountTokens(box);
        MFS_WalkState state;
        EXPECT_EQ(SplitLine(box, c.index, c.refuse, &state), c.outcome) << c.kind << " " << c.index;
        for (int part = 0; part < 2; ++part) {
            MFS_NodeStruct* p = MFS_FormulaBox_Part(box, part);
            // Parentheses have no second part, so there is nothing to check for it.
            if (!p) continue;
            if (part == c.splitPart) {
                ASSERT_EQ(p->s.type, kMFSVStack) << c.kind << " " << c.index;
                EXPECT_EQ(reinterpret_cast<MFS_VStackNode*>(p)->alignment, c.alignment);
                ASSERT_NE(p->s.firstChild, nullptr);
                EXPECT_NE(p->s.firstChild->s.nextSibling, nullptr);
            } else {
                EXPECT_EQ(p->s.type, kMFSText) << c.kind << " " << c.index << " " << part;
            }
        }
        // A split before the box leaves the box alone and hands two parts to whoever contains it:
        // nothing on the left and a node of the box's kind on the right.
        if (c.outcome == kMFSFrameFinished) {
            ASSERT_NE(state.leftPart, nullptr);
            ASSERT_NE(state.rightPart, nullptr);
            EXPECT_EQ(state.leftPart->s.type, kMFSEmpty);
            EXPECT_EQ(state.rightPart->s.type, c.kind);
        } else {
            // Parts are left in the state after a failure but not after a split that was completed
            // inside the box.
            EXPECT_EQ(c.outcome == kMFSFrameFailed, state.leftPart != nullptr || state.rightPart != nullptr);
        }
        // The parts belong to the caller. The box is disposed separately, so the right part,
        // though of the same kind, is a different node.
        MFS_DisposeNode(state.leftPart);
        MFS_DisposeNode(state.rightPart);
        MFS_DisposeNode(box);
    }
}

// A collecting visitor: nodes wholly inside the range go to the holder.
void CollectVisit(MFS_NodeStruct* node, MFS_WalkState* state) {
    const int32_t c = state->tokenCounter;
    // The range is half open, and a node is taken only if all its tokens lie inside it. The root
    // has no parent to be taken from and always stays.
    if (c >= state->rangeStart && c + node->m.numTokens <= state->rangeEnd && node->s.parent) {
        // Unlinked first and appended second, since a node can be in one list of children at a
        // time.
        MFS_ReplaceChild(node->s.parent, node, nullptr);
        MFS_AppendChild(state->holder, node);
        return;
    }
    // A node that is only partly covered stays where it is, and the walk goes on among its
    // children.
    MFS_WalkChild(node, state);
}

TEST_F(MfsMath, RemovingABoxsStructuralPositionDissolvesIt) {
    struct Case {
        uint32_t kind;
        // The row's leaf is token 0. Parentheses then have 1 for the opening, 2 for a and 3 for
        // the closing one; the fraction has its bar at 3; the subscript starts with its base at 1
        // and has its own position at 2.
        int32_t start, end;  // in the row: leaf (1 token), then the box
        bool dissolved;
        int32_t dissolvedBefore;
    } cases[] = {
        {kMFSParentheses, 1, 2, true, 0},   // the opening parenthesis
        {kMFSParentheses, 3, 4, true, 1},   // the closing one
        {kMFSRootSign, 3, 4, false, 0},     // the root's end is not structural
        {kMFSFraction, 3, 4, true, 1},      // the bar
        {kMFSFraction, 1, 2, false, 0},     // before the numerator
        {kMFSSubscript, 2, 3, true, 0},     // between base and script
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* row = NewRow(nullptr);
        NewLeaf(row, 5, 8, 2);
        MFS_NodeStruct* box = Box(c.kind, row);
        NewText(box, "a");
        if (c.kind == kMFSFraction || c.kind == kMFSSubscript) NewText(box, "b");
        MFS_RecountTokens(row);
        MFS_NodeStruct* holder = NewRow(nullptr);
        MFS_WalkState state;
        MFS_InitWalkState(&state, nullptr, kMFSWalkCollectRange, c.start, c.end);
        // Replaces the visit function from the initialisation, so it has to come after it. The
        // holder and root are likewise filled in before the walk starts.
        state.visit = CollectVisit;
        state.holder = holder;
        state.root = row;
        MFS_WalkChild(row, &state);
        // The node after the leaf: the freed content if the box was dissolved, otherwise the box
        // itself.
        const MFS_NodeStruct* second = row->s.firstChild->s.nextSibling;
        if (c.dissolved) {
            ASSERT_EQ(second->s.type, kMFSText) << c.kind << " " << c.start;
            ASSERT_NE(holder->s.firstChild, nullptr);
            // The box's shell goes to the holder without its content, as the text now stands in
            // the row in its place.
            const MFS_NodeStruct* removed = holder->s.firstChild;
            EXPECT_EQ(removed->s.type, c.kind);
            for (const MFS_NodeStruct* p = removed->s.firstChild; p; p = p->s.nextSibling)
                EXPECT_EQ(p->s.type, kMFSRow);  // every part touched: an empty row
            EXPECT_EQ(state.dissolvedBefore, c.dissolvedBefore);
        } else {
            EXPECT_EQ(second, box);
            EXPECT_EQ(holder->s.firstChild, nullptr);
        }
        // The holder owns what was removed and the row what remained, so both trees have to be
        // disposed.
        MFS_DisposeNode(holder);
        MFS_DisposeNode(row);
    }
}

}  // namespace

namespace {

// Collects the rectangles of one drawing. It is a global because the service is a plain function
// pointer and cannot capture a local list.
std::vector<INT_Rect> gFills;
// Stores a copy of the rectangle, as the pointer is only sure to be valid during the call.
void RecordFill(MFS_DrawingContext*, const INT_Rect* rect) { gFills.push_back(*rect); }

TEST_F(MfsMath, SelectedOwnPositionsFillTheirParts) {
    MFS_Services services{};
    services.fillSelectionRect = RecordFill;
    MFS_SetServices(&services);
    context.origin = INT_Point{40, 10};
    struct Case {
        uint32_t kind;
        int32_t start, end;
        // Traced with the baseline at y 40. The bar's band starts at 40 - 3 = 37 and is 1 + 2 * 3
        // = 7 high. The vertical bars reach from 40 - 32 = 8 to 40 + 12 = 52, and each is 5 wide.
        // The root's strip is 3 high, from 7 to 10, where the radicand begins, and covers its 20
        // pixels. The order of the rectangles counts too.
        std::vector<INT_Rect> fills;  // top, left, bottom, right
    } cases[] = {
        {kMFSFraction, 2, 3, {{37, 10, 44, 48}}},                  // the bar's band: t + 2 gaps high
        {kMFSFraction, 0, 1, {}},                                  // before the numerator: nothing
        {kMFSVerticalBars, 0, 1, {{8, 10, 52, 15}}},               // the opening bar
        {kMFSVerticalBars, 2, 3, {{8, 35, 52, 40}}},               // the closing bar
        {kMFSRootSign, 0, 1, {{7, 10, 50, 33}, {7, 33, 10, 53}}},  // the sign and the strip over the radicand
        {kMFSSuperscript, 1, 2, {}},                               // scripts fill nothing of their own
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* box = Box(c.kind);
        if (c.kind == kMFSFraction) {
            NewLeaf(box, 20, 8, 2);
            NewLeaf(box, 30, 9, 3);
        } else {
            NewLeaf(box, 20, 30, 10);
            if (c.kind == kMFSSuperscript) NewLeaf(box, 10, 8, 2);
        }
        gFills.clear();
        MFS_DrawSelection(box, &context, c.start, c.end, 0);
        // Fatal on purpose: with a different number of rectangles the loop below could index past
        // the end of the expected list.
        ASSERT_EQ(gFills.size(), c.fills.size()) << c.kind << " " << c.start;
        for (size_t i = 0; i < gFills.size(); ++i) {
            EXPECT_EQ(gFills[i].top, c.fills[i].top) << c.kind << " " << i;
            EXPECT_EQ(gFills[i].left, c.fills[i].left) << c.kind << " " << i;
            EXPECT_EQ(gFills[i].bottom, c.fills[i].bottom) << c.kind << " " << i;
            EXPECT_EQ(gFills[i].right, c.fills[i].right) << c.kind << " " << i;
        }
        MFS_DisposeNode(box);
    }
}

TEST_F(MfsMath, InsertionAtOwnPositionsGoesBesideTheBoxOrIntoIt) {
    struct Case {
        // The fraction's own positions with one character in each part: 0 before it, 2 at the bar,
        // 4 after the denominator. Positions 2 and 4 belong to the part before them, as they do
        // for carets.
        int32_t index;
        bool beforeBox;  // placed before the box, outside it
        int part;        // else after this part, inside the box
    } cases[] = {{0, true, -1}, {2, false, 0}, {4, false, 1}};
    for (const Case& c : cases) {
        MFS_NodeStruct* root = Box(kMFSFraction);
        MFS_NodeStruct* num = NewText(root, "a");
        MFS_NodeStruct* den = NewText(root, "b");
        MFS_NodeStruct* tree = NewText(nullptr, "x");
        int32_t index = c.index;
        // The root is passed by address because it can change: inserting before the fraction puts
        // a new row above it.
        ASSERT_TRUE(MFS_InsertTree(&root, &index, nullptr, tree, 0)) << c.index;
        // The position moves past the inserted text, which is one token long.
        EXPECT_EQ(index, c.index + 1);
        ASSERT_NE(tree->s.parent, nullptr);
        if (c.beforeBox) {
            EXPECT_EQ(root->s.type, kMFSRow);
            // The very node that was passed in is now part of the tree, not a copy of it, so it
            // must not be disposed by itself any more.
            EXPECT_EQ(root->s.firstChild, tree);
            EXPECT_EQ(tree->s.nextSibling->s.type, kMFSFraction);
        } else {
            MFS_NodeStruct* part = c.part == 0 ? num : den;
            EXPECT_EQ(root->s.type, kMFSFraction);
            EXPECT_EQ(tree->s.parent, part->s.parent);
            EXPECT_EQ(part->s.nextSibling, tree);
            // The part and the new text share a container between them and the fraction, so the
            // fraction still has two parts.
            EXPECT_EQ(part->s.parent->s.parent, root);
        }
        // Five tokens of the fraction and one for the inserted text. The row adds none, so the
        // total is the same wherever the text went.
        EXPECT_EQ(root->m.numTokens, 6);
        MFS_DisposeNode(root);
    }
}

}  // namespace
