// Start-up: from nothing to the first shown document window, in process,
// against a bare application showing an empty widget in the same run.
//
// "Start" here is everything the program does after the application object
// exists: the delegate and the document controller, the engine's 19 steps,
// the menu bar, the idle timer and the pasteboard poller, the tool palette,
// and a new untitled book in its window, shown and painted once.  The quit
// after each round is not timed.
//
//   build/bench/bench_startup    (Release, no sanitizers; offscreen unless
//                                 QT_QPA_PLATFORM says otherwise)
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>

#include <QApplication>
#include <QWidget>

#include "Corvantis/app/AppDelegate.h"
#include "Corvantis/app/EngineLifecycle.h"
#include "Corvantis/documents/TNQDocument.h"
#include "Corvantis/documents/TNQDocumentController.h"
#include "Corvantis/windows/BookWindowController.h"

namespace {

// Shows the widget and runs the event loop until its first paint is done.
void ShowAndPaint(QWidget* widget) {
    widget->show();
    QApplication::processEvents();
    widget->repaint();
}

void BM_BareWidgetShown(benchmark::State& state) {
    for (auto _ : state) {
        QWidget widget;
        widget.resize(780, 540);
        ShowAndPaint(&widget);
        benchmark::DoNotOptimize(widget.isVisible());
        state.PauseTiming();
        widget.hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_FirstDocumentWindowShown(benchmark::State& state) {
    for (auto _ : state) {
        auto* delegate = new AppDelegate;
        if (!delegate->applicationWillFinishLaunching({})) {
            state.SkipWithError("the engine did not start");
            delete delegate;
            return;
        }
        delegate->applicationDidFinishLaunching({});
        TNQDocument* document = delegate->documentController()->documents().front();
        ShowAndPaint(document->windowControllers().front());
        benchmark::DoNotOptimize(document->book());
        state.PauseTiming();
        delete delegate;  // shuts the engine down
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// The engine's part of the start alone.
void BM_EngineStart(benchmark::State& state) {
    for (auto _ : state) {
        if (!OS_StartEngine()) {
            state.SkipWithError("the engine did not start");
            return;
        }
        state.PauseTiming();
        OS_ShutdownEngine();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_BareWidgetShown)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FirstDocumentWindowShown)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EngineStart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
