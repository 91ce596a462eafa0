// Building sketches object by object, as a command builds them: each new
// object constructed (GObj_Construct: the search for an equal object, the
// label set-up, the link), computed, and a new point's label shown when
// the sketch labels new points.  Two shapes of n objects:
//
//   chain  every object depends on the one made before it
//   fan    every object depends on the one made first
//
// and two families:
//
//   geometry      chain: points A, B, segment AB, its midpoint M1, segment
//                 B M1, its midpoint M2, segment M1 M2, ...; fan: a point
//                 A, then a free point, the segment from A to it and its
//                 midpoint, over and over.  "labelled" shows every point's
//                 label.
//   calculations  a distance measurement, then calculations made from the
//                 tokens "value + 1": of the calculation before (chain) or
//                 of the measurement (fan).  Shown, so each is placed as a
//                 new text.
//
// DragCalculationChain moves the point under a chain of 10,000
// calculations and recomputes everything downstream of it, the work of one
// drag frame, with the calculations shown or hidden.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "engine/base/mem.h"
#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/commands/prefs.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/objects.h"
#include "engine/objects/point.h"
#include "platform/mfsos.h"
#include "tests/support/list_support.h"

namespace {

enum Shape { kChain = 0, kFan = 1 };
enum Family { kGeometry = 0, kLabelledGeometry = 1, kCalculations = 2 };

void Start() {
    static bool ready = false;
    if (ready) return;
    Prefs_InitAppPrefs(&Prefs_App(), 1);
    Objects_RegisterAll();
    MFS_RegisterAllNodeKinds();
    MFS_OS_InstallServices();
    MFS_OS_SetPointSizeProc(&MFS_Style_GetPointSize);
    MFSTemplate_Register();
    Label_Register();
    Desc_Register();
    ready = true;
}

// An empty sketch of a window's size, current while the page lives.
class Page {
public:
    explicit Page(Bool labelNewPoints) {
        sketch_ = Sketch_New(1u << 20, nullptr);
        Sketch_SetCurrent(sketch_, &previous_);
        sketch_->d.sketchRect = {0, 0, 1080, 1920};
        sketch_->d.pref.text.autoLabelNewPoints = labelNewPoints;
    }
    ~Page() {
        Sketch_SetCurrent(previous_, nullptr);
        Sketch_Dispose(sketch_);
    }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

private:
    Sketch* sketch_ = nullptr;
    Sketch* previous_ = nullptr;
};

// One construction as CreatePlanned makes it; the constructor takes the
// parent list over.
GObjRef Make(uint32_t relation, void* data, std::initializer_list<GObjRef> parents) {
    uint16_t status = 0;
    GObjRef obj = GObj_Construct(relation, data, testing_support::List(parents), 0, 1, 0, &status);
    if (obj && !ConstructStatus_IsReuse(status)) {
        GObj_Recompute(obj, nullptr, 1);
        Label_AutoLabelNewPoint(obj);
    }
    return obj;
}

GObjRef MakePoint(double x, double y) {
    GObjRef obj = Make(kConstraintFree, nullptr, {});
    if (!obj) return nullptr;
    Point_SetLocation(obj, 1, nullptr, 0, x, y);
    GObj_Recompute(obj, nullptr, 1);
    return obj;
}

GObjRef MakeCalculation(GObjRef parent) {
    static const uint16_t kPlusOne[] = {kCalcValueGroup | 0, kCalcTokenPlus, 1};
    CalcCreationData data;
    if (!Calc_MakeCreationData(&data, UniMeasure_ExprType, kPlusOne, 3)) return nullptr;
    return Make(kConstraintCalculation, &data, {parent});
}

// Builds n objects; false when a construction fails.  *driver is the free
// point the objects depend on.
bool Build(Shape shape, Family family, int64_t n, GObjRef* driver) {
    GObjRef a = MakePoint(100, 100);
    *driver = a;
    int64_t made = 1;
    if (family == kCalculations) {
        GObjRef last = Make(kConstraintMeasurementDistance, nullptr, {a, MakePoint(400, 300)});
        GObjRef root = last;
        for (made += 2; last && made < n; ++made) last = MakeCalculation(shape == kChain ? last : root);
        return last != nullptr;
    }
    // The chain's segments join each midpoint to the point before it; the
    // fan's join A to a new free point each time.
    GObjRef from = a;
    GObjRef last = a;
    for (int64_t i = 0; last && made < n; ++i) {
        GObjRef end = last;
        if (shape == kFan || i == 0) {
            end = MakePoint(static_cast<double>(200 + i % 700), static_cast<double>(150 + (i * 7) % 800));
            ++made;
        }
        if (!end) return false;
        GObjRef segment = Make(kConstraintSegment, nullptr, {from, end});
        last = segment ? Make(kConstraintMidpoint, nullptr, {segment}) : nullptr;
        made += 2;
        if (shape == kChain) from = end;
    }
    return last != nullptr;
}

void BM_Build(benchmark::State& state) {
    Start();
    const auto shape = static_cast<Shape>(state.range(0));
    const auto family = static_cast<Family>(state.range(1));
    const int64_t n = state.range(2);
    for (auto _ : state) {
        std::optional<Page> page(std::in_place, family == kLabelledGeometry);
        GObjRef driver = nullptr;
        if (!Build(shape, family, n, &driver)) state.SkipWithError("the objects cannot be built");
        // Closing the page is not part of building it.
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BuildCases(benchmark::internal::Benchmark* b) {
    for (int shape : {kChain, kFan})
        for (int family : {kGeometry, kLabelledGeometry, kCalculations})
            for (int64_t n : {1000, 10000}) b->Args({shape, family, n});
    b->ArgNames({"shape", "family", "n"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Build)->Apply(BuildCases);

// "hidden": the calculations are hidden once built, so that the drag
// computes their values only; shown, each also refills and lays out its
// text.
void BM_DragCalculationChain(benchmark::State& state) {
    Start();
    Page page(0);
    GObjRef driver = nullptr;
    if (!Build(kChain, kCalculations, state.range(0), &driver)) {
        state.SkipWithError("the chain cannot be built");
        return;
    }
    if (state.range(1))
        for (GObjRef obj = Sketch_GetCurrent()->firstGObj; obj; obj = obj->nextGObj)
            if (obj->d.kind == kKindCalculation) GObj_SetHiddenState(obj, 1, 0);
    double x = 100;
    for (auto _ : state) {
        x += 0.5;
        Point_SetLocation(driver, 1, nullptr, 0, x, 100);
        Depend_UpdateDescendants(driver);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DragCalculationChain)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->ArgNames({"n", "hidden"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    Mem_Init(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
