// Number display: decimal, scientific, infinity and pi-fraction forms, sign
// modes, the number template's slots, and out of memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/base/num.h"
#include "engine/mfs/mfs_kinds.h"
#include "tests/engine/mfs/template_kinds.h"
#include "tests/support/test_support.h"

using template_kinds::liveNodes;
using template_kinds::Markup;
using template_kinds::TextOf;
using testing_support::FailAllocations;

namespace {

// Runs the number display against one shared row and checks the markup or text it leaves there.
// The fixture puts a text node into slot 0 before each test; the setters then write sign and
// digits into that node, and the other forms go into slot 1 as a choice node when a value first
// needs them, with the exponent in slot 2. The nodes hang under the row, so disposing of the row
// must bring the live count back to zero.
class Number : public ::testing::Test {
protected:
    void SetUp() override {
        row = MFS_NewNode(kMFSRow, nullptr, nullptr);
        ASSERT_TRUE(MFSNumber_NewSlotTextNode(&slots, 0, row, nullptr));
    }
    void TearDown() override {
        MFS_DisposeNode(row);
        EXPECT_EQ(liveNodes, 0) << "nodes left behind";
    }
    uint32_t Form() const {
        // Slot 1 stays null until a value needs another form, so 0 means either that no forms
        // exist or that the plain text is selected.
        const auto* choice = reinterpret_cast<const MFS_ChoiceNode*>(nodes[1]);
        return choice ? choice->selected : 0;
    }
    template_kinds::Kinds kinds;
    MFS_NodeStruct* row = nullptr;
    MFS_NodeStruct* nodes[3] = {};
    // Points at the array above, so whatever a setter stores in a slot can be read directly
    // through nodes.
    MFSNumber_Slots slots{nodes, 3};
};

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Decimal {
    double value;
    int32_t precision;
    // In these cases, 0 writes a sign only for negatives; 1 writes a spaced sign for both and
    // leaves zero empty. 2 and 3 treat the number as a coefficient, so 1 and -1 lose their digit,
    // 3 with spaced signs.
    uint32_t signMode;
    const char* text;      // slot 0
    uint32_t form;         // the choice's alternative
    const char* exponent;  // slot 2, when the form is 1
};

// The threshold moves with the precision: at 0 decimals -0.55 shows 0 and -0.65 shows –1, while at
// 1 decimal the same step lies between -0.055 and -0.065.
const Decimal kDecimals[] = {
    {3, 2, 0, "3.00", 0, ""},
    {-3, 2, 0, "–3.00", 0, ""},
    {-0.55, 0, 0, "0", 0, ""},  // above -0.6: an unsigned 0
    {-0.65, 0, 0, "–1", 0, ""},
    {-0.055, 1, 0, "0.0", 0, ""},
    {-0.065, 1, 0, "–0.1", 0, ""},
    {-0.00000055, 6, 0, "0.000000", 0, ""},
    {-0.3, -1, 0, "–0.3", 0, ""},  // "%g" has no rounding threshold
    {-0.55, 0, 1, " – 1", 0, ""},  // only plain numbers take the threshold
    {0, 2, 1, "", 0, ""},
    {0, 2, 0, "0.00", 0, ""},
    {2.5, 1, 1, " + 2.5", 0, ""},
    {-2.5, 1, 1, " – 2.5", 0, ""},
    {1, 0, 1, " + 1", 0, ""},
    {1, 0, 2, "", 0, ""},
    {-1, 0, 2, "–", 0, ""},
    {2, 0, 2, "2", 0, ""},
    {1, 0, 3, " + ", 0, ""},
    {-1, 0, 3, " – ", 0, ""},
    {1.5, 12, 0, "1.500000000", 0, ""},  // precisions beyond 9 count as 9
    {1.5, -7, 0, "1.5", 0, ""},          // and below -1 as -1
    {1000000, 0, 0, "1000000", 0, ""},
    {1234567, 2, 0, "1.23", 1, "6"},
    {1234567, -1, 0, "1.23457", 1, "6"},
    {1234567, 0, 0, "1", 1, "6"},
    {-2e7, 1, 0, "–2.0", 1, "7"},
    {-2e7, 1, 1, " – 2.0", 1, "7"},
    {1e300, 0, 0, "1", 1, "300"},
    {1234567, 9, 0, "1234567.000", 0, ""},  // ten significant digits need no exponent
    {kInf, 2, 0, "", 2, ""},
    {-kInf, 2, 0, "–", 2, ""},
    {std::nan(""), 2, 0, "", 2, ""},  // not a number has no sign
};

TEST_F(Number, ShowsDecimalScientificAndInfiniteForms) {
    for (const Decimal& c : kDecimals) {
        SCOPED_TRACE(testing::Message() << c.value << " precision " << c.precision << " mode " << c.signMode);
        // The slots are not reset between cases, so each call must also undo the one before:
        // 1234567 at precision 9 has to bring the choice back from 1 to 0.
        MFSNumber_SetDecimal(&slots, 0, c.value, c.precision, c.signMode);
        EXPECT_EQ(TextOf(nodes[0]), c.text);
        EXPECT_EQ(Form(), c.form);
        if (c.form == 1) {
            EXPECT_EQ(TextOf(nodes[2]), c.exponent);
        }
    }
    // The forms were read once, after the text, in a row of their own.
    ASSERT_NE(nodes[1], nullptr);
    EXPECT_EQ(nodes[0]->s.parent, nodes[1]->s.parent);
    EXPECT_EQ(nodes[0]->s.parent->s.parent, row);
    // The last case is not a number, which leaves slot 0 empty and the infinity alternative
    // selected.
    EXPECT_EQ(Markup(row, kMFSWriteSelectedChoices), "<H<H<T''><!A5>>>");
}

TEST_F(Number, WritesTheFormsAsTheNumberTemplateGivesThem) {
    MFSNumber_SetDecimal(&slots, 0, 1234567, 2, 0);
    // With this option only the selected alternative is written; the plain write below shows the
    // whole choice, its selected index after the question mark. Alternatives count from 1:
    // scientific, infinity, whole multiple of pi, fraction of pi.
    EXPECT_EQ(Markup(row, kMFSWriteSelectedChoices), "<H<H<T4x1.23><+<H<!D7><T2x10>><T1x6>>>>");
    EXPECT_EQ(Markup(row),
              "<H<H<T4x1.23><?1<+<H<!D7><T2x10>><T1x6>><!A5><H<T''><SS2<!70>>><S+1</<H<T''><SS2<!70>>><T''>>>>>>");
}

struct Fraction {
    int32_t numerator;
    int32_t denominator;
    Bool negative;
    const char* shown;
};

// A numerator of 1 is left out, so 1/4 has an empty text before pi, and a denominator of 1 selects
// the form without a fraction bar. The sign goes into slot 0 as a true minus, not the en dash
// decimals use.
const Fraction kFractions[] = {
    {1, 4, 0, "<H<H<T''><S+1</<H<T''><SS2<!70>>><T1x4>>>>>"},
    {3, 4, 0, "<H<H<T''><S+1</<H<T1x3><SS2<!70>>><T1x4>>>>>"},
    {1, 2, 1, "<H<H<T1x−><S+1</<H<T''><SS2<!70>>><T1x2>>>>>"},
    {2, 1, 0, "<H<H<T''><H<T1x2><SS2<!70>>>>>"},
    {1, 1, 1, "<H<H<T1x−><H<T''><SS2<!70>>>>>"},
    {12, 11, 0, "<H<H<T''><S+1</<H<T2x12><SS2<!70>>><T2x11>>>>>"},
};

TEST_F(Number, ShowsFractionsOfPi) {
    for (const Fraction& c : kFractions) {
        SCOPED_TRACE(c.shown);
        MFSNumber_SetFraction(&slots, 0, c.numerator, c.denominator, c.negative);
        EXPECT_EQ(Markup(row, kMFSWriteSelectedChoices), c.shown);
    }
    const UniChar kUndefined[] = u"undefined";
    // Plain text must deselect the last fraction, or 12/11 would still stand behind the word;
    // index 0 writes as an empty node.
    MFSNumber_SetText(&slots, 0, kUndefined);
    EXPECT_EQ(Form(), 0u);
    EXPECT_EQ(Markup(row, kMFSWriteSelectedChoices), "<H<H<T9xundefined><0>>>");
}

TEST_F(Number, KeepsItsContentWhenTheFormsCannotBeMade) {
    MFSNumber_SetDecimal(&slots, 0, 2.5, 1, 0);
    {
        // The scope ends before the markup is read, because building those strings allocates too.
        FailAllocations fail(0);
        MFSNumber_SetDecimal(&slots, 0, 1e7, 1, 0);
        MFSNumber_SetFraction(&slots, 0, 1, 2, 0);
    }
    EXPECT_EQ(nodes[1], nullptr);
    EXPECT_EQ(Markup(row), "<H<T3x2.5>>");
    // A slot list with no room for the forms shows the whole text in slot 0.
    MFSNumber_Slots single{nodes, 1};
    // This list shares slot 0 with the fixture's but has a length of 1, so the exponent must fit
    // into the text itself.
    MFSNumber_SetDecimal(&single, 0, 1234567, 2, 0);
    EXPECT_EQ(Markup(row), "<H<T8x1.23e+06>>");
    // Indices outside the list change nothing.
    MFSNumber_SetDecimal(&slots, 3, 1, 0, 0);
    // Adding 1 to this index wraps to 0 in 32 bits, so a bounds check on the sum would let it
    // through.
    MFSNumber_SetDecimal(&slots, 0xFFFFFFFF, 1, 0, 0);
    EXPECT_FALSE(MFSNumber_NewSlotTextNode(&slots, 3, row, nullptr));
    EXPECT_EQ(Markup(row), "<H<T8x1.23e+06>>");
}

TEST_F(Number, MakesNumbersInTheirOwnRow) {
    struct Case {
        double value;
        int32_t precision;
        Bool pi;
        const char* shown;
    };
    // The same value, about pi/4, appears with the flag on and off: as a fraction of pi, then as
    // 0.79.
    const Case cases[] = {
        {0.785398163397448, 2, 1, "<H<H<T''><S+1</<H<T''><SS2<!70>>><T1x4>>>>>"},
        {3.14159265358979, 2, 1, "<H<H<T''><H<T''><SS2<!70>>>>>"},
        {0.785398163397448, 2, 0, "<H<T4x0.79>>"},
        {2.5, 1, 1, "<H<T3x2.5>>"},
        {-1234567, 2, 0, "<H<H<T5x–1.23><+<H<!D7><T2x10>><T1x6>>>>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        MFS_NodeStruct* number = MFSNumber_New(nullptr, c.value, c.precision, c.pi);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(Markup(number, kMFSWriteSelectedChoices), c.shown);
        MFS_DisposeNode(number);
    }
    int failures = 0;
    // Each round allows one more allocation until the complete number appears; 100 only bounds the
    // loop.
    for (long allowed = 0; allowed < 100; ++allowed) {
        MFS_NodeStruct* number;
        {
            FailAllocations fail(allowed);
            number = MFSNumber_New(nullptr, -1234567, 2, 0);
        }
        if (!number) {
            ++failures;
            continue;
        }
        const std::string shown = Markup(number, kMFSWriteSelectedChoices);
        MFS_DisposeNode(number);
        if (shown == "<H<H<T5x–1.23><+<H<!D7><T2x10>><T1x6>>>>") break;
        // The text made, its forms not, or the forms without their texts.
        EXPECT_TRUE(shown == "<H<T''>>" || shown == "<H<H<T''><0>>>") << shown;
        ++failures;
    }
    // Null results and partial ones both count, so this shows that allocation failed at several
    // different stages.
    EXPECT_GT(failures, 3);
}

TEST(NumberEnDash, ReplacesTheFirstHyphenOfShortTexts) {
    template_kinds::Kinds kinds;
    struct Case {
        const char* in;
        const char* out;
    };
    // The hyphen appended when parsing makes these texts 81 and 82 characters long, one on each
    // side of the length limit.
    const std::string long81(80, 'a');
    const std::string long82(81, 'a');
    const Case cases[] = {{"-1-2", "–1-2"}, {"", ""}, {"abc", "abc"}, {"x-", "x–"}};
    for (const Case& c : cases) {
        MFS_NodeStruct* tree = nullptr;
        ASSERT_EQ(MFSTemplate_Parse(&tree, (std::string("<T'") + c.in + "'>").c_str(), kMFSParseMacRoman),
                  kMFSParseOK);
        MFSNumber_UseEnDash(tree);
        EXPECT_EQ(TextOf(tree), c.out);
        MFS_DisposeNode(tree);
    }
    for (const std::string* s : {&long81, &long82}) {
        MFS_NodeStruct* tree = nullptr;
        ASSERT_EQ(MFSTemplate_Parse(&tree, ("<T'" + *s + "-'>").c_str(), kMFSParseMacRoman), kMFSParseOK);
        MFSNumber_UseEnDash(tree);
        // Both sides are truth values: the 81-character text must lose its final hyphen, and the
        // 82-character text must keep it.
        EXPECT_EQ(TextOf(tree).back() == '-', s == &long82);
        MFS_DisposeNode(tree);
    }
    EXPECT_EQ(liveNodes, 0);
}

}  // namespace
