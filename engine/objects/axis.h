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

// The origin in pixels, the pixels per unit and the orientation of an axis,
// read from its class data whether or not it exists now; false, and
// nothing written, for any object that is not an axis.  Each out pointer
// may be null.
Bool Axis_GetUnitFrame(GObjRef axis, RealPoint* origin, double* unitPixels, Bool* isHorizontal);
