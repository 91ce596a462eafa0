// Text objects: link slots, layout, hit tests on rows, the text record in
// its three formats (and damaged blocks), the downgrade for older
// archives, stored labels of measurements, text samples, baselines and link
// rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/core/imageclass.h"
#include "engine/core/select.h"
#include "engine/documents/codec.h"
#include "engine/mfs/label.h"
#include "engine/objects/textobj.h"
#include "platform/textenc.h"
#include "tests/engine/objects/text_fixture.h"

namespace {

using testing_support::ExpectRect;
using text_test::TextFixture;

class TextObjTest : public TextFixture {};

TEST_F(TextObjTest, LinkSlotsComeFromTheRelationAndGenus) {
    struct Case {
        uint32_t relation, genus, slots;
    };
    const Case cases[] = {
        {kConstraintFree, kGenusCaption, 0},
        {kConstraintFree, kGenusDistanceMeasurement, 8},
        {kConstraintFree, kGenusFunction, 1},
        {kConstraintPegged, kGenusCaptionText, 4},
        {kConstraintMeasurementRectCoordinates, kGenusCoordinates, 7},
        {kConstraintMeasurementPolarCoordinates, kGenusCoordinates, 8},
        {kConstraintLinearEquation, kGenusLinearEquation, 13},
        {kConstraintQuadraticEquation, kGenusQuadraticEquation, 37},
        {kConstraintSegment, kGenusSegment, 0},  // no text
    };
    for (const Case& c : cases) {
        GObjRef obj = testing_support::Bare(kKindText, c.relation, c.genus);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(TextObj_LinkSlotCount(obj), c.slots) << c.relation << " " << c.genus;
    }
    // A free text of a measurement's genus is made with its eight slots.
    MFS_Style style{};
    TextCreationData data{};
    ASSERT_TRUE(TextObj_MakeCreationData(&data, &style, 5, 6));
    GObjPersistent_InternalStruct t = testing_support::Template(kConstraintFree);
    t.kind = kKindText;
    t.genus = kGenusDistanceMeasurement;
    uint16_t status = 0;
    GObjRef made = GObj_ConstructFromTemplate(&t, &data, 0, 0, nullptr, &status, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(GObjList_Count(TextObj_Data(made)->links), 8u);
    EXPECT_EQ(made->geomBounds.left, 5);
    EXPECT_EQ(made->geomBounds.top, 6);
}

// The bounds are the text's size plus twice the margins; the text is drawn
// at its inset with the baseline at the root's ascent.
TEST_F(TextObjTest, TheLayoutSizesTheBoundsFromTheText) {
    GObjRef caption = Caption(Text("<T5xHello>"), 40, 50);
    ASSERT_TRUE(caption);
    const MFS_NodeStruct* root = TextObj_Data(caption)->text;
    ASSERT_EQ(root->s.metricsStatus, kMFSMetricsClean);
    EXPECT_GT(root->m.nativePixelWidth, 10);
    const INT_Rect& b = caption->geomBounds;
    EXPECT_EQ(b.left, 40);
    EXPECT_EQ(b.top, 50);
    EXPECT_EQ(b.right - b.left, root->m.nativePixelWidth + root->m.extraPixelWidthIfRightmost + 2 * 4);
    EXPECT_EQ(b.bottom - b.top, root->m.pixelEffectiveAscent + root->m.pixelDescent + 2 * 2);
    INT_Point inset{};
    Label_GetDefaultOffset(caption, &inset);
    EXPECT_EQ(caption->r.origin.x, 40 + inset.x);
    EXPECT_EQ(caption->r.origin.y, 50 + inset.y + root->m.pixelEffectiveAscent);
}

// An unselected caption of two rows is hit only on its rows; selected, it
// is hit anywhere in its bounds.
TEST_F(TextObjTest, ManyRowedCaptionsAreHitOnTheirRowsUnlessSelected) {
    GObjRef caption = Caption(Text("<VL<T1xa><T14xwwwwwwwwwwwwwwwwwwww>>"), 20, 20);
    ASSERT_TRUE(caption);
    const INT_Rect& b = caption->geomBounds;
    // Right of the short first row, above the long second one, beyond the
    // first row's grown rectangle.
    const INT_Point between = {static_cast<INT_Coord>(b.top + 6), static_cast<INT_Coord>(b.right - 10)};
    ASSERT_TRUE(INT_PtInRect(between, &b));
    const GObjKindRow& row = GObj_KindRow(kKindText);
    EXPECT_FALSE(row.hitTest(between, caption, 0, 0));
    const INT_Point onSecondRow = {static_cast<INT_Coord>(b.bottom - 6), static_cast<INT_Coord>(b.right - 10)};
    EXPECT_TRUE(row.hitTest(onSecondRow, caption, 0, 0));
    Sel_SelectObject(caption);
    EXPECT_TRUE(row.hitTest(between, caption, 0, 0));
    // A single row is hit anywhere.
    GObjRef single = Caption(Text("<T1xa>"), 200, 200);
    const INT_Point corner = {single->geomBounds.bottom, single->geomBounds.right};
    EXPECT_TRUE(row.hitTest(corner, single, 0, 0));
}

// ---- The text record ----------------------------------------------------------------------------------

ArchiveVersionInfo Version(uint32_t format, int encoding = kTextEncUTF8) {
    return {1, static_cast<uint32_t>(encoding), 4, format};
}

struct Written {
    std::vector<uint8_t> bytes;
    TnqErr code = 0;
};

Written WriteText(GObjRef obj, const ArchiveVersionInfo& v) {
    Written w;
    CodecTransfer t;
    Codec_InitTransfer(&t, kCodecSize, 1, Codec_LiveSide(obj), Codec_UnsizedSide(kCodecArchive, &v));
    w.code = TextObj_TextRecord(&t, obj);
    w.bytes.resize(t.destination.size);
    Codec_InitTransfer(&t, kCodecTransfer, 1, Codec_LiveSide(obj),
                       Codec_BufferSide(kCodecArchive, w.bytes.data(), static_cast<uint32_t>(w.bytes.size()), &v));
    w.code = TextObj_TextRecord(&t, obj);
    return w;
}

TnqErr ReadText(std::vector<uint8_t> bytes, const ArchiveVersionInfo& v, TextCreationData* data) {
    CodecTransfer t;
    Codec_InitTransfer(&t, kCodecTransfer, 1,
                       Codec_BufferSide(kCodecArchive, bytes.data(), static_cast<uint32_t>(bytes.size()), &v),
                       Codec_LiveSide(data));
    return TextObj_TextRecord(&t, nullptr);
}

Written CopyText(std::vector<uint8_t> bytes, const ArchiveVersionInfo& from, const ArchiveVersionInfo& to) {
    Written w;
    CodecTransfer t;
    Codec_InitTransfer(&t, kCodecSize, 1,
                       Codec_BufferSide(kCodecArchive, bytes.data(), static_cast<uint32_t>(bytes.size()), &from),
                       Codec_UnsizedSide(kCodecArchive, &to));
    TextObj_TextRecord(&t, nullptr);
    w.bytes.resize(t.destination.size);
    Codec_InitTransfer(&t, kCodecTransfer, 1,
                       Codec_BufferSide(kCodecArchive, bytes.data(), static_cast<uint32_t>(bytes.size()), &from),
                       Codec_BufferSide(kCodecArchive, w.bytes.data(), static_cast<uint32_t>(w.bytes.size()), &to));
    w.code = TextObj_TextRecord(&t, nullptr);
    return w;
}

// The string record's text bytes of a block of format 2 or later.
std::string StoredText(const std::vector<uint8_t>& block) {
    const uint16_t n = Bytes_GetLE16(block.data() + 16);
    return std::string(reinterpret_cast<const char*>(block.data() + 18), n);
}

TEST_F(TextObjTest, RecordsOfEachTextFormat) {
    GObjRef caption = Caption(Text("<H<T3xabc><SW1<T2xde>>>"), -12, 345);
    // Format 3: markup; a counted size of 16 + the string record, rounded to 4.
    const Written markup = WriteText(caption, Version(5));
    ASSERT_EQ(markup.code, 0u);
    EXPECT_EQ(Bytes_GetLE32(markup.bytes.data()), kTextObjRecordTag);
    const std::string stored = StoredText(markup.bytes);
    EXPECT_EQ(stored.front(), '<');
    const uint32_t record = static_cast<uint32_t>((stored.size() + 3 + 1) & ~size_t{1});
    EXPECT_EQ(Bytes_GetLE32(markup.bytes.data() + 4), 16 + record);
    EXPECT_EQ(markup.bytes.size(), (16 + record + 3) & ~uint32_t{3});
    EXPECT_EQ(static_cast<int16_t>(Bytes_GetLE16(markup.bytes.data() + 12)), -12);
    EXPECT_EQ(static_cast<int16_t>(Bytes_GetLE16(markup.bytes.data() + 14)), 345);
    TextCreationData data{};
    ASSERT_EQ(ReadText(markup.bytes, Version(5), &data), 0u);
    EXPECT_EQ(data.x, -12);
    EXPECT_EQ(data.y, 345);
    EXPECT_EQ(PlainText(data.text), "abcde");
    MFS_Style expected{};
    MFS_Style_GetDefaultForTextType(&expected, kTextTypeCaptions, sketch);
    EXPECT_EQ(std::memcmp(&data.style, &expected, sizeof expected), 0);
    MFS_DisposeNode(data.text);
    // Format 2: plain text with a block head.
    const Written plain = WriteText(caption, Version(4));
    ASSERT_EQ(plain.code, 0u);
    EXPECT_EQ(StoredText(plain.bytes), "abcde");
    data = TextCreationData{};
    ASSERT_EQ(ReadText(plain.bytes, Version(4), &data), 0u);
    EXPECT_EQ(PlainText(data.text), "abcde");
    MFS_DisposeNode(data.text);
    // Format 1: no block head; only ever copied, never read into an object.
    const Written older = WriteText(caption, Version(1));
    ASSERT_EQ(older.code, 0u);
    ASSERT_EQ(older.bytes.size(), 4u + 8u);  // position, {u16 5, "abcde", 0}
    EXPECT_EQ(Bytes_GetLE16(older.bytes.data() + 4), 5u);
    EXPECT_EQ(ReadText(older.bytes, Version(1), &data), 39u);
    // Copied into a newer archive it gains a block head and keeps its bytes.
    const Written copied = CopyText(older.bytes, Version(1), Version(4));
    ASSERT_EQ(copied.code, 0u);
    EXPECT_EQ(Bytes_GetLE32(copied.bytes.data()), kTextObjRecordTag);
    EXPECT_EQ(StoredText(copied.bytes), "abcde");
    // Copied into an archive of another encoding: notice 9, bytes unchanged.
    const Written recoded = CopyText(markup.bytes, Version(5), Version(5, kTextEncMacRoman));
    EXPECT_EQ(recoded.code, 9u);
    EXPECT_EQ(StoredText(recoded.bytes), stored);
}

TEST_F(TextObjTest, TextThatCannotBeKeptGivesNoticeNine) {
    GObjRef caption = Caption(Text("<T2x\u4E00a>"));
    ASSERT_TRUE(caption);
    const Written plain = WriteText(caption, Version(4, kTextEncMacRoman));
    EXPECT_EQ(plain.code, 9u);  // the character had to be replaced
    EXPECT_EQ(StoredText(plain.bytes).back(), 'a');
    const Written utf8 = WriteText(caption, Version(4));
    EXPECT_EQ(utf8.code, 0u);
    // A placeholder that nothing resolves reads as an empty node, notice 9.
    const std::string text = "<H<T1xq><%Z>>";
    std::vector<uint8_t> block(16);
    Bytes_PutLE32(block.data(), kTextObjRecordTag);
    Bytes_PutLE32(block.data() + 8, 4);
    block.push_back(static_cast<uint8_t>(text.size()));
    block.push_back(0);
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(0);
    if (block.size() % 2) block.push_back(0);
    Bytes_PutLE32(block.data() + 4, static_cast<uint32_t>(block.size()));
    TextCreationData data{};
    EXPECT_EQ(ReadText(block, Version(5), &data), 9u);
    EXPECT_EQ(PlainText(data.text), "q");
    MFS_DisposeNode(data.text);
}

// Damaged blocks end in 39 (12 for markup that does not parse) and nothing
// is read past them.
TEST_F(TextObjTest, DamagedTextBlocksAreRefused) {
    GObjRef caption = Caption(Text("<T3xabc>"));
    const std::vector<uint8_t> good = WriteText(caption, Version(5)).bytes;
    auto with32 = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        Bytes_PutLE32(b.data() + at, v);
        return b;
    };
    auto with16 = [&](size_t at, uint16_t v) {
        std::vector<uint8_t> b = good;
        Bytes_PutLE16(b.data() + at, v);
        return b;
    };
    std::vector<uint8_t> unterminated = good;
    const uint16_t n = Bytes_GetLE16(good.data() + 16);
    for (size_t i = 18 + n; i < unterminated.size(); ++i) unterminated[i] = 'x';
    std::vector<uint8_t> badMarkup = good;
    badMarkup[18] = 'Z';
    badMarkup[19] = '<';
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        TnqErr code;
    };
    const Case cases[] = {
        {"another tag", with32(0, 2301), 39},
        {"a total beyond the record", with32(4, 4096), 39},
        {"a header beyond the total", with32(8, 4000), 39},
        {"a header too short for the position", with32(8, 2), 39},
        {"a text longer than the block", with16(16, 200), 39},
        {"a text without its 0 byte", unterminated, 39},
        {"cut after the head", std::vector<uint8_t>(good.begin(), good.begin() + 14), 39},
        {"nothing", {}, 39},
        {"markup that does not parse", badMarkup, 12},
    };
    for (const Case& c : cases) {
        TextCreationData data{};
        EXPECT_EQ(ReadText(c.bytes, Version(5), &data), c.code) << c.name;
        EXPECT_EQ(data.text, nullptr) << c.name;
    }
}

// A caption with references written to an older archive is a plain
// caption there, with notice 5; in memory it keeps its references.
TEST_F(TextObjTest, CaptionsWithReferencesAreDowngradedForOlderArchives) {
    // An angle marker is of a kind the older format cannot name in text.
    GObjRef marker = Construct(kConstraintAngleMarker_Simple, {FreePoint(10, 0), FreePoint(0, 0), FreePoint(0, 10)});
    GObjRef caption = testing_support::Bare(kKindText, kConstraintCompositeText, kGenusCaptionText, {marker});
    ASSERT_NE(caption, nullptr);
    const GObjListHandle parents = caption->parents;
    GObjListHandle saved = 0;
    const ArchiveVersionInfo older = Version(4), native = Version(5);
    EXPECT_EQ(TextObj_DowngradeForArchive(caption, 0, &native, 0, &saved), 0u);
    EXPECT_EQ(caption->d.relation, kConstraintCompositeText);
    EXPECT_EQ(TextObj_DowngradeForArchive(caption, 0, &older, 0, &saved), 5u);
    EXPECT_EQ(caption->d.relation, kConstraintFree);
    EXPECT_EQ(caption->d.genus, kGenusCaption);
    EXPECT_EQ(caption->parents, 0u);
    EXPECT_EQ(TextObj_DowngradeForArchive(caption, 0, &older, 1, &saved), 0u);
    EXPECT_EQ(caption->d.relation, kConstraintCompositeText);
    EXPECT_EQ(caption->d.genus, kGenusCaptionText);
    EXPECT_EQ(caption->parents, parents);
    EXPECT_EQ(saved, 0u);
    // Parents of kinds the older format holds keep the caption as it is.
    GObjRef onPoint = testing_support::Bare(kKindText, kConstraintCompositeText, kGenusCaptionText, {FreePoint(1, 1)});
    EXPECT_EQ(TextObj_DowngradeForArchive(onPoint, 0, &older, 0, &saved), 0u);
    EXPECT_EQ(onPoint->d.relation, kConstraintCompositeText);
}

// ---- Stored labels of measurements --------------------------------------------------------------------

std::vector<uint8_t> LabelBlock(const std::string& text, size_t padding = 0) {
    std::vector<uint8_t> b(16);
    Bytes_PutLE32(b.data(), kTextObjRecordTag);
    Bytes_PutLE32(b.data() + 8, 4);
    b.push_back(static_cast<uint8_t>(text.size()));
    b.push_back(static_cast<uint8_t>(text.size() >> 8));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    if (b.size() % 2) b.push_back(0);
    Bytes_PutLE32(b.data() + 4, static_cast<uint32_t>(b.size()));
    b.resize(b.size() + padding, 0xAB);
    return b;
}

TEST(TextObjStoredLabels, TrimmingDropsTrailingEqualsAndSpaces) {
    std::vector<uint8_t> b = LabelBlock("mAB = 3.5 cm");
    uint32_t length = 6;
    ASSERT_TRUE(TextObj_TrimStoredLabel(b.data(), b.size(), &length));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(Bytes_GetLE16(b.data() + 16), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data() + 18)), "mAB");
    uint32_t none = 0;
    EXPECT_TRUE(TextObj_TrimStoredLabel(b.data(), b.size(), &none));
    uint32_t longer = 3;
    EXPECT_FALSE(TextObj_TrimStoredLabel(b.data(), b.size(), &longer));  // not longer than that
    std::vector<uint8_t> damaged = LabelBlock("abc");
    Bytes_PutLE16(damaged.data() + 16, 60000);
    uint32_t some = 1;
    EXPECT_FALSE(TextObj_TrimStoredLabel(damaged.data(), damaged.size(), &some));
    std::vector<uint8_t> wrong = LabelBlock("abc");
    Bytes_PutLE32(wrong.data(), 2200);
    EXPECT_FALSE(TextObj_TrimStoredLabel(wrong.data(), wrong.size(), &some));
}

TEST(TextObjStoredLabels, TheBlockIsSkippedToItsRoundedEnd) {
    const std::vector<uint8_t> b = LabelBlock("abcde", 12);  // 24 bytes, 12 more after it
    uint64_t end = 0;
    ASSERT_EQ(TextObj_SkipStoredTextBlock(b.data(), b.size(), &end), 0u);
    EXPECT_EQ(end, 24u);
    const std::vector<uint8_t> odd = LabelBlock("abcdefg", 8);  // 26 bytes: rounded to 28
    ASSERT_EQ(TextObj_SkipStoredTextBlock(odd.data(), odd.size(), &end), 0u);
    EXPECT_EQ(end, 28u);
    EXPECT_EQ(TextObj_SkipStoredTextBlock(odd.data(), 26, &end), 39u);  // the rounding runs past the record
    EXPECT_EQ(TextObj_SkipStoredTextBlock(b.data(), 10, &end), 39u);
    std::vector<uint8_t> huge = b;
    Bytes_PutLE32(huge.data() + 4, 0xFFFFFFF0u);
    EXPECT_EQ(TextObj_SkipStoredTextBlock(huge.data(), huge.size(), &end), 39u);
}

// ---- Samples, baselines, links --------------------------------------------------------------------------

// Text samples keep a copy of the description and the bounds; they are hit
// only where a sample existed, and freeing them disposes their copies.
TEST_F(TextObjTest, TextSamplesKeepTheirOwnCopies) {
    GObjRef caption = Caption(Text("<T4xtext>"), 10, 10);
    const GObjImageClassRow* row = ImageClass_Row(8);
    ASSERT_TRUE(row && row->sampleWriter && row->freeSamples && row->hitTest);
    uint32_t size = 0;
    row->sampleSize(caption, 0, &size);
    ASSERT_EQ(size, sizeof(TextObjSample));
    const uint64_t count = 3;
    auto* samples = static_cast<uint8_t*>(row->allocateSamples(count, size));
    ASSERT_NE(samples, nullptr);
    const ImageClassStoreProc store = row->sampleWriter(caption, 0);
    store(caption, samples, nullptr);
    const INT_Rect first = caption->geomBounds;
    caption->geomBounds = {100, 100, 120, 140};
    caption->geomExists = 0;
    store(caption, samples + size, nullptr);
    caption->geomExists = 1;
    store(caption, samples + 2 * size, nullptr);
    TextObjSample s0;
    std::memcpy(&s0, samples, sizeof s0);
    EXPECT_NE(s0.text, TextObj_Data(caption)->text);
    EXPECT_EQ(PlainText(s0.text), "text");
    ExpectRect(s0.geomBounds, first);
    // An owner of the samples: a sampled curve of the caption.
    GObj_RegisterKind(kKindSampledCurve, testing_support::StandInKind(sizeof(SampledCurveData)));
    GObjRef owner = testing_support::Bare(kKindSampledCurve, kConstraintFree, kGenusLocusOfObjects, {caption});
    SampledCurveData* curve = Locus_Data(owner);
    curve->samples = samples;
    curve->sampleCount = count;
    curve->sampleSize = size;
    EXPECT_TRUE(row->hitTest(INT_Point{static_cast<INT_Coord>(first.top + 1), static_cast<INT_Coord>(first.left + 1)},
                             owner, nullptr));
    EXPECT_TRUE(row->hitTest(INT_Point{110, 110}, owner, nullptr));  // the third sample
    caption->geomBounds = {300, 300, 310, 310};
    store(caption, samples + 2 * size, nullptr);  // replaces the third sample's copy
    EXPECT_FALSE(row->hitTest(INT_Point{110, 110}, owner, nullptr));  // the second one did not exist
    const INT_Rect touching = {305, 305, 320, 320}, away = {200, 200, 210, 210};
    EXPECT_TRUE(row->rectTest(&touching, owner, nullptr));
    EXPECT_FALSE(row->rectTest(&away, owner, nullptr));
    curve->samples = nullptr;
    curve->sampleCount = 0;
    row->freeSamples(samples, count, size);  // the sanitizer finds a copy left behind
}

TEST_F(TextObjTest, BaselinesAndLinkRectangles) {
    GObjRef a = Caption(Text("<T1xa>"), 10, 10), b = Caption(Text("<T1xb>"), 200, 37);
    double ya = 0, yb = 0;
    ASSERT_TRUE(TextObj_GetBaselinePair(a, b, &ya, &yb));
    INT_Point inset{};
    Label_GetDefaultOffset(a, &inset);
    EXPECT_EQ(yb - ya, 27);
    EXPECT_EQ(ya, 10 + inset.y + TextObj_Data(a)->text->m.pixelEffectiveAscent);
    // A link slot holding a node of the text: its box, moved to the text's origin.
    MFS_NodeStruct* row = Text("<H<T2xab><T3xcde>>");
    GObjRef c = Caption(row, 50, 60);
    ASSERT_TRUE(GObjList_New(8, 8, &TextObj_Data(c)->links));
    std::memset(GObjList_Items(TextObj_Data(c)->links), 0, 8 * sizeof(GObjRef));
    MFS_NodeStruct* second = row->s.firstChild->s.nextSibling;
    GObjList_Items(TextObj_Data(c)->links)[7] = reinterpret_cast<GObjRef>(second);
    INT_Rect r{};
    ASSERT_TRUE(TextObj_GetLinkRect(c, 7, &r));
    EXPECT_EQ(r.left, c->r.origin.x + second->p.originInParent.x);
    EXPECT_EQ(r.right - r.left, second->m.nativePixelWidth);
    EXPECT_EQ(r.bottom, c->r.origin.y + second->m.pixelDescent);
    EXPECT_FALSE(TextObj_GetLinkRect(c, 3, &r));  // an empty slot
    MFS_MarkDirty(second);
    EXPECT_FALSE(TextObj_GetLinkRect(c, 7, &r));  // not measured
    TextObj_ResetLinks(c);  // a free caption's slots are cleared
    EXPECT_EQ(GObjList_Items(TextObj_Data(c)->links)[7], nullptr);
}

}  // namespace

namespace {

// A record read without memory gives 100 and no tree, in either layout.
TEST_F(TextObjTest, RecordsReadWithoutMemoryGiveNoTree) {
    GObjRef caption = Caption(Text("<H<T3xabc><T2xde>>"));
    for (uint32_t format : {4u, 5u}) {
        const std::vector<uint8_t> bytes = WriteText(caption, Version(format)).bytes;
        TextCreationData data{};
        {
            testing_support::FailAllocations fail(0);
            EXPECT_EQ(ReadText(bytes, Version(format), &data), 100u) << format;
        }
        EXPECT_EQ(data.text, nullptr);
        // Writing without memory fails as well, and writes nothing.
        const ArchiveVersionInfo v = Version(format);
        std::vector<uint8_t> out(bytes.size(), 0xEE);
        CodecTransfer t;
        Codec_InitTransfer(&t, kCodecTransfer, 1, Codec_LiveSide(caption),
                           Codec_BufferSide(kCodecArchive, out.data(), static_cast<uint32_t>(out.size()), &v));
        {
            testing_support::FailAllocations fail(0);
            EXPECT_EQ(TextObj_TextRecord(&t, caption), 100u);
        }
        EXPECT_EQ(out, std::vector<uint8_t>(bytes.size(), 0xEE));
    }
}

}  // namespace

namespace {

// A parameter's value field is its link slot 7: the point is on it, or not.
TEST_F(TextObjTest, AParametersValueFieldIsHitThroughItsLinkSlot) {
    GObj_RegisterKind(kKindCalculation, testing_support::StandInKind(sizeof(TextObjData)));
    GObjRef parameter = testing_support::Bare(kKindCalculation, kConstraintFree, kGenusParameter);
    MFS_NodeStruct* row = Text("<H<T2xt=><T3x1.5>>");
    TextObjData* t = TextObj_Data(parameter);
    t->text = row;
    t->classStyle = TextObj_Data(Caption(Text("<T1xa>")))->classStyle;
    parameter->geomBounds = {100, 100, 100, 100};
    TextObj_MeasureTree(row, &t->classStyle);
    ASSERT_TRUE(GObjList_New(8, 8, &t->links));
    std::memset(GObjList_Items(t->links), 0, 8 * sizeof(GObjRef));
    GObjList_Items(t->links)[7] = reinterpret_cast<GObjRef>(row->s.firstChild->s.nextSibling);
    INT_Rect field{};
    ASSERT_TRUE(TextObj_GetLinkRect(parameter, 7, &field));
    int32_t part = 0;
    const INT_Point inside = {static_cast<INT_Coord>((field.top + field.bottom) / 2),
                              static_cast<INT_Coord>((field.left + field.right) / 2)};
    EXPECT_TRUE(TextObj_HitParamValue(parameter, inside, &part));
    EXPECT_EQ(part, 7);
    const INT_Point before = {inside.y, static_cast<INT_Coord>(field.left - 3)};
    EXPECT_FALSE(TextObj_HitParamValue(parameter, before, &part));
    parameter->d.genus = kGenusPlainMeasurement;  // not a parameter
    EXPECT_FALSE(TextObj_HitParamValue(parameter, inside, &part));
    GObjList_Dispose(&t->links);
    MFS_DisposeNode(t->text);
    t->text = nullptr;
}

}  // namespace
