// The toolbox model: the default toolbox, walking and reading it,
// validation, selecting items and resynchronising, tool choice with its
// cursors, and the Select All update procedure.
#include <gtest/gtest.h>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/strres.h"
#include "engine/interact/toolplay.h"
#include "platform/responder.h"
#include "tests/engine/interact/interact_fixture.h"
#include "tests/support/test_support.h"

namespace {

using interact_testing::InteractTest;
using interact_testing::Shell;

// Drives the toolbox from both ends: by position, as a click on a button would, and by installing
// hand-built entry arrays. Choosing a position leads to a current tool, which in turn sets the
// cursor, the arrow's drag mode, the Select All title and, for construction tools, a running
// toolplay with a tentative point. Positions are a group and an item counted from 1, where group 0
// is the top row and another group bears the number of its button there. Installing passes
// ownership of the arrays, so the tests free whichever one they are left with.
class ToolboxTest : public InteractTest {};

struct ButtonCase {
    uint32_t item;
    uint32_t tool;
    Bool multi;
};

TEST_F(ToolboxTest, DefaultToolboxShowsNineButtonsAndSelectsTheArrow) {
    EXPECT_EQ(Tool_DefaultToolboxSize(), 20u);
    EXPECT_EQ(Tool_GetToolboxGroupSize(0), 9u);
    uint32_t group = 0, item = 0;
    Tool_GetToolboxSelection(&group, &item);
    // The first button opens a group, so the selection is reported inside it, as group 1 item 1,
    // and not as group 0 item 1.
    EXPECT_EQ(group, 1u);
    EXPECT_EQ(item, 1u);
    EXPECT_EQ(Tool_GetCurrentTool(), uint32_t{kToolArrowTranslate});
    // The buttons in palette order; a group shows its selected item.
    const ButtonCase buttons[] = {
        {1, kToolArrowTranslate, 1}, {2, kToolPoint, 0},   {3, kToolCompass, 0},
        {4, kToolSegment, 1},        {5, kToolPolygon, 1}, {6, kToolText, 0},
        {7, kToolMarker, 0},         {8, kToolInformation, 0}, {9, kToolCustomButton, 0},
    };
    for (const ButtonCase& c : buttons) {
        uint32_t tool = 0;
        Bool selected = 0, multi = 0;
        EXPECT_NE(Tool_GetToolboxEntry(0, c.item, &tool, &selected, &multi, nullptr), 0u) << c.item;
        EXPECT_EQ(tool, c.tool) << c.item;
        EXPECT_EQ(multi, c.multi) << c.item;
        EXPECT_EQ(selected, c.item == 1) << c.item;
    }
    EXPECT_EQ(Tool_GetToolboxGroupSize(4), 3u);
    uint32_t tool = 0;
    Bool multi = 0;
    // Outputs that are not wanted may be null. An item inside a group reports multi just as the
    // group's button does.
    Tool_GetToolboxEntry(4, 3, &tool, nullptr, &multi, nullptr);
    EXPECT_EQ(tool, uint32_t{kToolLine});
    EXPECT_TRUE(multi);
    // One past the end gives 0: group 4 has three items and the top row nine.
    EXPECT_EQ(Tool_GetToolboxEntry(4, 4, &tool, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(Tool_GetToolboxEntry(0, 10, &tool, nullptr, nullptr, nullptr), 0u);
}

TEST_F(ToolboxTest, GroupButtonSelectsItsRememberedItem) {
    // Button 5 stands for a group, so choosing it moves the selection to that group's remembered
    // item, at first item 1.
    Tool_SelectToolboxItemFront(0, 5);
    EXPECT_EQ(Tool_GetCurrentTool(), uint32_t{kToolPolygon});
    uint32_t group = 0, item = 0;
    Tool_GetToolboxSelection(&group, &item);
    EXPECT_EQ(group, 5u);
    EXPECT_EQ(item, 1u);
    Tool_SelectToolboxItemFront(5, 3);
    EXPECT_EQ(Tool_GetCurrentTool(), uint32_t{kToolPolygonEdges});
    // Leaving for a tool outside the group must not reset what the group remembers.
    Tool_SelectToolboxItemFront(0, 2);
    EXPECT_EQ(Tool_GetCurrentTool(), uint32_t{kToolPoint});
    // The group now remembers its third item.
    Tool_SelectToolboxItemFront(0, 5);
    EXPECT_EQ(Tool_GetCurrentTool(), uint32_t{kToolPolygonEdges});
    Bool selected = 0;
    uint32_t tool = 0;
    Tool_GetToolboxEntry(0, 5, &tool, &selected, nullptr, nullptr);
    EXPECT_TRUE(selected);
    EXPECT_EQ(tool, uint32_t{kToolPolygonEdges});
    EXPECT_GT(Shell().refreshes, 0);
}

TEST_F(ToolboxTest, FindsToolsAndResynchronisesFromTheHeader) {
    uint32_t group = 0, item = 0;
    ASSERT_TRUE(Tool_FindToolboxPositionTop(kToolRay, &group, &item));
    EXPECT_EQ(group, 4u);
    EXPECT_EQ(item, 2u);
    ASSERT_TRUE(Tool_FindToolboxPositionTop(kToolCompass, &group, &item));
    EXPECT_EQ(group, 0u);
    EXPECT_EQ(item, 3u);
    // The default toolbox has no such entry, so the search reports failure instead of a position.
    EXPECT_FALSE(Tool_FindToolboxPositionTop(kToolCustom, &group, &item));
    Tool_SelectToolboxItemFront(0, 3);
    ASSERT_EQ(Tool_GetCurrentTool(), uint32_t{kToolCompass});
    // Resynchronising takes the tool from the toolbox header and drops the present choice, so the
    // compass gives way to the arrow.
    Tool_ResyncToolbox();
    EXPECT_EQ(Tool_GetCurrentTool(), uint32_t{kToolArrowTranslate});
    Tool_GetToolboxSelection(&group, &item);
    EXPECT_EQ(group, 1u);
    EXPECT_EQ(item, 1u);
}

TEST_F(ToolboxTest, ValidationCodesAndInvalidEntries) {
    struct Case {
        const char* name;
        std::vector<ToolboxEntry> entries;
        // 39 and 300 refuse the toolbox. 301 installs it but leaves the invalid entries out, and 0
        // installs it whole.
        TnqErr expected;
        // Buttons in the top row after installing; it is not looked at when the toolbox is
        // refused.
        uint32_t buttons;
    };
    const Case cases[] = {
        {"header type", {{1, 0, 0, 0}, {2, 2, 0, 0}, {1, 1, 0, 0}, {1, 4, 0, 0}}, 39, 0},
        {"top count 1", {{0, 0, 0, 0}, {2, 1, 0, 0}, {1, 1, 0, 0}}, 39, 0},
        {"top count 101", {{0, 0, 0, 0}, {2, 101, 0, 0}}, 39, 0},
        {"unknown type", {{0, 0, 0, 0}, {2, 2, 0, 0}, {1, 1, 0, 0}, {7, 4, 0, 0}}, 39, 0},
        {"three levels", {{0, 0, 0, 0}, {2, 2, 0, 0}, {2, 2, 0, 0}, {2, 2, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0},
                          {1, 3, 0, 0}, {1, 4, 0, 0}}, 39, 0},
        {"only custom", {{0, 0, 0, 0}, {2, 2, 0, 0}, {3, 0, 0, 0}, {3, 1, 0, 0}}, 300, 0},
        {"custom among tools", {{0, 2, 0, 0}, {2, 3, 0, 0}, {1, 4, 0, 0}, {3, 0, 0, 0}, {1, 6, 0, 0}}, 301, 2},
        {"bad tool id", {{0, 0, 0, 0}, {2, 2, 0, 0}, {1, 16, 0, 0}, {1, 12, 0, 0}}, 301, 1},
        {"all good", {{0, 0, 0, 0}, {2, 2, 0, 0}, {1, 1, 0, 0}, {1, 5, 0, 0}}, 0, 2},
    };
    for (const Case& c : cases) {
        // Each box comes from the engine's allocator because it is later released with Mem_Free,
        // either here or as the previous toolbox of a later case.
        auto box = static_cast<Toolbox>(Mem_Allocate(sizeof(ToolboxEntry) * c.entries.size(), 0));
        ASSERT_NE(box, nullptr);
        std::copy(c.entries.begin(), c.entries.end(), box);
        Toolbox before = Tool_GetToolbox();
        Toolbox previous = nullptr;
        const TnqErr err = Tool_InstallToolbox(box, &previous, nullptr);
        EXPECT_EQ(err, c.expected) << c.name;
        // A refused box was not taken over: the old toolbox stays in place, nothing is handed back
        // and the caller still has to free its own.
        if (err == 39 || err == 300) {
            EXPECT_EQ(Tool_GetToolbox(), before) << c.name;
            EXPECT_EQ(previous, nullptr) << c.name;
            Mem_Free(box);
            continue;
        }
        EXPECT_EQ(previous, before) << c.name;
        EXPECT_EQ(Tool_GetToolboxGroupSize(0), c.buttons) << c.name;
        // An accepted box replaces the old one, which now belongs to the caller. The new one
        // becomes "before" in the next round.
        Mem_Free(previous);
    }
}

TEST_F(ToolboxTest, CustomToolEntryIsSkippedByTheWalk) {
    const ToolboxEntry entries[] = {{0, 2, 0, 0}, {2, 3, 0, 0}, {1, 4, 0, 0}, {3, 7, 0, 0}, {1, 6, 0, 0}};
    auto box = static_cast<Toolbox>(Mem_Allocate(sizeof entries, 0));
    std::copy(std::begin(entries), std::end(entries), box);
    Toolbox previous = nullptr;
    ASSERT_EQ(Tool_InstallToolbox(box, &previous, nullptr), 301u);
    Mem_Free(previous);
    uint32_t tool = 0;
    // The group counts three entries, but the custom one between the tools gets no item number, so
    // item 2 is the last entry, with id 6.
    Tool_GetToolboxEntry(0, 2, &tool, nullptr, nullptr, nullptr);
    EXPECT_EQ(tool, uint32_t{kToolSegment});
    // The header's entry 2 is the point tool: installing selected it.
    uint32_t group = 0, item = 0;
    Tool_GetToolboxSelection(&group, &item);
    EXPECT_EQ(group, 0u);
    EXPECT_EQ(item, 1u);
}

TEST_F(ToolboxTest, ToolChoiceSetsCursorsThroughThePlatform) {
    struct Case {
        uint32_t tool;
        int32_t cursor;
    };
    const Case cases[] = {{kToolArrowRotate, 0}, {kToolInformation, 18}, {kToolText, 9},
                          {kToolCustomButton, 8}, {kToolMarker, 0}, {kToolSegment, 8}};
    for (const Case& c : cases) {
        // Emptied for each case so that a cursor left by the case before cannot satisfy the check.
        Shell().cursors.clear();
        EXPECT_TRUE(Tool_SetCurrentTool(c.tool));
        ASSERT_FALSE(Shell().cursors.empty()) << c.tool;
        EXPECT_EQ(Shell().cursors.back(), c.cursor) << c.tool;
        EXPECT_EQ(Tool_GetToolCursor(), c.cursor);
        EXPECT_NE(UIC_DirtyGroups() & UIC_GroupMask(10), 0u);
    }
    Shell().cursors.clear();
    // This tool is accepted yet sets no cursor, whereas 0 and 18 are refused and leave the current
    // tool as it was.
    EXPECT_TRUE(Tool_SetCurrentTool(kToolUnused));
    EXPECT_TRUE(Shell().cursors.empty());
    EXPECT_FALSE(Tool_SetCurrentTool(0));
    EXPECT_FALSE(Tool_SetCurrentTool(18));
    EXPECT_EQ(Tool_GetCurrentTool(), uint32_t{kToolUnused});
}

TEST_F(ToolboxTest, DragModesFollowTheArrowTool) {
    // The text tool comes after dilate to show that the mode falls back to 0 and does not linger
    // from the last arrow.
    const uint32_t modes[][2] = {{kToolArrowTranslate, 0}, {kToolArrowRotate, 1}, {kToolArrowDilate, 2}, {kToolText, 0}};
    for (const auto& m : modes) {
        Tool_SetCurrentTool(m[0]);
        EXPECT_EQ(ArrowTool_GetDragMode(), m[1]);
    }
}

TEST_F(ToolboxTest, ConstructionToolStartsToolplayAndAnotherToolEndsIt) {
    ASSERT_TRUE(Tool_SetCurrentTool(kToolSegment));
    EXPECT_NE(Track_GetModalState() & kModalToolplay, 0);
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeToolplay});
    const int objects = ObjectCount();
    EXPECT_EQ(objects, 1);  // the tentative point
    ASSERT_TRUE(Tool_SetCurrentTool(kToolCompass));
    EXPECT_NE(Track_GetModalState() & kModalToolplay, 0);
    // Still one object: the segment tool's tentative point was removed when the compass started
    // its own. Two would mean a leftover.
    EXPECT_EQ(ObjectCount(), 1);
    ASSERT_TRUE(Tool_SetCurrentTool(kToolArrowTranslate));
    EXPECT_EQ(Track_GetModalState() & kModalToolplay, 0);
    EXPECT_EQ(ObjectCount(), 0);
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeIdle});
}

TEST_F(ToolboxTest, ToolplayThatCannotStartFallsBackToTheArrow) {
    // The compass is first started normally, which shows that the later fallback comes from the
    // failed allocations and not from the tool.
    Tool_SelectToolboxItemFront(0, 3);
    ASSERT_EQ(Tool_GetCurrentTool(), uint32_t{kToolCompass});
    Tool_SetCurrentTool(kToolArrowTranslate);
    ScriptedResponder responder;
    // The failure raises an alert, so an answer must be waiting before the tool is chosen.
    responder.QueueAlertAnswer(true);
    {
        testing_support::FailAllocations fail(-1, 0);
        Tool_SelectToolboxItemFront(0, 3);
        EXPECT_EQ(Tool_GetCurrentTool(), uint32_t{kToolArrowTranslate});
        EXPECT_EQ(Track_GetModalState() & kModalToolplay, 0);
    }
    Mem_Init(Mem_GetExitProc());
    // The failed start must leave no half-made tentative object in the sketch.
    EXPECT_EQ(ObjectCount(), 0);
    ASSERT_EQ(responder.Alerts().size(), 1u);
}

TEST_F(ToolboxTest, SelectAllTitleFollowsTheTool) {
    struct Case {
        uint32_t tool;
        uint32_t title;
        uint32_t genus;
    };
    const Case cases[] = {{kToolArrowTranslate, 258, 1}, {kToolCompass, 260, 22}, {kToolPolygonEdges, 266, 15},
                          {kToolText, 267, 17},          {kToolMarker, 268, 73}, {kToolPoint, 259, 4}};
    for (const Case& c : cases) {
        Tool_SetCurrentTool(c.tool);
        // Format starts at 99 because 0 is the expected result; a start of 0 would pass even if
        // the procedure never wrote it.
        uint32_t title = 0, format = 99, slot = 0;
        uint64_t argument = 0;
        EXPECT_TRUE(UIC_SelectAll_updateProc(0, 0, &title, &format, &slot, &argument));
        EXPECT_EQ(title, c.title) << c.tool;
        EXPECT_EQ(slot, 23u);
        EXPECT_EQ(argument, c.genus) << c.tool;
        EXPECT_EQ(format, 0u);
    }
    UniChar text[64];
    // The titles are entry numbers in string list 1, so the compass case's 260 reads as the
    // circles title.
    StrRes_GetUTF16(1, 260, text, 64);
    EXPECT_EQ(testing_support::Utf8(text), "Select All Circles");
}

TEST_F(ToolboxTest, InstallingNoneKeepsTheArrowAndHandsBackTheToolbox) {
    // Starting from the marker makes the return to the arrow a visible change.
    Tool_SelectToolboxItemFront(0, 7);
    ASSERT_EQ(Tool_GetCurrentTool(), uint32_t{kToolMarker});
    Toolbox previous = nullptr;
    EXPECT_EQ(Tool_InstallToolbox(nullptr, &previous, nullptr), 0u);
    EXPECT_NE(previous, nullptr);
    EXPECT_EQ(Tool_GetToolbox(), nullptr);
    EXPECT_EQ(Tool_GetCurrentTool(), uint32_t{kToolArrowTranslate});
    // With no toolbox installed the top row is empty, and asking for its size gives 0.
    EXPECT_EQ(Tool_GetToolboxGroupSize(0), 0u);
    Mem_Free(previous);
}

}  // namespace
