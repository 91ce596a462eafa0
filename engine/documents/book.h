// Books: the documents, each a list of pages (sketches).
//
// Declared here so far: what the sketch asks of its book.  Until books are
// in, a book shows no page.
#pragma once

#include "engine/base/types.h"

struct BookRecord;

// The page the book's window shows, or null.
Sketch* Book_GetActivePage(BookRecord* book);

// Marks the book modified (or saved, flag 0); when the book is the active
// one its command group 4 is refreshed.  A null book is ignored.  Until
// books keep their edited state, only the refresh happens.
void Book_SetModified(BookRecord* book, Bool modified);
