// The general pasteboard: what Cut and Copy put up and Paste reads back,
// as items of bytes, each under a type identifier:
//
//   "com.lmvlabs.mfs"          formula text: template-language text in UTF-8
//   "public.utf16-plain-text"  plain text: UTF-16 code units, no terminator
//   "com.lmvlabs.tnq5"         native sketch data
//
// Until the shell connects the system clipboard this is a pasteboard of the
// process: the engine and tests fill it and read it back.  Clearing it or
// putting data up raises its change count, which the pasteboard poller
// watches.  Main thread only.
#pragma once

#include <cstddef>

#include "engine/base/types.h"

inline constexpr char kOSPasteboardFormulaText[] = "com.lmvlabs.mfs";
inline constexpr char kOSPasteboardUTF16Text[] = "public.utf16-plain-text";
inline constexpr char kOSPasteboardSketchData[] = "com.lmvlabs.tnq5";

// Empties the pasteboard.
void OS_Pasteboard_Clear();

// Puts up a copy of length bytes as the item of the type, replacing an item
// of the same type; false (nothing changed) when out of memory.
Bool OS_Pasteboard_PutData(const char* type, const void* bytes, size_t length);

Bool OS_Pasteboard_HasType(const char* type);

// A copy of the item of the type in a new Mem_Allocate block of *length
// bytes followed by two zero bytes (not counted), so that text in it is
// terminated; the caller frees it.  False (outputs null and 0) when there
// is no such item or no memory.
Bool OS_Pasteboard_CopyData(const char* type, uint8_t** block, size_t* length);

int64_t OS_Pasteboard_ChangeCount();
