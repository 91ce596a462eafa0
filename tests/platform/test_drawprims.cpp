// The drawing primitives: object alpha, circles, arcs, erasing, dashes at
// the print scale and the current port, checked at chosen pixels.
#include <gtest/gtest.h>

#include "engine/base/constants.h"
#include "platform/drawmetrics.h"
#include "platform/drawprims.h"
#include "platform/gctx.h"
#include "platform/print.h"
#include "tests/platform/draw_support.h"

namespace {

using namespace draw_test;

constexpr Rgba kWhite = {255, 255, 255, 255};
constexpr Rgba kRed = {255, 0, 0, 255};
constexpr Rgba kBlue = {0, 0, 255, 255};
constexpr Rgba kClear = {0, 0, 0, 0};

class DrawPrimsTest : public ::testing::Test {
protected:
    void SetUp() override { gc = GCtx_NewImageContext(100, 100); }
    void TearDown() override {
        OS_SetPort(nullptr);
        OS_SetFadeLevel(0);
        OS_Print_EndPrinting(nullptr);
        GCtx_Dispose(gc);
    }
    GCtx* gc = nullptr;
};

TEST_F(DrawPrimsTest, ObjectAlphaMultipliesTheDimmingOfTheRenderState) {
    struct Case {
        uint8_t state, stageFade;
        int32_t fadeLevel;
        double alpha, flagsAlpha;
    };
    const Case cases[] = {
        {0, 0, 0, 1.0, 1.0},          {4, 0, 0, 0.5, 0.5},  {4 | 16, 51, 0, 0.1, 0.5},
        {8, 0, 8, 0.0, 0.0},          {8, 0, 0, 1.0, 1.0},  {8, 0, 6, 0.25, 0.25},
        {16, 255, 0, 1.0, 1.0},       {4 | 8, 0, 4, 0.25, 0.5},
    };
    TestObject<int> obj(kKindPoint);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << " level " << c.fadeLevel);
        obj.obj()->renderState = c.state;
        obj.obj()->stage_fade = c.stageFade;
        OS_SetFadeLevel(c.fadeLevel);
        EXPECT_NEAR(OS_GetObjectAlpha(obj), c.alpha, 1e-12);
        EXPECT_NEAR(OS_AlphaForDrawFlags(c.state), c.flagsAlpha, 1e-12);
    }
}

// The object colour takes the object's alpha, dimmed only when the render
// state dims it, and a damaged alpha is clamped.
TEST_F(DrawPrimsTest, ObjectColourTakesTheObjectsAlpha) {
    TestObject<int> obj(kKindPoint);
    const RGBColorStruct red = {0xFFFF, 0, 0};
    struct Case {
        float alpha;
        uint8_t state;
        double expected;
    };
    const Case cases[] = {{0.5f, 0, 0.5}, {0.5f, 4, 0.25}, {2.0f, 0, 1.0}, {-1.0f, 0, 0.0}};
    for (const Case& c : cases) {
        obj.obj()->d.alpha = c.alpha;
        obj.obj()->renderState = c.state;
        double rgba[4];
        OS_SetObjectColor(gc, &red, obj, 1);
        GCtx_GetStrokeRGB(gc, rgba);
        EXPECT_NEAR(rgba[3], c.expected, 1e-3);
        EXPECT_NEAR(rgba[0], 1.0, 1e-3);
        OS_SetObjectColor(gc, &red, obj, 0);
        GCtx_GetFillRGB(gc, rgba);
        EXPECT_NEAR(rgba[3], c.expected, 1e-3);
    }
}

// A filled circle with width 0 is only filled; with width 1 it is also
// stroked, which reaches half a pixel beyond the radius.
TEST_F(DrawPrimsTest, FilledCirclesAreStrokedOnlyWithAWidth) {
    for (float width : {0.0f, 2.0f}) {
        SCOPED_TRACE(width);
        GCtx_ClearRect(gc, 0, 0, 100, 100);
        GCtx_SetFillRGB(gc, 1, 0, 0, 1);
        GCtx_SetStrokeRGB(gc, 0, 0, 1, 1);
        OS_DrawCircle(gc, 1, 50.5, 50.5, 10, width);
        EXPECT_TRUE(PixelIs(gc, 50, 50, kRed));
        const Rgba rim = PixelAt(gc, 60, 50);
        if (width == 0.0f)
            EXPECT_LT(rim.b, 60);
        else
            EXPECT_GT(rim.b, 150);
    }
    GCtx_ClearRect(gc, 0, 0, 100, 100);
    OS_DrawCircle(gc, 0, 50.5, 50.5, 10, 1);
    EXPECT_TRUE(PixelIs(gc, 50, 50, kClear));
    EXPECT_GT(PixelAt(gc, 60, 50).a, 150);
}

// A pie reaches the centre, a chord cuts it off, an open arc is only its
// curve.
TEST_F(DrawPrimsTest, ArcsCloseAsPiesOrChords) {
    struct Case {
        int32_t closing;
        GCtxDrawMode mode;
        Rgba centre, nearCurve;
    };
    const Case cases[] = {
        {kArcPie, kGCtxFill, kBlue, kBlue},
        {kArcChord, kGCtxFill, kClear, kBlue},
        {kArcOpen, kGCtxStroke, kClear, kClear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closing);
        GCtx_ClearRect(gc, 0, 0, 100, 100);
        GCtx_SetFillRGB(gc, 0, 0, 1, 1);
        GCtx_SetStrokeRGB(gc, 0, 0, 1, 1);
        // The upper-left quarter: from pi to 3 pi / 2 runs up the left and
        // over to the top on screen; its chord is x + y = 71.
        OS_DrawArc(gc, c.closing, c.mode, 50.5, 50.5, static_cast<float>(tnq::kPi),
                   static_cast<float>(tnq::kPi + tnq::kHalfPi), 30, 1);
        EXPECT_TRUE(PixelIs(gc, 45, 45, c.centre));
        EXPECT_TRUE(PixelIs(gc, 30, 30, c.nearCurve));
        EXPECT_TRUE(PixelIs(gc, 50, 70, kClear));
    }
}

TEST_F(DrawPrimsTest, ErasingACircleClearsTheDiscOnly) {
    GCtx_SetFillRGB(gc, 1, 1, 1, 1);
    GCtx_FillRect(gc, 0, 0, 100, 100);
    OS_EraseCircle(gc, 50, 50, 10);
    EXPECT_TRUE(PixelIs(gc, 50, 50, kClear));
    EXPECT_TRUE(PixelIs(gc, 58, 58, kWhite));
    EXPECT_EQ(GCtx_SavedStateCount(gc), 0);
}

// Dash lengths follow the width and stroke style, times the print scale
// while printing.
TEST_F(DrawPrimsTest, DashesScaleWhilePrinting) {
    double lengths[4];
    OS_SetDashStyle(gc, 3, kLineStrokeDotted);
    ASSERT_EQ(GCtx_GetLineDash(gc, lengths, 4), 2);
    EXPECT_EQ(lengths[0], 1.0);
    EXPECT_EQ(lengths[1], 10.0);
    // Printing at scale 2 (the page's scale set directly).
    PrintPageInfo info{};
    OS_Print_InitSettings(&info);
    OS_Print_BeginPrinting(nullptr, 0, &info);
    ASSERT_TRUE(OS_Print_SetDrawing(2.0, 0, 0));
    OS_SetDashStyle(gc, 3, kLineStrokeDotted);
    ASSERT_EQ(GCtx_GetLineDash(gc, lengths, 4), 2);
    EXPECT_EQ(lengths[0], 2.0);
    EXPECT_EQ(lengths[1], 20.0);
    OS_SetDashStyle(gc, 1, kLineStrokeSolid);
    EXPECT_EQ(GCtx_GetLineDash(gc, lengths, 4), 0);
}

TEST_F(DrawPrimsTest, FlippingPutsTheRectanglesTopAtTheTop) {
    const INT_Rect rect = {0, 0, 40, 100};
    OS_FlipContextForRect(gc, &rect);
    double m[6];
    GCtx_GetTransform(gc, m);
    EXPECT_EQ(m[3], -1.0);
    EXPECT_EQ(m[5], 40.0);
}

// The current port: lines through pixel centres, ovals stroked unscaled
// and filled unshifted, polygons closed, the pen reset and state saved.
TEST_F(DrawPrimsTest, TheCurrentPortDrawsLinesOvalsAndPolygons) {
    OS_DrawLine(0, 0, 10, 10);  // no port: nothing
    EXPECT_EQ(CountTouched(gc, 0, 0, 100, 100), 0);
    GCtx* port = gc;
    OS_SetPort(&port);
    GCtx_SetStrokeRGB(gc, 1, 0, 0, 1);
    GCtx_SetFillRGB(gc, 0, 0, 1, 1);
    OS_DrawLine(10, 10, 30, 10);
    EXPECT_TRUE(PixelIs(gc, 20, 10, kRed));
    EXPECT_TRUE(PixelIs(gc, 20, 11, kClear));
    OS_FrameOval(40, 10, 80, 30);  // 40 x 20, about (60.5, 20.5)
    EXPECT_GT(PixelAt(gc, 60, 10).a, 150);
    EXPECT_GT(PixelAt(gc, 80, 20).a, 150);
    EXPECT_TRUE(PixelIs(gc, 60, 20, kClear));
    EXPECT_EQ(PixelAt(gc, 60, 14).a, 0);  // the pen stays 1 wide across the short axis
    OS_FillOval(40, 40, 60, 60);
    EXPECT_TRUE(PixelIs(gc, 50, 50, kBlue));
    const float triangle[6] = {10, 70, 30, 70, 10, 90};
    OS_FramePolygon(triangle, 3);
    EXPECT_TRUE(PixelIs(gc, 20, 70, kRed));
    EXPECT_TRUE(PixelIs(gc, 20, 80, kRed));  // the closing edge
    OS_FillRect(70, 70, 80, 80);
    EXPECT_TRUE(PixelIs(gc, 75, 75, kBlue));
    EXPECT_TRUE(PixelIs(gc, 80, 75, kClear));

    OS_SetPenStyle(kLineStrokeDashed, 2, 3.0f);
    double lengths[2];
    EXPECT_EQ(GCtx_GetLineDash(gc, lengths, 2), 2);
    EXPECT_EQ(GCtx_GetLineWidth(gc), 3.0);
    OSSavedPort saved;
    OS_SaveDrawState(&saved);
    OS_ResetPen();
    EXPECT_EQ(GCtx_GetLineDash(gc, lengths, 2), 0);
    EXPECT_EQ(GCtx_GetLineWidth(gc), 1.0);
    OS_RestoreDrawState(&saved);
    EXPECT_EQ(GCtx_GetLineWidth(gc), 3.0);
    EXPECT_EQ(saved.penStyle, kLineStrokeDashed);
    GCtx* current = nullptr;
    OS_GetCurrentContext(nullptr, &current);
    EXPECT_EQ(current, nullptr);
    {
        int owner = 0;
        GCtxCurrentScope scope(gc, &owner);
        OS_GetCurrentContext(&owner, &current);
        EXPECT_EQ(current, gc);
    }
}

}  // namespace
