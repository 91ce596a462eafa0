/*
 * Holds two tables of scaled sizes and a set of engine dimensions, all starting at screen size.
 * OS_ScaleDrawingMetrics rebuilds the tables from constants, then derives the redraw margin from
 * the rows just written. The engine dimensions are instead multiplied where they stand, so
 * repeated scaling compounds until OS_ResetDrawingMetrics restores the defaults. Accessors return
 * references to live data, so a kept reference sees later scaling.
 */
#include "platform/drawmetrics.h"

#include <algorithm>
#include <cmath>

namespace {

// radius, outline width, selection ring width, sample dot radius, style
// when highlighted, tracking length, marker gap
constexpr OSPointStyleMetric kUnscaledPoints[kPointStyleCount] = {
    {1.5, 0.0, 1.0, 1.0, 1, 16.0, 2.0},
    {2.0, 1.0, 1.5, 1.5, 2, 20.0, 2.5},
    {4.0, 1.25, 2.0, 2.25, 3, 24.0, 3.0},
    {6.0, 1.5, 3.0, 3.0, 2, 30.0, 4.0},
};

// line width, end-dot radius, arrowhead size, selection offset, selection
// ring offset, width when highlighted, nominal width
constexpr OSPenMetric kUnscaledPens[kPenStyleCount] = {
    {0.5, 2.0, 6.0, 2, 2.0, 2, 0.5},
    {1.0, 2.0, 6.5, 2, 2.0, 2, 1.0},
    {3.0, 2.5, 8.0, 3, 3.0, 3, 3.0},
    {5.0, 3.5, 12.0, 4, 4.0, 2, 5.0},
};

// On and off lengths by line width: dotted, then dashed.
constexpr double kDashes[kPenStyleCount][2][2] = {
    {{0.5, 3.0}, {8.0, 6.0}},
    {{0.75, 3.0}, {8.0, 6.0}},
    {{1.0, 6.0}, {10.0, 8.0}},
    {{1.0, 10.0}, {10.0, 12.0}},
};

constexpr OSEnginePixelDimensions kDefaultDimensions = {
    {1, 2, 3, 5},
    {5, 2},
    {3.5, 27.0},
    {500.0, 15.0},
    {2, 5, 0, 5, 1, 1, 1, 3, 0, 1, 2, 1, 4, 2, 1, 6, 2},
};

OSPointStyleMetric gPoints[kPointStyleCount] = {kUnscaledPoints[0], kUnscaledPoints[1], kUnscaledPoints[2],
                                                kUnscaledPoints[3]};
OSPenMetric gPens[kPenStyleCount] = {kUnscaledPens[0], kUnscaledPens[1], kUnscaledPens[2], kUnscaledPens[3]};
// Must equal RedrawMargin() for the unscaled rows, as it can be read before any scaling: the
// thickest pen's arrowhead, 12, beats the largest point's 6 + 1.5 / 2 = 6.75.
double gRedrawMargin = 12.0;
OSEnginePixelDimensions gDimensions = kDefaultDimensions;

// Serves the pen rows as well as the point rows, which works only while both tables have the same
// number of rows.
int Clamp(int style) { return std::clamp(style, 0, kPointStyleCount - 1); }

double RedrawMargin() {
    double margin = 0.0;
    for (const OSPointStyleMetric& p : gPoints) margin = std::max(margin, p.radius + p.outlineWidth / 2.0);
    for (const OSPenMetric& pen : gPens) {
        const double mark = std::max(pen.endDotRadius, pen.arrowheadSize);
        // For the thickest pen, half the width is 2.5, not above 2 x 12, so the arrowhead size 12
        // is taken.
        margin = std::max(margin, pen.width / 2.0 > 2.0 * mark ? pen.width / 2.0 : mark);
    }
    return std::ceil(margin);
}

}  // namespace

const OSPointStyleMetric& OS_PointStyleMetrics(int style) { return gPoints[Clamp(style)]; }

const OSPenMetric& OS_PenMetrics(int style) { return gPens[Clamp(style)]; }

double OS_LargestPointExtent() { return gRedrawMargin; }

Bool OS_DashPattern(int32_t widthStyle, int32_t strokeStyle, double lengths[2]) {
    // The stroke style indexes the dash table unclamped, so this test must come first. On false
    // the caller's lengths stay unwritten.
    if (strokeStyle != kLineStrokeDotted && strokeStyle != kLineStrokeDashed) return 0;
    const int width = Clamp(widthStyle);
    lengths[0] = kDashes[width][strokeStyle][0];
    lengths[1] = kDashes[width][strokeStyle][1];
    return 1;
}

void OS_ScaleDrawingMetrics(double factor) {
    for (int i = 0; i < kPointStyleCount; ++i) {
        const OSPointStyleMetric& u = kUnscaledPoints[i];
        gPoints[i] = {u.radius * factor,          u.outlineWidth * factor, u.selectionRingWidth * factor,
                      u.sampleDotRadius * factor, u.highlightedStyle,      u.trackingLength * factor,
                      u.markerGap * factor};
    }
    for (int i = 0; i < kPenStyleCount; ++i) {
        const OSPenMetric& u = kUnscaledPens[i];
        // Clamped while still a double, so that the cast to int16_t is in range. An offset of 3 at
        // factor 1.5 gives floor(5.0) = 5.
        const double offset = std::clamp(std::floor(u.selectionOffset * factor + 0.5), -32768.0, 32767.0);
        gPens[i] = {u.width * factor,
                    u.endDotRadius * factor,
                    u.arrowheadSize * factor,
                    static_cast<int16_t>(offset),
                    u.selectionRingOffset * factor,
                    u.highlightedWidth,
                    u.nominalWidth};
    }
    // Reads the scaled rows, so it has to follow both loops.
    gRedrawMargin = RedrawMargin();
}

const OSEnginePixelDimensions& OS_EnginePixelDimensions() { return gDimensions; }

namespace {
int32_t Rescaled(int32_t v, double f) {
    return static_cast<int32_t>(std::clamp(std::floor(v * f + 0.5), -2147483648.0, 2147483647.0));
}
double Rescaled(double v, double f) { return std::floor(v * f + 0.5); }
}  // namespace

// Rounding applies even at s = 1, where the axis spacing 3.5 becomes 4; a dimension of 1 at s =
// 0.4 becomes floor(0.9) = 0.
void OS_ScaleEnginePixelDimensions(double s, double resolutionRatio) {
    for (int32_t& v : gDimensions.formulaLayout) v = Rescaled(v, s);
    for (int32_t& v : gDimensions.axisLabel) v = Rescaled(v, resolutionRatio);
    for (double& v : gDimensions.axisSpacing) v = Rescaled(v, s);
    // From the defaults, s = 2 gives 500 x 4 = 2000 here and 15 x 2 = 30 below.
    gDimensions.axisSpacingSquared[0] = Rescaled(gDimensions.axisSpacingSquared[0], s * s);
    gDimensions.axisSpacingSquared[1] = Rescaled(gDimensions.axisSpacingSquared[1], s);
    for (int i = 0; i < kObjectDimensions; ++i) {
        if (i != kUnresetObjectDimension) gDimensions.objectDimension[i] = Rescaled(gDimensions.objectDimension[i], s);
    }
}

Bool OS_ResetDrawingMetrics() {
    // Carried across the assignment of the whole struct. The point and pen tables are not reset
    // here.
    const int32_t kept = gDimensions.objectDimension[kUnresetObjectDimension];
    gDimensions = kDefaultDimensions;
    gDimensions.objectDimension[kUnresetObjectDimension] = kept;
    return 1;
}

Bool OS_InitGraphics() { return 1; }
