// Dependency updates: moving a driver and recomputing everything downstream
// of it, the path every drag frame takes.
//
// Three shapes of N objects with trivial compute procedures:
//   chain      each object's parent is the one before it
//   wide       one driver with N - 1 children
//   balanced   a binary tree under the driver
// UpdateDescendants recomputes and redraws all N; CollectDescendants alone
// and a bare recompute loop over the same chain show how the time divides
// between the walk, the compute calls and the invalidation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"

namespace {

struct BenchPoint {
    double x;
    double y;
};

void FollowParent(GObjRef obj, GObjRef const* parents, Bool) {
    auto* point = GObj_ClassData<BenchPoint>(obj);
    if (GObjList_Count(obj->parents) > 0) {
        const BenchPoint* parent = GObj_ClassData<BenchPoint>(parents[0]);
        point->x = parent->x + 0.5;
        point->y = parent->y;
    }
    auto x = static_cast<INT_Coord>(static_cast<int>(point->x) % 2000);
    auto y = static_cast<INT_Coord>(static_cast<int>(point->y) % 2000);
    obj->geomBounds = {static_cast<INT_Coord>(y - 1), static_cast<INT_Coord>(x - 1), static_cast<INT_Coord>(y + 1),
                       static_cast<INT_Coord>(x + 1)};
}

enum Shape { kChain = 0, kWide = 1, kBalanced = 2 };

// A sketch of n objects in the shape, current for the scope's life.
class GraphScope {
public:
    GraphScope(Shape shape, int64_t n) {
        static bool engineReady = false;
        if (!engineReady) {
            Mem_Init(nullptr);
            engineReady = true;
        }
        GObjKindRow row{};
        row.instanceSize = sizeof(GObjectStruct) + sizeof(BenchPoint);
        GObj_RegisterKind(kKindPoint, row);
        Construct_RegisterRelationProcs(kConstraintFree, FollowParent, nullptr);
        Construct_RegisterRelationProcs(kConstraintMidpoint, FollowParent, nullptr);
        sketch_ = Sketch_New(static_cast<uint32_t>(n * 4), nullptr);
        Sketch_SetCurrent(sketch_, &previous_);
        objects_.reserve(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            GObjRef parent = nullptr;
            if (i > 0) {
                switch (shape) {
                    case kChain: parent = objects_[static_cast<size_t>(i - 1)]; break;
                    case kWide: parent = objects_[0]; break;
                    case kBalanced: parent = objects_[static_cast<size_t>((i - 1) / 2)]; break;
                }
            }
            objects_.push_back(MakePoint(parent));
        }
    }
    ~GraphScope() {
        Sketch_SetCurrent(previous_, nullptr);
        Sketch_Dispose(sketch_);
        GObj_ResetKindTable();
        Construct_ClearRelationProcs();
    }
    GObjRef Driver() const { return objects_[0]; }

private:
    GObjRef MakePoint(GObjRef parent) {
        GObjPersistent_InternalStruct templ{};
        templ.relation = parent != nullptr ? kConstraintMidpoint : kConstraintFree;
        templ.alpha = 1.0f;
        templ.layerOrder = kLayerOrderUnassigned;
        GObjRef obj = GObj_Allocate(kKindPoint, &templ);
        obj->d.genus = 4;
        *GObj_ClassData<BenchPoint>(obj) = {0.0, 0.0};
        GObjListHandle parents = 0;
        if (parent != nullptr) GObjList_Append(&parents, parent);
        GObj_SetParents(obj, parents);
        GObj_Link(obj, kNotListed);
        GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    Sketch* sketch_ = nullptr;
    Sketch* previous_ = nullptr;
    std::vector<GObjRef> objects_;
};

void MoveDriver(GObjRef driver) {
    auto* point = GObj_ClassData<BenchPoint>(driver);
    point->x = point->x > 1000.0 ? 0.0 : point->x + 1.0;
}

void BM_UpdateDescendants(benchmark::State& state) {
    GraphScope graph(static_cast<Shape>(state.range(0)), state.range(1));
    for (auto _ : state) {
        MoveDriver(graph.Driver());
        Depend_UpdateDescendants(graph.Driver());
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

void BM_CollectDescendants(benchmark::State& state) {
    GraphScope graph(static_cast<Shape>(state.range(0)), state.range(1));
    for (auto _ : state) {
        GObjRef chain = graph.Driver();
        benchmark::DoNotOptimize(Depend_CollectDescendants(&chain, 1));
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

// The compute calls alone, without the invalidation of RecomputeAndRedraw.
void BM_RecomputeCollected(benchmark::State& state) {
    GraphScope graph(static_cast<Shape>(state.range(0)), state.range(1));
    for (auto _ : state) {
        MoveDriver(graph.Driver());
        GObjRef chain = graph.Driver();
        Depend_CollectDescendants(&chain, 1);
        for (GObjRef obj = chain; obj != nullptr; obj = obj->nextArg) GObj_Recompute(obj, nullptr, 1);
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

void Shapes(benchmark::internal::Benchmark* b) {
    for (int shape : {kChain, kWide, kBalanced}) {
        for (int64_t n : {1000, 10000, 100000}) b->Args({shape, n});
    }
    b->ArgNames({"shape", "n"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_UpdateDescendants)->Apply(Shapes);
BENCHMARK(BM_CollectDescendants)->Apply(Shapes);
BENCHMARK(BM_RecomputeCollected)->Apply(Shapes);

}  // namespace

BENCHMARK_MAIN();
