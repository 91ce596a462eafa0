// Printing without a page: the print panel's pane over a print setup, the
// printable view's regions, sizes and single-page ratio, and the tiling of
// a region into pages at actual size and scaled to fit.
#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRadioButton>

#include <memory>

#include "Corvantis/windows/PrintPanelAccessoryViewController.h"
#include "Corvantis/windows/PrintableCanvas.h"
#include "Corvantis/windows/SketchPrintOperation.h"

namespace {

// A print setup that records what the pane asks of it.
class FakeSetup : public QObject, public SketchPrintSetupProtocol {
public:
    // The accessors go straight to the public fields below, so a test can preset a value before
    // the pane loads and read back what a click wrote.
    int32_t printSize() const override { return size; }
    void setPrintSize(int32_t s) override { size = s; }
    int32_t printRegion() const override { return region; }
    void setPrintRegion(int32_t r) override { region = r; }
    // Counts the call and then lets defaultSize replace size, so a test can tell both that the
    // pane asked for a default and that it showed the answer.
    void chooseDefaultPrintSize() override {
        ++defaultsChosen;
        size = defaultSize;
    }
    uint8_t hasLargePlots() const override { return largePlots; }
    // The fake is itself the QObject behind the protocol. Destroying it is how a later test makes
    // the pane's delegate() become null.
    QObject* setupObject() override { return this; }

    // 0 is actual size and 1 is scaled to fit. Starting at 1 while defaultSize is 0 makes the
    // choice of a default visible as a change.
    int32_t size = 1;
    // 0 is the window view, 1 all objects and 2 all objects extended to the large plots.
    int32_t region = 1;
    int32_t defaultSize = 0;
    uint8_t largePlots = 0;
    int defaultsChosen = 0;
};

// The caller owns the pane and keeps owning the setup. loadView has already run on return, so
// fields of the fake that should shape the loaded buttons must be set before this call.
std::unique_ptr<PrintPanelAccessoryViewController> Pane(FakeSetup* setup) {
    std::unique_ptr<PrintPanelAccessoryViewController> pane(
        PrintPanelAccessoryViewController::setupAccessoryViewWithSetupDelegate(setup, nullptr));
    pane->loadView();
    return pane;
}

TEST(PrintPane, LoadingChoosesTheDefaultSizeAndMirrorsTheSetup) {
    FakeSetup setup;
    setup.defaultSize = 0;
    // Region 2 is preset although largePlots is 0. The pane must still show it as checked, only
    // disabled, and must not move the setup to another region.
    setup.region = 2;
    auto pane = Pane(&setup);
    EXPECT_EQ(setup.defaultsChosen, 1);
    EXPECT_TRUE(pane->actualSizeButton()->isChecked());
    EXPECT_FALSE(pane->scaleToFitButton()->isChecked());
    EXPECT_TRUE(pane->objsPlusLargePlots_printAreaChoice()->isChecked());
    EXPECT_FALSE(pane->objsNoLargePlots_printAreaChoice()->isChecked());
    // Without large plots the third choice is not offered.
    EXPECT_FALSE(pane->objsPlusLargePlots_printAreaChoice()->isEnabled());
    const auto items = pane->localizedSummaryItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "Size");
    EXPECT_EQ(items[0].description, "Actual");
    EXPECT_EQ(items[1].name, "Area");
    EXPECT_EQ(items[1].description, "All Objects, Extended");
}

TEST(PrintPane, ClicksSetTheSetupAndRedrawThePreviewEachTime) {
    FakeSetup setup;
    setup.largePlots = 1;
    auto pane = Pane(&setup);
    EXPECT_TRUE(pane->objsPlusLargePlots_printAreaChoice()->isEnabled());
    int previews = 0;
    // Counts every emission, so a click that leaves the setup's values unchanged still shows up.
    QObject::connect(pane.get(), &PrintPanelAccessoryViewController::previewNeedsUpdate, [&] { ++previews; });
    EXPECT_EQ(pane->bar(), "zero");
    // Loading set size to defaultSize, 0, so this first click really moves it to 1.
    pane->scaleToFitButton()->click();
    EXPECT_EQ(setup.size, 1);
    EXPECT_EQ(previews, 1);
    // foo counts the clicks, and bar is text derived from it: "zero" at 0 and "non" once foo is 1.
    EXPECT_EQ(pane->foo(), 1);
    EXPECT_EQ(pane->bar(), "non");
    pane->scaleToFitButton()->click();  // again: the preview redraws again
    EXPECT_EQ(previews, 2);
    pane->currentSketchView_printAreaChoice()->click();
    EXPECT_EQ(setup.region, 0);
    EXPECT_EQ(pane->localizedSummaryItems()[1].description, "Window View");
    pane->objsNoLargePlots_printAreaChoice()->click();
    EXPECT_EQ(setup.region, 1);
    EXPECT_EQ(pane->localizedSummaryItems()[1].description, "All Objects");
    EXPECT_EQ(pane->localizedSummaryItems()[0].description, "Scaled to Fit Page");
    pane->actualSizeButton()->click();
    EXPECT_EQ(setup.size, 0);
    // Five clicks so far: scale to fit twice, window view, all objects and actual size.
    EXPECT_EQ(pane->foo(), 5);
    // A sender that is no area button changes nothing but the counter.
    pane->changePrintArea(pane->actualSizeButton());
    EXPECT_EQ(setup.region, 1);
    EXPECT_EQ(pane->foo(), 6);
    // The two sets form a chain: the preview depends on bar and bar on foo, so raising the counter
    // is enough to make the preview stale.
    EXPECT_EQ(PrintPanelAccessoryViewController::keyPathsForValuesAffectingPreview(), QSet<QString>{"bar"});
    EXPECT_EQ(PrintPanelAccessoryViewController::keyPathsForValuesAffectingBar(), QSet<QString>{"foo"});
}

TEST(PrintPane, WithoutASetupTheButtonsStayAsLoadedAndTheSummaryDefaults) {
    std::unique_ptr<PrintPanelAccessoryViewController> pane;
    {
        FakeSetup setup;
        // Only the delegate is handed over here; loadView waits until the fake is gone, so loading
        // has no setup to ask for a default or a region.
        pane.reset(PrintPanelAccessoryViewController::setupAccessoryViewWithSetupDelegate(&setup, nullptr));
    }  // the setup went away before the pane was shown
    pane->loadView();
    EXPECT_EQ(pane->delegate(), nullptr);
    // With a setup whose largePlots is 0 this button would be disabled; without one nothing
    // disables it.
    EXPECT_TRUE(pane->objsPlusLargePlots_printAreaChoice()->isEnabled());
    // The click has no setup to write to, yet it still raises the counter.
    pane->scaleToFitButton()->click();
    EXPECT_EQ(pane->foo(), 1);
    const auto items = pane->localizedSummaryItems();
    EXPECT_EQ(items[0].description, "Scaled to Fit Page");
    // The fake held region 1, so this text is the pane's own fallback and not a remembered value.
    EXPECT_EQ(items[1].description, "All Objects, Extended");
}

// A printable view over given regions, on a letter page in points.
struct Printing {
    // The parameters run 1, 2, 0 so that a test need only give region 1; the array puts each
    // rectangle back at the index the view uses.
    explicit Printing(QRectF region1, QRectF region2 = QRectF(), QRectF region0 = QRectF(0, 0, 780, 540)) {
        const QRectF regions[3] = {region0, region1, region2};
        // The operation owns the canvas, and view() only lends it. The canvas gets a null source,
        // so these tests work on geometry and draw nothing.
        operation = std::make_unique<SketchPrintOperation>(std::make_unique<PrintableCanvas>(nullptr, regions));
        // Letter is 612 by 792 points. With the zero margins set below, the whole sheet is
        // printable, and the expected numbers in the tests rest on that.
        operation->printer()->setPageSize(QPageSize(QPageSize::Letter));
        operation->printer()->setPageOrientation(QPageLayout::Portrait);
        operation->printer()->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    }
    PrintableCanvas* view() const { return operation->view(); }
    std::unique_ptr<SketchPrintOperation> operation;
};

TEST(PrintableView, ARegionThatFitsPrintsAtActualSizeOnOnePageCentred) {
    Printing p(QRectF(10, 20, 300, 200));
    EXPECT_EQ(p.operation->printableSize(), QSizeF(612, 792));
    EXPECT_EQ(p.view()->printRegion(), 1);
    EXPECT_EQ(p.view()->bounds(), QRectF(10, 20, 300, 200));
    // The smaller axis ratio wins: 612/300 is 2.04 and 792/200 is 3.96, so 2.04. Being above 1, it
    // means the region fits, and the default becomes actual size.
    EXPECT_FLOAT_EQ(p.view()->getSinglePageScalingRatio(), std::min(612.0f / 300.0f, 792.0f / 200.0f));
    p.view()->chooseDefaultPrintSize();
    EXPECT_EQ(p.view()->printSize(), 0);
    EXPECT_EQ(p.operation->scalingFactor(), 1.0);
    const auto pages = p.operation->pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].source, QRectF(10, 20, 300, 200));
    // Half of the unused space goes on each side, giving an offset of (156, 296).
    EXPECT_EQ(pages[0].offset, QPointF((612 - 300) / 2.0, (792 - 200) / 2.0));
    EXPECT_FALSE(p.view()->hasLargePlots());
}

TEST(PrintableView, ALargeRegionIsScaledToFitOrTiledAtActualSize) {
    // A region 2 with extent is what makes hasLargePlots true; the test above leaves it null and
    // gets false.
    Printing p(QRectF(0, 0, 1500, 1000), QRectF(0, 0, 4000, 1000));
    EXPECT_TRUE(p.view()->hasLargePlots());
    p.view()->chooseDefaultPrintSize();
    EXPECT_EQ(p.view()->printSize(), 1);
    // The ratios are 612/1500 = 0.408 and 792/1000 = 0.792. The smaller is below 1, so the default
    // is scaled to fit and the width decides the factor.
    EXPECT_NEAR(p.operation->scalingFactor(), 612.0 / 1500.0, 1e-6);
    EXPECT_EQ(p.operation->pages().size(), 1u);

    p.view()->setPrintSize(0);
    EXPECT_EQ(p.operation->scalingFactor(), 1.0);
    const auto pages = p.operation->pages();
    // 1500 across in pages of 612, 1000 down in pages of 792: 3 by 2.
    ASSERT_EQ(pages.size(), 6u);
    // Pages run across first and then down: 0 to 2 are the top row and 3 to 5 the bottom one. The
    // last column keeps 1500 - 1224 = 276 and the last row 1000 - 792 = 208.
    EXPECT_EQ(pages[0].source, QRectF(0, 0, 612, 792));
    EXPECT_EQ(pages[2].source, QRectF(1224, 0, 276, 792));
    EXPECT_EQ(pages[5].source, QRectF(1224, 792, 276, 208));
    // Page 3 is only 208 high but is not centred as a single page would be; tiles start at the
    // paper's corner so that neighbouring sheets line up.
    EXPECT_EQ(pages[3].offset, QPointF(0, 0));

    // Fit to page follows a change of region.
    p.view()->setPrintSize(1);
    p.view()->setPrintRegion(2);
    EXPECT_NEAR(p.operation->scalingFactor(), 612.0 / 4000.0, 1e-6);
    EXPECT_EQ(p.operation->pages().size(), 1u);
    p.view()->setPrintRegion(0);
    EXPECT_NEAR(p.operation->scalingFactor(), 612.0 / 780.0, 1e-6);
}

TEST(PrintableView, AnEmptyRegionHasRatioOneAndOneEmptyPage) {
    // Braces are needed here: with parentheses the line would declare a function named p.
    Printing p{QRectF()};
    EXPECT_EQ(p.view()->getSinglePageScalingRatio(), 1.0f);
    p.view()->chooseDefaultPrintSize();
    // A ratio of exactly 1 selects scaled to fit, not actual size; the factor is 1.0 either way.
    EXPECT_EQ(p.view()->printSize(), 1);
    EXPECT_EQ(p.operation->scalingFactor(), 1.0);
    const auto pages = p.operation->pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].source.isEmpty());
    // A line of content: the axis with extent decides.
    Printing line(QRectF(0, 0, 1224, 0));
    // The width gives 612/1224 = 0.5. The height is zero and must be left out, since dividing by
    // it gives no usable ratio.
    EXPECT_FLOAT_EQ(line.view()->getSinglePageScalingRatio(), 0.5f);
}

TEST(PrintableView, ARegionOutOfRangeIsRefused) {
    Printing p(QRectF(0, 0, 100, 100));
    // 3 is just past the last region and -1 just below the first. Both are ignored and region 1
    // stays chosen, while asking for the bounds of a bad index gives a null rectangle.
    p.view()->setPrintRegion(3);
    p.view()->setPrintRegion(-1);
    EXPECT_EQ(p.view()->printRegion(), 1);
    EXPECT_EQ(p.view()->printRegionBounds(7), QRectF());
}

}  // namespace
