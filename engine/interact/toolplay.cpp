#include "engine/interact/toolplay.h"

// Until toolplay is in, no construction tool starts.

namespace {
ToolplayState gState{};
}  // namespace

ToolplayState* Toolplay_GetState() { return &gState; }
Bool Toolplay_IsActive() { return 0; }
TnqErr Toolplay_BeginBuiltin(uint32_t) { return 100; }
TnqErr Toolplay_BeginCustom(Sketch*) { return 100; }
TnqErr Toolplay_Start() { return 100; }
void Toolplay_Track(INT_Point, Bool) {}
Bool Toolplay_Click(INT_Point, Bool, Bool) { return 0; }
Bool Toolplay_DoubleClick() { return 0; }
void Toolplay_RetrackLastPoint() {}
void Toolplay_End(Bool, Bool, Bool) {}
GObjRef Toolplay_GetSlotObject(Sketch*, int32_t) { return nullptr; }
void Toolplay_ProduceStatus(UniChar** textOut, const StatusSource*) { *textOut = nullptr; }
void Toolplay_Reset() { gState = ToolplayState{}; }
