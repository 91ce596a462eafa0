// Events, keys and cursors: what the engine polls during long work, the
// modifier state, and the mouse cursor of an engine cursor id.
//
// Qt cannot take events off the queue by kind without dispatching them, so
// a poll runs a nested event loop for 1/60 s with an application-wide
// filter that takes (swallows) the presses it looks for.  The filter of the
// arrow keys' state sees every key of our own windows: there is no system
// key state to read here.
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include "engine/base/constants.h"
#include "platform/os.h"

namespace {

constexpr int kPollMilliseconds = 1000 / 60;
// A poll that keeps finding events ends after this many rounds (a second).
constexpr int kMaxPollRounds = 60;

int gPollDepth = 0;

struct PollDepthGuard {
    PollDepthGuard() { ++gPollDepth; }
    ~PollDepthGuard() { --gPollDepth; }
};

// ---- The arrow keys' state ------------------------------------------------------

struct ArrowState {
    bool up = false, down = false, left = false, right = false;
};
ArrowState gArrows;
bool gCursorHiddenForRepeat = false;

void ShowCursorAgain() {
    if (!gCursorHiddenForRepeat) return;
    gCursorHiddenForRepeat = false;
    QGuiApplication::restoreOverrideCursor();
}

class InputTracker : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* key = static_cast<QKeyEvent*>(event);
                if (!key->isAutoRepeat()) Note(key->key(), event->type() == QEvent::KeyPress);
                break;
            }
            case QEvent::MouseMove: ShowCursorAgain(); break;
            case QEvent::ApplicationStateChange:
                // Keys released while another application has the keyboard
                // are never seen: forget them.
                gArrows = ArrowState();
                break;
            default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void Note(int key, bool down) {
        switch (key) {
            case Qt::Key_Up: gArrows.up = down; break;
            case Qt::Key_Down: gArrows.down = down; break;
            case Qt::Key_Left: gArrows.left = down; break;
            case Qt::Key_Right: gArrows.right = down; break;
            default: break;
        }
    }
};

QPointer<InputTracker> gTracker;

// ---- Polls ----------------------------------------------------------------------

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseMove: return true;
        default: return false;
    }
}

// While it is installed: takes the events of the kinds it is asked for
// (they are consumed), and holds back every other input event, which goes
// back to its receiver, in order, once the poll is over.  So no input
// reaches a window while the engine's long work polls from inside it.
class EventTaker : public QObject {
public:
    EventTaker(bool keys, bool keyReleases, bool mousePresses)
        : keys_(keys), keyReleases_(keyReleases), mousePresses_(mousePresses) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EventTaker() override {
        QCoreApplication::instance()->removeEventFilter(this);
        for (Held& held : held_) {
            if (held.receiver) QCoreApplication::postEvent(held.receiver, held.event);
            else delete held.event;
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (!IsUserInput(type)) return false;
        const bool key = type == QEvent::KeyPress || type == QEvent::ShortcutOverride;
        if ((keys_ && key) || (keyReleases_ && type == QEvent::KeyRelease)) {
            // The first delivery of a key press counts; its shortcut
            // override goes with it.
            if (type == QEvent::KeyPress) {
                ++taken;
                if (onKey) onKey(watched, static_cast<QKeyEvent*>(event));
            }
            return true;
        }
        if (mousePresses_ && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
            ++taken;
            ++mousePresses;
            return true;
        }
        // A shortcut override is made again when its key press is delivered.
        if (type != QEvent::ShortcutOverride) hold(watched, event);
        return true;
    }

    // Gives the event back to its receiver once the poll is over.
    void hold(QObject* receiver, QEvent* event) { held_.push_back({QPointer<QObject>(receiver), event->clone()}); }

    int taken = 0;
    int mousePresses = 0;
    std::function<void(QObject*, QKeyEvent*)> onKey;

private:
    struct Held {
        QPointer<QObject> receiver;
        QEvent* event;
    };
    bool keys_, keyReleases_, mousePresses_;
    std::vector<Held> held_;
};

// Runs the event loop for one poll interval (or until quit).
void RunFor(int milliseconds, QEventLoop* loop) {
    QTimer::singleShot(milliseconds, loop, &QEventLoop::quit);
    loop->exec();
}

OSAbortSource gAbortSource = nullptr;
void* gAbortRefcon = nullptr;

Bool PollForAbort(uint32_t mask) {
    if (!QCoreApplication::instance()) return 0;
    PollDepthGuard depth;
    const bool anyKey = mask & 1, mouse = mask & 2, escape = mask & 4;
    EventTaker taker(anyKey || escape, false, mouse);
    bool aborted = false;
    taker.onKey = [&](QObject*, QKeyEvent* key) {
        if (anyKey || key->key() == Qt::Key_Escape) aborted = true;
    };
    QEventLoop loop;
    for (int round = 0; round < kMaxPollRounds; ++round) {
        const int before = taker.taken;
        RunFor(kPollMilliseconds, &loop);
        if (mouse && taker.mousePresses) aborted = true;
        if (taker.taken == before) break;
    }
    return aborted ? 1 : 0;
}

}  // namespace

void OS_StartInputTracking() {
    if (gTracker || !QCoreApplication::instance()) return;
    gTracker = new InputTracker;
    gTracker->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gTracker);
}

Bool OS_UserAborted(uint32_t mask) {
    return gAbortSource ? gAbortSource(mask, gAbortRefcon) : PollForAbort(mask);
}

void OS_SetUserAbortedSource(OSAbortSource source, void* refcon) {
    gAbortSource = source;
    gAbortRefcon = refcon;
}

Bool OS_IsPollingEvents() { return gPollDepth > 0 ? 1 : 0; }

Bool OS_ShiftKeyDown() { return (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) ? 1 : 0; }

Bool OS_CommandKeyDown() { return (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) ? 1 : 0; }

Bool OS_ArrowKeyIsDown(int macKeyCode) {
    switch (macKeyCode) {
        case 126: return gArrows.up;
        case 125: return gArrows.down;
        case 123: return gArrows.left;
        case 124: return gArrows.right;
        default: return 0;
    }
}

void OS_WaitTicks(uint64_t n) {
    if (!QCoreApplication::instance()) return;
    PollDepthGuard depth;
    EventTaker taker(true, false, false);
    QEventLoop loop;
    taker.onKey = [&](QObject* receiver, QKeyEvent* key) {
        // Leave the key queued: it goes back to the object it was for.
        taker.hold(receiver, key);
        loop.quit();
    };
    const uint64_t milliseconds = n * 1000 / 60;
    RunFor(static_cast<int>(milliseconds > 60000 ? 60000 : milliseconds), &loop);
    if (n == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 0);
}

Bool OS_PollArrowKeys(INT_Point* stepOut) {
    if (!gCursorHiddenForRepeat && QGuiApplication::instance()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        gCursorHiddenForRepeat = true;
    }
    OS_WaitTicks(0);
    stepOut->y = static_cast<INT_Coord>((gArrows.down ? 1 : 0) - (gArrows.up ? 1 : 0));
    stepOut->x = static_cast<INT_Coord>((gArrows.right ? 1 : 0) - (gArrows.left ? 1 : 0));
    if (gArrows.up || gArrows.down || gArrows.left || gArrows.right) return 1;
    // Drop the repeats queued during the move so that they do not replay.
    if (QCoreApplication::instance()) {
        PollDepthGuard depth;
        EventTaker taker(true, true, false);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 0);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 0);
    }
    ShowCursorAgain();
    return 0;
}

// ---- Cursors --------------------------------------------------------------------

namespace {

struct CursorRow {
    int shape;          // a Qt::CursorShape, or -1 for an image cursor
    int8_t imageSlot;   // the image cursor's slot, -1 for a system cursor
};

struct ImageCursor {
    const char* name;
    int hotX, hotY;
};

// The images, in slot order; the contextual-menu cursor has no system
// cursor here, so it is an image too.
constexpr ImageCursor kImages[] = {
    {"kHitCursor_ResourceID_7_1", 1, 7},
    {"kLocusDomainCursor_ResourceID_8_7", 7, 8},
    {"kSketchContextMenuCursor_ResourceID_1_1", 1, 1},
    {"kImpossibleHitCursor_ResourceID_1_1", 1, 1},
    {"kNoTextCursor_ResourceID_0_10", 10, 0},
    {"kTextObjectCursor_ResourceID_0_10", 10, 0},
    {"kDragTextCursor_ResourceID_0_10", 10, 0},
    {"kObjectInfoCursor_ResourceID_15_0", 0, 15},
    {"kInkPenCursor_ResourceID_14_0", 0, 14},
    {"kInkEraser_ResourceID_8_8", 8, 8},
    {"kMarkingPenCursor_ResourceID_0_0", 0, 0},
    {"kHorizontalDragArrowsCursor_ResourceID_8_8", 8, 8},
    {"kVerticalDragArrowsCursor_ResourceID_8_7", 7, 8},
    {"kContextualMenuCursor", 1, 1},
};
constexpr int kImageCount = sizeof kImages / sizeof kImages[0];

constexpr CursorRow System(Qt::CursorShape shape) { return {shape, -1}; }
constexpr CursorRow Image(int slot) { return {-1, static_cast<int8_t>(slot)}; }

// Row n is cursor id n.
constexpr CursorRow kCursors[] = {
    System(Qt::ArrowCursor),         // 0
    Image(0),                        // 1 hit
    Image(1),                        // 2 locus domain
    System(Qt::PointingHandCursor),  // 3
    Image(2),                        // 4 sketch context menu
    Image(13),                       // 5 contextual menu
    Image(0),                        // 6
    Image(0),                        // 7
    Image(3),                        // 8 impossible hit
    Image(4),                        // 9 no text
    Image(5),                        // 10 text object
    Image(6),                        // 11 drag text
    System(Qt::IBeamCursor),         // 12
    System(Qt::IBeamCursor),         // 13
    System(Qt::OpenHandCursor),      // 14
    System(Qt::ClosedHandCursor),    // 15
    System(Qt::PointingHandCursor),  // 16
    Image(1),                        // 17
    System(Qt::ArrowCursor),         // 18
    Image(7),                        // 19 object info
    System(Qt::ArrowCursor),         // 20
    System(Qt::PointingHandCursor),  // 21
    Image(13),                       // 22 contextual menu
    Image(8),                        // 23 ink pen
    Image(8),                        // 24
    Image(9),                        // 25 ink eraser
    Image(10),                       // 26 marking pen
    Image(10),                       // 27
    Image(10),                       // 28
    Image(10),                       // 29
    Image(10),                       // 30
    System(Qt::PointingHandCursor),  // 31
    Image(0),                        // 32
    Image(0),                        // 33
    System(Qt::DragCopyCursor),      // 34
    Image(11),                       // 35 horizontal drag arrows
    Image(12),                       // 36 vertical drag arrows
};
constexpr int32_t kCursorCount = sizeof kCursors / sizeof kCursors[0];
static_assert(kCursorCount == 37);

std::array<std::optional<QCursor>, kImageCount> gImageCursors;
std::array<std::optional<QCursor>, kCursorCount> gSystemCursors;

}  // namespace

const char* OS_CursorImageName(int32_t cursorId, int* hotX, int* hotY) {
    if (cursorId < 0 || cursorId >= kCursorCount || kCursors[cursorId].imageSlot < 0) return "";
    const ImageCursor& image = kImages[kCursors[cursorId].imageSlot];
    if (hotX) *hotX = image.hotX;
    if (hotY) *hotY = image.hotY;
    return image.name;
}

const void* OS_CursorFor(int32_t cursorId) {
    if (cursorId < 0 || cursorId >= kCursorCount) return nullptr;
    const CursorRow& row = kCursors[cursorId];
    if (row.imageSlot < 0) {
        std::optional<QCursor>& cursor = gSystemCursors[cursorId];
        if (!cursor) cursor.emplace(static_cast<Qt::CursorShape>(row.shape));
        return &*cursor;
    }
    std::optional<QCursor>& cursor = gImageCursors[row.imageSlot];
    if (!cursor) {
        const ImageCursor& image = kImages[row.imageSlot];
        QPixmap pixmap(QStringLiteral(":/cursors/%1.png").arg(QLatin1String(image.name)));
        if (pixmap.isNull()) return nullptr;
        cursor.emplace(pixmap, image.hotX, image.hotY);
    }
    return &*cursor;
}

// ---- Sound ------------------------------------------------------------------------

void OS_Sound_PlayClick() {}
