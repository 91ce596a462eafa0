// Object labels: the short names (A, B[1], AB, A') that objects carry, that
// descriptions, captions and messages name them by, and that a sketch can
// show as formula text beside the object.
//
// The label part of an object record (GObjectStruct.l, PrivateLabelData):
//
//   u             8 bytes  up to 4 UTF-16 units in place, or a heap copy
//   labelCharLen  i16      0 in place (the zero also ends a 4-unit text),
//                          else the heap text's length (always above 4)
//   mfsLabel               the label as formula text, built on demand
//   state         u32      the naming level (UnivLabelState, below)
//   isShowing, useInTools, pathParam (where the anchor lies on a path),
//   offset        INT_Point  the label's corner relative to its anchor
//
// and its render data (GObjectStruct.r): the label's text style, its origin
// (top-left relative to the top-left of geomBounds) and its measured size
// (a negative width: lay out before use).
//
// Automatic names come from per-kind letter sequences (string list 9) whose
// counters are the current sketch's labelPool.  Objects built from others
// compose their labels from their parents' (a segment AB, an image A'), and
// a rename re-derives them (Label_RelabelDependents).  A shown label sits in
// the widest free direction around its anchor, within a clamp window, and
// can be dragged.  Main thread only; everything works on the current sketch.
#pragma once

#include "engine/base/types.h"

struct CodecContext;
struct DialogDataRecord;
struct GCtx;
struct MFS_NodeStruct;
struct PrivateLabelData;
struct Label_PoolEntry;
struct Sketch;

// Naming levels; a request for a level acts only when it is above the
// present state.
enum UnivLabelState : uint32_t {
    kLabelStateNone = 0,
    kLabelStatePlaceholder = 1,    // "#n", or an action button's default name
    kLabelStateComposed = 2,       // from the parents' labels when possible
    kLabelStateShown = 3,          // asked for when a label must show: becomes 4 or 6
    kLabelStateComposedForced = 4,
    kLabelStateNamedNoText = 5,    // only reached through a stored state
    kLabelStateAutomatic = 6,      // the next name of the object's sequence
    kLabelStateUser = 7,
    kLabelStateBusy = 8,           // being composed or re-derived (never stored)
};

// A text stored in place holds at most this many units.
inline constexpr int32_t kLabelInlineUnits = 4;
// Texts of the label code (user texts, composed labels) are at most this
// many units long, terminator included.
inline constexpr size_t kLabelTextUnits = 256;
// Room for an automatic label (Label_NextInSequence).
inline constexpr size_t kLabelSequenceUnits = 40;
// pathParam of a label that was never placed.
inline constexpr double kLabelNeverPlaced = 9101966.0335;

// String list 9: one letter sequence per entry 0..19, and entry 20 the
// placeholder format "#%d".
inline constexpr uint32_t kLabelSequenceList = 9;
inline constexpr uint32_t kLabelPlaceholderEntry = 20;

// The label clamp window around the anchor: the label's box lies at most
// kLabelClampX right of it and kLabelClampY below it, and at most its size
// plus those left of and above it.
inline constexpr int32_t kLabelClampX = 8;
inline constexpr int32_t kLabelClampY = 5;

// ---- Naming ---------------------------------------------------------------------------

// Raises the label to the level (as Label_RaiseState without naming the
// parents too) when its state is below it; answers the text (in place or
// on the heap; not terminated for a 4-unit text in place) and its length.
const UniChar* Label_GetTextPtr(GObjRef obj, uint32_t level, size_t* lengthOut);

// As Label_GetTextPtr, copying the text: with terminate the copy is
// terminated within capacity (at most capacity - 1 units), without it the
// smaller of the length and capacity units are copied.  With no buffer only
// the length is returned.  Answers the label's full length.
size_t Label_GetText(GObjRef obj, uint32_t level, UniChar* buffer, size_t capacity, Bool terminate);

// Gives message formatting (UStr_FormatCaretMessage) Label_GetText and
// Label_GetKindAndLabel for its object arguments; once at engine start.
void Label_RegisterMessageTexts();

// The kind noun of the object's effective genus in nounForm, a space, then
// the label at the naming level, copied within capacity (one unit kept for
// the terminator when terminate).  With no buffer it only measures.
// Answers the full length (kind noun + space + label, plus 1 when
// terminated).
size_t Label_GetKindAndLabel(GObjRef obj, int32_t nounForm, uint32_t level, UniChar* buffer, size_t capacity,
                             Bool terminate);

// Raises the state to at least the level.
void Label_EnsureNamingLevel(GObjRef obj, uint32_t level);

// Raises the naming level: 1 a placeholder, 2 composed when possible (else
// as 3), 3 automatic or composed by the object's relation, 4 the same
// without the composed-when-possible step, 6 automatic, 7 userText (at most
// 256 units), any other level only the state.  nameParentsToo turns a
// level below 6 into 6 for an ordinary construction.  The new text is
// stored with relabelDependents passed on.  0, or the error of storing.
TnqErr Label_RaiseState(GObjRef obj, uint32_t level, const UniChar* userText, Bool relabelDependents,
                        Bool nameParentsToo);

// A user's label: state 7 and the text, dependents re-derived; with
// invalidateFirst a shown label's old area is invalidated first.
TnqErr Label_SetText(GObjRef obj, const UniChar* text, Bool invalidateFirst);

// Stores the text as the label's (nothing when it equals the present one):
// the cached formula text goes, the object's own text is laid out again,
// a shown label is placed again, and with relabelDependents the dependents
// follow.  A failed heap copy answers 100 and keeps the old text.
TnqErr Label_StoreText(GObjRef obj, const UniChar* text, Bool relabelDependents);

// A free-standing label record: zero, a heap copy of the text, state 6, not
// shown, no formula text, offset 0, pathParam 0.  False (the record zero)
// when the copy cannot be made.
Bool Label_InitLabelData(const UniChar* text, PrivateLabelData* label);

// Releases a free-standing label record's heap text and formula tree and
// clears its shown flag.
void Label_FreeLabelData(PrivateLabelData* label);

// Hides the object's label and releases its label data (first thing when
// an object is disposed).
void Label_FreeObjectLabel(GObjRef obj);

// The next automatic label of the sequence in the current sketch
// (outText holds at least kLabelSequenceUnits units, terminated); the
// sequence's counters advance.  An empty text without a current sketch or
// for a sequence outside 0..20.
void Label_NextInSequence(uint32_t sequence, UniChar* outText);

// The object's sequence: its kind; for calculations 11 functions, 0
// parameters, 7 the others.
uint32_t Label_GetSequenceIndex(GObjRef obj);

// Resets the sketch's counters: index 0, count 1 for sequences of fewer
// than two letters (c[1], c[2], ...) and 0 for the others (A .. Z, A[1] ..),
// indexCount 1.
void Label_InitSequencePool(Sketch* sketch);

// Copies all 21 counters of a sequence pool (a sketch's labelPool, or a
// snapshot of one), taking back names consumed by tentative work.
void Label_CopySequencePool(Label_PoolEntry* destination, const Label_PoolEntry* source);

// True when the state is 2 or 4; with state 1, when the object composes
// its label from its parents and every parent's state is at least 6.
Bool Label_IsComposite(GObjRef obj);

// Whether the object has a name to show in messages: a label the user gave,
// an automatic one or one composed from its parents; the placeholder ("#n")
// of an unnamed object is none.
Bool Label_HasName(GObjRef obj);

// Whether either label, raised to the level, is not simple (one unit,
// optionally followed by primes or by one subscript group to the end).
Bool Label_PairNeedsSeparator(GObjRef a, GObjRef b, uint32_t level);

// Re-derives the labels and label-bearing texts that depend on obj's label.
void Label_RelabelDependents(GObjRef obj);

// ---- New objects ------------------------------------------------------------------------

// The label set-up of a newly constructed object: a placeholder name for a
// visible object of a text type up to 5, offset (y 8, x 5), never placed.
// text is accepted for the callers' sake and not used.
void Label_InitNewObject(GObjRef obj, const UniChar* text);

// ---- Showing ------------------------------------------------------------------------------

// Shows or hides the label.  hintPoint (or null, sketch coordinates) is
// where a shown label's lower-right corner should come; with autoName a
// visible object's label area is invalidated around the change.  An
// unnamed polygon of at most 6 vertices passes the request to its vertices.
void Label_SetShowing(GObjRef obj, Bool show, const INT_Point* hintPoint, Bool autoName);

// isShowing; an unnamed polygon of at most 6 vertices counts as shown when
// all its vertices are visible and show their labels.
Bool Label_IsShown(GObjRef obj);

// Shows the labels of the parents (through parents that compose their
// labels to their own parents), with automatic naming.
void Label_ShowParentLabels(GObjRef obj);

// Shows the labels a name derives from (its own, or its parents' when it
// composes them).
void Label_ShowDerivedSources(GObjRef obj);

// Shows the label of a visible new point when the sketch's
// autoLabelNewPoints preference is on.
void Label_AutoLabelNewPoint(GObjRef obj);

// ---- Placement and drawing --------------------------------------------------------------

// Places a shown label of a visible, existing object in the widest free
// direction around its anchor (the first time) and sets its origin.
void Label_AutoPlace(GObjRef obj);

// After Label_AutoPlace when an object is shown again: lays the label out
// and invalidates it.
void Label_RefreshAfterPlacement(GObjRef obj);

// Measures the label and clamps its offset; the size becomes unknown when
// the label cannot be laid out.
void Label_UpdateLayout(GObjRef obj);

// Keeps the offset inside the clamp window (an angle marker's label by its
// centre).
void Label_ClampOffset(GObjRef obj);

// Moves the label so that its top-left corner (an angle marker's: its
// centre) comes to point, re-anchoring it on a path.
void Label_MoveTo(GObjRef obj, INT_Point point);

// False when the label is not shown; else its rectangle in sketch pixels,
// laid out first when its size is unknown.
Bool Label_GetRect(GObjRef obj, INT_Rect* out);

// Whether the point lies in the shown label's rectangle (edges included).
Bool Label_HitTest(INT_Point point, GObjRef obj);

// Adds the shown label of an existing, visible object to the dirty rectangle.
void Label_InvalRect(GObjRef obj);

// Label dragging: one label at a time.  Begin remembers the grab offset
// and highlights the object (renderState bit 0); track moves the label to
// point less the grab offset; end tracks once more and ends the drag.
void Label_BeginDrag(GObjRef obj, INT_Point point);
void Label_TrackDrag(INT_Point point);
void Label_EndDrag(INT_Point point);
// The object whose label is being dragged, or null.
GObjRef Label_DraggedObject();

// The label's formula text: built from the text (italic runs when the
// sketch asks for math italics and the kind's text type is 0, 2 or 5); a
// failed build keeps the cache.  Label_CopyMFS answers a copy (built on
// demand; null when it cannot be had), Label_ReleaseMFS drops the cache
// and marks the size unknown.
Bool Label_BuildMFS(GObjRef obj);
MFS_NodeStruct* Label_CopyMFS(GObjRef obj);
void Label_ReleaseMFS(GObjRef obj);

// Measures the label into r.size (markDirty measures it afresh).
void Label_Measure(GObjRef obj, Bool markDirty);

// With a context: draws the label with its top-left at (x, y) at the
// opacity; without one: measures it into r.size.
void Label_DrawOrMeasure(GCtx* context, GObjRef obj, int32_t x, int32_t y, Bool markDirty, float opacity);
void Label_Draw(GCtx* context, GObjRef obj, int32_t x, int32_t y, float opacity);

// Draws the label at its place (geomBounds top-left + origin; scaled while
// a page is printed) through the renderer's label procedure, which chooses
// the opacity.  The drawing pass calls it for objects whose label shows.
void Label_DrawAt(GCtx* context, GObjRef obj);

// The inset of an object's text inside its box: one pair for captions
// (kind 0), another for every other kind.
void Label_GetDefaultOffset(GObjRef obj, INT_Point* out);

// ---- Relabeling ---------------------------------------------------------------------------

// The Label command on the selection: dialog 19 proposes a first label;
// OK labels the selected objects with it and its increments.
void Label_RelabelSelection();

// The change procedure of dialog 19 (two records: the first label's text
// and the show-all-labels check box); true when the records changed.
Bool Label_DialogChangeProc(DialogDataRecord* data);

// The increment rule: turns text into a pattern ("=" prefix "{...}" suffix)
// when it is not one, writes prefix + suffix to outLabel (kLabelTextUnits
// units, terminated) and steps the pattern's prefix in place (the pattern
// buffer holds kLabelTextUnits units).  Nothing grows past the buffers.
void Label_IncrementPattern(UniChar* pattern, UniChar* outLabel);

// The example of dialog 19: the first five labels of the rule; null when a
// label cannot be converted.
MFS_NodeStruct* Label_NewExampleMFS(const UniChar* text);

// ---- Stored forms ------------------------------------------------------------------------
//
// The label record of an object (little-endian):
//   0 u16 state (above 8: error 12)   2 u16 isShowing   4 u16 useInTools
//   6 i16 offset x   8 i16 offset y   10 u32 zero   14 f64 pathParam
//   22 the text as a stored string record (u16 byte length, the text in the
//      document's encoding, 0, padding to even)
// It is (text bytes + 26) rounded down to even bytes long.  The snapshot
// form is the same fields at their memory sizes followed by the UTF-16
// text and a terminator.

inline constexpr uint32_t kLabelRecordHeadBytes = 22;
inline constexpr TnqErr kLabelErrUnknownState = 12;

// Moves an object's label between the live record, a snapshot and a stored
// record, in the codec's transfer, size or exchange pass.  Reading notes 9
// when a character could not be converted, 39 for a damaged record, 12 for
// an unknown state, 100 when the text cannot be copied.
TnqErr Label_TranscodeRecord(CodecContext* codec);

// The label pool: one 6-byte record per entry {u16 index, u16 count, u16 0}
// (Label_CodecPoolEntry: the live side is the Label_PoolEntry), and the
// older 78-byte record of 13 positions (Label_CodecPoolRecord: the live
// side is the Sketch).  Short records are 39, longer ones note 4; reading
// sets indexCount to 1; an older record holding an index above 512 or a
// count above 32768 is ignored.
inline constexpr uint32_t kLabelPoolEntryBytes = 6;
inline constexpr uint32_t kLabelPoolRecordPositions = 13;
inline constexpr uint32_t kLabelPoolRecordBytes = kLabelPoolRecordPositions * kLabelPoolEntryBytes;
TnqErr Label_CodecPoolEntry(CodecContext* codec);
TnqErr Label_CodecPoolRecord(CodecContext* codec);

// ---- Engine start ---------------------------------------------------------------------------

// Registers the label layout as the layout procedure of text type 0.
void Label_Register();
