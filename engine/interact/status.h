// The status line of the document window: hints and messages about what
// the pointer is over or what a tool expects.
//
// Until the status line is in, there is no message to clear.
#pragma once

#include "engine/base/types.h"

// Drops the current status-line message and its source, if any.
void Status_ClearMessage();

// ---- Message sources (status_least.cpp) ---------------------------------------------
//
// A source produces the status text when the window asks for it: its
// producer makes a new text (owned by the status line) from the source's
// argument.

struct StatusSource;
using StatusProducer = Bool (*)(UniChar** textOut, const StatusSource* source);
struct StatusSource {
    StatusProducer producer;
    uint64_t argument;
};

// Installs a copy of the source; nothing when the same one is installed.
void Status_SetMessageSource(const StatusSource* source);

// The installed source, or null.
const StatusSource* Status_GetMessageSource();

// Whether the window shows a status line.
Bool Status_IsActive();

// ---- The selection as a status message (status_selection.cpp) ---------------------

// Installs Status_ProduceSelectionText with the selection summary's change
// key as its argument.
void Status_ShowSelection();

// "Selected: 2 Points", or "Selected: Point A" for one labelled object: a
// new text (Mem_Allocate, 256 units) when a sketch is current, the status
// line is active, something is selected and the summary belongs to the
// current sketch and its selection; false (no text) otherwise.
Bool Status_ProduceSelectionText(UniChar** textOut, const StatusSource* source);
