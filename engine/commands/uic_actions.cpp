// The action slots and the action procedures of the command layer.
//
// A command that is chosen and enabled runs the procedure of the slot its
// update chose, with the argument chosen at the same time (its context bits
// removed).  A slot whose work belongs to a feature that is not in yet has
// no procedure: its commands stay disabled and choosing one does nothing.
// Slots whose platform part is empty on this platform (the application's
// own Open, Save, Close, Print…) have an empty procedure.
#include <cstring>

#include "engine/base/err.h"
#include "engine/base/geom.h"
#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/base/strres.h"
#include "engine/commands/propdlg.h"
#include "engine/commands/uic.h"
#include "engine/commands/uic_local.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/imageclass.h"
#include "engine/core/merge.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/documents/book.h"
#include "engine/interact/dragmerge.h"
#include "engine/interact/emphasis.h"
#include "engine/interact/motion.h"
#include "engine/interact/script.h"
#include "engine/interact/track.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfsedit.h"
#include "engine/objects/caption.h"
#include "engine/objects/circle.h"
#include "engine/objects/classdata.h"
#include "engine/objects/coordsys.h"
#include "engine/objects/isect.h"
#include "engine/objects/mark.h"
#include "engine/objects/path.h"
#include "engine/objects/straight.h"
#include "engine/objects/xform.h"
#include "platform/os.h"

namespace {

// String list 7: undo step names.
constexpr uint32_t kUndoActionHide = 7;
constexpr uint32_t kUndoActionShow = 8;

// Emphasis fade modes.
constexpr uint32_t kFadeOut = 0;
constexpr uint32_t kFadeIn = 3;
constexpr uint32_t kFadeOutSlow = 4;

// The Reset Next Labels question: string list 19.
constexpr uint32_t kLabelQuestionList = 19;
constexpr uint16_t kResetLabelsTitle = 144;
constexpr uint16_t kResetLabelsMessage = 145;

// Alert of Crop Picture without an intersection.
constexpr TnqErr kAlertCropApart = 435;

Sketch* Current() { return Sketch_GetCurrent(); }

void MarkModified(Sketch* sketch) { Book_SetModified(sketch->sketchbook, 1); }

Bool Exists(GObjRef obj) { return obj->geomExists && obj->d.hidden == 0; }

// The summary of the current sketch's selection as it stands now.
const UIC_SelectionSummary& FreshSummary() {
    const UIC_SelectionSummary& s = UIC_Summary();
    Sketch* sketch = Current();
    if (!sketch || s.sketch != sketch || s.selectionStability != sketch->selectionStability) UIC_AnalyseSelection();
    return UIC_Summary();
}

Bool ComputesAll(std::initializer_list<uint32_t> relations) {
    for (uint32_t r : relations)
        if (!Construct_GetComputeProc(r)) return 0;
    return 1;
}

// The selection in selection order; false (count 0) without memory.
Bool SelectionList(GObjListHandle* list, uint32_t* count) { return Sel_GetList(count, list, 0); }

// ---- Constructions ---------------------------------------------------------------------

// The root the intersection point computes first: relations 11 and 12 (a
// straight object and a curve) take the line-circle root of index +1 and
// -1 times the curve's orientation; relations 13 and 14 (two curves) the
// circles' root s, or for a curve and a momentarily straight arc the
// line-circle root as relations 11 and 12 do, -s when the curve comes
// first.
Bool FirstRootExists(uint32_t relation, GObjRef a, GObjRef b) {
    const int32_t s = relation == kConstraintIntersection1 || relation == kConstraintIntersection1OfCurves ? 1 : -1;
    GeomLine line;
    int32_t shape = 0;
    GeomCircle ca, cb;
    const Bool aCircle = Circle_GetRecord(a, &ca);
    const Bool bCircle = Circle_GetRecord(b, &cb);
    if (aCircle && bCircle) return Geom_IntersectCircles(&ca, &cb, s, nullptr);
    if (bCircle && Straight_GetLine(a, &line, &shape, nullptr))
        return Geom_IntersectLineCircle(&line, shape, &cb, s, nullptr, nullptr);
    if (aCircle && Straight_GetLine(b, &line, &shape, nullptr))
        return Geom_IntersectLineCircle(&line, shape, &ca, -s, nullptr, nullptr);
    return 0;
}

}  // namespace

void UIC_ConstructStraight_actionProc(uint64_t relation) {
    Sketch* sketch = Current();
    if (!sketch) return;
    GObjListHandle list = 0;
    uint32_t count = 0;
    if (!SelectionList(&list, &count)) return;
    // The points in selection order: point i joins point i + 1, the last
    // closing the loop (one object for two points).
    uint32_t n = 0;
    GObjRef* items = GObjList_GetItemsAndCount(list, &n);
    uint32_t points = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (Genus_IsA(items[i]->d.genus, kGenusPoint)) items[points++] = items[i];
    UIC_Plan plan;
    const uint32_t objects = points == 2 ? 1 : points;
    Bool ok = points >= 2 && UIC_PlanReserve(&plan, objects);
    for (uint32_t i = 0; ok && i < objects; ++i)
        ok = UIC_PlanAddParents(&plan, static_cast<uint32_t>(relation), {items[i], items[(i + 1) % points]});
    GObjList_Dispose(&list);
    if (ok) UIC_PlanBuild(&plan);
    UIC_PlanDispose(&plan);
}

void UIC_Intersect_actionProc(uint64_t) {
    Sketch* sketch = Current();
    if (!sketch) return;
    GObjListHandle list = 0;
    uint32_t count = 0;
    if (!SelectionList(&list, &count)) return;
    GObjRef a = GObjList_GetItem(list, 0), b = GObjList_GetItem(list, 1);
    GObjList_Dispose(&list);
    if (count != 2 || !a || !b) return;
    GeomCircle circle;
    // The curve is one operand, the straight object (or the other curve) the other.
    GObjRef curve = Circle_GetRecord(a, &circle) ? a : b;
    GObjRef other = curve == a ? b : a;
    if (!Circle_GetRecord(curve, &circle)) return;
    const Bool twoCurves = Circle_GetRecord(other, &circle);
    const uint32_t base = twoCurves ? kConstraintIntersection1OfCurves : kConstraintIntersection1;
    const Bool first = FirstRootExists(base, other, curve);
    const Bool second = FirstRootExists(base + 1, other, curve);
    UIC_Plan plan;
    Bool ok = 1;
    if (first != second) {
        ok = UIC_PlanAddParents(&plan, first ? base : base + 1, {other, curve});
    } else {
        ok = UIC_PlanAddParents(&plan, base, {other, curve}) && UIC_PlanAddParents(&plan, base + 1, {other, curve});
    }
    if (ok) UIC_PlanBuild(&plan);
    UIC_PlanDispose(&plan);
}

void UIC_PointOnObject_actionProc(uint64_t) {
    Sketch* sketch = Current();
    if (!sketch) return;
    GObjListHandle list = 0;
    uint32_t count = 0;
    if (!SelectionList(&list, &count)) return;
    const INT_Rect* visible = OS_UpdateSketchRect(sketch) ? &sketch->d.sketchRect : nullptr;
    UIC_Plan plan;
    Bool ok = UIC_PlanReserve(&plan, count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        GObjRef path = GObjList_GetItem(list, i);
        const PathClassRow* row = Path_ClassRow(path);
        if (!row || !row->randomPoint) continue;
        // The path class chooses where the point starts.
        double items[8] = {};
        const uint32_t n = row->parameterItems <= 8 ? row->parameterItems : 8;
        RealPoint scratch = {0.0, 0.0};
        row->randomPoint(path, 1, visible, items, nullptr, &scratch);
        GObjListHandle thread = 0;
        ok = n == 0 || GObjList_New(n, n, &thread);
        if (ok && n) std::memcpy(GObjList_Items(thread), items, n * sizeof(double));
        ok = ok && UIC_PlanAddParents(&plan, kConstraintPointOnPath, {path}, thread);
    }
    GObjList_Dispose(&list);
    if (ok) UIC_PlanBuild(&plan);
    UIC_PlanDispose(&plan);
}

void UIC_IntersectPaths_actionProc(uint64_t) {
    GObjRef a = UIC_NthSelected(kGenusPath, 0);
    GObjRef b = UIC_NthSelected(kGenusPath, 1);
    if (!a || !b || !Isect_OrderOperands(&a, &b)) return;
    const int32_t n = Isect_CountSolutions(a, b);
    if (n < 1) return;
    UIC_Plan plan;
    Bool ok = UIC_PlanReserve(&plan, static_cast<uint32_t>(n));
    for (int32_t i = 0; ok && i < n; ++i) {
        GObjListHandle thread = 0;
        ok = GObjList_New(1, 1, &thread);
        if (ok) GObjList_Items(thread)[0] = reinterpret_cast<GObjRef>(static_cast<uintptr_t>(i));
        ok = ok && UIC_PlanAddParents(&plan, kConstraintInterApproxPathStitchedPath_C, {a, b}, thread);
    }
    if (ok) UIC_PlanBuild(&plan);
    UIC_PlanDispose(&plan);
}

// Relation 58 for lines, 59 for circles, with the marked coordinate system.
void UIC_Equation_actionProc(uint64_t) {
    if (!Current()) return;
    GObjRef system = Role_GetMarkedCoordSys(1, 1, nullptr, nullptr, nullptr);
    if (!system) return;
    GObjListHandle list = 0;
    uint32_t count = 0;
    if (!SelectionList(&list, &count)) return;
    UIC_Plan plan;
    Bool ok = UIC_PlanReserve(&plan, count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        GObjRef obj = GObjList_GetItem(list, i);
        const uint32_t relation =
            Genus_IsA(obj->d.genus, kGenusLine) ? kConstraintLinearEquation : kConstraintQuadraticEquation;
        ok = UIC_PlanAddParents(&plan, relation, {obj, system});
    }
    GObjList_Dispose(&list);
    if (ok) UIC_PlanBuild(&plan);
    UIC_PlanDispose(&plan);
}

// Form bit 0 clear: abscissa and ordinate; set: polar distance and direction.
void UIC_MeasureCoordinates_actionProc(uint64_t form) {
    if (!Current()) return;
    GObjRef system = Role_GetMarkedCoordSys(1, 1, nullptr, nullptr, nullptr);
    if (!system) return;
    const Bool polar = (form & 1) != 0;
    const uint32_t first = polar ? kConstraintMeasurementPolarDistance : kConstraintMeasurementAbscissa;
    GObjListHandle list = 0;
    uint32_t count = 0;
    if (!SelectionList(&list, &count)) return;
    UIC_Plan plan;
    Bool ok = UIC_PlanReserve(&plan, 2 * count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        GObjRef point = GObjList_GetItem(list, i);
        if (!Genus_IsA(point->d.genus, kGenusPoint)) continue;
        ok = UIC_PlanAddParents(&plan, first, {point, system}) && UIC_PlanAddParents(&plan, first + 1, {point, system});
    }
    GObjList_Dispose(&list);
    if (ok) UIC_PlanBuild(&plan);
    UIC_PlanDispose(&plan);
}

void UIC_ValueOfPoint_actionProc(uint64_t) {
    GObjListHandle list = 0;
    uint32_t count = 0;
    if (!Current() || !SelectionList(&list, &count)) return;
    UIC_Plan plan;
    Bool ok = UIC_PlanReserve(&plan, count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        GObjRef point = GObjList_GetItem(list, i);
        GObjRef path = Genus_IsA(point->d.genus, kGenusPointOnPath) ? GObjList_GetItem(point->parents, 0) : nullptr;
        if (path) ok = UIC_PlanAddParents(&plan, kConstraintMeasurementValueOfPointOnPath, {point, path});
    }
    GObjList_Dispose(&list);
    if (ok) UIC_PlanBuild(&plan);
    UIC_PlanDispose(&plan);
}

// ---- Marks ------------------------------------------------------------------------------

void UIC_Mark_actionProc(uint64_t argument) {
    Sketch* sketch = Current();
    if (!sketch) return;
    uint32_t slot = static_cast<uint32_t>(argument);
    if (slot == kRoleSlotSecondStraight) {
        // The angle of two straight objects is marked as its three points.
        if (!UIC_BuildAnglePoints()) return;
        slot = kRoleSlotAngleLast;
    }
    if (slot == kRoleSlotCoordSys) {
        GObjRef first = sketch->firstSelGObj;
        Sel_DeselectAll();
        if (GObjRef grid = first ? CoordSys_FindGrid(first) : nullptr) Role_SetMarkedObject(slot, grid, nullptr, 1);
        return;
    }
    if (slot == kRoleSlotDistancePair) {
        // The distance measurement completes at once; a further selected
        // object becomes the marked distance.
        GObjRef measurement = UIC_NthSelected(kGenusDistanceMeasurement, 0);
        if (!measurement || !Role_SetMarkedObject(kRoleSlotDistancePair, measurement, nullptr, 1)) return;
        Sel_DeselectObject(measurement);
        if (GObjRef further = sketch->firstSelGObj) {
            if (Role_SetMarkedObject(kRoleSlotDistance, further, nullptr, 1)) Sel_DeselectObject(further);
        }
        return;
    }
    // In chain order (most recent first) each accepted object leaves the
    // selection and, unless its slot completes the role, the next one goes
    // to the next slot: the first-selected object ends in the last slot.
    GObjListHandle list = 0;
    uint32_t count = 0;
    if (!SelectionList(&list, &count)) return;
    for (uint32_t i = count; i-- > 0 && slot < kMarkedObjectSlots;) {
        GObjRef obj = GObjList_GetItem(list, i);
        if (!Role_SetMarkedObject(slot, obj, nullptr, 1)) continue;
        Sel_DeselectObject(obj);
        if (Role_IsCompletingSlot(slot)) break;
        ++slot;
    }
    GObjList_Dispose(&list);
}

// ---- Hide, show, delete, trace ---------------------------------------------------------------

void UIC_HideObjects_actionProc(uint64_t) {
    if (!Current()) return;
    GObjRef chain = Sel_ChainSelection();
    if (!chain) return;
    Sel_DeselectAll();
    Emphasis_FadeObjects(chain, kFadeOut, 0);
    for (GObjRef obj = chain; obj; obj = obj->nextArg) GObj_SetHiddenState(obj, 1, 0);
    const UndoDescriptor descriptor{kUndoActionHide, kUndoNameFromSelection, 0, nullptr};
    if (Undo_RecordObjectChain(&descriptor, chain, 0) == 0) return;
    // Without a record the objects come back as they were, selected.
    for (GObjRef obj = chain; obj; obj = obj->nextArg) {
        GObj_SetHiddenState(obj, 0, 0);
        Sel_SelectObject(obj);
    }
}

void UIC_ShowAllHidden_actionProc(uint64_t) {
    Sketch* sketch = Current();
    if (!sketch) return;
    GObjRef chain = nullptr;
    for (GObjRef obj = sketch->lastGObj; obj; obj = obj->prevGObj) {
        if (obj->d.hidden != 1) continue;
        obj->nextArg = chain;
        chain = obj;
    }
    Sel_DeselectAll();
    // With nothing hidden there is nothing to show and no step to undo.
    if (!chain) return;
    for (GObjRef obj = chain; obj; obj = obj->nextArg) GObj_SetHiddenState(obj, 0, 0);
    Emphasis_FadeObjects(chain, kFadeIn, 0);
    for (GObjRef obj = chain; obj; obj = obj->nextArg) Sel_SelectObject(obj);
    const UndoDescriptor descriptor{kUndoActionShow, kUndoNameFromSelection, 0, nullptr};
    if (Undo_RecordObjectChain(&descriptor, chain, 0) == 0) return;
    // Without a record the objects stay hidden.
    Sel_DeselectAll();
    for (GObjRef obj = chain; obj; obj = obj->nextArg) GObj_SetHiddenState(obj, 1, 0);
}

void UIC_Clear_actionProc(uint64_t) {
    Track_CancelModesExcept(kModalMotions | kModalPaused | kModalTextEdit);
    Sketch* sketch = Current();
    if (!sketch) return;
    if (UIC_EditActive(sketch))
        MFSEdit_RefreshSelection(sketch->mfsSession);
    else
        Sel_DeleteSelection();
}

void UIC_Trace_actionProc(uint64_t) {
    Sketch* sketch = Current();
    if (!sketch) return;
    // Off when every traceable selected object is traced, else on.
    const Bool trace = FreshSummary().flag[kUICFlagAllTraced] ? 0 : 1;
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) {
        if (!(GObj_StyleFlags(obj) & kStyleFigure)) continue;
        obj->d.isTraced = trace;
        if (!trace) Sketch_InvalObject(obj);
    }
    MarkModified(sketch);
    UIC_InvalidateGroup(kUICGroupSelection);
}

// ---- Selecting -------------------------------------------------------------------------------

void UIC_SelectAll_actionProc(uint64_t genus) {
    Sketch* sketch = Current();
    if (!sketch) return;
    if (UIC_EditActive(sketch)) {
        MFSEdit_SelectAll(sketch->mfsSession);
        return;
    }
    const uint32_t g = static_cast<uint32_t>(genus);
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
        if (!Exists(obj) || Sel_IsSelected(obj) || !GObj_KindRow(obj->d.kind).draw) continue;
        if (!Genus_IsA(obj->d.genus, g)) continue;
        // Select All Lines leaves the axes out.
        if (g == kGenusLine && Genus_IsA(obj->d.genus, kGenusAxis)) continue;
        Sel_SelectObject(obj);
    }
}

void UIC_SelectRelatives_actionProc(uint64_t children) {
    if (!Current()) return;
    GObjRef chain = Sel_ChainSelection();
    Sel_DeselectAll();
    for (GObjRef obj = chain; obj; obj = obj->nextArg) {
        const GObjListHandle relatives = children ? obj->children : obj->parents;
        const uint32_t n = GObjList_Count(relatives);
        if (n == 0) {
            Sel_SelectObject(obj);
            continue;
        }
        for (uint32_t i = 0; i < n; ++i) {
            GObjRef relative = GObjList_GetItem(relatives, i);
            if (relative && Exists(relative)) Sel_SelectObject(relative);
        }
    }
}

// ---- Labels, styles, arrangement --------------------------------------------------------------

void UIC_ShowLabels_actionProc(uint64_t show) {
    Sketch* sketch = Current();
    if (!sketch) return;
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj)
        if (GObj_LabelFollowsGeometry(obj)) Label_SetShowing(obj, show ? 1 : 0, nullptr, 1);
    UIC_InvalidateGroups(UIC_GroupMask(kUICGroupSelection) | UIC_GroupMask(kUICGroupTextEdit));
}

void UIC_Label_actionProc(uint64_t) {
    Sketch* sketch = Current();
    if (!sketch) return;
    const uint32_t count = Sel_Count();
    if (count == 0) {
        UniChar message[256];
        StrRes_GetUTF16(kLabelQuestionList, kResetLabelsMessage, message, 256);
        if (OS_MessageDialogFromList(kLabelQuestionList, kResetLabelsTitle, message, 0, 0))
            Label_InitSequencePool(sketch);
    } else if (count == 1) {
        GObjRef obj = sketch->firstSelGObj;
        if (GObj_LabelFollowsGeometry(obj) && !Label_IsShown(obj)) Label_SetShowing(obj, 1, nullptr, 1);
        PropDlg_Open(obj, kPropDlgPageLabel, 0, nullptr);
    } else {
        Label_RelabelSelection();
    }
    UIC_InvalidateGroups(UIC_GroupMask(kUICGroupSelection) | UIC_GroupMask(kUICGroupTextEdit));
}

namespace {

// The field of a render style that a style flag names.
int32_t& StyleField(GObjRenderStyle& r, uint32_t flag) {
    return flag == kStyleWidth ? r.line.width : flag == kStyleStroke ? r.line.stroke : r.point.style;
}

}  // namespace

// Bits 6-7 choose the style (0xC0 width, 0x80 stroke, 0x00 point style),
// bits 0-5 the value; bit 8 (Shift) keeps the defaults.
void UIC_SetStyle_actionProc(uint64_t argument) {
    Sketch* sketch = Current();
    if (!sketch) return;
    const uint32_t which = static_cast<uint32_t>(argument) & 0xC0;
    const int32_t value = static_cast<int32_t>(argument & 0x3F);
    const uint32_t flag = which == 0xC0 ? kStyleWidth : which == 0x80 ? kStyleStroke : kStylePointStyle;
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) {
        if (!(GObj_StyleFlags(obj) & flag)) continue;
        StyleField(obj->d.render, flag) = value;
        if (GObj_KindRow(obj->d.kind).kindFlags2 & kKindFlag2StyleRecomputes) {
            GObj_RecomputeAndRedraw(obj);
        } else {
            Sketch_InvalObject(obj);
        }
    }
    MarkModified(sketch);
    if (!(argument & 0x100)) {
        GObjRenderStyle defaults = *GObj_GetDefaultRenderStyle();
        StyleField(defaults, flag) = value;
        GObj_SetDefaultRenderStyle(&defaults);
    }
    UIC_InvalidateGroup(kUICGroupSelectionShift);
}

namespace {

// The layer orders of the ordered layer: the selected objects' range and
// the others', over the visible, existing objects.
struct OrderRanges {
    int64_t selectedMin = INT64_MAX, selectedMax = INT64_MIN;
    int64_t otherMin = INT64_MAX, otherMax = INT64_MIN;
    uint32_t selected = 0;
    uint32_t others = 0;
};

OrderRanges LayerRanges(Sketch* sketch) {
    OrderRanges r;
    GObjRef head = sketch->drawingLayerHead[kOrderedDrawingLayer];
    GObjRef obj = head;
    while (obj) {
        if (Exists(obj)) {
            const int64_t order = obj->d.layerOrder;
            if (Sel_IsSelected(obj)) {
                ++r.selected;
                r.selectedMin = order < r.selectedMin ? order : r.selectedMin;
                r.selectedMax = order > r.selectedMax ? order : r.selectedMax;
            } else {
                ++r.others;
                r.otherMin = order < r.otherMin ? order : r.otherMin;
                r.otherMax = order > r.otherMax ? order : r.otherMax;
            }
        }
        obj = obj->u.layer.next;
        if (obj == head) break;
    }
    return r;
}

Bool WouldMove(const OrderRanges& r, uint32_t toBack) {
    if (r.selected == 0 || r.others == 0) return 0;
    return toBack ? r.selectedMax >= r.otherMin : r.selectedMin <= r.otherMax;
}

}  // namespace

Bool UIC_ArrangeWouldMove(uint32_t toBack) {
    Sketch* sketch = Current();
    return sketch && WouldMove(LayerRanges(sketch), toBack);
}

// Bring to Front (0) and Send to Back (1) in the ordered layer of
// interiors and pictures.
void UIC_Arrange_actionProc(uint64_t toBack) {
    Sketch* sketch = Current();
    if (!sketch) return;
    const OrderRanges r = LayerRanges(sketch);
    if (!WouldMove(r, toBack ? 1 : 0)) return;
    // The moved objects in the layer's forward order, taken out first so
    // that relinking does not disturb the walk.
    auto* moved = static_cast<GObjRef*>(Mem_Allocate(size_t{r.selected} * sizeof(GObjRef), 0));
    if (!moved) return;
    uint32_t n = 0;
    GObjRef head = sketch->drawingLayerHead[kOrderedDrawingLayer];
    for (GObjRef obj = head; obj && n < r.selected;) {
        if (Exists(obj) && Sel_IsSelected(obj)) moved[n++] = obj;
        obj = obj->u.layer.next;
        if (obj == head) break;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // Bring to Front numbers forwards above the others; Send to Back
        // walks backwards below them.
        GObjRef obj = toBack ? moved[n - 1 - i] : moved[i];
        GObj_RemoveFromLayer(obj);
        const int64_t step = static_cast<int64_t>(i) + 1;
        obj->d.layerOrder = toBack ? r.otherMin - step : r.otherMax + step;
        GObj_InsertInLayer(obj);
        Sketch_InvalObject(obj);
    }
    Mem_Free(moved);
    UIC_InvalidateGroup(kUICGroupSelection);
    MarkModified(sketch);
}

// ---- Pictures ---------------------------------------------------------------------------------

void UIC_CropPicture_actionProc(uint64_t argument) {
    Sketch* sketch = Current();
    if (!sketch) return;
    GObjRef picture = nullptr;
    GObjRef polygon = nullptr;
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) {
        if (obj->d.kind == kKindPicture && !picture) picture = obj;
        if (Genus_IsA(obj->d.genus, kGenusPolygon) && !polygon) polygon = obj;
    }
    if (!picture || !polygon) return;
    const Bool meet = picture->geomExists && polygon->geomExists &&
                      INT_RectsIntersect(&picture->geomBounds, &polygon->geomBounds);
    if (argument == 0 && !meet && !TnqErr_Ask(kAlertCropApart, 0, 1)) return;
    UIC_Plan plan;
    if (UIC_PlanAddParents(&plan, kConstraintPictureCroppedByInterior, {picture, polygon})) {
        const Bool replace = meet && argument == 0;
        if (replace) {
            // The uncropped picture fades out and is hidden in the same step.
            picture->nextArg = nullptr;
            Emphasis_FadeObjects(picture, kFadeOutSlow, 0);
        }
        UIC_PlanBuild(&plan, replace);
    }
    UIC_PlanDispose(&plan);
}

// ---- Windows and palettes ---------------------------------------------------------------------

void UIC_ShowToolbox_actionProc(uint64_t show) {
    OS_ShowOrHideToolbox(show ? 0 : 1);
    UIC_InvalidateGroup(kUICGroupToolbox);
}

void UIC_TextPalette_actionProc(uint64_t show) {
    UIC_InvalidateGroup(kUICGroupTextPalette);
    OS_ShowTextStylePalette(show == 1 ? 1 : 0);
}

void UIC_Quit_actionProc(uint64_t) {
    Script_StopPlayback();
    OS_RequestQuit(1, 1);
}

// Redraws the front sketch, which drops its traces.
void UIC_Redraw_actionProc(uint64_t) {
    Sketch* front = Sketch_GetFront();
    if (!front) return;
    SketchCurrentGuard guard(front);
    Sketch_EraseTraces(front);
    Sketch_InvalRect(nullptr);
    if (auto flush = Sketch_PlatformProcs().flushInvalRect) flush(front, 0);
}

// ---- The slot table -------------------------------------------------------------------------------

namespace {

void Empty(uint64_t) {}

// Procedures of other modules, in the slots' calling form.
void Undo(uint64_t argument) { UIC_Undo_actionProc(static_cast<uint32_t>(argument)); }
void Split(uint64_t argument) { UIC_Split_actionProc(static_cast<uint32_t>(argument)); }
void Merge(uint64_t argument) { UIC_Merge_actionProc(static_cast<uint32_t>(argument)); }
void MergeText(uint64_t argument) { UIC_SplitMerge_actionProc(static_cast<uint32_t>(argument)); }
void Transform(uint64_t argument) { UIC_Transform_actionProc(static_cast<uint32_t>(argument)); }
void ArrowStyle(uint64_t argument) { UIC_ArrowStyle_actionProc(static_cast<uint32_t>(argument)); }
void StopMotions(uint64_t argument) { Motion_StopAll(static_cast<uint32_t>(argument)); }

void AllowDragMerge(uint64_t argument) { UIC_AllowDragMerge_actionProc(static_cast<uint32_t>(argument)); }

Bool StraightAvailable(uint64_t relation) {
    return Construct_GetComputeProc(static_cast<uint32_t>(relation)) != nullptr;
}
Bool IntersectAvailable(uint64_t) {
    return ComputesAll({kConstraintIntersection1, kConstraintIntersection2, kConstraintIntersection1OfCurves,
                        kConstraintIntersection2OfCurves});
}
Bool PointOnPathAvailable(uint64_t) { return ComputesAll({kConstraintPointOnPath}); }
Bool EquationAvailable(uint64_t) { return ComputesAll({kConstraintLinearEquation, kConstraintQuadraticEquation}); }
Bool CoordinatesAvailable(uint64_t form) {
    return (form & 1) ? ComputesAll({kConstraintMeasurementPolarDistance, kConstraintMeasurementPolarDirection})
                      : ComputesAll({kConstraintMeasurementAbscissa, kConstraintMeasurementOrdinate});
}
Bool ValueOfPointAvailable(uint64_t) { return ComputesAll({kConstraintMeasurementValueOfPointOnPath}); }
Bool IntersectPathsAvailable(uint64_t) { return ComputesAll({kConstraintInterApproxPathStitchedPath_C}); }
Bool CropAvailable(uint64_t) { return ComputesAll({kConstraintPictureCroppedByInterior}); }

}  // namespace

// The owners of the empty slots fill them: 8 the online services, 10 loci,
// 18 Animate, 20 the motion speeds, 25 action buttons, 26-31 the Graph
// commands, 34 pausing motions, 36 Preferences, 37 Properties, 40 the
// calculator, 42 Document Options, 43 the text style dialog, 45 and 49 the
// motion controller, 47 parametric colour, 50 and 51 function plots and
// derivatives, 52 arc interiors, 53-56 the clipboard, 60 new parameters,
// 61-64 iteration and tables, 70 parameter steps, 71 locus resolution,
// 72-74 iteration depth and custom transforms, 77 functions from pictures,
// 78 and 79 Graph commands, 80 redefining buttons.
const UIC_ActionSlot UIC_ActionTable[kUICActionSlotCount] = {
    {UIC_Construct_actionProc, UIC_RecipeIsAvailable},             // 0
    {UIC_ConstructStraight_actionProc, StraightAvailable},         // 1
    {UIC_Intersect_actionProc, IntersectAvailable},                // 2
    {UIC_PointOnObject_actionProc, PointOnPathAvailable},          // 3
    {Transform, nullptr},                                          // 4  UIC_Transform_actionProc
    {UIC_Mark_actionProc, nullptr},                                // 5
    {UIC_Quit_actionProc, nullptr},                                // 6
    {Empty, nullptr},                                              // 7  UIC_OpenFile_actionProc
    {nullptr, nullptr},                                            // 8  UIC_OpenWebService_actionProc
    {Empty, nullptr},                                              // 9  UIC_SaveFile_actionProc
    {nullptr, nullptr},                                            // 10 UIC_Locus_actionProc
    {UIC_HideObjects_actionProc, nullptr},                         // 11
    {UIC_ShowAllHidden_actionProc, nullptr},                       // 12
    {Empty, nullptr},                                              // 13 UIC_NewSketch_actionProc
    {Undo, nullptr},                                               // 14 UIC_Undo_actionProc
    {Split, nullptr},                                              // 15
    {Merge, nullptr},                                              // 16
    {MergeText, nullptr},                                          // 17 UIC_SplitMerge_actionProc
    {nullptr, nullptr},                                            // 18 UIC_Animate_actionProc
    {UIC_Trace_actionProc, nullptr},                               // 19
    {nullptr, nullptr},                                            // 20 UIC_MotionSpeed_actionProc
    {UIC_Clear_actionProc, nullptr},                               // 21
    {Empty, nullptr},                                              // 22 UIC_About_actionProc
    {UIC_SelectAll_actionProc, nullptr},                           // 23
    {UIC_SelectRelatives_actionProc, nullptr},                     // 24
    {nullptr, nullptr},                                            // 25 UIC_NewActionButton_actionProc
    {nullptr, nullptr},                                            // 26 UIC_DefineCoordSys_actionProc
    {nullptr, nullptr},                                            // 27 UIC_ShowGrid_actionProc
    {nullptr, nullptr},                                            // 28 UIC_SnapPoints_actionProc
    {nullptr, nullptr},                                            // 29 UIC_PlotPoints_actionProc
    {nullptr, nullptr},                                            // 30 UIC_PlotValue_actionProc
    {nullptr, nullptr},                                            // 31 UIC_GridForm_actionProc
    {UIC_Redraw_actionProc, nullptr},                              // 32
    {StopMotions, nullptr},                                        // 33 Motion_StopAll
    {nullptr, nullptr},                                            // 34 Motion_TogglePause
    {UIC_ShowLabels_actionProc, nullptr},                          // 35
    {nullptr, nullptr},                                            // 36 UIC_Preferences_actionProc
    {nullptr, nullptr},                                            // 37 UIC_Properties_actionProc
    {UIC_ShowToolbox_actionProc, nullptr},                         // 38
    {UIC_SetStyle_actionProc, nullptr},                            // 39
    {nullptr, nullptr},                                            // 40 UIC_Calculate_actionProc
    {UIC_Equation_actionProc, EquationAvailable},                  // 41
    {nullptr, nullptr},                                            // 42 UIC_DocumentOptions_actionProc
    {nullptr, nullptr},                                            // 43 UIC_TextStyle_actionProc
    {UIC_TextPalette_actionProc, nullptr},                         // 44
    {nullptr, nullptr},                                            // 45 UIC_StopAllSketches_actionProc
    {Empty, nullptr},                                              // 46 UIC_CloseFile_actionProc
    {nullptr, nullptr},                                            // 47 UIC_ParametricColor_actionProc
    {UIC_OtherColor_actionProc, nullptr},                          // 48
    {nullptr, nullptr},                                            // 49 UIC_MotionController_actionProc
    {nullptr, nullptr},                                            // 50 UIC_PlotFunction_actionProc
    {nullptr, nullptr},                                            // 51 UIC_Derivative_actionProc
    {nullptr, nullptr},                                            // 52 UIC_ArcInterior_actionProc
    {nullptr, nullptr},                                            // 53 UIC_Cut_actionProc
    {nullptr, nullptr},                                            // 54 UIC_Copy_actionProc
    {nullptr, nullptr},                                            // 55 UIC_Paste_actionProc
    {nullptr, nullptr},                                            // 56 UIC_DeleteSelection_actionProc
    {Empty, nullptr},                                              // 57 UIC_Print_actionProc
    {Empty, nullptr},                                              // 58 UIC_PrintPreview_actionProc
    {Empty, nullptr},                                              // 59 UIC_PageSetup_actionProc
    {nullptr, nullptr},                                            // 60 UIC_NewParameter_actionProc
    {nullptr, nullptr},                                            // 61 UIC_Iterate_actionProc
    {nullptr, nullptr},                                            // 62 UIC_AddTableData_actionProc
    {nullptr, nullptr},                                            // 63 UIC_RemoveTableData_actionProc
    {nullptr, nullptr},                                            // 64 UIC_PlotTableData_actionProc
    {UIC_Label_actionProc, nullptr},                               // 65
    {UIC_MeasureCoordinates_actionProc, CoordinatesAvailable},     // 66
    {UIC_ValueOfPoint_actionProc, ValueOfPointAvailable},          // 67
    {UIC_IntersectPaths_actionProc, IntersectPathsAvailable},      // 68
    {UIC_Arrange_actionProc, nullptr},                             // 69
    {nullptr, nullptr},                                            // 70 UIC_StepValue_actionProc
    {nullptr, nullptr},                                            // 71 UIC_StepResolution_actionProc
    {nullptr, nullptr},                                            // 72 UIC_StepIterations_actionProc
    {nullptr, nullptr},                                            // 73 UIC_DefineCustomTransform_actionProc
    {nullptr, nullptr},                                            // 74 UIC_EditCustomTransforms_actionProc
    {UIC_CropPicture_actionProc, CropAvailable},                   // 75
    {ArrowStyle, nullptr},                                         // 76 UIC_ArrowStyle_actionProc
    {nullptr, nullptr},                                            // 77 UIC_FunctionFromDrawing_actionProc
    {nullptr, nullptr},                                            // 78 UIC_DottedGrid_actionProc
    {nullptr, nullptr},                                            // 79 UIC_PlotParametricCurve_actionProc
    {nullptr, nullptr},                                            // 80 UIC_RedefineButton_actionProc
    {AllowDragMerge, nullptr},                                     // 81 UIC_AllowDragMerge_actionProc
};

Bool UIC_ActionAvailable(uint32_t slot, uint64_t argument) {
    if (slot >= kUICActionSlotCount) return 0;
    const UIC_ActionSlot& row = UIC_ActionTable[slot];
    if (!row.proc) return 0;
    return row.available ? row.available(UIC_ActionArgument(argument)) : 1;
}

Bool UIC_RunAction(uint32_t slot, uint64_t argument) {
    if (!UIC_ActionAvailable(slot, argument)) return 0;
    UIC_ActionTable[slot].proc(UIC_ActionArgument(argument));
    return 1;
}
