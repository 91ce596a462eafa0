// The object renderer: the draw procedures (kind word 3) and selection-mark
// procedures (word 4) of the basic figures, drawn through the graphics
// context layer (gctx.h) in each object's own style.
//
//   kind                 draw                      selection marks
//   1  point             filled dot, outlined      ring in the Selection colour
//   2  straight, 9 axis  stroke (rays and lines    two 1-pixel lines beside it
//                        clipped to the area drawn)
//   3  circle            stroke                    two 1-pixel circles beside it
//   4  polygon interior  even-odd fill (+ boundary hatch fill
//                        when it shows it)
//   5  circle interior   fill                      hatch fill
//   12 arc               stroke (a flat arc: its   two 1-pixel arcs beside it
//                        chord)
//   13 arc interior      fill, pie or chord        hatch fill
//
// Style: the object's colour at its opacity (d.alpha, times the dimming of
// its render state), line width style 0..3 and stroke style (0 dotted, 1
// dashed, 2 solid) with the pen metrics of drawmetrics.h and the dash
// table below, point style 0..3 with the point-style metrics.  Every
// coordinate is drawn half a pixel further right and down, so that a
// one-pixel line falls on pixel centres.  A highlighted object (render
// state bit 0: hover, marking, back-flash) is drawn in the highlight
// colour, red on a light background and cyan on a dark one, with the
// heavier point style or line width its style has for highlighting.
// Selection marks are drawn in the current sketch's Selection colour; the
// hatch is two families of one-pixel diagonals, 8 pixels apart, anchored
// at the origin of the context.
//
// Each procedure leaves the context's graphics state as it found it.
// Main thread only.
#pragma once

#include "engine/base/types.h"

struct GCtx;

// Puts the renderer's procedures into the kind table: words 3 and 4 of
// kinds 1, 3, 4, 5, 12 and 13, word 3 of kind 2, and the straight kinds'
// shared selection marks (word 4 of kinds 2 and 9).  Called once at engine
// start after the kinds have registered, and by tests.
void GObj_RendererDrawProcs();

// ---- Per-kind procedures -------------------------------------------------------------

void OS_DrawPointObject(GCtx* context, GObjRef obj);
void OS_DrawPointSelection(GCtx* context, GObjRef obj);
void OS_DrawStraightObject(GCtx* context, GObjRef obj);
void OS_DrawStraightSelection(GCtx* context, GObjRef obj);
void OS_DrawCircleObject(GCtx* context, GObjRef obj);
void OS_DrawCircleSelection(GCtx* context, GObjRef obj);
void OS_DrawPolygonInterior(GCtx* context, GObjRef obj);
void OS_DrawPolygonInteriorSelection(GCtx* context, GObjRef obj);
void OS_DrawCircleInterior(GCtx* context, GObjRef obj);
void OS_DrawCircleInteriorSelection(GCtx* context, GObjRef obj);
void OS_DrawArcObject(GCtx* context, GObjRef obj);
void OS_DrawArcSelection(GCtx* context, GObjRef obj);
void OS_DrawArcInterior(GCtx* context, GObjRef obj);
void OS_DrawArcInteriorSelection(GCtx* context, GObjRef obj);

// Draws the object's label with its top-left at (x, y) through the label
// module (Label_Draw), at the object's alpha when its render state fades or
// dims it (flags 4, 8, 16), else opaque.
void OS_DrawObjectLabel(GCtx* context, GObjRef obj, int32_t x, int32_t y);

// ---- Object alpha -------------------------------------------------------------------

// The multiplier of the object's drawing state: 1; 0.5 with render state
// flag 4 (half dimmed); then times (8 - fade level) x 0.125 with flag 8
// (fading); then times stage_fade / 255 with flag 16 (staged fade).
double OS_GetObjectAlpha(GObjRef obj);

// The process-wide fade level of the fading effect, 0..8 (clamped).
void OS_SetFadeLevel(int32_t level);
int32_t OS_GetFadeLevel();

// ---- Colours of the pass --------------------------------------------------------------

// From the current sketch's colour preferences (the application's when no
// sketch is current): the Selection colour (component 6), and the highlight
// and contrast colours that follow the Background colour (component 7),
// which is dark when the high byte of each of its channels is below 125:
// dark gives highlight (0, 0xFEFE, 0xFEFE) and contrast white, light gives
// highlight (0xFFFF, 0x0101, 0x0101) and contrast black.
RGBColorStruct OS_SelectionColor();
RGBColorStruct OS_HighlightColor();
RGBColorStruct OS_ContrastColor();

// ---- Dash patterns ------------------------------------------------------------------

// The dash of a line width style (0..3) and stroke style (0 dotted, 1
// dashed): the on and off lengths at scale 1.  Solid (2) and unknown
// stroke styles have no pattern (false).
Bool OS_DashPattern(int32_t widthStyle, int32_t strokeStyle, double lengths[2]);
