/*
 * Gathers object constructions into one undoable step and restyles paths that new objects coincide
 * with. Constructions collect in a list of object and status pairs; committing drops repeats,
 * picks an undo name and feeds the pairs to the same routine that serves creator callbacks. That
 * routine obtains all objects first, then selects, redraws and sorts them into chains of new,
 * shown-again and hidden-parent objects, from which it writes the undo record. The affectUs marks
 * and nextArg links are shared scratch fields on the objects, so both must stay untouched while a
 * pass uses them, and the chain of new objects must last until the duplicate pass has walked it.
 */
#include "engine/core/construct.h"

#include <cstdint>
#include <initializer_list>

#include "engine/base/mem.h"
#include "engine/core/depend.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/mfs/label.h"

namespace {

// Relations the duplicate rule of arcs follows to the circle's centre.
constexpr uint32_t kRelationCircleFromTwoPoints = 3;
constexpr uint32_t kRelationCircleByRadius = 4;
constexpr uint32_t kRelationArcOnCircle = 91;
constexpr uint32_t kRelationArcAroundPoint = 92;

// The undo action of a step that made objects, and of one that only showed
// reused objects again.
constexpr uint32_t kUndoActionConstruct = 1;
constexpr uint32_t kUndoActionShow = 8;

// The hidden state of a first parent hidden by its step.
constexpr uint32_t kHiddenByStep = 4;
// Widening an existing object's line stops below this width.
constexpr int32_t kWidenLimit = 4;
constexpr int32_t kStrokeDashed = 2;
constexpr int32_t kStrokeThin = 1;

// The duplicate-rule table, one row per rule (relation field 18).
struct DuplicateRule {
    uint32_t genera[2];   // candidates must be of one of these (0 ends)
    uint32_t parentMask;  // bit p: the candidate passes through parent p
    Bool sameCentre;      // extra test: the same circle centre
};
// Mask 0x3 tests parents 0 and 1, and 0x7 tests all three. The last row tests only parent 1 (0x2),
// because parent 0 there is the circle or the centre, which the sameCentre test covers.
constexpr DuplicateRule kDuplicateRules[] = {
    {{kGenusStraight, 0}, 0x3, 0},            // 0 Segment
    {{kGenusLine, kGenusAxis}, 0x3, 0},       // 1 Ray
    {{kGenusCircle, kGenusArc}, 0x7, 0},      // 2 Arc3Points
    {{kGenusCircle, kGenusArc}, 0x2, 1},      // 3 ArcOnCircle, ArcAroundPoint
};
constexpr uint32_t kDuplicateRuleCount = sizeof(kDuplicateRules) / sizeof(kDuplicateRules[0]);
// The duplicate pass skips a relation whose rule index reaches the table size, so the "none" value
// must equal that size; a new row has to move both together.
static_assert(kDuplicateRuleCount == kDuplicateRuleNone, "rows from 4 on are empty");

Bool IsNewStatus(uint16_t status) { return !ConstructStatus_IsReuse(status); }

GObjRef ParentAt(GObjRef obj, int64_t position) { return GObjList_GetItem(obj->parents, position); }

// The links live in the objects themselves, so an object can belong to just one chain at a time
// and the chain owns nothing.
struct Chain {
    GObjRef head = nullptr;
    GObjRef tail = nullptr;
    uint32_t count = 0;

    void Append(GObjRef obj) {
        // A link left from earlier use would otherwise run the chain on into unrelated objects.
        obj->nextArg = nullptr;
        if (tail == nullptr) {
            head = obj;
        } else {
            tail->nextArg = obj;
        }
        tail = obj;
        ++count;
    }
};

// Undoes one construction by its status.
void RollBackObject(GObjRef obj, uint16_t status) {
    if (obj == nullptr) return;
    if (IsNewStatus(status)) {
        // The area is invalidated while the object still exists to tell where it was drawn.
        Sketch_InvalObject(obj);
        GObj_Dispose(obj, 1, 1);
    } else if (ConstructStatus_WasShownAgain(status)) {
        // A reuse that was already visible matches neither branch and stays as it is.
        GObj_ChangeHiddenState(obj, 1, 0);
    }
}

// The status travels as a pointer value so that it fits an object list. Odd items of a creation
// list are therefore numbers and must never be dereferenced.
GObjRef StatusWord(uint16_t status) { return reinterpret_cast<GObjRef>(static_cast<uintptr_t>(status)); }
uint16_t WordStatus(GObjRef word) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(word)); }

// refcon is the address of the list handle, not the handle itself.
GObjRef CreatedPairCreator(int32_t index, void* refcon, uint16_t* status) {
    return Construct_GetCreatedPair(index, *static_cast<GObjListHandle*>(refcon), status);
}

struct StepEntry {
    GObjRef obj;
    uint16_t status;
    Bool repeated;  // the object of an earlier entry again
};

void DestroyEntries(StepEntry* entries, int32_t count, ConstructDestroyerProc destroyer, void* refcon) {
    // Going backwards removes later objects, which may be built on earlier ones, first. A repeated
    // entry is passed over because the object's first entry stands for it.
    for (int32_t i = count - 1; i >= 0; --i) {
        if (entries[i].repeated) continue;
        if (destroyer != nullptr) destroyer(i, refcon, entries[i].obj, entries[i].status);
    }
}

// Sketch_ConstructObjects; *destroyed tells whether the constructions were
// handed to the destroyer.
GObjRef ConstructObjects(Bool selectResults, Bool hideFirstParents, int32_t n, ConstructCreatorProc creator,
                         ConstructDestroyerProc destroyer, void* refcon, int32_t undoName, Bool* destroyed) {
    *destroyed = 0;
    Sketch* sketch = Sketch_GetCurrent();
    if (n <= 0 || creator == nullptr || sketch == nullptr) return nullptr;
    auto* entries = static_cast<StepEntry*>(Mem_Allocate(static_cast<size_t>(n) * sizeof(StepEntry), 0));
    // No creator has run yet, so *destroyed stays 0 and the caller still owns whatever it had
    // built before the call.
    if (entries == nullptr) return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        // A creator that leaves the status alone is taken to have made a new object, which a
        // rollback would dispose.
        uint16_t status = kConstructStatusNew;
        GObjRef obj = creator(i, refcon, &status);
        if (obj == nullptr) {
            // Only entries 0 to i - 1 are filled: a failure at i = 2 hands back 1, then 0. A
            // failure at 0 has nothing to hand back and leaves *destroyed at 0.
            if (i > 0) {
                DestroyEntries(entries, i, destroyer, refcon);
                *destroyed = 1;
            }
            Mem_Free(entries);
            return nullptr;
        }
        entries[i] = {obj, status, 0};
        // Recomputing at once gives later creators, and the geomExists test below, up-to-date
        // geometry.
        if (IsNewStatus(status)) GObj_Recompute(obj, nullptr, 1);
    }

    // An object handed in twice is chained (and destroyed) once.
    uint32_t mark = Depend_NewMark();
    for (int32_t i = 0; i < n; ++i) {
        GObjRef obj = entries[i].obj;
        // The mark must be read before it is set: the first entry of an object sees an old value,
        // a second one sees this mark. Afterwards the mark also means "belongs to this step" for
        // the parent test below.
        entries[i].repeated = obj->affectUs == mark;
        obj->affectUs = mark;
    }

    // Waiting until every creator has succeeded keeps the user's selection when one of them fails.
    if (selectResults) Sel_DeselectAll();
    Chain created;
    Chain shown;
    Chain hidden;
    for (int32_t i = 0; i < n; ++i) {
        const StepEntry& entry = entries[i];
        if (entry.repeated) continue;
        GObjRef obj = entry.obj;
        if (obj->geomExists && obj->d.hidden == 0) {
            if (selectResults && GObj_KindRow(obj->d.kind).drawSelected != nullptr) Sel_SelectObject(obj);
            GObj_UnionBounds(&sketch->dirtyRect, obj);
        }
        // An unchanged reuse joins no chain, so undo leaves it alone, though it can still be
        // selected and have its first parent hidden.
        if (IsNewStatus(entry.status)) {
            created.Append(obj);
        } else if (ConstructStatus_WasShownAgain(entry.status)) {
            shown.Append(obj);
        }
        if (hideFirstParents) {
            GObjRef parent = ParentAt(obj, 0);
            // A parent shared by several objects is already hidden the second time, so it is not
            // chained twice, which would corrupt its nextArg link.
            if (parent != nullptr && parent->d.hidden == 0) {
                GObj_ChangeHiddenState(parent, kHiddenByStep, 0);
                // A parent made in this step is already in one of the
                // chains; undoing the step takes it away whatever its state.
                if (parent->affectUs != mark) hidden.Append(parent);
            }
        }
    }

    GObjRef last = entries[n - 1].obj;
    // Leaving here also skips the duplicate pass, so such a step restyles nothing.
    if (undoName == kConstructNoUndo || (created.count == 0 && shown.count == 0)) {
        Mem_Free(entries);
        return last;
    }

    // A single new object makes the whole step a construction, even if the others were only shown
    // again.
    UndoDescriptor descriptor{created.count != 0 ? kUndoActionConstruct : kUndoActionShow,
                              static_cast<uint16_t>(undoName), 0, nullptr};
    // The two arrays run in parallel: kinds[i] describes the chain items[i].
    const Chain* items[] = {&created, &shown, &hidden};
    const uint32_t kinds[] = {kUndoItemConstruct, kUndoItemShow, kUndoItemHide};
    uint32_t itemCount = 0;
    size_t payload = 0;
    Bool fits = 1;
    for (const Chain* chain : items) {
        // Empty chains get no item, and the writing loop below must skip the same ones. Two new
        // objects and one hidden parent make two items and a payload of three references.
        if (chain->count == 0) continue;
        ++itemCount;
        payload += size_t{chain->count} * sizeof(GObjRef);
        if (chain->count > kUndoItemMaxObjects) fits = 0;
    }
    uint8_t* cursor = nullptr;
    // A chain too long for one item is treated like a record that could not be begun: the whole
    // step is taken back.
    UndoRecord* record = fits ? Undo_BeginRecord(&descriptor, itemCount, payload, &cursor) : nullptr;
    if (record == nullptr) {
        // The results are about to be disposed, so they must leave the selection first.
        if (selectResults) Sel_DeselectAll();
        // The parents hidden for the step come back: nothing of it remains.
        for (GObjRef parent = hidden.head; parent != nullptr;) {
            // The link is read before the state change, so the walk does not depend on the parent
            // afterwards.
            GObjRef next = parent->nextArg;
            GObj_ChangeHiddenState(parent, 0, 0);
            parent = next;
        }
        DestroyEntries(entries, n, destroyer, refcon);
        *destroyed = 1;
        Mem_Free(entries);
        return nullptr;
    }
    for (int i = 0; i < 3; ++i) {
        if (items[i]->count != 0) Undo_AddObjectItem(&cursor, items[i]->count, items[i]->head, kinds[i]);
    }
    Undo_CommitRecord(record, 0);
    // This runs only after the record is committed, so a step that fails leaves the line styles of
    // older objects alone.
    if (created.count != 0) GObj_MarkDuplicates(created.head);
    Mem_Free(entries);
    return last;
}

// The centre of the circle under an arc or circle: an arc on a circle goes
// to its circle, and a circle or an arc around a point gives its first
// parent.
GObjRef CircleCentre(GObjRef obj) {
    if (obj->d.relation == kRelationArcOnCircle) {
        obj = ParentAt(obj, 0);
        if (obj == nullptr) return nullptr;
    }
    // The relation is read again because obj may now be the circle: an arc with relation 91 on a
    // circle with relation 3 yields that circle's first parent.
    uint32_t relation = obj->d.relation;
    if (relation == kRelationCircleFromTwoPoints || relation == kRelationCircleByRadius ||
        relation == kRelationArcAroundPoint)
        return ParentAt(obj, 0);
    return nullptr;
}

Bool SameCircleCentre(GObjRef a, GObjRef b) {
    GObjRef centre = CircleCentre(a);
    // Without the null test, two objects that both lack a centre would compare equal. The match is
    // on the same point object, not on equal coordinates.
    return centre != nullptr && centre == CircleCentre(b) && centre->geomExists;
}

Bool IsOfRuleGenus(const DuplicateRule& rule, uint32_t genus) {
    for (uint32_t g : rule.genera) {
        if (g != 0 && Genus_IsA(genus, g)) return 1;
    }
    return 0;
}

}  // namespace

// ---- Creation lists ----------------------------------------------------------------

GObjListHandle Construct_NewCreatedList() { return 0; }

Bool Construct_AddCreated(GObjListHandle* list, GObjRef* obj, uint16_t status) {
    GObjRef made = *obj;
    if (made == nullptr) return 0;
    if (ConstructStatus_IsReuse(status) && !ConstructStatus_WasShownAgain(status)) return 1;
    // If the object is appended but its status is not, the list would hold an odd count and
    // pairing would break; restoring this count removes the half pair.
    uint32_t before = GObjList_Count(*list);
    if (!GObjList_Append(list, made) || !GObjList_Append(list, StatusWord(status))) {
        GObjList_SetCount(*list, before);
        if (before == 0) GObjList_Dispose(list);
        RollBackObject(made, status);
        *obj = nullptr;
        return 0;
    }
    Sketch* sketch = Sketch_GetCurrent();
    GObj_Recompute(made, sketch != nullptr ? &sketch->dirtyRect : nullptr, 1);
    Label_AutoLabelNewPoint(made);
    return 1;
}

void Construct_TruncateCreated(GObjListHandle* list, uint32_t itemCount) {
    itemCount &= ~1u;
    // Only shrinking is allowed, so an itemCount beyond the end leaves the list as it is.
    if (GObjList_Count(*list) > itemCount) GObjList_SetCount(*list, itemCount);
    if (GObjList_Count(*list) == 0) GObjList_Dispose(list);
}

void Construct_RollBackCreated(GObjListHandle* list, uint32_t keepCount) {
    uint32_t count = GObjList_Count(*list);
    // With 8 items and keepCount 4, the objects at 6 and then 4 are rolled back. The list shrinks
    // after each pair, so it does not go on naming a disposed object.
    while (count >= 2 && count > keepCount) {
        GObjRef obj = GObjList_GetItem(*list, count - 2);
        uint16_t status = WordStatus(GObjList_GetItem(*list, count - 1));
        RollBackObject(obj, status);
        count -= 2;
        GObjList_SetCount(*list, count);
    }
    if (count == 0) GObjList_Dispose(list);
}

Bool Construct_CommitCreated(GObjListHandle* list) {
    uint32_t count = GObjList_Count(*list) & ~1u;
    if (count == 0) {
        GObjList_Dispose(list);
        return 1;
    }
    if (count >= 4) {
        // Keep the first pair of every object.
        uint32_t mark = Depend_NewMark();
        // Compacting in place works because kept never passes i. Objects A, B, A become A, B with
        // kept ending at 4. The first status is kept since it tells how the object entered the
        // step, which is what undo has to reverse.
        GObjRef* items = GObjList_Items(*list);
        uint32_t kept = 0;
        for (uint32_t i = 0; i < count; i += 2) {
            GObjRef obj = items[i];
            if (obj->affectUs == mark) continue;
            obj->affectUs = mark;
            items[kept] = obj;
            items[kept + 1] = items[i + 1];
            kept += 2;
        }
        count = kept;
    }
    GObjList_SetCount(*list, count);
    int32_t pairs = static_cast<int32_t>(count / 2);
    uint32_t genus = 0;
    for (int32_t i = 0; i < pairs; ++i) genus = Genus_CommonSuper(GObjList_GetItem(*list, 2 * i)->d.genus, genus);
    // Without this fallback a genus of 0 would give the name index -2.
    if (genus == 0) genus = kGenusObject;
    // Each genus has two consecutive names, singular then plural: genus 5 gives 8 for one object
    // and 9 for several.
    int32_t name = static_cast<int32_t>(2 * genus - 2) + (pairs >= 2 ? 1 : 0);
    Bool destroyed = 0;
    GObjRef last = ConstructObjects(0, 0, pairs, CreatedPairCreator, Sketch_DefaultUnconstruct, list, name, &destroyed);
    // Null has two meanings here. If the destroyer already ran, a second rollback would dispose
    // the objects twice; if the routine stopped before that, they are still intact and must be
    // rolled back here.
    if (last == nullptr && !destroyed) Construct_RollBackCreated(list, 0);
    GObjList_Dispose(list);
    return last != nullptr;
}

GObjRef Construct_GetCreatedPair(int32_t index, GObjListHandle list, uint16_t* status) {
    // The index is widened before doubling so that it cannot overflow, and the status item must
    // exist too: with 4 items, index 1 needs item 3 and passes, index 2 needs item 5 and fails.
    if (index < 0 || static_cast<int64_t>(index) * 2 + 1 >= GObjList_Count(list)) {
        if (status != nullptr) *status = 0;
        return nullptr;
    }
    if (status != nullptr) *status = WordStatus(GObjList_GetItem(list, int64_t{index} * 2 + 1));
    return GObjList_GetItem(list, int64_t{index} * 2);
}

// ---- Constructing several objects as one step ---------------------------------------

GObjRef Sketch_ConstructObjects(Bool selectResults, Bool hideFirstParents, int32_t n, ConstructCreatorProc creator,
                                ConstructDestroyerProc destroyer, void* refcon, int32_t undoName) {
    Bool destroyed = 0;
    return ConstructObjects(selectResults, hideFirstParents, n, creator, destroyer, refcon, undoName, &destroyed);
}

void Sketch_DefaultUnconstruct(int32_t, void*, GObjRef obj, uint16_t status) { RollBackObject(obj, status); }

// ---- Coinciding new objects ---------------------------------------------------------------

namespace {

// The parents and then the children of the latest pivot that were not
// marked when gathered: marks are only added while the new objects are
// looked at, so the others could never count.  New objects that share a
// pivot (segments from one point) then look at its unmarked neighbours
// only, instead of every child the pivot has.  Without memory pivot stays
// null and the lists are read as they stand.
struct PivotNeighbours {
    GObjRef pivot = nullptr;
    GObjRef* items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;

    ~PivotNeighbours() { Mem_Free(items); }

    void Gather(GObjRef from, uint32_t mark) {
        // Cleared first and set last, so a return in between leaves no pivot and the caller reads
        // the lists directly.
        pivot = nullptr;
        count = 0;
        const uint64_t total = uint64_t{GObjList_Count(from->parents)} + GObjList_Count(from->children);
        if (total > capacity) {
            if (total > UINT32_MAX / sizeof(GObjRef)) return;
            auto* grown = static_cast<GObjRef*>(Mem_Allocate(static_cast<size_t>(total) * sizeof(GObjRef), kMemNoReserve));
            if (grown == nullptr) return;
            // The old buffer goes only once the new one exists, so items and capacity always
            // agree. Nothing is copied because the contents are refilled below.
            Mem_Free(items);
            items = grown;
            capacity = static_cast<uint32_t>(total);
        }
        for (GObjListHandle list : {from->parents, from->children}) {
            uint32_t n = 0;
            GObjRef* objects = GObjList_GetItemsAndCount(list, &n);
            for (uint32_t i = 0; i < n; ++i)
                if (objects[i] == nullptr || objects[i]->affectUs != mark) items[count++] = objects[i];
        }
        pivot = from;
    }
};

}  // namespace

void GObj_MarkDuplicates(GObjRef chain) {
    uint32_t mark = Depend_NewMark();
    PivotNeighbours neighbours;
    // The whole chain is marked before any object is looked at, so new objects never count as
    // older ones for each other.
    for (GObjRef obj = chain; obj != nullptr; obj = obj->nextArg) obj->affectUs = mark;
    for (GObjRef made = chain; made != nullptr; made = made->nextArg) {
        uint32_t ruleIndex = Construct_Row(made->d.relation).duplicateRule;
        if (ruleIndex >= kDuplicateRuleCount) continue;
        if (!made->geomExists || made->d.hidden != 0) continue;
        const DuplicateRule& rule = kDuplicateRules[ruleIndex];
        // The pivot is a parent the candidate must pass through, so only its neighbours need
        // looking at: parent 0 for masks 0x3 and 0x7, parent 1 for 0x2.
        GObjRef pivot = ParentAt(made, (rule.parentMask & 1) ? 0 : 1);
        if (pivot == nullptr) continue;
        pivot->affectUs = mark;
        Bool widen = 0;
        auto consider = [&](GObjRef candidate) {
            if (candidate == nullptr || candidate->d.hidden != 0 || !candidate->geomExists ||
                candidate->affectUs == mark)
                return;
            if (Genus_Row(candidate->d.genus).pathClass == kPathClassNone) return;
            if (!IsOfRuleGenus(rule, candidate->d.genus)) return;
            // Many circles pass through parent 1; only one with the same centre as well is the
            // same circle.
            if (rule.sameCentre && !SameCircleCentre(made, candidate)) return;
            candidate->affectUs = mark;
            // Two common points settle a straight path and three settle a circle, so passing these
            // tests means the candidate coincides with the new object.
            for (uint32_t p = 0; p < 3; ++p) {
                if (!(rule.parentMask & (1u << p))) continue;
                GObjRef parent = ParentAt(made, p);
                if (parent == nullptr || !GObj_IsIncident(candidate, parent)) return;
            }
            if (candidate->d.kind == kKindAxis) {
                // The axis keeps its own style and the new object is made to stand out instead. A
                // flag, not a count, so several axes still widen it once.
                widen = 1;
            } else if (candidate->d.render.line.stroke == kStrokeDashed) {
                candidate->d.render.line.stroke = kStrokeThin;
                Sketch_InvalObject(candidate);
            }
        };
        // Consecutive new objects with the same pivot use the list gathered for the first of them.
        if (pivot != neighbours.pivot) neighbours.Gather(pivot, mark);
        if (neighbours.pivot == pivot) {
            for (uint32_t i = 0; i < neighbours.count; ++i) consider(neighbours.items[i]);
        } else {
            for (uint32_t i = 0; i < GObjList_Count(pivot->parents); ++i) consider(GObjList_GetItem(pivot->parents, i));
            for (uint32_t i = 0; i < GObjList_Count(pivot->children); ++i) consider(GObjList_GetItem(pivot->children, i));
        }
        // Width 1 becomes 2 and 2 becomes 3, while 3 stays because 3 + 1 is not below the limit.
        if (widen && made->d.render.line.width + 1 < kWidenLimit) {
            ++made->d.render.line.width;
            Sketch_InvalObject(made);
        }
    }
}
