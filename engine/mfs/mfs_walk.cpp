// Walks over token ranges, hit testing and caret geometry, and the editing
// primitives that work on token indexes.
#include "engine/base/intgeom.h"
#include "engine/mfs/mfs_kinds.h"

namespace {

// Sums are formed in 64 bits and then saturated, so a far-off box sticks at the coordinate limit
// instead of wrapping to the other side. INT_Point is initialised y first, then x.
INT_Point Offset(INT_Point origin, INT_Point by) {
    return INT_Point{INT_Saturate16(int64_t{origin.y} + by.y), INT_Saturate16(int64_t{origin.x} + by.x)};
}

// The origin is the left end of the baseline, and the right and bottom edges are exclusive. With
// origin x 10, y 100, width 20, ascent 12 and descent 4, the box holds x 10 to 29 and y 88 to 103.
// A box of zero width contains no point.
bool BoxContains(const MFS_NodeStruct* n, INT_Point origin, INT_Point point) {
    return point.x >= origin.x && point.x < int64_t{origin.x} + n->m.nativePixelWidth &&
           point.y >= int64_t{origin.y} - n->m.pixelEffectiveAscent &&
           point.y < int64_t{origin.y} + n->m.pixelDescent;
}

// Without a context nothing can be measured, so the node then keeps its old metrics.
void MeasureIfDirty(MFS_NodeStruct* n, const MFS_RenderingContext* context) {
    if (n && context && n->s.metricsStatus != kMFSMetricsClean) MFS_Measure(n, context);
}

void RecountIfDirty(MFS_NodeStruct* n) {
    if (n && n->s.metricsStatus != kMFSMetricsClean) MFS_RecountTokens(n);
}

MFS_NodeStruct* Topmost(MFS_NodeStruct* n) {
    while (n && n->s.parent) n = n->s.parent;
    return n;
}

// The last leaf through last children, whatever the kinds.
MFS_NodeStruct* LastDescendant(MFS_NodeStruct* n) {
    while (n->s.firstChild) {
        n = n->s.firstChild;
        while (n->s.nextSibling) n = n->s.nextSibling;
    }
    return n;
}

void BeginMeasure(MFS_RenderingContext* context) {
    if (MFS_GetServices()->beginMeasure) MFS_GetServices()->beginMeasure(context);
    if (MFS_GetServices()->setColor) MFS_GetServices()->setColor(&context->m);
}

void EndMeasure(MFS_RenderingContext* context) {
    if (MFS_GetServices()->endMeasure) MFS_GetServices()->endMeasure(context);
}

// Runs the walk of the root inside the state's frame.
struct FramedWalk {
    MFS_NodeStruct* root;
    MFS_WalkState* state;
};

// The void pointer is the FramedWalk local of WalkInFrame, so it must not be kept beyond the call.
void FramedWalkBody(void* data) {
    auto* walk = static_cast<FramedWalk*>(data);
    walk->state->visit(walk->root, walk->state);
}

// The state gets the frame before the walk starts, so that visitors can reach it. The state keeps
// that pointer afterwards, so the frame must live as long as the state is in use.
uint32_t WalkInFrame(MFS_NodeStruct* root, MFS_WalkState* state, MFS_RecoveryFrame* frame) {
    state->frame = frame;
    FramedWalk walk{root, state};
    return MFS_RunRecoveryFrame(frame, FramedWalkBody, &walk);
}

// ---- visitors ----

void DrawSelectionVisit(MFS_NodeStruct* node, MFS_WalkState* state) {
    const int32_t c = state->tokenCounter;
    // With wholeBox set, a node lying entirely in the range is painted as one rectangle and its
    // children are not visited. For range 3 to 8, a node at 4 with 3 tokens ends at 7 and is
    // filled, while one at 6 with 4 tokens ends at 10 and is left to its kind's walk.
    if (state->wholeBox && c >= state->rangeStart && c + node->m.numTokens <= state->rangeEnd) {
        if (!MFS_GetServices()->fillSelectionRect) return;
        MFS_DrawingContext dc{};
        dc.r = state->context;
        const INT_Point o = state->context.origin;
        const INT_Rect box{INT_Saturate16(int64_t{o.y} - node->m.pixelEffectiveAscent), o.x,
                           INT_Saturate16(int64_t{o.y} + node->m.pixelDescent),
                           INT_Saturate16(int64_t{o.x} + node->m.nativePixelWidth)};
        MFS_GetServices()->fillSelectionRect(&dc, &box);
        return;
    }
    MFS_WalkChild(node, state);
}

// Only childless nodes contribute a style, taken from the running style that the walk holds on
// reaching them. With stopAtFirstLeaf, later visits return at once after the first contribution.
void RangeStyleVisit(MFS_NodeStruct* node, MFS_WalkState* state) {
    if (state->stopAtFirstLeaf && state->rangeStyleStarted) return;
    if (node->s.firstChild) {
        MFS_WalkChild(node, state);
        return;
    }
    MFS_AccumulateCommonStyle(state, &state->context.m.runningStyle);
}

// Mode 5: visitData counts the visits, so that a node whose walk visited no
// child is treated as a leaf.
void SetStackAlignment(MFS_NodeStruct* stack, uint32_t alignment) {
    // The cast is valid only for a kMFSVStack node; SetAlignmentVisit stores no other type in
    // currentStack.
    auto* v = reinterpret_cast<MFS_VStackNode*>(stack);
    // An unchanged alignment leaves the tree clean, which avoids a needless new measurement.
    if (v->alignment == alignment) return;
    v->alignment = alignment;
    MFS_MarkDirty(stack);
}

void SetAlignmentVisit(MFS_NodeStruct* node, MFS_WalkState* state) {
    auto* visits = static_cast<uintptr_t*>(state->visitData);
    ++*visits;
    bool visitedChild = false;
    if (node->s.firstChild) {
        // The innermost stack on the path receives the alignment. The outer one is restored after
        // the walk, so that siblings following a nested stack still apply to the outer stack.
        MFS_NodeStruct* saved = state->currentStack;
        if (node->s.type == kMFSVStack) state->currentStack = node;
        const uintptr_t before = *visits;
        MFS_WalkChild(node, state);
        // Each visit raises the shared counter, so a difference means that at least one child lay
        // in the range. A node with children but none visited falls through to the leaf case
        // below.
        visitedChild = *visits != before;
        state->currentStack = saved;
    }
    // A leaf outside any stack changes nothing. Inside one, alignmentSet is raised even if the
    // stack already had the wanted alignment.
    if (!visitedChild && state->currentStack) {
        SetStackAlignment(state->currentStack, state->alignment);
        state->alignmentSet = 1;
    }
}

}  // namespace

// ---- The walk protocol ------------------------------------------------------------------

void MFS_WalkChild(MFS_NodeStruct* node, MFS_WalkState* state) {
    // As the default visitor this closes the recursion: a kind's walk calls state->visit for its
    // children, which leads back here. A kind without a walk function is passed over.
    const MFS_NodeKindTable* kind = MFS_KindOf(node);
    if (kind && kind->walk) kind->walk(node, state);
}

void MFS_Container_Walk(MFS_NodeStruct* n, MFS_WalkState* state) {
    const INT_Point origin = state->context.origin;
    // An empty range is a caret and must still reach the child starting at it. With children at 0
    // to 3 and 3 to 5, range 3 to 3 skips the first, since 0 + 3 is not above 3, and visits the
    // second, since 3 + 0 is not above 3. For a non-empty range the added 1 excludes a child that
    // starts exactly at the end.
    const int32_t nonEmpty = state->rangeEnd != state->rangeStart ? 1 : 0;
    // The count is kept in a local because nested walks overwrite state->tokenCounter, which is
    // not put back on return.
    int32_t c = state->tokenCounter;
    for (MFS_NodeStruct* child = n->s.firstChild; child;) {
        // The visit may restructure the child (a split wraps it in a row), so
        // its successor and extent are taken first.
        MFS_NodeStruct* next = child->s.nextSibling;
        const int32_t tokens = child->m.numTokens;
        if (c + tokens > state->rangeStart) {
            if (c + nonEmpty > state->rangeEnd) break;
            state->context.origin = Offset(origin, child->p.originInParent);
            state->tokenCounter = c;
            state->visit(child, state);
            state->context.origin = origin;
        }
        c += tokens;
        child = next;
    }
}

// The state is cleared first, so unset outputs, currentStack and the failure flag start at zero,
// and the root counts as starting at token 0. A null context leaves the cleared one in place.
void MFS_InitWalkState(MFS_WalkState* state, const MFS_RenderingContext* context, uint32_t mode, int32_t start,
                       int32_t end) {
    *state = MFS_WalkState{};
    if (context) state->context = *context;
    state->mode = mode;
    state->rangeStart = start;
    state->rangeEnd = end;
    state->visit = MFS_WalkChild;
}

// ---- Finding nodes --------------------------------------------------------------------

MFS_NodeStruct* MFS_LastLeaf(MFS_NodeStruct* n, INT_Point* origin) {
    while (n && n->s.firstChild && (MFS_KindOf(n)->flags & kMFSDescendForCaret)) {
        n = n->s.firstChild;
        while (n->s.nextSibling) n = n->s.nextSibling;
        if (origin) *origin = Offset(*origin, n->p.originInParent);
    }
    return n;
}

MFS_NodeStruct* MFS_LastInlineNode(MFS_NodeStruct* n) {
    while (n && n->s.firstChild && (MFS_KindOf(n)->flags & kMFSInlineGroup)) {
        n = n->s.firstChild;
        while (n->s.nextSibling) n = n->s.nextSibling;
    }
    return n;
}

// Both start and index count in the same numbering, and an index on a boundary belongs to the
// later child. With start 10 and children of 2 and 3 tokens, index 12 gives the second and 15
// gives null. A child with no tokens is never returned.
MFS_NodeStruct* MFS_ChildAtTokenIndex(MFS_NodeStruct* n, int32_t start, int32_t index) {
    int32_t c = start;
    for (MFS_NodeStruct* child = n ? n->s.firstChild : nullptr; child; child = child->s.nextSibling) {
        if (index >= c && index < c + child->m.numTokens) return child;
        c += child->m.numTokens;
    }
    return nullptr;
}

int32_t MFS_NodeTokenStart(MFS_NodeStruct* n) {
    MFS_NodeStruct* parent = n ? n->s.parent : nullptr;
    if (!parent) return 0;
    const MFS_NodeKindTable* kind = MFS_KindOf(parent);
    // The hook's value is returned as it is, with no parent start added, so it must already count
    // from the root. Without a hook, all children share the start of their parent.
    return kind->childTokenOffset ? kind->childTokenOffset(parent, n) : MFS_NodeTokenStart(parent);
}

// ---- Geometry of carets and hits ---------------------------------------------------------

MFS_NodeStruct* MFS_NodeAtPoint(MFS_NodeStruct* root, INT_Point rootOrigin, INT_Point point) {
    if (!root || !BoxContains(root, rootOrigin, point)) return nullptr;
    MFS_NodeStruct* n = root;
    INT_Point origin = rootOrigin;
    for (;;) {
        MFS_NodeStruct* hit = nullptr;
        for (MFS_NodeStruct* c = n->s.firstChild; c && !hit; c = c->s.nextSibling)
            if (BoxContains(c, Offset(origin, c->p.originInParent), point)) hit = c;
        if (!hit) return n;
        origin = Offset(origin, hit->p.originInParent);
        n = hit;
    }
}

MFS_NodeStruct* MFS_HitTest(MFS_NodeStruct* root, const MFS_RenderingContext* context, INT_Point point,
                            int32_t* index, Bool* after) {
    if (index) *index = 0;
    if (after) *after = 0;
    if (!root || !context) return nullptr;
    MeasureIfDirty(root, context);
    MFS_RenderingContext ctx = *context;
    const INT_Point o = ctx.origin;
    int64_t y = point.y, x = point.x;
    // The limits are inclusive, hence the minus 1: with origin y 50, ascent 10 and descent 4, y is
    // held within 40 to 53. The lower limit is applied last, so for a root of zero width x ends at
    // the origin.
    const int64_t yHigh = int64_t{o.y} + root->m.pixelDescent - 1, yLow = int64_t{o.y} - root->m.pixelEffectiveAscent;
    const int64_t xHigh = int64_t{o.x} + root->m.nativePixelWidth - 1, xLow = o.x;
    if (y > yHigh) y = yHigh;
    if (y < yLow) y = yLow;
    if (x > xHigh) x = xHigh;
    if (x < xLow) x = xLow;
    point = INT_Point{INT_Saturate16(y), INT_Saturate16(x)};

    MFS_NodeStruct* n = root;
    for (;;) {
        MFS_NodeStruct* hit = nullptr;
        for (MFS_NodeStruct* c = n->s.firstChild; c && !hit; c = c->s.nextSibling)
            if (BoxContains(c, Offset(ctx.origin, c->p.originInParent), point)) hit = c;
        if (!hit) break;
        ctx.origin = Offset(ctx.origin, hit->p.originInParent);
        // The style must be derived while n is still the parent, since childStyle needs both
        // parent and hit child. Repeated at each level, this gives the hook below the running
        // style in force at the node.
        const MFS_NodeKindTable* kind = MFS_KindOf(n);
        if (kind->childStyle) {
            MFS_Style saved = ctx.m.runningStyle, imposed{};
            kind->childStyle(n, hit, &saved, &imposed);
            MFS_Style_Inherit(&ctx.m.runningStyle, &imposed, &saved);
        }
        n = hit;
    }
    int32_t inside = 0;
    Bool right = 0;
    const MFS_NodeKindTable* kind = MFS_KindOf(n);
    if (kind->hitTest) {
        const INT_Point relative{INT_Saturate16(int64_t{point.y} - ctx.origin.y), INT_Saturate16(int64_t{point.x} - ctx.origin.x)};
        BeginMeasure(&ctx);
        // The hook receives the address of n and may replace it, so the token start below is taken
        // from the node it leaves there. A kind without a hook yields its own start, with after at
        // 0.
        inside = kind->hitTest(&n, &ctx, relative, &right);
        EndMeasure(&ctx);
    }
    if (n->s.parent) inside += MFS_NodeTokenStart(n);
    if (index) *index = inside;
    if (after) *after = right;
    return n;
}

void MFS_GetCaretLine(MFS_NodeStruct* root, const MFS_RenderingContext* context, int32_t index, INT_Point* top,
                      INT_Point* bottom) {
    if (!root || !context) return;
    MeasureIfDirty(root, context);
    // Both ends are first set to the left edge of the root's box, so they hold a usable line even
    // if the walk writes nothing.
    const INT_Point o = context->origin;
    *top = INT_Point{INT_Saturate16(int64_t{o.y} - root->m.pixelEffectiveAscent), o.x};
    *bottom = INT_Point{INT_Saturate16(int64_t{o.y} + root->m.pixelDescent), o.x};
    // An index at or past the end has no token to walk to, so the caret goes to the right edge of
    // the last leaf.
    if (index >= root->m.numTokens) {
        INT_Point origin = o;
        MFS_NodeStruct* leaf = MFS_LastLeaf(root, &origin);
        const INT_Coord x = INT_Saturate16(int64_t{origin.x} + leaf->m.nativePixelWidth);
        *top = INT_Point{INT_Saturate16(int64_t{origin.y} - leaf->m.pixelNativeAscent), x};
        *bottom = INT_Point{INT_Saturate16(int64_t{origin.y} + leaf->m.pixelDescent), x};
        return;
    }
    MFS_WalkState state;
    MFS_InitWalkState(&state, context, kMFSWalkCaretLine, index, index);
    state.caretTop = top;
    state.caretBottom = bottom;
    MFS_RecoveryFrame frame{};
    BeginMeasure(&state.context);
    WalkInFrame(root, &state, &frame);
    EndMeasure(&state.context);
}

void MFS_DrawSelection(MFS_NodeStruct* n, const MFS_RenderingContext* context, int32_t start, int32_t end,
                       Bool wholeBox) {
    if (!n || !context) return;
    MeasureIfDirty(n, context);
    MFS_WalkState state;
    MFS_InitWalkState(&state, context, kMFSWalkDrawSelection, start, end);
    state.visit = DrawSelectionVisit;
    state.wholeBox = wholeBox;
    // Calling the visitor on the root itself, not on its children, lets a fully selected root be
    // filled as a single box.
    DrawSelectionVisit(n, &state);
}

// ---- Editing by token index ----------------------------------------------------------------

int32_t MFS_SplitAtIndex(MFS_NodeStruct** root, int32_t index, const MFS_RenderingContext* context,
                         MFS_NodeStruct** leafOut, Bool* atStartOut) {
    MFS_NodeStruct* leaf = nullptr;
    Bool atStart = 0;
    if (root && *root) {
        // The comparison with numTokens below needs current counts. A recount, unlike measuring,
        // needs no context.
        RecountIfDirty(*root);
        if (index < (*root)->m.numTokens) {
            MFS_WalkState state;
            MFS_InitWalkState(&state, context, kMFSWalkSplitAtIndex, index, index);
            state.visit(*root, &state);
            if (state.failed) {
                // Out of memory: the text at the index could not be cut.
                if (leafOut) *leafOut = nullptr;
                if (atStartOut) *atStartOut = 0;
                return MFS_NodeTokenStart(LastDescendant(*root)) + LastDescendant(*root)->m.numTokens;
            }
            if (state.resultNode) {
                leaf = state.resultNode;
                atStart = state.atStart;
                *root = Topmost(*root);
                // A split can change the tree above the leaf, so counts are refreshed before
                // MFS_NodeTokenStart is used for the result.
                RecountIfDirty(*root);
            }
        }
        // Reached for an index at or past the end, or when the walk gave no node: the position is
        // then behind the last leaf.
        if (!leaf) leaf = LastDescendant(*root);
    }
    if (leafOut) *leafOut = leaf;
    if (atStartOut) *atStartOut = atStart;
    if (!leaf) return 0;
    // For a leaf starting at 4 with 3 tokens, the result is 4 at its start and 7 at its end.
    return MFS_NodeTokenStart(leaf) + (atStart ? 0 : leaf->m.numTokens);
}

// The leaf is wrapped in a new row and the tree becomes its neighbour there. If the leaf was the
// root, the row is now the top, so callers must look up the root again. On a return of 0 the tree
// is not linked in and still belongs to the caller.
Bool MFS_InsertAtLeaf(MFS_NodeStruct* tree, MFS_NodeStruct* leaf, Bool before) {
    if (!tree || !leaf) return 0;
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    if (!row) return 0;
    MFS_MarkDirty(leaf);
    MFS_WrapNode(leaf, row);
    tree->s.parent = row;
    // The tree's sibling link is overwritten in both cases, so it must arrive as a detached single
    // node with its subtree.
    if (before) {
        tree->s.nextSibling = leaf;
        row->s.firstChild = tree;
    } else {
        tree->s.nextSibling = nullptr;
        leaf->s.nextSibling = tree;
    }
    MFS_InvalidateLayout(leaf);
    MFS_InvalidateLayout(tree);
    MFS_MarkDirty(tree);
    return 1;
}

Bool MFS_InsertBesideLeaf(MFS_NodeStruct* tree, MFS_NodeStruct* leaf, Bool atStart) {
    if (!tree || !leaf) return 0;
    if (atStart) {
        // The previous leaf in document order: the previous sibling of the
        // nearest ancestor that has one, down its last inline children.
        MFS_NodeStruct* n = leaf;
        while (n->s.parent && n->s.parent->s.firstChild == n) n = n->s.parent;
        if (n->s.parent) {
            MFS_NodeStruct* prev = n->s.parent->s.firstChild;
            while (prev->s.nextSibling != n) prev = prev->s.nextSibling;
            prev = MFS_LastInlineNode(prev);
            // The previous node serves only if it ends exactly where the leaf starts. If it ends
            // at 5 and the leaf starts at 6, a token lies between them, and inserting behind it
            // would put the tree one position too early.
            if (MFS_NodeTokenStart(prev) + prev->m.numTokens == MFS_NodeTokenStart(leaf))
                return MFS_InsertAtLeaf(tree, prev, 0);
        }
    }
    return MFS_InsertAtLeaf(tree, leaf, atStart);
}

// Takes ownership of the tree: on failure it is disposed of, so the caller must not touch it after
// a return of 0. On success the index moves behind the inserted tokens, for example from 5 to 8
// for a tree of 3.
Bool MFS_InsertTree(MFS_NodeStruct** root, int32_t* index, const MFS_RenderingContext* context, MFS_NodeStruct* tree,
                    Bool measure) {
    if (!tree) return 0;
    if (!root || !*root || !index || (measure && !context)) {
        MFS_DisposeNode(tree);
        return 0;
    }
    if (measure)
        MeasureIfDirty(*root, context);
    else
        RecountIfDirty(*root);
    MFS_RecountTokens(tree);
    // Taken before insertion, because reintegration may restructure the tree afterwards.
    const int32_t treeTokens = tree->m.numTokens;
    if (*index < (*root)->m.numTokens) {
        MFS_WalkState state;
        MFS_InitWalkState(&state, context, kMFSWalkInsert, *index, *index);
        state.tree = tree;
        MFS_RecoveryFrame frame{};
        WalkInFrame(*root, &state, &frame);
    } else {
        MFS_InsertAtLeaf(tree, MFS_LastLeaf(*root, nullptr), 0);
    }
    // The parent link is the test of success, for the walk and the append alike, so the tree must
    // come in without a parent.
    if (!tree->s.parent) {
        MFS_DisposeNode(tree);
        return 0;
    }
    *root = Topmost(*root);
    if (measure) {
        *root = MFS_Reintegrate(*root, &context->m.runningStyle);
        MFS_Measure(*root, context);
    } else {
        MFS_RecountTokens(*root);
    }
    *index += treeTokens;
    return 1;
}

Bool MFS_InsertTreeMeasured(MFS_NodeStruct** root, int32_t* index, const MFS_RenderingContext* context,
                            MFS_NodeStruct* tree) {
    return MFS_InsertTree(root, index, context, tree, 1);
}

// Serves a node that is not cut inside: one side gets a full copy, the other an empty node. The
// original stays unchanged, and the two parts are stored only when both exist.
Bool MFS_SplitWholeNode(MFS_NodeStruct* node, MFS_WalkState* state, Bool copyOnLeft) {
    MFS_NodeStruct* copy = MFS_CopyTree(node);
    MFS_NodeStruct* empty = copy ? MFS_NewNode(kMFSEmpty, nullptr, nullptr) : nullptr;
    if (!empty) {
        MFS_DisposeNode(copy);
        return 0;
    }
    state->leftPart = copyOnLeft ? copy : empty;
    state->rightPart = copyOnLeft ? empty : copy;
    return 1;
}

MFS_NodeStruct* MFS_NewEmptyRow(MFS_NodeStruct* parent) {
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, parent, nullptr);
    // A row is never handed out without a child; if the empty node cannot be made, the row is
    // given up too.
    if (row && !MFS_NewNode(kMFSEmpty, row, nullptr)) {
        MFS_DisposeNode(row);
        return nullptr;
    }
    return row;
}

// Returns the inner row, where content goes, while styleNode receives the style node around it.
// That output is cleared first, so it stays null on failure.
MFS_NodeStruct* MFS_NewStyledEmptyRow(MFS_NodeStruct* parent, const MFS_Style* style, MFS_NodeStruct** styleNode) {
    if (styleNode) *styleNode = nullptr;
    MFS_NodeStruct* node = MFS_NewNode(kMFSStyleNode, parent, nullptr);
    if (!node) return nullptr;
    if (style) reinterpret_cast<MFS_StyleNode*>(node)->style = *style;
    MFS_NodeStruct* row = MFS_NewEmptyRow(node);
    if (!row) {
        MFS_DisposeNode(node);
        return nullptr;
    }
    if (styleNode) *styleNode = node;
    return row;
}

// ---- Styles and alignment of ranges --------------------------------------------------------

void MFS_AccumulateCommonStyle(MFS_WalkState* state, const MFS_Style* style) {
    // The first style is flagged as such, since the cleared rangeStyle is not yet a real style to
    // compare with.
    MFS_Style_KeepCommon(&state->rangeStyle, style, !state->rangeStyleStarted);
    state->rangeStyleStarted = 1;
}

void MFS_GetRangeStyle(MFS_NodeStruct** root, const MFS_RenderingContext* context, int32_t start, int32_t end,
                       Bool stopAtFirst, MFS_Style* out) {
    *out = MFS_Style{};
    if (end <= start || !root || !*root || !context) return;
    MeasureIfDirty(*root, context);
    MFS_WalkState state;
    MFS_InitWalkState(&state, context, kMFSWalkRangeStyle, start, end);
    state.visit = RangeStyleVisit;
    state.stopAtFirstLeaf = stopAtFirst;
    RangeStyleVisit(*root, &state);
    // No leaf lay in the range, so the caller gets the cleared style.
    if (!state.rangeStyleStarted) return;
    *out = state.rangeStyle;
    // Colour counts as common only as a whole. If red and green are set but blue is 0, all three
    // are cleared, so that no mixed colour is reported.
    if (!out->attr[kMFSStyleRed] || !out->attr[kMFSStyleGreen] || !out->attr[kMFSStyleBlue])
        out->attr[kMFSStyleRed] = out->attr[kMFSStyleGreen] = out->attr[kMFSStyleBlue] = 0;
}

Bool MFS_SetRangeAlignment(MFS_NodeStruct* root, const MFS_RenderingContext* context, int32_t start, int32_t end,
                           uint32_t alignment) {
    if (!root || !context) return 0;
    MeasureIfDirty(root, context);
    MFS_WalkState state;
    MFS_InitWalkState(&state, context, kMFSWalkSetAlignment, start, end);
    // The counter is shared by all visits through state.visitData and must outlive the walk.
    uintptr_t visits = 0;
    state.visit = SetAlignmentVisit;
    state.visitData = &visits;
    state.alignment = alignment;
    SetAlignmentVisit(root, &state);
    // Nonzero means that a stack was found for some leaf in the range, not that an alignment
    // actually changed.
    return state.alignmentSet;
}
