/*
 * Exercises the platform's clock, document names, alerts and string list, then the engine's base
 * code running on top of them. The tests steer the platform through process-wide replacements: a
 * tick source, shell hooks, an unanswered-request handler and a ScriptedResponder that answers
 * modal requests. These outlive a test body unless removed, so tests restore them by hand, by
 * scope or in the fixture's TearDown. The fixture registers the base procs first, since names,
 * jobs and palettes reach the platform through them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/job.h"
#include "engine/base/name.h"
#include "engine/base/strres.h"
#include "engine/base/threadpool.h"
#include "platform/hooks.h"
#include "platform/os.h"
#include "platform/responder.h"
#include "tests/support/test_support.h"

using testing_support::U;
using testing_support::Utf8;

namespace {

// The refcon is the address of the test's own counter, so a test moves time by assigning to that
// variable.
uint64_t FakeClock(void* refcon) { return *static_cast<uint64_t*>(refcon); }

TEST(OsTicks, DeadlinesFollowTheClock) {
    uint64_t now = 1000;
    OS_SetTickSource(&FakeClock, &now);
    uint64_t deadline = 0;
    OS_SetTickDeadline(&deadline, 30);
    EXPECT_EQ(deadline, 1030u);
    EXPECT_FALSE(OS_TickDeadlinePassed(deadline));
    now = 1029;
    // The boundary is inclusive: with the deadline at 1000 + 30 = 1030, tick 1029 is still early
    // and tick 1030 has passed.
    EXPECT_FALSE(OS_TickDeadlinePassed(deadline));
    now = 1030;
    EXPECT_TRUE(OS_TickDeadlinePassed(deadline));
    // A delay of 0 stores 0 itself, not the current tick 1030.
    OS_SetTickDeadline(&deadline, 0);  // the deadline 0 has always passed
    EXPECT_EQ(deadline, 0u);
    EXPECT_TRUE(OS_TickDeadlinePassed(deadline));
    // The source points at the local now, so it has to be removed before that variable goes out of
    // scope.
    OS_SetTickSource(nullptr, nullptr);
}

TEST(OsTicks, RealClockIsMonotonic) {
    uint64_t a = OS_TickCount();
    uint64_t b = OS_TickCount();
    // Equality is allowed because both reads can fall within the same tick.
    EXPECT_LE(a, b);
}

TEST(OsMachine, ProcessorCountIsPositive) { EXPECT_GE(OS_ProcessorCount(), 1); }

TEST(OsDocuments, NameCheckGoesThroughTheShellHook) {
    EXPECT_TRUE(OS_IsDocumentNameUnused(U("Untitled 1").c_str()));
    OS_ShellHooks().isDocumentNameUnused = [](const UniChar* name) {
        return std::u16string(name) != u"Taken";
    };
    EXPECT_FALSE(OS_IsDocumentNameUnused(u"Taken"));
    EXPECT_TRUE(OS_IsDocumentNameUnused(u"Free"));
    OS_ResetShellHooks();
    EXPECT_TRUE(OS_IsDocumentNameUnused(u"Taken"));
}

TEST(OsAlerts, WithoutResponderTheShellHookRunsTheAlert) {
    // The hook lambda captures nothing, so what it records lives in statics; calls is zeroed by
    // hand because a static keeps its value when the test is repeated.
    static OSGeneralMessage seen;
    static int calls;
    calls = 0;
    OS_ShellHooks().runGeneralMessage = [](const OSGeneralMessage& alert) {
        seen = alert;
        ++calls;
        return true;
    };
    EXPECT_TRUE(OS_MessageDialog(u"message", u"title", kButtonsYesNo, 0, 0));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.buttonSet, kButtonsYesNo);
    EXPECT_EQ(seen.helpState, 0u);
    OS_ResetShellHooks();
}

TEST(OsAlerts, ResponderAnswersInOrderAndRecords) {
    ScriptedResponder responder;
    responder.QueueAlertAnswer(true);
    responder.QueueAlertAnswer(false);
    // This call takes the title before the message, unlike OS_MessageDialog. Its fourth argument,
    // 61, comes back as the help state, and the alert has the OK button set.
    EXPECT_TRUE(OS_ErrorMessageDialog(u"T1", u"M1", 39, 61, 1, 1));
    EXPECT_FALSE(OS_MessageDialog(u"M2", u"T2", kButtonsOKCancel, 0, 0));
    ASSERT_EQ(responder.Alerts().size(), 2u);
    EXPECT_EQ(responder.Alerts()[0].title, u"T1");
    EXPECT_EQ(responder.Alerts()[0].message, u"M1");
    EXPECT_EQ(responder.Alerts()[0].buttonSet, kButtonsOK);
    EXPECT_EQ(responder.Alerts()[0].helpState, 61u);
    EXPECT_EQ(responder.Alerts()[1].buttonSet, kButtonsOKCancel);
    EXPECT_EQ(responder.Alerts()[1].buttons.size(), 2u);
    EXPECT_EQ(responder.PendingAnswers(), 0u);
}

TEST(OsAlerts, UnansweredRequestIsReportedAndAnsweredSecondary) {
    std::string reported;
    // The handler holds a reference to the local string, so it must be replaced before the test
    // returns.
    ScriptedResponder::SetUnansweredHandler([&](const std::string& what) { reported = what; });
    {
        ScriptedResponder responder;
        EXPECT_FALSE(OS_MessageDialog(u"Really?", u"Question", kButtonsYesNo, 0, 0));
        EXPECT_EQ(responder.Alerts().size(), 1u);
    }
    EXPECT_NE(reported.find("Really?"), std::string::npos);
    // From here on an unanswered modal request fails the running test instead of passing
    // unnoticed.
    ScriptedResponder::SetUnansweredHandler(
        [](const std::string& what) { ADD_FAILURE() << "modal request without an answer: " << what; });
}

TEST(OsAlerts, NestedRespondersRestoreTheOuterOne) {
    ScriptedResponder outer;
    {
        ScriptedResponder inner;
        EXPECT_EQ(ScriptedResponder::Active(), &inner);
    }
    EXPECT_EQ(ScriptedResponder::Active(), &outer);
}

TEST(OsStrings, BuildTagMatchesTheStringLists) {
    EXPECT_TRUE(OS_CheckStringResourceVersion());
    EXPECT_STREQ(StrRes_GetText(26, 4), kStrResBuildTag);
}

// engine/base reaches the platform only through what OS_RegisterBaseProcs
// gives it (the test main calls it, as the engine's start does).
class OsBaseProcsTest : public ::testing::Test {
protected:
    void SetUp() override { OS_RegisterBaseProcs(); }
    // The shell hooks go first: clearing the palette calls the rebuild hook, which would otherwise
    // still be the test's own lambda.
    void TearDown() override {
        OS_ResetShellHooks();
        OS_SetTickSource(nullptr, nullptr);
        Color_SetCurrentPalette(nullptr);
        ThreadPool_Shutdown();
        Job_ResetAll();
    }
};

TEST_F(OsBaseProcsTest, NamesAskTheShellWhichAreTaken) {
    const uint32_t counter = Name_GetUntitledCounter();
    // From 0 the first candidate is "Untitled 1"; the hook calls it taken, so the search moves on
    // to 2. The counter is global, hence the save and restore.
    Name_SetUntitledCounter(0);
    OS_ShellHooks().isDocumentNameUnused = [](const UniChar* name) {
        return std::u16string(name) != u"Untitled 1";
    };
    UniChar name[32];
    Name_MakeUntitled(name, 32);
    EXPECT_EQ(Utf8(name), "Untitled 2");
    Name_SetUntitledCounter(counter);
}

TEST_F(OsBaseProcsTest, JobsRunOnThePlatformTicks) {
    static uint64_t now;
    now = 500;
    OS_SetTickSource([](void*) { return now; }, nullptr);
    static int runs;
    runs = 0;
    JobStruct job{};
    // With 3 and 3 the job first runs three ticks after the start, at 503, and again three ticks
    // later, at 506.
    Job_Start(&job, [](JobStruct*, Bool) -> Bool { ++runs; return 1; }, 3, 3);
    const int expected[] = {0, 0, 0, 1, 1, 1, 2};  // passes at ticks 500 .. 506
    for (int step : expected) {
        Job_RunOnePass();
        EXPECT_EQ(runs, step) << "tick " << now;
        ++now;
    }
    // The job is a local, so it is stopped before its storage goes away.
    Job_Stop(&job);
}

TEST_F(OsBaseProcsTest, InstalledPalettesRebuildTheColourMenus) {
    static std::vector<const ColorPalette*> rebuilt;
    rebuilt.clear();
    OS_ShellHooks().rebuildColorMenus = [](const ColorPalette* palette) { rebuilt.push_back(palette); };
    ColorPalette* palette = Color_NewDefaultPalette();
    ASSERT_NE(palette, nullptr);
    Color_SetCurrentPalette(palette);
    Color_SetCurrentPalette(nullptr);
    // Clearing the palette notifies the shell as well, with null, after the call for the installed
    // one.
    EXPECT_EQ(rebuilt, (std::vector<const ColorPalette*>{palette, nullptr}));
}

TEST_F(OsBaseProcsTest, ThePoolHasAWorkerPerProcessor) {
    // Shutting down first drops workers left by earlier tests, so the count below belongs to the
    // pool this batch uses.
    ThreadPool_Shutdown();
    ThreadPoolBatch batch;
    ThreadPool_BeginBatch(2, sizeof(int), &batch);
    ThreadPool_EndBatch(&batch);
    const int32_t processors = OS_ProcessorCount();
    EXPECT_EQ(ThreadPool_WorkerCount(), processors < kThreadPoolMaxWorkers ? processors : kThreadPoolMaxWorkers);
}

}  // namespace
