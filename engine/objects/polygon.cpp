// Polygons: kind 4, relation 8, image class 3 and the perimeter row of the
// path-class table.

#include "engine/objects/polygon.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/base/bytes.h"
#include "engine/base/geom.h"
#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/base/rand.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/sketch.h"
#include "engine/documents/codec.h"

namespace {

// Returned when a stored count, size word or remaining byte count disagrees with the record's own
// shape or with the polygon that is to receive it.
constexpr TnqErr kErrDamagedRecord = 39;

// The vertex count is 16-bit.
constexpr uint32_t kMaxVertices = 0xFFFF;

// The genus of k distinct vertices: k + 44 for 3..6.
constexpr uint32_t kFirstNamedCount = 3;
constexpr uint32_t kLastNamedCount = 6;
constexpr uint32_t kNamedGenusOffset = 44;

// Label naming states (PrivateLabelData.state) the genus change touches.
constexpr uint32_t kLabelStateAutoNamed = 2;
constexpr uint32_t kLabelStateAutoUnnamed = 1;

// Random points: tries when asked to avoid the ends, and the divisor that
// turns a random value into a fraction.
constexpr int kRandomTries = 10;
constexpr double kRandomDivisor = 32767.0;

// The items of points on polygons that do not exist, or whose edges all
// have length 0.
constexpr double kAbsentFraction = 0.79;
constexpr double kAbsentEdge = 1.0;
constexpr double kDegenerateFraction = 0.333;

// A boundary hit reaches half a pixel beyond the pick tolerance.
constexpr double kBoundaryHalfPixel = 0.5;

// Consulted in Polygon_Init alone, and only for a polygon made from points while it is being
// constructed. With no procedure set the perimeter flag stays off.
PolygonPreferenceProc gPerimeterPreference = nullptr;

// The fractions where edge i starts and ends.
inline double EdgeStart(const PolygonData* p, uint32_t i) { return i == 0 ? 0.0 : p->edges[i - 1].cumulativeFraction; }
inline double EdgeEnd(const PolygonData* p, uint32_t i) { return p->edges[i].cumulativeFraction; }
// Edge i runs from vertex i to NextVertex(i), and the last edge closes the figure. A triangle has
// edges 0-1, 1-2 and 2-0, so there are as many edges as vertices.
inline uint32_t NextVertex(const PolygonData* p, uint32_t i) { return i + 1 < p->vertexCount ? i + 1 : 0; }

inline RealPoint EdgeVector(const PolygonData* p, uint32_t i) {
    const RealPoint a = p->vertices[i], b = p->vertices[NextVertex(p, i)];
    return {b.x - a.x, b.y - a.y};
}

// Guards the code that indexes the arrays. It also rules out a count of 0, for which
// EdgeOfFraction's n - 1 would wrap to a huge index.
inline bool HasVertices(const PolygonData* p) { return p->vertexCount > 0 && p->vertices && p->ivertices && p->edges; }

// The edge that holds fraction f: the first whose cumulative fraction is
// not below f; the last edge for anything beyond.
uint32_t EdgeOfFraction(const PolygonData* p, double f) {
    const uint32_t n = p->vertexCount;
    for (uint32_t i = 0; i < n; ++i) {
        // A fraction exactly on a corner belongs to the edge that ends there. On a square with
        // equal sides, f = 0.25 gives edge 0 with u = 1, not edge 1 with u = 0. A negative f gives
        // edge 0.
        if (EdgeEnd(p, i) >= f) return i;
    }
    return n - 1;
}

// (f - s) / (e - s), 0 on an edge whose fractions coincide.
inline double FractionAlongEdge(const PolygonData* p, uint32_t i, double f) {
    const double s = EdgeStart(p, i), e = EdgeEnd(p, i);
    // On an edge from 0.25 to 0.5, f = 0.3 gives 0.05 / 0.25 = 0.2. The result is not clamped: f =
    // 1.25 on a last edge from 0.75 to 1 gives u = 2, a point on the edge's extension.
    return e > s ? (f - s) / (e - s) : 0.0;
}

// The items a point on the perimeter keeps: u and the edge index, as reals.
bool ReadItems(GObjRef point, double items[2]) {
    if (GObjList_Count(point->dataThread) < 2) return false;
    static_assert(sizeof(double) == sizeof(GObjRef), "data-thread words hold reals");
    for (int64_t k = 0; k < 2; ++k) {
        GObjRef word = GObjList_GetItem(point->dataThread, k);
        // The data thread's words are typed as object references but hold the bits of reals.
        // Copying the bytes keeps the value; a cast would convert a pointer.
        std::memcpy(&items[k], &word, sizeof(double));
    }
    return true;
}

// A stored edge index: a whole number below n, else false.
bool CheckedEdgeIndex(double stored, uint32_t n, uint32_t* edgeOut) {
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    // For a triangle 0, 1 and 2 pass, while 3 fails here and 1.5 fails the whole-number test
    // below.
    if (!(stored >= 0.0 && stored < static_cast<double>(n))) return false;
    if (stored != std::floor(stored)) return false;
    *edgeOut = static_cast<uint32_t>(stored);
    return true;
}

// Leaves the polygon in a state HasVertices rejects, so a later call sees no vertices instead of
// freed memory.
void FreeArrays(PolygonData* p) {
    Mem_Free(p->vertices);
    Mem_Free(p->ivertices);
    Mem_Free(p->edges);
    p->vertices = nullptr;
    p->ivertices = nullptr;
    p->edges = nullptr;
    p->vertexCount = 0;
}

// Whether the relation makes images of its first parent (transformations,
// iterated and custom images).
bool IsImageRelation(uint32_t relation) {
    const ConstraintTypeRow& row = Construct_Row(relation);
    return row.transformType != kTransformTypeNone || row.resultKind == kKindOfImage;
}

bool IsPolygon(GObjRef obj) { return obj && obj->d.kind == kKindPolygon; }

void SetGenus(GObjRef obj, uint32_t genus) {
    // An unchanged genus must return before the label is touched; otherwise each recomputation
    // would send an automatic name back to be derived again.
    if (obj->d.genus == genus) return;
    obj->d.genus = genus;
    // The automatic name follows the genus ("Triangle", "Quadrilateral"):
    // it is derived again from state 1.
    if (obj->l.state == kLabelStateAutoNamed) obj->l.state = kLabelStateAutoUnnamed;
}

// Walks down the polygon children depth first. A child made from points counts its own distinct
// parents, while an image takes the count handed down from the polygon above it, and each passes
// its count on. A polygon on A, B, C, A thus counts 3, and so does its reflected image.
void UpdateGeneraBelow(GObjRef obj, uint32_t handedDown, uint32_t depth) {
    // The walk follows the children of polygons only, so it ends; the depth
    // keeps a damaged graph with a cycle from running away.
    constexpr uint32_t kMaxDepth = 4096;
    if (depth > kMaxDepth) return;
    const uint32_t count = GObjList_Count(obj->children);
    for (uint32_t c = 0; c < count; ++c) {
        GObjRef child = GObjList_GetItem(obj->children, c);
        if (!IsPolygon(child)) continue;
        const uint32_t k = child->d.relation == kConstraintPolygonFromPoints ? GObjList_CountDistinct(child->parents)
                                                                            : handedDown;
        SetGenus(child, Polygon_GenusForCount(k));
        UpdateGeneraBelow(child, k, depth + 1);
    }
}

// ---- Stored items ----------------------------------------------------------------

// The data-thread copy of the perimeter items: u as a real, and the edge
// index, a real in memory, as a little-endian 32-bit integer (then four
// zero bytes) in an archive.
constexpr uint32_t kStoredItemsBytes = 16;

int32_t EdgeIndexToStored(double edge) {
    // NaN and negative values become 0, and values above 65535 become 65535. Both cases are
    // settled before the cast, because converting a real that does not fit the integer type is
    // undefined in C++.
    if (!(edge >= 0.0)) return 0;
    if (edge > static_cast<double>(kMaxVertices)) return static_cast<int32_t>(kMaxVertices);
    return static_cast<int32_t>(edge);
}

// Converts between the memory form, two reals, and the archive form, a real and a 32-bit integer.
// The two halves are handled apart because only the first has the same meaning in both forms.
void CopyItems(void* destination, const void* source, uint32_t byteCount, uint32_t toArchive) {
    auto* out = static_cast<uint8_t*>(destination);
    const auto* in = static_cast<const uint8_t*>(source);
    const uint32_t first = byteCount < 8 ? byteCount : 8;
    if (toArchive) {
        double u = 0.0;
        std::memcpy(&u, in, first);
        Codec_PutDoubles(out, &u, 1);
    } else {
        double u = 0.0;
        Codec_GetDoubles(&u, in, 1);
        std::memcpy(out, &u, first);
    }
    // A run shorter than 16 bytes has no complete edge index, so only u is copied.
    if (byteCount < kStoredItemsBytes) return;
    if (toArchive) {
        double edge = 0.0;
        std::memcpy(&edge, in + 8, sizeof edge);
        // Edge 2.0 in memory is stored as the bytes 02 00 00 00 followed by four zeros.
        const uint32_t stored = static_cast<uint32_t>(EdgeIndexToStored(edge));
        uint8_t bytes[8] = {};  // the index, then four zero bytes
        Bytes_PutLE32(bytes, stored);
        std::memcpy(out + 8, bytes, sizeof bytes);
    } else {
        const uint32_t stored = Bytes_GetLE32(in + 8);
        // Goes through the signed type, mirroring EdgeIndexToStored. A damaged index such as -1 or
        // one past the last edge is not refused here; CheckedEdgeIndex turns it down when the
        // point is placed.
        const double edge = static_cast<double>(static_cast<int32_t>(stored));
        std::memcpy(out + 8, &edge, sizeof edge);
    }
}

// One constant table serves all polygons, since each procedure receives the object it works on.
constexpr PathCurveOps kCurveOps = {
    nullptr, nullptr, Polygon_EvalFraction, nullptr, Polygon_EnumerateEdges, Polygon_EdgeToFraction,
};

}  // namespace

// ---- Registration ---------------------------------------------------------------

void Polygon_SetPerimeterPreferenceProc(PolygonPreferenceProc proc) { gPerimeterPreference = proc; }

// Fills one row in each table through which the engine reaches polygons: object kind, relation,
// image class and path class. The rows are value-initialised first, so a slot not assigned here
// holds its default and not stack garbage.
void Polygon_Register() {
    GObjKindRow row{};
    row.instanceSize = sizeof(GObjectStruct) + sizeof(PolygonData);
    row.hitTest = Polygon_HitInterior;
    row.rectTest = Polygon_IntersectsRect;
    row.initClassData = Polygon_Init;
    row.disposeClassData = Polygon_Dispose;
    row.mapGeometry = Polygon_MapThrough;
    row.classRecord = Polygon_CodecClassData;
    row.defaultOpacity = GObj_InteriorOpacity;
    row.styleFlags = GObj_InteriorStyleFlags;
    GObj_RegisterKind(kKindPolygon, row);

    Construct_RegisterRelationProcs(kConstraintPolygonFromPoints, Polygon_ComputeFromPoints, nullptr);

    GObjImageClassRow image{};
    image.sampleSize = Polygon_SampleSize;
    image.sampleWriter = Polygon_GetSampleWriter;
    ImageClass_Register(3, image);

    // Slots 5, 6, 9, 12, 15 and 16 keep the table's defaults for a closed
    // path of range [0, 1].
    PathClassRow path{};
    path.pointAtParameter = Polygon_PointAtFraction;
    path.placePoint = Polygon_PlacePoint;
    path.randomPoint = Polygon_RandomPoint;
    path.closestPoint = Polygon_ClosestPoint;
    path.emitSamples = Polygon_EmitSamples;
    path.parameterRecord = Polygon_StreamParam;
    path.lengthBetween = Polygon_LengthBetween;
    path.valueToItems = Polygon_FractionToItems;
    path.valueToExport = Polygon_ValueToExport;
    path.itemsToExport = Polygon_ItemsToExport;
    path.curveOps = Polygon_CurveOps;
    Path_RegisterClass(kPathClassPolygon, path);
}

// ---- Kind row 4 -------------------------------------------------------------------

Bool Polygon_Init(GObjRef obj, void*) {
    if (!obj) return 0;
    PolygonData* p = Polygon_Data(obj);
    Sketch* sketch = Sketch_GetCurrent();
    // Without a current sketch the polygon counts as newly constructed. Otherwise, when the object
    // comes from another source, formatBits stays 0 and the flags it already carries are left
    // alone.
    const bool constructing = !sketch || sketch->newGObjSource == kNewGObjConstructed;

    // The count chosen here fixes the array sizes. A polygon from points gets one vertex per
    // parent, repeats included; an image gets as many as its source polygon, so that mapping can
    // pair them index by index. Later computations and record reads compare with this count before
    // writing.
    uint32_t count = 0;
    uint32_t formatBits = 0;
    if (obj->d.relation == kConstraintPolygonFromPoints) {
        count = GObjList_Count(obj->parents);
        if (constructing && gPerimeterPreference && gPerimeterPreference()) formatBits = kPolygonFormatShowsPerimeter;
    } else {
        GObjRef source = GObjList_GetItem(obj->parents, 0);
        if (!IsPolygon(source)) return 0;
        count = Polygon_Data(source)->vertexCount;
        if (constructing) formatBits = source->d.miscFormatFlags;
    }
    // Refuses a count the 16-bit vertexCount cannot hold: 65536 would be stored as 0 while the
    // arrays had been sized for 65536.
    if (count == 0 || count > kMaxVertices) return 0;

    auto* vertices = static_cast<RealPoint*>(Mem_Allocate(sizeof(RealPoint) * count, kMemZeroFill));
    auto* ivertices = static_cast<INT_Point*>(Mem_Allocate(sizeof(INT_Point) * count, kMemZeroFill));
    auto* edges = static_cast<PolygonEdge*>(Mem_Allocate(sizeof(PolygonEdge) * count, kMemZeroFill));
    // The polygon's fields are not written until all three allocations have succeeded, so a
    // failure leaves no half-built polygon behind.
    if (!vertices || !ivertices || !edges) {
        Mem_Free(vertices);
        Mem_Free(ivertices);
        Mem_Free(edges);
        return 0;
    }
    p->vertexCount = static_cast<uint16_t>(count);
    p->vertices = vertices;
    p->ivertices = ivertices;
    p->edges = edges;
    p->perimeter = 0.0;
    // One behind the current stability, so the stamp cannot match and the first call of
    // Polygon_UpdateEdgeLengths does the work.
    p->edgeStamp = obj->constraintStability - 1;
    obj->d.miscFormatFlags |= formatBits;
    // Comes after vertexCount is set, because the genus falls back on that count when no polygon
    // made from points is found up the chain.
    Polygon_UpdateGenus(obj);
    return 1;
}

void Polygon_Dispose(GObjRef obj) {
    if (!obj) return;
    FreeArrays(Polygon_Data(obj));
}

// Must follow any change to the real vertices: it marks the edge lengths stale and rebuilds the
// rounded vertices and the bounds. It can clear geomExists but does not set it, so a polygon
// already ruled out stays absent.
void Polygon_Refresh(GObjRef obj) {
    PolygonData* p = Polygon_Data(obj);
    p->edgeStamp = obj->constraintStability - 1;
    if (!HasVertices(p)) {
        obj->geomExists = 0;
        return;
    }
    const uint32_t n = p->vertexCount;
    bool distinct = false;
    for (uint32_t i = 0; i < n; ++i) {
        // INT_Point lists the vertical coordinate first: a vertex at x = 3, y = 8 becomes {8, 3}.
        // Exchanging the two would mirror hit tests and bounds about the diagonal.
        p->ivertices[i] = {INT_RoundToCoord(p->vertices[i].y), INT_RoundToCoord(p->vertices[i].x)};
        if (i > 0 && !Geom_PointsEqual(p->vertices[i], p->vertices[0])) distinct = true;
    }
    // A polygon whose vertices all coincide with vertex 0 has no extent and does not exist. One
    // with a single vertex ends here as well, since there is nothing to compare.
    if (!distinct) {
        obj->geomExists = 0;
        return;
    }
    // An absent polygon gets fresh rounded vertices but keeps its previous bounds.
    if (!obj->geomExists) return;
    INT_Rect bounds;
    INT_SetEmptyRect(&bounds);
    for (uint32_t i = 0; i < n; ++i) {
        const INT_Point v = p->ivertices[i];
        const INT_Rect pixel = {v.y, v.x, v.y, v.x};
        INT_UnionRect(&pixel, &bounds);
    }
    obj->geomBounds = bounds;
}

// Lengths and fractions are computed on demand. Code that reads edges or perimeter calls this
// first; when the stamp matches the object's stability the tables are current and the call costs
// one comparison.
void Polygon_UpdateEdgeLengths(GObjRef obj) {
    PolygonData* p = Polygon_Data(obj);
    if (p->edgeStamp == obj->constraintStability) return;
    // Stamped before the vertex check, so a polygon without vertices is not examined again until
    // something makes the stamp stale.
    p->edgeStamp = obj->constraintStability;
    p->perimeter = 0.0;
    if (!HasVertices(p)) return;
    const uint32_t n = p->vertexCount;
    for (uint32_t i = 0; i < n; ++i) {
        const RealPoint d = EdgeVector(p, i);
        p->edges[i].length = std::sqrt(d.x * d.x + d.y * d.y);
        p->perimeter += p->edges[i].length;
    }
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        // Sides of 3, 4 and 5 give a perimeter of 12 and cumulative fractions 0.25, 0.583 and 1.
        // Each edge starts where the previous one ends, so only the end is stored.
        sum += p->edges[i].length;
        // With no perimeter every edge takes an equal share, so that a
        // fraction still names an edge and nothing divides 0 by 0.
        p->edges[i].cumulativeFraction = p->perimeter > 0.0 ? sum / p->perimeter
                                                            : static_cast<double>(i + 1) / static_cast<double>(n);
    }
    // Rounding may leave the last quotient slightly off 1. If it fell below, f = 1 would give u
    // above 1 on the last edge and miss vertex 0.
    p->edges[n - 1].cumulativeFraction = 1.0;
}

Bool Polygon_HitInterior(INT_Point pt, GObjRef obj, intptr_t, intptr_t) {
    const PolygonData* p = Polygon_Data(obj);
    if (!HasVertices(p)) return 0;
    // Tests against the rounded vertices, in the same whole-pixel coordinates as pt.
    return INT_PtInPolygon(pt, p->ivertices, p->vertexCount);
}

Bool Polygon_IntersectsRect(const INT_Rect* rect, GObjRef obj) {
    const PolygonData* p = Polygon_Data(obj);
    if (!rect || !HasVertices(p)) return 0;
    // Only the outline counts: a rectangle lying entirely inside the polygon, clear of its edges,
    // gives 0.
    for (uint32_t i = 0; i < p->vertexCount; ++i) {
        if (INT_SegmentTouchesRect(rect, p->ivertices[i], p->ivertices[NextVertex(p, i)])) return 1;
    }
    return 0;
}

Bool Polygon_HitBoundary(INT_Point pt, GObjRef obj) {
    const PolygonData* p = Polygon_Data(obj);
    if (!HasVertices(p)) return 0;
    const double h = Sketch_HitTolerance() + kBoundaryHalfPixel;
    const double x = pt.x, y = pt.y;
    for (uint32_t i = 0; i < p->vertexCount; ++i) {
        const RealPoint a = p->vertices[i], b = p->vertices[NextVertex(p, i)];
        // The box around the edge, grown by h, rejects points beyond its ends. The cross-product
        // test alone measures the distance to the infinite line and would accept them.
        if (x < std::fmin(a.x, b.x) - h || x > std::fmax(a.x, b.x) + h) continue;
        if (y < std::fmin(a.y, b.y) - h || y > std::fmax(a.y, b.y) + h) continue;
        const double dx = b.x - a.x, dy = b.y - a.y;
        // The cross product is the distance to the line times the edge length, so comparing
        // squares needs neither a root nor a division. For an edge from (0, 0) to (10, 0), h = 3.5
        // and the point (5, 3), cross is -30 and 900 < 12.25 * 100 is a hit. An edge of length 0
        // compares 0 < 0 and cannot hit.
        const double cross = (x - a.x) * dy - (y - a.y) * dx;
        if (cross * cross < h * h * (dx * dx + dy * dy)) return 1;
    }
    return 0;
}

Bool Polygon_RayHit(const GeomLine* ray, GObjRef polygon, RealPoint* pointOut) {
    if (!polygon || polygon->d.kind != kKindPolygon || !polygon->geomExists) return 0;
    const PolygonData* p = Polygon_Data(polygon);
    if (!p->vertices) return 0;
    return Geom_RayHitPolygonVertices(ray, p->vertices, p->vertexCount, &polygon->geomBounds, pointOut);
}

TnqErr Polygon_MapThrough(GObjRef source, GObjRef destination, void* refcon, GObjPointMapProc map) {
    const PolygonData* from = Polygon_Data(source);
    PolygonData* to = Polygon_Data(destination);
    // A mismatch in the counts makes the image absent but returns 0, so the caller sees no error.
    if (!HasVertices(from) || !HasVertices(to) || from->vertexCount != to->vertexCount) {
        destination->geomExists = 0;
        return 0;
    }
    const TnqErr result = map(from->vertices, to->vertices, from->vertexCount, refcon);
    // Runs even when map reports an error, so that the rounded vertices and bounds agree with
    // whatever the map has written.
    Polygon_Refresh(destination);
    return result;
}

// ---- Genus ----------------------------------------------------------------------

uint32_t Polygon_GenusForCount(uint32_t k) {
    // 3 gives 47, 4 gives 48 and 6 gives 50; 2 or 7 gives the general polygon genus.
    return k >= kFirstNamedCount && k <= kLastNamedCount ? k + kNamedGenusOffset : kGenusPolygon;
}

// Follows first parents up through images, which need not be polygons themselves, to a polygon
// made from points, and counts its distinct parents. A polygon on A, B, C, A has four vertices but
// counts as a triangle.
uint32_t Polygon_SourceVertexCount(GObjRef obj) {
    // Image chains are short; the bound keeps a damaged chain with a cycle
    // from running away.
    constexpr int kMaxChain = 4096;
    GObjRef source = obj;
    for (int steps = 0; source && steps < kMaxChain; ++steps) {
        if (IsPolygon(source) && source->d.relation == kConstraintPolygonFromPoints) {
            return GObjList_CountDistinct(source->parents);
        }
        if (!IsImageRelation(source->d.relation)) break;
        source = GObjList_GetItem(source->parents, 0);
    }
    // Reached when the chain ends elsewhere. This count includes coinciding vertices, since no
    // parent points are at hand to compare.
    return Polygon_Data(obj)->vertexCount;
}

void Polygon_UpdateGenus(GObjRef obj) { SetGenus(obj, Polygon_GenusForCount(Polygon_SourceVertexCount(obj))); }

// Updates the polygons below obj and leaves the genus of obj itself alone; Polygon_UpdateGenus
// does that part.
void Polygon_UpdateDependentGenera(GObjRef obj) {
    if (obj) UpdateGeneraBelow(obj, 0, 0);
}

// ---- Relation 8 -------------------------------------------------------------------

void Polygon_ComputeFromPoints(GObjRef obj, GObjRef const* parents, Bool) {
    PolygonData* p = Polygon_Data(obj);
    const uint32_t count = GObjList_Count(obj->parents);
    // One vertex per parent, as the initialiser allocated them.
    if (!HasVertices(p) || !parents || count != p->vertexCount) {
        obj->geomExists = 0;
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!parents[i] || parents[i]->d.kind != kKindPoint) {
            obj->geomExists = 0;
            return;
        }
        const PointData* location = Point_Data(parents[i]);
        p->vertices[i] = {location->x, location->y};
    }
    Polygon_Refresh(obj);
}

// ---- Stored record ----------------------------------------------------------------

uint64_t Polygon_RecordSize(uint64_t count) { return kPolygonRecordCountBytes + kPolygonRecordVertexBytes * count; }

TnqErr Polygon_CheckStoredRecord(GObjRef obj, uint32_t storedCount, uint32_t version, uint64_t available) {
    // Computed in 64 bits, because 16 times a damaged 32-bit count could wrap to a small size and
    // pass the checks below. Four vertices need 4 + 16 * 4 = 68 bytes.
    const uint64_t size = Polygon_RecordSize(storedCount);
    if (!obj || storedCount != Polygon_Data(obj)->vertexCount) return kErrDamagedRecord;
    if (version != kPolygonRecordVersionUnchecked && version != size) return kErrDamagedRecord;
    if (available < size) return kErrDamagedRecord;
    return 0;
}

namespace {

// A snapshot (undo, motion) holds the 16-bit count and the vertices in
// memory form: 2 + 16 × count bytes.
constexpr uint32_t kSnapshotCountBytes = sizeof(uint16_t);
static_assert(sizeof(RealPoint) == kPolygonRecordVertexBytes, "a vertex is two reals in memory and stored");

uint64_t SnapshotSize(uint64_t count) { return kSnapshotCountBytes + kPolygonRecordVertexBytes * count; }

// An object passed by the caller takes precedence over the one recorded in the side.
GObjRef LiveObject(const CodecSide& side, GObjRef obj) { return obj ? obj : static_cast<GObjRef>(side.record); }

// The vertices a pass takes from its source: the live polygon's array, or
// the checked run of count × 16 bytes after a buffer's count.
struct VertexSource {
    // Decides which pointer is valid: live for a live record, stored for an archive or a snapshot.
    // Call At with an index below count, since it makes no range check.
    uint32_t kind;  // CodecSideKind
    uint32_t count;
    const RealPoint* live;
    const uint8_t* stored;
    uint64_t bytes;  // what the source's cursor moves past

    RealPoint At(uint32_t i) const {
        if (kind == kCodecLiveRecord) return live[i];
        const uint8_t* at = stored + uint64_t{kPolygonRecordVertexBytes} * i;
        RealPoint v;
        if (kind == kCodecArchive) {
            double xy[2];
            Codec_GetDoubles(xy, at, 2);
            v = {xy[0], xy[1]};
        } else {
            // Snapshot vertices begin 2 bytes into the record and may not be aligned for reals, so
            // the bytes are copied out instead of being read through a RealPoint pointer.
            std::memcpy(&v, at, sizeof v);
        }
        return v;
    }
};

// Reads the count at a buffer side's cursor and checks it before a single
// vertex is touched: the stored record (4 + 16 × count bytes, its size the
// version word unless that is all ones) or the snapshot (2 + 16 × count)
// must hold it.  A live destination's polygon, when given, must have been
// allocated with that count.
TnqErr OpenStoredVertices(const CodecSide& side, GObjRef destination, VertexSource* out) {
    // Works on a reader of its own, so the side's cursor stays at the count. The caller moves it
    // by out->bytes once the whole pass has succeeded.
    CodecReader reader;
    Codec_ReaderFromSide(&reader, &side);
    out->kind = side.kind;
    if (side.kind == kCodecArchive) {
        uint32_t count = 0;
        if (!Codec_ReadU32(&reader, &count)) return kErrDamagedRecord;
        if (destination) {
            const TnqErr err = Polygon_CheckStoredRecord(destination, count, side.size, reader.length);
            if (err) return err;
        } else {
            // With no polygon to compare against, the record is checked against itself: its size
            // word must fit its count, and the vertices must be present.
            if (side.size != kPolygonRecordVersionUnchecked && side.size != Polygon_RecordSize(count))
                return kErrDamagedRecord;
            if (!Codec_ReaderCheckCount(&reader, count, kPolygonRecordVertexBytes)) return kErrDamagedRecord;
        }
        out->count = count;
        out->bytes = Polygon_RecordSize(count);
    } else {
        uint16_t count = 0;
        if (!Codec_ReadU16(&reader, &count)) return kErrDamagedRecord;
        if (!Codec_ReaderCheckCount(&reader, count, kPolygonRecordVertexBytes)) return kErrDamagedRecord;
        if (destination && count != Polygon_Data(destination)->vertexCount) return kErrDamagedRecord;
        out->count = count;
        out->bytes = SnapshotSize(count);
    }
    out->live = nullptr;
    out->stored = Codec_ReaderCursor(&reader);
    return 0;
}

// Writes the count and the vertices at a buffer side's cursor.
TnqErr WriteStoredVertices(CodecSide* side, const VertexSource& from, uint64_t* bytesOut) {
    const uint64_t bytes = side->kind == kCodecArchive ? Polygon_RecordSize(from.count) : SnapshotSize(from.count);
    // Checked before the first byte is written, so a buffer that is too small is left untouched.
    if (Codec_SideRemaining(side) < bytes) return kCodecErrTooSmall;
    uint8_t* at = side->cursor;
    if (side->kind == kCodecArchive) {
        // Little-endian on any machine: a count of 300 is written as 2C 01 00 00. The snapshot
        // count below keeps the machine's own order, as snapshots hold memory form.
        for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(from.count >> (8 * i));
        at += kPolygonRecordCountBytes;
    } else {
        const auto count = static_cast<uint16_t>(from.count);
        std::memcpy(at, &count, sizeof count);
        at += kSnapshotCountBytes;
    }
    for (uint32_t i = 0; i < from.count; ++i, at += kPolygonRecordVertexBytes) {
        const RealPoint v = from.At(i);
        if (side->kind == kCodecArchive) {
            const double xy[2] = {v.x, v.y};
            Codec_PutDoubles(at, xy, 2);
        } else {
            std::memcpy(at, &v, sizeof v);
        }
    }
    *bytesOut = bytes;
    return 0;
}

void AdvanceBy(CodecSide* side, uint64_t bytes) {
    if (side->kind != kCodecLiveRecord && Codec_SideRemaining(side) >= bytes) side->cursor += bytes;
}

// The exchange of undo: the snapshot's vertices and the polygon's change
// places one by one; the counts must agree.
TnqErr ExchangeVertices(CodecContext* codec, GObjRef obj) {
    CodecSide* live = &codec->destination;
    CodecSide* snapshot = &codec->source;
    // The live polygon may be on either side. After the swap exactly one side must be live; two
    // live sides or two buffers are refused.
    if (snapshot->kind == kCodecLiveRecord) std::swap(live, snapshot);
    GObjRef target = LiveObject(*live, obj);
    if (live->kind != kCodecLiveRecord || snapshot->kind == kCodecLiveRecord || !target) return kCodecErrNoDataThread;
    PolygonData* p = Polygon_Data(target);
    if (p->vertexCount && !p->vertices) return kCodecErrNoDataThread;
    CodecReader reader;
    Codec_ReaderInit(&reader, snapshot->cursor, Codec_SideRemaining(snapshot));
    uint16_t count = 0;
    // All checks come before the first vertex is exchanged, so an error leaves both the polygon
    // and the snapshot as they were.
    if (!Codec_ReadU16(&reader, &count) || count != p->vertexCount ||
        !Codec_ReaderCheckCount(&reader, count, kPolygonRecordVertexBytes))
        return kErrDamagedRecord;
    uint8_t* at = snapshot->cursor + kSnapshotCountBytes;
    for (uint32_t i = 0; i < count; ++i, at += kPolygonRecordVertexBytes) {
        RealPoint held;
        std::memcpy(&held, at, sizeof held);
        // The polygon's old vertex goes into the slot the new one came from. Afterwards the
        // snapshot holds the previous shape, and a second exchange brings it back.
        std::memcpy(at, &p->vertices[i], sizeof held);
        p->vertices[i] = held;
    }
    if (codec->advance) AdvanceBy(snapshot, SnapshotSize(count));
    Polygon_Refresh(target);
    return 0;
}

}  // namespace

// Exchange is handled apart because it writes to both sides. In the other modes the source is
// opened as a VertexSource, after which the pass reports a size, fills a live polygon, or writes a
// count and vertices to a buffer.
TnqErr Polygon_CodecClassData(CodecContext* codec, GObjRef obj) {
    CodecSide& source = codec->source;
    CodecSide& destination = codec->destination;
    if (codec->mode == kCodecExchange) return ExchangeVertices(codec, obj);

    GObjRef target = destination.kind == kCodecLiveRecord ? LiveObject(destination, obj) : nullptr;
    if (destination.kind == kCodecLiveRecord && codec->mode == kCodecTransfer && !target) return kCodecErrNoDataThread;

    VertexSource from{};
    if (source.kind == kCodecLiveRecord) {
        GObjRef polygon = LiveObject(source, obj);
        if (!polygon) return kCodecErrNoDataThread;
        const PolygonData* p = Polygon_Data(polygon);
        if (p->vertexCount && !p->vertices) return kCodecErrNoDataThread;
        from = {kCodecLiveRecord, p->vertexCount, p->vertices, nullptr, 0};
    } else {
        // The target is passed only in a transfer, so measuring a record does not require it to
        // match the destination's vertex count.
        const TnqErr err = OpenStoredVertices(source, codec->mode == kCodecTransfer ? target : nullptr, &from);
        if (err) return err;
    }

    if (codec->mode == kCodecSize) {
        // 4 + 16 × count for an archive, 2 + 16 × count for a snapshot (a
        // stored count from a buffer may be too large for either).
        if (Polygon_RecordSize(from.count) >= kCodecSizeUnknown) return kErrDamagedRecord;
        return Codec_RunField(codec, nullptr, 0, static_cast<uint32_t>(SnapshotSize(from.count)),
                              static_cast<uint32_t>(Polygon_RecordSize(from.count)), nullptr);
    }

    if (target) {
        PolygonData* p = Polygon_Data(target);
        // Needed for a copy between two live polygons, whose counts have not been compared yet; a
        // buffer's count was already checked on opening.
        if (from.count != p->vertexCount) return kErrDamagedRecord;
        if (p->vertexCount && !p->vertices) return kCodecErrNoDataThread;
        for (uint32_t i = 0; i < from.count; ++i) p->vertices[i] = from.At(i);
        Polygon_Refresh(target);
    } else {
        uint64_t written = 0;
        const TnqErr err = WriteStoredVertices(&destination, from, &written);
        if (err) return err;
        if (codec->advance) AdvanceBy(&destination, written);
    }
    // Reached only on success, so a failed pass leaves both cursors in place. A live source has
    // bytes = 0 and no cursor to move.
    if (codec->advance) AdvanceBy(&source, from.bytes);
    return 0;
}

// ---- Image class 3 ------------------------------------------------------------------

void Polygon_SampleSize(GObjRef obj, int32_t, uint32_t* sizeOut) {
    *sizeOut = static_cast<uint32_t>(sizeof(uint16_t) + sizeof(INT_Point) * Polygon_Data(obj)->vertexCount);
}

ImageClassStoreProc Polygon_GetSampleWriter(GObjRef, int32_t) { return Polygon_WriteSample; }

void Polygon_WriteSample(GObjRef obj, void* sampleOut, void*) {
    const PolygonData* p = Polygon_Data(obj);
    auto* out = static_cast<uint8_t*>(sampleOut);
    // The flag is always written. For an absent polygon the points are not, so a reader must test
    // the flag before using them.
    const uint16_t exists = obj->geomExists && HasVertices(p) ? 1 : 0;
    std::memcpy(out, &exists, sizeof exists);
    if (exists) std::memcpy(out + sizeof exists, p->ivertices, sizeof(INT_Point) * p->vertexCount);
}

// The sample does not record its length: n must be the vertex count of the polygon that wrote it,
// or the copy below reads the wrong number of points.
Bool Polygon_HitSample(const void* sample, uint16_t n, INT_Point pt) {
    if (!sample || n == 0) return 0;
    const auto* in = static_cast<const uint8_t*>(sample);
    uint16_t exists = 0;
    std::memcpy(&exists, in, sizeof exists);
    if (exists != 1) return 0;
    // The sample's points follow a 2-byte field, so they may sit at any
    // 2-byte offset of the owner's buffer: copy each before use.
    INT_Point onStack[64];
    INT_Point* points = onStack;
    // Up to 64 points stay on the stack; larger polygons need an allocation, and a failed one is
    // reported as a miss.
    if (n > 64) {
        points = static_cast<INT_Point*>(Mem_Allocate(sizeof(INT_Point) * n, 0));
        if (!points) return 0;
    }
    std::memcpy(points, in + sizeof exists, sizeof(INT_Point) * n);
    const Bool hit = INT_PtInPolygon(pt, points, n);
    if (points != onStack) Mem_Free(points);
    return hit;
}

// ---- Path class 4 ---------------------------------------------------------------------

void Polygon_PointAtFraction(GObjRef obj, const double* f, RealPoint* out, Bool* exists) {
    const Bool found = Polygon_PointAndDerivativeAtFraction(obj, f ? *f : 0.0, out, nullptr);
    if (exists) *exists = found;
}

Bool Polygon_PointAndDerivativeAtFraction(GObjRef obj, double f, RealPoint* out, RealPoint* derivative) {
    Polygon_UpdateEdgeLengths(obj);
    const PolygonData* p = Polygon_Data(obj);
    if (!HasVertices(p)) return 0;
    // NaN fails every comparison, so it would select the last edge and yield a NaN location. It is
    // treated as the start of the path instead.
    if (std::isnan(f)) f = 0.0;
    const uint32_t i = EdgeOfFraction(p, f);
    const double u = FractionAlongEdge(p, i, f);
    const RealPoint d = EdgeVector(p, i);
    // For vertices (0, 0), (4, 0), (4, 3) the fractions are 0.333, 0.583 and 1. f = 0.5 falls on
    // edge 1 with u = 0.667, which gives (4, 2), 6 units along a perimeter of 12.
    if (out) *out = {p->vertices[i].x + u * d.x, p->vertices[i].y + u * d.y};
    if (derivative) {
        // The derivative is taken by f, not by u. An edge of vector (0, 3) spanning 0.25 of the
        // path gives (0, 12), whose length is the perimeter.
        const double span = EdgeEnd(p, i) - EdgeStart(p, i);
        *derivative = span > 0.0 ? RealPoint{d.x / span, d.y / span} : RealPoint{0.0, 0.0};
    }
    return 1;
}

// Uses the stored edge and u directly, so it needs no edge lengths. The point keeps its proportion
// along its own edge while the vertices move, even though its fraction of the whole perimeter
// changes.
void Polygon_PlacePoint(GObjRef obj, GObjRef point) {
    const PolygonData* p = Polygon_Data(obj);
    double items[2];
    uint32_t i = 0;
    // The order matters: the items must have been read before the index is checked, and the index
    // must be valid before it selects a vertex.
    if (!HasVertices(p) || !ReadItems(point, items) || !CheckedEdgeIndex(items[1], p->vertexCount, &i) ||
        !std::isfinite(items[0])) {
        point->geomExists = 0;
        return;
    }
    const double u = items[0];
    const RealPoint d = EdgeVector(p, i);
    PointData* location = Point_Data(point);
    location->x = p->vertices[i].x + u * d.x;
    location->y = p->vertices[i].y + u * d.y;
}

void Polygon_RandomPoint(GObjRef obj, Bool avoidEnds, const INT_Rect* rect, PathItems* items, double* f,
                         RealPoint* out) {
    Polygon_UpdateEdgeLengths(obj);
    const PolygonData* p = Polygon_Data(obj);
    // Without a polygon to land on, the random value becomes u on edge 0 and out is left
    // unwritten.
    if (!obj->geomExists || !HasVertices(p)) {
        const double r = Rand_Next() / kRandomDivisor;
        if (f) *f = r;
        if (items) {
            items[0] = r;
            items[1] = 0.0;
        }
        return;
    }
    // Repeated tries make sense only if the rectangle meets the bounds; otherwise one draw is
    // enough. If no try lands inside, the last point is kept.
    const int tries = avoidEnds && rect && INT_RectsIntersect(rect, &obj->geomBounds) ? kRandomTries : 1;
    double fraction = 0.0;
    RealPoint rounded = {0.0, 0.0};
    for (int k = 0; k < tries; ++k) {
        fraction = Rand_Next() / kRandomDivisor;
        RealPoint onPath;
        Polygon_PointAndDerivativeAtFraction(obj, fraction, &onPath, nullptr);
        const INT_Point ip = {INT_RoundToCoord(onPath.y), INT_RoundToCoord(onPath.x)};
        rounded = {static_cast<double>(ip.x), static_cast<double>(ip.y)};
        if (rect && INT_PtInRect(ip, rect)) break;
    }
    if (out) *out = rounded;
    if (items) {
        RealPoint nearest;
        // The items are taken from the point after rounding, so they describe the location handed
        // out, while f below is the unrounded fraction that was drawn.
        Polygon_ClosestPoint(obj, &rounded, &nearest, nullptr, items);
    }
    if (f) *f = fraction;
}

Bool Polygon_ClosestPoint(GObjRef obj, const RealPoint* q, RealPoint* out, double* f, PathItems* items) {
    Polygon_UpdateEdgeLengths(obj);
    const PolygonData* p = Polygon_Data(obj);
    if (!HasVertices(p)) return 0;
    bool found = false;
    double bestDistance2 = 0.0, bestU = kDegenerateFraction;
    uint32_t bestEdge = 0;
    RealPoint best = p->vertices[0];
    for (uint32_t i = 0; i < p->vertexCount; ++i) {
        // An edge of length 0 has no direction to project onto. If all are skipped, the result
        // stays at vertex 0 with u = 0.333 on edge 0.
        if (!(p->edges[i].length > 0.0)) continue;
        const RealPoint d = EdgeVector(p, i);
        RealPoint foot;
        const double u = Geom_ProjectPointOnLine(*q, &foot, p->vertices[i], 1, 1, d.x, d.y);
        const double dx = foot.x - q->x, dy = foot.y - q->y;
        const double distance2 = dx * dx + dy * dy;
        // The strict comparison keeps the earlier edge on a tie, so a point nearest to a shared
        // corner normally stays on the lower-numbered edge.
        if (!found || distance2 < bestDistance2) {
            found = true;
            bestDistance2 = distance2;
            bestU = u;
            bestEdge = i;
            best = foot;
        }
    }
    if (out) *out = best;
    if (f) *f = EdgeStart(p, bestEdge) + bestU * (EdgeEnd(p, bestEdge) - EdgeStart(p, bestEdge));
    if (items) {
        items[0] = bestU;
        items[1] = static_cast<double>(bestEdge);
    }
    return 1;
}

void Polygon_EmitSamples(GObjRef obj, int32_t n, const double*, PathEmitProc emit, void* context) {
    Polygon_UpdateEdgeLengths(obj);
    const PolygonData* p = Polygon_Data(obj);
    if (n <= 0 || !emit || !HasVertices(p)) return;
    const int64_t vertices = p->vertexCount;
    // Every vertex after vertex 0 (which is f = 0) is to be passed.
    const int64_t toPass = vertices - 1;
    // Leaves room for the extra samples spent on corners. A square with n = 9 has three corners to
    // pass, so the step is 1/6 and the samples fall at 0, 1/6, 1/4, 5/12, 1/2, 2/3, 3/4, 11/12 and
    // 1. With more vertices than samples, the other formula avoids a zero or negative divisor.
    const double step = vertices > n ? 1.0 / n : 1.0 / static_cast<double>(n - toPass);
    int64_t passed = 0;
    double f = 0.0;
    RealPoint point;
    Polygon_PointAndDerivativeAtFraction(obj, f, &point, nullptr);
    emit(context, &f, &point, 1);
    for (int64_t k = 1; k < n; ++k) {
        f = std::fmin(f + step, 1.0);
        if (passed < toPass) {
            const double corner = p->edges[passed].cumulativeFraction;  // where vertex passed + 1 lies
            const int64_t samplesLeft = n - k;
            // A sample is moved back to a corner it would step over. It is also moved forward to
            // one when the samples left, this one included, are no more than the corners still to
            // pass.
            if (f >= corner || samplesLeft <= toPass - passed) {
                f = corner;
                ++passed;
            }
        }
        Polygon_PointAndDerivativeAtFraction(obj, f, &point, nullptr);
        emit(context, &f, &point, 1);
    }
}

TnqErr Polygon_StreamParam(CodecContext* codec) {
    return Codec_RunDataThread(codec, kStoredItemsBytes, kStoredItemsBytes, 0, CopyItems);
}

void Polygon_LengthBetween(GObjRef obj, const double range[2], double* out) {
    // The length below is signed and does not wrap round the start: from 0.75 to 0.25 on a
    // perimeter of 12 it is -6.
    Polygon_UpdateEdgeLengths(obj);
    *out = (range[1] - range[0]) * Polygon_Data(obj)->perimeter;
}

void Polygon_FractionToItems(GObjRef obj, const double* f, PathItems* items) {
    Polygon_UpdateEdgeLengths(obj);
    const PolygonData* p = Polygon_Data(obj);
    if (!obj->geomExists || !HasVertices(p)) {
        items[0] = kAbsentFraction;
        // Edge 1 exists on every polygon of two vertices or more.
        items[1] = p->vertexCount > 1 ? kAbsentEdge : 0.0;
        return;
    }
    const double value = std::isnan(*f) ? 0.0 : *f;
    const uint32_t i = EdgeOfFraction(p, value);
    const double s = EdgeStart(p, i), e = EdgeEnd(p, i);
    // Equal to (value - s) / (e - s), but exactly 1 when value is the edge's end. From 0.25 to
    // 0.5, value 0.3 gives 1 - 0.2 / 0.25 = 0.2.
    items[0] = e > s ? 1.0 - (e - value) / (e - s) : 0.0;
    items[1] = static_cast<double>(i);
}

double Polygon_ValueToExport(GObjRef, const double* value) { return *value; }

// Exports u alone; the edge index is dropped, so the result is a position within an edge and not a
// fraction of the perimeter.
double Polygon_ItemsToExport(GObjRef, const PathItems* items) { return items[0]; }

const PathCurveOps* Polygon_CurveOps(GObjRef) { return &kCurveOps; }

Bool Polygon_EvalFraction(GObjRef obj, const double* t, RealPoint* out, RealPoint* derivative) {
    // The path is closed, so t is reduced to its fractional part first: 1.25 lands where 0.25
    // does.
    return Polygon_PointAndDerivativeAtFraction(obj, Geom_FracPart(*t), out, derivative);
}

void Polygon_EnumerateEdges(void* context, PathPieceProc proc, GObjRef obj) {
    // The fractions handed to proc come from the edge table, which must be current before the loop
    // starts.
    Polygon_UpdateEdgeLengths(obj);
    const PolygonData* p = Polygon_Data(obj);
    if (!proc || !HasVertices(p)) return;
    for (uint32_t i = 0; i < p->vertexCount; ++i) {
        proc(context, &p->vertices[i], EdgeStart(p, i), &p->vertices[NextVertex(p, i)], EdgeEnd(p, i),
             static_cast<int32_t>(i));
    }
}

double Polygon_EdgeToFraction(GObjRef obj, int32_t edge, double u) {
    Polygon_UpdateEdgeLengths(obj);
    const PolygonData* p = Polygon_Data(obj);
    if (!HasVertices(p)) return 0.0;
    const uint32_t last = p->vertexCount - 1u;
    // The sign is tested before the cast, since -1 as an unsigned number would be clamped to the
    // last edge instead of the first.
    const uint32_t i = edge < 0 ? 0 : static_cast<uint32_t>(edge) > last ? last : static_cast<uint32_t>(edge);
    // The reverse of splitting a fraction into edge and u: u = 0.4 on an edge from 0.25 to 0.5
    // gives 0.35. u itself is not clamped.
    return EdgeStart(p, i) + u * (EdgeEnd(p, i) - EdgeStart(p, i));
}
