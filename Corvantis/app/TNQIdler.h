// The idle timer: everything the engine does between user events runs on
// its tick, 60 times a second (jobs, hover, dirty-rectangle flushes, the
// documents' edited state, the head idle task).
//
// suspendCount counts outstanding resumptions: the timer runs while it is 1
// or more and never goes below 0, so an extra suspension is forgotten and
// an extra resumption keeps the timer through the next suspension.
//
// A tick never runs inside another tick (an alert or menu opened from a
// tick runs a nested event loop in which the timer fires again), nor while
// the engine polls the event queue during long work (OS_UserAborted and
// its kin run nested loops from inside engine code).
#pragma once

#include <chrono>
#include <cstdint>

#include <QObject>
#include <QTimer>

class TNQIdler : public QObject {
    Q_OBJECT

public:
    static TNQIdler* sharedInstance();
    // Replaces the shared instance (null: the next sharedInstance makes one).
    static void setSharedInstance(TNQIdler* idler);

    TNQIdler();
    ~TNQIdler() override;

    // suspendCount + 1; the timer starts on the change from 0 to 1.
    void resume();
    // suspendCount - 1; true (and the timer stopped, the count 0) when the
    // count reached 0 or below, false while it is still above 0.
    bool suspend();
    // One idle tick; nothing when a tick or an event poll is running.
    void tick();

    bool isRunning() const { return timer_ != nullptr; }
    int64_t suspendCount() const { return suspendCount_; }
    uint64_t ticksRun() const { return ticksRun_; }
    uint64_t ticksRefused() const { return ticksRefused_; }

    // The sketch view reports whether the pointer is over the front sketch.
    static void setPointerInSketch(bool inSketch);
    static bool pointerInSketch();

    // Tests: runs inside each tick, between the idle task and the end.
    void setTickObserver(void (*observer)(void* refcon), void* refcon) {
        observer_ = observer;
        observerRefcon_ = refcon;
    }

private:
    void scheduleNext();

    QTimer* timer_ = nullptr;
    int64_t suspendCount_ = 0;
    // The edited states are synchronised every tick: the counter reaches
    // its interval of 1 each time; the tick count is kept and not read.
    int64_t ticksTilNextDocumentResynch_ = 0;
    int16_t documentResynchTickCount_ = 0;
    bool shiftIsDown_ = false;

    bool inTick_ = false;
    uint64_t ticksRun_ = 0;
    uint64_t ticksRefused_ = 0;
    // The ticks keep to 1/60 s on average: each is timed from the start.
    std::chrono::steady_clock::time_point start_;
    uint64_t scheduled_ = 0;
    void (*observer_)(void*) = nullptr;
    void* observerRefcon_ = nullptr;
};
