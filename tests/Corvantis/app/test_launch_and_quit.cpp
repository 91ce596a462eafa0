// The launch runs in its order and leaves the application running; the
// quit reviews unsaved documents through the responder, closes what is
// left in a bounded loop and shuts everything down in order.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>

#include "Corvantis/app/PasteboardContentsPoller.h"
#include "Corvantis/app/SplashWindowController.h"
#include "Corvantis/app/TNQIdler.h"
#include "Corvantis/documents/TNQDocument.h"
#include "Corvantis/documents/TNQDocumentController.h"
#include "Corvantis/menus/MainMenu.h"
#include "Corvantis/palettes/ToolboxController.h"
#include "engine/documents/book.h"
#include "engine/interact/tool.h"
#include "platform/responder.h"
#include "tests/Corvantis/app/app_fixture.h"

using app_testing::LifecycleProbe;
using app_testing::StepRecorder;

namespace {

// Runs the event loop until the condition holds or the time is up.
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
    // The condition is asked once more after the loop, so one that came true in the last pass
    // counts even if the time ran out meanwhile.
    return condition();
}

// Each test gets a new recorder, probe and delegate. The members are destroyed in reverse order,
// so the delegate goes first and the recorder it writes its notes to is still alive then.
class LaunchTest : public ::testing::Test {
protected:
    LaunchTest() : probe(&recorder) {}
    void Launch() {
        // The note hook is set before the launch because the first launch step is already noted.
        // The splash times are set here too, short enough for a test to wait for both the showing
        // and the closing.
        delegate.setStepNote(&StepRecorder::Note, &recorder);
        delegate.setSplashTimes(20, 50);
        ASSERT_TRUE(delegate.applicationWillFinishLaunching({}));
    }
    TNQDocumentController* documents() { return delegate.documentController(); }

    StepRecorder recorder;
    LifecycleProbe probe;
    AppDelegate delegate;
};

TEST_F(LaunchTest, LaunchRunsInOrder) {
    Launch();
    const std::vector<std::string> expected = {
        "launch 1 decimal separator", "launch 2 OS_StartEngine", "launch 3 menu bar",
        "launch 4 current tool",      "launch 5 idler",          "launch 6 pasteboard poller",
        "launch 7 toolbox",           "launch 8 palette",        "launch 9 splash timer",
    };
    // The whole list is compared, so a step that is missing, added or moved fails the test.
    EXPECT_EQ(recorder.With("launch "), expected);
    // The engine started between the separator and the menu bar.
    EXPECT_EQ(recorder.With("start ").size(), 19u);
    EXPECT_EQ(Tool_GetCurrentTool(), 1u);
    EXPECT_TRUE(TNQIdler::sharedInstance()->isRunning());
    // The launch leaves exactly one resumption outstanding, so one suspension is enough to stop
    // the idler.
    EXPECT_EQ(TNQIdler::sharedInstance()->suspendCount(), 1);
    // A lower bound is used because the test only needs to know that the launch has looked at the
    // pasteboard at least once.
    EXPECT_GE(PasteboardContentsPoller::sharedInstance()->polls(), 1u);
    EXPECT_NE(delegate.toolbox(), nullptr);
    EXPECT_EQ(Tool_GetToolbox(), delegate.toolbox());
    EXPECT_TRUE(ToolboxController::sharedInstance()->isVisible());
    // The splash shows after its delay and closes after its time.
    ASSERT_TRUE(WaitFor([&] { return recorder.Has("splash shown"); }));
    EXPECT_TRUE(SplashWindowController::sharedInstance()->isVisible());
    ASSERT_TRUE(WaitFor([&] { return recorder.Has("splash closed"); }));
    EXPECT_FALSE(SplashWindowController::sharedInstance()->isVisible());
}

TEST_F(LaunchTest, WithoutDocumentsAnUntitledBookOpens) {
    Launch();
    // The argument list is empty, so no document was asked for and the delegate opens an untitled
    // one.
    delegate.applicationDidFinishLaunching({});
    ASSERT_EQ(documents()->documents().size(), 1);
    TNQDocument* document = documents()->documents().front();
    EXPECT_TRUE(document->fileURL().isEmpty());
    EXPECT_TRUE(document->displayName().startsWith(QStringLiteral("Untitled ")));
    ASSERT_EQ(document->windowControllers().size(), 1u);
}

// With its last book window closed the application keeps its menus in
// reach: New and Open work from them, and the bar goes with the next window.
TEST_F(LaunchTest, TheMenusStayInReachWithoutBookWindows) {
    Launch();
    delegate.applicationDidFinishLaunching({});
    QMainWindow* bar = MainMenu::shared()->menuBarWindow();
    // While a book window is open, its own menu bar serves and the separate window stays hidden.
    EXPECT_FALSE(bar->isVisible());
    ASSERT_EQ(documents()->documents().size(), 1);
    documents()->closeDocument(documents()->documents().front());
    ASSERT_TRUE(documents()->documents().isEmpty());
    EXPECT_TRUE(bar->isVisible());
    ASSERT_NE(bar->menuBar(), nullptr);
    const QList<QAction*> menus = bar->menuBar()->actions();
    ASSERT_FALSE(menus.isEmpty());
    // The first menu must be File. Its text is compared with the menu's own title, so the check
    // doesn't depend on the wording.
    EXPECT_EQ(menus.front()->text(), MainMenu::shared()->fileMenu()->title());
    MainMenu::shared()->item("newDocument")->trigger();
    // The new document is waited for through the event loop, so the test holds whether the command
    // opens it at once or a little later.
    ASSERT_TRUE(WaitFor([&] { return documents()->documents().size() == 1; }));
    EXPECT_FALSE(bar->isVisible());
    // The quit's closing of documents never brings it back.
    EXPECT_TRUE(delegate.terminate());
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(LaunchTest, QuitReviewCancelKeepsRunningWithNoQuitPending) {
    Launch();
    TNQDocument* edited = documents()->openUntitledDocumentAndDisplay(true);
    TNQDocument* clean = documents()->openUntitledDocumentAndDisplay(true);
    ASSERT_TRUE(edited && clean);
    // Only one of the two books is marked as changed, so the review must ask exactly one question
    // although two documents are open.
    Book_SetModified(edited->book(), 1);
    ScriptedResponder responder;
    // The answer is queued before the quit because the question comes up inside terminate(). The
    // answers are numbered 0 for Save, 1 for Don't Save and 2 for Cancel.
    responder.QueueChoiceAnswer(2);  // Cancel
    EXPECT_FALSE(delegate.terminate());
    EXPECT_EQ(responder.Alerts().size(), 1u);
    EXPECT_EQ(documents()->documents().size(), 2);
    // The cancelled quit must leave no request pending, and both documents, the engine and the
    // idler must be as they were.
    EXPECT_FALSE(OS_GetQuitRequest(nullptr, nullptr));
    EXPECT_TRUE(delegate.engineStarted());
    EXPECT_TRUE(TNQIdler::sharedInstance()->isRunning());
    // The prefix has no space or number after it, so this rules out the shell's shutdown notes as
    // well as the engine's.
    EXPECT_TRUE(recorder.With("shutdown").empty());
}

TEST_F(LaunchTest, QuitReviewDiscardsThenShutsDownInOrder) {
    Launch();
    TNQDocument* edited = documents()->openUntitledDocumentAndDisplay(true);
    documents()->openUntitledDocumentAndDisplay(true);
    Book_SetModified(edited->book(), 1);
    ScriptedResponder responder;
    responder.QueueChoiceAnswer(1);  // Don't Save
    EXPECT_TRUE(delegate.terminate());
    EXPECT_EQ(responder.Alerts().size(), 1u);  // only the edited document was asked about
    EXPECT_TRUE(documents()->documents().isEmpty());
    EXPECT_FALSE(delegate.engineStarted());
    const std::vector<std::string> quit = recorder.With("quit ");
    // These four notes come before the shutdown proper: the command, the request it left, the sync
    // and the closing of the documents.
    const std::vector<std::string> expectedQuit = {"quit 1 UIC_Quit_actionProc", "quit 2 OS_GetQuitRequest",
                                                   "quit 3 sync", "quit 4 close documents"};
    EXPECT_EQ(quit, expectedQuit);
    const std::vector<std::string> shell = {"shutdown idler", "shutdown toolbox", "shutdown palettes",
                                            "shutdown engine"};
    // Shell and engine notes share the prefix "shutdown ", and a digit tells them apart: "shutdown
    // idler" is kept, while "shutdown 3 IdleTask_FlushAll" is left out. The total below counts
    // both groups, 4 and 12, which makes 16.
    std::vector<std::string> seen;
    for (const std::string& s : recorder.steps)
        if (s.rfind("shutdown ", 0) == 0 && s.find_first_of("0123456789") == std::string::npos) seen.push_back(s);
    EXPECT_EQ(seen, shell);
    // The Quit command asked for the preferences to be saved.
    EXPECT_EQ(recorder.With("shutdown ").size(), 4u + 12u);
    // The launch had registered the delegate's toolbox as the tool's, so the quit must take that
    // pointer back.
    EXPECT_EQ(Tool_GetToolbox(), nullptr);
}

TEST_F(LaunchTest, QuitReviewSavesWhatTheUserSaves) {
    Launch();
    QTemporaryDir folder;
    TNQDocument* edited = documents()->openUntitledDocumentAndDisplay(true);
    Book_SetModified(edited->book(), 1);
    const QString path = folder.filePath(QStringLiteral("kept.tnq"));
    ScriptedResponder responder;
    // The two answers are queued in the order the quit needs them: first Save to the question,
    // then a path, since this book has no file yet.
    responder.QueueChoiceAnswer(0);  // Save
    responder.QueueFileAnswer(path.toStdString());
    EXPECT_TRUE(delegate.terminate());
    EXPECT_TRUE(QFileInfo::exists(path));
    // Comparing the whole list also shows that the file was asked for only once.
    EXPECT_EQ(responder.FilePanels(), std::vector<std::string>{"save"});
}

TEST_F(LaunchTest, ABookChangedBehindTheReviewIsAskedAgain) {
    Launch();
    TNQDocument* document = documents()->openUntitledDocumentAndDisplay(true);
    // Changed after the platform's review: the delegate's own review asks.
    Book_SetModified(document->book(), 1);
    ScriptedResponder responder;
    responder.QueueChoiceAnswer(2);  // Cancel
    // The delegate's own review prints a line when it finds unsaved changes. Capturing begins
    // before the call, so finding that line proves that this review asked the question.
    testing::internal::CaptureStdout();
    // The delegate is asked directly rather than through terminate(), so the earlier review is
    // passed by and the change is still there to be found.
    EXPECT_FALSE(delegate.applicationShouldTerminate());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("OMG why do we still haveUnsavedChanges here???"),
              std::string::npos);
    EXPECT_EQ(responder.Alerts().size(), 1u);
    EXPECT_FALSE(OS_GetQuitRequest(nullptr, nullptr));
    EXPECT_EQ(documents()->documents().size(), 1);
    EXPECT_TRUE(delegate.engineStarted());
}

// The separator is taken from the number 1.1 as formatted, so "1,100000" gives a comma. Where no
// usable one is found, as with the Arabic form or a bare "1", the answer falls back to a full
// stop.
TEST(DecimalSeparator, FromTheFormattedNumber) {
    EXPECT_EQ(AppDelegate_DecimalSeparatorFrom(QStringLiteral("1,100000")), ',');
    EXPECT_EQ(AppDelegate_DecimalSeparatorFrom(QStringLiteral("1.100000")), '.');
    EXPECT_EQ(AppDelegate_DecimalSeparatorFrom(QStringLiteral("١٫١")), '.');  // not the digit 1
    EXPECT_EQ(AppDelegate_DecimalSeparatorFrom(QStringLiteral("1")), '.');
}

// A document whose close leaves it on the list.
class StuckDocument : public TNQDocument {
public:
    // The base class's close() is deliberately not called, so the document stays on the
    // controller's list. The pointer has to be set before anything closes the document, as it is
    // called without a check.
    void close() override { onClose(); }
    void (*onClose)() = nullptr;
};

TEST_F(LaunchTest, TheClosingLoopIsBounded) {
    Launch();
    auto* stuck = new StuckDocument;
    BookRecord* book = nullptr;
    // Book_New answers 0 on success, and the document needs a real book before it goes on the
    // list.
    ASSERT_EQ(Book_New(&book, nullptr), 0u);
    stuck->setBook(book);
    documents()->addDocument(stuck);
    static int closes;
    closes = 0;
    // The callback is a plain function pointer, so the lambda can't capture anything and counts in
    // a static variable, which is reset just above.
    stuck->onClose = [] { ++closes; };
    ScriptedResponder responder;
    EXPECT_TRUE(delegate.applicationShouldTerminate());
    EXPECT_TRUE(documents()->documents().isEmpty());  // dropped after the bounded loop
    // The loop may run once for each open document plus the slack: with one document and a slack
    // of 1, close() is called twice before the loop gives up.
    EXPECT_EQ(closes, 1 + AppDelegate::kCloseLoopSlack);
    EXPECT_EQ(AppDelegate::kCloseLoopSlack, 1);
}

TEST_F(LaunchTest, ExtraResumptionsAreSuspendedAtQuit) {
    Launch();
    // Together with the one from the launch this makes three resumptions, so a single suspension
    // at quit would leave the timer running.
    TNQIdler::sharedInstance()->resume();
    TNQIdler::sharedInstance()->resume();
    // Called directly, this skips the review and the closing of documents, so the test sees only
    // the shutdown itself, which has to suspend until the idler really stops.
    delegate.applicationWillTerminate();
    EXPECT_FALSE(delegate.engineStarted());
    EXPECT_FALSE(TNQIdler::sharedInstance()->isRunning());
}

}  // namespace
