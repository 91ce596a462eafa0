/*
 * Builds the print panel's pane on first demand and ties its radio buttons to a print setup
 * object. A click writes the choice into the setup, then raises a counter whose change signal asks
 * for a new preview. The setup is reached through delegate(), which yields null once the setup's
 * QObject is gone, so its users test it first. The buttons exist only after loadView() has run.
 */
#include "Corvantis/windows/PrintPanelAccessoryViewController.h"

#include <QWidget>

#include "Corvantis/windows/SketchPrintOperation.h"
#include "ui_PrintPanelAccessoryView.h"

PrintPanelAccessoryViewController* PrintPanelAccessoryViewController::setupAccessoryViewWithSetupDelegate(
    SketchPrintSetupProtocol* delegate, SketchPrintOperation* printOp) {
    auto* pane = new PrintPanelAccessoryViewController(delegate, printOp);
    if (printOp) printOp->addAccessoryController(pane);
    return pane;
}

// delegateObject_ watches the QObject behind the interface pointer: a QPointer clears itself when
// its object is destroyed, while delegate_ would keep the old address.
PrintPanelAccessoryViewController::PrintPanelAccessoryViewController(SketchPrintSetupProtocol* delegate,
                                                                     SketchPrintOperation* printOp)
    : delegate_(delegate), delegateObject_(delegate ? delegate->setupObject() : nullptr), printOp_(printOp) {}

// view_ is a QPointer, so if a parent widget has already destroyed the pane this deletes null. ui_
// only points at widgets that view_ owns and needs its own delete.
PrintPanelAccessoryViewController::~PrintPanelAccessoryViewController() {
    delete view_;
    delete ui_;
}

SketchPrintSetupProtocol* PrintPanelAccessoryViewController::delegate() const {
    return delegateObject_ ? delegate_ : nullptr;
}

SketchPrintOperation* PrintPanelAccessoryViewController::printOp() const { return printOp_; }

QWidget* PrintPanelAccessoryViewController::view() {
    if (!view_) loadView();
    return view_;
}

void PrintPanelAccessoryViewController::loadView() {
    if (view_) return;
    view_ = new QWidget;
    ui_ = new Ui::PrintPanelAccessoryView;
    ui_->setupUi(view_);
    actualSizeButton_ = ui_->actualSizeButton;
    scaleToFitButton_ = ui_->scaleToFitButton;
    currentSketchView_printAreaChoice_ = ui_->currentSketchView_printAreaChoice;
    objsNoLargePlots_printAreaChoice_ = ui_->objsNoLargePlots_printAreaChoice;
    objsPlusLargePlots_printAreaChoice_ = ui_->objsPlusLargePlots_printAreaChoice;
    // clicked comes from the user's clicks and not from setChecked(), so the checks made by code
    // below neither write back to the setup nor raise the counter.
    for (QRadioButton* b : {actualSizeButton_, scaleToFitButton_})
        connect(b, &QRadioButton::clicked, this, [this, b] { pressSizeButton(b); });
    for (QRadioButton* b :
         {currentSketchView_printAreaChoice_, objsNoLargePlots_printAreaChoice_, objsPlusLargePlots_printAreaChoice_})
        connect(b, &QRadioButton::clicked, this, [this, b] { changePrintArea(b); });

    SketchPrintSetupProtocol* setup = delegate();
    // Must come before printSize() is read, so that the button shows the size the setup has just
    // chosen.
    if (setup) setup->chooseDefaultPrintSize();
    // The index in this list is the region number, so the order must match the setup's regions 0,
    // 1 and 2.
    printAreaChoices_ = {currentSketchView_printAreaChoice_, objsNoLargePlots_printAreaChoice_,
                         objsPlusLargePlots_printAreaChoice_};
    if (!setup) return;
    // Radio buttons of one group: turning one on turns the other off.
    const bool actual = setup->printSize() == SketchPrintSetupProtocol::kPrintActualSize;
    (actual ? actualSizeButton_ : scaleToFitButton_)->setChecked(true);
    objsPlusLargePlots_printAreaChoice_->setEnabled(setup->hasLargePlots() == 1);
    updateAreaButtons();
}

void PrintPanelAccessoryViewController::updateAreaButtons() {
    SketchPrintSetupProtocol* setup = delegate();
    if (!setup) return;
    const int32_t region = setup->printRegion();
    // A region outside the list leaves the buttons as they are; before loadView() the list is
    // empty and nothing is touched.
    if (region >= 0 && region < static_cast<int32_t>(printAreaChoices_.size()))
        printAreaChoices_[static_cast<size_t>(region)]->setChecked(true);
}

void PrintPanelAccessoryViewController::pressSizeButton(QRadioButton* sender) {
    if (SketchPrintSetupProtocol* setup = delegate())
        setup->setPrintSize(sender == actualSizeButton_ ? SketchPrintSetupProtocol::kPrintActualSize
                                                        : SketchPrintSetupProtocol::kPrintScaledToFit);
    setFoo(foo_ + 1);
}

void PrintPanelAccessoryViewController::changePrintArea(QRadioButton* sender) {
    for (size_t i = 0; i < printAreaChoices_.size(); ++i) {
        if (printAreaChoices_[i] != sender) continue;
        if (SketchPrintSetupProtocol* setup = delegate()) setup->setPrintRegion(static_cast<int32_t>(i));
        // Reads the region back from the setup, so the checked button shows what the setup holds
        // rather than what was clicked.
        updateAreaButtons();
        break;
    }
    setFoo(foo_ + 1);
}

// Emits even when the value is unchanged; callers need not compare first.
void PrintPanelAccessoryViewController::setFoo(int64_t value) {
    foo_ = value;
    emit previewNeedsUpdate();
}

// With clicks alone this changes once, at the first one, and then stays "non"; later changes show
// only through the signal.
QString PrintPanelAccessoryViewController::bar() const {
    return foo_ == 0 ? QStringLiteral("zero") : QStringLiteral("non");
}

std::vector<PrintSummaryItem> PrintPanelAccessoryViewController::localizedSummaryItems() const {
    SketchPrintSetupProtocol* setup = delegate();
    // Without a setup both values are -1, match no constant below and give "Scaled to Fit Page"
    // and "All Objects, Extended".
    const int32_t size = setup ? setup->printSize() : -1;
    const int32_t region = setup ? setup->printRegion() : -1;
    QString area = QStringLiteral("All Objects, Extended");
    if (region == SketchPrintSetupProtocol::kRegionWindowView) area = QStringLiteral("Window View");
    if (region == SketchPrintSetupProtocol::kRegionAllObjects) area = QStringLiteral("All Objects");
    return {
        {QStringLiteral("Size"),
         size == SketchPrintSetupProtocol::kPrintActualSize ? QStringLiteral("Actual")
                                                            : QStringLiteral("Scaled to Fit Page")},
        {QStringLiteral("Area"), area},
    };
}
