/*
 * Table-driven checks of how a link is classified, turned into an address and joined from parts.
 * Classification returns the scheme's kind and reports two more results through pointers: the kind
 * refined by the ending, and the position past the scheme. Building picks a folder or a web prefix
 * by that kind and hands back a string the caller frees with Mem_Free. Each table row runs under a
 * trace naming its link, so a failure shows which row broke.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/documents/url.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;

namespace {

TEST(UrlClassify, SchemesAndEndingsGiveTheKinds) {
    struct Case {
        std::u16string link;
        uint32_t kind;
        uint32_t refined;
        int after;  // units before the position past the scheme; -1: none
    };
    // The position is independent of the kind: "mailto:" matches no scheme and stays plain, yet
    // reports 7, the unit after its colon. A digit or space before the colon yields no position.
    const Case cases[] = {
        {u"http://example.com/a.html", kLinkHttp, kLinkHttp, 7},
        {u"HTTP://example.com/Doc.TNQ", kLinkHttp, kLinkRemoteDocument, 7},
        {u"https://example.com/list.rdb", kLinkHttps, kLinkRemoteIndex, 8},
        {u"sketchapp://Samples/Intro.tnq", kLinkSketchApp, kLinkRemoteDocument, 12},
        {u"SketchDoc://Other.tnq", kLinkSketchDoc, kLinkRemoteDocument, 12},
        {u"help://Reference Center/index.html", kLinkHelp, kLinkHelp, 7},
        {u"help://x.tnq", kLinkHelp, kLinkHelp, 7},  // help links are not refined
        {u"file:///tmp/Doc.tnq", kLinkFile, kLinkRemoteDocument, 7},
        {u"rdl://example.com/Doc.tnq", kLinkRemoteDocument, kLinkRemoteDocument, 6},
        {u"rdb://example.com/index", kLinkRemoteIndex, kLinkRemoteIndex, 6},
        {u"http:/example.com", kLinkPlain, kLinkPlain, 6},  // one "/" matches no row
        {u"mailto:someone@example.com", kLinkPlain, kLinkPlain, 7},
        {u"/home/me/Doc.tnq", kLinkPlain, kLinkPlain, -1},  // plain paths are not refined
        {u"a1:b", kLinkPlain, kLinkPlain, -1},             // a digit before the colon
        {u"ab c:d", kLinkPlain, kLinkPlain, -1},
        {u"http://x/.tnq", kLinkHttp, kLinkRemoteDocument, 7},
        {u".tnq", kLinkPlain, kLinkPlain, -1},
        {u"", kLinkPlain, kLinkPlain, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing_support::Utf8(c.link));
        // Both results start at values no row expects, so a call that leaves one unwritten fails.
        uint32_t refined = 99;
        const UniChar* after = u"unset";
        EXPECT_EQ(Url_Classify(c.link.c_str(), &refined, &after), c.kind);
        EXPECT_EQ(refined, c.refined);
        if (c.after < 0) {
            EXPECT_EQ(after, nullptr);
        } else {
            // Compares addresses, not text: the result must point into the caller's own string.
            EXPECT_EQ(after, c.link.c_str() + c.after);
        }
    }
    // Both result pointers are optional, and a null link counts as plain.
    EXPECT_EQ(Url_Classify(nullptr, nullptr, nullptr), kLinkPlain);
}

TEST(UrlBuild, AddressesByKind) {
    struct Case {
        std::u16string link;
        const char16_t* documentFolder;
        std::u16string url;
        TnqErr err;
    };
    const Case cases[] = {
        {u"http://example.com/a", nullptr, u"http://example.com/a", 0},
        {u"rdl://example.com/Doc.tnq", nullptr, u"http://example.com/Doc.tnq", 0},
        {u"rdb://example.com/index.rdb", nullptr, u"http://example.com/index.rdb", 0},
        {u"sketchapp://Intro.tnq", nullptr, u"file:///opt/corvantis/Intro.tnq", 0},
        {u"sketchdoc://Other.tnq", u"home/me/", u"file:///home/me/Other.tnq", 0},
        {u"sketchdoc://Other.tnq", nullptr, u"", kUrlErrNoDocumentFolder},
        {u"/plain/path", nullptr, u"/plain/path", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing_support::Utf8(c.link));
        TnqErr err = 99;
        uint32_t refined = 0;
        UniChar* url = Url_Build(c.documentFolder, u"opt/corvantis/", c.link.c_str(), &refined, &err);
        EXPECT_EQ(err, c.err);
        if (c.err) {
            EXPECT_EQ(url, nullptr);
        } else {
            // Fatal, because the next line would read through a null pointer.
            ASSERT_NE(url, nullptr);
            EXPECT_EQ(std::u16string(url), c.url);
        }
        Mem_Free(url);
    }
    // Declared after the loop so the rows above can still allocate.
    FailAllocations failing(0);
    TnqErr err = 0;
    EXPECT_EQ(Url_Build(nullptr, nullptr, u"http://a/b", nullptr, &err), nullptr);
    EXPECT_EQ(err, 100u);
}

TEST(UrlConcat3, JoinsAnyOfItsParts) {
    UniChar* out = nullptr;
    ASSERT_EQ(Url_Concat3(&out, "ab", u"cd", u"ef"), 0u);
    EXPECT_EQ(std::u16string(out), u"abcdef");
    Mem_Free(out);
    // Three null parts still give an allocated empty string, which has to be freed.
    ASSERT_EQ(Url_Concat3(&out, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(std::u16string(out), u"");
    Mem_Free(out);
}

}  // namespace
