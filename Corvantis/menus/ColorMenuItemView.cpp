/*
 * Draws one colour swatch as a widget and turns pointer and keyboard events into a trigger of the
 * QAction it belongs to. Entering the view asks for the focus, focusInEvent then sets hasFocus_,
 * and that flag both draws the frame and lets a mouse release choose. The action is held by a
 * guarded pointer and may be null, which counts as disabled throughout.
 */
#include "Corvantis/menus/ColorMenuItemView.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {
// The check mark's stroke, in a view 25 high with y growing downwards.
constexpr QPointF kCheck[] = {{3.7, 10.3}, {8.2, 6.1}, {16.2, 13.3}};
constexpr qreal kCheckWidth = 4;
constexpr int kSwatchIndent = 15;  // room for the check mark
constexpr qreal kDisabledAlpha = 0.5;
}  // namespace

ColorMenuItemView::ColorMenuItemView(const QColor& color, bool popupSized, QWidget* parent)
    : QWidget(parent), color_(color) {
    setFixedSize(popupSized ? kPopupSize : kMenuSize);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

bool ColorMenuItemView::itemEnabled() const { return item_ && item_->isEnabled(); }

void ColorMenuItemView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::Text);
    const bool enabled = itemEnabled();
    if (item_ && item_->isChecked()) {
        // The mark is given for y upwards; the view's y grows downwards.
        QPainterPath mark;
        // In a view 25 high the points fall at y 14.7, 18.9 and 11.7, a short stroke down and a
        // long one up; in one 18 high, at 7.7, 11.9 and 4.7.
        const qreal h = height();
        mark.moveTo(kCheck[0].x(), h - kCheck[0].y());
        mark.lineTo(kCheck[1].x(), h - kCheck[1].y());
        mark.lineTo(kCheck[2].x(), h - kCheck[2].y());
        p.setPen(QPen(ink, kCheckWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(mark);
    }
    // For 120 x 25 the bezel runs from x 20 to 115 and y 1 to 24. setLeft moves the left edge
    // alone, so the indent narrows the swatch and does not shift it.
    QRectF r = QRectF(rect()).adjusted(5, 1, -5, -1);
    r.setLeft(r.left() + kSwatchIndent);
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(QColor(96, 96, 96));
    // Half a pixel inwards, so that the one-pixel pen covers whole pixels.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    if (hasFocus_) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 1));
        p.drawRect(r.adjusted(-1, -1, 1, 1));
    }
    QColor fill = color_;
    if (!enabled) fill.setAlphaF(kDisabledAlpha);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRect(r.adjusted(2, 2, -2, -2));
}

void ColorMenuItemView::enterEvent(QEnterEvent*) {
    if (itemEnabled()) setFocus(Qt::MouseFocusReason);
}

void ColorMenuItemView::leaveEvent(QEvent*) {
    if (itemEnabled()) clearFocus();
}

void ColorMenuItemView::focusInEvent(QFocusEvent*) {
    if (!itemEnabled()) return;
    hasFocus_ = true;
    update();
}

// Clears the flag even if the item was disabled meanwhile, so no frame stays behind.
void ColorMenuItemView::focusOutEvent(QFocusEvent*) {
    hasFocus_ = false;
    update();
}

void ColorMenuItemView::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that got the press, so the pointer may have left the view
    // by then: such a release chooses nothing.
    if (hasFocus_ && itemEnabled() && rect().contains(event->position().toPoint())) chooseItem();
}

void ColorMenuItemView::keyPressEvent(QKeyEvent* event) {
    const bool choose = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->text() == QLatin1String(" ");
    if (choose && itemEnabled()) {
        chooseItem();
        return;
    }
    // Other keys, and choosing keys on a disabled item, go to QWidget, which ignores them so that
    // the parent gets them.
    QWidget::keyPressEvent(event);
}

void ColorMenuItemView::chooseItem() {
    // A guarded copy on the stack: if closing the menus destroys the item or this view, the code
    // after the loop touches no member and finds a null pointer.
    QPointer<QAction> item = item_;
    // Closes nested menus from the innermost outwards and stops at a popup that is not a menu. The
    // item is triggered after that, with the menus gone.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!qobject_cast<QMenu*>(popup)) break;
        popup->close();
    }
    if (item) item->trigger();
}
