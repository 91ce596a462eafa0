// The application's menus: the interface file "MainMenu" (its File, Window
// and Help menus, the Preferences placeholder, the item tagged 999 and the
// Text Style submenu) into which the menu bar is built from the engine's
// menu resource.  One main menu serves every window: each book window's
// menu bar shows the same menus, and while no book window is open they
// show in a window of their own, their shortcuts also from the tool palette.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

struct MFS_Style;
class QMainWindow;
class QMenuBar;
class QWidget;

namespace Ui {
class MainMenu;
}

class MainMenu : public QObject {
    Q_OBJECT
public:
    static MainMenu* shared();
    ~MainMenu() override;

    // The menus of every menu bar, as the items of one menu.
    QMenu* mainMenu() const { return mainMenu_; }
    QMenu* fileMenu() const;
    QAction* TNQMenuPrefPlaceholder() const;
    QAction* MacTextStyleSubmenu() const;
    QAction* item(const char* objectName) const;

    // Builds the engine's menus into the main menu (once; later calls do
    // nothing unless forced).  Answers the build's result.
    uint32_t buildFromEngine(bool force = false);
    // Takes the engine's menus down again (quit, tests).
    void takeDown();

    // The window's menu bar shows the main menu's menus, now and after
    // every rebuild.
    void attachTo(QMenuBar* bar);
    // The widget's shortcuts reach the menus' items (a window without a
    // menu bar: the tool palette).
    void attachShortcutsTo(QWidget* widget);
    // While no book window is open the menus stay in reach in a window of
    // their own: a bar at the top of the screen beside the tool palette, as
    // the desktop's menu bar would be.  It goes when a book window opens.
    void showMenuBarWindow(bool show);
    QMainWindow* menuBarWindow() const { return window_.get(); }

    // The Text Style submenu: checks for the style (all unchecked and
    // disabled for null); applies the item to the edited text.
    void textStyleMenu_checkTextStyleSubmenuItems(const MFS_Style* style);
    void textStyleMenu_apply(QAction* sender);

private:
    MainMenu();
    void syncAttached();

    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<Ui::MainMenu> ui_;
    QMenu* mainMenu_ = nullptr;
    std::vector<QPointer<QMenuBar>> bars_;
    std::vector<QPointer<QWidget>> shortcutWidgets_;
};

// At launch: the menu hooks, then the menu bar built from the engine's
// resource.  At quit: the engine's menus taken down with their entries.
void MainMenu_Launch();
void MainMenu_Shutdown();
