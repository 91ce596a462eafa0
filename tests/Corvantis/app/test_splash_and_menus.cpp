// The splash and About window, the error object, the Help menu's links and
// the Text Style submenu of the delegate.
#include <QAction>
#include <QLabel>
#include <QMenu>

#include "Corvantis/app/DebugUtils.h"
#include "Corvantis/app/SplashWindowController.h"
#include "Corvantis/app/TNQError.h"
#include "engine/mfs/mfs_style.h"
#include "platform/responder.h"
#include "tests/Corvantis/app/app_fixture.h"

namespace {

// One shared instance runs through both modes: startWith(false) creates no scroll timer, while
// startWith(true) does, and stop() drops it again. Ticks are made by calling timerAction()
// directly. No event loop runs meanwhile, so the real timer cannot add ticks of its own and the
// counts stay exact.
TEST(Splash, ShowsTheVersionAndScrollsAfterItsRest) {
    SplashWindowController* splash = SplashWindowController::sharedInstance();
    const QString text = splash->textLabel()->text();
    EXPECT_FALSE(text.contains(QLatin1String("{$VERSION$}")));
    EXPECT_EQ(text.count(QLatin1String("5.10 (3056)")), 2);

    splash->startWith(false);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->scrollTimer(), nullptr);
    splash->stop();
    EXPECT_FALSE(splash->isVisible());

    splash->startWith(true);  // About
    ASSERT_NE(splash->scrollTimer(), nullptr);
    EXPECT_EQ(splash->ticksLeftTilScrollingStarts(), SplashWindowController::kRestTicks);
    const double start = splash->scrolledOrigin().y();
    // These calls use up the rest without moving the origin. The call after the loop is the first
    // to scroll, by 1.0.
    for (int i = 0; i < SplashWindowController::kRestTicks; ++i) splash->timerAction();
    EXPECT_EQ(splash->scrolledOrigin().y(), start);  // 4.0 s of rest
    splash->timerAction();
    EXPECT_EQ(splash->scrolledOrigin().y(), start + 1.0);
    // Past its own height the text enters again from below.
    const int height = splash->textLabel()->height();
    // With a label 300 high this makes 301 ticks on top of the one already made, enough to pass
    // the end. The origin must then be negative, but by no more than the height of the view.
    for (int i = 0; i < height + 1; ++i) splash->timerAction();
    EXPECT_LT(splash->scrolledOrigin().y(), 0.0);
    EXPECT_GE(splash->scrolledOrigin().y(), -splash->scrollView()->height());
    // The label moves against the origin: an origin of -120 puts its top at y 120.
    EXPECT_EQ(splash->textLabel()->y(), static_cast<int>(-splash->scrolledOrigin().y()));
    splash->stop();
    EXPECT_EQ(splash->scrollTimer(), nullptr);
    SplashWindowController::shutdown();
    // Qt carries out deleteLater() from an event loop, and none runs here, so pending deletions
    // are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(TNQErrorObject, CarriesTheCodeAndItsMessage) {
    const TNQError damaged = TNQError::initWithErr(39);
    EXPECT_EQ(damaged.domain(), QStringLiteral("com.lmvt.TNQErrorDomain"));
    EXPECT_EQ(damaged.code(), 39);
    EXPECT_FALSE(damaged.localizedDescription().isEmpty());
    // A code without a message gives an empty description, so callers can tell that there is no
    // text to show.
    EXPECT_TRUE(TNQError(987654).localizedDescription().isEmpty());
}

TEST(DebugUtilsKeyViewLoop, ListsTheFocusChain) {
    QWidget window;
    // Declared after window so that they are destroyed first and leave its child list. In the
    // other order the parent would try to delete objects on the stack.
    QWidget first(&window), second(&window);
    first.setObjectName(QStringLiteral("first"));
    second.setObjectName(QStringLiteral("second"));
    first.setFocusPolicy(Qt::StrongFocus);
    second.setFocusPolicy(Qt::StrongFocus);
    const QString text = DebugUtils::keyViewLoopText(&window, QStringLiteral("p"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("KeyViewLoop [p]:\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("1. hidden QWidget(first)")));
    EXPECT_TRUE(text.contains(QStringLiteral("2. hidden QWidget(second)")));
}

TEST(HelpMenu, LinksUseHttpsAndOnlyTheSixItemsOpenAnything) {
    for (int i = 0; i < 6; ++i) {
        const QString link = AppDelegate::helpMenuLink(i);
        EXPECT_FALSE(link.isEmpty());
        // Not every link is a web address, as item 3 shows, so the loop bars just plain http. The
        // prefix ends in a colon and therefore does not match "https:".
        EXPECT_FALSE(link.startsWith(QLatin1String("http:"))) << link.toStdString();
    }
    EXPECT_TRUE(AppDelegate::helpMenuLink(0).contains(QLatin1String("subject=report-on-build-3056")));
    EXPECT_TRUE(AppDelegate::helpMenuLink(1).startsWith(QLatin1String("https://")));
    EXPECT_TRUE(AppDelegate::helpMenuLink(1).endsWith(QLatin1String("check_for_updates.html?build=3056")));
    EXPECT_EQ(AppDelegate::helpMenuLink(3), QStringLiteral("help://Reference Center/index.html"));
    EXPECT_TRUE(AppDelegate::helpMenuLink(6).isEmpty());

    // Being static, the counter can be used by a lambda without captures. It is set to zero
    // separately because a static keeps its value when the test is repeated in one process.
    static int opened;
    opened = 0;
    AppDelegate delegate;
    OS_ShellHooks().openUrlOnDesktop = [](const char*) {
        ++opened;
        return true;
    };
    QAction stranger(QStringLiteral("Not a Help item"));
    delegate.chooseURLfromHelpMenu(&stranger);
    delegate.chooseURLfromHelpMenu(nullptr);
    EXPECT_EQ(opened, 0);
    ScriptedResponder responder;  // a link the desktop takes shows no alert
    delegate.chooseURLfromHelpMenu(delegate.helpMenu_checkForUpdates_item);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(responder.Alerts().empty());
    OS_ResetShellHooks();
}

TEST(TextStyleSubmenu, ChecksFollowTheStyle) {
    AppDelegate delegate;
    delegate.textStyleMenu_checkTextStyleSubmenuItems(nullptr);
    ASSERT_NE(delegate.MacTextStyleSubmenu, nullptr);
    int items = 0;
    for (QAction* item : delegate.MacTextStyleSubmenu->actions()) {
        if (item->isSeparator()) continue;
        ++items;
        EXPECT_FALSE(item->isEnabled());
        EXPECT_FALSE(item->isChecked());
    }
    EXPECT_EQ(items, 5);
    MFS_Style style;
    MFS_Style_Fill(&style, 0);
    // A nonzero value alone does not check an item: slant 1 leaves Italic clear, while weight 2
    // checks Bold and underline 3 checks Underline.
    style.attr[kMFSStyleWeight] = 2;
    style.attr[kMFSStyleSlant] = 1;
    style.attr[kMFSStyleUnderline] = 3;
    delegate.textStyleMenu_checkTextStyleSubmenuItems(&style);
    EXPECT_TRUE(delegate.textStyleMenu_boldItem->isChecked());
    EXPECT_FALSE(delegate.textStyleMenu_italicItem->isChecked());
    EXPECT_TRUE(delegate.textStyleMenu_underlineItem->isChecked());
    for (QAction* item : delegate.MacTextStyleSubmenu->actions())
        if (!item->isSeparator()) EXPECT_TRUE(item->isEnabled());
}

}  // namespace
