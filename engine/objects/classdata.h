// The class data of the basic figures: the layouts that follow the common
// object record for points, straight objects, circles, arcs and polygons.
//
// Other modules read these layouts directly (intersections read a straight
// object's defining points and a circle's centre first; an axis embeds the
// straight data at its start), so they are fixed here, apart from the kinds'
// procedures.  Stored records are written field by field by each kind's
// class-data codec, never by copying these structs.
//
//   object record | class data
//   GObjectStruct | PointData / StraightData / CircleData / ArcData / PolygonData
//                 | CoordSysData (8) / AxisData (9) / IterationRuleData (14)
//                 | IteratedImageData (15)
//                 | TextObjData (0, 7, 11: first) / SampledCurveData (6)
//                 | ButtonData (10) / PictureData (16) / AngleMarkerData (18)
//                 | PathMarkerData (19)
//
// The layouts of the kinds whose modules are not in yet (sampled curves,
// buttons, pictures) hold what the renderer reads; their modules add their
// own fields after these.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/mfs/mfs_style.h"

// Kind 1.
struct PointData {
    double x;
    double y;  // downward
    uint8_t allowDragMerge = 0;  // a drag may merge the point into what it is dropped on; not stored
};

// Kind 2 (and the start of an axis, kind 9).  Parameter t names p0 + t·d.
struct StraightData {
    RealPoint p0;
    RealPoint p1;
    RealPoint d;      // p1 - p0
    double slope;     // dy / dx (infinite or NaN for vertical directions)
    INT_Point vis0;   // the visible part's ends
    INT_Point vis1;
};

// Kinds 3 and 5.  The centre comes first: arcs on a circle read it there.
struct CircleData {
    RealPoint centre;
    double radius;
    INT_Point icentre;
    int16_t iradius;
};

// Kinds 12 and 13.  Angles run clockwise on the screen from +x.  For a
// straight arc (three collinear points) centre is p0, radius p1.x and a0
// p1.y, and the orientation is 0.
struct ArcData {
    RealPoint centre;
    double radius;
    double a0;
    double a1;
    int32_t orientation;  // +1 or -1, the direction of the path parameter
    RealPoint e0;
    RealPoint e1;
    INT_Point icentre;
    int16_t iradius;
    INT_Point ie0;
    INT_Point ie1;
    double pseudoStart;
    double pseudoEnd;     // raised by 8 when below pseudoStart
    uint32_t metricsStamp;
    double span;          // a1 - a0 in [0, 2 pi)
    double arcLength;
    double pieceLength;
    double perimeter;
    double pieceFraction;
    double arcEndFraction;
};

// One edge of a polygon: its length and the cumulative fraction of the
// perimeter at its end.
struct PolygonEdge {
    double length;
    double cumulativeFraction;
};

// Kind 4.  The three arrays have vertexCount entries; they are allocated by
// the initialiser and never change length.
struct PolygonData {
    uint16_t vertexCount;
    RealPoint* vertices;
    INT_Point* ivertices;
    uint32_t edgeStamp;
    PolygonEdge* edges;
    double perimeter;
};

// Kind 8, the coordinate system (the grid).  Plots, plotted points and
// coordinate measurements map a pair (u, v) to the pixel point
// (origin.x + u * unitPixels.x, origin.y - v * unitPixels.y).
struct CoordSysData {
    RealPoint origin;       // pixels, copied from the first axis
    RealPoint unitPixels;   // pixels per unit of the x and of the y axis
    RealPoint gridStep;     // pixel spacing of grid lines or dots
    uint32_t form;          // 0 polar, 1 square, 2 rectangular
    uint32_t isDotted;      // 1 dots at the grid intersections, 0 lines
    uint8_t existsNotified; // existence last reported to the command groups
};

// Kind 9, an axis: a line through the origin, p0 and p1 lying 100 pixels
// before and after it, with tick marks and tick numbers.  The straight data
// comes first, so straight-object readers take an axis as a line.
inline constexpr uint32_t kAxisLabelCacheEntries = 60;
inline constexpr uint32_t kAxisLabelTemplates = 10;

struct AxisTickLabel {
    INT_Point offset;
    int32_t width;
    int32_t ascent;
    int32_t descent;
    uint8_t valid;
};

// A parsed tick-number template: its root and its two fields.
struct AxisLabelTemplate {
    MFS_NodeStruct* root;
    MFS_NodeStruct* field0;
    MFS_NodeStruct* field1;
};

struct AxisData {
    StraightData line;
    double unitPixels;          // pixels per unit along the axis, > 0 while it exists
    RealPoint origin;           // pixels
    MFS_Style labelStyle;
    uint8_t isHorizontal;       // 1 the x axis, 0 the y axis
    uint8_t isPiUnits;          // ticks count multiples of pi
    uint64_t labelDigits;
    double fixedMin;
    double fixedMax;
    int32_t maxLabelWidth;
    int32_t maxLabelHeight;
    INT_Rect labelBand;
    uint32_t tickStability;
    double unitFactor;          // 1.0, or pi for a trigonometric axis
    double stepPixels;
    double labelStepPixels;
    uint32_t stepsPerTick;
    int32_t stepsPerLabel;
    AxisTickLabel labelCache[kAxisLabelCacheEntries];
    int32_t firstCachedLabel;
    AxisLabelTemplate labelTemplates[kAxisLabelTemplates];
};

// Kind 14, an iteration rule.  imageCount = m + m^2 + ... + m^depth.
struct IterationRuleData {
    uint16_t preImageCount;     // n
    uint16_t mapCount;          // m
    uint64_t depth;
    uint8_t display;            // 0 every level, 1 the last level only
    uint8_t randomPlacement;
    uint32_t seed;
    uint64_t imageCount;        // S
    void* savedPathParams;      // owned by the rule
    uint64_t savedPathParamsBytes;
};

// Kind 15, an iterated image: the samples of its source (first parent)
// taken by a run of its rule (second parent).  For one-map iterations of
// points the run leaves the source point's final state in sourceExists and
// sourcePosition.
inline constexpr uint32_t kIteratedImageClassStateBytes = 32;

struct IteratedImageData {
    uint8_t colourized;         // each sample carries 6 more bytes of colour
    uint8_t computedExists;
    INT_Rect computedBounds;
    uint8_t dirty;              // the two above still have to be taken over
    uint8_t sourceExists;
    RealPoint sourcePosition;
    const GObjImageClassRow* imageClass;
    uint64_t sampleCount;
    void* samples;
    uint32_t sampleSize;        // bytes, + 6 when colourized
    uint8_t imageClassState[kIteratedImageClassStateBytes];  // fill cursor and scratch
    ImageClassStoreProc addSample;
};

// Kinds 0, 7 and 11, text-bearing objects: their class data starts with
// this text block.  The class style comes first because the object core
// copies a new object's text style into the first attributes of a text
// kind's class data (GObj_InitTextStyle); r.style holds a copy of it.  The
// text is drawn at geomBounds' top-left plus the text inset, its baseline
// lowered by the root's effective ascent.
//
//   links       object list: the link slots, each a node of the text (a
//               reference, a value field) cached for hit tests, or 0; a
//               referencing caption keeps its reference entries here, four
//               items a reference {position, aspect, node, stamp}
//   highlights  object list: slot numbers (as items) of links drawn highlighted
//   editLock    while set, link resets leave the links alone
//   stale       the text could not be recomputed when its relation last ran
//   refreshing  set while a referencing caption refreshes its references
struct TextObjData {
    MFS_Style classStyle;
    MFS_NodeStruct* text;
    GObjListHandle links;
    GObjListHandle highlights;
    Bool editLock;
    Bool stale;
    Bool refreshing;
};

// Kind 6, a sampled curve (locus, function plot, pixel map): the samples of
// the object it samples, in the layout of that object's image class, with
// an RGBColorStruct after each when perSampleColors is set.
struct SampledCurveData {
    uint32_t drawingLayer;      // the layer of the object sampled
    uint32_t imageClass;        // the image class of the object sampled
    uint8_t drawAsPoints;       // point samples are dots, not a curve
    uint8_t perSampleColors;    // each sample is followed by its colour
    uint8_t endMarks;           // the curve asks for end marks
    uint8_t startMarkKind;      // OS_DrawLineEndMark modes (0 dot, 2 arrowhead)
    uint8_t endMarkKind;
    uint64_t sampleCount;
    uint32_t sampleSize;        // bytes a sample, its colour included
    void* samples;
};

// Kind 10, an action button.  Its box is geomBounds; its label is the
// object's formula-text label, whose measured size goes to r.size.
struct ButtonData {
    uint32_t type;     // 5 and 6 are link buttons
    uint8_t pressed;   // the button's pressed value (a toggle that is on)
};

// Kind 16, a picture: the image kept in the shared picture store under
// imageHandle, placed by the matrix (a point (x, y) of the image maps to
// (m0 x + m1 y + m2, m3 x + m4 y + m5) in the sketch), the quadrilateral
// of its corners in sketch pixels (image corners (0, 0), (w, 0), (w, h),
// (0, h) in order), and the crop handles drawn large.
struct PictureData {
    int32_t imageHandle;   // 0: no image
    double matrix[6];
    RealPoint corners[4];
    uint32_t handleMask;   // bit i: crop handle i is the one pointed at
};

// Kind 18, an angle marker: one to four concentric arcs (or right-angle
// squares) at the vertex of the angle of its parents [A, vertex B, C].
// Angles are screen directions (radians, clockwise positive); the sweep
// runs from A's direction to C's, 2 pi for a full circle.  The arc count
// comes first: the object core reads it there (GObj_GetMinimumAlpha).
struct AngleMarkerData {
    int32_t arcCount;       // 1..4; 0 draws nothing
    uint8_t hasArrow;       // an arrowhead on the outermost arc
    RealPoint vertex;
    double startAngle;      // swapped with endAngle when the sweep is negative
    double endAngle;
    double sweep;
    double startPseudo;     // Geom_PseudoAngle, the end raised by 8 below the start
    double endPseudo;
    uint8_t isRightAngle;   // squares instead of arcs
    double radius;          // of the innermost arc
    double spacing;         // between successive arcs
};

// Kind 19, a tick mark (path marker): markCount crossbars or arrowheads
// (style 0 crossbar, 1 open, 2 hollow, 3 solid arrow) about `site` on its
// path, along the vector `along` (reversed for backward arrows), and the
// quadrilateral that covers the mark for hit and rectangle tests.
struct PathMarkerData {
    double position;        // normalized path parameter (0.5 the middle)
    uint32_t markCount;     // 1..4
    uint32_t markStyle;     // 0..3
    uint8_t pointsForward;  // arrows point along the path's direction
    RealPoint site;
    RealPoint along;
    INT_Point sitePoint;    // the site, limited to +-30000
    INT_Point hitQuad[4];
};

inline PointData* Point_Data(GObjRef obj) { return GObj_ClassData<PointData>(obj); }
inline StraightData* Straight_Data(GObjRef obj) { return GObj_ClassData<StraightData>(obj); }
inline CircleData* Circle_Data(GObjRef obj) { return GObj_ClassData<CircleData>(obj); }
inline ArcData* Arc_Data(GObjRef obj) { return GObj_ClassData<ArcData>(obj); }
inline PolygonData* Polygon_Data(GObjRef obj) { return GObj_ClassData<PolygonData>(obj); }
inline CoordSysData* CoordSys_Data(GObjRef obj) { return GObj_ClassData<CoordSysData>(obj); }
inline AxisData* Axis_Data(GObjRef obj) { return GObj_ClassData<AxisData>(obj); }
inline IterationRuleData* Iterate_RuleData(GObjRef obj) { return GObj_ClassData<IterationRuleData>(obj); }
inline IteratedImageData* Iterate_ImageData(GObjRef obj) { return GObj_ClassData<IteratedImageData>(obj); }
inline TextObjData* TextObj_Data(GObjRef obj) { return GObj_ClassData<TextObjData>(obj); }
inline SampledCurveData* Locus_Data(GObjRef obj) { return GObj_ClassData<SampledCurveData>(obj); }
inline ButtonData* Button_Data(GObjRef obj) { return GObj_ClassData<ButtonData>(obj); }
inline PictureData* Picture_Data(GObjRef obj) { return GObj_ClassData<PictureData>(obj); }
inline AngleMarkerData* AngleMarker_Data(GObjRef obj) { return GObj_ClassData<AngleMarkerData>(obj); }
inline PathMarkerData* PathMarker_Data(GObjRef obj) { return GObj_ClassData<PathMarkerData>(obj); }
