// Creation steps: several constructions made as one undoable step, and the
// restyling of new objects that coincide with existing ones.
//
// A command that builds several objects keeps them in a creation list, an
// object list read as pairs:
//
//   item 2i      the object
//   item 2i + 1  its construction status (kConstructStatus...), as a word
//
// and either commits the list (one undo record for the whole step) or rolls
// it back.  Only what the step made is undone: a new object is disposed, a
// reused object that was shown again is hidden again, and a reused object
// that was already there is neither listed nor touched.
//
// Sketch_ConstructObjects is the general form behind the commit: it asks a
// creator for each object, selects and redraws the results and records one
// undo step; when anything fails it hands every object back to a destroyer.
//
// Everything here acts on the current sketch.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"

// ---- Creation lists ----------------------------------------------------------------

// An empty creation list (0).  GObjList_Count gives its item count: twice
// the number of pairs.
GObjListHandle Construct_NewCreatedList();

// Adds a construction.  A reuse of an object that was there unchanged
// (status 1 or 5) adds nothing and succeeds.  Otherwise the object and its
// status are appended and the object is recomputed, widening the sketch's
// dirty rectangle.  When the list cannot grow the object is rolled back,
// *obj cleared and the answer is false (the caller then rolls back the list).
Bool Construct_AddCreated(GObjListHandle* list, GObjRef* obj, uint16_t status);

// Forgets the pairs beyond the first `itemCount` items without rolling them
// back (an odd count keeps the pairs wholly inside it).  A list left empty
// is disposed.
void Construct_TruncateCreated(GObjListHandle* list, uint32_t itemCount);

// Rolls back the pairs beyond the first `keepCount` items, last first: a new
// object is invalidated and disposed with unlinking, a reused object shown
// again is hidden again without an undo record.  A list left empty is
// disposed.
void Construct_RollBackCreated(GObjListHandle* list, uint32_t keepCount);

// Records the list as one undo step named after the common genus of its
// objects (plural for two or more) and disposes it; an object listed twice
// is recorded once.  An empty list just succeeds.  When the step cannot be
// recorded every construction of the list is rolled back and the answer is
// false.
Bool Construct_CommitCreated(GObjListHandle* list);

// Pair `index` of the list: its object, and its status in *status.  Null
// (status 0) past the end.
GObjRef Construct_GetCreatedPair(int32_t index, GObjListHandle list, uint16_t* status);

// ---- Constructing several objects as one step ---------------------------------------

// creator (i, refcon, out status) makes or returns object i; null when it
// fails.  destroyer (i, refcon, obj, status) undoes one construction.
using ConstructCreatorProc = GObjRef (*)(int32_t index, void* refcon, uint16_t* status);
using ConstructDestroyerProc = void (*)(int32_t index, void* refcon, GObjRef obj, uint16_t status);

// undoName for a step that makes no undo record.
inline constexpr int32_t kConstructNoUndo = -999;

// Makes n objects through creator, as one step: with selectResults the
// shown, existing results are selected instead of what was selected; with
// hideFirstParents the shown first parent of each object is hidden (state
// 4) within the step.  Unless undoName is kConstructNoUndo, one undo record
// named by undoName (an entry of string list 0) holds the new objects, the
// reused ones shown again and the hidden parents, and the new objects that
// coincide with existing ones restyle them (GObj_MarkDuplicates).  Returns
// the last object; null when a creator fails or the record cannot be made,
// every construction then being handed to destroyer, last first.
GObjRef Sketch_ConstructObjects(Bool selectResults, Bool hideFirstParents, int32_t n, ConstructCreatorProc creator,
                                ConstructDestroyerProc destroyer, void* refcon, int32_t undoName);

// The default destroyer: a new object is disposed with unlinking, a reused
// one shown again is hidden again; any other reuse is left alone.
void Sketch_DefaultUnconstruct(int32_t index, void* refcon, GObjRef obj, uint16_t status);

// ---- Coinciding new objects ---------------------------------------------------------------

// For each shown, existing new object of the chain whose relation has a
// duplicate rule (a segment, ray or arc): an existing path of the rule's
// genera through the same parents is thinned (stroke 2 becomes 1), and a
// new object lying on an axis through its parents is widened by one (never
// to 4 or more).  Both are redrawn.
void GObj_MarkDuplicates(GObjRef chain);
