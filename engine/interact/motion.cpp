// The motion scheduler: the kind table, starting and stopping with
// deferral, collecting, pausing, speeds and direction, the moved-objects
// list and its statuses, the tick and the undo record of a motion start.
// Drag sessions are in motion_drag.cpp.
//
// Process-wide state: the running-motion count (motions of kinds other
// than 6 in every sketch).  Everything else lives in the current sketch's
// MotionState.

#include "engine/interact/motion.h"

#include <cstring>
#include <initializer_list>

#include "engine/base/constants.h"
#include "engine/base/err.h"
#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/calc/calc.h"
#include "engine/calc/param.h"
#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/documents/codec.h"
#include "engine/interact/interact.h"
#include "engine/interact/track.h"
#include "engine/objects/button.h"
#include "engine/objects/locus.h"
#include "platform/os.h"

// Indexed by motion kind. A kind that was never registered has an empty row, so the code below
// tests each callback before calling it.
MotionKindRow MotionKindTable[kMotionKindCount] = {};

namespace {

// The pixel scale of the display metrics: speeds are pixels a step at 1.0.
constexpr double kPixelScale = 1.0;
constexpr double kUserSpeedUnit = 3.0;  // a user speed of 1 is 3 pixels a step

constexpr uint32_t kGroupMotions = 7;
constexpr uint32_t kGroupMotionSpeed = 8;
// A bit mask, unlike the two plain group numbers above: 1 << 7 is 128, 1 << 8 is 256, together
// 384. UIC_InvalidateGroups takes the mask, UIC_InvalidateGroup a number.
constexpr uint32_t kGroupsMotion = 384;  // groups 7 and 8

// Undo items of a motion record.
constexpr uint32_t kItemMoved = 22;
// The class data of the objects in the moved item, one after the other in the same order.
constexpr uint32_t kItemSnapshot = 23;
// One item for each object: the object itself, then the words of its data thread.
constexpr uint32_t kItemSavedThread = 24;
// Pairs of object and value, closed by a pair of zero bytes.
constexpr uint32_t kItemValues = 25;
constexpr uint32_t kItemChain = 27;

// Raised in Motion_Start and lowered in FreeMotion, so a motion whose stop is deferred still
// counts until it is freed.
int32_t gRunning = 0;

Sketch* Current() { return Sketch_GetCurrent(); }

// Null without a current sketch. The state is that of whichever sketch is current, so work on
// another sketch needs a SketchCurrentGuard first.
MotionState* State() {
    Sketch* sketch = Current();
    return sketch ? &sketch->idle.motion : nullptr;
}

// False when there is no sketch at all, although both pointers are then equal. The modal bits
// describe the front sketch, so they are changed only behind this test.
Bool IsFront() { return Current() && Current() == Sketch_GetFront(); }

void Invalidate(uint32_t mask) {
    if (IsFront()) UIC_InvalidateGroups(mask);
}

// Drag motions stay out of the running count, the pause and the collected chains.
Bool Counts(const FundamentalMotionStruct* m) { return m->kind != kMotionKindDrag; }

// Calls visit(object, value flag) for each object the motion drives until
// visit answers false.
template <typename Visit>
void ForEachDriven(FundamentalMotionStruct* m, Visit visit) {
    // The callback fills in the object for index i and answers whether more follow. The object is
    // visited before that answer is tested, because the last one arrives together with 0: a motion
    // with a single object answers 0 at index 0 and is still visited once. An index that yields no
    // object is skipped.
    const MotionKindRow& row = Motion_KindRow(m->kind);
    if (!row.enumerate) return;
    for (uint32_t i = 0;; ++i) {
        GObjRef obj = nullptr;
        Bool value = 0;
        const Bool more = row.enumerate(m, i, &obj, &value);
        if (obj && !visit(obj, value)) return;
        if (!more) return;
    }
}

// The flag has to match as well: an object driven in its position is not found when its value is
// asked for, so one object can have a motion of each sort.
Bool Drives(FundamentalMotionStruct* m, GObjRef obj, Bool valueFlag) {
    Bool found = 0;
    ForEachDriven(m, [&](GObjRef o, Bool v) {
        found = o == obj && v == valueFlag;
        return !found;
    });
    return found;
}

// Motions marked as stopped may still be in the list, waiting to be freed; they do not count.
Bool HasCountingMotion(const MotionState* state) {
    for (FundamentalMotionStruct* m = state->activeMotions; m; m = m->next) {
        if (Counts(m) && !m->stopped) return 1;
    }
    return 0;
}

// While the counter is above zero Motion_Stop only marks motions, so the list's links stay valid
// under the walk. Walks may nest, and only the outermost EndWalk frees. Both functions need a
// current sketch, as the state is not tested.
void BeginWalk() { ++State()->numDeferredListChangeClients; }

void EndWalk() {
    MotionState* state = State();
    if (--state->numDeferredListChangeClients == 0) Motion_FlushDeferredStops();
}

// Clearing the source makes a second call do nothing, so each Button_BeginRun is matched by one
// Button_EndRun even when a stopped motion is released again by FreeMotion.
void ReleaseSource(FundamentalMotionStruct* m) {
    if (m->source) Button_EndRun(m->source);
    m->source = nullptr;
}

// Unlinks and frees a motion (outside any walk).
void FreeMotion(FundamentalMotionStruct* m) {
    MotionState* state = State();
    const MotionKindRow& row = Motion_KindRow(m->kind);
    // The kind cleans up first, while the motion and the data behind it are still intact.
    if (row.dispose) row.dispose(m);
    Invalidate(kGroupsMotion);
    if (Counts(m) && --gRunning == 0) UIC_InvalidateGroup(kGroupMotions);
    // Motion_Reset zeroes the count without freeing motions; a motion freed after that would take
    // it to -1, and the next start would then not be seen as the first.
    if (gRunning < 0) gRunning = 0;
    // The statuses in the moved list come partly from this motion, so the list is emptied and
    // built again at the next refresh.
    Motion_InvalidateMovedList();
    for (FundamentalMotionStruct** link = &state->activeMotions; *link; link = &(*link)->next) {
        if (*link == m) {
            *link = m->next;
            break;
        }
    }
    m->next = kMotionNotLinked;
    ReleaseSource(m);
    Mem_Free(m);
    // The pause ends with the last counting motion, even if drag motions remain. The modal bits
    // are left alone for a sketch that is not in front; Motion_UpdateModeFlags derives them from a
    // sketch's state.
    if (!HasCountingMotion(state)) {
        state->motionIsPaused = 0;
        if (IsFront()) {
            Track_ClearModalBits(kModalMotions | kModalPaused);
            UIC_InvalidateGroups(kGroupsMotion);
        } else {
            UIC_InvalidateGroup(kGroupMotions);
        }
    }
}

// The distinction matters in Motion_RebuildMovedList: a parent that has only the text status does
// not bring its children into the moved list.
uint32_t MovedStatusOf(GObjRef obj) {
    return (GObj_KindRow(obj->d.kind).kindFlags & kKindFlagTextPositioned) ? kMotionStatusMovedText
                                                                           : kMotionStatusMoved;
}

Bool IsMovedStatus(uint32_t status) {
    return status == kMotionStatusMovedText || status == kMotionStatusMoved || status == kMotionStatusValue ||
           status == kMotionStatusMovedValue;
}

}  // namespace

// ---- State and kinds ---------------------------------------------------------------------

void Motion_InitState(MotionState* state) { *state = MotionState{}; }

// A kind out of range gets a static empty row, so the reference is valid for any number and
// callers need only test the callbacks.
const MotionKindRow& Motion_KindRow(uint32_t kind) {
    static const MotionKindRow kNone{};
    return kind < kMotionKindCount ? MotionKindTable[kind] : kNone;
}

// The row is copied and replaces an earlier one for the same kind; a kind out of range is refused.
Bool Motion_RegisterKind(uint32_t kind, const MotionKindRow& row) {
    if (kind >= kMotionKindCount) return 0;
    MotionKindTable[kind] = row;
    return 1;
}

void Motion_ResetKindTable() {
    for (MotionKindRow& row : MotionKindTable) row = MotionKindRow{};
}

int32_t Motion_RunningCount() { return gRunning; }

// ---- Starting and stopping -------------------------------------------------------------

FundamentalMotionStruct* Motion_New(GObjRef target, GObjRef parameter, uint32_t kind, uint32_t modeArg,
                                    uint32_t directionArg, const void* settings) {
    if (kind >= kMotionKindCount) return nullptr;
    const MotionKindRow& row = Motion_KindRow(kind);
    // One block holds the common struct and, directly behind it at m + 1, the dataSize bytes of
    // the kind's own data. Motion_GetSpeedRange reads the speed from there.
    auto m = static_cast<FundamentalMotionStruct*>(
        Mem_Allocate(sizeof(FundamentalMotionStruct) + row.dataSize, kMemZeroFill));
    if (!m) return nullptr;
    // The marker is distinct from null, because null is the next link of the last motion in a
    // chain. Motion_CollectMotions relies on this to tell a collected motion from one not yet
    // collected.
    m->chainNext = kMotionNotLinked;
    m->next = kMotionNotLinked;
    m->kind = kind;
    m->target = target;
    m->stopped = 0;
    if (row.init) row.init(m, parameter, kind, modeArg, directionArg, settings);
    return m;
}

// Takes over the motion: on an error it has been freed and must not be used again. A null motion
// is answered as out of memory, so the result of Motion_New can be passed on untested.
TnqErr Motion_Start(FundamentalMotionStruct* motion, GObjRef source, Bool* newObjectsOut) {
    if (newObjectsOut) *newObjectsOut = 0;
    MotionState* state = State();
    if (!motion) return tnq::kErrOutOfMemory;
    if (!state) {
        Mem_Free(motion);
        return tnq::kErrOutOfMemory;
    }
    Invalidate(kGroupsMotion);
    motion->suspended = 0;
    motion->fresh = 1;
    motion->source = source;
    if (source) Button_BeginRun(source);
    const MotionKindRow& row = Motion_KindRow(motion->kind);
    if (row.start) {
        // The motion is neither linked nor counted yet, so it is taken apart here by hand;
        // FreeMotion would lower the running count for a motion that never raised it.
        if (const TnqErr err = row.start(motion)) {
            if (row.dispose) row.dispose(motion);
            ReleaseSource(motion);
            Mem_Free(motion);
            return err;
        }
    }
    Bool newObjects = 0;
    // The new motion replaces those that drive the same objects in the same way. It is not linked
    // yet, so the search cannot find the motion itself.
    ForEachDriven(motion, [&](GObjRef obj, Bool value) {
        if (FundamentalMotionStruct* older = Motion_FindDriving(obj, value)) {
            // Read before the stop, which may free the older motion. If that one was already
            // recorded for undo (fresh is 0), its replacement is not recorded again by
            // Motion_RecordUndo.
            motion->fresh = older->fresh;
            Motion_StopOne(older);
        } else {
            // At least one object was not driven before.
            newObjects = 1;
        }
        return true;
    });
    if (newObjectsOut) *newObjectsOut = newObjects;
    Motion_InvalidateMovedList();
    // Asked before the motion is linked, since it would otherwise find itself and the bit would
    // never be set.
    if (Counts(motion) && !HasCountingMotion(state) && IsFront()) Track_SetModalBits(kModalMotions);
    // Linked at the head, so a walk already under way does not reach it; a motion started from
    // within a tick takes its first step in a later one.
    motion->next = state->activeMotions;
    state->activeMotions = motion;
    // The new motion may drive something that is being dragged. The whole drag chain is gone
    // through again, and motions suspended earlier are passed over.
    if (IsFront() && Motion_DragIsActive(Current())) Motion_SuspendForDrag(Motion_DragChain());
    Sketch_StartIdleJob(Current());
    // The group is invalidated only on the step from 0 to 1, the counterpart of the step from 1 to
    // 0 in FreeMotion.
    if (Counts(motion) && gRunning++ == 0) UIC_InvalidateGroup(kGroupMotions);
    return 0;
}

// Outside a walk the motion is freed at once and the pointer is dead on return. Inside one it is
// only marked and stays in the list until the flush, but its button's run ends immediately.
// Stopping a motion twice within a walk does nothing more.
void Motion_Stop(FundamentalMotionStruct* motion) {
    MotionState* state = State();
    if (!motion || !state || motion->stopped) return;
    if (state->numDeferredListChangeClients > 0) {
        motion->stopped = 1;
        state->deferredDeleteMotionRequest = 1;
        ReleaseSource(motion);
        return;
    }
    FreeMotion(motion);
}

// Goes through a walk of its own, so the motion is freed at the EndWalk below, or at the end of an
// outer walk when one is open.
void Motion_StopOne(FundamentalMotionStruct* motion) {
    if (!State()) return;
    BeginWalk();
    Motion_Stop(motion);
    EndWalk();
}

// Frees the marked motions, and so may run only when no walk is open; the counter is not tested
// here, but EndWalk and the tick test it before calling.
void Motion_FlushDeferredStops() {
    MotionState* state = State();
    if (!state || !state->deferredDeleteMotionRequest) return;
    state->deferredDeleteMotionRequest = 0;
    for (FundamentalMotionStruct* m = state->activeMotions; m;) {
        // Read first, because FreeMotion overwrites the link and frees the block.
        FundamentalMotionStruct* next = m->next;
        if (m->stopped) FreeMotion(m);
        m = next;
    }
}

// Answers the first motion that is not stopped and drives the object with this flag. Motion_Start
// replaces earlier ones, so it uses this to find what it has to stop.
FundamentalMotionStruct* Motion_FindDriving(GObjRef obj, Bool valueFlag) {
    MotionState* state = State();
    for (FundamentalMotionStruct* m = state ? state->activeMotions : nullptr; m; m = m->next) {
        if (!m->stopped && Drives(m, obj, valueFlag)) return m;
    }
    return nullptr;
}

// Suspends the motions that work against the drag, that is, those that drive the position of an
// object the drag moves. Motions of values go on. The chain ends at the entry without an object.
void Motion_SuspendForDrag(const ConstructMoverEntry* chain) {
    MotionState* state = State();
    if (!state || !chain) return;
    auto suspendDriving = [&](GObjRef obj) {
        for (FundamentalMotionStruct* m = state->activeMotions; m; m = m->next) {
            if (m->stopped || m->suspended || !Drives(m, obj, 0)) continue;
            // Set before the kind is told, and tested above, so a motion that drives several
            // dragged objects is refreshed once.
            m->suspended = 1;
            if (const auto refresh = Motion_KindRow(m->kind).refresh) refresh(m, 1);
        }
    };
    for (const ConstructMoverEntry* e = chain; e->obj; ++e) {
        // Entries that do not move as a whole leave the motions of their objects running.
        if (!(e->motion & kMotionWhole)) continue;
        suspendDriving(e->obj);
        if (e->obj->d.relation != kConstraintPointOnPath) continue;
        // The motions that drive the path's givens pause as well.
        GObjRef path = GObjList_GetItem(e->obj->parents, 0);
        ConstructMoverEntry* movers = nullptr;
        ConstructAnalysedEntry* analysed = nullptr;
        if (path && Construct_AnalyzeRoles(path, kConstructSingleObject, kAnalyzeTranslate, &movers, &analysed)) {
            // The dragged point slides on the path, so a motion that moves the path from below
            // would pull it away. The analysis tells which objects move when the path is
            // translated.
            for (const ConstructMoverEntry* p = movers; p->obj; ++p) {
                if (p->motion & kMotionWhole) suspendDriving(p->obj);
            }
            // On success both arrays belong to this function.
            Mem_Free(movers);
            Mem_Free(analysed);
        }
    }
}

// Chains motions through chainNext, apart from the list's own next links. There is one such link
// in a motion, so only one chain can exist at a time: the caller walks it and sets each chainNext
// back to kMotionNotLinked. Stopped motions and drag motions are left out.
FundamentalMotionStruct* Motion_CollectMotions(Bool onlySelection) {
    MotionState* state = State();
    if (!state) return nullptr;
    Motion_RefreshMovedList();
    FundamentalMotionStruct* chain = nullptr;
    if (!onlySelection) {
        for (FundamentalMotionStruct* m = state->activeMotions; m; m = m->next) {
            if (!Counts(m) || m->stopped) continue;
            // Prepending reverses the order: a list A, B, C is collected as C, B, A.
            m->chainNext = chain;
            chain = m;
        }
        return chain;
    }
    // Counts down as motions are found, so that the search through the selection ends as soon as
    // none is left.
    int32_t uncollected = 0;
    for (FundamentalMotionStruct* m = state->activeMotions; m; m = m->next) {
        m->chainNext = kMotionNotLinked;
        if (Counts(m) && !m->stopped) ++uncollected;
    }
    struct Walk {
        FundamentalMotionStruct** chain;
        int32_t* uncollected;
        uint32_t mark;
        MotionState* state;
    } walk{&chain, &uncollected, Depend_NewMark(), state};
    // Climbs from a selected object towards its parents until it meets objects that motions drive
    // directly. Selecting a segment thus collects the motion that moves its end point.
    auto visit = [](GObjRef obj, void* refcon) -> Bool {
        auto* w = static_cast<Walk*>(refcon);
        const uint32_t status = obj->motionStatus;
        // A range test, so it depends on the statuses from kMotionStatusMovedText to
        // kMotionStatusMovedValue standing together in the enumeration.
        if (status >= kMotionStatusMovedText && status <= kMotionStatusMovedValue) {
            // An object can be driven in its value and its position at once, so both are looked
            // for. The chainNext test keeps a motion that drives several objects from being
            // chained twice.
            for (Bool value : {Bool{1}, Bool{0}}) {
                for (FundamentalMotionStruct* m = w->state->activeMotions; m; m = m->next) {
                    if (!Counts(m) || m->stopped || m->chainNext != kMotionNotLinked || !Drives(m, obj, value)) continue;
                    m->chainNext = *w->chain;
                    *w->chain = m;
                    --*w->uncollected;
                }
            }
            return 0;
        }
        // An object outside the moved list is not climbed any further. The mark lets a parent
        // shared by two selected objects be climbed only once.
        if (status == kMotionStatusNone || obj->affectUs == w->mark) return 0;
        obj->affectUs = w->mark;
        return 1;
    };
    Sketch* sketch = Current();
    for (GObjRef obj = sketch->firstSelGObj; obj && obj != kNotListed && uncollected > 0; obj = obj->nextSelGObj) {
        Depend_WalkParents(1, obj, visit, &walk);
    }
    return chain;
}

void Motion_StopAll(uint32_t flags) {
    MotionState* state = State();
    if (!state || !state->activeMotions) return;
    // Collected before the walk begins; the links of the chain stay good through the loop because
    // the walk keeps stopped motions allocated.
    FundamentalMotionStruct* chain = Motion_CollectMotions((flags & kMotionStopOnlySelection) != 0);
    BeginWalk();
    for (FundamentalMotionStruct* m = chain; m && m != kMotionNotLinked;) {
        FundamentalMotionStruct* next = m->chainNext;
        m->chainNext = kMotionNotLinked;
        if (!m->stopped) {
            GObjRef target = m->target;
            // A target that does not exist at the moment or is hidden is not selected, but its
            // motion stops all the same.
            if ((flags & kMotionStopSelectTargets) && target && target->geomExists && target->d.hidden == 0) {
                Sel_SelectObject(target);
            }
            Motion_Stop(m);
        }
        m = next;
    }
    EndWalk();
}

// Stops every motion that this button started and still runs. Reading next beforehand is enough,
// as the walk frees nothing before EndWalk.
void Motion_StopForSource(GObjRef button) {
    MotionState* state = State();
    if (!state || !button) return;
    BeginWalk();
    for (FundamentalMotionStruct* m = state->activeMotions; m;) {
        FundamentalMotionStruct* next = m->next;
        if (!m->stopped && m->source == button) Motion_Stop(m);
        m = next;
    }
    EndWalk();
}

// Ends what moves the object, with position and value motions chosen separately. A motion that
// goes on but has the object as its source lets go of it, so that it keeps no pointer to an object
// that leaves.
void Motion_StopForObject(GObjRef obj, Bool stopPositionMotions, Bool stopValueMotions) {
    MotionState* state = State();
    // Objects leave sketches all the time; with nothing moving there is
    // nothing to stop.
    if (!state || !obj || (!state->activeMotions && !Motion_DragIsActive(Current()))) return;
    BeginWalk();
    for (FundamentalMotionStruct* m = state->activeMotions; m;) {
        FundamentalMotionStruct* next = m->next;
        if (!m->stopped) {
            const Bool stop = m->kind == kMotionKindValue ? stopValueMotions : stopPositionMotions;
            // This asks the kind's own callback, not the enumeration behind the Drives helper; a
            // kind without the callback is not stopped here.
            const auto drives = Motion_KindRow(m->kind).drives;
            if (stop && drives && drives(m, obj)) {
                Motion_Stop(m);
            } else if (m->source == obj) {
                ReleaseSource(m);
            }
        }
        m = next;
    }
    EndWalk();
    Motion_RefreshMovedList();
    // The refresh may have put the object back in the list. Emptying the list takes the object
    // out, so no link leads through it afterwards.
    if (obj->motionStatus != kMotionStatusNone) Motion_InvalidateMovedList();
}

// ---- Pause, speed and direction --------------------------------------------------------

void Motion_TogglePause() {
    MotionState* state = State();
    // With nothing running there is nothing to pause: a paused sketch
    // without motions would start its next motions frozen.
    if (!state || !HasCountingMotion(state)) return;
    // One flag for the whole sketch: the motions stay in the list, and the tick passes over the
    // counting ones.
    state->motionIsPaused = state->motionIsPaused ? 0 : 1;
    if (IsFront()) {
        if (state->motionIsPaused) {
            Track_SetModalBits(kModalPaused);
        } else {
            Track_ClearModalBits(kModalPaused);
        }
        UIC_InvalidateGroups(kGroupsMotion);
    }
}

void Motion_SetSpeedAll(double value, Bool onlySelection, Bool relative) {
    // An absolute speed comes in user units: 2 becomes 2 * 3 * 1 = 6 pixels a step. A relative
    // value goes to the kind as it is, with the flag telling which it got.
    const double speed = relative ? value : value * kUserSpeedUnit * kPixelScale;
    for (FundamentalMotionStruct* m = Motion_CollectMotions(onlySelection); m && m != kMotionNotLinked;) {
        FundamentalMotionStruct* next = m->chainNext;
        m->chainNext = kMotionNotLinked;
        if (const auto setSpeed = Motion_KindRow(m->kind).setSpeed) setSpeed(m, speed, relative);
        m = next;
    }
}

void Motion_ReverseAll(Bool onlySelection) {
    for (FundamentalMotionStruct* m = Motion_CollectMotions(onlySelection); m && m != kMotionNotLinked;) {
        FundamentalMotionStruct* next = m->chainNext;
        m->chainNext = kMotionNotLinked;
        if (const auto reverse = Motion_KindRow(m->kind).reverse) reverse(m);
        m = next;
    }
}

// The lowest and highest speed in user units. Motions at speed 0 are left out; when none remains
// the answer is 0 and the range is 0 to 0, though reversibleOut may still be set.
Bool Motion_GetSpeedRange(Bool onlySelection, double range[2], Bool* reversibleOut) {
    range[0] = range[1] = 0;
    if (reversibleOut) *reversibleOut = 0;
    Bool any = 0;
    for (FundamentalMotionStruct* m = Motion_CollectMotions(onlySelection); m && m != kMotionNotLinked;) {
        FundamentalMotionStruct* next = m->chainNext;
        m->chainNext = kMotionNotLinked;
        const MotionKindRow& row = Motion_KindRow(m->kind);
        if (reversibleOut && row.isReversible && row.isReversible(m)) *reversibleOut = 1;
        // A negative offset means a kind without a speed, and the whole double must lie within the
        // kind's data: with a dataSize of 24 an offset of 16 passes (16 + 8 = 24) and 20 does not.
        if (row.speedOffset >= 0 && static_cast<uint32_t>(row.speedOffset) + sizeof(double) <= row.dataSize) {
            double speed = 0;
            std::memcpy(&speed, reinterpret_cast<const uint8_t*>(m + 1) + row.speedOffset, sizeof speed);
            // The sign is dropped, so a motion running backwards at -6 counts as 6.
            if (speed < 0) speed = -speed;
            if (speed != 0) {
                // The range starts at 0, which would win as the minimum; the first speed found
                // therefore sets both ends.
                if (!any || speed < range[0]) range[0] = speed;
                if (!any || speed > range[1]) range[1] = speed;
                any = 1;
            }
        }
        m = next;
    }
    if (!any) return 0;
    // The reverse of the conversion in Motion_SetSpeedAll: 3 and 9 pixels a step are answered as 1
    // and 3.
    range[0] /= kUserSpeedUnit * kPixelScale;
    range[1] /= kUserSpeedUnit * kPixelScale;
    return 1;
}

void Motion_SetSpeed(double speed) {
    SketchCurrentGuard front(Sketch_GetFront());
    Sketch* sketch = Current();
    if (!sketch) return;
    // With a selection only the motions that affect it change speed; with none, all of them do.
    Motion_SetSpeedAll(speed, sketch->firstSelGObj != nullptr, 0);
    UIC_InvalidateGroup(kGroupMotionSpeed);
}

// ---- The moved-objects list ---------------------------------------------------------------

void Motion_InvalidateMovedList() {
    MotionState* state = State();
    // A stale list has already been emptied, so there is nothing to clear. Emptying sets each
    // object back to no status and no link, which the rebuild counts on when it combines statuses.
    if (!state || state->affectList_isStale) return;
    state->affectList_isStale = 1;
    for (GObjRef obj = state->globalAffectList; obj && obj != kNotListed;) {
        GObjRef next = obj->nextMotionAffected;
        obj->nextMotionAffected = kNotListed;
        obj->motionStatus = kMotionStatusNone;
        obj = next;
    }
    state->globalAffectList = nullptr;
}

// Marks the objects moved by the drag and by motions, then goes through the sketch once to find
// what depends on them. With onlyFresh it takes just those not yet recorded for undo and uses up
// their fresh flags, so a second call finds them gone.
void Motion_RebuildMovedList(Bool onlyFresh) {
    MotionState* state = State();
    if (!state) return;
    Sketch* sketch = Current();
    state->affectList_isStale = 0;  // so that the invalidation below empties it
    Motion_InvalidateMovedList();
    // Lets Motion_RefreshMovedList notice that the sketch's objects changed since this build.
    state->cachedSketchGraphStability = sketch->SketchGraphStability;
    uint32_t counted = 0;
    GObjRef rememberedPoint = nullptr;
    auto count = [&](GObjRef obj) {
        // Kept only if the very first object counted is a point; together with counted == 1 below
        // it means that a single point is all that moves.
        if (counted == 0 && obj->d.kind == kKindPoint) rememberedPoint = obj;
        ++counted;
    };
    if (IsFront() && Motion_DragIsActive(sketch) && (!onlyFresh || Motion_DragTakeFresh(0))) {
        if (onlyFresh) Motion_DragTakeFresh(1);
        for (const ConstructMoverEntry* e = Motion_DragChain(); e && e->obj; ++e) {
            if (!(e->motion & kMotionWhole)) continue;
            e->obj->motionStatus = MovedStatusOf(e->obj);
            count(e->obj);
        }
    }
    for (FundamentalMotionStruct* m = state->activeMotions; m; m = m->next) {
        if (m->stopped || (onlyFresh && !m->fresh)) continue;
        if (onlyFresh) m->fresh = 0;
        ForEachDriven(m, [&](GObjRef obj, Bool value) {
            uint32_t& status = obj->motionStatus;
            // The two flags combine in either order: a position motion followed by a value motion
            // on one object gives kMotionStatusMovedValue, and so does the reverse.
            if (value) {
                status = status == kMotionStatusMovedText || status == kMotionStatusMoved ? kMotionStatusMovedValue
                                                                                          : kMotionStatusValue;
            } else {
                status = status == kMotionStatusValue ? kMotionStatusMovedValue : MovedStatusOf(obj);
            }
            count(obj);
            return true;
        });
    }
    GObjRef head = nullptr;
    GObjRef tail = nullptr;
    // Appends at the tail, so the list keeps the order of the sketch and a parent is recomputed
    // before its children.
    auto join = [&](GObjRef obj) {
        obj->nextMotionAffected = nullptr;
        if (tail) {
            tail->nextMotionAffected = obj;
        } else {
            head = obj;
        }
        tail = obj;
    };
    if (counted > 0) {
        // A child's status is read off its parents' statuses, so this single pass needs parents to
        // stand before their children in the sketch's list.
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
            uint32_t parentCount = 0;
            GObjRef* parents = GObjList_GetItemsAndCount(obj->parents, &parentCount);
            Bool found = 0;
            Bool allMoving = 1;
            for (uint32_t i = 0; i < parentCount; ++i) {
                const uint32_t status = parents[i]->motionStatus;
                // Such a parent does not bring the object into the list by itself, but the object
                // can no longer count as moving along with all its parents.
                if (status == kMotionStatusNone || status == kMotionStatusMovedText) {
                    allMoving = 0;
                    continue;
                }
                // Parents from the fifth on share one role position: the sixth, with i = 5, is
                // looked up as position 4.
                const uint32_t position = i < 4 ? i : 4;
                // A parent without a role in a translation does not count as a moving one for this
                // object.
                if (Construct_RoleCode(obj->d.relation, kAnalyzeTranslate, position) == kRoleNone) continue;
                found = 1;
                // Both answers are settled by now, and further parents could not change them.
                if (!allMoving) break;
            }
            uint32_t& status = obj->motionStatus;
            // A moving parent raises the status of an object that is itself driven. One driven in
            // its value keeps its status and just joins the list.
            if (found) {
                const uint32_t relation = obj->d.relation;
                const Bool recomputes = Construct_HasFlag(relation, kConstraintFlagRecomputeWhenMoved);
                if (status == kMotionStatusMovedText) {
                    status = kMotionStatusMoved;
                } else if (status == kMotionStatusMoved) {
                    if (recomputes) status = kMotionStatusMovedRecomputed;
                } else if (status == kMotionStatusNone) {
                    // A locus of the one dragged point keeps its samples.
                    if ((relation == kConstraintGeomLocus || relation == kConstraintCustomTransformedPath) &&
                        rememberedPoint && counted == 1 && parentCount >= 3 && parents[2] == rememberedPoint &&
                        Locus_GetSamplingForm(obj) <= 1 && parents[1]->motionStatus == kMotionStatusNone) {
                        // Its status stays none, so it is not recomputed and does not bring its
                        // own children into the list.
                        continue;
                    }
                    if (Construct_HasFlag(relation, kConstraintFlagFunction)) {
                        status = kMotionStatusExistenceOnly;
                    } else if (recomputes || !allMoving) {
                        // With two parents of which one moves, the object is recomputed; if both
                        // move and the relation has no recompute flag, it gets
                        // kMotionStatusAllParentsMove.
                        status = kMotionStatusRecomputed;
                    } else {
                        status = kMotionStatusAllParentsMove;
                    }
                }
                join(obj);
            } else if (IsMovedStatus(status)) {
                join(obj);
            }
        }
    }
    state->globalAffectList = head;
    // Cleared once more, because the invalidation at the start of the rebuild set it.
    state->affectList_isStale = 0;
}

void Motion_RefreshMovedList() {
    MotionState* state = State();
    if (!state) return;
    if (state->affectList_isStale || state->cachedSketchGraphStability != Current()->SketchGraphStability) {
        Motion_RebuildMovedList(0);
    }
}

// ---- The tick ----------------------------------------------------------------------------

namespace {

// Recomputes the moved-objects list in order and redraws what changed.
void RecomputeMoved() {
    // Gathers one area from the bounds of each object before and after its recompute, so that the
    // old place is redrawn as well as the new one, and invalidates it once at the end.
    MotionState* state = State();
    INT_Rect area;
    INT_SetEmptyRect(&area);
    for (GObjRef obj = state->globalAffectList; obj && obj != kNotListed; obj = obj->nextMotionAffected) {
        if (obj->motionStatus == kMotionStatusExistenceOnly) {
            const Bool existed = obj->geomExists;
            INT_Rect before;
            INT_SetEmptyRect(&before);
            // Taken before the recompute, which can change the bounds. Both rectangles stay apart
            // from the common area and join it only if the object began or ceased to exist.
            GObj_UnionBounds(&before, obj);
            INT_Rect after;
            INT_SetEmptyRect(&after);
            GObj_Recompute(obj, &after, 1);
            if (existed != obj->geomExists) {
                INT_UnionRect(&before, &area);
                INT_UnionRect(&after, &area);
            }
            continue;
        }
        GObj_UnionBounds(&area, obj);
        GObj_Recompute(obj, &area, 1);
    }
    Sketch_InvalRect(&area);
}

}  // namespace

// Takes one step of each motion and of the drag, then recomputes what depends on them, and frees
// finished motions last. The answer is 1 while something goes on; otherwise it is the pause flag,
// so a paused sketch with motions still answers true.
Bool Motion_Tick() {
    MotionState* state = State();
    if (!state) return 0;
    Sketch* sketch = Current();
    Motion_RefreshMovedList();
    const Bool dragging = Motion_DragIsActive(sketch);
    if (!state->activeMotions && !dragging) return 0;
    BeginWalk();
    OS_UpdateSketchRect(sketch);
    Bool continues = 0;
    Bool stoppedAny = 0;
    for (FundamentalMotionStruct* m = state->activeMotions; m;) {
        FundamentalMotionStruct* next = m->next;
        // The pause holds back only the counting motions, while a suspended motion waits whatever
        // its kind.
        if (!m->suspended && !m->stopped && (!Counts(m) || !state->motionIsPaused)) {
            // Done before the step, while the objects are still at their old place.
            ForEachDriven(m, [&](GObjRef obj, Bool) {
                ++obj->constraintStability;
                Sketch_InvalObject(obj);
                return true;
            });
            const auto step = Motion_KindRow(m->kind).step;
            // A motion ends when its step answers 0, or when its kind has no step. The stop only
            // marks it, as the walk is open.
            if (step && step(m)) {
                continues = 1;
            } else {
                Motion_Stop(m);
                stoppedAny = 1;
            }
        }
        m = next;
    }
    if (dragging) {
        Motion_DragStep();
        continues = 1;
    }
    // The counter is lowered by hand instead of through EndWalk: freeing a motion empties the
    // moved list, and the objects of a motion that just took its last step would then not be
    // recomputed. The flush follows below.
    --state->numDeferredListChangeClients;
    if (continues || state->deferredDeleteMotionRequest) {
        Motion_RefreshMovedList();
        RecomputeMoved();
    }
    if (state->numDeferredListChangeClients == 0) Motion_FlushDeferredStops();
    // A tick in which every motion was paused or suspended leaves this unchanged.
    if (continues || stoppedAny) ++state->motionStability;
    return continues ? 1 : state->motionIsPaused;
}

void Motion_RecomputeMoved() {
    // Works on the list as it stands, without a refresh; after an invalidation the list is empty
    // and no object is recomputed.
    if (State()) RecomputeMoved();
}

// Records what freshly started motions are about to change. A first pass over the moved list adds
// up the sizes, a second writes the payloads; both must choose the same objects, or the writing
// would not fit the space asked for. Data is taken as it is at the call.
TnqErr Motion_RecordUndo(const UndoDescriptor* descriptor, GObjRef objectChain) {
    MotionState* state = State();
    if (!state) return 0;
    Motion_RebuildMovedList(1);
    uint32_t moved = 0;
    uint32_t recomputed = 0;
    uint32_t values = 0;
    uint32_t chainCount = 0;
    size_t snapshotBytes = 0;
    size_t threadBytes = 0;
    for (GObjRef obj = state->globalAffectList; obj && obj != kNotListed; obj = obj->nextMotionAffected) {
        const uint32_t status = obj->motionStatus;
        if (IsMovedStatus(status)) {
            ++moved;
            snapshotBytes += Codec_GetClassDataSize(obj);
        }
        if (status == kMotionStatusMovedRecomputed) {
            ++recomputed;
            threadBytes += sizeof(GObjRef) * (1 + size_t{GObjList_Count(obj->dataThread)});
        }
        if (status == kMotionStatusValue || status == kMotionStatusMovedValue) ++values;
    }
    for (GObjRef obj = objectChain; obj; obj = obj->nextArg) {
        if (obj->geomExists && obj->d.hidden == 0) ++chainCount;
    }
    const size_t pair = sizeof(GObjRef) + sizeof(double);
    // With 8-byte pointers, 3 moved objects with 40 bytes of class data, 2 of them with values,
    // need 24 + 40 + 16 * 3 = 112 bytes. The third pair is the closing one.
    const size_t bytes = sizeof(GObjRef) * moved + snapshotBytes + threadBytes + (values ? pair * (values + 1) : 0) +
                         (objectChain ? sizeof(GObjRef) * chainCount : 0);
    // The moved item and the snapshot are always written, even when empty; the example above has 2
    // + 1 = 3 items.
    const uint32_t items = 2 + recomputed + (values ? 1 : 0) + (objectChain ? 1 : 0);
    uint8_t* cursor = nullptr;
    UndoRecord* record = Undo_BeginRecord(descriptor, items, bytes, &cursor);
    if (!record) {
        // The list was built for fresh motions only, so it must not stay behind for the tick to
        // use. The same holds at the end of the function.
        Motion_InvalidateMovedList();
        return tnq::kErrOutOfMemory;
    }
    // Item payloads are written pointer by pointer: the objects' nextArg
    // links belong to the chain that was passed in.
    Undo_AddItem(&cursor, kItemMoved, static_cast<uint32_t>(sizeof(GObjRef) * moved));
    for (GObjRef obj = state->globalAffectList; obj && obj != kNotListed; obj = obj->nextMotionAffected) {
        if (!IsMovedStatus(obj->motionStatus)) continue;
        Mem_Store(cursor, obj);
        cursor += sizeof(GObjRef);
    }
    Undo_AddItem(&cursor, kItemSnapshot, static_cast<uint32_t>(snapshotBytes));
    uint8_t* snapshotEnd = cursor + snapshotBytes;
    for (GObjRef obj = state->globalAffectList; obj && obj != kNotListed; obj = obj->nextMotionAffected) {
        if (IsMovedStatus(obj->motionStatus)) Interact_WriteClassData(obj, &cursor, snapshotEnd);
    }
    // The next item starts at the reserved end, however far the writing of class data moved the
    // cursor.
    cursor = snapshotEnd;
    // Objects moved and also recomputed keep their data-thread words, which
    // the undo exchanges together with the snapshot.
    for (GObjRef obj = state->globalAffectList; obj && obj != kNotListed; obj = obj->nextMotionAffected) {
        if (obj->motionStatus != kMotionStatusMovedRecomputed) continue;
        uint32_t count = 0;
        GObjRef* words = GObjList_GetItemsAndCount(obj->dataThread, &count);
        // The extra word is the object that owns the thread, stored in front of the words.
        Undo_AddItem(&cursor, kItemSavedThread, static_cast<uint32_t>(sizeof(GObjRef) * (1 + size_t{count})));
        Mem_Store(cursor, obj);
        if (count) std::memcpy(cursor + sizeof(GObjRef), words, sizeof(GObjRef) * count);
        cursor += sizeof(GObjRef) * (1 + size_t{count});
    }
    if (values) {
        Undo_AddItem(&cursor, kItemValues, static_cast<uint32_t>(pair * (values + 1)));
        for (GObjRef obj = state->globalAffectList; obj && obj != kNotListed; obj = obj->nextMotionAffected) {
            if (obj->motionStatus != kMotionStatusValue && obj->motionStatus != kMotionStatusMovedValue) continue;
            Mem_Store(cursor, obj);
            Mem_Store(cursor + sizeof(GObjRef), Param_GetValue(obj));
            cursor += pair;
        }
        // The zero pair marks the end, since a null object cannot occur among the entries.
        std::memset(cursor, 0, pair);
        cursor += pair;
    }
    if (objectChain) {
        Undo_AddItem(&cursor, kItemChain, static_cast<uint32_t>(sizeof(GObjRef) * chainCount));
        for (GObjRef obj = objectChain; obj; obj = obj->nextArg) {
            // The same test as in the counting loop, which chainCount depends on.
            if (!obj->geomExists || obj->d.hidden != 0) continue;
            Mem_Store(cursor, obj);
            cursor += sizeof(GObjRef);
        }
    }
    Undo_CommitRecord(record, 0);
    Motion_InvalidateMovedList();
    return 0;
}

// Derives the two bits anew from the given sketch, which the guard makes current for the call. A
// running sketch that is paused gets both, one without counting motions neither.
void Motion_UpdateModeFlags(Sketch* sketch) {
    SketchCurrentGuard guard(sketch);
    MotionState* state = State();
    // Remembered so that the command groups are invalidated only if the bits really change.
    const uint16_t before = Track_GetModalState() & (kModalMotions | kModalPaused);
    uint16_t bits = 0;
    if (state && HasCountingMotion(state)) {
        bits = kModalMotions;
        if (state->motionIsPaused) bits |= kModalPaused;
    }
    Track_ClearModalBits(kModalMotions | kModalPaused);
    Track_SetModalBits(bits);
    if (bits != before) UIC_InvalidateGroups(kGroupsMotion);
}

// Clears the count and the drag session only. The motions themselves belong to their sketches and
// are not freed here, and the kind table stays registered.
void Motion_Reset() {
    gRunning = 0;
    Motion_ResetDrag();
}
