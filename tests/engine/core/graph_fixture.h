// A sketch with small object graphs for the dependency, creation and
// analysis tests.
//
// Objects are built directly (allocated, given parents, linked), with the
// kind and genus of their relation's row unless the test names them.  Every
// relation a test uses gets one compute procedure: the class data is a
// point {x, y}; an object with parents takes the mean of its parents'
// points; the bounds are a small square around the point.  Each compute is
// logged, so a test can see what was recomputed and in which order.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/sketch.h"
#include "tests/support/sketch_support.h"

namespace graph_fixture {

struct TestPoint {
    double x;
    double y;
};

inline std::vector<GObjRef>& ComputeLog() {
    static std::vector<GObjRef> log;
    return log;
}

inline void TestCompute(GObjRef obj, GObjRef const* parents, Bool) {
    ComputeLog().push_back(obj);
    auto* point = GObj_ClassData<TestPoint>(obj);
    uint32_t count = GObjList_Count(obj->parents);
    if (count > 0 && parents != nullptr) {
        double x = 0.0;
        double y = 0.0;
        for (uint32_t i = 0; i < count; ++i) {
            x += GObj_ClassData<TestPoint>(parents[i])->x;
            y += GObj_ClassData<TestPoint>(parents[i])->y;
        }
        point->x = x / count;
        point->y = y / count;
    }
    auto px = static_cast<INT_Coord>(point->x);
    auto py = static_cast<INT_Coord>(point->y);
    obj->geomBounds = {static_cast<INT_Coord>(py - 1), static_cast<INT_Coord>(px - 1), static_cast<INT_Coord>(py + 1),
                       static_cast<INT_Coord>(px + 1)};
}

class GraphTest : public testing_support::SketchTest {
protected:
    // Every kind with a point for class data, every relation computed by
    // TestCompute.
    void RegisterKinds() override {
        const GObjKindRow row = testing_support::StandInKind(sizeof(TestPoint));
        for (uint32_t kind = 0; kind < kKindCount; ++kind) GObj_RegisterKind(kind, row);
        for (uint32_t relation = 0; relation < kConstraintCount; ++relation)
            Construct_RegisterRelationProcs(relation, TestCompute, nullptr);
    }

    void SetUp() override {
        SketchTest::SetUp();
        ComputeLog().clear();
    }

    void TearDown() override {
        SketchTest::TearDown();
        ComputeLog().clear();
    }

    // An object of the relation, linked at the end of the sketch list.
    // kind and genus 0 take the relation row's (an image takes its first
    // parent's kind and genus).
    GObjRef Make(uint32_t relation, std::initializer_list<GObjRef> parents, double x = 0.0, double y = 0.0,
                 uint32_t kind = 0, uint32_t genus = 0) {
        const ConstraintTypeRow& row = Construct_Row(relation);
        GObjRef first = parents.size() > 0 ? *parents.begin() : nullptr;
        if (kind == 0) kind = row.resultKind == kKindOfImage && first != nullptr ? first->d.kind : row.resultKind;
        if (genus == 0) genus = row.resultGenus >= kGenusCount && first != nullptr ? first->d.genus : row.resultGenus;
        GObjPersistent_InternalStruct templ = testing_support::Template(relation);
        templ.render.line.width = 1;
        templ.render.line.stroke = 1;
        GObjRef obj = testing_support::NewRecord(kind, templ, genus, testing_support::CheckedList(parents));
        EXPECT_NE(obj, nullptr);
        *GObj_ClassData<TestPoint>(obj) = {x, y};
        GObj_Link(obj, kNotListed);
        GObj_Recompute(obj, nullptr, 1);
        ComputeLog().clear();
        return obj;
    }

    GObjRef Free(double x = 0.0, double y = 0.0) { return Make(kConstraintFree, {}, x, y); }

    // The objects of a nextArg chain.
    static std::vector<GObjRef> ChainOf(GObjRef first) {
        std::vector<GObjRef> out;
        for (GObjRef obj = first; obj != nullptr && out.size() < 1000000; obj = obj->nextArg) out.push_back(obj);
        return out;
    }

    int64_t ObjectCount() const {
        int64_t n = 0;
        for (GObjRef obj = sketch->firstGObj; obj != nullptr; obj = obj->nextGObj) ++n;
        return n;
    }
};

}  // namespace graph_fixture
