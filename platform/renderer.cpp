// The renderer's frame and the figures: points, straights, circles, arcs
// and their interiors, end marks, and the registration of every procedure.
#include "platform/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/base/constants.h"
#include "engine/base/intgeom.h"
#include "engine/commands/prefs.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/objects/classdata.h"
#include "engine/objects/polygon.h"
#include "engine/objects/straight.h"
#include "platform/print.h"
#include "platform/renderer_private.h"

namespace render {

namespace {

constexpr double kArcInteriorHighlightWidth = 3.0;

// The arrowhead's barbs stand 157.5 degrees off its direction; its notch
// lies three quarters of its size behind the tip.
constexpr double kBarbAngle = 2.74889357;
constexpr double kNotchDepth = 0.75;

// One hatch pattern for drawings outside a pass, remade when the Selection
// colour changes.
struct LooseHatch {
    GCtxPattern* pattern = nullptr;
    RGBColorStruct color = {};
};
LooseHatch gLooseHatch;

const GCtxPattern* LooseHatchPattern() {
    const RGBColorStruct selection = OS_SelectionColor();
    LooseHatch& h = gLooseHatch;
    if (h.pattern && h.color.red == selection.red && h.color.green == selection.green &&
        h.color.blue == selection.blue)
        return h.pattern;
    GCtx* cell = GCtx_NewImageContext(8, 8);
    if (!cell) return h.pattern;
    OS_SetStrokeRGB(cell, &selection, 1.0);
    GCtx_MoveTo(cell, 0, 0);
    GCtx_LineTo(cell, 8, 8);
    GCtx_MoveTo(cell, 8, 0);
    GCtx_LineTo(cell, 0, 8);
    GCtx_StrokePath(cell);
    if (GCtxPattern* made = GCtx_NewPattern(cell)) {
        GCtx_DisposePattern(h.pattern);
        h.pattern = made;
        h.color = selection;
    }
    GCtx_Dispose(cell);
    return h.pattern;
}

}  // namespace

Scope::Scope(GCtx* context) : c(context), record(OS_DrawRecordForContext(context)) {
    savedContext_ = record->graphicsContext;
    record->graphicsContext = c;
    GCtx_SaveState(c);
    OS_PrepareContext(c);
    GCtx_BeginPath(c);
}

Scope::~Scope() {
    GCtx_BeginPath(c);
    GCtx_RestoreState(c);
    record->graphicsContext = savedContext_;
}

ShadowScope::ShadowScope(CanvasDrawContext* record, bool on)
    : record_(record), on_(on && record->nestedInstanceDepth <= 0 && OS_BeginHighlightShadow(record)) {}

ShadowScope::~ShadowScope() {
    if (on_) OS_EndHighlightShadow(record_);
}

int OwnWidthStyle(GObjRef obj) { return std::clamp<int32_t>(obj->d.render.line.width, 0, kPenStyleCount - 1); }

int PointStyle(GObjRef obj) {
    const int style = std::clamp<int32_t>(obj->d.render.point.style, 0, kPointStyleCount - 1);
    return Highlighted(obj) ? OS_PointStyleMetrics(style).highlightedStyle : style;
}

int WidthStyle(GObjRef obj) {
    const int width = OwnWidthStyle(obj);
    return Highlighted(obj) ? OS_PenMetrics(width).highlightedWidth : width;
}

void SetHighlightStroke(const Scope& s) {
    const double* hc = s.record->highlightColorObject.rgba;
    GCtx_SetStrokeRGB(s.c, hc[0], hc[1], hc[2], 1.0);
}

void SetHighlightFill(const Scope& s) {
    const double* hc = s.record->highlightColorObject.rgba;
    GCtx_SetFillRGB(s.c, hc[0], hc[1], hc[2], 1.0);
}

void SetSelectionStroke(GCtx* c, double width) {
    const RGBColorStruct selection = OS_SelectionColor();
    OS_SetStrokeRGB(c, &selection, 1.0);
    GCtx_SetLineWidth(c, width);
    GCtx_SetLineDash(c, 0.0, nullptr, 0);
}

void SetObjectStroke(const Scope& s, GObjRef obj) {
    const int width = WidthStyle(obj);
    GCtx_SetLineWidth(s.c, OS_PenMetrics(width).width);
    if (s.record->selectionDrawing) return;
    if (Highlighted(obj)) {
        SetHighlightStroke(s);
        GCtx_SetLineDash(s.c, 0.0, nullptr, 0);
    } else {
        OS_SetObjectColor(s.c, &obj->d.color, obj, 1);
        OS_SetDashStyle(s.c, width, obj->d.render.line.stroke);
    }
}

void FillHatched(const Scope& s, Bool evenOdd) {
    const GCtxPattern* hatch = s.record->hatchPattern ? s.record->hatchPattern : LooseHatchPattern();
    GCtx_SetFillPattern(s.c, hatch);
    if (evenOdd)
        GCtx_EOFillPath(s.c);
    else
        GCtx_FillPath(s.c);
}

void AddCircle(GCtx* c, double x, double y, double radius) {
    GCtx_AddArc(c, x + kPixelCentre, y + kPixelCentre, radius, 0.0, tnq::kTwoPi, 0);
    GCtx_ClosePath(c);
}

void StrokeSegment(GCtx* c, RealPoint a, RealPoint b) {
    GCtx_MoveTo(c, a.x + kPixelCentre, a.y + kPixelCentre);
    GCtx_LineTo(c, b.x + kPixelCentre, b.y + kPixelCentre);
    GCtx_StrokePath(c);
}

void StrokeDoubleLine(GCtx* c, RealPoint a, RealPoint b, int widthStyle) {
    const double offset = OS_PenMetrics(widthStyle).selectionOffset;
    const bool across = std::fabs(b.x - a.x) > std::fabs(b.y - a.y);
    for (double side : {offset, -offset}) {
        const RealPoint shift = across ? RealPoint{0.0, side} : RealPoint{side, 0.0};
        StrokeSegment(c, {a.x + shift.x, a.y + shift.y}, {b.x + shift.x, b.y + shift.y});
    }
}

INT_Rect VisibleArea(const CanvasDrawContext* record) {
    INT_Rect area = *Sketch_CurrentSketchRect();
    if (INT_IsEmptyRect(&area)) area = record->updateRect;
    if (INT_IsEmptyRect(&area)) area = kStraightClipRect;
    const int32_t grow = static_cast<int32_t>(OS_LargestPointExtent()) + 2;
    INT_InsetRectClamped(&area, -grow, -grow);
    return area;
}

}  // namespace render

using namespace render;

namespace {

// ---- Straights ----------------------------------------------------------------------

// The part of a straight drawn on screen: between the ends the class
// computed, clipped to the visible area.
bool ScreenSegment(GObjRef obj, const CanvasDrawContext* record, RealPoint* a, RealPoint* b) {
    const StraightData* s = Straight_Data(obj);
    *a = Real(s->vis0);
    *b = Real(s->vis1);
    const INT_Rect area = VisibleArea(record);
    return Geom_ClipSegmentToRect(a, b, &area);
}

double DirectionAngle(const StraightData* s) {
    const double dx = s->p1.x - s->p0.x, dy = s->p1.y - s->p0.y;
    if (dx == 0.0) return dy >= 0.0 ? tnq::kHalfPi : -tnq::kHalfPi;
    double angle = std::atan(dy / dx);
    if (dx < 0.0) angle += tnq::kPi;
    return angle;
}

bool ArrowheadsWhenPrinted(GObjRef obj) {
    if (!OS_Print_IsPrinting() || !Prefs_App().exportArrowheads) return false;
    const uint32_t shape = Straight_Shape(obj);
    return shape == kGenusRay || shape == kGenusLine;
}

// Printing: from the defining points, a ray extended beyond p1 and a line
// beyond both points to the area printed (grown by the arrowhead when
// arrowheads are drawn), clipped to it; arrowheads where the object leaves
// the printed area.
void DrawPrintedStraight(const Scope& s, GObjRef obj, int width) {
    const StraightData* d = Straight_Data(obj);
    if (d->p0.x == d->p1.x && d->p0.y == d->p1.y) return;
    const bool arrows = ArrowheadsWhenPrinted(obj);
    const INT_Rect printed = s.record->updateRect;
    INT_Rect area = printed;
    if (arrows) {
        const int32_t grow = static_cast<int32_t>(std::ceil(OS_PenMetrics(width).arrowheadSize));
        INT_InsetRectClamped(&area, -grow, -grow);
    }
    const uint32_t shape = Straight_Shape(obj);
    RealPoint a = d->p0, b = d->p1;
    if (shape == kGenusRay || shape == kGenusLine) Geom_RayExitPoint(d->p0, d->p1, &area, &b);
    if (shape == kGenusLine) Geom_RayExitPoint(d->p1, d->p0, &area, &a);
    if (!Geom_ClipSegmentToRect(&a, &b, &area)) return;
    StrokeSegment(s.c, a, b);
    if (!arrows) return;
    if (!Highlighted(obj)) OS_SetObjectColor(s.c, &obj->d.color, obj, 0);
    const double angle = DirectionAngle(d);
    RealPoint tip;
    if (Geom_RayExitPoint(d->p0, d->p1, &printed, &tip)) OS_DrawLineEndMarkInto(s.c, kEndMarkArrowhead, angle, tip, width);
    if (shape == kGenusLine && Geom_RayExitPoint(d->p1, d->p0, &printed, &tip))
        OS_DrawLineEndMarkInto(s.c, kEndMarkArrowhead, angle + tnq::kPi, tip, width);
}

// ---- Polygons and arcs ------------------------------------------------------------------

void AddPolygonPath(GCtx* c, GObjRef obj) {
    const PolygonData* p = Polygon_Data(obj);
    if (!p->vertices) return;
    for (uint32_t i = 0; i < p->vertexCount; ++i) {
        const RealPoint v = p->vertices[i];
        if (i == 0)
            GCtx_MoveTo(c, v.x + kPixelCentre, v.y + kPixelCentre);
        else
            GCtx_LineTo(c, v.x + kPixelCentre, v.y + kPixelCentre);
    }
    GCtx_ClosePath(c);
}

bool ArcIsFlat(const ArcData* a) { return a->orientation == 0; }

void AddArcCurve(GCtx* c, const ArcData* a, double r) {
    const double cx = a->centre.x + kPixelCentre, cy = a->centre.y + kPixelCentre;
    GCtx_MoveTo(c, cx + r * std::cos(a->a0), cy + r * std::sin(a->a0));
    GCtx_AddArc(c, cx, cy, r, a->a0, a->a1, 0);
}

// A sector closes through the centre (a pie), an arc segment along its
// chord.
void AddArcInteriorPath(GCtx* c, GObjRef obj) {
    const ArcData* a = Arc_Data(obj);
    AddArcCurve(c, a, a->radius);
    if (obj->d.genus == kGenusArcSector) GCtx_LineTo(c, a->centre.x + kPixelCentre, a->centre.y + kPixelCentre);
    GCtx_ClosePath(c);
}

void AddDiscPath(GCtx* c, GObjRef obj) {
    const CircleData* d = Circle_Data(obj);
    AddCircle(c, d->centre.x, d->centre.y, d->radius);
}

// Interiors: the fill in the object's colour, and a highlighted one
// stroked again in the highlight colour.
void DrawInterior(GCtx* context, GObjRef obj, void (*addPath)(GCtx*, GObjRef), Bool evenOdd, double highlightWidth) {
    Scope s(context);
    const bool highlighted = Highlighted(obj);
    ShadowScope shadow(s.record, highlighted);
    addPath(s.c, obj);
    OS_SetObjectColor(s.c, &obj->d.color, obj, 0);
    if (evenOdd)
        GCtx_EOFillPath(s.c);
    else
        GCtx_FillPath(s.c);
    if (obj->d.kind == kKindPolygon && (obj->d.miscFormatFlags & kPolygonFormatShowsPerimeter) &&
        !s.record->selectionDrawing) {
        addPath(s.c, obj);
        const RGBColorStruct& c = obj->d.color;
        OS_SetStrokeRGB(s.c, &c, 1.0);
        GCtx_SetLineWidth(s.c, OS_PenMetrics(OwnWidthStyle(obj)).width);
        GCtx_StrokePath(s.c);
    }
    if (highlighted && !s.record->selectionDrawing) {
        addPath(s.c, obj);
        SetHighlightStroke(s);
        GCtx_SetLineWidth(s.c, highlightWidth);
        GCtx_StrokePath(s.c);
    }
}

void DrawInteriorSelection(GCtx* context, GObjRef obj, void (*addPath)(GCtx*, GObjRef), Bool evenOdd) {
    Scope s(context);
    addPath(s.c, obj);
    FillHatched(s, evenOdd);
}

bool PolygonDrawable(GObjRef obj) {
    const PolygonData* p = Polygon_Data(obj);
    return p->vertexCount > 0 && p->vertices;
}

}  // namespace

// ---- Registration ------------------------------------------------------------------------

void GObj_RendererDrawProcs() {
    struct RendererRow {
        uint32_t kind;
        GObjDrawProc draw;
        GObjDrawProc drawSelected;
    };
    static constexpr RendererRow kRows[] = {
        {kKindPoint, OS_DrawPointObject, OS_DrawPointSelection},
        {kKindStraight, OS_DrawStraightObject, nullptr},  // shared with axes
        {kKindCircle, OS_DrawCircleObject, OS_DrawCircleSelection},
        {kKindPolygon, OS_DrawPolygonInterior, OS_DrawPolygonInteriorSelection},
        {kKindCircleInterior, OS_DrawCircleInterior, OS_DrawCircleInteriorSelection},
        {kKindGrid, OS_DrawGridObject, OS_DrawGridObject},
        {kKindAxis, OS_DrawAxisObject, nullptr},  // shared with straights
        {kKindButton, OS_DrawActionButton, OS_DrawActionButtonSelection},
        {kKindArc, OS_DrawArcObject, OS_DrawArcSelection},
        {kKindArcInterior, OS_DrawArcInterior, OS_DrawArcInteriorSelection},
        {kKindPicture, OS_DrawPictureObject, OS_DrawPictureSelection},
        {kKindPathMarker, OS_DrawPathMarker, OS_DrawPathMarkerSelection},
    };
    for (const RendererRow& row : kRows) {
        GObjKindRow procs{};
        procs.draw = row.draw;
        procs.drawSelected = row.drawSelected;
        GObj_RegisterKind(row.kind, procs);
    }
    GObjSharedKindProcs shared{};
    shared.textDraw = OS_DrawTextObject;
    shared.textDrawSelected = OS_DrawTextObject;
    shared.straightDrawSelected = OS_DrawStraightSelection;
    GObj_RegisterSharedProcs(shared);
    RegisterImageClasses();
}

// ---- Points ---------------------------------------------------------------------------------

void OS_DrawPointObject(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    Scope s(context);
    const PointData* p = Point_Data(obj);
    const bool highlighted = Highlighted(obj);
    const OSPointStyleMetric& m = OS_PointStyleMetrics(PointStyle(obj));
    ShadowScope shadow(s.record, highlighted);
    if (highlighted) {
        SetHighlightFill(s);
        OS_SetStrokeRGB(s.c, &s.record->contrastColor, 1.0);
    } else {
        OS_SetObjectColor(s.c, &obj->d.color, obj, 0);
        OS_SetObjectColor(s.c, &s.record->contrastColor, obj, 1);
    }
    OS_DrawCircle(s.c, 1, static_cast<float>(p->x + kPixelCentre), static_cast<float>(p->y + kPixelCentre),
                  static_cast<float>(m.radius), static_cast<float>(m.outlineWidth));
    if (highlighted) {
        SetHighlightStroke(s);
        OS_DrawCircle(s.c, 0, static_cast<float>(p->x + kPixelCentre), static_cast<float>(p->y + kPixelCentre),
                      static_cast<float>(m.radius + m.outlineWidth + kHighlightRingGap),
                      static_cast<float>(kHighlightRingWidth));
    }
}

void OS_DrawPointSelection(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    Scope s(context);
    const PointData* p = Point_Data(obj);
    const int style = std::clamp<int32_t>(obj->d.render.point.style, 0, kPointStyleCount - 1);
    const OSPointStyleMetric& m = OS_PointStyleMetrics(style);
    SetSelectionStroke(s.c, m.selectionRingWidth);
    AddCircle(s.c, p->x, p->y, m.radius + kHighlightRingGap + m.selectionRingWidth / 2);
    GCtx_StrokePath(s.c);
}

// ---- Straights ------------------------------------------------------------------------------

void OS_DrawStraightObject(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    Scope s(context);
    const bool highlighted = Highlighted(obj);
    ShadowScope shadow(s.record, highlighted);
    SetObjectStroke(s, obj);
    if (OS_Print_IsPrinting()) {
        DrawPrintedStraight(s, obj, WidthStyle(obj));
        return;
    }
    RealPoint a, b;
    if (ScreenSegment(obj, s.record, &a, &b)) StrokeSegment(s.c, a, b);
}

void OS_DrawStraightSelection(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    Scope s(context);
    RealPoint a, b;
    if (!ScreenSegment(obj, s.record, &a, &b)) return;
    SetSelectionStroke(s.c, kSelectionLineWidth);
    StrokeDoubleLine(s.c, a, b, OwnWidthStyle(obj));
}

// ---- Circles and discs -------------------------------------------------------------------

void OS_DrawCircleObject(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    Scope s(context);
    ShadowScope shadow(s.record, Highlighted(obj));
    SetObjectStroke(s, obj);
    AddDiscPath(s.c, obj);
    GCtx_StrokePath(s.c);
}

void OS_DrawCircleSelection(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    Scope s(context);
    const CircleData* d = Circle_Data(obj);
    const double offset = OS_PenMetrics(OwnWidthStyle(obj)).selectionRingOffset;
    SetSelectionStroke(s.c, kSelectionLineWidth);
    for (double r : {d->radius + offset, d->radius - offset}) {
        if (r <= 0.0) continue;
        AddCircle(s.c, d->centre.x, d->centre.y, r);
        GCtx_StrokePath(s.c);
    }
}

void OS_DrawCircleInterior(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    DrawInterior(context, obj, AddDiscPath, 0, kHighlightRingWidth);
}

void OS_DrawCircleInteriorSelection(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    DrawInteriorSelection(context, obj, AddDiscPath, 0);
}

// ---- Polygons --------------------------------------------------------------------------------

void OS_DrawPolygonInterior(GCtx* context, GObjRef obj) {
    if (!context || !obj || !PolygonDrawable(obj)) return;
    DrawInterior(context, obj, AddPolygonPath, 1, kHighlightRingWidth);
}

void OS_DrawPolygonInteriorSelection(GCtx* context, GObjRef obj) {
    if (!context || !obj || !PolygonDrawable(obj)) return;
    DrawInteriorSelection(context, obj, AddPolygonPath, 1);
}

// ---- Arcs --------------------------------------------------------------------------------------

void OS_DrawArcObject(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    Scope s(context);
    const ArcData* a = Arc_Data(obj);
    ShadowScope shadow(s.record, Highlighted(obj));
    SetObjectStroke(s, obj);
    if (ArcIsFlat(a)) {
        StrokeSegment(s.c, Real(a->ie0), Real(a->ie1));
        return;
    }
    AddArcCurve(s.c, a, a->radius);
    GCtx_StrokePath(s.c);
}

void OS_DrawArcSelection(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    Scope s(context);
    const ArcData* a = Arc_Data(obj);
    const int width = OwnWidthStyle(obj);
    SetSelectionStroke(s.c, kSelectionLineWidth);
    if (ArcIsFlat(a)) {
        StrokeDoubleLine(s.c, Real(a->ie0), Real(a->ie1), width);
        return;
    }
    const double offset = OS_PenMetrics(width).selectionRingOffset;
    for (double r : {a->radius + offset, a->radius - offset}) {
        if (r <= 0.0) continue;
        AddArcCurve(s.c, a, r);
        GCtx_StrokePath(s.c);
    }
}

void OS_DrawArcInterior(GCtx* context, GObjRef obj) {
    if (!context || !obj || ArcIsFlat(Arc_Data(obj))) return;
    DrawInterior(context, obj, AddArcInteriorPath, 0, kArcInteriorHighlightWidth);
}

void OS_DrawArcInteriorSelection(GCtx* context, GObjRef obj) {
    if (!context || !obj || ArcIsFlat(Arc_Data(obj))) return;
    DrawInteriorSelection(context, obj, AddArcInteriorPath, 0);
}

// ---- End marks ---------------------------------------------------------------------------------

void OS_DrawLineEndMarkInto(GCtx* context, int32_t mode, double angle, RealPoint point, int32_t lineWidth) {
    if (!context || (mode != kEndMarkDot && mode != kEndMarkArrowhead)) return;
    const OSPenMetric& pen = OS_PenMetrics(lineWidth);
    GCtx_SaveState(context);
    GCtx_BeginPath(context);
    if (mode == kEndMarkDot) {
        GCtx_AddArc(context, point.x, point.y, pen.endDotRadius, 0.0, tnq::kTwoPi, 0);
        GCtx_ClosePath(context);
        GCtx_FillPath(context);
    } else {
        const double size = pen.arrowheadSize;
        auto at = [&](double a, double r) { return RealPoint{point.x + r * std::cos(a), point.y + r * std::sin(a)}; };
        const RealPoint barb1 = at(angle + kBarbAngle, size), barb2 = at(angle - kBarbAngle, size);
        const RealPoint notch = at(angle + tnq::kPi, kNotchDepth * size);
        GCtx_MoveTo(context, barb1.x, barb1.y);
        GCtx_LineTo(context, point.x, point.y);
        GCtx_LineTo(context, barb2.x, barb2.y);
        GCtx_LineTo(context, notch.x, notch.y);
        GCtx_ClosePath(context);
        GCtx_SetLineWidth(context, pen.width);
        GCtx_SetLineJoin(context, kGCtxJoinRound);
        GCtx_DrawPath(context, kGCtxFillStroke);
    }
    GCtx_RestoreState(context);
}

void OS_DrawLineEndMark(int32_t mode, double angle, RealPoint point, int32_t lineWidth) {
    Sketch* sketch = Sketch_GetCurrent();
    auto* record = sketch ? static_cast<CanvasDrawContext*>(sketch->SketchOS_ptr) : nullptr;
    if (record) OS_DrawLineEndMarkInto(record->graphicsContext, mode, angle, point, lineWidth);
}
