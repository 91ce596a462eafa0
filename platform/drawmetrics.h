// Drawing metrics: the sizes of point styles, line widths and dashes that
// drawing and hit testing share, the redraw margin, and the engine's pixel
// dimensions that printing rescales.
//
//   unscaled tables (constexpr) ──OS_ScaleDrawingMetrics(f)──> scaled copies
//   default dimensions ──OS_ResetDrawingMetrics──> dimensions ──printing──> ×
//
// The scaled copies are always made afresh from the unscaled tables, so
// scaling by 1.0 gives back the screen values exactly.  At scale 1 (set
// when the engine starts) the redraw margin, the largest extent any mark
// reaches beyond an object's geometric bounds, is 12 pixels.
//
// Process-wide and main-thread only.
#pragma once

#include "engine/base/types.h"

inline constexpr int kPointStyleCount = 4;
inline constexpr int kPenStyleCount = 4;

// Stroke styles (GObjRenderStyle.line.stroke).
enum : int32_t {
    kLineStrokeDotted = 0,
    kLineStrokeDashed = 1,
    kLineStrokeSolid = 2,
};

// Per point style 0..3.  The style used when highlighted is a row index and
// is never scaled; the others are pixels.
struct OSPointStyleMetric {
    double radius;
    double outlineWidth;
    double selectionRingWidth;
    double sampleDotRadius;
    int32_t highlightedStyle;
    double trackingLength;   // the arc-construction tracking
    double markerGap;        // added to a line's nominal width to offset marks from it
};

// Per line width 0..3, thin to thick.  The selection offset is rounded
// when scaled (floor(v x f + 0.5)); the highlighted width is a row index and
// the nominal width is never scaled.
struct OSPenMetric {
    double width;
    double endDotRadius;
    double arrowheadSize;
    int16_t selectionOffset;
    double selectionRingOffset;
    int32_t highlightedWidth;
    double nominalWidth;
};

// Rows of the scaled tables; a style outside 0..3 reads the nearest row.
const OSPointStyleMetric& OS_PointStyleMetrics(int style);
const OSPenMetric& OS_PenMetrics(int style);

// The redraw margin at the current scale (12 at scale 1), as the engine's
// hit tests and invalidation read it.
double OS_LargestPointExtent();

// The dash of a line width (0..3, clamped) and stroke style: on and off
// lengths at scale 1.  Solid and unknown stroke styles have no pattern
// (false).
Bool OS_DashPattern(int32_t widthStyle, int32_t strokeStyle, double lengths[2]);

// Reloads both tables from their defaults multiplied by factor and
// recomputes the redraw margin: the ceiling of the largest of radius +
// outline width / 2 over the point styles and, over the line widths, of half
// the line width when that exceeds twice the larger of end-dot radius and
// arrowhead size, else that larger value.
void OS_ScaleDrawingMetrics(double factor);

// ---- Engine pixel dimensions -----------------------------------------------------------
//
// Values that engine modules read for their layouts and that printing
// rescales (see print.h).

inline constexpr int kFormulaLayoutDimensions = 4;
inline constexpr int kAxisLabelDimensions = 2;
inline constexpr int kObjectDimensions = 17;
// The object dimension that OS_ResetDrawingMetrics leaves as it is.
inline constexpr int kUnresetObjectDimension = 2;

struct OSEnginePixelDimensions {
    int32_t formulaLayout[kFormulaLayoutDimensions];  // fraction layout; balloon button frames
    int32_t axisLabel[kAxisLabelDimensions];          // axis tick labels
    double axisSpacing[2];                            // axis tick spacing, scaled by s
    double axisSpacingSquared[2];                     // the first scaled by s², the second by s
    // Axes (0), action buttons (3..9), label offsets of objects (10, 11),
    // caption and text-editing offsets (12, 13), tables (14..16).
    int32_t objectDimension[kObjectDimensions];
};

const OSEnginePixelDimensions& OS_EnginePixelDimensions();

// Printing's rescale: every dimension v becomes floor(v x f + 0.5), f being
// the scale s for the formula-layout and object dimensions and the first
// axis spacing, resolutionRatio (printer over screen dots an inch) for the
// axis label dimensions, and s² then s for the second axis spacing pair.
// The dimension that resetting leaves alone is left alone here too, so that
// pages printed one after another never compound its scale.
void OS_ScaleEnginePixelDimensions(double s, double resolutionRatio);

// Sets the engine pixel dimensions to their defaults (all but the object
// dimension kUnresetObjectDimension); true.
Bool OS_ResetDrawingMetrics();

// Nothing to prepare on this platform; true.
Bool OS_InitGraphics();
