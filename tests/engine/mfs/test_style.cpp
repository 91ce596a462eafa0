// The text style algebra, style colours, the size ladder and the default
// style of each text type.
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "engine/base/num.h"
#include "engine/commands/prefs.h"
#include "engine/core/sketch.h"
#include "engine/mfs/mfs_style.h"
#include "platform/fontregistry.h"

// Comparisons and printing for the assertions; global so that lookup from
// the test framework finds them.
static bool operator==(const MFS_Style& a, const MFS_Style& b) { return MFS_Style_Equal(&a, &b); }
// Exact match on the three channels with no tolerance, so the colour tests pin down truncation to
// the last unit.
static bool operator==(const RGBColorStruct& a, const RGBColorStruct& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

static std::ostream& operator<<(std::ostream& os, const MFS_Style& s) {
    os << "{";
    // Attributes print in index order, so a failure message can be read against the initialisers
    // in this file.
    for (int i = 0; i < kMFSStyleAttributes; ++i) os << (i ? " " : "") << s.attr[i];
    return os << "}";
}
static std::ostream& operator<<(std::ostream& os, const RGBColorStruct& c) {
    return os << "{" << c.red << " " << c.green << " " << c.blue << "}";
}

namespace {

// Styles below list their attributes in index order: P # W S U O T R G L +
constexpr MFS_Style kEmpty = {};
// No attribute is 0, so every one counts as set. A 1 in the weight, slant, underline, overbar and
// width slots means explicitly off, which is different from 0, unset.
constexpr MFS_Style kFull = {{3, 12, 2, 2, 1, 2, 1, 10, 20, 30, 1}};

// Empty means that all attributes are 0. The loop uses -1 to show that a negative value also
// counts as set, so the emptiness test can't be a check for values above 0.
TEST(StyleAlgebra, FillIsEmptyEqual) {
    MFS_Style s;
    MFS_Style_Fill(&s, 7);
    for (int16_t a : s.attr) EXPECT_EQ(a, 7);
    EXPECT_FALSE(MFS_Style_IsEmpty(&s));
    MFS_Style_Fill(&s, 0);
    EXPECT_TRUE(MFS_Style_IsEmpty(&s));

    // One attribute apart, at each index, is neither empty nor equal.
    for (int i = 0; i < kMFSStyleAttributes; ++i) {
        MFS_Style t = kEmpty;
        t.attr[i] = -1;
        EXPECT_FALSE(MFS_Style_IsEmpty(&t)) << i;
        EXPECT_FALSE(MFS_Style_Equal(&t, &kEmpty)) << i;
        EXPECT_TRUE(MFS_Style_Equal(&t, &t)) << i;
    }
}

struct OverlayCase {
    const char* what;
    MFS_Style dst, src, expected;
};

// Overlay changes dst in place: a nonzero source attribute replaces the one in dst and a 0 leaves
// it alone. An overlay therefore can't unset anything, only turn it off with 1. The reduction
// level is left out in both directions. For example, 5 0 1 over 3 12 2 gives 5 12 1.
TEST(StyleAlgebra, Overlay) {
    const OverlayCase cases[] = {
        {"empty source changes nothing", kFull, kEmpty, kFull},
        {"set attributes replace", kFull, {{5, 0, 1, 0, 2, 0, 3, 0, 0, 0, 0}}, {{5, 12, 1, 2, 2, 2, 3, 10, 20, 30, 1}}},
        {"colour replaces", kEmpty, {{0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0}}, {{0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0}}},
        {"reduction level of the source is ignored", kFull, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}}, kFull},
        {"reduction level of the destination stays", {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}}, kFull,
         {{3, 12, 2, 2, 1, 2, 1, 10, 20, 30, 2}}},
    };
    for (const OverlayCase& c : cases) {
        MFS_Style dst = c.dst;
        MFS_Style_Overlay(&dst, &c.src);
        EXPECT_EQ(dst, c.expected) << c.what;
    }
}

struct InheritCase {
    const char* what;
    MFS_Style style, parent, expected;
};

// Inherit resolves a style against its parent: a nonzero attribute of the style wins and a 0 takes
// the parent's value. An explicit off is 1, so it wins over the parent's 2. The reduction level is
// the exception, being the sum of both: 1 and 2 give 3. The sum of 32000 and 32000 is 64000, too
// large for the 16-bit attribute, so it is held at 32767 instead of wrapping to a negative level.
TEST(StyleAlgebra, Inherit) {
    const InheritCase cases[] = {
        {"reduction levels add", {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
         {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}}},
        {"unset attributes come from the parent", {{0, 14, 0, 1, 0, 0, 0, 0, 0, 0, 0}}, kFull,
         {{3, 14, 2, 1, 1, 2, 1, 10, 20, 30, 1}}},
        {"an empty parent gives the style", kFull, kEmpty, kFull},
        {"an explicit off overrides an on", {{0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}}, {{0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0}},
         {{0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}}},
        {"levels are held in range", {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32000}}, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32000}},
         {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32767}}},
    };
    for (const InheritCase& c : cases) {
        MFS_Style out;
        MFS_Style_Inherit(&out, &c.style, &c.parent);
        EXPECT_EQ(out, c.expected) << c.what;
        // The result may overwrite either input.
        MFS_Style style = c.style;
        // With the output aliased to an input, each attribute must be read from both styles before
        // it is written. Copying the parent into the output first, for instance, would wipe out
        // the style's own values here.
        MFS_Style_Inherit(&style, &style, &c.parent);
        EXPECT_EQ(style, c.expected) << c.what << " (into the style)";
        MFS_Style parent = c.parent;
        MFS_Style_Inherit(&parent, &c.style, &parent);
        EXPECT_EQ(parent, c.expected) << c.what << " (into the parent)";
    }
}

struct KeepCommonCase {
    const char* what;
    MFS_Style style, other;
    Bool start;
    MFS_Style expected;
};

// KeepCommon narrows a running style to what it shares with another one, setting differing
// attributes to 0. A nonzero start copies the other style whole, so the old content of the running
// style doesn't matter on the first call of a series. Colour is compared as one unit: 10 20 30
// against 10 20 31 clears all three channels, since a partly cleared colour would be a different
// colour. The reduction level takes no part once the series has started.
TEST(StyleAlgebra, KeepCommon) {
    const KeepCommonCase cases[] = {
        {"start copies everything", kEmpty, kFull, 1, kFull},
        {"equal styles keep all", kFull, kFull, 0, kFull},
        {"blue alone clears the colour", kFull, {{3, 12, 2, 2, 1, 2, 1, 10, 20, 31, 1}}, 0,
         {{3, 12, 2, 2, 1, 2, 1, 0, 0, 0, 1}}},
        {"each differing attribute clears", kFull, {{4, 12, 1, 2, 1, 3, 1, 10, 20, 30, 1}}, 0,
         {{0, 12, 0, 2, 1, 0, 1, 10, 20, 30, 1}}},
        {"the reduction level stays", kFull, {{3, 12, 2, 2, 1, 2, 1, 10, 20, 30, 5}}, 0, kFull},
    };
    for (const KeepCommonCase& c : cases) {
        MFS_Style style = c.style;
        MFS_Style_KeepCommon(&style, &c.other, c.start);
        EXPECT_EQ(style, c.expected) << c.what;
    }
}

struct RedundantCase {
    const char* what;
    MFS_Style style, parent;
    MFS_Style expected;
    // The expected return value: 1 when no attribute is left set after the removal, otherwise 0.
    Bool setsNothing;
};

// RemoveRedundant clears the attributes that the parent would supply anyway. Colour again goes or
// stays as a whole, so 10 20 31 under a parent with 10 20 30 keeps its equal red and green too. An
// off (1) under an unset parent (0) differs from it and is kept.
TEST(StyleAlgebra, RemoveRedundant) {
    MFS_Style fullLevel1 = kFull;  // kFull carries reduction level 1
    MFS_Style fullLevel0 = kFull;
    // With level 0 in the parent, the first case leaves only the style's level 1. That alone makes
    // the result 0, because a style with a reduction level still has an effect.
    fullLevel0.attr[kMFSStyleReduction] = 0;
    const RedundantCase cases[] = {
        {"equal with a reduction level", fullLevel1, fullLevel0, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}, 0},
        {"equal without one", fullLevel0, fullLevel0, kEmpty, 1},
        {"the empty style", kEmpty, kFull, kEmpty, 1},
        {"one channel apart keeps the colour", {{0, 0, 0, 0, 0, 0, 0, 10, 20, 31, 0}}, fullLevel0,
         {{0, 0, 0, 0, 0, 0, 0, 10, 20, 31, 0}}, 0},
        {"a differing size stays", {{3, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, fullLevel0,
         {{0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, 0},
        {"an off under an unset parent stays", {{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}, kEmpty,
         {{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}, 0},
    };
    for (const RedundantCase& c : cases) {
        MFS_Style style = c.style;
        // The call edits the style in place, so it has to run before the comparison below.
        EXPECT_EQ(MFS_Style_RemoveRedundant(&style, &c.parent), c.setsNothing) << c.what;
        EXPECT_EQ(style, c.expected) << c.what;
    }
}

// Toggling compares the value shown in the current style with the requested one. If they are
// equal, the target style gets 1 (off), otherwise it gets the requested value. Overbar 2 shown
// with 4 requested therefore gives 4, and only a second request for 4 gives 1.
TEST(StyleAlgebra, ToggleAttribute) {
    struct Case {
        const char* what;
        int16_t shown;
        uint32_t attribute;
        int16_t value;
        int16_t expected;
    };
    const Case cases[] = {
        {"bold shown turns off", 2, kMFSStyleWeight, 2, 1},
        {"regular shown turns bold", 1, kMFSStyleWeight, 2, 2},
        {"unset shown turns on", 0, kMFSStyleUnderline, 2, 2},
        {"another overbar switches kind", 2, kMFSStyleOverbar, 4, 4},
        {"the same overbar turns off", 4, kMFSStyleOverbar, 4, 1},
    };
    for (const Case& c : cases) {
        // Both styles start empty, so a write to an attribute other than the chosen one would show
        // up in the comparison.
        MFS_Style current = kEmpty, style = kEmpty;
        current.attr[c.attribute] = c.shown;
        MFS_Style_ToggleAttribute(&current, &style, c.attribute, c.value);
        MFS_Style expected = kEmpty;
        expected.attr[c.attribute] = c.expected;
        EXPECT_EQ(style, expected) << c.what;
    }
    MFS_Style style = kFull;
    MFS_Style_ToggleAttribute(&kEmpty, &style, kMFSStyleNoAttribute, 2);
    // An index past the last attribute must leave the style alone. This one would be negative as a
    // signed 32-bit number, so a signed check against the upper bound alone would let it through.
    MFS_Style_ToggleAttribute(&kEmpty, &style, 4000000000u, 2);
    EXPECT_EQ(style, kFull);
}

// The codes and indices map both ways. An unknown code gives 11, one past the last index, and
// index 11 gives the null character.
TEST(StyleAlgebra, AttributeCodes) {
    const char* codes = "P#WSUOTRGL+";
    for (uint32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(MFS_Style_AttributeFromCode(static_cast<UniChar>(codes[i])), i) << codes[i];
        EXPECT_EQ(MFS_Style_AttributeCode(i), codes[i]);
    }
    // The last two values are 0x12B and 0xFF23, whose low bytes are the codes '+' and '#'. They
    // must not match, so the lookup has to compare the full 16 bits. The lower-case p shows that
    // case matters.
    const UniChar others[] = {u'p', u'X', u'-', 0, u'\x2B' + 0x100, u'#' + 0xFF00};
    for (UniChar c : others) EXPECT_EQ(MFS_Style_AttributeFromCode(c), 11u) << int(c);
    EXPECT_EQ(MFS_Style_AttributeCode(11), '\0');
    // Ties the named constant to its code, since the loop above works with bare indices.
    EXPECT_EQ(MFS_Style_AttributeCode(kMFSStyleReduction), '+');
}

// ---- Colours ------------------------------------------------------------------------

TEST(StyleColor, SetAndGet) {
    struct Case {
        RGBColorStruct in;
        MFS_Style stored;
        RGBColorStruct out;
    };
    // A channel is stored as its high byte plus 1, which keeps 0 free for "no colour". 0x12AB is
    // stored as 0x13 and 0xFFFF as 256. Reading back subtracts 1 and repeats the byte, so 0x13
    // gives 0x1212 and 256 gives 0xFFFF. The low byte is lost: 0x00FF comes back as 0.
    const Case cases[] = {
        {{0x12AB, 0x3400, 0xFFFF}, {{0, 0, 0, 0, 0, 0, 0, 0x13, 0x35, 256, 0}}, {0x1212, 0x3434, 0xFFFF}},
        {{0, 0, 0}, {{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0}}, {0, 0, 0}},
        {{0, 0, 1}, {{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0}}, {0, 0, 0}},
        {{0x00FF, 0x0100, 0x8080}, {{0, 0, 0, 0, 0, 0, 0, 1, 2, 0x81, 0}}, {0, 0x0101, 0x8080}},
    };
    for (const Case& c : cases) {
        MFS_Style style = kEmpty;
        MFS_Style_SetColor(&c.in, &style);
        EXPECT_EQ(style, c.stored) << c.in;
        RGBColorStruct out = {9, 9, 9};
        EXPECT_TRUE(MFS_Style_GetColor(&style, &out));
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(StyleColor, NoColorIsUndefined) {
    MFS_Style style = kFull;
    style.attr[kMFSStyleRed] = 0;  // red 0: no colour, whatever green and blue hold
    RGBColorStruct out = {7, 7, 7};
    // Failure is reported twice, by the return value and by the undefined colour written over the
    // 7s, so a caller that ignores the result doesn't go on with old channel values.
    EXPECT_FALSE(MFS_Style_GetColor(&style, &out));
    EXPECT_EQ(out, kColorUndefined);
    EXPECT_TRUE(Color_IsUndefined(&out));
    // Black and colours one or two units away from it are real colours, so the test for the
    // undefined colour can't be a loose "nearly black".
    const RGBColorStruct defined[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {0, 0, 2}, {0xFFFF, 0xFFFF, 0xFFFF}};
    for (const RGBColorStruct& c : defined) EXPECT_FALSE(Color_IsUndefined(&c)) << c;
}

TEST(StyleColor, StoredChannelsOutOfRangeStayInRange) {
    // A document may hold any attribute value; channels read back clamped.
    MFS_Style style = {{0, 0, 0, 0, 0, 0, 0, 300, -5, 0, 0}};
    RGBColorStruct out;
    // Red is nonzero, so a colour is present. Its 300 would give 299 after the subtraction and is
    // held at 255, which expands to 0xFFFF. Green -5 and blue 0 would fall below 0 and are held at
    // 0.
    EXPECT_TRUE(MFS_Style_GetColor(&style, &out));
    EXPECT_EQ(out, (RGBColorStruct{0xFFFF, 0, 0}));
}

TEST(StyleColor, SixteenToEightBits) {
    struct Case {
        RGBColorStruct rgb;
        uint8_t bytes[4];
    };
    // The high byte is taken without rounding, so 0x00FF becomes 0x00 and not 0x01. The fourth
    // byte is written as 0, which the 9s placed in the buffer beforehand make visible.
    const Case cases[] = {
        {{0x12AB, 0x3400, 0xFFFF}, {0x12, 0x34, 0xFF, 0}},
        {{0x00FF, 0x0100, 0x8080}, {0x00, 0x01, 0x80, 0}},
    };
    for (const Case& c : cases) {
        uint8_t bytes[4] = {9, 9, 9, 9};
        Color_RGB16To8(bytes, &c.rgb);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[i], c.bytes[i]) << c.rgb << " byte " << i;
    }
}

TEST(StyleColor, Blend) {
    struct Case {
        RGBColorStruct a, b;
        float t;
        RGBColorStruct out;
    };
    // The factor t is the weight of the first colour and 1 - t that of the second: 1000 and 0 at
    // 0.4 give 400, 0 and 1000 give 600. In the second case 150.5 becomes 150 and 1.5 becomes 1.
    // NaN needs its own handling, because comparisons with it are false and converting it to an
    // integer is undefined in C++; the result is black.
    const Case cases[] = {
        {{1000, 0, 65535}, {0, 1000, 65535}, 0.4f, {400, 600, 65535}},
        {{100, 201, 3}, {201, 100, 0}, 0.5f, {150, 150, 1}},  // halves truncate
        {{7, 8, 9}, {1, 2, 3}, 1.0f, {7, 8, 9}},
        {{7, 8, 9}, {1, 2, 3}, 0.0f, {1, 2, 3}},
        {{65535, 0, 0}, {0, 65535, 0}, 2.0f, {65535, 0, 0}},  // outside 0..1: held in range
        {{1, 2, 3}, {4, 5, 6}, std::numeric_limits<float>::quiet_NaN(), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        RGBColorStruct out;
        Color_Blend(&c.a, &c.b, &out, c.t);
        EXPECT_EQ(out, c.out) << c.a << c.b << " t " << c.t;
    }
    RGBColorStruct a = {1000, 1000, 1000}, b = {0, 0, 0};
    // Each channel of the input must be read before the same channel of the output is written.
    Color_Blend(&a, &b, &a, 0.25f);  // the result may overwrite an input
    EXPECT_EQ(a, (RGBColorStruct{250, 250, 250}));
}

TEST(StyleNumbers, IsFinite) {
    const struct {
        double x;
        Bool finite;
    } cases[] = {
        {0.0, 1},
        {-1e308, 1},
        {std::numeric_limits<double>::denorm_min(), 1},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    // The result is compared with exactly 1 or 0, so another nonzero value for "finite" would
    // fail.
    for (const auto& c : cases) EXPECT_EQ(Num_IsFinite(c.x), c.finite) << c.x;
}

// ---- Size ladder ----------------------------------------------------------------------

TEST(StyleSizes, StepFontSize) {
    // A step goes to the next ladder size strictly above or below the given one, so 13, which is
    // not on the ladder, goes to 14 or 12. Only the sign of the direction counts: 24 by 5 is one
    // step to 36, and direction 0 changes nothing. When the ladder has no size further that way,
    // the input is returned as it is, even off the ladder: 5 down stays 5 and 200 up stays 200,
    // while 200 down gives 128.
    const struct {
        int32_t size, direction, expected;
    } cases[] = {
        {12, 1, 14},   {12, -1, 10},  {5, 1, 8},      {5, -1, 5},    {8, -1, 8},    {72, 1, 128},
        {128, 1, 128}, {200, -1, 128}, {200, 1, 200}, {13, 1, 14},   {13, -1, 12},  {8, 1, 9},
        {128, -1, 72}, {0, 1, 8},     {-3, -1, -3},   {12, 0, 12},   {24, 5, 36},   {24, -7, 18},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MFS_Style_StepFontSize(c.size, c.direction), c.expected) << c.size << " by " << c.direction;
}

// ---- Default styles of the text types ---------------------------------------------------

class StyleDefaults : public testing::Test {
protected:
    void SetUp() override {
        // The application preferences are shared by the whole process. They are saved before
        // FillDefaults overwrites them and put back in TearDown, otherwise the numbers written
        // here would leak into later tests.
        saved_ = Prefs_App();
        sketch_ = std::make_unique<Sketch>();
        FillDefaults();
    }
    void TearDown() override { Prefs_App() = saved_; }

    // Type k's default: every attribute 10 + k in the sketch, 20 + k in the
    // application.
    void FillDefaults() {
        for (uint32_t k = 0; k < kTextTypeCount; ++k) {
            // The values differ by type and by record, so a read or write in the wrong place shows
            // in the number: type 2 holds 12 in the sketch and 22 in the application.
            MFS_Style_Fill(&sketch_->d.pref.text.textStyle[k], static_cast<int16_t>(10 + k));
            MFS_Style_Fill(&Prefs_App().sketch.text.textStyle[k], static_cast<int16_t>(20 + k));
        }
    }

    // Both accessors return references, so the tests can set switches and read results in the live
    // records.
    TextPrefStruct& SketchText() { return sketch_->d.pref.text; }
    TextPrefStruct& AppText() { return Prefs_App().sketch.text; }

    AppPrefsRecord saved_;
    std::unique_ptr<Sketch> sketch_;
};

TEST_F(StyleDefaults, GetFromTheSketchOrTheApplication) {
    for (uint32_t type = 0; type < kTextTypeCount; ++type) {
        MFS_Style out;
        // The function returns its output pointer, which lets a call be used as an expression. A
        // null sketch, as below, selects the application's defaults.
        EXPECT_EQ(MFS_Style_GetDefaultForTextType(&out, type, sketch_.get()), &out);
        EXPECT_EQ(out, SketchText().textStyle[type]) << type;
        MFS_Style_GetDefaultForTextType(&out, type, nullptr);
        EXPECT_EQ(out, AppText().textStyle[type]) << type;
    }
    // Category 8 (iterated images, pictures) and beyond have no default.
    for (uint32_t type : {6u, uint32_t{kTextTypeNone}, 0xFFFFFFFFu}) {
        // Starting from a full style proves that the output is actively cleared for an unknown
        // type and not just left untouched.
        MFS_Style out = kFull;
        MFS_Style_GetDefaultForTextType(&out, type, sketch_.get());
        EXPECT_TRUE(MFS_Style_IsEmpty(&out)) << type;
    }
}

// The sketch and the application each hold a switch that decides only whether their own default is
// updated. Without a sketch, the application's record is still handled.
TEST_F(StyleDefaults, SetFollowsEachRecordsOwnSwitch) {
    const MFS_Style applied = {{0, 30, 2, 0, 0, 4, 0, 5, 6, 7, 1}};
    struct Case {
        const char* what;
        Bool sketchSwitch, appSwitch, withSketch;
        Bool sketchChanges, appChanges;
    };
    const Case cases[] = {
        {"both switches on", 1, 1, 1, 1, 1},
        {"the sketch's switch off", 0, 1, 1, 0, 1},
        {"the application's switch off", 1, 0, 1, 1, 0},
        {"both off: the defaults stay", 0, 0, 1, 0, 0},
        {"no sketch", 1, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // The defaults are rebuilt for each case, because an update inherits from the old default
        // and would otherwise build on the previous case.
        FillDefaults();
        SketchText().updateTextPrefsWhenApplyingTextStyles = c.sketchSwitch;
        AppText().updateTextPrefsWhenApplyingTextStyles = c.appSwitch;
        const uint32_t type = kTextTypeValues;
        MFS_Style_SetDefaultForTextType(type, &applied, c.withSketch ? sketch_.get() : nullptr);

        // Style over the old default (levels added), then the overbar off.
        MFS_Style sketchExpected = {{12, 30, 2, 12, 12, 1, 12, 5, 6, 7, 13}};
        MFS_Style appExpected = {{22, 30, 2, 22, 22, 1, 22, 5, 6, 7, 23}};
        MFS_Style sketchOld, appOld;
        MFS_Style_Fill(&sketchOld, 12);
        MFS_Style_Fill(&appOld, 22);
        EXPECT_EQ(SketchText().textStyle[type], c.sketchChanges ? sketchExpected : sketchOld) << c.what;
        EXPECT_EQ(AppText().textStyle[type], c.appChanges ? appExpected : appOld) << c.what;
        // The neighbouring types must still hold their fill values, which catches a write at the
        // wrong index.
        for (uint32_t other = 0; other < kTextTypeCount; ++other) {
            if (other == type) continue;
            MFS_Style s, a;
            MFS_Style_Fill(&s, static_cast<int16_t>(10 + other));
            MFS_Style_Fill(&a, static_cast<int16_t>(20 + other));
            EXPECT_EQ(SketchText().textStyle[other], s) << c.what << " type " << other;
            EXPECT_EQ(AppText().textStyle[other], a) << c.what << " type " << other;
        }
    }
}

TEST_F(StyleDefaults, SetWithADefaultAsTheStyleAndAnUnknownType) {
    // Passing the stored default itself applies it once to each record.
    SketchText().updateTextPrefsWhenApplyingTextStyles = 1;
    AppText().updateTextPrefsWhenApplyingTextStyles = 1;
    // The style passed in lives inside a record that this call changes, so its original value has
    // to serve for both updates. The application gets level 20 + 20 = 40 and the sketch 20 + 10 =
    // 30. If the application were updated first and the style then read again, the sketch would
    // end at 50.
    MFS_Style_SetDefaultForTextType(kTextTypeLabels, &AppText().textStyle[0], sketch_.get());
    EXPECT_EQ(AppText().textStyle[0], (MFS_Style{{20, 20, 20, 20, 20, 1, 20, 20, 20, 20, 40}}));
    EXPECT_EQ(SketchText().textStyle[0], (MFS_Style{{20, 20, 20, 20, 20, 1, 20, 20, 20, 20, 30}}));

    // Taken after the first call, so the comparison covers only the call with the unknown type.
    const AppPrefsRecord before = Prefs_App();
    MFS_Style_SetDefaultForTextType(kTextTypeNone, &kFull, sketch_.get());
    for (uint32_t k = 0; k < kTextTypeCount; ++k) EXPECT_EQ(AppText().textStyle[k], before.sketch.text.textStyle[k]);
}

TEST_F(StyleDefaults, ApplicationDefaultsAfterInit) {
    // Replaces the fixture's fill values in the live application record; TearDown brings the saved
    // preferences back.
    Prefs_InitAppPrefs(&Prefs_App(), 1);
    const struct {
        int16_t weight, size;
        const char* family;
    } expected[kTextTypeCount] = {
        {2, 24, "Times New Roman"}, {1, 16, "Times New Roman"}, {1, 18, "Times New Roman"},
        {1, 16, "Arial"},           {1, 14, "Arial"},           {1, 14, "Arial"},
    };
    for (uint32_t k = 0; k < kTextTypeCount; ++k) {
        const MFS_Style& s = AppText().textStyle[k];
        EXPECT_EQ(s.attr[kMFSStyleWeight], expected[k].weight) << k;
        EXPECT_EQ(s.attr[kMFSStyleSize], expected[k].size) << k;
        // The expected font is looked up by family name, so the test doesn't depend on the number
        // the registry gives to a font.
        EXPECT_EQ(s.attr[kMFSStyleFont], FontRegistry_PlatformFontIDFromName(expected[k].family)) << k;
        // These attributes must be explicitly off and not 0, so that the default settles them
        // instead of leaving them unset.
        for (uint32_t a : {kMFSStyleSlant, kMFSStyleUnderline, kMFSStyleOverbar, kMFSStyleWidth})
            EXPECT_EQ(s.attr[a], kMFSStyleOff) << k << " attribute " << a;
        RGBColorStruct color;
        // The return value tells explicit black, stored as 1 1 1, from a missing colour.
        EXPECT_TRUE(MFS_Style_GetColor(&s, &color)) << k;
        EXPECT_EQ(color, (RGBColorStruct{0, 0, 0})) << k;
        EXPECT_EQ(s.attr[kMFSStyleReduction], 0) << k;
    }
}

}  // namespace
