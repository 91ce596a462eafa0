// Drag sessions: arrow-tool drags (translate, rotate, dilate), axis tick
// drags and the arrow-key nudge, stepped by the motion tick.
//
// Every step places the moved objects from the snapshot of their class data
// taken at the press, never from where the last step left them, so a drag
// back to the press point restores them exactly.  The movers array of the
// construction analysis is the chain: each entry takes the session's
// transform itself (kMotionDrivesSelf) or a copy of its mover's, which comes
// before it in the array; entries marked kMotionWhole are moved.
//
// The session is one record for the process; it belongs to the sketch that
// was current (and in front) when it began.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/base/geom.h"
#include "engine/base/intgeom.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/base/mem.h"
#include "engine/base/err.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/documents/codec.h"
#include "engine/interact/dragmerge.h"
#include "engine/interact/interact.h"
#include "engine/interact/motion.h"
#include "engine/interact/tool.h"
#include "engine/objects/axis.h"
#include "engine/objects/classdata.h"
#include "engine/objects/point.h"
#include "engine/objects/textobj.h"
#include "engine/objects/xform.h"

namespace {

constexpr uint32_t kGroupsMotion = 384;  // groups 7 and 8

// Alignment snapping, in sketch pixels.
constexpr int32_t kAlignSearch = 4;
constexpr int32_t kAlignSmall = 10;     // a neighbour smaller than this uses half its size as threshold
constexpr int32_t kAlignThreshold = 4;
constexpr int32_t kAlignMaximum = 5;    // an offset of this or more is never applied

constexpr double kDegenerate = 1e-12;

struct DragSession {
    Bool active;
    Bool fresh;
    Sketch* sketch;
    GObjRef grabbed;
    GObjRef axis;
    double tickValue;
    double tickOffset;
    uint32_t mode;
    RealPoint centre;
    RealPoint start;
    RealPoint current;
    RealPoint lastStepped;
    Bool stepped;
    ConstructMoverEntry* chain;
    uint32_t count;
    XformParams* records;
    uint8_t* snapshot;
    size_t snapshotSize;
    GObjRef* others;
    Bool shift;
    DragMergeRecord* merge;
    UndoRecord* undo;  // the step that holds the state before the drag
};

DragSession gDrag{};

GObjPointMapProc MapOfMode(uint32_t mode) {
    switch (mode) {
    case kAnalyzeRotate: return &Xform_PointMapRotate;
    case kAnalyzeDilate: return &Xform_PointMapDilate;
    default: return &Xform_PointMapTranslate;
    }
}

Bool IsShown(GObjRef obj) { return obj && obj->geomExists && obj->d.hidden == 0; }

Bool IsPlaceable(GObjRef obj) { return GObj_KindRow(obj->d.kind).placementCategory != kPlacementNever; }

// The object's bounds widened by half its placement category's margin.
INT_Rect PlacedRect(GObjRef obj) {
    const uint32_t category = GObj_KindRow(obj->d.kind).placementCategory;
    const int32_t margin = category < kPlacementRowCount ? GObjPlacementTable[category].verticalGap / 2 : 0;
    INT_Rect r = obj->geomBounds;
    INT_InsetRectClamped(&r, -margin, -margin);
    return r;
}

int32_t Height(const INT_Rect& r) { return int32_t{r.bottom} - r.top; }
int32_t Width(const INT_Rect& r) { return int32_t{r.right} - r.left; }

// Closes the session: suspended motions go on, the moved list is built
// afresh, and everything the session owns is freed.  A point the merge
// tracking holds on a target merges into it unless the drag was cancelled;
// the merge's step and the drag's then undo as one.
void CloseSession(Bool cancelled) {
    if (!gDrag.active && !gDrag.chain) return;
    SketchCurrentGuard owner(gDrag.sketch ? gDrag.sketch : Sketch_GetCurrent());
    Sketch* sketch = Sketch_GetCurrent();
    if (sketch) {
        for (FundamentalMotionStruct* m = sketch->idle.motion.activeMotions; m; m = m->next) {
            if (!m->suspended || m->stopped) continue;
            m->suspended = 0;
            if (const auto refresh = Motion_KindRow(m->kind).refresh) refresh(m, 0);
        }
    }
    gDrag.active = 0;
    Motion_InvalidateMovedList();
    if (sketch && sketch == Sketch_GetFront()) UIC_InvalidateGroups(kGroupsMotion);
    Mem_Free(gDrag.snapshot);
    Mem_Free(gDrag.others);
    Mem_Free(gDrag.chain);
    Mem_Free(gDrag.records);
    DragMergeRecord* merge = gDrag.merge;
    UndoRecord* dragStep = gDrag.undo;
    gDrag = DragSession{};
    if (!merge) return;
    DragMerge_End(merge, cancelled);
    UndoRecord* newest = sketch ? sketch->currentUndo : nullptr;
    // Without room to join them the two steps stay apart.
    if (dragStep && newest && newest != dragStep && newest->older == dragStep) Undo_JoinNewest();
}

// The session's transform from the start and the current point.
XformParams SessionTransform() {
    XformParams t{};
    t.cos = 1;
    t.ratio = 1;
    t.centre = gDrag.centre;
    if (gDrag.mode == kAnalyzeTranslate) {
        t.dx = gDrag.current.x - gDrag.start.x;
        t.dy = gDrag.current.y - gDrag.start.y;
        return t;
    }
    const RealPoint a = {gDrag.start.x - gDrag.centre.x, gDrag.start.y - gDrag.centre.y};
    const RealPoint b = {gDrag.current.x - gDrag.centre.x, gDrag.current.y - gDrag.centre.y};
    const double aa = a.x * a.x + a.y * a.y;
    if (aa < kDegenerate) return t;
    if (gDrag.mode == kAnalyzeRotate) {
        const double lengths = std::sqrt(aa * (b.x * b.x + b.y * b.y));
        if (lengths < kDegenerate) return t;
        // The directed angle from a to b (y downward).
        t.cos = (a.x * b.x + a.y * b.y) / lengths;
        t.sin = (a.x * b.y - a.y * b.x) / lengths;
        return t;
    }
    t.ratio = (a.x * b.x + a.y * b.y) / aa;
    return t;
}

// A free point dragged with Shift keeps its direction from its anchor on
// multiples of 15 degrees.
void ConstrainToAnchor(GObjRef point) {
    if (point->d.kind != kKindPoint || point->d.relation != kConstraintFree) return;
    GObjRef anchor = Point_FindStraightAnchor(point);
    if (!anchor || anchor->motionStatus != kMotionStatusNone || !anchor->geomExists || !point->geomExists) return;
    const PointData* a = Point_Data(anchor);
    PointData* p = Point_Data(point);
    RealPoint at = {p->x, p->y};
    Geom_SnapDirection15(RealPoint{a->x, a->y}, &at);
    Point_SetLocation(point, 1, nullptr, 1, at.x, at.y);
}

// Lines the grabbed caption, button or picture up with the neighbour it
// overlaps most.
void Align() {
    GObjRef grabbed = gDrag.grabbed;
    if (!IsShown(grabbed) || !IsPlaceable(grabbed) || !gDrag.others) return;
    const INT_Rect g = PlacedRect(grabbed);
    INT_Rect search = g;
    INT_InsetRectClamped(&search, -kAlignSearch, -kAlignSearch);
    GObjRef neighbour = nullptr;
    int32_t best = -1;
    for (GObjRef* o = gDrag.others; *o; ++o) {
        if (!IsShown(*o)) continue;
        INT_Rect overlap = PlacedRect(*o);
        if (!INT_IntersectRect(&search, &overlap)) continue;
        const int32_t size = Height(overlap) > Width(overlap) ? Height(overlap) : Width(overlap);
        if (size > best) {
            best = size;
            neighbour = *o;
        }
    }
    if (!neighbour) return;
    const INT_Rect n = PlacedRect(neighbour);
    const int32_t ty = Height(n) < kAlignSmall ? Height(n) / 2 : kAlignThreshold;
    const int32_t tx = Width(n) < kAlignSmall ? Width(n) / 2 : kAlignThreshold;
    int32_t dy = 0;
    Bool vertical = 0;
    if (n.bottom < g.top + ty) {
        dy = n.bottom + 1 - g.top;
        vertical = 1;
    } else if (g.bottom <= n.top + ty) {
        dy = n.top - 1 - g.bottom;
        vertical = 1;
    }
    int32_t dx = 0;
    Bool sideways = 0;
    Bool grabbedLeft = 0;
    if (g.right < n.left + tx) {
        dx = n.left - 1 - g.right;
        sideways = 1;
        grabbedLeft = 1;
    } else if (n.right < g.left + tx) {
        dx = n.right + 1 - g.left;
        sideways = 1;
    }
    if (sideways) {
        const int32_t top = n.top - g.top;
        const int32_t bottom = n.bottom - g.bottom;
        dy = std::abs(bottom) < std::abs(top) ? bottom : top;
        double yLeft = 0;
        double yRight = 0;
        GObjRef left = grabbedLeft ? grabbed : neighbour;
        GObjRef right = grabbedLeft ? neighbour : grabbed;
        if (Genus_IsA(grabbed->d.genus, kGenusText) && Genus_IsA(neighbour->d.genus, kGenusText) &&
            TextObj_GetBaselinePair(left, right, &yLeft, &yRight)) {
            const double difference = grabbedLeft ? yRight - yLeft : yLeft - yRight;
            const auto baseline = static_cast<int32_t>(std::lround(difference));
            if (std::abs(baseline) < std::abs(dy)) dy = baseline;
        }
    }
    if (vertical) {
        if (std::abs(n.left - g.left) <= tx) {
            dx = n.left - g.left;
        } else if (std::abs(n.right - g.right) <= tx) {
            dx = n.right - g.right;
        }
    }
    const Bool moveX = dx != 0 && std::abs(dx) < kAlignMaximum;
    const Bool moveY = dy != 0 && std::abs(dy) < kAlignMaximum;
    if (!moveX && !moveY) return;
    XformParams shift{};
    shift.dx = moveX ? dx : 0;
    shift.dy = moveY ? dy : 0;
    for (uint32_t i = 0; i < gDrag.count; ++i) {
        GObjRef obj = gDrag.chain[i].obj;
        if (!(gDrag.chain[i].motion & kMotionWhole) || !IsShown(obj) || !IsPlaceable(obj)) continue;
        const auto map = GObj_KindRow(obj->d.kind).mapGeometry;
        if (!map) continue;
        Sketch_InvalObject(obj);
        map(obj, obj, &shift, &Xform_PointMapTranslate);
    }
}

}  // namespace

Bool Motion_BeginDrag(GObjRef grabbed, GObjRef single, INT_Point startPoint, ConstructMoverEntry* chain,
                      const UndoDescriptor* undoDescriptor, GObjRef axis) {
    if (gDrag.active) Motion_EndDrag();
    Sketch* sketch = Sketch_GetCurrent();
    if (!chain || !sketch) {
        Mem_Free(chain);
        return 0;
    }
    gDrag = DragSession{};
    gDrag.sketch = sketch;
    gDrag.grabbed = grabbed;
    gDrag.axis = axis;
    gDrag.chain = chain;
    const RealPoint start = {double(startPoint.x), double(startPoint.y)};
    if (axis) {
        if (!Axis_HitTickLabel(axis, startPoint, &gDrag.tickValue, &gDrag.tickOffset)) {
            CloseSession(1);
            return 0;
        }
        gDrag.mode = kAnalyzeTranslate;
    } else {
        gDrag.mode = ArrowTool_GetDragMode();
        if (gDrag.mode != kAnalyzeTranslate) {
            GObjRef centre = Role_GetMarkedCenter(gDrag.mode == kAnalyzeRotate ? kRoleCenterForRotate
                                                                                : kRoleCenterForDilate);
            if (!centre || centre->d.kind != kKindPoint) {
                CloseSession(1);
                return 0;
            }
            gDrag.centre = {Point_Data(centre)->x, Point_Data(centre)->y};
        }
    }
    while (chain[gDrag.count].obj) ++gDrag.count;
    gDrag.records = static_cast<XformParams*>(Mem_Allocate(sizeof(XformParams) * (size_t{gDrag.count} + 1), 0));
    if (!gDrag.records) {
        CloseSession(1);
        return 0;
    }
    gDrag.active = 1;
    gDrag.fresh = 1;
    gDrag.start = gDrag.current = gDrag.lastStepped = start;
    Motion_InvalidateMovedList();
    Motion_SuspendForDrag(chain);
    for (uint32_t i = 0; i < gDrag.count; ++i) {
        if (chain[i].motion & kMotionWhole) gDrag.snapshotSize += Codec_GetClassDataSize(chain[i].obj);
    }
    if (gDrag.snapshotSize > 0) {
        gDrag.snapshot = static_cast<uint8_t*>(Mem_Allocate(gDrag.snapshotSize, 0));
        if (!gDrag.snapshot) {
            CloseSession(1);
            return 0;
        }
        uint8_t* cursor = gDrag.snapshot;
        uint8_t* end = gDrag.snapshot + gDrag.snapshotSize;
        for (uint32_t i = 0; i < gDrag.count; ++i) {
            if (chain[i].motion & kMotionWhole) Interact_WriteClassData(chain[i].obj, &cursor, end);
        }
    }
    if (Motion_RecordUndo(undoDescriptor, Sel_ChainSelection()) != 0) {
        CloseSession(1);
        return 0;
    }
    gDrag.undo = sketch->currentUndo;
    if (gDrag.mode == kAnalyzeTranslate && IsShown(grabbed) && IsPlaceable(grabbed)) {
        Motion_RefreshMovedList();
        uint32_t n = 0;
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
            n += obj->motionStatus == kMotionStatusNone && IsPlaceable(obj) && obj->d.hidden == 0;
        }
        if (n > 0) {
            // Without room the drag goes on without alignment.
            gDrag.others = static_cast<GObjRef*>(Mem_Allocate(sizeof(GObjRef) * (size_t{n} + 1), 0));
            if (gDrag.others) {
                uint32_t k = 0;
                for (GObjRef obj = sketch->firstGObj; obj && k < n; obj = obj->nextGObj) {
                    if (obj->motionStatus == kMotionStatusNone && IsPlaceable(obj) && obj->d.hidden == 0) {
                        gDrag.others[k++] = obj;
                    }
                }
                gDrag.others[k] = nullptr;
            }
        }
    }
    gDrag.merge = single ? DragMerge_Begin(single, start) : nullptr;
    Sketch_StartIdleJob(sketch);
    return 1;
}

void Motion_DragTo(INT_Point point, Bool shift) {
    if (!gDrag.active) return;
    gDrag.current = {double(point.x), double(point.y)};
    if (gDrag.axis) Motion_MapAxisDrag();
    if (shift && gDrag.merge && DragMerge_IsMerging(gDrag.merge)) {
        DragMerge_End(gDrag.merge, 1);
        gDrag.merge = nullptr;
    }
    gDrag.shift = shift;
}

// The grabbed number of value v stands v x f x u pixels from the origin
// (f the unit factor, u the pixels per unit, offsets counted like pixels),
// and the scale point u pixels from it the way values grow.  For the number
// to follow the pointer by a pixels, u grows by a / (v f): the scale point
// moves that much along x, or against y on a y axis.
void Motion_MapAxisDrag() {
    if (!gDrag.axis) return;
    Axis_ValidateTickCache(gDrag.axis);
    RealPoint origin{};
    Bool horizontal = 0;
    if (!Axis_GetUnitFrame(gDrag.axis, &origin, nullptr, &horizontal)) return;
    const double perValue = gDrag.tickValue * Axis_Data(gDrag.axis)->unitFactor;
    if (perValue == 0 || !std::isfinite(perValue)) return;
    if (horizontal) {
        gDrag.current.x = gDrag.start.x + (gDrag.current.x - (origin.x + gDrag.tickOffset)) / perValue;
        gDrag.current.y = gDrag.start.y;
    } else {
        gDrag.current.y = gDrag.start.y - (gDrag.current.y - (origin.y + gDrag.tickOffset)) / perValue;
        gDrag.current.x = gDrag.start.x;
    }
}

void Motion_DragStep() {
    if (!gDrag.active || Sketch_GetCurrent() != gDrag.sketch) return;
    DragMerge_Track(gDrag.merge, &gDrag.current, 0);
    const XformParams transform = SessionTransform();
    const GObjPointMapProc map = MapOfMode(gDrag.mode);
    uint8_t* cursor = gDrag.snapshot;
    uint8_t* end = gDrag.snapshot ? gDrag.snapshot + gDrag.snapshotSize : nullptr;
    for (uint32_t i = 0; i < gDrag.count; ++i) {
        const ConstructMoverEntry& entry = gDrag.chain[i];
        XformParams& record = gDrag.records[i];
        const Bool own = (entry.motion & kMotionDrivesSelf) || entry.mover < 0 || uint32_t(entry.mover) >= i;
        record = own ? transform : gDrag.records[entry.mover];
        if (!own && entry.groupDiffers) {
            GObjRef image = gDrag.chain[entry.mover].obj;
            Xform_MapDragToPreImage(gDrag.mode, image, GObjList_Items(image->parents), &record);
        }
        if (!(entry.motion & kMotionWhole)) continue;
        GObjRef obj = entry.obj;
        Sketch_InvalObject(obj);
        if (cursor) Interact_ReadClassData(obj, &cursor, end);
        if (const auto mapGeometry = GObj_KindRow(obj->d.kind).mapGeometry) mapGeometry(obj, obj, &record, map);
        if (obj->d.kind == kKindPoint) {
            if (gDrag.sketch->d.snapToGrid && !gDrag.axis) Point_SnapToGrid(obj, 100);
            if (gDrag.shift) ConstrainToAnchor(obj);
        }
        ++obj->constraintStability;
    }
    Align();
    gDrag.lastStepped = gDrag.current;
    gDrag.stepped = 1;
}

void Motion_EndDrag() {
    if (!gDrag.active) return;
    {
        // A release that comes before the next tick still lands where it
        // was made: the last step runs at the release point.
        SketchCurrentGuard owner(gDrag.sketch);
        if (!gDrag.stepped || gDrag.current.x != gDrag.lastStepped.x || gDrag.current.y != gDrag.lastStepped.y) {
            Motion_RefreshMovedList();
            Motion_DragStep();
            Motion_RecomputeMoved();
        }
    }
    CloseSession(0);
}

void Motion_CancelDrag() {
    if (gDrag.active) CloseSession(1);
}

Bool Motion_DragIsActive(Sketch* sketch) { return gDrag.active && (!sketch || sketch == gDrag.sketch); }

const ConstructMoverEntry* Motion_DragChain() { return gDrag.active ? gDrag.chain : nullptr; }

Bool Motion_DragTakeFresh(Bool take) {
    const Bool fresh = gDrag.active && gDrag.fresh;
    if (take) gDrag.fresh = 0;
    return fresh;
}

void Motion_ResetDrag() {
    Mem_Free(gDrag.snapshot);
    Mem_Free(gDrag.others);
    Mem_Free(gDrag.chain);
    Mem_Free(gDrag.records);
    DragMergeRecord* merge = gDrag.merge;
    gDrag = DragSession{};
    DragMerge_End(merge, 1);
}
