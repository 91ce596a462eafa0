// Toolplay: the match table's chain, the givens one after another, the
// tentative objects that follow the pointer, clicks and the collection of
// a path's defining points, rolling back, and the one undo step at the end.
//
// The chain runs through the slots' next fields in the order givens are
// asked for and steps built.  The extra slots of a path given (its defining
// points and the edges of a polygon) are linked just before the given's
// slot, so that rolling back from the last collected point reaches the
// edges, the tentative path and the steps after it, and never the points
// already collected:
//
//   ... -> point 1 -> point 2 -> edge -> edge -> [path given] -> step -> ... -> next given
//                      ^ last collected              ^ rolled back from here on

#include "engine/interact/toolplay.h"

#include <cmath>
#include <cstring>

#include "engine/base/constants.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/genus.h"
#include "engine/base/geom.h"
#include "engine/base/intgeom.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/base/mem.h"
#include "engine/base/err.h"
#include "engine/core/pick.h"
#include "engine/base/rand.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/base/strres.h"
#include "engine/core/undo.h"
#include "engine/base/ustr.h"
#include "engine/interact/interact.h"
#include "engine/interact/script.h"
#include "engine/interact/tool.h"
#include "engine/interact/track.h"
#include "engine/mfs/label.h"
#include "engine/objects/coordsys.h"
#include "engine/objects/isect.h"
#include "engine/objects/path.h"
#include "engine/objects/point.h"
#include "platform/os.h"

namespace {

// ---- Constants -----------------------------------------------------------------------------

constexpr uint32_t kStatusList = 14;
// The codes serve as string numbers in list kStatusList when the text is produced, so a code and
// its string have to change together.
constexpr uint32_t kCodeMatch = 0;        // "^B. Match ^A…"
constexpr uint32_t kCodeConstruct = 1;    // "Construct ^A…"
constexpr uint32_t kCodeFromPoint = 2;
constexpr uint32_t kCodeFromCrossing = 3;
constexpr uint32_t kCodeFromPathPoint = 4;
constexpr uint32_t kCodeToObject = 5;
constexpr uint32_t kCodeToCrossing = 6;
constexpr uint32_t kCodeToPathPoint = 7;
constexpr uint32_t kCodeAtPoint = 8;
constexpr uint32_t kCodeOfCrossing = 9;
constexpr uint32_t kCodeOnPath = 10;
// Stands for no message: the producer returns before it looks up a string for it.
constexpr uint32_t kCodeEmpty = 12;

constexpr int32_t kHintConstruct = 8;
constexpr int32_t kTrackStep = 5;        // pixels before a still candidate is looked at again
constexpr int32_t kGridSnap = 12;        // pixels within which a point snaps to the shown grid
constexpr uint32_t kSlotGrowth = 8;
// Longest given label copied from a tool, in UTF-16 units without the final zero; the rest of a
// longer label is cut off.
constexpr size_t kGivenLabelUnits = 80;
constexpr size_t kStatusUnits = 512;     // the producer's buffer: 1024 bytes

// An extra slot whose point the given keeps (a defining point clicked).
constexpr uint16_t kSlotCollected = 8;

constexpr uint8_t kRenderHighlight = 1;

// Undo names of string list 7, the genus nouns of list 0.
constexpr uint32_t kUndoConstruct = 1;
constexpr uint32_t kUndoShow = 8;
constexpr uint16_t kPluralSegments = 27;

// The path kinds: defining points and the relation that builds the path.
struct PathKindRow {
    // Clicks needed to complete the path. For the polygon it is the least number of vertices,
    // since CollectPoint keeps the countdown from completing it.
    int32_t points;
    uint32_t relation;
};
// Indexed by the subType of a genus row, so the order of the rows must stay that of the subtypes,
// from segment at 0 to kGenusSubTypePolygon.
constexpr PathKindRow kPathKinds[] = {
    {2, kConstraintSegment},               // 0 segment
    {2, kConstraintRay},                   // 1 ray
    {2, kConstraintLine},                  // 2 line
    {2, kConstraintCircleFromTwoPoints},   // 3 circle: centre, point on it
    {3, kConstraintPolygonFromPoints},     // 4 polygon: at least three
};

// The state of the one toolplay that can run at a time. Both Begin functions end a running
// toolplay before they overwrite it.
ToolplayState gTP{};
// Its address is how ResetStatus recognizes that the message on show is toolplay's own.
StatusSource gStatusSource = {&Toolplay_ProduceStatus, 0};
// The objects whose highlight toolplay switched on itself, at most the two parents of a crossing.
// They are not owned, so DisposeCreated has to clear an entry when its object goes.
GObjRef gHighlighted[2] = {nullptr, nullptr};

Sketch* Current() { return Sketch_GetCurrent(); }

// Union genera are ruled out first, so a given that accepts several genera, points among them, is
// not handled as a point given.
Bool IsPointGenus(uint32_t genus) { return genus < kGenusFirstUnion && Genus_IsA(genus, kGenusPoint); }

// Null means a genus that cannot be built from clicked points. PrepareNextGiven then asks for an
// existing object to be picked whole.
const PathKindRow* PathKindOf(uint32_t genus) {
    const uint32_t subType = Genus_Row(genus).subType;
    return subType <= kGenusSubTypePolygon ? &kPathKinds[subType] : nullptr;
}

Bool IsPolygonGiven() { return gTP.givenGenus == kGenusPolygon; }

Bool IsPolygonTool(uint32_t tool) {
    return tool == kToolPolygonEdges || tool == kToolPolygonBoth || tool == kToolPolygon;
}

ToolplaySlot& Slot(int32_t i) { return gTP.play.slots[i]; }

// The slot table has three ranges: givens, steps, then extra slots from numSObjs on. With 2 givens
// and numSObjs 5, slots 0 and 1 are givens, 2 to 4 are steps, and 5 onward are extra.
Bool IsStepSlot(int32_t i) { return i >= gTP.play.numGivens && i < gTP.play.numSObjs; }

Bool IsGivenSlot(int32_t i) { return i >= 0 && i < gTP.play.numGivens; }

// A free slot and the last slot of the chain both give -1, so a walk ends at either. Code that
// needs to tell them apart must read the next field itself.
int32_t Next(int32_t i) {
    const uint16_t next = Slot(i).next;
    return next == kSlotEndOfChain || next == kSlotFree ? -1 : next;
}

void SetNext(int32_t i, int32_t next) {
    Slot(i).next = next < 0 ? uint16_t{kSlotEndOfChain} : static_cast<uint16_t>(next);
}

// The slot linked before `slot` (-1 when it heads the chain).
int32_t Predecessor(int32_t slot) {
    // The links run forward only, so the chain is searched from its head. A slot that is not
    // linked gives -1 too, just like the head.
    for (int32_t i = gTP.chainHead; i >= 0; i = Next(i)) {
        if (Next(i) == slot) return i;
    }
    return -1;
}

void Invalidate(GObjRef obj) {
    if (obj) Sketch_InvalObject(obj);
}

void SetHighlight(GObjRef obj, Bool on) {
    if (!obj) return;
    if (on) {
        obj->renderState = static_cast<uint8_t>(obj->renderState | kRenderHighlight);
    } else {
        obj->renderState = static_cast<uint8_t>(obj->renderState & ~kRenderHighlight);
    }
    Invalidate(obj);
}

// The candidates are highlighted; a highlight that another feature set
// before is neither taken over nor cleared.
void SetCandidateHighlight(GObjRef a, GObjRef b) {
    GObjRef wanted[2] = {a, b};
    // Highlights no longer wanted are released first. That leaves room for the new ones, and an
    // object that stays a candidate keeps its highlight without being redrawn.
    for (GObjRef& held : gHighlighted) {
        if (held && held != a && held != b) SetHighlight(held, 0);
        if (held != a && held != b) held = nullptr;
    }
    for (GObjRef obj : wanted) {
        if (!obj || obj == gHighlighted[0] || obj == gHighlighted[1]) continue;
        if (obj->renderState & kRenderHighlight) continue;
        SetHighlight(obj, 1);
        (gHighlighted[0] ? gHighlighted[1] : gHighlighted[0]) = obj;
    }
}

void RemoveHighlight() { SetCandidateHighlight(nullptr, nullptr); }

// Records the label pool and the random seed as the point RollBack returns to. A preview can then
// be rebuilt on many pointer moves without using up labels or drifting through random values.
void TakeSnapshots() {
    Label_CopySequencePool(gTP.labelSnapshot, Current()->labelPool);
    gTP.seedSnapshot = Rand_GetSeed();
}

void RestoreSnapshots() {
    Label_CopySequencePool(Current()->labelPool, gTP.labelSnapshot);
    Rand_SetSeed(gTP.seedSnapshot);
}

// ---- The status source --------------------------------------------------------------------

void ResetStatus() {
    // Returning early keeps the change counter still when there was no message to take away.
    if (gTP.status.code == kCodeEmpty) return;
    gTP.status = ToolplayStatusSource{0, kCodeEmpty, nullptr, gTP.status.changes + 1};
    // A message that some other source has put up in the meantime stays.
    if (Status_GetMessageSource() == &gStatusSource) Status_ClearMessage(0);
}

void SetStatus(uint32_t genus, uint32_t code, GObjRef obj) {
    if (code == kCodeEmpty) {
        ResetStatus();
        return;
    }
    // A built-in tool has no tool sketch whose given could be named, so it uses the plain
    // construct text.
    if (code == kCodeMatch && gTP.tool != kToolCustom) code = kCodeConstruct;
    if (genus != gTP.status.genus || code != gTP.status.code || obj != gTP.status.object) {
        gTP.status = ToolplayStatusSource{genus, code, obj, gTP.status.changes + 1};
    }
    // The counter goes along with the source because the source's address stays the same; a
    // changed text is told from the old one by its number.
    Status_SetMessageSource(&gStatusSource, static_cast<uintptr_t>(gTP.status.changes));
}

// ---- Objects -------------------------------------------------------------------------------

GObjRef NewTentativePoint(RealPoint at, Bool exists) {
    // Makes the free point that follows the pointer. With exists 0 it has no place yet, and the
    // next tracked position gives it one through MoveTentative. Null means there was no memory.
    uint16_t status = 0;
    GObjRef point = GObj_Construct(kConstraintFree, nullptr, 0, 0, 1, 0, &status);
    if (!point) return nullptr;
    Point_SetLocation(point, exists, nullptr, 0, at.x, at.y);
    point->isToolplayTentativeMatch = 1;
    const SketchPrefStruct* prefs = Sketch_GetPrefs();
    if (prefs && prefs->text.autoLabelNewPoints) Label_SetShowing(point, 1, nullptr, 1);
    GObj_Recompute(point, nullptr, 1);
    return point;
}

void DisposeCreated(GObjRef obj) {
    if (!obj) return;
    // The pointers held by toolplay are cleared before the object goes, so that no later rollback,
    // highlight change or cleanup reaches a disposed object.
    if (obj == gTP.tentative) gTP.tentative = nullptr;
    if (obj == gHighlighted[0]) gHighlighted[0] = nullptr;
    if (obj == gHighlighted[1]) gHighlighted[1] = nullptr;
    Sel_DeselectObject(obj);
    // Its area must be marked for redrawing while the object still has bounds.
    Invalidate(obj);
    GObj_Dispose(obj, 1, 1);
}

void DisposeTentative() {
    if (gTP.tentative) DisposeCreated(gTP.tentative);
    gTP.tentative = nullptr;
}

RealPoint PointOf(GObjRef point) { return {Point_Data(point)->x, Point_Data(point)->y}; }

// The point on a path at its parameter, or the intersection of the
// candidate's objects: the real point that replaces the tentative one.
GObjRef ConstructCandidatePoint(uint16_t* statusOut) {
    *statusOut = 0;
    if (gTP.candidateKind == kCandidateIntersection) {
        return Toolplay_ConstructCrossing(gTP.candidate, gTP.candidate2, gTP.isectRelation, gTP.candidatePosition, 0,
                                          statusOut);
    }
    GObjRef path = gTP.candidate;
    const PathClassRow* row = path ? Path_ClassRow(path) : nullptr;
    // An object without a closest point function cannot carry a point. The caller gets null with
    // status 0.
    if (!row || !row->closestPoint) return nullptr;
    double items[4] = {};
    RealPoint on{};
    double t = 0;
    // The parameter is worked out anew from candidatePosition and not taken from gTP.pathParam, so
    // callers have to store the wanted position there first.
    row->closestPoint(path, &gTP.candidatePosition, &on, &t, items);
    // One or two parameter values are kept, and any other count falls back to one: 2 copies both
    // items, while 0 or 3 copies just the first.
    const uint32_t count = row->parameterItems >= 1 && row->parameterItems <= 2 ? row->parameterItems : 1;
    GObjListHandle thread = 0;
    GObjListHandle parents = 0;
    if (!GObjList_New(count, count, &thread)) return nullptr;
    std::memcpy(GObjList_Items(thread), items, sizeof(double) * count);
    if (!GObjList_New(1, 1, &parents)) {
        GObjList_Dispose(&thread);
        return nullptr;
    }
    GObjList_Items(parents)[0] = path;
    return GObj_Construct(kConstraintPointOnPath, nullptr, parents, thread, 1, 0, statusOut);
}

uint16_t FlagsOfStatus(uint16_t status) {
    // A newly made object gets no flags. A reused one gets kSlotExisted, plus kSlotShown when it
    // was hidden and has been shown again; the two decide whether a rollback disposes of it, hides
    // it or leaves it alone.
    if (!ConstructStatus_IsReuse(status)) return 0;
    return static_cast<uint16_t>(kSlotExisted | (ConstructStatus_WasShownAgain(status) ? kSlotShown : 0));
}

// ---- The chain ----------------------------------------------------------------------------

// Matches the object to the current given's slot and builds the steps the
// chain reaches after it.
TnqErr MatchSlot(GObjRef obj, Bool existing, Bool shown, Bool markTentative) {
    Sketch* sketch = Current();
    const int32_t given = gTP.givenSlot;
    // The given's slot is filled before any step is played, because the steps find their parents
    // through the slots.
    Slot(given).object = obj;
    Slot(given).flags = static_cast<uint16_t>((existing ? kSlotExisted : 0) | (shown ? kSlotShown : 0));
    // Just new objects take over the label of the tool's given; an object the user picked keeps
    // its own.
    if (gTP.tool == kToolCustom && !existing) {
        GObjRef toolGiven = gTP.play.toolSketch ? gTP.play.toolSketch->SObjTable[given] : nullptr;
        if (toolGiven && toolGiven->l.useInTools) {
            size_t length = 0;
            const UniChar* text = Label_GetTextPtr(toolGiven, 0, &length);
            if (length > kGivenLabelUnits) length = kGivenLabelUnits;
            UniChar label[kGivenLabelUnits + 1];
            std::memcpy(label, text, length * sizeof(UniChar));
            label[length] = 0;
            if (length > 0) {
                Label_SetText(obj, label, 0);
                GObjBoolProc carries = GObj_KindRow(obj->d.kind).labelFollowsGeometry;
                // A label that begins with a dot is set but not switched on here.
                if (label[0] != u'.' && carries && carries(obj)) Label_SetShowing(obj, 1, nullptr, 0);
                // Automatic labels are not used up by the given's own.
                Label_CopySequencePool(sketch->labelPool, gTP.labelSnapshot);
            }
        }
    }
    // The walk stops at the next given, since the steps after it need an object that is not there
    // yet. OrderSlots has put each step behind the given that completes its parents.
    for (int32_t i = Next(given); i >= 0 && !IsGivenSlot(i); i = Next(i)) {
        if (!IsStepSlot(i)) continue;
        GObjRef step = nullptr;
        const uint32_t source = sketch->newGObjSource;
        // Objects made by the call are marked as coming from a tool. The old source is put back
        // before the error is tested, so a failed step cannot leave it changed.
        sketch->newGObjSource = kNewGObjApplyingTool;
        const TnqErr err = CustomTool_PlayObject(&gTP.play, gTP.play.toolSketch->SObjTable[i], &step, 0);
        sketch->newGObjSource = source;
        // The slots filled so far keep their objects. The caller has to roll back or end toolplay
        // after a failure.
        if (err) return err;
        // Tells the next RecomputeChain that new points on paths still need to be placed.
        gTP.stepsRebuilt = 1;
        if (markTentative && (Slot(i).flags & (kSlotExisted | kSlotShown)) == 0) step->isToolplayTentativeMatch = 1;
    }
    return 0;
}

// The first slot a rollback or a recompute walks from.
int32_t WalkStart() { return gTP.lastExtra >= 0 ? gTP.lastExtra : gTP.givenSlot; }

// Takes back what was built for the current given and leaves its collected points. The walk starts
// at the last collected point, or at the given's slot if there is none, and ends before the next
// given. Slots of steps are emptied but stay linked for the next build; extra slots for edges are
// unlinked and freed. Objects toolplay did not make survive, and those it had shown are hidden
// again.
void RollBack() {
    Sketch* sketch = Current();
    GObjRef created = nullptr;
    // The slot to relink when an extra slot drops out of the chain; -1 means that the chain head
    // has to move instead.
    int32_t previous = gTP.lastExtra >= 0 ? gTP.lastExtra : Predecessor(gTP.givenSlot);
    for (int32_t i = WalkStart(); i >= 0;) {
        if (i != gTP.givenSlot && IsGivenSlot(i)) break;
        ToolplaySlot& slot = Slot(i);
        // Read before the slot can be freed, because freeing overwrites the link.
        const int32_t next = Next(i);
        const Bool extra = i >= gTP.play.numSObjs;
        // Collected points were clicked by the user and outlast the preview, so the walk steps
        // over them and goes on linking behind them.
        if (extra && (slot.flags & kSlotCollected)) {
            previous = i;
            i = next;
            continue;
        }
        GObjRef obj = slot.object;
        const uint16_t flags = slot.flags;
        slot.object = nullptr;
        slot.flags = 0;
        if (extra) {
            // An edge or other made object of the given: its slot is freed.
            if (previous >= 0) {
                SetNext(previous, next);
            } else {
                gTP.chainHead = next;
            }
            slot.next = kSlotFree;
            if (gTP.extraCount > 0) --gTP.extraCount;
        } else {
            previous = i;
        }
        if (obj) {
            // New objects are gathered first and disposed of after the walk. Pushing each at the
            // front turns the order around: a point, a segment on it and a midpoint come out as
            // midpoint, segment, point.
            if (!(flags & kSlotExisted)) {
                obj->nextArg = created;
                created = obj;
            } else if (flags & kSlotShown) {
                GObj_SetHiddenState(obj, 1, 0);
                obj->isToolplayTentativeMatch = 0;
            } else {
                obj->isToolplayTentativeMatch = 0;
            }
        }
        i = next;
    }
    // Children were linked after their parents: the chain runs children first.
    while (created) {
        GObjRef next = created->nextArg;
        DisposeCreated(created);
        created = next;
    }
    // Labels and random values handed out to the disposed objects become available again for the
    // next build.
    if (sketch) RestoreSnapshots();
}

void RecomputeChain(Bool hideFirst) {
    INT_Rect area;
    INT_SetEmptyRect(&area);
    // The tentative point goes first because the path and the steps in the chain are computed from
    // it.
    if (gTP.tentative) GObj_Recompute(gTP.tentative, &area, 1);
    Bool first = 1;
    for (int32_t i = WalkStart(); i >= 0; i = Next(i)) {
        if (i != gTP.givenSlot && IsGivenSlot(i)) break;
        GObjRef obj = Slot(i).object;
        if (!obj) continue;
        if (first && hideFirst) {
            obj->geomExists = 0;
            first = 0;
            continue;
        }
        first = 0;
        // A new point on a path is placed just once after its step was built. Later pointer moves
        // recompute it without placing it again.
        if (gTP.stepsRebuilt && obj->d.relation == kConstraintPointOnPath && !(Slot(i).flags & kSlotExisted)) {
            CustomTool_PlacePathPoint(obj);
        }
        // The old bounds are added before the recompute changes them, so the place the object
        // leaves is redrawn as well.
        GObj_UnionBounds(&area, obj);
        GObj_Recompute(obj, &area, 1);
    }
    gTP.stepsRebuilt = 0;
    // The area of the previous walk is redrawn along with the new one and then replaced by it,
    // which erases the preview from where it last stood.
    Sketch_InvalRect(&gTP.dirtyRect);
    Sketch_InvalRect(&area);
    gTP.dirtyRect = area;
}

void ClearTentativeMarks() {
    if (gTP.tentative) gTP.tentative->isToolplayTentativeMatch = 0;
    // Covers the whole chain, earlier givens included, not just the part that a rollback walks.
    for (int32_t i = gTP.chainHead; i >= 0; i = Next(i)) {
        if (Slot(i).object) Slot(i).object->isToolplayTentativeMatch = 0;
    }
}

// A new extra slot after the current one (before the given's slot when
// there is none yet); -1 when the table cannot grow.
int32_t NewExtraSlot() {
    int32_t free = -1;
    // Givens and steps own the slots below numSObjs even while they are empty, so the search for a
    // free one starts above them.
    for (uint32_t i = static_cast<uint32_t>(gTP.play.numSObjs); i < gTP.play.slotCount; ++i) {
        if (Slot(static_cast<int32_t>(i)).next == kSlotFree) {
            free = static_cast<int32_t>(i);
            break;
        }
    }
    if (free < 0) {
        const uint32_t first = gTP.play.slotCount;
        if (!CustomTool_GrowSlots(&gTP.play, kSlotGrowth)) return -1;
        // Growing adds the new slots at the end, so the first of them has the index that was the
        // old slot count.
        free = static_cast<int32_t>(first);
    }
    // The new slot goes behind the last collected point, which keeps the points in click order.
    // With the given in slot 0 and slots 1 and 2 free, the first click makes the chain 1 -> 0 and,
    // once lastExtra is 1, the second makes it 1 -> 2 -> 0.
    const int32_t after = gTP.lastExtra >= 0 ? gTP.lastExtra : Predecessor(gTP.givenSlot);
    const int32_t before = after >= 0 ? Next(after) : gTP.chainHead;
    SetNext(free, before);
    if (after >= 0) {
        SetNext(after, free);
    } else {
        gTP.chainHead = free;
    }
    Slot(free).object = nullptr;
    Slot(free).flags = 0;
    ++gTP.extraCount;
    return free;
}

// An extra slot for an edge, after the last slot linked before the given.
int32_t NewEdgeSlot() {
    const int32_t saved = gTP.lastExtra;
    // lastExtra is borrowed to make NewExtraSlot link just before the given, behind edges made
    // earlier. It is put back afterwards because rollbacks must go on starting at the last
    // collected point; otherwise the edges would lie before the start and be missed.
    gTP.lastExtra = Predecessor(gTP.givenSlot);
    const int32_t slot = NewExtraSlot();
    gTP.lastExtra = saved;
    return slot;
}

// Links the slots in the order in which givens are asked for, with each step placed as soon as its
// parents are in the chain. For givens 0 and 1, step 2 built on 0, and step 3 built on both, the
// chain becomes 0 -> 2 -> 1 -> 3, so step 2 can be previewed while given 1 is still missing.
void OrderSlots() {
    const int32_t n = static_cast<int32_t>(gTP.play.slotCount);
    for (int32_t i = 0; i < n; ++i) Slot(i).next = kSlotFree;
    // The table of linked slots may be missing when memory is short; isLinked then goes by the
    // next fields, which were all set to free just above. The extra byte keeps the size above
    // zero.
    Bool* linked = static_cast<Bool*>(Mem_Allocate(static_cast<size_t>(n) + 1, kMemZeroFill));
    int32_t tail = -1;
    gTP.chainHead = -1;
    auto link = [&](int32_t i) {
        if (tail >= 0) {
            SetNext(tail, i);
        } else {
            gTP.chainHead = i;
        }
        // Ending the chain here also takes the slot out of the free state, which isLinked relies
        // on when it has no table.
        SetNext(i, -1);
        tail = i;
        if (linked) linked[i] = 1;
    };
    auto isLinked = [&](int32_t i) { return linked ? linked[i] : Slot(i).next != kSlotFree; };
    Sketch* tool = gTP.play.toolSketch;
    auto parentsLinked = [&](int32_t step) {
        uint32_t count = 0;
        GObjRef* parents = CustomTool_GetSourceList(&gTP.play, tool->SObjTable[step]->parents, &count);
        for (uint32_t p = 0; p < count; ++p) {
            const int32_t slot = CustomTool_SlotOf(&gTP.play, parents[p]);
            // A parent without a slot counts as not linked, so its step stays out of the chain.
            if (slot < 0 || !isLinked(slot)) return 0;
        }
        return 1;
    };
    // Slots filled by label go ahead of the empty givens. A rollback walks forward from the given
    // being asked for, so it does not reach them.
    for (int32_t i = 0; i < gTP.play.numSObjs; ++i) {
        if (Slot(i).object) link(i);
    }
    for (int32_t g = 0; g < gTP.play.numGivens; ++g) {
        const int32_t slot = CustomTool_SlotOf(&gTP.play, CustomTool_GivenObject(tool, g));
        if (slot < 0 || isLinked(slot)) continue;
        link(slot);
        // One pass in table order is enough for a step whose parent steps stand earlier in the
        // table, since those have just been linked.
        for (int32_t s = gTP.play.numGivens; s < gTP.play.numSObjs; ++s) {
            if (!isLinked(s) && parentsLinked(s)) link(s);
        }
    }
    Mem_Free(linked);
}

// ---- Givens -----------------------------------------------------------------------------

TnqErr PrepareNextGiven() {
    ResetStatus();
    // Has to be read before givenState is overwritten. After a clicked point the shift key may
    // constrain the direction to the next one.
    const Bool previousWasPoint = gTP.givenState == kGivenPoint && gTP.clicked;
    if (gTP.tool == kToolCustom) {
        Sketch* tool = gTP.play.toolSketch;
        int32_t index = -1;
        // Takes the first given, in the tool's own order, whose slot is still empty. Givens
        // matched by label are passed over this way.
        for (int32_t g = 0; g < gTP.play.numGivens && index < 0; ++g) {
            const int32_t slot = CustomTool_SlotOf(&gTP.play, CustomTool_GivenObject(tool, g));
            if (slot >= 0 && !Slot(slot).object) index = g;
        }
        if (index < 0) return kToolplayComplete;
        gTP.givenSlot = CustomTool_SlotOf(&gTP.play, CustomTool_GivenObject(tool, index));
        gTP.givenGenus = tool->GivensInfo[index].genus;
        Script_ShowMatching(tool, index, IsPointGenus(gTP.givenGenus) || PathKindOf(gTP.givenGenus) != nullptr);
    } else {
        // A built-in tool has a single given. Its genus is 0 until it has been asked for, so a
        // second call finds it set and reports completion.
        if (gTP.givenGenus != 0) return kToolplayComplete;
        gTP.givenGenus = Tool_BuiltinRow(gTP.tool)->genus;
        gTP.givenSlot = 0;
    }
    // Taken after the earlier givens are finished, so rolling back this one keeps the labels they
    // used.
    TakeSnapshots();
    gTP.tentative = nullptr;
    gTP.lastExtra = -1;
    gTP.vertexCount = 0;
    gTP.pointsNeeded = 0;
    gTP.shiftMayConstrain = previousWasPoint;
    if (IsPointGenus(gTP.givenGenus)) {
        gTP.givenState = kGivenPoint;
        gTP.tentative = NewTentativePoint(RealPoint{0, 0}, 0);
        if (!gTP.tentative) return tnq::kErrOutOfMemory;
        GObjRef tentative = gTP.tentative;
        // The tentative point stands in for the given at once, so the steps that depend on it can
        // be previewed before the click.
        return MatchSlot(tentative, 0, 0, 1);
    }
    if (!PathKindOf(gTP.givenGenus)) {
        gTP.givenState = kGivenOther;
        return 0;
    }
    gTP.givenState = kGivenPathNotBegun;
    gTP.tentative = NewTentativePoint(RealPoint{0, 0}, 0);
    // Unlike a point given, the tentative point is not put in the given's slot, which is reserved
    // for the path itself.
    return gTP.tentative ? TnqErr{0} : tnq::kErrOutOfMemory;
}

TnqErr NextGiven() {
    const TnqErr code = PrepareNextGiven();
    if (code == 0) {
        // Blocks clicks until the pointer is tracked again, so that the new given does not take
        // over the candidate of the last one.
        gTP.candidateKind = kCandidateNone;
        Track_SetHint(kHintConstruct);
        return 0;
    }
    if (code != kToolplayComplete) return code;
    if (gTP.tool == kToolCustom) {
        CustomTool_SelectResults(&gTP.play);
    } else if (gTP.tool == kToolPolygonEdges) {
        // The edges tool makes no polygon, so the edges themselves are selected, leaving out
        // hidden ones and those without a geometry.
        for (int32_t i = gTP.chainHead; i >= 0; i = Next(i)) {
            GObjRef obj = Slot(i).object;
            if (obj && obj->d.kind == kKindStraight && obj->geomExists && obj->d.hidden == 0) Sel_SelectObject(obj);
        }
    } else if (GObjRef result = Slot(0).object) {
        Sel_SelectObject(result);
    }
    return code;
}

// Ends toolplay after a code that is not 0: a failure shows its alert.
void EndWithCode(TnqErr code) {
    const Bool completed = code == kToolplayComplete;
    if (!completed) TnqErr_Report(code, 1);
    // Completion keeps the objects and does not resync. Givens that are not distinct cancel the
    // construction but leave the toolbox alone. Other failures cancel and resync.
    Toolplay_End(!completed, 1, code != kToolplayNotDistinct && !completed);
}

// ---- Paths ------------------------------------------------------------------------------

// Builds the edges (polygon tools 9 and 10) and the path itself from the
// collected points and, while one follows the pointer, the tentative point.
TnqErr BuildPathFrom(GObjRef* points, uint32_t count, Bool edges, Bool build, Bool final) {
    if (edges && count >= 2) {
        // Two points give one edge, since going back would repeat it. Three points give three
        // edges, the last one from point 2 to point 0.
        const uint32_t pairs = count > 2 ? count : 1;
        for (uint32_t e = 0; e < pairs; ++e) {
            GObjRef a = points[e];
            GObjRef b = points[(e + 1) % count];
            // An object cannot be joined to itself, so neighbours that are the same point give no
            // edge.
            if (a == b) continue;
            GObjListHandle parents = 0;
            if (!GObjList_New(2, 2, &parents)) return tnq::kErrOutOfMemory;
            GObjList_Items(parents)[0] = a;
            GObjList_Items(parents)[1] = b;
            uint16_t status = 0;
            GObjRef edge = GObj_Construct(kConstraintSegment, nullptr, parents, 0, 1, 0, &status);
            if (!edge) return tnq::kErrOutOfMemory;
            const int32_t slot = NewEdgeSlot();
            if (slot < 0) {
                // Without a slot no rollback could find the edge, so a new one is disposed of
                // right here. A reused segment is not toolplay's to dispose of.
                if (!ConstructStatus_IsReuse(status)) DisposeCreated(edge);
                return tnq::kErrOutOfMemory;
            }
            Slot(slot).object = edge;
            Slot(slot).flags = FlagsOfStatus(status);
            if (!final && !ConstructStatus_IsReuse(status)) edge->isToolplayTentativeMatch = 1;
            GObj_Recompute(edge, nullptr, 1);
        }
    }
    if (!build) return 0;
    const PathKindRow* kind = PathKindOf(gTP.givenGenus);
    if (!kind) return 0;
    if (!Construct_ParentsDistinct(kind->relation, points, count)) return kToolplayNotDistinct;
    // Each rebuild starts from the saved seed, so the random values drawn for the polygon do not
    // change from one preview to the next.
    if (kind->relation == kConstraintPolygonFromPoints) Rand_SetSeed(gTP.seedSnapshot);
    GObjListHandle parents = 0;
    if (!GObjList_New(count, count, &parents)) return tnq::kErrOutOfMemory;
    std::memcpy(GObjList_Items(parents), points, sizeof(GObjRef) * count);
    uint16_t status = 0;
    GObjRef path = GObj_Construct(kind->relation, nullptr, parents, 0, 1, 0, &status);
    if (!path) return tnq::kErrOutOfMemory;
    const uint16_t flags = FlagsOfStatus(status);
    // The path fills the given's slot, and the steps after it are built from it. In a preview both
    // are marked as tentative unless they existed before.
    const TnqErr err = MatchSlot(path, (flags & kSlotExisted) != 0, (flags & kSlotShown) != 0, !final);
    if (!final && !(flags & kSlotExisted)) path->isToolplayTentativeMatch = 1;
    RecomputeChain(0);
    return err;
}


// Edges sit in extra slots as well but lack kSlotCollected; that flag is what tells the defining
// points from the objects made out of them.
Bool IsCollectedPoint(int32_t i) {
    GObjRef obj = Slot(i).object;
    return i >= gTP.play.numSObjs && obj && obj->d.kind == kKindPoint && (Slot(i).flags & kSlotCollected);
}

TnqErr BuildPath(Bool edges, Bool build, Bool final) {
    const int32_t stop = gTP.givenSlot;
    uint32_t count = 0;
    for (int32_t i = gTP.chainHead; i >= 0 && i != stop; i = Next(i)) count += IsCollectedPoint(i);
    // One place more than the points counted leaves room for the tentative point.
    auto points = static_cast<GObjRef*>(Mem_Allocate(sizeof(GObjRef) * (size_t{count} + 1), 0));
    if (!points) return tnq::kErrOutOfMemory;
    count = 0;
    for (int32_t i = gTP.chainHead; i >= 0 && i != stop; i = Next(i)) {
        if (IsCollectedPoint(i)) points[count++] = Slot(i).object;
    }
    // The tentative point comes last, as the vertex or end point that the next click would add. A
    // final build leaves it out.
    if (!final && gTP.tentative) points[count++] = gTP.tentative;
    const TnqErr err = BuildPathFrom(points, count, edges, build, final);
    Mem_Free(points);
    return err;
}
// One defining point of a path given.
TnqErr CollectPoint() {
    Sketch* sketch = Current();
    const Bool polygon = IsPolygonGiven();
    if (polygon) {
        ++gTP.vertexCount;
        gTP.buildsEdges = gTP.tool == kToolPolygonEdges || gTP.tool == kToolPolygonBoth;
    }
    // A segment starts at 2: the first click leaves 1, and the second leaves 0 and makes this the
    // last point.
    --gTP.pointsNeeded;
    Bool last = gTP.pointsNeeded <= 0;
    Bool closing = 0;
    if (polygon) {
        // Clicks never complete a polygon: only closing it does.
        if (gTP.pointsNeeded < 1) gTP.pointsNeeded = 1;
        last = 0;
    }
    if ((polygon && gTP.buildsEdges) || (polygon && gTP.vertexCount >= 3)) {
        // Taking the snapshots first makes the rollback leave the label pool and the seed as they
        // are. Without this they would go back to before the tentative point was made, although
        // that point outlives this rollback and may become the vertex.
        TakeSnapshots();
        RollBack();
    }
    GObjRef point = nullptr;
    Bool existing = 0;
    switch (gTP.candidateKind) {
    case kCandidateOnPath:
    case kCandidateIntersection: {
        // On the last click a preview path hangs on the tentative point and must go before it. On
        // earlier clicks it is enough to wind back the labels, so that the real point can use the
        // one the tentative point had.
        if (last) {
            RollBack();
        } else {
            Label_CopySequencePool(sketch->labelPool, gTP.labelSnapshot);
        }
        // The real point is built where the tentative one is shown, which can differ from the raw
        // pointer position.
        const RealPoint at = gTP.tentative ? PointOf(gTP.tentative) : gTP.candidatePosition;
        gTP.candidatePosition = at;
        DisposeTentative();
        uint16_t status = 0;
        point = ConstructCandidatePoint(&status);
        if (!point) return tnq::kErrOutOfMemory;
        existing = ConstructStatus_IsReuse(status);
        GObj_Recompute(point, nullptr, 1);
        break;
    }
    case kCandidateExisting: {
        Bool repeated = 0;
        for (int32_t i = gTP.chainHead; i >= 0 && i != gTP.givenSlot; i = Next(i)) {
            if (Slot(i).object == gTP.candidate && (Slot(i).flags & kSlotCollected)) repeated = 1;
        }
        // A click on a point already collected closes the polygon. The vertex counted at the top
        // is taken off again, so a fourth click that closes a triangle leaves vertexCount at 3,
        // and the click itself gets no slot.
        if (polygon && gTP.vertexCount > 1 && repeated) {
            --gTP.vertexCount;
            gTP.pointsNeeded = 0;
            last = 1;
            closing = 1;
            RollBack();
            DisposeTentative();
            break;
        }
        // The preview path has the tentative point as a parent, so it must be gone before that
        // point is disposed of.
        if (last) RollBack();
        DisposeTentative();
        point = gTP.candidate;
        existing = 1;
        break;
    }
    default:
        point = gTP.tentative;
        // On a free spot the tentative point itself becomes the defining point. Letting go of the
        // pointer keeps later cleanup from disposing of it.
        gTP.tentative = nullptr;
        break;
    }
    if (!closing) {
        if (!point) return tnq::kErrOutOfMemory;
        point->isToolplayTentativeMatch = 0;
        const int32_t slot = NewExtraSlot();
        if (slot < 0) {
            if (!existing) DisposeCreated(point);
            return tnq::kErrOutOfMemory;
        }
        Slot(slot).object = point;
        // Both flags matter later: kSlotCollected keeps the point through rollbacks, and
        // kSlotExisted keeps it from being disposed of or entered in the undo step.
        Slot(slot).flags = static_cast<uint16_t>(kSlotCollected | (existing ? kSlotExisted : 0));
        gTP.lastExtra = slot;
        gTP.lastClick = PointOf(point);
        // From here on a rollback returns to the state just after this point, not to the one
        // before it.
        TakeSnapshots();
    }
    const int32_t tool = static_cast<int32_t>(gTP.tool);
    if (!last) {
        const RealPoint at = polygon && point ? PointOf(point) : gTP.lastClick;
        gTP.tentative = NewTentativePoint(at, polygon ? 1 : 0);
        if (!gTP.tentative) return tnq::kErrOutOfMemory;
        // With one point missing, the tentative point completes the path: a segment is previewed
        // after the first click, a polygon after the second. Edges are passed separately because
        // they can appear sooner.
        const Bool preview = gTP.pointsNeeded == 1;
        TnqErr err = BuildPath(gTP.buildsEdges, preview && tool != kToolPolygonEdges, 0);
        if (err) return err;
        RecomputeChain(0);
        return 0;
    }
    // The preview made with the tentative point goes; the path is built
    // from the points as they now are.
    RollBack();
    TnqErr err = BuildPath(gTP.buildsEdges, tool != kToolPolygonEdges, 1);
    if (err) return err;
    ClearTentativeMarks();
    RecomputeChain(0);
    // For a built-in tool this reports completion, which makes the caller end toolplay.
    return NextGiven();
}

// ---- Picking under the pointer ------------------------------------------------------------

struct PickContext {
    uint32_t state;
    uint32_t genus;
};

Bool ToolplayAccepts(GObjRef obj, INT_Point pt, void* refcon) {
    const auto* ctx = static_cast<const PickContext*>(refcon);
    // A given that is picked whole accepts nothing but objects of its genus, so the rules for
    // points and paths below do not apply.
    if (ctx->state == kGivenOther) return Genus_IsA(obj->d.genus, ctx->genus);
    if (obj->d.kind == kKindPoint) return 1;
    // A finished path can fill the given just before its first point is collected. After that the
    // click has to supply a defining point.
    if (ctx->state == kGivenPathNotBegun && gTP.tool == kToolCustom && Genus_IsA(obj->d.genus, ctx->genus)) return 1;
    return Pick_FindIntersectionAtPoint(obj, pt, nullptr, nullptr, nullptr) != 0;
}

RealPoint SnapToShownGrid(RealPoint p) {
    RealPoint snapped = p;
    if (Current()->d.snapToGrid) CoordSys_NearestGridPoint(p, kGridSnap, &snapped);
    return snapped;
}

// Moves the tentative point to the candidate's position.
void MoveTentative(RealPoint at, Bool exists) {
    GObjRef tentative = gTP.tentative;
    if (!tentative) return;
    Invalidate(tentative);
    Point_SetLocation(tentative, exists, nullptr, 0, at.x, at.y);
    // In these cases the path, its edges or the steps hang on the tentative point and have to
    // follow it. Otherwise nothing depends on it yet, and recomputing the point alone will do.
    const Bool oneMissing = gTP.givenState == kGivenCollecting && gTP.pointsNeeded == 1;
    const Bool polygonVertex = (gTP.tool == kToolPolygonEdges || gTP.tool == kToolPolygonBoth) && gTP.vertexCount > 0;
    if (gTP.givenState == kGivenPoint || oneMissing || polygonVertex) {
        RecomputeChain(0);
    } else {
        GObj_Recompute(tentative, nullptr, 1);
        Sketch_InvalRect(&gTP.dirtyRect);
        INT_SetEmptyRect(&gTP.dirtyRect);
    }
    // The new bounds are remembered so that the next move redraws the spot the point leaves.
    GObj_UnionBounds(&gTP.dirtyRect, tentative);
}

}  // namespace

// ---- Entries -----------------------------------------------------------------------------

ToolplayState* Toolplay_GetState() { return &gTP; }

// The modal bit decides, not gTP, whose contents can outlast the toolplay they belong to.
Bool Toolplay_IsActive() { return (Track_GetModalState() & kModalToolplay) != 0; }

GObjRef Toolplay_ConstructCrossing(GObjRef a, GObjRef b, uint32_t relation, RealPoint near, Bool recordUndo,
                                   uint16_t* statusOut) {
    if (statusOut) *statusOut = 0;
    GObjListHandle thread = 0;
    // This relation needs the chosen solution stored with the object, taken nearest to the given
    // position. For the other relations near is not used and the thread stays empty.
    if (relation == kConstraintInterApproxPathStitchedPath_C && !Isect_NearestSolution(a, b, near, &thread)) {
        return nullptr;
    }
    GObjListHandle parents = 0;
    if (!GObjList_New(2, 2, &parents)) {
        GObjList_Dispose(&thread);
        return nullptr;
    }
    GObjList_Items(parents)[0] = a;
    GObjList_Items(parents)[1] = b;
    return GObj_Construct(relation, nullptr, parents, thread, 1, recordUndo, statusOut);
}

TnqErr Toolplay_BeginBuiltin(uint32_t tool) {
    const BuiltinToolRow* row = Tool_BuiltinRow(tool);
    if (!row || Interact_MemoryIsShort()) return tnq::kErrOutOfMemory;
    if (Toolplay_IsActive()) Toolplay_End(1, 1, 0);
    gTP = ToolplayState{};
    // A cleared state would read as kCodeMatch, which is 0, so the empty code has to be set
    // explicitly.
    gTP.status.code = kCodeEmpty;
    if (!CustomTool_BeginBuiltinPlay(&gTP.play, 1, 1, row->recipeSize - 1)) {
        TnqErr_Report(tnq::kErrOutOfMemory, 1);
        return tnq::kErrOutOfMemory;
    }
    // The chain starts with just the given in slot 0. Collected points and edges are linked in
    // front of it later.
    Slot(0).next = kSlotEndOfChain;
    gTP.chainHead = 0;
    gTP.tool = tool;
    gTP.givenGenus = 0;
    // Must come before the start, because Toolplay_End does nothing without this bit and a failed
    // start has to be cleaned up.
    Track_SetModalBits(kModalToolplay);
    return Toolplay_Start();
}

TnqErr Toolplay_BeginCustom(Sketch* toolSketch) {
    if (Interact_MemoryIsShort()) return tnq::kErrOutOfMemory;
    if (Toolplay_IsActive()) Toolplay_End(1, 1, 0);
    const uint64_t changes = gTP.status.changes;
    gTP = ToolplayState{};
    gTP.status.changes = changes;
    // Any code other than the empty one keeps ResetStatus from returning early, so it advances the
    // counter carried over above and clears a message still on show.
    gTP.status.code = kCodeConstruct;
    ResetStatus();
    if (!CustomTool_BeginPlay(&gTP.play, toolSketch, 1, 1)) {
        const TnqErr err = CustomTool_IsPlayable(toolSketch) ? tnq::kErrOutOfMemory : tnq::kErrDamaged;
        TnqErr_Report(err, 1);
        return err;
    }
    gTP.tool = kToolCustom;
    Track_SetModalBits(kModalToolplay);
    Sketch* sketch = Current();
    TakeSnapshots();
    int32_t missing = 0;
    // Fills the slots of givens whose labels match objects in the sketch, before the user has
    // clicked anything.
    const int32_t matched = CustomTool_MatchGivensByLabel(&gTP.play, &missing, 0);
    if (matched > 0) {
        Bool built = 0;
        INT_Rect area;
        INT_SetEmptyRect(&area);
        for (int32_t s = gTP.play.numGivens; s < gTP.play.numSObjs; ++s) {
            uint32_t count = 0;
            GObjRef* parents = CustomTool_GetSourceList(&gTP.play, toolSketch->SObjTable[s]->parents, &count);
            Bool ready = 1;
            for (uint32_t p = 0; p < count && ready; ++p) {
                // A step is ready when its parents all have objects. Steps built earlier in this
                // loop count too, so a chain of steps can be completed in one pass.
                const int32_t slot = CustomTool_SlotOf(&gTP.play, parents[p]);
                ready = slot >= 0 && Slot(slot).object != nullptr;
            }
            if (!ready) continue;
            GObjRef step = nullptr;
            const uint32_t source = sketch->newGObjSource;
            sketch->newGObjSource = kNewGObjApplyingTool;
            const TnqErr err = CustomTool_PlayObject(&gTP.play, toolSketch->SObjTable[s], &step, 0);
            sketch->newGObjSource = source;
            if (err) {
                // Toolplay_End finds the objects made so far by walking the chain, so the slots
                // must be linked before it is called.
                OrderSlots();
                TnqErr_Report(err, 1);
                Toolplay_End(1, 1, 1);
                return err;
            }
            built = 1;
        }
        if (built) {
            OS_UpdateSketchRect(sketch);
            for (int32_t s = gTP.play.numGivens; s < gTP.play.numSObjs; ++s) {
                GObjRef obj = Slot(s).object;
                if (!obj) continue;
                if (obj->d.relation == kConstraintPointOnPath && !(Slot(s).flags & kSlotExisted)) {
                    // The place on the path is set before the recompute, which works out the
                    // position from it.
                    CustomTool_PlacePathPoint(obj);
                }
                GObj_Recompute(obj, &area, 1);
            }
            Sketch_InvalRect(&area);
        }
    }
    // Comes after the label matching, because the order depends on which slots are already filled.
    OrderSlots();
    return Toolplay_Start();
}

TnqErr Toolplay_Start() {
    // Makes Toolplay_Click ignore clicks until the pointer has been tracked once.
    gTP.candidateKind = kCandidateUntracked;
    // INT_Point takes y before x, so the mark for no point lands in x, where Toolplay_Track looks
    // for it.
    gTP.lastPoint = INT_Point{0, kToolplayNoPoint};
    gTP.deselectAtFirstClick = 1;
    gTP.stepsRebuilt = 0;
    gTP.extraCount = 0;
    gTP.lastExtra = -1;
    gTP.vertexCount = 0;
    INT_SetEmptyRect(&gTP.dirtyRect);
    Track_SetMode(kTrackModeToolplay);
    // If labels filled all the givens, this reports completion at once, and toolplay ends with its
    // undo step without a single click.
    const TnqErr code = PrepareNextGiven();
    if (code != 0) EndWithCode(code);
    return code;
}

void Toolplay_Track(INT_Point point, Bool constrain) {
    if (!Toolplay_IsActive()) return;
    Track_SetHint(kHintConstruct);
    // Right after a click small movements are ignored, so a shaky hand does not start the next
    // point. With the click at x 100, 105 is still ignored and 106 is tracked, whatever y does.
    if (gTP.candidateKind == kCandidateNone && gTP.lastPoint.x != kToolplayNoPoint &&
        std::abs(int32_t{point.x} - gTP.lastPoint.x) <= kTrackStep &&
        std::abs(int32_t{point.y} - gTP.lastPoint.y) <= kTrackStep) {
        return;
    }
    const Bool none = point.x == kToolplayNoPoint;
    RealPoint at = {double(point.x), double(point.y)};
    GObjRef hit = nullptr;
    uint32_t part = 0;
    if (!none) {
        if (constrain && gTP.shiftMayConstrain) {
            Geom_SnapDirection15(gTP.lastClick, &at);
            // Snapping the direction can push the position out of range, so it is clamped before
            // it is rounded to integer coordinates.
            at.x = std::fmax(-tnq::kCoordClamp, std::fmin(tnq::kCoordClamp, at.x));
            at.y = std::fmax(-tnq::kCoordClamp, std::fmin(tnq::kCoordClamp, at.y));
        }
        // The grid matters just while a point is to be placed. A given picked whole uses the
        // pointer's own position.
        if (gTP.givenState < kGivenOther) at = SnapToShownGrid(at);
        const INT_Point pickAt = {INT_RoundToCoord(at.y), INT_RoundToCoord(at.x)};
        PickContext context{gTP.givenState, gTP.givenGenus};
        PickFilter filter{};
        filter.confirm = &ToolplayAccepts;
        filter.refcon = &context;
        if (gTP.givenState == kGivenOther) filter.genus = gTP.givenGenus;
        hit = Pick_ObjectAtPoint(pickAt, nullptr, 1, &part, &filter);
        // Hitting a label does not count as hitting the object it belongs to.
        if (hit && (part == kPickPartLabel || part == kPickPartTickLabel)) hit = nullptr;
    }
    const Bool pointTool = gTP.tool == kToolPoint;
    // The old candidate is kept for comparison, since the cases below overwrite it and must know
    // whether to roll back its match.
    const uint32_t oldKind = gTP.candidateKind;
    GObjRef oldCandidate = gTP.candidate;
    uint32_t code = kCodeEmpty;
    uint32_t genus = gTP.givenGenus;

    // Decides what a click here would use: an existing point or whole path first, then a crossing,
    // then a place on a path, and else a free spot. It also moves the position onto the thing
    // found, so the tentative point shows exactly where the click will land.
    auto classify = [&](Bool pathNotBegun) {
        gTP.candidate = nullptr;
        gTP.candidate2 = nullptr;
        if (hit && (hit->d.kind == kKindPoint ||
                    (pathNotBegun && gTP.tool == kToolCustom && Genus_IsA(hit->d.genus, gTP.givenGenus)))) {
            gTP.candidateKind = kCandidateExisting;
            gTP.candidate = hit;
            if (hit->d.kind == kKindPoint) at = PointOf(hit);
            return;
        }
        if (hit && (part & 2)) {
            GObjRef a = nullptr;
            GObjRef b = nullptr;
            RealPoint crossing{};
            // Reads the two objects left by the pick above, so no other pick may come in between.
            Pick_GetLastPick(&a, &b, &gTP.isectRelation, &crossing);
            if (a && b) {
                gTP.candidateKind = kCandidateIntersection;
                gTP.candidate = a;
                gTP.candidate2 = b;
                at = crossing;
                return;
            }
        }
        if (hit) {
            const PathClassRow* row = Path_ClassRow(hit);
            if (row && row->closestPoint) {
                double items[4] = {};
                RealPoint on{};
                double t = 0;
                if (row->closestPoint(hit, &at, &on, &t, items)) {
                    gTP.candidateKind = kCandidateOnPath;
                    gTP.candidate = hit;
                    gTP.pathParam = t;
                    at = on;
                    return;
                }
            }
            const uint32_t layer = GObj_GetDrawingLayer(hit);
            if (layer < kDrawingLayerCount) Current()->drawingLayerLastHit[layer] = hit;
        }
        gTP.candidateKind = kCandidateFree;
    };

    switch (gTP.givenState) {
    case kGivenPoint:
    case kGivenCollecting: {
        classify(0);
        switch (gTP.candidateKind) {
        case kCandidateExisting: code = pointTool ? kCodeAtPoint : kCodeToObject; break;
        case kCandidateIntersection: code = pointTool ? kCodeOfCrossing : kCodeToCrossing; break;
        case kCandidateOnPath: code = pointTool ? kCodeOnPath : kCodeToPathPoint; break;
        default: code = gTP.givenState == kGivenPoint ? kCodeMatch : kCodeEmpty; break;
        }
        gTP.candidatePosition = at;
        // With no pointer position the tentative point stops existing, and what depends on it is
        // recomputed to follow.
        MoveTentative(at, !none);
        break;
    }
    case kGivenPathNotBegun: {
        classify(1);
        switch (gTP.candidateKind) {
        case kCandidateExisting: code = hit->d.kind == kKindPoint ? kCodeFromPoint : kCodeToObject; break;
        case kCandidateIntersection: code = kCodeFromCrossing; break;
        case kCandidateOnPath: code = kCodeFromPathPoint; break;
        default: code = kCodeMatch; break;
        }
        const Bool changed = gTP.candidateKind != oldKind || gTP.candidate != oldCandidate;
        // A path matched whole fills the given's slot, unlike a point, a crossing or a place on a
        // path, so it has to be rolled back once the candidate changes.
        const Bool wasWhole = oldKind == kCandidateExisting && oldCandidate && oldCandidate->d.kind != kKindPoint;
        if (changed) {
            RemoveHighlight();
            if (wasWhole) RollBack();
        }
        if (gTP.candidateKind == kCandidateExisting && hit->d.kind != kKindPoint) {
            // The same object is still under the pointer and its preview stands, so nothing is
            // rebuilt.
            if (!changed) break;
            RollBack();
            if (gTP.tentative) {
                // The preview uses the whole object, so the tentative point is hidden. Its area is
                // marked for redrawing while it still exists; MoveTentative brings it back later.
                Invalidate(gTP.tentative);
                gTP.tentative->geomExists = 0;
            }
            if (MatchSlot(hit, 1, 0, 1) != 0) {
                RollBack();
                // A match that failed must not be accepted by a click, and this state makes clicks
                // do nothing.
                gTP.candidateKind = kCandidateUntracked;
                code = kCodeEmpty;
            } else {
                RecomputeChain(0);
            }
            break;
        }
        gTP.candidatePosition = at;
        MoveTentative(at, !none);
        break;
    }
    default: {
        gTP.candidate = nullptr;
        gTP.candidate2 = nullptr;
        const Bool matches = hit && Genus_IsA(hit->d.genus, gTP.givenGenus);
        // Matching again on each move over the same object would rebuild the steps for nothing, so
        // just a new object is matched.
        if (matches && !(oldKind == kCandidateExisting && oldCandidate == hit)) {
            if (oldKind == kCandidateExisting) RollBack();
            if (MatchSlot(hit, 1, 0, 1) == 0) {
                gTP.candidateKind = kCandidateExisting;
                gTP.candidate = hit;
                RecomputeChain(0);
            } else {
                RollBack();
                gTP.candidateKind = kCandidateUntracked;
            }
        } else if (matches) {
            // Both candidates were cleared above, so the unchanged one has to be put back.
            gTP.candidate = hit;
        } else {
            if (oldKind == kCandidateExisting) RollBack();
            gTP.candidateKind = kCandidateUntracked;
        }
        code = gTP.candidateKind == kCandidateExisting ? kCodeToObject : kCodeMatch;
        break;
    }
    }
    gTP.lastPoint = point;
    SetCandidateHighlight(gTP.candidateKind == kCandidateFree ? nullptr : gTP.candidate, gTP.candidate2);
    // These texts name the object under the pointer, so its genus is used. The others name what is
    // being built.
    if ((code == kCodeFromPathPoint || code == kCodeToObject || code == kCodeToPathPoint || code == kCodeAtPoint ||
         code == kCodeOnPath) &&
        gTP.candidate) {
        genus = gTP.candidate->d.genus;
    }
    SetStatus(genus, code, gTP.candidate);
}

// Accepts the current candidate for the given being asked for. Returns 1 while toolplay goes on,
// also for a click that placed nothing, and 0 when it was not running or has now ended.
Bool Toolplay_Click(INT_Point point, Bool extend, Bool constrain) {
    if (!Toolplay_IsActive()) return 0;
    if (gTP.deselectAtFirstClick) {
        gTP.deselectAtFirstClick = 0;
        if (!extend) Sel_DeselectAll();
    }
    // After a click the pointer has to move before the next one counts, so the second press of a
    // double click does not add another point in the same place.
    if (gTP.candidateKind == kCandidateNone || gTP.candidateKind == kCandidateUntracked) return 1;
    RealPoint click = {double(point.x), double(point.y)};
    if (constrain && gTP.shiftMayConstrain) Geom_SnapDirection15(gTP.lastClick, &click);
    gTP.lastPoint = point;
    gTP.lastClick = click;
    // PrepareNextGiven needs this to tell a clicked point from one that was matched by label.
    gTP.clicked = 1;
    TnqErr code = 0;
    switch (gTP.givenState) {
    case kGivenPoint:
        if (gTP.candidateKind == kCandidateOnPath || gTP.candidateKind == kCandidateIntersection) {
            if (gTP.tentative) gTP.candidatePosition = PointOf(gTP.tentative);
            RemoveHighlight();
            // The tentative point sits in the given's slot, so this disposes of it along with the
            // steps. Its position had to be copied before.
            RollBack();
            uint16_t status = 0;
            GObjRef real = ConstructCandidatePoint(&status);
            if (!real) {
                code = tnq::kErrOutOfMemory;
                break;
            }
            const uint16_t flags = FlagsOfStatus(status);
            code = MatchSlot(real, (flags & kSlotExisted) != 0, (flags & kSlotShown) != 0, 0);
            if (code) {
                if (!(flags & kSlotExisted)) DisposeCreated(real);
                Slot(gTP.givenSlot).object = nullptr;
                break;
            }
            RecomputeChain(0);
            gTP.lastClick = PointOf(real);
            code = NextGiven();
        } else if (gTP.candidateKind == kCandidateExisting) {
            GObjRef existing = gTP.candidate;
            RemoveHighlight();
            RollBack();
            code = MatchSlot(existing, 1, 0, 0);
            if (code == 0) {
                RecomputeChain(0);
                code = NextGiven();
            }
        } else {
            // The tentative point already fills the given's slot and its steps are built, so it
            // just stays and loses its tentative mark.
            gTP.tentative = nullptr;
            ClearTentativeMarks();
            code = NextGiven();
        }
        break;
    case kGivenPathNotBegun: {
        const PathKindRow* kind = PathKindOf(gTP.givenGenus);
        // Tracking has already matched the whole path and built its steps. What is left is to drop
        // the unused tentative point and go on.
        if (gTP.candidateKind == kCandidateExisting && gTP.candidate->d.kind != kKindPoint) {
            DisposeTentative();
            RemoveHighlight();
            ClearTentativeMarks();
            code = NextGiven();
            break;
        }
        gTP.pointsNeeded = kind ? kind->points : 2;
        gTP.vertexCount = 0;
        // Set before CollectPoint, because MoveTentative and the double click go by this state
        // from now on.
        gTP.givenState = kGivenCollecting;
        gTP.lastExtra = -1;
        gTP.shiftMayConstrain = 1;
        RemoveHighlight();
        code = CollectPoint();
        break;
    }
    case kGivenCollecting:
        RemoveHighlight();
        code = CollectPoint();
        break;
    default:
        RemoveHighlight();
        ClearTentativeMarks();
        code = NextGiven();
        break;
    }
    if (code != 0) {
        // Completion comes this way too; EndWithCode tells it from a failure.
        EndWithCode(code);
        return 0;
    }
    // Nothing is tracked until the pointer moves again.
    gTP.candidateKind = kCandidateNone;
    return 1;
}

Bool Toolplay_DoubleClick() {
    if (!Toolplay_IsActive() || gTP.givenState != kGivenCollecting || !IsPolygonGiven()) return 0;
    // A single vertex cannot make a polygon, so the construction is cancelled without an alert.
    if (gTP.vertexCount < 2) {
        Toolplay_End(1, 1, 0);
        return 1;
    }
    GObjRef lastVertex = gTP.lastExtra >= 0 ? Slot(gTP.lastExtra).object : nullptr;
    if (!lastVertex) return 0;
    // Acts as if the last vertex had been clicked again, which CollectPoint takes as closing. With
    // 3 vertices it counts 4, finds the point already collected, goes back to 3 and builds the
    // polygon.
    gTP.candidateKind = kCandidateExisting;
    gTP.candidate = lastVertex;
    const TnqErr code = CollectPoint();
    if (code != 0) {
        EndWithCode(code);
        return 1;
    }
    // Closing filled the given but the tool has more to ask for, so toolplay goes on.
    return 0;
}

// Right after a click at a real position this changes nothing, because the pointer has not moved
// from the point the tracking compares it with.
void Toolplay_RetrackLastPoint() { Toolplay_Track(gTP.lastPoint, 0); }

void Toolplay_End(Bool cancel, Bool setIdle, Bool resync) {
    if (!Toolplay_IsActive()) return;
    Sketch* sketch = Current();
    if (cancel) {
        RemoveHighlight();
        // The slots may be missing, and then there is nothing to walk.
        if (gTP.play.slots) RollBack();
        if (gTP.givenState != kGivenOther) DisposeTentative();
    }
    GObjRef created = nullptr;
    GObjRef shown = nullptr;
    uint32_t createdCount = 0;
    uint32_t shownCount = 0;
    // The mark lets an object that fills several slots be gathered once; twice in a list would
    // break the nextArg links.
    const uint32_t mark = Depend_NewMark();
    for (int32_t i = gTP.play.slots ? gTP.chainHead : -1; i >= 0; i = Next(i)) {
        ToolplaySlot& slot = Slot(i);
        GObjRef obj = slot.object;
        if (!obj || obj->affectUs == mark) continue;
        obj->affectUs = mark;
        obj->isToolplayTentativeMatch = 0;
        // The flag for shown objects is tested first because they carry kSlotExisted as well.
        // Objects that were there and visible go in neither list, so the undo step leaves them
        // alone.
        if (slot.flags & kSlotShown) {
            obj->nextArg = shown;
            shown = obj;
            ++shownCount;
        } else if (!(slot.flags & kSlotExisted)) {
            obj->nextArg = created;
            created = obj;
            ++createdCount;
        }
    }
    if (cancel) {
        // No object a cancelled construction made survives it.  The chain
        // gathered children after their parents, so the list runs children
        // first.
        for (GObjRef obj = created; obj;) {
            GObjRef next = obj->nextArg;
            DisposeCreated(obj);
            obj = next;
        }
        for (GObjRef obj = shown; obj; obj = obj->nextArg) GObj_SetHiddenState(obj, 1, 0);
        // With both lists empty the undo part below is skipped, so a cancelled construction leaves
        // no undo step.
        created = shown = nullptr;
        createdCount = shownCount = 0;
    }
    if (createdCount + shownCount > 0 && sketch) {
        UndoDescriptor descriptor{};
        UniChar name[256];
        if (gTP.tool == kToolCustom) {
            // The tool's name, or "Construction" for a tool without one.
            CustomTool_GetTitle(gTP.play.toolSketch, 1, name, 256);
            descriptor.textName = name;
            descriptor.nameIndex = kUndoNameNone;
        } else {
            uint32_t genus = Tool_BuiltinRow(gTP.tool)->genus;
            // The polygon tools name what they really made, taken from the object in slot 0. If
            // that slot is empty, the genus of the tool is used.
            if (IsPolygonTool(gTP.tool) && Slot(0).object) genus = Slot(0).object->d.genus;
            descriptor.action = createdCount > 0 ? kUndoConstruct : kUndoShow;
            // Genus n takes noun 2n - 2, so genus 5 gives 8. The edges tool makes several segments
            // and takes the plural noun instead.
            descriptor.nameIndex = gTP.tool == kToolPolygonEdges ? kPluralSegments
                                                                  : static_cast<uint16_t>(2 * genus - 2);
        }
        // One item for each list that is not empty, so 1 or 2. The record is sized for the objects
        // of both.
        const uint32_t items = (createdCount > 0) + (shownCount > 0);
        uint8_t* cursor = nullptr;
        UndoRecord* record =
            Undo_BeginRecord(&descriptor, items, sizeof(GObjRef) * (size_t{createdCount} + shownCount), &cursor);
        if (record) {
            // Each call moves the cursor on, so the second item is written right behind the first.
            if (createdCount) Undo_AddObjectItem(&cursor, createdCount, created, kUndoItemConstruct);
            if (shownCount) Undo_AddObjectItem(&cursor, shownCount, shown, kUndoItemShow);
            if (created) GObj_MarkDuplicates(created);
            Undo_CommitRecord(record, 0);
        } else {
            // Without its undo step the construction is taken back.
            for (GObjRef obj = created; obj;) {
                GObjRef next = obj->nextArg;
                DisposeCreated(obj);
                obj = next;
            }
            for (GObjRef obj = shown; obj; obj = obj->nextArg) GObj_SetHiddenState(obj, 1, 0);
            TnqErr_Report(tnq::kErrOutOfMemory, 1);
        }
    }
    RemoveHighlight();
    if (setIdle) Track_SetMode(kTrackModeIdle);
    ResetStatus();
    // Has to come before CustomTool_EndPlay, while the play still holds its tool sketch.
    if (gTP.tool == kToolCustom) Script_ShowMatching(gTP.play.toolSketch, -1, 0);
    Track_ClearModalBits(kModalToolplay);
    CustomTool_EndPlay(&gTP.play, !cancel);
    gTP.tentative = nullptr;
    gTP.candidate = gTP.candidate2 = nullptr;
    // Comes last, when toolplay no longer counts as active and the play has been closed.
    if (resync) Tool_ResyncToolbox();
}

GObjRef Toolplay_GetSlotObject(Sketch* toolSketch, int32_t index) {
    // Another tool sketch than the one being played gets null, since the slot numbers would mean
    // nothing for it.
    if (!Toolplay_IsActive() || !toolSketch || gTP.play.toolSketch != toolSketch) return nullptr;
    if (index < 0 || static_cast<uint32_t>(index) >= gTP.play.slotCount) return nullptr;
    return Slot(index).object;
}

// Hands out a newly allocated text that passes to the caller. The result stays null when there is
// no message or no memory.
void Toolplay_ProduceStatus(UniChar** textOut, const StatusSource*) {
    *textOut = nullptr;
    const ToolplayStatusSource& status = gTP.status;
    if (status.code == kCodeEmpty) return;
    auto text = static_cast<UniChar*>(Mem_Allocate(kStatusUnits * sizeof(UniChar), 0));
    if (!text) return;
    UniChar templ[kStatusUnits];
    StrRes_GetUTF16(kStatusList, status.code, templ, kStatusUnits);
    if (status.code == kCodeMatch && gTP.play.toolSketch) {
        // The given of the tool sketch, named with its own sketch current.
        Sketch* tool = gTP.play.toolSketch;
        int32_t number = 0;
        GObjRef given = nullptr;
        Bool restarted = 0;
        // Finds the number of the current given. Givens with useInTools that come first are
        // counted on their own, and the count restarts at the first one without it: flags 1, 1, 0,
        // 0 give the numbers 1, 2, 1, 2. If the first given lacks the flag, the count runs
        // straight through.
        for (int32_t g = 0; g < gTP.play.numGivens; ++g) {
            GObjRef obj = CustomTool_GivenObject(tool, g);
            if (!restarted && obj && !obj->l.useInTools && g > 0) {
                Bool allBefore = 1;
                for (int32_t h = 0; h < g; ++h) {
                    GObjRef before = CustomTool_GivenObject(tool, h);
                    if (!before || !before->l.useInTools) allBefore = 0;
                }
                if (allBefore) number = 0;
                // The restart is decided once, at the first unflagged given after the first
                // position, even if the count was not set back there.
                restarted = 1;
            }
            ++number;
            if (CustomTool_SlotOf(&gTP.play, obj) == gTP.givenSlot) {
                given = obj;
                break;
            }
        }
        SketchCurrentGuard toolCurrent(tool);
        const MsgArg args[2] = {MsgArg_ObjectKind(given, 0), MsgArg_Integer(number)};
        UStr_FormatCaretMessage(templ, text, args, 2, kStatusUnits);
    } else {
        const MsgArg args[1] = {MsgArg_KindNoun(status.genus, 0)};
        UStr_FormatCaretMessage(templ, text, args, 1, kStatusUnits);
    }
    *textOut = text;
}

// Forgets the state without disposing of objects, clearing the modal bit or removing highlights. A
// running construction has to be finished with Toolplay_End instead.
void Toolplay_Reset() {
    gTP = ToolplayState{};
    gTP.status.code = kCodeEmpty;
    gHighlighted[0] = gHighlighted[1] = nullptr;
}
