/*
 * Builds and runs the modal alert with a message, one or two buttons and an optional help button.
 * runWithMsg converts the engine's zero-terminated strings, constructs the dialog on the stack and
 * turns its result into 1 or 0. The constructor copies its arguments before awakeFromNib fills the
 * form from them, and the platform layer supplies the button titles for the given button code.
 */
#include "Corvantis/dialogs/DialogGeneralMessageController.h"

#include <QPushButton>

#include "platform/os.h"
#include "ui_general_message_dlog.h"

namespace {

// Copies unit by unit up to the zero, so surrogate pairs pass through intact; null gives an empty
// string.
QString FromUTF16(const UniChar* s) {
    QString out;
    for (; s && *s; ++s) out.append(QChar(static_cast<char16_t>(*s)));
    return out;
}

}  // namespace

Bool DialogGeneralMessageController::runWithMsg(const UniChar* msg, const UniChar* title,
                                                int32_t helpState, int32_t, Bool, uint32_t buttons) {
    QString message = FromUTF16(msg);
    QString windowTitle = FromUTF16(title);
    // Null is passed on as null: the form then keeps its own text, whereas an empty string
    // replaces it.
    DialogGeneralMessageController dialog(msg ? &message : nullptr, title ? &windowTitle : nullptr,
                                          helpState, buttons);
    // Escape or closing the window rejects the dialog, so it answers 0 like the secondary button,
    // even when only one button is shown.
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

DialogGeneralMessageController::DialogGeneralMessageController(const QString* msg, const QString* title,
                                                               int32_t helpState, uint32_t buttons,
                                                               QWidget* parent)
    : QDialog(parent),
      ui_(new Ui::general_message_dlog),
      msg_(msg ? *msg : QString()),
      title_(title ? *title : QString()),
      hasMsg_(msg != nullptr),
      hasTitle_(title != nullptr),
      buttons_(buttons),
      helpState_(helpState) {
    ui_->setupUi(this);
    awakeFromNib();
}

// Frees only the struct of pointers; the widgets are children of the dialog and go with it.
DialogGeneralMessageController::~DialogGeneralMessageController() { delete ui_; }

void DialogGeneralMessageController::awakeFromNib() {
    if (hasTitle_) setWindowTitle(title_);
    if (hasMsg_) ui_->messageText->setText(msg_);
    ui_->helpButton->setVisible(helpState_ != 0);
    UniChar primary[64];
    UniChar secondary[64];
    // Both buffers are read below whatever the answer, so the call has to end both with a zero
    // even for a single button.
    bool two = OS_GeneralMessageButtons(static_cast<int>(buttons_), primary, secondary);
    ui_->primaryButton->setText(FromUTF16(primary));
    ui_->secondaryButton->setText(FromUTF16(secondary));
    ui_->secondaryButton->setVisible(two);
    connect(ui_->primaryButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->secondaryButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->helpButton, &QPushButton::clicked, this, &DialogGeneralMessageController::showHelp);
}

void DialogGeneralMessageController::showHelp() {
    // The help book is opened through its help:// link once the link
    // classifier exists; until then the button only keeps the dialog open.
}

QPushButton* DialogGeneralMessageController::primaryButton() const { return ui_->primaryButton; }
QPushButton* DialogGeneralMessageController::secondaryButton() const { return ui_->secondaryButton; }
QPushButton* DialogGeneralMessageController::helpButton() const { return ui_->helpButton; }
QString DialogGeneralMessageController::messageText() const { return ui_->messageText->text(); }
