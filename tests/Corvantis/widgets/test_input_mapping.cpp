// The one input mapping: key events to edit keys, Mac key codes to Qt keys,
// and mouse input to the engine's modifier word and points.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "Corvantis/widgets/InputMapping.h"
#include "engine/interact/track.h"

namespace {

// Feeds tables of input to conversion functions that need no window and compares the results. Keys
// are checked from Qt events to edit keys and, separately, between Mac codes and Qt keys in both
// directions. Mouse input is checked as a modifier word and as 16-bit points. A new mapping needs
// a row in the matching table.
TEST(InputMapping, EditKeysOfKeyEvents) {
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier,
                                shift = Qt::ShiftModifier, both = Qt::ControlModifier | Qt::AltModifier;
    // The rows also fix which modifier wins. With Control and Alt both held, Left gives the
    // Control variant. Up has an Alt variant but ignores Control, and Down ignores Shift.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        EditKey expected;
    } const cases[] = {
        {Qt::Key_Escape, none, kEditKeyEscape},        {Qt::Key_Escape, both, kEditKeyEscape},
        {Qt::Key_Left, none, kEditKeyLeft},            {Qt::Key_Left, alt, kEditKeyOptionLeft},
        {Qt::Key_Left, ctrl, kEditKeyControlLeft},     {Qt::Key_Left, both, kEditKeyControlLeft},
        {Qt::Key_Right, none, kEditKeyRight},          {Qt::Key_Right, alt, kEditKeyOptionRight},
        {Qt::Key_Right, both, kEditKeyControlRight},   {Qt::Key_Up, none, kEditKeyUp},
        {Qt::Key_Up, ctrl, kEditKeyUp},                {Qt::Key_Up, alt, kEditKeyOptionUp},
        {Qt::Key_Down, shift, kEditKeyDown},           {Qt::Key_Down, alt, kEditKeyOptionDown},
        {Qt::Key_Backspace, none, kEditKeyDeleteBackward}, {Qt::Key_Delete, ctrl, kEditKeyDeleteForward},
        {Qt::Key_Return, none, kEditKeyReturn},        {Qt::Key_Enter, Qt::KeypadModifier, kEditKeyReturn},
        {Qt::Key_Tab, none, kEditKeyTab},              {Qt::Key_Backtab, shift, kEditKeyTab},
        {Qt::Key_Home, none, kEditKeyHome},            {Qt::Key_End, none, kEditKeyEnd},
        {Qt::Key_PageUp, none, kEditKeyPageUp},        {Qt::Key_PageDown, none, kEditKeyPageDown},
        {Qt::Key_F1, none, kEditKeyNone},              {Qt::Key_A, ctrl, kEditKeyNone},
        {Qt::Key_Space, none, kEditKeyNone},
    };
    for (const Case& c : cases) {
        // Names the key in a failure, as the loop would otherwise hide which row failed.
        SCOPED_TRACE(c.key);
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(editKeyForKeyEvent(event), c.expected);
    }
}

TEST(InputMapping, NoKeyGivesTen) {
    // Runs 0x40 codes past Page Down, so function keys such as F1 are included: 88 codes with
    // three modifier settings.
    for (int key = Qt::Key_Escape; key <= Qt::Key_PageDown + 0x40; ++key)
        for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::AltModifier),
                                        Qt::KeyboardModifiers(Qt::ControlModifier)})
            EXPECT_NE(editKeyForKey(key, m), 10u) << key;
}

TEST(InputMapping, MacKeyCodesAndQtKeys) {
    struct Case {
        uint16_t mac;
        int qt;
    } const cases[] = {
        {53, Qt::Key_Escape}, {123, Qt::Key_Left}, {124, Qt::Key_Right}, {125, Qt::Key_Down},
        {126, Qt::Key_Up},    {51, Qt::Key_Backspace}, {117, Qt::Key_Delete}, {36, Qt::Key_Return},
        {76, Qt::Key_Enter},  {48, Qt::Key_Tab},  {115, Qt::Key_Home}, {119, Qt::Key_End},
        {116, Qt::Key_PageUp}, {121, Qt::Key_PageDown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QtKeyForMacKeyCode(c.mac), c.qt) << c.mac;
        // Return and Enter keep separate codes, 36 and 76, so the way back is unambiguous even
        // though both give the same edit key.
        EXPECT_EQ(MacKeyCodeForQtKey(c.qt), c.mac) << c.mac;
    }
    // Backtab shares code 48 with Tab. It cannot be a table row, because 48 leads back to Tab.
    EXPECT_EQ(MacKeyCodeForQtKey(Qt::Key_Backtab), 48);
    // 0 is the answer for a key without a mapping, in both directions.
    EXPECT_EQ(QtKeyForMacKeyCode(0), 0);
    EXPECT_EQ(QtKeyForMacKeyCode(122), 0);  // F1 has no engine meaning
    EXPECT_EQ(MacKeyCodeForQtKey(Qt::Key_F1), 0);
}

TEST(InputMapping, ModifierWordOfMouseEvents) {
    EXPECT_EQ(EngineModifiersFor(Qt::NoModifier, false), 0);
    EXPECT_EQ(EngineModifiersFor(Qt::ShiftModifier, false), 0x123);
    EXPECT_EQ(EngineModifiersFor(Qt::AltModifier, false), 0x10);
    EXPECT_EQ(EngineModifiersFor(Qt::ControlModifier, false), 0x04);
    // The flag alone sets the same bit as the Control key, and having both does not add it twice.
    EXPECT_EQ(EngineModifiersFor(Qt::NoModifier, true), 0x04);
    // The three values share no bits, so together they make 0x137.
    EXPECT_EQ(EngineModifiersFor(Qt::ShiftModifier | Qt::AltModifier, true), 0x123 | 0x10 | 0x04);
    EXPECT_EQ(EngineModifiersFor(Qt::MetaModifier, false), 0);
}

TEST(InputMapping, PointsRoundHalfAwayAndClamp) {
    // Halves go away from zero: 2.5 gives 3, where rounding to even would give 2, and -0.5 gives
    // -1. The limit is 30000 on both sides, inside the 16-bit range. It must apply before the
    // conversion to an integer, because 1e300 fits no integer type.
    struct Case {
        QPointF in;
        int16_t x, y;
    } const cases[] = {
        {{10.5, -10.5}, 11, -11}, {{10.49, 2.5}, 10, 3}, {{-0.5, 0.4}, -1, 0},
        {{40000.0, -1e9}, 30000, -30000}, {{1e300, -1e300}, 30000, -30000},
    };
    for (const Case& c : cases) {
        INT_Point p = EnginePointFor(c.in);
        EXPECT_EQ(p.x, c.x) << c.in.x();
        EXPECT_EQ(p.y, c.y) << c.in.y();
    }
}

}  // namespace
