// The engine's operating-system interface: alerts, the tick clock, the
// processor count and the document-name check.
//
// Plain C++ so that the engine can include it; the implementation sits in
// platform/ and reaches the shell through the hook table (platform/hooks.h).
// While a test's scripted responder is installed (platform/responder.h),
// every modal request is answered from its queue instead.
#pragma once

#include "engine/core/types.h"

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

// The system beep, the error feedback of the text editor (platform/os_beep.cpp).
// It sounds through the procedure the shell installs (none: silent); every
// beep is counted, so that tests can see it.
void OS_Beep();
using OSBeepProc = void (*)(void* refcon);
void OS_SetBeepProc(OSBeepProc proc, void* refcon);
uint64_t OS_BeepCount();

// ---- Machine and documents ----------------------------------------------------

// Number of processors, at least 1.
int OS_ProcessorCount();

// Whether no open document bears the name (an engine string).
Bool OS_IsDocumentNameUnused(const UniChar* name);

// ---- Sketch windows -----------------------------------------------------------

// Brings the sketch's visible rectangle (sketch->d.sketchRect) up to date
// with its window; false when the sketch has no window.  The book window
// keeps the rectangle current as it scrolls and resizes, so this answers
// true.
Bool OS_UpdateSketchRect(Sketch* sketch);
