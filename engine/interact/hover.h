// Hover for back-clicks: while a dialog waits for the user to click an
// object in the sketch, the objects a filter offers highlight under the
// pointer and a click goes to the dialog's callbacks.
//
// Until hover is in, nothing is offered: nothing highlights and no click is
// taken.
#pragma once

#include "engine/base/types.h"

using HoverFilterProc = Bool (*)(GObjRef obj, int32_t field, void* clientData);
using HoverEmptyProc = void (*)(void* clientData);
using HoverChangedProc = void (*)(GObjRef obj, void* clientData);
using HoverObjectClickProc = Bool (*)(GObjRef obj, GObjRef proxy, int32_t field, void* clientData, int64_t* result);
using HoverEmptyClickProc = Bool (*)(void* clientData, int64_t* result);

void Hover_Begin(HoverFilterProc filter, HoverEmptyProc emptyHover, HoverChangedProc hoverChanged,
                 HoverObjectClickProc objectClick, HoverEmptyClickProc emptyClick, int32_t focus, void* clientData);
void Hover_Enable(Bool referencePicking);
Bool Hover_Track(INT_Point point);
Bool Hover_Click(INT_Point point, uint16_t modifiers, int64_t* result);
void Hover_SetBackclickFocus(int32_t focus);
void Hover_Reset();
void Hover_End();
