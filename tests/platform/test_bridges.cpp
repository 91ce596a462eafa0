// The window bridges: what reaches the shell's hooks and what comes back,
// the covering-window iterator, the script window's
// least forms, preference groups and the list data of list dialogs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/mem.h"
#include "engine/core/sketch.h"
#include "platform/bridges.h"
#include "platform/canvas.h"
#include "platform/hooks.h"
#include "platform/mfsos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::FailAllocations;

// What the hooks were asked to do, in order of arrival, together with the rectangles that the
// covering-window hook hands back. A test sets coveringCount and fills covering before calling the
// bridge; the array has room for 16.
struct Recorded {
    std::vector<std::string> calls;
    std::vector<INT_Rect> invalidated;
    int32_t coveringCount = 0;
    INT_Rect covering[16] = {};
};

// The hooks are lambdas without captures, so they reach their record through this one static. It
// outlives each test, which is why SetUp empties it.
Recorded& Record() {
    static Recorded r;
    return r;
}

class BridgesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Record() = Recorded{};
        OSShellHooks& h = OS_ShellHooks();
        h.setSketchTextInput = [](BookRecord*, bool start) { Record().calls.push_back(start ? "input on" : "input off"); };
        h.prepareBookCaret = [](BookRecord*) { Record().calls.push_back("caret"); };
        h.textEditSessionChanged = [](bool starting) { Record().calls.push_back(starting ? "palette on" : "palette off"); };
        h.invalidateCanvasRect = [](void*, const INT_Rect* r) { Record().invalidated.push_back(*r); };
        h.updateStatusMessage = [](BookRecord*) { Record().calls.push_back("status"); };
        h.updateStatusMessageColor = [](BookRecord*) { Record().calls.push_back("status colour"); };
        // Copies no more than max rectangles, so the caller's array is never overrun even when a
        // test has set up more windows than fit.
        h.coveringWindowRects = [](BookRecord*, INT_Rect* rects, int32_t max) {
            const int32_t n = std::min(Record().coveringCount, max);
            for (int32_t i = 0; i < n; ++i) rects[i] = Record().covering[i];
            return n;
        };
    }
    // Also drops the hooks that a test body sets for itself, such as scriptViewComment, so that
    // the next test starts without them.
    void TearDown() override { OS_ResetShellHooks(); }
};

TEST_F(BridgesTest, CoveringWindowsComeOneACallAndAtMostTen) {
    Sketch* sketch = Sketch_New(0, nullptr);
    ASSERT_NE(sketch, nullptr);
    // Without a book there is no window to be covered.
    void* iterator = nullptr;
    INT_Rect r;
    EXPECT_EQ(OS_NextCoveringWindowRect(sketch, &iterator, &r), 0);
    EXPECT_EQ(iterator, nullptr);

    // A made-up address that serves only as a non-null book: the hook above ignores it, and it is
    // taken off the sketch again before disposal.
    auto* book = reinterpret_cast<BookRecord*>(0x10);
    sketch->sketchbook = book;
    Record().coveringCount = 12;
    // Rectangle i has top i, so the tops show the order of delivery: the fourth is {3, 0, 8, 5}
    // and must arrive when delivered is 3.
    for (int i = 0; i < 12; ++i) Record().covering[i] = INT_Rect{INT_Coord(i), 0, INT_Coord(i + 5), 5};
    int delivered = 0;
    while (OS_NextCoveringWindowRect(sketch, &iterator, &r)) {
        EXPECT_EQ(r.top, delivered);
        ++delivered;
        // Ends the test at an eleventh rectangle, so an iterator that never finishes cannot loop
        // forever.
        ASSERT_LE(delivered, 10);
    }
    EXPECT_EQ(delivered, kCoveringWindowRectMax);
    EXPECT_EQ(iterator, nullptr) << "the iterator is freed with the last answer";

    {
        // The iterator is null again, so this call starts afresh and its first allocation fails.
        // The answer is then the same as for no windows: 0, with the iterator left null. The
        // braces end the failure before the sketch is disposed of.
        FailAllocations fail(0);
        EXPECT_EQ(OS_NextCoveringWindowRect(sketch, &iterator, &r), 0);
        EXPECT_EQ(iterator, nullptr);
    }
    sketch->sketchbook = nullptr;
    Sketch_Dispose(sketch);
}

TEST_F(BridgesTest, TextEditSessionsReachTheViewTheCaretAndThePalette) {
    // Without a current book only the palette hears of it.
    void* session = reinterpret_cast<void*>(1);
    OS_BeginTextEditSession(&session, 1);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(Record().calls, (std::vector<std::string>{"palette on"}));

    Record().calls.clear();
    Sketch* sketch = Sketch_New(0, reinterpret_cast<BookRecord*>(0x20));
    ASSERT_NE(sketch, nullptr);
    Sketch* previous = nullptr;
    Sketch_SetCurrent(sketch, &previous);
    ASSERT_NE(Sketch_GetCurrentBook(), nullptr);
    OS_BeginTextEditSession(&session, 0);
    OS_EndTextEditSession(session, 1);
    // The session begins with 0, so no "palette on" appears; it ends with 1, so "palette off"
    // comes last.
    EXPECT_EQ(Record().calls, (std::vector<std::string>{"input on", "caret", "input off", "palette off"}));
    EXPECT_TRUE(MfsCursorView::global()->hidden);
    // The former sketch is made current again first, so that the current one is never a disposed
    // sketch.
    Sketch_SetCurrent(previous, nullptr);
    sketch->sketchbook = nullptr;
    Sketch_Dispose(sketch);
}

TEST_F(BridgesTest, PreferenceGroupsSixAndSevenRedrawTheVisibleArea) {
    Sketch* sketch = Sketch_New(0, nullptr);
    ASSERT_NE(sketch, nullptr);
    Sketch* previous = nullptr;
    Sketch_SetCurrent(sketch, &previous);
    sketch->d.sketchRect = {0, 0, 300, 400};
    // No draw record: nothing happens.
    OS_PrefGroupChanged(7);
    EXPECT_TRUE(Record().invalidated.empty());

    CanvasDrawContext* record = OS_NewCanvasDrawRecord();
    ASSERT_NE(record, nullptr);
    sketch->SketchOS_ptr = record;
    // With a draw record in place, these groups still invalidate nothing, so the silence comes
    // from the group number and not from a missing record.
    for (uint32_t group : {1u, 5u, 8u}) OS_PrefGroupChanged(group);
    EXPECT_TRUE(Record().invalidated.empty());
    // A dark background: group 7 recomputes the highlight colours first.
    sketch->d.pref.colors.component[7] = {0, 0, 0};
    OS_PrefGroupChanged(7);
    EXPECT_EQ(record->highlightColor.green, 0xFEFE);
    OS_PrefGroupChanged(6);
    // One rectangle from group 7 and one from group 6. The second is checked against sketchRect,
    // whose order is top, left, bottom, right: {0, 0, 300, 400} gives bottom 300 and right 400.
    ASSERT_EQ(Record().invalidated.size(), 2u);
    EXPECT_EQ(Record().invalidated[1].right, 400);
    EXPECT_EQ(Record().invalidated[1].bottom, 300);

    sketch->SketchOS_ptr = nullptr;
    OS_DisposeCanvasDrawRecord(record);
    Sketch_SetCurrent(previous, nullptr);
    Sketch_Dispose(sketch);
}

TEST_F(BridgesTest, DisposingASketchClearsItsDrawRecordPointer) {
    OS_InstallBridgeProcs();
    Sketch* sketch = Sketch_New(0, nullptr);
    ASSERT_NE(sketch, nullptr);
    // The pointer leads to a local variable, so the call may clear it but must not free what it
    // points to.
    int marker = 0;
    sketch->SketchOS_ptr = &marker;
    OS_DisposeSketchOSData(sketch);
    EXPECT_EQ(sketch->SketchOS_ptr, nullptr);
    Sketch_Dispose(sketch);
    Sketch_ResetPlatformProcs();
}

TEST_F(BridgesTest, TheScriptWindowIsNeverShownUntilItExists) {
    EXPECT_EQ(OS_ScriptView_IsVisible(), 0);
    EXPECT_EQ(OS_ScriptView_CopyCommentText(), nullptr);
    // These calls have no result to check; they need only return when no script window hook is
    // set.
    OS_ScriptView_ActivateNewScript(3, u"comment");
    OS_ScriptView_Show(1);
    OS_ScriptView_StatementsChanged(3, 1);
    OS_ScriptView_StatusChanged();
    OS_ScriptView_SetTitle(u"Tool");
    // With a window, the comment comes back as a malloc'd copy.
    OS_ShellHooks().scriptViewComment = [] { return std::u16string(u"Use it well"); };
    UniChar* copy = OS_ScriptView_CopyCommentText();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"Use it well");
    std::free(copy);
    // An empty comment gives null and not an empty copy, so a caller sees the same answer as with
    // no window.
    OS_ShellHooks().scriptViewComment = [] { return std::u16string(); };
    EXPECT_EQ(OS_ScriptView_CopyCommentText(), nullptr);
}

TEST_F(BridgesTest, TheNoOpHooksAnswerAsThisPlatformDoes) {
    EXPECT_EQ(OS_TextEditEndedHook(), 0u);
    OS_ScrollTextCaretIntoView(nullptr);
    OS_BeginObjectDrawing(nullptr, nullptr, nullptr);
    OS_EndObjectDrawing(nullptr, nullptr);
    OS_DocumentReadHook();
    // Filled with letters so that a zero in front can only come from the call.
    UniChar name[4] = {'x', 'x', 'x', 'x'};
    OS_GetBookDisplayName(nullptr, name, 4);
    EXPECT_EQ(name[0], 0);
    OS_ShellHooks().bookDisplayName = [](BookRecord*, UniChar* buffer, size_t capacity) {
        const char16_t text[] = u"Untitled 12";
        size_t i = 0;
        // Stops one unit short of the capacity to leave room for the terminator: with 4 units,
        // "Untitled 12" becomes "Unt" and a zero.
        for (; i + 1 < capacity && text[i]; ++i) buffer[i] = text[i];
        buffer[i] = 0;
    };
    OS_GetBookDisplayName(reinterpret_cast<BookRecord*>(0x30), name, 4);
    EXPECT_EQ(std::u16string(name), u"Unt");
}

TEST(UserStringListTest, InitGivesReferencesAndEmptyNamesFreeEmptiesIt) {
    UserStringList list;
    // Garbage in every byte shows that Init sets each field itself and does not count on a zeroed
    // list.
    std::memset(&list, 0xAB, sizeof list);
    ASSERT_EQ(UserStringList_Init(&list, 3), 1);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.reserved, 1);
    for (int i = 0; i < 3; ++i) {
        // References count from 1: the three entries get 1, 2 and 3.
        EXPECT_EQ(list.references[i], uintptr_t(i + 1));
        EXPECT_EQ(list.names[i][0], 0);
    }
    EXPECT_EQ(list.flags[0] | list.flags[1] | list.flags[2] | list.flags[3], 0);
    EXPECT_EQ(list.refcon, nullptr);
    EXPECT_EQ(list.selectionProc, nullptr);
    EXPECT_EQ(list.nameCheckProc, nullptr);
    UserStringList_Free(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.references, nullptr);
    EXPECT_EQ(list.names, nullptr);
}

TEST(UserStringListTest, BadCountsAndShortMemoryLeaveNothingAllocated) {
    UserStringList list;
    // One below the range, one above it, and the largest count, for which a size worked out before
    // the check could overflow. The list is uninitialized on the first pass, so the nulls must be
    // written even when the count is refused.
    for (int32_t count : {-1, kUserStringListMaxCount + 1, INT32_MAX}) {
        EXPECT_EQ(UserStringList_Init(&list, count), 0) << count;
        EXPECT_EQ(list.references, nullptr);
        EXPECT_EQ(list.names, nullptr);
        EXPECT_EQ(list.count, 0);
    }
    FailAllocations fail(1);  // the references come, the names do not
    EXPECT_EQ(UserStringList_Init(&list, 8), 0);
    // The references already obtained must be given back when the names fail, leaving the list as
    // empty as after a refused count.
    EXPECT_EQ(list.references, nullptr);
    EXPECT_EQ(list.count, 0);
}

}  // namespace
