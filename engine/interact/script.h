// The script view's engine side: the rows of a custom tool's givens and
// steps, matching the selection against them, and stepping through the
// tool's application.
//
// Until the script view is in, no window shows a tool: nothing is the
// target, every object event lets its role go, and no step is played.
#pragma once

#include "engine/core/types.h"

struct BookRecord;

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
Bool Script_HighlightRowObject(GObjRef toolObject);
void Script_MarkToolDocumentModified();
