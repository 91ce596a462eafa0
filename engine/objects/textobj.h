// Text objects and captions (object kind 0) as the renderer and dragging
// ask of them until the kind is in: whether a caption shows its resize
// handle, the sampled instances of text, and the baselines that line texts
// up (none is known until text objects lay out their text).
#pragma once

#include "engine/base/types.h"

struct GCtx;

// True for a selected, placed caption: kind 0 of construction kind
// (relation) 0 or 87 that exists.
Bool Caption_HasResizeHandle(GObjRef obj);

// One stored sample of a text-bearing object (image class 8): where its
// text stands.
struct TextObjSample {
    uint8_t exists;
    INT_Point origin;
    INT_Rect geomBounds;
};

// Draws every sampled instance of the owner in its appearance, as
// Circle_DrawSampledInstances does.
void TextObj_DrawSampledInstances(GCtx* context, GObjRef owner, int32_t mode);

// The text baselines of two text objects in sketch pixels (the left one
// first); false when either has none.
Bool TextObj_GetBaselinePair(GObjRef a, GObjRef b, double* yAOut, double* yBOut);
