/*
 * Keeps the open documents in one owning list and routes opening, saving and closing through it.
 * Opening finds the type, has a TNQDocument read the source, and lists the document only once it
 * has a book, so a failed read never reaches the list. Saving ends in saveDocumentToPath, which
 * alone marks the book saved and ties the document to its file. Closing relies on the document's
 * edited flag, so it is first brought in line with the book. The engine reaches the same code
 * through hooks that find the controller by a file-wide pointer.
 */
#include "Corvantis/documents/TNQDocumentController.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "Corvantis/documents/TNQDocument.h"
#include "Corvantis/windows/BookWindowController.h"
#include "engine/base/err.h"
#include "engine/base/strres.h"
#include "engine/documents/book.h"
#include "engine/documents/stream.h"
#include "engine/core/sketch.h"
#include "engine/documents/url.h"
#include "platform/file.h"
#include "platform/hooks.h"
#include "platform/responder.h"
#include "platform/strbridge.h"

namespace {

// Set by the first controller and cleared when that one goes; it owns nothing. The shell hooks
// capture no controller, so they test this pointer on each call.
TNQDocumentController* gShared = nullptr;

// Texts of the document controller (string list 16; list 1 and 2 for the
// menu titles).
constexpr uint32_t kDocumentTexts = 16;
constexpr uint32_t kReviewQuestion = 23, kReviewDetail = 24, kReviewSave = 25, kReviewDontSave = 26,
                   kDocumentFilter = 27, kCancelTitle = 13;
constexpr uint32_t kUntitledList = 3, kUntitledEntry = 9;
constexpr TnqErr kErrNotDocument = 37;

QString Text(uint32_t list, uint32_t index) { return StrRes_CopyCFString(list, index); }

// Copies the units, so the result and its c_str() stay valid after the QString is gone.
std::u16string Units(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

// The magic of native and older documents.
bool HasDocumentMagic(const QString& path) {
    // A file that cannot be opened, or that holds fewer than four bytes, matches none of the three
    // and counts as no document.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray magic = file.read(4);
    return magic == "TNQ4" || magic == "TNQk" || magic == "TNQc";
}

// A file panel: through the responder in tests, else the desktop's dialog.
QString RunFilePanel(const char* kind, bool save, const QString& suggested) {
    // A refused scripted answer gives an empty string, just as a cancelled Qt dialog does, so
    // callers need a single test for "no file chosen".
    if (ScriptedResponder* responder = ScriptedResponder::Active()) {
        ScriptedResponder::FileAnswer answer;
        return responder->AnswerFilePanel(kind, &answer) ? QString::fromStdString(answer.path) : QString();
    }
    const QString filter = Text(kDocumentTexts, kDocumentFilter);
    QWidget* parent = QApplication::activeWindow();
    return save ? QFileDialog::getSaveFileName(parent, QString(), suggested, filter)
                : QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

}  // namespace

TNQDocumentController* TNQDocumentController::sharedDocumentController() { return gShared; }

TNQDocumentController::TNQDocumentController() {
    if (!gShared) gShared = this;
}

TNQDocumentController::~TNQDocumentController() {
    // The documents go while gShared is still set, so code that runs as they are destroyed can
    // still find the controller.
    discardAllDocuments();
    if (gShared == this) gShared = nullptr;
}

void TNQDocumentController::addDocument(TNQDocument* document) {
    // The list owns its documents. With a second entry, removeDocument would take out one and
    // leave the other pointing at a deleted document.
    if (documents_.contains(document)) return;
    documents_.append(document);
    emit documentsChanged();
}

void TNQDocumentController::removeDocument(TNQDocument* document) {
    // The entry leaves the list before the delete, and the signal comes last, so neither the
    // document's destructor nor a listener finds a dying document in the list. An unlisted pointer
    // is ignored and not deleted.
    if (!documents_.removeOne(document)) return;
    delete document;
    emit documentsChanged();
}

void TNQDocumentController::discardAllDocuments() {
    if (documents_.isEmpty()) return;
    while (!documents_.isEmpty()) delete documents_.takeFirst();
    emit documentsChanged();
}

TNQDocument* TNQDocumentController::currentDocument() const {
    // The window's document must still be listed, because a window can outlive its document until
    // the event loop runs again.
    if (auto* window = qobject_cast<BookWindowController*>(QApplication::activeWindow()))
        if (window->document() && documents_.contains(window->document())) return window->document();
    return documents_.isEmpty() ? nullptr : documents_.front();
}

QString TNQDocumentController::typeForContentsOfURL(const QUrl& url) const {
    // Links are classified before the local file test, so a web link gets the native type whatever
    // its path ends in. For files the extension is tried first; only a file with another extension
    // is opened to read its magic. A missing "plan.tnq" therefore still gets the type, and its
    // read reports the error.
    const QString link = url.toString(QUrl::FullyEncoded);
    const std::u16string units = Units(link);
    const uint32_t kind = Url_Classify(units.c_str(), nullptr, nullptr);
    if (kind == kLinkHttp || kind == kLinkHttps || kind == kLinkRemoteDocument) return TNQDocument::nativeType();
    if (!url.isLocalFile()) return QString();
    const QString path = url.toLocalFile();
    if (QFileInfo(path).suffix().compare(QLatin1String(TNQDocument::kExtension), Qt::CaseInsensitive) == 0 ||
        HasDocumentMagic(path))
        return TNQDocument::nativeType();
    return QString();
}

QString TNQDocumentController::nextUntitledName() {
    const QString pattern = Text(kUntitledList, kUntitledEntry);
    // The counter rises before use and never falls, so the first name gets 1, and closing that
    // document does not free the number for the next one.
    return QString(pattern).replace(QLatin1String("^A"), QString::number(++untitledCounter_));
}

TNQDocument* TNQDocumentController::openUntitledDocumentAndDisplay(bool display) {
    TNQDocument* document = TNQDocument::initWithType(TNQDocument::nativeType());
    if (!document) return nullptr;
    // Named before addDocument sends its signal and before the window is made, so both already
    // find the name.
    document->setUntitledName(nextUntitledName());
    addDocument(document);
    document->makeWindowControllers();
    if (display) document->showWindows();
    return document;
}

TNQDocument* TNQDocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display) {
    if (url.isLocalFile()) {
        const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
        // Both paths are made absolute, so a relative and an absolute spelling of one file match.
        // Drafts have no file URL and never match: a file opened as a copy can be opened again as
        // a second document.
        for (TNQDocument* open : documents_)
            if (open->fileURL().isLocalFile() && QFileInfo(open->fileURL().toLocalFile()).absoluteFilePath() == path) {
                if (display) open->showWindows();
                return open;
            }
    }
    const QString type = typeForContentsOfURL(url);
    if (type.isEmpty()) {
        // A file that exists but is no document of ours; a missing one is
        // reported by the read.
        if (!url.isLocalFile() || QFileInfo::exists(url.toLocalFile())) {
            TnqErr_Report(kErrNotDocument, 0);
            return nullptr;
        }
    }
    auto* document = new TNQDocument;
    document->setFileType(TNQDocument::nativeType());
    // The document is not listed yet, so it is deleted directly and documentsChanged is not sent.
    if (!document->readFromURL(url, TNQDocument::nativeType()) || !document->book()) {
        delete document;
        return nullptr;
    }
    if (url.isLocalFile() && !document->readAsCopy()) {
        // Stored in absolute form; later Save and Revert use this URL as their file.
        document->setFileURL(QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absoluteFilePath()));
    } else {
        // A download, or an older document opened as a copy: an untitled
        // draft, so that saving never overwrites what was read.
        document->setDraft(true);
        // Only the last extension is dropped: a path ending in "plan.v2.tnq" gives the name
        // "plan.v2".
        document->setUntitledName(QFileInfo(url.path()).completeBaseName());
    }
    addDocument(document);
    document->makeWindowControllers();
    if (display) document->showWindows();
    return document;
}

TNQDocument* TNQDocumentController::openDraftWithContentsOfURL(const QUrl& url, const QString& windowTitle) {
    // The list grows only when the call below reads a new document; an unchanged size means it
    // returned one that was already open.
    const qsizetype before = documents_.size();
    TNQDocument* document = openDocumentWithContentsOfURL(url, false);
    if (!document) return nullptr;
    // A document newly read from a file becomes an untitled draft; one that
    // was open already stays as it is.
    if (documents_.size() > before && !document->isDraft()) {
        // The name must be taken before the URL is cleared, since displayName derives it from the
        // file.
        document->setUntitledName(document->displayName());
        document->setFileURL(QUrl());
        document->setDraft(true);
    }
    if (!windowTitle.isEmpty()) document->setOptWindowTitle(windowTitle);
    // Opened with display off and shown only here, so the window first appears with its title
    // already set. A document that was already open is shown here too.
    document->showWindows();
    return document;
}

void TNQDocumentController::openDocument() {
    const QString path = RunFilePanel("open", false, QString());
    if (!path.isEmpty()) openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true);
}

bool TNQDocumentController::saveDocument(TNQDocument* document) {
    if (!document) return false;
    // Drafts and untitled documents have an empty URL, so their first Save goes through the panel;
    // once that succeeds, saveDocumentToPath sets the URL and later saves go straight to the file.
    if (document->fileURL().isEmpty() || !document->fileURL().isLocalFile()) return saveDocumentAs(document);
    return saveDocumentToPath(document, document->fileURL().toLocalFile());
}

bool TNQDocumentController::saveDocumentAs(TNQDocument* document) {
    if (!document) return false;
    QString path = RunFilePanel("save", true, document->displayName() + QStringLiteral(".tnq"));
    if (path.isEmpty()) return false;
    // Only a name without any suffix is completed: "plan" becomes "plan.tnq", while "plan.txt" is
    // kept as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".tnq");
    return saveDocumentToPath(document, path);
}

bool TNQDocumentController::saveDocumentToPath(TNQDocument* document, const QString& path) {
    QByteArray bytes;
    // The bytes are built in full before the disk is touched, so a book that cannot be written
    // leaves the old file alone. dataOfType has shown its alert by then, hence the silent return.
    if (!document->dataOfType(TNQDocument::nativeType(), &bytes)) return false;
    const QByteArray utf8 = QFileInfo(path).absoluteFilePath().toUtf8();
    OSPathRef finalPath = nullptr;
    OSPathRef tempPath = nullptr;
    StreamID stream = 0;
    TnqErr err = OS_FilePathFromUTF8(&finalPath, utf8.constData());
    if (!err) err = Stream_CreateTempFile(&finalPath, &tempPath, &stream);
    if (!err) {
        Stream_Write(stream, bytes.constData(), static_cast<uint32_t>(bytes.size()));
        err = Stream_CloseAndReplace(stream, &finalPath, &tempPath);
    }
    // A move that failed keeps the temporary file: it goes, the old file
    // stays as it was.
    if (tempPath) OS_FileDelete(&tempPath);
    OS_FileDisposePath(&finalPath);
    if (err) {
        TnqErr_Report(err, 0);
        return false;
    }
    // Reached only after the replace succeeded; on failure the document keeps its file, draft and
    // edited state. The book is marked saved before syncDirtyFromOwningBook, because the sync
    // copies the book's state and would otherwise leave the document edited.
    Book_MarkSaved(document->book());
    document->setDraft(false);
    document->setFileURL(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    document->syncDirtyFromOwningBook();
    return true;
}

bool TNQDocumentController::revertDocumentToSaved(TNQDocument* document) {
    // An empty URL is not a local file, so a draft answers false here without an alert. No
    // question is asked before the changes are dropped.
    if (!document || !document->fileURL().isLocalFile()) return false;
    return document->revertToContentsOfURL(document->fileURL(), document->fileType());
}

TNQDocumentController::Review TNQDocumentController::askToSave(TNQDocument* document, bool cancellable) {
    const QString question =
        Text(kDocumentTexts, kReviewQuestion).replace(QLatin1String("^A"), document->windowTitleForDisplay());
    const QString detail = Text(kDocumentTexts, kReviewDetail);
    const QString save = Text(kDocumentTexts, kReviewSave), dontSave = Text(kDocumentTexts, kReviewDontSave),
                  cancel = Text(kDocumentTexts, kCancelTitle);
    if (ScriptedResponder* responder = ScriptedResponder::Active()) {
        RecordedAlert alert;
        alert.message = Units(question);
        // The order of the buttons fixes the meaning of the answer below: 0 is Save, 1 is Don't
        // Save, and anything else is Cancel. Without a Cancel button, any other answer counts as
        // Don't Save.
        alert.buttons = {Units(save), Units(dontSave)};
        if (cancellable) alert.buttons.push_back(Units(cancel));
        const int answer = responder->AnswerChoice(std::move(alert));
        if (answer == 0) return Review::Save;
        if (answer == 1) return Review::DontSave;
        return cancellable ? Review::Cancel : Review::DontSave;
    }
    QWidget* parent = document->windowControllers().empty() ? nullptr : document->windowControllers().front();
    QMessageBox box(QMessageBox::Warning, QString(), question, QMessageBox::NoButton, parent);
    box.setInformativeText(detail);
    QPushButton* saveButton = box.addButton(save, QMessageBox::AcceptRole);
    QPushButton* dontSaveButton = box.addButton(dontSave, QMessageBox::DestructiveRole);
    QPushButton* cancelButton = cancellable ? box.addButton(cancel, QMessageBox::RejectRole) : nullptr;
    box.setDefaultButton(saveButton);
    if (cancelButton) box.setEscapeButton(cancelButton);
    box.exec();
    if (box.clickedButton() == saveButton) return Review::Save;
    // When the question cannot be cancelled, leaving the box without choosing Save counts as Don't
    // Save, so the caller never receives Cancel.
    if (box.clickedButton() == dontSaveButton || !cancellable) return Review::DontSave;
    return Review::Cancel;
}

bool TNQDocumentController::reviewAndClose(TNQDocument* document, bool cancellable) {
    // Trusts the edited flag as it stands; both callers sync it with the book just before.
    if (document->isDocumentEdited()) {
        switch (askToSave(document, cancellable)) {
            case Review::Cancel: return false;
            case Review::Save:
                // A save panel that was cancelled also answers false, so backing out of it keeps
                // the document open with its changes.
                if (!saveDocument(document)) return false;
                break;
            case Review::DontSave: break;
        }
    }
    // close() ends with the document deleted, so the pointer must not be used after this call.
    document->close();
    return true;
}

bool TNQDocumentController::closeDocument(TNQDocument* document) {
    // The list is searched by pointer value before the document is touched, so a pointer to one
    // already removed is turned away without being followed.
    if (!document || !documents_.contains(document)) return false;
    document->syncDirtyFromOwningBook();
    return reviewAndClose(document, true);
}

bool TNQDocumentController::reviewUnsavedDocuments(const QString&, bool cancellable) {
    // A copy: the review closes documents as it goes.
    const QList<TNQDocument*> documents = documents_;
    for (TNQDocument* document : documents) {
        // Closing one document can remove others, so each pointer from the copy is checked against
        // the live list before use. Unedited documents stay open. With three edited ones and
        // Cancel on the second, the first is already closed while the second and third remain.
        if (!documents_.contains(document)) continue;
        document->syncDirtyFromOwningBook();
        if (document->isDocumentEdited() && !reviewAndClose(document, cancellable)) return false;
    }
    return true;
}

bool TNQDocumentController::hasEditedDocuments() const {
    for (TNQDocument* document : documents_)
        if (document->isDocumentEdited()) return true;
    return false;
}

void TNQDocumentController::installShellHooks() {
    OSShellHooks& hooks = OS_ShellHooks();
    hooks.isDocumentNameUnused = [](const UniChar* name) {
        // Without a controller or a name there is nothing to clash with, so the name counts as
        // unused.
        if (!gShared || !name) return true;
        const QString wanted = QString::fromUtf16(name);
        for (TNQDocument* document : gShared->documents_)
            if (document->displayName().compare(wanted, Qt::CaseInsensitive) == 0) return false;
        return true;
    };
    hooks.openDocumentAtUrl = [](const char* url, const UniChar* windowTitle) {
        if (!gShared || !url) return false;
        // Strict parsing refuses a malformed link here instead of repairing it. True means only
        // that the opening was scheduled; if it fails later, the user learns of it from the alert.
        const QUrl link(QString::fromUtf8(url), QUrl::StrictMode);
        if (!link.isValid()) return false;
        const QString title = windowTitle ? QString::fromUtf16(windowTitle) : QString();
        // The opening completes later: the engine's link handling finishes first.
        QTimer::singleShot(0, gShared, [link, title] {
            if (gShared) gShared->openDraftWithContentsOfURL(link, title);
        });
        return true;
    };
    hooks.currentDocumentFolder = [] {
        TNQDocument* document = TNQDocument::getDocFromOwningBook(Sketch_GetCurrentBook());
        // No current document, or one without a local file such as a draft, gives an empty folder.
        if (!document || !document->fileURL().isLocalFile()) return std::string();
        return QFileInfo(document->fileURL().toLocalFile()).absolutePath().toStdString();
    };
    hooks.bookHasFile = [](const BookRecord* book) {
        // The cast is needed only because the lookup takes a non-const book. A book without a
        // document answers false, as a draft does.
        TNQDocument* document = TNQDocument::getDocFromOwningBook(const_cast<BookRecord*>(book));
        return document && !document->fileURL().isEmpty();
    };
}
