// Axes (object kind 9): the lines through the origin of a coordinate system,
// horizontal (the x axis) or vertical (the y axis), with tick marks and tick
// numbers.  An axis begins with the straight data, so straight readers take
// it as a line; the rest of its class data (AxisData, classdata.h) carries
// the origin, the pixels per unit, the orientation and the tick state:
//
//   origin ──┬── x axis (isHorizontal 1) ──┐
//            └── y axis (isHorizontal 0) ──┴── coordinate system (kind 8)
//
// So far only what the unit points built on an axis ask (relations 64 and
// 65) is here; the axis relations, ticks and drawing come with the kind.
#pragma once

#include "engine/base/types.h"

struct GCtx;
struct MFS_NodeStruct;
struct AxisTickLabel;

// The origin in pixels, the pixels per unit and the orientation of an axis,
// read from its class data whether or not it exists now; false, and
// nothing written, for any object that is not an axis.  Each out pointer
// may be null.
Bool Axis_GetUnitFrame(GObjRef axis, RealPoint* origin, double* unitPixels, Bool* isHorizontal);

// ---- Drawing (least form) -------------------------------------------------------------
//
// What the renderer asks of the axis kind until it is in: the line across
// the update rectangle, a tick at each unit and a tick label at each tick
// (through OS_DrawAxisTickLabel), in the stroke colour and line width the
// renderer set.

// What Axis_Draw hands to OS_DrawAxisTickLabel with each tick.
struct AxisDrawState {
    GCtx* context;
    double tickStep;          // units between ticks (0: no labels)
    Bool labelsOnOtherSide;   // labels below a vertical axis's ticks instead of left of them
    float alpha;
};

// Draws the axis line, its ticks and tick labels inside the update
// rectangle at the alpha.
void Axis_Draw(GCtx* context, GObjRef axis, const INT_Rect* updateRect, float alpha);

// The label of a tick from the axis's label cache: its offset from the
// tick (y then x) and its tree when the cache holds one (null: make it).
// The least form caches nothing: offset (0, 0), no tree.
INT_Point Axis_FindTickLabel(AxisTickLabel* cache, GObjRef axis, int64_t labelIndex, MFS_NodeStruct** tree);

// A new formula tree for the tick label of that index (the tick's value in
// units, as an integer), or null without memory; *size (may be null) gets
// 0, 0 until the tree is measured.  The caller disposes of the tree.
MFS_NodeStruct* Axis_MakeTickLabel(int64_t labelIndex, GObjRef axis, int32_t labelKind, INT_Point* size);

// ---- Tick numbers and the scale point ---------------------------------------------
//
// Until the axis relations and their tick numbers are in, no axis has a
// scale point (its unit reads as fixed) and no point lies on a tick number.

// The axis's scale point; false (none) for an axis of fixed unit length.
Bool Axis_GetScalePoint(GObjRef axis, GObjRef* pointOut);
// Whether the point lies on a tick number: its value and its offset along
// the axis.
Bool Axis_HitTickLabel(GObjRef axis, INT_Point point, double* tickValueOut, double* tickOffsetOut);
// Brings the tick spacing up to date after the axis changed.
void Axis_ValidateTickCache(GObjRef axis);
