/*
 * Joins a book's pages to a scrolling Qt widget and takes image drops onto them. The scroll view's
 * visible bounds and the active page's sketchRect mirror each other: a scroll or zoom comes in
 * through boundsChanged() and is written to the page, while a change made by the engine goes out
 * through updateScrollView() and moves the scroll view. The draw record and the book are kept in
 * the document view, and each time either is set the record is copied to every page of the book. A
 * drag runs as one engine session from enter to leave or drop.
 */
#include "Corvantis/windows/TNQCanvas.h"

#include <cstdio>
#include <vector>

#include <QDragEnterEvent>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "Corvantis/windows/InternalCanvas.h"
#include "Corvantis/windows/ScrollViewWithSidePageTabController.h"
#include "Corvantis/widgets/InputMapping.h"
#include "Corvantis/widgets/SharedUtilities.h"
#include "engine/base/err.h"
#include "engine/base/intgeom.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/interact/clip.h"
#include "engine/objects/picture.h"
#include "platform/canvas.h"
#include "platform/os.h"
#include "platform/pictures.h"

namespace {

constexpr double kEngineLimit = 30000.0;

// Holds the canvases now alive, entered by the constructor and removed by the destructor, so that
// FromView() can check a bare pointer.
QSet<TNQCanvas*>& LiveCanvases() {
    static QSet<TNQCanvas*> canvases;
    return canvases;
}

// A file whose contents (not its name) are an image the reader knows.
bool IsImageFile(const QUrl& url) {
    // Remote addresses are turned down without being opened; for a local file the contents decide,
    // so a PNG named notes.txt counts as an image.
    if (!url.isLocalFile()) return false;
    QImageReader reader(url.toLocalFile());
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

// The images of a drop, each read with the picture reader's limits.
struct DroppedImages {
    std::vector<PictureBlob> blobs;
    TnqErr firstRefusal = 0;

    ~DroppedImages() {
        // The list owns its blobs, so they are released on every way out of dropEvent, including
        // those not reached when placing stops early.
        for (PictureBlob& blob : blobs) OS_Bitmap_Dispose(&blob);
    }

    // Takes over the blob in either case: a good one is copied into the list, which disposes of it
    // later, and a refused one is disposed of here. The caller must not dispose of it again. Only
    // the first error is kept, so a drop with several bad files gives one report.
    void Take(TnqErr err, PictureBlob& blob) {
        if (err == 0) {
            blobs.push_back(blob);
            return;
        }
        OS_Bitmap_Dispose(&blob);
        if (firstRefusal == 0) firstRefusal = err;
    }

    void ReadFile(const QString& path) {
        PictureBlob blob{};
        int32_t width = 0, height = 0;
        // Kept in a variable because the reader is given a pointer into these bytes.
        const QByteArray utf8 = path.toUtf8();
        Take(OS_Bitmap_FromImageSource(nullptr, 0, utf8.constData(), nullptr, &blob, &width, &height, nullptr, 1),
             blob);
    }

    // The image data the drag carries: every image format's bytes through
    // the reader; an image object of this process as it is.
    void ReadImageData(const QMimeData* data) {
        // The formats of a drag are usually the same picture in several encodings, so the first
        // that can be read ends the search; taking them all would place it more than once. The
        // test on the list works only if it is empty on entry, which dropEvent sees to.
        for (const QString& format : data->formats()) {
            if (!format.startsWith(QLatin1String("image/"))) continue;
            const QByteArray bytes = data->data(format);
            if (bytes.isEmpty()) continue;
            PictureBlob blob{};
            int32_t width = 0, height = 0;
            Take(OS_Bitmap_FromImageSource(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                           static_cast<size_t>(bytes.size()), nullptr, nullptr, &blob, &width,
                                           &height, nullptr, 1),
                 blob);
            if (!blobs.empty()) return;
        }
        if (!data->hasImage()) return;
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull()) return;
        PictureBlob blob{};
        int32_t width = 0, height = 0;
        Take(OS_Bitmap_FromImage(image, &blob, &width, &height, nullptr), blob);
    }
};

}  // namespace

TNQCanvas::TNQCanvas(QWidget* parent) : QWidget(parent) {
    LiveCanvases().insert(this);
    awakeFromNib();
}

TNQCanvas::~TNQCanvas() {
    // Done while the child widgets still exist; QWidget's own destructor deletes them after this
    // body.
    releaseResources();
    LiveCanvases().remove(this);
}

TNQCanvas* TNQCanvas::FromView(void* view) {
    // The pointer is only looked up, not dereferenced, before it is known to be live, so null or
    // the address of a destroyed canvas gives null.
    auto* canvas = static_cast<TNQCanvas*>(view);
    return view && LiveCanvases().contains(canvas) ? canvas : nullptr;
}

void TNQCanvas::awakeFromNib() {
    scrollView_ = new ScrollViewWithSidePageTabController(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scrollView_);
    documentView_ = new InternalCanvas(this);
    documentView_->setGeometry(rect());
    scrollView_->setDocumentView(documentView_);
    // Connected last, so signals sent while the views are being put together do not reach
    // boundsChanged().
    connect(scrollView_, &ScrollViewWithSidePanel::boundsChanged, this, &TNQCanvas::boundsChanged);
    setAcceptDrops(true);
}

BookRecord* TNQCanvas::book() const { return documentView_ ? documentView_->book() : nullptr; }

CanvasDrawContext* TNQCanvas::drawContext() const { return documentView_ ? documentView_->drawContext() : nullptr; }

// Null without a book, so the geometry methods that start from the page do nothing until one is
// set.
Sketch* TNQCanvas::frontmostPage() const { return book() ? Book_GetActivePage(book()) : nullptr; }

// ---- Geometry ----------------------------------------------------------------------------

void TNQCanvas::boundsChanged() {
    // The page's rectangle must be renewed first, because the document frame is built around it.
    updateSketchRectFromResizedContentView();
    updateDocumentFrame();
}

void TNQCanvas::updateSketchRectFromResizedContentView() {
    Sketch* page = frontmostPage();
    if (!page) return;
    const INT_Rect r = InternalCanvas::EngineRect(scrollView_->clipBounds());
    page->d.sketchRect = r;
    // The size is stored height first: a view from -100 to 500 across and 0 to 400 down gives
    // {400, 600}. The subtraction is done in 32 bits because two 16-bit edges can lie further
    // apart than 16 bits hold; such a size is pinned to the limit.
    if (BookRecord* b = book())
        b->windowSize = INT_Point{INT_Saturate16(int32_t{r.bottom} - r.top), INT_Saturate16(int32_t{r.right} - r.left)};
}

void TNQCanvas::updateDocumentFrame() {
    Sketch* page = frontmostPage();
    if (!page) return;
    INT_Rect frame = page->mostRecentSignificantPrimalDomain;
    // A negative inset grows the drawing's extent by the margin. An empty extent is left alone,
    // since the margin would make an area out of nothing.
    if (!INT_IsEmptyRect(&frame)) INT_InsetRectClamped(&frame, -kDocumentMargin, -kDocumentMargin);
    // The union goes into frame. Including the part now shown keeps the current position within
    // the scrollers' range even when the view has been moved far from the drawing.
    INT_UnionRect(&page->d.sketchRect, &frame);
    scrollView_->setDocumentRect(QRectF(frame.left, frame.top, double(frame.right) - frame.left,
                                        double(frame.bottom) - frame.top));
}

void TNQCanvas::updateScrollView() {
    // The engine reports a new extent while it draws; the scroll view takes
    // it up after the paint, once however often it was reported.
    if (OS_IsDrawingCanvas()) {
        if (scrollViewUpdatePending_) return;
        scrollViewUpdatePending_ = true;
        // The canvas is the timer's context, so the call is dropped if the canvas is destroyed
        // first. The flag is cleared before the retry, which can then queue itself again if
        // drawing is under way once more.
        QTimer::singleShot(0, this, [this] {
            scrollViewUpdatePending_ = false;
            updateScrollView();
        });
        return;
    }
    updateDocumentFrame();
    Sketch* page = frontmostPage();
    if (!page) return;
    // The comparison is made in engine coordinates, so an origin with a fraction that already
    // converts to the wanted corner is not moved. Only the corner is compared, as the size follows
    // from the viewport and the magnification.
    const INT_Rect shown = InternalCanvas::EngineRect(scrollView_->clipBounds());
    const INT_Rect& wanted = page->d.sketchRect;
    if (shown.left != wanted.left || shown.top != wanted.top) scrollTo(QPointF(wanted.left, wanted.top));
}

void TNQCanvas::updateDocTopLeftFromSketchRect() {
    if (Sketch* page = frontmostPage()) scrollTo(QPointF(page->d.sketchRect.left, page->d.sketchRect.top));
}

void TNQCanvas::scrollTo(QPointF point) { scrollView_->setClipOrigin(point); }

QPointF TNQCanvas::windowToCanvasPoint(QPointF windowPoint) const {
    // Goes through the document view's own coordinates, because its mapping to the sketch starts
    // from them.
    const QPointF local = documentView_->mapFrom(window(), windowPoint);
    return documentView_->toSketch(local);
}

QSize TNQCanvas::canvasSizeFromDesiredPrimalSize(QSize primalSize) const {
    return scrollView_->frameSizeForContentSize(primalSize);
}

// ---- The draw record and the book ----------------------------------------------------------

void TNQCanvas::setDrawContext(CanvasDrawContext* record) {
    if (CanvasDrawContext* old = documentView_->drawContext(); old && old != record) {
        // The canvas owns its record. The document view lets go of the old one before it is
        // disposed of, and setting the same record again disposes of nothing.
        documentView_->setDrawContext(nullptr);
        OS_DisposeCanvasDrawRecord(old);
    }
    if (record) record->view = this;
    documentView_->setDrawContext(record);
    mirrorBookWindowDrawingContextToSketchPages();
}

void TNQCanvas::setBook(BookRecord* newBook) {
    if (BookRecord* old = documentView_->book(); old && old != newBook) {
        // Pages of the book being left must not keep pointing to this canvas's record, which may
        // be disposed of while the book lives on.
        for (int32_t i = 0, n = Book_GetPageCount(old); i < n; ++i) {
            if (Sketch* page = Book_GetPage(old, i)) page->SketchOS_ptr = nullptr;
        }
    }
    documentView_->setBook(newBook);
    mirrorBookWindowDrawingContextToSketchPages();
}

void TNQCanvas::mirrorBookWindowDrawingContextToSketchPages() {
    // Reaches the pages the book has at this moment; a null record clears their pointers. The tabs
    // are refreshed even without a book.
    if (BookRecord* b = book()) {
        for (int32_t i = 0, n = Book_GetPageCount(b); i < n; ++i) {
            if (Sketch* page = Book_GetPage(b, i)) page->SketchOS_ptr = drawContext();
        }
    }
    scrollView_->refreshTabLayout();
}

void TNQCanvas::activePageTabHasSwitched() { scrollView_->refreshActiveTab(); }

void TNQCanvas::releaseResources() {
    if (!documentView_) return;
    // The record goes first, while the book is still attached, so that its pages' pointers are
    // cleared too. A second call finds both already null.
    setDrawContext(nullptr);
    setBook(nullptr);
}

void TNQCanvas::flagsChanged() { documentView_->flagsChanged(); }

void TNQCanvas::invalidateSketchRect(const INT_Rect& rect) {
    if (INT_IsEmptyRect(&rect)) return;
    const QRectF area(rect.left, rect.top, double(rect.right) - rect.left, double(rect.bottom) - rect.top);
    // toAlignedRect() rounds outwards, so pixels touched only in part are repainted as well: 10.3
    // to 20.6 becomes 10 to 21. Parts outside the view are cut off, and a rectangle wholly outside
    // asks for no repaint.
    const QRect widget = documentView_->toWidget(area).toAlignedRect().intersected(documentView_->rect());
    if (!widget.isEmpty()) documentView_->update(widget);
}

// ---- Image drops ---------------------------------------------------------------------------

bool TNQCanvas::CanDropImages(const QMimeData* data) {
    if (!data) return false;
    // The tests that need no file access come first. One image among the files is enough, as
    // dropEvent skips the others. A yes does not promise that the picture can be read in full.
    if (data->hasImage()) return true;
    for (const QString& format : data->formats()) {
        if (format.startsWith(QLatin1String("image/"))) return true;
    }
    for (const QUrl& url : data->urls()) {
        if (IsImageFile(url)) return true;
    }
    return false;
}

bool TNQCanvas::dropPoint(QPointF widgetPoint, INT_Point* out) const {
    // Canvas coordinates become document view coordinates and then sketch coordinates, so scroll
    // and zoom are taken into account. On false the output is left untouched.
    const QPointF at = documentView_->toSketch(documentView_->mapFrom(this, widgetPoint));
    // A point the engine cannot hold cannot take a drop.
    if (!(at.x() > -kEngineLimit && at.x() < kEngineLimit && at.y() > -kEngineLimit && at.y() < kEngineLimit))
        return false;
    *out = InternalCanvas::EnginePoint(at);
    return true;
}

void TNQCanvas::dragEnterEvent(QDragEnterEvent* event) {
    dragSession_ = false;
    if (!CanDropImages(event->mimeData()) || !frontmostPage()) {
        event->ignore();
        return;
    }
    // The flag records whether the engine accepted the session; the move, leave and drop handlers
    // go by it.
    dragSession_ = DragDrop_BeginSession(frontmostPage()) != 0;
    if (!dragSession_) {
        event->ignore();
        return;
    }
    // A source may propose a move and then delete its original; answering with copy leaves it in
    // place.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TNQCanvas::dragMoveEvent(QDragMoveEvent* event) {
    INT_Point point;
    // A refused position leaves the session open, so the drop can become possible again as the
    // pointer moves on.
    if (dragSession_ && dropPoint(event->position(), &point) && DragDrop_TrackPoint(point, 1, nullptr)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void TNQCanvas::dragLeaveEvent(QDragLeaveEvent*) {
    if (dragSession_) DragDrop_EndSession();
    dragSession_ = false;
}

void TNQCanvas::dropEvent(QDropEvent* event) {
    INT_Point point{};
    GObjRef target = nullptr;
    // The point is tracked once more at the drop, this time asking for the object under it. A null
    // target means the images become new pictures at the point.
    if (!dragSession_ || !dropPoint(event->position(), &point) || !DragDrop_TrackPoint(point, 1, &target)) {
        std::printf("Failed PerformDragOp\n");
        std::fflush(stdout);
        DragDrop_EndSession();
        dragSession_ = false;
        event->accept();
        return;
    }
    DroppedImages images;
    const QMimeData* data = event->mimeData();
    // Files come before image data, which is read only when no file gave a picture, so a drag that
    // carries both does not place the same image twice.
    for (const QUrl& url : data->urls()) {
        if (IsImageFile(url)) images.ReadFile(url.toLocalFile());
    }
    if (images.blobs.empty()) images.ReadImageData(data);
    // A file that is too large for the picture reader, or damaged, is
    // refused and said so; the others still go in.
    if (images.firstRefusal != 0) TnqErr_Report(images.firstRefusal, 1);

    // Shift held at the moment of the drop turns tint off.
    const Bool tint = OS_ShiftKeyDown() ? 0 : 1;
    bool placed = !images.blobs.empty();
    {
        // The guard covers only the deselecting and the placing; its scope closes before the drag
        // session ends.
        SketchCurrentGuard current(frontmostPage());
        Sel_DeselectAll();
        // One image goes in with mode 0, several with mode 2. All calls share the same point
        // variable, so a change one makes to it carries over to the next.
        const uint32_t mode = images.blobs.size() == 1 ? 0 : 2;
        for (PictureBlob& blob : images.blobs) {
            const Bool ok = target ? Picture_PasteOntoObject(&blob, target, tint)
                                   : Picture_NewFromImage(&blob, &point, mode, tint);
            if (!ok) {
                // The first image that cannot be placed ends the loop, and the drop then counts as
                // not placed.
                placed = false;
                break;
            }
        }
    }
    DragDrop_EndSession();
    dragSession_ = false;
    if (placed) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
