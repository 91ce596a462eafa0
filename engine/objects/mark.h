// Markers: angle markers (kind 18, genus 74) and tick marks (kind 19,
// genus 75), the small arcs and bars drawn on angles and on paths.
//
//   relation  stored  name                 parents
//   116       113     AngleMarker_Simple   [point A, vertex B, point C]   the smaller angle
//   117       114     AngleMarker_Reflex   the same                       the larger angle
//   118       115     AngleMarker_CCW      the same                       counter-clockwise from A to C
//   119       116     AngleMarker_CW       the same                       clockwise from A to C
//   120       121     PathMarker           [path]                         a tick mark
//
// Angle markers are also what measurements and transformations use as a
// marked angle (its directed screen angle is the sweep).  Both kinds read
// their records (kind word 17) into a creation block before the object
// exists, and take it as their template:
//
//   angle marker  archive 12 bytes {u16 arcCount, u16 flags (bit 0 arrow), 0, 0,
//                 FE FE FE 00}; in memory MarkAngleState (8 bytes)
//   tick mark     archive 16 bytes {f64 position, u16 markCount, u16 markStyle,
//                 u16 pointsForward, 0}; in memory MarkTickState (24 bytes)
//
// Counts and styles read from documents are brought into their ranges (at
// most 4 arcs, 1 to 4 marks, styles 0 to 3), so no drawing loop or style
// table sees a stored value beyond them.
#pragma once

#include "engine/base/types.h"

struct CodecContext;
struct GCtx;

// The template of a new angle marker.
struct MarkAngleState {
    int32_t arcCount;
    uint8_t hasArrow;
};

// The template (and the undo state) of a tick mark.
struct MarkTickState {
    double position;
    uint32_t markCount;
    uint32_t markStyle;
    uint32_t pointsForward;
};

inline constexpr uint32_t kMarkMostArcs = 4;
inline constexpr uint32_t kMarkMostTicks = 4;
inline constexpr uint32_t kMarkStyleCrossbar = 0;
inline constexpr uint32_t kMarkStyleCount = 4;  // crossbar, open, hollow, solid arrow
inline constexpr uint32_t kMarkAngleRecordBytes = 12;
inline constexpr uint32_t kMarkTickRecordBytes = 16;

// Registers kinds 18 and 19, relations 116-120 and the tick marks'
// duplicate test.
void Mark_Register();

// ---- Defaults for new markers ---------------------------------------------------------

// Each argument may be null.  Angle markers start with 1 arc, no arrow and
// opacity 0.25.
void Mark_GetDefaults(int32_t* arcCount, Bool* hasArrow, float* opacity);
void Mark_SetDefaults(const int32_t* arcCount, const Bool* hasArrow, const float* opacity);
Bool Mark_GetDefaultFlag();

// The default tick count becomes 1 (when a tool is chosen).
void Mark_ResetTickDefaults();

// ---- Angle markers --------------------------------------------------------------------

// The compute procedure of relations 116-119 (mark.cpp).
void Mark_ComputeAngleMarker(GObjRef obj, GObjRef const* parents, Bool full);

// Draws the arcs (or right-angle squares) of the marker in the colour;
// selection draws them in the selection colour.
void Mark_DrawAngleMarker(GCtx* context, GObjRef marker, const RGBColorStruct* colour, Bool selection);

// The vertex point (parent 1) of an angle marker; null for any other
// object or a marker without it.
GObjRef Mark_GetAngleVertex(GObjRef obj);

// The marker's directed screen angle (its sweep); false for any other
// object and for a marker that does not exist.
Bool Mark_GetDirectedAngle(GObjRef obj, double* angleOut);

// The shape of an angle marker that its label is placed by: the vertex,
// the start angle and span of the marked angle (radians), the radius of the
// first arc, the number of arcs and the spacing between them.
struct MarkAngleShape {
    RealPoint vertex;
    double startAngle;
    double span;
    double radius;
    int32_t arcCount;
    double arcSpacing;
};

// The shape of an angle marker; false for any other object.
Bool Mark_GetAngleShape(GObjRef obj, MarkAngleShape* out);

// Whether a name built for the object needs the angle sign before it:
// false when its label starts with the angle sign, a Greek letter or a
// lower-case Latin letter; *startsWithSignOut tells the first case.
Bool Mark_LabelNeedsAngleSign(GObjRef obj, uint32_t level, Bool* startsWithSignOut);

// A tool click on an angle marker: one more arc, after 4 one again; unless
// a modifier of 0x123 is held the count becomes the default.
void Mark_CycleArcCount(GObjRef marker, uint16_t modifiers);

// ---- Tick marks ---------------------------------------------------------------------------

// The compute procedure of PathMarker (mark_tick.cpp).
void Mark_ComputeTickMark(GObjRef obj, GObjRef const* parents, Bool full);

// A tool click on a tick mark: one more mark, after 4 one again, as an
// undoable "Change Marker" step; unless a modifier of 0x123 is held the
// count becomes the default.
void Mark_CycleTickCount(GObjRef mark, INT_Point point, uint16_t modifiers);

// A tool click on a path: a tick mark at the path point nearest the click
// with the default count, style and direction, as an undoable "Create
// Marker" step; the selection is cleared unless modifier bit 2 is held and
// the new mark is selected.  The mark, or null.
GObjRef Mark_CreateTickMark(GObjRef path, INT_Point point, uint16_t modifiers);

// Dragging a tick mark: phase 1 begins an undoable "Change Marker" step
// holding its state, phase 2 moves it to the path point nearest the point.
void Mark_TrackDrag(GObjRef mark, INT_Point point, int32_t phase);

// Action slot 76: the low byte 0-3 a style, 4 forward, 5 backward; unless
// bit 0x100 is set it also becomes the default.  Every selected tick mark
// changes as one undoable step each.
void UIC_ArrowStyle_actionProc(uint32_t argument);

// Whether a marker style is an arrow: every style but 0 (the crossbar).
inline Bool Mark_IsArrowStyle(uint32_t style) { return style != 0 ? 1 : 0; }

// The marker style (0..3) of a tick mark and whether it points backward;
// false for other objects.
Bool Mark_GetPathMarkerStyle(GObjRef obj, uint32_t* style, Bool* reversed);

// The duplicate rule of tick marks: the same position, count and style,
// and the same direction unless the style is the crossbar.
Bool Mark_SameTickMark(GObjRef mark, const MarkTickState* other);

// A tick mark carried onto a reversed path: its position p becomes 1 - p
// and an arrow's direction flips.
void Mark_ReverseTickMark(GObjRef mark);
void Mark_ReverseTickState(MarkTickState* state);

// Undo items of tick marks (kind 0 creation, 1 change): the state saved is
// newState, or the mark's own when newState is null.  Pushed as done, or
// with commit performed at once (which applies newState).  False when no
// record could be begun: the item is discarded (a creation keeps its mark,
// a new state given does not take effect).
inline constexpr uint32_t kMarkUndoCreation = 0;
inline constexpr uint32_t kMarkUndoChange = 1;
Bool Mark_RecordTickUndo(GObjRef mark, uint32_t kind, const MarkTickState* newState, Bool commit);

// ---- Records (kind word 17) --------------------------------------------------------------

TnqErr Mark_AngleRecord(CodecContext* codec, GObjRef obj);
TnqErr Mark_TickRecord(CodecContext* codec, GObjRef obj);

// What both records share: a state block of stateBytes in memory and an
// archive record of archiveBytes.  stateOf fills the state from a marker,
// read from a stored record (its code, 39 when too short), write puts it
// into archiveBytes bytes.  A write that finds no room gives notice 5.
struct CodecSide;
struct MarkRecordProcs {
    uint32_t stateBytes;
    uint32_t archiveBytes;
    void (*stateOf)(GObjRef marker, void* state);
    TnqErr (*read)(const CodecSide& side, void* state);
    void (*write)(uint8_t* out, const void* state);
};
TnqErr Mark_RunRecord(CodecContext* codec, GObjRef obj, const MarkRecordProcs& procs);
