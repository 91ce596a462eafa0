// Mouse tracking: the state machine, the presses of every tool, the hover
// evaluation, releases and double clicks, and the modal-state word.
//
// Process-wide state (one record, valid for the front sketch): the mode,
// the pressed flag, the last pointer, the press point, the tracker client,
// the hint, the hover key, the click memory, the warning and construction
// latches, the toolplay point, and the two marquees.

#include "engine/interact/track.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/constants.h"
#include "engine/base/err.h"
#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/base/overlay.h"
#include "engine/calc/calc.h"
#include "engine/commands/prefs.h"
#include "engine/commands/propdlg.h"
#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/core/pick.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/interact/balloon.h"
#include "engine/interact/captiontracker.h"
#include "engine/interact/emphasis.h"
#include "engine/interact/interact.h"
#include "engine/interact/marker.h"
#include "engine/interact/markertool.h"
#include "engine/interact/motion.h"
#include "engine/interact/status.h"
#include "engine/interact/tool.h"
#include "engine/interact/toolplay.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfsedit.h"
#include "engine/mfs/mfslink.h"
#include "engine/objects/axis.h"
#include "engine/objects/caption.h"
#include "engine/objects/table.h"
#include "platform/canvas.h"
#include "platform/os.h"

namespace {

// ---- Constants ---------------------------------------------------------------------------

// Hint ids (and status entries of string list 15).
enum : int32_t {
    // Each value doubles as the entry number that TakeHint and ShowEntry hand to the status line,
    // so renumbering a hint also changes the text shown with it.
    kHintArrow = 0,
    kHintObject = 1,
    kHintButton = 3,
    kHintControlNothing = 4,
    kHintControl = 5,
    kHintText = 9,
    kHintLabelToggle = 10,
    kHintLabel = 11,
    kHintEdit = 12,
    kHintScrollReady = 14,
    kHintScrolling = 15,
    kHintControlBalloon = 22,
    kHintHorizontalScale = 35,
    kHintVerticalScale = 36,
};

// These entries are used where the text must differ from the hint's own number. For example, the
// two scale hints 35 and 36 both show entry 62.
enum : uint32_t {
    kStatusEdit = 34,
    kStatusStopEdit = 35,
    kStatusLink = 36,
    kStatusNotEditable = 37,
    kStatusMargin = 32,
    kStatusRescale = 62,
};

// Warnings armed by a first press and shown by the second.
enum : uint8_t {
    kWarningNone = 0,
    kWarningMergedText = 1,
    kWarningFixedAxis = 2,
    kWarningComputedText = 3,
};

// Message codes of the alerts.
constexpr TnqErr kAlertMergedText = 126;
constexpr TnqErr kAlertComputedText = 131;
constexpr TnqErr kAlertCannotDrag = 138;
constexpr TnqErr kAlertFixedUnit = 141;

// Undo names of string list 7 and genus summaries.
constexpr uint32_t kUndoTranslate = 23;
constexpr uint32_t kUndoRescale = 17;
constexpr uint16_t kSummaryFromSelection = 65535;
constexpr uint16_t kSummaryNone = 65534;

// Command groups.
constexpr uint32_t kGroupSelection = 1;
constexpr uint32_t kGroupTextStyle = 14;

// Distances in pixels and times in ticks.
constexpr int32_t kClickSquare = 6;     // a press becomes a drag beyond it
constexpr int32_t kCaptionSquare = 6;
constexpr int32_t kToolplayStep = 5;    // a hovering tool re-runs toolplay beyond it
// SpannedRect treats a rectangle as empty when both sides are below this value, so a long thin
// marquee still counts.
constexpr int32_t kMarqueeMinimum = 8;  // smaller in both directions: empty
constexpr uint64_t kDragTicks = 30;

// Caption margins of a dragged-out caption rectangle.
constexpr int32_t kCaptionLeftMargin = 3;
constexpr int32_t kCaptionTopMargin = 1;
constexpr int32_t kCaptionWidthMargin = 11;
constexpr int32_t kCaptionHeightMargin = 6;
constexpr int32_t kCaptionMinimumWidth = 21;

// Text categories of kind word 22.
enum : uint32_t {
    kTextNone = 0,
    kTextCaption = 1,
    kTextValue = 2,
    kTextButton = 3,
    kTextTable = 4,
    kTextAxis = 5,
    kTextPicture = 8,
};

constexpr uint8_t kRenderHighlight = 1;

// ---- State --------------------------------------------------------------------------------

struct ClickMemory {
    // What the last press hit, for Track_DoubleClick to compare with. Track_MouseDown fills in the
    // sketch, graph stability and tool and leaves the objects null; ArrowPress adds the objects. A
    // press of another tool therefore has no object to remember.
    Sketch* sketch;
    uint32_t stability;
    uint32_t tool;
    GObjRef object;
    GObjRef second;
    Bool label;
};

struct TrackState {
    uint32_t mode = kTrackModeIdle;
    Bool pressed = 0;
    INT_Point lastPoint{};
    uint16_t lastModifiers = 0;
    INT_Point pressPoint{};
    // The mode that an Option press interrupted. Release puts it back when the scroll ends, so a
    // construction can go on after the canvas was moved.
    uint32_t savedMode = kTrackModeIdle;
    INT_Point scrollOrigin{};
    TrackClient client{};
    GObjRef clientObject = nullptr;  // the object a hover tracker follows
    int32_t hint = kHintArrow;

    // The hover key.
    INT_Point hoverPoint{};
    uint16_t hoverModifiers = 0;
    int32_t hoverMotionStability = 0;
    uint32_t hoverTool = 0;
    Sketch* hoverSketch = nullptr;
    // Forces the next Track_UpdateHover to do its work even when the hover key is unchanged. It
    // starts set, so the first call is never skipped.
    Bool hoverInvalid = 1;

    ClickMemory click{};
    Bool doubleClickHandled = 0;
    // The warning armed by the current press; previousWarning holds the one armed by the press
    // before. Track_MouseDown shifts the first into the second, so a press that arms nothing
    // breaks the sequence.
    uint8_t warning = kWarningNone;
    uint8_t previousWarning = kWarningNone;
    // Set while the button is still down after a construction ended. It keeps ToolplayMove from
    // starting the tool again during that same press; the release clears it.
    Bool constructionLatch = 0;
    // Where toolplay last tracked the pointer. The initializer gives y first and x second, so x
    // holds the marker for no point.
    INT_Point toolplayPoint{0, kToolplayNoPoint};
    // Set while Track_MouseDown calls itself for the marker tool, so that the inner call cannot do
    // so again.
    Bool redispatching = 0;

    uint64_t textDeadline = 0;
    INT_Rect marquee = {32767, 32767, -32768, -32768};
    INT_Rect captionRect = {32767, 32767, -32768, -32768};
    // The selection as it stood when the marquee began. TrackMarquee rebuilds the selection from
    // it at each change, and EndMarquee disposes it.
    GObjListHandle savedSelection = 0;
    Sketch* marqueeSketch = nullptr;
};

TrackState gTrack;
// One bit for each running mode. It lives apart from gTrack because several modes, such as text
// editing and motions, last across many presses.
uint16_t gModalState = 0;
OverlayHook gMarqueeHook{};
OverlayHook gCaptionHook{};

// The arrow tool's pressed client.
struct ArrowDragRecord {
    // Owned by ArrowDragClient, which frees it whenever it returns 0. Whoever calls the client
    // must drop the reference after a 0 and send nothing more.
    Bool dragging;
    uint64_t deadline;
    INT_Point pressPoint;
    Bool extend;
    GObjRef pressed;
    GObjRef second;
    GObjRef axis;
};

// The single form of an empty rectangle used here: the low edges are at the maximum and the high
// edges at the minimum. Because SpannedRect returns exactly this value, SameRect can compare two
// empty rectangles byte by byte and find them equal.
constexpr INT_Rect kEmptyRect = {32767, 32767, -32768, -32768};

Sketch* Current() { return Sketch_GetCurrent(); }

Bool IsFront() { return Sketch_GetCurrent() && Sketch_CurrentIsFront(); }

Bool HasShift(uint16_t modifiers) { return (modifiers & kModExtend) != 0; }

// The distance is included: with 6, a move of 6 pixels is still within and a move of 7 is not.
// Both axes must stay inside, so the area is a square. The coordinates are widened first so that
// the difference of two distant points cannot overflow.
Bool Within(INT_Point a, INT_Point b, int32_t distance) {
    return std::abs(int32_t{a.x} - b.x) <= distance && std::abs(int32_t{a.y} - b.y) <= distance;
}

void Flush() { OS_FlushSketchInvalRect(0); }

void ShowEntry(int32_t entry) {
    if (entry >= 0) Status_SetListMessage(static_cast<uint32_t>(entry));
}

// Sets the hint; the status shows the entry of the same number when the
// status was not changed meanwhile and the hint is not a cursor only.
void TakeHint(int32_t hint, uint64_t changesBefore) {
    // The caller reads the change counter before it runs the client. If the client wrote its own
    // status text, the counter has moved and that text is kept.
    gTrack.hint = hint;
    if (Status_GetChangeCounter() == changesBefore && hint < kHintCursorOnly) ShowEntry(hint);
}

uint32_t TextCategory(GObjRef obj) { return GObj_KindRow(obj->d.kind).textCategory; }

Bool KindHasLabel(GObjRef obj) {
    GObjBoolProc test = GObj_KindRow(obj->d.kind).labelFollowsGeometry;
    return test && test(obj);
}

// Tables and pictures answer false. The text tool then treats a press on them as a press on empty
// canvas, where a caption can be made.
Bool IsTextBearing(GObjRef obj) {
    const uint32_t category = TextCategory(obj);
    return category != kTextTable && category != kTextPicture;
}

Bool IsComputedText(GObjRef obj) { return Genus_IsA(GObj_GetEffectiveGenus(obj), kGenusAnalyticMeasure); }

Bool IsMergedText(GObjRef obj) { return obj->d.relation == kConstraintPegged; }

// The warning latch: the first press that meets the condition arms it, the
// second consecutive one shows the alert (answering true).
Bool SecondWarning(uint8_t warning) {
    // A trace with the same condition met at three single presses: the first finds no previous
    // warning, arms its own and returns 0. The second finds it and returns 1, without arming
    // again. The third therefore finds none and arms once more, so the alert comes at every other
    // press.
    if (gTrack.previousWarning == warning) return 1;
    gTrack.warning = warning;
    return 0;
}

// ---- Clients -----------------------------------------------------------------------------

Bool SendToClient(INT_Point point, uint16_t modifiers, uint32_t message, int32_t* hintOut) {
    // The client is copied before the call because its procedure may end tracking and clear
    // gTrack.client. A 0 means that the client has finished and cleaned up after itself, so
    // callers forget it without sending kTrackMsgEnd.
    TrackClient client = gTrack.client;
    if (!client.proc) return 0;
    int32_t hint = gTrack.hint;
    const Bool keep = client.proc(point, modifiers, message, client.ref, &hint);
    if (hintOut) *hintOut = hint;
    return keep;
}

void EndClient(INT_Point point) {
    // The state is reset before the client hears kTrackMsgEnd. If its cleanup calls back into one
    // of the tracking services, they find the mode idle and no client, and so the client is not
    // ended twice.
    TrackClient client = gTrack.client;
    gTrack.client = TrackClient{};
    gTrack.clientObject = nullptr;
    gTrack.mode = kTrackModeIdle;
    gTrack.hint = kHintArrow;
    gTrack.hoverInvalid = 1;
    if (client.proc) {
        int32_t ignored = 0;
        client.proc(point, gTrack.lastModifiers, kTrackMsgEnd, client.ref, &ignored);
    }
}

// ---- Marquees ------------------------------------------------------------------------------

void DrawMarquee(OverlayHook* hook, const INT_Rect*, void* context) {
    if (!INT_IsEmptyRect(&gTrack.marquee)) {
        Emphasis_DrawMarquee(&gTrack.marquee, hook->sketch, static_cast<GCtx*>(context));
    }
}

void DrawCaptionRect(OverlayHook* hook, const INT_Rect*, void* context) {
    if (!INT_IsEmptyRect(&gTrack.captionRect)) {
        Emphasis_DrawTextFrame(&gTrack.captionRect, hook->sketch, static_cast<GCtx*>(context), 0);
    }
}

// The rectangle spanned by two points; empty when it is smaller than the
// minimum in both directions.
INT_Rect SpannedRect(INT_Point a, INT_Point b) {
    // The corners may come in any order. From (10, 10) to (17, 17) both sides are 7, below 8, and
    // the result is empty. From (10, 10) to (15, 40) one side is 30, so the rectangle is kept
    // although the other is 5.
    INT_Rect r = {a.y < b.y ? a.y : b.y, a.x < b.x ? a.x : b.x, a.y < b.y ? b.y : a.y, a.x < b.x ? b.x : a.x};
    if (int32_t{r.bottom} - r.top < kMarqueeMinimum && int32_t{r.right} - r.left < kMarqueeMinimum) return kEmptyRect;
    return r;
}

Bool SameRect(const INT_Rect& a, const INT_Rect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void InvalidateRect(const INT_Rect& r) {
    if (!INT_IsEmptyRect(&r)) Sketch_InvalRect(&r);
}

void TrackMarquee(INT_Point point) {
    Sketch* sketch = Current();
    const INT_Rect marquee = SpannedRect(gTrack.pressPoint, point);
    // An unchanged rectangle needs no work unless motions are running, since then objects can move
    // into or out of it while the pointer rests.
    if (SameRect(marquee, gTrack.marquee) && Motion_RunningCount() == 0) return;
    InvalidateRect(gTrack.marquee);
    InvalidateRect(marquee);
    gTrack.marquee = marquee;
    INT_Rect test = marquee;
    if (!INT_IsEmptyRect(&test)) {
        // The tested area is larger than the drawn one by the hit tolerance, so an object just
        // outside the frame is caught as a direct click on it would be.
        const int32_t tolerance = static_cast<int32_t>(Sketch_HitTolerance());
        INT_InsetRectClamped(&test, -tolerance, -tolerance);
    }
    // The selection is rebuilt from the saved list instead of being extended. That way an object
    // drops out again when the marquee shrinks away from it, while what was selected at the press
    // stays. An empty marquee leaves just the saved selection.
    Sel_DeselectAll();
    uint32_t count = 0;
    GObjRef* saved = GObjList_GetItemsAndCount(gTrack.savedSelection, &count);
    for (uint32_t i = 0; i < count; ++i) Sel_SelectObject(saved[i]);
    if (INT_IsEmptyRect(&test)) return;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
        if (!obj->geomExists || obj->d.hidden != 0 || Sel_IsSelected(obj) || !obj->arrowSelectable) continue;
        // The bounds are compared first because that is cheap. The kind's own test then decides,
        // and a kind without one is selected on its bounds alone.
        if (!INT_RectsIntersect(&obj->geomBounds, &test)) continue;
        GObjRectTestProc rectTest = GObj_KindRow(obj->d.kind).rectTest;
        if (rectTest && !rectTest(&test, obj)) continue;
        Sel_SelectObject(obj);
    }
}

void EndMarquee() {
    InvalidateRect(gTrack.marquee);
    gTrack.marquee = kEmptyRect;
    if (gTrack.savedSelection) {
        // The list is disposed with the marquee's own sketch made current, which need not be the
        // current one when tracking is broken off. The selection itself stays as the last move
        // left it.
        SketchCurrentGuard owner(gTrack.marqueeSketch);
        GObjList_Dispose(&gTrack.savedSelection);
    }
    gTrack.marqueeSketch = nullptr;
    Overlay_RemoveHook(&gMarqueeHook);
}

// ---- Arrow press and drag ---------------------------------------------------------------

Bool ArrowDragClient(INT_Point point, uint16_t modifiers, uint32_t message, void* ref, int32_t* hintOut);

// A crossing under the arrow becomes an intersection point.
GObjRef ConstructCrossing(INT_Point point) {
    GObjRef a = nullptr;
    GObjRef b = nullptr;
    uint32_t relation = 0;
    RealPoint at{};
    // This reads the result of the most recent pick, so it must run straight after
    // Pick_ObjectAtPoint with no other pick between. Null is returned when that pick did not leave
    // two objects.
    Pick_GetLastPick(&a, &b, &relation, &at);
    if (!a || !b) return nullptr;
    uint16_t status = 0;
    GObjRef obj = Toolplay_ConstructCrossing(a, b, relation, RealPoint{double(point.x), double(point.y)}, 1, &status);
    if (!obj) return nullptr;
    // Toolplay_ConstructCrossing returns a point that is linked but not computed. It needs its
    // position before it can be labelled, drawn or dragged.
    GObj_Recompute(obj, nullptr, 1);
    Label_AutoLabelNewPoint(obj);
    Sketch_InvalObject(obj);
    return obj;
}

void ArrowPress(uint16_t modifiers, INT_Point point) {
    GObjRef selectedUnder = nullptr;
    uint32_t part = 0;
    GObjRef obj = Pick_ObjectAtPoint(point, &selectedUnder, 0, &part, nullptr);
    // The order of the tests matters: a label is dragged by itself, a tick label stands for the
    // axis's scale point, and only then is the part tested for a crossing. No client record is
    // made for a label, since kTrackModeLabelDrag has its own branches in Track_UpdateHover and
    // Release.
    if (obj && part == kPickPartLabel) {
        gTrack.mode = kTrackModeLabelDrag;
        Label_BeginDrag(obj, point);
        gTrack.click.object = obj;
        gTrack.click.label = 1;
        return;
    }
    GObjRef axis = nullptr;
    if (obj && part == kPickPartTickLabel) {
        GObjRef scalePoint = nullptr;
        if (!Axis_GetScalePoint(obj, &scalePoint)) {
            if (SecondWarning(kWarningFixedAxis)) TnqErr_Report(kAlertFixedUnit, 1);
            Flush();
            return;
        }
        // From here the scale point is the pressed object and the axis is remembered beside it.
        // BeginArrowDrag takes a non-null axis as the sign to rescale instead of translate.
        axis = obj;
        obj = scalePoint;
    } else if (obj && (part & 2) != 0) {
        obj = ConstructCrossing(point);
        if (!obj) {
            Flush();
            return;
        }
        // The new point replaces whatever was selected under the pointer. With this cleared, the
        // point is selected at once and a drag without Shift moves it alone.
        selectedUnder = nullptr;
    }
    if (!obj) {
        // A press on empty canvas starts a marquee. When the preference for deselecting by double
        // click is on, the selection is left alone here and Track_DoubleClick clears it. The saved
        // list is taken after the deselection, so without Shift it normally starts empty.
        const Bool short_ = Mem_RestoreReserve();
        Sketch* sketch = Current();
        if (!HasShift(modifiers) && sketch->firstSelGObj && !Prefs_App().doubleClickSelection) Sel_DeselectAll();
        gTrack.marquee = kEmptyRect;
        if (short_) return;
        uint32_t count = 0;
        if (!Sel_GetList(&count, &gTrack.savedSelection, 0)) return;
        gTrack.marqueeSketch = sketch;
        gTrack.mode = kTrackModeMarquee;
        Overlay_AddHook(&gMarqueeHook, &DrawMarquee, sketch);
        return;
    }
    // The record is filled completely before the client is installed, since tracking messages may
    // use it from then on. If the allocation fails, the press has no effect and the mode stays
    // idle.
    auto record = static_cast<ArrowDragRecord*>(Mem_Allocate(sizeof(ArrowDragRecord), kMemZeroFill));
    if (!record) return;
    OS_SetTickDeadline(&record->deadline, kDragTicks);
    record->pressPoint = point;
    record->extend = HasShift(modifiers);
    record->pressed = obj;
    record->second = selectedUnder;
    record->axis = axis;
    gTrack.client = TrackClient{&ArrowDragClient, record};
    gTrack.mode = kTrackModePressClient;
    gTrack.hoverInvalid = 1;
    // With nothing selected under the pointer, the object is selected at the press. Otherwise the
    // selection is left until the release, because the press may turn into a drag of what is
    // already selected.
    if (!selectedUnder && !Sel_IsSelected(obj)) Sel_SelectObject(obj);
    // When a selected object lies under a different pressed one, the selected one becomes the main
    // object of a possible double click and the pressed one is kept as second. ArrowDoubleClick
    // then undoes the selection of second that the first click's release made.
    if (!selectedUnder || selectedUnder == obj) {
        gTrack.click.object = obj;
        gTrack.click.second = nullptr;
    } else {
        gTrack.click.object = selectedUnder;
        gTrack.click.second = obj;
    }
    gTrack.click.label = 0;
}

// Opens the drag session; false ends the tracking.
Bool BeginArrowDrag(ArrowDragRecord* record) {
    // Rescaling an axis uses mode 0 whatever arrow tool is chosen.
    const uint32_t mode = record->axis ? 0 : ArrowTool_GetDragMode();
    const Bool alone = !record->extend && !record->second;
    if (alone && !record->axis) {
        // The pressed object is dragged alone: every other one is deselected.
        const Bool wasSelected = Sel_IsSelected(record->pressed);
        Sel_DeselectAll();
        if (wasSelected) Sel_SelectObject(record->pressed);
    }
    GObjRef first = record->pressed;
    // One object is passed with the marker kConstructSingleObject. When the selection chain holds
    // more than one, list becomes 0 and the objects are followed through nextArg instead.
    GObjListHandle list = kConstructSingleObject;
    GObjRef single = nullptr;
    if (!alone && !record->axis) {
        first = Sel_ChainSelection();
        if (!first) first = record->pressed;
        if (first->nextArg) list = 0;
    }
    // Set when a lone point is dragged, and passed on to Motion_BeginDrag. For a group or for
    // another kind it stays null.
    if (list == kConstructSingleObject && first->d.kind == kKindPoint) single = first;
    ConstructMoverEntry* movers = nullptr;
    ConstructAnalysedEntry* analysed = nullptr;
    TnqErr err = 0;
    if (!Construct_AnalyzeRoles(first, list, mode, &movers, &analysed, &err)) {
        // Running out of memory is reported as such. Any other failure becomes the general alert
        // that the objects cannot be dragged.
        TnqErr_Report(err == tnq::kErrOutOfMemory ? err : kAlertCannotDrag, 1);
        return 0;
    }
    Mem_Free(analysed);
    UndoDescriptor descriptor{};
    if (record->axis) {
        descriptor.action = kUndoRescale;
        descriptor.nameIndex = kSummaryNone;
    } else {
        // The undo names for the drag modes follow one another, so mode 0 gives 23 and mode 1
        // gives 24.
        descriptor.action = kUndoTranslate + mode;
        descriptor.nameIndex = kSummaryFromSelection;
    }
    if (!Motion_BeginDrag(record->pressed, single, record->pressPoint, movers, &descriptor, record->axis)) return 0;
    Sketch* sketch = Current();
    // The pressed object may have been deselected above if it was not part of the selection, so it
    // is selected once the drag has really begun. Code that names the undo step from the selection
    // then has something to count.
    if (!sketch->firstSelGObj && !record->axis) Sel_SelectObject(record->pressed);
    record->dragging = 1;
    if (!record->axis) Status_ClearMessage(0);
    return 1;
}

Bool ArrowDragClient(INT_Point point, uint16_t modifiers, uint32_t message, void* ref, int32_t*) {
    auto record = static_cast<ArrowDragRecord*>(ref);
    Bool keep = 1;
    switch (message) {
    case kTrackMsgDrag:
        if (!record->dragging) {
            // The press stays a click while the pointer is within 6 pixels and 30 ticks have not
            // passed. A move of 3 pixels after the deadline therefore starts a drag. The waiting
            // itself is noticed when the next drag message arrives.
            if (Within(point, record->pressPoint, kClickSquare) && !OS_TickDeadlinePassed(record->deadline)) break;
            if (!BeginArrowDrag(record)) {
                keep = 0;
                break;
            }
        }
        Motion_DragTo(point, (modifiers & kModConstrain) != 0);
        break;
    case kTrackMsgRelease:
        if (record->dragging) {
            // The release point is applied before the session closes, since the last drag message
            // may have been for an earlier position.
            Motion_DragTo(point, (modifiers & kModConstrain) != 0);
            Motion_EndDrag();
        } else if (record->second && !gTrack.doubleClickHandled) {
            // A click without a drag settles the selection here. If the pressed object differs
            // from the selected one, it is selected, and without Shift it replaces the other. If
            // they are the same object, the click deselects it. doubleClickHandled skips this step
            // so that the second click of a pair does not undo the selection.
            if (record->pressed != record->second) {
                Sel_SelectObject(record->pressed);
                if (record->extend) {
                    keep = 0;
                    break;
                }
            }
            Sel_DeselectObject(record->second);
        }
        keep = 0;
        break;
    case kTrackMsgEnd:
        // Cancelled: the drag stays where it is, but merges nothing.
        if (record->dragging) Motion_CancelDrag();
        keep = 0;
        break;
    default:
        break;
    }
    // Release and end messages leave keep at 0, as does a drag that could not begin, so the record
    // is freed exactly once on each of these paths.
    if (!keep) Mem_Free(record);
    return keep;
}

// ---- Construction tools ------------------------------------------------------------------

Bool ConstructionInProgress() { return (gModalState & kModalToolplay) != 0; }

Bool StartsToolplay(uint32_t tool) {
    return Tool_IsConstructionTool(tool) || (tool == kToolCustom && Tool_GetCurrentCustomTool());
}

void ToolplayMove(uint16_t modifiers, INT_Point point) {
    // A construction may begin from hovering alone. After one ends, toolplayPoint still holds the
    // last tracked place, and the next begins when the pointer has moved at least 5 pixels along
    // one axis. The value for far away skips this distance test.
    if (!ConstructionInProgress()) {
        if (gTrack.constructionLatch || !StartsToolplay(Tool_GetCurrentTool())) return;
        if (gTrack.toolplayPoint.x != kToolplayFarAway &&
            std::abs(int32_t{point.x} - gTrack.toolplayPoint.x) < kToolplayStep &&
            std::abs(int32_t{point.y} - gTrack.toolplayPoint.y) < kToolplayStep) {
            return;
        }
        if (!Tool_StartToolplay() || !ConstructionInProgress()) return;
    }
    // With Option held, a press would scroll, so the tentative objects stay at the last tracked
    // point instead of following the pointer.
    if ((modifiers & kModOption) && !gTrack.pressed) {
        Toolplay_RetrackLastPoint();
        gTrack.hint = kHintScrollReady;
        ShowEntry(kHintScrollReady);
        Flush();
        return;
    }
    Toolplay_Track(point, HasShift(modifiers));
    gTrack.toolplayPoint = point;
    Flush();
}

void ConstructionPress(uint16_t modifiers, INT_Point point) {
    if (!ConstructionInProgress()) {
        // The latch is saved, then cleared, because ToolplayMove refuses to start while it is set.
        // Setting x to far away lets the tool start without a prior move. If the latch had been
        // set, the tool starts but this press is not also taken as its first click.
        const Bool latch = gTrack.constructionLatch;
        gTrack.toolplayPoint.x = kToolplayFarAway;
        gTrack.constructionLatch = 0;
        ToolplayMove(modifiers, point);
        if (latch || !ConstructionInProgress()) return;
    }
    const Bool goesOn = Toolplay_Click(point, HasShift(modifiers), (modifiers & kModConstrain) != 0);
    // When the click ended the construction, the latch takes the state of the button. On a press
    // it is set and blocks a restart until the release. On a release pressed is already 0, so the
    // latch stays clear.
    if (!goesOn) gTrack.constructionLatch = gTrack.pressed;
}

// ---- Text --------------------------------------------------------------------------------

void EndTextTrackingCallback(void*, Bool) { Track_EndTextTracking(); }

Bool TextEditClient(INT_Point point, uint16_t, uint32_t message, void* ref, int32_t*) {
    // Release and end are treated alike: both finish the tracking, and the return value of 0 tells
    // the caller to drop the client.
    const Bool finished = message == kTrackMsgRelease || message == kTrackMsgEnd;
    MFSEdit_TrackMouse(finished, point, static_cast<MFSEditTracking*>(ref));
    return !finished;
}

void TextEditPress(uint16_t modifiers, INT_Point point) {
    Sketch* sketch = Current();
    Bool inCorner = 0;
    // A press during text editing has three outcomes, tried in this order: inside the frame it
    // tracks text or the width, on an object that can be referenced it starts a reference pick,
    // and anywhere else it ends the edit.
    if (MFSEdit_HitTestFrame(point, &inCorner)) {
        MFSEditTracking* record = nullptr;
        const Bool began = inCorner ? MFSEdit_BeginWidthTracking(sketch->mfsSession, &EndTextTrackingCallback, nullptr,
                                                                  point, &record)
                                    : MFSEdit_BeginTextTracking(sketch->mfsSession, point, HasShift(modifiers),
                                                                &EndTextTrackingCallback, nullptr, &record);
        if (began) {
            gTrack.client = TrackClient{&TextEditClient, record};
            gTrack.mode = kTrackModePressClient;
        }
        return;
    }
    if (GObjRef target = MFSLink_PickReferenceTarget(point, modifiers)) {
        const uint64_t before = Status_GetChangeCounter();
        int32_t hint = 0;
        TrackClient client{};
        if (MFSEdit_BeginReferencePick(target, point, modifiers, &hint, &client)) {
            gTrack.client = client;
            gTrack.mode = kTrackModePressClient;
            TakeHint(hint, before);
        } else {
            gTrack.hint = kHintArrow;
            // With the pressed flag cleared, Track_MouseUp ignores the release that belongs to
            // this press.
            gTrack.pressed = 0;
        }
        return;
    }
    Track_CancelMode(kModalTextEdit);
}

void EnterTextPress(INT_Point point) {
    // The caption rectangle is not begun yet. Track_UpdateHover does that once the pointer moves
    // more than 6 pixels or 30 ticks have passed; a release before then simply returns to idle.
    gTrack.mode = kTrackModeTextPress;
    gTrack.pressPoint = point;
    OS_SetTickDeadline(&gTrack.textDeadline, kDragTicks);
}

void NewCaptionAt(INT_Point point, uint16_t modifiers) {
    Caption_NewAtPoint(point.x, point.y, 0, 0);
    // If making the caption opened an editing session, the same press is handed to it.
    if (Current()->mfsSession) TextEditPress(modifiers, point);
}

void TextToolPress(uint16_t modifiers, INT_Point point, Bool edit) {
    Sketch* sketch = Current();
    // The flag edit is set for a double click. A running session takes the press first, then a
    // shown label, then the object; the rest handles empty canvas and the text categories.
    if (sketch->mfsSession) {
        TextEditPress(modifiers, point);
        return;
    }
    GObjRef labelled = Pick_LabelAtPoint(point);
    if (labelled && Label_IsShown(labelled)) {
        if (!edit) {
            gTrack.mode = kTrackModeLabelDrag;
            Label_BeginDrag(labelled, point);
        } else {
            PropDlg_Open(labelled, kPropDlgPageLabel, 0, nullptr);
            gTrack.pressed = 0;
        }
        return;
    }
    uint32_t part = 0;
    GObjRef obj = Pick_ObjectAtPoint(point, nullptr, 1, &part, nullptr);
    if (obj && !IsTextBearing(obj)) obj = nullptr;
    if (obj && (part == kPickPartLabel || part == kPickPartTickLabel)) {
        // A single press on a label or tick label is treated like empty canvas, so that a caption
        // rectangle can be dragged out from there. A double click makes a caption on a tick label
        // and does nothing on a label part.
        if (!edit) {
            EnterTextPress(point);
        } else if (part == kPickPartTickLabel) {
            NewCaptionAt(point, modifiers);
        }
        return;
    }
    if (!obj) {
        if (!edit) {
            EnterTextPress(point);
        } else {
            NewCaptionAt(point, modifiers);
        }
        return;
    }
    // A single press toggles the label, so a double click has already toggled it once. The edit
    // branch below shows it again if that first press hid it, and the property dialog opens with
    // the label visible.
    if (KindHasLabel(obj) && !edit) {
        Label_SetShowing(obj, !Label_IsShown(obj), &point, 1);
        if (Sel_IsSelected(obj)) UIC_InvalidateGroups(UIC_GroupMask(kGroupSelection) | UIC_GroupMask(kGroupTextStyle));
    }
    switch (TextCategory(obj)) {
    case kTextNone:
    case kTextAxis:
        if (edit) {
            if (!Label_IsShown(obj)) Label_SetShowing(obj, 1, nullptr, 1);
            UIC_InvalidateGroup(kGroupSelection);
            PropDlg_Open(obj, kPropDlgPageLabel, 0, nullptr);
        }
        break;
    case kTextCaption:
        // Captions with computed or merged text do not open an editor. Each gives its alert on the
        // second press in a row, and the one for merged text also asks whether to return the text.
        if (IsComputedText(obj)) {
            if (SecondWarning(kWarningComputedText)) TnqErr_Report(kAlertComputedText, 1);
        } else if (IsMergedText(obj)) {
            if (SecondWarning(kWarningMergedText) && TnqErr_Ask(kAlertMergedText, 0, 1)) Caption_ReturnMergedText(obj);
        } else {
            MFSEdit_BeginObjectEdit(obj, 0, 0, 0);
        }
        break;
    case kTextValue: {
        const uint32_t genus = GObj_GetEffectiveGenus(obj);
        GObjBeginPressProc begin = GObj_KindRow(obj->d.kind).beginPress;
        TrackClient client{};
        int32_t hint = 0;
        // A single press goes to the kind's own press handler, if it has one that accepts. A
        // double click opens the properties of a measurement or function and gives the alert for
        // any other value.
        if (!edit && begin && begin(obj, kTrackMsgPress, point, &hint, &client) && client.proc) {
            // The value field of a parameter takes the press.
            gTrack.client = client;
            gTrack.mode = kTrackModePressClient;
            gTrack.hint = hint;
        } else if (edit && (Genus_IsA(genus, kGenusMeasurement) || Genus_IsA(genus, kGenusFunction))) {
            PropDlg_Open(obj, 0, 0, nullptr);
        } else if (edit) {
            TnqErr_Report(kAlertComputedText, 1);
        }
        break;
    }
    case kTextButton:
        if (edit) PropDlg_Open(obj, 0, 0, nullptr);
        break;
    default:
        break;
    }
    // Some branches above may have opened an editing session. This passes the press into it, so no
    // second click is needed.
    if (sketch->mfsSession) TextEditPress(modifiers, point);
}

// ---- Hover -------------------------------------------------------------------------------

// Starts the hover tracker an object offers; true when it accepted.
Bool BeginHoverTracker(GObjRef obj, INT_Point point, int32_t* hintOut) {
    GObjBeginPressProc begin = GObj_KindRow(obj->d.kind).beginPress;
    if (!begin) return 0;
    TrackClient client{};
    int32_t hint = 0;
    // The tracker must both accept and supply a procedure. Until then nothing in gTrack has
    // changed, so a refusal leaves the mode as it was.
    if (!begin(obj, kTrackMsgHover, point, &hint, &client) || !client.proc) return 0;
    gTrack.client = client;
    gTrack.clientObject = obj;
    gTrack.mode = kTrackModeHoverClient;
    *hintOut = hint;
    return 1;
}

void ReleaseHoverTracker() {
    if (gTrack.mode == kTrackModeHoverClient) EndClient(gTrack.lastPoint);
}

void EvaluateArrowHover(INT_Point point) {
    GObjRef selectedUnder = nullptr;
    uint32_t part = 0;
    GObjRef obj = Pick_ObjectAtPoint(point, &selectedUnder, 0, &part, nullptr);
    if (!obj) {
        gTrack.hint = kHintArrow;
        Status_ShowSelection();
        return;
    }
    if (part == kPickPartLabel) {
        gTrack.hint = kHintLabel;
        ShowEntry(kHintLabel);
        return;
    }
    if (part == kPickPartTickLabel) {
        GObjRef scalePoint = nullptr;
        Bool horizontal = 0;
        // An axis without a scale point cannot be rescaled by its tick labels, so the plain arrow
        // and the selection's status appear, matching ArrowPress, which refuses such a press.
        if (!Axis_GetScalePoint(obj, &scalePoint)) {
            gTrack.hint = kHintArrow;
            Status_ShowSelection();
            return;
        }
        Axis_GetUnitFrame(obj, nullptr, nullptr, &horizontal);
        gTrack.hint = horizontal ? kHintHorizontalScale : kHintVerticalScale;
        ShowEntry(kStatusRescale);
        return;
    }
    // The counter is read before the tracker starts, because starting it may write a status
    // message. That message then stays.
    const uint64_t before = Status_GetChangeCounter();
    int32_t hint = 0;
    if (BeginHoverTracker(obj, point, &hint)) {
        gTrack.hint = hint;
        if (hint < kHintCursorOnly && Status_GetChangeCounter() == before) {
            ShowEntry(hint);
        } else {
            // The hover is marked stale so that the tracker is asked again at the next idle call,
            // even if the pointer does not move.
            gTrack.hoverInvalid = 1;
        }
        return;
    }
    if (obj->d.kind == kKindButton) {
        gTrack.hint = kHintButton;
        ShowEntry(kHintButton);
        return;
    }
    gTrack.hint = kHintObject;
    Status_SetArrowHint(obj, (part & 2) != 0, selectedUnder && selectedUnder != obj);
}

void EvaluateTextHover(INT_Point point) {
    uint32_t part = 0;
    GObjRef obj = Pick_ObjectAtPoint(point, nullptr, 1, &part, nullptr);
    GObjRef labelled = Pick_LabelAtPoint(point);
    auto show = [](int32_t hint, uint32_t status) {
        gTrack.hint = hint;
        ShowEntry(static_cast<int32_t>(status));
    };
    if (labelled && Label_IsShown(labelled)) return show(kHintLabel, kHintLabel);
    if (!obj || part == kPickPartLabel || part == kPickPartTickLabel) return show(kHintText, kHintText);
    switch (TextCategory(obj)) {
    case kTextNone:
    case kTextAxis:
        return show(kHintLabelToggle, kHintLabelToggle);
    case kTextCaption: {
        TrackClient client{};
        int32_t hint = 0;
        // The margin tracker gets the first chance, even for captions whose text cannot be edited.
        // The editing hints apply when it declines.
        if (CaptionTracker_Begin(obj, 2, point, gTrack.lastModifiers, 0, &hint, &client) && client.proc) {
            gTrack.client = client;
            gTrack.clientObject = obj;
            gTrack.mode = kTrackModeHoverClient;
            gTrack.hint = hint;
            ShowEntry(kStatusMargin);
            return;
        }
        if (IsComputedText(obj) || IsMergedText(obj)) return show(kHintText, kStatusNotEditable);
        return show(kHintEdit, kStatusEdit);
    }
    case kTextValue: {
        const uint32_t genus = GObj_GetEffectiveGenus(obj);
        if (Genus_IsA(genus, kGenusMeasurement) || Genus_IsA(genus, kGenusFunction)) return show(kHintEdit, kStatusEdit);
        return show(kHintText, kStatusNotEditable);
    }
    case kTextButton:
        return show(kHintEdit, kStatusEdit);
    default:
        return show(kHintText, kHintText);
    }
}

void EvaluateHover(uint16_t modifiers, INT_Point point) {
    Sketch* sketch = Current();
    if (!sketch) return;
    // The order sets the priority: modifier keys override a hover tracker, the tracker overrides a
    // text session, and the session overrides the current tool.
    if (modifiers & kModControl) {
        void* link = nullptr;
        if (InfoBalloon_FindAt(point, &link)) {
            gTrack.hint = kHintControlBalloon;
        } else {
            uint32_t part = 0;
            GObjRef obj = Pick_ObjectAtPoint(point, nullptr, 0, &part, nullptr);
            const Bool plain = !obj || part == kPickPartLabel || part == kPickPartTickLabel;
            gTrack.hint = plain && !(sketch->firstSelGObj && HasShift(modifiers)) ? kHintControlNothing : kHintControl;
        }
        ShowEntry(gTrack.hint);
        ReleaseHoverTracker();
        return;
    }
    if (modifiers & kModOption) {
        gTrack.hint = kHintScrollReady;
        ShowEntry(kHintScrollReady);
        ReleaseHoverTracker();
        return;
    }
    if (gTrack.mode == kTrackModeHoverClient) {
        GObjRef over = Pick_ObjectAtPoint(point, nullptr, 0, nullptr, nullptr);
        int32_t hint = gTrack.hint;
        if (over && gTrack.clientObject && over != gTrack.clientObject) {
            // Another object lies above the tracked one.
            EndClient(point);
            return;
        }
        if (!SendToClient(point, modifiers, kTrackMsgHover, &hint)) {
            gTrack.client = TrackClient{};
            gTrack.clientObject = nullptr;
            gTrack.mode = kTrackModeIdle;
            gTrack.hoverInvalid = 1;
            return;
        }
        gTrack.hint = hint;
        return;
    }
    if (sketch->mfsSession) {
        Bool inCorner = 0;
        if (MFSEdit_HitTestFrame(point, &inCorner)) {
            gTrack.hint = inCorner ? kHintArrow : kHintEdit;
            if (inCorner) {
                ShowEntry(kStatusMargin);
            } else {
                Status_ClearMessage(0);
            }
        } else if (MFSLink_PickReferenceTarget(point, modifiers)) {
            gTrack.hint = static_cast<int32_t>(kStatusEdit);
            ShowEntry(kStatusLink);
        } else {
            gTrack.hint = kHintArrow;
            ShowEntry(kStatusStopEdit);
        }
        return;
    }
    const uint32_t tool = Tool_GetCurrentTool();
    if (Tool_IsArrowTool(tool)) {
        EvaluateArrowHover(point);
    } else if (Tool_IsConstructionTool(tool) || tool == kToolCustomButton || tool == kToolCustom) {
        ToolplayMove(modifiers, point);
    } else if (tool == kToolInformation) {
        GObjRef obj = Pick_ObjectAtPoint(point, nullptr, 0, nullptr, nullptr);
        int32_t hint = gTrack.hint;
        InfoBalloon_Track(point, obj, kBalloonHover, &hint);
        gTrack.hint = hint;
        if (hint < kHintCursorOnly) ShowEntry(hint);
    } else if (tool == kToolText) {
        EvaluateTextHover(point);
    } else if (tool == kToolMarker) {
        TrackClient client{};
        int32_t hint = gTrack.hint;
        GObjRef obj = MarkerTool_PickObject(point, modifiers);
        // The hint is taken from the marker tool even when no tracker starts, so it can show a
        // cursor over places where it has nothing to follow.
        if (MarkerTool_BeginTracker(obj, 0, point, modifiers, 0, &hint, &client) && client.proc) {
            gTrack.client = client;
            gTrack.clientObject = obj;
            gTrack.mode = kTrackModeHoverClient;
        }
        gTrack.hint = hint;
    }
}

// ---- Releases ----------------------------------------------------------------------------

void Release(uint16_t modifiers, INT_Point point, Bool normal) {
    // With normal at 0 the tracking is being broken off: clients receive an end message instead of
    // a release, and neither a construction click nor a caption results. Most branches fall
    // through to the reset of the mode at the bottom; the scroll and toolplay branches return
    // early to keep theirs.
    switch (gTrack.mode) {
    case kTrackModeIdle:
        gTrack.constructionLatch = 0;
        break;
    case kTrackModeLabelDrag:
        Label_EndDrag(point);
        break;
    case kTrackModeScroll: {
        // The canvas moves against the pointer. With an origin of 100, a press at 50 and the
        // pointer at 30, the new origin is 100 + 50 - 30 = 120, so the content follows the hand.
        const INT_Point origin = {static_cast<INT_Coord>(gTrack.scrollOrigin.y + gTrack.pressPoint.y - point.y),
                                  static_cast<INT_Coord>(gTrack.scrollOrigin.x + gTrack.pressPoint.x - point.x)};
        OS_ScrollCanvasTo(origin);
        gTrack.mode = gTrack.savedMode;
        if (normal) {
            Status_ClearMessage(0);
            EvaluateHover(modifiers, point);
            gTrack.hoverInvalid = 1;
            return;
        }
        // The interrupted mode is released the same way.
        if (gTrack.mode != kTrackModeScroll) Release(modifiers, point, normal);
        return;
    }
    case kTrackModeHoverClient:
        EndClient(point);
        break;
    case kTrackModePressClient: {
        // The client is copied and cleared before the call, so that code run by the procedure does
        // not find it and end it a second time.
        TrackClient client = gTrack.client;
        gTrack.client = TrackClient{};
        if (client.proc) {
            int32_t ignored = 0;
            client.proc(point, modifiers, normal ? kTrackMsgRelease : kTrackMsgEnd, client.ref, &ignored);
        }
        gTrack.hoverInvalid = 1;
        break;
    }
    case kTrackModeToolplay: {
        const uint32_t tool = Tool_GetCurrentTool();
        // For the tools other than the three polygon ones the release is offered as a further
        // click, so one press, drag and release can place two givens. The polygon tools take their
        // points from presses alone.
        if (normal && tool != kToolPolygonEdges && tool != kToolPolygonBoth && tool != kToolPolygon) {
            ConstructionPress(modifiers, point);
        }
        gTrack.constructionLatch = 0;
        // Returning here leaves the mode untouched, so an unfinished construction continues with
        // the next move or press.
        return;
    }
    case kTrackModeCaptionRect: {
        InvalidateRect(gTrack.captionRect);
        Overlay_RemoveHook(&gCaptionHook);
        // The rectangle is copied and the shared one emptied before the caption is made. A 100 by
        // 40 rectangle gives a caption of width 89 and height 34, placed 3 to the left and 1 above
        // the corner. Below 21 the width is passed as 0.
        const INT_Rect r = gTrack.captionRect;
        gTrack.captionRect = kEmptyRect;
        if (normal && !INT_IsEmptyRect(&r)) {
            const int32_t width = int32_t{r.right} - r.left;
            const int32_t height = int32_t{r.bottom} - r.top;
            Caption_NewAtPoint(r.left - kCaptionLeftMargin, r.top - kCaptionTopMargin,
                               width < kCaptionMinimumWidth ? 0 : width - kCaptionWidthMargin,
                               height - kCaptionHeightMargin);
        }
        break;
    }
    case kTrackModeInformation:
        InfoBalloon_Track(point, nullptr, kBalloonRelease, nullptr);
        break;
    case kTrackModeMarquee:
        EndMarquee();
        break;
    default:
        break;
    }
    gTrack.mode = kTrackModeIdle;
}

// A second press that hits the remembered object.
Bool HitsRemembered(INT_Point point) {
    GObjRef obj = gTrack.click.object;
    if (!obj) return 0;
    // A press on a label is matched by the label pick alone, because the label may lie far from
    // the object's own geometry.
    if (gTrack.click.label) return Pick_LabelAtPoint(point) == obj;
    INT_Rect square;
    Pick_HitSquare(point, &square);
    return obj->geomExists && obj->d.hidden == 0 && INT_RectsIntersect(&square, &obj->geomBounds) &&
           GObj_HitTestAt(obj, point);
}

void SinglePress(uint16_t modifiers, INT_Point point) {
    // Clearing the flag keeps Track_MouseDown from making up a release first. Such a release would
    // reset doubleClickHandled, and the end of this click would then deselect the object again.
    gTrack.pressed = 0;
    Track_MouseDown(static_cast<uint16_t>(modifiers | kModDoubleClick), point);
}

// The arrow tool's double click on the remembered object; false when it
// goes on as a single press.
Bool ArrowDoubleClick(uint16_t modifiers, INT_Point point) {
    GObjRef obj = gTrack.click.object;
    if (gTrack.click.label) {
        TextToolPress(modifiers, point, 1);
        return 1;
    }
    // The first click selected the upper object in place of the one remembered. The double click
    // means the remembered one, so the upper one is deselected.
    if (gTrack.click.second) Sel_DeselectObject(gTrack.click.second);
    gTrack.doubleClickHandled = 1;
    switch (obj->d.kind) {
    case kKindText:
        if (IsComputedText(obj) || IsMergedText(obj)) return 0;
        if (gTrack.mode == kTrackModePressClient) Release(modifiers, point, 1);
        gTrack.mode = kTrackModeIdle;
        MFSEdit_BeginObjectEdit(obj, 0, 0, 0);
        return 1;
    case kKindCalculation:
        Sel_DeselectAll();
        Sel_SelectObject(obj);
        if (Genus_IsA(GObj_GetEffectiveGenus(obj), kGenusParameter)) {
            Param_OpenValueEditor(obj);
        } else {
            UIC_Calculate_actionProc(Genus_IsA(GObj_GetEffectiveGenus(obj), kGenusFunction) ? 3 : 2);
        }
        return 1;
    case kKindPoint:
        // Marking the centre returns 0, so the press continues as an ordinary one and the point
        // can still be dragged. The mirror and table cases below do the same.
        Role_SetMarkedObject(kRoleSlotCenter, obj, nullptr, 1);
        return 0;
    case kKindStraight:
    case kKindAxis:
        Role_SetMarkedObject(kRoleSlotMirror, obj, nullptr, 1);
        return 0;
    case kKindTable:
        // Only a table with this relation can gain or lose rows by hand: a double click adds one,
        // and with Shift it removes one if the table allows it. Otherwise there is a beep.
        if (obj->d.relation != kConstraintUserTabulation) {
            OS_Beep();
        } else if (HasShift(modifiers)) {
            if (Table_CanRemoveRow(obj)) {
                Table_RemoveRow(obj);
            } else {
                OS_Beep();
            }
        } else {
            Table_AddRow(obj);
        }
        return 0;
    default:
        return 0;
    }
}

}  // namespace

// ---- The modal-state word ---------------------------------------------------------------

uint16_t Track_GetModalState() { return gModalState; }

// This changes the word and nothing else. Starting or ending the mode itself is up to the caller;
// Track_CancelMode is the entry that ends one.
void Track_SetModalBits(uint16_t bits) { gModalState = static_cast<uint16_t>(gModalState | bits); }

void Track_ClearModalBits(uint16_t bits) { gModalState = static_cast<uint16_t>(gModalState & ~bits); }

// ---- Entries --------------------------------------------------------------------------------

void Track_MouseDown(uint16_t modifiers, INT_Point point) {
    if (!IsFront()) return;
    if (!gTrack.pressed) {
        // The hover is first brought up to the press point, so a tracker under the pointer exists
        // before the press is handed out. If a press is open, a release is made up for it, so
        // presses and releases stay paired.
        Track_UpdateHover(modifiers, point);
        if (gTrack.pressed) Track_MouseUp(modifiers, point);
    } else {
        Track_MouseUp(modifiers, point);
    }
    Sketch* sketch = Current();
    gTrack.pressed = 1;
    // The memory is filled before the dispatch because ArrowPress adds its objects to it. Setting
    // it later would erase them.
    gTrack.click = ClickMemory{sketch, sketch->SketchGraphStability, Tool_GetCurrentTool(), nullptr, nullptr, 0};
    if (Interact_MemoryIsShort()) return;
    gTrack.previousWarning = gTrack.warning;
    gTrack.warning = kWarningNone;
    gTrack.pressPoint = point;
    gTrack.lastPoint = point;
    gTrack.lastModifiers = modifiers;

    if (modifiers & kModOption) {
        // Option takes the press before trackers, text sessions and tools do. The current mode is
        // parked in savedMode and not ended.
        gTrack.savedMode = gTrack.mode;
        gTrack.mode = kTrackModeScroll;
        gTrack.scrollOrigin = {sketch->d.sketchRect.top, sketch->d.sketchRect.left};
        gTrack.hint = kHintScrolling;
        ShowEntry(kHintScrolling);
    } else if (modifiers & kModControl) {
        if (!InfoBalloon_RunMenu(point, 1)) {
            Track_CancelModesExcept(kModalMotions | kModalPaused);
            uint32_t part = 0;
            GObjRef obj = Pick_ObjectAtPoint(point, nullptr, 0, &part, nullptr);
            if (obj && !HasShift(modifiers)) Sel_DeselectAll();
            // The pick is repeated because clearing the selection can change which object is
            // found. Anything that is not a label part is then selected if needed, so the menu
            // acts on what lies under the pointer.
            obj = Pick_ObjectAtPoint(point, nullptr, 0, &part, nullptr);
            const Bool plain = !obj || part == kPickPartLabel || part == kPickPartTickLabel;
            if (obj && !plain && !Sel_IsSelected(obj)) Sel_SelectObject(obj);
            Flush();
            UIC_FlushPendingUpdates();
            const Bool sketchMenu = !obj || part == kPickPartLabel;
            OS_ShowContextMenu(point, sketchMenu, !sketchMenu);
        }
        gTrack.pressed = 0;
    } else if (gTrack.mode == kTrackModeHoverClient) {
        const uint64_t before = Status_GetChangeCounter();
        int32_t hint = gTrack.hint;
        // The hover tracker is offered the press and, if it accepts, becomes the press client with
        // its record unchanged. If it declines, it is dropped and the press goes no further.
        if (SendToClient(point, modifiers, kTrackMsgPress, &hint)) {
            TakeHint(hint, before);
            gTrack.mode = kTrackModePressClient;
        } else {
            gTrack.client = TrackClient{};
            gTrack.mode = kTrackModeIdle;
        }
        gTrack.hoverInvalid = 1;
    } else if (sketch->mfsSession) {
        TextEditPress(modifiers, point);
    } else {
        const uint32_t tool = Tool_GetCurrentTool();
        if (Tool_IsArrowTool(tool)) {
            if (gTrack.mode == kTrackModeIdle) ArrowPress(modifiers, point);
        } else if (Tool_IsConstructionTool(tool) || tool == kToolCustom) {
            ConstructionPress(modifiers, point);
        } else if (tool == kToolInformation) {
            GObjRef obj = Pick_ObjectAtPoint(point, nullptr, 0, nullptr, nullptr);
            InfoBalloon_Track(point, obj, HasShift(modifiers) ? kBalloonPressExtend : kBalloonPress, nullptr);
            gTrack.mode = kTrackModeInformation;
        } else if (tool == kToolText) {
            TextToolPress(modifiers, point, 0);
        } else if (tool == kToolMarker && !gTrack.redispatching) {
            // The marker tool has no press code of its own here. The hover evaluation installs its
            // tracker, and the repeated call then delivers the press through the hover-client
            // branch above. The pressed flag is cleared first so that the inner call does not make
            // up a release.
            EvaluateHover(modifiers, point);
            if (gTrack.mode == kTrackModeHoverClient) {
                // The marker's tracker takes the press.
                gTrack.redispatching = 1;
                gTrack.pressed = 0;
                Track_MouseDown(modifiers, point);
                gTrack.redispatching = 0;
            }
        }
    }
    Flush();
}

void Track_DoubleClick(uint16_t modifiers, INT_Point point) {
    if (!IsFront()) return;
    gTrack.warning = kWarningNone;
    gTrack.previousWarning = kWarningNone;
    gTrack.pressed = 1;
    Sketch* sketch = Current();
    const uint32_t tool = Tool_GetCurrentTool();
    // A pair of clicks counts as a double click only within one sketch and one tool. Otherwise the
    // second is an ordinary press.
    if (gTrack.click.sketch != sketch || gTrack.click.tool != tool) {
        SinglePress(modifiers, point);
    } else if (tool == kToolText) {
        TextToolPress(modifiers, point, 1);
    } else if (gTrack.click.stability == sketch->SketchGraphStability && HitsRemembered(point)) {
        if (Tool_IsArrowTool(tool) && gTrack.mode == kTrackModeIdle) {
            if (!ArrowDoubleClick(modifiers, point)) SinglePress(modifiers, point);
        } else if (tool == kToolPoint && gTrack.click.object->d.kind == kKindPoint) {
            Role_SetMarkedObject(kRoleSlotCenter, gTrack.click.object, nullptr, 1);
            SinglePress(modifiers, point);
        } else {
            SinglePress(modifiers, point);
        }
    } else if (gTrack.mode == kTrackModeToolplay) {
        if (Toolplay_DoubleClick()) {
            // The button is still down after the construction ended, so the latch keeps the tool
            // from starting anew until the release.
            if (Tool_IsConstructionTool(tool)) gTrack.constructionLatch = 1;
        } else {
            SinglePress(modifiers, point);
        }
    } else if (Tool_IsConstructionTool(tool)) {
        // The first click of the pair already completed the construction. The second is swallowed
        // here instead of beginning another one.
        gTrack.constructionLatch = 1;
    } else if (Tool_IsArrowTool(tool) && Prefs_App().doubleClickSelection) {
        Sel_DeselectAll();
    } else {
        SinglePress(modifiers, point);
    }
    // Even if SinglePress has just filled the memory, it is emptied, so a third quick click finds
    // no matching sketch and acts as a single press.
    gTrack.click = ClickMemory{};
}

void Track_UpdateHover(uint16_t modifiers, INT_Point point) {
    if (!IsFront()) return;
    Sketch* sketch = Current();
    gTrack.lastPoint = point;
    gTrack.lastModifiers = modifiers;
    const int32_t stability = sketch->idle.motion.motionStability;
    const uint32_t tool = Tool_GetCurrentTool();
    // Idle calls arrive with an unchanged pointer, so the work is skipped unless part of the key
    // differs. The motion stability belongs to the key because an animated object can move under a
    // resting pointer.
    if (!gTrack.hoverInvalid && gTrack.hoverSketch == sketch && gTrack.hoverPoint.x == point.x &&
        gTrack.hoverPoint.y == point.y && gTrack.hoverModifiers == modifiers &&
        gTrack.hoverMotionStability == stability && gTrack.hoverTool == tool) {
        return;
    }
    // The flag is cleared and the key stored before the dispatch. Handlers may set hoverInvalid to
    // ask for another round, and clearing it afterwards would lose that request.
    gTrack.hoverInvalid = 0;
    gTrack.hoverSketch = sketch;
    gTrack.hoverPoint = point;
    gTrack.hoverModifiers = modifiers;
    gTrack.hoverMotionStability = stability;
    gTrack.hoverTool = tool;
    switch (gTrack.mode) {
    case kTrackModeIdle:
    case kTrackModeHoverClient:
        // While a button is held with no mode active, the press had no effect, and hovering stays
        // off until the release.
        if (!gTrack.pressed) EvaluateHover(modifiers, point);
        break;
    case kTrackModeLabelDrag:
        Label_TrackDrag(point);
        break;
    case kTrackModeScroll: {
        const INT_Point origin = {static_cast<INT_Coord>(gTrack.scrollOrigin.y + gTrack.pressPoint.y - point.y),
                                  static_cast<INT_Coord>(gTrack.scrollOrigin.x + gTrack.pressPoint.x - point.x)};
        OS_ScrollCanvasTo(origin);
        break;
    }
    case kTrackModePressClient: {
        int32_t hint = gTrack.hint;
        if (!SendToClient(point, modifiers, kTrackMsgDrag, &hint)) {
            gTrack.client = TrackClient{};
            gTrack.mode = kTrackModeIdle;
        } else {
            gTrack.hint = hint;
        }
        break;
    }
    case kTrackModeToolplay:
        ToolplayMove(modifiers, point);
        break;
    case kTrackModeTextPress:
        if (Within(point, gTrack.pressPoint, kCaptionSquare) && !OS_TickDeadlinePassed(gTrack.textDeadline)) break;
        // The waiting press becomes a caption rectangle, and the fall through draws its first
        // outline with this same move. The hook is added just once, since the mode has changed by
        // the next call.
        gTrack.mode = kTrackModeCaptionRect;
        gTrack.captionRect = kEmptyRect;
        Overlay_AddHook(&gCaptionHook, &DrawCaptionRect, sketch);
        [[fallthrough]];
    case kTrackModeCaptionRect: {
        const INT_Rect r = SpannedRect(gTrack.pressPoint, point);
        if (!SameRect(r, gTrack.captionRect)) {
            InvalidateRect(gTrack.captionRect);
            InvalidateRect(r);
            gTrack.captionRect = r;
        }
        break;
    }
    case kTrackModeInformation:
        InfoBalloon_Track(point, nullptr, kBalloonDrag, nullptr);
        break;
    case kTrackModeMarquee:
        TrackMarquee(point);
        break;
    default:
        break;
    }
}

void Track_MouseUp(uint16_t modifiers, INT_Point point) {
    if (!gTrack.pressed) return;
    // The flag is cleared first, so a repeated release does nothing, and ConstructionPress, when
    // reached from Release, sees the button as up.
    gTrack.pressed = 0;
    if (!Current()) return;
    gTrack.lastPoint = point;
    gTrack.lastModifiers = modifiers;
    Release(modifiers, point, 1);
    // This must follow Release, where ArrowDragClient reads the flag to leave the selection alone.
    gTrack.doubleClickHandled = 0;
    Flush();
    // The direct call bypasses the hover key, so cursor and status are renewed although the
    // pointer has not moved since the release.
    EvaluateHover(modifiers, point);
}

// Repeats the last pointer and modifiers. The hover key makes this cheap unless the tool, the
// sketch, a motion or the stale flag has changed.
void Track_IdleHover() { Track_UpdateHover(gTrack.lastModifiers, gTrack.lastPoint); }

int32_t Track_GetHint() { return gTrack.hint; }

void Track_SetHint(int32_t hint) { gTrack.hint = hint; }

// ---- Services ----------------------------------------------------------------------------

uint32_t Track_GetMode(Bool* pressed, Bool endHoverTracker) {
    if (pressed) *pressed = gTrack.pressed;
    if (endHoverTracker && gTrack.mode == kTrackModeHoverClient) {
        EndClient(gTrack.lastPoint);
        return kTrackModeIdle;
    }
    return gTrack.mode;
}

void Track_SetMode(uint32_t mode) {
    // The tracker is ended before the new mode is stored, because EndClient itself sets the mode
    // to idle. A press client is not ended by this call.
    if (gTrack.mode == kTrackModeHoverClient && mode != kTrackModeHoverClient) EndClient(gTrack.lastPoint);
    gTrack.mode = mode;
}

void Track_EndTracking() {
    switch (gTrack.mode) {
    case kTrackModeLabelDrag:
    case kTrackModeScroll:
    case kTrackModeTextPress:
    case kTrackModeCaptionRect:
    case kTrackModeInformation:
    case kTrackModeMarquee:
        // Modes without a client are released with normal at 0 and a special point, so their hooks
        // and lists are cleaned up but no caption is made.
        Release(gTrack.lastModifiers, kTrackAbnormalPoint, 0);
        break;
    case kTrackModeHoverClient:
    case kTrackModePressClient:
        EndClient(gTrack.lastPoint);
        break;
    case kTrackModeToolplay:
        Track_CancelMode(kModalToolplay);
        break;
    default:
        break;
    }
    // The real release may still arrive later. With the flag cleared, Track_MouseUp ignores it.
    gTrack.pressed = 0;
}

void Track_EndCallbackTracking(TrackClientProc client) {
    if (gTrack.mode != kTrackModeHoverClient && gTrack.mode != kTrackModePressClient) return;
    // A null client matches whichever is active. Otherwise tracking ends only if the active
    // procedure is the one named.
    if (client && client != gTrack.client.proc) return;
    EndClient(gTrack.lastPoint);
}

void Track_EndForClient(void* reference) {
    if (gTrack.mode != kTrackModeHoverClient && gTrack.mode != kTrackModePressClient) return;
    // Compares the reference instead of the procedure, for an owner that must stop the tracker
    // using its record and leave others running.
    if (gTrack.client.ref == reference) Track_EndCallbackTracking(gTrack.client.proc);
}

void Track_EndTextTracking() {
    if (gTrack.mode == kTrackModeHoverClient || gTrack.mode == kTrackModePressClient) EndClient(gTrack.lastPoint);
}

Bool Track_EnsureIdle() {
    if (!Sketch_GetFront()) return 1;
    if (!IsFront()) return 0;
    if (gTrack.mode == kTrackModeHoverClient) {
        EndClient(gTrack.lastPoint);
        return 1;
    }
    // A construction is cancelled only while the button is up. During a press, or in any other
    // active mode, the answer is 0 and the caller has to wait.
    if (gTrack.mode == kTrackModeToolplay && !gTrack.pressed) Track_CancelMode(kModalToolplay);
    return gTrack.mode == kTrackModeIdle;
}

void Track_InvalidateHover() { gTrack.hoverInvalid = 1; }

Bool Track_MarqueeAvailable() { return 1; }

void Track_CancelMode(uint16_t bit) {
    // The front sketch is made current for the whole cancellation, and the guard restores the
    // previous one. The argument must be a single bit, as the switch does not recognise
    // combinations.
    SketchCurrentGuard front(Sketch_GetFront());
    switch (bit) {
    case kModalToolplay:
        Toolplay_End(1, 1, 0);
        break;
    case kModalMotions:
        Motion_StopAll(0);
        break;
    case kModalPaused:
        // The call is a toggle, so it is made just when motions exist.
        if (Motion_RunningCount() > 0) Motion_TogglePause();
        break;
    case kModalTextEdit: {
        Sketch* sketch = Current();
        if (MFSEdit_EndObjectEdit()) {
            // The edit of object text ended in its own sketch.
        } else if (sketch && sketch->mfsSession) {
            // Ending the session hands back its text tree, which is not used here and so must be
            // disposed.
            if (MFS_NodeStruct* tree = MFSEdit_EndSession(sketch->mfsSession, 1)) MFS_DisposeNode(tree);
        }
        Track_ClearModalBits(kModalTextEdit);
        break;
    }
    case kModalBalloons:
        InfoBalloon_RemoveAll(0);
        break;
    case kModalMarking:
        // The marker's tracker is ended before the run itself, so no client is left when the event
        // is sent.
        Track_EndTracking();
        Marker_Event(kMarkerRunEnds);
        Track_ClearModalBits(kModalMarking);
        break;
    default:
        break;
    }
}

void Track_CancelModesExcept(uint16_t mask) {
    Bool cancelled = 0;
    for (uint16_t bit = kModalToolplay; bit <= kModalMarking; bit = static_cast<uint16_t>(bit << 1)) {
        // The word is read again for each bit, so a mode that ended as a side effect of an earlier
        // cancellation is not cancelled twice. Bits in the mask are left running, as the context
        // menu does for motions.
        if ((gModalState & bit) && !(mask & bit)) {
            Track_CancelMode(bit);
            cancelled = 1;
        }
    }
    if (cancelled && Sketch_GetFront() && Sketch_GetFront() != Current()) {
        SketchCurrentGuard front(Sketch_GetFront());
        Flush();
    }
}

// ---- Tests ---------------------------------------------------------------------------------

void Track_Reset() {
    // The hooks are removed before the record is reset, because their drawing procedures read the
    // rectangles stored in it.
    Overlay_RemoveHook(&gMarqueeHook);
    Overlay_RemoveHook(&gCaptionHook);
    gTrack = TrackState{};
    gModalState = 0;
}
