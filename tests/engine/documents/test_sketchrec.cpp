// Sketch records in detail: fonts and styles, face records, the picture
// table, sketch preferences, labels, the default class record, parent
// templates, objects the format cannot hold, and the alerts of the codes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/commands/prefs.h"
#include "engine/base/sharedstore.h"
#include "engine/base/strres.h"
#include "engine/documents/docfonts.h"
#include "engine/documents/picttable.h"
#include "engine/documents/sketchrec.h"
#include "engine/objects/picture.h"
#include "platform/pictures.h"
#include "platform/responder.h"
#include "platform/textenc.h"
#include "tests/support/book_support.h"
#include "tests/support/document_support.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"
#include "platform/fontregistry.h"

// Qt last: its "slots" keyword would rename a field of the shared store.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace {

using namespace book_support;
using namespace testing_support;

using SketchRecords = DocumentTest;


// ---- Fonts and styles ----------------------------------------------------------

TEST_F(SketchRecords, EqualStylesAreStoredOnce) {
    BookRecord* book = NewBook(1);
    {
        // Three points share one style and the fourth differs from them in size alone. That gives
        // two stored styles but a single font name.
        PageBuilder b(Book_GetPage(book, 0));
        for (int i = 0; i < 3; ++i) PageBuilder::Label(b.Point(10.0 * i, 5), u"P", 1);
        GObjRef bold = b.Point(99, 99);
        PageBuilder::Label(bold, u"Q", 1);
        bold->r.style.attr[kMFSStyleSize] = 30;
    }
    const std::vector<uint8_t> bytes = SaveBook(book).bytes;
    const std::vector<ChunkAt> chunks = Chunks(bytes);
    EXPECT_EQ(CountTag(chunks, kTagDocFontName), 1u);
    EXPECT_EQ(CountTag(chunks, kTagDocStyle), 2u);
    std::vector<uint16_t> refs;
    for (const ChunkAt& c : chunks)
        if (c.tag == kTagStyleRef) refs.push_back(U16At(bytes, c.offset + 8));
    // The references come in the order of the points. The value lies 8 bytes into the chunk,
    // behind its tag and length.
    EXPECT_EQ(refs, (std::vector<uint16_t>{0, 0, 0, 1}));
    Opened o = OpenBook(bytes);
    ASSERT_EQ(o.err, 0u);
    // Checks that the index is turned back into the right style, not just that it was stored.
    EXPECT_EQ(Book_GetPage(o.book, 0)->lastGObj->r.style.attr[kMFSStyleSize], 30);
    Book_Dispose(o.book);
    Book_Dispose(book);
}

TEST_F(SketchRecords, FaceRecordsAndStyleRecords) {
    MFS_Style style{};
    // An attribute value of 1 stands for off and 2 for on, so filling with 1 gives a plain style
    // to start from.
    MFS_Style_Fill(&style, 1);
    style.attr[kMFSStyleFont] = 3;
    style.attr[kMFSStyleSize] = 14;
    style.attr[kMFSStyleWeight] = 2;
    style.attr[kMFSStyleUnderline] = 2;
    MFS_FaceRecord face{};
    MFS_Style_ToFaceFlags(&style, &face);
    // Weight is bit 0, slant bit 1 and underline bit 2: bold and underlined without slant gives 1
    // + 4 = 5.
    EXPECT_EQ(face.flags, 5);
    EXPECT_EQ(face.size, 14);
    MFS_Style back{};
    back.attr[kMFSStyleFont] = 9;
    back.attr[kMFSStyleReduction] = 3;
    // In 0xFE bit 0 is clear and bits 1 and 2 are set, so the weight comes back as 1 and slant and
    // underline as 2. A face record knows neither font nor overbar nor reduction: the font keeps
    // its 9, while overbar and reduction are set to their plain values.
    const MFS_FaceRecord other{0xFE, 11};  // bits above 2 are ignored
    MFS_Style_FromFaceFlags(&other, &back);
    EXPECT_EQ(back.attr[kMFSStyleFont], 9);
    EXPECT_EQ(back.attr[kMFSStyleSize], 11);
    EXPECT_EQ(back.attr[kMFSStyleWeight], 1);
    EXPECT_EQ(back.attr[kMFSStyleSlant], 2);
    EXPECT_EQ(back.attr[kMFSStyleUnderline], 2);
    EXPECT_EQ(back.attr[kMFSStyleOverbar], 1);
    EXPECT_EQ(back.attr[kMFSStyleReduction], 0);

    uint8_t record[kDocStyleRecordBytes];
    // The style goes into its stored form and back through a byte copy, with its number 7
    // travelling in the same record.
    DocFonts_PutStyleRecord(&style, 7, record);
    uint8_t copy[kDocStyleRecordBytes];
    DocFonts_CopyStyleRecord(copy, record);
    MFS_Style read{};
    int16_t number = 0;
    DocFonts_GetStyleRecord(copy, &read, &number);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(read.attr[kMFSStyleSize], 14);
    EXPECT_EQ(read.attr[kMFSStyleUnderline], 2);
}

TEST_F(SketchRecords, StoredFontNumbersOutsideTheTable) {
    // A section of part version 2: entry 0 is the default font, stored
    // numbers start at 1; a face record naming number 0 gets the default.
    ArchiveVersionInfo older{1, 9, 2, 5};
    ASSERT_EQ(DocFonts_BeginRead(&older), 0u);
    EXPECT_EQ(DocFonts_Count(), 1);
    EXPECT_EQ(DocFonts_GetFont(0), FontRegistry_DefaultPlatformFontID());
    Bytes chunks;
    // The three values are the face flags, the size and the font number. Flag bit 0 is what makes
    // the weight 2 below.
    chunks.Chunk(kTagFaceRecord, Bytes().U16(1).U16(20).U16(0));
    // A style record whose font number lies outside the table: font 0's.
    Bytes styleRecord;
    // Ten attributes of 16 bits, the first of them the font number 40, which a table with one
    // entry does not have.
    for (int a = 0; a < 10; ++a) styleRecord.U16(a == 0 ? 40 : 1);
    chunks.Chunk(kTagDocStyle, styleRecord);
    StreamID s = 0;
    ASSERT_EQ(Stream_OpenMemoryCopy(chunks.data.data(), static_cast<uint32_t>(chunks.data.size()), 1, &s), 0u);
    MFS_Style style{};
    Bool read = 0;
    EXPECT_EQ(DocFonts_ReadFaceRecord(s, &style, &read), 0u);
    EXPECT_TRUE(read);
    EXPECT_EQ(style.attr[kMFSStyleFont], FontRegistry_DefaultPlatformFontID());
    EXPECT_EQ(style.attr[kMFSStyleSize], 20);
    EXPECT_EQ(style.attr[kMFSStyleWeight], 2);
    // Carries on behind the face record in the same stream. The unknown font number does not
    // reject the style, so one style is counted.
    EXPECT_EQ(DocFonts_ReadStyles(s, &older), 0u);
    EXPECT_EQ(DocFonts_StyleCount(), 1);
    // A style reference past the styles is damaged.
    Stream_Close(s, nullptr);
    Stream_Dispose(s);
    Bytes ref;
    // With a single style read, reference 1 is the first invalid one and 0 the only valid one; the
    // third chunk is too short to hold a reference.
    ref.Chunk(kTagStyleRef, Bytes().U16(1)).Chunk(kTagStyleRef, Bytes().U16(0)).Chunk(kTagStyleRef, Bytes().U8(0));
    ASSERT_EQ(Stream_OpenMemoryCopy(ref.data.data(), static_cast<uint32_t>(ref.data.size()), 1, &s), 0u);
    EXPECT_EQ(DocFonts_ReadStyleRef(s, &style, &read), kStreamErrDamaged);
    // The damaged reference has been consumed all the same, since this call already reads the next
    // chunk.
    EXPECT_EQ(DocFonts_ReadStyleRef(s, &style, &read), 0u);
    EXPECT_TRUE(read);
    EXPECT_EQ(DocFonts_ReadStyleRef(s, &style, &read), 0u);  // 1 byte: success, nothing read
    EXPECT_FALSE(read);
    Stream_Close(s, nullptr);
    Stream_Dispose(s);
    DocFonts_End();
    EXPECT_EQ(DocFonts_Count(), 0);
    // Without an active table, font numbers pass through unchanged in both directions.
    EXPECT_EQ(DocFonts_DocFontForPlatformFont(12), 12);
    EXPECT_EQ(DocFonts_PlatformFontForDocFont(12), 12);
}

TEST_F(SketchRecords, TheFontTableHoldsAtMost32767Fonts) {
    ArchiveVersionInfo v{1, 9, 4, 5};
    DocFonts_BeginRead(&v);
    int32_t index = -1;
    // In this part version the table starts empty, without a default entry, so font f gets index f
    // - 1: the last one lands at kDocFontsMax - 1 and font 5 at index 4.
    for (int32_t f = 1; f <= kDocFontsMax; ++f) ASSERT_EQ(DocFonts_AddFont(f, &index), 0u);
    EXPECT_EQ(index, kDocFontsMax - 1);
    // A full table refuses a new font but stays usable, as the lookup after it shows.
    EXPECT_EQ(DocFonts_AddFont(kDocFontsMax + 1, &index), kStreamErrOutOfMemory);
    EXPECT_EQ(DocFonts_AddFont(5, &index), 0u);  // a listed one is found
    EXPECT_EQ(index, 4);
    DocFonts_End();
}

// ---- The picture table -----------------------------------------------------------

std::vector<uint8_t> Png(int w, int h, QRgb colour) {
    // The colour carries its alpha in the top byte, so the values passed in, which begin with
    // 0xFF, are opaque.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST_F(SketchRecords, PictureEntriesAreReadListedOnceAndWrittenAgain) {
    Bytes entries;
    // An entry holds the stated width and height, followed by the image file. A stated size of 0
    // by 0 is replaced by the size of the image itself, here 3 wide.
    entries.Chunk(kTagPictureEntry, Bytes().U32(0).U32(0).Raw(Png(3, 2, 0xFF102030).data(), Png(3, 2, 0xFF102030).size()));
    // The same image with another stated size, which must stay an entry of its own.
    entries.Chunk(kTagPictureEntry, Bytes().U32(30).U32(20).Raw(Png(3, 2, 0xFF102030).data(), Png(3, 2, 0xFF102030).size()));
    const std::vector<uint8_t> green = Png(4, 4, 0xFF00FF00);
    entries.Chunk(kTagPictureEntry, Bytes().U32(4).U32(4).Raw(green.data(), green.size()));
    PictTable_Begin();
    EXPECT_TRUE(PictTable_IsActive());
    StreamID s = 0;
    ASSERT_EQ(Stream_OpenMemoryCopy(entries.data.data(), static_cast<uint32_t>(entries.data.size()), 1, &s), 0u);
    // The table reads only the body of a chunk; the header is read here first. The next header is
    // found from the start of the body and its padded length, so it does not matter where the
    // reader stopped.
    for (int i = 0; i < 3; ++i) {
        uint32_t tag = 0, length = 0, padded = 0;
        ASSERT_EQ(Stream_ReadChunkHeader(s, &tag, &length, &padded), 0u);
        uint32_t start = 0;
        Stream_GetPosition(s, &start);
        ASSERT_EQ(PictTable_ReadPicture(s, length), 0u) << i;
        Stream_Seek(s, start + padded, 0);
    }
    Stream_Close(s, nullptr);
    Stream_Dispose(s);
    // The first two differ in their stated size; the sizes are kept.
    ASSERT_EQ(PictTable_Count(), 3);
    // The table gives out handles, and the blob behind a handle is looked up in the shared image
    // store.
    const auto* first = static_cast<PictureBlob*>(SharedStore_Get(Picture_ImageStore(), PictTable_Get(0)));
    const auto* second = static_cast<PictureBlob*>(SharedStore_Get(Picture_ImageStore(), PictTable_Get(1)));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 3);
    EXPECT_EQ(first->pixelHeight, 2);
    EXPECT_EQ(second->width, 30);
    EXPECT_EQ(PictTable_IndexOf(PictTable_Get(2)), 2);
    // An unknown handle gives -1, and an index past the last entry gives handle 0.
    EXPECT_EQ(PictTable_IndexOf(12345), -1);
    EXPECT_EQ(PictTable_Get(3), 0);

    // Written again, an image already listed is not written twice; a
    // reference is written only in format 5 and later.
    StreamID out = 0;
    ASSERT_EQ(Stream_OpenMemory(0, 1, &out), 0u);
    EXPECT_EQ(PictTable_WriteImage(out, PictTable_Get(2)), 0u);
    uint32_t size = 0;
    Stream_GetSize(out, &size);
    EXPECT_EQ(size, 0u);
    // Starts at a value other than success, so the zero checked below must have been set by the
    // call.
    TnqErr code = 1;
    // The two differ in their last field, the format: 5 allows references to the table, 4 does
    // not.
    const ArchiveVersionInfo native{1, 9, 4, 5}, older{1, 9, 4, 4};
    EXPECT_FALSE(PictTable_WriteRef(out, PictTable_Get(2), &older, &code));
    EXPECT_TRUE(PictTable_WriteRef(out, PictTable_Get(2), &native, &code));
    EXPECT_EQ(code, 0u);
    Bytes bad;
    // Index 9 in a table of three pictures. It is appended behind the good reference, so after the
    // rewind the good one is read first.
    bad.Chunk(kTagPictureRef, Bytes().U16(9));
    Stream_Write(out, bad.data.data(), static_cast<uint32_t>(bad.data.size()));
    Stream_Seek(out, 0, 0);
    int32_t handle = 0;
    EXPECT_EQ(PictTable_ReadRef(out, &handle), 0u);
    EXPECT_EQ(handle, PictTable_Get(2));
    // Reading a reference took a use of the picture for the caller. It has to be given back, or
    // the picture would outlive the table and the last check would find it.
    SharedStore_Release(Picture_ImageStore(), handle);
    EXPECT_EQ(PictTable_ReadRef(out, &handle), kStreamErrDamaged);
    Stream_Close(out, nullptr);
    Stream_Dispose(out);
    PictTable_End();
    EXPECT_FALSE(PictTable_IsActive());
    // The table held the only uses: the store is empty again.
    EXPECT_EQ(SharedStore_Get(Picture_ImageStore(), 1), nullptr);
}

TEST_F(SketchRecords, APictureSectionOfADocumentIsRead) {
    const std::vector<uint8_t> png = Png(5, 5, 0xFF0000FF);
    Bytes d;
    // The front of the document is built by hand so that it holds a picture section. The page
    // section is taken from a book saved the normal way, which spares building a valid page chunk
    // by chunk.
    d.Raw("TNQ4", 4).Chunk(900, BookHeader(1, 2));
    d.Chunk(902, CompatRecord(5, 5, 5, 3, 3, 4)).Empty(1006);
    d.Chunk(1300, Bytes().U32(5).U32(5).Raw(png.data(), png.size())).Chunk(1299, Bytes().U32(1));
    d.Empty(1007).Empty(903);
    BookRecord* book = NewBook(1);
    const std::vector<uint8_t> page = SaveBook(book).bytes;
    Book_Dispose(book);
    const std::vector<ChunkAt> chunks = Chunks(page);
    // The saved page section, from its compatibility record on.
    size_t from = 0;
    // Each match overwrites the one before, so the loop ends with the last compatibility record,
    // the one that starts the page. Everything from there to the end of the saved bytes, the end
    // of the book included, is appended.
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].tag == kTagCompatRecord) from = chunks[i].offset;
    d.Raw(page.data() + from, page.size() - from);
    Opened o = OpenBook(d.data);
    EXPECT_EQ(o.err, 0u);
    EXPECT_EQ(Book_GetPageCount(o.book), 1);
    Book_Dispose(o.book);
}

// ---- Sketch preferences -----------------------------------------------------------

TEST_F(SketchRecords, SketchPreferenceChunksCheckWhatTheyRead) {
    SketchPrefStruct prefs = Prefs_App().sketch;
    // Values that differ from ordinary settings: the speed must not come back as -5, while the
    // precision has to survive the trip.
    prefs.colors.fadeTracesSpeed = -5;
    prefs.units.precision[2] = 5;
    StreamID s = 0;
    ASSERT_EQ(Stream_OpenMemory(0, 1, &s), 0u);
    // The regular chunks come first and the odd ones after them, so an odd chunk that is not
    // ignored would overwrite a good value and show below.
    ASSERT_EQ(Prefs_WriteSketchPrefs(s, &prefs), 0u);
    Bytes odd;
    odd.Chunk(10020, Bytes().U16(15).U8(1).U8(2).U8(3).U8(0));  // component 15: ignored
    odd.Chunk(10021, Bytes().U16(40));                          // read as 16
    odd.Chunk(10040, Bytes().U16(0x0301));                      // index 3: ignored
    odd.Chunk(10041, Bytes().U16(3));                           // unit 3: ignored
    odd.Chunk(10042, Bytes().U32(0));                           // wrong length: ignored
    odd.Chunk(10044, Bytes().U32(6));                           // style 6: ignored
    // A valid chunk after the ignored ones, to show that reading goes on behind them.
    odd.Chunk(10003, Bytes().U16(1));
    Stream_Write(s, odd.data.data(), static_cast<uint32_t>(odd.data.size()));
    Stream_Seek(s, 0, 0);
    SketchPrefStruct read{};
    // Set to something other than the zero of the initialiser, so units of value zero can match
    // only if they were really read.
    read.units.lengthUnit = 2;
    read.units.angleUnit = 2;
    while (Stream_PeekChunkTag(s)) ASSERT_EQ(Prefs_ReadSketchPrefsChunk(s, &read), 0u);
    EXPECT_EQ(read.colors.fadeTracesSpeed, 16);
    EXPECT_EQ(read.units.precision[2], 5);
    EXPECT_EQ(read.units.lengthUnit, prefs.units.lengthUnit);
    EXPECT_EQ(read.units.angleUnit, prefs.units.angleUnit);
    EXPECT_EQ(read.text.autoLabelNewPoints, 1);
    // Colours are stored with 8 bits per channel, so only the upper byte of the 16-bit value can
    // be compared.
    for (int i = 0; i < kColorComponentCount; ++i) EXPECT_EQ(read.colors.component[i].red >> 8, prefs.colors.component[i].red >> 8);
    for (int k = 0; k < kTextStyleCount; ++k)
        EXPECT_EQ(read.text.textStyle[k].attr[kMFSStyleSize], prefs.text.textStyle[k].attr[kMFSStyleSize]);
    Stream_Close(s, nullptr);
    Stream_Dispose(s);
}

TEST_F(SketchRecords, ApplicationDefaults) {
    AppPrefsRecord prefs{};
    Prefs_InitAppPrefs(&prefs, 0);
    EXPECT_EQ(prefs.screenResolution, 100);
    // The resolution counts pixels per inch; divided by 2.54 it gives about 39.37 per centimetre.
    EXPECT_DOUBLE_EQ(prefs.resolutionPerCm, 100 / 2.54);
    EXPECT_FLOAT_EQ(prefs.readerOpacity, 0.75f);
    EXPECT_EQ(prefs.markerInkStyle, 2);
    EXPECT_EQ(prefs.buttonDefaults, 3);
    EXPECT_EQ(prefs.pictureKeyColor.green, 0xFFFF);
    // Values on both sides of the accepted range end at the same number: 5 and 1 are raised to 22
    // and 900 is lowered to it.
    prefs.maxLocusSamples = 5;
    prefs.numLocusSamples = 1;
    prefs.numFunctionSamples = 900;
    Prefs_Normalize(&prefs);
    EXPECT_EQ(prefs.maxLocusSamples, 22);
    EXPECT_EQ(prefs.numLocusSamples, 22);
    EXPECT_EQ(prefs.numFunctionSamples, 22);
}

// ---- Labels ------------------------------------------------------------------------

TEST_F(SketchRecords, LabelRecordsKeepTextStateAndPlace) {
    BookRecord* book = NewBook(1);
    {
        PageBuilder b(Book_GetPage(book, 0));
        // A segment's label keeps where it lies along the segment (a
        // point's label is anchored at the point and keeps none).
        GObjRef p = b.Construct(kConstraintSegment, {b.Point(1, 1), b.Point(81, 1)});  // the points have no label: no 2005
        PageBuilder::Label(p, u"Ünïcødé label", 1);
        // 0.625 is exact in binary, so it can pass through the file without rounding.
        p->l.pathParam = 0.625;
    }
    const std::vector<uint8_t> bytes = SaveBook(book).bytes;
    // Only the segment has a label; its two end points add no label record.
    EXPECT_EQ(CountTag(Chunks(bytes), kTagLabel), 1u);
    Opened o = OpenBook(bytes);
    ASSERT_EQ(o.err, 0u);
    // Objects keep the order in which they were built, so the segment comes after its two end
    // points and is the last one.
    GObjRef p = Book_GetPage(o.book, 0)->lastGObj;
    ASSERT_EQ(p->d.kind, kKindStraight);
    size_t n = 0;
    const UniChar* text = Label_GetTextPtr(p, p->l.state, &n);
    // The text is taken with its length, not up to a terminator.
    EXPECT_EQ(std::u16string(text, n), u"Ünïcødé label");
    EXPECT_EQ(p->l.state, 7u);
    EXPECT_EQ(p->l.isShowing, 1);
    EXPECT_DOUBLE_EQ(p->l.pathParam, 0.625);
    EXPECT_EQ(p->l.offset.y, -12);
    Book_Dispose(o.book);
    Book_Dispose(book);
}

// A page of part version 1 keeps its label counters in one older record of
// 13 positions, position 11 holding entry 20.
TEST_F(SketchRecords, AnOlderPageReadsItsLabelPoolRecord) {
    Bytes pool;
    // A position holds three 16-bit values: the sequence index p + 1, the count 2 and a zero. The
    // different indexes reveal which position went to which entry: entry 12 reads 13 from position
    // 12, while entry 20 reads 12 from position 11.
    for (uint16_t p = 0; p < 13; ++p) pool.U16(static_cast<uint16_t>(p + 1)).U16(2).U16(0);
    Bytes d;
    // The smallest page that reads without an error: a zeroed header, the record under test and
    // the end chunk.
    d.Chunk(kTagPageHeader, std::vector<uint8_t>(kSketchHeaderBytes, 0)).Chunk(kTagLabelPoolOlder, pool).Empty(kTagPageEnd);
    StreamID s = 0;
    ASSERT_EQ(Stream_OpenMemoryCopy(d.data.data(), static_cast<uint32_t>(d.data.size()), 1, &s), 0u);
    // The third field is the part version, and version 1 is what makes the reader expect the older
    // record.
    const ArchiveVersionInfo older{kPartPage, 0, 1, 4};
    Sketch* sketch = nullptr;
    EXPECT_EQ(SketchRec_ReadSketch(s, &sketch, nullptr, nullptr, 0, &older, nullptr), 0u);
    Stream_Close(s, nullptr);
    Stream_Dispose(s);
    ASSERT_NE(sketch, nullptr);
    EXPECT_EQ(sketch->labelPool[kKindPoint].defSequenceIndex, 2);
    EXPECT_EQ(sketch->labelPool[kKindPoint].defSequenceCount, 2);
    EXPECT_EQ(sketch->labelPool[12].defSequenceIndex, 13);
    EXPECT_EQ(sketch->labelPool[20].defSequenceIndex, 12);
    // The sketch that was read belongs to the caller.
    Sketch_Dispose(sketch);
}

// ---- Object-model pieces -------------------------------------------------------------

TEST_F(SketchRecords, DefaultClassRecordSwapsTheBoundsHalves) {
    GObjectStruct obj{};
    obj.geomBounds = INT_Rect{1, 2, 3, 4};
    uint8_t stored[8] = {};
    CodecTransfer t;
    ArchiveVersionInfo v{1, 9, 4, 5};
    // The source side comes first and the destination second. Live to buffer stores the object,
    // buffer to live reads it, and the same record procedure serves both.
    Codec_InitTransfer(&t, kCodecTransfer, 1, Codec_LiveSide(&obj), Codec_BufferSide(kCodecArchive, stored, 8, &v));
    ASSERT_EQ(GObj_DefaultClassRecord(&t, &obj), 0u);
    int16_t fields[4];
    std::memcpy(fields, stored, 8);
    // The two numbers of each corner change places in the file: 1, 2, 3, 4 is stored as 2, 1, 4,
    // 3. Reading swaps them again, so the object gets its own order back.
    EXPECT_EQ(fields[0], 2);
    EXPECT_EQ(fields[1], 1);
    EXPECT_EQ(fields[2], 4);
    EXPECT_EQ(fields[3], 3);
    GObjectStruct back{};
    Codec_InitTransfer(&t, kCodecTransfer, 1, Codec_BufferSide(kCodecArchive, stored, 8, &v), Codec_LiveSide(&back));
    ASSERT_EQ(GObj_DefaultClassRecord(&t, &back), 0u);
    testing_support::ExpectRect(back.geomBounds, INT_Rect{1, 2, 3, 4});
    // A record of 6 bytes is too old: skipped with 39, the object untouched.
    GObjectStruct untouched{};
    Codec_InitTransfer(&t, kCodecTransfer, 1, Codec_BufferSide(kCodecArchive, stored, 6, &v), Codec_LiveSide(&untouched));
    EXPECT_EQ(GObj_DefaultClassRecord(&t, &untouched), kCodecErrDamaged);
    EXPECT_EQ(untouched.geomBounds.left, 0);
    // A size pass moves no data; it only reports in the destination how many bytes a transfer
    // would need, here four values of 16 bits.
    Codec_InitTransfer(&t, kCodecSize, 1, Codec_LiveSide(&obj), Codec_UnsizedSide(kCodecArchive, &v));
    GObj_DefaultClassRecord(&t, &obj);
    EXPECT_EQ(t.destination.size, 8u);
}

TEST_F(SketchRecords, DefaultClassStreamProcHandsTheBlockOver) {
    struct Field {
        // Direction 0 stores and 1 reads back. For any other direction nothing is copied and
        // success is returned.
        static TnqErr Proc(uint8_t* archive, uint8_t* classData, uint32_t direction, CodecContext*) {
            if (direction == 0) std::memcpy(archive, classData, 4);
            else if (direction == 1) std::memcpy(classData, archive, 4);
            return 0;
        }
    };
    // Class data lies directly behind the object struct, so 8 more bytes are allocated and obj + 1
    // points at them.
    GObjectStruct* obj = static_cast<GObjectStruct*>(Mem_Allocate(sizeof(GObjectStruct) + 8, kMemZeroFill));
    std::memcpy(obj + 1, "wxyz", 4);
    uint8_t stored[4] = {};
    ArchiveVersionInfo v{1, 9, 4, 5};
    CodecTransfer t;
    Codec_InitTransfer(&t, kCodecSize, 1, Codec_LiveSide(obj), Codec_UnsizedSide(kCodecArchive, &v));
    // The 8 matches the class data allocated above and the 4 is the stored size. The size pass
    // reports that 4, although the field procedure itself never states a size.
    GObj_DefaultClassStreamProc(&t, obj, 8, 4, Field::Proc);
    EXPECT_EQ(t.destination.size, 4u);
    Codec_InitTransfer(&t, kCodecTransfer, 1, Codec_LiveSide(obj), Codec_BufferSide(kCodecArchive, stored, 4, &v));
    EXPECT_EQ(GObj_DefaultClassStreamProc(&t, obj, 8, 4, Field::Proc), 0u);
    EXPECT_EQ(std::memcmp(stored, "wxyz", 4), 0);
    // Cleared, so that the letters found after reading must come from the stored block.
    std::memset(obj + 1, 0, 4);
    // A stored block of 2 bytes reads as zeros after them, notice 3.
    Codec_InitTransfer(&t, kCodecTransfer, 1, Codec_BufferSide(kCodecArchive, stored, 2, &v), Codec_LiveSide(obj));
    EXPECT_EQ(GObj_DefaultClassStreamProc(&t, obj, 8, 4, Field::Proc), kCodecNoticeShorter);
    EXPECT_EQ(std::memcmp(obj + 1, "wx\0\0", 4), 0);
    Mem_Free(obj);
}

TEST_F(SketchRecords, ParentTemplatesOfStoredObjects) {
    Sketch* previous = nullptr;
    Sketch* sketch = testing_support::OpenSketch(&previous);
    {
        PageBuilder b(sketch);
        GObjRef a = b.Point(0, 0), c = b.Point(5, 5);
        GObjRef seg = b.Construct(kConstraintSegment, {a, c});
        GObjRef circle = b.Construct(kConstraintCircleFromTwoPoints, {a, c});
        // A segment needs two points as parents. One list holds a segment in place of the second
        // point, the other a null parent, and both must be refused.
        GObjListHandle points = testing_support::List({a, c}), mixed = testing_support::List({a, seg});
        GObjListHandle withNull = testing_support::List({a, nullptr});
        EXPECT_TRUE(Construct_CheckParentTemplate(kConstraintSegment, points));
        EXPECT_FALSE(Construct_CheckParentTemplate(kConstraintSegment, mixed));
        EXPECT_FALSE(Construct_CheckParentTemplate(kConstraintSegment, withNull));
        // A perpendicular takes a point and a straight object, so the circle in the second list
        // does not qualify.
        GObjListHandle perp = testing_support::List({a, seg}), perpBad = testing_support::List({a, circle});
        EXPECT_TRUE(Construct_CheckParentTemplate(kConstraintPerpendicular, perp));
        EXPECT_FALSE(Construct_CheckParentTemplate(kConstraintPerpendicular, perpBad));
        EXPECT_TRUE(Construct_CheckParentTemplate(kConstraintFree, mixed));  // not checked
        // The lists belong to the test, while the sketch does not free them; they are disposed
        // here through their addresses.
        for (GObjListHandle* l : {&points, &mixed, &withNull, &perp, &perpBad}) GObjList_Dispose(l);
    }
    testing_support::CloseSketch(sketch, previous);
}

TEST_F(SketchRecords, PointOnPathStreamsItsPathsGenus) {
    BookRecord* book = NewBook(1);
    Sketch* page = Book_GetPage(book, 0);
    GObjRef onCircle = nullptr;
    {
        PageBuilder b(page);
        GObjRef a = b.Point(0, 0), c = b.Point(30, 0);
        GObjRef circle = b.Construct(kConstraintCircleFromTwoPoints, {a, c});
        onCircle = b.Construct(kConstraintPointOnPath, {circle}, testing_support::Numbers({0.0, 1.0}));
        ASSERT_NE(onCircle, nullptr);
        uint8_t stored[64] = {};
        ArchiveVersionInfo v{1, 9, 4, 5};
        CodecTransfer t;
        // The record begins with two 16-bit codes, the constraint at byte 0 and the genus of the
        // path at byte 2.
        Codec_InitTransfer(&t, kCodecTransfer, 1, Codec_LiveSide(onCircle), Codec_BufferSide(kCodecArchive, stored, 20, &v));
        ASSERT_EQ(Path_StreamPointParam(&t), 0u);
        EXPECT_EQ(U16At(std::vector<uint8_t>(stored, stored + 20), 0), Construct_ConstraintToStoredCode(kConstraintPointOnPath));
        EXPECT_EQ(U16At(std::vector<uint8_t>(stored, stored + 20), 2), Genus_ToStoredCode(kGenusCircle));
        // A stored genus that names no path cannot be read.
        const uint16_t notAPath = static_cast<uint16_t>(Genus_ToStoredCode(kGenusPoint));
        // Replaces just the genus code, so the rest of the record stays as it was stored and the
        // refusal can come only from the genus.
        std::memcpy(stored + 2, &notAPath, 2);
        GObjectStruct holder{};
        Codec_InitTransfer(&t, kCodecTransfer, 1, Codec_BufferSide(kCodecArchive, stored, 20, &v), Codec_LiveSide(&holder));
        EXPECT_EQ(Path_StreamPointParam(&t), kSketchNoticeCannotStore);
        // The holder is a bare struct on the stack that no sketch will dispose, so a data list
        // hung on it by the read is released by hand.
        GObjList_Dispose(&holder.dataThread);
    }
    Book_Dispose(book);
}

// ---- Objects the format cannot hold --------------------------------------------------

TEST_F(SketchRecords, AnObjectThatCannotBeStoredIsLeftOutWithItsDependents) {
    BookRecord* book = NewBook(1);
    Sketch* page = Book_GetPage(book, 0);
    {
        PageBuilder b(page);
        GObjRef a = b.Point(0, 0);
        GObjRef c = b.Point(9, 9);
        GObjRef seg = b.Construct(kConstraintSegment, {a, c});
        // A midpoint that carries a data thread no procedure can store.
        GObjRef mid = b.Construct(kConstraintMidpoint, {seg});
        // Twelve numbers on an object that normally carries none make the save drop it. The
        // perpendicular built on it must go as well, since its parent would be missing from the
        // file. Six objects are built and four remain.
        mid->dataThread = testing_support::Numbers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        b.Construct(kConstraintPerpendicular, {mid, seg});  // built on it
        PageBuilder::Label(b.Point(4, 4), u"C", 1);
    }
    const Saved saved = SaveBook(book);
    // The code is a notice: the save still delivers a complete file, which is opened again below.
    EXPECT_EQ(saved.err, kSketchNoticeCannotStore);
    const std::vector<ChunkAt> chunks = Chunks(saved.bytes);
    uint32_t objects = 0;
    size_t headers = 0;
    for (const ChunkAt& c : chunks) {
        // The object count lies 24 bytes into the page header, behind the 8 bytes of tag and
        // length. It has to agree with the object headers that follow, so it must not count the
        // dropped objects.
        if (c.tag == kTagPageHeader) std::memcpy(&objects, &saved.bytes[c.offset + 8 + 24], 4);
        headers += c.tag == kTagObjectHeader;
    }
    EXPECT_EQ(objects, 4u);  // a, c, the segment and the last point
    EXPECT_EQ(headers, 4u);
    // The file ends with its end chunk: nothing of the dropped records stays.
    EXPECT_EQ(chunks.back().tag, kTagBookEnd);
    // The end chunk has no body, so its 8 header bytes must be the last of the file.
    EXPECT_EQ(chunks.back().offset + 8, saved.bytes.size());
    Opened o = OpenBook(saved.bytes);
    ASSERT_EQ(o.err, 0u);
    ASSERT_EQ(testing_support::Items(0).size(), 0u);
    int n = 0;
    for (GObjRef obj = Book_GetPage(o.book, 0)->firstGObj; obj; obj = obj->nextGObj) ++n;
    EXPECT_EQ(n, 4);
    size_t length = 0;
    // The label identifies the last object as the point built after the dropped ones, so leaving
    // objects out has not disturbed what follows them.
    const UniChar* text = Label_GetTextPtr(Book_GetPage(o.book, 0)->lastGObj, 0, &length);
    EXPECT_EQ(std::u16string(text, length), u"C");
    Book_Dispose(o.book);
    Book_Dispose(book);
}

// ---- Codes and their alerts ------------------------------------------------------------

TEST_F(SketchRecords, NoticesAndFatalCodesShowTheirAlerts) {
    struct Row {
        TnqErr code;
        uint32_t entry;  // string list 8
    };
    // Entries of the message texts of string list 8.
    const Row rows[] = {{1, 1}, {3, 3}, {4, 4}, {7, 7}, {10, 10}, {12, 12}, {14, 14}, {37, 24}, {38, 25}, {39, 26}, {44, 29}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        // Stands in for the user during one round: it records the alert and gives the queued
        // answer. A new one per code keeps the count at a single alert.
        ScriptedResponder responder;
        responder.QueueAlertAnswer(true);
        TnqErr_Report(r.code, 0);
        ASSERT_EQ(responder.Alerts().size(), 1u);
        UniChar text[256];
        ASSERT_TRUE(TnqErr_GetMessage(r.code, text));
        EXPECT_EQ(testing_support::Utf8(responder.Alerts()[0].message), testing_support::Utf8(text));
        // Two empty texts would also be equal, so the message must be shown to have content.
        EXPECT_FALSE(responder.Alerts()[0].message.empty());
    }
}

TEST_F(SketchRecords, TheBuildStampNamesAnEncoding) {
    struct Case {
        const char* stamp;
        uint32_t encoding;
    };
    // The letter between the underscores selects the encoding, M giving 2 and W giving 3. The
    // current stamp gives 0, and so does a bare "_M" without the rest of the stamp.
    const Case cases[] = {{kSketchBuildStamp, 0}, {"TNQ5_M_3056N", 2}, {"TNQ5_W_3056N", 3}, {"_M", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        Bytes b;
        // Another chunk stands before the stamp, so the search has to step over it.
        b.Chunk(kTagSketchName, Bytes().U32(0)).Chunk(kTagBuildStamp, Bytes().Raw(c.stamp, std::strlen(c.stamp)));
        StreamID s = 0;
        ASSERT_EQ(Stream_OpenMemoryCopy(b.data.data(), static_cast<uint32_t>(b.data.size()), 1, &s), 0u);
        uint32_t encoding = 99;
        EXPECT_EQ(SketchRec_FindBuildStamp(s, &encoding), 0u);
        EXPECT_EQ(encoding, c.encoding);
        // The search looks ahead and must put the stream back to where it was, so that the chunks
        // can still be read in order. The start value 1 makes sure that the zero comes from the
        // call.
        uint32_t position = 1;
        Stream_GetPosition(s, &position);
        EXPECT_EQ(position, 0u);
        Stream_Close(s, nullptr);
        Stream_Dispose(s);
    }
}

TEST_F(SketchRecords, TextLineEndsBecomeCR) {
    // A CR with its LF counts as one line end. The final CR, LF, LF therefore gives two CRs, not
    // three or one.
    UniChar* out = TextEnc_LineEndsToCR(u"a\r\nb\nc\rd\r\n\n");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::u16string(out), u"a\rb\rc\rd\r\r");
    Mem_Free(out);
    // Empty text also gives a block of its own, not null, and it is freed like the other.
    out = TextEnc_LineEndsToCR(u"");
    EXPECT_EQ(std::u16string(out), u"");
    Mem_Free(out);
}

}  // namespace
