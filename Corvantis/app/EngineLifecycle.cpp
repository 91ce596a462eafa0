/*
 * Brings the engine up and takes it down. OS_StartEngine fills the procedure tables, then
 * announces each stage through Step, which also lets a probe force some stages to fail; a failing
 * stage returns through Fail, which undoes earlier work by step number. OS_ShutdownEngine has its
 * own release sequence and doesn't share Unwind, so a resource added to start-up needs its release
 * in both places. At quit, AppDelegate calls EngineLifecycle_DisposeToolbox before the shutdown,
 * while the engine is still up.
 */
#include "Corvantis/app/EngineLifecycle.h"

#include <cstdlib>

#include "engine/base/color.h"
#include "engine/base/err.h"
#include "engine/base/idletask.h"
#include "engine/base/kindname.h"
#include "engine/base/listener.h"
#include "engine/base/mem.h"
#include "engine/base/name.h"
#include "engine/base/sharedstore.h"
#include "engine/base/strres.h"
#include "engine/commands/prefs.h"
#include "engine/commands/uic.h"
#include "engine/core/merge.h"
#include "engine/documents/stream.h"
#include "engine/interact/customtool.h"
#include "engine/interact/status.h"
#include "engine/interact/tool.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/objects.h"
#include "engine/objects/picture.h"
#include "platform/canvas.h"
#include "platform/drawmetrics.h"
#include "platform/mfsos.h"
#include "platform/os.h"
#include "platform/pictures.h"
#include "platform/print.h"
#include "platform/renderer.h"

namespace {

const EngineLifecycleProbe* gProbe = nullptr;
int32_t gPlatformID = 0;

// The two ellipsis strings of string list 3, alive for the whole run.
constexpr uint32_t kEllipsisList = 3;
UniChar gEllipsis[2][16];

// The slots of a new picture store.
constexpr int32_t kPictureStoreSlots = 8;

void Note(const char* what) {
    if (gProbe && gProbe->note) gProbe->note(what, gProbe->refcon);
}

// Runs the step's note; true when the probe makes it fail.
bool Step(int step, const char* name) {
    Note(name);
    // A forced failure short-circuits the real call in the conditions of OS_StartEngine: when the
    // probe fails step 2, Mem_Init does not run.
    return gProbe && gProbe->failStep && gProbe->failStep(step, gProbe->refcon);
}

// The last step that was reached, for the undo of a failed start-up.
void Unwind(int failedStep) {
    // The tests compare against the step that failed, which has not completed, so most use
    // "greater than". A failure at 12 clears the palette (7), the streams (3) and the reserve (2)
    // but leaves Status alone (13). Step 17 is included here because the null check covers a store
    // that was not created.
    if (failedStep >= 17) {
        Note("undo SharedStore_Dispose");
        if (SharedStore* store = Picture_GetStore()) SharedStore_Dispose(store);
        Picture_SetStore(nullptr);
    }
    if (failedStep > 13) {
        Note("undo Status_Dispose");
        Status_Dispose();
    }
    if (failedStep > 7) {
        Note("undo Color_SetCurrentPalette");
        Color_SetCurrentPalette(nullptr);
    }
    // Unconditional, so it also runs when step 1 or 2 failed and Mem_Init has not succeeded.
    Note("undo UIC_DisposeEntries");
    UIC_DisposeEntries();
    if (failedStep > 3) {
        Note("undo Stream_Shutdown");
        Stream_Shutdown();
    }
    if (failedStep > 2) {
        Note("undo Mem_ReleaseReserve");
        Mem_ReleaseReserve();
    }
}

// Returns 0 in every case, so a step can undo and report failure in one return statement.
Bool Fail(int step) {
    Unwind(step);
    return 0;
}

// The engine's procedure tables that the start-up fills before its steps:
// the foundation's platform procedures, the drawing and text services, and
// every kind's, node's and renderer's row.
void RegisterEngineTables() {
    OS_RegisterBaseProcs();
    OS_InstallCanvasProcs();
    MFS_OS_SetPointSizeProc(&MFS_Style_GetPointSize);
    Label_RegisterMessageTexts();
    Objects_RegisterAll();
    Merge_Register();
    GObj_RendererDrawProcs();
    MFS_RegisterAllNodeKinds();
    GObj_RegisterTextStyleProcs();
    Label_Register();
    Desc_Register();
}

}  // namespace

// Keeps the pointer and not a copy, so the probe must outlive its use or be removed first. Either
// callback may be null.
void EngineLifecycle_SetProbe(const EngineLifecycleProbe* probe) { gProbe = probe; }

int32_t EngineLifecycle_PlatformID() { return gPlatformID; }

// std::exit runs atexit handlers and static destructors but does not unwind the stack, so local
// objects in the callers are not destroyed.
void OS_ExitProcess() { std::exit(1); }

Bool OS_StartEngine() {
    // Runs ahead of step 1 without a probe note, and Unwind has no undo for it.
    RegisterEngineTables();
    if (Step(1, "start 1 clear the picture store")) return Fail(1);
    Picture_SetStore(nullptr);
    if (Step(2, "start 2 Mem_Init") || !Mem_Init(&OS_ExitProcess)) return Fail(2);
    if (Step(3, "start 3 Stream_Startup") || !Stream_Startup()) return Fail(3);
    // The result is ignored here and at the other steps without an if: the probe hears them but
    // cannot make them fail.
    Step(4, "start 4 OS_GetPlatformID");
    gPlatformID = OS_GetPlatformID();
    Step(5, "start 5 ellipsis strings");
    StrRes_GetUTF16(kEllipsisList, 30, gEllipsis[0], 16);
    StrRes_GetUTF16(kEllipsisList, 31, gEllipsis[1], 16);
    if (Step(6, "start 6 OS_CheckStringResourceVersion") || !OS_CheckStringResourceVersion()) return Fail(6);
    Step(7, "start 7 Color_SetCurrentPalette");
    Color_SetCurrentPalette(Color_NewDefaultPalette());
    Step(8, "start 8 OS_ScaleDrawingMetrics");
    OS_ScaleDrawingMetrics(1.0);
    Step(9, "start 9 Prefs_InitAppPrefs");
    Prefs_InitAppPrefs(&Prefs_App(), 1);
    Step(10, "start 10 Prefs_Load");
    Prefs_Load();
    Step(11, "start 11 launch count");
    // Comes after Prefs_Load so that the increment applies to the loaded preferences.
    // OS_ShutdownEngine saves them only when the quit request says so.
    ++Prefs_App().launchCount;
    // The order matters: OS_InitGraphics runs only once the metrics reset has succeeded.
    if (Step(12, "start 12 OS_ResetDrawingMetrics OS_InitGraphics") || !OS_ResetDrawingMetrics() || !OS_InitGraphics())
        return Fail(12);
    Step(13, "start 13 Status_Init");
    Status_Reset();
    Step(14, "start 14 clear the quit request");
    // OS_ShutdownEngine reads the quit request to decide whether to save preferences, so the run
    // begins with it cleared.
    OS_ResetQuitRequest();
    Step(15, "start 15 OS_Print_SetScale");
    OS_Print_SetScale(nullptr, nullptr);
    Step(16, "start 16 KindName_Init");
    KindName_InitTable();
    if (Step(17, "start 17 SharedStore_New")) return Fail(17);
    SharedStore* store =
        SharedStore_New(&Picture_ImagesEqual, &Picture_HashImage, &Picture_FreeImage, kPictureStoreSlots);
    if (!store) return Fail(17);
    Picture_SetStore(store);
    Step(18, "start 18 OS_ScanToolFolder");
    OS_ScanToolFolder(0);
    if (Step(19, "start 19 OS_InitResourceConfig") || !OS_InitResourceConfig()) return Fail(19);
    return 1;
}

// Uninstalls before freeing, so the installed toolbox never points at freed memory. The previous
// pointer is received but not used; the caller must pass the definition it installed.
void EngineLifecycle_DisposeToolbox(void* toolbox) {
    CustomTool_DisposeFolderTools();
    Toolbox previous = nullptr;
    Tool_InstallToolbox(nullptr, &previous, nullptr);
    Mem_Free(toolbox);
}

void OS_ShutdownEngine() {
    Note("shutdown 1 OS_ShutdownResourceConfig");
    OS_ShutdownResourceConfig();
    Bool savePreferences = 0;
    // With no request, or one that does not ask for saving, the probe hears no "shutdown 2" and
    // the notes go from 1 to 3.
    if (OS_GetQuitRequest(&savePreferences, nullptr) && savePreferences) {
        Note("shutdown 2 Prefs_Save");
        Prefs_Save();
    }
    Note("shutdown 3 IdleTask_FlushAll");
    IdleTask_FlushAll();
    Note("shutdown 4 RecentNames_RemoveAllListeners");
    RecentNames_RemoveAllListeners();
    Note("shutdown 5 OS_DisposeUIImages");
    OS_FlushObjectImageCache();
    OS_DisposeUIImages();
    Note("shutdown 6 SharedStore_Dispose");
    if (SharedStore* store = Picture_GetStore()) SharedStore_Dispose(store);
    // Clears the pointer at once so that later steps cannot reach the disposed store.
    Picture_SetStore(nullptr);
    Picture_DisposeImageStore();  // one the pictures made for themselves, if any
    Note("shutdown 7 UIC_DisposeEntries");
    UIC_DisposeEntries();
    Note("shutdown 8 Stream_Shutdown");
    Stream_Shutdown();
    Note("shutdown 9 Status_Dispose");
    Status_Dispose();
    Note("shutdown 10 Color_SetCurrentPalette");
    Color_SetCurrentPalette(nullptr);
    // The worker pool stops as its listener is removed.
    Note("shutdown 11 Listener_RemoveAll");
    Listener_RemoveAll(&Engine_ShutdownListeners);
    Note("shutdown 12 Mem_ReleaseReserve");
    // Comes last, mirroring start-up, where Mem_Init precedes the stream, palette and picture
    // store steps.
    Mem_ReleaseReserve();
}
