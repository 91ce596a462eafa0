// The object renderer: the draw procedures (kind word 3) and selection-mark
// procedures (word 4) of every object kind the platform draws, and the
// draw procedures of the image classes (words 5, 6, 7) that draw the
// sampled copies loci, traces and iterations keep of an object.
//
//   kind                          draw                    selection marks
//   0, 7, 11 text                 OS_DrawTextObject (the selection-drawing flag chooses)
//   1  point                      OS_DrawPointObject      OS_DrawPointSelection
//   2  straight                   OS_DrawStraightObject   OS_DrawStraightSelection
//   3  circle                     OS_DrawCircleObject     OS_DrawCircleSelection
//   4  polygon interior           OS_DrawPolygonInterior  OS_DrawPolygonInteriorSelection
//   5  circle interior            OS_DrawCircleInterior   OS_DrawCircleInteriorSelection
//   8  grid                       OS_DrawGridObject (both)
//   9  axis                       OS_DrawAxisObject       OS_DrawStraightSelection
//   10 action button              OS_DrawActionButton     OS_DrawActionButtonSelection
//   12 arc                        OS_DrawArcObject        OS_DrawArcSelection
//   13 arc interior               OS_DrawArcInterior      OS_DrawArcInteriorSelection
//   16 picture                    OS_DrawPictureObject    OS_DrawPictureSelection
//   19 path marker                OS_DrawPathMarker       OS_DrawPathMarkerSelection
//
// Kinds 6, 14, 15, 17 and 18 are drawn by their own classes, which call the
// image-class procedures below.  Every procedure takes the graphics
// context being drawn and the object, and finds the draw record through
// the context (canvas.h); the record's selection-drawing and trace-drawing
// flags and the object's renderState choose the variant.
//
// Shared rules: every coordinate is drawn half a pixel further right and
// down, so that 1-pixel lines fall on pixel centres; colours come from
// OS_SetObjectColor (the object's colour at its alpha, dimmed by its render
// state); dotted and dashed strokes follow OS_SetDashStyle; widths come
// from the line-width table.  A highlighted object (renderState flag 1:
// hover, marking, back-flash) is drawn in the record's highlight colour,
// with the point style and line width its style has for highlighting,
// inside the highlight shadow (except while sampled instances are drawn).
// Each procedure leaves the context's graphics state as it found it.
//
// Main thread only.
#pragma once

#include "engine/base/types.h"

struct GCtx;
struct CanvasDrawContext;

// Puts the renderer's procedures into the kind table (words 3 and 4 of the
// kinds above, the text kinds' shared words and the straight kinds' shared
// selection marks) and into the image-class table (words 5, 6, 7 of
// classes 0-4 and 6-8).  Called once at engine start after the kinds have
// registered, and by tests.
void GObj_RendererDrawProcs();

// ---- Per-kind procedures -------------------------------------------------------------

void OS_DrawTextObject(GCtx* context, GObjRef obj);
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
void OS_DrawGridObject(GCtx* context, GObjRef obj);
void OS_DrawAxisObject(GCtx* context, GObjRef obj);
void OS_DrawActionButton(GCtx* context, GObjRef obj);
void OS_DrawActionButtonSelection(GCtx* context, GObjRef obj);
void OS_DrawArcObject(GCtx* context, GObjRef obj);
void OS_DrawArcSelection(GCtx* context, GObjRef obj);
void OS_DrawArcInterior(GCtx* context, GObjRef obj);
void OS_DrawArcInteriorSelection(GCtx* context, GObjRef obj);
void OS_DrawPictureObject(GCtx* context, GObjRef obj);
void OS_DrawPictureSelection(GCtx* context, GObjRef obj);
void OS_DrawPathMarker(GCtx* context, GObjRef obj);
void OS_DrawPathMarkerSelection(GCtx* context, GObjRef obj);

// ---- Image-class procedures ----------------------------------------------------------
//
// The owner is the object that keeps the samples (a sampled curve, kind 6,
// or an iterated image, kind 15); the state argument is the owner's and is
// not read here.

// Class 0: the samples as dots, or for a sampled curve as a curve.
void OS_DrawPointImages(GCtx* context, GObjRef owner, void* state);
void OS_DrawPointImagesSelection(GCtx* context, GObjRef owner, void* state);
// Class 1: the sampled segments.
void OS_DrawStraightImages(GCtx* context, GObjRef owner, void* state);
void OS_DrawStraightImagesSelection(GCtx* context, GObjRef owner, void* state);
// Class 2: the sampled instances through the circle class (modes 0, 1, 2).
void OS_DrawCircleImages(GCtx* context, GObjRef owner, void* state);
void OS_DrawCircleImagesSelection(GCtx* context, GObjRef owner, void* state);
void OS_PrintCircleImages(GCtx* context, GObjRef owner, void* state);
// Class 3: the polygons, from the object image cache.
void OS_DrawPolygonImages(GCtx* context, GObjRef owner, void* state);
void OS_DrawPolygonImagesSelection(GCtx* context, GObjRef owner, void* state);
// Class 4: the sampled instances through the arc class.
void OS_DrawArcImages(GCtx* context, GObjRef owner, void* state);
void OS_DrawArcImagesSelection(GCtx* context, GObjRef owner, void* state);
void OS_PrintArcImages(GCtx* context, GObjRef owner, void* state);
// Class 6: the sampled instances through the picture class.
void OS_DrawPictureImages(GCtx* context, GObjRef owner, void* state);
void OS_DrawPictureImagesSelection(GCtx* context, GObjRef owner, void* state);
void OS_PrintPictureImages(GCtx* context, GObjRef owner, void* state);
// Class 7: the pixel map's cells (from the object image cache) and its
// outline.
void OS_DrawPixelMap(GCtx* context, GObjRef owner, void* state);
void OS_DrawPixelMapSelection(GCtx* context, GObjRef owner, void* state);
// Class 8: the sampled instances through the text class.
void OS_DrawTextImages(GCtx* context, GObjRef owner, void* state);
void OS_DrawTextImagesSelection(GCtx* context, GObjRef owner, void* state);
void OS_PrintTextImages(GCtx* context, GObjRef owner, void* state);

// ---- Drawing along a path ---------------------------------------------------------------

// Modes of OS_DrawObjectAlongPath and the classes' instance walkers.
enum : int32_t {
    kAlongPathDraw = 0,
    kAlongPathSelection = 1,
    kAlongPathPrint = 2,
};

// A sample walker of an object class: positions obj at each of its owner's
// samples in turn (the walker state says which) and calls visit(visitState)
// after each.
using OSAlongPathVisitProc = void (*)(void* visitState);
using OSAlongPathWalkerProc = void (*)(GObjRef obj, void* walkerState, OSAlongPathVisitProc visit,
                                       void* visitState);

// Draws obj once per sample in the appearance of another object: saves
// obj's visibility, alpha, line width, stroke, point style, colour,
// geomExists, renderState and stage_fade and takes appearance's; raises the
// along-path depth (the record's nested instance depth); for each sample
// the walker positions obj and, when obj's geomBounds meet the current
// sketch's renderRect, obj's kind procedure of the mode (word 3, 4 or 5)
// draws it, else only the mark countdown advances; then everything is put
// back.
void OS_DrawObjectAlongPath(GCtx* context, GObjRef obj, GObjRef appearance, intptr_t ignored,
                            OSAlongPathWalkerProc walker, void* walkerState, int32_t mode);

// In mode 1 with a mark interval set in the record: the countdown becomes
// countdown - 1, or the interval when it is 0 (for samples not drawn).
void OS_AdvanceMarkCountdown(CanvasDrawContext* record, GObjRef obj, int32_t mode);

// Whether selection marks are drawn on the sample now (interval 0: always);
// a drawn mark restarts the countdown at the interval.
Bool OS_TakeMarkTurn(CanvasDrawContext* record);

// Whether OS_DrawObjectAlongPath is drawing (the process-wide depth > 0).
Bool OS_IsDrawingAlongPath();

// ---- Cached object images -----------------------------------------------------------------

// Validity checks of a cache slot.
enum : uint32_t {
    kCacheCheckStability = 1,
    kCacheCheckColor = 2,
    kCacheCheckHighlight = 4,
    kCacheCheckAlpha = 8,
};
inline constexpr int kObjectImageCacheSlots = 4;

using OSCachedDrawProc = void (*)(GCtx* context, GObjRef obj, void* iterator);

// Draws obj through the 4-slot object image cache: the slot's image is
// redrawn by draw when a check of the mask fails or the object's bounds
// (grown by the redraw margin + 7, clipped to the update rectangle) are
// not inside the cached rectangle; then the image is drawn.  While printing
// or drawing along a path draw is called directly.
void OS_DrawCachedObjectImage(GObjRef obj, GCtx* context, void* iterator, OSCachedDrawProc draw, uint32_t mask);

// The object a slot holds (null when empty) and its age, for tests.
GObjRef OS_CachedObjectImageSlot(int slot, int32_t* age);
// Empties every slot.
void OS_FlushObjectImageCache();

// ---- Marks, labels, tick labels -----------------------------------------------------------

// End marks of OS_DrawLineEndMark.
enum : int32_t {
    kEndMarkDot = 0,
    kEndMarkArrowhead = 2,
};

// Draws an end mark at a point into the current sketch's draw record: mode
// 0 a filled dot of the width's end-dot radius, 2 an arrowhead of the
// width's arrowhead size pointing along angle, others nothing.
void OS_DrawLineEndMark(int32_t mode, double angle, RealPoint point, int32_t lineWidth);
// The same into a given context.
void OS_DrawLineEndMarkInto(GCtx* context, int32_t mode, double angle, RealPoint point, int32_t lineWidth);

// Draws the object's label with its top-left at (x, y) through the label
// module (Label_Draw), at the object's alpha when its render state fades or
// dims it (flags 4, 8, 16), else opaque (renderer_label.cpp).
void OS_DrawObjectLabel(GCtx* context, GObjRef obj, int32_t x, int32_t y);

// Places and draws one tick label of an axis: index = value / step (0 when
// the step is 0; -value when it is -1); index 0 draws nothing.
struct AxisDrawState;
void OS_DrawAxisTickLabel(GObjRef axis, double value, int32_t labelKind, const AxisDrawState* state, int32_t x,
                          int32_t y);
