// Node kinds for the tree tests (see test_kinds.h).
#include "tests/engine/mfs/test_kinds.h"

#include "engine/mfs/mfs_kinds.h"

namespace test_kinds {

// Provides small node kinds whose sizes a test can work out by hand, and records what the tree
// code does with them. The leaf unpacks its metrics from the symbol node's code field, and the
// containers add up their children's metrics, so measuring must run from the leaves upwards. The
// Kinds constructor registers the procedures in tables, and the measure, draw and dispose
// procedures write to the shared records. Both maps are keyed by node address and keep their
// entries after disposal, so each test needs a new Kinds object to start empty.
std::map<const MFS_NodeStruct*, int> measureCalls;
std::vector<std::string> callLog;
std::map<const MFS_NodeStruct*, int32_t> leafPointSize;

namespace {

std::string Name(const MFS_NodeStruct* n) {
    if (n->s.clientRefCon) return static_cast<const char*>(n->s.clientRefCon);
    return std::string(1, MFS_KindOf(n)->tag);
}

uint32_t& Code(MFS_NodeStruct* n) { return reinterpret_cast<MFS_SymbolNode*>(n)->code; }
uint32_t Code(const MFS_NodeStruct* n) { return reinterpret_cast<const MFS_SymbolNode*>(n)->code; }

// Returns 1 only when MFS_MetricsDiffer finds a difference. The native ascent is written either
// way, so the node holds the fresh value even when the result says nothing changed.
Bool Store(MFS_NodeStruct* n, const MFS_NodeMetrics& m) {
    if (!MFS_MetricsDiffer(&n->m, &m)) {
        n->m.pixelNativeAscent = m.pixelNativeAscent;
        return 0;
    }
    n->m = m;
    return 1;
}

// ---- leaf ----

Bool LeafMeasure(MFS_NodeStruct* n, MFS_MeasuringContext* context) {
    ++measureCalls[n];
    callLog.push_back("measure " + Name(n));
    const uint32_t code = Code(n);
    const int32_t size = MFS_Style_GetPointSize(&context->runningStyle);
    leafPointSize[n] = size;
    int32_t width = code & 0xFF;
    // The division truncates: a stored width of 10 becomes 15 at 18 points and 7 at 9 points. A
    // size of 0 keeps the stored width rather than reducing it to nothing.
    if (size != 0) width = width * size / 12;
    MFS_NodeMetrics m{};
    m.nativePixelWidth = width;
    m.pixelNativeAscent = m.pixelEffectiveAscent = (code >> 8) & 0xFF;
    m.pixelDescent = (code >> 16) & 0xFF;
    m.numTokens = static_cast<int32_t>((code >> 24) & 0xFF) + 1;
    return Store(n, m);
}

void LeafDraw(MFS_NodeStruct* n, MFS_DrawingContext* context) {
    callLog.push_back("draw " + Name(n) + " at " + std::to_string(context->r.origin.x) + "," +
                  std::to_string(context->r.origin.y));
}

void LeafDispose(MFS_NodeStruct* n) { callLog.push_back("dispose " + Name(n)); }

void LeafRecount(MFS_NodeStruct* n) { n->m.numTokens = static_cast<int32_t>((Code(n) >> 24) & 0xFF) + 1; }

Bool LeafCopy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode) {
    Code(newNode) = Code(oldNode);
    return 1;
}

void LeafWalk(MFS_NodeStruct* n, MFS_WalkState* state) {
    const int32_t c = state->tokenCounter;
    const INT_Point o = state->context.origin;
    switch (state->mode) {
        case kMFSWalkDrawSelection:
            callLog.push_back("select " + Name(n));
            break;
        case kMFSWalkCaretLine: {
            // An index at or before the leaf's start puts the caret at the left edge, a later one
            // at the right edge. With a counter of 4, an origin of 30 and a width of 10, index 4
            // gives 30 and index 5 gives 40.
            const INT_Coord x = static_cast<INT_Coord>(o.x + (state->rangeStart > c ? n->m.nativePixelWidth : 0));
            *state->caretTop = INT_Point{static_cast<INT_Coord>(o.y - n->m.pixelNativeAscent), x};
            *state->caretBottom = INT_Point{static_cast<INT_Coord>(o.y + n->m.pixelDescent), x};
            MFS_JumpToFrame(state->frame, kMFSFrameDone);
        }
        case kMFSWalkSplitAtIndex:
        case kMFSWalkInsert:
            // A test leaf never splits: an index inside it counts as its end.
            state->resultNode = n;
            // Set before the insertion, which uses it to choose the side. Split mode just records
            // the result and returns, while insert mode ends through the frame as done or failed.
            state->atStart = state->rangeStart == c;
            if (state->mode == kMFSWalkInsert) {
                if (!MFS_InsertBesideLeaf(state->tree, n, state->atStart))
                    MFS_JumpToFrame(state->frame, kMFSFrameFailed);
                MFS_JumpToFrame(state->frame, kMFSFrameDone);
            }
            break;
        default:
            break;
    }
}

int32_t LeafHitTest(MFS_NodeStruct** node, MFS_RenderingContext*, INT_Point point, Bool* after) {
    // The point is relative to the leaf's left edge. For a width of 11 the half is 5, so x = 5
    // falls before the leaf and x = 6 after it.
    const bool right = point.x > (*node)->m.nativePixelWidth / 2;
    *after = right;
    return right ? 1 : 0;
}

// ---- container ----

Bool RowMeasure(MFS_NodeStruct* n, MFS_MeasuringContext*) {
    ++measureCalls[n];
    callLog.push_back("measure " + Name(n));
    MFS_NodeMetrics m{};
    // The children's metrics are read, not measured, so they must be current. The width so far
    // becomes each child's origin: widths 10, 20 and 5 give origins 0, 10 and 30 and a total of
    // 35. An empty row gets zero metrics.
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) {
        c->p.originInParent.x = static_cast<INT_Coord>(m.nativePixelWidth);
        c->p.originInParent.y = 0;
        m.nativePixelWidth += c->m.nativePixelWidth;
        // Overwritten on each pass, so the value of the last, rightmost child remains.
        m.extraPixelWidthIfRightmost = c->m.extraPixelWidthIfRightmost;
        if (c->m.pixelEffectiveAscent > m.pixelEffectiveAscent) m.pixelEffectiveAscent = c->m.pixelEffectiveAscent;
        if (c->m.pixelDescent > m.pixelDescent) m.pixelDescent = c->m.pixelDescent;
        m.numTokens += c->m.numTokens;
    }
    m.pixelNativeAscent = m.pixelEffectiveAscent;
    return Store(n, m);
}

void RowDraw(MFS_NodeStruct* n, MFS_DrawingContext* context) {
    callLog.push_back("draw " + Name(n) + " at " + std::to_string(context->r.origin.x) + "," +
                  std::to_string(context->r.origin.y));
    // The children share this context, so their origins are worked out from a saved copy, which is
    // put back at the end. The offsets added to it come from RowMeasure.
    const INT_Point origin = context->r.origin;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) {
        context->r.origin.x = static_cast<INT_Coord>(origin.x + c->p.originInParent.x);
        context->r.origin.y = static_cast<INT_Coord>(origin.y + c->p.originInParent.y);
        if (MFS_BoxMeetsClip(c, context->r.origin, context) && MFS_KindOf(c)->draw) MFS_KindOf(c)->draw(c, context);
    }
    context->r.origin = origin;
}

void RowDispose(MFS_NodeStruct* n) { callLog.push_back("dispose " + Name(n)); }

void RowRecount(MFS_NodeStruct* n) {
    int32_t tokens = 0;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) tokens += c->m.numTokens;
    n->m.numTokens = tokens;
}

// Sums the tokens before the child, then climbs through the parents until one lacks this
// procedure. If 1 and 3 tokens precede the child and 2 precede this row in its parent, the result
// is 6.
int32_t RowChildTokenOffset(MFS_NodeStruct* n, MFS_NodeStruct* child) {
    int32_t offset = 0;
    for (MFS_NodeStruct* c = n->s.firstChild; c && c != child; c = c->s.nextSibling) offset += c->m.numTokens;
    if (n->s.parent && MFS_KindOf(n->s.parent)->childTokenOffset)
        offset += MFS_KindOf(n->s.parent)->childTokenOffset(n->s.parent, n);
    return offset;
}

// Keeps the row unless it has exactly one child. That child is fetched before MFS_UnwrapNode,
// after which the row is not touched again.
MFS_NodeStruct* RowUnwrapSingle(MFS_NodeStruct* n, const MFS_Style*) {
    MFS_NodeStruct* only = n->s.firstChild;
    if (!only || only->s.nextSibling) return n;
    MFS_UnwrapNode(n);
    only->s.needsReintegration = 1;
    return only;
}

int32_t RowHitTest(MFS_NodeStruct** node, MFS_RenderingContext*, INT_Point, Bool* after) {
    *after = 1;
    return (*node)->m.numTokens;
}

void StyleWalk(MFS_NodeStruct* n, MFS_WalkState* state) {
    // The copy serves as the parent style while the running style is overwritten. Restoring it
    // keeps this node's style from reaching later siblings.
    const MFS_Style saved = state->context.m.runningStyle;
    MFS_Style_Inherit(&state->context.m.runningStyle, &reinterpret_cast<MFS_StyleNode*>(n)->style, &saved);
    MFS_Container_Walk(n, state);
    state->context.m.runningStyle = saved;
}

// The stack measures its rows itself, then lays them out in a row (enough
// for the tests, which only need a stack to exist).
Bool StackMeasure(MFS_NodeStruct* n, MFS_MeasuringContext* context) {
    // Must come before RowMeasure, which reads these metrics. Clean rows are skipped, so their
    // call counts do not grow.
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling)
        if (c->s.metricsStatus != kMFSMetricsClean) MFS_MeasureNode(c, context);
    return RowMeasure(n, context);
}

void StyleChildStyle(MFS_NodeStruct* n, MFS_NodeStruct*, const MFS_Style*, MFS_Style* out) {
    *out = reinterpret_cast<MFS_StyleNode*>(n)->style;
}

Bool StyleCopy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode) {
    reinterpret_cast<MFS_StyleNode*>(newNode)->style = reinterpret_cast<const MFS_StyleNode*>(oldNode)->style;
    return 1;
}

MFS_NodeKindTable RowProcs() {
    MFS_NodeKindTable row{};
    row.measure = RowMeasure;
    row.draw = RowDraw;
    row.dispose = RowDispose;
    row.childTokenOffset = RowChildTokenOffset;
    row.recountTokens = RowRecount;
    row.walk = MFS_Container_Walk;
    row.hitTest = RowHitTest;
    return row;
}

}  // namespace

Kinds::Kinds() {
    MFS_ResetNodeKinds();
    MFS_SetServices(nullptr);
    measureCalls.clear();
    callLog.clear();
    leafPointSize.clear();
    MFS_NodeKindTable leaf{};
    leaf.measure = LeafMeasure;
    leaf.draw = LeafDraw;
    leaf.dispose = LeafDispose;
    leaf.recountTokens = LeafRecount;
    leaf.copy = LeafCopy;
    leaf.walk = LeafWalk;
    leaf.hitTest = LeafHitTest;
    MFS_RegisterNodeKind(kMFSSymbol, &leaf);
    MFS_NodeKindTable row = RowProcs();
    MFS_RegisterNodeKind(kMFSRow, &row);
    // The plain row is registered before these changes, because the style procedures treat their
    // node as an MFS_StyleNode.
    row.childStyle = StyleChildStyle;
    row.copy = StyleCopy;
    row.walk = StyleWalk;
    MFS_RegisterNodeKind(kMFSStyleNode, &row);
    MFS_NodeKindTable stack = RowProcs();
    stack.measure = StackMeasure;
    MFS_RegisterNodeKind(kMFSVStack, &stack);
    MFS_NodeKindTable bar = RowProcs();
    MFS_RegisterNodeKind(kMFSOverbar, &bar);
}

Kinds::~Kinds() {
    MFS_ResetNodeKinds();
    MFS_SetServices(nullptr);
}

void EnableRowUnwrapping() {
    // Starts from the registered table, so a Kinds object must exist first. The other container
    // kinds have their own tables and do not unwrap.
    MFS_NodeKindTable row = *MFS_GetNodeKind(kMFSRow);
    row.reintegrate = RowUnwrapSingle;
    MFS_RegisterNodeKind(kMFSRow, &row);
}

MFS_NodeStruct* NewLeaf(MFS_NodeStruct* parent, uint32_t width, uint32_t ascent, uint32_t descent, uint32_t tokens) {
    MFS_NodeStruct* n = MFS_NewNode(kMFSSymbol, parent, nullptr);
    if (n) Code(n) = LeafCode(width, ascent, descent, tokens);
    return n;
}

void SetLeaf(MFS_NodeStruct* leaf, uint32_t width, uint32_t ascent, uint32_t descent, uint32_t tokens) {
    Code(leaf) = LeafCode(width, ascent, descent, tokens);
    // A leaf left clean would be skipped by StackMeasure and keep its old metrics.
    MFS_MarkDirty(leaf);
}

// Stores only the pointer, so the text must outlive the node: the dispose procedures still read it
// for the log. A null node passes through.
MFS_NodeStruct* Named(MFS_NodeStruct* n, const char* name) {
    if (n) n->s.clientRefCon = const_cast<char*>(name);
    return n;
}

MFS_NodeStruct* NewRow(MFS_NodeStruct* parent) { return MFS_NewNode(kMFSRow, parent, nullptr); }

MFS_NodeStruct* NewStyle(MFS_NodeStruct* parent, const MFS_Style& style) {
    MFS_NodeStruct* n = MFS_NewNode(kMFSStyleNode, parent, nullptr);
    if (n) reinterpret_cast<MFS_StyleNode*>(n)->style = style;
    return n;
}

int MeasureCalls(const MFS_NodeStruct* n) {
    auto it = measureCalls.find(n);
    return it == measureCalls.end() ? 0 : it->second;
}

int TotalMeasureCalls() {
    int total = 0;
    for (auto& [n, count] : measureCalls) total += count;
    return total;
}

}  // namespace test_kinds
