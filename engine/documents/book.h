// Books: the documents, each a list of pages (sketches).
//
// Declared here so far: what the sketch asks of its book.  Until books are
// in, a book shows no page.
#pragma once

#include "engine/base/types.h"

struct BookRecord;

// The page the book's window shows, or null.
Sketch* Book_GetActivePage(BookRecord* book);

// ---- What the commands ask of a book (book_least.cpp) -------------------------------
//
// Until books are in, a book has no pages, is never modified and switches
// to no page.

// The number of pages; the index of the active page, -1 for none.
uint32_t Book_GetPageCount(BookRecord* book);
int32_t Book_GetActivePageIndex(BookRecord* book);

// Whether the book has unsaved changes; marks it modified (or not).
Bool Book_IsModified(BookRecord* book);
// Marks the book modified (or saved, flag 0); when the book is the active
// one its command group 4 is refreshed.  A null book is ignored.
void Book_SetModified(BookRecord* book, Bool modified);

// Asks for a switch to the page on the next idle pass; the completion is
// called with the switch's result and refcon.  False when a switch is
// already pending or memory is short.
using BookPageSwitchDoneProc = void (*)(TnqErr result, void* refcon);
Bool Book_QueuePageSwitch(BookRecord* book, uint32_t page, Bool addToHistory, BookPageSwitchDoneProc done,
                          void* refcon);

// ---- What the windows ask of a book (book_least.cpp) ---------------------------------
//
// Until books are in, a book has no page to give, shows no tabs and
// switches to no page.

// Page n, null when n is not below the page count.
Sketch* Book_GetPage(BookRecord* book, uint32_t n);
// Whether the book's page tabs are shown.
Bool Book_GetShowTabs(BookRecord* book);
// Makes page `page` the active page at once (the page switch of a click
// on a page tab), pushing the leaving page on the page history with
// addToHistory; 0 or the pre-switch hook's error.
TnqErr Book_SwitchToPage(BookRecord* book, uint32_t page, Bool addToHistory);

// ---- The menu bar (book_menubar.cpp) ------------------------------------------------

// Builds the menu bar from the book's own menus when it has any (until
// books keep menus: never), else from the built-in menu resource; a source
// whose build fails (a result above 2) gives way to the next.  Without the
// force flag nothing is rebuilt while the bar already shows the built-in
// menus.  Answers the last build's result.
TnqErr Book_BuildMenuBar(BookRecord* book, Bool force);

// Forgets that the built-in menus are shown (the platform's menu bar was
// taken down; tests).
void Book_ForgetMenuBar();
