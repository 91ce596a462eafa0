// The one mapping of keyboard and mouse input to what the engine reads:
// edit keys, the modifier word of mouse events, sketch points, and the Mac
// virtual key codes the engine's tables are written in.
//
// Every window that hands input to the engine (the sketch view, the tool
// palette, the dialogs) maps it here, so that a key means one thing
// everywhere.
//
// Ctrl plays two Mac roles: Command for menu shortcuts and OS_CommandKeyDown,
// and Control for clicks and the edit keys 17 and 18.  They never meet in
// one gesture.  Alt is Option.
#pragma once

#include <cstdint>

#include <QPointF>
#include <Qt>

#include "engine/base/types.h"

class QKeyEvent;

// ---- Edit keys --------------------------------------------------------------
//
// The numbers by which the engine's keyboard handling (Key_HandleSpecialKey)
// knows special keys.  No key gives 10.
enum EditKey : uint32_t {
    kEditKeyNone = 0,
    kEditKeyEscape = 1,
    kEditKeyLeft = 2,
    kEditKeyRight = 3,
    kEditKeyUp = 4,
    kEditKeyDown = 5,
    kEditKeyDeleteBackward = 6,
    kEditKeyDeleteForward = 7,
    kEditKeyReturn = 8,
    kEditKeyTab = 9,
    kEditKeyHome = 11,
    kEditKeyEnd = 12,
    kEditKeyOptionLeft = 13,
    kEditKeyOptionRight = 14,
    kEditKeyOptionUp = 15,
    kEditKeyOptionDown = 16,
    kEditKeyControlRight = 17,
    kEditKeyControlLeft = 18,
    kEditKeyPageUp = 19,
    kEditKeyPageDown = 20,
};

// The edit key of a key and its modifiers, kEditKeyNone for any other key.
// Control is tested before Option; Backspace is the Mac Delete, Delete the
// forward delete, and Backtab (Shift-Tab as Qt reports it) is Tab.
EditKey editKeyForKey(int key, Qt::KeyboardModifiers modifiers);
EditKey editKeyForKeyEvent(const QKeyEvent& event);

// ---- Mac virtual key codes ------------------------------------------------------
//
// The codes the engine's tables name (53 Escape, 123..126 the arrows, ...)
// as Qt keys; 0 for a code that has no key here.
enum MacKeyCode : uint16_t {
    kMacKeyReturn = 36,
    kMacKeyTab = 48,
    kMacKeyDelete = 51,
    kMacKeyEscape = 53,
    kMacKeyEnter = 76,
    kMacKeyHome = 115,
    kMacKeyPageUp = 116,
    kMacKeyForwardDelete = 117,
    kMacKeyEnd = 119,
    kMacKeyPageDown = 121,
    kMacKeyLeft = 123,
    kMacKeyRight = 124,
    kMacKeyDown = 125,
    kMacKeyUp = 126,
};
int QtKeyForMacKeyCode(uint16_t macKeyCode);
// The other way; 0 for a key without a code here.
uint16_t MacKeyCodeForQtKey(int key);

// ---- Mouse input ------------------------------------------------------------------

// The engine's modifier word of a mouse event (engine/interact/track.h):
// Shift the four bits of kModShift, Alt kModOption, Ctrl kModControl, and a
// press of the right button adds kModControl.
uint16_t EngineModifiersFor(Qt::KeyboardModifiers modifiers, bool rightButton);

// A view location as an engine point: each coordinate rounded half away
// from zero and clamped to plus or minus 30000.
INT_Point EnginePointFor(QPointF location);
