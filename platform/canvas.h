// The draw record of a sketch view (CanvasDrawContext), the canvas drawing
// pass, the flush of a sketch's dirty rectangle into view invalidations,
// and the off-screen layers that hold traces and marker ink.
//
// Every sketch view owns one record; the sketch's SketchOS_ptr points to
// it.  The kinds' draw procedures receive the graphics context being drawn
// (kind table word 3); they find the record through the context, which the
// record's passes mark as drawing for it (GCtx_SetUserData), else through
// the current sketch, else through one process-wide record that takes its
// colours from the current sketch (drawings into plain image contexts).
//
//   OS_DrawCanvasRect(rect)                       one pass on screen
//     background ── trace layer 0 ── hatch pattern, shadow colour
//     └─ the engine's layer walk ── trace layer 1 before layer 2
//                                └─ each object's draw procedure
//
// Layers are image contexts in sketch coordinates over their bounds, which
// cover the rectangle they were made for and half its width (height) more
// on each side, so that moving objects rarely force a new layer.  A layer
// that must grow is made anew and the old content drawn into it.
//
// No memory for a layer or a buffer skips the drawing into it without an
// error.  Main thread only.
#pragma once

#include "engine/base/types.h"

struct GCtx;
struct GCtxPattern;
struct Sketch;

// Growth modes of a layer record.
enum : int32_t {
    kLayerGrowExact = 0,
    kLayerGrowToCover = 1,
};

struct OSLayerRecord {
    GCtx* layer;        // an image context translated to sketch coordinates, or null
    INT_Rect bounds;    // what the layer covers, in sketch pixels
    INT_Rect requested; // what it was made for
    INT_Rect drawn;     // the union of everything drawn into it (empty at first)
    float growLeft;
    float growRight;
    float growTop;
    float growBottom;
    int32_t growthMode;
};

inline constexpr int kCanvasLayerCount = 3;
enum : int {
    kCanvasTraceLayer0 = 0,
    kCanvasTraceLayer1 = 1,
    kCanvasInkLayer = 2,
};

// A colour made for drawing: components 0..1 with alpha; `made` is 0 until
// it has been made.
struct OSColorObject {
    double rgba[4];
    Bool made;
};

struct CanvasDrawContext {
    int32_t fadeCountdown;          // 16 after drawing into a trace layer, lowered by each fade
    Bool selectionDrawing;          // selection marks are being drawn
    Bool traceDrawing;              // an object is drawn into a trace layer
    INT_Rect updateRect;            // the part of the sketch being drawn
    RGBColorStruct highlightColor;
    RGBColorStruct contrastColor;
    GCtx* graphicsContext;          // null outside a drawing pass
    GCtxPattern* hatchPattern;      // valid during a drawing pass
    const void* patternColorSpace;
    OSColorObject highlightColorObject;  // the highlight colour at alpha 1
    OSLayerRecord* layers[kCanvasLayerCount];
    Bool traceLayerComposited;      // trace layer 1 has been drawn in this pass
    Bool perSampleColors;           // the collection being drawn has a colour per sample
    const RGBColorStruct* lastSampleColor;
    float sampleAlpha;
    int32_t nestedInstanceDepth;    // > 0 while sampled instances are drawn: no shadow
    int32_t markInterval;           // selection marks on one instance, then skipped on interval
    int32_t markCountdown;
    INT_Rect printSourceRect;       // the sketch area the update rectangle shows when printing
    void* view;                     // the sketch view's container (opaque)
};

// ---- Draw record and canvas drawing ----------------------------------------------------

// A new record: flags, context, pattern, colour space and colour object
// cleared, nested depth and mark counters 0, highlight colours for a light
// background, three new layer records (growth mode 1, factors 0.5); null
// without memory.
CanvasDrawContext* OS_NewCanvasDrawRecord();
// Frees the layer records (and their layers) and the record.
void OS_DisposeCanvasDrawRecord(CanvasDrawContext* record);

// From the Background colour (component 7) of the record's sketch (the
// current sketch's for a null record): dark when the high byte of each of
// its channels is below 125.  Dark: highlight (0, 0xFEFE, 0xFEFE) and
// contrast white; else highlight (0xFFFF, 0x0101, 0x0101) and contrast
// black.  The contrast colour is also stored into the sketch's colour
// components 9 and 11, and the highlight colour object made afresh.
void OS_UpdateHighlightColors(CanvasDrawContext* record);

// Draws the current sketch into the current graphics context (the painter
// the view published for its paint): false when there is no current
// sketch, it has no draw record, or there is no current context.
Bool OS_DrawCanvasRect(const INT_Rect* rect);
// Whether OS_DrawCanvasRect is running.
Bool OS_IsDrawingCanvas();

// Invalidates the current sketch's dirty rectangle widened by the redraw
// margin + 7 (an edge moves only while it stays in the 16-bit range), lets
// the engine recompute the significant domain when that misses the
// sketch's visible rectangle, and empties the dirty rectangle.  Nothing for
// an empty dirty rectangle or a sketch without a record.  notFront is
// passed by the callers and not needed here.
void OS_FlushSketchInvalRect(Bool notFront);
// Asks the record's view to redraw the rectangle (through the shell hook).
void OS_InvalidateCanvasRect(CanvasDrawContext* record, const INT_Rect* rect);

// On: the stroke colour becomes the Selection colour at alpha 1; sets or
// clears the selection-drawing flag.
void OS_SetSelectionDrawing(CanvasDrawContext* record, uint32_t ignored, Bool on);

// The rectangle grown by 1 at the left, top and right, as a rounded
// rectangle of corner radius 2.5 (square when twice the radius is not less
// than its width or height), offset by half a pixel: mode 1 strokes it 1
// pixel wide in the Selection colour; mode 0 fills it and strokes it 2
// pixels wide in the highlight colour at alpha 0.3; other modes nothing.
void OS_DrawHighlightBox(CanvasDrawContext* record, uint32_t ignored, const INT_Rect* rect, uint32_t ignored2,
                         int32_t mode);

// The Selection (component 6) and Background (component 7) colours of the
// current sketch, or of the application preferences when no sketch is
// current.
RGBColorStruct OS_SelectionColor();
RGBColorStruct OS_BackgroundColor();

// The record a context draws for (see the top of this file); never null.
CanvasDrawContext* OS_DrawRecordForContext(GCtx* context);

// The shadow colour of the current drawing pass (the contrast colour at
// alpha 0.9); false outside a pass.
Bool OS_GetPassShadowColor(double rgba[4]);

// Fills the engine's platform procedures (trace layers, selection
// drawing, the flush) with this module's.
void OS_InstallCanvasProcs();

// ---- Traces and layers -------------------------------------------------------------------

// Draws the object into trace layer 0 (which = 1) or 1 for the current
// sketch's visible rectangle and the object's rectangle *rect, which
// becomes the part of it the layer took.
void OS_DrawObjectIntoTraceLayer(CanvasDrawContext* record, GObjRef obj, int32_t which, INT_Rect* rect);
// Releases the layers of both trace records (the records stay).
void OS_EraseTraceLayers(CanvasDrawContext* record);
// Fades both trace layers of the current sketch by 0.2, invalidates the
// traced area and lowers the fade countdown; a fade at countdown 0 erases
// the sketch's traces instead.
void OS_FadeTraceLayers();
// Draws trace layer 0 or 1 of the current sketch's record into its context,
// the print source rectangle scaled onto the update rectangle.
void OS_DrawTraceLayer(int32_t layer);
// Before drawing layer 2 or higher, once a pass: trace layer 1.
void OS_DrawTraceLayerOnce(CanvasDrawContext* record, uint32_t drawingLayer);

OSLayerRecord* OS_NewLayer();
void OS_FreeLayerRecord(OSLayerRecord* layer);
void OS_DisposeLayer(OSLayerRecord* layer);
void OS_SetLayerGrowth(OSLayerRecord* layer, int32_t mode, float left, float top, float right, float bottom);
// The layer's context for drawing toDraw, the layer covering needed (made,
// or made anew keeping its content, as needed); *clipped is toDraw clipped
// to the bounds (added to the drawn rectangle), or toDraw itself when
// nothing of it is inside.  Null, and *clipped the empty sentinel, without
// memory.
GCtx* OS_GetLayerContext(OSLayerRecord* layer, const INT_Rect* needed, const INT_Rect* toDraw, INT_Rect* clipped,
                         GCtx* reference);
// Replaces the layer's content by itself at alpha 1 - amount, clipped to
// the drawn rectangle.
void OS_FadeLayer(OSLayerRecord* layer, float amount);
// Draws the layer at its bounds' corner without interpolation when its
// drawn rectangle meets rect.
void OS_DrawLayer(OSLayerRecord* layer, GCtx* context, const INT_Rect* rect);
// Draws the part of the drawn rectangle inside source mapped linearly onto
// destination.
void OS_DrawLayerScaled(OSLayerRecord* layer, GCtx* context, const INT_Rect* source, const INT_Rect* destination);
// A new zero-filled engine buffer of width x 4 x height bytes with the
// layer's content over rect, rows from the top down, ARGB32 premultiplied;
// null without memory or for an empty or oversized rectangle.
uint8_t* OS_RenderLayerToBuffer(OSLayerRecord* layer, const INT_Rect* rect, int32_t* rowBytes);
