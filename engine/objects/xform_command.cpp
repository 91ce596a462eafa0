// The Transform commands (Translate..., Rotate..., Dilate..., Reflect) and
// the model of their dialogs: the choice of relation, the request built
// from the marks and the typed values, the images as one undo step, the
// live preview, back-clicks and the reaction to mark changes.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/base/constants.h"
#include "engine/base/err.h"
#include "engine/base/geom.h"
#include "engine/base/units.h"
#include "engine/commands/dialogdata.h"
#include "engine/commands/dlg.h"
#include "engine/commands/prefs.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/interact/hover.h"
#include "engine/interact/status.h"
#include "engine/mfs/label.h"
#include "engine/objects/classdata.h"
#include "engine/objects/point.h"
#include "engine/objects/xform.h"

namespace {

// Alerts and questions.
enum : TnqErr {
    // The kAlert codes are reported and end the command. The kAsk codes go through TnqErr_Ask
    // instead, where agreeing lets the command go on although a parameter is undefined at the
    // moment.
    kAlertNoMirror = 106,
    kAlertZeroAngle = 115,
    kAlertZeroRatio = 116,
    kAlertInfiniteRatio = 117,
    kAskUndefinedAngle = 118,
    kAskUndefinedRatio = 119,
    kAskNoCentre = 120,
    kAskUndefinedDistance = 121,
    kAskUndefinedVector = 122,
    kAskNoMirror = 123,
    kAlertCentreOnly = 124,
    kAlertMirrorOnly = 125,
};

// Hints of back-clicks (string list 15).
enum : uint32_t {
    // No hint may have the value 0, because the back-click filter uses a zero hint to mean that
    // the object is refused.
    kHintVector = 53,
    kHintPolarAngle = 54,
    kHintDistance = 55,
    kHintRotateCentre = 56,
    kHintRotateAngle = 57,
    kHintDilateCentre = 58,
    kHintSegmentRatio = 59,
    kHintScaleFactor = 60,
};

constexpr uint32_t kHelpTranslate = 2;  // + the transformation
constexpr uint8_t kRenderPreview = 4;
constexpr uint32_t kStateSet = 3;
constexpr int64_t kNumberLimit = 2147483647;
constexpr double kDefaultPixelDistance = 100.0;
constexpr int32_t kStoredWordsMost = 8;

// The preview of the dialog that is open, and the back-click under way.
XformPreview gPreview{};
// Xform_ObjectClick fills these two just before it calls Xform_HandleBackClick, which takes them
// and clears them at once, so no click is handled twice.
GObjRef gClicked = nullptr;
GObjRef gClickedProxy = nullptr;
// The hint of the last object the filter looked at. It is meaningful only right after the filter
// has answered true, since its early refusals leave the old value standing.
uint32_t gHint = 0;

// The records belong to the current sketch, so the answer changes with it and is null when no
// sketch is open.
DialogDataRecord* Controls() {
    Sketch* sketch = Sketch_GetCurrent();
    return sketch ? sketch->transformControls : nullptr;
}

Bool Flag(const DialogDataRecord* controls, uint32_t record) { return controls[record].d.i != 0 ? 1 : 0; }
GObjRef Marked(uint32_t slot) { return Role_GetMarkedObject(slot); }
Bool Exists(GObjRef obj) { return obj && obj->geomExists; }

Bool IsPoint(GObjRef obj) { return obj && Genus_IsA(obj->d.genus, kGenusPoint); }
// A measurement and a marker both serve as an angle, but they are marked in different slots and
// lead to different relations, so code that accepts either must still tell them apart when it
// marks one.
Bool IsAngleValue(GObjRef obj) {
    return obj && (Genus_IsA(obj->d.genus, kGenusAngleMeasurement) || Genus_IsA(obj->d.genus, kGenusAngleMarker));
}

// The only selected object: first in the selection chain, with no next.
Bool IsOnlySelected(GObjRef obj) {
    const Sketch* sketch = Sketch_GetCurrent();
    return obj && sketch && sketch->firstSelGObj == obj && obj->nextSelGObj == nullptr;
}

Bool Append(GObjListHandle* list, GObjRef item) { return GObjList_Append(list, item); }

// The bits of the double are copied into a list item, since the stored list has pointer-sized
// items. Such an item is data and must not be followed as an object. The copy needs pointers of 8
// bytes.
GObjRef RealWord(double v) {
    GObjRef word;
    std::memcpy(&word, &v, sizeof word);
    return word;
}
GObjRef UnitWord(int32_t unit) {
    // Going through uint32_t keeps the upper half of the word zero. A unit of -1 would become
    // 0x00000000FFFFFFFF and not a word of all ones.
    const uint64_t bits = static_cast<uint32_t>(unit);
    GObjRef word;
    std::memcpy(&word, &bits, sizeof word);
    return word;
}

// Serves both the failures of Xform_BuildRequest and the end of Xform_ConstructImages, so a
// request's three lists end here whichever way the command goes.
void DisposeRequest(XformRequest* request) {
    GObjList_Dispose(&request->selection);
    GObjList_Dispose(&request->markParents);
    GObjList_Dispose(&request->stored);
}

// Both points exist and are apart (the line from the first to the second
// has a direction).
Bool DistinctPoints(GObjRef a, GObjRef b) {
    // The kinds are checked before Point_Data is read, because only points carry the coordinates
    // used below.
    if (!Exists(a) || !Exists(b) || a->d.kind != kKindPoint || b->d.kind != kKindPoint) return 0;
    double param = 0;
    const RealPoint pa = {Point_Data(a)->x, Point_Data(a)->y}, pb = {Point_Data(b)->x, Point_Data(b)->y};
    return Geom_RelatePointToLine(pa, pb, pb, nullptr, &param, nullptr, nullptr, nullptr);
}

// Removes the preview exactly: only the steps taken since it was built,
// and only while the recorded position lies in the history behind them.
void RemovePreview() {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return;
    auto* position = static_cast<UndoRecord*>(gPreview.undoPosition);
    Bool reachable = 0;
    // The history is walked before anything is undone. If the recorded step is no longer in it,
    // undoing until it turns up would take back the user's own steps.
    for (UndoRecord* r = sketch->currentUndo; r; r = r->older)
        if (r == position) reachable = 1;
    // A null position means the history was empty when the preview was built. The walk above
    // cannot find it, as it stops at null, yet undoing everything does lead back there.
    if (position == nullptr) reachable = 1;
    if (reachable) {
        Bool undone = 0;
        while (sketch->currentUndo != position) {
            // A step that fails leaves currentUndo short of the position, so the loop has to give
            // up here or it could run for ever.
            if (Undo_Step(1) != 0) break;
            undone = 1;
        }
        // The undone preview is no step the user may redo.
        if (undone) Undo_DropRedo(sketch, nullptr);
    }
    // The selection as it was, oldest first, so that the most recent one is
    // the most recent again.
    Sel_DeselectAll();
    uint32_t count = 0;
    GObjRef* saved = GObjList_GetItemsAndCount(gPreview.savedSelection, &count);
    // Saved objects that are no longer linked into the sketch are skipped, so the restored
    // selection can be smaller than the saved one.
    for (uint32_t i = 0; i < count; ++i)
        if (saved[i] && GObj_IsLinked(saved[i])) Sel_SelectObject(saved[i]);
}

}  // namespace

// ---- Defaults, modes and units ------------------------------------------------------------

void Xform_InitDialogDefaults(DialogDataRecord* controls) {
    if (!controls) return;
    // One unit of the preferred distance unit: the application's, which a
    // new sketch starts with.
    const int32_t unit = Prefs_App().sketch.units.lengthUnit;
    double distance = 1.0;
    Units_UnitsToPixels(&distance, unit);
    // A single pixel would be too short to see as a translation, so for pixels the default is 100.
    // For any other unit it stays one unit, held in pixels.
    if (unit == kUnitsPixels) distance = kDefaultPixelDistance;
    auto choice = [](int64_t value, int64_t max, uint32_t type) { return DialogDataRecord{type, 1, {value}, max, 0}; };
    // The record is built with an integer zero and the real value is then written through d.f,
    // because the value is a union-like field read as d.i by choices and as d.f by numbers.
    auto number = [](double value) {
        DialogDataRecord r{6, 1, {0}, kNumberLimit, -kNumberLimit - 1};
        r.d.f = value;
        return r;
    };
    controls[kXformRecTransformation] = choice(0, 3, 5);
    // The maximum of 1 leaves only polar and rectangular open. Xform_NoteMarkChange raises it to 2
    // once a vector is marked.
    controls[kXformRecTranslateMode] = choice(0, 1, 0);
    for (uint32_t box : {kXformRecPolarAngleMarked, kXformRecFirstDistanceMarked, kXformRecSecondDistanceMarked,
                         kXformRecRotationMarked, kXformRecRatioMarked, kXformRecDialogOpen})
        controls[box] = choice(0, 1, 1);
    // Angles start as a quarter turn in radians. With degrees as the angle unit the dialog shows
    // 90 after Xform_ConvertDialogUnits.
    controls[kXformRecPolarAngle] = number(tnq::kHalfPi);
    controls[kXformRecRotationAngle] = number(tnq::kHalfPi);
    controls[kXformRecFirstDistance] = number(distance);
    controls[kXformRecSecondDistance] = number(distance);
    // Together with the denominator below this gives a first ratio of 1/2. Neither may be 0 when
    // the request is built.
    controls[kXformRecNumerator] = number(1.0);
    controls[kXformRecDenominator] = number(2.0);
}

uint32_t Xform_GetTranslateMode() {
    const DialogDataRecord* controls = Controls();
    return controls ? static_cast<uint32_t>(controls[kXformRecTranslateMode].d.i) : 0;
}

void Xform_SetTranslateMode(uint32_t mode) {
    if (DialogDataRecord* controls = Controls()) controls[kXformRecTranslateMode].d.i = mode;
}

// The values are converted in place, so the two directions must be called in pairs with the same
// transformation. A second call in the same direction would convert a converted value again.
// Ratios have no unit, so a dilation changes nothing.
void Xform_ConvertDialogUnits(uint32_t transformation, DialogDataRecord* controls, Bool toSketch) {
    if (!controls) return;
    const UnitPrefStruct& units = Units_Current();
    auto angle = [&](uint32_t record) {
        double& v = controls[record].d.f;
        if (toSketch)
            Units_RadiansToAngle(&v, 1);
        else
            Units_AngleToRadians(&v, units.angleUnit);
    };
    auto length = [&](uint32_t record) {
        double& v = controls[record].d.f;
        if (toSketch)
            Units_PixelsToDistance(&v);
        else
            Units_UnitsToPixels(&v, units.lengthUnit);
    };
    if (transformation == kXformRotate) angle(kXformRecRotationAngle);
    if (transformation == kXformTranslate) {
        angle(kXformRecPolarAngle);
        length(kXformRecFirstDistance);
        length(kXformRecSecondDistance);
    }
}

// Works on the current sketch's records and leaves the marks themselves alone. Any state but 3
// counts as not set, and a slot without a case here changes no record.
uint32_t Xform_NoteMarkChange(uint32_t slot, uint32_t state) {
    DialogDataRecord* records = Controls();
    if (!records) return slot;
    const int64_t set = state == kStateSet ? 1 : 0;
    switch (slot) {
    case kRoleSlotVectorHead:
        records[kXformRecTranslateMode].maxVal = set ? 2 : 1;
        // Marking a vector selects the marked-vector mode at once. Clearing it goes back to polar,
        // even if the mode was rectangular before, because mode 2 would then lie above the new
        // maximum.
        records[kXformRecTranslateMode].d.i = set ? 2 : 0;
        break;
    case kRoleSlotAngleHead:  // the three ways of marking an angle
    case kRoleSlotAngleMeasurement:
    case kRoleSlotAngleMarker:
        // The rotation angle and the polar angle share one marked angle, so both switches move
        // together. The same mark then serves Rotate and Translate.
        records[kXformRecRotationMarked].d.i = set;
        records[kXformRecPolarAngleMarked].d.i = set;
        break;
    case kRoleSlotRatioMeasurement:  // the three ways of marking a ratio
    case kRoleSlotSegmentRatioHead:
    case kRoleSlotPointRatioHead:
        records[kXformRecRatioMarked].d.i = set;
        break;
    case kRoleSlotDistance:
        records[kXformRecFirstDistanceMarked].d.i = set;
        break;
    case kRoleSlotSecondDistance:
        records[kXformRecSecondDistanceMarked].d.i = set;
        break;
    default:
        break;
    }
    return slot;
}

// ---- The relation and the request --------------------------------------------------------------

uint32_t Xform_RelationFromDialog(const DialogDataRecord* controls) {
    if (!controls) return kConstraintTranslateFixDistFixAngle;
    switch (controls[kXformRecTransformation].d.i) {
    case kXformRotate:
        if (!Flag(controls, kXformRecRotationMarked)) return kConstraintRotate;
        if (Marked(kRoleSlotAngleMeasurement)) return kConstraintRotateMeasureAngle;
        if (Marked(kRoleSlotAngleLast)) return kConstraintRotate3;
        return kConstraintRotateAngleMarker;
    case kXformDilate:
        if (!Flag(controls, kXformRecRatioMarked)) return kConstraintDilateFixFactor;
        if (Marked(kRoleSlotRatioMeasurement)) return kConstraintDilateMeasureFactor;
        if (Marked(kRoleSlotSegmentRatioHead)) return kConstraintDilate2SegRatio;
        return kConstraintDilate3PtRatio;
    case kXformReflect:
        return kConstraintReflect;
    default:
        break;
    }
    // The second flag counts only in rectangular mode. With mode 1, a marked first distance and a
    // typed second one, the result is kConstraintTranslateMeasureXFixY; in polar mode the same two
    // flags leave the choice to the angle.
    const Bool first = Flag(controls, kXformRecFirstDistanceMarked);
    const Bool second = Flag(controls, kXformRecSecondDistanceMarked);
    switch (controls[kXformRecTranslateMode].d.i) {
    case 2: return kConstraintTranslateVector;
    case 1:
        return first ? (second ? kConstraintTranslateMeasureXMeasureY : kConstraintTranslateMeasureXFixY)
                     : (second ? kConstraintTranslateFixXMeasureY : kConstraintTranslateFixXFixY);
    default: break;
    }
    if (!Flag(controls, kXformRecPolarAngleMarked))
        return first ? kConstraintTranslateMeasureDistFixAngle : kConstraintTranslateFixDistFixAngle;
    if (Marked(kRoleSlotAngleMeasurement))
        return first ? kConstraintTranslateMeasureDistMeasureAngle : kConstraintTranslateFixDistMeasureAngle;
    if (Marked(kRoleSlotAngleMarker))
        return first ? kConstraintTranslateMeasureDistAngleMarker : kConstraintTranslateFixDistAngleMarker;
    return first ? kConstraintTranslateMeasureDist3PtAngle : kConstraintTranslateFixDist3PtAngle;
}

GObjRef Xform_GetMarkedValue(uint32_t slot, TnqErr code, TnqErr* pending) {
    GObjRef obj = Marked(slot);
    double value = 0;
    // Only the first problem is kept, so the user is asked one question however many parameters
    // are undefined. The object is returned even when it has no finite value, since an image can
    // have it as a parent and wait.
    if (pending && *pending == 0 && (!Exists(obj) || !Point_ReadFiniteValue(obj, &value))) *pending = code;
    return obj;
}

// The caller must set the relation and start from a zeroed request. On failure the lists are
// disposed of here; on success they pass to Xform_ConstructImages, which disposes of them. The
// angles and lengths in the records must be in the sketch's units at this point. Parameters are
// added in the order of the source mask, which later readers rely on.
Bool Xform_BuildRequest(const DialogDataRecord* controls, XformRequest* request, Bool quiet) {
    uint32_t layout = 0;
    if (!controls || !request || !Xform_LayoutRow(request->relation, &layout)) return 0;
    const XformParamRow& row = XformParamTable[layout];
    request->parentCount = row.parentCount;
    request->storedWords = row.fullWords;
    request->quiet = quiet ? 1 : 0;
    request->markParents = 0;
    request->stored = 0;
    // The row counts the pre-image as a parent, but that differs from image to image and is added
    // in Xform_CreateImage, so one place fewer is needed here. Reserving all the room now is why
    // the later appends do not check their result.
    if (row.parentCount > 1 && !GObjList_EnsureRoom(&request->markParents, row.parentCount - 1u)) return 0;
    if (row.fullWords > 0 && !GObjList_EnsureRoom(&request->stored, row.fullWords)) {
        DisposeRequest(request);
        return 0;
    }
    TnqErr pending = 0;
    Bool failed = 0;
    // A pending problem can still be waved through by the user, while failed ends the request. The
    // two are kept apart until all the parents have been collected.
    auto note = [&](TnqErr code) {
        if (pending == 0) pending = code;
    };
    auto add = [&](GObjRef obj) { Append(&request->markParents, obj); };  // the room is there
    const uint64_t mask = row.sourceMask;
    if (mask & kXformSourceCentre) {
        GObjRef centre = Marked(kRoleSlotCenter);
        if (!Exists(centre)) note(kAskNoCentre);
        // With the centre as the only selected object there would be nothing to map. A preview
        // skips this alert, and Xform_CreateImage then simply returns the centre itself.
        if (!quiet && centre && IsOnlySelected(centre)) {
            TnqErr_Report(kAlertCentreOnly, 1);
            failed = 1;
        }
        add(centre);
    }
    if (mask & kXformSourceMirror) {
        GObjRef mirror = Marked(kRoleSlotMirror);
        if (!Exists(mirror)) note(kAskNoMirror);
        if (!quiet && mirror && IsOnlySelected(mirror)) {
            TnqErr_Report(kAlertMirrorOnly, 1);
            failed = 1;
        }
        add(mirror);
    }
    if (mask & kXformSourceAngleMeasure) add(Xform_GetMarkedValue(kRoleSlotAngleMeasurement, kAskUndefinedAngle, &pending));
    if (mask & kXformSourceAngleMarker) {
        GObjRef marker = Marked(kRoleSlotAngleMarker);
        if (!Exists(marker)) note(kAskUndefinedAngle);
        add(marker);
    }
    if (mask & kXformSourceAnglePoints) {
        GObjRef first = Marked(kRoleSlotAngleFirst), vertex = Marked(kRoleSlotAngleVertex),
                last = Marked(kRoleSlotAngleLast);
        if (!Exists(last) || !DistinctPoints(first, vertex)) note(kAskUndefinedAngle);
        add(first);
        add(vertex);
        add(last);
    }
    if (mask & kXformSourceRatioMeasure) add(Xform_GetMarkedValue(kRoleSlotRatioMeasurement, kAskUndefinedRatio, &pending));
    if (mask & kXformSourceRatioPoints) {
        GObjRef origin = Marked(kRoleSlotRatioOrigin), unit = Marked(kRoleSlotRatioUnit),
                target = Marked(kRoleSlotRatioTarget);
        // The distance from origin to unit point divides the ratio, so these two must be apart.
        // The target only has to exist, as it may lie on the origin and give a ratio of 0.
        if (!Exists(target) || !DistinctPoints(origin, unit)) note(kAskUndefinedRatio);
        add(origin);
        add(unit);
        add(target);
    }
    if (mask & kXformSourceRatioSegments) {
        GObjRef numerator = Marked(kRoleSlotRatioNumerator), denominator = Marked(kRoleSlotRatioDenominator);
        if (!Exists(numerator) || !Exists(denominator)) note(kAskUndefinedRatio);
        add(numerator);
        add(denominator);
    }
    if (mask & kXformSourceDistanceMeasure) add(Xform_GetMarkedValue(kRoleSlotDistance, kAskUndefinedDistance, &pending));
    if (mask & kXformSourceVerticalMeasure)
        add(Xform_GetMarkedValue(kRoleSlotSecondDistance, kAskUndefinedDistance, &pending));
    if (mask & kXformSourceVector) {
        GObjRef start = Marked(kRoleSlotVectorStart), end = Marked(kRoleSlotVectorEnd);
        if (!Exists(start) || !Exists(end)) note(kAskUndefinedVector);
        add(start);
        add(end);
    }

    // The stored records, in their order in the data thread.
    const UnitPrefStruct& units = Units_Current();
    // Four words are stored. With 30 typed in degrees they are -0.5, about 0.866, 30 and the unit.
    // The typed value is kept beside the sine and cosine so that it need not be worked back from
    // them.
    if (!failed && (mask & kXformStoredAngle)) {
        const Bool rotation = row.transformClass == kXformClassRotate;
        const double value = controls[rotation ? kXformRecRotationAngle : kXformRecPolarAngle].d.f;
        double r = value;
        Units_AngleToRadians(&r, units.angleUnit);
        // A rotation by zero would put each image on its pre-image, so it is refused. A polar
        // angle of zero is an ordinary direction to the right and passes.
        if (rotation && r == 0) {
            if (!quiet) TnqErr_Report(kAlertZeroAngle, 1);
            failed = 1;
        } else {
            for (GObjRef word : {RealWord(-std::sin(r)), RealWord(std::cos(r)), RealWord(value), UnitWord(units.angleUnit)})
                Append(&request->stored, word);
        }
    }
    // A rectangular translation with both components typed stores six words, the horizontal three
    // first. A polar one with typed values stores the four angle words and then these three, which
    // makes seven.
    for (uint64_t distance : {kXformStoredFirstDistance, kXformStoredSecondDistance}) {
        if (failed || !(mask & distance)) continue;
        const double value =
            controls[distance == kXformStoredFirstDistance ? kXformRecFirstDistance : kXformRecSecondDistance].d.f;
        double pixels = value;
        Units_UnitsToPixels(&pixels, units.lengthUnit);
        for (GObjRef word : {RealWord(pixels), RealWord(value), UnitWord(units.lengthUnit)}) Append(&request->stored, word);
    }
    if (!failed && (mask & kXformStoredRatio)) {
        const double numerator = controls[kXformRecNumerator].d.f, denominator = controls[kXformRecDenominator].d.f;
        // The numerator is tested first in the choice of alert, so 0/0 is reported as a zero ratio
        // and not as an infinite one.
        if (numerator == 0 || denominator == 0) {
            if (!quiet) TnqErr_Report(numerator == 0 ? kAlertZeroRatio : kAlertInfiniteRatio, 1);
            failed = 1;
        } else {
            // Only the quotient goes into the record: 1 and 2 are stored as 0.5, and the typed
            // pair lives on in the dialog records alone.
            Append(&request->stored, RealWord(numerator / denominator));
        }
    }
    // The question comes last, after the typed values have been accepted, so nobody is asked about
    // a mark when the command would fail anyway. A preview does not ask and goes on as if the user
    // had agreed.
    if (!failed && pending != 0 && !quiet && !TnqErr_Ask(pending, 0, 1)) failed = 1;
    // An image can wait for a mark's object to exist, but not for a mark
    // that holds no object: it would have no parent there.
    uint32_t count = 0;
    GObjRef* marks = GObjList_GetItemsAndCount(request->markParents, &count);
    for (uint32_t i = 0; i < count && !failed; ++i)
        if (!marks[i]) failed = 1;
    if (failed) {
        DisposeRequest(request);
        return 0;
    }
    return 1;
}

// ---- Constructing the images ----------------------------------------------------------------------

GObjRef Xform_CreateImage(int32_t index, void* refcon, uint16_t* status) {
    auto* request = static_cast<XformRequest*>(refcon);
    GObjRef pre = GObjList_GetItem(request->selection, index);
    if (!pre) return nullptr;
    *status = kConstructStatusNew;
    const uint32_t relation = request->relation;
    // The centre or the mirror is the first mark of its relation, and the vector start is the
    // first of a vector translation, because Xform_BuildRequest adds them in mask order. The tests
    // below depend on that.
    GObjRef firstMark = GObjList_GetItem(request->markParents, 0);
    GObjRef returned = nullptr;
    if (relation >= kConstraintRotate && relation <= kConstraintReflect && pre == firstMark)
        returned = pre;  // the centre or the mirror is not mapped onto itself
    else if (relation == kConstraintTranslateVector && pre == firstMark)
        returned = GObjList_GetItem(request->markParents, 1);  // the vector start goes to the vector end
    else if (!Xform_CanTransform(pre))
        returned = pre;  // a kind that cannot map its geometry gets no image
    if (returned) {
        *status = kConstructStatusReused;
        // An existing object that stands in for an image must be visible like a new one. The extra
        // status bit records that it was shown again.
        if (returned->d.hidden != 0) {
            GObj_SetHiddenState(returned, 0, 0);
            *status = kConstructStatusReused | kConstructStatusShownAgain;
        }
        return returned;
    }
    GObjListHandle stored = 0, parents = 0;
    // Each image gets a copy of its own, since the request's list serves all the selected objects
    // and is disposed of when the last image is made.
    if (!GObjList_Copy(request->stored, &stored)) return nullptr;
    const uint32_t marks = GObjList_Count(request->markParents);
    if (!GObjList_New(marks + 1, marks + 1, &parents)) {
        GObjList_Dispose(&stored);
        return nullptr;
    }
    // The pre-image comes first and the marks follow in the order they were collected. A rotation
    // by a measured angle, for example, gets the pre-image, the centre and the measurement.
    GObjList_Items(parents)[0] = pre;
    if (marks) std::memcpy(GObjList_Items(parents) + 1, GObjList_Items(request->markParents), marks * sizeof(GObjRef));
    GObjRef image = GObj_Construct(relation, nullptr, parents, stored, 1, 0, status);
    if (!image) return nullptr;
    // Construction may answer with a status other than new. Such an object is neither flagged as a
    // preview nor given a label. Preview images get no label either, as they vanish at the next
    // update.
    if (*status == kConstructStatusNew) {
        if (request->quiet)
            image->renderState |= kRenderPreview;
        else
            Label_AutoLabelNewPoint(image);
    }
    return image;
}

Bool Xform_ConstructImages(XformRequest* request) {
    if (!request) return 0;
    uint32_t count = 0;
    // The selection is read only now, so it must already hold the objects to map when this is
    // called. An empty selection makes nothing and answers false.
    request->selection = 0;
    Bool made = 0;
    if (Sel_GetList(&count, &request->selection, 0) && count > 0)
        made = Sketch_ConstructObjects(request->quiet ? 0 : 1, 0, static_cast<int32_t>(count), Xform_CreateImage,
                                       Sketch_DefaultUnconstruct, request, kUndoNameFromSelection) != nullptr;
    // The lists are given up whether or not images were made, so a request can be used only once.
    DisposeRequest(request);
    return made;
}

// ---- The preview ----------------------------------------------------------------------------------------

Bool Xform_UpdatePreview(DialogDataRecord* controls) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!controls || !sketch) return 0;
    // The old preview goes before the new request is built, because removing it also restores the
    // selection from which the new images are made.
    if (gPreview.active) {
        gPreview.active = 0;
        RemovePreview();
    }
    // This makes the function serve as the closing step as well: called with the flag cleared, it
    // takes the preview away and builds no other.
    if (!Flag(controls, kXformRecDialogOpen)) return 0;
    XformRequest request{};
    request.relation = Xform_RelationFromDialog(controls);
    if (!Xform_BuildRequest(controls, &request, 1)) return 0;
    // The position must be noted before the images are constructed, since it marks the step at
    // which undoing has to stop.
    gPreview.undoPosition = sketch->currentUndo;
    // Stays false when no image was made, so the next update does not try to undo anything.
    gPreview.active = Xform_ConstructImages(&request);
    return 0;
}

// ---- Back-clicks ------------------------------------------------------------------------------------------

Bool Xform_BackClickFilter(GObjRef obj, int32_t, void* refcon) {
    const auto* controls = static_cast<const DialogDataRecord*>(refcon);
    if (!obj || !controls) return 0;
    // Preview images are refused because the next update removes them, and a mark on one would
    // lose its object.
    if (Role_ObjectHasRole(kRoleSlotScriptView, obj) || (obj->renderState & kRenderPreview)) return 0;
    const uint32_t genus = obj->d.genus;
    const int64_t mode = controls[kXformRecTranslateMode].d.i;
    gHint = 0;
    switch (controls[kXformRecTransformation].d.i) {
    case kXformTranslate:
        // The present vector end is refused because a click moves it to the start. Clicking it
        // again would make both ends the same point.
        if (IsPoint(obj) && obj != Marked(kRoleSlotVectorEnd)) {
            gHint = kHintVector;
        } else if (Genus_IsA(genus, kGenusDistanceMeasurement)) {
            // A distance is refused only when the click would change nothing. In marked-vector
            // mode inUse stays 0, as the click then brings the dialog back to polar mode.
            Bool inUse = 0;
            if (mode == 1) {
                const uint32_t behaviour = Dlg_GetTranslateMarkedDistanceBehavior();
                if (behaviour == 1)
                    inUse = obj == Marked(kRoleSlotSecondDistance) && Flag(controls, kXformRecSecondDistanceMarked);
                else if (behaviour == 0)
                    inUse = obj == Marked(kRoleSlotDistance) && Flag(controls, kXformRecFirstDistanceMarked);
            } else if (mode == 0) {
                inUse = obj == Marked(kRoleSlotDistance) && Flag(controls, kXformRecPolarAngleMarked);
            }
            if (!inUse) gHint = kHintDistance;
        } else if (IsAngleValue(obj)) {
            const Bool marked = obj == Marked(kRoleSlotAngleMeasurement) || obj == Marked(kRoleSlotAngleMarker);
            // An angle that is marked but not in use is still welcome. In rectangular or vector
            // mode the click also switches to polar, so only the polar mode with its flag on can
            // refuse it.
            if (!(marked && mode == 0 && Flag(controls, kXformRecPolarAngleMarked))) gHint = kHintPolarAngle;
        }
        break;
    case kXformRotate:
        if (IsPoint(obj)) {
            // The present centre needs no new mark, and the only selected object would leave
            // nothing to rotate if it became the centre.
            if (obj != Marked(kRoleSlotCenter) && !IsOnlySelected(obj)) gHint = kHintRotateCentre;
        } else if (IsAngleValue(obj)) {
            const Bool marked = obj == Marked(kRoleSlotAngleMeasurement) || obj == Marked(kRoleSlotAngleMarker);
            if (!(marked && Flag(controls, kXformRecRotationMarked))) gHint = kHintRotateAngle;
        }
        break;
    case kXformDilate:
        if (IsPoint(obj)) {
            if (obj != Marked(kRoleSlotCenter) && !IsOnlySelected(obj)) gHint = kHintDilateCentre;
        } else if (Genus_IsA(genus, kGenusPlainMeasurement)) {
            if (!(obj == Marked(kRoleSlotRatioMeasurement) && Flag(controls, kXformRecRatioMarked))) gHint = kHintScaleFactor;
        } else if (obj->d.kind == kKindStraight) {
            if (!(obj == Marked(kRoleSlotRatioDenominator) && Flag(controls, kXformRecRatioMarked))) gHint = kHintSegmentRatio;
        }
        break;
    default:
        break;
    }
    return gHint != 0;
}

void Xform_HoverExit(GObjRef obj, void* refcon) {
    // The filter is run again for its side effect: it sets the hint that is shown in the next
    // line.
    if (obj && Xform_BackClickFilter(obj, 0, refcon))
        Status_SetListMessage(gHint);
    else
        Status_ClearMessage(0);
}

Bool Xform_ObjectClick(GObjRef obj, GObjRef proxy, int32_t, void* refcon, int64_t* result) {
    gClicked = obj;
    gClickedProxy = proxy;
    // The click is always answered as taken, also when the object fits no case and no mark
    // changes.
    const int32_t handled = Xform_HandleBackClick(static_cast<DialogDataRecord*>(refcon));
    if (result) *result = handled;
    return 1;
}

int32_t Xform_HandleBackClick(DialogDataRecord* controls) {
    GObjRef obj = gClicked;
    GObjRef proxy = gClickedProxy;
    gClicked = gClickedProxy = nullptr;
    if (!obj || !controls) return 1;
    const uint32_t genus = obj->d.genus;
    const int64_t transformation = controls[kXformRecTransformation].d.i;
    if (transformation == kXformTranslate) {
        // A reference into the record, so that each assignment to mode below changes the dialog
        // itself.
        int64_t& mode = controls[kXformRecTranslateMode].d.i;
        if (IsPoint(obj)) {
            // The last two points clicked form the vector. Clicking A and then B makes A the end
            // first, then moves it to the start with B as the end. The old end must be moved
            // before the new one overwrites it.
            if (GObjRef end = Marked(kRoleSlotVectorEnd)) Role_SetMarkedObject(kRoleSlotVectorStart, end, nullptr, 0);
            Role_SetMarkedObject(kRoleSlotVectorEnd, obj, proxy, 1);
            // After the very first point there is no start yet, so the mode waits for the second.
            if (Marked(kRoleSlotVectorStart)) mode = 2;
        } else if (Genus_IsA(genus, kGenusDistanceMeasurement)) {
            uint32_t slot = kRoleSlotDistance;
            if (mode == 2) {
                mode = 0;
            } else if (mode == 1) {
                const uint32_t behaviour = Dlg_GetTranslateMarkedDistanceBehavior();
                // In rectangular mode the dialog decides which component the distance is for: 0 is
                // the first, 1 the second, and any other answer uses the pair slot.
                slot = behaviour == 0 ? kRoleSlotDistance : behaviour == 1 ? kRoleSlotSecondDistance : kRoleSlotDistancePair;
            }
            Role_SetMarkedObject(slot, obj, proxy, 1);
        } else if (IsAngleValue(obj)) {
            Role_SetMarkedObject(Genus_IsA(genus, kGenusAngleMarker) ? kRoleSlotAngleMarker : kRoleSlotAngleMeasurement,
                                 obj, proxy, 1);
            mode = 0;
        }
    } else if (IsPoint(obj)) {
        Role_SetMarkedObject(kRoleSlotCenter, obj, proxy, 1);
    } else if (transformation == kXformRotate && IsAngleValue(obj)) {
        Role_SetMarkedObject(Genus_IsA(genus, kGenusAngleMarker) ? kRoleSlotAngleMarker : kRoleSlotAngleMeasurement, obj,
                             proxy, 1);
        controls[kXformRecRotationMarked].d.i = 1;
    } else if (transformation == kXformDilate && Genus_IsA(genus, kGenusPlainMeasurement)) {
        Role_SetMarkedObject(kRoleSlotRatioMeasurement, obj, proxy, 1);
        controls[kXformRecRatioMarked].d.i = 1;
    } else if (transformation == kXformDilate && obj->d.kind == kKindStraight) {
        // The previous denominator is read before the new one replaces it and then becomes the
        // numerator. Clicking segment a and then b gives the ratio a/b. After one click there is
        // no numerator yet unless one was marked before, and the ratio is not switched to marked.
        GObjRef previous = Marked(kRoleSlotRatioDenominator);
        Role_SetMarkedObject(kRoleSlotRatioDenominator, obj, nullptr, 0);
        if (previous && previous != obj) Role_SetMarkedObject(kRoleSlotRatioNumerator, previous, nullptr, 1);
        if (Marked(kRoleSlotRatioNumerator)) controls[kXformRecRatioMarked].d.i = 1;
    }
    // The marks and flags are read when a request is built, so the preview has to be rebuilt for
    // the click to show.
    Xform_UpdatePreview(controls);
    return 1;
}

// ---- The command ------------------------------------------------------------------------------------------

void UIC_Transform_actionProc(uint32_t argument) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || argument > kXformReflect) return;
    DialogDataRecord* controls = sketch->transformControls;
    // Markers and texts are not transformed; neither are kinds that cannot
    // map their geometry (loci, grids, iterated images, markers).
    for (GObjRef obj = sketch->firstSelGObj; obj;) {
        // The next object is taken first, because deselecting takes the object out of the chain
        // being walked.
        GObjRef next = obj->nextSelGObj;
        if (Genus_IsA(obj->d.genus, kGenusMarker) || Genus_IsA(obj->d.genus, kGenusText) || !Xform_CanTransform(obj))
            Sel_DeselectObject(obj);
        obj = next;
    }
    if (argument == kXformReflect) {
        if (!Role_GetMarkedMirror()) {
            TnqErr_Report(kAlertNoMirror, 1);
            return;
        }
        // Reflection has no typed values, so it needs no dialog, no preview and no change of
        // units.
        XformRequest request{};
        request.relation = kConstraintReflect;
        if (Xform_BuildRequest(controls, &request, 0)) Xform_ConstructImages(&request);
        return;
    }
    gPreview = XformPreview{};
    uint32_t count = 0;
    // This copy is what each removal of the preview restores, so it is taken after the objects
    // that cannot be mapped have been deselected.
    if (!Sel_GetList(&count, &gPreview.savedSelection, 0)) gPreview.savedSelection = 0;
    gPreview.savedCount = count;
    controls[kXformRecTransformation].d.i = argument;
    // This return lies before the units are converted and the dialog is marked as open, so only
    // the saved selection has to be given back.
    if (argument != kXformTranslate &&
        !Role_GetMarkedCenter(argument == kXformRotate ? kRoleCenterForRotate : kRoleCenterForDilate)) {
        GObjList_Dispose(&gPreview.savedSelection);
        return;
    }
    Xform_ConvertDialogUnits(argument, controls, 1);
    controls[kXformRecDialogOpen].d.i = 1;
    // The first preview shows the remembered values before the user changes anything. It needs the
    // flag set above and values already in the sketch's units.
    Xform_UpdatePreview(controls);
    Hover_Begin(Xform_BackClickFilter, nullptr, Xform_HoverExit, Xform_ObjectClick, nullptr, 0, controls);
    Hover_Enable(1);
    // The dialog gets Xform_UpdatePreview as its callback, and the help number is 2, 3 or 4 for
    // translate, rotate and dilate.
    const Bool confirmed = OS_RunDialog(argument, controls, Xform_UpdatePreview, kHelpTranslate + argument, 1);
    Hover_End();
    controls[kXformRecDialogOpen].d.i = 0;
    // With the flag now cleared this removes the last preview and restores the selection. It must
    // come before the saved list is disposed of, and before the final images are made from the
    // selection.
    Xform_UpdatePreview(controls);
    GObjList_Dispose(&gPreview.savedSelection);
    gPreview = XformPreview{};
    if (confirmed) {
        XformRequest request{};
        // The relation is chosen anew, since clicks and typing may have changed the flags and
        // marks while the dialog was open. This time alerts are shown and the images are labelled.
        request.relation = Xform_RelationFromDialog(controls);
        if (Xform_BuildRequest(controls, &request, 0)) Xform_ConstructImages(&request);
    }
    // Comes last because Xform_BuildRequest reads the values in the sketch's units. It runs after
    // a cancel too, so the records are back in radians and pixels whenever no dialog is open.
    Xform_ConvertDialogUnits(argument, controls, 0);
}
