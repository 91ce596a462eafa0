// The renderer's label procedure: the label module draws the text, the
// renderer chooses its opacity as it does for the object itself.
#include "engine/core/gobj.h"
#include "engine/mfs/label.h"
#include "platform/drawprims.h"
#include "platform/renderer.h"

namespace {

// Render-state flags that change how opaque the object is drawn.
constexpr uint8_t kFadingFlags = 4 | 8 | 16;

}  // namespace

void OS_DrawObjectLabel(GCtx* context, GObjRef obj, int32_t x, int32_t y) {
    if (!context || !obj) return;
    const float alpha = (obj->renderState & kRenderDimmingFlags) ? static_cast<float>(OS_GetObjectAlpha(obj)) : 1.0f;
    Label_Draw(context, obj, x, y, alpha);
}
