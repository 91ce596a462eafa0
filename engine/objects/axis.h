// Axes (object kind 9): the lines through the origin of a coordinate system,
// horizontal (the x axis) or vertical (the y axis), with tick marks and tick
// numbers.  An axis begins with the straight data, so straight readers take
// it as a line; the rest of its class data (AxisData, classdata.h) carries
// the origin, the pixels per unit, the orientation and the tick state:
//
//   origin ──┬── x axis (isHorizontal 1) ──┐
//            └── y axis (isHorizontal 0) ──┴── coordinate system (kind 8)
//
// So far what the unit points built on an axis ask (relations 64 and 65),
// the tick spacing, the hit test of measured tick numbers and the scale
// point are here; the axis relations, the measuring of tick numbers and the
// full drawing come with the kind.
#pragma once

#include "engine/base/types.h"

struct GCtx;
struct MFS_NodeStruct;
struct AxisTickLabel;

// Whether the object is an axis whose record carries the axis class data
// (the kind is registered with its instance size).
Bool Axis_HasData(GObjRef obj);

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

// ---- Tick spacing, tick numbers and the scale point -------------------------------
//
// The spacing follows the axis's constraintStability: when tickStability
// differs, the next validation recomputes it and drops the measured
// numbers.  Numbers are measured into the label cache when they are drawn;
// until a number is measured it has no extent and is never hit.

// The spacing step from a start spacing in pixels: up the axis's ladder
// (x, y or pi) while positive and below minimum, then down while above
// maximum; the ladder row reached gives the steps between ticks and
// between numbers (each out pointer may be null).
void Axis_ChooseSpacing(GObjRef axis, double* spacing, uint32_t* stepsPerTick, int32_t* stepsPerLabel, double minimum,
                        double maximum);
// unitFactor, stepPixels, labelStepPixels, stepsPerTick and stepsPerLabel
// from the pixels per unit.
void Axis_ComputeTickSpacing(GObjRef axis);
// Brings the tick spacing up to date after the axis changed.
void Axis_ValidateTickCache(GObjRef axis);
// The rectangle of tick number labelIndex (counted upward on a y axis) from
// its measured cache entry; false for index 0 and for a number not measured.
Bool Axis_GetTickLabelRect(GObjRef axis, int64_t labelIndex, INT_Rect* rectOut);
// Whether the point lies on a tick number (its rectangle reaching to the
// axis line): the tick's value in units (in multiples of pi on a
// trigonometric axis) and the point's pixel offset from the origin along
// the axis, both signed the way pixels run (y downward, so a number above
// the origin of a y axis has a negative value here).  Each out pointer may
// be null; both get 0 when nothing is hit.
Bool Axis_HitTickLabel(GObjRef axis, INT_Point point, double* tickValueOut, double* tickOffsetOut);
// The point that dragging a tick number moves: the unit point of an axis
// built from an origin and a unit point (relation 66) when that point is of
// relation 60 to 63 or 65; false (none) for an axis of fixed unit length.
// pointOut may be null.
Bool Axis_GetScalePoint(GObjRef axis, GObjRef* pointOut);
