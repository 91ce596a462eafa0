#include "engine/core/depend.h"

#include <cstdint>

#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"

namespace {

// Relations whose objects trace another object while a driver moves along:
// loci and the custom transforms.  Their third parent is the driver.
constexpr uint32_t kRelationGeomLocus = 42;
constexpr uint32_t kRelationCustomTransformedPoint = 114;
constexpr uint32_t kRelationCustomTransformedPath = 115;

// Nested curves the chain recompute may leave unsampled.
constexpr uint32_t kNestedCurveRelations[] = {42, 86, 108, 113, 115, 121, 122};

Bool IsLinked(GObjRef obj) { return obj->nextGObj != kNotListed; }

// The object after obj in the sketch list; null at the end or when obj is
// not in the list.
GObjRef NextInSketch(GObjRef obj) { return IsLinked(obj) ? obj->nextGObj : nullptr; }

GObjRef ParentAt(GObjRef obj, int64_t position) { return GObjList_GetItem(obj->parents, position); }

Bool HasParentWithMark(GObjRef obj, uint32_t mark) {
    uint32_t count = 0;
    GObjRef* parents = GObjList_GetItemsAndCount(obj->parents, &count);
    for (uint32_t i = 0; i < count; ++i) {
        if (parents[i] != nullptr && parents[i]->affectUs == mark) return 1;
    }
    return 0;
}

Bool HasParent(GObjRef obj, GObjRef parent) { return GObjList_IndexOf(obj->parents, parent) >= 0; }

// ---- The depth-first engine ------------------------------------------------------
//
// One frame per object being descended: the object and how many of its
// links (counted from the end) are still to be visited.  The frames live in
// an inline block and move to the heap only for deep graphs.  When the heap
// refuses, the walk goes on by recursion from that object, which only costs
// machine stack.

struct WalkFrame {
    GObjRef obj;
    uint32_t remaining;  // links still to visit; the next one is remaining - 1
};

class WalkStack {
public:
    WalkStack() = default;
    WalkStack(const WalkStack&) = delete;
    WalkStack& operator=(const WalkStack&) = delete;
    ~WalkStack() {
        if (frames_ != inline_) Mem_Free(frames_);
    }

    bool Push(WalkFrame frame) {
        if (size_ == capacity_ && !Grow()) return false;
        frames_[size_++] = frame;
        return true;
    }
    WalkFrame* Top() { return size_ == 0 ? nullptr : &frames_[size_ - 1]; }
    void Pop() { --size_; }

private:
    bool Grow() {
        uint64_t capacity = uint64_t{capacity_} * 2;
        if (capacity > UINT32_MAX) return false;
        auto* frames = static_cast<WalkFrame*>(Mem_Allocate(capacity * sizeof(WalkFrame), 0));
        if (frames == nullptr) return false;
        for (uint32_t i = 0; i < size_; ++i) frames[i] = frames_[i];
        if (frames_ != inline_) Mem_Free(frames_);
        frames_ = frames;
        capacity_ = static_cast<uint32_t>(capacity);
        return true;
    }

    static constexpr uint32_t kInlineFrames = 64;
    WalkFrame inline_[kInlineFrames];
    WalkFrame* frames_ = inline_;
    uint32_t capacity_ = kInlineFrames;
    uint32_t size_ = 0;
};

template <bool kParents>
GObjListHandle Links(GObjRef obj) {
    return kParents ? obj->parents : obj->children;
}

// Visits the links of start from the last to the first, calling
// enter(from, to) on each and descending into `to` when it answers true.
// The link lists are read again at every step, since a visitor may change
// them (or move the arena).
template <bool kParents, typename Enter>
void Descend(GObjRef start, Enter& enter) {
    WalkStack stack;
    stack.Push({start, GObjList_Count(Links<kParents>(start))});
    while (WalkFrame* top = stack.Top()) {
        GObjListHandle links = Links<kParents>(top->obj);
        uint32_t count = GObjList_Count(links);
        if (top->remaining > count) top->remaining = count;
        if (top->remaining == 0) {
            stack.Pop();
            continue;
        }
        GObjRef from = top->obj;
        GObjRef to = GObjList_GetItem(links, --top->remaining);
        if (to == nullptr || !enter(from, to)) continue;
        if (!stack.Push({to, GObjList_Count(Links<kParents>(to))})) Descend<kParents>(to, enter);
    }
}

template <bool kParents>
void Walk(Bool includeSelf, GObjRef obj, DependVisitProc visitor, void* refcon) {
    if (obj == nullptr || visitor == nullptr) return;
    auto enter = [visitor, refcon](GObjRef, GObjRef to) { return visitor(to, refcon) != 0; };
    if (includeSelf) {
        if (visitor(obj, refcon)) Descend<kParents>(obj, enter);
        return;
    }
    // The first level goes in list order; a visitor may shorten the list.
    for (uint32_t i = 0; i < GObjList_Count(Links<kParents>(obj)); ++i) {
        GObjRef start = GObjList_GetItem(Links<kParents>(obj), i);
        if (start != nullptr && visitor(start, refcon)) Descend<kParents>(start, enter);
    }
}

// ---- Chains ------------------------------------------------------------------------

struct ChainBuilder {
    GObjRef head = nullptr;
    GObjRef tail = nullptr;

    void Append(GObjRef obj) {
        if (tail == nullptr) {
            head = obj;
        } else {
            tail->nextArg = obj;
        }
        tail = obj;
    }
    GObjRef Finish() {
        if (tail != nullptr) tail->nextArg = nullptr;
        return head;
    }
};

Bool IsNestedCurveRelation(uint32_t relation) {
    for (uint32_t r : kNestedCurveRelations) {
        if (r == relation) return 1;
    }
    return 0;
}

// A locus or custom transform the driver moves along and the dependent
// feeds: not a path from the driver to the dependent.
Bool IsTracingBack(GObjRef obj, GObjRef driver, GObjRef dependent) {
    uint32_t relation = obj->d.relation;
    if (relation != kRelationGeomLocus && relation != kRelationCustomTransformedPoint &&
        relation != kRelationCustomTransformedPath)
        return 0;
    return ParentAt(obj, 2) == driver && ParentAt(obj, 0) == dependent;
}

struct DriverWalk {
    GObjRef driver;
    GObjRef dependent;
    uint32_t mark;
};

Bool MarkDriverDescendant(GObjRef obj, void* refcon) {
    auto* walk = static_cast<DriverWalk*>(refcon);
    if (obj->affectUs == walk->mark) return 0;
    if (IsTracingBack(obj, walk->driver, walk->dependent)) return 0;
    obj->affectUs = walk->mark;
    return 1;
}

Bool RaiseMarkedAncestor(GObjRef obj, void* refcon) {
    uint32_t mark = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(refcon));
    if (obj->affectUs != mark) return 0;
    obj->affectUs = mark + 1;
    return 1;
}

// Does a later item, up to and including `last`, read the nested curve?
Bool LaterItemReads(GObjListHandle list, int64_t index, GObjRef last, GObjRef curve) {
    uint32_t count = GObjList_Count(list);
    for (int64_t j = index + 1; j < count; ++j) {
        GObjRef item = GObjList_GetItem(list, j);
        if (item == nullptr) continue;
        if (Construct_HasFlag(item->d.relation, kConstraintFlagReadsNestedCurve) && HasParent(item, curve)) return 1;
        if (item == last) break;
    }
    return 0;
}

Bool AnyParentExists(GObjRef obj) {
    uint32_t count = 0;
    GObjRef* parents = GObjList_GetItemsAndCount(obj->parents, &count);
    for (uint32_t i = 0; i < count; ++i) {
        if (parents[i] != nullptr && parents[i]->geomExists) return 1;
    }
    return 0;
}

// ---- Recorded descendants ------------------------------------------------------------

uint32_t RecordedFlags(GObjRef obj) { return obj->bap.record == nullptr ? 0 : obj->bap.flags; }
void SetRecordedFlags(GObjRef obj, uint32_t flags) {
    obj->bap.record = nullptr;
    obj->bap.flags = flags;
}

// Clears the flags of every object the marking may have reached, for the
// objects that the sketch-list scan cannot meet (given objects outside the
// list and their descendants).  Uses a generation mark, so it stays linear.
void ClearRecordedFlagsFrom(GObjRef chain) {
    uint32_t mark = Depend_NewMark();
    auto enter = [mark](GObjRef from, GObjRef to) {
        if (to->affectUs == mark || Construct_GetLinkRoleInMode(from, to, 0) == kRoleNone) return false;
        to->affectUs = mark;
        to->bap.record = nullptr;
        return true;
    };
    for (GObjRef obj = chain; obj != nullptr; obj = obj->nextArg) {
        obj->bap.record = nullptr;
        if (obj->affectUs == mark) continue;
        obj->affectUs = mark;
        Descend<false>(obj, enter);
    }
}

}  // namespace

// ---- Generation marks -----------------------------------------------------------

void Depend_ResetMarks(Sketch* sketch) {
    if (sketch == nullptr) return;
    for (GObjRef obj = sketch->firstGObj; obj != nullptr; obj = obj->nextGObj) obj->affectUs = 0;
    // The objects the history holds out of the list keep marks too, and a
    // walk (the relink of an undo) tests them: they start again as well.
    Undo_VisitHistoryObjects(sketch, [](GObjRef obj, void*) { obj->affectUs = 0; }, nullptr);
    sketch->maxAffectValue = 0;
}

uint32_t Depend_NewMarks(uint32_t count) {
    if (count == 0) count = 1;
    Sketch* sketch = Sketch_GetCurrent();
    if (sketch == nullptr) return 1;
    // Marks one above the counter are lent out briefly (GObj_MoveAfterParents),
    // so keep that value free as well.
    if (count > UINT32_MAX - 1 || sketch->maxAffectValue > UINT32_MAX - count - 1) Depend_ResetMarks(sketch);
    uint32_t first = sketch->maxAffectValue + 1;
    sketch->maxAffectValue += count;
    return first;
}

// ---- Walks ----------------------------------------------------------------------

void Depend_WalkParents(Bool includeSelf, GObjRef obj, DependVisitProc visitor, void* refcon) {
    Walk<true>(includeSelf, obj, visitor, refcon);
}

void Depend_WalkChildren(Bool includeSelf, GObjRef obj, DependVisitProc visitor, void* refcon) {
    Walk<false>(includeSelf, obj, visitor, refcon);
}

Bool Depend_MarkVisitor(GObjRef obj, void* mark) {
    uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mark));
    if (obj->affectUs == value) return 0;
    obj->affectUs = value;
    return 1;
}

// ---- Descendants and chains -----------------------------------------------------

int64_t Depend_CollectDescendants(GObjRef* chain, Bool single) {
    GObjRef first = *chain;
    if (first == nullptr) return 0;
    Sketch* sketch = Sketch_GetCurrent();
    uint32_t mark = Depend_NewMark();
    ChainBuilder result;
    GObjRef scan;
    int64_t count = 1;
    if (single || first->nextArg == nullptr) {
        first->affectUs = mark;
        result.Append(first);
        scan = NextInSketch(first);
    } else {
        for (GObjRef obj = first; obj != nullptr; obj = obj->nextArg) obj->affectUs = mark;
        scan = sketch != nullptr ? sketch->firstGObj : nullptr;
    }
    for (GObjRef obj = scan; obj != nullptr; obj = obj->nextGObj) {
        if (obj->affectUs != mark) {
            if (!HasParentWithMark(obj, mark)) continue;
            obj->affectUs = mark;
        }
        result.Append(obj);
        ++count;
    }
    *chain = result.Finish();
    return count;
}

GObjRef* Depend_DescendantsArray(GObjRef obj) {
    if (obj == nullptr) return nullptr;
    GObjRef chain = obj;
    int64_t count = Depend_CollectDescendants(&chain, 1);
    auto* array = static_cast<GObjRef*>(Mem_Allocate(static_cast<size_t>(count + 1) * sizeof(GObjRef), 0));
    if (array == nullptr) return nullptr;
    int64_t n = 0;
    for (GObjRef o = chain; o != nullptr && n < count; o = o->nextArg) array[n++] = o;
    array[n] = nullptr;
    return array;
}

void Depend_UpdateDescendants(GObjRef obj) {
    if (obj == nullptr) return;
    GObjRef chain = obj;
    Depend_CollectDescendants(&chain, 1);
    // A compute procedure may build chains of its own (a locus chains its
    // driver's descendants, all before it), so the next link is read first.
    for (GObjRef o = chain; o != nullptr;) {
        GObjRef next = o->nextArg;
        GObj_RecomputeAndRedraw(o);
        o = next;
    }
}

Bool Depend_BuildChain(GObjRef driver, GObjRef dependent, GObjRef excluded, Bool checkExcluded) {
    if (driver == nullptr || dependent == nullptr) return 0;
    uint32_t mark = Depend_NewMarks(2);
    DriverWalk walk{driver, dependent, mark};
    Depend_WalkChildren(1, driver, MarkDriverDescendant, &walk);
    if (checkExcluded && excluded != nullptr && excluded->affectUs == mark) return 0;
    if (dependent->affectUs != mark) return 0;
    Depend_WalkParents(1, dependent, RaiseMarkedAncestor, Depend_MarkRefcon(mark));
    driver->nextArg = nullptr;
    if (driver == dependent) return 1;
    GObjRef tail = driver;
    for (GObjRef obj = NextInSketch(driver); obj != nullptr; obj = obj->nextGObj) {
        if (obj->affectUs != mark + 1) continue;
        tail->nextArg = obj;
        tail = obj;
        if (obj == dependent) break;
    }
    tail->nextArg = nullptr;
    return tail == dependent;
}

void Depend_RecomputeChain(GObjListHandle list, GObjRef last, int64_t first) {
    for (int64_t i = first < 0 ? 0 : first; i < GObjList_Count(list); ++i) {
        GObjRef item = GObjList_GetItem(list, i);
        if (item == nullptr) continue;
        if (item != last && item->d.kind == kKindSampledCurve && IsNestedCurveRelation(item->d.relation) &&
            !LaterItemReads(list, i, last, item)) {
            item->geomExists = AnyParentExists(item);
        } else {
            GObj_Recompute(item, nullptr, 0);
        }
        if (item == last) break;
    }
}

// ---- Recorded descendants ---------------------------------------------------------

Bool Construct_MarkDescendants(GObjRef chain, GObjRecordedEntry** out) {
    *out = nullptr;
    int64_t flagged = 0;
    Bool leftOutside = 0;  // a given object outside the sketch list
    for (GObjRef obj = chain; obj != nullptr; obj = obj->nextArg) {
        uint32_t flags = RecordedFlags(obj);
        if (flags == 0) ++flagged;
        SetRecordedFlags(obj, flags | kRecordedGiven);
        if (!IsLinked(obj)) leftOutside = 1;
    }
    // A child that already carries the descendant flag has had its own
    // descendants flagged: stopping there keeps diamonds linear.
    auto enter = [&flagged](GObjRef from, GObjRef to) {
        uint32_t flags = RecordedFlags(to);
        if (flags & kRecordedDescendant) return false;
        if (Construct_GetLinkRoleInMode(from, to, 0) == kRoleNone) return false;
        if (flags == 0) ++flagged;
        SetRecordedFlags(to, flags | kRecordedDescendant);
        return true;
    };
    for (GObjRef obj = chain; obj != nullptr; obj = obj->nextArg) Descend<false>(obj, enter);

    auto* entries =
        static_cast<GObjRecordedEntry*>(Mem_Allocate(static_cast<size_t>(flagged + 1) * sizeof(GObjRecordedEntry), 0));
    Sketch* sketch = Sketch_GetCurrent();
    int64_t n = 0;
    for (GObjRef obj = sketch != nullptr ? sketch->firstGObj : nullptr; obj != nullptr; obj = obj->nextGObj) {
        uint32_t flags = RecordedFlags(obj);
        if (flags == 0) continue;
        obj->bap.record = nullptr;
        if (entries != nullptr && n < flagged) entries[n++] = {obj, static_cast<uint16_t>(flags)};
    }
    if (leftOutside || n < flagged) ClearRecordedFlagsFrom(chain);
    if (entries == nullptr) return 0;
    entries[n] = {nullptr, 0};
    *out = entries;
    return 1;
}
