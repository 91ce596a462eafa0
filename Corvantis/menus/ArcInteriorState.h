// The Arc Interior item's submenu: while the engine offers a choice between
// an arc sector and an arc segment, the item carries a submenu of two items
// that share its command-state entry.  Which one was chosen last is kept
// for the command's action.
#pragma once

class QAction;
class QObject;

class ArcInteriorState {
public:
    static bool arcSectorWasClicked();
    static void setArcSectorWasClicked(bool clicked);
    static bool arcSegmentWasClicked();
    static void setArcSegmentWasClicked(bool clicked);

    // Titles from string list 1: "Arc Sector" and "Arc Segment", or their
    // plurals.
    static void updateText(bool plural);
    // The item (the Arc Interior command item) gets the submenu and gives
    // its key equivalent to the sector item; removing gives it back.
    static void addSubmenuToItem(QAction* item);
    static void removeSubmenuFromItem(QAction* item);
    // Told of every dispatched command item: clears both flags, then sets
    // the one of the submenu item that was chosen.
    static void recordChosenItem(QObject* item);

    // The submenu's items while it exists, else null.
    static QAction* sectorItem();
    static QAction* segmentItem();

    ArcInteriorState() = delete;
};
