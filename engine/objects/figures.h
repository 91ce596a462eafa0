// Scaled drawing of the basic figures (kind word 5 of kinds 1-5, 12, 13)
// and of the kinds not in yet (8-10, 16), for printing and export.  Text
// objects (kinds 0, 7, 11) and markers (18, 19) draw scaled through their
// own modules.
//
// Each procedure maps the figure's stored geometry with the print drawing
// globals (platform/print.h): a coordinate v becomes (v + offset) x scale,
// a radius r becomes r x scale.  It refreshes the derived fields, draws
// through the kind's own draw procedure (word 3, the renderer's), and then
// puts everything back as it was: the class data, geomExists and the
// bounds are restored bit for bit, so drawing never moves an object or
// changes whether it exists.  The procedures themselves are declared with
// their kinds (point.h, straight.h, circle.h, arc.h, polygon.h).
#pragma once

#include "engine/base/types.h"

struct GCtx;

// Registers the scaled-drawing word of kinds 1, 2, 3, 4, 5, 12 and 13, and
// of the kinds whose modules are not in yet (grids 8, axes 9, buttons 10,
// pictures 16, below), and nothing else;
// the other words of those rows stay as they are.
void Figures_RegisterScaledDrawing();

// The scaled drawing of the kinds whose modules are not in yet, on the
// class-data layouts of classdata.h: their geometry (bounds, grid origin
// and units, axis line and origin, picture matrix and corners) mapped,
// then drawn as above.
void Grid_DrawRescaled(GCtx* context, GObjRef obj);
void Axis_DrawRescaled(GCtx* context, GObjRef obj);
void Button_DrawRescaled(GCtx* context, GObjRef obj);
void Picture_DrawRescaled(GCtx* context, GObjRef obj);
