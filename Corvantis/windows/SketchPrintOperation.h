// The print operation of a sketch: a printer, the printable view it prints,
// the scaling factor the view sets, the tiling of the view into pages, and
// the panels the user prints through (the program's own print setup pane
// with its preview, then the platform's print dialog).
//
// Pagination is automatic in both directions, and centred: the view's
// bounds, scaled by the factor, are cut into pages of the printable page
// size (the paper, all margins 0), left to right and top to bottom; a
// region narrower (shorter) than one page stands in the middle of it.
//
//   source of page (row r, column c), in sketch coordinates:
//     bounds.x + c x pageWidth / s,  bounds.y + r x pageHeight / s,
//     at most pageWidth / s by pageHeight / s
//
// Every page is drawn through the view with the engine in printing mode
// for that page alone.  A view without area prints one empty page.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <vector>

class InternalCanvas;
class PrintableCanvas;
class PrintPanelAccessoryViewController;
class QPainter;
class QPrinter;
class QWidget;

class SketchPrintOperation : public QObject {
    Q_OBJECT

public:
    // The responder's panel kinds: the pane (its accessory controller) and
    // the print dialog (the printer).
    static constexpr const char* kPrintSetupPanel = "print setup";
    static constexpr const char* kPrintPanel = "print";

    struct PageTile {
        QRectF source;   // sketch coordinates
        QPointF offset;  // where it starts on the page, in points
    };

    // The operation for the document view of a book window: its printable
    // view, the printer with margins 0 and the orientation of the view's
    // shape, and the accessory pane.  Null without an active page.
    static std::unique_ptr<SketchPrintOperation> printOperationForView(InternalCanvas* view);

    explicit SketchPrintOperation(std::unique_ptr<PrintableCanvas> view);
    ~SketchPrintOperation() override;

    PrintableCanvas* view() const { return view_.get(); }
    QPrinter* printer() const { return printer_.get(); }
    PrintPanelAccessoryViewController* accessory() const { return accessory_; }
    void addAccessoryController(PrintPanelAccessoryViewController* pane);

    double scalingFactor() const { return scalingFactor_; }
    void setScalingFactor(double factor);
    // The printable page in points: the page less its margins.
    QSizeF printableSize() const;

    std::vector<PageTile> pages() const;
    // Draws one page (0 first) with the painter, whose unit is
    // devicePerPoint device pixels a point.
    void drawPage(QPainter& painter, const PageTile& tile, double devicePerPoint) const;
    // Prints pages first..last (counted from 1; 0 and 0 for all) onto the
    // printer; false when it cannot paint on it.
    bool printPages(QPrinter* printer, int first, int last) const;

    // The print setup pane, then the print dialog, then the pages; true
    // when something was printed.  A scripted responder answers both
    // panels in tests.
    bool runOperationModal(QWidget* parent);

signals:
    void scalingFactorChanged();

private:
    bool runSetupPanel(QWidget* parent);
    bool runPrintDialog(QWidget* parent);

    std::unique_ptr<PrintableCanvas> view_;
    std::unique_ptr<QPrinter> printer_;
    PrintPanelAccessoryViewController* accessory_ = nullptr;
    double scalingFactor_ = 1.0;
};
