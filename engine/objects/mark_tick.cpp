// Tick marks (kind 19, relation PathMarker): class data, compute, the
// kind's procedures and record, the tool actions, the arrow-style command
// and their undo steps.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/base/ustr.h"
#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/kinds.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/documents/codec.h"
#include "engine/objects/classdata.h"
#include "engine/objects/mark.h"
#include "engine/objects/path.h"
#include "platform/drawmetrics.h"
#include "platform/print.h"

// Stores a tick mark as a position on its path, a count, a style and a direction, and computes its
// site, vector and hit quadrilateral from them. Those four values travel as a MarkTickState
// through construction, the duplicate test, document records and undo items, while PathMarkerData
// holds the live copy. Edits either write the live copy and update the descendants, or hand a new
// state to an undo item that applies it at once. An item made without a new state copies the mark,
// so it must be recorded before the mark changes. New marks take their look from one shared set of
// defaults.
void Mark_RegisterTickMarks();

namespace {

// A mask tested as a whole: any one of its four bits is enough to leave the defaults alone.
constexpr uint32_t kModifiersKeepDefaults = 0x123;
constexpr uint16_t kModifierKeepSelection = 2;
constexpr uint32_t kArrowArgumentKeepsDefault = 0x100;
constexpr uint32_t kArrowForward = 4;
constexpr uint32_t kArrowBackward = 5;
constexpr uint32_t kStringListActions = 7;
constexpr uint16_t kActionCreateMarker = 31;
constexpr uint16_t kActionChangeMarker = 32;
constexpr uint32_t kGroupColour = 1;
constexpr uint32_t kHiddenByUser = 1;
constexpr double kHalfWidthAcross = 1.4;  // of the hit quadrilateral, in units of the mark's size

struct TickDefaults {
    uint32_t markCount = 1;
    uint32_t markStyle = kMarkStyleCrossbar;
    uint32_t pointsForward = 1;
};
TickDefaults gTickDefaults;

// Copies the four stored values only; the computed geometry is left out, so whoever puts a state
// back must have the mark recomputed.
MarkTickState StateOf(GObjRef mark) {
    const PathMarkerData* m = PathMarker_Data(mark);
    return {m->position, m->markCount, m->markStyle, m->pointsForward};
}

// Brings a state read from outside into its ranges.
MarkTickState Sanitized(MarkTickState s) {
    // A count of 0 becomes 1 and 9 becomes 4, whereas a style out of range falls back to the
    // crossbar instead of the nearest style.
    s.markCount = std::clamp<uint32_t>(s.markCount, 1, kMarkMostTicks);
    if (s.markStyle >= kMarkStyleCount) s.markStyle = kMarkStyleCrossbar;
    s.pointsForward = s.pointsForward ? 1 : 0;
    // Only NaN and infinities are replaced; a finite position outside 0 to 1 passes through
    // unchanged.
    if (!std::isfinite(s.position)) s.position = 0.5;
    return s;
}

// Writes the stored values but not the geometry, so the site and hit quadrilateral stay as they
// were until the next compute.
void SetState(GObjRef mark, const MarkTickState& s) {
    PathMarkerData* m = PathMarker_Data(mark);
    const MarkTickState clean = Sanitized(s);
    m->position = clean.position;
    m->markCount = clean.markCount;
    m->markStyle = clean.markStyle;
    m->pointsForward = static_cast<uint8_t>(clean.pointsForward);
}

// The initializer gives y before x because that is the member order of INT_Point.
INT_Point RoundedPoint(double x, double y) { return {INT_RoundToCoord(y), INT_RoundToCoord(x)}; }

void GrowToHold(INT_Rect* r, INT_Point p) {
    r->top = std::min(r->top, p.y);
    r->left = std::min(r->left, p.x);
    r->bottom = std::max(r->bottom, p.y);
    r->right = std::max(r->right, p.x);
}

// The path parameter of the path point nearest the point (path-class slot
// 4); false when the path has none.
Bool NearestParameter(GObjRef path, INT_Point point, double* t) {
    const PathClassRow* row = Path_ClassRow(path);
    if (!row || !row->closestPoint) return 0;
    const RealPoint q = {static_cast<double>(point.x), static_cast<double>(point.y)};
    // The nearest point itself and the item values are outputs the call needs room for; only the
    // parameter in t goes back to the caller.
    RealPoint on{};
    double items[8] = {};
    return row->closestPoint(path, &q, &on, t, items);
}

// ---- Kind procedures ------------------------------------------------------------------------

Bool HitTick(INT_Point pt, GObjRef obj, intptr_t, intptr_t) {
    // Uses the quadrilateral left by the last compute, so a click between the marks of a group
    // also hits.
    return INT_PtInPolygon(pt, PathMarker_Data(obj)->hitQuad, 4);
}

Bool TickMeetsRect(const INT_Rect* rect, GObjRef obj) {
    const INT_Point* q = PathMarker_Data(obj)->hitQuad;
    // Tests the four edges in turn; the remainder joins corner 3 back to corner 0.
    for (int i = 0; i < 4; ++i)
        if (INT_SegmentTouchesRect(rect, q[i], q[(i + 1) % 4])) return 1;
    return 0;
}

Bool InitTick(GObjRef obj, void* classArg) {
    if (!obj) return 0;
    const auto* templ = static_cast<const MarkTickState*>(classArg);
    // Without a template the mark sits at the middle of the parameter range with the default count
    // and style, but points backward whatever the default direction is.
    SetState(obj, templ ? *templ : MarkTickState{0.5, gTickDefaults.markCount, gTickDefaults.markStyle, 0});
    const Sketch* sketch = Sketch_GetCurrent();
    GObjRef path = GObjList_GetItem(obj->parents, 0);
    // While a tool is being applied, the path's validate procedure gets the stored position by
    // address and may adjust it in place; the range it reports is not used.
    if (sketch && sketch->newGObjSource == kNewGObjApplyingTool && path) {
        const PathClassRow* row = Path_ClassRow(path);
        double range[2] = {0, 0};
        if (row && row->validate) row->validate(path, &PathMarker_Data(obj)->position, range);
    }
    return 1;
}

// Word 5: the site moved and scaled, the vector scaled.
void DrawTickScaled(GCtx* context, GObjRef obj) {
    if (!obj || !obj->geomExists) return;
    PathMarkerData* m = PathMarker_Data(obj);
    // The scaled values are put into the live object so that the ordinary draw procedure can be
    // used; this copy restores them afterwards, otherwise each scaled drawing would scale the mark
    // again.
    const PathMarkerData saved = *m;
    const double scale = OS_Print_DrawScale();
    // The site takes the offset and then the scale: x 100 with offset 20 and scale 2 gives 240.
    // The vector is a length and direction, so it takes the scale alone.
    m->site = {(m->site.x + OS_Print_DrawOffsetX()) * scale, (m->site.y + OS_Print_DrawOffsetY()) * scale};
    m->along = {m->along.x * scale, m->along.y * scale};
    // The rounded site is derived from the real one and has to be redone after scaling.
    m->sitePoint = RoundedPoint(m->site.x, m->site.y);
    if (const GObjDrawProc draw = GObj_KindRow(obj->d.kind).draw) draw(context, obj);
    *m = saved;
}

uint32_t TickStyleFlags(GObjRef) { return 10; }
uint32_t TickColorCategory(GObjRef, uint32_t) { return 15; }

Bool SameTick(GObjRef candidate, uint32_t, GObjListHandle, GObjListHandle, void* classArg) {
    const auto* state = static_cast<const MarkTickState*>(classArg);
    // The class argument is the template of the mark about to be built; without one nothing counts
    // as a duplicate.
    return state && Mark_SameTickMark(candidate, state);
}

// ---- Undo items --------------------------------------------------------------------------------

struct TickUndo {
    GObjRef mark;
    MarkTickState saved;
    uint32_t kind;
};

// Swaps the mark's state with the saved one, so one item serves both directions: with 2 marks live
// and 3 saved, undo leaves 3 live and 2 saved, and redo swaps them back.
void ExchangeAndShow(TickUndo* item) {
    const MarkTickState current = StateOf(item->mark);
    SetState(item->mark, item->saved);
    item->saved = current;
    // Follows SetState because the geometry depends on the new values, and precedes the test of
    // geomExists below.
    Depend_UpdateDescendants(item->mark);
    if (item->mark->d.hidden == 0 && item->mark->geomExists) Sel_SelectObject(item->mark);
}

// Operation 0: dropped from the redo side, 1 from the undo side; 2 undo,
// 3 redo; 4 the title.  An undone creation holds its mark out of the
// sketch, so only then does dropping the item dispose it.
Bool TickDispatcher(void* record, int32_t operation, void* arguments) {
    auto* item = static_cast<TickUndo*>(record);
    if (!item) return 0;
    switch (operation) {
    case 0:
    case 1:
        // The link test keeps a mark that is still in the sketch from being disposed along with
        // its item.
        if (operation == 0 && item->kind == kMarkUndoCreation && item->mark && !GObj_IsLinked(item->mark)) {
            // The parent list is reached through the mark, so it goes first.
            GObjList_Dispose(&item->mark->parents);
            GObj_Dispose(item->mark, 0, 1);
        }
        Mem_Free(item);
        return 1;
    case 2:
        if (item->kind == kMarkUndoCreation) {
            GObj_UnlinkForUndo(item->mark, 2);
        } else {
            ExchangeAndShow(item);
        }
        return 1;
    case 3:
        if (item->kind == kMarkUndoCreation) {
            // A nonzero result means the mark could not be put back; the redo then reports failure
            // before anything is recomputed or selected.
            if (GObj_ResetRestoredState(item->mark)) return 0;
            GObj_RecomputeAndRedraw(item->mark);
            Depend_UpdateDescendants(item->mark);
            if (item->mark->d.hidden == 0) Sel_SelectObject(item->mark);
        } else {
            ExchangeAndShow(item);
        }
        return 1;
    case 4:
        if (arguments)
            static_cast<MsgArg*>(arguments)[0] = MsgArg_StringRes(
                kStringListActions, item->kind == kMarkUndoCreation ? kActionCreateMarker : kActionChangeMarker);
        return 1;
    default:
        return 0;
    }
}

// ---- The record -------------------------------------------------------------------------------

void PutTickRecord(uint8_t* out, const MarkTickState& s) {
    // Also zeroes bytes 14 and 15, which none of the writes below reach.
    std::memset(out, 0, kMarkTickRecordBytes);
    Codec_PutDoubles(out, &s.position, 1);
    Bytes_PutLE16(out + 8, static_cast<uint16_t>(s.markCount));
    Bytes_PutLE16(out + 10, static_cast<uint16_t>(s.markStyle));
    Bytes_PutLE16(out + 12, s.pointsForward ? 1 : 0);
}

// A stored record: at least 16 bytes; counts and styles into their ranges.
TnqErr GetTickRecord(const CodecSide& side, MarkTickState* s) {
    *s = {0.5, 1, kMarkStyleCrossbar, 0};
    CodecReader reader;
    Codec_ReaderFromSide(&reader, &side);
    double position = 0.5;
    uint16_t count = 1, style = 0, forward = 0;
    // The single reads are not checked; a failure shows in reader.error, tested once after the
    // last field.
    Codec_ReadDouble(&reader, &position);
    Codec_ReadU16(&reader, &count);
    Codec_ReadU16(&reader, &style);
    Codec_ReadU16(&reader, &forward);
    // The fields take 8 + 2 + 2 + 2 = 14 bytes, and skipping 2 more demands the full 16. A refused
    // record leaves the state at the values set on entry.
    if (!Codec_ReaderSkip(&reader, 2) || reader.error) return kCodecErrDamaged;
    *s = Sanitized({position, count, style, forward});
    return 0;
}

}  // namespace

// ---- Compute -----------------------------------------------------------------------------------

void Mark_ComputeTickMark(GObjRef obj, GObjRef const* parents, Bool) {
    // A missing parent, a path without curve operations and a failed evaluation all end with
    // geomExists cleared. Success leaves the flag as it was on entry.
    GObjRef path = parents ? parents[0] : nullptr;
    const PathClassRow* row = path ? Path_ClassRow(path) : nullptr;
    const PathCurveOps* ops = row && row->curveOps ? row->curveOps(path) : nullptr;
    if (!ops || !ops->evaluate) {
        obj->geomExists = 0;
        return;
    }
    PathMarkerData* m = PathMarker_Data(obj);
    RealPoint site{}, derivative{};
    // Evaluation is bracketed by saving and restoring the path's state, and the restore comes
    // before the result is tested so that the early return cannot skip it.
    if (ops->saveState) ops->saveState(path);
    const Bool exists = ops->evaluate(path, &m->position, &site, &derivative);
    if (ops->restoreState) ops->restoreState(path);
    if (!exists) {
        obj->geomExists = 0;
        return;
    }
    // The mark's size, in single precision.
    const float s = static_cast<float>(OS_PenMetrics(obj->d.render.line.width).width) * 1.5f + 6.0f;
    m->site = site;
    m->sitePoint = RoundedPoint(site.x, site.y);
    // Only the direction of the derivative counts; its length, which depends on the path's
    // parametrization, is dropped.
    const double theta = std::atan2(derivative.y, derivative.x);
    const Bool crossbar = m->markStyle == kMarkStyleCrossbar;
    // A negative length turns the vector round, which is how a backward arrow is expressed. A pen
    // metric of 1 gives a size of 7.5, so such an arrow gets -7.5; a crossbar ignores the
    // direction.
    const double length = crossbar || m->pointsForward ? s : -s;
    m->along = {std::cos(theta) * length, std::sin(theta) * length};
    // Half the extent of the group along the path, in units of the mark's size. Three marks give
    // 0.5 for crossbars, 1.0 for arrows and 0.75 for style 1; a single mark gives 0.
    double k = crossbar ? (m->markCount - 1.0) * 0.25 : (m->markCount - 1.0) * 0.5;
    if (m->markStyle == 1) k *= 0.75;
    const double o = crossbar ? 0.0 : -0.25;
    const float h = static_cast<float>(k + 1.2);
    // The ends of the quadrilateral along the vector. Three arrows of style 2 have h = 2.2 and
    // centre -0.25, so they reach from -2.45 to 1.95; three crossbars reach from -1.7 to 1.7.
    const double a0 = o - h, b0 = o + h;
    // The vector turned a quarter, with the same length, so distances across are in the same unit:
    // at size 7.5 the half width is 10.5.
    const RealPoint n = {-m->along.y, m->along.x};
    auto corner = [&](double f, double across) {
        return RoundedPoint(site.x + f * m->along.x + across * n.x, site.y + f * m->along.y + across * n.y);
    };
    // The corners go round the outline in order; the polygon test and the edge loop of
    // TickMeetsRect both rely on that.
    m->hitQuad[0] = corner(a0, kHalfWidthAcross);
    m->hitQuad[1] = corner(b0, kHalfWidthAcross);
    m->hitQuad[2] = corner(b0, -kHalfWidthAcross);
    m->hitQuad[3] = corner(a0, -kHalfWidthAcross);
    INT_Rect bounds = {m->hitQuad[0].y, m->hitQuad[0].x, m->hitQuad[0].y, m->hitQuad[0].x};
    for (int i = 1; i < 4; ++i) {
        GrowToHold(&bounds, m->hitQuad[i]);
        // Runs after each corner, so the margin builds up over three passes and the last corner
        // still gets one unit.
        INT_InsetRectClamped(&bounds, -1, -1);
    }
    obj->geomBounds = bounds;
}

// ---- Tool actions and commands -------------------------------------------------------------------

Bool Mark_RecordTickUndo(GObjRef mark, uint32_t kind, const MarkTickState* newState, Bool commit) {
    if (!mark) return 0;
    auto* item = static_cast<TickUndo*>(Mem_Allocate(sizeof(TickUndo), kMemZeroFill));
    if (!item) return 0;
    item->mark = mark;
    // A given state is brought into range here; otherwise the mark's present state is copied,
    // which is the one to return to only if the caller has not changed the mark yet.
    item->saved = newState ? Sanitized(*newState) : StateOf(mark);
    item->kind = kind;
    // Hands the item over together with the dispatcher that frees it, so it must not be touched
    // after this call.
    return Undo_RecordCallback(item, TickDispatcher, commit);
}

void Mark_CycleTickCount(GObjRef mark, INT_Point, uint16_t modifiers) {
    // The kind is checked first because StateOf reads the class data as that of a tick mark.
    if (!mark || mark->d.kind != kKindPathMarker) return;
    MarkTickState next = StateOf(mark);
    next.markCount = next.markCount < kMarkMostTicks ? next.markCount + 1 : 1;
    if ((modifiers & kModifiersKeepDefaults) == 0) gTickDefaults.markCount = next.markCount;
    // Performed at once as the step's redo, which puts the new state in.
    Mark_RecordTickUndo(mark, kMarkUndoChange, &next, 1);
}

GObjRef Mark_CreateTickMark(GObjRef path, INT_Point point, uint16_t modifiers) {
    double t = 0.5;
    if (!path || !NearestParameter(path, point, &t)) return nullptr;
    MarkTickState state = {t, gTickDefaults.markCount, gTickDefaults.markStyle, gTickDefaults.pointsForward};
    GObjListHandle parents = 0;
    if (!GObjList_New(1, 1, &parents)) return nullptr;
    GObjList_Items(parents)[0] = path;
    uint16_t status = 0;
    // The state serves as the template for InitTick and for the duplicate test, so the result may
    // be a mark that already exists.
    GObjRef mark = GObj_Construct(kConstraintPathMarker, &state, parents, 0, 1, 0, &status);
    if (!mark) return nullptr;
    // A reused mark is only selected: nothing was created, so there is no undo step to record.
    if (ConstructStatus_IsReuse(status)) {
        if (!(modifiers & kModifierKeepSelection)) Sel_DeselectAll();
        Sel_SelectObject(mark);
        return mark;
    }
    GObj_RecomputeAndRedraw(mark);
    Mark_RecordTickUndo(mark, kMarkUndoCreation, nullptr, 0);
    // Clearing comes before selecting, or the new mark would lose its selection too.
    if (!(modifiers & kModifierKeepSelection)) Sel_DeselectAll();
    Sel_SelectObject(mark);
    return mark;
}

void Mark_TrackDrag(GObjRef mark, INT_Point point, int32_t phase) {
    if (!mark || mark->d.kind != kKindPathMarker) return;
    if (phase == 1) {
        // Saved once, before the first move; the moves of phase 2 write the mark directly, so the
        // whole drag is undone in one step.
        Mark_RecordTickUndo(mark, kMarkUndoChange, nullptr, 0);
        return;
    }
    if (phase != 2) return;
    GObjRef path = GObjList_GetItem(mark->parents, 0);
    double t = 0;
    // An unchanged parameter ends here and saves the update of everything that depends on the
    // mark.
    if (!path || !NearestParameter(path, point, &t) || t == PathMarker_Data(mark)->position) return;
    PathMarker_Data(mark)->position = t;
    Depend_UpdateDescendants(mark);
}

void UIC_ArrowStyle_actionProc(uint32_t argument) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return;
    const uint32_t choice = argument & 0xFF;
    // Values above 5 leave before the defaults or any mark are touched.
    if (choice > kArrowBackward) return;
    // The argument 0x105 gives choice 5, hence direction 1 and forward 0, and keeps the defaults;
    // the argument 2 sets style 2 both as the default and on the selection.
    const Bool direction = choice >= kArrowForward;
    const uint32_t forward = choice == kArrowForward ? 1 : 0;
    if (!(argument & kArrowArgumentKeepsDefault)) {
        if (direction)
            gTickDefaults.pointsForward = forward;
        else
            gTickDefaults.markStyle = choice;
    }
    Bool changed = 0;
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) {
        if (!Genus_IsA(obj->d.genus, kGenusTickMark) || obj->d.kind != kKindPathMarker) continue;
        PathMarkerData* m = PathMarker_Data(obj);
        // Crossbars have no direction to change, and marks that already have the chosen value are
        // passed over, so no undo step without effect is recorded.
        if (direction ? (m->markStyle == kMarkStyleCrossbar || m->pointsForward == forward) : m->markStyle == choice)
            continue;
        // Must come before the write below, since the item copies the mark's present state. It is
        // pushed as done, so the dispatcher does not run its exchange, which selects objects,
        // during this walk of the selection.
        Mark_RecordTickUndo(obj, kMarkUndoChange, nullptr, 0);
        if (direction)
            m->pointsForward = static_cast<uint8_t>(forward);
        else
            m->markStyle = choice;
        Depend_UpdateDescendants(obj);
        changed = 1;
    }
    if (changed) UIC_InvalidateGroup(kGroupColour);
}

Bool Mark_GetPathMarkerStyle(GObjRef obj, uint32_t* style, Bool* reversed) {
    if (!obj || obj->d.kind != kKindPathMarker) return 0;
    const PathMarkerData* m = PathMarker_Data(obj);
    if (style) *style = m->markStyle;
    // The stored flag is reported for crossbars too, though it has no effect on how they are
    // computed.
    if (reversed) *reversed = m->pointsForward ? 0 : 1;
    return 1;
}

Bool Mark_SameTickMark(GObjRef mark, const MarkTickState* other) {
    if (!mark || !other || mark->d.kind != kKindPathMarker) return 0;
    const MarkTickState s = StateOf(mark);
    // Positions are compared exactly, so marks a rounding error apart count as different.
    if (s.position != other->position || s.markCount != other->markCount || s.markStyle != other->markStyle) return 0;
    return s.markStyle == kMarkStyleCrossbar || (s.pointsForward != 0) == (other->pointsForward != 0);
}

void Mark_ReverseTickState(MarkTickState* state) {
    if (!state) return;
    // Position 0.25 becomes 0.75. A crossbar keeps its direction flag, which would take effect if
    // it were later made an arrow.
    state->position = 1.0 - state->position;
    if (Mark_IsArrowStyle(state->markStyle)) state->pointsForward = state->pointsForward ? 0 : 1;
}

void Mark_ReverseTickMark(GObjRef mark) {
    if (!mark || mark->d.kind != kKindPathMarker) return;
    MarkTickState s = StateOf(mark);
    Mark_ReverseTickState(&s);
    // No undo step is recorded and nothing is recomputed here; both are left to the caller.
    SetState(mark, s);
}

// Style and direction keep their defaults; only the count goes back.
void Mark_ResetTickDefaults() { gTickDefaults.markCount = 1; }

// ---- The record --------------------------------------------------------------------------------------

TnqErr Mark_TickRecord(CodecContext* codec, GObjRef obj) {
    // The lambdas capture nothing and so convert to the plain function pointers of
    // MarkRecordProcs; each casts the untyped state block to MarkTickState, which is why
    // stateBytes must be the size of that type.
    static constexpr MarkRecordProcs kProcs = {
        sizeof(MarkTickState), kMarkTickRecordBytes,
        [](GObjRef m, void* state) { *static_cast<MarkTickState*>(state) = StateOf(m); },
        [](const CodecSide& side, void* state) { return GetTickRecord(side, static_cast<MarkTickState*>(state)); },
        [](uint8_t* out, const void* state) { PutTickRecord(out, *static_cast<const MarkTickState*>(state)); },
    };
    return Mark_RunRecord(codec, obj, kProcs);
}

// ---- Registration ----------------------------------------------------------------------------------------

void Mark_RegisterTickMarks() {
    // Zero-initialized, so procedures not set below stay null; DrawTickScaled therefore tests the
    // draw entry before calling it.
    GObjKindRow row{};
    // One block holds the object followed by its tick data, so the size has to cover both.
    row.instanceSize = sizeof(GObjectStruct) + sizeof(PathMarkerData);
    row.drawScaled = DrawTickScaled;
    row.hitTest = HitTick;
    row.rectTest = TickMeetsRect;
    row.initClassData = InitTick;
    row.cloneForWorker = GObj_DefaultClone;
    row.textRecord = Mark_TickRecord;
    row.labelFollowsGeometry = GObj_AnswerFalse;
    row.defaultOpacity = GObj_DefaultOpacity;
    row.styleFlags = TickStyleFlags;
    row.colorCategory = TickColorCategory;
    row.textAnchor = GObj_DefaultTextAnchor;
    GObj_RegisterKind(kKindPathMarker, row);
    // The stream procedure already registered is read back and passed in again, so that setting
    // the compute procedure does not replace it.
    Construct_RegisterRelationProcs(kConstraintPathMarker, Mark_ComputeTickMark,
                                    Construct_GetStreamProc(kConstraintPathMarker));
    GObj_RegisterDuplicateTest(kDuplicatePathMarker, SameTick);
}
