/*
 * Switches between two child widgets, the formula view and the text field, once awakeFromNib has
 * found both. That call sets both pointers or neither, so the other methods test only the formula
 * view. No separate mode is stored: whether the formula view is visible tells which one is in use.
 */
#include "Corvantis/widgets/SimpleValueOrMFSField.h"

#include <QLineEdit>

#include "Corvantis/dialogs/SimpleMFSView.h"

SimpleValueOrMFSField::SimpleValueOrMFSField(QWidget* parent) : QWidget(parent) {}

void SimpleValueOrMFSField::awakeFromNib() {
    textField_ = nullptr;
    mfsField_ = nullptr;
    SimpleMFSView* formula = nullptr;
    QLineEdit* text = nullptr;
    for (QObject* child : children()) {
        if (auto* view = qobject_cast<SimpleMFSView*>(child)) formula = view;
        // Read-only line edits are passed over, so one serving as a label is not taken for the
        // value field.
        if (auto* line = qobject_cast<QLineEdit*>(child); line && !line->isReadOnly()) text = line;
    }
    if (!formula || !text) return;
    mfsField_ = formula;
    textField_ = text;
    mfsField_->setIsSelectAndDeletable(true);
    mfsField_->setVisible(false);
    textField_->setVisible(true);
}

void SimpleValueOrMFSField::setShowsMFS(bool showsMFS) {
    // isVisibleTo ignores whether the window itself is shown, so the mode can be read and changed
    // while it is hidden.
    if (!mfsField_ || mfsField_->isVisibleTo(this) == showsMFS) return;
    QWidget* hide = showsMFS ? static_cast<QWidget*>(textField_) : mfsField_;
    QWidget* show = showsMFS ? static_cast<QWidget*>(mfsField_) : textField_;
    // Read before hiding, because a hidden widget loses the focus.
    const bool hadFocus = hide->hasFocus();
    hide->setVisible(false);
    show->setVisible(true);
    if (hadFocus) show->setFocus();
    updateGeometry();
}

void SimpleValueOrMFSField::setMFS(MFS_NodeStruct* tree) {
    if (!mfsField_) return;
    mfsField_->setMfsValue(tree);
    updateGeometry();
    const bool showsMFS = tree != nullptr;
    if (mfsField_->isVisibleTo(this) == showsMFS) return;
    mfsField_->setVisible(showsMFS);
    textField_->setVisible(!showsMFS);
    (showsMFS ? static_cast<QWidget*>(mfsField_) : textField_)->setFocus();
}

void SimpleValueOrMFSField::insertText(const QVariant& value) {
    if (!mfsField_) return;
    if (mfsField_->isVisibleTo(this)) {
        mfsField_->clearMfs();
        setShowsMFS(false);
    }
    if (typingDelegate_) typingDelegate_->fieldWillInsertText(this);
    textField_->setFocus();
    const QString text = value.toString();
    if (value.typeId() == QMetaType::QString && text.isEmpty()) textField_->clear();
    else textField_->insert(text);
    if (typingDelegate_) typingDelegate_->fieldDidInsertText(this);
}
