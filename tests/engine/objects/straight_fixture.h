// A current sketch with the real object kinds registered, for the tests of
// straight objects and path classes.
//
// Objects are built through the real constructor (GObj_Construct, linked,
// no undo) and computed.  The selection tolerance and the random seed are
// given back as they were.
#pragma once

#include <gtest/gtest.h>

#include "engine/base/rand.h"
#include "engine/commands/prefs.h"
#include "engine/objects/straight.h"
#include "tests/support/sketch_support.h"

namespace straight_test {

using testing_support::At;
using testing_support::Drag;
using testing_support::ExpectPoint;
using testing_support::ExpectRect;
using testing_support::List;
using testing_support::Numbers;

class StraightFixture : public testing_support::RealKindsTest {
protected:
    void SetUp() override {
        savedTolerance = Prefs_App().selectionMagnetism;
        savedSeed = Rand_GetSeed();
        RealKindsTest::SetUp();
    }

    void TearDown() override {
        RealKindsTest::TearDown();
        Prefs_App().selectionMagnetism = savedTolerance;
        Rand_SetSeed(savedSeed);
    }

    uint16_t savedTolerance = 0;
    uint64_t savedSeed = 0;
};

}  // namespace straight_test
