// Dragging a point with the arrow tool through the tracking entries: the
// engine's work for one mouse move (tracking, the drag step, recomputing
// the moved objects and growing the dirty rectangle), as the sketch view
// and the idle tick drive it.
//
// The sketch holds 10,001 objects: the dragged point, 5,000 other free
// points and 5,000 segments from the dragged point to them, so every move
// recomputes 5,000 dependents.  For comparison the same sketch is dragged
// at one of the other points, which nothing depends on.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/imageclass.h"
#include "engine/core/sketch.h"
#include "engine/interact/interact.h"
#include "engine/interact/motion.h"
#include "engine/interact/track.h"
#include "engine/objects/objects.h"
#include "engine/objects/point.h"

namespace {

constexpr int kOthers = 5000;

GObjRef NewPoint(double x, double y) {
    uint16_t status = 0;
    GObjRef obj = GObj_Construct(kConstraintFree, nullptr, 0, 0, 1, 0, &status);
    Point_SetLocation(obj, 1, nullptr, 0, x, y);
    GObj_Recompute(obj, nullptr, 1);
    return obj;
}

class DragScope {
public:
    DragScope() {
        static bool engineReady = false;
        if (!engineReady) {
            Mem_Init(nullptr);
            Objects_RegisterAll();
            engineReady = true;
        }
        Interact_ResetAll();
        sketch_ = Sketch_New(1 << 20, nullptr);
        sketch_->d.sketchRect = {0, 0, 1000, 1500};
        Sketch_SetCurrent(sketch_, &previous_);
        Sketch_ActivateFront();
        dragged_ = NewPoint(700, 500);
        for (int i = 0; i < kOthers; ++i) {
            GObjRef q = NewPoint(50 + (i % 100) * 12.0, 50 + (i / 100) * 8.0);
            others_.push_back(q);
            GObjListHandle parents = 0;
            GObjList_New(2, 2, &parents);
            GObjList_Items(parents)[0] = dragged_;
            GObjList_Items(parents)[1] = q;
            uint16_t status = 0;
            GObjRef s = GObj_Construct(kConstraintSegment, nullptr, parents, 0, 1, 0, &status);
            GObj_Recompute(s, nullptr, 1);
        }
    }
    ~DragScope() {
        Track_EndTracking();
        Sketch_SetCurrent(previous_, nullptr);
        Sketch_Dispose(sketch_);
        Interact_ResetAll();
    }
    GObjRef Dragged() const { return dragged_; }
    GObjRef Lonely() const { return others_.back(); }

private:
    Sketch* sketch_ = nullptr;
    Sketch* previous_ = nullptr;
    GObjRef dragged_ = nullptr;
    std::vector<GObjRef> others_;
};

INT_Point Pixel(double x, double y) { return INT_Point{static_cast<INT_Coord>(y), static_cast<INT_Coord>(x)}; }

// One mouse move of a drag in progress and the idle tick that steps it.
void DragMoves(benchmark::State& state, bool withDependents) {
    DragScope scope;
    GObjRef grabbed = withDependents ? scope.Dragged() : scope.Lonely();
    const PointData* p = Point_Data(grabbed);
    const double x0 = p->x;
    const double y0 = p->y;
    Track_MouseDown(0, Pixel(x0, y0));
    Track_UpdateHover(0, Pixel(x0 + 20, y0));
    Motion_Tick();
    if (!Motion_DragIsActive(nullptr)) {
        state.SkipWithError("the press did not become a drag");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        ++step;
        Track_UpdateHover(0, Pixel(x0 + 20 + (step % 40), y0 + (step % 13)));
        Motion_Tick();
        benchmark::DoNotOptimize(Sketch_GetCurrent()->dirtyRect);
    }
    Track_MouseUp(0, Pixel(x0 + 20, y0));
    state.counters["objects"] = 2 * kOthers + 1;
    state.counters["moved"] = withDependents ? kOthers + 1 : 1;
}

void BM_DragPointWith5000Dependents(benchmark::State& state) { DragMoves(state, true); }
void BM_DragPointWithoutDependents(benchmark::State& state) { DragMoves(state, false); }

// The press that starts the drag: the pick, the analysis of what moves, the
// snapshot and the undo record.
void BM_PressAndBeginDrag(benchmark::State& state) {
    DragScope scope;
    const PointData* p = Point_Data(scope.Dragged());
    const double x0 = p->x;
    const double y0 = p->y;
    for (auto _ : state) {
        Track_MouseDown(0, Pixel(x0, y0));
        Track_UpdateHover(0, Pixel(x0 + 20, y0));
        Track_MouseUp(0, Pixel(x0, y0));
    }
}

}  // namespace

BENCHMARK(BM_DragPointWith5000Dependents)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragPointWithoutDependents)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PressAndBeginDrag)->Unit(benchmark::kMicrosecond)->Iterations(200);

BENCHMARK_MAIN();
