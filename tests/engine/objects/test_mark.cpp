// Angle markers and tick marks: sweeps by the relations' rules (the
// collinear cases included), right-angle squares, bounds, hit tests, the
// records (and damaged or hostile ones), the tool actions, the arrow-style
// command and their undo steps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/base/constants.h"
#include "engine/commands/uic.h"
#include "engine/core/select.h"
#include "engine/core/undo.h"
#include "engine/documents/codec.h"
#include "engine/objects/mark.h"
#include "platform/drawmetrics.h"
#include "platform/gctx.h"
#include "tests/engine/objects/xform_fixture.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::At;
using testing_support::ExpectRect;
using testing_support::List;
using xform_test::XformFixture;

constexpr double kPi = tnq::kPi, kTwoPi = tnq::kTwoPi;

class MarkTest : public XformFixture {
protected:
    void TearDown() override {
        Sel_DeselectAll();
        int32_t one = 1;
        Bool off = 0;
        float quarter = 0.25f;
        Mark_SetDefaults(&one, &off, &quarter);
        Mark_ResetTickDefaults();
        UIC_ArrowStyle_actionProc(0);  // back to crossbars going forward as defaults
        UIC_ArrowStyle_actionProc(4);
        XformFixture::TearDown();
    }

    GObjRef Marker(uint32_t relation, RealPoint a, RealPoint b, RealPoint c) {
        return Construct(relation, {FreePoint(a.x, a.y), FreePoint(b.x, b.y), FreePoint(c.x, c.y)});
    }

    GObjRef Tick(GObjRef path, MarkTickState state) {
        uint16_t status = 0;
        GObjRef mark = GObj_Construct(kConstraintPathMarker, &state, List({path}), 0, 1, 0, &status);
        if (mark) GObj_Recompute(mark, nullptr, 1);
        return mark;
    }
};

// The sweep of each relation against the clockwise turn from A's direction
// to C's, computed here; on one line, the fixed answers.
TEST_F(MarkTest, SweepsFollowTheRelationsRules) {
    const uint32_t relations[] = {kConstraintAngleMarker_Simple, kConstraintAngleMarker_Reflex,
                                  kConstraintAngleMarker_CCW, kConstraintAngleMarker_CW};
    auto expected = [](uint32_t relation, double clockwise) {
        switch (relation) {
        case kConstraintAngleMarker_Simple: return clockwise <= kPi ? clockwise : clockwise - kTwoPi;
        case kConstraintAngleMarker_Reflex: return clockwise > kPi ? clockwise : clockwise - kTwoPi;
        case kConstraintAngleMarker_CCW: return clockwise - kTwoPi;
        default: return clockwise;
        }
    };
    const RealPoint b = {100, 100};
    const double directions[][2] = {{0.3, 1.4}, {1.4, 0.3}, {-2.0, 2.5}, {2.9, -3.0}, {0.0, 4.0}};
    for (uint32_t relation : relations) {
        for (const auto& d : directions) {
            SCOPED_TRACE(testing::Message() << "relation " << relation << " from " << d[0] << " to " << d[1]);
            const RealPoint a = {b.x + 50 * std::cos(d[0]), b.y + 50 * std::sin(d[0])};
            const RealPoint c = {b.x + 40 * std::cos(d[1]), b.y + 40 * std::sin(d[1])};
            GObjRef m = Marker(relation, a, b, c);
            ASSERT_TRUE(m && m->geomExists);
            double clockwise = std::fmod(std::atan2(c.y - b.y, c.x - b.x) - std::atan2(a.y - b.y, a.x - b.x), kTwoPi);
            if (clockwise < 0) clockwise += kTwoPi;
            EXPECT_NEAR(AngleMarker_Data(m)->sweep, expected(relation, clockwise), 1e-9);
        }
    }
    struct Collinear {
        uint32_t relation;
        double sameRay, opposite;
    };
    const Collinear collinear[] = {{kConstraintAngleMarker_Simple, 0, -kPi},
                                   {kConstraintAngleMarker_Reflex, kTwoPi, kPi},
                                   {kConstraintAngleMarker_CCW, 0, -kPi},
                                   {kConstraintAngleMarker_CW, 0, kPi}};
    for (const Collinear& c : collinear) {
        GObjRef same = Marker(c.relation, {150, 100}, b, {170, 100});
        GObjRef opposite = Marker(c.relation, {150, 100}, b, {30, 100});
        ASSERT_TRUE(same && opposite);
        EXPECT_EQ(AngleMarker_Data(same)->sweep, c.sameRay) << c.relation;
        EXPECT_EQ(AngleMarker_Data(opposite)->sweep, c.opposite) << c.relation;
    }
    // B on A: no marker.
    GObjRef degenerate = Marker(kConstraintAngleMarker_Simple, b, b, {170, 100});
    ASSERT_NE(degenerate, nullptr);
    EXPECT_FALSE(degenerate->geomExists);
}

// A full circle is bounded by the square of the outer radius; an arc by the
// quadrants it may pass.
TEST_F(MarkTest, BoundsCoverTheQuadrantsTheArcPasses) {
    GObjRef full = Marker(kConstraintAngleMarker_Reflex, {150, 100}, {100, 100}, {170, 100});
    ASSERT_TRUE(full && full->geomExists);
    const AngleMarkerData* f = AngleMarker_Data(full);
    EXPECT_EQ(f->sweep, kTwoPi);
    const double reach = f->radius + 0.5;
    ExpectRect(full->geomBounds, {INT_RoundToCoord(100 - reach), INT_RoundToCoord(100 - reach),
                                  INT_RoundToCoord(100 + reach), INT_RoundToCoord(100 + reach)});
    // Down and to the right of the vertex: only the right and bottom edges grow.
    GObjRef quarter = Marker(kConstraintAngleMarker_Simple, {150, 110}, {100, 100}, {110, 150});
    ASSERT_TRUE(quarter && quarter->geomExists);
    const double r = AngleMarker_Data(quarter)->radius + 0.5;
    ExpectRect(quarter->geomBounds, {100, 100, INT_RoundToCoord(100 + r), INT_RoundToCoord(100 + r)});
    // Hits: inside the outer radius and the span; outside either, none.
    const GObjKindRow& row = GObj_KindRow(kKindAngleMarker);
    EXPECT_TRUE(row.hitTest(INT_Point{108, 108}, quarter, 0, 0));
    EXPECT_FALSE(row.hitTest(INT_Point{92, 92}, quarter, 0, 0));
    EXPECT_FALSE(row.hitTest(INT_Point{140, 140}, quarter, 0, 0));
    const INT_Rect touching = {105, 105, 110, 110}, away = {80, 80, 90, 90};
    EXPECT_TRUE(row.rectTest(&touching, quarter));
    EXPECT_FALSE(row.rectTest(&away, quarter));
}

// A right angle draws squares, not arcs; a 270 degree reflex marker its
// arcs over the larger side.
TEST_F(MarkTest, RightAnglesDrawSquaresAndReflexAnglesTheLargerSide) {
    GObjRef right = Marker(kConstraintAngleMarker_Simple, {150, 100}, {100, 100}, {100, 150});
    ASSERT_TRUE(right && right->geomExists);
    EXPECT_TRUE(AngleMarker_Data(right)->isRightAngle);
    right->d.alpha = 0;  // strokes only
    GCtx* gc = GCtx_NewImageContext(200, 200);
    ASSERT_NE(gc, nullptr);
    const RGBColorStruct red = {0xFFFF, 0, 0};
    Mark_DrawAngleMarker(gc, right, &red, 0);
    const double d = AngleMarker_Data(right)->radius * 0.7071067811865475;
    uint8_t px[4] = {};
    // The square's outer side halfway along, inside the arc's radius.
    ASSERT_TRUE(GCtx_ReadPixel(gc, static_cast<int32_t>(100 + d), static_cast<int32_t>(100 + d / 2), px));
    EXPECT_GT(px[3], 100);
    // Where an arc would pass on the bisector at the radius: nothing.
    const double onArc = AngleMarker_Data(right)->radius * 0.7071067811865475 + 3;
    ASSERT_TRUE(GCtx_ReadPixel(gc, static_cast<int32_t>(100 + onArc), static_cast<int32_t>(100 + onArc), px));
    EXPECT_EQ(px[3], 0);
    GCtx_Dispose(gc);

    GObjRef reflex = Marker(kConstraintAngleMarker_Reflex, {150, 100}, {100, 100}, {100, 150});
    ASSERT_TRUE(reflex && reflex->geomExists);
    EXPECT_NEAR(AngleMarker_Data(reflex)->sweep, -1.5 * kPi, 1e-9);
    EXPECT_FALSE(AngleMarker_Data(reflex)->isRightAngle);
    reflex->d.alpha = 0;
    gc = GCtx_NewImageContext(200, 200);
    Mark_DrawAngleMarker(gc, reflex, &red, 0);
    const double radius = AngleMarker_Data(reflex)->radius;
    ASSERT_TRUE(GCtx_ReadPixel(gc, static_cast<int32_t>(100 - radius * 0.7071), static_cast<int32_t>(100 - radius * 0.7071),
                               px));
    EXPECT_GT(px[3], 60);  // the larger side, up and to the left
    ASSERT_TRUE(GCtx_ReadPixel(gc, static_cast<int32_t>(100 + radius * 0.7071), static_cast<int32_t>(100 + radius * 0.7071),
                               px));
    EXPECT_EQ(px[3], 0);  // not the smaller one
    GCtx_Dispose(gc);
}

TEST_F(MarkTest, ClicksCycleTheArcCount) {
    GObjRef m = Marker(kConstraintAngleMarker_Simple, {150, 110}, {100, 100}, {110, 150});
    ASSERT_NE(m, nullptr);
    AngleMarker_Data(m)->arcCount = 3;
    Mark_CycleArcCount(m, 0);
    EXPECT_EQ(AngleMarker_Data(m)->arcCount, 4);
    Mark_CycleArcCount(m, 0);
    EXPECT_EQ(AngleMarker_Data(m)->arcCount, 1);
    int32_t count = 0;
    Mark_GetDefaults(&count, nullptr, nullptr);
    EXPECT_EQ(count, 1);
    Mark_CycleArcCount(m, 0x100);  // a modifier keeps the default
    EXPECT_EQ(AngleMarker_Data(m)->arcCount, 2);
    Mark_GetDefaults(&count, nullptr, nullptr);
    EXPECT_EQ(count, 1);
    // New markers take the defaults.
    Bool arrow = 1;
    count = 3;
    Mark_SetDefaults(&count, &arrow, nullptr);
    GObjRef fresh = Marker(kConstraintAngleMarker_Simple, {150, 110}, {100, 100}, {110, 150});
    EXPECT_EQ(AngleMarker_Data(fresh)->arcCount, 3);
    EXPECT_TRUE(AngleMarker_Data(fresh)->hasArrow);
    EXPECT_TRUE(Mark_GetDefaultFlag());
}

// ---- Records ------------------------------------------------------------------------------------------

ArchiveVersionInfo Version() { return {1, 0, 4, 5}; }

TnqErr ReadBlock(TnqErr (*record)(CodecContext*, GObjRef), std::vector<uint8_t> bytes, void* block) {
    const ArchiveVersionInfo v = Version();
    CodecTransfer t;
    Codec_InitTransfer(&t, kCodecTransfer, 1,
                       Codec_BufferSide(kCodecArchive, bytes.data(), static_cast<uint32_t>(bytes.size()), &v),
                       Codec_LiveSide(block));
    return record(&t, nullptr);
}

std::vector<uint8_t> WriteRecord(TnqErr (*record)(CodecContext*, GObjRef), GObjRef obj) {
    const ArchiveVersionInfo v = Version();
    CodecTransfer t;
    Codec_InitTransfer(&t, kCodecSize, 1, Codec_LiveSide(obj), Codec_UnsizedSide(kCodecArchive, &v));
    record(&t, obj);
    std::vector<uint8_t> bytes(t.destination.size);
    Codec_InitTransfer(&t, kCodecTransfer, 1, Codec_LiveSide(obj),
                       Codec_BufferSide(kCodecArchive, bytes.data(), static_cast<uint32_t>(bytes.size()), &v));
    EXPECT_EQ(record(&t, obj), 0u);
    return bytes;
}

TEST_F(MarkTest, AngleRecordsAreTwelveBytesWithTheirCountsInRange) {
    GObjRef m = Marker(kConstraintAngleMarker_Simple, {150, 110}, {100, 100}, {110, 150});
    AngleMarker_Data(m)->arcCount = 2;
    AngleMarker_Data(m)->hasArrow = 1;
    EXPECT_EQ(WriteRecord(Mark_AngleRecord, m),
              (std::vector<uint8_t>{2, 0, 1, 0, 0, 0, 0, 0, 0xFE, 0xFE, 0xFE, 0}));
    struct Case {
        std::vector<uint8_t> bytes;
        TnqErr code;
        int32_t arcs;
        uint8_t arrow;
    };
    const Case cases[] = {
        {{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, 1},                 // one arc with an arrow
        {{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFE, 0xFE, 0xFE, 0}, 0, 4, 0},  // 65535 arcs: at most 4
        {{3, 0, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9}, 0, 3, 0},         // a longer record
        {{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 39, 0, 0},                   // 11 bytes
        {{}, 39, 0, 0},
    };
    for (const Case& c : cases) {
        MarkAngleState state{-7, 9};
        EXPECT_EQ(ReadBlock(Mark_AngleRecord, c.bytes, &state), c.code);
        if (c.code != 0) continue;
        EXPECT_EQ(state.arcCount, c.arcs);
        EXPECT_EQ(state.hasArrow, c.arrow);
        // The block is the marker's template.
        GObjRef a = FreePoint(150, 110), b = FreePoint(100, 100), cc = FreePoint(110, 150);
        uint16_t status = 0;
        GObjRef built = GObj_Construct(kConstraintAngleMarker_CW, &state, List({a, b, cc}), 0, 1, 0, &status);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(AngleMarker_Data(built)->arcCount, c.arcs);
    }
}

TEST_F(MarkTest, TickRecordsAreSixteenBytesWithTheirStylesInRange) {
    GObjRef path = Segment(FreePoint(0, 0), FreePoint(100, 0));
    GObjRef t = Tick(path, {0.25, 3, 2, 1});
    ASSERT_TRUE(t && t->geomExists);
    const std::vector<uint8_t> bytes = WriteRecord(Mark_TickRecord, t);
    ASSERT_EQ(bytes.size(), 16u);
    MarkTickState back{};
    ASSERT_EQ(ReadBlock(Mark_TickRecord, bytes, &back), 0u);
    EXPECT_EQ(back.position, 0.25);
    EXPECT_EQ(back.markCount, 3u);
    EXPECT_EQ(back.markStyle, 2u);
    EXPECT_EQ(back.pointsForward, 1u);
    struct Case {
        uint16_t count, style, forward;
        size_t length;
        TnqErr code;
        MarkTickState expected;
    };
    const Case cases[] = {
        {65535, 9, 7, 16, 0, {0.75, 4, 0, 1}},  // clamped count, unknown style: a crossbar
        {0, 3, 0, 16, 0, {0.75, 1, 3, 0}},
        {2, 1, 1, 15, 39, {}},
        {2, 1, 1, 8, 39, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> record(16);
        const double position = 0.75;
        Codec_PutDoubles(record.data(), &position, 1);
        record[8] = static_cast<uint8_t>(c.count);
        record[9] = static_cast<uint8_t>(c.count >> 8);
        record[10] = static_cast<uint8_t>(c.style);
        record[12] = static_cast<uint8_t>(c.forward);
        record.resize(c.length);
        MarkTickState state{};
        EXPECT_EQ(ReadBlock(Mark_TickRecord, record, &state), c.code);
        if (c.code != 0) continue;
        EXPECT_EQ(state.markCount, c.expected.markCount);
        EXPECT_EQ(state.markStyle, c.expected.markStyle);
        EXPECT_EQ(state.pointsForward, c.expected.pointsForward);
    }
}

// ---- Tick marks -------------------------------------------------------------------------------------------

// The mark's site and its quadrilateral, against arithmetic of the test's
// own: size s = pen x 1.5 + 6, half-length k + 1.2, 1.4 s across.
TEST_F(MarkTest, TickMarksStandOnTheirPath) {
    GObjRef path = Segment(FreePoint(10, 20), FreePoint(110, 20));
    struct Case {
        MarkTickState state;
        double k, o, length;  // length: the along vector's signed size in units of s
    };
    const Case cases[] = {
        {{0.5, 1, 0, 1}, 0, 0, 1},
        {{0.5, 3, 0, 0}, 0.5, 0, 1},
        {{0.25, 2, 1, 1}, 0.5 * 0.75, -0.25, 1},
        {{0.25, 4, 3, 0}, 1.5, -0.25, -1},
    };
    for (const Case& c : cases) {
        GObjRef t = Tick(path, c.state);
        ASSERT_TRUE(t && t->geomExists);
        const PathMarkerData* m = PathMarker_Data(t);
        const float s = static_cast<float>(OS_PenMetrics(t->d.render.line.width).width) * 1.5f + 6.0f;
        const RealPoint site = {10 + 100 * c.state.position, 20};
        EXPECT_EQ(m->site.x, site.x);
        EXPECT_EQ(m->along.x, c.length * s);
        const double h = static_cast<float>(c.k + 1.2);
        const double a0 = c.o - h, b0 = c.o + h, along = c.length * s, across = 1.4 * c.length * s;
        const INT_Point expected[4] = {{INT_RoundToCoord(20 + across), INT_RoundToCoord(site.x + a0 * along)},
                                       {INT_RoundToCoord(20 + across), INT_RoundToCoord(site.x + b0 * along)},
                                       {INT_RoundToCoord(20 - across), INT_RoundToCoord(site.x + b0 * along)},
                                       {INT_RoundToCoord(20 - across), INT_RoundToCoord(site.x + a0 * along)}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(m->hitQuad[i].x, expected[i].x) << i;
            EXPECT_EQ(m->hitQuad[i].y, expected[i].y) << i;
        }
        EXPECT_TRUE(GObj_KindRow(kKindPathMarker).hitTest(m->sitePoint, t, 0, 0));
    }
    // A point of the path that does not exist: no mark.
    MarkTickState beyond = {1.5, 1, 0, 1};
    GObjRef off = Tick(path, beyond);
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->geomExists);
}

TEST_F(MarkTest, ToolClicksCreateAndCycleTickMarksAsUndoSteps) {
    GObjRef path = Segment(FreePoint(0, 50), FreePoint(200, 50));
    GObjRef other = FreePoint(5, 5);
    Sel_SelectObject(other);
    const testing_support::SketchSnapshot before = testing_support::TakeSnapshot(sketch);
    GObjRef t = Mark_CreateTickMark(path, INT_Point{60, 50}, 0);
    ASSERT_TRUE(t && t->geomExists);
    EXPECT_DOUBLE_EQ(PathMarker_Data(t)->position, 0.25);
    EXPECT_TRUE(Sel_IsSelected(t));
    EXPECT_FALSE(Sel_IsSelected(other));
    UniChar title[256] = u"Undo ^A^B ^C";
    Undo_GetMenuTitle(title, 256, 69);
    EXPECT_EQ(testing_support::Utf8(title), "Undo Create Marker ");
    // Three clicks: 2, 3, 4 marks; each one step.
    for (uint32_t expected : {2u, 3u, 4u}) {
        Mark_CycleTickCount(t, INT_Point{}, 0);
        EXPECT_EQ(PathMarker_Data(t)->markCount, expected);
    }
    Mark_CycleTickCount(t, INT_Point{}, 0);
    EXPECT_EQ(PathMarker_Data(t)->markCount, 1u);
    for (uint32_t expected : {4u, 3u, 2u, 1u}) {
        ASSERT_EQ(Undo_Step(1), 0u);
        EXPECT_EQ(PathMarker_Data(t)->markCount, expected);
    }
    ASSERT_EQ(Undo_Step(1), 0u);  // the creation
    EXPECT_FALSE(GObj_IsLinked(t));
    EXPECT_TRUE(testing_support::SameSketch(before, testing_support::TakeSnapshot(sketch)));
    ASSERT_EQ(Undo_Step(0), 0u);
    EXPECT_TRUE(GObj_IsLinked(t) && t->geomExists);
    // A new mark takes the count last clicked to (1).
    GObjRef second = Mark_CreateTickMark(path, INT_Point{150, 50}, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(PathMarker_Data(second)->markCount, 1u);
    EXPECT_TRUE(Sel_IsSelected(t));  // the redo selected it, and modifier 2 kept the selection
    EXPECT_TRUE(Sel_IsSelected(second));
}

TEST_F(MarkTest, DraggingATickMarkIsOneStep) {
    GObjRef path = Segment(FreePoint(0, 50), FreePoint(200, 50));
    GObjRef t = Tick(path, {0.5, 1, 0, 1});
    Mark_TrackDrag(t, INT_Point{100, 50}, 1);
    Mark_TrackDrag(t, INT_Point{150, 150}, 2);  // INT_Point is y first
    Mark_TrackDrag(t, INT_Point{160, 150}, 2);  // the same parameter: nothing
    const UndoRecord* step = sketch->currentUndo;
    EXPECT_DOUBLE_EQ(PathMarker_Data(t)->position, 0.75);
    EXPECT_EQ(PathMarker_Data(t)->site.x, 150);
    EXPECT_EQ(sketch->currentUndo, step);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_DOUBLE_EQ(PathMarker_Data(t)->position, 0.5);
    EXPECT_EQ(PathMarker_Data(t)->site.x, 100);
}

// Backward Arrow on a crossbar changes nothing; on an arrow it flips the
// direction once; a style is set where it differs, each change one step.
TEST_F(MarkTest, TheArrowStyleCommandChangesSelectedTickMarks) {
    GObjRef path = Segment(FreePoint(0, 50), FreePoint(200, 50));
    GObjRef bar = Tick(path, {0.2, 1, 0, 1});
    GObjRef arrow = Tick(path, {0.6, 1, 1, 1});
    Sel_DeselectAll();
    Sel_SelectObject(bar);
    Sel_SelectObject(arrow);
    UndoRecord* const start = sketch->currentUndo;
    ASSERT_TRUE(UIC_RunAction(76, 5 | 0x100));  // Backward Arrow, defaults kept
    EXPECT_EQ(PathMarker_Data(bar)->pointsForward, 1);
    EXPECT_EQ(PathMarker_Data(arrow)->pointsForward, 0);
    EXPECT_LT(PathMarker_Data(arrow)->along.x, 0);  // arrows now point back
    ASSERT_NE(sketch->currentUndo, start);
    EXPECT_EQ(sketch->currentUndo->older, start);  // one step: the crossbar had nothing to change
    UIC_ArrowStyle_actionProc(3);  // Solid Arrow, and the default for new marks
    EXPECT_EQ(PathMarker_Data(bar)->markStyle, 3u);
    EXPECT_EQ(PathMarker_Data(arrow)->markStyle, 3u);
    GObjRef made = Mark_CreateTickMark(path, INT_Point{20, 50}, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(PathMarker_Data(made)->markStyle, 3u);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(PathMarker_Data(bar)->markStyle, 0u);
    EXPECT_EQ(PathMarker_Data(arrow)->markStyle, 1u);
    uint32_t style = 9;
    Bool reversed = 0;
    ASSERT_TRUE(Mark_GetPathMarkerStyle(arrow, &style, &reversed));
    EXPECT_EQ(style, 1u);
    EXPECT_TRUE(reversed);
}

TEST_F(MarkTest, ReversedPathsAndEqualTickMarks) {
    MarkTickState s = {0.25, 2, 1, 1};
    Mark_ReverseTickState(&s);
    EXPECT_DOUBLE_EQ(s.position, 0.75);
    EXPECT_EQ(s.pointsForward, 0u);
    MarkTickState bar = {0.25, 2, 0, 1};
    Mark_ReverseTickState(&bar);
    EXPECT_EQ(bar.pointsForward, 1u);  // crossbars have no direction
    GObjRef path = Segment(FreePoint(0, 50), FreePoint(200, 50));
    GObjRef t = Tick(path, {0.5, 2, 0, 1});
    const MarkTickState backward = {0.5, 2, 0, 0}, more = {0.5, 3, 0, 1};
    EXPECT_TRUE(Mark_SameTickMark(t, &backward));  // a crossbar's direction does not count
    EXPECT_FALSE(Mark_SameTickMark(t, &more));
    // The same mark built again is the first one.
    EXPECT_EQ(Tick(path, {0.5, 2, 0, 1}), t);
    EXPECT_NE(Tick(path, {0.5, 2, 1, 1}), t);
}

}  // namespace

namespace {

// A tick mark made without enough memory: none at all, or (when only its
// undo step could not be made) the mark without one.
TEST_F(MarkTest, TickMarksMadeWithoutMemory) {
    GObjRef path = Segment(FreePoint(0, 50), FreePoint(200, 50));
    for (long allowed = 0; allowed < 50; ++allowed) {
        const testing_support::SketchSnapshot before = testing_support::TakeSnapshot(sketch);
        UndoRecord* const history = sketch->currentUndo;
        GObjRef made = nullptr;
        {
            testing_support::FailAllocations fail(allowed);
            made = Mark_CreateTickMark(path, INT_Point{50, static_cast<INT_Coord>(10 + allowed)}, 0);
        }
        if (!made) {
            EXPECT_TRUE(testing_support::SameSketch(before, testing_support::TakeSnapshot(sketch))) << allowed;
            EXPECT_EQ(sketch->currentUndo, history);
            continue;
        }
        EXPECT_TRUE(GObj_IsLinked(made) && made->geomExists);
        if (sketch->currentUndo != history) return;  // the whole step
    }
    FAIL() << "no tick mark was ever made with its undo step";
}

}  // namespace
