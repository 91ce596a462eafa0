// Helpers of the circle and arc tests, over the fixture of the straight
// objects (real kinds registered).
//
// Objects whose parents the relation templates would refuse in a test
// (value parents, scratch images) are built by hand: allocated, given
// their parents and genus, linked and (unless asked not to) computed.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine/core/genus.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "tests/engine/objects/straight_fixture.h"

namespace circlearc_test {

// The shared helpers, as the straight tests have them.
using namespace testing_support;

inline double Dist(RealPoint a, RealPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// What a path's sample procedure emitted; every sample must exist.
struct Emitted {
    std::vector<double> t;
    std::vector<RealPoint> p;
};

inline void Collect(void* context, const double* t, const RealPoint* p, Bool exists) {
    auto* e = static_cast<Emitted*>(context);
    EXPECT_EQ(exists, 1);
    e->t.push_back(*t);
    e->p.push_back(*p);
}

class CircleArcFixture : public straight_test::StraightFixture {
protected:
    // Allocated, with parents and genus, its class data set up as its kind
    // sets it up, linked at the end and computed.
    static GObjRef BuildByHand(uint32_t kind, uint32_t relation, uint32_t genus, std::initializer_list<GObjRef> parents,
                               bool compute = true) {
        GObjRef obj = testing_support::NewRecord(kind, testing_support::Template(relation), genus, List(parents));
        if (!obj) return nullptr;
        const GObjKindRow& row = GObj_KindRow(kind);
        if (row.initClassData) row.initClassData(obj, nullptr);
        GObj_Link(obj, kNotListed);
        if (compute) GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    static GObjRef CircleThrough(RealPoint centre, RealPoint through) {
        return Construct(kConstraintCircleFromTwoPoints, {FreePoint(centre.x, centre.y), FreePoint(through.x, through.y)});
    }

    static GObjRef Arc3(RealPoint a, RealPoint b, RealPoint c) {
        return Construct(kConstraintArc3Points, {FreePoint(a.x, a.y), FreePoint(b.x, b.y), FreePoint(c.x, c.y)});
    }
};

}  // namespace circlearc_test
