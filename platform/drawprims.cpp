/*
 * Draws basic shapes and sets colours, dashes and opacity in two styles. One group of functions
 * takes the graphics context as an argument; the other works on a process-wide current port, which
 * OS_SetPort selects before OS_SetPenStyle and the line, oval and polygon calls use it. The port
 * remembers its pen style so that OS_ResetPen knows whether a dash has to be removed. A second
 * shared value, the fade level, feeds the opacity of objects flagged as fading.
 */
#include "platform/drawprims.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/base/constants.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "platform/canvas.h"
#include "platform/drawmetrics.h"
#include "platform/print.h"

namespace {

// Stays within 0..8: 0 leaves fading objects at full opacity, 8 makes them invisible, and each
// step takes away an eighth.
int32_t gFadeLevel = 0;

// The token of the one device RGB colour space.
constexpr char kDeviceRGB = 0;

constexpr double kHighlightShadowBlur = 7.0;

// The context is borrowed, not owned. The pen style mirrors what was last requested through this
// port, not what the context itself holds.
struct CurrentPort {
    GCtx* port = nullptr;
    int32_t penStyle = kLineStrokeSolid;
};
CurrentPort gPort;

// Dividing by 65535 rather than 65536 makes a full channel, 0xFFFF, exactly 1.0.
double Channel(uint16_t v) { return v / 65535.0; }

double UnitAlpha(double alpha) {
    if (!(alpha > 0.0)) return 0.0;  // NaN too
    return alpha < 1.0 ? alpha : 1.0;
}

// The ellipse inscribed in the rectangle, built as the unit circle under a
// translation to the centre and a scaling by the half extents; the path
// keeps its device place when the state is restored, so the stroke is not
// scaled.
void AddOval(GCtx* c, double cx, double cy, double rx, double ry) {
    GCtx_SaveState(c);
    GCtx_Translate(c, cx, cy);
    GCtx_Scale(c, rx, ry);
    GCtx_BeginPath(c);
    GCtx_AddArc(c, 0.0, 0.0, 1.0, 0.0, tnq::kTwoPi, 0);
    GCtx_ClosePath(c);
    // The path lives in device space: restoring the state keeps it.
    GCtx_RestoreState(c);
}

}  // namespace

// ---- Context and colour -------------------------------------------------------------

void OS_PrepareContext(GCtx* context) {
    GCtx_SetLineCap(context, kGCtxCapRound);
    GCtx_SetLineJoin(context, kGCtxJoinBevel);
}

const void* OS_RGBColorSpace() { return &kDeviceRGB; }

void OS_FlipContextForRect(GCtx* context, const INT_Rect* rect) {
    if (!context || !rect) return;
    // The translation must precede the scaling: y then maps to height - y, so in a rectangle from
    // 10 to 110, y = 0 lands at 100 and y = 100 at 0. Only the height is used; the rectangle's own
    // top is not added.
    GCtx_Translate(context, 0.0, static_cast<double>(rect->bottom) - rect->top);
    GCtx_Scale(context, 1.0, -1.0);
}

void OS_RGBToComponents(const RGBColorStruct* color, double components[3]) {
    components[0] = Channel(color->red);
    components[1] = Channel(color->green);
    components[2] = Channel(color->blue);
}

void OS_SetStrokeRGB(GCtx* context, const RGBColorStruct* color, double alpha) {
    GCtx_SetStrokeRGB(context, Channel(color->red), Channel(color->green), Channel(color->blue), alpha);
}

void OS_SetFillRGB(GCtx* context, const RGBColorStruct* color, double alpha) {
    GCtx_SetFillRGB(context, Channel(color->red), Channel(color->green), Channel(color->blue), alpha);
}

// The factors multiply: a half-dimmed object that is also fading at level 4 gets 0.5 x 0.5 = 0.25,
// and a stage_fade of 51 would lower that by a further 0.2. A null object counts as opaque.
double OS_GetObjectAlpha(GObjRef obj) {
    if (!obj) return 1.0;
    double alpha = 1.0;
    if (obj->renderState & kRenderHalfDimmed) alpha = 0.5;
    if (obj->renderState & kRenderFading) alpha *= (8 - gFadeLevel) * 0.125;
    if (obj->renderState & kRenderStagedFade) alpha *= obj->stage_fade / 255.0;
    return alpha;
}

// Unlike OS_GetObjectAlpha, the first matching flag decides and nothing is multiplied: half-dimmed
// and fading together give 0.5 at any fade level. The staged fade needs an object's own value, so
// it plays no part here.
double OS_AlphaForDrawFlags(uint32_t flags) {
    if (flags & kRenderHalfDimmed) return 0.5;
    if (flags & kRenderFading) return (8 - gFadeLevel) * 0.125;
    return 1.0;
}

void OS_SetObjectColor(GCtx* context, const RGBColorStruct* color, GObjRef obj, Bool stroke) {
    if (!context || !color || !obj) return;
    double alpha = obj->d.alpha;
    if (obj->renderState & kRenderDimmingFlags) alpha *= OS_GetObjectAlpha(obj);
    // Limits the product of the object's own alpha and the dimming; 0.8 on a half-dimmed object
    // gives 0.4.
    alpha = UnitAlpha(alpha);
    if (stroke)
        OS_SetStrokeRGB(context, color, alpha);
    else
        OS_SetFillRGB(context, color, alpha);
}

void OS_SetFadeLevel(int32_t level) { gFadeLevel = std::clamp<int32_t>(level, 0, 8); }

int32_t OS_GetFadeLevel() { return gFadeLevel; }

// True means the state was saved and OS_EndHighlightShadow must follow while the record still has
// the same context. The save happens even when the pass has no shadow colour, so the two calls
// balance either way.
Bool OS_BeginHighlightShadow(CanvasDrawContext* record) {
    if (!record || !record->graphicsContext) return 0;
    GCtx_SaveState(record->graphicsContext);
    double shadow[4];
    // With no offset the blur spreads evenly around the shape, as a glow.
    if (OS_GetPassShadowColor(shadow)) GCtx_SetShadow(record->graphicsContext, 0.0, 0.0, kHighlightShadowBlur, shadow);
    return 1;
}

void OS_EndHighlightShadow(CanvasDrawContext* record) {
    if (record && record->graphicsContext) GCtx_RestoreState(record->graphicsContext);
}

// ---- Shapes -------------------------------------------------------------------------

void OS_DrawCircle(GCtx* context, Bool filled, float x, float y, float radius, float width) {
    if (!context) return;
    // A width of 0 means no outline for a filled circle, while an unfilled one is then stroked at
    // whatever line width the context already has.
    if (width != 0.0f) GCtx_SetLineWidth(context, width);
    GCtx_BeginPath(context);
    GCtx_AddArc(context, x, y, radius, 0.0, tnq::kTwoPi, 0);
    GCtx_ClosePath(context);
    if (!filled)
        GCtx_DrawPath(context, kGCtxStroke);
    else
        GCtx_DrawPath(context, width != 0.0f ? kGCtxFillStroke : kGCtxFill);
}

void OS_DrawArc(GCtx* context, int32_t closing, GCtxDrawMode mode, float x, float y, float startAngle,
                float endAngle, float radius, float width) {
    if (!context) return;
    // Relies on the order of the draw modes: those from kGCtxStroke upward are taken to stroke and
    // so need the width.
    if (mode >= kGCtxStroke) GCtx_SetLineWidth(context, width);
    GCtx_BeginPath(context);
    GCtx_MoveTo(context, x + radius * std::cos(startAngle), y + radius * std::sin(startAngle));
    GCtx_AddArc(context, x, y, radius, startAngle, endAngle, 0);
    // A pie goes through the centre before closing back to the arc's start; a chord closes
    // straight across, and other values leave the arc open.
    if (closing == kArcPie) GCtx_LineTo(context, x, y);
    if (closing == kArcPie || closing == kArcChord) GCtx_ClosePath(context);
    GCtx_DrawPath(context, mode);
}

void OS_EraseCircle(GCtx* context, float x, float y, float radius) {
    if (!context) return;
    GCtx_SaveState(context);
    GCtx_BeginPath(context);
    GCtx_AddEllipseInRect(context, x - radius, y - radius, 2.0 * radius, 2.0 * radius);
    // Clearing works on rectangles only, so the circle is made the clip first; the restore below
    // lifts that clip again.
    GCtx_ClipToPath(context, 0);
    GCtx_ClearRect(context, x - radius, y - radius, 2.0 * radius, 2.0 * radius);
    GCtx_RestoreState(context);
}

void OS_SetDashStyle(GCtx* context, int32_t lineWidth, int32_t strokeStyle) {
    double lengths[2];
    if (!OS_DashPattern(lineWidth, strokeStyle, lengths)) {
        // The context keeps its last dash, so a solid line has to remove it explicitly.
        GCtx_SetLineDash(context, 0.0, nullptr, 0);
        return;
    }
    // The table's lengths are for scale 1. When printing at scale 4, a dash of 10 on and 8 off
    // becomes 40 and 32.
    const double scale = OS_Print_IsPrinting() ? OS_Print_DrawScale() : 1.0;
    lengths[0] *= scale;
    lengths[1] *= scale;
    GCtx_SetLineDash(context, 0.0, lengths, 2);
}

// ---- Current port -------------------------------------------------------------------

void OS_GetCurrentContext(void* drawingObject, GCtx** out) {
    *out = nullptr;
    // The current context is accepted only when it belongs to the given drawing object. Otherwise
    // only printing supplies one, from the current sketch's record, and the result may be null.
    if (drawingObject && GCtx_Current() && GCtx_CurrentOwner() == drawingObject) {
        *out = GCtx_Current();
        return;
    }
    Sketch* sketch = Sketch_GetCurrent();
    if (OS_Print_IsPrinting() && sketch && sketch->SketchOS_ptr)
        *out = static_cast<CanvasDrawContext*>(sketch->SketchOS_ptr)->graphicsContext;
}

void OS_GetRenderPort(CanvasDrawContext* record, GCtx** out) { *out = record ? record->graphicsContext : nullptr; }

// Reads the slot once, so later changes to it are not followed. The style is merely noted as
// solid; the context's own dash is not touched.
void OS_SetPort(GCtx* const* slot) {
    gPort.port = slot ? *slot : nullptr;
    gPort.penStyle = kLineStrokeSolid;
}

void OS_ResetPen() {
    if (gPort.port) {
        if (gPort.penStyle != kLineStrokeSolid) GCtx_SetLineDash(gPort.port, 0.0, nullptr, 0);
        GCtx_SetLineWidth(gPort.port, 1.0);
    }
    gPort.penStyle = kLineStrokeSolid;
}

// Leaves the remembered pen style as it is, so a later OS_ResetPen may clear the dash again.
void OS_ResetDash() { GCtx_SetLineDash(gPort.port, 0.0, nullptr, 0); }

// lineWidth is the row that picks the dash lengths, while widthPixels is the width actually
// stroked. The style is recorded even without a port.
void OS_SetPenStyle(int32_t strokeStyle, int32_t lineWidth, float widthPixels) {
    gPort.penStyle = strokeStyle;
    if (!gPort.port) return;
    GCtx_SetLineWidth(gPort.port, widthPixels);
    if (strokeStyle == kLineStrokeDotted || strokeStyle == kLineStrokeDashed)
        OS_SetDashStyle(gPort.port, lineWidth, strokeStyle);
    else
        GCtx_SetLineDash(gPort.port, 0.0, nullptr, 0);
}

void OS_SaveDrawState(OSSavedPort* saved) {
    saved->port = gPort.port;
    saved->penStyle = gPort.penStyle;
    GCtx_SaveState(gPort.port);
}

void OS_RestoreDrawState(const OSSavedPort* saved) {
    // Restores the saved port's context, not the current one, since OS_SetPort may have switched
    // ports in between. Nested saves on one context must be undone in reverse order.
    GCtx_RestoreState(saved->port);
    gPort.port = saved->port;
    gPort.penStyle = saved->penStyle;
}

void OS_DrawLine(float x1, float y1, float x2, float y2) {
    GCtx* c = gPort.port;
    if (!c) return;
    GCtx_BeginPath(c);
    // The half pixel puts a 1-pixel line on pixel centres: y = 20 is stroked at 20.5 and fills row
    // 20 instead of straddling two rows.
    GCtx_MoveTo(c, x1 + 0.5, y1 + 0.5);
    GCtx_LineTo(c, x2 + 0.5, y2 + 0.5);
    GCtx_StrokePath(c);
}

void OS_FrameOval(float x1, float y1, float x2, float y2) {
    GCtx* c = gPort.port;
    if (!c) return;
    // Corners (10, 10) and (20, 30) give the centre (15.5, 20.5) and half extents 5 and 10.
    AddOval(c, (x1 + x2) / 2.0 + 0.5, (y1 + y2) / 2.0 + 0.5, (x2 - x1) / 2.0, (y2 - y1) / 2.0);
    GCtx_StrokePath(c);
}

void OS_FillOval(float x1, float y1, float x2, float y2) {
    GCtx* c = gPort.port;
    if (!c) return;
    // No half-pixel shift here, because a fill should end on the pixel edges themselves.
    AddOval(c, (x1 + x2) / 2.0, (y1 + y2) / 2.0, (x2 - x1) / 2.0, (y2 - y1) / 2.0);
    GCtx_FillPath(c);
}

void OS_FillRect(float x1, float y1, float x2, float y2) {
    GCtx_FillRect(gPort.port, x1, y1, static_cast<double>(x2) - x1, static_cast<double>(y2) - y1);
}

namespace {
// Strokes the points as a polygon (closed, mitred, shifted by half a pixel)
// or a polyline (open, bevelled, as given), the state saved around it.
void StrokePoints(const float* points, int32_t n, Bool polygon) {
    GCtx* c = gPort.port;
    // The points are x, y pairs, so the array must hold 2n floats; fewer than two points draw
    // nothing.
    if (!c || !points || n < 2) return;
    GCtx_SaveState(c);
    GCtx_SetLineJoin(c, polygon ? kGCtxJoinMiter : kGCtxJoinBevel);
    GCtx_BeginPath(c);
    const double shift = polygon ? 0.5 : 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = points[2 * i] + shift, y = points[2 * i + 1] + shift;
        if (i == 0)
            GCtx_MoveTo(c, x, y);
        else
            GCtx_LineTo(c, x, y);
    }
    if (polygon) GCtx_ClosePath(c);
    GCtx_StrokePath(c);
    GCtx_RestoreState(c);
}
}  // namespace

void OS_FramePolygon(const float* points, int32_t n) { StrokePoints(points, n, 1); }

void OS_FramePolyline(const float* points, int32_t n) { StrokePoints(points, n, 0); }
