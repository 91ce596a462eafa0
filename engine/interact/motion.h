// The motion engine: animations, moves and drags that step on a sketch's
// idle job.
//
// Every sketch keeps its running motions in its MotionState; the sketch's
// idle job calls Motion_Tick every 2 engine ticks.  A tick lets each
// running motion take one step, works out which objects the moved objects
// affect (the moved-objects list), recomputes them in sketch order and adds
// the changed areas to the dirty rectangle.  Drags with the arrow tools and
// the arrow-key nudge run as a drag session in the same tick, always placed
// from a snapshot of the dragged objects taken at the press.
//
// A motion is a FundamentalMotionStruct header followed by the data of its
// kind; a kind is one row of MotionKindTable (9 procedures).  The pointer
// links of a motion that is in no chain or list hold all ones, which is
// distinct from null (the end of a chain).
//
// Walks over activeMotions are bracketed by numDeferredListChangeClients: a
// motion stopped inside a walk is only marked and is freed when the
// outermost walk ends.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobjlist.h"

struct FundamentalMotionStruct;
struct ConstructMoverEntry;
struct UndoDescriptor;
struct MFS_NodeStruct;

// ---- Per-sketch state --------------------------------------------------------------

struct MotionState {
    uint8_t affectList_isStale;
    uint32_t cachedSketchGraphStability;
    GObjRef globalAffectList;  // through GObjectStruct.nextMotionAffected, in sketch order
    FundamentalMotionStruct* activeMotions;  // newest first
    int32_t motionStability;
    uint8_t motionIsPaused;
    int32_t numDeferredListChangeClients;
    uint8_t deferredDeleteMotionRequest;
};

void Motion_InitState(MotionState* state);

// ---- Motions -----------------------------------------------------------------------

// The all-ones value of a motion link: in no chain (chainNext) or removed
// from the list (next).
inline FundamentalMotionStruct* const kMotionNotLinked =
    reinterpret_cast<FundamentalMotionStruct*>(~uintptr_t{0});

struct FundamentalMotionStruct {
    FundamentalMotionStruct* chainNext;
    GObjRef source;      // the action button that started it, holding one run of it
    uint32_t batchMark;  // 1 while a Move button's start counts it
    FundamentalMotionStruct* next;
    uint8_t stopped;
    uint32_t kind;
    uint8_t suspended;   // one of its objects is being dragged
    uint8_t fresh;
    GObjRef target;
};

// The data of a motion's kind follows the header.
template <typename KindData>
inline KindData* Motion_KindData(FundamentalMotionStruct* motion) {
    return reinterpret_cast<KindData*>(motion + 1);
}

enum : uint32_t {
    kMotionKindPath = 0,
    kMotionKindWander = 1,
    kMotionKindJump = 2,
    kMotionKindScale = 3,
    kMotionKindMove = 4,
    kMotionKindValue = 5,
    kMotionKindDrag = 6,
    kMotionKindCount = 7,
};

// The part an object takes in the current motions (GObjectStruct.motionStatus).
enum motionStatusEnum : uint32_t {
    kMotionStatusNone = 0,
    kMotionStatusExistenceOnly = 1,
    kMotionStatusRecomputed = 2,
    kMotionStatusAllParentsMove = 3,
    kMotionStatusMovedText = 4,
    kMotionStatusMovedRecomputed = 5,
    kMotionStatusMoved = 6,
    kMotionStatusValue = 7,
    kMotionStatusMovedValue = 8,
    kMotionStatusStepping = 9,
};

// ---- The kind table ----------------------------------------------------------------
//
// An empty slot does nothing; an empty step (slot 6) ends the motion.

struct MotionKindRow {
    // 0 init: fill the kind data after the header is set.
    void (*init)(FundamentalMotionStruct* motion, GObjRef parameter, uint32_t kind, uint32_t modeArg,
                 uint32_t directionArg, const void* settings);
    // 1 start: 0, or why it cannot run.
    TnqErr (*start)(FundamentalMotionStruct* motion);
    // 2 set speed: relative multiplies, absolute replaces (pixels per step).
    void (*setSpeed)(FundamentalMotionStruct* motion, double value, Bool relative);
    // 3 reverse.
    void (*reverse)(FundamentalMotionStruct* motion);
    // 4 dispose: free what the kind owns.
    void (*dispose)(FundamentalMotionStruct* motion);
    // 5 refresh: its objects start (1) or stop (0) being dragged.
    void (*refresh)(FundamentalMotionStruct* motion, Bool suspended);
    // 6 step: advance one step; 0 ends the motion.
    Bool (*step)(FundamentalMotionStruct* motion);
    // 7 enumerate: the index-th driven object, and whether its value (not
    // its place) changes; true while more follow.
    Bool (*enumerate)(FundamentalMotionStruct* motion, uint32_t index, GObjRef* objOut, Bool* valueOut);
    // 8 drives object.
    Bool (*drives)(FundamentalMotionStruct* motion, GObjRef obj);
    // The bytes of kind data after the header, and where the speed that the
    // speed range reads lies in it (-1: none).
    uint32_t dataSize;
    int32_t speedOffset;
    // Whether a motion of the kind can be reversed (the speed range's flag).
    Bool (*isReversible)(FundamentalMotionStruct* motion);
};

// Rows of kinds 0..6; empty until the kinds are filled in.
extern MotionKindRow MotionKindTable[kMotionKindCount];
const MotionKindRow& Motion_KindRow(uint32_t kind);
// Tests put a kind of their own into a row; false for a kind out of range.
Bool Motion_RegisterKind(uint32_t kind, const MotionKindRow& row);
void Motion_ResetKindTable();
// Fills the row of kind 5 (a parameter's value).
void Motion_RegisterValueKind();

// ---- The scheduler -----------------------------------------------------------------

FundamentalMotionStruct* Motion_New(GObjRef target, GObjRef parameter, uint32_t kind, uint32_t modeArg,
                                    uint32_t directionArg, const void* settings);
TnqErr Motion_Start(FundamentalMotionStruct* motion, GObjRef source, Bool* newObjectsOut);
void Motion_Stop(FundamentalMotionStruct* motion);
void Motion_StopOne(FundamentalMotionStruct* motion);
void Motion_FlushDeferredStops();
FundamentalMotionStruct* Motion_FindDriving(GObjRef obj, Bool valueFlag);
FundamentalMotionStruct* Motion_CollectMotions(Bool onlySelection);

// Flag 1 selects the stopped motions' visible targets; flag 2 stops only
// the motions of the selection; other bits are ignored.  Action slot 33 is
// this procedure with the command's argument, as the command catalogue
// gives it: Stop Animation passes 0x4002 (the selection's motions) and Stop
// All Motions 0x8000 (every motion).
enum : uint32_t {
    kMotionStopSelectTargets = 1,
    kMotionStopOnlySelection = 2,
};
void Motion_StopAll(uint32_t flags);
void Motion_StopForSource(GObjRef button);
void Motion_StopForObject(GObjRef obj, Bool stopPositionMotions, Bool stopValueMotions);

void Motion_TogglePause();
void Motion_SetSpeedAll(double value, Bool onlySelection, Bool relative);
void Motion_ReverseAll(Bool onlySelection);
Bool Motion_GetSpeedRange(Bool onlySelection, double range[2], Bool* reversibleOut);

// The typed speed of the motion controller: the front sketch's running
// motions (only the selection's when something is selected) get the
// absolute speed, then command group 8 is refreshed.
void Motion_SetSpeed(double speed);

void Motion_InvalidateMovedList();
void Motion_RebuildMovedList(Bool onlyFresh);
void Motion_RefreshMovedList();

Bool Motion_Tick();
TnqErr Motion_RecordUndo(const UndoDescriptor* descriptor, GObjRef objectChain);
void Motion_UpdateModeFlags(Sketch* sketch);
// chain: the movers array of a construction analysis, ended by a null object.
void Motion_SuspendForDrag(const ConstructMoverEntry* chain);

// The running-motion count of all sketches (kinds other than 6).
int32_t Motion_RunningCount();

// ---- Drag sessions -----------------------------------------------------------------
//
// The session takes ownership of the movers array (chain).  undoDescriptor
// names the undo step that holds the state before the drag.

Bool Motion_BeginDrag(GObjRef grabbed, GObjRef single, INT_Point startPoint, ConstructMoverEntry* chain,
                      const UndoDescriptor* undoDescriptor, GObjRef axis);
void Motion_DragTo(INT_Point point, Bool shift);
void Motion_EndDrag();
// Ends the session as Motion_EndDrag does, where the last step left it,
// except that a merge the point was offered is not made (the tracking was
// cancelled).
void Motion_CancelDrag();
void Motion_MapAxisDrag();
// Whether a session is open in the sketch (null: any sketch).
Bool Motion_DragIsActive(Sketch* sketch);
// The drag step of the session, run by Motion_Tick.
void Motion_DragStep();
// What the moved-objects list reads of the session: its movers array (null
// without a session), and whether it is still fresh (taking clears it).
const ConstructMoverEntry* Motion_DragChain();
Bool Motion_DragTakeFresh(Bool take);
// Recomputes the current sketch's moved-objects list in order and redraws
// what changed (the second half of a tick).
void Motion_RecomputeMoved();
// Closes a session without touching its objects (tests, engine reset).
void Motion_ResetDrag();

// ---- Motion commands ---------------------------------------------------------------

FundamentalMotionStruct* Motion_BuildForObjects(GObjRef objectChain);
TnqErr Motion_StartMoveButton(GObjListHandle pairs, uint32_t speedIndex, GObjRef button, Bool follow);
void Motion_DoCommand(uint32_t command);
GObjListHandle Motion_GetTargetList();
// What the motion controller acts on, as formula text (a new tree), with
// the " Target: " prefix when asked; none without a sketch or a target.
MFS_NodeStruct* Motion_NewTargetMFS(Bool withPrefix);
void UIC_StopAllSketches_actionProc(uint32_t argument);
void UIC_MotionController_actionProc(uint32_t argument);
Bool UIC_Motion_updateProc(int32_t entry, int32_t descriptorParam, uint32_t* titleOut, uint32_t* formatOut,
                           uint32_t* slotOut, uint64_t* argumentOut);

// ---- Tests -------------------------------------------------------------------------

// Forgets the running count and any open drag session (whose objects must
// already be gone).
void Motion_Reset();
