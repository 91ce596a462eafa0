// Solution lists of curve-curve intersections: filling, caching with the
// pair's parents, and the nearest-solution questions.
#include "engine/objects/isect.h"

#include <algorithm>
#include <cstdint>

#include "engine/base/geom.h"
#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/objects/path.h"

namespace {

// Null for a missing path, a path without a class row or a class without curve operations, so
// callers test the result before using it.
const PathCurveOps* CurveOps(GObjRef path) {
    const PathClassRow* row = path ? Path_ClassRow(path) : nullptr;
    return row && row->curveOps ? row->curveOps(path) : nullptr;
}

// A negative piece index marks t as a parameter of the whole curve already. A class without the
// conversion procedure also gets t back unchanged.
double CurveParameter(GObjRef curve, int32_t piece, double t) {
    if (piece < 0) return t;
    const PathCurveOps* ops = CurveOps(curve);
    return ops && ops->pieceToPathParameter ? ops->pieceToPathParameter(curve, piece, t) : t;
}

// Carried through the enumeration of B's pieces, so that A's operations are looked up once for the
// whole walk.
struct PieceWalk {
    PathSolutionList* context;
    const PathCurveOps* opsA;
};

// Runs once for each straight piece of B. The parameters at the piece's ends are ignored, because
// the piece index passed on is enough to recover the parameter on B later.
void IntersectPiece(void* refcon, const RealPoint* start, double, const RealPoint* end, double, int32_t piece) {
    auto* walk = static_cast<PieceWalk*>(refcon);
    GeomLine line;
    Geom_MakeLine(*start, *end, &line);
    walk->opsA->addLineIntersections(walk->context->a, &line, walk->context, piece);
}

// With fewer than two parents there is no pair to search, so the list is emptied rather than left
// with old solutions.
void ResetCache(void* cache, GObjRef const* parents, int32_t count) {
    auto* list = static_cast<IsectSolutions*>(cache);
    if (count < 2) {
        list->count = 0;
        return;
    }
    Isect_FindAll(list, parents[0], parents[1]);
}

// Filled at once: the first use must not depend on the curves having been
// recomputed since the cache's stamps were taken.
void* CreateCache(GObjRef const* parents, int32_t count) {
    IsectSolutions* list = Isect_AllocSolutions();
    if (list) ResetCache(list, parents, count);
    return list;
}

void DisposeCache(void* cache) { Isect_FreeSolutions(static_cast<IsectSolutions*>(cache)); }

constexpr SharedCacheOwner kSolutionCache = {CreateCache, ResetCache, DisposeCache};

}  // namespace

IsectSolutions* Isect_AllocSolutions() {
    return static_cast<IsectSolutions*>(Mem_Allocate(sizeof(IsectSolutions), kMemZeroFill));
}

void Isect_FreeSolutions(IsectSolutions* list) { Mem_Free(list); }

void Isect_AddSolution(PathSolutionList* context, RealPoint point, double tB, int32_t pieceB, double tA,
                       int32_t pieceA) {
    IsectSolutions* list = context ? context->list : nullptr;
    // Only counts from 0 to 1023 pass, which keeps the index below within the array.
    if (!list || list->count < 0 || list->count >= kIsectMaxSolutions) return;
    // The initialiser follows the field order tA, tB, point, although the arguments bring B's
    // parameter first.
    list->solutions[list->count++] = {CurveParameter(context->a, pieceA, tA), CurveParameter(context->b, pieceB, tB),
                                      point};
}

void Isect_FindAll(IsectSolutions* list, GObjRef a, GObjRef b) {
    // Emptied before the operations are looked up, so a pair that cannot be searched ends with no
    // solutions instead of those of an earlier search.
    list->count = 0;
    const PathCurveOps* opsA = CurveOps(a);
    const PathCurveOps* opsB = CurveOps(b);
    if (!opsA || !opsB) return;
    // The roles are not interchangeable: A must intersect lines and B must break into pieces, so
    // the order of the operands matters.
    if (opsA->addLineIntersections && opsB->enumeratePieces) {
        PathSolutionList context = {list, a, b};
        PieceWalk walk = {&context, opsA};
        opsB->enumeratePieces(&walk, IntersectPiece, b);
    }
    // Two compatible function plots are searched by the sampled-curve
    // module; until it registers that search such pairs list nothing.
    const PathClassRow* rowA = Path_ClassRow(a);
    // Decides the sort key for the whole list. Solutions (tA 0.9, tB 0.2) and (tA 0.1, tB 0.7)
    // keep this order when A is closed and change places when it is not.
    const Bool closedA = rowA && rowA->rangeKind && rowA->rangeKind(a) == kPathRangeClosed;
    IsectSolution* first = list->solutions;
    std::sort(first, first + list->count, [closedA](const IsectSolution& x, const IsectSolution& y) {
        return closedA ? x.tB < y.tB : x.tA < y.tA;
    });
}

IsectSolutions* Isect_PairSolutions(GObjRef a, GObjRef b) {
    if (!a || !b) return nullptr;
    GObjRef pair[2] = {a, b};
    const SharedParentsDesc desc = {pair, 2, &kSolutionCache};
    // The cache owns the list and frees it through DisposeCache, so callers must not free it.
    return static_cast<IsectSolutions*>(Construct_GetSharedCache(&desc, 0));
}

int32_t Isect_CountSolutions(GObjRef a, GObjRef b) {
    const IsectSolutions* list = Isect_PairSolutions(a, b);
    // A pair without crossings answers 0, which stays distinct from the failure value.
    return list ? list->count : -1;
}

int32_t Isect_NearestInList(const IsectSolutions* list, RealPoint point) {
    if (!list) return -1;
    int32_t best = -1;
    double bestDistance = 0.0;
    const int32_t count = std::min(list->count, kIsectMaxSolutions);
    for (int32_t i = 0; i < count; ++i) {
        const double dx = list->solutions[i].point.x - point.x, dy = list->solutions[i].point.y - point.y;
        const double distance = dx * dx + dy * dy;
        // The first solution is taken whatever its distance. Squares order as the distances do, so
        // no root is needed: from (0, 0) the points (3, 4) and (1, 1) give 25 and 2, and index 1
        // wins.
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int32_t Isect_NearestSolutionIndex(GObjRef a, GObjRef b, RealPoint point) {
    return Isect_NearestInList(Isect_PairSolutions(a, b), point);
}

Bool Isect_NearestSolution(GObjRef a, GObjRef b, RealPoint point, GObjListHandle* listOut) {
    *listOut = 0;
    int32_t index = Isect_NearestSolutionIndex(a, b, point);
    // With no solution to name, the new point is still given index 0.
    if (index < 0) index = 0;
    GObjListHandle list = 0;
    if (!GObjList_New(1, 1, &list)) return 0;
    // The item slot carries the integer itself in place of an object reference, so it must not be
    // dereferenced.
    GObjList_Items(list)[0] = reinterpret_cast<GObjRef>(static_cast<uintptr_t>(index));
    *listOut = list;
    return 1;
}
