// Printing a page of a book window: the printable view's three regions
// from the page's content and traces, the page drawn in printing mode (the
// mode left afterwards), the paper left white under a white background,
// and the print panels answered as a user would, one page or all.
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QRadioButton>
#include <QTemporaryDir>

#include "Corvantis/windows/PrintPanelAccessoryViewController.h"
#include "Corvantis/windows/PrintableCanvas.h"
#include "Corvantis/windows/SketchPrintOperation.h"
#include "platform/print.h"
#include "platform/responder.h"
#include "tests/Corvantis/windows/windows_fixture.h"
#include "tests/platform/draw_support.h"

namespace {

using windows_testing::BookWindowTest;

// Gives each test a window on a one-page book, with that page as the current sketch, plus two ways
// to look at the output: as pixels or as a count of PDF pages.
class PrintingTest : public BookWindowTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, and the page can be made current only after MakeBook
        // has created it.
        BookWindowTest::SetUp();
        MakeBook(1);
        OpenWindow();
        Sketch_SetCurrent(Page(0), nullptr);
    }

    // The page drawn as the printer draws it, one point a pixel, on a
    // transparent image.
    QImage Printed(SketchPrintOperation& op, size_t page = 0) {
        const QSizeF size = op.printableSize();
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        // Starting from transparent lets the tests tell bare paper, alpha 0, from anything
        // painted, even white.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The tiling is asked for afresh, so it reflects the size and region set just before. at()
        // throws on an index past the last page instead of reading beyond the list.
        op.drawPage(painter, op.pages().at(page), 1.0);
        return image;
    }

    // Counts page objects by searching the PDF's text. The character required after "/Type /Page"
    // keeps the page tree's "/Type /Pages" out of the count. An unreadable file gives -1, which no
    // expected page count can equal.
    static int PdfPages(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return -1;
        const QByteArray pdf = f.readAll();
        return static_cast<int>(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page/") +
                                pdf.count("/Type /Page>"));
    }
};

TEST_F(PrintingTest, RegionsComeFromTheContentTheVisibleAreaAndTheTraces) {
    GObjRef s = Segment(FreePoint(100, 100), FreePoint(300, 180));
    ASSERT_NE(s, nullptr);
    auto view = PrintableCanvas::getPrintableView(View());
    ASSERT_NE(view, nullptr);
    const QRectF region1 = view->printRegionBounds(1);
    // The region reaches at least 7 units past the end points on both sides, so it is wider than
    // the bare coordinates 100 to 300.
    EXPECT_LE(region1.left(), 100 - 7);
    EXPECT_GE(region1.right(), 300 + 7);
    // Region 0 is the window's visible area and does not depend on the segment.
    EXPECT_EQ(view->printRegionBounds(0), QRectF(0, 0, 780, 540));
    EXPECT_TRUE(view->printRegionBounds(2).isNull()) << "no large plots: region 2 is null";
    EXPECT_FALSE(view->hasLargePlots());
    EXPECT_EQ(view->printRegion(), 1);
    EXPECT_EQ(view->bounds(), region1);
    // This view was made on its own, not by a print operation, so it has none to point to.
    EXPECT_EQ(view->printOp(), nullptr);
}

TEST_F(PrintingTest, APageWithOnlyTracesPrintsTheTraceArea) {
    // The fields run top, left, bottom, right. As x, y, width and height that is 60, 40, 200 - 60
    // = 140 and 90 - 40 = 50, with no margin added.
    Page(0)->traceRect = INT_Rect{40, 60, 90, 200};
    auto view = PrintableCanvas::getPrintableView(View());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->printRegionBounds(1), QRectF(60, 40, 140, 50));
    // An empty page: the region is empty and prints one page at ratio 1.
    Page(0)->traceRect = INT_Rect{32767, 32767, -32768, -32768};
    auto empty = SketchPrintOperation::printOperationForView(View());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->view()->bounds().isEmpty());
    EXPECT_EQ(empty->view()->getSinglePageScalingRatio(), 1.0f);
    EXPECT_EQ(empty->pages().size(), 1u);
    const QImage page = Printed(*empty);
    // Printing mode must be off again even when the page had nothing to draw.
    EXPECT_FALSE(OS_Print_IsPrinting());
    EXPECT_EQ(page.pixelColor(10, 10).alpha(), 0);
}

TEST_F(PrintingTest, ThePageIsDrawnInPrintingModeWhichEndsWithThePage) {
    GObjRef s = Segment(FreePoint(100, 100), FreePoint(300, 100));
    ASSERT_NE(s, nullptr);
    auto op = SketchPrintOperation::printOperationForView(View());
    ASSERT_NE(op, nullptr);
    // Actual size keeps one sketch unit to one pixel, which the midpoint computed below relies on.
    op->view()->setPrintSize(0);
    const QImage image = Printed(*op);
    EXPECT_FALSE(OS_Print_IsPrinting());
    // The draw scale is state outside the operation, so it too must be back at its resting value
    // once the page is done.
    EXPECT_EQ(OS_Print_DrawScale(), 1.0);
    // The segment stands where the region puts it on the centred page.
    const auto tile = op->pages().front();
    // From sketch to page: subtract the region's corner, then add the page offset. (200, 100) is
    // the middle of the segment, well away from its end points.
    const QPoint mid = (QPointF(200, 100) - tile.source.topLeft() + tile.offset).toPoint();
    // The threshold is half coverage rather than 255, because a thin line that is smoothed need
    // not fill its pixel.
    EXPECT_GT(image.pixelColor(mid).alpha(), 128) << "the segment is printed";
    EXPECT_EQ(image.pixelColor(mid + QPoint(0, 30)).alpha(), 0) << "a white background leaves the paper bare";
}

TEST_F(PrintingTest, ABackgroundThatIsNotWhiteIsPrinted) {
    // A lone point gives the region some extent, so there is an area for the background to fill.
    FreePoint(200, 200);
    // Entry 7 is the background colour. Its channels have 16 bits, so 0x8000 comes out as about
    // 128 in the 8-bit image and 0xFFFF as 255.
    Page(0)->d.pref.colors.component[7] = RGBColorStruct{0x8000, 0x8000, 0xFFFF};
    auto op = SketchPrintOperation::printOperationForView(View());
    ASSERT_NE(op, nullptr);
    op->view()->setPrintSize(0);
    const QImage image = Printed(*op);
    const auto tile = op->pages().front();
    // Two units inside the tile's corner, clear of the edge and far from the point in the middle.
    // The tile's origin cancels out, leaving offset + (2, 2).
    const QPoint corner = (QPointF(tile.source.left() + 2, tile.source.top() + 2) - tile.source.topLeft() +
                           tile.offset).toPoint();
    const QColor c = image.pixelColor(corner);
    EXPECT_EQ(c.alpha(), 255);
    // The tolerance of 2 allows for rounding when 16-bit channels become 8-bit.
    EXPECT_NEAR(c.blue(), 255, 2);
    EXPECT_NEAR(c.red(), 128, 2);
}

TEST_F(PrintingTest, ThePanelsChooseTheSizeAndTheRangeOnePageOrAll) {
    // Content wider than a page: at actual size it takes several pages.
    Segment(FreePoint(0, 100), FreePoint(1400, 100));
    auto op = SketchPrintOperation::printOperationForView(View());
    ASSERT_NE(op, nullptr);
    // The orientation is already chosen when the operation is made, from the shape of the region.
    EXPECT_EQ(op->printer()->pageLayout().orientation(), QPageLayout::Landscape) << "wider than high";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString all = folder.filePath("all.pdf"), one = folder.filePath("one.pdf");
    {
        // Each responder sits in its own scope, so the answers of one run cannot reach the next.
        ScriptedResponder responder;
        responder.QueuePanelAnswer(SketchPrintOperation::kPrintSetupPanel, [](void* panel) {
            // The void pointer is the pane for the setup panel and the QPrinter for the print
            // panel. The cast must match the panel named in the same call, as nothing checks it.
            auto* pane = static_cast<PrintPanelAccessoryViewController*>(panel);
            EXPECT_TRUE(pane->scaleToFitButton()->isChecked()) << "too wide for one page: fit by default";
            pane->actualSizeButton()->click();
            return true;
        });
        responder.QueuePanelAnswer(SketchPrintOperation::kPrintPanel, [&all](void* panel) {
            auto* printer = static_cast<QPrinter*>(panel);
            // Writing to a PDF file needs no real printer and leaves something whose pages can be
            // counted.
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(all);
            return true;
        });
        EXPECT_TRUE(op->runOperationModal(window));
        // An empty queue proves that both panels were opened.
        EXPECT_EQ(responder.PendingAnswers(), 0u);
    }
    // Read after the run, because the click in the pane changed the size and with it the tiling.
    const int pages = static_cast<int>(op->pages().size());
    EXPECT_GE(pages, 2);
    EXPECT_EQ(PdfPages(all), pages);
    EXPECT_FALSE(OS_Print_IsPrinting());
    {
        ScriptedResponder responder;
        responder.QueuePanelAnswer(SketchPrintOperation::kPrintSetupPanel, [](void*) { return true; });
        responder.QueuePanelAnswer(SketchPrintOperation::kPrintPanel, [&one](void* panel) {
            auto* printer = static_cast<QPrinter*>(panel);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(one);
            printer->setPrintRange(QPrinter::PageRange);
            // The range counts from 1 and includes both ends, so 2 to 2 is a single page.
            printer->setFromTo(2, 2);
            return true;
        });
        EXPECT_TRUE(op->runOperationModal(window));
    }
    EXPECT_EQ(PdfPages(one), 1);
    // Cancelling the pane prints nothing.
    ScriptedResponder responder;
    responder.QueuePanelAnswer(SketchPrintOperation::kPrintSetupPanel, [](void*) { return false; });
    EXPECT_FALSE(op->runOperationModal(window));
    // Only the setup panel was recorded, so refusing it ends the run before the print panel opens.
    EXPECT_EQ(responder.Panels(), (std::vector<std::string>{"print setup"}));
}

}  // namespace
