// The printable sketch view: the sketch view a document's active page is
// printed through.  It knows three candidate regions of the page, a print
// size (actual size, or the region scaled to fit one page) and the print
// operation that prints it, and it draws a page with the engine in
// printing mode for exactly the span of that page.
//
//   region 0  the page's visible area (sketchRect)
//   region 1  the content with large plots cropped to the visible area,
//             widened by 7, grown to hold the traces
//   region 2  the whole content with its large plots, or null when it is
//             region 1
//
// The view's frame and bounds are the chosen region, in sketch
// coordinates; it is never part of a window.
#pragma once

#include <QPointer>
#include <QRectF>

#include <memory>

#include "Corvantis/windows/InternalCanvas.h"
#include "Corvantis/windows/SketchPrintSetupProtocol.h"

class SketchPrintOperation;

class PrintableCanvas : public InternalCanvas, public SketchPrintSetupProtocol {
    Q_OBJECT

public:
    // A large plot is a sampled curve wider or taller than this many times
    // the pixels-per-inch preference (the engine crops them for region 1).
    static constexpr int kLargePlotInches = 7;

    // A printable view of the view's book and active page, region 1 chosen
    // and no print operation; null without an active page.
    static std::unique_ptr<PrintableCanvas> getPrintableView(InternalCanvas* view);

    PrintableCanvas(BookRecord* book, const QRectF (&regions)[3]);
    ~PrintableCanvas() override;

    int32_t printSize() const override { return printSize_; }
    void setPrintSize(int32_t size) override;
    int32_t printRegion() const override { return printRegion_; }
    void setPrintRegion(int32_t region) override;
    void chooseDefaultPrintSize() override;
    uint8_t hasLargePlots() const override;
    QObject* setupObject() override { return this; }

    QRectF printRegionBounds(int32_t region) const;
    // The frame and bounds: the chosen region.
    QRectF bounds() const { return bounds_; }

    // The smaller of printable width over view width and printable height
    // over view height, in single precision; 1.0 for a view with no area.
    float getSinglePageScalingRatio() const;

    // The pagination step: the page ends where the base step puts it, then
    // the scaling factor is applied again (a re-entry does nothing more).
    void adjustPageHeight(double* newBottom, double top, double proposedBottom, double bottomLimit);

    // Draws the area of the sketch for printing with the painter, which
    // maps sketch coordinates onto the page.
    void drawPrintRect(QPainter& painter, const QRectF& area);

    SketchPrintOperation* printOp() const { return printOp_; }
    void setPrintOp(SketchPrintOperation* operation) { printOp_ = operation; }

private:
    void applyScalingFactor();

    int32_t printSize_ = kPrintActualSize;
    int32_t printRegion_ = kRegionAllObjects;
    QRectF printRegionBounds_[3];
    QRectF bounds_;
    QPointer<SketchPrintOperation> printOp_;
    bool applyingScale_ = false;
};
