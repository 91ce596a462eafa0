#include "engine/core/gobj.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/base/color.h"
#include "engine/base/constants.h"
#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/mfs/label.h"
#include "platform/os.h"

namespace {

// Colour category 15: the object takes no colour from the preferences.
constexpr uint32_t kColorCategoryNone = 15;
// Colour-preference component of new interiors (the random interior colour).
constexpr uint32_t kColorComponentInterior = 3;
// Text category of kinds that have no text (iteration rules, images, pictures).
constexpr uint32_t kTextCategoryNone = 8;

// Relations the constructor treats apart.
constexpr uint32_t kRelationDerivative = kConstraintDerivative_C;
constexpr uint32_t kRelationCroppedPicture = kConstraintPictureCroppedByInterior;

// Rotations are equal to the identity when their summed angle is a whole
// number of turns within this fraction of a turn.
constexpr double kWholeTurnTolerance = 1e-12;

// Bounds the walks along parent chains (chains of images, rotations):
// parent links form no cycle, this only guards a damaged graph.
constexpr int kChainWalkLimit = 1 << 16;

GObjRenderStyle gDefaultStyle = {{2, 2}, {2}};

GObjDuplicateTestProc gDuplicateTests[kDuplicateCategoryCount];

Bool HasTypeSpecificTest(int32_t category) {
    switch (category) {
    case kDuplicateTransformParams:
    case kDuplicateIntersectionRoot1:
    case kDuplicateIntersectionRoot2:
    case kDuplicateRotation:
    case kDuplicateExpression:
    case kDuplicatePathMarker:
        return 1;
    default:
        return 0;
    }
}

// ---- Small accessors ----------------------------------------------------------------

GObjRef Parent(GObjRef obj, uint32_t i) { return GObjList_GetItem(obj->parents, i); }
uint32_t ParentCount(GObjRef obj) { return GObjList_Count(obj->parents); }

uint16_t Incidence(GObjRef obj) { return Construct_Row(obj->d.relation).incidenceMask; }

const GObjKindRow& KindOf(GObjRef obj) { return GObj_KindRow(obj->d.kind); }

uint32_t StyleFlags(GObjRef obj) {
    const GObjKindRow& row = KindOf(obj);
    return row.styleFlags ? row.styleFlags(obj) : 0;
}

uint32_t ColorCategoryOf(const GObjKindRow& row, GObjRef obj) {
    return row.colorCategory ? row.colorCategory(obj, row.textCategory) : kColorCategoryNone;
}

RGBColorStruct PrefColor(uint32_t component) {
    SketchPrefStruct* prefs = Sketch_GetPrefs();
    if (!prefs || component >= kColorComponentCount) return RGBColorStruct{0, 0, 0};
    return prefs->colors.component[component];
}

bool SameColor(const RGBColorStruct& a, const RGBColorStruct& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// A data-thread word read as the number it holds.
double ThreadNumber(GObjListHandle thread, uint32_t i) {
    GObjRef word = GObjList_GetItem(thread, i);
    double value;
    static_assert(sizeof value == sizeof word, "data-thread words hold doubles");
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// The rotation angle kept in a data thread: atan2 of its first two numbers.
double RotationAngle(GObjListHandle thread) {
    if (GObjList_Count(thread) < 2) return 0.0;
    return std::atan2(ThreadNumber(thread, 0), ThreadNumber(thread, 1));
}

Bool IsWholeTurns(double angle) {
    double turns = angle / tnq::kTwoPi;
    return std::fabs(turns - std::round(turns)) <= kWholeTurnTolerance ? 1 : 0;
}

// The kind a relation makes: its result kind, the template's for relation
// 0, the image kind of the first parent's kind for images (kind 22).
uint32_t ResultKind(uint32_t relation, uint32_t templateKind, GObjListHandle parents) {
    if (relation == kConstraintFree) return templateKind;
    uint32_t kind = Construct_Row(relation).resultKind;
    if (kind == kKindOfImage) {
        GObjRef first = GObjList_GetItem(parents, 0);
        kind = first ? GObj_KindRow(first->d.kind).imageKind : kKindUnknown;
    }
    return kind;
}

uint32_t ResolveGenus(uint32_t relation, uint32_t templateGenus, GObjListHandle parents) {
    if (relation == kConstraintFree || relation == kRelationDerivative) return templateGenus;
    uint32_t genus = Construct_Row(relation).resultGenus;
    GObjRef first = GObjList_GetItem(parents, 0);
    switch (genus) {
    case kGenusOfTemplate:
        return relation == kRelationCroppedPicture && first ? first->d.genus : templateGenus;
    case kGenusOfPreImage:
        // A transformed midpoint is a point: images climb over flagged genera.
        return first ? Genus_ImageGenus(first->d.genus) : templateGenus;
    case kGenusOfLocus:
        return first && first->d.kind == kKindPoint ? kGenusLocus : kGenusLocusOfObjects;
    default:
        return genus;
    }
}

// Releases what a construction that makes no new object was given.
void ReleaseInputs(GObjInitProc init, void* classArg, GObjListHandle* parents, GObjListHandle* dataThread,
                   PrivateLabelData* labelData) {
    GObjList_Dispose(parents);
    GObjList_Dispose(dataThread);
    if (labelData) Label_FreeLabelData(labelData);
    if (init && classArg) init(nullptr, classArg);
}

// Category tests on a candidate that has the relation and the parents.
Bool CandidateMatches(int32_t category, GObjRef candidate, uint32_t relation, GObjListHandle parents,
                      GObjListHandle dataThread, void* classArg, Bool reversed) {
    GObjDuplicateTestProc test = category >= 0 && category < kDuplicateCategoryCount ? gDuplicateTests[category]
                                                                                     : nullptr;
    switch (category) {
    case kDuplicateTransformParams:
    case kDuplicateRotation:
        if (test) return test(candidate, relation, parents, dataThread, classArg);
        return GObjList_Compare(candidate->dataThread, dataThread, 0, nullptr);
    case kDuplicateDataThread:
        return GObjList_Compare(candidate->dataThread, dataThread, 0, nullptr);
    case kDuplicateExpression:
        return test ? test(candidate, relation, parents, dataThread, classArg) : 0;
    case kDuplicatePathMarker:
        return !reversed && test ? test(candidate, relation, parents, dataThread, classArg) : 0;
    default:
        return 1;
    }
}

// The first of scan's children (in its children order) that is equal to the
// new object, its reversal in *reversed; with more than one such child, null
// and *several set.
GObjRef FirstEqualChild(GObjRef scan, int32_t category, GObjListHandle parents, GObjListHandle dataThread,
                        uint32_t relation, void* classArg, Bool* reversed, Bool* several) {
    GObjRef first = GObjList_GetItem(parents, 0);
    Bool hiddenOnly = category == kDuplicateHiddenOnly || category == kDuplicateExpression;
    Bool mayReverse = category == kDuplicateReversible || category == kDuplicateIntersection;
    GObjRef found = nullptr;
    Bool foundReversed = 0;
    uint32_t count = GObjList_Count(scan->children);
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef candidate = GObjList_GetItem(scan->children, i);
        if (!candidate || candidate == found || candidate->d.relation != relation) continue;
        if (hiddenOnly && candidate->d.hidden < 2) continue;
        if (category == kDuplicateFirstParent) {
            if (Parent(candidate, 0) == first) return candidate;
            continue;
        }
        Bool isReversed = 0;
        if (!GObjList_Compare(candidate->parents, parents, mayReverse, &isReversed)) continue;
        if (!CandidateMatches(category, candidate, relation, parents, dataThread, classArg, isReversed)) continue;
        if (found) {
            *several = 1;
            return nullptr;
        }
        found = candidate;
        foundReversed = isReversed;
        if (!several) break;
    }
    // An intersection is symmetric in its two curves: no reversal to report.
    if (found) *reversed = category == kDuplicateIntersection ? 0 : foundReversed;
    return found;
}

// The first equal object in the first parent's children order.  An equal
// object has the same parents, so it is a child of each of them: the
// parent with the fewest children is searched, and only when it holds
// more than one equal object do the first parent's children settle which
// comes first.
GObjRef FindAmongChildren(int32_t category, GObjListHandle parents, GObjListHandle dataThread, uint32_t relation,
                          void* classArg, Bool* reversed) {
    GObjRef first = GObjList_GetItem(parents, 0);
    GObjRef scan = first;
    if (category != kDuplicateFirstParent) {
        uint32_t count = 0;
        GObjRef* items = GObjList_GetItemsAndCount(parents, &count);
        for (uint32_t i = 1; i < count; ++i)
            if (items[i] && GObjList_Count(items[i]->children) < GObjList_Count(scan->children)) scan = items[i];
    }
    if (scan != first) {
        Bool several = 0;
        GObjRef found = FirstEqualChild(scan, category, parents, dataThread, relation, classArg, reversed, &several);
        if (!several) return found;
    }
    return FirstEqualChild(first, category, parents, dataThread, relation, classArg, reversed, nullptr);
}

GObjRef FindBeyondChildren(int32_t category, GObjListHandle parents, GObjListHandle dataThread, uint32_t relation,
                           void* classArg) {
    uint32_t count = GObjList_Count(parents);
    GObjRef p0 = GObjList_GetItem(parents, 0);
    GObjRef p1 = GObjList_GetItem(parents, 1);
    GObjRef p2 = GObjList_GetItem(parents, 2);
    switch (category) {
    case kDuplicateIntersection: {
        GObjRef found = nullptr;
        if (count >= 2 && GObj_FindIntersectionPoint(p0, p1, nullptr, &found)) return found;
        return nullptr;
    }
    case kDuplicateIntersectionRoot1:
    case kDuplicateIntersectionRoot2: {
        GObjDuplicateTestProc sameIntersection = gDuplicateTests[category];
        if (count < 2 || !p0 || !p1 || !p0->geomExists || !p1->geomExists || !sameIntersection) return nullptr;
        GObjRef previous = nullptr;
        for (int tries = 0; tries < 2; ++tries) {
            GObjRef candidate = nullptr;
            if (!GObj_FindIntersectionPoint(p0, p1, previous, &candidate)) return nullptr;
            if (sameIntersection(candidate, relation, parents, dataThread, classArg)) return candidate;
            previous = candidate;
        }
        return nullptr;
    }
    case kDuplicateRotation: {
        if (count < 2) return nullptr;
        // Down a chain of rotations about the same centre: a whole number of
        // turns in all gives back the pre-image at that level.
        double sum = RotationAngle(dataThread);
        GObjRef level = p0;
        for (int depth = 0; level && depth < kChainWalkLimit; ++depth) {
            if (level->d.relation != kConstraintRotate || Parent(level, 1) != p1) return nullptr;
            sum += RotationAngle(level->dataThread);
            level = Parent(level, 0);
            if (level && IsWholeTurns(sum)) return level;
        }
        return nullptr;
    }
    case kDuplicateReflection:
        // The reflection of a reflection in the same mirror.
        if (count >= 2 && p0 && p0->d.relation == kConstraintReflect && Parent(p0, 1) == p1) return Parent(p0, 0);
        return nullptr;
    case kDuplicateTranslationByVector:
        // Parents {object, A, B}: A moved by AB is B; a zero vector moves nothing.
        if (count < 3) return nullptr;
        if (p0 == p1) return p2;
        if (p1 == p2) return p0;
        return nullptr;
    case kDuplicateCustomTransform:
        if (count >= 3 && p1 == p2) return p0;
        return nullptr;
    default:
        return nullptr;
    }
}

// Completes the appearance of a new object made from the default template.
void CompleteAppearance(GObjRef obj, const GObjPersistent_InternalStruct& templ, GObjRef model, uint32_t modelFlags,
                        Bool colorInherited) {
    uint32_t flags = StyleFlags(obj);
    if (!(flags & kStyleStroke)) obj->d.render.line.stroke = 2;
    if (!(flags & kStyleWidth)) obj->d.render.line.width = 1;
    if (!(flags & kStylePointStyle)) obj->d.render.point.style = 1;
    if (!colorInherited && (flags & kStyleColor)) {
        uint32_t category = ColorCategoryOf(KindOf(obj), obj);
        if (category != kColorCategoryNone && SameColor(obj->d.color, templ.color)) {
            SketchPrefStruct* prefs = Sketch_GetPrefs();
            if (category == kColorComponentInterior && prefs && prefs->colors.randomInteriorColors)
                Color_RandomInteriorColorIn(&prefs->colors);
            obj->d.color = PrefColor(category);
        }
    }
    if (model && (modelFlags & kStyleOpacity) && (flags & kStyleOpacity)) GObj_SetAlpha(obj, model->d.alpha);
}

// ---- Placement ---------------------------------------------------------------------

uint32_t PlacementCategory(GObjRef obj) { return KindOf(obj).placementCategory; }

// Every step moves the spot down or right; this bounds a walk that a
// damaged object list could otherwise keep going.
constexpr int kFreeSpotStepLimit = 1 << 20;

Bool CanBlockText(GObjRef obj) { return obj->d.hidden == 0 && PlacementCategory(obj) != kPlacementNever; }

// Whether a new text of the category goes below the object, when it is the
// last such object in the list.
Bool TakesTextBelow(GObjRef obj, uint32_t category, const INT_Rect& sketchRect) {
    return PlacementCategory(obj) == category && obj->d.hidden == 0 && obj->geomExists &&
           INT_RectsIntersect(&obj->geomBounds, &sketchRect) &&
           !Construct_HasFlag(obj->d.relation, kConstraintFlagPeggedText);
}

// The searches walked without the index (it could not be had).
GObjRef LastTextOfCategory(Sketch* sketch, uint32_t category, const INT_Rect& sketchRect) {
    for (GObjRef obj = sketch->lastGObj; obj && obj != kNotListed; obj = obj->prevGObj)
        if (TakesTextBelow(obj, category, sketchRect)) return obj;
    return nullptr;
}

Bool FindBlockerInList(Sketch* sketch, const INT_Rect& spot, INT_Rect* blocker) {
    if (sketch)
        for (GObjRef obj = sketch->lastGObj; obj && obj != kNotListed; obj = obj->prevGObj) {
            if (!CanBlockText(obj) || !INT_RectsIntersect(&obj->geomBounds, &spot)) continue;
            *blocker = obj->geomBounds;
            return 1;
        }
    return 0;
}

}  // namespace

// ---- The placement index ----------------------------------------------------------------
//
// What the searches for a free spot read, kept by the sketch so that a step
// looks at the few objects near its spot instead of walking the object
// list.  The index covers the list up to lastCovered; objects linked at the
// end after it are covered by the next search, and any other change to the
// bounds, the hidden state or the list place of a covered object drops the
// index (GObj_NotePlacementChange), to be built again by the next search.
//
//   keys      the covered objects numbered in list order
//   entries   one per distinct rectangle of an object that can block a
//             text, with the key of the newest such object: equal
//             rectangles meet the same spots, so the newest stands for all
//   hash      rectangle -> entry + 1 (0 an empty slot), open addressing
//   bands     kPlacementBands horizontal bands over the sketch rectangle,
//             each listing the entries whose rectangle reaches into it (a
//             coordinate outside the rectangle counts in the edge band)
//   lastText  per placement category, the newest covered object a new text
//             goes below
//   searches  the last few searches and what they found, good while the
//             blockers stay as they were: while no entry is added and none
//             but the newest becomes the newest (a text put where the one
//             before it went, as when the sketch is full, changes nothing
//             a search meets)
//
// A spot's blocker, the first object met from the end of the list whose
// bounds meet it, is the meeting entry with the highest key.  Rectangles
// with top below bottom or left right of right meet nothing and are left out.
namespace {

constexpr int32_t kPlacementBands = 64;
// How far back from the end of the list a change is looked for among the
// objects linked since the index was brought up to date.
constexpr int kRecentObjects = 16;

struct PlacementEntry {
    INT_Rect rect;
    uint32_t newest;
};

struct PlacementBand {
    uint32_t* items;
    uint32_t count;
    uint32_t capacity;
};

// One search: where it started, in which rectangle with which row, and
// what it found, for the blockers of one version.
struct PlacementSearch {
    Bool valid;
    Bool found;
    uint64_t version;
    INT_Point start;
    INT_Point spot;
    INT_Rect sketchRect;
    GObjPlacementRow row;
};
constexpr uint32_t kRememberedSearches = 4;
constexpr uint32_t kNoEntry = UINT32_MAX;

}  // namespace

struct GObjPlacementIndex {
    INT_Rect area;
    GObjRef lastCovered;  // null: nothing covered yet
    uint32_t nextKey;
    int32_t bandHeight;
    PlacementEntry* entries;
    uint32_t entryCount;
    uint32_t entryCapacity;
    uint32_t* hash;
    uint32_t hashCapacity;  // a power of two, at least twice entryCount
    PlacementBand bands[kPlacementBands];
    GObjRef lastText[kPlacementRowCount];
    uint64_t version;      // changes whenever a search could meet other blockers
    uint32_t newestEntry;  // the entry with the highest key; kNoEntry before the first
    PlacementSearch searches[kRememberedSearches];
    uint32_t nextSearch;
};

namespace {

// Room for one more item in a growing array of scratch memory, which never
// spends the reserve.
Bool RoomForOne(void** items, uint32_t count, uint32_t* capacity, size_t itemSize) {
    if (count < *capacity) return 1;
    if (*capacity > UINT32_MAX / 4) return 0;
    const uint32_t grown = *capacity ? *capacity * 2 : 16;
    if (!Mem_Resize(items, size_t{grown} * itemSize, 0)) return 0;
    *capacity = grown;
    return 1;
}

int32_t BandOf(const GObjPlacementIndex* index, int32_t y) {
    const int32_t band = (y - index->area.top) / index->bandHeight;
    return band < 0 ? 0 : band >= kPlacementBands ? kPlacementBands - 1 : band;
}

uint32_t RectHash(const INT_Rect& r) {
    const uint64_t word = uint64_t{uint16_t(r.top)} | uint64_t{uint16_t(r.left)} << 16 |
                          uint64_t{uint16_t(r.bottom)} << 32 | uint64_t{uint16_t(r.right)} << 48;
    return static_cast<uint32_t>((word * 0x9E3779B97F4A7C15ull) >> 32);
}

// The hash slot of the rectangle: its entry's, or the empty one it would take.
uint32_t* HashSlot(GObjPlacementIndex* index, const INT_Rect& r) {
    const uint32_t mask = index->hashCapacity - 1;
    for (uint32_t at = RectHash(r) & mask;; at = (at + 1) & mask) {
        uint32_t* slot = &index->hash[at];
        if (*slot == 0 || INT_EqualRects(&index->entries[*slot - 1].rect, &r)) return slot;
    }
}

Bool GrowHash(GObjPlacementIndex* index) {
    const uint32_t capacity = index->hashCapacity ? index->hashCapacity * 2 : 64;
    if (capacity > UINT32_MAX / 8) return 0;
    auto* hash = static_cast<uint32_t*>(Mem_Allocate(size_t{capacity} * sizeof(uint32_t), kMemZeroFill | kMemNoReserve));
    if (!hash) return 0;
    Mem_Free(index->hash);
    index->hash = hash;
    index->hashCapacity = capacity;
    for (uint32_t e = 0; e < index->entryCount; ++e) *HashSlot(index, index->entries[e].rect) = e + 1;
    return 1;
}

// Adds the next object of the list; false when memory is short (the index
// must then be dropped).
Bool Cover(GObjPlacementIndex* index, GObjRef obj) {
    if (index->nextKey == UINT32_MAX) return 0;
    const uint32_t key = index->nextKey++;
    for (uint32_t category = 0; category < kPlacementRowCount; ++category)
        if (TakesTextBelow(obj, category, index->area)) index->lastText[category] = obj;
    const INT_Rect& r = obj->geomBounds;
    if (!CanBlockText(obj) || r.top > r.bottom || r.left > r.right) return 1;
    if (uint64_t{index->entryCount} * 2 >= index->hashCapacity && !GrowHash(index)) return 0;
    uint32_t* slot = HashSlot(index, r);
    if (*slot) {
        const uint32_t e = *slot - 1;
        index->entries[e].newest = key;
        if (e != index->newestEntry) ++index->version;
        index->newestEntry = e;
        return 1;
    }
    void* entries = index->entries;
    if (!RoomForOne(&entries, index->entryCount, &index->entryCapacity, sizeof(PlacementEntry))) return 0;
    index->entries = static_cast<PlacementEntry*>(entries);
    const int32_t first = BandOf(index, r.top), last = BandOf(index, r.bottom);
    for (int32_t b = first; b <= last; ++b) {
        PlacementBand& band = index->bands[b];
        void* items = band.items;
        if (!RoomForOne(&items, band.count, &band.capacity, sizeof(uint32_t))) return 0;
        band.items = static_cast<uint32_t*>(items);
        band.items[band.count++] = index->entryCount;
    }
    index->entries[index->entryCount] = PlacementEntry{r, key};
    index->newestEntry = index->entryCount;
    ++index->version;
    *slot = ++index->entryCount;
    return 1;
}

void FreeIndex(GObjPlacementIndex* index) {
    if (!index) return;
    Mem_Free(index->entries);
    Mem_Free(index->hash);
    for (PlacementBand& band : index->bands) Mem_Free(band.items);
    Mem_Free(index);
}

// The sketch's index covering its whole list, for the sketch rectangle;
// null when memory is short (the searches then walk the list).
GObjPlacementIndex* UpToDateIndex(Sketch* sketch, const INT_Rect& area) {
    GObjPlacementIndex* index = sketch->placementIndex;
    if (index && !INT_EqualRects(&index->area, &area)) GObj_DropPlacementIndex(sketch);
    // The objects linked at the end since: the list after lastCovered.
    GObjRef first = nullptr;
    if (sketch->placementIndex) {
        GObjRef o = sketch->lastGObj;
        while (o && o != kNotListed && o != index->lastCovered) o = o->prevGObj;
        if (o == index->lastCovered) first = o ? o->nextGObj : sketch->firstGObj;
        else GObj_DropPlacementIndex(sketch);  // lastCovered left without a word: start again
    }
    if (!sketch->placementIndex) {
        index = static_cast<GObjPlacementIndex*>(Mem_Allocate(sizeof(GObjPlacementIndex), kMemZeroFill | kMemNoReserve));
        if (!index) return nullptr;
        index->area = area;
        index->newestEntry = kNoEntry;
        index->bandHeight = std::max<int32_t>(1, (int32_t{area.bottom} - area.top + kPlacementBands) / kPlacementBands);
        sketch->placementIndex = index;
        first = sketch->firstGObj;
    }
    for (GObjRef o = first; o && o != kNotListed; o = o->nextGObj) {
        if (!Cover(index, o)) {
            GObj_DropPlacementIndex(sketch);
            return nullptr;
        }
    }
    index->lastCovered = sketch->lastGObj;
    return index;
}

// The bounds of the spot's blocker, false when nothing blocks it.  Without
// an index the object list is walked.
Bool FindBlocker(Sketch* sketch, const GObjPlacementIndex* index, const INT_Rect& spot, INT_Rect* blocker) {
    if (!index) return FindBlockerInList(sketch, spot, blocker);
    const PlacementEntry* best = nullptr;
    const int32_t first = BandOf(index, spot.top), last = BandOf(index, spot.bottom);
    for (int32_t b = first; b <= last; ++b) {
        const PlacementBand& band = index->bands[b];
        for (uint32_t k = 0; k < band.count; ++k) {
            const PlacementEntry& entry = index->entries[band.items[k]];
            if (best && entry.newest <= best->newest) continue;
            if (INT_RectsIntersect(&entry.rect, &spot)) best = &entry;
        }
    }
    if (!best) return 0;
    *blocker = best->rect;
    return 1;
}

Bool SameRow(const GObjPlacementRow& a, const GObjPlacementRow& b) {
    return a.startX == b.startX && a.startY == b.startY && a.verticalGap == b.verticalGap && a.width == b.width &&
           a.height == b.height;
}

Bool WalkForFreeSpot(Sketch* sketch, const GObjPlacementIndex* index, INT_Point* pt, const GObjPlacementRow* row,
                     const INT_Rect* sketchRect) {
    // 32-bit working coordinates: the 16-bit sums could wrap near the edge.
    int32_t x = pt->x;
    int32_t y = pt->y;
    int32_t columnStep = (int32_t{sketchRect->right} - sketchRect->left) / 5;
    if (columnStep < 1) columnStep = 1;
    for (int step = 0; step < kFreeSpotStepLimit; ++step) {
        if (y + row->height > sketchRect->bottom) {
            x += columnStep;
            if (x + row->width > sketchRect->right) return 0;
            y = int32_t{sketchRect->top} + row->startY;
            continue;
        }
        INT_Rect candidate{INT_Saturate16(y), INT_Saturate16(x), INT_Saturate16(y + row->height), INT_Saturate16(x + row->width)};
        INT_Rect blocker;
        if (!FindBlocker(sketch, index, candidate, &blocker)) {
            pt->x = INT_Saturate16(x);
            pt->y = INT_Saturate16(y);
            return 1;
        }
        if (blocker.left > x) x = blocker.left;
        y = int32_t{blocker.bottom} + row->verticalGap;
    }
    return 0;
}

// The walk from *pt down the columns to the first spot nothing blocks,
// answered from the searches the index remembers when one fits.
Bool FindFreeSpotIn(Sketch* sketch, GObjPlacementIndex* index, INT_Point* pt, const GObjPlacementRow* row,
                    const INT_Rect* sketchRect) {
    if (!index) return WalkForFreeSpot(sketch, index, pt, row, sketchRect);
    for (const PlacementSearch& search : index->searches) {
        if (!search.valid || search.version != index->version || search.start.x != pt->x ||
            search.start.y != pt->y || !INT_EqualRects(&search.sketchRect, sketchRect) || !SameRow(search.row, *row))
            continue;
        if (search.found) *pt = search.spot;
        return search.found;
    }
    PlacementSearch& search = index->searches[index->nextSearch++ % kRememberedSearches];
    search = PlacementSearch{1, 0, index->version, *pt, *pt, *sketchRect, *row};
    search.found = WalkForFreeSpot(sketch, index, pt, row, sketchRect);
    search.spot = *pt;
    return search.found;
}

// Where a new text of the category goes, the searches reading the index
// (or the list, without one); false when nothing fits.
Bool PlaceText(Sketch* sketch, GObjPlacementIndex* index, uint32_t category, const INT_Rect& sketchRect,
               INT_Point* out) {
    const GObjPlacementRow& row = GObjPlacementTable[category];
    GObjRef last = index ? index->lastText[category] : LastTextOfCategory(sketch, category, sketchRect);
    if (last) {
        INT_Point below{INT_Saturate16(int32_t{last->geomBounds.bottom} + row.verticalGap), last->geomBounds.left};
        if (FindFreeSpotIn(sketch, index, &below, &row, &sketchRect)) {
            *out = below;
            return 1;
        }
    }
    INT_Point start{INT_Saturate16(int32_t{sketchRect.top} + row.startY),
                    INT_Saturate16(int32_t{sketchRect.left} + row.startX)};
    INT_Point spot = start;
    const Bool found = FindFreeSpotIn(sketch, index, &spot, &row, &sketchRect);
    *out = found ? spot : start;
    return found;
}

}  // namespace

// ---- Constructors ------------------------------------------------------------------------

const GObjRenderStyle* GObj_GetDefaultRenderStyle() { return &gDefaultStyle; }
void GObj_SetDefaultRenderStyle(const GObjRenderStyle* style) { gDefaultStyle = style ? *style : GObjRenderStyle{{2, 2}, {2}}; }

void GObj_DefaultTemplate(uint32_t relation, uint32_t hidden, GObjPersistent_InternalStruct* out) {
    *out = GObjPersistent_InternalStruct{};
    out->relation = relation;
    out->isTraced = 0;
    out->hidden = hidden;
    out->kind = kKindPoint;
    out->genus = kGenusPoint;
    out->layerOrder = kLayerOrderUnassigned;
    out->alpha = 1.0f;
    out->render = gDefaultStyle;
}

GObjRef GObj_Construct(uint32_t relation, void* classArg, GObjListHandle parents, GObjListHandle dataThread,
                       Bool link, Bool recordUndo, uint16_t* outStatus) {
    return GObj_ConstructWithDefaults(relation, classArg, parents, dataThread, link, recordUndo, 0, outStatus);
}

GObjRef GObj_ConstructWithDefaults(uint32_t relation, void* classArg, GObjListHandle parents,
                                   GObjListHandle dataThread, Bool link, Bool recordUndo, uint32_t hidden,
                                   uint16_t* outStatus) {
    GObjPersistent_InternalStruct templ;
    GObj_DefaultTemplate(relation, hidden, &templ);
    uint32_t kind = ResultKind(relation, templ.kind, parents);
    const GObjKindRow& kindRow = GObj_KindRow(kind);
    if (relation == kRelationDerivative) templ.genus = kGenusApproximateDerivative;
    if (kindRow.kindFlags2 & kKindFlag2ThinLine) {
        templ.render.line.width = 1;
        templ.render.line.stroke = 2;
    }
    uint32_t templateCategory = ColorCategoryOf(kindRow, nullptr);
    if (templateCategory != kColorCategoryNone) templ.color = PrefColor(templateCategory);

    // Appearance inherited from a model parent.
    GObjRef model = nullptr;
    if (Construct_HasFlag(relation, kConstraintFlagStyleFromParent0))
        model = GObjList_GetItem(parents, 0);
    else if (Construct_HasFlag(relation, kConstraintFlagStyleFromParent1))
        model = GObjList_GetItem(parents, 1);
    uint32_t modelFlags = model ? StyleFlags(model) : 0;
    Bool colorInherited = 0;
    if (model) {
        if (modelFlags & kStyleColor) {
            templ.color = model->d.color;
            colorInherited = 1;
        }
        if (modelFlags & kStyleStroke) templ.render.line.stroke = model->d.render.line.stroke;
        if (modelFlags & kStyleWidth) templ.render.line.width = model->d.render.line.width;
        if (modelFlags & kStylePointStyle) templ.render.point.style = model->d.render.point.style;
    }

    uint16_t status = kConstructStatusNew;
    GObjRef obj = GObj_ConstructEx(&templ, classArg, parents, dataThread, nullptr, link, recordUndo, &status, 1);
    if (outStatus) *outStatus = status;
    // A reused object keeps its appearance.
    if (obj && !ConstructStatus_IsReuse(status)) CompleteAppearance(obj, templ, model, modelFlags, colorInherited);
    return obj;
}

GObjRef GObj_ConstructFromTemplate(const GObjPersistent_InternalStruct* templ, void* classArg,
                                   GObjListHandle parents, GObjListHandle dataThread,
                                   PrivateLabelData* labelData, uint16_t* outStatus, Bool findDuplicate) {
    return GObj_ConstructEx(templ, classArg, parents, dataThread, labelData, 1, 0, outStatus, findDuplicate);
}

GObjRef GObj_ConstructEx(const GObjPersistent_InternalStruct* templ, void* classArg, GObjListHandle parents,
                         GObjListHandle dataThread, PrivateLabelData* labelData, Bool link, Bool recordUndo,
                         uint16_t* outStatus, Bool findDuplicate) {
    uint16_t localStatus = 0;
    uint16_t* status = outStatus ? outStatus : &localStatus;
    *status = kConstructStatusNew;
    uint32_t relation = templ->relation;
    uint32_t kind = ResultKind(relation, templ->kind, parents);
    GObjInitProc init = GObj_KindRow(kind).initClassData;

    if (findDuplicate) {
        Bool reversed = 0;
        GObjRef found = GObj_FindDuplicate(Construct_Row(relation).duplicateCategory, parents, dataThread, relation,
                                           classArg, templ->hidden >= 2, &reversed);
        if (found) {
            ReleaseInputs(init, classArg, &parents, &dataThread, labelData);
            uint16_t reuse = reversed ? kConstructStatusReused | kConstructStatusReversed : kConstructStatusReused;
            if (templ->hidden == 0 && found->d.hidden != 0) {
                reuse |= kConstructStatusShownAgain;
                GObj_SetHiddenState(found, 0, 0);
            }
            *status = reuse;
            return recordUndo ? Undo_RecordNewObject(found, 0, reuse) : found;
        }
    }

    GObjRef obj = kind < kKindCount ? GObj_Allocate(kind, templ) : nullptr;
    if (!obj) {
        ReleaseInputs(init, classArg, &parents, &dataThread, labelData);
        return nullptr;
    }
    uint32_t parentCount = GObjList_Count(parents);
    if (!GObj_SetParents(obj, parents)) {
        // SetParents disposed the list.  Nothing else holds the record, whose
        // class data was never initialised: free it as it is.
        Mem_Free(obj);
        ReleaseInputs(init, classArg, nullptr, &dataThread, labelData);
        return nullptr;
    }
    obj->dataThread = dataThread;

    obj->d.genus = ResolveGenus(relation, templ->genus, obj->parents);
    if (relation != kConstraintFree && parentCount == 0) obj->d.relation = kConstraintFree;

    obj->r = TextRenderData{};
    if (GObj_KindRow(kind).textCategory != kTextCategoryNone) GObj_InitTextStyle(obj);
    if (labelData) obj->l = *labelData;

    if (init && !init(obj, classArg)) {
        GObj_Dispose(obj, 0, 1);
        return nullptr;
    }
    if (!labelData) Label_InitNewObject(obj, nullptr);
    if (link) GObj_Link(obj, kNotListed);
    Sketch* sketch = Sketch_GetCurrent();
    if (sketch && sketch->newGObjSource == kNewGObjConstructed) {
        const GObjKindRow& row = GObj_KindRow(kind);
        if (row.defaultOpacity) GObj_SetAlpha(obj, row.defaultOpacity(obj));
    }
    return recordUndo ? Undo_RecordNewObject(obj, link, kConstructStatusNew) : obj;
}

// ---- Equal objects -------------------------------------------------------------------------

Bool GObj_RegisterDuplicateTest(int32_t category, GObjDuplicateTestProc proc) {
    if (!HasTypeSpecificTest(category)) return 0;
    gDuplicateTests[category] = proc;
    return 1;
}

void GObj_ClearDuplicateTests() {
    for (GObjDuplicateTestProc& test : gDuplicateTests) test = nullptr;
}

GObjRef GObj_FindDuplicate(int32_t category, GObjListHandle parents, GObjListHandle dataThread, uint32_t relation,
                           void* classArg, Bool newIsHiddenIntermediate, Bool* outReversed) {
    Bool reversedLocal = 0;
    Bool* reversed = outReversed ? outReversed : &reversedLocal;
    *reversed = 0;
    if (category <= kDuplicateNever || category >= kDuplicateCategoryCount) return nullptr;
    if ((category == kDuplicateHiddenOnly || category == kDuplicateExpression) && !newIsHiddenIntermediate)
        return nullptr;
    // Pasted or read objects may come without parents: there are no
    // candidates then.
    if (!GObjList_GetItem(parents, 0)) return nullptr;
    GObjRef found = FindAmongChildren(category, parents, dataThread, relation, classArg, reversed);
    if (found) return found;
    *reversed = 0;
    return FindBeyondChildren(category, parents, dataThread, relation, classArg);
}

Bool GObj_HasSameDefinition(GObjRef a, GObjRef b) {
    if (!a || !b || a->d.relation != b->d.relation) return 0;
    if (Construct_Row(a->d.relation).transformType == kTransformTypeNone) return 0;
    uint32_t count = ParentCount(a);
    if (count != ParentCount(b)) return 0;
    for (uint32_t i = 1; i < count; ++i)
        if (Parent(a, i) != Parent(b, i)) return 0;
    return GObjList_Compare(a->dataThread, b->dataThread, 0, nullptr);
}

Bool GObj_IsIncident(GObjRef obj, GObjRef point) {
    for (int depth = 0; obj && point && depth < kChainWalkLimit; ++depth) {
        uint16_t through = Incidence(obj);
        uint16_t lies = Incidence(point);
        for (uint32_t i = 0; i < 4; ++i) {
            if ((through & (16u << i)) && Parent(obj, i) == point) return 1;
            if ((lies & (1u << i)) && Parent(point, i) == obj) return 1;
        }
        // Images under one transformation are incident when their pre-images are.
        if (!GObj_HasSameDefinition(obj, point)) return 0;
        obj = Parent(obj, 0);
        point = Parent(point, 0);
    }
    return 0;
}

Bool GObj_FindIntersectionPoint(GObjRef a, GObjRef b, GObjRef exclude, GObjRef* outPoint) {
    *outPoint = nullptr;
    if (!a || !b) return 0;
    GObjRef pairs[2][2] = {{b, a}, {a, b}};
    for (auto& pair : pairs) {
        GObjRef x = pair[0];
        GObjRef y = pair[1];
        uint16_t through = Incidence(y);
        for (uint32_t i = 0; i < 4; ++i) {
            if (!(through & (16u << i))) continue;
            GObjRef p = Parent(y, i);
            if (p && p != exclude && GObj_IsIncident(x, p)) {
                *outPoint = p;
                return 1;
            }
        }
        uint32_t count = GObjList_Count(y->children);
        for (uint32_t i = 0; i < count; ++i) {
            GObjRef child = GObjList_GetItem(y->children, i);
            if (!child || child == exclude || child->d.kind != kKindPoint) continue;
            if (GObj_IsIncident(y, child) && GObj_IsIncident(x, child)) {
                *outPoint = child;
                return 1;
            }
        }
    }
    return 0;
}

// ---- Placement of new text ------------------------------------------------------------------

const GObjPlacementRow GObjPlacementTable[kPlacementRowCount] = {
    {10, 5, 1, 60, 15},  // 0 text-like: kinds 0, 7, 11, 17
    {10, 5, 3, 50, 15},  // 1 buttons and pictures: kinds 10, 16
};

Bool GObj_PlaceNewText(INT_Point* out, uint32_t kind) {
    uint32_t category = GObj_KindRow(kind).placementCategory;
    const GObjPlacementRow& row = GObjPlacementTable[category < kPlacementRowCount ? category : 0];
    *out = INT_Point{row.startY, row.startX};
    if (category >= kPlacementRowCount) return 0;
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !OS_UpdateSketchRect(sketch)) return 0;
    const INT_Rect sketchRect = sketch->d.sketchRect;
    const Bool placed = PlaceText(sketch, UpToDateIndex(sketch, sketchRect), category, sketchRect, out);
#ifndef NDEBUG
    // The index answers as the walk over the list does.
    INT_Point walked{};
    assert(PlaceText(sketch, nullptr, category, sketchRect, &walked) == placed && walked.x == out->x &&
           walked.y == out->y);
#endif
    return placed;
}

Bool GObj_FindFreeSpot(INT_Point* pt, const GObjPlacementRow* row, const INT_Rect* sketchRect) {
    Sketch* sketch = Sketch_GetCurrent();
    GObjPlacementIndex* index = sketch ? UpToDateIndex(sketch, sketch->d.sketchRect) : nullptr;
    return FindFreeSpotIn(sketch, index, pt, row, sketchRect);
}

void GObj_NotePlacementChange(GObjRef obj) {
    // A worker's clone is no object of the sketch.
    if (!obj || obj->isMultithreadedClone || !GObj_IsLinked(obj)) return;
    Sketch* sketch = Sketch_GetCurrent();
    const GObjPlacementIndex* index = sketch ? sketch->placementIndex : nullptr;
    if (!index) return;
    if (obj != index->lastCovered && PlacementCategory(obj) == kPlacementNever) return;
    int steps = 0;
    for (GObjRef o = sketch->lastGObj; o && o != kNotListed && o != index->lastCovered && steps < kRecentObjects;
         o = o->prevGObj, ++steps)
        if (o == obj) return;  // not covered yet
    GObj_DropPlacementIndex(sketch);
}

void GObj_DropPlacementIndex(Sketch* sketch) {
    if (!sketch) return;
    FreeIndex(sketch->placementIndex);
    sketch->placementIndex = nullptr;
}

// ---- Appearance ---------------------------------------------------------------------------

void GObj_InitTextStyle(GObjRef obj) {
    const GObjKindRow& row = KindOf(obj);
    uint32_t category = row.textCategory;
    MFS_Style style{};
    SketchPrefStruct* prefs = Sketch_GetPrefs();
    if (prefs && category < static_cast<uint32_t>(kTextStyleCount)) style = prefs->text.textStyle[category];
    if (category == 1 || category == 2) {
        uint32_t colorCategory = row.colorCategory ? row.colorCategory(obj, category) : kColorCategoryNone;
        if (colorCategory != kColorCategoryNone) {
            // Style colours are the channels' high bytes plus 1 (0 is "unset").
            RGBColorStruct c = PrefColor(colorCategory);
            style.attr[7] = static_cast<int16_t>((c.red >> 8) + 1);
            style.attr[8] = static_cast<int16_t>((c.green >> 8) + 1);
            style.attr[9] = static_cast<int16_t>((c.blue >> 8) + 1);
        }
        // The text kinds keep their own copy at the start of the class data.
        if (row.instanceSize >= sizeof(GObjectStruct) + sizeof(MFS_Style))
            std::memcpy(GObj_ClassData<MFS_Style>(obj), &style, sizeof style);
    }
    obj->r.style = style;
}
