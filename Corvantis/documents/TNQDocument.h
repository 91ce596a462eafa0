// A document: the platform object around one book of the engine.
//
// It creates the book of a new document, reads a book from a file, from
// bytes or from a web link, writes the book's bytes when it is saved,
// reverts, and keeps its edited state in line with the book's modified
// state.  The engine owns the book; the document holds it and disposes of
// it when it lets it go.
//
// Every engine error is shown once, by the engine's own alert
// (TnqErr_Report); a method that fails after that answers false (the
// "silent error": the caller shows nothing more).  Non-fatal codes (19 or
// less) are notices: reading and writing still succeed.
#pragma once

#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include "engine/base/types.h"
#include "engine/documents/stream.h"

struct BookRecord;
class BookWindowController;

class TNQDocument : public QObject {
    Q_OBJECT

public:
    // The native document type and its extension.
    static const QString& nativeType();  // "Corvantis document"
    static constexpr const char* kExtension = "tnq";
    // The longest link a document is read from, in UTF-16 units; a longer
    // one is refused (403), never cut.
    static constexpr int kMaxLinkUnits = 4095;

    TNQDocument();
    ~TNQDocument() override;

    // A new document with a new book of one page (sketchRect 0, 0, 540,
    // 780; window size 540 by 780); null after the engine's alert when the
    // book cannot be made.
    static TNQDocument* initWithType(const QString& type);

    // One book window for the book.
    void makeWindowControllers();
    const std::vector<BookWindowController*>& windowControllers() const { return windowControllers_; }
    void showWindows();

    // Takes the new book, hands it to the window, then disposes of the old
    // one: the window never shows a disposed book.
    void setBook(BookRecord* book);
    BookRecord* book() const { return book_; }

    // The native file's bytes; false after the alert.
    bool dataOfType(const QString& type, QByteArray* data);
    // Web links are downloaded; other URLs are read as files (then
    // readFromData).  False after the alert when nothing could be read.
    bool readFromURL(const QUrl& url, const QString& type);
    bool readFromData(const QByteArray& data, const QString& type);
    TnqErr loadBookFromStream(StreamID stream);
    // Reads the file again and shows the new book in the same window.
    bool revertToContentsOfURL(const QUrl& url, const QString& type);

    // Save and Revert to Saved are enabled only while the book has unsaved
    // changes (Revert also needs a file).
    enum class Item { Save, Revert, Other };
    bool validateUserInterfaceItem(Item item) const;

    bool syncDirtyFromOwningBook();
    // Closes the windows, disposes of the book and leaves the controller,
    // which deletes the document: nothing may touch it afterwards.
    virtual void close();

    // Brings the edited state of the book's window and document in line
    // with the book; answers whether the book has unsaved changes.
    static bool syncDocDirtyFromBook(BookRecord* book);
    static bool syncAllOpenDocsDirtyStatusToTheirBooks();
    static TNQDocument* getDocFromOwningBook(BookRecord* book);

    // ---- What the platform's document keeps ----

    // The file (empty for an untitled document or a draft).
    const QUrl& fileURL() const { return fileURL_; }
    void setFileURL(const QUrl& url);
    const QString& fileType() const { return fileType_; }
    void setFileType(const QString& type) { fileType_ = type; }
    // Whether the last read opened an older document as a copy.
    bool readAsCopy() const { return readAsCopy_; }
    // A draft (a downloaded document, or one opened as a copy) has no file:
    // saving asks for one.
    bool isDraft() const { return draft_; }
    void setDraft(bool draft) { draft_ = draft; }
    // The file's name without its extension, else "Untitled N".
    QString displayName() const;
    void setUntitledName(const QString& name) { untitledName_ = name; }
    // The optional window title, else the display name.
    QString windowTitleForDisplay() const;

    // The edited state: changes done and cleared.
    enum class Change { Done, Cleared };
    void updateChangeCount(Change change);
    bool isDocumentEdited() const { return edited_; }

    const QString& optWindowTitle() const { return optWindowTitle_; }
    void setOptWindowTitle(const QString& title);
    const QByteArray& sketchData() const { return sketchData_; }
    void setSketchData(const QByteArray& data) { sketchData_ = data; }

private:
    bool reportRead(TnqErr code);

    BookRecord* book_ = nullptr;
    QString optWindowTitle_;
    QByteArray sketchData_;

    std::vector<BookWindowController*> windowControllers_;
    QUrl fileURL_;
    QString fileType_;
    QString untitledName_;
    bool draft_ = false;
    bool edited_ = false;
    bool readAsCopy_ = false;
};
