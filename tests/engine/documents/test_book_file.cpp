// The native document file: the byte layout of a new book, compatibility
// records and their modes, and the codes and notices of reading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/strres.h"
#include "engine/documents/sketchrec.h"
#include "engine/interact/toollist.h"
#include "tests/support/book_support.h"
#include "tests/support/document_support.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace book_support;
using namespace testing_support;

using BookFile = DocumentTest;

std::vector<uint32_t> Tags(const std::vector<ChunkAt>& chunks, size_t from, size_t to) {
    std::vector<uint32_t> tags;
    for (size_t i = from; i < to; ++i) tags.push_back(chunks[i].tag);
    return tags;
}

// A stored string of ASCII text: {u16 n, the bytes, 0, pad to even}.
void StoredString(Bytes& b, const std::string& text) {
    b.U16(static_cast<uint16_t>(text.size())).Raw(text.data(), text.size()).U8(0);
    if ((text.size() + 3) & 1) b.U8(0);
}

std::string Entry(uint32_t list, uint32_t index) { return StrRes_GetText(list, index); }

Bytes Compat(uint16_t part, uint16_t current, uint16_t oldest, uint16_t m0, uint16_t m1, uint16_t m2,
             const std::string& s0, const std::string& s1, const std::string& s2) {
    Bytes r;
    r.U16(part).U16(current).U16(oldest).U16(m0).U16(m1).U16(m2).U32(0);
    StoredString(r, s0);
    StoredString(r, s1);
    StoredString(r, s2);
    return r;
}

TEST_F(BookFile, NewBookHasTheGoldenLayout) {
    BookRecord* book = NewBook(1);
    ASSERT_NE(book, nullptr);
    const Saved saved = SaveBook(book);
    ASSERT_EQ(saved.err, 0u);
    const std::vector<uint8_t>& b = saved.bytes;

    // Magic, header 900, the picture section: built by hand from the layout.
    Bytes expected;
    expected.Raw("TNQ4", 4);
    expected.Chunk(kTagBookHeader, Bytes()
                                       .U16(5)    // header version
                                       .U16(1)    // pages
                                       .U16(0)    // tools
                                       .U16(0)    // menus
                                       .U16(0)    // component 4
                                       .U16(0)
                                       .U16(1)    // showTabs
                                       .U16(4)    // oldest readable header
                                       .U16(0)    // active page
                                       .U16(640)  // window x
                                       .U16(420)  // window y
                                       .U16(9)    // UTF-8
                                       .U32(2));  // picture section and page
    expected.Chunk(kTagCompatRecord, Compat(5, 5, 5, 3, 3, 4, Entry(8, 82), Entry(8, 83), Entry(8, 84)));
    expected.Empty(kTagPicturesBegin).Empty(kTagPicturesEnd).Empty(kTagSectionEnd);
    // One page alone: a reader too old for it refuses the document (mode 1).
    expected.Chunk(kTagCompatRecord, Compat(1, 4, 4, 1, 1, 2, "", Entry(8, 32), Entry(8, 33)));
    ASSERT_GE(b.size(), expected.data.size());
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + expected.data.size()), expected.data);

    // The page section: header 1000, the label pools, the stamp, the
    // resolution, the preferences, the end; then 903 and 901.
    const std::vector<ChunkAt> chunks = Chunks(b);
    size_t page = 0;
    while (page < chunks.size() && chunks[page].tag != kTagPageHeader) ++page;
    ASSERT_LT(page, chunks.size());
    const ChunkAt& header = chunks[page];
    EXPECT_EQ(header.length, kSketchHeaderBytes);
    const Sketch* first = Book_GetPage(book, 0);
    EXPECT_EQ(U16At(b, header.offset + 8 + 8), static_cast<uint16_t>(first->d.sketchTargetIndex));
    EXPECT_EQ(U16At(b, header.offset + 8 + 16), 1);  // degrees
    EXPECT_EQ(U16At(b, header.offset + 8 + 18), 1);  // centimetres
    EXPECT_EQ(U32At(b, header.offset + 8 + 24), 0u);  // no objects
    std::vector<uint32_t> pools;
    for (uint32_t k = 0; k < 20; ++k) pools.push_back(kTagLabelPoolBase + k);
    pools.push_back(kTagLabelPoolLast);
    EXPECT_EQ(Tags(chunks, page + 1, page + 22), pools);
    EXPECT_EQ(chunks[page + 22].tag, kTagBuildStamp);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[chunks[page + 22].offset + 8])), kSketchBuildStamp);
    EXPECT_EQ(chunks[page + 23].tag, kTagResolution);
    EXPECT_EQ(U32At(b, chunks[page + 23].offset + 8), Prefs_App().screenResolution);
    size_t end = page + 24;
    while (end < chunks.size() && chunks[end].tag >= kPrefsSketchTagFirst && chunks[end].tag <= kPrefsSketchTagLast) ++end;
    EXPECT_EQ(end - (page + 24), 6u + 15 + 3 + 1 + 3 + 2 + 6);  // every sketch preference
    EXPECT_EQ(Tags(chunks, end, chunks.size()), (std::vector<uint32_t>{kTagPageEnd, kTagSectionEnd, kTagBookEnd}));
    EXPECT_EQ(chunks.back().offset + 8, b.size());
    Book_Dispose(book);
}

// A saved two-page book whose chunk of the page sections' compatibility
// records can be altered.
struct TwoPages {
    std::vector<uint8_t> bytes;
    std::vector<ChunkAt> chunks;
    std::vector<size_t> pageCompat;  // indexes into chunks
};

TwoPages SaveTwoPages(int32_t pages) {
    TwoPages t;
    BookRecord* book = NewBook(pages);
    for (int32_t i = 0; i < pages; ++i) {
        PageBuilder b(Book_GetPage(book, i));
        b.Point(10 + i, 20);
    }
    t.bytes = SaveBook(book).bytes;
    Book_Dispose(book);
    t.chunks = Chunks(t.bytes);
    for (size_t i = 0; i < t.chunks.size(); ++i)
        if (t.chunks[i].tag == kTagCompatRecord && U16At(t.bytes, t.chunks[i].offset + 8) == kPartPage)
            t.pageCompat.push_back(i);
    return t;
}

TEST_F(BookFile, APageTooNewForThisReaderObeysItsRecordsMode) {
    {
        // Alone in its book the page refuses the document with message 32.
        TwoPages t = SaveTwoPages(1);
        ASSERT_EQ(t.pageCompat.size(), 1u);
        PutU16(t.bytes, t.chunks[t.pageCompat[0]].offset + 8 + 4, 5);  // oldest reader 5 > 4
        Opened o = OpenBook(t.bytes);
        EXPECT_EQ(o.err, kBookErrNewerVersion);
        EXPECT_EQ(o.book, nullptr);
    }
    {
        // Beside another page the document opens as a copy without it.
        TwoPages t = SaveTwoPages(2);
        ASSERT_EQ(t.pageCompat.size(), 2u);
        PutU16(t.bytes, t.chunks[t.pageCompat[1]].offset + 8 + 4, 5);
        Opened o = OpenBook(t.bytes);
        EXPECT_EQ(o.err, kBookNoticeSkipped);
        ASSERT_NE(o.book, nullptr);
        EXPECT_TRUE(o.copy);
        EXPECT_EQ(Book_GetPageCount(o.book), 1);
        EXPECT_EQ(testing_support::Utf8(o.message), Entry(8, 32));
        EXPECT_TRUE(Book_IsModified(o.book));
        Book_Dispose(o.book);
    }
    {
        // A newer page that this version can read: read with its mode 2,
        // as a copy without the page's name.
        TwoPages t = SaveTwoPages(2);
        PutU16(t.bytes, t.chunks[t.pageCompat[1]].offset + 8 + 2, 7);  // written by version 7
        Opened o = OpenBook(t.bytes);
        EXPECT_EQ(o.err, 0u);
        ASSERT_NE(o.book, nullptr);
        EXPECT_TRUE(o.copy);
        EXPECT_EQ(Book_GetPageCount(o.book), 2);
        Book_Dispose(o.book);
    }
}

TEST_F(BookFile, UnknownPartsAreSkippedToTheirEnd) {
    for (uint16_t part : {uint16_t{4}, uint16_t{6}}) {
        SCOPED_TRACE(part);
        BookRecord* book = NewBook(1);
        std::vector<uint8_t> bytes = SaveBook(book).bytes;
        Book_Dispose(book);
        // A section of an unknown part before the end, counted in the header.
        Bytes section;
        section.Chunk(kTagCompatRecord, CompatRecord(part, 1, 1, 3, 3, 4)).Chunk(4242, Bytes().U32(7)).Empty(kTagSectionEnd);
        bytes.insert(bytes.end() - 8, section.data.begin(), section.data.end());
        PutU32(bytes, 4 + 8 + 24, U32At(bytes, 4 + 8 + 24) + 1);
        Opened o = OpenBook(bytes);
        EXPECT_EQ(o.err, kBookNoticeSkipped);
        ASSERT_NE(o.book, nullptr);
        EXPECT_EQ(Book_GetPageCount(o.book), 1);
        Book_Dispose(o.book);
    }
}

TEST_F(BookFile, HeaderVersionsDecide) {
    BookRecord* book = NewBook(1);
    const std::vector<uint8_t> saved = SaveBook(book).bytes;
    Book_Dispose(book);
    struct Case {
        uint16_t version, oldest;
        TnqErr expected;
    };
    const Case cases[] = {
        {5, 6, kBookErrNewerVersion},  // refused before any section
        {6, 4, kBookNoticeNewer},      // a newer header: read as a copy
        {3, 3, kBookNoticeOlderHeader},
    };
    // Headers before version 5 count no picture section: the older
    // document has none.
    const std::vector<ChunkAt> chunks = Chunks(saved);
    std::vector<uint8_t> older(saved.begin(), saved.begin() + static_cast<long>(chunks[1].offset));
    older.insert(older.end(), saved.begin() + static_cast<long>(chunks[5].offset), saved.end());
    ASSERT_EQ(chunks[4].tag, kTagSectionEnd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version * 100 + c.oldest);
        std::vector<uint8_t> bytes = c.version < 5 ? older : saved;
        PutU16(bytes, 12, c.version);
        PutU16(bytes, 12 + 14, c.oldest);
        Opened o = OpenBook(bytes);
        EXPECT_EQ(o.err, c.expected);
        EXPECT_EQ(o.copy, o.book != nullptr && c.expected != 0);
        Book_Dispose(o.book);
    }
}

TEST_F(BookFile, MagicsAndWindowSizes) {
    const struct {
        std::vector<uint8_t> bytes;
        TnqErr expected;
    } cases[] = {
        {{'W', 'X', 'Y', 'Z', 0, 0}, kBookErrNotDocument},
        {{0, 0, 0, 9, 0, 0}, kBookErrTooOld},          // a version-2 document
        {{0, 0, 0, 13, 0, 0}, kBookErrNewerVersion},   // above 12
        {{'T', 'N'}, kBookErrNotDocument},
        {{}, kBookErrNotDocument},
    };
    for (const auto& c : cases) {
        Opened o = OpenBook(c.bytes);
        EXPECT_EQ(o.err, c.expected);
        EXPECT_EQ(o.book, nullptr);
    }
    BookRecord* book = NewBook(1);
    book->windowSize = INT_Point{10, 20};
    const std::vector<uint8_t> bytes = SaveBook(book).bytes;
    Book_Dispose(book);
    Opened o = OpenBook(bytes);
    ASSERT_NE(o.book, nullptr);
    EXPECT_EQ(o.book->windowSize.x, 50);
    EXPECT_EQ(o.book->windowSize.y, 50);
    Book_Dispose(o.book);
}

TEST_F(BookFile, PagesWithOneIdGetDistinctIds) {
    TwoPages t = SaveTwoPages(2);
    std::vector<size_t> headers;
    for (const ChunkAt& c : t.chunks)
        if (c.tag == kTagPageHeader) headers.push_back(c.offset);
    ASSERT_EQ(headers.size(), 2u);
    PutU16(t.bytes, headers[1] + 8 + 8, U16At(t.bytes, headers[0] + 8 + 8));
    Opened o = OpenBook(t.bytes);
    ASSERT_EQ(o.err, 0u);
    const int16_t a = Book_GetPage(o.book, 0)->d.sketchTargetIndex, b = Book_GetPage(o.book, 1)->d.sketchTargetIndex;
    EXPECT_EQ(static_cast<uint16_t>(a), U16At(t.bytes, headers[0] + 8 + 8));
    EXPECT_NE(a, b);
    EXPECT_NE(static_cast<uint16_t>(b) & 0x8000, 0);
    Book_Dispose(o.book);
}

TEST_F(BookFile, DataEndingInsideASectionAfterANotice) {
    // The second page is unknown (skipped, 14); the data then ends in the
    // middle of the third: what was read opens.
    TwoPages t = SaveTwoPages(3);
    ASSERT_EQ(t.pageCompat.size(), 3u);
    PutU16(t.bytes, t.chunks[t.pageCompat[1]].offset + 8, 6);  // part 6: unknown
    // Cut after the third page's header record.
    const ChunkAt& header = t.chunks[t.pageCompat[2] + 1];
    ASSERT_EQ(header.tag, kTagPageHeader);
    std::vector<uint8_t> cut(t.bytes.begin(), t.bytes.begin() + static_cast<long>(header.offset + 8 + header.length));
    Opened o = OpenBook(cut);
    EXPECT_EQ(o.err, kBookNoticeSkipped);
    ASSERT_NE(o.book, nullptr);
    // The first page, and the third as far as it goes (no object of it).
    ASSERT_EQ(Book_GetPageCount(o.book), 2);
    EXPECT_EQ(Book_GetPage(o.book, 1)->firstGObj, nullptr);
    Book_Dispose(o.book);
    // Without the notice before, a document cut inside a page is damaged
    // unless objects were read (12).
    std::vector<uint8_t> cutFirst(t.bytes.begin(), t.bytes.begin() + static_cast<long>(t.chunks[t.pageCompat[0]].offset + 40));
    EXPECT_TRUE(TnqErr_IsFatal(OpenBook(cutFirst).err));
}

TEST_F(BookFile, ToolsWithoutPagesAndToolsOnly) {
    BookRecord* book = NewBook(1);
    const std::vector<uint8_t> saved = SaveBook(book).bytes;
    Book_Dispose(book);
    const std::vector<ChunkAt> chunks = Chunks(saved);
    // Replace the page section by a tool section.
    size_t pageCompat = 0;
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].tag == kTagCompatRecord && U16At(saved, chunks[i].offset + 8) == kPartPage) pageCompat = i;
    std::vector<uint8_t> bytes(saved.begin(), saved.begin() + static_cast<long>(chunks[pageCompat].offset));
    Bytes tool;
    Bytes header;
    for (int i = 0; i < 9; ++i) header.U32(0);
    tool.Chunk(kTagCompatRecord, CompatRecord(2, 4, 4, 3, 3, 4)).Chunk(1002, header).Chunk(1204, Bytes().U32(0)).Empty(1003).Empty(kTagSectionEnd);
    bytes.insert(bytes.end(), tool.data.begin(), tool.data.end());
    Bytes end;
    end.Empty(kTagBookEnd);
    bytes.insert(bytes.end(), end.data.begin(), end.data.end());
    PutU16(bytes, 12 + 2, 0);  // no pages
    PutU16(bytes, 12 + 4, 1);  // one tool

    Opened o = OpenBook(bytes);
    EXPECT_EQ(o.err, kBookErrNoSketches);
    EXPECT_EQ(o.book, nullptr);
    Opened tools = OpenBook(bytes, 1);
    EXPECT_EQ(tools.err, 0u);
    ASSERT_NE(tools.book, nullptr);
    ASSERT_EQ(ToolList_Count(Book_GetToolList(tools.book)), 1);
    // The tool is kept as it was stored and written back unchanged.
    const ToolListEntry* entry = ToolList_Get(Book_GetToolList(tools.book), 0);
    EXPECT_EQ(std::vector<uint8_t>(entry->section, entry->section + entry->length), tool.data);
    Book_Dispose(tools.book);
}

TEST_F(BookFile, ToolSectionsAndMenusAreWrittenBackUnchanged) {
    BookRecord* book = SampleBook();
    ASSERT_EQ(Book_AddMenuData(book, "menu", 4), 0u);
    std::vector<uint8_t> bytes = SaveBook(book).bytes;
    Book_Dispose(book);
    Bytes tool;
    Bytes header;
    for (int i = 0; i < 9; ++i) header.U32(0);
    tool.Chunk(kTagCompatRecord, CompatRecord(2, 4, 4, 3, 3, 4)).Chunk(1002, header).Chunk(1204, Bytes().U32(0)).Empty(1003).Empty(kTagSectionEnd);
    bytes.insert(bytes.end() - 8, tool.data.begin(), tool.data.end());
    PutU16(bytes, 12 + 4, 1);
    PutU32(bytes, 12 + 24, U32At(bytes, 12 + 24) + 1);
    Opened o = OpenBook(bytes);
    ASSERT_EQ(o.err, 0u);
    EXPECT_EQ(o.book->comp[kBookComponentMenus].numEntries, 1);
    EXPECT_EQ(ToolList_Count(Book_GetToolList(o.book)), 1);
    const Saved again = SaveBook(o.book);
    // Menus are written after the tools; the tool keeps its bytes.
    const std::vector<ChunkAt> a = Chunks(again.bytes);
    EXPECT_EQ(U16At(again.bytes, 12 + 4), 1);
    EXPECT_NE(std::search(again.bytes.begin(), again.bytes.end(), tool.data.begin(), tool.data.end()), again.bytes.end());
    EXPECT_EQ(a.back().tag, kTagBookEnd);
    Book_Dispose(o.book);
}

}  // namespace
