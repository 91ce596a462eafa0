// A font family's item in a font popup, its title drawn in that family.
#pragma once

#include <QAction>

class QMenu;

class StyledRegisteredFontNameMenuItem : public QAction {
    Q_OBJECT
public:
    // The family of the platform font id (from 1), its title in that family
    // at 12 points; the id is the item's tag.
    explicit StyledRegisteredFontNameMenuItem(int16_t registeredFontID, QObject* parent = nullptr);

    int16_t platformFontID() const { return platformFontID_; }

    // Appends one item per family id from 2 up to the number of families;
    // nothing with fewer than two families (id 1 is never listed).
    static void populateWithMenu(QMenu* menu);

private:
    int16_t platformFontID_;
};
