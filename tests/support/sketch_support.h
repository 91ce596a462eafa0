// Helpers shared by the tests that build objects in a sketch.
//
// A test over objects needs the same few things whatever it tests: the
// registration tables put back as the process starts with them, a new sketch
// made current (and the previous one current again at the end), object lists
// and data threads from literals, records built by hand where no relation can
// build them, and objects built and moved the way the commands do it.
//
//   ResetObjectTables   kind, relation, path-class, image-class, duplicate
//                       and undo-item tables, undo command hooks, the
//                       descendant reordering, the value reader, dirty groups
//   OpenSketch          Sketch_New, optional sketch rectangle, made current
//   CloseSketch         Sketch_Dispose, the previous sketch current again
//   List, Numbers       exact-size lists: null when empty or out of memory
//   CheckedList, ...    lists grown by GObjList_Append, every append expected
//   NewRecord           allocated, parents attached, genus set; not linked
//   Bare                NewRecord, existing, linked at the end; not computed
//   StandInKind         a kind row with only its instance size
//   FillStraight        a stand-in straight record's data from two points
//   ExpectPoint, ...    points and rectangles compared field by field
//   Drag                a point moved as the user moves it, dependents updated
//   TestClock           the engine's tick clock driven by the test
//   SketchTest          reset tables, the fixture's kinds, a current sketch
//   RealKindsTest       SketchTest over the engine's own kinds
//
// Tests of the core register test-only kinds on purpose (SketchTest with
// their own RegisterKinds); tests of the object kinds use RealKindsTest.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/commands/uic.h"
#include "engine/core/constraint.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/intgeom.h"
#include "engine/core/kindtable.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/objects/classdata.h"
#include "engine/objects/objects.h"
#include "engine/objects/pathclass.h"
#include "engine/objects/point.h"
#include "platform/os.h"

namespace testing_support {

// ---- Tables and sketches ---------------------------------------------------------

// Puts every table a test may register into back to the state the process
// starts with.  Call before registering and after the sketch is disposed
// (disposing reaches the kinds' procedures).
inline void ResetObjectTables() {
    GObj_ResetKindTable();
    Construct_ClearRelationProcs();
    Path_ResetTable();
    ImageClass_ResetTable();
    GObj_ClearDuplicateTests();
    Undo_ResetItemKinds();
    Undo_ResetCommandHooks();
    GObj_SetDescendantReorderProc(nullptr);
    Point_SetValueReader(nullptr);
    UIC_ClearDirtyGroups();
}

// The sketch rectangle of the tests that hit, pick or centre on the window:
// 600 x 400 pixels, the window centre at (300, 200).
inline constexpr INT_Rect kTestSketchRect = {0, 0, 400, 600};

// A new sketch, given sketchRect when there is one, made current; *previous
// gets the sketch that was current.  Null, with nothing made current, when
// the sketch cannot be made.
inline Sketch* OpenSketch(Sketch** previous, const INT_Rect* sketchRect = nullptr) {
    Sketch* sketch = Sketch_New(0, nullptr);
    if (!sketch) return nullptr;
    if (sketchRect) sketch->d.sketchRect = *sketchRect;
    Sketch_SetCurrent(sketch, previous);
    return sketch;
}

// Disposes the sketch (its history first) and makes previous current again.
inline void CloseSketch(Sketch* sketch, Sketch* previous) {
    Sketch_Dispose(sketch);
    Sketch_SetCurrent(previous == sketch ? nullptr : previous, nullptr);
}

// ---- Lists of the current arena ---------------------------------------------------

// A list of exactly the items; 0 for no items or when the arena cannot grow.
inline GObjListHandle List(std::initializer_list<GObjRef> items) {
    GObjListHandle list = 0;
    const auto n = static_cast<uint32_t>(items.size());
    if (n == 0 || !GObjList_New(n, n, &list)) return 0;
    GObjRef* slot = GObjList_Items(list);
    for (GObjRef item : items) *slot++ = item;
    return list;
}

// A data thread of reals, one a word; 0 for none or when the arena cannot grow.
inline GObjListHandle Numbers(std::initializer_list<double> values) {
    GObjListHandle list = 0;
    const auto n = static_cast<uint32_t>(values.size());
    if (n == 0 || !GObjList_New(n, n, &list)) return 0;
    GObjRef* slot = GObjList_Items(list);
    for (double v : values) std::memcpy(slot++, &v, sizeof v);
    return list;
}

// The same lists grown an item at a time, as the engine grows its own, each
// append expected to succeed.
inline GObjListHandle CheckedList(std::initializer_list<GObjRef> items) {
    GObjListHandle list = 0;
    for (GObjRef item : items) EXPECT_TRUE(GObjList_Append(&list, item));
    return list;
}

inline GObjListHandle CheckedNumbers(std::initializer_list<double> values) {
    GObjListHandle list = 0;
    for (double v : values) {
        GObjRef word;
        std::memcpy(&word, &v, sizeof word);
        EXPECT_TRUE(GObjList_Append(&list, word));
    }
    return list;
}

inline std::vector<GObjRef> Items(GObjListHandle list) {
    uint32_t count = 0;
    GObjRef* items = GObjList_GetItemsAndCount(list, &count);
    return std::vector<GObjRef>(items, items + count);
}

// The reals of a data thread.
inline std::vector<double> Reals(GObjListHandle thread) {
    std::vector<double> out;
    for (GObjRef word : Items(thread)) {
        double v;
        std::memcpy(&v, &word, sizeof v);
        out.push_back(v);
    }
    return out;
}

// ---- Records built by hand --------------------------------------------------------

// A template as the constructor fills it: shown, opaque, order unassigned.
inline GObjPersistent_InternalStruct Template(uint32_t relation, uint32_t hidden = 0) {
    GObjPersistent_InternalStruct t{};
    t.relation = relation;
    t.hidden = hidden;
    t.alpha = 1.0f;
    t.layerOrder = kLayerOrderUnassigned;
    return t;
}

// Allocated from the template, given the parents (the object owns the list
// from here on) and the genus; not linked, not computed.  Null, with nothing
// left behind, when memory runs out.
inline GObjRef NewRecord(uint32_t kind, const GObjPersistent_InternalStruct& t, uint32_t genus,
                         GObjListHandle parents) {
    GObjRef obj = GObj_Allocate(kind, &t);
    if (!obj) return nullptr;
    if (!GObj_SetParents(obj, parents)) {
        GObj_Dispose(obj, 0, 1);
        return nullptr;
    }
    obj->d.genus = genus;
    return obj;
}

// A record of a kind the test cannot or will not build through its relation:
// existing, linked at the end of the list and never computed.
inline GObjRef Bare(uint32_t kind, uint32_t relation, uint32_t genus, std::initializer_list<GObjRef> parents = {}) {
    GObjRef obj = NewRecord(kind, Template(relation), genus, List(parents));
    if (!obj) return nullptr;
    obj->geomExists = 1;
    GObj_Link(obj, kNotListed);
    return obj;
}

// A kind row of a test stand-in: the record and classBytes of class data,
// every procedure left to the table's defaults.
inline GObjKindRow StandInKind(size_t classBytes) {
    GObjKindRow row{};
    row.instanceSize = static_cast<uint32_t>(sizeof(GObjectStruct) + classBytes);
    return row;
}

// The pixel rectangle spanned by two points, each rounded as the engine
// rounds coordinates.
inline INT_Rect BoxOf(RealPoint a, RealPoint b) {
    const INT_Coord ax = INT_RoundToCoord(a.x), ay = INT_RoundToCoord(a.y);
    const INT_Coord bx = INT_RoundToCoord(b.x), by = INT_RoundToCoord(b.y);
    return {std::min(ay, by), std::min(ax, bx), std::max(ay, by), std::max(ax, bx)};
}

// A straight record's data from its two defining points, bounds enclosing
// them, as a stand-in for a straight kind fills it (no clipping).
inline void FillStraight(GObjRef obj, RealPoint p0, RealPoint p1) {
    StraightData* s = Straight_Data(obj);
    s->p0 = p0;
    s->p1 = p1;
    s->d = {p1.x - p0.x, p1.y - p0.y};
    s->slope = s->d.y / s->d.x;
    obj->geomBounds = BoxOf(p0, p1);
}

// Where a point of the real point kind is.
inline RealPoint At(GObjRef point) { return {Point_Data(point)->x, Point_Data(point)->y}; }

// Drags a point of the real point kind as the user does and updates
// everything that depends on it.
inline void Drag(GObjRef point, double x, double y) {
    Point_SetLocation(point, 1, nullptr, 0, x, y);
    Depend_UpdateDescendants(point);
}

// ---- Checks -----------------------------------------------------------------------

inline void ExpectPoint(RealPoint actual, RealPoint expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

inline void ExpectPoint(RealPoint actual, double x, double y, double tolerance = 1e-9) {
    ExpectPoint(actual, RealPoint{x, y}, tolerance);
}

inline void ExpectRect(const INT_Rect& r, INT_Rect expected) {
    EXPECT_EQ(r.top, expected.top);
    EXPECT_EQ(r.left, expected.left);
    EXPECT_EQ(r.bottom, expected.bottom);
    EXPECT_EQ(r.right, expected.right);
}

// ---- Time ---------------------------------------------------------------------------

// While it lives the engine's ticks are the clock's: they start at 1 and move
// only when the test advances them.
class TestClock {
public:
    TestClock() { OS_SetTickSource(&TestClock::Now, this); }
    ~TestClock() { OS_SetTickSource(nullptr, nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
    void Advance(uint64_t ticks) { now_ += ticks; }
    uint64_t Ticks() const { return now_; }

private:
    static uint64_t Now(void* refcon) { return static_cast<TestClock*>(refcon)->now_; }
    uint64_t now_ = 1;
};

// ---- Fixtures ---------------------------------------------------------------------

// Reset tables, the kinds the fixture registers (RegisterKinds), then a new
// current sketch, given the sketch rectangle when the fixture names one.
// At the end the sketch goes, the previous one is current again and the
// tables are reset.
class SketchTest : public ::testing::Test {
protected:
    explicit SketchTest(const INT_Rect* sketchRect = nullptr) : sketchRect_(sketchRect) {}

    virtual void RegisterKinds() {}

    void SetUp() override {
        ResetObjectTables();
        RegisterKinds();
        sketch = OpenSketch(&previous, sketchRect_);
        ASSERT_NE(sketch, nullptr);
    }

    void TearDown() override {
        CloseSketch(sketch, previous);
        ResetObjectTables();
    }

    Sketch* sketch = nullptr;
    Sketch* previous = nullptr;

private:
    const INT_Rect* sketchRect_;
};

// Every kind and relation the engine registers, and a sketch with
// kTestSketchRect unless the fixture names another rectangle (null: the one
// Sketch_New gives).  Objects are built as commands build them: through
// GObj_Construct, linked at the end, no undo record, then computed.
class RealKindsTest : public SketchTest {
protected:
    explicit RealKindsTest(const INT_Rect* sketchRect = &kTestSketchRect) : SketchTest(sketchRect) {}

    void RegisterKinds() override { Objects_RegisterAll(); }

    static GObjRef Construct(uint32_t relation, std::initializer_list<GObjRef> parents, GObjListHandle dataThread = 0) {
        uint16_t status = 0;
        GObjRef obj = GObj_Construct(relation, nullptr, List(parents), dataThread, 1, 0, &status);
        if (obj) GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    // A free point at (x, y), hidden by the user when hidden is set.
    static GObjRef FreePoint(double x, double y, uint32_t hidden = 0) {
        uint16_t status = 0;
        GObjRef obj = GObj_Construct(kConstraintFree, nullptr, 0, 0, 1, 0, &status);
        if (!obj) return nullptr;
        Point_SetLocation(obj, 1, nullptr, 0, x, y);
        GObj_Recompute(obj, nullptr, 1);
        if (hidden) GObj_SetHiddenState(obj, hidden, 0);
        return obj;
    }

    static GObjRef Segment(GObjRef a, GObjRef b) { return Construct(kConstraintSegment, {a, b}); }

    static GObjRef Straight(uint32_t relation, RealPoint a, RealPoint b) {
        return Construct(relation, {FreePoint(a.x, a.y), FreePoint(b.x, b.y)});
    }

    static GObjRef PointOnPath(GObjRef path, double t) {
        return Construct(kConstraintPointOnPath, {path}, Numbers({t}));
    }

    // A polygon through new free points at the corners.
    static GObjRef Polygon(std::initializer_list<RealPoint> corners) {
        std::vector<GObjRef> points;
        for (RealPoint c : corners) points.push_back(FreePoint(c.x, c.y));
        const auto n = static_cast<uint32_t>(points.size());
        GObjListHandle list = 0;
        if (!GObjList_New(n, n, &list)) return nullptr;
        std::memcpy(GObjList_Items(list), points.data(), n * sizeof(GObjRef));
        uint16_t status = 0;
        GObjRef obj = GObj_Construct(kConstraintPolygonFromPoints, nullptr, list, 0, 1, 0, &status);
        if (obj) GObj_Recompute(obj, nullptr, 1);
        return obj;
    }
};

}  // namespace testing_support
