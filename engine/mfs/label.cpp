// Label texts and naming levels: storing a text in place or on the heap,
// raising an object's naming level, the automatic sequences, labels
// composed from the parents' labels and their re-derivation after a rename.
#include "engine/mfs/label.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/calc/calc.h"
#include "engine/base/constants.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/base/ustr.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/base/kindname.h"
#include "engine/core/imageclass.h"
#include "engine/base/mem.h"
#include "engine/base/err.h"
#include "engine/core/role.h"
#include "engine/core/sketch.h"
#include "engine/base/strres.h"
#include "engine/documents/book.h"
#include "engine/mfs/label_private.h"
#include "engine/mfs/mfs_kinds.h"
#include "engine/objects/button.h"
#include "engine/objects/locus.h"

namespace {

// Keeps the label text of objects together with a naming level that says where the text came from.
// Label_GetTextPtr raises an object whose level is too low; Label_RaiseState then picks a
// placeholder, a composed text, a sequence name or the user's text, and Label_StoreText installs
// it and relabels the dependents. Composing raises the parents and relabelling raises the
// children, so calls run both ways through the graph, and kLabelStateBusy marks an object that is
// in the middle of either. The sequence counters live in the current sketch's labelPool.
constexpr int32_t kMaxLabelCharLen = 0x7FFF;  // labelCharLen is 16-bit

// The first offset of a new label, before its first placement.
constexpr INT_Point kNewLabelOffset = {8, 5};  // y 8, x 5

// Re-derivation runs over the work list of marked-target slot 27; only the
// outermost call drains it.
Bool gRelabelling = 0;

// The optional-method block's reaction to label changes (its fourth
// procedure): mode 0 the object's own label changed, 1 a parent's, 2 a
// further dependency; true when the object's text depends on it.
using LabelDependsProc = Bool (*)(GObjRef obj, int32_t mode);

Bool DependsOnLabels(GObjRef obj, int32_t mode) {
    // Both the block and its fourth procedure are optional. A kind without them answers false and
    // so is not put on the work list.
    const GObjOptionalMethods* methods = GObj_KindRow(obj->d.kind).optionalMethods;
    if (!methods || !methods->procs[3]) return 0;
    return reinterpret_cast<LabelDependsProc>(methods->procs[3])(obj, mode);
}

// The block's procedure that builds the object's text again once the
// labels it names changed.
void RefreshTextAfterLabels(GObjRef obj) {
    const GObjOptionalMethods* methods = GObj_KindRow(obj->d.kind).optionalMethods;
    if (methods && methods->procs[4]) reinterpret_cast<GObjObjProc>(methods->procs[4])(obj);
}

uint32_t ParentCount(GObjRef obj) { return GObjList_Count(obj->parents); }

GObjRef ParentAt(GObjRef obj, uint32_t i) { return GObjList_GetItem(obj->parents, i); }

Bool IsPlot(GObjRef obj) { return Genus_IsA(obj->d.genus, kGenusFunctionPlot); }
Bool IsDerivative(GObjRef obj) { return Genus_IsA(obj->d.genus, kGenusDerivativeFamily); }

// Transformed images carry a record layout of their own.
Bool IsTransformedImage(GObjRef obj) { return Construct_Row(obj->d.relation).transformType != kTransformTypeNone; }

Bool IsCustomImage(GObjRef obj) { return Construct_HasFlag(obj->d.relation, kConstraintFlagLabelFromParent1); }

// The ordinary record layout and no custom-transform flag: everything but
// transformed and custom-transformed images.
Bool IsOrdinaryConstruction(GObjRef obj) { return !IsTransformedImage(obj) && !IsCustomImage(obj); }

// The next automatic name of the object's sequence (an action button: its
// default name); the state it takes.
uint32_t AutomaticName(GObjRef obj, UniChar* text) {
    if (obj->d.kind == kKindButton) {
        uint32_t state = kLabelStateAutomatic;
        Button_GetDefaultLabel(obj, text, kLabelTextUnits, &state);
        return kLabelStateAutomatic;
    }
    // Taking a name advances the sequence's counter, so this must run once per name wanted: a
    // second call for the same object gives the next name.
    Label_NextInSequence(Label_GetSequenceIndex(obj), text);
    return kLabelStateAutomatic;
}

// Composing from the parents (Label_DeriveFromParents): false when the
// object does not compose, with the text unchanged; false with *err when a
// parent could not be named.  *reportedState gets the state an action
// button reports with its default name (0 otherwise).
Bool DeriveFromParents(GObjRef obj, UniChar* text, TnqErr* err, Bool force, uint32_t* reportedState);

}  // namespace

// ---- Shared helpers ---------------------------------------------------------------------------

size_t Label_BoundedLength(const UniChar* text, size_t limit) {
    // The limit is tested before the unit is read, so a text that fills its buffer without a
    // terminator is measured without reading past it.
    size_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

void Label_AppendUnits(UniChar* dst, size_t* n, const UniChar* src, size_t count) {
    // One unit is kept back for the terminator, so text beyond kLabelTextUnits - 1 units is cut
    // without a report. The caller's n moves along and is the place for the next append.
    for (size_t i = 0; i < count && *n + 1 < kLabelTextUnits; ++i) dst[(*n)++] = src[i];
    dst[*n] = 0;
}

Bool Label_KindCarriesLabel(GObjRef obj) {
    // A kind without this procedure carries no label; with it, the answer may still differ from
    // object to object.
    GObjBoolProc test = GObj_KindRow(obj->d.kind).labelFollowsGeometry;
    return test && test(obj);
}

void Label_MarkDocumentModified() {
    if (Sketch* sketch = Sketch_GetCurrent()) Book_SetModified(sketch->sketchbook, 1);
}

// ---- Parent ranges and simple labels (shared with showing) -----------------------------------

LabelParentRange Label_GetParentRange(GObjRef obj) {
    // The range is half open, from first up to but not including end. An object without parents
    // gets an empty one.
    LabelParentRange range{0, 0};
    const uint32_t count = ParentCount(obj);
    if (count == 0) return range;
    range.first = Construct_HasFlag(obj->d.relation, kConstraintFlagLabelSkipsParent0) ? 1 : 0;
    uint32_t last = count - 1;
    if (IsTransformedImage(obj) || IsDerivative(obj) || IsPlot(obj)) {
        // These objects take their label from parent 0 alone, however many parents they have.
        last = 0;
    } else if (IsCustomImage(obj)) {
        // A custom image is named after parent 1. If it has only one parent, the limit below gives
        // end 1, and the range is empty.
        range.first = 1;
        last = 1;
    } else if (obj->d.relation == kConstraintPolygonFromPoints) {
        // A closing repetition of the first vertex is left out.
        GObjRef first = ParentAt(obj, 0);
        while (last > 0 && ParentAt(obj, last) == first) --last;
    }
    // Parents A, B, C, A of a polygon leave last at 2 and so end at 3: three vertices, with the
    // closing A dropped.
    range.end = last + 1 < count ? last + 1 : count;
    if (range.end < range.first) range.end = range.first;
    return range;
}

// Simple names can be run together and still be told apart: "A", "A''" and "A[1]" pass, while "AB"
// and an empty text do not.
Bool Label_IsSimpleText(const UniChar* text, size_t length) {
    if (length == 1) return 1;
    if (length < 2) return 0;
    if (text[1] == u'[') {
        // One subscript group that closes exactly at the end.
        int32_t depth = 0;
        // The scan starts on the opening bracket, so depth is 1 after the first step. "A[1]"
        // closes at index 3 of length 4 and passes; "A[1]'" closes at 3 of length 5 and fails.
        for (size_t i = 1; i < length; ++i) {
            if (text[i] == u'[') ++depth;
            if (text[i] == u']' && --depth == 0) return i == length - 1;
        }
        // Reached when the bracket is never closed.
        return 0;
    }
    for (size_t i = 1; i < length; ++i)
        if (text[i] != u'\'') return 0;
    return 1;
}

Bool Label_IsUnnamedSmallPolygon(GObjRef obj) {
    if (obj->d.kind != kKindPolygon || obj->d.relation != kConstraintPolygonFromPoints) return 0;
    // A polygon with a level above kLabelStateComposed, or with its label showing, no longer
    // counts as unnamed, whatever its size.
    if (obj->l.state > kLabelStateComposed || obj->l.isShowing) return 0;
    const LabelParentRange range = Label_GetParentRange(obj);
    return range.end - range.first <= kLabelSmallPolygonVertices;
}

// ---- Text ---------------------------------------------------------------------------------

const UniChar* Label_StoredText(const PrivateLabelData* label, size_t* length) {
    // labelCharLen tells where the text lives. Label_InstallText leaves it 0 for inline text,
    // whose length must be found by scanning, and stores the true length for heap text.
    if (label->labelCharLen > kLabelInlineUnits && label->u.heapText) {
        *length = static_cast<size_t>(label->labelCharLen);
        return label->u.heapText;
    }
    *length = Label_BoundedLength(label->u.inlineText, kLabelInlineUnits);
    return label->u.inlineText;
}

const UniChar* Label_GetTextPtr(GObjRef obj, uint32_t level, size_t* lengthOut) {
    // Level 0 reads the present text without naming anything. A failed raise is not reported; the
    // caller then gets the text the label still has. The pointer leads into the label itself, so
    // it holds only until the text is next replaced.
    if (obj->l.state < level) Label_RaiseState(obj, level, nullptr, 1, 0);
    size_t length = 0;
    const UniChar* text = Label_StoredText(&obj->l, &length);
    if (lengthOut) *lengthOut = length;
    return text;
}

size_t Label_GetText(GObjRef obj, uint32_t level, UniChar* buffer, size_t capacity, Bool terminate) {
    size_t length = 0;
    const UniChar* text = Label_GetTextPtr(obj, level, &length);
    // Without a buffer the call only measures, though it may still have raised the naming level.
    if (!buffer || capacity == 0) return length;
    size_t n = length < capacity ? length : capacity;
    // The terminator takes one unit of the capacity: a text of 6 units and a capacity of 4 copies
    // 3, ends it, and still returns 6, so a caller can notice the cut.
    if (terminate && n > capacity - 1) n = capacity - 1;
    if (n) std::memcpy(buffer, text, n * sizeof(UniChar));
    if (terminate) buffer[n] = 0;
    return length;
}

size_t Label_GetKindAndLabel(GObjRef obj, int32_t nounForm, uint32_t level, UniChar* buffer, size_t capacity,
                             Bool terminate) {
    UniChar noun[kLabelTextUnits];
    KindName_Get(GObj_GetEffectiveGenus(obj), 0, nounForm, noun, kLabelTextUnits);
    const size_t nounLength = UStr_Length(noun);
    size_t labelLength = 0;
    const UniChar* label = Label_GetTextPtr(obj, level, &labelLength);
    // Unlike Label_GetText, this count includes the terminator when one is asked for: a noun of 5
    // units and a label of 1 give 7, or 8 with the terminator.
    const size_t full = nounLength + 1 + labelLength + (terminate ? 1 : 0);
    if (!buffer || capacity == 0) return full;
    // The noun, the space and the label fill the room in turn, each stopping when it runs out, so
    // the unit for the terminator is still free at the end.
    const size_t room = terminate ? capacity - 1 : capacity;
    size_t n = 0;
    for (size_t i = 0; i < nounLength && n < room; ++i) buffer[n++] = noun[i];
    if (n < room) buffer[n++] = u' ';
    for (size_t i = 0; i < labelLength && n < room; ++i) buffer[n++] = label[i];
    if (terminate) buffer[n] = 0;
    return full;
}

Bool Label_TextEquals(GObjRef obj, const UniChar* text, size_t length) {
    size_t present = 0;
    const UniChar* own = Label_StoredText(&obj->l, &present);
    // The lengths are compared first, so memcmp reads only units that both texts have.
    return present == length && (length == 0 || std::memcmp(own, text, length * sizeof(UniChar)) == 0);
}

TnqErr Label_InstallText(PrivateLabelData* label, const UniChar* text, size_t length) {
    // The stored length is a signed 16-bit field, so a longer text is cut to what the field can
    // hold.
    if (length > static_cast<size_t>(kMaxLabelCharLen)) length = kMaxLabelCharLen;
    UniChar* heap = nullptr;
    if (length > static_cast<size_t>(kLabelInlineUnits)) {
        // The copy comes first: a failed copy leaves the old text in place.
        heap = static_cast<UniChar*>(Mem_Allocate((length + 1) * sizeof(UniChar), 0));
        if (!heap) return tnq::kErrOutOfMemory;
        std::memcpy(heap, text, length * sizeof(UniChar));
        heap[length] = 0;
    }
    // The length field also tells who owns the memory: above kLabelInlineUnits the union holds a
    // heap pointer to free. This must come before the union is cleared, or the pointer is lost.
    if (label->labelCharLen > kLabelInlineUnits) Mem_Free(label->u.heapText);
    label->u = LabelUnion{};
    if (heap) {
        label->u.heapText = heap;
        label->labelCharLen = static_cast<int16_t>(length);
    } else {
        // The union has just been cleared, so the text passed in must not be this label's own
        // inline units. The cleared units also end a text shorter than the inline room.
        if (length) std::memcpy(label->u.inlineText, text, length * sizeof(UniChar));
        // Zero marks the text as inline, so neither a later install nor Label_FreeLabelData takes
        // its units for a heap pointer.
        label->labelCharLen = 0;
    }
    return 0;
}

TnqErr Label_StoreText(GObjRef obj, const UniChar* text, Bool relabelDependents) {
    static const UniChar kEmpty[1] = {0};
    if (!text) text = kEmpty;
    const size_t length = UStr_Length(text);
    // An unchanged text ends the call here, with no redraw, no new layout and no relabelling of
    // dependents. Changing the level is left to the callers.
    if (Label_TextEquals(obj, text, length)) return 0;
    const Bool shown = obj->l.isShowing;
    // The old area has to be invalidated while the old text and its layout still exist; the new
    // area follows after placement.
    if (shown) Label_InvalRect(obj);
    // A failed copy keeps the old text; the cache is rebuilt from it.
    Label_ReleaseMFS(obj);
    const TnqErr err = Label_InstallText(&obj->l, text, length);
    if (err) return err;
    const uint32_t type = GObj_GetTextType(obj);
    // Captions, and objects without a text type, have no relayout here. A button is laid out as if
    // shown even when its label is not showing.
    if (type != kTextTypeCaptions && type != kTextTypeNone)
        GObj_RelayoutText(obj, shown || obj->d.kind == kKindButton);
    if (obj->l.isShowing) {
        // Placement comes before the second invalidation, so that the area marked is the one the
        // new text will take.
        Label_AutoPlace(obj);
        Label_InvalRect(obj);
    }
    // Dependents are relabelled last, when the new text is in place for them to read.
    if (relabelDependents) Label_RelabelDependents(obj);
    return 0;
}

TnqErr Label_SetText(GObjRef obj, const UniChar* text, Bool invalidateFirst) {
    if (invalidateFirst && obj->l.isShowing && obj->d.hidden == 0) Label_InvalRect(obj);
    const uint32_t saved = obj->l.state;
    // The level is set before the store, so the layout and relabelling it starts already run for a
    // user label.
    obj->l.state = kLabelStateUser;
    const TnqErr err = Label_StoreText(obj, text, 1);
    if (err) obj->l.state = saved;  // the old label stays, with its level
    return err;
}

// ---- Naming levels ------------------------------------------------------------------------

void Label_EnsureNamingLevel(GObjRef obj, uint32_t level) {
    if (obj && obj->l.state < level) Label_RaiseState(obj, level, nullptr, 1, 0);
}

// Levels only rise here. The level chosen can differ from the one asked for: an ordinary object
// asked for kLabelStateShown ends at kLabelStateAutomatic, since it takes a sequence name.
// nameParentsToo is passed on to the composition, where it also forces the parents to names of
// their own.
TnqErr Label_RaiseState(GObjRef obj, uint32_t level, const UniChar* userText, Bool relabelDependents,
                        Bool nameParentsToo) {
    if (!obj) return 0;
    // When an image needs its parent's name, an ordinary parent is lifted from any lower request
    // to a sequence name, so the prime is added to a name of its own and not to a composed one.
    if (nameParentsToo && level < kLabelStateAutomatic && IsOrdinaryConstruction(obj)) level = kLabelStateAutomatic;
    // A request at or below the present level does nothing. Label_RelabelDependents therefore
    // resets a child to kLabelStateNone before it raises the child again.
    if (level <= obj->l.state) return 0;
    UniChar text[kLabelTextUnits];
    text[0] = 0;
    uint32_t state = level;
    TnqErr err = 0;
    uint32_t reported = 0;
    const auto automaticOrComposed = [&]() {
        // Ordinary constructions take a sequence name. Images, plots, derivatives, buttons and
        // angle markers are composed instead.
        if (IsOrdinaryConstruction(obj) && !IsPlot(obj) && !IsDerivative(obj) && obj->d.kind != kKindButton &&
            obj->d.kind != kKindAngleMarker) {
            state = AutomaticName(obj, text);
        } else {
            text[0] = 0;
            // The answer is not needed here: an object that does not compose keeps the empty text,
            // and a parent's failure arrives in err, which is checked after the switch.
            DeriveFromParents(obj, text, &err, nameParentsToo, &reported);
            state = kLabelStateComposedForced;
        }
    };
    switch (level) {
    case kLabelStatePlaceholder:
        if (obj->d.kind == kKindButton) {
            Button_GetDefaultLabel(obj, text, kLabelTextUnits, &reported);
        } else if (Sketch* sketch = Sketch_GetCurrent()) {
            UniChar format[16];
            StrRes_GetUTF16(kLabelSequenceList, kLabelPlaceholderEntry, format, 16);
            Label_PoolEntry& entry = sketch->labelPool[Label_GetSequenceIndex(obj)];
            char digits[16];
            std::snprintf(digits, sizeof digits, "%d", entry.indexCount);
            // "#%d": the format's text up to its "%d", then the number.
            size_t n = 0;
            // Twelve units are kept free before each step, enough for the longest 32-bit number
            // with its sign, which is 11 units, and the terminator.
            for (size_t i = 0; format[i] && n + 12 < kLabelTextUnits; ++i) {
                if (format[i] == u'%' && format[i + 1] == u'd') {
                    for (const char* d = digits; *d; ++d) text[n++] = static_cast<UniChar>(*d);
                    ++i;
                } else {
                    text[n++] = format[i];
                }
            }
            text[n] = 0;
            // The count moves on for each placeholder given: 7 writes "#7" and leaves 8 for the
            // next object. It stops at INT32_MAX to avoid a signed overflow.
            if (entry.indexCount < INT32_MAX) ++entry.indexCount;
        }
        state = kLabelStatePlaceholder;
        break;
    case kLabelStateComposed:
        // A false answer without an error means the object does not compose, and it falls through
        // to be named as for kLabelStateShown. With an error the call ends before the label is
        // touched.
        if (DeriveFromParents(obj, text, &err, nameParentsToo, &reported)) {
            state = kLabelStateComposed;
            break;
        }
        if (err) return err;
        [[fallthrough]];
    case kLabelStateShown:
        // Measurements take a sequence name even when their construction would otherwise lead to
        // composing.
        if (Genus_IsA(obj->d.genus, kGenusMeasurement)) {
            state = AutomaticName(obj, text);
        } else {
            automaticOrComposed();
        }
        break;
    case kLabelStateComposedForced:
        automaticOrComposed();
        break;
    case kLabelStateAutomatic:
        state = AutomaticName(obj, text);
        break;
    case kLabelStateUser:
        // Without a user text the label becomes an empty one at the user level.
        if (userText) {
            const size_t n = Label_BoundedLength(userText, kLabelTextUnits - 1);
            std::memcpy(text, userText, n * sizeof(UniChar));
            text[n] = 0;
        }
        state = kLabelStateUser;
        break;
    default:
        // A level with no case of its own is only recorded; the text stays as it is.
        obj->l.state = level;
        return 0;
    }
    if (err) return err;
    const uint32_t previous = obj->l.state;
    // The level goes in before the text, because Label_RelabelDependents, run within the store,
    // saves and restores the level it finds.
    obj->l.state = state;
    const TnqErr stored = Label_StoreText(obj, text, relabelDependents);
    if (stored) obj->l.state = previous;  // the text stays, so does its level
    return stored;
}

// ---- Sequences ---------------------------------------------------------------------------

void Label_NextInSequence(uint32_t sequence, UniChar* outText) {
    outText[0] = 0;
    Sketch* sketch = Sketch_GetCurrent();
    // The entries before kLabelPlaceholderEntry are the letter lists, so a sequence from there on,
    // like a missing sketch, gives an empty name.
    if (!sketch || sequence >= kLabelPlaceholderEntry) return;
    UniChar letters[kLabelSequenceUnits];
    StrRes_GetUTF16(kLabelSequenceList, sequence, letters, kLabelSequenceUnits);
    const int32_t n = static_cast<int32_t>(UStr_Length(letters));
    Label_PoolEntry& entry = sketch->labelPool[sequence];
    // Counters come from documents: an index at or past the letters takes
    // the last letter, never the unit after it.
    if (entry.defSequenceIndex >= n) entry.defSequenceIndex = n > 0 ? n - 1 : 0;
    // A negative index is brought to the first letter before it is used as a subscript.
    if (entry.defSequenceIndex < 0) entry.defSequenceIndex = 0;
    size_t k = 0;
    // In the first round the letter stands alone; later rounds add the count in brackets, a form
    // that Label_IsSimpleText accepts.
    if (entry.defSequenceCount < 1) {
        if (n > 0) outText[k++] = letters[entry.defSequenceIndex];
    } else {
        if (n > 0) outText[k++] = letters[entry.defSequenceIndex];
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", entry.defSequenceCount);
        outText[k++] = u'[';
        for (const char* d = digits; *d; ++d) outText[k++] = static_cast<UniChar>(*d);
        outText[k++] = u']';
    }
    outText[k] = 0;
    // With the letters "ABC" and both counters at 0, the names run A, B, C, A[1], B[1]: the index
    // returns to 0 after the last letter and the count goes up by one.
    if (++entry.defSequenceIndex >= n) {
        entry.defSequenceIndex = 0;
        if (entry.defSequenceCount < INT32_MAX) ++entry.defSequenceCount;
    }
}

uint32_t Label_GetSequenceIndex(GObjRef obj) {
    const uint32_t kind = obj->d.kind;
    // Calculations are spread over three sequences, and the function test comes before the
    // parameter test. For other kinds the kind number is itself the sequence index.
    if (kind == kKindCalculation) {
        if (Genus_IsA(obj->d.genus, kGenusFunction)) return 11;
        if (GObj_IsParameter(obj)) return 0;
        return 7;
    }
    // A kind number outside the table falls back to sequence 0, so the result can still index the
    // pool.
    return kind < kKindCount ? kind : 0;
}

void Label_InitSequencePool(Sketch* sketch) {
    for (uint32_t s = 0; s < static_cast<uint32_t>(kLabelSequenceCount); ++s) {
        UniChar letters[kLabelSequenceUnits];
        StrRes_GetUTF16(kLabelSequenceList, s, letters, kLabelSequenceUnits);
        // The letters are loaded only to be counted. A sequence with fewer than two of them starts
        // with 1 in the middle field, where a longer one starts with 0.
        sketch->labelPool[s] = Label_PoolEntry{0, UStr_Length(letters) < 2 ? 1 : 0, 1};
    }
}

void Label_CopySequencePool(Label_PoolEntry* destination, const Label_PoolEntry* source) {
    // A copy onto itself is skipped, since memcpy must not be given overlapping memory. Otherwise
    // both pools must hold kLabelSequenceCount entries.
    if (!destination || !source || destination == source) return;
    std::memcpy(destination, source, kLabelSequenceCount * sizeof(Label_PoolEntry));
}

// ---- Composition -------------------------------------------------------------------------

namespace {

// Whether the object composes its label from its parents at all.
Bool Composes(GObjRef obj, Bool force) {
    const uint32_t relation = obj->d.relation;
    const Bool ordinaryLayout = !IsTransformedImage(obj);
    Bool composes = Construct_HasFlag(relation, kConstraintFlagLabelFromParents) || IsCustomImage(obj) ||
                    !ordinaryLayout;
    if (!composes) {
        if (relation == kConstraintPolygonFromPoints) {
            const LabelParentRange range = Label_GetParentRange(obj);
            // A forced polygon does not compose and gets a sequence name instead. Unforced, it
            // composes when its vertex range is no larger than kLabelSmallPolygonVertices, or when
            // it is a derivative or a plot.
            composes = !force && (range.end - range.first <= kLabelSmallPolygonVertices || IsDerivative(obj) ||
                                  IsPlot(obj));
            return composes;
        }
        composes = IsDerivative(obj) || IsPlot(obj) || obj->d.kind == kKindButton ||
                   obj->d.kind == kKindAngleMarker;
    }
    // Under force an ordinary record layout composes only for custom images. Transformed images
    // are exempt and go on composing from their parent.
    if (force && ordinaryLayout) composes = composes && IsCustomImage(obj);
    return composes;
}

Bool DeriveFromParents(GObjRef obj, UniChar* text, TnqErr* err, Bool force, uint32_t* reportedState) {
    *err = 0;
    *reportedState = 0;
    if (!Composes(obj, force)) return 0;
    const uint32_t saved = obj->l.state;
    // Raising a parent below relabels that parent's children, this object among them. The busy
    // state keeps it from being treated as a composed child and derived again while its text is
    // half built.
    obj->l.state = kLabelStateBusy;
    Bool ok = 1;
    if (IsPlot(obj)) {
        Locus_PlotEquationText(text, kLabelTextUnits, obj);
    } else if (obj->d.kind == kKindButton) {
        Button_GetDefaultLabel(obj, text, kLabelTextUnits, reportedState);
    } else {
        const LabelParentRange range = Label_GetParentRange(obj);
        const Bool prime = IsDerivative(obj) || IsTransformedImage(obj) || IsCustomImage(obj);
        // Only images ask their parents for full names. A derivative adds a prime too, but takes
        // its parent's name at the composed level.
        const Bool fullNames = IsTransformedImage(obj) || IsCustomImage(obj);
        // One pair that needs a separator puts "|" between all the names: "A" and "B" give "AB",
        // while "AB" and "C" give "AB|C".
        Bool separate = 0;
        for (uint32_t i = range.first; i + 1 < range.end && !separate; ++i)
            separate = Label_PairNeedsSeparator(ParentAt(obj, i), ParentAt(obj, i + 1), kLabelStateComposed);
        size_t n = 0;
        text[0] = 0;
        for (uint32_t i = range.first; i < range.end; ++i) {
            GObjRef parent = ParentAt(obj, i);
            if (!parent) continue;
            // The parent must have a name before its text is read. This can run up through several
            // generations, and it relabels the parent's other composed children on the way.
            const TnqErr parentErr = Label_RaiseState(parent, kLabelStateComposed, nullptr, 1, fullNames);
            if (parentErr) {
                *err = parentErr;
                ok = 0;
                break;
            }
            if (separate && i > range.first) Label_AppendUnits(text, &n, u"|", 1);
            size_t length = 0;
            // Level 0 reads the text as it stands, because the raise just above has already done
            // the naming.
            const UniChar* parentText = Label_GetTextPtr(parent, 0, &length);
            Label_AppendUnits(text, &n, parentText, length);
            // The prime follows each parent's name, so the image of "A" is "A'" and the image of
            // that image is "A''".
            if (prime) Label_AppendUnits(text, &n, u"'", 1);
        }
    }
    // Failed and successful compositions both pass here, so the object does not stay busy; the new
    // level is for the caller to set.
    obj->l.state = saved;
    return ok;
}

}  // namespace

Bool Label_PairNeedsSeparator(GObjRef a, GObjRef b, uint32_t level) {
    for (GObjRef obj : {a, b}) {
        if (!obj) continue;
        size_t length = 0;
        // Asking at a level can name the object, so this test may change labels. An empty text is
        // not simple and so calls for a separator.
        const UniChar* text = Label_GetTextPtr(obj, level, &length);
        if (!Label_IsSimpleText(text, length)) return 1;
    }
    return 0;
}

Bool Label_IsComposite(GObjRef obj) {
    const uint32_t state = obj->l.state;
    if (state == kLabelStateComposed || state == kLabelStateComposedForced) return 1;
    // Past this point only an object with a placeholder is left. It counts as composite when it
    // would compose from its parents and they all have names of at least kLabelStateAutomatic.
    if (state != kLabelStatePlaceholder) return 0;
    const Bool fromParents = Construct_HasFlag(obj->d.relation, kConstraintFlagLabelFromParents) ||
                             Label_IsUnnamedSmallPolygon(obj);
    if (!fromParents) return 0;
    const uint32_t count = ParentCount(obj);
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef parent = ParentAt(obj, i);
        if (parent && parent->l.state < kLabelStateAutomatic) return 0;
    }
    return 1;
}

// ---- Re-derivation -------------------------------------------------------------------------

namespace {

// The first object of the list in the work list, found from the end of the
// list: the walk stops once it has met every object the work list counts.
// An object counted but not in the list makes it go to the list's start.
GObjRef FirstInWork(Sketch* sketch) {
    // The slot's state serves as the number of objects in it, which lets the backward walk stop
    // early: with objects 98 and 99 of 100 marked, it looks at three.
    const uint32_t marked = Role_GetSlotState(kRoleSlotLabelWork);
    uint32_t met = 0;
    GObjRef first = sketch->firstGObj;
    for (GObjRef o = sketch->lastGObj; o && o != kNotListed && met < marked; o = o->prevGObj) {
        if (!Role_ObjectHasRole(kRoleSlotLabelWork, o)) continue;
        ++met;
        first = o;
    }
    return met < marked ? sketch->firstGObj : first;
}

}  // namespace

// Composed children are derived again at once, each through a nested call to this function.
// Objects whose text only mentions the label go on the work list, which the outermost call
// refreshes at the end.
void Label_RelabelDependents(GObjRef obj) {
    if (!obj) return;
    Sketch* sketch = Sketch_GetCurrent();
    const Bool outermost = !gRelabelling;
    gRelabelling = 1;
    if (outermost && sketch && GObj_IsLinked(obj) && DependsOnLabels(obj, 0))
        Role_SetMarkedObject(kRoleSlotLabelWork, obj, nullptr, 0);
    const uint32_t saved = obj->l.state;
    // Children that compose in the loop read this object's text back. The busy state lasts for the
    // whole loop, and the real level returns after it.
    obj->l.state = kLabelStateBusy;
    const uint32_t count = GObjList_Count(obj->children);
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef child = GObjList_GetItem(obj->children, i);
        if (!child || child == obj) continue;
        const uint32_t state = child->l.state;
        // Only composed labels follow a parent's rename; names from a sequence or from the user
        // stay as they are.
        if (state >= kLabelStateComposed && state <= kLabelStateComposedForced) {
            // Without this reset the raise below would do nothing, since the child already has the
            // level it asks for.
            child->l.state = kLabelStateNone;
            Label_RaiseState(child, state, nullptr, 1, 0);
        } else if (sketch && GObj_IsLinked(child) && DependsOnLabels(child, 1)) {
            Role_SetMarkedObject(kRoleSlotLabelWork, child, nullptr, 0);
        }
    }
    obj->l.state = saved;
    // A nested call has only added to the work list. It must leave the flag set, because the
    // outermost call is still running.
    if (!outermost) return;
    if (sketch) {
        // Drain the work list: each pass over the object list refreshes the
        // objects in it and adds their dependents; a graph without cycles
        // empties it within as many passes as it has objects.  A pass has
        // nothing to do before the first object in the list, so it starts
        // there; the objects are counted only when a second pass is due.
        uint64_t objects = 0;
        for (uint64_t pass = 0; Role_GetSlotState(kRoleSlotLabelWork) > 0; ++pass) {
            if (pass == 1)
                for (GObjRef o = sketch->firstGObj; o && o != kNotListed; o = o->nextGObj) ++objects;
            // Passes are numbered from 0 and objects is still 0 in the first, so that one always
            // runs. With 3 objects passes 0 to 3 may run, and a cycle of dependents is cut off at
            // pass 4.
            if (pass > objects) break;
            for (GObjRef o = FirstInWork(sketch); o && o != kNotListed; o = o->nextGObj) {
                if (!Role_ObjectHasRole(kRoleSlotLabelWork, o)) continue;
                RefreshTextAfterLabels(o);
                // The object leaves the list before its children join it. A child further on in
                // the object list is refreshed in this same pass, an earlier one in the next.
                Role_RemoveObject(sketch->MarkedObject, kRoleSlotLabelWork, o);
                const uint32_t n = GObjList_Count(o->children);
                for (uint32_t c = 0; c < n; ++c) {
                    GObjRef child = GObjList_GetItem(o->children, c);
                    if (child && DependsOnLabels(child, 2)) Role_SetMarkedObject(kRoleSlotLabelWork, child, nullptr, 0);
                }
            }
        }
        // Drops whatever is left when the pass limit ended the loop, so the next rename starts
        // with an empty list.
        Role_ClearSlot(kRoleSlotLabelWork);
    }
    gRelabelling = 0;
}

// ---- New and freed labels -------------------------------------------------------------------

void Label_InitNewObject(GObjRef obj, const UniChar*) {
    obj->l.mfsLabel = nullptr;
    obj->r.size = INT_Point{0, -1};
    // The raise works only if the object's level is still below kLabelStatePlaceholder. Dependents
    // are not relabelled for a new object.
    if (GObj_GetTextType(obj) <= kTextTypeAxisNumbers && obj->d.hidden <= 1)
        Label_RaiseState(obj, kLabelStatePlaceholder, nullptr, 0, 0);
    // Set after the raise, so that the starting offset and the never-placed mark hold whatever the
    // layout did in between.
    obj->l.offset = kNewLabelOffset;
    obj->l.pathParam = kLabelNeverPlaced;
}

// Prepares a label record that belongs to no object, so nothing is laid out or relabelled. The
// record is overwritten without being freed and must not own a text or a tree; false means the
// text could not be copied.
Bool Label_InitLabelData(const UniChar* text, PrivateLabelData* label) {
    *label = PrivateLabelData{};
    if (Label_InstallText(label, text ? text : u"", text ? UStr_Length(text) : 0)) return 0;
    label->state = kLabelStateAutomatic;
    return 1;
}

void Label_FreeLabelData(PrivateLabelData* label) {
    if (!label) return;
    label->isShowing = 0;
    // The length field decides whether there is heap memory to free, so it is read before the
    // lines below reset it. The reset also keeps a second call from freeing the text twice.
    if (label->labelCharLen > kLabelInlineUnits) Mem_Free(label->u.heapText);
    label->u = LabelUnion{};
    label->labelCharLen = 0;
    MFS_DisposeNode(label->mfsLabel);
    label->mfsLabel = nullptr;
}

void Label_FreeObjectLabel(GObjRef obj) {
    if (!obj) return;
    // The drag is told first, while the label it may refer to still exists.
    Label_ForgetDrag(obj);
    Label_FreeLabelData(&obj->l);
    obj->r.size = INT_Point{0, -1};
}

void Label_Register() {
    GObjTextTypeProcs procs{};
    procs.layoutText = Label_UpdateLayout;
    GObj_RegisterTextTypeProcs(kTextTypeLabels, &procs);
}

void Label_RegisterMessageTexts() {
    const UStrObjectTextProcs texts = {&Label_GetText, &Label_GetKindAndLabel};
    UStr_SetObjectTextProcs(&texts);
}

Bool Label_HasName(GObjRef obj) {
    // The busy state has a test of its own because an object in it is still being composed or
    // relabelled, so its name is not settled.
    if (!obj || obj->l.state < kLabelStateComposed || obj->l.state == kLabelStateBusy) return 0;
    size_t length = 0;
    Label_StoredText(&obj->l, &length);
    // A level alone is not enough: a user label can be empty, and then the object has no name.
    return length > 0 ? 1 : 0;
}
