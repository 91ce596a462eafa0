// A popup menu the engine fills with its own items (the Information
// balloons' menus) and then tracks at a point of the sketch view.
#pragma once

#include <QMenu>
#include <QPointer>

#include "engine/base/types.h"

class GenericCrossplatformPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit GenericCrossplatformPopupMenu(QWidget* parent = nullptr);

    // Every item records itself when chosen; the menu opens with the checked
    // item at the point of the current book's sketch view (its top-left
    // corner there without one).  Answers the chosen item or null.
    QAction* displayAndTrack(const INT_Point* point, QAction* checkedItem);
    void choseATargetGObj(QAction* sender);

private:
    QPointer<QAction> chosenItemIndex_;  // despite its name, the chosen item
};
