// The fixture of the command-table tests: the engine's own kinds, a sketch
// that is current and in front, the command state emptied, and the menu
// item updates recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/job.h"
#include "engine/base/strres.h"
#include "engine/commands/uic.h"
#include "engine/core/select.h"
#include "engine/interact/track.h"
#include "platform/hooks.h"
#include "tests/support/sketch_support.h"

namespace commands_testing {

// One call of the menu item update.
struct ItemPush {
    uint64_t item;
    uint32_t titleId;
    uint32_t format;
    uint32_t previousFormat;
    bool enabled;
    bool titleChanged;
};

inline std::vector<ItemPush>& Pushes() {
    static std::vector<ItemPush> pushes;
    return pushes;
}

inline void RecordPush(uint64_t item, uint32_t titleId, uint32_t format, uint32_t previousFormat, bool enabled,
                       bool titleChanged) {
    Pushes().push_back({item, titleId, format, previousFormat, enabled, titleChanged});
}

// The text of an entry of string list 1 (UTF-8).
inline std::string Title(uint32_t id) {
    const char* text = StrRes_GetText(1, id);
    return text ? text : "";
}

// The command state emptied: no entries, no dirty group, no refresh job,
// the Shift key up and no modal interaction.
inline void ResetCommandState() {
    UIC_DisposeEntries();
    UIC_SetShiftState(0);
    Track_ClearModalBits(0xFFFF);
    UIC_ClearDirtyGroups();
    Job_ResetAll();
}

// A new current sketch in front, with the engine's kinds.
class CommandsTest : public testing_support::RealKindsTest {
protected:
    void SetUp() override {
        RealKindsTest::SetUp();
        ResetCommandState();
        Sketch_ActivateFront();
        UIC_ClearDirtyGroups();
        OS_ShellHooks().updateCommandItem = &RecordPush;
        Pushes().clear();
    }

    void TearDown() override {
        ResetCommandState();
        OS_ResetShellHooks();
        RealKindsTest::TearDown();
    }

    // One entry per command, the menu item reference being the command + 1000.
    void RegisterAll() {
        ASSERT_TRUE(UIC_ReserveEntries(kUICCommandCount));
        for (uint32_t c = 0; c < kUICCommandCount; ++c) ASSERT_EQ(UIC_RegisterEntry(c + 1000, c), int32_t(c));
    }

    struct State {
        uint32_t title = 0;
        uint32_t format = 0;
        Bool enabled = 0;
        uint64_t argument = 0;
        uint32_t slot = 0;
    };

    // The command's state after every dirty group was refreshed.
    static State StateOf(uint32_t command) {
        UIC_FlushPendingUpdates();
        State s;
        int32_t entry = -1;
        EXPECT_TRUE(UIC_FindEntryForCommand(command, &entry)) << command;
        EXPECT_TRUE(UIC_GetEntryState(entry, &s.title, &s.format, &s.enabled, &s.argument));
        if (const UIC_CommandEntry* e = UIC_GetEntry(entry)) s.slot = e->actionSlot;
        return s;
    }

    static void Select(std::initializer_list<GObjRef> objects) {
        Sel_DeselectAll();
        for (GObjRef obj : objects) Sel_SelectObject(obj);
    }

    // Chooses the command as a menu item does; answers whether it ran.
    static Bool Choose(uint32_t command) {
        int32_t entry = -1;
        if (!UIC_FindEntryForCommand(command, &entry)) return 0;
        return UIC_ExecuteEntry(entry);
    }

    static GObjRef Circle(RealPoint centre, double radius) {
        return Construct(kConstraintCircleFromTwoPoints,
                         {FreePoint(centre.x, centre.y), FreePoint(centre.x + radius, centre.y)});
    }

    // The number of objects in the sketch.
    uint32_t ObjectCount() const {
        uint32_t n = 0;
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) ++n;
        return n;
    }
};

}  // namespace commands_testing
