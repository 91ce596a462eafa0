/*
 * Turns Qt's mouse, wheel, gesture, key and input-method events into engine calls, and paints the
 * book's active page through a painter-backed graphics context. Pointer positions pass through the
 * view mapping (origin and magnification) into sketch coordinates before the tracking calls, and
 * painting applies the same mapping in reverse. Pointer handlers do nothing unless the active page
 * is the engine's front sketch. Keys and composed text share one path of single characters and
 * backward deletes, with a count of composed units kept so that a later step can take them back.
 * The list of live views, the pointer flag and the key entries are shared by all views.
 */
#include "Corvantis/windows/InternalCanvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QCursor>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>

#include "Corvantis/windows/BookWindowController.h"
#include "Corvantis/windows/ScrollViewWithSidePanel.h"
#include "Corvantis/widgets/InputMapping.h"
#include "Corvantis/widgets/SharedUtilities.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/interact/key.h"
#include "engine/interact/marker.h"
#include "engine/interact/track.h"
#include "platform/canvas.h"
#include "platform/gctx.h"
#include "platform/os.h"

namespace {

// Sketch coordinates are held within plus and minus this value when they are converted for the
// engine.
constexpr double kCoordLimit = 30000.0;
constexpr int32_t kArrowCursor = 0;
constexpr double kDebugCrossWidth = 3.0;
// Most units one replacement deletes: an input method that names more
// than any composition holds cannot make the view loop on it.
constexpr uint64_t kMaxReplacementUnits = 4096;

// One flag for the whole program, not one for each view: the last view to handle a pointer event
// decides it.
bool gPointerInSketch = false;

constexpr InternalCanvas::KeyEntries kEngineKeys = {&Key_HandleSpecialKey, &Key_TypeCharacter};
InternalCanvas::KeyEntries gKeys = kEngineKeys;

// The function-local static is built at its first use, so the list exists before the first view
// registers, whatever the order of static initialization.
std::vector<InternalCanvas*>& LiveViews() {
    static std::vector<InternalCanvas*> views;
    return views;
}

bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr;
}

// A typed character reaches the engine unless it is a control character
// or comes with Ctrl, which plays the Command key (its shortcuts belong to
// the menus).
bool IsTypedText(const QKeyEvent& event) {
    if (event.modifiers() & Qt::ControlModifier) return false;
    const QString text = event.text();
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        // One control character refuses the whole text. Return, for example, gives "\r" (0x0D),
        // which is below 0x20, so it cannot reach the engine as typed text.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    }
    return true;
}

}  // namespace

InternalCanvas::InternalCanvas(QWidget* parent) : QWidget(parent) {
    // Qt no longer erases the background before a paint, so drawRect has to fill the exposed area
    // itself when there is no page or the engine draws nothing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Without tracking, Qt sends moves only while a button is held, and hover feedback would stop.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    LiveViews().push_back(this);
}

InternalCanvas::~InternalCanvas() { std::erase(LiveViews(), this); }

// Only addresses are compared and the argument is not dereferenced, so a pointer that matches no
// live view gives null.
InternalCanvas* InternalCanvas::FromView(void* view) {
    for (InternalCanvas* v : LiveViews()) {
        if (v == view) return v;
    }
    return nullptr;
}

// ---- Conversions -----------------------------------------------------------------------

INT_Coord InternalCanvas::EngineCoord(double v) {
    // The negated test also catches NaN, which becomes 0. Clamping comes before the cast because
    // converting an out-of-range double to an integer is undefined: 45000 gives 30000, while 12.5
    // rounds to 13 and -12.5 to -13.
    if (!(v < kCoordLimit)) return v != v ? 0 : static_cast<INT_Coord>(kCoordLimit);
    if (v <= -kCoordLimit) return static_cast<INT_Coord>(-kCoordLimit);
    return static_cast<INT_Coord>(std::round(v));
}

// The engine's point takes the vertical coordinate first, the reverse of Qt's order.
INT_Point InternalCanvas::EnginePoint(QPointF p) { return INT_Point{EngineCoord(p.y()), EngineCoord(p.x())}; }

INT_Rect InternalCanvas::EngineRect(const QRectF& r) {
    // The order is top, left, bottom, right. Each edge is rounded by itself, so the width can
    // change: x 0.4 with width 1.2 gives edges 0 and 2.
    return INT_Rect{EngineCoord(r.y()), EngineCoord(r.x()), EngineCoord(r.y() + r.height()),
                    EngineCoord(r.x() + r.width())};
}

uint16_t InternalCanvas::EngineModifiers(Qt::KeyboardModifiers modifiers, bool rightPress) {
    uint16_t word = 0;
    if (modifiers & Qt::ShiftModifier) word |= kModShift;
    if (modifiers & Qt::AltModifier) word |= kModOption;
    if (modifiers & Qt::ControlModifier) word |= kModControl;
    // A right press looks to the engine like a press with Control held.
    if (rightPress) word |= kModControl;
    return word;
}

void InternalCanvas::setViewMapping(QPointF origin, double magnification) {
    origin_ = origin;
    // Zero, negative and NaN magnifications become 1, because toSketch divides by this value.
    magnification_ = magnification > 0.0 ? magnification : 1.0;
}

// With origin (100, 50) and magnification 2, widget point (40, 20) is sketch point (120, 60);
// toWidget does the reverse.
QPointF InternalCanvas::toSketch(QPointF w) const { return origin_ + w / magnification_; }

QRectF InternalCanvas::toSketch(const QRectF& w) const {
    return QRectF(toSketch(w.topLeft()), w.size() / magnification_);
}

QRectF InternalCanvas::toWidget(const QRectF& s) const {
    return QRectF((s.topLeft() - origin_) * magnification_, s.size() * magnification_);
}

INT_Point InternalCanvas::pointFromEvent(const QSinglePointEvent* event) const {
    return EnginePoint(toSketch(event->position()));
}

uint16_t InternalCanvas::modifiersForEvent(const QSinglePointEvent* event) const {
    return EngineModifiers(event->modifiers(), false);
}

// ---- State -----------------------------------------------------------------------------

Sketch* InternalCanvas::activeSketch() const { return book_ ? Book_GetActivePage(book_) : nullptr; }

// True only with a non-null active page, so code that has passed this test can use activeSketch()
// without checking it again.
bool InternalCanvas::isFrontSketch() const {
    Sketch* sketch = activeSketch();
    return sketch && sketch == Sketch_GetFront();
}

// The entries are copied, so the caller's struct need not outlive the call. Null puts the engine's
// own functions back.
void InternalCanvas::SetKeyEntries(const KeyEntries* entries) { gKeys = entries ? *entries : kEngineKeys; }

bool InternalCanvas::pointerInSketch() { return gPointerInSketch; }

void InternalCanvas::setPointerInSketch(bool inSketch) { gPointerInSketch = inSketch; }

// ---- Events as the engine sees them ------------------------------------------------------

void InternalCanvas::tnqMouseDown(const QMouseEvent* event, bool rightClick, bool doubleClick) {
    if (!isFrontSketch()) return;
    // Composed text is later deleted by count before the caret. A click may move the caret, so the
    // count has to be dropped first.
    cancelDeadkeyTracking();
    Sketch* sketch = activeSketch();
    // The press leaves its sketch current: what the press starts goes on
    // in it.
    Sketch_SetCurrent(sketch, nullptr);
    const uint16_t modifiers = EngineModifiers(event->modifiers(), rightClick);
    const INT_Point point = pointFromEvent(event);
    if (doubleClick)
        Track_DoubleClick(modifiers, point);
    else
        Track_MouseDown(modifiers, point);
    // The engine call may have changed the front sketch, so the test is made again before the flag
    // is set.
    if (sketch == Sketch_GetFront()) setPointerInSketch(true);
}

// Serves drags, plain moves and wheel scrolling alike. The marker is offered the position first,
// unrounded; only if it declines does the point go, rounded, to hover tracking.
void InternalCanvas::mouseDragged(const QSinglePointEvent* event) {
    if (!isFrontSketch()) return;
    SketchCurrentGuard current(activeSketch());
    const QPointF at = toSketch(event->position());
    float pressure = 1.0f;
    // Pressure is read only from a move with the left button down; other events, such as the
    // wheel, count as full pressure.
    if (event->type() == QEvent::MouseMove && (event->buttons() & Qt::LeftButton) && event->pointCount() > 0)
        pressure = static_cast<float>(event->points().front().pressure());
    if (!Marker_TrackDrag(at.x(), at.y(), pressure)) Track_UpdateHover(modifiersForEvent(event), EnginePoint(at));
}

void InternalCanvas::mouseMovedTo(const QSinglePointEvent* event) {
    mouseDragged(event);
    // mouseDragged has run engine code, so the front sketch is tested again before the cursor is
    // set.
    if (!isFrontSketch()) return;
    if (rect().contains(event->position().toPoint())) {
        OS_SetCursor(Track_GetHint());
        setPointerInSketch(true);
    }
}

void InternalCanvas::mouseUp(const QMouseEvent* event) {
    if (!isFrontSketch()) return;
    SketchCurrentGuard current(activeSketch());
    Track_MouseUp(modifiersForEvent(event), pointFromEvent(event));
    setPointerInSketch(true);
}

void InternalCanvas::mouseExited() {
    if (!isFrontSketch()) return;
    if (Sketch* sketch = activeSketch()) {
        SketchCurrentGuard current(sketch);
        // A leave event is not passed on here, so the position and modifiers come from the present
        // global state.
        const QPointF at = toSketch(QPointF(mapFromGlobal(QCursor::pos())));
        Track_UpdateHover(EngineModifiers(QGuiApplication::keyboardModifiers(), false), EnginePoint(at));
        // A construction waiting for its next click is abandoned when the
        // pointer leaves without a button held; a drag goes on.
        if (Track_GetMode(nullptr, 0) == kTrackModeToolplay && QGuiApplication::mouseButtons() == Qt::NoButton)
            Track_CancelMode(kModalToolplay);
    }
    // Set after the hover update, so that the arrow is the cursor left behind when the pointer
    // goes.
    OS_SetCursor(kArrowCursor);
    setPointerInSketch(false);
}

// A modifier key event has no pointer position, so a move at the present position is made up;
// hover feedback then changes as soon as Shift, say, goes down, without the mouse moving.
void InternalCanvas::flagsChanged() {
    if (!underMouse()) return;
    const QPointF at = QPointF(mapFromGlobal(QCursor::pos()));
    QMouseEvent move(QEvent::MouseMove, at, mapToGlobal(at), Qt::NoButton, QGuiApplication::mouseButtons(),
                     QGuiApplication::queryKeyboardModifiers());
    mouseMovedTo(&move);
}

void InternalCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return QWidget::mousePressEvent(event);
    tnqMouseDown(event, event->button() == Qt::RightButton, false);
}

// The second press of a double click comes as this event; a third press
// is a plain press again.
void InternalCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return QWidget::mouseDoubleClickEvent(event);
    tnqMouseDown(event, event->button() == Qt::RightButton, true);
}

void InternalCanvas::mouseMoveEvent(QMouseEvent* event) {
    // With a button held the drag goes on outside the view and in an inactive window, and leaves
    // the cursor and the pointer flag alone.
    if (event->buttons() != Qt::NoButton) {
        mouseDragged(event);
        return;
    }
    // Moves without a button are tracked only in the active window.
    if (window()->isActiveWindow()) mouseMovedTo(event);
}

void InternalCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return QWidget::mouseReleaseEvent(event);
    mouseUp(event);
}

void InternalCanvas::leaveEvent(QEvent* event) {
    mouseExited();
    QWidget::leaveEvent(event);
}

void InternalCanvas::wheelEvent(QWheelEvent* event) {
    if (!scroller_) return QWidget::wheelEvent(event);
    scroller_->scrollWheel(event);
    // Hover feedback follows the content that moved under the pointer.
    mouseDragged(event);
}

bool InternalCanvas::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture && scroller_) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is a relative change: 0.25 zooms by a factor of 1.25, and -0.2
            // by 0.8. The sketch point under the gesture goes along with it.
            scroller_->zoomBy(1.0 + gesture->value(), toSketch(gesture->position()));
            return true;
        }
    }
    return QWidget::event(event);
}

void InternalCanvas::keyPressEvent(QKeyEvent* event) {
    if (IsModifierKey(event->key())) {
        flagsChanged();
        return;
    }
    const uint32_t code = editKeyForKeyEvent(*event);
    // An editing key that the engine does not take falls through, and may still count as typed
    // text or go on to Qt.
    if (code != kEditKeyNone && gKeys.specialKey(code, (event->modifiers() & Qt::ShiftModifier) ? 1 : 0)) return;
    if (IsTypedText(*event)) {
        insertText(event->text(), {kTextInputNotFound, 0});
        return;
    }
    QWidget::keyPressEvent(event);
}

void InternalCanvas::keyReleaseEvent(QKeyEvent* event) {
    if (IsModifierKey(event->key())) {
        flagsChanged();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// ---- In-place text editing ------------------------------------------------------------------

QRect InternalCanvas::getCurrentMFSInsertionPointScreenCoordinates() const {
    Sketch* sketch = activeSketch();
    // The front test comes first because it also rules out a null sketch before mfsSession is
    // read.
    if (!isFrontSketch() || !sketch->mfsSession) return QRect();
    BookWindowController* window = BookWindowController::forBook(book_);
    return window ? window->getBookMfsCursorScreenRect() : QRect();
}

void InternalCanvas::cancelDeadkeyTracking() {
    // The application's input method serves the widget with focus, so resetting it without focus
    // would break off a composition in another widget.
    if (QInputMethod* inputMethod = QGuiApplication::inputMethod(); inputMethod && hasFocus()) inputMethod->reset();
    // Only the count is forgotten: characters already sent stay in the engine's text as ordinary
    // text.
    markedTextRange_ = kNoMarkedText;
}

// Starting and stopping are treated alike, so a composition count from one edit session cannot
// delete text in the next.
void InternalCanvas::startOrStopMfsSessionEdit_NSTextClientBridge(bool) { cancelDeadkeyTracking(); }

// Returns the number of UTF-16 units sent, so a character outside the basic plane counts as two.
// With 3 marked units and a new text of 2, it sends three deletes, then two characters, and
// returns 2. Callers set the marked range afterwards, since only its length is used up here.
int InternalCanvas::typeString(const QString& text) {
    // The composed text typed so far leaves the engine's text first.
    while (markedTextRange_.length >= 1 && markedTextRange_.location != kTextInputNotFound) {
        gKeys.specialKey(kEditKeyDeleteBackward, 0);
        --markedTextRange_.length;
    }
    int sent = 0;
    for (QChar unit : text) {
        gKeys.typeCharacter(static_cast<UniChar>(unit.unicode()));
        ++sent;
    }
    return sent;
}

void InternalCanvas::setMarkedText(const QString& text) {
    const int sent = typeString(text);
    // Location 0 says only that marked text exists, not where it is; the length is what the next
    // deletion uses.
    markedTextRange_ = sent > 0 ? TextInputRange{0, static_cast<uint64_t>(sent)} : kNoMarkedText;
}

void InternalCanvas::insertText(const QString& text, TextInputRange replacementRange) {
    // The replaced text is exactly the range's length of units before the
    // caret: nothing of the user's own text beyond it.
    if (replacementRange.location != kTextInputNotFound) {
        const uint64_t n = std::min(replacementRange.length, kMaxReplacementUnits);
        for (uint64_t i = 0; i < n; ++i) gKeys.specialKey(kEditKeyDeleteBackward, 0);
    }
    typeString(text);
    markedTextRange_ = kNoMarkedText;
}

void InternalCanvas::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    // An event that commits nothing but names a replacement length still has to delete that text.
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        const TextInputRange replacement =
            event->replacementLength() > 0
                ? TextInputRange{0, static_cast<uint64_t>(event->replacementLength())}
                : TextInputRange{kTextInputNotFound, 0};
        // The commit goes before the new composition, as one event can carry both. With 3 marked
        // units, commit "X" and preedit "d", the three are deleted, "X" is typed for good, then
        // "d" is typed with a marked length of 1.
        insertText(commit, replacement);
    }
    // A new composition replaces the old one; an empty one after marked
    // text cancels the composition and removes what it had typed.
    const QString preedit = event->preeditString();
    if (!preedit.isEmpty() || hasMarkedText()) setMarkedText(preedit);
    event->accept();
}

QVariant InternalCanvas::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled: return true;
        case Qt::ImCursorRectangle: {
            // The input method's candidate window opens at the text caret.
            const QRect caret = getCurrentMFSInsertionPointScreenCoordinates();
            if (caret.isNull()) return QRect();
            // The caret is kept in screen coordinates, but Qt expects this rectangle in the
            // widget's own.
            return QRect(mapFromGlobal(caret.topLeft()), caret.size());
        }
        case Qt::ImCursorPosition:
        // Position 0 agrees with the empty surrounding text below: the engine's text is not
        // offered to the input method.
        case Qt::ImAnchorPosition: return 0;
        case Qt::ImSurroundingText:
        case Qt::ImCurrentSelection: return QString();
        default: return QWidget::inputMethodQuery(query);
    }
}

void InternalCanvas::debugVisualizeRect(const INT_Rect& rect, const QColor& color) {
    // The rectangle is in sketch coordinates, and its cross shows for one paint only: drawRect
    // clears the list after drawing it.
    debugCrosses_.push_back({rect, color});
    update();
}

// ---- Drawing ----------------------------------------------------------------------------------

void InternalCanvas::drawRect(QPainter& painter, const QRect& exposed) {
    // Drawing never re-enters: an area the engine asks to redraw while it
    // draws is drawn at the next paint.
    if (OS_IsDrawingCanvas()) return;
    Sketch* sketch = activeSketch();
    if (!book_ || !sketch) {
        painter.fillRect(exposed, palette().base());
        return;
    }
    SketchCurrentGuard current(sketch);
    // Whole sketch pixels that cover the exposed area, so that no device
    // pixel at its edges goes undrawn under magnification.
    const QRectF area = toSketch(QRectF(exposed));
    // At magnification 2 and origin 0, exposed pixels 3 to 7 cover sketch 1.5 to 3.5, which widens
    // to 1 to 4. The edges are then whole, so EngineRect's rounding cannot shrink them.
    const double left = std::floor(area.left()), top = std::floor(area.top());
    const INT_Rect rect = EngineRect(QRectF(left, top, std::ceil(area.right()) - left, std::ceil(area.bottom()) - top));
    painter.save();
    // Set before the transform, in widget coordinates, so the widened sketch area does not paint
    // outside the exposed one.
    painter.setClipRect(exposed);
    // Maps a sketch point s to (s - origin) * magnification, as toWidget does. The final true
    // combines this with the painter's existing transform instead of replacing it.
    painter.setTransform(QTransform(magnification_, 0, 0, magnification_, -origin_.x() * magnification_,
                                    -origin_.y() * magnification_),
                         true);
    GCtx* gc = GCtx_NewPainterContext(&painter);
    bool drawn = false;
    {
        // The inner block ends the scope before the context is disposed of, so the context is no
        // longer in use as the current one by then.
        GCtxCurrentScope scope(gc, this);
        drawn = OS_DrawCanvasRect(&rect) != 0;
    }
    GCtx_Dispose(gc);
    for (const DebugCross& cross : debugCrosses_) {
        // The transform still applies, so the pen widens with the page: 3 units are 6 pixels at
        // magnification 2.
        painter.setPen(QPen(cross.color, kDebugCrossWidth));
        const QRectF r(cross.rect.left, cross.rect.top, cross.rect.right - cross.rect.left,
                       cross.rect.bottom - cross.rect.top);
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());
    }
    debugCrosses_.clear();
    painter.restore();
    // Filled after restore(), because the exposed area is in widget coordinates and would be
    // scaled and shifted under the sketch transform.
    if (!drawn) painter.fillRect(exposed, palette().base());
}

void InternalCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    drawRect(painter, event->rect());
}
