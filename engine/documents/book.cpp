// Books and the native document file (see book.h).
#include "engine/documents/book.h"

#include <cstring>
#include <initializer_list>

#include "engine/commands/uic.h"
#include "engine/base/listener.h"
#include "engine/base/mem.h"
#include "engine/base/err.h"
#include "engine/base/rand.h"
#include "engine/core/sketch.h"
#include "engine/base/strres.h"
#include "engine/documents/codec.h"
#include "engine/documents/picttable.h"
#include "engine/documents/sketchrec.h"
#include "engine/interact/toollist.h"
#include "platform/os.h"
#include "platform/textenc.h"

namespace {

constexpr uint32_t kGroupMenus = 4;
constexpr intptr_t kListenerPageLeft = 4;
constexpr uint32_t kStringsDocuments = 8;
constexpr size_t kLongestMessage = 256;
constexpr uint16_t kPageIDBit = 0x8000;
constexpr uint32_t kPageIDRange = 32768;
constexpr uint16_t kNativeHeaderVersion = 5;
constexpr uint16_t kNativeOldestHeader = 4;
constexpr int16_t kSmallestWindow = 50;
constexpr uint32_t kModeRefuse = 1;
constexpr uint32_t kModeCopyWithoutName = 2;
constexpr uint32_t kModeCopy = 3;
// The highest mode whose message BookFile_ReadCompatRecord hands to its caller.
constexpr uint32_t kModeKeepMessage = 4;
// The first value outside the accepted modes: BookFile_ReadCompatRecord treats 6 and above as
// kModeRefuse.
constexpr uint32_t kHighestMode = 6;

// How a component's table grows: room for firstCapacity entries at the first allocation, then at
// least minimumStep more at each later one.
struct Growth {
    int32_t minimumStep;
    int32_t firstCapacity;
    size_t elementSize;
};
// Indexed by component. The zero rows are for components that Book_GrowComponent handles through
// the tool list instead of a table here. Added one at a time, pages get room for 1, 4, then 7
// entries, and menus for 1, 2, then 3.
constexpr Growth kGrowth[kBookComponents] = {
    {0, 0, 0},
    {3, 1, sizeof(Sketch*)},
    {0, 0, 0},
    {1, 1, sizeof(BookMenuResource)},
    {1, 1, 8},
    {0, 0, 0},
};

// Versions of the native format by part: current, oldest readable.
constexpr uint32_t kNativeVersions[6][2] = {{5, 4}, {4, 4}, {4, 4}, {1, 1}, {0, 0}, {5, 5}};

// The table is null until the first page is added, so callers index it only below numEntries.
Sketch** Pages(BookRecord* book) { return static_cast<Sketch**>(book->comp[kBookComponentPages].table); }

void InvalidateMenusOf(BookRecord* book) {
    if (book && book == Sketch_GetFrontBook()) UIC_InvalidateGroup(kGroupMenus);
}

// Linear search for another page with this id. The except page is left out, so a sketch that
// already carries an id does not clash with itself.
bool PageIDUsed(BookRecord* book, int16_t id, const Sketch* except) {
    Sketch** pages = Pages(book);
    for (int32_t i = 0; i < book->comp[kBookComponentPages].numEntries; ++i)
        if (pages[i] != except && pages[i]->d.sketchTargetIndex == id) return true;
    return false;
}

void FreeHistory(BookRecord* book) {
    for (BookPageHistoryNode* node = book->lastPage; node;) {
        // The link is read before the node is freed, since it lives inside the node.
        BookPageHistoryNode* next = node->next;
        Mem_Free(node);
        node = next;
    }
    book->lastPage = nullptr;
}

void StopSwitchJob(BookRecord* book) {
    if (!book->pageSwitchJob) return;
    // The job structure is embedded in the block freed next, so an active job has to be stopped
    // first or the scheduler would keep a pointer to freed memory.
    if (book->pageSwitchJob->theJob.active) Job_Stop(&book->pageSwitchJob->theJob);
    Mem_Free(book->pageSwitchJob);
    book->pageSwitchJob = nullptr;
}

// A new UTF-16 copy of a text, or null.
UniChar* CopyText(const UniChar* text) {
    // An empty text counts as no text and gives null, the same answer as a failed allocation. The
    // caller owns the copy and releases it with Mem_Free.
    if (!text || !text[0]) return nullptr;
    size_t n = 0;
    while (text[n]) ++n;
    auto* copy = static_cast<UniChar*>(Mem_Allocate((n + 1) * sizeof(UniChar), 0));
    if (copy) std::memcpy(copy, text, (n + 1) * sizeof(UniChar));
    return copy;
}

}  // namespace

// ---- The book record --------------------------------------------------------------

TnqErr Book_New(BookRecord** bookOut, void* platformRef) {
    *bookOut = nullptr;
    // Zero fill is what makes the new book valid: no tables, no active page, no history and no
    // pending page switch. Only the fields that differ from zero are set below.
    auto* book = static_cast<BookRecord*>(Mem_Allocate(sizeof(BookRecord), kMemZeroFill));
    if (!book) return kBookErrOutOfMemory;
    book->canShowTabs = 1;
    book->showTabs = 1;
    book->BookOS_Ptr = platformRef;
    *bookOut = book;
    return 0;
}

void Book_Dispose(BookRecord* book) {
    if (!book) return;
    // Both answers are taken while the record still exists, because they decide what happens after
    // it has been freed.
    const bool wasActive = book == Sketch_GetFrontBook();
    const bool wasCurrent = book == Sketch_GetCurrentBook();
    // A pending switch holds a pointer to this book and would run on a freed record, so it goes
    // first.
    StopSwitchJob(book);
    book->activePage = nullptr;
    BookComponentEntry& pages = book->comp[kBookComponentPages];
    // Pages are disposed from the last to the first. If one of them is the current sketch, the
    // current sketch is cleared beforehand, so that it never refers to a disposed page.
    for (int32_t i = pages.numEntries - 1; i >= 0; --i) {
        Sketch* page = Pages(book)[i];
        if (page == Sketch_GetCurrent()) Sketch_SetCurrent(nullptr, nullptr);
        Sketch_Dispose(page);
    }
    pages.numEntries = 0;
    ToolList_Dispose(static_cast<ToolList*>(book->comp[kBookComponentTools].table));
    book->comp[kBookComponentTools].table = nullptr;
    auto* menus = static_cast<BookMenuResource*>(book->comp[kBookComponentMenus].table);
    // Each menu entry owns its data block separately from the table, so the blocks are freed
    // before the table that points to them.
    for (int32_t i = book->comp[kBookComponentMenus].numEntries - 1; i >= 0; --i) Mem_Free(menus[i].data);
    for (uint32_t c : {kBookComponentPages, kBookComponentMenus, kBookComponentReserved}) {
        Mem_Free(book->comp[c].table);
        book->comp[c] = BookComponentEntry{};
    }
    book->BookOS_Ptr = nullptr;
    FreeHistory(book);
    Mem_Free(book);
    if (wasActive || wasCurrent) {
        Sketch_SetCurrent(nullptr, nullptr);
        if (wasActive) Sketch_ActivateFront();
    }
}

// Makes room for one more entry without counting it; the caller writes the entry and raises
// numEntries. The tool list is created on first need, and a request for component 0 or 5 also just
// makes sure that it exists.
TnqErr Book_GrowComponent(BookRecord* book, uint32_t component) {
    if (component >= kBookComponents) return kBookErrOutOfMemory;
    if (component == 0 || component == kBookComponentTools || component == 5) {
        if (!book->comp[kBookComponentTools].table) {
            ToolList* list = ToolList_New(book, 0);
            if (!list) return kBookErrOutOfMemory;
            book->comp[kBookComponentTools].table = list;
        }
        return 0;
    }
    BookComponentEntry& entry = book->comp[component];
    const Growth& g = kGrowth[component];
    if (!entry.table) {
        // The first table takes whichever is larger, the entries already counted plus one or the
        // configured first capacity.
        const int32_t capacity = entry.numEntries + 1 > g.firstCapacity ? entry.numEntries + 1 : g.firstCapacity;
        entry.table = Mem_Allocate(g.elementSize * static_cast<size_t>(capacity), kMemZeroFill);
        if (!entry.table) return kBookErrOutOfMemory;
        entry.maxEntries = capacity;
        return 0;
    }
    if (entry.numEntries + 1 <= entry.maxEntries) return 0;
    const int32_t need = entry.numEntries + 1 - entry.maxEntries;
    // With 4 page slots all in use, need is 5 - 4 = 1, the minimum step of 3 wins, and the
    // capacity becomes 7.
    const int32_t capacity = entry.maxEntries + (need > g.minimumStep ? need : g.minimumStep);
    // Resizing works on a local pointer, so the entry keeps its table and capacity if the call
    // fails. Zero fill is not requested here, so new slots must be written before they are read.
    void* table = entry.table;
    if (!Mem_Resize(&table, g.elementSize * static_cast<size_t>(capacity), 0)) return kBookErrOutOfMemory;
    entry.table = table;
    entry.maxEntries = capacity;
    return 0;
}

int16_t Book_NewPageID(BookRecord* book) {
    // The page count is kept below 32768, so a free id always exists.
    for (;;) {
        // The high bit is set in each generated id, so as a signed number it lies between -32768
        // and -1. It can therefore never be 0, which AppendPage takes to mean that a page has no
        // id. A random part of 5, for example, gives 0x8005, or -32763.
        const auto id = static_cast<int16_t>(kPageIDBit | (static_cast<uint32_t>(Rand_Next()) % kPageIDRange));
        if (!PageIDUsed(book, id, nullptr)) return id;
    }
}

namespace {

// Puts a sketch at the end of the page table and hands it to the book. Both failures return before
// the sketch or the page count is touched, so on an error the sketch still belongs to the caller.
TnqErr AppendPage(BookRecord* book, Sketch* sketch) {
    if (Book_GetPageCount(book) >= kBookMaxPages) return kBookErrOutOfMemory;
    if (TnqErr err = Book_GrowComponent(book, kBookComponentPages)) return err;
    // Ids must be unique within the book because the page history and Book_FindPageByID look pages
    // up by them. A sketch keeps the id it brings unless it is 0 or already taken.
    if (sketch->d.sketchTargetIndex == 0 || PageIDUsed(book, sketch->d.sketchTargetIndex, sketch))
        sketch->d.sketchTargetIndex = Book_NewPageID(book);
    BookComponentEntry& pages = book->comp[kBookComponentPages];
    Pages(book)[pages.numEntries++] = sketch;
    sketch->sketchbook = book;
    // The first page added becomes the active one, so a book with pages has an active page without
    // further calls.
    if (!book->activePage) book->activePage = sketch;
    return 0;
}

}  // namespace

// Adds an empty entry and answers it through entryOut, which stays null on failure. For a page
// that is the new Sketch; for a menu it is a pointer into the table, which holds only until the
// table next grows. For the tool list nothing is added and entryOut remains null.
TnqErr Book_AddComponent(BookRecord* book, void** entryOut, uint32_t component, void* platformRef,
                         Bool markModified) {
    if (entryOut) *entryOut = nullptr;
    TnqErr err = Book_GrowComponent(book, component);
    if (err) return err;
    if (component == kBookComponentPages) {
        // Checked before Sketch_New so that a full book does not create a sketch merely to dispose
        // of it.
        if (Book_GetPageCount(book) >= kBookMaxPages) return kBookErrOutOfMemory;
        Sketch* page = Sketch_New(0, book);
        if (!page) return kBookErrOutOfMemory;
        page->SketchOS_ptr = platformRef;
        if ((err = AppendPage(book, page))) {
            // AppendPage did not take the page, so it is still owned here.
            Sketch_Dispose(page);
            return err;
        }
        if (entryOut) *entryOut = page;
    } else if (component == kBookComponentMenus) {
        BookComponentEntry& menus = book->comp[kBookComponentMenus];
        auto* entry = &static_cast<BookMenuResource*>(menus.table)[menus.numEntries++];
        *entry = BookMenuResource{};
        if (entryOut) *entryOut = entry;
    }
    if (markModified) Book_SetModified(book, 1);
    return 0;
}

// Takes over an existing sketch as a page; other components are refused. After an error the caller
// still owns the sketch.
TnqErr Book_AttachComponent(BookRecord* book, Sketch* sketch, uint32_t component, void* platformRef) {
    if (component == kBookComponentPages) {
        sketch->SketchOS_ptr = platformRef;
        return AppendPage(book, sketch);
    }
    return kBookErrOutOfMemory;
}

TnqErr Book_AddMenuData(BookRecord* book, const void* bytes, uint32_t length) {
    // The copy is made before the entry, so running out of memory leaves no empty entry in the
    // table. Zero length still allocates one byte, so that a null result can only mean failure.
    void* copy = Mem_Allocate(length ? length : 1, 0);
    if (!copy) return kBookErrOutOfMemory;
    if (length) std::memcpy(copy, bytes, length);
    void* entry = nullptr;
    TnqErr err = Book_AddComponent(book, &entry, kBookComponentMenus, nullptr, 0);
    if (err) {
        // No entry was added to own the copy, so it is released here.
        Mem_Free(copy);
        return err;
    }
    *static_cast<BookMenuResource*>(entry) = BookMenuResource{copy, length};
    return 0;
}

// Takes one entry out and closes the gap. The answer is 1 only when a page was removed; taking out
// a menu answers 0, as does a bad index or another component.
Bool Book_RemoveComponentEntry(BookRecord* book, int32_t index, uint32_t component, Bool dispose) {
    if (component != kBookComponentPages && component != kBookComponentMenus) return 0;
    BookComponentEntry& entry = book->comp[component];
    if (index < 0 || index >= entry.numEntries) return 0;
    if (component == kBookComponentMenus) {
        auto* menus = static_cast<BookMenuResource*>(entry.table);
        Mem_Free(menus[index].data);
        std::memmove(&menus[index], &menus[index + 1], sizeof(BookMenuResource) * static_cast<size_t>(entry.numEntries - index - 1));
        --entry.numEntries;
        return 0;
    }
    Sketch** pages = Pages(book);
    Sketch* page = pages[index];
    if (page == Sketch_GetCurrent()) {
        Sketch_SetCurrent(nullptr, nullptr);
        Sketch_ActivateFront();
    }
    // Taking out a page with objects, or with changes since the last save, alters the document.
    // Removing an empty, unchanged page leaves the modified flag as it was.
    if (page->firstGObj || page->currentUndo != page->lastSavedUndo) Book_SetModified(book, 1);
    // Removing index 1 of 4 pages moves 4 - 1 - 1 = 2 pointers down; removing the last page moves
    // none.
    std::memmove(&pages[index], &pages[index + 1], sizeof(Sketch*) * static_cast<size_t>(entry.numEntries - index - 1));
    --entry.numEntries;
    // The active page must not point at a page that has left the book, so the first remaining page
    // takes over, or null when none remain.
    if (book->activePage == page) book->activePage = entry.numEntries ? pages[0] : nullptr;
    // Without dispose the sketch stays alive and becomes the caller's responsibility.
    if (dispose) {
        page->sketchbook = nullptr;
        Sketch_Dispose(page);
    }
    return 1;
}

// Finds the page's index by comparing pointers and leaves the rest to Book_RemoveComponentEntry. A
// page that is not in this book answers 0 and changes nothing.
Bool Book_RemovePage(BookRecord* book, Sketch* page, uint32_t component, Bool dispose) {
    for (int32_t i = 0; i < Book_GetPageCount(book); ++i)
        if (Pages(book)[i] == page) return Book_RemoveComponentEntry(book, i, component, dispose);
    return 0;
}

// A null book or an index out of range answers null, so callers may pass an unchecked index such
// as the -1 of a failed search.
Sketch* Book_GetPage(BookRecord* book, int32_t n) {
    return book && n >= 0 && n < Book_GetPageCount(book) ? Pages(book)[n] : nullptr;
}

int32_t Book_GetPageCount(const BookRecord* book) { return book ? book->comp[kBookComponentPages].numEntries : 0; }

// The position is searched for on each call and not stored, so it stays right when pages are
// removed. A null sketch, or one outside any book, answers -1.
int32_t Book_GetSketchPageIndex(const Sketch* sketch) {
    BookRecord* book = sketch ? sketch->sketchbook : nullptr;
    for (int32_t i = 0; book && i < Book_GetPageCount(book); ++i)
        if (Pages(book)[i] == sketch) return i;
    return -1;
}

int32_t Book_GetActivePageIndex(const BookRecord* book) {
    if (!book || !book->activePage) return -1;
    return Book_GetSketchPageIndex(book->activePage);
}

// When the id is not found, the result is null and the index is -1.
Sketch* Book_FindPageByID(BookRecord* book, int16_t pageID, int32_t* indexOut) {
    if (indexOut) *indexOut = -1;
    for (int32_t i = 0; book && i < Book_GetPageCount(book); ++i) {
        if (Pages(book)[i]->d.sketchTargetIndex == pageID) {
            if (indexOut) *indexOut = i;
            return Pages(book)[i];
        }
    }
    return nullptr;
}

Bool Book_GetShowTabs(const BookRecord* book) { return book->showTabs; }
Sketch* Book_GetActivePage(BookRecord* book) { return book ? book->activePage : nullptr; }
// Null until Book_GrowComponent has created the list; unlike Book_GetActivePage, this needs a book
// that is not null.
ToolList* Book_GetToolList(BookRecord* book) { return static_cast<ToolList*>(book->comp[kBookComponentTools].table); }

void Book_SetModified(BookRecord* book, Bool flag) {
    if (!book) return;
    book->modified = flag ? 1 : 0;
    InvalidateMenusOf(book);
}

// A book counts as modified for any of three reasons: its own flag, a page whose undo position
// differs from the one last saved, or a changed tool. Undoing a page back to its saved position
// therefore removes that page's reason again.
Bool Book_IsModified(BookRecord* book) {
    if (!book) return 0;
    if (book->modified) return 1;
    for (int32_t i = 0; i < Book_GetPageCount(book); ++i)
        if (Pages(book)[i]->currentUndo != Pages(book)[i]->lastSavedUndo) return 1;
    return ToolList_AnyChanged(Book_GetToolList(book));
}

// Resets all three things that Book_IsModified looks at: the undo positions of the pages, the
// changed flags of the tools and the book's own flag.
void Book_MarkSaved(BookRecord* book) {
    for (int32_t i = 0; i < Book_GetPageCount(book); ++i) Pages(book)[i]->lastSavedUndo = Pages(book)[i]->currentUndo;
    ToolList* tools = Book_GetToolList(book);
    for (int32_t i = 0; i < ToolList_Count(tools); ++i) ToolList_ClearFlags(tools, i, kToolFlagChanged | kToolFlagChangedScript);
    Book_SetModified(book, 0);
}

BookRecord* Book_GetActiveBook() { return Sketch_GetFrontBook(); }

// ---- Page switching -----------------------------------------------------------------

TnqErr Book_SwitchToPage(BookRecord* book, int32_t index, Bool addToHistory) {
    const int32_t old = Book_GetActivePageIndex(book);
    // Also covers a book without an active page that is asked for -1: both are -1 and nothing
    // happens.
    if (index == old) return 0;
    // The platform is asked before anything changes, so its error leaves the old page active.
    if (TnqErr err = OS_BookWillSwitchPage(book, index)) return err;
    Sketch* leaving = book->activePage;
    if (leaving) {
        // The old page is made current while it is redrawn, deactivated and its listeners are
        // told. This has to happen before activePage changes.
        SketchCurrentGuard guard(leaving);
        OS_UpdateSketchRect(leaving);
        Sketch_Deactivate(leaving);
        Listener_Broadcast(&leaving->listeningQueue, leaving, kListenerPageLeft);
    }
    // A negative index leaves the book without an active page.
    book->activePage = index >= 0 ? Book_GetPage(book, index) : nullptr;
    {
        SketchCurrentGuard guard(book->activePage);
        const BookRecord* active = Book_GetActiveBook();
        // The front sketch is activated only if this book is the active one or no book is, so
        // switching pages in a background book does not take over from the front one.
        if (!active || active == book) Sketch_ActivateFront();
        OS_BookDidSwitchPage(book, old, index);
    }
    // History keeps the id of the page left, not a pointer, so removing that page later leaves no
    // dangling reference. If this allocation fails, the error is returned although the switch
    // itself has already happened.
    if (addToHistory && leaving) {
        auto* node = static_cast<BookPageHistoryNode*>(Mem_Allocate(sizeof(BookPageHistoryNode), 0));
        if (!node) return kBookErrOutOfMemory;
        *node = BookPageHistoryNode{leaving->d.sketchTargetIndex, book->lastPage};
        book->lastPage = node;
    }
    return 0;
}

namespace {

Bool PageSwitchJobProc(JobStruct* job, Bool) {
    // The job pointer is also the PageSwitchJob pointer, which requires theJob to stay the first
    // member of that structure.
    auto* sw = reinterpret_cast<PageSwitchJob*>(job);
    BookRecord* book = sw->theBook;
    TnqErr err = 0;
    {
        SketchCurrentGuard guard(book->activePage);
        err = Book_SwitchToPage(book, sw->destPageIndex, sw->addToHistory);
        // The completion runs while pageSwitchJob is still set, so a Book_QueuePageSwitch for this
        // book from inside it is refused with 0.
        if (sw->optCompletionProc) sw->optCompletionProc(err, sw->completionProc_callerRefCon);
    }
    // The book forgets the job before the block is freed; otherwise StopSwitchJob would later free
    // it a second time.
    book->pageSwitchJob = nullptr;
    Job_Stop(job);
    Mem_Free(sw);
    return 0;
}

void AfterLinkPageSwitch(TnqErr, void*) {
    // Pressing the linked action button on the new page belongs to the
    // action buttons, which press none yet.
}

}  // namespace

// Defers the switch to a job and answers 1 once it is queued, not once it is done. A book holds
// one pending switch at a time, so a second request answers 0 until the first has finished. The
// index is not checked here.
Bool Book_QueuePageSwitch(BookRecord* book, int32_t index, Bool addToHistory, BookSwitchCompletionProc completion,
                          void* refcon) {
    if (!book || book->pageSwitchJob) return 0;
    auto* sw = static_cast<PageSwitchJob*>(Mem_Allocate(sizeof(PageSwitchJob), kMemZeroFill));
    if (!sw) return 0;
    sw->theBook = book;
    sw->addToHistory = addToHistory;
    sw->destPageIndex = index;
    sw->optCompletionProc = completion;
    sw->completionProc_callerRefCon = refcon;
    // Recorded before the job starts, so that Book_Dispose can find and stop it.
    book->pageSwitchJob = sw;
    Job_Start(&sw->theJob, PageSwitchJobProc, 0, 0);
    return 1;
}

// Zero means that the switch was queued; an error of the switch itself goes to the completion. A
// switch that is already pending gives the same error as a bad index.
TnqErr Book_GoToPage(int32_t index, int32_t buttonID) {
    BookRecord* book = Sketch_GetCurrentBook();
    if (!book || index < 0 || index >= Book_GetPageCount(book)) return kBookErrNoSuchPage;
    return Book_QueuePageSwitch(book, index, 1, AfterLinkPageSwitch, reinterpret_cast<void*>(intptr_t{buttonID}))
               ? TnqErr{0}
               : TnqErr{kBookErrNoSuchPage};
}

void Book_GoBack() {
    BookRecord* book = Sketch_GetCurrentBook();
    // With a switch pending, Book_QueuePageSwitch would refuse, and the history entry popped below
    // would be lost for nothing.
    if (!book || book->pageSwitchJob) return;
    // Entries are popped until one names a page that still exists. If the two newest pages were
    // removed and the third is now at index 2, three entries are freed and a switch to 2 is
    // queued. If none is found, the history ends up empty and the page stays.
    while (BookPageHistoryNode* node = book->lastPage) {
        book->lastPage = node->next;
        int32_t index = -1;
        Book_FindPageByID(book, node->pageID, &index);
        Mem_Free(node);
        if (index >= 0) {
            // Going back is not added to the history, or the next step back would return to the
            // page just left.
            Book_QueuePageSwitch(book, index, 0, nullptr, nullptr);
            return;
        }
    }
}

// ---- Versions -------------------------------------------------------------------------

uint32_t BookFile_GetVersion(uint32_t format, uint32_t part, Bool current) {
    if (part > 5) return 0;
    if (format == kFormatNative) return kNativeVersions[part][current ? 0 : 1];
    if (format == kFormatOlder) return part <= 2 ? 4 : 0;
    return part <= 1 ? 1 : 0;
}

// Sets the defaults for a format. The text encoding is the native one for native files; for the
// older format it is the user's legacy choice if that is switched on, otherwise 2.
void BookFile_InitVersionInfo(ArchiveVersionInfo* info, uint32_t format) {
    if (format == kFormatNative) {
        *info = ArchiveVersionInfo{0, kTextEncodingNative, 5, 5};
    } else if (format == kFormatOlder) {
        const AppPrefsRecord& prefs = Prefs_App();
        *info = ArchiveVersionInfo{0, prefs.useLegacyTextEncoding ? static_cast<uint32_t>(prefs.legacyTextEncoding) : 2u, 4, 4};
    } else {
        *info = ArchiveVersionInfo{0, 3, 1, 1};
    }
}

// ---- Compatibility records --------------------------------------------------------------

TnqErr BookFile_WriteCompatRecord(StreamID stream, const BookCompatRecord* record, uint32_t textEncoding) {
    Bool lossy = 0;
    size_t sizes[3] = {};
    // The fixed part is 16 bytes: part, current and oldest version, three modes, all 16 bits wide,
    // then 4 bytes left at zero. The three messages follow.
    size_t total = 16;
    for (int i = 0; i < 3; ++i) {
        const UniChar* m = record->messages[i];
        size_t n = 0;
        while (m && m[n] && n < kLongestMessage) ++n;
        Bool l = 0;
        // A first pass with no destination finds the size of each message, so that the record can
        // be allocated in one piece. A missing message takes 4 bytes, which makes a record without
        // messages 16 + 3 * 4 = 28 bytes long.
        sizes[i] = n ? Codec_PutStringRecord(nullptr, kStringRecordMaxTextBytes + 4, static_cast<int>(textEncoding), m, n, &l) : 4;
        if (!sizes[i]) sizes[i] = 4;
        lossy |= l;
        total += sizes[i];
    }
    auto* block = static_cast<uint8_t*>(Mem_Allocate(total, kMemZeroFill));
    if (!block) return kBookErrOutOfMemory;
    Mem_Store<uint16_t>(block, record->part);
    Mem_Store<uint16_t>(block + 2, record->current);
    Mem_Store<uint16_t>(block + 4, record->oldest);
    for (int i = 0; i < 3; ++i) Mem_Store<uint16_t>(block + 6 + 2 * i, record->modes[i]);
    size_t at = 16;
    for (int i = 0; i < 3; ++i) {
        const UniChar* m = record->messages[i];
        size_t n = 0;
        while (m && m[n] && n < kLongestMessage) ++n;
        Bool l = 0;
        // The length is cut at kLongestMessage exactly as in the first pass; the two must agree or
        // the text would not fit the size set aside for it. An empty message writes nothing and
        // keeps the zeros of the block.
        if (n) Codec_PutStringRecord(block + at, sizes[i], static_cast<int>(textEncoding), m, n, &l);
        at += sizes[i];
    }
    TnqErr err = Stream_WriteChunk(stream, static_cast<uint32_t>(total), kTagCompatRecord, block);
    Mem_Free(block);
    // The notice about lost characters is given only if the write returned no code of its own.
    if (!err && lossy) err = kBookNoticeLossy;
    return err;
}

namespace {

// Skips chunks up to and including the next 903.
TnqErr SkipPastSectionEnd(StreamID stream) {
    for (;;) {
        uint32_t tag = 0, padded = 0;
        TnqErr err = Stream_ReadChunkHeader(stream, &tag, nullptr, &padded);
        if (!err) err = Stream_Skip(stream, padded);
        if (err) return err;
        if (tag == kTagSectionEnd) return 0;
    }
}

}  // namespace

// Reads the record that opens a section and decides whether this program can read what follows.
// With code 0 the stream stands at the section's contents and info holds its part and version. A
// section that cannot be read but may be passed over is consumed here, its end chunk included. The
// text in messageOut belongs to the caller.
TnqErr BookFile_ReadCompatRecord(StreamID stream, uint32_t* partOut, uint32_t* modeOut, ArchiveVersionInfo* info,
                                 UniChar** messageOut) {
    *partOut = 0;
    *modeOut = 0;
    if (messageOut) *messageOut = nullptr;
    uint32_t tag = 0, length = 0;
    void* data = nullptr;
    TnqErr err = Stream_ReadChunk(stream, &tag, &length, &data);
    // Running out of data in place of a record is a notice, not an error: what was read so far is
    // kept and the document is to be opened as a copy.
    if (err == kStreamErrEnd) {
        *modeOut = kModeCopy;
        return kBookNoticeSkipped;
    }
    if (err) return err;
    if (tag != kTagCompatRecord) return kBookErrDamaged;
    CodecReader r;
    Codec_ReaderInit(&r, data, length);
    uint16_t f[6] = {};
    for (uint16_t& v : f) Codec_ReadU16(&r, &v);
    // Six 16-bit fields and these 4 bytes make up the 16 bytes in front of the messages.
    Codec_ReaderSkip(&r, 4);
    UniChar messages[3][kLongestMessage + 1] = {};
    Bool lossy = 0;
    for (auto& m : messages) {
        Bool l = 0;
        size_t units = 0;
        if (Codec_ReadStringRecord(&r, m, kLongestMessage + 1, static_cast<int>(info->textEncoding), &l, &units))
            return kBookErrDamaged;
        lossy |= l;
    }
    // Reader errors of the fixed fields are collected in r.error and tested once here, before any
    // of the values is used.
    if (r.error) return kBookErrDamaged;
    const uint32_t part = f[0], version = f[1], oldest = f[2];
    const uint32_t current = BookFile_GetVersion(kFormatNative, part, 1);
    TnqErr code = 0;
    uint32_t mode = 0;
    int message = -1;
    // The file brings a mode and a message for each of three cases: the part is unknown, it is too
    // new to read, or it is newer but still readable. A page (part 1) is at version 4 here, so
    // version 5 with oldest 4 takes the third case, and version 6 with oldest 5 the second.
    if (part > 5 || part == kPartReserved) {
        code = kBookNoticeSkipped;
        mode = f[3];
        message = 0;
    } else if (oldest > current) {
        mode = f[4];
        message = 1;
        // A book too new to read, or a section whose mode says refuse, stops the whole read; other
        // sections are passed over.
        code = part == kPartBook || mode == kModeRefuse ? kBookErrNewerVersion : kBookNoticeSkipped;
    } else if (version > current) {
        mode = f[5];
        message = 2;
    }
    // A mode this program does not know could ask for anything, so it is taken as a refusal.
    if (mode >= kHighestMode) {
        mode = kModeRefuse;
        code = kBookErrNewerVersion;
    }
    *partOut = part;
    *modeOut = mode;
    if (messageOut && message >= 0 && mode >= 1 && mode <= kModeKeepMessage) *messageOut = CopyText(messages[message]);
    if (code == 0) {
        info->part = part;
        info->partVersion = version;
    } else if (!TnqErr_IsFatal(code)) {
        // If the data ends while skipping, the notice stands and is returned; other stream errors
        // replace it.
        if (TnqErr e = SkipPastSectionEnd(stream)) code = e == kStreamErrEnd ? code : e;
    }
    if (lossy && !TnqErr_IsFatal(code) && code < kBookNoticeLossy) code = kBookNoticeLossy;
    return code;
}

// Stops in front of the section's end chunk and leaves it unread, because Book_Read checks that
// chunk itself after each section it has handled. SkipPastSectionEnd, by contrast, consumes it.
TnqErr Book_SkipToSectionEnd(StreamID stream) {
    for (;;) {
        const uint32_t tag = Stream_PeekChunkTag(stream);
        if (tag == kTagSectionEnd) return 0;
        uint32_t padded = 0;
        TnqErr err = Stream_ReadChunkHeader(stream, nullptr, nullptr, &padded);
        if (!err) err = Stream_Skip(stream, padded);
        if (err) return err;
    }
}

// Offers each object of the sketch in list order to PictTable_WritePicture and stops at the first
// fatal error; notices are collected on the way.
TnqErr Book_WritePicturesOfSketch(StreamID stream, Sketch* sketch) {
    TnqErr err = 0;
    for (GObjRef obj = sketch->firstGObj; obj && !TnqErr_IsFatal(err); obj = obj->nextGObj)
        TnqErr_Note(&err, PictTable_WritePicture(stream, obj));
    return err;
}

// ---- Writing ----------------------------------------------------------------------------------

namespace {

struct SectionMessages {
    uint16_t part, current, oldest;
    uint16_t modes[3];
    int16_t entries[3];  // entries of string list 8; -1 for none
};

TnqErr WriteCompat(StreamID stream, const SectionMessages& s, uint32_t encoding) {
    // The buffers start out empty, so an entry of -1 leaves an empty message in the record.
    UniChar texts[3][kLongestMessage + 1] = {};
    BookCompatRecord record{s.part, s.current, s.oldest, {s.modes[0], s.modes[1], s.modes[2]}, {}};
    for (int i = 0; i < 3; ++i) {
        if (s.entries[i] >= 0) StrRes_GetUTF16(kStringsDocuments, static_cast<uint32_t>(s.entries[i]), texts[i], kLongestMessage + 1);
        record.messages[i] = texts[i];
    }
    return BookFile_WriteCompatRecord(stream, &record, encoding);
}

// Part 5 at version 5, readable from version 5 on. The modes and the string entries stand in the
// order in which BookFile_ReadCompatRecord picks them: unknown part, too new, newer but readable.
constexpr SectionMessages kPictureSection = {5, 5, 5, {3, 3, 4}, {82, 83, 84}};
constexpr SectionMessages kMenuSection = {3, 1, 1, {4, 3, 4}, {79, 80, 81}};

TnqErr WriteEmpty(StreamID stream, uint32_t tag) { return Stream_WriteChunk(stream, 0, tag, nullptr); }

}  // namespace

// Writes the magic, the header, the pictures, the pages, the tools, the menus and a closing chunk.
// Steps feed their result into err and are passed over once it is fatal, so control always reaches
// PictTable_End at the bottom.
TnqErr Book_Write(StreamID stream, BookRecord* book, uint32_t format) {
    ArchiveVersionInfo v{};
    BookFile_InitVersionInfo(&v, format);
    // Writing a converted format starts out with its notice, so even a write without trouble does
    // not answer 0.
    TnqErr err = format == kFormatConverted ? TnqErr{kBookNoticeConverted} : TnqErr{0};
    const uint32_t pageVersion = BookFile_GetVersion(format, kPartPage, 1);
    const bool writeTools = BookFile_GetVersion(format, kPartTool, 1) != 0;
    const bool writeMenus = BookFile_GetVersion(format, kPartMenus, 1) != 0;
    const bool writePictures = BookFile_GetVersion(format, kPartPictures, 1) != 0;
    InvalidateMenusOf(book);

    const int32_t pages = Book_GetPageCount(book);
    ToolList* tools = Book_GetToolList(book);
    // Parts the format lacks count as zero, which keeps the header, the section count and the
    // loops below in agreement.
    const int32_t toolCount = writeTools ? ToolList_Count(tools) : 0;
    const int32_t menuCount = writeMenus ? book->comp[kBookComponentMenus].numEntries : 0;
    const uint16_t headerVersion = static_cast<uint16_t>(BookFile_GetVersion(format, kPartBook, 1));

    // 3. Magic and header.
    TnqErr_Note(&err, Stream_Write(stream, "TNQ4", 4));
    // Fields not stored below stay zero, among them the one at offset 8, which Book_Read adds to
    // its count of sections.
    uint8_t h[kBookHeaderBytes] = {};
    Mem_Store<uint16_t>(h, headerVersion);
    Mem_Store<uint16_t>(h + 2, static_cast<uint16_t>(pages));
    Mem_Store<uint16_t>(h + 4, static_cast<uint16_t>(toolCount));
    Mem_Store<uint16_t>(h + 6, static_cast<uint16_t>(menuCount));
    Mem_Store<uint16_t>(h + 12, book->showTabs);
    // The oldest version a reader must know; Book_Read refuses the file if this is above its own
    // version.
    Mem_Store<uint16_t>(h + 14, static_cast<uint16_t>(BookFile_GetVersion(format, kPartBook, 0)));
    const int32_t active = Book_GetActivePageIndex(book);
    if (pages && active >= 0) Mem_Store<uint16_t>(h + 16, static_cast<uint16_t>(active));
    Mem_Store<uint16_t>(h + 18, static_cast<uint16_t>(book->windowSize.x));
    Mem_Store<uint16_t>(h + 20, static_cast<uint16_t>(book->windowSize.y));
    Mem_Store<uint16_t>(h + 22, static_cast<uint16_t>(v.textEncoding));
    // From header version 5 on, the picture section is counted too: 3 pages, 2 tools and 1 menu
    // give 7, and 6 with an older header.
    const uint32_t sections = static_cast<uint32_t>(pages + toolCount + menuCount) + (headerVersion >= 5 ? 1 : 0);
    Mem_Store<uint32_t>(h + 24, sections);
    TnqErr_Note(&err, Stream_WriteChunk(stream, kBookHeaderBytes, kTagBookHeader, h));

    // 4, 5. The picture table.
    PictTable_Begin();
    if (writePictures && !TnqErr_IsFatal(err)) {
        TnqErr_Note(&err, WriteCompat(stream, kPictureSection, v.textEncoding));
        TnqErr_Note(&err, WriteEmpty(stream, kTagPicturesBegin));
        // The pictures of all pages are written ahead of the pages, so a reader going through the
        // file in order has them before the objects.
        for (int32_t i = 0; i < pages && !TnqErr_IsFatal(err); ++i)
            TnqErr_Note(&err, Book_WritePicturesOfSketch(stream, Book_GetPage(book, i)));
        TnqErr_Note(&err, WriteEmpty(stream, kTagPicturesEnd));
        TnqErr_Note(&err, WriteEmpty(stream, kTagSectionEnd));
    }

    // 6. The pages.
    const bool alone = pages == 1 && toolCount == 0 && menuCount == 0;
    // If the single page is all there is, a reader that cannot read it has nothing to show and is
    // told to refuse. Otherwise it may leave out the page and open the rest as a copy.
    const uint16_t pageMode = alone ? kModeRefuse : kModeCopy;
    const SectionMessages pageSection = {1, static_cast<uint16_t>(pageVersion), static_cast<uint16_t>(BookFile_GetVersion(format, kPartPage, 0)),
                                         {pageMode, pageMode, kModeCopyWithoutName}, {-1, 32, 33}};
    for (int32_t i = 0; i < pages && !TnqErr_IsFatal(err); ++i) {
        TnqErr_Note(&err, WriteCompat(stream, pageSection, v.textEncoding));
        if (!TnqErr_IsFatal(err)) TnqErr_Note(&err, SketchRec_WritePage(stream, Book_GetPage(book, i), 0, nullptr, format));
        if (!TnqErr_IsFatal(err)) TnqErr_Note(&err, WriteEmpty(stream, kTagSectionEnd));
    }
    // 7. The tools, as they were read.
    for (int32_t i = 0; i < toolCount && !TnqErr_IsFatal(err); ++i) {
        const ToolListEntry* tool = ToolList_Get(tools, i);
        // The stored bytes already contain the compatibility record and the end chunk, so nothing
        // is written around them.
        TnqErr_Note(&err, Stream_Write(stream, tool->section, tool->length));
    }
    // 8. The menus.
    const auto* menus = static_cast<const BookMenuResource*>(book->comp[kBookComponentMenus].table);
    for (int32_t i = 0; i < menuCount && !TnqErr_IsFatal(err); ++i) {
        TnqErr_Note(&err, WriteCompat(stream, kMenuSection, v.textEncoding));
        TnqErr_Note(&err, Stream_WriteChunk(stream, menus[i].length, kTagMenuData, menus[i].data));
        TnqErr_Note(&err, WriteEmpty(stream, kTagMenuEnd));
        TnqErr_Note(&err, WriteEmpty(stream, kTagSectionEnd));
    }
    // 9, 10.
    if (!TnqErr_IsFatal(err)) TnqErr_Note(&err, WriteEmpty(stream, kTagBookEnd));
    // When a longer file is overwritten, this cuts off the old data after the new end. It is not
    // done after a fatal error.
    if (!TnqErr_IsFatal(err)) TnqErr_Note(&err, Stream_TruncateAtPosition(stream));
    PictTable_End();
    return err == kBookNoticeLossy ? TnqErr{kBookNoticeLossyWrite} : err;
}

// ---- Reading ------------------------------------------------------------------------------------

namespace {

// Values that are not filled in stay 0, and 0 >= 0 counts as ended, so the section loop stops
// instead of reading on.
bool DataEnded(StreamID stream) {
    uint32_t size = 0, position = 0;
    Stream_GetSize(stream, &size);
    Stream_GetPosition(stream, &position);
    return position >= size;
}

// The picture-table section's chunks after its compatibility record.
TnqErr ReadPictureSection(StreamID stream) {
    uint32_t tag = 0, length = 0, padded = 0;
    TnqErr err = Stream_ReadChunkHeader(stream, &tag, &length, &padded);
    // The section has just been announced by its record, so data that ends here is damage and not
    // a normal end.
    if (err) return err == kStreamErrEnd ? kBookErrDamaged : err;
    if (tag != kTagPicturesBegin) return kBookErrDamaged;
    if ((err = Stream_Skip(stream, padded))) return err;
    TnqErr result = 0;
    for (;;) {
        // Reads until the closing tag, which is consumed as well. Chunks with other tags are
        // skipped, and notices from single pictures are collected without stopping the loop.
        if ((err = Stream_ReadChunkHeader(stream, &tag, &length, &padded))) return err;
        uint32_t start = 0;
        Stream_GetPosition(stream, &start);
        if (tag == kTagPictureEntry) {
            err = PictTable_ReadPicture(stream, length);
            if (TnqErr_IsFatal(err)) return err;
            TnqErr_Note(&result, err);
            // Every chunk is stepped over by its padded length, whatever
            // its reader took.
            if ((err = Stream_Seek(stream, int64_t{start} + padded, 0))) return err;
        } else if ((err = Stream_Skip(stream, padded))) {
            return err;
        }
        if (tag == kTagPicturesEnd) return result;
    }
}

}  // namespace

// Builds a book from a native file. Sections are read one by one; what cannot be read but may be
// left out only adds a notice, while a fatal error discards the whole book. With toolsOnly the
// pages are passed over. The book and the message handed out belong to the caller.
TnqErr Book_Read(StreamID stream, BookRecord** bookOut, Bool* copyOut, void* platformRef, UniChar** messageOut,
                 Bool toolsOnly) {
    *bookOut = nullptr;
    if (copyOut) *copyOut = 0;
    if (messageOut) *messageOut = nullptr;
    BookRecord* book = nullptr;
    TnqErr err = Book_New(&book, platformRef);
    if (err) return err;
    PictTable_Begin();
    UniChar* message = nullptr;
    TnqErr messageCode = 0;
    Bool copy = 0;

    // The way out for every return after PictTable_Begin, so that the picture table is closed and
    // the book is either handed over or disposed of. The message goes out only if its code is also
    // the final result and that is not fatal.
    auto done = [&](TnqErr code) {
        PictTable_End();
        if (code == kBookNoticeLossy) code = kBookNoticeLossyRead;
        if (messageCode != code || TnqErr_IsFatal(code)) {
            Mem_Free(message);
            message = nullptr;
        }
        if (TnqErr_IsFatal(code)) {
            Book_Dispose(book);
            return code;
        }
        // With any notice the book differs from its file, so it is marked modified and reported as
        // a copy.
        if (code) {
            copy = 1;
            book->modified = 1;
        }
        if (copyOut) *copyOut = copy;
        if (messageOut) *messageOut = message;
        else Mem_Free(message);
        *bookOut = book;
        return code;
    };

    // 2. The magic.
    uint8_t magic[4] = {};
    if ((err = Stream_Read(stream, magic, 4))) return done(kBookErrNotDocument);
    if (std::memcmp(magic, "TNQk", 4) == 0 || std::memcmp(magic, "TNQc", 4) == 0) {
        // Documents of the older version are read by the older-format
        // reader, which this version does not have.
        return done(kBookErrNewerVersion);
    }
    if (std::memcmp(magic, "TNQ4", 4) != 0) {
        // Without a known magic, two zero bytes and a small third are taken as a version number: 0
        // 0 0 9 is 9 and too old, while 0 0 1 2 is 256 + 2 = 258 and too new.
        if (magic[0] == 0 && magic[1] == 0 && magic[2] < 64) {
            const uint32_t version = uint32_t{magic[2]} << 8 | magic[3];
            if (version < 10) return done(kBookErrTooOld);
            return done(kBookErrNewerVersion);
        }
        return done(kBookErrNotDocument);
    }
    uint8_t h[kBookHeaderBytes] = {};
    uint32_t tag = 0, length = 0;
    err = Stream_ReadChunkInto(stream, &tag, &length, h, kBookHeaderBytes);
    if (TnqErr_IsFatal(err)) return done(err == kStreamErrEnd ? kBookErrDamaged : err);
    if (tag != kTagBookHeader) return done(kBookErrNewerVersion);
    // Notices about the header chunk are dropped; h was zeroed beforehand, so fields the chunk
    // does not fill read as 0.
    err = 0;

    // 3.
    const uint16_t headerVersion = Mem_Load<uint16_t>(h);
    // The file names the oldest version able to read it. If that is above 5 the read ends here,
    // whereas a newer header that still admits version 5 only adds a notice.
    if (Mem_Load<uint16_t>(h + 14) > kNativeHeaderVersion) return done(kBookErrNewerVersion);
    if (headerVersion > kNativeHeaderVersion) TnqErr_Note(&err, kBookNoticeNewer);
    if (headerVersion < kNativeOldestHeader) TnqErr_Note(&err, kBookNoticeOlderHeader);

    // 4. Sections.
    const uint32_t counted = uint32_t{Mem_Load<uint16_t>(h + 2)} + Mem_Load<uint16_t>(h + 4) +
                             Mem_Load<uint16_t>(h + 6) + Mem_Load<uint16_t>(h + 8);
    const uint32_t stored = Mem_Load<uint32_t>(h + 24);
    // The stored count is used from header version 5 on, and only if it is not 0; otherwise the
    // counts of the parts are added up.
    const uint32_t sections = headerVersion >= 5 && stored ? stored : counted;

    // 5. The book's settings.
    book->showTabs = Mem_Load<uint16_t>(h + 12) ? 1 : 0;
    const uint16_t pageCount = Mem_Load<uint16_t>(h + 2);
    // 0 needs no action later, because AppendPage has already made the first page active.
    const uint16_t activeIndex = Mem_Load<uint16_t>(h + 16);
    if (headerVersion >= 2) {
        // Read as signed values with 50 as the lower limit: 20 by 400 becomes 50 by 400, and a
        // stored 65535 reads as -1 and also becomes 50.
        const auto x = static_cast<int16_t>(Mem_Load<uint16_t>(h + 18));
        const auto y = static_cast<int16_t>(Mem_Load<uint16_t>(h + 20));
        book->windowSize = INT_Point{y < kSmallestWindow ? kSmallestWindow : y, x < kSmallestWindow ? kSmallestWindow : x};
    }

    // The page table at its stored size (capped), so that pages are not
    // added by many small steps.
    if (pageCount > 0) {
        BookComponentEntry& pages = book->comp[kBookComponentPages];
        // The count comes from the file and is capped before it sets the size of the table.
        // numEntries stays 0, since the pages are counted as they are appended.
        const int32_t capacity = pageCount < kBookMaxPages ? pageCount : kBookMaxPages;
        pages.table = Mem_Allocate(sizeof(Sketch*) * static_cast<size_t>(capacity), kMemZeroFill);
        if (!pages.table) return done(kBookErrOutOfMemory);
        pages.maxEntries = capacity;
    }

    // 7. Text encoding.
    ArchiveVersionInfo v{};
    BookFile_InitVersionInfo(&v, kFormatNative);
    v.formatVersion = headerVersion;
    v.textEncoding = Mem_Load<uint16_t>(h + 22);
    // Files that name no encoding are searched for a build stamp that tells it.
    if (v.textEncoding == 0) {
        uint32_t found = 0;
        SketchRec_FindBuildStamp(stream, &found);
        v.textEncoding = found;
    }
    if (headerVersion < 5 && Prefs_App().useLegacyTextEncoding)
        v.textEncoding = static_cast<uint32_t>(Prefs_App().legacyTextEncoding);
    if (!TextEnc_IsAvailable(static_cast<int>(v.textEncoding))) {
        // A missing encoding does not stop the read: the native one stands in, with the notice
        // that characters may be lost.
        TnqErr_Note(&err, kBookNoticeLossy);
        v.textEncoding = kTextEncodingNative;
    }

    // 8. The sections, until the data ends.
    int32_t pagesRead = 0;
    for (uint32_t s = 0; s < sections && !TnqErr_IsFatal(err); ++s) {
        if (DataEnded(stream)) {
            // Fewer sections than announced: those already read are kept.
            TnqErr_Note(&err, kBookNoticeSkipped);
            break;
        }
        uint32_t sectionStart = 0;
        Stream_GetPosition(stream, &sectionStart);
        uint32_t part = 0, mode = 0;
        UniChar* m = nullptr;
        // A fresh copy for each section, because BookFile_ReadCompatRecord stores the section's
        // part and version in it.
        ArchiveVersionInfo section = v;
        const TnqErr code = BookFile_ReadCompatRecord(stream, &part, &mode, &section, &m);
        if (m) {
            // One message is kept, that of the highest code so far; on a tie the later one
            // replaces the earlier, which is freed.
            if (code >= messageCode) {
                Mem_Free(message);
                message = m;
                messageCode = code;
            } else {
                Mem_Free(m);
            }
        }
        TnqErr_Note(&err, code);
        if (mode == kModeCopy) copy = 1;
        // A skipped section was consumed together with its end chunk, so it must not reach the end
        // check below, which would swallow a chunk of the next section.
        if (code != 0 && code != kBookNoticeOlderHeader && code != kBookNoticeLossy) continue;
        TnqErr sectionErr = 0;
        if (part == kPartPage) {
            if (toolsOnly || pagesRead >= kBookMaxPages) {
                if (pagesRead >= kBookMaxPages) TnqErr_Note(&err, kBookNoticeSkipped);
                sectionErr = Book_SkipToSectionEnd(stream);
            } else {
                Sketch* page = nullptr;
                sectionErr = SketchRec_ReadSketch(stream, &page, book, platformRef, 0, &section, nullptr);
                // A page can come back along with a notice and is then still added. Once
                // AppendPage succeeds the book owns it, so a fatal error disposes of it together
                // with the book.
                if (page) {
                    if (TnqErr e = AppendPage(book, page)) {
                        Sketch_Dispose(page);
                        sectionErr = e;
                    } else {
                        ++pagesRead;
                        if (mode == kModeCopyWithoutName || mode == kModeCopy) copy = 1;
                        if (mode == kModeCopyWithoutName) Sketch_SetPageName(page, nullptr);
                    }
                }
            }
        } else if (part == kPartTool) {
            if (section.partVersion >= 4) {
                sectionErr = Book_SkipToSectionEnd(stream);
                if (!sectionErr) {
                    // The section is kept whole, its compatibility record
                    // and its end included, and written back as it is.
                    uint32_t endHeader = 0;
                    Stream_GetPosition(stream, &endHeader);
                    const uint64_t endLength = Stream_PaddedLength(stream, Stream_PeekChunkLength(stream));
                    // From the start of the compatibility record to the end of the last chunk:
                    // with a start of 1000, an end chunk at 1500 and no payload in it, that is 500
                    // bytes plus one chunk header. The sum is made in 64 bits so that it cannot
                    // wrap.
                    const uint64_t bytes = uint64_t{endHeader} + kStreamChunkHeaderBytes + endLength - sectionStart;
                    void* block = nullptr;
                    sectionErr = Stream_Seek(stream, sectionStart, 0);
                    if (!sectionErr) sectionErr = Stream_ReadIntoNewBlock(stream, &block, static_cast<uint32_t>(bytes), 0);
                    // Back to the end chunk, so that the common check below finds it as in other
                    // sections.
                    if (!sectionErr) sectionErr = Stream_Seek(stream, endHeader, 0);
                    if (!sectionErr) sectionErr = Book_GrowComponent(book, kBookComponentTools);
                    if (!sectionErr) sectionErr = ToolList_AddStoredSection(Book_GetToolList(book), static_cast<uint8_t*>(block), static_cast<uint32_t>(bytes));
                    // Only after success does the tool list hold the block; after an error it is
                    // still owned here.
                    if (sectionErr) Mem_Free(block);
                }
            } else {
                sectionErr = Book_SkipToSectionEnd(stream);
                TnqErr_Note(&err, kBookNoticeSkipped);
            }
        } else if (part == kPartMenus) {
            void* data = nullptr;
            sectionErr = Stream_ReadChunk(stream, &tag, &length, &data);
            if (!sectionErr && tag != kTagMenuData) sectionErr = kBookErrDamaged;
            // Book_AddMenuData makes its own copy, so data can be reused for the closing chunk
            // that follows.
            if (!sectionErr) sectionErr = Book_AddMenuData(book, data, length);
            if (!sectionErr) sectionErr = Stream_ReadChunk(stream, &tag, &length, &data);
            if (!sectionErr && tag != kTagMenuEnd) sectionErr = kBookErrDamaged;
        } else if (part == kPartPictures) {
            sectionErr = ReadPictureSection(stream);
        }
        // If something was already skipped or unknown, an early end of the data is forgiven and
        // what was read is kept; otherwise it stands as an error.
        if (sectionErr == kStreamErrEnd) sectionErr = (err == kBookNoticeUnknownObjects || err == kBookNoticeSkipped) ? 0 : kStreamErrEnd;
        TnqErr_Note(&err, sectionErr);
        if (TnqErr_IsFatal(err)) break;
        // g. The section's end.
        uint32_t endTag = 0, endLength = 0;
        void* endData = nullptr;
        // Each handled section must end with its own end chunk; another tag here means that the
        // section was not read to its proper end, and the file counts as damaged.
        const TnqErr e = Stream_ReadChunk(stream, &endTag, &endLength, &endData);
        if (e == kStreamErrEnd) {
            if (err != kBookNoticeUnknownObjects && err != kBookNoticeSkipped) TnqErr_Note(&err, kBookErrDamaged);
            break;
        }
        if (e) TnqErr_Note(&err, e);
        else if (endTag != kTagSectionEnd) TnqErr_Note(&err, kBookErrDamaged);
    }

    // 9. The active page.
    if (!toolsOnly && activeIndex < Book_GetPageCount(book) && activeIndex != 0 && activeIndex < pageCount)
        book->activePage = Book_GetPage(book, activeIndex);
    // 11, 12.
    const int32_t toolCount = ToolList_Count(Book_GetToolList(book));
    // A document needs at least one page. Without any, the code tells a file that holds only tools
    // from one in which nothing was readable.
    if (!toolsOnly && !TnqErr_IsFatal(err) && Book_GetPageCount(book) == 0)
        err = toolCount ? kBookErrNoSketches : kBookErrNewerVersion;
    // With toolsOnly, missing tools are an error only if the read also gave a notice; a plain
    // document without tools is accepted.
    if (toolsOnly && !TnqErr_IsFatal(err) && toolCount == 0 && err) err = kBookErrNewerVersion;
    if (err == 0) book->modified = 0;
    return done(err);
}
