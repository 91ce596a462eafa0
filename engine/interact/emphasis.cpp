/*
 * Draws the frame of a caption being edited and the arc and right-angle shapes of angle markers;
 * the animation, marquee and merge star entries return at once and draw nothing. Both marker
 * shapes take the same path: an optional fill, PrepareShape for pen and colours, the stroked
 * outline, then DrawWedge for an arrow. The frame and both shapes save the context state before
 * they change it and restore it at the end, so no colour or line width reaches the caller's later
 * drawing.
 */
#include "engine/interact/emphasis.h"

#include <algorithm>
#include <cmath>

#include "engine/base/constants.h"
#include "engine/base/intgeom.h"
#include "platform/canvas.h"
#include "platform/drawprims.h"
#include "platform/gctx.h"
#include "platform/print.h"

EmphasisRecord* Emphasis_Start(GObjRef const*, uint32_t, uint32_t) { return nullptr; }

Bool Emphasis_StageTick(EmphasisRecord*) { return 0; }

void Emphasis_FadeObjects(GObjRef, uint32_t, Bool) {}

EmphasisRecord* Emphasis_NewFlash(uint32_t, GObjRef) { return nullptr; }

void Emphasis_DisposeFlash(EmphasisRecord*) {}

void Emphasis_DrawMarquee(const INT_Rect*, Sketch*, GCtx*) {}

// The frame of a caption being drawn out or edited: the sketch's
// background showing through a little, a thin line in the contrast colour
// on half pixels, and the width handle in its corner when asked.
void Emphasis_DrawTextFrame(const INT_Rect* rect, Sketch*, GCtx* context, Bool withHandle) {
    if (!rect || !context || INT_IsEmptyRect(rect)) return;
    constexpr double kFrameFillAlpha = 0.85;
    constexpr double kFrameLineWidth = 0.5;
    constexpr double kHandleSide = 5.0;
    const CanvasDrawContext* record = OS_DrawRecordForContext(context);
    const RGBColorStruct background = OS_BackgroundColor();
    // The stroke runs half a pixel inside the rectangle: left 10 and right 110 give x 10.5 and a
    // width of 99, so the right line lies at 109.5.
    const double x = rect->left + 0.5, y = rect->top + 0.5;
    const double w = double(rect->right) - rect->left - 1.0, h = double(rect->bottom) - rect->top - 1.0;
    GCtx_SaveState(context);
    OS_SetFillRGB(context, &background, kFrameFillAlpha);
    GCtx_FillRect(context, x, y, w, h);
    OS_SetStrokeRGB(context, &record->contrastColor, 1.0);
    GCtx_SetLineWidth(context, kFrameLineWidth);
    GCtx_StrokeRect(context, x, y, w, h);
    // Filled last, over the frame lines, and flush with the rectangle itself: right 110 and bottom
    // 60 put it at x 105 to 110, y 55 to 60.
    if (withHandle) {
        OS_SetFillRGB(context, &record->contrastColor, 1.0);
        GCtx_FillRect(context, rect->right - kHandleSide, rect->bottom - kHandleSide, kHandleSide, kHandleSide);
    }
    GCtx_RestoreState(context);
}

void Emphasis_DrawMergeStar(GCtx*, const INT_Rect*, RealPoint, double) {}

// ---- Marker shapes ------------------------------------------------------------------------

namespace {

// Length of a wedge's two slanted sides, and the length of arc an arrow claims, both before
// ShapeScale.
constexpr double kArrowRadius = 10.0;
constexpr double kArrowBaseDegrees = 30.0;
constexpr double kArrowDegreesPerWidth = 6.0;
constexpr double kShortenedArrowSide = 0.75;

double ShapeScale() { return OS_Print_IsPrinting() ? OS_Print_DrawScale() : 1.0; }

// Sets the stroke (and fill) of a marker shape; flag bit 0 draws in the
// selection colour at full alpha, one pixel wider.
double PrepareShape(GCtx* context, const RGBColorStruct* stroke, uint32_t flags, double width) {
    // Butt caps end a line exactly at its last point, so a line shortened for an arrow does not
    // grow back under the tip.
    GCtx_SetLineCap(context, kGCtxCapButt);
    GCtx_SetLineJoin(context, kGCtxJoinMiter);
    if (flags & 1) {
        const RGBColorStruct selection = OS_SelectionColor();
        OS_SetStrokeRGB(context, &selection, 1.0);
        OS_SetFillRGB(context, &selection, 1.0);
        width += 1.0;
    } else if (stroke) {
        OS_SetStrokeRGB(context, stroke, OS_AlphaForDrawFlags(flags));
        OS_SetFillRGB(context, stroke, OS_AlphaForDrawFlags(flags));
    }
    GCtx_SetLineWidth(context, width);
    // Selection widens the pen, so callers pass this result on to DrawWedge and the arrow matches
    // the line really drawn.
    return width;
}

// A filled wedge with its tip at tip, opening back toward from.
void DrawWedge(GCtx* context, RealPoint tip, RealPoint from, double width) {
    const double scale = ShapeScale();
    // Half the opening angle. The width is divided by the scale so that the angle stays the same
    // in print: a width of 1 at scale 1 opens 36 degrees, 18 to each side.
    const double half = (width / scale * kArrowDegreesPerWidth + kArrowBaseDegrees) * 0.5 * tnq::kDegreesToRadians;
    const double back = std::atan2(from.y - tip.y, from.x - tip.x);
    const double r = kArrowRadius * scale;
    GCtx_BeginPath(context);
    GCtx_MoveTo(context, tip.x, tip.y);
    GCtx_LineTo(context, tip.x + r * std::cos(back + half), tip.y + r * std::sin(back + half));
    GCtx_LineTo(context, tip.x + r * std::cos(back - half), tip.y + r * std::sin(back - half));
    GCtx_ClosePath(context);
    GCtx_FillPath(context);
}

RealPoint OnCircle(RealPoint c, double r, double a) { return {c.x + r * std::cos(a), c.y + r * std::sin(a)}; }

}  // namespace

void Mark_DrawArcShape(GCtx* context, RealPoint centre, double radius, double start, double end, uint32_t arrowMode,
                       const RGBColorStruct* stroke, const RGBColorStruct* fill, uint32_t flags, double width,
                       double fillAlpha) {
    // Written as a negation so that a NaN radius is refused too; zero must not get through, as the
    // arrow angle divides by the radius.
    if (!context || !(radius > 0)) return;
    GCtx_SaveState(context);
    // A selected shape gets no fill, only its outline and arrow in the selection colour.
    if (fillAlpha > 0 && fill && !(flags & 1)) {
        OS_SetFillRGB(context, fill, std::min(1.0, fillAlpha) * OS_AlphaForDrawFlags(flags));
        GCtx_BeginPath(context);
        // Equal angles mean a full circle, here and in the stroke below, not an empty arc.
        if (start == end) {
            GCtx_AddEllipseInRect(context, centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
        } else {
            // Starting at the centre makes the filled area a sector rather than the segment cut
            // off by the chord.
            GCtx_MoveTo(context, centre.x, centre.y);
            GCtx_AddArc(context, centre.x, centre.y, radius, start, end, 0);
            GCtx_ClosePath(context);
        }
        GCtx_FillPath(context);
    }
    // Has to follow the fill, since it replaces the fill colour with the one the wedge needs.
    width = PrepareShape(context, stroke, flags, width);
    // The arrow takes 10 pixels of the arc (at scale 1); a shorter arc has none.
    const double arrowAngle = kArrowRadius * ShapeScale() / radius;
    // An end at or below the start wraps past zero: from 6.0 to 0.5 the sweep is about 0.78, and
    // equal angles give a whole turn.
    const double sweep = end > start ? end - start : end - start + tnq::kTwoPi;
    // Read as signed, the mode gives the arrow's end: positive at the end angle, negative at the
    // start angle, zero for none.
    const int32_t mode = static_cast<int32_t>(arrowMode);
    const Bool arrow = mode != 0 && sweep > arrowAngle;
    double from = start, to = end;
    // The line stops halfway under the wedge so that its square end does not blunt the tip. With
    // radius 40 at scale 1 the arrow spans 0.25 radians and the line gives up 0.125.
    if (arrow && mode > 0) to -= arrowAngle / 2;
    if (arrow && mode < 0) from += arrowAngle / 2;
    GCtx_BeginPath(context);
    if (start == end)
        GCtx_AddEllipseInRect(context, centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
    else
        GCtx_AddArc(context, centre.x, centre.y, radius, from, to, 0);
    GCtx_StrokePath(context);
    if (arrow) {
        const double tipAngle = mode > 0 ? end : start;
        // The wedge points along the chord between these two places on the circle, so it leans
        // with the curve.
        const double backAngle = mode > 0 ? end - arrowAngle : start + arrowAngle;
        DrawWedge(context, OnCircle(centre, radius, tipAngle), OnCircle(centre, radius, backAngle), width);
    }
    GCtx_RestoreState(context);
}

void Mark_DrawRightAngleShape(GCtx* context, const RealPoint corners[4], uint32_t arrowMode,
                              const RGBColorStruct* stroke, const RGBColorStruct* fill, uint32_t flags, double width,
                              double fillAlpha) {
    if (!context || !corners) return;
    GCtx_SaveState(context);
    if (fillAlpha > 0 && fill && !(flags & 1)) {
        OS_SetFillRGB(context, fill, std::min(1.0, fillAlpha) * OS_AlphaForDrawFlags(flags));
        GCtx_BeginPath(context);
        // Corner 0 belongs to the filled area only; the stroke below leaves out the two sides that
        // meet there.
        GCtx_MoveTo(context, corners[0].x, corners[0].y);
        for (int i = 1; i < 4; ++i) GCtx_LineTo(context, corners[i].x, corners[i].y);
        GCtx_ClosePath(context);
        GCtx_FillPath(context);
    }
    width = PrepareShape(context, stroke, flags, width);
    const int32_t mode = static_cast<int32_t>(arrowMode);
    // The outer sides run corner 1 -> 2 -> 3; the side at the arrow's end
    // is shortened to 0.75 of its length.
    RealPoint a = corners[1], b = corners[2], c = corners[3];
    // Only the line is shortened, on a copy of the corner. With corner 2 at x 0 and corner 3 at x
    // 20 the line ends at 15, while the wedge still has its tip at 20.
    if (mode > 0) c = {b.x + kShortenedArrowSide * (c.x - b.x), b.y + kShortenedArrowSide * (c.y - b.y)};
    if (mode < 0) a = {b.x + kShortenedArrowSide * (a.x - b.x), b.y + kShortenedArrowSide * (a.y - b.y)};
    GCtx_BeginPath(context);
    GCtx_MoveTo(context, a.x, a.y);
    GCtx_LineTo(context, b.x, b.y);
    GCtx_LineTo(context, c.x, c.y);
    GCtx_StrokePath(context);
    if (mode > 0) DrawWedge(context, corners[3], corners[2], width);
    if (mode < 0) DrawWedge(context, corners[1], corners[2], width);
    GCtx_RestoreState(context);
}
