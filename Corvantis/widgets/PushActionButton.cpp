/*
 * A press goes to the delegate instead of QPushButton's own handler.
 */
#include "Corvantis/widgets/PushActionButton.h"

#include <QMouseEvent>

void PushActionButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (actionDelegate_) actionDelegate_->pushActionButtonPressed(this);
}
