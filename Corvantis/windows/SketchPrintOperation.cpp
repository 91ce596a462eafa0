/*
 * Turns a printable sketch view into pages and prints them. pages() cuts the view's bounds into
 * tiles from the printer's current page layout and the scaling factor, drawPage() maps one tile
 * onto paper, and printPages() runs them in order. The setup panel's preview and the final print
 * both go through printPages(), so they share one tiling. Nothing is cached: the tiles are worked
 * out again on each call, so a changed paper, orientation or factor takes effect the next time.
 * runOperationModal() ties the steps together and stops at the first panel that is cancelled.
 */
#include "Corvantis/windows/SketchPrintOperation.h"

#include <algorithm>
#include <cmath>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Corvantis/windows/PrintPanelAccessoryViewController.h"
#include "Corvantis/windows/PrintableCanvas.h"
#include "platform/responder.h"

namespace {

constexpr double kPointsPerInch = 72.0;
// A page boundary this close to the region's edge ends the row or column.
constexpr double kTileSlack = 1e-6;

// Says how many pages cover an extent, at least 1. With 612-point pages an extent of 1000 gives
// 1.63, so 2 pages; one of 1224 that rounding has left a hair above 2.0 pages stays at 2, because
// the slack is taken off before rounding up. The negated comparisons also send NaN to 1.
int TileCount(double extent, double page) {
    if (!(extent > 0.0) || !(page > 0.0)) return 1;
    return std::max(1, static_cast<int>(std::ceil(extent / page - kTileSlack)));
}

}  // namespace

std::unique_ptr<SketchPrintOperation> SketchPrintOperation::printOperationForView(InternalCanvas* view) {
    std::unique_ptr<PrintableCanvas> printable = PrintableCanvas::getPrintableView(view);
    if (!printable) return nullptr;
    auto operation = std::make_unique<SketchPrintOperation>(std::move(printable));
    // Only a view wider than high turns the paper: 800 by 600 prints landscape, while a square one
    // stays portrait.
    const QRectF frame = operation->view()->bounds();
    operation->printer()->setPageOrientation(frame.width() > frame.height() ? QPageLayout::Landscape
                                                                            : QPageLayout::Portrait);
    PrintPanelAccessoryViewController::setupAccessoryViewWithSetupDelegate(operation->view(), operation.get());
    return operation;
}

SketchPrintOperation::SketchPrintOperation(std::unique_ptr<PrintableCanvas> view)
    : view_(std::move(view)), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    // The view gets a plain pointer back to this operation, which the destructor takes away again.
    if (view_) view_->setPrintOp(this);
}

SketchPrintOperation::~SketchPrintOperation() {
    // The pane goes first, while the view and printer still exist; members are destroyed only
    // after this body.
    delete accessory_;
    if (view_) view_->setPrintOp(nullptr);
}

void SketchPrintOperation::addAccessoryController(PrintPanelAccessoryViewController* pane) {
    // The operation owns its pane and deletes the one it replaces. Without this test, adding the
    // same pane twice would delete it and keep the dead pointer.
    if (accessory_ == pane) return;
    delete accessory_;
    accessory_ = pane;
}

void SketchPrintOperation::setScalingFactor(double factor) {
    // Zero, negative, NaN and infinite factors become 1, because pages() divides by the factor. A
    // listener that sets the same factor again stops at the next test, so the signal does not
    // repeat.
    if (!(factor > 0.0) || !std::isfinite(factor)) factor = 1.0;
    if (factor == scalingFactor_) return;
    scalingFactor_ = factor;
    emit scalingFactorChanged();
}

QSizeF SketchPrintOperation::printableSize() const {
    // The paint rectangle follows the orientation, so width and height swap when the page is
    // turned.
    return printer_->pageLayout().paintRect(QPageLayout::Point).size();
}

std::vector<SketchPrintOperation::PageTile> SketchPrintOperation::pages() const {
    std::vector<PageTile> tiles;
    const QRectF bounds = view_ ? view_->bounds() : QRectF();
    const QSizeF page = printableSize();
    const double s = scalingFactor_;
    // A page covers its size divided by the factor in sketch units: at 0.5 a 612 by 792 page takes
    // in 1224 by 1584. A region 1000 wide then needs one column, prints 500 points wide and starts
    // (612 - 500) / 2 = 56 points in.
    const double sourceWidth = page.width() / s, sourceHeight = page.height() / s;
    const int columns = TileCount(bounds.width(), sourceWidth);
    const int rows = TileCount(bounds.height(), sourceHeight);
    // A region that fits a page across (down) stands in its middle.
    const double offsetX = columns == 1 ? std::max(0.0, (page.width() - bounds.width() * s) / 2) : 0.0;
    double top = bounds.top();
    for (int r = 0; r < rows; ++r) {
        double bottom = top + sourceHeight;
        // The view may move the break between rows, within the limits passed here. The height is
        // then held between 0 and one page, so a tile cannot run off the paper whatever break
        // comes back.
        if (view_) view_->adjustPageHeight(&bottom, top, top + sourceHeight, bounds.bottom());
        const double height = std::clamp(std::min(bottom, bounds.bottom()) - top, 0.0, sourceHeight);
        const double offsetY = rows == 1 ? std::max(0.0, (page.height() - bounds.height() * s) / 2) : 0.0;
        for (int c = 0; c < columns; ++c) {
            const double left = bounds.left() + c * sourceWidth;
            const double width = std::clamp(bounds.right() - left, 0.0, sourceWidth);
            tiles.push_back({QRectF(left, top, width, height), QPointF(offsetX, offsetY)});
        }
        // The next row starts at the break the view chose, not at a fixed multiple of the page
        // height.
        top = bottom;
    }
    return tiles;
}

void SketchPrintOperation::drawPage(QPainter& painter, const PageTile& tile, double devicePerPoint) const {
    if (!view_) return;
    painter.save();
    // QPainter applies the last transform to a point first, so a sketch point p lands at ((p -
    // source corner) x factor + offset) x devicePerPoint. With factor 0.5 and offset 56, a point
    // 100 units right of the corner lies 106 points across the page. Changing the order of these
    // calls would scale the offset or the corner wrongly.
    painter.scale(devicePerPoint, devicePerPoint);
    painter.translate(tile.offset);
    painter.scale(scalingFactor_, scalingFactor_);
    painter.translate(-tile.source.topLeft());
    // Set after the transforms, so the clip is in sketch coordinates. It keeps objects that cross
    // a tile's edge from being drawn beyond the tile, for instance into the blank border of a
    // centred page.
    painter.setClipRect(tile.source);
    view_->drawPrintRect(painter, tile.source);
    painter.restore();
}

bool SketchPrintOperation::printPages(QPrinter* printer, int first, int last) const {
    if (!printer) return false;
    const std::vector<PageTile> tiles = pages();
    const int count = static_cast<int>(tiles.size());
    if (first <= 0 && last <= 0) {
        first = 1;
        last = count;
    }
    // The range is cut to the pages there are: of 5 pages, 3 to 9 prints 3 to 5, and 7 to 9 prints
    // nothing and returns false.
    first = std::max(first, 1);
    last = std::min(last, count);
    if (first > last) return false;
    QPainter painter;
    if (!painter.begin(printer)) return false;
    // Read from the printer being painted on, so the same tiles fit any resolution: 1200 dots an
    // inch make 16.67 device pixels a point.
    const double devicePerPoint = printer->resolution() / kPointsPerInch;
    for (int i = first; i <= last; ++i) {
        // begin() has already opened the first page; a call before it would put out a blank sheet.
        if (i > first) printer->newPage();
        drawPage(painter, tiles[static_cast<size_t>(i - 1)], devicePerPoint);
    }
    painter.end();
    return true;
}

bool SketchPrintOperation::runSetupPanel(QWidget* parent) {
    // The pane is loaded as the panel opens: the view picks its default
    // size then.
    if (accessory_) accessory_->view();
    if (ScriptedResponder* responder = ScriptedResponder::Active())
        return responder->AnswerPanel(kPrintSetupPanel, accessory_);
    QDialog panel(parent);
    panel.setWindowTitle(QObject::tr("Print"));
    auto* layout = new QHBoxLayout(&panel);
    auto* preview = new QPrintPreviewWidget(printer_.get(), &panel);
    preview->setMinimumSize(320, 360);
    // The preview asks for its pages whenever it has to redraw, and gets all of them whatever
    // range is printed later.
    connect(preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { printPages(printer, 0, 0); });
    layout->addWidget(preview, 1);
    auto* side = new QVBoxLayout;
    layout->addLayout(side);
    auto* summary = new QFormLayout;
    QLabel* sizeLabel = new QLabel(&panel);
    QLabel* areaLabel = new QLabel(&panel);
    // Fills the two summary lines. The rows are added on the first call only, and later calls just
    // change the labels' text. It uses the pane unchecked, so it may be called only when there is
    // one.
    auto showSummary = [this, sizeLabel, areaLabel, summary] {
        const std::vector<PrintSummaryItem> items = accessory_->localizedSummaryItems();
        if (summary->rowCount() == 0 && items.size() == 2) {
            summary->addRow(items[0].name + QLatin1Char(':'), sizeLabel);
            summary->addRow(items[1].name + QLatin1Char(':'), areaLabel);
        }
        if (items.size() == 2) {
            sizeLabel->setText(items[0].description);
            areaLabel->setText(items[1].description);
        }
    };
    if (accessory_) {
        side->addWidget(accessory_->view());
        // The preview is the connection's context, so the connection ends when the panel and its
        // children are destroyed, although the pane outlives them. Otherwise a later signal would
        // reach deleted labels.
        connect(accessory_, &PrintPanelAccessoryViewController::previewNeedsUpdate, preview, [preview, showSummary] {
            showSummary();
            preview->updatePreview();
        });
        showSummary();
    }
    side->addLayout(summary);
    side->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &panel);
    buttons->button(QDialogButtonBox::Ok)->setText(QObject::tr("Print…"));
    connect(buttons, &QDialogButtonBox::accepted, &panel, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &panel, &QDialog::reject);
    side->addWidget(buttons);
    const bool ok = panel.exec() == QDialog::Accepted;
    // The pane lives on with the operation, not with the panel.
    if (accessory_ && accessory_->view()) accessory_->view()->setParent(nullptr);
    return ok;
}

bool SketchPrintOperation::runPrintDialog(QWidget* parent) {
    if (ScriptedResponder* responder = ScriptedResponder::Active())
        return responder->AnswerPanel(kPrintPanel, printer_.get());
    QPrintDialog dialog(printer_.get(), parent);
    // Counted after the setup pane has closed, so the range offered fits the factor chosen there.
    dialog.setMinMax(1, static_cast<int>(pages().size()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialog.exec() == QDialog::Accepted;
}

bool SketchPrintOperation::runOperationModal(QWidget* parent) {
    // The order matters: the setup pane settles the scaling before the print dialog counts the
    // pages. Cancelling either returns false with nothing printed.
    if (!view_ || !runSetupPanel(parent) || !runPrintDialog(parent)) return false;
    if (printer_->printRange() == QPrinter::PageRange)
        return printPages(printer_.get(), printer_->fromPage(), printer_->toPage());
    return printPages(printer_.get(), 0, 0);
}
