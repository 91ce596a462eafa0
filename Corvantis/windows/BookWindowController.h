// The book window: one a document, showing its book.
//
// The controller connects the book to the window's sketch container, sizes
// and places the window for the book's active page, makes the page the
// engine's front sketch when the window becomes active, shows the engine's
// status message over the sketch, keeps the caret view of in-place text
// editing, and follows the page switches and page changes that the engine
// reports for the book (platform/bridges.h).
//
// Each live controller can be found from its book (forBook), so that
// nothing takes a pointer the engine keeps for a controller on trust.
// Main thread only.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

#include "Corvantis/windows/TNQCanvas.h"
#include "engine/base/types.h"

struct BookRecord;
class MfsCursorView;
class TNQDocument;
class UnclickableNSTextField;

namespace Ui {
class BookWindowController;
}

class BookWindowController : public QMainWindow {
    Q_OBJECT

public:
    // The interface file "BookWindowController" with the book: loaded, the
    // draw record made, the book shown.
    explicit BookWindowController(BookRecord* book, QWidget* parent = nullptr);
    ~BookWindowController() override;

    static BookWindowController* initWithBook(BookRecord* book) { return new BookWindowController(book); }

    // The live controller showing the book, or null.
    static BookWindowController* forBook(const BookRecord* book);
    // The controller whose caret view this is, or null.
    static BookWindowController* forCaret(const MfsCursorView* caret);
    // Every live controller, in the order they were made.
    static std::vector<BookWindowController*> allControllers();
    // The book whose window shows the status message now, or null.
    static BookRecord* statusMessageBook();

    void windowDidLoad();
    void launchNewBookInWindow();
    void setBook(BookRecord* book);
    void setCanvas(TNQCanvas* canvas);
    void windowDidBecomeKey();
    // The document the window shows; its title follows the document's.
    void setDocument(TNQDocument* document) { document_ = document; }
    TNQDocument* document() const { return document_; }
    void synchronizeWindowTitleWithDocumentName();
    // Detaches the book and closes the window without asking.
    void closeController();
    // The size of the sketch view's content for the active page's sketchRect.
    QSize contentSize() const;
    QString windowTitleForDocumentDisplayName(const QString& displayName) const;
    bool shouldCloseDocument();
    void windowWillClose();

    void pageHasSwitchedFrom(int32_t oldIndex, int32_t newIndex);
    // After a page switch the engine has made (the page-switch hook).
    void bookDidSwitchPage(int32_t oldIndex, int32_t newIndex);
    void pagesHaveChangedIdentity();
    void updatePageTabNames();
    void updateStatusMsg();
    void updateStatusMsgColor();
    INT_Point screenToCanvasPoint(QPointF screenPoint) const;
    void prepareBookwideSketchMfsCursor();
    QRect getBookMfsCursorScreenRect() const;
    // The caret view changed: its widget follows it.
    void caretChanged();

    BookRecord* book() const { return book_; }
    TNQCanvas* canvas() const { return canvas_; }
    UnclickableNSTextField* statusMsg() const { return statusMsg_; }
    void setStatusMsg(UnclickableNSTextField* field) { statusMsg_ = field; }
    QWidget* pageTabContainer() const { return pageTabContainer_; }
    void setPageTabContainer(QWidget* container) { pageTabContainer_ = container; }
    int32_t newToolCounter() const { return newToolCounter_; }
    bool needsDeferredStatusMsgColorUpdate() const { return needsDeferredStatusMsgColorUpdate_; }
    MfsCursorView* optionalSketchMfsCursor() const { return optionalSketchMfsCursor_.get(); }

    // The document's names, which the window's title shows.
    void setDocumentDisplayName(const QString& name);
    void setOptWindowTitle(const QString& title);
    // The document's display name (the one set here without a document).
    QString displayName() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeStatusMsg();
    // Sizes the window so that its sketch view shows r (sketch coordinates).
    void fitToSketchRect(const INT_Rect& r);
    void updateTitle();

    Ui::BookWindowController* ui_;
    QPointer<TNQCanvas> canvas_;
    BookRecord* book_ = nullptr;
    TNQDocument* document_ = nullptr;
    bool closing_ = false;
    bool pendingFit_ = false;
    INT_Rect pendingFitRect_ = {};
    int32_t newToolCounter_ = 0;
    std::unique_ptr<MfsCursorView> optionalSketchMfsCursor_;
    QWidget* caretWidget_ = nullptr;
    bool needsDeferredStatusMsgColorUpdate_ = true;
    UnclickableNSTextField* statusMsg_ = nullptr;
    QWidget* pageTabContainer_ = nullptr;
    QString displayName_;
    QString optWindowTitle_;
};
