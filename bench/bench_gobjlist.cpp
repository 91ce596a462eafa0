// Object lists: append and remove, the engine's hottest list operations.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/gobjlist.h"

namespace {

GObjRef Obj(int64_t i) { return reinterpret_cast<GObjRef>(static_cast<uintptr_t>(i + 1) * 16); }

// A fresh current arena for the span of one benchmark.
struct ArenaScope {
    explicit ArenaScope(uint64_t words) {
        GObjListArena* arena = nullptr;
        GObjList_NewArena(&arena, words);
        previous = GObjList_SwapArena(arena);
    }
    ~ArenaScope() {
        GObjList_FreeArena();
        GObjList_SwapArena(previous);
    }
    GObjListArena* previous;
};

// Appends N items to one list, from handle 0, then disposes of it.
void BM_AppendToOneList(benchmark::State& state) {
    ArenaScope scope(0);
    const int64_t n = state.range(0);
    for (auto _ : state) {
        GObjListHandle h = 0;
        for (int64_t i = 0; i < n; ++i) GObjList_Append(&h, Obj(i));
        benchmark::DoNotOptimize(h);
        GObjList_Dispose(&h);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendToOneList)->Arg(8)->Arg(64)->Arg(1024)->Arg(16384);

// Many small lists (a few parents or children each), filled round-robin so
// their blocks interleave in the arena, then disposed in creation order.
void BM_ManySmallLists(benchmark::State& state) {
    ArenaScope scope(0);
    const int64_t lists = state.range(0);
    const int64_t items = state.range(1);
    std::vector<GObjListHandle> handles(static_cast<size_t>(lists));
    for (auto _ : state) {
        for (int64_t k = 0; k < items; ++k)
            for (int64_t i = 0; i < lists; ++i) GObjList_Append(&handles[i], Obj(k));
        for (GObjListHandle& h : handles) GObjList_Dispose(&h);
    }
    state.SetItemsProcessed(state.iterations() * lists * items);
}
BENCHMARK(BM_ManySmallLists)->Args({1000, 3})->Args({10000, 3})->Args({10000, 8});

enum Where { kFront, kMiddle, kBack };

// Empties a list of N items one removal at a time, each removal taking the
// item at the given place; arg 2 is keepOrder.  Refilling the list is
// included (a copy of N words, small next to the removals).
void BM_RemoveAll(benchmark::State& state) {
    ArenaScope scope(0);
    const int64_t n = state.range(0);
    const auto where = static_cast<Where>(state.range(1));
    const Bool keepOrder = static_cast<Bool>(state.range(2));
    GObjListHandle h = 0;
    GObjList_New(static_cast<uint32_t>(n), 0, &h);
    for (auto _ : state) {
        GObjList_SetCount(h, static_cast<uint32_t>(n));
        GObjRef* items = GObjList_Items(h);
        for (int64_t i = 0; i < n; ++i) items[i] = Obj(i);
        for (int64_t left = n; left > 0; --left) {
            int64_t at = where == kFront ? 0 : where == kMiddle ? left / 2 : left - 1;
            GObjList_Remove(h, GObjList_GetItem(h, at), keepOrder);
        }
    }
    GObjList_Dispose(&h);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RemoveAll)
    ->ArgNames({"n", "where", "keepOrder"})
    ->Args({64, kFront, 1})
    ->Args({64, kFront, 0})
    ->Args({64, kMiddle, 1})
    ->Args({64, kMiddle, 0})
    ->Args({64, kBack, 0})
    ->Args({1024, kFront, 1})
    ->Args({1024, kFront, 0})
    ->Args({1024, kMiddle, 1})
    ->Args({1024, kMiddle, 0})
    ->Args({1024, kBack, 0});

}  // namespace

BENCHMARK_MAIN();
