// Engine strings, caret templates, message formatting and kind names.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/kindname.h"
#include "engine/base/mem.h"
#include "engine/base/strres.h"
#include "engine/base/ustr.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;
using testing_support::U;
using testing_support::Utf8;

namespace {

// Neither a terminator nor a unit used in the test texts, so a unit that still holds it was not
// written.
constexpr UniChar kGuard = 0xBEEF;
// An overrun of up to eight units stays inside memory the vector owns, where GuardIntact finds it.
constexpr size_t kGuardUnits = 8;

// A buffer of `capacity` units with guard units after it, all pre-filled
// with the guard value, so a write past the capacity shows.
class GuardedBuffer {
public:
    // The guard units are there even for a capacity of 0, so data() then still points to real
    // storage and a stray write can be seen.
    explicit GuardedBuffer(size_t capacity) : capacity_(capacity), units_(capacity + kGuardUnits, kGuard) {}
    UniChar* data() { return units_.data(); }
    size_t capacity() const { return capacity_; }
    bool GuardIntact() const {
        for (size_t i = capacity_; i < units_.size(); ++i)
            if (units_[i] != kGuard) return false;
        return true;
    }
    // Unlike GuardIntact this also looks at the units within the capacity, for calls that must not
    // write at all.
    bool Untouched() const {
        for (UniChar u : units_)
            if (u != kGuard) return false;
        return true;
    }
    // The units before the first terminator within the capacity.
    std::u16string Text() const {
        // Stops at the capacity when there is no terminator, so an equal text does not prove
        // termination. TerminatedWithinCapacity checks that separately.
        std::u16string s;
        for (size_t i = 0; i < capacity_ && units_[i]; ++i) s.push_back(units_[i]);
        return s;
    }
    bool TerminatedWithinCapacity() const {
        for (size_t i = 0; i < capacity_; ++i)
            if (!units_[i]) return true;
        return false;
    }
    // Ignores terminators, which suits output that has none. The count may reach into the guard
    // units but not beyond them.
    std::u16string Prefix(size_t n) const { return std::u16string(units_.data(), n); }

private:
    size_t capacity_;
    std::vector<UniChar> units_;
};

std::u16string Ellipsis() { return u"\u2026"; }

// ---- Finding ------------------------------------------------------------------

TEST(UStr, FindSubstring) {
    // An empty needle is found at 0, even in an empty haystack. Finding "ab" in "aab" at 1 needs
    // the search to start again one unit further on after the partial match at 0.
    struct Case {
        const char16_t* haystack;
        const char16_t* needle;
        int expected;  // -1: null
    } cases[] = {
        {u"abcabc", u"", 0},      {u"", u"", 0},          {u"abcabc", u"cab", 2},
        {u"abcabc", u"abc", 0},   {u"ab", u"abc", -1},    {u"abcab", u"abd", -1},
        {u"aab", u"ab", 1},       {u"", u"a", -1},        {u"xyz", u"z", 2},
    };
    for (const Case& c : cases) {
        const UniChar* found = UStr_FindSubstring(c.haystack, c.needle);
        int at = found ? static_cast<int>(found - c.haystack) : -1;
        EXPECT_EQ(at, c.expected) << Utf8(c.haystack) << " / " << Utf8(c.needle);
    }
}

TEST(UStr, FindCharAndFindCharN) {
    // The terminator in the middle separates the two calls: UStr_FindChar stops there and does not
    // find the terminator itself, while UStr_FindCharN goes by the count alone and finds "c" at 3.
    const UniChar buffer[] = {u'a', u'b', 0, u'c', u'b'};
    EXPECT_EQ(UStr_FindChar(buffer, u'b'), buffer + 1);
    EXPECT_EQ(UStr_FindChar(buffer, u'c'), nullptr);  // after the terminator
    EXPECT_EQ(UStr_FindChar(buffer, 0), nullptr);
    EXPECT_EQ(UStr_FindCharN(buffer, u'c', 5), buffer + 3);  // terminators included
    EXPECT_EQ(UStr_FindCharN(buffer, 0, 5), buffer + 2);
    EXPECT_EQ(UStr_FindCharN(buffer, u'c', 3), nullptr);
    EXPECT_EQ(UStr_FindCharN(buffer, u'a', 0), nullptr);
}

// ---- Copying ------------------------------------------------------------------

TEST(UStr, CopyNStopsAfterTerminatorOrAtN) {
    // The terminator counts as a written unit: "abc" with room for 10 writes 4 units, but with n =
    // 3 it writes 3 and the copy is left unterminated.
    struct Case {
        const char16_t* src;
        size_t n;
        size_t written;
    } cases[] = {{u"abc", 10, 4}, {u"abc", 4, 4}, {u"abc", 3, 3}, {u"abc", 1, 1}, {u"abc", 0, 0}, {u"", 5, 1}};
    for (const Case& c : cases) {
        GuardedBuffer b(8);
        UniChar* end = UStr_CopyN(b.data(), c.src, c.n);
        EXPECT_EQ(static_cast<size_t>(end - b.data()), c.written) << Utf8(c.src) << " n=" << c.n;
        // The terminator is made part of the expected text, so the comparison covers it whenever
        // it was copied.
        std::u16string src(c.src);
        src.push_back(0);
        EXPECT_EQ(b.Prefix(c.written), src.substr(0, c.written));
        EXPECT_EQ(b.data()[c.written], kGuard);  // nothing past the last unit
    }
}

TEST(UStr, CopyNTerminatedAndCopyLimitedTruncate) {
    // Here n is the whole capacity, terminator included, so 4 units hold at most three characters:
    // "abc" fits and "abcd" is cut to "abc". With n = 1 only the terminator is written.
    struct Case {
        const char16_t* src;
        size_t n;
        const char16_t* expected;
    } cases[] = {{u"abcdef", 4, u"abc"}, {u"ab", 4, u"ab"}, {u"abc", 4, u"abc"}, {u"abcd", 4, u"abc"},
                 {u"abc", 1, u""}};
    for (const Case& c : cases) {
        GuardedBuffer a(c.n);
        UStr_CopyNTerminated(a.data(), c.src, c.n);
        EXPECT_EQ(a.Text(), c.expected) << "CopyNTerminated " << Utf8(c.src) << " n=" << c.n;
        EXPECT_TRUE(a.TerminatedWithinCapacity());
        EXPECT_TRUE(a.GuardIntact());

        GuardedBuffer b(c.n);
        UniChar* end = UStr_CopyLimited(b.data(), c.src, c.n);
        EXPECT_EQ(b.Text(), c.expected) << "CopyLimited " << Utf8(c.src) << " n=" << c.n;
        // UStr_CopyLimited answers the address of the terminator, not the unit after it, so more
        // text can be appended from there.
        EXPECT_EQ(end, b.data() + std::u16string(c.expected).size());
        EXPECT_EQ(*end, 0);
        EXPECT_TRUE(b.GuardIntact());
    }
}

TEST(UStr, ZeroCapacityWritesNothing) {
    // A capacity of 0 has no room even for a terminator, so these calls must not write one. The
    // buffer pointer is real, which sets this apart from the measuring calls that pass null.
    GuardedBuffer b(0);
    UStr_CopyNTerminated(b.data(), u"abc", 0);
    EXPECT_EQ(UStr_CopyLimited(b.data(), u"abc", 0), b.data());
    UStr_CopyFromCString(b.data(), "abc", 0);
    // Answers the length of the source even though nothing was copied.
    EXPECT_EQ(UStr_FromCString(b.data(), "abc", 0), 3u);
    UStr_ConcatLimited(b.data(), u"abc", 0);
    UStr_ConcatCString(b.data(), "abc", 0);
    EXPECT_EQ(UStr_Append(b.data(), 0, u"abc", 0), 0u);
    EXPECT_EQ(UStr_FromInt(b.data(), 12, 0, 1), 0u);
    EXPECT_EQ(UStr_FormatCaretMessage(u"a^Ab", b.data(), nullptr, 0, 0), 0u);
    EXPECT_TRUE(b.Untouched());
}

TEST(UStr, FromCStringWidensAndTruncates) {
    struct Case {
        const char* src;
        size_t n;
        const char16_t* expected;
    } cases[] = {{"abc", 8, u"abc"}, {"abc", 4, u"abc"}, {"abcd", 4, u"abc"}, {"abc", 1, u""},
                 {"\x7f~", 8, u"\x7f~"}};
    for (const Case& c : cases) {
        GuardedBuffer a(c.n);
        // The answer is the length of the source, not of the copy, so a caller can tell that text
        // was cut: "abcd" with n = 4 answers 4 but leaves "abc".
        EXPECT_EQ(UStr_FromCString(a.data(), c.src, c.n), std::strlen(c.src));
        EXPECT_EQ(a.Text(), c.expected);
        EXPECT_TRUE(a.GuardIntact());

        GuardedBuffer b(c.n);
        UStr_CopyFromCString(b.data(), c.src, c.n);
        EXPECT_EQ(b.Text(), c.expected);
        EXPECT_TRUE(b.TerminatedWithinCapacity());
        EXPECT_TRUE(b.GuardIntact());
    }
}

TEST(UStr, CopyAndConcatUnbounded) {
    UniChar buffer[16];
    // These two calls take no capacity, so the caller must provide the room. Here five of the 16
    // units are used, terminator included.
    UStr_Copy(buffer, u"ab");
    UStr_Concat(buffer, u"cd");
    UStr_Concat(buffer, u"");
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    EXPECT_EQ(UStr_Length(buffer), 4u);
    EXPECT_EQ(UStr_Length(u""), 0u);
}

TEST(UStr, ConcatLimitedTruncatesAndTerminates) {
    // n is the capacity of the whole buffer, not the number of units to add. With n = 5, "ab" and
    // "cdef" give "abcd": one unit is kept for the terminator and two are taken already, which
    // leaves room for two.
    struct Case {
        const char16_t* initial;
        const char16_t* src;
        size_t n;
        const char16_t* expected;
    } cases[] = {
        {u"ab", u"cd", 8, u"abcd"}, {u"ab", u"cdef", 5, u"abcd"}, {u"abcd", u"e", 5, u"abcd"},
        {u"", u"xyz", 3, u"xy"},    {u"a", u"", 2, u"a"},         {u"ab", u"c", 1, u""},
    };
    for (const Case& c : cases) {
        GuardedBuffer a(c.n);
        // The first text is cut to n as well, so in the last case, with n = 1, the buffer is
        // already empty and full before the call.
        UStr_CopyLimited(a.data(), c.initial, c.n);
        UStr_ConcatLimited(a.data(), c.src, c.n);
        EXPECT_EQ(a.Text(), c.expected) << Utf8(c.initial) << "+" << Utf8(c.src) << " n=" << c.n;
        EXPECT_TRUE(a.TerminatedWithinCapacity());
        EXPECT_TRUE(a.GuardIntact());

        GuardedBuffer b(c.n);
        UStr_CopyLimited(b.data(), c.initial, c.n);
        // The texts are ASCII, so their UTF-8 bytes map one to one to units and both forms must
        // give the same result.
        std::string bytes = Utf8(c.src);
        UStr_ConcatCString(b.data(), bytes.c_str(), c.n);
        EXPECT_EQ(b.Text(), c.expected);
        EXPECT_TRUE(b.GuardIntact());
    }
    // A buffer with no terminator within n is terminated at its last unit.
    UniChar full[4] = {u'a', u'b', u'c', u'd'};
    UStr_ConcatLimited(full, u"x", 4);
    EXPECT_EQ(std::u16string(full), u"abc");
}

TEST(UStr, Append) {
    // A count of 0 means the whole source. The answer is the number of units added, without the
    // terminator: "ab" in a capacity of 5 has 5 - 1 - 2 = 2 units left, so "cde" adds "cd" and
    // answers 2.
    struct Case {
        const char16_t* initial;
        size_t cap;
        const char16_t* src;
        size_t count;
        size_t appended;
        const char16_t* expected;
    } cases[] = {
        {u"ab", 8, u"cde", 0, 3, u"abcde"},  {u"ab", 8, u"cde", 2, 2, u"abcd"},
        {u"ab", 5, u"cde", 0, 2, u"abcd"},   {u"abcd", 5, u"e", 0, 0, u"abcd"},  // already cap-1 units
        {u"", 1, u"a", 0, 0, u""},           {u"", 2, u"ab", 0, 1, u"a"},
        {u"a", 8, u"bc", 5, 2, u"abc"},      // count beyond src stops at its end
    };
    for (const Case& c : cases) {
        GuardedBuffer b(c.cap);
        UStr_CopyLimited(b.data(), c.initial, c.cap);
        EXPECT_EQ(UStr_Append(b.data(), c.cap, c.src, c.count), c.appended)
            << Utf8(c.initial) << "+" << Utf8(c.src) << " cap=" << c.cap;
        EXPECT_EQ(b.Text(), c.expected);
        EXPECT_TRUE(b.GuardIntact());
    }
}

TEST(UStr, DuplicateAllocatesAndFailsCleanly) {
    UniChar* copy = UStr_Duplicate(u"abc");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"abc");
    // The copy belongs to the caller and is released with Mem_Free.
    Mem_Free(copy);
    EXPECT_EQ(UStr_Duplicate(nullptr), nullptr);
    // Allocations fail from here to the end of the test, so nothing that has to allocate may
    // follow.
    FailAllocations fail(0);
    EXPECT_EQ(UStr_Duplicate(u"abc"), nullptr);
}

// ---- Numbers ------------------------------------------------------------------

TEST(UStr, FromInt) {
    // The result counts the terminator when one is asked for, so -42 answers 4 with it. INT_MIN
    // has no positive counterpart in 32 bits, so its digits cannot come from simply negating it;
    // its 11 characters and the terminator make 12.
    struct Case {
        int32_t value;
        size_t n;
        Bool terminate;
        size_t result;
        const char16_t* text;  // the units written, terminator excluded
    } cases[] = {
        {0, 8, 1, 2, u"0"},           {-42, 8, 1, 4, u"-42"},
        {12345, 8, 0, 5, u"12345"},   {12345, 3, 0, 3, u"123"},
        {12345, 5, 1, 5, u"1234"},    // the terminator replaces the last unit
        {12345, 3, 1, 3, u"12"},      {INT_MIN, 16, 1, 12, u"-2147483648"},
        {INT_MAX, 16, 0, 10, u"2147483647"},
    };
    for (const Case& c : cases) {
        GuardedBuffer b(c.n);
        EXPECT_EQ(UStr_FromInt(b.data(), c.value, c.n, c.terminate), c.result) << c.value << " n=" << c.n;
        std::u16string text(c.text);
        EXPECT_EQ(b.Prefix(text.size()), text);
        // Without a terminator the unit after the digits is of no interest here, and when the
        // digits fill the buffer it is a guard unit.
        if (c.terminate) {
            EXPECT_EQ(b.data()[text.size()], 0);
        }
        EXPECT_TRUE(b.GuardIntact());
    }
    // With no buffer: the length, plus 1 when asked to terminate.
    EXPECT_EQ(UStr_FromInt(nullptr, -42, 0, 0), 3u);
    EXPECT_EQ(UStr_FromInt(nullptr, -42, 0, 1), 4u);
    EXPECT_EQ(UStr_FromInt(nullptr, 0, 0, 1), 2u);
    EXPECT_EQ(UStr_FromInt(nullptr, INT_MIN, 0, 0), 11u);
}

TEST(UStr, ParseDigits) {
    // At most the smaller of count and limit is read, and reading ends at the first unit that is
    // no digit. "12345" with count 3 gives 123, "12a4" gives 12, and a limit of 0 gives 0. Nine
    // digits fit in 32 bits, so only a larger limit can reach the saturation.
    struct Case {
        const char16_t* digits;
        size_t count;
        size_t limit;
        int32_t value;
    } cases[] = {
        {u"123", 3, 9, 123},         {u"12345", 3, 9, 123},      {u"0042", 4, 9, 42},
        {u"1234567890", 10, 9, 123456789},                       // the limit caps the digits read
        {u"12a4", 4, 9, 12},         {u"", 0, 9, 0},             {u"7", 1, 0, 0},
        {u"99999999999", 11, 11, INT32_MAX},                     // saturates beyond 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(UStr_ParseDigits(c.digits, c.count, c.limit), c.value) << Utf8(c.digits);
}

// ---- Conversion ---------------------------------------------------------------

TEST(UStr, ToASCII) {
    // With no output pointer the call only tells whether the text is ASCII; 0x80 is the first unit
    // refused.
    EXPECT_TRUE(UStr_ToASCII(nullptr, u"abc", 0));
    EXPECT_FALSE(UStr_ToASCII(nullptr, u"ab\u00e9", 0));
    EXPECT_FALSE(UStr_ToASCII(nullptr, u"\u0080", 0));

    // An output pointer that holds null asks for an allocated string, which the caller releases
    // with Mem_Free.
    char* allocated = nullptr;
    ASSERT_TRUE(UStr_ToASCII(&allocated, u"hello", 0));
    ASSERT_NE(allocated, nullptr);
    EXPECT_STREQ(allocated, "hello");
    Mem_Free(allocated);

    // With a buffer given, n is its capacity including the terminator, and cutting is not a
    // failure: "hello" with n = 3 gives "he" and still succeeds.
    struct Case {
        const char16_t* s;
        size_t n;
        Bool ok;
        const char* expected;
    } cases[] = {{u"hello", 8, 1, "hello"}, {u"hello", 3, 1, "he"}, {u"hello", 1, 1, ""},
                 {u"h\u00e9llo", 8, 0, "untouched"}};
    for (const Case& c : cases) {
        char buffer[16];
        // The marker text shows whether a refused string wrote anything. The accented letter comes
        // second, so copying while checking would already have replaced the first byte.
        std::strcpy(buffer, "untouched");
        char* p = buffer;
        EXPECT_EQ(UStr_ToASCII(&p, c.s, c.n), c.ok) << Utf8(c.s);
        EXPECT_STREQ(buffer, c.expected);
    }

    char* none = nullptr;
    {
        // The scope confines the failure to this one call. It must answer false and leave the
        // pointer null, so the caller has nothing to release.
        FailAllocations fail(0);
        EXPECT_FALSE(UStr_ToASCII(&none, u"abc", 0));
    }
    EXPECT_EQ(none, nullptr);
}

// ---- Comparing and character classes -------------------------------------------

TEST(UStr, Comparisons) {
    // Selects the function under test, so one table can cover the seven forms. The results are
    // compared with exactly -1, 0 and 1, not just by sign.
    enum Which { kPlain, kN, kNoCase, kNoCaseN, kC, kCNoCase, kCNoCaseN };
    struct Case {
        Which which;
        const char16_t* a;
        const char16_t* b;  // as a byte string for the C forms (ASCII only)
        // Read by the N forms only; the other rows leave it 0. For kN a count of 0 makes any two
        // strings equal, as "a" and "b" show.
        size_t n;
        int expected;
    } cases[] = {
        {kPlain, u"abc", u"abc", 0, 0},     {kPlain, u"abc", u"abd", 0, -1},   {kPlain, u"abd", u"abc", 0, 1},
        {kPlain, u"ab", u"abc", 0, -1},     {kPlain, u"abc", u"ab", 0, 1},     {kPlain, u"", u"", 0, 0},
        {kPlain, u"a", u"A", 0, 1},         {kPlain, u"\u8000", u"a", 0, 1},   // unsigned units
        {kN, u"abcx", u"abcy", 3, 0},       {kN, u"abcx", u"abcy", 4, -1},     {kN, u"a", u"b", 0, 0},
        {kNoCase, u"HeLLo", u"hello", 0, 0}, {kNoCase, u"abc", u"ABD", 0, -1},
        {kNoCase, u"\u00c9", u"\u00e9", 0, -1},                                 // no folding above 127
        {kNoCase, u"[", u"a", 0, -1},       // '[' stays below 'a' after folding 'A'..'Z' only
        {kNoCaseN, u"ABCx", u"abcy", 3, 0}, {kNoCaseN, u"ABCx", u"abcy", 4, -1},
        {kC, u"abc", u"abc", 0, 0},         {kC, u"abc", u"abd", 0, -1},       {kC, u"abcd", u"abc", 0, 1},
        {kC, u"\u00e9", u"z", 0, 1},        {kCNoCase, u"ABC", u"abc", 0, 0},  {kCNoCase, u"ABD", u"abc", 0, 1},
        {kCNoCaseN, u"ABCx", u"abcy", 3, 0}, {kCNoCaseN, u"ABCx", u"abcy", 4, -1},
    };
    for (const Case& c : cases) {
        // Converted for every row but used only by the forms that take a C string.
        std::string bytes = Utf8(c.b);
        int got = 0;
        switch (c.which) {
        case kPlain: got = UStr_Compare(c.a, c.b); break;
        case kN: got = UStr_CompareN(c.a, c.b, c.n); break;
        // Folding goes to lower case, which decides where the characters between the two alphabets
        // rank: "[" is 0x5B, below "a" at 0x61, but it would rank above "A" at 0x41.
        case kNoCase: got = UStr_CompareNoCase(c.a, c.b); break;
        case kNoCaseN: got = UStr_CompareNoCaseN(c.a, c.b, c.n); break;
        case kC: got = UStr_CompareCString(c.a, bytes.c_str()); break;
        case kCNoCase: got = UStr_CompareCStringNoCase(c.a, bytes.c_str()); break;
        case kCNoCaseN: got = UStr_CompareCStringNoCaseN(c.a, bytes.c_str(), c.n); break;
        }
        EXPECT_EQ(got, c.expected) << "form " << c.which << ": " << Utf8(c.a) << " vs " << Utf8(c.b);
    }
    // Bytes compare unsigned: a byte of 0xE9 is above 'z'.
    EXPECT_EQ(UStr_CompareCString(u"z", "\xe9"), -1);
}

TEST(UStr, CharacterClassesAreASCIIOnly) {
    // "@" and "[" are the neighbours of "A" and "Z" and would show a range that is one too wide.
    // 0x00A0 and 0x0085 are white space in Unicode but not here, and accented letters are neither
    // alphabetic nor changed in case.
    struct Case {
        UniChar unit;
        UniChar lower;
        UniChar upper;
        Bool space;
        Bool alpha;
    } cases[] = {
        {u'A', u'a', u'A', 0, 1},  {u'z', u'z', u'Z', 0, 1},   {u'5', u'5', u'5', 0, 0},
        {u' ', u' ', u' ', 1, 0},  {u'\t', u'\t', u'\t', 1, 0}, {u'\r', u'\r', u'\r', 1, 0},
        {u'\v', u'\v', u'\v', 1, 0}, {u'@', u'@', u'@', 0, 0},  {u'[', u'[', u'[', 0, 0},
        {0x00C9, 0x00C9, 0x00C9, 0, 0}, {0x00E9, 0x00E9, 0x00E9, 0, 0}, {0x00A0, 0x00A0, 0x00A0, 0, 0},
        {0x0085, 0x0085, 0x0085, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UStr_ToLowerChar(c.unit), c.lower) << int(c.unit);
        EXPECT_EQ(UStr_ToUpperChar(c.unit), c.upper) << int(c.unit);
        EXPECT_EQ(UStr_IsSpaceChar(c.unit), c.space) << int(c.unit);
        EXPECT_EQ(UStr_IsAlphaChar(c.unit), c.alpha) << int(c.unit);
    }
}

// ---- Editing in place -----------------------------------------------------------

TEST(UStr, BlankCutAndTrim) {
    // Only spaces count as blank: a tab does not, although UStr_Trim removes tabs. An empty string
    // is blank.
    struct Blank {
        const char16_t* s;
        Bool blank;
    } blanks[] = {{u"", 1}, {u"   ", 1}, {u" a ", 0}, {u"\t", 0}, {u"\u00a0", 0}};
    for (const Blank& c : blanks) EXPECT_EQ(UStr_IsBlank(c.s), c.blank) << Utf8(c.s);

    struct Edit {
        const char16_t* s;
        Bool changed;
        const char16_t* expected;
    };
    // The cut is made at whichever line end comes first, so "ab" is left of "ab\ncd\r" although a
    // "\r" follows later. Without a line end the text stays and the answer is 0.
    Edit cuts[] = {{u"ab\rcd", 1, u"ab"}, {u"ab\ncd\r", 1, u"ab"}, {u"\n", 1, u""}, {u"abc", 0, u"abc"}};
    for (const Edit& c : cuts) {
        std::u16string s(c.s);
        // The call shortens the text by writing a terminator into it, but the std::u16string keeps
        // its old size. The result is therefore read back through c_str().
        EXPECT_EQ(UStr_CutAtLineEnd(s.data()), c.changed) << Utf8(c.s);
        EXPECT_EQ(std::u16string(s.c_str()), c.expected);
    }
    // The trimmed text has to start at the beginning of the same buffer, so removing leading space
    // means moving the rest down. The answer is 1 only if something was removed, and no-break
    // spaces are kept.
    Edit trims[] = {{u"  ab c \t", 1, u"ab c"}, {u"abc", 0, u"abc"}, {u"\r\n", 1, u""}, {u"", 0, u""},
                    {u"\u00a0a\u00a0", 0, u"\u00a0a\u00a0"}, {u" a", 1, u"a"}, {u"a\n", 1, u"a"}};
    for (const Edit& c : trims) {
        std::u16string s(c.s);
        EXPECT_EQ(UStr_Trim(s.data()), c.changed) << Utf8(c.s);
        EXPECT_EQ(std::u16string(s.c_str()), c.expected);
    }
}

// ---- Caret templates -------------------------------------------------------------

// The provider of the template tests: A "alpha", B "be", E empty, and V the
// digit of the variant it is asked for.
struct ProviderLog {
    size_t calls = 0;
    // The largest number of units requested in a call that had a destination. It stays 0 while the
    // expander only measures.
    size_t largestWrite = 0;
};

// Follows the contract the expander relies on: a call without a destination asks for the length,
// one with a destination copies at most maxUnits, and both answer the full length of the text.
// Variants count from 0, so "b" arrives as 1.
size_t TestProvider(UniChar letter, int32_t variant, void* refcon, size_t maxUnits, UniChar* destination) {
    auto* log = static_cast<ProviderLog*>(refcon);
    ++log->calls;
    std::u16string text;
    switch (letter) {
    case u'A': text = u"alpha"; break;
    case u'B': text = u"be"; break;
    case u'V': text = std::u16string(1, static_cast<char16_t>(u'0' + variant)); break;
    default: break;
    }
    if (destination) {
        // The expander has to measure first and must not request more units than the text has. It
        // may request fewer, which is how a text is cut.
        EXPECT_LE(maxUnits, text.size());
        for (size_t i = 0; i < maxUnits && i < text.size(); ++i) destination[i] = text[i];
        if (maxUnits > log->largestWrite) log->largestWrite = maxUnits;
    } else {
        EXPECT_EQ(maxUnits, 0u);
    }
    return text.size();
}

TEST(UStrCaret, ExpandTemplate) {
    // The expected lengths below count the ellipsis as one unit.
    ASSERT_EQ(UStr_Length(std::u16string(u"\u2026").c_str()), 1u);
    UniChar probe[4];
    // The cases expect this string as the mark for dropped text, so a different string table stops
    // the test here with a clear message and not in every row.
    StrRes_GetUTF16(3, 31, probe, 4);
    ASSERT_EQ(std::u16string(probe), Ellipsis()) << "string list 3 entry 31 must be the ellipsis";

    // With wholeRoom set, text fills the buffer and the last unit becomes the ellipsis if anything
    // was dropped. Without it, a placeholder is inserted whole or not at all: "Hi ^A!" needs 3 + 5
    // + 1 = 9 units, so a capacity of 7 gets the ellipsis instead, needing 5, and a capacity of 4
    // gets nothing in its place.
    struct Case {
        const char16_t* tmpl;
        Bool wholeRoom;
        size_t capacity;
        const char16_t* expected;
    } cases[] = {
        {u"Hi ^A!", 1, 100, u"Hi alpha!"},
        {u"Hi ^A!", 0, 9, u"Hi alpha!"},      // exactly enough room
        {u"Hi ^A!", 0, 7, u"Hi \u2026!"},     // the ellipsis in the placeholder's place
        {u"Hi ^A!", 1, 7, u"Hi alp\u2026"},   // cut, last unit overwritten by the ellipsis
        {u"Hi ^A!", 0, 4, u"Hi !"},           // no room even for the ellipsis
        {u"Hello world", 1, 5, u"Hell\u2026"},
        {u"Hello world", 0, 11, u"Hello world"},
        {u"^A^B", 0, 6, u"\u2026be"},
        {u"^V|b.", 1, 10, u"1."},             // variant b
        {u"^V|c", 1, 10, u"2"},
        {u"^V|A", 1, 10, u"0"},               // units below "a" count as "a"
        {u"^V|", 1, 10, u"0|"},               // too short for a variant
        {u"^Vx", 1, 10, u"0x"},
        {u"ab^", 1, 10, u"ab^"},              // a final "^" is literal text
        {u"ab^E", 1, 2, u"ab"},               // full, but nothing was dropped
        {u"ab^Ecd", 1, 2, u"a\u2026"},        // full, and "cd" was dropped
        {u"^E^E", 0, 1, u""},
    };
    for (const Case& c : cases) {
        std::u16string t(c.tmpl);
        std::u16string expected(c.expected);
        GuardedBuffer b(c.capacity);
        ProviderLog log;
        size_t n = UStr_ExpandCaretTemplate(t.data(), t.size(), c.wholeRoom, c.capacity, b.data(), TestProvider, &log);
        // The answer is the number of units written, with no terminator, so the text is compared
        // by length.
        EXPECT_EQ(n, expected.size()) << Utf8(c.tmpl) << " cap=" << c.capacity << " whole=" << int(c.wholeRoom);
        EXPECT_EQ(b.Prefix(n), expected) << Utf8(c.tmpl) << " cap=" << c.capacity;
        // When the buffer is full this looks at the first guard unit, otherwise at the unit right
        // after the text.
        EXPECT_EQ(b.data()[n < c.capacity ? n : c.capacity], kGuard);  // not terminated, nothing beyond
        EXPECT_TRUE(b.GuardIntact());
    }
}

TEST(UStrCaret, MeasuringGivesTheFullLength) {
    // The length is that of the full expansion: "^A^B^E" gives 5 + 2 + 0 = 7. Only the given units
    // of the template count, so " tail" is left out of the fourth case and 3 + 5 + 1 = 9 remain.
    struct Case {
        const char16_t* tmpl;
        size_t length;  // units of the template to expand
        size_t expected;
    } cases[] = {{u"Hi ^A!", 6, 9}, {u"^A^B^E", 6, 7}, {u"^V|b and ^A", 11, 11}, {u"Hi ^A! tail", 6, 9},
                 {u"", 0, 0}};
    for (const Case& c : cases) {
        ProviderLog log;
        EXPECT_EQ(UStr_ExpandCaretTemplate(c.tmpl, c.length, 1, 0, nullptr, TestProvider, &log), c.expected)
            << Utf8(c.tmpl);
        GuardedBuffer b(0);
        // A capacity of 0 or a null destination each suffices to measure, and the wholeRoom flag
        // then makes no difference.
        EXPECT_EQ(UStr_ExpandCaretTemplate(c.tmpl, c.length, 0, 0, b.data(), TestProvider, &log), c.expected);
        EXPECT_EQ(UStr_ExpandCaretTemplate(c.tmpl, c.length, 0, 50, nullptr, TestProvider, &log), c.expected);
        EXPECT_TRUE(b.Untouched());
        EXPECT_EQ(log.largestWrite, 0u);
    }
}

// ---- Messages ---------------------------------------------------------------------

std::u16string Format(const char16_t* tmpl, const std::vector<MsgArg>& args, size_t capacity = 256) {
    // Capacity must be at least 1, since the terminator is checked on every call. The guard check
    // here covers all the tests that format through this helper.
    GuardedBuffer b(capacity);
    size_t n = UStr_FormatCaretMessage(tmpl, b.data(), args.data(), static_cast<uint32_t>(args.size()), capacity);
    EXPECT_TRUE(b.GuardIntact()) << Utf8(tmpl);
    EXPECT_EQ(b.data()[n], 0) << Utf8(tmpl);
    return b.Text();
}

TEST(UStrCaret, FormatMessageArguments) {
    // The letter gives the position of the argument, so "^B^A" with 1 and 2 yields "21". A letter
    // without an argument, or an argument of unknown type, shows as "<?>", while an empty text or
    // a null C string inserts nothing.
    struct Case {
        const char16_t* tmpl;
        std::vector<MsgArg> args;
        const char16_t* expected;
    } cases[] = {
        {u"Undo ^A^B ^C", {MsgArg_UString(u"Construct"), MsgArg_UString(u""), MsgArg_UString(u"Point")},
         u"Undo Construct Point"},
        {u"Tool #^A", {MsgArg_Integer(-42)}, u"Tool #-42"},
        {u"^A", {MsgArg_Integer(INT_MIN)}, u"-2147483648"},
        {u"^A and ^B", {MsgArg_CString("abc"), MsgArg_UString(u"d\u00e9f")}, u"abc and d\u00e9f"},
        {u"wait^A, ^B", {MsgArg_StringRes(3, 31), MsgArg_StringRes(3, 49)}, u"wait\u2026, |"},
        {u"^B^A", {MsgArg_Integer(1), MsgArg_Integer(2)}, u"21"},
        {u"^A ^C", {MsgArg_Integer(7), MsgArg_Integer(8)}, u"7 <?>"},     // no third argument
        {u"[^1]", {MsgArg_Integer(7)}, u"[<?>]"},                          // no argument below "A"
        {u"^A", {}, u"<?>"},
        {u"^A|b!", {MsgArg_UString(u"t")}, u"t!"},                          // the variant is taken off
        {u"^A|", {MsgArg_UString(u"t")}, u"t|"},                            // no unit after the separator
        {u"x^", {MsgArg_Integer(1)}, u"x^"},                                // a final "^" is literal
        {u"[^A]", {MsgArg_CString(nullptr)}, u"[]"},
        {u"[^A]", {MsgArg{99, {}}}, u"[<?>]"},                             // unknown type
        {u"plain", {MsgArg_Integer(1)}, u"plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.tmpl, c.args), c.expected) << Utf8(c.tmpl);
}

TEST(UStrCaret, FormatMessageInsertionRule) {
    // Inserted only when text + rest of the template is below the room left
    // (capacity - 1 - units written).
    struct Case {
        // In the last case the first text fits, as 3 + 4 = 7 is below 8. The second does not, as 3
        // + 2 = 5 is not below the 5 units left, but the third does with 3 + 0, so it is the
        // middle one that is missing.
        const char16_t* tmpl;
        const char16_t* arg;
        size_t capacity;
        const char16_t* expected;
    } cases[] = {
        {u"^A!", u"abcd", 7, u"abcd!"},  // 4 + 1 < 6
        {u"^A!", u"abcd", 6, u"!"},      // 4 + 1 is not below 5
        {u"ab^A", u"cd", 5, u"ab"},      // 2 + 0 is not below 2
        {u"ab^A", u"cd", 6, u"abcd"},
        {u"^A^A^A", u"xyz", 9, u"xyzxyz"},  // the room shrinks with each inserted text
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.tmpl, {MsgArg_UString(c.arg)}, c.capacity), c.expected)
            << Utf8(c.tmpl) << " cap=" << c.capacity;

    // An argument text is fetched into at most 256 units.
    std::u16string longText(400, u'x');
    // The 256 units include the terminator, so 255 of the 400 arrive, although the output has room
    // for more.
    EXPECT_EQ(Format(u"^A", {MsgArg_UString(longText.c_str())}, 1000), std::u16string(255, u'x'));
}

TEST(UStrCaret, FormatMessageNeverWritesPastCapacity) {
    const char16_t* templates[] = {u"Undo ^A^B ^C", u"A plain template longer than the buffer", u"^A^B^C^D"};
    // One argument fewer than the last template has letters, so the "<?>" text is put through the
    // same limits.
    std::vector<MsgArg> args = {MsgArg_UString(u"Construct"), MsgArg_Integer(12345), MsgArg_CString("Point")};
    for (const char16_t* t : templates) {
        std::u16string full = Format(t, args, 256);
        // Tries every capacity from a lone terminator to slightly more than the full text needs.
        // Format checks the guard units and the terminator each time; the text itself may be one
        // unit shorter than the capacity at most.
        for (size_t capacity = 1; capacity <= full.size() + 2; ++capacity) {
            std::u16string got = Format(t, args, capacity);
            EXPECT_LE(got.size(), capacity - 1) << Utf8(t) << " cap=" << capacity;
        }
    }
    // A template cut by the capacity keeps its first units.
    EXPECT_EQ(Format(u"Undo ^A^B ^C", args, 5), u"Undo");
    EXPECT_EQ(Format(u"A plain template", {}, 8), u"A plain");
}

// ---- Kind names ---------------------------------------------------------------------

std::u16string Entry(uint32_t list, uint32_t index) {
    // Reads the string list directly, so that the names can be compared with their source entry
    // and not with fixed words.
    UniChar text[512];
    StrRes_GetUTF16(list, index, text, 512);
    return text;
}

// Splits at "|" independently of the code under test. A number past the last field gives field 0,
// the same fallback the spans below expect.
std::u16string Field(const std::u16string& entry, size_t n) {
    // Starts with one empty field, so that field 0 exists even for an empty entry.
    std::vector<std::u16string> fields(1);
    for (char16_t u : entry) {
        if (u == u'|') fields.emplace_back();
        else fields.back().push_back(u);
    }
    return n < fields.size() ? fields[n] : fields[0];
}

// Spans are offsets into the text: in "Point|a point|point" the second field starts after five
// letters and a separator, at 6, and is 7 units long. A field number that is negative or too large
// falls back to the first field, but an empty field that exists, as in "A||c", is answered as
// empty.
TEST(KindName, FieldSpan) {
    struct Case {
        const char16_t* text;
        int32_t n;
        uint16_t start;
        uint16_t length;
    } cases[] = {
        {u"Point|a point|point", 0, 0, 5}, {u"Point|a point|point", 1, 6, 7}, {u"Point|a point|point", 2, 14, 5},
        {u"Point|a point|point", 4, 0, 5}, {u"Point|a point|point", -1, 0, 5}, {u"Derivatives|?|derivatives", 1, 12, 1},
        {u"A||c", 1, 2, 0},                {u"", 2, 0, 0},                     {u"Only", 1, 0, 4},
    };
    for (const Case& c : cases) {
        // Preset to values that no case expects, so a span left unwritten fails.
        KindNameSpan span{99, 99};
        KindName_FieldSpan(c.text, c.n, &span);
        EXPECT_EQ(span.start, c.start) << Utf8(c.text) << " n=" << c.n;
        EXPECT_EQ(span.length, c.length) << Utf8(c.text) << " n=" << c.n;
    }
}

TEST(KindName, GetBoundsAndTruncation) {
    // Numbers without a name, at both ends of the range, give an empty but terminated text.
    for (uint32_t genus : {0u, 91u, 1000u}) {
        GuardedBuffer b(8);
        KindName_Get(genus, 0, 0, b.data(), 8);
        EXPECT_EQ(b.Text(), u"") << genus;
        EXPECT_TRUE(b.TerminatedWithinCapacity());
    }
    GuardedBuffer none(0);
    KindName_Get(4, 0, 0, none.data(), 0);
    EXPECT_TRUE(none.Untouched());

    std::u16string point = Entry(0, 6);  // genus 4, singular
    if (point.empty()) GTEST_SKIP() << "string list 0 has no texts yet";
    // Form 4 is past the last field of the entry, so it has to give the first one.
    for (int32_t form : {0, 1, 2, 4}) {
        GuardedBuffer b(64);
        KindName_Get(4, 0, form, b.data(), 64);
        EXPECT_EQ(b.Text(), Field(point, static_cast<size_t>(form))) << "form " << form;
    }
    // Four units hold three characters and the terminator.
    GuardedBuffer small(4);
    KindName_Get(4, 0, 0, small.data(), 4);
    EXPECT_EQ(small.Text(), Field(point, 0).substr(0, 3));
    EXPECT_TRUE(small.GuardIntact());
}

TEST(UStrCaret, FormatMessageKindNoun) {
    // Genus 4 has its singular in entry 6 and its plural in entry 7; the second argument of
    // MsgArg_KindNoun chooses between them.
    std::u16string singular = Entry(0, 6);
    std::u16string plural = Entry(0, 7);
    if (singular.empty() || plural.empty()) GTEST_SKIP() << "string list 0 has no texts yet";
    // For a kind noun the variant picks the field: "b" takes field 1, and no variant takes field
    // 0. Genus 0 inserts an empty text, not the "<?>" of a missing argument.
    EXPECT_EQ(Format(u"Select ^A|b.", {MsgArg_KindNoun(4, 0)}), u"Select " + Field(singular, 1) + u".");
    EXPECT_EQ(Format(u"^A", {MsgArg_KindNoun(4, 1)}), Field(plural, 0));
    EXPECT_EQ(Format(u"[^A]", {MsgArg_KindNoun(0, 0)}), u"[]");
}

}  // namespace
