// Editing over token ranges: replacing a range (walk mode 6), applying a
// style to a range (mode 4), the style at a node's edge (mode 9) and
// splitting a line at the caret (mode 8).
//
// The two range operations first make both bounds node boundaries
// (MFS_SplitAtIndex at the end, then at the start; a split never changes a
// token count, so the start stays valid), then walk the range with their
// own visitor.  The container walks read each child's successor and token
// count before the visit, so a visitor may put another node in the child's
// place.
#include "engine/mfs/mfs_kinds.h"

namespace {

void RecountIfDirty(MFS_NodeStruct* n) {
    if (n && n->s.metricsStatus != kMFSMetricsClean) MFS_RecountTokens(n);
}

void MeasureIfDirty(MFS_NodeStruct* n, const MFS_RenderingContext* context) {
    if (n && context && n->s.metricsStatus != kMFSMetricsClean) MFS_Measure(n, context);
}

MFS_NodeStruct* Topmost(MFS_NodeStruct* n) {
    while (n && n->s.parent) n = n->s.parent;
    return n;
}

int32_t ClampIndex(int32_t index, const MFS_NodeStruct* root) {
    if (index < 0) return 0;
    if (index > root->m.numTokens) return root->m.numTokens;
    return index;
}

// Whether the node the walk visits lies wholly inside the walk's range.
bool WhollyInside(const MFS_NodeStruct* node, const MFS_WalkState* state) {
    const int64_t c = state->tokenCounter;
    return c >= state->rangeStart && c + node->m.numTokens <= state->rangeEnd;
}

// Mode 6: the holder's top (the style node above state->holder's row) and
// whether it had to stand in for a root that could not be replaced.
struct CollectData {
    MFS_NodeStruct* holderTop;
    bool holderIsRoot;
};

void MoveToHolder(MFS_NodeStruct* node, MFS_WalkState* state) {
    MFS_AppendChild(state->holder, node);
    MFS_InvalidateLayout(node);
    MFS_MarkDirty(node);
}

// Mode 8 inside the frame.
struct FramedSplit {
    MFS_NodeStruct* root;
    MFS_WalkState* state;
};

void SplitBody(void* data) {
    auto* split = static_cast<FramedSplit*>(data);
    split->state->visit(split->root, split->state);
}

void DisposeParts(MFS_WalkState* state) {
    MFS_DisposeNode(state->leftPart);
    MFS_DisposeNode(state->rightPart);
    state->leftPart = state->rightPart = nullptr;
}

}  // namespace

// ---- Replacing a range ------------------------------------------------------------------

void MFS_CollectRangeVisit(MFS_NodeStruct* node, MFS_WalkState* state) {
    if (!WhollyInside(node, state)) {
        MFS_WalkChild(node, state);
        return;
    }
    MFS_NodeStruct* stand = state->tree;
    if (stand) {
        state->tree = nullptr;
    } else {
        stand = MFS_NewNode(kMFSEmpty, nullptr, nullptr);
    }
    MFS_NodeStruct* parent = node->s.parent;
    if (!stand) {
        // Out of memory for the empty node: the node stays where it is
        // rather than leave a box without one of its parts; a root goes
        // into the holder, which stands in for it.
        state->failed = 1;
        if (!parent) {
            auto* data = static_cast<CollectData*>(state->visitData);
            MoveToHolder(node, state);
            data->holderIsRoot = true;
            state->root = data->holderTop;
        }
        return;
    }
    if (!parent) {
        MoveToHolder(node, state);
        MFS_InvalidateLayout(stand);
        MFS_MarkDirty(stand);
        state->root = stand;
        return;
    }
    MFS_ReplaceChild(parent, node, stand);
    MFS_InvalidateLayout(stand);
    MFS_MarkDirty(stand);
    MoveToHolder(node, state);
}

namespace {

// The collecting part of MFS_ReplaceRange for s < e, on a tree of which the
// caller keeps a copy: false when anything could not be done as asked (the
// tree may then be left half edited; the replacement is consumed either
// way).
bool CollectRange(MFS_NodeStruct** root, int32_t s, int32_t e, const MFS_RenderingContext* context,
                  MFS_NodeStruct* replacement, MFS_NodeStruct** removed, int32_t* caretOut) {
    MFS_NodeStruct* leaf = nullptr;
    MFS_SplitAtIndex(root, e, context, &leaf, nullptr);
    if (!leaf) {
        MFS_DisposeNode(replacement);
        return false;
    }
    MFS_SplitAtIndex(root, s, context, &leaf, nullptr);
    if (!leaf) {
        MFS_DisposeNode(replacement);
        return false;
    }
    RecountIfDirty(*root);
    MFS_NodeStruct* holderTop = nullptr;
    MFS_NodeStruct* holderRow = MFS_NewStyledEmptyRow(nullptr, &context->m.runningStyle, &holderTop);
    if (!holderRow) {
        MFS_DisposeNode(replacement);
        return false;
    }
    CollectData data{holderTop, false};
    MFS_WalkState state;
    MFS_InitWalkState(&state, context, kMFSWalkCollectRange, s, e);
    state.visit = MFS_CollectRangeVisit;
    state.visitData = &data;
    state.tree = replacement;
    state.holder = holderRow;
    state.root = *root;
    MFS_CollectRangeVisit(*root, &state);
    *root = Topmost(state.root);
    if (state.failed) {
        // A root the holder stood in for is the tree now: the caller
        // disposes it with the tree.
        MFS_DisposeNode(state.tree);
        if (!data.holderIsRoot) MFS_DisposeNode(holderTop);
        return false;
    }
    holderTop = MFS_Reintegrate(holderTop, nullptr);

    // Dissolved boxes took their own positions before the range with them.
    int64_t caret = int64_t{s} - state.dissolvedBefore;
    if (caret < 0) caret = 0;
    if (state.tree) {
        int32_t at = static_cast<int32_t>(caret);
        RecountIfDirty(*root);
        if (at > (*root)->m.numTokens) at = (*root)->m.numTokens;
        if (!MFS_InsertTree(root, &at, context, state.tree, 0)) {
            MFS_DisposeNode(holderTop);
            return false;
        }
    }
    RecountIfDirty(*root);
    if (caret > (*root)->m.numTokens) caret = (*root)->m.numTokens;
    *caretOut = static_cast<int32_t>(caret);
    // The holder is measured by whoever takes it, in whatever style it
    // lands in; here it only came into normal form.  Reintegrating under
    // the empty style keeps its style node whenever the context style sets
    // anything.
    if (removed) {
        *removed = holderTop;
    } else {
        MFS_DisposeNode(holderTop);
    }
    return true;
}

}  // namespace

Bool MFS_ReplaceRange(MFS_NodeStruct** root, int32_t* start, int32_t* end, const MFS_RenderingContext* context,
                      MFS_NodeStruct* replacement, MFS_NodeStruct** removed) {
    if (removed) *removed = nullptr;
    if (!root || !*root || !start || !end || !context) {
        MFS_DisposeNode(replacement);
        return 0;
    }
    RecountIfDirty(*root);
    const int32_t s = ClampIndex(*start, *root);
    const int32_t e = ClampIndex(*end, *root);

    if (s >= e) {
        MFS_SplitAtIndex(root, e, context, nullptr, nullptr);
        if (replacement) {
            int32_t at = e;
            if (!MFS_InsertTreeMeasured(root, &at, context, replacement)) return 0;
        }
        *start = *end = e;
        return 1;
    }

    // The edit runs on the tree while a copy waits to take its place should
    // any part of it fail.
    MFS_NodeStruct* kept = MFS_CopyTree(*root);
    if (!kept) {
        MFS_DisposeNode(replacement);
        return 0;
    }
    int32_t caret = s;
    if (!CollectRange(root, s, e, context, replacement, removed, &caret)) {
        MFS_DisposeNode(*root);
        *root = kept;
        MFS_RecountTokens(kept);
        return 0;
    }
    MFS_DisposeNode(kept);
    *start = *end = caret;
    return 1;
}

// ---- Styles of ranges -------------------------------------------------------------------

void MFS_StyleAtNodeEdge(MFS_NodeStruct* n, Bool lastEdge, MFS_WalkState* state) {
    if (!n || (state->stopAtFirstLeaf && state->rangeStyleStarted)) return;
    MFS_Style style = state->context.m.runningStyle;
    while (MFS_NodeStruct* next = n->s.firstChild) {
        if (lastEdge)
            while (next->s.nextSibling) next = next->s.nextSibling;
        const MFS_NodeKindTable* kind = MFS_KindOf(n);
        if (kind->childStyle) {
            const MFS_Style saved = style;
            MFS_Style imposed{};
            kind->childStyle(n, next, &saved, &imposed);
            MFS_Style_Inherit(&style, &imposed, &saved);
        }
        n = next;
    }
    MFS_AccumulateCommonStyle(state, &style);
}

void MFS_ApplyStyleVisit(MFS_NodeStruct* node, MFS_WalkState* state) {
    if (node->s.firstChild) {
        MFS_WalkChild(node, state);
        return;
    }
    // A leaf the bounds could not be cut at (out of memory) reaches past
    // the range and keeps its style.
    if (!WhollyInside(node, state)) return;
    MFS_Style reduced = *static_cast<const MFS_Style*>(state->visitData);
    if (MFS_Style_RemoveRedundant(&reduced, &state->context.m.runningStyle)) return;
    MFS_NodeStruct* wrapper = MFS_NewNode(kMFSStyleNode, nullptr, nullptr);
    if (!wrapper) return;
    reinterpret_cast<MFS_StyleNode*>(wrapper)->style = reduced;
    // The walk goes on over the leaf's neighbours with the token counts it
    // has read; the wrapper spans what the leaf spans until it is measured.
    wrapper->m = node->m;
    MFS_WrapNode(node, wrapper);
    MFS_InvalidateLayout(wrapper);
}

void MFS_ApplyStyleToRange(MFS_NodeStruct** root, const MFS_RenderingContext* context, int32_t start, int32_t end,
                           const MFS_Style* style) {
    if (!root || !*root || !context || !style || start == end) return;
    RecountIfDirty(*root);
    start = ClampIndex(start, *root);
    end = ClampIndex(end, *root);
    const int32_t endOffset = MFS_SplitAtIndex(root, end, context, nullptr, nullptr);
    const int32_t startOffset = MFS_SplitAtIndex(root, start, context, nullptr, nullptr);
    if (endOffset > startOffset) {
        RecountIfDirty(*root);
        MFS_WalkState state;
        MFS_InitWalkState(&state, context, kMFSWalkApplyStyle, start, end);
        state.visit = MFS_ApplyStyleVisit;
        state.visitData = const_cast<MFS_Style*>(style);
        MFS_ApplyStyleVisit(*root, &state);
    }
    *root = MFS_Reintegrate(Topmost(*root), &context->m.runningStyle);
    MeasureIfDirty(*root, context);
}

// ---- Splitting a line at the caret -------------------------------------------------------

Bool MFS_SplitAtCaret(MFS_NodeStruct** root, int32_t index, const MFS_RenderingContext* context, Bool splitInBoxes) {
    if (!root || !*root || !context) return 0;
    RecountIfDirty(*root);
    index = ClampIndex(index, *root);
    MFS_WalkState state;
    MFS_InitWalkState(&state, context, kMFSWalkSplitLine, index, index);
    // The boxes read the failure flag as "splitting inside me is refused".
    state.failed = splitInBoxes ? 0 : 1;
    MFS_RecoveryFrame frame{};
    state.frame = &frame;
    FramedSplit split{*root, &state};
    const uint32_t outcome = MFS_RunRecoveryFrame(&frame, SplitBody, &split);
    if (outcome == kMFSFrameFailed) {
        DisposeParts(&state);
        return 0;
    }
    if (outcome == kMFSFrameFinished) {
        // The walk came back with the two parts (or none): they become the
        // rows of a new stack in the tree's place.
        if (!MFS_VStack_Wrap(root, &state, 0)) {
            DisposeParts(&state);
            return 0;
        }
    }
    // Otherwise a stack or a box took the split in place.
    DisposeParts(&state);
    *root = MFS_Reintegrate(Topmost(*root), &context->m.runningStyle);
    MFS_Measure(*root, context);
    return 1;
}
