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
//   FillArena           no free room left in the arena: the next list that
//                       grows makes the arena grow
//   NewRecord           allocated, parents attached, genus set; not linked
//   Bare                NewRecord, existing, linked at the end; not computed
//   StandInKind         a kind row with only its instance size
//   FillStraight        a stand-in straight record's data from two points
//   ExpectPoint, ...    points and rectangles compared field by field
//   Drag                a point moved as the user moves it, dependents updated
//   SketchSnapshot      the whole sketch as undo must give it back: objects,
//                       parents, children, list and layer membership, hidden
//                       state, class data; SameSketch compares two
//   MarksAreFresh       every object the sketch owns, linked or held by the
//                       history, carries a mark no greater than the counter
//   RegisterFormulaText the formula-text node kinds, label layout, naming
//   TestClock           the engine's tick clock driven by the test
//   SketchTest          reset tables, the fixture's kinds, formula text, a
//                       current sketch
//   RealKindsTest       SketchTest over the engine's own kinds
//
// Tests of the core register test-only kinds on purpose (SketchTest with
// their own RegisterKinds); tests of the object kinds use RealKindsTest.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/intgeom.h"
#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/imageclass.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/documents/codec.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/classdata.h"
#include "engine/objects/objects.h"
#include "engine/objects/path.h"
#include "engine/objects/point.h"
#include "platform/os.h"
#include "tests/support/list_support.h"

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

// What objects need of formula text: the node kinds (labels are built,
// measured and disposed through them), the label layout of text type 0 and
// the default naming methods.  After the kind table was reset.
inline void RegisterFormulaText() {
    MFS_RegisterAllNodeKinds();
    Label_Register();
    Label_RegisterMessageTexts();
    Desc_Register();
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

// List and Numbers (exact-size lists) come from list_support.h.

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

// Fills every free block of the current arena with a full list, so that the
// next list that needs room makes the arena grow (a heap request).
inline void FillArena() {
    std::vector<GObjListBlockInfo> blocks(1 << 14);
    for (int guard = 0; guard < 1000; ++guard) {
        int64_t n = GObjList_DebugBlocks(blocks.data(), static_cast<int64_t>(blocks.size()));
        ASSERT_GE(n, 0);
        uint32_t largest = 0;
        for (int64_t i = 0; i < n && i < static_cast<int64_t>(blocks.size()); ++i)
            if (blocks[i].isFree && blocks[i].size > largest) largest = blocks[i].size;
        if (largest == 0) return;
        GObjListHandle filler = 0;
        ASSERT_TRUE(GObjList_New(largest, largest, &filler));
    }
}

// The objects of a nextArg chain, in chain order.
inline std::vector<GObjRef> ChainItems(GObjRef first) {
    std::vector<GObjRef> out;
    for (GObjRef obj = first; obj; obj = obj->nextArg) out.push_back(obj);
    return out;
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

// ---- Whole-sketch snapshots -----------------------------------------------------------
//
// What an undo must give back and a redo must make again.  Relinking puts an
// object back at the end of the object list and into its layer ring by the
// ring's insertion rules of undo, and registers it again at the end of
// its parents' children lists, so neither the list order, the ring order nor
// the order of a children list is part of the state: the objects are kept
// sorted, each children list and each ring as a sorted set.  The list's
// dependency order is checked on its own (ListIsInDependencyOrder).  The
// class data and bounds of an object that does not exist are whatever its
// last computation left, so they are kept only for objects that exist.

struct ObjectSnapshot {
    GObjRef obj = nullptr;
    GObjPersistent_InternalStruct d{};
    uint8_t exists = 0;
    std::vector<GObjRef> parents;   // in order
    std::vector<GObjRef> children;  // sorted
    std::vector<uint64_t> thread;   // the data-thread words
    std::vector<uint8_t> classData; // the class record as a move's snapshot stores it
    INT_Rect bounds{};
    int layer = -1;                 // the ring the object is in; -1 none
    GObjRef proxy = nullptr;        // inSketchMergedProxy

    bool operator==(const ObjectSnapshot& o) const {
        return obj == o.obj && std::memcmp(&d, &o.d, sizeof d) == 0 && exists == o.exists && parents == o.parents &&
               children == o.children && thread == o.thread && classData == o.classData &&
               std::memcmp(&bounds, &o.bounds, sizeof bounds) == 0 && layer == o.layer && proxy == o.proxy;
    }
};

struct SketchSnapshot {
    std::vector<ObjectSnapshot> objects;  // the linked objects, sorted by address
    std::vector<std::vector<GObjRef>> layers;
    uint32_t userHidden = 0;

    bool operator==(const SketchSnapshot& o) const {
        return objects == o.objects && layers == o.layers && userHidden == o.userHidden;
    }
};

// The class record of the object in a snapshot buffer (the move items' form);
// empty for a kind without one.
inline std::vector<uint8_t> ClassRecordBytes(GObjRef obj) {
    const GObjKindRow& row = GObj_KindRow(obj->d.kind);
    const uint32_t size = row.classRecord ? Codec_GetClassDataSize(obj) : 0;
    if (size == 0) return {};
    std::vector<uint8_t> bytes(size);
    CodecTransfer transfer;
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(obj),
                       Codec_BufferSide(kCodecSnapshot, bytes.data(), size, nullptr));
    row.classRecord(&transfer, obj);
    return bytes;
}

inline SketchSnapshot TakeSnapshot(Sketch* sketch) {
    SketchSnapshot s;
    for (int layer = 0; layer < kDrawingLayerCount; ++layer) {
        std::vector<GObjRef> ring;
        if (GObjRef head = sketch->drawingLayerHead[layer]) {
            GObjRef at = head;
            do {
                ring.push_back(at);
                at = at->u.layer.next;
            } while (at != head && at != kNotListed && ring.size() < 100000);
        }
        std::sort(ring.begin(), ring.end());
        s.layers.push_back(ring);
    }
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
        ObjectSnapshot o;
        o.obj = obj;
        o.d = obj->d;
        o.exists = obj->geomExists;
        o.parents = Items(obj->parents);
        o.children = Items(obj->children);
        std::sort(o.children.begin(), o.children.end());
        for (GObjRef word : Items(obj->dataThread)) {
            uint64_t bits;
            std::memcpy(&bits, &word, sizeof bits);
            o.thread.push_back(bits);
        }
        if (obj->geomExists) {
            o.classData = ClassRecordBytes(obj);
            o.bounds = obj->geomBounds;
        }
        for (int layer = 0; layer < kDrawingLayerCount; ++layer)
            if (std::binary_search(s.layers[layer].begin(), s.layers[layer].end(), obj)) o.layer = layer;
        o.proxy = obj->inSketchMergedProxy;
        s.objects.push_back(o);
    }
    std::sort(s.objects.begin(), s.objects.end(),
              [](const ObjectSnapshot& a, const ObjectSnapshot& b) { return a.obj < b.obj; });
    s.userHidden = sketch->numUserHiddenGObjs;
    return s;
}

// Equal snapshots, or the first difference in words.
inline ::testing::AssertionResult SameSketch(const SketchSnapshot& expected, const SketchSnapshot& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    std::ostringstream why;
    auto name = [](const ObjectSnapshot& o) {
        std::ostringstream n;
        n << "object " << static_cast<const void*>(o.obj) << " (kind " << o.d.kind << ", relation " << o.d.relation
          << ")";
        return n.str();
    };
    size_t i = 0, j = 0;
    const auto& e = expected.objects;
    const auto& a = actual.objects;
    while (i < e.size() || j < a.size()) {
        if (j == a.size() || (i < e.size() && e[i].obj < a[j].obj)) {
            why << name(e[i]) << " is missing from the sketch; ";
            ++i;
        } else if (i == e.size() || a[j].obj < e[i].obj) {
            why << name(a[j]) << " should not be in the sketch; ";
            ++j;
        } else {
            const ObjectSnapshot& x = e[i];
            const ObjectSnapshot& y = a[j];
            if (!(x == y)) {
                why << name(x) << " differs in";
                if (std::memcmp(&x.d, &y.d, sizeof x.d) != 0) why << " its persistent part (hidden " << x.d.hidden
                                                                  << " -> " << y.d.hidden << ")";
                if (x.exists != y.exists) why << " existence";
                if (x.parents != y.parents) why << " parents";
                if (x.children != y.children) why << " children";
                if (x.thread != y.thread) why << " data thread";
                if (x.classData != y.classData) why << " class data";
                if (std::memcmp(&x.bounds, &y.bounds, sizeof x.bounds) != 0) why << " bounds";
                if (x.layer != y.layer) why << " layer (" << x.layer << " -> " << y.layer << ")";
                if (x.proxy != y.proxy) why << " merge proxy";
                why << "; ";
            }
            ++i;
            ++j;
        }
    }
    if (expected.layers != actual.layers) why << "the layer rings differ; ";
    if (expected.userHidden != actual.userHidden)
        why << "user-hidden count " << expected.userHidden << " -> " << actual.userHidden << "; ";
    return ::testing::AssertionFailure() << why.str();
}

// The object list keeps every object after its parents, parents and children
// lists agree, and every object is in the ring of its layer.
inline ::testing::AssertionResult ListIsInDependencyOrder(Sketch* sketch) {
    std::vector<GObjRef> seen;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
        const std::vector<GObjRef> parents = Items(obj->parents);
        for (GObjRef parent : parents) {
            if (!GObj_IsLinked(parent)) return ::testing::AssertionFailure() << "a parent is not in the sketch";
            if (std::find(seen.begin(), seen.end(), parent) == seen.end())
                return ::testing::AssertionFailure() << "a parent stands after its child";
            const auto listing = std::count(parents.begin(), parents.end(), parent);
            const auto children = Items(parent->children);
            if (std::count(children.begin(), children.end(), obj) != listing)
                return ::testing::AssertionFailure() << "children and parents lists disagree";
        }
        for (GObjRef child : Items(obj->children))
            if (!GObj_IsLinked(child)) return ::testing::AssertionFailure() << "a child is not in the sketch";
        seen.push_back(obj);
    }
    if (seen.empty() ? sketch->lastGObj != nullptr : sketch->lastGObj != seen.back())
        return ::testing::AssertionFailure() << "the list's last object is wrong";
    return ::testing::AssertionSuccess();
}

// The generation-mark invariant (depend.h): every linked object and every
// object the history names carries a mark no greater than the counter, so
// no fresh mark can equal it.
inline ::testing::AssertionResult MarksAreFresh(Sketch* sketch) {
    struct Check {
        uint32_t counter;
        uint32_t above = 0;
    } check{sketch->maxAffectValue};
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj)
        if (obj->affectUs > check.counter) ++check.above;
    Undo_VisitHistoryObjects(
        sketch,
        [](GObjRef obj, void* refcon) {
            auto* c = static_cast<Check*>(refcon);
            if (obj->affectUs > c->counter) ++c->above;
        },
        &check);
    if (check.above == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << check.above << " objects carry marks above the counter " << check.counter;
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
        RegisterFormulaText();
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
