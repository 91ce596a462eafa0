// Command state: entries, refresh groups, the refresh job, the pushes to the
// menu items, executing, context menus and the Shift key.
#include <gtest/gtest.h>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/core/undo.h"
#include "platform/responder.h"
#include "tests/engine/commands/commands_fixture.h"
#include "tests/support/test_support.h"

namespace {

using commands_testing::CommandsTest;
using commands_testing::Pushes;

constexpr uint32_t kHide = 22;
constexpr uint32_t kShowAllHidden = 23;
constexpr uint32_t kUndo = 25;
constexpr uint32_t kTrace = 29;
constexpr uint32_t kQuit = 15;
constexpr uint32_t kShowGrid = 59;
constexpr uint32_t kPlotValue = 63;
constexpr uint32_t kSegment = 3;

class UICState : public CommandsTest {};

TEST_F(UICState, RegisteringWithoutAFreeEntryFailsAndChangesNothing) {
    EXPECT_EQ(UIC_RegisterEntry(1, kHide), -1);  // nothing reserved
    ASSERT_TRUE(UIC_ReserveEntries(1));
    EXPECT_EQ(UIC_RegisterEntry(1, kUICNoCommand), -1);
    EXPECT_EQ(UIC_RegisterEntry(1, kHide), 0);
    const uint32_t dirty = UIC_DirtyGroups();
    EXPECT_EQ(UIC_RegisterEntry(2, kTrace), -1);
    EXPECT_EQ(UIC_DirtyGroups(), dirty);
    int32_t entry = -1;
    EXPECT_FALSE(UIC_FindEntryForCommand(kTrace, &entry));
    EXPECT_TRUE(UIC_FindEntryForCommand(kHide, &entry));
    EXPECT_EQ(entry, 0);
}

TEST_F(UICState, ReservingGrowsByTheMissingEntriesOnly) {
    ASSERT_TRUE(UIC_ReserveEntries(3));
    EXPECT_EQ(UIC_RegisterEntry(1, kHide), 0);
    EXPECT_EQ(UIC_RegisterEntry(2, kTrace), 1);
    ASSERT_TRUE(UIC_ReserveEntries(1));  // one is free: nothing to add
    ASSERT_TRUE(UIC_ReserveEntries(2));  // one more
    EXPECT_EQ(UIC_RegisterEntry(3, kQuit), 3);  // the new one, ahead of the old free entry
    EXPECT_EQ(UIC_RegisterEntry(4, kUndo), 2);
    EXPECT_EQ(UIC_RegisterEntry(5, kUndo), -1);
    UIC_UnregisterEntry(1);
    EXPECT_EQ(UIC_GetEntryCommand(1), kUICNoCommand);
    EXPECT_EQ(UIC_RegisterEntry(6, kShowGrid), 1);
    EXPECT_EQ(UIC_GetEntry(1)->refcon, 6u);
}

TEST_F(UICState, ReservingWithoutMemoryLeavesTheEntriesAsTheyWere) {
    ASSERT_TRUE(UIC_ReserveEntries(1));
    ASSERT_EQ(UIC_RegisterEntry(1, kHide), 0);
    {
        testing_support::FailAllocations fail(0);
        EXPECT_FALSE(UIC_ReserveEntries(50));
    }
    EXPECT_EQ(UIC_GetEntry(0)->refcon, 1u);
    EXPECT_EQ(UIC_RegisterEntry(2, kTrace), -1);
    EXPECT_FALSE(UIC_ReserveEntries(0x10000));  // beyond what 16-bit links reach
}

TEST_F(UICState, FindingAnEntryChecksTheCommandAndFollowsAStaleCache) {
    ASSERT_TRUE(UIC_ReserveEntries(3));
    int32_t entry = 5;
    EXPECT_FALSE(UIC_FindEntryForCommand(kUICNoCommand, &entry));
    EXPECT_EQ(entry, -1);
    EXPECT_FALSE(UIC_FindEntryForCommand(1000, &entry));
    const int32_t first = UIC_RegisterEntry(1, kHide);
    const int32_t second = UIC_RegisterEntry(2, kHide);
    ASSERT_TRUE(UIC_FindEntryForCommand(kHide, &entry));
    EXPECT_EQ(entry, first);
    UIC_UnregisterEntry(first);  // the cache goes stale: the search finds the other item
    ASSERT_TRUE(UIC_FindEntryForCommand(kHide, &entry));
    EXPECT_EQ(entry, second);
    UIC_UnregisterEntry(second);
    EXPECT_FALSE(UIC_FindEntryForCommand(kHide, &entry));
    UIC_UnregisterEntry(second);  // no longer registered: ignored
    UIC_UnregisterEntry(-1);
    UIC_UnregisterEntry(40000);
    EXPECT_FALSE(UIC_GetEntryState(second, nullptr, nullptr, nullptr, nullptr));
}

// A group already dirty is not queued again; the job refreshes the lowest
// dirty group on each run.
TEST_F(UICState, RefreshRunsTheLowestDirtyGroupFirstAndOncePerMark) {
    ASSERT_TRUE(UIC_ReserveEntries(2));
    UIC_RegisterEntry(100, kShowAllHidden);  // group 12
    UIC_RegisterEntry(200, kHide);           // group 1
    UIC_InvalidateGroup(1);                  // already dirty from the registration
    EXPECT_EQ(UIC_DirtyGroups(), UIC_GroupMask(1) | UIC_GroupMask(12));
    EXPECT_TRUE(UIC_RefreshDirtyGroup(nullptr, 0));
    ASSERT_EQ(Pushes().size(), 1u);
    EXPECT_EQ(Pushes()[0].item, 200u);
    EXPECT_FALSE(UIC_RefreshDirtyGroup(nullptr, 0));
    ASSERT_EQ(Pushes().size(), 2u);
    EXPECT_EQ(Pushes()[1].item, 100u);
    EXPECT_EQ(UIC_DirtyGroups(), 0u);
    // The job runs it from the idle passes.
    UIC_InvalidateGroups(UIC_GroupMask(1) | UIC_GroupMask(12));
    while (Job_RunOnePass()) {
    }
    EXPECT_EQ(UIC_DirtyGroups(), 0u);
}

// Groups up to 31 may be marked; those beyond the 17 lists are cleared
// without reading a list.
TEST_F(UICState, GroupsBeyondTheListsAreClearedWithoutAList) {
    RegisterAll();
    UIC_FlushPendingUpdates();
    Pushes().clear();
    UIC_InvalidateGroups(UIC_GroupMask(17) | UIC_GroupMask(20) | UIC_GroupMask(31));
    UIC_InvalidateGroup(63);  // taken modulo 32
    EXPECT_NE(UIC_DirtyGroups() & UIC_GroupMask(31), 0u);
    UIC_FlushPendingUpdates();
    EXPECT_EQ(UIC_DirtyGroups(), 0u);
    EXPECT_TRUE(Pushes().empty());
}

// The first update always rewrites the item; later ones push only what
// changed, the enabled state alone without the title.
TEST_F(UICState, PushesOnlyWhatChanged) {
    ASSERT_TRUE(UIC_ReserveEntries(1));
    UIC_RegisterEntry(7, kShowAllHidden);
    UIC_FlushPendingUpdates();
    ASSERT_EQ(Pushes().size(), 1u);
    EXPECT_TRUE(Pushes()[0].titleChanged);
    EXPECT_EQ(Pushes()[0].previousFormat, kUICFormatNone);
    EXPECT_EQ(Pushes()[0].titleId, 66u);
    EXPECT_FALSE(Pushes()[0].enabled);
    UIC_InvalidateGroup(kUICGroupHidden);
    UIC_FlushPendingUpdates();
    EXPECT_EQ(Pushes().size(), 1u);
    FreePoint(10, 10, 1);  // hidden by the user
    UIC_FlushPendingUpdates();
    ASSERT_EQ(Pushes().size(), 2u);
    EXPECT_FALSE(Pushes()[1].titleChanged);
    EXPECT_TRUE(Pushes()[1].enabled);
}

// A title format in use rewrites the item on every refresh.
TEST_F(UICState, AFormatInUseRewritesTheTitleEachTime) {
    ASSERT_TRUE(UIC_ReserveEntries(1));
    UIC_RegisterEntry(7, kHide);
    GObjRef p = FreePoint(10, 10);
    Select({p});
    UIC_FlushPendingUpdates();
    Pushes().clear();
    UIC_InvalidateGroup(kUICGroupSelection);
    UIC_FlushPendingUpdates();
    ASSERT_EQ(Pushes().size(), 1u);
    EXPECT_TRUE(Pushes()[0].titleChanged);
    EXPECT_EQ(Pushes()[0].format, kUICFormatGenus);
    EXPECT_EQ(Pushes()[0].previousFormat, kUICFormatGenus);
}

TEST_F(UICState, ExecutingRunsOnlyAnEnabledCommand) {
    RegisterAll();
    GObjRef p = FreePoint(10, 10);
    EXPECT_FALSE(Choose(kHide));
    Select({p});
    EXPECT_TRUE(Choose(kHide));
    EXPECT_EQ(p->d.hidden, 1u);
    EXPECT_FALSE(Sel_IsSelected(p));
    EXPECT_FALSE(UIC_ExecuteEntry(-1));
    EXPECT_FALSE(UIC_RunEntryAction(4000));
}

// Without flag 0x01 a command does not run while memory is short, and the
// out-of-memory alert is shown.
TEST_F(UICState, MemoryShortStopsAllButTheCommandsThatMayRun) {
    RegisterAll();
    bool quitAsked = false;
    static bool* asked = nullptr;
    asked = &quitAsked;
    OS_ShellHooks().requestQuit = [] { *asked = true; };
    Select({FreePoint(10, 10)});
    const MemExitProc exitProc = Mem_GetExitProc();
    ScriptedResponder responder;
    responder.QueueAlertAnswer(true);
    Mem_ReleaseReserve();
    EXPECT_FALSE(Choose(kHide));
    EXPECT_EQ(responder.Alerts().size(), 1u);
    EXPECT_TRUE(Choose(kQuit));
    EXPECT_TRUE(quitAsked);
    Mem_Init(exitProc);
}

// Commands run only when tracking can be brought to idle, except those
// with flag 0x10.
TEST_F(UICState, TrackingThatCannotBeIdleStopsAllButTheTrackingCommands) {
    RegisterAll();
    GObjRef p = FreePoint(10, 10);
    Select({p});
    UIC_FlushPendingUpdates();
    Sketch* other = Sketch_New(0, nullptr);
    ASSERT_NE(other, nullptr);
    {
        SketchCurrentGuard guard(other);
        EXPECT_FALSE(Choose(kHide));
        EXPECT_TRUE(Choose(kTrace));  // flags 0x13
    }
    EXPECT_EQ(p->d.hidden, 0u);
    EXPECT_TRUE(p->d.isTraced);
    Sketch_Dispose(other);
}

TEST_F(UICState, ContextMenusOfferByFlagsOrByTheArgument) {
    RegisterAll();
    GObjRef p = FreePoint(10, 10);
    int32_t hide = -1, showAll = -1, plotValue = -1;
    ASSERT_TRUE(UIC_FindEntryForCommand(kHide, &hide));
    ASSERT_TRUE(UIC_FindEntryForCommand(kShowAllHidden, &showAll));
    ASSERT_TRUE(UIC_FindEntryForCommand(kPlotValue, &plotValue));
    UIC_FlushPendingUpdates();
    EXPECT_FALSE(UIC_ContextMenuOffers(hide, 1, 1));  // disabled
    Select({p});
    FreePoint(20, 20, 1);
    UIC_FlushPendingUpdates();
    EXPECT_TRUE(UIC_ContextMenuOffers(hide, 0, 1));
    EXPECT_FALSE(UIC_ContextMenuOffers(hide, 1, 0));
    EXPECT_TRUE(UIC_ContextMenuOffers(showAll, 1, 0));
    EXPECT_FALSE(UIC_ContextMenuOffers(showAll, 0, 1));
    // Plot Value on a path, a value object selected: bit 14 of the rule's
    // argument becomes the object-context bit 30.
    GObjRef value = testing_support::Bare(kKindMeasurement, kConstraintMeasurementLength, kGenusDistanceMeasurement);
    GObjRef segment = Segment(FreePoint(0, 0), FreePoint(100, 0));
    Select({value, segment});
    const auto state = StateOf(kPlotValue);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.slot, 0u);
    EXPECT_EQ(state.argument, 162u | kUICArgObjectContext);
    EXPECT_TRUE(UIC_ContextMenuOffers(plotValue, 0, 1));
    EXPECT_FALSE(UIC_ContextMenuOffers(plotValue, 1, 0));
}

// A change of the Shift key marks groups 6, 7, 3, 12 and 5 once.
TEST_F(UICState, ShiftMarksItsGroupsAndChangesTitles) {
    RegisterAll();
    Select({FreePoint(10, 10), FreePoint(50, 10)});
    ASSERT_TRUE(Choose(kSegment));
    UIC_FlushPendingUpdates();
    EXPECT_EQ(StateOf(kShowGrid).title, 134u);
    auto undo = StateOf(kUndo);
    EXPECT_EQ(undo.title, 69u);
    EXPECT_EQ(undo.format, kUICFormatUndo);
    UIC_SetShiftState(1);
    const uint32_t mask = UIC_GroupMask(6) | UIC_GroupMask(7) | UIC_GroupMask(3) | UIC_GroupMask(12) | UIC_GroupMask(5);
    EXPECT_EQ(UIC_DirtyGroups(), mask);
    EXPECT_TRUE(UIC_IsShiftDown());
    EXPECT_EQ(StateOf(kShowGrid).title, 136u);
    undo = StateOf(kUndo);
    EXPECT_EQ(undo.title, 197u);
    EXPECT_EQ(undo.format, kUICFormatPlain);
    EXPECT_EQ(undo.argument, uint64_t{kUndoRefconAll});
    UIC_SetShiftState(1);  // no change, nothing marked
    EXPECT_EQ(UIC_DirtyGroups(), 0u);
}

TEST_F(UICState, DisposingForgetsEveryEntry) {
    RegisterAll();
    UIC_DisposeEntries();
    int32_t entry = 0;
    EXPECT_FALSE(UIC_FindEntryForCommand(kHide, &entry));
    EXPECT_EQ(UIC_GetEntryCommand(0), kUICNoCommand);
    EXPECT_EQ(UIC_RegisterEntry(1, kHide), -1);
    ASSERT_TRUE(UIC_ReserveEntries(1));
    EXPECT_EQ(UIC_RegisterEntry(1, kHide), 0);
}

}  // namespace
