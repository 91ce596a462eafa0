/*
 * Checks a list of drawing hooks that are called oldest first, each either tied to one sketch or
 * drawn for any. A test hook carries the engine's hook as its first member, so Draw can cast back
 * to it and append its name to a log. The tests then compare that log with the expected order. The
 * list lives outside the fixture, so hooks added by a test have to be taken out again before the
 * fixture goes.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/base/overlay.h"

namespace {

// The hook comes first, so the procedure can find its test data.
struct TestHook {
    OverlayHook hook;
    char name;
    std::string* log;
    TestHook* toRemove = nullptr;
};

const INT_Rect kUpdate = {10, 20, 30, 40};
int gContextToken = 0;

// Runs once for each hook drawn and checks that the rectangle and context arrive unchanged. The
// name is logged before any removal, so a hook that removes itself still appears once.
void Draw(OverlayHook* hook, const INT_Rect* updateRect, void* context) {
    auto* t = reinterpret_cast<TestHook*>(hook);
    EXPECT_EQ(updateRect->top, kUpdate.top);
    EXPECT_EQ(updateRect->right, kUpdate.right);
    EXPECT_EQ(context, &gContextToken);
    t->log->push_back(t->name);
    if (t->toRemove) Overlay_RemoveHook(&t->toRemove->hook);
}


class OverlayTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The hooks are members of the fixture and end with it, so the list must not keep pointers
        // to them. Removing one that is not listed does nothing, so all four can be passed
        // whatever the test added.
        for (TestHook* h : {&a, &b, &c, &d}) Overlay_RemoveHook(&h->hook);
    }
    // Draws with the current sketch given (1 to 3; 0 for none).
    std::string Drawn(uintptr_t current = 0) {
        log.clear();
        Overlay_DrawAll(&kUpdate, &gContextToken, SketchAt(current));
        return log;
    }
    // Sketches 1 to 3; 0 stands for none.  The overlays only compare the
    // pointers, so three distinct addresses stand for three sketches.
    Sketch* SketchAt(uintptr_t n) { return n ? reinterpret_cast<Sketch*>(&sketches[n - 1]) : nullptr; }
    int sketches[3] = {};
    std::string log;
    TestHook a{{}, 'a', &log}, b{{}, 'b', &log}, c{{}, 'c', &log}, d{{}, 'd', &log};
};

TEST_F(OverlayTest, DrawsHooksOfTheCurrentSketchOldestFirst) {
    Overlay_AddHook(&a.hook, &Draw, nullptr);
    Overlay_AddHook(&b.hook, &Draw, SketchAt(1));
    Overlay_AddHook(&c.hook, &Draw, SketchAt(2));
    Overlay_AddHook(&d.hook, &Draw, nullptr);
    struct Case {
        uintptr_t current;
        const char* expected;
    };
    // Hooks added without a sketch are drawn in every case. Sketch 3 has no hook of its own and so
    // gives the same "ad" as no sketch at all.
    const Case cases[] = {{0, "ad"}, {1, "abd"}, {2, "acd"}, {3, "ad"}};
    for (const Case& k : cases) EXPECT_EQ(Drawn(k.current), k.expected) << "sketch " << k.current;
}

TEST_F(OverlayTest, EmptyUpdateRectDrawsNothing) {
    Overlay_AddHook(&a.hook, &Draw, nullptr);
    // The third value is below the first, which makes the rectangle empty.
    const INT_Rect empty = {10, 20, 9, 40};
    Overlay_DrawAll(&empty, &gContextToken, nullptr);
    EXPECT_EQ(log, "");
}

TEST_F(OverlayTest, RemovedAndReAddedHooks) {
    Overlay_AddHook(&a.hook, &Draw, nullptr);
    Overlay_AddHook(&b.hook, &Draw, nullptr);
    Overlay_AddHook(&c.hook, &Draw, nullptr);
    Overlay_RemoveHook(&b.hook);
    EXPECT_EQ(Drawn(), "ac");
    Overlay_RemoveHook(&b.hook);  // not listed: nothing happens
    Overlay_AddHook(&a.hook, &Draw, nullptr);  // listed: moves to the newest place
    EXPECT_EQ(Drawn(), "ca");
}

TEST_F(OverlayTest, HookRemovedWhileDrawingIsNotCalled) {
    Overlay_AddHook(&a.hook, &Draw, nullptr);
    Overlay_AddHook(&b.hook, &Draw, nullptr);
    Overlay_AddHook(&c.hook, &Draw, nullptr);
    a.toRemove = &c;  // a newer hook, still to be drawn
    b.toRemove = &b;  // itself
    // As the oldest, a is drawn first and takes c out before its turn, then b is drawn and removes
    // itself. The next drawing finds only a.
    EXPECT_EQ(Drawn(), "ab");
    a.toRemove = nullptr;
    EXPECT_EQ(Drawn(), "a");
}

TEST_F(OverlayTest, NewerHookIsTheFirstMetFromTheHead) {
    Overlay_AddHook(&a.hook, &Draw, nullptr);
    Overlay_AddHook(&b.hook, &Draw, SketchAt(1));
    struct Case {
        OverlayHook* first;
        OverlayHook* second;
        OverlayHook* expected;
    };
    const Case cases[] = {
        {&a.hook, &b.hook, &b.hook},
        {&b.hook, &a.hook, &b.hook},
        {&a.hook, &c.hook, &a.hook},  // only one listed
        {&c.hook, &d.hook, nullptr},
    };
    // The first two rows swap the arguments and expect the same hook, so the place in the list
    // decides and not the order of the arguments. With neither hook listed the answer is null.
    for (const Case& k : cases) EXPECT_EQ(Overlay_NewerHook(k.first, k.second), k.expected);
}

}  // namespace
