// The idle timer's resume and suspend, its tick (edited states, idle tasks)
// and its guard against re-entry; the pasteboard poller feeding the enable
// rule of Paste.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>

#include "Corvantis/app/PasteboardContentsPoller.h"
#include "Corvantis/app/TNQIdler.h"
#include "Corvantis/documents/TNQDocument.h"
#include "Corvantis/documents/TNQDocumentController.h"
#include "Corvantis/windows/BookWindowController.h"
#include "engine/base/idletask.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/interact/clip.h"
#include "platform/os.h"
#include "platform/pasteboard.h"
#include "tests/Corvantis/app/app_fixture.h"

namespace {

TEST(Idler, ResumeAndSuspendCountResumptions) {
    TNQIdler idler;
    // The answer of suspend() is whether the idler is stopped afterwards, so it is true here
    // although nothing was running.
    EXPECT_TRUE(idler.suspend());  // a stopped idler stays stopped
    EXPECT_FALSE(idler.isRunning());
    idler.resume();
    EXPECT_TRUE(idler.isRunning());
    // Resumptions are counted: after two of them the first suspend() leaves one and answers false,
    // and the second reaches zero and stops the timer.
    idler.resume();
    EXPECT_FALSE(idler.suspend());  // one resumption still outstanding
    EXPECT_TRUE(idler.isRunning());
    EXPECT_TRUE(idler.suspend());
    EXPECT_FALSE(idler.isRunning());
    EXPECT_EQ(idler.suspendCount(), 0);
    // The count doesn't go below zero. If this suspension were kept as a debt, the single resume()
    // that follows would only cancel it and the idler would stay stopped.
    idler.suspend();  // an extra suspension is forgotten
    idler.resume();
    EXPECT_TRUE(idler.isRunning());
    EXPECT_TRUE(idler.suspend());
}

TEST(Idler, TicksRunFromTheEventLoop) {
    TNQIdler idler;
    idler.resume();
    // The clock limits the wait to 5 seconds, so a timer that never fires makes the test fail
    // instead of hanging it.
    QElapsedTimer clock;
    clock.start();
    while (idler.ticksRun() < 3 && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_GE(idler.ticksRun(), 3u);
    idler.suspend();
}

TEST(Idler, ATickNeverRunsInsideAnother) {
    TNQIdler idler;
    // The observer is passed as a plain function pointer, so its lambda can't capture the idler. A
    // static pointer is reachable without a capture.
    static TNQIdler* current;
    current = &idler;
    // The observer runs during a tick and asks for another one. The outer tick counts as run and
    // the inner one as refused, which gives one of each.
    idler.setTickObserver([](void*) { current->tick(); }, nullptr);
    idler.tick();
    EXPECT_EQ(idler.ticksRun(), 1u);
    EXPECT_EQ(idler.ticksRefused(), 1u);
}

TEST(Idler, NoTickWhileTheEngineWaitsForEvents) {
    TNQIdler idler;
    idler.resume();
    const uint64_t before = idler.ticksRun();
    OS_WaitTicks(12);  // a nested event loop of 0.2 s, in which the timer fires
    // The timer did fire during the wait, as the refused count below shows, but those ticks must
    // not have counted as run.
    EXPECT_EQ(idler.ticksRun(), before);
    EXPECT_GE(idler.ticksRefused(), 1u);
    idler.suspend();
}

TEST(Idler, ATickRunsTheHeadIdleTask) {
    static int runs;
    // The counter is static so that the captureless task can reach it, and it is therefore set
    // back before use in case the test runs more than once in a process.
    runs = 0;
    // Returning 1 takes the task off the list, which is why the second tick below leaves the count
    // at 1.
    ASSERT_TRUE(IdleTask_Add([](void*, Bool) -> Bool {
        ++runs;
        return 1;  // done
    }, nullptr));
    TNQIdler idler;
    idler.tick();
    EXPECT_EQ(runs, 1);
    idler.tick();
    EXPECT_EQ(runs, 1);
}

TEST(Idler, ABookChangedByTheEngineShowsEditedWithinATick) {
    TNQDocumentController controller;
    TNQDocument* document = controller.openUntitledDocumentAndDisplay(false);
    ASSERT_NE(document, nullptr);
    BookWindowController* window = document->windowControllers().front();
    EXPECT_FALSE(window->isWindowModified());
    // The change goes straight to the engine's book, past the window and the document. The tick
    // has to carry it to both, and likewise the saved state further down.
    Book_SetModified(document->book(), 1);
    TNQIdler idler;
    idler.tick();
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(document->isDocumentEdited());
    Book_MarkSaved(document->book());
    idler.tick();
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(document->isDocumentEdited());
}

bool PasteEnabled(uint32_t* title) {
    // The update procedure wants places for all its results. Only the title is handed on to the
    // caller, and the other three are dropped.
    uint32_t format = 0, slot = 0;
    uint64_t argument = 0;
    return UIC_Paste_updateProc(0, 0, title, &format, &slot, &argument);
}

TEST(PasteboardPoller, TellsTheEngineWhatThePasteboardHolds) {
    TNQDocumentController controller;
    TNQDocument* document = controller.openUntitledDocumentAndDisplay(false);
    ASSERT_NE(document, nullptr);
    Sketch* page = Book_GetActivePage(document->book());
    {
        // The page is current while it is brought to the front, and the guard ends with the block.
        // The block near the end of the test does the same with no sketch, before the document
        // closes.
        SketchCurrentGuard current(page);
        Sketch_ActivateFront();
    }
    // Both the platform's pasteboard and Qt's clipboard are emptied, so that content left from
    // earlier can't enable Paste in the first check.
    OS_Pasteboard_Clear();
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear();
    PasteboardContentsPoller poller;
    poller.notifyCorvantisOfCurrentPasteboardContents();
    uint32_t title = 0;
    EXPECT_FALSE(PasteEnabled(&title));

    const char sketch[] = "TNQ5 data";
    // The size includes the terminating zero, 10 bytes in all, whereas the formula text below is
    // put as 1 byte without one.
    ASSERT_TRUE(OS_Pasteboard_PutData(kOSPasteboardSketchData, sketch, sizeof sketch));
    // Polls are compared with this starting value: one more after the pasteboard changed, and
    // still only one more after a second look with no change.
    const uint64_t polls = poller.polls();
    poller.pollClipboardChanges();  // the change count moved
    EXPECT_EQ(poller.polls(), polls + 1);
    EXPECT_EQ(poller.lastFlags()[0], 1);
    EXPECT_TRUE(PasteEnabled(&title));
    EXPECT_EQ(title, 219u);  // "Paste"
    poller.pollClipboardChanges();  // nothing new: no poll
    EXPECT_EQ(poller.polls(), polls + 1);

    // The sketch data has to go first, or flag 0 would still be set when the formula text arrives
    // and Paste would stay enabled.
    OS_Pasteboard_Clear();
    const char formula[] = "x";
    ASSERT_TRUE(OS_Pasteboard_PutData(kOSPasteboardFormulaText, formula, 1));
    poller.pollClipboardChanges();
    EXPECT_EQ(poller.lastFlags()[0], 0);
    EXPECT_EQ(poller.lastFlags()[3], 1);
    EXPECT_EQ(poller.lastFlags()[2], 0);
    EXPECT_FALSE(PasteEnabled(&title));  // formula text pastes only into a text being edited

    OS_Pasteboard_Clear();
    poller.pollClipboardChanges();
    {
        SketchCurrentGuard current(nullptr);
        Sketch_ActivateFront();
    }
    document->close();
}

}  // namespace
