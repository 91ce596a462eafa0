// Rows: the container procedures that other kinds share, the row's layout
// on a common baseline, its hit test, line breaking and the reintegration
// rules that keep rows in normal form; and the registration of the three
// structural kinds (row, vertical stack, style node).
#include <cstring>

#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/mfs/mfs_kinds.h"

namespace {

// Integer halves rounded towards minus infinity (ascents are never
// negative in practice, but a hostile client box may report one).
int32_t FloorHalf(int32_t a) { return a >= 0 ? a / 2 : -((1 - a) / 2); }

// Siblings are singly linked, so this walks the whole list. A childless node gives null.
MFS_NodeStruct* LastChild(MFS_NodeStruct* n) {
    MFS_NodeStruct* c = n->s.firstChild;
    while (c && c->s.nextSibling) c = c->s.nextSibling;
    return c;
}

// Answers whether the stored metrics changed. When MFS_MetricsDiffer finds no difference, the
// native ascent is still copied, so that field stays current even though the answer is 0.
Bool StoreMetrics(MFS_NodeStruct* n, const MFS_NodeMetrics& m) {
    if (!MFS_MetricsDiffer(&n->m, &m)) {
        n->m.pixelNativeAscent = m.pixelNativeAscent;
        return 0;
    }
    n->m = m;
    return 1;
}

// The cast is unchecked: call it only after testing that the type is kMFSStyleNode.
const MFS_Style& StyleOf(const MFS_NodeStruct* n) { return reinterpret_cast<const MFS_StyleNode*>(n)->style; }

// Asks a child's edge; a kind without slot 0 is a formula box, not text.
Bool EdgeOf(MFS_NodeStruct* c, Bool left, int32_t* offset, int32_t* ascent) {
    const MFS_NodeKindTable* kind = MFS_KindOf(c);
    if (kind->edgeAscent) return kind->edgeAscent(c, left, offset, ascent);
    *ascent = c->m.pixelNativeAscent;
    // The offset is not written on this path, so callers have to set it to a starting value before
    // asking.
    return 0;
}

// Moves the children from first up to (not including) stop to the end of
// dest, keeping their order.
void MoveChildren(MFS_NodeStruct* from, MFS_NodeStruct* first, MFS_NodeStruct* stop, MFS_NodeStruct* dest) {
    for (MFS_NodeStruct* c = first; c && c != stop;) {
        // The next sibling is read first, because unlinking the child and appending it to dest
        // rewrites its sibling link.
        MFS_NodeStruct* next = c->s.nextSibling;
        MFS_ReplaceChild(from, c, nullptr);
        MFS_AppendChild(dest, c);
        MFS_MarkDirty(c);
        c = next;
    }
}

// Copies of the children from first up to stop, appended to dest; false
// when out of memory (the copies made so far stay in dest).
Bool AppendCopies(MFS_NodeStruct* first, MFS_NodeStruct* stop, MFS_NodeStruct* dest) {
    for (MFS_NodeStruct* c = first; c && c != stop; c = c->s.nextSibling) {
        // The originals stay where they are. Each copy is appended as soon as it exists, so after
        // a failure the caller frees the partial result by disposing of dest.
        MFS_NodeStruct* copy = MFS_CopyTree(c);
        if (!copy) return 0;
        MFS_AppendChild(dest, copy);
    }
    return 1;
}

// Accepts null, which lets the reintegration loop pass the missing predecessor of the first child.
Bool IsText(const MFS_NodeStruct* n) { return n && n->s.type == kMFSText; }

// ---- row reintegration helpers ----

// Pushes a style node's style into the rows of the stack below it: each row
// is wrapped in a new style node carrying the style and the style node is
// unwrapped.  Answers the stack, or null (nothing changed) when out of memory.
MFS_NodeStruct* PushStyleIntoStack(MFS_NodeStruct* styleNode) {
    // The caller must have checked that the style node's first child is a vertical stack; nothing
    // here tests it.
    MFS_NodeStruct* stack = styleNode->s.firstChild;
    int32_t rows = 0;
    for (MFS_NodeStruct* r = stack->s.firstChild; r; r = r->s.nextSibling) ++rows;
    // All style nodes first, so that a failure leaves no row half styled.
    MFS_NodeStruct* made = nullptr;  // chained through nextSibling while unlinked
    for (int32_t i = 0; i < rows; ++i) {
        MFS_NodeStruct* s = MFS_CopyNode(styleNode);
        if (!s) {
            // Undo: the copies are not in the tree yet, so they are reachable only through this
            // chain and are freed here one by one. Each is cut from the chain before it is
            // disposed of.
            while (made) {
                MFS_NodeStruct* next = made->s.nextSibling;
                made->s.nextSibling = nullptr;
                MFS_DisposeNode(made);
                made = next;
            }
            return nullptr;
        }
        s->s.nextSibling = made;
        made = s;
    }
    for (MFS_NodeStruct* r = stack->s.firstChild; r;) {
        // Once r is wrapped it sits below s and no longer links to the next row, so that row is
        // remembered beforehand. The first loop made one style node for each row, so the chain
        // lasts exactly as long as the rows do.
        MFS_NodeStruct* next = r->s.nextSibling;
        MFS_NodeStruct* s = made;
        made = made->s.nextSibling;
        s->s.nextSibling = nullptr;
        MFS_WrapNode(r, s);
        MFS_InvalidateLayout(r);
        r = next;
    }
    // The outer style node goes last, when each row already carries its own copy of the style.
    MFS_UnwrapNode(styleNode);
    stack->s.needsReintegration = 1;
    return stack;
}

// A row holding a stack becomes that stack: the children before the stack
// start its first row, the children after it end its last row.  Answers the
// stack, or null (nothing changed) when out of memory.
MFS_NodeStruct* HoistStackOutOfRow(MFS_NodeStruct* row, MFS_NodeStruct* stack) {
    // For example, a row A, V(r1, r2), B becomes V(row(A, r1), row(r2, B)). The three flags are
    // taken before any node moves, since the moves below change the very links they are read from.
    const bool before = row->s.firstChild != stack;
    const bool after = stack->s.nextSibling != nullptr;
    const bool noRows = stack->s.firstChild == nullptr;
    // Both rows are allocated before the tree is touched, which is what makes the promise that
    // nothing changed on failure hold. A stack without rows needs only head, which then takes both
    // sides.
    MFS_NodeStruct* head = before || noRows ? MFS_NewNode(kMFSRow, nullptr, nullptr) : nullptr;
    MFS_NodeStruct* tail = after && !noRows ? MFS_NewNode(kMFSRow, nullptr, nullptr) : nullptr;
    if (((before || noRows) && !head) || (after && !noRows && !tail)) {
        MFS_DisposeNode(head);
        MFS_DisposeNode(tail);
        return nullptr;
    }
    auto* v = reinterpret_cast<MFS_VStackNode*>(stack);
    if (noRows) {
        // Nothing to join to: everything around the stack becomes its one row.
        MoveChildren(row, row->s.firstChild, stack, head);
        MoveChildren(row, stack->s.nextSibling, nullptr, head);
        MFS_AppendChild(stack, head);
        MFS_MarkDirty(head);
        // A stack that wraps also keeps break records. The stack now has a single row, so one
        // record starting at 0 is written, provided that there is room for it.
        if (v->wrapWidth != 0 && v->breakRecords && v->breakCapacity > 0) {
            v->breakRecords[0] = 0;
            v->breakCount = 1;
        }
    } else {
        if (head) {
            MFS_NodeStruct* first = stack->s.firstChild;
            // Wrapping first puts head in its place in the stack, so head becomes the stack's
            // first row before anything from the outer row is added.
            MFS_WrapNode(first, head);
            // head holds the first row; the children before the stack go in front.
            MFS_NodeStruct* moved = row->s.firstChild;
            MFS_NodeStruct* lastMoved = nullptr;
            // The children are linked into head by hand, because appending would put them after
            // the old first row. With A and B before the stack, head goes from (r1) to (A, r1) to
            // (A, B, r1); lastMoved marks the place after which the next one is inserted.
            while (moved != stack) {
                MFS_NodeStruct* next = moved->s.nextSibling;
                MFS_ReplaceChild(row, moved, nullptr);
                // The links are set directly here, so the parent pointer has to be set too.
                moved->s.parent = head;
                if (lastMoved) {
                    moved->s.nextSibling = lastMoved->s.nextSibling;
                    lastMoved->s.nextSibling = moved;
                } else {
                    moved->s.nextSibling = head->s.firstChild;
                    head->s.firstChild = moved;
                }
                lastMoved = moved;
                MFS_MarkDirty(moved);
                moved = next;
            }
            MFS_InvalidateLayout(first);
        }
        if (tail) {
            // Looked up only now, because in a stack with one row the last row may be the head
            // just made. Then tail wraps head, giving row(row(A, r1), B), and the nested row is
            // flattened when the new row is reintegrated.
            MFS_NodeStruct* last = LastChild(stack);
            MFS_WrapNode(last, tail);
            MoveChildren(row, stack->s.nextSibling, nullptr, tail);
            MFS_InvalidateLayout(last);
        }
    }
    MFS_MarkDirty(stack);
    // Everything around the stack has moved into it, so the stack is the row's only child and can
    // take the row's place.
    MFS_UnwrapNode(row);
    stack->s.needsReintegration = 1;
    return stack;
}

}  // namespace

// ---- Container procedures ----------------------------------------------------------------

void MFS_Container_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context) {
    // Each child's origin is worked out from this saved value and not from the previous child's,
    // so rounding or saturation in one child does not carry over to the next. The context gets it
    // back at the end, as the caller goes on using it.
    const INT_Point origin = context->r.origin;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) {
        context->r.origin = INT_Point{INT_Saturate16(int64_t{origin.y} + c->p.originInParent.y),
                                      INT_Saturate16(int64_t{origin.x} + c->p.originInParent.x)};
        // Kinds without a draw procedure and boxes outside the clip are skipped, but their
        // siblings are still visited.
        const MFS_NodeKindTable* kind = MFS_KindOf(c);
        if (kind->draw && MFS_BoxMeetsClip(c, context->r.origin, context)) kind->draw(c, context);
    }
    context->r.origin = origin;
}

// Adds up the tokens of the children before the given one, on top of the node's own start. With
// children of 3, 2 and 4 tokens in a node starting at 10, the third child starts at 15. A child
// that is not found, or null, gives the position after the last child.
int32_t MFS_Container_ChildTokenOffset(MFS_NodeStruct* n, MFS_NodeStruct* child) {
    int64_t offset = 0;
    for (MFS_NodeStruct* c = n->s.firstChild; c && c != child; c = c->s.nextSibling) offset += c->m.numTokens;
    return INT_Saturate32(offset + MFS_NodeTokenStart(n));
}

// Children write one after the other through the same cursor, and the answer is the sum of their
// counts. The cursor is handed on untouched, including the null one with which the subscript
// writer only asks for a length.
int32_t MFS_Container_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options) {
    int64_t count = 0;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) {
        const MFS_NodeKindTable* kind = MFS_KindOf(c);
        if (kind->plainText) count += kind->plainText(c, cursor, options);
    }
    return INT_Saturate32(count);
}

// Reads child elements for as long as the next character is '<', so the closing of the element is
// left to the caller. On failure *out stays null and the partly built node is freed; a warning
// still delivers the node.
uint32_t MFS_Container_Parse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    *out = nullptr;
    MFS_NodeStruct* n = MFS_NewNode(kind, parent, nullptr);
    if (!n) return kMFSParseOutOfMemory;
    uint32_t status = kMFSParseOK;
    while (MFS_StreamPeekChar(stream) == '<') {
        MFS_NodeStruct* child = nullptr;
        // The child is given n as its parent and is not linked here, so attaching it is the
        // element parser's part of the work.
        const uint32_t st = MFS_ParseTemplateElement(&child, n, stream);
        // The status codes are ordered: from kMFSParseOutOfMemory upwards they end the parse,
        // while a warning is only remembered and reading goes on.
        if (st >= kMFSParseOutOfMemory) {
            MFS_DisposeNode(n);
            return st;
        }
        if (st == kMFSParseWarning) status = kMFSParseWarning;
    }
    *out = n;
    return status;
}

Bool MFS_Container_NeedsParentheses(MFS_NodeStruct* n) {
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling)
        if (MFS_NeedsParentheses(c)) return 1;
    return 0;
}

// A container has no tokens of its own, so its count is just the sum of its children. The sum runs
// in 64 bits and is held to 32 at the end.
void MFS_Container_RecountTokens(MFS_NodeStruct* n) {
    int64_t tokens = 0;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) tokens += c->m.numTokens;
    n->m.numTokens = INT_Saturate32(tokens);
}

// Passes the question down to the outermost child on that side. Without children the node answers
// with its own ascent and counts as not text.
Bool MFS_Container_EdgeAscent(MFS_NodeStruct* n, Bool leftEdge, int32_t* verticalOffset, int32_t* ascent) {
    MFS_NodeStruct* c = leftEdge ? n->s.firstChild : LastChild(n);
    if (!c) {
        *ascent = n->m.pixelNativeAscent;
        return 0;
    }
    // Only the right edge adds the child's y. In a row the first child is always at y 0, while the
    // last may be raised; nested containers add up their shifts on the way down, so the offset
    // ends relative to the outermost caller's baseline.
    if (!leftEdge) *verticalOffset = INT_Saturate32(int64_t{*verticalOffset} + c->p.originInParent.y);
    return EdgeOf(c, leftEdge, verticalOffset, ascent);
}

// Turns row(S(x), S(y)) into S(row(x, y)) when each child is a style node with the same style;
// empty children are passed over in the test. The answer is the node now standing in n's place, or
// n itself when nothing was done, so callers compare it with n.
MFS_NodeStruct* MFS_HoistCommonStyle(MFS_NodeStruct* n) {
    if (!n) return n;
    const MFS_NodeStruct* firstStyle = nullptr;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) {
        if (c->s.type == kMFSEmpty) continue;
        if (c->s.type != kMFSStyleNode) return n;
        if (!firstStyle)
            firstStyle = c;
        else if (!MFS_Style_Equal(&StyleOf(c), &StyleOf(firstStyle)))
            return n;
    }
    if (!firstStyle) return n;
    // Allocated before the children are changed, so running out of memory leaves the tree as it
    // was.
    MFS_NodeStruct* hoisted = MFS_NewNode(kMFSStyleNode, nullptr, nullptr);
    if (!hoisted) return n;
    reinterpret_cast<MFS_StyleNode*>(hoisted)->style = StyleOf(firstStyle);
    for (MFS_NodeStruct* c = n->s.firstChild; c;) {
        MFS_NodeStruct* next = c->s.nextSibling;
        // The children lose their style node before n gets the common one, so the style, and its
        // reduction levels that add up, is not applied twice.
        if (c->s.type == kMFSStyleNode) MFS_UnwrapNode(c);
        c = next;
    }
    MFS_WrapNode(n, hoisted);
    // Both are marked: with the style nodes gone, n may now have neighbouring texts or rows to
    // join, and the new style node may be joined with its own surroundings.
    n->s.needsReintegration = 1;
    hoisted->s.needsReintegration = 1;
    return hoisted;
}

// ---- Row -----------------------------------------------------------------------------

Bool MFS_Row_Measure(MFS_NodeStruct* n, MFS_MeasuringContext*) {
    // An empty row keeps these zero metrics. Otherwise children are placed from left to right in
    // one pass, each at the running width and raised by d.
    MFS_NodeMetrics m{};
    int64_t width = 0, ascent = 0, descent = 0, tokens = 0;
    // shift: how far the running baseline is raised; previousText: the
    // previous child's right edge is text-like; halfAscent: half the ascent
    // of the last text-like right edge.
    int64_t shift = 0;
    Bool previousText = 1;
    int32_t halfAscent = 0;
    MFS_NodeStruct* last = nullptr;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) {
        int32_t unused = 0, leftAscent = 0;
        const Bool leftText = EdgeOf(c, 1, &unused, &leftAscent);
        int64_t d = shift;
        // A formula box after text is raised by half the text's ascent, and text after a formula
        // box is lowered by half its own. With text of ascent 10, a formula and again text of
        // ascent 10, d is 0, then 5, then 5 - 5 = 0, so both texts share a baseline.
        if (!leftText && previousText) d += halfAscent;
        if (leftText && !previousText) d -= FloorHalf(leftAscent);
        int32_t rightOffset = 0, rightAscent = 0;
        const Bool rightText = EdgeOf(c, 0, &rightOffset, &rightAscent);
        if (rightText) halfAscent = FloorHalf(rightAscent);
        // INT_Point takes y first. y grows downwards, so a raise of d is stored as -d.
        c->p.originInParent = INT_Point{INT_Saturate16(-d), INT_Saturate16(width)};
        width += c->m.nativePixelWidth;
        // Both maxima start at 0, so neither goes negative even when a child lies wholly above or
        // below the baseline.
        if (c->m.pixelEffectiveAscent + d > ascent) ascent = c->m.pixelEffectiveAscent + d;
        if (c->m.pixelDescent - d > descent) descent = c->m.pixelDescent - d;
        tokens += c->m.numTokens;
        // The next child continues from the baseline at this child's right end, which may differ
        // from the one at its left. With d = 0 and a right offset of -5 the running baseline is
        // raised by 5.
        shift = d - rightOffset;
        previousText = rightText;
        last = c;
    }
    if (last) {
        m.nativePixelWidth = INT_Saturate32(width);
        // Only the last child can be rightmost, so the extra width of the others plays no part.
        m.extraPixelWidthIfRightmost = last->m.extraPixelWidthIfRightmost;
        m.pixelNativeAscent = m.pixelEffectiveAscent = INT_Saturate32(ascent);
        m.pixelDescent = INT_Saturate32(descent);
        m.numTokens = INT_Saturate32(tokens);
    }
    return StoreMetrics(n, m);
}

// Picks the first child whose right edge is not left of the point, so a shared edge belongs to the
// left child. With widths 10 and 20, x = 10 hits the first child, x = 11 the second at local x 1,
// and x = 31 gives the end of the row. The index returned is relative to the node left in *node.
int32_t MFS_Row_HitTest(MFS_NodeStruct** node, MFS_RenderingContext* context, INT_Point point, Bool* after) {
    MFS_NodeStruct* row = *node;
    MFS_NodeStruct* c = row->s.firstChild;
    while (c && int64_t{c->p.originInParent.x} + c->m.nativePixelWidth < point.x) c = c->s.nextSibling;
    if (!c) {
        *after = 1;
        return row->m.numTokens;
    }
    int64_t x = int64_t{point.x} - c->p.originInParent.x;
    int64_t y = int64_t{point.y} - c->p.originInParent.y;
    if (x > c->m.nativePixelWidth) x = c->m.nativePixelWidth;
    if (x < 0) x = 0;
    // Points above or below the child are pulled to its edge, so a click off the line still lands
    // on the nearest height inside it.
    if (y > c->m.pixelDescent) y = c->m.pixelDescent;
    if (y < -int64_t{c->m.pixelNativeAscent}) y = -int64_t{c->m.pixelNativeAscent};
    // A copy, so that the child's origin does not leak into the caller's context.
    MFS_RenderingContext inner = *context;
    inner.origin = INT_Point{INT_Saturate16(int64_t{context->origin.y} + c->p.originInParent.y),
                             INT_Saturate16(int64_t{context->origin.x} + c->p.originInParent.x)};
    const MFS_NodeKindTable* kind = MFS_KindOf(c);
    *node = c;
    // A kind that cannot look inside itself offers two positions only, before it or after it,
    // chosen by the half that was hit.
    if (!kind->hitTest) {
        *after = x > c->m.nativePixelWidth / 2;
        return *after ? c->m.numTokens : 0;
    }
    return kind->hitTest(node, &inner, INT_Point{INT_Saturate16(y), INT_Saturate16(x)}, after);
}

// Makes at most one change per call, marks the result for another pass and returns at once, since
// a change may free or move the nodes the loop is holding. The answer is the node that now stands
// in n's place. A row without children stays as it is.
MFS_NodeStruct* MFS_Row_Reintegrate(MFS_NodeStruct* n, const MFS_Style*) {
    MFS_NodeStruct* hoisted = MFS_HoistCommonStyle(n);
    if (hoisted != n) return hoisted;
    MFS_NodeStruct* only = n->s.firstChild;
    // A row around a single child adds nothing, so the child replaces it.
    if (only && !only->s.nextSibling) {
        MFS_UnwrapNode(n);
        only->s.needsReintegration = 1;
        return only;
    }
    MFS_NodeStruct* prev = nullptr;
    for (MFS_NodeStruct* c = n->s.firstChild; c; prev = c, c = c->s.nextSibling) {
        switch (c->s.type) {
            case kMFSRow:
                // A nested row is dissolved, leaving its children directly in this one.
                MFS_UnwrapNode(c);
                n->s.needsReintegration = 1;
                return n;
            case kMFSText: {
                int32_t length = 0;
                const UniChar* text = MFS_TextNode_GetText(c, &length);
                if (length == 0) {
                    MFS_DisposeNode(c);
                    n->s.needsReintegration = 1;
                    return n;
                }
                // The text is appended to prev before c is disposed of, because the characters
                // were obtained from c. If appending fails, both texts stay side by side.
                if (IsText(prev) && MFS_TextNode_AppendText(prev, text, length)) {
                    MFS_DisposeNode(c);
                    n->s.needsReintegration = 1;
                    return n;
                }
                break;
            }
            case kMFSEmpty:
                MFS_DisposeNode(c);
                n->s.needsReintegration = 1;
                return n;
            case kMFSStyleNode: {
                // Neighbours with equal styles are joined: S(a), S(b) becomes S(row(a, b)). The
                // new row is allocated first, so on failure the pair is left alone.
                if (prev && prev->s.type == kMFSStyleNode && MFS_Style_Equal(&StyleOf(prev), &StyleOf(c))) {
                    MFS_NodeStruct* joined = MFS_NewNode(kMFSRow, nullptr, nullptr);
                    if (!joined) break;
                    MFS_NodeStruct* a = prev->s.firstChild;
                    MFS_NodeStruct* b = c->s.firstChild;
                    // Wrapping puts joined where a was, inside prev. An empty style node has
                    // nothing to wrap and gets joined as its child.
                    if (a) {
                        MFS_WrapNode(a, joined);
                    } else {
                        MFS_AppendChild(prev, joined);
                    }
                    if (b) {
                        MFS_ReplaceChild(c, b, nullptr);
                        MFS_AppendChild(joined, b);
                        MFS_MarkDirty(b);
                    }
                    // Its content has been moved out by now, so only the emptied style node is
                    // freed.
                    MFS_DisposeNode(c);
                    MFS_InvalidateLayout(joined);
                    MFS_MarkDirty(joined);
                    n->s.needsReintegration = 1;
                    return n;
                }
                MFS_NodeStruct* child = c->s.firstChild;
                // The stack has to leave the row but must keep the style, so the style is first
                // pushed into its rows. After that the stack is a direct child of the row and can
                // be hoisted like any other.
                if (child && child->s.type == kMFSVStack) {
                    MFS_NodeStruct* stack = PushStyleIntoStack(c);
                    if (!stack) break;
                    MFS_NodeStruct* result = HoistStackOutOfRow(n, stack);
                    if (result) return result;
                    // Out of memory: the styled rows stay inside the row.
                    n->s.needsReintegration = 1;
                    return n;
                }
                break;
            }
            case kMFSVStack: {
                MFS_NodeStruct* result = HoistStackOutOfRow(n, c);
                if (result) return result;
                // Nothing was changed here, so n is returned without asking for another pass,
                // unlike the case above where the style had already been pushed down.
                return n;
            }
            default:
                break;
        }
    }
    return n;
}

// Takes the two parts of a split child in *lineStart and *rest and completes them to whole rows.
// Splitting row(A, B, C) at B with parts B1 and B2 gives row(A, B1) and row(B2, C). The row itself
// is only copied from, never changed.
Bool MFS_Row_SplitAtChild(MFS_NodeStruct* row, MFS_NodeStruct* child, MFS_NodeStruct** lineStart,
                          MFS_NodeStruct** rest) {
    MFS_NodeStruct* head = MFS_NewNode(kMFSRow, nullptr, nullptr);
    if (!head || !AppendCopies(row->s.firstChild, child, head)) {
        MFS_DisposeNode(head);
        return 0;
    }
    MFS_NodeStruct* tail = nullptr;
    // Without later siblings the child's right part is already the whole rest, so *rest is left
    // alone, null or not.
    if (child->s.nextSibling) {
        tail = MFS_NewNode(kMFSRow, nullptr, nullptr);
        if (!tail) {
            MFS_DisposeNode(head);
            return 0;
        }
        MFS_NodeStruct* oldRest = *rest;
        // Appended before the copies, since the rest of the split child comes first on the new
        // line.
        if (oldRest) MFS_AppendChild(tail, oldRest);
        if (!AppendCopies(child->s.nextSibling, nullptr, tail)) {
            if (oldRest) {  // give the old rest tree back before freeing the new row
                MFS_ReplaceChild(tail, oldRest, nullptr);
                oldRest->s.needsReintegration = 1;
            }
            MFS_DisposeNode(tail);
            MFS_DisposeNode(head);
            return 0;
        }
        *rest = tail;
    }
    // Attached only after the last step that can fail, so on failure the caller still owns
    // *lineStart unlinked.
    if (*lineStart) MFS_AppendChild(head, *lineStart);
    *lineStart = head;
    return 1;
}

// Finds the child in which the width runs out and asks it to break, then looks for a substitute if
// it can't. The answer is 0 when no child offers a break; otherwise the two lines are left in the
// state.
Bool MFS_Row_BreakLine(MFS_NodeStruct* n, MFS_LineBreakState* state) {
    const int32_t given = state->remainingWidth;
    int64_t w = given;
    MFS_NodeStruct* c = n->s.firstChild;
    if (!c) return 0;
    // With a width of 25 and children of 10 each, the third is chosen with 5 left. The comparison
    // is strict, so a child that fills the width exactly is the one asked.
    while (c->s.nextSibling && w > c->m.nativePixelWidth) {
        w -= c->m.nativePixelWidth;
        c = c->s.nextSibling;
    }
    // Asking overwrites the width in the state, which is why it is put back once the search is
    // over.
    auto ask = [state](MFS_NodeStruct* child, int32_t width) -> Bool {
        const MFS_NodeKindTable* kind = MFS_KindOf(child);
        if (!kind->breakLine) return 0;
        state->remainingWidth = width;
        return kind->breakLine(child, state);
    };
    MFS_NodeStruct* broken = ask(c, INT_Saturate32(w)) ? c : nullptr;
    // In this mode the search goes backwards. Earlier children fit whole, so each gets the full
    // given width and not what is left at c.
    if (!broken && state->latestBreak) {
        // Nearest earlier child first.
        for (MFS_NodeStruct* target = c; target != n->s.firstChild && !broken;) {
            // There is no link to the previous sibling, so it is found from the front each time.
            MFS_NodeStruct* before = n->s.firstChild;
            while (before->s.nextSibling != target) before = before->s.nextSibling;
            if (ask(before, given)) broken = before;
            target = before;
        }
    } else if (!broken) {
        // Otherwise the search goes forwards. These children start beyond the given width, so they
        // are asked with -1 and not with a share of it.
        for (MFS_NodeStruct* after = c->s.nextSibling; after && !broken; after = after->s.nextSibling)
            if (ask(after, -1)) broken = after;
    }
    state->remainingWidth = given;
    if (!broken) return 0;
    // The child that broke has left its two parts in the state; here they get the siblings around
    // them. Failure leaves through the frame and does not return.
    if (!MFS_Row_SplitAtChild(n, broken, &state->lineStart, &state->rest))
        MFS_JumpToFrame(state->frame, kMFSFrameFailed);
    return 1;
}

// The children walk first, so in split mode the affected child has its left and right parts ready
// when the row adds the siblings to them. The counter is set back to the row's start, which the
// lookup of the split child also needs.
void MFS_Row_Walk(MFS_NodeStruct* n, MFS_WalkState* state) {
    const int32_t start = state->tokenCounter;
    MFS_Container_Walk(n, state);
    state->tokenCounter = start;
    if (state->mode != kMFSWalkSplitLine) return;
    // Without a child at the start of the range there is nothing to split inside, so the row is
    // handled as a whole.
    MFS_NodeStruct* child = MFS_ChildAtTokenIndex(n, start, state->rangeStart);
    const Bool ok = child ? MFS_Row_SplitAtChild(n, child, &state->leftPart, &state->rightPart)
                          : MFS_SplitWholeNode(n, state, 1);
    if (!ok) MFS_JumpToFrame(state->frame, kMFSFrameFailed);
}

// ---- Registration ------------------------------------------------------------------------

void MFS_RegisterRowKinds() {
    // Slots that are not set stay null, and the callers in this file test optional ones such as
    // draw or hitTest before using them.
    MFS_NodeKindTable row{};
    row.edgeAscent = MFS_Container_EdgeAscent;
    row.measure = MFS_Row_Measure;
    row.draw = MFS_Container_Draw;
    row.walk = MFS_Row_Walk;
    row.hitTest = MFS_Row_HitTest;
    row.childTokenOffset = MFS_Container_ChildTokenOffset;
    row.reintegrate = MFS_Row_Reintegrate;
    row.parse = MFS_Container_Parse;
    row.plainText = MFS_Container_PlainText;
    row.needsParentheses = MFS_Container_NeedsParentheses;
    row.breakLine = MFS_Row_BreakLine;
    row.recountTokens = MFS_Container_RecountTokens;
    MFS_RegisterNodeKind(kMFSRow, &row);
    MFS_RegisterStackKind();
    MFS_RegisterStyleNodeKind();
    // The table is copied, changed and stored back, so services set earlier by others are kept.
    MFS_Services services = *MFS_GetServices();
    services.vstackSetColumns = MFS_VStack_SetColumns;
    services.vstackShrinkWrapWidth = MFS_VStack_ShrinkWrapWidth;
    MFS_SetServices(&services);
}
