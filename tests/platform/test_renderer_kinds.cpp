// The renderer's look of every kind: point styles and rings, arrowheads
// while printing, text boxes, buttons, path markers, grids, axes,
// pictures, sampled collections with their thinned marks, the object image
// cache and drawing along a path.  Kinds whose modules are not in yet are
// test-built records.  One test writes a picture of a construction with
// every kind for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/listener.h"
#include "engine/base/sharedstore.h"
#include "engine/calc/pixelmap.h"
#include "engine/commands/prefs.h"
#include "engine/core/sketch.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/classdata.h"
#include "engine/objects/picture.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"
#include "platform/canvas.h"
#include "platform/drawmetrics.h"
#include "platform/drawprims.h"
#include "platform/fontregistry.h"
#include "platform/gctx.h"
#include "platform/mfsos.h"
#include "platform/pictures.h"
#include "platform/print.h"
#include "platform/renderer.h"
#include "tests/engine/objects/circlearc_fixture.h"
#include "tests/platform/draw_support.h"

// After the engine headers: Qt's keywords would clash with their fields.
#include <QImage>

namespace {

using namespace draw_test;
using testing_support::List;

constexpr RGBColorStruct kRed = {0xFFFF, 0, 0};
constexpr RGBColorStruct kBlue = {0, 0, 0xFFFF};
constexpr RGBColorStruct kGreen = {0, 0x8000, 0};
constexpr Rgba kClear = {0, 0, 0, 0};

UniChar gText[] = {'A', 'B', 'C', 0};

class KindsTest : public circlearc_test::CircleArcFixture {
protected:
    void SetUp() override {
        CircleArcFixture::SetUp();
        GObj_RendererDrawProcs();
        savedServices = *MFS_GetServices();
        MFS_RegisterAllNodeKinds();
        MFS_OS_InstallServices();
        Color_SetDefaultColorPrefs(sketch->d.pref.colors.component);
        record = OS_NewCanvasDrawRecord();
        sketch->SketchOS_ptr = record;
        gc = GCtx_NewImageContext(200, 200);
        record->updateRect = {0, 0, 200, 200};
        OS_UpdateHighlightColors(record);
    }
    void TearDown() override {
        OS_FlushObjectImageCache();
        OS_Print_EndPrinting(nullptr);
        for (MFS_NodeStruct* tree : trees) MFS_DisposeNode(tree);
        GCtx_Dispose(gc);
        sketch->SketchOS_ptr = nullptr;
        OS_DisposeCanvasDrawRecord(record);
        Picture_SetStore(nullptr);
        MFS_ResetNodeKinds();
        MFS_SetServices(&savedServices);
        Prefs_App().exportArrowheads = 0;
        CircleArcFixture::TearDown();
    }

    MFS_Style TextStyle(RGBColorStruct color = {0, 0, 0}) {
        MFS_Style s;
        MFS_Style_Fill(&s, kMFSStyleOff);
        s.attr[kMFSStyleFont] = FontRegistry_PlatformFontIDFromName("Arial");
        s.attr[kMFSStyleSize] = 14;
        s.attr[kMFSStyleReduction] = 0;
        MFS_Style_SetColor(&color, &s);
        return s;
    }
    MFS_NodeStruct* Text() {
        MFS_NodeStruct* tree = MFS_NewTextNode(gText, 3, nullptr);
        trees.push_back(tree);
        return tree;
    }
    void Clear() { GCtx_ClearRect(gc, 0, 0, 200, 200); }
    void Draw(GObjRef obj) { GObj_KindRow(obj->d.kind).draw(gc, obj); }
    void DrawSelected(GObjRef obj) {
        OS_SetSelectionDrawing(record, 0, 0);
        GObj_KindRow(obj->d.kind).drawSelected(gc, obj);
    }
    Rgba Highlight() const { return Of(record->highlightColor); }
    Rgba Selection() const { return Of(OS_SelectionColor()); }

    MFS_Services savedServices{};
    CanvasDrawContext* record = nullptr;
    GCtx* gc = nullptr;
    std::vector<MFS_NodeStruct*> trees;
};

// ---- Points ---------------------------------------------------------------------------------

// Each point style fills its radius and rings its selection at radius +
// 1.5 + ring width / 2.
TEST_F(KindsTest, PointsInEveryStyleWithTheirSelectionRings) {
    GObjRef point = FreePoint(100, 100);
    ASSERT_NE(point, nullptr);
    point->d.color = kBlue;
    for (int style = 0; style < 4; ++style) {
        SCOPED_TRACE(style);
        point->d.render.point.style = style;
        const OSPointStyleMetric& m = OS_PointStyleMetrics(style);
        Clear();
        Draw(point);
        EXPECT_TRUE(PixelIs(gc, 100, 100, Of(kBlue)));
        EXPECT_TRUE(PixelIs(gc, 100 + static_cast<int>(m.radius + m.outlineWidth / 2 + 2), 100, kClear, 0));
        Clear();
        DrawSelected(point);
        const double ring = m.radius + 1.5 + m.selectionRingWidth / 2;
        EXPECT_GT(CountNear(gc, 100 + static_cast<int>(ring), 100, 1, 1, Selection(), 60), 0);
        EXPECT_TRUE(PixelIs(gc, 100, 100, kClear, 0));
    }
}

// A highlighted point of style 3 takes style 2 (radius 4) and a ring of
// radius 4 + 1.25 + 1.5, 2.5 wide, in the highlight colour.
TEST_F(KindsTest, AHighlightedPointTakesItsHighlightStyleAndRing) {
    GObjRef point = FreePoint(100, 100);
    ASSERT_NE(point, nullptr);
    point->d.render.point.style = 3;
    point->renderState = kRenderHighlighted;
    Draw(point);
    EXPECT_TRUE(PixelIs(gc, 102, 100, Highlight()));
    EXPECT_TRUE(PixelIs(gc, 106, 100, Highlight(), 40));  // the ring about 6.75
    EXPECT_EQ(PixelAt(gc, 110, 100).a, 0);
}

// ---- Straights ------------------------------------------------------------------------------

// A ray printed with arrowheads on gets one where it leaves the printed
// area beyond its second point; a line gets two; a segment, and any
// straight on screen, none.
TEST_F(KindsTest, ArrowheadsAreDrawnOnlyWhilePrintingRaysAndLines) {
    Prefs_App().exportArrowheads = 1;
    GObjRef ray = Straight(kConstraintRay, {20, 100}, {60, 100});
    GObjRef line = Straight(kConstraintLine, {100, 20}, {100, 60});
    GObjRef segment = Straight(kConstraintSegment, {20, 150}, {199, 150});
    ASSERT_TRUE(ray && line && segment);
    // The barbs of a width-1 arrowhead stand 6.5 back from the tip, about
    // 2.5 off the line.
    auto barbs = [&](int x, int y, bool vertical) {
        return CountTouched(gc, vertical ? x + 2 : x, vertical ? y : y + 2, 1, 1) +
               CountTouched(gc, vertical ? x - 2 : x, vertical ? y : y - 2, 1, 1);
    };
    Draw(ray);
    Draw(segment);
    EXPECT_EQ(barbs(195, 100, false), 0);
    PrintPageInfo info{};
    OS_Print_InitSettings(&info);
    info.printDPI = Prefs_App().screenResolution;
    OS_Print_BeginPrinting(sketch, 0, &info);
    record->updateRect = {0, 0, 200, 200};
    Clear();
    Draw(ray);
    Draw(line);
    Draw(segment);
    EXPECT_EQ(barbs(195, 100, false), 2);  // at the right border
    EXPECT_EQ(barbs(15, 100, false), 0);   // not behind the ray's start
    EXPECT_EQ(barbs(100, 195, true), 2);   // the line: beyond both points
    EXPECT_EQ(barbs(100, 5, true), 2);
    EXPECT_EQ(barbs(195, 150, false), 0);  // the segment ends without one
    Prefs_App().exportArrowheads = 0;
    Clear();
    Draw(ray);
    EXPECT_EQ(barbs(195, 100, false), 0);
}

// ---- Text and buttons ---------------------------------------------------------------------------

TEST_F(KindsTest, TextBoxesShowTheirHighlightSelectionAndHandle) {
    TestObject<TextObjData> text(kKindText, kBlue);
    text.obj()->geomBounds = {40, 40, 70, 120};
    text.obj()->r.style = TextStyle();
    text.obj()->r.origin = {60, 45};
    text.data()->text = Text();
    Draw(text);
    EXPECT_GT(CountNear(gc, 40, 40, 80, 30, Rgba{0, 0, 0, 255}, 90), 5);  // the letters
    EXPECT_EQ(PixelAt(gc, 80, 40).a, 0);  // no box
    Clear();
    text.obj()->renderState = kRenderHighlighted;
    Draw(text);
    EXPECT_TRUE(PixelIs(gc, 80, 40, Highlight(), 60));
    EXPECT_NEAR(PixelAt(gc, 110, 65).a, 77, 6);  // the fill at alpha 0.3
    text.obj()->renderState = 0;
    // Selection: the box in the average of background and Selection, and
    // the resize handle of a selected free caption.
    Clear();
    text.obj()->nextSelGObj = nullptr;  // selected
    text.obj()->arrowSelectable = 1;    // a caption the arrow can select shows the handle
    OS_SetSelectionDrawing(record, 0, 1);
    OS_DrawTextObject(gc, text);
    OS_SetSelectionDrawing(record, 0, 0);
    const RGBColorStruct back = sketch->d.pref.colors.component[7], sel = OS_SelectionColor();
    const Rgba mix = {((back.red + sel.red) / 2) >> 8, ((back.green + sel.green) / 2) >> 8,
                      ((back.blue + sel.blue) / 2) >> 8, 255};
    EXPECT_TRUE(PixelIs(gc, 110, 50, mix, 3));
    EXPECT_TRUE(PixelIs(gc, 118, 68, Of(record->contrastColor), 3));  // the 5 x 5 handle
    EXPECT_TRUE(PixelIs(gc, 80, 39, Of(record->contrastColor), 60));   // the frame grown by 1
}

// A button's look: the strip in its colour, the body grey, or the pressed
// colour when its pressed value and the press disagree.
TEST_F(KindsTest, ActionButtonsLookPressedWhenValueAndPressDiffer) {
    TestObject<ButtonData> button(kKindButton, kRed);
    button.obj()->geomBounds = {10, 10, 30, 90};
    struct Case {
        uint8_t pressed, state;
        Rgba body;
    };
    const Rgba grey = {233, 233, 233, 255}, pressed = {157, 185, 203, 255};
    const Case cases[] = {{0, 0, grey}, {1, 0, pressed}, {0, kRenderPressed, pressed}, {1, kRenderPressed, grey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.pressed) << " " << int(c.state));
        button.data()->pressed = c.pressed;
        button.obj()->renderState = c.state;
        Clear();
        Draw(button);
        EXPECT_TRUE(PixelIs(gc, 13, 20, Of(kRed)));       // the strip
        EXPECT_TRUE(PixelIs(gc, 60, 15, c.body, 3));      // the body
        EXPECT_TRUE(PixelIs(gc, 50, 10, Rgba{0, 0, 0, 255}, 3));  // the outline in the contrast colour
        EXPECT_TRUE(PixelIs(gc, 16, 20, Rgba{0, 0, 0, 255}, 3));  // the separator at left + 5 + 1.5
    }
    Clear();
    button.obj()->renderState = 0;
    button.data()->pressed = 0;
    DrawSelected(button);
    EXPECT_TRUE(PixelIs(gc, 8, 20, Selection(), 40));   // 2 wide from (left - 2, top - 2)
    EXPECT_TRUE(PixelIs(gc, 93, 20, Selection(), 40));  // to (right + 3, bottom + 3)
    EXPECT_TRUE(PixelIs(gc, 60, 15, grey, 3));
    // Its label is drawn right of the strip; without a context it is
    // measured and its size kept.
    button.obj()->l.mfsLabel = Text();
    button.obj()->r.style = TextStyle();
    OS_DrawActionButton(nullptr, button);
    EXPECT_GT(button.obj()->r.size.x, 10);
    EXPECT_GT(button.obj()->r.size.y, 5);
    Clear();
    Draw(button);
    EXPECT_GT(CountNear(gc, 20, 11, 50, 18, Rgba{0, 0, 0, 255}, 90), 5);
    button.obj()->l.mfsLabel = nullptr;
}

// ---- Path markers -----------------------------------------------------------------------------------

TEST_F(KindsTest, PathMarkersStandAsCrossbarsOrArrows) {
    TestObject<PathMarkerData> marker(kKindPathMarker, kBlue);
    marker.data()->site = {100, 100};
    marker.data()->along = {10, 0};
    marker.data()->markCount = 3;
    marker.data()->markStyle = 0;  // crossbars 5 apart, 15 long across the path
    Draw(marker);
    for (int x : {95, 100, 105}) EXPECT_TRUE(PixelIs(gc, x, 94, Of(kBlue), 60)) << x;
    EXPECT_EQ(PixelAt(gc, 98, 94).a, 0);
    struct Case {
        uint32_t style;
        Rgba inside;
    };
    const Case cases[] = {{1, kClear}, {2, Rgba{255, 255, 255, 255}}, {3, Of(kBlue)}};
    marker.data()->markCount = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        marker.data()->markStyle = c.style;
        Clear();
        Draw(marker);
        EXPECT_TRUE(PixelIs(gc, 100, 100, c.inside, c.inside.a ? 40 : 0));  // inside the chevron
        EXPECT_GT(PixelAt(gc, 100, 105).a, 60);                              // on its side
    }
    // Selection: the marker's quadrilateral at alpha 0.25.
    marker.data()->hitQuad[0] = {80, 80};
    marker.data()->hitQuad[1] = {80, 120};
    marker.data()->hitQuad[2] = {120, 120};
    marker.data()->hitQuad[3] = {120, 80};
    Clear();
    DrawSelected(marker);
    EXPECT_NEAR(PixelAt(gc, 100, 90).a, 64, 4);
}

// ---- Grids and axes ---------------------------------------------------------------------------------

TEST_F(KindsTest, GridsDrawLinesOrDotsAtEveryUnit) {
    TestObject<CoordSysData> grid(kKindGrid, kGreen);
    grid.data()->origin = {100, 100};
    grid.data()->unitPixels = {20, 20};
    grid.data()->form = 1;
    Draw(grid);
    EXPECT_GT(PixelAt(gc, 120, 57).a, 100);
    EXPECT_GT(PixelAt(gc, 57, 140).a, 100);
    EXPECT_EQ(PixelAt(gc, 130, 57).a, 0);
    grid.data()->isDotted = 1;
    Clear();
    Draw(grid);
    EXPECT_GT(PixelAt(gc, 120, 80).a, 100);
    EXPECT_EQ(PixelAt(gc, 120, 90).a, 0);
    grid.data()->isDotted = 0;
    grid.data()->form = 0;  // polar: circles at every unit radius
    Clear();
    Draw(grid);
    EXPECT_GT(PixelAt(gc, 140, 100).a, 100);
    EXPECT_GT(PixelAt(gc, 100, 160).a, 100);
}

TEST_F(KindsTest, AxesDrawTheirLineAndTicks) {
    TestObject<AxisData> axis(kKindAxis, kBlue);
    AxisData* a = axis.data();
    a->origin = {100, 100};
    a->unitPixels = 20;
    a->isHorizontal = 1;
    a->labelStyle = TextStyle();
    Draw(axis);
    EXPECT_GT(PixelAt(gc, 5, 100).a, 150);    // the line across the area
    EXPECT_GT(PixelAt(gc, 120, 102).a, 150);  // a tick at one unit
    EXPECT_EQ(PixelAt(gc, 110, 102).a, 0);
    EXPECT_GT(CountTouched(gc, 112, 103, 14, 14), 0);  // the label "1" below, left of its tick
}

// ---- Pictures -----------------------------------------------------------------------------------------

TEST_F(KindsTest, PicturesThroughTheirMatrixOrTheMissingImageCross) {
    PictureBlob blob{};
    int32_t w = 0, h = 0;
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_EQ(OS_Bitmap_FromImage(image, &blob, &w, &h, nullptr), 0u);
    SharedStore* store = SharedStore_New([](const void* a, const void* b) -> Bool { return a == b; },
                                         [](const void* item) -> uint64_t { return reinterpret_cast<uintptr_t>(item); },
                                         [](void*) {}, 4);
    ASSERT_NE(store, nullptr);
    const SharedStoreHandle handle = SharedStore_Intern(store, &blob, 1);
    Picture_SetStore(store);
    TestObject<PictureData> picture(kKindPicture);
    PictureData* p = picture.data();
    const double matrix[6] = {3, 0, 40, 0, 3, 50};
    std::memcpy(p->matrix, matrix, sizeof matrix);
    p->corners[0] = {40, 50};
    p->corners[1] = {70, 50};
    p->corners[2] = {70, 80};
    p->corners[3] = {40, 80};
    p->imageHandle = handle;
    Draw(picture);
    EXPECT_TRUE(PixelIs(gc, 55, 65, Rgba{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(gc, 75, 65).a, 0);
    picture.obj()->d.alpha = 0.5f;
    Clear();
    Draw(picture);
    EXPECT_NEAR(PixelAt(gc, 55, 65).a, 128, 3);
    picture.obj()->d.alpha = 1.0f;
    // No image: a cross between the opposite corners in the highlight colour.
    p->imageHandle = 0;
    Clear();
    Draw(picture);
    EXPECT_TRUE(PixelIs(gc, 55, 65, Highlight(), 40));
    EXPECT_EQ(PixelAt(gc, 55, 52).a, 0);
    // Selected: the frame 3 wide in Selection with the crop handles, the
    // one pointed at larger.
    picture.obj()->nextSelGObj = nullptr;
    p->handleMask = 1u << 2;
    Clear();
    DrawSelected(picture);
    EXPECT_TRUE(PixelIs(gc, 55, 50, Selection(), 40));
    EXPECT_TRUE(PixelIs(gc, 40, 50, Of(sketch->d.pref.colors.component[7]), 3));  // a handle's fill
    EXPECT_GT(PixelAt(gc, 74, 80).a, 100);   // the larger handle at corner 2 reaches 4.5
    EXPECT_EQ(PixelAt(gc, 44, 84).a, 0);     // the small one at corner 3 does not
    picture.obj()->renderState = kRenderHighlighted;
    Clear();
    DrawSelected(picture);
    EXPECT_EQ(CountTouched(gc, 0, 0, 200, 200), 0);  // selection marks only while not highlighted
    Picture_SetStore(nullptr);
    SharedStore_Release(store, handle);
    SharedStore_Dispose(store);
    OS_Bitmap_Dispose(&blob);
}

// ---- Sampled collections ------------------------------------------------------------------------------

struct CurveSamples {
    std::vector<uint8_t> bytes;
    uint32_t size;
};

// Long point samples along y = 50, with a colour after each when given.
CurveSamples PointsAlong(int n, double x0, double step, const RGBColorStruct* colors = nullptr, int half = 0) {
    CurveSamples out;
    out.size = sizeof(PointLongSample) + (colors ? sizeof(RGBColorStruct) : 0);
    out.bytes.resize(static_cast<size_t>(n) * out.size);
    for (int i = 0; i < n; ++i) {
        PointLongSample s{x0 + i * step, 50.0, 0.0, 1};
        std::memcpy(&out.bytes[static_cast<size_t>(i) * out.size], &s, sizeof s);
        if (colors) std::memcpy(&out.bytes[static_cast<size_t>(i) * out.size + sizeof s], &colors[i < half ? 0 : 1], 6);
    }
    return out;
}

void SetSamples(TestObject<SampledCurveData>& curve, CurveSamples& samples) {
    curve.data()->imageClass = 0;
    curve.data()->samples = samples.bytes.data();
    curve.data()->sampleSize = samples.size;
    curve.data()->sampleCount = samples.bytes.size() / samples.size;
}

TEST_F(KindsTest, SampledCurvesAsCurvesOrDotsWithPerSampleColours) {
    TestObject<SampledCurveData> curve(kKindSampledCurve, kGreen);
    curve.obj()->geomBounds = {40, 10, 60, 190};
    CurveSamples samples = PointsAlong(19, 10, 10);
    SetSamples(curve, samples);
    OS_DrawPointImages(gc, curve, nullptr);
    EXPECT_TRUE(PixelIs(gc, 15, 50, Of(kGreen), 60));  // between two samples: a curve
    curve.data()->drawAsPoints = 1;
    Clear();
    OS_DrawPointImages(gc, curve, nullptr);
    EXPECT_GT(PixelAt(gc, 20, 50).a, 100);
    EXPECT_EQ(PixelAt(gc, 15, 50).a, 0);  // dots of radius 1.5
    // A colour per sample: red for the first half, blue after.
    const RGBColorStruct colors[2] = {kRed, kBlue};
    CurveSamples coloured = PointsAlong(19, 10, 10, colors, 9);
    SetSamples(curve, coloured);
    curve.data()->perSampleColors = 1;
    curve.data()->drawAsPoints = 0;
    Clear();
    OS_DrawPointImages(gc, curve, nullptr);
    EXPECT_TRUE(PixelIs(gc, 45, 50, Of(kRed), 60));
    EXPECT_TRUE(PixelIs(gc, 155, 50, Of(kBlue), 60));
    // Highlighted, the whole curve is in the highlight colour.
    curve.obj()->renderState = kRenderHighlighted;
    Clear();
    OS_DrawPointImages(gc, curve, nullptr);
    EXPECT_TRUE(PixelIs(gc, 155, 50, Highlight(), 60));
    // The selection halo: Selection outside, Background along the curve.
    curve.obj()->renderState = 0;
    Clear();
    OS_DrawPointImagesSelection(gc, curve, nullptr);
    EXPECT_TRUE(PixelIs(gc, 100, 48, Selection(), 80));
    EXPECT_TRUE(PixelIs(gc, 100, 50, Of(sketch->d.pref.colors.component[7]), 60));
}

// A locus of 1000 samples whose bounds are 200 pixels wide rings every
// (1000 / 32 + 1)-th sample: about 32 rings.
TEST_F(KindsTest, SelectionRingsOfALocusAreThinned) {
    GCtx_Dispose(gc);
    gc = GCtx_NewImageContext(1100, 100);
    record->updateRect = {0, 0, 100, 1100};
    TestObject<SampledCurveData> curve(kKindSampledCurve, kGreen);
    curve.obj()->geomBounds = {0, 0, 100, 200};
    curve.data()->drawAsPoints = 1;
    CurveSamples samples = PointsAlong(1000, 40, 1);
    SetSamples(curve, samples);
    OS_DrawPointImagesSelection(gc, curve, nullptr);
    int rings = 0;
    bool inside = false;
    for (int x = 0; x < 1100; ++x) {
        const bool touched = PixelAt(gc, x, 46).a > 60;
        if (touched && !inside) ++rings;
        inside = touched;
    }
    EXPECT_GE(rings, 31);
    EXPECT_LE(rings, 33);
}

// Straight images of a locus mark one sample in sample count / 16 + 1.
TEST_F(KindsTest, SelectionMarksOfStraightImagesAreThinnedForLoci) {
    TestObject<SampledCurveData> curve(kKindSampledCurve, kBlue);
    std::vector<StraightSample> samples(64);
    for (int i = 0; i < 64; ++i) {
        const INT_Coord x = static_cast<INT_Coord>(10 + 2 * i);
        samples[i] = {{double(x), 20}, {double(x), 180}, {20, x}, {180, x}, 1};
    }
    curve.data()->imageClass = 1;
    curve.data()->samples = samples.data();
    curve.data()->sampleSize = sizeof(StraightSample);
    curve.data()->sampleCount = 64;
    OS_DrawStraightImages(gc, curve, nullptr);
    EXPECT_GT(PixelAt(gc, 12, 100).a, 150);
    Clear();
    OS_DrawStraightImagesSelection(gc, curve, nullptr);
    // Marks on samples 0, 5, 10, ...: their double lines at x +- 2.
    EXPECT_GT(PixelAt(gc, 8, 100).a, 100);   // sample 0 at x = 10
    EXPECT_EQ(PixelAt(gc, 14, 100).a, 0);    // sample 1 at x = 12 has none (12 + 2)
    EXPECT_GT(PixelAt(gc, 18, 100).a, 100);  // sample 5 at x = 20: 20 - 2
    EXPECT_EQ(record->markInterval, 0);
}

// Pixel maps: each visible cell in its colour, no antialiasing.
TEST_F(KindsTest, PixelMapCellsFillInTheirColours) {
    TestObject<PixelMapData> map(kKindSampledCurve);
    PixelMapCell cells[4] = {
        {1, {{20, 20}, {20, 60}, {60, 60}, {60, 20}}, 0xFF0000FF},
        {1, {{20, 60}, {20, 100}, {60, 100}, {60, 60}}, 0x00FF00FF},
        {1, {{60, 20}, {60, 60}, {100, 60}, {100, 20}}, 0x0000FFFF},
        {0, {{60, 60}, {60, 100}, {100, 100}, {100, 60}}, 0xFFFFFFFF},
    };
    map.data()->curve.imageClass = 7;
    map.data()->curve.samples = cells;
    map.data()->curve.sampleSize = sizeof(PixelMapCell);
    map.data()->curve.sampleCount = 4;
    map.data()->domainMin = {0, 0};
    map.data()->domainMax = {2, 2};
    map.data()->domainExists = 1;
    map.obj()->geomBounds = {20, 20, 100, 100};
    int32_t perRow = 0, rows = 0;
    ASSERT_TRUE(PixelMap_GetGridSize(map, &perRow, &rows));
    EXPECT_EQ(perRow, 2);
    EXPECT_EQ(rows, 2);
    OS_DrawPixelMap(gc, map, nullptr);
    EXPECT_TRUE(PixelIs(gc, 40, 40, Rgba{255, 0, 0, 255}, 0));
    EXPECT_TRUE(PixelIs(gc, 80, 40, Rgba{0, 255, 0, 255}, 0));
    EXPECT_TRUE(PixelIs(gc, 40, 80, Rgba{0, 0, 255, 255}, 0));
    EXPECT_EQ(PixelAt(gc, 80, 80).a, 0);  // not visible
    EXPECT_EQ(OS_CachedObjectImageSlot(0, nullptr), map.obj());
    OS_FlushObjectImageCache();
    Listener_RemoveAll(&map.obj()->listeningQueue);
}

// Circle images: each stored CircleSample is drawn through the circle
// class's walker in the owner's appearance, with its own colour when the
// owner keeps one per sample; the prototype keeps its geometry.  A locus's
// selection marks stand on one sample in count / 16 + 1.
TEST_F(KindsTest, CircleImagesAreSampledInstancesInTheOwnersAppearance) {
    GObjRef circle = CircleThrough({100, 100}, {110, 100});
    ASSERT_NE(circle, nullptr);
    const CircleData before = *Circle_Data(circle);
    TestObject<SampledCurveData> owner(kKindSampledCurve, kBlue);
    owner.obj()->parents = List({circle});
    // Each sample: a CircleSample, then its colour (6 bytes, at the end).
    const size_t size = sizeof(CircleSample) + sizeof(RGBColorStruct);
    std::vector<uint8_t> bytes(32 * size);
    for (int i = 0; i < 32; ++i) {
        const double x = 10 + 6 * i;
        const CircleSample c{{x, 100}, 4.0, {94, static_cast<INT_Coord>(x - 6), 106, static_cast<INT_Coord>(x + 6)}, 1};
        const RGBColorStruct color = i < 16 ? kRed : kGreen;
        std::memcpy(&bytes[i * size], &c, sizeof c);
        std::memcpy(&bytes[i * size + sizeof c], &color, sizeof color);
    }
    owner.data()->imageClass = 2;
    owner.data()->samples = bytes.data();
    owner.data()->sampleSize = static_cast<uint32_t>(size);
    owner.data()->sampleCount = 32;
    const INT_Rect savedRender = sketch->renderRect;
    sketch->renderRect = {0, 0, 200, 200};
    OS_DrawCircleImages(gc, owner, nullptr);
    EXPECT_TRUE(PixelIs(gc, 10, 104, Of(kBlue), 90));  // in the owner's colour
    owner.data()->perSampleColors = 1;
    Clear();
    OS_DrawCircleImages(gc, owner, nullptr);
    EXPECT_TRUE(PixelIs(gc, 10, 104, Of(kRed), 90));
    EXPECT_TRUE(PixelIs(gc, 196, 104, Of(kGreen), 90));
    EXPECT_EQ(Circle_Data(circle)->centre.x, before.centre.x);
    EXPECT_EQ(Circle_Data(circle)->radius, before.radius);
    // Thinned selection: the interval 32 / 16 = 2 marks samples 0, 3, 6, ...
    Clear();
    OS_DrawCircleImagesSelection(gc, owner, nullptr);
    EXPECT_GT(PixelAt(gc, 10, 94).a, 60);   // sample 0: its outer ring at 4 + 2
    EXPECT_EQ(PixelAt(gc, 16, 94).a, 0);    // sample 1 skipped
    EXPECT_GT(PixelAt(gc, 28, 94).a, 60);   // sample 3
    EXPECT_EQ(record->markInterval, 0);
    sketch->renderRect = savedRender;
}

// Polygon images come from the object image cache: their samples are
// filled even-odd; their selection hatches each one.
TEST_F(KindsTest, PolygonImagesFillEachSampleFromTheCache) {
    GObjRef polygon = Polygon({{0, 0}, {20, 0}, {0, 20}});
    ASSERT_NE(polygon, nullptr);
    TestObject<SampledCurveData> owner(kKindSampledCurve, kBlue);
    owner.obj()->parents = List({polygon});
    owner.obj()->geomBounds = {20, 20, 120, 180};
    const size_t size = 2 + 4 * 3;
    std::vector<uint8_t> bytes(2 * size);
    auto put = [&](int i, int16_t x, int16_t y) {
        const uint16_t exists = 1;
        std::memcpy(&bytes[i * size], &exists, 2);
        const INT_Point corners[3] = {{y, x}, {y, static_cast<INT_Coord>(x + 40)}, {static_cast<INT_Coord>(y + 40), x}};
        std::memcpy(&bytes[i * size + 2], corners, sizeof corners);
    };
    put(0, 30, 30);
    put(1, 120, 60);
    owner.data()->imageClass = 3;
    owner.data()->samples = bytes.data();
    owner.data()->sampleSize = size;
    owner.data()->sampleCount = 2;
    OS_DrawPolygonImages(gc, owner, nullptr);
    EXPECT_TRUE(PixelIs(gc, 40, 40, Of(kBlue)));
    EXPECT_TRUE(PixelIs(gc, 130, 70, Of(kBlue)));
    EXPECT_EQ(PixelAt(gc, 65, 65).a, 0);
    EXPECT_EQ(OS_CachedObjectImageSlot(0, nullptr), owner.obj());
    Clear();
    OS_DrawPolygonImagesSelection(gc, owner, nullptr);
    EXPECT_GT(CountNear(gc, 32, 32, 16, 16, Selection()), 10);
    EXPECT_EQ(CountTouched(gc, 60, 60, 10, 10), 0);
    OS_FlushObjectImageCache();
    Listener_RemoveAll(&owner.obj()->listeningQueue);
}

// ---- The object image cache -----------------------------------------------------------------------------

int gCacheDraws = 0;
void CountingDraw(GCtx* c, GObjRef obj, void*) {
    ++gCacheDraws;
    OS_SetFillRGB(c, &obj->d.color, 1.0);
    GCtx_FillRect(c, obj->geomBounds.left, obj->geomBounds.top, 10, 10);
}

// A fifth object evicts the slot drawn least recently when none is empty
// or stale; a change the mask checks redraws; disposal clears a slot.
TEST_F(KindsTest, TheObjectImageCacheKeepsFourAndEvictsTheOldest) {
    std::vector<std::unique_ptr<TestObject<int>>> objects;
    for (int i = 0; i < 5; ++i) {
        objects.push_back(std::make_unique<TestObject<int>>(kKindIteratedImage, kRed));
        objects.back()->obj()->geomBounds = {static_cast<INT_Coord>(20 * i), 10, static_cast<INT_Coord>(20 * i + 10), 20};
    }
    gCacheDraws = 0;
    for (int i = 0; i < 4; ++i) OS_DrawCachedObjectImage(*objects[i], gc, nullptr, CountingDraw, kCacheCheckStability);
    EXPECT_EQ(gCacheDraws, 4);
    OS_DrawCachedObjectImage(*objects[0], gc, nullptr, CountingDraw, kCacheCheckStability);
    EXPECT_EQ(gCacheDraws, 4);  // valid: the image again
    EXPECT_TRUE(PixelIs(gc, 15, 5, Of(kRed)));
    OS_DrawCachedObjectImage(*objects[4], gc, nullptr, CountingDraw, kCacheCheckStability);
    std::vector<GObjRef> held;
    for (int s = 0; s < kObjectImageCacheSlots; ++s) held.push_back(OS_CachedObjectImageSlot(s, nullptr));
    EXPECT_NE(std::find(held.begin(), held.end(), objects[0]->obj()), held.end());
    EXPECT_EQ(std::find(held.begin(), held.end(), objects[1]->obj()), held.end());  // drawn least recently
    EXPECT_NE(std::find(held.begin(), held.end(), objects[4]->obj()), held.end());
    // A stability change redraws; a colour change does not under this mask.
    gCacheDraws = 0;
    objects[2]->obj()->constraintStability++;
    OS_DrawCachedObjectImage(*objects[2], gc, nullptr, CountingDraw, kCacheCheckStability);
    EXPECT_EQ(gCacheDraws, 1);
    objects[2]->obj()->d.color = kBlue;
    OS_DrawCachedObjectImage(*objects[2], gc, nullptr, CountingDraw, kCacheCheckStability);
    EXPECT_EQ(gCacheDraws, 1);
    // The object's disposal broadcast clears its slot.
    Listener_Broadcast(&objects[4]->obj()->listeningQueue, objects[4]->obj(), 1);
    for (int s = 0; s < kObjectImageCacheSlots; ++s) EXPECT_NE(OS_CachedObjectImageSlot(s, nullptr), objects[4]->obj());
    OS_FlushObjectImageCache();
    for (auto& o : objects) Listener_RemoveAll(&o->obj()->listeningQueue);
}

// ---- Along a path ----------------------------------------------------------------------------------------

struct Centres {
    std::vector<RealPoint> at;
};

void WalkCentres(GObjRef obj, void* state, OSAlongPathVisitProc visit, void* visitState) {
    for (RealPoint c : static_cast<Centres*>(state)->at) {
        CircleData* d = Circle_Data(obj);
        d->centre = c;
        obj->geomBounds = {static_cast<INT_Coord>(c.y - 10), static_cast<INT_Coord>(c.x - 10),
                           static_cast<INT_Coord>(c.y + 10), static_cast<INT_Coord>(c.x + 10)};
        visit(visitState);
    }
}

// The object is drawn once a sample in the appearance's colour, only
// where the render rectangle reaches, and gets its own fields back.
TEST_F(KindsTest, ObjectsAreDrawnAlongAPathInAnotherAppearance) {
    GObjRef circle = CircleThrough({100, 100}, {110, 100});
    ASSERT_NE(circle, nullptr);
    circle->d.color = kRed;
    circle->d.render.line.width = 1;
    TestObject<int> appearance(kKindSampledCurve, kBlue);
    appearance.obj()->d.render.line.width = 2;
    Centres centres{{{30, 30}, {100, 30}, {170, 30}}};
    const INT_Rect savedRender = sketch->renderRect;
    sketch->renderRect = {0, 0, 200, 120};
    OS_DrawObjectAlongPath(gc, circle, appearance, 0, WalkCentres, &centres, kAlongPathDraw);
    for (int x : {30, 100}) EXPECT_TRUE(PixelIs(gc, x + 10, 30, Of(kBlue), 60)) << x;
    EXPECT_EQ(PixelAt(gc, 180, 30).a, 0);  // beyond the render rectangle
    EXPECT_FALSE(OS_IsDrawingAlongPath());
    EXPECT_TRUE(Color_RGBEqual(circle->d.color, kRed));
    EXPECT_EQ(circle->d.render.line.width, 1);
    EXPECT_EQ(record->nestedInstanceDepth, 0);
    // Outside the render rectangle nothing is drawn.
    Clear();
    sketch->renderRect = {150, 0, 200, 200};
    OS_DrawObjectAlongPath(gc, circle, appearance, 0, WalkCentres, &centres, kAlongPathDraw);
    EXPECT_EQ(CountTouched(gc, 0, 0, 200, 200), 0);
    sketch->renderRect = savedRender;
}

// Printed (kind word 5), the kinds draw at their mapped place
// and keep their own geometry: a button, a path marker and a grid at
// scale 2.
TEST_F(KindsTest, PrintDrawingMapsTheKindsGeometry) {
    TestObject<ButtonData> button(kKindButton, kRed);
    button.obj()->geomBounds = {10, 10, 30, 50};
    TestObject<PathMarkerData> marker(kKindPathMarker, kBlue);
    marker.data()->site = {30, 70};
    marker.data()->along = {5, 0};
    marker.data()->markCount = 1;
    TestObject<CoordSysData> grid(kKindGrid, kGreen);
    grid.data()->origin = {10, 10};
    grid.data()->unitPixels = {30, 30};
    grid.data()->form = 1;
    ASSERT_TRUE(OS_Print_SetDrawing(2.0, 0, 0));
    record->updateRect = {0, 0, 200, 200};
    GObj_KindRow(kKindButton).drawScaled(gc, button);
    EXPECT_TRUE(PixelIs(gc, 23, 30, Of(kRed)));  // the strip of the box (20, 20) to (100, 60)
    EXPECT_TRUE(PixelIs(gc, 100, 30, Rgba{0, 0, 0, 255}, 3));  // its right edge
    EXPECT_EQ(button.obj()->geomBounds.right, 50);
    Clear();
    GObj_KindRow(kKindPathMarker).drawScaled(gc, marker);
    EXPECT_GT(PixelAt(gc, 60, 134).a, 100);  // a crossbar at (60, 140), 15 long
    EXPECT_EQ(marker.data()->site.x, 30.0);
    Clear();
    GObj_KindRow(kKindGrid).drawScaled(gc, grid);
    EXPECT_GT(PixelAt(gc, 80, 33).a, 100);  // the line x = 20 + 60
    EXPECT_EQ(PixelAt(gc, 50, 33).a, 0);
    EXPECT_EQ(grid.data()->unitPixels.x, 30.0);
    EXPECT_EQ(GObj_KindRow(kKindText).drawScaled, GObj_KindRow(kKindCalculation).drawScaled);
    EXPECT_NE(GObj_KindRow(kKindText).drawScaled, nullptr);
}

// ---- A picture of everything ----------------------------------------------------------------------------

// Draws a construction with every kind through the canvas pass and writes
// it to sample_construction.png in the test's working folder, for a person
// to look at.
TEST_F(KindsTest, WritesAPictureOfAConstructionWithEveryKind) {
    GCtx_Dispose(gc);
    gc = GCtx_NewImageContext(600, 400);
    record->updateRect = {0, 0, 400, 600};
    // Figures through the engine.
    GObjRef a = FreePoint(80, 300), b = FreePoint(200, 330), c = FreePoint(140, 220);
    ASSERT_TRUE(a && b && c);
    GObjRef ab = Construct(kConstraintSegment, {a, b});
    GObjRef ray = Construct(kConstraintRay, {b, c});
    GObjRef circle = CircleThrough({140, 280}, {185, 280});
    GObjRef disc = Construct(kConstraintCircleInterior, {circle});
    GObjRef triangle = Polygon({{260, 300}, {360, 300}, {310, 220}});
    GObjRef arc = Arc3({400, 320}, {450, 270}, {500, 320});
    GObjRef sector = Construct(kConstraintArcSector, {Arc3({420, 380}, {460, 345}, {500, 380})});
    ASSERT_TRUE(ab && ray && circle && disc && triangle && arc && sector);
    disc->d.color = {0xC000, 0xE000, 0xFFFF};
    triangle->d.color = {0xFFFF, 0xE000, 0xA000};
    sector->d.color = {0xD000, 0xFFFF, 0xD000};
    ab->d.render.line.width = 2;
    arc->d.color = kRed;
    c->renderState = kRenderHighlighted;
    // Test-built kinds, drawn by their procedures.
    TestObject<CoordSysData> grid(kKindGrid, {0xD000, 0xD000, 0xD000});
    grid.data()->origin = {60, 60};
    grid.data()->unitPixels = {20, 20};
    grid.data()->form = 1;
    TestObject<AxisData> axis(kKindAxis, {0x4000, 0x4000, 0x4000});
    axis.data()->origin = {60, 60};
    axis.data()->unitPixels = 20;
    axis.data()->isHorizontal = 1;
    axis.data()->labelStyle = TextStyle();
    TestObject<TextObjData> caption(kKindText);
    caption.obj()->geomBounds = {150, 20, 175, 110};
    caption.obj()->r.style = TextStyle({0, 0, 0x8000});
    caption.obj()->r.origin = {168, 30};
    caption.data()->text = Text();
    TestObject<ButtonData> button(kKindButton, {0x2000, 0x8000, 0xFFFF});
    button.obj()->geomBounds = {120, 220, 142, 300};
    button.obj()->l.mfsLabel = Text();
    button.obj()->r.style = TextStyle();
    TestObject<PathMarkerData> marker(kKindPathMarker, {0x8000, 0, 0x8000});
    marker.data()->site = {140, 315};
    marker.data()->along = {8, 2};
    marker.data()->markCount = 2;
    marker.data()->markStyle = 3;
    TestObject<PictureData> picture(kKindPicture);
    const double matrix[6] = {4, 0, 330, 0, 4, 40};
    std::memcpy(picture.data()->matrix, matrix, sizeof matrix);
    picture.data()->corners[0] = {330, 40};
    picture.data()->corners[1] = {370, 40};
    picture.data()->corners[2] = {370, 80};
    picture.data()->corners[3] = {330, 80};
    TestObject<SampledCurveData> locus(kKindSampledCurve, {0x8000, 0x4000, 0});
    std::vector<PointLongSample> wave(120);
    for (int i = 0; i < 120; ++i) wave[i] = {400.0 + i * 1.5, 120.0 + 30.0 * std::sin(i / 10.0), 0, 1};
    locus.data()->samples = wave.data();
    locus.data()->sampleSize = sizeof(PointLongSample);
    locus.data()->sampleCount = wave.size();
    locus.data()->endMarks = 1;
    locus.data()->startMarkKind = kEndMarkDot;
    locus.data()->endMarkKind = kEndMarkArrowhead;
    TestObject<SampledCurveData> dots(kKindSampledCurve, {0, 0x6000, 0x6000});
    std::vector<PointLongSample> spots(24);
    for (int i = 0; i < 24; ++i) spots[i] = {420.0 + 8 * i, 190.0, 0, 1};
    dots.data()->drawAsPoints = 1;
    dots.data()->samples = spots.data();
    dots.data()->sampleSize = sizeof(PointLongSample);
    dots.data()->sampleCount = spots.size();

    // The grid and the axis go into trace layer 0, which the pass draws
    // right over the background, under everything else.
    INT_Rect clipped;
    GCtx* under = OS_GetLayerContext(record->layers[kCanvasTraceLayer0], &sketch->d.sketchRect, &record->updateRect,
                                     &clipped, nullptr);
    ASSERT_NE(under, nullptr);
    GCtx_SetUserData(under, record);
    record->graphicsContext = under;
    OS_DrawGridObject(under, grid);
    OS_DrawAxisObject(under, axis);
    record->graphicsContext = nullptr;
    int view = 0;
    {
        GCtxCurrentScope current(gc, &view);
        ASSERT_TRUE(OS_DrawCanvasRect(&record->updateRect));  // background, layer 0 and the engine's figures
        record->graphicsContext = gc;
        GCtx_SetUserData(gc, record);
        for (GObjRef obj : {caption.obj(), button.obj(), marker.obj(), picture.obj()}) Draw(obj);
        OS_DrawPointImages(gc, locus, nullptr);
        OS_DrawPointImages(gc, dots, nullptr);
        OS_SetSelectionDrawing(record, 0, 1);
        OS_DrawPolygonInteriorSelection(gc, triangle);
        OS_DrawPointSelection(gc, b);
        OS_SetSelectionDrawing(record, 0, 0);
        record->graphicsContext = nullptr;
    }
    QImage* pixels = GCtx_Image(gc);
    ASSERT_NE(pixels, nullptr);
    EXPECT_TRUE(pixels->save("sample_construction.png"));
    // Spot checks: the disc's half-opaque fill over the background, the
    // picture's missing-image cross, a grid line under the plain
    // background.
    EXPECT_TRUE(PixelIs(gc, 150, 265, Rgba{0xDF, 0xEF, 0xFF, 255}, 6));
    EXPECT_TRUE(PixelIs(gc, 350, 60, Highlight(), 40));
    EXPECT_TRUE(PixelIs(gc, 520, 50, Rgba{0xD0, 0xD0, 0xD0, 255}, 40));
}

}  // namespace
