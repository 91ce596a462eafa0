// The application's document controller: the list of open documents, the
// open and save panels, atomic saving through the file layer's safe
// replace, the review of unsaved documents, revert, and the documents
// opened from links.
//
// Downloaded documents, and older ones opened as copies, open as untitled
// drafts, so that Save asks for a name.  A file is a native document by its
// extension (.tnq) or by its magic (TNQ4, TNQk, TNQc).
//
// The panels and the review question go through the scripted responder
// while a test has one.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include "engine/base/types.h"

class TNQDocument;

class TNQDocumentController : public QObject {
    Q_OBJECT

public:
    // The one controller; the first one made becomes the shared one.
    static TNQDocumentController* sharedDocumentController();

    TNQDocumentController();
    ~TNQDocumentController() override;

    const QList<TNQDocument*>& documents() const { return documents_; }
    void addDocument(TNQDocument* document);
    // Forgets the document and deletes it (its windows go once control
    // returns to the event loop).
    void removeDocument(TNQDocument* document);
    // Deletes every document at once, asking nothing (the end of a run).
    void discardAllDocuments();
    // The document of the active book window, else the first one.
    TNQDocument* currentDocument() const;

    // "Corvantis document" for a web, https or rdl link, or for a file
    // whose extension or magic is the native one; empty otherwise.
    QString typeForContentsOfURL(const QUrl& url) const;

    // A new untitled document, shown when asked; null after the alert.
    TNQDocument* openUntitledDocumentAndDisplay(bool display);
    // Opens a document (a file, or a link that is downloaded); an open
    // document of the same file comes to the front instead.  Null after
    // the alert when nothing opened.
    TNQDocument* openDocumentWithContentsOfURL(const QUrl& url, bool display);
    // The same for a link the engine follows: the document opens as a
    // draft with the window title (its file name when empty).
    TNQDocument* openDraftWithContentsOfURL(const QUrl& url, const QString& windowTitle);
    // The open panel, filtered to native documents.
    void openDocument();

    // Save: to the document's file, or through the save panel when it has
    // none.  False when it was not saved (cancelled, or after the alert).
    bool saveDocument(TNQDocument* document);
    bool saveDocumentAs(TNQDocument* document);
    // Writes the bytes to the path through a temporary file moved into
    // place in one step; the old file stays whole until then.
    bool saveDocumentToPath(TNQDocument* document, const QString& path);
    bool revertDocumentToSaved(TNQDocument* document);

    // The review question of one edited document.
    enum class Review { Save = 0, DontSave = 1, Cancel = 2 };
    Review askToSave(TNQDocument* document, bool cancellable);
    // Closes the document; an edited one is reviewed first.  False when
    // the user cancelled or the save failed (the document stays).
    bool closeDocument(TNQDocument* document);
    // Reviews every edited document: Save saves and closes it, Don't Save
    // closes it; false when one was cancelled or could not be saved.
    bool reviewUnsavedDocuments(const QString& title, bool cancellable);
    bool hasEditedDocuments() const;

    // The name of the next untitled document ("Untitled N").
    QString nextUntitledName();

    // Fills the document hooks of the platform (document names, links,
    // the current document's folder, whether a book has a file).
    void installShellHooks();

signals:
    // A document came or went.
    void documentsChanged();

private:
    // Asks about an edited document (Save saves it), then closes it; false
    // when the user cancelled or the save failed.
    bool reviewAndClose(TNQDocument* document, bool cancellable);

    QList<TNQDocument*> documents_;
    uint32_t untitledCounter_ = 0;
};
