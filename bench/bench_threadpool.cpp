// The worker pool: parallel speed-up of CPU-bound batches and the cost of
// dispatching a batch at all.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>

#include "engine/base/threadpool.h"
#include "platform/os.h"

namespace {

using Clock = std::chrono::steady_clock;

// Total work of a CPU batch: this many tasks of about 1 ms, split into
// contiguous runs, one run per lane.
constexpr int32_t kTasks = 60;

// One lane's share of the batch. The first three fields are filled in before the batch runs; the
// lane writes only its own result, so lanes need no locking.
struct CpuItem {
    int32_t firstTask;
    int32_t taskCount;
    uint64_t stepsPerTask;
    double result;
};

// Each step needs the x of the step before, so the loop cannot be split or skipped. The factor
// just below 1 keeps x bounded: it levels off near 707.
double Busy(uint64_t steps, double seed) {
    double x = seed;
    for (uint64_t i = 0; i < steps; ++i) x = std::sqrt(x * x + 1.0) * 0.999999;
    return x;
}

// Steps of Busy that take about one millisecond on this machine.
uint64_t StepsPerMillisecond() {
    // Measured once per process, so runs with different lane counts do the same work and their
    // times can be compared.
    static const uint64_t steps = [] {
        uint64_t n = 1 << 16;
        for (;;) {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(Busy(n, 1.5));
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // Doubling until a run passes 20 ms keeps timer error small. If 4,194,304 steps take
            // 25 ms, the answer is 167,772.
            if (ms > 20.0) return static_cast<uint64_t>(static_cast<double>(n) / ms);
            n *= 2;
        }
    }();
    return steps;
}

void CpuLane(void* item) {
    auto* lane = static_cast<CpuItem*>(item);
    double sum = 0;
    for (int32_t t = 0; t < lane->taskCount; ++t) sum += Busy(lane->stepsPerTask, 1.0 + lane->firstTask + t);
    lane->result = sum;
}

void EmptyLane(void* item) { *static_cast<int32_t*>(item) += 1; }

double gOneLaneMillis = 0;  // measured by the 1-lane run, which comes first

void BM_CpuBatch(benchmark::State& state) {
    const int32_t asked = static_cast<int32_t>(state.range(0));
    const uint64_t steps = StepsPerMillisecond();
    int32_t granted = 0;
    double totalMillis = 0;
    int64_t batches = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        ThreadPoolBatch batch;
        // The split and the counters below use the granted count, which may differ from the one
        // asked for.
        granted = ThreadPool_BeginBatch(asked, sizeof(CpuItem), &batch);
        auto* items = reinterpret_cast<CpuItem*>(batch.items);
        for (int32_t lane = 0; lane < granted; ++lane) {
            // Each lane's end is the next lane's first, so no task is lost or done twice even when
            // the division is uneven. With 7 lanes, lane 0 takes tasks 0 to 7 and lane 1 takes 8
            // to 16.
            const int32_t first = kTasks * lane / granted;
            const int32_t end = kTasks * (lane + 1) / granted;
            items[lane] = CpuItem{first, end - first, steps, 0};
        }
        ThreadPool_RunBatch(&batch, &CpuLane);
        benchmark::DoNotOptimize(items[0].result);
        ThreadPool_EndBatch(&batch);
        totalMillis += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        ++batches;
    }
    const double millis = totalMillis / static_cast<double>(batches);
    if (asked == 1) gOneLaneMillis = millis;
    state.counters["lanes"] = granted;
    // With 60 ms on one lane and 16 ms on four, speedup is 3.75 and per_lane about 0.94. Without a
    // 1-lane run, for instance when a filter skips it, both report 0.
    state.counters["speedup"] = gOneLaneMillis > 0 ? gOneLaneMillis / millis : 0;
    state.counters["per_lane"] = gOneLaneMillis > 0 ? gOneLaneMillis / millis / granted : 0;
}

void BM_EmptyBatch(benchmark::State& state) {
    const int32_t asked = static_cast<int32_t>(state.range(0));
    int32_t granted = 0;
    for (auto _ : state) {
        ThreadPoolBatch batch;
        granted = ThreadPool_BeginBatch(asked, sizeof(int32_t), &batch);
        ThreadPool_RunBatch(&batch, &EmptyLane);
        ThreadPool_EndBatch(&batch);
    }
    state.counters["lanes"] = granted;
}

void LaneCounts(benchmark::internal::Benchmark* b) {
    for (int lanes : {1, 2, 4}) b->Arg(lanes);
    // Only above 4, so that no lane count is registered twice.
    if (OS_ProcessorCount() > 4) b->Arg(OS_ProcessorCount());
}

// Wall-clock time, because the calling thread's CPU time would leave out work done on other
// threads.
BENCHMARK(BM_CpuBatch)->Apply(LaneCounts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyBatch)->Apply(LaneCounts)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    OS_RegisterBaseProcs();  // the pool's processor count
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ThreadPool_Shutdown();
    return 0;
}
