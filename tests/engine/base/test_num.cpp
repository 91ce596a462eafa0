/*
 * Checks how numbers become text. Num_FormatUTF16 makes the display form: a fraction of π where
 * the value is close to one, otherwise a decimal, or an exponent form when the buffer is too
 * narrow. Num_PiFraction is the recognition of such fractions on its own. Num_FormatGeneral and
 * Num_FormatInteger are compared with what snprintf prints and take no notice of the chosen
 * decimal separator. That separator is a global setting, so the tests that change it hold a guard.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/base/constants.h"
#include "engine/base/num.h"
#include "tests/support/test_support.h"

using testing_support::DecimalSeparatorGuard;
using testing_support::U;
using testing_support::Utf8;

namespace {

// The capacity includes the terminator, and the unit after it must stay "#". The text is turned
// into UTF-8 so that it can be compared with plain literals such as "π/2".
std::string Format(double value, int32_t precision, size_t capacity = 64) {
    std::u16string buffer(capacity + 1, u'#');
    Num_FormatUTF16(buffer.data(), capacity, &value, precision);
    EXPECT_EQ(buffer[capacity], u'#') << "wrote past the capacity";
    return Utf8(buffer.c_str());
}

struct FormatCase {
    double value;
    int32_t precision;
    const char* text;
};

TEST(NumFormat, DisplayTexts) {
    const FormatCase cases[] = {
        {tnq::kHalfPi, 2, "π/2"},
        {-tnq::kPi, 2, "-π"},
        {3 * tnq::kPi / 4, 0, "3π/4"},
        {2 * tnq::kPi / 3, 0, "2π/3"},
        {tnq::kTwoPi, 0, "2π"},
        {-tnq::kPi / 6, 0, "-π/6"},
        {2.5, 0, "2.5"},
        {5, 0, "5"},
        {5, 2, "5.00"},
        {0.005, 0, "0.005"},
        {0.005, 2, "0.005"},
        {0.0005, 0, "0.0005"},
        {0, 0, "0"},
        {0, 3, "0.000"},
        {-1.25, 1, "-1.25"},
        {1.23456, 0, "1.235"},
        {1.23456, 5, "1.23456"},
        {1.5, 12, "1.500"},   // beyond 9 the precision only keeps zeros
        {1.5, -3, "1.5"},
        {2.0000001, 9, "2.000000100"},
        {123456.5, 0, "123456.5"},
        {1e-7, 0, "0"},       // too small for five decimals
        {-1e-7, 2, "-0.00"},
    };
    // Precision 0 shows 1.23456 as "1.235" and drops trailing zeros, while 5 with precision 2
    // keeps them as "5.00". Precision does not cut digits that are there: -1.25 with precision 1
    // stays "-1.25". A value that rounds to zero keeps its sign, as in "-0.00".
    for (const auto& c : cases) EXPECT_EQ(Format(c.value, c.precision), c.text) << c.value;
}

TEST(NumFormat, WideValuesTakeTheGeneralForm) {
    // log10(|v| + 0.1) + 2 integer digits plus the decimals reach the capacity.
    const FormatCase cases[] = {
        {12345678.9, 0, "1.23e+07"},
        {1e10, 0, "1e+10"},       // the exponent's zero is no trailing zero
        {1e10, 2, "1.00e+10"},
        {-2.5e20, 1, "-2.5e+20"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.value, c.precision, 12), c.text) << c.value;
    // log10 of the value is about 7.09, so it counts as 9 integer digits, and three decimals make
    // 12. That reaches a capacity of 12 and gave the exponent form above, but 13 leaves room for
    // the fixed form.
    EXPECT_EQ(Format(12345678.9, 0, 13), "12345678.9");
    EXPECT_EQ(Format(1e300, 0, 400).size(), 301u);  // fixed form when the room is there
}

TEST(NumFormat, NonFiniteValues) {
    EXPECT_EQ(Format(std::numeric_limits<double>::infinity(), 2), "inf");
    EXPECT_EQ(Format(-std::numeric_limits<double>::infinity(), 2), "-inf");
    EXPECT_EQ(Format(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
}

TEST(NumFormat, DecimalSeparatorIsSubstituted) {
    DecimalSeparatorGuard guard;
    Num_SetDecimalSeparator(',');
    EXPECT_EQ(Format(2.5, 0), "2,5");
    // A text without decimals has no separator to replace. The last check shows that the exponent
    // form gets the comma as well.
    EXPECT_EQ(Format(5, 0), "5");
    EXPECT_EQ(Format(5, 2), "5,00");
    EXPECT_EQ(Format(1e10, 2, 12), "1,00e+10");
}

TEST(NumFormat, TruncatesToTheCapacity) {
    EXPECT_EQ(Format(2.5, 3, 4), "2.5");     // "2.500" cut to three units
    EXPECT_EQ(Format(tnq::kHalfPi, 0, 3), "π");   // no room for "/2"
    EXPECT_EQ(Format(-3 * tnq::kPi / 4, 0, 3), "-3");  // each part only when it fits
    EXPECT_EQ(Format(-3 * tnq::kPi / 4, 0, 4), "-3π");
    // One unit holds only the terminator.
    EXPECT_EQ(Format(5, 0, 1), "");
    double value = 1;
    Num_FormatUTF16(nullptr, 10, &value, 0);  // nothing to write into
}

struct PiCase {
    double value;
    Bool accepted;
    int32_t numerator, denominator;
    Bool negative;
};

TEST(NumPiFraction, Table) {
    const PiCase cases[] = {
        {tnq::kHalfPi, 1, 1, 2, 0},
        {tnq::kPi, 1, 1, 1, 0},
        {tnq::kPi / 12, 1, 1, 12, 0},
        {5 * tnq::kPi / 6, 1, 5, 6, 0},
        {-tnq::kPi / 4, 1, 1, 4, 1},
        {7 * tnq::kPi / 3, 1, 7, 3, 0},
        {tnq::kHalfPi + 0.0002, 1, 1, 2, 0},  // 0.00076 twelfths away
        {tnq::kHalfPi + 0.0003, 0, 0, 0, 0},  // 0.0011 twelfths away
        {3.0, 0, 0, 0, 0},                    // integers are no fractions
        {0.0001, 0, 0, 0, 0},                 // nearest twelfth 0
        {1e12 + 0.5, 0, 0, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0},
    };
    // The value is measured in twelfths of π and the fraction is reduced: 5π/6 is 10 twelfths and
    // comes back as 5 and 6. Offsets of 0.0002 and 0.0003 from π/2 lie on either side of the
    // tolerance, at about 0.00076 and 0.0011 twelfths.
    for (const auto& c : cases) {
        // No row expects these starting values, so an output that an accepted call forgets to set
        // fails the comparison.
        int32_t numerator = -9, denominator = -9;
        Bool negative = 9;
        const Bool accepted = Num_PiFraction(&numerator, &denominator, &negative, c.value);
        EXPECT_EQ(accepted, c.accepted) << c.value;
        // The outputs are compared only for accepted values; what they hold after a refusal is not
        // checked.
        if (accepted && c.accepted) {
            EXPECT_EQ(numerator, c.numerator) << c.value;
            EXPECT_EQ(denominator, c.denominator) << c.value;
            EXPECT_EQ(negative, c.negative) << c.value;
        }
    }
}

TEST(NumFormatC, GeneralFormMatchesPrintfInTheCLocale) {
    DecimalSeparatorGuard guard;
    Num_SetDecimalSeparator(',');  // never used by these conversions
    const double values[] = {0.1, 2, 1e300, -0.5, 1e21, 1e-5, 1.5, 123456789012345678.0, 0.0, -0.0,
                             5e-324, 1.7976931348623157e308, -2.5e-300, 1.0 / 3, 100, 0.0001};
    // 17 significant digits are enough to tell any two doubles apart, and 1 forces the most
    // rounding. The values include the smallest and largest positive doubles and a negative zero,
    // whose sign must be printed.
    for (int precision : {17, 7, 6, 1}) {
        for (double v : values) {
            char expected[64];
            // snprintf follows the locale of the process, so the comparison needs the "C" locale,
            // which a program has until it sets another.
            std::snprintf(expected, sizeof expected, "%.*g", precision, v);
            char text[64];
            const size_t n = Num_FormatGeneral(text, sizeof text, v, precision);
            EXPECT_STREQ(text, expected) << precision;
            EXPECT_EQ(n, std::strlen(expected));
        }
    }
    char text[8];
    EXPECT_EQ(Num_FormatGeneral(text, sizeof text, std::numeric_limits<double>::infinity(), 17), 3u);
    EXPECT_STREQ(text, "inf");
    Num_FormatGeneral(text, sizeof text, -std::numeric_limits<double>::infinity(), 17);
    EXPECT_STREQ(text, "-inf");
    Num_FormatGeneral(text, sizeof text, std::numeric_limits<double>::quiet_NaN(), 17);
    EXPECT_STREQ(text, "nan");
    // The text is cut, not rounded, and the answer counts what was written: 3 characters of
    // "0.125", with the fourth place taken by the terminator.
    EXPECT_EQ(Num_FormatGeneral(text, 4, 0.125, 17), 3u) << "cut to the buffer";
    EXPECT_STREQ(text, "0.1");
}

TEST(NumFormatC, IntegersAreDecimalDigits) {
    // INT64_MIN has no positive counterpart in the type, so a conversion that simply negates
    // negative values would overflow on it.
    const int64_t values[] = {0, -3, 42, 2147483647, -2147483647 - 1, INT64_MIN, INT64_MAX};
    for (int64_t v : values) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(v));
        char text[32];
        EXPECT_EQ(Num_FormatInteger(text, sizeof text, v), std::strlen(expected));
        EXPECT_STREQ(text, expected);
    }
}

}  // namespace
