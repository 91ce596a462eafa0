// Grid drawing in its least form (see coordsys.h).
#include <algorithm>
#include <cmath>

#include "engine/base/constants.h"
#include "engine/objects/coordsys.h"
#include "platform/gctx.h"

namespace {

constexpr double kDotRadius = 1.0;
constexpr int kPolarRays = 24;  // every 15 degrees

// Subtracting v turns upward units into downward pixels: with origin (100, 100) and scale 20, the
// unit pair (2, 3) lands at (140, 40).
RealPoint PixelOf(double u, double v, RealPoint scale, RealPoint origin) {
    return {origin.x + u * scale.x, origin.y - v * scale.y};
}

void Dot(GCtx* c, RealPoint p) { GCtx_AddEllipseInRect(c, p.x + 0.5 - kDotRadius, p.y + 0.5 - kDotRadius, 2 * kDotRadius, 2 * kDotRadius); }

// The rectangle is in grid units, so top is the smallest v and bottom the largest; a single-point
// rectangle still passes.
bool Drawable(GCtx* c, const INT_Rect* r, RealPoint scale) {
    if (!c || !r || r->right < r->left || r->bottom < r->top) return false;
    // The negated comparisons also reject NaN, which a plain test for zero or less would let
    // through.
    if (!(scale.x > 0.0) || !(scale.y > 0.0) || !std::isfinite(scale.x) || !std::isfinite(scale.y)) return false;
    // The limit is on the span, so -1024 to 1024 passes and gives 2049 lines.
    return int32_t{r->right} - r->left <= kGridMaxLines && int32_t{r->bottom} - r->top <= kGridMaxLines;
}

}  // namespace

void Grid_DrawRectangular(GCtx* context, GObjRef, const INT_Rect* unitRect, RealPoint scale, RealPoint origin,
                          Bool dots) {
    if (!Drawable(context, unitRect, scale)) return;
    const INT_Rect& r = *unitRect;
    GCtx_BeginPath(context);
    if (dots) {
        // Both ends are included: a rectangle 2 units wide and 1 high gives 3 x 2 = 6 dots,
        // gathered in one path and filled once.
        for (int32_t u = r.left; u <= r.right; ++u)
            for (int32_t v = r.top; v <= r.bottom; ++v) Dot(context, PixelOf(u, v, scale, origin));
        GCtx_FillPath(context);
        return;
    }
    // low holds the smallest v and so has the larger pixel y; the two points give the ends shared
    // by all the lines.
    const RealPoint low = PixelOf(r.left, r.top, scale, origin), high = PixelOf(r.right, r.bottom, scale, origin);
    for (int32_t u = r.left; u <= r.right; ++u) {
        const double x = origin.x + u * scale.x + 0.5;
        GCtx_MoveTo(context, x, low.y + 0.5);
        GCtx_LineTo(context, x, high.y + 0.5);
    }
    for (int32_t v = r.top; v <= r.bottom; ++v) {
        const double y = origin.y - v * scale.y + 0.5;
        GCtx_MoveTo(context, low.x + 0.5, y);
        GCtx_LineTo(context, high.x + 0.5, y);
    }
    GCtx_StrokePath(context);
}

void Grid_DrawPolar(GCtx* context, GObjRef, const INT_Rect* unitRect, RealPoint scale, RealPoint origin,
                    Bool dots) {
    if (!Drawable(context, unitRect, scale)) return;
    const INT_Rect& r = *unitRect;
    // The farthest corner of the rectangle sets the largest circle.
    double reach = 0.0;
    for (int32_t u : {int32_t{r.left}, int32_t{r.right}})
        for (int32_t v : {int32_t{r.top}, int32_t{r.bottom}}) reach = std::max(reach, std::hypot(double(u), double(v)));
    // The drawable test bounds the rectangle's size, not its distance from the origin, so the ring
    // count needs its own cap. Corners reaching (4, 3) give 5 rings.
    const int32_t rings = std::min<int32_t>(static_cast<int32_t>(std::ceil(reach)), kGridMaxLines);
    GCtx_BeginPath(context);
    for (int32_t k = 1; k <= rings; ++k) {
        if (dots) {
            for (int i = 0; i < kPolarRays; ++i) {
                const double a = i * tnq::kPiOver12;
                Dot(context, PixelOf(k * std::cos(a), k * std::sin(a), scale, origin));
            }
        } else {
            // The box is centred on the origin, and unequal scales make an ellipse: ring 2 at
            // scale (10, 20) is 40 by 80 pixels.
            GCtx_AddEllipseInRect(context, origin.x + 0.5 - k * scale.x, origin.y + 0.5 - k * scale.y, 2 * k * scale.x,
                                  2 * k * scale.y);
        }
    }
    if (dots) {
        GCtx_FillPath(context);
        return;
    }
    for (int i = 0; i < kPolarRays; ++i) {
        const double a = i * tnq::kPiOver12;
        // Scaling after the cosine and sine ends each ray on the outermost ring even when the axes
        // have different scales.
        const RealPoint end = PixelOf(rings * std::cos(a), rings * std::sin(a), scale, origin);
        GCtx_MoveTo(context, origin.x + 0.5, origin.y + 0.5);
        GCtx_LineTo(context, end.x + 0.5, end.y + 0.5);
    }
    GCtx_StrokePath(context);
}
