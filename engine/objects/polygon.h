// Polygons: kind 4, a filled interior on an ordered list of vertices whose
// boundary (the perimeter) is also a path, row 4 of the path-class table.
//
// This module fills the kind-table row of kind 4 (initialiser, dispose,
// interior hit test, rectangle test, map-through, the class-data record;
// opacity and style flags stay the core's interior defaults), the compute
// procedure of relation 8 (PolygonFromPoints), image class 3 (the sample
// size and writer) and the polygon's own slots of path class 4.  Drawing
// belongs to the renderer.
//
//   PolygonData (after the object record)
//   vertexCount n
//   vertices  [n] RealPoint        the vertices in sketch pixels
//   ivertices [n] INT_Point        each rounded, halves away from zero, ±30000
//   edges     [n] {length, cumulativeFraction}
//   edgeStamp, perimeter
//
//   edge i runs from vertex i to vertex i + 1; edge n - 1 closes back to
//   vertex 0.  cumulativeFraction of edge i = (lengths 0..i) / perimeter,
//   so that of edge n - 1 is exactly 1.
//
// The three arrays are allocated once by Polygon_Init and keep their length
// until Polygon_Dispose.  The edge table is computed lazily: it is valid
// while edgeStamp equals the object's constraintStability (every recompute
// moves that on), and a refresh marks it stale as well, so vertices changed
// outside a recompute (undo, rescaled drawing) never leave old edges.
//
// The genus follows the count of distinct vertex points: 3..6 give 47
// Triangle .. 50 Hexagon, any other count 15 Polygon.
//
// A point on the perimeter keeps two items in its data thread, both reals:
// u, the fraction along an edge, and i, the edge's index (a whole number
// below n).  A stored index is checked before it is used.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/objects/classdata.h"
#include "engine/objects/path.h"

struct CodecContext;

// Bit 0 of miscFormatFlags: the interior shows its perimeter (and its
// opacity may go down to 0).
inline constexpr uint32_t kPolygonFormatShowsPerimeter = 0x1;

// ---- Registration ---------------------------------------------------------------

// Registers kind 4, relation 8, image class 3 and path class 4.
void Polygon_Register();

// The application preference of new interiors (Prefs_NewPolygonShowsPerimeter
// of the preferences layer, tag 20029).  Until the preference record holds
// it, the preferences layer hands its reader to the polygon module; with
// none, new polygons do not show their perimeter.
using PolygonPreferenceProc = Bool (*)();
void Polygon_SetPerimeterPreferenceProc(PolygonPreferenceProc proc);

// ---- Kind row 4 -------------------------------------------------------------------

// Word 9.  Relation 8: one vertex per parent, and the perimeter bit from
// the preference when the sketch constructs (newGObjSource 0).  Any other
// relation (an image): the first parent's vertex count and, when the sketch
// constructs, all of its format bits.  Allocates the three arrays, sets
// edgeStamp one behind constraintStability and derives the genus.  False,
// with nothing allocated and no format bit or genus changed, when an array
// cannot be allocated or the count cannot be found; false for no object.
Bool Polygon_Init(GObjRef obj, void* classArg);

// Word 10: frees whichever arrays are allocated and clears their pointers
// and the count.
void Polygon_Dispose(GObjRef obj);

// After every change of the vertices: rounds the ivertices, clears
// geomExists for n = 0 or when every vertex equals vertex 0 (it never sets
// it), sets geomBounds to the ivertices' box when the polygon exists, and
// marks the edge table stale.
void Polygon_Refresh(GObjRef obj);

// Brings the edge table and the perimeter up to date (see the layout
// above).  A perimeter of 0 (all vertices equal) spreads the cumulative
// fractions evenly, (i + 1) / n, so no fraction is ever 0/0.
void Polygon_UpdateEdgeLengths(GObjRef obj);

// Word 7: even-odd test of pt against the ivertices.
Bool Polygon_HitInterior(INT_Point pt, GObjRef obj, intptr_t, intptr_t);

// Word 8: some edge of the ivertices, the closing one included, touches the
// rectangle.  A rectangle wholly inside the polygon does not meet it.
Bool Polygon_IntersectsRect(const INT_Rect* rect, GObjRef obj);

// Whether pt lies within h = hit tolerance + 0.5 of an edge of the real
// vertices: inside the edge's box grown by h, and cross² < h²·length².
// An edge of length 0 is never hit.
Bool Polygon_HitBoundary(INT_Point pt, GObjRef obj);

// The nearest point at which the ray meets an edge of a polygon object
// (kind 4), over its vertices and geomBounds (Geom_RayHitPolygonVertices);
// false for any other object, and for a polygon that does not exist.
Bool Polygon_RayHit(const GeomLine* ray, GObjRef polygon, RealPoint* pointOut);

// Word 15: maps the source's vertices into the destination's (one call for
// all n points) and refreshes the destination.  When the two vertex counts
// differ the destination does not exist and nothing is mapped; a polygon
// without vertices maps nothing (a count of 0 would ask the map for a
// length).  Answers the map's result.
TnqErr Polygon_MapThrough(GObjRef source, GObjRef destination, void* refcon, GObjPointMapProc map);

// Word 5 (figures.cpp): the vertices copied aside, mapped with the print
// drawing offset and scale, refreshed and drawn through word 3, then put
// back; when the copy cannot be allocated nothing is drawn.
void Polygon_DrawRescaled(GCtx* context, GObjRef obj);

// ---- Genus ----------------------------------------------------------------------

// k + 44 for 3 <= k <= 6 (47 Triangle .. 50 Hexagon), otherwise 15.
uint32_t Polygon_GenusForCount(uint32_t k);

// The count k of the polygon's source: the distinct parents of the polygon
// itself (relation 8), or of the first polygon of relation 8 reached by
// following first parents through transformation images; the polygon's own
// vertex count when there is no such source.
uint32_t Polygon_SourceVertexCount(GObjRef obj);

// Sets the genus from Polygon_SourceVertexCount.  When it changes, an
// automatic label in naming state 2 goes back to state 1 (the label module
// derives its name again at level 2 and renews the dependents' labels).
void Polygon_UpdateGenus(GObjRef obj);

// After points are merged or split: walks the polygon children of obj (and
// on into their children): one of relation 8 takes k from its distinct
// parents, any other the k handed down from its source (0 at the first
// level); its genus is set as Polygon_UpdateGenus sets it.
void Polygon_UpdateDependentGenera(GObjRef obj);

// ---- Relation 8 -------------------------------------------------------------------

// PolygonFromPoints: vertex i is the location of parent i, then the refresh.
void Polygon_ComputeFromPoints(GObjRef obj, GObjRef const* parents, Bool full);

// ---- Stored record ----------------------------------------------------------------
//
//   u32 count (its low 16 bits are used) | count × {f64 x, f64 y}, little-endian
//
// The block's version word carries the record's size, 4 + 16 × count (all
// ones: not checked).

inline constexpr uint32_t kPolygonRecordCountBytes = 4;
inline constexpr uint32_t kPolygonRecordVertexBytes = 16;
inline constexpr uint32_t kPolygonRecordVersionUnchecked = 0xFFFFFFFF;

// 4 + 16 × count, in 64-bit arithmetic.
uint64_t Polygon_RecordSize(uint64_t count);

// The checks the record reader makes before it copies a single vertex:
// 39 when the stored count differs from the polygon's allocated vertex
// count, when the version word is not all ones and differs from
// 4 + 16 × count, or when fewer than 4 + 16 × count bytes are available
// (the whole stored record, count word included); else 0.
TnqErr Polygon_CheckStoredRecord(GObjRef obj, uint32_t storedCount, uint32_t version, uint64_t available);

// Word 11: the record above, through the field codec; answers its code.  A
// snapshot holds the 16-bit count and the vertices in memory form (2 + 16 ×
// count bytes); the size pass answers 4 + 16 × count for an archive, 2 + 16
// × count otherwise.  An exchange swaps the snapshot's vertices with the
// polygon's one by one.  The count and the version word are checked before
// a vertex is copied: a stored count other than the polygon's allocated
// one, a version word other than 4 + 16 × count (unless all ones), or
// vertices beyond the record are damaged (39), and the polygon is left as it
// was.  After a transfer or an exchange into a polygon the refresh runs.
TnqErr Polygon_CodecClassData(CodecContext* codec, GObjRef obj);

// ---- Image class 3 ------------------------------------------------------------------
//
//   sample: u16 exists (0 or 1) | n INT_Point, the ivertices (2 + 4n bytes)

void Polygon_SampleSize(GObjRef obj, int32_t mode, uint32_t* sizeOut);
ImageClassStoreProc Polygon_GetSampleWriter(GObjRef obj, int32_t mode);
// Writes exists and, when it is 1, the ivertices.
void Polygon_WriteSample(GObjRef obj, void* sampleOut, void* state);
// Whether pt lies inside an existing sample of n vertices (even-odd).
Bool Polygon_HitSample(const void* sample, uint16_t n, INT_Point pt);

// ---- Path class 4: the perimeter ------------------------------------------------------
//
// A perimeter fraction f in [0, 1] names the point reached after
// f·perimeter along the edges from vertex 0.  Each procedure brings the
// edge table up to date first.

// Slot 1.  Edge i is the first whose cumulative fraction is not below f (a
// fraction above 1 on the last edge; NaN reads as 0); with s and e the
// fractions where it starts and ends, u = (f - s)/(e - s) (0 when e = s)
// and the point is vertex i + u·(edge vector).  Always exists, except on a
// polygon without vertices (out untouched).
void Polygon_PointAtFraction(GObjRef obj, const double* f, RealPoint* out, Bool* exists);
// The same with the derivative, the edge vector / (e - s) (0 when e = s).
Bool Polygon_PointAndDerivativeAtFraction(GObjRef obj, double f, RealPoint* out, RealPoint* derivative);

// Slot 2: vertex i + u·(vertex i+1 - vertex i) from the point's items.  A
// point whose items are missing or whose stored edge index is not a whole
// number below n does not exist (its location stays).
void Polygon_PlacePoint(GObjRef obj, GObjRef point);

// Slot 3.
void Polygon_RandomPoint(GObjRef obj, Bool avoidEnds, const INT_Rect* rect, PathItems* items, double* f,
                         RealPoint* out);

// Slot 4: the nearest clamped projection of q onto the edges of non-zero
// length, the earliest edge winning ties; items (u, i), f = s + u·(e - s).
// All edges of length 0: vertex 0, u = 0.333 on edge 0.  False for a
// polygon without vertices.
Bool Polygon_ClosestPoint(GObjRef obj, const RealPoint* q, RealPoint* out, double* f, PathItems* items);

// Slot 7: n samples over the whole perimeter (the range is ignored), each
// vertex among them as long as there are samples enough.
void Polygon_EmitSamples(GObjRef obj, int32_t n, const double range[2], PathEmitProc emit, void* context);

// Slot 8: the items as 16 stored bytes, u as a 64-bit real and i as a
// 32-bit integer (4 bytes zero after it).
TnqErr Polygon_StreamParam(CodecContext* codec);

// Slot 10: (f1 - f0)·perimeter.
void Polygon_LengthBetween(GObjRef obj, const double range[2], double* out);

// Slot 11: the edge and u = 1 - (e - f)/(e - s); on a polygon that does
// not exist, (0.79, edge 1).
void Polygon_FractionToItems(GObjRef obj, const double* f, PathItems* items);

// Slots 13 (the value itself) and 14 (u, the first item).
double Polygon_ValueToExport(GObjRef obj, const double* value);
double Polygon_ItemsToExport(GObjRef obj, const PathItems* items);

// Slot 17 and its block: evaluate at the fractional part of t (always
// valid), enumerate the edges as straight pieces, edge fraction to
// perimeter fraction s + u·(e - s) (an index out of range is taken as the
// nearest edge).
const PathCurveOps* Polygon_CurveOps(GObjRef obj);
Bool Polygon_EvalFraction(GObjRef obj, const double* t, RealPoint* out, RealPoint* derivative);
void Polygon_EnumerateEdges(void* context, PathPieceProc proc, GObjRef obj);
double Polygon_EdgeToFraction(GObjRef obj, int32_t edge, double u);
