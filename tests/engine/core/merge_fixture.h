// A current sketch with every real object kind and the merge module's undo
// items registered, for the tests of merging, splitting and the dependency
// order.
//
// Objects are built the way commands build them, through GObj_Construct
// (linked at the end of the list, no undo record) and then computed.
// Kinds the engine does not have yet (loci, iteration rules, pictures) are
// bare records with their real relation numbers, linked after their
// parents and never computed.
//
// Snapshot() captures what a merge or split may change (the list order,
// each object's relation, genus, hidden state, parents, children count and
// a point's location), so that an undo can be checked to give the sketch
// back exactly.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <vector>

#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/merge.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/objects/point.h"
#include "platform/os.h"
#include "tests/support/sketch_support.h"

namespace merge_test {

using testing_support::At;
using testing_support::Bare;
using testing_support::Items;
using testing_support::List;

struct ObjectState {
    GObjRef obj;
    uint32_t relation;
    uint32_t genus;
    uint32_t hidden;
    std::vector<GObjRef> parents;
    uint32_t children;
    double x, y;
    double t;  // a point on a path: its first parameter item

    bool operator==(const ObjectState& o) const {
        return obj == o.obj && relation == o.relation && genus == o.genus && hidden == o.hidden &&
               parents == o.parents && children == o.children && x == o.x && y == o.y && t == o.t;
    }
};

inline std::vector<ObjectState> Snapshot(Sketch* sketch) {
    std::vector<ObjectState> states;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
        ObjectState s{obj, obj->d.relation, obj->d.genus, obj->d.hidden, Items(obj->parents),
                      GObjList_Count(obj->children), 0, 0, 0};
        if (obj->d.kind == kKindPoint) {
            s.x = Point_Data(obj)->x;
            s.y = Point_Data(obj)->y;
            if (obj->d.relation == kConstraintPointOnPath) s.t = Point_ThreadReal(obj, 0);
        }
        states.push_back(s);
    }
    return states;
}

// Every object after all its parents, every parent listing the object once
// per time the object lists it.
inline ::testing::AssertionResult GraphIsConsistent(Sketch* sketch) {
    // Positions of its own: the check leaves the objects' marks alone.
    std::map<GObjRef, uint32_t> position;
    uint32_t n = 0;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) position[obj] = n++;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
        for (GObjRef parent : Items(obj->parents)) {
            if (!GObj_IsLinked(parent)) return ::testing::AssertionFailure() << "a parent is not linked";
            if (position[parent] >= position[obj]) return ::testing::AssertionFailure() << "a parent stands after its child";
            uint32_t listed = 0, listing = 0;
            for (GObjRef p : Items(obj->parents)) listing += p == parent;
            for (GObjRef c : Items(parent->children)) listed += c == obj;
            if (listed != listing) return ::testing::AssertionFailure() << "children and parents disagree";
        }
        for (GObjRef child : Items(obj->children))
            if (!GObj_IsLinked(child)) return ::testing::AssertionFailure() << "a child is not linked";
    }
    return ::testing::AssertionSuccess();
}

class MergeFixture : public testing_support::RealKindsTest {
protected:
    MergeFixture() : RealKindsTest(nullptr) {}

    void SetUp() override {
        RealKindsTest::SetUp();
        Merge_Register();
        // The animation runs on a clock that moves a tick per reading.
        OS_SetTickSource([](void* refcon) -> uint64_t { return ++*static_cast<uint64_t*>(refcon); }, &ticks);
    }

    void TearDown() override {
        OS_SetTickSource(nullptr, nullptr);
        OS_SetUserAbortedSource(nullptr, nullptr);
        RealKindsTest::TearDown();
    }

    static GObjRef Make(uint32_t relation, std::initializer_list<GObjRef> parents,
                        std::initializer_list<double> thread = {}) {
        uint16_t status = 0;
        GObjRef obj = GObj_Construct(relation, nullptr, List(parents), 0, 1, 0, &status);
        if (!obj) return nullptr;
        if (thread.size()) Point_SetThreadReals(obj, thread.begin(), uint32_t(thread.size()));
        GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    static GObjRef OnPath(GObjRef path, double t) { return Make(kConstraintPointOnPath, {path}, {t}); }

    static void Select(std::initializer_list<GObjRef> objects) {
        Sel_DeselectAll();
        for (GObjRef obj : objects) Sel_SelectObject(obj);
    }

    uint64_t ticks = 0;
};

}  // namespace merge_test
