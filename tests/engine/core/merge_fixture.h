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

#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine/commands/uic.h"
#include "engine/core/constraint.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/kindtable.h"
#include "engine/core/merge.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/objects/classdata.h"
#include "engine/objects/objects.h"
#include "engine/objects/pathclass.h"
#include "engine/objects/point.h"
#include "platform/os.h"

namespace merge_test {

inline GObjListHandle List(std::initializer_list<GObjRef> items) {
    GObjListHandle list = 0;
    if (items.size() == 0) return 0;
    if (!GObjList_New(uint32_t(items.size()), uint32_t(items.size()), &list)) return 0;
    GObjRef* at = GObjList_Items(list);
    for (GObjRef item : items) *at++ = item;
    return list;
}

inline std::vector<GObjRef> Items(GObjListHandle list) {
    uint32_t count = 0;
    GObjRef* items = GObjList_GetItemsAndCount(list, &count);
    return std::vector<GObjRef>(items, items + count);
}

inline RealPoint At(GObjRef point) { return {Point_Data(point)->x, Point_Data(point)->y}; }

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
    uint32_t n = 0;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) obj->affectUs = n++;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
        for (GObjRef parent : Items(obj->parents)) {
            if (!GObj_IsLinked(parent)) return ::testing::AssertionFailure() << "a parent is not linked";
            if (parent->affectUs >= obj->affectUs) return ::testing::AssertionFailure() << "a parent stands after its child";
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

class MergeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        GObj_ResetKindTable();
        Construct_ClearRelationProcs();
        Path_ResetTable();
        ImageClass_ResetTable();
        GObj_ClearDuplicateTests();
        Undo_ResetItemKinds();
        UIC_ClearDirtyGroups();
        Objects_RegisterAll();
        Merge_Register();
        sketch = Sketch_New(0, nullptr);
        ASSERT_NE(sketch, nullptr);
        Sketch_SetCurrent(sketch, &previous);
        // The animation runs on a clock that moves a tick per reading.
        OS_SetTickSource([](void* refcon) -> uint64_t { return ++*static_cast<uint64_t*>(refcon); }, &ticks);
    }

    void TearDown() override {
        OS_SetTickSource(nullptr, nullptr);
        OS_SetUserAbortedSource(nullptr, nullptr);
        Sketch_Dispose(sketch);
        Sketch_SetCurrent(previous, nullptr);
        GObj_SetDescendantReorderProc(nullptr);
        Undo_ResetItemKinds();
        GObj_ResetKindTable();
        Construct_ClearRelationProcs();
        Path_ResetTable();
        ImageClass_ResetTable();
        GObj_ClearDuplicateTests();
        UIC_ClearDirtyGroups();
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

    static GObjRef FreePoint(double x, double y) {
        uint16_t status = 0;
        GObjRef obj = GObj_Construct(kConstraintFree, nullptr, 0, 0, 1, 0, &status);
        if (!obj) return nullptr;
        Point_SetLocation(obj, 1, nullptr, 0, x, y);
        GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    static GObjRef Segment(GObjRef a, GObjRef b) { return Make(kConstraintSegment, {a, b}); }
    static GObjRef OnPath(GObjRef path, double t) { return Make(kConstraintPointOnPath, {path}, {t}); }

    // A bare record of a kind the engine cannot build yet.
    static GObjRef Bare(uint32_t kind, uint32_t relation, uint32_t genus, std::initializer_list<GObjRef> parents) {
        GObjPersistent_InternalStruct t{};
        t.relation = relation;
        t.alpha = 1.0f;
        t.layerOrder = kLayerOrderUnassigned;
        GObjRef obj = GObj_Allocate(kind, &t);
        if (!obj) return nullptr;
        if (!GObj_SetParents(obj, List(parents))) {
            GObj_Dispose(obj, 0, 1);
            return nullptr;
        }
        obj->d.genus = genus;
        obj->geomExists = 1;
        GObj_Link(obj, kNotListed);
        return obj;
    }

    static void Select(std::initializer_list<GObjRef> objects) {
        Sel_DeselectAll();
        for (GObjRef obj : objects) Sel_SelectObject(obj);
    }

    Sketch* sketch = nullptr;
    Sketch* previous = nullptr;
    uint64_t ticks = 0;
};

}  // namespace merge_test
