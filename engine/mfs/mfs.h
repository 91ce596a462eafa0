// Formula text: the tree of formula nodes in which labels, values, captions
// and descriptions are held; their text styles are in mfs_style.h, and the
// node kinds' own fields and procedures in the folder's private header,
// mfs_kinds.h.
//
// Every text the engine shows is a tree of nodes of 19 kinds.  A node is a
// common header followed by its kind's own fields; the header's three
// records are the node's place in the tree (s), its position in the parent
// (p) and its measured box (m):
//
//     MFS_NodeStruct                         kind fields (per kind row's
//     +-------------+-------+------------+   nodeSize, e.g. MFS_TextNode)
//     | s: generic  | p:    | m: metrics | ...
//     +-------------+-------+------------+
//
//          parent <------------------+
//            |  firstChild           | parent
//            v                       |
//          child 0 --nextSibling--> child 1 --> ... --> null
//
// What a kind does (measure, draw, walk, reintegrate, copy, ...) is one row
// of procedures in the node-kind table.  The table's tags, flags and sizes
// are fixed here; each kind's module fills the procedure slots of its row by
// registration (MFS_RegisterNodeKind) when the engine starts.  A slot left
// null means the kind has no such procedure.
//
// The box of a node is (origin.x, origin.y - pixelEffectiveAscent) to
// (origin.x + nativePixelWidth, origin.y + pixelDescent), the origin being
// the node's baseline origin.  Caret positions are token indexes
// 0..numTokens of the root; a node covers the half-open token range that
// starts at the sum of numTokens of the nodes before it in document order.
//
// Ownership: a parent owns its children; a root belongs to whoever made it
// and ends with MFS_DisposeNode.  Reintegration, wrapping and token edits
// may replace a root, so owners keep their root by reference.
//
// Walks that can fail or end early run inside recovery frames: a frame is
// entered with MFS_RunRecoveryFrame, and a kind procedure deep inside the
// walk leaves it with MFS_JumpToFrame.  Between the two nothing may hold a
// resource that the jump would leak: partial results live in the walk or
// line-break state, and the frame's owner disposes them.
#pragma once

#include "engine/base/types.h"
#include "engine/mfs/mfs_style.h"

struct MFS_NodeStruct;

// ======================================================================================
// The formula tree
// ======================================================================================

// ---- Node kinds -------------------------------------------------------------------------

enum MFS_NodeTypes : uint32_t {
    kMFSRow = 0,              // H
    kMFSVStack = 1,           // V
    kMFSParentheses = 2,      // (
    kMFSSquareBrackets = 3,   // [
    kMFSBraces = 4,           // {
    kMFSVerticalBars = 5,     // |
    kMFSRootSign = 6,         // R
    kMFSText = 7,             // T
    kMFSFraction = 8,         // /
    kMFSStyleNode = 9,        // S
    kMFSSuperscript = 10,     // +
    kMFSSymbol = 11,          // !
    kMFSSubscript = 12,       // -
    kMFSEmpty = 13,           // 0
    kMFSPlaceholder = 14,     // %  markup only, never a node
    kMFSChoice = 15,          // ?
    kMFSSkippedMarkup = 16,   // F
    kMFSClientBox = 17,       // 0  (written through its substitute)
    kMFSOverbar = 18,         // O
    kMFSNodeKindCount = 19,
};

enum MFS_NodeMetricState : uint32_t {
    kMFSMetricsClean = 0,
    kMFSMetricsDirty = 1,            // the node must be measured again
    kMFSMetricsDescendantDirty = 2,  // the node is clean but a descendant is not
};

// The flags word of a kind row.
enum MFS_NodeKindFlags : uint32_t {
    // The caret at the end of the node, and an insertion at the end of the
    // tree, go down to the last leaf through nodes of such kinds.
    kMFSDescendForCaret = 1u << 0,
    // A word selection extends across adjacent leaves of such kinds.
    kMFSWordRunMember = 1u << 1,
    // The node only groups its children inline: the last node of a subtree
    // is found by descending through the last children of such nodes.
    kMFSInlineGroup = 1u << 2,
};

// ---- The node record --------------------------------------------------------------------

struct MFS_NodeGenericState {
    uint32_t type;  // MFS_NodeTypes, the row of the kind table
    MFS_NodeStruct* firstChild;
    MFS_NodeStruct* nextSibling;
    void* clientRefCon;      // the creator's value; node copies keep it
    uint32_t metricsStatus;  // MFS_NodeMetricState
    int32_t numChildrenAtLastMetricsRecalculation;
    MFS_NodeStruct* parent;  // null for a root
    Bool needsReintegration;  // the node or a descendant must be reintegrated
};

struct MFS_NodeParentData {
    INT_Point originInParent;  // baseline origin in the parent's coordinates, set by its layout
};

// Pixels throughout.
struct MFS_NodeMetrics {
    int32_t nativePixelWidth;            // advance width
    int32_t extraPixelWidthIfRightmost;  // overhang added when the node ends a line
    int32_t pixelNativeAscent;           // ascent of the node's own font or content (caret, baselines)
    int32_t pixelEffectiveAscent;        // ascent of the whole box
    int32_t pixelDescent;                // extent below the baseline
    int32_t numTokens;                   // caret steps the node spans
};

struct MFS_NodeStruct {
    MFS_NodeGenericState s;
    MFS_NodeParentData p;
    MFS_NodeMetrics m;
};

// ---- Contexts -------------------------------------------------------------------------
//
// Measuring and drawing pass a private copy of the caller's context down the
// tree; a node that imposes a style changes runningStyle for its children
// and restores it afterwards.

struct MFS_MeasuringContext {
    void* MfsOS_Ptr;        // the typesetting back end's drawing target
    MFS_Style runningStyle;  // attribute 1 point size, 7..9 colour, 10 reduction level
};

struct MFS_RenderingContext {
    MFS_MeasuringContext m;
    INT_Point origin;  // baseline origin of the node being drawn
    float opacity;
};

// What a kind's draw procedure receives: the rendering context and the clip
// rectangle, if any.  Containers skip children whose boxes miss the clip.
struct MFS_DrawingContext {
    MFS_RenderingContext r;
    Bool hasClip;
    INT_Rect clip;
};

// ---- Recovery frames ------------------------------------------------------------------

enum MFS_FrameOutcome : uint32_t {
    kMFSFrameFinished = 0,  // the body returned normally
    kMFSFrameDone = 1,      // a procedure ended the walk early: its job was done
    kMFSFrameFailed = 2,    // a procedure gave up (out of memory)
};

struct MFS_RecoveryFrame {
    Bool armed;  // true while MFS_RunRecoveryFrame runs the body
};

// Runs body(data) inside the frame and answers how it ended.  Frames nest;
// a jump reaches the frame it names, unwinding the frames inside it.
uint32_t MFS_RunRecoveryFrame(MFS_RecoveryFrame* frame, void (*body)(void* data), void* data);

// Leaves the armed frame with the outcome (kMFSFrameDone or
// kMFSFrameFailed).  A jump to a frame that is not armed is a programming
// error and stops the program.
[[noreturn]] void MFS_JumpToFrame(MFS_RecoveryFrame* frame, uint32_t outcome);

// ---- Walk and line-break states -------------------------------------------------------

enum MFS_WalkMode : uint32_t {
    kMFSWalkDrawSelection = 0,
    kMFSWalkWordRange = 1,
    kMFSWalkCaretLine = 2,
    kMFSWalkSplitAtIndex = 3,
    kMFSWalkApplyStyle = 4,
    kMFSWalkSetAlignment = 5,
    kMFSWalkCollectRange = 6,
    kMFSWalkInsert = 7,
    kMFSWalkSplitLine = 8,
    kMFSWalkRangeStyle = 9,
};

struct MFS_WalkState;
using MFS_WalkVisitProc = void (*)(MFS_NodeStruct* node, MFS_WalkState* state);

// The record handed to each kind's walk procedure (slot 5).  The common
// part comes first; the fields after `frame` are used by single modes.
struct MFS_WalkState {
    MFS_RenderingContext context;  // origin moved to each visited node
    int32_t tokenCounter;          // token index at which the visited node starts
    int32_t rangeStart;
    int32_t rangeEnd;              // equal to rangeStart for a caret
    uint32_t mode;                 // MFS_WalkMode
    MFS_WalkVisitProc visit;       // called on each child the container walk selects
    void* visitData;
    MFS_RecoveryFrame* frame;

    int32_t wordStart;             // mode 1
    int32_t wordEnd;
    Bool spaceSelectsNextWord;
    INT_Point* caretTop;           // mode 2
    INT_Point* caretBottom;
    MFS_NodeStruct* resultNode;    // modes 3 and 7: the leaf at the index
    Bool atStart;                  //   and whether the index is at its start
    MFS_NodeStruct* tree;          // mode 7 the tree inserted, mode 6 the replacement
    MFS_NodeStruct* holder;        // mode 6: receives the removed nodes
    MFS_NodeStruct* root;          // mode 6: the current root
    int32_t dissolvedBefore;       // mode 6: own positions of dissolved boxes before the range
    Bool wholeBox;                 // mode 0
    MFS_NodeStruct* leftPart;      // mode 8
    MFS_NodeStruct* rightPart;
    Bool failed;                   // mode 8; modes 3 and 6: an allocation failed
    Bool stopAtFirstLeaf;          // mode 9
    MFS_Style rangeStyle;          // mode 9: the style common to the leaves so far
    Bool rangeStyleStarted;        // mode 9: a leaf has been folded in
    MFS_NodeStruct* currentStack;  // mode 5: the innermost vertical stack
    uint32_t alignment;            // mode 5
    Bool alignmentSet;             // mode 5: a stack was given the alignment
};

// The record the vertical stack's wrapping hands to each kind's line-break
// procedure (slot 17).
struct MFS_LineBreakState {
    MFS_MeasuringContext m;
    int32_t remainingWidth;      // in place of the rendering context's origin
    float opacity;
    Bool latestBreak;            // ask for the latest possible break point
    MFS_RecoveryFrame* frame;
    MFS_NodeStruct* lineStart;   // the line-start tree built so far
    MFS_NodeStruct* rest;        // the rest tree built so far
    UniChar removedChar;         // the character removed at the break
    Bool colorCurrent;           // the back end's colour and font match the running style
};

// ---- Template streams ------------------------------------------------------------------
//
// The template reader's and writer's cursor and the write options belong to
// the template language; the kind table only passes them on.

struct MFS_TemplateStream;
struct MFS_WriteOptions;
struct MFS_ParseContext;

// Called for each placeholder <%name>: builds what the name stands for,
// links it under parent, and returns a parse status (2 or more fails the
// parse).  The name is nameLength units of the source (bytes, or UTF-16
// units when the context's encoding is 8).
using MFS_PlaceholderProc = uint32_t (*)(MFS_NodeStruct** out, const void* name, int32_t nameLength,
                                         MFS_NodeStruct* parent, MFS_ParseContext* context);

// The reader's context.  A caller's placeholder procedure finds its own data
// after these fields (the caller embeds the context first in a larger record).
struct MFS_ParseContext {
    MFS_PlaceholderProc placeholderProc;  // null: placeholders read as empty nodes
    void* fontMapProc;                    // maps attribute 0 of style markup
    uint32_t encoding;                    // 8 UTF-16, 2 Mac Roman, 9 UTF-8
    Bool lossy;                           // set when characters could not be converted
    uint16_t stackOptions;                // bit 0 keep wrap widths, bit 1 ignore break records
};

// Parse statuses.
enum MFS_ParseStatus : uint32_t {
    kMFSParseOK = 0,
    kMFSParseWarning = 1,
    kMFSParseOutOfMemory = 2,
    kMFSParseSyntaxError = 3,
};

// ---- The kind table ----------------------------------------------------------------------

// The 19 procedure slots, in slot order.
using MFS_EdgeAscentProc = Bool (*)(MFS_NodeStruct* n, Bool leftEdge, int32_t* verticalOffset, int32_t* ascent);
using MFS_MeasureProc = Bool (*)(MFS_NodeStruct* n, MFS_MeasuringContext* context);
using MFS_DrawProc = void (*)(MFS_NodeStruct* n, MFS_DrawingContext* context);
using MFS_InitProc = Bool (*)(MFS_NodeStruct* n);
using MFS_DisposeProc = void (*)(MFS_NodeStruct* n);
using MFS_WalkProc = void (*)(MFS_NodeStruct* n, MFS_WalkState* state);
using MFS_HitTestProc = int32_t (*)(MFS_NodeStruct** node, MFS_RenderingContext* context, INT_Point point,
                                    Bool* after);
using MFS_ChildTokenOffsetProc = int32_t (*)(MFS_NodeStruct* n, MFS_NodeStruct* child);
using MFS_ChildStyleProc = void (*)(MFS_NodeStruct* n, MFS_NodeStruct* child, const MFS_Style* savedRunningStyle,
                                    MFS_Style* out);
using MFS_ReintegrateProc = MFS_NodeStruct* (*)(MFS_NodeStruct* n, const MFS_Style* runningStyle);
using MFS_NewEmptyProc = MFS_NodeStruct* (*)(MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                             MFS_NodeStruct** caretSlot);
using MFS_ParseProc = uint32_t (*)(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent,
                                   MFS_TemplateStream* stream);
using MFS_WriteAttributesProc = int32_t (*)(MFS_NodeStruct* n, MFS_TemplateStream* stream);
using MFS_PlainTextProc = int32_t (*)(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options);
using MFS_CopyProc = Bool (*)(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode);
using MFS_NeedsParenthesesProc = Bool (*)(MFS_NodeStruct* n);
using MFS_IsFormulaBoxProc = Bool (*)(MFS_NodeStruct* n, MFS_NodeStruct* child);
using MFS_BreakLineProc = Bool (*)(MFS_NodeStruct* n, MFS_LineBreakState* state);
using MFS_RecountTokensProc = void (*)(MFS_NodeStruct* n);

struct MFS_NodeKindTable {
    uint32_t nodeSize;  // header plus the kind's fields; 0 for kind 14, never made
    uint32_t flags;     // MFS_NodeKindFlags
    MFS_EdgeAscentProc edgeAscent;              //  0 row layout: is the edge leaf text-like, its ascent
    MFS_MeasureProc measure;                    //  1 sets n's metrics and its children's origins
    MFS_DrawProc draw;                          //  2 draws n at the context origin
    MFS_InitProc init;                          //  3 0 refuses the new node
    MFS_DisposeProc dispose;                    //  4 frees the kind's own data, not the children
    MFS_WalkProc walk;                          //  5 performs the walk mode on the token range
    MFS_HitTestProc hitTest;                    //  6 token index inside the node
    MFS_ChildTokenOffsetProc childTokenOffset;  //  7 where the child starts, from the root's start
    MFS_ChildStyleProc childStyle;              //  8 the style n imposes on the child
    MFS_ReintegrateProc reintegrate;            //  9 n or its replacement
    MFS_NewEmptyProc newEmpty;                  // 10 a new node with "?" slots
    MFS_ParseProc parse;                        // 11 reads the markup after the tag
    MFS_WriteAttributesProc writeAttributes;    // 12 writes the markup after the tag
    MFS_PlainTextProc plainText;                // 13 bytes of UTF-8 plain text
    MFS_CopyProc copy;                          // 14 copies the kind's own data
    MFS_NeedsParenthesesProc needsParentheses;  // 15 parenthesise as an operand
    MFS_IsFormulaBoxProc isFormulaBox;          // 16 the children are parts of a formula
    MFS_BreakLineProc breakLine;                // 17 finds a line break
    MFS_RecountTokensProc recountTokens;        // 18 numTokens without measuring
    Bool measuresOwnChildren;                   // the vertical stack only
    char tag;                                   // markup tag letter
};

// The row of a kind; null for a type outside 0..18.
const MFS_NodeKindTable* MFS_GetNodeKind(uint32_t kind);

// The row of a node's kind (never null for a node made by MFS_NewNode).
const MFS_NodeKindTable* MFS_KindOf(const MFS_NodeStruct* n);

// Copies the 19 procedure slots of procs into the kind's row; the row's
// size, flags, tag and measuresOwnChildren stay as the table fixes them.
// False for a kind outside 0..18.
Bool MFS_RegisterNodeKind(uint32_t kind, const MFS_NodeKindTable* procs);

// Empties every procedure slot again (all rows as the table fixes them).
void MFS_ResetNodeKinds();

// Registers the procedures of every node kind (mfs_kinds.cpp, over the
// kinds' own modules); once at engine start.
void MFS_RegisterAllNodeKinds();

// ---- Services of other layers ---------------------------------------------------------
//
// The tree core calls a few procedures that live with the typesetting back
// end, the vertical stack, the choice node and the template reader.  They
// are reached through this record, which those modules fill at start-up; a
// null slot does nothing (the back-end brackets), or makes the operation
// that needs it do nothing (wrapping) or fail (templates).

struct MFS_Services {
    // The typesetting back end's brackets around measuring and drawing, and
    // its colour for the running style.
    void (*beginMeasure)(MFS_RenderingContext* context);
    void (*endMeasure)(MFS_RenderingContext* context);
    void (*setColor)(MFS_MeasuringContext* context);
    void (*beginDraw)(MFS_DrawingContext* context);
    void (*endDraw)(MFS_DrawingContext* context);
    // Fills a rectangle with the selection colour (MFS_OS_FillSelectionRect).
    void (*fillSelectionRect)(MFS_DrawingContext* context, const INT_Rect* rect);
    // While printing: true and the print scale.
    Bool (*printScale)(double* scale);
    // The vertical stack's wrapping (MFS_VStack_SetColumns, MFS_VStack_ShrinkWrapWidth).
    void (*vstackSetColumns)(MFS_NodeStruct** tree, int32_t wrapWidth, uint32_t wrapMode);
    int32_t (*vstackShrinkWrapWidth)(MFS_NodeStruct* tree, MFS_RenderingContext* context, Bool keepSingleRow);
    // MFS_Choice_CopyExpandingOverlines.
    MFS_NodeStruct* (*choiceCopyExpandingOverlines)(const MFS_NodeStruct* choice, int16_t overbarKind);
    // MFSTemplate_Parse.
    uint32_t (*templateParse)(MFS_NodeStruct** out, const void* text, MFS_ParseContext* context);
};

// Installs the services (copied); null clears them all.
void MFS_SetServices(const MFS_Services* services);
const MFS_Services* MFS_GetServices();

// ---- Creation and linking (none of these measures) ---------------------------------------

// A new node of the kind: its size from the kind row, zero-filled, clean
// links and metrics, the refCon, needsReintegration set; slot 3 may refuse
// it (the node is freed).  Appended as the parent's last child when a parent
// is given, and marked dirty.  Null when out of memory, refused, or for a
// kind that is never made (14, or outside 0..18).
MFS_NodeStruct* MFS_NewNode(uint32_t kind, MFS_NodeStruct* parent, void* clientRefCon);

// ---- Trees from text ----

// A text node holding count UTF-16 units (or bytes, each one unit), appended
// to parent when one is given; null when out of memory or count < 0.
MFS_NodeStruct* MFS_NewTextNode(const UniChar* chars, int32_t count, MFS_NodeStruct* parent);
MFS_NodeStruct* MFS_NewTextNodeFromBytes(const uint8_t* chars, int32_t count, MFS_NodeStruct* parent);

// A new text node holding "?" under parent: the empty slot of new formula boxes.
MFS_NodeStruct* MFS_NewQuestionMarkSlot(MFS_NodeStruct* parent);

// A tree from plain text in the encoding (TextEnc_ToUTF16; bytes that do
// not decode become U+FFFD).  Line breaks are CR, LF, CR LF or LF CR.
// Without a break: one text node.  With keepLines: a left-aligned vertical
// stack with one row per line, a text node each (an empty line an empty
// node, the last line always a text node).  Without keepLines: one text
// node in which each break became one space.  Null when out of memory or
// length < 0.
MFS_NodeStruct* MFS_NewFromPlainText(const uint8_t* bytes, int32_t length, Bool keepLines, int encoding);

// Links child (a root) after parent's last child and answers parent; with a
// null parent answers child.  Marks nothing dirty.
MFS_NodeStruct* MFS_AppendChild(MFS_NodeStruct* parent, MFS_NodeStruct* child);

// State 1 for n; each clean ancestor becomes 2, up to the first ancestor
// that is not clean.
void MFS_MarkDirty(MFS_NodeStruct* n);

// Marks every node of the subtree dirty, children first.
void MFS_MarkTreeDirty(MFS_NodeStruct* n);

// Sets needsReintegration on n and every ancestor.
void MFS_InvalidateLayout(MFS_NodeStruct* n);

// Puts the childless root newParent in n's place, n becoming its only child;
// marks the old parent, newParent and n dirty.
void MFS_WrapNode(MFS_NodeStruct* n, MFS_NodeStruct* newParent);

// Unlinks child from parent and links the root replacement in its place
// (null closes the gap); invalidates the parent chain's layout and marks
// the parent dirty.  Nothing happens when child is not parent's child.
void MFS_ReplaceChild(MFS_NodeStruct* parent, MFS_NodeStruct* child, MFS_NodeStruct* replacement);

// Splices n's children into its place (each marked dirty) and disposes n; a
// parentless n leaves its children as roots.
void MFS_UnwrapNode(MFS_NodeStruct* n);

// Removes n from its parent (as MFS_ReplaceChild (parent, n, null)) and frees
// the subtree, children before their parents, each through slot 4.  Null
// does nothing.
void MFS_DisposeNode(MFS_NodeStruct* n);

// ---- Layout and drawing ---------------------------------------------------------------

// The normalising pass after structural edits; style is the running style
// above n (null: the empty style).  Answers the node that now stands in n's
// place, which may be another node.
MFS_NodeStruct* MFS_Reintegrate(MFS_NodeStruct* n, const MFS_Style* style);

// Measures the tree on a copy of the context, inside the back end's
// measuring bracket.  Null does nothing.
void MFS_Measure(MFS_NodeStruct* n, const MFS_RenderingContext* context);

// Incremental measuring: only dirty paths are visited, and a node is laid
// out again only when a child's box, its child count or its own state
// changed.  Answers whether n's metrics changed.
Bool MFS_MeasureNode(MFS_NodeStruct* n, MFS_MeasuringContext* context);

// For a dirty n: recounts the tokens of dirty descendants (children first)
// through slot 18, then n's own.  metricsStatus stays as it is.
void MFS_RecountTokens(MFS_NodeStruct* n);

// True when any metric but pixelNativeAscent differs.
Bool MFS_MetricsDiffer(const MFS_NodeMetrics* a, const MFS_NodeMetrics* b);

// Measures a dirty tree, then draws it at the context origin inside the
// back end's drawing bracket; nothing when a clip rectangle is given and
// the tree's box misses it.
void MFS_Draw(MFS_NodeStruct* n, const MFS_RenderingContext* context, const INT_Rect* clip);

// Whether a node's box with its origin at origin meets the drawing
// context's clip (always true without a clip).
Bool MFS_BoxMeetsClip(const MFS_NodeStruct* n, INT_Point origin, const MFS_DrawingContext* context);

// Measures the whole tree again with growing reduction levels (attribute 10
// of the context's running style, raised in place) until width + overhang
// <= maxWidth and ascent + descent <= maxHeight; at most maxSteps + 1
// measurements.  False when it never fits, or at once for negative steps.
Bool MFS_ShrinkToFit(MFS_NodeStruct* n, MFS_RenderingContext* context, int32_t maxWidth, int32_t maxHeight,
                     int32_t maxSteps);

// Measures when dirty and sets the context origin so that the tree's box is
// centred in rect (integer halves, from the rectangle's top-left corner).
void MFS_CenterInRect(MFS_NodeStruct* n, MFS_RenderingContext* context, const INT_Rect* rect);

// n's box in the coordinates of its root (the origins in parents summed up
// to the root); false (out untouched) when n is null, dirty or below a
// dirty node.
Bool MFS_GetNodeBoundsInRoot(const MFS_NodeStruct* n, INT_Rect* out);

// The effective point size of a style: 0 when it sets no size (no size, no
// reduction, not printing); else the size (12 when unset), scaled by 0.8 for
// reduced sizes of 18 or more, by the print scale while printing and by 0.86
// per reduction level, rounded, at least 2.
int32_t MFS_Style_GetPointSize(const MFS_Style* style);

// The same with the printing state given.
int32_t MFS_Style_GetPointSizePrinting(const MFS_Style* style, Bool printing, double printScale);

// ---- Copies and wrapping -------------------------------------------------------------

// A new node of n's kind and refCon whose kind data slot 14 copies; no
// children.  Null on failure.
MFS_NodeStruct* MFS_CopyNode(const MFS_NodeStruct* n);

// A deep copy; null when any copy fails (the partial copy is disposed).
MFS_NodeStruct* MFS_CopyTree(const MFS_NodeStruct* n);
MFS_NodeStruct* MFS_CopyTreeOrNull(const MFS_NodeStruct* n);

// MFS_CopyTree with a status: 0, or 2 (kMFSParseOutOfMemory) when out of
// memory (out null).  A null n copies to null with status 0.
uint32_t MFS_CopyTreeStatus(const MFS_NodeStruct* n, MFS_NodeStruct** out);

// A deep copy in which overbar styling becomes overbar nodes (kind 18)
// around texts and symbols; overbarKind is the overbar value in force above
// n (1 or 0 for none).
MFS_NodeStruct* MFS_CopyExpandingOverlines(const MFS_NodeStruct* n, int16_t overbarKind);

// Slot 15 of n; false without one.
Bool MFS_NeedsParentheses(MFS_NodeStruct* n);

// Wraps the tree into rows no wider than width (0 counts as 1) in a wrapping
// vertical stack; the root may be replaced.
void MFS_WrapToWidth(MFS_NodeStruct** root, MFS_RenderingContext* context, int32_t width);

// MFS_WrapToWidth at the width that gives the text an aspect of about k : 1
// (k = 5 below 401 tokens, else 4).
void MFS_WrapBalanced(MFS_NodeStruct** root, MFS_RenderingContext* context);

// The width MFS_WrapBalanced wraps a measured tree to.
int32_t MFS_BalancedWidth(const MFS_NodeStruct* n);

// ---- Templates with subtree arguments ------------------------------------------------

// The reader's context for MFSTemplate_ParseWithTrees: <%A>, <%B>, ... take
// trees[0], trees[1], ... each at most once.
struct MFS_TreeArgumentContext {
    MFS_ParseContext base;
    MFS_NodeStruct** trees;
    int32_t count;
};

// The placeholder procedure of MFS_TreeArgumentContext: a one-character name
// c with 'A' <= c < 'A' + count appends tree c - 'A' under parent and clears
// its slot; a used or missing tree gives a new empty node instead; any other
// name is a syntax error (3).
uint32_t MFSTemplate_TreeArgumentProc(MFS_NodeStruct** out, const void* name, int32_t nameLength,
                                      MFS_NodeStruct* parent, MFS_ParseContext* context);

// Parses text (UTF-16 when encoding is 8, else bytes) with the trees as
// arguments; null on a failed parse (the partial tree is disposed).  Every
// tree left in the array is disposed and its slot cleared, whatever the
// outcome: the array's trees are the callee's from the call on.
MFS_NodeStruct* MFSTemplate_ParseWithTrees(const void* text, uint32_t encoding, MFS_NodeStruct** trees,
                                           int32_t count);

// ---- Choices and vertical stacks ---------------------------------------------------------
//
// What the object kinds use of the choice node (kind 15) and the vertical
// stack (kind 1): the alternatives of references and pegged text, and the
// column width of captions.  The kinds' own fields are private to this
// folder (mfs_kinds.h).

struct MFS_VStackNode;

// Adds the root tree as the last alternative (the choice owns it from then
// on) and answers the new count; 0 when out of memory or tree is null or
// has a parent (the tree then stays the caller's).
uint32_t MFS_Choice_AddAlternative(MFS_NodeStruct* n, MFS_NodeStruct* tree);

// Shows alternative index (1-based, 0 none); marks dirty when it changes.
// An index beyond the alternatives shows none until that many exist.
void MFS_Choice_Select(MFS_NodeStruct* n, uint32_t index);

// The shown alternative and its index; null (index 0) when none is shown.
MFS_NodeStruct* MFS_Choice_GetSelected(const MFS_NodeStruct* n, uint32_t* index);
uint32_t MFS_Choice_GetCount(const MFS_NodeStruct* n);

// Disposes alternative index (1-based) and closes the gap; a selection is
// cleared and the node marked dirty.  An index outside 1..count does nothing.
void MFS_Choice_RemoveAlternative(MFS_NodeStruct* n, uint32_t index);

// Starts (width > 0, or -1 to follow the content), changes or ends (0)
// wrapping of the stack at the top of the tree; without one, the tree
// becomes the only row of a new stack that becomes the root.
void MFS_VStack_SetColumns(MFS_NodeStruct** tree, int32_t wrapWidth, uint32_t wrapMode);
// Without a stack at the top: width 0, one row, no stack, alignment 0.
// Any output may be null.
void MFS_VStack_GetInfo(MFS_NodeStruct* tree, int32_t* wrapWidth, int32_t* rows, MFS_VStackNode** stack,
                        uint32_t* alignment);
// Narrows the wrap width to the widest row + 1 (or ends wrapping of a single
// row with keepSingleRow) and answers how far the box must move right to
// keep the text in place: 0 left aligned, the narrowing when right aligned,
// half of it when centred.
int32_t MFS_VStack_ShrinkWrapWidth(MFS_NodeStruct* tree, MFS_RenderingContext* context, Bool keepSingleRow);

// ======================================================================================
// Walks, carets and token editing
// ======================================================================================
//
// Operations on caret positions go down the tree over a token range: each
// kind's walk procedure (slot 5) does what the walk's mode asks, and a
// container passes the walk on to the children the range reaches.  The
// index equal to the root's numTokens reaches no leaf; the operations below
// go to the last leaf for it.

// ---- The walk protocol ------------------------------------------------------------------

// The default visitor: calls the node's slot 5.
void MFS_WalkChild(MFS_NodeStruct* node, MFS_WalkState* state);

// The default container walk: visits, in order, each child whose token range
// [c, c + n) has c + n > rangeStart and c + (1 if the range is not empty)
// <= rangeEnd, stopping at the first child that fails the second test; the
// state's origin moves to the child and tokenCounter to c for the visit.
// So a caret on the boundary of two children reaches the one that starts
// there.
void MFS_Container_Walk(MFS_NodeStruct* n, MFS_WalkState* state);

// A walk state for a walk of the root in mode over [start, end], with the
// default visitor, starting at the context's origin.
void MFS_InitWalkState(MFS_WalkState* state, const MFS_RenderingContext* context, uint32_t mode, int32_t start,
                       int32_t end);

// ---- Finding nodes --------------------------------------------------------------------

// The last leaf reached through kinds that descend for the caret, adding
// each level's originInParent to origin when one is given.
MFS_NodeStruct* MFS_LastLeaf(MFS_NodeStruct* n, INT_Point* origin);

// n, or the node reached through last children while the kind is an inline group.
MFS_NodeStruct* MFS_LastInlineNode(MFS_NodeStruct* n);

// The child whose token range contains index, n starting at token start; null when none does.
MFS_NodeStruct* MFS_ChildAtTokenIndex(MFS_NodeStruct* n, int32_t start, int32_t index);

// Where n starts in its root's tokens: its parent's slot 7, 0 for a root.
int32_t MFS_NodeTokenStart(MFS_NodeStruct* n);

// ---- Geometry of carets and hits ---------------------------------------------------------

// The node hit at point (sketch pixels; the root drawn at the context
// origin), with the token index in the root and whether the point lies in
// the right half of what was hit.  The point is first clamped into the
// root's box; a dirty root is measured.
MFS_NodeStruct* MFS_HitTest(MFS_NodeStruct* root, const MFS_RenderingContext* context, INT_Point point,
                            int32_t* index, Bool* after);

// The deepest node whose box contains the point, the root at rootOrigin; null when none.
MFS_NodeStruct* MFS_NodeAtPoint(MFS_NodeStruct* root, INT_Point rootOrigin, INT_Point point);

// The caret's top and bottom points at the token index.
void MFS_GetCaretLine(MFS_NodeStruct* root, const MFS_RenderingContext* context, int32_t index, INT_Point* top,
                      INT_Point* bottom);

// Fills the selection [start, end]; with wholeBox, a node wholly inside is
// filled as its box.
void MFS_DrawSelection(MFS_NodeStruct* n, const MFS_RenderingContext* context, int32_t start, int32_t end,
                       Bool wholeBox);

// ---- Editing by token index (the root may be replaced) -----------------------------------

// Makes a node boundary fall at index; answers the token offset of the leaf
// at it (its end unless the index is at its start) with the leaf and the
// flag.  When the text at the index could not be cut for want of memory,
// the leaf comes back null (the offset is that of the last leaf's end).
int32_t MFS_SplitAtIndex(MFS_NodeStruct** root, int32_t index, const MFS_RenderingContext* context,
                         MFS_NodeStruct** leaf, Bool* atStart);

// Inserts the root tree at *index; true when it was placed, and *index then
// follows it.  On failure the tree is disposed.  With measure, the tree is
// reintegrated in the context's style and measured; without, only its
// tokens are recounted (context may then be null).
Bool MFS_InsertTree(MFS_NodeStruct** root, int32_t* index, const MFS_RenderingContext* context, MFS_NodeStruct* tree,
                    Bool measure);
Bool MFS_InsertTreeMeasured(MFS_NodeStruct** root, int32_t* index, const MFS_RenderingContext* context,
                            MFS_NodeStruct* tree);

// Wraps the leaf in a new row with the tree before or after it; false (and
// nothing changed) when out of memory.
Bool MFS_InsertAtLeaf(MFS_NodeStruct* tree, MFS_NodeStruct* leaf, Bool before);

// As MFS_InsertAtLeaf, but at the start of a leaf the tree goes after the
// previous leaf instead when that one ends where the leaf starts.
Bool MFS_InsertBesideLeaf(MFS_NodeStruct* tree, MFS_NodeStruct* leaf, Bool atStart);

// The mode-8 parts of a node not split inside: a copy of it and a new
// empty node, the copy on the left when copyOnLeft.  False when out of
// memory (the state's parts untouched).
Bool MFS_SplitWholeNode(MFS_NodeStruct* node, MFS_WalkState* state, Bool copyOnLeft);

// A row holding one empty node, under parent; null when out of memory.
MFS_NodeStruct* MFS_NewEmptyRow(MFS_NodeStruct* parent);

// A style node carrying style, under parent, holding such a row; answers the
// row and the style node.
MFS_NodeStruct* MFS_NewStyledEmptyRow(MFS_NodeStruct* parent, const MFS_Style* style, MFS_NodeStruct** styleNode);

// Replaces the token range [*start, *end] by the root tree replacement (or
// by nothing): both bounds are first made node boundaries, then every node
// wholly inside the range is moved out, the first one's place taken by the
// replacement and every later one's by an empty node; formula boxes whose
// structural position lies in the range dissolve.  With an empty range the
// replacement is inserted at *end.  Afterwards *start and *end are both the
// caret where the range began, in [0, root numTokens].  With removed, the
// removed content comes back (reintegrated) under a style node carrying the
// context's running style when that style is not empty; a range that held
// nothing gives an empty node.  The replacement is the callee's from the
// call on: placed, or disposed on failure.
//
// The replacement is done as asked or not at all: a non-empty range is
// replaced in the tree while a copy of it is kept, and when any allocation
// of the edit fails (a bound that cannot be cut, a box that cannot
// dissolve, rows that cannot be joined, the removed material that cannot
// be kept with its structure and styles, the replacement that cannot be
// placed) the copy takes the tree's place and the answer is false.  A
// false answer therefore leaves the tree reading as it did (new nodes,
// the old ones disposed), nothing removed and the replacement disposed;
// for an empty range it may leave only the bound's text cut in two.  The
// bounds are set only on success.  The tree is left for the caller's
// reintegration.
Bool MFS_ReplaceRange(MFS_NodeStruct** root, int32_t* start, int32_t* end, const MFS_RenderingContext* context,
                      MFS_NodeStruct* replacement, MFS_NodeStruct** removed);

// The mode-6 visitor: a node wholly inside the walk's range is unlinked
// into state->holder, its place taken by state->tree (which is then
// consumed) or a new empty node; a root wholly inside becomes state->root's
// replacement.  Other nodes pass the walk on to their kind.  Every kind's
// mode 6 sets state->failed when an allocation fails.
void MFS_CollectRangeVisit(MFS_NodeStruct* node, MFS_WalkState* state);

// Splits the line at the token index: the tree becomes a vertical stack
// whose rows are the parts before and after the index (or a row of a stack
// is split in place), then it is reintegrated in the context style and
// measured.  Splitting inside a child of a formula box is refused unless
// splitInBoxes.  False when refused or out of memory, the tree untouched.
Bool MFS_SplitAtCaret(MFS_NodeStruct** root, int32_t index, const MFS_RenderingContext* context, Bool splitInBoxes);

// ---- Styles and alignment of ranges --------------------------------------------------------

// The style common to the leaves of [start, end] (every attribute the leaves
// differ in cleared; the colour only when all three channels are common);
// with stopAtFirst, the style of the first leaf.
void MFS_GetRangeStyle(MFS_NodeStruct** root, const MFS_RenderingContext* context, int32_t start, int32_t end,
                       Bool stopAtFirst, MFS_Style* out);

// Folds a leaf's running style into the walk's range style.
void MFS_AccumulateCommonStyle(MFS_WalkState* state, const MFS_Style* style);

// Folds the style met on the way down to n's first leaf (or last leaf,
// with lastEdge) into the walk's range style; the walk's running style is
// the style above n.  Nothing once a first leaf was folded and the walk
// stops at the first leaf.
void MFS_StyleAtNodeEdge(MFS_NodeStruct* n, Bool lastEdge, MFS_WalkState* state);

// Applies style to the leaves of [start, end]: both bounds are made node
// boundaries, each leaf inside is wrapped in a style node carrying what
// style adds to the leaf's running style (nothing is done to a leaf that
// already shows all of it), and the tree is reintegrated in the context
// style and measured.  Nothing for an empty range; indexes outside the tree
// count as its ends.  Out of memory leaves leaves unstyled, never the tree
// broken.
void MFS_ApplyStyleToRange(MFS_NodeStruct** root, const MFS_RenderingContext* context, int32_t start, int32_t end,
                           const MFS_Style* style);

// The mode-4 visitor (state->visitData is the style applied): containers
// pass the walk on, each leaf wholly inside the range is wrapped.
void MFS_ApplyStyleVisit(MFS_NodeStruct* node, MFS_WalkState* state);

// Gives every vertical stack that [start, end] touches the alignment; true
// when any stack was given it.
Bool MFS_SetRangeAlignment(MFS_NodeStruct* root, const MFS_RenderingContext* context, int32_t start, int32_t end,
                           uint32_t alignment);

// ======================================================================================
// Template language: the reader, the writer and number display
// ======================================================================================
//
// A template is one element: '<', a tag letter (a kind's tag, or '%' for a
// placeholder), the body, '>'.  The reader finds the kind by the first row
// of the kind table, in kind order, whose tag is the letter; the kind's
// slot 11 reads the body and leaves the closing '>' to the reader, and slot
// 12 writes the body after the writer has put '<' and the tag.  Children are
// written by the writer after slot 12; the reader's kinds read their own
// children (MFS_ParseTemplateElement) while the next character is '<'.
// A slot 11 that fails (status 2 or more) has disposed what it made and
// leaves *out null; the reader disposes a node it is handed with a failure.
//
// Templates come from string lists, documents and the pasteboard, so the
// source is always bounded: the stream carries an end, reads past it give 0,
// and counts, skips and texts are checked against what remains.  Hex values
// saturate at 0xFFFFFFFF rather than wrap, so a huge count never reads as a
// small one.  Elements nest at most kMFSTemplateMaxDepth deep (counted across
// nested parses from placeholder procedures on the same thread); deeper
// markup is a syntax error, since measuring and disposing recurse.
//
// With UTF-16 sources markup characters are the low byte of units up to 255
// (higher units read as 0 and never match markup); text contents are copied
// as they stand.  With 8-bit sources text contents are converted with the
// context's encoding and a lossy conversion sets the context's lossy flag.
// Counts in templates are in units of the source.

inline constexpr int32_t kMFSTemplateMaxDepth = 128;

// The reader's and writer's cursor.  Kind procedures use the MFS_Stream...
// and MFS_Template... procedures below rather than the fields.
struct MFS_TemplateStream {
    void* context;      // reading: MFS_ParseContext; writing: MFS_WriteOptions (never null)
    uint8_t* cursor;    // the next unit; a writer with a null cursor only counts
    uint8_t* end;       // reading: one past the source's last unit; writing: null
    uint32_t unitSize;  // 1 for 8-bit text, 2 for UTF-16
};

// Maps attribute 0 (the font) of style markup: on reading context is the
// MFS_ParseContext (its fontMapProc field holds such a procedure), on
// writing the MFS_WriteOptions.
using MFS_FontMapProc = int16_t (*)(int16_t font, void* context);

// Writes n and its subtree itself when it wants to: true when it did, with
// *count the units written and *cursor advanced (a null *cursor: only count).
using MFS_NodeWriterProc = Bool (*)(MFS_NodeStruct* n, uint8_t** cursor, int32_t* count, MFS_WriteOptions* options);

struct MFS_WriteOptions {
    MFS_FontMapProc fontMapProc;
    MFS_NodeWriterProc nodeWriter;  // null for none
    uint16_t flags;                 // MFS_WriteFlags
    uint32_t encoding;              // 8 UTF-16 output, any other index 8-bit output in that encoding
};

enum MFS_WriteFlags : uint16_t {
    kMFSWritePlainText = 1u << 0,        // plain text (UTF-8 bytes) through slot 13
    kMFSWriteNoStyles = 1u << 1,         // style nodes contribute only their child
    kMFSWriteStacksAsRows = 1u << 2,     // stacks as rows, "<T1x >" between rows, no break records
    kMFSWriteSelectedChoices = 1u << 3,  // a choice as its selected alternative ("<0>" for none)
    kMFSWriteQuoteTexts = 1u << 4,       // texts between quotes where possible
    kMFSWriteLossy = 1u << 5,            // set by the writer: something could not be written as it is
    kMFSWriteSymbolNames = 1u << 6,      // plain text: symbols as their names (the alternative texts)
    kMFSWriteDashAsHyphen = 1u << 7,     // plain text: en dashes and the bar symbol as hyphen-minus
    kMFSWriteEscapeQuotes = 1u << 8,     // backslash before quotes and backslashes in quoted text
};

// In place of a context: reads 8-bit Mac Roman text without placeholders.
inline MFS_ParseContext* const kMFSParseMacRoman = reinterpret_cast<MFS_ParseContext*>(~uintptr_t{0});

// ---- Reading ------------------------------------------------------------------------------

// Reads the one element at the start of the zero-terminated text (UTF-16
// for a null context or one of encoding 8, else bytes); anything after the
// element is ignored.  A null context reads UTF-16 without placeholders,
// kMFSParseMacRoman 8-bit Mac Roman without placeholders.  Answers the parse
// status; on a failure (2 or more) the partial tree is disposed and *out is
// null.
uint32_t MFSTemplate_Parse(MFS_NodeStruct** out, const void* text, MFS_ParseContext* context);

// The same for a source of length units that need not be terminated: what
// documents and the pasteboard hand over.
uint32_t MFSTemplate_ParseCounted(MFS_NodeStruct** out, const void* text, uint32_t length,
                                  MFS_ParseContext* context);

// Reads one element at the stream's cursor and links its node under parent
// (null: a root).  On a failure *out is null and nothing stays linked.
uint32_t MFS_ParseTemplateElement(MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream);

// The reader's context (never null while reading).
MFS_ParseContext* MFS_StreamParseContext(MFS_TemplateStream* stream);

// The next unit as a signed 8-bit value (a UTF-16 unit above 255 reads as
// 0), advancing by one unit; 0 at the end, without advancing.
int32_t MFS_StreamGetChar(MFS_TemplateStream* stream);
int32_t MFS_StreamPeekChar(MFS_TemplateStream* stream);

// Units left before the end.
uint32_t MFS_StreamRemaining(const MFS_TemplateStream* stream);

// The raw unit (byte or UTF-16 unit) offset units past the cursor; 0 past the end.
uint32_t MFS_StreamUnitAt(const MFS_TemplateStream* stream, uint32_t offset);

// The offset of the next raw unit equal to unit, or -1 when none comes before the end.
int32_t MFS_StreamFind(const MFS_TemplateStream* stream, uint32_t unit);

// Skips units; false (the cursor unchanged) when fewer remain.
Bool MFS_StreamSkip(MFS_TemplateStream* stream, uint32_t units);

// Reads count source units as UTF-16 text into a new Mem_Allocate block of
// *length + 1 units (terminated), converting 8-bit text with the context's
// encoding (a lossy conversion sets the context's lossy flag).  Status 0,
// 2 (out of memory), or 3 when fewer than count units remain; *text is null
// on a failure and, for count 0, may be null.
uint32_t MFS_StreamReadUTF16(MFS_TemplateStream* stream, uint32_t count, UniChar** text, int32_t* length);

// A run of hexadecimal digits (possibly empty: 0), saturating at 0xFFFFFFFF.
uint32_t MFS_TemplateReadHex(MFS_TemplateStream* stream);

// The same from a plain, terminated character pointer, which is advanced.
uint32_t MFS_ReadHexFrom8(const uint8_t** text);
uint32_t MFS_ReadHexFrom16(const UniChar** text);

// ---- Writing ------------------------------------------------------------------------------

// Writes the tree (not its siblings; as if it had no parent) as markup, or
// as UTF-8 plain text with kMFSWritePlainText, into buffer: UTF-16 units
// when options is null or its encoding is 8, else bytes.  With a null buffer
// only counts.  Answers the units written; no terminator.  Loss sets
// kMFSWriteLossy in options.
int32_t MFSTemplate_Write(MFS_NodeStruct* tree, void* buffer, MFS_WriteOptions* options);

// Writes a tree (a root or a node whose parent stays untouched) as one
// element at the stream's cursor; answers the units.
int32_t MFS_TemplateWriteTree(MFS_TemplateStream* stream, MFS_NodeStruct* tree);

// The writer's options (never null while writing).
MFS_WriteOptions* MFS_StreamWriteOptions(MFS_TemplateStream* stream);

// A markup character (ASCII); answers 1.
int32_t MFS_StreamPutChar(MFS_TemplateStream* stream, char c);
// A terminated ASCII markup string; answers its length.
int32_t MFS_StreamPutASCII(MFS_TemplateStream* stream, const char* text);
// Text contents in the target encoding; answers the target units written
// (counted only for a null cursor).  Characters the target cannot hold set
// kMFSWriteLossy.
int32_t MFS_StreamPutText(MFS_TemplateStream* stream, const UniChar* text, int32_t length);
// The target units MFS_StreamPutText would write.
int32_t MFS_StreamTextUnits(MFS_TemplateStream* stream, const UniChar* text, int32_t length);

// Upper-case hexadecimal digits, none for 0; answers the digits (a null
// cursor or out only counts).
int32_t MFS_TemplateWriteHex(MFS_TemplateStream* stream, uint32_t value);
int32_t MFS_WriteHex8(uint8_t* out, uint32_t value);
int32_t MFS_WriteHex16(UniChar* out, uint32_t value);

// ---- Template services --------------------------------------------------------------------

// The placeholder procedure that reads the name as a template (with the
// same context) and links its tree under parent.
uint32_t MFSTemplate_ExpandNested(MFS_NodeStruct** out, const void* name, int32_t nameLength, MFS_NodeStruct* parent,
                                  MFS_ParseContext* context);

// The template of a string-list entry (read as UTF-16, no placeholders);
// null unless it parses without a warning.
MFS_NodeStruct* MFSTemplate_NewFromStringList(uint32_t list, uint32_t index);

// A copy made by writing the tree as UTF-16 markup (a size pass, then into a
// buffer of that length) and reading it back; null on failure.  With
// dropFontAndSize style nodes are written without their font and size
// attributes (the tree keeps them); extraWriteFlags are added to the
// writer's flags.
MFS_NodeStruct* MFSTemplate_RoundTripCopy(MFS_NodeStruct* tree, Bool dropFontAndSize = 0,
                                          uint16_t extraWriteFlags = 0);

// MFSTemplate_ParseWithTrees under the name the engine core uses; mode is
// the source encoding.
MFS_NodeStruct* MFSTemplate_ParseWithArgs(const void* text, uint32_t mode, MFS_NodeStruct** trees, int32_t count);

// Installs the reader as the tree core's templateParse service.
void MFSTemplate_Register();

// ---- Number display -----------------------------------------------------------------------
//
// A number is shown by up to three nodes, kept in a slot list at index i:
//
//   nodes[i]      the text of the sign and the digits (or the mantissa)
//   nodes[i + 1]  the choice of the form: 0 none, 1 x 10^e, 2 infinity,
//                 3 k pi, 4 a fraction of pi
//   nodes[i + 2]  the exponent text
//
// The choice and the exponent come with the number template, read on first
// use after the slot-0 text in a new row that takes its place.  Procedures
// given an index whose slots do not fit in the list do nothing.

struct MFSNumber_Slots {
    MFS_NodeStruct** nodes;
    uint32_t count;
};

// The context the number template is read with.
struct MFSNumber_SlotContext {
    MFS_ParseContext base;
    MFSNumber_Slots* slotList;
    uint32_t index;
};

// A row holding the display of value: a fraction of pi when piFraction is
// set and the value is one, else decimal or scientific (sign mode 0).  The
// sketch is current while the number is built.  Null when out of memory.
MFS_NodeStruct* MFSNumber_New(Sketch* sketch, double value, int32_t precision, Bool piFraction);

// The slot-0 text node under parent, stored in the slot; false when out of memory.
Bool MFSNumber_NewSlotTextNode(MFSNumber_Slots* slotList, uint32_t index, MFS_NodeStruct* parent, MFS_NodeStruct** out);

// Sign modes: 0 a plain number, 1 an addend (0 shows nothing), 2 a
// coefficient (1 nothing, -1 the minus sign), 3 and above a signed term of a
// sum (" + " for 1, " - " for -1).  Precision -1 is "%g", 0..9 decimals; a
// precision outside -1..9 counts as the nearest of them.
void MFSNumber_SetDecimal(MFSNumber_Slots* slotList, uint32_t index, double value, int32_t precision, uint32_t signMode);

// n/d of pi, the minus sign U+2212 before it when negative.
void MFSNumber_SetFraction(MFSNumber_Slots* slotList, uint32_t index, int32_t numerator, int32_t denominator,
                           Bool negative);

// A text in place of the number (the choice shows nothing).
void MFSNumber_SetText(MFSNumber_Slots* slotList, uint32_t index, const UniChar* text);

// The first hyphen-minus of a text of 1 to 81 characters becomes an en dash.
void MFSNumber_UseEnDash(MFS_NodeStruct* textNode);

// The number template's placeholder procedure (context an MFSNumber_SlotContext).
uint32_t MFSNumber_SlotPlaceholderProc(MFS_NodeStruct** out, const void* name, int32_t nameLength,
                                       MFS_NodeStruct* parent, MFS_ParseContext* context);
