// The graphics-context layer's own rasterizer: the few shapes a sketch is
// mostly made of (discs, circles, line segments, convex polygons), drawn
// antialiased in one solid colour straight into 32-bit premultiplied
// pixels.  Qt's raster engine spends microseconds on each such shape
// (curve flattening, span buffers, a thread hand-off for translucent
// spans); these take a few hundred nanoseconds.  The graphics-context
// layer uses them only where they draw what the painter would: an image
// target, source-over blending, a rectangular clip, no transform beyond a
// translation and uniform scale, no dash, pattern or shadow.
//
// Coverage follows the painter's: fills are covered by area (the edge of a
// disc by its distance, polygons exactly), strokes wider than a pixel by
// distance from the centre line with round ends, and hairlines (one pixel
// and thinner) as the painter's hairline stroker draws them, split between
// the two pixels across the line in proportion to where it passes.
//
// Plain C++, no Qt.  Not part of the platform's interface.  Threads may
// draw at once into parts of one image that do not overlap.
#pragma once

#include <cstdint>

namespace raster {

// Pixels of 32 bits, premultiplied, alpha in the top byte; pixel (x, y) is
// bits[y * stride + x] and covers [x, x + 1) x [y, y + 1) of device space.
// Drawing changes only the pixels of [left, right) x [top, bottom), which
// lies inside the image.
struct Target {
    uint32_t* bits;
    intptr_t stride;
    int32_t left, top, right, bottom;
};

// Colours are premultiplied 0xAARRGGBB at full coverage.

// The rectangle [x0, x1) x [y0, y1), its edges off the pixel grid covering
// their pixels in part.
void FillRect(const Target& target, double x0, double y0, double x1, double y1, uint32_t colour);

// The disc of the radius about (cx, cy).
void FillDisc(const Target& target, double cx, double cy, double radius, uint32_t colour);

// The circle stroked with the width (a hairline when the width is at most 1;
// 0 draws the thinnest line, one pixel).
void StrokeCircle(const Target& target, double cx, double cy, double radius, double width, uint32_t colour);

// The segment stroked with the width: a hairline (reaching half a pixel
// beyond the end points along the axis it runs along most) when the width
// is at most 1, else with round ends.  False,
// drawing nothing, for a segment of no length.
bool StrokeSegment(const Target& target, double x0, double y0, double x1, double y1, double width, uint32_t colour);

// Whether the closed polygon of count points (x, y pairs) is convex and
// goes round once, so that winding and even-odd fills are one fill.
bool IsConvexPolygon(const double* xy, int32_t count);

// Fills the closed polygon of count points (x, y pairs); exact for a
// polygon IsConvexPolygon accepts.  Throws std::bad_alloc, drawing
// nothing, when it finds no room for the cover of its bounds.
void FillPolygon(const Target& target, const double* xy, int32_t count, uint32_t colour);

// Composites pixels of the same kind, width x height of them rowStride
// apart, with their top-left corner on pixel (x, y), at an opacity of
// 0..255.
void BlendImage(const Target& target, const uint32_t* pixels, int32_t width, int32_t height, intptr_t rowStride,
                int32_t x, int32_t y, uint32_t opacity);

}  // namespace raster
