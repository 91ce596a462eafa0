// The kind-name table, its cache of recent lookups and string-list fields.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/kindname.h"
#include "engine/base/strres.h"
#include "tests/support/test_support.h"

using testing_support::Utf8;

namespace {

// Fills the buffers before each call, so any unit that still holds it was not written. None of the
// expected texts contains this unit.
constexpr UniChar kGuard = 0xBEEF;

// Looks a kind name up into a guarded buffer of `capacity` units and answers
// the text; a write past the capacity fails the test.
std::u16string Get(uint32_t genus, Bool plural, int32_t form, size_t capacity = 64) {
    // Four spare units follow the stated capacity, so a short overrun lands in allocated memory
    // and shows up as a changed guard.
    std::vector<UniChar> buffer(capacity + 4, kGuard);
    KindName_Get(genus, plural, form, buffer.data(), capacity);
    for (size_t i = capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kGuard) << "written past the capacity";
    // With no capacity there is not even a terminator to read up to, so the first unit itself is
    // handed back for the caller to compare with the guard.
    if (capacity == 0) return std::u16string(1, buffer[0]);
    return std::u16string(buffer.data());
}

// Builds the table before each test and resets it afterwards, so no test relies on the table an
// earlier one left.
class KindNameTest : public testing::Test {
protected:
    void SetUp() override { KindName_InitTable(); }
    void TearDown() override { KindName_ResetTable(); }
};

TEST_F(KindNameTest, FormsComeFromTheFieldsWithFieldZeroForMissingOnes) {
    struct Case {
        uint32_t genus;
        Bool plural;
        int32_t form;
        const char16_t* text;
    } cases[] = {
        {4, 0, 0, u"Point"},  {4, 0, 1, u"a point"},  {4, 0, 2, u"point"},
        {4, 0, 4, u"Point"},  {4, 0, 5, u"Point"},    {4, 0, 9, u"Point"},  // beyond the table: split on demand
        {4, 1, 0, u"Points"}, {4, 1, 1, u"?"},        {4, 1, 2, u"points"},
        {5, 0, 1, u"a path object"}, {1, 1, 2, u"objects"}, {4, 0, -1, u"Point"},
        {0, 0, 0, u""},       {91, 0, 0, u""},        {1000, 1, 1, u""},
    };
    // Twice, so the second round meets the cache wherever the rotation left
    // an entry.
    for (int round = 0; round < 2; ++round) {
        // Forms 4, 5, 9 and -1 name no field of their own and fall back to field 0, "Point". Genus
        // 0, 91 and 1000 give an empty text instead, whatever the form.
        for (const Case& c : cases) {
            EXPECT_EQ(Get(c.genus, c.plural, c.form), c.text)
                << "genus " << c.genus << " plural " << int(c.plural) << " form " << c.form << " round " << round;
        }
    }
}

TEST_F(KindNameTest, CacheRotatesOverTheThreeMostRecentLookups) {
    struct Lookup {
        uint32_t genus;
        Bool plural;
        int32_t form;
        const char16_t* text;
    } lookups[] = {
        {4, 0, 0, u"Point"}, {4, 0, 1, u"a point"}, {4, 1, 1, u"?"},
        {5, 0, 0, u"Path Object"}, {4, 0, 1, u"a point"}, {4, 1, 0, u"Points"},
    };
    // Orders that hit, miss and refill every slot.
    const int orders[][8] = {{0, 1, 2, 0, 1, 2, 3, 0}, {3, 4, 5, 3, 2, 1, 0, 5}, {0, 0, 1, 1, 2, 3, 4, 5}};
    // The orders run one after another on the same table, so the second starts with what the first
    // left in the slots. In the first, lookups 0, 1 and 2 are asked for twice before 3 needs a
    // fourth place. Lookups 1 and 4 have the same key, so their texts must agree whichever slot
    // answers.
    for (const auto& order : orders) {
        for (int k : order) {
            const Lookup& l = lookups[k];
            EXPECT_EQ(Get(l.genus, l.plural, l.form), l.text) << "lookup " << k;
        }
    }
}

TEST_F(KindNameTest, TruncatesOnTheFirstAndOnACachedLookup) {
    KindName_ResetTable();  // the first lookup also builds the table
    for (int round = 0; round < 2; ++round) {
        // The capacity counts the terminator: 4 units hold "Poi" and a zero, and 1 unit holds the
        // zero alone.
        EXPECT_EQ(Get(4, 0, 0, 4), u"Poi") << "round " << round;
        EXPECT_EQ(Get(4, 0, 0, 1), u"") << "round " << round;
    }
    // The whole text must still come back after the shortened lookups, so truncation may touch
    // only the caller's buffer and not what is kept for the next call.
    EXPECT_EQ(Get(4, 0, 0, 64), u"Point");
    EXPECT_EQ(Get(4, 0, 0, 0), std::u16string(1, kGuard));  // nothing written
}

TEST(StrResField, FieldsOfAnyEntryTruncatedLikeKindNames) {
    struct Case {
        uint32_t list;
        uint32_t index;
        int32_t n;
        size_t capacity;
        const char16_t* text;
    } cases[] = {
        {0, 6, 0, 64, u"Point"}, {0, 6, 1, 64, u"a point"}, {0, 6, 2, 64, u"point"},
        {0, 6, 3, 64, u"Point"},  // fewer separators than n: field 0
        {0, 7, 1, 64, u"?"},     {0, 8, 1, 5, u"a pa"},     {0, 6, 2, 1, u""},
        {99, 0, 0, 64, u""},     {0, 100000, 1, 64, u""},
    };
    // Entries 6 and 7 of list 0 hold the texts expected above for genus 4, singular and plural,
    // and entry 8 those for genus 5 singular. An unknown list or index gives an empty text.
    for (const Case& c : cases) {
        std::vector<UniChar> buffer(c.capacity + 4, kGuard);
        StrRes_GetField(c.list, c.index, c.n, buffer.data(), c.capacity);
        EXPECT_EQ(std::u16string(buffer.data()), c.text) << c.list << "/" << c.index << " field " << c.n;
        for (size_t i = c.capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kGuard);
    }
    UniChar untouched = kGuard;
    StrRes_GetField(0, 6, 0, &untouched, 0);
    EXPECT_EQ(untouched, kGuard);
}

TEST(KindNameSpan, FewerSeparatorsThanNGiveFieldZero) {
    struct Case {
        const char16_t* text;
        int32_t n;
        uint16_t start;
        uint16_t length;
    } cases[] = {{u"a|bc", 1, 2, 2}, {u"a|bc", 2, 0, 1}, {u"ab", 3, 0, 2}, {u"|x", 5, 0, 0}};
    for (const Case& c : cases) {
        // Starts from 99 so that a member the call leaves unset cannot pass for an expected 0.
        KindNameSpan span{99, 99};
        // In "a|bc" field 1 starts after the separator, at 2, with length 2. Field 2 does not
        // exist there, so the span is that of field 0: start 0, length 1.
        KindName_FieldSpan(c.text, c.n, &span);
        EXPECT_EQ(span.start, c.start) << Utf8(c.text) << " n=" << c.n;
        EXPECT_EQ(span.length, c.length) << Utf8(c.text) << " n=" << c.n;
    }
}

}  // namespace
