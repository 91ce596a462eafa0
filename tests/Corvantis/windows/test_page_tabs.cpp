// The page tab strip of a book window: shown only for a book of several
// pages that shows its tabs, laid out from the titles, switching pages by
// press and release on a tab with the page-flip notice and each page's own
// scroll position, and scrolled by dragging, settling within its limits.
#include <QMouseEvent>
#include <QScrollBar>

#include "Corvantis/windows/BookPageTabController.h"
#include "Corvantis/windows/NotificationCenter.h"
#include "platform/bridges.h"
#include "tests/Corvantis/windows/windows_fixture.h"

namespace {

using windows_testing::BookWindowTest;

// Tests the strip through its own mouse events and reads back its metrics, scroll origin and
// tracking state. Tests that may start a slide call SettleNow before they rely on the scroll
// origin, and those that count page flips call CountFlips after the window is open.
class PageTabTest : public BookWindowTest {
protected:
    BookPageTabController* Tabs() const { return Canvas()->scrollView()->pageTabs(); }

    // The widget point in the middle of a tab's hit area.
    QPoint TabCentre(int page) const {
        // Corners 1 and 2 are the top ends of the tab's sides. Their middle is in content
        // coordinates, so the scroll origin is subtracted to get the widget position.
        const PageTabMetric& m = Tabs()->metrics()[static_cast<size_t>(page)];
        const double x = (m.corners[1].x() + m.corners[2].x()) / 2 - Tabs()->boundsOriginX();
        return QPoint(static_cast<int>(x), Tabs()->height() / 2);
    }

    // Jumps a running slide to its end instead of waiting for it, which makes the tests
    // independent of time. With no slide running it just handles the pending events.
    void SettleNow() {
        QVariantAnimation* slide = Tabs()->settleAnimation();
        if (slide->state() == QAbstractAnimation::Running) slide->setCurrentTime(slide->duration());
        QCoreApplication::processEvents();
    }

    int flips = 0;
    // Kept so that TearDown can disconnect it: the lambda holds this fixture, while the
    // notification centre is shared and lives on. In a test that never counts it stays empty, and
    // disconnecting an empty connection does nothing.
    QMetaObject::Connection counter;
    // Call it once per test, since a second call would overwrite the stored connection and leave
    // the first one attached.
    void CountFlips() {
        counter = QObject::connect(NotificationCenter::defaultCenter(), &NotificationCenter::posted,
                                   [this](const QString& name) {
                                       if (name == QLatin1String(kPageFlipNotice)) ++flips;
                                   });
    }
    void TearDown() override {
        QObject::disconnect(counter);
        BookWindowTest::TearDown();
    }
};

TEST_F(PageTabTest, OnePageOrHiddenTabsShowNoStripAndAFullWidthScroller) {
    MakeBook(1);
    OpenWindow();
    // Asks whether the strip would be visible if the window were, so the answer does not depend on
    // the window being on screen.
    EXPECT_FALSE(Tabs()->isVisibleTo(window));
    EXPECT_EQ(Canvas()->scrollView()->horizontalScrollBar()->width(), View()->width());

    void* entry = nullptr;
    ASSERT_EQ(Book_AddComponent(book, &entry, kBookComponentPages, nullptr, 0), 0u);
    // The page was added directly to the book, so the window is told to look at its pages again.
    // The strip then appears and takes width from the horizontal scroller.
    window->pagesHaveChangedIdentity();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Tabs()->isVisibleTo(window));
    EXPECT_LT(Canvas()->scrollView()->horizontalScrollBar()->width(), View()->width());

    // The flag alone is set here, and the engine's page notice makes the window act on it. The
    // book still has two pages, so the strip goes because of the flag and not the count.
    book->showTabs = 0;
    OS_BookWindow_PagesChanged(book);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Tabs()->isVisibleTo(window));
}

TEST_F(PageTabTest, ThreeTabsHaveStraightOuterSidesAndStandEightApart) {
    MakeBook(3);
    OpenWindow();
    const auto& m = Tabs()->metrics();
    ASSERT_EQ(m.size(), 3u);
    const double H = Tabs()->height();
    EXPECT_EQ(m[0].corners[0].x(), BookPageTabController::kTabPanel_GlobalMarginBeyondOuterTabs);
    EXPECT_EQ(m[0].corners[0].x(), m[0].corners[1].x()) << "the first tab's left side is straight";
    EXPECT_EQ(m[2].corners[2].x(), m[2].corners[3].x()) << "the last tab's right side is straight";
    // Both sides of the middle tab lean by 4: the left foot is 4 left of its top and the right
    // foot 4 right of its top.
    EXPECT_EQ(m[1].corners[1].x(), m[1].corners[0].x() + 4);
    EXPECT_EQ(m[1].corners[3].x(), m[1].corners[2].x() + 4);
    // Gaps are measured between the feet of neighbouring tabs. Writing i + 1 < size avoids the
    // unsigned wrap that size - 1 would give for an empty list.
    for (size_t i = 0; i + 1 < m.size(); ++i) EXPECT_EQ(m[i + 1].corners[0].x() - m[i].corners[3].x(), 8.0);
    for (const PageTabMetric& t : m) {
        EXPECT_EQ(t.corners[0].y(), H);
        EXPECT_EQ(t.corners[1].y(), 0.0);
        EXPECT_EQ(t.activePageTextOrigin.x(), t.corners[0].x() + 9);
        // The regular title stands centred where the bold one would.
        EXPECT_GE(t.nonActivePageTextOrigin.x(), t.activePageTextOrigin.x());
    }
    EXPECT_EQ(Tabs()->panelWidth(), m[2].corners[3].x() + 8 + 12);
    const int64_t before = Tabs()->metricsStability();
    Tabs()->recomputeTabMetrics();
    // The counter goes up with a recomputation even when the titles, and so the layout, are
    // unchanged.
    EXPECT_EQ(Tabs()->metricsStability(), before + 1);
}

TEST_F(PageTabTest, PressingAnotherTabAndReleasingOverItSwitchesWithOneNotice) {
    MakeBook(3);
    OpenWindow();
    CountFlips();
    // The active tab does nothing.
    QTest::mouseClick(Tabs(), Qt::LeftButton, Qt::NoModifier, TabCentre(0));
    EXPECT_EQ(Book_GetActivePageIndex(book), 0);
    EXPECT_EQ(flips, 0);

    // Press and release are sent apart so that the tracking state between them can be read. The
    // switch itself is checked after the release.
    QTest::mousePress(Tabs(), Qt::LeftButton, Qt::NoModifier, TabCentre(2));
    EXPECT_EQ(Tabs()->mouseTrackedPageNum(), 2);
    EXPECT_TRUE(Tabs()->mouseTrackedStillInTab());
    QTest::mouseRelease(Tabs(), Qt::LeftButton, Qt::NoModifier, TabCentre(2));
    EXPECT_EQ(Book_GetActivePageIndex(book), 2);
    EXPECT_EQ(flips, 1);
    EXPECT_EQ(Sketch_GetFront(), Page(2));
    // After the release, -1 stands for no tab being tracked.
    EXPECT_EQ(Tabs()->mouseTrackedPageNum(), -1);
}

TEST_F(PageTabTest, MovingOffTheTabBeforeReleasingSwitchesNothing) {
    MakeBook(3);
    OpenWindow();
    QTest::mousePress(Tabs(), Qt::LeftButton, Qt::NoModifier, TabCentre(1));
    // A move the width of the strip away: off the tab (and the strip scrolls).
    QMouseEvent move(QEvent::MouseMove, QPointF(TabCentre(1) + QPoint(Tabs()->width(), 0)), QPointF(),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Tabs(), &move);
    EXPECT_FALSE(Tabs()->mouseTrackedStillInTab());
    // The release comes where the move ended, off the pressed tab, so the page active at the start
    // stays active.
    QTest::mouseRelease(Tabs(), Qt::LeftButton, Qt::NoModifier, TabCentre(1) + QPoint(Tabs()->width(), 0));
    EXPECT_EQ(Book_GetActivePageIndex(book), 0);
}

TEST_F(PageTabTest, EachPageComesBackWhereItWasScrolledTo) {
    MakeBook(2);
    OpenWindow();
    Canvas()->scrollTo(QPointF(120, 45));
    // The page's visible rectangle follows the scroll position, and its left edge takes the x of
    // 120.
    ASSERT_EQ(Page(0)->d.sketchRect.left, 120);
    QTest::mouseClick(Tabs(), Qt::LeftButton, Qt::NoModifier, TabCentre(1));
    ASSERT_EQ(Book_GetActivePageIndex(book), 1);
    // The second page was never scrolled, so it starts at the origin and does not take over (120,
    // 45) from the first. Its right edge at 780 is then 0 plus the window's width.
    EXPECT_EQ(Canvas()->scrollView()->clipOrigin(), QPointF(0, 0));
    EXPECT_EQ(Page(1)->d.sketchRect.right, 780);
    // A position unlike the first page's shows, after the switch back, that neither page has
    // overwritten the other's.
    Canvas()->scrollTo(QPointF(-60, 10));
    QTest::mouseClick(Tabs(), Qt::LeftButton, Qt::NoModifier, TabCentre(0));
    ASSERT_EQ(Book_GetActivePageIndex(book), 0);
    EXPECT_EQ(Canvas()->scrollView()->clipOrigin(), QPointF(120, 45));
    EXPECT_EQ(Page(1)->d.sketchRect.left, -60) << "the page left keeps its own position";
    // The new page fills the window's current size.
    EXPECT_EQ(book->windowSize.x, 780);
}

TEST_F(PageTabTest, DraggingScrollsTheStripAndItSlidesBackWithinItsLimits) {
    MakeBook(12);
    // Twelve long titles make the tabs wider than the strip, without which there would be no range
    // to scroll. The ASSERT below confirms this before the dragging starts.
    for (int i = 0; i < 12; ++i) Sketch_SetPageName(Page(i), u"A long page title");
    OpenWindow();
    window->pagesHaveChangedIdentity();
    SettleNow();
    ASSERT_GT(Tabs()->panelWidth(), Tabs()->width());
    EXPECT_EQ(Tabs()->boundsOriginX(), 0.0);
    const QPoint start(Tabs()->width() - 10, 5);
    QTest::mousePress(Tabs(), Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start - QPoint(200, 0)), QPointF(), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(Tabs(), &move);
    // Pulling the pointer 200 to the left raises the origin from 0 to 200. It is read before the
    // release, so this is the drag itself and not the settling.
    EXPECT_EQ(Tabs()->boundsOriginX(), 200.0) << "the content under the pointer follows it";
    QTest::mouseRelease(Tabs(), Qt::LeftButton, Qt::NoModifier, start - QPoint(200, 0));
    SettleNow();
    EXPECT_EQ(Tabs()->boundsOriginX(), 200.0) << "inside its limits it stays";
    // Dragged far to the left, it slides back until no empty space shows.
    QTest::mousePress(Tabs(), Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent far(QEvent::MouseMove, QPointF(start - QPoint(5000, 0)), QPointF(), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(Tabs(), &far);
    QTest::mouseRelease(Tabs(), Qt::LeftButton, Qt::NoModifier, start - QPoint(5000, 0));
    SettleNow();
    // The largest origin allowed puts the last content at the strip's right edge. A panel of 1500
    // in a strip of 500 would stop at 1000, however far it was pulled.
    EXPECT_EQ(Tabs()->boundsOriginX(), Tabs()->panelWidth() - Tabs()->width());
    // And to the right until the origin is not negative.
    QTest::mousePress(Tabs(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Pulling from x = 5 to 9000 asks for an origin far below zero, and the slide after the
    // release brings it back to 0.
    QMouseEvent right(QEvent::MouseMove, QPointF(9000, 5), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Tabs(), &right);
    QTest::mouseRelease(Tabs(), Qt::LeftButton, Qt::NoModifier, QPoint(9000, 5));
    SettleNow();
    EXPECT_EQ(Tabs()->boundsOriginX(), 0.0);
}

TEST_F(PageTabTest, ANewLayoutCancelsTheSettlingAndCentresTheActiveTab) {
    MakeBook(12);
    for (int i = 0; i < 12; ++i) Sketch_SetPageName(Page(i), u"A long page title");
    OpenWindow();
    window->pagesHaveChangedIdentity();
    SettleNow();
    // Page indices start at 0, so this is the seventh of twelve, away from both ends. The switch
    // goes through the engine and not through a click on the strip.
    ASSERT_EQ(Book_SwitchToPage(book, 6, 0), 0u);
    SettleNow();
    const PageTabMetric& m = Tabs()->metrics()[6];
    // The origin that puts the tab's middle at the strip's middle. A tab from 700 to 820 in a
    // strip of 400 gives 760 - 200 = 560.
    const double centred = (m.corners[0].x() + m.corners[3].x()) / 2 - Tabs()->width() / 2.0;
    // The wanted origin is held between 0 and the panel's overhang, so a tab near either end would
    // sit off centre and leave no empty space. The clamp needs the panel to be at least as wide as
    // the strip, which the long titles are there to provide.
    EXPECT_NEAR(Tabs()->boundsOriginX(), std::clamp(centred, 0.0, Tabs()->panelWidth() - Tabs()->width()), 1e-9);
}

}  // namespace
