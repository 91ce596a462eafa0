/*
 * Drives the engine's periodic work from a single-shot timer that is armed again after each tick.
 * resume and suspend keep a count that decides whether the timer exists; scheduleNext picks the
 * next point on a fixed time grid, and tick does the work in a set order. A tick that arrives
 * during another tick or an event poll is counted and dropped, but the next one is still
 * scheduled.
 */
#include "Corvantis/app/TNQIdler.h"

#include <QGuiApplication>

#include "Corvantis/documents/TNQDocument.h"
#include "engine/base/idletask.h"
#include "engine/base/job.h"
#include "engine/commands/uic.h"
#include "engine/core/sketch.h"
#include "engine/interact/track.h"
#include "platform/canvas.h"
#include "platform/os.h"

namespace {

TNQIdler* gShared = nullptr;
bool gPointerInSketch = false;

constexpr int64_t kDocumentResynchInterval = 1;
constexpr int kTicksPerSecond = 60;

}  // namespace

TNQIdler* TNQIdler::sharedInstance() {
    if (!gShared) gShared = new TNQIdler;
    return gShared;
}

void TNQIdler::setSharedInstance(TNQIdler* idler) { gShared = idler; }

TNQIdler::TNQIdler() = default;

TNQIdler::~TNQIdler() {
    if (gShared == this) gShared = nullptr;
}

void TNQIdler::setPointerInSketch(bool inSketch) { gPointerInSketch = inSketch; }

bool TNQIdler::pointerInSketch() { return gPointerInSketch; }

void TNQIdler::resume() {
    ++suspendCount_;
    if (suspendCount_ == 1 && !timer_) {
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setSingleShot(true);
        connect(timer_, &QTimer::timeout, this, [this] {
            tick();
            scheduleNext();
        });
        start_ = std::chrono::steady_clock::now();
        scheduled_ = 0;
        scheduleNext();
    }
}

bool TNQIdler::suspend() {
    --suspendCount_;
    if (suspendCount_ > 0) return false;
    delete timer_;
    timer_ = nullptr;
    suspendCount_ = 0;
    return true;
}

void TNQIdler::scheduleNext() {
    // A suspend() during the tick leaves no timer to arm.
    if (!timer_) return;
    using namespace std::chrono;
    const auto now = steady_clock::now();
    // Example: 40000 µs after the start, 40000 * 60 / 1000000 gives 2, so tick 3 is next; it is
    // due at 50000 µs, in 10 ms.
    const auto elapsed = duration_cast<microseconds>(now - start_).count();
    // The next tick on the 1/60 s grid after now; a late tick does not make
    // the ones after it hurry.
    uint64_t next = static_cast<uint64_t>(elapsed) * kTicksPerSecond / 1000000 + 1;
    // A timer that fires a little early would get the same grid point twice: at 49900 µs the
    // formula gives 3 again, so 4 is taken.
    if (next <= scheduled_) next = scheduled_ + 1;
    scheduled_ = next;
    const int64_t dueMicroseconds = static_cast<int64_t>(next * 1000000 / kTicksPerSecond) - elapsed;
    // Rounded up to whole milliseconds, so as not to aim before the grid point: 16766 µs becomes
    // 17 ms.
    timer_->start(static_cast<int>(dueMicroseconds > 0 ? (dueMicroseconds + 999) / 1000 : 0));
}

void TNQIdler::tick() {
    if (inTick_ || OS_IsPollingEvents()) {
        ++ticksRefused_;
        return;
    }
    inTick_ = true;
    ++ticksRun_;

    // 1. Menu titles and enable states depend on Shift.
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    // The engine hears of Shift only when it changes, not on each tick.
    if (shift != shiftIsDown_) {
        shiftIsDown_ = shift;
        UIC_SetShiftState(shift ? 1 : 0);
    }
    // 2. The engine's due jobs.
    Job_RunPending();
    {
        // 3.-6. Hover and the dirty rectangle of the front sketch.
        Sketch* front = Sketch_GetFront();
        SketchCurrentGuard current(front);
        if (front && gPointerInSketch && QGuiApplication::applicationState() == Qt::ApplicationActive) {
            Track_IdleHover();
            OS_SetCursor(Track_GetHint());
        }
        OS_FlushSketchInvalRect(0);
    }
    // 7. Every tick brings each open document's edited state in line.
    if (++ticksTilNextDocumentResynch_ >= kDocumentResynchInterval) {
        ticksTilNextDocumentResynch_ = 0;
        TNQDocument::syncAllOpenDocsDirtyStatusToTheirBooks();
    }
    // 8. The head idle task.
    IdleTask_RunHead();
    if (observer_) observer_(observerRefcon_);
    // Cleared last, so that nested event loops opened by the steps above, the observer included,
    // are still refused.
    inTick_ = false;
}
