// The scroll view of the sketch container: clip bounds in document
// coordinates with negative origins, the scrollers derived from the origin
// and back, magnification clamped and centred, the document rectangle
// never moving the bounds, and the side panel beside the scroller.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <QWheelEvent>

#include "Corvantis/windows/InternalCanvas.h"
#include "Corvantis/windows/ScrollViewWithSidePanel.h"

namespace {

// Holds a scroll view with a document view inside and counts boundsChanged in changes. Tests that
// move the view first set the count back to 0 before the step they measure.
class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        scroll.resize(420, 320);
        // setDocumentView puts the view under the viewport, as the first test checks, so Qt
        // deletes it together with the scroll view.
        view = new InternalCanvas;
        scroll.setDocumentView(view);
        // Shown before the viewport is measured, so that the layout has given it its real size.
        scroll.show();
        QObject::connect(&scroll, &ScrollViewWithSidePanel::boundsChanged, [this] { ++changes; });
        viewport = scroll.viewport()->size();
        // Clears whatever setting up may have reported.
        changes = 0;
    }

    ScrollViewWithSidePanel scroll;
    InternalCanvas* view = nullptr;
    QSize viewport;
    int changes = 0;
};

TEST_F(ScrollViewTest, TheDocumentViewCoversTheViewportAndSharesTheMapping) {
    EXPECT_EQ(view->parentWidget(), scroll.viewport());
    EXPECT_EQ(view->size(), viewport);
    scroll.setClipOrigin(QPointF(-250, -40));
    EXPECT_EQ(view->viewOrigin(), QPointF(-250, -40));
    EXPECT_EQ(scroll.clipBounds(), QRectF(-250, -40, viewport.width(), viewport.height()));
    // Both coordinates changed but only one report came: the origin moves as a whole, not axis by
    // axis.
    EXPECT_EQ(changes, 1);
}

TEST_F(ScrollViewTest, SizingTheDocumentMovesNothingAndReportsNothing) {
    scroll.setClipOrigin(QPointF(100, 60));
    changes = 0;
    // The rectangles cover the view, lie away from the origin, and start at the origin with a size
    // of one unit.
    for (const QRectF& r : {QRectF(-500, -500, 3000, 2000), QRectF(0, 0, 10, 10), QRectF(100, 60, 1, 1)}) {
        scroll.setDocumentRect(r);
        EXPECT_EQ(scroll.clipOrigin(), QPointF(100, 60));
        // The scrollers always hold the origin.
        EXPECT_EQ(scroll.horizontalScrollBar()->value(), 100);
        EXPECT_EQ(scroll.verticalScrollBar()->value(), 60);
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(ScrollViewTest, TheScrollersRunOverTheDocumentAndMoveTheOrigin) {
    scroll.setDocumentRect(QRectF(-300, -200, 2000, 1500));
    QScrollBar* h = scroll.horizontalScrollBar();
    QScrollBar* v = scroll.verticalScrollBar();
    EXPECT_EQ(h->minimum(), -300);
    // The document's right edge is -300 + 2000 = 1700. Taking off the viewport's width puts that
    // edge at the viewport's right side when scrolled to the end.
    EXPECT_EQ(h->maximum(), 1700 - viewport.width());
    EXPECT_EQ(v->minimum(), -200);
    EXPECT_EQ(v->maximum(), 1300 - viewport.height());
    h->setValue(100);
    // Moving one scroller leaves the other coordinate alone.
    EXPECT_EQ(scroll.clipOrigin(), QPointF(100, 0));
    EXPECT_EQ(changes, 1);
    v->setValue(-150);
    EXPECT_EQ(scroll.clipOrigin(), QPointF(100, -150));
    EXPECT_EQ(changes, 2);
}

TEST_F(ScrollViewTest, MagnificationStopsAtItsLimitsAndKeepsTheCentreInPlace) {
    scroll.setDocumentRect(QRectF(0, 0, 2000, 2000));
    const QPointF centre(200, 100);
    // toWidget takes a rectangle, so one of zero size serves as a point.
    const QPointF before = view->toWidget(QRectF(centre, QSizeF(0, 0))).topLeft();
    // A widget position is (point - origin) * magnification. For (200, 100) to stay put at 2.0 the
    // origin must go from (0, 0) to (100, 50), since (200 - 100) * 2 is 200 again.
    scroll.setMagnification(2.0, centre);
    EXPECT_EQ(scroll.magnification(), 2.0);
    EXPECT_EQ(view->magnification(), 2.0);
    const QPointF after = view->toWidget(QRectF(centre, QSizeF(0, 0))).topLeft();
    EXPECT_NEAR(after.x(), before.x(), 1e-9);
    EXPECT_NEAR(after.y(), before.y(), 1e-9);
    EXPECT_NEAR(scroll.clipBounds().width(), viewport.width() / 2.0, 1e-9);
    // The scrollers count widget pixels, not sketch units, so the origin is multiplied by the
    // magnification and rounded to a whole number.
    EXPECT_EQ(scroll.horizontalScrollBar()->value(), qRound(scroll.clipOrigin().x() * 2.0));

    scroll.setMagnification(10.0, centre);
    EXPECT_EQ(scroll.magnification(), ScrollViewWithSidePanel::kMaxMagnification);
    scroll.setMagnification(0.01, centre);
    EXPECT_EQ(scroll.magnification(), ScrollViewWithSidePanel::kMinMagnification);
    // Zoomed out, the view shows four times as much of the sketch.
    EXPECT_NEAR(scroll.clipBounds().width(), viewport.width() * 4.0, 1e-9);
    changes = 0;
    // The request is clamped first and compared afterwards: 0.1 becomes the limit already in
    // force, so nothing is reported.
    scroll.setMagnification(0.1, centre);  // already at the limit
    EXPECT_EQ(changes, 0);
    // NaN fails every comparison, so limits alone may not catch it; the old magnification has to
    // survive.
    scroll.setMagnification(std::nan(""), centre);
    EXPECT_EQ(scroll.magnification(), ScrollViewWithSidePanel::kMinMagnification);
}

TEST_F(ScrollViewTest, TheWheelScrollsAndWithCtrlZoomsAboutThePointer) {
    scroll.setDocumentRect(QRectF(0, 0, 3000, 3000));
    // An angle of 120 is one notch of an ordinary wheel, and a negative one scrolls down. The
    // handler is called directly, so the result does not depend on event delivery.
    QWheelEvent down(QPointF(50, 50), scroll.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    scroll.scrollWheel(&down);
    EXPECT_GT(scroll.clipOrigin().y(), 0.0);
    EXPECT_EQ(scroll.magnification(), 1.0);

    // Taken after the scroll, so zooming about the pointer is checked from an origin that is not
    // zero.
    const QPointF under = view->toSketch(QPointF(50, 50));
    QWheelEvent zoom(QPointF(50, 50), scroll.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                     Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    scroll.scrollWheel(&zoom);
    // One notch multiplies the magnification, 1.0 until now, by one step.
    EXPECT_NEAR(scroll.magnification(), ScrollViewWithSidePanel::kWheelZoomStep, 1e-9);
    const QPointF still = view->toSketch(QPointF(50, 50));
    EXPECT_NEAR(still.x(), under.x(), 1e-9);
    EXPECT_NEAR(still.y(), under.y(), 1e-9);
}

TEST_F(ScrollViewTest, TheSidePanelTakesHalfTheWidthBesideTheScroller) {
    auto* panel = new QWidget;
    scroll.setSidePanel(panel);
    panel->show();
    scroll.resize(600, 320);
    QCoreApplication::processEvents();
    // The new widths are applied through posted layout requests, and this delivers those still
    // waiting. Without it the panel could be measured at its old size.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Half of the 600 the scroll view was resized to.
    EXPECT_EQ(panel->maximumWidth(), 300);
    EXPECT_EQ(panel->width(), 300);
    EXPECT_EQ(panel->height(), scroll.horizontalScrollBar()->sizeHint().height());
}

TEST_F(ScrollViewTest, TheFrameForAContentSizeAddsTheScrollersAndFrame) {
    const QSize frame = scroll.frameSizeForContentSize(QSize(780, 540));
    // The frame line is drawn on both sides, hence twice its width, and room for the scroller is
    // counted as well.
    EXPECT_EQ(frame.width() - 780, scroll.verticalScrollBar()->sizeHint().width() + 2 * scroll.frameWidth());
    EXPECT_EQ(frame.height() - 540, scroll.horizontalScrollBar()->sizeHint().height() + 2 * scroll.frameWidth());
    scroll.resize(frame);
    QCoreApplication::processEvents();
    // Going back the other way: a scroll view of that frame size has a viewport of exactly the
    // content size asked for.
    EXPECT_EQ(scroll.viewport()->size(), QSize(780, 540));
}

}  // namespace
