/*
 * Checks the table that gives each object kind its constant words and procedure slots, and the
 * shared procedures those slots point to. Most tests hold a list of inputs with expected answers
 * and loop over it, reading rows through GObj_KindRow or calling a core procedure directly on an
 * object built on the stack. The kind table, the image class table and the application preferences
 * are global and several tests change them, so the fixture restores them around each test. The
 * registration tests at the end rely on the defaults that the earlier tests pin down.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/commands/prefs.h"

#include "engine/base/mem.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/core/sketch.h"


namespace {

// Every test starts from the table and seams as the engine starts them.
class KindTableTest : public ::testing::Test {
protected:
    // Restoring before the test as well as after it keeps the result independent of whatever ran
    // earlier in the same process, including code that does not use this fixture.
    void SetUp() override { Restore(); }
    void TearDown() override { Restore(); }
    static void Restore() {
        // Tests below register procedures, overwrite a word of the circle's row and change the
        // interior opacity preference. Without these resets such a change would show up as a wrong
        // default in the next test.
        GObj_ResetKindTable();
        ImageClass_ResetTable();
        Prefs_InitAppPrefs(&Prefs_App(), 1);
    }
};

// The object is value-initialised, so relation, genus and format flags are 0 until a test sets
// them. Bounds are written top, left, bottom, right: {10, 20, 30, 40} has top 10 and right 40.
GObjectStruct MakeObject(uint32_t kind, INT_Rect bounds) {
    GObjectStruct obj{};
    obj.d.kind = kind;
    obj.geomBounds = bounds;
    return obj;
}

// ---- Constant words -------------------------------------------------------------------

constexpr int kPer = -100;  // the word is decided per object

// The rows of kExpected fill these fields by position, so moving or inserting a field means
// reordering every row with it.
struct KindConstantsRow {
    uint32_t imageClass, layer, imageKind, textCategory, kindFlags;
    int32_t intersectable;
    uint32_t placement;
    // Compared only for the kinds in kSharedColorKinds. For the others the test checks that the
    // core leaves the slot empty, so a number given for them here is not tested.
    int colorCategory;  // kPer: computed by the kind
    uint32_t flags2;
};

// kind: image class, layer, image kind, text cat., kind flags, intersectable, placement, colour, flags 2
const KindConstantsRow kExpected[20] = {
    {8, 8, 0, 1, 0x1, 0, 0, 9, 0x4},         // 0
    {0, 11, 1, 0, 0, 0, 3, 0, 0x4},          // 1
    {1, 5, 2, 0, 0x100, -1, 3, 1, 0x4},      // 2
    {2, 5, 3, 0, 0, -1, 3, 2, 0x4},          // 3
    {3, 1, 4, 0, 0, -1, 3, 3, 0x4},          // 4
    {2, 1, 5, 0, 0, 0, 3, 3, 0x4},           // 5
    {5, 13, 6, 0, 0x100, 1, 3, kPer, 0x4},   // 6
    {10, 8, 7, 2, 0x1, 0, 0, 9, 0x4},        // 7
    {10, 3, 8, 0, 0x100, 0, 3, 8, 0x1},      // 8
    {10, 4, 2, 5, 0x100, -1, 3, 12, 0x5},    // 9
    {10, 9, 10, 3, 0x1, 0, 1, 10, 0x4},      // 10
    {10, 8, 11, 2, 0x1, 0, 0, 9, 0x4},       // 11
    {4, 5, 12, 0, 0, -1, 3, 2, 0x4},         // 12
    {4, 1, 13, 0, 0, 0, 3, 3, 0x4},          // 13
    {10, 0, 14, 8, 0, 0, 3, 6, 0},           // 14
    {10, 13, 15, 8, 0x100, 0, 3, 9, 0},      // 15
    {6, 1, 16, 8, 0, 0, 1, 14, 0},           // 16
    {10, 7, 17, 4, 0x1, 0, 0, 9, 0},         // 17
    {10, 2, 18, 0, 0, 0, 3, 13, 0x2},        // 18
    {10, 6, 19, 0, 0, 0, 3, 15, 0xA},        // 19
};

// The kinds whose colour category is a constant procedure of the core.
const std::vector<uint32_t> kSharedColorKinds = {0, 3, 4, 5, 7, 11, 12, 13, 14};

// An empty list answers false for every kind, which in the slot tests would mean that no row may
// hold the procedure.
bool Contains(const std::vector<uint32_t>& kinds, uint32_t kind) {
    for (uint32_t k : kinds)
        if (k == kind) return true;
    return false;
}

// Covers kinds 0 to 19 only. The two rows after them are sentinels with their own test.
TEST_F(KindTableTest, ConstantWordsOfEveryKind) {
    for (uint32_t kind = 0; kind < 20; ++kind) {
        SCOPED_TRACE(kind);
        const GObjKindRow& row = GObj_KindRow(kind);
        // The kind is the index into kExpected, so the order of those rows carries meaning and the
        // trailing numbers there must stay in step.
        const KindConstantsRow& e = kExpected[kind];
        EXPECT_EQ(row.kindId, kind);
        // Before any registration a row has room for the plain object only; a module that keeps
        // class data behind it registers a larger size.
        EXPECT_EQ(row.instanceSize, sizeof(GObjectStruct));
        EXPECT_EQ(row.imageClass, e.imageClass);
        EXPECT_EQ(row.drawingLayer, e.layer);
        EXPECT_EQ(row.imageKind, e.imageKind);
        EXPECT_EQ(row.textCategory, e.textCategory);
        EXPECT_EQ(row.kindFlags, e.kindFlags);
        EXPECT_EQ(row.intersectable, e.intersectable);
        EXPECT_EQ(row.placementCategory, e.placement);
        EXPECT_EQ(row.kindFlags2, e.flags2);
        if (Contains(kSharedColorKinds, kind)) {
            ASSERT_NE(row.colorCategory, nullptr);
            // These procedures are called with a null object, so they have to answer without
            // reading it. Kind 7, for example, is passed text category 2 and must give 9. The
            // assertion above stops the test before a null slot could be called.
            EXPECT_EQ(static_cast<int>(row.colorCategory(nullptr, e.textCategory)), e.colorCategory);
        } else {
            EXPECT_EQ(row.colorCategory, nullptr);  // the kind's own
        }
    }
}

// ---- Shared procedure slots ---------------------------------------------------------------

// Reads one procedure word of a row as a plain address.
using SlotReader = const void* (*)(const GObjKindRow&);
// The slots have different function types, so each is reduced to a plain address to let one list
// hold them all. A macro is needed because the member name is the argument; the lambda captures
// nothing and therefore converts to SlotReader.
#define SLOT(word) [](const GObjKindRow& r) { return reinterpret_cast<const void*>(r.word); }
#define PROC(p) reinterpret_cast<const void*>(p)

// The list of kinds is complete: a kind missing from it must not have the procedure in that slot.
struct SharedSlotCase {
    const char* word;
    SlotReader read;
    const void* proc;
    std::vector<uint32_t> kinds;
};

TEST_F(KindTableTest, SharedProceduresFillExactlyTheirRows) {
    const SharedSlotCase cases[] = {
        {"draw", SLOT(draw), PROC(GObj_DrawNothing), {14}},
        {"hitTest bounds", SLOT(hitTest), PROC(GObj_HitTestBounds), {7, 11, 17}},
        {"hitTest none", SLOT(hitTest), PROC(GObj_HitNothing), {14}},
        {"rectTest", SLOT(rectTest), PROC(GObj_DefaultRectTest), {0, 7, 10, 11, 17}},
        {"clone", SLOT(cloneForWorker), PROC(GObj_DefaultClone), {1, 2, 3, 18, 19}},
        {"mapGeometry", SLOT(mapGeometry), PROC(GObj_DefaultMapGeometry), {0, 7, 10, 11, 17}},
        {"label true", SLOT(labelFollowsGeometry), PROC(GObj_AnswerTrue), {1, 2, 3, 4, 5, 9, 12, 13, 18}},
        {"label false", SLOT(labelFollowsGeometry), PROC(GObj_AnswerFalse), {0, 7, 8, 10, 11, 14, 15, 16, 17, 19}},
        {"interior opacity", SLOT(defaultOpacity), PROC(GObj_InteriorOpacity), {4, 5, 13}},
        {"default opacity", SLOT(defaultOpacity), PROC(GObj_DefaultOpacity), {0, 1, 2, 3, 7, 8, 9, 10, 11, 12, 14, 16, 17, 19}},
        {"text style", SLOT(styleFlags), PROC(GObj_TextStyleFlags), {0, 7, 11}},
        {"stroke style", SLOT(styleFlags), PROC(GObj_StrokeStyleFlags), {2, 3, 9, 12}},
        {"interior style", SLOT(styleFlags), PROC(GObj_InteriorStyleFlags), {4, 5, 13}},
        {"default anchor", SLOT(textAnchor), PROC(GObj_DefaultTextAnchor), {0, 7, 8, 10, 11, 16, 17, 19}},
        {"centre anchor", SLOT(textAnchor), PROC(GObj_CentreAnchor), {1, 14, 15}},
    };
    for (const SharedSlotCase& c : cases) {
        SCOPED_TRACE(c.word);
        for (uint32_t kind = 0; kind < 20; ++kind) {
            // The comparison works in both directions. Kind 7 must match "hitTest bounds", and
            // since it holds that procedure it must also fail to match "hitTest none", whose list
            // has only 14. Giving a further kind a shared procedure therefore needs a change to
            // the list as well.
            bool shared = c.read(GObj_KindRow(kind)) == c.proc;
            EXPECT_EQ(shared, Contains(c.kinds, kind)) << "kind " << kind;
        }
    }
    // Slots no core procedure fills start empty in every row.
    const SlotReader empty[] = {SLOT(drawSelected), SLOT(drawScaled), SLOT(restyle), SLOT(initClassData),
                                SLOT(disposeClassData), SLOT(classRecord), SLOT(writeHook), SLOT(copyBack),
                                SLOT(textRecord), SLOT(isIntersectable), SLOT(namingProvider),
                                SLOT(optionalMethods), SLOT(beginPress)};
    // Slots that the core fills for some kinds, such as draw, hitTest and colorCategory, are
    // absent from this list because they are checked row by row elsewhere.
    for (uint32_t kind = 0; kind < 20; ++kind)
        for (SlotReader read : empty) EXPECT_EQ(read(GObj_KindRow(kind)), nullptr) << "kind " << kind;
}

TEST_F(KindTableTest, SentinelRowsAnswerNothing) {
    const SlotReader slots[] = {SLOT(draw), SLOT(drawSelected), SLOT(drawScaled), SLOT(restyle), SLOT(hitTest),
                                SLOT(rectTest), SLOT(initClassData), SLOT(disposeClassData), SLOT(classRecord),
                                SLOT(writeHook), SLOT(cloneForWorker), SLOT(copyBack), SLOT(mapGeometry),
                                SLOT(textRecord), SLOT(labelFollowsGeometry), SLOT(defaultOpacity),
                                SLOT(styleFlags), SLOT(isIntersectable), SLOT(namingProvider),
                                SLOT(optionalMethods), SLOT(colorCategory), SLOT(beginPress), SLOT(textAnchor)};
    // Row 20 is reached only by its own number. 21 and the larger values tried here, up to
    // 0xFFFFFFFF, land on row 21, so a kind out of range yields a usable row and does not index
    // past the table.
    const struct {
        uint32_t lookup;
        uint32_t row;
    } cases[] = {{20, 20}, {21, 21}, {22, 21}, {1000, 21}, {0xFFFFFFFFu, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lookup);
        const GObjKindRow& row = GObj_KindRow(c.lookup);
        // Comparing addresses shows that the lookup hands out the table's own row and not a copy,
        // which the registration test relies on when it keeps a reference.
        EXPECT_EQ(&row, &GObjKindTable[c.row]);
        EXPECT_EQ(row.kindId, c.row);
        EXPECT_EQ(row.imageClass, kImageClassNone);
        EXPECT_EQ(row.drawingLayer, 0u);
        EXPECT_EQ(row.intersectable, kIntersectableNo);
        for (SlotReader read : slots) EXPECT_EQ(read(row), nullptr);
    }
}

#undef SLOT
#undef PROC

TEST_F(KindTableTest, StoredCodesAboveNineteenAreTheUnknownKind) {
    // Codes 0 to 19 pass unchanged. 20 becomes 21 here, although GObj_KindRow(20) answers row 20:
    // the count is a valid row number but not a kind that may come from stored data.
    const struct {
        uint32_t code, kind;
    } cases[] = {{0, 0}, {6, 6}, {19, 19}, {20, 21}, {21, 21}, {22, 21}, {255, 21}, {0xFFFFFFFFu, 21}};
    for (const auto& c : cases) EXPECT_EQ(GObj_KindFromStoredCode(c.code), c.kind) << c.code;
}

TEST_F(KindTableTest, EligibilityFollowsTheImageClass) {
    // Kind 1 has image class 0 and is eligible, so 0 is a real class and must not be read as
    // "none". Kinds 7 and 14 have class 10 in kExpected and are refused even in mode 1. Kind 0
    // needs both relation 104 and mode 1; taking away either one refuses it.
    const struct {
        uint32_t kind, relation;
        int32_t mode;
        Bool eligible;
    } cases[] = {
        {1, 0, 0, 1},    {6, 0, 0, 1},    {16, 0, 0, 1},  // classes that take images
        {7, 0, 1, 0},    {14, 0, 1, 0},   {21, 0, 1, 0},  // no image class
        {0, 104, 1, 1},  {0, 104, 0, 0},  {0, 0, 1, 0},   // text: pegged, and only in mode 1
    };
    for (const auto& c : cases) {
        GObjectStruct obj = MakeObject(c.kind, {0, 0, 0, 0});
        obj.d.relation = c.relation;
        EXPECT_EQ(GObj_IsEligibleByClass(&obj, c.mode), c.eligible) << c.kind << " " << c.relation << " " << c.mode;
    }
}

// ---- Bounds procedures ----------------------------------------------------------------------

TEST_F(KindTableTest, SwapRectHalvesStoresLeftTopRightBottomAndBack) {
    // The swap exchanges elements 0 with 1 and 2 with 3, so it is its own inverse and one function
    // serves both reading and writing.
    const int16_t memory[4] = {1, 2, 3, 4};
    int16_t stored[4];
    GObj_SwapRectHalves(memory, stored);
    EXPECT_EQ(std::vector<int16_t>(stored, stored + 4), (std::vector<int16_t>{2, 1, 4, 3}));
    int16_t back[4];
    GObj_SwapRectHalves(stored, back);
    EXPECT_EQ(std::vector<int16_t>(back, back + 4), (std::vector<int16_t>{1, 2, 3, 4}));
    // Source and destination may be the same array, so both halves of a pair have to be read
    // before either is written. Writing first would leave 7, 7 where 7, -30000 is expected.
    int16_t inPlace[4] = {-30000, 7, 30000, -1};
    GObj_SwapRectHalves(inPlace, inPlace);
    EXPECT_EQ(std::vector<int16_t>(inPlace, inPlace + 4), (std::vector<int16_t>{7, -30000, -1, 30000}));
}

TEST_F(KindTableTest, RectAndPointTestsCountTheEdges) {
    GObjectStruct obj = MakeObject(7, {10, 20, 30, 40});
    // Edges are inclusive on both sides. A rectangle ending at bottom 10, right 20 shares just the
    // corner of the bounds and meets them, while one ending at bottom 9 misses by a single unit.
    const struct {
        INT_Rect rect;
        Bool meets;
    } rects[] = {{{0, 0, 10, 20}, 1}, {{30, 40, 50, 60}, 1}, {{15, 25, 16, 26}, 1},
                 {{0, 0, 9, 100}, 0}, {{0, 41, 100, 50}, 0}, {{31, 0, 40, 100}, 0}};
    for (const auto& c : rects)
        EXPECT_EQ(GObj_DefaultRectTest(&c.rect, &obj), c.meets) << c.rect.top << "," << c.rect.left;
    // Points are written y first: {20, 41} lies within the rows but one unit right of the right
    // edge at 40.
    const struct {
        INT_Point pt;
        Bool hit;
    } points[] = {{{10, 20}, 1}, {{30, 40}, 1}, {{20, 30}, 1}, {{9, 30}, 0}, {{20, 41}, 0}, {{31, 19}, 0}};
    for (const auto& c : points) {
        EXPECT_EQ(GObj_HitTestBounds(c.pt, &obj, 0, 0), c.hit) << c.pt.y << "," << c.pt.x;
        // Asked about the same points, including (20, 30) well inside the bounds, so the answer 0
        // does not come from a miss.
        EXPECT_EQ(GObj_HitNothing(c.pt, &obj, 0, 0), 0);
    }
}

// Passed through the refcon of the map. It carries the offset in and the call count out, and lets
// a test choose the result that the map returns.
struct Shift {
    double dx, dy;
    TnqErr result;
    int calls;
};

TnqErr ShiftMap(RealPoint* point, RealPoint* out, int32_t mode, void* refcon) {
    auto* shift = static_cast<Shift*>(refcon);
    ++shift->calls;
    EXPECT_EQ(mode, 1);
    // Input and output are the same point, so each coordinate is computed from its own old value
    // alone and writing x first cannot disturb y.
    EXPECT_EQ(point, out);  // mapped in place
    out->x = point->x + shift->dx;
    out->y = point->y + shift->dy;
    return shift->result;
}

TEST_F(KindTableTest, DefaultMapGeometryMovesByTheClampedRoundedOffset) {
    // The source's centre is mapped, the destination's centre is subtracted, and the clamped,
    // rounded difference moves the destination's bounds. For "onto another object" the centre
    // stays at 5 and the destination's is 105, so the offset is -100 and 100..110 becomes 0..10.
    // In "odd centres" the offset 0.5 rounds to 1 and moves the empty destination to 1, 1, 1, 1,
    // which shows that the size comes from the destination and not from the source.
    const struct {
        const char* name;
        INT_Rect source, destination;
        double dx, dy;
        // The offset is limited to 30000 either way, and each edge is then limited to the 16-bit
        // range. With left 10000 and right 10200 moved by 30000, both 40000 and 40200 become
        // 32767, so a far move can flatten the width to nothing.
        INT_Rect expected;
    } cases[] = {
        {"plain move", {0, 0, 10, 20}, {0, 0, 10, 20}, 5, -3, {-3, 5, 7, 25}},
        {"onto another object", {0, 0, 10, 10}, {100, 100, 110, 110}, 0, 0, {0, 0, 10, 10}},
        {"40000 clamps to 30000", {0, 0, 10, 20}, {0, 0, 10, 20}, 40000, -40000, {-30000, 30000, -29990, 30020}},
        {"halves away from zero", {0, 0, 0, 0}, {0, 0, 0, 0}, 2.5, -2.5, {-3, 3, -3, 3}},
        {"odd centres", {0, 0, 1, 1}, {0, 0, 0, 0}, 0, 0, {1, 1, 1, 1}},  // 0.5 rounds to 1
        {"edges saturate", {10000, 10000, 10100, 10200}, {10000, 10000, 10100, 10200}, 30000, -30000,
         {-20000, 32767, -19900, 32767}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GObjectStruct source = MakeObject(0, c.source);
        GObjectStruct destination = MakeObject(0, c.destination);
        Shift shift = {c.dx, c.dy, 0, 0};
        EXPECT_EQ(GObj_DefaultMapGeometry(&source, &destination, &shift, ShiftMap), 0u);
        // One call shows that a single point is mapped and the edges follow by offset; a map that
        // scales or turns would not change the size of the bounds.
        EXPECT_EQ(shift.calls, 1);
        EXPECT_EQ(destination.geomBounds.top, c.expected.top);
        EXPECT_EQ(destination.geomBounds.left, c.expected.left);
        EXPECT_EQ(destination.geomBounds.bottom, c.expected.bottom);
        EXPECT_EQ(destination.geomBounds.right, c.expected.right);
    }
}

TEST_F(KindTableTest, DefaultMapGeometryAnswersTheMapResult) {
    GObjectStruct source = MakeObject(0, {0, 0, 10, 10});
    GObjectStruct destination = source;
    // A non-zero result from the map comes back unchanged. The bounds left behind in that case are
    // not checked, so nothing here promises what they are.
    Shift shift = {1, 1, 100, 0};
    EXPECT_EQ(GObj_DefaultMapGeometry(&source, &destination, &shift, ShiftMap), 100u);
}

// ---- Text anchors -----------------------------------------------------------------------------

TEST_F(KindTableTest, DefaultTextAnchorTakesThirdsOfTheMiddleLine) {
    const INT_Rect sketch = {0, 0, 100, 100};
    // The point has y = (top + bottom) / 2, and x at the half, one third or two thirds of the
    // width. Division drops the remainder: bounds {1, 1, 4, 11} give y = 5 / 2 = 2 and x = 1 + 10
    // / 3 = 4. The point itself is then pinned to the sketch, not the bounds: for 80..200 the
    // middle 140 becomes 100, whereas halving the visible part would give 90.
    const struct {
        const char* name;
        INT_Rect bounds;
        int32_t position;
        INT_Point expected;
        // 1 is expected only at positions 0 and 1 and only when the point did not have to be
        // pinned. Position 2 answers 0 even when it lies inside the sketch.
        Bool answer;
    } cases[] = {
        {"middle", {0, 0, 10, 90}, 0, {5, 45}, 1},
        {"a third", {0, 0, 10, 90}, 1, {5, 30}, 1},
        {"two thirds", {0, 0, 10, 90}, 2, {5, 60}, 0},
        {"integer division", {1, 1, 4, 11}, 1, {2, 4}, 1},
        {"clipped to the sketch", {50, 80, 60, 200}, 0, {55, 100}, 0},
        {"clipped, third inside", {50, 80, 60, 200}, 1, {55, 100}, 0},
        {"beyond the sketch", {200, 200, 210, 290}, 0, {100, 100}, 0},
        {"above the sketch", {-50, 40, -40, 60}, 0, {0, 50}, 0},
    };
    // The anchors read the current sketch's rectangle.
    Sketch* page = Sketch_New(0, nullptr);
    ASSERT_NE(page, nullptr);
    page->d.sketchRect = sketch;
    {
        // The enclosing block ends the guard's life before Sketch_Dispose, so its destructor runs
        // while the sketch still exists.
        SketchCurrentGuard current(page);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            GObjectStruct obj = MakeObject(0, c.bounds);
            // No case expects -1, so an output that was never written fails the comparison.
            INT_Point out = {-1, -1};
            EXPECT_EQ(GObj_DefaultTextAnchor(&obj, c.position, &out), c.answer);
            EXPECT_EQ(out.y, c.expected.y);
            EXPECT_EQ(out.x, c.expected.x);
        }
    }
    Sketch_Dispose(page);
}

TEST_F(KindTableTest, CentreAnchorIsAlwaysTheMiddle) {
    GObjectStruct obj = MakeObject(1, {0, 0, 10, 90});
    // The position is ignored: the same bounds give x 30 at position 1 under the default anchor,
    // but 45 here. The answer is 0 at position 0 too, where the default anchor gives 1.
    for (int32_t position = 0; position < 3; ++position) {
        INT_Point out = {-1, -1};
        EXPECT_EQ(GObj_CentreAnchor(&obj, position, &out), 0);
        EXPECT_EQ(out.y, 5);
        EXPECT_EQ(out.x, 45);
    }
}

// ---- Opacity and style flags --------------------------------------------------------------------

TEST_F(KindTableTest, OpacityDefaults) {
    GObjectStruct polygon = MakeObject(4, {0, 0, 0, 0});
    GObjectStruct circle = MakeObject(3, {0, 0, 0, 0});
    EXPECT_FLOAT_EQ(GObj_InteriorOpacity(&polygon), 0.5f);
    EXPECT_FLOAT_EQ(GObj_DefaultOpacity(&circle), 1.0f);
    // The preference is read at each call, so changing it affects the next answer at once. The
    // second read goes through the row of kind 4, which ties the slot to the same behaviour.
    Prefs_App().newInteriorOpacity = 0.25f;
    EXPECT_FLOAT_EQ(GObj_KindRow(4).defaultOpacity(&polygon), 0.25f);
    // An object outside the ordered layer keeps full opacity.
    EXPECT_FLOAT_EQ(GObj_InteriorOpacity(&circle), 1.0f);
}

TEST_F(KindTableTest, StyleFlagsByRelationGenusAndFormat) {
    // The rows pair up to isolate one input each. Relation 89 takes 2 away (15 to 13, 99 to 97, 67
    // to 65). Format flags 1 and 3 both add 8 (99 to 107, 65 to 73). Genus 15 and 47 of kind 4
    // agree at 99. Text kinds answer 2 whatever the relation or format flags.
    const struct {
        uint32_t kind, relation, genus, misc, flags;
    } cases[] = {
        {2, 0, 14, 0, 15},  {3, 89, 22, 0, 13},                        // stroke kinds
        {4, 0, 15, 0, 99},  {4, 0, 47, 0, 99},  {5, 0, 16, 0, 67},     // interiors
        {4, 89, 15, 0, 97}, {13, 89, 26, 0, 65}, {4, 0, 15, 1, 107}, {5, 89, 16, 3, 73},
        {0, 0, 19, 0, 2},   {11, 89, 54, 1, 2},                        // text kinds
    };
    for (const auto& c : cases) {
        GObjectStruct obj = MakeObject(c.kind, {0, 0, 0, 0});
        obj.d.relation = c.relation;
        obj.d.genus = c.genus;
        obj.d.miscFormatFlags = c.misc;
        EXPECT_EQ(GObj_KindRow(c.kind).styleFlags(&obj), c.flags)
            << "kind " << c.kind << " relation " << c.relation << " genus " << c.genus;
    }
}

TEST_F(KindTableTest, LabelFollowsGeometryAsksWord18) {
    GObjectStruct obj = MakeObject(kKindCircle, INT_Rect{0, 0, 10, 10});
    const struct {
        GObjBoolProc word;
        Bool follows;
    } cases[] = {{nullptr, 0}, {GObj_AnswerTrue, 1}, {GObj_AnswerFalse, 0}};
    for (const auto& c : cases) {
        // Written straight into the table because registration treats a null field as "keep what
        // is there" and so could not empty the slot. A null word has to count as false.
        GObjKindTable[kKindCircle].labelFollowsGeometry = c.word;
        EXPECT_EQ(GObj_LabelFollowsGeometry(&obj), c.follows);
    }
}

// ---- Registration ---------------------------------------------------------------------------------

void OwnDraw(GCtx*, GObjRef) {}
// The procedures in this group are compared by address and never called by the tests, so their
// answers carry no meaning.
Bool OwnLabel(GObjRef) { return 1; }
Bool OwnRectTest(const INT_Rect*, GObjRef) { return 1; }
uint32_t OwnColor(GObjRef, uint32_t) { return 4; }
void TextDraw(GCtx*, GObjRef) {}
Bool PathAnchor(GObjRef, int32_t, INT_Point*) { return 0; }

TEST_F(KindTableTest, RegisteredProceduresReplaceOnlyTheirSlots) {
    // Fields left at zero mean "not provided". Starting from an empty row is what lets a module
    // register a few procedures without wiping the rest.
    GObjKindRow procs{};
    procs.instanceSize = sizeof(GObjectStruct) + 48;
    procs.draw = OwnDraw;
    procs.colorCategory = OwnColor;
    // These two values differ from the 0 and 11 that the point's row has in kExpected, so copying
    // the whole row would be noticed below.
    procs.imageClass = 3;  // constant words are not registered
    procs.drawingLayer = 7;
    ASSERT_TRUE(GObj_RegisterKind(kKindPoint, procs));
    // The reference stays bound to the table's row, so the later registrations and the reset show
    // through it without another lookup.
    const GObjKindRow& row = GObj_KindRow(kKindPoint);
    EXPECT_EQ(row.instanceSize, sizeof(GObjectStruct) + 48);
    EXPECT_EQ(row.draw, OwnDraw);
    EXPECT_EQ(row.colorCategory, OwnColor);
    EXPECT_EQ(row.imageClass, 0u);
    EXPECT_EQ(row.drawingLayer, 11u);
    EXPECT_EQ(row.labelFollowsGeometry, GObj_AnswerTrue);  // the shared default stays
    EXPECT_EQ(row.textAnchor, GObj_CentreAnchor);

    // A second module fills another slot; the first registration stays.
    GObjKindRow more{};
    more.labelFollowsGeometry = OwnLabel;
    ASSERT_TRUE(GObj_RegisterKind(kKindPoint, more));
    EXPECT_EQ(row.labelFollowsGeometry, OwnLabel);
    EXPECT_EQ(row.draw, OwnDraw);
    // The second registration left instanceSize at 0, which keeps the size already there.
    // Shrinking it to the base size would take away the room for the first module's class data.
    EXPECT_EQ(row.instanceSize, sizeof(GObjectStruct) + 48);

    // An own procedure may replace a shared default.
    GObjKindRow table{};
    table.rectTest = OwnRectTest;
    ASSERT_TRUE(GObj_RegisterKind(kKindTable, table));
    EXPECT_EQ(GObj_KindRow(kKindTable).rectTest, OwnRectTest);
    // The text kind had the same shared default, and replacing it for one kind must not reach the
    // others.
    EXPECT_EQ(GObj_KindRow(kKindText).rectTest, GObj_DefaultRectTest);

    // A reset drops registered procedures and also brings back the shared defaults they had
    // replaced, along with the plain instance size.
    GObj_ResetKindTable();
    EXPECT_EQ(row.draw, nullptr);
    EXPECT_EQ(row.colorCategory, nullptr);
    EXPECT_EQ(row.labelFollowsGeometry, GObj_AnswerTrue);
    EXPECT_EQ(row.instanceSize, sizeof(GObjectStruct));
    EXPECT_EQ(GObj_KindRow(kKindTable).rectTest, GObj_DefaultRectTest);
}

TEST_F(KindTableTest, RegistrationRefusesSentinelsAndShortInstances) {
    GObjKindRow procs{};
    procs.draw = OwnDraw;
    EXPECT_FALSE(GObj_RegisterKind(kKindCount, procs));
    EXPECT_FALSE(GObj_RegisterKind(kKindUnknown, procs));
    EXPECT_FALSE(GObj_RegisterKind(500, procs));
    EXPECT_EQ(GObj_KindRow(kKindUnknown).draw, nullptr);
    EXPECT_EQ(GObj_KindRow(kKindCount).draw, nullptr);
    // One byte less than the object itself is refused, while 0 is accepted elsewhere as "not
    // given". The refusal covers the whole record: the valid draw procedure must not be stored
    // either.
    procs.instanceSize = sizeof(GObjectStruct) - 1;
    EXPECT_FALSE(GObj_RegisterKind(kKindCircle, procs));
    EXPECT_EQ(GObj_KindRow(kKindCircle).draw, nullptr);
    EXPECT_EQ(GObj_KindRow(kKindCircle).instanceSize, sizeof(GObjectStruct));
}

TEST_F(KindTableTest, SharedProceduresGoToTheRowsThatShareThem) {
    GObjSharedKindProcs shared{};
    shared.textDraw = TextDraw;
    shared.pathAnchor = PathAnchor;
    GObj_RegisterSharedProcs(shared);
    const std::vector<uint32_t> textKinds = {0, 7, 11};
    const std::vector<uint32_t> pathKinds = {2, 3, 4, 5, 9, 12, 13};
    // Runs over the sentinel rows too, so a shared procedure that leaked into them would be
    // caught. The lists name the kinds that share a text drawing and a path anchor.
    for (uint32_t kind = 0; kind < kKindTableRows; ++kind) {
        const GObjKindRow& row = GObj_KindRow(kind);
        EXPECT_EQ(row.draw == TextDraw, Contains(textKinds, kind)) << kind;
        EXPECT_EQ(row.textAnchor == PathAnchor, Contains(pathKinds, kind)) << kind;
        EXPECT_EQ(row.drawSelected, nullptr) << kind;  // left null by this provider
    }
    EXPECT_EQ(GObj_KindRow(kKindIterationRule).draw, GObj_DrawNothing);
    EXPECT_EQ(GObj_KindRow(kKindPoint).textAnchor, GObj_CentreAnchor);
}

}  // namespace
