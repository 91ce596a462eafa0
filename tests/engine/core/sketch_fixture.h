// A current sketch with test kinds and relations, for tests of the object
// model before the geometric kinds exist.
//
// SketchFixture registers three test constructions under their real
// numbers over the reset tables, creates a sketch with Sketch_New, makes it
// current, and on tear down disposes it and resets the tables again:
//
//   free point  kind 1, relation 0 (Free), genus 4      class data TestPoint
//   midpoint    kind 1, relation 1 (Midpoint), genus 11 the mean of its parents
//   segment     kind 2, relation 2 (Segment), genus 14  class data TestSegment
//
// A point's geomBounds is the one pixel it rounds to; a segment's encloses
// its two end points.  Objects are built the way the constructor builds
// them: GObj_Allocate, GObj_SetParents, GObj_Link (at the end of the list),
// GObj_Recompute.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/base/intgeom.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "tests/support/sketch_support.h"

namespace sketch_fixture {

struct TestPoint {
    double x, y;
};

struct TestSegment {
    TestPoint a, b;
};

inline TestPoint& PointOf(GObjRef obj) { return *GObj_ClassData<TestPoint>(obj); }
inline TestSegment& SegmentOf(GObjRef obj) { return *GObj_ClassData<TestSegment>(obj); }

inline INT_Rect BoundsOf(TestPoint a, TestPoint b) { return testing_support::BoxOf({a.x, a.y}, {b.x, b.y}); }

inline void ComputeFreePoint(GObjRef obj, GObjRef const*, Bool) {
    obj->geomBounds = BoundsOf(PointOf(obj), PointOf(obj));
}

inline void ComputeMidpoint(GObjRef obj, GObjRef const* parents, Bool) {
    const TestPoint a = PointOf(parents[0]), b = PointOf(parents[1]);
    PointOf(obj) = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    obj->geomBounds = BoundsOf(PointOf(obj), PointOf(obj));
}

inline void ComputeSegment(GObjRef obj, GObjRef const* parents, Bool) {
    SegmentOf(obj) = {PointOf(parents[0]), PointOf(parents[1])};
    obj->geomBounds = BoundsOf(SegmentOf(obj).a, SegmentOf(obj).b);
}

using testing_support::Template;

class SketchFixture : public testing_support::SketchTest {
protected:
    // The test kinds and relations, over the reset tables.
    void RegisterKinds() override {
        GObj_RegisterKind(kKindPoint, testing_support::StandInKind(sizeof(TestPoint)));
        GObj_RegisterKind(kKindStraight, testing_support::StandInKind(sizeof(TestSegment)));
        Construct_RegisterRelationProcs(kConstraintFree, &ComputeFreePoint, nullptr);
        Construct_RegisterRelationProcs(kConstraintMidpoint, &ComputeMidpoint, nullptr);
        Construct_RegisterRelationProcs(kConstraintSegment, &ComputeSegment, nullptr);
    }

    // Allocates, attaches the parents and sets the genus; not linked.
    static GObjRef NewObject(uint32_t kind, uint32_t relation, uint32_t genus,
                             std::initializer_list<GObjRef> parents = {}, uint32_t hidden = 0) {
        return testing_support::NewRecord(kind, Template(relation, hidden), genus, testing_support::List(parents));
    }

    // NewObject, linked at the end of the list and computed.
    static GObjRef Build(uint32_t kind, uint32_t relation, uint32_t genus, std::initializer_list<GObjRef> parents = {},
                         uint32_t hidden = 0) {
        GObjRef obj = NewObject(kind, relation, genus, parents, hidden);
        if (!obj) return nullptr;
        GObj_Link(obj, kNotListed);
        GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    static GObjRef FreePoint(double x, double y, uint32_t hidden = 0) {
        GObjRef obj = NewObject(kKindPoint, kConstraintFree, kGenusPoint, {}, hidden);
        if (!obj) return nullptr;
        PointOf(obj) = {x, y};
        GObj_Link(obj, kNotListed);
        GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    static GObjRef Segment(GObjRef a, GObjRef b) { return Build(kKindStraight, kConstraintSegment, kGenusSegment, {a, b}); }
    static GObjRef Midpoint(GObjRef a, GObjRef b) { return Build(kKindPoint, kConstraintMidpoint, kGenusMidpoint, {a, b}); }
};

}  // namespace sketch_fixture
