// The program's own pane of the print panel: the print size (actual size
// or scaled to fit one page) and the print area (the window's view, all
// objects, or all objects with their large plots).  The pane edits the
// settings of the printable view it is given and makes the panel's
// preview follow every change.
//
// The preview follows a change counter: every click raises `foo`, the
// derived key `bar` depends on it, and the preview depends on `bar`; on
// this platform a change of `foo` is the signal previewNeedsUpdate.
//
// The pane holds the print setup and the operation weakly: it never keeps
// a printed sketch alive, and without a setup it leaves its buttons as the
// interface file has them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRadioButton>
#include <QSet>
#include <QString>
#include <QWidget>

#include <vector>

#include "Corvantis/windows/SketchPrintSetupProtocol.h"

class SketchPrintOperation;

namespace Ui {
class PrintPanelAccessoryView;
}

struct PrintSummaryItem {
    QString name;
    QString description;
};

class PrintPanelAccessoryViewController : public QObject {
    Q_OBJECT

public:
    // Makes the pane for the setup and the operation (both kept weakly)
    // and adds it to the operation's print panel; the operation owns it.
    static PrintPanelAccessoryViewController* setupAccessoryViewWithSetupDelegate(SketchPrintSetupProtocol* delegate,
                                                                                  SketchPrintOperation* printOp);
    ~PrintPanelAccessoryViewController() override;

    // The pane, loaded on first use (loadView).
    QWidget* view();
    void loadView();

    void pressSizeButton(QRadioButton* sender);
    void changePrintArea(QRadioButton* sender);
    std::vector<PrintSummaryItem> localizedSummaryItems() const;

    int64_t foo() const { return foo_; }
    void setFoo(int64_t value);
    QString bar() const;
    static QSet<QString> keyPathsForValuesAffectingBar() { return {QStringLiteral("foo")}; }
    static QSet<QString> keyPathsForValuesAffectingPreview() { return {QStringLiteral("bar")}; }

    SketchPrintSetupProtocol* delegate() const;
    SketchPrintOperation* printOp() const;

    QRadioButton* actualSizeButton() const { return actualSizeButton_; }
    void setActualSizeButton(QRadioButton* b) { actualSizeButton_ = b; }
    QRadioButton* scaleToFitButton() const { return scaleToFitButton_; }
    void setScaleToFitButton(QRadioButton* b) { scaleToFitButton_ = b; }
    QRadioButton* currentSketchView_printAreaChoice() const { return currentSketchView_printAreaChoice_; }
    void setCurrentSketchView_printAreaChoice(QRadioButton* b) { currentSketchView_printAreaChoice_ = b; }
    QRadioButton* objsPlusLargePlots_printAreaChoice() const { return objsPlusLargePlots_printAreaChoice_; }
    void setObjsPlusLargePlots_printAreaChoice(QRadioButton* b) { objsPlusLargePlots_printAreaChoice_ = b; }
    QRadioButton* objsNoLargePlots_printAreaChoice() const { return objsNoLargePlots_printAreaChoice_; }
    void setObjsNoLargePlots_printAreaChoice(QRadioButton* b) { objsNoLargePlots_printAreaChoice_ = b; }

signals:
    // `foo` changed: the print panel redraws its preview.
    void previewNeedsUpdate();

private:
    PrintPanelAccessoryViewController(SketchPrintSetupProtocol* delegate, SketchPrintOperation* printOp);
    void updateAreaButtons();

    SketchPrintSetupProtocol* delegate_;
    QPointer<QObject> delegateObject_;
    QPointer<SketchPrintOperation> printOp_;
    QRadioButton* actualSizeButton_ = nullptr;
    QRadioButton* scaleToFitButton_ = nullptr;
    QRadioButton* currentSketchView_printAreaChoice_ = nullptr;
    QRadioButton* objsPlusLargePlots_printAreaChoice_ = nullptr;
    QRadioButton* objsNoLargePlots_printAreaChoice_ = nullptr;
    std::vector<QRadioButton*> printAreaChoices_;
    int64_t foo_ = 0;
    QPointer<QWidget> view_;
    Ui::PrintPanelAccessoryView* ui_ = nullptr;
};
