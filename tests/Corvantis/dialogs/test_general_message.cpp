/*
 * Checks the general message dialog, from its button titles to the answer of a modal run, and then
 * how the delegate starts and stops the engine. The first tests read the widgets of a dialog that
 * is not shown. The modal ones queue a click beforehand, because the call that opens the dialog
 * does not return until a button ends it. Shell hooks and engine settings are shared by the whole
 * process, so tests that change them put them back.
 */
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "Corvantis/app/AppDelegate.h"
#include "Corvantis/dialogs/DialogGeneralMessageController.h"
#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/num.h"
#include "platform/hooks.h"

namespace {

TEST(GeneralMessageDialog, ButtonSetsChooseTitlesAndVisibility) {
    struct Case {
        uint32_t code;
        const char* primary;
        const char* secondary;  // null: hidden
    };
    // Adding 16 changes neither titles nor visibility: 12 | 16 is 28 and still gives Yes and No, 2
    // | 16 is 18 and still gives a lone Cancel. Code 7 gives the same lone OK as 1.
    const Case cases[] = {
        {1, "OK", nullptr},    {2, "Cancel", nullptr}, {3, "OK", "Cancel"},
        {12, "Yes", "No"},     {7, "OK", nullptr},     {12 | 16, "Yes", "No"},
        {2 | 16, "Cancel", nullptr},
    };
    for (const Case& c : cases) {
        QString msg = QStringLiteral("The message");
        QString title = QStringLiteral("The title");
        DialogGeneralMessageController dialog(&msg, &title, 0, c.code);
        EXPECT_EQ(dialog.primaryButton()->text(), QString::fromUtf8(c.primary)) << c.code;
        // isVisibleTo() tells whether the button would appear if the dialog were shown.
        // isVisible() would be false for both buttons here.
        EXPECT_EQ(dialog.secondaryButton()->isVisibleTo(&dialog), c.secondary != nullptr) << c.code;
        if (c.secondary) {
            EXPECT_EQ(dialog.secondaryButton()->text(), QString::fromUtf8(c.secondary));
        }
        EXPECT_EQ(dialog.windowTitle(), title);
        EXPECT_EQ(dialog.messageText(), msg);
        EXPECT_FALSE(dialog.helpButton()->isVisibleTo(&dialog));
    }
}

TEST(GeneralMessageDialog, HelpButtonShowsOnlyWithAHelpState) {
    // Null message and title pointers are accepted and leave the text empty.
    DialogGeneralMessageController dialog(nullptr, nullptr, 61, 1);
    EXPECT_TRUE(dialog.helpButton()->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.messageText().isEmpty());
}

// Presses a button of the modal dialog once it is up.
void PressWhenShown(bool primary) {
    // A zero timer fires once an event loop runs, here the dialog's own, so this must be called
    // before the dialog opens.
    QTimer::singleShot(0, [primary] {
        auto* dialog = qobject_cast<DialogGeneralMessageController*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        (primary ? dialog->primaryButton() : dialog->secondaryButton())->click();
    });
}

TEST(GeneralMessageDialog, RunAnswersWhetherThePrimaryButtonEndedIt) {
    PressWhenShown(true);
    EXPECT_EQ(DialogGeneralMessageController::runWithMsg(u"Go on?", u"Question", 0, 0, 0, 12), 1);
    PressWhenShown(false);
    EXPECT_EQ(DialogGeneralMessageController::runWithMsg(u"Go on?", u"Question", 0, 0, 0, 12), 0);
}

TEST(GeneralMessageDialog, EngineAlertsReachItThroughTheShellHooks) {
    AppDelegate_InstallShellHooks();
    PressWhenShown(true);
    EXPECT_TRUE(TnqErr_Report(39, 0));
    OS_ResetShellHooks();
}

TEST(AppDelegateLaunch, DecimalSeparatorRule) {
    struct Case {
        const char* text;
        char separator;
    };
    // The result is one char, so the Arabic separator, two bytes in UTF-8, falls back to a point,
    // as do empty text and a bare "1".
    const Case cases[] = {{"1.100000", '.'}, {"1,100000", ','}, {"١٫١", '.'}, {"", '.'}, {"1", '.'}};
    for (const Case& c : cases)
        EXPECT_EQ(AppDelegate_DecimalSeparatorFrom(QString::fromUtf8(c.text)), c.separator) << c.text;
}

TEST(AppDelegateLaunch, EngineStartsAndShutsDown) {
    char before = Num_GetDecimalSeparator();
    {
        AppDelegate delegate;
        ASSERT_TRUE(delegate.applicationWillFinishLaunching({}));
        EXPECT_TRUE(Mem_HasLargeReserve());
        EXPECT_TRUE(Mem_HasSmallReserve());
        delegate.applicationWillTerminate();
        EXPECT_FALSE(Mem_HasLargeReserve());
    }
    OS_ResetShellHooks();
    Num_SetDecimalSeparator(before);
    // Termination gave up the large reserve, so memory is set up again for later tests, with the
    // exit procedure it already had.
    Mem_Init(Mem_GetExitProc());
}

}  // namespace
