// The Transform commands: the relation the dialog asks for, requests with
// their alerts and questions, the live preview removed exactly, the final
// images as their own undo step, units around the dialog, back-clicks and
// the dialog's following of the marks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/constants.h"
#include "engine/commands/dialogdata.h"
#include "engine/commands/prefs.h"
#include "engine/commands/uic.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/undo.h"
#include "engine/objects/xform.h"
#include "platform/responder.h"
#include "tests/engine/objects/xform_fixture.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::At;
using testing_support::ExpectPoint;
using testing_support::SameSketch;
using testing_support::TakeSnapshot;
using testing_support::Utf8;
using xform_test::XformFixture;

// Serves as the value of measurements that exist as objects but have no usable number. NaN
// compares unequal even to itself, so an undefined mark has to be found by an explicit NaN test,
// not by comparing values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Tests drive the Transform commands through the sketch's own dialog records, with a
// ScriptedResponder playing the user. Answers are queued before the command runs. A queued dialog
// answer is a function that runs while the dialog is open: it can read the converted values, edit
// them, call the change procedure to rebuild the preview, and return true to confirm or false to
// cancel. Results are then judged by the images of a relation, by snapshots of the sketch and by
// the undo history.
class XformCommand : public XformFixture {
protected:
    // Returns the live records, not a copy. What a test writes here is what the next command
    // starts from, and what it reads after a command is what that command left behind.
    DialogDataRecord* Controls() { return sketch->transformControls; }

    // Clears the selection first, so the commands work on exactly the objects listed, whatever was
    // selected before.
    void SelectOnly(std::initializer_list<GObjRef> objects) {
        Sel_DeselectAll();
        for (GObjRef obj : objects) Sel_SelectObject(obj);
    }

    // Counts every object in the sketch's list, parents and previews included. It therefore
    // notices an unwanted object of any kind, where Images would see only those of one relation.
    static uint32_t CountObjects(Sketch* s) {
        uint32_t n = 0;
        for (GObjRef obj = s->firstGObj; obj; obj = obj->nextGObj) ++n;
        return n;
    }

    // The images of the relation in the sketch, newest last.
    std::vector<GObjRef> Images(uint32_t relation) {
        std::vector<GObjRef> out;
        // Preview images carry the same relation as final ones, so they are found here too. Tests
        // tell them apart by bit 4 of renderState.
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj)
            if (obj->d.relation == relation) out.push_back(obj);
        return out;
    }
};

// ---- The relation -----------------------------------------------------------------------------------

TEST_F(XformCommand, TheDialogChoosesItsRelation) {
    GObjRef a = FreePoint(10, 10), b = FreePoint(40, 10), c = FreePoint(10, 60);
    GObjRef angle = Value(kGenusAngleMeasurement, 20);
    GObjRef marker = Construct(kConstraintAngleMarker_Simple, {b, a, c});
    GObjRef ratio = Value(kGenusPlainMeasurement, 2);
    GObjRef s1 = Segment(a, b), s2 = Segment(a, c);
    ASSERT_TRUE(marker && s1 && s2);
    struct Marks {
        // The table below fills these by position and leaves the rest false: {true} marks an angle
        // measurement, {false, true} an angle marker, {false, false, true} three angle points, and
        // the fourth and fifth places a ratio measurement and a pair of segments.
        bool angleMeasure = false, angleMarker = false, anglePoints = false, ratioMeasure = false,
             segments = false;
    };
    struct Case {
        // Transformation 0 is translate, 1 rotate, 2 dilate and 3 reflect. The mode matters to
        // translations: 0 is polar, 1 horizontal and vertical distances, 2 the marked vector.
        int64_t transformation, mode;
        bool polarMarked, first, second, rotationMarked, ratioMarked;
        Marks marks;
        uint32_t expected;
    };
    // The record flags say whether a marked value is used at all, and the filled slots say which
    // kind. With an angle measurement marked but the rotation flag off, a rotation stays
    // kConstraintRotate; with the flag on it becomes kConstraintRotateMeasureAngle. A dilation
    // whose ratio flag is on, with neither a measurement nor segments marked, falls through to the
    // three-point ratio.
    const Case cases[] = {
        {0, 2, false, false, false, false, false, {}, kConstraintTranslateVector},
        {0, 1, false, false, false, false, false, {}, kConstraintTranslateFixXFixY},
        {0, 1, false, false, true, false, false, {}, kConstraintTranslateFixXMeasureY},
        {0, 1, false, true, false, false, false, {}, kConstraintTranslateMeasureXFixY},
        {0, 1, false, true, true, false, false, {}, kConstraintTranslateMeasureXMeasureY},
        {0, 0, true, false, false, false, false, {true}, kConstraintTranslateFixDistMeasureAngle},
        {0, 0, true, true, false, false, false, {true}, kConstraintTranslateMeasureDistMeasureAngle},
        {0, 0, true, false, false, false, false, {false, true}, kConstraintTranslateFixDistAngleMarker},
        {0, 0, true, true, false, false, false, {false, true}, kConstraintTranslateMeasureDistAngleMarker},
        {0, 0, true, false, false, false, false, {false, false, true}, kConstraintTranslateFixDist3PtAngle},
        {0, 0, true, true, false, false, false, {false, false, true}, kConstraintTranslateMeasureDist3PtAngle},
        {0, 0, false, false, false, false, false, {}, kConstraintTranslateFixDistFixAngle},
        {0, 0, false, true, false, false, false, {}, kConstraintTranslateMeasureDistFixAngle},
        {1, 0, false, false, false, false, false, {true}, kConstraintRotate},
        {1, 0, false, false, false, true, false, {true}, kConstraintRotateMeasureAngle},
        {1, 0, false, false, false, true, false, {false, false, true}, kConstraintRotate3},
        {1, 0, false, false, false, true, false, {false, true}, kConstraintRotateAngleMarker},
        {2, 0, false, false, false, false, false, {false, false, false, true}, kConstraintDilateFixFactor},
        {2, 0, false, false, false, false, true, {false, false, false, true}, kConstraintDilateMeasureFactor},
        {2, 0, false, false, false, false, true, {false, false, false, false, true}, kConstraintDilate2SegRatio},
        {2, 0, false, false, false, false, true, {}, kConstraintDilate3PtRatio},
        {3, 0, false, false, false, false, false, {}, kConstraintReflect},
    };
    for (const Case& k : cases) {
        // Marks outlive a case, so all slots are emptied first. Otherwise an angle measurement
        // from an earlier row could still be found when a later row means to test the marker or
        // the three points.
        for (uint32_t slot = 0; slot < kRoleMarkedSlots; ++slot) Role_ClearSlot(slot);
        if (k.marks.angleMeasure) Role_SetMarkedObject(kRoleSlotAngleMeasurement, angle, nullptr, 0);
        if (k.marks.angleMarker) Role_SetMarkedObject(kRoleSlotAngleMarker, marker, nullptr, 0);
        // A group's completing slot is marked last.
        if (k.marks.anglePoints) {
            Role_SetMarkedObject(kRoleSlotAngleLast, c, nullptr, 0);
            Role_SetMarkedObject(kRoleSlotAngleVertex, a, nullptr, 0);
            Role_SetMarkedObject(kRoleSlotAngleFirst, b, nullptr, 0);
        }
        if (k.marks.ratioMeasure) Role_SetMarkedObject(kRoleSlotRatioMeasurement, ratio, nullptr, 0);
        if (k.marks.segments) {
            Role_SetMarkedObject(kRoleSlotRatioDenominator, s2, nullptr, 0);
            Role_SetMarkedObject(kRoleSlotRatioNumerator, s1, nullptr, 0);
        }
        // Written after the marking, because marking an object can itself switch these records to
        // their marked choice. All seven are set in every case, so neither that side effect nor an
        // earlier row decides the result.
        DialogDataRecord* r = Controls();
        r[kXformRecTransformation].d.i = k.transformation;
        r[kXformRecTranslateMode].d.i = k.mode;
        r[kXformRecPolarAngleMarked].d.i = k.polarMarked;
        r[kXformRecFirstDistanceMarked].d.i = k.first;
        r[kXformRecSecondDistanceMarked].d.i = k.second;
        r[kXformRecRotationMarked].d.i = k.rotationMarked;
        r[kXformRecRatioMarked].d.i = k.ratioMarked;
        EXPECT_EQ(Xform_RelationFromDialog(r), k.expected) << "case of relation " << k.expected;
    }
}

// Calls the notification directly with a slot and a state, so the dialog's reaction is tested
// without any marked object. State 3 turns the marked choice on and state 0 takes it back.
TEST_F(XformCommand, MarksSwitchTheDialogBetweenFixedAndMarked) {
    struct Case {
        uint32_t slot, state, record;
        int64_t expected;
    };
    // The order of the rows matters. A row with state 0 proves something only because an earlier
    // row switched the same record on: the angle head sets the rotation flag that the angle
    // measurement row clears, and the segment ratio sets the flag that the point ratio row clears.
    const Case cases[] = {
        {kRoleSlotVectorHead, 3, kXformRecTranslateMode, 2}, {kRoleSlotVectorHead, 0, kXformRecTranslateMode, 0},
        {kRoleSlotAngleHead, 3, kXformRecRotationMarked, 1}, {kRoleSlotAngleMarker, 3, kXformRecPolarAngleMarked, 1},
        {kRoleSlotAngleMeasurement, 0, kXformRecRotationMarked, 0},
        {kRoleSlotSegmentRatioHead, 3, kXformRecRatioMarked, 1}, {kRoleSlotPointRatioHead, 0, kXformRecRatioMarked, 0},
        {kRoleSlotDistance, 3, kXformRecFirstDistanceMarked, 1},
        {kRoleSlotSecondDistance, 3, kXformRecSecondDistanceMarked, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Xform_NoteMarkChange(c.slot, c.state), c.slot);
        EXPECT_EQ(Controls()[c.record].d.i, c.expected) << c.slot;
    }
    // The vector mode is the highest one, 2, so the record's upper limit follows the mark. With a
    // complete vector the limit is 2; without one it drops to 1 and the vector mode is out of
    // range.
    Xform_NoteMarkChange(kRoleSlotVectorHead, 3);
    EXPECT_EQ(Controls()[kXformRecTranslateMode].maxVal, 2);
    Xform_NoteMarkChange(kRoleSlotVectorHead, 0);
    EXPECT_EQ(Controls()[kXformRecTranslateMode].maxVal, 1);
    Xform_SetTranslateMode(1);
    EXPECT_EQ(Xform_GetTranslateMode(), 1u);
}

// ---- Requests: alerts and questions ----------------------------------------------------------------

// Each mark problem asks its question once; yes keeps the request, no
// fails it; a preview asks nothing.
TEST_F(XformCommand, MarkProblemsAskTheirQuestions) {
    GObjRef p = FreePoint(10, 10), centre = FreePoint(50, 50), q = FreePoint(90, 20);
    GObjRef nan = Value(kGenusAngleMeasurement, kNaN);
    GObjRef nanRatio = Value(kGenusPlainMeasurement, kNaN);
    GObjRef nanDistance = Value(kGenusDistanceMeasurement, kNaN);
    GObjRef line = Straight(kConstraintLine, {0, 0}, {10, 30});
    struct Case {
        uint32_t relation;
        uint32_t slot;
        GObjRef object;
        // Set for the rows whose problem is a missing object. The NaN rows leave it 0, so there
        // the object exists and its value alone is at fault.
        Bool hide;  // the marked object does not exist
        const char* title;
    };
    const Case cases[] = {
        {kConstraintRotateMeasureAngle, kRoleSlotAngleMeasurement, nan, 0, "Undefined Angle"},
        {kConstraintDilateMeasureFactor, kRoleSlotRatioMeasurement, nanRatio, 0, "Undefined Scale Factor"},
        {kConstraintRotate, kRoleSlotCenter, centre, 1, "Center Doesn\u2019t Exist"},
        {kConstraintTranslateMeasureXFixY, kRoleSlotDistance, nanDistance, 0, "Undefined Distance"},
        {kConstraintTranslateVector, kRoleSlotVectorEnd, q, 1, "Undefined Vector"},
        {kConstraintReflect, kRoleSlotMirror, line, 1, "Mirror Doesn\u2019t Exist"},
    };
    // The centre and the vector are marked once for the whole table, since several relations need
    // them. Each row then marks its own object again in its slot, which leaves these as they are.
    Role_SetMarkedObject(kRoleSlotCenter, centre, nullptr, 0);
    Role_SetMarkedObject(kRoleSlotVectorEnd, q, nullptr, 0);
    Role_SetMarkedObject(kRoleSlotVectorStart, p, nullptr, 0);  // completes the vector
    SelectOnly({p});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Role_SetMarkedObject(c.slot, c.object, nullptr, 0);
        c.object->geomExists = c.hide ? 0 : 1;
        // Both answers are tried on the same marks. A fresh responder each time starts with an
        // empty alert list, so a size of 1 means that this one request asked exactly once.
        for (bool yes : {true, false}) {
            ScriptedResponder responder;
            responder.QueueAlertAnswer(yes);
            XformRequest request{};
            request.relation = c.relation;
            EXPECT_EQ(Xform_BuildRequest(Controls(), &request, 0), yes ? 1 : 0);
            ASSERT_EQ(responder.Alerts().size(), 1u);
            EXPECT_EQ(Utf8(responder.Alerts()[0].title), c.title);
            if (yes) {
                EXPECT_GT(GObjList_Count(request.markParents), 0u);
            }
            // The caller releases both lists whatever the answer was, so a refused request goes
            // through the same cleanup as an accepted one.
            GObjList_Dispose(&request.markParents);
            GObjList_Dispose(&request.stored);
        }
        ScriptedResponder silent;
        XformRequest preview{};
        preview.relation = c.relation;
        // The preview meets the same problem as the requests above, yet it succeeds and only
        // records that it is quiet. Asking here would raise the question again at every change in
        // the dialog.
        EXPECT_TRUE(Xform_BuildRequest(Controls(), &preview, 1));
        EXPECT_TRUE(silent.Alerts().empty());
        EXPECT_EQ(preview.quiet, 1u);
        GObjList_Dispose(&preview.markParents);
        GObjList_Dispose(&preview.stored);
        // Later rows still have this object marked, so it must exist again before they run;
        // otherwise its problem could add to theirs.
        c.object->geomExists = 1;
    }
}

// Typed values that cannot be used stop the request with their alerts.
TEST_F(XformCommand, TypedValuesThatCannotBeUsedAlert) {
    GObjRef centre = FreePoint(50, 50);
    GObjRef seg = Segment(FreePoint(0, 0), FreePoint(20, 10));
    Role_SetMarkedObject(kRoleSlotCenter, centre, nullptr, 0);
    SelectOnly({seg});
    struct Case {
        uint32_t relation;
        uint32_t record;
        double value;
        const char* title;
        const char* message;
    };
    // The dilation ratio is numerator over denominator. A zero numerator makes it 0, which would
    // bring every object to the centre, and a zero denominator makes it infinite. Both are caught
    // before any image is built.
    const Case cases[] = {
        {kConstraintRotate, kXformRecRotationAngle, 0, "Cannot Rotate",
         "Rotation by a zero angle has no effect. Please use a different angle."},
        {kConstraintDilateFixFactor, kXformRecNumerator, 0, "Cannot Dilate",
         "Dilation by a zero ratio dilates all objects to a point. Please use a different ratio."},
        {kConstraintDilateFixFactor, kXformRecDenominator, 0, "Cannot Dilate",
         "Dilation by an infinite ratio cannot be done. Please use a different ratio."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Saved because two rows use the same dilation. If the numerator stayed 0, the denominator
        // row would test 0 over 0 instead of an infinite ratio.
        const double saved = Controls()[c.record].d.f;
        Controls()[c.record].d.f = c.value;
        ScriptedResponder responder;
        responder.QueueAlertAnswer(true);
        XformRequest request{};
        request.relation = c.relation;
        // The request fails although the alert was answered with true. Unlike the questions about
        // marks, these alerts offer no way to carry on.
        EXPECT_FALSE(Xform_BuildRequest(Controls(), &request, 0));
        ASSERT_EQ(responder.Alerts().size(), 1u);
        EXPECT_EQ(Utf8(responder.Alerts()[0].title), c.title);
        EXPECT_EQ(Utf8(responder.Alerts()[0].message), c.message);
        EXPECT_EQ(request.markParents, 0u);
        ScriptedResponder silent;
        request = XformRequest{};
        request.relation = c.relation;
        EXPECT_FALSE(Xform_BuildRequest(Controls(), &request, 1));  // a preview of it: none, and quietly
        EXPECT_TRUE(silent.Alerts().empty());
        Controls()[c.record].d.f = saved;
    }
}

// The centre or the mirror alone selected; no mirror at all.
TEST_F(XformCommand, TransformingTheCentreOrMirrorAloneAlerts) {
    ScriptedResponder responder;
    responder.QueueAlertAnswer(true);
    UIC_Transform_actionProc(kXformReflect);  // no straight object in the sketch
    ASSERT_EQ(responder.Alerts().size(), 1u);
    EXPECT_EQ(Utf8(responder.Alerts()[0].title), "Reflect");
    GObjRef mirror = Straight(kConstraintLine, {0, 0}, {50, 50});
    Role_SetMarkedObject(kRoleSlotMirror, mirror, nullptr, 0);
    SelectOnly({mirror});
    // Taken after the mirror was made, so it covers the mirror itself. The later check against
    // before + 1 allows for the centre and for nothing else.
    const uint32_t before = CountObjects(sketch);
    responder.QueueAlertAnswer(true);
    UIC_Transform_actionProc(kXformReflect);
    // One responder serves all three commands and its alert list keeps growing, hence the expected
    // sizes 1, 2 and 3 and the indexes 0, 1 and 2.
    ASSERT_EQ(responder.Alerts().size(), 2u);
    EXPECT_EQ(Utf8(responder.Alerts()[1].title), "Reflecting Mirror Only");
    EXPECT_EQ(CountObjects(sketch), before);

    GObjRef centre = FreePoint(20, 20);
    Role_SetMarkedObject(kRoleSlotCenter, centre, nullptr, 0);
    SelectOnly({centre});
    responder.QueueDialogAnswer([](uint32_t, DialogDataRecord*, ScriptedResponder::DialogChangeProc) { return true; });
    responder.QueueAlertAnswer(true);
    UIC_Transform_actionProc(kXformRotate);
    ASSERT_EQ(responder.Alerts().size(), 3u);
    EXPECT_EQ(Utf8(responder.Alerts()[2].title), "Transforming Center Only");
    EXPECT_EQ(CountObjects(sketch), before + 1);  // only the centre was made
}

// ---- The command -----------------------------------------------------------------------------------------

// Rotate: the dialog runs in the sketch's units over a live preview; the
// confirmed images are one undo step of their own, the centre comes back
// as itself (shown again), and the values are radians again afterwards.
TEST_F(XformCommand, RotateBuildsItsImagesAfterAPreview) {
    GObjRef centre = FreePoint(50, 50, 1);  // hidden by the user
    GObjRef a = FreePoint(80, 50), b = FreePoint(80, 90);
    GObjRef seg = Segment(a, b);
    Role_SetMarkedObject(kRoleSlotCenter, centre, nullptr, 0);
    // The centre is selected along with the segment on purpose. Rotation leaves it where it is, so
    // it must be reused rather than copied, and two selected objects give one new image.
    SelectOnly({seg, centre});
    const testing_support::SketchSnapshot before = TakeSnapshot(sketch);
    UndoRecord* const undoBefore = sketch->currentUndo;
    ScriptedResponder responder;
    size_t previews = 0;
    responder.QueueDialogAnswer([&](uint32_t kind, DialogDataRecord* data, ScriptedResponder::DialogChangeProc change) {
        EXPECT_EQ(kind, 1u);
        EXPECT_NEAR(data[kXformRecRotationAngle].d.f, 90, 1e-9);  // degrees while open
        EXPECT_EQ(data[kXformRecDialogOpen].d.i, 1);
        const std::vector<GObjRef> preview = Images(kConstraintRotate);
        EXPECT_EQ(preview.size(), 1u);
        for (GObjRef image : preview) EXPECT_TRUE(image->renderState & 4);
        previews += preview.size();
        // Typed in degrees, as the dialog is open. The change procedure then replaces the preview:
        // the endpoint (80, 50) lies 30 to the right of the centre (50, 50), so half a turn takes
        // it to (20, 50).
        data[kXformRecRotationAngle].d.f = 180;
        change(data);
        const std::vector<GObjRef> again = Images(kConstraintRotate);
        EXPECT_EQ(again.size(), 1u);  // the first preview went away
        // Guards the access because an ASSERT cannot be used here: it returns without a value, and
        // this function has to return a bool.
        if (!again.empty()) {
            const StraightData* s = Straight_Data(again[0]);
            ExpectPoint(s->p0, {20, 50}, 1e-9);
        }
        return true;
    });
    UIC_Transform_actionProc(kXformRotate);
    EXPECT_EQ(previews, 1u);
    ASSERT_EQ(responder.Dialogs().size(), 1u);
    EXPECT_EQ(responder.Dialogs()[0].helpContext, 3u);
    const std::vector<GObjRef> images = Images(kConstraintRotate);
    ASSERT_EQ(images.size(), 1u);
    GObjRef image = images[0];
    EXPECT_FALSE(image->renderState & 4);
    EXPECT_EQ(centre->d.hidden, 0u);  // returned as itself, shown again
    // The other endpoint (80, 90) is offset from the centre by (30, 40). Half a turn makes that
    // (-30, -40), which gives (20, 10).
    ExpectPoint(Straight_Data(image)->p1, {20, 10}, 1e-9);
    EXPECT_NEAR(Controls()[kXformRecRotationAngle].d.f, tnq::kPi, 1e-9);  // radians again
    EXPECT_EQ(Controls()[kXformRecDialogOpen].d.i, 0);
    // One step takes it all back; the preview left nothing behind.
    ASSERT_NE(sketch->currentUndo, undoBefore);
    // The record before the newest must be the one that was current at the start. This proves that
    // the previews added no steps of their own beneath the final images.
    EXPECT_EQ(sketch->currentUndo->older, undoBefore);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_TRUE(SameSketch(before, TakeSnapshot(sketch)));
}

// A dialog that is cancelled leaves the sketch and its history exactly as
// they were, the user's own earlier steps and their redo side included.
TEST_F(XformCommand, ACancelledDialogLeavesNoTrace) {
    GObjRef a = FreePoint(10, 10);
    uint16_t status = 0;
    GObjRef users = GObj_Construct(kConstraintFree, nullptr, 0, 0, 1, 1, &status);  // a step of the user's
    ASSERT_TRUE(users);
    Point_SetLocation(users, 1, nullptr, 0, 70, 20);
    GObj_Recompute(users, nullptr, 1);
    SelectOnly({a, users});
    const testing_support::SketchSnapshot before = TakeSnapshot(sketch);
    UndoRecord* const undoBefore = sketch->currentUndo;
    ScriptedResponder responder;
    responder.QueueDialogAnswer([&](uint32_t kind, DialogDataRecord* data, ScriptedResponder::DialogChangeProc change) {
        EXPECT_EQ(kind, 0u);
        // Each change replaces the preview with one at the new distance, 10 up to 50. After five
        // changes there are still two images, one for each selected point, and not ten.
        for (int i = 0; i < 5; ++i) {
            data[kXformRecFirstDistance].d.f = 10.0 * (i + 1);
            change(data);
        }
        EXPECT_EQ(Images(kConstraintTranslateFixDistFixAngle).size(), 2u);
        return false;
    });
    UIC_Transform_actionProc(kXformTranslate);
    EXPECT_TRUE(SameSketch(before, TakeSnapshot(sketch)));
    EXPECT_EQ(sketch->currentUndo, undoBefore);
    // Undo_Step takes 1 to undo and 0 to redo. Here 101 is its answer when there is no step to
    // take.
    EXPECT_EQ(Undo_Step(0), 101u);  // nothing to redo: the preview is gone for good
    EXPECT_TRUE(Sel_IsSelected(a) && Sel_IsSelected(users));
}

// Removing a preview never undoes further than the step it built: with the
// recorded position gone from the history nothing is undone at all.
TEST_F(XformCommand, ThePreviewNeverUndoesTheUsersSteps) {
    GObjRef a = FreePoint(10, 10);
    uint16_t status = 0;
    GObjRef users = GObj_Construct(kConstraintFree, nullptr, 0, 0, 1, 1, &status);
    ASSERT_TRUE(users);
    SelectOnly({a});
    DialogDataRecord* r = Controls();
    // The records are set by hand and the preview is updated directly, because the history has to
    // be lost between building and removing it. With the open flag at 1 the update builds the
    // preview; with 0 it removes it.
    r[kXformRecTransformation].d.i = kXformTranslate;
    r[kXformRecDialogOpen].d.i = 1;
    Xform_UpdatePreview(r);
    ASSERT_EQ(Images(kConstraintTranslateFixDistFixAngle).size(), 1u);
    // The history loses the step the preview was built on.
    Undo_FreeHistory(sketch);
    r[kXformRecDialogOpen].d.i = 0;
    Xform_UpdatePreview(r);
    EXPECT_TRUE(GObj_IsLinked(users));
    EXPECT_EQ(Images(kConstraintTranslateFixDistFixAngle).size(), 1u);  // left alone rather than guessed
}

TEST_F(XformCommand, UnitsAreTheSketchsOnlyWhileTheDialogIsOpen) {
    sketch->d.pref.units.lengthUnit = kUnitsCentimetres;
    DialogDataRecord* r = Controls();
    // Outside the dialog, distances are kept in pixels and angles in radians. The dialog function
    // must see them divided by the pixels per centimetre and in degrees, and they must be
    // converted back even though it cancels.
    r[kXformRecFirstDistance].d.f = 144;
    r[kXformRecSecondDistance].d.f = 72;
    r[kXformRecPolarAngle].d.f = -tnq::kHalfPi;
    const double cm = Prefs_PixelsPerUnit(kUnitsCentimetres);
    SelectOnly({FreePoint(10, 10)});
    ScriptedResponder responder;
    responder.QueueDialogAnswer([&](uint32_t, DialogDataRecord* data, ScriptedResponder::DialogChangeProc) {
        EXPECT_NEAR(data[kXformRecFirstDistance].d.f, 144 / cm, 1e-9);
        EXPECT_NEAR(data[kXformRecSecondDistance].d.f, 72 / cm, 1e-9);
        EXPECT_NEAR(data[kXformRecPolarAngle].d.f, -90, 1e-9);  // a directed angle
        return false;
    });
    UIC_Transform_actionProc(kXformTranslate);
    EXPECT_NEAR(r[kXformRecFirstDistance].d.f, 144, 1e-9);
    EXPECT_NEAR(r[kXformRecSecondDistance].d.f, 72, 1e-9);
    EXPECT_NEAR(r[kXformRecPolarAngle].d.f, -tnq::kHalfPi, 1e-12);
}

// Translating the marked vector's start returns the marked end point;
// kinds that cannot be mapped and texts are left out.
TEST_F(XformCommand, TheVectorStartTranslatesToTheVectorEnd) {
    GObjRef start = FreePoint(10, 10), end = FreePoint(40, 30), other = FreePoint(0, 100);
    // An angle marker is selected as the kind that cannot be mapped. It must be skipped without
    // stopping the command for the two points.
    GObjRef marker = Construct(kConstraintAngleMarker_Simple, {other, start, end});
    Role_SetMarkedObject(kRoleSlotVectorEnd, end, nullptr, 0);
    Role_SetMarkedObject(kRoleSlotVectorStart, start, nullptr, 0);
    // Completing the vector has already switched the dialog to the vector mode, so the test never
    // sets the mode itself.
    ASSERT_EQ(Controls()[kXformRecTranslateMode].d.i, 2);
    SelectOnly({start, other, marker});
    ScriptedResponder responder;
    responder.QueueDialogAnswer([](uint32_t, DialogDataRecord*, ScriptedResponder::DialogChangeProc) { return true; });
    ASSERT_TRUE(UIC_RunAction(4, kXformTranslate));
    const std::vector<GObjRef> images = Images(kConstraintTranslateVector);
    // The vector is (30, 20). It takes the start (10, 10) to (40, 30), where the marked end
    // already is, so that point is returned instead of a new one. The other point goes from (0,
    // 100) to (30, 120).
    ASSERT_EQ(images.size(), 1u);  // only the other point is new
    ExpectPoint(At(images[0]), {30, 120});
    EXPECT_FALSE(Sel_IsSelected(marker));
}

// ---- Back-clicks --------------------------------------------------------------------------------------------

TEST_F(XformCommand, BackClicksMarkWhatTheDialogOffers) {
    GObjRef centre = FreePoint(0, 0);
    GObjRef p = FreePoint(50, 0);
    GObjRef first = Segment(FreePoint(0, 100), FreePoint(30, 100));   // 30 long
    GObjRef second = Segment(FreePoint(0, 120), FreePoint(20, 120));  // 20 long
    GObjRef factor = Value(kGenusPlainMeasurement, 3);
    Role_SetMarkedObject(kRoleSlotCenter, centre, nullptr, 0);
    SelectOnly({p});
    ScriptedResponder responder;
    responder.QueueDialogAnswer([&](uint32_t kind, DialogDataRecord* r, ScriptedResponder::DialogChangeProc) {
        EXPECT_EQ(kind, 2u);
        // The centre is not offered as a centre again; a point, a straight
        // object and a plain measurement are.
        EXPECT_FALSE(Xform_BackClickFilter(centre, 0, r));
        EXPECT_TRUE(Xform_BackClickFilter(first, 0, r));
        EXPECT_TRUE(Xform_BackClickFilter(factor, 0, r));
        int64_t result = 0;
        // The first segment clicked becomes the denominator. A single segment is no ratio yet, so
        // the ratio flag stays 0. The next click moves it up to the numerator, takes its place
        // below and turns the flag on.
        EXPECT_TRUE(Xform_ObjectClick(first, nullptr, 0, r, &result));
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Role_GetMarkedObject(kRoleSlotRatioDenominator), first);
        EXPECT_EQ(r[kXformRecRatioMarked].d.i, 0);
        Xform_ObjectClick(second, nullptr, 0, r, &result);
        EXPECT_EQ(Role_GetMarkedObject(kRoleSlotRatioNumerator), first);
        EXPECT_EQ(Role_GetMarkedObject(kRoleSlotRatioDenominator), second);
        EXPECT_EQ(r[kXformRecRatioMarked].d.i, 1);
        // The preview dilates by |first| / |second|.
        const std::vector<GObjRef> preview = Images(kConstraintDilate2SegRatio);
        EXPECT_EQ(preview.size(), 1u);
        if (preview.size() == 1) {
            // The ratio is 30 / 20 = 1.5 and the centre is the origin, so (50, 0) goes to (75, 0).
            ExpectPoint(At(preview[0]), {75, 0}, 1e-9);
            EXPECT_FALSE(Xform_BackClickFilter(preview[0], 0, r));  // preview images are never offered
        }
        // A click in the dialog only marks. Selecting the segment as well would change what is
        // being transformed.
        EXPECT_TRUE(Sel_IsSelected(p) && !Sel_IsSelected(first));
        return false;
    });
    UIC_Transform_actionProc(kXformDilate);
    EXPECT_TRUE(Images(kConstraintDilate2SegRatio).empty());

    // Translate: a point clicked becomes the vector end, the end before it
    // the start, and the dialog the marked-vector mode.
    GObjRef v1 = FreePoint(5, 5), v2 = FreePoint(9, 9);
    responder.QueueDialogAnswer([&](uint32_t kind, DialogDataRecord* r, ScriptedResponder::DialogChangeProc) {
        EXPECT_EQ(kind, 0u);
        int64_t result = 0;
        Xform_ObjectClick(v1, nullptr, 0, r, &result);
        EXPECT_EQ(Role_GetMarkedObject(kRoleSlotVectorEnd), v1);
        Xform_ObjectClick(v2, nullptr, 0, r, &result);
        EXPECT_EQ(Role_GetMarkedObject(kRoleSlotVectorStart), v1);
        EXPECT_EQ(Role_GetMarkedObject(kRoleSlotVectorEnd), v2);
        EXPECT_EQ(r[kXformRecTranslateMode].d.i, 2);
        EXPECT_FALSE(Xform_BackClickFilter(v2, 0, r));  // already the end
        EXPECT_EQ(Images(kConstraintTranslateVector).size(), 1u);
        return true;
    });
    UIC_Transform_actionProc(kXformTranslate);
    const std::vector<GObjRef> moved = Images(kConstraintTranslateVector);
    ASSERT_EQ(moved.size(), 1u);
    // The vector from (5, 5) to (9, 9) is (4, 4), and the selected point is still the one at (50,
    // 0).
    ExpectPoint(At(moved[0]), {54, 4});
}

}  // namespace

namespace {

// Final images made without enough memory: nothing is left of the step,
// or all of it is there as one undo record.
TEST_F(XformCommand, ImagesMadeWithoutMemoryLeaveNothingHalfDone) {
    GObjRef centre = FreePoint(0, 0);
    GObjRef a = FreePoint(10, 0), b = FreePoint(10, 30);
    GObjRef seg = Segment(a, b);
    Role_SetMarkedObject(kRoleSlotCenter, centre, nullptr, 0);
    // Each pass lets one more allocation succeed than the last, so the failure moves through the
    // steps of the request and of the construction until one pass gets all it needs.
    for (long allowed = 0; allowed < 100; ++allowed) {
        SelectOnly({seg, a, b});
        const testing_support::SketchSnapshot before = TakeSnapshot(sketch);
        UndoRecord* const history = sketch->currentUndo;
        XformRequest request{};
        request.relation = kConstraintRotate;
        Bool made = 0;
        {
            // Confined to its own block so that allocation works again before the snapshots are
            // compared; the checks need memory of their own.
            testing_support::FailAllocations fail(allowed);
            if (Xform_BuildRequest(Controls(), &request, 0)) made = Xform_ConstructImages(&request);
        }
        if (!made) {
            // A failed pass must restore both the objects and the current undo record. The next
            // pass starts from the same sketch, so anything left behind would also spoil the
            // passes after it.
            EXPECT_TRUE(SameSketch(before, TakeSnapshot(sketch))) << allowed;
            EXPECT_EQ(sketch->currentUndo, history) << allowed;
            continue;
        }
        // One image each for the segment and its two endpoints. All three must lie in a single
        // undo record, so one step back restores the snapshot.
        EXPECT_EQ(Images(kConstraintRotate).size(), 3u);
        ASSERT_NE(sketch->currentUndo, history);
        EXPECT_EQ(sketch->currentUndo->older, history);
        ASSERT_EQ(Undo_Step(1), 0u);
        EXPECT_TRUE(SameSketch(before, TakeSnapshot(sketch)));
        return;
    }
    // Reached only if a hundred passes all failed. Without it the test would pass without ever
    // having checked a successful construction.
    FAIL() << "the images were never made";
}

}  // namespace
