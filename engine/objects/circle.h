// Circles (object kind 3) and circle interiors (discs, kind 5).
//
// Both kinds keep the same class data (CircleData: the centre and radius in
// sketch pixels, and the two rounded forms Circle_Refresh derives from
// them), and both are paths of class 5, so a point can lie on a disc's
// boundary as on the circle itself.
//
// A position on a circle is an angle θ counter-clockwise on the screen
// from +x (y grows downward, so the point is (cx + r·cos θ, cy - r·sin θ));
// a point on a circle keeps (cos θ, sin θ) as its two data-thread items.
// Arc angles (arc.h) run the other way round.
//
//          π/2
//           |            parameter range [0, 2π], closed
//     π ----+---- 0      items (cos θ, sin θ)
//           |            turn fraction θ / 2π (slots 13, 14, 15, 16)
//          3π/2
//
// This module fills the kind-table rows of kinds 3 and 5 (hit, rectangle
// and map-through procedures), the compute procedures of relations 3, 4
// and 10, the sample record of image class 2 and the circle row of the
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

// The stored class-data record: version 24, one field of 24 bytes (centre.x,
// centre.y, radius as little-endian 64-bit reals).  A stored version below
// 24 is a damaged document (39); a newer one is read with notice 4.
inline constexpr uint32_t kCircleRecordVersion = 24;
inline constexpr uint32_t kCircleRecordBytes = 24;

// The full turn of the two conversions to a fraction of a turn (slots 13
// and 14); every other circle procedure uses the engine's 6.2831853071796.
inline constexpr double kCircleExactTurn = 6.283185307179586;

// Registers kinds 3 and 5, relations 3, 4 and 10, image class 2 and
// path-class row 5.
void Circle_Register();

// ---- Class data -------------------------------------------------------------------

// After every change of centre or radius: icentre and iradius rounded
// (halves away from zero) and saturated at ±30000; geomBounds the square
// about icentre with half-side iradius.  The bounds' edges saturate at the
// 16-bit range instead of wrapping.
void Circle_Refresh(GObjRef obj);

// The circle record of a curved object: a circle or circle interior (kinds
// 3 and 5) gives its centre and radius; a curved arc or arc interior
// (kinds 12 and 13, orientation +1 or -1) gives its centre, radius and
// orientation and, marked as an arc, its span in pseudo-angles
// (pseudoStart, pseudoEnd).  False, the record untouched, for a straight
// arc (orientation 0; see Straight_GetLine) and every other object.
Bool Circle_GetRecord(GObjRef obj, GeomCircle* record);

// ---- Kind-table procedures --------------------------------------------------------

// The ring test shared with arcs: k = trunc(hit tolerance + (w + 1) / 2)
// with w the pen width, and the point is hit when (iradius - k)² <= d² <=
// (iradius + k)², in integer arithmetic (iradius - k may be negative and is
// squared all the same, so a small circle is not hit near its centre).
Bool Circle_HitRing(INT_Point pt, INT_Point icentre, int32_t iradius, int32_t penWidth);
// Word 7 of kind 3: the ring test with w = ceil of the object's pen width.
Bool Circle_HitTest(INT_Point pt, GObjRef obj, intptr_t, intptr_t);
// Word 7 of kind 5: squared integer distance to icentre below trunc(radius²).
Bool Circle_HitInterior(INT_Point pt, GObjRef obj, intptr_t, intptr_t);

// Whether the disc of radius r about (cx, cy) meets rect: the rectangle's
// nearest point to the centre lies strictly within r (a rectangle holding
// the centre always meets it).  With outlineOnly the rectangle must also
// have a corner strictly outside the disc.  64-bit integer arithmetic.
Bool Circle_DiscMeetsRect(const INT_Rect* rect, int32_t r, int32_t cx, int32_t cy, Bool outlineOnly);
// Word 8: the disc test with iradius and icentre, outline only for kind 3.
Bool Circle_IntersectsRect(const INT_Rect* rect, GObjRef obj);

// Word 15: maps the centre as a point and the radius as a length (point
// count 0), keeps the radius's absolute value and refreshes the
// destination.  Answers the largest code of the two maps.
TnqErr Circle_MapThrough(GObjRef source, GObjRef destination, void* refcon, GObjPointMapProc map);
// Word 11 of both kinds: the record above, through the field codec; answers
// its code.  A snapshot holds the centre and radius in memory form.  After
// a transfer or an exchange into an object the refresh runs.  A stored
// record shorter than its stated size is damaged (39), and the object is
// left as it was.
TnqErr Circle_CodecClassData(CodecContext* codec, GObjRef obj);

// Word 5 of kinds 3 and 5 (figures.cpp): the centre and radius mapped
// with the print drawing offset and scale, refreshed and drawn through word
// 3; the object is put back.
void Circle_DrawRescaled(GCtx* context, GObjRef obj);
void Circle_DrawInteriorRescaled(GCtx* context, GObjRef obj);

// ---- Relations ---------------------------------------------------------------------

// 3 CircleFromTwoPoints: centre parents[0], through point parents[1]; does
// not exist when the two coincide exactly.
void Circle_ComputeFromTwoPoints(GObjRef obj, GObjRef const* parents, Bool full);
// 4 CircleByRadius: centre parents[0]; the radius is the length of segment
// parents[1], or the value of value parent parents[1] in the sketch's
// distance unit, which must be valid, finite and above 0.  Values are read
// through the reader the value module registers with the points
// (Point_ReadFiniteValue).
void Circle_ComputeByRadius(GObjRef obj, GObjRef const* parents, Bool full);
// 10 CircleInterior: the centre and radius of circle parents[0].
void Circle_ComputeInterior(GObjRef obj, GObjRef const* parents, Bool full);

// ---- Image class 2 ----------------------------------------------------------------

// One stored sample of a circle or disc.
struct CircleSample {
    RealPoint centre;
    double radius;
    INT_Rect geomBounds;
    uint32_t exists;
};

void Circle_SampleSize(GObjRef obj, int32_t mode, uint32_t* sizeOut);
ImageClassStoreProc Circle_GetSampleWriter(GObjRef obj, int32_t mode);
void Circle_WriteSample(GObjRef obj, void* sampleOut, void* state);
// One existing sample against a point: the bounds grown by k (as in the
// ring test) must hold pt strictly; with (cx, cy) the bounds' middle and R
// = right - cx, pt must lie strictly within R + k of it, and for a circle
// (not an interior) farther than R - k.  penWidth is ceil of the owner's
// pen width for circles, 1 for interiors.
Bool Circle_HitSample(const CircleSample* sample, INT_Point pt, int32_t penWidth, Bool interior);
// Draws every sampled instance of the owner in its appearance (mode 0
// draw, 1 selection marks, 2 print draw) through OS_DrawObjectAlongPath,
// restoring the prototype's geometry afterwards (circle_instances.cpp).
void Circle_DrawSampledInstances(GCtx* context, GObjRef owner, int32_t mode);

// ---- Path-class procedures (row 5) ------------------------------------------------

// Slot 1: the point at angle *t; always exists.
void Circle_PointAtAngle(GObjRef obj, const double* t, RealPoint* out, Bool* exists);
// Slot 2: (cx + r·item0, cy - r·item1).  A point without both items does not
// exist.
void Circle_PlacePoint(GObjRef obj, GObjRef point);
// Slot 3: up to 26 angles (with avoidEnds, an existing circle and a rect
// that meets geomBounds; else 1) until the rounded point lies in rect.
void Circle_RandomPoint(GObjRef obj, Bool avoidEnds, const INT_Rect* rect, PathItems* items, double* t,
                        RealPoint* out);
// Slot 4: the point of the circle nearest q, its angle in [0, 2π) and
// (cos, sin).  False when q is the centre: angle 0, the point (cx + r, cy).
Bool Circle_ProjectPoint(GObjRef obj, const RealPoint* q, RealPoint* out, double* t, PathItems* items);
// Slot 5: [0, 2π].
void Circle_Range(GObjRef obj, const INT_Rect* rect, double range[2]);
// Slot 7: n points from angle 0 in steps of 2π / n, ignoring the range.
void Circle_EmitSamples(GObjRef obj, int32_t n, const double range[2], PathEmitProc emit, void* context);
// Slot 10: (t1 - t0)·r.
void Circle_LengthBetween(GObjRef obj, const double range[2], double* out);
// Slot 11: (cos v, sin v).
void Circle_ValueToItems(GObjRef obj, const double* value, PathItems* items);
// Slot 12: the two angles ordered the short way round; the length on the
// circle between them.  Always true.
Bool Circle_OrderedArc(GObjRef obj, const double* a, const double* b, double range[2], double* length,
                       Bool* reversed);
// Slot 13: v / 2π; slot 14: the items' angle in [0, 2π) / 2π (both with
// the exact turn).
double Circle_ValueToTurn(GObjRef obj, const double* value);
double Circle_ItemsToTurn(GObjRef obj, const PathItems* items);
// Slot 15: slot 4's angle as a fraction of a turn.
void Circle_ClosestPointTurn(GObjRef obj, const RealPoint* q, RealPoint* out, double* t);
// Slot 16: domain [0, 1]; a value v gives the point at frac(v)·2π, status 0
// (a value that is not finite: status 2).
void Circle_PointAtValue(GObjRef obj, const double* value, uint32_t* status, RealPoint* out);
// Slot 17 and its evaluator: point at angle t, derivative (-r·sin t, -r·cos t).
const PathCurveOps* Circle_CurveOps(GObjRef obj);
Bool Circle_Eval(GObjRef obj, const double* t, RealPoint* out, RealPoint* derivative);

// Block entry 3: each crossing below, added to the solution list with the
// line's parameter on the given piece index and the circle's angle.
void Circle_AddLineIntersections(GObjRef obj, const GeomLine* line, PathSolutionList* solutions, int32_t index);

// The crossings of a line record, taken as a segment, with the circle: the
// roots +1 then -1 of Geom_IntersectLineCircle that exist.  Each gives the
// point, the parameter on the line and the circle's angle.  Answers the
// count (0, 1 or 2); a tangent gives the same point twice.
int32_t Circle_LineCrossings(GObjRef obj, const GeomLine* line, RealPoint points[2], double lineParams[2],
                             double angles[2]);
