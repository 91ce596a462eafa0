#include "platform/drawmetrics.h"

#include <cmath>

namespace {

constexpr OSPointStyleMetric kUnscaledPoints[kPointStyleCount] = {
    {1.5, 0.0, 1.0, 16.0, 2.0},
    {2.0, 1.0, 1.5, 20.0, 2.5},
    {4.0, 1.25, 2.25, 24.0, 3.0},
    {6.0, 1.5, 3.0, 30.0, 4.0},
};

constexpr OSPenMetric kUnscaledPens[kPenStyleCount] = {
    {0.5, 2.0, 6.0},
    {1.0, 2.0, 6.5},
    {3.0, 2.5, 8.0},
    {5.0, 3.5, 12.0},
};

// The largest drawn half-size at scale 1: the biggest arrowhead.
constexpr double kUnscaledLargestExtent = 12.0;

OSPointStyleMetric gPoints[kPointStyleCount] = {kUnscaledPoints[0], kUnscaledPoints[1], kUnscaledPoints[2],
                                                kUnscaledPoints[3]};
OSPenMetric gPens[kPenStyleCount] = {kUnscaledPens[0], kUnscaledPens[1], kUnscaledPens[2], kUnscaledPens[3]};
double gLargestExtent = kUnscaledLargestExtent;

int Clamp(int style) { return style < 0 ? 0 : style >= kPointStyleCount ? kPointStyleCount - 1 : style; }

}  // namespace

const OSPointStyleMetric& OS_PointStyleMetrics(int style) { return gPoints[Clamp(style)]; }

const OSPenMetric& OS_PenMetrics(int style) { return gPens[Clamp(style)]; }

double OS_LargestPointExtent() { return gLargestExtent; }

void OS_ScaleDrawingMetrics(double factor) {
    for (int i = 0; i < kPointStyleCount; ++i) {
        const OSPointStyleMetric& u = kUnscaledPoints[i];
        gPoints[i] = {u.radius * factor, u.outlineWidth * factor, u.sampleExtent * factor,
                      u.markerRadius * factor, u.markerArcGap * factor};
    }
    for (int i = 0; i < kPenStyleCount; ++i) {
        const OSPenMetric& u = kUnscaledPens[i];
        gPens[i] = {u.width * factor, u.extent * factor, u.arrowheadSize * factor};
    }
    gLargestExtent = std::ceil(kUnscaledLargestExtent * factor);
}
