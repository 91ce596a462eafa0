// The engine's kinds with test-only value objects, for the tests of
// transformations, markers and captions:
//
//   value object   kind 7, relation 0 (free), of a chosen genus; its value
//                  is kept by the test and read through the points' value
//                  reader, valid while it is finite
//
// and the words of stored parameter records (a unit is an integer word).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>

#include "engine/base/units.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/objects/classdata.h"
#include "engine/objects/point.h"
#include "engine/objects/xform.h"
#include "tests/support/sketch_support.h"

namespace xform_test {

using testing_support::At;
using testing_support::List;

struct TestValue {
    double value;
};

inline TestValue* ValueData(GObjRef obj) { return GObj_ClassData<TestValue>(obj); }

inline Bool ReadTestValue(GObjRef obj, double* out) {
    if (obj->d.kind != kKindMeasurement) return 0;
    *out = ValueData(obj)->value;
    return 1;
}

// A word holding the integer unit.
inline double UnitWord(uint32_t unit) {
    const uint64_t bits = unit;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline uint64_t Bits(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

class XformFixture : public testing_support::RealKindsTest {
protected:
    void RegisterKinds() override {
        RealKindsTest::RegisterKinds();
        GObj_RegisterKind(kKindMeasurement, testing_support::StandInKind(sizeof(TestValue)));
        Point_SetValueReader(ReadTestValue);
    }

    void SetUp() override {
        RealKindsTest::SetUp();
        sketch->d.pref.units.angleUnit = kUnitsDegrees;
        sketch->d.pref.units.lengthUnit = kUnitsPixels;
    }

    // A value object of the genus holding v.
    static GObjRef Value(uint32_t genus, double v) {
        GObjRef obj = testing_support::Bare(kKindMeasurement, kConstraintFree, genus);
        if (obj) ValueData(obj)->value = v;
        return obj;
    }

    static void SetValue(GObjRef obj, double v) {
        ValueData(obj)->value = v;
        Depend_UpdateDescendants(obj);
    }

    // A data thread of the words (reals, or units through UnitWord).
    static GObjListHandle Thread(std::initializer_list<double> words) { return testing_support::Numbers(words); }

    static RealPoint Location(GObjRef point) { return At(point); }
};

}  // namespace xform_test
