// The sketch view's input as the engine receives it: engine points and
// modifier words from view locations and events, edit keys from key
// events, and the text-input client's typing, marked text and
// replacements, with markedTextRange kept in step.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <string>
#include <vector>

#include "Corvantis/windows/InternalCanvas.h"
#include "Corvantis/widgets/InputMapping.h"
#include "Corvantis/widgets/SharedUtilities.h"
#include "engine/interact/track.h"

namespace {

TEST(SketchViewPoints, LocationsRoundAndClampAsTheEngineWantsThem) {
    // x and y are the view's location, ex and ey the engine coordinates expected from it.
    struct Case {
        double x, y;
        int ex, ey;
    };
    const Case cases[] = {
        {40000.4, -12.5, 30000, -13},   // beyond the clamp; a half rounds away from zero
        {30000.0, -30000.0, 30000, -30000},
        {29999.5, -29999.5, 30000, -30000},
        {29999.4, -29999.4, 29999, -29999},
        {0.5, -0.5, 1, -1},
        {2.4999, 2.5, 2, 3},
        {-1e9, 1e9, -30000, 30000},
    };
    for (const Case& c : cases) {
        // Each coordinate is rounded to a whole number and kept within -30000 to 30000. So 29999.5
        // reaches the limit by rounding, while 29999.4 stays at 29999.
        const INT_Point p = InternalCanvas::EnginePoint(QPointF(c.x, c.y));
        EXPECT_EQ(p.x, c.ex) << c.x;
        EXPECT_EQ(p.y, c.ey) << c.y;
    }
    // y comes first in an engine point.
    const INT_Point p = InternalCanvas::EnginePoint(QPointF(7, 9));
    // Reading the memory directly pins the field order, which naming the fields would not. Code
    // that fills points by position depends on it.
    EXPECT_EQ((reinterpret_cast<const INT_Coord*>(&p))[0], 9);
}

TEST(SketchViewPoints, RectanglesTakeTheSameRuleAtTheirEdges) {
    // Each edge is converted on its own, not the corner and the size. Right is 10.5 + 100 = 110.5,
    // so 111; bottom is -20.2 + 39999 = 39978.8, clamped to 30000.
    const INT_Rect r = InternalCanvas::EngineRect(QRectF(10.5, -20.2, 100.0, 39999.0));
    EXPECT_EQ(r.left, 11);
    EXPECT_EQ(r.top, -20);
    EXPECT_EQ(r.right, 111);
    EXPECT_EQ(r.bottom, 30000);
}

TEST(SketchViewPoints, MagnificationAndOriginEnterEveryConversion) {
    InternalCanvas view;
    view.setViewMapping(QPointF(-100, 50), 2.0);
    // Divide by the magnification, then add the origin: 40 / 2 - 100 = -80 and 10 / 2 + 50 = 55.
    EXPECT_EQ(view.toSketch(QPointF(40, 10)), QPointF(-80, 55));
    // The exact inverse: (-80 + 100) * 2 = 40 and (55 - 50) * 2 = 10, with the sides doubled.
    EXPECT_EQ(view.toWidget(QRectF(-80, 55, 10, 10)), QRectF(40, 10, 20, 20));
    // Odd pixels at magnification 2 land on halves, so this checks that the mapping comes before
    // the rounding.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(41, 11), QPointF(41, 11), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    const INT_Point p = view.pointFromEvent(&press);
    EXPECT_EQ(p.x, -80);  // -79.5 rounds away from zero
    EXPECT_EQ(p.y, 56);   // 55.5
}

TEST(SketchViewModifiers, ShiftOptionControlAndTheRightButton) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool right;
        uint16_t word;
    };
    // The words combine as bits: Shift's 0x123 with Option's 0x10 makes 0x133. Control and the
    // right button share 0x04, so having both still gives 0x04.
    const Case cases[] = {
        {Qt::NoModifier, false, 0},
        {Qt::ShiftModifier, false, 0x123},
        {Qt::AltModifier, false, 0x10},
        {Qt::ControlModifier, false, 0x04},
        {Qt::NoModifier, true, 0x04},
        {Qt::ControlModifier, true, 0x04},
        {Qt::ShiftModifier | Qt::AltModifier, false, 0x133},
        // Meta (the Command key's neighbour) and the keypad reach nothing.
        {Qt::MetaModifier | Qt::KeypadModifier, false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(InternalCanvas::EngineModifiers(c.modifiers, c.right), c.word);
    // Pins the constant itself, so that a change to it cannot go unnoticed behind the table.
    EXPECT_EQ(uint16_t{kModShift}, 0x123);
}

TEST(SketchViewKeys, EditKeysFromKeyEvents) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        uint32_t edit;
    };
    // Alt and Control turn an arrow into another edit key: Left is 2 alone, 13 with Alt and 18
    // with Control. Up has no Control form and stays 4. A key with no entry gives kEditKeyNone.
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, 1},
        {Qt::Key_Left, Qt::NoModifier, 2},
        {Qt::Key_Left, Qt::AltModifier, 13},
        {Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier, 18},  // Control wins
        {Qt::Key_Right, Qt::NoModifier, 3},
        {Qt::Key_Right, Qt::AltModifier, 14},
        {Qt::Key_Right, Qt::ControlModifier, 17},
        {Qt::Key_Up, Qt::NoModifier, 4},
        {Qt::Key_Up, Qt::ControlModifier, 4},
        {Qt::Key_Up, Qt::AltModifier, 15},
        {Qt::Key_Down, Qt::AltModifier, 16},
        {Qt::Key_Down, Qt::NoModifier, 5},
        {Qt::Key_Backspace, Qt::NoModifier, 6},
        {Qt::Key_Delete, Qt::NoModifier, 7},
        {Qt::Key_Return, Qt::NoModifier, 8},
        {Qt::Key_Enter, Qt::KeypadModifier, 8},
        {Qt::Key_Tab, Qt::NoModifier, 9},
        {Qt::Key_Backtab, Qt::ShiftModifier, 9},  // Shift+Tab arrives as Backtab
        {Qt::Key_Home, Qt::NoModifier, 11},
        {Qt::Key_End, Qt::NoModifier, 12},
        {Qt::Key_PageUp, Qt::NoModifier, 19},
        {Qt::Key_PageDown, Qt::NoModifier, 20},
        {Qt::Key_F1, Qt::NoModifier, kEditKeyNone},
        {Qt::Key_A, Qt::NoModifier, kEditKeyNone},
    };
    for (const Case& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(editKeyForKeyEvent(event), c.edit) << c.key;
    }
}

// What the view sends to the engine's keyboard entries.
std::vector<std::string>& Sent() {
    // The entries below are lambdas that capture nothing, so they cannot reach the fixture. A log
    // with static lifetime gives them a place to write.
    static std::vector<std::string> sent;
    return sent;
}

// Replaces the engine's keyboard entries with ones that only log. Tests send real Qt events to the
// view and compare the log, where order counts as much as content.
class SketchViewTyping : public ::testing::Test {
protected:
    void SetUp() override {
        // The log outlives each test, so it has to be emptied before the next.
        Sent().clear();
        // Static because SetKeyEntries is given its address, which must stay valid after SetUp
        // returns.
        static const InternalCanvas::KeyEntries entries = {
            [](uint32_t code, Bool shift) -> Bool {
                Sent().push_back("key " + std::to_string(code) + (shift ? " shift" : ""));
                return code == 1 ? 1 : 0;  // only Escape is taken
            },
            [](UniChar unit) -> Bool {
                // Logs one UTF-16 unit as a decimal number, so a test can see just how a string
                // was split.
                Sent().push_back("char " + std::to_string(unit));
                return 1;
            },
        };
        InternalCanvas::SetKeyEntries(&entries);
    }
    // Takes the logging entries out again, so that later tests do not write to this log.
    void TearDown() override { InternalCanvas::SetKeyEntries(nullptr); }

    // Sends composing text with nothing committed. An empty string means that the composition has
    // ended.
    void Preedit(const QString& text) {
        QInputMethodEvent event(text, {});
        QCoreApplication::sendEvent(&view, &event);
    }
    void Commit(const QString& text, int replacementStart = 0, int replacementLength = 0) {
        // A commit carries no composing text. The replacement start is relative to the cursor, so
        // -3 with length 3 covers the three characters before it.
        QInputMethodEvent event;
        event.setCommitString(text, replacementStart, replacementLength);
        QCoreApplication::sendEvent(&view, &event);
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString()) {
        // An event made by hand has only the text it is given, so a key meant to type a character
        // must pass it.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(&view, &event);
    }

    // New for each test, and therefore in the starting state that the first typing test describes.
    InternalCanvas view;
};

TEST_F(SketchViewTyping, MarkedTextStartsAtZeroAndIsClearedByTheFirstCancel) {
    // A new view counts as having marked text although the range is empty; only kNoMarkedText
    // means none. That is why the composition tests cancel first.
    EXPECT_EQ(view.markedTextRange(), (TextInputRange{0, 0}));
    EXPECT_TRUE(view.hasMarkedText());
    view.cancelDeadkeyTracking();
    EXPECT_EQ(view.markedTextRange(), kNoMarkedText);
    EXPECT_FALSE(view.hasMarkedText());
    EXPECT_EQ(view.selectedRange(), (TextInputRange{0, 0}));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SketchViewTyping, ADeadKeyIsMarkedThenReplacedByTheComposedCharacter) {
    view.cancelDeadkeyTracking();
    Preedit(QStringLiteral("\u00B4"));  // the accent, composing
    EXPECT_EQ(view.markedTextRange(), (TextInputRange{0, 1}));
    Commit(QStringLiteral("\u00E9"));  // é
    // The accent (180) is typed at once while composing. The commit then takes it back with one
    // Backspace (key 6) before sending the é (233); in the other order the Backspace would remove
    // the new letter.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"char 180", "key 6", "char 233"}));
    EXPECT_EQ(view.markedTextRange(), kNoMarkedText);
}

TEST_F(SketchViewTyping, AGrowingCompositionRemovesExactlyWhatItHadTyped) {
    view.cancelDeadkeyTracking();
    Preedit(QStringLiteral("n"));
    // An update does not add to the old text but replaces it: one Backspace for the "n", then both
    // letters again.
    Preedit(QStringLiteral("ni"));
    EXPECT_EQ(view.markedTextRange(), (TextInputRange{0, 2}));
    // The composition is given up: what it typed leaves the text.
    Preedit(QString());
    // The last two Backspaces match the marked length of 2, so text typed before the composition
    // stays.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"char 110", "key 6", "char 110", "char 105", "key 6", "key 6"}));
    EXPECT_EQ(view.markedTextRange(), kNoMarkedText);
}

TEST_F(SketchViewTyping, AReplacementDeletesExactlyItsLength) {
    view.cancelDeadkeyTracking();
    Commit(QStringLiteral("ab"), -3, 3);
    // The number of Backspaces is the length of the replacement, 3, not the length of the new
    // text, 2. They all come before the first character.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"key 6", "key 6", "key 6", "char 97", "char 98"}));
    Sent().clear();
    // No replacement: nothing of the user's text goes.
    Commit(QStringLiteral("c"));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"char 99"}));
    Sent().clear();
    // An empty range deletes nothing either.
    view.insertText(QStringLiteral("d"), TextInputRange{5, 0});
    EXPECT_EQ(Sent(), (std::vector<std::string>{"char 100"}));
}

TEST_F(SketchViewTyping, ACharacterBeyondTheBasicPlaneGoesAsTwoUnits) {
    view.cancelDeadkeyTracking();
    Preedit(QString::fromUtf8("\xF0\x9D\x9C\x8B"));  // one scalar, a surrogate pair
    // Lengths count UTF-16 units, not characters, so this single character is marked as 2.
    // Removing it would take two Backspaces, just as it was typed in two units.
    EXPECT_EQ(view.markedTextRange(), (TextInputRange{0, 2}));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"char 55349", "char 57099"}));
}

TEST_F(SketchViewTyping, KeysGoToTheSpecialKeysAndOtherwiseToTextInput) {
    // No cancel comes first here, so the view still holds the starting empty marked range. The
    // letter typed below must not bring a Backspace with it.
    Key(Qt::Key_Escape);
    // The logging entry does not take this key, but the event has no text, so nothing further is
    // sent.
    Key(Qt::Key_Left, Qt::AltModifier);
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    // A letter has no edit key, so it goes on to text input as its own character.
    Key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // Ctrl plays the Command key: its letters are shortcuts, not text.
    Key(Qt::Key_B, Qt::ControlModifier, QStringLiteral("\x02"));
    // F2 has neither an edit key nor text, so it leaves nothing in the log.
    Key(Qt::Key_F2);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"key 1", "key 13", "key 9 shift", "char 97"}));
}

}  // namespace
