// The print drawing globals: the scale and offset of the kinds' scaled
// drawing, set for printing or export and reset at the end.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/commands/prefs.h"
#include "engine/core/sketch.h"
#include "platform/drawmetrics.h"
#include "engine/mfs/mfs.h"
#include "platform/mfsos.h"
#include "platform/print.h"
#include "tests/engine/objects/straight_fixture.h"

namespace {

class PrintTest : public straight_test::StraightFixture {
protected:
    void TearDown() override {
        OS_Print_EndPrinting(nullptr);
        StraightFixture::TearDown();
    }
};

TEST_F(PrintTest, StartsAtScaleOneWithoutOffset) {
    OS_Print_EndPrinting(nullptr);
    EXPECT_EQ(OS_Print_DrawScale(), 1.0);
    EXPECT_EQ(OS_Print_DrawOffsetX(), 0);
    EXPECT_EQ(OS_Print_DrawOffsetY(), 0);
    EXPECT_FALSE(OS_Print_IsPrinting());
}

// A page of the screen's resolution: the scale is the percentage alone.
TEST_F(PrintTest, SetScaleTakesThePagePercentageAndScalesTheMetrics) {
    struct Case {
        double percent;
        bool withSketch;
        double scale;
    };
    const Case cases[] = {
        {200, true, 2.0}, {75, true, 0.75}, {0, true, 1.0}, {-50, true, 1.0}, {200, false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        PrintPageInfo info{};
        OS_Print_InitSettings(&info);
        info.printDPI = Prefs_App().screenResolution;
        info.percentReduction = c.percent;
        OS_Print_BeginPrinting(c.withSketch ? sketch : nullptr, 0, &info);
        EXPECT_EQ(OS_Print_DrawScale(), c.scale);
        EXPECT_TRUE(OS_Print_IsPrinting());
        EXPECT_DOUBLE_EQ(OS_PointStyleMetrics(3).radius, 6.0 * c.scale);
        OS_Print_EndPrinting(nullptr);
    }
    OS_Print_SetScale(sketch, nullptr);
    EXPECT_EQ(OS_Print_DrawScale(), 1.0);
    EXPECT_FALSE(OS_Print_IsPrinting());
}

TEST_F(PrintTest, SetDrawingRefusesScalesThatAreNotPositiveNumbers) {
    ASSERT_TRUE(OS_Print_SetDrawing(2.5, -7, 12));
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(OS_Print_SetDrawing(bad, 3, 3));
        EXPECT_EQ(OS_Print_DrawScale(), 2.5);
        EXPECT_EQ(OS_Print_DrawOffsetX(), -7);
        EXPECT_EQ(OS_Print_DrawOffsetY(), 12);
    }
}

// Ending resets scale, offset, flag and metrics, and recomputes the
// sketch's objects from their parents.
TEST_F(PrintTest, EndPrintingResetsEverythingAndRefreshesTheObjects) {
    GObjRef segment = Straight(kConstraintSegment, {10, 10}, {50, 30});
    ASSERT_NE(segment, nullptr);
    const INT_Rect bounds = segment->geomBounds;
    PrintPageInfo info{};
    OS_Print_InitSettings(&info);
    info.printDPI = Prefs_App().screenResolution;
    info.percentReduction = 300;
    OS_Print_BeginPrinting(sketch, 0, &info);
    ASSERT_TRUE(OS_Print_SetDrawing(OS_Print_DrawScale(), 4, 5));
    segment->geomBounds = {0, 0, 1, 1};  // as if laid out at the print scale
    Sketch* other = Sketch_New(0, nullptr);
    ASSERT_NE(other, nullptr);
    {
        SketchCurrentGuard current(other);
        OS_Print_EndPrinting(sketch);
        EXPECT_EQ(Sketch_GetCurrent(), other);
    }
    Sketch_Dispose(other);
    EXPECT_EQ(OS_Print_DrawScale(), 1.0);
    EXPECT_EQ(OS_Print_DrawOffsetX(), 0);
    EXPECT_EQ(OS_Print_DrawOffsetY(), 0);
    EXPECT_FALSE(OS_Print_IsPrinting());
    EXPECT_DOUBLE_EQ(OS_PointStyleMetrics(3).radius, 6.0);
    EXPECT_DOUBLE_EQ(OS_PenMetrics(2).width, 3.0);
    EXPECT_EQ(segment->geomBounds.top, bounds.top);
    EXPECT_EQ(segment->geomBounds.right, bounds.right);
}

// Formula text is measured at the print scale while a page is printed, and
// at its own size otherwise (and when printing is over).
TEST_F(PrintTest, FormulaTextTakesThePrintScaleWhilePrinting) {
    const MFS_Services saved = *MFS_GetServices();
    MFS_OS_InstallServices();
    MFS_Style style{};
    style.attr[kMFSStyleSize] = 12;
    EXPECT_EQ(MFS_Style_GetPointSize(&style), 12);
    PrintPageInfo info{};
    OS_Print_InitSettings(&info);
    info.printDPI = Prefs_App().screenResolution;
    info.percentReduction = 200;
    OS_Print_BeginPrinting(sketch, 0, &info);
    EXPECT_EQ(MFS_Style_GetPointSize(&style), 24);
    OS_Print_EndPrinting(nullptr);
    EXPECT_EQ(MFS_Style_GetPointSize(&style), 12);
    MFS_SetServices(&saved);
}

}  // namespace

namespace {

class PrintScaleTest : public straight_test::StraightFixture {
protected:
    void SetUp() override {
        StraightFixture::SetUp();
        savedResolution = Prefs_App().screenResolution;
        Prefs_App().screenResolution = 72;
    }
    void TearDown() override {
        OS_Print_EndPrinting(nullptr);
        Prefs_App().screenResolution = savedResolution;
        StraightFixture::TearDown();
    }
    PrintPageInfo Page(int32_t dpi, int16_t width, int16_t height) {
        PrintPageInfo info{};
        OS_Print_InitSettings(&info);
        info.printDPI = dpi;
        info.printPagePixels = {height, width};
        return info;
    }
    uint16_t savedResolution = 0;
};

TEST_F(PrintScaleTest, SettingsStartAtActualSizeWithTheBorderOn) {
    PrintPageInfo info{};
    info.percentReduction = 3;
    info.fitToPage = 1;
    info.pageNum = 9;
    info.disableBorder = 1;
    OS_Print_InitSettings(&info);
    EXPECT_EQ(info.percentReduction, 100.0);
    EXPECT_EQ(info.fitToPage, 0);
    EXPECT_EQ(info.pageNum, 0u);
    EXPECT_EQ(info.disableBorder, 0);
    EXPECT_EQ(info.cropLargeObjects, 1);
}

// 300 dots an inch from a 72-dot screen at 100 percent: the scale is
// 300 / 72, and a point of style 1 is drawn that much bigger.
TEST_F(PrintScaleTest, ThePrintScaleIsTheResolutionRatioTimesThePercentage) {
    PrintPageInfo info = Page(300, 2400, 3000);
    OS_Print_BeginPrinting(sketch, 1, &info);
    EXPECT_TRUE(OS_Print_IsPrinting());
    EXPECT_TRUE(OS_Print_CallerFlag());
    EXPECT_DOUBLE_EQ(OS_Print_DrawScale(), 300.0 / 72.0);
    EXPECT_DOUBLE_EQ(OS_PointStyleMetrics(1).radius, 2.0 * 300.0 / 72.0);
    // The border is a quarter inch of the printer, in sketch pixels.
    EXPECT_EQ(info.border, 18);  // floor(75 / 4.1667)
    EXPECT_EQ(info.pageSize.x, 576);
    EXPECT_EQ(info.pageSize.y, 720);
    // Axis labels scale by the resolution ratio, layout dimensions by s.
    EXPECT_EQ(OS_EnginePixelDimensions().axisLabel[0], 21);  // floor(5 x 4.1667 + 0.5)
    EXPECT_EQ(OS_EnginePixelDimensions().formulaLayout[3], 21);
}

TEST_F(PrintScaleTest, FittingToThePageChoosesTheLargerReduction) {
    sketch->mostRecentSignificantPrimalDomain = {0, 0, 360, 720};
    PrintPageInfo info = Page(300, 2400, 3000);
    info.fitToPage = 1;
    OS_Print_BeginPrinting(sketch, 0, &info);
    EXPECT_NEAR(info.percentReduction, 75.0, 1e-9);
    EXPECT_NEAR(OS_Print_DrawScale(), 300.0 / 72.0 * 0.75, 1e-12);
    // The printed area (content and border) laid on a grid of pages is
    // centred: (pages x page - area) / 2 per axis.
    const int32_t areaW = 720 + 2 * info.border, areaH = 360 + 2 * info.border;
    const int32_t pagesX = (areaW - 1) / info.pageSize.x + 1, pagesY = (areaH - 1) / info.pageSize.y + 1;
    EXPECT_EQ(info.topLeftOffset.x, (pagesX * info.pageSize.x - areaW) / 2);
    EXPECT_EQ(info.topLeftOffset.y, (pagesY * info.pageSize.y - areaH) / 2);
}

// Nothing divides by zero: an unknown resolution takes a device pixel for
// a sketch pixel (and no border without the printer's), an empty content
// area keeps 100 percent.
TEST_F(PrintScaleTest, ZeroResolutionsAndEmptyContentKeepActualSize) {
    struct Case {
        uint16_t screen;
        int32_t dpi;
        INT_Rect content;
        double percent;
    };
    const Case cases[] = {
        {0, 300, {0, 0, 100, 100}, 2250.0},  // (2400 - 150) x 100 / 100
        {72, 0, {0, 0, 100, 100}, 2400.0},
        {72, 72, {10, 10, 10, 10}, 100.0},
        {72, 72, {32767, 32767, -32768, -32768}, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen << " " << c.dpi);
        Prefs_App().screenResolution = c.screen;
        sketch->mostRecentSignificantPrimalDomain = c.content;
        PrintPageInfo info = Page(c.dpi, 2400, 3000);
        info.fitToPage = 1;
        OS_Print_BeginPrinting(sketch, 0, &info);
        EXPECT_DOUBLE_EQ(info.percentReduction, c.percent);
        EXPECT_DOUBLE_EQ(OS_Print_DrawScale(), c.percent / 100.0 * (c.screen && c.dpi ? c.dpi / double(c.screen) : 1.0));
        EXPECT_GT(info.pageSize.x, 0);
        OS_Print_EndPrinting(nullptr);
    }
}

// After printing, every metric and engine pixel dimension has its screen
// value again.
TEST_F(PrintScaleTest, EndingPrintingRestoresEveryMetricAndDimension) {
    const OSEnginePixelDimensions before = OS_EnginePixelDimensions();
    PrintPageInfo info = Page(600, 4800, 6000);
    OS_Print_BeginPrinting(sketch, 0, &info);
    EXPECT_NE(OS_EnginePixelDimensions().objectDimension[1], before.objectDimension[1]);
    OS_Print_EndPrinting(sketch);
    const OSEnginePixelDimensions& after = OS_EnginePixelDimensions();
    for (int i = 0; i < kObjectDimensions; ++i) EXPECT_EQ(after.objectDimension[i], before.objectDimension[i]) << i;
    for (int i = 0; i < kFormulaLayoutDimensions; ++i) EXPECT_EQ(after.formulaLayout[i], before.formulaLayout[i]);
    EXPECT_EQ(after.axisLabel[0], 5);
    EXPECT_EQ(after.axisSpacing[1], 27.0);
    EXPECT_EQ(after.axisSpacingSquared[0], 500.0);
    EXPECT_EQ(OS_PenMetrics(3).arrowheadSize, 12.0);
    EXPECT_EQ(OS_LargestPointExtent(), 12.0);
}

}  // namespace
