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
// never names them.  Rows 20 and 21 are sentinels: any stored kind code
// above 19 reads as kind 21, the unknown kind, whose row answers nothing.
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

// The row of a kind; out-of-range kinds give the unknown row.
const GObjKindRow& GObj_KindRow(uint32_t kind);
