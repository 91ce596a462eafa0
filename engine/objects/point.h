// Points: object kind 1 and every construction whose result is a point.
//
// A point's class data is its location {x, y} in sketch pixels (PointData,
// classdata.h); its geomBounds is always the degenerate rectangle of the
// rounded location.  This module fills:
//
//   kind table, row 1       hit and rectangle tests with the point-style
//                           metrics, init, copy-back from a worker clone,
//                           map-through, style flags
//   image-class table, 0    the sample sizes and sample writers
//   relation slots          the compute procedures of the point relations:
//                           0 free, 1 midpoint, 9 and 11..14 intersections,
//                           15 point on a path, 19 end of an iteration,
//                           60..65 unit points, 77..84 plotted points,
//                           107 ray and polygon, 110 and 111 point at a value
//   duplicate tests 6, 7    the same-intersection test
//
// Intersections read the parents' class data directly: a straight object's
// two defining points (or the chord of a straight arc), a circle's centre
// and radius, an arc's span in pseudo-angles.  A point on a path keeps its
// parameter as the first items of its data thread (the path class's count
// of 8-byte items, each a real stored bit for bit), so it keeps its place as
// the path changes.
//
//   relation 15:     dataThread = [ t ]          straights, arcs, sampled curves
//                    dataThread = [ c, s ]       circles (cos, sin)
//                    dataThread = [ u, edge ]    polygons
//   60, 61, 63, 65:  dataThread = [ unit distance ]
//   111:             dataThread = [ value ]
//
// Plotted points map coordinates through a coordinate system C, the parent
// after their value parents; stored angles are in radians:
//
//   77  [X, Y]       parents [C]          81  [r, theta]   parents [C]
//   78  [X]          parents [Y, C]       82  [r]          parents [theta, C]
//   79  [Y]          parents [X, C]       83  [theta]      parents [r, C]
//   80  []           parents [X, Y, C]    84  []           parents [r, theta, C]
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/objects/classdata.h"

struct CodecContext;
struct GeomLine;
struct GeomCircle;

// Version of the class-data record: one 16-byte field, x and y as
// little-endian reals.  Older blocks are damaged (39), newer ones are read
// with notice 4.
inline constexpr uint16_t kPointRecordVersion = 16;
inline constexpr uint32_t kPointRecordBytes = 16;

// A unit distance never falls below this many pixels.
inline constexpr double kMinUnitDistance = 0.1;

// Two intersection points are the same when the squared distance between
// them is below this (a distance of 1e-4 pixel).
inline constexpr double kSameIntersectionSquared = 1e-8;

// ---- Registration ---------------------------------------------------------------

// Registers the point kind's row, image class 0, the compute procedures of
// the point relations and the same-intersection test (categories 6 and 7).
void Point_Register();

// ---- Kind-table procedures --------------------------------------------------------

Bool Point_Init(GObjRef obj, void* classArg);
// The class-data record (word 11); answers the codec's code.  After a read
// into an object its geomBounds follow the location read.
TnqErr Point_CodecClassData(CodecContext* codec, GObjRef obj);
void Point_CopyBackFromClone(GObjRef clone, GObjRef target);
Bool Point_IntersectsRect(const INT_Rect* rect, GObjRef obj);
Bool Point_HitTest(INT_Point pt, GObjRef obj, intptr_t, intptr_t);
TnqErr Point_MapThrough(GObjRef source, GObjRef destination, void* refcon, GObjPointMapProc map);
uint32_t Point_GetFlags(GObjRef obj);
// Word 5 (figures.cpp): the point drawn at the print drawing offset and
// scale through word 3; the stored location is put back.
void Point_DrawRescaled(GCtx* context, GObjRef obj);

// ---- Operations for other modules ------------------------------------------------

// The one way tools, motions, merging and undo move a point.  param is null
// or the path value of a point on a path (relation 15), whose items are
// then taken from the path's value-to-items procedure; without it the
// point is projected onto its path.  Other points whose relation has flag
// 0x4 are held to their unit-point constraint.
void Point_SetLocation(GObjRef obj, Bool exists, const double* param, Bool relabel, double x, double y);

// geomBounds = {y', x', y', x'}, each rounded (halves away from zero) and
// saturated at +-30000.
void Point_RefreshBounds(GObjRef obj);

// Re-applies the constraint of a point whose relation has flag 0x4 (points
// on paths and unit points) after a drag or a mapping.
void Point_ConstrainUnitPoint(GObjRef obj);

// For a free point: the other defining point shared by all its shown,
// existing children that are straights through two points (relations 2,
// 71, 72); null when there is none or when two differ.
GObjRef Point_FindStraightAnchor(GObjRef obj);

// The reuse test of intersection points: whether pt is the intersection of
// a and b that relation (9, 11..14) would compute.
Bool Point_IsSameIntersection(GObjRef pt, GObjRef a, GObjRef b, uint32_t relation);

// String list 11 entries for the points whose relation row leaves the
// explanation to the point kind (110, 111): 18 the value is not a real
// number, 16 out of the path's domain, 17 a discontinuity of the path.
uint16_t Point_ExplainPlotPointAbsence(GObjRef obj);

// The list 11 entry that explains why an existing-parented point does not
// exist: the relation row's entry, or the point kind's answer for 21.
uint16_t Point_ExplanationEntry(GObjRef obj);

// ---- Data-thread reals ------------------------------------------------------------

// Item i of the object's data thread as a real (0 when the thread is
// shorter).
double Point_ThreadReal(GObjRef obj, uint32_t i);
// Stores n reals as the first items of the data thread, growing it when it
// is shorter; false (the thread as it was) without memory.
Bool Point_SetThreadReals(GObjRef obj, const double* items, uint32_t n);

// ---- Value parents -----------------------------------------------------------------
//
// Points plotted at a value read a measurement, calculation or parameter.
// The value module registers how a value object's value is read: true and
// the value when it is valid.  Until it does, no value is valid.
using PointValueReader = Bool (*)(GObjRef valueObj, double* out);
void Point_SetValueReader(PointValueReader reader);
// The value of a value parent when it is valid and finite.
Bool Point_ReadFiniteValue(GObjRef valueObj, double* out);

// ---- Image class 0 -----------------------------------------------------------------
//
// The long sample (mode 0, loci) and the short one (mode 1, iterations),
// as stored in the owners' sample buffers.
struct PointLongSample {
    double x;
    double y;
    double parameter;
    uint32_t state;  // 1 exists, 0 not; later the connection state
};

struct PointShortSample {
    double x;
    double y;
    uint8_t exists;
};

void Point_SampleSize(GObjRef owner, int32_t mode, uint32_t* sizeOut);
// Writers: (obj, record, state).  The long writer takes a const double*
// sampling parameter as its state.
ImageClassStoreProc Point_GetSampleWriter(GObjRef owner, int32_t mode);
void Point_WriteSample(GObjRef obj, void* record, void* parameter);
void Point_WriteShortSample(GObjRef obj, void* record, void* state);

// ---- Compute procedures ----------------------------------------------------------------

void Point_ComputeFree(GObjRef obj, GObjRef const* parents, Bool full);
void Point_ComputeMidpoint(GObjRef obj, GObjRef const* parents, Bool full);
void Point_ComputeLinesIntersection(GObjRef obj, GObjRef const* parents, Bool full);
void Point_ComputeLineCurveIntersection(GObjRef obj, GObjRef const* parents, Bool full);
void Point_ComputeCurvesIntersection(GObjRef obj, GObjRef const* parents, Bool full);
void Point_ComputeRayPolygonIntersection(GObjRef obj, GObjRef const* parents, Bool full);
void Point_ComputeOnPath(GObjRef obj, GObjRef const* parents, Bool full);
void Point_ComputeTerminalIteration(GObjRef obj, GObjRef const* parents, Bool full);
void Point_ComputeUnitPoint(GObjRef obj, GObjRef const* parents, Bool full);
void Point_ComputePlotted(GObjRef obj, GObjRef const* parents, Bool full);
void Point_ComputeValueOnPath(GObjRef obj, GObjRef const* parents, Bool full);

// ---- Geometry of the parents -------------------------------------------------------------

// The line record and shape genus (12, 13, 14) of a straight object or
// axis, or the chord of a straight arc (shape segment); false for anything
// else.
Bool Point_StraightLineOf(GObjRef obj, GeomLine* line, int32_t* shape);
// The circle record of a circle or circle interior, or the arc record (its
// span in pseudo-angles) of a curved arc or arc interior; false otherwise.
Bool Point_CircleOf(GObjRef obj, GeomCircle* circle);

// The intersection a relation 9, 11..14 or 107 point computes from its two
// parents, without touching the point.
Bool Point_IntersectParents(uint32_t relation, GObjRef a, GObjRef b, RealPoint* out);

// Snaps a dragged free point to the nearest point of the marked, shown
// grid (`percent` 100: wherever it is); false when there is no such grid.
Bool Point_SnapToGrid(GObjRef point, int32_t percent);
