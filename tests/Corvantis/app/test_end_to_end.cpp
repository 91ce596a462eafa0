// The application from launch to quit, as a person uses it, on the
// offscreen platform: a new book, saved to a temporary folder, opened
// again, and the quit; the same with a damaged file.  And the program
// itself started where there is no display.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "Corvantis/app/TNQApplication.h"
#include "Corvantis/app/TNQIdler.h"
#include "Corvantis/documents/TNQDocument.h"
#include "Corvantis/documents/TNQDocumentController.h"
#include "Corvantis/menus/MainMenu.h"
#include "Corvantis/windows/BookWindowController.h"
#include "engine/documents/book.h"
#include "platform/responder.h"
#include "tests/Corvantis/app/app_fixture.h"

using app_testing::LifecycleProbe;
using app_testing::StepRecorder;

namespace {

// A launched application for each test. Members are destroyed in reverse order, so the delegate
// goes while the probe is still installed, and the probe goes before the recorder it points to.
class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() : probe(&recorder) {}
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Attached before the launch so that the delegate's first steps are recorded too.
        delegate.setStepNote(&StepRecorder::Note, &recorder);
        ASSERT_TRUE(delegate.applicationWillFinishLaunching({}));
    }
    TNQDocumentController* documents() { return delegate.documentController(); }
    // Chooses the main menu's item; its command runs from the event loop.
    static void Choose(const char* item) {
        QAction* action = MainMenu::shared()->item(item);
        // A fatal assertion leaves only this helper; the calling test runs on after the failure is
        // reported.
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }
    // Runs the event loop a little, as the running application would.
    void Spin() {
        // Waits a fixed 150 ms instead of for a condition, so that timers get their turn as well
        // as events already queued.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 150) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    StepRecorder recorder;
    LifecycleProbe probe;
    AppDelegate delegate;
    QTemporaryDir folder;
};

TEST_F(EndToEnd, NewBookSavedOpenedAgainAndQuit) {
    // No files are passed, and the launch is expected to open one untitled book by itself.
    delegate.applicationDidFinishLaunching({});
    Spin();
    ASSERT_EQ(documents()->documents().size(), 1);
    TNQDocument* untitled = documents()->documents().front();
    BookWindowController* window = untitled->windowControllers().front();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->contentSize(), QSize(780, 540));

    // An edit shows in the title within a tick.
    Book_SetModified(untitled->book(), 1);
    Spin();
    EXPECT_TRUE(window->isWindowModified());

    const QString path = folder.filePath(QStringLiteral("book.tnq"));
    {
        ScriptedResponder responder;
        // The answer must be queued before the command is chosen, because the save panel asks for
        // it while Spin runs the event loop.
        responder.QueueFileAnswer(path.toStdString());
        Choose("saveDocument");
        Spin();
        EXPECT_EQ(responder.FilePanels(), std::vector<std::string>{"save"});
    }
    Spin();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(window->isWindowModified());
    // The [*] is Qt's placeholder for the modified mark, and windowTitle returns it as it was set.
    // The file's extension is not part of the title.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("book[*]"));

    // The book was just saved, so closing it should need no answer, and no responder is set up
    // here.
    Choose("performClose");
    Spin();
    EXPECT_TRUE(documents()->documents().isEmpty());

    {
        ScriptedResponder responder;
        responder.QueueFileAnswer(path.toStdString());
        Choose("openDocument");
        Spin();
    }
    Spin();
    ASSERT_EQ(documents()->documents().size(), 1);
    TNQDocument* reopened = documents()->documents().front();
    EXPECT_EQ(reopened->fileURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(Book_GetPageCount(reopened->book()), 1u);
    EXPECT_TRUE(reopened->windowControllers().front()->isVisible());

    ScriptedResponder responder;  // nothing is edited: the quit asks nothing
    EXPECT_TRUE(delegate.terminate());
    EXPECT_TRUE(responder.Alerts().empty());
    EXPECT_TRUE(documents()->documents().isEmpty());
    EXPECT_FALSE(delegate.engineStarted());
    // The text must match the step name the lifecycle reports; finding it shows that the shutdown
    // got as far as this step.
    EXPECT_TRUE(recorder.Has("shutdown 12 Mem_ReleaseReserve"));
}

TEST_F(EndToEnd, ADamagedFileOpensNothingAndQuits) {
    const QString path = folder.filePath(QStringLiteral("damaged.tnq"));
    {
        // The inner block closes the file, which flushes its bytes to disk before the application
        // opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is given because the data contains zero bytes; without it QByteArray would
        // stop at the first one and keep 5 of the 14.
        file.write(QByteArray("TNQ4\x1c\x00\x00\x00\x84\x03\x00\x00\x05\x00", 14));
    }
    ScriptedResponder responder;
    // Queued before the launch, since the alert about the file is raised during it.
    responder.QueueAlertAnswer(true);
    delegate.applicationDidFinishLaunching({path});
    Spin();
    EXPECT_EQ(responder.Alerts().size(), 1u);
    EXPECT_TRUE(documents()->documents().isEmpty());  // no untitled book in its place either
    EXPECT_TRUE(delegate.terminate());
    // The responder's count covers its whole life, so a total still at 1 means the quit raised no
    // alert of its own.
    EXPECT_EQ(responder.Alerts().size(), 1u);
    EXPECT_FALSE(delegate.engineStarted());
}

TEST(WithoutDisplay, TheProgramSaysSoInOneLineAndExits) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit the display, or the platform plugin chosen for the tests,
    // and could start normally.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(QLatin1String(name));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(CORVANTIS_PROGRAM), {});
    // Also false when the program could not be started at all; the limit is 60 seconds.
    ASSERT_TRUE(program.waitForFinished(60000));
    // Tells an orderly exit from a crash, which a nonzero exit code alone would not.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(program.exitCode(), 0);
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    // Exactly one line break means the message is the whole output, with no further diagnostics
    // around it.
    EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
    EXPECT_EQ(said.trimmed(), TNQApplication::noDisplayMessage());
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
}

}  // namespace
