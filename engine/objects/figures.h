// Scaled drawing of the basic figures (kind word 5 of kinds 1-5, 12, 13),
// for printing and export.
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

// Registers the scaled-drawing word of kinds 1, 2, 3, 4, 5, 12 and 13 and
// nothing else; the other words of those rows stay as they are.
void Figures_RegisterScaledDrawing();
