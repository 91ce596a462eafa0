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

#include "engine/core/types.h"

// The origin in pixels, the pixels per unit and the orientation of an axis,
// read from its class data whether or not it exists now; false, and
// nothing written, for any object that is not an axis.  Each out pointer
// may be null.
Bool Axis_GetUnitFrame(GObjRef axis, RealPoint* origin, double* unitPixels, Bool* isHorizontal);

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
