#include "Corvantis/windows/BookWindowController.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QTimer>

#include "Corvantis/documents/TNQDocument.h"
#include "Corvantis/documents/TNQDocumentController.h"
#include "Corvantis/menus/MainMenu.h"
#include "Corvantis/palettes/ToolboxController.h"
#include "Corvantis/palettes/ToolboxPanel.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"

BookWindowController::BookWindowController(BookRecord* book) : book_(book) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCentralWidget(new QWidget(this));
    centralWidget()->setAutoFillBackground(true);
    centralWidget()->setBackgroundRole(QPalette::Base);
    MainMenu::shared()->attachTo(menuBar());
}

BookWindowController::~BookWindowController() {
    if (book_ && book_->BookOS_Ptr == this) book_->BookOS_Ptr = nullptr;
}

void BookWindowController::setBook(BookRecord* book) {
    if (book_ && book_->BookOS_Ptr == this) book_->BookOS_Ptr = nullptr;
    book_ = book;
}

QSize BookWindowController::contentSize() const {
    Sketch* page = Book_GetActivePage(book_);
    if (!page) return QSize(book_ ? book_->windowSize.x : 0, book_ ? book_->windowSize.y : 0);
    const INT_Rect& r = page->d.sketchRect;
    return QSize(r.right - r.left, r.bottom - r.top);
}

void BookWindowController::launchNewBookInWindow() {
    if (!book_) return;
    Sketch* page = Book_GetActivePage(book_);
    SketchCurrentGuard current(page);
    book_->BookOS_Ptr = this;
    const QSize content = contentSize();
    book_->windowSize.x = static_cast<INT_Coord>(content.width());
    book_->windowSize.y = static_cast<INT_Coord>(content.height());
    // The window adds its menu bar around the content.
    const int chrome = menuBar() ? menuBar()->sizeHint().height() : 0;
    resize(content.width(), content.height() + chrome);
    // A window never placed goes beside the tool palette.
    if (x() == 0) {
        const int edge = ToolboxController::sharedInstance()->window()->frameGeometry().right() + 1;
        if (edge >= 1 && edge < content.width() / 4) move(edge + 10, y());
    }
    if (page) Sketch_InvalRect(&page->d.sketchRect);
    synchronizeWindowTitleWithDocumentName();
}

void BookWindowController::synchronizeWindowTitleWithDocumentName() {
    if (!document_) return;
    setWindowTitle(document_->windowTitleForDisplay() + QStringLiteral("[*]"));
}

void BookWindowController::windowDidBecomeKey() {
    Sketch* page = Book_GetActivePage(book_);
    if (!page) return;
    SketchCurrentGuard current(page);
    if (Sketch_GetFront() != page) Sketch_ActivateFront();
}

void BookWindowController::closeController() {
    closing_ = true;
    setBook(nullptr);
    close();
}

void BookWindowController::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) windowDidBecomeKey();
    QMainWindow::changeEvent(event);
}

void BookWindowController::closeEvent(QCloseEvent* event) {
    if (closing_ || !document_) {
        event->accept();
        return;
    }
    // Closing the window closes the document, which asks about unsaved
    // changes first; the document closes the window when it goes.
    event->ignore();
    TNQDocument* document = document_;
    QTimer::singleShot(0, TNQDocumentController::sharedDocumentController(), [document] {
        if (TNQDocumentController* controller = TNQDocumentController::sharedDocumentController())
            if (controller->documents().contains(document)) controller->closeDocument(document);
    });
}
