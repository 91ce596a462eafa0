// The text variants of an object (the forms its naming provider can give
// its text), each item showing its variant as formula text; tracked at a
// point of the sketch view.
#pragma once

#include <QMenu>

#include "engine/base/types.h"

class TrackTextVariantsPopupMenu : public QMenu {
    Q_OBJECT
public:
    TrackTextVariantsPopupMenu();

    // Builds the menu of count variants of the object, checked counted from
    // 1 (0 for none), and tracks it at the point; the chosen variant counted
    // from 1, 0 when none was chosen.
    static int32_t buildAndTrackMenu(const INT_Point* point, int32_t count, int32_t checked, GObjRef refcon);

    void choseATargetGObj(QAction* sender);

private:
    GObjRef refCon_ = nullptr;
    int32_t chosenItemIndex_ = 0;
};
