// Books: a document's pages (sketches), its custom tools and menu
// resources, the active page, tab and window settings, a modified flag, a
// pending page switch and the history of visited pages; and the native
// document file that holds a book.
//
// Component tables by number: 1 pages (Sketch*), 2 the tool list (its table
// field holds the ToolList; counts unused), 3 menu resources
// ({block, length}), 4 reserved (8-byte entries, counted in the file and
// never written).  Page ids are 0x8000 | a 15-bit random number, unique in
// the book; 0 means none yet.
//
// The native file, little-endian, chunks {u32 length, u32 tag, data, pad}:
//
//   "TNQ4"
//   900  book header, 28 bytes:
//        u16 version 5 | pages | tools | menus | component-4 entries | 0 |
//        showTabs | oldest readable version 4 | active page | window x |
//        window y | text encoding (9) | u32 section count
//   per section: 902 compatibility record, the section's chunks, 903
//        part 5 picture table: 1006, 1300 per image, 1007
//        part 1 page, part 2 tool: the sketch records
//        part 3 menus: 1004 bytes, 1005
//   901  end of the document
//
// Compatibility record (902): u16 part | u16 writer's version | u16 oldest
// reader version | u16 mode when the part is unknown | u16 mode when the
// reader is too old | u16 mode when newer but readable | u32 0 | three
// stored strings (the messages of those three cases).  Modes: 1 refuse,
// 2 read and open as a copy without the page's name, 3 open as a copy
// (without the section when it cannot be read), 4 read and keep the message.
//
// Reading is hostile-input safe: the section loop ends with the data, the
// page count is capped so that page ids can always be drawn, and every
// chunk is checked against the bytes that remain.
#pragma once

#include "engine/base/job.h"
#include "engine/base/types.h"
#include "engine/documents/codec.h"
#include "engine/documents/stream.h"

struct ToolList;
struct BookRecord;

inline constexpr int kBookComponents = 6;
enum : uint32_t {
    kBookComponentPages = 1,
    kBookComponentTools = 2,
    kBookComponentMenus = 3,
    kBookComponentReserved = 4,
};

// Native file tags.
enum : uint32_t {
    kTagBookHeader = 900,
    kTagBookEnd = 901,
    kTagCompatRecord = 902,
    kTagSectionEnd = 903,
    kTagMenuData = 1004,
    kTagMenuEnd = 1005,
    kTagPicturesBegin = 1006,
    kTagPicturesEnd = 1007,
};

// Archive parts (ArchiveVersionInfo.part).
enum : uint32_t {
    kPartBook = 0,
    kPartPage = 1,
    kPartTool = 2,
    kPartMenus = 3,
    kPartReserved = 4,
    kPartPictures = 5,
};

// Formats.
enum : uint32_t {
    kFormatConverted = 0,
    kFormatOlder = 1,
    kFormatNative = 2,
};

inline constexpr uint32_t kBookHeaderBytes = 28;
inline constexpr uint32_t kTextEncodingNative = 9;
// The most pages a book holds.  Well below the 32768 page ids, so that a
// new id can always be drawn, and so that a small hostile file of many
// tiny page sections cannot make the reader build tens of thousands of
// pages: the reader stops taking pages at this many.
inline constexpr int32_t kBookMaxPages = 2048;

// Codes of the book.
enum : TnqErr {
    kBookNoticeOlder = 1,
    kBookNoticeOlderTool = 2,
    kBookNoticeShorter = 3,
    kBookNoticeNewer = 4,
    kBookNoticeOlderHeader = 7,
    kBookNoticeConverted = 8,
    kBookNoticeLossy = 9,
    kBookNoticeLossyRead = 10,
    kBookNoticeLossyWrite = 11,
    kBookNoticeUnknownObjects = 12,
    kBookNoticeSkipped = 14,
    kBookErrNotDocument = 37,
    kBookErrNewerVersion = 38,
    kBookErrDamaged = 39,
    kBookErrTooOld = 41,
    kBookErrNoSketches = 44,
    kBookErrOutOfMemory = 100,
    kBookErrNoSuchPage = 400,
};

struct BookComponentEntry {
    void* table;
    int32_t numEntries;
    int32_t maxEntries;
};

struct BookMenuResource {
    void* data;
    uint32_t length;
};

struct BookPageHistoryNode {
    int16_t pageID;
    BookPageHistoryNode* next;
};

using BookSwitchCompletionProc = void (*)(TnqErr err, void* refcon);

struct PageSwitchJob {
    JobStruct theJob;
    BookRecord* theBook;
    uint8_t addToHistory;
    int32_t destPageIndex;
    BookSwitchCompletionProc optCompletionProc;
    void* completionProc_callerRefCon;
};

struct BookRecord {
    BookComponentEntry comp[kBookComponents];
    Sketch* activePage;
    void* BookOS_Ptr;
    uint8_t modified;
    uint8_t canShowTabs;
    PageSwitchJob* pageSwitchJob;
    uint8_t showTabs;
    INT_Point windowSize;
    uint8_t isSourceOfCurrentClipboardFragment;
    BookPageHistoryNode* lastPage;
};

// ---- The book record ----------------------------------------------------------

TnqErr Book_New(BookRecord** bookOut, void* platformRef);
void Book_Dispose(BookRecord* book);
// Grows a component table for one more entry (components 0, 2, 5: makes
// sure the tool list exists).  100 on failure.
TnqErr Book_GrowComponent(BookRecord* book, uint32_t component);
// Component 1: a new empty page with a new id (the first becomes the active
// page), handed out; component 3: one more entry the caller fills.
TnqErr Book_AddComponent(BookRecord* book, void** entryOut, uint32_t component, void* platformRef, Bool markModified);
// Appends an existing sketch as a page (a new id when it has none or a used
// one).
TnqErr Book_AttachComponent(BookRecord* book, Sketch* sketch, uint32_t component, void* platformRef);
TnqErr Book_AddMenuData(BookRecord* book, const void* bytes, uint32_t length);
Bool Book_RemoveComponentEntry(BookRecord* book, int32_t index, uint32_t component, Bool dispose);
Bool Book_RemovePage(BookRecord* book, Sketch* page, uint32_t component, Bool dispose);
Sketch* Book_GetPage(BookRecord* book, int32_t n);
int32_t Book_GetPageCount(const BookRecord* book);
int32_t Book_GetActivePageIndex(const BookRecord* book);
int32_t Book_GetSketchPageIndex(const Sketch* sketch);
Sketch* Book_FindPageByID(BookRecord* book, int16_t pageID, int32_t* indexOut);
Bool Book_GetShowTabs(const BookRecord* book);
// The page the book's window shows, or null.
Sketch* Book_GetActivePage(BookRecord* book);
// The page's title into a buffer of at least 81 units, zero-terminated: its
// stored name (at most 80 units) or its number counted from 1.  Answers
// whether the page has a stored name; a page the book lacks gives an empty
// title.
Bool Book_GetPageTitle(BookRecord* book, uint32_t page, UniChar* buffer);
ToolList* Book_GetToolList(BookRecord* book);

void Book_SetModified(BookRecord* book, Bool flag);
// modified, or a page whose current undo record is not its last saved one,
// or a changed tool.
Bool Book_IsModified(BookRecord* book);
// After the bytes of a save are safely on disk: every page saved (its last
// saved undo record := its current one), every tool unchanged, the book
// not modified.  The writer itself marks nothing, so a save that fails on
// the way to the disk loses no unsaved state.
void Book_MarkSaved(BookRecord* book);
int16_t Book_NewPageID(BookRecord* book);

// The active book (the book of the front window); the current book is the
// current sketch's.
BookRecord* Book_GetActiveBook();
void Book_SetActiveBook(BookRecord* book);

// ---- Page switching ----------------------------------------------------------------

TnqErr Book_SwitchToPage(BookRecord* book, int32_t index, Bool addToHistory);
// Queues a switch run by the next idle pass; false when one is pending or
// memory is short.
Bool Book_QueuePageSwitch(BookRecord* book, int32_t index, Bool addToHistory, BookSwitchCompletionProc completion,
                          void* refcon);
// On the current book: 400 without a book or for an index outside the
// pages, or when the switch cannot be queued.
TnqErr Book_GoToPage(int32_t index, int32_t buttonID);
// On the current book: back to the last visited page that still exists.
void Book_GoBack();

// ---- The native file ------------------------------------------------------------

// The stream's bytes; format 2 native, 1 older-version, 0 converted.  A 9
// from text conversion is answered as 11.  Marks nothing saved: the caller
// calls Book_MarkSaved once the bytes are on disk.
TnqErr Book_Write(StreamID stream, BookRecord* book, uint32_t format);
// Reads a document into a new book.  Notices (1..19) open it as a copy
// (*copyOut); a fatal code disposes the book (*bookOut null).  A kept
// compatibility message goes to *messageOut (Mem_Allocate'd, or null).
TnqErr Book_Read(StreamID stream, BookRecord** bookOut, Bool* copyOut, void* platformRef, UniChar** messageOut,
                 Bool toolsOnly);

uint32_t BookFile_GetVersion(uint32_t format, uint32_t part, Bool current);
void BookFile_InitVersionInfo(ArchiveVersionInfo* info, uint32_t format);

struct BookCompatRecord {
    uint16_t part;
    uint16_t current;
    uint16_t oldest;
    uint16_t modes[3];           // unknown part, reader too old, newer but readable
    const UniChar* messages[3];  // null or empty for none; at most 256 units
};
TnqErr BookFile_WriteCompatRecord(StreamID stream, const BookCompatRecord* record, uint32_t textEncoding);
// Reads chunk 902 and decides: *partOut, *modeOut, the message (a new
// string or null) and the code (0, 14 or 38; the section was then skipped
// up to its 903).
TnqErr BookFile_ReadCompatRecord(StreamID stream, uint32_t* partOut, uint32_t* modeOut, ArchiveVersionInfo* info,
                                 UniChar** messageOut);
// Reads chunks until the next one is 903, which is left unread.
TnqErr Book_SkipToSectionEnd(StreamID stream);
TnqErr Book_WritePicturesOfSketch(StreamID stream, Sketch* sketch);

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
