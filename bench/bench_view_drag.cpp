// The sketch view of a book window during a drag, as a person drags: one
// frame is the mouse move into the view (the event in), the engine's drag
// step on the next idle pass, the flush of the dirty rectangle and the
// view's paint of what it invalidated (synchronously, as the window system
// would paint it next).  The aim is well under 8 ms a frame, so that a
// drag keeps 60 frames a second.
//
// The page holds 10,000 objects over 1280 x 800, shown in a window of
// that size: 2,500 anchors, each with a partner point, a segment to it
// and a circle through it.  The dragged anchor carries its segment and
// circle.
//
//   frame       move, step, flush, paint the dirty rectangle
//   fullPaint   the whole view painted, for comparison
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QMouseEvent>

#include "Corvantis/windows/BookWindowController.h"
#include "Corvantis/windows/InternalCanvas.h"
#include "Corvantis/windows/TNQCanvas.h"
#include "Corvantis/windows/WindowBridges.h"
#include "bench/bench_sketch.h"
#include "engine/base/job.h"
#include "engine/base/mem.h"
#include "engine/commands/prefs.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/interact/interact.h"
#include "engine/interact/motion.h"
#include "engine/interact/tool.h"
#include "engine/interact/track.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/objects.h"
#include "platform/canvas.h"
#include "platform/drawmetrics.h"
#include "platform/mfsos.h"
#include "platform/os.h"
#include "platform/renderer.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kAnchors = 2500;
constexpr int kObjects = 4 * kAnchors;

uint64_t gTicks = 1;
uint64_t Ticks(void*) { return gTicks; }

class DragScene {
public:
    DragScene() {
        dragged_ = nullptr;
        Mem_Init(nullptr);
        OS_SetTickSource(&Ticks, nullptr);
        Objects_RegisterAll();
        MFS_RegisterAllNodeKinds();
        Label_Register();
        Label_RegisterMessageTexts();
        Desc_Register();
        Prefs_InitAppPrefs(&Prefs_App(), 1);
        OS_ResetDrawingMetrics();
        OS_ScaleDrawingMetrics(1.0);
        GObj_RendererDrawProcs();
        MFS_OS_InstallServices();
        MFS_OS_SetPointSizeProc(&MFS_Style_GetPointSize);
        OS_InstallCanvasProcs();
        Windows_InstallShellHooks();
        Interact_ResetAll();
        Toolbox previous = nullptr;
        Tool_InstallToolbox(Tool_NewDefaultToolbox(), &previous, nullptr);

        Book_New(&book_, nullptr);
        void* entry = nullptr;
        Book_AddComponent(book_, &entry, kBookComponentPages, nullptr, 0);
        page_ = static_cast<Sketch*>(entry);
        page_->d.sketchRect = {0, 0, kHeight, kWidth};
        {
            SketchCurrentGuard current(page_);
            Build();
        }
        window_ = new BookWindowController(book_);
        window_->show();
        window_->activateWindow();
        QCoreApplication::processEvents();
        {
            SketchCurrentGuard current(page_);
            Sketch_ActivateFront();
            Tool_SetCurrentTool(kToolArrowTranslate);
        }
        view_ = window_->canvas()->primalView();
        view_->repaint();
    }

    ~DragScene() {
        delete window_;
        Track_EndTracking();
        Sketch_SetCurrent(nullptr, nullptr);
        Book_Dispose(book_);
        OS_SetTickSource(nullptr, nullptr);
    }

    InternalCanvas* View() const { return view_; }
    QPoint DraggedAt() const {
        const PointData* p = Point_Data(dragged_);
        return QPoint(static_cast<int>(p->x), static_cast<int>(p->y));
    }

    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), view_->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view_, &e);
    }

    // One idle pass after two ticks: the drag step, then the flush that
    // invalidates what moved, then the paint of it.
    void Step() {
        gTicks += 2;
        Job_RunPending();
        {
            SketchCurrentGuard current(page_);
            OS_FlushSketchInvalRect(0);
        }
        // The window system's paint of what the flush invalidated.
        QCoreApplication::processEvents();
    }

    Sketch* Page() const { return page_; }

private:
    static double Random(int range) { return static_cast<double>(std::rand() % range); }

    GObjRef Point(double x, double y) {
        GObjPersistent_InternalStruct style{};
        style.render.point.style = 1;
        style.color = {0, 0, 0x8000};
        return Bench_MakeObject(kKindPoint, kConstraintFree, kGenusPoint, {}, x, y, &style);
    }
    GObjRef Make(uint32_t kind, uint32_t relation, uint32_t genus, std::initializer_list<GObjRef> parents) {
        GObjPersistent_InternalStruct style{};
        style.render.line.width = 1;
        style.render.line.stroke = 2;
        style.color = {0x8000, 0, 0};
        return Bench_MakeObject(kind, relation, genus, parents, 0, 0, &style);
    }

    // Anchors spread over the page, each with a partner point near it, a
    // segment between the two and a circle about the anchor through the
    // partner: every object is small, as in a drawing of many parts.
    void Build() {
        std::srand(11);
        for (int i = 0; i < kAnchors; ++i) {
            const double x = 20 + Random(kWidth - 60), y = 20 + Random(kHeight - 60);
            GObjRef anchor = Point(x, y);
            GObjRef partner = Point(x + 8 + Random(24), y + 4 + Random(16));
            Make(kKindStraight, kConstraintSegment, kGenusSegment, {anchor, partner});
            Make(kKindCircle, kConstraintCircleFromTwoPoints, kGenusCircle, {anchor, partner});
            if (i == 0) dragged_ = anchor;
        }
    }

    BookRecord* book_ = nullptr;
    Sketch* page_ = nullptr;
    BookWindowController* window_ = nullptr;
    InternalCanvas* view_ = nullptr;
    GObjRef dragged_ = nullptr;
};

DragScene* gScene = nullptr;

void BM_DragFrame(benchmark::State& state) {
    DragScene& s = *gScene;
    const QPoint home = s.DraggedAt();
    s.Send(QEvent::MouseMove, home, Qt::NoButton, Qt::NoButton);
    s.Step();
    s.Send(QEvent::MouseButtonPress, home, Qt::LeftButton, Qt::LeftButton);
    s.Step();
    s.Send(QEvent::MouseMove, home + QPoint(8, 0), Qt::NoButton, Qt::LeftButton);
    s.Step();
    if (!Motion_DragIsActive(s.Page())) {
        state.SkipWithError("the press did not become a drag");
        return;
    }
    int64_t n = 0;
    for (auto _ : state) {
        ++n;
        const QPoint at = home + QPoint(8 + static_cast<int>(n % 40), static_cast<int>(n % 17));
        s.Send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        s.Step();
    }
    s.Send(QEvent::MouseButtonRelease, home, Qt::LeftButton, Qt::NoButton);
    s.Step();
    state.counters["objects"] = kObjects;
}

void BM_FullPaint(benchmark::State& state) {
    for (auto _ : state) gScene->View()->repaint();
}

BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        DragScene scene;
        gScene = &scene;
        benchmark::RunSpecifiedBenchmarks();
        gScene = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
