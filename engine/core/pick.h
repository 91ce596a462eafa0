// Picking: what lies under the pointer in the current sketch.
//
// The search runs over the drawing-layer rings from the top layer (11) down
// to layer 1; layer 0, the iterated images, is never picked.  Within a
// layer the walk starts just after the layer's last hit (set by selecting)
// and visits the start itself last, so repeated clicks on stacked objects
// cycle through them:
//
//   last hit -> next -> next -> ... -> (wraps) -> last hit
//
// A hit square around the pointer (half-size: the pick tolerance plus the
// largest point extent, truncated) preselects candidates by their
// geomBounds; the kind's own hit test at the point decides.
//
// The last pick (process-wide, main thread) describes the intersection the
// latest intersection search found: the two objects, the relation that
// constructs such a point and the point.  It is cleared when either of its
// objects is disposed, or its sketch, so it never names a freed object.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobj.h"

struct Sketch;

// The filter's tests get the candidate, the pointer and the refcon.
using PickTestProc = Bool (*)(GObjRef obj, INT_Point pt, void* refcon);

struct PickFilter {
    PickTestProc accept;              // before the geometric test
    PickTestProc confirm;             // after it
    PickTestProc intersectionFilter;  // of the second object of an intersection
    void* refcon;
    uint32_t genus;  // 0: any; else the candidate's genus must be this or below it
};

// Part codes of a pick.
enum : uint32_t {
    kPickPartObject = 0,        // hit, but no place for a point on it
    kPickPartPath = 1,          // on the path, away from intersections
    kPickPartIntersection = 3,  // at an intersection (the last pick describes it)
    kPickPartLabel = 8,         // on the object's label
    kPickPartTickLabel = 32,    // on an axis's tick-number label
};

// Tests of parts that can be picked by themselves, supplied by the text,
// button and axis modules once they exist (null: no such part is ever
// under the pointer).  Labels are tested by the label module
// (Label_HitTest).
struct PickPartHooks {
    Bool (*paramValueHit)(GObjRef calculation, INT_Point pt);  // a calculation's parameter value
    Bool (*buttonFrameHit)(GObjRef button, INT_Point pt);
    Bool (*textLinkHit)(GObjRef obj, INT_Point pt);  // a live object reference in its text
    Bool (*tickLabelHit)(GObjRef axis, INT_Point pt);
};
void Pick_SetPartHooks(const PickPartHooks* hooks);

// ---- Tests --------------------------------------------------------------------------

// The square around the point whose half-size is the integer part of
// (Sketch_HitTolerance + Sketch_LargestPointExtent).
void Pick_HitSquare(INT_Point pt, INT_Rect* squareOut);

// Exists, not hidden, not a tentative match; an object a step-by-step
// display is showing (renderState 4) only while it has the script-view
// role; and of the filter's genus, when it names one.
Bool Pick_IsCandidate(GObjRef obj, const PickFilter* filter);

// |trunc(q) - p| <= trunc(tolerance + 3) on each axis.
Bool Pick_NearPoint(RealPoint q, INT_Point p);

// ---- Picking --------------------------------------------------------------------------

// The object under the point, or null.  selectedOut (or null) receives a
// selected object hit in the same layer; partOut (or null) the part code.
// filter may be null.
GObjRef Pick_ObjectAtPoint(INT_Point point, GObjRef* selectedOut, Bool ignoreTextParts, uint32_t* partOut,
                           const PickFilter* filter);

// 0 (no place for a point), 1 (on the path, no crossing) or 3 (a crossing
// of obj with another path near the point; the last pick records it).
// square null: the hit square around the point.
uint32_t Pick_FindIntersectionAtPoint(GObjRef obj, INT_Point point, const INT_Rect* square,
                                      PickTestProc intersectionFilter, void* refcon);

// An object whose shown label contains the point, or null.
GObjRef Pick_LabelAtPoint(INT_Point point);

// ---- The last pick ----------------------------------------------------------------------

// Any output may be null.  All null and relation 0 when there is none.
void Pick_GetLastPick(GObjRef* firstOut, GObjRef* secondOut, uint32_t* relationOut, RealPoint* pointOut);
void Pick_ClearLastPick();
// Told by object disposal and sketch disposal.
void Pick_ForgetObject(GObjRef obj);
void Pick_ForgetSketch(Sketch* sketch);
