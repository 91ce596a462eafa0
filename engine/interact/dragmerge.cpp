#include "engine/interact/dragmerge.h"

DragMergeRecord* DragMerge_Begin(GObjRef, RealPoint) { return nullptr; }

Bool DragMerge_Track(DragMergeRecord*, RealPoint*, Bool) { return 0; }

Bool DragMerge_IsMerging(const DragMergeRecord*) { return 0; }

void DragMerge_End(DragMergeRecord*, Bool) {}

void UIC_AllowDragMerge_actionProc(uint32_t) {}
