// Typed numbers: the text mapped to calculator tokens, the decimals typed,
// and what the parser refuses.
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/num.h"
#include "engine/calc/calc.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;
using testing_support::DecimalSeparatorGuard;
using testing_support::U;

namespace {

// One typed text with the tokens and the decimals expected from it. The decimals are the longest
// count of digits typed after a point, so "1.25-3.125" gives 3. The rows with pi or e expect -1,
// even "2e", which also holds a plain digit.
struct TokenCase {
    const char* text;
    std::vector<uint16_t> tokens;
    int32_t decimals;
};

TEST(CalcTypedNumber, MapsTextToCalculatorTokens) {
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
        // The count and the decimals start at values that no row expects, so a row passes only if
        // the call wrote both outputs.
        size_t count = 99;
        int32_t decimals = -99;
        ASSERT_TRUE(Calc_TokenizeNumberUTF16(U(c.text).c_str(), tokens, 32, &count, &decimals)) << c.text;
        EXPECT_EQ(std::vector<uint16_t>(tokens, tokens + count), c.tokens) << c.text;
        EXPECT_EQ(decimals, c.decimals) << c.text;
    }
}

TEST(CalcTypedNumber, RefusesWhatIsNoNumber) {
    const char* texts[] = {"", "   ", "2,5", "x", "2E3", "p", "1;2", "pie!"};
    for (const char* text : texts) {
        uint16_t tokens[16];
        size_t count = 0;
        int32_t decimals = 0;
        EXPECT_FALSE(Calc_TokenizeNumberUTF16(U(text).c_str(), tokens, 16, &count, &decimals)) << text;
        // The value starts at 42 to show that a refused text leaves the caller's number alone. The
        // tokenizer and the number parser are given the same texts and must both refuse them.
        double value = 42;
        EXPECT_FALSE(Num_ParseUTF16(U(text).c_str(), &value, &decimals)) << text;
        EXPECT_EQ(value, 42) << text;
    }
    // Three digits need three tokens and the array has room for two, so the text is refused
    // instead of being cut to "12". The decimals are not asked for here.
    uint16_t tokens[2];
    size_t count = 0;
    EXPECT_FALSE(Calc_TokenizeNumberUTF16(U("123").c_str(), tokens, 2, &count, nullptr));  // no room
}

TEST(CalcTypedNumber, UsesTheLocaleSeparator) {
    DecimalSeparatorGuard guard;
    Num_SetDecimalSeparator(',');
    uint16_t tokens[8];
    size_t count = 0;
    int32_t decimals = 0;
    ASSERT_TRUE(Calc_TokenizeNumberUTF16(U("2,5").c_str(), tokens, 8, &count, &decimals));
    // The typed comma becomes 0x00A, the same token as the point in "2.50" above, so the tokens do
    // not show which separator was typed.
    EXPECT_EQ(std::vector<uint16_t>(tokens, tokens + count), (std::vector<uint16_t>{2, 0x00A, 5}));
    EXPECT_EQ(decimals, 1);
}

TEST(CalcTypedNumber, FailsWithoutMemory) {
    // The text "2" is a valid number, so the refusal can come only from the failed allocation.
    FailAllocations fail(0);
    double value = 0;
    int32_t decimals = 0;
    EXPECT_FALSE(Num_ParseUTF16(U("2").c_str(), &value, &decimals));
}

TEST(CalcTypedNumber, ValuesAndDecimals) {
    struct Row {
        const char* text;
        char separator;
        bool ok;
        double value;
        int32_t decimals;
    };
    // The rows also fix how expressions are evaluated: "-2^2" is -4 because the power binds before
    // the sign, and "2pi" multiplies without an operator. The decimals come from the typed digits
    // and not from the result, so "1.5*2" gives 3 with 1 decimal.
    const Row rows[] = {
        {"pi/2", '.', true, 1.5707963267949, -1},
        {"2.50", '.', true, 2.5, 2},
        {"2,5", '.', false, 0, 0},
        {"2,5", ',', true, 2.5, 1},
        {"2.5", ',', true, 2.5, 1},  // the point of string list 13 is read too
        {"", '.', false, 0, 0},
        {"-3", '.', true, -3, 0},
        {"-2^2", '.', true, -4, 0},
        {"2pi", '.', true, 2 * 3.1415926535898, -1},
        {"e", '.', true, 2.7182818284591, -1},
        {"1.5*2", '.', true, 3, 1},
        {"(1+2", '.', false, 0, 0},
        {"1+", '.', false, 0, 0},
        {"1/0", '.', false, 0, 0},  // not finite
        {"0/0", '.', false, 0, 0},
        {"3 , 5", ',', true, 3.5, 1},
    };
    for (const Row& r : rows) {
        DecimalSeparatorGuard guard;
        Num_SetDecimalSeparator(r.separator);
        double value = 42;
        int32_t decimals = 99;
        EXPECT_EQ(Num_ParseUTF16(U(r.text).c_str(), &value, &decimals) != 0, r.ok) << r.text;
        if (r.ok) {
            EXPECT_NEAR(value, r.value, 1e-13) << r.text;
            EXPECT_EQ(decimals, r.decimals) << r.text;
        } else {
            // A refused text must leave both outputs at their starting values, 42 and 99. The
            // zeros in the refused rows are fillers that are not compared.
            EXPECT_EQ(value, 42) << r.text;
            EXPECT_EQ(decimals, 99) << r.text;
        }
    }
}

}  // namespace
