/*
 * Turns a page's device size and resolution into a drawing scale, and holds that scale, the offset
 * and the printing flags in one shared record that drawing code reads through the getters.
 * Beginning to print sets the flags and then computes the scale, which also fills in the page's
 * border, size and centring offset. Ending clears the record first and then refreshes the sketch,
 * so each begin needs a matching end.
 */
#include "platform/print.h"

#include <algorithm>
#include <cmath>

#include "engine/commands/prefs.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "platform/drawmetrics.h"

namespace {

struct PrintDrawing {
    double scale = 1.0;
    int16_t offsetX = 0;
    int16_t offsetY = 0;
    Bool printing = 0;
    Bool callerFlag = 0;
};

PrintDrawing gPrint;

constexpr double kFullSize = 100.0;

// Keeps the result within int16_t, dropping any fraction. NaN is caught first because std::clamp
// would pass it through and the cast would then be undefined.
int16_t Clamp30000(double v) {
    if (!(v == v)) return 0;  // NaN
    return static_cast<int16_t>(std::clamp(v, -30000.0, 30000.0));
}

// Device pixels a sketch pixel covers: printer over screen resolution, or
// 1 when either is unknown.
double DeviceRatio(int32_t dpi) {
    const double screen = Prefs_App().screenResolution;
    if (dpi <= 0 || !(screen > 0.0)) return 1.0;
    return dpi / screen;
}

// Pages across an extent: (area - 1) / page + 1, 0 for an empty page.
int32_t PageCount(int32_t area, int32_t page) { return page > 0 ? (area - 1) / page + 1 : 0; }

}  // namespace

void OS_Print_InitSettings(PrintPageInfo* info) {
    info->percentReduction = kFullSize;
    info->fitToPage = 0;
    info->pageNum = 0;
    info->disableBorder = 0;
    info->cropLargeObjects = 1;
}

// The flags are set even when the sketch or info is null, and only OS_Print_EndPrinting clears
// them.
void OS_Print_BeginPrinting(Sketch* sketch, Bool flag, PrintPageInfo* info) {
    gPrint.printing = 1;
    gPrint.callerFlag = flag;
    OS_Print_SetScale(sketch, info);
}

void OS_Print_SetScale(Sketch* sketch, PrintPageInfo* info) {
    // This exit leaves the drawing metrics and the page record as they were.
    if (!sketch || !info) {
        gPrint.scale = 1.0;
        return;
    }
    const double r = DeviceRatio(info->printDPI);
    const int32_t b = info->disableBorder || info->printDPI <= 0 ? 0 : info->printDPI / 4;
    const double pageW = info->printPagePixels.x, pageH = info->printPagePixels.y;
    const INT_Rect& content = sketch->mostRecentSignificantPrimalDomain;
    const double contentW = static_cast<double>(content.right) - content.left;
    const double contentH = static_cast<double>(content.bottom) - content.top;
    if (info->fitToPage && contentW > 0.0 && contentH > 0.0) {
        // The tighter axis wins. With r = 4, b = 72, a page 2304 wide and content 1080 wide, the
        // width gives 2160 x 100 / 4320 = 50 percent.
        const double fit = std::min((pageW - 2 * b) * kFullSize / (r * contentW), (pageH - 2 * b) * kFullSize / (r * contentH));
        // Borders wider than the page make the fit negative; the earlier percentage then stays.
        if (fit > 0.0 && std::isfinite(fit)) info->percentReduction = fit;
    }
    // Keeps s above zero for the divisions below.
    if (!(info->percentReduction > 0.0) || !std::isfinite(info->percentReduction)) info->percentReduction = kFullSize;
    const double s = r * info->percentReduction / kFullSize;
    gPrint.scale = s;
    OS_Print_ScaleMetrics(info->printDPI, s);
    // Continuing the example, s = 2, so the border is 36 and the page 1152 wide, exactly the
    // content plus two borders: one page across.
    info->border = Clamp30000(std::floor(b / s));
    info->pageSize = {Clamp30000(std::ceil(pageH / s)), Clamp30000(std::ceil(pageW / s))};
    // The printed area: the content grown by the border.
    const int32_t areaW = static_cast<int32_t>(contentW) + 2 * info->border;
    const int32_t areaH = static_cast<int32_t>(contentH) + 2 * info->border;
    // An area of 1000 on pages of 500 takes 2 pages, 1001 takes 3.
    const int32_t pagesX = PageCount(areaW, info->pageSize.x), pagesY = PageCount(areaH, info->pageSize.y);
    info->topLeftOffset = {Clamp30000((double(pagesY) * info->pageSize.y - areaH) / 2),
                           Clamp30000((double(pagesX) * info->pageSize.x - areaW) / 2)};
}

void OS_Print_ScaleMetrics(int32_t dpi, double scale) {
    OS_ScaleDrawingMetrics(scale);
    OS_ResetDrawingMetrics();
    OS_ScaleEnginePixelDimensions(scale, DeviceRatio(dpi));
}

void OS_Print_EndPrinting(Sketch* sketch) {
    gPrint = PrintDrawing{};
    OS_ResetDrawingMetrics();
    OS_ScaleDrawingMetrics(1.0);
    if (!sketch) return;
    // Sketch_RecomputeAll is passed no sketch, so the guard must still be alive when it runs.
    SketchCurrentGuard current(sketch);
    for (GObjRef obj = sketch->firstGObj; obj && obj != kNotListed; obj = obj->nextGObj) {
        if (GObjObjProc restyle = GObj_KindRow(obj->d.kind).restyle) restyle(obj);
    }
    Sketch_RecomputeAll(0);
}

double OS_Print_DrawScale() { return gPrint.scale; }
int16_t OS_Print_DrawOffsetX() { return gPrint.offsetX; }
int16_t OS_Print_DrawOffsetY() { return gPrint.offsetY; }
Bool OS_Print_IsPrinting() { return gPrint.printing; }
Bool OS_Print_CallerFlag() { return gPrint.callerFlag; }

Bool OS_Print_SetDrawing(double scale, int16_t offsetX, int16_t offsetY) {
    // Refusing before any assignment keeps scale and offsets consistent.
    if (!std::isfinite(scale) || !(scale > 0.0)) return 0;
    gPrint.scale = scale;
    gPrint.offsetX = offsetX;
    gPrint.offsetY = offsetY;
    return 1;
}
