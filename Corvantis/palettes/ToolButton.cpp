/*
 * Draws a tool button as two labels, a background and an icon, and turns mouse events into
 * callbacks. A change of tool, state or size renders both images again from SVG resources. A left
 * press calls didTentativelyPress and may start a long-press timer; dragging out ends the
 * tentative press and cancels the timer, and dragging back in resumes the press without one. The
 * release has at most one outcome: the long press's mouse-up callback, selection, or the end of
 * the tentative press.
 */
#include "Corvantis/palettes/ToolButton.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>

namespace {

// The images are SVG resources, drawn at the screen's pixel ratio.
QPixmap Image(const QString& name, qreal ratio, QSize* sizeOut) {
    QSvgRenderer renderer(QStringLiteral(":/tools/%1.svg").arg(name));
    if (!renderer.isValid()) {
        if (sizeOut) *sizeOut = QSize();
        return QPixmap();
    }
    const QSize size = renderer.defaultSize();
    if (sizeOut) *sizeOut = size;
    // Pixels, not logical units: a 24 by 24 image at ratio 2 gets a 48 by 48 pixmap, and the
    // painter still works in 24 by 24.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

// Tools accepted here have one image for both states; toolImageName then writes xx in place of up
// or down. Polygon edges qualify only at the small size.
bool UsesBothStatesAlike(FundamentalTools tool, ToolSize size) {
    switch (tool) {
        case kToolArrowTranslate:
        case kToolPoint:
        case kToolSegment:
        case kToolRay:
        case kToolLine:
        case kToolText:
        case kToolCustomButton:
            return true;
        case kToolPolygonEdges:
            return size == ToolSize::small;
        default:
            return false;
    }
}

bool GroupedInTheBuiltInToolbox(FundamentalTools tool) {
    switch (tool) {
        case kToolArrowTranslate:
        case kToolArrowRotate:
        case kToolArrowDilate:
        case kToolSegment:
        case kToolRay:
        case kToolLine:
        case kToolPolygonEdges:
        case kToolPolygonBoth:
        case kToolPolygon:
            return true;
        default:
            return false;
    }
}

const char* SizePart(ToolSize size) { return size == ToolSize::large ? "big" : "small"; }
const char* StatePart(ToolButtonState state) { return state == ToolButtonState::pressed ? "down" : "up"; }

}  // namespace

QString ToolButton::toolImageName(ToolSize size, ToolButtonState state, FundamentalTools tool) {
    // An id from kToolCount up, or a null stem, leaves the name ending in the underscore.
    const char* stem = tool < kToolCount && FundamentalToolTable[tool].imageStem ? FundamentalToolTable[tool].imageStem : "";
    const char* statePart = UsesBothStatesAlike(tool, size) ? "xx" : StatePart(state);
    return QStringLiteral("tool%1%2_%3").arg(QLatin1String(SizePart(size)), QLatin1String(statePart), QLatin1String(stem));
}

// A small unpressed button without the arrow gives toolsmallup_solo; multi needs both the flag and
// a tool from the grouped list.
QString ToolButton::pulloutArrowImage(ToolSize size, ToolButtonState state, bool showPulloutArrow, FundamentalTools tool) {
    const bool multi = showPulloutArrow && GroupedInTheBuiltInToolbox(tool);
    return QStringLiteral("tool%1%2_%3").arg(QLatin1String(SizePart(size)), QLatin1String(StatePart(state)),
                                             QLatin1String(multi ? "multi" : "solo"));
}

ToolButton::ToolButton(FundamentalTools tool, ToolSize size, bool showPulloutArrow, QWidget* parent)
    : QWidget(parent), tool_(tool), size_(size), showPulloutArrow_(showPulloutArrow),
      backgroundImageView_(new QLabel(this)), imageView_(new QLabel(this)) {
    for (QLabel* view : {backgroundImageView_, imageView_}) {
        view->setScaledContents(true);
        // Mouse events go to the button beneath, as if the labels were not there.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setMouseTracking(true);
    // Must come before resize: sizeHint reads the background pixmap set here.
    deriveImages();
    resize(sizeHint());
}

QSize ToolButton::sizeHint() const {
    const QPixmap* background = nullptr;
    const QPixmap pixmap = backgroundImageView_->pixmap();
    background = &pixmap;
    return background->isNull() ? QSize() : background->deviceIndependentSize().toSize();
}

void ToolButton::deriveImages() {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    backgroundImageView_->setPixmap(Image(backgroundName(), ratio, nullptr));
    imageView_->setPixmap(Image(iconName(), ratio, nullptr));
    backgroundImageView_->setGeometry(rect());
    imageView_->setGeometry(rect());
}

void ToolButton::setTool(FundamentalTools tool) {
    tool_ = tool;
    deriveImages();
}

void ToolButton::setState(ToolButtonState state) {
    state_ = state;
    deriveImages();
}

void ToolButton::setToolSize(ToolSize size) {
    size_ = size;
    deriveImages();
    updateGeometry();
    resize(sizeHint());
}

void ToolButton::resizeEvent(QResizeEvent*) {
    backgroundImageView_->setGeometry(rect());
    imageView_->setGeometry(rect());
}

void ToolButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    handleExitAndEnter = true;
    inside_ = true;
    if (didTentativelyPress) didTentativelyPress(this);
    // Drops a callback left from an earlier press, so that this release cannot run it.
    didMouseupAfterLongPress = nullptr;
    if (didLongPress) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            // A cancelled timer is only deleted later and may still fire; it then no longer
            // matches submenuTimer_.
            if (submenuTimer_ != timer) return;
            submenuTimer_ = nullptr;
            timer->deleteLater();
            // The callback returned here takes over the coming release in place of selection.
            if (didLongPress) didMouseupAfterLongPress = didLongPress(this);
        });
        submenuTimer_ = timer;
        timer->start(kLongPressMs);
    }
}

void ToolButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (submenuTimer_) submenuTimer_->deleteLater();
    submenuTimer_ = nullptr;
    handleExitAndEnter = false;
    const bool inside = rect().contains(event->position().toPoint());
    if (didMouseupAfterLongPress) {
        // Moved out and cleared first, so the member is already empty while the callback runs.
        MouseUpCallback after = std::move(didMouseupAfterLongPress);
        didMouseupAfterLongPress = nullptr;
        after(event);
    } else if (inside) {
        if (didSelectFunc) didSelectFunc(this);
    } else if (didEndTentativelyPress) {
        didEndTentativelyPress(this);
    }
}

void ToolButton::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    pointerMovedWhileHeld(event->position().toPoint());
    if (draggedWhileHeld) draggedWhileHeld(event->globalPosition().toPoint());
}

void ToolButton::pointerMovedWhileHeld(const QPoint& local) {
    const bool inside = rect().contains(local);
    // Only a crossing of the edge counts; moves that stay on one side report nothing.
    if (inside == inside_) return;
    inside_ = inside;
    if (inside)
        entered();
    else
        exited();
}

void ToolButton::exited() {
    if (!handleExitAndEnter) return;
    // entered does not start the timer again, so a long press needs a pointer that stays inside
    // for the whole wait.
    if (submenuTimer_) submenuTimer_->deleteLater();
    submenuTimer_ = nullptr;
    if (didEndTentativelyPress) didEndTentativelyPress(this);
}

void ToolButton::entered() {
    if (handleExitAndEnter && didTentativelyPress) didTentativelyPress(this);
}
