// The graphics-context layer: contexts, the state stack, paths in device
// space, fills, strokes, dashes, clips, images and the current context,
// checked by the colours of chosen pixels.
#include <cmath>
#include <cstdlib>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "platform/gctx.h"

namespace {

// Channels run from 0 to 255, in the order GCtx_ReadPixel writes its four bytes.
struct Rgba {
    int r, g, b, a;
};

// Coordinates must lie inside the image. A failed read is recorded against the running test with
// its position, but the function still has to return a value, so the test goes on.
Rgba Pixel(const GCtx* gc, int x, int y) {
    uint8_t p[4];
    EXPECT_TRUE(GCtx_ReadPixel(gc, x, y, p)) << x << "," << y;
    return {p[0], p[1], p[2], p[3]};
}

// Each channel is compared on its own and the tolerance is inclusive: with the default of 2, a
// green of 126 matches a wanted 128 and 125 does not. A tolerance of 0 asks for equal colours.
bool Near(Rgba got, Rgba want, int tolerance = 2) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}

constexpr Rgba kWhite = {255, 255, 255, 255};
constexpr Rgba kBlack = {0, 0, 0, 255};
constexpr Rgba kRed = {255, 0, 0, 255};
constexpr Rgba kBlue = {0, 0, 255, 255};
constexpr Rgba kClear = {0, 0, 0, 0};

// An image context painted white.
GCtx* WhiteContext(int width = 40, int height = 40) {
    // The caller owns the context. Its fill colour is still white on return, so a test that wants
    // its drawing to show must set a colour first.
    GCtx* gc = GCtx_NewImageContext(width, height);
    GCtx_SetFillRGB(gc, 1, 1, 1, 1);
    GCtx_FillRect(gc, 0, 0, width, height);
    return gc;
}

// Disposes of the context when the scope ends, also when an ASSERT leaves the test early. It may
// hold null, which GCtx_Dispose accepts. It must not be copied, since each copy would dispose of
// the same context.
struct ContextGuard {
    GCtx* gc;
    ~ContextGuard() { GCtx_Dispose(gc); }
};

}  // namespace

TEST(GCtx, ImageContextsHaveTheirSizeAndStartTransparent) {
    struct Case {
        int32_t width, height;
        bool made;
    } cases[] = {
        {1, 1, true}, {10, 20, true}, {0, 5, false}, {5, -1, false}, {kGCtxMaxImageSide + 1, 1, false},
    };
    for (const Case& c : cases) {
        GCtx* gc = GCtx_NewImageContext(c.width, c.height);
        // The guard comes before the ASSERT, so a context made for a size that should have been
        // refused is still disposed of.
        ContextGuard guard{gc};
        ASSERT_EQ(gc != nullptr, c.made) << c.width << "x" << c.height;
        if (!gc) continue;
        EXPECT_EQ(GCtx_ImageWidth(gc), c.width);
        EXPECT_EQ(GCtx_ImageHeight(gc), c.height);
        // The far corner is the last valid pixel; the reads below step just past the right edge
        // and just above the top, and must be refused.
        EXPECT_TRUE(Near(Pixel(gc, c.width - 1, c.height - 1), kClear));
        EXPECT_EQ(GCtx_Image(gc)->format(), QImage::Format_ARGB32_Premultiplied);
        uint8_t p[4];
        EXPECT_FALSE(GCtx_ReadPixel(gc, c.width, 0, p));
        EXPECT_FALSE(GCtx_ReadPixel(gc, 0, -1, p));
    }
}

TEST(GCtx, FilledRectangleCoversExactlyItsPixels) {
    ContextGuard guard{WhiteContext()};
    GCtx* gc = guard.gc;
    GCtx_SetFillRGB(gc, 1, 0, 0, 1);
    GCtx_FillRect(gc, 5, 6, 10, 4);  // pixels x 5..14, y 6..9
    // The points are opposite corners, an inner pixel, and the neighbours just outside each edge.
    // The far edges are exclusive: 5 + 10 = 15 is the first column left white, 6 + 4 = 10 the
    // first row.
    struct Case {
        int x, y;
        Rgba want;
    } cases[] = {
        {5, 6, kRed}, {14, 9, kRed}, {10, 8, kRed}, {4, 6, kWhite}, {15, 6, kWhite}, {5, 5, kWhite}, {5, 10, kWhite},
    };
    for (const Case& c : cases) EXPECT_TRUE(Near(Pixel(gc, c.x, c.y), c.want)) << c.x << "," << c.y;
}

// A line one unit wide at y = 5.5 covers y from 5 to 6, which is row 5 exactly. At a whole number
// it would straddle two rows, and neither would be solid black under antialiasing.
TEST(GCtx, OnePixelLinesThroughPixelCentresCoverOneRowOrColumn) {
    struct Case {
        double x0, y0, x1, y1;
        int onX, onY;           // a pixel on the line
        int offX[2], offY[2];   // its neighbours across the line
    } cases[] = {
        {2.5, 5.5, 20.5, 5.5, 10, 5, {10, 10}, {4, 6}},
        {7.5, 3.5, 7.5, 30.5, 7, 12, {6, 8}, {12, 12}},
    };
    for (const Case& c : cases) {
        ContextGuard guard{WhiteContext()};
        GCtx* gc = guard.gc;
        GCtx_SetStrokeRGB(gc, 0, 0, 0, 1);
        GCtx_SetLineWidth(gc, 1);
        GCtx_BeginPath(gc);
        GCtx_MoveTo(gc, c.x0, c.y0);
        GCtx_LineTo(gc, c.x1, c.y1);
        GCtx_StrokePath(gc);
        EXPECT_TRUE(Near(Pixel(gc, c.onX, c.onY), kBlack));
        // offX and offY are read in pairs: the first case looks at (10, 4) and (10, 6), above and
        // below the row.
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(Near(Pixel(gc, c.offX[i], c.offY[i]), kWhite));
        EXPECT_TRUE(GCtx_PathIsEmpty(gc));  // drawing consumes the path
    }
}

TEST(GCtx, RestoringTheStatePutsBackColourWidthAndClip) {
    ContextGuard guard{WhiteContext()};
    GCtx* gc = guard.gc;
    GCtx_SetFillRGB(gc, 1, 0, 0, 1);
    GCtx_SetLineWidth(gc, 3);
    GCtx_SaveState(gc);
    EXPECT_EQ(GCtx_SavedStateCount(gc), 1);
    GCtx_SetFillRGB(gc, 0, 0, 1, 1);
    GCtx_SetLineWidth(gc, 7);
    GCtx_ClipToRect(gc, 0, 0, 10, 10);
    // The rectangle is 40 wide but the clip stops it at 10, so the pixel at (15, 5) stays white.
    GCtx_FillRect(gc, 0, 0, 40, 20);  // blue, clipped to the top-left corner
    GCtx_RestoreState(gc);
    EXPECT_EQ(GCtx_SavedStateCount(gc), 0);
    EXPECT_EQ(GCtx_GetLineWidth(gc), 3);
    // No colour is set after the restore, so red here can only come from the saved state. The
    // pixel read at (35, 30) lies outside the old clip and so shows that the clip went too.
    GCtx_FillRect(gc, 0, 20, 40, 20);  // red, unclipped
    GCtx_RestoreState(gc);             // nothing saved: no effect
    EXPECT_TRUE(Near(Pixel(gc, 5, 5), kBlue));
    EXPECT_TRUE(Near(Pixel(gc, 15, 5), kWhite));
    EXPECT_TRUE(Near(Pixel(gc, 35, 30), kRed));
}

TEST(GCtx, PathsKeepThePlaceOfTheTransformTheyWereBuiltUnder) {
    ContextGuard guard{WhiteContext()};
    GCtx* gc = guard.gc;
    GCtx_SaveState(gc);
    GCtx_Translate(gc, 20, 0);
    // The corners are mapped as they are added, so the path lies at device x 20..25. Had it been
    // kept in user units and mapped at fill time, pixel (2, 2) would turn blue instead of (22, 2).
    GCtx_AddRect(gc, 0, 0, 5, 5);
    GCtx_RestoreState(gc);  // the translation goes, the path stays where it was built
    GCtx_SetFillRGB(gc, 0, 0, 1, 1);
    GCtx_FillPath(gc);
    EXPECT_TRUE(Near(Pixel(gc, 22, 2), kBlue));
    EXPECT_TRUE(Near(Pixel(gc, 2, 2), kWhite));
}

TEST(GCtx, StrokeWidthIsInUserUnitsAtStrokeTime) {
    ContextGuard guard{WhiteContext()};
    GCtx* gc = guard.gc;
    GCtx_Scale(gc, 4, 4);
    GCtx_SetLineWidth(gc, 1);  // 4 device pixels
    GCtx_SetStrokeRGB(gc, 0, 0, 0, 1);
    GCtx_BeginPath(gc);
    GCtx_MoveTo(gc, 1, 5);
    // y = 5 scaled by 4 is device 20, and half the width is 2 device pixels on either side. In x
    // the line runs from 4 to 36, so column 20 is well clear of its ends.
    GCtx_LineTo(gc, 9, 5);  // device y 18..22
    GCtx_StrokePath(gc);
    for (int y : {18, 19, 20, 21}) EXPECT_TRUE(Near(Pixel(gc, 20, y), kBlack)) << y;
    for (int y : {16, 23}) EXPECT_TRUE(Near(Pixel(gc, 20, y), kWhite)) << y;
}

// The centre lies inside both squares, which turn the same way, so its winding number is 2: not
// zero, hence filled, but even, hence a hole under the even-odd rule. Pixel (5, 5) is inside the
// outer square alone and is filled by both.
TEST(GCtx, EvenOddAndWindingFillsDifferInsideNestedSquares) {
    struct Case {
        GCtxDrawMode mode;
        Rgba centre;
    } cases[] = {{kGCtxFill, kBlack}, {kGCtxEOFill, kWhite}};
    for (const Case& c : cases) {
        ContextGuard guard{WhiteContext()};
        GCtx* gc = guard.gc;
        GCtx_SetFillRGB(gc, 0, 0, 0, 1);
        GCtx_AddRect(gc, 0, 0, 40, 40);
        GCtx_AddRect(gc, 10, 10, 20, 20);  // same direction as the outer one
        GCtx_DrawPath(gc, c.mode);
        EXPECT_TRUE(Near(Pixel(gc, 20, 20), c.centre)) << int(c.mode);
        EXPECT_TRUE(Near(Pixel(gc, 5, 5), kBlack));
    }
}

// Qt measures a pen's dash pattern in pen widths, so lengths handed to it unchanged would grow
// with the line. At width 4 a dash of 8 would become 32 long and blacken x = 11, which must stay
// white.
TEST(GCtx, DashLengthsAreAbsoluteWhateverTheLineWidth) {
    for (double width : {1.0, 2.0, 4.0}) {
        ContextGuard guard{WhiteContext(64, 16)};
        GCtx* gc = guard.gc;
        const double dash[] = {8, 8};
        GCtx_SetLineDash(gc, 0, dash, 2);
        GCtx_SetLineWidth(gc, width);
        GCtx_SetStrokeRGB(gc, 0, 0, 0, 1);
        GCtx_BeginPath(gc);
        GCtx_MoveTo(gc, 0, 8.5);
        GCtx_LineTo(gc, 64, 8.5);
        GCtx_StrokePath(gc);
        // On over x 0..8, 16..24, 32..40; off between.
        for (int x : {3, 19, 35}) EXPECT_TRUE(Near(Pixel(gc, x, 8), kBlack)) << width << " at " << x;
        for (int x : {11, 27, 43}) EXPECT_TRUE(Near(Pixel(gc, x, 8), kWhite)) << width << " at " << x;
    }
}

// Either alpha at one half gives the same pink: red stays 255, while green and blue are 0.5 * 0 +
// 0.5 * 255 = 127.5, about 128. A global alpha of 0 leaves the background untouched.
TEST(GCtx, AlphaAndColourAlphaBlendOverTheBackground) {
    struct Case {
        double globalAlpha, colourAlpha;
        Rgba want;
    } cases[] = {
        {1.0, 1.0, kRed},
        {0.5, 1.0, {255, 128, 128, 255}},
        {1.0, 0.5, {255, 128, 128, 255}},
        {0.0, 1.0, kWhite},
    };
    for (const Case& c : cases) {
        ContextGuard guard{WhiteContext()};
        GCtx* gc = guard.gc;
        GCtx_SetAlpha(gc, c.globalAlpha);
        GCtx_SetFillRGB(gc, 1, 0, 0, c.colourAlpha);
        GCtx_FillRect(gc, 0, 0, 10, 10);
        EXPECT_TRUE(Near(Pixel(gc, 5, 5), c.want, 3)) << c.globalAlpha << " " << c.colourAlpha;
    }
}

// Device y grows downward, so angle 0 points right to (35, 20) and a quarter turn points down to
// (20, 35). With the flag at 0 the arc goes between them through the lower right; with 1 it goes
// the long way round through the other quarters.
TEST(GCtx, ArcsTurnClockwiseOnTheScreenTowardIncreasingAngles) {
    constexpr double kQuarterTurn = 1.5707963267949;
    struct Case {
        double start, end;
        Bool clockwise;
        int filledX, filledY, emptyX, emptyY;
    } cases[] = {
        {0, kQuarterTurn, 0, 26, 26, 26, 14},   // the lower right quarter
        {0, kQuarterTurn, 1, 26, 14, 26, 26},   // the other three quarters
        {0, 4 * kQuarterTurn, 0, 14, 14, 39, 39},  // the whole disc
    };
    for (const Case& c : cases) {
        ContextGuard guard{WhiteContext()};
        GCtx* gc = guard.gc;
        GCtx_SetFillRGB(gc, 0, 0, 0, 1);
        // Starting at the centre makes the shape a wedge, since the arc is joined to the current
        // point. Without it the quarter would only be the sliver between arc and chord, the line x
        // + y = 55, and pixel (26, 26), centred at 26.5 + 26.5 = 53, would stay white.
        GCtx_MoveTo(gc, 20, 20);
        GCtx_AddArc(gc, 20, 20, 15, c.start, c.end, c.clockwise);
        GCtx_ClosePath(gc);
        GCtx_FillPath(gc);
        EXPECT_TRUE(Near(Pixel(gc, c.filledX, c.filledY), kBlack)) << c.end << " " << int(c.clockwise);
        EXPECT_TRUE(Near(Pixel(gc, c.emptyX, c.emptyY), kWhite)) << c.end << " " << int(c.clockwise);
    }
}

TEST(GCtx, ClipToPathAndClearRect) {
    ContextGuard guard{WhiteContext()};
    GCtx* gc = guard.gc;
    GCtx_SaveState(gc);
    // The ellipse is a circle of radius 20 about (20, 20). The centre of pixel (1, 1) is about 26
    // away from it, so the fill cannot reach that corner.
    GCtx_AddEllipseInRect(gc, 0, 0, 40, 40);
    GCtx_ClipToPath(gc, 0);
    GCtx_SetFillRGB(gc, 0, 0, 1, 1);
    GCtx_FillRect(gc, 0, 0, 40, 40);
    GCtx_RestoreState(gc);
    EXPECT_TRUE(Near(Pixel(gc, 20, 20), kBlue));
    EXPECT_TRUE(Near(Pixel(gc, 1, 1), kWhite));
    // Clearing makes pixels 18..21 transparent rather than white, and leaves (23, 23) blue.
    GCtx_ClearRect(gc, 18, 18, 4, 4);
    EXPECT_TRUE(Near(Pixel(gc, 19, 19), kClear));
    EXPECT_TRUE(Near(Pixel(gc, 23, 23), kBlue));
}

TEST(GCtx, PixelsAreDrawnThroughTheirTransform) {
    // A 2 x 2 image: red, blue on the top row; black, clear below.
    uint32_t pixels[4] = {0xFFFF0000u, 0xFF0000FFu, 0xFF000000u, 0x00000000u};
    ContextGuard guard{WhiteContext()};
    GCtx* gc = guard.gc;
    // The checks below count on each source pixel becoming a solid block, with no blending between
    // neighbours.
    GCtx_SetInterpolation(gc, 0);
    // A source point (x, y) lands at (4x + 10, 4y + 20). The blue pixel at (1, 0) thus covers x
    // 14..18 and y 20..24, which holds (16, 21).
    const double m[6] = {4, 0, 0, 4, 10, 20};  // scaled by 4, at (10, 20)
    GCtx_DrawPixels(gc, reinterpret_cast<const uint8_t*>(pixels), 2, 2, 8, m);
    EXPECT_TRUE(Near(Pixel(gc, 11, 21), kRed));
    EXPECT_TRUE(Near(Pixel(gc, 16, 21), kBlue));
    EXPECT_TRUE(Near(Pixel(gc, 11, 26), kBlack));
    // The source pixel here is clear, so the white background shows through.
    EXPECT_TRUE(Near(Pixel(gc, 16, 26), kWhite));
    EXPECT_TRUE(Near(Pixel(gc, 9, 21), kWhite));
    // Two pixels of four bytes need rows of 8 bytes, so a row length of 4 is refused and nothing
    // is drawn at the origin.
    GCtx_DrawPixels(gc, reinterpret_cast<const uint8_t*>(pixels), 2, 2, 4, nullptr);  // rows too short
    EXPECT_TRUE(Near(Pixel(gc, 0, 0), kWhite));
}

TEST(GCtx, TheCurrentContextIsSetForAScopeAndClearedWhenDisposed) {
    ContextGuard a{GCtx_NewImageContext(4, 4)};
    // No guard here: the test disposes of this context itself while it is current.
    GCtx* b = GCtx_NewImageContext(4, 4);
    // Only the addresses of these two serve, as owner tokens to compare.
    int ownerA = 0, ownerB = 0;
    EXPECT_EQ(GCtx_Current(), nullptr);
    {
        GCtxCurrentScope outer(a.gc, &ownerA);
        {
            GCtxCurrentScope inner(b, &ownerB);
            EXPECT_EQ(GCtx_Current(), b);
            EXPECT_EQ(GCtx_CurrentOwner(), &ownerB);
        }
        EXPECT_EQ(GCtx_Current(), a.gc);
        EXPECT_EQ(GCtx_CurrentOwner(), &ownerA);
        // Makes b current by hand inside the outer scope, so that disposing of it must clear both
        // the context and its owner and leave no dangling pointer behind.
        GCtx_SetCurrent(b, &ownerB);
        GCtx_Dispose(b);
        EXPECT_EQ(GCtx_Current(), nullptr);
        EXPECT_EQ(GCtx_CurrentOwner(), nullptr);
    }
    // The outer scope puts back what was current before it, which was nothing, and does so before
    // a is disposed of.
    EXPECT_EQ(GCtx_Current(), nullptr);
}

TEST(GCtx, TheReferenceDeviceIsOneImageAtSeventyTwoDotsAnInch) {
    GCtx* reference = GCtx_Reference();
    ASSERT_NE(reference, nullptr);
    // A second call gives back the same context. It is shared, so the test does not dispose of it.
    EXPECT_EQ(GCtx_Reference(), reference);
    EXPECT_EQ(GCtx_ImageWidth(reference), kGCtxReferenceSize);
    EXPECT_EQ(GCtx_Image(reference)->logicalDpiX(), 72);
    EXPECT_EQ(GCtx_Image(reference)->logicalDpiY(), 72);
}

TEST(GCtx, APainterContextLeavesTheWidgetsPainterAsItFoundIt) {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(3, 4);
    GCtx* gc = GCtx_NewPainterContext(&painter);
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(GCtx_Image(gc), nullptr);
    GCtx_SaveState(gc);  // left unbalanced on purpose
    GCtx_Translate(gc, 5, 5);
    GCtx_SetFillRGB(gc, 1, 0, 0, 1);
    // The painter's own translation comes first, then the context's: 3 + 5 = 8 and 4 + 5 = 9.
    GCtx_FillRect(gc, 0, 0, 2, 2);  // device (8, 9)
    GCtx_Dispose(gc);
    // Disposing must undo both the open save and the translation made after it, leaving the
    // painter's own (3, 4).
    EXPECT_EQ(painter.worldTransform(), QTransform::fromTranslate(3, 4));
    // The painter is ended before the image is read, and this also makes it the inactive painter
    // that the last check needs.
    painter.end();
    EXPECT_EQ(image.pixelColor(8, 9), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(GCtx_NewPainterContext(nullptr), nullptr);
    EXPECT_EQ(GCtx_NewPainterContext(&painter), nullptr);  // no longer active
}

TEST(GCtx, ANullContextIsIgnored) {
    GCtx_SaveState(nullptr);
    GCtx_SetFillRGB(nullptr, 1, 0, 0, 1);
    GCtx_AddArc(nullptr, 0, 0, 1, 0, 1, 0);
    GCtx_FillPath(nullptr);
    GCtx_RestoreState(nullptr);
    GCtx_Dispose(nullptr);
    // Starts at 1, so the zero alpha checked below must have been written by the getter.
    double rgba[4] = {1, 1, 1, 1};
    GCtx_GetFillRGB(nullptr, rgba);
    EXPECT_EQ(rgba[3], 0.0);
    EXPECT_EQ(GCtx_SavedStateCount(nullptr), 0);
    EXPECT_TRUE(GCtx_PathIsEmpty(nullptr));
}

namespace {

// A shadow spreads the coverage of what it is cast by, blurred and moved,
// under the drawing itself; clearing it stops that.
TEST(GCtx, AShadowIsCastUnderFillsStrokesAndImages) {
    GCtx* gc = WhiteContext(80, 40);
    ContextGuard guard{gc};
    const double black[4] = {0, 0, 0, 1};
    GCtx_SetShadow(gc, 0, 0, 7.0, black);
    EXPECT_TRUE(GCtx_HasShadow(gc));
    GCtx_SetFillRGB(gc, 1, 0, 0, 1);
    GCtx_FillRect(gc, 10, 10, 20, 20);
    // Inside: the fill; just outside: darkened by the shadow; far: white.
    EXPECT_TRUE(Near(Pixel(gc, 20, 20), kRed));
    // The square ends at x = 30, so this pixel lies in the blurred rim: darker than the white
    // background, yet not solid black. Pixel 45 is beyond the reach of the blur.
    const Rgba rim = Pixel(gc, 32, 20);
    EXPECT_LT(rim.r, 250);
    EXPECT_GT(rim.r, 40);
    EXPECT_TRUE(Near(Pixel(gc, 45, 20), kWhite));
    // A shadow moved by its offset darkens one side only.
    GCtx_SetShadow(gc, 6, 0, 0.0, black);
    GCtx_BeginPath(gc);
    GCtx_SetStrokeRGB(gc, 0, 0, 1, 1);
    GCtx_SetLineWidth(gc, 2);
    GCtx_MoveTo(gc, 60, 5);
    GCtx_LineTo(gc, 60, 35);
    GCtx_StrokePath(gc);
    // The line covers x 59..61 and its shadow, moved by 6, covers 65..67. The pixel at 54, as far
    // away on the other side, must stay white.
    EXPECT_TRUE(Near(Pixel(gc, 60, 20), kBlue, 30));
    EXPECT_TRUE(Near(Pixel(gc, 66, 20), kBlack, 30));
    EXPECT_TRUE(Near(Pixel(gc, 54, 20), kWhite));
    // A null colour removes the shadow.
    GCtx_SetShadow(gc, 0, 0, 0, nullptr);
    EXPECT_FALSE(GCtx_HasShadow(gc));
}

TEST(GCtx, ShadowsAreStateThatRestoringTakesBack) {
    GCtx* gc = WhiteContext();
    ContextGuard guard{gc};
    const double black[4] = {0, 0, 0, 1};
    GCtx_SaveState(gc);
    GCtx_SetShadow(gc, 0, 0, 7.0, black);
    GCtx_RestoreState(gc);
    EXPECT_FALSE(GCtx_HasShadow(gc));
    GCtx_SetFillRGB(gc, 1, 0, 0, 1);
    GCtx_FillRect(gc, 10, 10, 10, 10);
    // The square ends at x = 20, so a shadow that had survived the restore would darken this
    // pixel.
    EXPECT_TRUE(Near(Pixel(gc, 21, 15), kWhite));
}

// A pattern fills with its tile repeated from the user-space origin, so a
// translated context moves the tiles along.
TEST(GCtx, PatternsTileFromTheUserSpaceOrigin) {
    GCtx* tile = GCtx_NewImageContext(4, 4);
    // Only the tile's top-left pixel is blue; the other fifteen stay transparent.
    GCtx_SetFillRGB(tile, 0, 0, 1, 1);
    GCtx_FillRect(tile, 0, 0, 1, 1);
    GCtxPattern* pattern = GCtx_NewPattern(tile);
    // The tile goes before the pattern is first used, so the pattern must not depend on the
    // context it was made from.
    GCtx_Dispose(tile);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(GCtx_NewPattern(nullptr), nullptr);
    for (double shift : {0.0, 2.0}) {
        SCOPED_TRACE(shift);
        GCtx* gc = WhiteContext(16, 16);
        ContextGuard guard{gc};
        GCtx_Translate(gc, shift, shift);
        GCtx_SetFillPattern(gc, pattern);
        // Starting at minus the shift makes the rectangle cover the whole image in device space.
        GCtx_FillRect(gc, -shift, -shift, 16, 16);
        const int at = static_cast<int>(shift);
        // User (4, 8) is a tile corner, as both are multiples of 4. With a shift of 2 that is
        // device (6, 10), which would not be blue if the tiles were counted from the device
        // origin.
        EXPECT_TRUE(Near(Pixel(gc, at + 4, at + 8), kBlue));
        EXPECT_TRUE(Near(Pixel(gc, at + 5, at + 8), kClear, 0) || Near(Pixel(gc, at + 5, at + 8), kWhite));
        // A fill colour replaces the pattern.
        GCtx_SetFillRGB(gc, 1, 0, 0, 1);
        GCtx_FillRect(gc, 0, 0, 2, 2);
        EXPECT_TRUE(Near(Pixel(gc, at + 1, at + 1), kRed));
    }
    GCtx_DisposePattern(pattern);
}

TEST(GCtx, TheClipBoundingBoxIsInUserUnits) {
    GCtx* gc = WhiteContext(40, 30);
    ContextGuard guard{gc};
    double box[4];
    GCtx_GetClipBoundingBox(gc, box);
    // With no clip set, the box is the whole image. Its entries are x, y, width and height.
    EXPECT_EQ(box[2], 40);
    EXPECT_EQ(box[3], 30);
    GCtx_Translate(gc, 10, 5);
    GCtx_GetClipBoundingBox(gc, box);
    // The image has not moved, but its corner at device 0 is now -10 in user units.
    EXPECT_EQ(box[0], -10);
    EXPECT_EQ(box[1], -5);
    GCtx_ClipToRect(gc, 2, 3, 4, 5);
    GCtx_GetClipBoundingBox(gc, box);
    // The clip was given in user units under the same translation, so it comes back as given,
    // within the rounding of the mapping there and back.
    EXPECT_NEAR(box[0], 2, 1e-9);
    EXPECT_NEAR(box[3], 5, 1e-9);
    double dash[4];
    const double lengths[2] = {3, 4};
    GCtx_SetLineDash(gc, 0, lengths, 2);
    // The getter returns how many lengths there are, here fewer than the room for 4 it was
    // offered.
    ASSERT_EQ(GCtx_GetLineDash(gc, dash, 4), 2);
    EXPECT_EQ(dash[1], 4);
    int marker = 0;
    GCtx_SetUserData(gc, &marker);
    EXPECT_EQ(GCtx_UserData(gc), &marker);
}

}  // namespace
