// The main of the foundation's tests: no Qt and no platform, only the "C"
// numeric locale and the memory manager, so that engine/base is seen to
// stand on its own.
#include <clocale>

#include <gtest/gtest.h>

#include "engine/base/mem.h"
#include "tests/support/test_support.h"

int main(int argc, char** argv) {
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    Mem_Init(&testing_support::AbortOnEngineExit);
    int result = RUN_ALL_TESTS();
    Mem_ReleaseReserve();
    return result;
}
