// The menu bar against the menu resource: titles, the File merge, the
// Preferences placeholder, the Text Style submenu, the Shift alternates,
// the reservation of entries, damaged resources and the title formats.

#include <QKeySequence>

#include <vector>

#include "Corvantis/menus/ArcInteriorState.h"
#include "engine/base/mem.h"
#include "engine/core/genus.h"
#include "tests/Corvantis/menus/menus_fixture.h"

namespace {

using namespace menus_testing;

// A resource written by hand: u16 values little-endian.
struct Res {
    std::vector<uint8_t> bytes;
    // Keeps the low 16 bits of v and returns the object, so that a resource can be written as one
    // chain of calls.
    Res& U16(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xff));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    // A menu record header with an inline title and optional title codes.
    Res& Menu(uint32_t items, const std::string& title, std::initializer_list<uint32_t> codes = {}) {
        // Four words open the record, and the second is the item count. The count is written as
        // given and not checked against what follows, which lets tests describe damaged records.
        U16(0).U16(items).U16(0).U16(0);
        for (char c : title) bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
        // Pads the title to an even length so the next word starts on an even offset. "Lots" takes
        // 4 bytes plus the terminator, 5 in all, and gets one more. This relies on the record
        // itself starting at an even offset.
        if (bytes.size() % 2) bytes.push_back(0);
        for (uint32_t c : codes) U16(c);
        // A zero word ends the title codes and is written even when there are none.
        return U16(0);
    }
    // Commands are stored as menu codes, not as command numbers, so the number is translated
    // first. EXPECT is used because ASSERT cannot return from a function that yields a value;
    // after a failed lookup a word with code 0 is still written.
    Res& Command(uint32_t command) {
        uint32_t code = 0;
        EXPECT_TRUE(UIC_MenuCodeForCommand(command, &code)) << command;
        return U16(kUICMenuItemCommand | code);
    }
};

std::vector<std::string> Titles(QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) out.push_back(a->isSeparator() ? "-" : Shown(a));
    return out;
}

using MenuBarTest = MenusTest;

TEST_F(MenuBarTest, TheResourceMenusStandBetweenTheInterfaceMenusAndItsLastTwo) {
    EXPECT_EQ(Titles(MainMenu::shared()->mainMenu()),
              (std::vector<std::string>{"File", "Edit", "Display", "Construct", "Transform", "Measure", "Number",
                                        "Graph", "Window", "Help"}));
}

TEST_F(MenuBarTest, OnlyDocumentOptionsMovesIntoTheInterfaceFileMenuBeforeItem999) {
    QMenu* file = MainMenu::shared()->fileMenu();
    const QList<QAction*> items = file->actions();
    qsizetype tagged = -1;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i]->property("tag").toInt() == 999) tagged = i;
    // Covers both a missing item 999, where tagged is still -1, and the reads at tagged - 1 and
    // tagged - 2 below.
    ASSERT_GE(tagged, 2);
    auto* options = qobject_cast<UICMenuItem*>(items[tagged - 1]);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(UIC_GetEntryCommand(options->entry()), 107u);
    EXPECT_EQ(Shown(options), "Document Options…");
    EXPECT_TRUE(items[tagged - 2]->isSeparator());
    // No second File menu, and none of the resource's other File commands.
    int files = 0;
    // Each comparison adds 0 or 1, so this counts the menus titled File.
    for (QAction* a : MainMenu::shared()->mainMenu()->actions()) files += Shown(a) == "File";
    EXPECT_EQ(files, 1);
    for (uint32_t dropped : {24u, 16u, 19u, 15u, 101u, 110u}) EXPECT_EQ(ItemFor(dropped), nullptr) << dropped;
}

TEST_F(MenuBarTest, PreferencesTakesThePlaceholdersPlaceWithCommaAndItsModifiers) {
    QAction* placeholder = MainMenu::shared()->TNQMenuPrefPlaceholder();
    EXPECT_FALSE(placeholder->isVisible());
    const QList<QAction*> items = MainMenu::shared()->fileMenu()->actions();
    const qsizetype at = items.indexOf(placeholder);
    // Rules out the -1 of a missing placeholder and makes sure there is an item above it. The
    // placeholder itself stays in the menu, hidden, and marks the position.
    ASSERT_GE(at, 1);
    auto* preferences = qobject_cast<UICMenuItem*>(items[at - 1]);
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(UIC_GetEntryCommand(preferences->entry()), 80u);
    // The modifiers are read from the placeholder's first key combination and not spelled out, so
    // only the comma is fixed here. The placeholder must have a shortcut for this to work.
    EXPECT_EQ(preferences->shortcut(), QKeySequence(QKeyCombination(placeholder->shortcut()[0].keyboardModifiers(),
                                                                    Qt::Key_Comma)));
    EXPECT_EQ(Shown(preferences), "Preferences…");
}

TEST_F(MenuBarTest, TextStyleSubmenuGoesToDisplayWithItsCommandItem) {
    QMenu* display = MenuTitled(MainMenu::shared()->mainMenu(), "Display");
    ASSERT_NE(display, nullptr);
    QAction* holder = MainMenu::shared()->MacTextStyleSubmenu();
    EXPECT_TRUE(display->actions().contains(holder));
    std::vector<UICMenuItem*> items;
    // Only UICMenuItem objects are collected. The submenu's other actions, such as the bold item,
    // are plain interface actions and do not count.
    CommandItems(holder->menu<QMenu*>(), &items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(UIC_GetEntryCommand(items[0]->entry()), 98u);
}

TEST_F(MenuBarTest, UndoHasAShiftAlternateSharingItsCommandAndShownWhileShiftIsHeld) {
    QMenu* edit = MenuTitled(MainMenu::shared()->mainMenu(), "Edit");
    ASSERT_NE(edit, nullptr);
    const QList<QAction*> items = edit->actions();
    auto* undo = qobject_cast<UICMenuItem*>(items[0]);
    auto* alternate = qobject_cast<UICMenuItem*>(items[1]);
    ASSERT_TRUE(undo && alternate);
    EXPECT_TRUE(alternate->isShiftedAlternate());
    // The two items share a command but not an entry: each is registered separately, which is why
    // Undo takes two places in the entry table.
    EXPECT_NE(undo->entry(), alternate->entry());
    EXPECT_EQ(UIC_GetEntryCommand(alternate->entry()), 25u);
    EXPECT_EQ(undo->shortcut(), QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Z)));
    EXPECT_EQ(alternate->shortcut(), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)));
    EXPECT_EQ(Shown(undo), "Undo");
    EXPECT_EQ(Shown(alternate), "Undo");
    // A construction chosen from the menu: one refresh rewrites both items.
    GObjRef ab = Segment(FreePoint(10, 10), FreePoint(90, 10));
    Select({ab});
    // ItemFor passes over Shift alternates, so it yields the item a user sees without Shift.
    UICMenuItem* midpoint = ItemFor(1);
    ASSERT_NE(midpoint, nullptr);
    ASSERT_TRUE(midpoint->isEnabled());
    midpoint->trigger();
    // The command only marks its menu groups for updating; the titles and enabled states change
    // when the pending updates are flushed.
    UIC_FlushPendingUpdates();
    // rfind with position 0 is a prefix test. Together with the size check below it requires some
    // text after "Undo " without fixing the wording.
    EXPECT_EQ(Shown(undo).rfind("Undo ", 0), 0u) << Shown(undo);
    EXPECT_GT(Shown(undo).size(), 5u);
    EXPECT_EQ(Shown(alternate), Shown(undo));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(undo->isVisible());
    EXPECT_FALSE(alternate->isVisible());
    // The call is static and concerns the items as a whole. Exactly one of the pair is visible in
    // either state, so the menu shows a single Undo.
    UICMenuItem::setShiftHeld(true);
    EXPECT_FALSE(undo->isVisible());
    EXPECT_TRUE(alternate->isVisible());
    EXPECT_TRUE(alternate->isEnabled());
    // Puts the shared Shift state back as well as checking the way back.
    UICMenuItem::setShiftHeld(false);
    EXPECT_TRUE(undo->isVisible());
}

TEST_F(MenuBarTest, EveryItemTheResourceMakesGetsAnEntryAndTheContextOnlyMenuToo) {
    size_t size = 0;
    const uint8_t* resource = UIC_BuiltInMenuResource(&size);
    uint32_t registrations = 0;
    ASSERT_TRUE(OS_Menu_CountRegistrations(resource, size, &registrations));
    std::vector<UICMenuItem*> items;
    CommandItems(MainMenu::shared()->mainMenu(), &items);
    CommandItems(MainMenu::shared()->fileMenu(), &items);  // counted twice: only command items of File matter
    std::vector<int32_t> entries;
    for (UICMenuItem* item : items) {
        EXPECT_GE(item->entry(), 0);
        // Entries are collected without repeats, because the second walk over File would otherwise
        // inflate the number compared with the registrations.
        if (std::find(entries.begin(), entries.end(), item->entry()) == entries.end()) entries.push_back(item->entry());
    }
    // The resource's File menu is dropped after its items registered; the
    // Text Style item lives in the interface's submenu.
    EXPECT_GT(entries.size(), registrations - 20);
    // The context-only commands still find free entries.
    int64_t defaultItem = 0;
    // The returned menu is deleted at once; the call is made for its side effect, the context-only
    // menu, which outlives it.
    delete TNQContextMenu::buildMenu(false, true, &defaultItem);
    ASSERT_NE(TNQContextMenu::contextOnlyMenu(), nullptr);
    EXPECT_EQ(TNQContextMenu::contextOnlyMenu()->actions().size(), static_cast<qsizetype>(OS_Menu_ExtraCommandCount()));
    for (QAction* a : TNQContextMenu::contextOnlyMenu()->actions())
        EXPECT_GE(qobject_cast<UICMenuItem*>(a)->entry(), 0);
}

TEST_F(MenuBarTest, TheReservationCoversTheItemsNotTheHeadersCount) {
    // The header claims one command item; five Undo items make ten entries.
    Res r;
    // The third header word is the claimed number of command items, here 1. The root record holds
    // one submenu item, whose own record, "Lots", follows directly.
    r.U16(0).U16(0).U16(1).Menu(1, "").U16(kUICMenuItemSubmenu).Menu(5, "Lots");
    for (int i = 0; i < 5; ++i) r.Command(25);
    uint32_t count = 0;
    ASSERT_TRUE(OS_Menu_CountRegistrations(r.bytes.data(), r.bytes.size(), &count));
    // Each Undo registers itself and its Shift alternate: 5 * 2 = 10. A reservation based on the
    // header would make room for 1.
    EXPECT_EQ(count, 10u);
    // The fixture has already built a bar, so both its items and their entries are cleared to let
    // the build start from an empty table.
    MainMenu::shared()->takeDown();
    UIC_DisposeEntries();
    ASSERT_EQ(OS_Menu_BuildMainMenu(r.bytes.data(), r.bytes.size()), 0u);
    QMenu* lots = MenuTitled(MainMenu::shared()->mainMenu(), "Lots");
    ASSERT_NE(lots, nullptr);
    ASSERT_EQ(lots->actions().size(), 10);
    // An entry of 0 or more shows that the item found a place in the table.
    for (QAction* a : lots->actions()) EXPECT_GE(qobject_cast<UICMenuItem*>(a)->entry(), 0);
}

TEST_F(MenuBarTest, AFailedReservationReportsFourAndTheLastTwoMenusStayRemoved) {
    // The bar built by the fixture has to go first, so that the build below must reserve its
    // entries anew.
    MainMenu::shared()->takeDown();
    UIC_DisposeEntries();
    size_t size = 0;
    const uint8_t* resource = UIC_BuiltInMenuResource(&size);
    // Only the entry table asks for this much at once.
    Mem_SetFailureProc([](size_t bytes, void*) { return bytes >= 4096; }, nullptr);
    const TnqErr err = OS_Menu_BuildMainMenu(resource, size);
    // Lifted straight after the build, before the checks allocate anything, so the failure touches
    // that one call only.
    Mem_SetFailureProc(nullptr, nullptr);
    EXPECT_EQ(err, 4u);
    EXPECT_EQ(Titles(MainMenu::shared()->mainMenu()), (std::vector<std::string>{"File"}));
    // Put the interface menus back for the next test.
    for (const char* name : {"menuWindow", "menuHelp"})
        if (auto* m = MainMenu::shared()->mainMenu()->parent()->findChild<QMenu*>(QString::fromLatin1(name)))
            MainMenu::shared()->mainMenu()->addAction(m->menuAction());
}

TEST_F(MenuBarTest, ADamagedResourceChangesNothing) {
    const std::vector<std::string> before = Titles(MainMenu::shared()->mainMenu());
    Res r;
    // The root promises two items and holds one; "Cut short" promises three and holds one command.
    // The data ends before either count is met.
    r.U16(0).U16(0).U16(3).Menu(2, "").U16(kUICMenuItemSubmenu).Menu(3, "Cut short").Command(1);
    EXPECT_EQ(OS_Menu_BuildMainMenu(r.bytes.data(), r.bytes.size()), 39u);
    // Submenus nested past the limit are damage too.
    Res deep;
    deep.U16(0).U16(0).U16(0);
    for (uint32_t d = 0; d <= kOSMenuMaxDepth + 1; ++d) deep.Menu(1, "deeper").U16(kUICMenuItemSubmenu);
    EXPECT_EQ(OS_Menu_BuildMainMenu(deep.bytes.data(), deep.bytes.size()), 39u);
    // Equal titles show that both resources were refused before the bar was touched. The fixture's
    // menus are still in place because this test never takes them down.
    EXPECT_EQ(Titles(MainMenu::shared()->mainMenu()), before);
    EXPECT_EQ(OS_Menu_BuildMainMenu(nullptr, 0), 39u);
}

TEST_F(MenuBarTest, TitleCodesNameTheMenuAndUnknownCodesAreSkipped) {
    Res r;
    // Title code 3 selects "Display" over the inline "ignored". In the second menu code 300 is
    // unknown: the 2 after it gives the length of its data, so 0xABCD is stepped over and the
    // inline title stands.
    r.U16(0).U16(0).U16(1).Menu(2, "")
        .U16(kUICMenuItemSubmenu).Menu(3, "ignored", {3})
        .Command(1).U16(0x0042).U16(0)   // a code that is neither item kind, then a separator
        .U16(kUICMenuItemSubmenu).Menu(0, "Inline", {300, 2, 0xABCD});  // a skipped code with two bytes
    EXPECT_EQ(OS_Menu_BuildMainMenu(r.bytes.data(), r.bytes.size()), 0u);
    QMenu* display = MenuTitled(MainMenu::shared()->mainMenu(), "Display");
    ASSERT_NE(display, nullptr);
    // Three items were announced, but 0x0042 makes no action, leaving the command and the
    // separator. Since the search takes the first menu with this title, it also shows that the
    // fixture's Display menu has been replaced.
    EXPECT_EQ(display->actions().size(), 2);
    EXPECT_TRUE(display->actions()[1]->isSeparator());
    EXPECT_NE(MenuTitled(MainMenu::shared()->mainMenu(), "Inline"), nullptr);
}

TEST_F(MenuBarTest, KeyEquivalentsFollowTheRow) {
    struct Case {
        uint32_t command;
        QKeySequence key;
    } const cases[] = {
        {1, QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_M))},
        {2, QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_I))},
        {28, QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_QuoteLeft))},
        {4, QKeySequence()},
        {49, QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Up))},
        {50, QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Down))},
        {81, QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Question))},
        {107, QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_D))},
    };
    // The lookup is static and needs only the command number, not a built item. A command without
    // a key, such as 4, must give an empty sequence.
    for (const Case& c : cases) EXPECT_EQ(UICMenuItem::keyEquivalentFor(c.command), c.key) << c.command;
}

TEST_F(MenuBarTest, NoTwoItemsOfTheBarShareAShortcut) {
    std::vector<QAction*> all;
    // The lambda calls itself, so it needs a named std::function captured by reference.
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            // An item that holds a submenu is entered and not collected itself. Hidden items are
            // left out, so the check covers what the bar shows at this moment, with Shift up.
            if (QMenu* sub = a->menu<QMenu*>()) walk(sub);
            else if (!a->shortcut().isEmpty() && a->isVisible()) all.push_back(a);
        }
    };
    walk(MainMenu::shared()->mainMenu());
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
            EXPECT_NE(all[i]->shortcut(), all[j]->shortcut()) << Shown(all[i]) << " / " << Shown(all[j]);
}

TEST_F(MenuBarTest, TitleFormatsNameTheSelection) {
    GObjRef a = FreePoint(10, 10), b = FreePoint(60, 10), c = FreePoint(60, 60), d = FreePoint(10, 60);
    GObjRef ab = Segment(a, b), bc = Segment(b, c), cd = Segment(c, d);
    UniChar out[256];
    // The selection is analysed anew before each title, since the formatter takes its names and
    // counts from it. The text is read back up to its terminator, so leftovers of a longer earlier
    // title in the shared buffer do no harm.
    auto title = [&](uint32_t id, uint32_t format) {
        UIC_AnalyseSelection();
        OS_Menu_FormatCommandTitle(id, format, out, 256);
        return QString::fromUtf16(out).toStdString();
    };
    Select({ab, bc, cd});
    EXPECT_EQ(title(48, kUICFormatGenus), "Hide Segments");
    Select({ab});
    EXPECT_EQ(title(48, kUICFormatGenus), "Hide Segment");
    Select({a, b, c, d});
    // Four selected points name the polygon by its number of corners; the plain format in the next
    // check ignores the selection.
    EXPECT_EQ(title(27, kUICFormatPolygonName), "Quadrilateral Interior");
    EXPECT_EQ(title(26, kUICFormatPlain), "Polygon Interior");
    Select({a, ab});
    EXPECT_EQ(title(76, kUICFormatPointAndOthers), "Merge Point to Segment");
}

TEST_F(MenuBarTest, LeavingTheArcInteriorModeTakesItsSubmenuAway) {
    UICMenuItem* interior = ItemFor(9);
    ASSERT_NE(interior, nullptr);
    // Gives the item a known shortcut that can be followed: it moves to the first submenu item
    // while the mode lasts and returns afterwards.
    interior->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_P)));
    // The cast to QAction comes first because the reference stands for the QAction address, and a
    // base class pointer need not equal the pointer to the derived object.
    const uint64_t ref = reinterpret_cast<uintptr_t>(static_cast<QAction*>(interior));
    OS_Menu_UpdateCommandItem(ref, 18, kUICFormatArcInterior, kUICFormatPlain, 1, 1);
    QMenu* sub = interior->menu<QMenu*>();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->actions().size(), 2);
    EXPECT_EQ(Shown(sub->actions()[0]), "Arc Sectors");
    EXPECT_EQ(Shown(sub->actions()[1]), "Arc Segments");
    EXPECT_EQ(sub->actions()[0]->shortcut(), QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_P)));
    EXPECT_TRUE(interior->shortcut().isEmpty());
    // Done while the submenu still exists: leaving the mode below removes it, and sub must not be
    // used after that.
    ArcInteriorState::recordChosenItem(sub->actions()[1]);
    EXPECT_TRUE(ArcInteriorState::arcSegmentWasClicked());
    // The new format comes before the old one, so the same two formats in reverse order mean
    // leaving the mode.
    OS_Menu_UpdateCommandItem(ref, 30, kUICFormatPlain, kUICFormatArcInterior, 1, 1);
    EXPECT_EQ(interior->menu<QMenu*>(), nullptr);
    EXPECT_EQ(interior->shortcut(), QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_P)));
    EXPECT_EQ(Shown(interior), "Interior");
    // Recording an item that is neither of the two arc choices clears both flags, so an earlier
    // choice does not linger.
    ArcInteriorState::recordChosenItem(interior);
    EXPECT_FALSE(ArcInteriorState::arcSegmentWasClicked());
    EXPECT_FALSE(ArcInteriorState::arcSectorWasClicked());
}

TEST_F(MenuBarTest, LeavingTheTextStyleModeClearsTheTextStyleChecks) {
    UICMenuItem* textStyle = ItemFor(98);
    ASSERT_NE(textStyle, nullptr);
    QAction* bold = MainMenu::shared()->item("textStyleMenu_boldItem");
    MFS_Style style;
    // Fills every attribute first, so that the weight set next is the only one that differs.
    MFS_Style_Fill(&style, 0);
    style.attr[kMFSStyleWeight] = 2;
    MainMenu::shared()->textStyleMenu_checkTextStyleSubmenuItems(&style);
    EXPECT_TRUE(bold->isChecked());
    EXPECT_TRUE(bold->isEnabled());
    const uint64_t ref = reinterpret_cast<uintptr_t>(static_cast<QAction*>(textStyle));
    // The old format is the text style one and the new one is plain, which is what triggers the
    // clearing. Bold must end up both unchecked and disabled.
    OS_Menu_UpdateCommandItem(ref, 176, kUICFormatPlain, kUICFormatTextStyle, 0, 1);
    EXPECT_FALSE(bold->isChecked());
    EXPECT_FALSE(bold->isEnabled());
}

TEST_F(MenuBarTest, AnUnknownReferenceIsNeverTouched) {
    // The engine's tests register made-up references; they are only passed on.
    int seen = 0;
    static int* counter = &seen;
    // Takes the place of the hook the fixture installed. TearDown resets the shell hooks, so the
    // replacement ends with this test.
    OS_ShellHooks().updateCommandItem = [](uint64_t, uint32_t, uint32_t, uint32_t, bool, bool) { ++*counter; };
    // 12345 is not the address of any item. It must reach the hook once as a plain number, without
    // being treated as a pointer on the way.
    OS_Menu_UpdateCommandItem(12345, 1, kUICFormatGenus, 0, 1, 1);
    EXPECT_EQ(seen, 1);
}

}  // namespace
