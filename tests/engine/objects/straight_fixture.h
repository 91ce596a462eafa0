// A current sketch with the real object kinds registered, for the tests of
// straight objects and path classes.
//
// Objects are built through the real constructor (GObj_Construct, linked,
// no undo) and computed.  Where the point kind has not registered its own
// procedures yet, the fixture stands in for it: a point kind whose class
// data is PointData, a free-point compute that keeps the point where it was
// put, and a point-on-path compute that places the point through its
// path's class (slot 2) from the parameter in its data thread.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "engine/commands/prefs.h"
#include "engine/core/construct.h"
#include "engine/core/constraint.h"
#include "engine/core/depend.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/intgeom.h"
#include "engine/core/kindtable.h"
#include "engine/core/rand.h"
#include "engine/core/sketch.h"
#include "engine/objects/classdata.h"
#include "engine/objects/objects.h"
#include "engine/objects/pathclass.h"
#include "engine/objects/straight.h"

namespace straight_test {

inline void StandInFreePoint(GObjRef obj, GObjRef const*, Bool) {
    const PointData* p = Point_Data(obj);
    const INT_Coord x = INT_RoundToCoord(p->x), y = INT_RoundToCoord(p->y);
    obj->geomBounds = {y, x, y, x};
}

inline void StandInPointOnPath(GObjRef obj, GObjRef const* parents, Bool) {
    const PathClassRow* row = Path_ClassRow(parents[0]);
    if (!row || !row->placePoint) {
        obj->geomExists = 0;
        return;
    }
    row->placePoint(parents[0], obj);
    StandInFreePoint(obj, parents, 0);
}

inline GObjListHandle List(std::initializer_list<GObjRef> items) {
    GObjListHandle list = 0;
    if (items.size() == 0) return 0;
    const auto n = static_cast<uint32_t>(items.size());
    if (!GObjList_New(n, n, &list)) return 0;
    GObjRef* slot = GObjList_Items(list);
    for (GObjRef item : items) *slot++ = item;
    return list;
}

inline GObjListHandle Numbers(std::initializer_list<double> values) {
    GObjListHandle list = 0;
    const auto n = static_cast<uint32_t>(values.size());
    if (n == 0 || !GObjList_New(n, n, &list)) return 0;
    GObjRef* slot = GObjList_Items(list);
    for (double v : values) std::memcpy(slot++, &v, sizeof v);
    return list;
}

inline RealPoint PointOf(GObjRef point) { return {Point_Data(point)->x, Point_Data(point)->y}; }

class StraightFixture : public ::testing::Test {
protected:
    void SetUp() override {
        GObj_ResetKindTable();
        Construct_ClearRelationProcs();
        ImageClass_ResetTable();
        Path_ResetTable();
        Objects_RegisterAll();
        if (GObj_KindRow(kKindPoint).instanceSize < sizeof(GObjectStruct) + sizeof(PointData)) {
            GObjKindRow point{};
            point.instanceSize = sizeof(GObjectStruct) + sizeof(PointData);
            GObj_RegisterKind(kKindPoint, point);
        }
        if (!Construct_GetComputeProc(kConstraintFree))
            Construct_RegisterRelationProcs(kConstraintFree, StandInFreePoint, nullptr);
        if (!Construct_GetComputeProc(kConstraintPointOnPath))
            Construct_RegisterRelationProcs(kConstraintPointOnPath, StandInPointOnPath, nullptr);
        savedTolerance = Prefs_App().selectionMagnetism;
        savedSeed = Rand_GetSeed();
        sketch = Sketch_New(0, nullptr);
        ASSERT_NE(sketch, nullptr);
        sketch->d.sketchRect = {0, 0, 400, 600};
        Sketch_SetCurrent(sketch, &previous);
    }

    void TearDown() override {
        Sketch_Dispose(sketch);
        Sketch_SetCurrent(previous, nullptr);
        Prefs_App().selectionMagnetism = savedTolerance;
        Rand_SetSeed(savedSeed);
        GObj_ResetKindTable();
        Construct_ClearRelationProcs();
        ImageClass_ResetTable();
        Path_ResetTable();
    }

    static GObjRef Construct(uint32_t relation, std::initializer_list<GObjRef> parents,
                             GObjListHandle dataThread = 0) {
        uint16_t status = 0;
        GObjRef obj = GObj_Construct(relation, nullptr, List(parents), dataThread, 1, 0, &status);
        if (obj) GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    static GObjRef FreePoint(double x, double y) {
        uint16_t status = 0;
        GObjRef obj = GObj_Construct(kConstraintFree, nullptr, 0, 0, 1, 0, &status);
        if (!obj) return nullptr;
        Point_Data(obj)->x = x;
        Point_Data(obj)->y = y;
        GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    // Drags a free point and updates everything that depends on it.
    static void Move(GObjRef point, double x, double y) {
        Point_Data(point)->x = x;
        Point_Data(point)->y = y;
        Depend_UpdateDescendants(point);
    }

    static GObjRef Straight(uint32_t relation, RealPoint a, RealPoint b) {
        return Construct(relation, {FreePoint(a.x, a.y), FreePoint(b.x, b.y)});
    }

    static GObjRef PointOnPath(GObjRef path, double t) { return Construct(kConstraintPointOnPath, {path}, Numbers({t})); }

    Sketch* sketch = nullptr;
    Sketch* previous = nullptr;
    uint16_t savedTolerance = 0;
    uint64_t savedSeed = 0;
};

}  // namespace straight_test
