// The status line: message sources, the change counter and dirty flag, the
// window's update requests, the list texts and the selection summary.
#include <gtest/gtest.h>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/strres.h"
#include "engine/interact/status.h"
#include "tests/engine/interact/interact_fixture.h"
#include "tests/support/test_support.h"

namespace {

using interact_testing::InteractTest;
using interact_testing::Shell;
using interact_testing::StatusText;
using testing_support::U;

// Sets, clears and reads the status line and watches three effects: a counter that grows even when
// the source is repeated, an update request to the shell only when the source differs, and a text
// that is fetched on demand and kept until the next change. The selection summary is read through
// the same path.
class StatusTest : public InteractTest {};

TEST_F(StatusTest, SameSourceCountsAChangeButAsksNothing) {
    Status_SetListMessage(9);
    const int updates = Shell().statusUpdates;
    const uint64_t changes = Status_GetChangeCounter();
    Status_SetListMessage(9);
    EXPECT_EQ(Shell().statusUpdates, updates);
    EXPECT_EQ(Status_GetChangeCounter(), changes + 1);
    const UniChar* text = nullptr;
    EXPECT_TRUE(OS_GetStatusMessage(&text));
    EXPECT_EQ(std::u16string(text), U("Click and drag to create a caption"));
    // Asked again without a change, the text stays and is not made anew.
    const UniChar* again = nullptr;
    EXPECT_FALSE(OS_GetStatusMessage(&again));
    EXPECT_EQ(again, text);
    Status_SetListMessage(10);
    EXPECT_EQ(Shell().statusUpdates, updates + 1);
    EXPECT_EQ(StatusText(), U("Click to show or hide the label"));
    Status_ClearMessage(0);
    EXPECT_EQ(StatusText(), U(""));
    EXPECT_EQ(Status_GetMessageSource(), nullptr);
    const uint64_t cleared = Status_GetChangeCounter();
    Status_ClearMessage(0);
    EXPECT_EQ(Status_GetChangeCounter(), cleared + 1);
    // Two requests since the start: one for message 10 and one for the first clear. The second
    // clear raised the counter alone.
    EXPECT_EQ(Shell().statusUpdates, updates + 2);
}

TEST_F(StatusTest, ListTextsAreTheEntriesOfListFifteen) {
    for (uint32_t i = 0; i <= 64; ++i) {
        Status_SetListMessage(i);
        UniChar expected[kStatusTextUnits];
        // The expected text is read straight from the string list, so rewording an entry does not
        // break this test.
        StrRes_GetUTF16(15, i, expected, kStatusTextUnits);
        EXPECT_EQ(StatusText(), std::u16string(expected)) << i;
    }
    // An entry past the list gives an empty text, never a read beyond it.
    Status_SetListMessage(100000);
    EXPECT_EQ(StatusText(), U(""));
}

TEST_F(StatusTest, SelectionSummaryFollowsTheSelection) {
    GObjRef a = FreePoint(10, 10);
    GObjRef b = FreePoint(20, 20);
    Status_ShowSelection();
    EXPECT_EQ(StatusText(), U(""));
    Sel_SelectObject(a);
    // The selection is analysed after each change and before the summary is asked for; keep that
    // order when adding steps.
    UIC_AnalyseSelection();
    Status_ShowSelection();
    EXPECT_EQ(StatusText(), U("Selected: 1 Point"));
    Sel_SelectObject(b);
    UIC_AnalyseSelection();
    Status_ShowSelection();
    EXPECT_EQ(StatusText(), U("Selected: 2 Points"));
    // The segment joins the two points already selected. With kinds mixed the summary counts plain
    // objects, 2 + 1 = 3.
    Sel_SelectObject(Segment(a, b));
    UIC_AnalyseSelection();
    Status_ShowSelection();
    EXPECT_EQ(StatusText(), U("Selected: 3 Objects"));
}

TEST_F(StatusTest, NoTextWhenMemoryIsShort) {
    Status_SetListMessage(0);
    {
        // The failure lasts only for this block. The text must come back empty, not stale or null.
        testing_support::FailAllocations fail(0);
        EXPECT_EQ(StatusText(), U(""));
    }
    // Memory is set up again with the same exit procedure before the next message shows that texts
    // work once more.
    Mem_Init(Mem_GetExitProc());
    Status_SetListMessage(2);
    EXPECT_EQ(StatusText(), U("Drag to stretch or shrink"));
}

}  // namespace
