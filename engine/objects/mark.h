// Markers: angle markers (kind 18) and path markers (kind 19), the small
// arcs and ticks drawn on angles and on paths.
//
// An angle marker's parents are the three points of the angle, the vertex
// in the middle:  parents = [ first point, vertex, last point ].
//
// So far only the look-up other modules need is here.
#pragma once

#include "engine/core/types.h"

// The vertex point (parent 1) of an angle marker; null for any other
// object or a marker without it.
GObjRef Mark_GetAngleVertex(GObjRef obj);

// The default tick count of new tick marks becomes 1 (when the Marker tool
// is chosen).  Until tick marks are made, no default is kept.
void Mark_ResetTickDefaults();

// A tick mark carried onto a reversed path: its position p becomes 1 - p
// and its direction flips.  Until tick marks are made, nothing changes.
void Mark_ReverseTickMark(GObjRef mark);
