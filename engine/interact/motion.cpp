#include "engine/interact/motion.h"

// Until the motion engine is in, no motion runs: stopping finds nothing to
// stop and a tick moves nothing.

MotionKindRow MotionKindTable[kMotionKindCount] = {};

void Motion_InitState(MotionState* state) { *state = MotionState{}; }
const MotionKindRow& Motion_KindRow(uint32_t kind) { return MotionKindTable[kind < kMotionKindCount ? kind : 0]; }
Bool Motion_RegisterKind(uint32_t, const MotionKindRow&) { return 0; }
void Motion_ResetKindTable() {}
FundamentalMotionStruct* Motion_New(GObjRef, GObjRef, uint32_t, uint32_t, uint32_t, const void*) { return nullptr; }
TnqErr Motion_Start(FundamentalMotionStruct*, GObjRef, Bool* newObjectsOut) {
    if (newObjectsOut) *newObjectsOut = 0;
    return 100;
}
void Motion_Stop(FundamentalMotionStruct*) {}
void Motion_StopOne(FundamentalMotionStruct*) {}
void Motion_FlushDeferredStops() {}
FundamentalMotionStruct* Motion_FindDriving(GObjRef, Bool) { return nullptr; }
FundamentalMotionStruct* Motion_CollectMotions(Bool) { return nullptr; }
void Motion_StopAll(uint32_t) {}
void Motion_StopForSource(GObjRef) {}
void Motion_StopForObject(GObjRef, Bool, Bool) {}
void Motion_TogglePause() {}
void Motion_SetSpeedAll(double, Bool, Bool) {}
void Motion_ReverseAll(Bool) {}
Bool Motion_GetSpeedRange(Bool, double range[2], Bool* reversibleOut) {
    range[0] = range[1] = 0;
    if (reversibleOut) *reversibleOut = 0;
    return 0;
}
void Motion_SetSpeed(double) {}
void Motion_InvalidateMovedList() {}
void Motion_RebuildMovedList(Bool) {}
void Motion_RefreshMovedList() {}
Bool Motion_Tick() { return 0; }
TnqErr Motion_RecordUndo(const UndoDescriptor*, GObjRef) { return 0; }
void Motion_UpdateModeFlags(Sketch*) {}
void Motion_SuspendForDrag(const ConstructMoverEntry*) {}
int32_t Motion_RunningCount() { return 0; }
Bool Motion_BeginDrag(GObjRef, GObjRef, INT_Point, ConstructMoverEntry*, const UndoDescriptor*, GObjRef) { return 0; }
void Motion_DragTo(INT_Point, Bool) {}
void Motion_EndDrag() {}
void Motion_MapAxisDrag() {}
Bool Motion_DragIsActive(Sketch*) { return 0; }
void Motion_DragStep() {}
void Motion_Reset() {}
