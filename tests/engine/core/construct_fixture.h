// A current sketch with test-only kinds for the construction, undo and
// selection tests: a point kind whose class data is {x, y}, a straight kind
// whose bounds enclose its parents, a measurement kind, and a caption kind
// whose class data starts with its text style.  The kinds count how often
// their class data is disposed and their class arguments released.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "tests/support/sketch_support.h"

namespace construct_test {

using testing_support::CheckedList;
using testing_support::CheckedNumbers;

struct PointData {
    double x;
    double y;
};

struct CaptionData {
    MFS_Style style;
    int32_t extra;
};

// How a test kind's procedures were called.
struct KindCalls {
    int disposed = 0;   // class data disposed (kind word 10)
    int released = 0;   // class argument released: init (null, arg)
    int refusals = 0;   // init calls that answer false
};

inline KindCalls gCalls;

inline INT_Coord Round16(double v) { return static_cast<INT_Coord>(v < 0 ? v - 0.5 : v + 0.5); }

// The class argument of a point: its position, or a request to refuse.
struct PointArg {
    double x;
    double y;
    bool refuse = false;
};

inline Bool PointInit(GObjRef obj, void* classArg) {
    auto* arg = static_cast<PointArg*>(classArg);
    if (!obj) {
        if (arg) ++gCalls.released;
        return 1;
    }
    if (arg && arg->refuse) {
        ++gCalls.refusals;
        return 0;
    }
    PointData* data = GObj_ClassData<PointData>(obj);
    data->x = arg ? arg->x : 0.0;
    data->y = arg ? arg->y : 0.0;
    obj->geomExists = 1;
    obj->geomBounds = INT_Rect{Round16(data->y), Round16(data->x), Round16(data->y), Round16(data->x)};
    return 1;
}

inline Bool PlainInit(GObjRef obj, void* classArg) {
    if (!obj) {
        if (classArg) ++gCalls.released;
        return 1;
    }
    obj->geomExists = 1;
    return 1;
}

inline void CountDispose(GObjRef) { ++gCalls.disposed; }

inline uint32_t ColorCategoryTwo(GObjRef, uint32_t) { return 2; }

class ConstructFixture : public testing_support::SketchTest {
protected:
    void SetUp() override {
        gCalls = KindCalls{};
        SketchTest::SetUp();
    }

    // The test kinds, over the reset tables.
    void RegisterKinds() override {
        GObjKindRow point = testing_support::StandInKind(sizeof(PointData));
        point.initClassData = PointInit;
        point.disposeClassData = CountDispose;
        GObj_RegisterKind(kKindPoint, point);

        GObjKindRow straight{};
        straight.initClassData = PlainInit;
        straight.disposeClassData = CountDispose;
        straight.colorCategory = ColorCategoryTwo;
        GObj_RegisterKind(kKindStraight, straight);

        GObjKindRow measurement{};
        measurement.initClassData = PlainInit;
        measurement.disposeClassData = CountDispose;
        GObj_RegisterKind(kKindMeasurement, measurement);

        GObjKindRow caption = testing_support::StandInKind(sizeof(CaptionData));
        caption.initClassData = PlainInit;
        caption.disposeClassData = CountDispose;
        GObj_RegisterKind(kKindText, caption);
    }

    GObjRef Point(double x, double y, uint32_t hidden = 0) {
        PointArg arg{x, y};
        uint16_t status = 99;
        GObjRef p = GObj_ConstructWithDefaults(kConstraintFree, &arg, 0, 0, 1, 0, hidden, &status);
        EXPECT_EQ(status, kConstructStatusNew);
        return p;
    }

    GObjRef Make(uint32_t relation, std::initializer_list<GObjRef> parents, uint16_t* status,
                 uint32_t hidden = 0, GObjListHandle thread = 0, Bool recordUndo = 0) {
        return GObj_ConstructWithDefaults(relation, nullptr, CheckedList(parents), thread, 1, recordUndo, hidden,
                                          status);
    }

    int64_t CountLinked() const {
        int64_t n = 0;
        for (GObjRef obj = sketch->firstGObj; obj && obj != kNotListed; obj = obj->nextGObj) ++n;
        return n;
    }
};

}  // namespace construct_test
