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

// ---- Events -------------------------------------------------------------------

// Drains pending events for 1/60 s and answers whether an abort event came
// (mask bit 1 any key, bit 2 a mouse press, bit 4 Escape).  Until the event
// loop reports them, no abort comes; tests script the answer with a
// procedure of their own (null restores the default).
Bool OS_UserAborted(uint32_t mask);
using OSAbortSource = Bool (*)(uint32_t mask, void* refcon);
void OS_SetUserAbortedSource(OSAbortSource source, void* refcon);

// The modifier state of the current event.  Until the event loop reports
// it, the Shift key reads as up.
Bool OS_ShiftKeyDown();

// ---- Sound ----------------------------------------------------------------------

// Plays the short feedback click.  There is no click sound yet: silent.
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

// Feature flag n (0..2): character n of string list 26 entry 6 is 'Y'.
Bool OS_GetResourceFlag(uint32_t n);

// Asks the application to quit.
void OS_RequestQuit(Bool flag1, Bool flag2);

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
