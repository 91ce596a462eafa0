// The formula-text typesetting back end: fonts of styles, the geometry of
// runs, symbols, brackets and decorations against QFontMetricsF on the
// reference device, the font cache, colours and shapes at chosen pixels,
// the caret and the choice of graphics context.
#include <algorithm>
#include <cmath>
#include <string>

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <gtest/gtest.h>

#include "engine/commands/prefs.h"
#include "engine/mfs/mfs_style.h"
#include "platform/fontregistry.h"
#include "platform/gctx.h"
#include "platform/mfsos.h"
#include "platform/os.h"
#include "tests/support/test_support.h"

using testing_support::U;

namespace {

// Fills every attribute with the off value first, so a test sets just what it cares about.
// Reduction is then put to 0, which leaves the size as given: size 12 comes out as a 12-pixel
// font. Colour attributes run from 1 to 256, so black is 1, not 0.
MFS_Style Style(const char* family, int16_t size, bool bold = false, bool italic = false) {
    MFS_Style s;
    MFS_Style_Fill(&s, kMFSStyleOff);
    s.attr[kMFSStyleFont] = FontRegistry_PlatformFontIDFromName(family);
    s.attr[kMFSStyleSize] = size;
    s.attr[kMFSStyleReduction] = 0;
    if (bold) s.attr[kMFSStyleWeight] = kMFSStyleOn;
    if (italic) s.attr[kMFSStyleSlant] = kMFSStyleOn;
    s.attr[kMFSStyleRed] = 1;  // black
    s.attr[kMFSStyleGreen] = 1;
    s.attr[kMFSStyleBlue] = 1;
    return s;
}

// The expected values come from Qt itself, using the font the back end picked and the image of the
// reference context, so both sides measure with the same resolution. The check is EXPECT_TRUE
// because the ASSERT macros return without a value and cannot stand in a function that returns
// one.
QFontMetricsF ReferenceMetrics(const MFS_Style& style) {
    QFont font;
    EXPECT_TRUE(MFS_OS_FontForStyle(&style, &font));
    return QFontMetricsF(font, GCtx_Image(GCtx_Reference()));
}

// Measures on the reference context, also for tests that draw on another one. The start value -1
// cannot pass for a real width, so a call that writes nothing shows up as a failure.
int32_t Width(const MFS_Style& style, const std::u16string& text) {
    int32_t width = -1;
    MFS_OS_MeasureTextWidth(nullptr, GCtx_Reference(), &style, text.data(), static_cast<int32_t>(text.size()),
                            &width);
    return width;
}

// Disposes of the context at the end of the scope, also when an ASSERT leaves the test early.
// Build one guard for each context: two guards over the same pointer would dispose of it twice.
struct ContextGuard {
    GCtx* gc;
    ~ContextGuard() { GCtx_Dispose(gc); }
};

// The white ground is needed because IsInk looks at red, green and blue and not at alpha. The fill
// colour is still white on return, so a test that draws must set its own colour or pass a style.
GCtx* WhiteContext(int width, int height) {
    GCtx* gc = GCtx_NewImageContext(width, height);
    GCtx_SetFillRGB(gc, 1, 1, 1, 1);
    GCtx_FillRect(gc, 0, 0, width, height);
    return gc;
}

// A pixel counts as ink when one of its colour channels falls below 200. Pure red therefore counts
// through its green and blue, while the faintest antialiased edges on white still pass for paper.
// A pixel that cannot be read is no ink.
bool IsInk(const GCtx* gc, int x, int y) {
    uint8_t p[4];
    return GCtx_ReadPixel(gc, x, y, p) && (p[0] < 200 || p[1] < 200 || p[2] < 200);
}

// Ink found inside and outside the rectangle [left, right) x [top, bottom).
struct InkCount {
    int inside = 0;
    int outside = 0;
};
// Scans the whole image, so outside catches stray ink anywhere on it. The rectangle may reach past
// the image without harm, since just pixels that exist are visited.
InkCount CountInk(const GCtx* gc, int left, int top, int right, int bottom) {
    InkCount count;
    for (int y = 0; y < GCtx_ImageHeight(gc); ++y)
        for (int x = 0; x < GCtx_ImageWidth(gc); ++x)
            if (IsInk(gc, x, y)) {
                bool in = x >= left && x < right && y >= top && y < bottom;
                // Both branches name an int member, so the conditional is an lvalue and the
                // increment lands in the chosen counter.
                ++(in ? count.inside : count.outside);
            }
    return count;
}

// INT_Point holds the vertical coordinate first. At(20, 60) gives {60, 20}, which is x 20 and y
// 60; writing the braces by hand in x, y order would swap the axes.
INT_Point At(int x, int y) { return INT_Point{static_cast<INT_Coord>(y), static_cast<INT_Coord>(x)}; }

}  // namespace

// The faces must be available where the tests run, since the check is on the face Qt really
// matched and not on the name asked for.
TEST(MfsOS, DefaultFamiliesResolveToTheirMetricCompatibleFaces) {
    struct Case {
        const char* family;
        const char* face;
    } cases[] = {{"Times New Roman", "Liberation Serif"}, {"Arial", "Liberation Sans"}};
    for (const Case& c : cases) {
        MFS_Style style = Style(c.family, 12);
        QFont font;
        ASSERT_TRUE(MFS_OS_FontForStyle(&style, &font)) << c.family;
        // QFontInfo describes the matched font. QFont::family would just repeat the request and
        // could not show a substitution.
        EXPECT_EQ(QFontInfo(font).family().toStdString(), c.face);
        EXPECT_EQ(font.pixelSize(), 12);
        EXPECT_EQ(font.hintingPreference(), QFont::PreferNoHinting);
    }
}

TEST(MfsOS, FontTraitsFollowTheStyle) {
    MFS_Style style = Style("Arial", 14, true, true);
    style.attr[kMFSStyleWidth] = kMFSStyleExpanded;
    QFont font;
    ASSERT_TRUE(MFS_OS_FontForStyle(&style, &font));
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());
    EXPECT_EQ(font.stretch(), int{QFont::Expanded});
    // The same QFont object is filled again, so the second call has to replace the stretch left by
    // the first.
    style.attr[kMFSStyleWidth] = kMFSStyleCondensed;
    ASSERT_TRUE(MFS_OS_FontForStyle(&style, &font));
    EXPECT_EQ(font.stretch(), int{QFont::Condensed});
}

// Each measure is cut towards zero on its own, so ascent plus descent can come out almost two
// pixels below the exact sum. The casts on the expected side must cut in the same way; rounding
// would differ wherever the fraction is a half or more.
TEST(MfsOS, FontMetricsAreTheReferenceMetricsTruncated) {
    for (const char* family : {"Times New Roman", "Arial"}) {
        for (int16_t size : {9, 12, 24, 48}) {
            MFS_Style style = Style(family, size);
            QFontMetricsF reference = ReferenceMetrics(style);
            int32_t ascent = -1, descent = -1, leading = -1;
            MFS_OS_GetFontMetrics(GCtx_Reference(), &style, &ascent, &descent, &leading);
            EXPECT_EQ(ascent, static_cast<int32_t>(reference.ascent())) << family << " " << size;
            EXPECT_EQ(descent, static_cast<int32_t>(reference.descent())) << family << " " << size;
            EXPECT_EQ(leading, static_cast<int32_t>(reference.leading())) << family << " " << size;
            EXPECT_GT(ascent, descent);
            // The tolerance is an integer division: 3 at size 9, 4 at size 12 and 13 at size 48.
            // It is wide enough for the families' different proportions but would catch a size
            // taken as points at a higher resolution.
            EXPECT_NEAR(ascent + descent, size, size / 4 + 1);  // a pixel-sized font
        }
    }
}

// The advance of the whole run is taken first and cut once. Adding up cut widths of single
// characters would lose up to a pixel for each and would miss kerning.
TEST(MfsOS, RunWidthsAreTypographicWidthsTruncated) {
    struct Case {
        const char* family;
        int16_t size;
        bool bold;
        const char* text;
    } cases[] = {
        {"Times New Roman", 12, false, "Hello, world"},
        {"Times New Roman", 36, false, "AB = 3.5 cm"},
        {"Arial", 12, false, "m∠ABC"},
        {"Arial", 12, true, "m∠ABC"},
        {"Arial", 72, false, "W"},
    };
    for (const Case& c : cases) {
        MFS_Style style = Style(c.family, c.size, c.bold);
        std::u16string text = U(c.text);
        QFontMetricsF reference = ReferenceMetrics(style);
        QString q = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
        EXPECT_EQ(Width(style, text), static_cast<int32_t>(reference.horizontalAdvance(q))) << c.text;
    }
    // Relative to each other: size scales widths, bold widens, runs add up.
    MFS_Style small = Style("Arial", 12), large = Style("Arial", 24), bold = Style("Arial", 12, true);
    // Cutting alone explains a small gap: an exact 30.6 is measured as 30 and doubled to 60, while
    // the exact 61.2 at twice the size is measured as 61.
    EXPECT_NEAR(Width(large, U("Geometry")), 2 * Width(small, U("Geometry")), 2);
    EXPECT_GT(Width(bold, U("Geometry")), Width(small, U("Geometry")));
    // Two cut halves can lose a pixel that the joined run keeps, so the sum is allowed to be off
    // by one.
    EXPECT_NEAR(Width(small, U("GeoGeo")), 2 * Width(small, U("Geo")), 1);
    EXPECT_EQ(Width(small, U("")), 0);
}

// The outputs must be written even when nothing can be measured, so callers may use them without a
// check. Every variable starts at 1; if none were written, the sum below would be 10.
TEST(MfsOS, WithoutAGraphicsContextMeasuresAreZero) {
    MFS_Style style = Style("Arial", 12);
    std::u16string text = U("abc");
    int32_t a = 1, d = 1, l = 1, w = 1, ow = 1, cw = 1, top = 1, bottom = 1, index = 1;
    Bool after = 1;
    MFS_OS_GetFontMetrics(nullptr, &style, &a, &d, &l);
    MFS_OS_MeasureTextWidth(nullptr, nullptr, &style, text.data(), 3, &w);
    MFS_OS_TextIndexAtOffset(nullptr, text.data(), 3, nullptr, &style, 100, &index, &after);
    MFS_OS_MeasureFenceGlyph(nullptr, &style, '(', ')', 40, &ow, &cw, &top, &bottom);
    EXPECT_EQ(a + d + l + w + ow + cw + top + bottom + index + after, 0);
    EXPECT_EQ(MFS_OS_MeasureSpecialGlyph(nullptr, &style, 97, 12, 0), 0);
    // The ascent goes in and comes out: the decoration adds to what the caller passes. Without a
    // context nothing is added, though kind 2 would otherwise raise it.
    int32_t ascent = 5;
    style.attr[kMFSStyleOverbar] = 2;
    MFS_OS_MeasureDecoration(nullptr, &style, 20, &ascent);
    EXPECT_EQ(ascent, 5);
}

// Offsets before the run give 0 and offsets past its end give its length, 4. In between, one pixel
// past the end of "ab" is still nearest to boundary 2, and one pixel short of the end of "abc"
// already rounds up to 3. At size 24 the letters are wide enough to make this clear.
TEST(MfsOS, TextIndexAtOffsetIsTheNearestCharacterBoundary) {
    MFS_Style style = Style("Times New Roman", 24);
    std::u16string text = U("abcd");
    int32_t ab = Width(style, U("ab"));
    int32_t abc = Width(style, U("abc"));
    struct Case {
        int32_t x, index;
    } cases[] = {{-10, 0}, {0, 0}, {ab + 1, 2}, {abc - 1, 3}, {1000, 4}};
    for (const Case& c : cases) {
        int32_t index = -1;
        // Starts at 1 so that the 0 expected below proves the call wrote it.
        Bool after = 1;
        MFS_OS_TextIndexAtOffset(nullptr, text.data(), 4, GCtx_Reference(), &style, c.x, &index, &after);
        EXPECT_EQ(index, c.index) << c.x;
        EXPECT_EQ(after, 0);
    }
}

TEST(MfsOS, ATextRunDrawsInsideItsMeasuredBoxInItsColour) {
    struct Case {
        const char* family;
        int16_t size;
        const char* text;
    } cases[] = {{"Times New Roman", 24, "Hxg"}, {"Arial", 12, "AB = 3"}, {"Arial", 40, "Wy"}};
    for (const Case& c : cases) {
        ContextGuard guard{WhiteContext(200, 100)};
        MFS_Style style = Style(c.family, c.size);
        style.attr[kMFSStyleRed] = 256;  // red
        std::u16string text = U(c.text);
        int32_t ascent, descent, leading;
        MFS_OS_GetFontMetrics(guard.gc, &style, &ascent, &descent, &leading);
        int32_t width = Width(style, text);
        // The origin of a run is the left end of its baseline, so the box reaches from 60 - ascent
        // down to 60 + descent.
        INT_Point origin = At(20, 60);
        MFS_OS_DrawTextRun(nullptr, guard.gc, &style, origin, 1.0f, text.data(), static_cast<int32_t>(text.size()));
        // Glyphs may overhang their box by a pixel or two; nothing is drawn
        // farther away.
        InkCount ink = CountInk(guard.gc, 20 - 3, 60 - ascent - 3, 20 + width + 3, 60 + descent + 3);
        EXPECT_GT(ink.inside, 0) << c.text;
        EXPECT_EQ(ink.outside, 0) << c.text;
        // One strongly red pixel is enough. The edges of the glyphs blend with the white ground
        // into pinks, so asking for red in every inked pixel would fail.
        bool reddish = false;
        for (int y = 60 - ascent; y < 60 + descent && !reddish; ++y)
            for (int x = 20; x < 20 + width && !reddish; ++x) {
                uint8_t p[4];
                GCtx_ReadPixel(guard.gc, x, y, p);
                reddish = p[0] > 200 && p[1] < 80 && p[2] < 80;
            }
        EXPECT_TRUE(reddish) << c.text;
    }
}

// On an image at whole pixels a run is drawn from a picture of it made
// once: pixel for pixel what the painter draws, whatever the colour, the
// run's opacity, the context's alpha or the place, and under a translation
// off the pixel grid (drawn by the painter then).
TEST(MfsOS, RunsDrawnFromPicturesAreWhatThePainterDraws) {
    struct Case {
        const char *family, *text;
        int16_t size, red;  // red 1..256
        float opacity;
        double alpha, shift;  // the context's alpha, and a translation across
    } cases[] = {
        {"Arial", "AB1", 12, 1, 1.0f, 1.0, 0.0},   {"Times New Roman", "Hxg = y", 24, 256, 1.0f, 1.0, 0.0},
        {"Arial", "AB1", 14, 120, 0.5f, 1.0, 0.0}, {"Arial", "AB1", 14, 1, 1.0f, 0.4, 0.0},
        {"Times New Roman", "fi W", 18, 1, 1.0f, 1.0, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MFS_Style style = Style(c.family, c.size);
        style.attr[kMFSStyleRed] = c.red;
        std::u16string text = U(c.text);
        // Applies the alpha and the translation once, then draws the run at (10, 40), (47, 61) and
        // (84, 82). Both images go through this same code, so the way the glyphs are produced is
        // the one difference between them.
        auto draw = [&](GCtx* gc) {
            GCtx_SetAlpha(gc, c.alpha);
            GCtx_Translate(gc, c.shift, 0);
            for (int i = 0; i < 3; ++i)  // the second and third from the picture the first made
                MFS_OS_DrawTextRun(nullptr, gc, &style, At(10 + 37 * i, 40 + 21 * i), c.opacity, text.data(),
                                   static_cast<int32_t>(text.size()));
        };
        ContextGuard pictures{WhiteContext(240, 120)};
        draw(pictures.gc);
        // The switch takes no context and so holds for all of them. It must be set back to 1 after
        // the second image is drawn, or later tests would run with the painter in place of the
        // pictures.
        GCtx_SetDrawsShapesItself(0);
        ContextGuard painted{WhiteContext(240, 120)};
        draw(painted.gc);
        GCtx_SetDrawsShapesItself(1);
        // The count of ink keeps two blank images from passing as equal. Faded runs still count:
        // black at a context alpha of 0.4 over white gives about 153, below the limit of 200.
        int ink = 0, worst = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 240; ++x) {
                uint8_t a[4], b[4];
                GCtx_ReadPixel(painted.gc, x, y, a);
                GCtx_ReadPixel(pictures.gc, x, y, b);
                ink += IsInk(painted.gc, x, y);
                for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(a[k] - b[k]));
            }
        EXPECT_GT(ink, 0);
        // One step of 255 is allowed, for the two ways of blending may round differently.
        EXPECT_LE(worst, 1);
    }
}

// The off case is the control: the same spaces without the attribute must leave the image blank,
// which shows that the ink in the other case is the underline.
TEST(MfsOS, UnderlinedRunsDrawALineAlongTheirWidth) {
    for (int16_t underline : {kMFSStyleOff, kMFSStyleOn}) {
        ContextGuard guard{WhiteContext(120, 60)};
        MFS_Style style = Style("Arial", 24);
        style.attr[kMFSStyleUnderline] = underline;
        std::u16string spaces = U("    ");  // no glyph ink: only the underline can show
        int32_t width = Width(style, spaces);
        MFS_OS_DrawTextRun(nullptr, guard.gc, &style, At(10, 30), 1.0f, spaces.data(), 4);
        QFontMetricsF reference = ReferenceMetrics(style);
        // Qt gives the underline position as a distance below the baseline, hence the sum with 30.
        // It is rarely a whole number, so the line may fall on this row or the next, and the loop
        // accepts either.
        int y = static_cast<int>(std::floor(30 + reference.underlinePos()));
        int found = 0;
        for (int x = 10 + 1; x < 10 + width - 1; ++x)
            found += IsInk(guard.gc, x, y) || IsInk(guard.gc, x, y + 1) ? 1 : 0;
        // The loop leaves out the first and last column, where the line may cover just part of a
        // pixel. The rest are width - 2 columns and each must be inked, so a gap in the line fails
        // too.
        EXPECT_EQ(found, underline == kMFSStyleOn ? width - 2 : 0);
        InkCount ink = CountInk(guard.gc, 10, y - 2, 10 + width + 1, y + 4);
        EXPECT_EQ(ink.outside, 0);
    }
}

// The refused codes lie inside the table (33, 255), between the mapped codes above it (256, 257)
// and beyond both ends. 0x10000 would turn into code 0 if it were cut to 16 bits, and -1 would
// read before the start of a table. Code 257 has no character because the double bar is drawn as
// lines.
TEST(MfsOS, TheSymbolTableMapsItsCodesAndRefusesOthers) {
    struct Case {
        int32_t code;
        UniChar character;
    } cases[] = {
        {0, 0x0000},       {32, 0x00A0},      {97, 0x03B1},      {112, 0x03C0},      {176, 0x00B0},
        {208, 0x2220},     {242, 0x222B},     {258, 0x25B3},     {259, 0x2013},      {33, kMfsOSNoCharacter},
        {255, kMfsOSNoCharacter}, {256, kMfsOSNoCharacter}, {257, kMfsOSNoCharacter}, {260, kMfsOSNoCharacter},
        {-1, kMfsOSNoCharacter},  {0x10000, kMfsOSNoCharacter}, {INT32_MAX, kMfsOSNoCharacter},
    };
    for (const Case& c : cases) EXPECT_EQ(MFS_OS_SymbolCharacter(c.code), c.character) << c.code;
}

// The size argument matters for the double bar and for the extra space around code 259; the glyphs
// themselves take their size from the style. So the dash has the same width at 16 and at 64 and
// just the addition grows.
TEST(MfsOS, SpecialGlyphWidths) {
    MFS_Style style = Style("Times New Roman", 16);
    GCtx* gc = GCtx_Reference();
    int32_t question = Width(style, U("?"));
    int32_t alpha = Width(style, U("α"));
    int32_t dash = Width(style, U("–"));
    struct Case {
        int32_t code, size, width;
    } cases[] = {
        {257, 16, 14},  // the double bar: 7 size / 8
        {257, 12, 10},
        {97, 16, alpha},
        {33, 16, question},     // unmapped
        {1000, 16, question},   // outside the table
        {-5, 16, question},
        {259, 16, dash + 2},    // 2 (16 / 32) + 2
        {259, 64, dash + 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MFS_OS_MeasureSpecialGlyph(gc, &style, c.code, c.size, 0), c.width) << c.code << " " << c.size;
}

// Counts the inked columns of one row through the middle of the bars, then looks at each bar and
// at the gaps, so bars of the right total width in the wrong place fail as well.
TEST(MfsOS, TheDoubleBarDrawsTwoBarsOfThePenWidth) {
    struct Case {
        int32_t size;
        int barWidth;
    } cases[] = {{12, 1}, {32, 2}};
    for (const Case& c : cases) {
        ContextGuard guard{WhiteContext(80, 80)};
        MFS_Style style = Style("Arial", 12);
        INT_Point origin = At(10, 60);
        MFS_OS_DrawSpecialGlyph(guard.gc, &style, origin, 1.0f, kMfsOSSymbolDoubleBar, c.size, 0);
        int w = c.barWidth;
        // For size 12, left is 10 + 1 + 2 = 13 and right is 10 + 10 - 1 - 2 = 17, with paper at
        // 15. For size 32 they are 10 + 2 + 7 = 19 and 10 + 28 - 2 - 7 = 29, with paper at 24.
        int left = 10 + w + 7 * c.size / 32;
        int right = 10 + 7 * c.size / 8 - w - 7 * c.size / 32;
        int y = 60 - c.size / 2;  // halfway up the bars
        // Strokes stand on pixel centres: an odd width covers w columns,
        // an even one w - 1 and a half column on each side.
        int columns = w % 2 ? w : w + 1;
        int run = 0;
        for (int x = 0; x < 80; ++x) run += IsInk(guard.gc, x, y) ? 1 : 0;
        EXPECT_EQ(run, 2 * columns) << c.size;
        EXPECT_TRUE(IsInk(guard.gc, left, y)) << c.size;
        EXPECT_TRUE(IsInk(guard.gc, right, y)) << c.size;
        EXPECT_FALSE(IsInk(guard.gc, left - columns, y)) << c.size;
        EXPECT_FALSE(IsInk(guard.gc, (left + right) / 2, y)) << c.size;
    }
}

// Code 33 is unmapped and 5000 lies beyond the table; both must take the same fallback. The glyph
// is compared with an ordinary run at the same origin, so its position is tested along with its
// shape.
TEST(MfsOS, UnmappedSymbolsDrawAsAQuestionMark) {
    MFS_Style style = Style("Arial", 30);
    std::u16string question = U("?");
    for (int32_t code : {33, 5000}) {
        ContextGuard symbol{WhiteContext(60, 60)};
        ContextGuard text{WhiteContext(60, 60)};
        MFS_OS_DrawSpecialGlyph(symbol.gc, &style, At(10, 40), 1.0f, code, 30, 0);
        MFS_OS_DrawTextRun(nullptr, text.gc, &style, At(10, 40), 1.0f, question.data(), 1);
        int differ = 0, ink = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                differ += IsInk(symbol.gc, x, y) != IsInk(text.gc, x, y) ? 1 : 0;
                ink += IsInk(symbol.gc, x, y) ? 1 : 0;
            }
        EXPECT_GT(ink, 0) << code;
        EXPECT_EQ(differ, 0) << code;
    }
}

// The glyph is stretched vertically until ascent plus descent fill the height; its width stays the
// natural advance whatever the height. Top is measured from the baseline and is negative.
TEST(MfsOS, FenceGlyphsStretchToTheHeight) {
    MFS_Style style = Style("Times New Roman", 20);
    QFontMetricsF reference = ReferenceMetrics(style);
    double a = reference.ascent(), d = reference.descent();
    for (int32_t height : {20, 45, 90}) {
        int32_t openWidth, closeWidth, top, bottom;
        MFS_OS_MeasureFenceGlyph(GCtx_Reference(), &style, '(', ')', height, &openWidth, &closeWidth, &top, &bottom);
        // With an ascent of 18, a descent of 4 and a height of 44, the factor is 2, the top -36
        // and the bottom 8. Top and bottom are cut separately, each losing less than a pixel,
        // which is why their distance may miss the height by up to 2.
        double s = height / (a + d);
        EXPECT_EQ(openWidth, static_cast<int32_t>(reference.horizontalAdvance(QStringLiteral("("))));
        EXPECT_EQ(closeWidth, openWidth);
        EXPECT_EQ(top, static_cast<int32_t>(-(a * s))) << height;
        EXPECT_EQ(bottom, static_cast<int32_t>(d * s)) << height;
        EXPECT_NEAR(bottom - top, height, 2);
    }
    // Drawn from the origin (the top) down over the height; the closing
    // glyph past the opening one and the distance.
    ContextGuard guard{WhiteContext(120, 140)};
    const int32_t height = 90, distance = 40;
    int32_t openWidth, closeWidth, top, bottom;
    MFS_OS_MeasureFenceGlyph(guard.gc, &style, '(', ')', height, &openWidth, &closeWidth, &top, &bottom);
    // The origin here is the top of the glyphs, not a baseline as for text runs: the ink is
    // expected from y 20 to y 110. The closing glyph starts at 10 + openWidth + distance.
    MFS_OS_DrawFenceGlyph(guard.gc, &style, At(10, 20), 1.0f, '(', ')', height, distance);
    InkCount ink = CountInk(guard.gc, 10 - 2, 20 - 2, 10 + openWidth + distance + closeWidth + 3, 20 + height + 3);
    EXPECT_GT(ink.inside, 0);
    EXPECT_EQ(ink.outside, 0);
    InkCount opening = CountInk(guard.gc, 0, 20 + height / 2 - 10, 10 + openWidth + 1, 20 + height / 2 + 10);
    // The gap is searched over the full height of the image, so a closing glyph placed without the
    // distance would be caught here.
    InkCount between = CountInk(guard.gc, 10 + openWidth + 2, 0, 10 + openWidth + distance - 2, 140);
    EXPECT_GT(opening.inside, 0);
    EXPECT_EQ(between.inside, 0);
    // The opening glyph's ink spans most of the height: it is stretched.
    int inkTop = 140, inkBottom = -1;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 10 + openWidth + 2; ++x)
            if (IsInk(guard.gc, x, y)) {
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
    EXPECT_GT(inkBottom - inkTop, height * 2 / 3);
}

// Here p is the size divided by 13: 1 at size 13, 2 at 26 and about 1.54 at 20. Kinds 5 and 6 also
// grow with the width. Unlike the font measures, the height is rounded up, so the space reserved
// is at least what the decoration needs: 2.5 + 1.54 = 4.04 adds 5.
TEST(MfsOS, DecorationsAddTheirHeightRoundedUpToTheAscent) {
    struct Case {
        int16_t kind;
        int16_t size;
        int32_t width;
        int32_t added;
    } cases[] = {
        {1, 13, 40, 0},     // none
        {2, 13, 40, 1},     // p
        {2, 26, 40, 2},
        {3, 13, 40, 7},     // 5 p + 2
        {4, 26, 40, 12},
        {5, 13, 100, 22},   // 0.20710678 w + p = 21.71
        {6, 13, 100, 26},   // 0.25 w + p = 26
        {6, 20, 10, 5},     // 2.5 + 1.54
        {7, 13, 40, 0},
    };
    for (const Case& c : cases) {
        MFS_Style style = Style("Arial", c.size);
        style.attr[kMFSStyleOverbar] = c.kind;
        int32_t ascent = 10;
        MFS_OS_MeasureDecoration(GCtx_Reference(), &style, c.width, &ascent);
        EXPECT_EQ(ascent, 10 + c.added) << c.kind << " " << c.size;
    }
}

// Measuring must come first, because the drawing call is given the raised ascent, not that of the
// text. Kind 4 at size 26 adds 12, so the ascent becomes 32 and ink may start at row 48.
TEST(MfsOS, DecorationsDrawAboveTheNodeWithinItsWidth) {
    for (int16_t kind : {2, 3, 4, 5, 6}) {
        ContextGuard guard{WhiteContext(120, 100)};
        MFS_Style style = Style("Arial", 26);
        style.attr[kMFSStyleOverbar] = kind;
        const int32_t width = 60, textAscent = 20;
        int32_t ascent = textAscent;
        MFS_OS_MeasureDecoration(guard.gc, &style, width, &ascent);
        INT_Point origin = At(20, 80);
        MFS_OS_DrawDecoration(guard.gc, &style, origin, 1.0f, width, ascent);
        // A bar on half pixels may reach a row into the text's box.
        int top = 80 - ascent;
        InkCount ink = CountInk(guard.gc, 20 - 1, top, 20 + width + 1, 80 - textAscent + 2);
        EXPECT_GT(ink.inside, 0) << kind;
        EXPECT_EQ(ink.outside, 0) << kind;
    }
}

// Sizes 10 to 50 are 41 different fonts, one more than the cache holds. The number of fonts made
// keeps counting, so the test works with the difference from its value at the start.
TEST(MfsOS, TheFontCacheKeepsFortyFontsAndIgnoresColour) {
    MFS_OS_ClearFontCache();
    uint32_t made = MFS_OS_FontsMade();
    GCtx* gc = GCtx_Reference();
    int32_t a, d, l;
    for (int16_t size = 10; size < 10 + 41; ++size) {
        MFS_Style style = Style("Arial", size);
        MFS_OS_SetColor(gc, &style);
        MFS_OS_GetFontMetrics(gc, &style, &a, &d, &l);
    }
    EXPECT_EQ(MFS_OS_FontCacheCount(), kMfsOSFontCacheSize);
    EXPECT_EQ(MFS_OS_FontsMade() - made, 41u);
    // The oldest was evicted: using it again makes a new font.
    MFS_Style oldest = Style("Arial", 10);
    MFS_OS_SetColor(gc, &oldest);
    MFS_OS_GetFontMetrics(gc, &oldest, &a, &d, &l);
    EXPECT_EQ(MFS_OS_FontsMade() - made, 42u);
    // The second oldest was evicted by that; the newest is still there.
    MFS_Style newest = Style("Arial", 50);
    MFS_OS_SetColor(gc, &newest);
    MFS_OS_GetFontMetrics(gc, &newest, &a, &d, &l);
    EXPECT_EQ(MFS_OS_FontsMade() - made, 42u);
    // Styles that differ only in colour share one font.
    MFS_Style blue = newest;
    blue.attr[kMFSStyleBlue] = 256;
    MFS_OS_SetColor(gc, &blue);
    MFS_OS_GetFontMetrics(gc, &blue, &a, &d, &l);
    EXPECT_EQ(MFS_OS_FontsMade() - made, 42u);
    MFS_OS_ClearFontCache();
}

// The clear at the start must also drop the memory of the last font, or the first measure could
// return that of an earlier test. If the call wrote nothing, the sum would be -3.
TEST(MfsOS, AStyleWithoutAFamilyUsesTheLastFont) {
    MFS_OS_ClearFontCache();
    MFS_Style nameless = Style("Arial", 12);
    nameless.attr[kMFSStyleFont] = 0;  // no family of that id
    int32_t a = -1, d = -1, l = -1;
    MFS_OS_GetFontMetrics(GCtx_Reference(), &nameless, &a, &d, &l);
    EXPECT_EQ(a + d + l, 0);  // nothing measured yet: no font at all
    MFS_Style arial = Style("Arial", 30);
    int32_t arialAscent;
    MFS_OS_GetFontMetrics(GCtx_Reference(), &arial, &arialAscent, &d, &l);
    MFS_OS_SetColor(GCtx_Reference(), &nameless);
    MFS_OS_GetFontMetrics(GCtx_Reference(), &nameless, &a, &d, &l);
    // The last font is taken whole: the nameless style asks for size 12 but measures like Arial at
    // 30.
    EXPECT_EQ(a, arialAscent);
    MFS_OS_ClearFontCache();
}

// A size of 1 is raised to 2, and a strong reduction of 100 stops at the same floor. Size 0 stays
// 0 without a reduction but gives 10 with a reduction of 1, and a negative reduction leaves the
// size as it is.
TEST(MfsOS, EffectivePointSizes) {
    struct Case {
        int16_t size, reduction;
        int32_t points;
    } cases[] = {
        {0, 0, 0}, {12, 0, 12}, {1, 0, 2}, {0, 1, 10}, {20, 1, 14}, {18, 2, 11}, {10, -1, 10}, {100, 30, 2},
    };
    for (const Case& c : cases) {
        MFS_Style style;
        MFS_Style_Fill(&style, 0);
        style.attr[kMFSStyleSize] = c.size;
        style.attr[kMFSStyleReduction] = c.reduction;
        EXPECT_EQ(MFS_OS_ScreenPointSize(&style), c.points) << c.size << " " << c.reduction;
    }
    // An installed rule replaces the screen rule, for fonts too.
    MFS_OS_SetPointSizeProc([](const MFS_Style*) { return int32_t{33}; });
    MFS_Style style = Style("Arial", 12);
    QFont font;
    ASSERT_TRUE(MFS_OS_FontForStyle(&style, &font));
    EXPECT_EQ(font.pixelSize(), 33);
    MFS_OS_SetPointSizeProc(nullptr);
    ASSERT_TRUE(MFS_OS_FontForStyle(&style, &font));
    EXPECT_EQ(font.pixelSize(), 12);
}

// An attribute is divided by 256 to give a component: 128 becomes 0.5 and 1 becomes 1/256, close
// to black but not zero. Fill and stroke are both set, since glyphs are filled while lines are
// stroked.
TEST(MfsOS, StyleColoursBecomeFillAndStrokeColours) {
    ContextGuard guard{GCtx_NewImageContext(4, 4)};
    MFS_Style style = Style("Arial", 12);
    style.attr[kMFSStyleRed] = 256;
    style.attr[kMFSStyleGreen] = 128;
    style.attr[kMFSStyleBlue] = 1;
    double fill[4], stroke[4];
    MFS_OS_SetColor(guard.gc, &style);
    GCtx_GetFillRGB(guard.gc, fill);
    GCtx_GetStrokeRGB(guard.gc, stroke);
    EXPECT_NEAR(fill[0], 1.0, 1e-3);
    EXPECT_NEAR(fill[1], 0.5, 1e-3);
    EXPECT_NEAR(fill[2], 1.0 / 256, 1e-3);
    EXPECT_NEAR(fill[3], 1.0, 1e-3);
    EXPECT_NEAR(stroke[1], 0.5, 1e-3);
    MFS_OS_ApplyColor(guard.gc, &style, 0.25f);
    GCtx_GetFillRGB(guard.gc, fill);
    EXPECT_NEAR(fill[3], 0.25, 1e-3);

    // The way back multiplies by 256 and holds the result within 1 to 256. So 0.0 gives 1 and not
    // 0, and components outside 0 to 1 end at the nearer limit.
    struct Case {
        double component;
        int16_t attribute;
    } cases[] = {{0.0, 1}, {1.0, 256}, {0.5, 128}, {-1.0, 1}, {2.0, 256}};
    for (const Case& c : cases) {
        MFS_Style s;
        MFS_Style_Fill(&s, 0);
        MFS_OS_SetStyleColor(&s, c.component, c.component, c.component);
        EXPECT_EQ(s.attr[kMFSStyleRed], c.attribute) << c.component;
        EXPECT_EQ(s.attr[kMFSStyleBlue], c.attribute) << c.component;
    }
}

TEST(MfsOS, ControlAndDefaultStyles) {
    MFS_Style style;
    MFS_OS_InitControlStyle(&style);
    EXPECT_EQ(style.attr[kMFSStyleFont], FontRegistry_DefaultPlatformFontID());
    EXPECT_EQ(style.attr[kMFSStyleSize], 12);
    EXPECT_EQ(style.attr[kMFSStyleWeight], kMFSStyleOff);
    EXPECT_EQ(style.attr[kMFSStyleReduction], 0);
    EXPECT_GE(style.attr[kMFSStyleRed], 1);
    // The value 5 marks each attribute beforehand. The default font call replaces font and size,
    // and the weight that is still 5 shows it leaves that attribute alone, unlike the control
    // style, which sets it.
    MFS_Style_Fill(&style, 5);
    MFS_OS_SetDefaultFont(&style);
    EXPECT_EQ(style.attr[kMFSStyleFont], FontRegistry_DefaultPlatformFontID());
    EXPECT_EQ(style.attr[kMFSStyleSize], 10);
    EXPECT_EQ(style.attr[kMFSStyleWeight], 5);
}

TEST(MfsOS, RectanglesAndLinesOnPixels) {
    ContextGuard guard{WhiteContext(40, 40)};
    GCtx* gc = guard.gc;
    GCtx_SetFillRGB(gc, 0, 0, 0, 1);
    GCtx_SetStrokeRGB(gc, 0, 0, 0, 1);
    // Right and bottom are exclusive for the fill and for the frame. The frame's lines lie inside
    // the rectangle, so column 30 and row 20 stay white.
    INT_Rect filled = {2, 2, 6, 8};  // top, left, bottom, right: x 2..7, y 2..5
    MFS_OS_FillRect(gc, &filled);
    INT_Rect framed = {10, 10, 20, 30};  // its edge pixels: x 10 and 29, y 10 and 19
    MFS_OS_SetLineWidth(gc, 0.2);        // at least 1
    MFS_OS_FrameRect(gc, &framed);
    MFS_OS_MoveTo(gc, 2, 30);
    MFS_OS_LineTo(gc, 30, 30, 1);  // row 30
    struct Case {
        int x, y;
        bool ink;
    } cases[] = {
        {2, 2, true},   {7, 5, true},   {8, 5, false},  {7, 6, false},  {10, 10, true}, {29, 19, true},
        {20, 10, true}, {20, 19, true}, {20, 15, false}, {11, 11, false}, {30, 15, false}, {20, 20, false},
        {15, 30, true}, {15, 29, false}, {15, 31, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsInk(gc, c.x, c.y), c.ink) << c.x << "," << c.y;
    INT_Rect empty = {5, 5, 5, 20};
    // Red tells an unwanted fill from what was there before. A fill or a line at (10, 5) would
    // bring the green channel to 0, so p[1] is the value that decides; p[0] is 255 for white and
    // red alike.
    GCtx_SetFillRGB(gc, 1, 0, 0, 1);
    MFS_OS_FillRect(gc, &empty);
    uint8_t p[4];
    GCtx_ReadPixel(gc, 10, 5, p);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255);
}

TEST(MfsOS, TheSelectionFillIsTheSelectionColourAtHalfAlpha) {
    // This is a reference into the application's preferences, so the assignment below changes them
    // for everyone. The old colour must be put back at the end.
    RGBColorStruct& selection = Prefs_App().sketch.colors.component[6];
    RGBColorStruct saved = selection;
    selection = {0, 0, 65535};
    ContextGuard guard{GCtx_NewImageContext(10, 10)};  // transparent
    INT_Rect rect = {0, 0, 5, 5};
    MFS_OS_FillSelectionRect(guard.gc, &rect);
    uint8_t p[4];
    GCtx_ReadPixel(guard.gc, 2, 2, p);
    // Pixels are read with their colour not multiplied by alpha: blue at half alpha reads as 255
    // with alpha 128, not as 128 with 128.
    EXPECT_EQ(p[2], 255);
    EXPECT_NEAR(p[3], 128, 1);
    GCtx_ReadPixel(guard.gc, 7, 7, p);
    EXPECT_EQ(p[3], 0);
    double fill[4];
    GCtx_GetFillRGB(guard.gc, fill);
    EXPECT_EQ(fill[3], 1.0);  // the context's own colour is kept
    selection = saved;
}

// Begin saves the graphics state and clips to the field; End must follow to restore it, as the
// count of saved states shows. The green fill covers the whole image, yet (2, 2) stays transparent
// because it lies outside the clip.
TEST(MfsOS, FieldDrawingFillsFramesAndClips) {
    ContextGuard guard{GCtx_NewImageContext(40, 40)};
    GCtx* gc = guard.gc;
    MFS_Style style = Style("Arial", 12);
    style.attr[kMFSStyleRed] = 256;
    INT_Rect rect = {5, 5, 25, 25};
    MFS_OS_BeginFieldDrawing(gc, &style, &rect, 1, 1, 0);
    EXPECT_EQ(GCtx_SavedStateCount(gc), 1);
    GCtx_SetFillRGB(gc, 0, 1, 0, 1);
    GCtx_FillRect(gc, 0, 0, 40, 40);  // clipped to the field
    MFS_OS_EndFieldDrawing(gc, &rect, 1, 1);
    EXPECT_EQ(GCtx_SavedStateCount(gc), 0);
    uint8_t p[4];
    GCtx_ReadPixel(gc, 15, 15, p);
    EXPECT_EQ(p[1], 255);
    GCtx_ReadPixel(gc, 2, 2, p);
    EXPECT_EQ(p[3], 0);
    MFS_Style control;
    MFS_OS_InitControlStyle(&control);
    // The style passed in is changed as well: its red of 256 has given way to the control style's
    // value, so a caller must not expect to get its own colours back.
    EXPECT_EQ(style.attr[kMFSStyleRed], control.attr[kMFSStyleRed]);
}

TEST(MfsOS, TheCaretBlinksAtItsPointsAndMovesToOthers) {
    // Static, so that the lambda can reach it without a capture and still convert to a plain
    // function pointer. It is set to 0 separately because the initialiser runs once, even if the
    // test is repeated.
    static int calls = 0;
    calls = 0;
    MfsCursorView::setViewProc([](const MfsCursorView*) { ++calls; });
    // The caret is shared, so it is turned off first; from an unknown state the first blink might
    // hide it rather than show it.
    MfsCursorView::turnOff();
    INT_Point top = At(10, 20), bottom = At(10, 34), otherTop = At(30, 20), otherBottom = At(30, 34);
    const MfsCursorView* caret = MfsCursorView::global();
    MFS_OS_BlinkCursor(nullptr, top, bottom, 0);
    EXPECT_FALSE(caret->hidden);
    EXPECT_EQ(caret->frame.x, 10);
    EXPECT_EQ(caret->frame.y, 20);
    EXPECT_EQ(caret->frame.width, 1);
    // Both end rows belong to the caret: 34 - 20 + 1 = 15.
    EXPECT_EQ(caret->frame.height, 15);
    MFS_OS_BlinkCursor(nullptr, top, bottom, 0);
    EXPECT_TRUE(caret->hidden);
    MFS_OS_BlinkCursor(nullptr, top, bottom, 0);
    // The caret is visible at this moment. At the same points this call would hide it; at new
    // points it moves and stays visible, so it does not vanish while it is being moved.
    MFS_OS_BlinkCursor(nullptr, otherTop, otherBottom, 0);
    EXPECT_FALSE(caret->hidden);
    EXPECT_EQ(caret->frame.x, 30);
    // With the ends swapped the height would be 20 - 34 + 1 = -13, which is raised to 1.
    MfsCursorView::turnOnFrom(bottom, top);  // upside down: at least one pixel high
    EXPECT_EQ(caret->frame.height, 1);
    EXPECT_EQ(calls, 6);
    MfsCursorView::turnOff();
    MfsCursorView::setViewProc(nullptr);
}

// One caret is the global one: a view that activates its own turns the
// previous one off; a new view starts hidden, 5 x 5, and paints its bar
// black.
TEST(MfsOS, OneCaretViewIsTheGlobalCaret) {
    MfsCursorView first;
    EXPECT_TRUE(first.hidden);
    EXPECT_EQ(first.frame.width, 5);
    // A view built from a frame takes its bottom as y plus height, 6 + 10 = 16. This differs from
    // turnOnFrom, which counts the bottom row as part of the height.
    MfsCursorView second(MfsCursorFrame{4, 6, 1, 10});
    EXPECT_EQ(second.primalTop.y, 6);
    EXPECT_EQ(second.primalBottom.y, 16);
    first.activateAsGlobalMfsCursor();
    // The static call acts on whichever view was activated last, here the first one. Its becoming
    // visible is what gives the later check that it was turned off a meaning.
    MfsCursorView::turnOnFrom(At(2, 2), At(2, 8));
    EXPECT_FALSE(first.hidden);
    second.activateAsGlobalMfsCursor();
    EXPECT_TRUE(first.hidden);
    EXPECT_EQ(MfsCursorView::global(), &second);
    MfsCursorView::turnOnFrom(At(3, 1), At(3, 5));
    ContextGuard paint{GCtx_NewImageContext(10, 10)};
    // The image starts transparent, so the bar can be told from the ground by alpha: column 3 is
    // opaque black, and column 4 is untouched because the bar is one pixel wide.
    second.drawRect(paint.gc);
    uint8_t p[4];
    ASSERT_TRUE(GCtx_ReadPixel(paint.gc, 3, 3, p));
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(p[0], 0);
    ASSERT_TRUE(GCtx_ReadPixel(paint.gc, 4, 3, p));
    EXPECT_EQ(p[3], 0);
}

namespace {
// Plain globals, because the hooks are function pointers. The test moves the clock by hand, so the
// limit on redisplays is checked exactly and without waiting.
uint64_t gFakeTicks = 0;
uint64_t FakeTicks(void*) { return gFakeTicks; }
int gRedisplays = 0;
void CountRedisplay(void*) { ++gRedisplays; }
}  // namespace

TEST(MfsOS, TheContextIsTheViewsWhileItPaintsElseTheReferenceForMeasuring) {
    ContextGuard paint{GCtx_NewImageContext(10, 10)};
    // Just the addresses of these two matter: they stand for two different views.
    int view = 0, otherView = 0;
    gFakeTicks = 1000;
    gRedisplays = 0;
    OS_SetTickSource(&FakeTicks, nullptr);
    MFS_OS_SetRedisplayProc(&CountRedisplay);
    {
        // Marks the view as painting until the closing brace. The second argument of the calls
        // below is 1 for measuring and 0 for drawing; the painting view gets its own context for
        // both.
        GCtxCurrentScope painting(paint.gc, &view);
        EXPECT_EQ(MFS_OS_ContextFor(&view, 0), paint.gc);
        EXPECT_EQ(MFS_OS_ContextFor(&view, 1), paint.gc);
        EXPECT_EQ(MFS_OS_ContextFor(&otherView, 1), GCtx_Reference());
        EXPECT_EQ(MFS_OS_ContextFor(nullptr, 1), GCtx_Reference());
        // Drawing for a view that is not painting: no context, and the view
        // is asked to redisplay itself at most once a second.
        EXPECT_EQ(MFS_OS_ContextFor(&otherView, 0), nullptr);
        EXPECT_EQ(MFS_OS_ContextFor(&otherView, 0), nullptr);
        EXPECT_EQ(gRedisplays, 1);
        // A second is 60 ticks. At 59 after the last request the view is not asked again; at
        // exactly 60 it is.
        gFakeTicks += 59;
        EXPECT_EQ(MFS_OS_ContextFor(&otherView, 0), nullptr);
        EXPECT_EQ(gRedisplays, 1);
        gFakeTicks += 1;
        EXPECT_EQ(MFS_OS_ContextFor(&otherView, 0), nullptr);
        EXPECT_EQ(gRedisplays, 2);
        // While printing, the print context draws.
        MFS_OS_SetPrintContext(paint.gc);
        // The same call returned null a moment before: the print context stands in for a view that
        // is not painting.
        EXPECT_EQ(MFS_OS_ContextFor(&otherView, 0), paint.gc);
        MFS_OS_SetPrintContext(nullptr);
    }
    EXPECT_EQ(MFS_OS_ContextFor(&view, 0), nullptr);  // the paint is over
    // Both hooks belong to the whole program and must be taken out, or later tests would run on
    // the stopped clock.
    MFS_OS_SetRedisplayProc(nullptr);
    OS_SetTickSource(nullptr, nullptr);
}

// The two pairs nest, each adding one saved state, and are closed in reverse order. Begin and End
// must also accept a null context, since a view that is not painting has none to draw with.
TEST(MfsOS, BeginAndEndBracketTheGraphicsState) {
    ContextGuard guard{GCtx_NewImageContext(4, 4)};
    MFS_OS_BeginMeasure(guard.gc);
    MFS_OS_BeginDraw(guard.gc);
    EXPECT_EQ(GCtx_SavedStateCount(guard.gc), 2);
    MFS_OS_EndDraw(guard.gc);
    MFS_OS_EndMeasure(guard.gc);
    EXPECT_EQ(GCtx_SavedStateCount(guard.gc), 0);
    MFS_OS_BeginDraw(nullptr);
    MFS_OS_EndDraw(nullptr);
    int node = 0;
    void* cache = &node;
    // Clears the caller's pointer. What it pointed to is a local variable here, so the call must
    // not try to free it.
    MFS_OS_ResetContext(&cache, 0);
    EXPECT_EQ(cache, nullptr);
}
