// The text records of measurements and calculations in documents: books
// saved and opened again keep every value object's format, expression,
// parents, notation and motion settings; damaged records are refused or
// leave their object out, never read past their end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/calc/param.h"
#include "engine/commands/prefs.h"
#include "engine/documents/book.h"
#include "engine/documents/codec.h"
#include "engine/documents/sketchrec.h"
#include "tests/engine/calc/calc_fixture.h"
#include "tests/support/book_support.h"
#include "tests/support/document_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace book_support;

// Fixture for the record tests. SampleBook builds a page of value objects, Keep copies what must
// survive into plain data, and ExpectSame compares two such copies. ChunkData finds a stored
// record in the saved bytes, so that a test can change it in place.
class CalcRecords : public calc_fixture::ValueTest {
protected:
    void SetUp() override {
        ValueTest::SetUp();
        EngineForDocuments();
    }

    // A page of value objects of every sort, in a new book.
    BookRecord* SampleBook() {
        BookRecord* book = NewBook(1);
        if (!book) return nullptr;
        Sketch* page = Book_GetPage(book, 0);
        // The page must be current while its objects are made and recomputed. The guard lasts
        // until the function returns, so it covers each construction below.
        SketchCurrentGuard guard(page);
        page->d.pref.units.lengthUnit = kUnitsCentimetres;
        page->d.pref.units.angleUnit = kUnitsDegrees;
        GObjRef a = FreePoint(0, 0), b = FreePoint(30, 40), c = FreePoint(100, 0);
        GObjRef ab = Segment(a, b);
        GObjRef length = Measure(kConstraintMeasurementLength, {ab});
        Measure_Data(length)->precision = 3;
        MFS_NodeStruct* custom = nullptr;
        EXPECT_EQ(MFSTemplate_Parse(&custom, u"<T'side'>", nullptr), 0u);
        Measure_SetCustomLabel(length, custom);
        GObjRef angle = Measure(kConstraintMeasurementAngle, {a, b, c});
        Measure_SetLabelModeToNone(angle);
        Calculation("@0*2+-1", {length});
        Calculation("pi/2");
        GObjRef p = Parameter("3cm", kGenusDistanceParameter);
        // After the continuous flag 0 and the direction 3 come the range -5 to 7, the speed 2, the
        // interval 0.5 and the step 0.25. All five numbers differ, so a record that swapped two of
        // them would show in ExpectSame.
        Param_SetAnimationSettings(p, 0, 3, -5, 7, 2, 0.5, 0.25);
        Calc_Data(p)->inSketchEditable = 1;
        Measure_ResetLinks(p);
        GObj_Recompute(p, nullptr, 1);
        // The function has the parameter as its parent 0, read by "@0". The calculation after the
        // next line calls this function with "#0(2)" and reads the angle with "@1", so both ways
        // of naming a parent pass through the records.
        GObjRef f = Function("x^2+@0", {p});
        Calc_Data(f)->functionNotation = 0;
        Calculation("#0(2)+@1", {f, angle});
        Function("x*3", {}, RofT_FunctionExprType);
        return book;
    }

    static std::vector<GObjRef> Objects(Sketch* sketch) {
        std::vector<GObjRef> out;
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) out.push_back(obj);
        return out;
    }

    // What a value object keeps, read with its page current.
    struct Kept {
        // A copy of the settings as plain values, with no pointers into the sketch, so that it can
        // be compared with objects of another book. Parents are kept as positions in the page's
        // object list, because the same parent has another address once the book is opened again.
        uint32_t kind, relation, genus, labelMode, precision;
        double value;
        std::string text;
        std::vector<uint16_t> tokens;
        uint32_t expressionKind;
        uint8_t notation, editable;
        uint16_t motionFlags;
        double settings[5];
        std::vector<int> parents;
    };

    static std::vector<Kept> Keep(Sketch* sketch) {
        SketchCurrentGuard guard(sketch);
        const std::vector<GObjRef> all = Objects(sketch);
        std::vector<Kept> out;
        for (GObjRef obj : all) {
            if (obj->d.kind != kKindMeasurement && obj->d.kind != kKindCalculation) continue;
            // The value and the text are brought up to date before they are read, on the saved
            // page and on the opened one alike. Otherwise the comparison could meet a stale text
            // on one side.
            GObj_Recompute(obj, nullptr, 1);
            // Zeroed first, because a measurement skips the calculation part below. Its notation,
            // motion flags and settings then compare equal as zeros.
            Kept k{};
            k.kind = obj->d.kind;
            k.relation = obj->d.relation;
            k.genus = obj->d.genus;
            k.labelMode = Measure_Data(obj)->labelMode;
            k.precision = Measure_Data(obj)->precision;
            k.value = Value(obj);
            k.text = Text(obj);
            // Each parent is looked up in the list of all the page's objects, points and segments
            // included, and not just among the value objects. The order of the parents is kept, as
            // "@0" and "@1" depend on it: the angle over a, b and c gives three positions in that
            // order.
            for (GObjRef parent : testing_support::Items(obj->parents))
                for (size_t i = 0; i < all.size(); ++i)
                    if (all[i] == parent) k.parents.push_back(static_cast<int>(i));
            if (obj->d.kind == kKindCalculation) {
                const CalcData* c = Calc_Data(obj);
                k.tokens = TokensOf(obj);
                k.expressionKind = c->expression.type;
                k.notation = c->functionNotation;
                k.editable = c->inSketchEditable;
                k.motionFlags = c->motionFlags;
                const double s[5] = {c->keyboardStep, c->rangeMin, c->rangeMax, c->speed, c->changeInterval};
                std::memcpy(k.settings, s, sizeof s);
            }
            out.push_back(k);
        }
        return out;
    }

    static void ExpectSame(const std::vector<Kept>& x, const std::vector<Kept>& y) {
        // A fatal check, because the loop below indexes y by the size of x. It leaves only this
        // helper, and the calling test goes on to its own clean-up.
        ASSERT_EQ(x.size(), y.size());
        for (size_t i = 0; i < x.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "value object " << i << ": " << x[i].text);
            EXPECT_EQ(x[i].kind, y[i].kind);
            EXPECT_EQ(x[i].relation, y[i].relation);
            EXPECT_EQ(x[i].genus, y[i].genus);
            EXPECT_EQ(x[i].labelMode, y[i].labelMode);
            EXPECT_EQ(x[i].precision, y[i].precision);
            // A value that is not a number never compares equal, even to itself, so an undefined
            // value is matched by kind. Other values must agree exactly, without a tolerance,
            // since a record has to give back the same bits.
            if (std::isnan(x[i].value)) EXPECT_TRUE(std::isnan(y[i].value));
            else EXPECT_EQ(x[i].value, y[i].value);
            EXPECT_EQ(x[i].text, y[i].text);
            EXPECT_EQ(x[i].tokens, y[i].tokens);
            EXPECT_EQ(x[i].expressionKind, y[i].expressionKind);
            EXPECT_EQ(x[i].notation, y[i].notation);
            EXPECT_EQ(x[i].editable, y[i].editable);
            EXPECT_EQ(x[i].motionFlags, y[i].motionFlags);
            for (int s = 0; s < 5; ++s) EXPECT_EQ(x[i].settings[s], y[i].settings[s]) << s;
            EXPECT_EQ(x[i].parents, y[i].parents);
        }
    }

    // The data of the first chunk of the tag in a saved document.
    static size_t ChunkData(const std::vector<uint8_t>& bytes, uint32_t tag, size_t nth = 0) {
        // The count goes down only at chunks with the right tag, because the tag is tested first.
        // With nth at 1 the first match lowers it to 0 and the second is returned. The 8 bytes
        // added step over the chunk's header. Without a match a failure is recorded and 0
        // returned, which does not stop the test.
        for (const testing_support::ChunkAt& c : testing_support::Chunks(bytes))
            if (c.tag == tag && nth-- == 0) return c.offset + 8;
        ADD_FAILURE() << "no chunk " << tag;
        return 0;
    }
};

TEST_F(CalcRecords, ABookKeepsEveryValueObject) {
    BookRecord* book = SampleBook();
    ASSERT_NE(book, nullptr);
    const std::vector<Kept> before = Keep(Book_GetPage(book, 0));
    // The sample holds two measurements, the length and the angle, and six calculations: two
    // without function calls, the parameter, two functions and the one that calls a function. The
    // chunk counts below split the same eight by kind.
    ASSERT_EQ(before.size(), 8u);
    const Saved saved = SaveBook(book);
    ASSERT_EQ(saved.err, 0u);
    const std::vector<testing_support::ChunkAt> chunks = testing_support::Chunks(saved.bytes);
    EXPECT_EQ(testing_support::CountTag(chunks, kTagTextBase + uint32_t{kKindMeasurement}), 2u);
    EXPECT_EQ(testing_support::CountTag(chunks, kTagTextBase + uint32_t{kKindCalculation}), 6u);
    Opened opened = OpenBook(saved.bytes);
    ASSERT_EQ(opened.err, 0u);
    ASSERT_NE(opened.book, nullptr);
    EXPECT_FALSE(opened.copy);
    ExpectSame(before, Keep(Book_GetPage(opened.book, 0)));
    // Saved again, the bytes are the same.
    EXPECT_EQ(SaveBook(opened.book).bytes, saved.bytes);
    Book_Dispose(opened.book);
    Book_Dispose(book);
}

TEST_F(CalcRecords, RecordsOfTheOlderFormatsComeBack) {
    BookRecord* book = SampleBook();
    ASSERT_NE(book, nullptr);
    Sketch* page = Book_GetPage(book, 0);
    SketchCurrentGuard guard(page);
    const std::vector<GObjRef> all = Objects(page);
    for (uint32_t partVersion : {1u, 4u}) {
        for (uint32_t formatVersion : {1u, 4u, 5u}) {
            SCOPED_TRACE(testing::Message() << partVersion << "/" << formatVersion);
            const ArchiveVersionInfo version{kPartPage, 9, partVersion, formatVersion};
            for (GObjRef obj : all) {
                if (obj->d.kind != kKindMeasurement && obj->d.kind != kKindCalculation) continue;
                const GObjTextRecordProc proc = GObj_KindRow(obj->d.kind).textRecord;
                ASSERT_NE(proc, nullptr);
                CodecTransfer t;
                // Each record takes two runs of the same procedure. The size run has a destination
                // without a buffer and only adds up t.destination.size; the transfer run then
                // writes into a buffer of exactly that size.
                Codec_InitTransfer(&t, kCodecSize, 1, Codec_LiveSide(obj), Codec_UnsizedSide(kCodecArchive, &version));
                ASSERT_EQ(proc(&t, obj), 0u);
                std::vector<uint8_t> bytes(t.destination.size);
                Codec_InitTransfer(&t, kCodecTransfer, 1, Codec_LiveSide(obj),
                                   Codec_BufferSide(kCodecArchive, bytes.data(), static_cast<uint32_t>(bytes.size()), &version));
                ASSERT_EQ(proc(&t, obj), 0u);
                // The cursor must stop at the very end of the buffer. If it stopped earlier or
                // later, the size run and the transfer run would disagree about the record's
                // length.
                EXPECT_EQ(t.destination.cursor, bytes.data() + bytes.size());
                // Read back into creation data of the kind's size.
                Codec_InitTransfer(&t, kCodecSize, 1,
                                   Codec_BufferSide(kCodecArchive, bytes.data(), static_cast<uint32_t>(bytes.size()), &version),
                                   Codec_LiveSide(nullptr));
                // When reading there is no live object yet, so the procedure gets null and fills
                // creation data instead. The first run again only finds the size, this time of the
                // creation data.
                ASSERT_EQ(proc(&t, nullptr), 0u);
                std::vector<uint8_t> creation(t.destination.size, 0);
                Codec_InitTransfer(&t, kCodecTransfer, 1,
                                   Codec_BufferSide(kCodecArchive, bytes.data(), static_cast<uint32_t>(bytes.size()), &version),
                                   Codec_LiveSide(creation.data()));
                ASSERT_EQ(proc(&t, nullptr), 0u);
                EXPECT_EQ(t.source.cursor, bytes.data() + bytes.size());
                // The block is viewed as measurement data for both kinds. This works for a
                // calculation only as long as its creation data begins with the measurement part.
                auto* m = reinterpret_cast<MeasureCreationData*>(creation.data());
                EXPECT_EQ(m->x, obj->geomBounds.left);
                if (partVersion > 1) {
                    EXPECT_EQ(m->labelMode, Measure_Data(obj)->labelMode);
                }
                if (obj->d.kind == kKindCalculation) {
                    auto* c = reinterpret_cast<CalcCreationData*>(creation.data());
                    EXPECT_EQ(std::vector<uint16_t>(c->tokens, c->tokens + c->tokenCount), TokensOf(obj));
                    EXPECT_EQ(c->expressionKind, Calc_Data(obj)->expression.type);
                    if (partVersion > 1) {
                        EXPECT_EQ(c->rangeMax, Calc_Data(obj)->rangeMax);
                    }
                    // The vector frees only its own bytes. What the read hung on the creation
                    // data, such as the tokens, has to be released by the function for its kind
                    // before the vector goes away.
                    Calc_ReleaseCreationData(c);
                } else {
                    Measure_ReleaseCreationData(m);
                }
            }
        }
    }
    Book_Dispose(book);
}

TEST_F(CalcRecords, CutRecordsAreDamagedAndNeverReadPast) {
    BookRecord* book = SampleBook();
    ASSERT_NE(book, nullptr);
    Sketch* page = Book_GetPage(book, 0);
    SketchCurrentGuard guard(page);
    for (GObjRef obj : Objects(page)) {
        if (obj->d.kind != kKindCalculation) continue;
        const ArchiveVersionInfo version{kPartPage, 9, 4, 5};
        CodecTransfer t;
        Codec_InitTransfer(&t, kCodecSize, 1, Codec_LiveSide(obj), Codec_UnsizedSide(kCodecArchive, &version));
        Calc_TextRecordCodec(&t, obj);
        std::vector<uint8_t> whole(t.destination.size);
        Codec_InitTransfer(&t, kCodecTransfer, 1, Codec_LiveSide(obj),
                           Codec_BufferSide(kCodecArchive, whole.data(), static_cast<uint32_t>(whole.size()), &version));
        ASSERT_EQ(Calc_TextRecordCodec(&t, obj), 0u);
        // Each shorter length is tried, from an empty buffer to one byte less than the whole. The
        // whole record is left out, as it must be readable.
        for (size_t n = 0; n < whole.size(); ++n) {
            // Each cut in a buffer of exactly its size, so that the
            // sanitizer sees a read past it.
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
            CalcCreationData data{};
            Codec_InitTransfer(&t, kCodecTransfer, 1,
                               Codec_BufferSide(kCodecArchive, cut.data(), static_cast<uint32_t>(n), &version),
                               Codec_LiveSide(&data));
            // Every cut must be answered with 39, wherever it falls. The two pointers must then be
            // null, because the caller releases nothing after a failed read, and anything left
            // there would have no owner.
            EXPECT_EQ(Calc_TextRecordCodec(&t, nullptr), 39u) << n;
            EXPECT_EQ(data.tokens, nullptr);
            EXPECT_EQ(data.measure.customLabel, nullptr);
        }
    }
    Book_Dispose(book);
}

TEST_F(CalcRecords, DamagedExpressionsInADocument) {
    struct Case {
        // One change to a stored expression block: where the 16-bit value goes, what opening the
        // book then answers, and how many objects the page has afterwards.
        const char* what;
        size_t offset;   // in the expression block's data from the block's tag
        uint16_t value;
        TnqErr read;     // what opening answers
        size_t objects;  // objects that are read
    };
    // The block: tag, total, header length, header (count at 12, kind at 14),
    // tokens from 60.  The calculation of the first case is "@0*2+-1" with
    // one parent; the objects of the page: a, b, ab, its length and the
    // calculation.
    const Case cases[] = {
        {"a value of a parent past the list", 60, kCalcValueGroup | 3, 12, 4},
        {"a call of a parent past the list", 60, kCalcCallGroup | 1, 12, 4},
        {"an expression kind this version does not know", 14, 7, 12, 4},
        {"a token count past the block", 12, 0x7FFF, 39, 0},
        {"a header longer than the known one", 8, 50, 4, 5},
        {"as written", 0, 0, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookRecord* book = NewBook(1);
        ASSERT_NE(book, nullptr);
        {
            // The guard has a scope of its own, so the page stops being the current one before the
            // book is saved and disposed of.
            SketchCurrentGuard guard(Book_GetPage(book, 0));
            GObjRef m = Measure(kConstraintMeasurementLength, {Segment(FreePoint(0, 0), FreePoint(3, 4))});
            ASSERT_NE(Calculation("@0*2+1", {m}), nullptr);
        }
        Saved saved = SaveBook(book);
        Book_Dispose(book);
        ASSERT_EQ(saved.err, 0u);
        const size_t chunk = ChunkData(saved.bytes, kTagTextBase + uint32_t{kKindCalculation});
        uint64_t end = 0;
        // A calculation's chunk holds the measurement record first and the expression block after
        // it. The measurement record varies in length, so it is skipped by its stored lengths, and
        // the check of the tag below confirms that the block starts there.
        ASSERT_EQ(Measure_SkipStoredRecord(&saved.bytes[chunk], saved.bytes.size() - chunk, 4, &end), 0u);
        const size_t block = chunk + static_cast<size_t>(end);
        ASSERT_EQ(testing_support::U32At(saved.bytes, block), 2311u);
        if (c.offset == 8) {
            // A longer header: 2 more bytes, the tokens moved after them.
            std::vector<uint8_t> longer = saved.bytes;
            // Three stored lengths cover the inserted bytes and must grow together: the block's
            // total, the header's length from 48 to 50, and the length in the chunk's header. The
            // tokens then start at 62 instead of 60. If one length were left as it was, the case
            // would test a damaged record instead of a longer header.
            const uint32_t total = testing_support::U32At(longer, block + 4);
            testing_support::PutU32(longer, block + 4, total + 2);
            testing_support::PutU32(longer, block + 8, 50);
            longer.insert(longer.begin() + static_cast<long>(block + 60), {0, 0});
            const size_t header = chunk - 8;
            testing_support::PutU32(longer, header, testing_support::U32At(longer, header) + 2);
            saved.bytes = longer;
        } else if (c.offset) {
            testing_support::PutU16(saved.bytes, block + c.offset, c.value);
        }
        Opened opened = OpenBook(saved.bytes);
        EXPECT_EQ(opened.err, c.read);
        // Without a book there is no page to count, so the case must have expected no objects.
        if (!opened.book) {
            EXPECT_EQ(c.objects, 0u);
            continue;
        }
        // A document that could not be read whole opens as a copy.
        EXPECT_EQ(opened.copy, c.read != 0);
        EXPECT_EQ(Objects(Book_GetPage(opened.book, 0)).size(), c.objects);
        Book_Dispose(opened.book);
    }
}

TEST_F(CalcRecords, TheRequestedSampleCountIsCapped) {
    // A low limit lets the large rows reach it. It is an application-wide setting, so the last
    // line of the test puts it back for the tests that follow.
    Prefs_App().maxLocusSamples = 4000;
    struct Row {
        double stored;
        uint32_t count;
    };
    // Counts that are negative or not numbers become 0, fractions are cut off (700.75 gives 700),
    // and both 1e12 and infinity stop at the limit of 4000. Infinity has to be caught before the
    // conversion, because it has no value as an unsigned integer.
    const Row rows[] = {{0, 0}, {-3, 0}, {NAN, 0}, {INFINITY, 4000}, {1e12, 4000}, {700.75, 700}, {1, 1}};
    for (const Row& r : rows) {
        EXPECT_EQ(Calc_CapRequestedSamples(r.stored), r.count) << r.stored;
        // Through a stored block without tokens.
        const uint16_t none = 0;
        CalcCreationData made;
        ASSERT_TRUE(Calc_MakeCreationData(&made, YofX_FunctionExprType, &none, 0));
        GObjPersistent_InternalStruct t = testing_support::Template(kConstraintFree);
        t.kind = kKindCalculation;
        t.genus = kGenusFunction;
        uint16_t status = 0;
        GObjRef f = GObj_ConstructFromTemplate(&t, &made, 0, 0, nullptr, &status, 0);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(Calc_IsEmpty(f));
        // The first call has no buffer and only returns the size. With no tokens that is 60 bytes:
        // 12 bytes before the header and a header of 48.
        std::vector<uint8_t> block(Calc_WriteExpressionBlock(f, 4, nullptr, 0, nullptr));
        ASSERT_EQ(block.size(), 60u);
        ASSERT_EQ(Calc_WriteExpressionBlock(f, 4, block.data(), block.size(), nullptr), 60u);
        // In a function's block the sample count is stored as a double, 8 bytes into the header.
        // The row's number is copied over it unchanged, so that the limit has to be applied by the
        // read.
        std::memcpy(&block[12 + 8], &r.stored, 8);
        CalcCreationData read{};
        ASSERT_EQ(Calc_ReadExpressionBlock(block.data(), block.size(), 4, &read, nullptr), 0u);
        EXPECT_EQ(read.tokenCount, 0u);
        // The capped count travels in the keyboardStep field of the creation data. Constructing
        // the function from that data moves it to samples.requestedCount, which is checked on g
        // below.
        EXPECT_EQ(read.keyboardStep, r.count);
        GObjRef g = GObj_ConstructFromTemplate(&t, &read, 0, 0, nullptr, &status, 0);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(Calc_Data(g)->samples.requestedCount, r.count);
    }
    Prefs_App().maxLocusSamples = 250000;
}

}  // namespace
