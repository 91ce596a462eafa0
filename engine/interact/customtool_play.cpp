#include "engine/interact/customtool.h"

// Until the play engine is in, no recipe can be played.

Bool CustomTool_BeginPlay(CustomToolPlay* ctx, Sketch*, Bool, Bool) {
    *ctx = CustomToolPlay{};
    return 0;
}
Bool CustomTool_BeginBuiltinPlay(CustomToolPlay* ctx, int32_t, int32_t, uint32_t) {
    *ctx = CustomToolPlay{};
    return 0;
}
void CustomTool_EndPlay(CustomToolPlay* ctx, Bool) { *ctx = CustomToolPlay{}; }
Bool CustomTool_GrowSlots(CustomToolPlay*, uint32_t) { return 0; }
GObjRef* CustomTool_GetSourceList(CustomToolPlay*, GObjListHandle, uint32_t* countOut) {
    *countOut = 0;
    return nullptr;
}
int32_t CustomTool_SlotOf(const CustomToolPlay*, GObjRef) { return -1; }
GObjRef CustomTool_GivenObject(const Sketch*, int32_t) { return nullptr; }
TnqErr CustomTool_PlayObject(CustomToolPlay*, GObjRef, GObjRef* newObjectOut, Bool) {
    *newObjectOut = nullptr;
    return 100;
}
TnqErr CustomTool_PlayGiven(CustomToolPlay*, int32_t, GObjRef* newObjectOut, Bool) {
    *newObjectOut = nullptr;
    return 100;
}
int32_t CustomTool_MatchGivensByLabel(CustomToolPlay*, int32_t* missingOut, Bool) {
    if (missingOut) *missingOut = 0;
    return 0;
}
void CustomTool_SelectResults(CustomToolPlay*) {}
void CustomTool_PlacePathPoint(GObjRef) {}
int32_t CustomTool_MatchSelection(Sketch*, GObjListHandle* objectsOut, int32_t* repeatIndexOut,
                                  GObjListHandle* extrasOut) {
    if (objectsOut) *objectsOut = 0;
    if (repeatIndexOut) *repeatIndexOut = -1;
    if (extrasOut) *extrasOut = 0;
    return 0;
}
void CustomTool_GetTitle(Sketch*, int32_t, UniChar* buffer, size_t size) {
    if (size > 0) buffer[0] = 0;
}
TnqErr CustomTool_ApplyToSelection(Sketch*, Bool, Bool) { return 0; }
void CustomTool_ReportMissingAssumed(Sketch*, const ToolplaySlot*) {}
