// The main of every test executable above the foundation: the Qt
// application on the offscreen platform, the "C" numeric locale, the
// foundation's platform procedures, the engine's memory manager, and the
// scripted responder's unanswered requests reported as test failures.
#include <clocale>
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "platform/os.h"
#include "platform/responder.h"
#include "tests/support/test_support.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    ScriptedResponder::SetUnansweredHandler(
        [](const std::string& what) { ADD_FAILURE() << "modal request without an answer: " << what; });
    OS_RegisterBaseProcs();
    Mem_Init(&testing_support::AbortOnEngineExit);
    int result = RUN_ALL_TESTS();
    Mem_ReleaseReserve();
    return result;
}
