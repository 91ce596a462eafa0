// The engine's start-up and shutdown, in their fixed orders, and the
// process functions around them.
//
// Start-up runs 19 steps; a step that fails undoes what the steps before it
// did, each undo only when its step was reached, always in this order:
//
//   the picture store (17)  Status_Dispose (13)  the palette cleared (7)
//   UIC_DisposeEntries (always)  Stream_Shutdown (3)  Mem_ReleaseReserve (2)
//
// Shutdown runs 12 steps, the preferences saved only when the quit request
// asks for it.
//
// Tests watch both sequences through a probe: it hears the name of every
// step and undo as it runs, and may make a step fail.
#pragma once

#include "engine/base/types.h"

struct EngineLifecycleProbe {
    // Told each step of start-up (1..19) before it runs; true makes it fail
    // (for the steps that can fail: 2, 3, 6, 12, 17, 19).
    bool (*failStep)(int step, void* refcon);
    // Told the name of each start-up step, undo and shutdown step as it
    // runs ("start 6", "undo Stream_Shutdown", "shutdown 2 Prefs_Save").
    void (*note)(const char* what, void* refcon);
    void* refcon;
};

// Null removes the probe.
void EngineLifecycle_SetProbe(const EngineLifecycleProbe* probe);

Bool OS_StartEngine();
void OS_ShutdownEngine();

// The callback of the memory manager: ends the process with status 1.
void OS_ExitProcess();

// The quit's disposal of the toolbox definition the launch installed: the
// tool-folder documents, then no toolbox installed, then the definition.
void EngineLifecycle_DisposeToolbox(void* toolbox);

// The platform identifier stored at start-up (2 here).
int32_t EngineLifecycle_PlatformID();
