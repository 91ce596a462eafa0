/*
 * Exercises the life of a sketch and what is done to it while it is current: creation and
 * disposal, arena switching, invalidation and bounds, traces, the idle job and drawing. The first
 * group makes its own sketches, while the later ones take a current sketch from the fixture.
 * Platform procs are replaced by captureless lambdas that write to a log through a global pointer,
 * so each test that installs them resets them before its log goes away. For the drawing tests,
 * kind procs and platform procs share one log, which makes the order of calls the thing compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/intgeom.h"
#include "engine/base/job.h"
#include "engine/base/listener.h"
#include "engine/base/overlay.h"
#include "engine/commands/prefs.h"
#include "engine/commands/uic.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/sketch.h"
#include "tests/engine/core/sketch_fixture.h"
#include "tests/support/test_support.h"

using sketch_fixture::PointOf;
using sketch_fixture::SketchFixture;
using testing_support::FailAllocations;
using testing_support::U;

namespace {

Bool SameRect(const INT_Rect& a, const INT_Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// The order is top, left, bottom, right, so y comes before x: a point at x 10, y 20 reads
// 20,10,20,10.
std::string RectText(const INT_Rect& r) {
    return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right);
}

// The edges are inverted, with top and left at the 16-bit maximum and bottom and right at the
// minimum. Widening this rectangle by another therefore gives exactly the other one.
constexpr INT_Rect kEmpty = {32767, 32767, -32768, -32768};

// ---- Record and current sketch (no fixture: these manage sketches themselves) ----------------

TEST(SketchRecord, NewSketchStartsEmptyAndRepaintsEverything) {
    Prefs_App().sketch.colors.fadeTracesSpeed = 3;
    Sketch* sketch = Sketch_New(0, nullptr);
    ASSERT_NE(sketch, nullptr);
    EXPECT_EQ(RectText(sketch->dirtyRect), "-32640,-32640,32639,32639");
    EXPECT_TRUE(INT_IsEmptyRect(&sketch->traceRect));
    EXPECT_TRUE(INT_IsEmptyRect(&sketch->renderRect));
    EXPECT_EQ(sketch->xScale, 1.0);
    EXPECT_EQ(sketch->yScale, 1.0);
    EXPECT_EQ(sketch->lastPasteOrigin.x, 32767);
    EXPECT_EQ(sketch->lastPasteOrigin.y, 32767);
    EXPECT_EQ(sketch->idle.thisSketch, sketch);
    EXPECT_FALSE(sketch->idle.idleJob.active);
    EXPECT_EQ(sketch->d.pref.colors.fadeTracesSpeed, 3);
    EXPECT_EQ(sketch->printInfo.percentReduction, 100.0);
    EXPECT_EQ(sketch->labelPool[20].indexCount, 1);
    EXPECT_NE(sketch->web, nullptr);
    EXPECT_EQ(sketch->firstGObj, nullptr);
    EXPECT_EQ(sketch->sketchName, nullptr);
    Sketch_Dispose(sketch);
    // The speed set above lives in the application preferences, which outlast the sketch, so they
    // are initialized again for the tests that follow.
    Prefs_InitAppPrefs(&Prefs_App(), 1);
}

TEST(SketchRecord, NewFailsWholeWithoutMemory) {
    for (long allowed : {0L, 1L}) {  // the record, then the arena
        FailAllocations fail(allowed);
        EXPECT_EQ(Sketch_New(0, nullptr), nullptr) << allowed;
    }
    EXPECT_EQ(Sketch_GetCurrent(), nullptr);
}

// A list handle has meaning only in the arena that is current, so each switch of sketch must bring
// that sketch's own arena with it. inA can be read only while a is current, and inB only while b
// is. The sketch pointers stored in the lists are just recognizable values and are never used as
// objects.
TEST(SketchRecord, SetCurrentSwapsTheArenas) {
    Sketch* a = Sketch_New(0, nullptr);
    Sketch* b = Sketch_New(0, nullptr);
    GObjListArena* arenaA = a->web;
    GObjListArena* arenaB = b->web;
    Sketch* previous = a;
    Sketch_SetCurrent(a, &previous);
    EXPECT_EQ(previous, nullptr);
    EXPECT_EQ(GObjList_CurrentArena(), arenaA);
    GObjListHandle inA = 0;
    ASSERT_TRUE(GObjList_Append(&inA, reinterpret_cast<GObjRef>(a)));

    Sketch_SetCurrent(b, &previous);
    EXPECT_EQ(previous, a);
    EXPECT_EQ(a->web, arenaA);
    EXPECT_EQ(GObjList_CurrentArena(), arenaB);
    GObjListHandle inB = 0;
    ASSERT_TRUE(GObjList_Append(&inB, reinterpret_cast<GObjRef>(b)));
    ASSERT_TRUE(GObjList_Append(&inB, reinterpret_cast<GObjRef>(a)));
    EXPECT_EQ(GObjList_Count(inB), 2u);
    EXPECT_EQ(GObjList_GetItem(inB, 1), reinterpret_cast<GObjRef>(a));

    {
        // The guard makes a current for this block and puts b back at its end, which the checks
        // after the block rely on.
        SketchCurrentGuard guard(a);
        EXPECT_EQ(guard.previous(), b);
        EXPECT_EQ(GObjList_Count(inA), 1u);
        EXPECT_EQ(GObjList_GetItem(inA, 0), reinterpret_cast<GObjRef>(a));
    }
    EXPECT_EQ(Sketch_GetCurrent(), b);
    EXPECT_EQ(GObjList_GetItem(inB, 0), reinterpret_cast<GObjRef>(b));
    Sketch_SetCurrent(nullptr, nullptr);
    EXPECT_EQ(GObjList_CurrentArena(), nullptr);
    EXPECT_EQ(b->web, arenaB);
    Sketch_Dispose(a);
    Sketch_Dispose(b);
}

// Current and front are separate: Sketch_ActivateFront makes the current sketch the front one, and
// later changes of the current sketch leave the front alone. With no current sketch
// Sketch_CurrentIsFront is false, even though a is still in front.
TEST(SketchRecord, CurrentBookAndIsFrontFollowTheCurrentSketch) {
    int bookToken = 0;  // books are opaque here
    auto* book = reinterpret_cast<BookRecord*>(&bookToken);
    Sketch* a = Sketch_New(0, book);
    Sketch* b = Sketch_New(0, nullptr);
    Sketch_SetCurrent(a, nullptr);
    EXPECT_EQ(Sketch_GetCurrentBook(), book);
    UIC_ClearDirtyGroups();
    Sketch_ActivateFront();
    EXPECT_EQ(Sketch_GetFront(), a);
    EXPECT_EQ(Sketch_GetFrontBook(), book);
    EXPECT_TRUE(Sketch_CurrentIsFront());
    EXPECT_EQ(UIC_DirtyGroups(), kUICGroupsFrontSketch);
    Sketch_SetCurrent(b, nullptr);
    EXPECT_FALSE(Sketch_CurrentIsFront());
    EXPECT_EQ(Sketch_GetCurrentBook(), nullptr);
    Sketch_SetCurrent(a, nullptr);
    EXPECT_TRUE(Sketch_CurrentIsFront());
    Sketch_SetCurrent(nullptr, nullptr);
    EXPECT_FALSE(Sketch_CurrentIsFront());
    // Disposing of the front sketch must clear the front pointer too, or Sketch_GetFront would
    // return freed memory.
    Sketch_Dispose(a);
    EXPECT_EQ(Sketch_GetFront(), nullptr);
    EXPECT_EQ(Sketch_GetFrontBook(), nullptr);
    Sketch_Dispose(b);
    UIC_ClearDirtyGroups();
}

// disposedIsFront and disposedWasCurrent describe the doomed sketch at the moment of
// Sketch_Dispose. They are independent, so the four cases cover each combination.
struct DisposeCase {
    const char* name;
    bool disposedIsFront;
    bool disposedWasCurrent;
};

TEST(SketchRecord, DisposeRestoresThePreviousSketchUnlessItIsTheOneDisposed) {
    const DisposeCase cases[] = {
        {"front, another current", true, false},
        {"front and current", true, true},
        {"background, another current", false, false},
        {"background and current", false, true},
    };
    for (const DisposeCase& k : cases) {
        SCOPED_TRACE(k.name);
        Sketch* other = Sketch_New(0, nullptr);
        Sketch* doomed = Sketch_New(0, nullptr);
        // Only the current sketch can be brought to the front, so the intended front sketch is
        // made current first and the current sketch for the case is chosen afterwards.
        Sketch_SetCurrent(k.disposedIsFront ? doomed : other, nullptr);
        Sketch_ActivateFront();
        Sketch_SetCurrent(k.disposedWasCurrent ? doomed : other, nullptr);
        // Recorded only when the doomed sketch is current: disposing of it must not disturb the
        // arena held by the other sketch. In the other cases the arena is compared with other->web
        // directly.
        GObjListArena* otherArena = k.disposedWasCurrent ? other->web : nullptr;
        Sketch_Dispose(doomed);
        if (k.disposedWasCurrent) {
            EXPECT_EQ(Sketch_GetCurrent(), nullptr);
            EXPECT_EQ(GObjList_CurrentArena(), nullptr);
            EXPECT_EQ(other->web, otherArena);
        } else {
            EXPECT_EQ(Sketch_GetCurrent(), other);
            EXPECT_EQ(GObjList_CurrentArena(), other->web);
        }
        EXPECT_EQ(Sketch_GetFront(), k.disposedIsFront ? nullptr : other);
        Sketch_SetCurrent(nullptr, nullptr);
        Sketch_Dispose(other);
        EXPECT_EQ(Sketch_GetFront(), nullptr);
    }
    UIC_ClearDirtyGroups();
}

// ---- With a current sketch ---------------------------------------------------------------

using SketchTest = SketchFixture;

// The listener is a plain function without captures, so its count is kept in a global that the
// test sets to zero first. Only messages with a sender and argument 1 are counted.
int gDisposedMessages = 0;
void CountSketchMessage(void* sender, void*, intptr_t arg) {
    if (sender && arg == 1) ++gDisposedMessages;
}

TEST_F(SketchTest, DisposeFreesObjectsAndTellsListeners) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0);
    Midpoint(a, b);
    Segment(a, b);
    ASSERT_TRUE(Sketch_SetPageName(sketch, U("Page 1").c_str()) == 0);
    gDisposedMessages = 0;
    ASSERT_NE(Listener_Add(&sketch->listeningQueue, nullptr, &CountSketchMessage), nullptr);
    Sketch_StartIdleJob(sketch);
    ASSERT_TRUE(Job_IsListed(&sketch->idle.idleJob));
    // The sketch is disposed of while it is current and still holds dependent objects, a page
    // name, a listener and a listed job.
    Sketch_Dispose(sketch);  // leaks or a listed job would fail the run
    // The fixture's member would otherwise keep pointing at the freed sketch, so a new one takes
    // its place and becomes current.
    sketch = Sketch_New(0, nullptr);
    Sketch_SetCurrent(sketch, nullptr);
    EXPECT_EQ(gDisposedMessages, 1);
}

TEST_F(SketchTest, PageNames) {
    EXPECT_EQ(Sketch_SetPageName(sketch, U("Seite").c_str()), 0u);
    EXPECT_EQ(std::u16string(sketch->sketchName), U("Seite"));
    EXPECT_EQ(Sketch_SetPageName(sketch, nullptr), 0u);
    EXPECT_EQ(sketch->sketchName, nullptr);
    Sketch_SetPageName(sketch, U("Seite").c_str());
    {
        FailAllocations fail(0);
        EXPECT_EQ(Sketch_SetPageName(sketch, U("Other").c_str()), 100u);
    }
    // The old name is already gone when the copy of the new one fails: error 100 leaves the sketch
    // without a name instead of keeping "Seite".
    EXPECT_EQ(sketch->sketchName, nullptr);
}

TEST_F(SketchTest, PreferencesToleranceAndRectangle) {
    EXPECT_EQ(Sketch_GetPrefs(), &sketch->d.pref);
    // With numSObjs above zero the preferences come from the application instead of the sketch.
    sketch->numSObjs = 2;
    EXPECT_EQ(Sketch_GetPrefs(), &Prefs_App().sketch);
    sketch->numSObjs = 0;
    const uint16_t magnetism = Prefs_App().selectionMagnetism;
    Prefs_App().selectionMagnetism = 9;
    sketch->xScale = 2.0;
    // The tolerance is the magnetism divided by the horizontal scale, here 9 / 2.0 = 4.5.
    EXPECT_DOUBLE_EQ(Sketch_HitTolerance(), 4.5);
    sketch->xScale = 1.0;
    Prefs_App().selectionMagnetism = magnetism;
    sketch->d.sketchRect = {1, 2, 3, 4};
    EXPECT_EQ(Sketch_CurrentSketchRect(), &sketch->d.sketchRect);
    Sketch_SetCurrent(nullptr, nullptr);
    // Without a current sketch there are no preferences to return, so callers must expect null.
    // The sketch rectangle, in contrast, falls back to a large fixed one and can be read without a
    // check.
    EXPECT_EQ(Sketch_GetPrefs(), nullptr);
    EXPECT_EQ(RectText(*Sketch_CurrentSketchRect()), "-30000,-30000,30000,30000");
    for (uint16_t pixels : {2, 5, 9}) {  // no sketch: the magnetism itself
        Prefs_App().selectionMagnetism = pixels;
        EXPECT_EQ(Sketch_HitTolerance(), pixels);
    }
    Prefs_App().selectionMagnetism = magnetism;
    Sketch_SetCurrent(sketch, nullptr);
}

// SObjIndex picks the entry of GivensInfo when it is below numGivens: index 1 gives the path genus
// of the second entry. Index 2 equals the count, so the object's own genus is returned.
TEST_F(SketchTest, EffectiveGenusOfScriptGivens) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(1, 1);
    SketchGivenInfo givens[] = {{b, kGenusMidpoint}, {a, kGenusPath}};
    sketch->GivensInfo = givens;
    sketch->numGivens = 2;
    a->SObjIndex = 1;
    EXPECT_EQ(GObj_GetEffectiveGenus(a), uint32_t{kGenusPath});
    a->SObjIndex = 2;  // not a given
    EXPECT_EQ(GObj_GetEffectiveGenus(a), uint32_t{kGenusPoint});
    a->SObjIndex = -1;
    // The givens are a local array, so the sketch must let go of them before the test ends.
    sketch->GivensInfo = nullptr;
    sketch->numGivens = 0;
    EXPECT_EQ(GObj_GetEffectiveGenus(b), uint32_t{kGenusPoint});
}

TEST_F(SketchTest, InvalidationWidensTheDirtyRectangle) {
    GObjRef a = FreePoint(10, 20), hidden = FreePoint(500, 500, 1);
    GObjRef b = FreePoint(-5, 30);
    sketch->dirtyRect = kEmpty;
    // The dirty rectangle starts empty, so it becomes the bounds of a. The hidden point at 500,500
    // adds nothing, and b at x -5, y 30 then moves only the left and bottom edges.
    Sketch_InvalObject(a);
    EXPECT_EQ(RectText(sketch->dirtyRect), "20,10,20,10");
    Sketch_InvalObject(hidden);
    Sketch_InvalObject(b);
    EXPECT_EQ(RectText(sketch->dirtyRect), "20,-5,30,10");
    const INT_Rect r = {0, 0, 5, 5};
    Sketch_InvalRect(&r);
    EXPECT_EQ(RectText(sketch->dirtyRect), "0,-5,30,10");
    Sketch_InvalRect(&kEmpty);
    EXPECT_EQ(RectText(sketch->dirtyRect), "0,-5,30,10");
    // Null stands for the whole sketch and gives a fixed large rectangle, while an empty
    // rectangle, as just before, changes nothing.
    Sketch_InvalRect(nullptr);
    EXPECT_EQ(RectText(sketch->dirtyRect), "-20000,-20000,20000,20000");
    EXPECT_TRUE(Sketch_HasVisibleObjects(sketch));
    // Each remaining object fails for its own reason: a is now hidden, with a value other than the
    // 1 used above, and b is shown but has no geometry.
    a->d.hidden = 2;
    b->geomExists = 0;
    EXPECT_FALSE(Sketch_HasVisibleObjects(sketch));
}

TEST_F(SketchTest, ObjectsBoundsAndSignificantDomain) {
    GObjRef a = FreePoint(10, 10), b = FreePoint(40, 30), far = FreePoint(300, 300, 2);
    GObjRef segment = Segment(a, b);
    segment->significantBounds = {0, 0, 100, 100};
    struct Case {
        Bool selectedOnly, significant;
        const char* bounds;
    };
    // Only b is selected.
    sketch->firstSelGObj = b;
    b->nextSelGObj = nullptr;
    const Case cases[] = {
        {0, 0, "10,10,30,40"},
        {0, 1, "0,0,100,100"},  // straight objects count their significant bounds
        {1, 0, "30,40,30,40"},
    };
    for (const Case& k : cases) {
        INT_Rect out;
        Sketch_ObjectsBounds(k.selectedOnly, k.significant, 0, &out);
        EXPECT_EQ(RectText(out), k.bounds) << int(k.selectedOnly) << int(k.significant);
    }
    INT_Rect selection;
    Sketch_GetSelectionBounds(&selection, 0, 0);
    EXPECT_EQ(RectText(selection), "30,40,30,40");
    (void)far;

    int updates = 0;
    // The proc is a plain function pointer, so the lambda cannot capture the local counter and
    // reaches it through this static pointer.
    static int* gUpdates;
    gUpdates = &updates;
    Sketch_PlatformProcs().updateScrollView = [](Sketch*) { ++*gUpdates; };
    Sketch_UpdateSignificantDomain(0);
    EXPECT_EQ(RectText(sketch->mostRecentSignificantPrimalDomain), "0,0,100,100");
    Sketch_UpdateSignificantDomain(0);
    // The platform is told to update its scroll view only when the domain changes; the second call
    // computes the same 0,0,100,100.
    EXPECT_EQ(updates, 1);  // unchanged the second time
    Sketch_ResetPlatformProcs();
}

TEST_F(SketchTest, HugeLociAreClippedToTheVisibleRectangle) {
    GObjRef curve = NewObject(kKindSampledCurve, kConstraintGeomLocus, kGenusLocus);
    GObj_Link(curve, kNotListed);
    curve->geomExists = 1;
    curve->geomBounds = {0, 0, 10, 1000};
    curve->significantBounds = curve->geomBounds;
    sketch->d.sketchRect = {0, 0, 400, 400};
    INT_Rect out;
    Sketch_ObjectsBounds(0, 0, 1, &out);
    EXPECT_EQ(RectText(out), "0,0,10,400");  // wider than 7 x 72 pixels
    Sketch_ObjectsBounds(0, 0, 0, &out);
    EXPECT_EQ(RectText(out), "0,0,10,1000");
    // A width of 500 is below the limit of 504, so the bounds stay whole although they reach past
    // the visible right edge at 400.
    curve->geomBounds = {0, 0, 10, 500};
    Sketch_ObjectsBounds(0, 0, 1, &out);
    EXPECT_EQ(RectText(out), "0,0,10,500");
}

TEST_F(SketchTest, RecomputeAllInvalidatesNewAndAskedForOldAreas) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(100, 0);
    GObjRef m = Midpoint(a, b);
    struct Case {
        Bool addOld;
        const char* dirty;
    };
    const Case cases[] = {{0, "200,20,200,100"}, {1, "0,0,200,100"}};
    for (const Case& k : cases) {
        PointOf(a) = {0, 0};
        PointOf(b) = {100, 0};
        // Recomputing here stores the old positions in the bounds, parents before the midpoint.
        // Without it, the second case would have no known old area to add.
        for (GObjRef obj : {a, b, m}) GObj_Recompute(obj, nullptr, 1);
        PointOf(a) = {20, 200};
        PointOf(b) = {100, 200};
        sketch->dirtyRect = kEmpty;
        // The points now lie at y 200 with x from 20 to 100, so the new area is 200,20,200,100 and
        // the midpoint's x is (20 + 100) / 2 = 60. Adding the old area, y 0 with x from 0 to 100,
        // widens this to 0,0,200,100.
        Sketch_RecomputeAll(k.addOld);
        EXPECT_EQ(PointOf(m).x, 60);
        EXPECT_EQ(PointOf(m).y, 200);
        EXPECT_EQ(RectText(sketch->dirtyRect), k.dirty) << int(k.addOld);
    }
}

// ---- Traces ------------------------------------------------------------------------------------

struct PlatformLog {
    std::vector<std::string> calls;
    int fades = 0;
};
PlatformLog* gPlatformLog = nullptr;

// The procs keep writing through gPlatformLog, so the log must live until
// Sketch_ResetPlatformProcs is called.
void InstallRecordingPlatform(PlatformLog* log) {
    gPlatformLog = log;
    SketchPlatformProcs& p = Sketch_PlatformProcs();
    p.eraseTraceLayers = [](Sketch*) { gPlatformLog->calls.push_back("erase"); };
    p.drawIntoTraceLayer = [](GCtx*, GObjRef, void*) { gPlatformLog->calls.push_back("trace"); };
    p.fadeTraceLayers = [](Sketch*) { ++gPlatformLog->fades; };
    p.drawTraceLayerOnce = [](GCtx*, Sketch*, uint32_t layer) {
        gPlatformLog->calls.push_back("traces@" + std::to_string(layer));
    };
    p.setSelectionDrawing = [](GCtx*, uint32_t layer, Bool on) {
        gPlatformLog->calls.push_back(std::string(on ? "sel+" : "sel-") + std::to_string(layer));
    };
}

TEST_F(SketchTest, TraceMarksWidenTheTraceRectangle) {
    PlatformLog log;
    InstallRecordingPlatform(&log);
    Sketch_ActivateFront();
    GObjRef a = FreePoint(100, 50);
    GObjRef edge = FreePoint(0, 0);
    UIC_ClearDirtyGroups();
    Sketch_DrawTraceMark(nullptr, a, nullptr);
    // A mark reaches 12 pixels beyond the object's bounds on each side: y 50 gives 38 to 62 and x
    // 100 gives 88 to 112.
    EXPECT_EQ(RectText(sketch->traceRect), "38,88,62,112");
    EXPECT_EQ(UIC_DirtyGroups(), UIC_GroupMask(13));
    UIC_ClearDirtyGroups();
    // The point sits near the top right limit of the 16-bit range. Its top less 12 would be -32772
    // and its right plus 12 would be 32772, so these two keep their values, while left and bottom
    // still get the margin.
    edge->geomBounds = {-32760, 32760, -32760, 32760};
    Sketch_DrawTraceMark(nullptr, edge, nullptr);
    EXPECT_EQ(RectText(sketch->traceRect), "-32760,88,62,32760");  // edges that would leave 16 bits stay
    EXPECT_EQ(UIC_DirtyGroups(), 0u);                             // it was not empty before
    EXPECT_EQ(log.calls, (std::vector<std::string>{"trace", "trace"}));

    sketch->d.sketchRect = {0, 0, 50, 100};
    INT_Rect visible;
    EXPECT_TRUE(Sketch_GetTraceRect(&visible));
    // The trace rectangle is cut to the sketch rectangle, giving y from 0 to 50 and x from 88 to
    // 100. Erasing then invalidates just this visible part.
    EXPECT_EQ(RectText(visible), "0,88,50,100");
    sketch->dirtyRect = kEmpty;
    Sketch_EraseTraces(sketch);
    EXPECT_EQ(RectText(sketch->dirtyRect), "0,88,50,100");
    EXPECT_TRUE(INT_IsEmptyRect(&sketch->traceRect));
    EXPECT_FALSE(Sketch_GetTraceRect(&visible));
    EXPECT_EQ(log.calls.back(), "erase");
    // Group 13 is marked when traces appear in an empty trace rectangle and again when they are
    // erased, but not when further marks are added.
    EXPECT_EQ(UIC_DirtyGroups(), UIC_GroupMask(13));
    Sketch_ResetPlatformProcs();
}

TEST_F(SketchTest, TracesFadeOnACountdown) {
    PlatformLog log;
    InstallRecordingPlatform(&log);
    struct Case {
        int32_t speed;
        Bool traced;
        int period;  // steps from one fade to the next; 0 never
    };
    const Case cases[] = {{5, 1, 25}, {15, 1, 5}, {0, 1, 0}, {5, 0, 0}};
    for (const Case& k : cases) {
        sketch->d.pref.colors.fadeTracesSpeed = k.speed;
        sketch->idle.fadeTraces.framesTilNextFade = 0;
        sketch->traceRect = k.traced ? INT_Rect{0, 0, 10, 10} : kEmpty;
        // A countdown of n steps is reloaded at each fade, so fades are n + 1 steps apart. Speed 5
        // gives 34 - 10 = 24 and a period of 25, with fades at steps 1, 26 and 51; speed 15 gives
        // 4 and a period of 5.
        EXPECT_EQ(Sketch_FadeInterval(sketch), 34 - 2 * k.speed);
        std::vector<int> fades, expected;
        for (int step = 1; k.period && step <= 51; step += k.period) expected.push_back(step);
        for (int step = 1; step <= 51; ++step) {
            log.fades = 0;
            // The return value tells whether the job has reason to go on, which takes both a speed
            // of at least 1 and a trace on screen. It is true on the steps between fades as well.
            EXPECT_EQ(Sketch_IdleStep(&sketch->idle.idleJob), k.speed >= 1 && k.traced);
            if (log.fades) fades.push_back(step);
        }
        EXPECT_EQ(fades, expected) << "speed " << k.speed;
    }
    // Each step counts a frame, including those of the two cases that never fade.
    EXPECT_EQ(sketch->idle.frameCounter, 4u * 51u);
    Sketch_ResetPlatformProcs();
    Job_ResetAll();  // the steps raised the late-frame flag
}

TEST_F(SketchTest, IdleJobStartsOnceAndStopsOnDeactivation) {
    Sketch_StartIdleJob(sketch);
    EXPECT_TRUE(sketch->idle.idleJob.active);
    EXPECT_TRUE(Job_IsListed(&sketch->idle.idleJob));
    Sketch_StartIdleJob(sketch);  // already running
    EXPECT_TRUE(Job_IsListed(&sketch->idle.idleJob));
    Sketch_Deactivate(sketch);
    EXPECT_FALSE(sketch->idle.idleJob.active);
    EXPECT_FALSE(Job_IsListed(&sketch->idle.idleJob));
    Sketch_Deactivate(sketch);  // stopping an inactive job is left out
    // Deactivation ends the idle job but leaves the sketch current.
    EXPECT_EQ(Sketch_GetCurrent(), sketch);
    // Run from the job list, the job stops itself once a step has nothing to do.
    Sketch_StartIdleJob(sketch);
    // The sketch has no traces, so the first step reports that nothing is left to do and the job
    // is taken off the list.
    Job_RunOnePass();
    EXPECT_FALSE(Job_IsListed(&sketch->idle.idleJob));
    Job_ResetAll();
}

// ---- Drawing ---------------------------------------------------------------------------------

std::vector<std::string>* gDrawLog = nullptr;
// The text is the kind number and the name given to Put, so d2:5 is a plain draw of the straight
// object named 5. The prefix s marks the highlight proc and p the scaled one.
std::string Name(GObjRef obj) { return std::to_string(obj->d.kind) + ":" + std::to_string(obj->SObjIndex); }
void LogDraw(GCtx*, GObjRef obj) { gDrawLog->push_back("d" + Name(obj)); }
void LogDrawSelected(GCtx*, GObjRef obj) { gDrawLog->push_back("s" + Name(obj)); }
void LogDrawScaled(GCtx*, GObjRef obj) { gDrawLog->push_back("p" + Name(obj)); }
void LogOverlay(OverlayHook*, const INT_Rect*, void*) { gDrawLog->push_back("overlay"); }

// Registers logging procs for the five kinds used here and sends their output to the same log as
// the platform calls. A test places objects with Put, may set the selection with Select, and
// compares what Draw returns.
class SketchDrawTest : public SketchFixture {
protected:
    void SetUp() override {
        SketchFixture::SetUp();
        GObjKindRow procs{};
        procs.draw = &LogDraw;
        procs.drawSelected = &LogDrawSelected;
        procs.drawScaled = &LogDrawScaled;
        for (uint32_t kind : {kKindPoint, kKindStraight, kKindPolygon, kKindGrid, kKindCircle}) GObj_RegisterKind(kind, procs);
        InstallRecordingPlatform(&platform);
        gDrawLog = &platform.calls;
        sketch->d.sketchRect = {0, 0, 400, 400};
    }
    void TearDown() override {
        Sketch_ResetPlatformProcs();
        SketchFixture::TearDown();
    }
    // An object of a kind, shown at (x, y); SObjIndex is not read by the
    // drawing, so it names the object in the log (and keeps it from being
    // recomputed).
    GObjRef Put(uint32_t kind, uint32_t relation, uint32_t genus, int name, int x = 10, int y = 10) {
        GObjRef obj = NewObject(kind, relation, genus);
        GObj_Link(obj, kNotListed);
        obj->geomExists = 1;
        // The rectangle has no extent: top equals bottom and left equals right, so a single
        // position decides whether the object lies in the update.
        obj->geomBounds = {INT_Coord(y), INT_Coord(x), INT_Coord(y), INT_Coord(x)};
        obj->significantBounds = obj->geomBounds;
        obj->SObjIndex = name;
        return obj;
    }
    // Links the chain from the last object to the first, so the first argument becomes the head
    // and the last one ends with null. It writes the fields directly, and objects left over from
    // an earlier call keep their old links.
    void Select(std::initializer_list<GObjRef> objs) {
        GObjRef next = nullptr;
        for (auto it = std::rbegin(objs); it != std::rend(objs); ++it) {
            (*it)->nextSelGObj = next;
            next = *it;
        }
        sketch->firstSelGObj = next;
    }
    std::vector<std::string> Draw(int32_t mode, INT_Rect rect = {0, 0, 100, 100}) {
        platform.calls.clear();
        Sketch_DrawRect(nullptr, &rect, mode, nullptr);
        return platform.calls;
    }
    PlatformLog platform;
};

using Log = std::vector<std::string>;

TEST_F(SketchDrawTest, LayersDrawInOrderWithTracesAboveInteriors) {
    Put(kKindPoint, kConstraintFree, kGenusPoint, 1);                      // layer 11
    Put(kKindStraight, kConstraintSegment, kGenusSegment, 2);              // layer 5
    Put(kKindPolygon, kConstraintPolygonFromPoints, kGenusPolygon, 3);     // layer 1
    Put(kKindPolygon, kConstraintPolygonFromPoints, kGenusPolygon, 4);     // layer 1, after 3
    Put(kKindStraight, kConstraintLine, kGenusLine, 5);                    // layer 5, new head
    Put(kKindPoint, kConstraintFree, kGenusPoint, 6, 300, 300);            // outside the update
    GObjRef hidden = Put(kKindPoint, kConstraintFree, kGenusPoint, 7);
    hidden->d.hidden = 1;
    // Objects 6 and 7 are missing because one lies outside the update and the other is hidden.
    // Traces are drawn once, before the first occupied layer above the interiors, which is layer 5
    // here.
    EXPECT_EQ(Draw(kSketchDrawScreen), (Log{"d4:3", "d4:4", "traces@5", "d2:5", "d2:2", "d1:1"}));
    EXPECT_EQ(RectText(sketch->renderRect), "32767,32767,-32768,-32768");  // restored
    // The extent covers every shown object, drawn or not.
    EXPECT_EQ(RectText(sketch->mostRecentSignificantPrimalDomain), "10,10,300,300");
}

TEST_F(SketchDrawTest, HeldBackObjectsDrawLastFirstAfterTheirLayer) {
    GObjRef objs[5];
    for (int i = 0; i < 5; ++i) objs[i] = Put(kKindPolygon, kConstraintPolygonFromPoints, kGenusPolygon, i);
    objs[1]->renderState = 1;
    objs[2]->renderState = 1;
    objs[3]->renderState = 1;  // a third is drawn in place
    // At most two objects are held back, so 1 and 2 wait while 3 keeps its place. The waiting ones
    // follow the layer in reverse, 2 before 1. With nothing above the interiors, the traces come
    // at the very end, with layer number 12.
    EXPECT_EQ(Draw(kSketchDrawScreen), (Log{"d4:0", "d4:3", "d4:4", "d4:2", "d4:1", "traces@12"}));
}

TEST_F(SketchDrawTest, SelectionHighlightsFollowTheLayerMode) {
    GObjRef segA = Put(kKindStraight, kConstraintSegment, kGenusSegment, 1);  // layer 5: mode 0
    GObjRef segB = Put(kKindStraight, kConstraintSegment, kGenusSegment, 2);
    GObjRef poly = Put(kKindPolygon, kConstraintPolygonFromPoints, kGenusPolygon, 3);  // layer 1: mode 1
    Put(kKindPolygon, kConstraintPolygonFromPoints, kGenusPolygon, 4);
    GObjRef gridA = Put(kKindGrid, kConstraintCoordSys, kGenusCoordinateSystem, 5);  // layer 3: mode 2
    Put(kKindGrid, kConstraintCoordSys, kGenusCoordinateSystem, 6);
    Select({segB, poly, gridA});
    (void)segA;
    // A selected polygon or segment is drawn twice, once plainly and once as a highlight, whereas
    // the selected grid is left out of the plain pass. Selection drawing is switched on and off
    // around each group, so the state does not leak into the plain draws.
    EXPECT_EQ(Draw(kSketchDrawScreen), (Log{"d4:3", "d4:4", "sel+1", "s4:3", "sel-1",  // after the layer
                                            "traces@3", "d8:6", "sel+3", "s8:5", "sel-3",  // in place of it
                                            "sel+5", "s2:2", "sel-5", "d2:1", "d2:2"}));  // before the layer
}

TEST_F(SketchDrawTest, PrintAndPictureModes) {
    GObjRef point = Put(kKindPoint, kConstraintFree, kGenusPoint, 1);
    Put(kKindPolygon, kConstraintPolygonFromPoints, kGenusPolygon, 2);
    Put(kKindCircle, kConstraintCircleFromTwoPoints, kGenusCircle, 3, 350, 350);
    Select({point});
    // Printing uses the scaled procs and shows no highlight, although the point is selected. The
    // circle at 350,350 is outside the rectangle passed in.
    EXPECT_EQ(Draw(kSketchDrawPrint), (Log{"p4:2", "traces@11", "p1:1"}));
    // The picture takes the whole sketch rectangle and only the selection.
    EXPECT_EQ(Draw(kSketchDrawPicture, kEmpty), (Log{"p1:1"}));
    // The third object in the sketch's list is the circle, as the objects were put in that order.
    // It draws before the point because layers decide the order, not the selection chain.
    Select({point, sketch->firstGObj->nextGObj->nextGObj});
    platform.calls.clear();
    Sketch_DrawForPicture(nullptr, nullptr);
    EXPECT_EQ(platform.calls, (Log{"p3:3", "p1:1"}));
}

TEST_F(SketchDrawTest, OverlaysAndTheEmptyUpdate) {
    Put(kKindPoint, kConstraintFree, kGenusPoint, 1);
    OverlayHook hook{}, elsewhere{};
    Overlay_AddHook(&hook, &LogOverlay, sketch);
    int otherSketch = 0;  // only compared: stands for a sketch that is not drawn
    Overlay_AddHook(&elsewhere, &LogOverlay, reinterpret_cast<Sketch*>(&otherSketch));
    // Just one overlay is logged, after the objects: the hook tied to the other sketch is passed
    // over.
    EXPECT_EQ(Draw(kSketchDrawScreen), (Log{"traces@11", "d1:1", "overlay"}));
    Overlay_RemoveHook(&elsewhere);
    const INT_Rect known = sketch->mostRecentSignificantPrimalDomain;
    // An empty update draws nothing and leaves the known extent alone.
    EXPECT_EQ(Draw(kSketchDrawScreen, kEmpty), Log{});
    EXPECT_TRUE(SameRect(sketch->mostRecentSignificantPrimalDomain, known));
    EXPECT_EQ(Draw(kSketchDrawPrint), (Log{"traces@11", "p1:1"}));  // no overlays on paper
    Overlay_RemoveHook(&hook);
}

TEST_F(SketchDrawTest, DrawSelectedInLayerTakesTheSelectedExistingObjectsOfTheLayer) {
    GObjRef a = Put(kKindPoint, kConstraintFree, kGenusPoint, 1);
    GObjRef b = Put(kKindPoint, kConstraintFree, kGenusPoint, 2, 200, 200);
    GObjRef c = Put(kKindPoint, kConstraintFree, kGenusPoint, 3);
    GObjRef s = Put(kKindStraight, kConstraintSegment, kGenusSegment, 4);
    c->geomExists = 0;
    Select({a, b, c, s});
    const INT_Rect rect = {0, 0, 100, 100};
    platform.calls.clear();
    Sketch_DrawSelectedInLayer(nullptr, &rect, 11);
    // Only a qualifies: b is outside the rectangle, c has no geometry and s belongs to layer 5.
    // For a layer without a match, as in the next call, selection drawing is not even switched on.
    EXPECT_EQ(platform.calls, (Log{"sel+11", "s1:1", "sel-11"}));
    platform.calls.clear();
    Sketch_DrawSelectedInLayer(nullptr, &rect, 4);
    EXPECT_EQ(platform.calls, Log{});
}

}  // namespace
