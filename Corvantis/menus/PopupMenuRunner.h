// Pops a menu up at a point and waits for the user's choice; while a
// scripted responder is installed it answers instead (tests), and the menu
// is described to it item by item.
//
// Engine popups open at a point of the current book's sketch view; the book
// window tells where that is on the screen (its view, its magnification).
#pragma once

#include <functional>

#include <QPoint>

#include "engine/base/types.h"

class QAction;
class QMenu;

class PopupMenuRunner {
public:
    // Shows the menu with the item at (or its top-left corner, for none) at
    // the global point and answers the chosen item, already triggered; null
    // when the menu was dismissed.
    static QAction* run(QMenu* menu, QPoint global, QAction* at, const char* kind);

    // The global position of a point of the current book's sketch view.
    static QPoint sketchPointToGlobal(INT_Point point);
    using SketchPlacer = std::function<QPoint(INT_Point point)>;
    // The book window installs its placer (null: the active window's
    // coordinates, unmagnified).
    static void setSketchPlacer(SketchPlacer placer);

    PopupMenuRunner() = delete;
};
