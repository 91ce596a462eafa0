// The graphics-context layer: every drawing of the engine and the platform
// (the renderer, formula text, tables, emphasis, balloons, marker strokes,
// clipboard images) goes through a GCtx, a small Core Graphics-like state
// machine implemented on QPainter.
//
//   GCtx ──> QPainter ──> QImage (ARGB32 premultiplied, owned: a layer or
//     │                   the reference device)
//     │               └─> a widget (borrowed for the span of its paint)
//     ├─ state (saved and restored as a stack):
//     │    fill colour or pattern, stroke colour, alpha, line width, cap,
//     │    join, miter limit, dash (absolute lengths), shadow, clip,
//     │    transform, antialias, interpolation
//     └─ current path, kept in device space: each point is mapped through the
//        transform in force when it is added, so a path built under one
//        transform and drawn under another keeps its place, and a stroke is
//        as wide as the line width under the transform at stroke time.
//
// Coordinates: origin at the top left, y growing downward, one unit a pixel
// of the device (at the reference device's 72 dots an inch, one point).
// Angles are radians measured from +x toward +y, so an increasing angle
// turns clockwise on the screen.  Transforms are {a, b, c, d, tx, ty}:
//   x' = a x + c y + tx,   y' = b x + d y + ty.
// Colours are components 0..1, not premultiplied.
//
// Drawing a path consumes it, as filling or stroking does in Core Graphics.
// Every procedure accepts a null context and then does nothing (queries
// answer zeros).  Main thread only: worker threads never draw or measure.
//
// A widget that lets the engine draw makes a context on its painter, sets it
// as the process-wide current context for the span of its paint (the RAII
// GCtxCurrentScope) and disposes of it at the end.  Measuring outside a
// paint uses the one reference device, GCtx_Reference().
//
// The header is plain C++; only the Qt side (bottom) names Qt classes, and
// only by declaration.
#pragma once

#include "engine/base/types.h"

class QImage;
class QPainter;

struct GCtx;

enum GCtxLineCap : uint8_t {
    kGCtxCapButt = 0,
    kGCtxCapRound = 1,
    kGCtxCapSquare = 2,
};

enum GCtxLineJoin : uint8_t {
    kGCtxJoinMiter = 0,
    kGCtxJoinRound = 1,
    kGCtxJoinBevel = 2,
};

enum GCtxDrawMode : uint8_t {
    kGCtxFill = 0,          // non-zero winding
    kGCtxEOFill = 1,        // even-odd
    kGCtxStroke = 2,
    kGCtxFillStroke = 3,
    kGCtxEOFillStroke = 4,
};

// The reference device that measures text outside a paint: a fixed-size
// image at a fixed resolution, so that layout is the same on the screen,
// in offscreen tests and on a printer.
inline constexpr double kGCtxReferenceDotsPerInch = 72.0;
inline constexpr int32_t kGCtxReferenceSize = 256;  // pixels, square

// Image contexts are at most this many pixels on a side.
inline constexpr int32_t kGCtxMaxImageSide = 32767;

// Most lengths a dash pattern keeps.
inline constexpr int32_t kGCtxMaxDashLengths = 16;

// ---- Contexts -------------------------------------------------------------------------

// A context on a new image of width x height pixels, cleared to transparent,
// at the reference resolution; null when a side is outside
// 1..kGCtxMaxImageSide or the pixels cannot be had.
GCtx* GCtx_NewImageContext(int32_t width, int32_t height);

// Ends a context: restores what it saved, ends its painter on an image it
// owns and frees the image.  A borrowed painter is left as it was found.
// Disposing of the current context clears the current context.
void GCtx_Dispose(GCtx* context);

// The size of an image context's image (0 for a painter context).
int32_t GCtx_ImageWidth(const GCtx* context);
int32_t GCtx_ImageHeight(const GCtx* context);

// The colour of a pixel of an image context, not premultiplied, 0..255 each
// in the order red, green, blue, alpha; false (and zeros) outside the image
// or for a painter context.
Bool GCtx_ReadPixel(const GCtx* context, int32_t x, int32_t y, uint8_t rgba[4]);

// The drawing record a context draws for (an opaque pointer the platform's
// drawing layer attaches; null when none).  Not part of the saved state.
void GCtx_SetUserData(GCtx* context, void* data);
void* GCtx_UserData(const GCtx* context);

// ---- The current context ----------------------------------------------------------------

// The context a widget set for the span of its paint, and that widget (an
// opaque owner); null outside a paint.
GCtx* GCtx_Current();
void* GCtx_CurrentOwner();

// Sets the current context and its owner (null, null clears them).
void GCtx_SetCurrent(GCtx* context, void* owner);

// Makes a context current for a scope and puts the previous one back.
class GCtxCurrentScope {
public:
    GCtxCurrentScope(GCtx* context, void* owner)
        : previous_(GCtx_Current()), previousOwner_(GCtx_CurrentOwner()) {
        GCtx_SetCurrent(context, owner);
    }
    ~GCtxCurrentScope() { GCtx_SetCurrent(previous_, previousOwner_); }
    GCtxCurrentScope(const GCtxCurrentScope&) = delete;
    GCtxCurrentScope& operator=(const GCtxCurrentScope&) = delete;

private:
    GCtx* previous_;
    void* previousOwner_;
};

// The reference device's context, made on first use and kept until the GUI
// application ends; null before the GUI application exists.  Callers
// bracket what they set with GCtx_SaveState / GCtx_RestoreState.
GCtx* GCtx_Reference();

// ---- Graphics state --------------------------------------------------------------------

// Pushes the graphics state; GCtx_RestoreState pops it.  A restore with
// nothing saved does nothing.
void GCtx_SaveState(GCtx* context);
void GCtx_RestoreState(GCtx* context);
// Number of states saved and not yet restored.
int32_t GCtx_SavedStateCount(const GCtx* context);

void GCtx_SetFillRGB(GCtx* context, double red, double green, double blue, double alpha);
void GCtx_SetStrokeRGB(GCtx* context, double red, double green, double blue, double alpha);
// rgba[4] = the fill (stroke) colour.
void GCtx_GetFillRGB(const GCtx* context, double rgba[4]);
void GCtx_GetStrokeRGB(const GCtx* context, double rgba[4]);

// The alpha every drawing is multiplied by (0..1).
void GCtx_SetAlpha(GCtx* context, double alpha);

// Width in user units; 0 draws the thinnest line the device shows.
void GCtx_SetLineWidth(GCtx* context, double width);
double GCtx_GetLineWidth(const GCtx* context);
void GCtx_SetLineCap(GCtx* context, GCtxLineCap cap);
void GCtx_SetLineJoin(GCtx* context, GCtxLineJoin join);
void GCtx_SetMiterLimit(GCtx* context, double limit);

// Dash lengths in user units (on, off, on, ...), starting phase units into
// the pattern; count 0 (or null lengths) draws solid lines.  At most
// kGCtxMaxDashLengths lengths are kept; negative lengths count as 0, and a
// pattern whose lengths are all 0 draws solid.
void GCtx_SetLineDash(GCtx* context, double phase, const double* lengths, int32_t count);
// The dash in force: its lengths (at most max of them) and the count (0
// for solid lines).
int32_t GCtx_GetLineDash(const GCtx* context, double* lengths, int32_t max);

// Shadow: while one is set, every fill, stroke and image first casts it:
// the drawing's coverage blurred (a Gaussian of standard deviation
// blur / 2, in device pixels), moved by (dx, dy) device pixels and painted
// in the colour (components 0..1 and alpha).  A null colour, or a blur and
// offset that are not finite, clears it.  Text drawn through the painter
// casts none.
void GCtx_SetShadow(GCtx* context, double dx, double dy, double blur, const double rgba[4]);
Bool GCtx_HasShadow(const GCtx* context);

// Patterns: the image of an image context, tiled with its top-left corner
// at the user-space origin of the context it fills (so the tiles stay put
// under the sketch), and scaled by that context's transform.
struct GCtxPattern;
// A pattern of a copy of the tile context's image; null for a null or
// painter context, or without memory.
GCtxPattern* GCtx_NewPattern(GCtx* tile);
void GCtx_DisposePattern(GCtxPattern* pattern);
// Fills (paths and rectangles) paint the pattern instead of the fill colour
// until a fill colour or another pattern is set; null goes back to the fill
// colour.  The pattern must outlive every state that holds it.
void GCtx_SetFillPattern(GCtx* context, const GCtxPattern* pattern);

void GCtx_SetAntialias(GCtx* context, Bool on);
// Smooth (on) or nearest-pixel (off) sampling of scaled images.
void GCtx_SetInterpolation(GCtx* context, Bool on);

// Transform: each composes with the current one (the new step applies to
// coordinates first).
void GCtx_Translate(GCtx* context, double tx, double ty);
void GCtx_Scale(GCtx* context, double sx, double sy);
void GCtx_ConcatTransform(GCtx* context, const double m[6]);
void GCtx_GetTransform(const GCtx* context, double m[6]);

// Clip: the new clip is the intersection of the old one and the rectangle
// or path (in user units).  Clipping to the path consumes it.
void GCtx_ClipToRect(GCtx* context, double x, double y, double width, double height);
void GCtx_ClipToPath(GCtx* context, Bool evenOdd);
// The clip's bounding box in user units, {x, y, width, height}: the whole
// device when nothing clips (zeros for a null context).
void GCtx_GetClipBoundingBox(const GCtx* context, double box[4]);

// ---- Paths -----------------------------------------------------------------------------

// Forgets the current path.
void GCtx_BeginPath(GCtx* context);
void GCtx_MoveTo(GCtx* context, double x, double y);
// A line from the current point (a move when there is none).
void GCtx_LineTo(GCtx* context, double x, double y);
void GCtx_CurveTo(GCtx* context, double c1x, double c1y, double c2x, double c2y, double x, double y);
void GCtx_ClosePath(GCtx* context);
// A closed rectangle of its own.
void GCtx_AddRect(GCtx* context, double x, double y, double width, double height);
// The arc of the circle about (cx, cy) from startAngle to endAngle, joined
// to the current point by a line when there is one.  clockwise 0 runs
// toward increasing angles (clockwise on the screen), 1 toward decreasing
// ones; a turn of 2π or more in the running direction gives the full circle,
// equal angles a single point.
void GCtx_AddArc(GCtx* context, double cx, double cy, double radius, double startAngle, double endAngle,
                 Bool clockwise);
// A closed rectangle with corners rounded to the radius (square corners
// when twice the radius is not less than its width or height).
void GCtx_AddRoundedRect(GCtx* context, double x, double y, double width, double height, double radius);
// An ellipse inscribed in the rectangle, closed, of its own.
void GCtx_AddEllipseInRect(GCtx* context, double x, double y, double width, double height);
Bool GCtx_PathIsEmpty(const GCtx* context);

// Draws the current path in the mode and forgets it.
void GCtx_DrawPath(GCtx* context, GCtxDrawMode mode);
void GCtx_FillPath(GCtx* context);
void GCtx_EOFillPath(GCtx* context);
void GCtx_StrokePath(GCtx* context);

// Rectangles, leaving the current path alone.
void GCtx_FillRect(GCtx* context, double x, double y, double width, double height);
void GCtx_StrokeRect(GCtx* context, double x, double y, double width, double height);
// Makes the rectangle transparent (clip and transform apply).
void GCtx_ClearRect(GCtx* context, double x, double y, double width, double height);

// ---- Batches ---------------------------------------------------------------------------
//
// Most of what a sketch is made of (discs, circles, segments, convex
// polygons, rectangles in one solid colour on an image) the layer draws
// itself rather than through the painter.  Inside a batch it keeps these
// drawings and makes them together, band by band of the image, so that each
// band is drawn while it is in the processor's cache: before anything else
// is drawn through the context, before the image or the painter is handed
// out or a pixel read, and at the latest when the batch ends.  Nothing
// drawn through the context can tell; a caller that draws with the painter
// behind the context's back ends the batch first.  Batches nest; the
// outermost end draws.
void GCtx_BeginBatch(GCtx* context);
void GCtx_EndBatch(GCtx* context);

// The threads that may draw a large batch's bands at once, one band each at
// a time (the worker pool's, while the caller waits): the pixels are those
// one thread makes.  1 draws on the calling thread alone.
inline constexpr int32_t kGCtxDefaultBatchLanes = 12;
void GCtx_SetBatchLanes(int32_t lanes);

// Whether the layer draws those shapes itself (and text from pictures of it)
// or leaves everything to the painter; on unless switched off, which only
// tests do, to compare the two.
void GCtx_SetDrawsShapesItself(Bool on);
Bool GCtx_DrawsShapesItself();

// ---- Images ----------------------------------------------------------------------------

// Draws an image of width x height pixels, ARGB32 premultiplied (one 32-bit
// word a pixel, alpha in the top byte, native byte order), rows top first,
// rowBytes apart, at its own size through the transform m (null: none),
// under the current transform and alpha.  Nothing for an empty image or
// rowBytes smaller than a row.
void GCtx_DrawPixels(GCtx* context, const uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes,
                     const double m[6]);

// ---- Qt side (platform and shell only) -------------------------------------------------

// A context on a painter that is already active (a widget's paint); the
// painter's state is saved at once and restored by GCtx_Dispose.  Null for
// a null or inactive painter.
GCtx* GCtx_NewPainterContext(QPainter* painter);

// The painter a context draws with, its pen (width 1) and its brush in the
// fill colour (text draws in the fill colour); clip, transform, alpha and
// switches are the context's.  Null for a null context.
QPainter* GCtx_Painter(GCtx* context);

// An image context's image (null for a painter context).
QImage* GCtx_Image(GCtx* context);

// Whether the context draws into an image at one pixel a unit, under a
// translation by whole pixels: there a picture of text made once draws the
// text as the painter would.
Bool GCtx_DrawsOnWholePixels(GCtx* context);
// Draws a picture of text (ARGB32 premultiplied, as the painter draws text
// on transparent pixels) with its top-left corner at (x, y), under the
// context's alpha and casting no shadow, as text drawn through the painter
// does.
void GCtx_DrawTextPicture(GCtx* context, const QImage& picture, int32_t x, int32_t y);

// Draws an image through the transform as GCtx_DrawPixels does.
void GCtx_DrawImage(GCtx* context, const QImage& image, const double m[6]);
