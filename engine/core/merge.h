// Merging and splitting points, and the Split/Merge command.
//
// Merging makes one object take another's place in the construction graph:
// a free point A merges into a point B (whatever was built on A is rebuilt
// on B), a free point merges onto a path (it becomes a point on the path),
// a free picture merges onto a point (it becomes anchored there).  Splitting
// undoes such sharing: a free point that several constructions share is
// split into several points, and a point (or picture) defined on objects is
// split from its parents and becomes free.  Each merge and split is one
// undoable step, whose items (kinds 3, 4, 5, 6, 26 and 30) this module
// applies and disposes through the undo registry.
//
// A merge works through a work list of replacements {X -> Y}.  Processing
// an entry looks at X's children: a child K whose rebuilt parent list
// equals an existing object's is replaced by that object, a child that the
// rebuilt list makes degenerate is deleted (Y null), the rest keep their
// place with Y as a parent.  Processing may append further entries, which
// are processed in turn:
//
//   work list  [A -> B] [K1 -> D] [K2 -> null] [M -> B] ...   (24 bytes each)
//               ^ processed and applied one by one, in order
//
// A replaced or deleted object is unlinked and kept by the undo record with
// inSketchMergedProxy naming what replaced it.  Parent lists that replacing
// back could not restore (a child that ends up listing a parent twice) are
// kept as re-parent records; reversed duplicates have the orientation of
// their dependents flipped (first and second intersections swapped, t on a
// segment replaced by 1 - t) so that nothing visibly jumps.
//
// Role 25 (kRoleSlotMerged) marks the children already re-parented in the
// merge under way.  Everything acts on the current sketch, on the main
// thread.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/undo.h"

struct PagedArray;

// ---- Records --------------------------------------------------------------------------
//
// Undo items hold these byte for byte; items are not aligned, so they are
// copied in and out with memcpy.

// A work-list entry and the payload unit of item 3.
struct MergeEntry {
    GObjRef obj;
    GObjRef replacement;  // null: obj is deleted
    uint32_t hidden;      // the replacement's hidden state before the merge
    uint32_t unused;
};
static_assert(sizeof(MergeEntry) == 24, "a work-list entry is 24 bytes");

// A re-parent record and the payload unit of item 26: obj's parents before
// the merge, in a list of their own.
struct MergeReparentRecord {
    GObjRef obj;
    GObjListHandle parents;
};
static_assert(sizeof(MergeReparentRecord) == 16, "a re-parent record is 16 bytes");

// An attach record, the payload of item 4.
struct MergeAttachRecord {
    GObjRef obj;
    GObjRef target;
    uint32_t relation;  // 15 a point onto a path, 97 a picture onto a point
    uint32_t unused;
    double x;  // the saved position: a point's location, a picture's top-left corner
    double y;
};
static_assert(sizeof(MergeAttachRecord) == 40, "an attach record is 40 bytes");

// The head of item 5; {child, new parent} pairs of 16 bytes follow.
struct MergeSplitPointHead {
    GObjRef point;
    double x;  // the position the next application moves the point to
    double y;
};
static_assert(sizeof(MergeSplitPointHead) == 24, "a split-point head is 24 bytes");

struct MergeSplitPair {
    GObjRef child;
    GObjRef parent;  // the point itself for the children that stay with it
};
static_assert(sizeof(MergeSplitPair) == 16, "a split pair is 16 bytes");

// Item 6: the definition the point had before it was split from it, and
// where it stood then (a point's location, the bounds of a point or
// picture).  Doing keeps the place and moves the object from it; undoing
// puts it back before the recompute, so that an object that does not exist
// keeps its place too and a redo lands exactly where the split did.
struct MergeSplitFromRecord {
    GObjRef obj;
    uint64_t relation;
    uint64_t genus;
    GObjListHandle parents;
    GObjListHandle dataThread;
    double x;
    double y;
    INT_Rect bounds;
};
static_assert(sizeof(MergeSplitFromRecord) == 64, "a split-from record is 64 bytes");

// A flipped object and the payload unit of item 30.  Flipping swaps a first
// and a second intersection, which is its own inverse, and takes a point on
// a path from t to 1 - t, which is not exactly (1 - (1 - t) rounds): so the
// record keeps the parameter the next application gives the point back,
// and each application exchanges it with the point's own.
struct MergeFlip {
    GObjRef obj;
    double parameter;  // a point on a path: the parameter the next application sets
};
static_assert(sizeof(MergeFlip) == 16, "a flip record is 16 bytes");

// The intersection a drop made or showed, for the merge's undo record.
struct MergeDroppedObject {
    GObjRef obj;
    uint32_t itemKind;  // 1 made by the drop (Construct), 8 shown again by it (Show)
};

// The lists of one merge.  They live for the merge only; the undo record
// takes copies.
struct MergeWork {
    PagedArray* entries;    // MergeEntry
    PagedArray* reparents;  // MergeReparentRecord
    PagedArray* flips;      // MergeFlip
    int64_t entryCount;
    int64_t appliedCount;   // entries 0 .. appliedCount - 1 are applied
    int64_t reparentCount;
    int64_t flipCount;
};

// Undo item kinds of this module.
enum : uint32_t {
    kUndoItemDroppedObject = 1,   // the intersection a drop made (Construct)
    kUndoItemDroppedShown = 8,    // the intersection a drop found hidden and showed (Show)
    kUndoItemSplitBroken = 2,     // the dependents a split deleted (Delete)
    kUndoItemReplacements = 3,
    kUndoItemAttach = 4,
    kUndoItemSplitPoint = 5,
    kUndoItemSplitFrom = 6,
    kUndoItemReparents = 26,
    kUndoItemFlips = 30,
};

// String list 1 titles and string list 7 step names.
enum : uint32_t {
    kMergeTitleSplitFrom = 73,            // "Split ^A from ^B"
    kMergeTitleSplitFromDefinition = 74,  // "Split ^A from Definition"
    kMergeTitleSplitPoint = 75,           // "Split Point"
    kMergeTitleMergeTo = 76,              // "Merge ^A to ^B"
    kMergeTitleMergePoints = 77,          // "Merge Points"
    kMergeActionMergePoints = 3,
    kMergeActionSplitPoint = 5,
    kMergeActionSplitFrom = 6,
};

// Action slots and their arguments.
enum : uint32_t {
    kMergeSlotSplit = 15,
    kMergeSlotMerge = 16,
    kMergeArgPoints = 0,         // merge: two points
    kMergeArgOntoPath = 1,       // merge: a point onto a path
    kMergeArgPictureOnPoint = 2,  // merge: a picture onto a point
    kSplitArgPoint = 0,          // split a shared free point
    kSplitArgFromParents = 1,    // split from parents or definition
};

// The relations of an attach.
enum : uint32_t {
    kMergeAttachPointOnPath = 15,
    kMergeAttachPictureOnPoint = 97,
};

// Split Point spreads the points on a circle of this radius (pixels),
// the first at this angle above the horizontal.
inline constexpr double kSplitPointRadius = 15.0;
// Split From moves a freed point (or picture) by this much right and down.
inline constexpr double kSplitFromOffset = 10.0;

// The merge animation: steps, and ticks of 1/60 s per step.
inline constexpr int32_t kMergeAnimationSteps = 10;
inline constexpr uint64_t kMergeAnimationTicksPerStep = 3;
// OS_UserAborted's mask for the animation: any key, a mouse press.
inline constexpr uint32_t kMergeAbortMask = 3;

// ---- Engine start -------------------------------------------------------------------

// Registers the undo item kinds 3, 4, 5, 6, 26 and 30 and the reorder
// procedure GObj_MoveAfterParents uses for descendants.  Called once at
// engine start, after the core's kinds are in.
void Merge_Register();

// ---- The menu ----------------------------------------------------------------------

// The engine part of the Split/Merge update procedure: whether a command
// is offered, and its title (string list 1), title format, action slot and
// argument.  Reads the Shift key through OS_ShiftKeyDown.  The outputs are
// written only when the answer is true.
Bool Merge_GetMenuState(uint32_t* titleId, uint32_t* titleFormat, uint32_t* actionSlot, uint32_t* actionArg);
// The same with the Shift key state given.
Bool Merge_GetMenuStateForKeys(Bool shiftDown, uint32_t* titleId, uint32_t* titleFormat, uint32_t* actionSlot,
                               uint32_t* actionArg);

// Whether b is an ancestor of a (a depth-first walk over parents, each
// visited once under a fresh mark).
Bool Merge_DependsOn(GObjRef a, GObjRef b);

// ---- Commands ------------------------------------------------------------------------

// Action slot 16 on the current selection: arg 0 merges two points, 1 a
// point onto a path, 2 a picture onto a point.  Answers the step's error.
TnqErr UIC_Merge_actionProc(uint32_t arg);

// Action slot 15 on the current selection: arg 0 splits a shared free
// point (alert 114 when its children cannot be split apart), 1 splits a
// point or picture from its parents or definition.
TnqErr UIC_Split_actionProc(uint32_t arg);

// ---- Merging -------------------------------------------------------------------------

// Merges point a into point b.  Unless fromDrag, a is first animated onto
// b and the selection becomes b (a and b after a failure).  dropped is
// null, or the intersection a drop made or showed (its item, 1 or 8, goes
// into the undo record).  On failure nothing is changed or recorded.
TnqErr Merge_MergePoints(GObjRef a, GObjRef b, Bool fromDrag, const MergeDroppedObject* dropped);

// Puts a free point onto a path (relation 15) keeping its position through
// the path's closest point, or a free picture onto a point (97).  With a
// drop position there is no animation and the position saved is the drop.
TnqErr Merge_AttachToObject(GObjRef obj, GObjRef target, uint32_t relation, const RealPoint* dropPosition);

// The drag-merge entry of the arrow tool: relation 0 merges into the point
// target1; 15 onto the path target1; 97 (a picture) onto the point target1;
// any other relation is the intersection of target1 and target2, made (or
// found) and merged into.  Plays the click when the drop completes.
TnqErr Merge_DropPointOnObjects(GObjRef point, RealPoint dropPosition, GObjRef target1, GObjRef target2,
                                uint32_t relation);

// Moves a point (or a picture's top-left corner) to the target in 10
// equal steps, each drawn and held for 3 ticks; late steps advance further
// (never past step 9 before the last), and a key or mouse press jumps to
// the last step, which lands exactly.  Answers the number of steps drawn.
int32_t Merge_AnimateTo(GObjRef obj, RealPoint target);

// ---- The work list ---------------------------------------------------------------------

// Creates the three lists; false (nothing allocated) without memory.
Bool Merge_NewWork(MergeWork* work);
// Frees the lists (and any saved parent lists still in the re-parent
// records when freeSavedParents).
void Merge_DisposeWork(MergeWork* work, Bool freeSavedParents);

// Appends (obj -> replacement) unless obj already has an entry after
// entry `current`; a replacement that has an entry itself is followed to
// that entry's replacement.  100 without memory.
TnqErr Merge_AddReplacement(MergeWork* work, int64_t current, GObjRef obj, GObjRef replacement);

// Processes entry `index` (its children's fates go into the list) and
// applies it.  100 without memory.
TnqErr Merge_ProcessReplacement(MergeWork* work, int64_t index);

// Processes the entries from the first not yet applied to the end of the
// list, then deletes the loci that `standing` now drives through itself,
// until nothing more is appended.
TnqErr Merge_ProcessAll(MergeWork* work, GObjRef standing);

// Flips the dependents of an object merged into a duplicate that runs the
// other way, listing each flipped one.  100 when the list cannot grow.
TnqErr Merge_FlipDependents(MergeWork* work, GObjRef obj);

// Appends (locus -> null) for every locus among obj's descendants whose
// path depends on its own driver; *appended says whether any was.
TnqErr Merge_FindSelfDrivenLoci(MergeWork* work, GObjRef obj, Bool* appended);

// Builds and commits (without applying) the undo record of the merge:
// items 4 (attach, or null), 3, 26, 30, then 1 or 8 for the dropped
// object.  Takes over the saved parent lists it records and frees the
// others.  100 (nothing recorded, the lists untouched) without memory.
TnqErr Merge_CommitUndo(MergeWork* work, const MergeAttachRecord* attach, const MergeDroppedObject* dropped,
                        uint16_t nameIndex);

// Applies every applied entry backward, puts the saved parent lists back
// and frees them, and flips the flipped objects back.
void Merge_Revert(MergeWork* work);

// ---- Undo items ------------------------------------------------------------------------------

// The undo item procedures.
TnqErr Merge_ApplyReplacements(Bool isUndo, const MergeEntry* entries, uint32_t count,
                               const MergeReparentRecord* reparents, uint32_t reparentCount, Bool select);
TnqErr Merge_ApplyAttach(Bool isUndo, const MergeAttachRecord* record);
// Before a step does an attach (the prepare of item 4): room for the lists
// it adds, so that the attach cannot fail once the step has begun.  The
// free object holds the room as empty lists, which it keeps when the step
// does not go ahead.  100 without memory.
TnqErr Merge_SecureAttach(const MergeAttachRecord* record);
TnqErr Merge_ApplySplitPoint(Bool isUndo, uint8_t* payload, uint32_t length);
TnqErr Merge_ApplySplitFrom(Bool isUndo, MergeSplitFromRecord* record);
// Applies each flip again (the inverse of the last application) and
// recomputes the linked objects' dependents; the records keep what the next
// application undoes.
void Merge_ApplyFlips(MergeFlip* flips, uint32_t count);

void Merge_DisposeReplacements(const UndoItem* item, Bool redoSide);
void Merge_DisposeSplitPointRecord(const UndoItem* item, Bool redoSide);
void Merge_DisposeSplitFromRecord(const UndoItem* item, Bool redoSide);
void Merge_DisposeReparentRecords(const UndoItem* item, Bool redoSide);

// Flips one object's orientation: relation 11 <-> 12, and a point on a
// path (15) takes 1 - t.  False for any other object.
Bool Merge_FlipOrientation(GObjRef obj);

// ---- Splitting ---------------------------------------------------------------------------

// Groups the point's children for Split Point.  Children whose relation
// ties its parents together (relation flag 0x20) share a group with every
// child that shares such a parent; group numbers are drawn above *stampOut
// (Sketch.maxAffectValue on entry) and left in the objects' affectUs.
// Every other child is a group of its own.  Answers the group count.
uint32_t Merge_GroupChildrenForSplit(GObjRef point, uint32_t* stampOut);

// Collects (through nextArg, each once) the dependents of obj that a split
// from its parents would break: loci (42, 115) of which obj is not the
// driver, value
// loci (108) of which it is not parent 1, custom-transformed images (113)
// of which it is neither parent 1 nor 2 (positions from 0; a locus's
// driver is its parent 2), each with all its descendants.  Stores the
// chain's first object and its length; 100 without memory.
TnqErr Merge_CollectBrokenLoci(GObjRef obj, GObjRef* chainOut, uint32_t* countOut);
