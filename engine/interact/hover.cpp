/*
 * Accepts the hover calls without keeping any callback or state, so tracking and clicks both
 * answer 0, meaning not handled.
 */
#include "engine/interact/hover.h"

void Hover_Begin(HoverFilterProc, HoverEmptyProc, HoverChangedProc, HoverObjectClickProc, HoverEmptyClickProc,
                 int32_t, void*) {}

void Hover_Enable(Bool) {}

Bool Hover_Track(INT_Point) { return 0; }

Bool Hover_Click(INT_Point, uint16_t, int64_t*) { return 0; }

void Hover_SetBackclickFocus(int32_t) {}

void Hover_Reset() {}

void Hover_End() {}
