// Objects as the benchmarks build them: allocated from a template of their
// relation, given their parents, linked at the end and computed.
#pragma once

#include <initializer_list>

#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/imageclass.h"
#include "engine/objects/classdata.h"

// style, when given, supplies the render style and colour of the template.
inline GObjRef Bench_MakeObject(uint32_t kind, uint32_t relation, uint32_t genus, std::initializer_list<GObjRef> parents,
                                double x = 0.0, double y = 0.0, const GObjPersistent_InternalStruct* style = nullptr) {
    GObjPersistent_InternalStruct templ{};
    if (style) templ = *style;
    templ.relation = relation;
    templ.alpha = 1.0f;
    templ.layerOrder = kLayerOrderUnassigned;
    GObjRef obj = GObj_Allocate(kind, &templ);
    obj->d.genus = genus;
    GObjListHandle list = 0;
    for (GObjRef parent : parents) GObjList_Append(&list, parent);
    GObj_SetParents(obj, list);
    if (kind == kKindPoint && relation == kConstraintFree) *Point_Data(obj) = {x, y};
    GObj_Link(obj, kNotListed);
    GObj_Recompute(obj, nullptr, 1);
    return obj;
}
