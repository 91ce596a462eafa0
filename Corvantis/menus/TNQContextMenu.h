// The sketch's context menu: a copy of every command item of the menu bar
// that the engine offers for the click, popped up at the click point.  A
// copied item, when chosen, performs its source item's action with the
// source as sender, so a context command runs as the same command chosen in
// the menu bar.
#pragma once

#include <QObject>
#include <QPointer>

#include "engine/base/types.h"

class QAction;
class QMenu;
class QWidget;

class TNQContextMenu : public QObject {
    Q_OBJECT
public:
    // Builds, shows and tracks the menu for a click at the point of the
    // view (each flag counts only when it is 1); returns when it closed.
    static void clickAtPoint(INT_Point point, QWidget* view, uint8_t showSketchContextCommands,
                             uint8_t showObjectContextCommands);

    // Builds the menu without showing it (the caller owns it): what the
    // click would show, and the index of the item placed under the click.
    static QMenu* buildMenu(bool sketchContext, bool objectContext, int64_t* defaultItem);

    // The action of every copied item.
    void dispatchContextMenuCommand(QAction* sender);

    // The menu of the commands only the context menu shows, built on the
    // first object click; null before.
    static QMenu* contextOnlyMenu();
    // Frees it with its items' entries (quit, tests).
    static void disposeContextOnlyMenu();

private:
    TNQContextMenu(bool sketchContext, bool objectContext);
    void walk(QMenu* menu, const QString& holderTitle);
    void copy(QAction* item, QMenu* from);

    QMenu* contextMenu_ = nullptr;
    bool includeObjectContext_ = false;
    bool includeSketchContext_ = false;
    bool explicitSeparatorNext_ = false;
    QPointer<QMenu> lastContextItemSource_;
    int64_t defaultItem_ = 0;
};
