// Text runs (kind 7), empty nodes (13) and skipped-markup nodes (16): the
// text rows of the kind table, the leaf defaults the other leaves share, word
// ranges, plain text, and the registration of all leaf kinds.
//
// A text node's buffer holds length units and a terminator in capacity =
// length + 17 units when (re)allocated, so typing appends without a new
// allocation for a while.  Token i of a text is the caret position before
// unit i; positions between the two units of a surrogate pair are never
// used: they snap to the start of the pair.
#include <cstring>

#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/mfs/mfs_kinds.h"
#include "platform/gctx.h"
#include "platform/mfsos.h"
#include "platform/textenc.h"

namespace {

constexpr UniChar kSpace = 32;
constexpr UniChar kEnDash = 0x2013;
// One of these in a text makes MFS_TextNode_NeedsParentheses say yes; the space is one of them.
constexpr char kOperatorCharacters[] = " +-/*<>!";

// Relies on the node being the first member of MFS_TextNode, and is meaningful only for nodes that
// are laid out as texts.
MFS_TextNode* TextOf(MFS_NodeStruct* n) { return reinterpret_cast<MFS_TextNode*>(n); }
const MFS_TextNode* TextOf(const MFS_NodeStruct* n) { return reinterpret_cast<const MFS_TextNode*>(n); }

bool IsHighSurrogate(UniChar u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(UniChar u) { return u >= 0xDC00 && u <= 0xDFFF; }

// i, or the start of the surrogate pair that i would cut.
int32_t SnapToPair(const UniChar* text, int32_t length, int32_t i) {
    if (text && i > 0 && i < length && IsHighSurrogate(text[i - 1]) && IsLowSurrogate(text[i])) return i - 1;
    return i;
}

GCtx* MeasuringGC(const MFS_MeasuringContext* m) { return MFS_OS_ContextFor(m->MfsOS_Ptr, 1); }
GCtx* DrawingGC(const MFS_DrawingContext* d) { return MFS_OS_ContextFor(d->r.m.MfsOS_Ptr, 0); }

int32_t RunWidth(MFS_TextNode* t, GCtx* gc, const MFS_Style* style, int32_t from, int32_t to) {
    // An empty or reversed range is 0 wide, without asking the platform.
    if (!t->text || to <= from) return 0;
    int32_t width = 0;
    MFS_OS_MeasureTextWidth(t->platformTextCache, gc, style, t->text + from, to - from, &width);
    return width;
}

// A new buffer of count + 17 units holding the characters (widened bytes
// when bytes is set) and a terminator; null when out of memory.
UniChar* NewBuffer(const void* chars, int32_t count, bool bytes, int32_t* capacity) {
    // Checked before adding, so count plus the slack stays within 32 bits. A count of 0 still
    // makes a buffer, holding just the terminator.
    if (count < 0 || count > INT32_MAX - kMFSTextSlack) return nullptr;
    const int32_t cap = count + kMFSTextSlack;
    auto* buffer = static_cast<UniChar*>(Mem_Allocate(size_t(cap) * sizeof(UniChar), 0));
    if (!buffer) return nullptr;
    if (bytes) {
        const auto* b = static_cast<const uint8_t*>(chars);
        // Each byte becomes the unit of the same value, which amounts to reading it as Latin-1.
        for (int32_t k = 0; k < count; ++k) buffer[k] = b[k];
    } else if (count > 0) {
        std::memcpy(buffer, chars, size_t(count) * sizeof(UniChar));
    }
    buffer[count] = 0;
    *capacity = cap;
    return buffer;
}

bool SameText(const MFS_TextNode* t, const void* chars, int32_t count, bool bytes) {
    // A node without a buffer matches nothing, not even an empty text, so setting an empty text on
    // a new node gives it a buffer.
    if (!t->text || t->length != count) return false;
    if (!bytes) return count == 0 || std::memcmp(t->text, chars, size_t(count) * sizeof(UniChar)) == 0;
    const auto* b = static_cast<const uint8_t*>(chars);
    for (int32_t k = 0; k < count; ++k)
        if (t->text[k] != b[k]) return false;
    return true;
}

Bool SetTextFrom(MFS_NodeStruct* n, const void* chars, int32_t count, bool bytes) {
    // A null pointer is accepted together with a count of 0, which sets an empty text.
    if (!n || count < 0 || (count > 0 && !chars)) return 0;
    MFS_TextNode* t = TextOf(n);
    // An unchanged text keeps its buffer and its platform cache, and the node is not marked dirty,
    // so no new layout is caused.
    if (SameText(t, chars, count, bytes)) return 1;
    int32_t capacity = 0;
    // The new buffer is filled before the old one goes, so chars may point
    // into the node's own text.
    UniChar* buffer = NewBuffer(chars, count, bytes, &capacity);
    // Nothing has been changed so far: after a failed allocation the node still has its old text.
    if (!buffer) return 0;
    Mem_Free(t->text);
    t->text = buffer;
    t->length = count;
    t->capacity = capacity;
    // The cache was made from the old characters. Code that changes the text or its length has to
    // reset it, or later measuring and drawing would use the former text.
    MFS_OS_ResetContext(&t->platformTextCache, 0);
    MFS_MarkDirty(n);
    return 1;
}

MFS_NodeStruct* NewText(const void* chars, int32_t count, bool bytes, MFS_NodeStruct* parent) {
    if (count < 0) return nullptr;
    // Made without a parent and attached only when the text is in place, so a failure never shows
    // in the parent's tree.
    MFS_NodeStruct* n = MFS_NewNode(kMFSText, nullptr, nullptr);
    if (!n) return nullptr;
    if (!SetTextFrom(n, chars, count, bytes)) {
        MFS_DisposeNode(n);
        return nullptr;
    }
    if (parent) {
        MFS_AppendChild(parent, n);
        // SetTextFrom marked the node while it had no parent; it is marked again now that it
        // belongs to a tree.
        MFS_MarkDirty(n);
    }
    return n;
}

MFS_NodeStruct* TypingStyleMarker() {
    // The marker is a number carried in the pointer argument, not an address to be read through.
    // MFS_TextNode_BreakLine puts such nodes where a line part would be empty.
    return MFS_NewNode(kMFSEmpty, nullptr, reinterpret_cast<void*>(kMFSTypingStyleMarker));
}

// Writes the units as UTF-8 at the cursor (only counts without one).
int32_t WriteUTF8(const UniChar* text, int32_t count, uint8_t** cursor) {
    if (!text || count <= 0) return 0;
    // Converts twice, first for the size alone and then into the buffer with exactly that size as
    // its limit. The answer is in bytes, not units.
    const size_t bytes = TextEnc_FromUTF16(text, size_t(count), nullptr, 0, kTextEncUTF8, nullptr);
    if (!cursor || !*cursor) return static_cast<int32_t>(bytes);
    uint8_t* out = *cursor;
    const size_t written = TextEnc_FromUTF16(text, size_t(count), &out, bytes, kTextEncUTF8, nullptr);
    *cursor += written;
    return static_cast<int32_t>(written);
}

int32_t WriteByte(uint8_t byte, uint8_t** cursor) {
    if (cursor && *cursor) *(*cursor)++ = byte;
    return 1;
}

// The fill functions expect a drawing context, so one is built around the walk's rendering
// context. A registered service takes precedence over the platform's fill.
void FillSelection(MFS_WalkState* state, const INT_Rect& rect) {
    MFS_DrawingContext dc{};
    dc.r = state->context;
    if (MFS_GetServices()->fillSelectionRect)
        MFS_GetServices()->fillSelectionRect(&dc, &rect);
    else
        MFS_OS_FillSelectionRect(DrawingGC(&dc), &rect);
}

// ---- Word ranges ----
//
// An extension into a neighbouring leaf runs that leaf's mode-1 walk; the
// guard tells the walk that it extends a word in one direction, so that it
// moves only that bound and never turns back.
struct ExtendGuard {
    bool active;
    bool towardsStart;
};
// Shared by all walks and not kept per thread, so word ranges must not be computed on two threads
// at once. Outside an extension it is inactive.
ExtendGuard gExtend{};

// Siblings are linked forwards only, so the predecessor is found by running through the parent's
// children. A first child and a root have none.
MFS_NodeStruct* PreviousSibling(MFS_NodeStruct* n) {
    MFS_NodeStruct* p = n->s.parent;
    if (!p || p->s.firstChild == n) return nullptr;
    MFS_NodeStruct* prev = p->s.firstChild;
    while (prev && prev->s.nextSibling != n) prev = prev->s.nextSibling;
    return prev;
}

MFS_NodeStruct* LastChild(MFS_NodeStruct* n) {
    MFS_NodeStruct* c = n->s.firstChild;
    while (c && c->s.nextSibling) c = c->s.nextSibling;
    return c;
}

bool IsWordRunMember(const MFS_NodeStruct* n) { return n && (MFS_KindOf(n)->flags & kMFSWordRunMember); }

// Text word rule while extending: the run of non-spaces at the end (towards
// the start) or the beginning (towards the end) of the text.
void ExtendThroughText(MFS_NodeStruct* n, MFS_WalkState* state) {
    MFS_TextNode* t = TextOf(n);
    // The counter is the token of the leaf's first unit, so adding a position in the text gives a
    // position in the whole tree.
    const int32_t c = state->tokenCounter;
    const int32_t len = t->text ? t->length : 0;
    if (len == 0) return;
    if (gExtend.towardsStart) {
        // A space at the edge where the word enters ends it at once, and the bound stays between
        // the two leaves.
        if (t->text[len - 1] == kSpace) return;
        // With the counter at 10 and the text "ab cd", the run at the end starts at 3, so the word
        // now starts at token 13. Only a run reaching position 0 goes on into the leaf before.
        int32_t ws = len - 1;
        while (ws > 0 && t->text[ws - 1] != kSpace) --ws;
        state->wordStart = c + ws;
        if (ws == 0) MFS_ExtendWordRange(n, 1, &state->wordStart, state);
    } else {
        if (t->text[0] == kSpace) return;
        int32_t we = 1;
        while (we < len && t->text[we] != kSpace) ++we;
        state->wordEnd = c + we;
        // The whole text belongs to the word, so the next leaf may continue it.
        if (we == len) MFS_ExtendWordRange(n, 0, &state->wordEnd, state);
    }
}

// ---- The text walk's modes ----

void TextWordRange(MFS_NodeStruct* n, MFS_WalkState* state, int32_t i) {
    // During an extension the position asked for does not matter; only the edge that touches the
    // word does.
    if (gExtend.active) {
        ExtendThroughText(n, state);
        return;
    }
    MFS_TextNode* t = TextOf(n);
    const int32_t c = state->tokenCounter;
    const int32_t len = t->text ? t->length : 0;
    if (len == 0) return;
    // The position after the last unit counts as being on that unit.
    if (i >= len) i = len - 1;
    const UniChar* s = t->text;
    // For "ab cd", position 1 gives 0 to 2 and position 4 gives 3 to 5. Position 2 is the space:
    // it gives 3 to 5 when spaceSelectsNextWord is set and 0 to 2 otherwise. A bound that lies on
    // an edge of the text may move on into a neighbouring leaf.
    int32_t ws = i, we = i;
    bool extendStart = false, extendEnd = false;
    if (s[i] != kSpace) {
        while (ws > 0 && s[ws - 1] != kSpace) --ws;
        while (we < len && s[we] != kSpace) ++we;
        extendStart = ws == 0;
        extendEnd = we == len;
    } else if (state->spaceSelectsNextWord) {
        // If another space follows, both bounds stay here and the range is empty. If the text ends
        // here, the word may still begin in the next leaf.
        ws = we = i + 1;
        while (we < len && s[we] != kSpace) ++we;
        extendEnd = we == len;
    } else {
        // The word before the space.
        while (ws > 0 && s[ws - 1] != kSpace) --ws;
        extendStart = ws == 0;
    }
    // Both bounds are stored before extending, because MFS_ExtendWordRange starts from the bound
    // that it is to move.
    state->wordStart = c + ws;
    state->wordEnd = c + we;
    if (extendStart) MFS_ExtendWordRange(n, 1, &state->wordStart, state);
    if (extendEnd) MFS_ExtendWordRange(n, 0, &state->wordEnd, state);
}

void TextCaretLine(MFS_NodeStruct* n, MFS_WalkState* state, int32_t i) {
    MFS_TextNode* t = TextOf(n);
    const INT_Point o = state->context.origin;
    const MFS_Style* style = &state->context.m.runningStyle;
    // Computed in 64 bits and saturated at the end, so a far-off origin cannot wrap around in the
    // 16-bit points.
    int64_t x = o.x;
    if (i >= 1) x += RunWidth(t, MeasuringGC(&state->context.m), style, 0, i);
    int64_t top = int64_t{o.y} - n->m.pixelNativeAscent;
    int64_t bottom = int64_t{o.y} + n->m.pixelDescent;
    // Trims the line by an eighth at the top and two eighths at the bottom. With the origin at
    // 100, ascent 24 and descent 8, it runs from 76 to 108; h is 4, and the caret goes from 80 to
    // 100, ending on the baseline.
    const int64_t h = (bottom - top) / 8;
    top += h;
    bottom -= 2 * h;
    // An italic caret leans with the text.
    const int64_t topX = style->attr[kMFSStyleSlant] == kMFSStyleOn ? x + 2 * h : x;
    // Points take the vertical coordinate first. Either end may be left out by a caller that does
    // not want it.
    if (state->caretTop) *state->caretTop = INT_Point{INT_Saturate16(top), INT_Saturate16(topX)};
    if (state->caretBottom) *state->caretBottom = INT_Point{INT_Saturate16(bottom), INT_Saturate16(x)};
    // The caret has been found, so the rest of the tree need not be walked.
    MFS_JumpToFrame(state->frame, kMFSFrameDone);
}

// Modes 3 and 7.
void TextSplitAt(MFS_NodeStruct* n, MFS_WalkState* state, int32_t i) {
    // Splits or inserts at position i. In the insert mode the walk ends by a jump, with success or
    // failure; in the other mode it returns and leaves the outcome in resultNode, atStart and
    // failed.
    MFS_TextNode* t = TextOf(n);
    const int32_t len = t->text ? t->length : 0;
    const bool insert = state->mode == kMFSWalkInsert;
    state->resultNode = n;
    // At an edge no text has to be cut: resultNode and atStart name the leaf and the side of it
    // that is meant. An empty text counts as its start.
    if (len == 0 || i <= 0 || i >= len) {
        state->atStart = (len == 0 || i <= 0) ? 1 : 0;
        if (insert) {
            // The jump does not come back here, so the one after it is reached only when the
            // insertion worked.
            if (!MFS_InsertBesideLeaf(state->tree, n, state->atStart)) MFS_JumpToFrame(state->frame, kMFSFrameFailed);
            MFS_JumpToFrame(state->frame, kMFSFrameDone);
        }
        return;
    }
    // text[0, i) stays, text[i, len) goes to a new node after it in a new row.
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    // Both new nodes exist before the tree is touched, so running out of memory leaves the text
    // whole.
    MFS_NodeStruct* right = row ? MFS_NewTextNode(t->text + i, len - i, nullptr) : nullptr;
    if (!right) {
        MFS_DisposeNode(row);
        state->resultNode = nullptr;
        if (insert) MFS_JumpToFrame(state->frame, kMFSFrameFailed);
        state->failed = 1;  // the bound stays inside the text
        return;
    }
    UniChar* old = t->text;
    // Must come after the right part was copied, because it overwrites that part's first unit.
    old[i] = 0;  // the buffer keeps its capacity; only the length shrinks
    t->length = i;
    MFS_OS_ResetContext(&t->platformTextCache, 0);
    // The node is wrapped first and the others are appended behind it, which fixes the order:
    // "abcd" cut at 2 becomes a row of "ab", the inserted tree and "cd".
    MFS_WrapNode(n, row);
    if (insert && state->tree) MFS_AppendChild(row, state->tree);
    MFS_AppendChild(row, right);
    MFS_InvalidateLayout(n);
    MFS_InvalidateLayout(right);
    MFS_MarkDirty(n);
    MFS_MarkDirty(right);
    if (insert && state->tree) {
        MFS_InvalidateLayout(state->tree);
        MFS_MarkDirty(state->tree);
    }
    // The cut lies behind resultNode, which now holds the left part.
    state->atStart = 0;
    if (insert) MFS_JumpToFrame(state->frame, kMFSFrameDone);
}

// Unlike TextSplitAt this leaves the node alone: both halves are new nodes, handed over in the
// state. At an edge the leaf is not cut and MFS_SplitWholeNode takes it as a whole, told by the
// last argument whether the position lies after it.
void TextSplitLine(MFS_NodeStruct* n, MFS_WalkState* state, int32_t i) {
    MFS_TextNode* t = TextOf(n);
    const int32_t len = t->text ? t->length : 0;
    if (i > 0 && i < len) {
        MFS_NodeStruct* left = MFS_NewTextNode(t->text, i, nullptr);
        MFS_NodeStruct* right = left ? MFS_NewTextNode(t->text + i, len - i, nullptr) : nullptr;
        if (!right) {
            // The left half is not in the state yet, so it has to be disposed before the jump;
            // nothing else refers to it.
            MFS_DisposeNode(left);
            state->failed = 1;
            MFS_JumpToFrame(state->frame, kMFSFrameFailed);
        }
        state->leftPart = left;
        state->rightPart = right;
        return;
    }
    if (!MFS_SplitWholeNode(n, state, i > 0 ? 1 : 0)) {
        state->failed = 1;
        MFS_JumpToFrame(state->frame, kMFSFrameFailed);
    }
}

}  // namespace

// ---- Text ----------------------------------------------------------------------------

MFS_NodeStruct* MFS_NewTextNode(const UniChar* chars, int32_t count, MFS_NodeStruct* parent) {
    return NewText(chars, count, false, parent);
}

// Takes bytes as Latin-1 values. Text in another encoding has to be converted first, as
// MFS_NewFromPlainText does.
MFS_NodeStruct* MFS_NewTextNodeFromBytes(const uint8_t* chars, int32_t count, MFS_NodeStruct* parent) {
    return NewText(chars, count, true, parent);
}

MFS_NodeStruct* MFS_NewQuestionMarkSlot(MFS_NodeStruct* parent) {
    const UniChar question = '?';
    return MFS_NewTextNode(&question, 1, parent);
}

Bool MFS_TextNode_SetText(MFS_NodeStruct* n, const UniChar* chars, int32_t count) {
    return SetTextFrom(n, chars, count, false);
}

Bool MFS_TextNode_SetString(MFS_NodeStruct* n, const UniChar* string) {
    // Wider than the limit it is compared with, so an overlong string is refused instead of
    // wrapping. A null string sets an empty text.
    int64_t count = 0;
    if (string)
        while (string[count]) ++count;
    if (count > INT32_MAX - kMFSTextSlack) return 0;
    return SetTextFrom(n, string, static_cast<int32_t>(count), false);
}

Bool MFS_TextNode_SetBytes(MFS_NodeStruct* n, const uint8_t* chars, int32_t count) {
    return SetTextFrom(n, chars, count, true);
}

Bool MFS_TextNode_SetCString(MFS_NodeStruct* n, const char* string) {
    const size_t count = string ? std::strlen(string) : 0;
    if (count > size_t(INT32_MAX - kMFSTextSlack)) return 0;
    return SetTextFrom(n, string, static_cast<int32_t>(count), true);
}

Bool MFS_TextNode_AppendText(MFS_NodeStruct* n, const UniChar* chars, int32_t count) {
    // Appending nothing to a node without a buffer still goes on and gives it an empty one.
    if (!n || count < 0 || (count > 0 && !chars)) return 0;
    MFS_TextNode* t = TextOf(n);
    const int32_t length = t->text ? t->length : 0;
    if (int64_t{length} + count > INT32_MAX - kMFSTextSlack) return 0;
    // The extra unit is for the terminator. A text set to 5 units has room for 22, so up to 16
    // more fit without an allocation, since 5 + 16 + 1 is 22.
    if (!t->text || length + count + 1 > t->capacity) {
        // Regrown to length + count + 17; the old buffer goes last, so chars
        // may point into it.
        const int32_t cap = length + count + kMFSTextSlack;
        auto* buffer = static_cast<UniChar*>(Mem_Allocate(size_t(cap) * sizeof(UniChar), 0));
        if (!buffer) return 0;
        if (length) std::memcpy(buffer, t->text, size_t(length) * sizeof(UniChar));
        if (count) std::memcpy(buffer + length, chars, size_t(count) * sizeof(UniChar));
        Mem_Free(t->text);
        t->text = buffer;
        t->capacity = cap;
    } else if (count) {
        // May overlap, because chars can point into this very buffer. The old terminator is
        // overwritten and set again below.
        std::memmove(t->text + length, chars, size_t(count) * sizeof(UniChar));
    }
    t->length = length + count;
    t->text[t->length] = 0;
    MFS_OS_ResetContext(&t->platformTextCache, 0);
    MFS_MarkDirty(n);
    return 1;
}

// Answers null for an empty text as well as for a missing one. The pointer belongs to the node and
// is good only until its text changes.
const UniChar* MFS_TextNode_GetText(const MFS_NodeStruct* n, int32_t* length) {
    const MFS_TextNode* t = n ? TextOf(n) : nullptr;
    const int32_t len = t && t->text ? t->length : 0;
    if (length) *length = len;
    return len > 0 ? t->text : nullptr;
}

// Answers 1 only when the metrics changed, and stores them only then.
Bool MFS_TextNode_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context) {
    MFS_TextNode* t = TextOf(n);
    GCtx* gc = MeasuringGC(context);
    const MFS_Style* style = &context->runningStyle;
    int32_t ascent = 0, descent = 0, leading = 0;
    // Taken from the font before looking at the text, so an empty text still has the height of a
    // line.
    MFS_OS_GetFontMetrics(gc, style, &ascent, &descent, &leading);
    MFS_NodeMetrics m{};
    m.pixelNativeAscent = m.pixelEffectiveAscent = ascent;
    m.pixelDescent = descent;
    if (t->text && t->length > 0) {
        MFS_OS_MeasureTextWidth(t->platformTextCache, gc, style, t->text, t->length, &m.nativePixelWidth);
        // An overbar goes into the effective ascent only; the native ascent stays that of the
        // font, and TextCaretLine uses that one.
        if (style->attr[kMFSStyleOverbar] >= kMFSOverbarSegment)
            MFS_OS_MeasureDecoration(gc, style, m.nativePixelWidth, &m.pixelEffectiveAscent);
        // Slanted text leans out over its right edge and needs some room when nothing follows it:
        // an ascent of 24 gives 24 / 8 + 1 = 4 pixels.
        m.extraPixelWidthIfRightmost = style->attr[kMFSStyleSlant] >= kMFSStyleOn ? ascent / 8 + 1 : 0;
        // Each UTF-16 unit is a token, so a surrogate pair counts as two, although the position
        // between them is not used.
        m.numTokens = t->length;
    }
    if (!MFS_MetricsDiffer(&m, &n->m) && m.pixelNativeAscent == n->m.pixelNativeAscent) return 0;
    n->m = m;
    return 1;
}

void MFS_TextNode_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context) {
    MFS_TextNode* t = TextOf(n);
    if (!t->text || t->length <= 0) return;
    GCtx* gc = DrawingGC(context);
    const MFS_Style* style = &context->r.m.runningStyle;
    MFS_OS_DrawTextRun(t->platformTextCache, gc, style, context->r.origin, context->r.opacity, t->text, t->length);
    // The bar is placed with the stored width and ascent, so the node must have been measured in
    // this style before it is drawn.
    if (style->attr[kMFSStyleOverbar] >= kMFSOverbarSegment)
        MFS_OS_DrawDecoration(gc, style, context->r.origin, context->r.opacity, n->m.nativePixelWidth,
                              n->m.pixelEffectiveAscent);
}

// Releases what the node owns but not the node, and leaves it as a text without a buffer.
void MFS_TextNode_Dispose(MFS_NodeStruct* n) {
    MFS_TextNode* t = TextOf(n);
    Mem_Free(t->text);
    t->text = nullptr;
    t->length = t->capacity = 0;
    MFS_OS_ResetContext(&t->platformTextCache, 0);
}

void MFS_TextNode_Walk(MFS_NodeStruct* n, MFS_WalkState* state) {
    MFS_TextNode* t = TextOf(n);
    const int32_t c = state->tokenCounter;
    const int32_t len = t->text ? t->length : 0;
    // Turns the range from tree tokens into positions in this text and clamps it. With the counter
    // at 10 and 5 units, the range 12 to 20 becomes 2 to 5. The difference is taken in 64 bits so
    // that extreme range values cannot overflow.
    int64_t i64 = int64_t{state->rangeStart} - c;
    int64_t j64 = int64_t{state->rangeEnd} - c;
    if (i64 < 0) i64 = 0;
    if (i64 > len) i64 = len;
    if (j64 > len) j64 = len;
    const int32_t i = SnapToPair(t->text, len, static_cast<int32_t>(i64));
    // Kept at or after i, so a reversed range is empty. Unlike i it is not snapped here; the
    // drawing below does that.
    const int32_t j = j64 < i ? i : static_cast<int32_t>(j64);
    switch (state->mode) {
        case kMFSWalkDrawSelection: {
            const INT_Point o = state->context.origin;
            const int32_t top = o.y - n->m.pixelEffectiveAscent;
            const int32_t bottom = o.y + n->m.pixelDescent;
            if (len == 0) {
                // An empty text still reports a rectangle, of no width, at its origin.
                FillSelection(state, INT_Rect{INT_Saturate16(top), o.x, INT_Saturate16(bottom), o.x});
            } else if (i < j) {
                GCtx* gc = MeasuringGC(&state->context.m);
                const MFS_Style* style = &state->context.m.runningStyle;
                const int64_t left = int64_t{o.x} + RunWidth(t, gc, style, 0, i);
                // The right edge is the left edge plus the width of the selected part. An end
                // inside a surrogate pair moves back, leaving the whole pair out.
                const int64_t right = left + RunWidth(t, gc, style, i, SnapToPair(t->text, len, j));
                FillSelection(state, INT_Rect{INT_Saturate16(top), INT_Saturate16(left), INT_Saturate16(bottom), INT_Saturate16(right)});
            }
            break;
        }
        case kMFSWalkWordRange:
            TextWordRange(n, state, i);
            break;
        case kMFSWalkCaretLine:
            TextCaretLine(n, state, i);
            break;
        case kMFSWalkSplitAtIndex:
        case kMFSWalkInsert:
            TextSplitAt(n, state, i);
            break;
        case kMFSWalkSplitLine:
            TextSplitLine(n, state, i);
            break;
        default:
            // Modes 4, 5 and 9 are the visitors' work (the container walk hands
            // them each leaf); mode 6 moves whole nodes and leaves leaves alone.
            break;
    }
}

int32_t MFS_TextNode_HitTest(MFS_NodeStruct** node, MFS_RenderingContext* context, INT_Point point, Bool* after) {
    // Cleared first, so that an empty text, which returns before asking the platform, does not
    // leave an old value.
    if (after) *after = 0;
    MFS_TextNode* t = TextOf(*node);
    if (!t->text || t->length <= 0) return 0;
    GCtx* gc = MeasuringGC(&context->m);
    // The colour goes on a context that may be the shared reference device.
    GCtx_SaveState(gc);
    MFS_OS_SetColor(gc, &context->m.runningStyle);
    int32_t index = 0;
    MFS_OS_TextIndexAtOffset(t->platformTextCache, t->text, t->length, gc, &context->m.runningStyle, point.x, &index,
                             after);
    GCtx_RestoreState(gc);
    // The platform's index is clamped before it is used to look into the text for a pair.
    if (index < 0) index = 0;
    if (index > t->length) index = t->length;
    return SnapToPair(t->text, t->length, index);
}

// Writes UTF-8 whatever encoding the options name; the answer is in bytes.
int32_t MFS_TextNode_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options) {
    MFS_TextNode* t = TextOf(n);
    if (!t->text || t->length <= 0) return 0;
    const bool dashAsHyphen = options && (options->flags & kMFSWriteDashAsHyphen);
    if (!dashAsHyphen) return WriteUTF8(t->text, t->length, cursor);
    int32_t total = 0;
    int32_t from = 0;
    // Runs one step past the end to write the last piece. With an en dash between a and b it
    // writes "a", a hyphen and "b", 3 bytes, where the dash alone would take 3.
    for (int32_t k = 0; k <= t->length; ++k) {
        if (k < t->length && t->text[k] != kEnDash) continue;
        total += WriteUTF8(t->text + from, k - from, cursor);
        if (k < t->length) total += WriteByte('-', cursor);
        from = k + 1;
    }
    return total;
}

Bool MFS_TextNode_Copy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode) {
    const MFS_TextNode* old = TextOf(oldNode);
    // A source without a buffer leaves the copy without one too, and that is a success.
    if (!old->text) return 1;
    return SetTextFrom(newNode, old->text, old->length, false);
}

Bool MFS_TextNode_NeedsParentheses(MFS_NodeStruct* n) {
    MFS_TextNode* t = TextOf(n);
    // Looks at the characters only: "a+b" and "a b" need parentheses, "ab" does not.
    for (int32_t k = 0; t->text && k < t->length; ++k)
        for (const char* op = kOperatorCharacters; *op; ++op)
            if (t->text[k] == UniChar(*op)) return 1;
    return 0;
}

// Looks for a space to break at and makes a node for either side, leaving the text itself
// unchanged. It answers 0, with nothing made, if no space suits.
Bool MFS_TextNode_BreakLine(MFS_NodeStruct* n, MFS_LineBreakState* state) {
    MFS_TextNode* t = TextOf(n);
    const int32_t len = t->text ? t->length : 0;
    GCtx* gc = MeasuringGC(&state->m);
    const MFS_Style* style = &state->m.runningStyle;
    const int32_t w = state->remainingWidth;
    int32_t breakAt = -1;
    GCtx_SaveState(gc);
    for (int32_t k = 0; k < len; ++k) {
        if (t->text[k] != kSpace) continue;
        if (!state->colorCurrent) {
            MFS_OS_SetColor(gc, style);
            state->colorCurrent = 1;
        }
        const int32_t before = RunWidth(t, gc, style, 0, k);
        // With latestBreak the last space wins whose preceding text is narrower than the room;
        // otherwise the first space wins whose preceding text fills it. For "aa bb cc" at 10
        // pixels a unit and 45 to spare, the text before the spaces is 20 and 50 wide: the first
        // rule breaks at position 2, the second at position 5.
        if (state->latestBreak) {
            if (before >= w) break;
            breakAt = k;
        } else if (before >= w) {
            breakAt = k;
            break;
        }
    }
    // Restored before the allocations, because a failing one jumps away and would skip it.
    GCtx_RestoreState(gc);
    if (breakAt < 0) return 0;
    // The space belongs to neither part; it is recorded so that the caller knows what was taken
    // out.
    state->removedChar = kSpace;
    // Each part goes into the state as soon as it exists, so that the frame's
    // owner disposes it when the next allocation fails.
    state->lineStart = breakAt == 0 ? TypingStyleMarker() : MFS_NewTextNode(t->text, breakAt, nullptr);
    if (!state->lineStart) MFS_JumpToFrame(state->frame, kMFSFrameFailed);
    // A space at the edge of the text leaves nothing on that side, and a typing-style marker
    // stands there: "ab " broken at 2 gives "ab" and a marker.
    state->rest = breakAt == len - 1 ? TypingStyleMarker()
                                     : MFS_NewTextNode(t->text + breakAt + 1, len - breakAt - 1, nullptr);
    if (!state->rest) MFS_JumpToFrame(state->frame, kMFSFrameFailed);
    return 1;
}

void MFS_TextNode_RecountTokens(MFS_NodeStruct* n) {
    MFS_TextNode* t = TextOf(n);
    n->m.numTokens = t->text ? t->length : 0;
}

// ---- Plain text into trees -------------------------------------------------------------

namespace {

// The length of the line break at text[k] (CR, LF, CR LF or LF CR), 0 when
// none starts there.
int32_t BreakLength(const UniChar* text, int32_t count, int32_t k) {
    const UniChar c = text[k];
    if (c != '\r' && c != '\n') return 0;
    // Only two different characters form a pair: CR LF is one break, while LF LF is two.
    if (k + 1 < count && (text[k + 1] == '\r' || text[k + 1] == '\n') && text[k + 1] != c) return 2;
    return 1;
}

// Lines as the rows of a left-aligned stack: a text node per line, an empty
// node for an empty line but the last, which is always a text node.
MFS_NodeStruct* StackOfLines(const UniChar* text, int32_t count) {
    MFS_NodeStruct* stack = MFS_NewNode(kMFSVStack, nullptr, nullptr);
    if (!stack) return nullptr;
    int32_t from = 0;
    // Goes on to k equal to count, so the text after the last break becomes a row as well. "a",
    // two line feeds and "b" give the text a, an empty node and the text b; "a" with one line feed
    // gives the text a and an empty text.
    for (int32_t k = 0; k <= count;) {
        const int32_t brk = k < count ? BreakLength(text, count, k) : 0;
        if (k < count && brk == 0) {
            ++k;
            continue;
        }
        const bool last = k >= count;
        MFS_NodeStruct* leaf = k > from || last ? MFS_NewTextNode(text + from, k - from, stack)
                                                : MFS_NewNode(kMFSEmpty, stack, nullptr);
        if (!leaf) {
            // Each row is attached as it is made, so disposing the stack is enough.
            MFS_DisposeNode(stack);
            return nullptr;
        }
        if (last) break;
        k += brk;
        from = k;
    }
    return stack;
}

}  // namespace

MFS_NodeStruct* MFS_NewFromPlainText(const uint8_t* bytes, int32_t length, Bool keepLines, int encoding) {
    if (length < 0 || (length > 0 && !bytes)) return nullptr;
    // Answered before converting: no bytes make an empty text node, not a failure.
    if (length == 0) return MFS_NewTextNode(nullptr, 0, nullptr);
    UniChar* units = nullptr;
    const size_t converted = TextEnc_ToUTF16(bytes, size_t(length), &units, 0, encoding, nullptr);
    if (!units) return nullptr;
    MFS_NodeStruct* tree = nullptr;
    // A text too long for a node leaves the tree null; the converted units are still released
    // below.
    if (converted <= size_t(INT32_MAX - kMFSTextSlack)) {
        const auto count = int32_t(converted);
        bool multiline = false;
        for (int32_t k = 0; k < count && !multiline; ++k) multiline = BreakLength(units, count, k) != 0;
        // A single line becomes a plain text node even when lines are to be kept.
        if (multiline && keepLines) {
            tree = StackOfLines(units, count);
        } else {
            // Each break, a pair counting as one, becomes one space.
            int32_t n = 0;
            // Rewrites the units in place, which works because n never gets ahead of k. "a", CR,
            // LF, "b" becomes "a b", 3 units out of 4.
            for (int32_t k = 0; k < count;) {
                const int32_t brk = BreakLength(units, count, k);
                units[n++] = brk ? UniChar(' ') : units[k];
                k += brk ? brk : 1;
            }
            tree = MFS_NewTextNode(units, n, nullptr);
        }
    }
    Mem_Free(units);
    return tree;
}

// ---- Writing a text with a tree in place of a pattern ------------------------------------

int32_t MFS_TextNode_WriteReplacing(MFS_NodeStruct* n, const UniChar* pattern, MFS_NodeStruct* replacement,
                                    uint8_t** cursor, MFS_WriteOptions* options) {
    if (!n) return 0;
    uint8_t* out = cursor ? *cursor : nullptr;
    MFS_WriteOptions defaults{nullptr, nullptr, 0, kTextEncUTF16};
    if (!options) options = &defaults;
    // The size by which the caller's cursor moves for each unit counted. Plain text is written in
    // bytes even if the encoding says UTF-16.
    const size_t unitSize = options->encoding == uint32_t(kTextEncUTF16) && !(options->flags & kMFSWritePlainText)
                                ? sizeof(UniChar)
                                : 1;
    int32_t patternLength = 0;
    while (pattern && pattern[patternLength] && patternLength < INT32_MAX) ++patternLength;
    const MFS_TextNode* t = TextOf(n);
    const int32_t length = t->text ? t->length : 0;
    int32_t at = -1;
    // Only the first occurrence in a text node is replaced. Without a pattern, a replacement or a
    // match, the node is written as it is.
    if (n->s.type == kMFSText && replacement && patternLength > 0) {
        for (int32_t k = 0; at < 0 && k + int64_t{patternLength} <= length; ++k)
            if (std::memcmp(t->text + k, pattern, size_t(patternLength) * sizeof(UniChar)) == 0) at = k;
    }
    int32_t count;
    if (at < 0) {
        count = MFSTemplate_Write(n, out, options);
    } else {
        // A row of the text before, the tree and the text after, made on the
        // stack over the node's own characters, so that writing needs no
        // memory; the tree is linked in only while it is written.
        MFS_TextNode before{}, after{};
        MFS_NodeStruct row{};
        row.s.type = kMFSRow;
        // These two only borrow the node's characters and must not be disposed, which would free
        // its buffer. For "x = ? m" and the pattern "?", found at 4, the first covers 4 units and
        // the second the last 7 - 4 - 1 = 2.
        before.node.s.type = after.node.s.type = kMFSText;
        before.text = t->text;
        before.length = at;
        after.text = t->text + at + patternLength;
        after.length = length - at - patternLength;
        MFS_NodeStruct* const savedParent = replacement->s.parent;
        MFS_NodeStruct* const savedNext = replacement->s.nextSibling;
        MFS_NodeStruct** link = &row.s.firstChild;
        // An empty part is left out of the row, so no empty text is written beside the
        // replacement.
        if (before.length > 0) {
            *link = &before.node;
            link = &before.node.s.nextSibling;
        }
        *link = replacement;
        replacement->s.nextSibling = after.length > 0 ? &after.node : nullptr;
        count = MFSTemplate_Write(&row, out, options);
        // The replacement gets its own links back before returning, as the row that it was linked
        // into ends with this block.
        replacement->s.parent = savedParent;
        replacement->s.nextSibling = savedNext;
    }
    // The count is in units and the cursor in bytes, so 10 units of UTF-16 move it by 20. The size
    // pass moves nothing.
    if (cursor && *cursor && count > 0) *cursor += size_t(count) * unitSize;
    return count;
}

// ---- Word ranges -------------------------------------------------------------------

void MFS_ExtendWordRange(MFS_NodeStruct* leaf, Bool towardsStart, int32_t* bound, MFS_WalkState* state) {
    if (!leaf || !bound || !state) return;
    // A word that is being extended one way is not followed the other way by the leaves it
    // crosses.
    if (gExtend.active && gExtend.towardsStart != bool(towardsStart)) return;
    MFS_NodeStruct* n = leaf;
    MFS_NodeStruct* next = nullptr;
    // Climbs until there is a sibling in the wanted direction. A parent that is not a word-run
    // member ends the word, so the range does not leave such a container.
    for (;;) {
        MFS_NodeStruct* parent = n->s.parent;
        if (!IsWordRunMember(parent)) return;
        next = towardsStart ? PreviousSibling(n) : n->s.nextSibling;
        if (next) break;
        n = parent;
    }
    while (next->s.firstChild && IsWordRunMember(next)) next = towardsStart ? LastChild(next) : next->s.firstChild;
    // The descent stops at a leaf or at a container that does not let words pass; only a leaf that
    // is itself a member continues the word.
    if (next->s.firstChild || !IsWordRunMember(next)) return;
    const int32_t tokens = next->m.numTokens;
    // A leaf without tokens, such as an empty node, ends the word and is not stepped over.
    if (tokens <= 0) return;
    // The neighbour walks on a copy, so the caller's mode, range and other bound stay as they are;
    // only the bound asked for is carried back.
    MFS_WalkState sub = *state;
    sub.mode = kMFSWalkWordRange;
    // Going back, the neighbour ends where the word began: a bound of 10 and 4 tokens put its
    // first token at 6, and the range names token 9, its last. Going forward it starts at the
    // bound itself.
    sub.tokenCounter = towardsStart ? *bound - tokens : *bound;
    sub.rangeStart = sub.rangeEnd = towardsStart ? *bound - 1 : *bound;
    // Preset to the present bound, so a leaf that does not continue the word leaves it unchanged.
    sub.wordStart = sub.wordEnd = *bound;
    // Saved and put back because extensions nest: a leaf that is crossed whole calls this function
    // again for the one after it.
    const ExtendGuard saved = gExtend;
    gExtend = ExtendGuard{true, bool(towardsStart)};
    MFS_WalkChild(next, &sub);
    gExtend = saved;
    *bound = towardsStart ? sub.wordStart : sub.wordEnd;
}

void MFS_GetWordRange(MFS_NodeStruct* root, const MFS_RenderingContext* context, int32_t index, int32_t* start,
                      int32_t* end, Bool stepBack) {
    // Looks at the token before the position, so a caret right behind a word can select that word.
    if (stepBack && index >= 1) --index;
    if (start) *start = index;
    if (end) *end = index;
    if (!root || !context) return;
    // The token counts used here and in the extension come from measuring, so a stale tree is
    // measured first.
    if (root->s.metricsStatus != kMFSMetricsClean) MFS_Measure(root, context);
    MFS_WalkState state;
    MFS_InitWalkState(&state, context, kMFSWalkWordRange, index, index);
    state.wordStart = state.wordEnd = index;
    // A position at or past the last token visits nothing, and the range stays empty there.
    if (index < root->m.numTokens) state.visit(root, &state);
    if (start) *start = state.wordStart;
    if (end) *end = state.wordEnd;
}

// ---- Leaf defaults ----------------------------------------------------------------------

int32_t MFS_Leaf_HitTest(MFS_NodeStruct** node, MFS_RenderingContext*, INT_Point point, Bool* after) {
    // The nearer side wins: in a leaf 21 pixels wide, x up to 10 means before it and x from 11
    // means after it.
    const bool right = point.x > (*node)->m.nativePixelWidth / 2;
    if (after) *after = right ? 1 : 0;
    return right ? 1 : 0;
}

void MFS_Leaf_Walk(MFS_NodeStruct* n, MFS_WalkState* state) {
    // The walk of leaves that are selected and crossed as a whole. Their inside has no positions,
    // so each mode decides only between before and after.
    const int32_t c = state->tokenCounter;
    const INT_Point o = state->context.origin;
    switch (state->mode) {
        case kMFSWalkDrawSelection:
            // The leaf is filled completely if its first token lies in the half-open range, and
            // not at all otherwise.
            if (state->rangeStart <= c && c < state->rangeEnd)
                FillSelection(state, INT_Rect{INT_Saturate16(int64_t{o.y} - n->m.pixelEffectiveAscent), o.x,
                                              INT_Saturate16(int64_t{o.y} + n->m.pixelDescent),
                                              INT_Saturate16(int64_t{o.x} + n->m.nativePixelWidth)});
            break;
        case kMFSWalkWordRange:
            if (gExtend.active) {
                // A leaf is crossed whole by the word it continues.
                if (gExtend.towardsStart) {
                    state->wordStart = c;
                    MFS_ExtendWordRange(n, 1, &state->wordStart, state);
                } else {
                    state->wordEnd = c + n->m.numTokens;
                    MFS_ExtendWordRange(n, 0, &state->wordEnd, state);
                }
                break;
            }
            // Starts with the one token hit and then grows both ways, so the leaf joins with the
            // neighbouring texts into one word.
            state->wordStart = c;
            state->wordEnd = state->rangeStart + 1;
            MFS_ExtendWordRange(n, 1, &state->wordStart, state);
            MFS_ExtendWordRange(n, 0, &state->wordEnd, state);
            break;
        case kMFSWalkCaretLine:
            // The full height at the left edge: this caret neither leans nor is shortened as the
            // one in a text is.
            if (state->caretTop) *state->caretTop = INT_Point{INT_Saturate16(int64_t{o.y} - n->m.pixelNativeAscent), o.x};
            if (state->caretBottom) *state->caretBottom = INT_Point{INT_Saturate16(int64_t{o.y} + n->m.pixelDescent), o.x};
            MFS_JumpToFrame(state->frame, kMFSFrameDone);
            break;
        case kMFSWalkSplitAtIndex:
        case kMFSWalkInsert:
            state->resultNode = n;
            // A position at or before the leaf's token means its start, and a later one its end.
            state->atStart = state->rangeStart <= c ? 1 : 0;
            if (state->mode == kMFSWalkInsert) {
                if (!MFS_InsertBesideLeaf(state->tree, n, state->atStart))
                    MFS_JumpToFrame(state->frame, kMFSFrameFailed);
                MFS_JumpToFrame(state->frame, kMFSFrameDone);
            }
            break;
        case kMFSWalkSplitLine:
            // Such a leaf cannot be cut, so it goes as a whole to one side, depending on whether
            // the position is its own token.
            if (!MFS_SplitWholeNode(n, state, state->rangeStart != c ? 1 : 0)) {
                state->failed = 1;
                MFS_JumpToFrame(state->frame, kMFSFrameFailed);
            }
            break;
        default:
            break;
    }
}

Bool MFS_Leaf_EdgeAscentText(MFS_NodeStruct* n, Bool, int32_t*, int32_t* ascent) {
    if (ascent) *ascent = n->m.pixelNativeAscent;
    return 1;
}

// Gives the same ascent as MFS_Leaf_EdgeAscentText; just the answer differs, 0 here and 1 there.
Bool MFS_Leaf_EdgeAscentFormula(MFS_NodeStruct* n, Bool, int32_t*, int32_t* ascent) {
    if (ascent) *ascent = n->m.pixelNativeAscent;
    return 0;
}

// For empty and skipped-markup nodes, which take up no position in the token count.
void MFS_Leaf_RecountZero(MFS_NodeStruct* n) { n->m.numTokens = 0; }
void MFS_Leaf_RecountOne(MFS_NodeStruct* n) { n->m.numTokens = 1; }
Bool MFS_NoLineBreak(MFS_NodeStruct*, MFS_LineBreakState*) { return 0; }
Bool MFS_AlwaysNeedsParentheses(MFS_NodeStruct*) { return 1; }
Bool MFS_NeverNeedsParentheses(MFS_NodeStruct*) { return 0; }
Bool MFS_IsFormulaBoxTrue(MFS_NodeStruct*, MFS_NodeStruct*) { return 1; }

// ---- Markup -----------------------------------------------------------------------------

namespace {

bool HasUnit(const UniChar* text, int32_t length, UniChar u) {
    for (int32_t i = 0; i < length; ++i)
        if (text[i] == u) return true;
    return false;
}

// Appends the element just read to parent (it was read as a root).
void Adopt(MFS_NodeStruct* parent, MFS_NodeStruct* n) {
    // Elements are read without a parent and attached here once complete, so a failed read does
    // not leave a partial child behind.
    if (!parent || !n) return;
    MFS_AppendChild(parent, n);
    MFS_MarkDirty(n);
}

// Reads and discards elements while the next character is '<'; a warning
// is kept, a failure answered at once.
uint32_t DiscardElements(MFS_TemplateStream* stream) {
    // Each element is fully parsed and then dropped, so bad markup fails even where its content is
    // not wanted. Reading stops before the first character that is not '<', normally the enclosing
    // '>'.
    uint32_t status = kMFSParseOK;
    while (MFS_StreamPeekChar(stream) == '<') {
        MFS_NodeStruct* skipped = nullptr;
        const uint32_t st = MFS_ParseTemplateElement(&skipped, nullptr, stream);
        MFS_DisposeNode(skipped);
        if (st >= kMFSParseOutOfMemory) return st;
        if (st == kMFSParseWarning) status = kMFSParseWarning;
    }
    return status;
}

uint32_t NewEmptyUnder(MFS_NodeStruct** out, MFS_NodeStruct* parent) {
    *out = MFS_NewNode(kMFSEmpty, parent, nullptr);
    return *out ? kMFSParseOK : kMFSParseOutOfMemory;
}

// "FP": a counted span whose last element stands for the whole.
uint32_t ParseKeptSpan(MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    // The count covers the elements that follow it: in <FP6x<T1xa>> the inner element is 6 units
    // long. A count of 0 has no x after it.
    const uint32_t n = MFS_TemplateReadHex(stream);
    if (n != 0 && MFS_StreamGetChar(stream) != 'x') return kMFSParseSyntaxError;
    if (n > MFS_StreamRemaining(stream)) return kMFSParseSyntaxError;
    // A second stream over the same source with a nearer end, so an element inside cannot read
    // beyond the span. It shares the context and thus the lossy flag.
    MFS_TemplateStream span = *stream;
    span.end = stream->cursor + static_cast<size_t>(n) * stream->unitSize;
    MFS_NodeStruct* kept = nullptr;
    while (MFS_StreamPeekChar(&span) == '<') {
        MFS_NodeStruct* next = nullptr;
        // A failure inside the span is not passed on: it only ends the loop, and the last element
        // read before it still stands for the whole.
        if (MFS_ParseTemplateElement(&next, nullptr, &span) >= kMFSParseOutOfMemory) break;
        MFS_DisposeNode(kept);
        kept = next;
    }
    // Continues after the span no matter how much of it could be read.
    stream->cursor = span.end;
    if (!kept) kept = MFS_NewNode(kMFSEmpty, nullptr, nullptr);
    if (!kept) return kMFSParseOutOfMemory;
    const uint32_t status = DiscardElements(stream);
    if (status >= kMFSParseOutOfMemory) {
        MFS_DisposeNode(kept);
        return status;
    }
    Adopt(parent, kept);
    *out = kept;
    // A warning from the elements read is not passed on.
    return kMFSParseOK;
}

}  // namespace

uint32_t MFS_TextNode_Parse(uint32_t, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    *out = nullptr;
    // A text is either quoted, as 'abc' or "abc", or counted, as 3xabc. The counted form can hold
    // any characters, quotes and '>' included. In the quoted form the first matching quote ends
    // the text, and a backslash is an ordinary character.
    const int32_t q = MFS_StreamPeekChar(stream);
    uint32_t count;
    if (q == '\'' || q == '"') {
        MFS_StreamGetChar(stream);
        const int32_t close = MFS_StreamFind(stream, static_cast<uint32_t>(q));
        if (close < 0) return kMFSParseSyntaxError;
        count = static_cast<uint32_t>(close);
    } else {
        count = MFS_TemplateReadHex(stream);
        if (MFS_StreamGetChar(stream) != 'x') return kMFSParseSyntaxError;
    }
    UniChar* text = nullptr;
    int32_t length = 0;
    const uint32_t status = MFS_StreamReadUTF16(stream, count, &text, &length);
    if (status >= kMFSParseOutOfMemory) return status;
    // Skipped only now because the cursor had to stand on the first unit of the text while it was
    // read.
    if (q == '\'' || q == '"') MFS_StreamSkip(stream, 1);  // the closing quote
    MFS_NodeStruct* n = MFS_NewNode(kMFSText, nullptr, nullptr);
    // A text of length 0 leaves the node without a buffer, which the other functions treat as
    // empty.
    if (!n || (length > 0 && !MFS_TextNode_SetText(n, text, length))) {
        Mem_Free(text);
        MFS_DisposeNode(n);
        return kMFSParseOutOfMemory;
    }
    Mem_Free(text);
    Adopt(parent, n);
    *out = n;
    return kMFSParseOK;
}

int32_t MFS_TextNode_WriteAttributes(MFS_NodeStruct* n, MFS_TemplateStream* stream) {
    const MFS_TextNode* t = TextOf(n);
    const UniChar* text = t->text;
    const int32_t length = text ? t->length : 0;
    // Two quotes read back as an empty text.
    if (length <= 0) return MFS_StreamPutASCII(stream, "''");
    MFS_WriteOptions* options = MFS_StreamWriteOptions(stream);
    char q = 0;
    UniChar* escaped = nullptr;
    int32_t escapedLength = 0;
    if (options->flags & kMFSWriteEscapeQuotes) {
        // This mode keeps to single quotes and puts a backslash before both kinds of quote and
        // before the backslash itself, so it's goes out as 'it\'s'.
        q = '\'';
        int64_t extra = 0;
        for (int32_t i = 0; i < length; ++i)
            if (text[i] == '"' || text[i] == '\'' || text[i] == '\\') ++extra;
        if (extra > 0 && length + extra <= 0x7FFFFFF0) {
            // Exactly the escaped length, without a terminator, because the text is passed on with
            // its length.
            escaped = static_cast<UniChar*>(Mem_Allocate(static_cast<size_t>(length + extra) * sizeof(UniChar), 0));
            if (escaped) {
                for (int32_t i = 0; i < length; ++i) {
                    if (text[i] == '"' || text[i] == '\'' || text[i] == '\\') escaped[escapedLength++] = '\\';
                    escaped[escapedLength++] = text[i];
                }
            } else {
                // Without memory for the escaped copy the text goes out unescaped, and the flag
                // tells the caller so.
                options->flags |= kMFSWriteLossy;
            }
        } else if (extra > 0) {
            options->flags |= kMFSWriteLossy;
        }
    } else if (options->flags & kMFSWriteQuoteTexts) {
        // Takes a quote that does not occur in the text. If both occur, q stays 0 and the counted
        // form is used, which needs no quotes.
        if (!HasUnit(text, length, '\''))
            q = '\'';
        else if (!HasUnit(text, length, '"'))
            q = '"';
    }
    const UniChar* out = escaped ? escaped : text;
    const int32_t outLength = escaped ? escapedLength : length;
    int32_t count = 0;
    if (q) {
        count += MFS_StreamPutChar(stream, q);
        count += MFS_StreamPutText(stream, out, outLength);
        count += MFS_StreamPutChar(stream, q);
    } else {
        // The count stands before the text, so it is worked out first, in units of the output: an
        // accented e gives 2 in UTF-8 and 1 in UTF-16.
        count += MFS_TemplateWriteHex(stream, static_cast<uint32_t>(MFS_StreamTextUnits(stream, out, outLength)));
        count += MFS_StreamPutChar(stream, 'x');
        count += MFS_StreamPutText(stream, out, outLength);
    }
    // The escaped copy, if there was one, belongs to this call alone; the node keeps its own text.
    Mem_Free(escaped);
    return count;
}

uint32_t MFS_Empty_Parse(uint32_t, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream*) {
    return NewEmptyUnder(out, parent);
}

// A skipped-markup node is never read, but one made directly is written as
// the version character 0 and read back as an empty node.
int32_t MFS_SkippedMarkup_WriteAttributes(MFS_NodeStruct*, MFS_TemplateStream* stream) {
    return MFS_StreamPutChar(stream, '0');
}

uint32_t MFS_SkippedMarkup_Parse(uint32_t, MFS_NodeStruct** out, MFS_NodeStruct* parent,
                                 MFS_TemplateStream* stream) {
    *out = nullptr;
    // The character after the tag selects the form. P keeps one of its elements; with other
    // characters the body is skipped and an empty node takes its place.
    const int32_t version = MFS_StreamGetChar(stream);
    if (version == 0) return kMFSParseSyntaxError;
    if (version == 'P') return ParseKeptSpan(out, parent, stream);
    const uint32_t n = MFS_TemplateReadHex(stream);
    // Steps over the x and the n units behind it. <F19xx64x1xA8x> reads n as 9 and skips 10 units,
    // up to the '>'. The largest value is refused first, because adding 1 would make it 0. A count
    // of 0 skips nothing.
    if (n != 0 && (n == 0xFFFFFFFFu || !MFS_StreamSkip(stream, n + 1))) return kMFSParseSyntaxError;
    const uint32_t status = DiscardElements(stream);
    if (status >= kMFSParseOutOfMemory) return status;
    const uint32_t made = NewEmptyUnder(out, parent);
    // A warning from the discarded elements is kept, unless making the node fails.
    return made != kMFSParseOK ? made : status;
}

// ---- Registration -----------------------------------------------------------------------

void MFS_RegisterTextKinds() {
    // Slots left unset stay null, and callers such as WriteNode test a slot like writeAttributes
    // before using it.
    MFS_NodeKindTable text{};
    text.edgeAscent = MFS_Leaf_EdgeAscentText;
    text.measure = MFS_TextNode_Measure;
    text.draw = MFS_TextNode_Draw;
    text.dispose = MFS_TextNode_Dispose;
    text.walk = MFS_TextNode_Walk;
    text.hitTest = MFS_TextNode_HitTest;
    text.parse = MFS_TextNode_Parse;
    text.writeAttributes = MFS_TextNode_WriteAttributes;
    text.plainText = MFS_TextNode_PlainText;
    text.copy = MFS_TextNode_Copy;
    text.needsParentheses = MFS_TextNode_NeedsParentheses;
    text.breakLine = MFS_TextNode_BreakLine;
    text.recountTokens = MFS_TextNode_RecountTokens;
    MFS_RegisterNodeKind(kMFSText, &text);

    // Empty and skipped-markup nodes: texts that never receive text.
    MFS_NodeKindTable empty = text;
    // Measuring, drawing and walking stay those of a text, so an empty node has the height of its
    // font and can show a caret, but it counts no tokens and offers no line break.
    empty.parse = MFS_Empty_Parse;
    empty.writeAttributes = nullptr;
    empty.plainText = nullptr;
    empty.needsParentheses = MFS_NeverNeedsParentheses;
    empty.breakLine = MFS_NoLineBreak;
    empty.recountTokens = MFS_Leaf_RecountZero;
    MFS_RegisterNodeKind(kMFSEmpty, &empty);
    // The same local row is changed and registered a second time, so the registry has to keep
    // copies, not pointers to it.
    empty.parse = MFS_SkippedMarkup_Parse;
    empty.writeAttributes = MFS_SkippedMarkup_WriteAttributes;
    MFS_RegisterNodeKind(kMFSSkippedMarkup, &empty);

    MFS_NodeKindTable symbol{};
    symbol.edgeAscent = MFS_Leaf_EdgeAscentText;
    symbol.measure = MFS_Symbol_Measure;
    symbol.draw = MFS_Symbol_Draw;
    // Symbols, choices and client boxes share the whole-leaf walk and hit test, which fits their
    // count of one token each.
    symbol.walk = MFS_Leaf_Walk;
    symbol.hitTest = MFS_Leaf_HitTest;
    symbol.parse = MFS_Symbol_Parse;
    symbol.writeAttributes = MFS_Symbol_WriteAttributes;
    symbol.plainText = MFS_Symbol_PlainText;
    symbol.copy = MFS_Symbol_Copy;
    symbol.needsParentheses = MFS_Symbol_NeedsParentheses;
    symbol.breakLine = MFS_NoLineBreak;
    symbol.recountTokens = MFS_Leaf_RecountOne;
    MFS_RegisterNodeKind(kMFSSymbol, &symbol);

    MFS_NodeKindTable choice{};
    choice.edgeAscent = MFS_Choice_EdgeAscent;
    choice.measure = MFS_Choice_Measure;
    choice.draw = MFS_Choice_Draw;
    choice.init = MFS_Choice_Init;
    choice.dispose = MFS_Choice_Dispose;
    choice.walk = MFS_Leaf_Walk;
    choice.hitTest = MFS_Leaf_HitTest;
    choice.parse = MFS_Choice_Parse;
    choice.writeAttributes = MFS_Choice_WriteAttributes;
    choice.plainText = MFS_Choice_PlainText;
    choice.copy = MFS_Choice_Copy;
    choice.needsParentheses = MFS_Choice_NeedsParentheses;
    choice.breakLine = MFS_NoLineBreak;
    choice.recountTokens = MFS_Leaf_RecountOne;
    MFS_RegisterNodeKind(kMFSChoice, &choice);

    // Has neither a parser nor an attribute writer: WriteNode writes a substitute for a client box
    // before it gets to the usual markup.
    MFS_NodeKindTable box{};
    box.edgeAscent = MFS_ClientBox_EdgeAscent;
    box.measure = MFS_ClientBox_Measure;
    box.draw = MFS_ClientBox_Draw;
    box.init = MFS_ClientBox_Init;
    box.dispose = MFS_ClientBox_Dispose;
    box.walk = MFS_Leaf_Walk;
    box.hitTest = MFS_Leaf_HitTest;
    box.plainText = MFS_ClientBox_PlainText;
    box.copy = MFS_ClientBox_Copy;
    box.needsParentheses = MFS_NeverNeedsParentheses;
    box.breakLine = MFS_NoLineBreak;
    box.recountTokens = MFS_Leaf_RecountOne;
    MFS_RegisterNodeKind(kMFSClientBox, &box);

    // Changes one slot in a copy of the present services, so those already registered, the
    // template parser among them, remain.
    MFS_Services services = *MFS_GetServices();
    services.choiceCopyExpandingOverlines = MFS_Choice_CopyExpandingOverlines;
    MFS_SetServices(&services);
}
