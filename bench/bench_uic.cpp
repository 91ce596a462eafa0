// Command state: refreshing every command entry for a large selection, the
// work a menu opening or a key equivalent does after a selection change.
//
// A sketch of 10,000 objects (free points, and segments between them) with
// 1,000 selected; one entry per command.  FullRefresh marks every group
// dirty and refreshes them all, which analyses the selection for the
// selection groups and runs every update procedure; Analyse is the
// selection analysis alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/objects/objects.h"
#include "engine/objects/point.h"

namespace {

class CommandScope {
public:
    CommandScope(int64_t objects, int64_t selected) {
        static bool engineReady = false;
        if (!engineReady) {
            Mem_Init(nullptr);
            Objects_RegisterAll();
            engineReady = true;
        }
        sketch_ = Sketch_New(static_cast<uint32_t>(objects * 4), nullptr);
        Sketch_SetCurrent(sketch_, &previous_);
        Sketch_ActivateFront();
        // Groups of two points and the segment between them.
        std::vector<GObjRef> made;
        auto point = [&](double x, double y) {
            uint16_t status = 0;
            GObjRef obj = GObj_Construct(kConstraintFree, nullptr, 0, 0, 1, 0, &status);
            Point_SetLocation(obj, 1, nullptr, 0, x, y);
            GObj_Recompute(obj, nullptr, 1);
            made.push_back(obj);
            return obj;
        };
        for (int64_t i = 0; static_cast<int64_t>(made.size()) < objects; ++i) {
            const double x = static_cast<double>(i % 100) * 10, y = static_cast<double>(i / 100) * 10;
            GObjRef a = point(x, y);
            if (static_cast<int64_t>(made.size()) + 2 > objects) continue;
            GObjRef b = point(x + 5, y + 3);
            GObjListHandle parents = 0;
            GObjList_Append(&parents, a);
            GObjList_Append(&parents, b);
            uint16_t status = 0;
            GObjRef segment = GObj_Construct(kConstraintSegment, nullptr, parents, 0, 1, 0, &status);
            GObj_Recompute(segment, nullptr, 1);
            made.push_back(segment);
        }
        // Every tenth object: points and segments mixed.
        for (int64_t i = 0; i < selected && i * 10 < static_cast<int64_t>(made.size()); ++i)
            Sel_SelectObject(made[static_cast<size_t>(i * 10)]);
        UIC_ReserveEntries(kUICCommandCount);
        for (uint32_t c = 0; c < kUICCommandCount; ++c) UIC_RegisterEntry(c + 1, c);
        UIC_FlushPendingUpdates();
    }
    ~CommandScope() {
        UIC_DisposeEntries();
        UIC_ClearDirtyGroups();
        Sketch_Dispose(sketch_);
        Sketch_SetCurrent(previous_ == sketch_ ? nullptr : previous_, nullptr);
    }

private:
    Sketch* sketch_ = nullptr;
    Sketch* previous_ = nullptr;
};

void FullRefresh(benchmark::State& state) {
    CommandScope scope(state.range(0), state.range(1));
    for (auto _ : state) {
        UIC_InvalidateGroups(0x1FFFF);
        UIC_FlushPendingUpdates();
    }
    state.counters["selected"] = static_cast<double>(Sel_Count());
    uint32_t objects = 0;
    for (GObjRef obj = Sketch_GetCurrent()->firstGObj; obj; obj = obj->nextGObj) ++objects;
    state.counters["objects"] = objects;
}
BENCHMARK(FullRefresh)->Args({10000, 1000})->Args({10000, 10})->Unit(benchmark::kMicrosecond);

void Analyse(benchmark::State& state) {
    CommandScope scope(state.range(0), state.range(1));
    for (auto _ : state) UIC_AnalyseSelection();
}
BENCHMARK(Analyse)->Args({10000, 1000})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
