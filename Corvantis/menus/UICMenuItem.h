// A menu item that shows one engine command.
//
// The item decides nothing itself: it registers a command-state entry with
// itself as the entry's reference, and the engine's command refresh writes
// its title, check mark and enabled state through the platform's menu code.
// Choosing it sends it to the shared UICommandDispatch.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QPointer>

class UICMenuItem : public QAction {
    Q_OBJECT
public:
    // A registered item for the command, with its key equivalent.  Check
    // entry() afterwards: -1 when the command table had no free entry.
    UICMenuItem(uint32_t command, bool permitKeyboardShortcuts, QObject* parent = nullptr);
    // The item shown instead of other while Shift is held: the same command,
    // its own entry, other's key in upper case with Ctrl and Shift.
    static UICMenuItem* shiftedAlternateTo(UICMenuItem* other, QObject* parent = nullptr);
    // An item that shares another item's entry (and does not own it).
    static UICMenuItem* sharingEntry(int32_t entry, QObject* parent = nullptr);
    ~UICMenuItem() override;

    int32_t entry() const { return command_; }
    void setCommand(int32_t entry);
    bool ownsCommand() const { return ownsCommand_; }
    bool isShiftedAlternate() const { return alternate_; }

    // The key equivalent of a command from the key-equivalent row (string
    // list 3 entry 0): none for a space; letters turned to the other case,
    // an upper-case result meaning Ctrl+Shift; Select Parents and Select
    // Children the arrows.
    static QKeySequence keyEquivalentFor(uint32_t command);

    // Shows each Shift alternate instead of its item while Shift is held.
    static void setShiftHeld(bool held);

private:
    UICMenuItem(QObject* parent);
    void enterPlatform();

    int32_t command_ = -1;  // the command-state entry, not the command id
    bool ownsCommand_ = false;
    bool alternate_ = false;
    QPointer<UICMenuItem> alternateOf_;  // the item an alternate stands in for
};
