// The selection summary the enable rules read, and the 25 availability
// predicates.
//
// One walk over the selection chain fills the counts, flags and style sets;
// the costly answers (collinearity, intersection counts) wait until a rule
// asks and are kept until the next analysis.
#include <cmath>

#include "engine/base/color.h"
#include "engine/base/geom.h"
#include "engine/commands/propdlg.h"
#include "engine/commands/uic.h"
#include "engine/commands/uic_local.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/imageclass.h"
#include "engine/core/role.h"
#include "engine/interact/motion.h"
#include "engine/interact/track.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfsedit.h"
#include "engine/objects/button.h"
#include "engine/objects/circle.h"
#include "engine/objects/classdata.h"
#include "engine/objects/coordsys.h"
#include "engine/objects/isect.h"
#include "engine/objects/iterate.h"
#include "engine/objects/locus.h"
#include "engine/objects/point.h"
#include "engine/objects/polygon.h"
#include "engine/objects/straight.h"
#include "engine/objects/table.h"
#include "platform/os.h"

namespace {

// Shared state behind the predicates and getters. UIC_AnalyseSelection rewrites it whole and
// stamps it with the sketch and its selectionStability. ComputeCollinear, SolutionCount and
// UIC_SelectionIntersectionCount then add their answers on demand, so these hold for the selection
// as it was when first asked about. Most getters return what is stored without checking the stamp.
UIC_SelectionSummary gSummary;

// Tolerances of the collinear and concyclic tests, in sketch pixels.
constexpr double kConcyclicTolerance = 0.0008;

// Compared with UIC_GetEntryCommand in the predicates, where two menu entries share one rule but
// differ in what they accept.
constexpr uint32_t kCommandLocus = 21;
constexpr uint32_t kCommandIncreaseIterations = 134;

// Genus_IsA also accepts descendants, so naming a broad genus covers the ones below it. An empty
// list gives 0.
Bool IsOneOf(uint32_t genus, std::initializer_list<uint32_t> genera) {
    for (uint32_t g : genera)
        if (Genus_IsA(genus, g)) return 1;
    return 0;
}

// A kind's label query (word 18), or a text category 1..5, says the object
// can carry a label.
Bool CanCarryLabel(GObjRef obj) {
    // The range test relies on the text categories from captions to axis numbers being consecutive
    // values. Labels fall outside it and go through the geometry query instead.
    const GObjKindRow& row = GObj_KindRow(obj->d.kind);
    if (row.textCategory >= kTextTypeCaptions && row.textCategory <= kTextTypeAxisNumbers) return 1;
    return GObj_LabelFollowsGeometry(obj);
}

// The object shows text: a shown label, or a kind of text category 1..5.
Bool ShowsText(GObjRef obj) {
    const uint32_t category = GObj_KindRow(obj->d.kind).textCategory;
    return Label_IsShown(obj) || (category >= kTextTypeCaptions && category <= kTextTypeAxisNumbers);
}

// A set of style values as the style items read it: value v is present.
void NoteStyle(uint8_t* set, uint32_t size, int32_t value) {
    // Negative values are rejected before the cast, which would otherwise turn them into large
    // indexes. Values outside the set are dropped, and several can be present together: strokes 0
    // and 2 in one selection leave set[0] and set[2] at 1.
    if (value >= 0 && static_cast<uint32_t>(value) < size) set[value] = 1;
}

// The sketch pointer alone is not enough, because the selection can change within one sketch; the
// stability value catches that.
Bool SummaryIsCurrent() {
    Sketch* sketch = Sketch_GetCurrent();
    return sketch && gSummary.sketch == sketch && gSummary.selectionStability == sketch->selectionStability &&
           !gSummary.flag[kUICFlagNoSketch];
}

// ---- Geometry of the selection -----------------------------------------------------------

// The first three selected points, chain order: the first is tested against
// the line through the second and the third.
void ComputeCollinear() {
    UIC_SelectionSummary& s = gSummary;
    // Computed once per analysis. The marker is set before the work, so the early returns below
    // are remembered too and leave the defaults: collinear 1, behind 0.
    if (s.collinearComputed) return;
    s.collinearComputed = 1;
    s.collinear = 1;
    s.behind = 0;
    RealPoint p[3];
    // With fewer than three points UIC_NthSelected gives null, UIC_PointLocation refuses it, and
    // the selection counts as collinear.
    for (uint32_t i = 0; i < 3; ++i)
        if (!UIC_PointLocation(UIC_NthSelected(kGenusPoint, i), &p[i])) return;
    int32_t side = 0;
    double param = 0;
    // When no relation to the line can be had, the default of collinear stands.
    if (!Geom_RelatePointToLine(p[1], p[2], p[0], nullptr, &param, nullptr, nullptr, &side)) return;
    s.collinear = side == 0 ? 1 : 0;
    // A point off the line is not reported as behind, whatever its parameter.
    s.behind = s.collinear && param < 0 ? 1 : 0;
}

// The selected points lie on the selected circle, or without one on the
// circle about the first selected point (selection order) through the
// second.
Bool PointsConcyclic() {
    // Gathers the points, settles on a circle, then tests each remaining point against it. With a
    // usable selected circle and no points there is nothing to refute, so the answer is 1.
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return 0;
    GeomCircle circle{};
    Bool haveCircle = 0;
    // If the selected circle yields no record, haveCircle stays 0 and the circle is built from the
    // points instead.
    if (GObjRef c = UIC_NthSelected(kGenusCircle, 0)) haveCircle = Circle_GetRecord(c, &circle);
    // Selection order is the chain reversed: collect the points oldest first.
    RealPoint points[64];
    uint32_t n = 0;
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) {
        if (!Genus_IsA(obj->d.genus, kGenusPoint)) continue;
        // The buffer holds 64 points; a 65th ends the test with 0 instead of writing past the end.
        if (n == 64) return 0;
        if (!UIC_PointLocation(obj, &points[n])) return 0;
        ++n;
    }
    // Swaps the ends inward to restore selection order. This matters when no circle is selected,
    // because points[0] then becomes the centre and points[1] sets the radius.
    for (uint32_t i = 0; i < n / 2; ++i) {
        RealPoint t = points[i];
        points[i] = points[n - 1 - i];
        points[n - 1 - i] = t;
    }
    uint32_t first = 0;
    if (!haveCircle) {
        if (n < 2) return 0;
        const double dx = points[1].x - points[0].x;
        const double dy = points[1].y - points[0].y;
        Geom_MakeCircleRecord(points[0], &circle, std::sqrt(dx * dx + dy * dy));
        // The centre is not on the circle and the second point defines it, so testing starts at
        // the third. Exactly two points therefore pass without a test.
        first = 2;
    }
    const double r = circle.radius;
    for (uint32_t i = first; i < n; ++i) {
        const double dx = points[i].x - circle.centre.x;
        const double dy = points[i].y - circle.centre.y;
        // Comparing squares avoids a root. Since d² - r² is about 2r(d - r), scaling the limit by
        // r allows a distance error near 0.0004 at any size. For r = 100 the limit is 0.08: d =
        // 100.0003 gives about 0.06 and passes, d = 100.0005 gives about 0.1 and fails. The
        // negated form also rejects NaN, and a zero radius fails any point tested.
        if (!(std::fabs(dx * dx + dy * dy - r * r) < kConcyclicTolerance * r)) return 0;
    }
    return 1;
}

// The line records of the first two selected straight objects.
Bool FirstTwoStraights(GeomLine lines[2], int32_t shapes[2]) {
    // Both entries are filled when this returns 1; after a 0 the arrays may be partly written and
    // must not be used.
    for (uint32_t i = 0; i < 2; ++i) {
        GObjRef obj = UIC_NthSelected(kGenusStraight, i);
        if (!obj || !Straight_GetLine(obj, &lines[i], &shapes[i], nullptr)) return 0;
    }
    return 1;
}

Bool StraightsShareEndpoint() {
    GeomLine lines[2];
    int32_t shapes[2];
    if (!FirstTwoStraights(lines, shapes)) return 0;
    RealPoint shared;
    if (!Geom_LinesShareEndpoint(&lines[0], shapes[0], &lines[1], shapes[1], nullptr, &shared, nullptr)) return 0;
    // A third selected object, when there is one, is a point at the vertex.
    Sketch* sketch = Sketch_GetCurrent();
    // The sketch needs no null check here, since FirstTwoStraights found objects in it. Straights
    // are skipped, and anything else must be a point whose coordinates equal the shared endpoint
    // exactly, with no tolerance.
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) {
        if (Genus_IsA(obj->d.genus, kGenusStraight)) continue;
        RealPoint at;
        if (!UIC_PointLocation(obj, &at) || at.x != shared.x || at.y != shared.y) return 0;
    }
    return 1;
}

int32_t SolutionCount() {
    UIC_SelectionSummary& s = gSummary;
    // -2 means not yet counted. Zero cannot serve as the marker because it is a real answer.
    if (s.solutionCount != -2) return s.solutionCount;
    GObjRef a = UIC_NthSelected(kGenusPath, 0);
    GObjRef b = UIC_NthSelected(kGenusPath, 1);
    int32_t count = -1;
    // The operands are passed by address, so the count must use a and b as they stand after the
    // ordering call. A refused pair keeps -1.
    if (a && b && Isect_OrderOperands(&a, &b)) count = Isect_CountSolutions(a, b);
    // Failure is stored as 0, so both solution predicates answer 0 for it and the count is not
    // tried again.
    s.solutionCount = count < 0 ? 0 : count;
    return s.solutionCount;
}

// The pairs of the chain: two points, or a value followed by a parameter.
Bool SelectionIsPairs() {
    Sketch* sketch = Sketch_GetCurrent();
    // Relies on UIC_Predicate having checked that a sketch is current. The walk takes two objects
    // at a time: an odd count fails at the missing partner, and an empty selection passes.
    GObjRef obj = sketch->firstSelGObj;
    while (obj) {
        GObjRef second = obj->nextSelGObj;
        if (!second) return 0;
        const Bool points = Genus_IsA(obj->d.genus, kGenusPoint) && Genus_IsA(second->d.genus, kGenusPoint);
        // The order matters: the value must come first in the chain. As the chain runs from newest
        // to oldest, that means the parameter was selected before its value.
        const Bool valueParameter =
            Genus_IsA(obj->d.genus, kGenusValueText) && UIC_IsParameterGenus(second->d.genus);
        if (!points && !valueParameter) return 0;
        obj = second->nextSelGObj;
    }
    return 1;
}

Bool ButtonMayBeRedefined() {
    Sketch* sketch = Sketch_GetCurrent();
    GObjRef first = sketch->firstSelGObj;
    if (!first || !Genus_IsA(first->d.genus, kGenusActionButton)) return 0;
    const uint32_t kind = Button_GetKind(first);
    // For hide and show buttons the first object in the chain decides, and the rest of the
    // selection is not examined. A presentation button needs the whole selection to be action
    // buttons.
    if (kind == kButtonKindHide || kind == kButtonKindShow) return 1;
    if (kind != kButtonKindPresent) return 0;
    for (GObjRef obj = first; obj; obj = obj->nextSelGObj)
        if (!Genus_IsA(obj->d.genus, kGenusActionButton)) return 0;
    return 1;
}

}  // namespace

// ---- Shared lookups ------------------------------------------------------------------------

GObjRef UIC_NthSelected(uint32_t genus, uint32_t n) {
    // n counts from zero among matching objects only, in chain order, so n = 0 is the most
    // recently selected match. With n = 1 the first match lowers n to 0 and the second is
    // returned. Too few matches, or no sketch, give null.
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return nullptr;
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) {
        if (!Genus_IsA(obj->d.genus, genus)) continue;
        if (n-- == 0) return obj;
    }
    return nullptr;
}

Bool UIC_PointLocation(GObjRef obj, RealPoint* at) {
    // The kind is checked before the point data is read. On failure the output is left untouched,
    // so callers must test the result.
    if (!obj || obj->d.kind != kKindPoint) return 0;
    const PointData* p = Point_Data(obj);
    *at = {p->x, p->y};
    return 1;
}

Bool UIC_ObjectTakesTextStyle(GObjRef obj) {
    const GObjKindRow& row = GObj_KindRow(obj->d.kind);
    if (row.textCategory >= kTextTypeCaptions && row.textCategory <= kTextTypeAxisNumbers) return 1;
    // A label counts only while it is shown, unlike in CanCarryLabel, where the ability to have
    // one is enough.
    return row.textCategory == kTextTypeLabels && GObj_LabelFollowsGeometry(obj) && Label_IsShown(obj);
}

// ---- The analysis ----------------------------------------------------------------------------

void UIC_AnalyseSelection() {
    UIC_SelectionSummary& s = gSummary;
    const Bool controllerVisible = OS_MotionControllerIsVisible();
    // Clears every field, the stamp and lazy answers included. Values whose starting state is not
    // the default must therefore be set after this line.
    s = UIC_SelectionSummary{};
    s.flag[kUICFlagControllerVisible] = controllerVisible;
    // Marks both counts as unasked, so the next query computes them for the new selection.
    s.intersections = -2;
    s.solutionCount = -2;
    s.arrowStyle = 4;
    s.arrowDirection = 3;
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) {
        // The return skips the stamping at the end, and SummaryIsCurrent treats this flag as not
        // current.
        s.flag[kUICFlagNoSketch] = 1;
        OS_Menu_UpdateColorMenus(0, nullptr);
        return;
    }
    uint8_t* flag = s.flag;
    // The flags for "all" start at 1 and are cleared by the first counterexample, so an empty
    // selection leaves them set. The show-text flag is the exception and needs at least one
    // object.
    flag[kUICFlagAllTraced] = 1;
    flag[kUICFlagAllLabelsShown] = 1;
    flag[kUICFlagAllHaveLabelPage] = 1;
    flag[kUICFlagValuesDefined] = 1;
    flag[kUICFlagAllStopped] = 1;
    flag[kUICFlagAllShowText] = sketch->firstSelGObj ? 1 : 0;
    Bool someTransformable = 0, allTransformable = 1, allPointsPathsPictures = 1;
    Motion_RefreshMovedList();

    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) {
        const uint32_t genus = obj->d.genus;
        ++s.selectedCount;
        if (Genus_IsA(genus, kGenusMeasurement)) {
            double value = 0;
            // One measurement without a finite value clears the flag; objects of other genera do
            // not affect it.
            if (!Point_ReadFiniteValue(obj, &value)) flag[kUICFlagValuesDefined] = 0;
        }
        // Counts the exact genus here; ancestors receive their share in the loop after the walk.
        // The bound keeps a larger genus number out of the array.
        if (genus < kUICSummaryGenera) ++s.count[genus];
        if (Iterate_IsIterable(obj)) flag[kUICFlagSomeIterable] = 1;
        if (obj->d.relation == kConstraintColorizeUnivariate) flag[kUICFlagSomeColorized] = 1;
        s.commonGenus = Genus_CommonSuper(genus, s.commonGenus);

        const uint32_t style = GObj_StyleFlags(obj);
        if (style & kStyleFigure) {
            flag[kUICFlagSomeTraceable] = 1;
            if (obj->d.isTraced)
                flag[kUICFlagSomeTraced] = 1;
            else
                flag[kUICFlagAllTraced] = 0;
        } else {
            flag[kUICFlagSomeUntraceable] = 1;
        }
        // The first coloured object supplies the reference and later ones are compared with it.
        // The flag must be set after the comparison, because it tells whether a reference exists
        // yet.
        if (style & kStyleColor) {
            if (!flag[kUICFlagSomeColored])
                s.commonColor = obj->d.color;
            else if (!Color_RGBEqual(s.commonColor, obj->d.color))
                s.colorsDiffer = 1;
            flag[kUICFlagSomeColored] = 1;
        }
        // Each render value is read only under its own style bit, so objects without that style
        // add nothing to the sets.
        if (style & kStyleStroke) NoteStyle(s.lineStroke, 3, obj->d.render.line.stroke);
        if (style & kStyleWidth) NoteStyle(s.lineWidth, 4, obj->d.render.line.width);
        if (style & kStylePointStyle) NoteStyle(s.pointStyle, 4, obj->d.render.point.style);

        // The two tests overlap: status 2 sets the moving flag and clears all-stopped, while
        // status 3 sets the moving flag and leaves all-stopped alone. Both flags can thus be 1
        // together.
        if (obj->motionStatus >= 2) flag[kUICFlagSomeMoving] = 1;
        if (obj->motionStatus < 3) flag[kUICFlagAllStopped] = 0;
        if (!PropDlg_ObjectHasPage(obj, kPropDlgPageLabel)) flag[kUICFlagAllHaveLabelPage] = 0;
        // Objects that cannot carry a label do not spoil the all-labels-shown flag.
        if (CanCarryLabel(obj)) {
            flag[kUICFlagSomeCanLabel] = 1;
            if (!Label_IsShown(obj)) flag[kUICFlagAllLabelsShown] = 0;
        }
        if (!ShowsText(obj)) flag[kUICFlagAllShowText] = 0;
        if (UIC_ObjectTakesTextStyle(obj)) {
            // The flag doubles as the "already started" mark: the last argument is 1 for the first
            // styled object and 0 for later ones. Setting the flag earlier would lose that
            // distinction.
            MFS_Style_KeepCommon(&s.commonStyle, &obj->r.style, flag[kUICFlagCommonStyle] ? 0 : 1);
            flag[kUICFlagCommonStyle] = 1;
        }
        if (GObjList_Count(obj->parents) > 0) flag[kUICFlagSomeHaveParents] = 1;
        if (GObjList_Count(obj->children) > 0) flag[kUICFlagSomeHaveChildren] = 1;
        if (obj->d.kind == kKindSampledCurve) flag[kUICFlagSomeSampledCurve] = 1;
        if (GObj_IsMotionTarget(obj)) {
            s.motionGenus = Genus_CommonSuper(genus, s.motionGenus);
            ++s.motionCount;
            flag[kUICFlagSomeMotionTarget] = 1;
        }
        // Markers and text may accompany a transformable object but do not suffice alone: a point
        // with a text passes, a text by itself does not.
        if (IsOneOf(genus, {kGenusPointLike, kGenusPathFigure, kGenusPicture})) someTransformable = 1;
        if (!IsOneOf(genus, {kGenusPointLike, kGenusPathFigure, kGenusPicture, kGenusMarker, kGenusText}))
            allTransformable = 0;
        if (!IsOneOf(genus, {kGenusPointLike, kGenusPath, kGenusPicture})) allPointsPathsPictures = 0;
    }

    // Each genus counts the objects below it too.
    for (uint32_t g = kUICSummaryGenera - 1; g >= 1; --g) {
        const uint32_t parent = GenusTable[g].parentOrFirst;
        if (parent < g) s.count[parent] += s.count[g];
    }

    if (s.selectedCount == 2 && s.count[kGenusPoint] == 2) {
        RealPoint a, b;
        // The count of 2 guarantees that both chain links exist. Coordinates are compared exactly,
        // so the slightest difference makes the points distinct.
        flag[kUICFlagTwoDistinctPoints] = UIC_PointLocation(sketch->firstSelGObj, &a) &&
                                                  UIC_PointLocation(sketch->firstSelGObj->nextSelGObj, &b) &&
                                                  (a.x != b.x || a.y != b.y)
                                              ? 1
                                              : 0;
    }
    // The count test comes first and protects the access to the first object when nothing is
    // selected.
    flag[kUICFlagOneCalculation] = s.selectedCount == 1 && sketch->firstSelGObj->d.kind == kKindCalculation;
    flag[kUICFlagTransformable] = someTransformable && allTransformable;
    flag[kUICFlagPointsPathsPictures] = s.selectedCount > 0 && allPointsPathsPictures;
    flag[kUICFlagSomePointLike] = s.count[kGenusPointLike] + s.count[kGenusPathFigure] != 0;
    GObjRef coordSys = Role_GetMarkedObject(kRoleSlotCoordSys);
    // Having no marked system counts as rectangular. The flag is cleared only for a marked grid
    // whose form is 0.
    flag[kUICFlagRectangularSystem] =
        !coordSys || coordSys->d.kind != kKindGrid || CoordSys_Data(coordSys)->form != 0 ? 1 : 0;
    const uint32_t modal = Track_GetModalState();
    flag[kUICFlagMotionRunning] = (modal & kModalMotions) ? 1 : 0;
    flag[kUICFlagMotionPaused] = (modal & kModalPaused) ? 1 : 0;
    flag[kUICFlagShift] = UIC_IsShiftDown();
    flag[kUICFlagAnySketchRunning] = Motion_RunningCount() != 0;

    // The colour menus are left alone while an edit is active. A null colour is passed when
    // nothing is coloured or the colours differ.
    if (!UIC_EditActive(sketch))
        OS_Menu_UpdateColorMenus(flag[kUICFlagSomeColored],
                                 flag[kUICFlagSomeColored] && !s.colorsDiffer ? &s.commonColor : nullptr);

    // The stamp that SummaryIsCurrent compares; a later change of sketch or selectionStability
    // makes the summary stale.
    s.sketch = sketch;
    s.selectionStability = sketch->selectionStability;
    // Packs count and genus into one word and mixes in the low 32 bits of the sketch address.
    // Three objects with common genus 5 give 0x00050003 before the mixing. Different selections
    // can share a key, for instance two with equal count and common genus in the same sketch.
    s.changeKey = (static_cast<uint32_t>(s.selectedCount) | s.commonGenus << 16) ^
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sketch));
}

// Hands out the live summary, not a copy; the next analysis changes it under anyone holding the
// reference.
const UIC_SelectionSummary& UIC_Summary() { return gSummary; }

// Lasts until the next analysis puts back 4 and 3.
void UIC_SummaryCacheArrowStyle(uint32_t style, uint32_t direction) {
    gSummary.arrowStyle = style;
    gSummary.arrowDirection = direction;
}

// A flag number out of range reads as 0.
Bool UIC_GetSelectionFlag(uint32_t n) { return n < kUICSummaryFlags ? gSummary.flag[n] : 0; }

void UIC_GetSelectionGenus(uint32_t* genus, int32_t* count) {
    if (genus) *genus = gSummary.commonGenus;
    if (count) *count = gSummary.selectedCount;
}

void UIC_GetSelectionSummary(uint32_t* motionGenus, int32_t* motionCount) {
    if (motionGenus) *motionGenus = gSummary.motionGenus;
    if (motionCount) *motionCount = gSummary.motionCount;
}

// Without a styled object it returns 0 and leaves the output alone. A null pointer turns the call
// into a plain test.
Bool UIC_GetSelectionTextStyle(MFS_Style* style) {
    if (!gSummary.flag[kUICFlagCommonStyle]) return 0;
    if (style) *style = gSummary.commonStyle;
    return 1;
}

// Unlike the other getters, refuses a stale summary and an empty selection, leaving the outputs
// unwritten.
Bool UIC_GetValidSelectionGenus(uint32_t* genus, Bool* plural) {
    if (!SummaryIsCurrent() || gSummary.selectedCount < 1) return 0;
    if (genus) *genus = gSummary.commonGenus;
    if (plural) *plural = gSummary.selectedCount > 1 ? 1 : 0;
    return 1;
}

int32_t UIC_SelectionIntersectionCount() {
    UIC_SelectionSummary& s = gSummary;
    if (s.intersections != -2) return s.intersections;
    // Stored before the work so that the early returns below are cached as 0 and not repeated.
    s.intersections = 0;
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !sketch->firstSelGObj || !sketch->firstSelGObj->nextSelGObj) return 0;
    GObjRef objects[2] = {sketch->firstSelGObj, sketch->firstSelGObj->nextSelGObj};
    GeomLine lines[2];
    int32_t shapes[2];
    Bool straight[2];
    Bool flattened = 0;  // an arc or circle momentarily straight
    GeomCircle circles[2];
    for (int i = 0; i < 2; ++i) {
        Bool isArc = 0;
        // The line form is tried first, so a flattened arc is intersected as a line and a circle
        // record is needed only when that fails. An object that is neither ends the count at 0.
        straight[i] = Straight_GetLine(objects[i], &lines[i], &shapes[i], &isArc);
        if (straight[i] && isArc) flattened = 1;
        if (!straight[i] && !Circle_GetRecord(objects[i], &circles[i])) return 0;
    }
    int32_t count = 0;
    if (straight[0] && straight[1]) {
        count = Geom_IntersectLines(&lines[0], shapes[0], &lines[1], shapes[1], nullptr, nullptr) ? 1 : 0;
    } else if (straight[0] || straight[1]) {
        const int line = straight[0] ? 0 : 1;
        // Each root names one of the two possible crossings, so the count runs from 0 to 2.
        for (int32_t root : {-1, 1})
            if (Geom_IntersectLineCircle(&lines[line], shapes[line], &circles[1 - line], root, nullptr, nullptr))
                ++count;
    } else {
        for (int32_t root : {-1, 1})
            if (Geom_IntersectCircles(&circles[0], &circles[1], root, nullptr)) ++count;
    }
    // A flattened arc is handled as a line, which can give one crossing at most. Such a single hit
    // is reported as 2, while no hit stays 0.
    if (count == 1 && flattened) count = 2;
    s.intersections = count;
    return count;
}

// ---- Predicates ------------------------------------------------------------------------------

Bool UIC_Predicate(uint32_t p, int32_t entry) {
    // p picks the rule; entry matters only to rules 0, 14, 17 and 18. Some rules read the stored
    // summary and need UIC_AnalyseSelection to have run for this selection, while others walk the
    // chain afresh.
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return 0;
    GObjRef first = sketch->firstSelGObj;
    switch (p) {
        // Called for its side effect: it schedules an analysis for the entry and leaves the entry
        // available.
        case 0:
            Locus_ScheduleSelectionAnalysis(entry, 1);
            return 1;
        case 1:
            ComputeCollinear();
            return gSummary.collinear;
        case 2:
            return PointsConcyclic();
        // Shares one computation with rule 1, whichever is asked first.
        case 3:
            ComputeCollinear();
            return gSummary.behind;
        case 4: {
            GeomLine lines[2];
            int32_t shapes[2];
            return FirstTwoStraights(lines, shapes) &&
                   Geom_IntersectLines(&lines[0], shapes[0], &lines[1], shapes[1], nullptr, nullptr);
        }
        case 5:
            return first && (first->d.relation == kConstraintPlotFixedXFixedY ||
                             first->d.relation == kConstraintPlotFixedRhoFixedTheta);
        // An empty selection is even and passes.
        case 6:
            return gSummary.selectedCount % 2 == 0;
        case 7:
            return 1;
        // Asks about the front sketch, not the current one used by the other rules.
        case 8:
            return UIC_EditActive(Sketch_GetFront());
        case 9:
            return MFSEdit_IsEditingText();
        case 10:
            return UIC_EditActive(Sketch_GetFront()) && MFSEdit_HasSelectedText();
        case 11:
            return Role_GetMarkedObject(kRoleSlotCoordSys) != nullptr;
        case 12:
            return first && CoordSys_FindGrid(first) != nullptr;
        case 13:
            // Without this check the loop would accept an empty selection.
            if (!first) return 0;
            for (GObjRef obj = first; obj; obj = obj->nextSelGObj)
                if (!Iterate_IsPointChainImage(obj)) return 0;
            return 1;
        case 14:
            return Iterate_SelectionHasIteration(UIC_GetEntryCommand(entry) == kCommandIncreaseIterations);
        // The first object in the chain, the latest selected, must be a measurement and the rest
        // iterable. A measurement alone passes.
        case 15:
            if (!first || !Genus_IsA(first->d.genus, kGenusMeasurement)) return 0;
            for (GObjRef obj = first->nextSelGObj; obj; obj = obj->nextSelGObj)
                if (!Iterate_IsIterable(obj)) return 0;
            return 1;
        case 16:
            return first && Table_CanRemoveRow(first);
        case 17:
        // Both numbers share one body; the entry's command, not p, decides whether the base must
        // be a point on a path or a free object.
        case 18: {
            GObjRef base = first ? Color_GetParametricBase(first) : nullptr;
            if (!base) return 0;
            const Bool locus = UIC_GetEntryCommand(entry) == kCommandLocus;
            const uint32_t wanted = locus ? uint32_t{kConstraintPointOnPath} : uint32_t{kConstraintFree};
            return base->d.relation == wanted;
        }
        case 19: {
            GObjRef ray = UIC_NthSelected(kGenusRay, 0);
            GObjRef polygon = UIC_NthSelected(kGenusPolygon, 0);
            GeomLine line;
            return ray && polygon && Straight_GetLine(ray, &line, nullptr, nullptr) &&
                   Polygon_RayHit(&line, polygon, nullptr);
        }
        case 20:
            // Rules 20 and 21 split the same cached count, so at most one of them holds; with no
            // solutions neither does.
            return SolutionCount() == 1;
        case 21:
            return SolutionCount() > 1;
        case 22:
            return StraightsShareEndpoint();
        case 23:
            return SelectionIsPairs();
        case 24:
            return ButtonMayBeRedefined();
        // Unknown rule numbers answer 0.
        default:
            return 0;
    }
}
