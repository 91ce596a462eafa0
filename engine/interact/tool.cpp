#include "engine/interact/tool.h"

// Until the toolbox model is in, the arrow tool stays current and no
// toolbox is installed.

const ToolRow FundamentalToolTable[kToolCount] = {};
const SelectAllRow SelectAllTable[kToolCount] = {};

const BuiltinToolRow* Tool_BuiltinRow(uint32_t) { return nullptr; }
uint32_t Tool_GetCurrentTool() { return kToolArrowTranslate; }
Sketch* Tool_GetCurrentCustomTool() { return nullptr; }
int32_t Tool_GetToolCursor() { return 0; }
void Tool_SetToolCursor(int32_t) {}
Bool Tool_SetCurrentTool(uint32_t) { return 1; }
Bool Tool_SetCustomTool(Sketch*) { return 0; }
Bool Tool_StartToolplay() { return 1; }
uint32_t ArrowTool_GetDragMode() { return 0; }
Bool UIC_SelectAll_updateProc(uint32_t, uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*) { return 0; }
Toolbox Tool_NewDefaultToolbox() { return nullptr; }
uint32_t Tool_DefaultToolboxSize() { return 0; }
TnqErr Tool_InstallToolbox(Toolbox, Toolbox* previousOut, void*) {
    if (previousOut) *previousOut = nullptr;
    return kToolboxErrNoValidItem;
}
Bool Tool_IsValidToolboxTool(uint32_t) { return 0; }
Bool Tool_LookupCustomToolEntry(uint32_t, void*) { return 0; }
TnqErr Tool_ValidateToolboxGroup(Toolbox, uint32_t, uint32_t*, Bool*, void*) { return kToolboxErrMalformed; }
Toolbox Tool_GetToolbox() { return nullptr; }
uint32_t Tool_NextToolboxEntry(uint32_t entry, Bool) { return entry; }
uint32_t Tool_GetToolboxEntryAt(uint32_t, uint32_t, uint32_t*) { return 0; }
uint32_t Tool_GetToolboxGroupSize(uint32_t) { return 0; }
uint32_t Tool_GetToolboxEntry(uint32_t, uint32_t, uint32_t*, Bool*, Bool*, uint32_t*) { return 0; }
void Tool_GetToolboxSelection(uint32_t*, uint32_t*) {}
Bool Tool_FindToolboxPosition(uint32_t, uint32_t, uint32_t*, uint32_t*) { return 0; }
Bool Tool_FindToolboxPositionTop(uint32_t, uint32_t*, uint32_t*) { return 0; }
void Tool_SelectToolboxItem(uint32_t, uint32_t, Bool) {}
void Tool_SelectToolboxItemFront(uint32_t, uint32_t) {}
void Tool_ResyncToolbox() {}
void Tool_RefreshCustomToolSelection() {}
void Tool_Reset() {}
