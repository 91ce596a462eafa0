// Axis drawing in its least form (see axis.h): the line, a tick a unit
// and the tick labels, until the axis kind brings its own tick spacing
// and label templates.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/axis.h"
#include "engine/objects/classdata.h"
#include "platform/gctx.h"
#include "platform/renderer.h"

namespace {

// Half the length of a tick, in pixels.
constexpr double kTickHalfLength = 3.0;
// Fewer pixels a unit than this and the ticks would run together: none.
constexpr double kSmallestTickSpacing = 4.0;
// Ticks drawn at most along one axis.
constexpr int64_t kMostTicks = 4096;
// Where a tick's label is anchored: below a horizontal axis, a little
// below the tick of a vertical one (the renderer puts it left of there).
constexpr double kLabelBelowHorizontal = 16.0;
constexpr double kLabelBelowVertical = 5.0;

void Stroke(GCtx* c, double x0, double y0, double x1, double y1) {
    GCtx_MoveTo(c, x0 + 0.5, y0 + 0.5);
    GCtx_LineTo(c, x1 + 0.5, y1 + 0.5);
    GCtx_StrokePath(c);
}

}  // namespace

void Axis_Draw(GCtx* context, GObjRef axis, const INT_Rect* updateRect, float alpha) {
    if (!context || !axis || axis->d.kind != kKindAxis || !updateRect) return;
    const AxisData* a = Axis_Data(axis);
    const double unit = a->unitPixels;
    const bool horizontal = a->isHorizontal != 0;
    const double lo = horizontal ? updateRect->left : updateRect->top;
    const double hi = horizontal ? updateRect->right : updateRect->bottom;
    const double at = horizontal ? a->origin.y : a->origin.x;
    if (horizontal)
        Stroke(context, lo, at, hi, at);
    else
        Stroke(context, at, lo, at, hi);
    if (!(unit >= kSmallestTickSpacing) || !std::isfinite(unit)) return;
    const double base = horizontal ? a->origin.x : a->origin.y;
    const double first = std::ceil((lo - base) / unit), last = std::floor((hi - base) / unit);
    if (!(last - first < kMostTicks)) return;
    AxisDrawState state{context, 1.0, 0, alpha};
    for (double k = first; k <= last; ++k) {
        const double p = base + k * unit;
        // Values grow to the right and upward.
        const double value = horizontal ? k : -k;
        if (horizontal) {
            Stroke(context, p, at - kTickHalfLength, p, at + kTickHalfLength);
            OS_DrawAxisTickLabel(axis, value, 0, &state, static_cast<int32_t>(p),
                                 static_cast<int32_t>(at + kLabelBelowHorizontal));
        } else {
            Stroke(context, at - kTickHalfLength, p, at + kTickHalfLength, p);
            OS_DrawAxisTickLabel(axis, value, 0, &state, static_cast<int32_t>(at),
                                 static_cast<int32_t>(p + kLabelBelowVertical));
        }
    }
}

INT_Point Axis_FindTickLabel(AxisTickLabel*, GObjRef, int64_t, MFS_NodeStruct** tree) {
    if (tree) *tree = nullptr;
    return {0, 0};
}

MFS_NodeStruct* Axis_MakeTickLabel(int64_t labelIndex, GObjRef, int32_t, INT_Point* size) {
    if (size) *size = {0, 0};
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(labelIndex));
    if (n <= 0) return nullptr;
    return MFS_NewTextNodeFromBytes(reinterpret_cast<const uint8_t*>(digits), n, nullptr);
}
