// The application delegate: the first thing that runs.  It starts the
// engine before the first window, then the menu bar, the first tool, the
// idle timer and the pasteboard poller, the tool palette and the splash;
// at quit it reviews unsaved documents, stops the idle timer and shuts the
// palettes and the engine down in order.  It also owns the Help menu's
// link items and the Text Style submenu.
//
// It is made before the document controller (it makes it), and the engine
// is shut down before the application object's destructor runs, never by
// static destructors.
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include "engine/base/types.h"
#include "engine/interact/tool.h"

class QAction;
class QMenu;
class TNQDocumentController;
struct MFS_Style;

class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate* shared();

    // The launch sequence; false when the engine cannot start or the
    // toolbox definition cannot be made (the caller exits with status 1).
    bool applicationWillFinishLaunching(const QStringList& arguments);
    // Opens the documents named on the command line, or a new untitled one.
    void applicationDidFinishLaunching(const QStringList& documents);
    // Shows the splash without scrolling (once no modal window is up); it
    // closes 5.0 s later.
    void showStartupSplash();

    // The whole quit, as the application's terminate runs it: modal
    // interactions cancelled and edited states synchronised, the review of
    // unsaved documents, applicationShouldTerminate, and when that answers
    // yes applicationWillTerminate and the end of the event loop.  True
    // when the application terminated.  A request while one runs is
    // ignored.
    bool terminate();
    bool isTerminating() const { return terminating_; }

    // The quit review: true to terminate now, false to go on running.
    bool applicationShouldTerminate();
    // The shutdown.
    void applicationWillTerminate();

    void applicationWillResignActive();
    void menuWillOpen();
    void terminateModalUserActionsUnfriendlyToMenuAccess();
    void terminateModalUserActionsAffectingDocContents();

    // Help: the Reference Center, and the six link items.
    void showHelp();
    void chooseURLfromHelpMenu(QAction* sender);
    // The link of one of the six items (0..5 in the order of the outlets).
    static QString helpMenuLink(int item);

    void textStyleMenu_checkTextStyleSubmenuItems(const MFS_Style* style);
    void textStyleMenu_apply(QAction* sender);

    // ---- Outlets: the items of the main menu ----
    QAction* helpMenu_reportABug_item = nullptr;
    QAction* helpMenu_checkForUpdates_item = nullptr;
    QAction* helpMenu_samplesSketches_item = nullptr;
    QAction* helpMenu_refCenter_item = nullptr;
    QAction* helpMenu_learningCenter_item = nullptr;
    QAction* helpMenu_pictureGallery_item = nullptr;
    QMenu* MacTextStyleSubmenu = nullptr;
    QAction* textStyleMenu_boldItem = nullptr;
    QAction* textStyleMenu_italicItem = nullptr;
    QAction* textStyleMenu_underlineItem = nullptr;
    QAction* textStyleMenu_increaseSizeItem = nullptr;
    QAction* textStyleMenu_decreaseSizeItem = nullptr;

    Toolbox toolbox() const { return toolbox_; }
    void setToolbox(Toolbox toolbox) { toolbox_ = toolbox; }
    TNQDocumentController* documentController() const { return documentController_; }
    bool engineStarted() const { return engineStarted_; }

    // The palettes that shut down at quit, in this order.
    enum class Palette { TextStyle = 0, MotionController = 1, ScriptView = 2 };
    static void setPaletteShutdown(Palette palette, void (*shutdown)());

    // Tests hear each launch and quit step by name as it runs.
    void setStepNote(void (*note)(const char* step, void* refcon), void* refcon) {
        stepNote_ = note;
        stepRefcon_ = refcon;
    }

    static constexpr int kSplashDelayMilliseconds = 1000;
    static constexpr int kSplashCloseMilliseconds = 5000;
    static constexpr int kSplashRetryMilliseconds = 100;
    // Tests shorten the splash's times.
    void setSplashTimes(int delayMilliseconds, int closeMilliseconds) {
        splashDelay_ = delayMilliseconds;
        splashClose_ = closeMilliseconds;
    }
    // The closing loop of the quit review closes at most this many more
    // documents than it started with, then drops what is left.
    static constexpr int kCloseLoopSlack = 1;

private:
    void note(const char* step);
    // The menus in a window of their own while the application runs
    // without documents.
    void updateMenuBarWindow();
    // Save and Revert to Saved only for a document with unsaved changes.
    void validateFileMenu();

    TNQDocumentController* documentController_ = nullptr;
    QList<QMetaObject::Connection> connections_;
    Toolbox toolbox_ = nullptr;
    bool engineStarted_ = false;
    bool terminating_ = false;
    int splashDelay_ = kSplashDelayMilliseconds;
    int splashClose_ = kSplashCloseMilliseconds;
    void (*stepNote_)(const char*, void*) = nullptr;
    void* stepRefcon_ = nullptr;
};

// The locale's decimal separator by the launch rule: format 1.1 with
// "%f"; when the text begins with "1" its second character is the
// separator, else '.'.
char AppDelegate_DecimalSeparatorFrom(const QString& formattedOnePointOne);

// Points the platform's shell hooks at the application's dialogs.
void AppDelegate_InstallShellHooks();
