// Markers: angle markers (kind 18) and path markers (kind 19), the small
// arcs and ticks drawn on angles and on paths.
//
// An angle marker's parents are the three points of the angle, the vertex
// in the middle:  parents = [ first point, vertex, last point ].
//
// So far only the look-up other modules need is here.
#pragma once

#include "engine/base/types.h"

// The vertex point (parent 1) of an angle marker; null for any other
// object or a marker without it.
GObjRef Mark_GetAngleVertex(GObjRef obj);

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

// The shape of an angle marker; false for any other object, and until the
// angle-marker kind keeps its records.
Bool Mark_GetAngleShape(GObjRef obj, MarkAngleShape* out);

// Whether a tick mark's name at the naming level needs the angle sign
// before it (*flagOut as the answer); false until tick marks keep records.
Bool Mark_LabelNeedsAngleSign(GObjRef obj, uint32_t level, Bool* flagOut);

// Whether a marker style is an arrow: every style but 0 (the crossbar).
inline Bool Mark_IsArrowStyle(uint32_t style) { return style != 0 ? 1 : 0; }

// The marker style (0..3) of a path marker and whether it points backward;
// false for other objects and for every object until path markers are in.
Bool Mark_GetPathMarkerStyle(GObjRef obj, uint32_t* style, Bool* reversed);

// The default tick count of new tick marks becomes 1 (when the Marker tool
// is chosen).  Until tick marks are made, no default is kept.
void Mark_ResetTickDefaults();

// A tick mark carried onto a reversed path: its position p becomes 1 - p
// and its direction flips.  Until tick marks are made, nothing changes.
void Mark_ReverseTickMark(GObjRef mark);
