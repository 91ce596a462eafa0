// Events, keys, cursors, the resource configuration and the quit request:
// the polls run on real events posted to a real widget.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "engine/base/strres.h"
#include "platform/hooks.h"
#include "platform/os.h"
#include "platform/responder.h"

namespace {

// Counts the key and mouse presses that Qt really delivers, so a test can tell an event that
// reached the window from one a poll took off the queue.
class KeyCountingWidget : public QWidget {
public:
    int keys = 0;
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Gives each test a fresh, focused widget with input tracking on. Events are either posted, and
// wait in the queue for a poll or processEvents, or sent, and are handled before the call returns.
class OsInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        OS_StartInputTracking();
        widget.resize(40, 40);
        widget.show();
        widget.setFocus();
        QApplication::setActiveWindow(&widget);
        // Delivers the events caused by showing and activating the widget, so that the polls start
        // from what the test itself posts.
        QCoreApplication::processEvents();
    }
    void PostKey(int key, QEvent::Type type = QEvent::KeyPress) {
        // The event must be on the heap: postEvent takes ownership and Qt deletes it after
        // delivery.
        QCoreApplication::postEvent(&widget, new QKeyEvent(type, key, Qt::NoModifier));
    }
    void PostPress() {
        const QPointF at(5, 5);
        QCoreApplication::postEvent(&widget, new QMouseEvent(QEvent::MouseButtonPress, at, widget.mapToGlobal(at),
                                                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    }
    KeyCountingWidget widget;
};

// In the mask, 1 looks for any key, 4 for Escape and 2 for a mouse press. Each case posts a single
// event, polls once, then lets the queue run to see whether the event was consumed.
TEST_F(OsInputTest, UserAbortedByMask) {
    struct Case {
        const char* what;
        uint32_t mask;
        int key;      // 0: a mouse press
        bool aborts;
    } const cases[] = {
        {"any key, flag 1", 1, Qt::Key_A, true},       {"a letter, flag 4", 4, Qt::Key_A, false},
        {"Escape, flag 4", 4, Qt::Key_Escape, true},   {"a press, flag 2", 2, 0, true},
        {"a press, flag 1", 1, 0, false},              {"a press, flags 3", 3, 0, true},
        {"a key, flags 3", 3, Qt::Key_B, true},        {"a key, flag 2", 2, Qt::Key_B, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both counts restart for each case, because the same widget serves the whole table.
        widget.keys = widget.presses = 0;
        if (c.key) PostKey(c.key);
        else PostPress();
        EXPECT_EQ(OS_UserAborted(c.mask) != 0, c.aborts);
        // No input reaches the window while the poll runs.
        EXPECT_EQ(widget.keys + widget.presses, 0);
        QCoreApplication::processEvents();
        // What the mask looks for is taken off the queue, aborting or not;
        // anything else is delivered afterwards.
        const bool looked = c.key ? (c.mask & 5) != 0 : (c.mask & 2) != 0;
        // Being looked for and aborting are different things. A letter under flag 4 does not
        // abort, yet it is consumed because 4 & 5 is not zero, so the count stays 0. The same kind
        // of key under flag 2 gives 2 & 5 = 0, stays queued and is counted once.
        EXPECT_EQ(c.key ? widget.keys : widget.presses, looked ? 0 : 1);
    }
}

TEST_F(OsInputTest, NoEventsNoAbort) {
    // Mask 7 looks for all three kinds of input at once, and an empty queue still gives no abort.
    EXPECT_FALSE(OS_UserAborted(7));
    EXPECT_FALSE(OS_IsPollingEvents());
}

// The arrows are sent, not posted, so the tracking has seen them as held before the poll runs. The
// second half releases both and polls again with only a queued press left.
TEST_F(OsInputTest, ArrowKeysStepWhileHeldAndCursorComesBack) {
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(&widget, &up);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&widget, &left);
    // Starting from 9 shows that the poll writes both coordinates and does not add to them.
    INT_Point step = {9, 9};
    ASSERT_TRUE(OS_PollArrowKeys(&step));
    // Up gives y = -1 and left gives x = -1; with both held, one poll returns the diagonal step.
    EXPECT_EQ(step.y, -1);
    EXPECT_EQ(step.x, -1);
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);  // hidden while the arrows repeat
    EXPECT_TRUE(OS_ArrowKeyIsDown(126));
    QKeyEvent upRelease(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
    QKeyEvent leftRelease(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&widget, &upRelease);
    QApplication::sendEvent(&widget, &leftRelease);
    // Repeats queued during the move are dropped, not replayed.
    widget.keys = 0;
    PostKey(Qt::Key_Left);
    // The queued press does not count as a held key, because the releases came first. The step is
    // still written, as zeros, although the poll returns false.
    EXPECT_FALSE(OS_PollArrowKeys(&step));
    EXPECT_EQ(step.x, 0);
    EXPECT_EQ(step.y, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.keys, 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(OsInputTest, WaitTicksLeavesTheKeyQueued) {
    widget.keys = 0;
    PostKey(Qt::Key_X);
    OS_WaitTicks(30);
    QCoreApplication::processEvents();
    // A count of 1 means that the wait neither dropped the key nor caused it to be delivered
    // twice.
    EXPECT_EQ(widget.keys, 1);
}

TEST(OsCursors, EveryIdHasItsCursor) {
    for (int32_t id = 0; id <= 36; ++id) EXPECT_NE(OS_CursorFor(id), nullptr) << id;
    EXPECT_EQ(OS_CursorFor(37), nullptr);
    EXPECT_EQ(OS_CursorFor(-1), nullptr);
    // These five ids share a single cursor object, so the pointers themselves are equal.
    for (int32_t id = 26; id <= 30; ++id) EXPECT_EQ(OS_CursorFor(id), OS_CursorFor(26));
    // The cursor comes back under a type that hides Qt, so it is cast to QCursor before its shape
    // can be read.
    EXPECT_EQ(static_cast<const QCursor*>(OS_CursorFor(0))->shape(), Qt::ArrowCursor);
    EXPECT_EQ(static_cast<const QCursor*>(OS_CursorFor(12))->shape(), Qt::IBeamCursor);
    EXPECT_EQ(static_cast<const QCursor*>(OS_CursorFor(34))->shape(), Qt::DragCopyCursor);
    // The two numbers ending a name are the hot spot with the vertical one first: "_7_1" means x =
    // 1 and y = 7. Swapping them would move the point where the cursor acts.
    struct Image {
        int32_t id;
        const char* name;
        int x, y;
    } const images[] = {
        {1, "kHitCursor_ResourceID_7_1", 1, 7},        {2, "kLocusDomainCursor_ResourceID_8_7", 7, 8},
        {9, "kNoTextCursor_ResourceID_0_10", 10, 0},   {19, "kObjectInfoCursor_ResourceID_15_0", 0, 15},
        {25, "kInkEraser_ResourceID_8_8", 8, 8},       {36, "kVerticalDragArrowsCursor_ResourceID_8_7", 7, 8},
    };
    for (const Image& image : images) {
        // Reset to -1 for each image, so a hot spot left unwritten cannot pass as a 0 or as the
        // previous image's value.
        int x = -1, y = -1;
        EXPECT_STREQ(OS_CursorImageName(image.id, &x, &y), image.name);
        EXPECT_EQ(x, image.x);
        EXPECT_EQ(y, image.y);
        const auto* cursor = static_cast<const QCursor*>(OS_CursorFor(image.id));
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor->shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor->hotSpot(), QPoint(image.x, image.y));
    }
    // Null may be passed for the hot spot when just the name is wanted.
    EXPECT_STREQ(OS_CursorImageName(3, nullptr, nullptr), "");
}

TEST(OsResourceConfig, TimesAndFlags) {
    int first = 0, second = 0;
    EXPECT_TRUE(OS_ParseResourceTimes("-1 0", &first, &second));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(OS_ParseResourceTimes("5 10", &first, &second));
    // Both numbers are required: one alone, a second that is not a number, bytes outside ASCII and
    // a null string are all refused.
    EXPECT_FALSE(OS_ParseResourceTimes("5", &first, &second));
    EXPECT_FALSE(OS_ParseResourceTimes("5 x", &first, &second));
    EXPECT_FALSE(OS_ParseResourceTimes("5 \xC3\xA9", &first, &second));
    EXPECT_FALSE(OS_ParseResourceTimes(nullptr, &first, &second));
    // The string list's "-1 0": the configuration reads and no job runs.
    EXPECT_STREQ(StrRes_GetText(26, 5), "-1 0");
    // The flags and the periodic job are asked about after this call, which reads the
    // configuration.
    EXPECT_TRUE(OS_InitResourceConfig());
    EXPECT_FALSE(OS_ResourcePeriodicJobIsListed());
    EXPECT_FALSE(OS_IdleHookMayRun(0));
    for (uint32_t n = 0; n < 3; ++n) EXPECT_TRUE(OS_GetResourceFlag(n)) << n;  // "YYY"
    // An index past the last of the three flags reads as off.
    EXPECT_FALSE(OS_GetResourceFlag(3));
}

// Walks one request through its states: none, requested, asked again, cancelled and requested
// anew. The shell's counter shows which steps reach the hook.
TEST(OsQuitRequest, RequestGetCancel) {
    static int shellAsked;
    shellAsked = 0;
    OS_ShellHooks().requestQuit = [] { ++shellAsked; };
    // Clears a request that an earlier test may have left, since the state is global.
    OS_ResetQuitRequest();
    // 9 is a value no request here stores, so an unwanted write would show.
    Bool save = 9, cancellable = 9;
    EXPECT_FALSE(OS_GetQuitRequest(&save, &cancellable));
    EXPECT_EQ(save, 9);  // untouched while no quit is requested
    OS_RequestQuit(1, 0);
    EXPECT_TRUE(OS_GetQuitRequest(&save, &cancellable));
    EXPECT_EQ(save, 1);
    EXPECT_EQ(cancellable, 0);
    OS_RequestQuit(0, 1);  // asked again while requested: the shell is not asked twice
    EXPECT_EQ(shellAsked, 1);
    OS_CancelQuitRequest();
    // Null outputs are accepted when just the yes or no matters.
    EXPECT_FALSE(OS_GetQuitRequest(nullptr, nullptr));
    OS_RequestQuit(1, 1);
    // Cancelling ends the first request, so this one is new and the shell is asked a second time.
    EXPECT_EQ(shellAsked, 2);
    OS_ResetQuitRequest();
    OS_ResetShellHooks();
}

// The responder hands out its answers in the order they were queued: a choice that fits, a cancel,
// and a URL that is too long. Only the first may change the caller's structure.
TEST(OsDirectoryChooser, StoresAChoiceThatFits) {
    OSDirectoryChoice choice = {};
    std::strcpy(choice.url, "file:///start/");
    choice.checkboxState = 0;
    ScriptedResponder responder;
    responder.QueueFileAnswer("file:///home/me/Tools/", true);
    responder.QueueFileAnswer("");  // Cancel
    responder.QueueFileAnswer("file:///" + std::string(2040, 'a') + "/");
    ASSERT_TRUE(OS_ChooseDirectoryDialog(&choice));
    EXPECT_STREQ(choice.url, "file:///home/me/Tools/");
    EXPECT_EQ(choice.checkboxState, 1);
    EXPECT_FALSE(OS_ChooseDirectoryDialog(&choice));
    EXPECT_FALSE(OS_ChooseDirectoryDialog(&choice));  // 2049 bytes do not fit
    // Both failed calls leave the earlier URL and checkbox state in place, so the caller keeps its
    // last good choice.
    EXPECT_STREQ(choice.url, "file:///home/me/Tools/");
    EXPECT_EQ(choice.checkboxState, 1);
    // The cancelled and the oversized requests are recorded too.
    EXPECT_EQ(responder.FilePanels().size(), 3u);
}

TEST(OsEngineHooks, AnswersOfThisPlatform) {
    EXPECT_EQ(OS_GetPlatformID(), 2);
    EXPECT_TRUE(OS_ProgressContinue(1, OS_BeginProgress(1, 10)));
    EXPECT_FALSE(OS_ActiveBookExistsOnDisk());
    EXPECT_FALSE(OS_StillDown_DEPRECATED());
    // INT_Point holds y before x, so {3, 4} means y = 3 and x = 4; the call leaves both as they
    // were.
    INT_Point p = {3, 4};
    OS_GetMouse_DEPRECATED(&p);
    EXPECT_EQ(p.y, 3);
    EXPECT_EQ(p.x, 4);
}

}  // namespace
