// The window, text-editing and script view bridges: the engine's requests
// to the windows of the shell, which it drives without knowing them.
//
// Each call finds its target afresh, through the book (the current book,
// the sketch's book, or one the caller names) or through a shared window,
// and goes to the shell through its hook (platform/hooks.h).  Without a
// shell, or without a window to act on, a call does nothing and a question
// answers false, zero or null.
//
//   engine ──OS_...──> hook ──> the book's window controller ──> its canvas
//                                                             └─> its sketch view
//
// The book-window functions at the bottom are what the engine's book code
// tells the window of a book when its pages switch or change.
//
// Main thread only.
#pragma once

#include "engine/base/types.h"

struct BookRecord;

// ---- Text editing and measuring --------------------------------------------------
//
// (OS_MfsBeginMeasuring and OS_MfsEndMeasuring are in platform/mfsos.h, the
// text style palette's OS_ShowTextStylePalette and
// OS_TextStylePaletteIsVisible in platform/os.h.)

// Clears the session token; the current book's sketch view enters
// text-input mode and its window prepares the book-wide caret view; with
// notifyPalette the text style palette hears that a session starts.
void OS_BeginTextEditSession(void** session, Bool notifyPalette);
// Turns the global caret off; the sketch view leaves text-input mode; with
// notifyPalette the palette hears that the session ends.
void OS_EndTextEditSession(void* session, Bool notifyPalette);
// Nothing on this platform (the engine scrolls its caret into view itself).
void OS_ScrollTextCaretIntoView(void* session);
// Called when in-place editing has ended; 0, nothing to do here.
TnqErr OS_TextEditEndedHook();

// ---- The construction script window -------------------------------------------------
//
// The window itself comes with the script view; until then it is never
// shown and keeps no comment.

Bool OS_ScriptView_IsVisible();
void OS_ScriptView_ActivateNewScript(int32_t statementCount, const UniChar* initialComment);
// The window's comment as a new terminated string allocated with malloc
// (the caller frees it with free()); null when there is none or no memory.
UniChar* OS_ScriptView_CopyCommentText();
void OS_ScriptView_SetTitle(const UniChar* title);
// rowToShow counts rows from 1; 0 scrolls to no row.
void OS_ScriptView_StatementsChanged(int32_t statementCount, int32_t rowToShow);
void OS_ScriptView_StatusChanged();
// Shows the window (growing it out of the tool palette's custom-tools
// icon where the palette can say where that is) or closes it.
void OS_ScriptView_Show(Bool show);

// ---- Sketch view, windows and books ----------------------------------------------------
//
// (OS_ScrollCanvasTo and OS_UpdateSketchRect are in platform/os.h.)

// The current book's canvas sizes its document to the page after the
// sketch's extent changed.
void OS_UpdateScrollView();

// Calls visit (book, its active page, refcon) for every open document that
// has a book, in the document controller's order, until it answers false.
using OSBookVisitProc = Bool (*)(BookRecord* book, Sketch* activePage, void* refcon);
void OS_ForEachOpenBook(OSBookVisitProc visit, void* refcon);

// The rectangles, in sketch coordinates, where windows above the sketch's
// book window cover its sketch view, one a call: *iterator is null before
// the first call, which takes up to kCoveringWindowRectMax of them; true
// while a rectangle is delivered into *out, false (the iterator freed and
// cleared) when none is left or memory is short.  This platform knows
// only the application's own windows, not those of other programs.
inline constexpr int32_t kCoveringWindowRectMax = 10;
Bool OS_NextCoveringWindowRect(Sketch* sketch, void** iterator, INT_Rect* out);

// The sketch is being disposed: its SketchOS_ptr is cleared (the draw
// record belongs to the sketch view).
void OS_DisposeSketchOSData(Sketch* sketch);

// A preference group changed.  With a current sketch that has a draw
// record: group 7 (colours) recomputes the highlight colours first; groups
// 6 and 7 then redraw the whole visible area and refresh the status line.
// Other groups change nothing.
void OS_PrefGroupChanged(uint32_t group);

// Around each object drawn in drawing mode 2; nothing on this platform.
void OS_BeginObjectDrawing(void* state, GObjRef obj, const INT_Rect* rect);
void OS_EndObjectDrawing(void* state, GObjRef obj);
// After a document was read without a fatal error; nothing on this platform.
void OS_DocumentReadHook();

// Fills the engine's platform procedures this module answers: the scroll
// view update after the extent changed, and the release of SketchOS_ptr.
void OS_InstallBridgeProcs();

// ---- The book window of a book -----------------------------------------------------------

// (The page-switch functions OS_BookWillSwitchPage and OS_BookDidSwitchPage
// are in platform/os.h.)

// The page names, or the pages themselves, changed: the window lays its
// page tabs out again.
void OS_BookWindow_PageNamesChanged(BookRecord* book);
void OS_BookWindow_PagesChanged(BookRecord* book);
// The engine disposes the book: it forgets its window controller
// (BookOS_Ptr cleared).
void OS_BookWindow_Forget(BookRecord* book);
// The display name of the book's document, at most capacity - 1 units,
// terminated (empty without a window or a document).
void OS_GetBookDisplayName(BookRecord* book, UniChar* buffer, uint32_t capacity);

// ---- List data of list dialogs -------------------------------------------------------------

inline constexpr int32_t kUserStringListNameUnits = 256;
// Most entries a list takes.
inline constexpr int32_t kUserStringListMaxCount = 65536;

struct UserStringList {
    int32_t count;
    int32_t reserved;       // 1 after initialisation; not read
    uintptr_t* references;  // count references, 1 + index by default
    UniChar (*names)[kUserStringListNameUnits];
    uint8_t flags[4];       // not read by the editor
    void* refcon;           // handed to both procedures
    // The selected entry's reference (0: none is selected).
    void (*selectionProc)(uintptr_t reference, void* refcon);
    // Answers true to accept the typed name; false refuses it after
    // writing the name to show instead into the buffer.
    Bool (*nameCheckProc)(uintptr_t reference, UniChar* name, void* refcon);
};

// count references (i + 1 for entry i) and count empty names of 256 units,
// allocated with Mem_Allocate; the count, 1 after it, the flags, the
// reference constant and both procedures cleared.  False, with nothing
// allocated and the list emptied, for a count outside
// 0..kUserStringListMaxCount or when memory is short.
Bool UserStringList_Init(UserStringList* list, int32_t count);
// Frees both arrays, clears both pointers and sets the count to 0.
void UserStringList_Free(UserStringList* list);
