/*
 * Lays out, draws and scrolls a strip of page tabs and turns a click into a page switch.
 * recomputeTabMetrics measures the titles into metrics_, which hit testing, painting and centring
 * read, so it has to run again when pages, titles or the strip's height change. The metrics are in
 * content coordinates, and boundsOriginX_ is their offset from widget x, moved by dragging and by
 * the settling animation. A press records a content point and perhaps a tab, moves drag the strip,
 * and the release starts the settling and may switch the page.
 */
#include "Corvantis/windows/BookPageTabController.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Corvantis/widgets/InputMapping.h"
#include "Corvantis/widgets/SharedUtilities.h"
#include "Corvantis/windows/TNQCanvas.h"
#include "engine/documents/book.h"

namespace {

QFont TabFont(bool bold) {
    QFont font;
    font.setPixelSize(BookPageTabController::kTabFontPixels);
    font.setBold(bold);
    return font;
}

}  // namespace

BookPageTabController::BookPageTabController(QWidget* parent)
    : QWidget(parent), textFormat_activeTab_(TabFont(true)), textFormat_nonActiveTab_(TabFont(false)) {
    settle_ = new QVariantAnimation(this);
    settle_->setDuration(kSettleMilliseconds);
    connect(settle_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setBoundsOriginX(value.toDouble()); });
}

BookPageTabController::~BookPageTabController() = default;

QString BookPageTabController::titleOf(int64_t page) const {
    return canvas_ ? pageTitle(canvas_->book(), page) : QString();
}

int64_t BookPageTabController::activePage() const {
    return canvas_ && canvas_->book() ? Book_GetActivePageIndex(canvas_->book()) : -1;
}

void BookPageTabController::setBoundsOriginX(double x) {
    if (x == boundsOriginX_) return;
    boundsOriginX_ = x;
    update();
}

void BookPageTabController::recomputeTabMetrics() {
    // Counted in unsigned arithmetic, so it wraps instead of overflowing. A slide saves this
    // number at its start and compares it at its end.
    metricsStability_ = static_cast<int64_t>(static_cast<uint64_t>(metricsStability_) + 1);
    // Emptied before the check below, so a strip without a book has no tabs to hit or draw.
    metrics_.clear();
    metrics_panelWidth_ = 0;
    if (!canvas_ || !canvas_->book()) return;
    const double H = height();
    const QFontMetricsF bold(textFormat_activeTab_);
    const QFontMetricsF regular(textFormat_nonActiveTab_);
    double x = kTabPanel_GlobalMarginBeyondOuterTabs;
    const int32_t n = Book_GetPageCount(canvas_->book());
    for (int32_t i = 0; i < n; ++i) {
        const QString title = titleOf(i);
        // The tab is sized by the bold title even when inactive, so switching pages does not shift
        // the tabs.
        const double wA = bold.horizontalAdvance(title);
        const double wN = regular.horizontalAdvance(title);
        // With a bold width of 40 the first tab starts at 12, its text at 21, the flat part ends
        // at 66 and the tab at 70; the next tab starts at 78.
        const double textX = x + kTabPanel_TabDiagonalEdgeWidth + kTabPanel_InnerTabMarginToText;
        const double textEnd = textX + wA + kTabPanel_InnerTabMarginToText;
        const double tabEnd = textEnd + kTabPanel_TabDiagonalEdgeWidth;
        PageTabMetric m;
        m.corners[0] = QPointF(x, H);
        // The first tab's left edge and the last tab's right edge are vertical; the other edges
        // slant.
        m.corners[1] = QPointF(i == 0 ? x : x + kTabPanel_TabDiagonalEdgeWidth, 0);
        m.corners[2] = QPointF(i + 1 == n ? tabEnd : textEnd, 0);
        m.corners[3] = QPointF(tabEnd, H);
        m.activePageTextOrigin = QPointF(textX, 0);
        // The regular title stands centred where the bold one would.
        m.nonActivePageTextOrigin = QPointF(textX + (wA - wN) / 2, 0);
        metrics_.push_back(m);
        x = tabEnd + kTabPanel_MarginBetweenTabs;
    }
    // x already includes the gap after the last tab, so a single tab ending at 70 makes the panel
    // 78 + 12 = 90 wide.
    metrics_panelWidth_ = x + kTabPanel_GlobalMarginBeyondOuterTabs;
}

int64_t BookPageTabController::tabAt(double x) const {
    for (size_t i = 0; i < metrics_.size(); ++i) {
        if (x >= metrics_[i].corners[1].x() && x <= metrics_[i].corners[2].x()) return static_cast<int64_t>(i);
    }
    return -1;
}

bool BookPageTabController::inTab(int64_t page, double x) const {
    // A tracked page can outlast the layout it was found in, so the index is checked against the
    // current one.
    if (page < 0 || page >= static_cast<int64_t>(metrics_.size())) return false;
    const PageTabMetric& m = metrics_[static_cast<size_t>(page)];
    return x >= m.corners[1].x() && x <= m.corners[2].x();
}

double BookPageTabController::contentX(const QMouseEvent* event) const {
    // With the strip scrolled by 100, widget x 30 is content x 130.
    return event->position().x() + boundsOriginX_;
}

void BookPageTabController::scrollTabs(bool centre) {
    if (!canvas_ || !canvas_->book() || mouseDragging_) return;
    double target = boundsOriginX_;
    const int64_t active = activePage();
    if (centre && active >= 0 && active < static_cast<int64_t>(metrics_.size())) {
        const PageTabMetric& m = metrics_[static_cast<size_t>(active)];
        target = (m.corners[0].x() + m.corners[3].x()) / 2 - width() / 2.0;
    }
    // The right limit comes before the left one: a panel of 300 in a strip of 400 gives -100,
    // which the next line raises to 0, so a short panel starts at the left edge.
    if (metrics_panelWidth_ - target < width()) target = metrics_panelWidth_ - width();
    if (target < 0) target = 0;
    settle_->stop();
    const int64_t stability = metricsStability_;
    settle_->setStartValue(boundsOriginX_);
    settle_->setEndValue(target);
    // A newer layout cancels the settling: only an unchanged layout takes
    // the target once more at the end.
    disconnect(settle_, &QVariantAnimation::finished, this, nullptr);
    connect(settle_, &QVariantAnimation::finished, this, [this, stability, target] {
        if (metricsStability_ == stability) setBoundsOriginX(target);
    });
    settle_->start();
}

void BookPageTabController::paintEvent(QPaintEvent*) {
    if (!canvas_ || !canvas_->book()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Filled before the translation, so the background covers the widget wherever the strip is
    // scrolled.
    painter.fillRect(rect(), Qt::gray);
    const double H = height();
    // From here x is in content coordinates, while y is still the widget's; flip turns only y
    // round.
    painter.translate(-boundsOriginX_, 0);
    auto flip = [H](QPointF p) { return QPointF(p.x(), H - p.y()); };
    painter.setPen(QPen(Qt::black, 1.0));
    const int64_t active = activePage();
    for (size_t i = 0; i < metrics_.size(); ++i) {
        const PageTabMetric& m = metrics_[i];
        const auto page = static_cast<int64_t>(i);
        // A pressed tab is white too while the pointer stays in it, but its title turns bold only
        // once it is active.
        const bool white = page == active || (page == mouseTrackedPageNum_ && mouseTrackedStillInTab_);
        QPainterPath outline;
        outline.moveTo(flip(m.corners[0]));
        for (int c = 1; c < 4; ++c) outline.lineTo(flip(m.corners[c]));
        painter.fillPath(outline, white ? Qt::white : Qt::lightGray);
        painter.drawPath(outline);
        const bool bold = page == active;
        painter.setFont(bold ? textFormat_activeTab_ : textFormat_nonActiveTab_);
        const QPointF origin = flip(bold ? m.activePageTextOrigin : m.nonActivePageTextOrigin);
        // The text origin is the bottom-left corner of the title's box.
        const QFontMetricsF fm(painter.font());
        // drawText wants the baseline, which lies above the box's bottom by the font's descent.
        painter.drawText(QPointF(origin.x(), origin.y() - fm.descent()), titleOf(page));
    }
    if (active >= 0 && active < static_cast<int64_t>(metrics_.size())) {
        // The active tab stays open towards the sketch above it.
        const PageTabMetric& m = metrics_[static_cast<size_t>(active)];
        const double left = boundsOriginX_, right = boundsOriginX_ + width();
        // The half pixel puts the line, one unit wide, exactly on the top row of pixels.
        painter.drawLine(QPointF(left, 0.5), QPointF(m.corners[0].x(), 0.5));
        painter.drawLine(QPointF(m.corners[3].x(), 0.5), QPointF(right, 0.5));
    }
}

void BookPageTabController::mousePressEvent(QMouseEvent* event) {
    // Kept in content coordinates, so it still names the same spot after the strip has moved.
    mouseTrackedOriginPoint_ = QPointF(contentX(event), height() - event->position().y());
    mouseTrackedPageNum_ = -1;
    if (!canvas_) return;
    mouseDragging_ = true;
    mouseTrackedStillInTab_ = false;
    const int64_t page = tabAt(mouseTrackedOriginPoint_.x());
    // A press on the active tab can drag the strip but tracks no page, so its release switches
    // nothing.
    if (page >= 0 && page != activePage()) {
        mouseTrackedPageNum_ = page;
        mouseTrackedStillInTab_ = true;
        update();
    }
}

void BookPageTabController::mouseMoveEvent(QMouseEvent* event) {
    if (!mouseDragging_) return;
    // The location in the strip's coordinates before it moves; the
    // content point pressed then comes under the pointer.
    const double at = contentX(event);
    // Pressed at content x 150 with origin 100, then moved 20 to the left: at is 130 and the
    // origin becomes 120, which puts 150 under the pointer again.
    setBoundsOriginX(boundsOriginX_ + mouseTrackedOriginPoint_.x() - at);
    if (mouseTrackedPageNum_ >= 0) {
        // Tested with the position from before the scroll; with the new origin the pointer would
        // be back on the pressed point and could never leave the tab.
        const bool still = inTab(mouseTrackedPageNum_, at);
        if (still != mouseTrackedStillInTab_) {
            mouseTrackedStillInTab_ = still;
            update();
        }
    }
}

void BookPageTabController::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared first, because scrollTabs does nothing during a drag.
    mouseDragging_ = false;
    if (!canvas_) return;
    scrollTabs(false);
    const int64_t page = mouseTrackedPageNum_;
    // Both the last move's result and the release position must lie in the tab.
    if (page >= 0 && mouseTrackedStillInTab_ && inTab(page, contentX(event)) && canvas_->book())
        Book_SwitchToPage(canvas_->book(), static_cast<int32_t>(page), 1);
    mouseTrackedPageNum_ = -1;
    mouseTrackedStillInTab_ = false;
    update();
}
