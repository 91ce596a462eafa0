// Error codes: folding, the message table, and the alerts reached through
// the registered procedures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/err.h"
#include "tests/support/test_support.h"

using testing_support::Utf8;

namespace {

// The larger code stays, and the returned flag follows the stored result and not the new code:
// noting 1 over 100 is still fatal. Codes from 20 up are fatal. 0xFFFFFFFF has to count as the
// largest code, so the comparison must be unsigned.
TEST(TnqErrTest, NoteKeepsTheLargerCode) {
    struct Case {
        TnqErr stored, code, expectStored;
        bool fatal;
    };
    const Case cases[] = {
        {1, 100, 100, true}, {100, 1, 100, true}, {0, 19, 19, false},
        {0, 20, 20, true},   {5, 5, 5, false},    {0, 0, 0, false},
        {19, 0xFFFFFFFFu, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        TnqErr stored = c.stored;
        EXPECT_EQ(TnqErr_Note(&stored, c.code) != 0, c.fatal) << c.stored << " " << c.code;
        EXPECT_EQ(stored, c.expectStored);
    }
    EXPECT_FALSE(TnqErr_IsFatal(19));
    EXPECT_TRUE(TnqErr_IsFatal(20));
}

TEST(TnqErrMessage, CopiesTheMessageOfARow) {
    UniChar buffer[256];
    // Seeds the first character, so that a lookup without a row can be seen to leave the buffer
    // alone.
    buffer[0] = u'x';
    EXPECT_FALSE(TnqErr_GetMessage(2, buffer));
    EXPECT_EQ(buffer[0], u'x');  // untouched without a row
    ASSERT_TRUE(TnqErr_GetMessage(24, buffer));
    EXPECT_EQ(Utf8(buffer), "That file was not found.");
}

// What the registered procedures were asked to show.
struct ShownAlert {
    // The texts are converted and copied when the alert is raised, so a record does not depend on
    // the engine's buffers afterwards.
    std::string title, message;
    TnqErr code;
    uint32_t helpState;
    uint8_t flags;
    int buttonSet;
};
std::vector<ShownAlert> gShown;
// What both recorders return to the engine. A test sets it to 0 to play the user choosing the
// secondary button.
Bool gAnswer = 1;

// The title comes first here, while RecordAsk gets the message first. Both have the same type, so
// the compiler would not notice an exchange.
Bool RecordReport(const UniChar* title, const UniChar* message, TnqErr code, uint32_t helpState, Bool,
                  uint8_t flags) {
    gShown.push_back({Utf8(title), Utf8(message), code, helpState, flags, 0});
    return gAnswer;
}

// Help state and flags are stored as 0, since a question carries neither.
Bool RecordAsk(const UniChar* message, const UniChar* title, int buttonSet, TnqErr code, Bool) {
    gShown.push_back({Utf8(title), Utf8(message), code, 0, 0, buttonSet});
    return gAnswer;
}

class TnqErrAlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        gShown.clear();
        gAnswer = 1;
        const TnqErrAlertProcs procs = {&RecordReport, &RecordAsk};
        TnqErr_SetAlertProcs(&procs);
    }
    // Removing the procedures matters beyond this fixture: TnqErrWithoutAlerts relies on none
    // being registered.
    void TearDown() override { TnqErr_SetAlertProcs(nullptr); }
};

TEST_F(TnqErrAlertTest, ReportHandsTheRowToTheAlert) {
    struct Case {
        TnqErr code;
        const char* title;
        uint32_t helpState;
        uint8_t flags;
    };
    const Case cases[] = {
        {39, "Document Problem", 0, 0},
        {1, "Imported Document", 0, 1},
        {10, "Document Notice", 61, 1},
        {2, "Error", 0, 0},  // no row: the generic one
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that gShown[0] is the alert of this code and the size check
        // means exactly one alert.
        gShown.clear();
        EXPECT_TRUE(TnqErr_Report(c.code, 0)) << c.code;
        ASSERT_EQ(gShown.size(), 1u) << c.code;
        EXPECT_EQ(gShown[0].title, c.title);
        EXPECT_EQ(gShown[0].code, c.code);
        EXPECT_EQ(gShown[0].helpState, c.helpState) << c.code;
        EXPECT_EQ(gShown[0].flags, c.flags) << c.code;
    }
    // The expected text is read from the table, so the test holds when the wording of message 39
    // changes.
    UniChar message[256];
    ASSERT_TRUE(TnqErr_GetMessage(39, message));
    gShown.clear();
    gAnswer = 0;
    EXPECT_FALSE(TnqErr_Report(39, 0));  // the alert's answer is the report's
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0].message, Utf8(message));
}

TEST_F(TnqErrAlertTest, AskChoosesTheButtonSet) {
    EXPECT_TRUE(TnqErr_Ask(129, 1, 0));
    gAnswer = 0;
    EXPECT_FALSE(TnqErr_Ask(10, 0, 0));
    // Records are in call order: [0] is the question about 129 and [1] the one about 10.
    ASSERT_EQ(gShown.size(), 2u);
    EXPECT_EQ(gShown[0].title, "New Coordinate System");
    EXPECT_EQ(gShown[0].buttonSet, 3);   // "OK", "Cancel"
    EXPECT_EQ(gShown[1].buttonSet, 12);  // "Yes", "No"
}

// Code 0 is no error and 105 is the cancel code, and both are settled before an alert is raised. A
// report answers false for either, while a question answers true for 0, meaning go on, and false
// for 105.
TEST_F(TnqErrAlertTest, CancelAndNoErrorReachNoAlert) {
    EXPECT_FALSE(TnqErr_Report(0, 1));
    EXPECT_FALSE(TnqErr_Report(105, 1));
    EXPECT_TRUE(TnqErr_Ask(0, 1, 1));
    EXPECT_FALSE(TnqErr_Ask(105, 1, 1));
    EXPECT_TRUE(gShown.empty());
}

// Uses TEST and not the fixture, so no procedures are registered while it runs.
TEST(TnqErrWithoutAlerts, ShowNothingAndAnswerTheSecondaryButton) {
    EXPECT_FALSE(TnqErr_Report(39, 1));
    EXPECT_FALSE(TnqErr_Ask(129, 1, 1));
    EXPECT_TRUE(TnqErr_Ask(0, 1, 1));  // no error needs no question
}

}  // namespace
