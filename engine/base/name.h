// Default document names.
//
// New documents are called "Untitled 1", "Untitled 2", ... from one
// process-wide counter that is raised before each name is made; copies are
// called "Name copy", then "Name copy 2", "Name copy 3", ... with a
// four-unit extension (".tnq") kept at the end.  Whether a name is taken
// is the answer of the procedure the platform registers
// (Name_SetNameUnusedProc: whether an open document bears it); until one
// is registered every name is free.  The templates are
// string list 3 entries 9 ("Untitled ^A"), 10 ("^A copy") and 11
// ("^A copy ^B").
//
// Every result is truncated to the caller's capacity and terminated.  The
// search for a free name gives up after kNameMaxAttempts names (a short
// capacity can make every candidate truncate to the same taken text) and
// keeps the last candidate.
#pragma once

#include "engine/base/types.h"

inline constexpr uint32_t kNameMaxAttempts = 10000;

// "Untitled ^A" with ^A the raised untitled counter, raised again while the
// name is taken.
void Name_MakeUntitled(UniChar* out, size_t capacity);

// Turns name (a terminated string in a buffer of capacity units) into a
// copy name in place.  Without memory for the work the name is unchanged.
void Name_MakeCopyName(UniChar* name, size_t capacity);

// A document title from a document path: the run of letters, digits, "%",
// "'" and "_" of the last path component that ends two units before its
// ".tnq" extension, up to the end of the path (a copy name when taken); an
// untitled name when the path has no "/" or no such extension and run.
void Name_TitleFromPath(const UniChar* path, UniChar* out, size_t capacity);

// The untitled counter, for tests and for documents that restore it.
uint32_t Name_GetUntitledCounter();
void Name_SetUntitledCounter(uint32_t counter);

// Whether no open document bears the name (an engine string).  Once at
// start; null puts back the default, under which every name is free.
using NameUnusedProc = Bool (*)(const UniChar* name);
void Name_SetNameUnusedProc(NameUnusedProc proc);

// Drops every listener of the recent-names cache.  There is no such cache:
// nothing to drop.
void RecentNames_RemoveAllListeners();
