// The general message dialog: every alert of the engine is shown through it.
#pragma once

#include <QDialog>
#include <QString>

#include "engine/base/types.h"

namespace Ui {
class general_message_dlog;
}

class DialogGeneralMessageController : public QDialog {
    Q_OBJECT

public:
    // Runs the dialog modally.  Message and title may be null; the help
    // error and the idle-processing flag are accepted and not used.
    // Answers 1 when the primary button ended the dialog.
    static Bool runWithMsg(const UniChar* msg, const UniChar* title, int32_t helpState,
                           int32_t helpErr, Bool withIdleProcessing, uint32_t buttons);

    DialogGeneralMessageController(const QString* msg, const QString* title, int32_t helpState,
                                   uint32_t buttons, QWidget* parent = nullptr);
    ~DialogGeneralMessageController() override;

    QPushButton* primaryButton() const;
    QPushButton* secondaryButton() const;
    QPushButton* helpButton() const;
    QString messageText() const;

private:
    void awakeFromNib();
    void showHelp();

    Ui::general_message_dlog* ui_;
    QString msg_;
    QString title_;
    bool hasMsg_;
    bool hasTitle_;
    uint32_t buttons_;
    int32_t helpState_;
};
