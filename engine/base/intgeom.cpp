/*
 * Turns doubles into bounded integers and does the rectangle, segment and polygon tests made on
 * 16-bit sketch pixels. The rounding functions settle NaN and out-of-range values before they
 * cast. The rectangle functions treat edges as inclusive and share one sentinel for an empty
 * result, so clipping can feed straight into a union. The segment test against a rectangle is
 * built from the point test and the segment crossing test. No state is kept between calls.
 */
#include "engine/base/intgeom.h"

#include <cmath>

#include "engine/base/constants.h"

// ---- Rounding -------------------------------------------------------------

namespace {

// Nearest integer, halves away from zero, limited to lo .. hi; NaN is 0.
int32_t RoundAwaySaturated(double v, int32_t lo, int32_t hi) {
    // NaN must go first: it fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(v)) return 0;
    if (v >= hi) return hi;
    if (v <= lo) return lo;
    return static_cast<int32_t>(std::round(v));
}

}  // namespace

INT_Coord INT_RoundToCoord(double v) {
    return static_cast<INT_Coord>(RoundAwaySaturated(v, -tnq::kCoordClamp, tnq::kCoordClamp));
}

int16_t INT_RoundToInt16(double v) {
    return static_cast<int16_t>(RoundAwaySaturated(v, INT16_MIN, INT16_MAX));
}

// Differs from the functions above on negative halves: -2.5 gives -2 here and -3 there.
double INT_RoundHalfUp(double v) { return std::floor(v + 0.5); }

INT_Coord INT_SaturateToCoordRange(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -tnq::kCoordClamp) return static_cast<INT_Coord>(-tnq::kCoordClamp);
    if (v >= tnq::kCoordClamp) return static_cast<INT_Coord>(tnq::kCoordClamp);
    return static_cast<INT_Coord>(v);
}

int32_t INT_TruncToInt32(double v) {
    if (std::isnan(v)) return 0;
    // Both limits are exact in a double, so whatever reaches the cast fits in 32 bits.
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}


// ---- Rectangles and points ------------------------------------------------

namespace {

// Reduces modulo 65536, so 32767 + 1 comes out as -32768.
inline INT_Coord Wrap16(int32_t v) { return static_cast<INT_Coord>(static_cast<uint16_t>(v)); }

inline INT_Coord Min16(INT_Coord a, INT_Coord b) { return a < b ? a : b; }
inline INT_Coord Max16(INT_Coord a, INT_Coord b) { return a > b ? a : b; }

}  // namespace

INT_Rect* INT_SetEmptyRect(INT_Rect* r) {
    r->top = INT16_MAX;
    r->left = INT16_MAX;
    r->bottom = INT16_MIN;
    r->right = INT16_MIN;
    return r;
}

// Equal edges are not empty, because a rectangle with top == bottom still covers one row of
// pixels.
Bool INT_IsEmptyRect(const INT_Rect* r) { return r->bottom < r->top || r->right < r->left; }

void INT_UnionRect(const INT_Rect* src, INT_Rect* dst) {
    // An inverted src other than the sentinel could still move dst's edges, so it is skipped. dst
    // needs no such test when it holds the sentinel, whose extremes give way to src's edges.
    if (INT_IsEmptyRect(src)) return;
    dst->top = Min16(dst->top, src->top);
    dst->left = Min16(dst->left, src->left);
    dst->bottom = Max16(dst->bottom, src->bottom);
    dst->right = Max16(dst->right, src->right);
}

Bool INT_IntersectRect(const INT_Rect* src, INT_Rect* dst) {
    dst->top = Max16(dst->top, src->top);
    dst->left = Max16(dst->left, src->left);
    dst->bottom = Min16(dst->bottom, src->bottom);
    dst->right = Min16(dst->right, src->right);
    if (INT_IsEmptyRect(dst)) {
        // Replaces the inverted edges left by the clip, which a later union into dst would
        // otherwise mix into its result.
        INT_SetEmptyRect(dst);
        return 0;
    }
    return 1;
}

Bool INT_RectsIntersect(const INT_Rect* a, const INT_Rect* b) {
    // An empty rectangle needs no separate test: its inverted edges make one of these comparisons
    // fail.
    return Max16(a->top, b->top) <= Min16(a->bottom, b->bottom) &&
           Max16(a->left, b->left) <= Min16(a->right, b->right);
}

Bool INT_EqualRects(const INT_Rect* a, const INT_Rect* b) {
    return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

Bool INT_RectInsideRect(const INT_Rect* inner, const INT_Rect* outer) {
    return inner->top >= outer->top && inner->left >= outer->left &&
           inner->bottom <= outer->bottom && inner->right <= outer->right;
}

Bool INT_PtInRect(INT_Point p, const INT_Rect* r) {
    return r->left <= p.x && p.x <= r->right && r->top <= p.y && p.y <= r->bottom;
}

void INT_RectCenter(const INT_Rect* r, INT_Point* centreOut) {
    // C++ integer division rounds toward zero.
    centreOut->x = static_cast<INT_Coord>((int32_t{r->left} + r->right) / 2);
    centreOut->y = static_cast<INT_Coord>((int32_t{r->top} + r->bottom) / 2);
}

void INT_OffsetRect(INT_Rect* r, int32_t dx, int32_t dy) {
    r->left = Wrap16(r->left + dx);
    r->right = Wrap16(r->right + dx);
    r->top = Wrap16(r->top + dy);
    r->bottom = Wrap16(r->bottom + dy);
}

// Too large an inset inverts the rectangle: left 0, right 4 and dx 3 give left 3, right 1, which
// INT_IsEmptyRect reports as empty.
void INT_InsetRect(INT_Rect* r, int32_t dx, int32_t dy) {
    r->left = Wrap16(r->left + dx);
    r->right = Wrap16(r->right - dx);
    r->top = Wrap16(r->top + dy);
    r->bottom = Wrap16(r->bottom - dy);
}

void INT_InsetRectClamped(INT_Rect* r, int32_t dx, int32_t dy) {
    // In 64 bits, so that even a 32-bit inset cannot overflow the sum.
    r->left = INT_Saturate16(int64_t{r->left} + dx);
    r->right = INT_Saturate16(int64_t{r->right} - dx);
    r->top = INT_Saturate16(int64_t{r->top} + dy);
    r->bottom = INT_Saturate16(int64_t{r->bottom} - dy);
}

Bool INT_SegmentsIntersect(INT_Point a1, INT_Point a2, INT_Point b1, INT_Point b2) {
    const int64_t ux = int64_t{a2.x} - a1.x, uy = int64_t{a2.y} - a1.y;
    const int64_t vx = int64_t{b2.x} - b1.x, vy = int64_t{b2.y} - b1.y;
    const int64_t wx = int64_t{a1.x} - b1.x, wy = int64_t{a1.y} - b1.y;
    const int64_t den = ux * vy - uy * vx;
    if (den == 0) return 0;  // parallel, collinear overlaps included
    // The lines cross at a1 + (na/den)·u and b1 + (nb/den)·v, and both fractions must lie in 0 ..
    // 1. For (x, y) segments (0,0)-(4,4) and (0,4)-(4,0), den is -32 and na and nb are -16, so
    // they meet halfway.
    const int64_t na = vx * wy - vy * wx;
    const int64_t nb = ux * wy - uy * wx;
    // Comparing with den avoids a division, but a negative den reverses the inequalities.
    if (den > 0) return na >= 0 && na <= den && nb >= 0 && nb <= den;
    return na <= 0 && na >= den && nb <= 0 && nb >= den;
}

Bool INT_SegmentTouchesRect(const INT_Rect* r, INT_Point p1, INT_Point p2) {
    // A segment wholly inside r crosses no edge, so the edge tests alone would miss it.
    if (INT_PtInRect(p1, r) || INT_PtInRect(p2, r)) return 1;
    const INT_Point topLeft = {r->top, r->left};
    const INT_Point topRight = {r->top, r->right};
    const INT_Point bottomLeft = {r->bottom, r->left};
    const INT_Point bottomRight = {r->bottom, r->right};
    return INT_SegmentsIntersect(p1, p2, topLeft, topRight) ||
           INT_SegmentsIntersect(p1, p2, topLeft, bottomLeft) ||
           INT_SegmentsIntersect(p1, p2, topRight, bottomRight) ||
           INT_SegmentsIntersect(p1, p2, bottomLeft, bottomRight);
}

Bool INT_PtInPolygon(INT_Point p, const INT_Point* vertices, int32_t n) {
    if (n <= 0 || vertices == nullptr) return 0;
    Bool inside = 0;
    // Starting from the last vertex makes the first pass test the closing edge.
    INT_Point prev = vertices[n - 1];
    for (int32_t i = 0; i < n; ++i) {
        const INT_Point cur = vertices[i];
        // The half-open ranges count a shared vertex once: with p.y = 5, an edge from y 0 to 5
        // does not straddle, but one from 5 to 10 does. Horizontal edges never straddle, so the
        // division below cannot be by zero.
        const bool straddles = (cur.y <= p.y && p.y < prev.y) || (cur.y > p.y && p.y >= prev.y);
        if (straddles) {
            // Single precision, as the stored hit behaviour depends on it.
            const float crossingX = static_cast<float>(prev.x - cur.x) * static_cast<float>(p.y - cur.y) /
                                    static_cast<float>(prev.y - cur.y);
            // Both sides are relative to cur.x. The strict comparison puts a point on the left
            // side of an upright square inside and one on its right side outside.
            if (crossingX > static_cast<float>(p.x - cur.x)) inside = !inside;
        }
        prev = cur;
    }
    return inside;
}
