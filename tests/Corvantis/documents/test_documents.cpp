// Documents: new, save, save as, open, revert and close through our own
// controller; every engine error alerts once; damaged files open nothing;
// over-long links are refused.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "Corvantis/documents/TNQDocument.h"
#include "Corvantis/documents/TNQDocumentController.h"
#include "Corvantis/windows/BookWindowController.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/documents/stream.h"
#include "platform/hooks.h"
#include "platform/os.h"
#include "platform/responder.h"
#include "tests/support/test_support.h"

using testing_support::Utf8;

namespace {

// Each test gets a fresh folder and controller, so neither files nor open documents pass from one
// test to the next. The folder is declared first and therefore outlives the controller.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Stream_Startup());
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override {
        // Documents go first, as some tests leave edited ones open. Pending deletions are then
        // delivered by hand, since no event loop is running. The hooks are reset while the
        // controller still exists, because installShellHooks() ties them to it.
        controller.discardAllDocuments();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OS_ResetShellHooks();
    }
    QString Path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }
    // The file closes when the function returns, so the bytes are on disk before a test opens the
    // path.
    void Write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Saves a new document under the given path and returns it still open in the controller. The
    // file answer is queued before the save, which takes it in place of a real panel. EXPECT is
    // used because the ASSERT macros need a function that returns void.
    TNQDocument* SavedDocument(const QString& path) {
        TNQDocument* document = controller.openUntitledDocumentAndDisplay(false);
        ScriptedResponder responder;
        responder.QueueFileAnswer(path.toStdString());
        EXPECT_TRUE(controller.saveDocument(document));
        return document;
    }

    QTemporaryDir folder;
    TNQDocumentController controller;
};

TEST_F(DocumentTest, ANewDocumentHasOnePageOfTheNewSize) {
    TNQDocument* document = controller.openUntitledDocumentAndDisplay(false);
    ASSERT_NE(document, nullptr);
    BookRecord* book = document->book();
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(Book_GetPageCount(book), 1u);
    // The rectangle starts at zero, so bottom is the height, 540, and right is the width, 780.
    // QSize below takes the width first, hence the reversed order there.
    const INT_Rect& r = Book_GetActivePage(book)->d.sketchRect;
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 540);
    EXPECT_EQ(r.right, 780);
    EXPECT_EQ(book->windowSize.y, 540);
    EXPECT_EQ(book->windowSize.x, 780);
    ASSERT_EQ(document->windowControllers().size(), 1u);
    BookWindowController* window = document->windowControllers().front();
    // The book leads back to its window through BookOS_Ptr and to its document through
    // getDocFromOwningBook(), so both links must be set once the document is open.
    EXPECT_EQ(book->BookOS_Ptr, window);
    EXPECT_EQ(window->contentSize(), QSize(780, 540));
    EXPECT_EQ(window->centralWidget()->size().width() >= 0, true);
    // Qt replaces [*] with a modified marker when the window is flagged as modified, and hides it
    // otherwise.
    EXPECT_EQ(window->windowTitle(), document->displayName() + QStringLiteral("[*]"));
    EXPECT_EQ(TNQDocument::getDocFromOwningBook(book), document);
    // Two new documents have different names.
    TNQDocument* second = controller.openUntitledDocumentAndDisplay(false);
    EXPECT_NE(second->displayName(), document->displayName());
}

// One document goes through the whole cycle, and each step starts from the state the one before it
// left, so the order matters.
TEST_F(DocumentTest, SaveOpenSaveAsRevertClose) {
    const QString path = Path("first.tnq");
    TNQDocument* document = SavedDocument(path);
    ASSERT_TRUE(QFileInfo::exists(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(4), QByteArray("TNQ4"));
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(document->displayName(), QStringLiteral("first"));
    // Without unsaved changes there is nothing to save or revert, so both items are off. Setting
    // the modified flag below turns both on.
    EXPECT_FALSE(document->validateUserInterfaceItem(TNQDocument::Item::Save));
    EXPECT_FALSE(document->validateUserInterfaceItem(TNQDocument::Item::Revert));

    // Saving again writes to the same file without asking.
    Book_SetModified(document->book(), 1);
    EXPECT_TRUE(document->validateUserInterfaceItem(TNQDocument::Item::Save));
    EXPECT_TRUE(document->validateUserInterfaceItem(TNQDocument::Item::Revert));
    {
        // No answer is queued: a save panel would be recorded and fail the check on FilePanels().
        ScriptedResponder responder;
        EXPECT_TRUE(controller.saveDocument(document));
        EXPECT_TRUE(responder.FilePanels().empty());
    }
    EXPECT_FALSE(Book_IsModified(document->book()));

    // Opening the same file again brings the open document back.
    EXPECT_EQ(controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false), document);

    // Save As writes elsewhere and renames the document.
    const QString other = Path("second");
    {
        ScriptedResponder responder;
        responder.QueueFileAnswer(other.toStdString());
        EXPECT_TRUE(controller.saveDocumentAs(document));
    }
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral(".tnq")));
    EXPECT_EQ(document->displayName(), QStringLiteral("second"));

    // Revert reads the file again into the same window.
    BookWindowController* window = document->windowControllers().front();
    BookRecord* before = document->book();
    Book_SetModified(before, 1);
    EXPECT_TRUE(controller.revertDocumentToSaved(document));
    // Two records that exist at the same time cannot share an address, so this fits a new book
    // read before the old one is released.
    EXPECT_NE(document->book(), before);
    EXPECT_EQ(document->windowControllers().front(), window);
    EXPECT_EQ(window->book(), document->book());
    EXPECT_EQ(document->book()->BookOS_Ptr, window);
    EXPECT_FALSE(Book_IsModified(document->book()));

    // A second document opened from the file.
    controller.closeDocument(document);
    TNQDocument* reopened = controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(Book_GetPageCount(reopened->book()), 1u);
    EXPECT_EQ(reopened->book()->windowSize.x, 780);
}

TEST_F(DocumentTest, CloseReviewsAnEditedDocument) {
    TNQDocument* document = controller.openUntitledDocumentAndDisplay(false);
    Book_SetModified(document->book(), 1);
    ScriptedResponder responder;
    responder.QueueChoiceAnswer(2);  // Cancel
    responder.QueueChoiceAnswer(0);  // Save …
    responder.QueueFileAnswer("");   // … and cancel the save panel
    responder.QueueChoiceAnswer(1);  // Don't Save
    // Three closes use up the answers in order. The first takes 2 and stops. The second takes 0,
    // then the empty file name, and stops as well. The third takes 1 and closes. After both
    // refusals the document must still be in the list.
    EXPECT_FALSE(controller.closeDocument(document));
    EXPECT_FALSE(controller.closeDocument(document));
    EXPECT_EQ(controller.documents().size(), 1);
    EXPECT_TRUE(controller.closeDocument(document));
    EXPECT_TRUE(controller.documents().isEmpty());
    // Each close asked once. The cancelled save panel is a file panel and is not counted among the
    // alerts.
    ASSERT_EQ(responder.Alerts().size(), 3u);
    const RecordedAlert& question = responder.Alerts().front();
    EXPECT_NE(Utf8(question.message).find("Untitled"), std::string::npos);
    // The choice answers queued above are indexes into this list, so reordering the buttons would
    // change what each answer means.
    ASSERT_EQ(question.buttons.size(), 3u);
    EXPECT_EQ(Utf8(question.buttons[0]), "Save");
    EXPECT_EQ(Utf8(question.buttons[2]), "Cancel");
}

TEST_F(DocumentTest, DamagedOrForeignFilesOpenNothingAndAlertOnce) {
    const QString saved = Path("whole.tnq");
    SavedDocument(saved);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    // The cases fail at different depths: no bytes at all, wrong first bytes, a magic with nothing
    // behind it, and a real document cut in half. The last case passes its size, 12, because it
    // contains zero bytes, at which a QByteArray built from the literal alone would end.
    struct Case {
        const char* name;
        QByteArray bytes;
    } const cases[] = {
        {"cut.tnq", whole.left(whole.size() / 2)},
        {"magic-only.tnq", QByteArray("TNQ4")},
        {"garbage.tnq", QByteArray("\x01\x02 not a document at all")},
        {"empty.tnq", QByteArray()},
        {"huge-length.tnq", QByteArray("TNQ4\xff\xff\xff\x7f\x84\x03\x00\x00", 12)},
    };
    // The document saved above is still open, so the count is compared with this value and not
    // with zero.
    const size_t documentsBefore = static_cast<size_t>(controller.documents().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(c.name);
        Write(path, c.bytes);
        // Taken anew for each case, so a load that gives up halfway and leaves its stream open is
        // caught in the case that caused it.
        const uint32_t streams = Stream_OpenCount();
        ScriptedResponder responder;
        responder.QueueAlertAnswer(true);
        EXPECT_EQ(controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true), nullptr);
        // One alert and no pending answer together mean that the failure was reported exactly
        // once, neither silently nor again by an outer caller.
        EXPECT_EQ(responder.Alerts().size(), 1u);
        EXPECT_EQ(responder.PendingAnswers(), 0u);
        EXPECT_EQ(Stream_OpenCount(), streams);
    }
    EXPECT_EQ(static_cast<size_t>(controller.documents().size()), documentsBefore);
}

TEST_F(DocumentTest, AMissingFileOrAFolderAlertsOnce) {
    // The second path exists but is a folder, so a check for existence alone would let it through.
    for (const QString& path : {Path("missing.tnq"), folder.path()}) {
        ScriptedResponder responder;
        responder.QueueAlertAnswer(true);
        EXPECT_EQ(controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true), nullptr);
        EXPECT_EQ(responder.Alerts().size(), 1u) << path.toStdString();
    }
}

TEST_F(DocumentTest, AnOverLongLinkIsRefusedNotCut) {
    // The link is 20 + 5000 + 4 = 5024 characters long. Cut to fit a buffer, it would name a
    // different address, so it has to be refused whole.
    const QUrl link(QStringLiteral("https://example.org/") + QString(5000, QLatin1Char('a')) +
                    QStringLiteral(".tnq"));
    ScriptedResponder responder;
    responder.QueueAlertAnswer(true);
    TNQDocument document;
    EXPECT_FALSE(document.readFromURL(link, TNQDocument::nativeType()));
    ASSERT_EQ(responder.Alerts().size(), 1u);
    EXPECT_EQ(document.book(), nullptr);
}

TEST_F(DocumentTest, AFailedSaveAlertsOnceAndKeepsTheEditedState) {
    TNQDocument* document = controller.openUntitledDocumentAndDisplay(false);
    Book_SetModified(document->book(), 1);
    const uint32_t streams = Stream_OpenCount();
    ScriptedResponder responder;
    // The parent folder does not exist, so the file cannot be created although the panel gave a
    // valid answer.
    responder.QueueFileAnswer(Path("no-such-folder/x.tnq").toStdString());
    responder.QueueAlertAnswer(true);
    EXPECT_FALSE(controller.saveDocument(document));
    EXPECT_EQ(responder.Alerts().size(), 1u);
    // The flag must survive the failure. If it were cleared, a later close would drop the changes
    // without asking. The empty URL likewise keeps the document from pointing at a file that was
    // not written.
    EXPECT_TRUE(Book_IsModified(document->book()));
    EXPECT_TRUE(document->fileURL().isEmpty());
    EXPECT_EQ(Stream_OpenCount(), streams);
}

TEST_F(DocumentTest, TypesByExtensionOrMagic) {
    // The content is no document, so here the extension alone decides. The next two files have no
    // extension and are recognised by their first four bytes, TNQ4 or TNQk. The text file has
    // neither and gets an empty type.
    Write(Path("plain.tnq"), "x");
    Write(Path("nameless"), QByteArray("TNQ4rest"));
    Write(Path("older"), QByteArray("TNQkrest"));
    Write(Path("notes.txt"), "hello");
    const QString native = TNQDocument::nativeType();
    EXPECT_EQ(controller.typeForContentsOfURL(QUrl::fromLocalFile(Path("plain.tnq"))), native);
    EXPECT_EQ(controller.typeForContentsOfURL(QUrl::fromLocalFile(Path("nameless"))), native);
    EXPECT_EQ(controller.typeForContentsOfURL(QUrl::fromLocalFile(Path("older"))), native);
    EXPECT_EQ(controller.typeForContentsOfURL(QUrl::fromLocalFile(Path("notes.txt"))), QString());
    // For links the scheme decides: this path has no extension, yet https, http and rdl give the
    // native type and ftp gives none.
    EXPECT_EQ(controller.typeForContentsOfURL(QUrl(QStringLiteral("https://example.org/a"))), native);
    EXPECT_EQ(controller.typeForContentsOfURL(QUrl(QStringLiteral("http://example.org/a"))), native);
    EXPECT_EQ(controller.typeForContentsOfURL(QUrl(QStringLiteral("rdl://example.org/a.tnq"))), native);
    EXPECT_EQ(controller.typeForContentsOfURL(QUrl(QStringLiteral("ftp://example.org/a"))), QString());
}

TEST_F(DocumentTest, ALinkedDocumentOpensAsADraft) {
    const QString path = Path("linked.tnq");
    TNQDocument* original = SavedDocument(path);
    // Closed first, because opening a file that is already open returns the existing document, and
    // because the draft must be the one document in the list below.
    controller.closeDocument(original);
    controller.installShellHooks();
    ASSERT_TRUE(OS_ShellHooks().openDocumentAtUrl(QUrl::fromLocalFile(path).toString().toUtf8().constData(),
                                                  u"Chapter One"));
    // Events are run before the list is read, so an opening that the hook merely queued has taken
    // place too.
    QCoreApplication::processEvents();
    ASSERT_EQ(controller.documents().size(), 1);
    TNQDocument* draft = controller.documents().front();
    EXPECT_TRUE(draft->isDraft());
    // With no file URL, a save cannot go straight back to the linked file. The title comes from
    // the text given with the link instead of a file name.
    EXPECT_TRUE(draft->fileURL().isEmpty());
    EXPECT_EQ(draft->windowTitleForDisplay(), QStringLiteral("Chapter One"));
    EXPECT_FALSE(OS_BookHasFile(draft->book()));
    // Save asks for a name.
    ScriptedResponder responder;
    responder.QueueFileAnswer(Path("copy.tnq").toStdString());
    EXPECT_TRUE(controller.saveDocument(draft));
    // Exactly one panel was shown, and it was a save panel. Naming the copy ends the draft state
    // and gives the book its file.
    EXPECT_EQ(responder.FilePanels(), std::vector<std::string>{"save"});
    EXPECT_FALSE(draft->isDraft());
    EXPECT_TRUE(OS_BookHasFile(draft->book()));
}

TEST_F(DocumentTest, SetBookShowsTheNewBookBeforeTheOldGoes) {
    TNQDocument* document = controller.openUntitledDocumentAndDisplay(false);
    BookWindowController* window = document->windowControllers().front();
    BookRecord* replacement = nullptr;
    ASSERT_EQ(Book_New(&replacement, nullptr), 0u);
    document->setBook(replacement);
    EXPECT_EQ(document->book(), replacement);
    // The window must already point to the replacement when setBook() returns. One left on the old
    // book would hold a dangling pointer once that book is released.
    EXPECT_EQ(window->book(), replacement);
}

TEST_F(DocumentTest, DocumentNamesAreKnownToTheEngine) {
    controller.installShellHooks();
    TNQDocument* document = controller.openUntitledDocumentAndDisplay(false);
    // Kept in a variable because c_str() points into the string and must stay valid during the
    // hook call.
    const std::u16string name = document->displayName().toStdU16String();
    EXPECT_FALSE(OS_ShellHooks().isDocumentNameUnused(name.c_str()));
    // A name that no open document bears must come back as unused, which shows that the hook does
    // not simply refuse everything.
    EXPECT_TRUE(OS_ShellHooks().isDocumentNameUnused(u"Nobody's Book"));
}

}  // namespace
