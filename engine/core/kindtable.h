// The object kind table and the image-class table.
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
#pragma once

#include "engine/core/types.h"

struct GCtx;  // a drawing context of the graphics layer
struct CodecContext;
struct TextRecordContext;
struct ArchiveVersionInfo;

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
using GObjTextRecordProc = TnqErr (*)(TextRecordContext* context, GObjRef obj);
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
struct GObjOptionalMethods {
    void* procs[4];  // the fourth is called as (object, 1) and (object, 2) on re-integration by undo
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

// The object's style flags (word 21; 0 for a kind without the query) and
// whether its kind carries a label (word 18 answers true).
uint32_t GObj_StyleFlags(GObjRef obj);
Bool GObj_KindCanLabel(GObjRef obj);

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

// ---- Image classes --------------------------------------------------------------------
//
// Objects whose images, traces and samples are stored many at a time (loci,
// iterated images, the trace renderer) keep them through a row of the
// image-class table, selected by kind word 2.  Rows and their owners:
// 0 points, 1 straight objects, 2 circles, 3 polygons, 4 arcs, 5 locus
// samples (families), 6 pictures, 7 pixel maps, 8 text.  The owners
// register their procedures as the kinds do; the sample storage of rows
// 0-4, 6 and 7 and the version gates are shared and filled in here.

inline constexpr uint32_t kImageClassRows = 9;

// The current version of the native format's book header: sample layouts
// of image classes 5 to 8 can be stored only in archives at least this new.
inline constexpr uint32_t kNativeBookHeaderVersion = 5;

using ImageClassSampleSizeProc = void (*)(GObjRef obj, int32_t mode, uint32_t* sizeOut);
using ImageClassAllocateProc = void* (*)(uint64_t count, uint32_t elementSize);
using ImageClassFreeProc = void (*)(void* samples, uint64_t count, uint32_t elementSize);
using ImageClassStoreProc = void (*)(GObjRef obj, void* sampleOut, void* state);
using ImageClassWriterProc = ImageClassStoreProc (*)(GObjRef obj, int32_t mode);
using ImageClassDrawProc = void (*)(GCtx* context, GObjRef owner, void* state);
using ImageClassHitTestProc = Bool (*)(INT_Point pt, GObjRef owner, void* state);
using ImageClassRectTestProc = Bool (*)(const INT_Rect* rect, GObjRef owner, void* state);
using ImageClassVersionGateProc = Bool (*)(const ArchiveVersionInfo* version);

struct GObjImageClassRow {
    ImageClassSampleSizeProc sampleSize;   // 0  bytes of one stored sample
    ImageClassAllocateProc allocateSamples;  // 1
    ImageClassFreeProc freeSamples;        // 2
    ImageClassWriterProc sampleWriter;     // 3  the procedure that stores one sample
    void* unused;                          // 4  empty in every row
    ImageClassDrawProc draw;               // 5
    ImageClassDrawProc drawSelected;       // 6
    ImageClassDrawProc drawScaled;         // 7
    ImageClassHitTestProc hitTest;         // 8
    ImageClassRectTestProc rectTest;       // 9  empty in rows 2-6: callers test the bounds
    uint16_t sampleWeight;                 // 10 weight of the default sample count
    uint16_t zero;                         // 10
    uint32_t genus;                        // 10 the genus sampled densely (divisor 64)
    ImageClassVersionGateProc versionGate;  // 11 the samples can be stored in that archive
};

extern GObjImageClassRow GObjImageClassTable[kImageClassRows];

// The row of an image class; null for 10 (none) and any other class
// beyond the table.
const GObjImageClassRow* ImageClass_Row(uint32_t imageClass);

// As GObj_RegisterKind: non-null procedure words replace the row's; the
// weight, genus and the empty word 4 stay.  False for classes beyond row 8.
Bool ImageClass_Register(uint32_t imageClass, const GObjImageClassRow& procs);
void ImageClass_ResetTable();

// count x elementSize bytes, zero-filled, never drawing on the memory
// reserve; null when the heap refuses or the product overflows.
void* ImageClass_AllocateSamples(uint64_t count, uint32_t elementSize);
void ImageClass_FreeSamples(void* samples, uint64_t count, uint32_t elementSize);

// Version gates: rows 0-4 can always be stored; rows 5-8 only when the
// archive's format version (the fourth 32-bit field of its version record)
// is at least kNativeBookHeaderVersion.
Bool ImageClass_AlwaysCurrent(const ArchiveVersionInfo* version);
Bool ImageClass_IsCurrentVersion(const ArchiveVersionInfo* version);

// The default sample count of a locus of an object of this image class and
// genus: for points the function-samples setting when the genus is a
// function plot (55), else the locus-samples setting; for other classes
// the locus-samples setting x the row's weight / (64 when the genus is the
// row's dense genus, else 16), in integer arithmetic and never below 5.
int64_t Locus_DefaultSampleCount(uint32_t imageClass, uint32_t genus);
