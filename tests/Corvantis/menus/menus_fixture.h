// The shell's menus over a sketch of the engine's kinds: the menu hooks
// installed, the default palette in force, the menu bar built from the
// built-in resource, and everything taken down again at the end.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <string>

#include "Corvantis/menus/MainMenu.h"
#include "Corvantis/menus/MenuHooks.h"
#include "Corvantis/menus/TNQContextMenu.h"
#include "Corvantis/menus/UICMenuItem.h"
#include "engine/base/color.h"
#include "engine/base/job.h"
#include "engine/commands/uic.h"
#include "engine/core/select.h"
#include "engine/interact/track.h"
#include "platform/hooks.h"
#include "platform/menubar.h"
#include "tests/support/sketch_support.h"

namespace menus_testing {

// A title as the menus show it (the mnemonic escape undone).
inline std::string Shown(const QAction* a) { return a->text().replace(QLatin1String("&&"), QLatin1String("&")).toStdString(); }

inline QMenu* MenuTitled(QMenu* parent, const std::string& title) {
    for (QAction* a : parent->actions())
        if (a->menu<QMenu*>() && Shown(a) == title) return a->menu<QMenu*>();
    return nullptr;
}

// The command items of a menu and its submenus, depth first.
inline void CommandItems(QMenu* menu, std::vector<UICMenuItem*>* out) {
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu<QMenu*>()) CommandItems(sub, out);
        if (auto* item = qobject_cast<UICMenuItem*>(a)) out->push_back(item);
    }
}

inline UICMenuItem* ItemFor(uint32_t command) {
    std::vector<UICMenuItem*> items;
    CommandItems(MainMenu::shared()->mainMenu(), &items);
    for (UICMenuItem* item : items)
        if (!item->isShiftedAlternate() && UIC_GetEntryCommand(item->entry()) == command) return item;
    return nullptr;
}

inline void ResetCommands() {
    UIC_DisposeEntries();
    UIC_SetShiftState(0);
    Track_ClearModalBits(0xFFFF);
    UIC_ClearDirtyGroups();
    Job_ResetAll();
}

class MenusTest : public testing_support::RealKindsTest {
protected:
    void SetUp() override {
        RealKindsTest::SetUp();
        ResetCommands();
        Sketch_ActivateFront();
        Menus_InstallShellHooks();
        Color_SetCurrentPalette(Color_NewDefaultPalette());
        ASSERT_EQ(MainMenu::shared()->buildFromEngine(true), 0u);
        UIC_FlushPendingUpdates();
    }

    void TearDown() override {
        MainMenu::shared()->takeDown();
        TNQContextMenu::disposeContextOnlyMenu();
        Color_SetCurrentPalette(nullptr);
        ResetCommands();
        OS_ResetShellHooks();
        RealKindsTest::TearDown();
    }

    static void Select(std::initializer_list<GObjRef> objects) {
        Sel_DeselectAll();
        for (GObjRef obj : objects) Sel_SelectObject(obj);
        UIC_InvalidateGroups(kUICGroupsFrontSketch);
        UIC_FlushPendingUpdates();
    }

    uint32_t ObjectCount() const {
        uint32_t n = 0;
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) ++n;
        return n;
    }
};

}  // namespace menus_testing
