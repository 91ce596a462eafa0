/*
 * Translates Qt input into the engine's terms with stateless functions. Special keys become edit
 * keys through a switch, and Mac key codes and Qt keys are converted both ways by searching one
 * shared table. Mouse modifiers are gathered into one word, and view positions become engine
 * points. Keys without a counterpart give kEditKeyNone or 0, so callers must test for that.
 */
#include "Corvantis/widgets/InputMapping.h"

#include <QKeyEvent>

#include "engine/base/intgeom.h"
#include "engine/interact/track.h"

// Ctrl matters only for Left and Right: Ctrl+Alt+Left gives kEditKeyControlLeft, while Ctrl+Up is
// plain kEditKeyUp and Ctrl+Alt+Up is kEditKeyOptionUp.
EditKey editKeyForKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool control = modifiers & Qt::ControlModifier;
    const bool option = modifiers & Qt::AltModifier;
    switch (key) {
        case Qt::Key_Escape: return kEditKeyEscape;
        case Qt::Key_Left: return control ? kEditKeyControlLeft : option ? kEditKeyOptionLeft : kEditKeyLeft;
        case Qt::Key_Right: return control ? kEditKeyControlRight : option ? kEditKeyOptionRight : kEditKeyRight;
        case Qt::Key_Up: return option ? kEditKeyOptionUp : kEditKeyUp;
        case Qt::Key_Down: return option ? kEditKeyOptionDown : kEditKeyDown;
        case Qt::Key_Backspace: return kEditKeyDeleteBackward;
        case Qt::Key_Delete: return kEditKeyDeleteForward;
        case Qt::Key_Return:
        case Qt::Key_Enter: return kEditKeyReturn;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return kEditKeyTab;
        case Qt::Key_Home: return kEditKeyHome;
        case Qt::Key_End: return kEditKeyEnd;
        case Qt::Key_PageUp: return kEditKeyPageUp;
        case Qt::Key_PageDown: return kEditKeyPageDown;
        default: return kEditKeyNone;
    }
}

EditKey editKeyForKeyEvent(const QKeyEvent& event) { return editKeyForKey(event.key(), event.modifiers()); }

namespace {

struct KeyPair {
    uint16_t mac;
    int qt;
};

// Return and Enter both map back to their own codes; the table is read
// first match first.
constexpr KeyPair kKeyPairs[] = {
    {kMacKeyReturn, Qt::Key_Return},    {kMacKeyTab, Qt::Key_Tab},
    {kMacKeyDelete, Qt::Key_Backspace}, {kMacKeyEscape, Qt::Key_Escape},
    {kMacKeyEnter, Qt::Key_Enter},      {kMacKeyHome, Qt::Key_Home},
    {kMacKeyPageUp, Qt::Key_PageUp},    {kMacKeyForwardDelete, Qt::Key_Delete},
    {kMacKeyEnd, Qt::Key_End},          {kMacKeyPageDown, Qt::Key_PageDown},
    {kMacKeyLeft, Qt::Key_Left},        {kMacKeyRight, Qt::Key_Right},
    {kMacKeyDown, Qt::Key_Down},        {kMacKeyUp, Qt::Key_Up},
};

}  // namespace

int QtKeyForMacKeyCode(uint16_t macKeyCode) {
    for (const KeyPair& p : kKeyPairs)
        if (p.mac == macKeyCode) return p.qt;
    return 0;
}

uint16_t MacKeyCodeForQtKey(int key) {
    // Backtab has no row in the table, so it is turned into Tab first and gives 48.
    if (key == Qt::Key_Backtab) key = Qt::Key_Tab;
    for (const KeyPair& p : kKeyPairs)
        if (p.qt == key) return p.mac;
    return 0;
}

uint16_t EngineModifiersFor(Qt::KeyboardModifiers modifiers, bool rightButton) {
    uint16_t word = 0;
    if (modifiers & Qt::ShiftModifier) word |= kModShift;
    if (modifiers & Qt::AltModifier) word |= kModOption;
    // Ctrl and the right button set the same bits, so both together give the same word as either
    // alone.
    if ((modifiers & Qt::ControlModifier) || rightButton) word |= kModControl;
    return word;
}

// By the header's rule, the location (12.5, -40000) becomes x 13 and y -30000.
INT_Point EnginePointFor(QPointF location) {
    INT_Point p;
    p.y = INT_RoundToCoord(location.y());
    p.x = INT_RoundToCoord(location.x());
    return p;
}
