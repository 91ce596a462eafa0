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

#include "engine/core/genus.h"
#include "engine/core/geom.h"
#include "engine/core/types.h"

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
