#include "engine/interact/motion.h"

// Motion commands, action buttons and the motion controller: until they are
// in, no command builds a motion, the controller's commands do nothing and
// there are no targets to list.

FundamentalMotionStruct* Motion_BuildForObjects(GObjRef) { return nullptr; }

TnqErr Motion_StartMoveButton(GObjListHandle, uint32_t, GObjRef, Bool) { return 0; }

void Motion_DoCommand(uint32_t) {}

GObjListHandle Motion_GetTargetList() { return 0; }

MFS_NodeStruct* Motion_NewTargetMFS(Bool) { return nullptr; }

void UIC_StopAllSketches_actionProc(uint32_t) {}

void UIC_MotionController_actionProc(uint32_t) {}

Bool UIC_Motion_updateProc(int32_t, int32_t, uint32_t*, uint32_t*, uint32_t*, uint64_t*) { return 0; }
