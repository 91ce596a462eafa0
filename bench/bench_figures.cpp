// Dragging a point through a sketch of figures: 1,000 free points and
// 5,000 objects that depend on them (segments, circles, midpoints,
// line-line and line-circle intersections), one drag step being a move of
// a free point followed by Depend_UpdateDescendants.
//
// Two layouts:
//   neighbours  point i carries the figures of i and i + 1: a drag reaches
//               about a dozen objects, but the walk scans the list after it
//   hub         every segment starts at the dragged point, so the step
//               recomputes all 5,000 dependents
//
// Every kind and relation is the real one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/objects/classdata.h"
#include "engine/objects/objects.h"
#include "engine/objects/point.h"
#include "bench/bench_sketch.h"

namespace {

constexpr int kFreePoints = 1000;

RealPoint At(GObjRef p) { return {Point_Data(p)->x, Point_Data(p)->y}; }

class FigureSketch {
public:
    explicit FigureSketch(bool hub) {
        static bool engineReady = false;
        if (!engineReady) {
            Mem_Init(nullptr);
            engineReady = true;
        }
        GObj_ResetKindTable();
        Construct_ClearRelationProcs();
        Objects_RegisterAll();

        sketch_ = Sketch_New(200000, nullptr);
        Sketch_SetCurrent(sketch_, &previous_);
        std::vector<GObjRef> points;
        for (int i = 0; i < kFreePoints; ++i) {
            // A wavy row, so that neighbouring segments are never parallel.
            points.push_back(Make(kKindPoint, kConstraintFree, kGenusPoint, {}, 20.0 * i, 100.0 + 40.0 * (i % 3)));
        }
        driver_ = hub ? points[0] : points[kFreePoints / 2];
        GObjRef previousSegment = nullptr;
        for (int i = 0; i < kFreePoints; ++i) {
            GObjRef from = hub ? points[0] : points[i];
            GObjRef to = points[(i + 1) % kFreePoints];
            if (to == from) to = points[(i + 2) % kFreePoints];
            GObjRef segment = Make(kKindStraight, kConstraintSegment, kGenusSegment, {from, to});
            GObjRef circle = Make(kKindCircle, kConstraintCircleFromTwoPoints, kGenusCircle, {to, from});
            Make(kKindPoint, kConstraintMidpoint, kGenusMidpoint, {segment});
            Make(kKindPoint, kConstraintIntersection1, kGenusIntersection, {segment, circle});
            Make(kKindPoint, kConstraintIntersection, kGenusIntersection,
                 {segment, previousSegment ? previousSegment : segment});
            previousSegment = segment;
        }
    }

    ~FigureSketch() {
        Sketch_SetCurrent(previous_, nullptr);
        Sketch_Dispose(sketch_);
        GObj_ResetKindTable();
        Construct_ClearRelationProcs();
        GObj_ClearDuplicateTests();
    }

    GObjRef Driver() const { return driver_; }
    int64_t Dependents() const { return dependents_; }

private:
    GObjRef Make(uint32_t kind, uint32_t relation, uint32_t genus, std::initializer_list<GObjRef> parents,
                 double x = 0.0, double y = 0.0) {
        if (relation != kConstraintFree) ++dependents_;
        return Bench_MakeObject(kind, relation, genus, parents, x, y);
    }

    Sketch* sketch_ = nullptr;
    Sketch* previous_ = nullptr;
    GObjRef driver_ = nullptr;
    int64_t dependents_ = 0;
};

// One drag step: the point moves on a small circle, then everything
// downstream follows.
void BM_DragStep(benchmark::State& state) {
    FigureSketch sketch(state.range(0) != 0);
    GObjRef driver = sketch.Driver();
    const RealPoint home = At(driver);
    int64_t step = 0;
    for (auto _ : state) {
        const double angle = 0.01 * static_cast<double>(step++ % 628);
        Point_SetLocation(driver, 1, nullptr, 0, home.x + 7.0 * std::cos(angle), home.y + 7.0 * std::sin(angle));
        Depend_UpdateDescendants(driver);
    }
    state.counters["dependents"] = static_cast<double>(sketch.Dependents());
}

BENCHMARK(BM_DragStep)->ArgName("hub")->Arg(0)->Arg(1)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
