// The object record and the object lifecycle.
//
// Every object of a sketch is one GObjectStruct: the common record below,
// followed by the class data of its kind.  Generic code reaches a kind's
// behaviour only through its row of the kind table and a relation's compute
// procedure only through its row of the relation table.
//
//   +---------------------------+
//   | d   persistent part       |  written to documents
//   | l   label state           |  owned by the label code
//   | r   text rendering        |
//   | links, lists, marks, ...  |
//   +---------------------------+
//   | class data of the kind    |  layout fixed by the kind's module
//   +---------------------------+
//
// Parents, children and the data thread are object lists in the current
// sketch's arena.  The all-ones pointer (kNotListed) means "not in that
// list" and is distinct from null ("last in the list").
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobjlist.h"
#include "engine/mfs/mfs.h"

struct ListenerNode;
struct SharedConstraintStateNode;

// The all-ones value of the list links: not in that list.
inline GObjRef const kNotListed = reinterpret_cast<GObjRef>(~uintptr_t{0});

// Stacking order of an object in the ordered layer before it is assigned.
inline constexpr int64_t kLayerOrderUnassigned = -999999;

// ---- Persistent part ------------------------------------------------------------

struct GObjRenderStyle {
    struct {
        int32_t width;
        int32_t stroke;
    } line;
    struct {
        int32_t style;
    } point;
};

struct GObjPersistent_InternalStruct {
    uint32_t relation;  // ConstraintTypeTag; 0 for a free object
    Bool isTraced;
    uint32_t hidden;    // 0 shown, 1 hidden by the user, 2+ hidden by the machinery
    uint32_t kind;      // GObjKindTag
    uint32_t genus;     // GenusTag
    int64_t layerOrder;
    float alpha;
    GObjRenderStyle render;
    uint32_t miscFormatFlags;
    RGBColorStruct color;
};

// ---- Label and text rendering ---------------------------------------------------

// Four code units inline, or a heap text.
union LabelUnion {
    UniChar inlineText[4];
    UniChar* heapText;
};

struct PrivateLabelData {
    LabelUnion u;
    int16_t labelCharLen;
    MFS_NodeStruct* mfsLabel;
    uint32_t state;  // UnivLabelState: below 3 no label; 3+ labelled; 7 user-edited
    uint8_t isShowing;
    uint8_t useInTools;
    double pathParam;
    INT_Point offset;
};

struct TextRenderData {
    MFS_Style style;
    INT_Point origin;
    INT_Point size;
};

// ---- The record -----------------------------------------------------------------

// While linked: the object's ring in its drawing layer.  While deleted and
// kept in the undo history, the second word names the object after which
// it is relinked.
union LayerOrDeletedUnion {
    struct {
        GObjRef previous;
        GObjRef next;
    } layer;
    struct {
        void* unused;
        GObjRef relinkAfter;
    } deleted;
};

union BapUnion {
    void* record;
    uint32_t flags;
};

struct GObjectStruct {
    GObjPersistent_InternalStruct d;
    PrivateLabelData l;
    TextRenderData r;
    GObjRef prevGObj;
    GObjRef nextGObj;
    GObjRef nextSelGObj;
    GObjRef nextArg;
    LayerOrDeletedUnion u;
    BapUnion bap;
    INT_Rect geomBounds;
    INT_Rect significantBounds;
    GObjListHandle parents;
    GObjListHandle children;
    GObjListHandle dataThread;  // the relation's extra words (numbers, parameters)
    uint32_t roles;
    uint32_t constraintStability;
    GObjRef nextMotionAffected;
    GObjRef inSketchMergedProxy;
    uint32_t affectUs;
    uint8_t isToolplayTentativeMatch;
    uint8_t geomExists;
    uint8_t arrowSelectable;
    uint8_t isMultithreadedClone;
    uint32_t motionStatus;
    uint8_t renderState;
    uint8_t stage_fade;
    int32_t SObjIndex;
    SharedConstraintStateNode* SharedConstraintState_Node;
    ListenerNode* listeningQueue;
};

// The class data that follows the record.
template <typename ClassData>
inline ClassData* GObj_ClassData(GObjRef obj) {
    return reinterpret_cast<ClassData*>(obj + 1);
}

// ---- Object life ------------------------------------------------------------------

// Allocates kind's instance size, zero-filled (record and class data), and
// sets: the list links, u and nextMotionAffected to kNotListed;
// arrowSelectable 1; SObjIndex -1; kind; and from the template relation,
// isTraced, hidden, render, color, alpha, layerOrder and miscFormatFlags
// (without a template: alpha 1.0 and layerOrder unassigned).  Everything
// else is 0 or empty.  Null when memory runs out.
GObjRef GObj_Allocate(uint32_t kind, const GObjPersistent_InternalStruct* templ);

// Takes the list as the object's parents and registers the object with each;
// false (nothing registered, the list disposed, parents 0) without memory.
Bool GObj_SetParents(GObjRef obj, GObjListHandle list);
void GObj_DetachFromParents(GObjRef obj);

// after: kNotListed appends, null inserts at the start, else after that object.
void GObj_Link(GObjRef obj, GObjRef after);
// An object that is not linked is left alone.
void GObj_Unlink(GObjRef obj);
// A worker clone touches nothing outside itself: it is not detached from
// parents it never registered with, and its shared data thread stays.
void GObj_Dispose(GObjRef obj, Bool unlink, Bool freeLists);
void GObj_MoveAfterParents(GObjRef obj);

// Whether the object is in the sketch's object list.
inline Bool GObj_IsLinked(GObjRef obj) { return obj->prevGObj != kNotListed; }

// Moves a linked object in the object list to just after `after` (another
// linked object); the list links only: the object stays in its layer,
// keeps its listeners and hears nothing.
void GObj_MoveInList(GObjRef obj, GObjRef after);

// After GObj_MoveAfterParents has moved an object, the merge module
// reorders its descendants behind it through this procedure, registered
// at engine start (null: descendants stay where they are).
using GObjReorderProc = void (*)(GObjRef obj);
void GObj_SetDescendantReorderProc(GObjReorderProc proc);

// ---- Layers ---------------------------------------------------------------------

// Layers 0..11 are rings of the sketch; any other answer of
// GObj_GetDrawingLayer (13) is no ring, and such an object is in no layer.
// Layer 0 holds objects that draw nothing; layer 1, interiors and
// pictures, is the only ordered one.
inline constexpr int kDrawingLayerCount = 12;
inline constexpr uint32_t kOrderedDrawingLayer = 1;

uint32_t GObj_GetDrawingLayer(GObjRef obj);
void GObj_MapDerivedLayer(uint32_t* layer, Bool flag);
Bool GObj_LayerIsOrdered(GObjRef obj);
void GObj_InsertInLayer(GObjRef obj);
void GObj_RemoveFromLayer(GObjRef obj);
void GObj_Relayer(GObjRef obj);

// ---- Recompute and bounds -------------------------------------------------------

// A relation without a compute procedure makes objects that do not exist
// (geomExists 0), like one whose needed parent is missing.
void GObj_Recompute(GObjRef obj, INT_Rect* accumulate, Bool full);
void GObj_RecomputeAndRedraw(GObjRef obj);
void GObj_RecomputeAndRedrawList(void* chainOrArray, Bool isChain);
void GObj_UnionBounds(INT_Rect* rect, GObjRef obj);

struct GObjRecordedEntry {
    GObjRef obj;
    uint16_t flags;
};
// The entries end with a null object.
void GObj_RecomputeRecordedList(const GObjRecordedEntry* entries, INT_Rect* rect, Bool keepOld);

Bool GObj_CanSkipCompute(GObjRef obj, Bool* stale);
Bool GObj_HasNeedingDependent(GObjRef obj);

// The process-wide sampling depth, raised while a sampler moves a driver.
int16_t GObj_GetSamplingDepth();
void GObj_SetSamplingDepth(int16_t depth);

// ---- Visibility, opacity, tests -------------------------------------------------

void GObj_SetHiddenState(GObjRef obj, uint32_t state, Bool record);
void GObj_ChangeHiddenState(GObjRef obj, uint32_t state, Bool record);
// The undo step of a visibility change.  The undo module records it; until
// it does, nothing is recorded.
void GObj_RecordHiddenChange(GObjRef obj, Bool shown);

Bool GObj_SetAlpha(GObjRef obj, float alpha);
float GObj_GetAlpha(GObjRef obj);
float GObj_GetMinimumAlpha(GObjRef obj);

Bool GObj_HitTestAt(GObjRef obj, INT_Point pt);
Bool GObj_IsIntersectable(GObjRef obj);
Bool GObj_IsMotionTarget(GObjRef obj);
// Reverses the nextArg chain that starts at *chain; *chain becomes its new
// first object.
void GObj_ReverseArgChain(GObjRef* chain);
Bool Depend_HasAncestor(GObjRef obj, GObjRef other);

// ---- Shared parent groups ---------------------------------------------------------
//
// A cache that several objects computing from the same ordered parents share
// (the two intersection points of one pair of curves).  Its owner supplies
// the procedures that create, reset and free it.

struct SharedCacheOwner {
    void* (*create)(GObjRef const* parents, int32_t count);
    void (*reset)(void* cache, GObjRef const* parents, int32_t count);
    void (*dispose)(void* cache);
};

// The parents and the owner of a cache.  The parents are copied when the
// group's state is made; a group is found again by the same parents in the
// same order.  Only slot 0 exists.
struct SharedParentsDesc {
    GObjRef const* parents;
    int32_t count;
    const SharedCacheOwner* owner;
};

// The group's cache, reset by its owner when any parent was recomputed
// since the last use; null when memory runs out (callers then compute
// without it), for a slot other than 0 or for no parents.
void* Construct_GetSharedCache(const SharedParentsDesc* desc, int32_t slot);
// The next use of each cache the object takes part in resets it.
void Construct_MarkSharedStale(GObjRef obj);
// Frees every group state the object takes part in, with its cache.
void GObj_ReleaseSharedStates(GObjRef obj);
