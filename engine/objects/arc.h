// Arcs (object kind 12, genus 24) and arc interiors (kind 13): sectors
// (genus 26), bounded by the arc and two radii, and arc segments (genus
// 27), bounded by the arc and its chord.
//
// All share one class data (ArcData).  Arc angles run clockwise on the
// screen from +x: an end is (cx + r·cos a, cy + r·sin a) with y growing
// downward, and the arc runs from E0 (angle a0) clockwise to E1 (angle a1).
// Circles (circle.h) count their parameter the other way round.
//
// An arc through three collinear points is a straight arc (orientation 0):
// it is the segment p0-p1, kept in the same fields (centre = p0, radius =
// p1.x, a0 = p1.y), and the intersections treat it as a line.
//
// The path parameter t in [0, 1] runs along the boundary.  With s = t for
// orientation +1 and s = 1 - t for -1, and f = pieceFraction:
//
//      s:  0 ....... f ================== 1-f ........ 1
//          B  piece  E0        arc         E1  piece  B
//
// B is the centre for sectors and the chord's midpoint for segments; a
// plain arc has f = 0, so t covers the arc alone.
//
// This module fills the kind-table rows of kinds 12 and 13 (hit, rectangle,
// init and map-through procedures), the compute procedures of relations
// 91 to 95, the sample record of image class 4 and the arc row of the
// path-class table, and the class-data record of both kinds.  Drawing is
// not here.
#pragma once

#include "engine/base/geom.h"
#include "engine/base/types.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/objects/classdata.h"
#include "engine/objects/path.h"

struct CodecContext;

// The stored class-data record: version 42, one field of 42 bytes (centre.x,
// centre.y, radius, a0, a1 as little-endian 64-bit reals, then the
// orientation as a 16-bit signed integer).  A stored version below 42 is a
// damaged document (39); a newer one is read with notice 4.  The ends and
// all derived fields are not stored.
inline constexpr uint32_t kArcRecordVersion = 42;
inline constexpr uint32_t kArcRecordBytes = 42;

// Registers kinds 12 and 13, relations 91-95, image class 4 and path-class
// row 7.
void Arc_Register();

// ---- Class data -------------------------------------------------------------------

// Nothing happens to an arc that does not exist.  A curved arc: the centre
// and radius must lie within ±30000; icentre and iradius are floor(v +
// 0.5).  With recomputeEnds, E0 and E1 come from a0 and a1 and must lie
// within ±30000 and differ from the centre.  Then ie0 and ie1, the
// pseudo-angles, the bounds (a side reaches the full circle where the arc
// passes that direction; the right and bottom ones one pixel further; a
// sector's bounds include its centre), span and arcLength.  A straight arc:
// p0 and p1 within ±30000 (E0 and E1 take them when recomputeEnds is set),
// bounds around their rounded forms.  The boundary metrics are marked
// stale.
void Arc_Refresh(GObjRef obj, Bool recomputeEnds);

// When metricsStamp differs from constraintStability: pieceLength (the
// radius for sectors, half the chord for segments, 0 for arcs), perimeter,
// pieceFraction and arcEndFraction.  A straight arc's perimeter and
// arcLength are its length.
void Arc_UpdateBoundaryMetrics(GObjRef obj);

// Word 9: marks the metrics stale (metricsStamp = constraintStability - 1).
Bool Arc_Init(GObjRef obj, void* classArg);

// ---- Kind-table procedures --------------------------------------------------------

// True when pt is the centre, or its pseudo-angle about the centre (raised
// by 8 when below pseudoStart) is at most pseudoEnd.
Bool Arc_AngleInRange(RealPoint pt, RealPoint centre, double pseudoStart, double pseudoEnd);

// Word 7 of kind 12: the ring test of circles on the arc's angular range;
// a straight arc is hit near its line.  w = ceil of the pen width.
Bool Arc_HitTest(INT_Point pt, GObjRef obj, intptr_t, intptr_t);
// Word 7 of kind 13: inside the disc of iradius, and in the angular range
// (sectors) or strictly on the arc's side of the chord ie0-ie1 (segments).
Bool Arc_HitInterior(INT_Point pt, GObjRef obj, intptr_t, intptr_t);
// The interior's boundary: the arc, or its chord (segments) or radii
// (sectors) with width 1.
Bool Arc_HitInteriorBoundary(INT_Point pt, GObjRef obj);

// Whether the arc or interior of the given integer geometry meets rect.
Bool Arc_MeetsRect(const INT_Rect* rect, int32_t iradius, INT_Point icentre, INT_Point ie0, INT_Point ie1,
                   uint32_t genus, double pseudoStart, double pseudoEnd);
// Word 8: a straight arc by its segment, otherwise Arc_MeetsRect.
Bool Arc_IntersectsRect(const INT_Rect* rect, GObjRef obj);

// Word 15: maps the centre as a point; a curved arc's radius as a length
// and its angles as directions (a reflection exchanges the mapped angles
// and negates the orientation; a negative mapped radius turns both angles
// by -π), a straight arc's second end as a point.  Then the refresh with
// the ends recomputed.  Answers the largest code of the maps.
TnqErr Arc_MapThrough(GObjRef source, GObjRef destination, void* refcon, GObjPointMapProc map);
// Word 11 of both kinds: the record above, through the field codec; answers
// its code.  A snapshot holds the stored fields and the ends in memory
// form.  After a transfer or an exchange into an object the refresh runs
// without recomputing the ends.  Damaged (39, the arc left as it was): a
// record shorter than its stated size, an orientation other than +1, -1
// and 0, or a curved arc's end angles that are not numbers or lie more
// than 1024 turns apart.
TnqErr Arc_CodecClassData(CodecContext* codec, GObjRef obj);

// Word 5 of kinds 12 and 13 (figures.cpp): a curved arc's centre and
// radius, or a straight arc's two ends, mapped with the print drawing
// offset and scale, refreshed with the ends recomputed and drawn through
// word 3; the object is put back.
void Arc_DrawRescaled(GCtx* context, GObjRef obj);

// ---- Relations ---------------------------------------------------------------------

// 91 ArcOnCircle (parents circle, P1, P2) and 92 ArcAroundPoint (centre
// point, P1, P2): from P1 counter-clockwise on the screen to P2 moved onto
// the circle; orientation -1.
void Arc_ComputeOnCircle(GObjRef obj, GObjRef const* parents, Bool full);
// 93 Arc3Points: from A through B to C; straight when the three are
// collinear or the circle would be too large.
void Arc_ComputeThreePoints(GObjRef obj, GObjRef const* parents, Bool full);
// 94 ArcSector and 95 ArcSegment: a copy of a curved arc.
void Arc_ComputeInterior(GObjRef obj, GObjRef const* parents, Bool full);

// ---- Image class 4 ----------------------------------------------------------------

// One stored sample of an arc or arc interior.  A straight sample keeps
// only its ends (e0, e1).
struct ArcSample {
    INT_Rect geomBounds;
    uint8_t exists;
    int32_t orientation;
    INT_Point icentre;
    int16_t iradius;
    double pseudoStart;
    double pseudoEnd;
    RealPoint e0;
    RealPoint e1;
    RealPoint centre;
    double radius;
    double a0;
    double a1;
};

void Arc_SampleSize(GObjRef obj, int32_t mode, uint32_t* sizeOut);
ImageClassStoreProc Arc_GetSampleWriter(GObjRef obj, int32_t mode);
// A curved arc spanning at most 0.1 in pseudo-angle whose rounded ends
// coincide, and a straight arc whose rounded ends coincide, are recorded
// as not existing.
void Arc_WriteSample(GObjRef obj, void* sampleOut, void* state);
// One sample of an owner of the given genus against a point; penWidth is
// ceil of the owner's pen width for arcs, 1 for interiors.
Bool Arc_HitSample(const ArcSample* sample, INT_Point pt, int32_t penWidth, uint32_t genus);
// Draws every sampled instance of the owner in its appearance, as
// Circle_DrawSampledInstances does (arc_instances.cpp).
void Arc_DrawSampledInstances(GCtx* context, GObjRef owner, int32_t mode);

// ---- Path-class procedures (row 7) ------------------------------------------------

// Slot 1: valid and computed only for 0 <= t <= 1.
void Arc_PointAtParam(GObjRef obj, const double* t, RealPoint* out, Bool* exists);
// Slot 2: the point at its stored t (existence as the object core set it;
// a point without an item does not exist).
void Arc_PlacePoint(GObjRef obj, GObjRef point);
// Slot 3: t = r / 32767, up to 26 draws (with avoidEnds, an existing arc
// and a rect that meets geomBounds; else 1) until the rounded point lies
// in rect.  The point is the rounded whole-pixel point.
void Arc_RandomPoint(GObjRef obj, Bool avoidEnds, const INT_Rect* rect, PathItems* items, double* t,
                     RealPoint* out);
// Slot 4: the nearest point of the arc (and, for interiors, of the straight
// pieces) and its parameter.  Always true.
Bool Arc_ClosestPoint(GObjRef obj, const RealPoint* q, RealPoint* out, double* t, PathItems* items);
// Slot 7: n samples from t = 0, steps of 1/n (interiors) or 1/(n - 1)
// (arcs, the last at exactly 1; a single sample is t = 0).
void Arc_EmitSamples(GObjRef obj, int32_t n, const double range[2], PathEmitProc emit, void* context);
// Slot 9: closed (0) for interiors, bounded (1) for arcs.
uint32_t Arc_RangeKind(GObjRef obj);
// Slot 10: (t1 - t0)·perimeter.
void Arc_LengthBetween(GObjRef obj, const double range[2], double* out);
// Slot 12: interiors take the difference into (-0.5, 0.5]; the length is
// |difference|·perimeter and the range [0, 1].  Always true.
Bool Arc_OrderedRange(GObjRef obj, const double* a, const double* b, double range[2], double* length,
                      Bool* reversed);
// Slot 17 and its evaluator: the point and d(point)/dt; arcs are valid
// only for 0 <= t <= 1, interiors take t's fractional part.
const PathCurveOps* Arc_CurveOps(GObjRef obj);
Bool Arc_Eval(GObjRef obj, const double* t, RealPoint* out, RealPoint* derivative);

// The path parameter of the point at angle theta about the centre, theta
// counter-clockwise on the screen as the intersection routines give it;
// off the arc, the nearer end's value.
double Arc_AngleToParam(GObjRef obj, double theta);

// The crossing of a line record (a segment) with a straight piece of an
// interior's boundary from `from` to `to`, whose parameters run from
// tFrom to tTo; false when they do not meet.
Bool Arc_IntersectPiece(const GeomLine* line, RealPoint from, RealPoint to, double tFrom, double tTo,
                        RealPoint* pointOut, double* lineParamOut, double* pathParamOut);

// Block entry 3: each crossing below, added to the solution list with the
// line's parameter on the given piece index and the arc's path parameter.
void Arc_AddLineIntersections(GObjRef obj, const GeomLine* line, PathSolutionList* solutions, int32_t index);

// Every crossing of a line record (a segment) with the arc's boundary: a
// straight arc's segment; a curved arc's roots +1 and -1 on its span; an
// interior's two straight pieces too.  Answers the count (at most 4).
int32_t Arc_LineCrossings(GObjRef obj, const GeomLine* line, RealPoint points[4], double lineParams[4],
                          double pathParams[4]);
