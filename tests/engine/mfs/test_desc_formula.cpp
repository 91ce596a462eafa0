// Values and plain texts as formula text, checked as markup: expressions
// from postfix programs, unit suffixes, equations, plain label texts with
// subscripts, entities, key marks and italics, symbol plain texts, and
// template copies.
#include <string>
#include <vector>

#include "engine/base/units.h"
#include "engine/core/sketch.h"
#include "tests/engine/mfs/label_fixture.h"

using label_test::LabelTest;
using label_test::Markup;
using label_test::Plain;
using label_test::Units;
using testing_support::FailAllocations;

namespace {

// Checks formula trees by writing them as markup and comparing strings. Formula and PlainText pass
// tokens or label text to the Desc_ builders and hand the tree to Markup, which frees it and turns
// a missing tree into "<null>", so a refusal is compared like a result. NameOf is the callback
// that names the objects a program refers to. Units and italics are read from the sketch's
// preferences, so tests set them before building; the fixture starts with italics off.
MFS_NodeStruct* NameOf(GObjRef obj, MFS_NodeStruct* parent, void*) { return Desc_NewNameMFS(obj, parent, -1, 1); }

class DescFormula : public LabelTest {
protected:
    // Runs one postfix program through the builder. The program holds plain pointers into t and c,
    // local copies that live until the markup is made.
    static std::string Formula(const std::vector<uint16_t>& tokens, const std::vector<double>& constants,
                               const std::vector<GObjRef>& objects = {}, const char16_t* variable = nullptr) {
        std::vector<uint16_t> t = tokens;
        std::vector<double> c = constants;
        // An empty pool is passed as a null pointer with count 0.
        CalcProgram program{t.data(), c.empty() ? nullptr : c.data(), static_cast<int32_t>(t.size()),
                            static_cast<int32_t>(c.size()), {}};
        return Markup(Desc_NewCalculationMFS(nullptr, nullptr, reinterpret_cast<const UniChar*>(variable),
                                             objects.data(), static_cast<uint32_t>(objects.size()), &program, nullptr,
                                             NameOf, nullptr));
    }
    static std::string PlainText(const std::u16string& text, Bool italic, UniChar* key = nullptr) {
        const UniChar* first = Units(text);
        // The range is given by its first and last unit, both included, so the text must not be
        // empty. A null key asks for no key marks.
        return Markup(Desc_PlainTextToMFS(first, first + text.size() - 1, nullptr, key, italic));
    }
};

// ---- Expressions ------------------------------------------------------------------------------

TEST_F(DescFormula, ExpressionsFollowPrecedenceAndTheNestingLevel) {
    // Operands come first and an operator takes the latest ones. With the constants 1, 2 and 3,
    // the tokens 3000 3001 1000 3002 1002 mean (1 + 2) times 3, so the sum needs brackets; 3000
    // 3001 3002 1002 1000 mean 1 + 2 times 3 and need none. A level above 0 asks for one-line
    // forms: "1 / 2" in place of a stacked fraction, "sqrt(2)" in place of a root sign.
    struct Case {
        int32_t level;
        std::vector<uint16_t> tokens;
        std::vector<double> constants;
        std::string markup;
    } const cases[] = {
        {0, {0x3000, 0x3001, 0x1003}, {1, 2}, "</<T'1'><T'2'>>"},              // a stacked fraction
        {1, {0x3000, 0x3001, 0x1003}, {1, 2}, "<T'1 / 2'>"},                    // one line inside a text
        {0, {0x3000}, {3.1415926535898}, "<!70>"},                              // pi
        {0, {0x3000}, {2.7182818284591}, "<T'e'>"},
        {0, {0x3000}, {3.14159265358979}, "<T'3.14159'>"},                       // only the engine's pi literal
        {0, {0x3000, 0x3001, 0x1000, 0x3002, 0x1002}, {1, 2, 3}, "<H<(<T'1 + 2'>><!D7><T'3'>>"},
        {0, {0x3000, 0x3001, 0x3002, 0x1002, 0x1000}, {1, 2, 3}, "<H<T'1 + 2'><!D7><T'3'>>"},
        {0, {0x3000, 0x3001, 0x3002, 0x1000, 0x1001}, {1, 2, 3}, "<H<T'1'><!20><!103><!20><(<T'2 + 3'>>>"},
        {0, {0x3000, 0x3001, 0x1001, 0x3002, 0x1001}, {1, 2, 3}, "<H<T'1'><!20><!103><!20><T'2'><!20><!103><!20><T'3'>>"},
        {0, {0x3000, 0x3001, 0x1004}, {2, 3}, "<+<T'2'><T'3'>>"},
        {0, {0x3000, 0x3001, 0x1000, 0x3002, 0x1004}, {1, 2, 3}, "<+<(<T'1 + 2'>><T'3'>>"},
        {0, {0x3000, 0x3001, 0x1004, 0x3002, 0x1004}, {1, 2, 3}, "<+<(<+<T'1'><T'2'>>><T'3'>>"},
        {0, {0x3000, 0x3001, 0x3002, 0x1000, 0x1004}, {1, 2, 3}, "<+<T'1'><T'2 + 3'>>"},  // no brackets in the exponent
        {3, {0x3000, 0x3001, 0x1004}, {2, 3}, "<T'2 ^ 3'>"},
        {0, {0x3000, 0x2007}, {2}, "<R<T'2'>>"},
        {3, {0x3000, 0x2007}, {2}, "<T'sqrt(2)'>"},
        {0, {0x3000, 0x2000}, {2}, "<H<T'sin'><(<T'2'>>>"},
        {0, {0x3000, 0x2003}, {2}, "<H<+<T'sin'><T'-1'>><(<T'2'>>>"},
        {0, {0x3000, 0x2006}, {2}, "<|<T'2'>>"},
        {0, {0x3000, 0x1005}, {2}, "<H<!103><T'2'>>"},
        {0, {0x3000, 0x1005, 0x1005}, {2}, "<H<!103><(<H<!103><T'2'>>>>"},
        {0, {0x3000, 0x1005}, {-2}, "<H<!103><(<T'-2'>>>"},
        {0, {0x3001, 0x3000, 0x1001}, {-2, 5}, "<H<T'5'><!20><!103><!20><(<T'-2'>>>"},
        {0, {0x3000, 0x3001, 0x1000, 0x1006, 0x3002, 0x1002}, {1, 2, 3}, "<H<(<T'1 + 2'>><!D7><T'3'>>"},
    };
    for (const Case& c : cases) {
        // The guard raises the level for this one case and puts it back at the end of the loop
        // body.
        DescNestingGuard level(c.level);
        EXPECT_EQ(Formula(c.tokens, c.constants), c.markup) << c.markup;
    }
    // A guard that failed to restore the level would change the form of later formulas.
    EXPECT_EQ(Desc_GetNestingLevel(), 0);
}

TEST_F(DescFormula, VariablesObjectsAndUnitsInExpressions) {
    // The builder converts angle and length constants to the sketch's units while it writes them,
    // so the units must be set first.
    sketch->d.pref.units.angleUnit = kUnitsDegrees;
    sketch->d.pref.units.lengthUnit = kUnitsCentimetres;
    GObjRef a = FreePoint(1, 1), b = FreePoint(2, 2);
    GObjRef ab = Segment(a, b);
    // With a variable name given, constant slot 0 stands for the variable: its stored 0 does not
    // appear, and the 2 in slot 1 does.
    EXPECT_EQ(Formula({0x3000, 0x3001, 0x1002}, {0, 2}, {}, u"x"), "<H<T'x'><!D7><T'2'>>");
    // Naming the segment gives its end points A and B, so the point that follows is already called
    // A.
    EXPECT_EQ(Formula({0x6000, 0x6001, 0x1002}, {}, {ab, a}), "<H<SO2<T'AB'>><!D7><T'A'>>");
    // The constant is in radians: about 1.5708 becomes 90 degrees.
    EXPECT_EQ(Formula({0x4000}, {1.5707963267949}), "<H<T'90'><!B0>>");
    // Lengths are stored at 72 to the inch, so 72 reads 2.54 cm, and 144 below reads 2 in.
    EXPECT_EQ(Formula({0x5000}, {72}), "<T'2.54 cm'>");
    sketch->d.pref.units.angleUnit = kUnitsRadians;
    sketch->d.pref.units.lengthUnit = kUnitsInches;
    EXPECT_EQ(Formula({0x4000}, {0.5}), "<T'0.5 radians'>");
    EXPECT_EQ(Formula({0x5000}, {144}), "<T'2 in.'>");
    // With italics on, the variable and pi are each wrapped in a style node, while the
    // multiplication sign between them stays plain.
    sketch->d.pref.text.mathItalicization = 1;
    EXPECT_EQ(Formula({0x3000, 0x3001, 0x1002}, {0, 3.1415926535898}, {}, u"x"), "<H<SS2<T'x'>><!D7><SS2<!70>>>");
}

// Programs come from documents: a token, constant or object index that
// does not fit, or a program that does not add up, gives no formula.
TEST_F(DescFormula, DamagedProgramsGiveNoFormula) {
    // The object list holds this one point, so index 3 in the object case is out of range.
    GObjRef a = FreePoint(1, 1);
    struct Case {
        const char* what;
        std::vector<uint16_t> tokens;
        std::vector<double> constants;
    } const cases[] = {
        {"operator without operands", {0x1000}, {}},
        {"one operand short", {0x3000, 0x1002}, {1}},
        {"constant past the pool", {0x3005}, {1}},
        {"angle past the pool", {0x4001}, {1}},
        {"object past the list", {0x6003}, {}},
        {"call past the list", {0x3000, 0x7002}, {1}},
        {"unknown function", {0x3000, 0x200D}, {1}},
        {"two roots", {0x3000, 0x3000}, {1}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Formula(c.tokens, c.constants, {a}), "<null>") << c.what;
    // A program deeper than the builder follows.
    std::vector<uint16_t> deep = {0x3000};
    // 5000 negations of one constant form a valid program, so depth alone is the reason for the
    // refusal.
    for (int i = 0; i < 5000; ++i) deep.push_back(0x1005);
    EXPECT_EQ(Formula(deep, {1}), "<null>");
}

TEST_F(DescFormula, NamesAndValuesComeBeforeTheFormula) {
    // The program is x + 1: slot 0 is taken by the variable and slot 1 holds the 1.
    std::vector<uint16_t> tokens = {0x3000, 0x3001, 0x1000};
    std::vector<double> constants = {0, 1};
    CalcProgram program{tokens.data(), constants.data(), 3, 2, {}};
    // A name with an argument gives the left side f(x). Below, a name without one is written
    // alone, with its bracketed part as a subscript.
    EXPECT_EQ(Markup(Desc_NewCalculationMFS(Units(u"f"), Units(u"x"), Units(u"x"), nullptr, 0, &program, nullptr,
                                            NameOf, nullptr)),
              "<H<T'f'><(<T'x'>><T' = x + 1'>>");
    EXPECT_EQ(Markup(Desc_NewCalculationMFS(Units(u"m[1]"), nullptr, Units(u"x"), nullptr, 0, &program, nullptr, NameOf,
                                            nullptr)),
              "<H<-<T'm'><T'1'>><T' = x + 1'>>");
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    // The row must exist already, since the call adds to it and returns only success or failure.
    // Markup then frees the row with what was added.
    EXPECT_TRUE(Desc_AppendTextEquation(nullptr, Units(u"y"), 1, 0, row));
    EXPECT_EQ(Markup(row), "<H<T'y'><T' = '>>");
    // Without a row to add to, the call reports failure.
    EXPECT_FALSE(Desc_AppendTextEquation(Units(u"f"), nullptr, 0, 0, nullptr));
}

// ---- Unit suffixes ---------------------------------------------------------------------------------

TEST_F(DescFormula, UnitSuffixesFollowTheCurrentSketchsUnits) {
    // a and l are the exponents of the angle and length units. With degrees and centimetres, 1 and
    // -1 give deg over cm, and 0 and 2 give cm squared. Both at 0 give an empty node, which
    // differs from the null result for an unknown unit.
    struct Case {
        int32_t angleUnit, lengthUnit, a, l;
        std::string markup;
    } const cases[] = {
        {kUnitsDegrees, kUnitsCentimetres, 1, -1, "<H<T' '><S+2</<T'deg'><T'cm'>>>>"},
        {kUnitsDegrees, kUnitsCentimetres, -1, 1, "<H<T' '><S+2</<T'cm'><T'deg'>>>>"},
        {kUnitsDegrees, kUnitsCentimetres, 0, 2, "<H<T' '><+<T'cm'><T'2'>>>"},
        {kUnitsDegrees, kUnitsCentimetres, 0, 1, "<T' cm'>"},
        {kUnitsDegrees, kUnitsCentimetres, 1, 0, "<!B0>"},
        {kUnitsDirectedDegrees, kUnitsPixels, 1, 0, "<!B0>"},
        {kUnitsRadians, kUnitsPixels, 1, 0, "<T' radians'>"},
        {kUnitsRadians, kUnitsPixels, 2, 0, "<H<T' '><+<T'rad'><T'2'>>>"},
        {kUnitsRadians, kUnitsInches, 0, 1, "<T' in.'>"},
        {kUnitsRadians, kUnitsInches, 0, -3, "<H<T' '><+<T'in'><T'3'>>>"},
        {kUnitsDegrees, kUnitsPixels, 2, 1, "<H<T' pix'><!D7><+<T'deg'><T'2'>>>"},
        {kUnitsDegrees, kUnitsPixels, 0, 0, "<0>"},
        {7, kUnitsPixels, 2, 0, "<null>"},  // a unit no entry names (from a document)
        {kUnitsDegrees, 9, 0, 1, "<null>"},
    };
    for (const Case& c : cases) {
        // The suffix takes its units from the sketch, not from arguments, so both are set again
        // for each case.
        sketch->d.pref.units.angleUnit = c.angleUnit;
        sketch->d.pref.units.lengthUnit = c.lengthUnit;
        EXPECT_EQ(Markup(Desc_NewUnitSuffix(c.a, c.l, nullptr)), c.markup) << c.markup;
    }
}

// ---- Plain label text ------------------------------------------------------------------------------

TEST_F(DescFormula, PlainLabelTextsBecomeFormulaText) {
    // Bracket groups become subscripts and may nest: A[B[2]] puts 2 below B and B below A. With
    // italics on, a text is split so that style nodes cover just the letters to slant: "2x + y"
    // keeps "2x + " plain and styles y.
    struct Case {
        std::u16string text;
        Bool italic;
        std::string markup;
    } const cases[] = {
        {u"x[1]'", 1, "<H<-<SS2<T'x'>><T'1'>><SS2<T\"'\">>>"},
        {u"A[12]", 0, "<-<T'A'><T'12'>>"},
        {u"A[B[2]]", 0, "<-<T'A'><-<T'B'><T'2'>>>"},
        {u"[1]", 0, "<T'[1]'>"},               // one group and nothing else
        {u"A[]", 0, "<T'A[]'>"},               // an empty group is no group
        {u"A[1", 0, "<T'A[1'>"},               // an unclosed one neither
        {u"2x + y", 1, "<H<T'2x + '><SS2<T'y'>>>"},
        {u"ΔABC", 1, "<H<T'Δ'><SS2<T'ABC'>>>"},  // capital Greek letters are separators
        {u"{alpha}+{beta}", 1, "<H<SS2<T'α'>><T'+'><SS2<T'β'>>>"},
        {u"{alpha}+{beta}", 0, "<T'α+β'>"},
        {u"{Delta}x", 1, "<H<T'Δ'><SS2<T'x'>>>"},
        {u"{unknown}", 0, "<T'{unknown}'>"},
        {u"a&&b", 0, "<T'a&&b'>"},              // no key asked: "&&" stays
        {u"m1", 1, "<SS2<T'm1'>>"},
    };
    for (const Case& c : cases) EXPECT_EQ(PlainText(c.text, c.italic), c.markup) << testing_support::Utf8(c.text);
}

TEST_F(DescFormula, TheFirstKeyMarkIsRecordedAndUnderlined) {
    // A single '&' before a letter marks the key. The first mark wins, so in "Sh&ow &all" the o is
    // underlined and the second '&' stays as text. A pair becomes one '&' and records nothing; an
    // '&' before '!' or a space, or at the end, is ordinary text.
    struct Case {
        std::u16string text;
        std::string markup;
        UniChar key;
    } const cases[] = {
        {u"&Hide", "<H<SU2<T'H'>><T'ide'>>", u'H'},
        {u"Sh&ow &all", "<H<T'Sh'><SU2<T'o'>><T'w &all'>>", u'o'},
        {u"a&&b", "<T'a&b'>", 0},
        {u"&!go", "<T'&!go'>", 0},
        {u"& go", "<T'& go'>", 0},
        {u"end&", "<T'end&'>", 0},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a 0 afterwards means that no key was recorded.
        UniChar key = 0;
        EXPECT_EQ(PlainText(c.text, 0, &key), c.markup) << testing_support::Utf8(c.text);
        EXPECT_EQ(key, c.key);
    }
}

TEST_F(DescFormula, EntitiesAreDecodedInPlaceWithinTheCapacity) {
    // The capacity counts units including the terminator: "x{alpha}" has 8 units and just fits in
    // 9.
    struct Case {
        std::u16string text;
        size_t capacity;
        std::u16string decoded;
        bool replaced;
    } const cases[] = {
        {u"{alpha}[1]", 64, u"α[1]", true},
        {u"{theta}{->}{pi}", 64, u"θ→π", true},
        {u"{nothing}", 64, u"{nothing}", false},
        {u"{", 64, u"{", false},
        {u"x{alpha}", 9, u"xα", true},
        {u"plain", 64, u"plain", false},
    };
    for (const Case& c : cases) {
        // The buffer is zero-filled and longer than the text, which gives the terminator that
        // decoding needs.
        std::vector<UniChar> buffer(std::max<size_t>(c.capacity, c.text.size() + 1), 0);
        std::copy(c.text.begin(), c.text.end(), buffer.begin());
        const bool replaced = Label_DecodeEntities(buffer.data(), c.capacity) != 0;
        EXPECT_EQ(replaced, c.replaced) << testing_support::Utf8(c.text);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.data())), c.decoded);
    }
    // The test is on the decoded length: 4 units, less the 4 of the entity, plus 1 for the letter
    // and 1 for the terminator make 2. That must be below the capacity, so 2 is refused.
    UniChar tight[8] = {u'{', u'p', u'i', u'}', 0};
    EXPECT_FALSE(Label_DecodeEntities(tight, 2)) << "4 + 1 - 4 + 1 is not below 2";
}

// ---- Symbols, letters and copies ---------------------------------------------------------------------

TEST_F(DescFormula, SymbolPlainTextsComeFromTheListsThenTheTable) {
    // With names set, a symbol such as 208 gives a word; without it, a character. Codes with no
    // plain text, and those out of range, give "?".
    struct Case {
        uint32_t code;
        Bool names;
        std::string text;
    } const cases[] = {
        {208, 1, "Angle "}, {208, 0, "∠"},      {112, 1, "pi"},  {112, 0, "π"},  {257, 0, "∥"},
        {257, 1, "Parallel "}, {174, 0, "->"}, {215, 0, "*"},   {163, 0, "≤"},  {97, 0, "α"},
        {256, 0, "?"}, {260, 0, "?"},          {70000, 1, "?"},
    };
    for (const Case& c : cases) {
        // A null cursor asks for the size in UTF-8 bytes, not characters: the angle sign takes 3.
        const int32_t n = MFS_Symbol_GetPlainText(c.code, c.names, nullptr);
        std::string out(static_cast<size_t>(n), '\0');
        uint8_t* cursor = reinterpret_cast<uint8_t*>(out.data());
        EXPECT_EQ(MFS_Symbol_GetPlainText(c.code, c.names, &cursor), n);
        // The cursor must end exactly past the written bytes, since callers go on writing from
        // there.
        EXPECT_EQ(cursor, reinterpret_cast<uint8_t*>(out.data()) + n);
        EXPECT_EQ(out, c.text) << c.code;
    }
}

TEST_F(DescFormula, CoordinateLettersAndItalics) {
    EXPECT_EQ(Markup(Desc_NewCoordinateLetter(0, 0)), "<T'x'>");
    // Index 2 gives a symbol node where the others checked here give text. Index 4 is past the end
    // and gives no node.
    EXPECT_EQ(Markup(Desc_NewCoordinateLetter(2, 0)), "<!71>");
    EXPECT_EQ(Markup(Desc_NewCoordinateLetter(3, 1)), "<SS2<T'r'>>");
    EXPECT_EQ(Desc_NewCoordinateLetter(4, 0), nullptr);
    // The wrapper takes over the tree it is given and hands it back unchanged while italics are
    // off.
    EXPECT_EQ(Markup(Desc_WrapMathItalic(Desc_NewStringListText(13, 44))), "<T'x'>");
    sketch->d.pref.text.mathItalicization = 1;
    EXPECT_EQ(Markup(Desc_WrapMathItalic(Desc_NewStringListText(13, 44))), "<SS2<T'x'>>");
    // Null passes through, so a failed inner call can be wrapped without a check.
    EXPECT_EQ(Desc_WrapMathItalic(nullptr), nullptr);
    MFS_NodeStruct* styled = Desc_WrapInCurrentStyle(Desc_NewStringListText(13, 44));
    // An assertion that ends the test, because the next lines read through the pointer.
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->s.type, kMFSStyleNode);
    MFS_Style values{};
    // The expected font is looked up from the defaults for values, so the test does not depend on
    // a fixed font number.
    MFS_Style_GetDefaultForTextType(&values, kTextTypeValues, sketch);
    EXPECT_EQ(reinterpret_cast<MFS_StyleNode*>(styled)->style.attr[kMFSStyleFont], values.attr[kMFSStyleFont]);
    MFS_DisposeNode(styled);
}

TEST_F(DescFormula, RoundTripCopiesCanDropFontsAndSizes) {
    MFS_NodeStruct* tree = nullptr;
    ASSERT_EQ(MFSTemplate_Parse(&tree, "<H<SP2#18W2<T'a'>><T'b'>>", kMFSParseMacRoman), kMFSParseOK);
    // Markup frees what it is given, so it gets a copy and the original stays usable.
    const std::string before = Markup(MFS_CopyTree(tree));
    // The first flag drops the P and # attributes but keeps W, and the node stays because W is
    // still set.
    EXPECT_EQ(Markup(MFSTemplate_RoundTripCopy(tree, 1, 0)), "<H<SW2<T'a'>><T'b'>>");
    EXPECT_EQ(Markup(MFS_CopyTree(tree)), before) << "the tree keeps its font and size";
    EXPECT_EQ(Markup(MFSTemplate_RoundTripCopy(tree, 0, 0)), before);
    {
        // The first allocation fails within this block; the guard has to end before Markup needs
        // memory again.
        FailAllocations fail(0);
        EXPECT_EQ(MFSTemplate_RoundTripCopy(tree, 1, 0), nullptr);
    }
    // The tree itself goes to Markup this time, which compares it a last time and frees it.
    EXPECT_EQ(Markup(tree), before);
}

}  // namespace
