// What the renderer's files share: the scope every procedure draws in, the
// highlighted style, selection strokes and hatch fills.  Not part of the
// platform's interface.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobj.h"
#include "platform/canvas.h"
#include "platform/drawmetrics.h"
#include "platform/drawprims.h"
#include "platform/gctx.h"

namespace render {

// Half a pixel: 1-pixel lines fall on pixel centres.
inline constexpr double kPixelCentre = 0.5;

// Strokes and rings of the highlighted style.
inline constexpr double kHighlightRingWidth = 2.5;
inline constexpr double kHighlightRingGap = 1.5;
inline constexpr double kSelectionLineWidth = 1.0;

inline bool Highlighted(GObjRef obj) { return (obj->renderState & kRenderHighlighted) != 0; }

// The draw procedures' frame: binds the record to the context being drawn
// (the record's graphics context is that context for the procedure's span),
// saves the graphics state with round caps and bevel joins and an empty
// path, and puts all of it back at the end.
class Scope {
public:
    explicit Scope(GCtx* context);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    GCtx* c;
    CanvasDrawContext* record;

private:
    GCtx* savedContext_;
};

// The highlight shadow around a highlighted object's drawing, except while
// sampled instances are drawn (nested depth above 0).
class ShadowScope {
public:
    ShadowScope(CanvasDrawContext* record, bool on);
    ~ShadowScope();
    ShadowScope(const ShadowScope&) = delete;
    ShadowScope& operator=(const ShadowScope&) = delete;

private:
    CanvasDrawContext* record_;
    bool on_;
};

// The point style and line width an object draws with: its own, or the
// style its own has for highlighting.
int PointStyle(GObjRef obj);
int WidthStyle(GObjRef obj);
int OwnWidthStyle(GObjRef obj);

// The record's highlight colour at alpha 1 as the stroke or fill colour.
void SetHighlightStroke(const Scope& s);
void SetHighlightFill(const Scope& s);
// Solid strokes of the width in the Selection colour at alpha 1.
void SetSelectionStroke(GCtx* c, double width);
// The stroke of curves and straights: in selection-drawing mode the stroke
// in force; highlighted the highlight colour, solid; else the object's
// colour and dash.  The line width is the object's (highlighted) width.
void SetObjectStroke(const Scope& s, GObjRef obj);

// Fills the current path with the record's hatch pattern (made for the
// Selection colour when the record has none: a drawing outside a pass).
void FillHatched(const Scope& s, Bool evenOdd);

// A circle about (x, y) shifted by half a pixel.
void AddCircle(GCtx* c, double x, double y, double radius);
// A segment stroked between two points shifted by half a pixel.
void StrokeSegment(GCtx* c, RealPoint a, RealPoint b);
// Two 1-pixel lines beside a-b, offset by the width's selection offset in
// y when the segment runs more across than down, else in x.
void StrokeDoubleLine(GCtx* c, RealPoint a, RealPoint b, int widthStyle);

inline RealPoint Real(INT_Point p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

// The area drawn on screen beyond which nothing shows: the sketch's visible
// rectangle, else the update rectangle, grown by the redraw margin.
INT_Rect VisibleArea(const CanvasDrawContext* record);

// The draw procedures of the text kinds and buttons (renderer_text.cpp),
// grids, axes and path markers (renderer_marks.cpp), pictures
// (renderer_picture.cpp) and collections (renderer_samples.cpp), for the
// registration in renderer.cpp.
void RegisterImageClasses();

}  // namespace render
