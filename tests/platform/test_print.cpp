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
