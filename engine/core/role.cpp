/*
 * Keeps the current sketch's table of marked objects and role sets, and finds defaults when a
 * command needs a centre, mirror or coordinate system that is not marked. Slots below
 * kRoleMarkedSlots hold one object each and form groups whose head is derived from the members,
 * while the role slots hold only a count and leave membership to bits in each object's roles.
 * Table and bits must change together, so writes end in RefreshMarkedBit or go through AddToSet
 * and RemoveFromSet. Marking a group's completing slot empties rival groups, derives the head,
 * flashes the objects and then tells the transform dialogs. Objects that leave or return come
 * through Role_NoteObjectState, which updates the same table.
 */
#include "engine/core/role.h"

#include <cmath>

#include "engine/base/intgeom.h"
#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/sketch.h"
#include "engine/interact/emphasis.h"
#include "engine/interact/script.h"
#include "engine/objects/classdata.h"
#include "engine/objects/coordsys.h"
#include "engine/objects/mark.h"
#include "engine/objects/point.h"
#include "engine/objects/xform.h"
#include "platform/os.h"

namespace {

// The Graph menu, the selection commands and the hidden-objects commands
// show what the marked coordinate system is.
constexpr uint32_t kCoordSysCommandGroups[] = {11, 1, 12};

// Where the default centre and mirror look when the sketch has no window.
constexpr RealPoint kNoWindowCentre = {100.0, 100.0};

// ---- Slots --------------------------------------------------------------------------

Role_Data* CurrentMarks() {
    // The result is null without a current sketch, so callers test it before indexing. It points
    // into the sketch itself, so writes through it change the sketch's marks directly.
    Sketch* sketch = Sketch_GetCurrent();
    return sketch ? sketch->MarkedObject : nullptr;
}

uint32_t SlotFlags(uint32_t slot) { return MarkedSlotTable[slot].flags; }

// The whole place field is compared, not just the head bit: a slot that is both head and
// completing slot of its own group holds a real mark, not a derived one, and must fail this test.
Bool IsHeadOnly(uint32_t slot) { return (SlotFlags(slot) & kMarkedSlotPlaceMask) == kMarkedSlotHead; }

Bool IsRoleSlot(uint32_t slot) { return slot >= kRoleFirstRoleSlot && slot < kMarkedObjectSlots; }

// The group of slot 0..24: its head and its completing slot.  Slot 0 is a
// head and slot 24 completes, so both walks stop inside the table.
void GroupRange(uint32_t slot, uint32_t* head, uint32_t* last) {
    // The slot must be below kRoleMarkedSlots; callers check this first. For a group with its head
    // at 5 and its completing slot at 8, slot 6 walks down to 5 and up to 8. A single slot stops
    // both walks at once, so head equals last.
    uint32_t h = slot;
    while (!(SlotFlags(h) & kMarkedSlotHead)) --h;
    uint32_t l = slot;
    while (!(SlotFlags(l) & kMarkedSlotLast)) ++l;
    *head = h;
    *last = l;
}

// Both parts matter: a slot keeps its object while that object sits in the undo history, but with
// another state, and then it does not count as set.
Bool IsSet(const Role_Data& data) { return data.theState == kRoleStateSet && data.theGObj; }

// The object's state as a group member sees it: empty without an object.
uint32_t MemberState(const Role_Data& data) { return data.theGObj ? data.theState : kRoleStateEmpty; }

// A role slot keeps its count where the other slots keep their object.
uint32_t SetCount(const Role_Data& data) {
    // The pointer field of a role slot is a plain number and must never be followed. Code that
    // treats the table as objects therefore stops at kRoleMarkedSlots.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data.theGObj));
}

void StoreSetCount(Role_Data& data, uint32_t count) {
    data.theGObj = reinterpret_cast<GObjRef>(static_cast<uintptr_t>(count));
}

Bool Accepts(uint32_t slot, GObjRef obj) {
    // The object is read unless the slot takes any genus, so it must not be null. Subgenera of the
    // slot's genus are accepted too.
    const uint32_t genus = MarkedSlotTable[slot].genus;
    return genus == kMarkedSlotAnyGenus || Genus_IsA(obj->d.genus, genus);
}

Bool HeldBySlot(const Role_Data* marked, GObjRef obj) {
    // Only the object is compared, not the state, so a mark waiting in the undo history still
    // counts as held.
    for (uint32_t slot = 0; slot < kRoleMarkedSlots; ++slot) {
        if (marked[slot].theGObj == obj) return 1;
    }
    return 0;
}

// Bit 15 follows the slots: set exactly while some slot 0..24 holds the object.
void RefreshMarkedBit(const Role_Data* marked, GObjRef obj) {
    if (!obj) return;
    if (HeldBySlot(marked, obj)) {
        obj->roles |= kRoleBitMarked;
    } else {
        obj->roles &= ~kRoleBitMarked;
    }
}

void EmptySlot(Role_Data* marked, uint32_t slot) {
    // The object is remembered before the slot is emptied and its bit refreshed afterwards.
    // Refreshing earlier would still find it in this slot and leave the bit set.
    GObjRef old = marked[slot].theGObj;
    marked[slot].theGObj = nullptr;
    marked[slot].theState = kRoleStateEmpty;
    RefreshMarkedBit(marked, old);
}

void AddToSet(Role_Data* marked, uint32_t slot, GObjRef obj) {
    const uint32_t bit = Role_SetBit(slot);
    // The bit guards the count: adding the same object twice leaves the count at one, so the count
    // stays equal to the number of flagged objects.
    if (obj->roles & bit) return;
    obj->roles |= bit;
    StoreSetCount(marked[slot], SetCount(marked[slot]) + 1);
}

void RemoveFromSet(Role_Data* marked, uint32_t slot, GObjRef obj) {
    const uint32_t bit = Role_SetBit(slot);
    if (!(obj->roles & bit)) return;
    obj->roles &= ~bit;
    const uint32_t count = SetCount(marked[slot]);
    // The test for zero keeps the unsigned count from wrapping round to a huge value.
    if (count > 0) StoreSetCount(marked[slot], count - 1);
}

// Completing a group of the angle or ratio family empties the family's
// other groups: the dialogs can take only one angle and one ratio.
void ClearRestOfFamily(Role_Data* marked, uint32_t slot) {
    // The result is a mask of the families this slot belongs to. Zero means a slot outside both,
    // which leaves all other marks alone.
    const uint32_t family = SlotFlags(slot) & (kMarkedSlotAngleFamily | kMarkedSlotRatioFamily);
    if (!family) return;
    uint32_t head = 0, last = 0;
    GroupRange(slot, &head, &last);
    for (uint32_t other = 0; other < kRoleMarkedSlots; ++other) {
        // Slots of this group's own range are passed over, since its members have just been marked
        // and its head is derived next.
        if (!(SlotFlags(other) & family) || (other >= head && other <= last)) continue;
        // Slots with neither object nor state are skipped, so the dialogs hear only of slots that
        // really change. A slot with a state but no object still has to be reset.
        if (!marked[other].theGObj && marked[other].theState == kRoleStateEmpty) continue;
        EmptySlot(marked, other);
        Xform_NoteMarkChange(other, kRoleStateEmpty);
    }
}

// ---- Defaults ------------------------------------------------------------------------

void InvalidateCoordSysCommands() {
    // The menus follow the front sketch, so a change in a sketch behind it needs no update here.
    if (!Sketch_CurrentIsFront()) return;
    for (uint32_t group : kCoordSysCommandGroups) UIC_InvalidateGroup(group);
}

GObjRef FirstParent(GObjRef obj) {
    // Null passes through and a parentless object gives null, so calls can be nested to climb
    // several levels without a test between them.
    return obj && GObjList_Count(obj->parents) > 0 ? GObjList_GetItem(obj->parents, 0) : nullptr;
}

RealPoint RectMidpoint(const INT_Rect& r) {
    // Each first term is widened to double before the addition, so the sum cannot overflow an
    // integer and halves survive: edges 3 and 8 give 5.5.
    return {(static_cast<double>(r.left) + r.right) / 2.0, (static_cast<double>(r.top) + r.bottom) / 2.0};
}

// The midpoint of the sketch's visible rectangle, brought up to date first.
RealPoint WindowCentre(Sketch* sketch) {
    return OS_UpdateSketchRect(sketch) ? RectMidpoint(sketch->d.sketchRect) : kNoWindowCentre;
}

Bool IsUsablePoint(GObjRef obj, uint32_t visibilityLimit) {
    // The hidden state is compared as a level: limit 0 takes shown points only, limit 1 also those
    // hidden by the user, and higher levels are refused by both.
    return obj && obj->geomExists && obj->d.hidden <= visibilityLimit && Genus_IsA(obj->d.genus, kGenusPoint);
}

// A new free point at (x, y), constructed as its own undoable step.
GObjRef NewFreePoint(RealPoint at) {
    uint16_t status = 0;
    GObjRef point = GObj_Construct(kConstraintFree, nullptr, 0, 0, 1, 1, &status);
    if (!point) return nullptr;
    // The point is placed before it is recomputed, and invalidated last, so the redraw is
    // requested for its final place.
    Point_SetLocation(point, 1, nullptr, 0, at.x, at.y);
    GObj_Recompute(point, nullptr, 1);
    Sketch_InvalObject(point);
    return point;
}

// The point (kind 1) nearest the centre; the first strictly nearest wins.
// Inside the window only shown points that round to a pixel of it count;
// otherwise points shown or hidden by the user.
GObjRef NearestPoint(Sketch* sketch, RealPoint centre, Bool insideWindow) {
    GObjRef best = nullptr;
    // Starting at infinity lets the first point at a finite distance win. A distance that is not a
    // number fails the comparison below and is never chosen.
    double bestDistance = INFINITY;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
        if (obj->d.kind != kKindPoint || !obj->geomExists) continue;
        const PointData* p = Point_Data(obj);
        if (insideWindow) {
            if (obj->d.hidden != 0) continue;
            // INT_Point takes the vertical coordinate first, hence y before x.
            const INT_Point pixel = {INT_RoundToCoord(p->y), INT_RoundToCoord(p->x)};
            if (!INT_PtInRect(pixel, &sketch->d.sketchRect)) continue;
        } else if (obj->d.hidden > 1) {
            continue;
        }
        const double dx = p->x - centre.x, dy = p->y - centre.y;
        // The square root is left out because squared distances sort in the same order.
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            best = obj;
            bestDistance = distance;
        }
    }
    return best;
}

// Distance from the centre to the infinite line through the straight
// object: |y0 - cy + m (cx - x0)| / sqrt(m^2 + 1) for slope m, |x0 - cx|
// for a vertical line.
double LineDistance(GObjRef obj, RealPoint centre) {
    const StraightData* s = Straight_Data(obj);
    const double m = s->slope;
    // A slope that is not finite stands for a vertical line, where the general formula would give
    // no usable number. For slope 1 through (0, 0) and centre (2, 0), the line below gives 2 /
    // sqrt(2), about 1.41.
    if (!std::isfinite(m)) return std::fabs(s->p0.x - centre.x);
    return std::fabs(s->p0.y - centre.y + m * (centre.x - s->p0.x)) / std::sqrt(m * m + 1.0);
}

// Shows the chosen default when it is hidden and marks it with flashing.
GObjRef ShowAndMark(uint32_t slot, GObjRef obj) {
    // The object is shown before it is marked, so that the flashing started by the marking is seen
    // on a visible object.
    if (obj->d.hidden != 0) GObj_SetHiddenState(obj, 0, 1);
    Role_SetMarkedObject(slot, obj, nullptr, 1);
    return obj;
}

}  // namespace

// ---- Marking ---------------------------------------------------------------------------

Bool Role_SetMarkedObject(uint32_t slot, GObjRef obj, GObjRef proxy, Bool flash) {
    Role_Data* marked = CurrentMarks();
    if (!marked || !obj) return 0;

    if (slot == kRoleSlotDistancePair) {
        // Checked first so that a refused object moves nothing.
        if (!Accepts(kRoleSlotSecondDistance, obj)) return 0;
        // The pair slides along by one. With nothing marked, A goes into both slots; marking B
        // then gives A and B, and marking C gives B and C. If only the first distance is held, it
        // stays and the new object becomes the second.
        if (IsSet(marked[kRoleSlotSecondDistance])) {
            Role_SetMarkedObject(kRoleSlotDistance, marked[kRoleSlotSecondDistance].theGObj, nullptr, 0);
        } else if (!marked[kRoleSlotDistance].theGObj) {
            Role_SetMarkedObject(kRoleSlotDistance, obj, nullptr, 0);
        }
        return Role_SetMarkedObject(kRoleSlotSecondDistance, obj, proxy, flash);
    }
    // Role slots take an object of any genus, use neither proxy nor flash and report success even
    // if the object was already in the set.
    if (IsRoleSlot(slot)) {
        AddToSet(marked, slot, obj);
        return 1;
    }
    if (slot >= kRoleMarkedSlots || !Accepts(slot, obj)) return 0;

    if (slot == kRoleSlotCoordSys) InvalidateCoordSysCommands();
    GObjRef old = marked[slot].theGObj;
    marked[slot].theGObj = obj;
    marked[slot].theState = kRoleStateSet;
    // The bit can be set outright because the slot now holds the object. The replaced object needs
    // the full search, as another slot may still hold it.
    obj->roles |= kRoleBitMarked;
    if (old && old != obj) RefreshMarkedBit(marked, old);

    const uint32_t flags = SlotFlags(slot);
    // Marking an earlier member does not touch the head; the group is derived only when its
    // completing slot is marked. The earlier members must be filled first, because an empty one
    // makes Role_UpdateGroupHead empty the whole group.
    if (flags & kMarkedSlotLast) {
        // The family is cleared before this group's head is set, so that the
        // dialogs hear of the emptied groups first and end on this one.
        ClearRestOfFamily(marked, slot);
        if ((flags & kMarkedSlotPlaceMask) != kMarkedSlotSingle) Role_UpdateGroupHead(slot);
        if (flash) {
            GObjRef objects[4] = {};
            const uint32_t count = Role_GetGroupObjects(slot, proxy, objects);
            // The count is zero while the group is incomplete, so nothing flashes then.
            if (count > 0) Emphasis_Start(objects, count, slot);
        }
    }
    Xform_NoteMarkChange(slot, kRoleStateSet);
    return 1;
}

void Role_RemoveObject(Role_Data* marked, uint32_t slot, GObjRef obj) {
    if (!marked || !obj) return;
    if (IsRoleSlot(slot)) {
        RemoveFromSet(marked, slot, obj);
        return;
    }
    if (slot >= kRoleMarkedSlots || marked[slot].theGObj != obj) return;
    EmptySlot(marked, slot);
    // A head is set only while all its members are: emptying a member
    // empties the group, and the dialogs learn of it.
    if (marked == CurrentMarks()) {
        Role_UpdateGroupHead(slot);
        RefreshMarkedBit(marked, obj);
    }
}

void Role_ClearSlot(uint32_t slot) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return;
    Role_Data* marked = sketch->MarkedObject;
    if (IsRoleSlot(slot)) {
        // The count is that of the flagged objects: an empty set flags none.
        if (SetCount(marked[slot]) == 0) return;
        // The whole sketch is walked because the slot records how many objects are in the set, not
        // which. Each removal lowers the count by one.
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) RemoveFromSet(marked, slot, obj);
        return;
    }
    if (slot >= kRoleMarkedSlots) return;
    if (marked[slot].theGObj) {
        Role_RemoveObject(marked, slot, marked[slot].theGObj);
    } else if (marked[slot].theState != kRoleStateEmpty) {
        marked[slot].theState = kRoleStateEmpty;
        Role_UpdateGroupHead(slot);
    }
}

uint32_t Role_GetSlotState(uint32_t slot) {
    Role_Data* marked = CurrentMarks();
    if (!marked) return 0;
    // This asks only whether an object is held, so a mark whose object is in the undo history
    // still gives 1, whereas Role_GetMarkedObject gives null for it.
    if (slot < kRoleMarkedSlots) return marked[slot].theGObj ? 1 : 0;
    if (IsRoleSlot(slot)) return SetCount(marked[slot]);
    return 0;
}

Bool Role_ObjectHasRole(uint32_t slot, GObjRef obj) {
    return IsRoleSlot(slot) && obj && (obj->roles & Role_SetBit(slot)) ? 1 : 0;
}

Bool Role_IsGroupSet(uint32_t slot) {
    Role_Data* marked = CurrentMarks();
    if (!marked || slot >= kRoleMarkedSlots) return 0;
    uint32_t head = 0, last = 0;
    GroupRange(slot, &head, &last);
    // The head alone answers for the group, whichever of its slots is asked about, because it is
    // set only while all its members are.
    return IsSet(marked[head]);
}

Bool Role_IsCompletingSlot(uint32_t slot) {
    return slot < kRoleMarkedSlots && (SlotFlags(slot) & kMarkedSlotLast) ? 1 : 0;
}

GObjRef Role_GetMarkedObject(uint32_t slot) {
    Role_Data* marked = CurrentMarks();
    if (!marked || slot >= kRoleMarkedSlots || !IsSet(marked[slot])) return nullptr;
    return marked[slot].theGObj;
}

uint32_t Role_GetGroupObjects(uint32_t slot, GObjRef proxy, GObjRef out[4]) {
    Role_Data* marked = CurrentMarks();
    if (!marked || !Role_IsCompletingSlot(slot)) return 0;
    uint32_t count = 0;
    // For these slots the proxy goes first in the output, ahead of the marked objects themselves.
    const Bool takesProxy = slot == kRoleSlotAngleMeasurement || slot == kRoleSlotRatioMeasurement ||
                            slot == kRoleSlotDistance || slot == kRoleSlotSecondDistance;
    if (proxy && takesProxy) out[count++] = proxy;
    uint32_t head = 0, last = 0;
    GroupRange(slot, &head, &last);
    // The head is left out because it repeats its first member's object. A group with head 5 and
    // completing slot 8 yields slots 6, 7 and 8, while a single slot yields itself. With a proxy,
    // the output has room for three members.
    const uint32_t first = head == last ? slot : head + 1;
    for (uint32_t member = first; member <= slot; ++member) {
        if (!marked[member].theGObj) return 0;  // an incomplete group shows nothing
        out[count++] = marked[member].theGObj;
    }
    return count;
}

void Role_UpdateGroupHead(uint32_t slot) {
    Role_Data* marked = CurrentMarks();
    if (!marked || slot >= kRoleMarkedSlots) return;
    uint32_t head = 0, last = 0;
    GroupRange(slot, &head, &last);
    // A single slot has nothing to derive, so its state is only passed on to the dialogs.
    if (head == last) {
        Xform_NoteMarkChange(slot, marked[slot].theState);
        return;
    }
    // The head takes the lowest member state. All set gives a set head with the first member's
    // object; one empty member empties the group; a state in between leaves the head without an
    // object but keeps the members, so the group can come back when its object returns.
    uint32_t lowest = kRoleStateSet;
    for (uint32_t member = head + 1; member <= last; ++member) {
        const uint32_t state = MemberState(marked[member]);
        if (state < lowest) lowest = state;
    }
    GObjRef old = marked[head].theGObj;
    marked[head].theGObj = nullptr;
    marked[head].theState = lowest;
    if (lowest == kRoleStateSet) {
        marked[head].theGObj = marked[head + 1].theGObj;
    } else if (lowest == kRoleStateEmpty) {
        for (uint32_t member = head + 1; member <= last; ++member) EmptySlot(marked, member);
    }
    // The refresh waits until head and members have their final contents, because the old head
    // object is usually held by a member as well.
    if (old != marked[head].theGObj) RefreshMarkedBit(marked, old);
    Xform_NoteMarkChange(head, marked[head].theState);
}

// ---- Objects leaving and returning ---------------------------------------------------------

void Role_NoteObjectState(GObjRef obj, uint32_t state) {
    if (!obj) return;
    // This comes before the test for a current sketch, so a disposed object is forgotten even when
    // no sketch is current.
    if (state == kRoleObjectDisposed) Sketch_ForgetBackFlashObject(obj);
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return;
    Role_Data* marked = sketch->MarkedObject;
    const Bool leaving = state == kRoleObjectParentUnlinked || state == kRoleObjectUnlinked;

    if (obj->d.kind == kKindGrid) {
        // The flag is read before it is cleared, so a returning grid can still be given back its
        // mark. It also has to happen before the test for empty roles, since the flag may be the
        // only role bit left.
        const Bool wasMarked = (obj->roles & kRoleBitGridWasMarked) != 0;
        if (leaving || state == kRoleObjectLinked) obj->roles &= ~kRoleBitGridWasMarked;
        if (state == kRoleObjectLinked && wasMarked) Role_SetMarkedObject(kRoleSlotCoordSys, obj, nullptr, 0);
    }
    // The bits show quickly that no slot or set holds the object, which spares most objects the
    // walks below.
    if (obj->roles == 0) return;

    if (marked[kRoleSlotCoordSys].theGObj == obj) {
        InvalidateCoordSysCommands();
        if (leaving) {
            // Another coordinate system takes the place while this one sits
            // in the undo history; the flag gives it back on undo.
            Bool xPi = 0, yPi = 0;
            CoordSys_GetPiUnits(obj, &xPi, &yPi);
            // The search is forced past the marked system, which is the one leaving, and asks for
            // the same pi units. It neither shows nor creates anything; with no other candidate it
            // may return this same object, which the next test rejects, and the slot keeps its
            // mark.
            GObjRef other = Role_SearchCoordSys(0, xPi, yPi, 0, nullptr, 1, nullptr, nullptr);
            if (other && other != obj) {
                obj->roles |= kRoleBitGridWasMarked;
                Role_SetMarkedObject(kRoleSlotCoordSys, other, nullptr, 0);
            }
        }
    }

    for (uint32_t slot = 0; slot < kRoleMarkedSlots; ++slot) {
        if (marked[slot].theGObj != obj) continue;
        // A head holds its first member's object by derivation; its update
        // puts it right whatever the members now say.
        if (!IsHeadOnly(slot)) {
            if (state == kRoleObjectDisposed) {
                // These direct writes do not touch the marked bit; the refresh after the loop does
                // that once for all slots.
                marked[slot].theGObj = nullptr;
                marked[slot].theState = kRoleStateEmpty;
            } else {
                marked[slot].theState = state;
            }
        }
        // A head comes before its members, so its own turn still sees their old states. The turn
        // of the changed member then derives the head again.
        Role_UpdateGroupHead(slot);
    }
    RefreshMarkedBit(marked, obj);

    for (uint32_t slot = kRoleFirstRoleSlot; slot < kMarkedObjectSlots; ++slot) {
        if (!(obj->roles & Role_SetBit(slot))) continue;
        Bool remove = state != kRoleObjectLinked;
        if (slot == kRoleSlotScriptView) {
            // The view may keep an object that leaves, but never one that is
            // freed: its role would count an object that no longer exists.
            const Bool mayRemove = Script_NotifyObjectEvent(obj, state);
            // The script view is told of every event, but its answer counts only when the object
            // leaves without being freed. A linked object keeps its roles whatever the answer.
            if (!mayRemove && state != kRoleObjectDisposed) remove = 0;
        }
        if (remove) RemoveFromSet(marked, slot, obj);
    }
}

// ---- Defaults --------------------------------------------------------------------------------

GObjRef Role_SearchCoordSys(uint32_t definition, Bool wantXPi, Bool wantYPi, Bool markAndShow, Bool* shownOrCreated,
                            Bool force, const double* xExtent, const double* yExtent) {
    if (shownOrCreated) *shownOrCreated = 0;
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return nullptr;
    const Role_Data& slot = sketch->MarkedObject[kRoleSlotCoordSys];
    GObjRef marked = IsSet(slot) && slot.theGObj->geomExists ? slot.theGObj : nullptr;
    // Without force, an existing marked system wins at once, even if its pi units differ from
    // those asked for.
    if (marked && !force) return marked;

    const Bool wantX = wantXPi ? 1 : 0, wantY = wantYPi ? 1 : 0;
    GObjRef best = nullptr;
    int32_t bestScore = -1;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
        if (obj->d.kind != kKindGrid || obj == slot.theGObj || !obj->geomExists) continue;
        Bool xPi = 0, yPi = 0;
        CoordSys_GetPiUnits(obj, &xPi, &yPi);
        // Being shown outweighs both unit matches: a shown system with neither match scores 4, a
        // hidden one with both scores 2. The full 6 cannot be beaten and ends the search; on equal
        // scores the earlier object stays.
        const int32_t score = ((xPi ? 1 : 0) == wantX ? 1 : 0) + (CoordSys_IsShown(obj) ? 4 : 0) +
                              ((yPi ? 1 : 0) == wantY ? 1 : 0);
        if (score > bestScore) {
            best = obj;
            bestScore = score;
            if (score == 6) break;
        }
    }
    // A forced search that finds no other system falls back on the marked one instead of making a
    // new one.
    if (!best && marked) return marked;
    if (best) {
        if (markAndShow) {
            if (!CoordSys_IsShown(best)) {
                CoordSys_SetShown(best, 1);
                if (shownOrCreated) *shownOrCreated = 1;
            }
            Role_SetMarkedObject(kRoleSlotCoordSys, best, nullptr, 1);
        }
        return best;
    }
    // Without markAndShow the search changes nothing in the sketch, so the caller gets null when
    // there is no candidate.
    if (!markAndShow) return nullptr;
    GObjRef made = CoordSys_Define(0, wantX, wantY, 0, 1, definition, xExtent, yExtent);
    if (made) {
        Role_SetMarkedObject(kRoleSlotCoordSys, made, nullptr, 0);
        if (shownOrCreated) *shownOrCreated = 1;
    }
    return made;
}

GObjRef Role_FindCoordSys(Bool wantXPi, Bool wantYPi, uint32_t definition, Bool markAndShow, Bool* shownOrCreated,
                          const double* xExtent, const double* yExtent) {
    return Role_SearchCoordSys(definition, wantXPi, wantYPi, markAndShow, shownOrCreated, 0, xExtent, yExtent);
}

GObjRef Role_GetMarkedCoordSys(uint32_t definition, Bool mark, Bool* shownOrCreated, const double* xExtent,
                               const double* yExtent) {
    // Pi units are not asked for here, so among unmarked systems those with plain units on both
    // axes score higher.
    return Role_SearchCoordSys(definition, 0, 0, mark, shownOrCreated, 0, xExtent, yExtent);
}

GObjRef Role_GetCenterCandidate(uint32_t slot, uint32_t visibilityLimit) {
    switch (slot) {
    case kRoleSlotAngleVertex:
    case kRoleSlotRatioOrigin: {
        GObjRef point = Role_GetMarkedObject(slot);
        return IsUsablePoint(point, visibilityLimit) ? point : nullptr;
    }
    case kRoleSlotAngleMarker: {
        GObjRef vertex = Mark_GetAngleVertex(Role_GetMarkedObject(slot));
        return IsUsablePoint(vertex, visibilityLimit) ? vertex : nullptr;
    }
    case kRoleSlotCoordSys: {
        // The origin object is the first parent of the first axis.
        GObjRef origin = FirstParent(FirstParent(Role_GetMarkedObject(slot)));
        if (!origin || !origin->geomExists || origin->d.hidden > visibilityLimit) return nullptr;
        if (Genus_IsA(origin->d.genus, kGenusPoint)) return origin;
        // For these two circle constructions the first parent is the centre point. If that point
        // is hidden beyond the limit the slot offers nothing, and no substitute is made.
        if (origin->d.relation == kConstraintCircleFromTwoPoints || origin->d.relation == kConstraintCircleByRadius) {
            GObjRef centre = FirstParent(origin);
            return IsUsablePoint(centre, visibilityLimit) ? centre : nullptr;
        }
        // Any other origin object gets a new free point at the middle of its bounds, so asking for
        // a candidate can add an object to the sketch.
        return NewFreePoint(RectMidpoint(origin->geomBounds));
    }
    default:
        return nullptr;
    }
}

GObjRef Role_GetMarkedCenter(uint32_t transformation) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return nullptr;
    if (GObjRef centre = Role_GetMarkedObject(kRoleSlotCenter); centre && centre->geomExists) return centre;

    static constexpr uint32_t kRotateOrder[] = {kRoleSlotAngleVertex, kRoleSlotAngleMarker, kRoleSlotCoordSys,
                                                kRoleSlotRatioOrigin};
    static constexpr uint32_t kDilateOrder[] = {kRoleSlotCoordSys, kRoleSlotRatioOrigin, kRoleSlotAngleVertex};
    static constexpr uint32_t kOtherOrder[] = {kRoleSlotCoordSys, kRoleSlotRatioOrigin};
    const uint32_t* order = kOtherOrder;
    uint32_t orderCount = 2;
    if (transformation == kRoleCenterForRotate) {
        order = kRotateOrder;
        orderCount = 4;
    } else if (transformation == kRoleCenterForDilate) {
        order = kDilateOrder;
        orderCount = 3;
    }
    GObjRef chosen = nullptr;
    // Visibility outranks the order of the slots: all slots are tried for a shown point before any
    // is tried for one hidden by the user. In a rotation, a shown ratio origin thus beats a hidden
    // angle vertex.
    for (uint32_t limit = 0; limit <= 1 && !chosen; ++limit) {
        for (uint32_t i = 0; i < orderCount && !chosen; ++i) chosen = Role_GetCenterCandidate(order[i], limit);
    }
    if (!chosen) {
        const RealPoint centre = WindowCentre(sketch);
        // Without a marked candidate, the nearest shown point in the window is preferred, then the
        // nearest point anywhere that is shown or user-hidden, and last a new point at the centre.
        // Null is left only when that construction fails.
        chosen = NearestPoint(sketch, centre, 1);
        if (!chosen) chosen = NearestPoint(sketch, centre, 0);
        if (!chosen) chosen = NewFreePoint(centre);
        if (!chosen) return nullptr;
    }
    return ShowAndMark(kRoleSlotCenter, chosen);
}

GObjRef Role_GetMarkedMirror() {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return nullptr;
    if (GObjRef mirror = Role_GetMarkedObject(kRoleSlotMirror); mirror && mirror->geomExists) return mirror;
    const RealPoint centre = WindowCentre(sketch);
    GObjRef best = nullptr;
    // The first pass looks at shown lines only, and the second adds user-hidden ones if none was
    // found, so a near hidden line never displaces a far shown one.
    for (uint32_t limit = 0; limit <= 1 && !best; ++limit) {
        double bestDistance = INFINITY;
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
            if ((obj->d.kind != kKindStraight && obj->d.kind != kKindAxis) || !obj->geomExists ||
                obj->d.hidden > limit) {
                continue;
            }
            const double distance = LineDistance(obj, centre);
            if (distance < bestDistance) {
                best = obj;
                bestDistance = distance;
            }
        }
    }
    // Unlike the centre, a mirror is never constructed: a sketch without a usable straight object
    // or axis gives null, and callers must expect it.
    return best ? ShowAndMark(kRoleSlotMirror, best) : nullptr;
}
