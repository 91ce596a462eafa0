// Dragging a point to merge it: while a single point is dragged, an object
// under it that it may merge into is marked after a still hover, and the
// drop merges the point into it.
//
// Until merging by dragging is in, no point may merge: a session has no
// merge record and a drag never merges.
#pragma once

#include "engine/base/types.h"

struct DragMergeRecord;

// A record for the dragged point at the pointer position, or none.
DragMergeRecord* DragMerge_Begin(GObjRef point, RealPoint pointer);
// May move *pointer onto a merge target (pointer = target - offset); true
// while merging.
Bool DragMerge_Track(DragMergeRecord* record, RealPoint* pointer, Bool suppress);
Bool DragMerge_IsMerging(const DragMergeRecord* record);
// Ends the record; a record that was merging merges its point into the
// target unless cancelled.  Nothing for none.
void DragMerge_End(DragMergeRecord* record, Bool cancelled);

// Action slot 81: the "allow merging by dragging" switch.
void UIC_AllowDragMerge_actionProc(uint32_t argument);
