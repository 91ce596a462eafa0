// The command table: every menu command of the application is an engine
// command, a number from 0 to 148 (149 means no command).  For the present
// selection and program state the engine decides each command's title,
// check mark and enabled state and which action it runs with which
// argument; the menus only show what the engine decides and send the chosen
// command back.
//
//   descriptor (static, per command)   param | group | update procedure | flags
//        │
//        ▼ update procedure (22, by index) ── rule-driven ones read the
//   entry (runtime, per menu item)      byte-coded enable rules over the
//        title id, format, enabled,      selection summary
//        action slot, argument
//        │
//        ▼ chosen ── UIC_ExecuteEntry ── action slot (82, by index)
//
// Entries live in one growable array linked by 16-bit links that hold
// index + 1 (0 ends a list): one list per refresh group (0..16) and a free
// list.  Whatever changes what a command would show marks its group dirty
// (one bit of a 32-bit mask, groups taken modulo 32); the refresh job (an
// idle job of priority 20) brings the lowest dirty group up to date on each
// run.  A menu item is rewritten only when its title, format or enabled
// state changed.
//
// Also here: the selection summary the rules read (uic_analyse.cpp), the
// rule interpreter and the update procedures (uic_rule.cpp, uic_update.cpp),
// the catalogue of the 149 commands (uic_catalog.cpp), the action slots
// (uic_actions.cpp) and the construct recipes (uic_recipe.cpp).
#pragma once

#include "engine/base/types.h"
#include "engine/mfs/mfs_style.h"

struct JobStruct;

// ---- Commands, groups, flags --------------------------------------------------------

inline constexpr uint32_t kUICCommandCount = 149;
inline constexpr uint32_t kUICNoCommand = 149;

// Refresh groups; the commands in each are given by the catalogue.
enum : uint32_t {
    kUICGroupFixed = 0,            // Quit, Open…, the online services, New Sketch, About
    kUICGroupSelection = 1,        // constructions, measurements, marks, Properties…
    kUICGroupFixedSketch = 2,      // fixed commands that need a sketch
    kUICGroupShiftFile = 3,        // Save As, Preferences
    kUICGroupDocument = 4,         // Save, Close
    kUICGroupPasteboard = 5,       // Paste
    kUICGroupUndo = 6,             // Undo, Redo
    kUICGroupSelectionShift = 7,   // Split/Merge, Animate, styles, colour, Label, …
    kUICGroupMotion = 8,           // speeds, the motion controller
    kUICGroupToolbox = 9,
    kUICGroupSelectAll = 10,
    kUICGroupGraph = 11,           // grid forms, Snap Points
    kUICGroupHidden = 12,          // Show All Hidden, Show Grid
    kUICGroupTraces = 13,          // Erase Traces
    kUICGroupTextEdit = 14,        // Text Style…, Cut, Copy, Clear
    kUICGroupTextPalette = 15,
    kUICGroupCustomTransforms = 16,
    kUICGroupCount = 17,
};

// The mask of one group: bit g modulo 32.  Groups above 16 may be marked
// (callers use up to 31) but have no commands.
inline constexpr uint32_t UIC_GroupMask(uint32_t group) { return uint32_t{1} << (group % 32); }

// All of groups 1 to 16, marked when a sketch comes in front.
inline constexpr uint32_t kUICGroupsFrontSketch = 0x1fffe;
// A motion change: groups 7 and 8.
inline constexpr uint32_t kUICGroupsMotion = 0x180;

// Descriptor flags.
enum : uint8_t {
    kUICFlagRunsWhenMemoryShort = 0x01,
    kUICFlagObjectContext = 0x02,   // offered in the object context menu
    kUICFlagSketchContext = 0x04,   // offered in the sketch context menu
    kUICFlagContextFromArgument = 0x08,  // argument bit 31 sketch, bit 30 object context
    kUICFlagRunsWhileTracking = 0x10,  // runs without bringing mouse tracking to idle
    kUICFlagRunsWhileEditing = 0x20,   // runs while an in-place text edit is active
};

// The context bits of an action argument: bits 14 and 15 as the rules write
// them, moved to bits 30 and 31 for commands with kUICFlagContextFromArgument.
inline constexpr uint64_t kUICArgObjectContext = uint64_t{1} << 30;
inline constexpr uint64_t kUICArgSketchContext = uint64_t{1} << 31;
inline constexpr uint64_t kUICArgContextBits = 0xC000 | kUICArgObjectContext | kUICArgSketchContext;

// The argument an action procedure receives: the context bits removed.
inline constexpr uint64_t UIC_ActionArgument(uint64_t argument) { return argument & ~kUICArgContextBits; }

// Title formats: what the platform makes of an entry's title (string list 1).
enum : uint32_t {
    kUICFormatPlain = 0,
    kUICFormatGenus = 1,           // ^A the selection's common genus
    kUICFormatMotionGenus = 2,     // ^A the motion targets' genus
    kUICFormatGenusChecked = 3,
    kUICFormatGenusPlain = 4,
    kUICFormatUndo = 5,            // expanded with the undo record's name
    kUICFormatParentsGenus = 6,    // ^A the selection, ^B its parents
    kUICFormatPointAndOthers = 7,
    kUICFormatPictureAndOthers = 8,
    kUICFormatPolygonName = 9,     // ^A Triangle, Quadrilateral, Pentagon, Hexagon
    kUICFormatChecked = 10,
    kUICFormatMixed = 11,          // a style present among several: no check mark
    kUICFormatTextStyle = 12,
    kUICFormatArcInterior = 13,
    kUICFormatNonMeasurements = 14,
    kUICFormatCustomTransforms = 15,
    kUICFormatAxis = 16,
    kUICFormatNone = 0xFFFF,       // an entry that was never updated
};

// ---- Records --------------------------------------------------------------------------

// param: for update procedure 1 the offset of the command's rule in the
// rule area; for update procedures 0 and 13 title id x 128 + action slot
// (read as unsigned 16 bits); for the others a small selector.
struct UIC_CommandDescriptor {
    int16_t param;
    uint8_t group;       // 0..16
    uint8_t updateProc;  // 0..21
    uint8_t flags;
};

struct UIC_CommandEntry {
    uint64_t refcon;       // the menu item the entry drives
    uint64_t argument;     // action argument of the last update
    uint32_t command;
    uint16_t next;         // next entry of the group or of the free list, index + 1
    uint16_t actionSlot;   // of the last update
    uint16_t titleFormat;  // of the last update; kUICFormatNone right after registration
    uint16_t titleId;      // entry of string list 1
    uint8_t enabled;
};

// The byte-coded enable rules of all rule-driven commands, back to back.
using UIC_MenuRule = const uint8_t*;

// (entry index, descriptor param, out title id, out title format, out action
// slot, out action argument) -> enabled.
using UIC_UpdateProc = Bool (*)(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format,
                                uint32_t* slot, uint64_t* argument);

// The selection summary: one process-wide record rebuilt by
// UIC_AnalyseSelection, valid while its sketch and that sketch's selection
// stability both match.
inline constexpr uint32_t kUICSummaryGenera = 77;
inline constexpr uint32_t kUICSummaryFlags = 31;

enum : uint32_t {
    kUICFlagShift = 0,
    kUICFlagAllTraced = 1,
    kUICFlagSomeColored = 2,
    kUICFlagSomeTraced = 3,
    kUICFlagAllLabelsShown = 4,
    kUICFlagSomeCanLabel = 5,
    kUICFlagAllHaveLabelPage = 6,
    kUICFlagTwoDistinctPoints = 7,
    kUICFlagMotionRunning = 8,
    kUICFlagMotionPaused = 9,
    kUICFlagValuesDefined = 10,
    kUICFlagSomeHaveParents = 11,
    kUICFlagSomeHaveChildren = 12,
    kUICFlagOneCalculation = 13,
    kUICFlagAllShowText = 14,
    kUICFlagCommonStyle = 15,
    kUICFlagTransformable = 16,
    kUICFlagPointsPathsPictures = 17,
    kUICFlagSomeColorized = 18,
    kUICFlagSomePointLike = 19,
    kUICFlagSomeMoving = 20,
    kUICFlagAllStopped = 21,
    kUICFlagSomeMotionTarget = 22,
    kUICFlagAnySketchRunning = 23,
    kUICFlagControllerVisible = 24,
    kUICFlagSomeIterable = 25,
    kUICFlagSomeTraceable = 26,
    kUICFlagSomeUntraceable = 27,
    kUICFlagSomeSampledCurve = 28,
    kUICFlagRectangularSystem = 29,
    kUICFlagNoSketch = 30,
};

struct UIC_SelectionSummary {
    Sketch* sketch;
    uint32_t selectionStability;
    // Per base genus, the selected objects of that genus or below it.  Kept
    // in 32 bits so that a selection of more than 65535 objects still
    // counts right.
    uint32_t count[kUICSummaryGenera];
    uint8_t flag[kUICSummaryFlags];
    int32_t selectedCount;
    uint32_t commonGenus;
    uint32_t motionGenus;
    int32_t motionCount;
    MFS_Style commonStyle;  // valid with flag 15
    RGBColorStruct commonColor;
    Bool colorsDiffer;
    uint8_t lineStroke[3];  // dotted, dashed, solid
    uint8_t lineWidth[4];   // hairline, thin, medium, thick
    uint8_t pointStyle[4];  // dot, small, medium, large
    uint32_t arrowStyle;    // 4 not yet computed (0..3 common, 5 mixed)
    uint32_t arrowDirection;  // 3 not yet computed (0 or 1 common, 4 mixed)
    int32_t intersections;  // -2 not yet computed
    int32_t solutionCount;  // of predicates 20 and 21; -2 not yet computed
    uint8_t collinearComputed;
    uint8_t collinear;
    uint8_t behind;
    uint32_t changeKey;     // for the status line
};

// ---- Command state (uic.cpp) ---------------------------------------------------------------

// Marks one group (all groups of the mask) dirty and queues the refresh job
// unless it is active; nothing when every bit was set already.
void UIC_InvalidateGroup(uint32_t group);
void UIC_InvalidateGroups(uint32_t mask);

// The groups marked and not yet refreshed.
uint32_t UIC_DirtyGroups();
// Forgets the marks and stops the refresh job (engine start and tests).
void UIC_ClearDirtyGroups();

// Makes sure at least n entries are free; false only when memory runs out
// (nothing changes then).
Bool UIC_ReserveEntries(uint32_t n);

// An entry for the menu item refcon driving the command, linked into its
// group, which is marked dirty.  -1 when no free entry exists (the caller
// did not reserve enough) or the command is not one: nothing changes then.
int32_t UIC_RegisterEntry(uint64_t refcon, uint32_t command);

// The menu item went away; an index that names no registered entry is
// ignored.
void UIC_UnregisterEntry(int32_t entry);

// Brings every dirty group up to date now (before a key equivalent is
// matched, before a menu opens).
void UIC_FlushPendingUpdates();

// The refresh job's action: refreshes the lowest dirty group; answers
// whether groups remain dirty.
Bool UIC_RefreshDirtyGroup(JobStruct* job, Bool runToCompletion);

// Runs the entry's update procedure and pushes what changed to its menu
// item.  UIC_RefreshEntry does it with the front sketch current and the
// selection analysed as the entry's group asks.
void UIC_UpdateEntry(int32_t entry);
void UIC_RefreshEntry(int32_t entry);

// Values computed elsewhere (the background locus analysis), stored and
// pushed as UIC_UpdateEntry does.
void UIC_SetEntryState(int32_t entry, Bool enabled, uint32_t titleId, uint32_t format, uint32_t slot,
                       uint64_t argument);

// The menu item was chosen: refresh the entry; when it is enabled, run it.
// Answers whether the action ran.
Bool UIC_ExecuteEntry(int32_t entry);

// Ends an in-place edit unless the command runs during one, checks that the
// command may run and calls the action of the entry's stored slot with its
// stored argument.  Answers whether the action ran.
Bool UIC_RunEntryAction(int32_t entry);

// Without flag 0x01 a command does not run while memory is short; with flag
// 0x10 it runs whatever tracking does; otherwise only when tracking can be
// brought to idle.
Bool UIC_CommandMayRun(uint32_t command);

// The entry of the command (the first registered while it lives); false for
// no entry and for any id that is not a command.
Bool UIC_FindEntryForCommand(uint32_t command, int32_t* entry);

// The state of the last update; false for an index that names no entry.
Bool UIC_GetEntryState(int32_t entry, uint32_t* titleId, uint32_t* format, Bool* enabled, uint64_t* argument);

// The entry's command; kUICNoCommand for an index that names no entry.
uint32_t UIC_GetEntryCommand(int32_t entry);

// The entry record for reading; null for an index that names no entry.
const UIC_CommandEntry* UIC_GetEntry(int32_t entry);

// Whether the context menu offers the entry.
Bool UIC_ContextMenuOffers(int32_t entry, Bool includeSketchContext, Bool includeObjectContext);

// The command of a menu-resource code 0..145; false (and 149) for no command.
Bool UIC_CommandForMenuCode(uint32_t code, uint32_t* command);
// The menu-resource code of a command (the first code that maps to it,
// whatever the feature flags say); false for a command without a code.
Bool UIC_MenuCodeForCommand(uint32_t command, uint32_t* code);

// Told by the idle tick when the Shift key changes.
void UIC_SetShiftState(Bool down);
// The Shift state the summary carries (flag 0).
Bool UIC_IsShiftDown();

// Frees every entry at quit.
void UIC_DisposeEntries();

// ---- The menu resource (uic_menures.cpp) ----------------------------------------------------
//
// The menus of the menu bar as the engine describes them, in the byte form
// that the platform's menu-bar builder reads (16-bit values little-endian):
//
//   header       u16 0 | u16 0 | u16 n: the command items of the resource
//   menu record  u16 0 | u16 item count | u16 0 | u16 0 |
//                UTF-8 title, a 0 byte, padded to an even length |
//                u16 title codes ... u16 0 | the items
//   title code   1..255: string list 2 entry code - 1 is the title;
//                256 and more: u16 length, that many bytes follow;
//                260 marks the colour menu
//   item         u16 0 separator | u16 1 and a menu record, a submenu |
//                u16 0x8000 | menu code, a command item
//
// The menu-bar record holds one submenu per menu of the bar.  Documents may
// carry menus of the same form; those come from outside and are read with
// every length checked.

// The built-in menu resource: *size gets its length in bytes.  Built on the
// first call; the bytes stay valid for the life of the process.
const uint8_t* UIC_BuiltInMenuResource(size_t* size);

// The titles of the resource's menus: string list 2 entries.
enum : uint32_t {
    kUICMenuTitleFile = 0,
    kUICMenuTitleEdit = 1,
    kUICMenuTitleDisplay = 2,
    kUICMenuTitleConstruct = 3,
    kUICMenuTitleTransform = 4,
    kUICMenuTitleMeasure = 5,
    kUICMenuTitleNumber = 6,
    kUICMenuTitleGraph = 7,
    kUICMenuTitleWindow = 8,
    kUICMenuTitleHelp = 9,
    kUICMenuTitleColor = 10,
    kUICMenuTitleLineStyle = 11,
    kUICMenuTitlePointStyle = 12,
    kUICMenuTitleTextStyle = 13,
    kUICMenuTitleCustomTools = 14,
    kUICMenuTitleGridForm = 15,
    kUICMenuTitleArrows = 16,
    kUICMenuTitleActionButtons = 17,
};
inline constexpr uint32_t kUICMenuTitleList = 2;
inline constexpr uint16_t kUICMenuTitleCodeColor = 260;
inline constexpr uint16_t kUICMenuItemSeparator = 0;
inline constexpr uint16_t kUICMenuItemSubmenu = 1;
inline constexpr uint16_t kUICMenuItemCommand = 0x8000;

// ---- The catalogue (uic_catalog.cpp) -------------------------------------------------------

// The descriptor of a command; null for any id that is not a command.
const UIC_CommandDescriptor* UIC_GetDescriptor(uint32_t command);

// The rule area and its size in bytes.
UIC_MenuRule UIC_RuleArea(size_t* size);

// The rule of a rule-driven command (update procedure 1); null for others.
UIC_MenuRule UIC_GetRule(uint32_t command, size_t* bytesLeft);

// The update procedures, by their index in the table below.
enum : uint8_t {
    kUICUpdateFixed = 0,
    kUICUpdateRule = 1,
    kUICUpdateUndoRedo = 2,
    kUICUpdateSplitMerge = 3,
    kUICUpdateMotion = 4,
    kUICUpdateToolbox = 5,
    kUICUpdateSelectAll = 6,
    kUICUpdateGridForm = 7,
    kUICUpdateShowGrid = 8,
    kUICUpdateShowAllHidden = 9,
    kUICUpdateEraseTraces = 10,
    kUICUpdateSnapPoints = 11,
    kUICUpdateTextPalette = 12,
    kUICUpdateFixedIfSketch = 13,
    kUICUpdateSave = 14,
    kUICUpdateSaveAs = 15,
    kUICUpdateClose = 16,
    kUICUpdatePreferences = 17,
    kUICUpdatePaste = 18,
    kUICUpdateArrange = 19,
    kUICUpdateArrowStyle = 20,
    kUICUpdateEditCustomTransforms = 21,
};

// The update procedures by index; a procedure whose owner is not in yet is
// null and leaves its commands disabled.
inline constexpr uint32_t kUICUpdateProcCount = 22;
extern const UIC_UpdateProc UIC_UpdateProcTable[kUICUpdateProcCount];

// ---- Rules (uic_rule.cpp) ---------------------------------------------------------------------

// Interprets a rule of at most size bytes for the command (the descriptor
// decides flag 0x08; opcode 9 and command 105 are told apart by it).  A
// rule that runs out of bytes or meets an opcode above 10 answers disabled
// with title 0.  Answers enabled.
Bool UIC_InterpretRule(UIC_MenuRule rule, size_t size, uint32_t command, int32_t entry, uint32_t* titleId,
                       uint32_t* format, uint32_t* slot, uint64_t* argument);

// Writes the rule of the command back in the catalogue's notation (UTF-8,
// titles from string list 1), cut at capacity - 1 bytes and terminated;
// answers the full length.  Nothing for a command that has no rule.
size_t UIC_DecodeRule(uint32_t command, char* out, size_t capacity);
size_t UIC_DecodeRuleBytes(UIC_MenuRule rule, size_t size, uint32_t command, char* out, size_t capacity);

// ---- Update procedures (uic_update.cpp) ----------------------------------------------------

Bool UIC_Fixed_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                          uint64_t* argument);
Bool UIC_Rule_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                         uint64_t* argument);
Bool UIC_UndoRedo_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                             uint64_t* argument);
Bool UIC_SplitMerge_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format,
                               uint32_t* slot, uint64_t* argument);
Bool UIC_Toolbox_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                            uint64_t* argument);
Bool UIC_SelectAll_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format,
                              uint32_t* slot, uint64_t* argument);
Bool UIC_ShowGrid_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                             uint64_t* argument);
Bool UIC_ShowAllHidden_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format,
                                  uint32_t* slot, uint64_t* argument);
Bool UIC_EraseTraces_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format,
                                uint32_t* slot, uint64_t* argument);
Bool UIC_TextPalette_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format,
                                uint32_t* slot, uint64_t* argument);
Bool UIC_FixedIfSketch_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format,
                                  uint32_t* slot, uint64_t* argument);
Bool UIC_Save_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                         uint64_t* argument);
Bool UIC_SaveAs_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                           uint64_t* argument);
Bool UIC_Close_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                          uint64_t* argument);
Bool UIC_Arrange_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                            uint64_t* argument);
Bool UIC_ArrowStyle_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format,
                               uint32_t* slot, uint64_t* argument);

// ---- The selection summary (uic_analyse.cpp) -----------------------------------------------

// Rebuilds the summary for the current sketch (flag 30 alone without one).
void UIC_AnalyseSelection();

// The process-wide summary as the last analysis left it.
const UIC_SelectionSummary& UIC_Summary();

// Flag n of the summary; false for n beyond 30.
Bool UIC_GetSelectionFlag(uint32_t n);

// The common genus and the number of selected objects; the motion targets'
// common genus and number.
void UIC_GetSelectionGenus(uint32_t* genus, int32_t* count);
void UIC_GetSelectionSummary(uint32_t* motionGenus, int32_t* motionCount);

// The style common to the selected text-bearing objects; false when none
// contributed.
Bool UIC_GetSelectionTextStyle(MFS_Style* style);

// The common genus and whether it is plural, only while the summary belongs
// to the current sketch and its selection and something is selected.
Bool UIC_GetValidSelectionGenus(uint32_t* genus, Bool* plural);

// Availability predicate p (0..24) for the entry; false for others.
Bool UIC_Predicate(uint32_t p, int32_t entry);

// The number of intersection points of the first two selected straight
// objects, circles or arcs (opcode 5), computed once per analysis.
int32_t UIC_SelectionIntersectionCount();

// Whether the object takes part in the selection's text style: a kind of
// text category 1..5, or of category 0 whose label follows its geometry and
// is shown.
Bool UIC_ObjectTakesTextStyle(GObjRef obj);

// ---- Action slots (uic_actions.cpp) ----------------------------------------------------------

inline constexpr uint32_t kUICActionSlotCount = 82;

using UIC_ActionProc = void (*)(uint64_t argument);

// A slot's procedure and the test of whether it can run with an argument;
// a slot whose work belongs to a feature that is not in yet has neither, so
// its commands stay disabled and choosing one does nothing.
struct UIC_ActionSlot {
    UIC_ActionProc proc;
    Bool (*available)(uint64_t argument);  // null: available whenever proc is
};
extern const UIC_ActionSlot UIC_ActionTable[kUICActionSlotCount];

// Whether the slot can run with the argument.
Bool UIC_ActionAvailable(uint32_t slot, uint64_t argument);

// Calls the slot's procedure with the argument, its context bits removed;
// false (nothing done) for a slot that cannot run.
Bool UIC_RunAction(uint32_t slot, uint64_t argument);

// The action procedures of the command layer.
void UIC_Construct_actionProc(uint64_t argument);
void UIC_ConstructStraight_actionProc(uint64_t relation);
void UIC_Intersect_actionProc(uint64_t argument);
void UIC_PointOnObject_actionProc(uint64_t argument);
void UIC_Mark_actionProc(uint64_t slot);
void UIC_Quit_actionProc(uint64_t argument);
void UIC_HideObjects_actionProc(uint64_t argument);
void UIC_ShowAllHidden_actionProc(uint64_t argument);
void UIC_Trace_actionProc(uint64_t argument);
void UIC_Clear_actionProc(uint64_t argument);
void UIC_SelectAll_actionProc(uint64_t genus);
void UIC_SelectRelatives_actionProc(uint64_t children);
void UIC_ShowLabels_actionProc(uint64_t show);
void UIC_ShowToolbox_actionProc(uint64_t show);
void UIC_SetStyle_actionProc(uint64_t argument);
void UIC_Equation_actionProc(uint64_t argument);
void UIC_TextPalette_actionProc(uint64_t show);
void UIC_OtherColor_actionProc(uint64_t refcon);
void UIC_Label_actionProc(uint64_t argument);
void UIC_MeasureCoordinates_actionProc(uint64_t form);
void UIC_ValueOfPoint_actionProc(uint64_t argument);
void UIC_IntersectPaths_actionProc(uint64_t argument);
void UIC_Arrange_actionProc(uint64_t toBack);
void UIC_CropPicture_actionProc(uint64_t argument);
void UIC_Redraw_actionProc(uint64_t argument);

// ---- Construct recipes (uic_recipe.cpp) ------------------------------------------------------

// The options a plot of functions passes on to the coordinate-system search.
struct UIC_ConstructOptions {
    uint32_t count;
    uint8_t flag1;
    uint8_t flag2;
};

// Runs the recipe at the offset (its low 30 bits) on the selection as one
// undoable step.
void UIC_RunConstructRecipe(uint64_t offset, const UIC_ConstructOptions* options);
void UIC_ConstructWithOptions(uint32_t count, Bool flag1, Bool flag2);

// Runs recipe steps from an area of the caller's (tests use it for codes
// the recipe area does not hold).
void UIC_RunRecipeBytes(const uint8_t* area, size_t size, size_t offset, const UIC_ConstructOptions* options);

// Whether every relation the recipe at the offset builds can be computed now.
Bool UIC_RecipeIsAvailable(uint64_t offset);

// The recipe area and its size.
const uint8_t* UIC_RecipeArea(size_t* size);

// Builds the three points of an angle from the first two selected straight
// objects that share an end point (the vertex first), as one undoable step,
// and selects them instead of the straights and one further selected
// object; false when they share no end point or the points cannot be made.
Bool UIC_BuildAnglePoints();
