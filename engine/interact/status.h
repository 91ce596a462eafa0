// The status line of the book window: a replaceable message source.
//
// A source is a producer procedure and an argument.  Installing one counts
// a change and, when it differs from the source in place, marks the line
// dirty and asks the window to update; the window then asks
// OS_GetStatusMessage, which lets the producer make the text.  Two sources
// are built in: entries of string list 15, and the arrow tool's hover hint.
//
//   change counter  u64, raised by every change request (even one that
//                   changes nothing)
//   dirty           the text must be produced again
//   text            the produced engine string, owned here
#pragma once

#include "engine/base/types.h"

struct StatusSource;

// Makes a new text (allocated with Mem_Allocate; none for no text) for the
// source.
using StatusProducer = void (*)(UniChar** textOut, const StatusSource* source);

struct StatusSource {
    StatusProducer producer;
    uintptr_t argument;
};

// Status texts are made in buffers of this many code units.
inline constexpr size_t kStatusTextUnits = 256;

void Status_SetMessageSource(const StatusSource* source, uintptr_t argument);
// The argument is not read.
void Status_ClearMessage(uintptr_t argument);
// Shows entry `index` of string list 15.
void Status_SetListMessage(uint32_t index);
void Status_ProduceListText(UniChar** textOut, const StatusSource* source);

// The arrow tool's hover hint: the key built from the hovered object (see
// Status_SetArrowHint), the producer of it.
void Status_ProduceArrowHint(UniChar** textOut, const StatusSource* source);

// Installs the arrow hover source for the hovered object: its key is the
// object, crossing (two crossing objects are under the pointer), differs
// (the object differs from the selected object under it), the selection
// stability and whether the object's label shows.
void Status_SetArrowHint(GObjRef obj, Bool crossing, Bool differs);

// The book window asks this when told to update: when dirty the text is
// made again.  *textOut is the text (owned here) or null; the answer says
// whether it was dirty.
Bool OS_GetStatusMessage(const UniChar** textOut);

uint64_t Status_GetChangeCounter();

// ---- The selection as a status message (status_selection.cpp) ---------------------

// Installs Status_ProduceSelectionText with the selection summary's change
// key as its argument.
void Status_ShowSelection();

// "Selected: 2 Points", or "Selected: Point A" for one labelled object: a
// new text (Mem_Allocate, 256 units) when a sketch is current, the status
// line is active, something is selected and the summary belongs to the
// current sketch and its selection; no text otherwise.
void Status_ProduceSelectionText(UniChar** textOut, const StatusSource* source);

// Whether the front window shows a status line (always, until windows can
// hide theirs).
Bool Status_IsActive();

// Engine start (dirty, no source) and quit (the text freed).
void Status_Reset();
void Status_Dispose();

void Status_NotifyWindow();
void Status_NotifyColorChange();

// The current source, or null (for tests and the toolplay source).
const StatusSource* Status_GetMessageSource();
