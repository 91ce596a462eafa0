// Object construction: the one constructor every command, tool step, paste
// and script replay ends in, the tests of "same definition", the check that
// required parents are distinct, and the placement of new text.
//
// Given a relation (a row of ConstraintTypeTable), the parents, a data
// thread and a class-initialisation argument, the constructor either hands
// back an existing object that already has that definition (a reuse) or
// allocates, initialises and optionally links a new one with the sketch's
// default appearance.  It never computes the object: callers do.
//
//   GObj_Construct ──> GObj_ConstructWithDefaults ──> GObj_ConstructEx
//                        (template, appearance)         │
//   GObj_ConstructFromTemplate ─────────────────────────┤
//                                                       ├─ GObj_FindDuplicate
//                                                       ├─ GObj_Allocate, SetParents, init
//                                                       └─ Undo_RecordNewObject
//
// The parents and data-thread lists passed in are always consumed: attached
// to the new object, or disposed.  Label data passed in is taken over by the
// new object, or freed.  The class argument is released through the kind's
// init procedure called with a null object whenever no new object takes it.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"

// ---- Construction status ----------------------------------------------------------
//
// The out-value of the constructors.  A reuse always has the value 1 set;
// 4 says the reused object's parents are the given ones in reverse order and
// 2 that it was hidden and has been shown.  So the statuses are 0 (new),
// 1, 3, 5 and 7 (reuses).  A reused object existed before the construction:
// it is never disposed by a caller's roll-back or by undo, and is never
// recorded as constructed.
enum : uint16_t {
    kConstructStatusNew = 0,
    kConstructStatusReused = 1,
    kConstructStatusShownAgain = 2,
    kConstructStatusReversed = 4,
};

inline constexpr Bool ConstructStatus_IsReuse(uint16_t status) {
    return (status & kConstructStatusReused) != 0 ? 1 : 0;
}
inline constexpr Bool ConstructStatus_WasShownAgain(uint16_t status) {
    return ConstructStatus_IsReuse(status) && (status & kConstructStatusShownAgain) != 0 ? 1 : 0;
}

// ---- Constructors ------------------------------------------------------------------

// GObj_ConstructWithDefaults with hidden 0.
GObjRef GObj_Construct(uint32_t relation, void* classArg, GObjListHandle parents, GObjListHandle dataThread,
                       Bool link, Bool recordUndo, uint16_t* outStatus);

// Builds the default template (relation, hidden, the default style and
// colour, appearance inherited from a model parent), constructs with the
// duplicate search on, and completes the appearance of a new object.  A
// reused object keeps its appearance.
GObjRef GObj_ConstructWithDefaults(uint32_t relation, void* classArg, GObjListHandle parents,
                                   GObjListHandle dataThread, Bool link, Bool recordUndo, uint32_t hidden,
                                   uint16_t* outStatus);

// GObj_ConstructEx with link on and no undo record (paste, reading, replay).
GObjRef GObj_ConstructFromTemplate(const GObjPersistent_InternalStruct* templ, void* classArg,
                                   GObjListHandle parents, GObjListHandle dataThread,
                                   PrivateLabelData* labelData, uint16_t* outStatus, Bool findDuplicate);

// The constructor proper.  outStatus may be null.  Null when memory runs
// out, when the kind's init procedure refuses, or when the undo record
// cannot be made; everything passed in is then released, and a new object
// is disposed (a reused one never is).
GObjRef GObj_ConstructEx(const GObjPersistent_InternalStruct* templ, void* classArg, GObjListHandle parents,
                         GObjListHandle dataThread, PrivateLabelData* labelData, Bool link, Bool recordUndo,
                         uint16_t* outStatus, Bool findDuplicate);

// The template GObj_ConstructWithDefaults starts from: relation and hidden
// as given, kind 1, genus 4, layer order unassigned, opacity 1, the current
// default line and point style, colour zero.
void GObj_DefaultTemplate(uint32_t relation, uint32_t hidden, GObjPersistent_InternalStruct* out);

// The engine's current default line style (width, stroke) and point style
// given to new objects.  The style commands set it; until they do it is
// width 2, stroke 2, point style 2.
const GObjRenderStyle* GObj_GetDefaultRenderStyle();
void GObj_SetDefaultRenderStyle(const GObjRenderStyle* style);

// ---- Equal objects -------------------------------------------------------------------

// The duplicate-finder categories of the relation table (field 4).
enum : int32_t {
    kDuplicateNever = 0,
    kDuplicatePlain = 1,
    kDuplicateTransformParams = 2,
    kDuplicateDataThread = 3,
    kDuplicateReversible = 4,
    kDuplicateIntersection = 5,
    kDuplicateIntersectionRoot1 = 6,
    kDuplicateIntersectionRoot2 = 7,
    kDuplicateRotation = 8,
    kDuplicateReflection = 9,
    kDuplicateTranslationByVector = 10,
    kDuplicateCustomTransform = 11,
    kDuplicateFirstParent = 12,
    kDuplicateHiddenOnly = 13,
    kDuplicateExpression = 14,
    kDuplicatePathMarker = 15,
    kDuplicateCategoryCount = 16,
};

// The type-specific tests of equal definition belong to later kinds: the
// comparison of transformation parameters (categories 2 and 8), the
// calculation expression against the class argument (14), the path-marker
// comparison (15), and the point kind's same-intersection test (6 and 7:
// the recomputed intersection lies within 1e-4 of the candidate).  They
// register here.  Without a registered test, categories 2 and 8 compare
// the data threads item by item, and 6, 7, 14 and 15 find nothing, so a
// new object is made rather than a wrong one shared.
//
// The test is asked of a candidate that already has the relation and
// parents; it answers whether the candidate equals the object that would be
// constructed from (parents, dataThread, classArg).
using GObjDuplicateTestProc = Bool (*)(GObjRef candidate, uint32_t relation, GObjListHandle parents,
                                       GObjListHandle dataThread, void* classArg);
// False for a category that has no type-specific test.  Null removes it.
Bool GObj_RegisterDuplicateTest(int32_t category, GObjDuplicateTestProc proc);
void GObj_ClearDuplicateTests();

// An existing object equal to the one (relation, parents, dataThread,
// classArg) would give, or null.  *outReversed (may be null) tells that its
// parents are the given ones in reverse order.  Categories 13 and 14 share
// only hidden intermediate objects (newIsHiddenIntermediate: the template's
// hidden >= 2).  An empty parent list finds nothing.
GObjRef GObj_FindDuplicate(int32_t category, GObjListHandle parents, GObjListHandle dataThread, uint32_t relation,
                           void* classArg, Bool newIsHiddenIntermediate, Bool* outReversed);

// Both are images under the same transformation: the same relation, one
// that is a transformation; the same parents from the second on (the
// pre-images may differ) and equal data threads.
Bool GObj_HasSameDefinition(GObjRef a, GObjRef b);

// The point lies on obj by definition: obj passes through it as a parent,
// the point lies on obj as a parent, or both are images under the same
// transformation of objects that are incident.
Bool GObj_IsIncident(GObjRef obj, GObjRef point);

// A point other than exclude that lies on both a and b by definition:
// a parent point one of them passes through, or a point child of one of
// them.  False (and *outPoint null) when there is none.
Bool GObj_FindIntersectionPoint(GObjRef a, GObjRef b, GObjRef exclude, GObjRef* outPoint);

// ---- Distinct parents ---------------------------------------------------------------

// Whether the parents the relation's distinctness mask names are pairwise
// distinct.  Mask 255: all of them; relation 8 (a polygon): at least three
// distinct objects; mask 0: no condition; any other mask: a byte sequence,
// low byte first, in which bit p + 1 names parent p and each byte's parents
// must differ pairwise (a byte is looked at only while all before held).
Bool Construct_ParentsDistinct(uint32_t relation, GObjRef const* parents, uint32_t count);

// ---- Placement of new text --------------------------------------------------------------

// One row per placement category (kind word 24); category 3 is never placed.
struct GObjPlacementRow {
    int16_t startX;
    int16_t startY;
    int16_t verticalGap;
    int16_t width;
    int16_t height;
};
inline constexpr uint32_t kPlacementRowCount = 2;
inline constexpr uint32_t kPlacementNever = 3;
extern const GObjPlacementRow GObjPlacementTable[kPlacementRowCount];

// Where a new object of the kind goes: below the last placed object of its
// category when there is room, else the first free spot from the sketch's
// top left, column by column.  False when nothing fits (the point is then
// sketch left + start x, sketch top + start y) or the sketch rectangle
// cannot be brought up to date; also false for a kind that is never placed.
Bool GObj_PlaceNewText(INT_Point* out, uint32_t kind);

// Moves *pt down (and into further columns, a fifth of the sketch width
// apart) until the row's rectangle at it meets no shown object; false when
// the columns run out.  Coordinates saturate at the 16-bit range.
Bool GObj_FindFreeSpot(INT_Point* pt, const GObjPlacementRow* row, const INT_Rect* sketchRect);

// ---- Appearance ------------------------------------------------------------------------

// Gives the object the default text style of its kind's text category, with
// the colour of its colour category for captions and values (categories 1
// and 2), whose kinds also keep a copy of the style at the start of their
// class data.
void GObj_InitTextStyle(GObjRef obj);
