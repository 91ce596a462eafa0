#include "engine/base/err.h"

#include "engine/base/strres.h"

namespace {

constexpr uint32_t kMessageList = 8;

// The button sets of a question, as the platform's general message alert
// numbers them.
constexpr int kAskOKCancel = 3;
constexpr int kAskYesNo = 12;

// The generic row of a code the table does not hold.
constexpr TnqErrMessageRow kGenericRow = {0, 6, 7, 0, 0};

TnqErrAlertProcs gAlerts = {nullptr, nullptr};

// What the alert of a code shows: its row (the generic one when the table
// has none) and the row's texts.
struct AlertTexts {
    const TnqErrMessageRow* row;
    UniChar title[256];
    UniChar message[256];
};

void FetchAlertTexts(TnqErr code, AlertTexts* texts) {
    const TnqErrMessageRow* row = TnqErr_FindRow(code);
    texts->row = row ? row : &kGenericRow;
    StrRes_GetUTF16(kMessageList, texts->row->messageIndex, texts->message, 256);
    StrRes_GetUTF16(kMessageList, texts->row->titleIndex, texts->title, 256);
}

}  // namespace

Bool TnqErr_Note(TnqErr* storedPtr, TnqErr code) {
    if (code > *storedPtr) *storedPtr = code;
    return TnqErr_IsFatal(*storedPtr);
}

// ---- The message table -----------------------------------------------------------

const TnqErrMessageRow* TnqErr_FindRow(TnqErr code) {
    for (const TnqErrMessageRow& row : TnqErr_MessageTable)
        if (row.code == code) return &row;
    return nullptr;
}

Bool TnqErr_GetMessage(TnqErr code, UniChar buffer[256]) {
    const TnqErrMessageRow* row = TnqErr_FindRow(code);
    if (!row) return 0;
    StrRes_GetUTF16(kMessageList, row->messageIndex, buffer, 256);
    return 1;
}

// ---- Alerts -------------------------------------------------------------------------

void TnqErr_SetAlertProcs(const TnqErrAlertProcs* procs) {
    gAlerts = procs ? *procs : TnqErrAlertProcs{nullptr, nullptr};
}

Bool TnqErr_Report(TnqErr code, Bool idleProcessing) {
    // A cancel by the user is never shown, and it is no confirmation either.
    if (code == 0 || code == 105) return 0;
    if (!gAlerts.report) return 0;
    AlertTexts texts;
    FetchAlertTexts(code, &texts);
    return gAlerts.report(texts.title, texts.message, code, texts.row->helpState, idleProcessing,
                          texts.row->flags == 1 ? 1 : 0);
}

Bool TnqErr_Ask(TnqErr code, Bool okCancel, Bool idleProcessing) {
    if (code == 0) return 1;
    if (code == 105) return 0;
    if (!gAlerts.ask) return 0;
    AlertTexts texts;
    FetchAlertTexts(code, &texts);
    return gAlerts.ask(texts.message, texts.title, okCancel ? kAskOKCancel : kAskYesNo, code, idleProcessing);
}
