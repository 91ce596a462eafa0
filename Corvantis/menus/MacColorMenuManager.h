// The colour menus: one swatch item per colour of the engine's palette (at
// most 16) in the registered menu (the Color submenu) and in colour popups,
// a check mark on the colour of the selection, and a chosen colour sent to
// the engine.
//
// A 64-slot hash finds a colour's swatch: the slot is six bits made of the
// top two bits of each channel (red bits 4-5, green 2-3, blue 0-1), and a
// taken slot probes the next one, wrapping from 63 to 0.  A slot holds the
// colour's index in the palette (1..16) or 0.
#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

#include "engine/base/types.h"

struct ColorPalette;
class QAction;
class QMenu;

class MacColorMenuManager : public QObject {
    Q_OBJECT
public:
    static MacColorMenuManager* sharedInstance();

    // A new palette (or none) replaces the swatches of the registered menu.
    void registerNewColors(const ColorPalette* table);
    // The menu's swatches start at the index; the current palette fills it.
    void registerAndPopulateNSMenu(QMenu* menu, int32_t index);
    // Inserts one swatch item per colour at index..; each sends action (when
    // given) with itself.  Popup swatches are small and always enabled.
    void popuplateWithColorsFromColorTable(QMenu* menu, int32_t index, bool forPopup,
                                           std::function<void(QAction* item)> action);
    // Enables the swatches or not and checks the colour's item (none for
    // null; the menu's last item, Other…, for a colour not in the palette).
    void updateColorMenus(uint8_t enabled, const RGBColorStruct* color);
    void disposeOfColorMenuItemsFromAllActiveColorMenus();
    // Palette colour index (from 0): entry index + 1 of the table.
    bool getColorTableColorByIndex(int32_t index, RGBColorStruct* out) const;
    // The action of the registered menu's swatches.
    void dispatchColorMenuCommand(QAction* sender);

    // A new popup menu of swatches, "Other…" after a separator when asked;
    // the colour's swatch checked.  Its items act on nothing: the caller
    // connects them.
    QMenu* newColorPopupMenu(bool includeOther, const RGBColorStruct* checked);

    int32_t menuSet_numItemsPrecedingColorItems() const { return numItemsPreceding_; }
    int32_t menuSet_curCheckedItem() const { return curCheckedItem_; }
    int32_t numColorsInMenu() const { return numColors_; }
    QMenu* menuSet_colorMenu() const { return colorMenu_; }
    const ColorPalette* colorTable() const { return colorTable_; }

    static uint32_t hashSlot(const RGBColorStruct& color);
    // The palette index (1..n) of the colour, 0 when it is not there.
    int32_t findColor(const RGBColorStruct& color) const;

private:
    MacColorMenuManager() = default;

    int32_t numItemsPreceding_ = 0;
    int32_t curCheckedItem_ = 0;
    int32_t numColors_ = 0;
    QPointer<QMenu> colorMenu_;
    const ColorPalette* colorTable_ = nullptr;
    std::array<uint8_t, 64> hash_{};
};
