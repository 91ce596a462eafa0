// Straight objects (object kind 2): segments, rays and lines.
//
// All three keep the same class data (StraightData: two defining points
// p0 and p1, the direction d = p1 - p0, the slope, and the visible ends);
// the shape genus of the object's genus says which it is: 14 segment, 13
// ray, 12 line.  Bisectors have the ray shape, parallels and perpendiculars
// the line shape.  The parameter t names p0 + t·d.
//
//   segment  p0 *=========* p1                0 <= t <= 1
//   ray      p0 *=========*===========> vis1  t >= 0
//   line  vis1 <=====* p0 ====* p1 ====> vis0 every t  (vis ends at ±20000)
//
// This module fills the kind-table row of kind 2 (hit, rectangle and
// map-through procedures, the colour category), the compute procedures of
// relations 2, 5, 6, 7, 71 and 72, image-class row 1 (the sample record
// and its writer), and the path-class rows 0 segment, 1 ray, 2 line and
// the line procedures of row 3 (axes).  Axes (kind 9) start with the same
// class data and share the layout; the class-data record is kind 2's
// alone.  Drawing is not here.
#pragma once

#include "engine/base/geom.h"
#include "engine/base/types.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/objects/classdata.h"
#include "engine/objects/path.h"

struct CodecContext;

// The stored class-data record: version 32, one field of 32 bytes (p0.x,
// p0.y, p1.x, p1.y as little-endian 64-bit reals).  A stored version below
// 32 is a damaged document (39); a newer one is read with notice 4.
inline constexpr uint32_t kStraightRecordVersion = 32;
inline constexpr uint32_t kStraightRecordBytes = 32;

// The clipping rectangle of the visible ends of rays and lines.
inline constexpr INT_Rect kStraightClipRect = {-20000, -20000, 20000, 20000};

// Registers kind 2, its relations, image class 1 and path-class rows 0-3.
void Straight_Register();

// ---- Layout -------------------------------------------------------------------------

// After every change of p0 or p1: d and slope; coincident points make the
// object not exist (geomExists 0, nothing else changes).  For an existing
// object the visible ends by shape genus, geomBounds around them and
// significantBounds around the significant pair.  Axes grow both bounds by
// their label margins afterwards.
void Straight_ComputeLayout(GObjRef obj);

// The shape genus (12, 13 or 14; 33 for axes) of a straight object.
uint32_t Straight_Shape(GObjRef obj);

// The line record of a straight object: kinds 2 and 9 give their defining
// points and, as the shape, the shape genus of their genus (12, 13, 14; 33
// for axes, which counts as unbounded); an arc (kind 12) through three
// collinear points (orientation 0) gives the segment between its ends,
// shape 14, marked as an arc.  False for every other object.  Each output
// may be null; with none the procedure only answers.
Bool Straight_GetLine(GObjRef obj, GeomLine* lineOut, int32_t* shapeOut, Bool* isArcOut);

// ---- Kind-table procedures ----------------------------------------------------------

Bool Straight_HitTest(INT_Point pt, GObjRef obj, intptr_t, intptr_t);
Bool Straight_IntersectsRect(const INT_Rect* rect, GObjRef obj);
// Maps p0 and p1 of the source into the destination (two points), then
// lays the destination out; answers the map's result.
TnqErr Straight_MapThrough(GObjRef source, GObjRef destination, void* refcon, GObjPointMapProc map);
uint32_t Straight_ColorCategory(GObjRef obj, uint32_t textCategory);
// Word 11: the record above, through the field codec; answers its code.
// A snapshot holds p0 and p1 in memory form.  After a transfer or an
// exchange into an object the layout runs (d, slope and the visible ends
// are never stored).  A stored record shorter than its stated size is
// damaged (39), and the object is left as it was.
TnqErr Straight_CodecClassData(CodecContext* codec, GObjRef obj);
// Word 5 (figures.cpp): p0 and p1 mapped with the print drawing offset
// and scale, laid out and drawn through word 3; the object is put back.
void Straight_DrawRescaled(GCtx* context, GObjRef obj);

// ---- Shared operations --------------------------------------------------------------

// Whether pt lies within width/2 + the hit tolerance of the segment a-b.
Bool Straight_HitSegment(INT_Point a, INT_Point b, INT_Point pt, double width);

// The parameter interval [lo, hi] of the straight's line inside rect;
// false when the line misses it (or the object has no direction).
Bool Straight_ClipParamsToRect(GObjRef obj, const INT_Rect* rect, double* lo, double* hi);

// ---- Relations ----------------------------------------------------------------------

// 2 Segment, 71 Line, 72 Ray: through the first and the second parent point.
void Straight_ComputeTwoPoints(GObjRef obj, GObjRef const* parents, Bool full);
// 5: the line through point parents[0] perpendicular to straight parents[1].
void Straight_ComputePerpendicular(GObjRef obj, GObjRef const* parents, Bool full);
// 6: the line through point parents[0] parallel to straight parents[1].
void Straight_ComputeParallel(GObjRef obj, GObjRef const* parents, Bool full);
// 7: the bisector ray of the angle parents[0], parents[1] (vertex), parents[2].
void Straight_ComputeAngleBisector(GObjRef obj, GObjRef const* parents, Bool full);

// ---- Image class 1 -------------------------------------------------------------------

// One stored sample of a straight object.
struct StraightSample {
    RealPoint a;  // segment and ray: p0; line: vis0
    RealPoint b;  // segment: p1; ray and line: vis1
    INT_Point vis0;
    INT_Point vis1;
    uint32_t exists;
};

void Straight_SampleSize(GObjRef obj, int32_t mode, uint32_t* sizeOut);
ImageClassStoreProc Straight_GetSampleWriter(GObjRef obj, int32_t mode);
// Writes exists and, for an existing object, the ends (sampleOut is a
// StraightSample).
void Straight_WriteSample(GObjRef obj, void* sampleOut, void* state);
// One sample against a point (w = ceil of the owner's pen width) and a
// rectangle, for the sample scans.
Bool Straight_HitSample(const StraightSample* sample, INT_Point pt, double width);
Bool Straight_SampleIntersectsRect(const StraightSample* sample, const INT_Rect* rect);

// ---- Path-class procedures (rows 0 segment, 1 ray, 2 line, 3 axis) --------------------

// Slot 1: p0 + t·d; exists on the class's range, with a margin of 2e-15.
void Straight_SegmentPointAt(GObjRef obj, const double* t, RealPoint* out, Bool* exists);
void Straight_RayPointAt(GObjRef obj, const double* t, RealPoint* out, Bool* exists);
void Straight_LinePointAt(GObjRef obj, const double* t, RealPoint* out, Bool* exists);

// Slot 3.  items and t may be null.
void Straight_RandomPointOnSegment(GObjRef obj, Bool avoidEnds, const INT_Rect* rect, PathItems* items,
                                   double* t, RealPoint* out);
void Straight_RandomPointOnRayOrLine(GObjRef obj, Bool avoidEnds, const INT_Rect* rect, PathItems* items,
                                     double* t, RealPoint* out);

// Slot 4: the projection of q, clamped to the class's range.  An object
// without direction gives p0 and t = 0.
Bool Straight_ProjectPoint(GObjRef obj, const RealPoint* q, RealPoint* out, double* t, PathItems* items,
                           Bool clampStart, Bool clampEnd);
Bool Straight_ClosestOnSegment(GObjRef obj, const RealPoint* q, RealPoint* out, double* t, PathItems* items);
Bool Straight_ClosestOnRay(GObjRef obj, const RealPoint* q, RealPoint* out, double* t, PathItems* items);
Bool Straight_ClosestOnLine(GObjRef obj, const RealPoint* q, RealPoint* out, double* t, PathItems* items);

// Slot 5: the segment's [0, 1] is Path_UnitRange.  A ray: the visible part
// with lo raised to 0, else [0, 2]; a line: the visible part, else [-1, 2].
void Straight_RayRange(GObjRef obj, const INT_Rect* rect, double range[2]);
void Straight_LineRange(GObjRef obj, const INT_Rect* rect, double range[2]);

// Slot 6 of rays, lines and axes: acts only on objects of the ray genus or
// below it (bisectors).
void Straight_ValidateRayParam(GObjRef obj, double* t, double range[2]);

// Slot 7: n points evenly from range[0] to range[1]; with n below 2 only
// the last.
void Straight_EmitSamples(GObjRef obj, int32_t n, const double range[2], PathEmitProc emit, void* context);

// Slot 10: |t1 - t0|·|d|.
void Straight_LengthBetween(GObjRef obj, const double range[2], double* out);

// Slot 16 of rays (domain [0, +inf)) and lines (every value).
void Straight_RayPointAtValue(GObjRef obj, const double* value, uint32_t* status, RealPoint* out);
void Straight_LinePointAtValue(GObjRef obj, const double* value, uint32_t* status, RealPoint* out);

// Slot 17 and its evaluators: p0 + t·d with derivative d, valid on the
// class's range.
const PathCurveOps* Straight_SegmentCurveOps(GObjRef obj);
const PathCurveOps* Straight_RayCurveOps(GObjRef obj);
const PathCurveOps* Straight_LineCurveOps(GObjRef obj);
Bool Straight_EvalSegment(GObjRef obj, const double* t, RealPoint* out, RealPoint* derivative);
Bool Straight_EvalRay(GObjRef obj, const double* t, RealPoint* out, RealPoint* derivative);
Bool Straight_EvalLine(GObjRef obj, const double* t, RealPoint* out, RealPoint* derivative);

// The analytic crossing of a line record (taken as a segment) with the
// object's own line (its shape): the point, the parameter on the given line
// and the parameter on the object.  The curve-operation blocks add it to a
// solution list once the numeric intersections supply one.
Bool Straight_IntersectLineRecord(GObjRef obj, const GeomLine* line, RealPoint* pointOut, double* lineParamOut,
                                  double* objectParamOut);
