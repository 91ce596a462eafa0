// Helpers of the circle and arc tests, over the fixture of the straight
// objects (real kinds registered, stand-ins for the point kind where it
// has not registered its own).
//
// Objects whose parents the relation templates would refuse in a test
// (value parents, scratch images) are built by hand: allocated, given
// their parents and genus, linked and (unless asked not to) computed.
#pragma once

#include <cmath>
#include <initializer_list>

#include "engine/core/genus.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "tests/engine/objects/straight_fixture.h"

namespace circlearc_test {

using straight_test::List;
using straight_test::Numbers;
using straight_test::PointOf;

inline double Dist(RealPoint a, RealPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

class CircleArcFixture : public straight_test::StraightFixture {
protected:
    // Allocated, with parents and genus, linked at the end and computed.
    static GObjRef BuildByHand(uint32_t kind, uint32_t relation, uint32_t genus, std::initializer_list<GObjRef> parents,
                               bool compute = true) {
        GObjPersistent_InternalStruct t{};
        t.relation = relation;
        t.alpha = 1.0f;
        t.layerOrder = kLayerOrderUnassigned;
        GObjRef obj = GObj_Allocate(kind, &t);
        if (!obj) return nullptr;
        if (parents.size() && !GObj_SetParents(obj, List(parents))) {
            GObj_Dispose(obj, 0, 1);
            return nullptr;
        }
        obj->d.genus = genus;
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
