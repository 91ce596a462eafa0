// Integer geometry and the engine's rounding helpers.
//
// Objects keep their bounds, and the screen works, in 16-bit sketch pixels
// (y growing downward).  Bounds are inclusive, so two rectangles that only
// touch at an edge do intersect.  The empty rectangle is a sentinel chosen so
// that a union with it gives the other rectangle:
//
//   top 32767, left 32767, bottom -32768, right -32768
//
// Note the point order: INT_Point is { y, x }, unlike RealPoint { x, y }.
//
// The engine turns doubles into integers in exactly three ways, and every
// module uses these helpers rather than its own casts:
//
//   INT_RoundToCoord    nearest, halves away from zero, saturated at the
//                       sketch clamp -30000 .. 30000 (object bounds, ends
//                       of drawn lines, pointer positions)
//   INT_RoundToInt16    nearest, halves away from zero, saturated at
//                       -32768 .. 32767
//   INT_RoundHalfUp     floor(v + 0.5), halves toward +infinity
//   INT_TruncToInt32    toward zero, saturated at the 32-bit range
//
// NaN becomes 0 in every integer form, so that no conversion is undefined.
//
// INT_OffsetRect and INT_InsetRect wrap around at 16 bits, as stored data
// expects; code near the edges of the coordinate space uses the clamped
// forms (INT_InsetRectClamped and the saturating clamps).
//
// Sums and differences of coordinates are formed in a wider type and then
// brought back by one of the saturating clamps, which hold a value that
// does not fit at the nearest end of the range instead of wrapping it:
//
//   INT_SaturateToCoordRange   an integral double to the sketch clamp
//                              -30000 .. 30000 (NaN gives 0)
//   INT_Saturate16             to -32768 .. 32767, the range of INT_Coord
//   INT_Saturate32             to the 32-bit range
#pragma once

#include "engine/base/types.h"

// ---- Rounding -------------------------------------------------------------

INT_Coord INT_RoundToCoord(double v);
int16_t INT_RoundToInt16(double v);
double INT_RoundHalfUp(double v);
int32_t INT_TruncToInt32(double v);

// ---- Saturating clamps ------------------------------------------------------

// v is integral (a value already rounded); a fraction is cut toward zero.
INT_Coord INT_SaturateToCoordRange(double v);

inline constexpr int16_t INT_Saturate16(int64_t v) {
    return v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : static_cast<int16_t>(v);
}

inline constexpr int32_t INT_Saturate32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// ---- Rectangles and points ------------------------------------------------

INT_Rect* INT_SetEmptyRect(INT_Rect* r);
Bool INT_IsEmptyRect(const INT_Rect* r);

// Grows dst to enclose src; an empty src leaves dst unchanged.
void INT_UnionRect(const INT_Rect* src, INT_Rect* dst);

// Clips dst to src.  An empty result becomes the empty sentinel and answers
// false.
Bool INT_IntersectRect(const INT_Rect* src, INT_Rect* dst);

Bool INT_RectsIntersect(const INT_Rect* a, const INT_Rect* b);
Bool INT_EqualRects(const INT_Rect* a, const INT_Rect* b);
Bool INT_RectInsideRect(const INT_Rect* inner, const INT_Rect* outer);
Bool INT_PtInRect(INT_Point p, const INT_Rect* r);

// Each quotient rounded toward zero.
void INT_RectCenter(const INT_Rect* r, INT_Point* centreOut);

// 16-bit wrap-around.
void INT_OffsetRect(INT_Rect* r, int32_t dx, int32_t dy);
void INT_InsetRect(INT_Rect* r, int32_t dx, int32_t dy);

// Every edge saturated to -32768 .. 32767.
void INT_InsetRectClamped(INT_Rect* r, int32_t dx, int32_t dy);

// Whether two segments meet; end points count, parallel (and collinear)
// segments never meet.
Bool INT_SegmentsIntersect(INT_Point a1, INT_Point a2, INT_Point b1, INT_Point b2);

// Either end in r, or the segment meets one of r's edges.
Bool INT_SegmentTouchesRect(const INT_Rect* r, INT_Point p1, INT_Point p2);

// Even-odd test against the closed polygon of n vertices; n = 0 is false.
Bool INT_PtInPolygon(INT_Point p, const INT_Point* vertices, int32_t n);
