#include "engine/core/constraint.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/kindtable.h"
#include "engine/core/sketch.h"
#include "engine/mfs/label.h"

void Label_ShowParentLabels(GObjRef obj) {
    if (!obj) return;
    const uint32_t first = Construct_HasFlag(obj->d.relation, kConstraintFlagLabelSkipsParent0) ? 1 : 0;
    const uint32_t count = GObjList_Count(obj->parents);
    for (uint32_t i = first; i < count; ++i) {
        GObjRef parent = GObjList_GetItem(obj->parents, i);
        if (parent && GObj_KindCanLabel(parent) && !Label_IsShown(parent)) Label_SetShowing(parent, 1, nullptr, 1);
    }
}

void Label_AutoLabelNewPoint(GObjRef obj) {
    SketchPrefStruct* prefs = Sketch_GetPrefs();
    if (!obj || !prefs || !prefs->text.autoLabelNewPoints || obj->d.kind != kKindPoint) return;
    if (obj->d.hidden != 0 || !obj->geomExists || Label_IsShown(obj)) return;
    Label_SetShowing(obj, 1, nullptr, 1);
}

void Label_RelabelSelection() {}
