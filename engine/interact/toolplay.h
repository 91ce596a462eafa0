// Toolplay: the one engine that applies every construction tool (the
// built-in tools 4..11 and the custom tools) to the front sketch.
//
// A tool is a recipe of givens and steps.  Toolplay keeps a match table
// (customtool.h) saying which object of the sketch plays each given and
// step, shows tentative objects that follow the pointer, builds each step
// as soon as its givens are matched, and at the end records one undo step
// and selects the results.  The chain through the slots' `next` fields is
// the order in which givens are asked for and steps built.
//
// Given states: 0 a point, 1 a path not yet begun, 2 collecting the path's
// defining points, 3 any other genus (matched only by clicking an object).
// Candidate kinds under the pointer: 0 none, 1 an existing object, 2 a
// point on a path, 3 an intersection, 4 a free position, 5 not yet tracked.
//
// The state is one record for the process, valid while modal bit 1 is set.
#pragma once

#include "engine/base/types.h"
#include "engine/core/sketch.h"
#include "engine/interact/customtool.h"
#include "engine/interact/status.h"

enum : uint32_t {
    kGivenPoint = 0,
    kGivenPathNotBegun = 1,
    kGivenCollecting = 2,
    kGivenOther = 3,
};

enum : uint32_t {
    kCandidateNone = 0,
    kCandidateExisting = 1,
    kCandidateOnPath = 2,
    kCandidateIntersection = 3,
    kCandidateFree = 4,
    kCandidateUntracked = 5,
};

// Codes of toolplay.
enum : TnqErr {
    kToolplayGoOn = 0,
    kToolplayNotDistinct = 202,
    kToolplayComplete = 203,
};

// x of a toolplay point that is none, and of a point "far away".
inline constexpr INT_Coord kToolplayNoPoint = -32768;
inline constexpr INT_Coord kToolplayFarAway = -32767;

struct ToolplayStatusSource {
    uint32_t genus;
    uint32_t code;  // an entry of string list 14
    GObjRef object;
    uint64_t changes;
};

struct ToolplayState {
    CustomToolPlay play;
    uint32_t extraCount;        // extra slots taken
    uint32_t tool;              // 4..11 or 16
    int32_t chainHead;          // first slot of the chain

    // The current given.
    int32_t givenSlot;
    uint32_t givenGenus;
    int32_t pointsNeeded;
    uint32_t givenState;
    int32_t lastExtra;          // -1 none
    int32_t vertexCount;
    Bool buildsEdges;
    Label_PoolEntry labelSnapshot[kLabelSequenceCount];
    uint64_t seedSnapshot;

    // The tentative record.
    GObjRef tentative;
    uint32_t candidateKind;
    GObjRef candidate;
    GObjRef candidate2;
    double pathParam;
    uint32_t isectRelation;
    RealPoint candidatePosition;

    INT_Point lastPoint;        // x = kToolplayNoPoint: none
    RealPoint lastClick;
    INT_Rect dirtyRect;
    Bool deselectAtFirstClick;
    Bool shiftMayConstrain;
    Bool stepsRebuilt;
    Bool clicked;               // a click has been taken

    ToolplayStatusSource status;
};

// The process-wide state (valid while modal bit 1 is set).
ToolplayState* Toolplay_GetState();
Bool Toolplay_IsActive();

TnqErr Toolplay_BeginBuiltin(uint32_t tool);
TnqErr Toolplay_BeginCustom(Sketch* toolSketch);
TnqErr Toolplay_Start();
void Toolplay_Track(INT_Point point, Bool constrain);
Bool Toolplay_Click(INT_Point point, Bool extend, Bool constrain);
Bool Toolplay_DoubleClick();
void Toolplay_RetrackLastPoint();
void Toolplay_End(Bool cancel, Bool setIdle, Bool resync);
GObjRef Toolplay_GetSlotObject(Sketch* toolSketch, int32_t index);

// The point at the crossing of a and b that the relation builds; relation
// 112 first takes the solution nearest the point.  The new or reused point
// (linked, not computed), or none; *statusOut the construction status.
GObjRef Toolplay_ConstructCrossing(GObjRef a, GObjRef b, uint32_t relation, RealPoint near, Bool recordUndo,
                                   uint16_t* statusOut);
void Toolplay_ProduceStatus(UniChar** textOut, const StatusSource* source);

// ---- Tests -------------------------------------------------------------------------

void Toolplay_Reset();
