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

// Whether a marker style is an arrow: every style but 0 (the crossbar).
inline Bool Mark_IsArrowStyle(uint32_t style) { return style != 0 ? 1 : 0; }

// The marker style (0..3) of a path marker and whether it points backward;
// false for other objects and for every object until path markers are in.
Bool Mark_GetPathMarkerStyle(GObjRef obj, uint32_t* style, Bool* reversed);
