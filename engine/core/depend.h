// Dependency walks and the recompute orders built on them.
//
// The objects of a sketch form a directed acyclic graph through their
// parents and children lists, and the sketch's object list keeps every
// object after its parents.  So a scan of the object list from an object
// on meets its descendants in an order that computes parents first, and a
// walk never needs a visited set:
//
//   Sketch.maxAffectValue   counter of generation marks
//   obj->affectUs           the mark of the last walk that reached obj
//
// A walk takes a fresh number (Depend_NewMark), writes it into the
// objects it reaches, and tests membership by comparing: nothing is ever
// cleared.  Results come back as chains linked through nextArg (ending
// with null) or as null-terminated arrays; nextArg belongs to whoever
// wrote it last.
//
// The mark protocol.  A fresh mark never equals a stale one because every
// object the sketch owns, linked or held by the undo history, carries a
// mark no greater than the counter:
//
//   - marks come only from Depend_NewMarks, and the counter only grows;
//   - list positions (Depend_NumberInListOrder) are a block of fresh marks
//     too, so a later walk's mark lies above every position;
//   - the one reset, when the counter would wrap, sets the marks of every
//     linked object and of every object the history names to 0.
//
// Whoever writes affectUs writes a mark it took, a list position, or 0.
//
// The depth-first walks keep their visitor and refcon on their own frame,
// so a visitor may start any other walk (in either direction) without
// disturbing the walk that called it.  They descend with a stack of their
// own rather than the machine stack, so a chain of any length is walked.
//
// Everything here acts on the current sketch and runs on the main thread.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"

// ---- Generation marks -----------------------------------------------------------

// Takes `count` (at least 1) consecutive fresh marks from the current
// sketch's maxAffectValue and returns the first.  When the counter would
// wrap, the marks are reset (Depend_ResetMarks) and counting starts again,
// so a fresh mark never equals a stale one.
uint32_t Depend_NewMarks(uint32_t count);
inline uint32_t Depend_NewMark() { return Depend_NewMarks(1); }

// Sets the mark of every object the sketch owns to 0: the linked objects
// and every object its undo history names (Undo_VisitHistoryObjects); the
// counter starts again from 0.
void Depend_ResetMarks(Sketch* sketch);

// ---- Walks ----------------------------------------------------------------------

// A visitor answers whether the walk descends beyond the object.
using DependVisitProc = Bool (*)(GObjRef obj, void* refcon);

// Depth-first walks.  With includeSelf the visitor is called on obj first
// and the walk descends only when it answers true; without it the walk
// starts at each parent (child) of obj, first to last.  Below that, the
// parents (children) of a visited object are visited from the last to the
// first.
void Depend_WalkParents(Bool includeSelf, GObjRef obj, DependVisitProc visitor, void* refcon);
void Depend_WalkChildren(Bool includeSelf, GObjRef obj, DependVisitProc visitor, void* refcon);

// Visitor: refcon is the mark (a uint32_t carried in the pointer, see
// Depend_MarkRefcon).  Marks the object and answers true, or answers false
// when it already had the mark.
Bool Depend_MarkVisitor(GObjRef obj, void* mark);
inline void* Depend_MarkRefcon(uint32_t mark) { return reinterpret_cast<void*>(static_cast<uintptr_t>(mark)); }

// ---- Descendants and chains -----------------------------------------------------

// With single, or when *chain has no nextArg successor: the result chain is
// *chain followed by all its descendants in sketch order.  Otherwise the
// result is every object of the given chain and all their descendants, in
// sketch order, each once (given objects not in the sketch list drop out).
// *chain receives the result's first object.  Returns 1 + the number of
// objects the scan appended: the result's length for one object, the
// length + 1 when several were given.
int64_t Depend_CollectDescendants(GObjRef* chain, Bool single);

// The object and its descendants in sketch order, null-terminated, in a
// block from Mem_Allocate (the caller frees it); null without memory.
GObjRef* Depend_DescendantsArray(GObjRef obj);

// Recomputes and redraws the object and every descendant, in sketch order.
void Depend_UpdateDescendants(GObjRef obj);

// Chains (through nextArg), from the driver, the objects between driver and
// dependent that a change of the driver reaches and the dependent needs,
// ending with the dependent: true.  False when the dependent does not
// depend on the driver, or when checkExcluded and `excluded` does.  A locus
// or custom transform (relations 42, 114, 115) whose third parent is the
// driver and whose first parent is the dependent does not count as a path.
Bool Depend_BuildChain(GObjRef driver, GObjRef dependent, GObjRef excluded, Bool checkExcluded);

// Recomputes (full = 0) the list's items from index `first` up to and
// including the object `last` (or to the list's end when `last` is not met).
// A nested locus or plot other than `last` that no later item in range
// reads (relation flag 0x80000) is not resampled: it exists exactly when one
// of its parents does.
void Depend_RecomputeChain(GObjListHandle list, GObjRef last, int64_t first);

// ---- Recorded descendants ---------------------------------------------------------

// Flags of a recorded-list entry.
enum : uint16_t {
    kRecordedDescendant = 1,  // reached through a link that has a role
    kRecordedGiven = 12,      // one of the objects given
};

// Builds the recorded list of the chain's objects and their descendants
// (through links whose translate role is not 7), in sketch order, ending
// with a null object, in a block from Mem_Allocate (*out; the caller frees
// it).  The flags live in each object's bap while this runs and are cleared
// again whatever happens.  False (and *out null) without memory.
Bool Construct_MarkDescendants(GObjRef chain, GObjRecordedEntry** out);

// ---- Dependency order -------------------------------------------------------------
//
// After a renumbering each linked object's affectUs is its position in the
// object list counted from a fresh base (base, base + 1, ...), the block
// being taken from the mark counter: Sketch.maxAffectValue ends at the last
// position and never moves back.  Only the order of the numbers matters.
// The reordering keeps these numbers up to date as it moves objects, so a
// run of moves needs one renumbering first.

// Numbers every linked object with its list position, as a block of fresh
// marks (Depend_NewMarks of the object count).
void Depend_NumberInListOrder();

// Moves the object right after the latest of its linked parents (the one
// with the largest number, the first such on ties) when it stands before
// it, renumbering the objects it passed: true when it moved.  Nothing
// happens without a linked parent.  The numbers must be current.
Bool Depend_MoveAfterLatestParent(GObjRef obj);

// Moves each child that stands before one of its parents after it, and
// reorders the children of each child that moved, depth first.
void Depend_ReorderChildren(GObjRef obj);

// Renumbers (unless skipRenumber), moves the object itself after its
// parents when asked, then reorders its children.
void Depend_ReorderAfterParents(GObjRef obj, Bool moveSelf, Bool skipRenumber);
