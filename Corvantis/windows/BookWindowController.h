// The book window, in its least form until the sketch view and the page
// tabs are in: a plain window sized for the book's active page, titled by
// its document, whose edited state shows as "[*]" in the title, and which
// makes its page the front sketch when it becomes active.
#pragma once

#include <QMainWindow>

struct BookRecord;
class TNQDocument;

class BookWindowController : public QMainWindow {
    Q_OBJECT

public:
    explicit BookWindowController(BookRecord* book);
    ~BookWindowController() override;

    static BookWindowController* initWithBook(BookRecord* book) { return new BookWindowController(book); }

    QMainWindow* window() { return this; }
    BookRecord* book() const { return book_; }
    void setBook(BookRecord* book);
    void setDocument(TNQDocument* document) { document_ = document; }
    TNQDocument* document() const { return document_; }

    // Shows the book: the controller becomes the book's window controller
    // and the window takes the size of the active page's sketchRect.
    void launchNewBookInWindow();
    // The title of the document (its optional window title, else its
    // display name) with the edited-state placeholder.
    void synchronizeWindowTitleWithDocumentName();
    void windowDidBecomeKey();
    // Detaches the book and closes the window without asking.
    void closeController();

    // The size of the window's content for the page's sketchRect.
    QSize contentSize() const;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    BookRecord* book_ = nullptr;
    TNQDocument* document_ = nullptr;
    int32_t newToolCounter_ = 0;
    bool closing_ = false;
};
