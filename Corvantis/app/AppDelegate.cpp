#include "Corvantis/app/AppDelegate.h"

#include <clocale>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QUrl>

#include "Corvantis/app/EngineLifecycle.h"
#include "Corvantis/app/OpenDirectoryDialog.h"
#include "Corvantis/app/PasteboardContentsPoller.h"
#include "Corvantis/app/SplashWindowController.h"
#include "Corvantis/app/TNQIdler.h"
#include "Corvantis/dialogs/DialogGeneralMessageController.h"
#include "Corvantis/documents/TNQDocument.h"
#include "Corvantis/documents/TNQDocumentController.h"
#include "Corvantis/menus/MainMenu.h"
#include "Corvantis/palettes/ToolboxController.h"
#include "Corvantis/widgets/SharedUtilities.h"
#include "Corvantis/windows/BookWindowController.h"
#include "Corvantis/windows/SketchPrintOperation.h"
#include "Corvantis/windows/TNQCanvas.h"
#include "Corvantis/windows/WindowBridges.h"
#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/num.h"
#include "engine/commands/prefs.h"
#include "engine/commands/uic.h"
#include "engine/documents/book.h"
#include "engine/documents/url.h"
#include "engine/interact/tool.h"
#include "engine/interact/track.h"
#include "platform/file.h"
#include "platform/hooks.h"
#include "platform/os.h"

namespace {

AppDelegate* gShared = nullptr;
void (*gPaletteShutdown[3])() = {nullptr, nullptr, nullptr};

// The modal interactions a menu may not open over (mode bits 2, 4, 8, 16
// kept), and the ones a change of the documents ends (bits 2 and 4 kept).
constexpr uint16_t kKeepForMenus = 30;
constexpr uint16_t kKeepForDocuments = 6;

// The Help menu's links; the hosts are ours to choose, and every web link
// goes over https.
constexpr const char* kHelpLinks[6] = {
    "mailto:bugs@corvantis.example?body=Please%20describe%20the%20issue%20you%27ve%20found%20here%2C%20"
    "and%20send%20it%20to%20us%20with%20the%20original%20subject%20line.&subject=report-on-build-3056",
    "https://www.corvantis.example/check_for_updates.html?build=3056",
    "rdb://www.corvantis.example/sample_sketches_and_tools/samples.rdb",
    "help://Reference Center/index.html",
    "help://Learning Center/index2.html",
    "help://Picture Gallery/index.html",
};

constexpr uint32_t kHelpReferenceCenter = 1;
constexpr int kLinkUnits = 256;

}  // namespace

char AppDelegate_DecimalSeparatorFrom(const QString& text) {
    if (text.size() >= 2 && text[0] == QLatin1Char('1')) {
        QChar c = text[1];
        if (c.unicode() < 0x80) return static_cast<char>(c.unicode());
    }
    return '.';
}

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
    if (!gShared) gShared = this;
    documentController_ = new TNQDocumentController;
    documentController_->setParent(this);
    connect(documentController_, &TNQDocumentController::documentsChanged, this, &AppDelegate::updateMenuBarWindow);

    // The outlets are the main menu's items.
    MainMenu* menus = MainMenu::shared();
    helpMenu_reportABug_item = menus->item("helpMenu_reportABug_item");
    helpMenu_checkForUpdates_item = menus->item("helpMenu_checkForUpdates_item");
    helpMenu_samplesSketches_item = menus->item("helpMenu_samplesSketches_item");
    helpMenu_refCenter_item = menus->item("helpMenu_refCenter_item");
    helpMenu_learningCenter_item = menus->item("helpMenu_learningCenter_item");
    helpMenu_pictureGallery_item = menus->item("helpMenu_pictureGallery_item");
    MacTextStyleSubmenu = menus->MacTextStyleSubmenu() ? menus->MacTextStyleSubmenu()->menu() : nullptr;
    textStyleMenu_boldItem = menus->item("textStyleMenu_boldItem");
    textStyleMenu_italicItem = menus->item("textStyleMenu_italicItem");
    textStyleMenu_underlineItem = menus->item("textStyleMenu_underlineItem");
    textStyleMenu_increaseSizeItem = menus->item("textStyleMenu_increaseSizeItem");
    textStyleMenu_decreaseSizeItem = menus->item("textStyleMenu_decreaseSizeItem");

    // The menu commands run from the event loop, after the menu or the
    // shortcut that chose them has returned: closing a window or quitting
    // must not delete what is still handling the choice.
    auto bind = [&](const char* name, auto&& action) {
        if (QAction* item = menus->item(name))
            connections_.push_back(connect(item, &QAction::triggered, this, action, Qt::QueuedConnection));
    };
    for (QAction* item : {helpMenu_reportABug_item, helpMenu_checkForUpdates_item, helpMenu_samplesSketches_item,
                          helpMenu_refCenter_item, helpMenu_learningCenter_item, helpMenu_pictureGallery_item})
        if (item)
            connections_.push_back(connect(item, &QAction::triggered, this,
                                           [this, item] { chooseURLfromHelpMenu(item); }, Qt::QueuedConnection));
    TNQDocumentController* documents = documentController_;
    bind("newDocument", [documents] { documents->openUntitledDocumentAndDisplay(true); });
    bind("openDocument", [documents] { documents->openDocument(); });
    bind("performClose", [documents] {
        if (TNQDocument* document = documents->currentDocument()) documents->closeDocument(document);
    });
    bind("saveDocument", [documents] {
        if (TNQDocument* document = documents->currentDocument()) documents->saveDocument(document);
    });
    bind("saveDocumentAs", [documents] {
        if (TNQDocument* document = documents->currentDocument()) documents->saveDocumentAs(document);
    });
    bind("revertDocumentToSaved", [documents] {
        if (TNQDocument* document = documents->currentDocument()) documents->revertDocumentToSaved(document);
    });
    // The page layout and the preview are the print setup pane's, which
    // Print… opens first.
    for (const char* name : {"runPageLayout", "printPreview"})
        if (QAction* item = menus->item(name)) item->setEnabled(false);
    bind("printDocument", [documents] {
        TNQDocument* document = documents->currentDocument();
        if (!document || document->windowControllers().empty()) return;
        BookWindowController* window = document->windowControllers().front();
        if (!window->canvas()) return;
        if (auto operation = SketchPrintOperation::printOperationForView(window->canvas()->documentView()))
            operation->runOperationModal(window);
    });
    bind("terminate", [this] { terminate(); });
    bind("about", [] { SplashWindowController::sharedInstance()->startWith(true); });
    bind("showHelp", [this] { showHelp(); });
    if (QMenu* file = menus->fileMenu())
        connections_.push_back(connect(file, &QMenu::aboutToShow, this, [this] { validateFileMenu(); }));
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

AppDelegate::~AppDelegate() {
    // A delegate that goes without a quit (a test, an exit on failure)
    // still leaves nothing of the engine behind.
    if (engineStarted_) applicationWillTerminate();
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
    if (gShared == this) gShared = nullptr;
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) validateFileMenu();
    return QObject::eventFilter(watched, event);
}

void AppDelegate::validateFileMenu() {
    TNQDocument* document = documentController_->currentDocument();
    MainMenu* menus = MainMenu::shared();
    auto enable = [&](const char* name, bool on) {
        if (QAction* item = menus->item(name)) item->setEnabled(on);
    };
    enable("saveDocument", document && document->validateUserInterfaceItem(TNQDocument::Item::Save));
    enable("revertDocumentToSaved", document && document->validateUserInterfaceItem(TNQDocument::Item::Revert));
    enable("saveDocumentAs", document != nullptr);
    enable("performClose", document != nullptr);
    enable("printDocument", document != nullptr);
}

AppDelegate* AppDelegate::shared() { return gShared; }

void AppDelegate::setPaletteShutdown(Palette palette, void (*shutdown)()) {
    gPaletteShutdown[static_cast<int>(palette)] = shutdown;
}

void AppDelegate::note(const char* step) {
    if (stepNote_) stepNote_(step, stepRefcon_);
}

bool AppDelegate::applicationWillFinishLaunching(const QStringList&) {
    AppDelegate_InstallShellHooks();
    Windows_InstallShellHooks();
    OS_StartInputTracking();

    // 1. The separator of the user's locale; the engine's own number text
    // stays locale-independent ("C").
    note("launch 1 decimal separator");
    char formatted[256];
    std::setlocale(LC_NUMERIC, "");
    std::snprintf(formatted, sizeof formatted, "%f", 1.1);
    std::setlocale(LC_NUMERIC, "C");
    Num_SetDecimalSeparator(AppDelegate_DecimalSeparatorFrom(QString::fromLocal8Bit(formatted)));

    note("launch 2 OS_StartEngine");
    if (!OS_StartEngine()) return false;
    engineStarted_ = true;

    note("launch 3 menu bar");
    MainMenu_Launch();
    note("launch 4 current tool");
    Tool_SetCurrentTool(1);
    note("launch 5 idler");
    TNQIdler::sharedInstance()->resume();
    note("launch 6 pasteboard poller");
    PasteboardContentsPoller::launch();
    note("launch 7 toolbox");
    toolbox_ = Tool_NewDefaultToolbox();
    if (!toolbox_) return false;
    Toolbox previous = nullptr;
    Tool_InstallToolbox(toolbox_, &previous, nullptr);
    note("launch 8 palette");
    // The palette comes with small buttons; it is built again only for the
    // large ones.
    ToolboxController_Launch();
    if (Prefs_App().largeToolIcons) ToolboxController::sharedInstance()->setUsesLargeToolSize(1);
    note("launch 9 splash timer");
    QTimer::singleShot(splashDelay_, this, &AppDelegate::showStartupSplash);
    return true;
}

void AppDelegate::applicationDidFinishLaunching(const QStringList& documents) {
    bool opened = false;
    for (const QString& name : documents) {
        // A name with a scheme is a link; anything else a file, relative to
        // the folder the program was started in.
        const QUrl url = name.contains(QLatin1String("://")) ? QUrl(name)
                                                              : QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath());
        if (documentController_->openDocumentWithContentsOfURL(url, true)) opened = true;
    }
    if (!opened && documents.isEmpty()) documentController_->openUntitledDocumentAndDisplay(true);
    updateMenuBarWindow();
}

void AppDelegate::showStartupSplash() {
    // The launch timer waits for a modal alert or panel to end (one about a
    // document named on the command line, say), as timers of the default
    // run-loop mode do; the splash would otherwise cover it.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(kSplashRetryMilliseconds, this, &AppDelegate::showStartupSplash);
        return;
    }
    note("splash shown");
    SplashWindowController::sharedInstance()->startWith(false);
    QTimer::singleShot(splashClose_, this, [this] {
        note("splash closed");
        SplashWindowController::sharedInstance()->stop();
    });
}

bool AppDelegate::terminate() {
    if (terminating_) return false;
    terminating_ = true;
    terminateModalUserActionsAffectingDocContents();
    // The review the platform runs before it asks the delegate.
    bool terminateNow = documentController_->reviewUnsavedDocuments(QString(), true);
    if (terminateNow) terminateNow = applicationShouldTerminate();
    else OS_CancelQuitRequest();
    if (terminateNow) {
        applicationWillTerminate();
        QCoreApplication::exit(0);
    }
    terminating_ = false;
    return terminateNow;
}

bool AppDelegate::applicationShouldTerminate() {
    note("quit 1 UIC_Quit_actionProc");
    UIC_Quit_actionProc(0);
    note("quit 2 OS_GetQuitRequest");
    Bool savePreferences = 0, cancellable = 0;
    if (!OS_GetQuitRequest(&savePreferences, &cancellable)) return false;
    note("quit 3 sync");
    if (TNQDocument::syncAllOpenDocsDirtyStatusToTheirBooks()) {
        std::printf("OMG why do we still haveUnsavedChanges here???\n");
        std::fflush(stdout);
        qWarning("applicationShouldTerminate detecting previously undirty documents that should be dirty");
        documentController_->reviewUnsavedDocuments(QString(), cancellable != 0);
        if (documentController_->hasEditedDocuments()) {
            OS_CancelQuitRequest();
            return false;
        }
    }
    // 4. Close the documents, the first of the list each time.  A close
    // that fails to take its document off the list must not loop forever:
    // the loop is bounded by the count it started with, and what is left
    // then is dropped without a question.
    note("quit 4 close documents");
    int rounds = static_cast<int>(documentController_->documents().size()) + kCloseLoopSlack;
    while (!documentController_->documents().isEmpty() && rounds-- > 0)
        documentController_->documents().front()->close();
    while (!documentController_->documents().isEmpty())
        documentController_->removeDocument(documentController_->documents().front());
    return true;
}

void AppDelegate::updateMenuBarWindow() {
    MainMenu::shared()->showMenuBarWindow(engineStarted_ && !terminating_ &&
                                          documentController_->documents().isEmpty());
}

void AppDelegate::applicationWillTerminate() {
    if (!engineStarted_) return;
    MainMenu::shared()->showMenuBarWindow(false);
    // Documents still open (a run that ends without the quit review) go
    // before the engine that holds their books.
    documentController_->discardAllDocuments();
    note("shutdown idler");
    TNQIdler* idler = TNQIdler::sharedInstance();
    while (!idler->suspend()) qWarning("Multiple timer-suspensions necessary before quit!");
    if (toolbox_) {
        note("shutdown toolbox");
        EngineLifecycle_DisposeToolbox(toolbox_);
        toolbox_ = nullptr;
    }
    note("shutdown palettes");
    for (void (*shutdown)() : gPaletteShutdown)
        if (shutdown) shutdown();
    ToolboxController_Shutdown();
    SplashWindowController::shutdown();
    MainMenu_Shutdown();
    PasteboardContentsPoller* poller = PasteboardContentsPoller::sharedInstance();
    PasteboardContentsPoller::setSharedInstance(nullptr);
    poller->deleteLater();
    note("shutdown engine");
    OS_ShutdownEngine();
    engineStarted_ = false;
    // The objects go once control is back in the event loop: the quit may
    // run from inside one of their callbacks.
    TNQIdler::setSharedInstance(nullptr);
    idler->deleteLater();
}

void AppDelegate::applicationWillResignActive() { terminateModalUserActionsAffectingDocContents(); }

void AppDelegate::menuWillOpen() { terminateModalUserActionsUnfriendlyToMenuAccess(); }

void AppDelegate::terminateModalUserActionsUnfriendlyToMenuAccess() { Track_CancelModesExcept(kKeepForMenus); }

void AppDelegate::terminateModalUserActionsAffectingDocContents() {
    Track_CancelModesExcept(kKeepForDocuments);
    TNQDocument::syncAllOpenDocsDirtyStatusToTheirBooks();
}

void AppDelegate::showHelp() { Url_OpenHelpLink(kHelpReferenceCenter); }

QString AppDelegate::helpMenuLink(int item) {
    return item >= 0 && item < 6 ? QString::fromUtf8(kHelpLinks[item]) : QString();
}

void AppDelegate::chooseURLfromHelpMenu(QAction* sender) {
    QAction* const outlets[6] = {helpMenu_reportABug_item,  helpMenu_checkForUpdates_item,
                                 helpMenu_samplesSketches_item, helpMenu_refCenter_item,
                                 helpMenu_learningCenter_item,  helpMenu_pictureGallery_item};
    for (int i = 0; i < 6; ++i) {
        if (!sender || sender != outlets[i]) continue;
        UniChar link[kLinkUnits];
        copyStringToUTF16Buffer(link, kLinkUnits, helpMenuLink(i));
        TnqErr_Report(OS_OpenLinkedDocument(link, nullptr, nullptr), 1);
        return;
    }
}

// The Text Style submenu lives in the main menu, which keeps its checks.
void AppDelegate::textStyleMenu_checkTextStyleSubmenuItems(const MFS_Style* style) {
    MainMenu::shared()->textStyleMenu_checkTextStyleSubmenuItems(style);
}

void AppDelegate::textStyleMenu_apply(QAction* sender) { MainMenu::shared()->textStyleMenu_apply(sender); }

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

void RequestQuit() {
    // The quit runs from the event loop: the engine's command that asked
    // for it finishes first.
    // A request while the quit runs (its own Quit command) starts nothing.
    AppDelegate* delegate = AppDelegate::shared();
    if (delegate && !delegate->isTerminating())
        QTimer::singleShot(0, delegate, [delegate] { delegate->terminate(); });
}

}  // namespace

void AppDelegate_InstallShellHooks() {
    OS_ShellHooks().runGeneralMessage = &RunGeneralMessage;
    OS_ShellHooks().openUrlOnDesktop = &OpenUrlOnDesktop;
    OS_ShellHooks().requestQuit = &RequestQuit;
    if (TNQDocumentController* documents = TNQDocumentController::sharedDocumentController())
        documents->installShellHooks();
    OpenDirectoryDialog::installShellHooks();
}
