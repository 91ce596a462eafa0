// Descriptions of text-bearing objects (captions, measurements,
// calculations: kinds 0, 7, 11) as the renderer draws them.
//
// The least form the renderer asks of formula text so far: the
// description is the formula tree at the start of the object's class data
// (TextObjData), drawn in the object's text style with its origin at
// r.origin.  The text objects' own modules lay the tree out and keep it.
#pragma once

#include "engine/base/types.h"

struct GCtx;

// Draws the object's description into the context with the opacity;
// nothing when the tree's box misses the update rectangle (null: no clip)
// or the object has no tree.
void Obj_DrawDescription(GCtx* context, GObjRef obj, const INT_Rect* updateRect, float alpha);
