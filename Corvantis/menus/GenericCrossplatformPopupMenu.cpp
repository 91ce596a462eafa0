/*
 * Tracks a popup menu and answers the item chosen in it. Each item's triggered signal stores the
 * item in chosenItemIndex_, which displayAndTrack clears before the run and reads right after it,
 * so a menu closed without a choice answers null.
 */
#include "Corvantis/menus/GenericCrossplatformPopupMenu.h"

#include <QApplication>

#include "Corvantis/menus/PopupMenuRunner.h"

namespace {
constexpr qreal kMenuFontPoints = 12;
}

GenericCrossplatformPopupMenu::GenericCrossplatformPopupMenu(QWidget* parent) : QMenu(parent) {}

void GenericCrossplatformPopupMenu::choseATargetGObj(QAction* sender) { chosenItemIndex_ = sender; }

QAction* GenericCrossplatformPopupMenu::displayAndTrack(const INT_Point* point, QAction* checkedItem) {
    // The engine's items carry no action: each is made to record itself.
    for (QAction* item : actions()) {
        // Drops the connection of an earlier tracking, or a menu shown twice would record each
        // choice twice.
        disconnect(item, &QAction::triggered, this, nullptr);
        connect(item, &QAction::triggered, this, [this, item] { choseATargetGObj(item); });
    }
    chosenItemIndex_ = nullptr;
    QFont font = QApplication::font("QMenuBar");
    font.setPointSizeF(kMenuFontPoints);
    setFont(font);
    const QPoint global = PopupMenuRunner::sketchPointToGlobal(point ? *point : INT_Point{0, 0});
    PopupMenuRunner::run(this, global, checkedItem, "popup");
    return chosenItemIndex_;
}
