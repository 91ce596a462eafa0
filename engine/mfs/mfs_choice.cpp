// Choice nodes (kind 15) and client boxes (kind 17), with the framed box
// built on the client box.
//
// A choice shows one of its alternatives, or nothing.  The alternatives are
// roots of their own: the choice measures the shown one as a separate tree
// in its own running style and takes that tree's box as its own, so the
// rest of the tree sees one token whatever is shown.
//
// A client box takes its size and drawing from its creator's procedures;
// without a measure procedure it keeps the metrics it was given (52 wide,
// 50 above the baseline when new).  The framed box frames its first child
// with 5 pixels on each side and 3 above and below.
#include <cstring>

#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/commands/prefs.h"
#include "engine/core/sketch.h"
#include "engine/mfs/mfs_kinds.h"
#include "platform/gctx.h"
#include "platform/mfsos.h"

namespace {

// These casts check nothing and hold only while the common node part lies at the start of each
// kind's structure. The public calls test n->s.type before using them; the kind procedures such as
// MFS_Choice_Measure rely on being given a node of their own kind.
MFS_ChoiceNode* ChoiceOf(MFS_NodeStruct* n) { return reinterpret_cast<MFS_ChoiceNode*>(n); }
const MFS_ChoiceNode* ChoiceOf(const MFS_NodeStruct* n) { return reinterpret_cast<const MFS_ChoiceNode*>(n); }
MFS_ClientBoxNode* BoxOf(MFS_NodeStruct* n) { return reinterpret_cast<MFS_ClientBoxNode*>(n); }
const MFS_ClientBoxNode* BoxOf(const MFS_NodeStruct* n) { return reinterpret_cast<const MFS_ClientBoxNode*>(n); }

// The shown entry, or null: a selection beyond the alternatives shows none.
MFS_ChoiceEntry* SelectedEntry(const MFS_NodeStruct* n) {
    const MFS_ChoiceNode* c = ChoiceOf(n);
    // Selections count from 1, and 0 means nothing is shown. With two alternatives, 2 picks
    // alternatives[1] and 3 gives null. The upper bound has to be tested here because
    // MFS_Choice_Select stores any index unchecked.
    if (c->selected == 0 || c->selected > c->count || !c->alternatives) return nullptr;
    MFS_ChoiceEntry* e = &c->alternatives[c->selected - 1];
    return e->tree ? e : nullptr;
}

// MFS_Measure wants a rendering context, but a kind's measure procedure is handed only the
// measuring part. This wraps a copy of that part with a zero origin, and sets full opacity because
// the zero fill would leave it at 0.
MFS_RenderingContext RenderingFrom(const MFS_MeasuringContext* m) {
    MFS_RenderingContext r{};
    r.m = *m;
    r.opacity = 1.0f;
    return r;
}

// Returns whether the node's metrics changed. The native ascent is compared separately, so a
// change in it alone still counts. The whole record is replaced, so a field the caller left at
// zero becomes zero in the node.
bool StoreMetrics(MFS_NodeStruct* n, const MFS_NodeMetrics& m) {
    if (!MFS_MetricsDiffer(&m, &n->m) && m.pixelNativeAscent == n->m.pixelNativeAscent) return false;
    n->m = m;
    return true;
}

int32_t PlainTextOfTree(MFS_NodeStruct* tree, uint8_t** cursor, const MFS_WriteOptions* options) {
    const MFS_NodeKindTable* kind = MFS_KindOf(tree);
    return kind && kind->plainText ? kind->plainText(tree, cursor, options) : 0;
}

// ---- Client box defaults ----

constexpr int32_t kNewBoxWidth = 52;
constexpr int32_t kNewBoxAscent = 50;
constexpr int32_t kNewBoxSquare = 50;

void DefaultBoxDraw(MFS_NodeStruct*, MFS_DrawingContext* context) {
    GCtx* gc = MFS_OS_ContextFor(context->r.m.MfsOS_Ptr, 0);
    if (!gc) return;
    const INT_Point o = context->r.origin;
    // The origin is on the baseline at the left edge, and the square stands on it: an origin of y
    // 100, x 20 gives top 50, left 20, bottom 100, right 70. The last 2 of the default 52 pixels
    // of width stay blank.
    const INT_Rect square{INT_Coord(o.y - kNewBoxSquare), o.x, o.y, INT_Coord(o.x + kNewBoxSquare)};
    GCtx_SaveState(gc);
    MFS_OS_ApplyColor(gc, &context->r.m.runningStyle, context->r.opacity);
    GCtx_SetLineWidth(gc, 1);
    MFS_OS_FrameRect(gc, &square);
    GCtx_RestoreState(gc);
}

// ---- Framed box ----

constexpr int32_t kFrameSide = 5;
constexpr int32_t kFrameAbove = 3;
constexpr int32_t kFrameBelow = 3;
constexpr uint32_t kFrameFillComponent = 7;  // colour preference of the field's background

// The frame's record lives in the raw client data bytes, and memcpy reads it without any
// assumption about their alignment. The result is a copy, so a change takes effect only once
// SetFrameData writes it back.
MFS_FramedBoxData FrameData(const MFS_NodeStruct* n) {
    MFS_FramedBoxData d;
    std::memcpy(&d, BoxOf(n)->clientData, sizeof d);
    return d;
}

void SetFrameData(MFS_NodeStruct* n, const MFS_FramedBoxData& d) { std::memcpy(BoxOf(n)->clientData, &d, sizeof d); }

// Sizes the box from its first child, or from the saved size when frozen or childless. The child's
// metrics are read, not computed, so it must have been measured before. A child 42 wide, 12 above
// and 4 below gives a box 52 wide, 15 above and 7 below.
Bool FramedBoxMeasure(MFS_NodeStruct* n) {
    MFS_FramedBoxData d = FrameData(n);
    MFS_NodeStruct* child = n->s.firstChild;
    int32_t width, nativeAscent, effectiveAscent, descent;
    if (child && !(d.sizeFlags & kMFSFramedBoxFrozen)) {
        // The child is the last thing inside the frame, so its extra rightmost width is counted
        // here. The box itself then reports no extra width.
        width = child->m.nativePixelWidth + child->m.extraPixelWidthIfRightmost;
        nativeAscent = child->m.pixelNativeAscent;
        effectiveAscent = child->m.pixelEffectiveAscent;
        descent = child->m.pixelDescent;
        // The saved size is the content's, without the margins. Saving the outer size instead
        // would make the box grow each time a frozen size is measured again.
        d.savedEffectiveAscent = INT_Saturate16(effectiveAscent);
        d.savedDescent = INT_Saturate16(descent);
        d.savedWidth = INT_Saturate16(width);
        SetFrameData(n, d);
        // Points are y first: the child keeps the box's baseline and starts 5 pixels in, just past
        // the left margin.
        child->p.originInParent = INT_Point{0, INT_Coord(kFrameSide)};
    } else {
        width = d.savedWidth;
        // Just one ascent is saved, so it serves as both the native and the effective one.
        nativeAscent = effectiveAscent = d.savedEffectiveAscent;
        descent = d.savedDescent;
    }
    MFS_NodeMetrics m{};
    m.nativePixelWidth = width + 2 * kFrameSide;
    m.pixelNativeAscent = nativeAscent + kFrameAbove;
    m.pixelEffectiveAscent = effectiveAscent + kFrameAbove;
    m.pixelDescent = descent + kFrameBelow;
    m.numTokens = 1;
    return StoreMetrics(n, m);
}

void DrawChildren(MFS_NodeStruct* n, MFS_DrawingContext* context) {
    const INT_Point origin = context->r.origin;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) {
        // Child positions are relative to the box. An origin of y 100, x 20 and a child at y 0, x
        // 5 put the child at y 100, x 25.
        const INT_Point at{INT_Coord(origin.y + c->p.originInParent.y), INT_Coord(origin.x + c->p.originInParent.x)};
        if (!MFS_BoxMeetsClip(c, at, context)) continue;
        const MFS_NodeKindTable* kind = MFS_KindOf(c);
        if (!kind || !kind->draw) continue;
        context->r.origin = at;
        kind->draw(c, context);
        // The children share one context, so the origin is put back after each draw. Otherwise
        // whatever draws next with this context, such as the frame's owner, would start from the
        // child's position.
        context->r.origin = origin;
    }
}

// Paints in the order background, contents, frame, so the fill cannot cover the contents and the
// frame stays on top. Without a graphics context the children are still asked to draw; without a
// current sketch just the fill is left out.
void FramedBoxDraw(MFS_NodeStruct* n, MFS_DrawingContext* context) {
    GCtx* gc = MFS_OS_ContextFor(context->r.m.MfsOS_Ptr, 0);
    const INT_Point o = context->r.origin;
    // The origin is on the baseline, so the top is one ascent above it. With y 100, ascent 15 and
    // descent 7, the box runs from 85 for a height of 22.
    const double top = double(o.y) - n->m.pixelNativeAscent;
    const double left = o.x;
    const double width = n->m.nativePixelWidth;
    const double height = double(n->m.pixelNativeAscent) + n->m.pixelDescent;
    if (gc) {
        if (Sketch* sketch = Sketch_GetCurrent()) {
            const RGBColorStruct& c = sketch->d.pref.colors.component[kFrameFillComponent];
            GCtx_SaveState(gc);
            // Preference colours are 16-bit components, scaled here to the range 0 to 1: 65535
            // becomes 1.0.
            GCtx_SetFillRGB(gc, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, context->r.opacity);
            GCtx_FillRect(gc, left, top, width, height);
            GCtx_RestoreState(gc);
        }
    }
    // A frozen box shows only its background and frame; its children are not drawn.
    if (!(FrameData(n).sizeFlags & kMFSFramedBoxFrozen)) DrawChildren(n, context);
    if (!gc) return;
    // A 1.5-pixel pen along a path inset by half of it: the frame lies
    // wholly inside the box.
    GCtx_SaveState(gc);
    MFS_OS_ApplyColor(gc, &context->r.m.runningStyle, context->r.opacity);
    GCtx_SetLineWidth(gc, 1.5);
    GCtx_StrokeRect(gc, left + 0.75, top + 0.75, width - 1.5, height - 1.5);
    GCtx_RestoreState(gc);
}

// Returns a new tree that the caller must dispose, as MFS_ClientBox_PlainText and
// MFS_ClientBox_WriteSubstitute do. It is a copy, so disposing it leaves the real child alone.
MFS_NodeStruct* FramedBoxSubstitute(MFS_NodeStruct* n) {
    if (n->s.firstChild) return MFS_CopyTree(n->s.firstChild);
    return MFS_NewNode(kMFSEmpty, nullptr, nullptr);
}

}  // namespace

// ---- Choice ------------------------------------------------------------------------

Bool MFS_Choice_Init(MFS_NodeStruct* n) {
    MFS_ChoiceNode* c = ChoiceOf(n);
    c->alternatives =
        static_cast<MFS_ChoiceEntry*>(Mem_Allocate(kMFSChoiceGrowth * sizeof(MFS_ChoiceEntry), kMemZeroFill));
    if (!c->alternatives) return 0;
    c->capacity = kMFSChoiceGrowth;
    c->count = 0;
    c->selected = 0;
    return 1;
}

void MFS_Choice_Dispose(MFS_NodeStruct* n) {
    MFS_ChoiceNode* c = ChoiceOf(n);
    // The alternatives are not children of this node, so nothing but the choice's own table leads
    // to them and they must be disposed here. The test on the table covers a node that has none.
    for (uint32_t k = 0; c->alternatives && k < c->count; ++k) MFS_DisposeNode(c->alternatives[k].tree);
    Mem_Free(c->alternatives);
    c->alternatives = nullptr;
    c->count = c->capacity = 0;
}

// Returns the new alternative's index, counted from 1, or 0 on refusal. The choice owns the tree
// only after success; on 0 it still belongs to the caller. A tree with a parent is refused, since
// it would then have two owners.
uint32_t MFS_Choice_AddAlternative(MFS_NodeStruct* n, MFS_NodeStruct* tree) {
    if (!n || n->s.type != kMFSChoice || !tree || tree->s.parent) return 0;
    MFS_ChoiceNode* c = ChoiceOf(n);
    if (c->count >= c->capacity || !c->alternatives) {
        // Keeps the byte size of the enlarged table within 32 bits. The growth is subtracted on
        // the right instead of added on the left, where the sum itself could wrap.
        if (c->capacity > UINT32_MAX / sizeof(MFS_ChoiceEntry) - kMFSChoiceGrowth) return 0;
        const uint32_t capacity = c->capacity + kMFSChoiceGrowth;
        // The resize works on a local pointer, and the node's fields are set only after it
        // succeeds. A failed growth therefore leaves the table pointer, capacity and count as they
        // were.
        void* block = c->alternatives;
        if (block) {
            if (!Mem_Resize(&block, capacity * sizeof(MFS_ChoiceEntry), 0)) return 0;
        } else {
            block = Mem_Allocate(capacity * sizeof(MFS_ChoiceEntry), kMemZeroFill);
            if (!block) return 0;
            c->count = 0;
        }
        c->alternatives = static_cast<MFS_ChoiceEntry*>(block);
        c->capacity = capacity;
    }
    c->alternatives[c->count] = MFS_ChoiceEntry{tree, 1};
    return ++c->count;
}

// The index is not checked against the count: 0 or an index beyond the alternatives shows nothing.
// Selecting the current index again does not mark the node dirty.
void MFS_Choice_Select(MFS_NodeStruct* n, uint32_t index) {
    if (!n || n->s.type != kMFSChoice) return;
    MFS_ChoiceNode* c = ChoiceOf(n);
    if (c->selected == index) return;
    c->selected = index;
    MFS_MarkDirty(n);
}

MFS_NodeStruct* MFS_Choice_GetSelected(const MFS_NodeStruct* n, uint32_t* index) {
    const MFS_ChoiceEntry* e = n && n->s.type == kMFSChoice ? SelectedEntry(n) : nullptr;
    // Reports what is really shown, so a stored selection beyond the alternatives comes back as 0,
    // not as the stored number. The tree returned remains the choice's property.
    if (index) *index = e ? ChoiceOf(n)->selected : 0;
    return e ? e->tree : nullptr;
}

uint32_t MFS_Choice_GetCount(const MFS_NodeStruct* n) {
    return n && n->s.type == kMFSChoice ? ChoiceOf(n)->count : 0;
}

void MFS_Choice_RemoveAlternative(MFS_NodeStruct* n, uint32_t index) {
    if (!n || n->s.type != kMFSChoice) return;
    MFS_ChoiceNode* c = ChoiceOf(n);
    if (index == 0 || index > c->count) return;
    MFS_DisposeNode(c->alternatives[index - 1].tree);
    // Closes the gap: removing alternative 2 of 3 moves one entry from slot 2 to slot 1. The old
    // last slot is then cleared, so that no tree is held by two entries.
    std::memmove(&c->alternatives[index - 1], &c->alternatives[index], (c->count - index) * sizeof(MFS_ChoiceEntry));
    --c->count;
    c->alternatives[c->count] = MFS_ChoiceEntry{};
    // Later alternatives have moved down by one, so an old index could now name a different tree.
    // Any selection is therefore dropped, even one of an alternative that stays, and the caller
    // must select again.
    if (c->selected != 0) {
        c->selected = 0;
        MFS_MarkDirty(n);
    }
}

// An alternative has no parent link to the choice, so a change inside it is carried to the
// surrounding tree by this call. An alternative that is not shown needs nothing, since
// MFS_Choice_Measure marks the shown tree dirty before measuring it.
void MFS_Choice_PropagateDirty(MFS_NodeStruct* n, uint32_t index) {
    if (!n || n->s.type != kMFSChoice || index == 0 || ChoiceOf(n)->selected != index) return;
    MFS_ChoiceEntry* e = SelectedEntry(n);
    if (!e || e->tree->s.metricsStatus == kMFSMetricsClean) return;
    e->needsMeasuring = 1;
    MFS_MarkDirty(n);
}

MFS_NodeStruct* MFS_Choice_CopyExpandingOverlines(const MFS_NodeStruct* n, int16_t overbarKind) {
    if (!n || n->s.type != kMFSChoice) return nullptr;
    MFS_NodeStruct* copy = MFS_NewNode(kMFSChoice, nullptr, n->s.clientRefCon);
    if (!copy) return nullptr;
    const MFS_ChoiceNode* old = ChoiceOf(n);
    for (uint32_t k = 0; k < old->count; ++k) {
        MFS_NodeStruct* alt = MFS_CopyExpandingOverlines(old->alternatives[k].tree, overbarKind);
        if (!alt || !MFS_Choice_AddAlternative(copy, alt)) {
            // This tree is not in the copy yet, so disposing the copy would not reach it. Both are
            // released, and the caller gets a complete copy or null.
            MFS_DisposeNode(alt);
            MFS_DisposeNode(copy);
            return nullptr;
        }
    }
    ChoiceOf(copy)->selected = old->selected;
    return copy;
}

Bool MFS_Choice_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context) {
    MFS_ChoiceNode* c = ChoiceOf(n);
    // The style may have changed since the other alternatives were last measured. Flagging them
    // all makes MFS_Choice_Draw measure one that gets selected later before drawing it.
    for (uint32_t k = 0; k < c->count; ++k) c->alternatives[k].needsMeasuring = 1;
    MFS_NodeMetrics m{};
    if (MFS_ChoiceEntry* e = SelectedEntry(n)) {
        MFS_NodeStruct* alt = e->tree;
        // The running style reaches the alternative from outside, so its nodes can look clean
        // while their sizes are out of date. Marking the whole tree forces a full measurement.
        MFS_MarkTreeDirty(alt);
        const MFS_RenderingContext r = RenderingFrom(context);
        MFS_Measure(alt, &r);
        e->needsMeasuring = 0;
        alt->p.originInParent = INT_Point{0, 0};
        m = alt->m;
    }
    // Set after the alternative's metrics are taken over, since that tree may hold many tokens
    // while the choice counts as one. With nothing shown, the other metrics stay zero but the
    // choice is still one token.
    m.numTokens = 1;
    return StoreMetrics(n, m);
}

void MFS_Choice_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context) {
    MFS_ChoiceEntry* e = SelectedEntry(n);
    if (!e) return;
    // The flag is still set when the shown alternative was added, changed or selected after the
    // last measurement. Measuring here readies the tree for drawing but does not update the
    // choice's own metrics.
    if (e->needsMeasuring) {
        MFS_Measure(e->tree, &context->r);
        e->needsMeasuring = 0;
    }
    MFS_Draw(e->tree, &context->r, context->hasClip ? &context->clip : nullptr);
}

Bool MFS_Choice_EdgeAscent(MFS_NodeStruct* n, Bool leftEdge, int32_t* verticalOffset, int32_t* ascent) {
    const MFS_ChoiceEntry* e = SelectedEntry(n);
    // With nothing shown, the edge counts as text-like with an ascent of 0, and verticalOffset is
    // left untouched. Otherwise the answer comes from the shown tree's kind, or from the plain
    // leaf rule if that kind has no procedure.
    if (!e) {
        if (ascent) *ascent = 0;
        return 1;
    }
    const MFS_NodeKindTable* kind = MFS_KindOf(e->tree);
    if (kind && kind->edgeAscent) return kind->edgeAscent(e->tree, leftEdge, verticalOffset, ascent);
    return MFS_Leaf_EdgeAscentText(e->tree, leftEdge, verticalOffset, ascent);
}

int32_t MFS_Choice_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options) {
    const MFS_ChoiceEntry* e = SelectedEntry(n);
    return e ? PlainTextOfTree(e->tree, cursor, options) : 0;
}

Bool MFS_Choice_Copy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode) {
    const MFS_ChoiceNode* old = ChoiceOf(oldNode);
    for (uint32_t k = 0; k < old->count; ++k) {
        MFS_NodeStruct* alt = MFS_CopyTree(old->alternatives[k].tree);
        if (!alt || !MFS_Choice_AddAlternative(newNode, alt)) {
            // The alternative that could not be added belongs to neither node, so it is released
            // here.
            MFS_DisposeNode(alt);
            return 0;  // the core disposes the copy with what it holds
        }
    }
    ChoiceOf(newNode)->selected = old->selected;
    return 1;
}

Bool MFS_Choice_NeedsParentheses(MFS_NodeStruct* n) {
    const MFS_ChoiceEntry* e = SelectedEntry(n);
    return e ? MFS_NeedsParentheses(e->tree) : 0;
}

// ---- Client box --------------------------------------------------------------------

Bool MFS_ClientBox_Init(MFS_NodeStruct* n) {
    MFS_ClientBoxNode* b = BoxOf(n);
    b->leftEdgeTextLike = b->rightEdgeTextLike = 1;
    b->drawProc = DefaultBoxDraw;
    n->m.nativePixelWidth = kNewBoxWidth;
    n->m.pixelNativeAscent = n->m.pixelEffectiveAscent = kNewBoxAscent;
    return 1;
}

Bool MFS_ClientBox_Measure(MFS_NodeStruct* n, MFS_MeasuringContext*) {
    MFS_ClientBoxNode* b = BoxOf(n);
    // Without a measure procedure the box always reports a change: MFS_ClientBox_SetFixedMetrics
    // writes the metrics directly, so there is no older value left to compare with.
    const Bool changed = b->measureProc ? b->measureProc(n) : 1;
    n->m.numTokens = 1;
    return changed;
}

void MFS_ClientBox_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context) {
    if (BoxOf(n)->drawProc) BoxOf(n)->drawProc(n, context);
}

void MFS_ClientBox_Dispose(MFS_NodeStruct* n) {
    if (BoxOf(n)->disposeProc) BoxOf(n)->disposeProc(n);
}

// The return value says whether the asked edge is text-like; the ascent is the same for both
// edges. The vertical offset is not written.
Bool MFS_ClientBox_EdgeAscent(MFS_NodeStruct* n, Bool leftEdge, int32_t*, int32_t* ascent) {
    if (ascent) *ascent = n->m.pixelNativeAscent;
    return (leftEdge ? BoxOf(n)->leftEdgeTextLike : BoxOf(n)->rightEdgeTextLike) != 0;
}

int32_t MFS_ClientBox_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options) {
    if (!BoxOf(n)->substituteProc) return 0;
    MFS_NodeStruct* substitute = BoxOf(n)->substituteProc(n);
    if (!substitute) return 0;
    const int32_t count = PlainTextOfTree(substitute, cursor, options);
    MFS_DisposeNode(substitute);
    return count;
}

Bool MFS_ClientBox_Copy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode) {
    const MFS_ClientBoxNode* old = BoxOf(oldNode);
    MFS_ClientBoxNode* b = BoxOf(newNode);
    b->leftEdgeTextLike = old->leftEdgeTextLike;
    b->rightEdgeTextLike = old->rightEdgeTextLike;
    b->measureProc = old->measureProc;
    b->drawProc = old->drawProc;
    b->substituteProc = old->substituteProc;
    b->disposeProc = old->disposeProc;
    b->copyProc = old->copyProc;
    // The bytes are copied as they are, so a pointer among them is at first held by both boxes.
    // The copy procedure runs last, on a filled copy, and is the place to give the new box its own
    // data. The dispose procedure is already installed by then, so the copy must be fit for
    // disposal even if copying fails.
    std::memcpy(b->clientData, old->clientData, sizeof b->clientData);
    // A box without a measure procedure has no other source for its size.
    newNode->m = oldNode->m;
    return old->copyProc ? old->copyProc(newNode, oldNode) : 1;
}

void MFS_ClientBox_SetMeasureProc(MFS_NodeStruct* n, Bool (*proc)(MFS_NodeStruct* n)) {
    if (!n || n->s.type != kMFSClientBox) return;
    BoxOf(n)->measureProc = proc;
    MFS_MarkDirty(n);
}

void MFS_ClientBox_SetDrawProc(MFS_NodeStruct* n, void (*proc)(MFS_NodeStruct* n, MFS_DrawingContext* context)) {
    if (n && n->s.type == kMFSClientBox) BoxOf(n)->drawProc = proc;
}

void MFS_ClientBox_SetSubstituteProc(MFS_NodeStruct* n, MFS_NodeStruct* (*proc)(MFS_NodeStruct* n)) {
    if (n && n->s.type == kMFSClientBox) BoxOf(n)->substituteProc = proc;
}

void MFS_ClientBox_SetDisposeAndCopyProcs(MFS_NodeStruct* n, void (*disposeProc)(MFS_NodeStruct* n),
                                          Bool (*copyProc)(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode)) {
    if (!n || n->s.type != kMFSClientBox) return;
    BoxOf(n)->disposeProc = disposeProc;
    BoxOf(n)->copyProc = copyProc;
}

void MFS_ClientBox_SetFixedMetrics(MFS_NodeStruct* n, int32_t width, int32_t ascent, int32_t descent) {
    if (!n || n->s.type != kMFSClientBox) return;
    // A measure procedure left in place could overwrite these metrics at the next measurement.
    BoxOf(n)->measureProc = nullptr;
    n->m.nativePixelWidth = width;
    n->m.extraPixelWidthIfRightmost = 0;
    n->m.pixelNativeAscent = n->m.pixelEffectiveAscent = ascent;
    n->m.pixelDescent = descent;
    MFS_MarkDirty(n);
}

void MFS_ClientBox_SetEdgeTextLike(MFS_NodeStruct* n, Bool leftFlag, uint32_t value) {
    if (!n || n->s.type != kMFSClientBox) return;
    // The value is stored as given, and MFS_ClientBox_EdgeAscent treats anything but 0 as
    // text-like. The comparison uses the raw value, so going from 1 to 2 still marks the nodes
    // dirty.
    uint32_t& edge = leftFlag ? BoxOf(n)->leftEdgeTextLike : BoxOf(n)->rightEdgeTextLike;
    if (edge == value) return;
    edge = value;
    MFS_MarkDirty(n);
    // The flag leaves the box's own size alone and matters to what surrounds it, so the parent is
    // marked too.
    MFS_MarkDirty(n->s.parent);
}

// ---- Framed box --------------------------------------------------------------------

MFS_NodeStruct* MFS_NewFramedBox(MFS_NodeStruct* parent) {
    MFS_NodeStruct* n = MFS_NewNode(kMFSClientBox, parent, nullptr);
    if (!n) return nullptr;
    // No dispose or copy procedure is set: the byte copy in MFS_ClientBox_Copy already carries the
    // saved size and the frozen flag to the new box.
    BoxOf(n)->measureProc = FramedBoxMeasure;
    BoxOf(n)->drawProc = FramedBoxDraw;
    BoxOf(n)->substituteProc = FramedBoxSubstitute;
    return n;
}

void MFS_FramedBox_DefaultMargins(INT_Rect* out) {
    if (out) *out = INT_Rect{kFrameAbove, kFrameSide, kFrameBelow, kFrameSide};
}

// Freezes at the given content size, or at the last saved one when size is null. Margins are added
// on top: width 42, ascent 20 and descent 6 give a box 52 wide, 23 above and 9 below. A size equal
// to the saved one does not mark the node dirty.
void MFS_FramedBox_FreezeSize(MFS_NodeStruct* n, const MFS_FramedBoxSize* size) {
    if (!n || n->s.type != kMFSClientBox) return;
    MFS_FramedBoxData d = FrameData(n);
    d.sizeFlags |= kMFSFramedBoxFrozen;
    if (size && (size->ascent != d.savedEffectiveAscent || size->descent != d.savedDescent ||
                 size->width != d.savedWidth)) {
        d.savedEffectiveAscent = size->ascent;
        d.savedDescent = size->descent;
        d.savedWidth = size->width;
        MFS_MarkDirty(n);
    }
    SetFrameData(n, d);
}

void MFS_FramedBox_UnfreezeSize(MFS_NodeStruct* n) {
    if (!n || n->s.type != kMFSClientBox) return;
    MFS_FramedBoxData d = FrameData(n);
    if (!(d.sizeFlags & kMFSFramedBoxFrozen)) return;
    // The complement is computed as an int, hence the cast back to the 16 bits of the flags.
    d.sizeFlags &= uint16_t(~kMFSFramedBoxFrozen);
    SetFrameData(n, d);
    // The saved size may no longer match the child, so the box must be measured from it again.
    MFS_MarkDirty(n);
}

Bool MFS_FramedBox_GetFrozenSize(const MFS_NodeStruct* n, MFS_FramedBoxSize* size, Bool* frozen) {
    // Measuring is what refreshes the saved size, so there is an answer only while the metrics are
    // clean. On 0 neither output is written. An unfrozen box answers too, with its frozen flag 0.
    if (!n || n->s.type != kMFSClientBox || n->s.metricsStatus != kMFSMetricsClean) return 0;
    const MFS_FramedBoxData d = FrameData(n);
    if (size) *size = MFS_FramedBoxSize{d.savedEffectiveAscent, d.savedDescent, d.savedWidth};
    if (frozen) *frozen = (d.sizeFlags & kMFSFramedBoxFrozen) ? 1 : 0;
    return 1;
}

// ---- Markup -----------------------------------------------------------------------------

uint32_t MFS_Choice_Parse(uint32_t, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    *out = nullptr;
    // Reads the selection, then an optional x with the refCon, then the alternatives for as long
    // as elements follow. The digits 2x10 before two elements give selection 2, refCon 16 and two
    // alternatives.
    const uint32_t selected = MFS_TemplateReadHex(stream);
    uint32_t refCon = 0;
    if (MFS_StreamPeekChar(stream) == 'x') {
        MFS_StreamGetChar(stream);
        refCon = MFS_TemplateReadHex(stream);
    }
    // Built as a root and linked only when whole, so a failure leaves the
    // parent as it was.
    MFS_NodeStruct* n = MFS_NewNode(kMFSChoice, nullptr, reinterpret_cast<void*>(static_cast<uintptr_t>(refCon)));
    if (!n) return kMFSParseOutOfMemory;
    uint32_t status = kMFSParseOK;
    while (MFS_StreamPeekChar(stream) == '<') {
        MFS_NodeStruct* alt = nullptr;
        // Parsed without a parent, because MFS_Choice_AddAlternative refuses a tree that has one.
        const uint32_t st = MFS_ParseTemplateElement(&alt, nullptr, stream);
        // Status codes from kMFSParseOutOfMemory up are failures. Disposing the choice also
        // releases the alternatives already added to it.
        if (st >= kMFSParseOutOfMemory) {
            MFS_DisposeNode(n);
            return st;
        }
        // A warning sticks: later alternatives that parse cleanly do not reset it.
        if (st == kMFSParseWarning) status = kMFSParseWarning;
        if (!MFS_Choice_AddAlternative(n, alt)) {
            MFS_DisposeNode(alt);
            MFS_DisposeNode(n);
            return kMFSParseOutOfMemory;
        }
    }
    // The count is known only once all alternatives are read. With two of them, 0 to 2 are
    // accepted and 3 is a syntax error, unlike in MFS_Choice_Select, which takes any index.
    if (selected > ChoiceOf(n)->count) {
        MFS_DisposeNode(n);
        return kMFSParseSyntaxError;
    }
    ChoiceOf(n)->selected = selected;
    if (parent) {
        MFS_AppendChild(parent, n);
        MFS_MarkDirty(n);
    }
    *out = n;
    return status;
}

int32_t MFS_Choice_WriteAttributes(MFS_NodeStruct* n, MFS_TemplateStream* stream) {
    const MFS_ChoiceNode* c = ChoiceOf(n);
    int32_t count = MFS_TemplateWriteHex(stream, c->selected);
    // Only the low 32 bits are written, the same width MFS_Choice_Parse reads. A zero refCon
    // writes no x part and is read back as null.
    const auto refCon = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(n->s.clientRefCon));
    if (refCon != 0) {
        count += MFS_StreamPutChar(stream, 'x');
        count += MFS_TemplateWriteHex(stream, refCon);
    }
    for (uint32_t k = 0; k < c->count && c->alternatives; ++k)
        count += MFS_TemplateWriteTree(stream, c->alternatives[k].tree);
    return count;
}

// Writes the shown tree in place of the choice, so the other alternatives, the selection and the
// refCon are not in the output.
int32_t MFS_Choice_WriteSelected(MFS_NodeStruct* n, MFS_TemplateStream* stream) {
    const MFS_ChoiceEntry* e = SelectedEntry(n);
    if (!e) return MFS_StreamPutASCII(stream, "<0>");
    return MFS_TemplateWriteTree(stream, e->tree);
}

int32_t MFS_ClientBox_WriteSubstitute(MFS_NodeStruct* n, MFS_TemplateStream* stream) {
    MFS_ClientBoxNode* box = BoxOf(n);
    MFS_NodeStruct* substitute = box->substituteProc ? box->substituteProc(n) : nullptr;
    if (!substitute) return MFS_StreamPutASCII(stream, "<0>");
    const int32_t count = MFS_TemplateWriteTree(stream, substitute);
    // The substitute was made for this one write and belongs to this function, so it is released
    // once written.
    MFS_DisposeNode(substitute);
    return count;
}
