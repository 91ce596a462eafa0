#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <string>
#include <vector>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/documents/url.h"
#include "platform/file.h"
#include "platform/hooks.h"
#include "tests/support/test_support.h"

using testing_support::Utf8;

namespace {

// What the desktop and the document controller were asked to open.
struct Opened {
    std::vector<std::string> desktop;
    // Filled together with titles, so entry i of both belongs to the same call, even one the hook
    // then refuses.
    std::vector<std::string> documents;
    std::vector<std::u16string> titles;
    // Handed out by the current-folder hook; empty stands for a document that has not been saved.
    std::string documentFolder;
    // The answer both opening hooks return; false plays a shell that declines.
    bool accept = true;
};
Opened* gOpened = nullptr;

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app_.isValid());
        gOpened = &opened_;
        OS_SetApplicationFolder(app_.path().toUtf8().constData());
        OSShellHooks& hooks = OS_ShellHooks();
        hooks.openUrlOnDesktop = [](const char* url) {
            gOpened->desktop.push_back(url);
            return gOpened->accept;
        };
        hooks.openDocumentAtUrl = [](const char* url, const UniChar* title) {
            gOpened->documents.push_back(url);
            // A missing title is recorded as a marker, because building a string from null is
            // undefined and an empty title must stay distinguishable.
            gOpened->titles.push_back(title ? title : u"<none>");
            return gOpened->accept;
        };
        hooks.currentDocumentFolder = [] { return gOpened->documentFolder; };
    }
    void TearDown() override {
        // The hooks go first, since they dereference gOpened without a null check.
        OS_ResetShellHooks();
        OS_SetApplicationFolder(nullptr);
        gOpened = nullptr;
    }

    void MakeHelpFolder(const QString& relative) {
        // mkpath also creates missing parents, which "resources/Corvantis Help" needs. A failed
        // assertion leaves this helper but not the test that called it.
        ASSERT_TRUE(QDir(app_.path()).mkpath(relative));
        OS_SetApplicationFolder(app_.path().toUtf8().constData());  // look again
    }

    // Builds the expected URL in percent-encoded form, so "Samples/My Intro.tnq" ends in
    // "My%20Intro.tnq". A final "/" is kept.
    std::string AppUrl(const QString& relative) const {
        return QUrl::fromLocalFile(app_.path() + u'/' + relative).toString(QUrl::FullyEncoded).toStdString();
    }

    QTemporaryDir app_;
    Opened opened_;
};

// One link and its expected outcome. At most one of desktop and document is filled, and both stay
// empty for a refusal; title counts only when document is filled.
struct LinkCase {
    const char16_t* link;
    TnqErr err;
    std::string desktop;   // what the desktop opened, or empty
    std::string document;  // what the document controller opened, or empty
    std::u16string title;
};

// Opens one link without a caller's title. The opened argument must be the fixture's own record,
// because the hooks write there and not to a copy.
void Check(const LinkCase& c, Opened& opened) {
    SCOPED_TRACE(Utf8(c.link));
    // Clears the previous case's calls and sets accept back to true, but keeps the folder the test
    // chose. Assigning in place keeps gOpened valid.
    opened = Opened{{}, {}, {}, opened.documentFolder, true};
    EXPECT_EQ(OS_OpenLinkedDocument(c.link, nullptr, nullptr), c.err);
    // Comparing whole lists also catches a second call, or a link sent to both receivers.
    EXPECT_EQ(opened.desktop, c.desktop.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.desktop});
    EXPECT_EQ(opened.documents,
              c.document.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.document});
    if (!c.document.empty()) {
        // Stops here if no title was recorded, as the next line indexes the list.
        ASSERT_EQ(opened.titles.size(), 1u);
        EXPECT_EQ(opened.titles[0], c.title);
    }
}

// The scheme matches in any case and arrives in lower case. A web link without a host or a mail
// link without an address is refused, and so is an application link to a page that is not a
// document.
TEST_F(LinkTest, OnlyWebMailAndHelpLinksReachTheDesktop) {
    const LinkCase cases[] = {
        {u"http://example.com/page.html", 0, "http://example.com/page.html", "", u""},
        {u"HTTPS://example.com/a?b=c", 0, "https://example.com/a?b=c", "", u""},
        {u"mailto:someone@example.com", 0, "mailto:someone@example.com", "", u""},
        // Local files, programs and unknown schemes are refused.
        {u"file:///etc/passwd", kOSErrLinkRefused, "", "", u""},
        {u"file:///home/me/Desktop/run.desktop", kOSErrLinkRefused, "", "", u""},
        {u"/usr/bin/xterm", kOSErrLinkRefused, "", "", u""},
        {u"Documents/notes.txt", kOSErrLinkRefused, "", "", u""},
        {u"javascript:alert(1)", kOSErrLinkRefused, "", "", u""},
        {u"ftp://example.com/file", kOSErrLinkRefused, "", "", u""},
        {u"http:/example.com", kOSErrLinkRefused, "", "", u""},
        {u"http://", kOSErrLinkRefused, "", "", u""},
        {u"mailto:", kOSErrLinkRefused, "", "", u""},
        {u"sketchapp://Samples/readme.html", kOSErrLinkRefused, "", "", u""},
        {u"", kOSErrLinkRefused, "", "", u""},
    };
    for (const LinkCase& c : cases) Check(c, opened_);
    EXPECT_EQ(OS_OpenLinkedDocument(nullptr, nullptr, nullptr), kOSErrLinkRefused);
}

// A .tnq ending, in any case, picks the controller over the desktop. "rdl" links arrive as "http",
// and plain absolute paths as file URLs. The title is the decoded file name without its ending:
// "Lesson%20One.tnq" gives "Lesson One". File URLs naming another host are refused.
TEST_F(LinkTest, DocumentsGoToTheDocumentController) {
    const LinkCase cases[] = {
        {u"http://example.com/files/Tour.TNQ", 0, "", "http://example.com/files/Tour.TNQ", u"Tour"},
        {u"rdl://example.com/docs/Lesson%20One.tnq", 0, "", "http://example.com/docs/Lesson%20One.tnq",
         u"Lesson One"},
        {u"file:///tmp/Doc.tnq", 0, "", "file:///tmp/Doc.tnq", u"Doc"},
        {u"/tmp/Plain Path.tnq", 0, "", "file:///tmp/Plain%20Path.tnq", u"Plain Path"},
        {u"sketchapp://Samples/Intro.tnq", 0, "", AppUrl("Samples/Intro.tnq"), u"Intro"},
        {u"sketchapp://Samples/My%20Intro.tnq", 0, "", AppUrl("Samples/My Intro.tnq"), u"My Intro"},
        {u"file://elsewhere/share/Doc.tnq", kOSErrLinkRefused, "", "", u""},
        {u"relative/Doc.tnq", kOSErrLinkRefused, "", "", u""},
        // Remote document indexes cannot be opened yet.
        {u"rdb://example.com/index.rdb", kOSErrLinkRefused, "", "", u""},
        {u"http://example.com/list.rdb", kOSErrLinkRefused, "", "", u""},
    };
    for (const LinkCase& c : cases) Check(c, opened_);
}

// Escapes are decoded before the path is judged, so "%2e%2e" counts as "..", and backslashes do
// not hide a climb. "sub/../../Secret.tnq" goes one level down and two up, which ends above Docs.
// The help link fails differently because this test creates no help folder.
TEST_F(LinkTest, RelativeLinksStayBelowTheirFolder) {
    opened_.documentFolder = app_.path().toStdString() + "/Docs";
    const LinkCase cases[] = {
        {u"sketchdoc://Other.tnq", 0, "", AppUrl("Docs/Other.tnq"), u"Other"},
        {u"sketchdoc://sub/./Other.tnq", 0, "", AppUrl("Docs/sub/Other.tnq"), u"Other"},
        {u"sketchdoc://../Secret.tnq", kOSErrLinkRefused, "", "", u""},
        {u"sketchdoc://sub/../../Secret.tnq", kOSErrLinkRefused, "", "", u""},
        {u"sketchdoc://%2e%2e/Secret.tnq", kOSErrLinkRefused, "", "", u""},
        {u"sketchdoc://sub/%2E%2E%2f%2E%2E/Secret.tnq", kOSErrLinkRefused, "", "", u""},
        {u"sketchdoc://sub\\..\\..\\Secret.tnq", kOSErrLinkRefused, "", "", u""},
        {u"sketchdoc://%00.tnq", kOSErrLinkRefused, "", "", u""},
        {u"sketchapp://../../etc/Secret.tnq", kOSErrLinkRefused, "", "", u""},
        {u"sketchapp://a/%2e%2e/%2e%2e/Secret.tnq", kOSErrLinkRefused, "", "", u""},
        {u"help://../../etc/passwd", kOSErrNoHelpFolder, "", "", u""},
    };
    for (const LinkCase& c : cases) Check(c, opened_);

    // Folders given with a final "/", or the root itself.
    for (const char* folder : {"/", "/tmp/", "/tmp//"}) {
        opened_.documentFolder = folder;
        const std::string parent = std::string(folder) == "/" ? "" : "/tmp";
        Check({u"sketchdoc://Doc.tnq", 0, "", "file://" + parent + "/Doc.tnq", u"Doc"}, opened_);
        Check({u"sketchdoc://../Doc.tnq", kOSErrLinkRefused, "", "", u""}, opened_);
    }
}

// The missing folder is reported before the kind of target matters, so a page and a document fail
// alike.
TEST_F(LinkTest, UnsavedDocumentGives412AndOpensNothing) {
    opened_.documentFolder.clear();
    Check({u"sketchdoc://Other.tnq", kOSErrDocumentNotSaved, "", "", u""}, opened_);
    Check({u"sketchdoc://page.html", kOSErrDocumentNotSaved, "", "", u""}, opened_);
}

TEST_F(LinkTest, HelpLinksOpenPagesOfTheHelpFolder) {
    Check({u"help://Reference Center/index.html", kOSErrNoHelpFolder, "", "", u""}, opened_);
    EXPECT_EQ(OS_CopySupportFolderURL(), nullptr);

    MakeHelpFolder(QStringLiteral("Corvantis Help"));
    // The caller owns the returned text and releases it with Mem_Free.
    UniChar* url = OS_CopySupportFolderURL();
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(Utf8(url), AppUrl("Corvantis Help/"));
    Mem_Free(url);
    const LinkCase cases[] = {
        {u"help://Reference Center/index.html", 0, AppUrl("Corvantis Help/Reference Center/index.html"), "", u""},
        {u"help://../../etc/passwd", kOSErrLinkRefused, "", "", u""},
        {u"help://a/%2e%2e/%2e%2e/x", kOSErrLinkRefused, "", "", u""},
    };
    for (const LinkCase& c : cases) Check(c, opened_);

    // The help folder among the resources comes first.
    MakeHelpFolder(QStringLiteral("resources/Corvantis Help"));
    url = OS_CopySupportFolderURL();
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(Utf8(url), AppUrl("resources/Corvantis Help/"));
    Mem_Free(url);

    TnqErr err = 0;
    // Building a help URL directly must use the same folder as opening a help link.
    url = Url_Build(nullptr, nullptr, u"help://page.htm", nullptr, &err);
    EXPECT_EQ(err, 0u);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(Utf8(url), AppUrl("resources/Corvantis Help/page.htm"));
    Mem_Free(url);
}

TEST_F(LinkTest, TitlesComeFromTheCallerOrTheFileName) {
    ASSERT_EQ(OS_OpenLinkedDocument(u"http://example.com/a.tnq", u"Given Title", nullptr), 0u);
    ASSERT_EQ(opened_.titles.size(), 1u);
    EXPECT_EQ(opened_.titles[0], u"Given Title");

    // A name of 200 characters is longer than a title may be; the controller gets its first 127.
    const std::u16string longName(200, u'n');
    const std::u16string link = u"http://example.com/" + longName + u".tnq";
    // These calls bypass Check, so the earlier title has to be cleared by hand.
    opened_.titles.clear();
    ASSERT_EQ(OS_OpenLinkedDocument(link.c_str(), nullptr, nullptr), 0u);
    ASSERT_EQ(opened_.titles.size(), 1u);
    EXPECT_EQ(opened_.titles[0], std::u16string(127, u'n'));
}

TEST_F(LinkTest, ARefusalOfTheDesktopOrControllerIs403) {
    opened_.accept = false;
    EXPECT_EQ(OS_OpenLinkedDocument(u"http://example.com/", nullptr, nullptr), kOSErrLinkRefused);
    opened_.accept = false;
    EXPECT_EQ(OS_OpenLinkedDocument(u"http://example.com/a.tnq", nullptr, nullptr), kOSErrLinkRefused);
    // One call on each side shows that the hooks were asked, and that a document the controller
    // declines is not passed on to the desktop.
    EXPECT_EQ(opened_.desktop.size(), 1u);
    EXPECT_EQ(opened_.documents.size(), 1u);

    // Without the shell nothing opens.
    OS_ResetShellHooks();
    EXPECT_EQ(OS_OpenLinkedDocument(u"http://example.com/", nullptr, nullptr), kOSErrLinkRefused);
    // With the hooks reset there is no current folder either, which gives the same error as an
    // unsaved document.
    EXPECT_EQ(OS_OpenLinkedDocument(u"sketchdoc://a.tnq", nullptr, nullptr), kOSErrDocumentNotSaved);
}

}  // namespace
