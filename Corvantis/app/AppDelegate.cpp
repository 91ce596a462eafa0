#include "Corvantis/app/AppDelegate.h"

#include <clocale>
#include <cstdlib>

#include <QDesktopServices>
#include <QLocale>
#include <QUrl>

#include "Corvantis/dialogs/DialogGeneralMessageController.h"
#include "Corvantis/menus/MainMenu.h"
#include "Corvantis/palettes/ToolboxController.h"
#include "engine/base/color.h"
#include "engine/base/err.h"
#include "engine/base/idletask.h"
#include "engine/base/kindname.h"
#include "engine/base/listener.h"
#include "engine/base/mem.h"
#include "engine/base/num.h"
#include "engine/base/strres.h"
#include "engine/commands/prefs.h"
#include "engine/core/merge.h"
#include "engine/documents/stream.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/objects.h"
#include "engine/objects/picture.h"
#include "platform/canvas.h"
#include "platform/drawmetrics.h"
#include "platform/pictures.h"
#include "platform/print.h"
#include "platform/hooks.h"
#include "platform/mfsos.h"
#include "platform/os.h"
#include "platform/renderer.h"

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
    if (engineStarted_) applicationWillTerminate();
}

char AppDelegate_DecimalSeparatorFrom(const QString& text) {
    if (text.size() >= 2 && text[0] == QLatin1Char('1')) {
        QChar c = text[1];
        if (c.unicode() < 0x80) return static_cast<char>(c.unicode());
    }
    return '.';
}

bool AppDelegate::applicationWillFinishLaunching(const QStringList&) {
    // Engine number text is locale-independent; the user's separator is
    // taken from the locale once, here.
    std::setlocale(LC_NUMERIC, "C");
    AppDelegate_InstallShellHooks();
    Num_SetDecimalSeparator(AppDelegate_DecimalSeparatorFrom(QLocale::system().toString(1.1, 'f', 6)));
    if (!OS_StartEngine()) return false;
    engineStarted_ = true;
    MainMenu_Launch();
    ToolboxController_Launch();
    return true;
}

void AppDelegate::applicationWillTerminate() {
    if (!engineStarted_) return;
    engineStarted_ = false;
    ToolboxController_Shutdown();
    MainMenu_Shutdown();
    OS_ShutdownEngine();
}

void OS_ExitProcess() { std::exit(1); }

namespace {

bool RunGeneralMessage(const OSGeneralMessage& alert) {
    return DialogGeneralMessageController::runWithMsg(alert.message, alert.title,
                                                      static_cast<int32_t>(alert.helpState), 0, 0,
                                                      static_cast<uint32_t>(alert.buttonSet)) != 0;
}

// The file layer hands only web, mail and help addresses to the desktop.
bool OpenUrlOnDesktop(const char* url) {
    return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url), QUrl::StrictMode));
}

}  // namespace

void AppDelegate_InstallShellHooks() {
    OS_ShellHooks().runGeneralMessage = &RunGeneralMessage;
    OS_ShellHooks().openUrlOnDesktop = &OpenUrlOnDesktop;
}

// The engine's services start in a fixed order; a failed step undoes the
// steps before it.  Services that are not part of the engine yet have no
// step here.
Bool OS_StartEngine() {
    OS_RegisterBaseProcs();
    if (!Mem_Init(&OS_ExitProcess)) return 0;
    if (!Stream_Startup()) {
        Mem_ReleaseReserve();
        return 0;
    }
    if (!OS_CheckStringResourceVersion()) {
        Stream_Shutdown();
        Mem_ReleaseReserve();
        return 0;
    }
    ColorPalette* palette = Color_NewDefaultPalette();
    if (!palette) {
        Stream_Shutdown();
        Mem_ReleaseReserve();
        return 0;
    }
    Color_SetCurrentPalette(palette);
    OS_InitGraphics();
    OS_ResetDrawingMetrics();
    OS_ScaleDrawingMetrics(1.0);
    OS_Print_SetScale(nullptr, nullptr);
    OS_InstallCanvasProcs();
    MFS_OS_SetPointSizeProc(&MFS_Style_GetPointSize);
    Prefs_InitAppPrefs(&Prefs_App(), 1);
    KindName_InitTable();
    Label_RegisterMessageTexts();
    Objects_RegisterAll();
    Merge_Register();
    GObj_RendererDrawProcs();
    MFS_RegisterAllNodeKinds();
    GObj_RegisterTextStyleProcs();
    Label_Register();
    Desc_Register();
    return 1;
}

void OS_ShutdownEngine() {
    IdleTask_FlushAll();
    OS_FlushObjectImageCache();
    OS_DisposeUIImages();
    Picture_DisposeImageStore();
    // The shutdown list's listeners (the worker pool) stop as they are removed.
    Stream_Shutdown();
    Color_SetCurrentPalette(nullptr);
    Listener_RemoveAll(&Engine_ShutdownListeners);
    Mem_ReleaseReserve();
}

Bool Mem_CheckReserve() {
    if (!Mem_RestoreReserve()) return 0;
    TnqErr_Report(100, 1);
    return 1;
}
