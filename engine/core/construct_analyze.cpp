// The construction analysis of a drag and the ranked pick.
//
// Requests travel between analysis records: a child asks its parents to
// move (1), to move rigidly with a transformation group (2) or to give up
// moving rigidly (4); a parent tells its children that it moves (3); the
// dragged objects start with 5.  A record with a pending request sits on
// the work queue; processing it tallies how its parents move, by role, and
// answers with more requests until nothing is pending.

#include "engine/core/construct.h"

#include <cstdint>

#include "engine/base/mem.h"
#include "engine/base/pagedarray.h"
#include "engine/core/depend.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"

namespace {

// Relations whose last parent (the driver of a locus or custom transform)
// takes no part in the tally.
constexpr uint32_t kRelationGeomLocus = 42;
constexpr uint32_t kRelationParametricLocus = 108;
constexpr uint32_t kRelationCustomTransformedPath = 115;
constexpr uint32_t kRelationPointOnPath = 15;

constexpr TnqErr kErrCannotDrag = 138;
constexpr TnqErr kErrMemory = 100;

// Records per zero-filled block of the record array.
constexpr uint32_t kRecordsPerBlock = 512;
constexpr uint32_t kGroupsPerBlock = 64;
// Group numbers travel as int16_t in records and requests, so the count must stop where that type
// ends.
constexpr int32_t kMaxGroups = INT16_MAX;

// Requests.
enum : uint32_t {
    kRequestNone = 0,
    kRequestMove = 1,
    kRequestRigid = 2,
    kRequestParentMoves = 3,
    kRequestFollow = 4,
    kRequestDragged = 5,
};

// Record states.
enum : uint32_t {
    kStateChildrenTold = 1,
    kStateEmitted = 2,
    kStatePreImageGrouped = 4,
};

// Role masks.
constexpr uint32_t RoleBit(uint32_t role) { return 1u << role; }

// A processing step never repeats without end in a sound graph; this bound
// turns a cycle of requests into a refusal instead of a hang.
constexpr int64_t kStepsPerRecord = 64;

// Working data for one object during one analysis. Records refer to each other by address (both
// lists here, and the object's bap.record), so an element of the record array must stay where it
// is while more are added. New elements arrive zero-filled, which already means no request, no
// group, no anchor and no motion.
struct AnalysisRecord {
    GObjRef obj;
    // Links records in the order they were first processed; a record is appended once and stays.
    AnalysisRecord* processedNext;
    // Links the records waiting with a request. A record is on the queue exactly while its request
    // is not kRequestNone, which is why Construct_RequestMove enqueues only in that case.
    AnalysisRecord* queueNext;
    GObjRef anchor;  // the child that asked this object to move rigidly with it
    int16_t group;   // transformation group, 0 for none
    uint32_t request;
    uint16_t motion;
    uint32_t state;
    Bool processed;
    Bool queued;
};

// State shared by the steps of one analysis. Because records hang off the objects themselves, two
// analyses touching the same objects must not overlap. Element 0 of groups is unused, since group
// 0 means no group.
struct Analysis {
    uint32_t mode = 0;
    PagedArray* records = nullptr;
    int64_t recordCount = 0;
    PagedArray* groups = nullptr;  // element g: the first member of group g
    int32_t groupCount = 0;
    AnalysisRecord* queueHead = nullptr;
    AnalysisRecord* queueTail = nullptr;
    AnalysisRecord* processedHead = nullptr;
    AnalysisRecord* processedTail = nullptr;
    int64_t processedCount = 0;
    // The tally of the record being processed.
    uint32_t T[5] = {0, 0, 0, 0, 0};
    // Set when a moving parent does not move together with the record: a pre-image anchored to
    // another object, or a defining, path or centre parent in another group.
    Bool D = 0;
};

AnalysisRecord* RecordOf(GObjRef obj) {
    return obj == nullptr ? nullptr : static_cast<AnalysisRecord*>(obj->bap.record);
}

GObjRef ParentAt(GObjRef obj, int64_t position) { return GObjList_GetItem(obj->parents, position); }

// Positions from 4 upwards share one role code, so parent 7 is looked up as parent 4.
uint32_t RoleAt(const Analysis& a, GObjRef obj, uint32_t position) {
    return Construct_RoleCode(obj->d.relation, a.mode, position < 4 ? position : 4);
}

Bool IsRigid(const AnalysisRecord* rec) { return (rec->motion & kMotionRigid) != 0; }
// An exact comparison, not a bit test: once another bit such as kMotionPropagated joins
// kMotionValue, the record counts as moving.
Bool IsPureValue(const AnalysisRecord* rec) { return rec->motion == kMotionValue; }
// Tests for zero or less because -1 can be stored as a group, when a request without a group
// replaces a pending drag request.
Bool HasNoGroup(const AnalysisRecord* rec) { return rec->group <= 0; }
Bool IsCalculationWithoutParents(GObjRef obj) {
    return obj->d.kind == kKindCalculation && obj->d.relation == kConstraintFree;
}

// Ties the object and its record together in both directions. The count grows only once the
// element exists, so a failed allocation leaves nothing half linked.
AnalysisRecord* NewRecord(Analysis& a, GObjRef obj) {
    auto* rec = static_cast<AnalysisRecord*>(PagedArray_Element(a.records, a.recordCount));
    if (rec == nullptr) return nullptr;
    ++a.recordCount;
    rec->obj = obj;
    obj->bap.record = rec;
    return rec;
}

// Appends at the tail, so requests are handled first come, first served. The caller must make sure
// the record is not queued already, or its queueNext would be cut.
void Enqueue(Analysis& a, AnalysisRecord* rec) {
    rec->queueNext = nullptr;
    rec->queued = 1;
    if (a.queueTail == nullptr) {
        a.queueHead = rec;
    } else {
        a.queueTail->queueNext = rec;
    }
    a.queueTail = rec;
}

// The tail must be cleared along with the head when the last record leaves; otherwise the next
// Enqueue would append to a record that is no longer reachable from the head.
AnalysisRecord* Dequeue(Analysis& a) {
    AnalysisRecord* rec = a.queueHead;
    if (rec == nullptr) return nullptr;
    a.queueHead = rec->queueNext;
    if (a.queueHead == nullptr) a.queueTail = nullptr;
    rec->queueNext = nullptr;
    rec->queued = 0;
    return rec;
}

// The order in which pending requests are kept: a result whose bit is
// below the pending one's is dropped.
uint32_t RequestBit(uint32_t request) {
    // From strongest to weakest: follow, move, rigid, parent moves. A rigid request (2) arriving
    // on a pending move (8) is lost, while a follow (16) replaces it. A drag ranks 0, so dragging
    // an object twice does not disturb the move already pending.
    switch (request) {
        case kRequestMove: return 8;
        case kRequestRigid: return 2;
        case kRequestParentMoves: return 1;
        case kRequestFollow: return 16;
        default: return 0;
    }
}

Bool IsRequestPair(uint32_t a, uint32_t b, uint32_t x, uint32_t y) { return (a == x && b == y) || (a == y && b == x); }

// ---- Requests ------------------------------------------------------------------

Bool Construct_RequestMove(Analysis& a, GObjRef obj, GObjRef from, uint32_t q, int16_t g) {
    // Delivers request q to obj, merging it with whatever is pending there. A group of -1 means
    // the sender has no say in the group. The result is 0 only when a new record cannot be made; a
    // request that is dropped or merged still counts as success.
    AnalysisRecord* rec = RecordOf(obj);
    if (rec == nullptr) {
        rec = NewRecord(a, obj);
        if (rec == nullptr) return 0;
        // Only a first record can keep the drag request. If the role of parent position 0 is
        // neither a value object's parent nor none, the drag becomes an ordinary move. Otherwise
        // the record gets kMotionValue alone, and its children hear nothing until another request
        // changes its motion.
        if (q == kRequestDragged) {
            uint32_t role = RoleAt(a, obj, 0);
            if (role == kRoleValueObjectParent || role == kRoleNone) {
                rec->motion = kMotionValue;
            } else {
                q = kRequestMove;
            }
        }
    }
    // A pending drag request gives way to any other request, which is taken over whole, including
    // a group of -1. The record is already on the queue, so it is not enqueued again.
    if (rec->request == kRequestDragged) {
        rec->request = q;
        rec->group = g;
        return 1;
    }
    if (rec->request == q && rec->group == g) return 1;
    // An object that already drives itself needs no second move request. This test has to come
    // before the enqueueing below, or such a record would be processed again for nothing.
    if (q == kRequestMove && (rec->motion & kMotionDrivesSelf)) return 1;
    if (rec->request == kRequestNone) {
        rec->request = q;
        if (g >= 0) rec->group = g;
        Enqueue(a, rec);
        return 1;
    }
    const AnalysisRecord* sender = RecordOf(from);
    // The sender moves and both carry the same group. If both are rigid they already move together
    // and there is nothing to settle. If the sender is not rigid, the notice is turned into a
    // rigid request, unless the record drives itself, and is then merged as such.
    if (q == kRequestParentMoves && IsRigid(rec) && sender != nullptr && rec->group == sender->group) {
        if (IsRigid(sender)) return 1;
        if (!(rec->motion & kMotionDrivesSelf)) q = kRequestRigid;
    }
    // Two requests now compete. Rigid and parent-moves agree only if the groups agree: with a
    // rigid request pending in group 2, a parent-moves from group 3 gives a follow with group 0,
    // while one from group 2, or with -1, leaves it rigid.
    uint32_t p = rec->request;
    uint32_t result = q;
    int16_t resultGroup = g;
    if (IsRequestPair(q, p, kRequestRigid, kRequestParentMoves)) {
        if (g == -1) {
            result = kRequestRigid;  // the record's group stays
        } else if (g != rec->group) {
            result = kRequestFollow;
            resultGroup = 0;
        } else {
            result = kRequestRigid;
        }
    } else if (IsRequestPair(q, p, kRequestParentMoves, kRequestMove)) {
        // The object is asked to move while a parent of it moves as well, so it can no longer move
        // as a unit and has to follow.
        result = kRequestFollow;
        resultGroup = 0;
    }
    // The pending request and its group both survive when the result is weaker. Equal strength
    // replaces, so of two rigid requests with different groups the later one sets the group.
    if (RequestBit(result) < RequestBit(p)) return 1;
    rec->request = result;
    if (resultGroup >= 0) rec->group = resultGroup;
    return 1;
}

// Sends q to the parents of x whose role is in roleMask, from the last position to the first. The
// roles kRoleValue and kRoleValueObjectParent are filtered further: parents without a record are
// passed over unless includeUnrecorded is set. Other roles get a record on demand. Returns 0 when
// memory runs out, possibly after some parents were already asked.
Bool Construct_RequestParents(Analysis& a, AnalysisRecord* x, uint32_t roleMask, uint32_t q, int16_t g,
                              Bool includeUnrecorded) {
    GObjRef obj = x->obj;
    for (int64_t p = static_cast<int64_t>(GObjList_Count(obj->parents)) - 1; p >= 0; --p) {
        GObjRef parent = ParentAt(obj, p);
        if (parent == nullptr) continue;
        uint32_t role = RoleAt(a, obj, static_cast<uint32_t>(p));
        if (role > kRoleNone || !(roleMask & RoleBit(role))) continue;
        AnalysisRecord* rec = RecordOf(parent);
        if (role == kRoleValue && rec == nullptr && !includeUnrecorded) continue;
        if (role == kRoleValueObjectParent) {
            // A parentless calculation that has a record is left alone. One without a record is
            // not drawn in through a calculation on either side of the link.
            if (rec != nullptr && IsCalculationWithoutParents(parent)) continue;
            if (rec == nullptr && (parent->d.kind == kKindCalculation || obj->d.kind == kKindCalculation ||
                                   !includeUnrecorded))
                continue;
        }
        // The anchor lets the parent notify this child if it must later give up rigid motion. It
        // is set before the request is sent and stays even if that request is dropped; when
        // several children ask, the last one is the anchor.
        if (q == kRequestRigid) {
            if (rec == nullptr && (rec = NewRecord(a, parent)) == nullptr) return 0;
            rec->anchor = obj;
        }
        if (!Construct_RequestMove(a, parent, obj, q, g)) return 0;
    }
    return 1;
}

// Compares parents by identity and order but leaves out position 0, so images of different
// pre-images match: (P, A, B) and (Q, A, B) agree, (P, A, B) and (Q, B, A) do not.
Bool Construct_SameParentsFromSecond(GObjRef a, GObjRef b) {
    uint32_t countA = 0;
    uint32_t countB = 0;
    GObjRef* pa = GObjList_GetItemsAndCount(a->parents, &countA);
    GObjRef* pb = GObjList_GetItemsAndCount(b->parents, &countB);
    if (countA != countB) return 0;
    for (uint32_t i = 1; i < countA; ++i) {
        if (pa[i] != pb[i]) return 0;
    }
    return 1;
}

// The group, counted from 1, of the transformation that carries x; 0 when
// memory (or the group numbering) runs out.
int16_t Construct_GetTransformGroup(Analysis& a, AnalysisRecord* x) {
    GObjRef obj = x->obj;
    // Looks for a known transformation to share. The stored member must still be rigid and in the
    // same group as x now, because motions and groups change during the analysis and an earlier
    // match may have lapsed. The caller therefore has to settle x->group before asking.
    for (int32_t g = 1; g <= a.groupCount; ++g) {
        GObjRef member = *static_cast<GObjRef*>(PagedArray_Element(a.groups, g));
        const AnalysisRecord* rec = RecordOf(member);
        if (rec == nullptr || !IsRigid(rec) || rec->group != x->group) continue;
        if (member->d.relation != obj->d.relation || !Construct_SameParentsFromSecond(member, obj)) continue;
        if (!GObjList_Compare(member->dataThread, obj->dataThread, 0, nullptr)) continue;
        return static_cast<int16_t>(g);
    }
    if (a.groupCount >= kMaxGroups) return 0;
    // Slots start at 1, so with two groups known the new member goes into element 3 and 3 is
    // returned. The count is raised only after the slot was obtained, keeping every counted group
    // filled.
    auto* slot = static_cast<GObjRef*>(PagedArray_Element(a.groups, a.groupCount + 1));
    if (slot == nullptr) return 0;
    *slot = obj;
    return static_cast<int16_t>(++a.groupCount);
}

// Asks the remaining parents to move, choosing the roles from the tally. A tally of 2 or 3 means
// some parent of that role moves. With T = {3, 0, 3, 0, 0} the roles 0, 1, 2, 3 and 5 are asked,
// and the parents count as free because neither role 2 nor role 3 is entirely fixed.
Bool Construct_RequestOtherParents(Analysis& a, AnalysisRecord* x) {
    const uint32_t* T = a.T;
    uint32_t mask;
    if (T[2] >= 2) {
        mask = RoleBit(0) | RoleBit(1) | RoleBit(2) | RoleBit(3) | RoleBit(5);
    } else if (T[3] >= 2 || (T[1] >= 2 && a.D)) {
        mask = RoleBit(0) | RoleBit(1) | RoleBit(3) | RoleBit(5);
    } else {
        mask = RoleBit(0) | RoleBit(5);
    }
    if (T[4] >= 2) mask |= RoleBit(1) | RoleBit(3) | RoleBit(4);
    Bool includeUnrecorded = 0;
    // includeUnrecorded only widens the request for value parents and parents of value objects. A
    // value tally of 1 or 2 blocks it, since at least one value then stays fixed.
    if (T[2] != 1 && T[3] != 1 && (T[4] == 0 || T[4] == 3)) {
        x->motion |= kMotionFreeParents;
        includeUnrecorded = 1;
    }
    return Construct_RequestParents(a, x, mask, kRequestMove, -1, includeUnrecorded);
}

// Gives up moving as a unit: from here on x goes where its parents take it. If x was rigid for the
// sake of a child, that child relied on it and must become a follower too, so the anchor is
// notified before it is cleared.
Bool Construct_MakeFollower(Analysis& a, AnalysisRecord* x) {
    if (IsRigid(x) && x->anchor != nullptr) {
        if (!Construct_RequestMove(a, x->anchor, x->obj, kRequestFollow, 0)) return 0;
    }
    x->anchor = nullptr;
    x->group = 0;
    // Drops all bits except kMotionValue, including kMotionPropagated. It must precede
    // Construct_RequestOtherParents, which may add kMotionFreeParents.
    x->motion = static_cast<uint16_t>(kMotionUngrouped | (x->motion & kMotionValue));
    if (!Construct_RequestParents(a, x, RoleBit(0) | RoleBit(5), kRequestMove, 0, 0)) return 0;
    return Construct_RequestOtherParents(a, x);
}

// ---- Processing ------------------------------------------------------------------

void Tally(Analysis& a, AnalysisRecord* x) {
    // Sums up the parents per role: 0 for no such parent, 1 for all fixed, 3 for all moving, 2 for
    // a mixture. A fixed parent and then a moving one go 0, 1, 2; the other way round goes 0, 3,
    // 2. Tests for 2 or more therefore ask whether at least one moves.
    for (uint32_t& t : a.T) t = 0;
    a.D = 0;
    GObjRef obj = x->obj;
    int64_t count = GObjList_Count(obj->parents);
    uint32_t relation = obj->d.relation;
    if ((relation == kRelationGeomLocus || relation == kRelationParametricLocus ||
         relation == kRelationCustomTransformedPath) &&
        count > 0)
        --count;
    for (int64_t p = 0; p < count; ++p) {
        uint32_t role = RoleAt(a, obj, static_cast<uint32_t>(p));
        if (role > kRoleValue) continue;
        const AnalysisRecord* rec = RecordOf(ParentAt(obj, p));
        uint32_t& t = a.T[role];
        // A parent without a record, or one that has only kMotionValue, has no motion to pass on
        // and counts as fixed.
        if (rec == nullptr || IsPureValue(rec)) {
            // This parent stays fixed.
            if (t == 0) t = 1;
            else if (t == 3) t = 2;
        } else {
            if (t == 0) t = 3;
            else if (t == 1) t = 2;
            if ((role == kRolePreImage && rec->anchor != obj) ||
                ((role == kRoleDefining || role == kRolePath || role == kRoleCentre) && rec->group != x->group))
                a.D = 1;
        }
    }
}

// Request 1: move, by moving the defining parents or as a unit.
Bool ProcessMove(Analysis& a, AnalysisRecord* x) {
    // Tries the choices in a fixed order: value objects pass the request on, an object with a
    // moving path, centre or value parent follows, and one with defining parents gets those moved.
    // Only what is left can move as a unit, so the code further down may rely on T[0] being 0.
    const uint32_t* T = a.T;
    GObjRef obj = x->obj;
    if (RoleAt(a, obj, 0) == kRoleValueObjectParent) {
        if (!Construct_RequestParents(a, x, RoleBit(5), kRequestMove, 0, 0)) return 0;
        return Construct_MakeFollower(a, x);
    }
    if (T[2] >= 2 || T[3] >= 2 || T[4] >= 2) return Construct_MakeFollower(a, x);
    if (T[0] != 0) {
        if (!Construct_RequestParents(a, x, RoleBit(0), kRequestMove, 0, 0)) return 0;
        return Construct_MakeFollower(a, x);
    }
    GObjRef preImage = ParentAt(obj, 0);
    const AnalysisRecord* preRec = RecordOf(preImage);
    // A pre-image that moves for a reason other than this object already decides where the image
    // goes.
    if (T[1] == 2 || (T[1] == 3 && (preRec == nullptr || preRec->anchor != obj))) return Construct_MakeFollower(a, x);

    // X moves as a unit.
    if (x->anchor != nullptr) {
        // Driving itself ends the rigid tie to the child that asked for it, so that child has to
        // be told to follow.
        if (!Construct_RequestMove(a, x->anchor, obj, kRequestFollow, 0)) return 0;
        x->anchor = nullptr;
    }
    x->motion = kMotionRigid | kMotionDrivesSelf | kMotionUngrouped;
    if (T[2] + T[3] + T[4] == 0) x->motion |= kMotionFreeParents;
    // Must be cleared before Construct_GetTransformGroup, which matches on x->group.
    x->group = 0;
    if (T[1] == 0) {
        x->motion |= kMotionWhole;
        return 1;
    }
    int16_t g = Construct_GetTransformGroup(a, x);
    if (g == 0) return 0;
    AnalysisRecord* pre = RecordOf(preImage);
    if (T[1] == 3 && pre != nullptr && pre->group == g) return 1;
    if (pre == nullptr && preImage != nullptr && (pre = NewRecord(a, preImage)) == nullptr) return 0;
    if (pre != nullptr) {
        // Setting the group ahead of the request matters when the pre-image already has a
        // parent-moves request pending: with equal groups the two merge to rigid, while with
        // different groups they would turn into a follow.
        pre->group = g;
        pre->anchor = obj;
    }
    x->state |= kStatePreImageGrouped;
    return Construct_RequestParents(a, x, RoleBit(1), kRequestRigid, g, 0);
}

// Request 2: move rigidly with the group now in x->group.
Bool ProcessRigid(Analysis& a, AnalysisRecord* x) {
    const uint32_t* T = a.T;
    GObjRef obj = x->obj;
    // Nothing moves among the parents, and there are no defining parents or pre-image to bring
    // along, so the object can move whole. A value object instead hands the request to its parents
    // and is not marked whole.
    if (!a.D && T[0] == 0 && T[1] == 0 && T[2] < 2 && T[3] < 2 && T[4] < 2) {
        x->motion |= kMotionRigid;
        if (RoleAt(a, obj, 0) == kRoleValueObjectParent) {
            return Construct_RequestParents(a, x, RoleBit(5), kRequestRigid, x->group, 0);
        }
        x->motion |= kMotionWhole;
        return 1;
    }
    if (T[3] >= 2 || (T[2] >= 2 && T[1] != 0) || a.D) return Construct_MakeFollower(a, x);
    // The motion is replaced, not extended, so bits of an earlier role such as kMotionDrivesSelf
    // disappear. The parents that must come along are then asked role by role.
    x->motion = HasNoGroup(x) ? (kMotionRigid | kMotionUngrouped) : kMotionRigid;
    if (!Construct_RequestParents(a, x, RoleBit(0), kRequestRigid, x->group, 0)) return 0;
    // The pre-image does not join x->group. It gets the group of the transformation, since it
    // moves by a different motion than its image does.
    if (T[1] == 1) {
        int16_t g = Construct_GetTransformGroup(a, x);
        if (g == 0 || !Construct_RequestParents(a, x, RoleBit(1), kRequestRigid, g, 0)) return 0;
        x->state = kStatePreImageGrouped;  // its children are told again
    }
    // One moving parent in role 2 pulls in the parents of roles 2 and 3, so that they stay in step
    // with the object.
    if (T[2] >= 2 && !Construct_RequestParents(a, x, RoleBit(2) | RoleBit(3), kRequestRigid, x->group, 0)) return 0;
    if (HasNoGroup(x) && (T[4] == 0 || T[4] == 3) && (T[2] >= 2 || (T[2] == 0 && T[3] == 0)))
        x->motion |= kMotionFreeParents;
    if (T[4] >= 2 && !Construct_RequestParents(a, x, RoleBit(4), kRequestRigid, x->group, 0)) return 0;
    return 1;
}

// Request 3: a parent moves.
Bool ProcessParentMoves(Analysis& a, AnalysisRecord* x) {
    const uint32_t* T = a.T;
    GObjRef obj = x->obj;
    // A rigid object checks whether it can still be rigid. It becomes a follower if a parent of
    // role 2, 3 or 4 moves, if a recorded defining parent is not rigid in the same group, or if
    // its pre-image is outside the transformation's group.
    if (IsRigid(x)) {
        Bool follow = 0;
        for (int r = 2; r <= 4; ++r) {
            if (T[r] == 2 || T[r] == 3) follow = 1;
        }
        if (!follow && T[0] != 0) {
            for (int64_t p = 0; p < GObjList_Count(obj->parents) && !follow; ++p) {
                if (RoleAt(a, obj, static_cast<uint32_t>(p)) != kRoleDefining) continue;
                const AnalysisRecord* rec = RecordOf(ParentAt(obj, p));
                if (rec != nullptr && (!IsRigid(rec) || rec->group != x->group)) follow = 1;
            }
        }
        if (!follow && T[1] != 0) {
            int16_t g = Construct_GetTransformGroup(a, x);
            if (g == 0) return 0;
            const AnalysisRecord* pre = RecordOf(ParentAt(obj, 0));
            // A pre-image without a record counts as group 0. As g is at least 1 here, that makes
            // the object a follower.
            if ((pre != nullptr ? pre->group : 0) != g) follow = 1;
        }
        if (follow) return Construct_MakeFollower(a, x);
    } else if ((x->motion & kMotionUngrouped) && !(x->motion & kMotionFreeParents)) {
        // An ungrouped object that could not free its parents earlier tries again, because the
        // tally may have changed since.
        if (!Construct_RequestOtherParents(a, x)) return 0;
    }
    if ((x->motion & kMotionValue) && !(x->motion & kMotionPropagated)) {
        // Adding kMotionPropagated makes the record more than a pure value, and clearing the told
        // flag lets TellChildren, which Process runs next, pass the motion on.
        x->state &= ~kStateChildrenTold;
        x->motion |= kMotionPropagated;
    }
    return 1;
}

// Announces the motion to the children once, until the told flag is cleared again. Pure values and
// parentless calculations announce nothing.
Bool TellChildren(Analysis& a, AnalysisRecord* x) {
    GObjRef obj = x->obj;
    if (x->motion == kMotionValue || (x->state & kStateChildrenTold) || IsCalculationWithoutParents(obj)) return 1;
    for (int64_t c = static_cast<int64_t>(GObjList_Count(obj->children)) - 1; c >= 0; --c) {
        GObjRef child = GObjList_GetItem(obj->children, c);
        if (child == nullptr) continue;
        uint32_t role = Construct_GetLinkRoleInMode(obj, child, a.mode);
        if (role == kRoleNone) continue;
        // Only children defined by x learn its group, which lets them stay rigid with it. For
        // other links the group is withheld with -1, so the child keeps its own.
        if (!Construct_RequestMove(a, child, obj, kRequestParentMoves, role == kRoleDefining ? x->group : -1))
            return 0;
    }
    x->state |= kStateChildrenTold;
    return 1;
}

Bool Process(Analysis& a, AnalysisRecord* x) {
    uint32_t q = x->request;
    // Cleared before any work, so that a request sent back to x during its own processing finds
    // nothing pending and queues it once more.
    x->request = kRequestNone;
    if (!x->processed) {
        x->processed = 1;
        x->processedNext = nullptr;
        if (a.processedTail == nullptr) {
            a.processedHead = x;
        } else {
            a.processedTail->processedNext = x;
        }
        a.processedTail = x;
        ++a.processedCount;
        if (q != kRequestDragged) x->motion |= kMotionPropagated;
    }
    // The handlers read this tally instead of the live records, so requests they send do not
    // change their own decisions halfway through.
    Tally(a, x);
    Bool ok = 1;
    switch (q) {
        case kRequestMove: ok = ProcessMove(a, x); break;
        case kRequestRigid: ok = ProcessRigid(a, x); break;
        case kRequestParentMoves: ok = ProcessParentMoves(a, x); break;
        case kRequestFollow: ok = Construct_MakeFollower(a, x); break;
        default: break;
    }
    return ok && TellChildren(a, x);
}

// ---- Output ----------------------------------------------------------------------

Bool ParentsEmitted(const AnalysisRecord* rec) {
    // Only parents that appear in the output can hold a record back. Unprocessed and pure value
    // parents are ignored.
    GObjRef obj = rec->obj;
    uint32_t count = 0;
    GObjRef* parents = GObjList_GetItemsAndCount(obj->parents, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const AnalysisRecord* parent = RecordOf(parents[i]);
        if (parent == nullptr || !parent->processed || IsPureValue(parent)) continue;
        if (!(parent->state & kStateEmitted)) return 0;
    }
    return 1;
}

// Writes the processed records parents first; returns the number of movers.
int64_t EmitAnalysed(Analysis& a, ConstructAnalysedEntry* out) {
    // Passes over the processed list until all records are out, writing those whose parents are
    // already written. Each round either emits something or falls back to writing the rest, so the
    // loop ends. The array must hold processedCount + 1 entries, the last being the terminator.
    int64_t n = 0;
    int64_t movers = 0;
    auto emit = [&](AnalysisRecord* rec) {
        rec->state |= kStateEmitted;
        out[n++] = {rec->obj, rec->motion};
        // Analyze sizes the mover array by this count, so whatever BuildMovers may take has to be
        // counted here, before the motions are rewritten below.
        if (rec->motion & kMotionMoverMask) ++movers;
    };
    while (n < a.processedCount) {
        int64_t before = n;
        for (AnalysisRecord* rec = a.processedHead; rec != nullptr; rec = rec->processedNext) {
            if (!(rec->state & kStateEmitted) && ParentsEmitted(rec)) emit(rec);
        }
        if (n == before) {
            // Only a cycle in the graph gets here; keep the processed order.
            for (AnalysisRecord* rec = a.processedHead; rec != nullptr; rec = rec->processedNext) {
                if (!(rec->state & kStateEmitted)) emit(rec);
            }
        }
    }
    out[n] = {nullptr, 0};
    // Has to wait until the order is settled, because ParentsEmitted recognises pure values by
    // their exact motion.
    for (int64_t i = 0; i < n; ++i) {
        if (out[i].motion & kMotionValue) {
            out[i].motion = kMotionValueMover;
            RecordOf(out[i].obj)->motion = kMotionValueMover;
        }
    }
    return movers;
}

// Fills the movers array from the analysed array, children first; false
// when a mover has nothing that moves it.
Bool BuildMovers(const ConstructAnalysedEntry* analysed, int64_t analysedCount, ConstructMoverEntry* out,
                 int64_t* countOut) {
    constexpr uint16_t kMoves = kMotionRigid | kMotionWhole | kMotionDrivesSelf;
    int32_t k = 0;
    // Walking the parents-first array backwards puts a child into out before its parents. The
    // child that moves an entry is thus already there, and its index is lower than that of the
    // entry.
    for (int64_t i = analysedCount - 1; i >= 0; --i) {
        const ConstructAnalysedEntry& entry = analysed[i];
        if (!(entry.motion & kMoves)) continue;
        // Starts with mover -1, which stays for an object that drives itself.
        ConstructMoverEntry mover{entry.obj, -1, 0, entry.motion, 0};
        if (!(entry.motion & kMotionDrivesSelf)) {
            // Takes the most recently added child that is not a value. Without one nothing can
            // move the entry, and the analysis is refused.
            int32_t j = k - 1;
            for (; j >= 0; --j) {
                if ((out[j].motion & kMotionValue) == 0 && GObjList_IndexOf(out[j].obj->parents, entry.obj) >= 0)
                    break;
            }
            if (j < 0) return 0;
            mover.mover = j;
            ++out[j].followers;
            mover.groupDiffers = RecordOf(entry.obj)->group != RecordOf(out[j].obj)->group;
        }
        out[k++] = mover;
    }
    // Drop the entries that move nothing and do not move as a whole.
    int32_t i = 0;
    while (i < k) {
        if (out[i].followers != 0 || (out[i].motion & kMotionWhole)) {
            ++i;
            continue;
        }
        // Dropping an entry may leave its mover with no followers, so the scan goes back to the
        // mover. With A driving itself and B moved by A, neither whole, B is dropped at index 1, A
        // falls to 0 followers, and A is dropped next.
        int32_t target = out[i].mover;
        for (int32_t j = i; j + 1 < k; ++j) out[j] = out[j + 1];
        --k;
        // Closes the gap in the indices. No entry can name i itself as its mover, since i had no
        // followers.
        for (int32_t j = 0; j < k; ++j) {
            if (out[j].mover > i) --out[j].mover;
        }
        if (target >= 0) {
            if (target > i) --target;
            --out[target].followers;
            i = target;
        }
    }
    out[k] = {nullptr, -1, 0, 0, 0};
    *countOut = k;
    return 1;
}

// Detaches the records from the objects before the storage goes. A pointer left behind would make
// RecordOf find a record from a finished analysis in the next one.
void Release(Analysis& a) {
    for (int64_t i = 0; i < a.recordCount; ++i) {
        auto* rec = static_cast<AnalysisRecord*>(PagedArray_Element(a.records, i));
        if (rec != nullptr && rec->obj != nullptr) rec->obj->bap.record = nullptr;
    }
    PagedArray_Dispose(a.records);
    PagedArray_Dispose(a.groups);
    a.records = nullptr;
    a.groups = nullptr;
}

Bool Analyze(Analysis& a, GObjRef first, GObjListHandle list, ConstructMoverEntry** moversOut,
             ConstructAnalysedEntry** analysedOut, TnqErr* err) {
    // Null objects are skipped and do not count as failures.
    auto post = [&](GObjRef obj) { return obj == nullptr || Construct_RequestMove(a, obj, nullptr, kRequestDragged, -1); };
    // The dragged objects come in one of three forms: first alone, the nextArg chain starting at
    // first, or the items of a list.
    if (list == kConstructSingleObject) {
        if (!post(first)) return 0;
    } else if (list == 0) {
        for (GObjRef obj = first; obj != nullptr; obj = obj->nextArg) {
            if (!post(obj)) return 0;
        }
    } else {
        for (uint32_t i = 0; i < GObjList_Count(list); ++i) {
            if (!post(GObjList_GetItem(list, i))) return 0;
        }
    }
    int64_t steps = 0;
    while (AnalysisRecord* x = Dequeue(a)) {
        if (!Process(a, x)) return 0;
        // The allowance grows with the records made so far. With 10 records it is 64 * 26 = 1664
        // steps, and the extra 16 give small graphs some room.
        if (++steps > kStepsPerRecord * (a.recordCount + 16)) {
            *err = kErrCannotDrag;
            return 0;
        }
    }
    auto* analysed = static_cast<ConstructAnalysedEntry*>(
        Mem_Allocate(static_cast<size_t>(a.processedCount + 1) * sizeof(ConstructAnalysedEntry), 0));
    // Returning without setting err leaves the caller's preset memory error in place. The same
    // holds for the other failed allocations.
    if (analysed == nullptr) return 0;
    int64_t movers = EmitAnalysed(a, analysed);
    auto* moverArray =
        static_cast<ConstructMoverEntry*>(Mem_Allocate(static_cast<size_t>(movers + 1) * sizeof(ConstructMoverEntry), 0));
    if (moverArray == nullptr) {
        Mem_Free(analysed);
        return 0;
    }
    int64_t moverCount = 0;
    // The output pointers are set only when both arrays are complete. Until then a failure frees
    // them here; afterwards they belong to the caller.
    if (!BuildMovers(analysed, a.processedCount, moverArray, &moverCount)) {
        Mem_Free(moverArray);
        Mem_Free(analysed);
        *err = kErrCannotDrag;
        return 0;
    }
    *moversOut = moverArray;
    *analysedOut = analysed;
    return 1;
}

// ---- Ranked pick -----------------------------------------------------------------------

// Among the eligible objects not yet done, the nearest to previous; marks it
// done.
GObjRef PickNearest(const SketchPickProcs* procs, void* refcon, GObjRef previous, uint32_t eligible, uint32_t done) {
    // The lowest score wins. On equal scores the earlier object in sketch order stays, unless the
    // tie procedure prefers the new one. Marking the choice done takes it out of later calls, so
    // repeated calls run through the eligible objects without repeats and end with null.
    Sketch* sketch = Sketch_GetCurrent();
    GObjRef choice = nullptr;
    double choiceScore = 0.0;
    for (GObjRef obj = sketch->firstGObj; obj != nullptr; obj = obj->nextGObj) {
        if (obj->affectUs != eligible) continue;
        double score = procs->score(previous, obj, refcon);
        if (choice == nullptr || score < choiceScore ||
            (score == choiceScore && procs->tie != nullptr && procs->tie(previous, obj, choice, refcon))) {
            choice = obj;
            choiceScore = score;
        }
    }
    if (choice != nullptr) choice->affectUs = done;
    return choice;
}

}  // namespace

// ---- Construction analysis ------------------------------------------------------------

uint32_t Construct_GetLinkRoleInMode(GObjRef parent, GObjRef child, uint32_t mode) {
    // A parent may occur at several positions of a child. The first position with a role other
    // than kRoleNone decides.
    uint32_t relation = child->d.relation;
    uint32_t count = GObjList_Count(child->parents);
    for (uint32_t p = 0; p < count; ++p) {
        if (GObjList_GetItem(child->parents, p) != parent) continue;
        // Position 1 is a defining link for these relations unless the driver at position 2 is a
        // point on a path or has this parent as its own first parent. In those cases the ordinary
        // role table applies.
        if ((relation == kRelationGeomLocus || relation == kRelationCustomTransformedPath) && p == 1) {
            GObjRef driver = GObjList_GetItem(child->parents, 2);
            if (driver == nullptr ||
                (driver->d.relation != kRelationPointOnPath && GObjList_GetItem(driver->parents, 0) != parent))
                return kRoleDefining;
        }
        uint32_t role = Construct_RoleCode(relation, mode, p < 4 ? p : 4);
        if (role != kRoleNone) return role;
    }
    return kRoleNone;
}

uint32_t Construct_GetLinkRole(GObjRef parent, GObjRef child) {
    return Construct_GetLinkRoleInMode(parent, child, kAnalyzeTranslate);
}

Bool Construct_AnalyzeRoles(GObjRef first, GObjListHandle list, uint32_t mode, ConstructMoverEntry** movers,
                            ConstructAnalysedEntry** analysed, TnqErr* errOut) {
    *movers = nullptr;
    *analysed = nullptr;
    // Preset, so that any failure that does not name its own error is reported as lack of memory.
    TnqErr err = kErrMemory;
    Analysis a;
    a.mode = mode;
    a.records = PagedArray_New(sizeof(AnalysisRecord), kRecordsPerBlock, kRecordsPerBlock, 0);
    a.groups = PagedArray_New(sizeof(GObjRef), kGroupsPerBlock, kGroupsPerBlock, 0);
    Bool ok = a.records != nullptr && a.groups != nullptr && Analyze(a, first, list, movers, analysed, &err);
    // Runs on success and failure alike. The results survive it because they hold objects and
    // motions, not records.
    Release(a);
    if (!ok && errOut != nullptr) *errOut = err;
    if (ok && errOut != nullptr) *errOut = 0;
    return ok;
}

// ---- Ranked pick -------------------------------------------------------------------

GObjRef Sketch_PickBestObjects(const SketchPickProcs* procs, void* refcon, int32_t mode, GObjRef* obj) {
    // Read at the start because the same location receives the answer at the end.
    GObjRef current = obj != nullptr ? *obj : nullptr;
    GObjRef answer = nullptr;
    Sketch* sketch = Sketch_GetCurrent();
    if (sketch != nullptr && procs != nullptr && procs->filter != nullptr && procs->score != nullptr) {
        // Two neighbouring marks, one for candidates and one for objects rejected or already
        // taken. The loop below marks each object in the sketch, so marks from earlier use do not
        // matter.
        uint32_t eligible = Depend_NewMarks(2);
        uint32_t done = eligible + 1;
        GObjRef best = nullptr;
        double bestScore = 0.0;
        for (GObjRef o = sketch->firstGObj; o != nullptr; o = o->nextGObj) {
            if (!procs->filter(o, refcon)) {
                o->affectUs = done;
                continue;
            }
            o->affectUs = eligible;
            // With no previous object yet, the score and tie procedures are called with null in
            // its place and must accept that.
            double score = procs->score(nullptr, o, refcon);
            if (best == nullptr || score < bestScore ||
                (score == bestScore && procs->tie != nullptr && procs->tie(nullptr, o, best, refcon))) {
                best = o;
                bestScore = score;
            }
        }
        answer = best;
        if (best != nullptr && mode != kPickBest) {
            best->affectUs = done;
            if (mode == kPickChainAll) {
                // Links the eligible objects through nextArg, each being the nearest to the one
                // before it, and overwrites any chain they had.
                GObjRef tail = best;
                while (GObjRef next = PickNearest(procs, refcon, tail, eligible, done)) {
                    tail->nextArg = next;
                    tail = next;
                }
                tail->nextArg = nullptr;
            } else {
                // Replays the order from the best object until it reaches current, then answers
                // with the successor. For the order A, B, C, current B gives C, and current C
                // gives A when cycling or null otherwise. A null current, or one outside the
                // order, gives A.
                GObjRef previous = best;
                for (;;) {
                    GObjRef next = PickNearest(procs, refcon, previous, eligible, done);
                    // Must be tested before the check for a missing next; otherwise the last
                    // object would give the best one even without cycling.
                    if (previous == current) {
                        answer = next != nullptr ? next : (mode == kPickNextCycling ? best : nullptr);
                        break;
                    }
                    if (next == nullptr) break;  // not in the order: the best
                    previous = next;
                }
            }
        }
    }
    if (obj != nullptr) *obj = answer;
    return answer;
}
