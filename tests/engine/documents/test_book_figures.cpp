// Captions, transformed images, angle markers and tick marks in books
// saved and opened again: every object's text, style, parameters and
// marker state come back, in the native format and in the two older ones
// (whose archives hold less), and damaged records of these kinds are
// refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/calc/measure.h"
#include "engine/documents/sketchrec.h"
#include "engine/objects/xform.h"
#include "tests/support/book_support.h"
#include "tests/support/document_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace book_support;

// Images of measured parameters read the measurements' values.
class BookFigures : public testing_support::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        Point_SetValueReader(Measure_GetValue);
    }
};

std::vector<GObjRef> Objects(Sketch* sketch) {
    std::vector<GObjRef> out;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) out.push_back(obj);
    return out;
}

uint64_t Bits(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

std::string Markup(GObjRef obj) {
    MFS_NodeStruct* tree = TextObj_Data(obj)->text;
    if (!tree) return "<none>";
    MFS_WriteOptions options{};
    options.encoding = 9;
    const int32_t n = MFSTemplate_Write(tree, nullptr, &options);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) MFSTemplate_Write(tree, out.data(), &options);
    return out;
}

std::string PlainText(GObjRef obj) {
    MFS_NodeStruct* tree = TextObj_Data(obj)->text;
    if (!tree) return "<none>";
    MFS_WriteOptions options{};
    options.flags = kMFSWritePlainText | kMFSWriteSelectedChoices;
    options.encoding = 9;
    const int32_t n = MFSTemplate_Write(tree, nullptr, &options);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) MFSTemplate_Write(tree, out.data(), &options);
    return out;
}

// What one object keeps, read with its page current.
struct Kept {
    uint32_t kind = 0, relation = 0, genus = 0;
    bool exists = false;
    std::vector<int> parents;
    std::vector<double> thread;
    INT_Rect bounds{};
    RealPoint at{};               // points
    std::string markup, plain;    // captions
    bool plainLayout = false;     // laid out anew from its plain text: only its position is kept
    MFS_Style style{}, classStyle{};
    uint32_t links = 0;
    int32_t arcs = 0;             // angle markers
    uint8_t arrow = 0;
    double sweep = 0;
    MarkTickState tick{};         // tick marks
    RealPoint site{};
};

std::vector<Kept> Keep(Sketch* sketch) {
    SketchCurrentGuard guard(sketch);
    const std::vector<GObjRef> all = Objects(sketch);
    std::vector<Kept> out;
    for (GObjRef obj : all) {
        Kept k;
        k.kind = obj->d.kind;
        k.relation = obj->d.relation;
        k.genus = obj->d.genus;
        k.exists = obj->geomExists;
        for (GObjRef parent : testing_support::Items(obj->parents))
            for (size_t i = 0; i < all.size(); ++i)
                if (all[i] == parent) k.parents.push_back(static_cast<int>(i));
        k.thread = testing_support::Reals(obj->dataThread);
        k.bounds = obj->geomBounds;
        if (obj->d.kind == kKindPoint) k.at = RealPoint{Point_Data(obj)->x, Point_Data(obj)->y};
        if (obj->d.kind == kKindText) {
            k.markup = Markup(obj);
            k.plain = PlainText(obj);
            k.style = obj->r.style;
            k.classStyle = TextObj_Data(obj)->classStyle;
            k.links = GObjList_Count(TextObj_Data(obj)->links);
        }
        if (obj->d.kind == kKindAngleMarker) {
            k.arcs = AngleMarker_Data(obj)->arcCount;
            k.arrow = AngleMarker_Data(obj)->hasArrow;
            k.sweep = AngleMarker_Data(obj)->sweep;
        }
        if (obj->d.kind == kKindPathMarker) {
            const PathMarkerData* m = PathMarker_Data(obj);
            k.tick = MarkTickState{m->position, m->markCount, m->markStyle, m->pointsForward};
            k.site = m->site;
        }
        out.push_back(k);
    }
    return out;
}

// Object by object; tolerance for the values an older archive keeps in
// another form (0: exactly).
void ExpectSame(const Kept& x, const Kept& y, double tolerance) {
    EXPECT_EQ(x.kind, y.kind);
    EXPECT_EQ(x.relation, y.relation);
    EXPECT_EQ(x.genus, y.genus);
    EXPECT_EQ(x.exists, y.exists);
    EXPECT_EQ(x.parents, y.parents);
    ASSERT_EQ(x.thread.size(), y.thread.size());
    for (size_t i = 0; i < x.thread.size(); ++i) {
        if (tolerance == 0 || std::isnan(x.thread[i]) || std::fabs(x.thread[i]) < 1e-300)
            EXPECT_EQ(Bits(x.thread[i]), Bits(y.thread[i])) << "word " << i;
        else
            EXPECT_NEAR(x.thread[i], y.thread[i], tolerance * std::fabs(x.thread[i])) << "word " << i;
    }
    if (x.plainLayout) {
        EXPECT_EQ(x.bounds.left, y.bounds.left);
        EXPECT_EQ(x.bounds.top, y.bounds.top);
    } else {
        testing_support::ExpectRect(y.bounds, x.bounds);
    }
    EXPECT_NEAR(x.at.x, y.at.x, tolerance);
    EXPECT_NEAR(x.at.y, y.at.y, tolerance);
    if (!x.markup.empty()) {
        EXPECT_EQ(x.markup, y.markup);
    }
    EXPECT_EQ(x.plain, y.plain);
    EXPECT_TRUE(MFS_Style_Equal(&x.style, &y.style));
    EXPECT_TRUE(MFS_Style_Equal(&x.classStyle, &y.classStyle));
    EXPECT_EQ(x.links, y.links);
    EXPECT_EQ(x.arcs, y.arcs);
    EXPECT_EQ(x.arrow, y.arrow);
    EXPECT_NEAR(x.sweep, y.sweep, tolerance);
    EXPECT_EQ(x.tick.position, y.tick.position);
    EXPECT_EQ(x.tick.markCount, y.tick.markCount);
    EXPECT_EQ(x.tick.markStyle, y.tick.markStyle);
    EXPECT_EQ(x.tick.pointsForward, y.tick.pointsForward);
    EXPECT_NEAR(x.site.x, y.site.x, tolerance);
    EXPECT_NEAR(x.site.y, y.site.y, tolerance);
}

// Every object is kept as it was, and the book saved again gives the same
// bytes.
TEST_F(BookFigures, ABookKeepsItsCaptionsImagesAndMarkers) {
    BookRecord* book = NewBook(1);
    ASSERT_NE(book, nullptr);
    FillWithCaptionsImagesAndMarkers(Book_GetPage(book, 0));
    const std::vector<Kept> before = Keep(Book_GetPage(book, 0));
    ASSERT_EQ(before.size(), 34u);
    for (const Kept& k : before) EXPECT_TRUE(k.exists) << "kind " << k.kind << ", relation " << k.relation;
    const Saved saved = SaveBook(book);
    ASSERT_EQ(saved.err, 0u);
    // A text record for each caption and marker, a parameter record for
    // each image under typed values.
    const std::vector<testing_support::ChunkAt> chunks = testing_support::Chunks(saved.bytes);
    EXPECT_EQ(testing_support::CountTag(chunks, kTagTextBase + uint32_t{kKindText}), 3u);
    EXPECT_EQ(testing_support::CountTag(chunks, kTagTextBase + uint32_t{kKindAngleMarker}), 4u);
    EXPECT_EQ(testing_support::CountTag(chunks, kTagTextBase + uint32_t{kKindPathMarker}), 2u);
    EXPECT_EQ(testing_support::CountTag(chunks, kTagDataThread), 10u);
    Opened opened = OpenBook(saved.bytes);
    ASSERT_EQ(opened.err, 0u);
    ASSERT_NE(opened.book, nullptr);
    const std::vector<Kept> after = Keep(Book_GetPage(opened.book, 0));
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "object " << i);
        ExpectSame(before[i], after[i], 0);
    }
    EXPECT_EQ(SaveBook(opened.book).bytes, saved.bytes);
    Book_Dispose(opened.book);
    Book_Dispose(book);
}

// Older archives hold less: markers (and what is built on them) and, in
// the oldest, captions merged to points are left out (13); a caption with
// references is written as its plain text; the oldest keeps a
// transformation's parameters in the compact form, its typed values read
// back in the sketch's units.  The book in memory keeps everything.
TEST_F(BookFigures, OlderArchivesKeepWhatTheyCanHold) {
    struct Case {
        const char* name;
        uint32_t format;
        TnqErr opened;
        std::vector<uint32_t> leftOutRelations;
    };
    const std::vector<uint32_t> onMarkers = {kConstraintAngleMarker_Simple, kConstraintAngleMarker_Reflex,
                                             kConstraintAngleMarker_CCW,    kConstraintAngleMarker_CW,
                                             kConstraintPathMarker,         kConstraintTranslateFixDistAngleMarker,
                                             kConstraintRotateAngleMarker};
    std::vector<uint32_t> oldest = onMarkers;
    oldest.push_back(kConstraintPegged);
    const Case cases[] = {
        {"older format (text format 2, full records)", kFormatOlder, 0, onMarkers},
        {"converted format (text format 1, compact records)", kFormatConverted, kBookNoticeOlderHeader, oldest},
    };
    BookRecord* book = NewBook(1);
    ASSERT_NE(book, nullptr);
    Sketch* page = Book_GetPage(book, 0);
    FillWithCaptionsImagesAndMarkers(page);
    const std::vector<Kept> before = Keep(page);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamID out = 0;
        ASSERT_EQ(Stream_OpenMemory(0, 1, &out), 0u);
        EXPECT_EQ(Book_Write(out, book, c.format), kSketchNoticeCannotStore);
        uint32_t length = 0;
        void* written = Stream_TakeContents(out, &length);
        ASSERT_NE(written, nullptr);
        const std::vector<uint8_t> bytes(static_cast<uint8_t*>(written), static_cast<uint8_t*>(written) + length);
        Mem_Free(written);
        // Nothing changed in memory.
        const std::vector<Kept> still = Keep(page);
        ASSERT_EQ(still.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) ExpectSame(before[i], still[i], 0);

        // What the archive holds, numbered anew.
        std::vector<Kept> expected;
        std::vector<int> renumbered(before.size(), -1);
        for (size_t i = 0; i < before.size(); ++i) {
            Kept k = before[i];
            if (k.kind == kKindText) {
                k.markup.clear();  // plain text: compared as such
                if (k.relation == kConstraintCompositeText) {
                    k.relation = kConstraintFree;
                    k.genus = kGenusCaption;
                    k.parents.clear();
                    k.links = 0;
                    k.plainLayout = true;
                }
            }
            bool out = false;
            for (uint32_t r : c.leftOutRelations) out |= k.relation == r;
            for (int p : k.parents) out |= renumbered[static_cast<size_t>(p)] < 0;
            if (out) continue;
            for (int& p : k.parents) p = renumbered[static_cast<size_t>(p)];
            renumbered[i] = static_cast<int>(expected.size());
            expected.push_back(k);
        }
        Opened opened = OpenBook(bytes);
        ASSERT_EQ(opened.err, c.opened);
        ASSERT_NE(opened.book, nullptr);
        const std::vector<Kept> after = Keep(Book_GetPage(opened.book, 0));
        ASSERT_EQ(after.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "object " << i << " of kind " << expected[i].kind << ", relation "
                                            << expected[i].relation);
            ExpectSame(expected[i], after[i], 1e-9);
        }
        Book_Dispose(opened.book);
    }
    Book_Dispose(book);
}

}  // namespace
