// The calculator and calculation objects:
//
//   Evaluate      one function expression of 29 infix (25 postfix)
//                 tokens evaluated at a new x each time (the call of
//                 every plot sample)
//   EvaluateTwentyTokensMillionTimes  an expression of 20 infix tokens
//                 evaluated 1,000,000 times an iteration
//   ChainAfterDrag  a free point drives a distance measurement that feeds
//                 a chain of 10,000 calculations, each its predecessor + 1;
//                 one step moves the point and recomputes the chain
//                 (Depend_UpdateDescendants).  "shown": every calculation
//                 shows its label and refills its number; "hidden": the
//                 calculations are hidden, so only the values are computed.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench/bench_main.h"
#include "engine/base/mem.h"
#include "engine/base/units.h"
#include "engine/calc/calc.h"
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

namespace {

// (x+1)*(x-2)/(x*x+3)+sin(x)*2-x^2 as infix tokens of a function of x.
const uint16_t kExpression[] = {
    kCalcTokenOpenParen, kCalcTokenVariable, kCalcTokenPlus, 1, kCalcTokenCloseParen, kCalcTokenTimes,
    kCalcTokenOpenParen, kCalcTokenVariable, kCalcTokenMinus, 2, kCalcTokenCloseParen, kCalcTokenDivide,
    kCalcTokenOpenParen, kCalcTokenVariable, kCalcTokenTimes, kCalcTokenVariable, kCalcTokenPlus, 3,
    kCalcTokenCloseParen, kCalcTokenPlus, kCalcFunctionGroup | kCalcFnSin, kCalcTokenVariable, kCalcTokenCloseParen,
    kCalcTokenTimes, 2, kCalcTokenMinus, kCalcTokenVariable, kCalcTokenPower, 2,
};

// A current sketch in radians, so that sin takes its argument as given.
class RadiansSketch {
public:
    RadiansSketch() {
        sketch_ = Sketch_New(4000, nullptr);
        Sketch_SetCurrent(sketch_, &previous_);
        if (sketch_) sketch_->d.pref.units.angleUnit = kUnitsRadians;
    }
    ~RadiansSketch() {
        Sketch_Dispose(sketch_);
        Sketch_SetCurrent(previous_, nullptr);
    }
    bool ok() const { return sketch_ && Units_Current().angleUnit == kUnitsRadians; }

private:
    Sketch* sketch_ = nullptr;
    Sketch* previous_ = nullptr;
};

// The function of x of the infix tokens, compiled in the sketch in radians.
bool Compile(benchmark::State& state, const RadiansSketch& radians, const uint16_t* infix, size_t count,
             CalcProgram* program) {
    if (!radians.ok()) {
        state.SkipWithError("no sketch in radians");
        return false;
    }
    std::vector<uint16_t> tokens(infix, infix + count);
    CalcExpression e{YofX_FunctionExprType, static_cast<int32_t>(count), tokens.data()};
    GObjListHandle parents = 0;
    int32_t position = 0;
    if (Calc_ToPostfix(&e, 0, nullptr, program, &parents, &position) != kExprCompiled) {
        state.SkipWithError("the expression does not compile");
        return false;
    }
    return true;
}

void BM_Evaluate(benchmark::State& state) {
    RadiansSketch radians;
    CalcProgram program{};
    if (!Compile(state, radians, kExpression, std::size(kExpression), &program)) return;
    double x = 0.25, sum = 0;
    for (auto _ : state) {
        double y = 0;
        Calc_Evaluate(&program, nullptr, &x, &y);
        sum += y;
        x += 1e-6;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["postfix_tokens"] = program.postfixCount;
    state.SetItemsProcessed(state.iterations());
    Calc_DisposeProgram(&program);
}

// sin(x)*(x+12)/(x*x+3)-x: 20 infix tokens, evaluated 1,000,000 times an
// iteration; the counter is the time of one evaluation.
const uint16_t kTwentyTokens[] = {
    kCalcFunctionGroup | kCalcFnSin, kCalcTokenVariable, kCalcTokenCloseParen, kCalcTokenTimes,
    kCalcTokenOpenParen, kCalcTokenVariable, kCalcTokenPlus, 1, 2, kCalcTokenCloseParen, kCalcTokenDivide,
    kCalcTokenOpenParen, kCalcTokenVariable, kCalcTokenTimes, kCalcTokenVariable, kCalcTokenPlus, 3,
    kCalcTokenCloseParen, kCalcTokenMinus, kCalcTokenVariable,
};
static_assert(std::size(kTwentyTokens) == 20);

void BM_EvaluateTwentyTokensMillionTimes(benchmark::State& state) {
    RadiansSketch radians;
    CalcProgram program{};
    if (!Compile(state, radians, kTwentyTokens, std::size(kTwentyTokens), &program)) return;
    constexpr int kEvaluations = 1000000;
    double sum = 0;
    for (auto _ : state) {
        double x = 0.25;
        for (int i = 0; i < kEvaluations; ++i) {
            double y = 0;
            Calc_Evaluate(&program, nullptr, &x, &y);
            sum += y;
            x += 1e-6;
        }
        benchmark::DoNotOptimize(sum);
    }
    // The reference: the same expression in C++ at the last x.
    const double x = 0.25 + (kEvaluations - 1) * 1e-6;
    double y = 0;
    Calc_Evaluate(&program, nullptr, &x, &y);
    if (std::fabs(y - (std::sin(x) * (x + 12) / (x * x + 3) - x)) > 1e-12) state.SkipWithError("wrong value");
    state.counters["postfix_tokens"] = program.postfixCount;
    state.counters["per_evaluation"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEvaluations,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Calc_DisposeProgram(&program);
}

class ChainSketch {
public:
    explicit ChainSketch(bool hidden) {
        GObj_ResetKindTable();
        Construct_ClearRelationProcs();
        Bench_RegisterKindsAndText();
        sketch_ = Sketch_New(400000, nullptr);
        Sketch_SetCurrent(sketch_, &previous_);
        sketch_->d.sketchRect = {0, 0, 1080, 1920};
        driver_ = Make(kConstraintFree, nullptr, {}, 100, 100);
        GObjRef other = Make(kConstraintFree, nullptr, {}, 400, 300);
        GObjRef previous = Make(kConstraintMeasurementDistance, nullptr, {driver_, other});
        static const uint16_t kPlusOne[] = {kCalcValueGroup | 0, kCalcTokenPlus, 1};
        // One format for all: the free-spot search for each new label is
        // the construction's cost, not the recompute's.
        CalcCreationData format;
        Calc_MakeCreationData(&format, UniMeasure_ExprType, nullptr, 0);
        for (int i = 0; i < 10000; ++i) {
            CalcCreationData data = format;
            data.tokens = static_cast<uint16_t*>(Mem_Allocate(sizeof kPlusOne, 0));
            if (!data.tokens) break;
            std::copy(std::begin(kPlusOne), std::end(kPlusOne), data.tokens);
            data.tokenCount = 3;
            previous = Make(kConstraintCalculation, &data, {previous});
            if (!previous) break;
            if (hidden) GObj_SetHiddenState(previous, 1, 0);
        }
        last_ = previous;
    }
    ~ChainSketch() {
        Sketch_Dispose(sketch_);
        Sketch_SetCurrent(previous_, nullptr);
    }
    void Step(double x) {
        Point_SetLocation(driver_, 1, nullptr, 0, x, 100);
        Depend_UpdateDescendants(driver_);
    }
    GObjRef last() const { return last_; }

private:
    static GObjRef Make(uint32_t relation, void* data, std::initializer_list<GObjRef> parents, double x = 0,
                        double y = 0) {
        GObjListHandle list = 0;
        for (GObjRef p : parents) GObjList_Append(&list, p);
        uint16_t status = 0;
        GObjRef obj = GObj_Construct(relation, data, list, 0, 1, 0, &status);
        if (!obj) return nullptr;
        if (relation == kConstraintFree) Point_SetLocation(obj, 1, nullptr, 0, x, y);
        GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    Sketch* sketch_ = nullptr;
    Sketch* previous_ = nullptr;
    GObjRef driver_ = nullptr;
    GObjRef last_ = nullptr;
};

void ChainAfterDrag(benchmark::State& state, bool hidden) {
    ChainSketch sketch(hidden);
    if (!sketch.last()) {
        state.SkipWithError("the chain cannot be built");
        return;
    }
    double x = 100;
    for (auto _ : state) {
        x += 0.5;
        sketch.Step(x);
    }
    double v = 0;
    Measure_GetValue(sketch.last(), &v);
    state.counters["last_value"] = v;
}

void BM_ChainAfterDragShown(benchmark::State& state) { ChainAfterDrag(state, false); }
void BM_ChainAfterDragHidden(benchmark::State& state) { ChainAfterDrag(state, true); }

BENCHMARK(BM_Evaluate)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EvaluateTwentyTokensMillionTimes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainAfterDragShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainAfterDragHidden)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return Bench_RunWithGuiApplication(argc, argv); }
