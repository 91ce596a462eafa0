// The sketch record, the current and front sketch, invalidation and
// extents, traces and the per-sketch idle step.  The drawing pass is in
// sketch_draw.cpp.
//
// Process-wide state kept here: the current sketch and book, the front
// sketch and book, and the is-front flag (true while the current sketch is
// the front sketch).  The current sketch's arena is the installed one.

#include "engine/core/sketch.h"

#include "engine/core/undo.h"
#include "platform/drawmetrics.h"

#include <cstring>

#include "engine/base/constants.h"
#include "engine/base/intgeom.h"
#include "engine/base/listener.h"
#include "engine/base/mem.h"
#include "engine/base/units.h"
#include "engine/commands/prefs.h"
#include "engine/commands/uic.h"
#include "engine/core/gobj.h"
#include "engine/core/pick.h"
#include "engine/documents/book.h"
#include "engine/interact/balloon.h"
#include "engine/interact/clip.h"
#include "engine/interact/emphasis.h"
#include "engine/interact/motion.h"
#include "engine/interact/script.h"
#include "engine/interact/status.h"
#include "engine/interact/track.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfsedit.h"
#include "engine/objects/button.h"
#include "engine/objects/xform.h"
#include "platform/os.h"

namespace {

Sketch* gCurrentSketch = nullptr;
BookRecord* gCurrentBook = nullptr;
Sketch* gFrontSketch = nullptr;
BookRecord* gFrontBook = nullptr;
Bool gIsFront = 0;

// Any of these hooks may be null, and all are null until the platform fills them in, so each call
// tests its hook first.
SketchPlatformProcs gPlatform = {};

// Sketch listener message.
constexpr intptr_t kSketchDisposed = 1;

// Command groups.
constexpr uint32_t kGroupEraseTraces = 13;

// Interaction states kept when a sketch comes in front.
constexpr uint32_t kModesKeptAtActivation = 6;

// Idle job timing, in ticks.
constexpr int64_t kIdlePeriod = 2;
constexpr uint64_t kLateFrameTicks = 6;

// A new sketch repaints everything.
constexpr INT_Rect kEverything = {-32640, -32640, 32639, 32639};
// Sketch_InvalRect (null).
constexpr INT_Rect kInvalidateAll = {-20000, -20000, 20000, 20000};
constexpr INT_Rect kWholeSketchRange = {-tnq::kCoordClamp, -tnq::kCoordClamp, tnq::kCoordClamp, tnq::kCoordClamp};

// A locus wider or higher than this many screen inches is clipped to the
// visible rectangle when asked.
constexpr int32_t kHugeLocusInches = 7;

constexpr INT_Point kNoPasteOrigin = {32767, 32767};

// Visibility takes both: geometry that currently exists and a hidden state of 0. Bounds and
// invalidation skip everything else.
Bool IsShown(GObjRef obj) { return obj->geomExists && obj->d.hidden == 0; }

Bool SameRect(const INT_Rect& a, const INT_Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

Bool IdleJobAction(JobStruct* job, Bool) { return Sketch_IdleStep(job); }

void StopIdleJob(Sketch* sketch) {
    // Job_Stop expects a listed job, and a job is listed exactly while active.
    if (sketch->idle.idleJob.active) Job_Stop(&sketch->idle.idleJob);
}

}  // namespace

// ---- Platform -----------------------------------------------------------------------------

SketchPlatformProcs& Sketch_PlatformProcs() { return gPlatform; }

void Sketch_ResetPlatformProcs() { gPlatform = SketchPlatformProcs{}; }

double Sketch_LargestPointExtent() { return OS_LargestPointExtent(); }

// ---- Sketch -------------------------------------------------------------------------

Sketch* Sketch_New(uint32_t arenaSlots, BookRecord* book) {
    // When the arena cannot be made, the record is the only thing allocated so far, so freeing it
    // is the whole cleanup.
    auto sketch = static_cast<Sketch*>(Mem_Allocate(sizeof(Sketch), kMemZeroFill | kMemNoReserve));
    if (!sketch) return nullptr;
    if (!GObjList_NewArena(&sketch->web, arenaSlots)) {
        Mem_Free(sketch);
        return nullptr;
    }
    // Everything not set here is zero: lists, layers, marks, undo, names,
    // tables, balloons, counters.
    sketch->d.pref = Prefs_App().sketch;
    Xform_InitDialogDefaults(sketch->transformControls);
    INT_SetEmptyRect(&sketch->traceRect);
    INT_SetEmptyRect(&sketch->renderRect);
    sketch->dirtyRect = kEverything;
    sketch->idle.thisSketch = sketch;
    Motion_InitState(&sketch->idle.motion);
    OS_Print_InitSettings(&sketch->printInfo);
    sketch->lastPasteOrigin = kNoPasteOrigin;
    Label_InitSequencePool(sketch);
    sketch->sketchbook = book;
    // The zero fill would leave both scales at 0. Sketch_HitTolerance divides by xScale and would
    // have to fall back to 1.
    sketch->xScale = 1.0;
    sketch->yScale = 1.0;
    return sketch;
}

// The sketch is made current for its own teardown, because the steps below work on the current
// sketch and the installed arena. The order matters: edited text, then history, then objects, then
// listeners, then the arena, and the record itself last. The sketch that was current before is put
// back near the end.
void Sketch_Dispose(Sketch* sketch) {
    if (!sketch) return;
    Sketch* previous = nullptr;
    Sketch_SetCurrent(sketch, &previous);
    Sketch_Deactivate(sketch);
    // A text edited in place is ended (and kept) while its object lives.
    if (sketch->mfsSession) {
        if (MFS_NodeStruct* tree = MFSEdit_EndSession(sketch->mfsSession, 0)) MFS_DisposeNode(tree);
        sketch->mfsSession = nullptr;
    }
    GObj_DropPlacementIndex(sketch);
    // The history holds deleted objects of this sketch: it goes first.
    Undo_FreeHistory(sketch);
    for (GObjRef obj = sketch->lastGObj; obj;) {
        // The link is read before the object is disposed, since the object cannot be asked
        // afterwards.
        GObjRef before = obj->prevGObj;
        GObj_Dispose(obj, 0, 1);
        obj = before;
    }
    sketch->firstGObj = sketch->lastGObj = sketch->firstSelGObj = nullptr;
    std::memset(sketch->drawingLayerHead, 0, sizeof sketch->drawingLayerHead);
    std::memset(sketch->drawingLayerLastHit, 0, sizeof sketch->drawingLayerLastHit);
    Pick_ForgetSketch(sketch);
    // Listeners hear of the disposal while the record is still allocated. The queue is emptied
    // only after they have been told.
    Listener_Broadcast(&sketch->listeningQueue, sketch, kSketchDisposed);
    Listener_RemoveAll(&sketch->listeningQueue);
    GObjList_FreeArena();  // the sketch's own, installed above
    sketch->web = nullptr;
    Mem_Free(sketch->sketchName);
    Mem_Free(sketch->SObjTable);
    Mem_Free(sketch->GivensInfo);
    Mem_Free(sketch->unicodeScriptComment);
    sketch->sketchName = nullptr;
    sketch->SObjTable = nullptr;
    sketch->GivensInfo = nullptr;
    sketch->unicodeScriptComment = nullptr;
    // Sketch_SetCurrent writes the arena handle it swaps out into the outgoing sketch's web field,
    // so this has to happen before the record is freed.
    Sketch_SetCurrent(nullptr, nullptr);
    // Sketch_ActivateFront still ends tracking in the old front sketch, which is this one, so it
    // also needs the record alive.
    if (sketch == gFrontSketch) Sketch_ActivateFront();  // no sketch is current: none is front
    // The sketch that was current before may be this one, which is gone.
    if (previous != sketch) Sketch_SetCurrent(previous, nullptr);
    if (gPlatform.releaseSketchData) gPlatform.releaseSketchData(sketch);
    Mem_Free(sketch);
}

// Stops what runs in the sketch without disposing of it. Sounds and tracking are ended only when
// the sketch is the current one on entry, so the test stands before the guard changes which sketch
// is current.
void Sketch_Deactivate(Sketch* sketch) {
    if (!sketch) return;
    if (sketch == gCurrentSketch) {
        Button_StopAllSounds();
        Track_EndTracking();
    }
    SketchCurrentGuard guard(sketch);
    if (sketch->idle.idleJob.active) {
        // Motions are stopped before the job that advances them. A sketch without an active job
        // skips this and the repaint, and only loses its balloons.
        Motion_StopAll(0);
        if (sketch == gFrontSketch) Sketch_InvalRect(nullptr);
        StopIdleJob(sketch);
    }
    InfoBalloon_RemoveAll(1);
}

// The old name is freed before the new one is copied, so name must not point at the sketch's own
// sketchName. Without memory the result is 100 and the sketch is left with no name. A null name
// just removes the old one.
TnqErr Sketch_SetPageName(Sketch* sketch, const UniChar* name) {
    Mem_Free(sketch->sketchName);
    sketch->sketchName = nullptr;
    TnqErr err = 0;
    if (name) {
        size_t length = 0;
        while (name[length]) ++length;
        // One more unit than the length makes room for the terminating zero: a name of 5
        // characters takes 6 units, and the copy below moves all 6.
        auto copy = static_cast<UniChar*>(Mem_Allocate((length + 1) * sizeof(UniChar), 0));
        if (copy) {
            std::memcpy(copy, name, (length + 1) * sizeof(UniChar));
            sketch->sketchName = copy;
        } else {
            err = 100;
        }
    }
    // The title is updated on failure as well, since the old name is gone by then.
    Script_UpdateWindowTitle(sketch, sketch->sketchName);
    return err;
}

void Sketch_SetCurrent(Sketch* sketch, Sketch** previousOut) {
    Sketch* previous = gCurrentSketch;
    // Written before the early return, so a caller that restores the previous sketch later gets a
    // valid value even when nothing changes.
    if (previousOut) *previousOut = previous;
    if (sketch == previous) {
        if (!sketch) gIsFront = 0;
        return;
    }
    gCurrentSketch = sketch;
    gCurrentBook = sketch ? sketch->sketchbook : nullptr;
    // The front flag is derived from the two sketch pointers, so it has to be worked out again
    // whenever either one changes. Sketch_ActivateFront does the same for the other pointer.
    gIsFront = sketch && sketch == gFrontSketch;
    // The installed arena may have moved since it was installed; the
    // previous sketch keeps the handle that was installed until now.
    GObjListArena* installed = GObjList_SwapArena(sketch ? sketch->web : nullptr);
    if (previous) previous->web = installed;
}

Sketch* Sketch_GetCurrent() { return gCurrentSketch; }

BookRecord* Sketch_GetCurrentBook() { return gCurrentBook; }

Sketch* Sketch_GetFront() { return gFrontSketch; }

BookRecord* Sketch_GetFrontBook() { return gFrontBook; }

Bool Sketch_CurrentIsFront() { return gIsFront; }

// Makes the current sketch the front one. With no current sketch, front sketch and front book
// become null, which is how Sketch_Dispose clears them.
void Sketch_ActivateFront() {
    Sketch* sketch = gCurrentSketch;
    Sketch* oldFront = gFrontSketch;
    Status_ClearMessage(0);
    // Tracking in the old front sketch is ended while gFrontSketch still names it.
    if (oldFront && oldFront != sketch) {
        SketchCurrentGuard guard(oldFront);
        Track_EndTracking();
    }
    Motion_UpdateModeFlags(sketch);
    Track_CancelModesExcept(kModesKeptAtActivation);
    gFrontSketch = sketch;
    gFrontBook = sketch ? sketch->sketchbook : nullptr;
    // Sketch_IdleStep may have stretched the interval while this sketch was behind another.
    // Setting it again drops that wait.
    if (sketch && sketch->idle.idleJob.active) Job_SetInterval(&sketch->idle.idleJob, 0, kIdlePeriod);
    gIsFront = sketch != nullptr;
    UIC_InvalidateGroups(kUICGroupsFrontSketch);
}

// Callers may write through the result, as Sel_ApplyColor does. For a sketch with numSObjs of 1 or
// more such a write changes the application's preferences, which Sketch_New copies into every
// later sketch. The answer is null without a current sketch.
SketchPrefStruct* Sketch_GetPrefs() {
    Sketch* sketch = gCurrentSketch;
    if (!sketch) return nullptr;
    if (sketch->numSObjs >= 1) return &Prefs_App().sketch;
    return &sketch->d.pref;
}

// The result points into the sketch record, so it must not be kept beyond the sketch's life.
// Without a current sketch it is the full coordinate range.
const INT_Rect* Sketch_CurrentSketchRect() {
    return gCurrentSketch ? &gCurrentSketch->d.sketchRect : &kWholeSketchRange;
}

// Dividing by the scale turns the preference into sketch units: a magnetism of 8 at scale 2 gives
// 4. A scale of 0 or less, or no sketch, counts as 1.
double Sketch_HitTolerance() {
    const double scale = gCurrentSketch && gCurrentSketch->xScale > 0 ? gCurrentSketch->xScale : 1.0;
    return static_cast<double>(Prefs_App().selectionMagnetism) / scale;
}

Bool Sketch_HasVisibleObjects(Sketch* sketch) {
    for (GObjRef obj = sketch ? sketch->firstGObj : nullptr; obj; obj = obj->nextGObj) {
        if (IsShown(obj)) return 1;
    }
    return 0;
}

uint32_t GObj_GetEffectiveGenus(GObjRef obj) {
    Sketch* sketch = gCurrentSketch;
    // The index only tells whether the object can be a given at all, from 0 up to numGivens - 1.
    // The entry itself is found by comparing objects, and an object without one falls back to its
    // own genus.
    if (sketch && sketch->GivensInfo && obj->SObjIndex >= 0 && obj->SObjIndex < sketch->numGivens) {
        for (int32_t i = 0; i < sketch->numGivens; ++i) {
            if (sketch->GivensInfo[i].obj == obj) return sketch->GivensInfo[i].genus;
        }
    }
    return obj->d.genus;
}

// ---- Invalidation and extent -----------------------------------------------------------

void Sketch_InvalObject(GObjRef obj) {
    Sketch* sketch = gCurrentSketch;
    // A hidden object adds nothing to the dirty rectangle, so one that is about to be hidden must
    // be invalidated before its hidden state is set.
    if (!sketch || !IsShown(obj)) return;
    INT_UnionRect(&obj->geomBounds, &sketch->dirtyRect);
    INT_Rect label;
    if (Label_GetRect(obj, &label)) INT_UnionRect(&label, &sketch->dirtyRect);
}

void Sketch_InvalRect(const INT_Rect* rect) {
    Sketch* sketch = gCurrentSketch;
    if (!sketch) return;
    if (rect) {
        INT_UnionRect(rect, &sketch->dirtyRect);
    } else {
        // Null replaces the rectangle instead of adding to it.
        sketch->dirtyRect = kInvalidateAll;
    }
}

void Sketch_ObjectsBounds(Bool selectedOnly, Bool significant, Bool clipHugeLoci, INT_Rect* out) {
    INT_SetEmptyRect(out);
    Sketch* sketch = gCurrentSketch;
    if (!sketch) return;
    // At a resolution of 72 the limit is 7 * 72 = 504: a sampled curve 504 wide keeps its full
    // bounds, one 505 wide is cut to the sketch rectangle.
    const int32_t huge = kHugeLocusInches * int32_t{Prefs_App().screenResolution};
    GObjRef obj = selectedOnly ? sketch->firstSelGObj : sketch->firstGObj;
    for (; obj && obj != kNotListed; obj = selectedOnly ? obj->nextSelGObj : obj->nextGObj) {
        if (!IsShown(obj)) continue;
        const GObjKindRow& row = GObj_KindRow(obj->d.kind);
        // The narrower bounds are used only when the caller asks for them and the object's kind is
        // flagged as having them.
        INT_Rect bounds = significant && (row.kindFlags & kKindFlagSignificantBounds) ? obj->significantBounds
                                                                                      : obj->geomBounds;
        if (clipHugeLoci && obj->d.kind == kKindSampledCurve &&
            (int32_t{bounds.right} - bounds.left > huge || int32_t{bounds.bottom} - bounds.top > huge)) {
            INT_IntersectRect(&sketch->d.sketchRect, &bounds);
        }
        INT_UnionRect(&bounds, out);
        INT_Rect label;
        // The label is added whole, even when the curve's own bounds were clipped above.
        if (Label_GetRect(obj, &label)) INT_UnionRect(&label, out);
    }
}

void Sketch_ComputeSignificantDomain(Bool clipHugeLoci) {
    Sketch* sketch = gCurrentSketch;
    if (!sketch) return;
    INT_Rect domain;
    Sketch_ObjectsBounds(0, 1, clipHugeLoci, &domain);
    INT_Rect session;
    // The text being edited has a rectangle of its own, which is joined in while the session
    // lasts.
    if (sketch->mfsSession && MFSEdit_GetSessionRect(sketch->mfsSession, &session)) INT_UnionRect(&session, &domain);
    // Traces count only while the platform says it is computing the printable extent. Without that
    // hook they are left out.
    if (gPlatform.computingPrintableExtent && gPlatform.computingPrintableExtent()) {
        INT_Rect traces;
        if (Sketch_GetTraceRect(&traces)) INT_UnionRect(&traces, &domain);
    }
    sketch->mostRecentSignificantPrimalDomain = domain;
}

void Sketch_UpdateSignificantDomain(Bool clipHugeLoci) {
    Sketch* sketch = gCurrentSketch;
    if (!sketch) return;
    // A copy, because the computation overwrites the stored domain. The scroll view is then told
    // only of a real change.
    const INT_Rect old = sketch->mostRecentSignificantPrimalDomain;
    Sketch_ComputeSignificantDomain(clipHugeLoci);
    if (!SameRect(old, sketch->mostRecentSignificantPrimalDomain) && gPlatform.updateScrollView) {
        gPlatform.updateScrollView(sketch);
    }
}

void Sketch_GetSelectionBounds(INT_Rect* out, Bool significant, Bool clipHugeLoci) {
    Sketch_ObjectsBounds(1, significant, clipHugeLoci, out);
}

void Sketch_GrowByPointExtent(INT_Rect* rect) {
    const int32_t by = static_cast<int32_t>(Sketch_LargestPointExtent());
    auto moved = [](int16_t edge, int32_t delta) -> int16_t {
        const int32_t v = int32_t{edge} + delta;
        // An edge that would leave the 16-bit range stays where it was instead of wrapping.
        // Growing by 10, a right edge of 32760 would become 32770, beyond 32767, and so remains
        // 32760.
        return v < INT16_MIN || v > INT16_MAX ? edge : static_cast<int16_t>(v);
    };
    rect->top = moved(rect->top, -by);
    rect->left = moved(rect->left, -by);
    rect->bottom = moved(rect->bottom, by);
    rect->right = moved(rect->right, by);
}

void Sketch_RecomputeAll(Bool addOld) {
    Sketch* sketch = gCurrentSketch;
    if (!sketch) return;
    INT_Rect area;
    INT_SetEmptyRect(&area);
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
        // The old area has to be added before the recompute replaces the bounds, or the place an
        // object moved away from would not be repainted.
        if (addOld) GObj_UnionBounds(&area, obj);
        GObj_Recompute(obj, &area, 1);
    }
    Sketch_InvalRect(&area);
}

// ---- Traces ---------------------------------------------------------------------------------

void Sketch_DrawTraceMark(GCtx* context, GObjRef obj, void* arg) {
    Sketch* sketch = gCurrentSketch;
    if (!sketch) return;
    if (gPlatform.drawIntoTraceLayer) gPlatform.drawIntoTraceLayer(context, obj, arg);
    // Read before the union below, so the erase command is refreshed only when the first trace
    // appears and not with every mark.
    const Bool wasEmpty = INT_IsEmptyRect(&sketch->traceRect);
    INT_Rect marked = obj->geomBounds;
    // The mark can reach beyond the object's geometry by the size of a point, and an erase has to
    // cover that rim too.
    Sketch_GrowByPointExtent(&marked);
    INT_UnionRect(&marked, &sketch->traceRect);
    if (wasEmpty && !INT_IsEmptyRect(&sketch->traceRect) && sketch == gFrontSketch) {
        UIC_InvalidateGroup(kGroupEraseTraces);
    }
}

void Sketch_EraseTraces(Sketch* sketch) {
    if (!sketch) return;
    SketchCurrentGuard guard(sketch);
    if (sketch == gFrontSketch) UIC_InvalidateGroup(kGroupEraseTraces);
    if (gPlatform.eraseTraceLayers) gPlatform.eraseTraceLayers(sketch);
    INT_Rect visible;
    // Has to come before the trace rectangle is emptied, since it is the only record of where
    // traces were. Sketch_GetTraceRect reads the current sketch, which is why the guard is needed.
    if (Sketch_GetTraceRect(&visible)) Sketch_InvalRect(&visible);
    INT_SetEmptyRect(&sketch->traceRect);
}

Bool Sketch_GetTraceRect(INT_Rect* out) {
    Sketch* sketch = gCurrentSketch;
    if (!sketch) {
        INT_SetEmptyRect(out);
        return 0;
    }
    *out = sketch->traceRect;
    // Only the copy is clipped to the sketch rectangle. The stored rectangle keeps its full
    // extent, including traces outside the visible part.
    return INT_IntersectRect(&sketch->d.sketchRect, out);
}

// ---- Idle ---------------------------------------------------------------------------------

void Sketch_StartIdleJob(Sketch* sketch) {
    // An active job is left alone, so calling this repeatedly neither starts it twice nor moves
    // its deadline.
    if (!sketch || sketch->idle.idleJob.active) return;
    Job_Start(&sketch->idle.idleJob, &IdleJobAction, 0, kIdlePeriod);
    OS_SetTickDeadline(&sketch->idle.nextFrameIsLateTimer, kLateFrameTicks);
}

void Sketch_RunIdleJobNow(Bool ask) {
    if (ask && gCurrentSketch && gCurrentSketch->idle.idleJob.active) Sketch_IdleStep(nullptr);
}

// Counted in idle steps and falling as the speed rises: speed 1 gives 32, speed 10 gives 14.
// Sketch_IdleStep asks for it only at speed 1 or more.
int32_t Sketch_FadeInterval(Sketch* sketch) { return 34 - 2 * sketch->d.pref.colors.fadeTracesSpeed; }

// Runs one frame of a sketch's background work: motion, trace fading, caret, button queue,
// balloons, dragging and emphasis, then the repaint. The answer is nonzero while any of them has
// more to do. A null job stands for the current sketch's own.
Bool Sketch_IdleStep(JobStruct* job) {
    if (!job) job = gCurrentSketch ? &gCurrentSketch->idle.idleJob : nullptr;
    if (!job) return 0;
    // The job is the first member of the idle state, which knows its sketch.
    SketchIdleTaskState* idle = reinterpret_cast<SketchIdleTaskState*>(job);
    Sketch* sketch = idle->thisSketch;
    SketchCurrentGuard guard(sketch);

    ++idle->frameCounter;
    // The previous step set this deadline 6 ticks ahead. With a period of 2 ticks, a frame is late
    // once about three periods have gone by.
    if (OS_TickDeadlinePassed(idle->nextFrameIsLateTimer)) Job_SetFrameLate();
    const Bool throttled = sketch != gFrontSketch && Prefs_App().adaptiveAnimationRate;
    // Only sketches behind the front one wait the extra back-off, and only when the preference
    // allows it, which leaves more time for the front sketch.
    if (job->active) Job_SetInterval(job, kIdlePeriod + (throttled ? Job_FrameBackOff() : 0), kIdlePeriod);
    OS_SetTickDeadline(&idle->nextFrameIsLateTimer, kLateFrameTicks);

    Bool busy = Motion_Tick();
    if (sketch->d.pref.colors.fadeTracesSpeed >= 1 && !INT_IsEmptyRect(&sketch->traceRect)) {
        // The test uses the value before the decrement, so an interval of 32 counts down through
        // 32 steps and fades on the 33rd.
        const int32_t before = idle->fadeTraces.framesTilNextFade--;
        if (before < 1) {
            if (gPlatform.fadeTraceLayers) gPlatform.fadeTraceLayers(sketch);
            idle->fadeTraces.framesTilNextFade = Sketch_FadeInterval(sketch);
        }
        busy = 1;
    }
    // A text edited in place keeps the job running: its caret blinks.
    if (sketch->mfsSession) {
        MFSEdit_BlinkCaret(sketch->mfsSession);
        busy = 1;
    }
    // Each service is called in its own statement. Joined with ||, a busy one would keep those
    // after it from getting their turn.
    if (Button_ServiceQueue()) busy = 1;
    if (InfoBalloon_Tick()) busy = 1;
    if (DragDrop_IdleStep()) busy = 1;
    if (Emphasis_StageTick(static_cast<EmphasisRecord*>(idle->stageBossAppearances))) busy = 1;

    // Without a book the sketch stands alone and counts as shown.
    const Bool shown = !sketch->sketchbook || Book_GetActivePage(sketch->sketchbook) == sketch;
    // Flushed last, so that everything this step changed is painted together. A page that is not
    // the active one is not painted, but its dirty rectangle keeps what was added.
    if (shown && gPlatform.flushInvalRect) gPlatform.flushInvalRect(sketch, sketch != gFrontSketch);
    return busy;
}
