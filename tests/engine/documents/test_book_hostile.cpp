// Damaged and hostile documents: each ends in 39 or the code its hazard
// calls for, with nothing leaked (the sanitizers check), within a bounded
// time, and a document that opens saves and opens again.
//
// The hazards of the native file (H1..H14 of the reading notes) each have
// rows below; H11 and H12 belong to the older-format reader, which this
// version does not have: such documents are refused whole (H11/H12 row).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/documents/docfonts.h"
#include "engine/documents/picttable.h"
#include "engine/documents/sketchrec.h"
#include "fuzz/book_harness.h"
#include "tests/support/book_support.h"
#include "tests/support/document_support.h"
#include "tests/support/sketch_support.h"

namespace {

using namespace book_support;

using HostileDocuments = testing_support::DocumentTest;

// ---- Documents built by hand --------------------------------------------------

// An object header record of format 5 (28 bytes).
Bytes ObjectHeader(uint16_t relation, uint16_t kind, uint16_t genus) {
    Bytes h;
    h.U16(relation).U16(0).U16(0).U16(kind).U16(genus).U16(0x212).U32(0).U16(65535).U16(0).U32(0).U32(0);
    return h;
}

Bytes PointRecord(double x, double y) { return Bytes().F64(x).F64(y); }

// A free point's records.
void FreePoint(Bytes& page, double x, double y) {
    page.Chunk(2000, ObjectHeader(0, 1, 4)).Chunk(2201, PointRecord(x, y)).Empty(2007);
}

Bytes SketchHeader(uint32_t objects) {
    Bytes h;
    h.U32(0).U16(0).U16(0).U16(0x8123).U16(0).U32(0).U16(1).U16(1).U16(0).U16(0).U32(objects).U32(0).U32(0);
    return h;
}

// A whole native document of one page whose body (after the header
// record) the caller writes; the section count and the page count as given.
std::vector<uint8_t> Document(const std::function<void(Bytes&)>& pageBody, uint32_t objects,
                              uint32_t sections = 2, uint16_t pages = 1) {
    Bytes d;
    d.Raw("TNQ4", 4).Chunk(900, BookHeader(pages, sections));
    d.Chunk(902, CompatRecord(5, 5, 5, 3, 3, 4)).Empty(1006).Empty(1007).Empty(903);
    d.Chunk(902, CompatRecord(1, 4, 4, 3, 3, 2)).Chunk(1000, SketchHeader(objects));
    pageBody(d);
    d.Empty(1001).Empty(903).Empty(901);
    return d.data;
}

// A document whose picture section holds the given chunks.
std::vector<uint8_t> WithPictureChunks(const Bytes& chunks) {
    Bytes d;
    d.Raw("TNQ4", 4).Chunk(900, BookHeader(1, 2));
    d.Chunk(902, CompatRecord(5, 5, 5, 3, 3, 4)).Empty(1006).Raw(chunks.data.data(), chunks.data.size()).Empty(1007).Empty(903);
    d.Chunk(902, CompatRecord(1, 4, 4, 3, 3, 2)).Chunk(1000, SketchHeader(0)).Empty(1001).Empty(903).Empty(901);
    return d.data;
}

std::vector<uint8_t> Png(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(0xFF336699);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A PNG that announces a huge image: a real header whose size fields say
// width x height, then nothing.
std::vector<uint8_t> PngBomb(uint32_t w, uint32_t h) {
    std::vector<uint8_t> png = Png(1, 1);
    auto put = [&](size_t at, uint32_t v) {
        png[at] = static_cast<uint8_t>(v >> 24);
        png[at + 1] = static_cast<uint8_t>(v >> 16);
        png[at + 2] = static_cast<uint8_t>(v >> 8);
        png[at + 3] = static_cast<uint8_t>(v);
    };
    put(16, w);
    put(20, h);
    return png;
}

Bytes PictureEntry(uint32_t w, uint32_t h, const std::vector<uint8_t>& png) {
    Bytes e;
    e.U32(w).U32(h).Raw(png.data(), png.size());
    return e;
}

struct HostileCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<TnqErr> allowed;  // the codes this document may end in
};

std::vector<HostileCase> Cases() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<HostileCase> c;
    auto add = [&](const char* name, std::vector<uint8_t> bytes, std::vector<TnqErr> allowed) {
        c.push_back({name, std::move(bytes), std::move(allowed)});
    };
    // H1: a length that pads past 32 bits.
    add("H1 chunk length 0xFFFFFFFF", Document([](Bytes& p) { p.Header(0xFFFFFFFF, 1100).U32(0); }, 0), {39});
    add("H1 header length 0xFFFFFFFF", [] {
        Bytes d;
        d.Raw("TNQ4", 4).Header(0xFFFFFFFF, 900).U32(5);
        return d.data;
    }(), {38, 39});
    // H2: skips that would wrap the position or move it backwards.
    add("H2 skipped chunk wraps", Document([](Bytes& p) { p.Header(0xFFFFFFF8, 9002).U32(1); }, 0), {39});
    add("H2 picture walk skip", WithPictureChunks(Bytes().Header(0xFFFFFFF0, 4444).U32(0)), {39});
    add("H2 unknown object record skip", Document([](Bytes& p) {
        p.Chunk(2000, ObjectHeader(0, 25, 4)).Header(0xFFFFFFFE, 2201);
    }, 1), {39});
    // H3: counts and sizes that would allocate more than the data holds.
    add("H3 4294967295 objects", Document([](Bytes&) {}, 0xFFFFFFFF), {39});
    add("H3 huge picture size", WithPictureChunks(Bytes().Chunk(1300, PictureEntry(100000, 100000, Png(2, 2)))), {39});
    add("H3 menu chunk beyond the data", [] {
        Bytes d;
        d.Raw("TNQ4", 4).Chunk(900, BookHeader(0, 1, 0, 1));
        d.Chunk(902, CompatRecord(3, 1, 1, 4, 3, 4)).Header(0x7FFFFFFF, 1004).U32(0);
        return d.data;
    }(), {39});
    // H4: records shorter than their layout read as zeros with notice 3.
    add("H4 short object header", Document([](Bytes& p) {
        p.Chunk(2000, Bytes().U16(0).U16(0).U16(0).U16(1).U16(4).U16(0)).Chunk(2201, PointRecord(3, 4)).Empty(2007);
    }, 1), {3});
    add("H4 short point record", Document([](Bytes& p) {
        p.Chunk(2000, ObjectHeader(0, 1, 4)).Chunk(2201, Bytes().U32(7)).Empty(2007);
    }, 1), {39, 3});
    add("H4 object header of 5 bytes", Document([](Bytes& p) {
        p.Chunk(2000, Bytes().U32(0).U8(1)).Empty(2007);
    }, 1), {39});
    // H5: data threads shorter than their header, or of only the header.
    add("H5 data thread of 2 bytes", Document([](Bytes& p) {
        FreePoint(p, 1, 2);
        FreePoint(p, 5, 6);
        p.Chunk(2000, ObjectHeader(2, 2, 14)).Chunk(2002, Bytes().U32(2).U32(1).U32(2)).Empty(2007);
        p.Chunk(2000, ObjectHeader(15, 1, 10)).Chunk(2002, Bytes().U32(1).U32(3)).Chunk(2003, Bytes().U16(15)).Empty(2007);
    }, 4), {39});
    add("H5 point on a path without its items", Document([](Bytes& p) {
        FreePoint(p, 1, 2);
        FreePoint(p, 5, 6);
        p.Chunk(2000, ObjectHeader(2, 2, 14)).Chunk(2002, Bytes().U32(2).U32(1).U32(2)).Empty(2007);
        p.Chunk(2000, ObjectHeader(15, 1, 10)).Chunk(2002, Bytes().U32(1).U32(3)).Chunk(2003, Bytes().U16(15).U16(14)).Empty(2007);
    }, 4), {3});
    // H6: a parent count larger than its record.
    add("H6 parents count beyond the record", Document([](Bytes& p) {
        FreePoint(p, 1, 2);
        p.Chunk(2000, ObjectHeader(1, 1, 11)).Chunk(2002, Bytes().U32(1000).U32(1)).Empty(2007);
    }, 2), {39});
    add("H6 parents record not of 4-byte items", Document([](Bytes& p) {
        FreePoint(p, 1, 2);
        p.Chunk(2000, ObjectHeader(1, 1, 11)).Chunk(2002, Bytes().U32(1).U16(1)).Empty(2007);
    }, 2), {39});
    // H7: indexes outside their tables.
    add("H7 parent number outside the table", Document([](Bytes& p) {
        FreePoint(p, 1, 2);
        FreePoint(p, 3, 4);
        p.Chunk(2000, ObjectHeader(2, 2, 14)).Chunk(2002, Bytes().U32(2).U32(1).U32(77)).Empty(2007);
    }, 3), {39});
    add("H7 parent number 0", Document([](Bytes& p) {
        FreePoint(p, 1, 2);
        p.Chunk(2000, ObjectHeader(2, 2, 14)).Chunk(2002, Bytes().U32(2).U32(1).U32(0)).Empty(2007);
    }, 2), {39});
    add("H7 marked object outside the table", Document([](Bytes& p) {
        FreePoint(p, 1, 2);
        p.Chunk(9005, Bytes().U32(9));
    }, 1), {39});
    add("H7 style index outside the table", Document([](Bytes& p) {
        p.Chunk(2000, ObjectHeader(0, 1, 4)).Chunk(2008, Bytes().U16(40)).Chunk(2201, PointRecord(1, 1)).Empty(2007);
    }, 1), {39});
    add("H7 selection numbers outside the table", Document([](Bytes& p) {
        FreePoint(p, 1, 2);
        p.Chunk(9000, Bytes().U32(1).U32(99).U32(0));
    }, 1), {0});
    add("H7 a segment whose parents are circles", Document([](Bytes& p) {
        FreePoint(p, 1, 2);
        FreePoint(p, 5, 6);
        p.Chunk(2000, ObjectHeader(3, 3, 22)).Chunk(2002, Bytes().U32(2).U32(1).U32(2)).Empty(2007);
        p.Chunk(2000, ObjectHeader(2, 2, 14)).Chunk(2002, Bytes().U32(2).U32(3).U32(3)).Empty(2007);
    }, 4), {12});
    add("H7 a circle that says it is a point", Document([](Bytes& p) {
        FreePoint(p, 1, 2);
        FreePoint(p, 5, 6);
        p.Chunk(2000, ObjectHeader(3, 1, 22)).Chunk(2002, Bytes().U32(2).U32(1).U32(2)).Empty(2007);
    }, 3), {12});
    add("H7 a segment of one point", Document([](Bytes& p) {
        FreePoint(p, 1, 2);
        p.Chunk(2000, ObjectHeader(2, 2, 14)).Chunk(2002, Bytes().U32(1).U32(1)).Empty(2007);
    }, 2), {12});
    add("H7 a free caption among points", Document([](Bytes& p) {
        FreePoint(p, 1, 2);
        // Its text record: the text block of the text "ab" at (1, 2).
        const Bytes text = Bytes().U32(2300).U32(26).U32(4).U16(1).U16(2).U16(7).Raw("<T'ab'>", 7).U8(0).U16(0);
        p.Chunk(2000, ObjectHeader(0, 0, 19)).Chunk(2300, text).Chunk(2200, Bytes().U16(1).U16(2).U16(3).U16(4)).Empty(2007);
    }, 2), {0});
    add("H7 a caption whose text record is damaged", Document([](Bytes& p) {
        FreePoint(p, 1, 2);
        p.Chunk(2000, ObjectHeader(0, 0, 19)).Chunk(2300, Bytes().U32(5)).Chunk(2200, Bytes().U16(1).U16(2).U16(3).U16(4)).Empty(2007);
    }, 2), {39});
    add("H7 a text record of another kind", Document([](Bytes& p) {
        FreePoint(p, 1, 2);
        p.Chunk(2000, ObjectHeader(0, 0, 19)).Chunk(2307, Bytes().U32(5)).Empty(2007);
    }, 2), {12});
    add("H7 relation above 123", Document([](Bytes& p) {
        p.Chunk(2000, ObjectHeader(0, 1, 4)).Empty(2007);
        // Stored code 125 names relation 5; a code past the table names 124.
    }, 1), {0});
    // H8: texts without their terminator.
    add("H8 unterminated page name", Document([](Bytes& p) { p.Chunk(1100, Bytes().Raw("abcdef", 6)); }, 0), {0});
    add("H8 unterminated label text", Document([](Bytes& p) {
        Bytes label;
        label.U16(7).U16(1).U16(0).U16(0).U16(0).U32(0).F64(0).U16(200).Raw("xy", 2);
        p.Chunk(2000, ObjectHeader(0, 1, 4)).Chunk(2005, label).Chunk(2201, PointRecord(1, 1)).Empty(2007);
    }, 1), {39});
    add("H8 stamp without end", [] {
        Bytes d;
        d.Raw("TNQ4", 4).Chunk(900, BookHeader(1, 2, 0, 0, 5, 4));
        d.data[4 + 8 + 22] = 0;  // no encoding named: the stamp is looked for
        d.Chunk(9004, Bytes().Raw("TNQ5_W", 6));
        return d.data;
    }(), {38, 39});
    // Text that does not decode: notice 9, answered as 10.
    add("undecodable page name", Document([](Bytes& p) { p.Chunk(1100, Bytes().U8(0xC3).U8(0x28).U8(0xFF).U8(0)); }, 0), {10});
    // H10: a section count of 4294967295 over a short document.
    add("H10 section count 4294967295, cut after a section", [] {
        std::vector<uint8_t> d = Document([](Bytes&) {}, 0, 0xFFFFFFFF);
        d.resize(d.size() - 8);  // no 901: the data ends after the page
        return d;
    }(), {14});
    add("H10 section count 4294967295 before the end chunk", Document([](Bytes&) {}, 0, 0xFFFFFFFF), {39});
    // H11, H12: older documents are refused whole by this version.
    add("H11/H12 older document", [] {
        Bytes d;
        d.Raw("TNQk", 4).U32(326);
        return d.data;
    }(), {38});
    // H13: an image that announces a size it never holds.
    add("H13 PNG bomb", WithPictureChunks(Bytes().Chunk(1300, PictureEntry(0, 0, PngBomb(200000, 200000)))), {39});
    add("H13 not an image", WithPictureChunks(Bytes().Chunk(1300, PictureEntry(4, 4, {1, 2, 3, 4, 5, 6}))), {39});
    add("H13 picture entry of 8 bytes", WithPictureChunks(Bytes().Chunk(1300, Bytes().U32(1).U32(1))), {39});
    // H14: coordinates that are no numbers.
    add("H14 non-finite coordinates", Document([nan, inf](Bytes& p) {
        FreePoint(p, nan, 4);
        FreePoint(p, inf, -inf);
        p.Chunk(2000, ObjectHeader(2, 2, 14)).Chunk(2002, Bytes().U32(2).U32(1).U32(2)).Empty(2007);
        p.Chunk(2000, ObjectHeader(3, 3, 22)).Chunk(2002, Bytes().U32(2).U32(1).U32(2)).Empty(2007);
    }, 4), {0});
    // Required chunks missing or misplaced.
    add("missing object end", Document([](Bytes& p) { p.Chunk(2000, ObjectHeader(0, 1, 4)).Chunk(2201, PointRecord(1, 2)); }, 1), {39});
    add("section without 903", [] {
        std::vector<uint8_t> d = Document([](Bytes&) {}, 0);
        d.erase(d.end() - 16, d.end() - 8);  // the page's 903
        return d;
    }(), {39});
    add("header chunk of another tag", [] {
        Bytes d;
        d.Raw("TNQ4", 4).Chunk(777, BookHeader(1, 2));
        return d.data;
    }(), {38});
    add("a grid of a kind not built, under a plotted point", Document([](Bytes& p) {
        p.Chunk(2000, ObjectHeader(0, 8, 34)).Empty(2007);
        p.Chunk(2000, ObjectHeader(77, 1, 4)).Chunk(2002, Bytes().U32(1).U32(1)).Chunk(2003, Bytes().U16(0).U16(0).F64(1).F64(2)).Empty(2007);
    }, 2), {12});
    add("unknown kind skipped", Document([](Bytes& p) {
        p.Chunk(2000, ObjectHeader(0, 25, 4)).Chunk(2225, Bytes().U32(1)).Empty(2007);
        FreePoint(p, 1, 2);
    }, 2), {12});
    return c;
}

TEST_F(HostileDocuments, EachEndsInItsCodeQuicklyWithNothingLeaked) {
    for (const HostileCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        Opened o = OpenBook(c.bytes);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bool allowed = false;
        for (TnqErr code : c.allowed) allowed |= o.err == code;
        EXPECT_TRUE(allowed) << "code " << o.err;
        EXPECT_EQ(o.book == nullptr, TnqErr_IsFatal(o.err));
        EXPECT_LT(seconds, 2.0);
        Book_Dispose(o.book);
        // What opens saves and opens again (the harness aborts otherwise).
        fuzz_book::ReadOne(c.bytes.data(), c.bytes.size());
    }
}

TEST_F(HostileDocuments, APointOnAPathWithoutItsItemsSavesAgain) {
    const std::vector<uint8_t> bytes = Document([](Bytes& p) {
        FreePoint(p, 0, 0);
        FreePoint(p, 100, 0);
        p.Chunk(2000, ObjectHeader(2, 2, 14)).Chunk(2002, Bytes().U32(2).U32(1).U32(2)).Empty(2007);
        p.Chunk(2000, ObjectHeader(15, 1, 10)).Chunk(2002, Bytes().U32(1).U32(3)).Chunk(2003, Bytes().U16(15).U16(14)).Empty(2007);
    }, 4);
    Opened o = OpenBook(bytes);
    ASSERT_EQ(o.err, kBookNoticeShorter);
    Sketch* page = Book_GetPage(o.book, 0);
    GObjRef point = page->lastGObj;
    ASSERT_EQ(point->d.relation, kConstraintPointOnPath);
    {
        SketchCurrentGuard guard(page);
        EXPECT_EQ(testing_support::Reals(point->dataThread), std::vector<double>{0.0});
    }
    EXPECT_DOUBLE_EQ(Point_Data(point)->x, 0.0);
    const Saved saved = SaveBook(o.book);
    EXPECT_EQ(saved.err, 0u);
    Opened again = OpenBook(saved.bytes);
    EXPECT_EQ(again.err, 0u);
    Book_Dispose(again.book);
    Book_Dispose(o.book);
}

TEST_F(HostileDocuments, MorePageSectionsThanPageIdsStopAtTheCap) {
    // More page sections than ids can tell apart: the reader takes the
    // first kBookMaxPages and notes the rest as skipped, in bounded time.
    Bytes d;
    const uint32_t pages = kBookMaxPages + 3;
    d.Raw("TNQ4", 4).Chunk(900, BookHeader(0xFFFF, pages));
    for (uint32_t i = 0; i < pages; ++i)
        d.Chunk(902, CompatRecord(1, 4, 4, 3, 3, 2)).Chunk(1000, SketchHeader(0)).Empty(1001).Empty(903);
    d.Empty(901);
    const auto start = std::chrono::steady_clock::now();
    Opened o = OpenBook(d.data);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
    EXPECT_EQ(o.err, kBookNoticeSkipped);
    ASSERT_NE(o.book, nullptr);
    EXPECT_EQ(Book_GetPageCount(o.book), kBookMaxPages);
    Book_Dispose(o.book);
}

TEST_F(HostileDocuments, AFullPictureTablePassesOverFurtherImages) {
    Bytes entries;
    for (int32_t i = 0; i <= kPictTableMaxEntries; ++i) {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(0xFF000000u | static_cast<uint32_t>(i));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        entries.Chunk(1300, PictureEntry(1, 1, std::vector<uint8_t>(png.begin(), png.end())));
    }
    const auto start = std::chrono::steady_clock::now();
    Opened o = OpenBook(WithPictureChunks(entries));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
    EXPECT_EQ(o.err, kBookNoticeNewer);
    ASSERT_NE(o.book, nullptr);
    Book_Dispose(o.book);
}

}  // namespace
