// The sketch record, the current and front sketch, invalidation and the
// drawing pass, the per-sketch idle step, colours.
//
// A sketch is one page of a document: its objects, their drawing layers,
// its selection, undo history, label counters, preferences, idle job and
// drawing state.  Almost every engine procedure works on the process-wide
// current sketch; a caller that works on another sketch makes it current
// and restores the previous one (SketchCurrentGuard does both).
//
// Making a sketch current also installs its object-list arena: list handles
// are only meaningful while their sketch is current.  While a sketch is
// current its `web` may be out of date (the installed arena moves when it
// grows); it is brought up to date when another sketch is made current.
//
// The platform's part of drawing (trace layers, selection drawing, the
// scroll view, flushing the dirty rectangle) is reached through the
// procedure table SketchPlatformProcs, which the platform fills at launch;
// an empty slot does nothing.
#pragma once

#include "engine/base/job.h"
#include "engine/base/types.h"
#include "engine/commands/dialogdata.h"
#include "engine/commands/prefs.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/interact/motion.h"
#include "platform/print.h"

struct ListenerNode;
struct UndoRecord;
struct BookRecord;
struct MFSEditSession;
struct GCtx;

// ---- Records ----------------------------------------------------------------------

// The part written with the page.
struct SketchPersistent_InternalStruct {
    int64_t numGObjs;
    INT_Rect sketchRect;  // the visible part of the sketch, refreshed by the platform
    SketchPrefStruct pref;
    int16_t sketchTargetIndex;
    uint8_t snapToGrid;
};

// A marked object and the state of its mark.
struct Role_Data {
    GObjRef theGObj;
    uint32_t theState;
};
inline constexpr int kMarkedObjectSlots = 31;

// One automatic label sequence's counters.
struct Label_PoolEntry {
    int32_t defSequenceIndex;
    int32_t defSequenceCount;
    int32_t indexCount;
};
inline constexpr int kLabelSequenceCount = 21;

inline constexpr int kTransformControlCount = 14;

struct SketchIdleTaskState {
    JobStruct idleJob;
    MotionState motion;
    void* stageBossAppearances;  // running emphasis animations
    struct {
        int32_t framesTilNextFade;
    } fadeTraces;
    Sketch* thisSketch;
    uint64_t nextFrameIsLateTimer;  // tick deadline
    uint64_t frameCounter;
};

// The givens of a tool script with their recorded genus.
struct SketchGivenInfo {
    GObjRef obj;
    uint32_t genus;
};

// Where new objects come from (Sketch.newGObjSource).
enum : uint32_t {
    kNewGObjConstructed = 0,
    kNewGObjReading = 1,
    kNewGObjReadingOld = 2,
    kNewGObjMakingTool = 3,
    kNewGObjMakingToolSteps = 4,
    kNewGObjApplyingTool = 5,
    kNewGObjPasting = 6,
    kNewGObjMakingToolOther = 7,
};

struct GObjPlacementIndex;

struct Sketch {
    SketchPersistent_InternalStruct d;
    GObjRef firstGObj;
    GObjRef lastGObj;
    GObjRef firstSelGObj;
    GObjRef drawingLayerHead[kDrawingLayerCount];
    GObjRef drawingLayerLastHit[kDrawingLayerCount];
    INT_Rect dirtyRect;
    INT_Rect mostRecentSignificantPrimalDomain;
    GObjListArena* web;
    Role_Data MarkedObject[kMarkedObjectSlots];
    uint32_t selectionStability;
    uint32_t SketchGraphStability;
    uint32_t maxAffectValue;
    UndoRecord* currentUndo;
    UndoRecord* currentRedo;
    UndoRecord* lastSavedUndo;
    Label_PoolEntry labelPool[kLabelSequenceCount];
    uint32_t numUserHiddenGObjs;
    void* SketchOS_ptr;
    INT_Rect traceRect;
    DialogDataRecord transformControls[kTransformControlCount];
    SketchIdleTaskState idle;
    uint32_t newGObjSource;
    void* pendingButtonActionsQueue;
    BookRecord* sketchbook;
    UniChar* sketchName;
    MFSEditSession* mfsSession;
    PrintPageInfo printInfo;
    INT_Point lastPasteOrigin;  // {32767, 32767} for none
    GObjRef* SObjTable;
    SketchGivenInfo* GivensInfo;
    UniChar* unicodeScriptComment;
    int32_t numGivens;
    int32_t numSObjs;
    ListenerNode* listeningQueue;
    void* firstObjectInfoBalloon;
    void* balloonCapturingMouse;
    void* customTransforms;
    INT_Rect renderRect;
    double xScale;
    double yScale;
    GObjPlacementIndex* placementIndex;  // where new texts may go (gobj_construct.cpp); null: none yet
};

// ---- Sketch -------------------------------------------------------------------------

Sketch* Sketch_New(uint32_t arenaSlots, BookRecord* book);
void Sketch_Dispose(Sketch* sketch);
void Sketch_Deactivate(Sketch* sketch);
TnqErr Sketch_SetPageName(Sketch* sketch, const UniChar* name);

void Sketch_SetCurrent(Sketch* sketch, Sketch** previousOut);
Sketch* Sketch_GetCurrent();
BookRecord* Sketch_GetCurrentBook();
Sketch* Sketch_GetFront();
BookRecord* Sketch_GetFrontBook();
Bool Sketch_CurrentIsFront();
void Sketch_ActivateFront();

// Makes a sketch current for the guard's life and restores the previous one.
class SketchCurrentGuard {
public:
    explicit SketchCurrentGuard(Sketch* sketch) { Sketch_SetCurrent(sketch, &previous_); }
    ~SketchCurrentGuard() { Sketch_SetCurrent(previous_, nullptr); }
    SketchCurrentGuard(const SketchCurrentGuard&) = delete;
    SketchCurrentGuard& operator=(const SketchCurrentGuard&) = delete;
    Sketch* previous() const { return previous_; }

private:
    Sketch* previous_ = nullptr;
};

SketchPrefStruct* Sketch_GetPrefs();

// The current sketch's sketchRect; without a current sketch the whole
// coordinate range -30000..30000.
const INT_Rect* Sketch_CurrentSketchRect();

// The largest point extent of the drawing metrics, in pixels: how far the
// drawing of an object may reach beyond its geomBounds.  12 at scale 1,
// until the platform's drawing metrics supply it.
double Sketch_LargestPointExtent();

// The pick tolerance in sketch pixels: the application's pick-tolerance
// setting (2, 5 or 9 pixels) divided by the current sketch's xScale.
double Sketch_HitTolerance();

Bool Sketch_HasVisibleObjects(Sketch* sketch);
uint32_t GObj_GetEffectiveGenus(GObjRef obj);

// ---- Invalidation and extent -----------------------------------------------------------

void Sketch_InvalObject(GObjRef obj);
void Sketch_InvalRect(const INT_Rect* rect);
void Sketch_ObjectsBounds(Bool selectedOnly, Bool significant, Bool clipHugeLoci, INT_Rect* out);
void Sketch_ComputeSignificantDomain(Bool clipHugeLoci);
void Sketch_UpdateSignificantDomain(Bool clipHugeLoci);
void Sketch_GetSelectionBounds(INT_Rect* out, Bool significant, Bool clipHugeLoci);
void Sketch_RecomputeAll(Bool addOld);

// Grows the rectangle on each side by the largest point extent; an edge
// that would leave the 16-bit range stays where it is.
void Sketch_GrowByPointExtent(INT_Rect* rect);

void Sketch_DrawTraceMark(GCtx* context, GObjRef obj, void* arg);
void Sketch_EraseTraces(Sketch* sketch);
Bool Sketch_GetTraceRect(INT_Rect* out);

// ---- Drawing --------------------------------------------------------------------------

enum : int32_t {
    kSketchDrawScreen = 0,
    kSketchDrawPrint = 1,
    kSketchDrawPicture = 2,  // the whole sketchRect, selected objects only
};

// The drawing pass over layers 1 to 11 (see sketch_draw.cpp).
void Sketch_DrawRect(GCtx* context, const INT_Rect* rect, int32_t mode, void* arg);

void Sketch_DrawUpdate(GCtx* context, const INT_Rect* rect);
void Sketch_DrawForPrint(GCtx* context, const INT_Rect* rect, void* arg);
void Sketch_DrawForPicture(GCtx* context, void* arg);
void Sketch_DrawSelectedInLayer(GCtx* context, const INT_Rect* rect, uint32_t layer);

// ---- Idle ---------------------------------------------------------------------------------

void Sketch_StartIdleJob(Sketch* sketch);
void Sketch_RunIdleJobNow(Bool ask);
Bool Sketch_IdleStep(JobStruct* job);
int32_t Sketch_FadeInterval(Sketch* sketch);

// ---- Back-flash ---------------------------------------------------------------------------
//
// While a menu item, table row or panel points at an object, that object
// flashes: it is shown, its label is shown and its highlight bit
// (renderState bit 0) is set; it gets its own state back when another object
// takes its place.  One object flashes per process.  Nothing changes while
// the current sketch numbers its objects (numSObjs > 0).

// Makes the object (or none) the flashed one; the previous one is restored
// with its own sketch made current.  Answers the previously flashed object.
GObjRef Sketch_SetBackFlashObject(GObjRef obj);

// Forgets the flash of an object that is being disposed, restoring nothing.
void Sketch_ForgetBackFlashObject(GObjRef obj);

// ---- Platform -----------------------------------------------------------------------------

struct SketchPlatformProcs {
    // Drops both trace layers of the sketch.
    void (*eraseTraceLayers)(Sketch* sketch);
    // Draws the object (or its trace mark) into the current sketch's trace layer.
    void (*drawIntoTraceLayer)(GCtx* context, GObjRef obj, void* arg);
    // Fades the trace layers (alpha 0.8) and invalidates the traced area.
    void (*fadeTraceLayers)(Sketch* sketch);
    // Composites the trace layers, once per pass, before drawing layer `layer`
    // (kDrawingLayerCount when the pass closes without having drawn them).
    void (*drawTraceLayerOnce)(GCtx* context, Sketch* sketch, uint32_t layer);
    // Switches the context into selection-highlight drawing or back.
    void (*setSelectionDrawing)(GCtx* context, uint32_t layer, Bool on);
    // The sketch's extent (mostRecentSignificantPrimalDomain) changed.
    void (*updateScrollView)(Sketch* sketch);
    // Refreshes d.sketchRect from the view.
    void (*updateSketchRect)(Sketch* sketch);
    // Redraws the accumulated dirty rectangle now.
    void (*flushInvalRect)(Sketch* sketch, Bool notFront);
    // Releases SketchOS_ptr as the sketch is disposed.
    void (*releaseSketchData)(Sketch* sketch);
    // True while the printable extent is being computed.
    Bool (*computingPrintableExtent)();
};

// The process-wide table; never null.
SketchPlatformProcs& Sketch_PlatformProcs();
void Sketch_ResetPlatformProcs();
