#include "engine/objects/textobj.h"

#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/objects/instances.h"

namespace {

constexpr uint32_t kRelationFreeCaption = 0;
constexpr uint32_t kRelationCompositeText = 87;

Bool PlaceText(GObjRef text, const uint8_t* bytes) {
    const TextObjSample copy = Instances_Sample<TextObjSample>(bytes);
    const TextObjSample* sample = &copy;
    if (!sample->exists) return 0;
    text->r.origin = sample->origin;
    text->geomBounds = sample->geomBounds;
    return 1;
}

}  // namespace

Bool Caption_HasResizeHandle(GObjRef obj) {
    if (!obj || obj->d.kind != kKindText || obj->nextSelGObj == kNotListed || !obj->geomExists) return 0;
    return obj->d.relation == kRelationFreeCaption || obj->d.relation == kRelationCompositeText;
}

void TextObj_DrawSampledInstances(GCtx* context, GObjRef owner, int32_t mode) {
    Instances_Draw(context, owner, mode, PlaceText, 0, sizeof(TextObjSample));
}
