// Books: the documents, each a list of pages (sketches).
//
// Until the book and its native file are in, a book is its record with its
// pages, and the file holds only the book header: the least form the
// application's documents are built against (book_least.cpp).
#pragma once

#include "engine/base/types.h"
#include "engine/documents/stream.h"

struct BookRecord;

inline constexpr int kBookComponents = 6;
enum : uint32_t {
    kBookComponentPages = 1,
    kBookComponentTools = 2,
    kBookComponentMenus = 3,
};

// Native file tags.
enum : uint32_t {
    kTagBookHeader = 900,
    kTagBookEnd = 901,
};

inline constexpr uint32_t kBookHeaderBytes = 28;
inline constexpr int32_t kBookMaxPages = 2048;

enum : uint32_t {
    kFormatConverted = 0,
    kFormatOlder = 1,
    kFormatNative = 2,
};

// Codes of the book.
enum : TnqErr {
    kBookErrNotDocument = 37,
    kBookErrDamaged = 39,
    kBookErrNoSketches = 44,
    kBookErrOutOfMemory = 100,
};

struct BookComponentEntry {
    void* table;
    int32_t numEntries;
    int32_t maxEntries;
};

struct BookRecord {
    BookComponentEntry comp[kBookComponents];
    Sketch* activePage;
    void* BookOS_Ptr;  // the book's window controller
    uint8_t modified;
    uint8_t canShowTabs;
    void* pageSwitchJob;
    uint8_t showTabs;
    INT_Point windowSize;
};

// The page the book's window shows, or null.
Sketch* Book_GetActivePage(BookRecord* book);

// ---- The book record ----------------------------------------------------------

TnqErr Book_New(BookRecord** bookOut, void* platformRef);
void Book_Dispose(BookRecord* book);
// Component 1: a new empty page (the first becomes the active page),
// handed out in *entryOut.
TnqErr Book_AddComponent(BookRecord* book, void** entryOut, uint32_t component, void* platformRef,
                         Bool markModified);

// The number of pages; the index of the active page, -1 for none.
uint32_t Book_GetPageCount(BookRecord* book);
int32_t Book_GetActivePageIndex(BookRecord* book);

// Whether the book has unsaved changes.
Bool Book_IsModified(BookRecord* book);
// Marks the book modified (or saved, flag 0).  A null book is ignored.
void Book_SetModified(BookRecord* book, Bool modified);
// After the bytes of a save are safely on disk: the book is not modified.
// The writer itself marks nothing, so a save that fails on the way to the
// disk loses no unsaved state.
void Book_MarkSaved(BookRecord* book);

// The page's title: its stored name, or its 1-based number; zero-terminated
// in at most 81 units.  Answers whether the page has a stored name.
Bool Book_GetPageTitle(BookRecord* book, uint32_t page, UniChar* buffer);

// Asks for a switch to the page on the next idle pass; the completion is
// called with the switch's result and refcon.  False when a switch is
// already pending or memory is short.
using BookPageSwitchDoneProc = void (*)(TnqErr result, void* refcon);
Bool Book_QueuePageSwitch(BookRecord* book, uint32_t page, Bool addToHistory, BookPageSwitchDoneProc done,
                          void* refcon);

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

// ---- The native file ------------------------------------------------------------

// Writes the book to the stream in the format (2 native).  Marks nothing
// saved: the caller calls Book_MarkSaved once the bytes are on disk.
TnqErr Book_Write(StreamID stream, BookRecord* book, uint32_t format);
// Reads a document into a new book.  A fatal code leaves *bookOut null;
// *copyOut tells a document opened as a copy, *messageOut (may be null)
// a kept compatibility message (Mem_Allocate'd, or null).
TnqErr Book_Read(StreamID stream, BookRecord** bookOut, Bool* copyOut, void* platformRef, UniChar** messageOut,
                 Bool toolsOnly);
