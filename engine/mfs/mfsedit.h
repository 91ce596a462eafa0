// The edit session: the engine's text editor for one formula tree, the one
// a sketch keeps in Sketch.mfsSession while the user types into a caption,
// a label or a value.
//
// A session holds the tree being edited (by reference: every edit may put
// another root in its place), the selection as a range of token indexes
// [selStart, selEnd] (equal for a caret), a blinking caret, a pending style
// for the next typed text, one level of undo and the tracking of a mouse
// selection or of the drag that changes the wrapping width.  Keys come as
// edit-key codes; characters, plain text, pasted template text and trees
// go in through the token editing of the tree (engine/mfs/mfs.h).  The
// session knows nothing of sketches: it reports through its callbacks.
//
//   frame (top, left)  +-------------------------------+
//                      |  ascent                       |
//   context.origin --> x-- baseline of the first row --|
//                      |  ...                          |
//                      +-------------------------------+
//   The tree is drawn with its baseline origin at the frame's left and
//   top + the root's pixelEffectiveAscent.
//
// Undo: one copy of the tree.  Every change first saves it (when the
// change opens a new step) and every selection change ends by asking for a
// new step, so one step covers every change since the selection was last
// set, a whole run of typing for example.  The copy is simply absent when
// it could not be made.
//
// Failures: an insertion that runs out of memory leaves the tree and the
// selection as they were and answers false; the caller beeps (OS_Beep).
// Time is engine ticks (OS_SetTickDeadline): the caret blinks every 30, a
// double click needs its second press within 30 of the first release, and
// a mouse selection starts extending 15 after the press.
#pragma once

#include "engine/base/types.h"
#include "engine/mfs/mfs.h"

struct MFSEditSession;
struct MFSEditTracking;
struct TrackClient;

// ---- Edit-key codes ---------------------------------------------------------------------

enum MFSEditKey : uint32_t {
    kMFSEditKeyEscape = 1,  // ends the edit; not the session's own
    kMFSEditKeyLeft = 2,
    kMFSEditKeyRight = 3,
    kMFSEditKeyUp = 4,
    kMFSEditKeyDown = 5,
    kMFSEditKeyDelete = 6,         // the token before the caret
    kMFSEditKeyForwardDelete = 7,  // the token after it
    kMFSEditKeyReturn = 8,
    kMFSEditKeyTab = 9,  // the next "?" placeholder; with extend the previous
    kMFSEditKeySelectAll = 10,
    kMFSEditKeyHome = 11,
    kMFSEditKeyEnd = 12,
    kMFSEditKeyAlignLeft = 13,  // Option-left: the lines of the selection aligned left
    kMFSEditKeyAlignRight = 14,
    kMFSEditKeyCenter = 15,
    kMFSEditKeyCenterToo = 16,
    kMFSEditKeyWordEnd = 17,    // Control-right
    kMFSEditKeyWordStart = 18,  // Control-left
    kMFSEditKeyPageUp = 19,     // changes nothing
    kMFSEditKeyPageDown = 20,
    // Structure keys: an empty fraction, square brackets, parentheses,
    // braces, superscript, root sign, absolute-value bars, subscript.
    kMFSEditKeyFraction = 100,
    kMFSEditKeySquareBrackets = 101,
    kMFSEditKeyParentheses = 102,
    kMFSEditKeyBraces = 103,
    kMFSEditKeySuperscript = 104,
    kMFSEditKeyRoot = 105,
    kMFSEditKeyAbsoluteValue = 106,
    kMFSEditKeySubscript = 107,
    // kMFSEditKeySymbol + a code of the symbol table (0..259): that symbol.
    kMFSEditKeySymbol = 0x800,
};

// Initial selections of a new session.
enum MFSEditInitialSelection : uint32_t {
    kMFSEditCaretAtStart = 0,
    kMFSEditCaretAtEnd = 1,
    kMFSEditSelectAll = 2,
};

// ---- Callbacks --------------------------------------------------------------------------

using MFSEditRedrawProc = void (*)(void* client);
// The tree or its layout changed (or a selection highlight must be drawn again).
using MFSEditChangedProc = void (*)(MFSEditSession* session, void* client);
// The style at the selection (currentStyle) for the text style palette.
using MFSEditSelectionChangedProc = void (*)(MFSEditSession* session, const MFS_Style* style);
// May replace the tree (the old one is then the filter's to dispose);
// false refuses the paste or aborts the cut or copy.
using MFSEditFilterProc = Bool (*)(MFSEditSession* session, MFS_NodeStruct** tree);
using MFSEditEndedProc = void (*)(MFSEditSession* session, Bool flag);

// Called when a tracking record is ended before its finishing step: by a
// new tracking (flag 0) or by the end of the session (the session's flag).
using MFSEditTrackEndProc = void (*)(void* endClient, Bool flag);
using MFSEditTrackStepProc = void (*)(MFSEditTracking* record, Bool finished, INT_Point point);

// ---- The session ------------------------------------------------------------------------

struct MFSEditSession {
    MFS_RenderingContext context;  // running style, origin (see above), opacity 1
    INT_Rect frame;
    MFS_NodeStruct* tree;
    Bool newStepPending;  // the next change opens a new undo step
    uint32_t selStart;
    uint32_t selEnd;
    MFS_Style currentStyle;
    Bool activeEndIsEnd;  // the end that moves when the selection is extended
    uint64_t doubleClickDeadline;
    INT_Point lastClickPoint;
    Bool verticalXValid;
    Bool caretAfter;     // the hit side of the last click
    uint16_t undoHold;   // above 0: a selection change opens no undo step
    Bool selectionInactive;
    Bool caretVisible;
    INT_Point caretTop;
    INT_Point caretBottom;
    uint64_t blinkDeadline;  // 0: the caret is not blinking
    INT_Point verticalPoint;  // remembered for successive up and down moves
    int32_t verticalIndex;
    MFSEditRedrawProc redraw;
    MFSEditChangedProc changed;
    void* client;
    MFSEditSelectionChangedProc selectionChanged;
    MFSEditFilterProc pasteFilter;
    MFSEditFilterProc cutFilter;
    MFSEditEndedProc ended;
    MFS_NodeStruct* undoTree;  // the undo copy or null
    Bool undoIsUndo;           // 1 the copy undoes, 0 it redoes
    uint32_t undoSelStart;
    uint32_t undoSelEnd;
    MFS_Style pendingStyle;  // what the next inserted text receives
    MFSEditTracking* tracking;
};

// A tracking record: the common part of both kinds.
struct MFSEditTracking {
    MFSEditTrackStepProc step;
    MFSEditTrackEndProc end;
    void* endClient;
    MFSEditSession* session;
};

// Selection tracking: phase 0 the press, 1 waiting out the delay, 2
// extending.
struct MFSEditTextTracking {
    MFSEditTracking base;
    Bool extend;
    Bool wordMode;
    uint32_t phase;
    uint32_t savedSelStart;
    uint32_t savedSelEnd;
    uint32_t wordAnchorStart;  // word mode: the first word, kept inside the selection
    uint32_t wordAnchorEnd;
    uint64_t delayDeadline;
};

struct MFSEditWidthTracking {
    MFSEditTracking base;
    int32_t currentWidth;
    int32_t grabOffset;
};

// The three encodings of a cut or copied selection, each a new
// zero-terminated UTF-8 block (Mem_Allocate; the caller frees them): the
// plain text with symbol characters and with symbol names.  Their lengths
// count the terminator.
struct MFSEditPlainTexts {
    uint8_t* withCharacters;
    uint8_t* withNames;
    uint32_t withCharactersLength;
    uint32_t withNamesLength;
};

// Timing in ticks.
inline constexpr uint64_t kMFSEditBlinkTicks = 30;
inline constexpr uint64_t kMFSEditDoubleClickTicks = 30;
inline constexpr uint64_t kMFSEditTrackDelayTicks = 15;
// A second press counts as a double click when it is less than this many
// pixels from the first release in x and in y.
inline constexpr int32_t kMFSEditDoubleClickSlop = 5;
// The caret line's outset for scrolling it into view.
inline constexpr int32_t kMFSEditScrollOutset = 10;

// ---- Sessions ---------------------------------------------------------------------------

// A session over the tree (which it holds until it ends), drawn into frame
// with the context's target and running style.  The initial selection is
// an MFSEditInitialSelection.  Lays the tree out, reports the style once
// and shows the caret for an empty selection.  Null when out of memory or
// without a tree (the tree stays the caller's).
MFSEditSession* MFSEdit_NewSession(MFS_NodeStruct* tree, const MFS_RenderingContext* context, const INT_Rect* frame,
                                   uint32_t initialSelection, MFSEditRedrawProc redraw, MFSEditChangedProc changed,
                                   void* client, MFSEditSelectionChangedProc selectionChanged,
                                   MFSEditFilterProc cutFilter, MFSEditFilterProc pasteFilter,
                                   MFSEditEndedProc ended);

// Ends a tracking record still active (its end callback with the flag),
// hides the caret, calls ended, disposes the undo copy, frees the session
// and hands the tree back.
MFS_NodeStruct* MFSEdit_EndSession(MFSEditSession* session, Bool flag);

// The rectangle the session draws in: the frame and the tree's box; false
// (out untouched) without a session.
Bool MFSEdit_GetSessionRect(MFSEditSession* session, INT_Rect* out);

// ---- Keys and insertion ---------------------------------------------------------------------

// Performs an edit-key code (with extend: Shift); false for a code the
// session does not handle (Escape, Page Up and Down, unknown codes, symbol
// codes outside the symbol table).  An insertion that fails beeps.
Bool MFSEdit_HandleKey(MFSEditSession* session, uint32_t code, Bool extend);

// Typing: one text node of the characters in place of the selection (in
// the selection's common style) or at the caret (in the pending style).
// False, nothing changed, when out of memory or count < 1.
Bool MFSEdit_InsertChars(MFSEditSession* session, const UniChar* chars, int32_t count);

// Plain text line by line: CR, LF, CR LF and LF CR break a line (a line
// that cannot be split gets a space), a NUL ends the text.  Whether
// anything was inserted.
Bool MFSEdit_InsertText(MFSEditSession* session, const UniChar* chars, int32_t count);

// Lays out, reintegrates and inserts the tree (the session's from the call
// on); beeps when it fails.  Then reports the style.
Bool MFSEdit_InsertTree(MFSEditSession* session, MFS_NodeStruct* tree);

// Pasteboard data: with isTemplate, length bytes of UTF-8 template text
// (read no further than length; on a syntax error read again in the
// fallback encoding when one is given, a negative value giving none),
// passed through the paste filter; else length UTF-16 units of plain text.
// A paste that does not parse, is refused or fails beeps and changes
// nothing.
Bool MFSEdit_Paste(MFSEditSession* session, const void* data, uint32_t length, Bool isTemplate,
                   int32_t fallbackEncoding);

// The selection in three encodings (outputs null and 0 without a
// selection, or when anything failed, which beeps): template text (quoted
// texts where possible) as text and length (without the terminator), and
// the plain texts.  Copy leaves the tree alone; Cut removes the selection
// as one undo step.  The cut filter sees the removed tree first.
Bool MFSEdit_CutSelection(MFSEditSession* session, uint8_t** templateText, uint32_t* templateLength,
                          MFSEditPlainTexts* plainTexts);
Bool MFSEdit_CopySelection(MFSEditSession* session, uint8_t** templateText, uint32_t* templateLength,
                           MFSEditPlainTexts* plainTexts);
// Frees the blocks of plain texts and zeroes the record.
void MFSEdit_FreePlainTexts(MFSEditPlainTexts* plainTexts);

// Deletes the selection (Clear and Delete); nothing for a caret.
void MFSEdit_RefreshSelection(MFSEditSession* session);

// ---- Selection, style, undo --------------------------------------------------------------

void MFSEdit_SelectAll(MFSEditSession* session);
// Sets the selection (indexes clamped to the tree's tokens, swapped when
// start > end).  A change from caret to caret only reports the style;
// any other change also calls changed.  Ends by asking for a new undo step.
void MFSEdit_SetSelection(MFSEditSession* session, uint32_t start, uint32_t end);

// With a selection: one undo step that applies the style to the range.
// With a caret: the style is laid over the pending style.  Reports the style.
void MFSEdit_ApplyStyle(MFSEditSession* session, const MFS_Style* style);

// Swaps the tree with the undo copy (undo: the copy undoes; else it
// redoes); false when there is no such copy.
Bool MFSEdit_Undo(MFSEditSession* session, Bool undo);
Bool MFSEdit_CanUndo(MFSEditSession* session, Bool redo);

// ---- Drawing and the caret ----------------------------------------------------------------

// The selection highlight (whole boxes) and the tree.
void MFSEdit_Draw(MFSEditSession* session);
// Blinks the caret when its 30-tick deadline has passed; answers whether it did.
Bool MFSEdit_BlinkCaret(MFSEditSession* session);
void MFSEdit_ShowCaret(MFSEditSession* session);
void MFSEdit_HideCaret(MFSEditSession* session);
// How far to scroll so that the caret line, outset by 10 pixels, is seen
// in the visible rectangle (y and x; 0 where it already is).
void MFSEdit_GetCaretScrollDelta(MFSEditSession* session, const INT_Rect* visible, INT_Point* delta);

// ---- Mouse tracking --------------------------------------------------------------------

// A press in the text: the caret goes to the point (with extend the
// selection runs from its anchor to it; a press within the double-click
// time and distance of the last click selects words).  The press is the
// first step.  False when out of memory.
Bool MFSEdit_BeginTextTracking(MFSEditSession* session, INT_Point point, Bool extend, MFSEditTrackEndProc end,
                               void* endClient, MFSEditTracking** record);
// A press on the frame's edge: dragging sets the wrapping width.
Bool MFSEdit_BeginWidthTracking(MFSEditSession* session, MFSEditTrackEndProc end, void* endClient, INT_Point point,
                                MFSEditTracking** record);
// A mouse step; with finished the record is freed and the session forgets
// it (the record must not be used after).
void MFSEdit_TrackMouse(Bool finished, INT_Point point, MFSEditTracking* record);

// ---- In-place editing of object text (mfsedit_object.cpp) ---------------------------
//
// One text is edited at a time, in the front sketch: the body of a caption
// or text object.  While the edit runs the object is hidden and the overlay
// draws the session in its place; Escape or a press outside the frame ends
// it, and the edited text becomes one undo step.  Parameter values are not
// edited in place yet (beginning such an edit makes no session, 101), and
// no press on an object picks it as a reference (mfsedit_least.cpp).

// The front sketch edits a text body (not a label).
Bool MFSEdit_IsEditingText();

// The front sketch's edit has a selection that is not empty.
Bool MFSEdit_HasSelectedText();

// The edit's current style; without an edit the style common to the
// selected objects.  False when there is none.
Bool MFSEdit_GetCurrentTextStyle(MFS_Style* style);

// Applies the style (and the size step) to the edit or, without one, to
// the selected objects.
void MFSEdit_ApplyTextStyle(const MFS_Style* style, int32_t sizeStep, Bool keepDefaults);

// Applies the colour to the edit or, without one, to the selected objects.
void MFSEdit_ApplyColor(const RGBColorStruct* color, Bool keepPrefs);

// A key for the front sketch's object edit (1 Escape ends it, keeping the
// text); the caret is then scrolled into view.
void MFSEdit_HandleObjectEditKey(uint32_t code, Bool extend);

// Ends the object edit, wherever it runs, keeping its text; false when
// there is none.
Bool MFSEdit_EndObjectEdit();

// Typed units for the front sketch's object edit, as plain text; false
// without an edit.
Bool MFSEdit_InsertTyping(const UniChar* units, int32_t count);

// Scrolls the front sketch so that the caret of its edit, outset by 10
// pixels, is seen; the scroll delta (y, x) when asked.
void MFSEdit_ScrollCaretIntoView(INT_Point* deltaOut);

// Whether the point lies in the front sketch's edit frame outset by 3
// pixels vertically and 5 horizontally; *inCornerOut tells its width
// handle, the 5 x 5 square at the outset frame's bottom-right corner.
Bool MFSEdit_HitTestFrame(INT_Point point, Bool* inCornerOut);
// Begins editing the object's text body with the caret at its start: 0
// (also when the object is being edited already), 100 (out of memory) or
// 101 (no session was made).  A new caption is removed again when it is
// left empty; an existing caption emptied by its edit is deleted as by
// the Delete command.  A one-row text of an existing object is given 220
// more pixels of wrap width while edited; the width shrinks to the widest
// row when the edit ends.  minimumHeight keeps the frame at least that
// tall until the text reaches it.
TnqErr MFSEdit_BeginObjectEdit(GObjRef obj, Bool newCaption, uint32_t mode, int32_t minimumHeight);
// The press of a caption edit on an object it may refer to: a pressed
// tracker client; false when it declines.
Bool MFSEdit_BeginReferencePick(GObjRef obj, INT_Point point, uint16_t modifiers, int32_t* hintOut,
                                TrackClient* clientOut);
