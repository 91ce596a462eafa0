// Drawing metrics: the sizes of point styles and pens that drawing and hit
// testing share, scaled by the current drawing scale.
//
// At scale 1 (set when the engine starts) the largest drawn extent, which
// serves as the redraw margin and as the extra half-size of the pick
// square, is 12 pixels.
#pragma once

#include "engine/base/types.h"

inline constexpr int kPointStyleCount = 4;
inline constexpr int kPenStyleCount = 4;

// Per point style 0..3: radius, outline width, sample extent, and the
// angle-marker radius and arc gap, all scaled.
struct OSPointStyleMetric {
    double radius;
    double outlineWidth;
    double sampleExtent;
    double markerRadius;
    double markerArcGap;
};

// Per line-width style 0..3: the pen width, the pen's extent and the
// arrowhead size, all scaled.
struct OSPenMetric {
    double width;
    double extent;
    double arrowheadSize;
};

const OSPointStyleMetric& OS_PointStyleMetrics(int style);
const OSPenMetric& OS_PenMetrics(int style);

// The largest drawn extent at the current scale (12 at scale 1).
double OS_LargestPointExtent();

// Scales the point-style and pen tables by factor (from their unscaled
// values) and recomputes the largest extent.
void OS_ScaleDrawingMetrics(double factor);
