/*
 * Ties an engine book to its file, its windows and its edited state. The document owns its book:
 * creation, reading and closing all pass through setBook, which updates the front window
 * controller and disposes the old book. Reading goes from a URL to bytes or a download, then to a
 * memory stream, then to loadBookFromStream; writing runs the other way. The book's modified state
 * is the source for the edited flags, which the sync methods copy to window and document.
 */
#include "Corvantis/documents/TNQDocument.h"

#include <QFile>
#include <QFileInfo>

#include "Corvantis/documents/TNQDocumentController.h"
#include "Corvantis/windows/BookWindowController.h"
#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/documents/net.h"
#include "engine/documents/url.h"
#include "platform/canvas.h"

namespace {

// The first page of a new document.
constexpr INT_Rect kNewPageRect = {0, 0, 540, 780};  // top, left, bottom, right

constexpr TnqErr kErrLinkRefused = 403;
constexpr TnqErr kErrNotReadable = 24;
constexpr TnqErr kErrOutOfMemory = 100;
// Streams hold at most this many bytes (positions are 32-bit).
constexpr qint64 kMaxDocumentBytes = 0x7FFFFFFF;

bool IsWebLink(uint32_t kind) { return kind == kLinkHttp || kind == kLinkHttps || kind == kLinkRemoteDocument; }

}  // namespace

const QString& TNQDocument::nativeType() {
    static const QString type = QStringLiteral("Corvantis document");
    return type;
}

TNQDocument::TNQDocument() = default;

// The controllers lose their document first, but are deleted last, because setBook still calls the
// front one to let go of the book.
TNQDocument::~TNQDocument() {
    for (BookWindowController* controller : windowControllers_) controller->setDocument(nullptr);
    setBook(nullptr);
    for (BookWindowController* controller : windowControllers_) delete controller;
}

// The caller owns the result. On failure the error is reported and null returned; the windows are
// made separately by makeWindowControllers.
TNQDocument* TNQDocument::initWithType(const QString& type) {
    auto* document = new TNQDocument;
    document->fileType_ = type;
    BookRecord* book = nullptr;
    TnqErr err = Book_New(&book, nullptr);
    if (!err) {
        void* entry = nullptr;
        TnqErr_Note(&err, Book_AddComponent(book, &entry, kBookComponentPages, nullptr, 0));
        auto* page = static_cast<Sketch*>(entry);
        // The document does not have the book yet, so it is disposed here; after setBook, deleting
        // the document disposes it.
        if (!page) {
            Book_Dispose(book);
            TnqErr_Note(&err, kErrOutOfMemory);
        } else {
            page->d.sketchRect = kNewPageRect;
            // The window takes the page's size: 540 - 0 high and 780 - 0 wide.
            book->windowSize.y = static_cast<INT_Coord>(kNewPageRect.bottom - kNewPageRect.top);
            book->windowSize.x = static_cast<INT_Coord>(kNewPageRect.right - kNewPageRect.left);
            document->setBook(book);
        }
    }
    if (!err) return document;
    TnqErr_Report(err, 0);
    delete document;
    return nullptr;
}

void TNQDocument::makeWindowControllers() {
    // Makes one controller at most; further calls change nothing.
    if (!windowControllers_.empty()) return;
    BookWindowController* controller = BookWindowController::initWithBook(book_);
    controller->setDocument(this);
    windowControllers_.push_back(controller);
    controller->launchNewBookInWindow();
}

void TNQDocument::showWindows() {
    for (BookWindowController* controller : windowControllers_) {
        controller->show();
        controller->raise();
        controller->activateWindow();
    }
}

// Takes ownership of the book. The controller gets the new pointer before the old book is
// disposed, so it is not left with a freed one; setting the same book again disposes nothing.
void TNQDocument::setBook(BookRecord* book) {
    BookRecord* previous = book_;
    book_ = book;
    if (!windowControllers_.empty()) windowControllers_.front()->setBook(book);
    if (previous && previous != book) Book_Dispose(previous);
}

bool TNQDocument::dataOfType(const QString&, QByteArray* data) {
    StreamID stream = 0;
    TnqErr err = Stream_OpenMemory(0, 1, &stream);
    if (err) {
        TnqErr_Report(err, 0);
        return false;
    }
    err = Book_Write(stream, book_, kFormatNative);
    // Only a fatal error stops here. A lesser one still yields the data and is reported once the
    // data is in hand.
    if (TnqErr_IsFatal(err)) {
        TnqErr_Report(err, 0);
        Stream_Dispose(stream);
        return false;
    }
    uint32_t length = 0;
    if (void* block = Stream_TakeContents(stream, &length)) {
        *data = QByteArray(static_cast<const char*>(block), static_cast<qsizetype>(length));
        // The byte array has made its own copy, so the block can go.
        Mem_Free(block);
        if (err) TnqErr_Report(err, 0);
        return true;
    }
    StreamStatus status = {};
    // The status must be fetched before the stream is disposed.
    Stream_GetStatus(stream, &status);
    if (status.error) TnqErr_Report(status.error, 0);
    Stream_Dispose(stream);
    return false;
}

// Turns an engine code into success or failure: 0 is silent success, a non-fatal code is reported
// but still succeeds, a fatal one is reported and fails.
bool TNQDocument::reportRead(TnqErr code) {
    if (code == 0) return true;
    TnqErr_Report(code, 0);
    return !TnqErr_IsFatal(code);
}

bool TNQDocument::readFromURL(const QUrl& url, const QString& type) {
    const QString link = url.toString(QUrl::FullyEncoded);
    if (link.size() > kMaxLinkUnits) return reportRead(kErrLinkRefused);
    std::u16string units(reinterpret_cast<const char16_t*>(link.utf16()), static_cast<size_t>(link.size()));
    if (IsWebLink(Url_Classify(units.c_str(), nullptr, nullptr))) {
        StreamID stream = 0;
        TnqErr err = Net_DownloadToStream(units.c_str(), 1, 300, &stream);
        if (!err) {
            err = loadBookFromStream(stream);
            Stream_Dispose(stream);
        }
        return reportRead(err);
    }
    // A URL that is neither a web link nor a file URL is tried as a plain path, such as one
    // without a scheme.
    QFile file(url.isLocalFile() ? url.toLocalFile() : url.toString());
    if (!file.open(QIODevice::ReadOnly)) return reportRead(kErrNotReadable);
    // The limit also keeps the size within the 32-bit length readFromData passes on: 2147483647
    // bytes pass, one more is refused.
    if (file.size() > kMaxDocumentBytes) return reportRead(kErrOutOfMemory);
    const QByteArray bytes = file.read(kMaxDocumentBytes);
    // A failed read can still return some bytes, so the error state decides, not the length.
    if (file.error() != QFileDevice::NoError) return reportRead(kErrNotReadable);
    return readFromData(bytes, type);
}

bool TNQDocument::readFromData(const QByteArray& data, const QString&) {
    StreamID stream = 0;
    TnqErr err = Stream_OpenMemoryCopy(data.constData(), static_cast<uint32_t>(data.size()), 1, &stream);
    if (!err) {
        err = loadBookFromStream(stream);
        Stream_Dispose(stream);
    }
    return reportRead(err);
}

// The stream stays the caller's to dispose. A book can arrive together with an error code: it is
// installed all the same, and the code goes back for reportRead to judge.
TnqErr TNQDocument::loadBookFromStream(StreamID stream) {
    BookRecord* book = nullptr;
    Bool copy = 0;
    UniChar* message = nullptr;
    TnqErr err = Book_Read(stream, &book, &copy, nullptr, &message, 0);
    // The reader's message is not shown, only freed.
    Mem_Free(message);
    readAsCopy_ = book && copy;
    // A read that gave no book leaves the document's book as it was, so
    // that a failed revert still shows the book it had.
    if (book) setBook(book);
    return err;
}

bool TNQDocument::revertToContentsOfURL(const QUrl& url, const QString& type) {
    BookWindowController* controller = windowControllers_.empty() ? nullptr : windowControllers_.front();
    // Asked before the read, which may dispose the book being compared.
    const bool wasFront = book_ && Sketch_GetFrontBook() == book_;
    const bool reverted = readFromURL(url, type);
    // Runs after a failed revert too: book_ is then the old book, and its window is set up again.
    if (book_ && controller) {
        controller->launchNewBookInWindow();
        SketchCurrentGuard current(Book_GetActivePage(book_));
        if (wasFront) Sketch_ActivateFront();
        OS_FlushSketchInvalRect(0);
    }
    if (reverted) {
        // Marked saved first, so that the sync finds the book unmodified and clears the edited
        // flags.
        Book_MarkSaved(book_);
        syncDirtyFromOwningBook();
    }
    return reverted;
}

bool TNQDocument::validateUserInterfaceItem(Item item) const {
    switch (item) {
        case Item::Save: return Book_IsModified(book_);
        case Item::Revert: return Book_IsModified(book_) && !fileURL_.isEmpty();
        default: return true;
    }
}

bool TNQDocument::syncDirtyFromOwningBook() { return syncDocDirtyFromBook(book_); }

void TNQDocument::close() {
    std::vector<BookWindowController*> controllers;
    // With the member list emptied, setBook(nullptr) below no longer reaches a controller that is
    // closing, and the destructor will not delete one a second time.
    controllers.swap(windowControllers_);
    for (BookWindowController* controller : controllers) {
        controller->setDocument(nullptr);
        controller->closeController();
        controller->deleteLater();
    }
    setBook(nullptr);
    // Comes last: nothing here touches the document once it is off the list.
    if (TNQDocumentController* documents = TNQDocumentController::sharedDocumentController())
        documents->removeDocument(this);
}

bool TNQDocument::syncDocDirtyFromBook(BookRecord* book) {
    if (!book) return false;
    const bool modified = Book_IsModified(book);
    if (BookWindowController* controller = BookWindowController::forBook(book)) {
        // The window's flag is the remembered state, so only a change gets through: the first edit
        // sends Done, further edits send nothing, and a save sends Cleared. A book without a
        // controller only has its state returned.
        if (controller->isWindowModified() != modified) {
            controller->setWindowModified(modified);
            if (TNQDocument* document = controller->document())
                document->updateChangeCount(modified ? Change::Done : Change::Cleared);
        }
    }
    return modified;
}

bool TNQDocument::syncAllOpenDocsDirtyStatusToTheirBooks() {
    TNQDocumentController* documents = TNQDocumentController::sharedDocumentController();
    if (!documents) return false;
    bool any = false;
    // No early exit on the first modified document, since each one has to be synced.
    for (TNQDocument* document : documents->documents())
        if (document->syncDirtyFromOwningBook()) any = true;
    return any;
}

TNQDocument* TNQDocument::getDocFromOwningBook(BookRecord* book) {
    BookWindowController* controller = BookWindowController::forBook(book);
    return controller ? controller->document() : nullptr;
}

void TNQDocument::setFileURL(const QUrl& url) {
    fileURL_ = url;
    for (BookWindowController* controller : windowControllers_) controller->synchronizeWindowTitleWithDocumentName();
}

QString TNQDocument::displayName() const {
    // Only the last suffix is dropped: "plan.v2.abc" shows as "plan.v2".
    if (!fileURL_.isEmpty()) return QFileInfo(fileURL_.path()).completeBaseName();
    return untitledName_;
}

QString TNQDocument::windowTitleForDisplay() const {
    return optWindowTitle_.isEmpty() ? displayName() : optWindowTitle_;
}

void TNQDocument::updateChangeCount(Change change) {
    // Done alone marks the document edited; another change clears the mark.
    edited_ = change == Change::Done;
    for (BookWindowController* controller : windowControllers_) controller->setWindowModified(edited_);
}

void TNQDocument::setOptWindowTitle(const QString& title) {
    optWindowTitle_ = title;
    for (BookWindowController* controller : windowControllers_) controller->synchronizeWindowTitleWithDocumentName();
}
