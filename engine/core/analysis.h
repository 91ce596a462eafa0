// Construction analysis and the ranked pick.
//
// Before a drag, a motion or a keyboard move, the construction analysis
// decides which objects move and how: which are carried rigidly by the
// drag's transformation, which drive themselves, which are recomputed from
// their parents, and which transformation group each rigid object belongs
// to.  It reads only the relation table's role codes (the role of each
// parent link in the drag mode) and the graph.
//
// While it runs, each object taking part has an analysis record reached
// through its bap; the records come from a paged array in zero-filled
// blocks of 512 and are all released, and every bap cleared, before
// Construct_AnalyzeRoles returns.  The analysis keeps all its state in a
// context of its own, so nothing it does is process-wide.
//
//   dragged objects --request 5--> work queue --> processed list
//        requests flow to parents (1, 2, 4) and children (3)
//   processed list --parents first--> analysed array --> movers array
//
// The ranked pick orders the eligible objects by nearest neighbour for the
// keyboard selection's cycling.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"

// ---- Construction analysis --------------------------------------------------------

// Analysis modes: the drag's kind of transformation.
enum : uint32_t {
    kAnalyzeTranslate = 0,
    kAnalyzeRotate = 1,
    kAnalyzeDilate = 2,
};

// Motion flags of an analysed object.
enum : uint16_t {
    kMotionPropagated = 1,    // reached by propagation, not one of the dragged objects
    kMotionRigid = 2,         // carried by the drag's transformation instead of recomputed
    kMotionWhole = 4,         // moves as a whole with its group
    kMotionDrivesSelf = 8,    // no other mover moves it
    kMotionUngrouped = 16,    // moves without a group
    kMotionFreeParents = 32,  // none of its path, centre or value parents stays fixed
    kMotionValue = 64,        // a value object, not moved geometrically
};
inline constexpr uint16_t kMotionMoverMask = kMotionRigid | kMotionWhole | kMotionDrivesSelf | kMotionValue;
// What every value object's motion becomes once the analysis is emitted.
inline constexpr uint16_t kMotionValueMover = kMotionValue | kMotionDrivesSelf | kMotionWhole;

// The analysed array: every object that takes part, parents first, ended
// by a null object.
struct ConstructAnalysedEntry {
    GObjRef obj;
    uint16_t motion;
};

// The movers array: the objects that move (motion 2, 4 or 8), children
// before the parents they move, ended by a null object.  `mover` is the
// index of the entry that moves this one (-1 when it drives itself),
// `followers` the number of entries whose mover it is.  The motion engine
// owns everything past these fields.
struct ConstructMoverEntry {
    GObjRef obj;
    int32_t mover;
    int32_t followers;
    uint16_t motion;
    Bool groupDiffers;  // its group differs from its mover's
};

// The dragged objects are `first` alone when list is kConstructSingleObject,
// the nextArg chain from `first` when list is 0, else the items of list.
inline constexpr GObjListHandle kConstructSingleObject = ~GObjListHandle{0};

// Decides what moves for a drag in `mode`.  On success *movers and
// *analysed are blocks from Mem_Allocate (the caller frees both).  On
// failure both are null and *errOut (when given) is 138 ("The selected
// objects cannot be dragged.": a mover that nothing moves) or 100 (memory).
Bool Construct_AnalyzeRoles(GObjRef first, GObjListHandle list, uint32_t mode, ConstructMoverEntry** movers,
                            ConstructAnalysedEntry** analysed, TnqErr* errOut = nullptr);

// The role of the link from parent to child in the translate mode (0..7):
// the role code of the first position where the child names the parent
// whose code is not 7; 7 when there is none.
uint32_t Construct_GetLinkRole(GObjRef parent, GObjRef child);
// The same in any analysis mode.
uint32_t Construct_GetLinkRoleInMode(GObjRef parent, GObjRef child, uint32_t mode);

// ---- Ranked pick ---------------------------------------------------------------------

// filter: is the object eligible?  score: the distance from previous (null
// for the first pick) to candidate, lowest wins.  tie: on equal scores,
// whether candidate beats best.
struct SketchPickProcs {
    Bool (*filter)(GObjRef obj, void* refcon);
    double (*score)(GObjRef previous, GObjRef candidate, void* refcon);
    Bool (*tie)(GObjRef previous, GObjRef candidate, GObjRef best, void* refcon);
};

// Pick modes.
enum : int32_t {
    kPickBest = 0,        // the best-scoring eligible object
    kPickNextCycling = 1, // the object after *obj in nearest-neighbour order; after the last, the best
    kPickNext = 2,        // the same, but null after the last
    kPickChainAll = 3,    // the whole order chained through nextArg; its first object
};

// Walks the current sketch's objects and stores the pick in *obj (read as
// the current object by modes 1 and 2); returns it.  Null when nothing is
// eligible.
GObjRef Sketch_PickBestObjects(const SketchPickProcs* procs, void* refcon, int32_t mode, GObjRef* obj);
