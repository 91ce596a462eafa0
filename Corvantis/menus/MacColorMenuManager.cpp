/*
 * Keeps the colour swatches of one registered menu in step with the current palette and builds
 * separate popup menus of the same swatches. A new palette first removes the old swatches, then
 * refills the hash and the colour count, then populates the menu again at the same position.
 * updateColorMenus finds the item to check through the hash, while dispatchColorMenuCommand turns
 * a chosen item's position back into a palette index. The palette is held by plain pointer, so it
 * must stay alive until another one, or null, is registered.
 */
#include "Corvantis/menus/MacColorMenuManager.h"

#include <QAction>
#include <QMenu>
#include <QWidgetAction>

#include <algorithm>

#include "Corvantis/menus/ColorMenuItemView.h"
#include "engine/base/color.h"
#include "engine/commands/uic.h"
#include "engine/core/sketch.h"
#include "engine/mfs/mfsedit.h"
#include "platform/strbridge.h"

namespace {
constexpr uint32_t kHashSlots = 64;
constexpr uint32_t kTitleOther = 206;

QColor PlatformColor(const RGBColorStruct& c) { return QColor::fromRgba64(c.red, c.green, c.blue, 65535); }
}  // namespace

MacColorMenuManager* MacColorMenuManager::sharedInstance() {
    static MacColorMenuManager* manager = new MacColorMenuManager;
    return manager;
}

// Red 0xFFFF, green 0x8000 and blue 0x4000 give 3, 2 and 1: 48 + 8 + 1 = slot 57.
uint32_t MacColorMenuManager::hashSlot(const RGBColorStruct& c) {
    return ((c.red >> 14) & 3u) << 4 | ((c.green >> 14) & 3u) << 2 | ((c.blue >> 14) & 3u);
}

// Probes in the order registerNewColors used, so an empty slot proves that the colour is absent.
// Of two equal colours the one earlier in the palette is found, having been stored first.
int32_t MacColorMenuManager::findColor(const RGBColorStruct& color) const {
    if (!colorTable_) return 0;
    for (uint32_t probe = 0, slot = hashSlot(color); probe < kHashSlots && hash_[slot]; ++probe, slot = (slot + 1) % kHashSlots) {
        const int32_t k = hash_[slot];
        if (k >= 1 && static_cast<uint32_t>(k) <= colorTable_->count &&
            Color_RGBEqual(colorTable_->entries[k - 1].rgb, color))
            return k;
    }
    return 0;
}

void MacColorMenuManager::disposeOfColorMenuItemsFromAllActiveColorMenus() {
    if (colorMenu_ && numColors_ >= 1) {
        for (int32_t i = 0; i < numColors_; ++i) {
            const QList<QAction*> items = colorMenu_->actions();
            if (numItemsPreceding_ >= items.size()) break;
            // The index stays the same on each pass, because the following swatch moves up into
            // the place of the removed one.
            QAction* swatch = items[numItemsPreceding_];
            colorMenu_->removeAction(swatch);
            delete swatch;
        }
    }
    curCheckedItem_ = 0;
    numColors_ = 0;
}

// The old swatches must go first: their number is still in numColors_, which is then reset and
// counted anew.
void MacColorMenuManager::registerNewColors(const ColorPalette* table) {
    disposeOfColorMenuItemsFromAllActiveColorMenus();
    colorTable_ = table;
    if (!table) return;
    hash_.fill(0);
    const uint32_t n = std::min<uint32_t>(table->count, kColorPaletteMaxEntries);
    // Entries count from 1 so that 0 can mark a free slot. The search for one ends because the
    // palette has far fewer colours than there are slots.
    for (uint32_t k = 1; k <= n; ++k) {
        uint32_t slot = hashSlot(table->entries[k - 1].rgb);
        while (hash_[slot]) slot = (slot + 1) % kHashSlots;
        hash_[slot] = static_cast<uint8_t>(k);
        ++numColors_;
    }
    if (colorMenu_) registerAndPopulateNSMenu(colorMenu_, numItemsPreceding_);
}

// Removes nothing: the menu must not hold swatches from an earlier call.
void MacColorMenuManager::registerAndPopulateNSMenu(QMenu* menu, int32_t index) {
    colorMenu_ = menu;
    numItemsPreceding_ = index;
    popuplateWithColorsFromColorTable(menu, index, false, [](QAction* item) {
        MacColorMenuManager::sharedInstance()->dispatchColorMenuCommand(item);
    });
}

void MacColorMenuManager::popuplateWithColorsFromColorTable(QMenu* menu, int32_t index, bool forPopup,
                                                            std::function<void(QAction*)> action) {
    if (!menu || !colorTable_) return;
    for (int32_t k = 0; k < numColors_; ++k) {
        auto* item = new QWidgetAction(menu);
        item->setText(QStringLiteral("A Color"));
        auto* view = new ColorMenuItemView(PlatformColor(colorTable_->entries[k].rgb), forPopup);
        // The action takes ownership of the view, which is deleted with it.
        item->setDefaultWidget(view);
        view->setAction(item);
        if (forPopup) item->setEnabled(true);
        if (action) connect(item, &QAction::triggered, item, [action, item] { action(item); });
        const QList<QAction*> items = menu->actions();
        // Earlier swatches have already pushed the rest down, hence index + k: with index 2 they
        // land at 2, 3, 4 and so on. Past the end, null appends.
        const qsizetype at = index + k;
        menu->insertAction(at < items.size() ? items[at] : nullptr, item);
    }
}

void MacColorMenuManager::updateColorMenus(uint8_t enabled, const RGBColorStruct* color) {
    if (!colorTable_ || !colorMenu_) return;
    QList<QAction*> items = colorMenu_->actions();
    auto check = [&](int32_t oneBased, bool on) {
        if (oneBased < 1 || oneBased > items.size()) return;
        QAction* item = items[oneBased - 1];
        // A mark needs a checkable action, so this comes before setChecked. Unchecking leaves the
        // item checkable.
        item->setCheckable(on || item->isCheckable());
        item->setChecked(on);
        // The swatch paints its own check mark from the action's state, so it is told to repaint.
        if (auto* w = qobject_cast<QWidgetAction*>(item))
            if (w->defaultWidget()) w->defaultWidget()->update();
    };
    if (curCheckedItem_ != 0) {
        check(curCheckedItem_, false);
        curCheckedItem_ = 0;
    }
    if (color) {
        const int32_t k = findColor(*color);
        // The swatches start at index 0 of the Color submenu; a colour that
        // is not in the palette checks its last item, Other….
        curCheckedItem_ = k ? k : static_cast<int32_t>(items.size());
        check(curCheckedItem_, true);
    }
    // The swatches are switched together, so the first one's state stands for the rest and an
    // unchanged state skips the loop.
    if (numColors_ >= 1 && numItemsPreceding_ < items.size() &&
        items[numItemsPreceding_]->isEnabled() != (enabled != 0)) {
        for (int32_t i = 0; i < numColors_ && numItemsPreceding_ + i < items.size(); ++i) {
            items[numItemsPreceding_ + i]->setEnabled(enabled != 0);
            if (auto* w = qobject_cast<QWidgetAction*>(items[numItemsPreceding_ + i]))
                if (w->defaultWidget()) w->defaultWidget()->update();
        }
    }
}

// On false, out is left untouched. Negative indexes are refused before the casts to unsigned.
bool MacColorMenuManager::getColorTableColorByIndex(int32_t index, RGBColorStruct* out) const {
    if (!colorTable_ || !out || index < 0 || static_cast<uint32_t>(index) >= colorTable_->count ||
        static_cast<uint32_t>(index) >= kColorPaletteMaxEntries)
        return false;
    *out = colorTable_->entries[index].rgb;
    return true;
}

void MacColorMenuManager::dispatchColorMenuCommand(QAction* sender) {
    Sketch* front = Sketch_GetFront();
    if (!front || !colorMenu_ || !sender) return;
    // With two items before the swatches, the one at position 5 gives index 3, the fourth colour.
    // A sender not in the menu gives a negative index, which the lookup refuses.
    const int32_t index = static_cast<int32_t>(colorMenu_->actions().indexOf(sender)) - numItemsPreceding_;
    RGBColorStruct color{};
    if (!getColorTableColorByIndex(index, &color)) return;
    SketchCurrentGuard guard(front);
    MFSEdit_ApplyColor(&color, UIC_IsShiftDown());
}

// The menu has no parent, so whoever asked for it must delete it. It is not registered either: a
// later palette leaves its swatches as they are.
QMenu* MacColorMenuManager::newColorPopupMenu(bool includeOther, const RGBColorStruct* checked) {
    auto* menu = new QMenu;
    popuplateWithColorsFromColorTable(menu, 0, true, nullptr);
    QAction* other = nullptr;
    if (includeOther) {
        menu->addSeparator();
        other = menu->addAction(StrRes_CopyCFString(1, kTitleOther));
        other->setEnabled(true);
    }
    if (checked) {
        const QList<QAction*> items = menu->actions();
        QAction* mark = nullptr;
        for (int32_t k = 1; k <= numColors_ && !mark; ++k)
            if (colorTable_ && Color_RGBEqual(colorTable_->entries[k - 1].rgb, *checked)) mark = items[k - 1];
        // A colour outside the palette marks the other item, or nothing when that was not asked
        // for.
        if (!mark) mark = other;
        if (mark) {
            mark->setCheckable(true);
            mark->setChecked(true);
        }
    }
    return menu;
}
