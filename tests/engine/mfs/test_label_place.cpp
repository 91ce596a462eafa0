// Where labels sit and how they are drawn: the first placement in the
// widest free direction, the clamp window, the label rectangle, picking,
// dragging, and drawing through the renderer in the sketch's drawing pass.
#include <cmath>

#include "engine/base/constants.h"
#include "engine/base/intgeom.h"
#include "engine/core/pick.h"
#include "engine/core/sketch.h"
#include "engine/objects/classdata.h"
#include "engine/objects/path.h"
#include "platform/gctx.h"
#include "platform/print.h"
#include "platform/renderer.h"
#include "tests/engine/mfs/label_fixture.h"

using label_test::LabelTest;
using label_test::TextOf;
using label_test::Units;
using testing_support::At;

namespace {

// Checks label geometry against numbers worked out separately, and label drawing by looking for
// inked pixels in image contexts. A test builds objects, shows their labels, which triggers the
// first placement, and compares the stored offset with the rectangle the engine reports. The
// offset runs from the object's anchor to the label's top-left corner, with y growing downwards.
// INT_Point and INT_Rect values are written y first and top first, while FreePoint takes x first.
// Tests that change global print or text settings put them back before they end.
class LabelPlace : public LabelTest {
protected:
    void SetUp() override {
        LabelTest::SetUp();
        GObj_RendererDrawProcs();
    }

    static GObjRef Shown(GObjRef obj) {
        Label_SetShowing(obj, 1, nullptr, 1);
        return obj;
    }

    // The offset the placement gives a label of the object's size whose
    // centre lies in direction theta.
    static INT_Point OffsetAt(GObjRef obj, double theta) {
        // The label's centre lies on an ellipse around the anchor that leaves 8 units at the sides
        // and 5 above and below. Taking off half the size turns the centre into the corner, and
        // floor with 0.5 rounds to the nearest unit. A label 20 wide and 16 high gets x = 18 - 10
        // = 8 and y = -8 at angle 0, and y = 13 - 8 = 5 at a right angle.
        const double h = obj->r.size.y, w = obj->r.size.x;
        return {static_cast<INT_Coord>(std::floor((h / 2 + 5) * std::sin(theta) - h / 2 + 0.5)),
                static_cast<INT_Coord>(std::floor((w / 2 + 8) * std::cos(theta) - w / 2 + 0.5))};
    }

    static void ExpectOffset(GObjRef obj, INT_Point offset) {
        EXPECT_EQ(obj->l.offset.y, offset.y);
        EXPECT_EQ(obj->l.offset.x, offset.x);
    }

    // The label's rectangle, which must exist.
    static INT_Rect Rect(GObjRef obj) {
        INT_Rect r{};
        // ASSERT cannot be used in a function that returns a value, so a missing rectangle is
        // reported here and the test goes on with zeros.
        EXPECT_TRUE(Label_GetRect(obj, &r));
        return r;
    }
};

// ---- First placement ---------------------------------------------------------------------

TEST_F(LabelPlace, ALonePointPutsItsLabelToTheLowerRight) {
    GObjRef a = Shown(FreePoint(100, 100));
    // With an empty size the width and height comparisons below would prove nothing.
    ASSERT_GT(a->r.size.x, 0);
    ASSERT_GT(a->r.size.y, 0);
    ExpectOffset(a, INT_Point{5, 8});
    const INT_Rect r = Rect(a);
    EXPECT_EQ(r.top, 105);
    EXPECT_EQ(r.left, 108);
    EXPECT_EQ(r.bottom - r.top, a->r.size.y);
    EXPECT_EQ(r.right - r.left, a->r.size.x);
    EXPECT_EQ(a->l.pathParam, 0.0);
}

TEST_F(LabelPlace, APointOnAHorizontalLineCentresItsLabelBelowTheLine) {
    GObjRef line = Straight(kConstraintLine, {0, 200}, {400, 200});
    GObjRef on = Shown(PointOnPath(line, 0.5));
    ASSERT_EQ(on->geomExists, 1);
    // The middle of the gap between the crossings at 0 and pi.
    ExpectOffset(on, OffsetAt(on, std::atan2(0.0, -1.0) / 2));
    const INT_Rect r = Rect(on);
    const RealPoint p = At(on);
    // The middle of the gap is a right angle, where the sine is 1 and the height cancels out,
    // leaving 5 below the point. The cosine is 0, so the box is centred sideways. An odd width
    // cannot be halved evenly, hence the tolerance of one unit.
    EXPECT_EQ(r.top, INT_RoundToCoord(p.y) + 5);
    EXPECT_LE(std::abs((r.left + r.right) / 2.0 - INT_RoundToCoord(p.x)), 1.0);
}

TEST_F(LabelPlace, ACrossingOfAHorizontalAndAVerticalLineLeansToTheLowerRight) {
    GObjRef h = Straight(kConstraintLine, {0, 150}, {400, 150});
    GObjRef v = Straight(kConstraintLine, {120, 0}, {120, 300});
    GObjRef x = Shown(Construct(kConstraintIntersection, {h, v}));
    ASSERT_EQ(x->geomExists, 1);
    // The two lines leave four equal gaps of a right angle each, so this also fixes which one wins
    // the tie: the one between 0 and pi / 2.
    ExpectOffset(x, OffsetAt(x, tnq::kPi / 4));
    const INT_Rect r = Rect(x);
    EXPECT_GT((r.left + r.right) / 2, 120);
    EXPECT_GT((r.top + r.bottom) / 2, 150);
}

// A circle's label is anchored at 0.875 of its parameter range, a
// segment's at 0.25; each follows its object when the object moves.
TEST_F(LabelPlace, PathLabelsAreAnchoredAlongThePathAndFollowIt) {
    GObjRef a = FreePoint(100, 100), b = FreePoint(300, 100);
    GObjRef ab = Shown(Segment(a, b));
    EXPECT_DOUBLE_EQ(ab->l.pathParam, 0.25);
    const INT_Rect before = Rect(ab);
    // Moving one end tilts the segment until the other follows. Afterwards it is horizontal again,
    // 100 lower, so the label must have kept both its parameter and its offset.
    testing_support::Drag(a, 100, 200);
    testing_support::Drag(b, 300, 200);
    const INT_Rect after = Rect(ab);
    EXPECT_EQ(after.top - before.top, 100);
    EXPECT_EQ(after.left, before.left);
    GObjRef circle = Shown(Construct(kConstraintCircleFromTwoPoints, {FreePoint(200, 200), FreePoint(250, 200)}));
    double range[2] = {0, 0};
    // The expected parameter is worked out from the circle's own range. The check that the range
    // is not empty matters, because in an empty range every fraction gives the same value.
    Path_ClassRow(circle)->range(circle, &sketch->d.sketchRect, range);
    EXPECT_DOUBLE_EQ(circle->l.pathParam, range[0] + 0.875 * (range[1] - range[0]));
    EXPECT_GT(range[1], range[0]);
}

// ---- The clamp window and moving -----------------------------------------------------------

TEST_F(LabelPlace, ADraggedLabelStaysWithinTheClampWindow) {
    GObjRef a = Shown(FreePoint(200, 200));
    const int16_t w = a->r.size.x, h = a->r.size.y;
    struct Case {
        INT_Point to;  // where the label's corner is asked to go
        INT_Point offset;
    } const cases[] = {
        {{2000, 2000}, {5, 8}},
        {{-900, -900}, {static_cast<INT_Coord>(-h - 5), static_cast<INT_Coord>(-w - 8)}},
        {{201, 199}, {1, -1}},
        {{200, 1000}, {0, 8}},
    };
    // Each axis is limited separately, to -h - 5 up to 5 for y and -w - 8 up to 8 for x. Asking
    // for y = 200 and x = 1000 from a point at 200, 200 means an offset of 0 and 800, which
    // becomes 0 and 8.
    for (const Case& c : cases) {
        const INT_Rect r = Rect(a);
        // The pointer takes hold 2 below and 3 right of the corner, and the same amounts are added
        // to the later positions, so they cancel out and the corner is asked to go exactly to
        // c.to. The rectangle is read anew because the previous case moved the label.
        const INT_Point grab{static_cast<INT_Coord>(r.top + 2), static_cast<INT_Coord>(r.left + 3)};
        Label_BeginDrag(a, grab);
        EXPECT_EQ(Label_DraggedObject(), a);
        EXPECT_EQ(a->renderState & 1, 1);
        // An intermediate stop at half the target coordinates, which must leave no trace in the
        // final offset.
        Label_TrackDrag(INT_Point{static_cast<INT_Coord>(c.to.y / 2 + 2), static_cast<INT_Coord>(c.to.x / 2 + 3)});
        Label_EndDrag(INT_Point{static_cast<INT_Coord>(c.to.y + 2), static_cast<INT_Coord>(c.to.x + 3)});
        EXPECT_EQ(Label_DraggedObject(), nullptr);
        EXPECT_EQ(a->renderState & 1, 0);
        ExpectOffset(a, c.offset);
        const INT_Rect moved = Rect(a);
        EXPECT_EQ(moved.top, 200 + c.offset.y);
        EXPECT_EQ(moved.left, 200 + c.offset.x);
    }
}

TEST_F(LabelPlace, AHintPutsTheLabelsLowerRightCornerNextToIt) {
    GObjRef a = FreePoint(300, 300), b = FreePoint(380, 300);
    GObjRef ab = Segment(a, b);
    const INT_Point hint{310, 350};
    Label_SetShowing(ab, 1, &hint, 1);
    const INT_Rect r = Rect(ab);
    // The clamp keeps the box next to its anchor on the segment.
    EXPECT_LE(r.bottom, hint.y);
    EXPECT_LE(r.right, hint.x);
    EXPECT_GE(ab->l.offset.y, -ab->r.size.y - 5);

    // A point takes a hint once its label shows; the first placement does
    // not move it again.
    GObjRef p = FreePoint(200, 100);
    const INT_Point near{static_cast<INT_Coord>(100 + 3), static_cast<INT_Coord>(200 + 4)};
    Label_SetShowing(p, 1, &near, 1);
    ExpectOffset(p, INT_Point{5, 8});  // a point shown for the first time ignores the hint
    Label_SetShowing(p, 1, &near, 1);
    // Equality can be expected here because the clamp does not interfere. The bottom edge belongs
    // at 102 and the point is at y = 100, so the offset is 2 - h, well inside the window from -h -
    // 5 to 5.
    const INT_Rect placed = Rect(p);
    EXPECT_EQ(placed.bottom, near.y - 1);
    EXPECT_EQ(placed.right, near.x - 1);
    GObj_Recompute(p, nullptr, 1);
    EXPECT_EQ(Rect(p).bottom, near.y - 1);
}

// ---- Picking ---------------------------------------------------------------------------------

TEST_F(LabelPlace, PickingFindsAShownLabelUnderThePointer) {
    GObjRef a = Shown(FreePoint(100, 100));
    GObjRef hiddenLabel = FreePoint(300, 300);
    const INT_Rect r = Rect(a);
    const INT_Point inside{static_cast<INT_Coord>((r.top + r.bottom) / 2), static_cast<INT_Coord>((r.left + r.right) / 2)};
    EXPECT_TRUE(Label_HitTest(inside, a));
    EXPECT_TRUE(Label_HitTest(INT_Point{r.bottom, r.right}, a)) << "edges count";
    EXPECT_FALSE(Label_HitTest(INT_Point{static_cast<INT_Coord>(r.bottom + 1), r.right}, a));
    EXPECT_EQ(Pick_LabelAtPoint(inside), a);
    uint32_t part = 0;
    EXPECT_EQ(Pick_ObjectAtPoint(inside, nullptr, 0, &part, nullptr), a);
    EXPECT_EQ(part, kPickPartLabel);
    // A label at the default offset from the point at 300, 300 would start at y = 305 and x = 308,
    // so this probe would touch it if it were showing.
    EXPECT_EQ(Pick_LabelAtPoint(INT_Point{308, 308}), nullptr);
    EXPECT_FALSE(Label_HitTest(INT_Point{308, 308}, hiddenLabel));
    Label_SetShowing(a, 0, nullptr, 1);
    EXPECT_EQ(Pick_LabelAtPoint(inside), nullptr);
    // The odd starting values reveal whether a failed call writes to the rectangle.
    INT_Rect none{1, 2, 3, 4};
    EXPECT_FALSE(Label_GetRect(a, &none));
    EXPECT_EQ(none.top, 1);
}

// ---- Drawing ------------------------------------------------------------------------------------

// The drawing pass draws a shown label through the renderer's label
// procedure; a hidden label leaves its area empty.
TEST_F(LabelPlace, TheDrawingPassDrawsShownLabels) {
    GObjRef a = Shown(FreePoint(40, 40));
    Label_SetText(a, Units(u"WWW"), 1);
    GObjRef b = FreePoint(120, 40);
    Label_SetText(b, Units(u"WWW"), 1);
    // Read after the text is set, since the new text changes the label's size.
    const INT_Rect r = Rect(a);
    GCtx* context = GCtx_NewImageContext(200, 100);
    ASSERT_NE(context, nullptr);
    const INT_Rect all{0, 0, 100, 200};
    Sketch_DrawUpdate(context, &all);
    const auto inked = [&](const INT_Rect& box) {
        int n = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                uint8_t rgba[4];
                if (GCtx_ReadPixel(context, x, y, rgba) && rgba[3] > 64) ++n;
            }
        return n;
    };
    EXPECT_GT(inked(r), 10);
    // The second point lies 80 to the right of the first, so this is the first label's box moved
    // to where the second label would appear.
    const INT_Rect beside{r.top, static_cast<INT_Coord>(r.left + 80), r.bottom, static_cast<INT_Coord>(r.right + 80)};
    EXPECT_EQ(inked(beside), 0) << "b's label is not shown";
    GCtx_Dispose(context);
}

TEST_F(LabelPlace, AFadingObjectsLabelIsDrawnAtTheObjectsAlpha) {
    GObjRef a = Shown(FreePoint(40, 40));
    Label_SetText(a, Units(u"M"), 1);
    const INT_Rect r = Rect(a);
    const auto darkest = [&](GObjRef obj) {
        // A new context for each call keeps the ink of one drawing from adding to the next.
        GCtx* context = GCtx_NewImageContext(100, 100);
        OS_DrawObjectLabel(context, obj, r.left, r.top);
        int alpha = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                uint8_t rgba[4];
                if (GCtx_ReadPixel(context, x, y, rgba) && rgba[3] > alpha) alpha = rgba[3];
            }
        GCtx_Dispose(context);
        return alpha;
    };
    const int opaque = darkest(a);
    a->renderState = 4;  // half dimmed
    const int dimmed = darkest(a);
    EXPECT_GT(opaque, 200);
    // If the opaque label reaches 255, the dimmed one must stay below 191, yet above 0 so that it
    // is still drawn.
    EXPECT_LT(dimmed, opaque * 3 / 4);
    EXPECT_GT(dimmed, 0);
}

// While a page is printed at a scale, the label is drawn at its scaled
// place (and size).
TEST_F(LabelPlace, PrintedLabelsAreDrawnAtTheScaledPlace) {
    GObjRef a = Shown(FreePoint(30, 20));
    Label_SetText(a, Units(u"MM"), 1);
    const INT_Rect r = Rect(a);
    GCtx* context = GCtx_NewImageContext(240, 160);
    ASSERT_TRUE(OS_Print_SetDrawing(2.0, 0, 0));
    Label_DrawAt(context, a);
    // The print scale outlives the drawing call, so it is set back before anything else is drawn
    // or measured.
    ASSERT_TRUE(OS_Print_SetDrawing(1.0, 0, 0));
    const auto inkIn = [&](int top, int left, int bottom, int right) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                uint8_t rgba[4];
                if (GCtx_ReadPixel(context, x, y, rgba) && rgba[3] > 64) ++n;
            }
        return n;
    };
    EXPECT_GT(inkIn(2 * r.top, 2 * r.left, 2 * r.bottom, 2 * r.right), 10);
    // A label drawn at its unscaled place would leave ink here: a box whose top is 25 belongs at
    // row 50 and below.
    EXPECT_EQ(inkIn(0, 0, 2 * r.top, 240), 0) << "nothing above the scaled label";
    GCtx_Dispose(context);
    EXPECT_NE(a->l.mfsLabel, nullptr);
    EXPECT_NE(a->l.mfsLabel->s.metricsStatus, kMFSMetricsClean) << "measured again at the screen scale";
}

// The body of a text-bearing object is drawn in its body style at its box's
// top-left plus the text inset.
MFS_NodeStruct* gBody = nullptr;
MFS_Style gBodyStyle{};
// Gives out the addresses of globals, because the caller keeps using the tree and style after this
// returns. The object is ignored, so every caption shares one body.
Bool BodyOf(GObjRef, MFS_NodeStruct*** tree, MFS_Style** style) {
    *tree = &gBody;
    *style = &gBodyStyle;
    return 1;
}

TEST_F(LabelPlace, TextBodiesAreDrawnInsideTheirBox) {
    GObjTextTypeProcs procs{};
    procs.textBody = BodyOf;
    GObj_RegisterTextTypeProcs(kTextTypeCaptions, &procs);
    ASSERT_EQ(MFSTemplate_Parse(&gBody, "<T'Body'>", kMFSParseMacRoman), kMFSParseOK);
    MFS_Style_GetDefaultForTextType(&gBodyStyle, kTextTypeCaptions, sketch);
    // Set after the defaults are filled in, which would otherwise overwrite it.
    gBodyStyle.attr[kMFSStyleSize] = 18;
    GObjRef caption = testing_support::Bare(kKindText, kConstraintFree, kGenusCaption);
    caption->geomBounds = INT_Rect{50, 60, 90, 160};
    GCtx* context = GCtx_NewImageContext(200, 120);
    TextObj_DrawBody(context, caption, nullptr, 1.0f);
    // Ink above, below or left of the box counts as outside. The right edge is not tested.
    int inside = 0, outside = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            uint8_t rgba[4];
            if (!GCtx_ReadPixel(context, x, y, rgba) || rgba[3] < 64) continue;
            (x >= 60 && y >= 50 && y < 90 ? inside : outside)++;
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    GCtx_Dispose(context);
    MFS_DisposeNode(gBody);
    gBody = nullptr;
    // Drops BodyOf, whose tree has just been disposed. Label_Register comes afterwards so that the
    // reset cannot undo what it registers.
    GObj_ResetTextTypeProcs();
    Label_Register();
}

TEST_F(LabelPlace, TextInsetsDifferForCaptionsAndOtherKinds) {
    GObjRef a = FreePoint(0, 0);
    INT_Point inset{};
    Label_GetDefaultOffset(a, &inset);
    INT_Point caption{};
    GObjRef text = testing_support::Bare(kKindText, kConstraintFree, kGenusCaption);
    Label_GetDefaultOffset(text, &caption);
    // A difference on either axis is enough, and no exact inset is fixed here.
    EXPECT_TRUE(inset.x != caption.x || inset.y != caption.y);
    EXPECT_GE(inset.x, 0);
    EXPECT_GE(caption.y, 0);
}

}  // namespace
