/*
 * Gives a menu item a two-item submenu, takes it away again, and keeps two flags for which of the
 * two was chosen last. The flags and the pointers to both items live in one static State that the
 * static methods share. addSubmenuToItem fills the pointers, updateText and recordChosenItem work
 * through them, and removeSubmenuFromItem clears them but leaves the flags as they are.
 */
#include "Corvantis/menus/ArcInteriorState.h"

#include <QMenu>
#include <QPointer>

#include "Corvantis/menus/UICMenuItem.h"
#include "platform/strbridge.h"

namespace {

constexpr uint32_t kTitleArcSector = 232;
constexpr uint32_t kTitleArcSectors = 233;
constexpr uint32_t kTitleArcSegment = 234;
constexpr uint32_t kTitleArcSegments = 235;

struct State {
    bool sectorClicked = false;
    bool segmentClicked = false;
    // Guarded pointers: they turn null by themselves when the items are destroyed.
    QPointer<UICMenuItem> sector;
    QPointer<UICMenuItem> segment;
};
State& S() {
    static State state;
    return state;
}

// Qt takes a single & in a title for a mnemonic mark, so "A & B" is passed as "A && B" to show
// one.
QString Title(uint32_t index) { return StrRes_CopyCFString(1, index).replace(QLatin1Char('&'), QLatin1String("&&")); }

}  // namespace

bool ArcInteriorState::arcSectorWasClicked() { return S().sectorClicked; }
void ArcInteriorState::setArcSectorWasClicked(bool clicked) { S().sectorClicked = clicked; }
bool ArcInteriorState::arcSegmentWasClicked() { return S().segmentClicked; }
void ArcInteriorState::setArcSegmentWasClicked(bool clicked) { S().segmentClicked = clicked; }

QAction* ArcInteriorState::sectorItem() { return S().sector; }
QAction* ArcInteriorState::segmentItem() { return S().segment; }

void ArcInteriorState::updateText(bool plural) {
    if (!S().sector || !S().segment) return;
    S().sector->setText(Title(plural ? kTitleArcSectors : kTitleArcSector));
    S().segment->setText(Title(plural ? kTitleArcSegments : kTitleArcSegment));
}

void ArcInteriorState::addSubmenuToItem(QAction* item) {
    auto* arcInterior = qobject_cast<UICMenuItem*>(item);
    // A living sector item means the submenu is already there: a second call changes nothing.
    if (!arcInterior || S().sector) return;
    auto* menu = new QMenu;
    UICMenuItem* sector = UICMenuItem::sharingEntry(arcInterior->entry(), menu);
    UICMenuItem* segment = UICMenuItem::sharingEntry(arcInterior->entry(), menu);
    menu->addAction(sector);
    menu->addAction(segment);
    S().sector = sector;
    S().segment = segment;
    sector->setShortcut(arcInterior->shortcut());
    arcInterior->setShortcut(QKeySequence());
    // An item with a submenu opens it instead of acting.
    arcInterior->setMenu(menu);
}

void ArcInteriorState::removeSubmenuFromItem(QAction* item) {
    if (!item) return;
    // The shortcut is read back while the sector item still exists, before its menu is deleted.
    if (S().sector) item->setShortcut(S().sector->shortcut());
    S().sector = nullptr;
    S().segment = nullptr;
    QMenu* menu = item->menu<QMenu*>();
    item->setMenu(static_cast<QMenu*>(nullptr));
    delete menu;
}

void ArcInteriorState::recordChosenItem(QObject* item) {
    S().sectorClicked = false;
    S().segmentClicked = false;
    // Without a submenu both pointers are null; testing item first keeps a null argument from
    // matching them.
    if (item && item == S().sector.data())
        S().sectorClicked = true;
    else if (item && item == S().segment.data())
        S().segmentClicked = true;
}
