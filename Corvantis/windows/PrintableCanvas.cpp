/*
 * Works out the regions a page can be printed by, keeps the chosen one as bounds and mapping, and
 * derives the scale that fits it on one sheet. Changes of region, size and pagination reach the
 * print operation through applyScalingFactor(), which does nothing until setPrintOp() has supplied
 * one. Drawing runs the engine between its begin and end printing calls, with the page current and
 * the page's draw record pointed at the painter for that time.
 */
#include "Corvantis/windows/PrintableCanvas.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Corvantis/windows/SketchPrintOperation.h"
#include "engine/base/intgeom.h"
#include "engine/commands/prefs.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/interact/clip.h"
#include "platform/canvas.h"
#include "platform/drawprims.h"
#include "platform/gctx.h"
#include "platform/print.h"

namespace {

// The content extent the engine computes with or without cropping large
// plots, widened by the document margin and grown to hold the traces; null
// when the page has neither objects nor traces.
QRectF ContentRegion(Sketch* page, Bool cropLargePlots) {
    // Takes no page, so the caller must have made this page the current sketch for the field read
    // next to be its result.
    Sketch_ComputeSignificantDomain(cropLargePlots);
    INT_Rect r = page->mostRecentSignificantPrimalDomain;
    // A negative inset widens: left 10 and right 50 become 3 and 57. An empty extent is skipped,
    // or the margin alone would turn it into a region. Traces join afterwards and so get no margin
    // of their own.
    if (!INT_IsEmptyRect(&r)) INT_InsetRectClamped(&r, -7, -7);
    if (!INT_IsEmptyRect(&page->traceRect)) INT_UnionRect(&page->traceRect, &r);
    if (INT_IsEmptyRect(&r)) return QRectF();
    return QRectF(r.left, r.top, double(r.right) - r.left, double(r.bottom) - r.top);
}

}  // namespace

std::unique_ptr<PrintableCanvas> PrintableCanvas::getPrintableView(InternalCanvas* view) {
    Sketch* page = view ? view->activeSketch() : nullptr;
    if (!page) return nullptr;
    SketchCurrentGuard current(page);
    QRectF regions[3];
    regions[1] = ContentRegion(page, 1);
    regions[2] = ContentRegion(page, 0);
    // Equal extents mean that cropping took nothing away. The null region is what makes
    // hasLargePlots() answer 0.
    if (regions[2] == regions[1]) regions[2] = QRectF();
    const INT_Rect& visible = page->d.sketchRect;
    regions[0] = QRectF(visible.left, visible.top, double(visible.right) - visible.left,
                        double(visible.bottom) - visible.top);
    return std::make_unique<PrintableCanvas>(view->book(), regions);
}

PrintableCanvas::PrintableCanvas(BookRecord* book, const QRectF (&regions)[3]) {
    for (int i = 0; i < 3; ++i) printRegionBounds_[i] = regions[i];
    setBook(book);
    setDrawContext(nullptr);
    // printOp_ is still null here, so this sets the bounds and the mapping without setting a
    // scale.
    setPrintRegion(kRegionAllObjects);
}

PrintableCanvas::~PrintableCanvas() = default;

QRectF PrintableCanvas::printRegionBounds(int32_t region) const {
    return region >= 0 && region < 3 ? printRegionBounds_[region] : QRectF();
}

void PrintableCanvas::setPrintRegion(int32_t region) {
    if (region < 0 || region > 2) return;
    printRegion_ = region;
    bounds_ = printRegionBounds_[region];
    setViewMapping(bounds_.topLeft(), 1.0);
    resize(static_cast<int>(std::ceil(bounds_.width())), static_cast<int>(std::ceil(bounds_.height())));
    update();
    // Must follow the change of bounds_, from which the fit ratio is computed. Actual size is 1.0
    // for every region and needs no new scale.
    if (printSize_ == kPrintScaledToFit) applyScalingFactor();
}

void PrintableCanvas::setPrintSize(int32_t size) {
    printSize_ = size;
    applyScalingFactor();
}

void PrintableCanvas::applyScalingFactor() {
    if (!printOp_) return;
    printOp_->setScalingFactor(printSize_ == kPrintScaledToFit ? getSinglePageScalingRatio() : 1.0);
}

void PrintableCanvas::chooseDefaultPrintSize() {
    // A region that would have to be enlarged to fill the sheet prints at actual size. At a ratio
    // of exactly 1.0 fitting is chosen, which gives the same scale.
    setPrintSize(getSinglePageScalingRatio() > 1.0f ? kPrintActualSize : kPrintScaledToFit);
}

uint8_t PrintableCanvas::hasLargePlots() const { return printRegionBounds_[2].isEmpty() ? 0 : 1; }

float PrintableCanvas::getSinglePageScalingRatio() const {
    // Set the print operation first: a default QSizeF is -1 by -1, which makes the ratio negative
    // for a region with extent.
    const QSizeF page = printOp_ ? printOp_->printableSize() : QSizeF();
    const auto width = static_cast<float>(page.width());
    const auto height = static_cast<float>(page.height());
    const auto viewWidth = static_cast<float>(bounds_.width());
    const auto viewHeight = static_cast<float>(bounds_.height());
    // A view without area fits any page at its own size; an axis without
    // extent says nothing about the fit.
    const bool across = viewWidth > 0.0f, down = viewHeight > 0.0f;
    if (!across && !down) return 1.0f;
    if (!across) return height / viewHeight;
    if (!down) return width / viewWidth;
    // The tighter axis decides: a 1080 x 720 region on a 540 x 720 printable area gives 0.5 and
    // 1.0, so 0.5.
    return std::min(width / viewWidth, height / viewHeight);
}

void PrintableCanvas::adjustPageHeight(double* newBottom, double, double proposedBottom, double) {
    if (newBottom) *newBottom = proposedBottom;
    // If setting the scale leads back here, the flag ends the recursion; the inner call has still
    // filled in newBottom.
    if (applyingScale_) return;
    applyingScale_ = true;
    applyScalingFactor();
    applyingScale_ = false;
}

void PrintableCanvas::drawPrintRect(QPainter& painter, const QRectF& area) {
    Sketch* page = activeSketch();
    if (!page) return;
    SketchCurrentGuard current(page);
    const INT_Rect rect = EngineRect(area);
    // Works on a copy, so the settings made for this drawing do not alter the page's own print
    // info.
    PrintPageInfo info = page->printInfo;
    OS_Print_InitSettings(&info);
    // Height comes first, then width. Engine coordinates run from -30000 to 30000, so an extent
    // can reach 60000; hence the subtraction in 32 bits before saturating.
    info.printPagePixels = {INT_Saturate16(int32_t{rect.bottom} - rect.top),
                            INT_Saturate16(int32_t{rect.right} - rect.left)};
    info.printDPI = Prefs_App().screenResolution;
    // Must be paired with OS_Print_EndPrinting() below, which runs even when there is no record or
    // context; do not return in between.
    OS_Print_BeginPrinting(page, 0, &info);
    OS_Print_SetDrawing(OS_Print_DrawScale(), 0, 0);
    auto* record = static_cast<CanvasDrawContext*>(page->SketchOS_ptr);
    GCtx* gc = GCtx_NewPainterContext(&painter);
    if (record && gc) {
        // The record gets the whole chosen region, while the engine is asked to draw only rect,
        // the area passed in.
        const INT_Rect shown = EngineRect(bounds_);
        const INT_Rect savedUpdate = record->updateRect;
        const INT_Rect savedSource = record->printSourceRect;
        record->updateRect = shown;
        record->printSourceRect = shown;
        record->traceLayerComposited = 0;
        GCtx* savedContext = record->graphicsContext;
        record->graphicsContext = gc;
        void* savedUser = GCtx_UserData(gc);
        GCtx_SetUserData(gc, record);
        OS_PrepareContext(gc);
        {
            // The inner braces end this scope before the record and the context's user data are
            // put back.
            GCtxCurrentScope scope(gc, this);
            Clip_DrawPrintableBackground();
            Sketch_DrawForPrint(gc, &rect, &info);
        }
        GCtx_SetUserData(gc, savedUser);
        // The record belongs to the page and outlives this call, while gc is disposed of below;
        // left in place, the pointer would dangle.
        record->graphicsContext = savedContext;
        record->updateRect = savedUpdate;
        record->printSourceRect = savedSource;
    }
    GCtx_Dispose(gc);
    OS_Print_EndPrinting(page);
}
