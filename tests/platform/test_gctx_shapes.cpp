// The shapes the graphics-context layer draws itself (discs, circles,
// segments, convex polygons, rectangles, pictures of text), against the
// painter drawing them; the clip they keep to; and batches, which draw
// band by band what drawing at once draws.
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/constants.h"
#include "engine/base/threadpool.h"
#include "platform/gctx.h"
#include "tests/platform/draw_support.h"

// After the engine headers: Qt's keywords would clash with their fields.
#include <QImage>
#include <QPainter>

namespace {

using namespace draw_test;

using Drawing = std::function<void(GCtx*)>;

GCtx* WhiteContext(int width, int height) {
    GCtx* gc = GCtx_NewImageContext(width, height);
    GCtx_SetFillRGB(gc, 1, 1, 1, 1);
    GCtx_FillRect(gc, 0, 0, width, height);
    return gc;
}

// The drawing made with the layer's own shapes and by the painter alone,
// on white (or transparent) pixels: alike within antialiasing.
::testing::AssertionResult DrawsAsThePainterDraws(const Drawing& draw, bool white = true) {
    GCtx* own = white ? WhiteContext(200, 200) : GCtx_NewImageContext(200, 200);
    draw(own);
    GCtx_SetDrawsShapesItself(0);
    GCtx* painted = white ? WhiteContext(200, 200) : GCtx_NewImageContext(200, 200);
    draw(painted);
    GCtx_SetDrawsShapesItself(1);
    ::testing::AssertionResult alike = AlikeWithinAntialiasing(painted, own);
    GCtx_Dispose(own);
    GCtx_Dispose(painted);
    return alike;
}

void Circle(GCtx* gc, double x, double y, double r) {
    GCtx_BeginPath(gc);
    GCtx_AddArc(gc, x, y, r, 0.0, tnq::kTwoPi, 0);
    GCtx_ClosePath(gc);
}

void Lines(GCtx* gc, std::initializer_list<RealPoint> points, bool closed) {
    GCtx_BeginPath(gc);
    for (RealPoint p : points) GCtx_LineTo(gc, p.x, p.y);
    if (closed) GCtx_ClosePath(gc);
}

struct Colour {
    double r, g, b, a;
};
constexpr Colour kNavy = {0, 0, 0.5, 1};
constexpr Colour kHalfRed = {0.9, 0.1, 0.1, 0.5};

void Paint(GCtx* gc, Colour fill, Colour stroke) {
    GCtx_SetFillRGB(gc, fill.r, fill.g, fill.b, fill.a);
    GCtx_SetStrokeRGB(gc, stroke.r, stroke.g, stroke.b, stroke.a);
}

}  // namespace

TEST(GCtxOwnShapes, DiscsAndCirclesOfEveryWidthDrawAsThePainterDraws) {
    for (double r : {2.0, 3.5, 10.3, 45.7, 90.0}) {
        SCOPED_TRACE(testing::Message() << "radius " << r);
        for (Colour colour : {kNavy, kHalfRed}) {
            EXPECT_TRUE(DrawsAsThePainterDraws([&](GCtx* gc) {
                Paint(gc, colour, kNavy);
                Circle(gc, 100.3, 99.8, r);
                GCtx_FillPath(gc);
            })) << "filled, alpha " << colour.a;
        }
        for (double width : {0.0, 0.5, 1.0, 1.5, 3.0, 5.0}) {
            EXPECT_TRUE(DrawsAsThePainterDraws([&](GCtx* gc) {
                Paint(gc, kNavy, width < 2.0 ? kNavy : kHalfRed);
                GCtx_SetLineWidth(gc, width);
                Circle(gc, 100.6, 100.1, r);
                GCtx_StrokePath(gc);
            })) << "stroked " << width << " wide";
        }
        EXPECT_TRUE(DrawsAsThePainterDraws([&](GCtx* gc) {
            Paint(gc, kHalfRed, kNavy);
            GCtx_SetLineWidth(gc, 1.25);
            Circle(gc, 100.5, 100.5, r);
            GCtx_DrawPath(gc, kGCtxFillStroke);
        })) << "filled and stroked";
    }
}

TEST(GCtxOwnShapes, SegmentsOfEverySlopeAndWidthDrawAsThePainterDraws) {
    const RealPoint ends[][2] = {
        {{10.5, 100.5}, {190.5, 100.5}}, {{100.5, 10.5}, {100.5, 190.5}}, {{10.5, 10.5}, {150.5, 60.5}},
        {{20.5, 30.5}, {40.5, 180.5}},   {{30.2, 30.7}, {130.9, 130.1}},  {{180.3, 20.1}, {15.8, 170.4}},
        {{-40.0, 20.0}, {260.0, 150.0}},
    };
    for (const auto& e : ends)
        for (double width : {0.0, 0.5, 1.0, 3.0, 5.0}) {
            SCOPED_TRACE(testing::Message() << e[0].x << "," << e[0].y << " to " << e[1].x << "," << e[1].y
                                            << " width " << width);
            EXPECT_TRUE(DrawsAsThePainterDraws([&](GCtx* gc) {
                Paint(gc, kNavy, width > 1.0 ? kHalfRed : kNavy);
                GCtx_SetLineWidth(gc, width);
                GCtx_SetLineCap(gc, kGCtxCapRound);
                Lines(gc, {e[0], e[1]}, false);
                GCtx_StrokePath(gc);
            }));
        }
}

TEST(GCtxOwnShapes, ConvexPolygonsAndRectanglesFillAsThePainterFills) {
    const std::vector<std::vector<RealPoint>> polygons = {
        {{10.5, 10.5}, {60.5, 20.5}, {30.5, 55.5}},
        {{100.2, 20.7}, {180.9, 40.1}, {170.3, 150.6}, {90.4, 120.2}},
        {{-20, 50}, {150, 10}, {250, 190}},                       // out of the image on both sides
        {{20, 120}, {60, 120}, {60, 160}, {40, 190}, {20, 160}},  // a house, clockwise
    };
    for (const auto& polygon : polygons)
        for (Colour colour : {kNavy, kHalfRed})
            for (GCtxDrawMode mode : {kGCtxFill, kGCtxEOFill}) {
                SCOPED_TRACE(testing::Message() << polygon.size() << " corners, alpha " << colour.a);
                EXPECT_TRUE(DrawsAsThePainterDraws([&](GCtx* gc) {
                    Paint(gc, colour, colour);
                    GCtx_BeginPath(gc);
                    for (RealPoint p : polygon) GCtx_LineTo(gc, p.x, p.y);
                    GCtx_ClosePath(gc);
                    GCtx_DrawPath(gc, mode);
                }));
            }
    for (Colour colour : {kNavy, kHalfRed}) {
        EXPECT_TRUE(DrawsAsThePainterDraws([&](GCtx* gc) {
            Paint(gc, colour, colour);
            GCtx_FillRect(gc, 10, 20, 100, 50);
            GCtx_FillRect(gc, 30.25, 80.5, 120.6, 50.3);
        }));
    }
}

TEST(GCtxOwnShapes, ShapesUnderATranslationAndAScaleDrawAsThePainterDraws) {
    EXPECT_TRUE(DrawsAsThePainterDraws([](GCtx* gc) {
        Paint(gc, kHalfRed, kNavy);
        GCtx_Translate(gc, 30, 20);
        GCtx_Scale(gc, 2, 2);
        GCtx_SetLineWidth(gc, 1.0);  // two pixels wide
        Circle(gc, 30, 30, 20);
        GCtx_DrawPath(gc, kGCtxFillStroke);
        Lines(gc, {{0, 0}, {60, 10}}, false);
        GCtx_StrokePath(gc);
        Lines(gc, {{10, 60}, {50, 60}, {30, 80}}, true);
        GCtx_FillPath(gc);
    }));
}

TEST(GCtxOwnShapes, ShapesOnTransparentPixelsBlendAsThePainterBlends) {
    EXPECT_TRUE(DrawsAsThePainterDraws(
        [](GCtx* gc) {
            Paint(gc, kHalfRed, kNavy);
            GCtx_SetAlpha(gc, 0.6);
            Circle(gc, 100, 100, 40);
            GCtx_DrawPath(gc, kGCtxFillStroke);
            Lines(gc, {{20, 20}, {180, 60}, {120, 170}}, true);
            GCtx_FillPath(gc);
        },
        false));
}

// A painter context keeps the clip its painter had and the clips set
// through it; the layer's own shapes draw nothing outside.
TEST(GCtxOwnShapes, ShapesKeepInsideThePaintersClipAndTheContextsClips) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setClipRect(50, 40, 100, 120);
    GCtx* gc = GCtx_NewPainterContext(&painter);
    ASSERT_NE(gc, nullptr);
    Paint(gc, kNavy, kNavy);
    Circle(gc, 100, 100, 90);
    GCtx_FillPath(gc);  // covers the whole clip
    GCtx_SaveState(gc);
    GCtx_ClipToRect(gc, 0, 0, 200, 80);
    GCtx_SetFillRGB(gc, 1, 0, 0, 1);
    GCtx_FillRect(gc, 0, 0, 200, 200);  // red on the clip's top part
    GCtx_RestoreState(gc);
    GCtx_Dispose(gc);
    painter.end();
    auto at = [&](int x, int y) { return image.pixel(x, y); };
    EXPECT_EQ(at(49, 100), qRgb(255, 255, 255));
    EXPECT_EQ(at(150, 100), qRgb(255, 255, 255));
    EXPECT_EQ(at(100, 39), qRgb(255, 255, 255));
    EXPECT_EQ(at(100, 160), qRgb(255, 255, 255));
    EXPECT_EQ(at(100, 100), qRgb(0, 0, 128));
    EXPECT_EQ(at(50, 40), qRgb(255, 0, 0));
    EXPECT_EQ(at(149, 79), qRgb(255, 0, 0));
    EXPECT_EQ(at(149, 80), qRgb(0, 0, 128));
}

// A clip the layer cannot follow (a path) leaves the drawing to the
// painter, which keeps to it.
TEST(GCtxOwnShapes, AClipPathIsKeptTo) {
    GCtx* gc = WhiteContext(100, 100);
    Circle(gc, 50, 50, 20);
    GCtx_ClipToPath(gc, 0);
    GCtx_SetFillRGB(gc, 0, 0, 1, 1);
    Circle(gc, 50, 50, 45);
    GCtx_FillPath(gc);
    EXPECT_TRUE(PixelIs(gc, 50, 50, {0, 0, 255, 255}, 0));
    EXPECT_TRUE(PixelIs(gc, 50, 80, {255, 255, 255, 255}, 0));
    EXPECT_TRUE(PixelIs(gc, 20, 50, {255, 255, 255, 255}, 0));
    GCtx_Dispose(gc);
}

namespace {

// Shapes over the height of several bands, with drawings the painter makes
// between them (a dashed stroke, an image), in an order that shows.
void Overlapping(GCtx* gc) {
    for (int i = 0; i < 12; ++i) {
        Paint(gc, kHalfRed, kNavy);
        GCtx_SetLineWidth(gc, i % 3 == 0 ? 3.0 : 1.0);
        Circle(gc, 40.0 + 9.7 * i, 20.0 + 23.3 * i, 10.0 + 3.0 * i);
        GCtx_DrawPath(gc, kGCtxFillStroke);
        Lines(gc, {{5.0 * i, 300.0 - 20 * i}, {190.0, 10.0 * i}}, false);
        GCtx_StrokePath(gc);
        Lines(gc, {{20.0 + 10 * i, 10.0 + 25 * i}, {80.0 + 10 * i, 30.0 + 25 * i}, {30.0 + 10 * i, 60.0 + 25 * i}},
              true);
        GCtx_FillPath(gc);
        if (i % 4 == 1) {
            const double dash[2] = {4, 3};
            GCtx_SetLineDash(gc, 0, dash, 2);
            Lines(gc, {{0, 25.0 * i}, {200, 25.0 * i + 7}}, false);
            GCtx_StrokePath(gc);
            GCtx_SetLineDash(gc, 0, nullptr, 0);
            const uint32_t cell[4] = {0xFF00FF00u, 0x80008000u, 0xFF0000FFu, 0x00000000u};
            const double m[6] = {8, 0, 0, 8, 60.0 + 7 * i, 25.0 * i};
            GCtx_DrawPixels(gc, reinterpret_cast<const uint8_t*>(cell), 2, 2, 8, m);
        }
    }
}

}  // namespace

TEST(GCtxOwnShapes, ABatchDrawsWhatDrawingAtOnceDraws) {
    GCtx* once = WhiteContext(200, 300);
    Overlapping(once);
    GCtx* batched = GCtx_NewImageContext(200, 300);
    GCtx_BeginBatch(batched);
    GCtx_BeginBatch(batched);  // batches nest
    GCtx_SetFillRGB(batched, 1, 1, 1, 1);
    GCtx_FillRect(batched, 0, 0, 200, 300);
    Overlapping(batched);
    GCtx_EndBatch(batched);
    GCtx_EndBatch(batched);
    const Pixels a(once), b(batched);
    int worst = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; ++x)
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a.at(x, y, c) - b.at(x, y, c)));
    EXPECT_LE(worst, 1);
    GCtx_Dispose(once);
    GCtx_Dispose(batched);
}

// What a batch keeps is drawn before a pixel is read or the image handed
// out, and when the context goes.
TEST(GCtxOwnShapes, WhatABatchKeepsIsDrawnBeforeItIsLookedAt) {
    GCtx* gc = GCtx_NewImageContext(50, 50);
    GCtx_BeginBatch(gc);
    GCtx_SetFillRGB(gc, 0, 0, 1, 1);
    GCtx_FillRect(gc, 0, 0, 50, 50);
    EXPECT_TRUE(PixelIs(gc, 10, 10, {0, 0, 255, 255}, 0));
    GCtx_SetFillRGB(gc, 1, 0, 0, 1);
    Circle(gc, 25, 25, 10);
    GCtx_FillPath(gc);
    EXPECT_EQ(GCtx_Image(gc)->pixel(25, 25), qRgb(255, 0, 0));
    GCtx_EndBatch(gc);
    GCtx_Dispose(gc);

    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        GCtx* on = GCtx_NewPainterContext(&painter);
        GCtx_BeginBatch(on);
        GCtx_SetFillRGB(on, 0, 0, 1, 1);
        Circle(on, 25, 25, 10);
        GCtx_FillPath(on);
        GCtx_Dispose(on);  // the batch still open
    }
    EXPECT_EQ(image.pixel(25, 25), qRgb(0, 0, 255));
}

namespace {

// Many shapes of every kind the layer draws itself, translucent and
// overlapping across the bands of a 240 x 400 image, in one batch.
GCtx* ManyShapesInABatch() {
    GCtx* gc = WhiteContext(240, 400);
    GCtx_BeginBatch(gc);
    for (int i = 0; i < 150; ++i) {
        const double x = std::fmod(37.3 * i, 240.0), y = std::fmod(53.9 * i, 400.0);
        Paint(gc, i % 2 ? kHalfRed : kNavy, i % 3 ? kNavy : kHalfRed);
        GCtx_SetLineWidth(gc, i % 4 == 0 ? 2.5 : 1.0);
        Circle(gc, x, y, 4.0 + i % 40);
        GCtx_DrawPath(gc, kGCtxFillStroke);
        GCtx_SetLineWidth(gc, 1.0);  // wider segments take round ends
        Lines(gc, {{x, y}, {240.0 - x, std::fmod(y + 90.0, 400.0)}}, false);
        GCtx_StrokePath(gc);
        Lines(gc, {{x, y}, {x + 30.0, y + 70.0}, {x - 20.0, y + 40.0}}, true);
        GCtx_FillPath(gc);
        GCtx_FillRect(gc, y / 2.0, x, 9.5, 13.25);
    }
    GCtx_EndBatch(gc);
    return gc;
}

}  // namespace

// A large batch drawn by several threads, band by band, makes the pixels
// one thread makes.
TEST(GCtxOwnShapes, ABatchDrawnByManyThreadsIsTheBatchDrawnByOne) {
    ThreadPool_Shutdown();
    ThreadPool_SetProcessorCount(4);
    GCtx_SetBatchLanes(1);
    GCtx* one = ManyShapesInABatch();
    EXPECT_EQ(ThreadPool_WorkerCount(), 0);  // no thread asked for
    GCtx_SetBatchLanes(4);
    GCtx* many = ManyShapesInABatch();
    GCtx_SetBatchLanes(kGCtxDefaultBatchLanes);
    // The pool was made and its threads drew: they are parked now, or
    // still watching for the next batch.
    EXPECT_EQ(ThreadPool_WorkerCount(), 4);
    EXPECT_GE(ThreadPool_CountInState(2) + ThreadPool_CountInState(3), 2);
    const Pixels a(one), b(many);
    int differing = 0, painted = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 240; ++x) {
            painted += a.at(x, y, 0) != 255 || a.at(x, y, 1) != 255 || a.at(x, y, 2) != 255;
            for (int c = 0; c < 4; ++c) differing += a.at(x, y, c) != b.at(x, y, c);
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(painted, 240 * 400 / 2);  // the shapes cover most of the image
    GCtx_Dispose(one);
    GCtx_Dispose(many);
    ThreadPool_Shutdown();
}
