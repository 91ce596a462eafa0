// The splash window shown at launch, which doubles as the About window
// with a scrolling credits text.  One shared controller serves both, so a
// pending launch-time stop also closes an About window opened early.
#pragma once

#include <QLabel>
#include <QPointF>
#include <QTimer>
#include <QWidget>

namespace Ui {
class splash;
}

class SplashWindowController : public QWidget {
    Q_OBJECT

public:
    static SplashWindowController* sharedInstance();
    // Closes the shared controller's window and lets it go (at quit).
    static void shutdown();

    ~SplashWindowController() override;

    // Shows the window centred, the text at its top; with scrolling the
    // text rests 4.0 s, then moves up one point every 0.1 s, endlessly.
    void startWith(bool scroll);
    // Stops the scrolling and closes the window.
    void stop();
    // One scroll tick.
    void timerAction();

    QLabel* textLabel() const { return textLabel_; }
    QWidget* scrollView() const { return scrollView_; }
    const QPointF& scrolledOrigin() const { return scrolledOrigin_; }
    QTimer* scrollTimer() const { return scrollTimer_; }
    int64_t ticksLeftTilScrollingStarts() const { return ticksLeftTilScrollingStarts_; }

    static constexpr int kRestTicks = 40;
    static constexpr int kScrollMilliseconds = 100;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    SplashWindowController();
    void awakeFromNib();
    void scrollTo(const QPointF& origin);

    Ui::splash* ui_;
    QLabel* textLabel_ = nullptr;
    QTimer* scrollTimer_ = nullptr;
    QWidget* scrollView_ = nullptr;
    QPointF originalScrolledOrigin_;
    QPointF scrolledOrigin_;
    int64_t ticksLeftTilScrollingStarts_ = 0;
};
