// The object record and the object lifecycle.
//
// Every object of a sketch is one GObjectStruct: the common record below,
// followed by the class data of its kind.  Generic code reaches a kind's
// behaviour only through its row of the kind table and a relation's compute
// procedure only through its row of the relation table.
//
//   +---------------------------+
//   | d   persistent part       |  written to documents
//   | l   label state           |  owned by the label code
//   | r   text rendering        |
//   | links, lists, marks, ...  |
//   +---------------------------+
//   | class data of the kind    |  layout fixed by the kind's module
//   +---------------------------+
//
// Parents, children and the data thread are object lists in the current
// sketch's arena.  The all-ones pointer (kNotListed) means "not in that
// list" and is distinct from null ("last in the list").
//
// The header has four parts: the record and its life (below); the kind
// table, whose row of constants and procedures stands in for the class of
// an object; construction, the one constructor every new object comes from
// (gobj_construct.cpp); and the text styles of objects (gobj_textstyle.cpp).
// How a kind is wired into these tables and the others is told in
// engine/core/kinds.h.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobjlist.h"
#include "engine/mfs/mfs_style.h"

struct ArchiveVersionInfo;
struct CodecContext;
struct GCtx;  // a drawing context of the graphics layer
struct ListenerNode;
struct MFS_NodeStruct;
struct SharedConstraintStateNode;
struct Sketch;

// The all-ones value of the list links: not in that list.
inline GObjRef const kNotListed = reinterpret_cast<GObjRef>(~uintptr_t{0});

// Stacking order of an object in the ordered layer before it is assigned.
inline constexpr int64_t kLayerOrderUnassigned = -999999;

// ---- Persistent part ------------------------------------------------------------

struct GObjRenderStyle {
    struct {
        int32_t width;
        int32_t stroke;
    } line;
    struct {
        int32_t style;
    } point;
};

struct GObjPersistent_InternalStruct {
    uint32_t relation;  // ConstraintTypeTag; 0 for a free object
    Bool isTraced;
    uint32_t hidden;    // 0 shown, 1 hidden by the user, 2+ hidden by the machinery
    uint32_t kind;      // GObjKindTag
    uint32_t genus;     // GenusTag
    int64_t layerOrder;
    float alpha;
    GObjRenderStyle render;
    uint32_t miscFormatFlags;
    RGBColorStruct color;
};

// ---- Label and text rendering ---------------------------------------------------

// Four code units inline, or a heap text.
union LabelUnion {
    UniChar inlineText[4];
    UniChar* heapText;
};

struct PrivateLabelData {
    LabelUnion u;
    int16_t labelCharLen;
    MFS_NodeStruct* mfsLabel;
    uint32_t state;  // UnivLabelState: below 3 no label; 3+ labelled; 7 user-edited
    uint8_t isShowing;
    uint8_t useInTools;
    double pathParam;
    INT_Point offset;
};

struct TextRenderData {
    MFS_Style style;
    INT_Point origin;
    INT_Point size;
};

// ---- The record -----------------------------------------------------------------

// While linked: the object's ring in its drawing layer.  While deleted and
// kept in the undo history, the second word names the object after which
// it is relinked.
union LayerOrDeletedUnion {
    struct {
        GObjRef previous;
        GObjRef next;
    } layer;
    struct {
        void* unused;
        GObjRef relinkAfter;
    } deleted;
};

union BapUnion {
    void* record;
    uint32_t flags;
};

struct GObjectStruct {
    GObjPersistent_InternalStruct d;
    PrivateLabelData l;
    TextRenderData r;
    GObjRef prevGObj;
    GObjRef nextGObj;
    GObjRef nextSelGObj;
    GObjRef nextArg;
    LayerOrDeletedUnion u;
    BapUnion bap;
    INT_Rect geomBounds;
    INT_Rect significantBounds;
    GObjListHandle parents;
    GObjListHandle children;
    GObjListHandle dataThread;  // the relation's extra words (numbers, parameters)
    uint32_t roles;
    uint32_t constraintStability;
    GObjRef nextMotionAffected;
    GObjRef inSketchMergedProxy;
    uint32_t affectUs;
    uint8_t isToolplayTentativeMatch;
    uint8_t geomExists;
    uint8_t arrowSelectable;
    uint8_t isMultithreadedClone;
    uint32_t motionStatus;
    uint8_t renderState;
    uint8_t stage_fade;
    int32_t SObjIndex;
    SharedConstraintStateNode* SharedConstraintState_Node;
    ListenerNode* listeningQueue;
};

// The class data that follows the record.
template <typename ClassData>
inline ClassData* GObj_ClassData(GObjRef obj) {
    return reinterpret_cast<ClassData*>(obj + 1);
}

// ---- Object life ------------------------------------------------------------------

// What the listeners of an object's listeningQueue hear, as their argument.
enum : intptr_t {
    kObjectDisposed = 1,
    kObjectUnlinked = 2,
    kObjectLinked = 3,
};

// Allocates kind's instance size, zero-filled (record and class data), and
// sets: the list links, u and nextMotionAffected to kNotListed;
// arrowSelectable 1; SObjIndex -1; kind; and from the template relation,
// isTraced, hidden, render, color, alpha, layerOrder and miscFormatFlags
// (without a template: alpha 1.0 and layerOrder unassigned).  Everything
// else is 0 or empty.  Null when memory runs out.
GObjRef GObj_Allocate(uint32_t kind, const GObjPersistent_InternalStruct* templ);

// Takes the list as the object's parents and registers the object with each;
// false (nothing registered, the list disposed, parents 0) without memory.
Bool GObj_SetParents(GObjRef obj, GObjListHandle list);
void GObj_DetachFromParents(GObjRef obj);

// after: kNotListed appends, null inserts at the start, else after that object.
void GObj_Link(GObjRef obj, GObjRef after);
// An object that is not linked is left alone.
void GObj_Unlink(GObjRef obj);
// A worker clone touches nothing outside itself: it is not detached from
// parents it never registered with, and its shared data thread stays.
void GObj_Dispose(GObjRef obj, Bool unlink, Bool freeLists);
void GObj_MoveAfterParents(GObjRef obj);

// Whether the object is in the sketch's object list.
inline Bool GObj_IsLinked(GObjRef obj) { return obj->prevGObj != kNotListed; }

// Moves a linked object in the object list to just after `after` (another
// linked object); the list links only: the object stays in its layer,
// keeps its listeners and hears nothing.
void GObj_MoveInList(GObjRef obj, GObjRef after);

// After GObj_MoveAfterParents has moved an object, the merge module
// reorders its descendants behind it through this procedure, registered
// at engine start (null: descendants stay where they are).
using GObjReorderProc = void (*)(GObjRef obj);
void GObj_SetDescendantReorderProc(GObjReorderProc proc);

// ---- Layers ---------------------------------------------------------------------

// Layers 0..11 are rings of the sketch; any other answer of
// GObj_GetDrawingLayer (13) is no ring, and such an object is in no layer.
// Layer 0 holds objects that draw nothing; layer 1, interiors and
// pictures, is the only ordered one.
inline constexpr int kDrawingLayerCount = 12;
inline constexpr uint32_t kOrderedDrawingLayer = 1;

uint32_t GObj_GetDrawingLayer(GObjRef obj);
void GObj_MapDerivedLayer(uint32_t* layer, Bool flag);
Bool GObj_LayerIsOrdered(GObjRef obj);
void GObj_InsertInLayer(GObjRef obj);
void GObj_RemoveFromLayer(GObjRef obj);
void GObj_Relayer(GObjRef obj);

// ---- Recompute and bounds -------------------------------------------------------

// A relation without a compute procedure makes objects that do not exist
// (geomExists 0), like one whose needed parent is missing.
void GObj_Recompute(GObjRef obj, INT_Rect* accumulate, Bool full);
void GObj_RecomputeAndRedraw(GObjRef obj);
void GObj_RecomputeAndRedrawList(void* chainOrArray, Bool isChain);
void GObj_UnionBounds(INT_Rect* rect, GObjRef obj);

struct GObjRecordedEntry {
    GObjRef obj;
    uint16_t flags;
};
// The entries end with a null object.
void GObj_RecomputeRecordedList(const GObjRecordedEntry* entries, INT_Rect* rect, Bool keepOld);

Bool GObj_CanSkipCompute(GObjRef obj, Bool* stale);
Bool GObj_HasNeedingDependent(GObjRef obj);

// The process-wide sampling depth, raised while a sampler moves a driver.
int16_t GObj_GetSamplingDepth();
void GObj_SetSamplingDepth(int16_t depth);

// ---- Visibility, opacity, tests -------------------------------------------------

void GObj_SetHiddenState(GObjRef obj, uint32_t state, Bool record);
void GObj_ChangeHiddenState(GObjRef obj, uint32_t state, Bool record);
// The undo step of a visibility change.  The undo module records it; until
// it does, nothing is recorded.
void GObj_RecordHiddenChange(GObjRef obj, Bool shown);

Bool GObj_SetAlpha(GObjRef obj, float alpha);
float GObj_GetAlpha(GObjRef obj);
float GObj_GetMinimumAlpha(GObjRef obj);

Bool GObj_HitTestAt(GObjRef obj, INT_Point pt);
// Whether the object's label moves with it: kind word 18, false without it.
Bool GObj_LabelFollowsGeometry(GObjRef obj);
Bool GObj_IsIntersectable(GObjRef obj);
Bool GObj_IsMotionTarget(GObjRef obj);
// Reverses the nextArg chain that starts at *chain; *chain becomes its new
// first object.
void GObj_ReverseArgChain(GObjRef* chain);
Bool Depend_HasAncestor(GObjRef obj, GObjRef other);

// ======================================================================================
// The kind table (gobj_kind.cpp)
// ======================================================================================
//
// Object kinds take the place of classes: an object's `kind` selects one row
// of GObjKindTable, 31 words of constants and procedures.  Generic code never
// switches on the kind; it calls through the row.  An empty procedure slot
// (null) is skipped, or read as a negative answer where the slot says so.
//
// The constant words are fixed here.  The procedures that belong to a kind's
// own module (points, circles, text, ...) and to the renderer are filled in
// by those modules when the engine starts (GObj_RegisterKind), so the core
// never names them; procedures that other layers share among several kinds
// come the same way (GObj_RegisterSharedProcs).  The core's own shared
// defaults (bounds tests, anchors, opacities, style flags, ...) are in the
// rows from the start.  Rows 20 and 21 are sentinels: any stored kind code
// above 19 reads as kind 21, the unknown kind, whose row answers nothing.
//
//   row k:  constants (fixed)  |  core defaults  |  registered procedures

enum GObjKindTag : uint32_t {
    kKindText = 0,
    kKindPoint = 1,
    kKindStraight = 2,
    kKindCircle = 3,
    kKindPolygon = 4,
    kKindCircleInterior = 5,
    kKindSampledCurve = 6,
    kKindMeasurement = 7,
    kKindGrid = 8,
    kKindAxis = 9,
    kKindButton = 10,
    kKindCalculation = 11,
    kKindArc = 12,
    kKindArcInterior = 13,
    kKindIterationRule = 14,
    kKindIteratedImage = 15,
    kKindPicture = 16,
    kKindTable = 17,
    kKindAngleMarker = 18,
    kKindPathMarker = 19,
    kKindCount = 20,
    kKindUnknown = 21,       // a stored kind code this version does not know
    kKindOfImage = 22,       // in relation rows: the image kind of the first parent
};

inline constexpr uint32_t kKindTableRows = 22;  // 0..19, and the sentinels 20, 21
inline constexpr uint32_t kImageClassNone = 10;
inline constexpr uint32_t kLayerPerObject = 13;

// ---- Procedure types, one per word ---------------------------------------------

using GObjDrawProc = void (*)(GCtx* context, GObjRef obj);
using GObjObjProc = void (*)(GObjRef obj);
using GObjHitTestProc = Bool (*)(INT_Point pt, GObjRef obj, intptr_t, intptr_t);
using GObjRectTestProc = Bool (*)(const INT_Rect* rect, GObjRef obj);
using GObjInitProc = Bool (*)(GObjRef obj, void* classArg);
using GObjClassRecordProc = TnqErr (*)(CodecContext* codec, GObjRef obj);
using GObjWriteHookProc = TnqErr (*)(GObjRef obj, int16_t stream, const ArchiveVersionInfo* version,
                                     int32_t mode, void* savedState);
using GObjCloneProc = GObjRef (*)(GObjRef obj);
using GObjCopyBackProc = void (*)(GObjRef clone, GObjRef source);
// A point map: maps (x, y) in place; answers an error code.
using GObjPointMapProc = TnqErr (*)(RealPoint* point, RealPoint* out, int32_t mode, void* refcon);
using GObjMapGeometryProc = TnqErr (*)(GObjRef source, GObjRef destination, void* refcon,
                                       GObjPointMapProc map);
// The text record goes through a field-codec transfer whose live side is
// the object (writing) or its creation data (reading).
using GObjTextRecordProc = TnqErr (*)(CodecContext* codec, GObjRef obj);
using GObjBoolProc = Bool (*)(GObjRef obj);
using GObjOpacityProc = float (*)(GObjRef obj);
using GObjFlagsProc = uint32_t (*)(GObjRef obj);
using GObjColorCategoryProc = uint32_t (*)(GObjRef obj, uint32_t textCategory);
using GObjBeginPressProc = Bool (*)(GObjRef obj, int32_t pressMode, INT_Point pt, int32_t* cursorOut,
                                    void* trackerOut);
using GObjTextAnchorProc = Bool (*)(GObjRef obj, int32_t position, INT_Point* out);

// The naming hooks of word 25 and the further procedures of word 26 belong
// to the formula-text layer; the core only passes them on.
struct GObjNamingProvider;
// The optional block of the text kinds (0, 7, 11): 0 the style's address,
// 1 the text as template, 2 set the style, 3 (object, mode) whether the
// links must be reset, 4 (object) reintegrate the links.  Re-integration by
// undo asks procedure 3 with (object, 1) and then (object, 2), and calls
// procedure 4 unless both answered false.
struct GObjOptionalMethods {
    void* procs[5];
};

// Style flags (word 21).
enum : uint32_t {
    kStyleFigure = 1,
    kStyleColor = 2,
    kStyleStroke = 4,
    kStyleWidth = 8,
    kStylePointStyle = 16,
    kStylePolygonInterior = 32,
    kStyleOpacity = 64,
};

// Kind flags (word 22, low half) and kind flags 2 (word 30).
enum : uint32_t {
    kKindFlagTextPositioned = 0x1,
    kKindFlagSignificantBounds = 0x100,
    kKindFlag2ThinLine = 0x1,
    kKindFlag2StyleRecomputes = 0x2,
    kKindFlag2OlderTextParent = 0x4,
    kKindFlag2NoMarkedRoles = 0x8,
};

// Word 23.
enum : int32_t { kIntersectableNo = 0, kIntersectableYes = -1, kIntersectablePerObject = 1 };

struct GObjKindRow {
    uint32_t kindId;                           // 0
    uint32_t instanceSize;                     // 1  record + class data
    uint32_t imageClass;                       // 2  10 = none
    GObjDrawProc draw;                         // 3
    GObjDrawProc drawSelected;                 // 4
    GObjDrawProc drawScaled;                   // 5
    GObjObjProc restyle;                       // 6
    GObjHitTestProc hitTest;                   // 7
    GObjRectTestProc rectTest;                 // 8
    GObjInitProc initClassData;                // 9
    GObjObjProc disposeClassData;              // 10
    GObjClassRecordProc classRecord;           // 11
    GObjWriteHookProc writeHook;               // 12
    GObjCloneProc cloneForWorker;              // 13
    GObjCopyBackProc copyBack;                 // 14
    GObjMapGeometryProc mapGeometry;           // 15
    uint32_t imageKind;                        // 16
    GObjTextRecordProc textRecord;             // 17
    GObjBoolProc labelFollowsGeometry;         // 18
    GObjOpacityProc defaultOpacity;            // 19
    uint32_t drawingLayer;                     // 20  0..11, or 13 per object
    GObjFlagsProc styleFlags;                  // 21
    uint32_t kindFlags;                        // 22  low half
    uint32_t textCategory;                     // 22  high half
    int32_t intersectable;                     // 23  0, -1, or 1 = ask isIntersectable
    GObjBoolProc isIntersectable;              // 23  the per-object procedure
    uint32_t placementCategory;                // 24
    const GObjNamingProvider* namingProvider;  // 25
    const GObjOptionalMethods* optionalMethods;  // 26
    GObjColorCategoryProc colorCategory;       // 27
    GObjBeginPressProc beginPress;             // 28
    GObjTextAnchorProc textAnchor;             // 29
    uint32_t kindFlags2;                       // 30
};

// The process-wide kind table; rows are filled with their constants and the
// shared default procedures, and kind modules register their own.
extern GObjKindRow GObjKindTable[kKindTableRows];

// ---- Looking up kinds -------------------------------------------------------------

// The row of a kind; out-of-range kinds give the unknown row.
const GObjKindRow& GObj_KindRow(uint32_t kind);

// The object's style flags (word 21; 0 for a kind without the query).
uint32_t GObj_StyleFlags(GObjRef obj);

// Stored kind codes 0..19 are the kinds themselves; any larger code is the
// unknown kind 21 (the reader reports it as notice 12).
uint32_t GObj_KindFromStoredCode(uint32_t code);

// Whether the object's image class can store images of it, for the scans of
// loci and iteration: never for image class 10 (none); for image class 8
// (text) only in mode 1 and for text pegged to a point (relation 104).
Bool GObj_IsEligibleByClass(GObjRef obj, int32_t mode);

// ---- Registration -------------------------------------------------------------------
//
// A kind's module, and the renderer for the draw procedures it supplies,
// register at engine start.  Every non-null procedure or pointer word of
// `procs` overwrites the row's word, and a non-zero instance size (the
// record plus the kind's class data) replaces sizeof(GObjectStruct); the
// constant words of `procs` are ignored, since they are fixed here.  Slots
// left null keep what the row has, so the shared defaults stay unless the
// kind brings its own.  False, and nothing changed, for the sentinel rows,
// for kinds beyond them, and for an instance size below the record's.
Bool GObj_RegisterKind(uint32_t kind, const GObjKindRow& procs);

// The shared procedures that live outside the core (renderer, formula
// text, field codec, path module).  Each provider passes the fields it owns
// and leaves the rest null; the core puts every non-null field into the
// rows that share it.
struct GObjSharedKindProcs {
    GObjDrawProc textDraw;                         // word 3 of kinds 0, 7, 11
    GObjDrawProc textDrawSelected;                 // word 4 of kinds 0, 7, 11
    GObjDrawProc textDrawScaled;                   // word 5 of kinds 0, 7, 11
    GObjDrawProc straightDrawSelected;             // word 4 of kinds 2, 9
    GObjObjProc textRelayout;                      // word 6 of kinds 0, 7, 11
    GObjObjProc sharedRelayout;                    // word 6 of kinds 1-6, 9, 10, 12, 13, 18
    GObjClassRecordProc defaultClassRecord;        // word 11 of kinds 0, 7, 10, 11, 17
    const GObjNamingProvider* firstNaming;         // word 25 of kinds 1-6, 9, 10, 12, 13
    const GObjNamingProvider* secondNaming;        // word 25 of kinds 8, 15, 17, 19
    const GObjOptionalMethods* textOptionalMethods;  // word 26 of kinds 0, 7, 11
    GObjTextAnchorProc pathAnchor;                 // word 29 of kinds 2-5, 9, 12, 13
};
void GObj_RegisterSharedProcs(const GObjSharedKindProcs& shared);

// Puts the table back as the engine starts it: constants, the core's
// shared procedures, every other slot empty, instance sizes of the bare
// record.  For tests, and before a fresh registration.
void GObj_ResetKindTable();

// ---- Default procedures shared by several rows --------------------------------------

// Word 8 of kinds 0, 7, 10, 11, 17: the rectangle meets geomBounds
// (inclusive edges).
Bool GObj_DefaultRectTest(const INT_Rect* rect, GObjRef obj);

// Word 7 of kinds 7, 11, 17: the point lies in geomBounds (inclusive).
Bool GObj_HitTestBounds(INT_Point pt, GObjRef obj, intptr_t, intptr_t);

// Word 7 of kind 14: never hit.
Bool GObj_HitNothing(INT_Point pt, GObjRef obj, intptr_t, intptr_t);

// Word 3 of kind 14: iteration rules are never drawn.
void GObj_DrawNothing(GCtx* context, GObjRef obj);

// Word 18: the label does, or does not, follow the geometry.
Bool GObj_AnswerTrue(GObjRef obj);
Bool GObj_AnswerFalse(GObjRef obj);

// Word 15 of kinds 0, 7, 10, 11, 17: maps the centre of the source's
// geomBounds in place (mode 1) and moves the destination's bounds by the
// offset of the image from the destination's centre, rounded (halves away
// from zero) and clamped to -30000..30000 per axis.  The moved edges
// saturate at the 16-bit range rather than wrap.  Answers the map's result.
TnqErr GObj_DefaultMapGeometry(GObjRef source, GObjRef destination, void* refcon,
                               GObjPointMapProc map);

// Word 13 of kinds 1, 2, 3, 18, 19: a worker clone with a private copy of
// the parents (not registered as a child of them), the source's data thread
// and genus, marked isMultithreadedClone; null, the copy disposed, when
// memory runs out.
GObjRef GObj_DefaultClone(GObjRef obj);

// Word 19: 1.0 for most kinds; for the interiors 4, 5, 13 the interior
// opacity setting when the object sits in the ordered layer, else 1.0.
float GObj_DefaultOpacity(GObjRef obj);
float GObj_InteriorOpacity(GObjRef obj);

// Word 21.  Stroke kinds 2, 3, 9, 12: figure, stroke, width, and colour
// unless the object is colourized by a value (relation 89): 15 or 13.
// Interiors 4, 5, 13: figure and opacity (65), with the polygon interior
// bit for the polygon family (genus 15: 97), plus colour (2) unless
// colourized, plus width (8) when the interior shows its perimeter
// (miscFormatFlags bit 0).  Text kinds 0, 7, 11: colour only (2).
uint32_t GObj_StrokeStyleFlags(GObjRef obj);
uint32_t GObj_InteriorStyleFlags(GObjRef obj);
uint32_t GObj_TextStyleFlags(GObjRef obj);

// Word 29.  The default anchor is on the middle line of geomBounds: at the
// middle (position 0), a third (1) or two thirds (2) of the width.  Inside
// the sketch rectangle (Sketch_CurrentSketchRect) it answers true for positions 0 and 1 (the caller
// may try the next one) and false for 2; outside, the point is moved into
// the bounds clipped to the sketch rectangle (the whole sketch rectangle
// when they do not meet) and the answer is false.  The centre anchor
// always gives the middle and answers false.
Bool GObj_DefaultTextAnchor(GObjRef obj, int32_t position, INT_Point* out);
Bool GObj_CentreAnchor(GObjRef obj, int32_t position, INT_Point* out);

// The converter of the default class record: the in-memory geomBounds
// {top, left, bottom, right} is stored as {left, top, right, bottom},
// signed 16-bit each.  The same swap turns stored values back.
void GObj_SwapRectHalves(const int16_t in[4], int16_t out[4]);

// ======================================================================================
// Construction (gobj_construct.cpp)
// ======================================================================================
//
// Object construction: the one constructor every command, tool step, paste
// and script replay ends in, the tests of "same definition", and the
// placement of new text.  Whether required parents are distinct is the
// relation table's test (Construct_ParentsDistinct).
//
// Given a relation (a row of ConstraintTypeTable), the parents, a data
// thread and a class-initialisation argument, the constructor either hands
// back an existing object that already has that definition (a reuse) or
// allocates, initialises and optionally links a new one with the sketch's
// default appearance.  It never computes the object: callers do.
//
//   GObj_Construct ──> GObj_ConstructWithDefaults ──> GObj_ConstructEx
//                        (template, appearance)         │
//   GObj_ConstructFromTemplate ─────────────────────────┤
//                                                       ├─ GObj_FindDuplicate
//                                                       ├─ GObj_Allocate, SetParents, init
//                                                       └─ Undo_RecordNewObject
//
// The parents and data-thread lists passed in are always consumed: attached
// to the new object, or disposed.  Label data passed in is taken over by the
// new object, or freed.  The class argument is released through the kind's
// init procedure called with a null object whenever no new object takes it.

// ---- Construction status ----------------------------------------------------------
//
// The out-value of the constructors.  A reuse always has the value 1 set;
// 4 says the reused object's parents are the given ones in reverse order and
// 2 that it was hidden and has been shown.  So the statuses are 0 (new),
// 1, 3, 5 and 7 (reuses).  A reused object existed before the construction:
// it is never disposed by a caller's roll-back or by undo, and is never
// recorded as constructed.
enum : uint16_t {
    kConstructStatusNew = 0,
    kConstructStatusReused = 1,
    kConstructStatusShownAgain = 2,
    kConstructStatusReversed = 4,
};

inline constexpr Bool ConstructStatus_IsReuse(uint16_t status) {
    return (status & kConstructStatusReused) != 0 ? 1 : 0;
}
inline constexpr Bool ConstructStatus_WasShownAgain(uint16_t status) {
    return ConstructStatus_IsReuse(status) && (status & kConstructStatusShownAgain) != 0 ? 1 : 0;
}

// ---- Constructors ------------------------------------------------------------------

// GObj_ConstructWithDefaults with hidden 0.
GObjRef GObj_Construct(uint32_t relation, void* classArg, GObjListHandle parents, GObjListHandle dataThread,
                       Bool link, Bool recordUndo, uint16_t* outStatus);

// Builds the default template (relation, hidden, the default style and
// colour, appearance inherited from a model parent), constructs with the
// duplicate search on, and completes the appearance of a new object.  A
// reused object keeps its appearance.
GObjRef GObj_ConstructWithDefaults(uint32_t relation, void* classArg, GObjListHandle parents,
                                   GObjListHandle dataThread, Bool link, Bool recordUndo, uint32_t hidden,
                                   uint16_t* outStatus);

// GObj_ConstructEx with link on and no undo record (paste, reading, replay).
GObjRef GObj_ConstructFromTemplate(const GObjPersistent_InternalStruct* templ, void* classArg,
                                   GObjListHandle parents, GObjListHandle dataThread,
                                   PrivateLabelData* labelData, uint16_t* outStatus, Bool findDuplicate);

// The constructor proper.  outStatus may be null.  Null when memory runs
// out, when the kind's init procedure refuses, or when the undo record
// cannot be made; everything passed in is then released, and a new object
// is disposed (a reused one never is).
GObjRef GObj_ConstructEx(const GObjPersistent_InternalStruct* templ, void* classArg, GObjListHandle parents,
                         GObjListHandle dataThread, PrivateLabelData* labelData, Bool link, Bool recordUndo,
                         uint16_t* outStatus, Bool findDuplicate);

// The template GObj_ConstructWithDefaults starts from: relation and hidden
// as given, kind 1, genus 4, layer order unassigned, opacity 1, the current
// default line and point style, colour zero.
void GObj_DefaultTemplate(uint32_t relation, uint32_t hidden, GObjPersistent_InternalStruct* out);

// The engine's current default line style (width, stroke) and point style
// given to new objects.  The style commands set it; until they do it is
// width 2, stroke 2, point style 2.
const GObjRenderStyle* GObj_GetDefaultRenderStyle();
void GObj_SetDefaultRenderStyle(const GObjRenderStyle* style);

// ---- Equal objects -------------------------------------------------------------------

// The duplicate-finder categories of the relation table (field 4).
enum : int32_t {
    kDuplicateNever = 0,
    kDuplicatePlain = 1,
    kDuplicateTransformParams = 2,
    kDuplicateDataThread = 3,
    kDuplicateReversible = 4,
    kDuplicateIntersection = 5,
    kDuplicateIntersectionRoot1 = 6,
    kDuplicateIntersectionRoot2 = 7,
    kDuplicateRotation = 8,
    kDuplicateReflection = 9,
    kDuplicateTranslationByVector = 10,
    kDuplicateCustomTransform = 11,
    kDuplicateFirstParent = 12,
    kDuplicateHiddenOnly = 13,
    kDuplicateExpression = 14,
    kDuplicatePathMarker = 15,
    kDuplicateCategoryCount = 16,
};

// The type-specific tests of equal definition belong to later kinds: the
// comparison of transformation parameters (categories 2 and 8), the
// calculation expression against the class argument (14), the path-marker
// comparison (15), and the point kind's same-intersection test (6 and 7:
// the recomputed intersection lies within 1e-4 of the candidate).  They
// register here.  Without a registered test, categories 2 and 8 compare
// the data threads item by item, and 6, 7, 14 and 15 find nothing, so a
// new object is made rather than a wrong one shared.
//
// The test is asked of a candidate that already has the relation and
// parents; it answers whether the candidate equals the object that would be
// constructed from (parents, dataThread, classArg).
using GObjDuplicateTestProc = Bool (*)(GObjRef candidate, uint32_t relation, GObjListHandle parents,
                                       GObjListHandle dataThread, void* classArg);
// False for a category that has no type-specific test.  Null removes it.
Bool GObj_RegisterDuplicateTest(int32_t category, GObjDuplicateTestProc proc);
void GObj_ClearDuplicateTests();

// An existing object equal to the one (relation, parents, dataThread,
// classArg) would give, or null.  *outReversed (may be null) tells that its
// parents are the given ones in reverse order.  Categories 13 and 14 share
// only hidden intermediate objects (newIsHiddenIntermediate: the template's
// hidden >= 2).  An empty parent list finds nothing.
GObjRef GObj_FindDuplicate(int32_t category, GObjListHandle parents, GObjListHandle dataThread, uint32_t relation,
                           void* classArg, Bool newIsHiddenIntermediate, Bool* outReversed);

// Both are images under the same transformation: the same relation, one
// that is a transformation; the same parents from the second on (the
// pre-images may differ) and equal data threads.
Bool GObj_HasSameDefinition(GObjRef a, GObjRef b);

// The point lies on obj by definition: obj passes through it as a parent,
// the point lies on obj as a parent, or both are images under the same
// transformation of objects that are incident.
Bool GObj_IsIncident(GObjRef obj, GObjRef point);

// A point other than exclude that lies on both a and b by definition:
// a parent point one of them passes through, or a point child of one of
// them.  False (and *outPoint null) when there is none.
Bool GObj_FindIntersectionPoint(GObjRef a, GObjRef b, GObjRef exclude, GObjRef* outPoint);

// ---- Placement of new text --------------------------------------------------------------

// One row per placement category (kind word 24); category 3 is never placed.
struct GObjPlacementRow {
    int16_t startX;
    int16_t startY;
    int16_t verticalGap;
    int16_t width;
    int16_t height;
};
inline constexpr uint32_t kPlacementRowCount = 2;
inline constexpr uint32_t kPlacementNever = 3;
extern const GObjPlacementRow GObjPlacementTable[kPlacementRowCount];

// Where a new object of the kind goes: below the last placed object of its
// category when there is room, else the first free spot from the sketch's
// top left, column by column.  False when nothing fits (the point is then
// sketch left + start x, sketch top + start y) or the sketch rectangle
// cannot be brought up to date; also false for a kind that is never placed.
Bool GObj_PlaceNewText(INT_Point* out, uint32_t kind);

// Moves *pt down (and into further columns, a fifth of the sketch width
// apart) until the row's rectangle at it meets no shown object; false when
// the columns run out.  Coordinates saturate at the 16-bit range.
Bool GObj_FindFreeSpot(INT_Point* pt, const GObjPlacementRow* row, const INT_Rect* sketchRect);

// The searches read an index of the shown objects' bounds that the current
// sketch keeps (Sketch.placementIndex).  It takes in the objects linked at
// the end of the list by itself; every other change that can move where a
// text goes must be told before the next search, while the object is still
// in the list: a change to a linked object's bounds or hidden state, its
// unlinking, a change of order.  Compute (GObj_Recompute), text layout,
// hiding and the list procedures tell it themselves; code that moves bounds
// otherwise calls GObj_NotePlacementChange.  Dropping the index is always
// safe: the next search builds it again.
void GObj_NotePlacementChange(GObjRef obj);
void GObj_DropPlacementIndex(Sketch* sketch);

// ---- Appearance ------------------------------------------------------------------------

// Gives the object the default text style of its kind's text category, with
// the colour of its colour category for captions and values (categories 1
// and 2), whose kinds also keep a copy of the style at the start of their
// class data.
void GObj_InitTextStyle(GObjRef obj);

// ======================================================================================
// Text styles of objects: applying styles and laying their text out
// (gobj_textstyle.cpp)
// ======================================================================================
//
// An object keeps its text style in r.style (TextRenderData).  Objects of
// text types 1 and 2 also own a body: a formula tree and the style it is
// measured in, kept in their kinds' class data.  The modules of the text
// kinds register, per text type, the procedure that lays the object's text
// out and, for types 1 and 2, the one that finds the body:
//
//   type  layout procedure     registered by
//   0     Label_UpdateLayout   labels
//   1     TextObj_Relayout     text objects and captions (with the body)
//   2     Measure_LayoutText   measurements, calculations (with the body)
//   3     Button_LayoutText    action buttons
//   4     Table_LayoutText     tables
//   5     Axis_LayoutText      axes
//
// A slot not registered yet is skipped.

using GObjTextLayoutProc = void (*)(GObjRef obj);
// The object's body tree (by reference: restyling may replace the root) and
// body style; false when the object has no body tree.
using GObjTextBodyProc = Bool (*)(GObjRef obj, MFS_NodeStruct*** tree, MFS_Style** bodyStyle);

struct GObjTextTypeProcs {
    GObjTextLayoutProc layoutText;
    GObjTextBodyProc textBody;  // types 1 and 2 only
};

// Every non-null field replaces the type's; false (nothing changed) for a
// type outside 0..5.
Bool GObj_RegisterTextTypeProcs(uint32_t type, const GObjTextTypeProcs* procs);
// Empties every slot again.
void GObj_ResetTextTypeProcs();
// The type's procedures; null for a type outside 0..5.
const GObjTextTypeProcs* GObj_GetTextTypeProcs(uint32_t type);

// The object's text type: its kind's text category (kind table word 22).
uint32_t GObj_GetTextType(GObjRef obj);

// Applies style (overlaid on the object's text style) and, when sizeStep is
// not 0, steps the text size through kMFSFontSizeLadder (an unset size
// steps from 12).  For text types 1 and 2 the body style follows, the
// object's colour takes the text style's colour when it has one, and a
// caption's whole body tree is restyled.  The text is laid out again
// unless the object is being read or written (SObjIndex is not -1).  An
// object whose kind has no text type (category 8) is left alone.
void GObj_ApplyTextStyle(GObjRef obj, const MFS_Style* style, int32_t sizeStep);

// Lays the object's text out again through its text type's procedure,
// invalidating the areas it covers before and after when invalidate is
// set.  Nothing while the object is being read or written.
void GObj_RelayoutText(GObjRef obj, Bool invalidate);

// The refresh-text procedure (kind table word 6) of the kinds whose only
// text is laid out by their type: GObj_RelayoutText (obj, false).
void GObj_DefaultRestyleProc(GObjRef obj);
// The one of text objects, measurements and calculations: the body tree is
// marked dirty first.
void GObj_BodyTextRestyleProc(GObjRef obj);
// Puts the two procedures into the kind table's shared word 6 (kinds 0, 7,
// 11 and kinds 1-6, 9, 10, 12, 13, 18); once at engine start.
void GObj_RegisterTextStyleProcs();

// ---- Default class records (gobj_record.cpp) ------------------------------------------

// Word 11 of kinds 0, 7, 10, 11, 17: the version gate with record sizes
// (8, 8), then geomBounds as one 8-byte field through GObj_SwapRectHalves
// ({left, top, right, bottom}, signed 16-bit each).
TnqErr GObj_DefaultClassRecord(CodecContext* codec, GObjRef obj);

// A class record moved by a field procedure over the whole stored block:
// field(archive block, class data, direction, codec) with direction 0 write
// from the object, 1 read into it, 2 archive to archive.  The size pass
// records archiveSize for an archive destination, memorySize otherwise; the
// stored block is read from a zero-filled copy of archiveSize bytes, so a
// short record reads as zeros (notice 3) and a longer one notes 4.
using GObjClassFieldProc = TnqErr (*)(uint8_t* archive, uint8_t* classData, uint32_t direction, CodecContext* codec);
TnqErr GObj_DefaultClassStreamProc(CodecContext* codec, GObjRef obj, uint32_t memorySize, uint32_t archiveSize,
                                   GObjClassFieldProc field);
