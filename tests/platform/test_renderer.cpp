// The renderer's draw and selection-mark procedures of the basic figures,
// checked at chosen pixels of an image context.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "engine/base/color.h"
#include "engine/core/gobj.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/polygon.h"
#include "platform/canvas.h"
#include "platform/drawmetrics.h"
#include "platform/drawprims.h"
#include "platform/gctx.h"
#include "platform/print.h"
#include "platform/renderer.h"
#include "tests/engine/objects/circlearc_fixture.h"

namespace {

constexpr RGBColorStruct kRed = {65535, 0, 0};
constexpr RGBColorStruct kGreen = {0, 65535, 0};
constexpr RGBColorStruct kBlue = {0, 0, 65535};

struct Rgba {
    int r, g, b, a;
};

// A pixel is untouched (transparent), or of a colour.
constexpr Rgba kUntouched = {0, 0, 0, 0};
Rgba Opaque(const RGBColorStruct& c) { return {c.red >> 8, c.green >> 8, c.blue >> 8, 255}; }

// A pixel on a one-pixel stroke of a curve is at least this much covered.
constexpr int kCoveredAlpha = 160;

struct Probe {
    int x, y;
    Rgba expected;
};

class RendererTest : public circlearc_test::CircleArcFixture {
protected:
    void SetUp() override {
        CircleArcFixture::SetUp();
        GObj_RendererDrawProcs();
        Color_SetDefaultColorPrefs(sketch->d.pref.colors.component);  // white background
        context = GCtx_NewImageContext(200, 200);
        ASSERT_NE(context, nullptr);
    }

    void TearDown() override {
        GCtx_Dispose(context);
        OS_SetFadeLevel(0);
        OS_Print_EndPrinting(nullptr);
        CircleArcFixture::TearDown();
    }

    static GObjRef Styled(GObjRef obj, RGBColorStruct color, int32_t width = 1, int32_t stroke = 2, int32_t pointStyle = 1) {
        if (!obj) return nullptr;
        obj->d.color = color;
        obj->d.alpha = 1.0f;
        obj->d.render.line.width = width;
        obj->d.render.line.stroke = stroke;
        obj->d.render.point.style = pointStyle;
        return obj;
    }

    void Draw(GObjRef obj) { GObj_KindRow(obj->d.kind).draw(context, obj); }
    void DrawSelected(GObjRef obj) { GObj_KindRow(obj->d.kind).drawSelected(context, obj); }

    void ExpectPixels(const std::vector<Probe>& probes, int tolerance = 8) {
        for (const Probe& p : probes) {
            uint8_t rgba[4];
            ASSERT_TRUE(GCtx_ReadPixel(context, p.x, p.y, rgba)) << p.x << "," << p.y;
            SCOPED_TRACE(testing::Message() << "pixel " << p.x << "," << p.y);
            if (p.expected.a == 0) {
                EXPECT_EQ(rgba[3], 0);
                continue;
            }
            // Edges are antialiased: a pixel on a stroke is mostly covered.
            EXPECT_GE(rgba[3], kCoveredAlpha);
            EXPECT_NEAR(rgba[0], p.expected.r, tolerance);
            EXPECT_NEAR(rgba[1], p.expected.g, tolerance);
            EXPECT_NEAR(rgba[2], p.expected.b, tolerance);
        }
    }

    // Whether some pixel of the square [x, x + side) x [y, y + side) has the
    // colour, and how many pixels of it are touched at all.
    int CountColoured(int x, int y, int side, const RGBColorStruct& c) {
        int n = 0;
        for (int j = y; j < y + side; ++j)
            for (int i = x; i < x + side; ++i) {
                uint8_t rgba[4];
                if (!GCtx_ReadPixel(context, i, j, rgba) || rgba[3] < 64) continue;
                if (std::abs(rgba[0] - (c.red >> 8)) < 40 && std::abs(rgba[1] - (c.green >> 8)) < 40 &&
                    std::abs(rgba[2] - (c.blue >> 8)) < 40)
                    ++n;
            }
        return n;
    }

    int CountTouched(int x, int y, int side) {
        int n = 0;
        for (int j = y; j < y + side; ++j)
            for (int i = x; i < x + side; ++i) {
                uint8_t rgba[4];
                if (GCtx_ReadPixel(context, i, j, rgba) && rgba[3] != 0) ++n;
            }
        return n;
    }

    GCtx* context = nullptr;
};

TEST_F(RendererTest, RegistersTheDrawWordsAndTheSharedStraightSelection) {
    struct Row {
        uint32_t kind;
        GObjDrawProc draw;
        GObjDrawProc drawSelected;
    };
    const Row rows[] = {
        {kKindPoint, OS_DrawPointObject, OS_DrawPointSelection},
        {kKindStraight, OS_DrawStraightObject, OS_DrawStraightSelection},
        {kKindCircle, OS_DrawCircleObject, OS_DrawCircleSelection},
        {kKindPolygon, OS_DrawPolygonInterior, OS_DrawPolygonInteriorSelection},
        {kKindCircleInterior, OS_DrawCircleInterior, OS_DrawCircleInteriorSelection},
        {kKindArc, OS_DrawArcObject, OS_DrawArcSelection},
        {kKindArcInterior, OS_DrawArcInterior, OS_DrawArcInteriorSelection},
        {kKindAxis, OS_DrawAxisObject, OS_DrawStraightSelection},
        {kKindGrid, OS_DrawGridObject, OS_DrawGridObject},
        {kKindButton, OS_DrawActionButton, OS_DrawActionButtonSelection},
        {kKindPicture, OS_DrawPictureObject, OS_DrawPictureSelection},
        {kKindPathMarker, OS_DrawPathMarker, OS_DrawPathMarkerSelection},
        {kKindText, OS_DrawTextObject, OS_DrawTextObject},
        {kKindMeasurement, OS_DrawTextObject, OS_DrawTextObject},
        {kKindCalculation, OS_DrawTextObject, OS_DrawTextObject},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        const GObjKindRow& r = GObj_KindRow(row.kind);
        EXPECT_EQ(r.draw, row.draw);
        EXPECT_EQ(r.drawSelected, row.drawSelected);
    }
    // The kinds' own words stay.
    EXPECT_NE(GObj_KindRow(kKindPoint).hitTest, nullptr);
    EXPECT_NE(GObj_KindRow(kKindPoint).drawScaled, nullptr);
}

// A small sketch: a point, a segment, a ray, a circle, a filled triangle
// and an arc, each drawn alone into the image.
TEST_F(RendererTest, DrawsEachFigureOnItsStrokeOrInterior) {
    struct Case {
        const char* name;
        std::function<GObjRef()> make;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // Style 3: radius 6, outline 1.5 in the contrast colour (black).
        {"point",
         [&] { return Styled(FreePoint(20, 20), kRed, 1, 2, 3); },
         {{20, 20, Opaque(kRed)}, {23, 18, Opaque(kRed)}, {30, 20, kUntouched}, {20, 9, kUntouched}}},
        // Width style 2: 3 pixels about y = 100.5.
        {"segment",
         [&] { return Styled(Straight(kConstraintSegment, {40, 100}, {160, 100}), kBlue, 2); },
         {{100, 100, Opaque(kBlue)}, {100, 99, Opaque(kBlue)}, {100, 104, kUntouched}, {30, 100, kUntouched},
          {170, 100, kUntouched}}},
        // A ray runs on to the edge of the visible area, but not behind its start.
        {"ray",
         [&] { return Styled(Straight(kConstraintRay, {10, 190}, {20, 190}), kGreen, 1); },
         {{15, 190, Opaque(kGreen)}, {198, 190, Opaque(kGreen)}, {5, 190, kUntouched}}},
        {"line",
         [&] { return Styled(Straight(kConstraintLine, {100, 60}, {100, 70}), kGreen, 1); },
         {{100, 1, Opaque(kGreen)}, {100, 198, Opaque(kGreen)}, {102, 100, kUntouched}}},
        // Radius 30 about (100, 50), stroked 1 pixel wide.
        {"circle",
         [&] { return Styled(CircleThrough({100, 50}, {130, 50}), kGreen, 1); },
         {{130, 50, Opaque(kGreen)}, {100, 20, Opaque(kGreen)}, {70, 50, Opaque(kGreen)}, {100, 50, kUntouched},
          {134, 50, kUntouched}}},
        {"disc",
         [&] { return Styled(Construct(kConstraintCircleInterior, {CircleThrough({100, 50}, {130, 50})}), kRed); },
         {{100, 50, Opaque(kRed)}, {120, 60, Opaque(kRed)}, {100, 85, kUntouched}}},
        {"triangle",
         [&] { return Styled(Polygon({{20, 140}, {80, 140}, {50, 190}}), kBlue); },
         {{50, 160, Opaque(kBlue)}, {30, 142, Opaque(kBlue)}, {20, 185, kUntouched}, {50, 135, kUntouched}}},
        // The upper half of the circle of radius 30 about (150, 150).
        {"arc",
         [&] { return Styled(Arc3({120, 150}, {150, 120}, {180, 150}), kRed, 1); },
         {{150, 120, Opaque(kRed)}, {129, 129, Opaque(kRed)}, {150, 180, kUntouched}, {150, 150, kUntouched}}},
        {"sector",
         [&] { return Styled(Construct(kConstraintArcSector, {Arc3({120, 150}, {150, 120}, {180, 150})}), kBlue); },
         {{150, 135, Opaque(kBlue)}, {135, 145, Opaque(kBlue)}, {150, 160, kUntouched}}},
        // A segment interior is cut by its chord: below the top third it is empty.
        {"arc segment",
         [&] { return Styled(Construct(kConstraintArcSegment, {Arc3({120, 150}, {150, 120}, {180, 150})}), kBlue); },
         {{150, 140, Opaque(kBlue)}, {150, 152, kUntouched}}},
        {"straight arc",
         [&] { return Styled(Arc3({20, 60}, {40, 60}, {60, 60}), kBlue, 2); },
         {{40, 60, Opaque(kBlue)}, {40, 64, kUntouched}, {70, 60, kUntouched}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef obj = c.make();
        ASSERT_NE(obj, nullptr);
        ASSERT_TRUE(obj->geomExists);
        GCtx_ClearRect(context, 0, 0, 200, 200);
        Draw(obj);
        ExpectPixels(c.probes);
        EXPECT_EQ(GCtx_SavedStateCount(context), 0);
    }
}

TEST_F(RendererTest, DrawsSelectionMarksBesideTheFigure) {
    const RGBColorStruct selection = OS_SelectionColor();
    struct Case {
        const char* name;
        std::function<GObjRef()> make;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // Style 3: a ring 3 wide at radius 6 + 1.5 + 1.5.
        {"point",
         [&] { return Styled(FreePoint(20, 20), kRed, 1, 2, 3); },
         {{29, 20, Opaque(selection)}, {20, 11, Opaque(selection)}, {20, 20, kUntouched}}},
        // Width style 2: two lines 3 pixels above and below.
        {"segment",
         [&] { return Styled(Straight(kConstraintSegment, {40, 100}, {160, 100}), kBlue, 2); },
         {{100, 97, Opaque(selection)}, {100, 103, Opaque(selection)}, {100, 100, kUntouched}}},
        // A steep one gets them left and right.
        {"steep segment",
         [&] { return Styled(Straight(kConstraintSegment, {50, 20}, {52, 180}), kBlue, 1); },
         {{49, 100, Opaque(selection)}, {53, 100, Opaque(selection)}, {51, 100, kUntouched}}},
        // Width style 1: circles at radius 30 - 2 and 30 + 2.
        {"circle",
         [&] { return Styled(CircleThrough({100, 50}, {130, 50}), kGreen, 1); },
         {{132, 50, Opaque(selection)}, {128, 50, Opaque(selection)}, {130, 50, kUntouched}}},
        {"arc",
         [&] { return Styled(Arc3({120, 150}, {150, 120}, {180, 150}), kRed, 1); },
         {{150, 118, Opaque(selection)}, {150, 122, Opaque(selection)}, {150, 182, kUntouched}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef obj = c.make();
        ASSERT_NE(obj, nullptr);
        GCtx_ClearRect(context, 0, 0, 200, 200);
        DrawSelected(obj);
        ExpectPixels(c.probes);
    }
}

// Interiors are hatched with diagonals in the Selection colour, inside
// the shape only.
TEST_F(RendererTest, HatchesSelectedInteriorsInsideTheirShape) {
    const RGBColorStruct selection = OS_SelectionColor();
    struct Case {
        const char* name;
        std::function<GObjRef()> make;
        int insideX, insideY;    // a 16-pixel square inside the shape
        int outsideX, outsideY;  // one outside it, within its bounds
    };
    const Case cases[] = {
        {"triangle", [&] { return Styled(Polygon({{20, 20}, {180, 20}, {20, 180}}), kBlue); }, 30, 30, 150, 150},
        {"disc", [&] { return Styled(Construct(kConstraintCircleInterior, {CircleThrough({100, 100}, {180, 100})}), kRed); },
         92, 92, 22, 22},
        {"sector",
         [&] { return Styled(Construct(kConstraintArcSector, {Arc3({20, 100}, {100, 20}, {180, 100})}), kRed); },
         92, 60, 92, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef obj = c.make();
        ASSERT_NE(obj, nullptr);
        GCtx_ClearRect(context, 0, 0, 200, 200);
        DrawSelected(obj);
        const int inside = CountColoured(c.insideX, c.insideY, 16, selection);
        EXPECT_GE(inside, 16);          // about two diagonals' worth of pixels
        EXPECT_LT(inside, 16 * 16 / 2);  // but not a solid fill
        EXPECT_EQ(CountTouched(c.outsideX, c.outsideY, 16), 0);
    }
}

// Opacity and dimming: the fill's alpha is the object's opacity, times 0.5
// when half dimmed, times the stage fade when staged.
TEST_F(RendererTest, FillsInteriorsAtTheObjectsOpacity) {
    struct Case {
        float alpha;
        uint8_t renderState;
        uint8_t stageFade;
        int expectedAlpha;
    };
    const Case cases[] = {
        {1.0f, 0, 0, 255}, {0.5f, 0, 0, 128}, {1.0f, 4, 0, 128}, {0.5f, 4, 0, 64}, {1.0f, 16, 51, 51},
        // Out of range, as a damaged document may hold it.
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0}, {3.0f, 0, 0, 255},
    };
    GObjRef disc = Styled(Construct(kConstraintCircleInterior, {CircleThrough({100, 100}, {150, 100})}), kBlue);
    ASSERT_NE(disc, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alpha << " state " << int(c.renderState));
        disc->d.alpha = c.alpha;
        disc->renderState = c.renderState;
        disc->stage_fade = c.stageFade;
        GCtx_ClearRect(context, 0, 0, 200, 200);
        Draw(disc);
        uint8_t rgba[4];
        ASSERT_TRUE(GCtx_ReadPixel(context, 100, 100, rgba));
        EXPECT_NEAR(rgba[3], c.expectedAlpha, 2);
        if (c.expectedAlpha > 0) {
            EXPECT_EQ(rgba[2], 255);
        }
    }
}

TEST_F(RendererTest, ObjectAlphaFollowsTheRenderState) {
    struct Case {
        uint8_t renderState;
        uint8_t stageFade;
        int32_t fadeLevel;
        double expected;
    };
    const Case cases[] = {
        {0, 0, 0, 1.0}, {4, 0, 0, 0.5}, {8, 0, 8, 0.0}, {8, 0, 0, 1.0}, {8, 0, 2, 0.75},
        {4 | 16, 51, 0, 0.1}, {16, 255, 0, 1.0}, {1, 0, 8, 1.0},
    };
    GObjRef point = FreePoint(1, 1);
    ASSERT_NE(point, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.renderState) << " level " << c.fadeLevel);
        point->renderState = c.renderState;
        point->stage_fade = c.stageFade;
        OS_SetFadeLevel(c.fadeLevel);
        EXPECT_NEAR(OS_GetObjectAlpha(point), c.expected, 1e-12);
    }
    OS_SetFadeLevel(12);
    EXPECT_EQ(OS_GetFadeLevel(), 8);
    OS_SetFadeLevel(-3);
    EXPECT_EQ(OS_GetFadeLevel(), 0);
}

// A polygon that shows its perimeter strokes it at full opacity in its
// line width, over a faint fill.
TEST_F(RendererTest, PolygonShowsItsPerimeterWhenItsFormatSaysSo) {
    struct Case {
        uint32_t flags;
        int edgeAlpha;  // just outside the top edge
    };
    const Case cases[] = {{0, 0}, {kPolygonFormatShowsPerimeter, 255}};
    GObjRef polygon = Styled(Polygon({{20, 140}, {80, 140}, {50, 190}}), kRed, 2);
    ASSERT_NE(polygon, nullptr);
    polygon->d.alpha = 0.2f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        polygon->d.miscFormatFlags = c.flags;
        GCtx_ClearRect(context, 0, 0, 200, 200);
        Draw(polygon);
        uint8_t rgba[4];
        ASSERT_TRUE(GCtx_ReadPixel(context, 50, 139, rgba));
        EXPECT_NEAR(rgba[3], c.edgeAlpha, 2);
        ASSERT_TRUE(GCtx_ReadPixel(context, 50, 160, rgba));
        EXPECT_NEAR(rgba[3], 51, 2);
    }
}

// Dotted and dashed strokes leave gaps; solid ones do not.  The segment
// starts at x = 40.5: dashes of width style 1 are 8 on and 6 off, dots
// 0.75 on and 3 off.
TEST_F(RendererTest, StrokesFollowTheStrokeStyle) {
    struct Case {
        int32_t stroke;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {2, {{43, 100, Opaque(kBlue)}, {51, 100, Opaque(kBlue)}, {100, 100, Opaque(kBlue)}}},
        {1, {{43, 100, Opaque(kBlue)}, {51, 100, kUntouched}, {57, 100, Opaque(kBlue)}}},
        {0, {{40, 100, Opaque(kBlue)}, {42, 100, kUntouched}}},
    };
    GObjRef segment = Styled(Straight(kConstraintSegment, {40, 100}, {160, 100}), kBlue, 1);
    ASSERT_NE(segment, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stroke);
        segment->d.render.line.stroke = c.stroke;
        GCtx_ClearRect(context, 0, 0, 200, 200);
        Draw(segment);
        ExpectPixels(c.probes, c.stroke == 0 ? 80 : 8);
    }
    double lengths[2];
    EXPECT_FALSE(OS_DashPattern(1, 2, lengths));
    EXPECT_FALSE(OS_DashPattern(1, 7, lengths));
    ASSERT_TRUE(OS_DashPattern(3, 0, lengths));
    EXPECT_EQ(lengths[0], 1.0);
    EXPECT_EQ(lengths[1], 10.0);
}

// A highlighted point takes the highlight colour and the style it has for
// highlighting (3 -> 2: radius 4), with a ring at 4 + 1.25 + 1.5.  The
// highlight is cyan on a dark background.
TEST_F(RendererTest, HighlightedObjectsTakeTheHighlightColour) {
    struct Case {
        RGBColorStruct background;
        RGBColorStruct highlight;
    };
    const Case cases[] = {
        {{65535, 65535, 65535}, {0xFFFF, 0x0101, 0x0101}},
        {{0x7C00, 0x7C00, 0x7C00}, {0, 0xFEFE, 0xFEFE}},
        {{0x7D00, 0, 0}, {0xFFFF, 0x0101, 0x0101}},
    };
    GObjRef point = Styled(FreePoint(50, 50), kBlue, 1, 2, 3);
    ASSERT_NE(point, nullptr);
    point->renderState = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background.red);
        sketch->d.pref.colors.component[7] = c.background;
        EXPECT_TRUE(Color_RGBEqual(OS_DrawRecordForContext(context)->highlightColor, c.highlight));
        GCtx_ClearRect(context, 0, 0, 200, 200);
        Draw(point);
        ExpectPixels({{50, 50, Opaque(c.highlight)}, {56, 50, Opaque(c.highlight)}, {60, 50, kUntouched}}, 12);
    }
}

// Through the sketch's drawing pass: shown figures are drawn, hidden ones
// are not.
TEST_F(RendererTest, TheDrawingPassDrawsShownFigures) {
    GObjRef shown = Styled(Straight(kConstraintSegment, {20, 40}, {180, 40}), kRed, 2);
    GObjRef hidden = Styled(Straight(kConstraintSegment, {20, 80}, {180, 80}), kRed, 2);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(hidden, nullptr);
    GObj_SetHiddenState(hidden, 1, 0);
    const INT_Rect area = {0, 0, 200, 200};
    Sketch_DrawUpdate(context, &area);
    ExpectPixels({{100, 40, Opaque(kRed)}, {100, 80, kUntouched}});
}

}  // namespace
