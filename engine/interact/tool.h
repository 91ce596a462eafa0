// The toolbox model: which tool the user works with and how the tool
// palette is laid out.
//
// Choosing a tool (palette, tool key, Escape, the Custom Tools menu) always
// comes here: the modal interaction under way ends, the tool becomes
// current, its cursor and status hint are set, the commands whose titles
// follow the tool are refreshed, and a construction tool starts toolplay.
//
// A toolbox definition is a packed array of entries of four u16 fields
// {type, value, state, extra}:
//
//   entry 0       header  {0, entry to select, selected group, selected item}
//   entry 1       the top-level group {2, item count, valid count, selected item}
//   then          the group's items; a nested group's items follow it directly
//   built-in tool {1, tool id, tool id when valid else 0, 0}
//   custom tool   {3, custom tool index, 1 when valid else 0, 0}
//
// A selection is (group, item): group 0 the top level, group g the group at
// top-level position g, items from 1; (65535, 65535) is no selection.
#pragma once

#include "engine/base/types.h"

// ---- Tool ids ----------------------------------------------------------------------

enum FundamentalTools : uint32_t {
    kToolArrowTranslate = 1,
    kToolArrowRotate = 2,
    kToolArrowDilate = 3,
    kToolPoint = 4,
    kToolCompass = 5,
    kToolSegment = 6,
    kToolRay = 7,
    kToolLine = 8,
    kToolPolygonEdges = 9,
    kToolPolygonBoth = 10,
    kToolPolygon = 11,
    kToolInformation = 12,
    kToolText = 13,
    kToolCustomButton = 14,
    kToolUnused = 15,
    kToolCustom = 16,
    kToolMarker = 17,
    kToolCount = 18,  // ids 0..17
};

inline constexpr Bool Tool_IsConstructionTool(uint32_t tool) { return tool >= kToolPoint && tool <= kToolPolygon; }
inline constexpr Bool Tool_IsArrowTool(uint32_t tool) { return tool >= kToolArrowTranslate && tool <= kToolArrowDilate; }

// A cursor id that changes nothing.
inline constexpr int32_t kToolCursorUnchanged = -1;

struct ToolRow {
    const char* imageStem;  // the palette's image name; null for tools without a button
    int32_t idleCursor;     // kToolCursorUnchanged for 15 and 16
};
extern const ToolRow FundamentalToolTable[kToolCount];

// The built-in construction tools 4..11: the genus they build and the
// initial size of their match table.
struct BuiltinToolRow {
    uint32_t genus;
    uint32_t recipeSize;
};
// Row tool - 4; null for a tool outside 4..11.
const BuiltinToolRow* Tool_BuiltinRow(uint32_t tool);

// The Select All command's title (string list 1) and genus for each tool 0..17.
struct SelectAllRow {
    uint16_t title;
    uint32_t genus;
};
extern const SelectAllRow SelectAllTable[kToolCount];

// ---- Toolbox state -----------------------------------------------------------------

uint32_t Tool_GetCurrentTool();
Sketch* Tool_GetCurrentCustomTool();
int32_t Tool_GetToolCursor();
void Tool_SetToolCursor(int32_t cursor);

// ---- Tool choice -------------------------------------------------------------------

Bool Tool_SetCurrentTool(uint32_t tool);
Bool Tool_SetCustomTool(Sketch* toolSketch);
Bool Tool_StartToolplay();
// 0 translate (tool 1 and every non-arrow tool), 1 rotate, 2 dilate.
uint32_t ArrowTool_GetDragMode();

// Update procedure 6 of the command table (Select All).
Bool UIC_SelectAll_updateProc(int32_t entry, int32_t descriptorParam, uint32_t* titleOut, uint32_t* formatOut,
                              uint32_t* slotOut, uint64_t* argumentOut);

// ---- Toolbox definitions -----------------------------------------------------------

struct ToolboxEntry {
    uint16_t type;
    uint16_t value;
    uint16_t state;
    uint16_t extra;
};
using Toolbox = ToolboxEntry*;

enum : uint16_t {
    kToolboxHeader = 0,
    kToolboxTool = 1,
    kToolboxGroup = 2,
    kToolboxCustomTool = 3,
};

inline constexpr uint16_t kToolboxNoSelection = 65535;
inline constexpr uint32_t kToolboxMaxTopItems = 100;

enum : TnqErr {
    kToolboxErrMalformed = 39,
    kToolboxErrNoValidItem = 300,
    kToolboxErrSomeInvalid = 301,
};

Toolbox Tool_NewDefaultToolbox();
uint32_t Tool_DefaultToolboxSize();
TnqErr Tool_InstallToolbox(Toolbox toolbox, Toolbox* previousOut, void* customToolContext);
Bool Tool_IsValidToolboxTool(uint32_t tool);
Bool Tool_LookupCustomToolEntry(uint32_t index, void* customToolContext);
// groupEntry is an index into toolbox; *endOut the index after its items.
TnqErr Tool_ValidateToolboxGroup(Toolbox toolbox, uint32_t groupEntry, uint32_t* endOut, Bool* someInvalidOut,
                                 void* customToolContext);
// The installed definition, or null.
Toolbox Tool_GetToolbox();

// ---- Walking and reading (the installed toolbox; entries are indexes) ---------------

uint32_t Tool_NextToolboxEntry(uint32_t entry, Bool skipBody);
uint32_t Tool_GetToolboxEntryAt(uint32_t group, uint32_t item, uint32_t* groupEntryOut);
uint32_t Tool_GetToolboxGroupSize(uint32_t group);
uint32_t Tool_GetToolboxEntry(uint32_t group, uint32_t item, uint32_t* toolOut, Bool* selectedOut, Bool* multiOut,
                              uint32_t* customIndexOut);
void Tool_GetToolboxSelection(uint32_t* groupOut, uint32_t* itemOut);
Bool Tool_FindToolboxPosition(uint32_t tool, uint32_t group, uint32_t* groupOut, uint32_t* itemOut);
Bool Tool_FindToolboxPositionTop(uint32_t tool, uint32_t* groupOut, uint32_t* itemOut);

// ---- Selection and palette ---------------------------------------------------------

void Tool_SelectToolboxItem(uint32_t group, uint32_t item, Bool fallback);
void Tool_SelectToolboxItemFront(uint32_t group, uint32_t item);
void Tool_ResyncToolbox();
void Tool_RefreshCustomToolSelection();

// ---- Tests -------------------------------------------------------------------------

// Tool 1, no custom tool, no toolbox installed (the installed one freed).
void Tool_Reset();
