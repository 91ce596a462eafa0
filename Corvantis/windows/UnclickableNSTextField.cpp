/*
 * Mouse events pass through the label, and neither clicking nor tabbing focuses it.
 */
#include "Corvantis/windows/UnclickableNSTextField.h"

UnclickableNSTextField::UnclickableNSTextField(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

UnclickableNSTextField::~UnclickableNSTextField() = default;
