// The menu bar from the menu resource, and the command items' updates.
//
// The build merges the resource into the interface file's main menu:
//
//   main menu before    [interface menus ...] [last two]
//   main menu after     [interface menus ...] [resource menus ...] [last two]
//
// The resource's File menu is not shown: its Document Options… item moves
// into the interface File menu, before the item tagged 999 and after a new
// separator.  Preferences… takes the place of the interface's placeholder.
#include "platform/menubar.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/strres.h"
#include "engine/base/ustr.h"
#include "engine/commands/uic.h"
#include "engine/core/genus.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/interact/track.h"
#include "engine/mfs/mfsedit.h"
#include "platform/hooks.h"
#include "platform/os.h"
#include "platform/strbridge.h"

namespace {

// The commands of the resource that the builder treats apart.
constexpr uint32_t kCommandUndo = 25;
constexpr uint32_t kCommandRedo = 26;
constexpr uint32_t kCommandPreferences = 80;
constexpr uint32_t kCommandTextStyle = 98;
constexpr uint32_t kCommandDocumentOptions = 107;
constexpr uint32_t kCommandCustomTransforms = 138;

// The sketch interactions that may go on while a menu is open (mode bits
// 2, 4, 8 and 16); the others end when a menu opens.
constexpr uint16_t kMenuFriendlyModes = 30;

// The interface File menu's item before which Document Options… goes.
constexpr int kFileMergeTag = 999;

// The commands only the context menu shows, in the order it copies them.
constexpr uint32_t kExtraCommands[] = {130, 131, 132, 133, 134, 135, 128, 129, 140, 141, 142, 143, 144, 145};
// Fourteen at present. OS_Menu_BuildMainMenu adds this to the counted registrations when it
// reserves entries, so a command added to the list gets its room without another edit.
constexpr uint32_t kExtraCommandCount = sizeof(kExtraCommands) / sizeof(kExtraCommands[0]);

// Title templates and titles are formatted into this many units.
constexpr size_t kTitleUnits = 256;
// The title of the Arc Interior command when several arcs are selected.
constexpr uint32_t kTitleArcInteriors = 18;
// The polygon names: genus 44 + the number of vertices (47 Triangle).
constexpr uint32_t kPolygonNameGenusBase = 44;

// What the last build added, taken down before a new build.
struct BuiltMenus {
    // A QPointer turns null when Qt deletes its object, for instance an item that goes with its
    // parent menu, so TakeDownBuiltMenus can delete what is left without freeing anything twice.
    std::vector<QPointer<QMenu>> menus;
    std::vector<QPointer<QAction>> added;  // merged items and their separators
    QPointer<QAction> hiddenPlaceholder;
};
BuiltMenus& Built() {
    static BuiltMenus built;
    return built;
}

// The addresses entered by OS_Menu_EnterCommandItem and not yet left. A lookup compares addresses
// and never reads through them, so a reference to an item that is gone can still be tested.
std::unordered_set<void*>& LiveItems() {
    static std::unordered_set<void*> items;
    return items;
}

// ---- Reading the resource ----------------------------------------------------------------

bool Read16(OSMenuCursor* c, uint32_t* v) {
    // The offset is compared with the size before the subtraction, which would wrap otherwise.
    // With size 10 and offset 9 one byte is left, so the read fails. The damaged mark stays set,
    // which makes every later read fail and ends the loops over items.
    if (c->damaged || c->offset > c->size || c->size - c->offset < 2) {
        c->damaged = 1;
        return false;
    }
    *v = uint32_t{c->bytes[c->offset]} | uint32_t{c->bytes[c->offset + 1]} << 8;
    c->offset += 2;
    return true;
}

// Takes a 64-bit count and compares it with the bytes left instead of adding it to the offset, so
// a huge length cannot wrap past the check.
bool Skip(OSMenuCursor* c, uint64_t n) {
    if (c->damaged || c->offset > c->size || c->size - c->offset < n) {
        c->damaged = 1;
        return false;
    }
    c->offset += static_cast<size_t>(n);
    return true;
}

struct MenuHeader {
    uint32_t itemCount = 0;
    QString title;
    bool colorMenu = false;
};

// The record's header, inline title and title codes.
bool ReadHeader(OSMenuCursor* c, MenuHeader* h) {
    // Of the four words only the second, the item count, is kept. The others are read into v just
    // to move the cursor past them.
    uint32_t v = 0;
    if (!Read16(c, &v) || !Read16(c, &h->itemCount) || !Read16(c, &v) || !Read16(c, &v)) return false;
    const size_t start = c->offset;
    size_t end = start;
    while (end < c->size && c->bytes[end] != 0) ++end;
    // A title that runs to the end of the data without its zero byte is damage; the scan itself
    // never reads past the size.
    if (end >= c->size) {
        c->damaged = 1;
        return false;
    }
    h->title = QString::fromUtf8(reinterpret_cast<const char*>(c->bytes + start), static_cast<qsizetype>(end - start));
    // The title takes its bytes, the zero and, if needed, one more byte to keep the words after it
    // on an even length: 4 characters take 6 bytes, and 5 characters also take 6.
    const uint64_t padded = (uint64_t{end - start} + 2) & ~uint64_t{1};
    if (!Skip(c, padded)) return false;
    for (;;) {
        uint32_t code = 0;
        if (!Read16(c, &code)) return false;
        if (code == 0) break;
        // Small codes are entries of the title list counted from 1, so code 1 reads entry 0. Such
        // an entry replaces the inline title, and the last one wins. Larger codes carry a length
        // and that many bytes, which are skipped even when the code is not known here; code 0 ends
        // the list.
        if (code < 256) {
            h->title = StrRes_CopyCFString(kUICMenuTitleList, code - 1);
        } else {
            uint32_t length = 0;
            if (!Read16(c, &length) || !Skip(c, length)) return false;
            if (code == kUICMenuTitleCodeColor) h->colorMenu = true;
        }
    }
    return true;
}

// Walks one record without building anything, counting the registrations
// of its command items.
void CountRecord(OSMenuCursor* c, uint32_t* count) {
    MenuHeader h;
    if (!ReadHeader(c, &h)) return;
    for (uint32_t i = 0; i < h.itemCount && !c->damaged; ++i) {
        uint32_t code = 0;
        if (!Read16(c, &code)) return;
        if (code == kUICMenuItemSubmenu) {
            // The limit bounds the recursion on nested submenus. The early return leaves the depth
            // raised, which does no harm because the damaged mark stops the whole walk.
            if (++c->depth > kOSMenuMaxDepth) {
                c->damaged = 1;
                return;
            }
            CountRecord(c, count);
            --c->depth;
        } else if (code & kUICMenuItemCommand) {
            uint32_t command = kUICNoCommand;
            // The low 15 bits are the menu code, so 0x8019 gives 0x19. A code that belongs to no
            // command makes no item in the build either, so it is not counted.
            if (!UIC_CommandForMenuCode(code & 0x7fff, &command)) continue;
            // Undo and Redo also get an item for Shift. Preferences gets one item in the
            // interface's menu and another in the resource's own menu, as AddCommandItem goes on
            // after placing the first.
            const bool twoItems =
                command == kCommandUndo || command == kCommandRedo || command == kCommandPreferences;
            *count += twoItems ? 2 : 1;
        }
    }
}

// Qt reads a single & in a title as the mark of a shortcut letter, so "A & B" has to be passed as
// "A && B" to show as written.
QString Escaped(QString title) { return title.replace(QLatin1Char('&'), QLatin1String("&&")); }

// An action can be shown by several objects, not all of them menus; the first menu found is the
// answer. Null means that the action is null or in no menu.
QMenu* MenuHolding(QAction* action) {
    if (!action) return nullptr;
    for (QObject* o : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o)) return menu;
    return nullptr;
}

// The new item belongs to the caller, so each use below gives it a parent menu at once. Null means
// that the shell has no such hook or could not register an entry.
QAction* NewCommandItem(uint32_t command) {
    auto make = OS_ShellHooks().newCommandItem;
    return make ? static_cast<QAction*>(make(command)) : nullptr;
}

// Before a menu opens the commands are brought up to date and the sketch
// interactions that cannot go on under a menu end.
void PrepareToOpen(QMenu* menu) {
    // The modes end first and the flush comes second, so updates queued while a mode ends still
    // reach the items before the menu shows. With the menu as context, the connection ends when
    // the menu is deleted.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [] {
        Track_CancelModesExcept(kMenuFriendlyModes);
        UIC_FlushPendingUpdates();
    });
}

// The resource's File menu: its Document Options… item moves into the
// interface File menu; the rest is dropped with the menu.
void MergeFileMenu(QMenu* resourceFile) {
    // Runs after the resource's File menu has been filled, since it looks for a finished item in
    // it. The command is found through the item's entry, not its title, so the language of the
    // titles does not matter.
    QMenu* file = static_cast<QMenu*>(OS_ShellHooks().interfaceMenus ? OS_ShellHooks().interfaceMenus().fileMenu
                                                                      : nullptr);
    QAction* options = nullptr;
    for (QAction* a : resourceFile->actions())
        if (OS_Menu_IsCommandItem(a) && UIC_GetEntryCommand(OS_Menu_CommandItemEntry(a)) == kCommandDocumentOptions)
            options = a;
    QAction* tagged = nullptr;
    if (file)
        for (QAction* a : file->actions())
            if (a->property("tag").toInt() == kFileMergeTag) tagged = a;
    // Without both the item and the place to put it nothing moves, and the resource menu is
    // deleted with all it holds.
    if (!options || !tagged) {
        delete resourceFile;
        return;
    }
    resourceFile->removeAction(options);
    // The new parent has to be set before resourceFile is deleted at the end, or the item would be
    // deleted as its child.
    options->setParent(file);
    // Both insertions go directly before the tagged item, so the separator must come first: [Save]
    // [999] becomes [Save] [separator] [Document Options…] [999].
    QAction* separator = file->insertSeparator(tagged);
    file->insertAction(tagged, options);
    // The interface's File menu outlives a build, so both additions are recorded and deleted one
    // by one before the next build.
    Built().added.push_back(separator);
    Built().added.push_back(options);
    delete resourceFile;
}

void AddCommandItem(QMenu* menu, uint32_t command) {
    const OSInterfaceMenus ui = OS_ShellHooks().interfaceMenus ? OS_ShellHooks().interfaceMenus()
                                                               : OSInterfaceMenus{};
    if (command == kCommandPreferences) {
        auto* placeholder = static_cast<QAction*>(ui.preferencesPlaceholder);
        if (QMenu* holder = MenuHolding(placeholder)) {
            if (QAction* item = NewCommandItem(command)) {
                // Keeps the modifiers of the placeholder's first key but always uses the comma as
                // the key. A placeholder without a shortcut gives Control and comma.
                const QKeyCombination keys = placeholder->shortcut().isEmpty()
                                                 ? QKeyCombination(Qt::ControlModifier, Qt::Key_Comma)
                                                 : QKeyCombination(placeholder->shortcut()[0].keyboardModifiers(),
                                                                   Qt::Key_Comma);
                item->setShortcut(QKeySequence(keys));
                item->setParent(holder);
                holder->insertAction(placeholder, item);
                // The placeholder is only hidden, since it belongs to the interface and shows
                // again when the built menus are taken down.
                placeholder->setVisible(false);
                Built().added.push_back(item);
                Built().hiddenPlaceholder = placeholder;
            }
        }
    }
    if (command == kCommandCustomTransforms) {
        // The shell fills this part of the menu itself, so no command item is made for the
        // command.
        if (auto take = OS_ShellHooks().registerCustomTransformMenu) take(menu);
        return;
    }
    if (command == kCommandTextStyle) {
        auto* holder = static_cast<QAction*>(ui.textStyleSubmenuItem);
        QMenu* submenu = holder ? holder->menu<QMenu*>() : nullptr;
        if (!submenu) return;
        // The interface's item is added only while it is in no menu. Deleting a built menu ends
        // its hold on the item, so the next build can add it again.
        if (!MenuHolding(holder)) menu->addAction(holder);
        if (QAction* item = NewCommandItem(command)) {
            item->setParent(submenu);
            submenu->addAction(item);
            // The submenu belongs to the interface and is not deleted with the built menus, so
            // this item has to be recorded.
            Built().added.push_back(item);
        }
        return;
    }
    // Items added here are children of a menu being built and are deleted with it, so they need no
    // record of their own.
    QAction* item = NewCommandItem(command);
    if (!item) return;
    item->setParent(menu);
    menu->addAction(item);
    if (command == kCommandUndo || command == kCommandRedo) {
        auto alternate = OS_ShellHooks().newShiftedAlternate;
        // The alternate is made from the plain item and added right after it. When the hook is
        // missing or gives null, the plain item stands alone.
        if (auto* shifted = alternate ? static_cast<QAction*>(alternate(item)) : nullptr) {
            shifted->setParent(menu);
            menu->addAction(shifted);
        }
    }
}

// Takes down what the last build added (a build that replaces another).
void TakeDownBuiltMenus(QMenu* mainMenu) {
    BuiltMenus& built = Built();
    // The menus go first and take their child items with them; the list of added items then covers
    // those living in the interface's own menus. Entries that Qt has already deleted are null by
    // now and are passed over.
    for (QPointer<QMenu>& m : built.menus)
        if (m) {
            mainMenu->removeAction(m->menuAction());
            delete m.data();
        }
    for (QPointer<QAction>& a : built.added) delete a.data();
    if (built.hiddenPlaceholder) built.hiddenPlaceholder->setVisible(true);
    // Starts the record afresh, so taking down twice in a row does nothing the second time.
    built = BuiltMenus{};
}

// ---- Titles ------------------------------------------------------------------------------------

uint32_t CommonGenus(GObjRef first, bool (*take)(GObjRef obj, void* refcon), void* refcon, int32_t* count) {
    // The first object taken sets the genus itself, because the starting value stands for no
    // object and must not enter the common genus. When none is taken the answer is kGenusNone with
    // a count of 0.
    uint32_t genus = kGenusNone;
    *count = 0;
    for (GObjRef obj = first; obj; obj = obj->nextSelGObj) {
        if (!take(obj, refcon)) continue;
        genus = *count == 0 ? obj->d.genus : Genus_CommonSuper(genus, obj->d.genus);
        ++*count;
    }
    return genus;
}

// Passes form 1 for a count above one, else form 0, so a count of 0 gets the same form as one.
MsgArg Noun(uint32_t genus, int32_t count) { return MsgArg_KindNoun(genus, count > 1 ? 1 : 0); }

}  // namespace

// ---- The menu bar -----------------------------------------------------------------------------

Bool OS_Menu_CountRegistrations(const uint8_t* resource, size_t size, uint32_t* count) {
    // A null resource is given the size 0, so the first read fails and the answer is 0.
    OSMenuCursor c{resource, resource ? size : 0, 0, 0, 0};
    uint32_t v = 0, n = 0;
    // Three words come before the first record. When they cannot be read, count is left as it was.
    if (!Read16(&c, &v) || !Read16(&c, &v) || !Read16(&c, &v)) return 0;
    CountRecord(&c, &n);
    if (count) *count = n;
    return c.damaged ? 0 : 1;
}

TnqErr OS_Menu_BuildMainMenu(const uint8_t* resource, size_t size) {
    const OSInterfaceMenus ui = OS_ShellHooks().interfaceMenus ? OS_ShellHooks().interfaceMenus()
                                                               : OSInterfaceMenus{};
    auto* mainMenu = static_cast<QMenu*>(ui.mainMenu);
    if (!mainMenu) return kOSMenuNoEntries;
    uint32_t registrations = 0;
    // The whole resource is walked before anything is taken down, so a damaged one leaves the
    // present menus in place.
    if (!OS_Menu_CountRegistrations(resource, size, &registrations)) return kOSMenuDamaged;
    TakeDownBuiltMenus(mainMenu);

    std::vector<QAction*> kept;
    for (int i = 0; i < 2 && !mainMenu->actions().isEmpty(); ++i) {
        QAction* last = mainMenu->actions().last();
        mainMenu->removeAction(last);
        // Each action is put in front, which keeps their order: from [A] [B] [C] [D] first D and
        // then C is removed, giving [C] [D]. Removing an action from a menu does not delete it.
        kept.insert(kept.begin(), last);
    }
    // Every item the resource makes, and the context menu's own items.
    if (!UIC_ReserveEntries(registrations + kExtraCommandCount)) return kOSMenuNoEntries;

    // Starts at byte 6, after the three words that OS_Menu_CountRegistrations reads ahead of the
    // first record.
    OSMenuCursor cursor{resource, size, 6, 0, 0};
    const int before = static_cast<int>(mainMenu->actions().size());
    OS_Menu_BuildMenuFromResource(&cursor, mainMenu);
    const QList<QAction*> all = mainMenu->actions();
    // The build only appends to the main menu, so what stands from index before onwards is new.
    // The menus among it are recorded for the next takedown, before the kept items go back behind
    // them.
    for (qsizetype i = before; i < all.size(); ++i)
        if (QMenu* m = all[i]->menu<QMenu*>()) Built().menus.push_back(m);
    for (QAction* a : kept) mainMenu->addAction(a);
    return kOSMenuBuilt;
}

// Fills the menu from the record at the cursor and calls itself for each submenu, whose record
// follows in line. After a call the cursor stands behind that record, where the outer one goes on.
// On damage it returns with the menu filled so far.
void OS_Menu_BuildMenuFromResource(OSMenuCursor* cursor, void* platformMenu) {
    auto* menu = static_cast<QMenu*>(platformMenu);
    if (!cursor || !menu) return;
    MenuHeader h;
    if (!ReadHeader(cursor, &h)) return;
    menu->setTitle(Escaped(h.title));
    if (h.colorMenu) OS_Menu_RegisterColorMenu(menu);
    for (uint32_t i = 0; i < h.itemCount && !cursor->damaged; ++i) {
        uint32_t code = 0;
        if (!Read16(cursor, &code)) return;
        if (code == kUICMenuItemSeparator) {
            menu->addSeparator();
        } else if (code == kUICMenuItemSubmenu) {
            if (++cursor->depth > kOSMenuMaxDepth) {
                cursor->damaged = 1;
                return;
            }
            auto* submenu = new QMenu(menu);
            PrepareToOpen(submenu);
            // The submenu is filled before it is placed, because its title, which tells whether it
            // is the File menu, comes from its own record, and MergeFileMenu needs its items.
            OS_Menu_BuildMenuFromResource(cursor, submenu);
            --cursor->depth;
            if (OS_Menu_IsFileMenu(submenu))
                MergeFileMenu(submenu);
            else
                menu->addMenu(submenu);
        } else if (code & kUICMenuItemCommand) {
            uint32_t command = kUICNoCommand;
            // A code without a command is passed over and the menu goes on with the next item.
            if (UIC_CommandForMenuCode(code & 0x7fff, &command)) AddCommandItem(menu, command);
        }
    }
}

void OS_Menu_TakeDownMainMenu() {
    const OSInterfaceMenus ui = OS_ShellHooks().interfaceMenus ? OS_ShellHooks().interfaceMenus()
                                                               : OSInterfaceMenus{};
    if (auto* mainMenu = static_cast<QMenu*>(ui.mainMenu)) TakeDownBuiltMenus(mainMenu);
}

uint32_t OS_Menu_ExtraCommandCount() { return kExtraCommandCount; }

// An index past the end gives kUICNoCommand, so a loop may also stop on that value.
uint32_t OS_Menu_ExtraCommand(uint32_t index) { return index < kExtraCommandCount ? kExtraCommands[index] : kUICNoCommand; }

// Compares titles, since a menu carries no other mark here. The doubled & that Escaped wrote is
// turned back first, so the title matches the string list again.
Bool OS_Menu_IsFileMenu(void* menu) {
    auto* m = static_cast<QMenu*>(menu);
    return m && QString(m->title()).replace(QLatin1String("&&"), QLatin1String("&")) ==
                    StrRes_CopyCFString(kUICMenuTitleList, kUICMenuTitleFile)
               ? 1
               : 0;
}

void OS_Menu_EnterCommandItem(void* item) {
    if (item) LiveItems().insert(item);
}

// Has to be called before the item is freed: OS_Menu_CommandItemEntry and
// OS_Menu_UpdateCommandItem use an address in the set as a live QAction.
void OS_Menu_LeaveCommandItem(void* item) { LiveItems().erase(item); }

Bool OS_Menu_IsCommandItem(void* item) { return item && LiveItems().count(item) ? 1 : 0; }

// Answers -1 for a reference that is not a live command item and for one on which no entry number
// was set.
int32_t OS_Menu_CommandItemEntry(void* item) {
    if (!OS_Menu_IsCommandItem(item)) return -1;
    const QVariant entry = static_cast<QAction*>(item)->property(kOSMenuEntryProperty);
    return entry.isValid() ? entry.toInt() : -1;
}

// ---- Titles and updates -------------------------------------------------------------------------

size_t OS_Menu_FormatCommandTitle(uint32_t titleId, uint32_t format, UniChar* out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    UniChar tmpl[kTitleUnits];
    StrRes_GetUTF16(1, titleId, tmpl, kTitleUnits);
    if (format == kUICFormatUndo) {
        // The undo state supplies the template in place of the one just read. Title 69 asks for 69
        // and every other title for 71, and no arguments are needed.
        Undo_GetMenuTitle(tmpl, kTitleUnits, titleId == 69 ? 69 : 71);
        return UStr_FormatCaretMessage(tmpl, out, nullptr, 0, capacity);
    }
    Sketch* sketch = Sketch_GetCurrent();
    GObjRef first = sketch ? sketch->firstSelGObj : nullptr;
    MsgArg args[2] = {};
    uint32_t argCount = 0;
    uint32_t genus = 0;
    int32_t count = 0;
    switch (format) {
        case kUICFormatGenus:
        case kUICFormatGenusChecked:
        case kUICFormatGenusPlain:
            UIC_GetSelectionGenus(&genus, &count);
            args[argCount++] = Noun(genus, count);
            break;
        case kUICFormatMotionGenus:
            UIC_GetSelectionSummary(&genus, &count);
            args[argCount++] = Noun(genus, count);
            break;
        case kUICFormatAxis:
            args[argCount++] = Noun(kGenusAxis, 1);
            break;
        case kUICFormatPolygonName:
            UIC_GetSelectionGenus(&genus, &count);
            // The number of selected objects picks the name: 5 gives genus 49. A negative count is
            // raised to 0 before the cast, which would turn it into a huge number. The noun takes
            // the single form, as the name already tells the number.
            args[argCount++] = Noun(kPolygonNameGenusBase + static_cast<uint32_t>(std::max(count, 0)), 1);
            break;
        case kUICFormatParentsGenus: {
            // The selection, then the objects among its parents.
            UIC_GetSelectionGenus(&genus, &count);
            args[argCount++] = Noun(genus, count);
            uint32_t parentsGenus = kGenusNone;
            int32_t parents = 0;
            for (GObjRef obj = first; obj; obj = obj->nextSelGObj) {
                const uint32_t n = GObjList_Count(obj->parents);
                for (uint32_t i = 0; i < n; ++i) {
                    GObjRef parent = GObjList_GetItem(obj->parents, i);
                    // Null parents and those that are not geometric are left out of both the genus
                    // and the count, so they do not widen the noun.
                    if (!parent || !Genus_IsA(parent->d.genus, kGenusGeometric)) continue;
                    parentsGenus = parents == 0 ? parent->d.genus : Genus_CommonSuper(parentsGenus, parent->d.genus);
                    ++parents;
                }
            }
            args[argCount++] = Noun(parentsGenus, parents);
            break;
        }
        case kUICFormatPointAndOthers:
        case kUICFormatPictureAndOthers: {
            // The most recently selected point (picture) moves; the others
            // are what it goes to.
            const uint32_t moverGenus = format == kUICFormatPointAndOthers ? kGenusPoint : kGenusPicture;
            GObjRef mover = nullptr;
            for (GObjRef obj = first; obj && !mover; obj = obj->nextSelGObj)
                if (Genus_IsA(obj->d.genus, moverGenus)) mover = obj;
            // Without a mover the noun falls back to the plain genus, and every selected object
            // then counts among the others.
            args[argCount++] = Noun(mover ? mover->d.genus : moverGenus, 1);
            struct Others {
                GObjRef mover;
            } others{mover};
            int32_t n = 0;
            // CommonGenus takes a plain function pointer, so the lambda cannot capture and gets
            // the mover through refcon. With a point and two segments selected, the second noun is
            // the segments' common genus in form 1.
            const uint32_t g = CommonGenus(
                first, [](GObjRef obj, void* r) { return obj != static_cast<Others*>(r)->mover; }, &others, &n);
            args[argCount++] = Noun(g, n);
            break;
        }
        case kUICFormatNonMeasurements: {
            int32_t n = 0;
            const uint32_t g = CommonGenus(
                first, [](GObjRef obj, void*) { return !Genus_IsA(obj->d.genus, kGenusMeasurement); }, nullptr, &n);
            args[argCount++] = Noun(g, n);
            break;
        }
        default:
            break;
    }
    return UStr_FormatCaretMessage(tmpl, out, args, argCount, capacity);
}

void OS_Menu_UpdateCommandItem(uint64_t item, uint32_t titleId, uint32_t format, uint32_t previousFormat,
                               Bool enabled, Bool titleChanged) {
    // The shell's hook runs first and for every reference. The rest applies only to a live command
    // item, which is checked by address before the cast.
    OS_ShellHooks().updateCommandItem(item, titleId, format, previousFormat, enabled != 0, titleChanged != 0);
    void* ref = reinterpret_cast<void*>(static_cast<uintptr_t>(item));
    if (!OS_Menu_IsCommandItem(ref)) return;
    auto* action = static_cast<QAction*>(ref);
    const OSShellHooks& hooks = OS_ShellHooks();

    // Leaving a mode undoes what entering it did.
    if (previousFormat == kUICFormatArcInterior && format != kUICFormatArcInterior && hooks.removeArcInteriorSubmenu)
        hooks.removeArcInteriorSubmenu(action);
    if (previousFormat == kUICFormatTextStyle) {
        if (hooks.checkTextStyleItems) hooks.checkTextStyleItems(nullptr);
        if (format != kUICFormatTextStyle && hooks.showStyleInTextPalette) hooks.showStyleInTextPalette(nullptr);
    }
    // This mode has no title or check mark of its own: the enabled state goes to the
    // transformations' items together, and the command item is left alone.
    if (format == kUICFormatCustomTransforms) {
        if (hooks.enableCustomTransformItems) hooks.enableCustomTransformItems(enabled != 0);
        return;
    }
    // The submenu is added only on entering the mode, so repeated updates within it do not add
    // another.
    if (format == kUICFormatArcInterior && previousFormat != kUICFormatArcInterior && hooks.addArcInteriorSubmenu)
        hooks.addArcInteriorSubmenu(action);
    if (!titleChanged) {
        action->setEnabled(enabled != 0);
        return;
    }

    UniChar title[kTitleUnits];
    OS_Menu_FormatCommandTitle(titleId, format, title, kTitleUnits);
    action->setText(Escaped(QString::fromUtf16(title)));
    switch (format) {
        case kUICFormatTextStyle: {
            MFS_Style style{};
            if (MFSEdit_GetCurrentTextStyle(&style)) {
                if (hooks.checkTextStyleItems) hooks.checkTextStyleItems(&style);
                if (hooks.showStyleInTextPalette) hooks.showStyleInTextPalette(&style);
            }
            break;
        }
        case kUICFormatArcInterior:
            // Title 18 is the one for several arcs, so it alone asks for the plural texts.
            if (hooks.updateArcInteriorText) hooks.updateArcInteriorText(titleId == kTitleArcInteriors);
            break;
        default: {
            // The item is checkable only while it shows a check mark, so an ordinary command has
            // no empty box. Text Style and Arc Interior do not come here and keep their state.
            const bool checked = format == kUICFormatGenusChecked || format == kUICFormatChecked;
            action->setCheckable(checked);
            action->setChecked(checked);
            break;
        }
    }
    action->setEnabled(enabled != 0);
}

// ---- Colour menus --------------------------------------------------------------------------------

void OS_Menu_RegisterNewColors(const ColorPalette* palette) { OS_ShellHooks().rebuildColorMenus(palette); }

void OS_Menu_RegisterColorMenu(void* menu) {
    if (menu && OS_ShellHooks().registerColorMenu) OS_ShellHooks().registerColorMenu(menu);
}

Bool OS_Menu_GetColorTableColor(int32_t index, RGBColorStruct* out) {
    if (!out) return 0;
    // With a hook present its answer is final, and the palette is read only when there is none.
    if (OS_ShellHooks().colorTableColor) return OS_ShellHooks().colorTableColor(index, out) ? 1 : 0;
    const ColorPalette* palette = Color_GetCurrentPalette();
    // The negative test has to come before the cast, which would make -1 a large unsigned number.
    // On failure out is left unchanged.
    if (!palette || index < 0 || static_cast<uint32_t>(index) >= palette->count) return 0;
    *out = palette->entries[index].rgb;
    return 1;
}

void* OS_Menu_NewColorPopupMenu(Bool includeOther, const RGBColorStruct* checked) {
    return OS_ShellHooks().newColorPopupMenu ? OS_ShellHooks().newColorPopupMenu(includeOther != 0, checked) : nullptr;
}

// ---- Popups --------------------------------------------------------------------------------------

Bool OS_Menu_NewPopupMenu(void** menuOut, void** handleOut) {
    void* menu = OS_ShellHooks().newPopupMenu ? OS_ShellHooks().newPopupMenu() : nullptr;
    // Both results are the same pointer. OS_Menu_DisposePopupMenu uses only the handle, so the
    // caller has to keep that one.
    if (menuOut) *menuOut = menu;
    if (handleOut) *handleOut = menu;
    return menu ? 1 : 0;
}

Bool OS_Menu_TrackPopupMenu(void* menu, void*, INT_Point point, int32_t, void* checkedItem, void** chosenOut) {
    void* chosen = menu && OS_ShellHooks().trackPopupMenu ? OS_ShellHooks().trackPopupMenu(menu, point, checkedItem)
                                                          : nullptr;
    // Written even when nothing was chosen, so the caller finds null there and not an old value.
    if (chosenOut) *chosenOut = chosen;
    return chosen ? 1 : 0;
}

void OS_Menu_DisposePopupMenu(void*, void* handle) {
    if (handle && OS_ShellHooks().disposePopupMenu) OS_ShellHooks().disposePopupMenu(handle);
}

int32_t OS_Menu_TrackTextVariantsMenu(INT_Point point, int32_t count, int32_t checked, GObjRef obj) {
    if (count <= 0 || !OS_ShellHooks().trackTextVariantsMenu) return 0;
    const int32_t chosen = OS_ShellHooks().trackTextVariantsMenu(point, count, checked, obj);
    // Choices count from 1 and 0 means none. With a count of 3 an answer of 3 passes, while 4 or
    // -1 becomes 0.
    return chosen >= 1 && chosen <= count ? chosen : 0;
}

// ---- Menus the engine builds -----------------------------------------------------------------------

Bool OS_Menu_AddItem(void* platformMenu, uint32_t kind, const UniChar* title, Bool checked, int32_t, void*,
                     void** itemOut) {
    auto* menu = static_cast<QMenu*>(platformMenu);
    if (!menu) return 0;
    if (kind == kOSMenuItemSeparator) {
        menu->addSeparator();
        return 1;
    }
    QAction* item = menu->addAction(Escaped(title ? QString::fromUtf16(title) : QString()));
    item->setCheckable(checked != 0);
    item->setChecked(checked != 0);
    item->setEnabled(kind == kOSMenuItemEnabled);
    // Handed out only for an enabled item. For a separator or a disabled item itemOut is not
    // written, though the answer is 1, so the caller has to set it beforehand.
    if (kind == kOSMenuItemEnabled && itemOut) *itemOut = item;
    return 1;
}

Bool OS_Menu_AddSubmenu(void* platformMenu, void** submenuOut, void*, const UniChar* title, Bool checked) {
    auto* menu = static_cast<QMenu*>(platformMenu);
    if (!menu) return 0;
    auto* submenu = new QMenu(Escaped(title ? QString::fromUtf16(title) : QString()), menu);
    // The check mark goes on the action that stands for the submenu in its parent menu. The
    // submenu is a child of that menu and is deleted with it.
    QAction* holder = menu->addMenu(submenu);
    holder->setCheckable(checked != 0);
    holder->setChecked(checked != 0);
    if (submenuOut) *submenuOut = submenu;
    return 1;
}
