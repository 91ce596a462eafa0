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
#include "platform/drawmetrics.h"
#include "platform/gctx.h"
#include "platform/print.h"

namespace {

// ---- Metrics the renderer adds to drawmetrics.h -----------------------------------------
//
// Unscaled; they scale with the drawing metrics, whose factor is read back
// from the pen of width style 1 (1.0 pixel unscaled).

constexpr double kUnscaledPen1Width = 1.0;

struct PointStyleExtra {
    double selectionRingWidth;
    int highlightedStyle;  // a row index, never scaled
};
constexpr PointStyleExtra kPointExtras[kPointStyleCount] = {
    {1.0, 1},
    {1.5, 2},
    {2.0, 3},
    {3.0, 2},
};

struct PenExtra {
    double selectionOffset;      // rounded after scaling: floor(v x f + 0.5)
    double selectionRingOffset;
    int highlightedWidth;        // a row index, never scaled
};
constexpr PenExtra kPenExtras[kPenStyleCount] = {
    {2.0, 2.0, 2},
    {2.0, 2.0, 2},
    {3.0, 3.0, 3},
    {4.0, 4.0, 2},
};

// On and off lengths by width style: dotted, then dashed.
constexpr double kDashes[kPenStyleCount][2][2] = {
    {{0.5, 3.0}, {8.0, 6.0}},
    {{0.75, 3.0}, {8.0, 6.0}},
    {{1.0, 6.0}, {10.0, 8.0}},
    {{1.0, 10.0}, {10.0, 12.0}},
};

constexpr int kStrokeDotted = 0;
constexpr int kStrokeDashed = 1;

// Widths of the highlight strokes around interiors and of the point's ring.
constexpr double kHighlightRingWidth = 2.5;
constexpr double kHighlightRingGap = 1.5;
constexpr double kArcInteriorHighlightWidth = 3.0;
constexpr double kSelectionLineWidth = 1.0;

// The hatch pattern's cell.
constexpr double kHatchStep = 8.0;

// Half a pixel: one-pixel lines fall on pixel centres.
constexpr double kPixelCentre = 0.5;

constexpr int kColorSelection = 6;
constexpr int kColorBackground = 7;
constexpr uint16_t kDarkHighByte = 125;

constexpr uint8_t kRenderHighlighted = 1;
constexpr uint8_t kRenderHalfDimmed = 4;
constexpr uint8_t kRenderFading = 8;
constexpr uint8_t kRenderStagedFade = 16;

int32_t gFadeLevel = 0;

double MetricScale() { return OS_PenMetrics(1).width / kUnscaledPen1Width; }

int ClampStyle(int32_t style) { return std::clamp<int32_t>(style, 0, kPointStyleCount - 1); }

const RGBColorStruct* ColorComponents() {
    const SketchPrefStruct* prefs = Sketch_GetPrefs();
    return prefs ? prefs->colors.component : Prefs_App().sketch.colors.component;
}

Bool BackgroundIsDark() {
    const RGBColorStruct& c = ColorComponents()[kColorBackground];
    return (c.red >> 8) < kDarkHighByte && (c.green >> 8) < kDarkHighByte && (c.blue >> 8) < kDarkHighByte;
}

bool Highlighted(GObjRef obj) { return (obj->renderState & kRenderHighlighted) != 0; }

// ---- Colour and pen -------------------------------------------------------------------

double Channel(uint16_t v) { return v / 65535.0; }

void SetStroke(GCtx* c, const RGBColorStruct& color, double alpha) {
    GCtx_SetStrokeRGB(c, Channel(color.red), Channel(color.green), Channel(color.blue), alpha);
}

void SetFill(GCtx* c, const RGBColorStruct& color, double alpha) {
    GCtx_SetFillRGB(c, Channel(color.red), Channel(color.green), Channel(color.blue), alpha);
}

// The object's opacity, dimmed as its render state asks.
double ObjectAlpha(GObjRef obj) {
    double alpha = obj->d.alpha;
    if (obj->renderState & (kRenderHalfDimmed | kRenderFading | kRenderStagedFade)) alpha *= OS_GetObjectAlpha(obj);
    // An opacity read from a damaged document may be anything, NaN too.
    if (!(alpha > 0.0)) return 0.0;
    return alpha < 1.0 ? alpha : 1.0;
}

// The line width style an object is stroked with, raised when it is
// highlighted.
int WidthStyle(GObjRef obj) {
    const int style = ClampStyle(obj->d.render.line.width);
    return Highlighted(obj) ? kPenExtras[style].highlightedWidth : style;
}

void SetDash(GCtx* c, int widthStyle, int32_t strokeStyle) {
    double lengths[2];
    if (!OS_DashPattern(widthStyle, strokeStyle, lengths)) {
        GCtx_SetLineDash(c, 0.0, nullptr, 0);
        return;
    }
    if (OS_Print_IsPrinting()) {
        lengths[0] *= OS_Print_DrawScale();
        lengths[1] *= OS_Print_DrawScale();
    }
    GCtx_SetLineDash(c, 0.0, lengths, 2);
}

// The stroke of a curve or straight: the highlight colour, solid, when
// highlighted; else the object's colour and dash.
void SetObjectStroke(GCtx* c, GObjRef obj) {
    const int width = WidthStyle(obj);
    GCtx_SetLineWidth(c, OS_PenMetrics(width).width);
    if (Highlighted(obj)) {
        SetStroke(c, OS_HighlightColor(), 1.0);
        GCtx_SetLineDash(c, 0.0, nullptr, 0);
    } else {
        SetStroke(c, obj->d.color, ObjectAlpha(obj));
        SetDash(c, width, obj->d.render.line.stroke);
    }
}

void SetSelectionStroke(GCtx* c, double width) {
    SetStroke(c, OS_SelectionColor(), 1.0);
    GCtx_SetLineWidth(c, width);
    GCtx_SetLineDash(c, 0.0, nullptr, 0);
}

// Saves the state and sets round caps and bevel joins; restores on exit.
class DrawScope {
public:
    explicit DrawScope(GCtx* context) : context_(context) {
        GCtx_SaveState(context_);
        GCtx_SetLineCap(context_, kGCtxCapRound);
        GCtx_SetLineJoin(context_, kGCtxJoinBevel);
        GCtx_BeginPath(context_);
    }
    ~DrawScope() {
        GCtx_BeginPath(context_);
        GCtx_RestoreState(context_);
    }
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

private:
    GCtx* context_;
};

// ---- Shapes ----------------------------------------------------------------------------

void AddCircle(GCtx* c, double cx, double cy, double r) {
    GCtx_AddEllipseInRect(c, cx + kPixelCentre - r, cy + kPixelCentre - r, 2 * r, 2 * r);
}

void StrokeLine(GCtx* c, RealPoint a, RealPoint b) {
    GCtx_MoveTo(c, a.x + kPixelCentre, a.y + kPixelCentre);
    GCtx_LineTo(c, b.x + kPixelCentre, b.y + kPixelCentre);
    GCtx_StrokePath(c);
}

RealPoint Real(INT_Point p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

// Two one-pixel lines beside a-b, offset by the width style's selection
// offset across the line: in y when it runs more across than down, else
// in x.
void StrokeDoubleLine(GCtx* c, RealPoint a, RealPoint b, int widthStyle) {
    const double offset = std::floor(kPenExtras[widthStyle].selectionOffset * MetricScale() + 0.5);
    const bool across = std::fabs(b.x - a.x) > std::fabs(b.y - a.y);
    for (double side : {offset, -offset}) {
        const RealPoint shift = across ? RealPoint{0.0, side} : RealPoint{side, 0.0};
        StrokeLine(c, {a.x + shift.x, a.y + shift.y}, {b.x + shift.x, b.y + shift.y});
    }
}

// The area a straight is clipped to: while printing the area being drawn,
// else the sketch's visible rectangle (the layout's clipping rectangle
// when the sketch has none yet); grown so that caps never show at its edge.
INT_Rect StraightClipRect(int widthStyle) {
    INT_Rect rect = *Sketch_CurrentSketchRect();
    const Sketch* sketch = Sketch_GetCurrent();
    if (OS_Print_IsPrinting() && sketch && !INT_IsEmptyRect(&sketch->renderRect)) rect = sketch->renderRect;
    if (INT_IsEmptyRect(&rect)) rect = kStraightClipRect;
    const int32_t grow = static_cast<int32_t>(std::ceil(OS_PenMetrics(widthStyle).extent)) + 2;
    INT_InsetRectClamped(&rect, -grow, -grow);
    return rect;
}

// The part of a straight to stroke: a segment whole, a ray from p0 and a
// line both ways, each clipped to the clip rectangle.  False when nothing
// of it is left.
bool StraightPiece(GObjRef obj, int widthStyle, RealPoint* a, RealPoint* b) {
    const StraightData* s = Straight_Data(obj);
    if (s->d.x == 0.0 && s->d.y == 0.0) return false;
    const uint32_t shape = Straight_Shape(obj);
    if (shape == kGenusSegment) {
        *a = s->p0;
        *b = s->p1;
        return true;
    }
    const INT_Rect clip = StraightClipRect(widthStyle);
    double lo = 0.0, hi = 0.0;
    if (!Straight_ClipParamsToRect(obj, &clip, &lo, &hi)) return false;
    if (shape == kGenusRay) lo = std::max(lo, 0.0);
    if (!(lo < hi)) return false;
    *a = {s->p0.x + lo * s->d.x, s->p0.y + lo * s->d.y};
    *b = {s->p0.x + hi * s->d.x, s->p0.y + hi * s->d.y};
    return true;
}

bool ArcIsFlat(const ArcData* a) { return a->orientation == 0; }

// The arc's curve from E0 clockwise to E1, at radius r about its centre.
void AddArcCurve(GCtx* c, const ArcData* a, double r) {
    GCtx_AddArc(c, a->centre.x + kPixelCentre, a->centre.y + kPixelCentre, r, a->a0, a->a1, 0);
}

// A sector closes through the centre, an arc segment along its chord.
void AddArcInteriorPath(GCtx* c, GObjRef obj) {
    const ArcData* a = Arc_Data(obj);
    AddArcCurve(c, a, a->radius);
    if (Genus_IsA(obj->d.genus, kGenusArcSector))
        GCtx_LineTo(c, a->centre.x + kPixelCentre, a->centre.y + kPixelCentre);
    GCtx_ClosePath(c);
}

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

void AddDiscPath(GCtx* c, GObjRef obj) {
    const CircleData* d = Circle_Data(obj);
    AddCircle(c, d->centre.x, d->centre.y, d->radius);
}

// Fills the shape that addPath builds with the hatch pattern: the diagonals
// x - y = 8k and x + y = 8k over the object's bounds (clipped to the
// visible area), in the Selection colour.
void HatchFill(GCtx* c, GObjRef obj, void (*addPath)(GCtx*, GObjRef), Bool evenOdd) {
    DrawScope scope(c);
    addPath(c, obj);
    GCtx_ClipToPath(c, evenOdd);
    INT_Rect area = obj->geomBounds;
    INT_InsetRectClamped(&area, -2, -2);
    const INT_Rect* visible = Sketch_CurrentSketchRect();
    if (!INT_IsEmptyRect(visible) && !INT_IntersectRect(visible, &area)) return;
    SetSelectionStroke(c, kSelectionLineWidth);
    const double left = area.left, right = area.right + 1.0, top = area.top, bottom = area.bottom + 1.0;
    // x - y = k: k runs over [left - bottom, right - top].
    for (double k = std::floor((left - bottom) / kHatchStep) * kHatchStep; k <= right - top; k += kHatchStep) {
        GCtx_MoveTo(c, left, left - k);
        GCtx_LineTo(c, right, right - k);
    }
    // x + y = k: k runs over [left + top, right + bottom].
    for (double k = std::floor((left + top) / kHatchStep) * kHatchStep; k <= right + bottom; k += kHatchStep) {
        GCtx_MoveTo(c, left, k - left);
        GCtx_LineTo(c, right, k - right);
    }
    GCtx_StrokePath(c);
}

// Strokes the shape again in the highlight colour, when highlighted.
void StrokeHighlight(GCtx* c, GObjRef obj, void (*addPath)(GCtx*, GObjRef), double width) {
    if (!Highlighted(obj)) return;
    addPath(c, obj);
    SetStroke(c, OS_HighlightColor(), 1.0);
    GCtx_SetLineWidth(c, width);
    GCtx_SetLineDash(c, 0.0, nullptr, 0);
    GCtx_StrokePath(c);
}

void FillInterior(GCtx* c, GObjRef obj, void (*addPath)(GCtx*, GObjRef), Bool evenOdd) {
    addPath(c, obj);
    SetFill(c, obj->d.color, ObjectAlpha(obj));
    if (evenOdd)
        GCtx_EOFillPath(c);
    else
        GCtx_FillPath(c);
}

bool Drawable(GCtx* context, GObjRef obj) { return context && obj; }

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
        {kKindStraight, OS_DrawStraightObject, nullptr},  // selection marks are shared with axes
        {kKindCircle, OS_DrawCircleObject, OS_DrawCircleSelection},
        {kKindPolygon, OS_DrawPolygonInterior, OS_DrawPolygonInteriorSelection},
        {kKindCircleInterior, OS_DrawCircleInterior, OS_DrawCircleInteriorSelection},
        {kKindArc, OS_DrawArcObject, OS_DrawArcSelection},
        {kKindArcInterior, OS_DrawArcInterior, OS_DrawArcInteriorSelection},
    };
    for (const RendererRow& row : kRows) {
        GObjKindRow procs{};
        procs.draw = row.draw;
        procs.drawSelected = row.drawSelected;
        GObj_RegisterKind(row.kind, procs);
    }
    GObjSharedKindProcs shared{};
    shared.straightDrawSelected = OS_DrawStraightSelection;
    GObj_RegisterSharedProcs(shared);
}

// ---- Points ---------------------------------------------------------------------------------

void OS_DrawPointObject(GCtx* context, GObjRef obj) {
    if (!Drawable(context, obj)) return;
    DrawScope scope(context);
    const PointData* p = Point_Data(obj);
    const bool highlighted = Highlighted(obj);
    int style = ClampStyle(obj->d.render.point.style);
    if (highlighted) style = kPointExtras[style].highlightedStyle;
    const OSPointStyleMetric& m = OS_PointStyleMetrics(style);
    if (highlighted) {
        SetFill(context, OS_HighlightColor(), 1.0);
        SetStroke(context, OS_ContrastColor(), 1.0);
    } else {
        const double alpha = ObjectAlpha(obj);
        SetFill(context, obj->d.color, alpha);
        SetStroke(context, OS_ContrastColor(), alpha);
    }
    AddCircle(context, p->x, p->y, m.radius);
    if (m.outlineWidth != 0.0) {
        GCtx_SetLineWidth(context, m.outlineWidth);
        GCtx_DrawPath(context, kGCtxFillStroke);
    } else {
        GCtx_FillPath(context);
    }
    if (highlighted) {
        AddCircle(context, p->x, p->y, m.radius + m.outlineWidth + kHighlightRingGap);
        SetStroke(context, OS_HighlightColor(), 1.0);
        GCtx_SetLineWidth(context, kHighlightRingWidth);
        GCtx_StrokePath(context);
    }
}

void OS_DrawPointSelection(GCtx* context, GObjRef obj) {
    if (!Drawable(context, obj)) return;
    DrawScope scope(context);
    const PointData* p = Point_Data(obj);
    const int style = ClampStyle(obj->d.render.point.style);
    const double ring = kPointExtras[style].selectionRingWidth * MetricScale();
    SetSelectionStroke(context, ring);
    AddCircle(context, p->x, p->y, OS_PointStyleMetrics(style).radius + kHighlightRingGap + ring / 2);
    GCtx_StrokePath(context);
}

// ---- Straights ------------------------------------------------------------------------------

void OS_DrawStraightObject(GCtx* context, GObjRef obj) {
    if (!Drawable(context, obj)) return;
    DrawScope scope(context);
    RealPoint a, b;
    if (!StraightPiece(obj, WidthStyle(obj), &a, &b)) return;
    SetObjectStroke(context, obj);
    StrokeLine(context, a, b);
}

void OS_DrawStraightSelection(GCtx* context, GObjRef obj) {
    if (!Drawable(context, obj)) return;
    DrawScope scope(context);
    const int width = ClampStyle(obj->d.render.line.width);
    RealPoint a, b;
    if (!StraightPiece(obj, width, &a, &b)) return;
    SetSelectionStroke(context, kSelectionLineWidth);
    StrokeDoubleLine(context, a, b, width);
}

// ---- Circles and discs -------------------------------------------------------------------

void OS_DrawCircleObject(GCtx* context, GObjRef obj) {
    if (!Drawable(context, obj)) return;
    DrawScope scope(context);
    SetObjectStroke(context, obj);
    AddDiscPath(context, obj);
    GCtx_StrokePath(context);
}

void OS_DrawCircleSelection(GCtx* context, GObjRef obj) {
    if (!Drawable(context, obj)) return;
    DrawScope scope(context);
    const CircleData* d = Circle_Data(obj);
    const int width = ClampStyle(obj->d.render.line.width);
    const double offset = kPenExtras[width].selectionRingOffset * MetricScale();
    SetSelectionStroke(context, kSelectionLineWidth);
    for (double r : {d->radius + offset, d->radius - offset}) {
        if (r <= 0.0) continue;
        AddCircle(context, d->centre.x, d->centre.y, r);
        GCtx_StrokePath(context);
    }
}

void OS_DrawCircleInterior(GCtx* context, GObjRef obj) {
    if (!Drawable(context, obj)) return;
    DrawScope scope(context);
    FillInterior(context, obj, AddDiscPath, 0);
    StrokeHighlight(context, obj, AddDiscPath, kHighlightRingWidth);
}

void OS_DrawCircleInteriorSelection(GCtx* context, GObjRef obj) {
    if (!Drawable(context, obj)) return;
    HatchFill(context, obj, AddDiscPath, 0);
}

// ---- Polygons --------------------------------------------------------------------------------

void OS_DrawPolygonInterior(GCtx* context, GObjRef obj) {
    if (!Drawable(context, obj)) return;
    const PolygonData* p = Polygon_Data(obj);
    if (p->vertexCount == 0 || !p->vertices) return;
    DrawScope scope(context);
    FillInterior(context, obj, AddPolygonPath, 1);
    if (obj->d.miscFormatFlags & kPolygonFormatShowsPerimeter) {
        AddPolygonPath(context, obj);
        SetStroke(context, obj->d.color, 1.0);
        GCtx_SetLineWidth(context, OS_PenMetrics(ClampStyle(obj->d.render.line.width)).width);
        GCtx_StrokePath(context);
    }
    StrokeHighlight(context, obj, AddPolygonPath, kHighlightRingWidth);
}

void OS_DrawPolygonInteriorSelection(GCtx* context, GObjRef obj) {
    if (!Drawable(context, obj)) return;
    const PolygonData* p = Polygon_Data(obj);
    if (p->vertexCount == 0 || !p->vertices) return;
    HatchFill(context, obj, AddPolygonPath, 1);
}

// ---- Arcs --------------------------------------------------------------------------------------

void OS_DrawArcObject(GCtx* context, GObjRef obj) {
    if (!Drawable(context, obj)) return;
    DrawScope scope(context);
    const ArcData* a = Arc_Data(obj);
    SetObjectStroke(context, obj);
    if (ArcIsFlat(a)) {
        StrokeLine(context, Real(a->ie0), Real(a->ie1));
        return;
    }
    AddArcCurve(context, a, a->radius);
    GCtx_StrokePath(context);
}

void OS_DrawArcSelection(GCtx* context, GObjRef obj) {
    if (!Drawable(context, obj)) return;
    DrawScope scope(context);
    const ArcData* a = Arc_Data(obj);
    const int width = ClampStyle(obj->d.render.line.width);
    SetSelectionStroke(context, kSelectionLineWidth);
    if (ArcIsFlat(a)) {
        StrokeDoubleLine(context, Real(a->ie0), Real(a->ie1), width);
        return;
    }
    const double offset = kPenExtras[width].selectionRingOffset * MetricScale();
    for (double r : {a->radius + offset, a->radius - offset}) {
        if (r <= 0.0) continue;
        AddArcCurve(context, a, r);
        GCtx_StrokePath(context);
    }
}

void OS_DrawArcInterior(GCtx* context, GObjRef obj) {
    if (!Drawable(context, obj) || ArcIsFlat(Arc_Data(obj))) return;
    DrawScope scope(context);
    FillInterior(context, obj, AddArcInteriorPath, 0);
    StrokeHighlight(context, obj, AddArcInteriorPath, kArcInteriorHighlightWidth);
}

void OS_DrawArcInteriorSelection(GCtx* context, GObjRef obj) {
    if (!Drawable(context, obj) || ArcIsFlat(Arc_Data(obj))) return;
    HatchFill(context, obj, AddArcInteriorPath, 0);
}

// ---- Alpha, colours, dashes -----------------------------------------------------------------

double OS_GetObjectAlpha(GObjRef obj) {
    if (!obj) return 1.0;
    double alpha = 1.0;
    if (obj->renderState & kRenderHalfDimmed) alpha = 0.5;
    if (obj->renderState & kRenderFading) alpha *= (8 - gFadeLevel) * 0.125;
    if (obj->renderState & kRenderStagedFade) alpha *= obj->stage_fade / 255.0;
    return alpha;
}

void OS_SetFadeLevel(int32_t level) { gFadeLevel = std::clamp<int32_t>(level, 0, 8); }

int32_t OS_GetFadeLevel() { return gFadeLevel; }

RGBColorStruct OS_SelectionColor() { return ColorComponents()[kColorSelection]; }

RGBColorStruct OS_HighlightColor() {
    return BackgroundIsDark() ? RGBColorStruct{0, 0xFEFE, 0xFEFE} : RGBColorStruct{0xFFFF, 0x0101, 0x0101};
}

RGBColorStruct OS_ContrastColor() {
    return BackgroundIsDark() ? RGBColorStruct{0xFFFF, 0xFFFF, 0xFFFF} : RGBColorStruct{0, 0, 0};
}

Bool OS_DashPattern(int32_t widthStyle, int32_t strokeStyle, double lengths[2]) {
    if (strokeStyle != kStrokeDotted && strokeStyle != kStrokeDashed) return 0;
    const int width = ClampStyle(widthStyle);
    lengths[0] = kDashes[width][strokeStyle][0];
    lengths[1] = kDashes[width][strokeStyle][1];
    return 1;
}
