/*
 * Scrolls and zooms a sketch view by changing its mapping, not by moving the widget: the view
 * fills the viewport, and origin_ (in sketch units) and magnification_ say what it shows. The
 * scroll bars count widget pixels, that is sketch units times magnification. A change made by code
 * is pushed to the bars by syncScrollers(); one made on the bars arrives in scrollContentsBy().
 * Both paths then publish the mapping to the view and emit boundsChanged, and syncing_ keeps the
 * first from setting off the second.
 */
#include "Corvantis/windows/ScrollViewWithSidePanel.h"

#include <algorithm>
#include <cmath>

#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QWheelEvent>

#include "Corvantis/windows/InternalCanvas.h"

namespace {

constexpr int kSingleStep = 20;

}  // namespace

ScrollViewWithSidePanel::ScrollViewWithSidePanel(QWidget* parent) : QAbstractScrollArea(parent) {
    // The side panel sits in the horizontal bar's row, and frameSizeForContentSize() counts both
    // bars, so neither may come and go.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setSingleStep(kSingleStep);
    verticalScrollBar()->setSingleStep(kSingleStep);
}

ScrollViewWithSidePanel::~ScrollViewWithSidePanel() = default;

void ScrollViewWithSidePanel::setSidePanel(QWidget* panel) {
    if (panel == sidePanel_) return;
    sidePanel_ = panel;
    if (panel) addScrollBarWidget(panel, Qt::AlignLeft);
    tile();
}

void ScrollViewWithSidePanel::setDocumentView(InternalCanvas* view) {
    documentView_ = view;
    if (!view) return;
    view->setParent(viewport());
    view->setGeometry(viewport()->rect());
    view->setScroller(this);
    view->show();
    // The 0.0 differs from the current magnification, which makes publishMapping() redraw the
    // whole view instead of shifting old pixels.
    publishMapping(origin_, 0.0);
}

// The visible part in sketch units: an 800 x 600 viewport at magnification 2 covers 400 x 300.
QRectF ScrollViewWithSidePanel::clipBounds() const {
    const QSize size = viewport()->size();
    return QRectF(origin_, QSizeF(size.width() / magnification_, size.height() / magnification_));
}

void ScrollViewWithSidePanel::setClipOrigin(QPointF origin) {
    // A NaN or infinite origin would spread into the mapping and into the integer values of the
    // scroll bars.
    if (!std::isfinite(origin.x()) || !std::isfinite(origin.y())) return;
    if (origin == origin_) return;
    const QPointF previous = origin_;
    origin_ = origin;
    syncScrollers();
    publishMapping(previous, magnification_);
    emit boundsChanged();
}

void ScrollViewWithSidePanel::setMagnification(double magnification, QPointF centre) {
    if (!std::isfinite(magnification)) return;
    const double m = std::clamp(magnification, kMinMagnification, kMaxMagnification);
    // Compared after clamping, so zooming further at a limit neither redraws nor signals.
    if (m == magnification_) return;
    // The centre keeps its place on the screen: (centre - origin) x m is
    // the same before and after.
    const QPointF previous = origin_;
    const double previousMagnification = magnification_;
    // Needs the old magnification_, so it comes before the assignment. From origin 0, centre 100
    // and a change from 1 to 2, the origin becomes 100 - 100 x 0.5 = 50, and the centre stays at
    // (100 - 50) x 2 = 100 pixels.
    origin_ = centre - (centre - origin_) * (magnification_ / m);
    magnification_ = m;
    syncScrollers();
    publishMapping(previous, previousMagnification);
    emit boundsChanged();
}

void ScrollViewWithSidePanel::zoomBy(double factor, QPointF centre) {
    // Written as a negation so that NaN is refused along with zero and negative factors.
    if (!(factor > 0.0)) return;
    setMagnification(magnification_ * factor, centre);
}

// Changes only the range of the bars; the origin stays, so there is no new mapping and no signal.
void ScrollViewWithSidePanel::setDocumentRect(const QRectF& rect) {
    if (rect == document_) return;
    document_ = rect;
    syncScrollers();
}

void ScrollViewWithSidePanel::scrollWheel(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch of a common wheel is 120 units, so 240 applies the zoom step twice and -120
        // divides by it once.
        const double notches = event->angleDelta().y() / 120.0;
        if (notches != 0.0 && documentView_)
            zoomBy(std::pow(kWheelZoomStep, notches), documentView_->toSketch(event->position()));
        event->accept();
        return;
    }
    // The base class hands the wheel to the scroll bars, whose movement comes back through
    // scrollContentsBy().
    QAbstractScrollArea::wheelEvent(event);
}

QSize ScrollViewWithSidePanel::frameSizeForContentSize(QSize content) const {
    const int frame = 2 * frameWidth();
    return QSize(content.width() + verticalScrollBar()->sizeHint().width() + frame,
                 content.height() + horizontalScrollBar()->sizeHint().height() + frame);
}

void ScrollViewWithSidePanel::tile() {
    if (!sidePanel_) return;
    sidePanel_->setFixedWidth(std::max(0, width() / 2));
    if (QScrollBar* bar = horizontalScrollBar()) sidePanel_->setFixedHeight(bar->sizeHint().height());
}

void ScrollViewWithSidePanel::scrollContentsBy(int, int) {
    // The bars hold whole pixels. Reading them back while code sets them would round the exact
    // origin: 10.3 at magnification 1 would become 10.
    if (syncing_) return;
    const QPointF origin(horizontalScrollBar()->value() / magnification_,
                         verticalScrollBar()->value() / magnification_);
    if (origin == origin_) return;
    const QPointF previous = origin_;
    origin_ = origin;
    publishMapping(previous, magnification_);
    emit boundsChanged();
}

bool ScrollViewWithSidePanel::viewportEvent(QEvent* event) {
    // The viewport follows every resize of the scroll view: the side panel,
    // the document view, the scrollers and the bounds follow it.
    if (event->type() == QEvent::Resize) {
        tile();
        if (documentView_) documentView_->setGeometry(viewport()->rect());
        syncScrollers();
        // The origin is unchanged, but the size of clipBounds() follows the viewport.
        emit boundsChanged();
        // False lets the viewport go on to handle the event itself.
        return false;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void ScrollViewWithSidePanel::syncScrollers() {
    syncing_ = true;
    const QSize size = viewport()->size();
    const double m = magnification_;
    // The range always holds the origin, so that setting the value never
    // moves the view (the document may not hold the clip bounds yet).
    const double left = std::min(document_.left(), origin_.x()) * m;
    const double top = std::min(document_.top(), origin_.y()) * m;
    // The largest value puts the document's right edge at the viewport's: a right edge of 1000 at
    // magnification 2 in 800 pixels gives 1200. An origin of 700 lies beyond that and raises it to
    // 1400.
    const double right = std::max(document_.right() * m - size.width(), origin_.x() * m);
    const double bottom = std::max(document_.bottom() * m - size.height(), origin_.y() * m);
    auto set = [](QScrollBar* bar, double low, double high, double value, int page) {
        // setRange() can clamp the old value; with signals blocked, that passing value is not
        // reported.
        const QSignalBlocker block(bar);
        // Rounding outward leaves room for the rounded value: with both limits at 10.3 the range
        // is 10 to 11 and holds 10.
        const int lo = static_cast<int>(std::floor(low));
        bar->setRange(lo, std::max(lo, static_cast<int>(std::ceil(high))));
        bar->setPageStep(std::max(1, page));
        bar->setValue(static_cast<int>(std::lround(value)));
    };
    set(horizontalScrollBar(), left, right, origin_.x() * m, size.width());
    set(verticalScrollBar(), top, bottom, origin_.y() * m, size.height());
    syncing_ = false;
}

// A move by whole device pixels scrolls what the view shows and redraws
// only the uncovered strips; anything else redraws the view.
void ScrollViewWithSidePanel::publishMapping(QPointF previousOrigin, double previousMagnification) {
    if (!documentView_) return;
    // Set before scroll() or update(), because the repaint they cause must use the new mapping.
    documentView_->setViewMapping(origin_, magnification_);
    // The shift of the picture in pixels: an origin going from 10 to 15 at magnification 2 gives
    // -10, so the content moves left.
    const QPointF delta = (previousOrigin - origin_) * magnification_;
    const QSize size = documentView_->size();
    const bool wholePixels = delta.x() == std::round(delta.x()) && delta.y() == std::round(delta.y());
    // Old pixels can be reused only at the same scale, shifted by whole pixels and by less than
    // the view's size. One sketch unit at magnification 1.5 is 1.5 pixels and takes the full
    // redraw.
    if (previousMagnification == magnification_ && wholePixels && std::abs(delta.x()) < size.width() &&
        std::abs(delta.y()) < size.height()) {
        // The rectangle form leaves child widgets (the status line) in place.
        documentView_->scroll(static_cast<int>(delta.x()), static_cast<int>(delta.y()), documentView_->rect());
    } else {
        documentView_->update();
    }
}
