#include "platform/print.h"

#include <cmath>

#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "platform/drawmetrics.h"

namespace {

struct PrintDrawing {
    double scale = 1.0;
    int16_t offsetX = 0;
    int16_t offsetY = 0;
    Bool printing = 0;
};

PrintDrawing gPrint;

}  // namespace

void OS_Print_InitSettings(PrintPageInfo* info) {
    info->percent = 100;
    info->fitToPage = 0;
    info->page = 0;
    info->border = 1;
    info->cropLargeObjects = 1;
}

double OS_Print_DrawScale() { return gPrint.scale; }
int16_t OS_Print_DrawOffsetX() { return gPrint.offsetX; }
int16_t OS_Print_DrawOffsetY() { return gPrint.offsetY; }
Bool OS_Print_IsPrinting() { return gPrint.printing; }

void OS_Print_SetScale(Sketch* sketch, const PrintPageInfo* info) {
    if (!sketch || !info) {
        gPrint.scale = 1.0;
        gPrint.printing = 0;
        return;
    }
    const double scale = info->percent > 0 ? info->percent / 100.0 : 1.0;
    gPrint.scale = scale;
    gPrint.printing = 1;
    OS_ScaleDrawingMetrics(scale);
}

Bool OS_Print_SetDrawing(double scale, int16_t offsetX, int16_t offsetY) {
    if (!std::isfinite(scale) || !(scale > 0.0)) return 0;
    gPrint.scale = scale;
    gPrint.offsetX = offsetX;
    gPrint.offsetY = offsetY;
    return 1;
}

void OS_Print_EndPrinting(Sketch* sketch) {
    gPrint = PrintDrawing{};
    OS_ScaleDrawingMetrics(1.0);
    if (!sketch) return;
    SketchCurrentGuard current(sketch);
    for (GObjRef obj = sketch->firstGObj; obj && obj != kNotListed; obj = obj->nextGObj) {
        if (GObjObjProc restyle = GObj_KindRow(obj->d.kind).restyle) restyle(obj);
    }
    Sketch_RecomputeAll(0);
}
