// Books: the documents, each a list of pages (sketches).
//
// Declared here so far: what the sketch asks of its book.  Until books are
// in, a book shows no page.
#pragma once

#include "engine/base/types.h"

struct BookRecord;

// The page the book's window shows, or null.
Sketch* Book_GetActivePage(BookRecord* book);
