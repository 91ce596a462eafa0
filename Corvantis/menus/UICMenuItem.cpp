/*
 * Ties menu actions to engine command entries: an item registers an entry with its own address as
 * the reference, enters itself with the platform, and on being triggered goes to the shared
 * dispatcher. Shift alternates are paired with their normal items in a static list, and an
 * application event filter swaps the visibility of each pair as Shift goes down or up. The
 * destructor takes an item out of the platform before it gives up an entry it owns.
 */
#include "Corvantis/menus/UICMenuItem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <vector>

#include "Corvantis/menus/UICommandDispatch.h"
#include "engine/base/strres.h"
#include "engine/commands/uic.h"
#include "platform/menubar.h"
#include "platform/strbridge.h"

namespace {

// The key-equivalent row: one character per command id, read once.
constexpr uint32_t kKeyRowList = 3;
constexpr uint32_t kKeyRowEntry = 0;
constexpr uint32_t kSelectParents = 49;
constexpr uint32_t kSelectChildren = 50;

const std::u16string& KeyRow() {
    static const std::u16string row = StrRes_CopyCFString(kKeyRowList, kKeyRowEntry).toStdU16String();
    return row;
}

// Commands whose update procedure is not in yet never get a title from the
// engine; their items show these string list 1 titles meanwhile.
struct InitialTitle {
    uint32_t command;
    uint32_t title;
};
constexpr InitialTitle kInitialTitles[] = {
    {60, 138}, {65, 144}, {66, 145}, {67, 146}, {68, 147}, {80, 162}, {113, 219}, {137, 281}, {148, 278},
};

// Weak pointers, because an item can be deleted along with its parent; setShiftHeld drops the dead
// ones.
std::vector<QPointer<UICMenuItem>>& Alternates() {
    static std::vector<QPointer<UICMenuItem>> items;
    return items;
}

// Follows the Shift key through every key event of the application, before
// shortcuts are matched, so that Ctrl+Shift reaches the alternates.
class ShiftWatcher : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            bool held = key->modifiers().testFlag(Qt::ShiftModifier);
            // For the Shift key itself the event type decides, not the modifier flags: a press
            // counts as held and a release as not.
            if (key->key() == Qt::Key_Shift) held = t != QEvent::KeyRelease;
            UICMenuItem::setShiftHeld(held);
        }
        // The filter only watches; true would swallow the key.
        return false;
    }
};

void WatchShift() {
    static ShiftWatcher* watcher = nullptr;
    // Without an application there is nothing to filter yet; watcher stays null, so the next
    // alternate tries again.
    if (watcher || !qApp) return;
    watcher = new ShiftWatcher;
    watcher->setParent(qApp);
    qApp->installEventFilter(watcher);
}

}  // namespace

UICMenuItem::UICMenuItem(QObject* parent) : QAction(parent) {
    connect(this, &QAction::triggered, this, [this] { UICommandDispatch::shared()->dispatchCommand(this); });
}

UICMenuItem::UICMenuItem(uint32_t command, bool, QObject* parent) : UICMenuItem(parent) {
    // Every command item gets its command's key equivalent.
    setShortcut(keyEquivalentFor(command));
    for (const InitialTitle& t : kInitialTitles)
        if (t.command == command) setText(StrRes_CopyCFString(1, t.title).replace(QLatin1Char('&'), QLatin1String("&&")));
    setCommand(UIC_RegisterEntry(reinterpret_cast<uintptr_t>(this), command));
    // A negative entry means registration failed; the item then owns nothing and does not enter
    // the platform.
    ownsCommand_ = command_ >= 0;
    enterPlatform();
}

UICMenuItem* UICMenuItem::shiftedAlternateTo(UICMenuItem* other, QObject* parent) {
    if (!other || other->entry() < 0) return nullptr;
    auto* item = new UICMenuItem(parent);
    item->setText(QStringLiteral("A shifted replacement"));
    const QKeySequence key = other->shortcut();
    // Only the key is kept and its modifiers are replaced: Ctrl+S becomes Ctrl+Shift+S.
    if (!key.isEmpty()) item->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier,
                                                                       key[0].key())));
    item->setCommand(UIC_RegisterEntry(reinterpret_cast<uintptr_t>(item), UIC_GetEntryCommand(other->entry())));
    item->ownsCommand_ = item->command_ >= 0;
    if (item->command_ < 0) {
        delete item;
        return nullptr;
    }
    item->alternate_ = true;
    item->alternateOf_ = other;
    item->setVisible(false);
    Alternates().push_back(item);
    WatchShift();
    item->enterPlatform();
    return item;
}

// ownsCommand_ stays false, so deleting this item leaves the entry to its owner.
UICMenuItem* UICMenuItem::sharingEntry(int32_t entry, QObject* parent) {
    auto* item = new UICMenuItem(parent);
    item->setCommand(entry);
    item->enterPlatform();
    return item;
}

UICMenuItem::~UICMenuItem() {
    OS_Menu_LeaveCommandItem(this);
    if (ownsCommand_) UIC_UnregisterEntry(command_);
}

void UICMenuItem::setCommand(int32_t entry) {
    command_ = entry;
    setProperty(kOSMenuEntryProperty, entry);
}

void UICMenuItem::enterPlatform() {
    if (command_ >= 0) OS_Menu_EnterCommandItem(this);
}

// An id beyond the row, or a space in it, gives no key. In the row, S stands for Ctrl+S and s for
// Ctrl+Shift+S, since Qt's letter key codes are the upper-case characters; the two selection
// commands bypass the row.
QKeySequence UICMenuItem::keyEquivalentFor(uint32_t command) {
    if (command == kSelectParents) return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Up));
    if (command == kSelectChildren) return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Down));
    const std::u16string& row = KeyRow();
    if (command >= row.size() || row[command] == u' ') return QKeySequence();
    const char16_t c = row[command];
    if (c >= u'A' && c <= u'Z') return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(c)));
    if (c >= u'a' && c <= u'z')
        return QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key(c - u'a' + u'A')));
    // Punctuation: Qt's key codes of ASCII characters are the characters.
    return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(c)));
}

void UICMenuItem::setShiftHeld(bool held) {
    std::vector<QPointer<UICMenuItem>>& items = Alternates();
    for (size_t i = 0; i < items.size();) {
        UICMenuItem* alternate = items[i];
        if (!alternate || !alternate->alternateOf_) {
            // The next element moves into slot i, so i is not advanced.
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Qt disables a hidden action, so its shortcut is dead and only one of the two answers the
        // keys.
        alternate->setVisible(held);
        alternate->alternateOf_->setVisible(!held);
        ++i;
    }
}
