// The resource-configured periodic hook, the quit request, and the engine
// hooks that have nothing to do on this platform.
#include <cctype>
#include <cstdio>

#include "engine/base/job.h"
#include "engine/base/strres.h"
#include "platform/hooks.h"
#include "platform/os.h"

// ---- Resource configuration ---------------------------------------------------------

namespace {

// Runs a timed job whose intervals come from string resources, holds a pending quit request, and
// answers a group of engine calls with fixed values. OS_InitResourceConfig parses the times entry
// into gConfig and starts PeriodicJob on the job record kept inside it. Separately, OS_RequestQuit
// fills gQuit and tells the shell, and OS_GetQuitRequest reports the request until it is cancelled
// or reset.
constexpr uint32_t kConfigList = 26;
constexpr uint32_t kConfigTimesEntry = 5;
constexpr uint32_t kConfigFlagsEntry = 6;
constexpr int kTicksPerSecond = 60;

struct ResourceConfig {
    int firstSeconds = 0;
    int secondSeconds = 0;
    bool busy = false;  // the hook runs: no second run inside it
    JobStruct job = {};
};
ResourceConfig gConfig;

Bool PeriodicJob(JobStruct* job, Bool) {
    if (!OS_IdleHookMayRun(0)) {
        Job_SetInterval(job, int64_t{gConfig.secondSeconds} * kTicksPerSecond, int64_t{gConfig.secondSeconds} * kTicksPerSecond);
        return 1;
    }
    if (!gConfig.busy) {
        gConfig.busy = true;
        OS_ResourcePeriodicHook();
        gConfig.busy = false;
    }
    return gConfig.secondSeconds != 0 ? 1 : 0;
}

}  // namespace

// Accepts two whole numbers in plain ASCII, such as "300 60". With "300" alone the answer is 0
// although *first has already been written, so the outputs count only after a 1.
Bool OS_ParseResourceTimes(const char* text, int* first, int* second) {
    if (!text) return 0;
    for (const char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) >= 0x80) return 0;
    return std::sscanf(text, "%d %d", first, second) == 2 ? 1 : 0;
}

Bool OS_InitResourceConfig() {
    int first = 0, second = 0;
    if (!OS_ParseResourceTimes(StrRes_GetText(kConfigList, kConfigTimesEntry), &first, &second)) return 0;
    // A first time below 1 starts no job, yet the configuration still counts as read. Otherwise
    // seconds become ticks in 64 bits: 300 gives 18000.
    if (first >= 1) {
        gConfig.firstSeconds = first;
        gConfig.secondSeconds = second;
        Job_Start(&gConfig.job, &PeriodicJob, int64_t{first} * kTicksPerSecond, int64_t{second} * kTicksPerSecond);
    } else {
        gConfig.firstSeconds = first;
        gConfig.secondSeconds = 0;
    }
    return 1;
}

void OS_ShutdownResourceConfig() {}

Bool OS_ResourcePeriodicJobIsListed() { return Job_IsListed(&gConfig.job); }

void OS_ResourcePeriodicHook() {}

Bool OS_GetResourceFlag(uint32_t n) {
    if (n > 2) return 0;
    const char* flags = StrRes_GetText(kConfigList, kConfigFlagsEntry);
    if (!flags) return 0;
    // Walks up to n so that a short string is not read past its end: "NY" answers 1 for n = 1 and
    // 0 for n = 2.
    for (uint32_t i = 0; i < n; ++i)
        if (flags[i] == 0) return 0;
    return std::toupper(static_cast<unsigned char>(flags[n])) == 'Y' ? 1 : 0;
}

// ---- The quit request -----------------------------------------------------------------

namespace {

struct QuitRequest {
    Bool requested = 0;
    Bool savePreferences = 0;
    Bool cancellable = 0;
};
QuitRequest gQuit;

}  // namespace

void OS_RequestQuit(Bool savePreferences, Bool cancellable) {
    const bool wasRequested = gQuit.requested;
    // Stored before the hook runs, so a nested request already finds one pending. A repeated
    // request still replaces both options.
    gQuit = {1, savePreferences ? Bool{1} : Bool{0}, cancellable ? Bool{1} : Bool{0}};
    // The shell starts its quit sequence once; the sequence itself asks
    // again (through the Quit command) and must not start a second one.
    if (!wasRequested) OS_ShellHooks().requestQuit();
}

Bool OS_GetQuitRequest(Bool* savePreferencesOut, Bool* cancellableOut) {
    if (gQuit.requested) {
        if (savePreferencesOut) *savePreferencesOut = gQuit.savePreferences;
        if (cancellableOut) *cancellableOut = gQuit.cancellable;
    }
    return gQuit.requested;
}

// The two options keep their values; the next OS_RequestQuit overwrites them and calls the shell
// again.
void OS_CancelQuitRequest() { gQuit.requested = 0; }

void OS_ResetQuitRequest() { gQuit = QuitRequest(); }

Bool OS_IdleHookMayRun(int32_t) { return 0; }

// ---- Engine hooks answered by this platform ------------------------------------------

int32_t OS_GetPlatformID() { return 2; }

uint32_t OS_BeginProgress(uint32_t, uint32_t) { return 0; }

void OS_EndProgress(uint32_t) {}

Bool OS_ProgressContinue(uint32_t, uint32_t) { return 1; }

void OS_JobTimersChanged(int32_t) {}

Bool OS_ActiveBookExistsOnDisk() { return 0; }

Bool OS_AskForCloudURLPass(int32_t, UniChar*, int32_t, int32_t) { return 0; }

Bool OS_StillDown_DEPRECATED() { return 0; }

void OS_GetMouse_DEPRECATED(INT_Point*) {}
