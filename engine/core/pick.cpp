// Picking under the pointer; see pick.h.
#include "engine/core/pick.h"

#include <cmath>

#include "engine/base/geom.h"
#include "engine/base/intgeom.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/mfs/label.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/point.h"
#include "engine/objects/polygon.h"

namespace {

// Main thread only, like every caller of picking.
struct LastPick {
    // Lets Pick_ForgetSketch tell whether the pick belongs to the sketch it is given.
    Sketch* sketch;
    // The two parents stand in the order the relation expects, a straight object before a curve.
    GObjRef first;
    GObjRef second;
    uint32_t relation;
    RealPoint point;
};
// An all-zero record means that there is no last pick.
LastPick gLastPick = {};
// Each hook may be null, so it is tested before it is called.
PickPartHooks gHooks = {};

constexpr uint32_t kTopPickedLayer = kDrawingLayerCount - 1;  // 11
constexpr uint32_t kButtonLayer = 9;

GObjRef NextInRing(GObjRef obj) { return obj->u.layer.next; }

// The ring of a layer is walked from the object after start, wrapping
// around, start itself last.  The visitor answers true to stop.
template <typename Visit>
GObjRef WalkRingFrom(GObjRef start, Visit&& visit) {
    if (!start) return nullptr;
    GObjRef obj = start;
    // The step comes before the visit, which puts start at the end: in the ring A, B, C a walk
    // from B visits C, A, B, and a ring of one visits its object once. The links must be circular,
    // or the walk would not end properly.
    do {
        obj = NextInRing(obj);
        if (visit(obj)) return obj;
    } while (obj != start);
    return nullptr;
}

Bool IsShownAndExists(GObjRef obj) { return obj->geomExists && obj->d.hidden == 0 ? 1 : 0; }

Bool KindHit(GObjRef obj, INT_Point pt) {
    // A kind without a hit test cannot be hit.
    GObjHitTestProc hit = GObj_KindRow(obj->d.kind).hitTest;
    return hit && hit(pt, obj, 0, 0) ? 1 : 0;
}

// A part that can be picked by itself lies under the point: what an object
// that is not arrow-selectable needs to be picked at all.
Bool HitsOwnPart(GObjRef obj, INT_Point pt) {
    if (obj->d.kind == kKindCalculation && gHooks.paramValueHit && gHooks.paramValueHit(obj, pt)) return 1;
    if (obj->d.kind == kKindButton && gHooks.buttonFrameHit && gHooks.buttonFrameHit(obj, pt)) return 1;
    return gHooks.textLinkHit && gHooks.textLinkHit(obj, pt) ? 1 : 0;
}

// The tests go from state and filter over the caller's accept and the bounds to the kind's own hit
// test. The confirm test comes last, so it is asked only about objects that are really hit.
Bool IsHit(GObjRef obj, INT_Point pt, const INT_Rect& square, Bool ignoreTextParts, const PickFilter* filter) {
    if (!Pick_IsCandidate(obj, filter)) return 0;
    if (filter && filter->accept && !filter->accept(obj, pt, filter->refcon)) return 0;
    if (!INT_RectsIntersect(&square, &obj->geomBounds)) return 0;
    if (!ignoreTextParts && !obj->arrowSelectable && !HitsOwnPart(obj, pt)) return 0;
    if (!KindHit(obj, pt)) return 0;
    return filter && filter->confirm && !filter->confirm(obj, pt, filter->refcon) ? 0 : 1;
}

Bool IsStraightKind(uint32_t kind) { return kind == kKindStraight || kind == kKindAxis ? 1 : 0; }
Bool IsCurvedKind(uint32_t kind) { return kind == kKindCircle || kind == kKindArc ? 1 : 0; }

Bool CircleInteriorBoundaryHit(INT_Point pt, GObjRef obj) {
    GeomCircle circle;
    if (!Circle_GetRecord(obj, &circle)) return 0;
    // INT_Point takes the vertical coordinate first.
    const INT_Point centre = {INT_RoundToCoord(circle.centre.y), INT_RoundToCoord(circle.centre.x)};
    return Circle_HitRing(pt, centre, INT_TruncToInt32(std::round(circle.radius)), obj->d.render.line.width);
}

// Left squared, since it serves only to rank two roots.
double SquaredDistance(RealPoint q, INT_Point p) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    return dx * dx + dy * dy;
}

// The closed-form intersections of obj with b near the point: true with the
// last pick filled when one is found.
Bool IntersectNear(GObjRef obj, GObjRef b, INT_Point pt) {
    const uint32_t ka = obj->d.kind, kb = b->d.kind;
    // Straight lines, axes, circles and arcs can be crossed here; with another kind on either side
    // the answer is 0.
    if (!(IsStraightKind(ka) || IsCurvedKind(ka)) || !(IsStraightKind(kb) || IsCurvedKind(kb))) return 0;
    const int curved = IsCurvedKind(ka) + IsCurvedKind(kb);
    // Relation of the first root. The second root's relation is this plus 1, so the two constants
    // of a pair must stay consecutive.
    const uint32_t base = curved == 0   ? kConstraintIntersection
                          : curved == 1 ? kConstraintIntersection1
                                        : kConstraintIntersection1OfCurves;
    // In a straight-and-curve pair the straight object comes first.
    GObjRef first = IsCurvedKind(ka) ? b : obj;
    // With two straight objects obj comes first, with two curves it comes second.
    GObjRef second = first == obj ? b : obj;
    // The points are those the intersection relations themselves compute,
    // so the point built from the last pick lands where the pick found it.
    const int roots = curved == 0 ? 1 : 2;
    Bool found = 0;
    double bestDistance = 0.0;
    for (int root = 0; root < roots; ++root) {
        RealPoint at;
        const uint32_t relation = base + static_cast<uint32_t>(root);
        if (!Point_IntersectParents(relation, first, second, &at) || !Pick_NearPoint(at, pt)) continue;
        const double distance = SquaredDistance(at, pt);
        if (found && !(distance < bestDistance)) continue;  // the first wins a tie
        found = 1;
        bestDistance = distance;
        // A nearer second root overwrites this, so the record ends with the root closest to the
        // pointer.
        gLastPick = {Sketch_GetCurrent(), first, second, relation, at};
    }
    return found;
}

}  // namespace

// Null removes all hooks at once.
void Pick_SetPartHooks(const PickPartHooks* hooks) { gHooks = hooks ? *hooks : PickPartHooks{}; }

// ---- Tests --------------------------------------------------------------------------

void Pick_HitSquare(INT_Point pt, INT_Rect* squareOut) {
    // Half the side of the square. A tolerance of 3 and a point extent of 4 give 7, and the
    // negative inset grows the empty rectangle at the pointer by 7 on each side.
    const int32_t half = INT_TruncToInt32(Sketch_HitTolerance() + Sketch_LargestPointExtent());
    *squareOut = {pt.y, pt.x, pt.y, pt.x};
    INT_InsetRectClamped(squareOut, -half, -half);
}

Bool Pick_IsCandidate(GObjRef obj, const PickFilter* filter) {
    if (!obj || !obj->geomExists || obj->d.hidden != 0 || obj->isToolplayTentativeMatch) return 0;
    // An object in render state 4 is passed over unless it holds the script view role.
    if (obj->renderState == 4 && !Role_ObjectHasRole(kRoleSlotScriptView, obj)) return 0;
    // Genus 0 in the filter means no restriction.
    if (filter && filter->genus != 0 && !Genus_IsA(obj->d.genus, filter->genus)) return 0;
    return 1;
}

Bool Pick_NearPoint(RealPoint q, INT_Point p) {
    // The test is a square, not a circle, and both sides are cut to whole numbers. With a
    // tolerance of 4 the limit is 7: for a pointer at 10, an x of 17.9 is cut to 17 and passes,
    // while 18.0 fails.
    const double t = std::trunc(Sketch_HitTolerance() + 3.0);
    // In reals: a far point must not wrap around an integer range.
    const double dx = std::trunc(q.x) - p.x, dy = std::trunc(q.y) - p.y;
    return std::fabs(dx) <= t && std::fabs(dy) <= t ? 1 : 0;  // NaN: false
}

// ---- Picking --------------------------------------------------------------------------

GObjRef Pick_ObjectAtPoint(INT_Point point, GObjRef* selectedOut, Bool ignoreTextParts, uint32_t* partOut,
                           const PickFilter* filter) {
    // Set before the first return, so the outputs are defined when nothing is found.
    if (selectedOut) *selectedOut = nullptr;
    if (partOut) *partOut = kPickPartObject;
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return nullptr;
    INT_Rect square;
    Pick_HitSquare(point, &square);
    const Bool wantSelected = selectedOut && sketch->firstSelGObj ? 1 : 0;
    // The highest layer with a hit decides, and lower layers are not looked at, even for a
    // selected object. Layer 0 is not picked, and stopping at 1 also keeps the unsigned counter
    // from wrapping.
    for (uint32_t layer = kTopPickedLayer; layer >= 1; --layer) {
        GObjRef head = sketch->drawingLayerHead[layer];
        if (!head) continue;
        GObjRef start = head;
        // The walk visits its start last, so objects lying on top of each other take turns: with
        // A, B and C all hit and A as the last hit, B is found next. The button layer starts from
        // its head each time.
        if (layer != kButtonLayer && sketch->drawingLayerLastHit[layer]) start = sketch->drawingLayerLastHit[layer];
        GObjRef result = nullptr;
        WalkRingFrom(start, [&](GObjRef obj) -> bool {
            if (!IsHit(obj, point, square, ignoreTextParts, filter)) return false;
            // The first hit is the result and stays so. If a selected object is wanted too, the
            // walk goes on until it meets a hit that is selected, which may be the result itself.
            if (!result) {
                result = obj;
                if (!wantSelected) return true;
            }
            if (Sel_IsSelected(obj)) {
                *selectedOut = obj;
                return true;
            }
            return false;
        });
        if (!result) continue;
        if (partOut) {
            *partOut = Pick_FindIntersectionAtPoint(result, point, &square, filter ? filter->intersectionFilter : nullptr,
                                                    filter ? filter->refcon : nullptr);
        }
        return result;
    }
    // Labels and tick labels are told from the object by the part code, so without partOut they
    // are not searched.
    if (!partOut) return nullptr;
    // Repeats the filter tests without the bounds and hit tests, because a label can lie away from
    // its object's geometry.
    auto passes = [&](GObjRef obj) {
        return Pick_IsCandidate(obj, filter) && !(filter && filter->accept && !filter->accept(obj, point, filter->refcon)) &&
               !(filter && filter->confirm && !filter->confirm(obj, point, filter->refcon));
    };
    if (GObjRef labelled = Pick_LabelAtPoint(point)) {
        // A label whose object fails the filter ends the search; tick labels are not tried after
        // it.
        if (!passes(labelled)) return nullptr;
        *partOut = kPickPartLabel;
        return labelled;
    }
    const uint32_t axisLayer = GObj_KindRow(kKindAxis).drawingLayer;
    if (axisLayer >= kDrawingLayerCount || !gHooks.tickLabelHit) return nullptr;
    GObjRef axis = WalkRingFrom(sketch->drawingLayerHead[axisLayer], [&](GObjRef obj) -> bool {
        return obj->d.kind == kKindAxis && IsShownAndExists(obj) && INT_PtInRect(point, &obj->geomBounds) &&
               gHooks.tickLabelHit(obj, point);
    });
    if (!axis || !passes(axis)) return nullptr;
    *partOut = kPickPartTickLabel;
    return axis;
}

uint32_t Pick_FindIntersectionAtPoint(GObjRef obj, INT_Point point, const INT_Rect* square,
                                      PickTestProc intersectionFilter, void* refcon) {
    if (!obj) return 0;
    // Tells which part of a hit object lies under the point. Polygons and interiors answer 1 on
    // their boundary and 0 inside; lines and curves go on to the search for a crossing.
    switch (obj->d.kind) {
    case kKindPolygon:
        return Polygon_HitBoundary(point, obj) ? 1 : 0;
    case kKindCircleInterior:
        return CircleInteriorBoundaryHit(point, obj) ? 1 : 0;
    case kKindArcInterior:
        return Arc_HitInteriorBoundary(point, obj) ? 1 : 0;
    case kKindStraight:
    case kKindCircle:
    case kKindAxis:
    case kKindArc:
        break;
    case kKindSampledCurve:
        // Only an intersectable sampled curve offers crossings.
        if (!GObj_IsIntersectable(obj)) return 0;
        break;
    default:
        return 0;
    }
    // An object that cannot be intersected is hit on its path, and no search is needed.
    if (!GObj_IsIntersectable(obj)) return 1;
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return 1;
    INT_Rect own;
    if (!square) {
        Pick_HitSquare(point, &own);
        square = &own;
    }
    // Cleared before the search, so that a pick from an earlier call does not outlive a search
    // that finds nothing.
    Pick_ClearLastPick();
    static constexpr uint32_t kSecondKinds[] = {kKindArc,     kKindArcInterior, kKindCircleInterior, kKindPolygon,
                                                kKindStraight, kKindCircle,     kKindAxis};
    uint32_t visited[kDrawingLayerCount] = {};
    for (uint32_t kind : kSecondKinds) {
        const uint32_t layer = GObj_KindRow(kind).drawingLayer;
        // Several kinds can share a drawing layer; each layer is walked once.
        if (layer >= kDrawingLayerCount || visited[layer]) continue;
        visited[layer] = 1;
        GObjRef head = sketch->drawingLayerHead[layer];
        if (!head) continue;
        // From the head: the walk visits head->next first and the head last,
        // so start at the object before the head.
        GObjRef found = WalkRingFrom(head->u.layer.previous, [&](GObjRef b) -> bool {
            if (b == obj || !b->geomExists || b->d.hidden != 0 || b->isToolplayTentativeMatch) return false;
            // The second object must itself lie under the pointer, which spares the crossing
            // computation for the rest.
            if (!GObj_IsIntersectable(b) || !INT_RectsIntersect(square, &b->geomBounds) || !KindHit(b, point)) return false;
            if (intersectionFilter && !intersectionFilter(b, point, refcon)) return false;
            // A crossing ends the walk, so the first object that gives one wins, even if a later
            // one would cross nearer. Objects without a crossing near the pointer are passed over.
            return IntersectNear(obj, b, point);
        });
        if (found) return kPickPartIntersection;
    }
    return kPickPartPath;
}

GObjRef Pick_LabelAtPoint(INT_Point point) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return nullptr;
    for (uint32_t layer = kTopPickedLayer; layer >= 1; --layer) {
        // Starts after the last hit where there is one, on the button layer too, unlike
        // Pick_ObjectAtPoint.
        GObjRef start = sketch->drawingLayerLastHit[layer] ? sketch->drawingLayerLastHit[layer] : sketch->drawingLayerHead[layer];
        GObjRef found = WalkRingFrom(start, [&](GObjRef obj) -> bool {
            if (!IsShownAndExists(obj) || !obj->l.isShowing) return false;
            GObjBoolProc follows = GObj_KindRow(obj->d.kind).labelFollowsGeometry;
            // A kind without this test, or an object that fails it, is not found by its label.
            return follows && follows(obj) && Label_HitTest(point, obj);
        });
        if (found) return found;
    }
    return nullptr;
}

// ---- The last pick ----------------------------------------------------------------------

void Pick_GetLastPick(GObjRef* firstOut, GObjRef* secondOut, uint32_t* relationOut, RealPoint* pointOut) {
    // Each output may be left out. Without a last pick the objects come back null and the relation
    // 0.
    if (firstOut) *firstOut = gLastPick.first;
    if (secondOut) *secondOut = gLastPick.second;
    if (relationOut) *relationOut = gLastPick.relation;
    if (pointOut) *pointOut = gLastPick.point;
}

void Pick_ClearLastPick() { gLastPick = {}; }

// The last pick holds plain pointers, so an object that goes away has to be reported here. Losing
// either parent clears the whole record, as a crossing needs both.
void Pick_ForgetObject(GObjRef obj) {
    if (obj && (gLastPick.first == obj || gLastPick.second == obj)) Pick_ClearLastPick();
}

void Pick_ForgetSketch(Sketch* sketch) {
    if (sketch && gLastPick.sketch == sketch) Pick_ClearLastPick();
}
