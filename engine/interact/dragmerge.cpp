#include "engine/interact/dragmerge.h"

#include <cstddef>

#include "engine/base/err.h"
#include "engine/base/intgeom.h"
#include "engine/base/job.h"
#include "engine/base/listener.h"
#include "engine/base/mem.h"
#include "engine/base/overlay.h"
#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/merge.h"
#include "engine/core/pick.h"
#include "engine/core/sketch.h"
#include "engine/interact/emphasis.h"
#include "engine/objects/classdata.h"
#include "engine/objects/path.h"
#include "platform/os.h"

namespace {

enum : uint32_t {
    kStateOff = 0,
    kStateWaiting = 1,
    kStateMerging = 2,
};

// A still hover of this long within this distance (squared, in pixels)
// looks for a target.
constexpr uint64_t kHoverTicks = 30;
constexpr double kStillSquared = 36.0;

// The star: a frame every 6 ticks, 15 frames a pulse, drawn within this
// many pixels of the target.
constexpr int64_t kStarPeriod = 6;
constexpr int32_t kStarFrames = 15;
constexpr double kStarReach = 75.0;

// The last target position before there is one.
constexpr double kFarAway = -32767.0;

// Parameter items of the path classes, at most.
constexpr uint32_t kMostPathItems = 4;

// renderState bit 0: highlighted.
constexpr uint8_t kHighlighted = 1;

// The command group of Split/Merge, whose Shift form shows the flag.
constexpr uint32_t kGroupSplitMerge = 7;

constexpr INT_Rect kEmptyRect = {32767, 32767, -32768, -32768};

// What the point would merge into: one point, one path (the point goes
// onto it, relation 15), or the two objects of a crossing and the relation
// of their intersection; and where the point goes.
struct Target {
    GObjRef objects[2];
    uint32_t relation;
    RealPoint position;
};

}  // namespace

// One target object of a merging record: the listener on it, and whether
// the record set its highlight.
struct DragMergeLink {
    DragMergeRecord* record;
    GObjRef obj;
    ListenerNode* node;
    Bool marked;
};

struct DragMergeRecord {
    JobStruct job;
    Sketch* sketch;
    OverlayHook hook;
    INT_Rect star;
    RealPoint lastTarget;
    int32_t frame;
    uint32_t state;
    RealPoint lastPointer;
    uint64_t deadline;
    RealPoint position;  // where the point goes while merging
    RealPoint offset;    // the point's position less the pointer, at the start
    GObjRef point;
    DragMergeLink links[2];
    uint32_t relation;
};

namespace {

DragMergeRecord* RecordOfJob(JobStruct* job) {
    return reinterpret_cast<DragMergeRecord*>(reinterpret_cast<char*>(job) - offsetof(DragMergeRecord, job));
}

DragMergeRecord* RecordOfHook(OverlayHook* hook) {
    return reinterpret_cast<DragMergeRecord*>(reinterpret_cast<char*>(hook) - offsetof(DragMergeRecord, hook));
}

Bool IsStill(RealPoint a, RealPoint b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= kStillSquared ? 1 : 0;
}

void RestartWait(DragMergeRecord* r, RealPoint pointer) {
    r->state = kStateWaiting;
    r->lastPointer = pointer;
    OS_SetTickDeadline(&r->deadline, kHoverTicks);
}

// ---- Targets -------------------------------------------------------------------------

// Never the dragged point itself (cheap, before the geometric test)...
Bool IsNotThePoint(GObjRef obj, INT_Point, void* refcon) { return obj != static_cast<GObjRef>(refcon) ? 1 : 0; }

// ... nor anything built on it (after the test, for what lies there only).
Bool IsIndependent(GObjRef obj, INT_Point, void* refcon) {
    GObjRef point = static_cast<GObjRef>(refcon);
    return obj != point && !Merge_DependsOn(obj, point) ? 1 : 0;
}

// What the point would merge into at the position.
Bool FindTarget(const DragMergeRecord* r, RealPoint at, Target* out) {
    PickFilter filter{};
    filter.accept = &IsNotThePoint;
    filter.confirm = &IsIndependent;
    filter.intersectionFilter = &IsIndependent;
    filter.refcon = r->point;
    filter.genus = kGenusPointOrPath;
    const INT_Point pt = {INT_RoundToCoord(at.y), INT_RoundToCoord(at.x)};
    uint32_t part = 0;
    GObjRef obj = Pick_ObjectAtPoint(pt, nullptr, 0, &part, &filter);
    if (!obj || part == kPickPartLabel || part == kPickPartTickLabel) return 0;
    *out = Target{{obj, nullptr}, kConstraintFree, at};
    if (obj->d.kind == kKindPoint) {
        out->position = {Point_Data(obj)->x, Point_Data(obj)->y};
        return 1;
    }
    if (part == kPickPartPath) {
        const PathClassRow* row = Path_ClassRow(obj);
        double t = 0.0;
        double items[kMostPathItems] = {};
        if (!row || !row->closestPoint || !row->closestPoint(obj, &at, &out->position, &t, items)) return 0;
        out->relation = kMergeAttachPointOnPath;
        return 1;
    }
    if (part == kPickPartIntersection) {
        Pick_GetLastPick(&out->objects[0], &out->objects[1], &out->relation, &out->position);
        return out->objects[0] && out->objects[1] ? 1 : 0;
    }
    return 0;
}

// ---- Highlights and listeners --------------------------------------------------------

void Highlight(DragMergeRecord* r) {
    for (DragMergeLink& link : r->links) {
        if (!link.obj || (link.obj->renderState & kHighlighted)) continue;
        link.obj->renderState |= kHighlighted;
        link.marked = 1;
        Sketch_InvalObject(link.obj);
    }
}

void Release(DragMergeRecord* r) {
    for (DragMergeLink& link : r->links) {
        if (!link.obj) continue;
        if (link.marked) {
            link.obj->renderState &= static_cast<uint8_t>(~kHighlighted);
            Sketch_InvalObject(link.obj);
        }
        ListenerNode* node = link.node;
        link.node = nullptr;
        if (node) Listener_Remove(&link.obj->listeningQueue, node);
        link = DragMergeLink{r, nullptr, nullptr, 0};
    }
}

void StopMerging(DragMergeRecord* r);

void TargetHeard(void* sender, void* refcon, intptr_t message) {
    auto* link = static_cast<DragMergeLink*>(refcon);
    // Removed by the target's list itself: the node is its to free.
    if (!sender) {
        link->node = nullptr;
        return;
    }
    if (message == kObjectDisposed || message == kObjectUnlinked) StopMerging(link->record);
}

// The record's links name the target's objects, each heard; false (no
// links) when a listener cannot be added.
Bool Link(DragMergeRecord* r, const Target& t) {
    if (r->links[0].obj == t.objects[0] && r->links[1].obj == t.objects[1]) return 1;
    Release(r);
    for (int i = 0; i < 2; ++i) {
        GObjRef obj = t.objects[i];
        if (!obj) continue;
        DragMergeLink& link = r->links[i];
        link = DragMergeLink{r, obj, nullptr, 0};
        link.node = Listener_Add(&obj->listeningQueue, &link, &TargetHeard);
        if (!link.node) {
            Release(r);
            return 0;
        }
    }
    return 1;
}

// ---- The star ----------------------------------------------------------------------------

void DrawStar(OverlayHook* hook, const INT_Rect*, void* context) {
    const DragMergeRecord* r = RecordOfHook(hook);
    if (r->state != kStateMerging || INT_IsEmptyRect(&r->star)) return;
    const int32_t frame = ((r->frame % kStarFrames) + kStarFrames) % kStarFrames;
    Emphasis_DrawMergeStar(static_cast<GCtx*>(context), &r->star, r->lastTarget, double(frame) / kStarFrames);
}

Bool StarFrame(JobStruct* job, Bool runToCompletion) {
    DragMergeRecord* r = RecordOfJob(job);
    if (runToCompletion || r->state != kStateMerging) return 0;
    SketchCurrentGuard owner(r->sketch);
    ++r->frame;
    if (!INT_IsEmptyRect(&r->star)) Sketch_InvalRect(&r->star);
    Highlight(r);
    return 1;
}

void InvalidateStar(const DragMergeRecord* r) {
    if (!INT_IsEmptyRect(&r->star)) Sketch_InvalRect(&r->star);
}

// ---- Merging -------------------------------------------------------------------------------

Bool StartMerging(DragMergeRecord* r, const Target& t) {
    if (!Link(r, t)) return 0;
    r->state = kStateMerging;
    r->relation = t.relation;
    r->position = t.position;
    Highlight(r);
    r->frame = -1;
    r->star = kEmptyRect;
    r->lastTarget = {kFarAway, kFarAway};
    Overlay_AddHook(&r->hook, &DrawStar, r->sketch);
    Job_Start(&r->job, &StarFrame, 0, kStarPeriod);
    return 1;
}

// Follows a target found again while merging; false when it cannot be
// heard.
Bool FollowTarget(DragMergeRecord* r, const Target& t) {
    if (!Link(r, t)) return 0;
    r->relation = t.relation;
    r->position = t.position;
    Highlight(r);
    if (t.position.x == r->lastTarget.x && t.position.y == r->lastTarget.y) return 1;
    r->lastTarget = t.position;
    InvalidateStar(r);
    r->star = {INT_RoundToCoord(t.position.y - kStarReach), INT_RoundToCoord(t.position.x - kStarReach),
               INT_RoundToCoord(t.position.y + kStarReach), INT_RoundToCoord(t.position.x + kStarReach)};
    InvalidateStar(r);
    return 1;
}

void StopMerging(DragMergeRecord* r) {
    if (r->state != kStateMerging) return;
    r->state = kStateOff;
    Release(r);
    Overlay_RemoveHook(&r->hook);
    Job_Stop(&r->job);
    InvalidateStar(r);
    r->star = kEmptyRect;
}

}  // namespace

DragMergeRecord* DragMerge_Begin(GObjRef point, RealPoint pointer) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !point || point->d.relation != kConstraintFree || !DragMerge_IsAllowed(point)) return nullptr;
    auto* r = static_cast<DragMergeRecord*>(Mem_Allocate(sizeof(DragMergeRecord), kMemZeroFill));
    if (!r) return nullptr;
    r->sketch = sketch;
    r->point = point;
    r->offset = {Point_Data(point)->x - pointer.x, Point_Data(point)->y - pointer.y};
    r->star = kEmptyRect;
    r->lastTarget = {kFarAway, kFarAway};
    for (DragMergeLink& link : r->links) link.record = r;
    RestartWait(r, pointer);
    return r;
}

Bool DragMerge_Track(DragMergeRecord* r, RealPoint* pointer, Bool suppress) {
    if (!r || !pointer) return 0;
    SketchCurrentGuard owner(r->sketch);
    const RealPoint p = *pointer;
    const RealPoint at = {p.x + r->offset.x, p.y + r->offset.y};
    Target t{};
    if (r->state == kStateMerging) {
        if (!suppress && FindTarget(r, at, &t) && FollowTarget(r, t)) {
            *pointer = {r->position.x - r->offset.x, r->position.y - r->offset.y};
            return 1;
        }
        StopMerging(r);
        RestartWait(r, p);
        return 0;
    }
    // Merging stopped (a target went) or the pointer moved: a new wait.
    if (r->state == kStateOff || !IsStill(p, r->lastPointer)) {
        RestartWait(r, p);
        return 0;
    }
    if (suppress || !OS_TickDeadlinePassed(r->deadline) || !FindTarget(r, at, &t) || !StartMerging(r, t)) return 0;
    // The point snaps onto the target.
    *pointer = {r->position.x - r->offset.x, r->position.y - r->offset.y};
    return 1;
}

Bool DragMerge_IsMerging(const DragMergeRecord* r) { return r && r->state == kStateMerging ? 1 : 0; }

void DragMerge_End(DragMergeRecord* r, Bool cancelled) {
    if (!r) return;
    if (r->state == kStateMerging) {
        SketchCurrentGuard owner(r->sketch);
        GObjRef first = r->links[0].obj;
        GObjRef second = r->links[1].obj;
        StopMerging(r);
        if (!cancelled) {
            const TnqErr err = Merge_DropPointOnObjects(r->point, r->position, first, second, r->relation);
            if (err != 0) TnqErr_Report(err, 1);
        }
    }
    Mem_Free(r);
}

Bool DragMerge_IsAllowed(GObjRef point) {
    return point && point->d.kind == kKindPoint && Point_Data(point)->allowDragMerge ? 1 : 0;
}

void UIC_AllowDragMerge_actionProc(uint32_t) {
    Sketch* sketch = Sketch_GetCurrent();
    GObjRef obj = sketch ? sketch->firstSelGObj : nullptr;
    if (!obj || obj->d.kind != kKindPoint) return;
    Point_Data(obj)->allowDragMerge = Point_Data(obj)->allowDragMerge ? 0 : 1;
    UIC_InvalidateGroup(kGroupSplitMerge);
}
