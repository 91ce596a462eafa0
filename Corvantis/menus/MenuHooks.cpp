/*
 * Connects the engine's menu requests to the Qt menu classes by filling the table that
 * OS_ShellHooks answers. Menus and items cross this border as void*, so each function casts them
 * back before use and hands the call to the class in charge. Menus_InstallShellHooks must run
 * before the engine builds its menus; it ends by passing the current palette to the colour menu
 * manager, so that a colour menu registered later finds its colours.
 */
#include "Corvantis/menus/MenuHooks.h"

#include <QMenu>

#include "Corvantis/menus/ArcInteriorState.h"
#include "Corvantis/menus/GenericCrossplatformPopupMenu.h"
#include "Corvantis/menus/MacColorMenuManager.h"
#include "Corvantis/menus/MainMenu.h"
#include "Corvantis/menus/ModalColorPickerHelper.h"
#include "Corvantis/menus/TNQContextMenu.h"
#include "Corvantis/menus/TrackTextVariantsPopupMenu.h"
#include "Corvantis/menus/UICMenuItem.h"
#include "engine/base/color.h"
#include "platform/hooks.h"

namespace {

// The first call creates the main menu, since shared() builds it on demand.
OSInterfaceMenus InterfaceMenus() {
    MainMenu* m = MainMenu::shared();
    return OSInterfaceMenus{m->mainMenu(), m->fileMenu(), m->TNQMenuPrefPlaceholder(), m->MacTextStyleSubmenu()};
}

// A negative entry means that the item is of no use for this command: it is deleted and the engine
// gets null. The cast to QAction* before void* matters, because the other hooks cast the pointer
// back to exactly that type.
void* NewCommandItem(uint32_t command) {
    auto* item = new UICMenuItem(command, true);
    if (item->entry() >= 0) return static_cast<QAction*>(item);
    delete item;
    return nullptr;
}

void* NewShiftedAlternate(void* item) {
    auto* other = qobject_cast<UICMenuItem*>(static_cast<QAction*>(item));
    return static_cast<QAction*>(UICMenuItem::shiftedAlternateTo(other));
}

// A menu of another class is not tracked and answers null, as does a menu closed without a choice.
void* TrackPopup(void* menu, INT_Point point, void* checkedItem) {
    auto* popup = qobject_cast<GenericCrossplatformPopupMenu*>(static_cast<QMenu*>(menu));
    return popup ? popup->displayAndTrack(&point, static_cast<QAction*>(checkedItem)) : nullptr;
}

}  // namespace

void Menus_InstallShellHooks() {
    OSShellHooks& h = OS_ShellHooks();
    h.interfaceMenus = &InterfaceMenus;
    h.newCommandItem = &NewCommandItem;
    h.newShiftedAlternate = &NewShiftedAlternate;
    h.rebuildColorMenus = [](const ColorPalette* palette) {
        MacColorMenuManager::sharedInstance()->registerNewColors(palette);
    };
    h.updateColorMenus = [](bool enable, const RGBColorStruct* color) {
        MacColorMenuManager::sharedInstance()->updateColorMenus(enable ? 1 : 0, color);
    };
    // The present item count becomes the swatches' index, so they follow what the menu already
    // holds: with one item there, the first swatch is at index 1. The menu must not be null.
    h.registerColorMenu = [](void* menu) {
        auto* m = static_cast<QMenu*>(menu);
        MacColorMenuManager::sharedInstance()->registerAndPopulateNSMenu(m, static_cast<int32_t>(m->actions().size()));
    };
    h.colorTableColor = [](int32_t index, RGBColorStruct* out) {
        return MacColorMenuManager::sharedInstance()->getColorTableColorByIndex(index, out);
    };
    h.newColorPopupMenu = [](bool includeOther, const RGBColorStruct* checked) -> void* {
        return MacColorMenuManager::sharedInstance()->newColorPopupMenu(includeOther, checked);
    };
    h.addArcInteriorSubmenu = [](void* item) { ArcInteriorState::addSubmenuToItem(static_cast<QAction*>(item)); };
    h.removeArcInteriorSubmenu = [](void* item) {
        ArcInteriorState::removeSubmenuFromItem(static_cast<QAction*>(item));
    };
    h.updateArcInteriorText = [](bool plural) { ArcInteriorState::updateText(plural); };
    h.checkTextStyleItems = [](const MFS_Style* style) {
        MainMenu::shared()->textStyleMenu_checkTextStyleSubmenuItems(style);
    };
    // Handed out as QMenu*, the type that TrackPopup and disposePopupMenu cast back to.
    h.newPopupMenu = []() -> void* { return static_cast<QMenu*>(new GenericCrossplatformPopupMenu); };
    h.trackPopupMenu = &TrackPopup;
    // Also fits the menus from newColorPopupMenu, which have no parent to delete them.
    h.disposePopupMenu = [](void* menu) { delete static_cast<QMenu*>(menu); };
    h.trackTextVariantsMenu = [](INT_Point point, int32_t count, int32_t checked, GObjRef obj) {
        return TrackTextVariantsPopupMenu::buildAndTrackMenu(&point, count, checked, obj);
    };
    h.showContextMenu = [](INT_Point point, Bool sketchMenu, Bool objectMenu) {
        TNQContextMenu::clickAtPoint(point, nullptr, sketchMenu, objectMenu);
    };
    h.pickColor = &ModalColorPickerHelper::pickColorModal;
    // The palette in force now fills the colour menus as they register.
    MacColorMenuManager::sharedInstance()->registerNewColors(Color_GetCurrentPalette());
}
