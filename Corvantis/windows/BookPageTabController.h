// The page tab strip of a book window: one tab a page at the bottom of the
// window, in the left half of the horizontal scroller's row.  The active
// page's tab is white with a bold title, the others light gray; clicking a
// tab switches the book to that page, dragging the strip scrolls it
// sideways, and after a drag it slides back within its limits.
//
// The strip's geometry is kept the way round it was designed: y = 0 is the
// bottom edge and H the top, where the sketch is.  A tab hangs from the top
// edge, wide at the top and narrow at the bottom:
//
//   y = H   outer left ________________ outer right
//                      \  title        /
//   y = 0        inner left ____ inner right
//
// Widget coordinates flip it (y_widget = H - y).  The strip scrolls by its
// bounds' origin x, the content x shown at its left edge.
#pragma once

#include <QFont>
#include <QPointer>
#include <QPointF>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

#include "Corvantis/windows/TNQCanvas.h"

struct PageTabMetric {
    QPointF corners[4];  // outer left, inner left, inner right, outer right
    QPointF activePageTextOrigin;
    QPointF nonActivePageTextOrigin;
};

class BookPageTabController : public QWidget {
    Q_OBJECT

public:
    static constexpr double kTabPanel_GlobalMarginBeyondOuterTabs = 12;
    static constexpr double kTabPanel_InnerTabMarginToText = 5;
    static constexpr double kTabPanel_TabDiagonalEdgeWidth = 4;
    static constexpr double kTabPanel_MarginBetweenTabs = 8;
    static constexpr int kTabFontPixels = 11;
    // The slide of the strip back within its limits, in milliseconds.
    static constexpr int kSettleMilliseconds = 1000;

    explicit BookPageTabController(QWidget* parent = nullptr);
    ~BookPageTabController() override;

    TNQCanvas* canvas() const { return canvas_; }
    void setCanvas(TNQCanvas* canvas) { canvas_ = canvas; }

    // The layout of every page's tab from its title.
    void recomputeTabMetrics();
    // Settles the scroll position, with centre the active tab in the middle.
    void scrollTabs(bool centre);

    const std::vector<PageTabMetric>& metrics() const { return metrics_; }
    double panelWidth() const { return metrics_panelWidth_; }
    int64_t metricsStability() const { return metricsStability_; }
    double boundsOriginX() const { return boundsOriginX_; }
    void setBoundsOriginX(double x);
    int64_t mouseTrackedPageNum() const { return mouseTrackedPageNum_; }
    bool mouseTrackedStillInTab() const { return mouseTrackedStillInTab_; }
    // The running slide, for whoever must see it end.
    QVariantAnimation* settleAnimation() const { return settle_; }

    // The first tab whose hit area (from its inner left to its inner right
    // corner, the strip's full height) holds the content x; -1 for none.
    int64_t tabAt(double contentX) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString titleOf(int64_t page) const;
    int64_t activePage() const;
    double contentX(const QMouseEvent* event) const;
    bool inTab(int64_t page, double contentX) const;

    QPointer<TNQCanvas> canvas_;
    bool mouseDragging_ = false;
    int64_t mouseTrackedPageNum_ = -1;
    QPointF mouseTrackedOriginPoint_;
    bool mouseTrackedStillInTab_ = false;
    QFont textFormat_activeTab_;
    QFont textFormat_nonActiveTab_;
    std::vector<PageTabMetric> metrics_;
    double metrics_panelWidth_ = 0;
    int64_t metricsStability_ = INT64_MIN;
    double boundsOriginX_ = 0;
    QVariantAnimation* settle_ = nullptr;
};
