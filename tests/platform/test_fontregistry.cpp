// The font registry: family ids, font-name records and the default text
// styles.
#include <string>
#include <vector>

#include <QFontDatabase>
#include <QStringList>
#include <gtest/gtest.h>

#include "engine/mfs/mfs_style.h"
#include "platform/fontregistry.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the family name as UTF-8, or an empty string for an id outside the registry.
std::string Name(int32_t id) {
    UniChar buffer[256];
    FontRegistry_FamilyNameFromPlatformFontID(id, buffer, 256);
    return testing_support::Utf8(buffer);
}

// Searches the ids from 1 upwards for an exact, case-sensitive match. Ids start at 1, so 0 is free
// to mean "not listed".
int16_t IdOf(const std::string& family) {
    for (int32_t id = 1; id <= FontRegistry_CountFamilies(); ++id)
        if (Name(id) == family) return static_cast<int16_t>(id);
    return 0;
}

// Builds the expected record by hand: two zero bytes, the name, then zeros up to size. "Arial"
// with size 8 gives 0 0 A r i a l 0. A size of 2 plus the name's length leaves no end byte, and a
// smaller one cuts the name.
Bytes Record(const std::string& name, size_t size) {
    Bytes record(size, 0);
    for (size_t i = 0; i < name.size() && 2 + i < size; ++i) record[2 + i] = static_cast<uint8_t>(name[i]);
    return record;
}

TEST(FontRegistry, ListsTheInstalledFamiliesAndTheSystemFont) {
    int32_t count = FontRegistry_CountFamilies();
    ASSERT_GT(count, 0);
    // The registry may list more than Qt reports, so the count is a lower bound.
    EXPECT_GE(count, static_cast<int32_t>(QFontDatabase::families().size()));
    for (const QString& family : QFontDatabase::families()) EXPECT_NE(IdOf(family.toStdString()), 0);

    int16_t systemId = FontRegistry_DefaultPlatformFontID();
    EXPECT_EQ(Name(systemId), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString());

    for (int32_t outside : {0, -1, count + 1}) {
        // Filled with 'x' so that the check below proves the call wrote an empty string, not that
        // the buffer began as one.
        UniChar buffer[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(FontRegistry_FamilyNameFromPlatformFontID(outside, buffer, 4), 0u) << outside;
        EXPECT_EQ(buffer[0], 0) << outside;
    }
}

TEST(FontRegistry, FamilyNamesAreCutToTheBuffer) {
    std::string full = Name(1);
    ASSERT_GT(full.size(), 2u);
    UniChar buffer[3] = {'x', 'x', 'x'};
    // Three units hold two characters and the closing 0, yet the full length is returned, so a
    // caller can tell that the name was cut.
    EXPECT_EQ(FontRegistry_FamilyNameFromPlatformFontID(1, buffer, 3), full.size());
    EXPECT_EQ(buffer[0], full[0]);
    EXPECT_EQ(buffer[1], full[1]);
    EXPECT_EQ(buffer[2], 0);
    // Without a buffer the call just measures the name.
    EXPECT_EQ(FontRegistry_FamilyNameFromPlatformFontID(1, nullptr, 0), full.size());
}

TEST(FontRegistry, KnowsTheDefaultStylesFamiliesThroughTheirStandIns) {
    const struct {
        const char* family;
        const char* face;
    } standIns[] = {{"Times New Roman", "Liberation Serif"}, {"Arial", "Liberation Sans"}};
    for (const auto& s : standIns) {
        if (!QFontDatabase::families().contains(QString::fromLatin1(s.face)) &&
            !QFontDatabase::families().contains(QString::fromLatin1(s.family)))
            GTEST_SKIP() << s.face << " is not installed";
        int16_t id = FontRegistry_PlatformFontIDFromName(s.family);
        // The id keeps the name that was asked for, not the name of the face standing in for it.
        EXPECT_EQ(Name(id), s.family);
        EXPECT_NE(id, FontRegistry_DefaultPlatformFontID()) << s.family;
    }
}

// Installed fonts differ between machines, so the expected ids are worked out at run time: the
// family itself if listed, then its substitute, then the system font. "Times" falls back to Times
// New Roman, "Chalkboard" to Chalkboard SE.
TEST(FontRegistry, NamesResolveExactlyThroughSubstitutionsOrToTheSystemFont) {
    int16_t systemId = FontRegistry_DefaultPlatformFontID();
    int16_t times = FontRegistry_PlatformFontIDFromName("Times New Roman");
    // Must outlive the table below, which keeps a pointer into it.
    const std::string first = Name(1);
    const struct {
        const char* name;
        int16_t expected;
    } cases[] = {
        {"No Such Family", systemId},
        {"", systemId},
        {"times new roman", IdOf("times new roman") ? IdOf("times new roman") : systemId},  // case matters
        {"Times", IdOf("Times") ? IdOf("Times") : times},
        {"Chalkboard", IdOf("Chalkboard") ? IdOf("Chalkboard") : IdOf("Chalkboard SE") ? IdOf("Chalkboard SE") : systemId},
        {first.c_str(), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(FontRegistry_PlatformFontIDFromName(c.name), c.expected) << c.name;
    EXPECT_EQ(FontRegistry_PlatformFontIDFromName(nullptr), systemId);
}

TEST(FontRegistry, PacksEveryFamilyAndReadsItBack) {
    for (int32_t id = 1; id <= FontRegistry_CountFamilies(); ++id) {
        std::string name = Name(id);
        QByteArray utf8 = QString::fromStdString(name).toUtf8();
        // A null buffer of size 0 asks for the size needed.
        size_t size = FontRegistry_PackFontNameRecord(nullptr, 0, id, 0);
        // Two leading bytes, the name and one 0 byte, rounded up to an even size. Five letters
        // need 8 bytes, and six need 9, which becomes 10.
        ASSERT_EQ(size, (static_cast<size_t>(utf8.size()) + 4) & ~size_t{1}) << name;
        Bytes record(size + 2, 0xEE);
        EXPECT_EQ(FontRegistry_PackFontNameRecord(record.data(), record.size(), id, 0), size);
        Bytes expected = Record(utf8.toStdString(), size);
        expected.push_back(0xEE);  // nothing past the record is touched
        expected.push_back(0xEE);
        EXPECT_EQ(record, expected) << name;

        int16_t out = 0;
        // The id comes back both as the result and through the pointer, and the two must agree.
        EXPECT_EQ(FontRegistry_UnpackFontNameRecord(&out, record.data(), size), id) << name;
        EXPECT_EQ(out, id);
    }
}

TEST(FontRegistry, RecordSizes) {
    int16_t arial = FontRegistry_PlatformFontIDFromName("Arial");
    if (Name(arial) != "Arial") GTEST_SKIP() << "Arial is not known";
    Bytes record(8, 0xEE);
    EXPECT_EQ(FontRegistry_PackFontNameRecord(record.data(), record.size(), arial, 0), 8u);
    EXPECT_EQ(record, (Bytes{0, 0, 'A', 'r', 'i', 'a', 'l', 0}));

    // An id without a family packs the empty name.
    Bytes empty(4, 0xEE);
    // Two leading bytes and the end byte make 3, rounded up to 4.
    EXPECT_EQ(FontRegistry_PackFontNameRecord(empty.data(), empty.size(), 0, 0), 4u);
    EXPECT_EQ(empty, (Bytes{0, 0, 0, 0}));

    // Too small a buffer is left alone.
    Bytes small(7, 0xEE);
    // One byte short: the needed size is still returned, so the caller can retry with a larger
    // buffer, and no partial record is written.
    EXPECT_EQ(FontRegistry_PackFontNameRecord(small.data(), small.size(), arial, 0), 8u);
    EXPECT_EQ(small, Bytes(7, 0xEE));
}

// The reader must stop at the given size even without a 0 byte. A name that fills the record
// exactly still resolves, while records too short to hold one fall back to the system font.
TEST(FontRegistry, BoundedRecordsEndAtTheirSize) {
    int16_t systemId = FontRegistry_DefaultPlatformFontID();
    std::string first = Name(1);
    Bytes unterminated = Record(first, 2 + first.size());  // no 0 byte
    const struct {
        const char* what;
        Bytes record;
        size_t size;
        int16_t expected;
    } cases[] = {
        {"unterminated, whole", unterminated, unterminated.size(), 1},
        {"cut inside the name", unterminated, unterminated.size() - 1, systemId},
        {"only the leading field", unterminated, 2, systemId},
        {"shorter than the leading field", unterminated, 1, systemId},
        {"empty", Bytes{}, 0, systemId},
    };
    for (const auto& c : cases) {
        // Passes a real null for the empty record, since data() of an empty vector need not be
        // null.
        const uint8_t* data = c.record.empty() ? nullptr : c.record.data();
        // Losing the last byte turns "Arial" into "Aria", for example. The case proves something
        // only if that shorter name does not resolve by itself.
        if (first.size() > 1 && c.size == unterminated.size() - 1 &&
            FontRegistry_PlatformFontIDFromName(first.substr(0, first.size() - 1).c_str()) != systemId)
            continue;  // the shortened name happens to be a family too
        EXPECT_EQ(FontRegistry_PlatformFontIDFromNameRecord(data, c.size), c.expected) << c.what;
    }
    int16_t out = 0;
    // A null record must not be read even when the size claims ten bytes, and the output is still
    // set.
    EXPECT_EQ(FontRegistry_UnpackFontNameRecord(&out, nullptr, 10), systemId);
    EXPECT_EQ(out, systemId);
}

TEST(FontRegistry, DefaultTextStyles) {
    const struct {
        int16_t weight, size;
        const char* family;
    } expected[] = {
        {2, 24, "Times New Roman"}, {1, 16, "Times New Roman"}, {1, 18, "Times New Roman"},
        {1, 16, "Arial"},           {1, 14, "Arial"},           {1, 14, "Arial"},
    };
    for (int k = 0; k < 6; ++k) {
        MFS_Style s;
        // Fills the style with a value not expected in any attribute, so one the call leaves
        // untouched shows up as a difference.
        MFS_Style_Fill(&s, 77);
        FontRegistry_DefaultTextStyle(k, &s);
        int16_t font = FontRegistry_PlatformFontIDFromName(expected[k].family);
        MFS_Style want = {{font, expected[k].size, expected[k].weight, 1, 1, 1, 1, 1, 1, 1, 0}};
        // Font id 1 does not stay as resolved: the expected style then takes Garamond if it is
        // listed, and keeps 1 otherwise.
        if (font == 1) want.attr[kMFSStyleFont] = IdOf("Garamond") ? IdOf("Garamond") : 1;
        EXPECT_TRUE(MFS_Style_Equal(&s, &want)) << k;
    }
    // Past the six styles: the plain style alone, its size unset.
    MFS_Style s;
    // The style is not filled beforehand, so the comparison relies on the call setting all the
    // attributes itself.
    FontRegistry_DefaultTextStyle(6, &s);
    int16_t plainFont = IdOf("Garamond") ? IdOf("Garamond") : 1;
    MFS_Style plain = {{plainFont, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0}};
    EXPECT_TRUE(MFS_Style_Equal(&s, &plain));
}

}  // namespace

namespace {

// The call is given no buffer length. The two letters placed beforehand show that it leaves the
// caller's text in place.
TEST(FontRegistry, TheCSSFamilyTextIsLeftAsItIs) {
    UniChar buffer[4] = {'x', 'y', 0, 0};
    OS_GetCSSFontFamilyString(buffer, FontRegistry_DefaultPlatformFontID());
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(buffer[1], 'y');
}

}  // namespace
