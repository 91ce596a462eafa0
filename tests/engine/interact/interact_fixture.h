// The fixture of the interaction tests: a front sketch over the engine's
// own kinds, the default toolbox installed, a test clock, and the shell's
// interaction hooks recorded.
//
//   Press, MoveTo, Release, Click   mouse events through the tracking entries
//   Frame                           two ticks and one pass of the idle jobs
//   Count                           objects of a kind (and relation) in the sketch
//   Shell()                         what the shell was asked: cursors, menus,
//                                   palette refreshes, status updates, dialogs
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/err.h"
#include "engine/base/job.h"
#include "engine/base/mem.h"
#include "engine/base/strres.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/interact/interact.h"
#include "engine/interact/status.h"
#include "engine/interact/tool.h"
#include "engine/interact/track.h"
#include "platform/hooks.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"

namespace interact_testing {

struct ShellRecord {
    std::vector<int32_t> cursors;
    int refreshes = 0;
    int statusUpdates = 0;
    int beeps = 0;
    int contextMenus = 0;
    Bool lastSketchMenu = 0;
    Bool lastObjectMenu = 0;
    std::vector<INT_Point> scrolls;
    std::vector<uint32_t> dialogs;
    void* lastDialogData = nullptr;
};

inline ShellRecord& Shell() {
    static ShellRecord record;
    return record;
}

inline void InstallRecordingHooks() {
    Shell() = ShellRecord{};
    OSShellHooks& hooks = OS_ShellHooks();
    hooks.setCursor = [](int32_t id) { Shell().cursors.push_back(id); };
    hooks.refreshToolbox = [] { ++Shell().refreshes; };
    hooks.updateStatusMessage = [](BookRecord*) { ++Shell().statusUpdates; };
    hooks.beep = [] { ++Shell().beeps; };
    hooks.showContextMenu = [](INT_Point, Bool sketchMenu, Bool objectMenu) {
        ++Shell().contextMenus;
        Shell().lastSketchMenu = sketchMenu;
        Shell().lastObjectMenu = objectMenu;
    };
    hooks.scrollCanvasTo = [](INT_Point origin) { Shell().scrolls.push_back(origin); };
    hooks.runDialog = [](uint32_t kind, DialogDataRecord* data, Bool (*)(DialogDataRecord*), uint32_t, Bool) {
        Shell().dialogs.push_back(kind);
        Shell().lastDialogData = data;
        return false;
    };
}

// The title of the Undo item; a record named by text leaves the title's
// kind name empty, so trailing spaces are dropped.
inline std::string UndoTitle() {
    UniChar title[256];
    StrRes_GetUTF16(1, 69, title, 256);
    Undo_GetMenuTitle(title, 256, 69);
    std::string text = testing_support::Utf8(title);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The status line's text as the book window would show it now.
inline std::u16string StatusText() {
    const UniChar* text = nullptr;
    OS_GetStatusMessage(&text);
    std::u16string out;
    for (; text && *text; ++text) out.push_back(*text);
    return out;
}

class InteractTest : public testing_support::RealKindsTest {
protected:
    void SetUp() override {
        // Presses and constructions need the emergency reserve in place.
        Mem_Init(Mem_GetExitProc());
        testing_support::RealKindsTest::SetUp();
        Job_ResetAll();
        Interact_ResetAll();
        InstallRecordingHooks();
        Sketch_ActivateFront();
        Toolbox previous = nullptr;
        ASSERT_EQ(Tool_InstallToolbox(Tool_NewDefaultToolbox(), &previous, nullptr), 0u);
        Shell() = ShellRecord{};
    }

    void TearDown() override {
        Track_EndTracking();
        Tool_Reset();
        testing_support::RealKindsTest::TearDown();
        Interact_ResetAll();
        Job_ResetAll();
        OS_ResetShellHooks();
        Mem_ReleaseReserve();
    }

    static INT_Point Pt(int x, int y) { return INT_Point{static_cast<INT_Coord>(y), static_cast<INT_Coord>(x)}; }

    void Press(int x, int y, uint16_t modifiers = 0) { Track_MouseDown(modifiers, Pt(x, y)); }
    void MoveTo(int x, int y, uint16_t modifiers = 0) { Track_UpdateHover(modifiers, Pt(x, y)); }
    void Release(int x, int y, uint16_t modifiers = 0) { Track_MouseUp(modifiers, Pt(x, y)); }
    void Click(int x, int y, uint16_t modifiers = 0) {
        Press(x, y, modifiers);
        Release(x, y, modifiers);
    }
    // A press, moves in `steps` equal steps and a release.
    void DragLine(int x0, int y0, int x1, int y1, int steps = 4, uint16_t modifiers = 0) {
        Press(x0, y0, modifiers);
        for (int i = 1; i <= steps; ++i) {
            MoveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, modifiers);
            Frame();
        }
        Release(x1, y1, modifiers);
    }

    // Two ticks, then one pass of the idle jobs (the sketch's motion tick).
    void Frame() {
        clock.Advance(2);
        Job_RunPending();
    }

    int Count(uint32_t kind, int64_t relation = -1) const {
        int n = 0;
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
            if (obj->d.kind == kind && (relation < 0 || obj->d.relation == static_cast<uint32_t>(relation))) ++n;
        }
        return n;
    }

    int ObjectCount() const {
        int n = 0;
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) ++n;
        return n;
    }

    // The only object of a kind (and relation), or null.
    GObjRef Only(uint32_t kind, int64_t relation = -1) const {
        GObjRef found = nullptr;
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
            if (obj->d.kind != kind || (relation >= 0 && obj->d.relation != static_cast<uint32_t>(relation))) continue;
            if (found) return nullptr;
            found = obj;
        }
        return found;
    }

    int UndoDepth() const {
        int n = 0;
        for (UndoRecord* r = sketch->currentUndo; r; r = r->older) ++n;
        return n;
    }

    testing_support::TestClock clock;
};

}  // namespace interact_testing
