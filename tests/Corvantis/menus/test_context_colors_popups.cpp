// The sketch context menu's walk and separator rules, the colour menus and
// the colour panel through the responder, and the engine's popups.

#include <QTest>
#include <QWidgetAction>

#include "Corvantis/menus/ColorMenuItemView.h"
#include "Corvantis/menus/MacColorMenuManager.h"
#include "Corvantis/menus/PopupMenuRunner.h"
#include "engine/base/color.h"
#include "platform/os.h"
#include "platform/responder.h"
#include "tests/Corvantis/menus/menus_fixture.h"

namespace {

using namespace menus_testing;

// Separators become "-", so a whole menu, order and grouping included, can be compared with one
// vector of strings.
std::vector<std::string> Titles(QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) out.push_back(a->isSeparator() ? "-" : Shown(a));
    return out;
}

// The position counts separators too, so it can index actions() directly and position - 1 is the
// neighbour above. A missing title gives -1.
qsizetype IndexOf(QMenu* menu, const std::string& title) {
    const QList<QAction*> items = menu->actions();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!items[i]->isSeparator() && Shown(items[i]) == title) return i;
    return -1;
}

using ContextMenuTest = MenusTest;

TEST_F(ContextMenuTest, AnObjectClickCopiesTheOfferedItemsAndTheColorsIntoASubmenu) {
    GObjRef ab = Segment(FreePoint(10, 10), FreePoint(90, 10));
    Select({ab});
    int64_t defaultItem = 0;
    // The caller owns the returned menu, hence the delete at the end of the test. The context-only
    // menu is separate and stays until the fixture's TearDown disposes of it.
    QMenu* menu = TNQContextMenu::buildMenu(false, true, &defaultItem);
    EXPECT_GE(IndexOf(menu, "Hide Segment"), 0);
    const qsizetype color = IndexOf(menu, "Color");
    // Greater than 0, not just found: the next check reads the action at color - 1.
    ASSERT_GT(color, 0);
    EXPECT_TRUE(menu->actions()[color - 1]->isSeparator());
    QMenu* swatches = menu->actions()[color]->menu<QMenu*>();
    ASSERT_NE(swatches, nullptr);
    int swatchCount = 0;
    // Only the swatches are widget actions. The cast gives null for plain items such as Other…,
    // which are therefore not counted.
    for (QAction* a : swatches->actions())
        if (auto* w = qobject_cast<QWidgetAction*>(a)) {
            ++swatchCount;
            EXPECT_EQ(w->defaultWidget()->size(), QSize(80, 18));
        }
    EXPECT_EQ(swatchCount, 15);
    // Other… follows its swatches into the submenu.
    EXPECT_GE(IndexOf(swatches, "Other…"), 0);
    // The line styles: a separator before Solid though it comes from the
    // same submenu as the widths.
    const qsizetype solid = IndexOf(menu, "Solid");
    ASSERT_GT(solid, 0);
    EXPECT_TRUE(menu->actions()[solid - 1]->isSeparator());
    const qsizetype thin = IndexOf(menu, "Thin");
    ASSERT_GT(thin, 0);
    EXPECT_EQ(Shown(menu->actions()[thin - 1]), "Hairline");  // same source menu: no separator
    EXPECT_NE(TNQContextMenu::contextOnlyMenu(), nullptr);
    delete menu;
}

TEST_F(ContextMenuTest, ASketchClickWalksNoContextOnlyMenuAndNoSwatches) {
    int64_t defaultItem = 0;
    QMenu* menu = TNQContextMenu::buildMenu(true, false, &defaultItem);
    // The context-only menu is shared static state. It can be null here because the fixture
    // disposes of it after each test, so nothing is left over from a test that built it.
    EXPECT_EQ(TNQContextMenu::contextOnlyMenu(), nullptr);
    EXPECT_EQ(IndexOf(menu, "Color"), -1);
    // One separator between the items of two source menus, none between two
    // of the same menu.
    EXPECT_EQ(Titles(menu), (std::vector<std::string>{"Select All", "-", "Show Toolbox", "Show Text Palette"}));
    delete menu;
}

TEST_F(ContextMenuTest, AChosenCopyRunsItsSourceItemsCommand) {
    GObjRef ab = Segment(FreePoint(10, 10), FreePoint(90, 10));
    Select({ab});
    ScriptedResponder responder;
    // The choice is queued first because the menu is shown and answered inside OS_ShowContextMenu;
    // by the time that call returns, the choice has been used.
    responder.QueueMenuChoice(u"Hide Segment");
    OS_ShowContextMenu(INT_Point{40, 50}, 0, 1);
    ASSERT_EQ(responder.Menus().size(), 1u);
    EXPECT_EQ(responder.Menus()[0].kind, "context");
    // The context menu holds copies, so a hidden segment shows that choosing the copy ran the
    // command of the item it was made from.
    EXPECT_NE(ab->d.hidden, 0u);
}

using ColorMenuTest = MenusTest;

TEST_F(ColorMenuTest, TheColorSubmenuChecksThePaletteColorOrOther) {
    QMenu* color = MacColorMenuManager::sharedInstance()->menuSet_colorMenu();
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(MacColorMenuManager::sharedInstance()->numColorsInMenu(), 15);
    EXPECT_EQ(MacColorMenuManager::sharedInstance()->menuSet_numItemsPrecedingColorItems(), 0);
    const ColorPalette* palette = Color_GetCurrentPalette();
    // No items precede the swatches, so palette entry 3 is also action 3.
    OS_Menu_UpdateColorMenus(1, &palette->entries[3].rgb);
    EXPECT_TRUE(color->actions()[3]->isChecked());
    const RGBColorStruct odd{123, 4567, 8910};
    OS_Menu_UpdateColorMenus(1, &odd);
    // The second update has to remove the first check as well as set its own: a colour that
    // matches no swatch moves the mark from action 3 to the last item.
    EXPECT_FALSE(color->actions()[3]->isChecked());
    EXPECT_TRUE(color->actions().last()->isChecked());
    EXPECT_EQ(Shown(color->actions().last()), "Other…");
    // With a count of 0 no colour is read, so null is accepted. Nothing stays checked and the
    // first swatch is disabled.
    OS_Menu_UpdateColorMenus(0, nullptr);
    for (QAction* a : color->actions()) EXPECT_FALSE(a->isChecked());
    EXPECT_FALSE(color->actions()[0]->isEnabled());
}

TEST_F(ColorMenuTest, ANewPaletteReplacesTheSwatchesInPlace) {
    // Fetched once and used again after the palette change: the QMenu stays the same and only its
    // swatches are exchanged.
    QMenu* color = MacColorMenuManager::sharedInstance()->menuSet_colorMenu();
    const qsizetype before = color->actions().size();
    ColorPalette* palette = Color_NewDefaultPalette();
    palette->entries[0].rgb = RGBColorStruct{1, 2, 3};
    // Setting the palette is all it takes to renew the swatches; no menu update is called. Entry 0
    // is therefore changed before this line.
    Color_SetCurrentPalette(palette);
    EXPECT_EQ(color->actions().size(), before);
    auto* first = qobject_cast<QWidgetAction*>(color->actions()[0]);
    ASSERT_NE(first, nullptr);
    // The channels are 16 bits wide and reach the view unscaled, so 1, 2 and 3 must come back
    // exactly, with full alpha.
    EXPECT_EQ(static_cast<ColorMenuItemView*>(first->defaultWidget())->color(), QColor::fromRgba64(1, 2, 3, 65535));
    EXPECT_EQ(Shown(color->actions().last()), "Other…");
}

TEST_F(ColorMenuTest, ColorsWhoseTopBitsAgreeAreBothFound) {
    ColorPalette* palette = Color_NewDefaultPalette();
    // Cuts the palette down to the two colliding entries that are set next.
    palette->count = 2;
    palette->entries[0].rgb = RGBColorStruct{0xC000, 0x4000, 0x0000};
    // Each channel differs from entry 0 by 0x100 only, so the upper seven bits agree and both
    // colours share a hash slot.
    palette->entries[1].rgb = RGBColorStruct{0xC100, 0x4100, 0x0100};
    Color_SetCurrentPalette(palette);
    MacColorMenuManager* m = MacColorMenuManager::sharedInstance();
    EXPECT_EQ(m->hashSlot(palette->entries[0].rgb), m->hashSlot(palette->entries[1].rgb));
    // The result is the entry's index plus 1. A lookup that trusted the slot without comparing the
    // full colour would give the same answer for both.
    EXPECT_EQ(m->findColor(RGBColorStruct{0xC000, 0x4000, 0x0000}), 1);
    EXPECT_EQ(m->findColor(RGBColorStruct{0xC100, 0x4100, 0x0100}), 2);
}

TEST_F(ColorMenuTest, APopupChecksOtherOnlyWhenItHasOne) {
    const RGBColorStruct odd{123, 4567, 8910};
    auto* with = static_cast<QMenu*>(OS_Menu_NewColorPopupMenu(1, &odd));
    EXPECT_TRUE(with->actions().last()->isChecked());
    // The first argument asks for the Other… item. Without it an unmatched colour has nothing to
    // check, so every action stays unchecked.
    auto* without = static_cast<QMenu*>(OS_Menu_NewColorPopupMenu(0, &odd));
    for (QAction* a : without->actions()) EXPECT_FALSE(a->isChecked());
    EXPECT_EQ(qobject_cast<QWidgetAction*>(without->actions()[0])->defaultWidget()->size(), QSize(80, 18));
    delete with;
    delete without;
}

TEST_F(ColorMenuTest, ADisabledSwatchNeverTakesTheFocusAndReturnChooses) {
    auto* item = new QWidgetAction(nullptr);
    auto* view = new ColorMenuItemView(Qt::red, false);
    // The action takes ownership of the view, so the delete at the end frees both.
    item->setDefaultWidget(view);
    view->setAction(item);
    int chosen = 0;
    QObject::connect(item, &QAction::triggered, [&] { ++chosen; });
    view->show();
    item->setEnabled(false);
    view->setFocus();
    EXPECT_FALSE(view->hasFocusFrame());
    // keyClick sends the key to the view itself, focused or not, so this checks that a disabled
    // item ignores Return even when the key arrives.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(chosen, 0);
    item->setEnabled(true);
    QTest::keyClick(view, Qt::Key_A);
    EXPECT_EQ(chosen, 0);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(chosen, 1);
    // The counter is never reset: Return made it 1, and Space must add exactly one more.
    QTest::keyClick(view, Qt::Key_Space, {}, -1);
    EXPECT_EQ(chosen, 2);
    delete item;
}

TEST_F(ColorMenuTest, TheColorPanelPlaysTheResponderThroughItsControls) {
    ScriptedResponder responder;
    responder.QueueColorAnswer(true, {RGBColorStruct{65535, 0, 0}, RGBColorStruct{0, 32896, 65535}});
    // A static can be used in the callback without a capture, which lets the lambda convert to a
    // plain function pointer. It is cleared because it outlives a single run of the test.
    static std::vector<RGBColorStruct> live;
    live.clear();
    RGBColorStruct c{0, 0, 0};
    EXPECT_TRUE(OS_PickColorModal(&c, [](const RGBColorStruct* rgb, void*) { live.push_back(*rgb); }, nullptr));
    // Both queued colours pass through the panel, but the last one is the result.
    EXPECT_EQ(c.green, 32896);
    EXPECT_EQ(c.blue, 65535);
    // At least two, since the callback may also run more often than once per queued colour.
    ASSERT_GE(live.size(), 2u);
    EXPECT_EQ(live.front().red, 65535);
    responder.QueueColorAnswer(false, {RGBColorStruct{1, 1, 1}});
    RGBColorStruct kept{7, 8, 9};
    EXPECT_FALSE(OS_PickColorModal(&kept, nullptr, nullptr));
    // A cancelled panel leaves the caller's colour alone, although another colour was set in it
    // meanwhile.
    EXPECT_EQ(kept.red, 7);
}

using PopupTest = MenusTest;

TEST_F(PopupTest, TextVariantsAnswerTheChosenVariantAndCheckTheGivenOne) {
    ScriptedResponder responder;
    responder.QueueMenuAnswer([](const ScriptedResponder::RecordedMenu& m) {
        EXPECT_EQ(m.items.size(), 5u);
        for (const auto& item : m.items) EXPECT_FALSE(item.checked);
        return 2;
    });
    // The answer is the item's index plus 1, so index 2 gives 3 and 0 is left to mean no choice.
    // The current variant counts the same way: 0 checks nothing, 5 checks the last of five.
    EXPECT_EQ(OS_Menu_TrackTextVariantsMenu(INT_Point{10, 20}, 5, 0, nullptr), 3);
    responder.QueueMenuAnswer([](const ScriptedResponder::RecordedMenu& m) {
        EXPECT_TRUE(m.items.back().checked);
        return -1;
    });
    EXPECT_EQ(OS_Menu_TrackTextVariantsMenu(INT_Point{10, 20}, 5, 5, nullptr), 0);
}

TEST_F(PopupTest, TheGenericPopupKeepsTheEngineTitlesAndOpensWhereTheViewSays) {
    // The book window's placer: magnification 2 and the view's origin.
    PopupMenuRunner::setSketchPlacer([](INT_Point p) { return QPoint(100 + 2 * p.x, 50 + 2 * p.y); });
    void* menu = nullptr;
    void* handle = nullptr;
    ASSERT_TRUE(OS_Menu_NewPopupMenu(&menu, &handle));
    // Each AddItem call overwrites this, so after the loop it holds the second item, the one the
    // responder chooses.
    void* item = nullptr;
    const char16_t* titles[] = {u"Hide", u"Properties…"};
    for (const char16_t* t : titles)
        OS_Menu_AddItem(menu, kOSMenuItemEnabled, reinterpret_cast<const UniChar*>(t), 0, 0, nullptr, &item);
    ScriptedResponder responder;
    responder.QueueMenuChoice(u"Properties…");
    void* chosen = nullptr;
    EXPECT_TRUE(OS_Menu_TrackPopupMenu(menu, handle, INT_Point{20, 10}, 0, nullptr, &chosen));
    EXPECT_EQ(chosen, item);
    ASSERT_EQ(responder.Menus().size(), 1u);
    // INT_Point lists y before x, so {20, 10} means x = 10 and y = 20. The placer gives 100 + 2 *
    // 10 = 120 across and 50 + 2 * 20 = 90 down.
    EXPECT_EQ(responder.Menus()[0].globalX, 120);
    EXPECT_EQ(responder.Menus()[0].globalY, 90);
    EXPECT_EQ(responder.Menus()[0].atItem, -1);
    EXPECT_EQ(Shown(static_cast<QAction*>(item)), "Properties…");
    OS_Menu_DisposePopupMenu(menu, handle);
    // The placer is static and would otherwise stay in force for later tests.
    PopupMenuRunner::setSketchPlacer(nullptr);
}

TEST_F(PopupTest, EngineMenuItemsOfEachKind) {
    QMenu menu;
    // A marker value that no real item has. Separators and disabled items must leave it as it is.
    void* item = reinterpret_cast<void*>(1);
    EXPECT_TRUE(OS_Menu_AddItem(&menu, kOSMenuItemSeparator, nullptr, 0, 0, nullptr, &item));
    EXPECT_EQ(item, reinterpret_cast<void*>(1));
    EXPECT_TRUE(OS_Menu_AddItem(&menu, kOSMenuItemDisabled, reinterpret_cast<const UniChar*>(u"Off"), 1, 0, nullptr, &item));
    EXPECT_EQ(item, reinterpret_cast<void*>(1));
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_TRUE(menu.actions()[0]->isSeparator());
    EXPECT_FALSE(menu.actions()[1]->isEnabled());
    EXPECT_TRUE(menu.actions()[1]->isChecked());
    EXPECT_FALSE(OS_Menu_AddItem(nullptr, kOSMenuItemEnabled, nullptr, 0, 0, nullptr, &item));
}

}  // namespace
