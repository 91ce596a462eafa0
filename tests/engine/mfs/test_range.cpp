// Editing over token ranges through the real node kinds: replacing a range
// (boxes dissolving, stacks joining, styles kept with the removed content),
// applying a style to a range and reading it back, the style at a node's
// edge, and splitting a line at the caret, with allocation failures.
//
// Trees are written as markup and read back with the template writer, so
// each case states its tree, its operation and the markup it must give.
#include <string>

#include <gtest/gtest.h>

#include "engine/mfs/mfs.h"
#include "platform/fontregistry.h"
#include "platform/textenc.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;
using testing_support::U;
using testing_support::Utf8;

namespace {

int gView;  // the owner of the measuring contexts

std::string Write(MFS_NodeStruct* tree) {
    if (!tree) return "";
    MFS_WriteOptions options{nullptr, nullptr, 0, kTextEncUTF16};
    const int32_t units = MFSTemplate_Write(tree, nullptr, &options);
    std::u16string text(static_cast<size_t>(units > 0 ? units : 0), u'\0');
    MFSTemplate_Write(tree, text.data(), &options);
    return Utf8(text);
}

MFS_NodeStruct* Parse(const char* markup) {
    const std::u16string source = U(markup);
    MFS_NodeStruct* tree = nullptr;
    EXPECT_EQ(MFSTemplate_Parse(&tree, source.c_str(), nullptr), kMFSParseOK) << markup;
    return tree;
}

MFS_Style Only(uint32_t attribute, int16_t value) {
    MFS_Style s{};
    s.attr[attribute] = value;
    return s;
}

class MfsRange : public ::testing::Test {
protected:
    void SetUp() override {
        MFS_RegisterAllNodeKinds();
        context.m.MfsOS_Ptr = &gView;
        // Size 12 only: the holder of removed content writes as <S#C...>.
        context.m.runningStyle = Only(kMFSStyleSize, 12);
        context.opacity = 1.0f;
    }
    void TearDown() override { MFS_ResetNodeKinds(); }

    // The tree in normal form, as its owner would keep it.
    std::string Normal(MFS_NodeStruct** tree) {
        *tree = MFS_Reintegrate(*tree, &context.m.runningStyle);
        return Write(*tree);
    }

    MFS_RenderingContext context{};
};

// ---- Replacing a range -------------------------------------------------------------------

struct ReplaceCase {
    const char* tree;
    int32_t start, end;
    const char* replacement;  // null: none
    const char* after;        // the tree in normal form
    const char* removed;      // "" for nothing returned
    int32_t caret;
};

constexpr ReplaceCase kReplaceCases[] = {
    // The whole tree: a single empty node or the replacement; the removed
    // content under a style node carrying the context style.
    {"<T3xabc>", 0, 3, nullptr, "<0>", "<S#C<T3xabc>>", 0},
    {"<T3xabc>", 0, 3, "<T1xz>", "<T1xz>", "<S#C<T3xabc>>", 0},
    {"<H<T1xa></<T1xb><T1xc>>>", 0, 6, nullptr, "<0>", "<S#C<H<T1xa></<T1xb><T1xc>>>>", 0},
    // Bounds inside texts are cut first; the replacement takes the place of
    // the first node removed.
    {"<T4xabcd>", 1, 3, nullptr, "<T2xad>", "<S#C<T2xbc>>", 1},
    {"<T4xabcd>", 1, 3, "<T1xz>", "<T3xazd>", "<S#C<T2xbc>>", 1},
    {"<T4xabcd>", 3, 1, "<T1xz>", "<T5xazbcd>", "", 1},
    // An empty range inserts at its place.
    {"<T4xabcd>", 2, 2, "<T1xz>", "<T5xabzcd>", "", 2},
    {"<T4xabcd>", 2, 2, nullptr, "<T4xabcd>", "", 2},
    // Indexes past the end count as the end.
    {"<T4xabcd>", 2, 99, nullptr, "<T2xab>", "<S#C<T2xcd>>", 2},
    // Deleting an opening or closing parenthesis leaves the content in
    // place and puts a parenthesis box holding an empty row into the
    // removed material; the caret loses the dissolved opening position.
    {"<(<T3xa+b>>", 0, 1, nullptr, "<T3xa+b>", "<S#C<(<0>>>", 0},
    {"<(<T3xa+b>>", 4, 5, nullptr, "<T3xa+b>", "<S#C<(<0>>>", 3},
    {"<H<T1xx><(<T3xa+b>>>", 1, 2, "<T1xz>", "<T5xxza+b>", "<S#C<(<0>>>", 1},
    // A range across the fraction bar dissolves the fraction; the removed
    // fraction holds what was taken from each part.
    {"</<T2xab><T2xcd>>", 2, 5, nullptr, "<T2xad>", "<S#C</<T1xb><T1xc>>>", 1},
    // Over the place between base and script: a script box in the removed
    // material, "?" for the part the range does not reach.
    {"<H<+<T1xx><T1x2>><T1xy>>", 1, 4, nullptr, "<T2xxy>", "<S#C<+<0><T1x2>>>", 1},
    {"<H<T1xa><R<T2xab>><T1xc>>", 0, 3, nullptr, "<T2xbc>", "<S#C<H<T1xa><R<T1xa>>>>", 0},
    // A subscript whose script is taken disappears with the next
    // reintegration, leaving the base (the caret counts in the tree as the
    // replacement leaves it).
    {"<-<T1xx><T1xi>>", 2, 3, nullptr, "<T1xx>", "<S#C<T1xi>>", 2},
    // A range inside a box's content leaves the box alone.
    {"<(<T3xabc>>", 2, 3, nullptr, "<(<T2xac>>", "<S#C<T1xb>>", 2},
    {"</<T2xab><T2xcd>>", 1, 3, "<T1xz>", "</<T1xz><T2xcd>>", "<S#C<T2xab>>", 1},
    // The boundary between two rows of a stack joins them; the removed rows
    // come back as a stack.
    {"<VL<T2xab><T2xcd>>", 1, 4, nullptr, "<T2xad>", "<S#C<VL<T1xb><T1xc>>>", 1},
    {"<VL<T1xa><T1xb><T1xc>>", 1, 4, nullptr, "<T2xac>", "<S#C<VL<0><T1xb><0>>>", 1},
    {"<VL<T1xa><T1xb><T1xc>>", 2, 5, nullptr, "<VL<T1xa><0>>", "<S#C<VL<T1xb><T1xc>>>", 2},
    // Removed content keeps the styles it had.
    {"<H<T1xa><SW2<T2xbc>>>", 0, 2, nullptr, "<SW2<T1xc>>", "<S#C<H<T1xa><SW2<T1xb>>>>", 0},
    // The place between base and script dissolves the script box, and the
    // replacement goes where the range began: after the base.  The removed
    // script box holds an empty script, so it reintegrates away.
    {"<H<+<T1xw><T1x2>><T2xab>>", 1, 2, "<T1xN>", "<T5xwN2ab>", "<0>", 1},
    // A line break alone is removed material too: a stack of two empty rows,
    // which pastes back as a line break.
    {"<VL<T1xa><T1xb>>", 1, 2, nullptr, "<T2xab>", "<S#C<VL<0><0>>>", 1},
    {"<VL<0><0>>", 0, 1, nullptr, "<0>", "<S#C<VL<0><0>>>", 0},
    {"<VL<T2xab><T2xcd>>", 2, 3, "<T1xz>", "<T5xabzcd>", "<S#C<VL<0><0>>>", 2},
};

TEST_F(MfsRange, ReplaceRangeRemovesWhatLiesInsideAndGivesItBack) {
    for (const ReplaceCase& c : kReplaceCases) {
        SCOPED_TRACE(std::string(c.tree) + " [" + std::to_string(c.start) + ", " + std::to_string(c.end) + ")");
        MFS_NodeStruct* tree = Parse(c.tree);
        ASSERT_NE(tree, nullptr);
        MFS_NodeStruct* replacement = c.replacement ? Parse(c.replacement) : nullptr;
        int32_t start = c.start, end = c.end;
        MFS_NodeStruct* removed = nullptr;
        EXPECT_TRUE(MFS_ReplaceRange(&tree, &start, &end, &context, replacement, &removed));
        EXPECT_EQ(tree->s.parent, nullptr);
        EXPECT_EQ(Normal(&tree), c.after);
        EXPECT_EQ(Write(removed), c.removed);
        EXPECT_EQ(start, c.caret);
        EXPECT_EQ(end, c.caret);
        MFS_DisposeNode(tree);
        MFS_DisposeNode(removed);
    }
}

TEST_F(MfsRange, ReplaceRangeWithoutAContextStyleGivesTheBareContent) {
    context.m.runningStyle = MFS_Style{};
    MFS_NodeStruct* tree = Parse("<T4xabcd>");
    int32_t start = 1, end = 3;
    MFS_NodeStruct* removed = nullptr;
    ASSERT_TRUE(MFS_ReplaceRange(&tree, &start, &end, &context, nullptr, &removed));
    EXPECT_EQ(Write(removed), "<T2xbc>");
    // Not asked for, the removed content is disposed (the leak check of the
    // sanitizer run holds this to it).
    start = 0;
    end = 1;
    ASSERT_TRUE(MFS_ReplaceRange(&tree, &start, &end, &context, nullptr, nullptr));
    EXPECT_EQ(Normal(&tree), "<T1xd>");
    MFS_DisposeNode(tree);
    MFS_DisposeNode(removed);
}

TEST_F(MfsRange, ReplaceRangeOutOfMemoryNeverBreaksTheTree) {
    const ReplaceCase cases[] = {
        {"<T4xabcd>", 1, 3, "<T1xz>", "<T3xazd>", "", 1},
        {"<T4xabcd>", 0, 4, nullptr, "<0>", "", 0},
    };
    for (const ReplaceCase& c : cases) {
        bool succeeded = false;
        for (long allowed = 0; allowed < 200 && !succeeded; ++allowed) {
            SCOPED_TRACE(std::string(c.tree) + " allowed " + std::to_string(allowed));
            MFS_NodeStruct* tree = Parse(c.tree);
            MFS_NodeStruct* replacement = c.replacement ? Parse(c.replacement) : nullptr;
            int32_t start = c.start, end = c.end;
            Bool ok;
            {
                FailAllocations fail(allowed);
                ok = MFS_ReplaceRange(&tree, &start, &end, &context, replacement, nullptr);
            }
            const std::string after = Normal(&tree);
            // Either the whole range went or nothing did.
            if (ok && after == c.after) {
                succeeded = true;
                EXPECT_EQ(start, c.caret);
            } else {
                EXPECT_EQ(after, c.tree);
            }
            MFS_DisposeNode(tree);
        }
        EXPECT_TRUE(succeeded) << c.tree;
    }
}

// Every case again with each allocation failing in turn: a true answer is
// the whole replacement, and a false one leaves no partial result at all,
// the tree reading as it did (in normal form), nothing handed back as
// removed, the bounds untouched and the replacement gone (the sanitizer's
// leak check holds the last to it).
TEST_F(MfsRange, ReplaceRangeAnswersFalseWithTheTreeAsItWas) {
    for (const ReplaceCase& c : kReplaceCases) {
        MFS_NodeStruct* original = Parse(c.tree);
        const std::string before = Normal(&original);
        MFS_DisposeNode(original);
        bool succeeded = false;
        int failures = 0;
        for (long allowed = 0; allowed < 400 && !succeeded; ++allowed) {
            SCOPED_TRACE(std::string(c.tree) + " [" + std::to_string(c.start) + ", " + std::to_string(c.end) +
                         ") allowed " + std::to_string(allowed));
            MFS_NodeStruct* tree = Parse(c.tree);
            MFS_NodeStruct* replacement = c.replacement ? Parse(c.replacement) : nullptr;
            int32_t start = c.start, end = c.end;
            MFS_NodeStruct* removed = tree;
            Bool ok;
            {
                FailAllocations fail(allowed);
                ok = MFS_ReplaceRange(&tree, &start, &end, &context, replacement, &removed);
            }
            ASSERT_NE(tree, nullptr);
            EXPECT_EQ(tree->s.parent, nullptr);
            if (ok) {
                succeeded = true;
                EXPECT_EQ(Normal(&tree), c.after);
                EXPECT_EQ(Write(removed), c.removed);
                EXPECT_EQ(start, c.caret);
                EXPECT_EQ(end, c.caret);
            } else {
                ++failures;
                EXPECT_EQ(Normal(&tree), before);
                EXPECT_EQ(removed, nullptr);
                EXPECT_EQ(start, c.start);
                EXPECT_EQ(end, c.end);
            }
            MFS_DisposeNode(tree);
            MFS_DisposeNode(removed);
        }
        EXPECT_TRUE(succeeded) << c.tree;
        if (c.replacement || c.start != c.end) {
            EXPECT_GT(failures, 0) << c.tree;
        }
    }
}

// What a range gives back goes back in at the caret as it was: a cut line
// break pastes as a line break.
TEST_F(MfsRange, RemovedContentInsertedAtTheCaretRestoresTheTree) {
    const struct {
        const char* tree;
        int32_t start, end;
    } cases[] = {
        {"<VL<T1xa><T1xb>>", 1, 2},
        {"<VL<T2xab><T2xcd>>", 1, 4},
        {"<VL<T1xa><T1xb><T1xc>>", 1, 4},
        {"<T4xabcd>", 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        MFS_NodeStruct* tree = Parse(c.tree);
        int32_t start = c.start, end = c.end;
        MFS_NodeStruct* removed = nullptr;
        ASSERT_TRUE(MFS_ReplaceRange(&tree, &start, &end, &context, nullptr, &removed));
        tree = MFS_Reintegrate(tree, &context.m.runningStyle);
        ASSERT_TRUE(MFS_InsertTreeMeasured(&tree, &start, &context, removed));
        EXPECT_EQ(start, c.end);
        EXPECT_EQ(Normal(&tree), c.tree);
        MFS_DisposeNode(tree);
    }
}

TEST_F(MfsRange, ReplaceRangeRefusesMissingArgumentsAndDisposesTheReplacement) {
    MFS_NodeStruct* tree = Parse("<T2xab>");
    int32_t start = 0, end = 1;
    MFS_NodeStruct* removed = tree;
    EXPECT_FALSE(MFS_ReplaceRange(&tree, &start, &end, nullptr, Parse("<T1xz>"), &removed));
    EXPECT_EQ(removed, nullptr);
    MFS_NodeStruct* none = nullptr;
    EXPECT_FALSE(MFS_ReplaceRange(&none, &start, &end, &context, Parse("<T1xz>"), nullptr));
    EXPECT_EQ(Write(tree), "<T2xab>");
    MFS_DisposeNode(tree);
}

// ---- Applying a style to a range -----------------------------------------------------------

struct StyleCase {
    const char* tree;
    int32_t start, end;
    MFS_Style style;
    const char* after;
};

MFS_Style Red() {
    MFS_Style s{};
    s.attr[kMFSStyleRed] = 256;
    s.attr[kMFSStyleGreen] = 1;
    s.attr[kMFSStyleBlue] = 1;
    return s;
}

const StyleCase kStyleCases[] = {
    {"<T4xabcd>", 1, 3, Only(kMFSStyleWeight, 2), "<H<T1xa><SW2<T2xbc>><T1xd>>"},
    {"<T4xabcd>", 0, 4, Only(kMFSStyleWeight, 2), "<SW2<T4xabcd>>"},
    {"<T4xabcd>", 3, 1, Only(kMFSStyleWeight, 2), "<T4xabcd>"},
    {"<T4xabcd>", 2, 2, Only(kMFSStyleWeight, 2), "<T4xabcd>"},
    {"<T4xabcd>", -5, 2, Only(kMFSStyleWeight, 2), "<H<SW2<T2xab>><T2xcd>>"},
    {"<T4xabcd>", 2, 99, Only(kMFSStyleWeight, 2), "<H<T2xab><SW2<T2xcd>>>"},
    // What a leaf already shows adds nothing.
    {"<SW2<T2xab>>", 0, 2, Only(kMFSStyleWeight, 2), "<SW2<T2xab>>"},
    {"<T2xab>", 0, 2, Only(kMFSStyleSize, 12), "<T2xab>"},
    // A reduction level always adds.
    {"<T2xab>", 0, 2, Only(kMFSStyleReduction, 1), "<S+1<T2xab>>"},
    // An explicit "off" over a styled part: the inner style gives way.
    {"<H<T1xa><SW2<T2xbc>>>", 0, 3, Only(kMFSStyleWeight, 1), "<SW1<T3xabc>>"},
    // Leaves inside boxes are styled one by one and the common style rises
    // over the box.
    {"<H<T1xa></<T1xb><T1xc>>>", 0, 6, Red(), "<SR100G1L1<H<T1xa></<T1xb><T1xc>>>>"},
    {"<H<T1xa></<T1xb><T1xc>>>", 2, 3, Red(), "<H<T1xa></<SR100G1L1<T1xb>><T1xc>>>"},
    // Across the rows of a stack.
    {"<VL<T2xab><T2xcd>>", 1, 4, Only(kMFSStyleSlant, 2), "<VL<H<T1xa><SS2<T1xb>>><H<SS2<T1xc>><T1xd>>>"},
};

TEST_F(MfsRange, ApplyStyleToRangeWrapsTheLeavesAndReadsBack) {
    for (const StyleCase& c : kStyleCases) {
        SCOPED_TRACE(std::string(c.tree) + " [" + std::to_string(c.start) + ", " + std::to_string(c.end) + ")");
        MFS_NodeStruct* tree = Parse(c.tree);
        ASSERT_NE(tree, nullptr);
        MFS_Measure(tree, &context);
        MFS_ApplyStyleToRange(&tree, &context, c.start, c.end, &c.style);
        EXPECT_EQ(tree->s.parent, nullptr);
        EXPECT_EQ(tree->s.metricsStatus, kMFSMetricsClean);
        EXPECT_EQ(Write(tree), c.after);
        MFS_DisposeNode(tree);
    }
}

TEST_F(MfsRange, TheStyleOfAStyledRangeReadsBackAsApplied) {
    MFS_NodeStruct* tree = Parse("<T6xabcdef>");
    const MFS_Style bold = Only(kMFSStyleWeight, 2);
    MFS_ApplyStyleToRange(&tree, &context, 1, 4, &bold);
    const struct {
        int32_t start, end;
        int16_t weight;
    } reads[] = {{1, 4, 2}, {2, 3, 2}, {0, 4, 0}, {4, 6, 0}, {3, 5, 0}};
    for (const auto& r : reads) {
        MFS_Style got;
        MFS_GetRangeStyle(&tree, &context, r.start, r.end, 0, &got);
        EXPECT_EQ(got.attr[kMFSStyleWeight], r.weight) << r.start << ".." << r.end;
        EXPECT_EQ(got.attr[kMFSStyleSize], 12);
    }
    MFS_DisposeNode(tree);
}

TEST_F(MfsRange, ApplyStyleOutOfMemoryLeavesATreeInNormalForm) {
    const MFS_Style bold = Only(kMFSStyleWeight, 2);
    for (long allowed = 0; allowed < 40; ++allowed) {
        SCOPED_TRACE(allowed);
        MFS_NodeStruct* tree = Parse("<T4xabcd>");
        {
            FailAllocations fail(allowed);
            MFS_ApplyStyleToRange(&tree, &context, 1, 3, &bold);
        }
        // Every character is still there, each at most once in bold, and
        // nothing outside the range is bold.
        MFS_WriteOptions plain{nullptr, nullptr, kMFSWritePlainText, kTextEncUTF8};
        uint8_t bytes[16] = {};
        EXPECT_EQ(MFSTemplate_Write(tree, bytes, &plain), 4);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "abcd");
        MFS_Style first, last;
        MFS_GetRangeStyle(&tree, &context, 0, 1, 0, &first);
        MFS_GetRangeStyle(&tree, &context, 3, 4, 0, &last);
        EXPECT_EQ(first.attr[kMFSStyleWeight], 0);
        EXPECT_EQ(last.attr[kMFSStyleWeight], 0);
        MFS_DisposeNode(tree);
    }
}

// ---- The style at a node's edge ----------------------------------------------------------

TEST_F(MfsRange, StyleAtNodeEdgeFoldsTheStylesOnTheWayToTheEdgeLeaf) {
    const struct {
        const char* tree;
        Bool lastEdge;
        int16_t weight, slant, reduction;
    } cases[] = {
        {"<H<SW2<T1xa>><SS2<T1xb>>>", 0, 2, 0, 0},
        {"<H<SW2<T1xa>><SS2<T1xb>>>", 1, 0, 2, 0},
        {"<SW2<H<T1xa><SS2<T1xb>>>>", 1, 2, 2, 0},
        // The script is one reduction level smaller.
        {"<+<T1xx><SW2<T1x2>>>", 1, 2, 0, 1},
        {"<+<T1xx><SW2<T1x2>>>", 0, 0, 0, 0},
        {"<T1xa>", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tree) + (c.lastEdge ? " last" : " first"));
        MFS_NodeStruct* tree = Parse(c.tree);
        MFS_WalkState state;
        MFS_InitWalkState(&state, &context, kMFSWalkRangeStyle, 0, 0);
        MFS_StyleAtNodeEdge(tree, c.lastEdge, &state);
        EXPECT_TRUE(state.rangeStyleStarted);
        EXPECT_EQ(state.rangeStyle.attr[kMFSStyleWeight], c.weight);
        EXPECT_EQ(state.rangeStyle.attr[kMFSStyleSlant], c.slant);
        EXPECT_EQ(state.rangeStyle.attr[kMFSStyleReduction], c.reduction);
        EXPECT_EQ(state.rangeStyle.attr[kMFSStyleSize], 12);
        MFS_DisposeNode(tree);
    }
}

TEST_F(MfsRange, RangeStylesOverStackBoundariesAndBoxPositions) {
    const struct {
        const char* tree;
        int32_t start, end;
        Bool stopAtFirst;
        int16_t weight;
    } cases[] = {
        // Just the boundary: the end of the first row and the start of the
        // next meet there.
        {"<VL<SW2<T2xab>><T2xcd>>", 2, 3, 0, 0},
        {"<VL<SW2<T2xab>><SW2<T2xcd>>>", 2, 3, 0, 2},
        // Stopping at the first leaf: the end of the first row alone.
        {"<VL<SW2<T2xab>><T2xcd>>", 2, 3, 1, 2},
        // The fraction bar between a bold numerator and a plain denominator.
        {"</<SW2<T1xa>><T1xb>>", 2, 3, 0, 0},
        {"</<SW2<T1xa>><T1xb>>", 2, 3, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tree) + (c.stopAtFirst ? " first" : ""));
        MFS_NodeStruct* tree = Parse(c.tree);
        MFS_Style got;
        MFS_GetRangeStyle(&tree, &context, c.start, c.end, c.stopAtFirst, &got);
        EXPECT_EQ(got.attr[kMFSStyleWeight], c.weight);
        EXPECT_EQ(got.attr[kMFSStyleSize], 12);
        MFS_DisposeNode(tree);
    }
}

// ---- Splitting a line at the caret ---------------------------------------------------------

struct SplitCase {
    const char* tree;
    int32_t index;
    Bool inBoxes;
    const char* after;  // null: refused, the tree unchanged
};

constexpr SplitCase kSplitCases[] = {
    // At the end of a one-row tree: a two-row stack whose second row is empty.
    {"<T2xab>", 2, 0, "<VL<T2xab><0>>"},
    {"<H<T1xa><!D7>>", 2, 0, "<VL<H<T1xa><!D7>><0>>"},
    {"<T2xab>", 1, 0, "<VL<T1xa><T1xb>>"},
    {"<T2xab>", 0, 0, "<VL<0><T2xab>>"},
    {"<T2xab>", 99, 0, "<VL<T2xab><0>>"},
    // Styles go with both parts.
    {"<H<T1xa><SW2<T2xbc>>>", 2, 0, "<VL<H<T1xa><SW2<T1xb>>><SW2<T1xc>>>"},
    // A row of a stack is split in place; at a boundary an empty row comes in.
    {"<VL<T2xab><T2xcd>>", 1, 0, "<VL<T1xa><T1xb><T2xcd>>"},
    {"<VL<T2xab><T2xcd>>", 2, 0, "<VL<T2xab><0><T2xcd>>"},
    // Inside a box's child only when allowed; then the child becomes a
    // centred two-row stack.
    {"</<T2xab><T1xc>>", 2, 0, nullptr},
    {"</<T2xab><T1xc>>", 2, 1, "</<VC<T1xa><T1xb>><T1xc>>"},
    // At a box's own positions the part before becomes a two-row stack
    // even without splitting inside boxes: centred in brackets, right
    // aligned for a base.
    {"<(<T2xab>>", 3, 0, "<(<VC<T2xab><0>>>"},
    {"<+<T1xx><T2x23>>", 1, 0, "<+<VR<T1xx><0>><T2x23>>"},
    // A style over the whole tree rises over the new stack, so the new
    // line continues in it.
    {"<SW2<T2xab>>", 2, 0, "<SW2<VL<T2xab><0>>>"},
    // Before a box the box moves to the second row.
    {"<H<T1xa></<T1xb><T1xc>>>", 1, 0, "<VL<T1xa></<T1xb><T1xc>>>"},
};

TEST_F(MfsRange, SplitAtCaretMakesTwoRows) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(std::string(c.tree) + " at " + std::to_string(c.index) + (c.inBoxes ? " in boxes" : ""));
        MFS_NodeStruct* tree = Parse(c.tree);
        ASSERT_NE(tree, nullptr);
        const std::string before = Write(tree);
        const Bool ok = MFS_SplitAtCaret(&tree, c.index, &context, c.inBoxes);
        EXPECT_EQ(ok, c.after ? 1 : 0);
        EXPECT_EQ(Write(tree), c.after ? c.after : before);
        EXPECT_EQ(tree->s.parent, nullptr);
        if (ok) {
            EXPECT_EQ(tree->s.metricsStatus, kMFSMetricsClean);
        }
        MFS_DisposeNode(tree);
    }
}

TEST_F(MfsRange, SplitAtCaretOutOfMemoryLeavesTheTreeUntouched) {
    const SplitCase cases[] = {
        {"<H<T1xa><SW2<T2xbc>>>", 2, 0, "<VL<H<T1xa><SW2<T1xb>>><SW2<T1xc>>>"},
        {"<VL<T2xab><T2xcd>>", 1, 0, "<VL<T1xa><T1xb><T2xcd>>"},
        {"</<T2xab><T1xc>>", 2, 1, "</<VC<T1xa><T1xb>><T1xc>>"},
        {"<T2xab>", 2, 0, "<VL<T2xab><0>>"},
    };
    for (const SplitCase& c : cases) {
        bool succeeded = false;
        for (long allowed = 0; allowed < 200 && !succeeded; ++allowed) {
            SCOPED_TRACE(std::string(c.tree) + " allowed " + std::to_string(allowed));
            MFS_NodeStruct* tree = Parse(c.tree);
            const std::string before = Write(tree);
            Bool ok;
            {
                FailAllocations fail(allowed);
                ok = MFS_SplitAtCaret(&tree, c.index, &context, c.inBoxes);
            }
            if (ok) {
                succeeded = true;
                EXPECT_EQ(Write(tree), c.after);
            } else {
                EXPECT_EQ(Write(tree), before);
            }
            MFS_DisposeNode(tree);
        }
        EXPECT_TRUE(succeeded) << c.tree;
    }
}

}  // namespace
