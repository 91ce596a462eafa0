// The sketch view: the widget in which a book's active page is drawn and
// through which the user works on it.
//
// Mouse events become engine points with the engine's modifier word and
// go to the tracking entries; key presses go to the engine's special keys
// or, as text, to its typed-character entry; the view is the text-input
// client of in-place editing (composed characters of input methods
// included); and it draws by letting the platform draw the sketch for the
// area the paint event exposes, with its own painter as the current
// graphics context for the span of the paint.
//
// Coordinates.  The view shows the sketch plane through a mapping that its
// container sets: the sketch point at the view's top-left corner (the
// origin) and the magnification.
//
//   sketch = origin + widget / magnification
//   widget = (sketch - origin) x magnification
//
// Every engine point, every dirty rectangle and every caret rectangle goes
// through it, so zooming and scrolling never need the engine to know.
//
// The view acts only while its book's active page is the engine's front
// sketch; events that reach the view of a window in the background do
// nothing in the engine.  Main thread only.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

#include "Corvantis/widgets/InputMapping.h"
#include "engine/base/types.h"

struct BookRecord;
struct CanvasDrawContext;
class QMouseEvent;
class QPainter;
class QSinglePointEvent;
class ScrollViewWithSidePanel;

// A range of text (location, length) as the text-input protocol keeps it.
struct TextInputRange {
    uint64_t location;
    uint64_t length;
    bool operator==(const TextInputRange& o) const { return location == o.location && length == o.length; }
};

// The location of "no text": no marked text, or no replacement.
inline constexpr uint64_t kTextInputNotFound = static_cast<uint64_t>(INT64_MAX);
inline constexpr TextInputRange kNoMarkedText = {kTextInputNotFound, ~uint64_t{0}};


class InternalCanvas : public QWidget {
    Q_OBJECT

public:
    explicit InternalCanvas(QWidget* parent = nullptr);
    ~InternalCanvas() override;

    // The view, when the pointer is a live sketch view; else null.
    static InternalCanvas* FromView(void* view);

    // ---- Conversions (the one rule for points and rectangles) ----

    // Each coordinate 30000 when it is 30000 or more, -30000 when it is
    // -30000 or less, else rounded to the nearest integer, halves away from
    // zero.
    static INT_Coord EngineCoord(double v);
    static INT_Point EnginePoint(QPointF sketchPoint);
    // Top from y, left from x, bottom from y + height, right from x + width,
    // each by EngineCoord.
    static INT_Rect EngineRect(const QRectF& sketchRect);
    // The engine modifier word: Shift 0x123, Alt (Option) 0x10, Ctrl
    // (Control) 0x04, and 0x04 added for a right-button press.  Nothing else
    // reaches the engine through it.
    static uint16_t EngineModifiers(Qt::KeyboardModifiers modifiers, bool rightPress);

    // The mapping the container sets; the sketch point under a widget
    // point and back.
    void setViewMapping(QPointF origin, double magnification);
    QPointF viewOrigin() const { return origin_; }
    double magnification() const { return magnification_; }
    QPointF toSketch(QPointF widgetPoint) const;
    QRectF toSketch(const QRectF& widgetRect) const;
    QRectF toWidget(const QRectF& sketchRect) const;

    // The engine point and modifier word of an event.
    INT_Point pointFromEvent(const QSinglePointEvent* event) const;
    uint16_t modifiersForEvent(const QSinglePointEvent* event) const;

    // ---- State ----

    CanvasDrawContext* drawContext() const { return drawContext_; }
    void setDrawContext(CanvasDrawContext* record) { drawContext_ = record; }
    BookRecord* book() const { return book_; }
    void setBook(BookRecord* book) { book_ = book; }
    TextInputRange markedTextRange() const { return markedTextRange_; }
    void setMarkedTextRange(TextInputRange range) { markedTextRange_ = range; }
    // The book's active page; null without a book.
    Sketch* activeSketch() const;
    // Whether the active page is the engine's front sketch.
    bool isFrontSketch() const;

    // The scroll view whose wheel handling scrolls this view (null: none).
    void setScroller(ScrollViewWithSidePanel* scroller) { scroller_ = scroller; }

    // The engine's keyboard entries the view types through: the special
    // keys and the typed-character entry (Key_HandleSpecialKey and
    // Key_TypeCharacter unless a test puts its own in their place; null
    // puts the engine's back).
    struct KeyEntries {
        Bool (*specialKey)(uint32_t code, Bool shift);
        Bool (*typeCharacter)(UniChar unit);
    };
    static void SetKeyEntries(const KeyEntries* entries);

    // The process-wide pointer-in-sketch flag that the idle tick reads.
    static bool pointerInSketch();
    static void setPointerInSketch(bool inSketch);

    // ---- Events as the engine sees them ----

    void tnqMouseDown(const QMouseEvent* event, bool rightClick, bool doubleClick);
    // A drag or marker sample; also the hover of a move.
    void mouseDragged(const QSinglePointEvent* event);
    void mouseMovedTo(const QSinglePointEvent* event);
    void mouseUp(const QMouseEvent* event);
    // The pointer left the view (modifiers and the pointer as they are now).
    void mouseExited();
    // A modifier key went down or up: hover tracking runs again where the
    // pointer is.
    void flagsChanged();

    // ---- In-place text editing ----

    // The caret of the front sketch's edit session in global coordinates;
    // the null rectangle otherwise.
    QRect getCurrentMFSInsertionPointScreenCoordinates() const;
    // The input method discards its marked text; no marked text.
    void cancelDeadkeyTracking();
    // The platform layer tells the view that an edit session starts or stops.
    void startOrStopMfsSessionEdit_NSTextClientBridge(bool starting);

    // The text-input client.
    bool hasMarkedText() const { return markedTextRange_.location != kTextInputNotFound; }
    TextInputRange markedRange() const { return markedTextRange_; }
    TextInputRange selectedRange() const { return {0, 0}; }
    void setMarkedText(const QString& text);
    void unmarkText() { markedTextRange_ = kNoMarkedText; }
    // With a replacement range (location other than kTextInputNotFound)
    // exactly its length is deleted backward first.
    void insertText(const QString& text, TextInputRange replacementRange);

    // A debugging aid: a cross (two diagonals, 3 wide) over a rectangle of
    // the sketch in a colour, drawn at the next paint.
    void debugVisualizeRect(const INT_Rect& rect, const QColor& color);

    // Draws the sketch for the exposed area of the view (widget
    // coordinates) with the painter, whose origin is the view's top-left.
    void drawRect(QPainter& painter, const QRect& exposed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool event(QEvent* event) override;

private:
    // Removes the marked text, then sends every UTF-16 unit of the text to
    // the engine; the number of units sent.
    int typeString(const QString& text);

    CanvasDrawContext* drawContext_ = nullptr;
    BookRecord* book_ = nullptr;
    TextInputRange markedTextRange_ = {0, 0};
    QPointF origin_{0.0, 0.0};
    double magnification_ = 1.0;
    ScrollViewWithSidePanel* scroller_ = nullptr;

    struct DebugCross {
        INT_Rect rect;
        QColor color;
    };
    std::vector<DebugCross> debugCrosses_;
};
