// A user at a book window, with QTest events into the sketch view only:
// points and a segment built by clicks, a point dragged with its segment
// following, pages switched by the tab strip, the drag undone; the
// window's pixels checked where the objects must be, and must no longer be.
#include <QMouseEvent>

#include "Corvantis/menus/MainMenu.h"
#include "Corvantis/menus/MenuHooks.h"
#include "Corvantis/menus/TNQContextMenu.h"
#include "Corvantis/windows/BookPageTabController.h"
#include "engine/commands/uic.h"
#include "platform/responder.h"
#include "engine/core/undo.h"
#include "engine/objects/classdata.h"
#include "engine/interact/motion.h"
#include "engine/objects/point.h"
#include "tests/Corvantis/windows/windows_fixture.h"

namespace {

using windows_testing::BookWindowTest;

// Each test starts with a two-page book in an open window, so the tab strip has a second tab to
// switch to. The helpers send Qt events to the view or the tab strip and flush after them, and the
// tests then read both the engine's objects and the grabbed pixels.
class EndToEndTest : public BookWindowTest {
protected:
    void SetUp() override {
        BookWindowTest::SetUp();
        MakeBook(2);
        OpenWindow();
    }

    // What a person's hand does: move there, press and release.
    void ClickAt(QPoint p) {
        QTest::mouseMove(View(), p);
        Flush();
        QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, p);
        Flush();
    }
    // The path is cut into equal steps, each computed from the start point, so rounding does not
    // add up. From (450, 200) to (450, 400) in 6 steps, y goes 233, 267, 300, 333, 367, 400: the
    // last step lands exactly on the target. The release comes at the same spot, so it adds no
    // movement of its own. With no steps the loop is skipped and just the press and release are
    // sent.
    void DragFromTo(QPoint from, QPoint to, int steps) {
        QTest::mouseMove(View(), from);
        Flush();
        QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, from);
        Flush();
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + (to - from) * i / steps;
            // The event is built by hand to state its buttons: no button changes during a move,
            // but the left one is listed as held, which is how Qt tells a drag from a hover.
            QMouseEvent move(QEvent::MouseMove, QPointF(at), View()->mapToGlobal(QPointF(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(View(), &move);
            Flush();
        }
        QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, to);
        Flush();
    }
    // Clicks the middle of a tab at half the strip's height. The page is a zero-based index and
    // must have an entry in the strip's metrics.
    void ClickTab(int page) {
        BookPageTabController* tabs = Canvas()->scrollView()->pageTabs();
        const PageTabMetric& m = tabs->metrics()[static_cast<size_t>(page)];
        // The corners are in the strip's content coordinates, so its scroll origin is subtracted
        // to get a widget position. Corners at 100 and 160 with an origin of 50 give x = 80.
        const int x = static_cast<int>((m.corners[1].x() + m.corners[2].x()) / 2 - tabs->boundsOriginX());
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, QPoint(x, tabs->height() / 2));
        Flush();
    }

    // Walks the page's linked object list and counts the objects of one kind, leaving out those
    // flagged as tentative matches of a tool in progress. A page without objects gives 0.
    int Count(Sketch* page, uint32_t kind) const {
        int n = 0;
        for (GObjRef obj = page->firstGObj; obj; obj = obj->nextGObj)
            if (obj->d.kind == kind && !obj->isToolplayTentativeMatch) ++n;
        return n;
    }
    // Keeps overwriting the result while walking the list, so the match nearest the list's end
    // wins. Null means that no object of the kind was found, with tentative ones skipped as in
    // Count.
    GObjRef Last(Sketch* page, uint32_t kind) const {
        GObjRef found = nullptr;
        for (GObjRef obj = page->firstGObj; obj; obj = obj->nextGObj)
            if (obj->d.kind == kind && !obj->isToolplayTentativeMatch) found = obj;
        return found;
    }

    // Some pixel within two pixels of p is not the background.
    static bool Inked(const QImage& image, QPoint p) {
        // The corner pixel stands for the background, so a test must draw nothing at (2, 2), or
        // the answers would be turned round.
        const QColor background = image.pixelColor(2, 2);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QColor c = image.pixelColor(p + QPoint(dx, dy));
                // The three channel differences are summed and must exceed 120 of a possible 765,
                // so faint smoothing at an edge does not count. A grey shift of 40 per channel
                // gives 120 and is ignored, while 41 gives 123 and counts.
                if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                        std::abs(c.blue() - background.blue()) > 120)
                    return true;
            }
        return false;
    }
};

// The stages build on each other: the drag needs the segment, the tab switch checks the dragged
// picture, and the undo takes back that same drag. ASSERT is used where a failure would make the
// later stages meaningless.
TEST_F(EndToEndTest, BuildDragSwitchPagesAndUndoThroughTheView) {
    Sketch* first = Page(0);
    ASSERT_EQ(Sketch_GetFront(), first);
    {
        // The guard covers the choice of tool and ends with its block, so the clicks that follow
        // run without the test holding the page as current.
        SketchCurrentGuard current(first);
        ASSERT_TRUE(Tool_SetCurrentTool(kToolPoint));
    }
    const QPoint a(150, 200), b(450, 200);
    ClickAt(a);
    ClickAt(b);
    ASSERT_EQ(Count(first, kKindPoint), 2);
    {
        SketchCurrentGuard current(first);
        ASSERT_TRUE(Tool_SetCurrentTool(kToolSegment));
    }
    ClickAt(a);
    ClickAt(b);
    ASSERT_EQ(Count(first, kKindStraight), 1);
    GObjRef segment = Last(first, kKindStraight);
    GObjRef end = Last(first, kKindPoint);
    // Parent 1 is the end at b, the point dragged below. The later check of the segment's p1 is
    // about this same end.
    ASSERT_EQ(GObjList_GetItem(segment->parents, 1), end);
    QImage shown = Grab();
    EXPECT_TRUE(Inked(shown, QPoint(300, 200))) << "the segment's middle is drawn";
    EXPECT_TRUE(Inked(shown, b)) << "so is its end point";
    // A spot 120 pixels below the segment shows that the pixel test can also answer no.
    EXPECT_FALSE(Inked(shown, QPoint(300, 320)));

    // Drag the end point down: the segment follows it.
    {
        SketchCurrentGuard current(first);
        ASSERT_TRUE(Tool_SetCurrentTool(kToolArrowTranslate));
    }
    const QPoint moved(450, 400);
    DragFromTo(b, moved, 6);
    testing_support::ExpectPoint(testing_support::At(end), 450, 400, 1e-6);
    EXPECT_NEAR(Straight_Data(segment)->p1.y, 400, 1e-6) << "the dependent segment moved with its point";
    shown = Grab();
    // The segment now runs from (150, 200) to (450, 400), so its middle is ((150 + 450) / 2, (200
    // + 400) / 2) = (300, 300).
    EXPECT_TRUE(Inked(shown, QPoint(300, 300))) << "the segment now runs through the middle";
    EXPECT_TRUE(Inked(shown, moved));
    // At x = 450 the segment is now at y = 400, so ink at b could come just from the old drawing
    // not having been erased.
    EXPECT_FALSE(Inked(shown, b)) << "nothing is left where the point was";

    // The second page by its tab: an empty page in the same window.
    ClickTab(1);
    ASSERT_EQ(Book_GetActivePageIndex(book), 1);
    EXPECT_EQ(Sketch_GetFront(), Page(1));
    shown = Grab();
    // These two spots were inked on the first page, so finding them blank shows that the window
    // was repainted for the new page and not merely told of it.
    EXPECT_FALSE(Inked(shown, moved));
    EXPECT_FALSE(Inked(shown, QPoint(300, 300)));
    ClickTab(0);
    ASSERT_EQ(Sketch_GetFront(), first);
    EXPECT_TRUE(Inked(Grab(), moved));

    // Undo the drag: the point and its segment go back.
    {
        SketchCurrentGuard current(first);
        // One step takes back the whole drag although it was sent as six moves, and the page
        // switches made in between do not use that step up. The result 0 means success.
        ASSERT_EQ(Undo_Step(1), 0u);
    }
    // The undo did not come through a view event helper, so pending repaints are flushed here
    // before the window is grabbed.
    Flush();
    testing_support::ExpectPoint(testing_support::At(end), 450, 200, 1e-6);
    shown = Grab();
    EXPECT_TRUE(Inked(shown, b));
    EXPECT_TRUE(Inked(shown, QPoint(300, 200)));
    EXPECT_FALSE(Inked(shown, moved));
}

TEST_F(EndToEndTest, AWindowInTheBackgroundTakesNoClicks) {
    BookRecord* other = nullptr;
    ASSERT_EQ(Book_New(&other, nullptr), 0u);
    void* entry = nullptr;
    // The new component comes back through an untyped pointer. For a page component it is the
    // Sketch itself, hence the casts below.
    ASSERT_EQ(Book_AddComponent(other, &entry, kBookComponentPages, nullptr, 0), 0u);
    {
        // The other book's page is the front sketch; this window's is not.
        SketchCurrentGuard current(static_cast<Sketch*>(entry));
        Sketch_ActivateFront();
    }
    {
        SketchCurrentGuard current(Page(0));
        // The point tool is chosen on this window's page, so a click that got through would leave
        // a point there. An empty page then means that the click was refused.
        ASSERT_TRUE(Tool_SetCurrentTool(kToolPoint));
    }
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    Flush();
    // Both pages are checked, as the click must neither act on the page under the pointer nor be
    // passed on to the front one.
    EXPECT_EQ(Page(0)->firstGObj, nullptr);
    EXPECT_EQ(static_cast<Sketch*>(entry)->firstGObj, nullptr);
    {
        // The front is changed with no current sketch before the other book is disposed of,
        // because until then the front sketch is a page of that book.
        SketchCurrentGuard none(nullptr);
        Sketch_ActivateFront();
    }
    Book_Dispose(other);
}

TEST_F(EndToEndTest, LeavingTheViewAbandonsAConstructionButNotADrag) {
    {
        SketchCurrentGuard current(Page(0));
        ASSERT_TRUE(Tool_SetCurrentTool(kToolSegment));
    }
    ClickAt(QPoint(100, 100));
    QTest::mouseMove(View(), QPoint(200, 150));
    Flush();
    // One click and a move leave the segment half built, with the tool still tracking. Without
    // this check the idle mode expected below could pass with nothing having been abandoned.
    ASSERT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeToolplay});
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(View(), &leave);
    // Checked before the flush, so the leave event itself must end the tracking and not some later
    // pass of the event loop.
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeIdle});
    EXPECT_FALSE(InternalCanvas::pointerInSketch());
    Flush();
    EXPECT_EQ(Count(Page(0), kKindStraight), 0);
}

// The counterpart of the test above: with the button held, leaving must not cancel, and the
// release must still place the point.
TEST_F(EndToEndTest, LeavingTheViewDuringADragLetsTheDragGoOn) {
    {
        SketchCurrentGuard current(Page(0));
        FreePoint(300, 300);
        ASSERT_TRUE(Tool_SetCurrentTool(kToolArrowTranslate));
    }
    QTest::mouseMove(View(), QPoint(300, 300));
    Flush();
    QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(320, 300), View()->mapToGlobal(QPointF(320, 300)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(View(), &move);
    Flush();
    // The press and a 20 pixel move have started the drag, so the same question asked after the
    // leave event tests the leave alone.
    ASSERT_TRUE(Motion_DragIsActive(Page(0)));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(View(), &leave);
    EXPECT_TRUE(Motion_DragIsActive(Page(0))) << "a drag outlives the pointer leaving";
    QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, QPoint(320, 300));
    Flush();
    // The free point is the page's first object. It went from x = 300 to 320, so the move made
    // before the leave was kept.
    testing_support::ExpectPoint(testing_support::At(Page(0)->firstGObj), 320, 300, 1e-6);
}

// Press, release, the double click's second press, release: the polygon
// closes on the double click.
TEST_F(EndToEndTest, ADoubleClickInTheViewClosesAPolygon) {
    {
        SketchCurrentGuard current(Page(0));
        ASSERT_TRUE(Tool_SetCurrentTool(kToolPolygon));
    }
    ClickAt(QPoint(100, 100));
    ClickAt(QPoint(200, 100));
    QTest::mouseMove(View(), QPoint(200, 200));
    Flush();
    const QPointF at(200, 200), global = View()->mapToGlobal(at);
    // In Qt's sequence the second press arrives as a double click event. The first pair places the
    // third corner and the double click closes the polygon without adding a fourth, hence the
    // three parents below.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // Qt reports the buttons held after the event, so a release no longer lists the left
        // button while a press and a double click do.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(View(), &e);
    }
    Flush();
    GObjRef polygon = Last(Page(0), kKindPolygon);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(GObjList_Count(polygon->parents), 3u);
    // This is halfway along the side from (200, 100) to (200, 200).
    EXPECT_TRUE(Inked(Grab(), QPoint(200, 150)));
}

// The right button (as Ctrl with the left one) asks the engine for the
// context menu, which opens where the click was, scrolled and zoomed.
TEST_F(EndToEndTest, ARightClickOpensTheContextMenuAtThePointer) {
    // Entries are cleared and the hooks and palette put in place before the menu is built from the
    // engine. The end of the test takes these shared things down again, as they would otherwise
    // outlive it.
    UIC_DisposeEntries();
    Menus_InstallShellHooks();
    Windows_InstallShellHooks();
    Color_SetCurrentPalette(Color_NewDefaultPalette());
    ASSERT_EQ(MainMenu::shared()->buildFromEngine(true), 0u);
    {
        SketchCurrentGuard current(Page(0));
        ASSERT_TRUE(Tool_SetCurrentTool(kToolArrowTranslate));
    }
    // Zoom and scroll make view and page coordinates differ, so a menu position left in page
    // coordinates would not match the click.
    Canvas()->scrollView()->setMagnification(2.0, QPointF(0, 0));
    Canvas()->scrollTo(QPointF(-50, -20));
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : {Case{Qt::RightButton, Qt::NoModifier}, Case{Qt::LeftButton, Qt::ControlModifier}}) {
        // A new responder for each case keeps the recorded menus apart, so a count of one belongs
        // to this click.
        ScriptedResponder responder;
        responder.QueueMenuAnswer([](const ScriptedResponder::RecordedMenu&) { return -1; });
        QTest::mouseMove(View(), QPoint(120, 80));
        Flush();
        QTest::mouseClick(View(), c.button, c.modifiers, QPoint(120, 80));
        Flush();
        ASSERT_EQ(responder.Menus().size(), 1u);
        EXPECT_EQ(responder.Menus()[0].kind, "context");
        const QPoint expected = View()->mapToGlobal(QPoint(120, 80));
        // One pixel is allowed for rounding while the position is converted.
        EXPECT_NEAR(responder.Menus()[0].globalX, expected.x(), 1);
        EXPECT_NEAR(responder.Menus()[0].globalY, expected.y(), 1);
    }
    MainMenu::shared()->takeDown();
    TNQContextMenu::disposeContextOnlyMenu();
    Color_SetCurrentPalette(nullptr);
    UIC_DisposeEntries();
}

}  // namespace
