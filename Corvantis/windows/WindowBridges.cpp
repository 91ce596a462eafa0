#include "Corvantis/windows/WindowBridges.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QString>

#include "Corvantis/windows/BookWindowController.h"
#include "Corvantis/windows/InternalCanvas.h"
#include "Corvantis/windows/TNQCanvas.h"
#include "engine/core/sketch.h"
#include "platform/bridges.h"
#include "platform/hooks.h"
#include "platform/mfsos.h"

namespace {

constexpr uint32_t kMenuSeparator = 0;
constexpr uint32_t kMenuEnabledItem = 3;

BookWindowController* WindowOf(const BookRecord* book) { return BookWindowController::forBook(book); }

TNQCanvas* CanvasOf(const BookRecord* book) {
    BookWindowController* window = WindowOf(book);
    return window ? window->canvas() : nullptr;
}

QString Text(const UniChar* s) { return s ? QString::fromUtf16(s) : QString(); }

void InvalidateCanvasRect(void* view, const INT_Rect* rect) {
    if (TNQCanvas* canvas = TNQCanvas::FromView(view); canvas && rect) canvas->invalidateSketchRect(*rect);
}

// The current book's canvas scrolls (its view redrawn at once) and the
// caret follows.
void ScrollCanvasTo(INT_Point origin) {
    BookRecord* book = Sketch_GetCurrentBook();
    BookWindowController* window = WindowOf(book ? book : Sketch_GetFrontBook());
    if (!window || !window->canvas()) return;
    window->canvas()->scrollTo(QPointF(origin.x, origin.y));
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
        if (window->book() && !visit(window->book(), refcon)) return;
    }
}

// The palettes and other windows that stay above the document windows,
// where they overlap the book window's sketch view.  This platform cannot
// see the windows of other programs.
int32_t CoveringWindowRects(BookRecord* book, INT_Rect* rects, int32_t max) {
    BookWindowController* window = WindowOf(book);
    if (!window || !window->canvas() || !window->isVisible() || !rects) return 0;
    QWidget* view = window->canvas()->primalView();
    const QRect frame(view->mapToGlobal(QPoint(0, 0)), view->size());
    int32_t n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (n >= max) break;
        if (w == window || !w->isVisible()) continue;
        const bool above = (w->windowFlags() & Qt::WindowStaysOnTopHint) || w->windowType() == Qt::Tool ||
                           w->windowType() == Qt::Popup || w->isModal();
        if (!above) continue;
        const QRect overlap = w->frameGeometry().intersected(frame);
        if (overlap.isEmpty()) continue;
        const INT_Point topLeft = window->screenToCanvasPoint(QPointF(overlap.topLeft()));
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
    if (!window || !buffer || capacity == 0) return;
    const QString name = window->displayName();
    const size_t n = std::min(static_cast<size_t>(name.size()), capacity - 1);
    for (size_t i = 0; i < n; ++i) buffer[i] = name.at(static_cast<qsizetype>(i)).unicode();
    buffer[n] = 0;
}

// An item with the title, no action and no key equivalent, enabled only
// for kind 3; kind 0 a separator.
void* MenuAddItem(void* menu, uint32_t kind, const UniChar* title, bool checked) {
    auto* m = static_cast<QMenu*>(menu);
    if (kind == kMenuSeparator) {
        m->addSeparator();
        return nullptr;
    }
    QAction* item = m->addAction(Text(title));
    item->setCheckable(checked);
    item->setChecked(checked);
    item->setEnabled(kind == kMenuEnabledItem);
    return item;
}

void* MenuAddSubmenu(void* menu, const UniChar* title, bool checked) {
    auto* m = static_cast<QMenu*>(menu);
    QMenu* submenu = m->addMenu(Text(title));
    submenu->menuAction()->setCheckable(checked);
    submenu->menuAction()->setChecked(checked);
    return submenu;
}

void RedisplayView(void* view) {
    if (InternalCanvas* canvas = InternalCanvas::FromView(view)) canvas->update();
}

void CaretChanged(const MfsCursorView* caret) {
    if (BookWindowController* window = BookWindowController::forCaret(caret)) window->caretChanged();
}

}  // namespace

void Windows_InstallShellHooks() {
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
    hooks.menuAddItem = &MenuAddItem;
    hooks.menuAddSubmenu = &MenuAddSubmenu;
    MFS_OS_SetRedisplayProc(&RedisplayView);
    MfsCursorView::setViewProc(&CaretChanged);
    OS_InstallBridgeProcs();
}
