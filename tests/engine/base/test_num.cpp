#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/base/constants.h"
#include "engine/base/num.h"
#include "engine/calc/calc.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;
using testing_support::U;
using testing_support::Utf8;

namespace {

// Restores the decimal separator a test changes.
struct SeparatorGuard {
    char saved = Num_GetDecimalSeparator();
    ~SeparatorGuard() { Num_SetDecimalSeparator(saved); }
};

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
    EXPECT_EQ(Format(12345678.9, 0, 13), "12345678.9");
    EXPECT_EQ(Format(1e300, 0, 400).size(), 301u);  // fixed form when the room is there
}

TEST(NumFormat, NonFiniteValues) {
    EXPECT_EQ(Format(std::numeric_limits<double>::infinity(), 2), "inf");
    EXPECT_EQ(Format(-std::numeric_limits<double>::infinity(), 2), "-inf");
    EXPECT_EQ(Format(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
}

TEST(NumFormat, DecimalSeparatorIsSubstituted) {
    SeparatorGuard guard;
    Num_SetDecimalSeparator(',');
    EXPECT_EQ(Format(2.5, 0), "2,5");
    EXPECT_EQ(Format(5, 0), "5");
    EXPECT_EQ(Format(5, 2), "5,00");
    EXPECT_EQ(Format(1e10, 2, 12), "1,00e+10");
}

TEST(NumFormat, TruncatesToTheCapacity) {
    EXPECT_EQ(Format(2.5, 3, 4), "2.5");     // "2.500" cut to three units
    EXPECT_EQ(Format(tnq::kHalfPi, 0, 3), "π");   // no room for "/2"
    EXPECT_EQ(Format(-3 * tnq::kPi / 4, 0, 3), "-3");  // each part only when it fits
    EXPECT_EQ(Format(-3 * tnq::kPi / 4, 0, 4), "-3π");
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
    for (const auto& c : cases) {
        int32_t numerator = -9, denominator = -9;
        Bool negative = 9;
        const Bool accepted = Num_PiFraction(&numerator, &denominator, &negative, c.value);
        EXPECT_EQ(accepted, c.accepted) << c.value;
        if (accepted && c.accepted) {
            EXPECT_EQ(numerator, c.numerator) << c.value;
            EXPECT_EQ(denominator, c.denominator) << c.value;
            EXPECT_EQ(negative, c.negative) << c.value;
        }
    }
}

// ---- Typed numbers ----

struct TokenCase {
    const char* text;
    std::vector<uint16_t> tokens;
    int32_t decimals;
};

TEST(NumParse, MapsTextToCalculatorTokens) {
    const TokenCase cases[] = {
        {"2.50", {2, 0x00A, 5, 0}, 2},
        {" 1 + 2 ", {1, 0x1000, 2}, 0},
        {"pi/2", {0x00D, 0x1003, 2}, -1},
        {"PI", {0x00D}, -1},
        {"π", {0x00D}, -1},
        {"2e", {2, 0x00E}, -1},
        {"-(3.5)*4^2", {0x1001, 0x00B, 3, 0x00A, 5, 0x00C, 0x1002, 4, 0x1004, 2}, 1},
        {"1.25-3.125", {1, 0x00A, 2, 5, 0x1001, 3, 0x00A, 1, 2, 5}, 3},
        {"1.2(34)+5", {1, 0x00A, 2, 0x00B, 3, 4, 0x00C, 0x1000, 5}, 3},  // runs end at operators only
        {"1.23+45", {1, 0x00A, 2, 3, 0x1000, 4, 5}, 2},
    };
    for (const auto& c : cases) {
        uint16_t tokens[32];
        size_t count = 99;
        int32_t decimals = -99;
        ASSERT_TRUE(Num_TokenizeUTF16(U(c.text).c_str(), tokens, 32, &count, &decimals)) << c.text;
        EXPECT_EQ(std::vector<uint16_t>(tokens, tokens + count), c.tokens) << c.text;
        EXPECT_EQ(decimals, c.decimals) << c.text;
    }
}

TEST(NumParse, RefusesWhatIsNoNumber) {
    const char* texts[] = {"", "   ", "2,5", "x", "2E3", "p", "1;2", "pie!"};
    for (const char* text : texts) {
        uint16_t tokens[16];
        size_t count = 0;
        int32_t decimals = 0;
        EXPECT_FALSE(Num_TokenizeUTF16(U(text).c_str(), tokens, 16, &count, &decimals)) << text;
        double value = 42;
        EXPECT_FALSE(Num_ParseUTF16(U(text).c_str(), &value, &decimals)) << text;
        EXPECT_EQ(value, 42) << text;
    }
    uint16_t tokens[2];
    size_t count = 0;
    EXPECT_FALSE(Num_TokenizeUTF16(U("123").c_str(), tokens, 2, &count, nullptr));  // no room
}

TEST(NumParse, UsesTheLocaleSeparator) {
    SeparatorGuard guard;
    Num_SetDecimalSeparator(',');
    uint16_t tokens[8];
    size_t count = 0;
    int32_t decimals = 0;
    ASSERT_TRUE(Num_TokenizeUTF16(U("2,5").c_str(), tokens, 8, &count, &decimals));
    EXPECT_EQ(std::vector<uint16_t>(tokens, tokens + count), (std::vector<uint16_t>{2, 0x00A, 5}));
    EXPECT_EQ(decimals, 1);
}

TEST(NumParse, FailsWithoutMemory) {
    FailAllocations fail(0);
    double value = 0;
    int32_t decimals = 0;
    EXPECT_FALSE(Num_ParseUTF16(U("2").c_str(), &value, &decimals));
}

// The values of typed numbers ("pi/2" is 1.5707963267949 with decimals -1,
// "2.50" is 2.5 with 2 decimals) are tested with the calculator's compiler.

}  // namespace
