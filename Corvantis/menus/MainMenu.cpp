/*
 * Holds the application's one set of menus and mirrors it into any number of menu bars and
 * shortcut widgets. The constructor moves the interface file's menus into mainMenu_, and the
 * engine builds into and takes down from the same set. After each build, takedown or new
 * attachment, syncAttached refills the attached bars and widgets from mainMenu_. The text style
 * items take a second path: their triggered signals lead to textStyleMenu_apply, which hands the
 * change to the engine.
 */
#include "Corvantis/menus/MainMenu.h"

#include <QMainWindow>
#include <QMenuBar>

#include "Corvantis/menus/MenuHooks.h"
#include "Corvantis/menus/TNQContextMenu.h"
#include "Corvantis/palettes/ToolboxController.h"
#include "Corvantis/palettes/ToolboxPanel.h"
#include "engine/documents/book.h"
#include "engine/mfs/mfs_style.h"
#include "engine/mfs/mfsedit.h"
#include "platform/menubar.h"
#include "platform/strbridge.h"
#include "ui_MainMenu.h"

namespace {
// The interface menus' titles: string list 2 entries.
constexpr uint32_t kTitleFile = 0;
constexpr uint32_t kTitleWindow = 8;
constexpr uint32_t kTitleHelp = 9;
constexpr uint32_t kTitleTextStyle = 13;
constexpr int16_t kStyleOff = 1;
constexpr int16_t kStyleOn = 2;
constexpr int kMenuBarWindowGap = 10;

// Doubled because Qt takes a single & for a mnemonic mark.
QString MenuTitle(uint32_t index) { return StrRes_CopyCFString(2, index).replace(QLatin1Char('&'), QLatin1String("&&")); }

// Walks the submenus recursively and adds the items that have a shortcut; adding an action to a
// widget is what makes its shortcut work in that widget's window.
void AddLeafActions(QMenu* menu, QWidget* widget) {
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu<QMenu*>())
            AddLeafActions(sub, widget);
        else if (!a->isSeparator() && !a->shortcut().isEmpty())
            widget->addAction(a);
    }
}
}  // namespace

MainMenu* MainMenu::shared() {
    static MainMenu* menus = new MainMenu;
    return menus;
}

MainMenu::MainMenu() : window_(std::make_unique<QMainWindow>()), ui_(std::make_unique<Ui::MainMenu>()) {
    ui_->setupUi(window_.get());
    ui_->menuFile->setTitle(MenuTitle(kTitleFile));
    ui_->menuWindow->setTitle(MenuTitle(kTitleWindow));
    ui_->menuHelp->setTitle(MenuTitle(kTitleHelp));
    ui_->MacTextStyleMenu->setTitle(MenuTitle(kTitleTextStyle));
    ui_->MacTextStyleMenu->menuAction()->setObjectName(QStringLiteral("MacTextStyleSubmenu"));
    // The menus leave the interface window's bar for the shared main menu.
    mainMenu_ = new QMenu(window_.get());
    // actions() answers a copy of the list, so removing items during the loop does not disturb it.
    for (QAction* a : ui_->menubar->actions()) {
        ui_->menubar->removeAction(a);
        mainMenu_->addAction(a);
    }
    for (QAction* a : {ui_->textStyleMenu_boldItem, ui_->textStyleMenu_italicItem, ui_->textStyleMenu_underlineItem,
                       ui_->textStyleMenu_increaseSizeItem, ui_->textStyleMenu_decreaseSizeItem})
        connect(a, &QAction::triggered, this, [this, a] { textStyleMenu_apply(a); });
    for (QAction* a : {ui_->textStyleMenu_boldItem, ui_->textStyleMenu_italicItem, ui_->textStyleMenu_underlineItem})
        a->setCheckable(true);
    // With no style yet, the submenu starts unchecked and disabled.
    textStyleMenu_checkTextStyleSubmenuItems(nullptr);
    // The interface window's own bar shows the menus while no book window
    // is open.
    attachTo(ui_->menubar);
}

MainMenu::~MainMenu() = default;

QMenu* MainMenu::fileMenu() const { return ui_->menuFile; }
QAction* MainMenu::TNQMenuPrefPlaceholder() const { return ui_->TNQMenuPrefPlaceholder; }
QAction* MainMenu::MacTextStyleSubmenu() const { return ui_->MacTextStyleMenu->menuAction(); }

// Searches the interface window's children at any depth; null when no action has the name.
QAction* MainMenu::item(const char* objectName) const {
    return window_->findChild<QAction*>(QString::fromLatin1(objectName));
}

uint32_t MainMenu::buildFromEngine(bool force) {
    const TnqErr err = Book_BuildMenuBar(nullptr, force ? 1 : 0);
    // Runs whatever the result, so the bars match the main menu after a failed build too.
    syncAttached();
    return err;
}

void MainMenu::takeDown() {
    OS_Menu_TakeDownMainMenu();
    Book_ForgetMenuBar();
    // Comes last, so that the bars and widgets are refilled from what is left in the main menu.
    syncAttached();
}

void MainMenu::attachTo(QMenuBar* bar) {
    if (!bar) return;
    bars_.push_back(bar);
    syncAttached();
}

void MainMenu::attachShortcutsTo(QWidget* widget) {
    if (!widget) return;
    shortcutWidgets_.push_back(widget);
    syncAttached();
}

void MainMenu::showMenuBarWindow(bool show) {
    if (!show) {
        window_->hide();
        return;
    }
    // The window has no content of its own: with the centre flattened, it shrinks to the menu
    // bar's size.
    window_->centralWidget()->setFixedHeight(0);
    const QSize bar = ui_->menubar->sizeHint();
    window_->resize(bar.width(), bar.height());
    int left = 0;
    if (ToolboxController* palette = ToolboxController::sharedInstance(); palette->isVisible())
        left = palette->window()->frameGeometry().right() + 1 + kMenuBarWindowGap;
    window_->move(left, 0);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// Refills each target from nothing. This drops actions from other sources too, so an attached bar
// or widget must not rely on any of its own. Targets destroyed since they were attached have
// become null and are skipped.
void MainMenu::syncAttached() {
    for (QPointer<QMenuBar>& bar : bars_) {
        if (!bar) continue;
        bar->clear();
        for (QAction* a : mainMenu_->actions()) bar->addAction(a);
    }
    for (QPointer<QWidget>& widget : shortcutWidgets_) {
        if (!widget) continue;
        for (QAction* a : widget->actions()) widget->removeAction(a);
        AddLeafActions(mainMenu_, widget);
    }
}

void MainMenu::textStyleMenu_checkTextStyleSubmenuItems(const MFS_Style* style) {
    for (QAction* a : ui_->MacTextStyleMenu->actions()) {
        if (a->isSeparator()) continue;
        a->setChecked(false);
        a->setEnabled(style != nullptr);
    }
    if (!style) return;
    // An attribute of 2 or more counts as on, anything lower as off. setChecked does not emit
    // triggered, so showing a style here never applies it to the text.
    ui_->textStyleMenu_boldItem->setChecked(style->attr[kMFSStyleWeight] >= kStyleOn);
    ui_->textStyleMenu_italicItem->setChecked(style->attr[kMFSStyleSlant] >= kStyleOn);
    ui_->textStyleMenu_underlineItem->setChecked(style->attr[kMFSStyleUnderline] >= kStyleOn);
}

// Sends one change: a single attribute with step 0, or the filled style with a step of 1 or -1.
// Clicking an unchecked bold item checks it first, so the weight becomes kStyleOn. A sender that
// is none of the four tested items counts as the decrease item.
void MainMenu::textStyleMenu_apply(QAction* sender) {
    MFS_Style style;
    MFS_Style_Fill(&style, 0);
    int32_t sizeStep = 0;
    // The action has toggled the check already: its state before is the
    // opposite of what it shows now.
    auto toggle = [&](uint32_t attribute) { style.attr[attribute] = sender->isChecked() ? kStyleOn : kStyleOff; };
    if (sender == ui_->textStyleMenu_boldItem)
        toggle(kMFSStyleWeight);
    else if (sender == ui_->textStyleMenu_italicItem)
        toggle(kMFSStyleSlant);
    else if (sender == ui_->textStyleMenu_underlineItem)
        toggle(kMFSStyleUnderline);
    else if (sender == ui_->textStyleMenu_increaseSizeItem)
        sizeStep = 1;
    else
        sizeStep = -1;
    MFSEdit_ApplyTextStyle(&style, sizeStep, 0);
}

void MainMenu_Launch() {
    // The hooks go in first, so that they are in place when the engine builds the menu bar.
    Menus_InstallShellHooks();
    MainMenu::shared()->buildFromEngine();
}

void MainMenu_Shutdown() {
    MainMenu::shared()->takeDown();
    TNQContextMenu::disposeContextOnlyMenu();
}
