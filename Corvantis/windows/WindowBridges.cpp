/*
 * Turns calls that carry a BookRecord, an opaque view pointer or a caret into calls on the Qt
 * window or view that shows it. The target is looked up again at each call instead of being kept
 * here, and when none is found the call does nothing or returns a plain fallback. The functions
 * sit in an unnamed namespace, so other code reaches them only through the pointers that
 * Windows_InstallShellHooks hands out; it has to run before the first such call.
 */
#include "Corvantis/windows/WindowBridges.h"

#include <algorithm>

#include <QApplication>
#include <QString>

#include "Corvantis/menus/PopupMenuRunner.h"
#include "Corvantis/windows/BookWindowController.h"
#include "Corvantis/windows/InternalCanvas.h"
#include "Corvantis/windows/TNQCanvas.h"
#include "engine/core/sketch.h"
#include "platform/bridges.h"
#include "platform/hooks.h"
#include "platform/mfsos.h"

namespace {

BookWindowController* WindowOf(const BookRecord* book) { return BookWindowController::forBook(book); }

TNQCanvas* CanvasOf(const BookRecord* book) {
    BookWindowController* window = WindowOf(book);
    return window ? window->canvas() : nullptr;
}

void InvalidateCanvasRect(void* view, const INT_Rect* rect) {
    // A null rect is ignored; it does not stand for the whole view.
    if (TNQCanvas* canvas = TNQCanvas::FromView(view); canvas && rect) canvas->invalidateSketchRect(*rect);
}

// The current book's canvas scrolls (its view redrawn at once) and the
// caret follows.
void ScrollCanvasTo(INT_Point origin) {
    BookRecord* book = Sketch_GetCurrentBook();
    BookWindowController* window = WindowOf(book ? book : Sketch_GetFrontBook());
    if (!window || !window->canvas()) return;
    window->canvas()->scrollTo(QPointF(origin.x, origin.y));
    // repaint() paints before it returns, where update() would wait for the event loop, so the
    // caret is placed only after the view has been drawn at its new origin.
    window->canvas()->primalView()->repaint();
    MfsCursorView::synchronizePosition();
    window->caretChanged();
}

void UpdateStatusMessage(BookRecord* book) {
    if (BookWindowController* window = WindowOf(book)) window->updateStatusMsg();
}

void UpdateStatusMessageColor(BookRecord* book) {
    if (BookWindowController* window = WindowOf(book)) window->updateStatusMsgColor();
}

void SetSketchTextInput(BookRecord* book, bool start) {
    if (TNQCanvas* canvas = CanvasOf(book)) canvas->primalView()->startOrStopMfsSessionEdit_NSTextClientBridge(start);
}

void PrepareBookCaret(BookRecord* book) {
    if (BookWindowController* window = WindowOf(book)) window->prepareBookwideSketchMfsCursor();
}

void* PrimalViewOfCanvas(void* view) {
    TNQCanvas* canvas = TNQCanvas::FromView(view);
    return canvas ? canvas->primalView() : nullptr;
}

void UpdateScrollView(BookRecord* book) {
    if (TNQCanvas* canvas = CanvasOf(book)) canvas->updateScrollView();
}

void ForEachOpenBook(bool (*visit)(BookRecord* book, void* refcon), void* refcon) {
    for (BookWindowController* window : BookWindowController::allControllers()) {
        if (BookWindowController::forBook(window->book()) != window) continue;  // closed meanwhile
        // A visitor that returns false ends the walk, and a window without a book is passed over.
        if (window->book() && !visit(window->book(), refcon)) return;
    }
}

// The palettes and other windows that stay above the document windows,
// where they overlap the book window's sketch view.  This platform cannot
// see the windows of other programs.
int32_t CoveringWindowRects(BookRecord* book, INT_Rect* rects, int32_t max) {
    // Writes at most max rectangles, in sketch coordinates, and returns how many; a hidden window
    // or a null array gives 0.
    BookWindowController* window = WindowOf(book);
    if (!window || !window->canvas() || !window->isVisible() || !rects) return 0;
    QWidget* view = window->canvas()->primalView();
    // Global coordinates, to match the frameGeometry() of the top-level widgets below.
    const QRect frame(view->mapToGlobal(QPoint(0, 0)), view->size());
    int32_t n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (n >= max) break;
        if (w == window || !w->isVisible()) continue;
        // The type is compared whole because Qt's window types share bits: Qt::Tool contains the
        // bits of Qt::Popup, so a bit test for one could match the other.
        const bool above = (w->windowFlags() & Qt::WindowStaysOnTopHint) || w->windowType() == Qt::Tool ||
                           w->windowType() == Qt::Popup || w->isModal();
        if (!above) continue;
        const QRect overlap = w->frameGeometry().intersected(frame);
        if (overlap.isEmpty()) continue;
        const INT_Point topLeft = window->screenToCanvasPoint(QPointF(overlap.topLeft()));
        // QRect::bottomRight() is the last pixel inside: for left 10 and width 5 it gives x = 14.
        // Adding 1 gives the outer edge, 15, so that right minus left is the true width.
        const INT_Point bottomRight = window->screenToCanvasPoint(QPointF(overlap.bottomRight() + QPoint(1, 1)));
        rects[n++] = INT_Rect{topLeft.y, topLeft.x, bottomRight.y, bottomRight.x};
    }
    return n;
}

void BookDidSwitchPage(BookRecord* book, int32_t oldIndex, int32_t newIndex) {
    if (BookWindowController* window = WindowOf(book)) window->bookDidSwitchPage(oldIndex, newIndex);
}

void BookPagesChanged(BookRecord* book) {
    if (BookWindowController* window = WindowOf(book)) window->pagesHaveChangedIdentity();
}

void BookDisplayName(BookRecord* book, UniChar* buffer, size_t capacity) {
    BookWindowController* window = WindowOf(book);
    // Without a window the buffer is left untouched, so the caller must not count on a terminator
    // then.
    if (!window || !buffer || capacity == 0) return;
    const QString name = window->displayName();
    // One unit is kept for the terminator: a 10-unit name in a buffer of 8 is cut to 7 units plus
    // the 0, and a capacity of 1 yields an empty string.
    const size_t n = std::min(static_cast<size_t>(name.size()), capacity - 1);
    for (size_t i = 0; i < n; ++i) buffer[i] = name.at(static_cast<qsizetype>(i)).unicode();
    buffer[n] = 0;
}

// A point of the current book's sketch (the front book's when none is
// current) on the screen, for the popups that open there.
QPoint SketchPointToGlobal(INT_Point point) {
    BookRecord* book = Sketch_GetCurrentBook();
    TNQCanvas* canvas = CanvasOf(book ? book : Sketch_GetFrontBook());
    // With no canvas to map through, the sketch coordinates are returned unchanged.
    if (!canvas) return QPoint(point.x, point.y);
    InternalCanvas* view = canvas->primalView();
    // toWidget() is given a rectangle, so the point travels as one of zero size and is read back
    // from its top left corner.
    const QPointF local = view->toWidget(QRectF(point.x, point.y, 0, 0)).topLeft();
    return view->mapToGlobal(local.toPoint());
}

void RedisplayView(void* view) {
    if (InternalCanvas* canvas = InternalCanvas::FromView(view)) canvas->update();
}

void CaretChanged(const MfsCursorView* caret) {
    if (BookWindowController* window = BookWindowController::forCaret(caret)) window->caretChanged();
}

}  // namespace

void Windows_InstallShellHooks() {
    // Held by reference, so the assignments fill the shared table and not a local copy.
    OSShellHooks& hooks = OS_ShellHooks();
    hooks.invalidateCanvasRect = &InvalidateCanvasRect;
    hooks.scrollCanvasTo = &ScrollCanvasTo;
    hooks.updateStatusMessage = &UpdateStatusMessage;
    hooks.updateStatusMessageColor = &UpdateStatusMessageColor;
    hooks.setSketchTextInput = &SetSketchTextInput;
    hooks.prepareBookCaret = &PrepareBookCaret;
    hooks.primalViewOfCanvas = &PrimalViewOfCanvas;
    hooks.updateScrollView = &UpdateScrollView;
    hooks.forEachOpenBook = &ForEachOpenBook;
    hooks.coveringWindowRects = &CoveringWindowRects;
    hooks.bookDidSwitchPage = &BookDidSwitchPage;
    hooks.bookPagesChanged = &BookPagesChanged;
    hooks.bookDisplayName = &BookDisplayName;
    MFS_OS_SetRedisplayProc(&RedisplayView);
    MfsCursorView::setViewProc(&CaretChanged);
    OS_InstallBridgeProcs();
    PopupMenuRunner::setSketchPlacer(&SketchPointToGlobal);
}
