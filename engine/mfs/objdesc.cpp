/*
 * Draws a text object's formula tree in the object's own style and origin, quietly skipping null
 * arguments and missing trees.
 */
#include "engine/mfs/objdesc.h"

#include "engine/core/gobj.h"
#include "engine/objects/classdata.h"
#include "platform/mfsos.h"

void Obj_DrawDescription(GCtx* context, GObjRef obj, const INT_Rect* updateRect, float alpha) {
    if (!context || !obj) return;
    MFS_NodeStruct* tree = TextObj_Data(obj)->text;
    if (tree) MFS_OS_DrawTreeInContext(context, tree, &obj->r.style, obj->r.origin, alpha, updateRect);
}
