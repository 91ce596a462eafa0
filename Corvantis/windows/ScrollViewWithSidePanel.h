// A scroll view over a document of any extent, with an optional side panel
// in the left half of the horizontal scroller's row.
//
// The scroll view keeps what a clip view keeps: the document's rectangle
// and the clip bounds, the part of it shown, in document coordinates.  The
// bounds' origin may be negative and the document may lie anywhere in the
// 16-bit plane; the bounds' size is the viewport's size divided by the
// magnification (0.25 to 4.0), so zooming out shows more of the document.
//
//   scroller value = origin x magnification        (device pixels)
//   scroller range = document edges x magnification, less the viewport
//
// The origin is the one truth: the scrollers are set from it with their
// signals blocked, and a scroller the user moves sets it.  Every change of
// the origin, the viewport's size or the magnification is reported once
// through boundsChanged; changing the document's rectangle moves nothing
// and reports nothing, so a listener that sizes the document from the
// bounds makes no loop.
//
// The document view is a widget that covers the viewport and draws the
// document through the mapping this view hands it.
#pragma once

#include <QAbstractScrollArea>
#include <QPointF>
#include <QRectF>

class InternalCanvas;

class ScrollViewWithSidePanel : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr double kMinMagnification = 0.25;
    static constexpr double kMaxMagnification = 4.0;
    // One notch of the wheel with Ctrl held zooms by this factor.
    static constexpr double kWheelZoomStep = 1.25;

    explicit ScrollViewWithSidePanel(QWidget* parent = nullptr);
    ~ScrollViewWithSidePanel() override;

    // The view beside the horizontal scroller (null: none); shown or hidden
    // by its owner.
    QWidget* sidePanel() const { return sidePanel_; }
    void setSidePanel(QWidget* panel);

    // The document view, kept covering the viewport.
    InternalCanvas* documentView() const { return documentView_; }
    void setDocumentView(InternalCanvas* view);

    // The clip bounds in document coordinates.
    QRectF clipBounds() const;
    QPointF clipOrigin() const { return origin_; }
    void setClipOrigin(QPointF origin);

    double magnification() const { return magnification_; }
    // Clamped to the allowed range; the document point `centre` stays
    // where it is on the screen.
    void setMagnification(double magnification, QPointF centre);
    void zoomBy(double factor, QPointF centre);

    QRectF documentRect() const { return document_; }
    void setDocumentRect(const QRectF& rect);

    // The wheel: with Ctrl a zoom about the pointer, else a scroll.
    void scrollWheel(QWheelEvent* event);

    // The frame size that shows a content area of that size at
    // magnification 1, with both scrollers and the frame.
    QSize frameSizeForContentSize(QSize content) const;

    // Lays the side panel out: half as wide as the scroll view, as high as
    // the scroller, the scroller taking the rest.
    virtual void tile();

signals:
    void boundsChanged();

protected:
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    void syncScrollers();
    void publishMapping(QPointF previousOrigin, double previousMagnification);

    QWidget* sidePanel_ = nullptr;
    InternalCanvas* documentView_ = nullptr;
    QPointF origin_{0.0, 0.0};
    double magnification_ = 1.0;
    QRectF document_;
    bool syncing_ = false;
};
