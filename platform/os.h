// The engine's operating-system interface: alerts, the tick clock, the
// processor count and the document-name check.
//
// Plain C++ so that the engine can include it; the implementation sits in
// platform/ and reaches the shell through the hook table (platform/hooks.h).
// While a test's scripted responder is installed (platform/responder.h),
// every modal request is answered from its queue instead.
#pragma once

#include "engine/base/types.h"

struct BookRecord;

// ---- Alerts -------------------------------------------------------------------

// Button sets of the general message alert (titles from string list 16).
enum : int {
    kButtonsOK = 1,        // "OK"
    kButtonsCancel = 2,    // "Cancel"
    kButtonsOKCancel = 3,  // "OK", "Cancel"
    kButtonsYesNo = 12,    // "Yes", "No"
};

// The button titles of a set (string list 16), the bit of value 16 of the
// code ignored: 1 "OK"; 2 "Cancel"; 3 "OK", "Cancel"; 12 "Yes", "No"; any
// other "OK".  The secondary title is empty when the set has one button.
// Answers whether the set has a secondary button.
Bool OS_GeneralMessageButtons(int buttonSet, UniChar primary[64], UniChar secondary[64]);

// The general message alert for an error report.  helpState 0 shows no Help
// button, otherwise it is an entry of string list 23; flags non-zero gives
// button set 1, zero button set 2.  True when the primary button ended it.
Bool OS_ErrorMessageDialog(const UniChar* title, const UniChar* message, TnqErr code,
                           uint32_t helpState, Bool idleProcessing, uint8_t flags);

// The general message alert with help state 0 and one of the button sets.
Bool OS_MessageDialog(const UniChar* message, const UniChar* title, int buttonSet, TnqErr code,
                      Bool idleProcessing);

// A yes/no question whose title is an entry of a string list; answers 1 for
// "Yes" and 0 for "No".
int OS_MessageDialogFromList(uint32_t listId, uint16_t titleIndex, const UniChar* message, int kind,
                             int flags);

// The directory choice record the engine fills: four texts, the folder
// URL (zero-terminated UTF-8: the initial folder on entry, the chosen one
// on return) and the check box (1 checked).
struct OSDirectoryChoice {
    const UniChar* title;
    const UniChar* message;
    const UniChar* checkboxTitle;
    const UniChar* okTitle;
    char url[2048];
    uint8_t checkboxState;
};

// Runs the folder chooser.  When the user chose a folder whose URL is
// shorter than 2048 bytes, stores it and the check box and answers true;
// otherwise the record stays as it was and the answer is false.
Bool OS_ChooseDirectoryDialog(OSDirectoryChoice* choice);

// ---- Ticks --------------------------------------------------------------------
//
// 60 ticks a second on a monotonic clock, counted from the clock's first use.

uint64_t OS_TickCount();

// *deadline = now + n; n = 0 gives the deadline 0, which has always passed.
void OS_SetTickDeadline(uint64_t* deadline, uint64_t n);

Bool OS_TickDeadlinePassed(uint64_t deadline);

// Tests replace the clock with a procedure of their own (null restores it).
using OSTickSource = uint64_t (*)(void* refcon);
void OS_SetTickSource(OSTickSource source, void* refcon);

// ---- Events, keys and cursors (os_input.cpp) ------------------------------------
//
// The engine polls the event queue during long work: for a user abort, for
// held arrow keys, and to wait for a key.  While it polls, events are
// processed in a nested loop through a filter that takes the presses it
// looks for (they are consumed and not delivered); the shell's idle timer
// does not tick while a poll runs (OS_IsPollingEvents).

// Installs the application-wide filter that tracks the arrow keys' state
// (our own windows only) and shows a cursor hidden by arrow-key repeats
// again when the mouse moves.  Once, after the application object exists.
void OS_StartInputTracking();

// Takes events for 1/60 s at a time until none comes: true when one aborts
// (mask bit 1 any key, bit 2 a mouse press, bit 4 Escape alone).  Every
// event taken is consumed.  Tests script the answer with a procedure of
// their own (null restores the poll).
Bool OS_UserAborted(uint32_t mask);
using OSAbortSource = Bool (*)(uint32_t mask, void* refcon);
void OS_SetUserAbortedSource(OSAbortSource source, void* refcon);

// Whether the engine is polling the event queue now (a nested loop of
// OS_UserAborted, OS_PollArrowKeys or OS_WaitTicks runs).
Bool OS_IsPollingEvents();

// The modifier state of the current event (Command is Ctrl).
Bool OS_ShiftKeyDown();
Bool OS_CommandKeyDown();

// While an arrow key is held: true and the step (y vertical, x horizontal,
// -1, 0 or +1 each), the cursor hidden until the mouse moves.  When none is
// held: the pending key events are dropped, the cursor comes back, false.
Bool OS_PollArrowKeys(INT_Point* stepOut);

// Waits up to n/60 s for a key press, leaving the key queued.
void OS_WaitTicks(uint64_t n);

// The arrow-key tracker's state (tests feed it through real key events).
Bool OS_ArrowKeyIsDown(int macKeyCode);

// The cursor of an engine cursor id (0..36) as a const QCursor*; null for
// an id outside the table or an image cursor whose image is missing (that
// slot is tried again next time).  Image cursors are made once.
const void* OS_CursorFor(int32_t cursorId);
// The resource name of an id's image cursor ("" for a system cursor or an
// id outside the table) and its hot spot.
const char* OS_CursorImageName(int32_t cursorId, int* hotX, int* hotY);

// ---- Sound ----------------------------------------------------------------------

// Plays the short feedback click.  Until sound output is in: silent.
void OS_Sound_PlayClick();

// The system beep, the error feedback of commands and the text editor
// (platform/os_beep.cpp).  It sounds through the shell's beep hook (without
// a shell: silent); every beep is counted, so that tests can see it.
void OS_Beep();
uint64_t OS_BeepCount();

// ---- Machine and documents ----------------------------------------------------

// Number of processors, at least 1.
int OS_ProcessorCount();

// Whether no open document bears the name (an engine string).
Bool OS_IsDocumentNameUnused(const UniChar* name);

// True when string list 26 entry 4 equals the build tag exactly.
Bool OS_CheckStringResourceVersion();

// ---- The foundation's platform procedures ------------------------------------
//
// engine/base reaches nothing above it: the alerts of error reports, the
// document-name check, the tick deadlines of jobs, the processor count of
// the worker pool and the rebuild of the colour menus reach it through
// procedures registered here.  Once at engine start, before anything can
// report an error; test programs that use the platform call it in main.
void OS_RegisterBaseProcs();

// ---- Dialogs ------------------------------------------------------------------

struct DialogDataRecord;

// Called by a dialog after each edit of its data; true when the dialog
// must copy the records to its controls again.
using OSDialogChangeProc = Bool (*)(DialogDataRecord* data);

// Runs the application's controller of the dialog kind modally over the
// data (edited in place); true for OK.  While a scripted responder is
// installed it answers instead.
Bool OS_RunDialogController(uint32_t kind, DialogDataRecord* data, OSDialogChangeProc change, uint32_t helpContext,
                            Bool backClick);

// ---- Sketch windows -----------------------------------------------------------

// Brings the sketch's visible rectangle (sketch->d.sketchRect) up to date
// with its window; false when the sketch has no window.  The book window
// keeps the rectangle current as it scrolls and resizes, so this answers
// true.
Bool OS_UpdateSketchRect(Sketch* sketch);

// ---- Commands, menus and the shell's windows (os_shell.cpp) --------------------
//
// What the command layer asks of the menus and the palettes; each goes to
// the shell through its hook (platform/hooks.h).

// Rewrites a command's menu item: with titleChanged the title (string list
// 1 entry titleId by the title format), check mark and enabled state; else
// only the enabled state.
void OS_Menu_UpdateCommandItem(uint64_t item, uint32_t titleId, uint32_t format, uint32_t previousFormat,
                               Bool enabled, Bool titleChanged);

// Refreshes every colour menu: checks the colour's item (none for null)
// and enables or disables the colour items.
void OS_Menu_UpdateColorMenus(Bool enable, const RGBColorStruct* color);

// ---- Resource configuration, the quit request and idle hooks (os_resource.cpp) ----

// Reads string list 26 entry 5 as two numbers of seconds and, when the
// first is at least 1, starts the periodic job (first run after the first
// number of seconds, then every second number); false when the entry does
// not read as two integers (engine start-up fails then).
Bool OS_InitResourceConfig();
void OS_ShutdownResourceConfig();
// The two numbers of an entry 5 text; false for non-ASCII text or fewer
// than two integers.
Bool OS_ParseResourceTimes(const char* text, int* first, int* second);
Bool OS_ResourcePeriodicJobIsListed();
// The periodic hook's body: nothing on this platform.
void OS_ResourcePeriodicHook();
// Feature flag n (0..2): character n of string list 26 entry 6, upper-cased,
// is 'Y'; a shorter text leaves the flag false.
Bool OS_GetResourceFlag(uint32_t n);
// The gate the periodic hook asks before its body: false (always, here).
Bool OS_IdleHookMayRun(int32_t kind);

// The quit request: requested, with the save-preferences and cancellable
// flags.  The first request also asks the shell to start quitting.
void OS_RequestQuit(Bool savePreferences, Bool cancellable);
// Whether a quit is requested; when it is, hands out the two flags.
Bool OS_GetQuitRequest(Bool* savePreferencesOut, Bool* cancellableOut);
void OS_CancelQuitRequest();
// Clears all three flags (engine start).
void OS_ResetQuitRequest();

// Engine hooks that have nothing to do here.
int32_t OS_GetPlatformID();  // 2
uint32_t OS_BeginProgress(uint32_t kind, uint32_t total);  // the token 0
void OS_EndProgress(uint32_t token);
Bool OS_ProgressContinue(uint32_t kind, uint32_t token);  // always true
void OS_JobTimersChanged(int32_t value);
Bool OS_ActiveBookExistsOnDisk();  // false
Bool OS_AskForCloudURLPass(int32_t protocol, UniChar* buffer, int32_t a, int32_t b);  // false
Bool OS_StillDown_DEPRECATED();  // false
void OS_GetMouse_DEPRECATED(INT_Point* point);  // leaves the point

// The operating-system description of the help links' version key: this
// platform supplies none and leaves the buffer as it is.
void OS_GetVersionString(UniChar* buffer);


// The tool palette: whether it is shown; shows it or (close) closes it.
Bool OS_ToolboxIsVisible();
void OS_ShowOrHideToolbox(Bool close);

// The text style palette: whether it is shown; shows or closes it and
// answers whether it was shown.
Bool OS_TextStylePaletteIsVisible();
Bool OS_ShowTextStylePalette(Bool show);

// Whether the book's document has a file on disk.
Bool OS_BookHasFile(const BookRecord* book);

// Whether the motion controller window is shown.
Bool OS_MotionControllerIsVisible();

// The modal colour panel starting at *color: true and the colour when the
// user confirmed.  Each change while it is open is passed to live (when
// given) with refcon.  A scripted responder answers it in tests.
using OSColorLiveProc = void (*)(const RGBColorStruct* color, void* refcon);
Bool OS_PickColorModal(RGBColorStruct* color, OSColorLiveProc live, void* refcon);

// ---- Cursors, menus, the window and the palette ------------------------------------
//
// Reached through the shell hooks (platform/hooks.h); without a shell they
// do nothing.

// Sets the mouse cursor; ids outside 0..36 change nothing.
void OS_SetCursor(int32_t cursorId);
// The sketch or object context menu at a point of the front sketch view.
void OS_ShowContextMenu(INT_Point point, Bool sketchMenu, Bool objectMenu);
// Scrolls the front book window's canvas so that the point is its origin.
void OS_ScrollCanvasTo(INT_Point origin);

// The tool palette: re-read every button; whether its window is visible;
// close (flag non-zero) or show it; apply the large-tools preference.
void OS_RefreshToolbox();
void OS_SetToolboxLargeSize();

// The book window of the sketch's book updates its status line (it then
// asks OS_GetStatusMessage) or the status line's colour.
void OS_UpdateStatusMessage(BookRecord* book);
void OS_UpdateStatusMessageColor(BookRecord* book);

// ---- Book windows -------------------------------------------------------------
//
// Before a book switches its page: erases the traces of the active page and
// answers 0 (a non-zero answer would stop the switch).
TnqErr OS_BookWillSwitchPage(BookRecord* book, int32_t newIndex);
// After the switch: the book's window is told through the shell hook.
void OS_BookDidSwitchPage(BookRecord* book, int32_t oldIndex, int32_t newIndex);
