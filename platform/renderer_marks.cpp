// Grids (kind 8), axes (kind 9) with their tick labels, and path markers
// (kind 19).
#include <algorithm>
#include <cmath>

#include "engine/base/intgeom.h"
#include "engine/commands/prefs.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/axis.h"
#include "engine/objects/classdata.h"
#include "engine/objects/coordsys.h"
#include "platform/mfsos.h"
#include "platform/renderer.h"
#include "platform/renderer_private.h"

using namespace render;

namespace {

constexpr double kGridLineWidth = 0.75;
constexpr uint32_t kGridFormPolar = 0;
constexpr double kAxisLineWidth = 1.0;

// Distances in these constants are multiples of the marker's direction vector, not pixels, so a
// marker's size follows the length of that vector.
constexpr double kMarkerHalfBar = 0.75;      // of the direction vector, across it
constexpr double kCrossbarSpacing = 0.5;     // style 0
constexpr double kArrowSpacing = 0.75;       // arrows, and crossbars of styles above 3
constexpr double kMarkerSelectionAlpha = 0.25;
constexpr double kMarkerSelectionWidth = 0.5;
// Tick marks hold 1 to 4 marks; a larger count is never drawn beyond it.
constexpr uint32_t kMostMarks = 4;

// Bounds a value before it is cast to INT_Coord: casting a double beyond the integer's range is
// undefined.
double Clamp30000(double v) { return std::clamp(v, -30000.0, 30000.0); }

// Answers a + k * b; with a negative k it steps backwards along b.
RealPoint Add(RealPoint a, RealPoint b, double k = 1.0) { return {a.x + k * b.x, a.y + k * b.y}; }

void MoveTo(GCtx* c, RealPoint p) { GCtx_MoveTo(c, p.x + kPixelCentre, p.y + kPixelCentre); }
void LineTo(GCtx* c, RealPoint p) { GCtx_LineTo(c, p.x + kPixelCentre, p.y + kPixelCentre); }

}  // namespace

// ---- Grids -----------------------------------------------------------------------------------

void OS_DrawGridObject(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    Scope s(context);
    const CoordSysData* g = CoordSys_Data(obj);
    const RealPoint scale = g->unitPixels;
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones; both components are divisors below.
    if (!(scale.x > 0.0) || !(scale.y > 0.0)) return;
    const INT_Rect& u = s.record->updateRect;
    // Since v runs upward, the rectangle's bottom edge gives the smallest v and goes in the first
    // field. With origin.y 100, scale.y 50 and an update rectangle from y 0 to 300, v runs from
    // floor(-4) - 1 = -5 to ceil(2) + 1 = 3.
    const RealPoint origin = g->origin;
    // The update rectangle in grid units (v upward), grown by 1.
    INT_Rect units = {
        static_cast<INT_Coord>(Clamp30000(std::floor(-(u.bottom - origin.y) / scale.y) - 1)),
        static_cast<INT_Coord>(Clamp30000(std::floor((u.left - origin.x) / scale.x) - 1)),
        static_cast<INT_Coord>(Clamp30000(std::ceil(-(u.top - origin.y) / scale.y) + 1)),
        static_cast<INT_Coord>(Clamp30000(std::ceil((u.right - origin.x) / scale.x) + 1)),
    };
    const bool highlighted = Highlighted(obj);
    const Bool dots = g->isDotted ? 1 : 0;
    ShadowScope shadow(s.record, highlighted);
    GCtx_SetLineWidth(s.c, kGridLineWidth);
    // Both colours are set because the grid may be stroked as lines or filled as dots.
    if (highlighted) {
        SetHighlightStroke(s);
        SetHighlightFill(s);
    } else if (s.record->selectionDrawing) {
        // Only the fill is set in this mode; grid lines keep the stroke colour in force.
        const RGBColorStruct selection = OS_SelectionColor();
        OS_SetFillRGB(s.c, &selection, 1.0);
    } else {
        // The last argument picks the colour to set: 1 the stroke, for lines, and 0 the fill, for
        // dots.
        OS_SetObjectColor(s.c, &obj->d.color, obj, dots ? 0 : 1);
    }
    if (g->form == kGridFormPolar)
        Grid_DrawPolar(s.c, obj, &units, scale, origin, dots);
    else
        Grid_DrawRectangular(s.c, obj, &units, scale, origin, dots);
}

// ---- Axes ------------------------------------------------------------------------------------

void OS_DrawAxisObject(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    // The trace test comes before Scope and ShadowScope are made, so the straight procedure starts
    // from an untouched context.
    CanvasDrawContext* record = OS_DrawRecordForContext(context);
    if (record->traceDrawing) {
        OS_DrawStraightObject(context, obj);
        return;
    }
    Scope s(context);
    // A copy, so that growing it by 1 on each side leaves the record's update rectangle as it was.
    INT_Rect area = s.record->updateRect;
    INT_InsetRectClamped(&area, -1, -1);
    const bool highlighted = Highlighted(obj);
    ShadowScope shadow(s.record, highlighted);
    GCtx_SetLineWidth(s.c, kAxisLineWidth);
    // A highlighted axis stays at alpha 1; otherwise the object's own alpha, held to 0 to 1, is
    // handed to Axis_Draw.
    float alpha = 1.0f;
    if (highlighted) {
        SetHighlightStroke(s);
    } else {
        OS_SetObjectColor(s.c, &obj->d.color, obj, 1);
        OS_SetObjectColor(s.c, &obj->d.color, obj, 0);
        alpha = static_cast<float>(std::clamp(static_cast<double>(obj->d.alpha), 0.0, 1.0));
    }
    Axis_Draw(s.c, obj, &area, alpha);
}

void OS_DrawAxisTickLabel(GObjRef axis, double value, int32_t labelKind, const AxisDrawState* state, int32_t x,
                          int32_t y) {
    if (!axis || !state || !state->context || axis->d.kind != kKindAxis) return;
    // The label's index is value / tickStep, rounded: a step of 0.5 and a value of 1.5 give label
    // 3. A step of 0 leaves the index at 0, and index 0 draws no label.
    double index = 0.0;
    if (state->tickStep == -1.0)
        index = -value;
    else if (state->tickStep != 0.0)
        index = value / state->tickStep;
    // llround has no defined result for NaN, infinities or values beyond 64 bits, so those are
    // refused or clamped first; 1e15 is still exact in a double.
    if (!std::isfinite(index)) return;
    const int64_t labelIndex = std::llround(std::clamp(index, -1e15, 1e15));
    if (labelIndex == 0) return;
    AxisData* a = Axis_Data(axis);
    MFS_NodeStruct* tree = nullptr;
    const INT_Point offset = Axis_FindTickLabel(a->labelCache, axis, labelIndex, &tree);
    // Records who owns the tree: one found in the label cache stays there, one made here is
    // disposed of after drawing.
    const bool made = !tree;
    if (made) tree = Axis_MakeTickLabel(labelIndex, axis, labelKind, nullptr);
    if (!tree) return;
    const int32_t labelOffset = OS_EnginePixelDimensions().axisLabel[0];
    // The label moves away from the tick by labelOffset, down when labelsOnOtherSide is set and
    // left otherwise.
    double px = x, py = y;
    if (state->labelsOnOtherSide)
        py += labelOffset;
    else
        px -= labelOffset;
    // The point is filled y first, then x.
    const INT_Point origin = {static_cast<INT_Coord>(Clamp30000(py + offset.y)),
                              static_cast<INT_Coord>(Clamp30000(px + offset.x))};
    MFS_OS_DrawTreeInContext(state->context, tree, &a->labelStyle, origin, state->alpha, nullptr);
    if (made) MFS_DisposeNode(tree);
}

// ---- Path markers ---------------------------------------------------------------------------

void OS_DrawPathMarker(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    Scope s(context);
    const PathMarkerData* m = PathMarker_Data(obj);
    // The minimum is taken while the count is still unsigned, so a huge count becomes 4 and not a
    // negative number.
    const int32_t n = static_cast<int32_t>(std::min<uint32_t>(m->markCount, kMostMarks));
    if (n == 0) return;
    const RealPoint c = m->site, d = m->along;
    // The direction turned by a quarter, of the same length, so crossbars keep their proportions
    // at any angle.
    const RealPoint across = {-d.y, d.x};
    const bool highlighted = Highlighted(obj);
    ShadowScope shadow(s.record, highlighted);
    GCtx_SetLineWidth(s.c, OS_PenMetrics(WidthStyle(obj)).width);
    if (highlighted)
        SetHighlightStroke(s);
    else if (!s.record->selectionDrawing)
        OS_SetObjectColor(s.c, &obj->d.color, obj, 1);
    const uint32_t style = m->markStyle;
    if (style == 0 || style > 3) {
        const double step = style == 0 ? kCrossbarSpacing : kArrowSpacing;
        for (int32_t i = 0; i < n; ++i) {
            // Centres the row on the site: with n = 3 and step 0.5 the offsets are -0.5, 0 and
            // 0.5, with n = 2 they are -0.25 and 0.25. The bars gather in one path, stroked once
            // after the loop.
            const RealPoint p = Add(c, d, step * (i - (n - 1) / 2.0));
            MoveTo(s.c, Add(p, across, kMarkerHalfBar));
            LineTo(s.c, Add(p, across, -kMarkerHalfBar));
        }
        GCtx_StrokePath(s.c);
        return;
    }
    const RealPoint side = {d.y, -d.x};
    for (int32_t i = 0; i < n; ++i) {
        // Each arrow is one direction vector long and the row is centred on the site. For n = 1
        // the tip is at 0.5 and the back at -0.5; for n = 2 the tips are at 0.125 and 0.875, the
        // backs at -0.875 and -0.125.
        const RealPoint tip = Add(c, d, -kArrowSpacing * (n - 1) / 2.0 + 0.5 + i * kArrowSpacing);
        const RealPoint back = Add(tip, d, -1.0);
        MoveTo(s.c, Add(back, side, -1.0));
        LineTo(s.c, tip);
        LineTo(s.c, Add(back, side, 1.0));
        // Style 1 is an open arrowhead: two arms meeting at the tip, with no line across the back
        // and no fill.
        if (style == 1) {
            GCtx_StrokePath(s.c);
            continue;
        }
        // Neighbouring arrows overlap by a quarter of their length, so each is closed, filled and
        // stroked before the next, which then covers part of it.
        GCtx_ClosePath(s.c);
        if (style == 2) {
            // Style 2 looks hollow but hides what lies beneath it, including the arrow before.
            const RGBColorStruct back = OS_BackgroundColor();
            OS_SetFillRGB(s.c, &back, 1.0);
        } else if (highlighted) {
            SetHighlightFill(s);
        } else {
            OS_SetObjectColor(s.c, &obj->d.color, obj, 0);
        }
        GCtx_DrawPath(s.c, kGCtxFillStroke);
    }
}

void OS_DrawPathMarkerSelection(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    Scope s(context);
    const PathMarkerData* m = PathMarker_Data(obj);
    // The four corners are joined in stored order into one closed outline.
    for (int i = 0; i < 4; ++i) {
        const RealPoint corner = {static_cast<double>(m->hitQuad[i].x), static_cast<double>(m->hitQuad[i].y)};
        if (i == 0)
            MoveTo(s.c, corner);
        else
            LineTo(s.c, corner);
    }
    GCtx_ClosePath(s.c);
    const RGBColorStruct selection = OS_SelectionColor();
    // The fill is translucent so the marker stays visible beneath it.
    OS_SetFillRGB(s.c, &selection, kMarkerSelectionAlpha);
    SetSelectionStroke(s.c, kMarkerSelectionWidth);
    GCtx_DrawPath(s.c, kGCtxFillStroke);
}
