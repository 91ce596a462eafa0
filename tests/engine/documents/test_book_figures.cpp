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
#include "fuzz/book_harness.h"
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
    RGBColorStruct color{};
    std::u16string label;
    bool labelShown = false;
    INT_Point labelOffset{};
    std::vector<int> parents;
    std::vector<double> thread;
    INT_Rect bounds{};
    RealPoint at{};               // points
    std::string markup, plain;    // captions
    bool plainLayout = false;     // laid out anew when read: only its position is kept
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
        k.color = obj->d.color;
        if (obj->l.state >= 3) {
            size_t n = 0;
            const UniChar* text = Label_GetTextPtr(obj, obj->l.state, &n);
            k.label.assign(text, n);
        }
        k.labelShown = obj->l.isShowing;
        k.labelOffset = obj->l.offset;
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
    EXPECT_EQ(x.color.red >> 8, y.color.red >> 8);
    EXPECT_EQ(x.color.green >> 8, y.color.green >> 8);
    EXPECT_EQ(x.color.blue >> 8, y.color.blue >> 8);
    EXPECT_EQ(x.label, y.label);
    EXPECT_EQ(x.labelShown, y.labelShown);
    EXPECT_EQ(x.labelOffset.x, y.labelOffset.x);
    EXPECT_EQ(x.labelOffset.y, y.labelOffset.y);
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
    ASSERT_EQ(before.size(), 44u);
    for (const Kept& k : before) EXPECT_TRUE(k.exists) << "kind " << k.kind << ", relation " << k.relation;
    const Saved saved = SaveBook(book);
    ASSERT_EQ(saved.err, 0u);
    // A text record for each caption and marker, a parameter record for
    // each image under typed values and for the coloured point.
    const std::vector<testing_support::ChunkAt> chunks = testing_support::Chunks(saved.bytes);
    EXPECT_EQ(testing_support::CountTag(chunks, kTagTextBase + uint32_t{kKindText}), 3u);
    EXPECT_EQ(testing_support::CountTag(chunks, kTagTextBase + uint32_t{kKindAngleMarker}), 4u);
    EXPECT_EQ(testing_support::CountTag(chunks, kTagTextBase + uint32_t{kKindPathMarker}), 2u);
    EXPECT_EQ(testing_support::CountTag(chunks, kTagDataThread), 11u);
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

    // The vertex the markers, the rotation and the merged caption hang on
    // dragged in both books: the two sketches stay the same.
    for (BookRecord* b : {book, opened.book}) {
        Sketch* page = Book_GetPage(b, 0);
        SketchCurrentGuard guard(page);
        testing_support::Drag(page->firstGObj->nextGObj, 181.4, 139.6);
    }
    const std::vector<Kept> built = Keep(Book_GetPage(book, 0)), read = Keep(Book_GetPage(opened.book, 0));
    size_t moved = 0;
    for (size_t i = 0; i < built.size(); ++i)
        moved += std::memcmp(&built[i].bounds, &before[i].bounds, sizeof(INT_Rect)) != 0;
    EXPECT_GE(moved, 8u);  // the vertex, four markers, the rotated segment and more
    for (size_t i = 0; i < built.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "object " << i << " after the drag");
        ExpectSame(built[i], read[i], 0);
    }
    Book_Dispose(opened.book);
    Book_Dispose(book);
}

// Older archives hold less: markers (and what is built on them) and, in
// the oldest, captions merged to points and coloured images are left out
// (13); a caption with references is written as its plain text; the
// oldest keeps a transformation's parameters in the compact form, its
// typed values read back in the sketch's units.  The book in memory keeps
// everything.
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
                                             kConstraintTranslateMeasureDistAngleMarker, kConstraintRotateAngleMarker};
    std::vector<uint32_t> oldest = onMarkers;
    oldest.push_back(kConstraintPegged);
    oldest.push_back(kConstraintColorizeUnivariate);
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
        const Saved saved = SaveBook(book, c.format);
        EXPECT_EQ(saved.err, kSketchNoticeCannotStore);
        const std::vector<uint8_t>& bytes = saved.bytes;
        // Nothing changed in memory.
        const std::vector<Kept> still = Keep(page);
        ASSERT_EQ(still.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) ExpectSame(before[i], still[i], 0);

        // What the archive holds, numbered anew.
        std::vector<Kept> expected;
        std::vector<int> renumbered(before.size(), -1);
        for (size_t i = 0; i < before.size(); ++i) {
            Kept k = before[i];
            // Older sketches set no mathematical italics: measurements are
            // laid out anew.
            if (k.kind == kKindMeasurement) k.plainLayout = true;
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

// ---- Damaged records ------------------------------------------------------------

// The saved bytes with the data of the nth chunk of the tag replaced.
std::vector<uint8_t> WithChunkData(const std::vector<uint8_t>& bytes, uint32_t tag, size_t nth,
                                   const std::vector<uint8_t>& data) {
    for (const testing_support::ChunkAt& c : testing_support::Chunks(bytes)) {
        if (c.tag != tag || nth-- != 0) continue;
        std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        const Bytes chunk = Bytes().Chunk(tag, data);
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        const size_t after = c.offset + 8 + c.length + (c.length & 1);
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(after), bytes.end());
        return out;
    }
    ADD_FAILURE() << "no chunk " << tag << " to replace";
    return bytes;
}

std::vector<uint8_t> ChunkData(const std::vector<uint8_t>& bytes, uint32_t tag, size_t nth) {
    for (const testing_support::ChunkAt& c : testing_support::Chunks(bytes))
        if (c.tag == tag && nth-- == 0)
            return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(c.offset + 8),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(c.offset + 8 + c.length));
    ADD_FAILURE() << "no chunk " << tag;
    return {};
}

std::vector<uint8_t> Cut(std::vector<uint8_t> data, size_t n) {
    data.resize(n);
    return data;
}

std::vector<uint8_t> Put32(std::vector<uint8_t> data, size_t at, uint32_t v) {
    testing_support::PutU32(data, at, v);
    return data;
}

std::vector<uint8_t> Put16(std::vector<uint8_t> data, size_t at, uint16_t v) {
    testing_support::PutU16(data, at, v);
    return data;
}

// A damaged record of a caption, a marker or an image refuses the book
// (39: nothing of it is kept, nothing leaks); a record of another kind or
// of another transformation leaves its object out, with everything built
// on it, and the book opens as a copy (12).
TEST_F(BookFigures, DamagedRecordsAreRefused) {
    BookRecord* book = NewBook(1);
    ASSERT_NE(book, nullptr);
    Sketch* page = Book_GetPage(book, 0);
    FillWithCaptionsImagesAndMarkers(page);
    const size_t objects = Objects(page).size();
    const std::vector<uint8_t> saved = SaveBook(book).bytes;
    const std::vector<uint8_t> converted = SaveBook(book, kFormatConverted).bytes;
    Book_Dispose(book);
    const uint32_t textTag = kTagTextBase + uint32_t{kKindText}, angleTag = kTagTextBase + uint32_t{kKindAngleMarker},
                   tickTag = kTagTextBase + uint32_t{kKindPathMarker};
    // The data threads in page order: 0 the translation by (x, y), 8 the
    // rotation by a typed angle.
    const std::vector<uint8_t> shift = ChunkData(saved, kTagDataThread, 0), turn = ChunkData(saved, kTagDataThread, 8);
    const std::vector<uint8_t> compact = ChunkData(converted, kTagDataThread, 0);
    ASSERT_EQ(shift.size(), 52u);
    ASSERT_EQ(turn.size(), 36u);
    ASSERT_EQ(compact.size(), 20u);  // {code, length, 0}, two lengths
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        TnqErr code;
        size_t leftOut;  // objects left out of a book that opens
    };
    const Case cases[] = {
        {"a text record cut inside its block", WithChunkData(saved, textTag, 0, Cut(ChunkData(saved, textTag, 0), 18)), 39, 0},
        {"a text block longer than its record", WithChunkData(saved, textTag, 1, Put32(ChunkData(saved, textTag, 1), 4, 4000)), 39, 0},
        {"a text whose length passes its block", WithChunkData(saved, textTag, 0, Put16(ChunkData(saved, textTag, 0), 16, 900)), 39, 0},
        {"an angle-marker record of 8 bytes", WithChunkData(saved, angleTag, 2, Cut(ChunkData(saved, angleTag, 2), 8)), 39, 0},
        {"a tick-mark record of 10 bytes", WithChunkData(saved, tickTag, 1, Cut(ChunkData(saved, tickTag, 1), 10)), 39, 0},
        {"a parameter record cut in its second length", WithChunkData(saved, kTagDataThread, 0, Cut(shift, 40)), 39, 0},
        {"a length in a unit no document holds", WithChunkData(saved, kTagDataThread, 0, Put32(shift, 40, 3)), 39, 0},
        {"an angle in a unit no document holds", WithChunkData(saved, kTagDataThread, 8, Put32(turn, 28, 0x10000)), 39, 0},
        {"a compact record shorter than its layout says",
         WithChunkData(converted, kTagDataThread, 0, Put16(compact, 0, static_cast<uint16_t>(compact[0] | 12 << 8))), 39, 0},
        // The translation's record names the rotation: it and the segment
        // image built on nothing else are left out.
        {"a parameter record of another transformation",
         WithChunkData(saved, kTagDataThread, 0, Put16(shift, 0, testing_support::U16At(turn, 0))), kSketchNoticeUnknown, 1},
        {"a marker's record on a caption", [&] {
             std::vector<uint8_t> b = saved;
             const std::vector<testing_support::ChunkAt> chunks = testing_support::Chunks(b);
             for (const testing_support::ChunkAt& c : chunks)
                 if (c.tag == textTag) {
                     testing_support::PutU32(b, c.offset + 4, angleTag);
                     break;
                 }
             return b;
         }(), kSketchNoticeUnknown, 2},  // the free caption and the one merged from it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened opened = OpenBook(c.bytes);
        EXPECT_EQ(opened.err, c.code);
        if (TnqErr_IsFatal(c.code)) {
            EXPECT_EQ(opened.book, nullptr);
        } else {
            ASSERT_NE(opened.book, nullptr);
            EXPECT_TRUE(opened.copy);
            EXPECT_EQ(Objects(Book_GetPage(opened.book, 0)).size(), objects - c.leftOut);
        }
        Book_Dispose(opened.book);
    }
}

// Counts, styles and positions of markers read from a document are
// brought into their ranges before anything draws them.
TEST_F(BookFigures, HostileMarkerStatesAreBroughtIntoRange) {
    BookRecord* book = NewBook(1);
    ASSERT_NE(book, nullptr);
    FillWithCaptionsImagesAndMarkers(Book_GetPage(book, 0));
    const std::vector<uint8_t> saved = SaveBook(book).bytes;
    Book_Dispose(book);
    const uint32_t angleTag = kTagTextBase + uint32_t{kKindAngleMarker}, tickTag = kTagTextBase + uint32_t{kKindPathMarker};
    const double nan = std::nan("");
    auto angle = [](uint16_t arcs, uint16_t flags) { return Bytes().U16(arcs).U16(flags).U32(0).U32(0xFEFEFE).data; };
    auto tick = [](double position, uint16_t count, uint16_t style, uint16_t forward) {
        return Bytes().F64(position).U16(count).U16(style).U16(forward).U16(0).data;
    };
    struct Case {
        const char* name;
        uint32_t tag;
        std::vector<uint8_t> record;
        int32_t arcs;
        uint8_t arrow;
        MarkTickState tick;
    };
    const Case cases[] = {
        {"65535 arcs, every flag", angleTag, angle(0xFFFF, 0xFFFF), 4, 1, {}},
        {"no arcs", angleTag, angle(0, 0), 0, 0, {}},
        {"65535 marks of style 77", tickTag, tick(0.5, 0xFFFF, 77, 9), 0, 0, {0.5, 4, kMarkStyleCrossbar, 1}},
        {"no marks", tickTag, tick(0.25, 0, 3, 0), 0, 0, {0.25, 1, 3, 0}},
        {"a position that is no number", tickTag, tick(nan, 2, 1, 1), 0, 0, {0.5, 2, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = WithChunkData(saved, c.tag, 0, c.record);
        Opened opened = OpenBook(bytes);
        ASSERT_EQ(opened.err, 0u);
        ASSERT_NE(opened.book, nullptr);
        Sketch* page = Book_GetPage(opened.book, 0);
        for (GObjRef obj : Objects(page)) {
            if (obj->d.kind != (c.tag == angleTag ? kKindAngleMarker : kKindPathMarker)) continue;
            if (c.tag == angleTag) {
                EXPECT_EQ(AngleMarker_Data(obj)->arcCount, c.arcs);
                EXPECT_EQ(AngleMarker_Data(obj)->hasArrow, c.arrow);
            } else {
                const PathMarkerData* m = PathMarker_Data(obj);
                EXPECT_EQ(m->position, c.tick.position);
                EXPECT_EQ(m->markCount, c.tick.markCount);
                EXPECT_EQ(m->markStyle, c.tick.markStyle);
                EXPECT_EQ(m->pointsForward, c.tick.pointsForward);
                EXPECT_TRUE(obj->geomExists);
            }
            break;  // the first of its kind holds the record
        }
        Book_Dispose(opened.book);
        // It saves and opens again (the harness aborts otherwise).
        EXPECT_EQ(fuzz_book::ReadOne(bytes.data(), bytes.size()), 0u);
    }
}

}  // namespace
