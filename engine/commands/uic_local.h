// What the files of the command table share among themselves.
#pragma once

#include "engine/core/genus.h"
#include "engine/core/sketch.h"
#include "engine/core/gobjlist.h"
#include "engine/base/types.h"

#include <initializer_list>

// An in-place text edit is active in the sketch.
inline Bool UIC_EditActive(const Sketch* sketch) { return sketch && sketch->mfsSession ? 1 : 0; }

// Numbers, distance and angle parameters.
inline Bool UIC_IsParameterGenus(uint32_t genus) {
    return genus == kGenusParameter || genus == kGenusDistanceParameter || genus == kGenusAngleParameter;
}

// The n-th selected object of the current sketch in chain order (most
// recently selected first) that is of the genus; null past the last.
GObjRef UIC_NthSelected(uint32_t genus, uint32_t n);

// The location of a point of the point kind; false for other objects.
Bool UIC_PointLocation(GObjRef obj, RealPoint* at);

// Keeps the path markers' common style and direction until the next analysis.
void UIC_SummaryCacheArrowStyle(uint32_t style, uint32_t direction);

// The range of layer orders of the selected and of the other visible,
// existing objects of the ordered layer, and whether Bring to Front (0) or
// Send to Back (1) would change anything.
Bool UIC_ArrangeWouldMove(uint32_t toBack);

// ---- Building objects as one step (uic_build.cpp) ---------------------------------------
//
// A plan lists the objects a command makes: each its relation, parent list
// and data thread, which the plan owns until the constructor takes them
// over.  Building makes them as one undoable step with the results
// selected; new values show their parents' labels and new points get their
// automatic labels as the preferences ask.

struct UIC_PlannedObject {
    uint32_t relation;
    GObjListHandle parents;
    GObjListHandle thread;
};

struct UIC_Plan {
    UIC_PlannedObject* objects = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

// Room for n objects; false without memory.
Bool UIC_PlanReserve(UIC_Plan* plan, uint32_t n);

// Adds an object; the plan takes the lists over (also when it fails: false
// when there is no room or a list cannot be made).
Bool UIC_PlanAdd(UIC_Plan* plan, uint32_t relation, GObjListHandle parents, GObjListHandle thread);
Bool UIC_PlanAddParents(UIC_Plan* plan, uint32_t relation, std::initializer_list<GObjRef> parents,
                        GObjListHandle thread = 0);

// Builds the planned objects as one step and empties the plan; answers the
// last object made, null when nothing was (or a construction failed and the
// step was rolled back).  With hideFirstParents the first parent of each
// object is hidden within the same step.
GObjRef UIC_PlanBuild(UIC_Plan* plan, Bool hideFirstParents = 0);
void UIC_PlanDispose(UIC_Plan* plan);
