// The shared conversions and utilities: colours and rectangles (saturating
// where a value is out of range), UTF-16 copies, typed numbers, page
// titles, name pieces, radio groups, push buttons and block timers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTest>

#include "Corvantis/widgets/PushActionButton.h"
#include "Corvantis/widgets/SharedUtilities.h"
#include "Corvantis/widgets/SynthesizedRadioGroupFromExample.h"
#include "engine/documents/book.h"

namespace {

// Calls the shared helpers one at a time with ordinary values and with values at or beyond their
// limits. Most of the tests are independent and need no setup, apart from the page title, which
// needs a real book, and the widget tests, which build their buttons on the spot. Out-of-range
// numbers are expected to stop at the nearest limit, and text that cannot be used gives an empty
// result.
TEST(SharedUtilities, IntRectTruncatesAndSaturates) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Input is x, y, width, height; expected values are top, left, bottom, right. The far edges
    // are added up before they are truncated: 10.7 + 5.5 = 16.2 gives 16, where 10 + 5 would give
    // 15. Truncation goes toward zero, so -10.7 + 5.5 = -5.2 gives -5. Infinities stop at the
    // 16-bit limits and NaN becomes 0.
    struct Case {
        QRectF in;
        int16_t top, left, bottom, right;
    } const cases[] = {
        {{10.7, 20.2, 5.5, 3.9}, 20, 10, 24, 16},
        {{-10.7, -20.2, 5.5, 3.9}, -20, -10, -16, -5},
        {{0, 0, 32767, 32767}, 0, 0, 32767, 32767},
        {{0, 0, 40000, 1e12}, 0, 0, 32767, 32767},
        {{-1e9, -32769, 0, 0}, -32768, -32768, -32768, -32768},
        {{inf, -inf, 0, 0}, -32768, 32767, -32768, 32767},
        {{nan, 5, 0, 0}, 5, 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.x());
        const INT_Rect r = intRect(c.in);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.bottom, c.bottom);
        EXPECT_EQ(r.right, c.right);
    }
}

TEST(SharedUtilities, ColoursBothWays) {
    const RGBColorStruct in = {65535, 0, 32768};
    const QColor color = colorFromRGBColorStruct(&in);
    EXPECT_DOUBLE_EQ(color.redF(), 1.0);
    EXPECT_DOUBLE_EQ(color.greenF(), 0.0);
    // 32768 / 65535 is slightly more than a half, hence the tolerance.
    EXPECT_NEAR(color.blueF(), 0.5, 0.001);
    EXPECT_DOUBLE_EQ(color.alphaF(), 1.0);
    // Nonzero start values would show a component that is not written.
    RGBColorStruct out = {1, 1, 1};
    // The alpha has no place in the struct, so it comes back as the return value.
    EXPECT_NEAR(getRGBColorStruct(QColor::fromRgbF(0.25f, 0.5f, 1.0f, 0.5f), &out), 0.5, 0.001);
    EXPECT_EQ(out.red, 16383);  // 0.25 x 65535 truncated
    EXPECT_EQ(out.green, 32767);
    EXPECT_EQ(out.blue, 65535);
    // Components outside 0..1 (extended colours) saturate.
    getRGBColorStruct(QColor::fromRgbF(1.5f, -0.25f, 0.0f), &out);
    EXPECT_EQ(out.red, 65535);
    EXPECT_EQ(out.green, 0);
    // A colour of another model is converted first.
    getRGBColorStruct(QColor::fromHsvF(0.0f, 1.0f, 1.0f), &out);
    EXPECT_EQ(out.red, 65535);
    EXPECT_EQ(out.green, 0);
    const QColor back = backClickableMFSFieldBackgroundColor();
    EXPECT_NEAR(back.greenF(), 0.8, 0.001);
}

TEST(SharedUtilities, CopyIntoAUTF16Buffer) {
    UniChar buffer[8];
    // The filler makes a write beyond the given capacity visible.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    copyStringToUTF16Buffer(buffer, 4, QStringLiteral("hello"));
    // The capacity counts the terminating zero: 4 leaves room for three characters.
    EXPECT_EQ(std::u16string(buffer), u"hel");
    EXPECT_EQ(buffer[4], u'#');  // nothing past the capacity
    copyStringToUTF16Buffer(buffer, 8, QString());
    EXPECT_EQ(buffer[0], 0);
    copyStringToUTF16Buffer(buffer, 8, QString::fromUtf16(u"a\U0001D400b"));
    EXPECT_EQ(std::u16string(buffer), u"a\U0001D400b");  // the surrogate pair kept
    buffer[0] = u'#';
    // With no capacity there is no room even for the terminator, so the buffer stays untouched.
    copyStringToUTF16Buffer(buffer, 0, QStringLiteral("x"));
    EXPECT_EQ(buffer[0], u'#');
}

TEST(SharedUtilities, ParseNumber) {
    // The fallback 0 equals none of the expected values, so a failed parse cannot pass.
    EXPECT_DOUBLE_EQ(parseNumber(QStringLiteral("2.5")).value_or(0), 2.5);
    EXPECT_DOUBLE_EQ(parseNumber(QStringLiteral("-12")).value_or(0), -12);
    EXPECT_NEAR(parseNumber(QStringLiteral("pi/2")).value_or(0), 1.5707963267949, 1e-12);
    EXPECT_FALSE(parseNumber(QString()).has_value());
    // The whole text has to be a number; a valid beginning is not enough.
    EXPECT_FALSE(parseNumber(QStringLiteral("12abc")).has_value());
    EXPECT_FALSE(parseNumber(QStringLiteral("-")).has_value());
    // 400 nines exceed the largest double, and the overflow counts as a failure instead of giving
    // infinity.
    EXPECT_FALSE(parseNumber(QString(400, QLatin1Char('9'))).has_value());
}

TEST(SharedUtilities, DeletingLastDotComponent) {
    EXPECT_EQ(deletingLastDotComponent(QStringLiteral("a.b.c")), QStringLiteral("a.b"));
    EXPECT_EQ(deletingLastDotComponent(QStringLiteral("name")), QStringLiteral("name"));
    EXPECT_EQ(deletingLastDotComponent(QStringLiteral("name.")), QStringLiteral("name"));
    // The dot is the first character, so nothing is left before it.
    EXPECT_EQ(deletingLastDotComponent(QStringLiteral(".hidden")), QString());
}

TEST(SharedUtilities, PageTitleIsThePageNumber) {
    BookRecord* book = nullptr;
    ASSERT_EQ(Book_New(&book, nullptr), 0u);
    ASSERT_EQ(Book_AddComponent(book, nullptr, kBookComponentPages, nullptr, 0), 0u);
    EXPECT_EQ(pageTitle(book, 0), QStringLiteral("1"));
    // The low 32 bits of this index are zero. Cut to 32 bits it would name the first page and give
    // "1".
    EXPECT_EQ(pageTitle(book, int64_t{1} << 40), QString());
    Book_Dispose(book);
}

TEST(SharedUtilities, RadioGroupsByActionOrderedByTag) {
    QWidget parent;
    QRadioButton a(&parent), b(&parent), c(&parent), other(&parent);
    // The action property makes the group: the fourth button has the same parent but another
    // action, so it stays out.
    for (QRadioButton* button : {&a, &b, &c}) button->setProperty("action", QStringLiteral("pick"));
    other.setProperty("action", QStringLiteral("else"));
    a.setProperty("tag", 2);
    b.setProperty("tag", 0);
    c.setProperty("tag", 1);
    // Qt would otherwise treat all four siblings as one exclusive group and refuse to uncheck the
    // checked button below.
    for (QRadioButton* button : {&a, &b, &c, &other}) button->setAutoExclusive(false);
    a.setChecked(true);
    // Sorted by tag the order is b, c, a, so a has index 2 although it was created first.
    EXPECT_EQ(SynthesizedRadioGroupFromExample::getSelectedButtonInGroupAsIndexWithExampleButton(&b), 2);
    a.setChecked(false);
    EXPECT_EQ(SynthesizedRadioGroupFromExample::getSelectedButtonInGroupAsIndexWithExampleButton(&b), -1);
    // Index 1 is c. Any button of the group can serve as the example.
    SynthesizedRadioGroupFromExample::setSelectedButtonInGroupWithExampleButton(&a, 1);
    EXPECT_TRUE(c.isChecked());
    EXPECT_FALSE(other.isChecked());
    EXPECT_EQ(SynthesizedRadioGroupFromExample::groupOf(&other).size(), 1);
}

struct CountingDelegate : PushActionButtonActionProviderProtocol {
    void pushActionButtonPressed(PushActionButton*) override { ++presses; }
    int presses = 0;
};

TEST(SharedUtilities, PushActionButtonActsOnPress) {
    PushActionButton button;
    int clicked = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicked; });
    // A click without a delegate must do no harm, and it does not emit clicked either.
    QTest::mouseClick(&button, Qt::LeftButton);
    CountingDelegate delegate;
    button.setActionDelegate(&delegate);
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(delegate.presses, 1);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(clicked, 0);
    // The button handles the press itself, so this makes sure it does not stay down.
    EXPECT_FALSE(button.isDown());
}

TEST(SharedUtilities, BlockTimerRunsOnce) {
    int runs = 0;
    scheduleBlockTimer(0.01, [&] { ++runs; });
    // Limits the wait to five seconds, so a timer that never fires fails the test and does not
    // hang it.
    QElapsedTimer clock;
    clock.start();
    while (runs == 0 && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    // processEvents can leave objects waiting for deleteLater, so they are deleted here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(runs, 1);
}

}  // namespace
