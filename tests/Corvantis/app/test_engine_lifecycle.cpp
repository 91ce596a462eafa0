// The engine starts in its 19 steps and a failed step undoes exactly what
// the steps before it did; the shutdown runs its 12 steps in order.
#include <QApplication>
#include <QWidget>

#include "engine/base/color.h"
#include "engine/objects/picture.h"
#include "tests/Corvantis/app/app_fixture.h"

using app_testing::LifecycleProbe;
using app_testing::StepRecorder;

namespace {

// The probe is tied to the recorder before the engine starts, so the notes of all 19 steps are in
// the recorder when the test compares them.
TEST(EngineLifecycle, StartsInItsNineteenStepsAndShutsDownInTwelve) {
    StepRecorder recorder;
    LifecycleProbe probe(&recorder);
    ASSERT_TRUE(OS_StartEngine());
    const std::vector<std::string> start = recorder.With("start ");
    // The count is asserted apart from the loop below, which looks only at the notes that exist
    // and would pass over a missing last step.
    ASSERT_EQ(start.size(), 19u);
    // Only the number of a note is compared. The search for a space begins at index 6, just past
    // "start ", so for i = 11 a note beginning "start 12 " is cut at index 8 and must equal "start
    // 12".
    for (size_t i = 0; i < start.size(); ++i)
        EXPECT_EQ(start[i].substr(0, start[i].find(' ', 6)), "start " + std::to_string(i + 1)) << start[i];
    EXPECT_TRUE(recorder.With("undo ").empty());
    EXPECT_EQ(EngineLifecycle_PlatformID(), 2);
    EXPECT_NE(Picture_GetStore(), nullptr);
    EXPECT_NE(Color_GetCurrentPalette(), nullptr);
    EXPECT_FALSE(OS_GetQuitRequest(nullptr, nullptr));

    OS_RequestQuit(1, 1);  // the preferences are saved only when the request asks for it
    OS_ShutdownEngine();
    const std::vector<std::string> expected = {
        "shutdown 1 OS_ShutdownResourceConfig", "shutdown 2 Prefs_Save",
        "shutdown 3 IdleTask_FlushAll",          "shutdown 4 RecentNames_RemoveAllListeners",
        "shutdown 5 OS_DisposeUIImages",         "shutdown 6 SharedStore_Dispose",
        "shutdown 7 UIC_DisposeEntries",         "shutdown 8 Stream_Shutdown",
        "shutdown 9 Status_Dispose",             "shutdown 10 Color_SetCurrentPalette",
        "shutdown 11 Listener_RemoveAll",        "shutdown 12 Mem_ReleaseReserve",
    };
    // Comparing whole vectors checks the order, the names and the absence of extra steps at once.
    // Step 2 is in the list because the request above passed 1 first.
    EXPECT_EQ(recorder.With("shutdown "), expected);
    EXPECT_EQ(Picture_GetStore(), nullptr);
    EXPECT_EQ(Color_GetCurrentPalette(), nullptr);
}

TEST(EngineLifecycle, PreferencesAreNotSavedWithoutTheRequest) {
    StepRecorder recorder;
    LifecycleProbe probe(&recorder);
    ASSERT_TRUE(OS_StartEngine());
    // The first argument is the only difference from the request in the test above. With 0 there,
    // Prefs_Save is skipped and the other 11 of the 12 steps still run.
    OS_RequestQuit(0, 1);
    OS_ShutdownEngine();
    EXPECT_FALSE(recorder.Has("shutdown 2 Prefs_Save"));
    EXPECT_EQ(recorder.With("shutdown ").size(), 11u);
}

TEST(EngineLifecycle, AFailedStepUndoesExactlyWhatWasDone) {
    const std::string store = "undo SharedStore_Dispose", status = "undo Status_Dispose",
                      palette = "undo Color_SetCurrentPalette", entries = "undo UIC_DisposeEntries",
                      streams = "undo Stream_Shutdown", reserve = "undo Mem_ReleaseReserve";
    // One failure to try: the number of the start step that is made to fail, counted from 1, and
    // the undo notes expected then, in order. The undo order is fixed rather than the reverse of
    // the start: entries is due from a failure at step 2 and reserve only from step 3, yet entries
    // is undone first. Failures at 17 and 19 expect the same list.
    struct Case {
        int step;
        std::vector<std::string> undo;
    } const cases[] = {
        {2, {entries}},
        {3, {entries, reserve}},
        {6, {entries, streams, reserve}},
        {12, {palette, entries, streams, reserve}},
        {17, {store, status, palette, entries, streams, reserve}},
        {19, {store, status, palette, entries, streams, reserve}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        StepRecorder recorder;
        // The failing step has to be set before the engine starts. Recorder and probe are new in
        // each round, so the notes of one case can't mix with those of the next.
        recorder.failAt = c.step;
        {
            LifecycleProbe probe(&recorder);
            EXPECT_FALSE(OS_StartEngine());
        }
        EXPECT_EQ(recorder.With("undo "), c.undo);
        // No step after the failed one ran.
        const std::vector<std::string> start = recorder.With("start ");
        // Calling back() on an empty vector is undefined, so an empty list has to end the test
        // here.
        ASSERT_FALSE(start.empty());
        // The failed step leaves its own start note, so with step 3 the last note must begin
        // "start 3".
        EXPECT_EQ(start.back().substr(0, start.back().find(' ', 6)), "start " + std::to_string(c.step));
        EXPECT_EQ(Color_GetCurrentPalette(), nullptr);
        EXPECT_EQ(Picture_GetStore(), nullptr);
    }
}

TEST(EngineLifecycle, ABuildTagMismatchEndsTheLaunchBeforeAnyWindow) {
    StepRecorder recorder;
    // The mismatch is brought about by making start step 6 fail. The real version check is called
    // directly at the end of the test, where it must pass.
    recorder.failAt = 6;
    LifecycleProbe probe(&recorder);
    {
        AppDelegate delegate;
        // Without this hook no launch note would reach the recorder, and the check below that the
        // menu bar step is absent would pass whatever the launch did.
        delegate.setStepNote(&StepRecorder::Note, &recorder);
        EXPECT_FALSE(delegate.applicationWillFinishLaunching({}));
        EXPECT_FALSE(delegate.engineStarted());
    }
    // Qt lists hidden top-level widgets too, so the test asks that none is visible rather than
    // that the list is empty.
    for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
    EXPECT_FALSE(recorder.Has("launch 3 menu bar"));
    EXPECT_TRUE(OS_CheckStringResourceVersion());  // the real list carries the build tag
}

}  // namespace
