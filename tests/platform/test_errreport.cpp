// Alerts of the message table, seen through the scripted responder: the
// error module reaches the platform's alert through the procedures
// OS_RegisterBaseProcs gave it.
#include <gtest/gtest.h>

#include "engine/base/err.h"
#include "platform/responder.h"
#include "tests/support/test_support.h"

using testing_support::Utf8;

namespace {

// Each row gets its own responder, because the list of shown alerts grows with every alert. One
// shared by the whole loop would fail the size check at the second row.
TEST(TnqErrReport, ShowsTheRowsTextsAndButtons) {
    struct Case {
        TnqErr code;
        const char* title;
        const char* message;
        const char* button;
        uint32_t helpState;
    };
    const Case cases[] = {
        {100, "Memory", "There’s not enough memory available to complete that operation.", "Cancel", 0},
        {39, "Document Problem", "That document appears to be damaged, and cannot be opened.", "Cancel", 0},
        {1, "Imported Document",
         "This document was created by a previous version of Corvantis and will open as a copy.", "OK", 0},
        {10, "Document Notice",
         "Some of the text in this document was not in a recognized format. This document will open as a "
         "copy without that text.",
         "OK", 61},
        // A code without a row: the generic texts and a single "Cancel".
        {2, "Error", "That operation could not complete because an error occurred.", "Cancel", 0},
    };
    for (const Case& c : cases) {
        ScriptedResponder responder;
        // The scripted answer decides the result, not the button's text. Codes 100, 39 and 2 show
        // only "Cancel", and TnqErr_Report still returns true because true was queued.
        responder.QueueAlertAnswer(true);
        EXPECT_TRUE(TnqErr_Report(c.code, 1));
        ASSERT_EQ(responder.Alerts().size(), 1u);
        const RecordedAlert& alert = responder.Alerts()[0];
        EXPECT_EQ(Utf8(alert.title), c.title) << c.code;
        EXPECT_EQ(Utf8(alert.message), c.message) << c.code;
        ASSERT_EQ(alert.buttons.size(), 1u);
        EXPECT_EQ(Utf8(alert.buttons[0]), c.button) << c.code;
        EXPECT_EQ(alert.helpState, c.helpState) << c.code;
    }
}

// No answer is queued, since nothing may reach the responder. Code 0 gives opposite results:
// TnqErr_Report has nothing to confirm and returns false, while TnqErr_Ask returns true so the
// caller goes on. Code 105 is false from both.
TEST(TnqErrReport, CancelAndNoErrorShowNothing) {
    ScriptedResponder responder;
    EXPECT_FALSE(TnqErr_Report(0, 1));
    EXPECT_FALSE(TnqErr_Report(105, 1));  // a cancel is never a confirmation
    EXPECT_TRUE(TnqErr_Ask(0, 1, 1));
    EXPECT_FALSE(TnqErr_Ask(105, 1, 1));
    EXPECT_TRUE(responder.Alerts().empty());
}

TEST(TnqErrAsk, UsesQuestionButtonsAndNoHelp) {
    ScriptedResponder responder;
    // Answers are taken in the order they are queued, so the question for code 129 gets true and
    // the one for code 10 gets false. Swapping these lines would fail both expectations below.
    responder.QueueAlertAnswer(true);
    responder.QueueAlertAnswer(false);
    EXPECT_TRUE(TnqErr_Ask(129, 1, 0));
    EXPECT_FALSE(TnqErr_Ask(10, 0, 0));  // row 10 has a help state, questions never show it
    ASSERT_EQ(responder.Alerts().size(), 2u);
    EXPECT_EQ(Utf8(responder.Alerts()[0].title), "New Coordinate System");
    // The size is asserted before indexing, as reading a second button that isn't there would be
    // undefined behaviour.
    ASSERT_EQ(responder.Alerts()[0].buttons.size(), 2u);
    EXPECT_EQ(Utf8(responder.Alerts()[0].buttons[0]), "OK");
    EXPECT_EQ(Utf8(responder.Alerts()[0].buttons[1]), "Cancel");
    EXPECT_EQ(Utf8(responder.Alerts()[1].buttons[0]), "Yes");
    EXPECT_EQ(Utf8(responder.Alerts()[1].buttons[1]), "No");
    EXPECT_EQ(responder.Alerts()[1].helpState, 0u);
}

}  // namespace
