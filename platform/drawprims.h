// Drawing primitives: the small drawing procedures on which the object
// renderer, the formula-text back end and the engine's own drawings (the
// formula symbols, axes and grids, marker strokes, emphasis, tables, the
// pasteboard images) stand.
//
//   colours      RGBColorStruct / 65535 per channel, alpha apart
//   object alpha d.alpha x the dimming of renderState (flags 4, 8, 16)
//   shapes       circles, arcs (open, chord, pie), dashes by the metrics
//   current port a process-wide context and pen style for engine code that
//                draws lines, ovals and polygons without holding a context
//
// Procedures that take a context do nothing with a null one; the current
// port procedures do nothing without a current port.  Coordinates are as
// given: the half-pixel rule (1-pixel lines on pixel centres) is the
// callers', except where a procedure below says it shifts.
//
// Main thread only: the current port, the fade level and the colour space
// are process-wide.
#pragma once

#include "engine/base/types.h"
#include "platform/gctx.h"

struct CanvasDrawContext;

// renderState flags (GObjectStruct.renderState).
enum : uint8_t {
    kRenderHighlighted = 1,
    kRenderPressed = 2,
    kRenderHalfDimmed = 4,
    kRenderFading = 8,
    kRenderStagedFade = 16,
    kRenderDimmingFlags = kRenderHalfDimmed | kRenderFading | kRenderStagedFade,
};

// Closings of OS_DrawArc.
enum : int32_t {
    kArcOpen = 0,
    kArcChord = 1,
    kArcPie = 2,
};

// ---- Context and colour -------------------------------------------------------------

// Round line caps and bevel joins (colours are device RGB throughout).
void OS_PrepareContext(GCtx* context);

// The shared device RGB colour space: a token, the same for the process
// (this platform draws every colour in device RGB).
const void* OS_RGBColorSpace();

// Translates by (0, bottom - top) and scales y by -1, so that the
// rectangle's top is at the top of a bottom-up context.
void OS_FlipContextForRect(GCtx* context, const INT_Rect* rect);

void OS_RGBToComponents(const RGBColorStruct* color, double components[3]);
void OS_SetStrokeRGB(GCtx* context, const RGBColorStruct* color, double alpha);
void OS_SetFillRGB(GCtx* context, const RGBColorStruct* color, double alpha);

// The multiplier of the object's drawing state: 1; 0.5 when renderState
// has flag 4; then times (8 - fade level) x 0.125 with flag 8; then times
// stage_fade / 255 with flag 16.
double OS_GetObjectAlpha(GObjRef obj);

// 0.5 with flag 4, else (8 - fade level) x 0.125 with flag 8, else 1.
double OS_AlphaForDrawFlags(uint32_t flags);

// The colour at the object's alpha (times OS_GetObjectAlpha when its
// renderState has any of the flags 4, 8, 16) as the stroke colour
// (stroke set) or the fill colour.  An alpha that is no number in 0..1 (a
// damaged document) is clamped, NaN to 0.
void OS_SetObjectColor(GCtx* context, const RGBColorStruct* color, GObjRef obj, Bool stroke);

// The process-wide fade level of the fade effect, 0..8 (clamped).
void OS_SetFadeLevel(int32_t level);
int32_t OS_GetFadeLevel();

// Without a graphics context in the record: false.  Otherwise saves the
// state, sets the pass's shadow (offset 0, 0; blur 7.0; the shadow colour
// OS_DrawCanvasRect made) when there is one, and answers true.
Bool OS_BeginHighlightShadow(CanvasDrawContext* record);
// Restores the state (when the record has a context).
void OS_EndHighlightShadow(CanvasDrawContext* record);

// ---- Shapes -------------------------------------------------------------------------

// A non-zero width sets the line width; a filled circle is filled and, with
// a non-zero width, also stroked; an unfilled one is stroked.
void OS_DrawCircle(GCtx* context, Bool filled, float x, float y, float radius, float width);

// The path starts on the circle at the start angle and runs with the
// platform's arc (clockwise flag 0) to the end angle; a pie adds a line to
// the centre, then a pie and a chord close the path; drawn in the mode.
// Stroking modes (2 and above) set the line width.
void OS_DrawArc(GCtx* context, int32_t closing, GCtxDrawMode mode, float x, float y, float startAngle,
                float endAngle, float radius, float width);

// Clears a disc to transparent (state saved and restored).
void OS_EraseCircle(GCtx* context, float x, float y, float radius);

// The dash of the line width (0..3) and stroke style, each length times the
// print scale while printing, phase 0; solid clears the dash.
void OS_SetDashStyle(GCtx* context, int32_t lineWidth, int32_t strokeStyle);

// ---- Current port -------------------------------------------------------------------

// The context a drawing object (a view, the owner of the current context)
// draws with: the current context while that object paints; while printing
// with a current sketch, the graphics context of its draw record; else null.
void OS_GetCurrentContext(void* drawingObject, GCtx** out);
// The record's graphics context.
void OS_GetRenderPort(CanvasDrawContext* record, GCtx** out);

// Makes *slot the current port (null: none) and the pen solid.
void OS_SetPort(GCtx* const* slot);
// Clears the dash unless the pen is already solid, sets the line width to 1;
// the pen becomes solid.
void OS_ResetPen();
void OS_ResetDash();
// The pen's style becomes the stroke style; sets the line width and the dash
// (OS_SetDashStyle for dotted and dashed, none for solid).
void OS_SetPenStyle(int32_t strokeStyle, int32_t lineWidth, float widthPixels);

struct OSSavedPort {
    GCtx* port;
    int32_t penStyle;
};
// Copies the current port and pen style and saves the port's state; the
// restore puts the port's state back, then the port and pen.
void OS_SaveDrawState(OSSavedPort* saved);
void OS_RestoreDrawState(const OSSavedPort* saved);

// Strokes a line between the two points, each shifted by half a pixel.
void OS_DrawLine(float x1, float y1, float x2, float y2);
// The ellipse inscribed in the rectangle of opposite corners (x1, y1) and
// (x2, y2): stroked about its centre shifted by half a pixel, or filled
// unshifted.  The stroke's width is the pen's, whatever the extents.
void OS_FrameOval(float x1, float y1, float x2, float y2);
void OS_FillOval(float x1, float y1, float x2, float y2);
// Fills the rectangle from (x1, y1) of size (x2 - x1, y2 - y1).
void OS_FillRect(float x1, float y1, float x2, float y2);
// Strokes the closed polygon (mitred joins, points shifted by half a
// pixel) / the open polyline (bevelled joins); points are n (x, y) pairs.
void OS_FramePolygon(const float* points, int32_t n);
void OS_FramePolyline(const float* points, int32_t n);
