#include "engine/objects/mark.h"

#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"

GObjRef Mark_GetAngleVertex(GObjRef obj) {
    if (!obj || obj->d.kind != kKindAngleMarker || GObjList_Count(obj->parents) < 2) return nullptr;
    return GObjList_GetItem(obj->parents, 1);
}
