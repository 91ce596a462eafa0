// Saving and opening books: a page of 10,000 objects saved and opened,
// beside the same number of bytes written and read raw through the same
// kind of stream, and the open of a page of 100,000 objects with the peak
// resident memory it reached.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <vector>

#include "tests/support/book_support.h"

namespace {

using namespace book_support;

void Start() {
    static bool ready = false;
    if (ready) return;
    Mem_Init(nullptr);
    EngineForDocuments();
    Prefs_InitAppPrefs(&Prefs_App(), 1);
    ready = true;
}

// A book whose one page holds n objects: points, segments between them,
// circles through them and midpoints of the segments, in equal measure.
BookRecord* BookOf(int64_t n) {
    BookRecord* book = NewBook(1);
    PageBuilder b(Book_GetPage(book, 0));
    int64_t made = 0;
    GObjRef previous = nullptr;
    while (made < n) {
        GObjRef p = b.Point(static_cast<double>(made % 997), static_cast<double>(made % 613));
        ++made;
        if (previous && made < n) {
            GObjRef seg = b.Construct(kConstraintSegment, {previous, p});
            ++made;
            if (made < n) {
                b.Construct(kConstraintMidpoint, {seg});
                ++made;
            }
            if (made < n) {
                b.Construct(kConstraintCircleFromTwoPoints, {previous, p});
                ++made;
            }
        }
        previous = p;
    }
    return book;
}

int64_t CountObjects(BookRecord* book) {
    int64_t n = 0;
    for (GObjRef obj = Book_GetPage(book, 0)->firstGObj; obj; obj = obj->nextGObj) ++n;
    return n;
}

void BM_SaveBook(benchmark::State& state) {
    Start();
    BookRecord* book = BookOf(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        const Saved saved = SaveBook(book);
        bytes = saved.bytes.size();
        benchmark::DoNotOptimize(saved.bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["objects"] = static_cast<double>(CountObjects(book));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    Book_Dispose(book);
}
BENCHMARK(BM_SaveBook)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OpenBook(benchmark::State& state) {
    Start();
    BookRecord* book = BookOf(state.range(0));
    const Saved saved = SaveBook(book);
    Book_Dispose(book);
    for (auto _ : state) {
        Opened opened = OpenBook(saved.bytes);
        if (opened.err) state.SkipWithError("the book did not open");
        // Closing the book is not part of opening it.
        state.PauseTiming();
        Book_Dispose(opened.book);
        state.ResumeTiming();
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["bytes"] = static_cast<double>(saved.bytes.size());
    state.counters["peakRSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * saved.bytes.size()));
}
BENCHMARK(BM_OpenBook)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same number of bytes as a saved page of n objects, written to a
// memory stream in pieces of the size of an average chunk, then read back.
std::vector<uint8_t> SavedBytes(int64_t n) {
    Start();
    BookRecord* book = BookOf(n);
    const Saved saved = SaveBook(book);
    Book_Dispose(book);
    return saved.bytes;
}

constexpr uint32_t kPiece = 24;

void BM_RawWrite(benchmark::State& state) {
    const std::vector<uint8_t> bytes = SavedBytes(state.range(0));
    for (auto _ : state) {
        StreamID s = 0;
        Stream_OpenMemory(0, 1, &s);
        for (size_t at = 0; at < bytes.size(); at += kPiece)
            Stream_Write(s, bytes.data() + at, static_cast<uint32_t>(std::min<size_t>(kPiece, bytes.size() - at)));
        uint32_t length = 0;
        void* block = Stream_TakeContents(s, &length);
        benchmark::DoNotOptimize(block);
        Mem_Free(block);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RawWrite)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RawRead(benchmark::State& state) {
    const std::vector<uint8_t> bytes = SavedBytes(state.range(0));
    std::vector<uint8_t> into(kPiece);
    for (auto _ : state) {
        StreamID s = 0;
        Stream_OpenMemoryCopy(bytes.data(), static_cast<uint32_t>(bytes.size()), 1, &s);
        for (size_t at = 0; at < bytes.size(); at += kPiece)
            Stream_Read(s, into.data(), static_cast<uint32_t>(std::min<size_t>(kPiece, bytes.size() - at)));
        benchmark::DoNotOptimize(into.data());
        Stream_Close(s, nullptr);
        Stream_Dispose(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RawRead)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
