/*
 * Shows a frameless window whose label can scroll like film credits. Scrolling is done by moving
 * the label: an origin in text coordinates is kept, and scrollTo places the label at its negative.
 * startWith resets that origin and, if asked, starts a timer whose ticks first count down a rest
 * and then advance the origin; stop or a mouse click ends both timer and window.
 */
#include "Corvantis/app/SplashWindowController.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "engine/base/constants.h"
#include "ui_splash.h"

namespace {

SplashWindowController* gShared = nullptr;

QString VersionString() {
    return QStringLiteral("%1 (%2)").arg(QLatin1String(tnq::kVersionText), QLatin1String(tnq::kBuildNumberText));
}

}  // namespace

SplashWindowController* SplashWindowController::sharedInstance() {
    if (!gShared) gShared = new SplashWindowController;
    return gShared;
}

void SplashWindowController::shutdown() {
    if (gShared) {
        gShared->stop();
        gShared->deleteLater();
    }
    gShared = nullptr;
}

SplashWindowController::SplashWindowController()
    : QWidget(nullptr, Qt::FramelessWindowHint), ui_(new Ui::splash) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground, false);
    awakeFromNib();
}

SplashWindowController::~SplashWindowController() { delete ui_; }

void SplashWindowController::awakeFromNib() {
    textLabel_ = ui_->textLabel;
    scrollView_ = ui_->scrollView;
    textLabel_->setText(textLabel_->text().replace(QLatin1String("{$VERSION$}"), VersionString()));
    // The width is fixed first, so that adjustSize settles the height for that width; timerAction
    // wraps by this height.
    textLabel_->setFixedWidth(scrollView_->minimumWidth());
    textLabel_->adjustSize();
    // Origin and label position have opposite signs: an origin of y = 25 puts the label at y =
    // -25.
    originalScrolledOrigin_ = QPointF(-textLabel_->x(), -textLabel_->y());
}

void SplashWindowController::scrollTo(const QPointF& origin) {
    textLabel_->move(static_cast<int>(-origin.x()), static_cast<int>(-origin.y()));
}

void SplashWindowController::startWith(bool scroll) {
    // The final size must be known before the frame is centred.
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    scrolledOrigin_ = originalScrolledOrigin_;
    scrollTo(scrolledOrigin_);
    show();
    raise();
    activateWindow();
    // A second start replaces the running timer; two timers would double the scrolling speed.
    if (scrollTimer_) {
        scrollTimer_->stop();
        scrollTimer_->deleteLater();
    }
    scrollTimer_ = nullptr;
    if (!scroll) return;
    ticksLeftTilScrollingStarts_ = kRestTicks;
    scrollTimer_ = new QTimer(this);
    connect(scrollTimer_, &QTimer::timeout, this, &SplashWindowController::timerAction);
    scrollTimer_->start(kScrollMilliseconds);
}

void SplashWindowController::stop() {
    if (scrollTimer_) {
        scrollTimer_->stop();
        scrollTimer_->deleteLater();
        scrollTimer_ = nullptr;
    }
    close();
}

void SplashWindowController::timerAction() {
    // Ticks 1 to 40 only count down; tick 41 is the first to move the text.
    if (ticksLeftTilScrollingStarts_ >= 1) {
        --ticksLeftTilScrollingStarts_;
        return;
    }
    scrolledOrigin_.ry() += 1.0;
    // Past its own height the text enters again from below.
    if (textLabel_->height() < scrolledOrigin_.y()) scrolledOrigin_.setY(-scrollView_->height());
    scrollTo(scrolledOrigin_);
}

// A click anywhere that reaches the window dismisses it.
void SplashWindowController::mousePressEvent(QMouseEvent* event) {
    event->accept();
    stop();
}
