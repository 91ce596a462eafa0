// Text-bearing objects (kinds 0, 7, 11), action buttons (kind 10) and
// object labels.
#include <algorithm>
#include <cmath>

#include "engine/commands/prefs.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/mfs/mfs.h"
#include "engine/mfs/objdesc.h"
#include "engine/objects/classdata.h"
#include "engine/objects/caption.h"
#include "engine/objects/textobj.h"
#include "platform/mfsos.h"
#include "platform/print.h"
#include "platform/renderer.h"
#include "platform/renderer_private.h"

using namespace render;

namespace {

constexpr double kTextHighlightRadius = 4.0;
constexpr double kTextHighlightWidth = 1.5;
// The highlight's fill uses this fixed alpha, whatever the object's own; its outline takes the
// alpha of the highlight colour instead.
constexpr double kTextHighlightFillAlpha = 0.3;
constexpr double kResizeHandleSide = 5.0;

// The button's look: the strip left of the separator, the separator, the
// body's fills and the bevel.
constexpr double kButtonStripWidth = 5.0;
constexpr double kButtonPressedFill[3] = {0.61569, 0.72549, 0.79608};
constexpr double kButtonUnpressedGrey = 0.91553;
constexpr double kButtonBevelPressedGrey = 0.75;
constexpr double kButtonBevelGrey = 0.5;
constexpr double kButtonLabelInset = 3.0;
constexpr double kButtonSelectionWidth = 2.0;

// The object's own alpha, multiplied by the dimming factor when a dimming flag is set. NaN is
// turned into 0 first, because std::clamp compares and would let NaN through.
double Alpha(GObjRef obj) {
    double alpha = obj->d.alpha;
    if (obj->renderState & kRenderDimmingFlags) alpha *= OS_GetObjectAlpha(obj);
    return std::clamp(std::isnan(alpha) ? 0.0 : alpha, 0.0, 1.0);
}

// Converting before subtracting keeps the difference out of integer arithmetic.
double Width(const INT_Rect& r) { return static_cast<double>(r.right) - r.left; }
double Height(const INT_Rect& r) { return static_cast<double>(r.bottom) - r.top; }

// Only adds to the path; the caller strokes or fills it. Each side moves out by grow: left 10,
// right 50 and grow 1 give a rectangle from 9 to 51, plus the pixel centre.
void AddBox(GCtx* c, const INT_Rect& r, double grow) {
    GCtx_AddRect(c, r.left - grow + kPixelCentre, r.top - grow + kPixelCentre, Width(r) + 2 * grow,
                 Height(r) + 2 * grow);
}

// The button's look; record null measures only.
void DrawButton(const Scope* s, GObjRef obj) {
    const ButtonData* b = Button_Data(obj);
    // The two states are combined as an exclusive or: a button whose data says pressed looks
    // released while kRenderPressed is set on it.
    const bool pressed = (b->pressed != 0) != ((obj->renderState & kRenderPressed) != 0);
    // Scales the strip, the insets and the line width when printing; on screen it is 1.
    const double ps = OS_Print_IsPrinting() ? OS_Print_DrawScale() : 1.0;
    const INT_Rect box = obj->geomBounds;
    // With box.left 100 and ps 1 the strip ends at 106 and the label starts at 110.
    const double stripRight = box.left + kButtonStripWidth * ps + 1.0;
    const double labelX = stripRight + 1.0 + kButtonLabelInset * ps;
    const double labelTop = box.top + 1.0 * ps + (pressed ? ps : 0.0);
    MFS_NodeStruct* label = obj->l.mfsLabel;
    // The measuring pass has to return before s is used. The size holds the height first, then the
    // width, each clamped before the narrowing cast; without a label it keeps its old value.
    if (!s) {
        if (label) {
            MFS_OS_MeasureTreeInContext(nullptr, label, &obj->r.style);
            obj->r.size = {static_cast<INT_Coord>(std::clamp(label->m.pixelEffectiveAscent + label->m.pixelDescent, 0, 30000)),
                           static_cast<INT_Coord>(std::clamp(label->m.nativePixelWidth, 0, 30000))};
        }
        return;
    }
    GCtx* c = s->c;
    const double alpha = Alpha(obj);
    const bool highlighted = Highlighted(obj);
    GCtx_SetLineCap(c, kGCtxCapButt);
    GCtx_SetLineJoin(c, kGCtxJoinMiter);
    // The body's fills first, inside the outline.
    const double* hc = s->record->highlightColorObject.rgba;
    // The object's own colour shows only in the strip; the body's fill ignores it.
    OS_SetFillRGB(c, &obj->d.color, alpha);
    GCtx_FillRect(c, box.left + 1, box.top + 1, stripRight - box.left - 1, Height(box) - 1);
    // The highlight wins over the pressed fill, so a highlighted button shows that it is pressed
    // only by its shifted label and its bevel.
    if (highlighted)
        GCtx_SetFillRGB(c, hc[0], hc[1], hc[2], alpha);
    else if (pressed)
        GCtx_SetFillRGB(c, kButtonPressedFill[0], kButtonPressedFill[1], kButtonPressedFill[2], alpha);
    else
        GCtx_SetFillRGB(c, kButtonUnpressedGrey, kButtonUnpressedGrey, kButtonUnpressedGrey, alpha);
    // Starts one unit past stripRight, leaving that column to the separator: with box.left 100,
    // box.right 200 and ps 1 the strip fills 101 to 106 and the body 107 to 200.
    GCtx_FillRect(c, stripRight + 1, box.top + 1, box.right - stripRight - 1, Height(box) - 1);
    // The outline, from the top-left corner round to the top-right.
    if (highlighted)
        GCtx_SetStrokeRGB(c, hc[0], hc[1], hc[2], alpha);
    else
        OS_SetStrokeRGB(c, &s->record->contrastColor, alpha);
    // This width also holds for the separator and the bevel, which change at most the colour.
    GCtx_SetLineWidth(c, ps);
    const double l = box.left + kPixelCentre, t = box.top + kPixelCentre, r = box.right + kPixelCentre,
                 bt = box.bottom + kPixelCentre;
    GCtx_MoveTo(c, l, t);
    GCtx_LineTo(c, l, bt);
    GCtx_LineTo(c, r, bt);
    GCtx_LineTo(c, r, t);
    GCtx_ClosePath(c);
    GCtx_StrokePath(c);
    // The separator.
    GCtx_MoveTo(c, stripRight + kPixelCentre, box.top + 1);
    GCtx_LineTo(c, stripRight + kPixelCentre, box.bottom);
    GCtx_StrokePath(c);
    // The label.
    if (label) {
        // Measured again in the drawing context, before the ascent is read to place the baseline.
        MFS_OS_MeasureTreeInContext(c, label, &obj->r.style);
        const double ascent = label->m.pixelEffectiveAscent;
        // The vertical coordinate comes first. With box.top 20, ps 1 and an ascent of 12 the
        // baseline is at 33, or 34 when pressed; a pressed label also moves right by ps.
        const INT_Point origin = {static_cast<INT_Coord>(std::lround(labelTop + ascent)),
                                  static_cast<INT_Coord>(std::lround(labelX + (pressed ? ps : 0.0)))};
        MFS_OS_DrawTreeInContext(c, label, &obj->r.style, origin, static_cast<float>(alpha), nullptr);
    }
    // The bevel along the right and bottom inner edges.
    const double grey = pressed ? kButtonBevelPressedGrey : kButtonBevelGrey;
    GCtx_SetStrokeRGB(c, grey, grey, grey, alpha);
    // Runs one unit inside the outline and starts right of the separator, so the strip has no
    // bevel. It is drawn after the label and so lies over it.
    GCtx_MoveTo(c, stripRight + 1, box.bottom - 1 + kPixelCentre);
    GCtx_LineTo(c, box.right - 1 + kPixelCentre, box.bottom - 1 + kPixelCentre);
    GCtx_LineTo(c, box.right - 1 + kPixelCentre, box.top + 1);
    GCtx_StrokePath(c);
    OS_PrepareContext(c);
}

}  // namespace

// ---- Text-bearing objects -----------------------------------------------------------------

void OS_DrawTextObject(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    Scope s(context);
    const bool highlighted = Highlighted(obj);
    const INT_Rect& box = obj->geomBounds;
    // Painted before the selection, whose opaque fill then covers the highlight inside the box.
    if (highlighted) {
        const double* hc = s.record->highlightColorObject.rgba;
        GCtx_AddRoundedRect(s.c, box.left + kPixelCentre, box.top + kPixelCentre, Width(box), Height(box),
                            kTextHighlightRadius);
        GCtx_SetFillRGB(s.c, hc[0], hc[1], hc[2], kTextHighlightFillAlpha);
        GCtx_SetStrokeRGB(s.c, hc[0], hc[1], hc[2], hc[3]);
        GCtx_SetLineWidth(s.c, kTextHighlightWidth);
        GCtx_DrawPath(s.c, kGCtxFillStroke);
    }
    if (s.record->selectionDrawing) {
        const RGBColorStruct back = OS_BackgroundColor();
        const RGBColorStruct sel = OS_SelectionColor();
        // Averages each channel. The sum is halved before the cast to 16 bits, so 65535 and 65535
        // give 65535 instead of wrapping.
        const RGBColorStruct mix = {static_cast<uint16_t>((back.red + sel.red) / 2),
                                    static_cast<uint16_t>((back.green + sel.green) / 2),
                                    static_cast<uint16_t>((back.blue + sel.blue) / 2)};
        AddBox(s.c, box, 0.0);
        OS_SetFillRGB(s.c, &mix, 1.0);
        OS_SetStrokeRGB(s.c, &back, 1.0);
        GCtx_SetLineWidth(s.c, 1.0);
        GCtx_DrawPath(s.c, kGCtxFillStroke);
        // A second frame one unit further out, in the contrast colour, surrounds the one just
        // stroked in the background colour.
        AddBox(s.c, box, 1.0);
        OS_SetStrokeRGB(s.c, &s.record->contrastColor, 1.0);
        GCtx_StrokePath(s.c);
        if (Caption_IsResizable(obj)) {
            // The handle sits in the bottom right corner and reaches over the inner frame: with
            // box.right 200 it covers 196 to 201.
            OS_SetFillRGB(s.c, &s.record->contrastColor, 1.0);
            GCtx_FillRect(s.c, box.right - kResizeHandleSide + 1, box.bottom - kResizeHandleSide + 1, kResizeHandleSide,
                          kResizeHandleSide);
        }
    }
    // The scope's restore gives the selection pass its stroke back.
    Obj_DrawDescription(s.c, obj, &s.record->updateRect, static_cast<float>(Alpha(obj)));
}

// ---- Action buttons ------------------------------------------------------------------------

void OS_DrawActionButton(GCtx* context, GObjRef obj) {
    if (!obj) return;
    // A null context asks for a measurement here, not for nothing as in the other entry points:
    // the label's size is stored in the object and nothing is drawn.
    if (!context) {
        DrawButton(nullptr, obj);
        return;
    }
    Scope s(context);
    DrawButton(&s, obj);
}

void OS_DrawActionButtonSelection(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    // Draws the whole button first, in a scope of its own that has ended before the frame's scope
    // opens, so the frame starts from the caller's state.
    OS_DrawActionButton(context, obj);
    Scope s(context);
    const INT_Rect& box = obj->geomBounds;
    SetSelectionStroke(s.c, kButtonSelectionWidth);
    // The extra 5 makes up for the shift of 2 on the left and puts the right side 3 past the box.
    // For a box from 100 to 200 the lines run at 98 and 203, and a stroke 2 wide covers 97 to 99
    // and 202 to 204, clear of the button's outline.
    GCtx_AddRect(s.c, box.left - 2, box.top - 2, Width(box) + 5, Height(box) + 5);
    GCtx_StrokePath(s.c);
}

