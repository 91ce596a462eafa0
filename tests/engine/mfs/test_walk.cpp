// Walks over token ranges: the container walk's boundaries, hit tests,
// caret lines, selections, splitting and inserting at token indexes, and the
// styles and alignment of ranges.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/mfs/mfs_kinds.h"
#include "tests/engine/mfs/test_kinds.h"
#include "tests/support/test_support.h"

using namespace test_kinds;
using testing_support::FailAllocations;

namespace {

// Builds small node trees, runs the engine's index and range walks on them, and compares the leaf
// reached, the offset, the leaf order or the style with worked values. Several tests share one row
// of three named leaves whose tokens start at 0, 2 and 5, so an index falls either on a known
// boundary or inside a known leaf. Coordinates depend on context.origin, which a test sets before
// it checks positions. A test disposes the trees it builds, and a tree that has been inserted
// belongs to its new root.
class MfsWalk : public ::testing::Test {
protected:
    Kinds kinds;
    MFS_RenderingContext context{};
};

// The leaves in document order, by name.
void Leaves(const MFS_NodeStruct* n, std::string* out) {
    // A node counts as a leaf when it has no children, whatever its type, so an empty row would
    // show up as "?" too. Unnamed leaves also give "?".
    if (!n->s.firstChild) {
        *out += n->s.clientRefCon ? static_cast<const char*>(n->s.clientRefCon) : "?";
        return;
    }
    for (const MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) Leaves(c, out);
}
// With one-letter names the whole order reads as one string, such as "ATBC" for T inserted after
// A.
std::string Leaves(const MFS_NodeStruct* n) {
    std::string out;
    Leaves(n, &out);
    return out;
}

// root { A(2 tokens, 10 wide) B(3, 10) C(1, 10) }: starts 0, 2, 5; 6 tokens.
MFS_NodeStruct* ThreeLeaves() {
    // The numbers after the parent are width, height above the baseline, depth below it and
    // tokens. The row is therefore 30 wide, and reaches 8 above and 2 below its origin.
    MFS_NodeStruct* root = NewRow(nullptr);
    Named(NewLeaf(root, 10, 8, 2, 2), "A");
    Named(NewLeaf(root, 10, 8, 2, 3), "B");
    Named(NewLeaf(root, 10, 8, 2, 1), "C");
    return root;
}

// The fill callback gets no pointer to test data, so the rectangles go to a global that has to be
// cleared before each drawing.
std::vector<INT_Rect> gFilled;
void RecordFill(MFS_DrawingContext*, const INT_Rect* rect) { gFilled.push_back(*rect); }

}  // namespace

// Index 2 is both the end of A and the start of B, and B wins. An index inside a leaf moves to
// that leaf's end: 1 lies inside A and gives offset 2, 4 lies inside B and gives 5.
TEST_F(MfsWalk, ACaretOnABoundaryBelongsToTheChildThatStartsThere) {
    struct Case {
        int32_t index;
        const char* leaf;
        bool atStart;
        int32_t offset;
    } cases[] = {
        {0, "A", true, 0}, {1, "A", false, 2}, {2, "B", true, 2}, {4, "B", false, 5},
        {5, "C", true, 5}, {6, "C", false, 6},  // the end reaches no leaf: the last one
    };
    for (const Case& c : cases) {
        // Each index gets a new tree, so nothing a split does to one can carry over to the next
        // case.
        MFS_NodeStruct* root = ThreeLeaves();
        MFS_NodeStruct* leaf = nullptr;
        // 9 is neither true nor false here, so a call that leaves the flag unwritten fails the
        // comparison below.
        Bool atStart = 9;
        EXPECT_EQ(MFS_SplitAtIndex(&root, c.index, &context, &leaf, &atStart), c.offset) << c.index;
        ASSERT_NE(leaf, nullptr);
        EXPECT_STREQ(static_cast<const char*>(leaf->s.clientRefCon), c.leaf) << c.index;
        EXPECT_EQ(atStart, c.atStart) << c.index;
        MFS_DisposeNode(root);
    }
}

// Ends are exclusive. With A on tokens 0 to 2 and B on 2 to 5, the range 1 to 5 with wholeBox
// covers only part of A, which draws its own selection, but all of B, which is filled as one box.
TEST_F(MfsWalk, ARangeReachesTheChildrenItOverlaps) {
    MFS_Services services{};
    services.fillSelectionRect = RecordFill;
    MFS_SetServices(&services);
    struct Case {
        int32_t start, end;
        bool wholeBox;
        std::vector<std::string> selected;
        size_t filled;
    } cases[] = {
        {1, 4, false, {"select A", "select B"}, 0},
        {2, 5, false, {"select B"}, 0},  // C starts at the end: not reached
        {2, 2, false, {"select B"}, 0},  // a caret reaches the child starting there
        {0, 6, true, {}, 1},             // the whole tree as one box
        {2, 6, true, {}, 2},             // B and C as boxes, A not reached
        {1, 5, true, {"select A"}, 1},   // A partly inside: its own part
    };
    // The vertical coordinate comes first: y is 20 and x is 100.
    context.origin = {20, 100};
    for (const Case& c : cases) {
        MFS_NodeStruct* root = ThreeLeaves();
        callLog.clear();
        gFilled.clear();
        MFS_DrawSelection(root, &context, c.start, c.end, c.wholeBox);
        std::vector<std::string> selected;
        // The log is shared with other callbacks; rfind at position 0 acts as a prefix test and
        // keeps only the selection lines.
        for (const std::string& line : callLog)
            if (line.rfind("select", 0) == 0) selected.push_back(line);
        EXPECT_EQ(selected, c.selected) << c.start << "-" << c.end;
        EXPECT_EQ(gFilled.size(), c.filled) << c.start << "-" << c.end;
        MFS_DisposeNode(root);
    }
    MFS_NodeStruct* root = ThreeLeaves();
    gFilled.clear();
    // The cases above count the boxes; this one checks the place. Three widths of 10 from x 100
    // end at 130, and the baseline at 20 gives 20 - 8 = 12 and 20 + 2 = 22.
    MFS_DrawSelection(root, &context, 0, 6, 1);
    ASSERT_EQ(gFilled.size(), 1u);
    EXPECT_EQ(gFilled[0].left, 100);
    EXPECT_EQ(gFilled[0].right, 130);
    EXPECT_EQ(gFilled[0].top, 12);
    EXPECT_EQ(gFilled[0].bottom, 22);
    MFS_DisposeNode(root);
}

// A leaf answers 0 near its left edge and 1 near its right edge, and the walk adds the tokens
// before that leaf. For x 117 the point is 7 into B, so the result is 2 + 1 = 3 with after set.
TEST_F(MfsWalk, HitTestClampsDescendsAndAddsTheChildOffset) {
    MFS_NodeStruct* root = ThreeLeaves();
    context.origin = {50, 100};  // y, x
    struct Case {
        INT_Coord x, y;
        const char* leaf;
        int32_t index;
        bool after;
    } cases[] = {
        {103, 50, "A", 0, false}, {108, 45, "A", 1, true},  {112, 50, "B", 2, false},
        {117, 50, "B", 3, true},  {0, 0, "A", 0, false},     // clamped to the top-left corner
        {500, 500, "C", 6, true},                            // clamped to the last pixel
    };
    for (const Case& c : cases) {
        int32_t index = -1;
        Bool after = 9;
        MFS_NodeStruct* hit = MFS_HitTest(root, &context, INT_Point{c.y, c.x}, &index, &after);
        ASSERT_NE(hit, nullptr);
        EXPECT_STREQ(static_cast<const char*>(hit->s.clientRefCon), c.leaf) << c.x;
        EXPECT_EQ(index, c.index) << c.x;
        EXPECT_EQ(after, c.after) << c.x;
    }
    // Unlike the hit test, this lookup does not clamp. x 125 falls in C, which spans 120 to 130,
    // while x 99 is one pixel left of the row and finds nothing.
    EXPECT_EQ(MFS_NodeAtPoint(root, context.origin, INT_Point{50, 125}), root->s.firstChild->s.nextSibling->s.nextSibling);
    EXPECT_EQ(MFS_NodeAtPoint(root, context.origin, INT_Point{50, 99}), nullptr);
    EXPECT_EQ(MFS_NodeAtPoint(root, context.origin, INT_Point{60, 105}), nullptr);  // below the descent
    MFS_DisposeNode(root);
}

// Indexes 1 and 2 give the same x: inside A the caret goes to A's right edge, which is also B's
// left edge at 110. The line runs from 50 - 8 = 42 to 50 + 2 = 52 for each index.
TEST_F(MfsWalk, CaretLinesSitAtLeafEdgesAndAfterTheLastLeaf) {
    MFS_NodeStruct* root = ThreeLeaves();
    context.origin = {50, 100};
    struct Case {
        int32_t index;
        INT_Coord x;
    } cases[] = {{0, 100}, {1, 110}, {2, 110}, {5, 120}, {6, 130}};
    for (const Case& c : cases) {
        INT_Point top{}, bottom{};
        MFS_GetCaretLine(root, &context, c.index, &top, &bottom);
        EXPECT_EQ(top.x, c.x) << c.index;
        EXPECT_EQ(bottom.x, c.x) << c.index;
        EXPECT_EQ(top.y, 42) << c.index;
        EXPECT_EQ(bottom.y, 52) << c.index;
    }
    MFS_DisposeNode(root);
}

// The returned index is the caller's index plus T's one token, not the end of T where it landed.
// Index 1 becomes 2 although T, placed after A, starts at token 2.
TEST_F(MfsWalk, InsertTreePlacesTheTreeAtTheIndex) {
    struct Case {
        int32_t index;
        bool measure;
        const char* order;
        int32_t indexAfter;
    } cases[] = {
        {0, true, "TABC", 1},   // before the first leaf
        {2, true, "ATBC", 3},   // at B's start: after A, which ends there
        {1, false, "ATBC", 2},  // inside A (which does not split): after it
        {6, false, "ABCT", 7},  // at the end: after the last leaf
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* root = ThreeLeaves();
        // Once inserted, T hangs under root and is released with it, so it is not disposed
        // separately.
        MFS_NodeStruct* tree = Named(NewLeaf(nullptr, 4, 4, 4), "T");
        int32_t index = c.index;
        // Without measuring, no context is needed and null is passed.
        ASSERT_TRUE(MFS_InsertTree(&root, &index, c.measure ? &context : nullptr, tree, c.measure)) << c.index;
        EXPECT_EQ(root->s.parent, nullptr);
        EXPECT_EQ(Leaves(root), c.order) << c.index;
        EXPECT_EQ(root->m.numTokens, 7) << c.index;
        EXPECT_EQ(index, c.indexAfter) << c.index;
        // Status 0 means the metrics are up to date, which can be expected only when the insertion
        // was asked to measure.
        if (c.measure) {
            EXPECT_EQ(root->s.metricsStatus, 0u);
        }
        MFS_DisposeNode(root);
    }
}

TEST_F(MfsWalk, InsertTreeReplacesALeafRootAndFailsCleanly) {
    MFS_NodeStruct* root = Named(NewLeaf(nullptr, 1, 1, 1), "A");
    int32_t index = 0;
    // A lone leaf cannot hold a sibling, so a new row takes its place at the top. The root is
    // passed by address because the caller's pointer has to change to that row.
    ASSERT_TRUE(MFS_InsertTreeMeasured(&root, &index, &context, Named(NewLeaf(nullptr, 1, 1, 1), "T")));
    EXPECT_EQ(root->s.type, uint32_t{kMFSRow});
    EXPECT_EQ(Leaves(root), "TA");
    // Out of memory inside the walk (the new row) and at the end: the tree
    // is disposed, the old tree unchanged.
    for (int32_t at : {0, 2}) {
        MFS_NodeStruct* tree = Named(NewLeaf(nullptr, 1, 1, 1), "X");
        int32_t i = at;
        {
            // No allocation succeeds until this block ends, so the tree to insert is made before
            // it.
            FailAllocations fail(0);
            EXPECT_FALSE(MFS_InsertTree(&root, &i, &context, tree, 1));
        }
        // A failed insertion leaves the caller's index where it was, ready for another try.
        EXPECT_EQ(i, at);
        EXPECT_EQ(Leaves(root), "TA");
    }
    MFS_DisposeNode(root);
}

TEST_F(MfsWalk, FindingLeavesAndChildren) {
    MFS_NodeStruct* root = NewRow(nullptr);
    MFS_NodeStruct* a = Named(NewLeaf(root, 5, 1, 1, 2), "a");
    MFS_Style style{};
    MFS_NodeStruct* styled = NewStyle(root, style);
    MFS_NodeStruct* inner = Named(NewLeaf(styled, 7, 1, 1), "inner");
    // Positions of children come from measuring, and the origin check below needs them.
    MFS_Measure(root, &context);
    INT_Point origin{10, 20};
    // The origin is moved along with the descent: 20 plus the 5 of the first leaf gives 25, and
    // the style node adds nothing for its first child.
    EXPECT_EQ(MFS_LastLeaf(root, &origin), inner);
    EXPECT_EQ(origin.x, 25);
    EXPECT_EQ(MFS_LastInlineNode(root), inner);
    // The second argument is the token where the root starts. With a on 0 to 2 and the style node
    // on 2 to 3, index 3 is past the end and gives null. From a start of 10, index 12 is again the
    // third token.
    EXPECT_EQ(MFS_ChildAtTokenIndex(root, 0, 1), a);
    EXPECT_EQ(MFS_ChildAtTokenIndex(root, 0, 2), styled);
    EXPECT_EQ(MFS_ChildAtTokenIndex(root, 0, 3), nullptr);
    EXPECT_EQ(MFS_ChildAtTokenIndex(root, 10, 12), styled);
    // inner is the first child of its parent, so the 2 comes from the leaf before that parent: the
    // count has to go up through the ancestors.
    EXPECT_EQ(MFS_NodeTokenStart(inner), 2);
    // A fraction does not descend for the caret.
    MFS_NodeStruct* fraction = MFS_NewNode(kMFSFraction, nullptr, nullptr);
    NewLeaf(fraction, 1, 1, 1);
    EXPECT_EQ(MFS_LastLeaf(fraction, nullptr), fraction);
    EXPECT_EQ(MFS_LastInlineNode(fraction), fraction);
    MFS_DisposeNode(fraction);
    MFS_DisposeNode(root);
}

TEST_F(MfsWalk, RangeStylesKeepWhatAllLeavesShare) {
    // Each call adds one style node around a one-token leaf, so token i belongs to the i-th style.
    auto styled = [](MFS_NodeStruct* parent, int16_t size, int16_t r, int16_t g, int16_t b) {
        MFS_Style style{};
        style.attr[kMFSStyleSize] = size;
        style.attr[kMFSStyleRed] = r;
        style.attr[kMFSStyleGreen] = g;
        style.attr[kMFSStyleBlue] = b;
        NewLeaf(NewStyle(parent, style), 10, 5, 5);
    };
    struct Case {
        int32_t start, end;
        bool first;
        int16_t size, red;
    } cases[] = {
        {0, 2, false, 12, 0},   // red and green shared, blue differs: no colour at all
        {1, 3, false, 0, 0},    // sizes differ
        {0, 1, false, 12, 10},  // one leaf: its style
        {0, 3, true, 12, 10},   // stop at the first leaf
        {2, 2, false, 0, 0},    // an empty range: all inherit
    };
    MFS_NodeStruct* root = NewRow(nullptr);
    styled(root, 12, 10, 20, 30);
    styled(root, 12, 10, 20, 31);
    styled(root, 14, 10, 20, 30);
    for (const Case& c : cases) {
        MFS_Style out;
        // 7 matches none of the expected values, so an attribute that the call fails to write is
        // noticed.
        MFS_Style_Fill(&out, 7);
        MFS_GetRangeStyle(&root, &context, c.start, c.end, c.first, &out);
        EXPECT_EQ(out.attr[kMFSStyleSize], c.size) << c.start << "-" << c.end;
        EXPECT_EQ(out.attr[kMFSStyleRed], c.red) << c.start << "-" << c.end;
        // The colour is kept or dropped as a unit. In the first case red is 10 in both leaves, yet
        // it becomes 0 because blue is 30 in one and 31 in the other.
        EXPECT_EQ(out.attr[kMFSStyleRed] == 0, out.attr[kMFSStyleBlue] == 0);
    }
    MFS_DisposeNode(root);
}

TEST_F(MfsWalk, RangeAlignmentReachesTheStacksTheRangeTouches) {
    // root { X, stack { row { Y }, row { Z } } }
    MFS_NodeStruct* root = NewRow(nullptr);
    NewLeaf(root, 1, 1, 1);
    MFS_NodeStruct* stack = MFS_NewNode(kMFSVStack, root, nullptr);
    // The tokens are X at 0, Y at 1 and Z at 2. The range 1 to 2 touches only Y's row, and that is
    // enough to change the alignment of the whole stack.
    NewLeaf(NewRow(stack), 1, 1, 1);
    NewLeaf(NewRow(stack), 1, 1, 1);
    auto* fields = reinterpret_cast<MFS_VStackNode*>(stack);
    EXPECT_FALSE(MFS_SetRangeAlignment(root, &context, 0, 1, 2));  // only X: no stack
    EXPECT_EQ(fields->alignment, 0u);
    EXPECT_TRUE(MFS_SetRangeAlignment(root, &context, 1, 2, 2));
    EXPECT_EQ(fields->alignment, 2u);
    // A new alignment moves the rows, so the stack is marked as needing to be measured again.
    EXPECT_EQ(stack->s.metricsStatus, 1u);
    MFS_DisposeNode(root);
}

TEST_F(MfsWalk, EmptyRowsAndWholeNodeSplitsFailCleanly) {
    MFS_Style style{};
    style.attr[kMFSStyleWeight] = kMFSStyleOn;
    MFS_NodeStruct sentinel{};
    // The result has three nodes: a style node, a row in it and an empty node in the row. Allowing
    // 0, 1 or 2 allocations stops the building at each of them in turn.
    for (long allowed = 0; allowed < 3; ++allowed) {
        FailAllocations fail(allowed);
        // Starting from a non-null pointer shows that a failure clears the output rather than
        // leaving it alone.
        MFS_NodeStruct* styleNode = &sentinel;
        EXPECT_EQ(MFS_NewStyledEmptyRow(nullptr, &style, &styleNode), nullptr);
        EXPECT_EQ(styleNode, nullptr);
    }
    MFS_NodeStruct* styleNode = nullptr;
    // The returned row sits inside the style node. The style node is the top of the tree, and is
    // the one to dispose at the end.
    MFS_NodeStruct* row = MFS_NewStyledEmptyRow(nullptr, &style, &styleNode);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->s.parent, styleNode);
    EXPECT_EQ(reinterpret_cast<MFS_StyleNode*>(styleNode)->style.attr[kMFSStyleWeight], kMFSStyleOn);
    EXPECT_EQ(row->s.firstChild->s.type, uint32_t{kMFSEmpty});

    MFS_WalkState state{};
    for (long allowed = 0; allowed < 3; ++allowed) {
        FailAllocations fail(allowed);
        EXPECT_FALSE(MFS_SplitWholeNode(styleNode, &state, 1));
    }
    // Failed splits must not leave a partial copy behind in the state.
    EXPECT_EQ(state.leftPart, nullptr);
    // The flag picks the side that receives the copy; the other side gets an empty node. The
    // source is untouched, so both parts and the source are disposed separately.
    for (Bool left : {Bool{1}, Bool{0}}) {
        ASSERT_TRUE(MFS_SplitWholeNode(styleNode, &state, left));
        MFS_NodeStruct* copy = left ? state.leftPart : state.rightPart;
        MFS_NodeStruct* empty = left ? state.rightPart : state.leftPart;
        EXPECT_EQ(copy->s.type, uint32_t{kMFSStyleNode});
        EXPECT_NE(copy, styleNode);
        EXPECT_EQ(empty->s.type, uint32_t{kMFSEmpty});
        MFS_DisposeNode(state.leftPart);
        MFS_DisposeNode(state.rightPart);
    }
    MFS_DisposeNode(styleNode);
}
