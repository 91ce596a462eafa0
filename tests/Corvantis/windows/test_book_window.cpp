// The book window and its sketch container over real books: the window's
// size from its content and its first placement, the visible area and
// window size following the scroll view, the document frame around the
// content, the draw record on every page, the status message, points from
// the screen, and the caret of in-place editing.
#include <QLabel>
#include <QScrollBar>

#include "Corvantis/palettes/ToolboxController.h"
#include "Corvantis/palettes/ToolboxPanel.h"
#include "Corvantis/windows/UnclickableNSTextField.h"
#include "engine/interact/status.h"
#include "platform/bridges.h"
#include "tests/Corvantis/windows/windows_fixture.h"

namespace {

using windows_testing::BookWindowTest;
using windows_testing::kNewPageRect;

// Opens windows on real engine books and compares both sides: the sketch rectangle and window size
// kept by the engine, and the geometry and visibility of the Qt widgets. The book is made before
// its window, and the fixture's helpers then reach the page, the view and the canvas. A guard
// makes a page current for the scope in which engine calls depend on it. Rectangles are written
// top, left, bottom, right. A second window made by a test is deleted before its book is disposed
// of.
void ExpectRect(const INT_Rect& r, INT_Rect e) { testing_support::ExpectRect(r, e); }

TEST_F(BookWindowTest, ANewDocumentOpensWithASketchAreaOf780By540) {
    MakeBook(1);
    OpenWindow();
    EXPECT_EQ(View()->size(), QSize(780, 540));
    // The link goes both ways: the book holds its window, and the window can be looked up from the
    // book.
    EXPECT_EQ(book->BookOS_Ptr, window);
    EXPECT_EQ(BookWindowController::forBook(book), window);
    ExpectRect(Page(0)->d.sketchRect, kNewPageRect);
    EXPECT_EQ(book->windowSize.x, 780);
    EXPECT_EQ(book->windowSize.y, 540);
    EXPECT_EQ(Sketch_GetFront(), Page(0)) << "the active window's page is the front sketch";
    // The page has the window's draw record, owned by the container.
    ASSERT_NE(Page(0)->SketchOS_ptr, nullptr);
    EXPECT_EQ(static_cast<CanvasDrawContext*>(Page(0)->SketchOS_ptr)->view, Canvas());
    EXPECT_EQ(TNQCanvas::FromView(Canvas()), Canvas());
}

TEST_F(BookWindowTest, AWindowNeverPlacedGoesTenPointsRightOfThePalette) {
    ToolboxController* palette = ToolboxController::sharedInstance();
    palette->showWindow();
    palette->window()->move(0, 40);
    QCoreApplication::processEvents();
    // QRect::right() is the last pixel inside, so 1 is added to get the edge.
    const int edge = palette->window()->frameGeometry().right() + 1;
    ASSERT_GE(edge, 1);
    MakeBook(1);
    // Built directly, because the constructor itself places the window.
    window = new BookWindowController(book);
    EXPECT_EQ(window->x(), edge + 10);
    // A window placed already keeps its place when it shows a book again.
    window->move(300, 200);
    window->launchNewBookInWindow();
    EXPECT_EQ(window->x(), 300);
    // The palette is a shared instance and would otherwise stay open for the next test.
    ToolboxController::shutdown();
}

TEST_F(BookWindowTest, ScrollingMovesTheVisibleAreaAndResizingChangesTheWindowSize) {
    MakeBook(1);
    OpenWindow();
    // Gives the scroll view room on all sides; a document no larger than the view could not
    // scroll.
    Canvas()->scrollView()->setDocumentRect(QRectF(-500, -500, 3000, 3000));
    // The scroll bar's value is the left edge in sketch coordinates: 100 + 780 = 880 on the right.
    // The size in the book stays the same.
    Canvas()->scrollView()->horizontalScrollBar()->setValue(100);
    ExpectRect(Page(0)->d.sketchRect, INT_Rect{0, 100, 540, 880});
    EXPECT_EQ(book->windowSize.x, 780);
    EXPECT_EQ(book->windowSize.y, 540);
    Canvas()->scrollTo(QPointF(-40, -30));
    ExpectRect(Page(0)->d.sketchRect, INT_Rect{-30, -40, 510, 740});
    // The top-left corner stays and the far edges follow the new size: -30 + 480 = 450 and -40 +
    // 700 = 660.
    window->resize(window->width() - 80, window->height() - 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(book->windowSize.x, 700);
    EXPECT_EQ(book->windowSize.y, 480);
    ExpectRect(Page(0)->d.sketchRect, INT_Rect{-30, -40, 450, 660});
}

TEST_F(BookWindowTest, TheDocumentFrameHoldsTheContentWithASevenPixelMargin) {
    MakeBook(1);
    OpenWindow();
    // No objects: exactly the visible area.
    EXPECT_EQ(Canvas()->scrollView()->documentRect(), QRectF(0, 0, 780, 540));
    SketchCurrentGuard current(Page(0));
    // The point is far to the right of the 780 visible units but within the visible height.
    GObjRef far = FreePoint(2000, 300);
    ASSERT_NE(far, nullptr);
    Flush();
    Grab();
    QCoreApplication::processEvents();  // the extent found while drawing is taken up after the paint
    const QRectF frame = Canvas()->scrollView()->documentRect();
    EXPECT_EQ(frame.right(), far->geomBounds.right + 7.0);
    EXPECT_EQ(frame.left(), 0.0);
    // The scroll range is the document's width less the 780 units in view.
    EXPECT_EQ(Canvas()->scrollView()->horizontalScrollBar()->maximum(), int(frame.right()) - 780);
    // The visible area did not move.
    ExpectRect(Page(0)->d.sketchRect, kNewPageRect);
}

TEST_F(BookWindowTest, EveryPageGetsTheDrawRecordAndAnotherBookTakesItOver) {
    MakeBook(3);
    OpenWindow();
    auto* record = static_cast<CanvasDrawContext*>(Page(0)->SketchOS_ptr);
    ASSERT_NE(record, nullptr);
    // One record serves the whole book, since its pages are drawn in the same canvas.
    for (int i = 1; i < 3; ++i) EXPECT_EQ(Page(i)->SketchOS_ptr, record);
    BookRecord* other = nullptr;
    ASSERT_EQ(Book_New(&other, nullptr), 0u);
    void* entry = nullptr;
    ASSERT_EQ(Book_AddComponent(other, &entry, kBookComponentPages, nullptr, 0), 0u);
    window->setBook(other);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Page(i)->SketchOS_ptr, nullptr) << "the old book is detached";
    // The same record moves to the new book; no second one is made.
    EXPECT_EQ(static_cast<Sketch*>(entry)->SketchOS_ptr, record);
    // The window has to let go of the other book before that book is disposed of below.
    window->setBook(book);
    EXPECT_EQ(static_cast<Sketch*>(entry)->SketchOS_ptr, nullptr);
    Book_Dispose(other);
}

TEST_F(BookWindowTest, TheStatusMessageShowsOnlyInTheCurrentBooksWindow) {
    MakeBook(1);
    OpenWindow();
    BookRecord* second = nullptr;
    ASSERT_EQ(Book_New(&second, nullptr), 0u);
    void* entry = nullptr;
    ASSERT_EQ(Book_AddComponent(second, &entry, kBookComponentPages, nullptr, 0), 0u);
    // Gives the page its visible area before a window is built on the book.
    static_cast<Sketch*>(entry)->d.sketchRect = kNewPageRect;
    auto* other = new BookWindowController(second);
    other->show();

    {
        // The current sketch decides which book's window gets the message. The inner scope ends
        // the guard before the checks.
        SketchCurrentGuard current(Page(0));
        Status_SetListMessage(0);
    }
    EXPECT_TRUE(window->statusMsg()->isVisibleTo(window));
    EXPECT_EQ(window->statusMsg()->text(), "Select or drag objects");
    EXPECT_EQ(BookWindowController::statusMessageBook(), book);
    // The message lies over the sketch and lets clicks through.
    EXPECT_EQ(window->statusMsg()->parentWidget(), View());
    EXPECT_TRUE(window->statusMsg()->testAttribute(Qt::WA_TransparentForMouseEvents));
    {
        SketchCurrentGuard current(static_cast<Sketch*>(entry));
        Status_SetListMessage(2);
    }
    // There is one status message at a time, so showing it in the second window takes it from the
    // first.
    EXPECT_FALSE(window->statusMsg()->isVisibleTo(window)) << "the first book's message is hidden";
    EXPECT_TRUE(other->statusMsg()->isVisibleTo(other));
    EXPECT_EQ(BookWindowController::statusMessageBook(), second);
    {
        SketchCurrentGuard current(static_cast<Sketch*>(entry));
        Status_ClearMessage(0);
    }
    EXPECT_FALSE(other->statusMsg()->isVisibleTo(other));
    // The window goes before its book, so it never points to a disposed record.
    delete other;
    Book_Dispose(second);
}

TEST_F(BookWindowTest, AStatusColourWithoutAFrontSketchWaitsForTheNextUpdate) {
    MakeBook(1);
    OpenWindow();
    // This is the preference colour the message takes; the last check expects it as pure red.
    Page(0)->d.pref.colors.component[6] = RGBColorStruct{0xFFFF, 0, 0};
    {
        SketchCurrentGuard none(nullptr);
        Sketch_ActivateFront();  // no front sketch
    }
    window->updateStatusMsgColor();
    // Without a front sketch there is no page to read the colour from, so the window notes that
    // the update is due.
    EXPECT_TRUE(window->needsDeferredStatusMsgColorUpdate());
    {
        SketchCurrentGuard current(Page(0));
        Sketch_ActivateFront();
        // Showing a message with a front sketch again carries out the noted update and clears the
        // flag.
        Status_SetListMessage(0);
    }
    EXPECT_FALSE(window->needsDeferredStatusMsgColorUpdate());
    EXPECT_EQ(window->statusMsg()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST_F(BookWindowTest, ScreenPointsBecomeSketchPointsTruncatedTowardZero) {
    MakeBook(1);
    OpenWindow();
    // A negative origin tells truncation from rounding down, which would give -90 for x below.
    Canvas()->scrollTo(QPointF(-100.0, 20.0));
    const QPoint viewOrigin = View()->mapToGlobal(QPoint(0, 0));
    const INT_Point p = window->screenToCanvasPoint(QPointF(viewOrigin) + QPointF(10.9, 5.2));
    EXPECT_EQ(p.x, -89);  // -100 + 10.9 = -89.1 truncates to -89
    EXPECT_EQ(p.y, 25);
    // Scaling about the top-left corner keeps that corner in place. 30 screen pixels are then 15
    // sketch units: -100 + 15 = -85 and 20 + 15 = 35.
    Canvas()->scrollView()->setMagnification(2.0, QPointF(-100.0, 20.0));
    const INT_Point q = window->screenToCanvasPoint(QPointF(viewOrigin) + QPointF(30, 30));
    EXPECT_EQ(q.x, -85);
    EXPECT_EQ(q.y, 35);
}

TEST_F(BookWindowTest, AnEditSessionResetsTheViewsTextInputAndShowsTheBookCaret) {
    MakeBook(1);
    OpenWindow();
    SketchCurrentGuard current(Page(0));
    // Leaves marked text behind so that the reset at the start of the session can be seen.
    View()->setMarkedTextRange({0, 3});
    void* session = nullptr;
    OS_BeginTextEditSession(&session, 0);
    EXPECT_EQ(View()->markedTextRange(), kNoMarkedText);
    ASSERT_NE(window->optionalSketchMfsCursor(), nullptr);
    EXPECT_EQ(MfsCursorView::global(), window->optionalSketchMfsCursor());
    // The vertical coordinate comes first in these points: the caret stands at x 50 and runs from
    // y 100 to 114, both ends included, which makes 15 pixels.
    MfsCursorView::turnOnFrom(INT_Point{100, 50}, INT_Point{114, 50});
    const QRect caret = window->getBookMfsCursorScreenRect();
    EXPECT_EQ(caret.topLeft(), View()->mapToGlobal(QPoint(50, 100)));
    EXPECT_EQ(caret.height(), 15);
    // The engine scrolls its sketch: the caret moves with it.
    OS_ScrollCanvasTo(INT_Point{10, 20});
    // Scrolled by 10 down and 20 across, the caret moves from (50, 100) to (30, 90) in the view.
    EXPECT_EQ(window->getBookMfsCursorScreenRect().topLeft(), View()->mapToGlobal(QPoint(30, 90)));
    // Marked again, so that ending the session has to do its own reset.
    View()->setMarkedTextRange({0, 1});
    OS_EndTextEditSession(session, 0);
    EXPECT_EQ(View()->markedTextRange(), kNoMarkedText);
    // The caret view is kept after the session and only hidden.
    EXPECT_TRUE(window->optionalSketchMfsCursor()->hidden);
}

TEST_F(BookWindowTest, FormulaTextIsMeasuredWithThePagesSketchView) {
    MakeBook(2);
    OpenWindow();
    EXPECT_EQ(OS_MfsBeginMeasuring(Page(0)), View());
    EXPECT_EQ(OS_MfsBeginMeasuring(Page(1)), View()) << "every page draws in the same view";
    Sketch* loose = Sketch_New(0, nullptr);
    ASSERT_NE(loose, nullptr);
    // A sketch that belongs to no window has no view to measure with.
    EXPECT_EQ(OS_MfsBeginMeasuring(loose), nullptr);
    Sketch_Dispose(loose);
}

TEST_F(BookWindowTest, TheEnginesBooksAreVisitedInOrderUntilTheVisitSaysStop) {
    MakeBook(1);
    OpenWindow();
    BookRecord* second = nullptr;
    ASSERT_EQ(Book_New(&second, nullptr), 0u);
    auto* other = new BookWindowController(second);
    std::vector<BookRecord*> seen;
    // The callback is a plain function pointer and cannot capture, so the list travels through the
    // refcon.
    OS_ForEachOpenBook(
        [](BookRecord* b, Sketch* page, void* refcon) -> Bool {
            static_cast<std::vector<BookRecord*>*>(refcon)->push_back(b);
            EXPECT_EQ(page, Book_GetActivePage(b));
            return 1;
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<BookRecord*>{book, second}));
    seen.clear();
    OS_ForEachOpenBook([](BookRecord* b, Sketch*, void* refcon) -> Bool {
        static_cast<std::vector<BookRecord*>*>(refcon)->push_back(b);
        // Returning 0 stops the walk after the first book, where 1 above continues it.
        return 0;
    }, &seen);
    EXPECT_EQ(seen.size(), 1u);
    delete other;
    Book_Dispose(second);
}

TEST_F(BookWindowTest, AWindowThatStaysAboveCoversTheSketchInSketchCoordinates) {
    MakeBook(1);
    OpenWindow();
    // The Tool flag makes this the kind of window that stays above the sketch.
    QWidget palette(nullptr, Qt::Tool);
    const QPoint origin = View()->mapToGlobal(QPoint(0, 0));
    palette.setGeometry(QRect(origin + QPoint(20, 30), QSize(100, 50)));
    palette.show();
    QCoreApplication::processEvents();
    // A null iterator starts the walk. The calls advance it until no covering window is left.
    void* iterator = nullptr;
    INT_Rect r;
    ASSERT_TRUE(OS_NextCoveringWindowRect(Page(0), &iterator, &r));
    // The frame includes the title bar, so the expected values come from it and not from the 20
    // and 30 used for placing.
    const QRect frame = palette.frameGeometry();
    EXPECT_EQ(r.left, frame.left() - origin.x());
    EXPECT_EQ(r.top, frame.top() - origin.y());
    EXPECT_EQ(r.right, frame.right() + 1 - origin.x());
    EXPECT_FALSE(OS_NextCoveringWindowRect(Page(0), &iterator, &r));
    // The finished walk sets the iterator back to null, so the call after the move starts a new
    // one.
    EXPECT_EQ(iterator, nullptr);
    // Moved off the sketch, it covers nothing.
    palette.move(origin + QPoint(2000, 2000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(OS_NextCoveringWindowRect(Page(0), &iterator, &r));
}

}  // namespace
