// Path classes: what every kind of path answers about parameters, closest
// points, lengths and samples.
//
// A path's genus names its path class (genus table word 3; 9 = not a path),
// which selects one row of PathClassTable: a count word and seventeen
// procedure slots.  A point on a path keeps its parameter as the first
// items of its data thread (the row's count of 8-byte items).
//
//   rows: 0 segment, 1 ray, 2 line, 3 axis, 4 polygon, 5 circle,
//         6 sampled curve, 7 arc
#pragma once

#include "engine/base/geom.h"
#include "engine/base/types.h"
#include "engine/core/genus.h"

struct CodecContext;

// The row numbers kPathClassSegment .. kPathClassArc come with the genus
// table (genus.h), whose word 3 holds them.
enum : uint32_t {
    kPathClassSampled = kPathClassSampledCurve,
    kPathClassRows = 8,
    kPathClassNotAPath = kPathClassNone,
};

// Slot 9.
enum : uint32_t {
    kPathRangeClosed = 0,
    kPathRangeBounded = 1,
    kPathRangeBoundedBelow = 2,
    kPathRangeUnbounded = 3,
};

// A parameter record: the items of a point on the path.
using PathItems = double;

using PathEmitProc = void (*)(void* context, const double* t, const RealPoint* p, Bool exists);
using PathPieceProc = void (*)(void* context, const RealPoint* start, double startT, const RealPoint* end,
                               double endT, int32_t pieceIndex);
struct PathSolutionList;

// The curve-operation block (slot 17), used by the numeric intersections;
// null where the class has none.
struct PathCurveOps {
    void (*saveState)(GObjRef path);
    void (*restoreState)(GObjRef path);
    Bool (*evaluate)(GObjRef path, const double* t, RealPoint* out, RealPoint* derivative);
    void (*addLineIntersections)(GObjRef path, const GeomLine* line, PathSolutionList* solutions, int32_t index);
    void (*enumeratePieces)(void* context, PathPieceProc proc, GObjRef path);
    double (*pieceToPathParameter)(GObjRef path, int32_t pieceIndex, double fraction);
};

struct PathClassRow {
    uint32_t parameterItems;                                                            // 0
    void (*pointAtParameter)(GObjRef path, const double* t, RealPoint* out, Bool* exists);  // 1
    void (*placePoint)(GObjRef path, GObjRef point);                                     // 2
    void (*randomPoint)(GObjRef path, Bool avoidEnds, const INT_Rect* rect, PathItems* items,
                        double* t, RealPoint* out);                                      // 3
    Bool (*closestPoint)(GObjRef path, const RealPoint* q, RealPoint* out, double* t, PathItems* items);  // 4
    void (*range)(GObjRef path, const INT_Rect* rect, double range[2]);                  // 5
    void (*validate)(GObjRef path, double* t, double range[2]);                          // 6
    void (*emitSamples)(GObjRef path, int32_t n, const double range[2], PathEmitProc emit, void* context);  // 7
    TnqErr (*parameterRecord)(CodecContext* codec);                                      // 8
    uint32_t (*rangeKind)(GObjRef path);                                                 // 9
    void (*lengthBetween)(GObjRef path, const double range[2], double* out);             // 10
    void (*valueToItems)(GObjRef path, const double* value, PathItems* items);           // 11
    Bool (*orderedRange)(GObjRef path, const double* a, const double* b, double range[2], double* length,
                         Bool* reversed);                                                // 12
    double (*valueToExport)(GObjRef path, const double* value);                          // 13
    double (*itemsToExport)(GObjRef path, const PathItems* items);                       // 14
    void (*closestPointValue)(GObjRef path, const RealPoint* q, RealPoint* out, double* t);  // 15
    void (*pointAtValue)(GObjRef path, const double* value, uint32_t* status, RealPoint* out);  // 16
    const PathCurveOps* (*curveOps)(GObjRef path);                                       // 17
};

// The process-wide table: the rows' shared defaults are set at start; each
// path kind's module registers its own procedures (non-null slots replace).
extern PathClassRow PathClassTable[kPathClassRows];

// The row of a path object (by its genus), or null for an object that is
// not a path.
const PathClassRow* Path_ClassRow(GObjRef path);
uint32_t Path_ClassOf(GObjRef path);

void Path_RegisterClass(uint32_t pathClass, const PathClassRow& procs);
void Path_ResetTable();

// Called at engine start: puts the anchor search (Path_FindAnchor) into
// word 29 of the path kinds 2-5, 9, 12 and 13.
void Path_Register();

// The stream procedure of relation 15 (points on paths), registered by
// Path_Register.  The path's genus comes from the point's first parent
// when the transfer starts from the live point, from the record's genus
// word when it copies a snapshot, and from the stored genus code when it
// reads an archive; an unknown genus or one that is no path is 13.  The
// path class's parameter record (slot 8) moves the items; the stored
// header names the path's genus.  A point read from a record that holds
// fewer items than its path class uses keeps a zero-filled thread of the
// full count (notice 3), so that it can be saved again.
TnqErr Path_StreamPointParam(CodecContext* codec);

// Makes sure a point on a path holds as many parameter items as its first
// parent's path class uses, the missing ones zero: 0 when it did, notice 3
// when items were added, 100 without memory (the thread unchanged).  For a
// point whose stored items were read for another path.
TnqErr Path_FitPointItems(GObjRef point);

// ---- Shared default procedures ----------------------------------------------------
//
// Every default reaches the path's own procedures through its row, and
// treats a slot its owner has not filled as a path that answers nothing
// (no point, an empty length), so a half-registered class never calls
// through a null slot.

// Slot 2: slot 1 at the point's first data-thread item, into the point's
// location and geomExists.  A point without an item does not exist.
void Path_PlacePoint(GObjRef path, GObjRef point);

// Slot 5 of polygons and arcs (and segments): always [0, 1].
void Path_UnitRange(GObjRef path, const INT_Rect* rect, double range[2]);

// Slot 6: a t outside the full range (slot 5 without a rectangle) becomes
// the parameter of a random point inside the current sketch's rectangle
// (slot 3, avoiding the ends); the full range is written when asked.
void Path_ValidateParam(GObjRef path, double* t, double range[2]);

// Slot 9: the constant range kinds.
uint32_t Path_RangeKindClosed(GObjRef path);
uint32_t Path_RangeKindBounded(GObjRef path);
uint32_t Path_RangeKindBoundedBelow(GObjRef path);
uint32_t Path_RangeKindUnbounded(GObjRef path);
// The range kind of a path through its row; bounded when the row has none.
uint32_t Path_RangeKindOf(GObjRef path);

// Slot 11 (copies the value into the first item) and slots 13 and 14 (the
// value, or the first item, itself).
void Path_IdentityValue(GObjRef path, const double* value, PathItems* items);
double Path_IdentityValue(GObjRef path, const PathItems* items);

// Slot 12: reversed = (b > a); range = [min, max] and its length (slot 10);
// then bounded and closed paths answer the range [0, 1] and half-open ones
// raise its low end to 0.  A closed path takes the shorter way round and
// flips reversed when that is the other way.  Always true.
Bool Path_OrderedRange(GObjRef path, const double* a, const double* b, double range[2], double* length,
                       Bool* reversed);

// Slot 13: the value through slot 14.
double Path_ValueToExport(GObjRef path, const double* value);

// Slot 15: slot 4 without items.
void Path_ClosestPointValue(GObjRef path, const RealPoint* q, RealPoint* out, double* t);

// Slot 16 (status 0 found, 1 the point does not exist there, 2 outside the
// domain; with no value the domain [lo, hi] is written as out->x, out->y).
// Bounded: domain [0, 1].  Closed: domain [0, 1], any value wrapped to its
// fractional part.  By kind: closed for range kind 0, else bounded.  A NaN
// value is outside every domain.
void Path_PointAtValueBounded(GObjRef path, const double* value, uint32_t* status, RealPoint* out);
void Path_PointAtValueClosed(GObjRef path, const double* value, uint32_t* status, RealPoint* out);
void Path_PointAtValueByKind(GObjRef path, const double* value, uint32_t* status, RealPoint* out);

// ---- Attached text ------------------------------------------------------------------

// Kind word 29 of the path kinds: where a label on the path is anchored.
// With [lo, hi] the path's range within the current sketch's rectangle,
// positions 0, 1 and 2 ask for the point at a sixth, a third and half of
// the range; when it does not exist or lies outside the rectangle, up to
// ten random points of the path are tried, and after them the centre of
// the rectangle is taken.  Only points that exist and lie inside the
// rectangle are taken.  Always true.
Bool Path_FindAnchor(GObjRef path, int32_t position, INT_Point* out);
