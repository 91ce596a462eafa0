// Marked transformation targets: marking and its groups and families, role
// sets, marks following objects through deletion, undo and disposal, the
// default centre, mirror and coordinate system, and the back-flash.
//
// Points, straight objects and circles are the real kinds.  Axes and
// coordinate systems are test stand-ins with their real kind numbers and
// relations; measurements and angle markers are bare records of their kind
// and genus.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine/base/intgeom.h"
#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/role.h"
#include "engine/core/sketch.h"
#include "engine/objects/classdata.h"
#include "engine/objects/coordsys.h"
#include "engine/objects/objects.h"
#include "engine/objects/path.h"
#include "engine/objects/point.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kAngleMarkerRelation = 116;  // AngleMarker_Simple

using testing_support::Bare;
using testing_support::List;

// The bounds stand for the position of an object of any kind, so a circle can serve as an origin
// too. Dividing by 2.0 keeps the half pixel when the sum is odd.
RealPoint MidpointOf(const INT_Rect& r) { return {(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0}; }

// An axis through the middle of its origin object and its unit point.
void StandInAxis(GObjRef obj, GObjRef const* parents, Bool) {
    // The origin object comes first and the unit point second, the order in which the coordinate
    // system helper lists them.
    const RealPoint p0 = MidpointOf(parents[0]->geomBounds), p1 = MidpointOf(parents[1]->geomBounds);
    testing_support::FillStraight(obj, p0, p1);
}

// The grid has no geometry of its own and borrows the bounds of its first axis.
void StandInGrid(GObjRef obj, GObjRef const* parents, Bool) { obj->geomBounds = parents[0]->geomBounds; }

// The origin is kept as it was passed in, so it can be something other than a point.
struct CoordSysObjects {
    GObjRef origin, xAxis, yAxis, grid;
};

class RoleTest : public testing_support::RealKindsTest {
protected:
    void RegisterKinds() override {
        RealKindsTest::RegisterKinds();
        // Axes get the size of straight data because their procedure fills them in as straight
        // objects.
        GObj_RegisterKind(kKindAxis, testing_support::StandInKind(sizeof(StraightData)));
        GObj_RegisterKind(kKindGrid, testing_support::StandInKind(64));
        Construct_RegisterRelationProcs(kConstraintAxisInternalDist, StandInAxis, nullptr);
        Construct_RegisterRelationProcs(kConstraintCoordSys, StandInGrid, nullptr);
    }

    void TearDown() override {
        // The flashed object is remembered outside the fixture, so it is released before the base
        // class removes the sketch.
        Sketch_SetBackFlashObject(nullptr);
        RealKindsTest::TearDown();
    }

    static GObjRef AngleMeasurement() {
        return Bare(kKindMeasurement, kConstraintMeasurementAngle, kGenusAngleMeasurement);
    }
    static GObjRef DistanceMeasurement() {
        return Bare(kKindMeasurement, kConstraintMeasurementDistance, kGenusDistanceMeasurement);
    }

    // Origin (or another origin object), two axes and the grid.
    static CoordSysObjects CoordSys(GObjRef origin, uint32_t hidden = 0) {
        // Both unit points are placed relative to the middle of the origin's bounds. The one for y
        // goes to a smaller y, which is upward on the screen.
        const RealPoint o = MidpointOf(origin->geomBounds);
        GObjRef xUnit = FreePoint(o.x + 40, o.y);
        GObjRef yUnit = FreePoint(o.x, o.y - 40);
        CoordSysObjects cs{origin, Construct(kConstraintAxisInternalDist, {origin, xUnit}),
                           Construct(kConstraintAxisInternalDist, {origin, yUnit}), nullptr};
        cs.grid = Construct(kConstraintCoordSys, {cs.xAxis, cs.yAxis});
        if (hidden) {
            // Only the grid and the axes are hidden; the origin and the unit points stay visible,
            // so they remain candidates in searches for a point.
            for (GObjRef obj : {cs.grid, cs.xAxis, cs.yAxis}) GObj_SetHiddenState(obj, hidden, 0);
        }
        return cs;
    }

    // Deletion and undo as the undo history does them: the object leaves
    // the object list and its marks are told; linking it again tells them
    // itself.
    static void Delete(GObjRef obj, uint32_t state = kRoleObjectUnlinked) {
        // The object leaves the list before its marks are told, so that a search for a replacement
        // cannot find the object being deleted. The state passed on says whether it went by itself
        // or with a parent.
        GObj_Unlink(obj);
        Role_NoteObjectState(obj, state);
    }
    static void Undelete(GObjRef obj) { GObj_Link(obj, kNotListed); }

    // A reference, so that a test can also write a slot directly and go round the marking rules.
    Role_Data& Slot(uint32_t slot) { return sketch->MarkedObject[slot]; }
    static Bool Marked(GObjRef obj) { return (obj->roles & kRoleBitMarked) != 0; }
    int64_t Control(int record) const { return sketch->transformControls[record].d.i; }
};

// ---- The slot table -------------------------------------------------------------------------

TEST_F(RoleTest, CompletingSlotsAndGroupHeadsFollowTheTable) {
    // The set bits are 0, 1, 4, 8, 11 to 14, 17 and 21 to 24, which is the last slot of each group
    // listed below. Filling that slot is what completes a group.
    constexpr uint32_t kCompletingMask = 0x1E27913;
    for (uint32_t slot = 0; slot < 34; ++slot) {
        // Slots from 25 up complete nothing. The range is tested before the shift because the loop
        // runs to 33, and shifting a 32-bit value that far is undefined.
        const Bool expected = slot < 25 && ((kCompletingMask >> slot) & 1);
        EXPECT_EQ(Role_IsCompletingSlot(slot), expected) << "slot " << slot;
    }
    // Each group's head, as the dialogs test it: setting a head makes every
    // slot of its group report the group as set, and no other slot.
    const std::vector<std::vector<uint32_t>> groups = {{0},  {1},  {2, 3, 4},      {5, 6, 7, 8},    {9, 10, 11}, {12},
                                                       {13}, {14}, {15, 16, 17}, {18, 19, 20, 21}, {22},        {23},
                                                       {24}};
    GObjRef p = FreePoint(1, 1);
    for (const auto& group : groups) {
        // The head is written directly, without any member, to show that the head alone decides
        // whether the group counts as set.
        Slot(group[0]) = {p, kRoleStateSet};
        for (uint32_t slot = 0; slot < 25; ++slot) {
            const bool inGroup = std::find(group.begin(), group.end(), slot) != group.end();
            EXPECT_EQ(Role_IsGroupSet(slot), inGroup ? 1 : 0) << "head " << group[0] << " slot " << slot;
        }
        // Emptied again so that the next group is the only one set.
        Slot(group[0]) = {nullptr, kRoleStateEmpty};
    }
}

// ---- Marking -------------------------------------------------------------------------------

TEST_F(RoleTest, SlotsAcceptOnlyObjectsOfTheirGenus) {
    GObjRef a = FreePoint(10, 10), b = FreePoint(50, 10);
    GObjRef segment = Segment(a, b);
    GObjRef ray = Construct(kConstraintRay, {a, b});
    GObjRef line = Construct(kConstraintLine, {a, b});
    GObjRef angle = AngleMeasurement();
    GObjRef distance = DistanceMeasurement();
    GObjRef ratio = Bare(kKindMeasurement, kConstraintMeasurementRatio, kGenusPlainMeasurement);
    GObjRef marker = Bare(kKindAngleMarker, kAngleMarkerRelation, kGenusAngleMarker, {a, b, a});
    const CoordSysObjects cs = CoordSys(FreePoint(200, 200));
    // The rows pair slots with objects close to what they accept: slot 10 takes a segment or a ray
    // but not a line, while slot 16 does take a line. Slots 31 and 33 refuse a point.
    struct Case {
        uint32_t slot;
        GObjRef obj;
        Bool accepted;
    } const cases[] = {
        {0, a, 1},          {0, segment, 0},   {1, segment, 1},  {1, line, 1},      {1, cs.xAxis, 1},
        {1, a, 0},          {3, a, 1},         {10, segment, 1}, {10, ray, 1},      {10, line, 0},
        {12, angle, 1},     {12, distance, 0}, {13, marker, 1},  {13, angle, 0},    {14, ratio, 1},
        {14, angle, 0},     {16, line, 1},     {22, distance, 1}, {22, ratio, 0},   {24, cs.grid, 1},
        {24, a, 0},         {31, a, 0},        {33, a, 0},
    };
    for (const Case& c : cases) {
        // A refusal must leave the role bits exactly as they were, including any the object
        // already had.
        const uint32_t rolesBefore = c.obj->roles;
        EXPECT_EQ(Role_SetMarkedObject(c.slot, c.obj, nullptr, 0), c.accepted) << "slot " << c.slot;
        if (c.accepted) {
            EXPECT_EQ(Slot(c.slot).theGObj, c.obj);
            EXPECT_TRUE(Marked(c.obj));
            // Clearing after each accepted object keeps the table empty for the next row and shows
            // that the mark goes with the slot.
            Role_ClearSlot(c.slot);
            EXPECT_FALSE(Marked(c.obj)) << "slot " << c.slot;
        } else {
            EXPECT_EQ(c.obj->roles, rolesBefore) << "slot " << c.slot;
            if (c.slot < 25) {
                EXPECT_EQ(Slot(c.slot).theGObj, nullptr) << "slot " << c.slot;
            }
        }
    }
}

TEST_F(RoleTest, ANewCentreReplacesTheOldOneWhichKeepsItsMarkOnlyWhereStillHeld) {
    // The mark is one bit shared by all slots, so it may be dropped only when no slot names the
    // object any more. The second pass has the first point hold the start of the vector as well,
    // and replacing the centre must then leave it marked.
    for (const bool alsoVectorStart : {false, true}) {
        GObjRef first = FreePoint(10, 10), second = FreePoint(20, 20);
        ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotCenter, first, nullptr, 1));
        if (alsoVectorStart) {
            ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotVectorEnd, second, nullptr, 0));
            ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotVectorStart, first, nullptr, 0));
        }
        ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotCenter, second, nullptr, 1));
        EXPECT_EQ(Slot(kRoleSlotCenter).theGObj, second);
        EXPECT_EQ(Slot(kRoleSlotCenter).theState, kRoleStateSet);
        EXPECT_TRUE(Marked(second));
        EXPECT_EQ(Marked(first), alsoVectorStart);
        EXPECT_EQ(Role_GetMarkedObject(kRoleSlotCenter), second);
        // Empties the table for the next pass, after which neither point may still carry the mark.
        for (uint32_t slot = 0; slot < 25; ++slot) Role_ClearSlot(slot);
        EXPECT_FALSE(Marked(first));
        EXPECT_FALSE(Marked(second));
    }
}

// The three points come in one at a time. Until the last of them is in, the group does not count
// as set and the older angle measurement stays.
TEST_F(RoleTest, ThreeAnglePointsFillTheGroupClearTheMeasurementAndSwitchTheDialogs) {
    GObjRef A = FreePoint(10, 10), B = FreePoint(50, 50), C = FreePoint(90, 10);
    GObjRef measurement = AngleMeasurement();
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotAngleMeasurement, measurement, nullptr, 1));
    // The Mark command walks the selection from the most recently selected
    // object: C, B, A fill slots 6, 7, 8.
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotAngleLast, C, nullptr, 1));
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotAngleVertex, B, nullptr, 1));
    EXPECT_FALSE(Role_IsGroupSet(kRoleSlotAngleVertex));
    EXPECT_EQ(Slot(kRoleSlotAngleMeasurement).theGObj, measurement) << "cleared only when the group completes";
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotAngleFirst, A, nullptr, 1));

    EXPECT_EQ(Slot(6).theGObj, C);
    EXPECT_EQ(Slot(7).theGObj, B);
    EXPECT_EQ(Slot(8).theGObj, A);
    EXPECT_EQ(Slot(kRoleSlotAngleHead).theState, kRoleStateSet);
    // The head, slot 5, takes over the object of the lowest member slot, which is the point put in
    // first.
    EXPECT_EQ(Slot(kRoleSlotAngleHead).theGObj, C);
    EXPECT_TRUE(Role_IsGroupSet(kRoleSlotAngleFirst));
    EXPECT_EQ(Slot(kRoleSlotAngleMeasurement).theGObj, nullptr);
    EXPECT_FALSE(Marked(measurement));
    EXPECT_EQ(Control(8), 1) << "Rotate by the marked angle";
    EXPECT_EQ(Control(2), 1) << "Translate by the marked angle";

    GObjRef shown[4] = {};
    // A proxy is passed in as well, but the slots of this group hold no measurement, so it is left
    // out and the count stays at 3.
    ASSERT_EQ(Role_GetGroupObjects(kRoleSlotAngleFirst, measurement, shown), 3u);
    EXPECT_EQ(shown[0], C);
    EXPECT_EQ(shown[1], B);
    EXPECT_EQ(shown[2], A);
}

// A measurement is listed together with the caption that stands for it, the caption first. Other
// groups list just their members in slot order, so the vector gives its end, slot 3, before its
// start, slot 4.
TEST_F(RoleTest, FlashedGroupsListTheProxyFirstOnlyForMeasurementSlots) {
    GObjRef distance = DistanceMeasurement(), caption = Bare(kKindText, 0, kGenusCaption);
    GObjRef p = FreePoint(1, 1), q = FreePoint(2, 2);
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotDistance, distance, caption, 1));
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotCenter, p, nullptr, 1));
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotVectorEnd, q, nullptr, 0));
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotVectorStart, p, nullptr, 1));
    struct Case {
        uint32_t slot;
        GObjRef proxy;
        std::vector<GObjRef> expected;
    } const cases[] = {
        {kRoleSlotDistance, caption, {caption, distance}},
        {kRoleSlotDistance, nullptr, {distance}},
        {kRoleSlotCenter, caption, {p}},
        {kRoleSlotVectorStart, nullptr, {q, p}},
        {kRoleSlotVectorEnd, nullptr, {}},           // completes nothing
        {kRoleSlotRatioOrigin, nullptr, {}},         // empty group
    };
    for (const Case& c : cases) {
        GObjRef out[4] = {};
        const uint32_t n = Role_GetGroupObjects(c.slot, c.proxy, out);
        // Only the first n entries are compared, which checks the count and the order at once.
        EXPECT_EQ(std::vector<GObjRef>(out, out + n), c.expected) << "slot " << c.slot;
    }
}

// Each row fills one complete group and then another of the same family. The slots in the emptied
// list must be vacant afterwards, heads included.
struct FamilyCase {
    const char* name;
    std::vector<uint32_t> before;  // slots filled first (a whole group)
    std::vector<uint32_t> marked;  // the group marked next, completing slot last
    std::vector<uint32_t> emptied;
    uint32_t head;                 // the new group's head
};

TEST_F(RoleTest, CompletingAGroupEmptiesTheRestOfItsFamilyButNoOtherMark) {
    // In the first row slot 14 holds the scale factor. Slot 16 and then slot 17 are filled, and it
    // is slot 17 that completes the ratio, empties 14 and sets head 15.
    const FamilyCase cases[] = {
        {"segment ratio after scale factor", {14}, {16, 17}, {14}, 15},
        {"segment ratio after three-point ratio", {19, 20, 21}, {16, 17}, {18, 19, 20, 21}, 15},
        {"three-point ratio after segment ratio", {16, 17}, {19, 20, 21}, {15, 16, 17}, 18},
        {"scale factor after segment ratio", {16, 17}, {14}, {15, 16, 17}, 14},
        {"angle marker after three points", {6, 7, 8}, {13}, {5, 6, 7, 8}, 13},
        {"three points after two straights", {10, 11}, {6, 7, 8}, {9, 10, 11}, 5},
        {"two straights after angle measurement", {12}, {10, 11}, {12}, 9},
        {"angle measurement after angle marker", {13}, {12}, {13}, 12},
    };
    GObjRef a = FreePoint(10, 10), b = FreePoint(60, 10), c = FreePoint(60, 60), centre = FreePoint(5, 5);
    GObjRef s1 = Segment(a, b), s2 = Segment(b, c);
    GObjRef angle = AngleMeasurement(), ratio = Bare(kKindMeasurement, 55, kGenusPlainMeasurement);
    GObjRef marker = Bare(kKindAngleMarker, kAngleMarkerRelation, kGenusAngleMarker, {a, b, c});
    // Gives each slot an object it accepts. Some objects serve several groups, the segments for
    // instance both as two straights and as a ratio, so their marks have to survive a move from
    // one group to another.
    auto objectFor = [&](uint32_t slot) -> GObjRef {
        switch (slot) {
        case 10: case 16: return s2;
        case 11: case 17: return s1;
        case 12: return angle;
        case 13: return marker;
        case 14: return ratio;
        case 6: case 19: return c;
        case 7: case 20: return b;
        default: return a;
        }
    };
    for (const FamilyCase& fc : cases) {
        // The centre belongs to neither family, so it is there to show that completing a group
        // leaves unrelated marks alone.
        ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotCenter, centre, nullptr, 0));
        for (uint32_t slot : fc.before) ASSERT_TRUE(Role_SetMarkedObject(slot, objectFor(slot), nullptr, 0)) << fc.name;
        for (uint32_t slot : fc.marked) ASSERT_TRUE(Role_SetMarkedObject(slot, objectFor(slot), nullptr, 1)) << fc.name;
        for (uint32_t slot : fc.emptied) {
            EXPECT_EQ(Slot(slot).theGObj, nullptr) << fc.name << " slot " << slot;
            EXPECT_EQ(Slot(slot).theState, kRoleStateEmpty) << fc.name << " slot " << slot;
        }
        EXPECT_TRUE(Role_IsGroupSet(fc.head)) << fc.name;
        EXPECT_EQ(Slot(kRoleSlotCenter).theGObj, centre) << fc.name;
        for (GObjRef obj : {s1, s2, angle, ratio, marker}) {
            bool held = false;
            // The expected mark is worked out from the slot table itself: an object is marked
            // exactly when some slot still names it.
            for (uint32_t slot = 0; slot < 25; ++slot) held = held || Slot(slot).theGObj == obj;
            EXPECT_EQ(Marked(obj), held) << fc.name;
        }
        // The rows share their objects and the sketch, so the table is emptied between them and
        // then checked.
        for (uint32_t slot = 0; slot < 25; ++slot) Role_ClearSlot(slot);
        for (uint32_t slot = 0; slot < 25; ++slot) EXPECT_EQ(Slot(slot).theGObj, nullptr) << fc.name << " " << slot;
    }
}

// The pair is an address for marking, not a place of its own, because the result is read from
// slots 22 and 23. With both empty, d1 goes into both. With d1 and d2 there, d3 pushes d2 into 22
// and takes 23.
TEST_F(RoleTest, TheDistancePairShiftsTheSecondDistanceIntoTheFirst) {
    GObjRef d1 = DistanceMeasurement(), d2 = DistanceMeasurement(), d3 = DistanceMeasurement();
    GObjRef angle = AngleMeasurement();
    struct Case {
        GObjRef before22, before23, marked;
        Bool accepted;
        GObjRef after22, after23;
    } const cases[] = {
        {nullptr, nullptr, d1, 1, d1, d1},
        {d1, nullptr, d2, 1, d1, d2},
        {d1, d2, d3, 1, d2, d3},
        {d1, d2, angle, 0, d1, d2},
    };
    for (const Case& c : cases) {
        if (c.before22) Role_SetMarkedObject(kRoleSlotDistance, c.before22, nullptr, 0);
        if (c.before23) Role_SetMarkedObject(kRoleSlotSecondDistance, c.before23, nullptr, 0);
        // The angle is refused, and in that row both slots must keep what they had.
        EXPECT_EQ(Role_SetMarkedObject(kRoleSlotDistancePair, c.marked, nullptr, 1), c.accepted);
        EXPECT_EQ(Slot(kRoleSlotDistance).theGObj, c.after22);
        EXPECT_EQ(Slot(kRoleSlotSecondDistance).theGObj, c.after23);
        // This holds in the refused row as well, because the distances marked before it are still
        // in place.
        EXPECT_EQ(Control(4), 1);
        EXPECT_EQ(Control(5), 1);
        Role_ClearSlot(kRoleSlotDistance);
        Role_ClearSlot(kRoleSlotSecondDistance);
        // Both controls fall back to 0 once neither distance is left.
        EXPECT_EQ(Control(4), 0);
        EXPECT_EQ(Control(5), 0);
        for (GObjRef d : {d1, d2, d3}) EXPECT_FALSE(Marked(d));
    }
}

// A complete vector selects value 2 in its control and raises the maximum to 2 so that this value
// is allowed. When the group empties, both fall back, to 0 and 1.
TEST_F(RoleTest, EmptyingAMemberEmptiesItsGroupAndTheVectorDialog) {
    GObjRef end = FreePoint(10, 10), start = FreePoint(40, 10);
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotVectorEnd, end, nullptr, 0));
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotVectorStart, start, nullptr, 1));
    EXPECT_TRUE(Role_IsGroupSet(kRoleSlotVectorHead));
    EXPECT_EQ(Control(1), 2);
    EXPECT_EQ(sketch->transformControls[1].maxVal, 2);

    // The object has to match the slot. Here the end point is named for the slot of the start
    // point, so nothing may happen.
    Role_RemoveObject(sketch->MarkedObject, kRoleSlotVectorStart, end);  // not the slot's object
    EXPECT_EQ(Slot(kRoleSlotVectorStart).theGObj, start);
    // Taking out one member empties the whole group, slots 2, 3 and 4, and the end point loses its
    // mark too although it was not named.
    Role_RemoveObject(sketch->MarkedObject, kRoleSlotVectorStart, start);
    for (uint32_t slot : {2u, 3u, 4u}) EXPECT_EQ(Slot(slot).theGObj, nullptr) << slot;
    EXPECT_FALSE(Marked(end));
    EXPECT_FALSE(Marked(start));
    EXPECT_EQ(Control(1), 0);
    EXPECT_EQ(sketch->transformControls[1].maxVal, 1);
}

// ---- Role sets ------------------------------------------------------------------------------

TEST_F(RoleTest, RoleSetsCountEachObjectOnce) {
    // These slots hold sets of objects, and their state is the number of members. Adding the same
    // object twice must leave the count at 1, and removing one that is not a member must not lower
    // it.
    GObjRef a = FreePoint(1, 1), b = FreePoint(2, 2);
    for (uint32_t slot = kRoleFirstRoleSlot; slot <= kRoleSlotScriptView; ++slot) {
        EXPECT_TRUE(Role_SetMarkedObject(slot, a, nullptr, 0));
        EXPECT_TRUE(Role_SetMarkedObject(slot, a, nullptr, 0));
        EXPECT_EQ(Role_GetSlotState(slot), 1u) << slot;
        Role_RemoveObject(sketch->MarkedObject, slot, b);  // b lacks the role
        EXPECT_EQ(Role_GetSlotState(slot), 1u) << slot;
        EXPECT_TRUE(Role_SetMarkedObject(slot, b, nullptr, 0));
        EXPECT_EQ(Role_GetSlotState(slot), 2u) << slot;
        EXPECT_TRUE(Role_ObjectHasRole(slot, a));
        // Asks about a different set, 26 when the loop is at 25 and otherwise 25, to show that
        // membership in one set does not show in another.
        EXPECT_FALSE(Role_ObjectHasRole(slot == 25 ? 26 : 25, b));
        Role_RemoveObject(sketch->MarkedObject, slot, a);
        EXPECT_FALSE(Role_ObjectHasRole(slot, a));
        EXPECT_EQ(Role_GetSlotState(slot), 1u) << slot;
        Role_ClearSlot(slot);
        EXPECT_EQ(Role_GetSlotState(slot), 0u) << slot;
        EXPECT_FALSE(Role_ObjectHasRole(slot, b));
    }
    // After all the sets are cleared, no role bit may be left on either object.
    EXPECT_EQ(a->roles, 0u);
    EXPECT_EQ(b->roles, 0u);
    EXPECT_FALSE(Role_ObjectHasRole(kRoleSlotCenter, a));
}

// Sets differ from mark slots in what they do on deletion: an object that leaves is dropped at
// once and is not held until it returns.
TEST_F(RoleTest, RoleSetsLoseObjectsThatLeaveAndKeepThoseThatReturn) {
    struct Case {
        uint32_t state;
        bool keeps;
    } const cases[] = {{kRoleObjectLinked, true}, {kRoleObjectParentUnlinked, false}, {kRoleObjectUnlinked, false}};
    for (const Case& c : cases) {
        GObjRef p = FreePoint(1, 1);
        for (uint32_t slot : {kRoleSlotCalculation, kRoleSlotLabelWork, kRoleSlotScriptView})
            Role_SetMarkedObject(slot, p, nullptr, 0);
        // Only the notice is sent and the object stays linked, so the outcome depends on the state
        // alone.
        Role_NoteObjectState(p, c.state);
        for (uint32_t slot : {kRoleSlotCalculation, kRoleSlotLabelWork, kRoleSlotScriptView}) {
            EXPECT_EQ(Role_ObjectHasRole(slot, p), c.keeps ? 1 : 0) << c.state << " slot " << slot;
            EXPECT_EQ(Role_GetSlotState(slot), c.keeps ? 1u : 0u) << c.state << " slot " << slot;
            // In the row that keeps its object the sets are still filled, and a leftover member
            // would spoil the next row's count of 0.
            Role_ClearSlot(slot);
        }
    }
    // A disposed object leaves its sets for good.
    GObjRef q = FreePoint(3, 3);
    Role_SetMarkedObject(kRoleSlotScriptView, q, nullptr, 0);
    GObj_Dispose(q, 1, 1);
    EXPECT_EQ(Role_GetSlotState(kRoleSlotScriptView), 0u);
}

// ---- Deletion, undo and disposal ---------------------------------------------------------------

TEST_F(RoleTest, ADeletedCentreWaitsInItsSlotAndReturnsWithUndo) {
    // The two states say how the centre left, and both must behave alike: it waits in its slot and
    // comes back with undo.
    for (const uint32_t state : {kRoleObjectUnlinked, kRoleObjectParentUnlinked}) {
        GObjRef centre = FreePoint(10, 10);
        ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotCenter, centre, nullptr, 0));
        Delete(centre, state);
        EXPECT_EQ(Slot(kRoleSlotCenter).theGObj, centre);
        // The slot takes over the state it was told, so the same numbers serve for object and
        // slot.
        EXPECT_EQ(Slot(kRoleSlotCenter).theState, state);
        // A waiting object is not given out as the marked one, although the slot still names it
        // and still counts as filled on the next line.
        EXPECT_EQ(Role_GetMarkedObject(kRoleSlotCenter), nullptr);
        EXPECT_EQ(Role_GetSlotState(kRoleSlotCenter), 1u);
        EXPECT_TRUE(Marked(centre));
        Undelete(centre);
        EXPECT_EQ(Slot(kRoleSlotCenter).theState, kRoleStateSet);
        EXPECT_EQ(Role_GetMarkedObject(kRoleSlotCenter), centre);
        // Deleted again and forgotten by the history: disposal empties the slot.
        Delete(centre, state);
        // The second argument is 0 because the object is already out of the list; tests here that
        // dispose of a linked object pass 1.
        GObj_Dispose(centre, 0, 1);
        EXPECT_EQ(Slot(kRoleSlotCenter).theGObj, nullptr);
        EXPECT_EQ(Slot(kRoleSlotCenter).theState, kRoleStateEmpty);
    }
}

TEST_F(RoleTest, AGroupHeadFollowsItsLowestMemberThroughDeletionAndDisposal) {
    GObjRef end = FreePoint(10, 10), start = FreePoint(40, 10);
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotVectorEnd, end, nullptr, 0));
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotVectorStart, start, nullptr, 1));

    // The two members get different states so that it shows which one the head follows. It takes
    // the state of the end point, slot 3, the lower of the two.
    Delete(end, kRoleObjectParentUnlinked);
    Delete(start, kRoleObjectUnlinked);
    EXPECT_EQ(Slot(kRoleSlotVectorHead).theGObj, nullptr);
    EXPECT_EQ(Slot(kRoleSlotVectorHead).theState, kRoleStateParentUnlinked);
    EXPECT_FALSE(Role_IsGroupSet(kRoleSlotVectorStart));
    EXPECT_EQ(Control(1), 0);
    // One member back is not enough: the head still follows the end point, which is missing until
    // the next step.
    Undelete(start);
    EXPECT_EQ(Slot(kRoleSlotVectorHead).theState, kRoleStateParentUnlinked);
    Undelete(end);
    EXPECT_TRUE(Role_IsGroupSet(kRoleSlotVectorStart));
    // With both members linked, the head names the lowest one again and the control returns to its
    // vector value.
    EXPECT_EQ(Slot(kRoleSlotVectorHead).theGObj, end);
    EXPECT_EQ(Control(1), 2);

    Delete(end);
    // Disposal cannot be undone, so the whole group is given up, and the start point loses its
    // mark although it is still linked.
    GObj_Dispose(end, 0, 1);
    for (uint32_t slot : {2u, 3u, 4u}) {
        EXPECT_EQ(Slot(slot).theGObj, nullptr) << slot;
        EXPECT_EQ(Slot(slot).theState, kRoleStateEmpty) << slot;
    }
    EXPECT_FALSE(Marked(start));
    EXPECT_EQ(Control(1), 0);
}

TEST_F(RoleTest, DisposingEveryObjectEmptiesEveryMark) {
    // The marks cover single slots, a group of three and a role set, and some points hold more
    // than one of them, so disposing of one object touches several places.
    GObjRef a = FreePoint(10, 10), b = FreePoint(40, 10), c = FreePoint(40, 40);
    Role_SetMarkedObject(kRoleSlotCenter, a, nullptr, 0);
    Role_SetMarkedObject(kRoleSlotMirror, Segment(a, b), nullptr, 0);
    Role_SetMarkedObject(kRoleSlotRatioTarget, c, nullptr, 0);
    Role_SetMarkedObject(kRoleSlotRatioUnit, b, nullptr, 0);
    Role_SetMarkedObject(kRoleSlotRatioOrigin, a, nullptr, 0);
    Role_SetMarkedObject(kRoleSlotLabelWork, b, nullptr, 0);
    // No other object is built on c, so it can go alone. The ratio group thus passes through its
    // waiting state before the rest is disposed of.
    Delete(c);
    GObj_Dispose(c, 0, 1);
    // The order in which a sketch disposes of its objects: the last first.
    while (GObjRef last = sketch->lastGObj) GObj_Dispose(last, 1, 1);
    // The check runs over the whole table, so a slot still naming a disposed object would be found
    // wherever it is.
    for (uint32_t slot = 0; slot < kMarkedObjectSlots; ++slot) {
        EXPECT_EQ(Slot(slot).theGObj, nullptr) << slot;
        EXPECT_EQ(Slot(slot).theState, kRoleStateEmpty) << slot;
    }
}

// ---- Coordinate systems -------------------------------------------------------------------------

TEST_F(RoleTest, DeletingTheMarkedCoordinateSystemMarksTheBestOtherAndUndoGivesItBack) {
    // The hidden system is built before the shown one, so taking the first one found would give
    // the wrong answer.
    Sketch_ActivateFront();
    const CoordSysObjects first = CoordSys(FreePoint(100, 100));
    const CoordSysObjects hidden = CoordSys(FreePoint(200, 100), 1);
    const CoordSysObjects shown = CoordSys(FreePoint(300, 100));
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotCoordSys, first.grid, nullptr, 0));
    // Cleared after the setup, so that the groups found dirty later were made so by the deletion.
    UIC_ClearDirtyGroups();

    Delete(first.grid);
    EXPECT_EQ(Role_GetMarkedObject(kRoleSlotCoordSys), shown.grid) << "shown beats hidden";
    EXPECT_TRUE(Marked(shown.grid));
    EXPECT_FALSE(Marked(first.grid));
    for (uint32_t group : {1u, 11u, 12u}) EXPECT_TRUE(UIC_DirtyGroups() & UIC_GroupMask(group)) << group;

    // The return of the first system takes the mark back from its replacement, which must end up
    // unmarked.
    Undelete(first.grid);
    EXPECT_EQ(Role_GetMarkedObject(kRoleSlotCoordSys), first.grid);
    EXPECT_FALSE(Marked(shown.grid));
    // Compared with exactly the mark bit, so nothing else may be left over from the time it was
    // deleted.
    EXPECT_EQ(first.grid->roles, kRoleBitMarked);
    EXPECT_EQ(hidden.grid->roles, 0u);

    // With no other system the slot keeps the deleted one until it returns.
    Delete(shown.grid);
    // The others go first, so that no replacement is left when the marked system itself is
    // deleted.
    Delete(hidden.grid);
    Delete(first.grid);
    EXPECT_EQ(Slot(kRoleSlotCoordSys).theGObj, first.grid);
    EXPECT_EQ(Slot(kRoleSlotCoordSys).theState, kRoleStateUnlinked);
    Undelete(first.grid);
    EXPECT_EQ(Role_GetMarkedObject(kRoleSlotCoordSys), first.grid);
    // Both are linked again so that the object list is complete when the fixture takes the sketch
    // down.
    Undelete(hidden.grid);
    Undelete(shown.grid);
}

TEST_F(RoleTest, TheCoordinateSystemSearchShowsMarksOrFindsNothing) {
    // Starts at 1 so that the check below proves the search sets it to 0 when it finds nothing.
    Bool shownOrCreated = 1;
    EXPECT_EQ(Role_GetMarkedCoordSys(1, 1, &shownOrCreated, nullptr, nullptr), nullptr) << "none can be defined yet";
    EXPECT_FALSE(shownOrCreated);

    const CoordSysObjects hidden = CoordSys(FreePoint(200, 100), 1);
    // This search only reports: the system it finds stays hidden and the slot stays empty.
    EXPECT_EQ(Role_FindCoordSys(0, 0, 1, 0, &shownOrCreated, nullptr, nullptr), hidden.grid);
    EXPECT_FALSE(shownOrCreated);
    EXPECT_EQ(Slot(kRoleSlotCoordSys).theGObj, nullptr) << "found without marking";
    EXPECT_EQ(hidden.grid->d.hidden, 1u);

    // The call for the marked system goes further than the search above. It shows what it found,
    // marks it, and reports through the flag that it did so.
    EXPECT_EQ(Role_GetMarkedCoordSys(1, 1, &shownOrCreated, nullptr, nullptr), hidden.grid);
    EXPECT_TRUE(shownOrCreated);
    EXPECT_TRUE(CoordSys_IsShown(hidden.grid));
    EXPECT_EQ(Role_GetMarkedObject(kRoleSlotCoordSys), hidden.grid);

    // The marked one is the answer without a forced search, even when a
    // better one exists; a forced search looks past it.
    const CoordSysObjects other = CoordSys(FreePoint(300, 100));
    // The earlier call made this system visible, so its grid and both axes are hidden again to
    // make the other one the better choice.
    GObj_SetHiddenState(hidden.grid, 1, 0);
    for (GObjRef axis : {hidden.xAxis, hidden.yAxis}) GObj_SetHiddenState(axis, 1, 0);
    EXPECT_EQ(Role_GetMarkedCoordSys(1, 1, nullptr, nullptr, nullptr), hidden.grid);
    EXPECT_EQ(Role_SearchCoordSys(1, 0, 0, 0, nullptr, 1, nullptr, nullptr), other.grid);
    Delete(other.grid);
    // With the other one out of the list, the forced search has just the hidden system left and
    // returns it.
    EXPECT_EQ(Role_SearchCoordSys(1, 0, 0, 0, nullptr, 1, nullptr, nullptr), hidden.grid);
    Undelete(other.grid);
}

// ---- Default centre ------------------------------------------------------------------------------

TEST_F(RoleTest, TheDefaultCentreComesFromOtherMarksInTheTransformationsOrder) {
    // Each value is a bit, so a row can combine several marks.
    enum Mark { kAngle = 1, kMarker = 2, kCoords = 4, kRatio = 8, kAngleHidden = 16 };
    struct Case {
        const char* name;
        uint32_t transformation;
        uint32_t marks;
        // The rotation rows show the angle, then the marker, then the origin going before the
        // ratio; a dilation asks the ratio before the angle. Transformation 0 takes no angle and
        // falls through to the point near the window centre.
        char expected;  // 'A' angle vertex, 'M' marker vertex, 'O' origin, 'R' ratio origin, 'W' near the window centre
    } const cases[] = {
        {"rotate: angle first", kRoleCenterForRotate, kAngle | kCoords | kRatio, 'A'},
        {"rotate: marker vertex", kRoleCenterForRotate, kMarker | kCoords | kRatio, 'M'},
        {"rotate: origin before ratio", kRoleCenterForRotate, kCoords | kRatio, 'O'},
        {"dilate: ratio before angle", kRoleCenterForDilate, kAngle | kRatio, 'R'},
        {"dilate: angle last", kRoleCenterForDilate, kAngle, 'A'},
        {"translate: no angle", 0, kAngle, 'W'},
        {"rotate: visible before hidden", kRoleCenterForRotate, kAngleHidden | kRatio, 'R'},
        {"rotate: hidden when nothing visible", kRoleCenterForRotate, kAngleHidden, 'A'},
    };
    for (const Case& c : cases) {
        Sketch* page = Sketch_New(0, nullptr);
        ASSERT_NE(page, nullptr);
        // The rectangle is given as top, left, bottom, right, so the page is 600 wide and 400 high
        // and its centre is (300, 200).
        page->d.sketchRect = {0, 0, 400, 600};
        SketchCurrentGuard guard(page);
        // It lies exactly on the window centre and would be the answer if the marks were ignored.
        // The other points are kept well away from it.
        GObjRef W = FreePoint(300, 200);
        GObjRef A = FreePoint(10, 10), B = FreePoint(30, 10), C = FreePoint(30, 30);
        GObjRef M = FreePoint(500, 300), R = FreePoint(500, 50), O = FreePoint(50, 350);
        if (c.marks & (kAngle | kAngleHidden)) {
            Role_SetMarkedObject(6, C, nullptr, 0);
            // Slot 7 holds the vertex, so A is the point expected from an angle although it is
            // neither the first nor the last in its group.
            Role_SetMarkedObject(7, A, nullptr, 0);
            Role_SetMarkedObject(8, B, nullptr, 0);
            // Only the vertex is hidden; the other two points of the angle stay visible.
            if (c.marks & kAngleHidden) GObj_SetHiddenState(A, 1, 0);
        }
        if (c.marks & kMarker)
            Role_SetMarkedObject(13, Bare(kKindAngleMarker, kAngleMarkerRelation, kGenusAngleMarker, {B, M, C}),
                                 nullptr, 0);
        if (c.marks & kCoords) Role_SetMarkedObject(24, CoordSys(O).grid, nullptr, 0);
        if (c.marks & kRatio) {
            Role_SetMarkedObject(19, B, nullptr, 0);
            Role_SetMarkedObject(20, C, nullptr, 0);
            // The last slot of the ratio group holds its origin, which is the point expected from
            // a ratio.
            Role_SetMarkedObject(21, R, nullptr, 0);
        }
        GObjRef expected = c.expected == 'A' ? A : c.expected == 'M' ? M : c.expected == 'O' ? O : c.expected == 'R' ? R : W;
        EXPECT_EQ(Role_GetMarkedCenter(c.transformation), expected) << c.name;
        EXPECT_EQ(Role_GetMarkedObject(kRoleSlotCenter), expected) << c.name;
        // A hidden point that is chosen must have been shown, which the last row depends on.
        EXPECT_EQ(expected->d.hidden, 0u) << c.name;
        // The first call marked its answer, so the second returns that mark without choosing
        // again.
        EXPECT_EQ(Role_GetMarkedCenter(c.transformation), expected) << "the marked centre comes back: " << c.name;
        Sketch_Dispose(page);
    }
}

// The circle stands where the origin point would be. Built from a centre and a point, it can offer
// its centre parent, so no new point is needed at first.
TEST_F(RoleTest, ACoordinateSystemWhoseOriginIsNoPointGivesItsCentreOrANewPoint) {
    GObjRef centre = FreePoint(100, 100), through = FreePoint(130, 140);
    GObjRef circle = Construct(kConstraintCircleFromTwoPoints, {centre, through});
    const CoordSysObjects cs = CoordSys(circle);
    Role_SetMarkedObject(kRoleSlotCoordSys, cs.grid, nullptr, 0);
    EXPECT_EQ(Role_GetMarkedCenter(kRoleCenterForRotate), centre);

    // Any other origin object: a new free point where it is.
    Role_ClearSlot(kRoleSlotCenter);
    // Changing only the relation leaves the circle's data and bounds alone but makes it one whose
    // parents give no centre. The new point then has to come from its position, (100, 100).
    circle->d.relation = kConstraintReflect;
    GObjRef last = sketch->lastGObj;
    GObjRef made = Role_GetMarkedCenter(kRoleCenterForRotate);
    ASSERT_NE(made, nullptr);
    // New objects go to the end of the list, so being last there, and not the object that was last
    // before, shows that the point was created.
    EXPECT_EQ(made, sketch->lastGObj);
    EXPECT_NE(made, last);
    EXPECT_EQ(made->d.relation, kConstraintFree);
    EXPECT_DOUBLE_EQ(Point_Data(made)->x, 100.0);
    EXPECT_DOUBLE_EQ(Point_Data(made)->y, 100.0);
    EXPECT_EQ(Role_GetMarkedObject(kRoleSlotCenter), made);
    EXPECT_NE(sketch->currentUndo, nullptr) << "the new point is an undoable step";
}

// The choice goes by group before distance: visible points inside the window, then the fallbacks.
// So (10, 10), about 347 pixels from the centre at (300, 200), beats (300, -5), which is 205 away
// but outside.
TEST_F(RoleTest, WithoutCandidatesTheCentreIsThePointNearestTheWindowCentre) {
    struct Spot {
        double x, y;
        // The value 1 marks a point hidden by the user, which may be shown as a last resort; 4
        // marks one that must be left alone.
        uint32_t hidden;
    };
    struct Case {
        const char* name;
        std::vector<Spot> points;
        int expected;  // index, or -1 for a new point at the window centre
    } const cases[] = {
        {"nearest visible", {{100, 100, 0}, {290, 190, 0}, {310, 180, 0}}, 1},
        {"inside the window first", {{300, -5, 0}, {10, 10, 0}}, 1},
        {"visible inside before hidden", {{301, 201, 1}, {10, 10, 0}}, 1},
        {"user-hidden when nothing shows", {{10, 10, 1}, {299, 199, 1}}, 1},
        {"outside the window when nothing is inside", {{300, 450, 0}, {300, 700, 0}}, 0},
        {"the first of equals", {{290, 200, 0}, {310, 200, 0}}, 0},
        {"machinery-hidden points are left alone", {{300, 200, 4}}, -1},
        {"no points", {}, -1},
    };
    for (const Case& c : cases) {
        Sketch* page = Sketch_New(0, nullptr);
        ASSERT_NE(page, nullptr);
        page->d.sketchRect = {0, 0, 400, 600};
        {
            SketchCurrentGuard guard(page);
            std::vector<GObjRef> points;
            // The points are created in table order, and the row with two points 10 pixels away on
            // either side relies on that: the earlier one must win.
            for (const Spot& s : c.points) points.push_back(FreePoint(s.x, s.y, s.hidden));
            GObjRef centre = Role_GetMarkedCenter(kRoleCenterForRotate);
            ASSERT_NE(centre, nullptr) << c.name;
            if (c.expected >= 0) {
                EXPECT_EQ(centre, points[static_cast<size_t>(c.expected)]) << c.name;
            } else {
                // Comparing coordinates would not be enough, because the row with the hidden point
                // has it at the very place where the new one is made.
                EXPECT_EQ(std::find(points.begin(), points.end(), centre), points.end()) << c.name;
                EXPECT_DOUBLE_EQ(Point_Data(centre)->x, 300.0) << c.name;
                EXPECT_DOUBLE_EQ(Point_Data(centre)->y, 200.0) << c.name;
            }
            // A point hidden by the user has to be visible once it has become the centre.
            EXPECT_EQ(centre->d.hidden, 0u) << c.name;
            EXPECT_EQ(Role_GetMarkedObject(kRoleSlotCenter), centre) << c.name;
        }
        Sketch_Dispose(page);
    }
}

// The sketch is empty, so a centre has to be created, and each pass permits one more allocation
// until that works. A failed pass must leave neither a mark nor a half-made object.
TEST_F(RoleTest, ACentreThatCannotBeMadeLeavesNothingMarked) {
    bool failed = false;
    for (long allowed = 0; allowed < 40; ++allowed) {
        GObjRef centre = nullptr;
        {
            // The limit ends with these braces, before the checks run.
            testing_support::FailAllocations fail(allowed);
            centre = Role_GetMarkedCenter(kRoleCenterForRotate);
        }
        if (!centre) {
            failed = true;
            EXPECT_EQ(Slot(kRoleSlotCenter).theGObj, nullptr) << allowed;
            // The empty list also makes the next pass start from the same state, so the sketch
            // need not be rebuilt.
            EXPECT_EQ(sketch->firstGObj, nullptr) << allowed;
        } else {
            EXPECT_EQ(Role_GetMarkedObject(kRoleSlotCenter), centre) << allowed;
            // Had the very first pass succeeded, the limit would not have reached the code at all.
            EXPECT_TRUE(failed) << "the first allowance already made the centre";
            return;
        }
    }
    // Reached only when all 40 passes failed, since the first success returns.
    FAIL() << "no allowance made the centre";
}

// ---- Default mirror ----------------------------------------------------------------------------------

TEST_F(RoleTest, TheDefaultMirrorIsTheLineNearestTheWindowCentre) {
    struct Line {
        double x0, y0, x1, y1;
        uint32_t hidden;
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
        // In the fourth row the hidden line is 1 pixel from the centre and the visible one 100,
        // and the visible one still wins.
        int expected;  // -1: none
    } const cases[] = {
        {"perpendicular distance", {{0, 250, 10, 250, 0}, {0, 0, 600, 410, 0}}, 1},  // 50 against about 4
        {"vertical line by x", {{0, 250, 10, 250, 0}, {290, 0, 290, 10, 0}}, 1},     // 50 against 10
        {"the line, not the segment", {{0, 230, 10, 230, 0}, {295, 150, 305, 150, 0}}, 0},
        {"visible before hidden", {{0, 201, 10, 201, 1}, {0, 300, 10, 300, 0}}, 1},
        {"user-hidden when nothing shows", {{0, 300, 10, 300, 1}, {0, 201, 10, 201, 1}}, 1},
        {"none", {}, -1},
    };
    for (const Case& c : cases) {
        Sketch* page = Sketch_New(0, nullptr);
        ASSERT_NE(page, nullptr);
        page->d.sketchRect = {0, 0, 400, 600};
        {
            SketchCurrentGuard guard(page);
            std::vector<GObjRef> lines;
            for (const Line& l : c.lines) {
                GObjRef s = Segment(FreePoint(l.x0, l.y0), FreePoint(l.x1, l.y1));
                // Only the segment is hidden, not its end points, so the choice must depend on the
                // segment's own state.
                if (l.hidden) GObj_SetHiddenState(s, l.hidden, 0);
                lines.push_back(s);
            }
            GObjRef mirror = Role_GetMarkedMirror();
            if (c.expected < 0) {
                EXPECT_EQ(mirror, nullptr) << c.name;
                // With no line to offer, the search must leave the slot empty as well as return
                // nothing.
                EXPECT_EQ(page->MarkedObject[kRoleSlotMirror].theGObj, nullptr) << c.name;
            } else {
                EXPECT_EQ(mirror, lines[static_cast<size_t>(c.expected)]) << c.name;
                EXPECT_EQ(Role_GetMarkedObject(kRoleSlotMirror), mirror) << c.name;
                // A hidden line that is chosen has to be shown, as the row with two hidden lines
                // requires.
                EXPECT_EQ(mirror->d.hidden, 0u) << c.name;
            }
        }
        Sketch_Dispose(page);
    }
}

TEST_F(RoleTest, AnAxisCanBeTheDefaultMirrorAndAMarkedMirrorComesFirst) {
    const CoordSysObjects cs = CoordSys(FreePoint(250, 190));  // x axis 10 pixels from the window centre, y axis 50
    // This line is 100 pixels from the window centre, so it loses to both axes by distance.
    GObjRef far = Segment(FreePoint(0, 100), FreePoint(10, 100));
    EXPECT_EQ(Role_GetMarkedMirror(), cs.xAxis);
    // Replaces the axis that the search has just marked; the farther line must now be returned,
    // because an existing mark is taken before any search.
    ASSERT_TRUE(Role_SetMarkedObject(kRoleSlotMirror, far, nullptr, 1));
    EXPECT_EQ(Role_GetMarkedMirror(), far);
}

// ---- Back-flash ---------------------------------------------------------------------------------------

TEST_F(RoleTest, TheBackFlashShowsAnObjectAndGivesItsStateBack) {
    GObjRef hiddenPoint = FreePoint(10, 10, 1);
    // Label state 3 is what lets the flash show the label as well; the plain point stays below it.
    hiddenPoint->l.state = 3;
    GObjRef plain = FreePoint(20, 20);
    // Counted while the point is hidden, so that after all the flashes the total must come back to
    // this number.
    const uint32_t hiddenCount = sketch->numUserHiddenGObjs;

    EXPECT_EQ(Sketch_SetBackFlashObject(hiddenPoint), nullptr);
    EXPECT_EQ(hiddenPoint->d.hidden, 0u);
    EXPECT_TRUE(hiddenPoint->l.isShowing);
    EXPECT_EQ(hiddenPoint->renderState & 1, 1);
    EXPECT_EQ(Sketch_SetBackFlashObject(hiddenPoint), hiddenPoint) << "the same object changes nothing";

    // The bit is set before the flash, so restoring means going back to what was found, not
    // clearing it.
    plain->renderState = 1;  // another feature's highlight stays
    EXPECT_EQ(Sketch_SetBackFlashObject(plain), hiddenPoint);
    EXPECT_EQ(hiddenPoint->d.hidden, 1u);
    EXPECT_FALSE(hiddenPoint->l.isShowing);
    EXPECT_EQ(hiddenPoint->renderState & 1, 0);
    EXPECT_FALSE(plain->l.isShowing) << "no label to show below label state 3";
    EXPECT_EQ(Sketch_SetBackFlashObject(nullptr), plain);
    EXPECT_EQ(plain->renderState & 1, 1);
    EXPECT_EQ(sketch->numUserHiddenGObjs, hiddenCount);

    // Numbering the sketch's objects keeps the flash from changing anything.
    sketch->numSObjs = 1;
    // The flash is still remembered, as the next return value shows, but the point keeps its
    // hidden state.
    Sketch_SetBackFlashObject(hiddenPoint);
    EXPECT_EQ(hiddenPoint->d.hidden, 1u);
    EXPECT_EQ(Sketch_SetBackFlashObject(nullptr), hiddenPoint);
    // Reset so that the fixture takes the sketch down with the number it started with.
    sketch->numSObjs = 0;
}

// The number of hidden objects is kept per sketch. Flashing the point lowers it by one in its own
// sketch, and ending the flash must raise it there even while another sketch is current.
TEST_F(RoleTest, TheBackFlashRestoresInItsOwnSketchAndForgetsDisposedObjects) {
    GObjRef hiddenPoint = FreePoint(10, 10, 1);
    const uint32_t hiddenCount = sketch->numUserHiddenGObjs;
    Sketch_SetBackFlashObject(hiddenPoint);
    EXPECT_EQ(sketch->numUserHiddenGObjs, hiddenCount - 1);
    Sketch* other = Sketch_New(0, nullptr);
    ASSERT_NE(other, nullptr);
    {
        SketchCurrentGuard guard(other);
        Sketch_SetBackFlashObject(nullptr);
        // The current sketch must not be charged for an object that belongs to another.
        EXPECT_EQ(other->numUserHiddenGObjs, 0u);
    }
    EXPECT_EQ(hiddenPoint->d.hidden, 1u);
    EXPECT_EQ(sketch->numUserHiddenGObjs, hiddenCount);
    Sketch_Dispose(other);

    GObjRef doomed = FreePoint(30, 30, 1);
    Sketch_SetBackFlashObject(doomed);
    // Disposing of the object while it is flashed makes the flash forget it, so the next call has
    // no earlier object to restore or return.
    GObj_Dispose(doomed, 1, 1);
    EXPECT_EQ(Sketch_SetBackFlashObject(nullptr), nullptr) << "a disposed object is never restored";
}

}  // namespace
