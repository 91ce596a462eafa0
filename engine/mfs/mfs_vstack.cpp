// Vertical stacks: rows stacked top to bottom and aligned, wrapping of the
// rows to a width with the break records that remember where wrapping
// broke them, the stack's walk over rows and boundary tokens, its hit test,
// reintegration (flattening inner stacks) and plain text.
//
// Break records are kept one per row while the stack wraps (breakCount ==
// rows; the last row's entry is 0).  Every operation that adds a row grows
// the records first, so that a failed allocation leaves rows and records in
// step instead of dropping a record.
#include <cstring>

#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/mfs/mfs_kinds.h"
#include "platform/mfsos.h"

namespace {

// Wrapping of all stacks (MFS_SetWrappingEnabled); main thread only.
Bool gWrappingEnabled = 1;

// Capacity grows in whole steps of this many entries, so that adding rows one at a time does not
// resize the block each time: a need for 33 entries gives room for 64.
constexpr uint32_t kRecordStep = 32;
// A wrap that widens itself (mode 1) starts again at most this often.
constexpr int32_t kMaxWrapRestarts = 1000;

// The cast checks nothing: n must already be known to be a vertical stack, and it relies on the
// node part standing first in the stack's record.
MFS_VStackNode* AsStack(MFS_NodeStruct* n) { return reinterpret_cast<MFS_VStackNode*>(n); }

// The stack stores no row count of its own, so this walks the whole chain. The record functions
// compare its answer with breakCount to find out whether rows were added or removed.
uint32_t CountRows(const MFS_NodeStruct* n) {
    uint32_t rows = 0;
    for (const MFS_NodeStruct* r = n->s.firstChild; r; r = r->s.nextSibling) ++rows;
    return rows;
}

MFS_NodeStruct* LastChild(MFS_NodeStruct* n) {
    MFS_NodeStruct* c = n->s.firstChild;
    while (c && c->s.nextSibling) c = c->s.nextSibling;
    return c;
}

// Ends a walk through its frame; without an armed frame (a caller that
// walks without one) the walk simply stops where it is.
void Finish(MFS_WalkState* state, uint32_t outcome) {
    // The jump throws, so with an armed frame nothing after the call to Finish runs. Callers must
    // have relinked and disposed everything before it, and they follow it with a return for the
    // unarmed case.
    if (state->frame && state->frame->armed) MFS_JumpToFrame(state->frame, outcome);
}

// ---- break records ----

Bool EnsureRecords(MFS_VStackNode* v, uint32_t count) {
    // Only the capacity is promised here. breakCount stays as it is, and a caller that wants more
    // entries in use must raise it and clear them itself.
    if (v->breakRecords && v->breakCapacity >= count) return 1;
    // Rounds up to a multiple of the step, with one step as the least: 5 gives 32, and 33 gives
    // (33 + 31) / 32 * 32 = 64.
    uint32_t capacity = count < kRecordStep ? kRecordStep : (count + kRecordStep - 1) / kRecordStep * kRecordStep;
    if (capacity < v->breakCapacity) capacity = v->breakCapacity;
    if (!v->breakRecords) {
        void* block = Mem_Allocate(capacity * sizeof(uint16_t), kMemZeroFill);
        if (!block) return 0;
        v->breakRecords = static_cast<uint16_t*>(block);
        v->breakCapacity = capacity;
        v->breakCount = 0;
        return 1;
    }
    // The resize works on a local pointer, and the stack's fields change only after it has
    // succeeded, so a failure leaves the recorded pointer and capacity as they were.
    void* block = v->breakRecords;
    if (!Mem_Resize(&block, capacity * sizeof(uint16_t), 0)) return 0;
    v->breakRecords = static_cast<uint16_t*>(block);
    // The entries beyond the old capacity are cleared, because a stray nonzero value would later
    // be read as a boundary made by wrapping and the two rows would be joined.
    std::memset(v->breakRecords + v->breakCapacity, 0, (capacity - v->breakCapacity) * sizeof(uint16_t));
    v->breakCapacity = capacity;
    return 1;
}

// Pointer, capacity and count go together, so that Record answers 0 and EnsureRecords starts a
// fresh block afterwards. wrapWidth is left alone; callers that end wrapping set it to 0
// themselves.
void FreeRecords(MFS_VStackNode* v) {
    Mem_Free(v->breakRecords);
    v->breakRecords = nullptr;
    v->breakCapacity = 0;
    v->breakCount = 0;
}

// Entry i describes the boundary after row i. 0 is a real row boundary that wrapping must keep, 1
// is a wrap that removed no character, and a value from 2 up is the character the wrap removed, to
// be put back when the rows join. An index out of range reads as 0, so rows without a record are
// kept apart.
uint16_t Record(const MFS_VStackNode* v, uint32_t i) {
    return v->breakRecords && i < v->breakCount && i < v->breakCapacity ? v->breakRecords[i] : 0;
}

// An index at or past breakCount is ignored without a word, so a new row needs InsertRecord first;
// this only rewrites an entry in use.
void SetRecord(MFS_VStackNode* v, uint32_t i, uint16_t value) {
    if (v->breakRecords && i < v->breakCount) v->breakRecords[i] = value;
}

// Inserts a record at i (i <= breakCount); false when it cannot be grown.
Bool InsertRecord(MFS_VStackNode* v, uint32_t i, uint16_t value) {
    // A stack that does not wrap keeps no records, and that counts as success, so callers can
    // insert a row without testing for wrapping.
    if (v->wrapWidth == 0) return 1;
    if (!EnsureRecords(v, v->breakCount + 1)) return 0;
    if (i > v->breakCount) i = v->breakCount;
    // The later entries move up by one, so the old record of row i now belongs to row i + 1. With
    // records [32, 0], inserting 0 at 0 gives [0, 32, 0].
    std::memmove(v->breakRecords + i + 1, v->breakRecords + i, (v->breakCount - i) * sizeof(uint16_t));
    v->breakRecords[i] = value;
    ++v->breakCount;
    return 1;
}

// Goes with joining rows i and i + 1 or removing row i: the entries above move down and the slot
// set free at the end is cleared. With [32, 45, 0], removing entry 0 leaves [45, 0].
void RemoveRecord(MFS_VStackNode* v, uint32_t i) {
    if (!v->breakRecords || i >= v->breakCount) return;
    std::memmove(v->breakRecords + i, v->breakRecords + i + 1, (v->breakCount - i - 1) * sizeof(uint16_t));
    --v->breakCount;
    v->breakRecords[v->breakCount] = 0;
}

// Room for one more row's record (nothing needed without wrapping).
Bool RoomForRow(MFS_VStackNode* v) { return v->wrapWidth == 0 || EnsureRecords(v, v->breakCount + 1); }

// Brings the record count in step with the rows (edits from outside the
// stack may have added or removed rows); the last row's entry is 0.
void SyncRecords(MFS_VStackNode* v) {
    // Without wrapping there is nothing to keep in step.
    if (v->wrapWidth == 0) return;
    const uint32_t rows = CountRows(&v->node);
    // Where outside edits put new rows is not known here, so missing entries are added at the end
    // as 0. If the block cannot grow, the count stays short and Record answers 0 for the rest.
    if (v->breakCount < rows && EnsureRecords(v, rows)) {
        std::memset(v->breakRecords + v->breakCount, 0, (rows - v->breakCount) * sizeof(uint16_t));
        v->breakCount = rows;
    } else if (v->breakCount > rows) {
        std::memset(v->breakRecords + rows, 0, (v->breakCount - rows) * sizeof(uint16_t));
        v->breakCount = rows;
    }
    // The last row has no boundary after it. The second test skips the write when the records
    // could not be grown to the number of rows.
    if (rows > 0 && rows <= v->breakCount) v->breakRecords[rows - 1] = 0;
}

// ---- rows ----

MFS_NodeStruct* NewCharText(uint16_t record) {
    // The 16-bit record is itself the character, so it becomes a text node of length one. Callers
    // must have excluded 0 and 1, which are marks and not characters.
    const UniChar c = record;
    return MFS_NewTextNode(&c, 1, nullptr);
}

// The running style at n's last leaf.
MFS_Style StyleAtEnd(MFS_NodeStruct* n, const MFS_Style& running) {
    // Goes down through last children to the leaf. At each level the parent's childStyle tells
    // what it imposes on that child, and this is merged over the style so far, so a style node
    // around the end of a row takes effect.
    MFS_Style style = running;
    while (n->s.firstChild) {
        MFS_NodeStruct* last = LastChild(n);
        const MFS_NodeKindTable* kind = MFS_KindOf(n);
        if (kind->childStyle) {
            MFS_Style saved = style, imposed{};
            kind->childStyle(n, last, &saved, &imposed);
            MFS_Style_Inherit(&style, &imposed, &saved);
        }
        n = last;
    }
    return style;
}

// The width of the character a record put back adds after row p, in the
// style at p's end; a soft break that removed nothing adds nothing.
int32_t RecordWidth(MFS_NodeStruct* p, uint16_t record, const MFS_MeasuringContext* context) {
    // Records 0 and 1 carry no character, so joining across them adds no width.
    if (record < 2) return 0;
    const MFS_Style style = StyleAtEnd(p, context->runningStyle);
    const UniChar c = record;
    int32_t width = 0;
    MFS_OS_MeasureTextWidth(nullptr, MFS_OS_ContextFor(context->MfsOS_Ptr, 1), &style, &c, 1, &width);
    return width;
}

// p as a row (wrapped in a new one when it is another kind); null when out of memory.
MFS_NodeStruct* AsRow(MFS_NodeStruct* p) {
    // The new row is made without a parent, because MFS_WrapNode gives it p's parent and sibling
    // links. The row therefore stands in p's old place in the stack and p becomes its only child.
    if (p->s.type == kMFSRow) return p;
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    if (row) MFS_WrapNode(p, row);
    return row;
}

// Reintegrates a row of the stack in place and measures it; answers what
// now stands there.
MFS_NodeStruct* Settle(MFS_NodeStruct* row, MFS_MeasuringContext* context) {
    // Reintegration may answer a node other than row, and row may then be gone. Callers must go on
    // with the result and drop the pointer they passed in.
    MFS_InvalidateLayout(row);
    MFS_NodeStruct* result = MFS_Reintegrate(row, &context->runningStyle);
    if (result && result->s.metricsStatus != kMFSMetricsClean) MFS_MeasureNode(result, context);
    return result;
}

// Appends, to row p, the character of a record (when it is one) and then
// tree; the joined row is reintegrated and measured.  Null when out of
// memory (nothing changed; tree still the caller's).
MFS_NodeStruct* AppendToRow(MFS_NodeStruct* p, uint16_t record, MFS_NodeStruct* tree, MFS_MeasuringContext* context) {
    // Both allocations, the text and a possible new row, come before any append, which is what
    // lets a failure leave the rows and tree as they were.
    MFS_NodeStruct* text = record >= 2 ? NewCharText(record) : nullptr;
    if (record >= 2 && !text) return nullptr;
    MFS_NodeStruct* row = AsRow(p);
    if (!row) {
        MFS_DisposeNode(text);
        return nullptr;
    }
    if (text) MFS_AppendChild(row, text);
    // MFS_AppendChild sets the child's links without taking it out of its old parent. Left linked,
    // the row before tree would still point to it and the stack would run into the joined row's
    // contents.
    if (tree->s.parent) MFS_ReplaceChild(tree->s.parent, tree, nullptr);
    MFS_AppendChild(row, tree);
    MFS_MarkDirty(tree);
    MFS_MarkDirty(row);
    return Settle(row, context);
}

// Puts replacement in row's place in the stack and disposes the row.
void ReplaceRow(MFS_NodeStruct* stack, MFS_NodeStruct* row, MFS_NodeStruct* replacement) {
    // Replacing first clears row's parent link, so the disposal that follows no longer touches the
    // stack and frees only the row's own subtree.
    MFS_ReplaceChild(stack, row, replacement);
    MFS_DisposeNode(row);
    MFS_MarkDirty(replacement);
}

// Links the row only. The caller has to insert the matching break record, or later records would
// describe the wrong boundaries. newRow must not be linked anywhere else, as both its links are
// overwritten.
void InsertRowAfter(MFS_NodeStruct* stack, MFS_NodeStruct* row, MFS_NodeStruct* newRow) {
    newRow->s.parent = stack;
    newRow->s.nextSibling = row->s.nextSibling;
    row->s.nextSibling = newRow;
    MFS_MarkDirty(newRow);
    MFS_InvalidateLayout(newRow);
}

// ---- line breaking ----

struct BreakRun {
    // Carries arguments and result through the single pointer that MFS_RunRecoveryFrame hands to
    // its body. broke keeps its initial 0 when the body is left by a jump.
    MFS_NodeStruct* row;
    MFS_LineBreakState* state;
    Bool broke;
};

// A row kind without a breakLine procedure counts as one that cannot be broken, and the caller
// then leaves the row whole.
void BreakBody(void* data) {
    auto* run = static_cast<BreakRun*>(data);
    const MFS_NodeKindTable* kind = MFS_KindOf(run->row);
    run->broke = kind->breakLine ? kind->breakLine(run->row, run->state) : 0;
}

// ---- walk helpers ----

// Mode 8 inside a row: the row gives way to the two parts the visit left.
void SplitRowInPlace(MFS_VStackNode* v, MFS_NodeStruct* row, uint32_t pos, int32_t rowStart, MFS_WalkState* state) {
    // The visit normally leaves both parts. If it left neither, the row is split as a whole, and
    // the last argument tells whether the split point lies after the row's first token: with the
    // row at 5 and the range at 5 it is false.
    if (!state->leftPart && !state->rightPart && !MFS_SplitWholeNode(row, state, state->rangeStart > rowStart)) {
        Finish(state, kMFSFrameFailed);
        return;
    }
    // Room for the record is made before any link changes, so the InsertRecord below cannot fail
    // with two rows already in place.
    if (!state->leftPart || !state->rightPart || !RoomForRow(v)) {
        Finish(state, kMFSFrameFailed);
        return;
    }
    // The parts pass from the walk state to the stack; clearing the state's pointers keeps its
    // owner from disposing nodes that now belong to the tree.
    MFS_NodeStruct* left = state->leftPart;
    MFS_NodeStruct* right = state->rightPart;
    state->leftPart = state->rightPart = nullptr;
    MFS_NodeStruct* stack = &v->node;
    MFS_ReplaceChild(stack, row, left);
    InsertRowAfter(stack, left, right);
    MFS_DisposeNode(row);
    MFS_InvalidateLayout(left);
    MFS_MarkDirty(left);
    // The new boundary between the halves is a real one, hence 0. The row's old record moves up
    // and stays after the right half: [32, 0] split at row 0 becomes [0, 32, 0].
    InsertRecord(v, pos, 0);
    MFS_MarkDirty(stack);
    state->failed = 0;
    Finish(state, kMFSFrameDone);
}

// The collector of mode 6: removed rows go into a new stack in the holder.
struct Collector {
    MFS_NodeStruct* stack;  // null when it could not be made
    MFS_NodeStruct* row;    // the row now receiving removed material
};

// Without a holder the caller does not want the removed material, and the walk removes it without
// collecting. A failed allocation sets state->failed but does not stop the walk.
Collector StartCollector(MFS_VStackNode* v, MFS_WalkState* state) {
    Collector c{nullptr, nullptr};
    if (!state->holder) return c;
    MFS_NodeStruct* stack = MFS_NewNode(kMFSVStack, nullptr, nullptr);
    MFS_NodeStruct* row = stack ? MFS_NewNode(kMFSRow, stack, nullptr) : nullptr;
    if (!row) {
        MFS_DisposeNode(stack);
        state->failed = 1;
        return c;
    }
    AsStack(stack)->alignment = v->alignment;
    MFS_AppendChild(state->holder, stack);
    MFS_MarkDirty(stack);
    c.stack = stack;
    c.row = row;
    // From here on the visits put what they remove into this row. MFS_VStack_Walk keeps the former
    // holder and puts it back at the end.
    state->holder = row;
    return c;
}

// The removed material is dropped only when nothing was removed: a removed
// row boundary alone (two rows) is a line break taken out, and comes back
// as a stack of two empty rows.
void FinishCollector(Collector* c, MFS_WalkState* state) {
    if (!c->stack) return;
    // A second row in the collector means that a real boundary was removed, which counts even when
    // no row received any content.
    bool any = c->stack->s.firstChild && c->stack->s.firstChild->s.nextSibling;
    for (MFS_NodeStruct* r = c->stack->s.firstChild; r; r = r->s.nextSibling)
        if (r->s.firstChild) any = true;
    if (!any) {
        MFS_DisposeNode(c->stack);
        return;
    }
    // Rows that received nothing get an empty node, so that each row handed back has a child.
    for (MFS_NodeStruct* r = c->stack->s.firstChild; r; r = r->s.nextSibling)
        if (!r->s.firstChild && !MFS_NewNode(kMFSEmpty, r, nullptr)) state->failed = 1;
    MFS_InvalidateLayout(c->stack);
}

// ---- slots ----

Bool StackInit(MFS_NodeStruct* n) {
    // breakRecords must start as null: EnsureRecords takes null as not yet allocated, and
    // StackDispose hands the pointer to Mem_Free. wrapMode starts at 1, which lets a wrap widen
    // itself, but it has no effect while wrapWidth is 0.
    MFS_VStackNode* v = AsStack(n);
    v->alignment = 0;
    v->wrapWidth = 0;
    v->wrapMode = 1;
    v->breakCapacity = v->breakCount = 0;
    v->breakRecords = nullptr;
    return 1;
}

void StackDispose(MFS_NodeStruct* n) { FreeRecords(AsStack(n)); }

// The copy gets a record block of its own, because each stack frees its block on disposal and a
// shared one would be freed twice. On failure the answer is 0, with the settings copied but no
// records.
Bool StackCopy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode) {
    MFS_VStackNode* to = AsStack(newNode);
    const auto* from = reinterpret_cast<const MFS_VStackNode*>(oldNode);
    to->alignment = from->alignment;
    to->wrapWidth = from->wrapWidth;
    to->wrapMode = from->wrapMode;
    FreeRecords(to);
    if (from->breakRecords && from->breakCount > 0) {
        const uint32_t count = from->breakCount < from->breakCapacity ? from->breakCount : from->breakCapacity;
        if (!EnsureRecords(to, count)) return 0;
        std::memcpy(to->breakRecords, from->breakRecords, count * sizeof(uint16_t));
        to->breakCount = count;
    }
    return 1;
}

// Each earlier row counts its tokens plus one for the boundary after it. With rows of 3 and 2
// tokens before it, the third row starts 3 + 1 + 2 + 1 = 7 tokens after the stack's own start.
int32_t StackChildTokenOffset(MFS_NodeStruct* n, MFS_NodeStruct* child) {
    int64_t offset = 0;
    for (MFS_NodeStruct* r = n->s.firstChild; r && r != child; r = r->s.nextSibling) offset += int64_t{r->m.numTokens} + 1;
    return INT_Saturate32(offset + MFS_NodeTokenStart(n));
}

// Boundaries count as tokens too, one fewer than the rows: rows of 3, 2 and 4 tokens make 9 + 2 =
// 11. The test for rows keeps an empty stack at 0 instead of -1.
void StackRecount(MFS_NodeStruct* n) {
    int64_t tokens = 0;
    uint32_t rows = 0;
    for (MFS_NodeStruct* r = n->s.firstChild; r; r = r->s.nextSibling, ++rows) tokens += r->m.numTokens;
    n->m.numTokens = INT_Saturate32(rows > 0 ? tokens + rows - 1 : 0);
}

// Only a stack of one row lets that row answer for its edge; with none or several the stack's own
// ascent stands. For the right edge the row's offset is added before asking, so the row continues
// from its own origin.
Bool StackEdgeAscent(MFS_NodeStruct* n, Bool leftEdge, int32_t* verticalOffset, int32_t* ascent) {
    MFS_NodeStruct* row = n->s.firstChild;
    if (row && !row->s.nextSibling) {
        const MFS_NodeKindTable* kind = MFS_KindOf(row);
        if (!leftEdge) *verticalOffset = INT_Saturate32(int64_t{*verticalOffset} + row->p.originInParent.y);
        if (kind->edgeAscent) return kind->edgeAscent(row, leftEdge, verticalOffset, ascent);
        *ascent = row->m.pixelNativeAscent;
        return 0;
    }
    *ascent = n->m.pixelNativeAscent;
    return 0;
}

// Stacks ask for parentheses without looking at their contents.
Bool StackNeedsParentheses(MFS_NodeStruct*) { return 1; }

// A stack is kept whole when the line around it is broken; 0 tells the caller that no break was
// made.
Bool StackBreakLine(MFS_NodeStruct*, MFS_LineBreakState*) { return 0; }

// Option bit 2 (stacks as rows) asks for single-line text.
constexpr uint16_t kWriteSingleLine = 1u << 2;

// Null options give the form with line ends.
int32_t StackPlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options) {
    return MFS_VStack_PlainTextLines(n, cursor, options, options && (options->flags & kWriteSingleLine));
}

// Writes one character as UTF-8 at the cursor (when there is one); answers
// the bytes it takes.
int32_t PutChar(uint8_t** cursor, UniChar c) {
    // UniChar holds 16 bits, so three bytes are enough: 0xE9 becomes C3 A9. Without a cursor
    // nothing is written but the size is still answered, so the same code can first measure the
    // text and then write it.
    uint8_t bytes[3];
    int32_t count = 0;
    if (c < 0x80) {
        bytes[count++] = static_cast<uint8_t>(c);
    } else if (c < 0x800) {
        bytes[count++] = static_cast<uint8_t>(0xC0 | (c >> 6));
        bytes[count++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    } else {
        bytes[count++] = static_cast<uint8_t>(0xE0 | (c >> 12));
        bytes[count++] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        bytes[count++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    }
    if (cursor && *cursor) {
        std::memcpy(*cursor, bytes, static_cast<size_t>(count));
        *cursor += count;
    }
    return count;
}

// Flattens inner stacks (and style nodes over stacks) into this stack.
// Answers whether anything changed.
Bool FlattenInnerStacks(MFS_VStackNode* v) {
    // pos is the index of r among the rows and must move in step with it, since the records are
    // addressed by it.
    MFS_NodeStruct* stack = &v->node;
    Bool changed = 0;
    uint32_t pos = 0;
    for (MFS_NodeStruct* r = stack->s.firstChild; r;) {
        // Taken before any change, because r is disposed once its rows have been moved out.
        MFS_NodeStruct* next = r->s.nextSibling;
        MFS_NodeStruct* styleNode = nullptr;
        MFS_NodeStruct* inner = nullptr;
        if (r->s.type == kMFSVStack) {
            inner = r;
        } else if (r->s.type == kMFSStyleNode && r->s.firstChild && r->s.firstChild->s.type == kMFSVStack) {
            styleNode = r;
            inner = r->s.firstChild;
        }
        const uint32_t innerRows = inner ? CountRows(inner) : 0;
        // An inner stack without rows stays where it is: replacing it by nothing would remove a
        // row and leave a record too many.
        if (!inner || innerRows == 0) {
            r = next;
            ++pos;
            continue;
        }
        // Everything that can fail first: the records and the style nodes.
        if (v->wrapWidth != 0 && !EnsureRecords(v, v->breakCount + innerRows)) {
            r = next;
            ++pos;
            continue;
        }
        MFS_NodeStruct* styles = nullptr;  // chained through nextSibling
        bool ok = true;
        for (uint32_t i = 0; styleNode && i < innerRows && ok; ++i) {
            // The style has to hold for each row separately once they stand in the outer stack, so
            // the style node is copied once per inner row.
            MFS_NodeStruct* s = MFS_CopyNode(styleNode);
            if (!s) ok = false;
            else {
                s->s.nextSibling = styles;
                styles = s;
            }
        }
        if (!ok) {
            // The copies are not in any tree yet; each is unchained before its disposal, and the
            // inner stack is left nested and unchanged.
            while (styles) {
                MFS_NodeStruct* following = styles->s.nextSibling;
                styles->s.nextSibling = nullptr;
                MFS_DisposeNode(styles);
                styles = following;
            }
            r = next;
            ++pos;
            continue;
        }
        MFS_VStackNode* iv = AsStack(inner);
        if (v->wrapWidth != 0) {
            // Row pos becomes innerRows rows: the inner boundaries come
            // before the outer record, which stays after the last of them.
            const uint16_t after = Record(v, pos);
            // For example, outer records [32, 0] with an inner stack of two rows at 0 and inner
            // records [45, 0]: entry 0 becomes 45, a 0 is inserted at 1, and the kept 32 is then
            // written to entry 1, giving [45, 32, 0]. An inner stack that did not wrap contributes
            // real boundaries.
            SetRecord(v, pos, iv->wrapWidth != 0 ? Record(iv, 0) : 0);
            for (uint32_t i = 1; i < innerRows; ++i)
                InsertRecord(v, pos + i, i + 1 < innerRows && iv->wrapWidth != 0 ? Record(iv, i) : 0);
            SetRecord(v, pos + innerRows - 1, after);
        }
        // Move the inner rows out, each under its style node.
        MFS_NodeStruct* anchor = r;
        for (MFS_NodeStruct* ir = inner->s.firstChild; ir;) {
            MFS_NodeStruct* following = ir->s.nextSibling;
            // Takes the row out of the inner stack first, as InsertRowAfter overwrites its parent
            // and sibling links. following was read before this, since the replacement clears
            // nextSibling.
            MFS_ReplaceChild(inner, ir, nullptr);
            MFS_NodeStruct* placed = ir;
            if (styleNode) {
                // One copy was made for each inner row, so the chain cannot run out before the
                // rows do.
                MFS_NodeStruct* s = styles;
                styles = s->s.nextSibling;
                s->s.nextSibling = nullptr;
                MFS_AppendChild(s, ir);
                placed = s;
            }
            // The anchor starts at r and moves along, so the rows come to stand after r in their
            // old order and before next.
            InsertRowAfter(stack, anchor, placed);
            MFS_MarkDirty(ir);
            anchor = placed;
            ir = following;
        }
        // By now r holds no rows, so this frees only the shell: the inner stack and, where there
        // is one, its style node.
        MFS_DisposeNode(r);
        // The rows just moved out are not looked at again here; a stack nested in one of them
        // waits for the next reintegration.
        pos += innerRows;
        changed = 1;
        r = next;
    }
    return changed;
}

// ---- markup ----

constexpr uint16_t kStackKeepWidths = 1u << 0;     // parse option: keep stored wrap widths
constexpr uint16_t kStackIgnoreRecords = 1u << 1;  // parse option: ignore stored break records

int32_t HexDigit(int32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only looks ahead and consumes nothing, so the parser can still read an ordinary child element
// from the same place.
bool AtBreakRecords(const MFS_TemplateStream* stream) {
    return MFS_StreamUnitAt(stream, 0) == '<' && MFS_StreamUnitAt(stream, 1) == 'F' &&
           MFS_StreamUnitAt(stream, 2) == '1';
}

// Consumes a character even when it does not match, so a false answer has to end the parse.
bool Expect(MFS_TemplateStream* stream, int32_t c) { return MFS_StreamGetChar(stream) == c; }

// Reads the break-record elements at the cursor ("<F1" is next), the
// nested ones included, into the stack's records.  Nesting is read in a
// loop, so a hostile depth costs no stack.
uint32_t ReadBreakRecords(MFS_VStackNode* v, MFS_TemplateStream* stream) {
    // An example of one element is "<F19xx64x20xAx>": 9 units are counted after the first x, the
    // width is 0x64 = 100, the character is 0x20, and row digit A marks rows 0 and 2.
    const MFS_ParseContext* context = MFS_StreamParseContext(stream);
    const uint16_t options = context ? context->stackOptions : 0;
    // Counts the rows parsed so far; digits for rows beyond them are read but not stored.
    const uint32_t rows = CountRows(&v->node);
    uint32_t depth = 0;
    for (;;) {
        MFS_StreamSkip(stream, 3);  // "<F1"
        const uint32_t n = MFS_TemplateReadHex(stream);
        if (!Expect(stream, 'x')) return kMFSParseSyntaxError;
        // The character after the counted part closes or nests the element.
        if (n > MFS_StreamRemaining(stream)) return kMFSParseSyntaxError;
        // Checks where the counted part ends before anything is stored: it must be followed by a
        // nested element or by the closing sign.
        const uint32_t after = MFS_StreamUnitAt(stream, n);
        if (after != '<' && after != '>') return kMFSParseSyntaxError;
        if (!Expect(stream, 'x')) return kMFSParseSyntaxError;
        const uint32_t width = MFS_TemplateReadHex(stream);
        // Width 0 stands for no wrapping in the node, so an element that carries records may not
        // have it.
        if (width == 0 || !Expect(stream, 'x')) return kMFSParseSyntaxError;
        const uint32_t c = MFS_TemplateReadHex(stream);
        // The value has to fit a 16-bit record, and 0 is refused because it would mark a real
        // boundary instead of a wrap.
        if (c == 0 || c > 0xFFFF || !Expect(stream, 'x')) return kMFSParseSyntaxError;
        // Ignored records are still read and checked in full, so the cursor ends up behind them
        // either way.
        const bool store = !(options & kStackIgnoreRecords);
        if (store) {
            if (!EnsureRecords(v, rows)) return kMFSParseOutOfMemory;
            if (v->breakCount < rows) {
                std::memset(v->breakRecords + v->breakCount, 0, (rows - v->breakCount) * sizeof(uint16_t));
                v->breakCount = rows;
            }
            // When stored widths are not kept, -1 asks the next measuring to derive the width from
            // the rows as they stand.
            v->wrapWidth = (options & kStackKeepWidths) ? INT_Saturate32(width) : -1;
        }
        // Each digit covers four rows with its highest bit first: A is 1010 in binary, so from row
        // 4 on it marks rows 4 and 6. An element holds one character; a stack with several kinds
        // of break needs nested elements, which fill in the same records.
        for (uint64_t row = 0;; row += 4) {
            const int32_t ch = MFS_StreamPeekChar(stream);
            if (ch == 'x') break;
            const int32_t digit = HexDigit(ch);
            if (digit < 0) return kMFSParseSyntaxError;
            MFS_StreamGetChar(stream);
            for (uint32_t k = 0; k < 4 && store; ++k)
                if ((digit & (8 >> k)) && row + k < rows) v->breakRecords[row + k] = static_cast<uint16_t>(c);
        }
        MFS_StreamGetChar(stream);  // the 'x' after the row digits
        if (!AtBreakRecords(stream)) break;
        ++depth;
    }
    // The nested elements all close together at the end, one closing sign for the outer element
    // and one for each level below it.
    for (uint32_t i = 0; i <= depth; ++i)
        if (!Expect(stream, '>')) return kMFSParseSyntaxError;
    return kMFSParseOK;
}

}  // namespace

// ---- Markup ------------------------------------------------------------------------------

uint32_t MFS_VStack_Parse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    *out = nullptr;
    // The node is linked to parent from the start. On an error the disposal below takes it out
    // again along with the children parsed so far.
    MFS_NodeStruct* n = MFS_NewNode(kind, parent, nullptr);
    if (!n) return kMFSParseOutOfMemory;
    MFS_VStackNode* v = AsStack(n);
    uint32_t status = kMFSParseOK;
    const int32_t letter = MFS_StreamPeekChar(stream);
    if (letter == 'L' || letter == 'C' || letter == 'R') {
        MFS_StreamGetChar(stream);
        v->alignment = letter == 'L' ? 0 : letter == 'C' ? 1 : 2;
    } else {
        // Without a known letter the stack is centred and the parse goes on with a warning. An
        // unknown letter is skipped, but an opening or closing sign or the end is left for the
        // code that expects it.
        v->alignment = 1;
        status = kMFSParseWarning;
        if (letter != '<' && letter != '>' && letter != 0) MFS_StreamGetChar(stream);
    }
    while (MFS_StreamPeekChar(stream) == '<') {
        uint32_t st = kMFSParseOK;
        if (AtBreakRecords(stream)) {
            st = ReadBreakRecords(v, stream);
        } else {
            MFS_NodeStruct* child = nullptr;
            st = MFS_ParseTemplateElement(&child, n, stream);
        }
        // Relies on the order of the status values: everything from kMFSParseOutOfMemory up ends
        // the parse, while a warning below it is remembered and the loop goes on.
        if (st >= kMFSParseOutOfMemory) {
            MFS_DisposeNode(n);
            return st;
        }
        if (st == kMFSParseWarning) status = kMFSParseWarning;
    }
    // Rows may follow the record element in the markup. This adds their entries and clears that of
    // the last row, which the digits may have marked.
    SyncRecords(v);
    *out = n;
    return status;
}

// Writes the letter that MFS_VStack_Parse reads back; alignment 0 and other unknown values are
// written as L.
int32_t MFS_VStack_WriteAttributes(MFS_NodeStruct* n, MFS_TemplateStream* stream) {
    const uint32_t a = AsStack(n)->alignment;
    return MFS_StreamPutChar(stream, a == 1 ? 'C' : a == 2 ? 'R' : 'L');
}

// ---- Layout and wrapping ------------------------------------------------------------------

Bool MFS_BreakRowAtWidth(MFS_NodeStruct* row, int32_t width, Bool latestBreak, const MFS_MeasuringContext* context,
                         MFS_NodeStruct** lineStart, MFS_NodeStruct** rest, UniChar* removedChar) {
    *lineStart = *rest = nullptr;
    // Both outputs and the removed character are cleared first, so a caller sees nulls and 0
    // whenever the answer is 0. On success the caller owns both parts and still has to deal with
    // row itself.
    if (removedChar) *removedChar = 0;
    if (!row || !context) return 0;
    // The break runs under a frame of its own, so a jump to it from deep inside breakLine ends in
    // this function and the caller's frames are not involved.
    MFS_RecoveryFrame frame{};
    MFS_LineBreakState state{};
    state.m = *context;
    state.remainingWidth = width;
    state.opacity = 1.0f;
    state.latestBreak = latestBreak;
    state.frame = &frame;
    BreakRun run{row, &state, 0};
    const uint32_t outcome = MFS_RunRecoveryFrame(&frame, BreakBody, &run);
    // A break counts only when the body finished, reported success and left both parts. Otherwise
    // whatever part was made is disposed; MFS_DisposeNode accepts null for the other.
    if (outcome != kMFSFrameFinished || !run.broke || !state.lineStart || !state.rest) {
        MFS_DisposeNode(state.lineStart);
        MFS_DisposeNode(state.rest);
        return 0;
    }
    *lineStart = MFS_Reintegrate(state.lineStart, &context->runningStyle);
    *rest = MFS_Reintegrate(state.rest, &context->runningStyle);
    if (removedChar) *removedChar = state.removedChar;
    return 1;
}

// Goes down the rows once, holding the previous row p against the current row r: it first fills p
// up from r across a wrapped boundary, then breaks r if it is too wide. i is the index of r, so
// the boundary between the two is record i - 1.
void MFS_VStack_WrapRows(MFS_VStackNode* v, MFS_MeasuringContext* context) {
    MFS_NodeStruct* stack = &v->node;
    for (int32_t restarts = 0; restarts <= kMaxWrapRestarts; ++restarts) {
        SyncRecords(v);
        const int32_t W = v->wrapWidth;
        // Widths 0 and -1 mean that there is nothing to wrap against yet.
        if (W < 1) return;
        bool restart = false;
        MFS_NodeStruct* p = nullptr;
        bool pChanged = false;
        uint32_t i = 0;
        for (MFS_NodeStruct* r = stack->s.firstChild; r;) {
            bool rChanged = r->s.metricsStatus != kMFSMetricsClean;
            if (rChanged) MFS_MeasureNode(r, context);
            // If neither row changed, the boundary between them still holds, so clean parts of the
            // stack are passed over. This is why a change of width must mark all the rows dirty.
            if (!pChanged && !rChanged) {
                p = r;
                r = r->s.nextSibling;
                ++i;
                continue;
            }
            if (p) {
                // Pull up whole rows while they fit after p.
                uint16_t b = Record(v, i - 1);
                // Only a boundary made by wrapping may be undone; b == 0 keeps the rows apart
                // however short they are.
                while (r && b != 0) {
                    // Adds the character that the wrap took out, because joining puts it back. A
                    // row must stay below W: with W 100, widths 40 + 5 + 54 = 99 join, and 40 + 5
                    // + 55 = 100 do not.
                    const int64_t need = int64_t{p->m.nativePixelWidth} + RecordWidth(p, b, context) + r->m.nativePixelWidth;
                    if (need >= W) break;
                    MFS_NodeStruct* next = r->s.nextSibling;
                    MFS_NodeStruct* joined = AppendToRow(p, b, r, context);
                    if (!joined) break;
                    // p has swallowed r, so the boundary is gone and the following row now has
                    // index i. That is why i is not advanced here.
                    RemoveRecord(v, i - 1);
                    p = joined;
                    pChanged = true;
                    r = next;
                    if (r) {
                        rChanged = r->s.metricsStatus != kMFSMetricsClean;
                        if (rChanged) MFS_MeasureNode(r, context);
                    }
                    b = r ? Record(v, i - 1) : 0;
                }
                // The last row was pulled up, so no row is left to break and the pass is over.
                if (!r) break;
                // Fill up: the start of r that fits after p moves up.
                if (b != 0) {
                    // What is left on p's line after the removed character is put back; the front
                    // of r is broken off to fit into it.
                    const int64_t remaining = int64_t{W} - p->m.nativePixelWidth - RecordWidth(p, b, context);
                    MFS_NodeStruct *head = nullptr, *tail = nullptr;
                    UniChar removed = 0;
                    if (remaining > 0 && MFS_BreakRowAtWidth(r, INT_Saturate32(remaining), 1, context, &head, &tail, &removed)) {
                        MFS_NodeStruct* joined = AppendToRow(p, b, head, context);
                        if (joined) {
                            p = joined;
                            ReplaceRow(stack, r, tail);
                            r = tail;
                            MFS_MeasureNode(r, context);
                            // The boundary is still there but lies further on, so the record takes
                            // the character removed at the new place, or 1 if none was.
                            SetRecord(v, i - 1, removed ? removed : 1);
                            pChanged = rChanged = true;
                        } else {
                            // p could not take the head, so both new parts are dropped and r,
                            // which is still linked, stays as it was.
                            MFS_DisposeNode(head);
                            MFS_DisposeNode(tail);
                        }
                    }
                }
            }
            // Break down a row that is too wide.
            if (r->m.nativePixelWidth >= W) {
                MFS_NodeStruct *head = nullptr, *tail = nullptr;
                UniChar removed = 0;
                // If asking for the latest break gives none, a second call asks with latestBreak
                // 0. Only when both fail does the row stay too wide and reach the wrapMode test
                // below.
                if (MFS_BreakRowAtWidth(r, W, 1, context, &head, &tail, &removed) ||
                    MFS_BreakRowAtWidth(r, W, 0, context, &head, &tail, &removed)) {
                    MFS_NodeStruct* next = r->s.nextSibling;
                    const uint16_t after = Record(v, i);
                    const uint16_t record = removed ? removed : 1;
                    bool placed = false;
                    if (next && after != 0) {
                        // A soft boundary follows: the rest goes to the front of the next row.
                        MFS_NodeStruct* front = MFS_NewNode(kMFSRow, nullptr, nullptr);
                        // The boundary after r disappears here, so the character it had removed
                        // must return as text between the rest of r and the next row.
                        MFS_NodeStruct* text = front && after >= 2 ? NewCharText(after) : nullptr;
                        if (front && (after < 2 || text)) {
                            // front takes next's place in the stack and then holds the rest, the
                            // character and next in that order. The number of rows does not
                            // change, so record i is overwritten and not inserted.
                            MFS_ReplaceChild(stack, next, front);
                            MFS_AppendChild(front, tail);
                            if (text) MFS_AppendChild(front, text);
                            MFS_AppendChild(front, next);
                            MFS_MarkDirty(next);
                            MFS_InvalidateLayout(next);
                            MFS_NodeStruct* settled = MFS_Reintegrate(front, &context->runningStyle);
                            // Marked dirty so that the next round measures the longer row and
                            // breaks it in its turn, which passes the overflow on down the
                            // paragraph.
                            MFS_MarkDirty(settled);
                            ReplaceRow(stack, r, head);
                            SetRecord(v, i, record);
                            placed = true;
                        } else {
                            // The character could not be made. front is still empty and unlinked,
                            // and the rest gets a row of its own below.
                            MFS_DisposeNode(front);
                        }
                    }
                    // At a real boundary the rest must not flow into the next row, so it becomes a
                    // new row. Room for its record comes first, keeping rows and records in step.
                    if (!placed && RoomForRow(v)) {
                        ReplaceRow(stack, r, head);
                        InsertRowAfter(stack, head, tail);
                        // The new wrap goes in at i, and r's old record moves up to stand after
                        // the rest.
                        InsertRecord(v, i, record);
                        placed = true;
                    }
                    if (placed) {
                        // Going on with the head lets the loop step to the rest next, which is
                        // broken again if it is still too wide.
                        r = head;
                        MFS_MeasureNode(r, context);
                        rChanged = true;
                    } else {
                        MFS_DisposeNode(head);
                        MFS_DisposeNode(tail);
                    }
                }
            }
            if (r->m.nativePixelWidth >= W && v->wrapMode == 1) {
                // The row cannot be broken any further, so mode 1 widens the wrap to fit it: with
                // W 80 and a row of 120 the new width is 121. In other modes the row sticks out.
                // Each restart raises the width, as the row was at least W wide.
                v->wrapWidth = INT_Saturate32(int64_t{r->m.nativePixelWidth} + 1);
                // Rows settled under the old width may now hold more, and the pass skips clean
                // pairs, so all are marked for the new start.
                for (MFS_NodeStruct* row = stack->s.firstChild; row; row = row->s.nextSibling) MFS_MarkDirty(row);
                restart = true;
                break;
            }
            p = r;
            pChanged = rChanged;
            r = r->s.nextSibling;
            ++i;
        }
        if (!restart) return;
    }
}

// Wraps or measures the rows first, then builds the stack's metrics from them, and last places
// each row. Answers whether the metrics changed.
Bool MFS_VStack_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context) {
    MFS_VStackNode* v = AsStack(n);
    int64_t w0 = 0;
    if (gWrappingEnabled && v->wrapWidth >= 1) {
        MFS_VStack_WrapRows(v, context);
        // A wrapping stack is at least as wide as its wrap width, even when all its rows are
        // shorter, so alignment refers to the full column.
        w0 = v->wrapWidth;
    } else {
        for (MFS_NodeStruct* r = n->s.firstChild; r; r = r->s.nextSibling)
            if (r->s.metricsStatus != kMFSMetricsClean) MFS_MeasureNode(r, context);
    }
    MFS_NodeMetrics m{};
    // Read after wrapping, since that may have replaced the first row by another node.
    MFS_NodeStruct* first = n->s.firstChild;
    if (first) {
        MFS_NodeStruct* widest = first;
        int64_t height = 0, tokens = 0;
        uint32_t rows = 0;
        for (MFS_NodeStruct* r = first; r; r = r->s.nextSibling, ++rows) {
            if (r->m.nativePixelWidth > widest->m.nativePixelWidth) widest = r;
            height += int64_t{r->m.pixelEffectiveAscent} + r->m.pixelDescent;
            tokens += r->m.numTokens;
        }
        // The stack stands on the first row's baseline, and all the rest counts as descent. Rows
        // with ascent and descent 10, 3 and 12, 4 are 29 high in all, so the stack has ascent 10
        // and descent 19.
        m.pixelNativeAscent = m.pixelEffectiveAscent = first->m.pixelEffectiveAscent;
        m.nativePixelWidth = INT_Saturate32(w0 > widest->m.nativePixelWidth ? w0 : widest->m.nativePixelWidth);
        m.extraPixelWidthIfRightmost = widest->m.extraPixelWidthIfRightmost;
        m.pixelDescent = INT_Saturate32(height - first->m.pixelEffectiveAscent);
        m.numTokens = INT_Saturate32(tokens + rows - 1);
    } else {
        m.nativePixelWidth = INT_Saturate32(w0);
    }
    // Width -1 asks for a width taken from the rows. One is added because a row must stay below
    // the wrap width, so the widest row just fits and no break moves.
    if (v->wrapWidth == -1 && gWrappingEnabled) v->wrapWidth = INT_Saturate32(int64_t{m.nativePixelWidth} + 1);
    int64_t above = 0;
    for (MFS_NodeStruct* r = first; r; r = r->s.nextSibling) {
        // The distance from the first baseline: with rows 10, 3 and 12, 4 the second lies at 13 +
        // 12 - 10 = 15. The first row gets 0.
        const int64_t y = above + r->m.pixelEffectiveAscent - first->m.pixelEffectiveAscent;
        const int64_t room = int64_t{m.nativePixelWidth} - r->m.nativePixelWidth;
        // Alignment 2 puts all the spare width to the left of the row, 1 puts half of it there,
        // and other values leave the row at the left edge.
        const int64_t x = v->alignment == 2 ? room : v->alignment == 1 ? room / 2 : 0;
        r->p.originInParent = INT_Point{INT_Saturate16(y), INT_Saturate16(x)};
        above += int64_t{r->m.pixelEffectiveAscent} + r->m.pixelDescent;
    }
    if (!MFS_MetricsDiffer(&n->m, &m)) {
        // The native ascent is stored even when the comparison finds no difference, while the
        // answer still tells the caller that nothing changed.
        n->m.pixelNativeAscent = m.pixelNativeAscent;
        return 0;
    }
    n->m = m;
    return 1;
}

// ---- Walk, hit test, reintegration, plain text ----------------------------------------

void MFS_VStack_Walk(MFS_NodeStruct* n, MFS_WalkState* state) {
    MFS_VStackNode* v = AsStack(n);
    // These three are kept because a visit sees the state with the row's own origin and token
    // position, and mode 6 moves the holder.
    const INT_Point origin = state->context.origin;
    const int32_t base = state->tokenCounter;
    MFS_NodeStruct* const savedHolder = state->holder;
    Collector collector{nullptr, nullptr};
    if (state->mode == kMFSWalkCollectRange) collector = StartCollector(v, state);
    // Records are addressed by pos during the walk, so they must match the rows before the first
    // edit.
    SyncRecords(v);

    // c is the token position of the row at hand. With rows of 3 and 2 tokens from 0 on, the first
    // covers 0 to 2, its boundary is token 3, and the second starts at 4.
    int64_t c = base;
    uint32_t pos = 0;
    MFS_NodeStruct* last = nullptr;      // the stack's child before the row at hand
    MFS_NodeStruct* joinedInto = nullptr;  // mode 6: the row the previous boundary joined
    for (MFS_NodeStruct* row = n->s.firstChild; row;) {
        if (c > state->rangeEnd) break;
        const int32_t nonEmpty = state->rangeEnd != state->rangeStart ? 1 : 0;
        MFS_NodeStruct* next = joinedInto ? joinedInto->s.nextSibling : row->s.nextSibling;
        const int64_t tokens = row->m.numTokens;
        // A non-empty range has to overlap the row; an empty one, a caret, has to lie before the
        // row's last position. A caret right at the end of a row falls on its boundary token and
        // is dealt with further down.
        if (c + tokens > state->rangeStart && c + nonEmpty <= state->rangeEnd) {
            const INT_Point rowOrigin = joinedInto ? joinedInto->p.originInParent : row->p.originInParent;
            state->context.origin = INT_Point{INT_Saturate16(int64_t{origin.y} + rowOrigin.y),
                                              INT_Saturate16(int64_t{origin.x} + rowOrigin.x)};
            state->tokenCounter = INT_Saturate32(c);
            state->visit(row, state);
            state->context.origin = origin;
            state->tokenCounter = base;
            if (state->mode == kMFSWalkSplitLine && !joinedInto) {
                SplitRowInPlace(v, row, pos, INT_Saturate32(c), state);
                return;  // only without an armed frame
            }
        }
        // The visit may have replaced or removed the row, so what stands in its place is read
        // again from the unchanged child before it.
        MFS_NodeStruct* cur = joinedInto ? joinedInto : (last ? last->s.nextSibling : n->s.firstChild);
        joinedInto = nullptr;
        if (cur == next) {
            // The visit removed the row and its boundary with it.
            if (v->wrapWidth != 0) RemoveRecord(v, pos);
            // Counting goes on with the tokens the row had before the visit, because the range is
            // given in positions from before the removal. last and pos stay, as the next row has
            // moved up.
            c += tokens + 1;
            row = next;
            continue;
        }
        const int64_t b = c + tokens;  // the boundary token after the row
        // The last row has no boundary after it. A caret matches the boundary exactly, while a
        // longer range must reach beyond it.
        const bool inRange = next && state->rangeStart <= b &&
                             (b < state->rangeEnd || (state->rangeStart == state->rangeEnd && b == state->rangeEnd));
        if (inRange) {
            const INT_Point o = INT_Point{INT_Saturate16(int64_t{origin.y} + cur->p.originInParent.y),
                                          INT_Saturate16(int64_t{origin.x} + cur->p.originInParent.x)};
            switch (state->mode) {
                case kMFSWalkCaretLine: {
                    // The caret on a boundary stands at the right end of the row before it, as
                    // high as that row.
                    const INT_Coord x = INT_Saturate16(int64_t{o.x} + cur->m.nativePixelWidth);
                    if (state->caretTop)
                        *state->caretTop = INT_Point{INT_Saturate16(int64_t{o.y} - cur->m.pixelEffectiveAscent), x};
                    if (state->caretBottom)
                        *state->caretBottom = INT_Point{INT_Saturate16(int64_t{o.y} + cur->m.pixelDescent), x};
                    Finish(state, kMFSFrameDone);
                    return;
                }
                case kMFSWalkSplitAtIndex:
                    // An index on the boundary moves to the start of the next row, so that row and
                    // not the end of this one is searched.
                    if (state->rangeStart == b) state->rangeStart = state->rangeEnd = INT_Saturate32(b + 1);
                    break;
                // Removing the boundary joins the two rows. The joined row is made first, so
                // running out of memory leaves both rows standing and only sets failed.
                case kMFSWalkCollectRange: {
                    MFS_NodeStruct* joined = MFS_NewNode(kMFSRow, nullptr, nullptr);
                    if (!joined) {
                        state->failed = 1;
                        break;
                    }
                    // Read before RemoveRecord below, because the collector has to know which kind
                    // of boundary was taken out.
                    const uint16_t record = v->wrapWidth != 0 ? Record(v, pos) : 0;
                    MFS_NodeStruct* following = next->s.nextSibling;
                    MFS_WrapNode(cur, joined);
                    MFS_ReplaceChild(n, next, nullptr);
                    MFS_AppendChild(joined, next);
                    MFS_InvalidateLayout(next);
                    MFS_MarkDirty(next);
                    if (v->wrapWidth != 0) RemoveRecord(v, pos);
                    if (collector.stack) {
                        // A wrapped boundary is no line break in the text, so only its character
                        // is collected, if it had one. A real boundary opens a new row in the
                        // collector, and later removals go there.
                        if (record != 0) {
                            if (record >= 2) {
                                if (MFS_NodeStruct* t = NewCharText(record))
                                    MFS_AppendChild(collector.row, t);
                                else
                                    state->failed = 1;
                            }
                        } else if (MFS_NodeStruct* r = MFS_NewNode(kMFSRow, collector.stack, nullptr)) {
                            collector.row = r;
                            state->holder = r;
                        } else {
                            state->failed = 1;
                        }
                    }
                    (void)following;
                    // next now sits inside the joined row. The coming round visits it there, but
                    // takes its successor and its place in the stack from the joined row; last and
                    // pos stay because the row count fell by one.
                    joinedInto = joined;
                    c = b + 1;
                    row = next;
                    continue;  // the next row is visited inside the joined row
                }
                case kMFSWalkInsert:
                    // Something inserted on a boundary belongs to the row that ends there, so it
                    // goes beside a leaf of cur and not into next.
                    Finish(state, MFS_InsertBesideLeaf(state->tree, cur, 0) ? kMFSFrameDone : kMFSFrameFailed);
                    return;
                case kMFSWalkSplitLine: {
                    // Splitting at the end of a row adds an empty row after it. Room for the
                    // record and the node itself are both secured before the stack is touched.
                    MFS_NodeStruct* empty = RoomForRow(v) ? MFS_NewNode(kMFSEmpty, nullptr, nullptr) : nullptr;
                    if (!empty) {
                        Finish(state, kMFSFrameFailed);
                        return;
                    }
                    InsertRowAfter(n, cur, empty);
                    // The boundary before the empty row is a real one, and cur's former record
                    // moves behind the empty row: [32, 0] becomes [0, 32, 0].
                    InsertRecord(v, pos, 0);
                    MFS_MarkDirty(n);
                    state->failed = 0;
                    Finish(state, kMFSFrameDone);
                    return;
                }
                case kMFSWalkRangeStyle:
                    MFS_StyleAtNodeEdge(cur, 1, state);
                    // next counts only when the range goes on past the boundary token; a range
                    // that ends with it asks cur alone.
                    if (state->rangeEnd > b) MFS_StyleAtNodeEdge(next, 0, state);
                    break;
                default:
                    break;
            }
        }
        last = cur;
        ++pos;
        c = b + 1;
        row = next;
    }
    state->tokenCounter = base;
    state->holder = savedHolder;
    // Comes after the holder has been put back, because the collector's stack, with the row the
    // holder pointed to, may be disposed here.
    FinishCollector(&collector, state);
}

int32_t MFS_VStack_HitTest(MFS_NodeStruct** node, MFS_RenderingContext* context, INT_Point point, Bool* after) {
    MFS_NodeStruct* n = *node;
    MFS_NodeStruct* row = n->s.firstChild;
    while (row && int64_t{row->p.originInParent.y} + row->m.pixelDescent < point.y) row = row->s.nextSibling;
    // Below the last row the hit is the end of the whole stack, and node stays the stack itself.
    if (!row) {
        *after = 1;
        return n->m.numTokens;
    }
    // The unclamped distance is kept for the end of the function, where it tells whether the point
    // lay beside the row.
    const int64_t rx = int64_t{point.x} - row->p.originInParent.x;
    int64_t x = rx;
    int64_t y = int64_t{point.y} - row->p.originInParent.y;
    // The point is moved to the nearest place inside the row, so the row's own hit test works with
    // a position it covers.
    if (x > row->m.nativePixelWidth) x = row->m.nativePixelWidth;
    if (x < 0) x = 0;
    if (y > row->m.pixelDescent) y = row->m.pixelDescent;
    if (y < -int64_t{row->m.pixelEffectiveAscent}) y = -int64_t{row->m.pixelEffectiveAscent};
    // The row gets a copy of the context with its own origin; the caller's context is not changed.
    MFS_RenderingContext inner = *context;
    inner.origin = INT_Point{INT_Saturate16(int64_t{context->origin.y} + row->p.originInParent.y),
                             INT_Saturate16(int64_t{context->origin.x} + row->p.originInParent.x)};
    *node = row;
    int32_t index = 0;
    const MFS_NodeKindTable* kind = MFS_KindOf(row);
    if (kind->hitTest) {
        index = kind->hitTest(node, &inner, INT_Point{INT_Saturate16(y), INT_Saturate16(x)}, after);
    } else {
        *after = x > row->m.nativePixelWidth / 2;
        index = *after ? row->m.numTokens : 0;
    }
    // A row without tokens has no right side for a caret to stand on, so a point to the right of
    // it does not set after.
    const bool emptyRow = row->m.numTokens == 0 || row->s.type == kMFSEmpty;
    if (rx < 0) *after = 0;
    if (rx > row->m.nativePixelWidth && !emptyRow) *after = 1;
    return index;
}

MFS_NodeStruct* MFS_VStack_Reintegrate(MFS_NodeStruct* n, const MFS_Style*) {
    MFS_VStackNode* v = AsStack(n);
    MFS_NodeStruct* only = n->s.firstChild;
    // A single row needs no stack around it, but one that wraps is kept because its width and
    // later breaks depend on it.
    if (only && !only->s.nextSibling && v->wrapWidth == 0) {
        // Moves the row into the stack's place and frees the stack, so neither n nor v may be used
        // after this call.
        MFS_UnwrapNode(n);
        only->s.needsReintegration = 1;
        return only;
    }
    MFS_NodeStruct* hoisted = MFS_HoistCommonStyle(n);
    // When another node comes back it now stands for the stack, and the steps below, which work on
    // v, must not run.
    if (hoisted != n) return hoisted;
    SyncRecords(v);
    if (FlattenInnerStacks(v)) {
        MFS_MarkDirty(n);
        // Flattening takes out one level at a time; the flag brings the stack back here for stacks
        // nested deeper.
        n->s.needsReintegration = 1;
    }
    return n;
}

int32_t MFS_VStack_PlainTextLines(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options,
                                  Bool singleLine) {
    const MFS_VStackNode* v = AsStack(n);
    int64_t count = 0;
    uint32_t i = 0;
    for (MFS_NodeStruct* r = n->s.firstChild; r; r = r->s.nextSibling, ++i) {
        if (i > 0) {
            // The row before the separator owns the boundary, hence i - 1.
            const uint16_t record = v->wrapWidth != 0 ? Record(v, i - 1) : 0;
            UniChar separator = singleLine ? ' ' : 13;
            // A wrapped boundary writes the character it had removed: 45 gives a hyphen. Wraps
            // that removed nothing and characters from 256 up give a space, so wrapping does not
            // show as a line end in the text.
            if (record >= 2) separator = record >= 256 ? ' ' : record;
            else if (record == 1) separator = ' ';
            count += PutChar(cursor, separator);
        }
        const MFS_NodeKindTable* kind = MFS_KindOf(r);
        if (kind->plainText) count += kind->plainText(r, cursor, options);
    }
    return INT_Saturate32(count);
}

// ---- The stack's interfaces -------------------------------------------------------------

uint16_t MFS_VStack_BreakRecord(const MFS_VStackNode* stack, uint32_t row) { return stack ? Record(stack, row) : 0; }

int32_t MFS_VStack_RowCount(const MFS_NodeStruct* stack) {
    return stack ? static_cast<int32_t>(CountRows(stack)) : 0;
}

// Answers the former setting so that a caller can put it back. No stack is marked dirty, so clean
// layouts stay until something else has them measured again.
Bool MFS_SetWrappingEnabled(Bool on) {
    const Bool previous = gWrappingEnabled;
    gWrappingEnabled = on ? 1 : 0;
    return previous;
}

// Looks only through style nodes at the top, following first children; a stack inside a row or
// another kind is not found and gives null.
MFS_VStackNode* MFS_VStack_TopStack(MFS_NodeStruct* tree) {
    while (tree && tree->s.type == kMFSStyleNode) tree = tree->s.firstChild;
    return tree && tree->s.type == kMFSVStack ? AsStack(tree) : nullptr;
}

void MFS_VStack_SetColumns(MFS_NodeStruct** tree, int32_t wrapWidth, uint32_t wrapMode) {
    if (!tree || !*tree) return;
    MFS_VStackNode* v = MFS_VStack_TopStack(*tree);
    if (!v) {
        // A tree without a top stack becomes the single row of a new one. Wrapping keeps its place
        // under a parent, and the caller's root pointer moves to the stack.
        MFS_NodeStruct* stack = MFS_NewNode(kMFSVStack, nullptr, nullptr);
        if (!stack) return;
        MFS_NodeStruct* old = *tree;
        if (old->s.parent)
            MFS_WrapNode(old, stack);
        else
            MFS_AppendChild(stack, old);
        MFS_MarkDirty(old);
        *tree = stack;
        v = AsStack(stack);
    }
    if (v->wrapWidth == wrapWidth && v->wrapMode == wrapMode) return;
    if (wrapWidth == 0) {
        // Without records the rows stay where wrapping put them and their boundaries count as real
        // ones from now on; MFS_VStack_JoinWrappedRows is the way to take the breaks back.
        FreeRecords(v);
    } else if (v->wrapWidth == 0) {
        const uint32_t rows = CountRows(&v->node);
        // Without records the stack cannot wrap: it stays as it was.
        if (!EnsureRecords(v, rows)) return;
        // Rows that stood here before wrapping began are separated by real boundaries, so all the
        // entries start at 0.
        std::memset(v->breakRecords, 0, v->breakCapacity * sizeof(uint16_t));
        v->breakCount = rows;
    }
    v->wrapWidth = wrapWidth;
    v->wrapMode = wrapMode;
    // Wrapping skips pairs of clean rows, so without this a new width would leave the old breaks
    // standing.
    for (MFS_NodeStruct* r = v->node.s.firstChild; r; r = r->s.nextSibling) MFS_MarkDirty(r);
    MFS_MarkDirty(&v->node);
}

void MFS_VStack_GetInfo(MFS_NodeStruct* tree, int32_t* wrapWidth, int32_t* rows, MFS_VStackNode** stack,
                        uint32_t* alignment) {
    // A tree without a top stack is reported as one row with no wrapping and alignment 0. Each
    // output may be null when it is not wanted.
    MFS_VStackNode* v = MFS_VStack_TopStack(tree);
    if (wrapWidth) *wrapWidth = v ? v->wrapWidth : 0;
    if (rows) *rows = v ? static_cast<int32_t>(CountRows(&v->node)) : 1;
    if (stack) *stack = v;
    if (alignment) *alignment = v ? v->alignment : 0;
}

void MFS_VStack_SetAlignment(MFS_NodeStruct* stack, uint32_t alignment) {
    if (!stack || stack->s.type != kMFSVStack) return;
    MFS_VStackNode* v = AsStack(stack);
    if (v->alignment == alignment) return;
    v->alignment = alignment;
    MFS_MarkDirty(stack);
}

// Narrows a wrapping stack to what its rows need and answers how far its left edge moves,
// depending on alignment, so that a caller can keep the text in place.
int32_t MFS_VStack_ShrinkWrapWidth(MFS_NodeStruct* tree, MFS_RenderingContext* context, Bool keepSingleRow) {
    if (!tree || !context) return 0;
    if (tree->s.metricsStatus != kMFSMetricsClean) MFS_Measure(tree, context);
    MFS_VStackNode* v = MFS_VStack_TopStack(tree);
    if (!v || v->wrapWidth == 0) return 0;
    // A width of -1 is not a real measure yet, so the measured width of the node stands in for it.
    auto width = [](const MFS_VStackNode* s) -> int64_t {
        return s->wrapWidth > 0 ? s->wrapWidth : s->node.m.nativePixelWidth;
    };
    const int64_t before = width(v);
    if (CountRows(&v->node) > 1 || !keepSingleRow) {
        // With -1 measuring does not wrap, so the present breaks stay, and the width becomes that
        // of the widest row plus one.
        v->wrapWidth = -1;
        v->wrapMode = 1;
    } else {
        // One row that is to stay as it is needs no wrapping at all, so the stack goes back to a
        // plain one.
        FreeRecords(v);
        v->wrapWidth = 0;
        v->wrapMode = 0;
    }
    MFS_MarkDirty(&v->node);
    MFS_Measure(tree, context);
    // For example, 200 before and a widest row of 149 give a new width of 150 and a shift of 50:
    // right alignment answers 50, centred 25 and left 0.
    const int64_t shift = before - width(v);
    if (v->alignment == 2) return INT_Saturate32(shift);
    if (v->alignment == 1) return INT_Saturate32(shift / 2);
    return 0;
}

Bool MFS_VStack_Wrap(MFS_NodeStruct** tree, MFS_WalkState* state, uint32_t alignment) {
    if (!tree || !*tree || !state) return 0;
    MFS_NodeStruct* madeLeft = nullptr;
    MFS_NodeStruct* madeRight = nullptr;
    // Three cases: no part is given and the whole tree is split, one is given and an empty node
    // stands in for the other, or both are given. The made pointers note what was created here, so
    // a later failure disposes nothing of the caller's.
    if (!state->leftPart && !state->rightPart) {
        if (!MFS_SplitWholeNode(*tree, state, 1)) return 0;
        madeLeft = state->leftPart;
        madeRight = state->rightPart;
    } else if (!state->leftPart || !state->rightPart) {
        MFS_NodeStruct* empty = MFS_NewNode(kMFSEmpty, nullptr, nullptr);
        if (!empty) return 0;
        (state->leftPart ? state->rightPart : state->leftPart) = empty;
        (state->leftPart == empty ? madeLeft : madeRight) = empty;
    }
    // The last allocation comes before the tree is touched, so a failure leaves it intact.
    MFS_NodeStruct* stack = MFS_NewNode(kMFSVStack, nullptr, nullptr);
    if (!stack) {
        // Give back only what was made here.
        if (madeLeft) {
            MFS_DisposeNode(madeLeft);
            state->leftPart = nullptr;
        }
        if (madeRight) {
            MFS_DisposeNode(madeRight);
            state->rightPart = nullptr;
        }
        return 0;
    }
    AsStack(stack)->alignment = alignment;
    MFS_NodeStruct* old = *tree;
    // The stack takes the old tree's place before that tree is freed with everything below it. The
    // two parts must therefore already be separate from it.
    if (old->s.parent) MFS_ReplaceChild(old->s.parent, old, stack);
    MFS_DisposeNode(old);
    MFS_AppendChild(stack, state->leftPart);
    MFS_AppendChild(stack, state->rightPart);
    MFS_MarkDirty(state->leftPart);
    MFS_MarkDirty(state->rightPart);
    MFS_InvalidateLayout(state->leftPart);
    MFS_InvalidateLayout(state->rightPart);
    // The stack owns both parts now, and the state must not hand them out again.
    state->leftPart = state->rightPart = nullptr;
    state->failed = 0;
    *tree = stack;
    return 1;
}

// Undoes wrapping: rows separated by a wrap are joined again with the removed character between
// them, and real boundaries stay. With records [32, 0, 0] the first two rows join around a space
// and the third stays apart.
void MFS_VStack_JoinWrappedRows(MFS_NodeStruct** tree) {
    if (!tree || !*tree) return;
    MFS_VStackNode* v = MFS_VStack_TopStack(*tree);
    if (!v || v->wrapWidth == 0) return;
    SyncRecords(v);
    MFS_NodeStruct* stack = &v->node;
    uint32_t i = 0;
    for (MFS_NodeStruct* r = stack->s.firstChild; r && r->s.nextSibling;) {
        const uint16_t record = Record(v, i);
        if (record == 0) {
            r = r->s.nextSibling;
            ++i;
            continue;
        }
        MFS_NodeStruct* next = r->s.nextSibling;
        MFS_NodeStruct* text = record >= 2 ? NewCharText(record) : nullptr;
        // A row is made only if the text is there or not needed, so all allocations are done
        // before next is moved.
        MFS_NodeStruct* row = (record < 2 || text) ? AsRow(r) : nullptr;
        if (!row) {  // out of memory: this boundary stays a row boundary
            MFS_DisposeNode(text);
            r = next;
            ++i;
            continue;
        }
        if (text) MFS_AppendChild(row, text);
        MFS_ReplaceChild(stack, next, nullptr);
        MFS_AppendChild(row, next);
        MFS_MarkDirty(next);
        MFS_MarkDirty(row);
        MFS_InvalidateLayout(next);
        // The record goes with the boundary, and i stays because the joined row keeps its index.
        RemoveRecord(v, i);
        r = row;  // the joined row may join the next one too
    }
    // The records are dropped only after the loop, which reads them. Reintegration may then
    // dissolve a stack left with one row, so the caller must go on with the new *tree.
    FreeRecords(v);
    v->wrapWidth = 0;
    MFS_MarkDirty(stack);
    MFS_InvalidateLayout(stack);
    *tree = MFS_Reintegrate(*tree, nullptr);
}

// Works on copies of the rows, so that running out of memory at any point costs only the
// unfinished row and leaves the stack untouched.
Bool MFS_VStack_FlattenToRow(MFS_NodeStruct** stackRef) {
    if (!stackRef || !*stackRef || (*stackRef)->s.type != kMFSVStack) return 0;
    MFS_NodeStruct* stack = *stackRef;
    MFS_VStackNode* v = AsStack(stack);
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    if (!row) return 0;
    uint32_t i = 0;
    for (MFS_NodeStruct* r = stack->s.firstChild; r; r = r->s.nextSibling, ++i) {
        // Characters removed by wrapping come back between the copies, while a real boundary
        // leaves no trace in the row.
        if (i > 0 && v->wrapWidth != 0) {
            const uint16_t record = Record(v, i - 1);
            if (record >= 2) {
                MFS_NodeStruct* text = NewCharText(record);
                if (!text) {
                    MFS_DisposeNode(row);
                    return 0;
                }
                MFS_AppendChild(row, text);
            }
        }
        MFS_NodeStruct* copy = MFS_CopyTree(r);
        if (!copy) {
            MFS_DisposeNode(row);
            return 0;
        }
        MFS_AppendChild(row, copy);
    }
    // From here on nothing can fail: the finished row takes the stack's place, and the stack is
    // freed with its original rows.
    if (stack->s.parent) MFS_ReplaceChild(stack->s.parent, stack, row);
    MFS_DisposeNode(stack);
    MFS_InvalidateLayout(row);
    *stackRef = row;
    return 1;
}

// Only procedures are set here; size, flags, tag and measuresOwnChildren come from the default
// table. This has to run before the first stack is made, and again after MFS_ResetNodeKinds,
// because without the init slot a new stack would start with wrapMode 0.
void MFS_RegisterStackKind() {
    MFS_NodeKindTable stack{};
    stack.edgeAscent = StackEdgeAscent;
    stack.measure = MFS_VStack_Measure;
    stack.draw = MFS_Container_Draw;
    stack.init = StackInit;
    stack.dispose = StackDispose;
    stack.walk = MFS_VStack_Walk;
    stack.hitTest = MFS_VStack_HitTest;
    stack.childTokenOffset = StackChildTokenOffset;
    stack.reintegrate = MFS_VStack_Reintegrate;
    stack.parse = MFS_VStack_Parse;
    stack.writeAttributes = MFS_VStack_WriteAttributes;
    stack.plainText = StackPlainText;
    stack.copy = StackCopy;
    stack.needsParentheses = StackNeedsParentheses;
    stack.breakLine = StackBreakLine;
    stack.recountTokens = StackRecount;
    MFS_RegisterNodeKind(kMFSVStack, &stack);
}
