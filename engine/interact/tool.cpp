// The toolbox model: the tool tables, the toolbox state, toolbox
// definitions with their validation and walks, and the palette selection.
//
// Process-wide state: the current tool, the current custom tool sketch, the
// tool cursor and the installed definition.  The selection lives in the
// installed definition's header (state = selected group, extra = selected
// item).

#include "engine/interact/tool.h"

#include <cstring>
#include <initializer_list>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/commands/uic.h"
#include "engine/core/sketch.h"
#include "engine/interact/status.h"
#include "engine/interact/toolplay.h"
#include "engine/interact/track.h"
#include "engine/objects/mark.h"
#include "platform/os.h"

// ---- Tables ----------------------------------------------------------------------------

// Indexed by tool id; row 0 is no tool.
constexpr ToolRow FundamentalToolTable[kToolCount] = {
    {nullptr, kToolCursorUnchanged},  //  0 no tool
    {"arrowtranslate", 0},            //  1 Arrow, translate
    {"arrowrotate", 0},               //  2 Arrow, rotate
    {"arrowdilate", 0},               //  3 Arrow, dilate
    {"point", 8},                     //  4 Point
    {"circle", 8},                    //  5 Compass
    {"segment", 8},                   //  6 Straightedge, segment
    {"ray", 8},                       //  7 Straightedge, ray
    {"line", 8},                      //  8 Straightedge, line
    {"polygonedges", 8},              //  9 Polygon with edges only
    {"polygonboth", 8},               // 10 Polygon with interior and edges
    {"polygon", 8},                   // 11 Polygon interior
    {"info", 18},                     // 12 Information
    {"text", 9},                      // 13 Text
    {"custom", 8},                    // 14 Custom tools button
    {nullptr, kToolCursorUnchanged},  // 15 not used
    {nullptr, kToolCursorUnchanged},  // 16 a chosen custom tool
    {"annotate", 0},                  // 17 Marker
};

namespace {

// Tools 4..11: {genus, recipe size}.
constexpr BuiltinToolRow kBuiltinTools[] = {
    {4, 1},   //  4 Point
    {22, 3},  //  5 Circle
    {14, 3},  //  6 Segment
    {13, 3},  //  7 Ray
    {12, 3},  //  8 Line
    {15, 8},  //  9 Polygon (edges)
    {15, 9},  // 10 Polygon (interior and edges)
    {15, 4},  // 11 Polygon (interior)
};

// Titles of string list 1.
constexpr uint16_t kSelectAll = 258;
constexpr uint16_t kSelectAllPoints = 259;
constexpr uint16_t kSelectAllCircles = 260;
constexpr uint16_t kSelectAllSegments = 261;
constexpr uint16_t kSelectAllRays = 262;
constexpr uint16_t kSelectAllLines = 265;
constexpr uint16_t kSelectAllPolygons = 266;
constexpr uint16_t kSelectAllText = 267;
constexpr uint16_t kSelectAllMarkers = 268;

constexpr uint32_t kSelectAllSlot = 23;
constexpr uint32_t kTitlePlain = 0;

constexpr uint32_t kGroupSelectAll = 10;

constexpr int32_t kCursorArrow = 0;
constexpr int32_t kCursorConstruct = 8;

constexpr uint32_t kTopGroup = 1;
constexpr uint32_t kMinGroupItems = 2;

// The default toolbox, one entry a line.
constexpr ToolboxEntry kDefaultToolbox[] = {
    {kToolboxHeader, 3, 0, 0},     //  0 header: select entry 3
    {kToolboxGroup, 9, 0, 0},      //  1 the top level: 9 buttons
    {kToolboxGroup, 3, 0, 0},      //  2 the arrow group
    {kToolboxTool, 1, 0, 0},       //  3
    {kToolboxTool, 2, 0, 0},       //  4
    {kToolboxTool, 3, 0, 0},       //  5
    {kToolboxTool, 4, 0, 0},       //  6 Point
    {kToolboxTool, 5, 0, 0},       //  7 Compass
    {kToolboxGroup, 3, 0, 0},      //  8 the straightedge group
    {kToolboxTool, 6, 0, 0},       //  9
    {kToolboxTool, 7, 0, 0},       // 10
    {kToolboxTool, 8, 0, 0},       // 11
    {kToolboxGroup, 3, 0, 0},      // 12 the polygon group, interior first
    {kToolboxTool, 11, 0, 0},      // 13
    {kToolboxTool, 10, 0, 0},      // 14
    {kToolboxTool, 9, 0, 0},       // 15
    {kToolboxTool, 13, 0, 0},      // 16 Text
    {kToolboxTool, 17, 0, 0},      // 17 Marker
    {kToolboxTool, 12, 0, 0},      // 18 Information
    {kToolboxTool, 14, 0, 0},      // 19 the custom tools button
};
constexpr uint32_t kDefaultToolboxSize = sizeof kDefaultToolbox / sizeof kDefaultToolbox[0];

// The toolbox array is owned here until Tool_InstallToolbox hands it back or Tool_Reset frees it;
// the custom tool sketch is only referred to. resyncDepth is above 0 only while Tool_ResyncToolbox
// is choosing an item.
struct ToolboxState {
    uint32_t tool = kToolArrowTranslate;
    Sketch* customTool = nullptr;
    int32_t cursor = kCursorArrow;
    Toolbox toolbox = nullptr;
    int32_t resyncDepth = 0;
};

ToolboxState gTools;

Bool IsType(const ToolboxEntry& e, uint16_t type) { return e.type == type; }

Bool IsWalkable(const ToolboxEntry& e) {
    return e.type == kToolboxTool || e.type == kToolboxGroup || e.type == kToolboxCustomTool;
}

// The index after a group's items (the group is validated, so its counts
// describe the array).
uint32_t EndOfGroup(Toolbox box, uint32_t group) {
    // Counts by value, which includes rejected items, because they still take up room in the
    // array. In the default toolbox group 2 ends at 6 and the top level, entry 1, at 20.
    uint32_t at = group + 1;
    for (uint32_t k = 0; k < box[group].value; ++k) {
        at = IsType(box[at], kToolboxGroup) ? EndOfGroup(box, at) : at + 1;
    }
    return at;
}

uint32_t ValidCount(Toolbox box, uint32_t entry) {
    // The type test matters because state has two meanings: in a group it counts the valid items,
    // in a tool entry it holds the tool id, so Point's 4 would otherwise pass for four items.
    return IsType(box[entry], kToolboxGroup) ? box[entry].state : 0;
}

// Records the position only; choosing the matching tool is left to the caller. Without a toolbox
// there is nowhere to keep a selection and the call does nothing.
void SetSelection(uint32_t group, uint32_t item) {
    if (!gTools.toolbox) return;
    gTools.toolbox[0].state = static_cast<uint16_t>(group);
    gTools.toolbox[0].extra = static_cast<uint16_t>(item);
}

// The tool an entry stands for: a built-in tool's validated id, 16 for a
// custom-tool entry.
uint32_t EntryTool(const ToolboxEntry& e, uint32_t* customIndexOut) {
    // customIndexOut is written for a custom-tool entry only and otherwise keeps the caller's
    // value.
    if (IsType(e, kToolboxCustomTool)) {
        if (customIndexOut) *customIndexOut = e.value;
        return kToolCustom;
    }
    return IsType(e, kToolboxTool) ? e.state : 0;
}

// A group's selected item entry: its selected item's place among its valid
// items, clamped to them.
uint32_t SelectedItemOf(uint32_t groupEntry) {
    Toolbox box = gTools.toolbox;
    uint32_t item = box[groupEntry].extra;
    const uint32_t valid = box[groupEntry].state;
    if (item < 1 || item > valid) item = 1;
    uint32_t at = groupEntry;
    // The first step enters the group and the later ones move from item to item, passing over
    // rejected entries. With extra 2, entry 8 leads to 9 and then to 10, the ray.
    for (uint32_t k = 0; k < item && at != 0; ++k) at = Tool_NextToolboxEntry(at, k > 0);
    return at;
}

// Checks a group and writes the results into its entries: a tool's state becomes its id or 0, a
// group's state the number of its valid items. A malformed layout stops the check with an error,
// while an unusable tool only sets someInvalid. Entries already visited stay changed after an
// error, and endOut gives the group's end only on success.
TnqErr Validate(Toolbox box, uint32_t group, uint32_t depth, uint32_t* endOut, Bool* someInvalid, void* context) {
    *endOut = group + 1;
    if (!IsType(box[group], kToolboxGroup)) return kToolboxErrMalformed;
    const uint32_t items = box[group].value;
    if (items < kMinGroupItems || items > kToolboxMaxTopItems) return kToolboxErrMalformed;
    // Cleared first so that validating the same array again does not add to old counts. The
    // remembered item goes back to the first.
    box[group].state = 0;
    box[group].extra = 1;
    uint32_t at = group + 1;
    for (uint32_t k = 0; k < items; ++k) {
        ToolboxEntry& e = box[at];
        switch (e.type) {
        case kToolboxTool:
            if (Tool_IsValidToolboxTool(e.value)) {
                e.state = e.value;
                ++box[group].state;
            } else {
                // A rejected entry stays in the array with state 0, which makes the walks pass
                // over it without moving the entries behind it. Tool id 15 ends up here.
                e.state = 0;
                *someInvalid = 1;
            }
            ++at;
            break;
        case kToolboxCustomTool:
            if (Tool_IsValidToolboxTool(kToolCustom) && Tool_LookupCustomToolEntry(e.value, context)) {
                e.state = 1;
                ++box[group].state;
            } else {
                e.state = 0;
                *someInvalid = 1;
            }
            ++at;
            break;
        case kToolboxGroup: {
            // Groups nest two levels: the top level and its groups.
            if (depth > 0) return kToolboxErrMalformed;
            uint32_t end = at + 1;
            const TnqErr err = Validate(box, at, depth + 1, &end, someInvalid, context);
            if (err) return err;
            // A group without a valid item is not counted, in step with Tool_NextToolboxEntry,
            // which passes over it together with its body.
            if (box[at].state > 0) ++box[group].state;
            at = end;
            break;
        }
        default:
            return kToolboxErrMalformed;
        }
    }
    *endOut = at;
    return 0;
}

void SetToolCursor(int32_t cursor) {
    // The unchanged value leaves both the remembered cursor and the one on screen as they are.
    if (cursor == kToolCursorUnchanged) return;
    gTools.cursor = cursor;
    OS_SetCursor(cursor);
}

}  // namespace

// ---- Tables -----------------------------------------------------------------------------

constexpr SelectAllRow SelectAllTable[kToolCount] = {
    {kSelectAll, 1},           //  0
    {kSelectAll, 1},           //  1
    {kSelectAll, 1},           //  2
    {kSelectAll, 1},           //  3
    {kSelectAllPoints, 4},     //  4
    {kSelectAllCircles, 22},   //  5
    {kSelectAllSegments, 14},  //  6
    {kSelectAllRays, 13},      //  7
    {kSelectAllLines, 12},     //  8
    {kSelectAllPolygons, 15},  //  9
    {kSelectAllPolygons, 15},  // 10
    {kSelectAllPolygons, 15},  // 11
    {kSelectAll, 1},           // 12
    {kSelectAllText, 17},      // 13
    {kSelectAll, 1},           // 14
    {kSelectAll, 1},           // 15
    {kSelectAll, 1},           // 16
    {kSelectAllMarkers, 73},   // 17
};

const BuiltinToolRow* Tool_BuiltinRow(uint32_t tool) {
    // The table starts at Point, so the id is shifted: tool 8 reads row 4, {12, 3}. The range test
    // comes first, as other ids would index outside the table.
    return Tool_IsConstructionTool(tool) ? &kBuiltinTools[tool - kToolPoint] : nullptr;
}

// ---- State ------------------------------------------------------------------------------

uint32_t Tool_GetCurrentTool() { return gTools.tool; }

Sketch* Tool_GetCurrentCustomTool() { return gTools.customTool; }

int32_t Tool_GetToolCursor() { return gTools.cursor; }

void Tool_SetToolCursor(int32_t cursor) { SetToolCursor(cursor); }

// ---- Tool choice ------------------------------------------------------------------------

Bool Tool_SetCurrentTool(uint32_t tool) {
    // A refused id returns before any mode is cancelled, so the current tool and its toolplay go
    // on undisturbed.
    if (tool < kToolArrowTranslate || tool >= kToolCount) return 0;
    // Each cancel can end others, so the word is read afresh every time.
    for (uint16_t bit : {kModalBalloons, kModalToolplay, kModalTextEdit, kModalMarking}) {
        if (Track_GetModalState() & bit) Track_CancelMode(bit);
    }
    // Modes and tracking end before the tool is replaced, so whatever runs during the cancels
    // still finds the old tool in gTools.
    Track_EndTracking();
    gTools.tool = tool;
    gTools.customTool = nullptr;
    UIC_InvalidateGroup(kGroupSelectAll);
    // The arrow tools are done here: they show the selection in the status line, where other tools
    // clear it, and start no toolplay.
    if (Tool_IsArrowTool(tool)) {
        Status_ShowSelection();
        SetToolCursor(kCursorArrow);
        return 1;
    }
    if (tool == kToolMarker) Mark_ResetTickDefaults();
    SetToolCursor(FundamentalToolTable[tool].idleCursor);
    if (tool != kToolUnused && tool != kToolCustom) Status_ClearMessage(0);
    // False means that toolplay could not start. By then Tool_StartToolplay has resynchronised the
    // toolbox, so the current tool may no longer be the one asked for.
    if (Tool_IsConstructionTool(tool)) return Tool_StartToolplay();
    return 1;
}

Bool Tool_SetCustomTool(Sketch* toolSketch) {
    Status_ClearMessage(0);
    UIC_InvalidateGroup(kGroupSelectAll);
    // Toolplay is missing from this list because Tool_StartToolplay cancels it below.
    for (uint16_t bit : {kModalTextEdit, kModalBalloons, kModalMarking}) {
        if (Track_GetModalState() & bit) Track_CancelMode(bit);
    }
    Track_EndTracking();
    // Both fields are set before toolplay starts, since Tool_StartToolplay takes the tool and its
    // sketch from gTools and not from arguments.
    gTools.tool = kToolCustom;
    gTools.customTool = toolSketch;
    SetToolCursor(kCursorConstruct);
    return Tool_StartToolplay();
}

Bool Tool_StartToolplay() {
    // Running toolplay is ended even when none can start afterwards, so play of an earlier tool
    // does not carry on under the new one.
    if (Track_GetModalState() & kModalToolplay) Track_CancelMode(kModalToolplay);
    // Toolplay starts on the first click in a sketch that is not in front.
    if (!Sketch_GetCurrent() || !Sketch_CurrentIsFront()) return 1;
    const TnqErr code = gTools.tool == kToolCustom ? Toolplay_BeginCustom(gTools.customTool)
                                                   : Toolplay_BeginBuiltin(gTools.tool);
    if (code == 0) return 1;
    // The failing tool is still current at this point; the resync moves the toolbox to an item
    // that can be chosen, or to the arrow tool.
    Tool_ResyncToolbox();
    return 0;
}

uint32_t ArrowTool_GetDragMode() {
    switch (gTools.tool) {
    case kToolArrowRotate: return 1;
    case kToolArrowDilate: return 2;
    default: return 0;
    }
}

Bool UIC_SelectAll_updateProc(int32_t, int32_t, uint32_t* titleOut, uint32_t* formatOut, uint32_t* slotOut,
                              uint64_t* argumentOut) {
    // An id outside the table falls back to row 0, which selects everything. With the compass,
    // tool 5, the title is 260 and the argument genus 22.
    const SelectAllRow& row = SelectAllTable[gTools.tool < kToolCount ? gTools.tool : 0];
    if (titleOut) *titleOut = row.title;
    if (formatOut) *formatOut = kTitlePlain;
    if (slotOut) *slotOut = kSelectAllSlot;
    if (argumentOut) *argumentOut = row.genus;
    // The answer tells whether there is a front sketch; the outputs are filled in either case.
    return Sketch_GetFront() != nullptr;
}

// ---- Definitions ------------------------------------------------------------------------

Toolbox Tool_NewDefaultToolbox() {
    // The caller owns the copy. Its state fields are 0 until it is validated, so the walks find no
    // entry in it before then. A failed allocation gives null.
    auto box = static_cast<Toolbox>(Mem_Allocate(sizeof kDefaultToolbox, 0));
    if (box) std::memcpy(box, kDefaultToolbox, sizeof kDefaultToolbox);
    return box;
}

uint32_t Tool_DefaultToolboxSize() { return kDefaultToolboxSize; }

Bool Tool_IsValidToolboxTool(uint32_t tool) {
    // The range stops at 14 and only 17 is added, which leaves out 15 and 16: a chosen custom tool
    // is a different entry type, not a tool id.
    return (tool >= kToolArrowTranslate && tool <= kToolCustomButton) || tool == kToolMarker;
}

// Custom-tool entries are accepted by the format but never found.
Bool Tool_LookupCustomToolEntry(uint32_t, void*) { return 0; }

TnqErr Tool_ValidateToolboxGroup(Toolbox toolbox, uint32_t groupEntry, uint32_t* endOut, Bool* someInvalidOut,
                                 void* customToolContext) {
    uint32_t end = groupEntry + 1;
    Bool someInvalid = 0;
    // The depth follows from the index: only entry 1, the top level, may contain groups. Any other
    // group starts at depth 1, where a nested group is malformed.
    const TnqErr err = Validate(toolbox, groupEntry, groupEntry == kTopGroup ? 0 : 1, &end, &someInvalid,
                                customToolContext);
    if (endOut) *endOut = end;
    if (someInvalidOut) *someInvalidOut = someInvalid;
    return err;
}

// All checks come before the first change, so on a malformed definition or one without a valid
// item the old toolbox stays installed and the caller keeps the new array. The code for some
// invalid items is different: it is returned after the toolbox has been installed. The old array
// is not freed here but handed out through previousOut.
TnqErr Tool_InstallToolbox(Toolbox toolbox, Toolbox* previousOut, void* customToolContext) {
    if (previousOut) *previousOut = nullptr;
    TnqErr result = 0;
    if (toolbox) {
        if (toolbox[0].type != kToolboxHeader) return kToolboxErrMalformed;
        Bool someInvalid = 0;
        const TnqErr err = Tool_ValidateToolboxGroup(toolbox, kTopGroup, nullptr, &someInvalid, customToolContext);
        if (err) return err;
        if (toolbox[kTopGroup].state == 0) return kToolboxErrNoValidItem;
        result = someInvalid ? TnqErr{kToolboxErrSomeInvalid} : TnqErr{0};
    }
    if (previousOut) *previousOut = gTools.toolbox;
    // Running modes end while the old definition is still in place, and the new one starts from
    // the arrow tool.
    Tool_SetCurrentTool(kToolArrowTranslate);
    gTools.toolbox = toolbox;
    if (toolbox) {
        // Validation begins at entry 1 and leaves the header's state and extra as they came, so
        // they are cleared before anything reads them as a selection.
        SetSelection(kToolboxNoSelection, kToolboxNoSelection);
        Tool_ResyncToolbox();
    }
    return result;
}

Toolbox Tool_GetToolbox() { return gTools.toolbox; }

// ---- Walking ----------------------------------------------------------------------------

uint32_t Tool_NextToolboxEntry(uint32_t entry, Bool skipBody) {
    // Steps to the next valid entry in array order; 0, the header's index, means none. From the
    // arrow group at 2 the next entry is 3, or 6 with skipBody. The walk does not stop at the end
    // of a nested group: from 5, the last arrow, it goes on to 6. Callers therefore limit their
    // steps by the group's valid count.
    Toolbox box = gTools.toolbox;
    if (!box || entry == 0) return 0;
    uint32_t at = skipBody && IsType(box[entry], kToolboxGroup) ? EndOfGroup(box, entry) : entry + 1;
    const uint32_t end = EndOfGroup(box, kTopGroup);
    while (at < end && IsWalkable(box[at])) {
        if (box[at].state != 0) return at;
        // A group without valid items is left as a whole, since its body holds nothing to return.
        at = IsType(box[at], kToolboxGroup) ? EndOfGroup(box, at) : at + 1;
    }
    return 0;
}

uint32_t Tool_GetToolboxEntryAt(uint32_t group, uint32_t item, uint32_t* groupEntryOut) {
    // Turns a position into an array index. Both numbers count valid entries from 1, and 0 stands
    // for the level itself: (0, 4) is the fourth button, (4, 0) the same entry and (0, 0) the top
    // level. In the default toolbox (4, 2) walks 2, 6, 7, 8 to the straightedge group, then 9, 10
    // to the ray.
    if (groupEntryOut) *groupEntryOut = 0;
    Toolbox box = gTools.toolbox;
    if (!box || group > box[kTopGroup].state) return 0;
    uint32_t at = kTopGroup;
    for (uint32_t k = 0; k < group && at != 0; ++k) at = Tool_NextToolboxEntry(at, k > 0);
    if (at == 0) return 0;
    // Set before the item is checked, so it can hold a group even when the result is 0.
    if (groupEntryOut) *groupEntryOut = at;
    if (item == 0) return at;
    if (!IsType(box[at], kToolboxGroup) || item > box[at].state) return 0;
    for (uint32_t k = 0; k < item && at != 0; ++k) at = Tool_NextToolboxEntry(at, k > 0);
    return at;
}

uint32_t Tool_GetToolboxGroupSize(uint32_t group) {
    Toolbox box = gTools.toolbox;
    if (!box) return 0;
    if (group == 0) return box[kTopGroup].state;
    // A group number is also the number of its button in the top level, hence the lookup as (0,
    // group). A button with a single tool has size 0.
    const uint32_t entry = Tool_GetToolboxEntryAt(0, group, nullptr);
    return entry ? ValidCount(box, entry) : 0;
}

uint32_t Tool_GetToolboxEntry(uint32_t group, uint32_t item, uint32_t* toolOut, Bool* selectedOut, Bool* multiOut,
                              uint32_t* customIndexOut) {
    if (toolOut) *toolOut = 0;
    if (selectedOut) *selectedOut = 0;
    if (multiOut) *multiOut = 0;
    Toolbox box = gTools.toolbox;
    uint32_t entry = box ? Tool_GetToolboxEntryAt(group, item, nullptr) : 0;
    if (entry == 0) return 0;
    uint32_t selGroup = 0;
    uint32_t selItem = 0;
    Tool_GetToolboxSelection(&selGroup, &selItem);
    // A group button also counts as selected when the selection lies inside it: with (4, 2)
    // selected, both (4, 2) and (0, 4) answer true.
    if (selectedOut) *selectedOut = (selGroup == group && selItem == item) || (group == 0 && selGroup == item);
    // Inside a group this is true at once; a top-level button is multiple only when its group has
    // more than one valid item.
    Bool multi = group != 0;
    if (IsType(box[entry], kToolboxGroup)) {
        multi = box[entry].state > 1;
        // A group button stands for the item it remembers, so the tool and the returned index are
        // those of that item and not of the group.
        entry = SelectedItemOf(entry);
        if (entry == 0) return 0;
    }
    if (multiOut) *multiOut = multi;
    const uint32_t tool = EntryTool(box[entry], customIndexOut);
    if (toolOut) *toolOut = tool;
    return entry;
}

void Tool_GetToolboxSelection(uint32_t* groupOut, uint32_t* itemOut) {
    Toolbox box = gTools.toolbox;
    if (groupOut) *groupOut = box ? box[0].state : kToolboxNoSelection;
    if (itemOut) *itemOut = box ? box[0].extra : kToolboxNoSelection;
}

Bool Tool_FindToolboxPosition(uint32_t tool, uint32_t group, uint32_t* groupOut, uint32_t* itemOut) {
    // The top level is matched by what each button shows, so a group showing the tool is reported
    // as the button. While the straightedge group shows its first item, tool 6 is found at (0, 4)
    // and tool 7 at (4, 2).
    const uint32_t n = Tool_GetToolboxGroupSize(group);
    for (uint32_t i = 1; i <= n; ++i) {
        uint32_t reported = 0;
        Bool multi = 0;
        if (!Tool_GetToolboxEntry(group, i, &reported, nullptr, &multi, nullptr)) continue;
        if (reported == tool) {
            if (groupOut) *groupOut = group;
            if (itemOut) *itemOut = i;
            return 1;
        }
        // Only the top level searches further down, which ends the recursion after one step. A
        // group with one valid item needs no search, as its button already shows that item.
        if (group == 0 && multi && Tool_FindToolboxPosition(tool, i, groupOut, itemOut)) return 1;
    }
    return 0;
}

Bool Tool_FindToolboxPositionTop(uint32_t tool, uint32_t* groupOut, uint32_t* itemOut) {
    return Tool_FindToolboxPosition(tool, 0, groupOut, itemOut);
}

// ---- Selection ------------------------------------------------------------------------------

void Tool_SelectToolboxItem(uint32_t group, uint32_t item, Bool fallback) {
    Toolbox box = gTools.toolbox;
    uint32_t selGroup = 0;
    uint32_t selItem = 0;
    Tool_GetToolboxSelection(&selGroup, &selItem);
    Bool none = item == kToolboxNoSelection || !box;
    // An item already selected is left alone only if its tool is also the current one. After a
    // custom tool was chosen, for example, the position may match while the tool differs, and the
    // choice goes ahead.
    if (!none && selGroup == group && selItem == item) {
        uint32_t entry = Tool_GetToolboxEntryAt(group, item, nullptr);
        if (entry && IsType(box[entry], kToolboxGroup)) entry = SelectedItemOf(entry);
        if (entry && EntryTool(box[entry], nullptr) == gTools.tool) return;
    } else if (none && selItem == kToolboxNoSelection && gTools.tool == kToolArrowTranslate) {
        return;
    }
    if (!none) {
        uint32_t groupEntry = 0;
        const uint32_t entry = Tool_GetToolboxEntryAt(group, item, &groupEntry);
        if (entry && IsType(box[entry], kToolboxTool)) {
            // The selection is recorded only after the tool was accepted. A failed start has
            // already resynchronised the toolbox, and writing the position earlier would leave it
            // pointing at the failed item.
            if (Tool_SetCurrentTool(box[entry].state)) {
                SetSelection(group, item);
                // Each level remembers its choice for the button display and for a later choice of
                // the group itself. Selecting (4, 2) sets extra to 2 in entry 8 and to 4 in entry
                // 1.
                box[group == 0 ? kTopGroup : groupEntry].extra = static_cast<uint16_t>(item);
                if (group != 0) box[kTopGroup].extra = static_cast<uint16_t>(group);
                OS_RefreshToolbox();
                return;
            }
        } else if (entry && IsType(box[entry], kToolboxGroup)) {
            // A group button selects the item it shows; (0, 0), the top
            // level itself, its last selected button.
            Tool_SelectToolboxItemFront(item, box[entry].extra);
            return;
        }
        // Reached when the position has no entry to choose or its tool did not start. The resync
        // passes fallback, so its own failure ends with no selection and the arrow tool; other
        // callers get a resync.
        if (fallback) {
            Tool_SelectToolboxItemFront(kToolboxNoSelection, kToolboxNoSelection);
        } else {
            Tool_ResyncToolbox();
        }
        return;
    }
    SetSelection(kToolboxNoSelection, kToolboxNoSelection);
    Tool_SetCurrentTool(kToolArrowTranslate);
    OS_RefreshToolbox();
}

void Tool_SelectToolboxItemFront(uint32_t group, uint32_t item) {
    // Tool_StartToolplay begins toolplay only if the current sketch is in front, so the choice
    // runs under a guard on the front sketch.
    SketchCurrentGuard front(Sketch_GetFront());
    Tool_SelectToolboxItem(group, item, 0);
}

void Tool_ResyncToolbox() {
    Toolbox box = gTools.toolbox;
    // A tool whose toolplay cannot start resynchronises from inside its own
    // choice; the nested resync falls back to no selection, which always
    // ends with the arrow tool, instead of choosing the failing tool again.
    if (!box || gTools.resyncDepth > 0) {
        SetSelection(kToolboxNoSelection, kToolboxNoSelection);
        // The test stops a needless second choice when the arrow tool is already current.
        if (gTools.tool != kToolArrowTranslate) Tool_SetCurrentTool(kToolArrowTranslate);
        return;
    }
    // Paired with the decrement at the end. No path between them may return, or every later resync
    // would take the branch above and drop the selection.
    ++gTools.resyncDepth;
    // The header names an array index, while a selection is a position, so the walk below
    // translates one into the other. Index 1 is the top level and becomes (0, 0), 0 means no
    // selection, 3 becomes (1, 1) and 10 becomes (4, 2).
    const uint32_t n = box[0].value;
    uint32_t group = kToolboxNoSelection;
    uint32_t item = kToolboxNoSelection;
    if (n == 1) {
        group = 0;
        item = 0;
    } else if (n != 0) {
        Bool found = 0;
        uint32_t firstGroup = kToolboxNoSelection;
        uint32_t firstItem = kToolboxNoSelection;
        uint32_t top = kTopGroup;
        for (uint32_t i = 1; !found; ++i) {
            top = Tool_NextToolboxEntry(top, i > 1);
            if (top == 0) break;
            if (top == n) {
                group = 0;
                item = i;
                found = 1;
                break;
            }
            if (!IsType(box[top], kToolboxGroup)) {
                // The first valid tool met on the way is kept as a replacement in case the
                // header's entry was rejected or is not in the toolbox.
                if (IsType(box[top], kToolboxTool) && firstItem == kToolboxNoSelection) {
                    firstGroup = 0;
                    firstItem = i;
                }
                continue;
            }
            uint32_t inner = top;
            // Limited by the group's valid count, because the walk itself would run on into the
            // next top-level button.
            for (uint32_t j = 1; j <= box[top].state; ++j) {
                inner = Tool_NextToolboxEntry(inner, j > 1);
                if (inner == 0) break;
                if (inner == n) {
                    group = i;
                    item = j;
                    found = 1;
                    break;
                }
                if (IsType(box[inner], kToolboxTool) && firstItem == kToolboxNoSelection) {
                    firstGroup = i;
                    firstItem = j;
                }
            }
        }
        // If no tool was met either, both values still say no selection and the call below ends
        // with the arrow tool.
        if (!found) {
            group = firstGroup;
            item = firstItem;
        }
    }
    Tool_SelectToolboxItem(group, item, 1);
    --gTools.resyncDepth;
}

void Tool_RefreshCustomToolSelection() {
    uint32_t group = 0;
    uint32_t item = 0;
    uint32_t selGroup = 0;
    uint32_t selItem = 0;
    Tool_GetToolboxSelection(&selGroup, &selItem);
    // Acts only while the custom tools button is what the selection points at; any other selection
    // is left as it is. The resync then goes back to the entry named by the header.
    if (Tool_FindToolboxPositionTop(kToolCustomButton, &group, &item) && group == selGroup && item == selItem) {
        Tool_ResyncToolbox();
    }
}

// ---- Tests ------------------------------------------------------------------------------

void Tool_Reset() {
    // Frees the installed definition before the state that points to it is overwritten. Modes,
    // cursor and window are not told, so only the stored state returns to its start values.
    Mem_Free(gTools.toolbox);
    gTools = ToolboxState{};
}
