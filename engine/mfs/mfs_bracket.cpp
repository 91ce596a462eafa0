// Brackets that grow with their content (parentheses, square brackets,
// braces, vertical bars), the root sign and the overbar, and what all the
// formula boxes share: the formula-box walk over own positions and
// children, "?" slots, common-style hoisting, and the registration of the
// box kinds' rows.
//
// A bracket box has one child, the content, at y 0 and x = the opening
// part's width.  How it is drawn (drawMethod):
//   1  the content is one plain line in the running font: the font's own
//      bracket glyphs, the box as tall as the font;
//   2  otherwise, for (), [] and {}: the back end's bracket glyphs stretched
//      to the content's height;
//   0  vertical bars, root sign and overbar: strokes drawn here, with an
//      inset t, bar thickness b and serif length s from the height.
#include <cstring>

#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/mfs/mfs_kinds.h"
#include "platform/gctx.h"
#include "platform/mfsos.h"

namespace {

// INT_Point and INT_Rect are built with y first, so the vertical sum leads here. Both sums are
// formed in 64 bits and narrowed at the end, so a far-off child cannot overflow on the way.
INT_Point Offset(INT_Point origin, INT_Point by) {
    return INT_Point{INT_Saturate16(int64_t{origin.y} + by.y), INT_Saturate16(int64_t{origin.x} + by.x)};
}

// The cast checks nothing. A caller must already know that n is one of the kinds IsBracketKind
// accepts, since a fraction or script node has no bracket fields.
MFS_BracketNode* Bracket(MFS_NodeStruct* n) { return reinterpret_cast<MFS_BracketNode*>(n); }

// The range test relies on the kinds from parentheses to root sign being numbered without a gap.
// The overbar lies outside that run and is tested by itself.
bool IsBracketKind(uint32_t kind) {
    return (kind >= kMFSParentheses && kind <= kMFSRootSign) || kind == kMFSOverbar;
}

// ---- The parts of a box in token order ----

struct BoxItem {
    // True for a position that belongs to the box itself and counts as one token, such as a
    // bracket; false for a child, which counts as many tokens as it holds.
    bool own;
    int32_t index;  // own position index, or child index
};

struct BoxLayout {
    // Five items are enough for the longest layout, the fraction's. Shorter layouts leave the tail
    // empty, and loops must stop at count, because an empty item would read as child 0.
    BoxItem items[5];
    int32_t count;
};

BoxLayout LayoutOf(uint32_t kind) {
    // The scripts begin with a child, so they have no own position at their left edge, while
    // fractions and brackets open with one. The walk, the token spans and the "?" slots all follow
    // this order, so a new box kind needs its layout here first.
    switch (kind) {
        case kMFSFraction:
            return BoxLayout{{{true, 0}, {false, 0}, {true, 1}, {false, 1}, {true, 2}}, 5};
        case kMFSSuperscript:
        case kMFSSubscript:
            return BoxLayout{{{false, 0}, {true, 0}, {false, 1}, {true, 1}, {}}, 4};
        default:
            return BoxLayout{{{true, 0}, {false, 0}, {true, 1}, {}, {}}, 3};
    }
}


// The token start of each item, counted from the box's start c.
struct ItemSpan {
    int32_t start;
    int32_t tokens;
};

void SpansOf(const MFS_NodeStruct* n, const BoxLayout& layout, int32_t c, ItemSpan* spans) {
    // Starts run on from c in layout order. A bracket at 10 with a content of 3 tokens gives 10
    // for the opening, 11 to 13 for the content and 14 for the closing. The counts come from the
    // children's stored metrics, so these must be up to date before a walk.
    int64_t pos = c;
    for (int32_t i = 0; i < layout.count; ++i) {
        const BoxItem& item = layout.items[i];
        int32_t tokens = 1;
        if (!item.own) {
            const MFS_NodeStruct* child = MFS_FormulaBox_Part(n, item.index);
            // A missing child takes no tokens, and a negative count is treated as none, so the
            // starts never run backwards.
            tokens = child ? child->m.numTokens : 0;
            if (tokens < 0) tokens = 0;
        }
        spans[i] = ItemSpan{INT_Saturate32(pos), tokens};
        pos += tokens;
    }
}

// The own position whose removal dissolves the box (the second for
// brackets: either bracket does).
bool IsStructural(uint32_t kind, int32_t ownIndex) {
    // For a fraction only the middle position counts, and for a script only the one between base
    // and script. Removing another own position, such as a fraction's first, leaves the box
    // standing.
    switch (kind) {
        case kMFSRootSign:
            return ownIndex == 0;
        case kMFSFraction:
            return ownIndex == 1;
        case kMFSSuperscript:
        case kMFSSubscript:
            return ownIndex == 0;
        default:
            return ownIndex == 0 || ownIndex == 1;
    }
}

void CallTokenProc(MFS_NodeStruct* n, MFS_WalkState* state, int32_t ownIndex, int32_t position) {
    // This must stay in step with LayoutOf: a kind that is given its own layout there but no case
    // here ends up in the bracket code, which casts the node to a bracket.
    switch (n->s.type) {
        case kMFSFraction:
            MFS_Fraction_WalkToken(n, state, ownIndex, position);
            break;
        case kMFSSuperscript:
        case kMFSSubscript:
            MFS_Script_WalkToken(n, state, ownIndex, position);
            break;
        default:
            MFS_Bracket_WalkToken(n, state, ownIndex, position);
            break;
    }
}

// Visits a child with the origin moved to it and the box's style for it.
void VisitChild(MFS_NodeStruct* n, MFS_NodeStruct* child, int32_t start, MFS_WalkState* state) {
    // Origin and style are kept here and put back after the visit, so the next sibling starts from
    // the box's own values. When the visit leaves through a jump to the frame, the lines that
    // restore them do not run.
    const INT_Point origin = state->context.origin;
    const MFS_Style saved = state->context.m.runningStyle;
    const MFS_NodeKindTable* kind = MFS_KindOf(n);
    if (kind->childStyle) {
        MFS_Style imposed{};
        kind->childStyle(n, child, &saved, &imposed);
        // The result goes into the running style while the inputs are two separate locals, so the
        // style being written is never also the one being read.
        MFS_Style_Inherit(&state->context.m.runningStyle, &imposed, &saved);
    }
    state->context.origin = Offset(origin, child->p.originInParent);
    // The counter moves to the child's first token and is not put back here. Both walks set it to
    // the box's start again themselves.
    state->tokenCounter = start;
    state->visit(child, state);
    state->context.origin = origin;
    state->context.m.runningStyle = saved;
}

// The alignment of the two-row stack a split makes of a part: centred in
// brackets and fractions, right for a base, left for a script.
uint32_t SplitAlignment(uint32_t kind, int32_t childIndex) {
    if (kind == kMFSSuperscript || kind == kMFSSubscript) return childIndex == 0 ? 2 : 0;
    return 1;
}

// Puts a new stack of alignment holding the rows top and bottom in child's
// place inside n and disposes child; false when out of memory (nothing
// changed, top and bottom still the caller's).
bool ReplaceByStack(MFS_NodeStruct* n, MFS_NodeStruct* child, MFS_NodeStruct* top, MFS_NodeStruct* bottom,
                    uint32_t alignment) {
    // The allocation is the one step that can fail, so it comes before anything is linked. Once it
    // has succeeded the function runs through to the end.
    MFS_NodeStruct* stack = MFS_NewNode(kMFSVStack, nullptr, nullptr);
    if (!stack) return false;
    auto* v = reinterpret_cast<MFS_VStackNode*>(stack);
    v->alignment = alignment;
    v->wrapMode = 1;
    MFS_AppendChild(stack, top);
    MFS_AppendChild(stack, bottom);
    MFS_MarkDirty(top);
    MFS_MarkDirty(bottom);
    // The stack takes over the child's place before the child is disposed, so n keeps the same
    // number of parts and MFS_FormulaBox_Part still finds each one by its index.
    MFS_ReplaceChild(n, child, stack);
    MFS_DisposeNode(child);
    MFS_InvalidateLayout(stack);
    MFS_MarkDirty(stack);
    return true;
}

// Mode 8 after a child of the box was split into the state's parts.
[[noreturn]] void AbsorbChildSplit(MFS_NodeStruct* n, MFS_NodeStruct* child, int32_t childIndex,
                                   MFS_WalkState* state) {
    // A failure reported by the split below is passed on before the parts are used, since they may
    // then be incomplete.
    if (state->failed) MFS_JumpToFrame(state->frame, kMFSFrameFailed);
    if (!ReplaceByStack(n, child, state->leftPart, state->rightPart, SplitAlignment(n->s.type, childIndex)))
        MFS_JumpToFrame(state->frame, kMFSFrameFailed);
    // The parts now belong to the stack, so the state lets go of them. The jump then ends the
    // whole walk: the split has been taken up inside this box, and the boxes around it stay in one
    // piece.
    state->leftPart = state->rightPart = nullptr;
    state->failed = 0;
    MFS_JumpToFrame(state->frame, kMFSFrameDone);
}

// Folds the style in force at the first (or last) leaf of child into the
// walk's range style: the box's style for the child, then the styles on the
// way down.
void StyleAtChildEdge(MFS_NodeStruct* n, MFS_NodeStruct* child, bool lastEdge, MFS_WalkState* state) {
    // The child's style is set up in the same way as in VisitChild, but just one edge leaf is
    // looked at instead of walking the child. The running style is put back afterwards, so the two
    // calls made for one own position do not affect each other.
    const MFS_Style saved = state->context.m.runningStyle;
    if (const MFS_NodeKindTable* kind = MFS_KindOf(n); kind->childStyle) {
        MFS_Style imposed{};
        kind->childStyle(n, child, &saved, &imposed);
        MFS_Style_Inherit(&state->context.m.runningStyle, &imposed, &saved);
    }
    MFS_StyleAtNodeEdge(child, lastEdge ? 1 : 0, state);
    state->context.m.runningStyle = saved;
}

// ---- Mode 6: collecting a range that may dissolve the box ----

void VisitChildrenInRange(MFS_NodeStruct* n, MFS_WalkState* state, const BoxLayout& layout, const ItemSpan* spans,
                          MFS_NodeStruct** rowForPart) {
    // An empty range still reaches a child that starts right at it, while a filled range must
    // cover at least the child's first token. With a child at 11, the range 11 to 11 visits it,
    // but the range 5 to 11 ends before it.
    const int32_t nonEmpty = state->rangeEnd != state->rangeStart ? 1 : 0;
    // Both children are looked up before either is visited. A visit can dissolve a nested box and
    // leave its children in its place, after which counting siblings would find the wrong node for
    // part 1.
    MFS_NodeStruct* children[2] = {MFS_FormulaBox_Part(n, 0), MFS_FormulaBox_Part(n, 1)};
    for (int32_t i = 0; i < layout.count; ++i) {
        if (layout.items[i].own) continue;
        MFS_NodeStruct* child = children[layout.items[i].index];
        if (!child) continue;
        const ItemSpan& span = spans[i];
        if (span.start + span.tokens <= state->rangeStart) continue;
        if (span.start + nonEmpty > state->rangeEnd) break;
        MFS_NodeStruct* holder = state->holder;
        // While a part is visited, what is removed from it goes to the row that stands for that
        // part in the removed box. The former holder comes back afterwards, because the box itself
        // is added to that one.
        if (rowForPart && rowForPart[layout.items[i].index]) state->holder = rowForPart[layout.items[i].index];
        VisitChild(n, child, span.start, state);
        state->holder = holder;
    }
}

// Works in three stages: decide from the token positions whether the box dissolves, allocate all
// that this needs, and only then change the tree. Keep that order, since the early return on
// failure counts on the box being untouched.
void CollectWalk(MFS_NodeStruct* n, MFS_WalkState* state) {
    const uint32_t kind = n->s.type;
    const BoxLayout layout = LayoutOf(kind);
    ItemSpan spans[5];
    const int32_t c = state->tokenCounter;
    const INT_Point origin = state->context.origin;
    // The spans are taken before the children are visited, because collecting removes material
    // from them and changes their sizes.
    SpansOf(n, layout, c, spans);

    bool dissolve = false;
    int32_t ownBefore = 0;
    for (int32_t i = 0; i < layout.count; ++i) {
        if (!layout.items[i].own) continue;
        const int32_t p = spans[i].start;
        // Counts the own positions ahead of the range, which vanish with the box although they
        // were not selected. For a bracket at 10 with 3 content tokens and the range 12 to 15, the
        // closing at 14 is hit, the box dissolves, and the opening at 10 counts as 1.
        if (p < state->rangeStart) ++ownBefore;
        if (p >= state->rangeStart && p < state->rangeEnd && IsStructural(kind, layout.items[i].index))
            dissolve = true;
    }

    // The box that goes into the removed material: an empty row for each
    // part the range touches, a "?" slot for each other part.
    MFS_NodeStruct* removedBox = nullptr;
    MFS_NodeStruct* rowForPart[2] = {nullptr, nullptr};
    MFS_NodeStruct* rootRow = nullptr;
    if (dissolve) {
        removedBox = MFS_NewNode(kind, nullptr, nullptr);
        bool ok = removedBox != nullptr;
        // Carries the kind's own fields into the removed box. A kind without a copy routine has
        // nothing to carry over and goes on as a success.
        if (ok && MFS_KindOf(n)->copy) ok = MFS_KindOf(n)->copy(removedBox, n);
        for (int32_t i = 0; ok && i < layout.count; ++i) {
            if (layout.items[i].own) continue;
            const ItemSpan& span = spans[i];
            // Both ends are inclusive, so a part that merely borders the range gets an empty row,
            // not a "?" slot. Removing just the opening at 10 is the range 10 to 11; the content
            // starting at 11 counts as touched, yet it is not visited and its row stays empty.
            const bool touched = span.start <= state->rangeEnd && span.start + span.tokens >= state->rangeStart;
            if (touched) {
                rowForPart[layout.items[i].index] = MFS_NewEmptyRow(removedBox);
                ok = rowForPart[layout.items[i].index] != nullptr;
            } else {
                ok = MFS_NewQuestionMarkSlot(removedBox) != nullptr;
            }
        }
        // A root box leaves its children in a new row.
        if (ok && !n->s.parent) {
            // The row is allocated now, while giving up is still possible, and filled at the very
            // end.
            rootRow = MFS_NewNode(kMFSRow, nullptr, nullptr);
            ok = rootRow != nullptr;
        }
        if (!ok) {
            // Out of memory: the box cannot dissolve, so the range cannot be
            // replaced as asked; the caller puts its copy of the tree back.
            MFS_DisposeNode(removedBox);
            state->failed = 1;
            return;
        }
    }

    // The children are visited whether or not the box dissolves. Without dissolving, the holder
    // stays as it is, and the removed pieces go straight to it with no box around them.
    VisitChildrenInRange(n, state, layout, spans, dissolve ? rowForPart : nullptr);
    state->tokenCounter = c;
    state->context.origin = origin;
    if (!dissolve) return;

    // The removed box is added after the visits, when its rows are filled. With no holder nobody
    // wants the removed material, so the box is thrown away.
    if (state->holder) {
        MFS_AppendChild(state->holder, removedBox);
        MFS_InvalidateLayout(removedBox);
        MFS_MarkDirty(removedBox);
    } else {
        MFS_DisposeNode(removedBox);
    }
    // Added only when the box really goes: positions ahead of the range in a box that stays have
    // not moved anything.
    state->dissolvedBefore += ownBefore;

    // The children stay in place side by side.
    MFS_NodeStruct* parent = n->s.parent;
    // The parent was read before the unwrapping, and n is not touched after it. Keep it that way,
    // because the node no longer has a place in the tree.
    if (parent) {
        MFS_InvalidateLayout(parent);
        MFS_UnwrapNode(n);
        MFS_MarkDirty(parent);
        return;
    }
    MFS_NodeStruct* row = rootRow;
    // Each child is taken off the front and fully unlinked before it is appended, so the row gets
    // a single node without its old siblings. When the loop ends n has no children left, and
    // disposing it cannot take them along.
    while (MFS_NodeStruct* child = n->s.firstChild) {
        n->s.firstChild = child->s.nextSibling;
        child->s.nextSibling = nullptr;
        child->s.parent = nullptr;
        MFS_AppendChild(row, child);
        MFS_MarkDirty(child);
    }
    // Without this the state would go on pointing at the node disposed in the next step.
    if (state->root == n) state->root = row;
    MFS_DisposeNode(n);
}

// ---- Bracket geometry ----

// The glyph codes of method 1.
void GlyphCodes(uint32_t kind, int32_t* open, int32_t* close) {
    // Measuring and drawing both take their codes from here, so the glyph whose width was reserved
    // is also the one drawn. Kinds not listed fall back to the parentheses.
    switch (kind) {
        case kMFSSquareBrackets:
            *open = 91;
            *close = 93;
            break;
        case kMFSBraces:
            *open = 123;
            *close = 125;
            break;
        default:
            *open = 40;
            *close = 41;
            break;
    }
}

// The counterpart of GlyphCodes for method 2, where the back end takes characters and stretches
// them. The two must name the same brackets, since a box can move from one method to the other as
// its content changes.
UniChar OpenChar(uint32_t kind) { return kind == kMFSSquareBrackets ? u'[' : kind == kMFSBraces ? u'{' : u'('; }
UniChar CloseChar(uint32_t kind) { return kind == kMFSSquareBrackets ? u']' : kind == kMFSBraces ? u'}' : u')'; }

// The stroke measures of method 0 for a content height H.
struct StrokeMeasures {
    int32_t t;  // inset
    int32_t T;  // stroke height
    int32_t b;  // bar thickness
    int32_t s;  // serif length
};

// Each division rounds, and each threshold keeps the result at 1 or more, so no stroke vanishes in
// small type. For H = 100: t = 140 / 80 = 1, T = 102, b = 122 / 40 = 3 and s = 127 / 70 = 1. For H
// = 200: t = 3, T = 206, b = 5 and s = 3.
StrokeMeasures StrokesFor(int32_t H) {
    StrokeMeasures m{};
    m.t = H >= 40 ? (H + 40) / 80 : 1;
    m.T = H + 2 * m.t;
    m.b = m.T > 19 ? (m.T + 20) / 40 : 1;
    m.s = m.T < 45 ? 1 : (m.T + 25) / 70;
    return m;
}

// Undoes the casts with which measuring stores signed values in the node's unsigned fields.
// Arithmetic on those fields goes through here, otherwise a negative value would turn into a huge
// one.
int32_t AsSigned(uint32_t v) { return static_cast<int32_t>(v); }

// The width of the closing part: what lies right of the content.
int32_t ClosingWidth(const MFS_NodeStruct* n) {
    const MFS_NodeStruct* content = MFS_FormulaBox_Part(n, 0);
    // Depends on the content's position as set by the last measuring. A box 60 wide with a content
    // of 40 at x = 10 has a closing part of 10. Without content the whole width counts.
    const int32_t contentEnd = content ? content->p.originInParent.x + content->m.nativePixelWidth : 0;
    const int32_t w = n->m.nativePixelWidth - contentEnd;
    return w > 0 ? w : 0;
}

}  // namespace

// ======================================================================================
// Shared by the formula boxes
// ======================================================================================

Bool MFS_FormulaBox_IsFormulaBox(MFS_NodeStruct*, MFS_NodeStruct*) { return 1; }

// Brackets and fractions register this one; the scripts bring their own answer.
Bool MFS_FormulaBox_NeverNeedsParentheses(MFS_NodeStruct*) { return 0; }

// Parts are found by counting siblings, so a box must keep exactly one child for each part, in
// layout order. To put several things into one part, wrap them in a single node, as ReplaceByStack
// does. A null box or an index past the last child gives null.
MFS_NodeStruct* MFS_FormulaBox_Part(const MFS_NodeStruct* n, int32_t index) {
    MFS_NodeStruct* c = n ? n->s.firstChild : nullptr;
    for (int32_t i = 0; c && i < index; ++i) c = c->s.nextSibling;
    return c;
}

void MFS_FormulaBox_DrawChildren(MFS_NodeStruct* n, MFS_DrawingContext* context) {
    // Each child's origin is worked out from the box's origin and not from the previous child's,
    // so a skipped or undrawn child does not shift the next one.
    const INT_Point origin = context->r.origin;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) {
        context->r.origin = Offset(origin, c->p.originInParent);
        // The kind's childStyle is not consulted here, unlike in the walk.
        const MFS_NodeKindTable* kind = MFS_KindOf(c);
        if (kind->draw && MFS_BoxMeetsClip(c, context->r.origin, context)) kind->draw(c, context);
    }
    context->r.origin = origin;
}

void MFS_FormulaBox_Walk(MFS_NodeStruct* n, MFS_WalkState* state) {
    // Collecting has its own routine because it can take the box out of the tree, which the loop
    // below could not survive.
    if (state->mode == kMFSWalkCollectRange) {
        CollectWalk(n, state);
        return;
    }
    const BoxLayout layout = LayoutOf(n->s.type);
    ItemSpan spans[5];
    const int32_t c = state->tokenCounter;
    const INT_Point origin = state->context.origin;
    SpansOf(n, layout, c, spans);
    for (int32_t i = 0; i < layout.count; ++i) {
        const ItemSpan& span = spans[i];
        // The container rule, with the range read afresh: a split at an own
        // position moves the range on to the next position.
        const int32_t nonEmpty = state->rangeEnd != state->rangeStart ? 1 : 0;
        // With a bracket at 10 and 3 content tokens, a split index of 10 meets the opening, which
        // moves the range to 11, and the content is then visited for 11. An index of 14 meets the
        // closing and becomes 15, past the box, for the caller to deal with.
        if (span.start + span.tokens <= state->rangeStart) continue;
        if (span.start + nonEmpty > state->rangeEnd) break;
        const BoxItem& item = layout.items[i];
        if (item.own) {
            // An earlier child visit leaves the counter on that child, and the own-position code
            // takes both values as the start of the box.
            state->tokenCounter = c;
            state->context.origin = origin;
            CallTokenProc(n, state, item.index, span.start);
            // Parts set by an own position mean that the whole box was put on one side of the
            // split. They stay in the state for the box around this one, which absorbs them in its
            // own loop.
            if (state->mode == kMFSWalkSplitLine && (state->leftPart || state->rightPart)) break;
            continue;
        }
        MFS_NodeStruct* child = MFS_FormulaBox_Part(n, item.index);
        // A child without tokens can pass the range test when the range covers it, but there is
        // nothing in it to visit.
        if (!child || span.tokens == 0) continue;
        VisitChild(n, child, span.start, state);
        // Parts set by a child end the loop for good, since AbsorbChildSplit does not return.
        if (state->mode == kMFSWalkSplitLine && (state->leftPart || state->rightPart))
            AbsorbChildSplit(n, child, item.index, state);
    }
    // The counter ends at the start of the box and not behind it, so moving past the box is left
    // to the caller.
    state->tokenCounter = c;
    state->context.origin = origin;
}

// The four edges are relative to the box's origin on the baseline, so a top above the baseline is
// negative. Edges that enclose no area draw nothing, which lets callers pass parts of zero width
// without a check.
void MFS_FormulaBox_FillSelection(MFS_WalkState* state, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const MFS_Services* services = MFS_GetServices();
    if (!services->fillSelectionRect || right <= left || bottom <= top) return;
    MFS_DrawingContext dc{};
    dc.r = state->context;
    const INT_Point o = state->context.origin;
    const INT_Rect rect{INT_Saturate16(int64_t{o.y} + top), INT_Saturate16(int64_t{o.x} + left),
                        INT_Saturate16(int64_t{o.y} + bottom), INT_Saturate16(int64_t{o.x} + right)};
    services->fillSelectionRect(&dc, &rect);
}

// Handles one own position for all box kinds in the modes that need no knowledge of the kind. The
// counter and origin must stand at the box's start, as the walk sets them. The alignment matters
// only when a line split builds a stack.
void MFS_FormulaBox_OwnToken(MFS_NodeStruct* n, MFS_WalkState* state, int32_t ownIndex, int32_t position,
                             uint32_t alignment) {
    // The child before the position (null at the opening or before
    // position) and the child after it.
    const BoxLayout layout = LayoutOf(n->s.type);
    MFS_NodeStruct* before = nullptr;
    MFS_NodeStruct* after = nullptr;
    int32_t beforeIndex = -1;
    // The neighbours come from the layout. The middle position of a fraction has child 0 before it
    // and child 1 after it, and a script's last position has child 1 before it and nothing after
    // it.
    for (int32_t i = 0; i < layout.count; ++i) {
        if (!layout.items[i].own || layout.items[i].index != ownIndex) continue;
        if (i > 0 && !layout.items[i - 1].own) {
            beforeIndex = layout.items[i - 1].index;
            before = MFS_FormulaBox_Part(n, beforeIndex);
        }
        if (i + 1 < layout.count && !layout.items[i + 1].own) after = MFS_FormulaBox_Part(n, layout.items[i + 1].index);
    }
    const bool atLeft = beforeIndex < 0;
    const INT_Point o = state->context.origin;
    switch (state->mode) {
        case kMFSWalkWordRange:
            // The word is the whole box, whichever own position was hit: from its start up to, but
            // not including, start plus token count.
            state->wordStart = state->tokenCounter;
            state->wordEnd = state->tokenCounter + n->m.numTokens;
            break;
        case kMFSWalkCaretLine: {
            INT_Coord x, top, bottom;
            if (atLeft || !before) {
                // At the box's left edge, over the content's height for a
                // bracket and the box's for the others.
                const MFS_NodeStruct* span = n;
                if (IsBracketKind(n->s.type) && MFS_FormulaBox_Part(n, 0)) span = MFS_FormulaBox_Part(n, 0);
                const int32_t y = span == n ? o.y : o.y + span->p.originInParent.y;
                x = o.x;
                top = INT_Saturate16(int64_t{y} - span->m.pixelEffectiveAscent);
                bottom = INT_Saturate16(int64_t{y} + span->m.pixelDescent);
            } else {
                // After a child the caret stands at that child's right edge and takes its height,
                // so it follows a raised or lowered part and not the full box.
                const INT_Point at = Offset(o, before->p.originInParent);
                x = INT_Saturate16(int64_t{at.x} + before->m.nativePixelWidth);
                top = INT_Saturate16(int64_t{at.y} - before->m.pixelEffectiveAscent);
                bottom = INT_Saturate16(int64_t{at.y} + before->m.pixelDescent);
            }
            // A caller that wants just one end of the caret may leave the other pointer null. The
            // jump ends the walk, which is why this case has no break.
            if (state->caretTop) *state->caretTop = INT_Point{top, x};
            if (state->caretBottom) *state->caretBottom = INT_Point{bottom, x};
            MFS_JumpToFrame(state->frame, kMFSFrameDone);
        }
        case kMFSWalkSplitAtIndex:
            // An index at an own position moves on to the next position.
            state->rangeStart = state->rangeEnd = position + 1;
            break;
        case kMFSWalkInsert: {
            // Insertion goes to the nearest place a leaf can take it: the start of the box itself
            // at its left edge, otherwise the end of the child just before the position.
            // resultNode and atStart record that choice before the insertion is tried.
            MFS_NodeStruct* at = atLeft || !before ? n : before;
            state->resultNode = at;
            state->atStart = at == n;
            if (!MFS_InsertAtLeaf(state->tree, at, at == n)) MFS_JumpToFrame(state->frame, kMFSFrameFailed);
            MFS_JumpToFrame(state->frame, kMFSFrameDone);
        }
        case kMFSWalkSplitLine: {
            if (atLeft || !before) {
                // Split before the box: an empty left part, the box on the right.
                if (!MFS_SplitWholeNode(n, state, 0)) MFS_JumpToFrame(state->frame, kMFSFrameFailed);
                // This returns to the walk and does not jump, because the box cannot put its own
                // halves into its parent. The parts travel up in the state.
                break;
            }
            // The child is copied because ReplaceByStack disposes the original. The copy becomes
            // the upper row and the empty node the lower one, so the break falls at the end of the
            // child.
            MFS_NodeStruct* copy = MFS_CopyTree(before);
            MFS_NodeStruct* empty = copy ? MFS_NewNode(kMFSEmpty, nullptr, nullptr) : nullptr;
            if (!empty || !ReplaceByStack(n, before, copy, empty, alignment)) {
                // ReplaceByStack leaves both rows with the caller when it fails, and they must be
                // released before the jump, since nothing after it runs.
                MFS_DisposeNode(copy);
                MFS_DisposeNode(empty);
                MFS_JumpToFrame(state->frame, kMFSFrameFailed);
            }
            state->failed = 0;
            MFS_JumpToFrame(state->frame, kMFSFrameDone);
        }
        case kMFSWalkRangeStyle:
            // An own position has no style of its own here, so it takes those on either side: the
            // last leaf of the child before it and the first leaf of the child after it.
            if (before) StyleAtChildEdge(n, before, true, state);
            if (after) StyleAtChildEdge(n, after, false, state);
            break;
        default:
            break;
    }
}

Bool MFS_FormulaBox_ChildEdgeAscent(MFS_NodeStruct* child, Bool leftEdge, int32_t* verticalOffset,
                                    int32_t* ascent) {
    if (!child) {
        *ascent = 0;
        return 0;
    }
    const MFS_NodeKindTable* kind = MFS_KindOf(child);
    // Kinds with their own routine can pass the question further down and adjust the offset on the
    // way. The plain answer below leaves verticalOffset as it was, so offsets already added
    // remain.
    if (kind->edgeAscent) return kind->edgeAscent(child, leftEdge, verticalOffset, ascent);
    *ascent = child->m.pixelNativeAscent;
    return 0;
}

// Works as a counter when there is no cursor and as a writer when there is; the returned length is
// the same in both cases. No terminating zero is written, so successive pieces join up, and the
// buffer must have room for all the bytes returned.
int32_t MFS_FormulaBox_WriteText(uint8_t** cursor, const char* s) {
    const size_t length = std::strlen(s);
    if (cursor && *cursor) {
        std::memcpy(*cursor, s, length);
        *cursor += length;
    }
    return static_cast<int32_t>(length);
}

// A missing child or a kind without a text routine adds nothing and leaves the cursor where it is,
// so callers can sum the results without checks.
int32_t MFS_FormulaBox_ChildPlainText(MFS_NodeStruct* child, uint8_t** cursor, const MFS_WriteOptions* options) {
    if (!child) return 0;
    const MFS_NodeKindTable* kind = MFS_KindOf(child);
    return kind->plainText ? kind->plainText(child, cursor, options) : 0;
}

MFS_NodeStruct* MFS_FormulaBox_NewTwoSlots(uint32_t kind, MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                           MFS_NodeStruct** caretSlot) {
    // The results are cleared first, so after a failure they hold null and not leftovers from the
    // caller.
    if (firstSlot) *firstSlot = nullptr;
    if (secondSlot) *secondSlot = nullptr;
    if (caretSlot) *caretSlot = nullptr;
    MFS_NodeStruct* box = MFS_NewNode(kind, nullptr, nullptr);
    if (!box) return nullptr;
    MFS_NodeStruct* first = MFS_NewQuestionMarkSlot(box);
    MFS_NodeStruct* second = first ? MFS_NewQuestionMarkSlot(box) : nullptr;
    if (!second) {
        // The first slot was made with the box as its parent, so disposing the box is enough to
        // clean up a half-built one.
        MFS_DisposeNode(box);
        return nullptr;
    }
    // The count depends on the children, so it comes after both slots are in place.
    MFS_RecountTokens(box);
    if (firstSlot) *firstSlot = first;
    if (secondSlot) *secondSlot = second;
    if (caretSlot) *caretSlot = first;
    return box;
}

// Tells the caller whether the layout around the box has to react. When the comparison finds no
// difference, the native ascent is still taken over, so it stays current without being reported as
// a change.
Bool MFS_FormulaBox_StoreMetrics(MFS_NodeStruct* n, const MFS_NodeMetrics* m) {
    if (!MFS_MetricsDiffer(&n->m, m)) {
        n->m.pixelNativeAscent = m->pixelNativeAscent;
        return 0;
    }
    n->m = *m;
    return 1;
}

// Measuring passes 1 here and drawing passes 0, so the two can work with different contexts.
GCtx* MFS_FormulaBox_Context(const MFS_MeasuringContext* m, Bool measuring) {
    return MFS_OS_ContextFor(m->MfsOS_Ptr, measuring);
}

// ======================================================================================
// Brackets, root sign and overbar
// ======================================================================================

Bool MFS_Bracket_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context) {
    MFS_BracketNode* b = Bracket(n);
    // The content must have been measured already, since its size decides both the method and the
    // size of the brackets. A missing content counts as zero in all three measures.
    MFS_NodeStruct* content = MFS_FormulaBox_Part(n, 0);
    const int32_t A = content ? content->m.pixelEffectiveAscent : 0;
    const int32_t D = content ? content->m.pixelDescent : 0;
    const int32_t W = content ? content->m.nativePixelWidth : 0;
    const uint32_t kind = n->s.type;
    GCtx* gc = MFS_FormulaBox_Context(context, 1);
    const MFS_Style* style = &context->runningStyle;
    int32_t fontAscent = 0, fontDescent = 0, leading = 0;
    MFS_OS_GetFontMetrics(gc, style, &fontAscent, &fontDescent, &leading);

    MFS_NodeMetrics m{};
    int32_t leftWidth = 0, rightWidth = 0, contentX = 0;
    const bool fenced = kind == kMFSParentheses || kind == kMFSSquareBrackets || kind == kMFSBraces;
    // The method can change from one measuring to the next, so the fields that not every branch
    // sets are cleared. Otherwise stroke values from method 0 would linger under method 1.
    b->strokeInsetLeft = b->strokeInsetRight = b->barThickness = b->serifLength = 0;
    b->fenceTop = b->fenceBottom = 0;
    // Both heights have to match exactly. One extra pixel of ascent, as from a larger character,
    // is enough to switch to the stretched brackets.
    if (fenced && fontAscent == A && fontDescent == D) {
        // One plain line in the running font: the font's own glyphs.
        int32_t open, close;
        GlyphCodes(kind, &open, &close);
        const int32_t openW = MFS_OS_MeasureSpecialGlyph(gc, style, open, fontAscent, 0);
        const int32_t closeW = MFS_OS_MeasureSpecialGlyph(gc, style, close, fontAscent, 0);
        b->drawMethod = 1;
        // Both sides get the wider of the two widths, so the content sits in the middle. Glyphs 6
        // and 7 wide reserve 7 each, and the content starts at x = 7.
        b->openWidth = static_cast<uint32_t>(openW > closeW ? openW : closeW);
        leftWidth = rightWidth = contentX = AsSigned(b->openWidth);
        m.pixelNativeAscent = m.pixelEffectiveAscent = fontAscent;
        m.pixelDescent = fontDescent;
    } else if (fenced) {
        int32_t openW = 0, closeW = 0, top = 0, bottom = 0;
        MFS_OS_MeasureFenceGlyph(gc, style, OpenChar(kind), CloseChar(kind), A + D, &openW, &closeW, &top, &bottom);
        b->drawMethod = 2;
        b->openWidth = static_cast<uint32_t>(openW > closeW ? openW : closeW);
        // The back end answers the top as a negative offset from the
        // baseline; both are kept signed in the unsigned fields.
        b->fenceTop = static_cast<uint32_t>(top);
        b->fenceBottom = static_cast<uint32_t>(bottom);
        leftWidth = rightWidth = contentX = AsSigned(b->openWidth);
        int32_t ascent = A, descent = D;
        const int64_t excess = int64_t{top} + bottom - (int64_t{A} + D);
        if (excess >= 1) {
            ascent += static_cast<int32_t>(excess / 2);
            descent += static_cast<int32_t>(excess - excess / 2);
        }
        m.pixelNativeAscent = m.pixelEffectiveAscent = ascent;
        m.pixelDescent = descent;
    } else {
        const StrokeMeasures s = StrokesFor(A + D);
        b->drawMethod = 0;
        b->barThickness = static_cast<uint32_t>(s.b);
        b->serifLength = static_cast<uint32_t>(s.s);
        // Under method 0 these two fields hold the stroke height T and the inset t, not the extent
        // of a glyph. Drawing reads them back in that sense, so they must not be interpreted
        // without looking at drawMethod.
        b->fenceTop = static_cast<uint32_t>(s.T);
        b->fenceBottom = static_cast<uint32_t>(s.t);
        // Four insets are added to the height in all. With H = 100 and t = 1 the box is 104 high,
        // and a stroke of T = 102 starting 1 below its top leaves 1 free at the bottom.
        int32_t ascent = A + 2 * s.t, descent = D + 2 * s.t;
        if (kind == kMFSVerticalBars) {
            b->openWidth = static_cast<uint32_t>(s.b);
            b->strokeInsetLeft = b->strokeInsetRight = static_cast<uint32_t>(2 * s.t);
            // Each side holds the bar with 2t on both sides of it. With t = 1 and b = 3 that is 7,
            // the same as the content's x worked out further down.
            leftWidth = rightWidth = s.b + 4 * s.t;
        } else if (kind == kMFSRootSign) {
            b->openWidth = static_cast<uint32_t>(s.T / 2);
            b->strokeInsetLeft = b->strokeInsetRight = static_cast<uint32_t>(s.t);
            // The sign itself is half as wide as the stroke height. For A = 80 and D = 20, T = 102
            // gives a sign of 51, a left part of 53, a right part of 2 and an ascent of 80 + 1 + 2
            // = 83.
            leftWidth = 2 * s.t + s.T / 2;
            rightWidth = 2 * s.t;
            ascent = A + s.s + 2 * s.t;
            descent = D;
        } else {
            // Overbar: a bar of thickness b, t above the content.
            b->openWidth = 0;
            // The side widths stay 0, so the overbar adds only height. For A = 80, t = 1 and b = 3
            // the ascent is 85: 1 free, 3 for the bar, 1 free, then the content.
            ascent = A + 2 * s.t + s.b;
            descent = D;
        }
        // One sum serves all three stroke kinds and must agree with leftWidth, or the content
        // would overlap its opening part or stand apart from it.
        contentX = AsSigned(b->openWidth) + AsSigned(b->strokeInsetLeft) + AsSigned(b->strokeInsetRight);
        m.pixelNativeAscent = m.pixelEffectiveAscent = ascent;
        m.pixelDescent = descent;
    }
    m.nativePixelWidth = leftWidth + W + rightWidth;
    m.extraPixelWidthIfRightmost = 0;
    // The two extra tokens are the opening and closing positions. MFS_Bracket_RecountTokens has to
    // give the same number.
    m.numTokens = (content ? content->m.numTokens : 0) + 2;
    // Set on every measuring, even when the metrics turn out unchanged, since selection, hit
    // testing and the walk all work from this position.
    if (content) content->p.originInParent = INT_Point{0, INT_Saturate16(contentX)};
    return MFS_FormulaBox_StoreMetrics(n, &m);
}

void MFS_Bracket_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context) {
    // The children are drawn first and do not depend on the graphics context fetched below, so
    // without one just the brackets are missing.
    MFS_FormulaBox_DrawChildren(n, context);
    MFS_BracketNode* b = Bracket(n);
    MFS_NodeStruct* content = MFS_FormulaBox_Part(n, 0);
    const int32_t A = content ? content->m.pixelEffectiveAscent : 0;
    const int32_t D = content ? content->m.pixelDescent : 0;
    const int32_t W = content ? content->m.nativePixelWidth : 0;
    GCtx* gc = MFS_FormulaBox_Context(&context->r.m, 0);
    if (!gc) return;
    const MFS_Style* style = &context->r.m.runningStyle;
    const INT_Point o = context->r.origin;
    const float opacity = context->r.opacity;
    const int32_t boxTop = o.y - n->m.pixelEffectiveAscent;
    const uint32_t kind = n->s.type;
    switch (b->drawMethod) {
        case 1: {
            int32_t open, close;
            GlyphCodes(kind, &open, &close);
            MFS_OS_DrawSpecialGlyph(gc, style, o, opacity, open, n->m.pixelNativeAscent, 0);
            // The closing glyph starts where the content ends: with an opening part of 7 and a
            // content of 40 it stands 47 to the right of the box's origin.
            const INT_Point at{o.y, INT_Saturate16(int64_t{o.x} + W + AsSigned(b->openWidth))};
            MFS_OS_DrawSpecialGlyph(gc, style, at, opacity, close, n->m.pixelNativeAscent, 0);
            break;
        }
        case 2: {
            const int64_t boxHeight = int64_t{n->m.pixelEffectiveAscent} + n->m.pixelDescent;
            const int64_t fence = int64_t{AsSigned(b->fenceTop)} + AsSigned(b->fenceBottom);
            const int64_t y = boxTop + (boxHeight - fence) / 2 + AsSigned(b->fenceTop);
            // The back end puts the closing glyph at the end of the opening
            // one plus the distance, so the distance is the content's width.
            MFS_OS_DrawFenceGlyph(gc, style, INT_Point{INT_Saturate16(y), o.x}, opacity, OpenChar(kind), CloseChar(kind),
                                  A + D, W);
            break;
        }
        default: {
            const int32_t T = AsSigned(b->fenceTop);
            const int32_t t = AsSigned(b->fenceBottom);
            const int32_t bar = AsSigned(b->barThickness);
            const int32_t right = o.x + n->m.nativePixelWidth;
            // Colour, line width and the path are changed for the strokes, so the state is saved
            // and restored round them and the next box is not affected.
            GCtx_SaveState(gc);
            MFS_OS_ApplyColor(gc, style, opacity);
            if (kind == kMFSVerticalBars) {
                // The two bars mirror each other. With t = 1, b = 3 and a content of 40 the box is
                // 54 wide, and the bars cover 2 to 5 and 49 to 52.
                const INT_Rect left{INT_Saturate16(boxTop + t), INT_Saturate16(o.x + 2 * t), INT_Saturate16(boxTop + t + T),
                                    INT_Saturate16(o.x + 2 * t + bar)};
                const INT_Rect rightBar{INT_Saturate16(boxTop + t), INT_Saturate16(right - 2 * t - bar),
                                        INT_Saturate16(boxTop + t + T), INT_Saturate16(right - 2 * t)};
                MFS_OS_FillRect(gc, &left);
                MFS_OS_FillRect(gc, &rightBar);
            } else if (kind == kMFSRootSign) {
                // The pen grows with the box but is never thinner than 1 for a height of zero or
                // more; a box 103 high gives 103 / 50 + 1 = 3.
                const int32_t pen = (n->m.pixelEffectiveAscent + n->m.pixelDescent) / 50 + 1;
                const int32_t height = T + AsSigned(b->serifLength) / 2;
                const int32_t x0 = o.x + t;
                const int32_t w = AsSigned(b->openWidth);
                const int32_t top = boxTop + t;
                const int32_t bottom = top + height;
                MFS_OS_SetLineWidth(gc, pen);
                // The sign is one connected line: a short level start a third of the height above
                // the bottom, down to the lowest point at half the width, up to the top at the
                // full width, then along the top over the content. The lowest point is lifted by
                // the pen so that the line's thickness stays inside.
                MFS_OS_MoveTo(gc, x0, bottom - height / 3);
                MFS_OS_LineTo(gc, x0 + w / 4, bottom - height / 3, 0);
                MFS_OS_LineTo(gc, x0 + w / 2, bottom - pen, 0);
                MFS_OS_LineTo(gc, x0 + w, top, 0);
                MFS_OS_LineTo(gc, right - t, top, 1);
            } else {
                const INT_Rect overbar{INT_Saturate16(boxTop + t), o.x, INT_Saturate16(boxTop + t + bar), INT_Saturate16(right)};
                MFS_OS_FillRect(gc, &overbar);
            }
            GCtx_RestoreState(gc);
            break;
        }
    }
}

void MFS_Bracket_Walk(MFS_NodeStruct* n, MFS_WalkState* state) { MFS_FormulaBox_Walk(n, state); }

void MFS_Bracket_WalkToken(MFS_NodeStruct* n, MFS_WalkState* state, int32_t ownIndex, int32_t position) {
    // Only the selection's shape is particular to brackets. In all other modes the shared code
    // does the work, with 1, centred, as the alignment for a split line.
    if (state->mode != kMFSWalkDrawSelection) {
        MFS_FormulaBox_OwnToken(n, state, ownIndex, position, 1);
        return;
    }
    const int32_t top = -n->m.pixelEffectiveAscent, bottom = n->m.pixelDescent;
    MFS_NodeStruct* content = MFS_FormulaBox_Part(n, 0);
    if (ownIndex == 0) {
        // The opening part reaches up to the content, including the gap before it. For an overbar
        // that x is 0, so nothing is filled here.
        const int32_t contentX = content ? content->p.originInParent.x : n->m.nativePixelWidth / 2;
        MFS_FormulaBox_FillSelection(state, 0, top, contentX, bottom);
        if (n->s.type == kMFSRootSign && content) {
            // The bar over the content belongs to the opening part.
            const int32_t strip = AsSigned(Bracket(n)->barThickness) + 2;
            MFS_FormulaBox_FillSelection(state, contentX, top, contentX + content->m.nativePixelWidth, top + strip);
        }
    } else {
        MFS_FormulaBox_FillSelection(state, n->m.nativePixelWidth - ClosingWidth(n), top, n->m.nativePixelWidth,
                                     bottom);
    }
}

int32_t MFS_Bracket_HitTest(MFS_NodeStruct** node, MFS_RenderingContext*, INT_Point point, Bool* after) {
    MFS_NodeStruct* n = *node;
    const int32_t width = n->m.nativePixelWidth;
    int32_t x = point.x;
    // The upper limit is applied before the lower one. With a width of 0 the first step gives -1
    // and the second brings it back to 0.
    if (x > width - 1) x = width - 1;
    if (x < 0) x = 0;
    const MFS_NodeStruct* content = MFS_FormulaBox_Part(n, 0);
    const int32_t contentTokens = content ? content->m.numTokens : 0;
    *after = 0;
    // The point only chooses among four places: before or after the opening, before or after the
    // closing. Take a width of 60, an opening of 10 and 3 content tokens: x = 3 gives 0, x = 7
    // gives 1 with after set, x = 55 gives 4, and x = 57 gives 5 with after set.
    if (x < width / 2) {
        if (x > AsSigned(Bracket(n)->openWidth) / 2) {
            *after = 1;
            return 1;
        }
        return 0;
    }
    const int32_t closing = ClosingWidth(n);
    // For an overbar the closing part is 0 wide and this value is below zero, so the right half
    // answers with the place before the closing position.
    const int32_t intoClosing = x - (width - closing);
    if (intoClosing > closing / 2) {
        *after = 1;
        return contentTokens + 2;
    }
    return contentTokens + 1;
}

// The content follows the single opening token. There is just one child, so the second argument is
// not needed.
int32_t MFS_Bracket_ChildTokenOffset(MFS_NodeStruct* n, MFS_NodeStruct*) { return MFS_NodeTokenStart(n) + 1; }

void MFS_Bracket_RecountTokens(MFS_NodeStruct* n) {
    // Brings the count up to date from the content alone, without measuring, so it can be used on
    // a box that has not been laid out.
    const MFS_NodeStruct* content = MFS_FormulaBox_Part(n, 0);
    n->m.numTokens = (content ? content->m.numTokens : 0) + 2;
}

int32_t MFS_Bracket_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options) {
    MFS_NodeStruct* content = MFS_FormulaBox_Part(n, 0);
    if (n->s.type == kMFSRootSign) {
        // The content of a root is put in parentheses so that its extent can still be told once
        // the bar is gone.
        int32_t bytes = MFS_FormulaBox_WriteText(cursor, "\xE2\x88\x9A(");
        bytes += MFS_FormulaBox_ChildPlainText(content, cursor, options);
        return bytes + MFS_FormulaBox_WriteText(cursor, ")");
    }
    // "()[]{}||" by kind; the overbar writes parentheses.
    static constexpr char kPairs[] = "()[]{}||";
    // The kind's distance from the parentheses picks the pair, so the order of the characters must
    // match the numbering of the kinds. A distance of 1 takes characters 2 and 3, the square
    // brackets.
    const uint32_t pair = n->s.type >= kMFSParentheses && n->s.type <= kMFSVerticalBars ? n->s.type - kMFSParentheses : 0;
    // The zero after the character is needed because MFS_FormulaBox_WriteText finds the length
    // with strlen.
    const char open[2] = {kPairs[2 * pair], 0};
    const char close[2] = {kPairs[2 * pair + 1], 0};
    int32_t bytes = MFS_FormulaBox_WriteText(cursor, open);
    bytes += MFS_FormulaBox_ChildPlainText(content, cursor, options);
    return bytes + MFS_FormulaBox_WriteText(cursor, close);
}

Bool MFS_Bracket_Copy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode) {
    auto* to = Bracket(newNode);
    const auto* from = reinterpret_cast<const MFS_BracketNode*>(oldNode);
    to->drawMethod = from->drawMethod;
    to->openWidth = from->openWidth;
    // This is the one field that measuring does not work out again, so if it were not copied here
    // its value would be lost for good. Children are not copied by this routine.
    to->overbarShape = from->overbarShape;
    to->fenceTop = from->fenceTop;
    to->fenceBottom = from->fenceBottom;
    to->strokeInsetLeft = from->strokeInsetLeft;
    to->strokeInsetRight = from->strokeInsetRight;
    to->barThickness = from->barThickness;
    to->serifLength = from->serifLength;
    return 1;
}

Bool MFS_Bracket_EdgeAscent(MFS_NodeStruct* n, Bool leftEdge, int32_t* verticalOffset, int32_t* ascent) {
    MFS_NodeStruct* child = n->s.firstChild;
    // The right edge is answered by the last child, and its vertical position is added to the
    // running offset. The left edge adds none; measuring puts the content at y 0.
    if (!leftEdge && child) {
        while (child->s.nextSibling) child = child->s.nextSibling;
        *verticalOffset += child->p.originInParent.y;
    }
    return MFS_FormulaBox_ChildEdgeAscent(child, leftEdge, verticalOffset, ascent);
}

MFS_NodeStruct* MFS_Bracket_NewEmpty(uint32_t kind, MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                     MFS_NodeStruct** caretSlot) {
    if (firstSlot) *firstSlot = nullptr;
    if (secondSlot) *secondSlot = nullptr;
    if (caretSlot) *caretSlot = nullptr;
    // Other kinds are turned away, since the rest of the bracket code would treat the new node as
    // a bracket.
    if (!IsBracketKind(kind)) return nullptr;
    MFS_NodeStruct* box = MFS_NewNode(kind, nullptr, nullptr);
    if (!box) return nullptr;
    MFS_NodeStruct* slot = MFS_NewQuestionMarkSlot(box);
    if (!slot) {
        MFS_DisposeNode(box);
        return nullptr;
    }
    MFS_RecountTokens(box);
    // There is one slot, so all three results point to the same node. A caller must not treat the
    // first and second as different nodes.
    if (firstSlot) *firstSlot = slot;
    if (secondSlot) *secondSlot = slot;
    if (caretSlot) *caretSlot = slot;
    return box;
}

// The newEmpty entry of the kind table carries no kind, so each bracket kind needs a small
// function of its own to supply it.
MFS_NodeStruct* MFS_Paren_NewEmpty(MFS_NodeStruct** a, MFS_NodeStruct** b, MFS_NodeStruct** c) {
    return MFS_Bracket_NewEmpty(kMFSParentheses, a, b, c);
}
MFS_NodeStruct* MFS_SquareBracket_NewEmpty(MFS_NodeStruct** a, MFS_NodeStruct** b, MFS_NodeStruct** c) {
    return MFS_Bracket_NewEmpty(kMFSSquareBrackets, a, b, c);
}
MFS_NodeStruct* MFS_Brace_NewEmpty(MFS_NodeStruct** a, MFS_NodeStruct** b, MFS_NodeStruct** c) {
    return MFS_Bracket_NewEmpty(kMFSBraces, a, b, c);
}
MFS_NodeStruct* MFS_Bars_NewEmpty(MFS_NodeStruct** a, MFS_NodeStruct** b, MFS_NodeStruct** c) {
    return MFS_Bracket_NewEmpty(kMFSVerticalBars, a, b, c);
}
MFS_NodeStruct* MFS_Root_NewEmpty(MFS_NodeStruct** a, MFS_NodeStruct** b, MFS_NodeStruct** c) {
    return MFS_Bracket_NewEmpty(kMFSRootSign, a, b, c);
}
MFS_NodeStruct* MFS_Overbar_NewEmpty(MFS_NodeStruct** a, MFS_NodeStruct** b, MFS_NodeStruct** c) {
    return MFS_Bracket_NewEmpty(kMFSOverbar, a, b, c);
}

// ======================================================================================
// Markup
// ======================================================================================

// The overbar writes its value before its content; reading takes that value
// when present, so the markup the writer makes reads back (markup without a
// value reads as before, value 0).
uint32_t MFS_Overbar_Parse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    *out = nullptr;
    // The value stands ahead of the content in the stream, so it has to be read before the
    // container parser runs, just as it is written.
    const uint32_t value = MFS_TemplateReadHex(stream);
    const uint32_t status = MFS_Container_Parse(kind, out, parent, stream);
    // The node is tested, not the status, so a node handed back along with an error still gets its
    // value.
    if (*out) Bracket(*out)->overbarShape = value;
    return status;
}

int32_t MFS_Overbar_WriteAttributes(MFS_NodeStruct* n, MFS_TemplateStream* stream) {
    return MFS_TemplateWriteHex(stream, Bracket(n)->overbarShape);
}

// ======================================================================================
// Registration
// ======================================================================================

void MFS_RegisterFormulaBoxKinds() {
    // One table is filled with what all bracket kinds share, then adjusted for each row. Neither
    // copy nor childStyle is inherited by the other tables, which start out empty; an entry left
    // null means the shared code skips that step.
    MFS_NodeKindTable bracket{};
    bracket.edgeAscent = MFS_Bracket_EdgeAscent;
    bracket.measure = MFS_Bracket_Measure;
    bracket.draw = MFS_Bracket_Draw;
    bracket.walk = MFS_Bracket_Walk;
    bracket.hitTest = MFS_Bracket_HitTest;
    bracket.childTokenOffset = MFS_Bracket_ChildTokenOffset;
    bracket.plainText = MFS_Bracket_PlainText;
    bracket.copy = MFS_Bracket_Copy;
    bracket.needsParentheses = MFS_FormulaBox_NeverNeedsParentheses;
    bracket.isFormulaBox = MFS_FormulaBox_IsFormulaBox;
    bracket.recountTokens = MFS_Bracket_RecountTokens;
    struct BracketRow {
        uint32_t kind;
        MFS_NewEmptyProc newEmpty;
    };
    static constexpr BracketRow kBracketRows[] = {
        {kMFSParentheses, MFS_Paren_NewEmpty},
        {kMFSSquareBrackets, MFS_SquareBracket_NewEmpty},
        {kMFSBraces, MFS_Brace_NewEmpty},
        {kMFSVerticalBars, MFS_Bars_NewEmpty},
        {kMFSRootSign, MFS_Root_NewEmpty},
        {kMFSOverbar, MFS_Overbar_NewEmpty},
    };
    bracket.parse = MFS_Container_Parse;
    for (const BracketRow& row : kBracketRows) {
        bracket.newEmpty = row.newEmpty;
        // The overbar must remain the last row. Its two entries stay in the table once set, so a
        // kind listed after it would also be parsed and written with a value.
        if (row.kind == kMFSOverbar) {
            bracket.parse = MFS_Overbar_Parse;
            bracket.writeAttributes = MFS_Overbar_WriteAttributes;
        }
        MFS_RegisterNodeKind(row.kind, &bracket);
    }

    // A fraction sets no childStyle and no copy, so its parts are visited in the running style,
    // and a removed fraction takes over no fields from the original.
    MFS_NodeKindTable fraction{};
    fraction.measure = MFS_Fraction_Measure;
    fraction.draw = MFS_Fraction_Draw;
    fraction.walk = MFS_Fraction_Walk;
    fraction.hitTest = MFS_Fraction_HitTest;
    fraction.childTokenOffset = MFS_Fraction_ChildTokenOffset;
    fraction.reintegrate = MFS_Fraction_Reintegrate;
    fraction.newEmpty = MFS_Fraction_NewEmpty;
    fraction.parse = MFS_Container_Parse;
    fraction.plainText = MFS_Fraction_PlainText;
    fraction.needsParentheses = MFS_FormulaBox_NeverNeedsParentheses;
    fraction.isFormulaBox = MFS_FormulaBox_IsFormulaBox;
    fraction.recountTokens = MFS_Fraction_RecountTokens;
    MFS_RegisterNodeKind(kMFSFraction, &fraction);

    MFS_NodeKindTable script{};
    script.edgeAscent = MFS_Script_EdgeAscent;
    script.measure = MFS_Script_Measure;
    script.draw = MFS_Script_Draw;
    script.walk = MFS_Script_Walk;
    script.hitTest = MFS_Script_HitTest;
    script.childTokenOffset = MFS_Script_ChildTokenOffset;
    // Of the tables filled here, only this one has a child style. VisitChild and StyleAtChildEdge
    // use it to fold the script's style into the running one.
    script.childStyle = MFS_Script_ChildStyle;
    script.reintegrate = MFS_Script_Reintegrate;
    script.needsParentheses = MFS_Script_NeedsParentheses;
    script.isFormulaBox = MFS_FormulaBox_IsFormulaBox;
    script.recountTokens = MFS_Script_RecountTokens;
    script.parse = MFS_Container_Parse;
    script.newEmpty = MFS_Superscript_NewEmpty;
    script.plainText = MFS_Superscript_PlainText;
    MFS_RegisterNodeKind(kMFSSuperscript, &script);
    // Superscript and subscript differ here only in how an empty one is made and how it is written
    // as plain text. The shared routines have to tell them apart by the node's type.
    script.newEmpty = MFS_Subscript_NewEmpty;
    script.plainText = MFS_Subscript_PlainText;
    MFS_RegisterNodeKind(kMFSSubscript, &script);
}
