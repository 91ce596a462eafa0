/*
 * Assembles a temporary menu from the commands of the menu bar, pops it up and forwards the choice
 * to the original item. A walker object goes through the source menus recursively, asks the engine
 * about each visible command, and appends copies with separators where the source menu changes.
 * For object clicks it also walks a lasting menu of commands that had no entry when it was built.
 * The walker becomes a child of the finished menu, because the copies' connections run through it,
 * and clickAtPoint deletes both once the menu closes.
 */
#include "Corvantis/menus/TNQContextMenu.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <QWidgetAction>

#include "Corvantis/menus/ColorMenuItemView.h"
#include "Corvantis/menus/PopupMenuRunner.h"
#include "Corvantis/menus/UICMenuItem.h"
#include "engine/commands/uic.h"
#include "platform/hooks.h"
#include "platform/menubar.h"

namespace {

constexpr uint32_t kCommandPreferences = 80;
constexpr uint32_t kCommandProperties = 81;
constexpr uint32_t kCommandSolid = 89;  // the first item after the Line Style submenu's separator
constexpr uint32_t kCommandFirstArrowShape = 140;
constexpr uint32_t kCommandLastArrowShape = 143;
constexpr uint32_t kCommandForwardArrow = 144;
constexpr char kSourceProperty[] = "contextSource";
constexpr qreal kMenuFontPoints = 12;

QMenu* gContextOnly = nullptr;

ColorMenuItemView* SwatchOf(QAction* a) {
    auto* widgetAction = qobject_cast<QWidgetAction*>(a);
    return widgetAction ? qobject_cast<ColorMenuItemView*>(widgetAction->defaultWidget()) : nullptr;
}

QMenu* BuildContextOnlyMenu() {
    auto* menu = new QMenu;
    for (uint32_t i = 0; i < OS_Menu_ExtraCommandCount(); ++i) {
        const uint32_t command = OS_Menu_ExtraCommand(i);
        int32_t entry = -1;
        // A command that has an entry already is left out, so that walking both menus does not
        // offer it twice.
        if (UIC_FindEntryForCommand(command, &entry)) continue;
        auto* item = new UICMenuItem(command, true, menu);
        // No entry could be registered, so there is no command state to show.
        if (item->entry() < 0) {
            delete item;
            continue;
        }
        menu->addAction(item);
    }
    UIC_FlushPendingUpdates();
    return menu;
}

}  // namespace

TNQContextMenu::TNQContextMenu(bool sketchContext, bool objectContext)
    : contextMenu_(new QMenu), includeObjectContext_(objectContext), includeSketchContext_(sketchContext) {}

QMenu* TNQContextMenu::contextOnlyMenu() { return gContextOnly; }

// The menu has no parent, so nothing else frees it. Clearing the pointer lets the next object
// click build it anew.
void TNQContextMenu::disposeContextOnlyMenu() {
    delete gContextOnly;
    gContextOnly = nullptr;
}

QMenu* TNQContextMenu::buildMenu(bool sketchContext, bool objectContext, int64_t* defaultItem) {
    // The walker lives with its menu: the copies act through it.
    auto* walker = new TNQContextMenu(sketchContext, objectContext);
    const OSInterfaceMenus ui = OS_ShellHooks().interfaceMenus ? OS_ShellHooks().interfaceMenus()
                                                               : OSInterfaceMenus{};
    if (auto* main = static_cast<QMenu*>(ui.mainMenu)) walker->walk(main, QString());
    if (walker->includeObjectContext_) {
        if (!gContextOnly) gContextOnly = BuildContextOnlyMenu();
        walker->walk(gContextOnly, QString());
    }
    QMenu* menu = walker->contextMenu_;
    QFont font = QApplication::font("QMenuBar");
    font.setPointSizeF(kMenuFontPoints);
    menu->setFont(font);
    // Takes the walker down with the menu; until then the copies' connections need it alive.
    walker->setParent(menu);
    if (defaultItem) *defaultItem = walker->defaultItem_;
    return menu;
}

void TNQContextMenu::clickAtPoint(INT_Point point, QWidget* view, uint8_t sketch, uint8_t object) {
    int64_t defaultItem = 0;
    QMenu* menu = buildMenu(sketch == 1, object == 1, &defaultItem);
    const QPoint global = view ? view->mapToGlobal(QPoint(point.x, point.y)) : PopupMenuRunner::sketchPointToGlobal(point);
    const QList<QAction*> items = menu->actions();
    QAction* at = defaultItem > 0 && defaultItem < items.size() ? items[static_cast<qsizetype>(defaultItem)] : nullptr;
    PopupMenuRunner::run(menu, global, at, "context");
    // The chosen command has run by the time run returns, so the copies and their walker can go.
    delete menu;
}

// Handles one source menu and recurses into its submenus in order. The first swatch found in a
// menu opens a colour submenu named after that menu's holder item and redirects contextMenu_ to
// it; later copies from the same menu land there until the walk of it ends and contextMenu_ is put
// back.
void TNQContextMenu::walk(QMenu* m, const QString& holderTitle) {
    QMenu* remembered = nullptr;
    for (QAction* item : m->actions()) {
        if (QMenu* sub = item->menu<QMenu*>()) {
            walk(sub, item->text());
            continue;
        }
        if (!item->isVisible()) continue;  // a Shift alternate while Shift is up, a hidden placeholder
        if (SwatchOf(item)) {
            if (!includeObjectContext_) continue;
            if (!remembered) {
                auto* colors = new QMenu(holderTitle, contextMenu_);
                if (!contextMenu_->actions().isEmpty()) contextMenu_->addSeparator();
                contextMenu_->addMenu(colors);
                remembered = contextMenu_;
                contextMenu_ = colors;
            }
            copy(item, m);
            continue;
        }
        auto* command = qobject_cast<UICMenuItem*>(item);
        if (!command || !UIC_ContextMenuOffers(command->entry(), includeSketchContext_, includeObjectContext_))
            continue;
        const uint32_t c = UIC_GetEntryCommand(command->entry());
        // copy separates only items of different menus, so a break inside one source menu has to
        // be asked for.
        if (c == kCommandSolid || c == kCommandForwardArrow) explicitSeparatorNext_ = true;
        copy(item, m);
        const bool checkedShape = c >= kCommandFirstArrowShape && c <= kCommandLastArrowShape && item->isChecked();
        if (c == kCommandPreferences || c == kCommandProperties || checkedShape)
            defaultItem_ = contextMenu_->actions().size();
    }
    if (remembered) {
        contextMenu_ = remembered;
        // The next item from m's parent menu follows the colour submenu's
        // holder without a separator.
        QMenu* super = nullptr;
        for (QObject* o : m->menuAction()->associatedObjects())
            if (auto* parentMenu = qobject_cast<QMenu*>(o)) super = parentMenu;
        // With no parent menu this is null, and copy then puts a separator before the next item.
        lastContextItemSource_ = super;
    }
}

// Adds a separator before the copy when the source menu differs from the last one: one item from
// File and then two from Edit give a single separator, before the first Edit item.
void TNQContextMenu::copy(QAction* item, QMenu* from) {
    if (explicitSeparatorNext_) {
        contextMenu_->addSeparator();
        explicitSeparatorNext_ = false;
    } else if (!contextMenu_->actions().isEmpty() && (!lastContextItemSource_ || lastContextItemSource_ != from)) {
        contextMenu_->addSeparator();
    }
    lastContextItemSource_ = from;
    QAction* copy = nullptr;
    if (ColorMenuItemView* swatch = SwatchOf(item)) {
        auto* widgetAction = new QWidgetAction(contextMenu_);
        auto* view = new ColorMenuItemView(swatch->color(), true);
        widgetAction->setDefaultWidget(view);
        view->setAction(widgetAction);
        copy = widgetAction;
    } else {
        copy = new QAction(item->text(), contextMenu_);
    }
    copy->setCheckable(item->isCheckable());
    copy->setChecked(item->isChecked());
    // A plain pointer to the source, so the source item has to outlive the copy's use.
    copy->setProperty(kSourceProperty, QVariant::fromValue<QObject*>(item));
    connect(copy, &QAction::triggered, this, [this, copy] { dispatchContextMenuCommand(copy); });
    contextMenu_->addAction(copy);
}

void TNQContextMenu::dispatchContextMenuCommand(QAction* sender) {
    if (!sender) return;
    auto* source = qobject_cast<QAction*>(sender->property(kSourceProperty).value<QObject*>());
    if (source) source->trigger();
}
