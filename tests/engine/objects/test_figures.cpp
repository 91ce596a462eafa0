// Scaled drawing of the figures: each kind's word 5 draws through word 3 at
// (v + offset) x scale and puts the object back exactly.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/mem.h"
#include "engine/core/gobj.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/figures.h"
#include "engine/objects/point.h"
#include "engine/objects/polygon.h"
#include "engine/objects/straight.h"
#include "platform/gctx.h"
#include "platform/print.h"
#include "platform/renderer.h"
#include "tests/engine/objects/circlearc_fixture.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Drag;
using testing_support::FailAllocations;

// What the draw word saw: the geometry of the object as it was drawn.
struct DrawLog {
    // Counts the draws since the log was last replaced by a fresh DrawLog{}. Tests check for
    // exactly 0 or 1, because a skipped draw and a double draw are both failures.
    int calls = 0;
    // Holds the geometry from the latest call only. It has to be copied during the draw: the
    // object carries its mapped values just for that moment and is put back before drawScaled
    // returns.
    std::vector<double> seen;
};
// The draw word receives only a context and an object, so the running test's log has to be reached
// through this global. It is null outside a test, and RecordDraw then does nothing.
DrawLog* gLog = nullptr;

// Flattens an object into numbers whose order the expected tables depend on. A curved arc gives
// seven: centre x and y, radius, then the two ends at indexes 3 to 6.
std::vector<double> Geometry(GObjRef obj) {
    switch (obj->d.kind) {
    case kKindPoint: return {Point_Data(obj)->x, Point_Data(obj)->y};
    case kKindStraight: {
        const StraightData* s = Straight_Data(obj);
        return {s->p0.x, s->p0.y, s->p1.x, s->p1.y};
    }
    case kKindCircle:
    case kKindCircleInterior: {
        const CircleData* c = Circle_Data(obj);
        return {c->centre.x, c->centre.y, c->radius};
    }
    case kKindArc:
    case kKindArcInterior: {
        const ArcData* a = Arc_Data(obj);
        // Orientation 0 marks an arc that has become straight, so only its ends are listed. The
        // resulting length, 4 instead of 7, is how the tests tell the two forms apart.
        if (a->orientation == 0) return {a->e0.x, a->e0.y, a->e1.x, a->e1.y};
        return {a->centre.x, a->centre.y, a->radius, a->e0.x, a->e0.y, a->e1.x, a->e1.y};
    }
    case kKindPolygon: {
        std::vector<double> out;
        const PolygonData* p = Polygon_Data(obj);
        for (uint32_t i = 0; i < p->vertexCount; ++i) {
            out.push_back(p->vertices[i].x);
            out.push_back(p->vertices[i].y);
        }
        return out;
    }
    default: return {};
    }
}

void RecordDraw(GCtx*, GObjRef obj) {
    if (!gLog) return;
    ++gLog->calls;
    gLog->seen = Geometry(obj);
}

// Everything a scaled drawing may touch: the common fields and the class
// data (a polygon's arrays by content).
struct Snapshot {
    uint8_t geomExists;
    INT_Rect geomBounds;
    INT_Rect significantBounds;
    std::vector<uint8_t> classData;
    std::vector<RealPoint> vertices;
    std::vector<INT_Point> ivertices;
};

Snapshot Take(GObjRef obj) {
    Snapshot s{obj->geomExists, obj->geomBounds, obj->significantBounds, {}, {}, {}};
    // instanceSize covers the common header as well as the class data, so the header is
    // subtracted. The class data begins directly behind the header, at obj + 1.
    const size_t size = GObj_KindRow(obj->d.kind).instanceSize - sizeof(GObjectStruct);
    const auto* data = reinterpret_cast<const uint8_t*>(obj + 1);
    s.classData.assign(data, data + size);
    // Comparing raw class bytes is not enough for a polygon. Both vertex arrays are copied element
    // by element, so a changed coordinate shows up.
    if (obj->d.kind == kKindPolygon) {
        const PolygonData* p = Polygon_Data(obj);
        s.vertices.assign(p->vertices, p->vertices + p->vertexCount);
        s.ivertices.assign(p->ivertices, p->ivertices + p->vertexCount);
    }
    return s;
}

// Takes a second snapshot of the same object and compares it bit for bit, with no tolerance.
// Undoing the mapping by arithmetic would not pass in general: (0.1 + 10) - 10 in doubles is not
// 0.1. The stored values themselves have to come back.
void ExpectSame(const Snapshot& before, GObjRef obj) {
    const Snapshot after = Take(obj);
    EXPECT_EQ(after.geomExists, before.geomExists);
    EXPECT_EQ(std::memcmp(&after.geomBounds, &before.geomBounds, sizeof(INT_Rect)), 0);
    EXPECT_EQ(std::memcmp(&after.significantBounds, &before.significantBounds, sizeof(INT_Rect)), 0);
    if (obj->d.kind == kKindPolygon) {
        // The edge stamp may be marked stale; the vertices must be exact.
        ASSERT_EQ(after.vertices.size(), before.vertices.size());
        // The length comes from the earlier snapshot, so the size check above must stop the
        // function first if the counts differ; otherwise this could read past the end of the newer
        // array.
        EXPECT_EQ(std::memcmp(after.vertices.data(), before.vertices.data(), sizeof(RealPoint) * before.vertices.size()), 0);
        EXPECT_EQ(std::memcmp(after.ivertices.data(), before.ivertices.data(), sizeof(INT_Point) * before.ivertices.size()),
                  0);
    } else {
        EXPECT_EQ(after.classData, before.classData);
    }
}

class FigureDrawTest : public circlearc_test::CircleArcFixture {
protected:
    void SetUp() override {
        // The base set-up goes first, so that the recording draw word is laid over whatever it
        // registers.
        CircleArcFixture::SetUp();
        for (uint32_t kind : {kKindPoint, kKindStraight, kKindCircle, kKindPolygon, kKindCircleInterior, kKindArc,
                              kKindArcInterior}) {
            // Only the draw word is filled in. The tests go on to read drawScaled and hitTest from
            // these same kinds, so they depend on the null words of this row leaving earlier
            // registrations in place.
            GObjKindRow row{};
            row.draw = RecordDraw;
            GObj_RegisterKind(kind, row);
        }
        gLog = &log;
    }

    void TearDown() override {
        // Cleared before the fixture, which owns the log, is destroyed; otherwise the global would
        // be left pointing at a dead object.
        gLog = nullptr;
        // The scale and offset given to OS_Print_SetDrawing outlive the objects of a test. The
        // scale-one test never sets them, so it depends on each test ending the drawing here.
        OS_Print_EndPrinting(nullptr);
        CircleArcFixture::TearDown();
    }

    DrawLog log;
};

TEST_F(FigureDrawTest, RegistersOnlyTheScaledDrawingWord) {
    struct Row {
        uint32_t kind;
        GObjDrawProc expected;
    };
    // Both arc kinds share one procedure, while the circle and its interior have separate ones.
    const Row rows[] = {
        {kKindPoint, Point_DrawRescaled},         {kKindStraight, Straight_DrawRescaled},
        {kKindCircle, Circle_DrawRescaled},       {kKindPolygon, Polygon_DrawRescaled},
        {kKindCircleInterior, Circle_DrawInteriorRescaled}, {kKindArc, Arc_DrawRescaled},
        {kKindArcInterior, Arc_DrawRescaled},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // Copied by value on purpose: a reference would show the row after the second registration
        // and compare it with itself.
        const GObjKindRow before = GObj_KindRow(row.kind);
        // The word is already in place before the call below, so this test also covers registering
        // twice.
        EXPECT_EQ(before.drawScaled, row.expected);
        Figures_RegisterScaledDrawing();
        const GObjKindRow& after = GObj_KindRow(row.kind);
        EXPECT_EQ(after.draw, RecordDraw);
        EXPECT_EQ(after.hitTest, before.hitTest);
        EXPECT_NE(after.hitTest, nullptr);
        EXPECT_EQ(after.instanceSize, before.instanceSize);
        EXPECT_EQ(after.mapGeometry, before.mapGeometry);
    }
}

// Scale 2 with the offset (10, -5): v -> (v + offset) x 2, r -> 2r.
TEST_F(FigureDrawTest, DrawsAtTheMappedPlaceAndRestoresExactly) {
    struct Case {
        const char* name;
        // A function rather than an object, so each figure is built only when its own case runs.
        std::function<GObjRef()> make;
        // May be shorter than the recorded geometry; only the leading numbers are compared. Curved
        // arcs list centre and radius here, and their ends are checked separately.
        std::vector<double> expected;
    };
    // Worked for the point: (20.25 + 10) x 2 = 60.5 and (30.5 - 5) x 2 = 51. For the circle, the
    // radius 25 doubles to 50 without taking the offset.
    const Case cases[] = {
        {"point", [&] { return FreePoint(20.25, 30.5); }, {60.5, 51.0}},
        {"segment", [&] { return Straight(kConstraintSegment, {10, 20}, {50, 40}); }, {40, 30, 120, 70}},
        {"line", [&] { return Straight(kConstraintLine, {-3, 7}, {1, 7}); }, {14, 4, 22, 4}},
        {"circle", [&] { return CircleThrough({100, 80}, {125, 80}); }, {220, 150, 50}},
        {"disc", [&] { return Construct(kConstraintCircleInterior, {CircleThrough({0, 0}, {0, 3})}); }, {20, -10, 6}},
        {"polygon", [&] { return Polygon({{0, 0}, {40, 0}, {20, 30}}); }, {20, -10, 100, -10, 60, 50}},
        // Through (10, 0), the top (0, -10) and (-10, 0): centre 0, radius 10,
        // ends mapped to (40, -10) and (0, -10) in the arc's own order.
        {"arc", [&] { return Arc3({10, 0}, {0, -10}, {-10, 0}); }, {20, -10, 20}},
        {"sector", [&] { return Construct(kConstraintArcSector, {Arc3({10, 0}, {0, -10}, {-10, 0})}); },
         {20, -10, 20}},
        {"straight arc", [&] { return Arc3({0, 0}, {10, 10}, {20, 20}); }, {20, -10, 60, 30}},
    };
    ASSERT_TRUE(OS_Print_SetDrawing(2.0, 10, -5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef obj = c.make();
        ASSERT_NE(obj, nullptr);
        ASSERT_TRUE(obj->geomExists);
        const Snapshot before = Take(obj);
        const std::vector<double> stored = Geometry(obj);
        // Assigning in place keeps gLog valid, since it points at this very member, and makes the
        // count below cover this one draw.
        log = DrawLog{};
        // The recording draw word never reads its context, so none is created.
        GObj_KindRow(obj->d.kind).drawScaled(nullptr, obj);
        ASSERT_EQ(log.calls, 1);
        ASSERT_GE(log.seen.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(log.seen[i], c.expected[i], 1e-9) << i;
        // A curved arc's ends are recomputed from its angles at the mapped
        // centre and radius: they are its stored ends, mapped.
        if ((obj->d.kind == kKindArc || obj->d.kind == kKindArcInterior) && stored.size() == 7) {
            // Odd indexes are x and take the offset 10, even ones are y and take -5. A stored end
            // at x = 10 must be seen at (10 + 10) x 2 = 40.
            for (size_t i = 3; i < 7; ++i)
                EXPECT_NEAR(log.seen[i], (stored[i] + (i % 2 ? 10.0 : -5.0)) * 2.0, 1e-9) << i;
        }
        ExpectSame(before, obj);
    }
}

TEST_F(FigureDrawTest, ScaleOneWithoutOffsetDrawsTheStoredGeometry) {
    GObjRef objs[] = {FreePoint(3.5, -7.25), Straight(kConstraintRay, {1, 2}, {3, 5}), CircleThrough({5, 5}, {8, 9}),
                      Polygon({{1, 1}, {9, 1}, {4, 6}, {2, 8}}), Arc3({10, 0}, {0, 10}, {-10, 0})};
    for (GObjRef obj : objs) {
        ASSERT_NE(obj, nullptr);
        SCOPED_TRACE(obj->d.kind);
        log = DrawLog{};
        const std::vector<double> stored = Geometry(obj);
        GObj_KindRow(obj->d.kind).drawScaled(nullptr, obj);
        ASSERT_EQ(log.calls, 1);
        // Equal lengths also rule out a curved arc being drawn as a straight one, which would give
        // 4 numbers instead of 7.
        ASSERT_EQ(log.seen.size(), stored.size());
        for (size_t i = 0; i < stored.size(); ++i) EXPECT_NEAR(log.seen[i], stored[i], 1e-9) << i;
    }
}

// A mapped copy that leaves the coordinate range does not exist and is
// not drawn, but the stored object keeps existing.
TEST_F(FigureDrawTest, AMappedCopyOutOfRangeIsNotDrawnAndTheObjectStillExists) {
    struct Case {
        const char* name;
        std::function<GObjRef()> make;
    };
    // The centre x of 20000 and the right end at 20010 are accepted as stored, but double to 40000
    // and 40020, beyond the range.
    const Case cases[] = {
        {"arc", [&] { return Arc3({20010, 0}, {20000, -10}, {19990, 0}); }},
        {"sector", [&] { return Construct(kConstraintArcSector, {Arc3({20010, 0}, {20000, -10}, {19990, 0})}); }},
    };
    ASSERT_TRUE(OS_Print_SetDrawing(2.0, 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef obj = c.make();
        ASSERT_NE(obj, nullptr);
        ASSERT_TRUE(obj->geomExists);
        const Snapshot before = Take(obj);
        log = DrawLog{};
        GObj_KindRow(obj->d.kind).drawScaled(nullptr, obj);
        EXPECT_EQ(log.calls, 0);
        ExpectSame(before, obj);
    }
}

TEST_F(FigureDrawTest, NothingIsDrawnForAnObjectThatDoesNotExist) {
    GObjRef a = FreePoint(4, 4);
    GObjRef circle = Construct(kConstraintCircleFromTwoPoints, {a, FreePoint(9, 4)});
    ASSERT_NE(circle, nullptr);
    Drag(a, 9, 4);  // onto the point it passes through
    ASSERT_FALSE(circle->geomExists);
    // Taken after the drag, so the drawing must preserve the state of not existing, too.
    const Snapshot before = Take(circle);
    ASSERT_TRUE(OS_Print_SetDrawing(3.0, 1, 1));
    Circle_DrawRescaled(nullptr, circle);
    EXPECT_EQ(log.calls, 0);
    ExpectSame(before, circle);
}

TEST_F(FigureDrawTest, PolygonDrawsNothingWhenItsCopyCannotBeAllocated) {
    GObjRef polygon = Polygon({{0, 0}, {40, 0}, {40, 30}, {0, 30}});
    ASSERT_NE(polygon, nullptr);
    const Snapshot before = Take(polygon);
    ASSERT_TRUE(OS_Print_SetDrawing(2.0, 10, 10));
    {
        // The guard lasts only for this block, so that the second draw further down gets its
        // memory.
        FailAllocations fail(0);
        Polygon_DrawRescaled(nullptr, polygon);
        // Shows that the drawing really asked for memory, so the missing draw comes from the
        // refusal and not from some other early exit.
        EXPECT_GE(fail.Requests(), 1);
    }
    EXPECT_EQ(log.calls, 0);
    ExpectSame(before, polygon);
    // With memory it draws.
    Polygon_DrawRescaled(nullptr, polygon);
    EXPECT_EQ(log.calls, 1);
    ExpectSame(before, polygon);
}

// Through the real renderer: a point of style 3 at (20, 20), drawn at
// scale 2 with the offset (5, 5), is a dot at (50, 50).
TEST_F(FigureDrawTest, RendererDrawsTheRescaledPointAtTheMappedPixel) {
    // Called after SetUp, so the renderer's words replace RecordDraw; from here the result is read
    // from pixels and not from the log.
    GObj_RendererDrawProcs();
    GObjRef point = FreePoint(20, 20);
    ASSERT_NE(point, nullptr);
    point->d.render.point.style = 3;
    // Colour channels are 16 bits wide: full blue, 65535, reads back as 255 in the third byte of
    // the pixel.
    point->d.color = {0, 0, 65535};
    point->d.alpha = 1.0f;
    GCtx* context = GCtx_NewImageContext(100, 100);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(OS_Print_SetDrawing(2.0, 5, 5));
    GObj_KindRow(kKindPoint).drawScaled(context, point);
    uint8_t rgba[4];
    ASSERT_TRUE(GCtx_ReadPixel(context, 50, 50, rgba));
    EXPECT_EQ(rgba[2], 255);
    EXPECT_EQ(rgba[3], 255);
    // The stored place must stay fully transparent, which shows that the dot was drawn at the
    // mapped place only.
    ASSERT_TRUE(GCtx_ReadPixel(context, 20, 20, rgba));
    EXPECT_EQ(rgba[3], 0);
    EXPECT_EQ(Point_Data(point)->x, 20.0);
    EXPECT_EQ(Point_Data(point)->y, 20.0);
    GCtx_Dispose(context);
}

}  // namespace
