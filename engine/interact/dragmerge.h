// Dragging a point to merge it: while a single free point is dragged,
// holding it still for half a second over another point, a path or a
// crossing marks that target (highlighted, with a pulsing star), the point
// snaps onto it, and the drop merges the point into it.
//
// A record lives as long as its drag and moves through three states:
//
//   1 waiting ──(still within 6 pixels for 30 ticks, a target found)──> 2 merging
//       ^                                                                   │
//       └──── the pointer moves more than 6 pixels, or merging stops ───────┘
//                (no target under the point, a target unlinked or disposed)
//
// While merging, the record's job (every 6 ticks) counts the star's frames
// and redraws it, an overlay hook of the sketch draws it, and a listener on
// each target stops merging when the target leaves the sketch.  A target
// is highlighted through renderState bit 0 only when nothing else had set
// the bit, and only such a highlight is removed again.
//
// A point may merge by dragging only while its allow-dragging-to-merge
// flag (point class data) is on; the Allow Dragging to Merge command
// switches it.
#pragma once

#include "engine/base/types.h"

struct DragMergeRecord;

// A record for the dragged point at the pointer position, or none: for
// anything but a free point whose flag is on, and when memory is short
// (the drag then goes on without merging).
DragMergeRecord* DragMerge_Begin(GObjRef point, RealPoint pointer);
// Follows the pointer of one drag step.  While merging, *pointer moves onto
// the target (target position - the point's offset from the pointer).
// Suppressed, no target is looked for and merging stops.  True while
// merging; false for none.
Bool DragMerge_Track(DragMergeRecord* record, RealPoint* pointer, Bool suppress);
Bool DragMerge_IsMerging(const DragMergeRecord* record);
// Ends and frees the record; a record that was merging stops, and unless
// cancelled drops its point on the target (Merge_DropPointOnObjects, one
// undo step; a failure is reported).  Nothing for none.
void DragMerge_End(DragMergeRecord* record, Bool cancelled);

// Whether a drag may merge the point.
Bool DragMerge_IsAllowed(GObjRef point);

// Action slot 81: switches the allow-dragging-to-merge flag of the first
// selected object, when it is a point.
void UIC_AllowDragMerge_actionProc(uint32_t argument);
