// Rows, vertical stacks and style nodes: row layout by the edge-ascent
// protocol, stack layout, alignment and wrapping with break records, style
// nodes imposing their style, the reintegration rules, walks over stack
// boundaries, plain text, copies and disposal.
//
// Text leaves are the real text kind, measured with the typesetting back
// end on the reference device; the fixed-metrics leaf of test_kinds.h
// stands for a formula box (not text-like).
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
using testing_support::U;

namespace {

// Only its address matters: the fixture stores it as MfsOS_Ptr and the drawing test passes the
// same address to GCtx_SetCurrent, so the two must stay the same object.
int gView;  // the owner drawing tests make their image context current for

// Works from the length the node reports, not from a terminator. A null text pointer gives the
// empty string, so callers can compare without checking for it.
std::u16string TextOf(const MFS_NodeStruct* n) {
    int32_t length = 0;
    const UniChar* text = MFS_TextNode_GetText(n, &length);
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length)) : u"";
}

// Measures on the reference context, so that the expected widths in the wrapping tests come from
// the same back end as the rows. An empty run skips the call and answers 0.
int32_t RunWidth(const MFS_Style& style, const UniChar* text, int32_t count) {
    int32_t width = 0;
    if (count > 0) MFS_OS_MeasureTextWidth(nullptr, GCtx_Reference(), &style, text, count, &width);
    return width;
}

// The converted string lives only until this call returns, so a test must read the text back
// through the node, as TextOf does.
MFS_NodeStruct* Text(MFS_NodeStruct* parent, const char* s) {
    const std::u16string u = U(s);
    return MFS_NewTextNode(reinterpret_cast<const UniChar*>(u.data()), static_cast<int32_t>(u.size()), parent);
}

MFS_Style BaseStyle(int16_t size = 12) {
    MFS_Style s;
    // Has to come first, because the lines below overwrite single attributes. Reduction, for one,
    // goes from the filled value back to 0.
    MFS_Style_Fill(&s, kMFSStyleOff);
    s.attr[kMFSStyleFont] = FontRegistry_PlatformFontIDFromName("Times New Roman");
    s.attr[kMFSStyleSize] = size;
    s.attr[kMFSStyleReduction] = 0;
    s.attr[kMFSStyleRed] = s.attr[kMFSStyleGreen] = s.attr[kMFSStyleBlue] = 1;
    return s;
}

// All other attributes stay 0, which counts as not set: Describe leaves them out, and a style node
// built from this changes nothing but the one attribute.
MFS_Style Only(uint32_t attribute, int16_t value) {
    MFS_Style s{};
    s.attr[attribute] = value;
    return s;
}

MFS_NodeStruct* Style(MFS_NodeStruct* parent, const MFS_Style& style) {
    MFS_NodeStruct* n = MFS_NewNode(kMFSStyleNode, parent, nullptr);
    // Written straight into the node, so nothing is marked dirty. That is enough here because the
    // node has just been made; a node that is already measured needs MFS_SetStyleAttribute or
    // MFS_StyleNode_ApplyStyle.
    reinterpret_cast<MFS_StyleNode*>(n)->style = style;
    return n;
}

// An unchecked cast, valid only for a stack node. Calls that take the address of the tree can put
// another node at the root, so use it on the pointer they leave behind.
MFS_VStackNode* V(MFS_NodeStruct* n) { return reinterpret_cast<MFS_VStackNode*>(n); }

// A tree as text: H(...) row, V(...) stack, S#24(...) style (set
// attributes by code letter), 'text', B10 a box leaf of width 10, 0 empty.
std::string Describe(const MFS_NodeStruct* n) {
    std::string out;
    switch (n->s.type) {
        case kMFSText:
            return "'" + testing_support::Utf8(TextOf(n)) + "'";
        case kMFSEmpty:
            // The typing style marker is an ordinary empty node told apart by its clientRefCon
            // alone, hence the comparison here and the separate letter.
            return n->s.clientRefCon == reinterpret_cast<void*>(kMFSTypingStyleMarker) ? "m" : "0";
        case kMFSSymbol:
            // Only the low eight bits of the code are printed, so leaves in a described tree need
            // widths below 256 to be told apart.
            return "B" + std::to_string(reinterpret_cast<const MFS_SymbolNode*>(n)->code & 0xFF);
        case kMFSStyleNode: {
            out = "S";
            const MFS_Style& s = reinterpret_cast<const MFS_StyleNode*>(n)->style;
            // Attributes come out in index order, whatever order they were set in. A size of 18,
            // weight on, slant on and a reduction of 1 read "#18W2S2+1".
            for (uint32_t i = 0; i < 11; ++i)
                if (s.attr[i]) out += std::string(1, kMFSStyleCodes[i]) + std::to_string(s.attr[i]);
            break;
        }
        default:
            // Rows and stacks print the tag of their registered kind, so the expected strings
            // depend on the kind table as well as on the tree.
            out = std::string(1, MFS_KindOf(n)->tag);
    }
    out += "(";
    // Recurses in sibling order with commas only between children. A style node without children
    // prints an empty pair of brackets, as in "S#24W2S2()".
    for (const MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling)
        out += Describe(c) + (c->s.nextSibling ? "," : "");
    return out + ")";
}

// Every test starts with freshly registered kinds and a context whose running style is BaseStyle
// at 12 points. Measuring, drawing and reintegration all start from that style, so the expected
// sizes follow from it.
class MfsRows : public ::testing::Test {
protected:
    MfsRows() {
        // The real kinds, with the fixed-metrics leaf of the test kinds
        // standing in for the symbol kind as a formula box.
        const MFS_NodeKindTable leaf = *MFS_GetNodeKind(kMFSSymbol);
        // Registering all kinds replaces the symbol row, which is why that row was copied by value
        // above and is put back right after. In the other order NewLeaf would make real symbols
        // whose metrics are not the fixed ones the tests count on.
        MFS_RegisterAllNodeKinds();
        MFS_RegisterNodeKind(kMFSSymbol, &leaf);
        context.m.MfsOS_Ptr = &gView;
        context.m.runningStyle = BaseStyle();
        // The context is value-initialised, so the opacity would otherwise be 0 and the drawing
        // test would find no ink.
        context.opacity = 1.0f;
    }
    // The wrapping switch is process-wide. Turning it on again here keeps a test that leaves it
    // off from changing the tests that run after it.
    ~MfsRows() override { MFS_SetWrappingEnabled(1); }
    void Measure(MFS_NodeStruct* n) { MFS_Measure(n, &context); }
    // Attributes equal to the running style are redundant and get dropped, so the result depends
    // on BaseStyle. The root may change: callers go on with the returned pointer and dispose of
    // that one.
    MFS_NodeStruct* Reintegrate(MFS_NodeStruct* n) { return MFS_Reintegrate(n, &context.m.runningStyle); }

    // Members are built before the constructor body runs, so the test kinds are already registered
    // when the body copies the symbol row.
    Kinds kinds;
    MFS_RenderingContext context{};
};

// ---- the kind table --------------------------------------------------------------------

TEST_F(MfsRows, TheStructuralKindsHaveTheirTagsFlagsAndSlots) {
    struct Case {
        uint32_t kind;
        char tag;
        uint32_t flags;
        Bool ownChildren;
        bool childStyle;
    } cases[] = {
        {kMFSRow, 'H', 7, 0, false},
        {kMFSVStack, 'V', 1, 1, false},
        {kMFSStyleNode, 'S', 7, 0, true},
    };
    for (const Case& c : cases) {
        const MFS_NodeKindTable* row = MFS_GetNodeKind(c.kind);
        EXPECT_EQ(row->tag, c.tag);
        EXPECT_EQ(row->flags, c.flags);
        EXPECT_EQ(row->measuresOwnChildren, c.ownChildren);
        // Only the style node supplies a style for its children. Rows and stacks pass on the one
        // they were given.
        EXPECT_EQ(row->childStyle != nullptr, c.childStyle) << c.tag;
        EXPECT_NE(row->measure, nullptr);
        EXPECT_NE(row->walk, nullptr);
        EXPECT_NE(row->reintegrate, nullptr);
        EXPECT_EQ(row->isFormulaBox, nullptr);
        EXPECT_EQ(row->newEmpty, nullptr);
    }
    // The services table holds function pointers, so comparing addresses shows that the stack
    // functions themselves were registered and not a placeholder.
    EXPECT_EQ(MFS_GetServices()->vstackSetColumns, MFS_VStack_SetColumns);
    EXPECT_EQ(MFS_GetServices()->vstackShrinkWrapWidth, MFS_VStack_ShrinkWrapWidth);
    MFS_NodeStruct* stack = MFS_NewNode(kMFSVStack, nullptr, nullptr);
    // A new stack has alignment 0 and does not wrap, since a wrap width of 0 means no wrapping.
    // Its wrap mode is already 1, although the mode has no effect until a width is set.
    EXPECT_EQ(V(stack)->alignment, 0u);
    EXPECT_EQ(V(stack)->wrapWidth, 0);
    EXPECT_EQ(V(stack)->wrapMode, 1u);
    EXPECT_TRUE(MFS_NeedsParentheses(stack));
    MFS_DisposeNode(stack);
}

// ---- row layout ------------------------------------------------------------------------

// Children: 't' text (size in the style node around it), 'b' a box leaf.
struct RowCase {
    const char* pattern;
    // Indexed by the position of the child, so a pattern can have at most four letters. Entries
    // that stand under a 'b' are not read.
    int16_t sizes[4];
};

TEST_F(MfsRows, RowPlacesChildrenByTheEdgeAscentsOfTheirNeighbours) {
    const RowCase cases[] = {
        {"tbt", {12, 0, 12}}, {"bt", {0, 18}}, {"tbbt", {24, 0, 0, 12}}, {"tt", {12, 36}}, {"bb", {0, 0}},
    };
    for (const RowCase& rc : cases) {
        MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
        std::vector<MFS_NodeStruct*> kids;
        for (int i = 0; rc.pattern[i]; ++i) {
            // Box widths depend on the position, 20 for the first child and 21 for the second, so
            // a mistake in the order of the x offsets shows up.
            if (rc.pattern[i] == 'b')
                kids.push_back(NewLeaf(row, 20 + i, 30, 6));
            else
                Text(kids.emplace_back(Style(row, Only(kMFSStyleSize, rc.sizes[i]))), "Hx");
        }
        Measure(row);
        // The protocol, step by step, from the children's measured boxes.
        int32_t s = 0, h = 0, x = 0, ascent = 0, descent = 0, tokens = 0;
        // The row starts as if a text of half ascent 0 came before it, so a leading box gets no
        // lift. In "bb" both boxes stay at shift 0, and the row is 41 wide with ascent 30 and
        // descent 6.
        bool p = true;
        for (size_t i = 0; i < kids.size(); ++i) {
            MFS_NodeStruct* c = kids[i];
            const bool text = rc.pattern[i] == 't';
            // Here s is the upward shift of the previous child, h half the ascent of the last text
            // and p whether the previous child was text. In "tbt" with text ascents of 10, the box
            // is lifted by 5 and the second text comes down by 5, back to shift 0.
            int32_t d = s;
            if (!text && p) d += h;
            // Text after a box is lowered by half of its own ascent, not that of the earlier text.
            // With texts of different sizes the second one therefore does not return to the first
            // baseline; in "bt" the text ends up below the row's baseline.
            if (text && !p) d -= c->m.pixelNativeAscent / 2;
            if (text) h = c->m.pixelNativeAscent / 2;
            EXPECT_EQ(c->p.originInParent.x, x) << rc.pattern << " child " << i;
            // The vertical coordinate grows downwards, so a child lifted by d has its origin at
            // -d.
            EXPECT_EQ(c->p.originInParent.y, -d) << rc.pattern << " child " << i;
            x += c->m.nativePixelWidth;
            // Lifting a child adds to its ascent and takes the same amount from its descent. A box
            // of 30 over 6 lifted by 5 counts as 35 over 1. Both maxima start at 0, so neither
            // result can be negative.
            ascent = std::max(ascent, c->m.pixelEffectiveAscent + d);
            descent = std::max(descent, c->m.pixelDescent - d);
            // A row adds no tokens of its own between children, unlike a stack, which adds one for
            // each boundary.
            tokens += c->m.numTokens;
            s = d;
            p = text;
        }
        EXPECT_EQ(row->m.nativePixelWidth, x) << rc.pattern;
        EXPECT_EQ(row->m.pixelEffectiveAscent, ascent) << rc.pattern;
        EXPECT_EQ(row->m.pixelNativeAscent, ascent) << rc.pattern;
        EXPECT_EQ(row->m.pixelDescent, descent) << rc.pattern;
        EXPECT_EQ(row->m.numTokens, tokens) << rc.pattern;
        MFS_DisposeNode(row);
    }
}

TEST_F(MfsRows, ABoxAfterTextSitsOnTheTextsMiddleAndTextAfterItComesBackDown) {
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    MFS_NodeStruct* a = Text(row, "ab");
    MFS_NodeStruct* box = NewLeaf(row, 10, 20, 4);
    MFS_NodeStruct* b = Text(row, "cd");
    Measure(row);
    // Guards the test itself: with a tiny ascent the half would be 0 or close to it, and a box
    // that is not lifted at all could pass for a correct one.
    ASSERT_GT(a->m.pixelNativeAscent, 4);
    EXPECT_EQ(a->p.originInParent.y, 0);
    EXPECT_EQ(box->p.originInParent.y, -(a->m.pixelNativeAscent / 2));
    EXPECT_EQ(b->p.originInParent.y, 0);  // same font: back on the baseline
    EXPECT_EQ(b->p.originInParent.x, a->m.nativePixelWidth + 10);
    EXPECT_EQ(row->m.pixelEffectiveAscent, std::max(a->m.pixelEffectiveAscent, 20 + a->m.pixelNativeAscent / 2));
    MFS_DisposeNode(row);

    // With no children the measuring loop has nothing to add, so the row has no size and no tokens
    // instead of taking a height from the running style.
    MFS_NodeStruct* empty = MFS_NewNode(kMFSRow, nullptr, nullptr);
    Measure(empty);
    EXPECT_EQ(empty->m.nativePixelWidth, 0);
    EXPECT_EQ(empty->m.pixelEffectiveAscent, 0);
    EXPECT_EQ(empty->m.numTokens, 0);
    MFS_DisposeNode(empty);
}

// ---- style nodes ----------------------------------------------------------------------

TEST_F(MfsRows, StyleNodesMeasureAndDrawTheirChildrenInTheImposedStyleAndRestoreIt) {
    // H( S#24( H( B12, S#36(B12) ) ), B12 ): the leaf's width follows the point size.
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    MFS_NodeStruct* outer = Style(row, Only(kMFSStyleSize, 24));
    MFS_NodeStruct* inner = MFS_NewNode(kMFSRow, outer, nullptr);
    MFS_NodeStruct* big = NewLeaf(inner, 12, 9, 3);
    MFS_NodeStruct* bigger = NewLeaf(Style(inner, Only(kMFSStyleSize, 36)), 12, 9, 3);
    MFS_NodeStruct* plain = NewLeaf(row, 12, 9, 3);
    Measure(row);
    // The leaf kind records the point size it was measured at, which shows the style in force at
    // each leaf and not just the widths that follow from it.
    EXPECT_EQ(leafPointSize[big], 24);
    EXPECT_EQ(leafPointSize[bigger], 36);
    // This leaf comes after the style node. Its 12 points show that the running style was restored
    // once the 24 and 36 point subtrees had been measured.
    EXPECT_EQ(leafPointSize[plain], 12);
    EXPECT_EQ(outer->m.nativePixelWidth, 24 + 36);
    EXPECT_EQ(inner->p.originInParent.x, 0);
    EXPECT_EQ(inner->p.originInParent.y, 0);
    EXPECT_EQ(row->m.nativePixelWidth, 24 + 36 + 12);
    MFS_DisposeNode(row);

    // Drawing: a red style node's text is drawn red, the text after it black.
    MFS_NodeStruct* line = MFS_NewNode(kMFSRow, nullptr, nullptr);
    MFS_Style red{};
    red.attr[kMFSStyleRed] = 256;
    // Set to 1 and not left at 0, because a 0 attribute counts as not set and would not impose
    // anything.
    red.attr[kMFSStyleGreen] = red.attr[kMFSStyleBlue] = 1;
    MFS_NodeStruct* redText = Text(Style(line, red), "MMMM");
    Text(line, "MMMM");
    GCtx* gc = GCtx_NewImageContext(200, 40);
    // The scan below takes bright pixels for background, so the whole image is painted white
    // before the row is drawn.
    GCtx_SetFillRGB(gc, 1, 1, 1, 1);
    GCtx_FillRect(gc, 0, 0, 200, 40);
    // Made current for the address stored in context.m.MfsOS_Ptr. That shared address links the
    // drawing code to this image.
    GCtx_SetCurrent(gc, &gView);
    MFS_RenderingContext at = context;
    // INT_Point lists the vertical coordinate first: the row's origin is 30 pixels down and 2 from
    // the left, which is where the 2 in split comes from.
    at.origin = INT_Point{30, 2};
    MFS_Draw(line, &at, nullptr);
    GCtx_SetCurrent(nullptr, nullptr);
    // Read after MFS_Draw on purpose: this test never calls Measure on the line, so the style node
    // has no usable width before the drawing. Split is the x at which the red text ends.
    const int32_t split = 2 + redText->s.parent->m.nativePixelWidth;
    int redInk = 0, blackInk = 0, wrong = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            uint8_t p[4];
            GCtx_ReadPixel(gc, x, y, p);
            // Looks at red and green together, since pure red also has a high first component. A
            // pixel of 255, 0, 0 passes on to the colour checks, while 230, 230, 230 is skipped.
            if (p[0] > 200 && p[1] > 200) continue;  // white, or nearly
            // Smoothed edges still count: half covered red over white is about 255, 128, 128, a
            // difference of 127. Differences from 20 to 60 fall into neither class and are not
            // counted.
            const bool reddish = p[0] - p[1] > 60;
            const bool grey = p[0] - p[1] < 20 && p[1] - p[0] < 20;
            // The columns split - 1 and split are left out, because smoothed edges of the two
            // texts can meet there.
            if (x < split - 1 && reddish) ++redInk;
            else if (x > split && grey) ++blackInk;
            else if ((x < split - 1 && grey) || (x > split && reddish)) ++wrong;
        }
    GCtx_Dispose(gc);
    EXPECT_GT(redInk, 20);
    EXPECT_GT(blackInk, 20);
    // Some pixels of the wrong colour are tolerated, but fewer than a quarter of the red ones. A
    // colour that failed to change or to be restored would exceed that by far.
    EXPECT_LT(wrong, redInk / 4);
    MFS_DisposeNode(line);
}

TEST_F(MfsRows, StyleNodeHelpersSetAttributesApplyStylesAndWrapParts) {
    MFS_NodeStruct* s = Style(nullptr, Only(kMFSStyleWeight, kMFSStyleOn));
    Text(s, "x");
    // Measured first so that the node is clean; otherwise the dirty status checked after the size
    // change would prove nothing.
    Measure(s);
    MFS_SetStyleAttribute(s, kMFSStyleSize, 18);
    EXPECT_EQ(s->s.metricsStatus, kMFSMetricsDirty);
    // The attributes are numbered 0 to 10. An index past them must leave the style as it is, which
    // the description further down confirms.
    MFS_SetStyleAttribute(s, 11, 5);  // no such attribute
    MFS_Style applied = Only(kMFSStyleSlant, kMFSStyleOn);
    applied.attr[kMFSStyleReduction] = 1;
    // Applying merges: attributes set in the given style are taken over, and those it leaves at 0
    // keep their value. Size 18 and the weight therefore survive next to the new slant and
    // reduction.
    MFS_StyleNode_ApplyStyle(s, &applied);
    EXPECT_EQ(Describe(s), "S#18W2S2+1('x')");

    MFS_NodeStruct* left = Text(nullptr, "l");
    MFS_NodeStruct* right = nullptr;
    // Each part that exists is put under a new style node with the style of s, and the caller's
    // pointer then refers to that node. A null part stays null, and s keeps its own child.
    EXPECT_TRUE(MFS_StyleNode_WrapParts(s, 1, 1, &left, &right));
    EXPECT_EQ(Describe(left), "S#18W2S2+1('l')");
    EXPECT_EQ(right, nullptr);
    {
        FailAllocations fail(0);
        MFS_NodeStruct* r2 = left;
        // Works on r2, a second pointer to the same node, so that left still names the tree to
        // dispose of. When the allocation fails the caller's pointers must be left as they were.
        EXPECT_FALSE(MFS_StyleNode_WrapParts(s, 0, 1, &right, &r2));
        EXPECT_EQ(r2, left);
    }
    MFS_DisposeNode(left);
    MFS_DisposeNode(s);
    MFS_NodeStruct* marker = MFS_NewTypingStyleMarker();
    EXPECT_EQ(marker->s.type, kMFSEmpty);
    EXPECT_EQ(marker->s.clientRefCon, reinterpret_cast<void*>(kMFSTypingStyleMarker));
    MFS_DisposeNode(marker);
}

// ---- reintegration ---------------------------------------------------------------------

TEST_F(MfsRows, ReintegrationBringsTreesIntoNormalForm) {
    const MFS_Style bold = Only(kMFSStyleWeight, kMFSStyleOn);
    const MFS_Style italic = Only(kMFSStyleSlant, kMFSStyleOn);
    struct Case {
        const char* name;
        // A plain function pointer. The builders capture nothing, so the two shared styles reach
        // them as arguments.
        MFS_NodeStruct* (*build)(const MFS_Style& bold, const MFS_Style& italic);
        const char* expected;
    } cases[] = {
        {"a style node and empty nodes of one style become one style node over the row",
         [](const MFS_Style& b, const MFS_Style&) {
             // The empty node goes first, which makes the two bold nodes neighbours. They merge,
             // their texts merge, and a row with a single child gives way to that child, so no H
             // remains.
             MFS_NodeStruct* r = MFS_NewNode(kMFSRow, nullptr, nullptr);
             Text(Style(r, b), "a");
             MFS_NewNode(kMFSEmpty, r, nullptr);
             Text(Style(r, b), "b");
             return r;
         },
         "SW2('ab')"},
        {"a stack inside a row becomes the row's stack",
         [](const MFS_Style&, const MFS_Style&) {
             // What stands before the stack joins its first row and what stands after joins its
             // last row. Hence 'A' sits next to B1 and 'B' next to B2.
             MFS_NodeStruct* r = MFS_NewNode(kMFSRow, nullptr, nullptr);
             Text(r, "A");
             MFS_NodeStruct* v = MFS_NewNode(kMFSVStack, r, nullptr);
             NewLeaf(v, 1, 5, 1);
             NewLeaf(v, 2, 5, 1);
             Text(r, "B");
             return r;
         },
         "V(H('A',B1),H(B2,'B'))"},
        {"adjacent texts merge and an empty text disappears",
         [](const MFS_Style&, const MFS_Style&) {
             // Once the empty text is gone, "ab" and "cd" touch and become one node. The box keeps
             // 'e' apart.
             MFS_NodeStruct* r = MFS_NewNode(kMFSRow, nullptr, nullptr);
             Text(r, "ab");
             Text(r, "");
             Text(r, "cd");
             NewLeaf(r, 3, 5, 1);
             Text(r, "e");
             return r;
         },
         "H('abcd',B3,'e')"},
        {"rows inside rows are flattened",
         [](const MFS_Style&, const MFS_Style&) {
             MFS_NodeStruct* r = MFS_NewNode(kMFSRow, nullptr, nullptr);
             MFS_NodeStruct* inner = MFS_NewNode(kMFSRow, r, nullptr);
             NewLeaf(inner, 1, 5, 1);
             NewLeaf(MFS_NewNode(kMFSRow, inner, nullptr), 2, 5, 1);
             NewLeaf(r, 3, 5, 1);
             return r;
         },
         "H(B1,B2,B3)"},
        {"equal adjacent styles merge",
         [](const MFS_Style& b, const MFS_Style& i) {
             // The merged bold node now has two children and needs a row inside it, while the
             // italic one keeps its single leaf directly.
             MFS_NodeStruct* r = MFS_NewNode(kMFSRow, nullptr, nullptr);
             NewLeaf(Style(r, b), 1, 5, 1);
             NewLeaf(Style(r, b), 2, 5, 1);
             NewLeaf(Style(r, i), 3, 5, 1);
             return r;
         },
         "H(SW2(H(B1,B2)),SS2(B3))"},
        {"a style over a stack inside a row is pushed into its rows",
         [](const MFS_Style& b, const MFS_Style&) {
             // The style is copied onto each row of the stack, so B1, which joins the first row,
             // stays outside of it.
             MFS_NodeStruct* r = MFS_NewNode(kMFSRow, nullptr, nullptr);
             NewLeaf(r, 1, 5, 1);
             MFS_NodeStruct* v = MFS_NewNode(kMFSVStack, Style(r, b), nullptr);
             NewLeaf(v, 2, 5, 1);
             NewLeaf(v, 3, 5, 1);
             return r;
         },
         "V(H(B1,SW2(B2)),SW2(B3))"},
        {"nested styles fold, the inner attributes winning",
         [](const MFS_Style& b, const MFS_Style& i) {
             MFS_Style outer = b;
             outer.attr[kMFSStyleSize] = 18;
             MFS_Style inner = i;
             inner.attr[kMFSStyleSize] = 24;
             // Style returns the inner node, so its parent is the root to hand back. The folded
             // node has size 24 and the slant from the inner style, and the weight from the outer
             // one.
             return Style(Style(nullptr, outer), inner)->s.parent;
         },
         "S#24W2S2()"},
        {"a style that repeats the running style disappears",
         [](const MFS_Style&, const MFS_Style&) {
             // The running style of the fixture is 12 points, so this node sets nothing new. With
             // any other size it would stay.
             MFS_NodeStruct* s = Style(nullptr, Only(kMFSStyleSize, 12));
             Text(s, "x");
             return s;
         },
         "'x'"},
        {"a style over an empty node gives way to it, over the typing marker it stays",
         [](const MFS_Style& b, const MFS_Style& i) {
             // The first row loses its style because it holds only an empty node. The second row's
             // italic is then lifted over the whole stack, and the plain empty node does not stand
             // in the way.
             MFS_NodeStruct* v = MFS_NewNode(kMFSVStack, nullptr, nullptr);
             MFS_NewNode(kMFSEmpty, Style(v, b), nullptr);
             MFS_AppendChild(Style(v, i), MFS_NewTypingStyleMarker());
             return v;
         },
         "SS2(V(0,m))"},
        {"inner stacks are flattened into the stack",
         [](const MFS_Style& b, const MFS_Style&) {
             // The rows of the plain inner stack move up unchanged, and those of the styled one
             // each take a copy of the style. Rows of equal style stay separate here, since
             // merging them would join two lines.
             MFS_NodeStruct* v = MFS_NewNode(kMFSVStack, nullptr, nullptr);
             NewLeaf(v, 1, 5, 1);
             MFS_NodeStruct* inner = MFS_NewNode(kMFSVStack, v, nullptr);
             NewLeaf(inner, 2, 5, 1);
             NewLeaf(inner, 3, 5, 1);
             MFS_NodeStruct* styled = MFS_NewNode(kMFSVStack, Style(v, b), nullptr);
             NewLeaf(styled, 4, 5, 1);
             NewLeaf(styled, 5, 5, 1);
             return v;
         },
         "V(B1,B2,B3,SW2(B4),SW2(B5))"},
    };
    for (const Case& c : cases) {
        // The argument is given up to the call. Only the returned root is used and disposed of
        // from here on, as the node that was built may no longer exist.
        MFS_NodeStruct* root = Reintegrate(c.build(bold, italic));
        ASSERT_NE(root, nullptr) << c.name;
        EXPECT_EQ(root->s.parent, nullptr) << c.name;
        EXPECT_EQ(Describe(root), c.expected) << c.name;
        MFS_DisposeNode(root);
    }
}

TEST_F(MfsRows, AOneRowStackGivesWayToItsRowOnlyWhenItDoesNotWrap) {
    for (int32_t width : {0, 200}) {
        MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
        NewLeaf(row, 1, 5, 1);
        NewLeaf(row, 2, 5, 1);
        MFS_NodeStruct* tree = row;
        // Takes the address because wrapping a node that is not a stack puts a new stack above it
        // and changes the root.
        MFS_VStack_SetColumns(&tree, width, 1);
        tree = Reintegrate(tree);
        // A single row under a wrapping stack has to keep the stack, because the wrap width is
        // stored there and would otherwise be lost.
        EXPECT_EQ(Describe(tree), width == 0 ? "H(B1,B2)" : "V(H(B1,B2))") << width;
        MFS_DisposeNode(tree);
    }
}

// ---- stack layout -----------------------------------------------------------------------

TEST_F(MfsRows, StackRowsAreSpacedByTheirHeightsAndAligned) {
    struct Case {
        uint32_t alignment;
        // The rows are 20, 60 and 40 wide, so the stack is 60 wide. Centring gives (60 - 20) / 2 =
        // 20 and (60 - 40) / 2 = 10; right alignment gives 40 and 20.
        int32_t x[3];
    } cases[] = {{0, {0, 0, 0}}, {1, {20, 0, 10}}, {2, {40, 0, 20}}};
    for (const Case& c : cases) {
        MFS_NodeStruct* v = MFS_NewNode(kMFSVStack, nullptr, nullptr);
        MFS_VStack_SetAlignment(v, c.alignment);
        // The arguments are width, ascent, descent and token count. The heights of the rows are
        // therefore 13, 19 and 10.
        MFS_NodeStruct* r0 = NewLeaf(v, 20, 10, 3, 2);
        MFS_NodeStruct* r1 = NewLeaf(v, 60, 14, 5, 3);
        MFS_NodeStruct* r2 = NewLeaf(v, 40, 8, 2, 1);
        Measure(v);
        EXPECT_EQ(v->m.nativePixelWidth, 60);
        EXPECT_EQ(v->m.pixelEffectiveAscent, 10);
        EXPECT_EQ(v->m.pixelNativeAscent, 10);
        // The baseline of the stack is that of its first row, so everything below it counts as
        // descent: 42 in total less the ascent of 10 is 32.
        EXPECT_EQ(v->m.pixelDescent, (13 + 19 + 10) - 10);
        // The trailing 2 stands for the two boundaries between the three rows.
        EXPECT_EQ(v->m.numTokens, 2 + 3 + 1 + 2);
        EXPECT_EQ(r0->p.originInParent.y, 0);
        // Row 0 reaches from -10 to 3, so the top of row 1 is at 3 and its baseline 14 further
        // down, at 17. Row 2 works out to 30 in the same way.
        EXPECT_EQ(r1->p.originInParent.y, 13 + 14 - 10);
        EXPECT_EQ(r2->p.originInParent.y, 13 + 19 + 8 - 10);
        EXPECT_EQ(r0->p.originInParent.x, c.x[0]);
        EXPECT_EQ(r1->p.originInParent.x, c.x[1]);
        EXPECT_EQ(r2->p.originInParent.x, c.x[2]);
        // Setting the alignment it already has must not cause a new layout.
        MFS_VStack_SetAlignment(v, c.alignment);
        EXPECT_EQ(v->s.metricsStatus, kMFSMetricsClean);  // unchanged: not dirty
        MFS_DisposeNode(v);
    }
}

TEST_F(MfsRows, StackWalksAndHitTestsCountOneTokenPerBoundary) {
    // V( B20(2 tokens), B30(3 tokens) ): the boundary is token 2, row 1 starts at 3.
    MFS_NodeStruct* v = MFS_NewNode(kMFSVStack, nullptr, nullptr);
    MFS_NodeStruct* r0 = NewLeaf(v, 20, 10, 3, 2);
    MFS_NodeStruct* r1 = NewLeaf(v, 30, 10, 3, 3);
    Measure(v);
    EXPECT_EQ(MFS_NodeTokenStart(r1), 3);
    INT_Point top{}, bottom{};
    // Index 2 is the position after both tokens of row 0, so the caret stands at its right edge, x
    // 20, and spans that row's ascent and descent.
    MFS_GetCaretLine(v, &context, 2, &top, &bottom);
    EXPECT_EQ(top.x, 20);
    EXPECT_EQ(top.y, -10);
    EXPECT_EQ(bottom.y, 3);
    // The next index belongs to row 1 although no token lies between the two positions but the
    // boundary itself: the caret jumps to x 0 and one row down.
    MFS_GetCaretLine(v, &context, 3, &top, &bottom);  // the start of row 1
    EXPECT_EQ(top.x, 0);
    EXPECT_EQ(top.y, r1->p.originInParent.y - 10);
    int32_t index = -1;
    Bool after = 0;
    // The point is again vertical first, on the baseline of row 1 at x 25. The expected index is
    // the token start of that row, 3, plus the leaf's own answer of 1.
    EXPECT_EQ(MFS_HitTest(v, &context, INT_Point{static_cast<INT_Coord>(r1->p.originInParent.y), 25}, &index, &after),
              r1);
    EXPECT_EQ(index, 3 + 1);
    EXPECT_EQ(MFS_HitTest(v, &context, INT_Point{0, 2}, &index, &after), r0);
    EXPECT_EQ(index, 0);
    // Counting again without a new layout must agree with measuring: 2 + 3 tokens and one
    // boundary.
    MFS_RecountTokens(v);
    EXPECT_EQ(v->m.numTokens, 6);
    MFS_DisposeNode(v);
}

TEST_F(MfsRows, SplittingALineAtAStackBoundaryOrInsideARowAddsARow) {
    // Index 2 is the end of 'ab' and index 3 the start of 'cd'. Both positions must lead to the
    // same three rows.
    for (int32_t index : {2, 3}) {
        MFS_NodeStruct* v = MFS_NewNode(kMFSVStack, nullptr, nullptr);
        Text(v, "ab");
        Text(v, "cd");
        // The width is far more than either row needs, so no wrapping happens, but the stack now
        // keeps break records and the split has to extend them.
        MFS_VStack_SetColumns(&v, 500, 1);
        Measure(v);
        MFS_WalkState state;
        MFS_InitWalkState(&state, &context, kMFSWalkSplitLine, index, index);
        // Preset to failed, so that the check below passes only if the walk clears it after a
        // completed split.
        state.failed = 1;
        MFS_RecoveryFrame frame{};
        state.frame = &frame;
        // The frame runs a plain function with one data pointer, so the walk state carries
        // everything the body needs, including the root to visit.
        struct Body {
            static void Run(void* data) {
                auto* s = static_cast<MFS_WalkState*>(data);
                s->visit(s->root, s);
            }
        };
        state.root = v;
        EXPECT_EQ(MFS_RunRecoveryFrame(&frame, Body::Run, &state), kMFSFrameDone);
        EXPECT_FALSE(state.failed);
        // The stack has put both halves into rows of its own, so no part is left for a parent to
        // place.
        EXPECT_EQ(state.leftPart, nullptr);
        // At a row's start the text leaves an empty node as its left part.
        EXPECT_EQ(Describe(v), "V('ab',0,'cd')");
        // One record for each row, so the new row must have brought its own along.
        EXPECT_EQ(V(v)->breakCount, 3u);
        MFS_DisposeNode(v);
    }
}

// ---- wrapping -----------------------------------------------------------------------------

// The rows' texts, joined by their records (a space for 32, '|' for a hard break).
std::string Joined(MFS_NodeStruct* v) {
    std::string out;
    uint32_t i = 0;
    for (MFS_NodeStruct* r = v->s.firstChild; r; r = r->s.nextSibling, ++i) {
        // Cleared for every row, so the bytes written are always followed by a zero and can be
        // read as a C string. The rows of one test must fit into 512 bytes.
        uint8_t buffer[512] = {};
        uint8_t* cursor = buffer;
        MFS_KindOf(r)->plainText(r, &cursor, nullptr);
        out += reinterpret_cast<char*>(buffer);
        // Record i describes the break after row i, so the record of the last row is not read.
        if (r->s.nextSibling) out += MFS_VStack_BreakRecord(V(v), i) == 32 ? " " : "|";
    }
    return out;
}

const char* kLongText =
    "the quick brown fox jumps over the lazy dog while five boxing wizards jump quickly and "
    "a wizard's job is to vex chumps quickly in fog";

TEST_F(MfsRows, WrappingBreaksAtSpacesAndRecordsTheRemovedSpace) {
    const MFS_Style style = BaseStyle();
    const std::u16string text = U(kLongText);
    const int32_t total = RunWidth(style, reinterpret_cast<const UniChar*>(text.data()), static_cast<int32_t>(text.size()));
    // More than twice the wrap width, which makes at least three rows certain and so gives the
    // loop below a middle row to check.
    ASSERT_GT(total, 400);
    MFS_NodeStruct* tree = Text(nullptr, kLongText);
    MFS_VStack_SetColumns(&tree, 200, 1);
    Measure(tree);
    ASSERT_EQ(tree->s.type, kMFSVStack);
    const int32_t rows = MFS_VStack_RowCount(tree);
    EXPECT_GT(rows, 2);
    EXPECT_EQ(Joined(tree), kLongText);
    EXPECT_EQ(V(tree)->wrapWidth, 200);
    // A wrapping stack is as wide as its wrap width, not as its widest row, although every row is
    // narrower than 200.
    EXPECT_EQ(tree->m.nativePixelWidth, 200);
    const UniChar spaceChar = ' ';
    const int32_t space = RunWidth(style, &spaceChar, 1);
    // Each row fits, and no row could have taken the next row's first word.
    for (MFS_NodeStruct* r = tree->s.firstChild; r; r = r->s.nextSibling) {
        // Strictly less: a row exactly as wide as the wrap does not count as fitting. This is also
        // why narrowed wrap widths elsewhere are the widest row plus 1.
        EXPECT_LT(r->m.nativePixelWidth, 200);
        if (!r->s.nextSibling) break;
        const std::u16string next = TextOf(r->s.nextSibling);
        const size_t word = next.find(u' ');
        const int32_t wordWidth = RunWidth(style, reinterpret_cast<const UniChar*>(next.data()),
                                           static_cast<int32_t>(word == std::u16string::npos ? next.size() : word));
        // (run widths are truncated, so a sum of parts may be up to 2 short)
        EXPECT_GE(r->m.nativePixelWidth + space + wordWidth, 200 - 2) << testing_support::Utf8(TextOf(r));
    }

    // Typing at the end of the first row pushes words down; deleting pulls them back.
    MFS_NodeStruct* first = tree->s.firstChild;
    const std::u16string before = TextOf(first);
    const std::u16string typed = U(" xxxxxxxxxx");
    // The typed text starts with a space, so the line may break in front of the x's. In that case
    // the space moves out of the text and into a break record.
    MFS_TextNode_AppendText(first, reinterpret_cast<const UniChar*>(typed.data()), static_cast<int32_t>(typed.size()));
    Measure(tree);
    EXPECT_EQ(Joined(tree).find(testing_support::Utf8(before) + " xxxxxxxxxx"), 0u);
    EXPECT_NE(TextOf(tree->s.firstChild), before + typed);  // something moved down
    for (MFS_NodeStruct* r = tree->s.firstChild; r; r = r->s.nextSibling) EXPECT_LT(r->m.nativePixelWidth, 200);
    // Remove the typed characters again: the rows flow back to the first layout.
    MFS_NodeStruct* f = tree->s.firstChild;
    while (f && TextOf(f).find(u"xxxxxxxxxx") == std::u16string::npos) f = f->s.nextSibling;
    ASSERT_NE(f, nullptr);
    std::u16string now = TextOf(f);
    size_t at = now.find(u" xxxxxxxxxx");
    // After a break in front of the word the space lives in the record of the row above, so only
    // the ten x's are found here.
    if (at == std::u16string::npos) at = now.find(u"xxxxxxxxxx");  // at a row's start, without its space
    // Takes out 11 characters with the space and 10 without it. "fox xxxxxxxxxx jumps" becomes
    // "fox jumps", while "xxxxxxxxxx jumps" leaves " jumps".
    now.erase(at, now.compare(at, 1, u" ") == 0 ? typed.size() : typed.size() - 1);
    // A word removed at the start of a row leaves the space that followed it. The record above
    // already supplies one, so keeping this one would give two spaces in the joined text.
    if (at == 0 && !now.empty() && now[0] == u' ') now.erase(0, 1);
    MFS_TextNode_SetText(f, reinterpret_cast<const UniChar*>(now.data()), static_cast<int32_t>(now.size()));
    Measure(tree);
    EXPECT_EQ(Joined(tree), kLongText);
    // Pulling words back up has to refill the first row completely, not only stop the overflow, or
    // the layout would depend on how the text was edited.
    EXPECT_EQ(TextOf(tree->s.firstChild), before);
    EXPECT_EQ(MFS_VStack_RowCount(tree), rows);

    // Plain text joins wrapped rows with their spaces.
    uint8_t buffer[512] = {};
    uint8_t* cursor = buffer;
    const int32_t count = MFS_KindOf(tree)->plainText(tree, &cursor, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(count)), kLongText);
    MFS_DisposeNode(tree);
}

TEST_F(MfsRows, AWordWiderThanTheWrapWidensItInModeOneAndStaysWiderInModeZero) {
    const char* text = "aa wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww bb";
    const std::u16string longWord = U("wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww");
    const int32_t wordWidth = RunWidth(BaseStyle(), reinterpret_cast<const UniChar*>(longWord.data()),
                                       static_cast<int32_t>(longWord.size()));
    // The test is meaningful only if the word cannot fit into 200.
    ASSERT_GT(wordWidth, 200);
    for (uint32_t mode : {1u, 0u}) {
        MFS_NodeStruct* tree = Text(nullptr, text);
        MFS_VStack_SetColumns(&tree, 200, mode);
        Measure(tree);
        EXPECT_EQ(Joined(tree), text) << mode;
        if (mode == 1) {
            // One more than the word, since rows have to be strictly narrower than the wrap width.
            EXPECT_EQ(V(tree)->wrapWidth, wordWidth + 1);
            for (MFS_NodeStruct* r = tree->s.firstChild; r; r = r->s.nextSibling)
                EXPECT_LE(r->m.nativePixelWidth, wordWidth);
        } else {
            EXPECT_EQ(V(tree)->wrapWidth, 200);
            // The long word gets a row to itself between "aa" and "bb" and overhangs the unchanged
            // width of 200.
            EXPECT_EQ(MFS_VStack_RowCount(tree), 3);
            EXPECT_EQ(TextOf(tree->s.firstChild->s.nextSibling), longWord);
        }
        MFS_DisposeNode(tree);
    }
}

TEST_F(MfsRows, WrapToWidthAndBalancedWrappingGoThroughTheStack) {
    MFS_NodeStruct* tree = Text(nullptr, kLongText);
    // The balanced width is worked out from measured metrics, so the tree is laid out before it is
    // asked for.
    Measure(tree);
    // Kept from before the wrapping, because afterwards the root is a stack with a narrower width
    // of its own.
    const int32_t balanced = MFS_BalancedWidth(tree);
    MFS_WrapBalanced(&tree, &context);
    ASSERT_EQ(tree->s.type, kMFSVStack);
    EXPECT_EQ(Joined(tree), kLongText);
    int32_t widest = 0;
    for (MFS_NodeStruct* r = tree->s.firstChild; r; r = r->s.nextSibling) {
        EXPECT_LT(r->m.nativePixelWidth, balanced);
        widest = std::max(widest, r->m.nativePixelWidth);
    }
    // The wrap width was narrowed to the widest row.
    EXPECT_EQ(V(tree)->wrapWidth, widest + 1);
    // Removes the wrapping breaks again, with the spaces from the records put back and the rows
    // merged, so that the root is once more a single text node.
    MFS_VStack_JoinWrappedRows(&tree);
    EXPECT_EQ(Describe(tree), std::string("'") + kLongText + "'");
    MFS_DisposeNode(tree);
}

TEST_F(MfsRows, ShrinkingTheWrapWidthAnswersTheShiftThatKeepsTheTextInPlace) {
    struct Case {
        uint32_t alignment;
        // The wrap width goes from 201 to 151, a loss of 50. Left aligned text does not move,
        // centred text moves by half of that, 25, and right aligned text by all of it.
        int32_t shift;
    } cases[] = {{0, 0}, {1, 25}, {2, 50}};
    for (const Case& c : cases) {
        MFS_NodeStruct* tree = MFS_NewNode(kMFSVStack, nullptr, nullptr);
        NewLeaf(tree, 150, 10, 2);
        NewLeaf(tree, 100, 10, 2);
        MFS_VStack_SetAlignment(tree, c.alignment);
        MFS_VStack_SetColumns(&tree, 201, 1);
        Measure(tree);
        EXPECT_EQ(tree->m.nativePixelWidth, 201);
        EXPECT_EQ(MFS_VStack_ShrinkWrapWidth(tree, &context, 0), c.shift);
        // The widest row is 150, and the extra 1 lets it still fit under the strict comparison.
        EXPECT_EQ(V(tree)->wrapWidth, 151);
        EXPECT_EQ(tree->m.nativePixelWidth, 150);
        MFS_DisposeNode(tree);
    }
    // A single row with keepSingleRow: wrapping ends.
    MFS_NodeStruct* tree = NewLeaf(nullptr, 80, 10, 2);
    MFS_VStack_SetColumns(&tree, 120, 1);
    // The last argument allows a stack of one row to stop wrapping altogether. The width goes to 0
    // and the records are released, but the stack node itself stays.
    EXPECT_EQ(MFS_VStack_ShrinkWrapWidth(tree, &context, 1), 0);
    EXPECT_EQ(V(tree)->wrapWidth, 0);
    EXPECT_EQ(V(tree)->breakRecords, nullptr);
    MFS_DisposeNode(tree);
}

TEST_F(MfsRows, WrappingIsSwitchedOffProcessWide) {
    // The call answers the previous setting, which is checked here and again when the switch goes
    // back on.
    EXPECT_TRUE(MFS_SetWrappingEnabled(0));
    MFS_NodeStruct* tree = Text(nullptr, kLongText);
    MFS_VStack_SetColumns(&tree, 200, 1);
    Measure(tree);
    EXPECT_EQ(MFS_VStack_RowCount(tree), 1);
    EXPECT_FALSE(MFS_SetWrappingEnabled(1));
    // The switch touches no tree, and a clean tree would keep its layout, so the whole tree is
    // marked dirty before measuring it again.
    MFS_MarkTreeDirty(tree);
    Measure(tree);
    EXPECT_GT(MFS_VStack_RowCount(tree), 1);
    MFS_DisposeNode(tree);
}

// ---- line breaks of rows --------------------------------------------------------------

TEST_F(MfsRows, RowsBreakInTheChildWhereTheLineRunsOut) {
    const MFS_Style style = BaseStyle();
    auto width = [&](const char* s) {
        const std::u16string u = U(s);
        return RunWidth(style, reinterpret_cast<const UniChar*>(u.data()), static_cast<int32_t>(u.size()));
    };
    struct Case {
        // The room for the line is built from measured parts plus a pixel or two. "aa bb" + 2
        // leaves no space for "cc", so the break falls at the second space; the next case adds the
        // 10 of the box to reach into the last text.
        int32_t width;
        // With 1 the break is the last one that fits, and there is none if not even the first word
        // does. With 0 the first space is taken although "aa" is wider than the line.
        Bool late;
        const char* lineStart;
        const char* rest;
    } cases[] = {
        {width("aa bb") + 2, 1, "'aa bb'", "H('cc',B10,'dd ee')"},
        {width("aa bb cc") + 10 + width("dd") + 1, 1, "H('aa bb cc',B10,'dd')", "'ee'"},
        {width("a"), 1, "", ""},  // nothing fits before the first space
        {width("a"), 0, "'aa'", "H('bb cc',B10,'dd ee')"},
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
        Text(row, "aa bb cc");
        NewLeaf(row, 10, 9, 2);
        Text(row, "dd ee");
        Measure(row);
        MFS_NodeStruct *head = nullptr, *tail = nullptr;
        UniChar removed = 0;
        // The two parts are new trees and the row is left whole, which is why the same row can be
        // broken again below and is disposed of separately.
        const Bool broke = MFS_BreakRowAtWidth(row, c.width, c.late, &context.m, &head, &tail, &removed);
        // An empty lineStart in the table means that no break is expected.
        EXPECT_EQ(broke, *c.lineStart != 0) << c.width;
        EXPECT_EQ(head ? Describe(head) : "", c.lineStart) << c.width;
        EXPECT_EQ(tail ? Describe(tail) : "", c.rest) << c.width;
        if (broke) {
            EXPECT_EQ(removed, u' ');
        }
        MFS_DisposeNode(head);
        MFS_DisposeNode(tail);
        // Out of memory while building the parts: no break, nothing leaked.
        {
            // One allocation succeeds and the next fails, so the call is stopped with a part
            // already begun and has to release it.
            FailAllocations fail(1);
            EXPECT_FALSE(MFS_BreakRowAtWidth(row, c.width, c.late, &context.m, &head, &tail, &removed));
        }
        // Both pointers still held the parts of the first call, so a failed call must clear them
        // and not merely leave them alone.
        EXPECT_EQ(head, nullptr);
        EXPECT_EQ(tail, nullptr);
        MFS_DisposeNode(row);
    }
}

// ---- copies, plain text, joins, flattening, disposal -------------------------------------

TEST_F(MfsRows, CopiesKeepTheStacksWrapStateAndFailCleanly) {
    MFS_NodeStruct* tree = Text(nullptr, kLongText);
    // Mode 0 and alignment 2 differ from the values of a new stack, so a copy that forgot them
    // would be noticed.
    MFS_VStack_SetColumns(&tree, 200, 0);
    MFS_VStack_SetAlignment(tree, 2);
    Measure(tree);
    MFS_NodeStruct* copy = MFS_CopyTree(tree);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(V(copy)->alignment, 2u);
    EXPECT_EQ(V(copy)->wrapWidth, 200);
    EXPECT_EQ(V(copy)->wrapMode, 0u);
    ASSERT_EQ(V(copy)->breakCount, V(tree)->breakCount);
    // The copy needs an array of its own, because each stack releases its records when it is
    // disposed of. The content is then compared at two bytes a record.
    EXPECT_NE(V(copy)->breakRecords, V(tree)->breakRecords);
    EXPECT_EQ(std::memcmp(V(copy)->breakRecords, V(tree)->breakRecords, V(tree)->breakCount * 2), 0);
    EXPECT_EQ(Describe(copy), Describe(tree));
    MFS_DisposeNode(copy);
    // Lets the copy fail at each of its first six allocations in turn. Each time the result must
    // be null, never a partial tree, and the source must stay usable for the next round.
    for (long allowed = 0; allowed < 6; ++allowed) {
        FailAllocations fail(allowed);
        EXPECT_EQ(MFS_CopyTree(tree), nullptr) << allowed;
    }
    MFS_DisposeNode(tree);
}

TEST_F(MfsRows, PlainTextOfAStackSeparatesHardBreaksWithACarriageReturn) {
    MFS_NodeStruct* v = MFS_NewNode(kMFSVStack, nullptr, nullptr);
    Text(v, "one");
    Text(v, "two");
    uint8_t buffer[32] = {};
    uint8_t* cursor = buffer;
    // Three characters, one separator and three characters. The terminating zero is not counted;
    // it comes from the cleared buffer.
    EXPECT_EQ(MFS_KindOf(v)->plainText(v, &cursor, nullptr), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "one\rtwo");
    // Writing moves the cursor on, so it is set back to the start before the buffer is used again.
    cursor = buffer;
    MFS_WriteOptions singleLine{};
    // This flag turns the separator of a hard break into a space. The length stays 7, since one
    // character replaces another.
    singleLine.flags = 1u << 2;
    EXPECT_EQ(MFS_KindOf(v)->plainText(v, &cursor, &singleLine), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "one two");
    // With no cursor nothing is written, so a caller can learn the size before it allocates.
    EXPECT_EQ(MFS_VStack_PlainTextLines(v, nullptr, nullptr, 0), 7);  // counting only
    MFS_DisposeNode(v);
}

TEST_F(MfsRows, FlatteningAStackPutsTheRemovedCharactersBack) {
    MFS_NodeStruct* tree = Text(nullptr, "alpha beta gamma delta epsilon zeta eta theta");
    MFS_VStack_SetColumns(&tree, 80, 1);
    Measure(tree);
    ASSERT_GT(MFS_VStack_RowCount(tree), 1);
    {
        FailAllocations fail(0);
        MFS_NodeStruct* same = tree;
        // On failure the caller's pointer and the stack behind it are unchanged, and the same tree
        // is flattened successfully just below.
        EXPECT_FALSE(MFS_VStack_FlattenToRow(&same));
        EXPECT_EQ(same, tree);
    }
    ASSERT_TRUE(MFS_VStack_FlattenToRow(&tree));
    // Flattening yields a row of separate pieces; it is the reintegration that merges them into
    // one text and drops the row.
    tree = Reintegrate(tree);
    EXPECT_EQ(Describe(tree), "'alpha beta gamma delta epsilon zeta eta theta'");
    MFS_DisposeNode(tree);
}

TEST_F(MfsRows, StackWrapMakesATwoRowStackFromTheWalksParts) {
    MFS_NodeStruct* tree = Text(nullptr, "abc");
    MFS_WalkState state;
    // Index 3 is the end of "abc", so the right part of the split has no content and appears as an
    // empty node in the second row.
    MFS_InitWalkState(&state, &context, kMFSWalkSplitLine, 3, 3);
    // Preset as failed: the first attempt must leave it so, and the second must clear it.
    state.failed = 1;
    {
        FailAllocations fail(0);
        // The same state serves for both attempts, so a failed one must restore the tree and leave
        // nothing behind in the state that would disturb the next.
        EXPECT_FALSE(MFS_VStack_Wrap(&tree, &state, 1));
        EXPECT_EQ(Describe(tree), "'abc'");
    }
    EXPECT_TRUE(MFS_VStack_Wrap(&tree, &state, 1));
    EXPECT_FALSE(state.failed);
    EXPECT_EQ(Describe(tree), "V('abc',0)");
    EXPECT_EQ(V(tree)->alignment, 1u);
    MFS_NodeStruct* info = nullptr;
    // Start values that are not among the expected answers, so an output that is never written
    // gives itself away.
    int32_t width = -1, rows = 0;
    uint32_t alignment = 9;
    MFS_VStackNode* stack = nullptr;
    MFS_VStack_GetInfo(tree, &width, &rows, &stack, &alignment);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(&stack->node, tree);
    EXPECT_EQ(alignment, 1u);
    // A node that is not a stack counts as one row with no stack. The stack pointer still holds
    // the earlier answer, so the call has to reset it.
    MFS_VStack_GetInfo(tree->s.firstChild, &width, &rows, &stack, &alignment);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(stack, nullptr);
    (void)info;
    MFS_DisposeNode(tree);
}

}  // namespace

// ---- markup ---------------------------------------------------------------------------------

namespace {

// Counted text markup ("<T" count "x" characters ">") and the empty node
// ("<0>"), for as long as the text kinds read and write no markup of their own.
uint32_t CountedTextParse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    *out = nullptr;
    MFS_NodeStruct* n = MFS_NewNode(kind, parent, nullptr);
    if (!n) return kMFSParseOutOfMemory;
    if (kind == kMFSText) {
        // Takes a hexadecimal count, then an 'x', then exactly that many characters. For "<T2xab>"
        // the count is 2 and the text "ab", so the text may itself contain brackets.
        const uint32_t count = MFS_TemplateReadHex(stream);
        UniChar* text = nullptr;
        int32_t length = 0;
        uint32_t status = MFS_StreamGetChar(stream) == 'x' ? MFS_StreamReadUTF16(stream, count, &text, &length)
                                                          : kMFSParseSyntaxError;
        if (status == kMFSParseOK && !MFS_TextNode_SetText(n, text, length)) status = kMFSParseOutOfMemory;
        // Released on success and failure alike, as the buffer belongs to this function and the
        // node keeps no reference to it.
        Mem_Free(text);
        if (status != kMFSParseOK) {
            // The output stays null until the node is complete, so on failure the node has to be
            // disposed of here; the caller has no pointer to it.
            MFS_DisposeNode(n);
            return status;
        }
    }
    *out = n;
    return kMFSParseOK;
}

int32_t CountedTextWrite(MFS_NodeStruct* n, MFS_TemplateStream* stream) {
    int32_t length = 0;
    const UniChar* text = MFS_TextNode_GetText(n, &length);
    const int32_t count = MFS_TemplateWriteHex(stream, static_cast<uint32_t>(length)) + MFS_StreamPutChar(stream, 'x');
    return count + MFS_StreamPutText(stream, text, length);
}

void EnsureLeafMarkup() {
    for (uint32_t kind : {kMFSText, kMFSEmpty}) {
        MFS_NodeKindTable row = *MFS_GetNodeKind(kind);
        // A kind that already has a parser is left alone. That makes repeated calls harmless and
        // lets real markup of the text kinds take precedence.
        if (row.parse) continue;
        row.parse = CountedTextParse;
        // The empty node has nothing between its brackets, so it needs a parser but no writer.
        if (kind == kMFSText) row.writeAttributes = CountedTextWrite;
        MFS_RegisterNodeKind(kind, &row);
    }
}

// Reads UTF-16 markup with the stack options.
uint32_t Read(const char* markup, MFS_NodeStruct** out, uint16_t stackOptions = 0) {
    // Called on every read, because the fixture registers the kinds anew for each test and this
    // markup must be in place before parsing.
    EnsureLeafMarkup();
    const std::u16string text = U(markup);
    MFS_ParseContext parse{};
    parse.encoding = 8;
    parse.stackOptions = stackOptions;
    return MFSTemplate_Parse(out, text.c_str(), &parse);
}

std::string Write(MFS_NodeStruct* tree) {
    // Writes twice: without a buffer the call only counts the units, and the second call fills a
    // string of exactly that size. The tree must not change in between.
    const int32_t units = MFSTemplate_Write(tree, nullptr, nullptr);
    std::u16string text(static_cast<size_t>(units), u'\0');
    MFSTemplate_Write(tree, text.data(), nullptr);
    return testing_support::Utf8(text);
}

}  // namespace

TEST_F(MfsRows, RowsStylesAndStacksReadAndWriteTheirMarkup) {
    struct Case {
        const char* markup;
        // With 1 the stored widths are taken as they are, with 2 the break records are ignored,
        // and with 0 the records are read but the widths are to be worked out again.
        uint16_t stackOptions;
        // Status 1 is not a failure: an alignment letter that is not known still gives a tree,
        // centred, and only the status tells.
        uint32_t status;
        const char* tree;     // Describe() of what was read
        const char* written;  // what the tree writes ("" for the same markup)
    } cases[] = {
        {"<H<T2xab><S#12W2<T2xcd>>>", 0, 0, "H('ab',S#18W2('cd'))", ""},
        {"<VR<T1xa><T1xb>>", 0, 0, "V('a','b')", ""},
        {"<VQ<T1xa><T1xb>>", 0, 1, "V('a','b')", "<VC<T1xa><T1xb>>"},  // unknown alignment: centred
        {"<SZ5W2<T1xa>>", 0, 0, "SW2('a')", "<SW2<T1xa>>"},                // unknown letter skipped
        {"<VL<T1xa><T1xb><T1xc><F18xxC8x1x4x<F19xxC8x20x8x>>>", 1, 0, "V('a','b','c')", ""},
        {"<VL<T1xa><T1xb><F1AxxC8x20xFFx>>", 1, 0, "V('a','b')", "<VL<T1xa><T1xb><F19xxC8x20x8x>>"},
        {"<VL<T1xa><T1xb><F19xxC8x20x8x>>", 2, 0, "V('a','b')", "<VL<T1xa><T1xb>>"},  // records ignored
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* tree = nullptr;
        EXPECT_EQ(Read(c.markup, &tree, c.stackOptions), c.status) << c.markup;
        ASSERT_NE(tree, nullptr) << c.markup;
        EXPECT_EQ(Describe(tree), c.tree) << c.markup;
        // Most cases must come back unchanged. A written form is given where reading drops or
        // corrects something, such as an unknown style letter or the last field FF, which is
        // written as 8.
        EXPECT_EQ(Write(tree), *c.written ? c.written : c.markup) << c.markup;
        MFS_DisposeNode(tree);
    }
    // Records read with the widths recomputed, or kept.
    for (uint16_t options : {0, 1}) {
        MFS_NodeStruct* tree = nullptr;
        ASSERT_EQ(Read("<VL<T1xa><T1xb><T1xc><F18xxC8x1x4x<F19xxC8x20x8x>>>", &tree, options), 0u);
        // C8 is hexadecimal for 200. Without the option the stored width is not trusted, and -1
        // marks it as still to be computed.
        EXPECT_EQ(V(tree)->wrapWidth, options ? 200 : -1);
        ASSERT_EQ(V(tree)->breakCount, 3u);
        // The nested element holds the earlier break: hexadecimal 20, or 32, is the record of row
        // 0, and the 1 of the outer element belongs to row 1. The last row has no break after it
        // and gets 0.
        EXPECT_EQ(MFS_VStack_BreakRecord(V(tree), 0), 32);
        EXPECT_EQ(MFS_VStack_BreakRecord(V(tree), 1), 1);
        EXPECT_EQ(MFS_VStack_BreakRecord(V(tree), 2), 0);
        MFS_DisposeNode(tree);
    }
}

TEST_F(MfsRows, DamagedMarkupIsASyntaxErrorWithNothingLeft) {
    // The number after "F1" counts the characters of the element's content: in "<F19xxC8x20x8x>"
    // the 9 covers "xC8x20x8x". A count of 8 for the same content ends one character early.
    const char* cases[] = {
        "<VL<T1xa><T1xb><F1>>",                 // no count
        "<VL<T1xa><T1xb><F18xxC8x20x8x>>",      // the count misses the end
        "<VL<T1xa><T1xb><F1FFFFFFFFxxC8x20x8x>>",  // a count beyond the source
        "<VL<T1xa><T1xb><F18xx0x20x8x>>",       // width 0
        "<VL<T1xa><T1xb><F19xxC8x20xGx>>",      // not a hexadecimal digit
        "<VL<T1xa><T1xb><F19xxC8x0x8x>>",       // record 0
        "<VL<T1xa><T1xb><F19xxC8x20x8x",        // cut off
        "<VL<T1xa><T1xb><F19xxC8x20x8x<F1",     // cut off in a nested element
        "<SW2>",                                // a style node without its child
        "<SW2",
    };
    for (const char* markup : cases) {
        MFS_NodeStruct* tree = nullptr;
        EXPECT_EQ(Read(markup, &tree), kMFSParseSyntaxError) << markup;
        // A tree that was partly built is disposed of by the parser, so the caller has nothing to
        // release after an error.
        EXPECT_EQ(tree, nullptr) << markup;
    }
    // Out of memory at every step of a read gives status 2 and leaks nothing.
    bool succeeded = false;
    // Allows one more allocation each round, so every allocation of the read fails once before the
    // first round that gets through.
    for (long allowed = 0; allowed < 40 && !succeeded; ++allowed) {
        MFS_NodeStruct* tree = nullptr;
        uint32_t status;
        {
            // Confined to this block, so that Describe and the checks below run with allocation
            // working normally.
            FailAllocations fail(allowed);
            status = Read("<H<SW2<T1xa>><VL<T1xb><T1xc><F19xxC8x20x8x>>>", &tree);
        }
        if (status == kMFSParseOK) {
            EXPECT_EQ(Describe(tree), "H(SW2('a'),V('b','c'))");
            MFS_DisposeNode(tree);
            succeeded = true;
            continue;
        }
        // Running out of memory must not be reported as a syntax error, even when it happens deep
        // inside a nested element.
        EXPECT_EQ(status, kMFSParseOutOfMemory) << allowed;
        EXPECT_EQ(tree, nullptr);
    }
    // Makes sure the loop ended with a complete read and did not merely use up its 40 rounds.
    EXPECT_TRUE(succeeded);
}
