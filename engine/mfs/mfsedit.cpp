// The edit session (see mfsedit.h): keys, insertion, paste, cut and copy,
// styles, one-level undo, the caret and mouse tracking.
//
// Every edit has the same shape: hide the caret, open an undo step, keep
// the column mode of the text, edit the tree through the token editing of
// mfs.h, reintegrate and measure, set the selection and tell the client.
// An edit that fails leaves the tree as it was (the token editing answers
// false with the tree untouched) and shows the caret again.
#include "engine/mfs/mfsedit.h"

#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/commands/uic.h"
#include "engine/mfs/mfs_kinds.h"
#include "platform/mfsos.h"
#include "platform/os.h"
#include "platform/textenc.h"

namespace {

// The command group of Undo and Redo.
constexpr uint32_t kUndoCommandGroup = 6;

// Saturates instead of wrapping, so callers add and subtract in 64 bits and narrow here: 40000
// becomes 32767, not a negative coordinate.
INT_Coord ClampCoord(int64_t v) {
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<INT_Coord>(v);
}

// A missing tree or a count below 1 gives 0, so positions clamped against it come out as 0.
uint32_t Tokens(const MFSEditSession* s) {
    return s->tree && s->tree->m.numTokens > 0 ? static_cast<uint32_t>(s->tree->m.numTokens) : 0;
}

// The token count itself is a valid position, the one after the last token: with 5 tokens, 7
// becomes 5, 5 stays and -1 becomes 0.
uint32_t ClampToTree(const MFSEditSession* s, int64_t index) {
    if (index < 0) return 0;
    const uint32_t n = Tokens(s);
    return index > n ? n : static_cast<uint32_t>(index);
}

// A caret is an empty selection. MFSEdit_HideCaret and MFSEdit_ShowCaret test this too and do
// nothing over a range, so hiding has to come before the selection changes and showing after it.
bool IsCaret(const MFSEditSession* s) { return s->selStart == s->selEnd; }

// Brings the tree into normal form, measures it and puts the origin on the
// first row's baseline; the selection stays within the tree.
void Layout(MFSEditSession* s) {
    if (!s->tree) return;
    // Reintegration can answer another root, so the result is stored back; it runs before
    // measuring so that the measures belong to the final nodes.
    if (s->tree->s.needsReintegration) s->tree = MFS_Reintegrate(s->tree, &s->context.m.runningStyle);
    if (s->tree->s.metricsStatus != kMFSMetricsClean) MFS_Measure(s->tree, &s->context);
    // INT_Point takes the vertical coordinate first. With the frame's top at 10 and an ascent of
    // 12, the baseline lies at 22.
    s->context.origin =
        INT_Point{ClampCoord(int64_t{s->frame.top} + s->tree->m.pixelEffectiveAscent), s->frame.left};
    // The end is clamped first and the start then pulled down to it, which keeps 0 <= selStart <=
    // selEnd <= token count after an edit has shortened the text.
    s->selEnd = ClampToTree(s, s->selEnd);
    if (s->selStart > s->selEnd) s->selStart = s->selEnd;
}

void Changed(MFSEditSession* s) {
    if (s->changed) s->changed(s, s->client);
}

void Redraw(MFSEditSession* s) {
    if (s->redraw) s->redraw(s->client);
}

// The style at the selection: common to a range; at a caret the style of
// the token before it (of the first token at 0, the context's in an empty
// text); the pending style over it.
void StyleAtSelection(MFSEditSession* s, MFS_Style* out) {
    // Layout comes first because the positions used below must lie within the tree; a caret at 4
    // asks for the style of the tokens from 3 to 4.
    Layout(s);
    MFS_Style style{};
    const uint32_t n = Tokens(s);
    if (!IsCaret(s)) {
        MFS_GetRangeStyle(&s->tree, &s->context, int32_t(s->selStart), int32_t(s->selEnd), 0, &style);
    } else if (s->selStart > 0) {
        MFS_GetRangeStyle(&s->tree, &s->context, int32_t(s->selStart) - 1, int32_t(s->selStart), 1, &style);
    } else if (n == 0) {
        style = s->context.m.runningStyle;
    } else {
        MFS_GetRangeStyle(&s->tree, &s->context, 0, 1, 1, &style);
    }
    // The overlay comes last, so an attribute chosen at the caret but not yet typed with wins over
    // what the neighbouring token has.
    MFS_Style_Overlay(&style, &s->pendingStyle);
    *out = style;
}

// The session's currentStyle is brought up to date even when the client gave no callback.
void ReportStyle(MFSEditSession* s) {
    StyleAtSelection(s, &s->currentStyle);
    if (s->selectionChanged) s->selectionChanged(s, &s->currentStyle);
}

// One level of undo: a change opens a new step when one is pending, and
// any call makes a copy while there is no undo copy (none yet, or only a
// redo copy).
void SaveUndo(MFSEditSession* s, bool selectionChange) {
    // While undoHold is above zero, selection changes neither make a copy nor mark the next edit
    // as a new step.
    if (selectionChange && s->undoHold > 0) return;
    // Typing "abc" makes one copy, before the "a": that call clears newStepPending, and the next
    // two find an undo copy and keep it, so one Undo removes all three. Moving the caret sets the
    // flag again, and the next edit copies anew.
    if ((s->newStepPending && !selectionChange) || !s->undoIsUndo) {
        MFS_DisposeNode(s->undoTree);
        s->undoTree = nullptr;
        s->undoIsUndo = 0;
        // The copy and the saved selection have to match, so the tree is brought into normal form
        // and the selection clamped before either is taken.
        Layout(s);
        // When the copy fails the edit still goes on, without an undo copy. undoIsUndo stays 0, so
        // the next call tries again.
        if (MFS_NodeStruct* copy = MFS_CopyTreeOrNull(s->tree)) {
            MFS_Measure(copy, &s->context);
            s->undoTree = copy;
            s->undoSelStart = s->selStart;
            s->undoSelEnd = s->selEnd;
            s->undoIsUndo = 1;
        }
        // Done whether or not the copy succeeded, since the old undo or redo copy is gone in both
        // cases and the two commands may have changed state.
        UIC_InvalidateGroup(kUndoCommandGroup);
    }
    // A selection change arms the next edit to open a new step; an edit disarms it, so edits that
    // follow it directly join its step.
    s->newStepPending = selectionChange ? 1 : 0;
}

// The wrapping of the text's stack, which edits that rebuild the top of the
// tree must not lose.
struct Columns {
    int32_t width;
    uint32_t mode;
};

// Has to run before the edit, while the stack is still in place. A width of 0 stands for no
// columns, and RestoreColumns then does nothing.
Columns SaveColumns(MFSEditSession* s) {
    MFS_VStackNode* stack = nullptr;
    int32_t width = 0;
    MFS_VStack_GetInfo(s->tree, &width, nullptr, &stack, nullptr);
    return Columns{width, stack ? stack->wrapMode : 0};
}

void RestoreColumns(MFSEditSession* s, Columns columns) {
    if (columns.width == 0 || !s->tree) return;
    int32_t width = 0;
    MFS_VStack_GetInfo(s->tree, &width, nullptr, nullptr, nullptr);
    // Columns that survived the edit are left as they are; they are set again just where the
    // rebuilt tree has lost them.
    if (width == 0) MFS_VStack_SetColumns(&s->tree, columns.width, columns.mode);
}

// After an edit: column mode, normal form, measures.
void Relayout(MFSEditSession* s, Columns columns) {
    if (s->tree) s->tree = MFS_Reintegrate(s->tree, &s->context.m.runningStyle);
    RestoreColumns(s, columns);
    Layout(s);
}

// Writes the selection directly rather than through MFSEdit_SetSelection, which would call the
// client and mark the next edit as a new undo step. This is what lets a run of edits share one
// step.
void PlaceCaret(MFSEditSession* s, int64_t index) {
    s->selStart = s->selEnd = ClampToTree(s, index);
    s->activeEndIsEnd = 1;
}

// Deletes [a, b) as one change; false (beeps left to the caller) when out
// of memory.
bool DeleteRange(MFSEditSession* s, uint32_t a, uint32_t b) {
    MFSEdit_HideCaret(s);
    SaveUndo(s, false);
    const Columns columns = SaveColumns(s);
    int32_t start = int32_t(a), end = int32_t(b);
    // With no node to insert this is a plain removal, and without a place for the removed content
    // none is handed back. On success start holds the position where the caret belongs.
    if (!MFS_ReplaceRange(&s->tree, &start, &end, &s->context, nullptr, nullptr)) {
        // The selection has not been touched yet, so laying out again and showing the caret is
        // enough to return to the state before the call.
        Layout(s);
        MFSEdit_ShowCaret(s);
        return false;
    }
    Relayout(s, columns);
    PlaceCaret(s, start);
    Changed(s);
    ReportStyle(s);
    MFSEdit_ShowCaret(s);
    return true;
}

// The parent's kind decides, and it is asked about this particular child, so one node can have
// some parts that count as formula boxes and others that do not. A kind without the callback has
// none.
bool IsFormulaBoxChild(MFS_NodeStruct* parent, MFS_NodeStruct* child) {
    if (!parent) return false;
    const MFS_NodeKindTable* kind = MFS_KindOf(parent);
    return kind->isFormulaBox && kind->isFormulaBox(parent, child);
}

// Content going into a formula box keeps to one line: every stack in it
// that does not sit directly in a formula box becomes a row.
void FlattenStacksBelow(MFS_NodeStruct* n) {
    for (MFS_NodeStruct* c = n->s.firstChild; c;) {
        // Read before flattening, which can put a row in place of c.
        MFS_NodeStruct* next = c->s.nextSibling;
        if (c->s.type == kMFSVStack && !IsFormulaBoxChild(n, c)) {
            MFS_NodeStruct* ref = c;
            // On success ref is the new row and the walk goes on below it; on failure c remains a
            // stack, and its children are still visited.
            if (MFS_VStack_FlattenToRow(&ref)) c = ref;
        }
        FlattenStacksBelow(c);
        c = next;
    }
}

// Puts the removed content in place of the empty content slot (disposed);
// answers the content as placed.
MFS_NodeStruct* PlaceContent(MFS_NodeStruct* slot, MFS_NodeStruct* content) {
    // Taken before the slot is disposed, since it is needed again for the check on the content
    // itself.
    MFS_NodeStruct* parent = slot->s.parent;
    bool inFormulaBox = false;
    // Climbs from the slot to the root, testing each parent with the child it was reached from,
    // and stops at the first formula box. The box may be several levels up, for example around a
    // fraction whose part is being filled.
    for (MFS_NodeStruct *child = slot, *a = parent; a && !inFormulaBox; child = a, a = a->s.parent)
        inFormulaBox = IsFormulaBoxChild(a, child);
    // The slot is unlinked by the replacement before it is disposed; the other order would leave
    // the parent pointing at a freed node.
    MFS_ReplaceChild(parent, slot, content);
    MFS_DisposeNode(slot);
    MFS_InvalidateLayout(content);
    MFS_MarkDirty(content);
    if (inFormulaBox) {
        // FlattenStacksBelow looks at children only, so the content's own top node is handled
        // here. A stack placed directly in a formula box stays a stack.
        if (content->s.type == kMFSVStack && !IsFormulaBoxChild(parent, content)) {
            MFS_NodeStruct* ref = content;
            if (MFS_VStack_FlattenToRow(&ref)) content = ref;
        }
        FlattenStacksBelow(content);
    }
    return content;
}

// Puts the node in place of the selection or at the caret.  caretSlot (a
// part of node) is selected after an insertion at a caret, selectionSlot
// after one over a selection, whose content goes into contentSlot when one
// is given; without a slot the caret follows the node.  The node is the
// callee's.  False, nothing changed, when out of memory.
bool InsertNode(MFSEditSession* s, MFS_NodeStruct* node, MFS_NodeStruct* caretSlot, MFS_NodeStruct* selectionSlot,
                MFS_NodeStruct* contentSlot) {
    if (!node) return false;
    Layout(s);
    const bool caret = IsCaret(s);
    const MFS_Style pending = s->pendingStyle;
    // A style chosen at a caret is applied by wrapping the new node. Over a selection this is
    // skipped; MFSEdit_InsertChars does its own wrapping there with the range's common style.
    if (caret && !MFS_Style_IsEmpty(&s->pendingStyle)) {
        MFS_NodeStruct* styled = MFS_NewNode(kMFSStyleNode, nullptr, nullptr);
        if (!styled) {
            MFS_DisposeNode(node);
            return false;
        }
        reinterpret_cast<MFS_StyleNode*>(styled)->style = s->pendingStyle;
        // The style node becomes the root of what is inserted and is what gets disposed or handed
        // on from here. The slots stay valid, since they are still inside it.
        MFS_AppendChild(styled, node);
        node = styled;
        s->pendingStyle = MFS_Style{};
    }
    MFS_RecountTokens(node);
    const int64_t nodeTokens = node->m.numTokens;
    // Without a slot the offset is the node's whole length, which puts the caret behind it: 3
    // tokens inserted at 4 leave it at 7.
    int64_t slotOffset = nodeTokens, slotLength = 0;
    if (caret && caretSlot) {
        // The node is not in the text yet, so this position counts from the node's own start, and
        // adding the insertion position later gives the place in the text. A slot starting at 1 in
        // a node inserted at 4 is selected from 5.
        slotOffset = MFS_NodeTokenStart(caretSlot);
        slotLength = caretSlot->m.numTokens;
    }
    MFSEdit_HideCaret(s);
    SaveUndo(s, false);
    const Columns columns = SaveColumns(s);
    const int64_t before = Tokens(s);
    const int64_t at = s->selStart;
    int64_t newStart = 0, newEnd = 0;
    bool corrected = true;
    int64_t expected = before + nodeTokens;  // the tokens before reintegration
    if (caret) {
        int32_t index = int32_t(at);
        if (!MFS_InsertTreeMeasured(&s->tree, &index, &s->context, node)) {
            s->pendingStyle = pending;
            Layout(s);
            MFSEdit_ShowCaret(s);
            return false;
        }
        newStart = at + slotOffset;
        newEnd = newStart + slotLength;
    } else {
        int32_t start = int32_t(s->selStart), end = int32_t(s->selEnd);
        MFS_NodeStruct* removed = nullptr;
        // The removed content is asked for just when there is a slot to put it in.
        if (!MFS_ReplaceRange(&s->tree, &start, &end, &s->context, node, contentSlot ? &removed : nullptr)) {
            Layout(s);
            return false;
        }
        MFS_NodeStruct* placed = removed && contentSlot ? PlaceContent(contentSlot, removed) : nullptr;
        // When one slot serves both purposes, as with brackets, PlaceContent has disposed it, so
        // the content put in its place is selected. Otherwise the second, still empty part is the
        // target.
        MFS_NodeStruct* target = selectionSlot == contentSlot && placed ? placed : selectionSlot;
        // Moving the content into its slot changed the counts, and the start positions read next
        // depend on them.
        MFS_RecountTokens(s->tree);
        expected = Tokens(s);
        if (target) {
            newStart = MFS_NodeTokenStart(target);
            newEnd = newStart + target->m.numTokens;
            // A selected part keeps the position counted here; the correction after Relayout is
            // for a caret behind the node and for insertions at a caret.
            corrected = false;
        } else {
            newStart = newEnd = MFS_NodeTokenStart(node) + node->m.numTokens;
        }
    }
    Relayout(s, columns);
    if (corrected) {
        // Reintegration may have taken tokens away or added some (an empty
        // script disappearing with its box's own positions, say).
        const int64_t delta = int64_t{Tokens(s)} - expected;
        newStart += delta;
        newEnd += delta;
    }
    s->selStart = ClampToTree(s, newStart);
    s->selEnd = ClampToTree(s, newEnd);
    if (s->selStart > s->selEnd) s->selStart = s->selEnd;
    s->activeEndIsEnd = 1;
    Changed(s);
    // Ordinary typing, from a caret to a caret, does not report the style for each character.
    // Callers that need a report in that case, such as MFSEdit_InsertTree, make it themselves.
    if (!caret || !IsCaret(s)) ReportStyle(s);
    MFSEdit_ShowCaret(s);
    return true;
}

// Lays out a tree from outside and inserts it.
bool InsertTreeNode(MFSEditSession* s, MFS_NodeStruct* tree) {
    // Takes over the tree, like InsertNode. Normal form comes first because InsertNode counts the
    // tokens to place the caret, and those counts should be of the tree as it will stand.
    if (!tree) return false;
    MFS_Measure(tree, &s->context);
    tree = MFS_Reintegrate(tree, &s->context.m.runningStyle);
    return InsertNode(s, tree, nullptr, nullptr, nullptr);
}

// ---- Keys ----

void SetKeySelection(MFSEditSession* s, int64_t start, int64_t end) {
    // Ends that cross are exchanged and the active end changes sides with them. With 3 to 6
    // selected and the end active, moving it to 2 gives 2 to 3 with the start active, so further
    // keys go on moving the same end.
    if (start > end) {
        const int64_t t = start;
        start = end;
        end = t;
        s->activeEndIsEnd = s->activeEndIsEnd ? 0 : 1;
    }
    MFSEdit_SetSelection(s, ClampToTree(s, start), ClampToTree(s, end));
}

// Moves the active end to p (extend) or the caret there.
void MoveTo(MFSEditSession* s, int64_t p, bool extend) {
    // Dropping the extension makes the end active again, so the next extended move starts from the
    // caret in either direction.
    if (!extend) {
        s->activeEndIsEnd = 1;
        SetKeySelection(s, p, p);
    } else if (s->activeEndIsEnd) {
        SetKeySelection(s, s->selStart, p);
    } else {
        SetKeySelection(s, p, s->selEnd);
    }
}

void VerticalMove(MFSEditSession* s, bool down, bool extend) {
    Layout(s);
    INT_Point point;
    int32_t index = 0;
    // Repeated up and down keys start from the remembered point rather than from the caret, which
    // keeps the horizontal place while passing through shorter lines.
    if (s->verticalXValid) {
        point = s->verticalPoint;
        index = s->verticalIndex;
    } else {
        INT_Point top = s->caretTop, bottom = s->caretBottom;
        if (!IsCaret(s) || !s->caretVisible) {
            // A range has no caret line of its own, so the line is taken at its active end; the
            // stored line serves only while the caret is visible.
            const uint32_t active = IsCaret(s) ? s->selStart : s->activeEndIsEnd ? s->selEnd : s->selStart;
            MFS_GetCaretLine(s->tree, &s->context, int32_t(active), &top, &bottom);
        }
        point = INT_Point{ClampCoord((int64_t{top.y} + bottom.y) / 2), ClampCoord((int64_t{top.x} + bottom.x) / 2)};
        // The index hit at the starting point, not the selection, is what the probes are compared
        // with, as both then come from the same kind of test.
        MFS_HitTest(s->tree, &s->context, point, &index, nullptr);
    }
    // The probes stay within the text's height. With the origin at 20, an ascent of 12 and a
    // descent of 30 they may lie from 8 up to but not including 50; going down from 14 they are
    // 16, 18 and so on to 48.
    const int64_t yTop = int64_t{s->context.origin.y} - s->tree->m.pixelEffectiveAscent;
    const int64_t yBottom = int64_t{s->context.origin.y} + s->tree->m.pixelDescent;
    const int64_t step = down ? 2 : -2;
    int64_t y = point.y;
    // A starting point outside the text on the far side is brought to its edge; otherwise the loop
    // would end before its first probe.
    if (down && y < yTop) y = yTop;
    if (!down && y >= yBottom) y = yBottom - 1;
    int64_t found = -1;
    for (y += step; y >= yTop && y < yBottom; y += step) {
        int32_t hit = 0;
        MFS_HitTest(s->tree, &s->context, INT_Point{ClampCoord(y), point.x}, &hit, nullptr);
        // The first probe that hits another index counts as the neighbouring line, whatever the
        // line's height, so no row geometry is needed here.
        if (hit != index) {
            found = hit;
            point.y = ClampCoord(y);
            break;
        }
    }
    // The remembered index is the one hit at the remembered point, so that
    // after running off the text's end the way back starts from there.
    const int64_t remembered = found >= 0 ? found : index;
    // Nothing further in this direction: the move goes to the very end or start of the text.
    if (found < 0) found = down ? Tokens(s) : 0;
    if (found != index) MoveTo(s, found, extend);
    // Stored after MoveTo, because the selection change in it clears verticalXValid.
    s->verticalPoint = point;
    s->verticalIndex = int32_t(remembered);
    s->verticalXValid = 1;
}

// The one-character "?" texts: the first and the last, the last starting
// before the selection's end and the first starting at or after its start,
// those two leaving out the one that is exactly the selection.
struct QuestionMarks {
    // A value of -1 means none was found.
    int64_t first = -1, last = -1, lastBefore = -1, firstAfter = -1;
};

void FindQuestionMarks(MFS_NodeStruct* n, const MFSEditSession* s, QuestionMarks* q) {
    if (n->s.type == kMFSText) {
        int32_t length = 0;
        const UniChar* text = MFS_TextNode_GetText(n, &length);
        if (length == 1 && text[0] == '?') {
            const int64_t start = MFS_NodeTokenStart(n);
            // The mark that is already selected is left out, so pressing Tab again moves on
            // instead of selecting the same one.
            const bool exact = start == s->selStart && start + 1 == s->selEnd;
            if (q->first < 0) q->first = start;
            q->last = start;
            if (!exact && start < s->selEnd) q->lastBefore = start;
            if (!exact && start >= s->selStart && q->firstAfter < 0) q->firstAfter = start;
        }
    }
    // Nodes are visited in text order, which is why the first hit can be kept and the last one
    // overwritten without comparing positions.
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) FindQuestionMarks(c, s, q);
}

void TabKey(MFSEditSession* s, bool extend) {
    QuestionMarks q;
    FindQuestionMarks(s->tree, s, &q);
    if (q.first < 0) return;
    // Extend searches backwards, and both directions wrap round. With marks at 2, 5 and 9 and the
    // 5 selected, Tab goes to 9 and extended Tab to 2; from 9, Tab returns to 2.
    const int64_t target = extend ? (q.lastBefore >= 0 ? q.lastBefore : q.last)
                                  : (q.firstAfter >= 0 ? q.firstAfter : q.first);
    s->activeEndIsEnd = 1;
    SetKeySelection(s, target, target + 1);
}

void ReturnKey(MFSEditSession* s) {
    // The deletion and the split share one undo step: DeleteRange clears newStepPending, so the
    // SaveUndo further down keeps the copy it made.
    if (!IsCaret(s) && !DeleteRange(s, s->selStart, s->selEnd)) {
        OS_Beep();
        return;
    }
    // Read after the deletion, which has put the caret where the content was.
    const uint32_t at = s->selStart;
    const bool keepStyle = s->selectionChanged != nullptr;
    MFS_Style before{};
    if (keepStyle) {
        // Read before the split, while the token before the caret is still the one whose style
        // should go on. The reduction attribute is not carried over.
        StyleAtSelection(s, &before);
        before.attr[kMFSStyleReduction] = 0;
    }
    SaveUndo(s, false);
    MFSEdit_HideCaret(s);
    const Columns columns = SaveColumns(s);
    if (MFS_SplitAtCaret(&s->tree, int32_t(at), &s->context, 0)) {
        Relayout(s, columns);
        // The break counts as one position: splitting at 4 puts the caret at 5, the start of the
        // new line.
        PlaceCaret(s, int64_t{at} + 1);
        Changed(s);
    } else {
        OS_Beep();
    }
    MFSEdit_ShowCaret(s);
    // The new line goes on in the style the old one had at the caret.
    if (keepStyle) s->pendingStyle = before;
    ReportStyle(s);
}

// The alignment is 0 for left, 1 for centre and 2 for right, as MFSEdit_HandleKey passes it.
void AlignKey(MFSEditSession* s, uint32_t alignment) {
    SaveUndo(s, false);
    Layout(s);
    if (!MFS_SetRangeAlignment(s->tree, &s->context, int32_t(s->selStart), int32_t(s->selEnd), alignment)) {
        OS_Beep();
        return;
    }
    // Hiding after the change still erases the right line, because it uses the stored caretTop and
    // caretBottom; the caret is then shown at its newly measured place.
    MFSEdit_HideCaret(s);
    Layout(s);
    Changed(s);
    MFSEdit_ShowCaret(s);
}

void WordKey(MFSEditSession* s, bool towardsEnd, bool extend) {
    Layout(s);
    const uint32_t n = Tokens(s);
    int32_t ws = 0, we = 0;
    if (towardsEnd) {
        const uint32_t e = s->selEnd;
        if (e >= n) return;
        MFS_GetWordRange(s->tree, &s->context, int32_t(e), &ws, &we, 0);
        // At the end of a word the range found ends at the caret itself and would not move it, so
        // the position one further on is asked. If the words are 0 to 4 and 5 to 9, a caret at 4
        // goes to 9.
        if (uint32_t(we) == e) MFS_GetWordRange(s->tree, &s->context, int32_t(e) + 1, &ws, &we, 0);
        s->activeEndIsEnd = 1;
        // Works on the selection's end whichever end was active, and makes that one active;
        // towards the start the same holds for the start.
        SetKeySelection(s, extend ? s->selStart : we, we);
    } else {
        const uint32_t st = s->selStart;
        if (st == 0) return;
        MFS_GetWordRange(s->tree, &s->context, int32_t(st), &ws, &we, 0);
        // The mirror case: at a word's start the position before it is asked, which st > 0 keeps
        // from going below 0.
        if (uint32_t(ws) == st) MFS_GetWordRange(s->tree, &s->context, int32_t(st) - 1, &ws, &we, 0);
        s->activeEndIsEnd = extend ? 0 : 1;
        SetKeySelection(s, ws, extend ? s->selEnd : ws);
    }
}

// Indexed by the key code less kMFSEditKeyFraction, so the order must follow that of the key
// codes, and a new entry needs the range check in MFSEdit_HandleKey to match.
constexpr uint32_t kStructureKinds[] = {kMFSFraction,    kMFSSquareBrackets, kMFSParentheses,   kMFSBraces,
                                        kMFSSuperscript, kMFSRootSign,       kMFSVerticalBars, kMFSSubscript};

bool StructureKey(MFSEditSession* s, uint32_t code) {
    const MFS_NodeKindTable* kind = MFS_GetNodeKind(kStructureKinds[code - kMFSEditKeyFraction]);
    // False makes the key count as not handled, unlike a failed insertion, which beeps and still
    // answers true.
    if (!kind || !kind->newEmpty) return false;
    MFS_NodeStruct *first = nullptr, *second = nullptr, *caretSlot = nullptr;
    // The parts answered here lie inside node, and InsertNode uses them to find what to select and
    // where the old content goes.
    MFS_NodeStruct* node = kind->newEmpty(&first, &second, &caretSlot);
    // Over a selection the selected content goes into the first part and the
    // second part is selected (for a bracket, whose parts are one, the
    // content).
    const bool selection = !IsCaret(s);
    if (!node || !InsertNode(s, node, caretSlot, second, selection ? first : nullptr)) OS_Beep();
    return true;
}

bool SymbolKey(MFSEditSession* s, uint32_t code) {
    // Codes come from the keyboard layer and the palette: only the symbol
    // table's make a node.
    if (code >= uint32_t(kMfsOSSymbolCount)) return false;
    MFS_NodeStruct* node = MFS_NewSymbolNode(code, nullptr);
    if (!node || !InsertNode(s, node, nullptr, nullptr, nullptr)) OS_Beep();
    return true;
}

// ---- Cut and copy ----

// The tree written with the flags as a new terminated UTF-8 block.
uint8_t* WriteBlock(MFS_NodeStruct* tree, uint16_t flags, uint32_t* length) {
    *length = 0;
    // Two passes: the first writes nowhere and gives the size, the second fills the block. Both
    // need the same flags and encoding, or the block would not fit the text.
    MFS_WriteOptions sizing{nullptr, nullptr, flags, uint32_t(kTextEncUTF8)};
    const int32_t units = MFSTemplate_Write(tree, nullptr, &sizing);
    const size_t bytes = units > 0 ? size_t(units) : 0;
    // One byte more for the terminator, which the reported length leaves out. An empty result
    // still gives a block, so null means out of memory.
    auto* block = static_cast<uint8_t*>(Mem_Allocate(bytes + 1, 0));
    if (!block) return nullptr;
    MFS_WriteOptions writing{nullptr, nullptr, flags, uint32_t(kTextEncUTF8)};
    if (bytes > 0) MFSTemplate_Write(tree, block, &writing);
    block[bytes] = 0;
    *length = uint32_t(bytes);
    return block;
}

bool CutOrCopy(MFSEditSession* s, bool cut, uint8_t** templateText, uint32_t* templateLength,
               MFSEditPlainTexts* plainTexts) {
    // The outputs are cleared before the first check, so that a false answer leaves no old
    // pointers or lengths with the caller.
    if (templateText) *templateText = nullptr;
    if (templateLength) *templateLength = 0;
    if (plainTexts) *plainTexts = MFSEditPlainTexts{};
    // A caret has nothing to cut or copy; this answers false without a beep.
    if (!s || IsCaret(s)) return false;
    Layout(s);
    // Both work on a copy; a cut then keeps it, so that a refused or failed
    // cut leaves the text alone.
    MFS_NodeStruct* work = MFS_CopyTree(s->tree);
    if (!work) {
        OS_Beep();
        return false;
    }
    // The copy is measured and brought into normal form with the session's own context, since the
    // selection's positions are about to be applied to it.
    MFS_Measure(work, &s->context);
    work = MFS_Reintegrate(work, &s->context.m.runningStyle);
    int32_t start = int32_t(s->selStart), end = int32_t(s->selEnd);
    MFS_NodeStruct* removed = nullptr;
    if (!MFS_ReplaceRange(&work, &start, &end, &s->context, nullptr, &removed) || !removed) {
        MFS_DisposeNode(work);
        MFS_DisposeNode(removed);
        OS_Beep();
        return false;
    }
    // The filter gets the address of the removed content and can exchange it. Its refusal is
    // silent, whereas running out of memory beeps.
    if (s->cutFilter && !s->cutFilter(s, &removed)) {
        MFS_DisposeNode(work);
        MFS_DisposeNode(removed);
        return false;
    }
    uint32_t length = 0;
    MFSEditPlainTexts plain{};
    // Each form is written only if the one before succeeded, so the single test of withNames below
    // covers all three, and also a filter that left no content.
    uint8_t* markup = removed ? WriteBlock(removed, kMFSWriteQuoteTexts, &length) : nullptr;
    plain.withCharacters = markup ? WriteBlock(removed, kMFSWritePlainText, &plain.withCharactersLength) : nullptr;
    plain.withNames = plain.withCharacters ? WriteBlock(removed, kMFSWritePlainText | kMFSWriteSymbolNames,
                                                        &plain.withNamesLength)
                                           : nullptr;
    MFS_DisposeNode(removed);
    if (!plain.withNames) {
        Mem_Free(markup);
        MFSEdit_FreePlainTexts(&plain);
        MFS_DisposeNode(work);
        OS_Beep();
        return false;
    }
    // The two plain lengths include the terminator from here on, while the template's length does
    // not.
    plain.withCharactersLength += 1;
    plain.withNamesLength += 1;
    if (cut) {
        MFSEdit_HideCaret(s);
        // The undo copy is made from the old tree, so this has to come before that tree is
        // disposed.
        SaveUndo(s, false);
        const Columns columns = SaveColumns(s);
        MFS_DisposeNode(s->tree);
        s->tree = work;
        Relayout(s, columns);
        // ReplaceRange set start on the copy, and the copy is now the text, so the position holds.
        PlaceCaret(s, start);
        ReportStyle(s);
        Changed(s);
        MFSEdit_ShowCaret(s);
    } else {
        MFS_DisposeNode(work);
    }
    // Blocks the caller asked for become its own; the others are freed here.
    if (templateText) {
        *templateText = markup;
    } else {
        Mem_Free(markup);
    }
    if (templateLength) *templateLength = length;
    if (plainTexts) {
        *plainTexts = plain;
    } else {
        MFSEdit_FreePlainTexts(&plain);
    }
    return true;
}

// ---- Mouse tracking ----

void EndTracking(MFSEditSession* s, Bool flag) {
    MFSEditTracking* record = s->tracking;
    if (!record) return;
    // Cleared before the callback, so a callback that comes back into the session does not find
    // the record that is being ended.
    s->tracking = nullptr;
    if (record->end) record->end(record->endClient, flag);
    Mem_Free(record);
}

// Computed in 64 bits because the full span, from -32768 to 32767, is 65535 and does not fit a
// coordinate.
int64_t Distance(INT_Coord a, INT_Coord b) { return a > b ? int64_t{a} - b : int64_t{b} - a; }

void TextTrackStep(MFSEditTracking* record, Bool finished, INT_Point point) {
    auto* t = reinterpret_cast<MFSEditTextTracking*>(record);
    MFSEditSession* s = record->session;
    // Phase 0 is the press itself, phase 1 the delay after it and phase 2 the drag. Movement
    // during the delay is ignored, so a slightly shaky click does not select anything.
    if (t->phase == 1) {
        if (!OS_TickDeadlinePassed(t->delayDeadline)) {
            // Released within the delay: a click, which a second one may
            // make a double click.
            if (finished) {
                OS_SetTickDeadline(&s->doubleClickDeadline, kMFSEditDoubleClickTicks);
                s->lastClickPoint = point;
            }
            return;
        }
        t->phase = 2;
        // From the first drag step on, the place pressed is the anchor and the selection stretches
        // from it to the pointer.
        t->extend = 1;
    }
    Layout(s);
    int32_t index = 0;
    Bool after = 0;
    MFS_HitTest(s->tree, &s->context, point, &index, &after);
    s->caretAfter = after;
    const int64_t hit = ClampToTree(s, index);
    int64_t start = hit, end = hit;
    Bool activeEnd = 1;
    if (t->extend) {
        // The anchor is the end that is not active. With the anchor at 7, a hit at 3 selects 3 to
        // 7 with the start active, and a hit at 9 selects 7 to 9 with the end active.
        const int64_t anchor = s->activeEndIsEnd ? s->selStart : s->selEnd;
        start = anchor < hit ? anchor : hit;
        end = anchor < hit ? hit : anchor;
        activeEnd = anchor <= hit ? 1 : 0;
    }
    if (t->wordMode) {
        int32_t ws = 0, we = 0;
        // Both ends are widened to whole words; the second query is needed only when they differ.
        MFS_GetWordRange(s->tree, &s->context, int32_t(start), &ws, &we, 0);
        int64_t wordStart = ws, wordEnd = we;
        if (end != start) {
            MFS_GetWordRange(s->tree, &s->context, int32_t(end), &ws, &we, 1);
            if (ws < wordStart) wordStart = ws;
            if (we > wordEnd) wordEnd = we;
        }
        // The word of the press is kept and joined to each later range. After a press in the word
        // 4 to 8, dragging into 12 to 15 selects 4 to 15, and dragging back into 0 to 2 selects 0
        // to 8, so the first word stays whole.
        if (t->phase == 0) {
            t->wordAnchorStart = ClampToTree(s, wordStart);
            t->wordAnchorEnd = ClampToTree(s, wordEnd);
        } else {
            if (t->wordAnchorStart < wordStart) wordStart = t->wordAnchorStart;
            if (t->wordAnchorEnd > wordEnd) wordEnd = t->wordAnchorEnd;
        }
        start = wordStart;
        end = wordEnd;
    }
    s->activeEndIsEnd = activeEnd;
    MFSEdit_SetSelection(s, ClampToTree(s, start), ClampToTree(s, end));
    Redraw(s);
    if (t->phase == 0) {
        // The delay starts once the press has been handled, so the time spent on layout and client
        // calls does not use it up.
        t->phase = 1;
        OS_SetTickDeadline(&t->delayDeadline, kMFSEditTrackDelayTicks);
    }
}

void WidthTrackStep(MFSEditTracking* record, Bool finished, INT_Point point) {
    auto* t = reinterpret_cast<MFSEditWidthTracking*>(record);
    MFSEditSession* s = record->session;
    // Taking off the grab offset keeps the edge from jumping to the pointer. With the frame's left
    // at 10 and an offset of 3, the pointer at 243 gives a width of 230.
    const int64_t width = int64_t{point.x} - (int64_t{t->grabOffset} + s->frame.left);
    // A width outside 1 to INT16_MAX is ignored and the last good one stays; an unchanged width
    // saves the relayout.
    if (width >= 1 && width <= INT16_MAX && width != t->currentWidth) {
        MFS_VStack_SetColumns(&s->tree, int32_t(width), 1);
        t->currentWidth = int32_t(width);
        Layout(s);
        s->tree = MFS_Reintegrate(s->tree, &s->context.m.runningStyle);
        Layout(s);
        Changed(s);
    }
    Redraw(s);
    // The counterpart of the hiding in MFSEdit_BeginWidthTracking.
    if (finished) MFSEdit_ShowCaret(s);
}

}  // namespace

// ---- Sessions ---------------------------------------------------------------------------

MFSEditSession* MFSEdit_NewSession(MFS_NodeStruct* tree, const MFS_RenderingContext* context, const INT_Rect* frame,
                                   uint32_t initialSelection, MFSEditRedrawProc redraw, MFSEditChangedProc changed,
                                   void* client, MFSEditSelectionChangedProc selectionChanged,
                                   MFSEditFilterProc cutFilter, MFSEditFilterProc pasteFilter,
                                   MFSEditEndedProc ended) {
    // On a null answer, here or from the allocation below, the tree still belongs to the caller;
    // on success the session uses it directly, without a copy.
    if (!tree || !context || !frame) return nullptr;
    // Zero fill is what makes the session start without an undo copy, tracking, pending style or
    // drawn caret.
    auto* s = static_cast<MFSEditSession*>(Mem_Allocate(sizeof(MFSEditSession), kMemZeroFill));
    if (!s) return nullptr;
    s->context = *context;
    s->context.opacity = 1.0f;
    s->frame = *frame;
    s->tree = tree;
    s->newStepPending = 1;
    s->redraw = redraw;
    s->changed = changed;
    s->client = client;
    s->selectionChanged = selectionChanged;
    s->cutFilter = cutFilter;
    s->pasteFilter = pasteFilter;
    s->ended = ended;
    Layout(s);
    const uint32_t n = Tokens(s);
    // Caret at start gives 0 to 0, select all gives 0 to n, and any other value a caret at the
    // end, n to n.
    s->selStart = initialSelection == kMFSEditCaretAtStart ? 0 : initialSelection == kMFSEditSelectAll ? 0 : n;
    s->selEnd = initialSelection == kMFSEditCaretAtStart ? 0 : n;
    s->activeEndIsEnd = 1;
    // The client's selectionChanged can run here, before the caller has received the session
    // pointer.
    ReportStyle(s);
    MFSEdit_ShowCaret(s);
    return s;
}

MFS_NodeStruct* MFSEdit_EndSession(MFSEditSession* s, Bool flag) {
    if (!s) return nullptr;
    // Tracking and the ended callback come first, while the session and its tree are still whole
    // for the client's code.
    EndTracking(s, flag);
    MFSEdit_HideCaret(s);
    if (s->ended) s->ended(s, flag);
    MFS_NodeStruct* tree = s->tree;
    MFS_DisposeNode(s->undoTree);
    Mem_Free(s);
    // The tree goes back to the caller, while the undo copy has been disposed with the session.
    return tree;
}

// The result covers both the frame and the laid out text, so text that outgrows its frame is
// included and a short text does not shrink it.
Bool MFSEdit_GetSessionRect(MFSEditSession* s, INT_Rect* out) {
    if (!s || !out) return 0;
    Layout(s);
    INT_Rect r = s->frame;
    if (s->tree) {
        const INT_Point o = s->context.origin;
        const INT_Rect box{ClampCoord(int64_t{o.y} - s->tree->m.pixelEffectiveAscent), o.x,
                           ClampCoord(int64_t{o.y} + s->tree->m.pixelDescent),
                           ClampCoord(int64_t{o.x} + s->tree->m.nativePixelWidth + s->tree->m.extraPixelWidthIfRightmost)};
        if (box.top < r.top) r.top = box.top;
        if (box.left < r.left) r.left = box.left;
        if (box.bottom > r.bottom) r.bottom = box.bottom;
        if (box.right > r.right) r.right = box.right;
    }
    *out = r;
    return 1;
}

// ---- Keys and insertion ---------------------------------------------------------------------

Bool MFSEdit_HandleKey(MFSEditSession* s, uint32_t code, Bool extend) {
    if (!s || !s->tree) return 0;
    if (code != kMFSEditKeyUp && code != kMFSEditKeyDown) s->verticalXValid = 0;
    if (code & kMFSEditKeySymbol) return SymbolKey(s, code & ~uint32_t{kMFSEditKeySymbol}) ? 1 : 0;
    Layout(s);
    const int64_t st = s->selStart, e = s->selEnd, n = Tokens(s);
    switch (code) {
        case kMFSEditKeyLeft:
            if (!extend) {
                // A range collapses to its start without a further step: 3 to 6 becomes a caret at
                // 3, and the next press goes to 2.
                MoveTo(s, st < e ? st : (st > 0 ? st - 1 : 0), false);
            } else if (!s->activeEndIsEnd) {
                SetKeySelection(s, st > 0 ? st - 1 : 0, e);
            } else {
                // The detour over 1 keeps an end at 0 from becoming -1. If the end passes the
                // start, SetKeySelection exchanges them.
                SetKeySelection(s, st, (e > 1 ? e : 1) - 1);
            }
            return 1;
        case kMFSEditKeyRight:
            if (!extend) {
                MoveTo(s, st < e ? e : (st < n ? st + 1 : n), false);
            } else if (s->activeEndIsEnd) {
                SetKeySelection(s, st, e < n ? e + 1 : n);
            } else {
                SetKeySelection(s, st < n ? st + 1 : n, e);
            }
            return 1;
        case kMFSEditKeyUp:
        case kMFSEditKeyDown:
            VerticalMove(s, code == kMFSEditKeyDown, extend);
            return 1;
        case kMFSEditKeyDelete:
        case kMFSEditKeyForwardDelete: {
            bool ok = true;
            // A range is deleted by either key; at a caret they take the token before or after it.
            // At the text's edge nothing happens, and as ok stays true there is no beep.
            if (st < e)
                ok = DeleteRange(s, uint32_t(st), uint32_t(e));
            else if (code == kMFSEditKeyDelete && st > 0)
                ok = DeleteRange(s, uint32_t(st - 1), uint32_t(st));
            else if (code == kMFSEditKeyForwardDelete && st < n)
                ok = DeleteRange(s, uint32_t(st), uint32_t(st + 1));
            if (!ok) OS_Beep();
            return 1;
        }
        case kMFSEditKeyReturn:
            ReturnKey(s);
            return 1;
        case kMFSEditKeyTab:
            TabKey(s, extend);
            return 1;
        case kMFSEditKeySelectAll:
            MFSEdit_SelectAll(s);
            return 1;
        case kMFSEditKeyHome:
        case kMFSEditKeyEnd:
            MoveTo(s, code == kMFSEditKeyHome ? 0 : n, extend);
            return 1;
        case kMFSEditKeyAlignLeft:
            AlignKey(s, 0);
            return 1;
        case kMFSEditKeyAlignRight:
            AlignKey(s, 2);
            return 1;
        case kMFSEditKeyCenter:
        case kMFSEditKeyCenterToo:
            AlignKey(s, 1);
            return 1;
        case kMFSEditKeyWordEnd:
        case kMFSEditKeyWordStart:
            WordKey(s, code == kMFSEditKeyWordEnd, extend);
            return 1;
        default:
            // This range is what keeps StructureKey's table index within bounds.
            if (code >= kMFSEditKeyFraction && code <= kMFSEditKeySubscript) return StructureKey(s, code) ? 1 : 0;
            return 0;
    }
}

Bool MFSEdit_InsertChars(MFSEditSession* s, const UniChar* chars, int32_t count) {
    if (!s || !s->tree || !chars || count < 1) return 0;
    MFS_NodeStruct* node = MFS_NewTextNode(chars, count, nullptr);
    if (!node) return 0;
    if (!IsCaret(s)) {
        // Typed-over text keeps the style the selection had in common.
        Layout(s);
        MFS_Style style{};
        // The selection is about to disappear, so its common style has to be read before
        // InsertNode replaces it.
        MFS_GetRangeStyle(&s->tree, &s->context, int32_t(s->selStart), int32_t(s->selEnd), 0, &style);
        if (!MFS_Style_IsEmpty(&style)) {
            MFS_NodeStruct* styled = MFS_NewNode(kMFSStyleNode, nullptr, nullptr);
            if (!styled) {
                MFS_DisposeNode(node);
                return 0;
            }
            reinterpret_cast<MFS_StyleNode*>(styled)->style = style;
            MFS_AppendChild(styled, node);
            node = styled;
        }
    }
    return InsertNode(s, node, nullptr, nullptr, nullptr) ? 1 : 0;
}

Bool MFSEdit_InsertText(MFSEditSession* s, const UniChar* chars, int32_t count) {
    if (!s || !s->tree || !chars || count < 1) return 0;
    s->verticalXValid = 0;
    MFSEdit_HideCaret(s);
    // Opens the step for the whole text. The insertions and splits below place the caret without
    // going through MFSEdit_SetSelection, so they join it and one Undo takes everything back.
    SaveUndo(s, false);
    bool any = false, split = false;
    for (int32_t i = 0;;) {
        int32_t j = i;
        while (j < count && chars[j] != 0 && chars[j] != '\r' && chars[j] != '\n') ++j;
        if (j > i) {
            // The first run replaces the selection, if there is one; a zero character ends the
            // text early.
            if (!MFSEdit_InsertChars(s, chars + i, j - i)) break;
            any = true;
        }
        if (j >= count || chars[j] == 0) break;
        // A line break.  A selection it stands in place of goes first.
        if (!IsCaret(s)) {
            if (!DeleteRange(s, s->selStart, s->selEnd)) break;
            any = true;
        }
        const uint32_t at = s->selStart;
        const Columns columns = SaveColumns(s);
        if (MFS_SplitAtCaret(&s->tree, int32_t(at), &s->context, 0)) {
            Relayout(s, columns);
            PlaceCaret(s, int64_t{at} + 1);
            split = any = true;
        } else {
            // Where the tree cannot be split, a space stands in for the break, so the words on
            // both sides stay apart.
            static const UniChar kSpace = ' ';
            if (!MFSEdit_InsertChars(s, &kSpace, 1)) break;
            any = true;
        }
        // CR LF and LF CR are one break.
        const bool pair = j + 1 < count && (chars[j + 1] == '\r' || chars[j + 1] == '\n') && chars[j + 1] != chars[j];
        // In "a", CR, LF, "b" the break is found at 1 and reading goes on at 3. Two equal
        // characters, such as LF LF, are two breaks.
        i = j + (pair ? 2 : 1);
    }
    // InsertNode tells the client about the inserted runs itself; splits are made here directly
    // and need their own call.
    if (split) Changed(s);
    MFSEdit_ShowCaret(s);
    // What went in before a failure stays in the text and counts as success.
    return any ? 1 : 0;
}

// The tree is taken over whatever the answer, so the caller must not use it afterwards.
Bool MFSEdit_InsertTree(MFSEditSession* s, MFS_NodeStruct* tree) {
    if (!s || !s->tree) {
        MFS_DisposeNode(tree);
        return 0;
    }
    const bool ok = InsertTreeNode(s, tree);
    if (!ok) OS_Beep();
    ReportStyle(s);
    return ok ? 1 : 0;
}

// The length counts bytes for a template and UniChar units for plain text.
Bool MFSEdit_Paste(MFSEditSession* s, const void* data, uint32_t length, Bool isTemplate,
                   int32_t fallbackEncoding) {
    if (!s || !s->tree) return 0;
    s->verticalXValid = 0;
    bool ok = false;
    if (data && length > 0 && isTemplate) {
        // Pasteboard bytes: the reader goes no further than their length.
        MFS_NodeStruct* tree = nullptr;
        MFS_ParseContext context{nullptr, nullptr, uint32_t(kTextEncUTF8), 0, 0};
        uint32_t status = MFSTemplate_ParseCounted(&tree, data, length, &context);
        // The markup is read as UTF-8 first, and a syntax error leads to one more attempt in the
        // fallback encoding, unless that is UTF-8 too or not a known row.
        if (status == kMFSParseSyntaxError && fallbackEncoding >= 0 && fallbackEncoding < kTextEncRowCount &&
            fallbackEncoding != kTextEncUTF8) {
            MFS_DisposeNode(tree);
            tree = nullptr;
            context = MFS_ParseContext{nullptr, nullptr, uint32_t(fallbackEncoding), 0, 0};
            // The reader counts units of the encoding: 10 bytes of UTF-16 are 5 units.
            const uint32_t units = fallbackEncoding == kTextEncUTF16 ? length / 2 : length;
            status = MFSTemplate_ParseCounted(&tree, data, units, &context);
        }
        if (status < kMFSParseOutOfMemory && tree) {
            // The filter gets the tree's address and can exchange it; a refused tree is disposed
            // here, as an accepted one passes to InsertTreeNode.
            if (s->pasteFilter && !s->pasteFilter(s, &tree)) {
                MFS_DisposeNode(tree);
                tree = nullptr;
            }
            ok = tree && InsertTreeNode(s, tree);
        } else {
            MFS_DisposeNode(tree);
        }
    } else if (data && length > 0 && length <= uint32_t(INT32_MAX)) {
        const UniChar* units = static_cast<const UniChar*>(data);
        UniChar* aligned = nullptr;
        // Data at an odd address cannot be read as UniChar directly on every platform, so it is
        // copied first. If that allocation fails, units is null and the paste ends with a beep.
        if (reinterpret_cast<uintptr_t>(data) % alignof(UniChar) != 0) {
            aligned = static_cast<UniChar*>(Mem_Allocate(size_t(length) * sizeof(UniChar), 0));
            if (aligned) std::memcpy(aligned, data, size_t(length) * sizeof(UniChar));
            units = aligned;
        }
        ok = units && MFSEdit_InsertText(s, units, int32_t(length));
        Mem_Free(aligned);
    }
    ReportStyle(s);
    if (!ok) OS_Beep();
    return ok ? 1 : 0;
}

Bool MFSEdit_CutSelection(MFSEditSession* s, uint8_t** templateText, uint32_t* templateLength,
                          MFSEditPlainTexts* plainTexts) {
    return CutOrCopy(s, true, templateText, templateLength, plainTexts) ? 1 : 0;
}

Bool MFSEdit_CopySelection(MFSEditSession* s, uint8_t** templateText, uint32_t* templateLength,
                           MFSEditPlainTexts* plainTexts) {
    return CutOrCopy(s, false, templateText, templateLength, plainTexts) ? 1 : 0;
}

// Frees both blocks and clears the structure, so no pointer to freed memory stays in it.
void MFSEdit_FreePlainTexts(MFSEditPlainTexts* plainTexts) {
    if (!plainTexts) return;
    Mem_Free(plainTexts->withCharacters);
    Mem_Free(plainTexts->withNames);
    *plainTexts = MFSEditPlainTexts{};
}

// Deletes the selected content as one change that can be undone; a caret leaves the text alone.
void MFSEdit_RefreshSelection(MFSEditSession* s) {
    if (!s || !s->tree || IsCaret(s)) return;
    if (!DeleteRange(s, s->selStart, s->selEnd)) OS_Beep();
}

// ---- Selection, style, undo --------------------------------------------------------------

void MFSEdit_SelectAll(MFSEditSession* s) {
    if (!s || !s->tree) return;
    Layout(s);
    s->activeEndIsEnd = 1;
    MFSEdit_SetSelection(s, 0, Tokens(s));
}

void MFSEdit_SetSelection(MFSEditSession* s, uint32_t start, uint32_t end) {
    if (!s || !s->tree) return;
    // Only the up and down keys keep their remembered place, setting it again after.
    s->verticalXValid = 0;
    Layout(s);
    start = ClampToTree(s, start);
    end = ClampToTree(s, end);
    if (start > end) {
        const uint32_t t = start;
        start = end;
        end = t;
    }
    // Setting the selection it already has calls nobody and does not open a new undo step; only
    // the remembered vertical place is lost.
    if (start == s->selStart && end == s->selEnd) return;
    const bool wasCaret = IsCaret(s);
    if (wasCaret) MFSEdit_HideCaret(s);
    s->selStart = start;
    s->selEnd = end;
    if (start == end) MFSEdit_ShowCaret(s);
    // A caret that just moves is redrawn by hiding and showing it. As soon as a range is involved,
    // before or after, the client has to redraw its highlight.
    if (!(wasCaret && start == end)) Changed(s);
    ReportStyle(s);
    // Makes the next edit a new undo step. With no undo copy at hand it also takes one now, and a
    // redo copy is given up for it.
    SaveUndo(s, true);
}

void MFSEdit_ApplyStyle(MFSEditSession* s, const MFS_Style* style) {
    if (!s || !s->tree || !style) return;
    if (!IsCaret(s)) {
        SaveUndo(s, false);
        const Columns columns = SaveColumns(s);
        MFS_ApplyStyleToRange(&s->tree, &s->context, int32_t(s->selStart), int32_t(s->selEnd), style);
        RestoreColumns(s, columns);
        Layout(s);
        Changed(s);
    } else {
        // At a caret the text does not change: the style waits for InsertNode to wrap the next
        // insertion in it, and MFSEdit_ShowCaret drops it when the caret moves.
        MFS_Style_Overlay(&s->pendingStyle, style);
    }
    ReportStyle(s);
}

// Undo and Redo both exchange the text and its selection with the stored ones. Nothing is copied,
// so no memory is needed, and the state left behind serves the opposite command.
Bool MFSEdit_Undo(MFSEditSession* s, Bool undo) {
    if (!MFSEdit_CanUndo(s, undo ? 0 : 1)) return 0;
    // Has to come before the exchange: the stored selection may be a range, and the caret would
    // then stay on the screen.
    MFSEdit_HideCaret(s);
    s->verticalXValid = 0;
    MFS_NodeStruct* tree = s->tree;
    s->tree = s->undoTree;
    s->undoTree = tree;
    const uint32_t selStart = s->selStart, selEnd = s->selEnd;
    s->selStart = s->undoSelStart;
    s->selEnd = s->undoSelEnd;
    s->undoSelStart = selStart;
    s->undoSelEnd = selEnd;
    s->undoIsUndo = undo ? 0 : 1;
    Layout(s);
    Changed(s);
    MFSEdit_ShowCaret(s);
    UIC_InvalidateGroup(kUndoCommandGroup);
    ReportStyle(s);
    return 1;
}

Bool MFSEdit_CanUndo(MFSEditSession* s, Bool redo) {
    if (!s || !s->undoTree) return 0;
    // One copy serves both commands, and undoIsUndo says which, so at most one of them is
    // available at a time.
    return redo ? (s->undoIsUndo ? 0 : 1) : s->undoIsUndo;
}

// ---- Drawing and the caret ----------------------------------------------------------------

void MFSEdit_Draw(MFSEditSession* s) {
    if (!s || !s->tree) return;
    Layout(s);
    // The highlight is drawn before the text, which then lies on top of it. The caret is drawn
    // separately, by the blinking.
    if (!IsCaret(s)) MFS_DrawSelection(s->tree, &s->context, int32_t(s->selStart), int32_t(s->selEnd), 1);
    MFS_Draw(s->tree, &s->context, nullptr);
}

Bool MFSEdit_BlinkCaret(MFSEditSession* s) {
    // A deadline of 0 means that the caret is hidden and must not blink.
    if (!s || !IsCaret(s) || s->blinkDeadline == 0 || !OS_TickDeadlinePassed(s->blinkDeadline)) return 0;
    OS_SetTickDeadline(&s->blinkDeadline, kMFSEditBlinkTicks);
    s->caretVisible = s->caretVisible ? 0 : 1;
    // The same call draws and erases the line, so caretVisible has to be turned over with each
    // call to stay true to the screen.
    MFS_OS_BlinkCursor(s, s->caretTop, s->caretBottom, 0);
    return 1;
}

void MFSEdit_ShowCaret(MFSEditSession* s) {
    if (!s || !s->tree || !IsCaret(s)) return;
    // A caret still drawn at its old place goes first.
    if (s->caretVisible) MFS_OS_BlinkCursor(s, s->caretTop, s->caretBottom, 0);
    s->caretVisible = 1;
    // Showing the caret ends a style chosen at its old place. Code that wants one to last sets it
    // after this call, as ReturnKey does.
    s->pendingStyle = MFS_Style{};
    Layout(s);
    MFS_GetCaretLine(s->tree, &s->context, int32_t(s->selStart), &s->caretTop, &s->caretBottom);
    MFS_OS_BlinkCursor(s, s->caretTop, s->caretBottom, 0);
    OS_SetTickDeadline(&s->blinkDeadline, kMFSEditBlinkTicks);
}

void MFSEdit_HideCaret(MFSEditSession* s) {
    // Over a range this does nothing, so it has to be called while the selection is still the
    // caret that was drawn.
    if (!s || !IsCaret(s)) return;
    s->blinkDeadline = 0;
    if (!s->caretVisible) return;
    MFS_OS_BlinkCursor(s, s->caretTop, s->caretBottom, 0);
    s->caretVisible = 0;
}

void MFSEdit_GetCaretScrollDelta(MFSEditSession* s, const INT_Rect* visible, INT_Point* delta) {
    if (!delta) return;
    *delta = INT_Point{0, 0};
    if (!s || !s->tree || !visible) return;
    Layout(s);
    INT_Point top{}, bottom{};
    // Scrolling follows the end that the user is moving, not the whole selection.
    const uint32_t active = IsCaret(s) || !s->activeEndIsEnd ? s->selStart : s->selEnd;
    MFS_GetCaretLine(s->tree, &s->context, int32_t(active), &top, &bottom);
    const int64_t o = kMFSEditScrollOutset;
    auto axis = [](int64_t start, int64_t end, int64_t visibleStart, int64_t visibleEnd) -> int64_t {
        if (start < visibleStart) return start - visibleStart;
        // Takes the smaller shift, so a line too long for the view keeps its start in sight. For a
        // view of 0 to 100, a line from 90 to 110 scrolls by 10, and one from 90 to 250 by 90
        // rather than 150.
        if (end > visibleEnd) return end - visibleEnd < start - visibleStart ? end - visibleEnd : start - visibleStart;
        return 0;
    };
    // The two ends are sorted first, since the line may slant either way, and then moved outwards
    // to leave a margin around it.
    const int64_t left = (top.x < bottom.x ? top.x : bottom.x) - o, right = (top.x < bottom.x ? bottom.x : top.x) + o;
    const int64_t upper = (top.y < bottom.y ? top.y : bottom.y) - o, lower = (top.y < bottom.y ? bottom.y : top.y) + o;
    delta->x = ClampCoord(axis(left, right, visible->left, visible->right));
    delta->y = ClampCoord(axis(upper, lower, visible->top, visible->bottom));
}

// ---- Mouse tracking --------------------------------------------------------------------

Bool MFSEdit_BeginTextTracking(MFSEditSession* s, INT_Point point, Bool extend, MFSEditTrackEndProc end,
                               void* endClient, MFSEditTracking** record) {
    if (record) *record = nullptr;
    if (!s || !s->tree) return 0;
    // A session has one tracking at a time; an earlier one is ended with flag 0 and its record
    // freed.
    EndTracking(s, 0);
    auto* t = static_cast<MFSEditTextTracking*>(Mem_Allocate(sizeof(MFSEditTextTracking), kMemZeroFill));
    if (!t) return 0;
    // A second press near the last click, soon enough and with a caret,
    // selects words.
    const bool word = IsCaret(s) && !OS_TickDeadlinePassed(s->doubleClickDeadline) &&
                      Distance(point.x, s->lastClickPoint.x) < kMFSEditDoubleClickSlop &&
                      Distance(point.y, s->lastClickPoint.y) < kMFSEditDoubleClickSlop;
    // Used up, so a third quick press starts an ordinary click instead of another word selection.
    if (word) s->doubleClickDeadline = 0;
    t->base.step = TextTrackStep;
    t->base.end = end;
    t->base.endClient = endClient;
    t->base.session = s;
    t->extend = extend ? 1 : 0;
    t->wordMode = word ? 1 : 0;
    t->savedSelStart = s->selStart;
    t->savedSelEnd = s->selEnd;
    s->tracking = &t->base;
    s->verticalXValid = 0;
    if (record) *record = &t->base;
    // The press is handled at once as phase 0. The record is already stored in the session and
    // handed out, so client calls made during this step find it.
    TextTrackStep(&t->base, 0, point);
    return 1;
}

Bool MFSEdit_BeginWidthTracking(MFSEditSession* s, MFSEditTrackEndProc end, void* endClient, INT_Point point,
                                MFSEditTracking** record) {
    if (record) *record = nullptr;
    if (!s || !s->tree) return 0;
    EndTracking(s, 0);
    auto* t = static_cast<MFSEditWidthTracking*>(Mem_Allocate(sizeof(MFSEditWidthTracking), kMemZeroFill));
    if (!t) return 0;
    int32_t wrapWidth = 0;
    MFS_VStack_GetInfo(s->tree, &wrapWidth, nullptr, nullptr, nullptr);
    // Without columns the drag starts from the frame's width.
    const int64_t width = wrapWidth > 0 ? wrapWidth : int64_t{s->frame.right} - s->frame.left;
    t->base.step = WidthTrackStep;
    t->base.end = end;
    t->base.endClient = endClient;
    t->base.session = s;
    t->currentWidth = int32_t(width);
    // How far the press was from the right edge of the text. With the left at 10, a width of 200
    // and a press at 213 this is 3.
    t->grabOffset = int32_t(int64_t{point.x} - (width + s->frame.left));
    MFSEdit_HideCaret(s);
    s->tracking = &t->base;
    if (record) *record = &t->base;
    return 1;
}

// The record is freed after the final step, so the caller must drop its pointer then. The end
// callback is not called here; it belongs to EndTracking, for a tracking that is cut short.
void MFSEdit_TrackMouse(Bool finished, INT_Point point, MFSEditTracking* record) {
    if (!record) return;
    MFSEditSession* s = record->session;
    record->step(record, finished, point);
    if (!finished) return;
    if (s->tracking == record) s->tracking = nullptr;
    Mem_Free(record);
}
