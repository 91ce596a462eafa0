// Marked objects: what the user marked for later transformations (a
// centre, a mirror, a vector, an angle, a ratio, distances, a coordinate
// system), and the role sets other commands keep as work lists.
//
// Both live in the 31 slots of the current sketch's MarkedObject array:
//
//   0  centre                       14  ratio (scale-factor measurement)
//   1  mirror                       15  head: segment ratio
//   2  head: vector                 16    denominator   17  numerator
//   3    end         4  start       18  head: ratio of three points
//   5  head: angle of three points  19    target  20  unit  21  origin
//   6    last  7  vertex  8  first  22  distance (or horizontal component)
//   9  head: angle of two straights 23  second distance (vertical)
//  10    second     11  first       24  coordinate system
//  12  angle measurement            25..30  role sets (below)
//  13  angle marker                 (32  the distance pair, a pseudo-slot)
//
// A group is a head and the member slots after it up to its last
// (completing) member, or a single slot that is all three.  The
// first-selected object of a Mark command goes to the highest member slot.
// A head is derived: it is set (state 3, holding its first member's
// object) exactly while every member is set, and a head update that finds
// a member empty empties the whole group.
//
// Slots 25..30 are sets of objects: slot s flags each of its objects with
// bit (s - 25) of the object's `roles` word and holds their count in place
// of an object.  Bit 15 of `roles` says that some slot 0..24 holds the
// object, so an object's life (disposal, unlinking for deletion and undo,
// linking again) only has to look at marked objects.
//
// A mark survives its object's deletion: the slot keeps the object in
// state 1 or 2 while it sits in the undo history and is set again when the
// deletion is undone; disposal empties it for good.  Role sets do not
// survive unlinking.
#pragma once

#include "engine/base/types.h"
#include "engine/core/sketch.h"

// ---- Slots and states -------------------------------------------------------------

// Role_Data.theState.
enum Role_StateEnum : uint32_t {
    kRoleStateEmpty = 0,
    kRoleStateParentUnlinked = 1,  // an object it depends on was deleted
    kRoleStateUnlinked = 2,        // the object itself was deleted (undoable)
    kRoleStateSet = 3,
};

enum : uint32_t {
    kRoleSlotCenter = 0,
    kRoleSlotMirror = 1,
    kRoleSlotVectorHead = 2,
    kRoleSlotVectorEnd = 3,
    kRoleSlotVectorStart = 4,
    kRoleSlotAngleHead = 5,
    kRoleSlotAngleLast = 6,
    kRoleSlotAngleVertex = 7,
    kRoleSlotAngleFirst = 8,
    kRoleSlotStraightsAngleHead = 9,
    kRoleSlotSecondStraight = 10,
    kRoleSlotFirstStraight = 11,
    kRoleSlotAngleMeasurement = 12,
    kRoleSlotAngleMarker = 13,
    kRoleSlotRatioMeasurement = 14,
    kRoleSlotSegmentRatioHead = 15,
    kRoleSlotRatioDenominator = 16,
    kRoleSlotRatioNumerator = 17,
    kRoleSlotPointRatioHead = 18,
    kRoleSlotRatioTarget = 19,
    kRoleSlotRatioUnit = 20,
    kRoleSlotRatioOrigin = 21,
    kRoleSlotDistance = 22,
    kRoleSlotSecondDistance = 23,
    kRoleSlotCoordSys = 24,
    kRoleMarkedSlots = 25,  // slots 0..24 hold objects

    kRoleSlotMerged = 25,       // re-parented during the current merge
    kRoleSlotTextLinks = 26,    // referenced by text links and the text being edited
    kRoleSlotLabelWork = 27,    // the work list of label re-derivation
    kRoleSlotCalculation = 28,  // referenced by the calculation being edited
    kRoleSlotIteration = 29,    // pre-images and images of the iteration being defined
    kRoleSlotScriptView = 30,   // shown in the script view
    kRoleFirstRoleSlot = 25,

    kRoleSlotDistancePair = 32,
};

// Bits of GObjectStruct.roles.
enum : uint32_t {
    kRoleBitsOfSets = 0x3F,     // bit (slot - 25) for slots 25..30
    kRoleBitMarked = 0x8000,    // some slot 0..24 holds the object
    // A coordinate system that was the marked one when it was unlinked and
    // whose place another one took; linking it again marks it again.  Grids
    // keep it here, beside their marks.
    kRoleBitGridWasMarked = 0x10000,
};

inline constexpr uint32_t Role_SetBit(uint32_t slot) { return uint32_t{1} << (slot - kRoleFirstRoleSlot); }

// ---- The slot table -----------------------------------------------------------------

// Flags: the low three bits place the slot in its group; 8 and 16 name
// the families whose groups exclude one another.
enum : uint32_t {
    kMarkedSlotHead = 1,
    kMarkedSlotMember = 2,
    kMarkedSlotLast = 4,
    kMarkedSlotSingle = 7,
    kMarkedSlotPlaceMask = 7,
    kMarkedSlotAngleFamily = 8,
    kMarkedSlotRatioFamily = 16,
};

// Genus 0 on a row: any object.
inline constexpr uint32_t kMarkedSlotAnyGenus = 0;

struct MarkedSlotRow {
    uint32_t genus;  // the object must be of this genus (Genus_IsA)
    uint32_t flags;
};

inline constexpr MarkedSlotRow MarkedSlotTable[kRoleMarkedSlots] = {
    {4, 7},    //  0 Point: centre
    {7, 7},    //  1 Straight Object: mirror
    {0, 1},    //  2 head of the vector group
    {4, 2},    //  3 Point: vector end
    {4, 6},    //  4 Point: vector start
    {0, 9},    //  5 head of the three-point angle
    {4, 10},   //  6 Point: angle, last point
    {4, 10},   //  7 Point: angle, vertex
    {4, 14},   //  8 Point: angle, first point
    {0, 9},    //  9 head of the angle given by two straight objects
    {89, 10},  // 10 Ray or Segment: second
    {89, 14},  // 11 Ray or Segment: first
    {44, 15},  // 12 Angle Measurement
    {74, 15},  // 13 Angle Marker
    {46, 23},  // 14 Measurement: ratio (scale factor)
    {0, 17},   // 15 head of the segment ratio
    {7, 18},   // 16 Straight Object: denominator
    {7, 22},   // 17 Straight Object: numerator
    {0, 17},   // 18 head of the three-point ratio
    {4, 18},   // 19 Point: target point
    {4, 18},   // 20 Point: unit point
    {4, 22},   // 21 Point: origin
    {43, 7},   // 22 Distance Measurement: distance (or horizontal component)
    {43, 7},   // 23 Distance Measurement: second distance (vertical component)
    {34, 7},   // 24 Coordinate System
};

// ---- Marking -----------------------------------------------------------------------------

// Marks the object into a slot of the current sketch (0..24, a role slot
// 25..30, or 32 for the distance pair); nonzero when the object was
// accepted.  With flash, completing a group shows the group's objects, the
// proxy (or null) first for slots 12, 14, 22 and 23.
Bool Role_SetMarkedObject(uint32_t slot, GObjRef obj, GObjRef proxy, Bool flash);

// Takes the object out of a slot of the marked array: a role slot loses the
// object's role; a slot 0..24 that holds it is emptied.  For the current
// sketch's array, the slot's group head follows.
void Role_RemoveObject(Role_Data* marked, uint32_t slot, GObjRef obj);

// Empties a slot of the current sketch; a role slot is taken from every
// object of the sketch.
void Role_ClearSlot(uint32_t slot);

// For slots 0..24 whether the slot holds an object (1 or 0), for 25..30 the
// count of the role's objects; 0 for any other slot.
uint32_t Role_GetSlotState(uint32_t slot);

// Whether the object carries the role of slot 25..30.
Bool Role_ObjectHasRole(uint32_t slot, GObjRef obj);

// Whether the head of the slot's group is set (state 3).
Bool Role_IsGroupSet(uint32_t slot);

// Whether marking the slot completes its group (0, 1, 4, 8, 11, 12, 13,
// 14, 17, 21, 22, 23, 24): the Mark command fills slots until one is.
Bool Role_IsCompletingSlot(uint32_t slot);

// The set object of a slot 0..24 (state 3), or null.
GObjRef Role_GetMarkedObject(uint32_t slot);

// The objects a completed group shows when it is flashed, in the order the
// emphasis takes them: the proxy first (slots 12, 14, 22, 23, when given),
// then the member slots from the group's first member up to this slot.
// Answers the number of objects (at most 4), 0 for a slot that completes
// nothing.
uint32_t Role_GetGroupObjects(uint32_t slot, GObjRef proxy, GObjRef out[4]);

// Recomputes the head of the slot's group from its members and tells the
// transformation dialogs.
void Role_UpdateGroupHead(uint32_t slot);

// ---- Objects leaving and returning ---------------------------------------------------------

// What the object's life tells (the slot states its marks take).
enum : uint32_t {
    kRoleObjectDisposed = 0,
    kRoleObjectParentUnlinked = 1,  // deleted as a dependent, or its creation redone away
    kRoleObjectUnlinked = 2,        // deleted itself, or its creation undone
    kRoleObjectLinked = 3,
};

// Told by disposal (0), unlinking for deletion and undo (1, 2) and linking
// (3).  Unlinking keeps the object's marks in that state and takes its role
// sets away; linking sets its marks again; disposal empties them.
void Role_NoteObjectState(GObjRef obj, uint32_t state);

// ---- Defaults --------------------------------------------------------------------------------

// The coordinate system of the current sketch: the marked one, unless the
// search is forced (the marked one then only counts when no other is
// found); else the best other coordinate system by its pi flags and
// whether it shows.  With markAndShow a found one is shown and marked, and
// without one a new one is defined (definition is its grid form; the
// extents, or null, what it must show) and marked; *shownOrCreated (or
// null) says whether one had to be shown or defined.  Null when there is
// none.
GObjRef Role_SearchCoordSys(uint32_t definition, Bool wantXPi, Bool wantYPi, Bool markAndShow, Bool* shownOrCreated,
                            Bool force, const double* xExtent, const double* yExtent);
// The search without a forced search.
GObjRef Role_FindCoordSys(Bool wantXPi, Bool wantYPi, uint32_t definition, Bool markAndShow, Bool* shownOrCreated,
                          const double* xExtent, const double* yExtent);
// The search with no wanted pi flags and no forced search.
GObjRef Role_GetMarkedCoordSys(uint32_t definition, Bool mark, Bool* shownOrCreated, const double* xExtent,
                               const double* yExtent);

// Transformations whose default centre differs.
enum : uint32_t {
    kRoleCenterForRotate = 1,
    kRoleCenterForDilate = 2,
};

// The marked centre, or a default one chosen, shown and marked: a point
// that other marks suggest, else the point nearest the window centre, else
// a new free point there.  Null when none can be made.
GObjRef Role_GetMarkedCenter(uint32_t transformation);

// The point a marked slot suggests as a centre (slot 7 or 21: its point;
// 13: the marker's vertex; 24: the coordinate system's origin, a new free
// point where the origin is not a point), when its hidden state is at most
// visibilityLimit; or null.
GObjRef Role_GetCenterCandidate(uint32_t slot, uint32_t visibilityLimit);

// The marked mirror, or the straight object or axis nearest the window
// centre, shown and marked; null when the sketch has none.
GObjRef Role_GetMarkedMirror();
