#include "Corvantis/palettes/ToolboxPanel.h"

#include <QCloseEvent>
#include <QContextMenuEvent>

#include "Corvantis/menus/MainMenu.h"
#include "Corvantis/menus/PopupMenuRunner.h"
#include "engine/commands/uic.h"

ToolboxPanel::ToolboxPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {}

void ToolboxPanel::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    UIC_InvalidateGroup(kUICGroupToolbox);
}

// With no book window open the palette carries the menus: a right click
// on it shows the menu bar's menus.
void ToolboxPanel::contextMenuEvent(QContextMenuEvent* event) {
    PopupMenuRunner::run(MainMenu::shared()->mainMenu(), event->globalPos(), nullptr, "palette menus");
}
