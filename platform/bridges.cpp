/*
 * Carries the engine's requests to the shell: a call looks up its book or draw record, tests that
 * the hook it needs is set and calls it, so a missing hook turns the request into nothing.
 * OS_InstallBridgeProcs opens a second route, by which the engine reaches two of the functions
 * through its procedure table. Progress and storage stay with the caller:
 * OS_NextCoveringWindowRect keeps its place in the caller's iterator, and a UserStringList owns
 * two arrays from UserStringList_Init until UserStringList_Free.
 */
#include "platform/bridges.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/mem.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/interact/status.h"
#include "platform/canvas.h"
#include "platform/hooks.h"
#include "platform/mfsos.h"
#include "platform/os.h"

namespace {

constexpr uint32_t kPrefGroupStatus = 6;
constexpr uint32_t kPrefGroupColors = 7;

// The covering-window iterator: the rectangles taken at the first call and
// the next one to deliver.
struct CoveringWindows {
    INT_Rect rects[kCoveringWindowRectMax];
    int32_t count;
    int32_t next;
};

CanvasDrawContext* RecordOf(Sketch* sketch) {
    return sketch ? static_cast<CanvasDrawContext*>(sketch->SketchOS_ptr) : nullptr;
}

// The engine's procedure for a changed extent names the sketch; only the
// page a window shows has a scroll view to update.
void UpdateScrollViewProc(Sketch* sketch) {
    BookRecord* book = sketch ? sketch->sketchbook : nullptr;
    if (!book || Book_GetActivePage(book) != sketch) return;
    if (auto update = OS_ShellHooks().updateScrollView) update(book);
}

struct BookVisit {
    OSBookVisitProc visit;
    void* refcon;
};

// Adapts the engine's visitor to the hook's signature: the active page is looked up at the visit
// itself, and the visitor's Bool becomes the bool that tells the hook whether to go on.
bool VisitBook(BookRecord* book, void* refcon) {
    auto* v = static_cast<BookVisit*>(refcon);
    return v->visit(book, Book_GetActivePage(book), v->refcon) != 0;
}

}  // namespace

// ---- Text editing and measuring --------------------------------------------------

void OS_BeginTextEditSession(void** session, Bool notifyPalette) {
    if (session) *session = nullptr;
    BookRecord* book = Sketch_GetCurrentBook();
    const OSShellHooks& hooks = OS_ShellHooks();
    if (book && hooks.setSketchTextInput) hooks.setSketchTextInput(book, true);
    if (book && hooks.prepareBookCaret) hooks.prepareBookCaret(book);
    if (notifyPalette && hooks.textEditSessionChanged) hooks.textEditSessionChanged(true);
}

void OS_EndTextEditSession(void*, Bool notifyPalette) {
    MfsCursorView::turnOff();
    BookRecord* book = Sketch_GetCurrentBook();
    const OSShellHooks& hooks = OS_ShellHooks();
    if (book && hooks.setSketchTextInput) hooks.setSketchTextInput(book, false);
    if (notifyPalette && hooks.textEditSessionChanged) hooks.textEditSessionChanged(false);
}

void OS_ScrollTextCaretIntoView(void*) {}

TnqErr OS_TextEditEndedHook() { return 0; }

// ---- The construction script window -------------------------------------------------

Bool OS_ScriptView_IsVisible() {
    auto visible = OS_ShellHooks().scriptViewIsVisible;
    return visible && visible() ? 1 : 0;
}

void OS_ScriptView_ActivateNewScript(int32_t statementCount, const UniChar* initialComment) {
    if (auto activate = OS_ShellHooks().scriptViewActivate) activate(statementCount, initialComment);
}

UniChar* OS_ScriptView_CopyCommentText() {
    auto comment = OS_ShellHooks().scriptViewComment;
    if (!comment) return nullptr;
    const std::u16string text = comment();
    // An empty comment gives the same null as a missing hook, so the caller has one case to test
    // and nothing to free.
    if (text.empty()) return nullptr;
    // One unit more than the text for the terminator: a comment of 5 units takes 6.
    auto* copy = static_cast<UniChar*>(std::malloc((text.size() + 1) * sizeof(UniChar)));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), text.size() * sizeof(UniChar));
    copy[text.size()] = 0;
    return copy;
}

void OS_ScriptView_SetTitle(const UniChar* title) {
    if (auto set = OS_ShellHooks().scriptViewSetTitle) set(title);
}

void OS_ScriptView_StatementsChanged(int32_t statementCount, int32_t rowToShow) {
    if (auto changed = OS_ShellHooks().scriptViewStatementsChanged) changed(statementCount, rowToShow);
}

void OS_ScriptView_StatusChanged() {
    if (auto changed = OS_ShellHooks().scriptViewStatusChanged) changed();
}

void OS_ScriptView_Show(Bool show) {
    if (auto shown = OS_ShellHooks().scriptViewShow) shown(show != 0);
}

// ---- Sketch view, windows and books ----------------------------------------------------

void OS_UpdateScrollView() {
    BookRecord* book = Sketch_GetCurrentBook();
    if (!book) return;
    if (auto update = OS_ShellHooks().updateScrollView) update(book);
}

void OS_ForEachOpenBook(OSBookVisitProc visit, void* refcon) {
    auto each = OS_ShellHooks().forEachOpenBook;
    if (!visit || !each) return;
    // v lives in this stack frame, so the hook has to finish its visits before it returns and must
    // not keep the pointer.
    BookVisit v{visit, refcon};
    each(&VisitBook, &v);
}

Bool OS_NextCoveringWindowRect(Sketch* sketch, void** iterator, INT_Rect* out) {
    if (!iterator) return 0;
    auto* windows = static_cast<CoveringWindows*>(*iterator);
    if (!windows) {
        // The zero fill matters: without a book or a hook, count and next both stay 0, and the
        // test further down ends the iteration within this same first call.
        windows = static_cast<CoveringWindows*>(Mem_Allocate(sizeof(CoveringWindows), kMemZeroFill));
        if (!windows) return 0;
        *iterator = windows;
        BookRecord* book = sketch ? sketch->sketchbook : nullptr;
        if (auto covering = OS_ShellHooks().coveringWindowRects; book && covering) {
            const int32_t n = covering(book, windows->rects, kCoveringWindowRectMax);
            // The hook's answer is held to what rects can take: -1 becomes 0 and 12 becomes 10.
            windows->count = n < 0 ? 0 : (n > kCoveringWindowRectMax ? kCoveringWindowRectMax : n);
        }
    }
    // With two rectangles, calls one and two deliver and call three frees the block and answers 0;
    // a fourth call would start over with a fresh list. A caller that stops earlier still holds
    // the block in *iterator.
    if (windows->next >= windows->count) {
        Mem_Free(windows);
        *iterator = nullptr;
        return 0;
    }
    if (out) *out = windows->rects[windows->next];
    ++windows->next;
    return 1;
}

void OS_DisposeSketchOSData(Sketch* sketch) {
    // RecordOf answers null for the sketch from here on, which makes OS_PrefGroupChanged leave it
    // alone.
    if (sketch) sketch->SketchOS_ptr = nullptr;
}

void OS_PrefGroupChanged(uint32_t group) {
    Sketch* sketch = Sketch_GetCurrent();
    CanvasDrawContext* record = RecordOf(sketch);
    // A record is found only through a sketch, so past this test sketch is not null either.
    if (!record) return;
    if (group == kPrefGroupColors) OS_UpdateHighlightColors(record);
    if (group != kPrefGroupStatus && group != kPrefGroupColors) return;
    OS_InvalidateCanvasRect(record, &sketch->d.sketchRect);
    OS_UpdateStatusMessageColor(sketch->sketchbook);
    Status_NotifyWindow();
}

void OS_BeginObjectDrawing(void*, GObjRef, const INT_Rect*) {}

void OS_EndObjectDrawing(void*, GObjRef) {}

void OS_DocumentReadHook() {}

// Writes two entries of the table that OS_InstallCanvasProcs also fills; the two functions set
// different entries and can run in either order.
void OS_InstallBridgeProcs() {
    SketchPlatformProcs& procs = Sketch_PlatformProcs();
    procs.updateScrollView = &UpdateScrollViewProc;
    procs.releaseSketchData = &OS_DisposeSketchOSData;
}

// ---- The book window of a book -----------------------------------------------------------

void OS_BookWindow_PageNamesChanged(BookRecord* book) { OS_BookWindow_PagesChanged(book); }

void OS_BookWindow_PagesChanged(BookRecord* book) {
    if (!book) return;
    if (auto changed = OS_ShellHooks().bookPagesChanged) changed(book);
}

void OS_BookWindow_Forget(BookRecord* book) {
    if (book) book->BookOS_Ptr = nullptr;
}

void OS_GetBookDisplayName(BookRecord* book, UniChar* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return;
    // Emptied first, so that without a book or a hook the caller still reads a terminated, empty
    // name.
    buffer[0] = 0;
    if (auto name = OS_ShellHooks().bookDisplayName; book && name) name(book, buffer, capacity);
    // Closes the string even when the hook filled the whole buffer; with a capacity of 1 just the
    // terminator remains.
    buffer[capacity - 1] = 0;
}

// ---- List data of list dialogs -------------------------------------------------------------

Bool UserStringList_Init(UserStringList* list, int32_t count) {
    // The reset below overwrites the pointers without freeing them, so a list that holds arrays
    // has to go through UserStringList_Free before it is initialised again.
    if (!list) return 0;
    *list = UserStringList{};
    if (count < 0 || count > kUserStringListMaxCount) return 0;
    const size_t n = static_cast<size_t>(count);
    // The extra byte keeps the request above zero for a count of 0, so a null answer can be taken
    // as lack of memory. The zero fill is what makes the names empty strings.
    auto* references = static_cast<uintptr_t*>(Mem_Allocate(n * sizeof(uintptr_t) + 1, kMemZeroFill));
    auto* names = static_cast<UniChar(*)[kUserStringListNameUnits]>(
        Mem_Allocate(n * sizeof(UniChar[kUserStringListNameUnits]) + 1, kMemZeroFill));
    // Either array may have failed alone, so both are handed back; the list gets its pointers only
    // after this test and is never left half filled.
    if (!references || !names) {
        Mem_Free(references);
        Mem_Free(names);
        return 0;
    }
    // References start at 1 because selectionProc uses 0 for no selection: entry 0 gets 1, entry 4
    // gets 5.
    for (size_t i = 0; i < n; ++i) references[i] = i + 1;
    list->count = count;
    list->reserved = 1;
    list->references = references;
    list->names = names;
    return 1;
}

void UserStringList_Free(UserStringList* list) {
    if (!list) return;
    Mem_Free(list->references);
    Mem_Free(list->names);
    list->references = nullptr;
    list->names = nullptr;
    list->count = 0;
}
