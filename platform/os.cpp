/*
 * Carries the engine's requests to the desktop: alerts, the folder chooser, modal dialogs, tick
 * deadlines and a few machine queries. The modal requests look for an active ScriptedResponder
 * first and go to the shell's hook table only when there is none. The three alert functions differ
 * in their arguments but meet in RunGeneralMessage. Deadlines are absolute tick counts, so setting
 * and testing one both go through OS_TickCount and follow whichever tick source is installed.
 * OS_RegisterBaseProcs hands several of these functions to the engine's base layer as callbacks.
 */
#include "platform/os.h"
#include "platform/menubar.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "engine/base/color.h"
#include "engine/base/err.h"
#include "engine/base/job.h"
#include "engine/base/name.h"
#include "engine/base/strres.h"
#include "engine/base/threadpool.h"
#include "platform/hooks.h"
#include "platform/responder.h"

// ---- Alerts -------------------------------------------------------------------

namespace {

// Null gives an empty string, because constructing a u16string from a null pointer is undefined.
std::u16string Copy(const UniChar* s) { return s ? std::u16string(s) : std::u16string(); }

Bool RunGeneralMessage(const UniChar* title, const UniChar* message, uint32_t helpState,
                       int buttonSet) {
    UniChar primary[64];
    UniChar secondary[64];
    bool hasSecondary = OS_GeneralMessageButtons(buttonSet, primary, secondary);
    // The titles are looked up before this branch, so a scripted test records the same button
    // texts the shell would show.
    if (ScriptedResponder* responder = ScriptedResponder::Active()) {
        RecordedAlert alert;
        alert.title = Copy(title);
        alert.message = Copy(message);
        alert.buttons.push_back(primary);
        if (hasSecondary) alert.buttons.push_back(secondary);
        alert.buttonSet = buttonSet;
        alert.helpState = helpState;
        return responder->AnswerAlert(std::move(alert)) ? 1 : 0;
    }
    // The button pointers refer to this function's stack arrays and are valid only until it
    // returns. A null second pointer marks a one-button alert.
    OSGeneralMessage alert = {title, message, helpState, buttonSet,
                              {primary, hasSecondary ? secondary : nullptr}};
    return OS_ShellHooks().runGeneralMessage(alert) ? 1 : 0;
}

}  // namespace

Bool OS_GeneralMessageButtons(int buttonSet, UniChar primary[64], UniChar secondary[64]) {
    uint32_t first = 12;  // "OK"
    uint32_t second = 0;
    // Masking out 16 lets a code with that bit pick the same titles: 28 becomes 12, Yes and No.
    switch (buttonSet & ~16) {
        case kButtonsCancel: first = 13; break;
        case kButtonsOKCancel: second = 13; break;
        case kButtonsYesNo: first = 10; second = 11; break;
        default: break;
    }
    StrRes_GetUTF16(16, first, primary, 64);
    // Cleared first because one-button sets skip the lookup below and would otherwise leave the
    // caller's buffer unset.
    secondary[0] = 0;
    if (second) StrRes_GetUTF16(16, second, secondary, 64);
    return second != 0;
}

Bool OS_ErrorMessageDialog(const UniChar* title, const UniChar* message, TnqErr, uint32_t helpState,
                           Bool, uint8_t flags) {
    return RunGeneralMessage(title, message, helpState, flags ? kButtonsOK : kButtonsCancel);
}

// Message comes before title here, the reverse of OS_ErrorMessageDialog, so the two are swapped on
// the way through.
Bool OS_MessageDialog(const UniChar* message, const UniChar* title, int buttonSet, TnqErr, Bool) {
    return RunGeneralMessage(title, message, 0, buttonSet);
}

int OS_MessageDialogFromList(uint32_t listId, uint16_t titleIndex, const UniChar* message, int,
                             int) {
    UniChar title[256];
    StrRes_GetUTF16(listId, titleIndex, title, 256);
    return RunGeneralMessage(title, message, 0, kButtonsYesNo) ? 1 : 0;
}

Bool OS_ChooseDirectoryDialog(OSDirectoryChoice* choice) {
    std::string url;
    bool checkbox = false;
    if (ScriptedResponder* responder = ScriptedResponder::Active()) {
        ScriptedResponder::FileAnswer answer;
        if (!responder->AnswerFilePanel("folder", &answer)) return 0;
        url = answer.path;
        checkbox = answer.checkbox;
    } else {
        // The bounded length keeps the read inside the array even if the caller's URL has no
        // terminator.
        const std::string initial(choice->url, strnlen(choice->url, sizeof choice->url));
        if (!OS_ShellHooks().chooseDirectory ||
            !OS_ShellHooks().chooseDirectory(choice->title, choice->message, choice->okTitle, choice->checkboxTitle,
                                             choice->checkboxState == 1, initial, &url, &checkbox))
            return 0;
    }
    // The terminator needs a byte too, so 2047 bytes is the longest URL that fits. Both record
    // fields are written only after this test, which leaves a refused choice without effect.
    if (url.size() >= sizeof choice->url) return 0;
    std::memcpy(choice->url, url.c_str(), url.size() + 1);
    choice->checkboxState = checkbox ? 1 : 0;
    return 1;
}

// ---- Ticks --------------------------------------------------------------------

namespace {

OSTickSource gTickSource = nullptr;
void* gTickRefcon = nullptr;

uint64_t ClockTicks() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point start = Clock::now();
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    // Multiplying before dividing keeps fractions of a second: 50000 microseconds give 3 ticks,
    // where dividing first would give 0.
    return static_cast<uint64_t>(elapsed.count()) * 60 / 1000000;
}

}  // namespace

uint64_t OS_TickCount() { return gTickSource ? gTickSource(gTickRefcon) : ClockTicks(); }

// At tick 100 with n = 30 the deadline is 130, and it counts as passed from tick 130 itself.
void OS_SetTickDeadline(uint64_t* deadline, uint64_t n) { *deadline = n == 0 ? 0 : OS_TickCount() + n; }

Bool OS_TickDeadlinePassed(uint64_t deadline) { return OS_TickCount() >= deadline; }

// Deadlines already handed out are not converted; they are compared with the new source's count
// from now on.
void OS_SetTickSource(OSTickSource source, void* refcon) {
    gTickSource = source;
    gTickRefcon = refcon;
}

// ---- Machine and documents ----------------------------------------------------

int OS_ProcessorCount() {
    unsigned n = std::thread::hardware_concurrency();
    // The standard library reports 0 when it cannot tell the number.
    return n == 0 ? 1 : static_cast<int>(n);
}

Bool OS_IsDocumentNameUnused(const UniChar* name) {
    return OS_ShellHooks().isDocumentNameUnused(name) ? 1 : 0;
}

Bool OS_CheckStringResourceVersion() {
    return std::strcmp(StrRes_GetText(26, 4), kStrResBuildTag) == 0;
}

// ---- The foundation's platform procedures ------------------------------------

void OS_RegisterBaseProcs() {
    const TnqErrAlertProcs alerts = {&OS_ErrorMessageDialog, &OS_MessageDialog};
    TnqErr_SetAlertProcs(&alerts);
    Name_SetNameUnusedProc(&OS_IsDocumentNameUnused);
    const JobClock clock = {&OS_SetTickDeadline, &OS_TickDeadlinePassed};
    Job_SetClock(&clock);
    ThreadPool_SetProcessorCount(OS_ProcessorCount());
    // The shell fills the hook table after start, so the colour menus are
    // looked up at each installation (platform/menubar.h).
    Color_SetPaletteInstalledProc(&OS_Menu_RegisterNewColors);
}

// ---- Dialogs ------------------------------------------------------------------

Bool OS_RunDialogController(uint32_t kind, DialogDataRecord* data, OSDialogChangeProc change, uint32_t helpContext,
                            Bool backClick) {
    // The responder is not given backClick; only the shell's hook receives it.
    if (ScriptedResponder* responder = ScriptedResponder::Active())
        return responder->AnswerDialog(kind, data, change, helpContext) ? 1 : 0;
    return OS_ShellHooks().runDialog(kind, data, change, helpContext, backClick) ? 1 : 0;
}

// ---- Sketch windows -----------------------------------------------------------

Bool OS_UpdateSketchRect(Sketch*) { return 1; }
