/*
 * Ties a window to one book: fits it to the active page's rectangle, links its closing to the
 * document's, and lays the status message and the caret over the sketch. Controllers enter a
 * shared list when made, which forBook and forCaret search, and the book points back through
 * BookOS_Ptr. gStatusMessageBook is shared by all windows and names the book whose message was
 * last shown. windowWillClose lets go of book and canvas; both closeEvent and the destructor run
 * it, so it must stand being called twice.
 */
#include "Corvantis/windows/BookWindowController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QPalette>
#include <QResizeEvent>
#include <QTimer>

#include "Corvantis/documents/TNQDocument.h"
#include "Corvantis/documents/TNQDocumentController.h"
#include "Corvantis/menus/MainMenu.h"
#include "Corvantis/palettes/ToolboxController.h"
#include "Corvantis/palettes/ToolboxPanel.h"
#include "Corvantis/windows/InternalCanvas.h"
#include "Corvantis/windows/NotificationCenter.h"
#include "Corvantis/widgets/InputMapping.h"
#include "Corvantis/widgets/SharedUtilities.h"
#include "Corvantis/windows/TNQCanvas.h"
#include "Corvantis/windows/UnclickableNSTextField.h"
#include "engine/base/intgeom.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/interact/status.h"
#include "engine/objects/button.h"
#include "platform/canvas.h"
#include "platform/mfsos.h"
#include "ui_BookWindowController.h"

namespace {

constexpr int kStatusColorComponent = 6;
constexpr int kPaletteGap = 10;
constexpr int kStatusMargin = 6;
constexpr MfsCursorFrame kCaretFrame = {0, 0, 5, 5};

// The live controllers in the order they were made.
std::vector<BookWindowController*>& LiveControllers() {
    // The constructor appends and the destructor erases; the list owns none of its entries.
    static std::vector<BookWindowController*> controllers;
    return controllers;
}

// Not owned. setBook clears it when its book leaves the window, and updateStatusMsg when another
// book has become current.
BookRecord* gStatusMessageBook = nullptr;

// The right edge of the tool palette's window; 0 while it is not shown.
int ToolPaletteRightEdge() {
    ToolboxController* palette = ToolboxController::sharedInstance();
    if (!palette->isVisible()) return 0;
    // QRect::right() is the last column inside the frame, so a palette at 0 that is 80 wide has
    // right() 79 and its edge at 80.
    return palette->window()->frameGeometry().right() + 1;
}

}  // namespace

BookWindowController::BookWindowController(BookRecord* book, QWidget* parent)
    : QMainWindow(parent), ui_(new Ui::BookWindowController), book_(book) {
    // Entered before windowDidLoad, so lookups made while the window loads already find this
    // controller.
    LiveControllers().push_back(this);
    ui_->setupUi(this);
    canvas_ = ui_->canvas;
    statusMsg_ = ui_->statusMsg;
    pageTabContainer_ = ui_->pageTabContainer;
    windowDidLoad();
}

BookWindowController::~BookWindowController() {
    // Run while the list entry and ui_ still exist. After a normal close, book and canvas are
    // already null and little is left to do.
    windowWillClose();
    std::erase(LiveControllers(), this);
    delete ui_;
}

BookWindowController* BookWindowController::forBook(const BookRecord* book) {
    if (!book) return nullptr;
    for (BookWindowController* c : LiveControllers()) {
        if (c->book_ == book) return c;
    }
    return nullptr;
}

BookWindowController* BookWindowController::forCaret(const MfsCursorView* caret) {
    if (!caret) return nullptr;
    for (BookWindowController* c : LiveControllers()) {
        if (c->optionalSketchMfsCursor_.get() == caret) return c;
    }
    return nullptr;
}

BookRecord* BookWindowController::statusMessageBook() { return gStatusMessageBook; }

std::vector<BookWindowController*> BookWindowController::allControllers() { return LiveControllers(); }

void BookWindowController::windowDidLoad() {
    MainMenu::shared()->attachTo(menuBar());
    // The status message lies over the sketch, at its bottom left.
    if (statusMsg_ && canvas_) {
        // As a child of the sketch view the label is placed in that view's coordinates, and the
        // event filter tells when the view is resized.
        statusMsg_->setParent(canvas_->primalView());
        statusMsg_->hide();
        canvas_->primalView()->installEventFilter(this);
    }
    // Either the canvas receives the record or it is disposed of here, so it is not left without a
    // holder.
    if (CanvasDrawContext* record = OS_NewCanvasDrawRecord()) {
        if (canvas_) canvas_->setDrawContext(record);
        else OS_DisposeCanvasDrawRecord(record);
    }
    // Last, because it uses the canvas's draw context set above.
    launchNewBookInWindow();
}

void BookWindowController::launchNewBookInWindow() {
    Sketch* page = book_ ? Book_GetActivePage(book_) : nullptr;
    if (!book_ || !canvas_) return;
    // The guard lasts to the end of the function, so the calls below that name no page run under
    // it.
    SketchCurrentGuard current(page);
    book_->BookOS_Ptr = this;
    canvas_->setBook(book_);
    if (page) {
        OS_UpdateHighlightColors(canvas_->drawContext());
        // A copy, because fitting resizes the canvas, which can write a new visible area into the
        // page while the old corner is still needed for scrolling.
        const INT_Rect r = page->d.sketchRect;
        fitToSketchRect(r);
        canvas_->scrollTo(QPointF(r.left, r.top));
    }
    updateStatusMsgColor();
    if (page) {
        Button_ActivateSelected();
        Sketch_InvalRect(&page->d.sketchRect);
    }
    updateTitle();
}

void BookWindowController::fitToSketchRect(const INT_Rect& r) {
    // The edges are 16-bit but their distance may not be: -30000 to 30000 makes 60000, which
    // windowSize holds saturated as 32767.
    const int width = int32_t{r.right} - r.left;
    const int height = int32_t{r.bottom} - r.top;
    // INT_Point takes the vertical value first; contentSize reads the height back as y.
    book_->windowSize = INT_Point{INT_Saturate16(height), INT_Saturate16(width)};
    // The chrome around the canvas is only known once the layouts are in
    // force, which a hidden window's are not: it is measured again when the
    // window is first shown.
    pendingFit_ = !isVisible();
    pendingFitRect_ = r;
    if (QLayout* l = layout()) l->activate();
    if (QWidget* central = centralWidget(); central && central->layout()) central->layout()->activate();
    const QSize frame = canvas_->canvasSizeFromDesiredPrimalSize(QSize(std::max(width, 0), std::max(height, 0)));
    const int newWidth = frame.width();
    // Adds what the window holds above and below the canvas: a window 700 high with a canvas of
    // 640 adds 60.
    const int newHeight = frame.height() + (this->height() - canvas_->height());
    int x = this->x();
    if (x == 0) {
        // A window never placed goes beside the tool palette when the
        // palette stands at the left of the screen.
        const int edge = ToolPaletteRightEdge();
        // With an edge at 100 and a new width of 600 the limit is 150, so x becomes 110; with a
        // width of 400 the limit is 100 and x stays 0.
        if (edge >= 1 && edge < newWidth / 4) x = edge + kPaletteGap;
    }
    move(x, this->y());
    resize(newWidth, newHeight);
}

void BookWindowController::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    Sketch* page = book_ ? Book_GetActivePage(book_) : nullptr;
    if (!pendingFit_ || !page || !canvas_) return;
    // Showing laid the window out at the guessed size, which the page took
    // as its visible area: the page gets its own back, and the window is
    // fitted to it with the real chrome before it reaches the screen.
    SketchCurrentGuard current(page);
    page->d.sketchRect = pendingFitRect_;
    // The window counts as visible by now, so this call also resets pendingFit_ and later shows
    // leave the size alone.
    fitToSketchRect(pendingFitRect_);
    canvas_->scrollTo(QPointF(pendingFitRect_.left, pendingFitRect_.top));
}

void BookWindowController::setBook(BookRecord* book) {
    // Cleared only while it still points here, since another controller may have taken the book
    // over.
    if (book_ && book_->BookOS_Ptr == this) book_->BookOS_Ptr = nullptr;
    // Must come before the canvas is given the new book, as it compares with the one the canvas
    // still holds.
    if (canvas_ && gStatusMessageBook && gStatusMessageBook == canvas_->book()) gStatusMessageBook = nullptr;
    book_ = book;
    if (canvas_) canvas_->setBook(book);
}

void BookWindowController::setCanvas(TNQCanvas* canvas) {
    if (canvas_ == canvas) return;
    TNQCanvas* previous = canvas_;
    // Replaced before the old canvas releases its resources, so anything that asks for the canvas
    // meanwhile gets the new one.
    canvas_ = canvas;
    if (previous) previous->releaseResources();
}

void BookWindowController::windowDidBecomeKey() {
    Sketch* page = book_ ? Book_GetActivePage(book_) : nullptr;
    if (!page) return;
    SketchCurrentGuard current(page);
    if (Sketch_GetFront() != page) Sketch_ActivateFront();
}

QSize BookWindowController::contentSize() const {
    Sketch* page = book_ ? Book_GetActivePage(book_) : nullptr;
    // Without an active page the size stored by the last fit stands in; without a book the size is
    // invalid.
    if (!page) return book_ ? QSize(book_->windowSize.x, book_->windowSize.y) : QSize();
    const INT_Rect& r = page->d.sketchRect;
    return QSize(int32_t{r.right} - r.left, int32_t{r.bottom} - r.top);
}

void BookWindowController::synchronizeWindowTitleWithDocumentName() { updateTitle(); }

QString BookWindowController::displayName() const { return document_ ? document_->displayName() : displayName_; }

void BookWindowController::closeController() {
    // Tells closeEvent to close the window itself instead of passing the request to the document.
    closing_ = true;
    close();
}

QString BookWindowController::windowTitleForDocumentDisplayName(const QString& displayName) const {
    return optWindowTitle_.isEmpty() ? displayName : optWindowTitle_;
}

void BookWindowController::setDocumentDisplayName(const QString& name) {
    displayName_ = name;
    updateTitle();
}

void BookWindowController::setOptWindowTitle(const QString& title) {
    optWindowTitle_ = title;
    updateTitle();
}

void BookWindowController::updateTitle() {
    const QString title =
        document_ ? document_->windowTitleForDisplay() : windowTitleForDocumentDisplayName(displayName_);
    // Qt replaces [*] with the modified mark, or with nothing while the window is unmodified.
    setWindowTitle(title + QStringLiteral("[*]"));
}

bool BookWindowController::shouldCloseDocument() { return true; }

void BookWindowController::windowWillClose() {
    // Goes first, while canvas_ is still set: setBook needs it to clear the shared message book
    // and to take the book from the canvas.
    setBook(nullptr);
    if (caretWidget_) caretWidget_->hide();
    // Another window's caret may be the global one by now, and that one is left on.
    if (MfsCursorView* caret = optionalSketchMfsCursor_.get(); caret && MfsCursorView::global() == caret)
        MfsCursorView::turnOff();
    setCanvas(nullptr);
}

void BookWindowController::closeEvent(QCloseEvent* event) {
    if (!closing_ && document_) {
        // Closing the window closes the document, which asks about unsaved
        // changes first; the document closes the window when it goes.
        event->ignore();
        TNQDocument* document = document_;
        // Deferred so that the document is not closed from inside this window's close event. The
        // document may be gone when the timer fires, so its pointer is only compared with the open
        // documents until it is found among them.
        QTimer::singleShot(0, TNQDocumentController::sharedDocumentController(), [document] {
            if (TNQDocumentController* controller = TNQDocumentController::sharedDocumentController())
                if (controller->documents().contains(document)) controller->closeDocument(document);
        });
        return;
    }
    if (!shouldCloseDocument()) {
        event->ignore();
        return;
    }
    windowWillClose();
    QMainWindow::closeEvent(event);
}

void BookWindowController::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) windowDidBecomeKey();
    QMainWindow::changeEvent(event);
}

bool BookWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The label hangs from the view's bottom edge, so a change of height has to move it.
    if (canvas_ && watched == canvas_->primalView() && event->type() == QEvent::Resize) placeStatusMsg();
    return QMainWindow::eventFilter(watched, event);
}

void BookWindowController::placeStatusMsg() {
    if (!statusMsg_ || !canvas_) return;
    QWidget* view = canvas_->primalView();
    const QSize hint = statusMsg_->sizeHint();
    // A view 200 wide leaves 188, which cuts a hint of 250; a view narrower than both margins
    // gives 0, not a negative width.
    const int width = std::max(0, std::min(hint.width(), view->width() - 2 * kStatusMargin));
    statusMsg_->setGeometry(kStatusMargin, view->height() - hint.height() - kStatusMargin, width, hint.height());
}

// ---- Pages ----------------------------------------------------------------------------------

void BookWindowController::pageHasSwitchedFrom(int32_t, int32_t) {
    updateStatusMsgColor();
    if (canvas_) canvas_->activePageTabHasSwitched();
}

void BookWindowController::bookDidSwitchPage(int32_t oldIndex, int32_t newIndex) {
    if (!canvas_) return;
    // The new page comes back where it was scrolled to, and takes the
    // window's current size as its visible area.
    canvas_->updateDocTopLeftFromSketchRect();
    canvas_->updateSketchRectFromResizedContentView();
    canvas_->updateDocumentFrame();
    pageHasSwitchedFrom(oldIndex, newIndex);
    canvas_->primalView()->update();
    NotificationCenter::defaultCenter()->post(QString::fromLatin1(kPageFlipNotice));
    if (Sketch_GetCurrent()) OS_UpdateHighlightColors(canvas_->drawContext());
}

void BookWindowController::pagesHaveChangedIdentity() {
    if (canvas_) canvas_->mirrorBookWindowDrawingContextToSketchPages();
}

void BookWindowController::updatePageTabNames() { pagesHaveChangedIdentity(); }

// ---- The status message ------------------------------------------------------------------------

void BookWindowController::updateStatusMsg() {
    BookRecord* current = Sketch_GetCurrentBook();
    // One book's message shows at a time: when the current book has changed, the window of the
    // previous one hides its label first.
    if (gStatusMessageBook && gStatusMessageBook != current) {
        if (BookWindowController* other = forBook(gStatusMessageBook); other && other->statusMsg_)
            other->statusMsg_->hide();
        gStatusMessageBook = nullptr;
    }
    // Catches up on a colour change that came while there was no front sketch.
    if (needsDeferredStatusMsgColorUpdate_) updateStatusMsgColor();
    const UniChar* text = nullptr;
    OS_GetStatusMessage(&text);
    if (!statusMsg_) return;
    if (!text || !text[0]) {
        statusMsg_->hide();
        return;
    }
    gStatusMessageBook = current;
    // The same text again (every hover step asks) changes nothing on the
    // screen.
    const QString shown = QString::fromUtf16(text);
    if (shown == statusMsg_->text() && statusMsg_->isVisibleTo(this)) return;
    statusMsg_->setText(shown);
    // Placed after the text is set, because the size hint depends on it.
    placeStatusMsg();
    statusMsg_->show();
    // The caret widget is a sibling in the same view and may have been added later, which would
    // put it above the label.
    statusMsg_->raise();
}

void BookWindowController::updateStatusMsgColor() {
    Sketch* front = Sketch_GetFront();
    if (!front) {
        needsDeferredStatusMsgColorUpdate_ = true;
        return;
    }
    if (statusMsg_) {
        QPalette palette = statusMsg_->palette();
        palette.setColor(QPalette::WindowText,
                         colorFromRGBColorStruct(&front->d.pref.colors.component[kStatusColorComponent]));
        statusMsg_->setPalette(palette);
    }
    needsDeferredStatusMsgColorUpdate_ = false;
}

// ---- Points and the caret --------------------------------------------------------------------

INT_Point BookWindowController::screenToCanvasPoint(QPointF screenPoint) const {
    if (!canvas_) return INT_Point{0, 0};
    const QPointF inWindow = screenPoint - QPointF(mapToGlobal(QPoint(0, 0)));
    const QPointF at = canvas_->windowToCanvasPoint(inWindow);
    auto truncated = [](double v) -> INT_Coord {
        // Only NaN differs from itself; it has to go before the clamp and the cast.
        if (!(v == v)) return 0;
        // The clamp range is wider than 16 bits, so the cast is defined even for infinity and
        // saturation still picks the end: 50000 becomes 40000, then 32767.
        return INT_Saturate16(static_cast<int64_t>(std::trunc(std::clamp(v, -40000.0, 40000.0))));
    };
    return INT_Point{truncated(at.y()), truncated(at.x())};
}

void BookWindowController::prepareBookwideSketchMfsCursor() {
    if (!canvas_) return;
    // Made on first use and then kept; later calls only activate it again.
    if (!optionalSketchMfsCursor_) {
        optionalSketchMfsCursor_ = std::make_unique<MfsCursorView>(kCaretFrame);
        caretWidget_ = new QWidget(canvas_->primalView());
        caretWidget_->setAttribute(Qt::WA_TransparentForMouseEvents);
        caretWidget_->setAutoFillBackground(true);
        // Its own role: a child fills with its parent's role otherwise, and
        // the sketch view's is the paper.
        caretWidget_->setBackgroundRole(QPalette::Window);
        QPalette palette = caretWidget_->palette();
        palette.setColor(QPalette::Window, Qt::black);
        caretWidget_->setPalette(palette);
        caretWidget_->hide();
    }
    // Before caretChanged, which shows the widget only if this caret is the global one.
    optionalSketchMfsCursor_->activateAsGlobalMfsCursor();
    caretChanged();
}

void BookWindowController::caretChanged() {
    MfsCursorView* caret = optionalSketchMfsCursor_.get();
    if (!caret || !caretWidget_ || !canvas_) return;
    const MfsCursorFrame& f = caret->frame;
    const QRectF inSketch(f.x, f.y, f.width, f.height);
    QRect r = canvas_->primalView()->toWidget(inSketch).toAlignedRect();
    // An empty frame still gives a caret one pixel wide.
    if (r.width() < 1) r.setWidth(1);
    caretWidget_->setGeometry(r);
    caretWidget_->setVisible(!caret->hidden && MfsCursorView::global() == caret);
}

QRect BookWindowController::getBookMfsCursorScreenRect() const {
    if (!optionalSketchMfsCursor_ || !caretWidget_) return QRect();
    // Read from the widget, so it reflects the caret as caretChanged last placed it, even while
    // hidden.
    return QRect(caretWidget_->mapToGlobal(QPoint(0, 0)), caretWidget_->size());
}
