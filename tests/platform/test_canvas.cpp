// The draw record: metrics scaled and restored, highlight colours from the
// background, the canvas pass, the dirty-rectangle flush, the highlight
// box, and the layers that hold traces.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/err.h"
#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/core/sketch.h"
#include "platform/canvas.h"
#include "platform/drawmetrics.h"
#include "platform/drawprims.h"
#include "platform/gctx.h"
#include "platform/hooks.h"
#include "platform/renderer.h"
#include "tests/engine/objects/circlearc_fixture.h"
#include "tests/platform/draw_support.h"

namespace {

using namespace draw_test;

constexpr RGBColorStruct kRed = {0xFFFF, 0, 0};
constexpr RGBColorStruct kBlue = {0, 0, 0xFFFF};

std::vector<INT_Rect> gInvalidated;
void RecordInvalidation(void*, const INT_Rect* rect) { gInvalidated.push_back(*rect); }

class CanvasTest : public circlearc_test::CircleArcFixture {
protected:
    void SetUp() override {
        CircleArcFixture::SetUp();
        GObj_RendererDrawProcs();
        Color_SetDefaultColorPrefs(sketch->d.pref.colors.component);
        record = OS_NewCanvasDrawRecord();
        ASSERT_NE(record, nullptr);
        sketch->SketchOS_ptr = record;
        OS_ShellHooks().invalidateCanvasRect = RecordInvalidation;
        gInvalidated.clear();
        gc = GCtx_NewImageContext(200, 200);
    }
    void TearDown() override {
        GCtx_Dispose(gc);
        sketch->SketchOS_ptr = nullptr;
        OS_DisposeCanvasDrawRecord(record);
        OS_ResetShellHooks();
        OS_ScaleDrawingMetrics(1.0);
        CircleArcFixture::TearDown();
    }

    // Draws the layer into a fresh 200 x 200 context and reads a pixel.
    Rgba LayerPixel(OSLayerRecord* layer, int x, int y) {
        GCtx* out = GCtx_NewImageContext(200, 200);
        const INT_Rect all = {-1000, -1000, 1000, 1000};
        OS_DrawLayer(layer, out, &all);
        const Rgba p = PixelAt(out, x, y);
        GCtx_Dispose(out);
        return p;
    }

    CanvasDrawContext* record = nullptr;
    GCtx* gc = nullptr;
};

// Scaling reloads the tables from their defaults, so scaling back by 1
// gives every value exactly; indexes and nominal widths never scale.
TEST_F(CanvasTest, MetricsScaleFromTheirDefaultsAndComeBackExactly) {
    OSPointStyleMetric points[kPointStyleCount];
    OSPenMetric pens[kPenStyleCount];
    for (int i = 0; i < 4; ++i) {
        points[i] = OS_PointStyleMetrics(i);
        pens[i] = OS_PenMetrics(i);
    }
    EXPECT_EQ(OS_LargestPointExtent(), 12.0);
    OS_ScaleDrawingMetrics(2.0);
    EXPECT_EQ(OS_PointStyleMetrics(3).radius, 12.0);
    EXPECT_EQ(OS_PointStyleMetrics(3).highlightedStyle, 2);
    EXPECT_EQ(OS_PenMetrics(3).selectionOffset, 8);
    EXPECT_EQ(OS_PenMetrics(3).nominalWidth, 5.0);
    EXPECT_EQ(OS_LargestPointExtent(), 24.0);
    OS_ScaleDrawingMetrics(1.3);
    EXPECT_EQ(OS_PenMetrics(0).selectionOffset, 3);  // floor(2 x 1.3 + 0.5)
    OS_ScaleDrawingMetrics(1.0);
    for (int i = 0; i < 4; ++i) {
        const OSPointStyleMetric& p = OS_PointStyleMetrics(i);
        const OSPenMetric& q = OS_PenMetrics(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(p.radius, points[i].radius);
        EXPECT_EQ(p.outlineWidth, points[i].outlineWidth);
        EXPECT_EQ(p.selectionRingWidth, points[i].selectionRingWidth);
        EXPECT_EQ(p.sampleDotRadius, points[i].sampleDotRadius);
        EXPECT_EQ(p.trackingLength, points[i].trackingLength);
        EXPECT_EQ(p.markerGap, points[i].markerGap);
        EXPECT_EQ(q.width, pens[i].width);
        EXPECT_EQ(q.endDotRadius, pens[i].endDotRadius);
        EXPECT_EQ(q.arrowheadSize, pens[i].arrowheadSize);
        EXPECT_EQ(q.selectionOffset, pens[i].selectionOffset);
        EXPECT_EQ(q.selectionRingOffset, pens[i].selectionRingOffset);
    }
    EXPECT_EQ(OS_LargestPointExtent(), 12.0);
}

TEST_F(CanvasTest, HighlightAndContrastColoursFollowTheBackground) {
    struct Case {
        RGBColorStruct background;
        bool dark;
    };
    const Case cases[] = {
        {{0x7C00, 0x7C00, 0x7C00}, true},  {{0x7D00, 0, 0}, false},
        {{0xFFFF, 0xFFFF, 0xFFFF}, false}, {{0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background.red);
        sketch->d.pref.colors.component[7] = c.background;
        OS_UpdateHighlightColors(nullptr);
        const RGBColorStruct highlight = c.dark ? RGBColorStruct{0, 0xFEFE, 0xFEFE} : RGBColorStruct{0xFFFF, 0x0101, 0x0101};
        const RGBColorStruct contrast = c.dark ? RGBColorStruct{0xFFFF, 0xFFFF, 0xFFFF} : RGBColorStruct{0, 0, 0};
        EXPECT_TRUE(Color_RGBEqual(record->highlightColor, highlight));
        EXPECT_TRUE(Color_RGBEqual(record->contrastColor, contrast));
        EXPECT_TRUE(Color_RGBEqual(sketch->d.pref.colors.component[9], contrast));
        EXPECT_TRUE(Color_RGBEqual(sketch->d.pref.colors.component[11], contrast));
        EXPECT_TRUE(record->highlightColorObject.made);
        EXPECT_EQ(record->highlightColorObject.rgba[3], 1.0);
    }
}

// The flush widens the dirty rectangle by the margin + 7 wherever the
// moved edge stays in range, invalidates it and leaves the empty sentinel.
TEST_F(CanvasTest, TheFlushWidensWithinTheRangeAndEmptiesTheDirtyRectangle) {
    struct Case {
        INT_Rect dirty, invalidated;
    };
    const Case cases[] = {
        {{10, 20, 30, 40}, {-9, 1, 49, 59}},
        {{-32760, 20, 30, 40}, {-32760, 1, 49, 59}},
        {{10, -32761, 32750, 32755}, {-9, -32761, 32750, 32755}},
        {{-32748, -32748, 32747, 32747}, {-32767, -32767, 32766, 32766}},
        {{-32749, -32749, 32748, 32748}, {-32749, -32749, 32748, 32748}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dirty.top);
        gInvalidated.clear();
        sketch->dirtyRect = c.dirty;
        OS_FlushSketchInvalRect(0);
        ASSERT_EQ(gInvalidated.size(), 1u);
        testing_support::ExpectRect(gInvalidated[0], c.invalidated);
        EXPECT_EQ(sketch->dirtyRect.top, 32767);
        EXPECT_EQ(sketch->dirtyRect.bottom, -32768);
    }
    gInvalidated.clear();
    OS_FlushSketchInvalRect(0);  // empty: nothing to invalidate
    EXPECT_TRUE(gInvalidated.empty());
    // Through the engine's flush procedure, once installed.
    OS_InstallCanvasProcs();
    const INT_Rect r = {5, 5, 6, 6};
    Sketch_InvalRect(&r);
    Sketch_PlatformProcs().flushInvalRect(sketch, 0);
    EXPECT_EQ(gInvalidated.size(), 1u);
    Sketch_ResetPlatformProcs();
}

// A pass fills the update area with the background, draws the objects and
// leaves the context as it found it; without a current context it draws
// nothing.
TEST_F(CanvasTest, TheCanvasPassDrawsBackgroundAndObjects) {
    sketch->d.pref.colors.component[7] = {0xFFFF, 0xFFFF, 0xC000};
    GObjRef segment = Straight(kConstraintSegment, {20, 100}, {180, 100});
    ASSERT_NE(segment, nullptr);
    segment->d.color = kRed;
    segment->d.render.line.width = 2;
    const INT_Rect area = {0, 0, 200, 200};
    EXPECT_FALSE(OS_DrawCanvasRect(&area));
    {
        int view = 0;
        GCtxCurrentScope current(gc, &view);
        EXPECT_TRUE(OS_DrawCanvasRect(&area));
    }
    EXPECT_FALSE(OS_IsDrawingCanvas());
    EXPECT_TRUE(PixelIs(gc, 10, 10, Rgba{255, 255, 192, 255}, 2));
    EXPECT_TRUE(PixelIs(gc, 100, 100, Of(kRed)));
    EXPECT_EQ(GCtx_SavedStateCount(gc), 0);
    EXPECT_EQ(record->graphicsContext, nullptr);
    EXPECT_EQ(record->hatchPattern, nullptr);
}

// A highlighted object casts the highlight shadow in the contrast colour
// while a pass draws it, beyond its own ring.
TEST_F(CanvasTest, HighlightedObjectsCastTheShadowInAPass) {
    GObjRef point = FreePoint(100, 100);
    ASSERT_NE(point, nullptr);
    point->d.render.point.style = 1;
    const INT_Rect area = {0, 0, 200, 200};
    int view = 0;
    GCtxCurrentScope current(gc, &view);
    OS_DrawCanvasRect(&area);
    const Rgba plain = PixelAt(gc, 100, 110);
    point->renderState = kRenderHighlighted;
    OS_DrawCanvasRect(&area);
    const Rgba shadowed = PixelAt(gc, 100, 110);
    EXPECT_TRUE(Near(plain, Rgba{255, 255, 255, 255}, 2));
    EXPECT_LT(shadowed.r, plain.r - 10);  // darkened by the black shadow
}

TEST_F(CanvasTest, TheHighlightBoxStrokesOrFillsByMode) {
    record->graphicsContext = gc;
    OS_UpdateHighlightColors(record);
    const INT_Rect box = {50, 50, 80, 120};
    OS_DrawHighlightBox(record, 0, &box, 0, 2);
    EXPECT_EQ(CountTouched(gc, 0, 0, 200, 200), 0);
    OS_DrawHighlightBox(record, 0, &box, 0, 1);
    EXPECT_TRUE(PixelIs(gc, 80, 49, Of(OS_SelectionColor()), 40));  // the top edge, grown by 1
    EXPECT_EQ(PixelAt(gc, 80, 65).a, 0);                              // inside: not filled
    GCtx_ClearRect(gc, 0, 0, 200, 200);
    OS_DrawHighlightBox(record, 0, &box, 0, 0);
    const Rgba inside = PixelAt(gc, 80, 65);
    EXPECT_NEAR(inside.a, 77, 4);  // alpha 0.3
    EXPECT_EQ(GCtx_SavedStateCount(gc), 0);
    OS_SetSelectionDrawing(record, 0, 1);
    EXPECT_TRUE(record->selectionDrawing);
    double stroke[4];
    GCtx_GetStrokeRGB(gc, stroke);
    EXPECT_NEAR(stroke[2], OS_SelectionColor().blue / 65535.0, 1e-3);
    OS_SetSelectionDrawing(record, 0, 0);
    EXPECT_FALSE(record->selectionDrawing);
    record->graphicsContext = nullptr;
}

// A layer covers its rectangle and half its size more on every side; a
// needed rectangle beyond that makes it anew with the old content.
TEST_F(CanvasTest, LayersGrowAndKeepWhatWasDrawn) {
    OSLayerRecord* layer = record->layers[kCanvasTraceLayer1];
    const INT_Rect needed = {0, 0, 100, 100};
    const INT_Rect first = {10, 10, 20, 20};
    INT_Rect clipped;
    GCtx* c = OS_GetLayerContext(layer, &needed, &first, &clipped, nullptr);
    ASSERT_NE(c, nullptr);
    testing_support::ExpectRect(layer->bounds, {-50, -50, 150, 150});
    testing_support::ExpectRect(clipped, first);
    OS_SetFillRGB(c, &kRed, 1.0);
    GCtx_FillRect(c, 10, 10, 10, 10);
    // Still inside the bounds: the same layer.
    const INT_Rect within = {20, 20, 140, 140};
    EXPECT_EQ(OS_GetLayerContext(layer, &within, &first, &clipped, nullptr), c);
    // Beyond them: a new layer that still holds the red square.
    const INT_Rect wider = {0, 0, 300, 300};
    const INT_Rect second = {150, 150, 160, 160};
    GCtx* d = OS_GetLayerContext(layer, &wider, &second, &clipped, nullptr);
    ASSERT_NE(d, nullptr);
    testing_support::ExpectRect(layer->bounds, {-150, -150, 450, 450});
    OS_SetFillRGB(d, &kBlue, 1.0);
    GCtx_FillRect(d, 150, 150, 10, 10);
    EXPECT_TRUE(Near(LayerPixel(layer, 15, 15), Of(kRed)));
    EXPECT_TRUE(Near(LayerPixel(layer, 155, 155), Of(kBlue)));
    testing_support::ExpectRect(layer->drawn, {10, 10, 160, 160});
    // The buffer copy has the layer's rows top down.
    int32_t rowBytes = 0;
    const INT_Rect part = {10, 10, 20, 160};
    uint8_t* pixels = OS_RenderLayerToBuffer(layer, &part, &rowBytes);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(rowBytes, 150 * 4);
    uint32_t word;
    std::memcpy(&word, pixels, 4);
    EXPECT_EQ(word, 0xFFFF0000u);
    std::memcpy(&word, pixels + 5 * rowBytes + 4 * 145, 4);
    EXPECT_EQ(word, 0u);
    Mem_Free(pixels);
    // Drawn scaled: the source's part maps onto the destination, twice as big.
    const INT_Rect source = {10, 10, 20, 20}, destination = {100, 100, 120, 120};
    OS_DrawLayerScaled(layer, gc, &source, &destination);
    EXPECT_TRUE(PixelIs(gc, 118, 118, Of(kRed)));
    EXPECT_EQ(PixelAt(gc, 122, 110).a, 0);
    // Disposing of the layer forgets what it held.
    OS_DisposeLayer(layer);
    EXPECT_EQ(layer->layer, nullptr);
    EXPECT_TRUE(INT_IsEmptyRect(&layer->drawn));
}

// Drawing into a trace layer restarts the fade countdown; sixteen fades
// leave the trace faint, the seventeenth erases it.
TEST_F(CanvasTest, TracesFadeSixteenTimesAndGoOnTheSeventeenth) {
    OS_InstallCanvasProcs();
    GObjRef segment = Straight(kConstraintSegment, {20, 100}, {180, 100});
    ASSERT_NE(segment, nullptr);
    segment->d.color = kRed;
    segment->d.render.line.width = 3;
    sketch->d.pref.colors.fadeTracesSpeed = 3;  // fading: the trace keeps its alpha
    Sketch_DrawTraceMark(gc, segment, nullptr);
    EXPECT_EQ(record->fadeCountdown, 16);
    EXPECT_FALSE(INT_IsEmptyRect(&sketch->traceRect));
    OSLayerRecord* layer = record->layers[kCanvasTraceLayer1];
    ASSERT_NE(layer->layer, nullptr);
    EXPECT_GT(LayerPixel(layer, 100, 100).a, 240);
    for (int fade = 1; fade <= 16; ++fade) {
        Sketch_PlatformProcs().fadeTraceLayers(sketch);
        ASSERT_NE(layer->layer, nullptr) << fade;
    }
    const int faint = LayerPixel(layer, 100, 100).a;
    EXPECT_GT(faint, 0);
    EXPECT_LT(faint, 20);  // 0.8^16 of full
    EXPECT_EQ(record->fadeCountdown, 0);
    Sketch_PlatformProcs().fadeTraceLayers(sketch);
    EXPECT_EQ(layer->layer, nullptr);
    EXPECT_TRUE(INT_IsEmptyRect(&sketch->traceRect));
    Sketch_ResetPlatformProcs();
}

// Traces of a sketch whose traces do not fade are drawn at half alpha;
// points trace as dots of three quarters of their radius.
TEST_F(CanvasTest, UnfadingTracesDrawAtHalfAlphaAndPointsAsDots) {
    GObjRef point = FreePoint(50, 50);
    ASSERT_NE(point, nullptr);
    point->d.color = kBlue;
    point->d.render.point.style = 3;  // radius 6: the dot 4.5
    sketch->d.pref.colors.fadeTracesSpeed = 0;
    INT_Rect rect = {40, 40, 60, 60};
    record->graphicsContext = gc;
    OS_DrawObjectIntoTraceLayer(record, point, 1, &rect);
    record->graphicsContext = nullptr;
    OSLayerRecord* layer = record->layers[kCanvasTraceLayer0];
    const Rgba centre = LayerPixel(layer, 50, 50);
    EXPECT_NEAR(centre.a, 128, 3);
    EXPECT_EQ(LayerPixel(layer, 56, 50).a, 0);
    EXPECT_EQ(point->d.alpha, 1.0f);
    // Trace layer 1 is composited once a pass, before layer 2.
    record->graphicsContext = gc;
    record->updateRect = {0, 0, 200, 200};
    OS_DrawTraceLayerOnce(record, 1);
    EXPECT_FALSE(record->traceLayerComposited);
    OS_DrawTraceLayerOnce(record, 2);
    EXPECT_TRUE(record->traceLayerComposited);
    record->graphicsContext = nullptr;
}

}  // namespace
