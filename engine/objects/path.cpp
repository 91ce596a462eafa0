// The path-class table, its shared default procedures and the anchor
// search of labels on paths.
//
// Fills: the count word of every row and the defaults of slots 2, 5 (rows
// 4 and 7), 6, 8, 9 (rows 0-5), 11, 12, 13, 14, 15 and 16 (rows 0, 4, 7).
// The rows' own procedures come from the kind modules (Path_RegisterClass).

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/objects/path.h"

#include <cmath>
#include <cstring>

#include "engine/base/intgeom.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/sketch.h"
#include "engine/documents/codec.h"
#include "engine/objects/classdata.h"

namespace {

// The sketch writer's code for an object the format cannot hold.
constexpr TnqErr kRecordCannotBeStored = 13;

// A live record has no byte buffer to address; a side of another kind is taken to have a cursor
// over stored bytes.
bool IsBufferSide(const CodecSide& side) { return side.kind != kCodecLiveRecord; }

// Grows the point's data thread to items words, the new ones zero.
TnqErr FitItems(GObjRef point, uint32_t items) {
    const uint32_t have = GObjList_Count(point->dataThread);
    // Threads only grow here. A point holding 2 items keeps both even when its path class uses 1.
    if (have >= items) return 0;
    GObjListHandle full = 0;
    // The new list is made before the old one is touched, so a failed allocation leaves the
    // point's thread as it was.
    if (!GObjList_New(items, items, &full)) return kCodecErrOutOfMemory;
    GObjRef* words = GObjList_Items(full);
    // The copy below fills only the first have words, so the rest must be cleared here. With have
    // 1 and items 2, word 0 is copied and word 1 stays zero, which reads back as 0.0.
    std::memset(words, 0, sizeof(GObjRef) * items);
    for (uint32_t i = 0; i < have; ++i) words[i] = GObjList_GetItem(point->dataThread, i);
    // The old list can go only after its items are copied out; the point then owns the new one.
    GObjList_Dispose(&point->dataThread);
    point->dataThread = full;
    // Tells the caller that items were added, which is a notice and not a failure.
    return kCodecNoticeShorter;
}


// The rows as the engine starts them, in row order.
constexpr PathClassRow DefaultRow(uint32_t items, uint32_t (*rangeKind)(GObjRef),
                                  void (*range)(GObjRef, const INT_Rect*, double[2]),
                                  void (*pointAtValue)(GObjRef, const double*, uint32_t*, RealPoint*)) {
    // Value initialisation leaves the slots not assigned below null: pointAtParameter,
    // randomPoint, closestPoint, emitSamples, lengthBetween and curveOps. They answer nothing
    // until a kind module registers them.
    PathClassRow row{};
    row.parameterItems = items;
    row.placePoint = Path_PlacePoint;
    row.range = range;
    row.validate = Path_ValidateParam;
    row.parameterRecord = Codec_RunDataThreadDoubles;
    row.rangeKind = rangeKind;
    // Path_IdentityValue is overloaded; the slot's type picks the overload that writes an item
    // here, and the one that returns a value for itemsToExport below.
    row.valueToItems = Path_IdentityValue;
    row.orderedRange = Path_OrderedRange;
    row.valueToExport = Path_ValueToExport;
    row.itemsToExport = Path_IdentityValue;
    row.closestPointValue = Path_ClosestPointValue;
    row.pointAtValue = pointAtValue;
    return row;
}

// Polygons and circles count 2 items, although the shared procedures here read only the first as
// the parameter. A null range makes RangeOf answer [0, 1], and a null rangeKind makes
// Path_RangeKindOf answer bounded, so rows 6 and 7 count as bounded until their modules register a
// kind.
constexpr PathClassRow kDefaultRows[kPathClassRows] = {
    DefaultRow(1, Path_RangeKindBounded, Path_UnitRange, Path_PointAtValueBounded),  // 0 segment
    DefaultRow(1, Path_RangeKindBoundedBelow, nullptr, nullptr),                      // 1 ray
    DefaultRow(1, Path_RangeKindUnbounded, nullptr, nullptr),                         // 2 line
    DefaultRow(1, Path_RangeKindUnbounded, nullptr, nullptr),                         // 3 axis
    DefaultRow(2, Path_RangeKindClosed, Path_UnitRange, Path_PointAtValueClosed),     // 4 polygon
    DefaultRow(2, Path_RangeKindClosed, nullptr, nullptr),                            // 5 circle
    DefaultRow(1, nullptr, nullptr, nullptr),                                         // 6 sampled curve
    DefaultRow(1, nullptr, Path_UnitRange, Path_PointAtValueByKind),                  // 7 arc
};

// A null proc means "keep what is there", so a registration can replace a slot but cannot clear
// it.
template <typename Slot>
void Overwrite(Slot* slot, Slot proc) {
    if (proc) *slot = proc;
}

// The first data-thread item of a point on a path, as a real.
bool FirstItem(GObjRef point, double* out) {
    // An empty thread leaves out unwritten, so callers must test the result before using the
    // value.
    if (GObjList_Count(point->dataThread) == 0) return false;
    GObjRef word = GObjList_GetItem(point->dataThread, 0);
    static_assert(sizeof(double) == sizeof(GObjRef), "data-thread words hold reals");
    // The list stores pointer-sized words whose bits are a double. Copying the bytes keeps them
    // exact, where a cast would convert or break the aliasing rules.
    std::memcpy(out, &word, sizeof *out);
    return true;
}

// The row's slot 1, or no point.
bool PointAt(const PathClassRow* row, GObjRef path, double t, RealPoint* out) {
    // Starting at 0 makes a missing row or empty slot report no point; out is then left as the
    // caller set it.
    Bool exists = 0;
    if (row && row->pointAtParameter) row->pointAtParameter(path, &t, out, &exists);
    return exists != 0;
}

// The row's slot 5, or [0, 1].
void RangeOf(const PathClassRow* row, GObjRef path, const INT_Rect* rect, double range[2]) {
    // Written first so that a class without a range procedure still yields usable bounds. A null
    // rect asks for the full range, not the part inside a rectangle.
    range[0] = 0.0;
    range[1] = 1.0;
    if (row && row->range) row->range(path, rect, range);
}

// A class without slot 10 measures 0 for each range, so in Path_OrderedRange a closed path of that
// class compares 0 with 0 and never flips direction.
double LengthOf(const PathClassRow* row, GObjRef path, const double range[2]) {
    double length = 0.0;
    if (row && row->lengthBetween) row->lengthBetween(path, range, &length);
    return length;
}

// Slot 1 at a value inside a domain, as slot 16 reports it.
void PointAtValueInDomain(GObjRef path, double v, uint32_t* status, RealPoint* out) {
    // Seeded from the caller's point, so when slot 1 is missing out comes back unchanged along
    // with status 1.
    RealPoint p = *out;
    const bool exists = PointAt(Path_ClassRow(path), path, v, &p);
    *out = p;
    *status = exists ? 0 : 1;
}

}  // namespace

// This is the working copy that registrations change; kDefaultRows stays constant so that
// Path_ResetTable can restore it.
PathClassRow PathClassTable[kPathClassRows] = {
    kDefaultRows[0], kDefaultRows[1], kDefaultRows[2], kDefaultRows[3],
    kDefaultRows[4], kDefaultRows[5], kDefaultRows[6], kDefaultRows[7],
};

// ---- The table ----------------------------------------------------------------------

uint32_t Path_ClassOf(GObjRef path) {
    if (!path) return kPathClassNotAPath;
    const uint32_t pathClass = Genus_Row(path->d.genus).pathClass;
    // Any class number past the last row becomes kPathClassNotAPath, so callers have a single
    // value to test for.
    return pathClass < kPathClassRows ? pathClass : kPathClassNotAPath;
}

// The pointer leads into the live table, so slots registered later are seen through it too.
const PathClassRow* Path_ClassRow(GObjRef path) {
    const uint32_t pathClass = Path_ClassOf(path);
    return pathClass < kPathClassRows ? &PathClassTable[pathClass] : nullptr;
}

// The count word is the table's own and stays.
void Path_RegisterClass(uint32_t pathClass, const PathClassRow& procs) {
    // A class number outside the table is ignored without any report to the caller.
    if (pathClass >= kPathClassRows) return;
    PathClassRow& row = PathClassTable[pathClass];
    Overwrite(&row.pointAtParameter, procs.pointAtParameter);
    Overwrite(&row.placePoint, procs.placePoint);
    Overwrite(&row.randomPoint, procs.randomPoint);
    Overwrite(&row.closestPoint, procs.closestPoint);
    Overwrite(&row.range, procs.range);
    Overwrite(&row.validate, procs.validate);
    Overwrite(&row.emitSamples, procs.emitSamples);
    Overwrite(&row.parameterRecord, procs.parameterRecord);
    Overwrite(&row.rangeKind, procs.rangeKind);
    Overwrite(&row.lengthBetween, procs.lengthBetween);
    Overwrite(&row.valueToItems, procs.valueToItems);
    Overwrite(&row.orderedRange, procs.orderedRange);
    Overwrite(&row.valueToExport, procs.valueToExport);
    Overwrite(&row.itemsToExport, procs.itemsToExport);
    Overwrite(&row.closestPointValue, procs.closestPointValue);
    Overwrite(&row.pointAtValue, procs.pointAtValue);
    Overwrite(&row.curveOps, procs.curveOps);
}

// Drops whatever the kind modules registered, so they must register again before slots without a
// default, such as slot 1, answer anything.
void Path_ResetTable() {
    for (uint32_t i = 0; i < kPathClassRows; ++i) PathClassTable[i] = kDefaultRows[i];
}

void Path_Register() {
    GObjSharedKindProcs shared{};
    shared.pathAnchor = Path_FindAnchor;
    GObj_RegisterSharedProcs(shared);
    // The compute procedure already held for this relation is read and passed back, so that this
    // registration supplies the stream procedure without dropping it.
    Construct_RegisterRelationProcs(kConstraintPointOnPath, Construct_GetComputeProc(kConstraintPointOnPath),
                                    Path_StreamPointParam);
}

// Works in three steps: find the path's genus from the source, let that class's parameter record
// move the items, then patch the destination header or fit the live point's thread. The genus must
// come first because it selects the row.
TnqErr Path_StreamPointParam(CodecContext* codec) {
    CodecSide& source = codec->source;
    CodecSide& destination = codec->destination;
    uint32_t genus = kGenusUnknown;
    if (source.kind == kCodecLiveRecord) {
        auto* point = static_cast<GObjRef>(source.record);
        const GObjRef path = point ? GObjList_GetItem(point->parents, 0) : nullptr;
        if (path) genus = path->d.genus;
    } else if (Codec_SideRemaining(&source) >= kCodecDataThreadHeaderBytes) {
        // The header is only peeked at: the cursor does not move, so the parameter record below
        // still starts at the header.
        const uint8_t* header = source.cursor;
        if (source.kind == kCodecArchive) {
            // Format version 1 keeps the code in a single byte at offset 2; other versions use a
            // 16-bit word at the same offset.
            const uint32_t code = source.version.formatVersion == 1 ? header[2] : Mem_Load<uint16_t>(header + 2);
            genus = Genus_FromStoredCode(code);
        } else {
            // A snapshot holds the genus itself, so no translation from a stored code is needed.
            genus = Mem_Load<uint16_t>(header + 2);
        }
    } else if (codec->mode != kCodecSize) {
        return kCodecErrDamaged;
    }
    const uint32_t pathClass = Genus_Row(genus).pathClass;
    if (genus == kGenusUnknown || pathClass >= kPathClassRows) return kRecordCannotBeStored;
    const PathClassRow& row = PathClassTable[pathClass];
    if (!row.parameterRecord) return kRecordCannotBeStored;

    // Taken before the parameter record runs, because that call may advance the cursor past the
    // header.
    uint8_t* header = IsBufferSide(destination) ? destination.cursor : nullptr;
    TnqErr result = row.parameterRecord(codec);
    // Only a successful transfer goes on to the header and thread steps; other modes end with the
    // parameter record's own result.
    if (TnqErr_IsFatal(result) || codec->mode != kCodecTransfer) return result;
    // Bytes left plus bytes already passed give the room counted from the header's start. If the
    // record took 24 bytes and none remain, the sum is 24, not 0.
    if (header && Codec_SideRemaining(&destination) + (destination.cursor - header) >= kCodecDataThreadHeaderBytes) {
        // The header's second word names the path's genus.
        const uint32_t word = destination.kind == kCodecArchive ? Genus_ToStoredCode(genus) : genus;
        // The width must match the one used when reading above, or a version 1 header would have
        // its byte at offset 3 overwritten.
        if (destination.kind == kCodecArchive && destination.version.formatVersion == 1)
            header[2] = static_cast<uint8_t>(word);
        else
            Mem_Store<uint16_t>(header + 2, static_cast<uint16_t>(word));
    }
    if (destination.kind == kCodecLiveRecord) {
        const TnqErr fit = FitItems(static_cast<GObjRef>(destination.record), row.parameterItems);
        // The larger code wins: a clean 0 becomes notice 3 when items were added, and an
        // out-of-memory 100 overrides a notice.
        if (fit > result) result = fit;
    }
    return result;
}

// Answers 0 with the thread untouched also when the point has no first parent or that parent is
// not a path.
TnqErr Path_FitPointItems(GObjRef point) {
    const GObjRef path = GObjList_GetItem(point->parents, 0);
    const PathClassRow* row = path ? Path_ClassRow(path) : nullptr;
    return row ? FitItems(point, row->parameterItems) : 0;
}

// ---- Shared default procedures ------------------------------------------------------

void Path_PlacePoint(GObjRef path, GObjRef point) {
    double t;
    // The location is left alone here; only the existence flag changes.
    if (!FirstItem(point, &t)) {
        point->geomExists = 0;
        return;
    }
    PointData* location = Point_Data(point);
    // Position and existence are seeded from the point, so anything slot 1 chooses not to write
    // keeps its previous value.
    RealPoint p = {location->x, location->y};
    Bool exists = point->geomExists;
    const PathClassRow* row = Path_ClassRow(path);
    if (row && row->pointAtParameter) {
        row->pointAtParameter(path, &t, &p, &exists);
    } else {
        exists = 0;
    }
    location->x = p.x;
    location->y = p.y;
    point->geomExists = exists;
}

void Path_UnitRange(GObjRef, const INT_Rect*, double range[2]) {
    range[0] = 0.0;
    range[1] = 1.0;
}

// Both ends count as inside, so over [0, 1] a t of 1.0 is kept while 1.4 is replaced. Without a
// randomPoint slot an outside t stays as it is. Both t and range may be null.
void Path_ValidateParam(GObjRef path, double* t, double range[2]) {
    const PathClassRow* row = Path_ClassRow(path);
    double full[2];
    RangeOf(row, path, nullptr, full);
    // A NaN parameter is outside every range.
    if (t && !(*t >= full[0] && *t <= full[1]) && row && row->randomPoint) {
        RealPoint p = {0.0, 0.0};
        // Only the new parameter is wanted: no item record is requested and the point in p is
        // discarded.
        row->randomPoint(path, 1, Sketch_CurrentSketchRect(), nullptr, t, &p);
    }
    if (range) {
        range[0] = full[0];
        range[1] = full[1];
    }
}

uint32_t Path_RangeKindClosed(GObjRef) { return kPathRangeClosed; }
uint32_t Path_RangeKindBounded(GObjRef) { return kPathRangeBounded; }
uint32_t Path_RangeKindBoundedBelow(GObjRef) { return kPathRangeBoundedBelow; }
uint32_t Path_RangeKindUnbounded(GObjRef) { return kPathRangeUnbounded; }

uint32_t Path_RangeKindOf(GObjRef path) {
    const PathClassRow* row = Path_ClassRow(path);
    return row && row->rangeKind ? row->rangeKind(path) : kPathRangeBounded;
}

// Writes the first item only; where the class counts two, the second is left as the caller had it.
void Path_IdentityValue(GObjRef, const double* value, PathItems* items) { items[0] = *value; }

double Path_IdentityValue(GObjRef, const PathItems* items) { return items[0]; }

Bool Path_OrderedRange(GObjRef path, const double* a, const double* b, double range[2], double* length,
                       Bool* reversed) {
    const PathClassRow* row = Path_ClassRow(path);
    // Equal values count as not reversed.
    Bool isReversed = *b > *a ? 1 : 0;
    range[0] = *a < *b ? *a : *b;
    range[1] = *a < *b ? *b : *a;
    // Measured between the two values before range is widened below, so length and range describe
    // different spans. On a ray with a = 2 and b = 5, the length is that of [2, 5] while the range
    // becomes [0, 5].
    double between = LengthOf(row, path, range);
    const uint32_t kind = Path_RangeKindOf(path);
    if (kind == kPathRangeClosed || kind == kPathRangeBounded) {
        range[0] = 0.0;
        range[1] = 1.0;
    } else if (kind == kPathRangeBoundedBelow) {
        range[0] = 0.0;
    }
    if (kind == kPathRangeClosed) {
        const double whole[2] = {0.0, 1.0};
        // On a circle of circumference 10 with a = 0.1 and b = 0.9, between is 8 and the other way
        // is 2. The result is length 2, and reversed flips from 1 to 0.
        const double otherWay = LengthOf(row, path, whole) - between;
        // The strict comparison keeps the direct way when both ways are equally long.
        if (otherWay < between) {
            between = otherWay;
            isReversed = !isReversed;
        }
    }
    if (length) *length = between;
    if (reversed) *reversed = isReversed;
    return 1;
}

// Going through slot 14 means a class that replaces only itemsToExport changes this export as
// well.
double Path_ValueToExport(GObjRef path, const double* value) {
    const PathClassRow* row = Path_ClassRow(path);
    return row && row->itemsToExport ? row->itemsToExport(path, value) : *value;
}

void Path_ClosestPointValue(GObjRef path, const RealPoint* q, RealPoint* out, double* t) {
    const PathClassRow* row = Path_ClassRow(path);
    // The slot's success flag is dropped, and without the slot neither out nor t is written, so
    // callers should set both beforehand.
    if (row && row->closestPoint) row->closestPoint(path, q, out, t, nullptr);
}

void Path_PointAtValueBounded(GObjRef path, const double* value, uint32_t* status, RealPoint* out) {
    // A null value asks for the domain instead of a point, so out carries the bounds 0 and 1
    // rather than a position.
    if (!value) {
        *out = {0.0, 1.0};
        *status = 0;
        return;
    }
    const double v = *value;
    // Written as a negated test because a NaN fails both comparisons and so lands here. Both 0.0
    // and 1.0 are accepted.
    if (!(v >= 0.0 && v <= 1.0)) {
        *status = 2;
        return;
    }
    PointAtValueInDomain(path, v, status, out);
}

void Path_PointAtValueClosed(GObjRef path, const double* value, uint32_t* status, RealPoint* out) {
    if (!value) {
        *out = {0.0, 1.0};
        *status = 0;
        return;
    }
    // Infinities are refused along with NaN, since neither has a fractional part to wrap to.
    if (!std::isfinite(*value)) {
        *status = 2;
        return;
    }
    // A value of 1.25 is evaluated at 0.25, and 2.0 at 0.0.
    PointAtValueInDomain(path, Geom_FracPart(*value), status, out);
}

void Path_PointAtValueByKind(GObjRef path, const double* value, uint32_t* status, RealPoint* out) {
    // Asked on each call, because the kind may depend on the particular path and not just on its
    // class.
    if (Path_RangeKindOf(path) == kPathRangeClosed) {
        Path_PointAtValueClosed(path, value, status, out);
    } else {
        Path_PointAtValueBounded(path, value, status, out);
    }
}

// ---- Attached text ------------------------------------------------------------------

namespace {

// Tries one candidate: taken when it exists and rounds into the rectangle.
bool TakeAnchor(bool exists, RealPoint p, const INT_Rect* rect, INT_Point* out) {
    if (!exists) return false;
    // INT_Point takes the vertical coordinate first, hence y before x.
    const INT_Point rounded = {INT_RoundToCoord(p.y), INT_RoundToCoord(p.x)};
    // The rounded point is what gets tested, so the anchor handed back is itself inside the
    // rectangle. On refusal out stays unwritten.
    if (!INT_PtInRect(rounded, rect)) return false;
    *out = rounded;
    return true;
}

}  // namespace

Bool Path_FindAnchor(GObjRef path, int32_t position, INT_Point* out) {
    // Random points tried before the rectangle's centre is taken.
    constexpr int kAnchorNudges = 10;
    const INT_Rect* rect = Sketch_CurrentSketchRect();
    const PathClassRow* row = Path_ClassRow(path);

    double range[2];
    RangeOf(row, path, rect, range);
    // Position 0 gives 1/6, 1 gives 2/6 and 2 gives 3/6 of the way. Over a range [0, 3], position
    // 1 lands on t = 1.0.
    const double t = range[0] + (position + 1) / 6.0 * (range[1] - range[0]);
    RealPoint p = {0.0, 0.0};
    // A range with an infinite end can make t infinite or NaN; slot 1 is then not called and the
    // random points are tried.
    if (std::isfinite(t) && TakeAnchor(PointAt(row, path, t, &p), p, rect, out)) return 1;

    if (row && row->randomPoint) {
        for (int nudge = 0; nudge < kAnchorNudges; ++nudge) {
            // The random point says nothing of existence; its parameter does.
            double nudged = 0.0;
            row->randomPoint(path, 1, rect, nullptr, &nudged, &p);
            // Slot 1 writes into a copy, so the existence check cannot move p, the point that is
            // offered as the anchor.
            RealPoint check = p;
            if (TakeAnchor(PointAt(row, path, nudged, &check), p, rect, out)) return 1;
        }
    }
    // The last resort ignores the path altogether, which is why the search can answer true even
    // for an object without a class row.
    INT_RectCenter(rect, out);
    return 1;
}
