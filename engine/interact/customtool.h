// Custom tools: the play engine that builds a recipe's objects into the
// current sketch, and the tool lists, menus and tool folder that keep the
// recipes.
//
// A recipe is a tool sketch: its SObjTable lists the recipe's objects,
// givens first (numGivens of numSObjs); GivensInfo gives for each given, in
// the order the user supplies them, the given object and the genus a
// matching object must be.  Every object's SObjIndex is its position in
// SObjTable.  Tool sketches come from documents, the tool folder and the
// pasteboard, so these tables are outside input: every SObjIndex and every
// given is checked against the counts before it is used.
//
// A play context holds a match table: one slot per recipe object, then
// extra slots for objects toolplay makes for a given.
//
//   slot  {object or none, flags, next}
//         flags 1 existed before (matched, or reused by the construction)
//               2 hidden before and shown by the construction
//               4 reversed orientation (inherited along the orientation parent)
//         next  0xFFFE free, 0xFFFF end of the chain, else the next slot
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobjlist.h"

// ---- The match table ---------------------------------------------------------------

struct ToolplaySlot {
    GObjRef object;
    uint16_t flags;
    uint16_t next;
};

enum : uint16_t {
    kSlotExisted = 1,
    kSlotShown = 2,
    kSlotReversed = 4,
    kSlotEndOfChain = 0xFFFF,
    kSlotFree = 0xFFFE,
};

// The most slots a table may have: slot numbers must stay below the two
// chain sentinels.
inline constexpr uint32_t kMaxToolplaySlots = 0xFFF0;

struct CustomToolPlay {
    Sketch* toolSketch;  // none for a built-in tool
    int32_t numGivens;
    int32_t numSObjs;
    uint32_t slotCount;
    ToolplaySlot* slots;
    GObjListHandle deferred;  // in the current sketch's arena; 0 when none
};

// ---- The play engine ---------------------------------------------------------------

// Whether the tool sketch's counts and tables fit one another (a tool sketch
// that does not fit them plays nothing).
Bool CustomTool_IsPlayable(const Sketch* toolSketch);

Bool CustomTool_BeginPlay(CustomToolPlay* ctx, Sketch* toolSketch, Bool reserveGivenSlots, Bool withDeferredList);
Bool CustomTool_BeginBuiltinPlay(CustomToolPlay* ctx, int32_t numGivens, int32_t numSObjs, uint32_t extraSlots);
void CustomTool_EndPlay(CustomToolPlay* ctx, Bool defineDeferred);
// Grows the table by `more` free slots; false (nothing changed) when memory
// is short or the table would pass kMaxToolplaySlots.
Bool CustomTool_GrowSlots(CustomToolPlay* ctx, uint32_t more);

// The items of one of the tool sketch's object lists, read with the tool
// sketch's list arena installed; null and 0 for none.
GObjRef* CustomTool_GetSourceList(CustomToolPlay* ctx, GObjListHandle list, uint32_t* countOut);

// The slot of a tool-sketch object: its SObjIndex when that lies in
// 0..numSObjs-1 and names the object in SObjTable; -1 otherwise.
int32_t CustomTool_SlotOf(const CustomToolPlay* ctx, GObjRef toolObject);
// The tool-sketch object of given i (GivensInfo order), or none.
GObjRef CustomTool_GivenObject(const Sketch* toolSketch, int32_t i);

TnqErr CustomTool_PlayObject(CustomToolPlay* ctx, GObjRef toolObject, GObjRef* newObjectOut, Bool placeOnPath);
TnqErr CustomTool_PlayGiven(CustomToolPlay* ctx, int32_t index, GObjRef* newObjectOut, Bool asFree);
int32_t CustomTool_MatchGivensByLabel(CustomToolPlay* ctx, int32_t* missingOut, Bool stopOnMissing);
void CustomTool_SelectResults(CustomToolPlay* ctx);
void CustomTool_PlacePathPoint(GObjRef point);

int32_t CustomTool_MatchSelection(Sketch* toolSketch, GObjListHandle* objectsOut, int32_t* repeatIndexOut,
                                  GObjListHandle* extrasOut);
void CustomTool_GetTitle(Sketch* toolSketch, int32_t applications, UniChar* buffer, size_t size);
TnqErr CustomTool_ApplyToSelection(Sketch* toolSketch, Bool recordUndo, Bool reportMissing);
void CustomTool_ReportMissingAssumed(Sketch* toolSketch, const ToolplaySlot* slots);

// ---- Tool lists, the current custom tool, menus and the tool folder ----------------
//
// Until the tool lists are in, no document keeps tools: nothing is current,
// no tool is offered and the folder is empty.

struct ToolList;
struct BookRecord;

struct ToolMenu_BuildInfo {
    uint32_t purpose;      // 0 the palette's menu, 1 the copy menu, 2 the palette's menu with Command held
    void* reservedMapArr;  // what each item stands for; null when none
};

Bool CustomTool_GetCurrent(ToolList** listOut, int32_t* indexOut);
Bool CustomTool_SetCurrent(ToolList* list, int32_t index);
Bool CustomTool_IsNameFree(ToolList* list, const UniChar* name);
Bool CustomTool_AnyToolsAvailable(Bool onlyOthers);
Bool CustomTool_BuildMenu(void* menu, ToolMenu_BuildInfo* buildInfo, void* menuRef);
Bool CustomTool_HandleMenuChoice(void* item, ToolMenu_BuildInfo* buildInfo, BookRecord* book, Bool showScriptView);
void CustomTool_DisposeMenu(ToolMenu_BuildInfo* buildInfo);
void CustomTool_DisposeFolderTools();
// Puts the givens that use their labels in tools first, keeping the order
// of each group.
void CustomTool_SortGivens(Sketch* toolSketch);
// Proposes "Tool #^A" numbered by the book window's new-tool counter and
// runs the name dialog; answers whether a name was given.
Bool CustomTool_AskName(UniChar* nameOut, size_t capacity);
// Scans the tool folder of the preferences (report: show what was found).
void OS_ScanToolFolder(Bool report);
TnqErr OS_LoadToolDocument(const char* path, const UniChar* name);
void OS_ReportToolFolderScan();
