// The node kinds of formula text: each kind's own fields and the procedures
// that fill its row of the node-kind table (mfs.h).
//
// Private to engine/mfs: the kinds' modules (mfs_text.cpp, mfs_row.cpp, ...)
// and their tests include it; everything else reaches a node through the
// tree, walks, editing and templates of mfs.h.
#pragma once

#include "engine/base/types.h"
#include "engine/mfs/mfs.h"

// ---- The kinds' own fields ------------------------------------------------------------
//
// Each kind's node begins with the header; the node sizes of the kind table
// are the sizes of these records.  Rows (0), scripts (10, 12) have no fields
// of their own.

// Vertical stack (1).
struct MFS_VStackNode {
    MFS_NodeStruct node;
    uint32_t alignment;  // 0 left, 1 centred, 2 right
    int32_t wrapWidth;   // 0 no wrapping, > 0 pixels, -1 follows the content
    uint32_t wrapMode;   // 1 an unbreakable row widens the wrap, 0 it stays wider
    uint32_t breakCapacity;
    uint32_t breakCount;
    uint16_t* breakRecords;  // per row: 0 hard break, 1 soft break, else the character removed
};

// Brackets, root sign and overbar (2..6, 18).
struct MFS_BracketNode {
    MFS_NodeStruct node;
    uint32_t drawMethod;    // 0 strokes, 1 font glyphs, 2 stretched fence glyphs
    uint32_t openWidth;
    uint32_t overbarShape;  // overbar only: the overbar value
    uint32_t fenceTop;
    uint32_t fenceBottom;
    uint32_t strokeInsetLeft;
    uint32_t strokeInsetRight;
    uint32_t barThickness;
    uint32_t serifLength;
};

// Text (7); the empty node (13) and skipped markup (16) have the same fields
// and never hold text.
struct MFS_TextNode {
    MFS_NodeStruct node;
    UniChar* text;  // zero-terminated, null when the node never held text
    int32_t length;    // UTF-16 units
    int32_t capacity;  // units allocated, terminator included
    void* platformTextCache;  // the typesetting back end's, reset when the text changes
};

// Fraction (8).
struct MFS_FractionNode {
    MFS_NodeStruct node;
    uint32_t barThickness;
    uint32_t horizontalPad;
};

// Style node (9): exactly one child, drawn in the style.
struct MFS_StyleNode {
    MFS_NodeStruct node;
    MFS_Style style;
};

// Symbol (11).
struct MFS_SymbolNode {
    MFS_NodeStruct node;
    uint32_t code;  // 0..255 Symbol encoding, 256 circle, 257 parallel, 258 triangle, 259 bar
};

// Choice (15): the alternatives are separate roots owned by the node, not
// its children.
struct MFS_ChoiceEntry {
    MFS_NodeStruct* tree;
    Bool needsMeasuring;
};
struct MFS_ChoiceNode {
    MFS_NodeStruct node;
    uint32_t selected;  // 1-based, 0 for none
    uint32_t capacity;
    uint32_t count;
    MFS_ChoiceEntry* alternatives;
};

struct MFS_DrawingContext;

// Client box (17).
struct MFS_ClientBoxNode {
    MFS_NodeStruct node;
    uint32_t leftEdgeTextLike;
    uint32_t rightEdgeTextLike;
    Bool (*measureProc)(MFS_NodeStruct* n);
    void (*drawProc)(MFS_NodeStruct* n, MFS_DrawingContext* context);
    MFS_NodeStruct* (*substituteProc)(MFS_NodeStruct* n);
    void (*disposeProc)(MFS_NodeStruct* n);
    Bool (*copyProc)(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode);
    uint8_t clientData[32];
};

// ======================================================================================
// Leaf kinds: text, empty and skipped-markup nodes, symbols, choices, client boxes
// ======================================================================================
//
// The leaves hold what a formula shows: runs of UTF-16 text (7), carets
// where there is no content (13, and 16 from skipped markup), symbols of the
// Symbol encoding and the engine's shape glyphs (11), choices that show one
// of several separate root trees (15), and client boxes whose size and
// drawing their creator supplies (17).  They measure and draw through the
// typesetting back end (platform/mfsos.h) with the running style's font.
//
//   choice node                   alternatives: roots owned by the choice,
//   +---------+-------+-------+   neither its children nor parented
//   | selected| count | alts -+--> [tree, needsMeasuring] x capacity
//   +---------+-------+-------+
//
// Token counts: a text spans its length in UTF-16 units, an empty or
// skipped node 0, a symbol, a choice and a client box 1.  Splits, carets
// and hits inside a text never fall between the two units of a surrogate
// pair.  Symbol codes outside 0..259 name no entry of the symbol table and
// are refused wherever a code enters a node.

// The client value of the empty node that marks the typing style of a
// row (the vertical stack's line breaks stand it in for an empty part).
inline constexpr intptr_t kMFSTypingStyleMarker = -3;

// Text buffers are allocated this many units beyond the text (terminator included).
inline constexpr int32_t kMFSTextSlack = 17;

// The choice's alternatives array starts with this many entries and grows by as many.
inline constexpr uint32_t kMFSChoiceGrowth = 5;

// The framed box's client data, in its clientData bytes.
struct MFS_FramedBoxData {
    int16_t savedEffectiveAscent;
    int16_t savedDescent;
    int16_t savedWidth;
    uint16_t sizeFlags;  // bit 0 the size is frozen
};
inline constexpr uint16_t kMFSFramedBoxFrozen = 1u << 0;

// A frozen framed-box size (MFS_FramedBox_FreezeSize).
struct MFS_FramedBoxSize {
    int16_t ascent;
    int16_t descent;
    int16_t width;
};

// Fills the procedure slots of kinds 7, 11, 13, 15, 16 and 17, and the
// choice's copy with expanded overlines in the tree core's services.
void MFS_RegisterTextKinds();

// ---- Text --------------------------------------------------------------------------

// Replace the node's text; false (the node unchanged) when out of memory or
// the count is negative.  Setting the same characters again changes
// nothing; otherwise the node is marked dirty and its platform cache reset.
Bool MFS_TextNode_SetText(MFS_NodeStruct* n, const UniChar* chars, int32_t count);
Bool MFS_TextNode_SetString(MFS_NodeStruct* n, const UniChar* string);
Bool MFS_TextNode_SetBytes(MFS_NodeStruct* n, const uint8_t* chars, int32_t count);
Bool MFS_TextNode_SetCString(MFS_NodeStruct* n, const char* string);

// Appends count units; false (unchanged) when out of memory.
Bool MFS_TextNode_AppendText(MFS_NodeStruct* n, const UniChar* chars, int32_t count);

// The characters and their count; null (length 0) for an empty text.
const UniChar* MFS_TextNode_GetText(const MFS_NodeStruct* n, int32_t* length);

// Writes the node's template text (MFSTemplate_Write with the options; null
// options: UTF-16 markup) at *cursor, which advances, with the first
// occurrence of the zero-terminated pattern replaced by the tree: a row of
// the text before, the tree and the text after (an empty part left out).
// The tree stays the caller's and where it was.  Without an occurrence (or
// a pattern, or a tree), or for a node that is no text, the node is written
// as it is.  A null cursor or *cursor only counts.  Answers the units.
int32_t MFS_TextNode_WriteReplacing(MFS_NodeStruct* n, const UniChar* pattern, MFS_NodeStruct* replacement,
                                    uint8_t** cursor, MFS_WriteOptions* options);

// The procedure slots of the text kinds.
Bool MFS_TextNode_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context);
void MFS_TextNode_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context);
void MFS_TextNode_Dispose(MFS_NodeStruct* n);
void MFS_TextNode_Walk(MFS_NodeStruct* n, MFS_WalkState* state);
int32_t MFS_TextNode_HitTest(MFS_NodeStruct** n, MFS_RenderingContext* context, INT_Point point, Bool* after);
int32_t MFS_TextNode_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options);
Bool MFS_TextNode_Copy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode);
Bool MFS_TextNode_NeedsParentheses(MFS_NodeStruct* n);
Bool MFS_TextNode_BreakLine(MFS_NodeStruct* n, MFS_LineBreakState* state);
void MFS_TextNode_RecountTokens(MFS_NodeStruct* n);
// Text markup after 'T': a quoted text (no escapes) or a hex count, 'x' and
// that many units; written counted, or quoted with kMFSWriteQuoteTexts when
// a quote character is free, "''" when empty.
uint32_t MFS_TextNode_Parse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream);
int32_t MFS_TextNode_WriteAttributes(MFS_NodeStruct* n, MFS_TemplateStream* stream);
// "<0>": an empty node.
uint32_t MFS_Empty_Parse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream);
// 'F': a version character, a hex count, 'x' and that many units skipped,
// then elements read and discarded: an empty node takes the place.  "FP": a
// counted span of elements whose last one takes the place.
uint32_t MFS_SkippedMarkup_Parse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent,
                                 MFS_TemplateStream* stream);
int32_t MFS_SkippedMarkup_WriteAttributes(MFS_NodeStruct* n, MFS_TemplateStream* stream);

// ---- Word ranges --------------------------------------------------------------------

// The word around the token index (stepped back by one first when stepBack
// and index >= 1), extended across adjacent word-run leaves.
void MFS_GetWordRange(MFS_NodeStruct* root, const MFS_RenderingContext* context, int32_t index, int32_t* start,
                      int32_t* end, Bool stepBack);

// Moves the bound of the walk's word into the leaf next to leaf (before it
// when towardsStart), through parents that are word-run members.  An
// extension never turns back into the direction it came from.
void MFS_ExtendWordRange(MFS_NodeStruct* leaf, Bool towardsStart, int32_t* bound, MFS_WalkState* state);

// ---- Symbol ------------------------------------------------------------------------

// A symbol node for a code of the symbol table (0..259), appended to parent
// when one is given; null for a code outside the table or out of memory.
MFS_NodeStruct* MFS_NewSymbolNode(uint32_t code, MFS_NodeStruct* parent);

// Sets the code and marks the node dirty; false (unchanged) for a code
// outside 0..259.
Bool MFS_Symbol_SetCode(MFS_NodeStruct* n, uint32_t code);

// The plain text of a symbol code as UTF-8 at *cursor (advanced; a null
// cursor or *cursor only measures): its text in string list 22 (useNames)
// or 28, else its character in the symbol table, else "?" (every code
// outside the table's 260 among them).  Answers the bytes.
int32_t MFS_Symbol_GetPlainText(uint32_t code, Bool useNames, uint8_t** cursor);

// The engine's shape glyphs 256 (ring) and 258 (triangle): true and the
// width (the ascent) / true after drawing; false for other codes.
Bool MFS_Symbol_MeasureShapeGlyph(MFS_MeasuringContext* context, uint32_t code, int32_t ascent, int32_t descent,
                                  int32_t* width);
Bool MFS_Symbol_DrawShapeGlyph(MFS_DrawingContext* context, uint32_t code, int32_t ascent, int32_t descent,
                               int32_t x, int32_t y);

Bool MFS_Symbol_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context);
void MFS_Symbol_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context);
int32_t MFS_Symbol_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options);
Bool MFS_Symbol_Copy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode);
Bool MFS_Symbol_NeedsParentheses(MFS_NodeStruct* n);
// Symbol markup after '!': the hex code; a code outside the table is a
// syntax error.
uint32_t MFS_Symbol_Parse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream);
int32_t MFS_Symbol_WriteAttributes(MFS_NodeStruct* n, MFS_TemplateStream* stream);

// ---- Choice ------------------------------------------------------------------------
//
// Adding, selecting and removing alternatives are declared with the tree
// (mfs.h), since the object kinds use them.


// Marks the choice dirty when index is the shown alternative and it is dirty.
void MFS_Choice_PropagateDirty(MFS_NodeStruct* n, uint32_t index);

// A copy whose alternatives are copied by MFS_CopyExpandingOverlines with
// the overbar value in force; the selection is kept.  Null on failure.
MFS_NodeStruct* MFS_Choice_CopyExpandingOverlines(const MFS_NodeStruct* n, int16_t overbarKind);

Bool MFS_Choice_Init(MFS_NodeStruct* n);
void MFS_Choice_Dispose(MFS_NodeStruct* n);
Bool MFS_Choice_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context);
void MFS_Choice_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context);
Bool MFS_Choice_EdgeAscent(MFS_NodeStruct* n, Bool leftEdge, int32_t* verticalOffset, int32_t* ascent);
int32_t MFS_Choice_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options);
Bool MFS_Choice_Copy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode);
Bool MFS_Choice_NeedsParentheses(MFS_NodeStruct* n);
// Choice markup after '?': the hex selected index, 'x' and the hex
// clientRefCon (low 32 bits; written only when not 0), then one element per
// alternative, each read as a root.  A selected index beyond the
// alternatives read is a syntax error.
uint32_t MFS_Choice_Parse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream);
int32_t MFS_Choice_WriteAttributes(MFS_NodeStruct* n, MFS_TemplateStream* stream);
// The selected alternative's markup in place of the choice; "<0>" (3) when
// none is shown.
int32_t MFS_Choice_WriteSelected(MFS_NodeStruct* n, MFS_TemplateStream* stream);

// ---- Client box --------------------------------------------------------------------

void MFS_ClientBox_SetMeasureProc(MFS_NodeStruct* n, Bool (*proc)(MFS_NodeStruct* n));
void MFS_ClientBox_SetDrawProc(MFS_NodeStruct* n, void (*proc)(MFS_NodeStruct* n, MFS_DrawingContext* context));
// Null restores the default (no substitute).
void MFS_ClientBox_SetSubstituteProc(MFS_NodeStruct* n, MFS_NodeStruct* (*proc)(MFS_NodeStruct* n));
void MFS_ClientBox_SetDisposeAndCopyProcs(MFS_NodeStruct* n, void (*disposeProc)(MFS_NodeStruct* n),
                                          Bool (*copyProc)(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode));
// Fixed metrics without a measure procedure; marks dirty.
void MFS_ClientBox_SetFixedMetrics(MFS_NodeStruct* n, int32_t width, int32_t ascent, int32_t descent);
// Sets the left (leftFlag) or right edge flag; marks the node and its parent dirty when it changes.
void MFS_ClientBox_SetEdgeTextLike(MFS_NodeStruct* n, Bool leftFlag, uint32_t value);

Bool MFS_ClientBox_Init(MFS_NodeStruct* n);
Bool MFS_ClientBox_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context);
void MFS_ClientBox_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context);
void MFS_ClientBox_Dispose(MFS_NodeStruct* n);
Bool MFS_ClientBox_EdgeAscent(MFS_NodeStruct* n, Bool leftEdge, int32_t* verticalOffset, int32_t* ascent);
int32_t MFS_ClientBox_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options);
Bool MFS_ClientBox_Copy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode);
// The substitute tree's markup (the substitute is disposed after); "<0>" (3)
// without one.
int32_t MFS_ClientBox_WriteSubstitute(MFS_NodeStruct* n, MFS_TemplateStream* stream);

// A client box framing its first child: 5 pixels each side, 3 above and below.
MFS_NodeStruct* MFS_NewFramedBox(MFS_NodeStruct* parent);
// The margins of an in-place edit frame: {top 3, left 5, bottom 3, right 5}.
void MFS_FramedBox_DefaultMargins(INT_Rect* out);
// Freezes the size; a given size that differs from the saved one is stored
// and marks the node dirty.
void MFS_FramedBox_FreezeSize(MFS_NodeStruct* n, const MFS_FramedBoxSize* size);
void MFS_FramedBox_UnfreezeSize(MFS_NodeStruct* n);
// The saved size and whether it is frozen; false when the node is dirty.
Bool MFS_FramedBox_GetFrozenSize(const MFS_NodeStruct* n, MFS_FramedBoxSize* size, Bool* frozen);

// ---- Leaf defaults ------------------------------------------------------------------

int32_t MFS_Leaf_HitTest(MFS_NodeStruct** n, MFS_RenderingContext* context, INT_Point point, Bool* after);
void MFS_Leaf_Walk(MFS_NodeStruct* n, MFS_WalkState* state);
Bool MFS_Leaf_EdgeAscentText(MFS_NodeStruct* n, Bool leftEdge, int32_t* verticalOffset, int32_t* ascent);
Bool MFS_Leaf_EdgeAscentFormula(MFS_NodeStruct* n, Bool leftEdge, int32_t* verticalOffset, int32_t* ascent);
void MFS_Leaf_RecountZero(MFS_NodeStruct* n);
void MFS_Leaf_RecountOne(MFS_NodeStruct* n);
Bool MFS_NoLineBreak(MFS_NodeStruct* n, MFS_LineBreakState* state);
Bool MFS_AlwaysNeedsParentheses(MFS_NodeStruct* n);
Bool MFS_NeverNeedsParentheses(MFS_NodeStruct* n);
Bool MFS_IsFormulaBoxTrue(MFS_NodeStruct* n, MFS_NodeStruct* child);

// ======================================================================================
// Formula boxes: brackets, root sign, overbar, fraction and scripts
// (kinds 2..6, 18, 8, 10, 12; mfs_bracket.cpp, mfs_fraction.cpp, mfs_script.cpp)
// ======================================================================================
//
// Each box owns one or two content children and a few caret positions of its
// own.  Token layout of a box starting at token c (own positions marked *):
//
//   brackets, root, overbar   *c  content[c+1, c+1+K)  *c+1+K              K + 2
//   fraction                  *c  num[c+1, ..)  *c+1+N  den[c+2+N, ..)  *c+2+N+M    N + M + 3
//   super- and subscript      base[c, c+B)  *c+B  script[c+B+1, ..)  *c+B+1+S       B + S + 2
//
// The opening and "before" positions put the caret at the box's left edge;
// every other own position puts it at the right end of the child before it.
// Boxes lay out their children themselves around the sizes the typesetting
// back end gives for brackets (platform/mfsos.h) and the fraction metrics
// below.  A tree from outside may hold a box with missing children: a
// missing part measures, draws and counts as nothing.
//
// Mode 8 (split line): MFS_SplitAtCaret sets the walk state's `failed` flag
// before the walk when splitting inside formula boxes is refused; a box whose
// child was split then ends the walk through the frame as failed.  A box that
// absorbs the split itself (its child becomes a two-row stack) leaves no
// parts in the state, clears `failed` and ends the walk as done.
//
// Mode 6 (collect range): a range over a box's structural position (an
// opening or closing bracket, the root's opening, the fraction bar, the
// place between base and script) dissolves the box; a box of the same kind
// goes into state->holder with an empty row per part the range touches (the
// part's collected material goes there) and a "?" slot per other part, and
// state->dissolvedBefore counts the dissolved box's own positions before the
// range.

struct GCtx;

// Registers the procedure slots of kinds 2..6, 8, 10, 12 and 18.
void MFS_RegisterFormulaBoxKinds();
// Overbar markup after 'O': the hex value, then the content element.
uint32_t MFS_Overbar_Parse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream);
int32_t MFS_Overbar_WriteAttributes(MFS_NodeStruct* n, MFS_TemplateStream* stream);

// The fraction's drawing metrics in pixels: the bar thickness for text
// under 25 points, the bar's inset at each end and the gap between the bar
// and each part; while printing each is scaled by the print scale and
// rounded (floor(v * scale + 0.5)).
inline constexpr int32_t kMFSFractionBarThickness = 1;
inline constexpr int32_t kMFSFractionBarInset = 2;
inline constexpr int32_t kMFSFractionGap = 3;
struct MFS_FractionMetrics {
    int32_t barThickness;
    int32_t barInset;
    int32_t gap;
};
void MFS_Fraction_GetMetrics(MFS_FractionMetrics* out);

// ---- Brackets, root sign and overbar (mfs_bracket.cpp) ----

Bool MFS_Bracket_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context);
void MFS_Bracket_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context);
void MFS_Bracket_Walk(MFS_NodeStruct* n, MFS_WalkState* state);
// Handles the own position at token index position (0 opening, 1 closing).
void MFS_Bracket_WalkToken(MFS_NodeStruct* n, MFS_WalkState* state, int32_t ownIndex, int32_t position);
int32_t MFS_Bracket_HitTest(MFS_NodeStruct** node, MFS_RenderingContext* context, INT_Point point, Bool* after);
int32_t MFS_Bracket_ChildTokenOffset(MFS_NodeStruct* n, MFS_NodeStruct* child);
void MFS_Bracket_RecountTokens(MFS_NodeStruct* n);
int32_t MFS_Bracket_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options);
Bool MFS_Bracket_Copy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode);
Bool MFS_Bracket_EdgeAscent(MFS_NodeStruct* n, Bool leftEdge, int32_t* verticalOffset, int32_t* ascent);

// A new box of the kind (2..6, 18) holding one "?" slot, which all three
// outputs receive; null (and null outputs) when out of memory.
MFS_NodeStruct* MFS_Bracket_NewEmpty(uint32_t kind, MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                     MFS_NodeStruct** caretSlot);
MFS_NodeStruct* MFS_Paren_NewEmpty(MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                   MFS_NodeStruct** caretSlot);
MFS_NodeStruct* MFS_SquareBracket_NewEmpty(MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                           MFS_NodeStruct** caretSlot);
MFS_NodeStruct* MFS_Brace_NewEmpty(MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                   MFS_NodeStruct** caretSlot);
MFS_NodeStruct* MFS_Bars_NewEmpty(MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                  MFS_NodeStruct** caretSlot);
MFS_NodeStruct* MFS_Root_NewEmpty(MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                  MFS_NodeStruct** caretSlot);
MFS_NodeStruct* MFS_Overbar_NewEmpty(MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                     MFS_NodeStruct** caretSlot);

// ---- Fraction (mfs_fraction.cpp) ----

Bool MFS_Fraction_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context);
void MFS_Fraction_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context);
void MFS_Fraction_Walk(MFS_NodeStruct* n, MFS_WalkState* state);
// ownIndex 0 before the numerator, 1 between the parts, 2 after the denominator.
void MFS_Fraction_WalkToken(MFS_NodeStruct* n, MFS_WalkState* state, int32_t ownIndex, int32_t position);
int32_t MFS_Fraction_HitTest(MFS_NodeStruct** node, MFS_RenderingContext* context, INT_Point point, Bool* after);
int32_t MFS_Fraction_ChildTokenOffset(MFS_NodeStruct* n, MFS_NodeStruct* child);
void MFS_Fraction_RecountTokens(MFS_NodeStruct* n);
int32_t MFS_Fraction_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options);
MFS_NodeStruct* MFS_Fraction_Reintegrate(MFS_NodeStruct* n, const MFS_Style* runningStyle);
// A new fraction with two "?" slots: first and caret the numerator, second
// the denominator.
MFS_NodeStruct* MFS_Fraction_NewEmpty(MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                      MFS_NodeStruct** caretSlot);

// ---- Superscript and subscript (mfs_script.cpp) ----

Bool MFS_Script_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context);
void MFS_Script_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context);
void MFS_Script_Walk(MFS_NodeStruct* n, MFS_WalkState* state);
// ownIndex 0 between base and script, 1 after the script.
void MFS_Script_WalkToken(MFS_NodeStruct* n, MFS_WalkState* state, int32_t ownIndex, int32_t position);
int32_t MFS_Script_HitTest(MFS_NodeStruct** node, MFS_RenderingContext* context, INT_Point point, Bool* after);
int32_t MFS_Script_ChildTokenOffset(MFS_NodeStruct* n, MFS_NodeStruct* child);
// The script (second child) is drawn one reduction level smaller.
void MFS_Script_ChildStyle(MFS_NodeStruct* n, MFS_NodeStruct* child, const MFS_Style* savedRunningStyle,
                           MFS_Style* out);
MFS_NodeStruct* MFS_Script_Reintegrate(MFS_NodeStruct* n, const MFS_Style* runningStyle);
Bool MFS_Script_EdgeAscent(MFS_NodeStruct* n, Bool leftEdge, int32_t* verticalOffset, int32_t* ascent);
void MFS_Script_RecountTokens(MFS_NodeStruct* n);
int32_t MFS_Superscript_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options);
int32_t MFS_Subscript_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options);
Bool MFS_Script_NeedsParentheses(MFS_NodeStruct* n);
// A new script node of the kind (10, 12) with two "?" slots: first and
// caret the base, second the script.
MFS_NodeStruct* MFS_Script_NewEmpty(uint32_t kind, MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                    MFS_NodeStruct** caretSlot);
MFS_NodeStruct* MFS_Superscript_NewEmpty(MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                         MFS_NodeStruct** caretSlot);
MFS_NodeStruct* MFS_Subscript_NewEmpty(MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                       MFS_NodeStruct** caretSlot);

// ---- Shared by the formula boxes ----

// True: the children of a formula box are parts of a formula.
Bool MFS_FormulaBox_IsFormulaBox(MFS_NodeStruct* n, MFS_NodeStruct* child);
// False: a box used as an operand needs no parentheses.
Bool MFS_FormulaBox_NeverNeedsParentheses(MFS_NodeStruct* n);
// The child at index 0 or 1, null when the box has fewer children.
MFS_NodeStruct* MFS_FormulaBox_Part(const MFS_NodeStruct* n, int32_t index);
// Draws each child at its place (skipping those the clip misses).
void MFS_FormulaBox_DrawChildren(MFS_NodeStruct* n, MFS_DrawingContext* context);
// The formula-box walk of every box kind (slot 5): own positions and
// children in token order, the own positions handed to the kind's token
// procedure.
void MFS_FormulaBox_Walk(MFS_NodeStruct* n, MFS_WalkState* state);
// What every box does at its own positions, besides the kind's own
// selection filling (mode 0): the word, the caret, split, insertion, the
// split-line parts and the range style.  A split of the line at the
// position makes the child before it a two-row stack with alignment.
void MFS_FormulaBox_OwnToken(MFS_NodeStruct* n, MFS_WalkState* state, int32_t ownIndex, int32_t position,
                             uint32_t alignment);
// Fills a rectangle relative to the walk's origin with the selection colour.
void MFS_FormulaBox_FillSelection(MFS_WalkState* state, int32_t left, int32_t top, int32_t right, int32_t bottom);
// A child's edge query through its slot 0 (not text-like without one).
Bool MFS_FormulaBox_ChildEdgeAscent(MFS_NodeStruct* child, Bool leftEdge, int32_t* verticalOffset, int32_t* ascent);
// The bytes of s (UTF-8) written at *cursor, which advances; with a null
// cursor only counted.
int32_t MFS_FormulaBox_WriteText(uint8_t** cursor, const char* s);
// A child's plain text through its slot 13 (0 bytes without one).
int32_t MFS_FormulaBox_ChildPlainText(MFS_NodeStruct* child, uint8_t** cursor, const MFS_WriteOptions* options);
// Stores m in n's metrics when it differs (MFS_MetricsDiffer); the native
// ascent is always taken.  True when the metrics changed.
Bool MFS_FormulaBox_StoreMetrics(MFS_NodeStruct* n, const MFS_NodeMetrics* m);
// A new box of the kind with two "?" slots, the caret in the first; null
// (the outputs null) when memory runs out.
MFS_NodeStruct* MFS_FormulaBox_NewTwoSlots(uint32_t kind, MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                           MFS_NodeStruct** caretSlot);
// The graphics context of a measuring or drawing pass.
GCtx* MFS_FormulaBox_Context(const MFS_MeasuringContext* m, Bool measuring);

// ======================================================================================
// Rows, vertical stacks and style nodes (mfs_row.cpp, mfs_vstack.cpp, mfs_stylenode.cpp)
// ======================================================================================
//
// The three structural kinds.  A row (0) lays its children side by side on
// a common baseline; a style node (9) draws its one child in its style; a
// vertical stack (1) stacks rows, aligns them and can wrap them to a width:
//
//     stack --firstChild--> row 0 --> row 1 --> row 2        rows
//                           [0]       [1]       [2]          breakRecords
//     breakRecords[i] separates row i from row i + 1 (the last entry is 0):
//     0 a hard break, 1 a soft break that removed nothing, else the
//     character the wrapping removed there (a space, 32).  While wrapWidth
//     is not 0 the records are kept one per row (breakCount = rows).
//
// Tokens: a row spans its children's tokens, a style node its child's, a
// stack its rows' plus one boundary token between each two rows.
//
// Reintegration keeps trees in normal form: no row directly in a row, no
// stack in a row or a stack, adjacent texts merged, equal adjacent styles
// merged, common styles hoisted over their container.

// Registers the row, vertical stack and style node rows of the kind table
// and installs the stack's wrapping in the tree core's services.
void MFS_RegisterRowKinds();

// The rows of the stack and style kinds (called by MFS_RegisterRowKinds).
void MFS_RegisterStackKind();
void MFS_RegisterStyleNodeKind();

// ---- Container procedures (shared with other kinds) ----------------------------------

// Draws each child at the context origin plus its originInParent, skipping
// children whose boxes miss the clip.
void MFS_Container_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context);
// The tokens of the children before child, plus n's own start in its root.
int32_t MFS_Container_ChildTokenOffset(MFS_NodeStruct* n, MFS_NodeStruct* child);
// The sum of the children's plain text (slot 13), in order.
int32_t MFS_Container_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options);
// Makes a node of the kind under parent and reads child elements while the
// next character is '<'; a warning (1) from a child is kept, a failure (2 or
// more) disposes the node (out null) and is answered.
uint32_t MFS_Container_Parse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream);
// True when any child needs parentheses.
Bool MFS_Container_NeedsParentheses(MFS_NodeStruct* n);
// numTokens = the sum of the children's.
void MFS_Container_RecountTokens(MFS_NodeStruct* n);
// The left edge of the first child, or the right edge of the last one (its
// originInParent.y added to the offset).  A childless node, or a child
// without slot 0, is not text-like; the ascent is then its native ascent.
Bool MFS_Container_EdgeAscent(MFS_NodeStruct* n, Bool leftEdge, int32_t* verticalOffset, int32_t* ascent);

// When every child is a style node or an empty node, at least one is a style
// node and all style nodes carry equal styles: a new style node with that
// style takes n's place with n as its child (the child style nodes
// unwrapped) and is answered, asking for reintegration.  Otherwise (and when
// out of memory) n.
MFS_NodeStruct* MFS_HoistCommonStyle(MFS_NodeStruct* n);

// ---- Row -----------------------------------------------------------------------------

Bool MFS_Row_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context);
int32_t MFS_Row_HitTest(MFS_NodeStruct** node, MFS_RenderingContext* context, INT_Point point, Bool* after);
MFS_NodeStruct* MFS_Row_Reintegrate(MFS_NodeStruct* n, const MFS_Style* runningStyle);
Bool MFS_Row_BreakLine(MFS_NodeStruct* n, MFS_LineBreakState* state);
void MFS_Row_Walk(MFS_NodeStruct* n, MFS_WalkState* state);

// The line-start tree becomes a new row of copies of the children before
// child followed by the old line-start tree; when child has a next sibling,
// the rest tree becomes a new row of the old rest tree followed by copies of
// the children after child.  False when out of memory (both trees as they
// were).
Bool MFS_Row_SplitAtChild(MFS_NodeStruct* row, MFS_NodeStruct* child, MFS_NodeStruct** lineStart,
                          MFS_NodeStruct** rest);

// ---- Style node ----------------------------------------------------------------------

// The node's style becomes style over it (MFS_Style_Inherit); marks it dirty.
void MFS_StyleNode_ApplyStyle(MFS_NodeStruct* node, const MFS_Style* style);
// Sets one attribute (0..10) of a style node's style; dirty when it changes.
// Another index, or a node that is no style node, changes nothing.
void MFS_SetStyleAttribute(MFS_NodeStruct* node, uint32_t attribute, int16_t value);
// Wraps the left tree (with left) and the right tree (with right) each in a
// new copy of the style node; null trees stay null.  False when out of
// memory, both trees untouched.
Bool MFS_StyleNode_WrapParts(MFS_NodeStruct* node, Bool left, Bool right, MFS_NodeStruct** leftTree,
                             MFS_NodeStruct** rightTree);
// A new empty node whose refCon is kMFSTypingStyleMarker (-3): it stands where
// line breaking removed a space at a line's start or end, and a style node
// over it survives reintegration.
MFS_NodeStruct* MFS_NewTypingStyleMarker();

// ---- Vertical stack --------------------------------------------------------------------

// The stack at the top of the tree, below style nodes; null when none.
MFS_VStackNode* MFS_VStack_TopStack(MFS_NodeStruct* tree);

void MFS_VStack_SetAlignment(MFS_NodeStruct* stack, uint32_t alignment);
// The last step of splitting a line at the caret: a new stack with the
// alignment takes the tree's place with the walk's left and right parts as
// its two rows (a copy of the tree and an empty node when the walk left
// none).  False when out of memory (tree and parts untouched).
Bool MFS_VStack_Wrap(MFS_NodeStruct** tree, MFS_WalkState* state, uint32_t alignment);
// Ends wrapping of the top stack: each soft boundary joins its two rows with
// the removed character put back; then the tree is reintegrated.
void MFS_VStack_JoinWrappedRows(MFS_NodeStruct** tree);
// Replaces a stack by a row of copies of its rows, each soft boundary's
// character put back between them.  False when out of memory (unchanged).
Bool MFS_VStack_FlattenToRow(MFS_NodeStruct** stack);
// Turns wrapping of all stacks on or off; answers the previous value.
Bool MFS_SetWrappingEnabled(Bool on);

// Wraps the stack's rows to its wrapWidth (run by its measure).
void MFS_VStack_WrapRows(MFS_VStackNode* stack, MFS_MeasuringContext* context);
// Breaks row at width (slot 17 inside a recovery frame); after a break both
// parts are reintegrated in the context style and true is answered; else
// (no break, out of memory) both outputs are null.
Bool MFS_BreakRowAtWidth(MFS_NodeStruct* row, int32_t width, Bool latestBreak, const MFS_MeasuringContext* context,
                         MFS_NodeStruct** lineStart, MFS_NodeStruct** rest, UniChar* removedChar);

Bool MFS_VStack_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context);
void MFS_VStack_Walk(MFS_NodeStruct* n, MFS_WalkState* state);
int32_t MFS_VStack_HitTest(MFS_NodeStruct** node, MFS_RenderingContext* context, INT_Point point, Bool* after);
MFS_NodeStruct* MFS_VStack_Reintegrate(MFS_NodeStruct* n, const MFS_Style* runningStyle);
// The rows' plain text joined: a soft boundary's character (256 and above
// as a space), else a carriage return, or a space with singleLine.
int32_t MFS_VStack_PlainTextLines(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options,
                                  Bool singleLine);

// The break record after row i (0 past the end or without records).
uint16_t MFS_VStack_BreakRecord(const MFS_VStackNode* stack, uint32_t row);
// Number of rows.
int32_t MFS_VStack_RowCount(const MFS_NodeStruct* stack);

// Markup.  A style node reads letter-value pairs of "P#WSUOTRGL+" (another
// letter is skipped with its number; the font through the context's font
// map) and then its one child element; it writes its set attributes in index
// order.  A stack reads its alignment letter (L, C, R; any other letter
// gives centred and the warning 1), its rows and its break-record elements
// "<F1 n x x width x c x rowdigits x [nested] >"; it writes its letter.
// Break records come from documents and the pasteboard: every count is
// checked against the end of the source, and bits for rows the stack does
// not have are ignored.
uint32_t MFS_StyleNode_Parse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream);
int32_t MFS_StyleNode_WriteAttributes(MFS_NodeStruct* n, MFS_TemplateStream* stream);
uint32_t MFS_VStack_Parse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream);
int32_t MFS_VStack_WriteAttributes(MFS_NodeStruct* n, MFS_TemplateStream* stream);
