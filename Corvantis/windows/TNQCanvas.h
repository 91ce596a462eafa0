// The sketch container of a book window: it builds the scroll view with the
// side page tabs and puts the sketch view in it, keeps the active page's
// visible area (sketchRect) and the book's window size in line with what
// the scroll view shows, sizes the scrollable document to the page's
// content, hands the canvas draw record to every page of the book, and
// takes images dropped on the sketch.
//
// Three things are kept consistent, and only in one direction each:
//
//   scroll view bounds ──boundsChanged──> sketchRect, windowSize
//                                     └─> document frame = content + 7
//                                         grown to hold sketchRect
//
// The document frame never moves the bounds, so sizing it makes no loop;
// an extent change that the engine reports while it draws is taken up
// after the paint.
#pragma once

#include <QPointF>
#include <QSize>
#include <QWidget>

#include "engine/base/types.h"

struct BookRecord;
struct CanvasDrawContext;
class InternalCanvas;
class QMimeData;
class ScrollViewWithSidePageTabController;

class TNQCanvas : public QWidget {
    Q_OBJECT

public:
    // The margin the document frame keeps around the page's content.
    static constexpr int kDocumentMargin = 7;

    explicit TNQCanvas(QWidget* parent = nullptr);
    ~TNQCanvas() override;

    // The container of a draw record's view; null when the view is not a
    // live container.
    static TNQCanvas* FromView(void* view);

    InternalCanvas* primalView() const { return documentView_; }
    InternalCanvas* documentView() const { return documentView_; }
    ScrollViewWithSidePageTabController* scrollView() const { return scrollView_; }
    BookRecord* book() const;
    CanvasDrawContext* drawContext() const;
    Sketch* frontmostPage() const;

    void boundsChanged();
    void updateSketchRectFromResizedContentView();
    void updateDocumentFrame();
    void updateScrollView();
    void updateDocTopLeftFromSketchRect();
    void scrollTo(QPointF point);
    // A point of the window (the top-level widget) in the sketch.
    QPointF windowToCanvasPoint(QPointF windowPoint) const;
    QSize canvasSizeFromDesiredPrimalSize(QSize primalSize) const;
    void setDrawContext(CanvasDrawContext* record);
    void setBook(BookRecord* book);
    void mirrorBookWindowDrawingContextToSketchPages();
    void activePageTabHasSwitched();
    void releaseResources();
    // A modifier went down or up over the sketch.
    void flagsChanged();

    // The engine asks for a rectangle of the sketch to be redrawn.
    void invalidateSketchRect(const INT_Rect& rect);

    // Whether the drag data holds an image or an image file.
    static bool CanDropImages(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void awakeFromNib();
    // The sketch point under a point of this widget; false when it lies
    // outside what an engine point can hold.
    bool dropPoint(QPointF widgetPoint, INT_Point* out) const;

    InternalCanvas* documentView_ = nullptr;
    ScrollViewWithSidePageTabController* scrollView_ = nullptr;
    bool dragSession_ = false;
    bool scrollViewUpdatePending_ = false;
};
