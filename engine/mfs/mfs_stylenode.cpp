// Style nodes: one child drawn, measured, walked and broken in the node's
// style over the running style, and the reintegration that folds nested
// styles and drops styles that repeat the running style.
#include "engine/base/intgeom.h"
#include "engine/mfs/mfs_kinds.h"

namespace {

// The cast is unchecked, so the node must be a style node. The handlers in the kind table rely on
// that, while the public setters test the type first.
MFS_Style& StyleOf(MFS_NodeStruct* n) { return reinterpret_cast<MFS_StyleNode*>(n)->style; }

void SetColor(MFS_MeasuringContext* context) {
    if (MFS_GetServices()->setColor) MFS_GetServices()->setColor(context);
}

// running = the node's style over running; answers the style it replaced.
MFS_Style Enter(MFS_NodeStruct* n, MFS_Style* running) {
    // A node with size 0 and reduction 1 inside a running size 12 and reduction 1 leaves size 12
    // and reduction 2. Callers must put the returned style back, because added levels cannot be
    // told apart afterwards.
    const MFS_Style saved = *running;
    MFS_Style_Inherit(running, &StyleOf(n), &saved);
    return saved;
}

Bool StyleInit(MFS_NodeStruct* n) {
    StyleOf(n) = MFS_Style{};
    return 1;
}

// The node has no extent of its own: it takes over its child's metrics, with the child at its
// origin, or all zeros without a child. The result tells whether the metrics changed.
Bool StyleMeasure(MFS_NodeStruct* n, MFS_MeasuringContext*) {
    MFS_NodeMetrics m{};
    if (MFS_NodeStruct* c = n->s.firstChild) {
        m = c->m;
        c->p.originInParent = INT_Point{0, 0};
    }
    if (!MFS_MetricsDiffer(&n->m, &m)) {
        // Copied even when the comparison finds no difference, so the node's native ascent always
        // matches the child's.
        n->m.pixelNativeAscent = m.pixelNativeAscent;
        return 0;
    }
    n->m = m;
    return 1;
}

void StyleDraw(MFS_NodeStruct* n, MFS_DrawingContext* context) {
    const MFS_Style saved = Enter(n, &context->r.m.runningStyle);
    // The colour comes from the running style, so it is set after entering the node and again
    // after the old style is back; otherwise what is drawn next would keep this node's colour.
    SetColor(&context->r.m);
    MFS_Container_Draw(n, context);
    context->r.m.runningStyle = saved;
    SetColor(&context->r.m);
}

void StyleWalk(MFS_NodeStruct* n, MFS_WalkState* state) {
    const uint32_t mode = state->mode;
    const int32_t c = state->tokenCounter;
    // Only these modes carry the running style down; the others walk the child with the style
    // untouched.
    const bool styled = mode == kMFSWalkDrawSelection || mode == kMFSWalkCaretLine || mode == kMFSWalkApplyStyle ||
                        mode == kMFSWalkCollectRange || mode == kMFSWalkRangeStyle;
    MFS_Style saved = state->context.m.runningStyle;
    if (styled) {
        Enter(n, &state->context.m.runningStyle);
        if (mode == kMFSWalkDrawSelection) SetColor(&state->context.m);
    }
    MFS_NodeStruct* holder = state->holder;
    if (mode == kMFSWalkCollectRange && holder) {
        // Removed material keeps the style: it goes into a styled row of its own.
        MFS_NodeStruct* styledRow = MFS_NewStyledEmptyRow(holder, &StyleOf(n), nullptr);
        if (styledRow)
            state->holder = styledRow;
        else
            state->failed = 1;
    }
    // Both flags are taken before the walk, from the node's first token c. With c = 4 and 3
    // tokens, a split at 4 wraps only the right part, at 5 both, and at 7 only the left.
    const Bool left = state->rangeStart > c;
    const Bool right = state->rangeStart == c || state->rangeStart < c + n->m.numTokens;
    MFS_Container_Walk(n, state);
    state->tokenCounter = c;
    state->holder = holder;
    if (styled) {
        state->context.m.runningStyle = saved;
        if (mode == kMFSWalkDrawSelection) SetColor(&state->context.m);
    }
    // Wrapping waits until counter, holder and style are restored, so a failure leaves through the
    // frame with the state as it was on entry.
    if (mode == kMFSWalkSplitLine &&
        !MFS_StyleNode_WrapParts(n, left, right, &state->leftPart, &state->rightPart))
        MFS_JumpToFrame(state->frame, kMFSFrameFailed);
}

int32_t StyleHitTest(MFS_NodeStruct** node, MFS_RenderingContext* context, INT_Point point, Bool* after) {
    MFS_NodeStruct* n = *node;
    MFS_NodeStruct* c = n->s.firstChild;
    if (!c) {
        *after = 0;
        // Without a child, *node stays the style node itself.
        return 0;
    }
    // The point is pulled into the child's box, so a hit outside counts as one on the nearest
    // edge. y grows downwards from the baseline, hence the negated ascent.
    int64_t x = point.x, y = point.y;
    if (x > c->m.nativePixelWidth) x = c->m.nativePixelWidth;
    if (x < 0) x = 0;
    if (y > c->m.pixelDescent) y = c->m.pixelDescent;
    if (y < -int64_t{c->m.pixelNativeAscent}) y = -int64_t{c->m.pixelNativeAscent};
    const MFS_Style saved = Enter(n, &context->m.runningStyle);
    *node = c;
    int32_t index = 0;
    if (const MFS_NodeKindTable* kind = MFS_KindOf(c); kind->hitTest) {
        // INT_Point takes the vertical coordinate first. The child's handler gets node itself and
        // may replace it with a deeper one.
        index = kind->hitTest(node, context, INT_Point{INT_Saturate16(y), INT_Saturate16(x)}, after);
    } else {
        *after = x > c->m.nativePixelWidth / 2;
        index = *after ? c->m.numTokens : 0;
    }
    context->m.runningStyle = saved;
    return index;
}

Bool StyleBreakLine(MFS_NodeStruct* n, MFS_LineBreakState* state) {
    MFS_NodeStruct* c = n->s.firstChild;
    const MFS_NodeKindTable* kind = c ? MFS_KindOf(c) : nullptr;
    if (!kind || !kind->breakLine) return 0;
    const MFS_Style saved = Enter(n, &state->m.runningStyle);
    // The running style has just changed, so the colour counts as not set, here and again once the
    // old style returns.
    state->colorCurrent = 0;
    const Bool broke = kind->breakLine(c, state);
    state->m.runningStyle = saved;
    state->colorCurrent = 0;
    // Both halves of a broken line get their own copy of the style node, so the rest keeps its
    // look on the next line.
    if (broke && !MFS_StyleNode_WrapParts(n, 1, 1, &state->lineStart, &state->rest))
        MFS_JumpToFrame(state->frame, kMFSFrameFailed);
    return broke;
}

// Gives the node's own attributes, zeros included, without merging them into the style passed in.
void StyleChildStyle(MFS_NodeStruct* n, MFS_NodeStruct*, const MFS_Style*, MFS_Style* out) { *out = StyleOf(n); }

// Returns the node that now stands in this place: the node itself, or its child once the style
// node is unwrapped.
MFS_NodeStruct* StyleReintegrate(MFS_NodeStruct* n, const MFS_Style* runningStyle) {
    MFS_NodeStruct* c = n->s.firstChild;
    if (!c) return n;
    // A style around nothing is dropped, except around the typing marker, where it waits for text
    // still to come.
    if (c->s.type == kMFSEmpty && c->s.clientRefCon != reinterpret_cast<void*>(kMFSTypingStyleMarker)) {
        MFS_UnwrapNode(n);
        return c;
    }
    if (c->s.type == kMFSStyleNode) {
        // The inner style wins where it sets an attribute; levels add.
        MFS_Style_Inherit(&StyleOf(c), &StyleOf(c), &StyleOf(n));
        MFS_UnwrapNode(n);
        MFS_MarkDirty(c);
        // The merged style may now repeat the running one, so the child has to be checked again.
        c->s.needsReintegration = 1;
        return c;
    }
    const MFS_Style empty{};
    // This also trims a node that stays: under a running size 12, a node with size 12 and bold
    // loses the size and keeps the bold. A reduction level alone is enough to keep the node.
    if (MFS_Style_RemoveRedundant(&StyleOf(n), runningStyle ? runningStyle : &empty)) {
        MFS_UnwrapNode(n);
        c->s.needsReintegration = 1;
        return c;
    }
    return n;
}

Bool StyleCopy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode) {
    StyleOf(newNode) = reinterpret_cast<const MFS_StyleNode*>(oldNode)->style;
    return 1;
}

}  // namespace

uint32_t MFS_StyleNode_Parse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    *out = nullptr;
    MFS_NodeStruct* n = MFS_NewNode(kind, parent, nullptr);
    if (!n) return kMFSParseOutOfMemory;
    MFS_ParseContext* context = MFS_StreamParseContext(stream);
    const auto fontMap = context ? reinterpret_cast<MFS_FontMapProc>(context->fontMapProc) : nullptr;
    MFS_Style style{};
    // Attributes are pairs of a code character and a hex value up to the child's '<': "W2#18"
    // gives bold at 24 points. A repeated code overwrites the earlier value.
    for (int32_t c = MFS_StreamPeekChar(stream); c != '<' && c != '>' && c != 0; c = MFS_StreamPeekChar(stream)) {
        MFS_StreamGetChar(stream);
        // Values are 16-bit; a longer run of digits keeps its low 16 bits.
        const uint32_t value = MFS_TemplateReadHex(stream);
        const uint32_t attribute = c > 0 ? MFS_Style_AttributeFromCode(static_cast<UniChar>(c)) : kMFSStyleNoAttribute;
        // The value has already been read, so an unknown code is skipped together with its digits.
        if (attribute >= static_cast<uint32_t>(kMFSStyleAttributes)) continue;
        int16_t v = static_cast<int16_t>(static_cast<uint16_t>(value));
        if (attribute == kMFSStyleFont && fontMap) v = fontMap(v, context);
        style.attr[attribute] = v;
    }
    StyleOf(n) = style;
    // A style node has exactly one child.
    MFS_NodeStruct* child = nullptr;
    const uint32_t status =
        MFS_StreamPeekChar(stream) == '<' ? MFS_ParseTemplateElement(&child, n, stream) : kMFSParseSyntaxError;
    // Statuses from kMFSParseOutOfMemory up discard the node and leave out null; lower ones hand
    // it over.
    if (status >= kMFSParseOutOfMemory) {
        MFS_DisposeNode(n);
        return status;
    }
    *out = n;
    return status;
}

int32_t MFS_StyleNode_WriteAttributes(MFS_NodeStruct* n, MFS_TemplateStream* stream) {
    MFS_WriteOptions* options = MFS_StreamWriteOptions(stream);
    const MFS_Style& style = StyleOf(n);
    int32_t count = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(kMFSStyleAttributes); ++i) {
        int16_t v = style.attr[i];
        // Unset attributes are left out, and parsing starts from an empty style, so they read back
        // as 0.
        if (v == 0) continue;
        if (i == kMFSStyleFont && options && options->fontMapProc) v = options->fontMapProc(v, options);
        count += MFS_StreamPutChar(stream, kMFSStyleCodes[i]);
        // The unsigned cast writes -1 as the 16-bit value FFFF, which the parser turns back into
        // -1.
        count += MFS_TemplateWriteHex(stream, static_cast<uint16_t>(v));
    }
    return count;
}

void MFS_StyleNode_ApplyStyle(MFS_NodeStruct* node, const MFS_Style* style) {
    if (!node || node->s.type != kMFSStyleNode || !style) return;
    // The new style wins where it sets something, and the node keeps the rest. Reduction levels
    // add, so applying a style with level 1 twice raises the node by 2.
    MFS_Style_Inherit(&StyleOf(node), style, &StyleOf(node));
    MFS_MarkDirty(node);
}

// Unlike applying a style, this replaces the value outright, the reduction level included, and 0
// unsets the attribute. An equal value does not mark the node dirty.
void MFS_SetStyleAttribute(MFS_NodeStruct* node, uint32_t attribute, int16_t value) {
    if (!node || node->s.type != kMFSStyleNode || attribute >= static_cast<uint32_t>(kMFSStyleAttributes)) return;
    int16_t& slot = StyleOf(node).attr[attribute];
    if (slot == value) return;
    slot = value;
    MFS_MarkDirty(node);
}

// Both copies are made before either tree is touched, so on failure the caller still holds the
// bare parts. A null part, or one whose flag is off, is passed over and counts as success.
Bool MFS_StyleNode_WrapParts(MFS_NodeStruct* node, Bool left, Bool right, MFS_NodeStruct** leftTree,
                             MFS_NodeStruct** rightTree) {
    const bool wrapLeft = left && *leftTree;
    const bool wrapRight = right && *rightTree;
    MFS_NodeStruct* l = wrapLeft ? MFS_CopyNode(node) : nullptr;
    MFS_NodeStruct* r = wrapRight ? MFS_CopyNode(node) : nullptr;
    if ((wrapLeft && !l) || (wrapRight && !r)) {
        MFS_DisposeNode(l);
        MFS_DisposeNode(r);
        return 0;
    }
    if (l) {
        MFS_AppendChild(l, *leftTree);
        *leftTree = l;
    }
    if (r) {
        MFS_AppendChild(r, *rightTree);
        *rightTree = r;
    }
    return 1;
}

// The marker in the client field is what keeps reintegration from removing the style around this
// empty node.
MFS_NodeStruct* MFS_NewTypingStyleMarker() { return MFS_NewNode(kMFSEmpty, nullptr, reinterpret_cast<void*>(kMFSTypingStyleMarker)); }

void MFS_RegisterStyleNodeKind() {
    // Entries not assigned below stay null. Work that does not depend on the style goes straight
    // to the container handlers.
    MFS_NodeKindTable style{};
    style.edgeAscent = MFS_Container_EdgeAscent;
    style.measure = StyleMeasure;
    style.draw = StyleDraw;
    style.init = StyleInit;
    style.walk = StyleWalk;
    style.hitTest = StyleHitTest;
    style.childTokenOffset = MFS_Container_ChildTokenOffset;
    style.childStyle = StyleChildStyle;
    style.reintegrate = StyleReintegrate;
    style.parse = MFS_StyleNode_Parse;
    style.writeAttributes = MFS_StyleNode_WriteAttributes;
    style.plainText = MFS_Container_PlainText;
    style.copy = StyleCopy;
    style.needsParentheses = MFS_Container_NeedsParentheses;
    style.breakLine = StyleBreakLine;
    style.recountTokens = MFS_Container_RecountTokens;
    MFS_RegisterNodeKind(kMFSStyleNode, &style);
}
