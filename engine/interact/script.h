// The script view's engine side: the rows of a custom tool's givens and
// steps, matching the selection against them, and stepping through the
// tool's application.
//
// Until the script view is in, no window shows a tool: nothing is the
// target, every object event lets its role go, and no step is played.
#pragma once

#include "engine/base/types.h"

struct BookRecord;
struct MFS_NodeStruct;
struct MFS_MeasuringContext;

void Script_SetTarget(Sketch* toolSketch, BookRecord* book);
Sketch* Script_GetTarget(BookRecord** bookOut);
void Script_ForgetTarget(Sketch* toolSketch);

// After renaming pages or tools.
void Script_UpdateWindowTitle(Sketch* sketch, const UniChar* name);

// Told which given of the tool is matched next (none: -1), and whether it
// can be constructed by clicks.
void Script_ShowMatching(Sketch* toolSketch, int32_t givenIndex, Bool clickOrConstruct);

// Told when an object that carries marked-target role 30 (shown in the
// script view) leaves the sketch or returns (event 0 disposed, 1 and 2
// unlinked, 3 linked again).  True when the object's role 30 may be
// removed (for 0 and above 3); false when the view keeps the object.
Bool Script_NotifyObjectEvent(GObjRef obj, uint32_t event);

void Script_UpdateSelectionMatch();
Bool Script_PlayStep(Bool allSteps);
void Script_StopPlayback();
// While a custom tool is stepped through, asks whether deleting the
// selection may stop the stepping (and stops it when confirmed); true when
// nothing is stepped.
Bool Script_ConfirmDeleteDuringStepping();
Bool Script_HighlightRowObject(GObjRef toolObject);
void Script_MarkToolDocumentModified();

// ---- Rows of the window ------------------------------------------------------------
//
// Rows are counted from 1; a row outside the rows of the shown tool is none.

// The row's text (a new tree the caller owns), its divider kind (0 none, 1
// dashed, 2 solid) and highlight (0 none, 1 current, 2 finished); none for a
// divider row.
MFS_NodeStruct* Script_GetRowMFS(int32_t row, uint32_t* dividerOut, uint32_t* highlightOut);
// The row's object in the tool sketch, and whether it is a given row that
// may be dragged.
GObjRef Script_GetRowObject(int32_t row, Bool* draggableOut);
// The divider kind of a row (the window uses no other output).
Bool Script_GetRowInfo(int32_t row, uint32_t* dividerOut);
// The prompt under the list: whether steps are available, and the text (a
// new tree, or none).
void Script_GetPromptMFS(Bool* stepsAvailableOut, MFS_NodeStruct** textOut);
// The style flags of a tool object's context menu, and whether it is enabled.
void Script_ConfigureContextMenu(GObjRef toolObject, uint32_t* flagsOut, Bool* enabledOut);
// The width of the widest row text, in points.
double Script_GetMaxRowWidth(MFS_MeasuringContext* context);
// Moves a dragged given to the target given's place; false when they are
// the same or not both givens.
Bool Script_MoveGiven(GObjRef dragged, GObjRef target, int32_t* rowCountOut);
void Script_ShowObjectProperties(GObjRef toolObject);
