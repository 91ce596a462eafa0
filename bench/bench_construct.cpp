// Building sketches object by object, as a command builds them: each new
// object constructed (GObj_Construct: the search for an equal object, the
// label set-up, the link), computed, and a new point's label shown when
// the sketch labels new points.  Two shapes of n objects:
//
//   chain  every object depends on the one made before it
//   fan    every object depends on the one made first
//
// and these families:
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
//   free points   n free points (the shape makes no difference).
//
// DragCalculationChain moves the point under a chain of 10,000
// calculations and recomputes everything downstream of it, the work of one
// drag frame, with the calculations shown or hidden.  BuildAsOneStep makes
// a build one command's step; LabelCommand labels
// every object of a built sketch; UndoBuild undoes and redoes a build made
// as one step.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "bench/bench_main.h"
#include "engine/base/mem.h"
#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/commands/prefs.h"
#include "engine/core/construct.h"
#include "engine/commands/dlg.h"
#include "engine/core/depend.h"
#include "engine/core/gobj.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/objects.h"
#include "engine/objects/point.h"
#include "platform/mfsos.h"
#include "platform/responder.h"
#include "tests/support/list_support.h"

namespace {

enum Shape { kChain = 0, kFan = 1 };
enum Family { kGeometry = 0, kLabelledGeometry = 1, kCalculations = 2, kFreePoints = 3 };

void Start() {
    static bool ready = false;
    if (ready) return;
    Prefs_InitAppPrefs(&Prefs_App(), 1);
    Bench_RegisterKindsAndText();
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
// parent list over.  With a creation list the object joins it, which
// computes it and labels a new point, as the commands' steps do.
GObjRef Make(uint32_t relation, void* data, std::initializer_list<GObjRef> parents, GObjListHandle* created) {
    uint16_t status = 0;
    GObjRef obj = GObj_Construct(relation, data, testing_support::List(parents), 0, 1, 0, &status);
    if (created) return Construct_AddCreated(created, &obj, status) ? obj : nullptr;
    if (obj && !ConstructStatus_IsReuse(status)) {
        GObj_Recompute(obj, nullptr, 1);
        Label_AutoLabelNewPoint(obj);
    }
    return obj;
}

GObjRef MakePoint(double x, double y, GObjListHandle* created) {
    GObjRef obj = Make(kConstraintFree, nullptr, {}, created);
    if (!obj) return nullptr;
    Point_SetLocation(obj, 1, nullptr, 0, x, y);
    GObj_Recompute(obj, nullptr, 1);
    return obj;
}

GObjRef MakeCalculation(GObjRef parent, GObjListHandle* created) {
    static const uint16_t kPlusOne[] = {kCalcValueGroup | 0, kCalcTokenPlus, 1};
    CalcCreationData data;
    if (!Calc_MakeCreationData(&data, UniMeasure_ExprType, kPlusOne, 3)) return nullptr;
    return Make(kConstraintCalculation, &data, {parent}, created);
}

// Makes the objects of a shape and family one at a time, in the order the
// family's description gives.
class Builder {
public:
    Builder(Shape shape, Family family, GObjListHandle* created) : shape_(shape), family_(family), created_(created) {}

    // The next object; null when its construction fails.
    GObjRef Next() {
        if (!first_) return first_ = from_ = last_ = MakePoint(100, 100, created_);
        if (family_ == kFreePoints) return last_ = MakePoint(Column(), Row(), created_);
        if (family_ == kCalculations) {
            if (!second_) return second_ = MakePoint(400, 300, created_);
            if (!root_) return root_ = last_ = Make(kConstraintMeasurementDistance, nullptr, {first_, second_}, created_);
            return last_ = MakeCalculation(shape_ == kChain ? last_ : root_, created_);
        }
        // The chain's segments join each midpoint to the point before it;
        // the fan's join A to a new free point each time.
        if (!end_) {
            if (shape_ == kFan || step_ == 0) return end_ = MakePoint(Column(), Row(), created_);
            end_ = last_;
        }
        if (!segment_) return segment_ = Make(kConstraintSegment, nullptr, {from_, end_}, created_);
        last_ = Make(kConstraintMidpoint, nullptr, {segment_}, created_);
        if (shape_ == kChain) from_ = end_;
        end_ = segment_ = nullptr;
        ++step_;
        return last_;
    }

    // The free point the objects depend on.
    GObjRef Driver() const { return first_; }

private:
    double Column() const { return static_cast<double>(200 + step_ % 700); }
    double Row() const { return static_cast<double>(150 + (step_ * 7) % 800); }

    Shape shape_;
    Family family_;
    GObjListHandle* created_;
    GObjRef first_ = nullptr;
    GObjRef second_ = nullptr;
    GObjRef root_ = nullptr;
    GObjRef from_ = nullptr;
    GObjRef end_ = nullptr;
    GObjRef segment_ = nullptr;
    GObjRef last_ = nullptr;
    int64_t step_ = 0;
};

// Builds n objects; false when a construction fails.  *driver is the free
// point the objects depend on.  With a creation list the objects join it.
bool Build(Shape shape, Family family, int64_t n, GObjRef* driver, GObjListHandle* created = nullptr) {
    Builder builder(shape, family, created);
    for (int64_t made = 0; made < n; ++made)
        if (!builder.Next()) return false;
    *driver = builder.Driver();
    return true;
}

// The build as one command's step: each object joins the creation list,
// committed at the end as one undo record.
bool BuildAsOneStep(Shape shape, Family family, int64_t n) {
    GObjListHandle created = Construct_NewCreatedList();
    GObjRef driver = nullptr;
    return Build(shape, family, n, &driver, &created) && Construct_CommitCreated(&created);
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
    for (int64_t n : {1000, 10000}) b->Args({kChain, kFreePoints, n});
    b->ArgNames({"shape", "family", "n"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Build)->Apply(BuildCases);

// The same builds made as one command's step (the commit also thins
// paths that coincide with new ones).
void BM_BuildAsOneStep(benchmark::State& state) {
    Start();
    const auto shape = static_cast<Shape>(state.range(0));
    const auto family = static_cast<Family>(state.range(1));
    const int64_t n = state.range(2);
    for (auto _ : state) {
        std::optional<Page> page(std::in_place, family == kLabelledGeometry);
        if (!BuildAsOneStep(shape, family, n)) state.SkipWithError("the objects cannot be built");
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BuildAsOneStep)
    ->Args({kChain, kGeometry, 10000})
    ->Args({kFan, kGeometry, 10000})
    ->Args({kChain, kCalculations, 10000})
    ->ArgNames({"shape", "family", "n"})
    ->Unit(benchmark::kMillisecond);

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


// The Label command on every object of a built sketch, the dialog answered
// with a first label ("P1" and "Q1" by turns, so that every label changes)
// and every label shown: each object is renamed and whatever depends on
// its name is derived again.
void BM_LabelCommand(benchmark::State& state) {
    Start();
    const auto shape = static_cast<Shape>(state.range(0));
    const auto family = static_cast<Family>(state.range(1));
    Page page(family == kLabelledGeometry);
    GObjRef driver = nullptr;
    if (!Build(shape, family, state.range(2), &driver)) {
        state.SkipWithError("the objects cannot be built");
        return;
    }
    for (GObjRef obj = Sketch_GetCurrent()->firstGObj; obj; obj = obj->nextGObj) Sel_SelectObject(obj);
    int which = 0;
    for (auto _ : state) {
        ScriptedResponder responder;
        responder.QueueDialogAnswer([which](uint32_t, DialogDataRecord* data, ScriptedResponder::DialogChangeProc change) {
            auto* text = static_cast<UniChar*>(data[0].d.p);
            text[0] = which ? u'Q' : u'P';
            text[1] = u'1';
            text[2] = 0;
            change(data);
            data[1].d.i = 1;
            return true;
        });
        Label_RelabelSelection();
        if (responder.PendingAnswers() != 0) state.SkipWithError("the Label command asked nothing");
        which ^= 1;
    }
    state.SetItemsProcessed(state.iterations() * state.range(2));
}
BENCHMARK(BM_LabelCommand)
    ->Args({kChain, kLabelledGeometry, 1000})
    ->Args({kChain, kLabelledGeometry, 10000})
    ->Args({kFan, kLabelledGeometry, 10000})
    ->Args({kChain, kFreePoints, 10000})
    ->ArgNames({"shape", "family", "n"})
    ->Unit(benchmark::kMillisecond);

// A build made as one command's step, then undone
// ("redo" 0) or redone ("redo" 1); only that step is timed, the other one
// bringing the sketch back between iterations.
void BM_UndoBuild(benchmark::State& state) {
    Start();
    const auto shape = static_cast<Shape>(state.range(0));
    const auto family = static_cast<Family>(state.range(1));
    const bool redo = state.range(3) != 0;
    Page page(family == kLabelledGeometry);
    if (!BuildAsOneStep(shape, family, state.range(2))) {
        state.SkipWithError("the objects cannot be built");
        return;
    }
    for (auto _ : state) {
        if (redo) {
            state.PauseTiming();
            if (Undo_Step(1) != 0) state.SkipWithError("the build cannot be undone");
            state.ResumeTiming();
            if (Undo_Step(0) != 0) state.SkipWithError("the build cannot be redone");
        } else {
            if (Undo_Step(1) != 0) state.SkipWithError("the build cannot be undone");
            state.PauseTiming();
            if (Undo_Step(0) != 0) state.SkipWithError("the build cannot be redone");
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(2));
}

void UndoCases(benchmark::internal::Benchmark* b) {
    for (int redo : {0, 1}) {
        b->Args({kChain, kGeometry, 10000, redo});
        b->Args({kFan, kGeometry, 10000, redo});
        b->Args({kChain, kCalculations, 10000, redo});
        b->Args({kChain, kFreePoints, 10000, redo});
    }
    // A fixed count: the step that is not timed can take far longer than
    // the one that is (redoing the calculations lays out each text again).
    b->ArgNames({"shape", "family", "n", "redo"})->Unit(benchmark::kMillisecond)->Iterations(10);
}
BENCHMARK(BM_UndoBuild)->Apply(UndoCases);

}  // namespace

int main(int argc, char** argv) { return Bench_RunWithGuiApplication(argc, argv); }
