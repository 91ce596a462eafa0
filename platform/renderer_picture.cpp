// Pictures (kind 16): the image through the picture's matrix, the cross of
// a missing image, and the frame with its crop handles.
#include <algorithm>
#include <cmath>

#include "engine/base/sharedstore.h"
#include "engine/commands/prefs.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/objects/classdata.h"
#include "engine/objects/picture.h"
#include "platform/pictures.h"
#include "platform/renderer.h"
#include "platform/renderer_private.h"

using namespace render;

namespace {

constexpr double kMissingCrossWidth = 5.0;
constexpr double kSelectionFrameWidth = 3.0;
constexpr double kHighlightFrameWidth = 5.0;
constexpr double kHandleRadius = 3.0;
constexpr double kPointedHandleRadius = 4.5;
constexpr double kHandleStrokeWidth = 2.5;

// Answers null when there is no store, the handle is zero or negative, the store has no entry or
// the entry holds no image; the caller then draws the cross instead.
const PictureBlob* ImageOf(GObjRef obj) {
    SharedStore* store = Picture_GetStore();
    const int32_t handle = Picture_Data(obj)->imageHandle;
    if (!store || handle <= 0) return nullptr;
    const auto* blob = static_cast<const PictureBlob*>(SharedStore_Get(store, handle));
    return blob && blob->image ? blob : nullptr;
}

// A factor for other alphas: 1.0 unless a dimming flag is set.
double DimmingAlpha(GObjRef obj) { return (obj->renderState & kRenderDimmingFlags) ? OS_GetObjectAlpha(obj) : 1.0; }

// Only adds the outline to the current path; the caller sets the stroke and draws it. The corners
// run around the picture, so 0-2 and 1-3 are its diagonals.
void AddQuad(GCtx* c, const PictureData* p) {
    for (int i = 0; i < 4; ++i) {
        const double x = p->corners[i].x + kPixelCentre, y = p->corners[i].y + kPixelCentre;
        if (i == 0)
            GCtx_MoveTo(c, x, y);
        else
            GCtx_LineTo(c, x, y);
    }
    GCtx_ClosePath(c);
}

// The frame: in selection mode 3 wide in the Selection colour with the
// crop handles; in highlight mode 5 wide in the highlight colour inside the
// shadow.
void DrawFrame(const Scope& s, GObjRef obj, bool selection) {
    const PictureData* p = Picture_Data(obj);
    if (!selection) {
        ShadowScope shadow(s.record, true);
        AddQuad(s.c, p);
        SetHighlightStroke(s);
        GCtx_SetLineWidth(s.c, kHighlightFrameWidth);
        GCtx_StrokePath(s.c);
        return;
    }
    AddQuad(s.c, p);
    SetSelectionStroke(s.c, kSelectionFrameWidth);
    GCtx_StrokePath(s.c);
    // Starts as an empty range; the loop also holds the answer to 0 to 3, the corners that exist.
    int32_t first = 0, last = -1;
    if (!Picture_GetCropHandleRange(obj, &first, &last)) return;
    const RGBColorStruct back = OS_BackgroundColor();
    OS_SetFillRGB(s.c, &back, 1.0);
    SetSelectionStroke(s.c, kHandleStrokeWidth);
    for (int32_t i = std::max(first, 0); i <= std::min(last, 3); ++i) {
        // Bit i of handleMask enlarges the handle at corner i: a mask of 5 gives corners 0 and 2
        // radius 4.5, corners 1 and 3 radius 3.
        const double r = (p->handleMask >> i) & 1 ? kPointedHandleRadius : kHandleRadius;
        AddCircle(s.c, p->corners[i].x, p->corners[i].y, r);
        GCtx_DrawPath(s.c, kGCtxFillStroke);
    }
}

}  // namespace

void OS_DrawPictureObject(GCtx* context, GObjRef obj) {
    if (!context || !obj) return;
    Scope s(context);
    const PictureData* p = Picture_Data(obj);
    const double dimming = DimmingAlpha(obj);
    if (const PictureBlob* blob = ImageOf(obj)) {
        // NaN becomes 0 first, since std::clamp would pass it through. An alpha of 0.8 dimmed by
        // 0.5 draws at 0.4.
        const double alpha = std::clamp(std::isnan(obj->d.alpha) ? 0.0 : double{obj->d.alpha}, 0.0, 1.0) * dimming;
        OS_DrawBitmap(s.c, blob, p->matrix, alpha);
    } else {
        // The cross takes the record's highlight colour whether or not the picture is highlighted,
        // and follows the dimming but not the object's own alpha.
        const double* hc = s.record->highlightColorObject.rgba;
        GCtx_SetStrokeRGB(s.c, hc[0], hc[1], hc[2], dimming);
        GCtx_SetLineWidth(s.c, kMissingCrossWidth);
        StrokeSegment(s.c, p->corners[0], p->corners[2]);
        StrokeSegment(s.c, p->corners[1], p->corners[3]);
    }
    // Drawn after the image, so the frame lies on top of it.
    if (Highlighted(obj)) DrawFrame(s, obj, false);
}

void OS_DrawPictureSelection(GCtx* context, GObjRef obj) {
    // Any render state at all, highlighting and dimming included, suppresses the selection frame
    // and its handles.
    if (!context || !obj || obj->renderState != 0) return;
    Scope s(context);
    DrawFrame(s, obj, true);
}
