// Error codes: folding, fatality, and what the user is told.
//
// Engine procedures answer a TnqErr and fold the codes of their steps with
// TnqErr_Note, the larger code winning.  A code turns into a text or a modal
// alert through the constant message table (err_table.cpp), whose titles and
// messages are entries of string list 8.
//
// The alert itself is the platform's: it registers its two dialog
// procedures once at start (TnqErr_SetAlertProcs), so that this module
// needs nothing above it.  Until then a report or a question shows nothing
// and answers as its secondary button would.
#pragma once

#include "engine/base/types.h"

inline Bool TnqErr_IsFatal(TnqErr code) { return code > 19; }

// Keeps the larger of *storedPtr and code; answers whether the stored code
// is now fatal.
Bool TnqErr_Note(TnqErr* storedPtr, TnqErr code);

// ---- The message table -----------------------------------------------------------

// One row of the message table.  Indices are 0-based entries of string
// list 8; the help state is 0 or an entry of string list 23.
struct TnqErrMessageRow {
    uint32_t code;
    uint16_t titleIndex;
    uint16_t messageIndex;
    uint32_t helpState;
    uint8_t flags;  // 1: notice, shown with "OK"; 0: error, shown with "Cancel"
};

inline constexpr int kTnqErrMessageRowCount = 121;
extern const TnqErrMessageRow TnqErr_MessageTable[kTnqErrMessageRowCount];

// The first row whose code matches, or null.
const TnqErrMessageRow* TnqErr_FindRow(TnqErr code);

// Copies the message of code into a 256-unit buffer; false (buffer
// untouched) when the code has no row.
Bool TnqErr_GetMessage(TnqErr code, UniChar buffer[256]);

// ---- Alerts -------------------------------------------------------------------------

// The general message alert of an error report: helpState 0 shows no Help
// button, otherwise it is an entry of string list 23; flags non-zero asks
// for the one-button notice set, zero for the error set.  Answers whether
// the primary button ended it.
using TnqErrReportProc = Bool (*)(const UniChar* title, const UniChar* message, TnqErr code,
                                  uint32_t helpState, Bool idleProcessing, uint8_t flags);

// The general message alert of a question, with one of the platform's
// button sets (3 "OK", "Cancel"; 12 "Yes", "No") and no Help button.
using TnqErrAskProc = Bool (*)(const UniChar* message, const UniChar* title, int buttonSet, TnqErr code,
                               Bool idleProcessing);

struct TnqErrAlertProcs {
    TnqErrReportProc report;
    TnqErrAskProc ask;
};

// Installs the alert procedures (null: show nothing again).  Once at start.
void TnqErr_SetAlertProcs(const TnqErrAlertProcs* procs);

// Shows the modal alert for code.  Answers true when the primary button
// ended it; codes 0 and 105 show nothing and answer false.
Bool TnqErr_Report(TnqErr code, Bool idleProcessing);

// Asks the row's question; true for the first button.  Code 0 answers true
// and 105 false, without an alert.
Bool TnqErr_Ask(TnqErr code, Bool okCancel, Bool idleProcessing);
