// Drawing a sketch of 10,000 objects into a 1920 x 1080 image through the
// canvas pass: 2,500 free points, 2,500 segments, 2,000 circles, 1,000
// triangle interiors and 2,000 text labels, spread over the image.
//
//   full   the whole image, as a window shows it first
//   dirty  one drag step of a point that carries a segment and a circle,
//          then the flushed dirty rectangle redrawn alone (as the view
//          redraws what the flush invalidated)
//
// Every figure kind and relation is the real one; the labels are text
// objects (kind 0) with a formula-text description, drawn by the
// renderer's text procedure.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/base/intgeom.h"
#include "engine/core/imageclass.h"
#include "engine/base/mem.h"
#include "engine/base/err.h"
#include "engine/base/threadpool.h"
#include "engine/core/sketch.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/classdata.h"
#include "engine/objects/objects.h"
#include "engine/objects/point.h"
#include "engine/objects/polygon.h"
#include "platform/canvas.h"
#include "platform/fontregistry.h"
#include "platform/gctx.h"
#include "platform/hooks.h"
#include "platform/mfsos.h"
#include "platform/os.h"
#include "platform/renderer.h"
#include "bench/bench_sketch.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

// The label and triangle code below subtracts fixed margins from these sizes, so a smaller image
// must still leave each range passed to Random above zero.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPoints = 2500;
constexpr int kSegments = 2500;
constexpr int kCircles = 2000;
constexpr int kTriangles = 1000;
constexpr int kLabels = 2000;

// The dirty rectangle the flush hands to the view.
INT_Rect gInvalidated;
// Copies the rectangle because the flush passes only a pointer. Each call overwrites the one
// before, so gInvalidated holds the last rectangle reported.
void KeepInvalidation(void*, const INT_Rect* rect) { gInvalidated = *rect; }

// Owns the sketch, its draw record and the target image. The constructor also fills process-wide
// tables and hooks, which the destructor resets, so two of these must not be alive together.
class RenderSketch {
public:
    RenderSketch() {
        GObj_ResetKindTable();
        Construct_ClearRelationProcs();
        Objects_RegisterAll();
        // The text kind is registered by hand after the tables were cleared. Its instance size
        // leaves room for a TextObjData behind the object header, which TextObj_Data reaches
        // below.
        GObjKindRow text{};
        text.instanceSize = sizeof(GObjectStruct) + sizeof(TextObjData);
        GObj_RegisterKind(kKindText, text);
        GObj_RendererDrawProcs();
        MFS_RegisterAllNodeKinds();
        MFS_OS_InstallServices();
        MFS_OS_SetPointSizeProc(&MFS_Style_GetPointSize);
        OS_InstallCanvasProcs();
        OS_ShellHooks().invalidateCanvasRect = KeepInvalidation;

        sketch_ = Sketch_New(400000, nullptr);
        Sketch_SetCurrent(sketch_, &previous_);
        // INT_Rect is ordered top, left, bottom, right, so the height comes before the width.
        sketch_->d.sketchRect = {0, 0, kHeight, kWidth};
        record_ = OS_NewCanvasDrawRecord();
        sketch_->SketchOS_ptr = record_;

        // A fixed seed starts each run from the same random sequence, which keeps timings
        // comparable.
        std::srand(7);
        std::vector<GObjRef> points;
        for (int i = 0; i < kPoints; ++i) points.push_back(FreePoint(Random(kWidth), Random(kHeight)));
        driver_ = points[0];
        for (int i = 0; i < kSegments; ++i) {
            GObjRef from = points[i % kPoints];
            GObjRef to = points[(i * 7 + 1) % kPoints];
            if (i % kPoints == (i * 7 + 1) % kPoints) to = points[(i + 1) % kPoints];
            // Short segments: each joins a point to a neighbour made for it.
            GObjRef end = i < kPoints ? Near(from) : to;
            Make(kKindStraight, kConstraintSegment, kGenusSegment, {from, end});
        }
        for (int i = 0; i < kCircles; ++i) {
            // Since 3 and 2,500 share no factor, the 2,000 circles get distinct centres: i = 1
            // takes point 3 and i = 834 takes point 2. Point 0, the driver, is the centre for i =
            // 0 only.
            GObjRef centre = points[(i * 3) % kPoints];
            Make(kKindCircle, kConstraintCircleFromTwoPoints, kGenusCircle, {centre, Near(centre)});
        }
        for (int i = 0; i < kTriangles; ++i) {
            // The margin of 60 keeps triangles inside the image: x is at most 1859, so the
            // farthest corner is at 1909, and y is at most 1019, so the lowest is at 1064.
            const double x = Random(kWidth - 60), y = Random(kHeight - 60);
            GObjListHandle list = 0;
            for (RealPoint c : {RealPoint{x, y}, RealPoint{x + 50, y + 10}, RealPoint{x + 20, y + 45}})
                GObjList_Append(&list, FreePoint(c.x, c.y, 1));
            // The status is not read; a null result is skipped, leaving one interior fewer.
            uint16_t status = 0;
            GObjRef polygon = GObj_Construct(kConstraintPolygonFromPoints, nullptr, list, 0, 1, 0, &status);
            if (polygon) GObj_Recompute(polygon, nullptr, 1);
        }
        MFS_Style style;
        MFS_Style_Fill(&style, kMFSStyleOff);
        style.attr[kMFSStyleFont] = FontRegistry_PlatformFontIDFromName("Arial");
        style.attr[kMFSStyleSize] = 12;
        style.attr[kMFSStyleReduction] = 0;
        const RGBColorStruct black = {0, 0, 0};
        MFS_Style_SetColor(&black, &style);
        static const UniChar kText[] = {'A', 'B', '1', 0};
        for (int i = 0; i < kLabels; ++i) {
            GObjPersistent_InternalStruct templ{};
            templ.alpha = 1.0f;
            templ.layerOrder = kLayerOrderUnassigned;
            GObjRef label = GObj_Allocate(kKindText, &templ);
            // With x at most 1879 and y from 14 to 1073, the bounds set below stay within the
            // image: top is at least 0, bottom at most 1077 and right at most 1909.
            const INT_Coord x = static_cast<INT_Coord>(Random(kWidth - 40)), y = static_cast<INT_Coord>(Random(kHeight - 20) + 14);
            label->r.style = style;
            label->r.origin = {y, x};
            label->geomBounds = {static_cast<INT_Coord>(y - 14), x, static_cast<INT_Coord>(y + 4), static_cast<INT_Coord>(x + 30)};
            // Labels are never recomputed here, so their bounds and this flag are filled in by
            // hand before linking.
            label->geomExists = 1;
            // The length 3 leaves out the closing zero. The destructor disposes of this node,
            // which is why the label is also kept in labels_.
            TextObj_Data(label)->text = MFS_NewTextNode(kText, 3, nullptr);
            labels_.push_back(label);
            GObj_Link(label, kNotListed);
        }
        image_ = QImage(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    }

    ~RenderSketch() {
        for (GObjRef label : labels_) {
            MFS_DisposeNode(TextObj_Data(label)->text);
            TextObj_Data(label)->text = nullptr;
        }
        // The sketch lets go of the record before the record is freed, and stops being current
        // before it is disposed of, so neither step leaves a dangling pointer behind.
        sketch_->SketchOS_ptr = nullptr;
        OS_DisposeCanvasDrawRecord(record_);
        Sketch_SetCurrent(previous_, nullptr);
        Sketch_Dispose(sketch_);
        OS_ResetShellHooks();
        Sketch_ResetPlatformProcs();
        GObj_ResetKindTable();
        Construct_ClearRelationProcs();
        GObj_ClearDuplicateTests();
    }

    // One canvas pass over rect, clipped to it as the view's paint is.
    void Draw(const INT_Rect& rect) {
        // The image is not cleared between passes, so pixels outside the clip keep what earlier
        // passes drew.
        QPainter painter(&image_);
        painter.setClipRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        GCtx* gc = GCtx_NewPainterContext(&painter);
        {
            int view = 0;
            // The inner block ends this scope before the context is disposed of; the painter,
            // declared first, outlives both.
            GCtxCurrentScope current(gc, &view);
            OS_DrawCanvasRect(&rect);
        }
        GCtx_Dispose(gc);
    }

    // Moves the driver a little and flushes: the rectangle to redraw.
    INT_Rect DragStep(int64_t step) {
        // 125 steps of 0.05 radians make 6.25, just under a full turn. Positions are computed from
        // home_ rather than from the last step, so the driver stays on a circle of radius 6
        // without drifting.
        const double angle = 0.05 * static_cast<double>(step % 125);
        Point_SetLocation(driver_, 1, nullptr, 0, home_.x + 6.0 * std::cos(angle), home_.y + 6.0 * std::sin(angle));
        Sketch_InvalObject(driver_);
        Depend_UpdateDescendants(driver_);
        // Emptied first, so a flush that reports nothing returns an empty rectangle and the caller
        // skips the draw.
        INT_SetEmptyRect(&gInvalidated);
        OS_FlushSketchInvalRect(0);
        return gInvalidated;
    }

    // Must run before the first DragStep: home_ starts at zero, and the driver would otherwise
    // circle the origin.
    void Prepare() { home_ = {Point_Data(driver_)->x, Point_Data(driver_)->y}; }

private:
    static double Random(int range) { return static_cast<double>(std::rand() % range); }

    GObjRef FreePoint(double x, double y, int hidden = 0) {
        GObjRef p = Make(kKindPoint, kConstraintFree, kGenusPoint, {}, x, y);
        if (hidden) GObj_SetHiddenState(p, 1, 0);
        return p;
    }

    // The offset is 10 to 39 across and 5 to 24 down, so the new point never coincides with p, and
    // a segment or radius between them is never zero.
    GObjRef Near(GObjRef p) {
        return FreePoint(Point_Data(p)->x + 10 + Random(30), Point_Data(p)->y + 5 + Random(20), 1);
    }

    GObjRef Make(uint32_t kind, uint32_t relation, uint32_t genus, std::initializer_list<GObjRef> parents,
                 double x = 0.0, double y = 0.0) {
        GObjPersistent_InternalStruct style{};
        style.render.line.width = 1;
        style.render.line.stroke = 2;
        style.render.point.style = 1;
        style.color = {0, 0, 0x8000};
        return Bench_MakeObject(kind, relation, genus, parents, x, y, &style);
    }

    Sketch* sketch_ = nullptr;
    Sketch* previous_ = nullptr;
    CanvasDrawContext* record_ = nullptr;
    GObjRef driver_ = nullptr;
    RealPoint home_{};
    std::vector<GObjRef> labels_;
    QImage image_;
};

// Lets the benchmark functions, which receive only a State, share the one sketch built in main.
RenderSketch* gSketch = nullptr;

// Argument: the threads that may draw the bands of a batch.
void BM_FullRedraw(benchmark::State& state) {
    const INT_Rect all = {0, 0, kHeight, kWidth};
    GCtx_SetBatchLanes(static_cast<int32_t>(state.range(0)));
    gSketch->Draw(all);  // lays the labels out once
    for (auto _ : state) gSketch->Draw(all);
    // The lane count outlives this function, so the default is put back for the benchmarks that
    // follow.
    GCtx_SetBatchLanes(kGCtxDefaultBatchLanes);
}

void BM_DirtyRedraw(benchmark::State& state) {
    const INT_Rect all = {0, 0, kHeight, kWidth};
    gSketch->Prepare();
    // Fills the image and lays out the labels before timing starts.
    gSketch->Draw(all);
    int64_t step = 0;
    double area = 0;
    for (auto _ : state) {
        const INT_Rect dirty = gSketch->DragStep(step++);
        // Widened to double before subtracting and multiplying. Each step overwrites the value, so
        // the counter shows the last step's area, not a mean.
        area = (double(dirty.right) - dirty.left) * (double(dirty.bottom) - dirty.top);
        if (!INT_IsEmptyRect(&dirty)) gSketch->Draw(dirty);
    }
    state.counters["dirty_px"] = area;
}

BENCHMARK(BM_FullRedraw)->Arg(1)->Arg(kGCtxDefaultBatchLanes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DirtyRedraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when the application is constructed, so the variable must be
    // set before that; a value already present is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    Mem_Init(nullptr);
    ThreadPool_SetProcessorCount(OS_ProcessorCount());  // as the platform does at start
    benchmark::Initialize(&argc, argv);
    {
        // Built after the application and the heap it relies on, and destroyed at the end of this
        // block while both still exist.
        RenderSketch sketch;
        gSketch = &sketch;
        benchmark::RunSpecifiedBenchmarks();
        gSketch = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
