// The picture class's sampled instances (image class 6): a picture placed
// at each PictureSample of its owner.
#include <cstring>

#include "engine/core/gobj.h"
#include "engine/objects/classdata.h"
#include "engine/objects/instances.h"
#include "engine/objects/picture.h"

namespace {

Bool PlacePicture(GObjRef picture, const uint8_t* bytes) {
    const PictureSample copy = Instances_Sample<PictureSample>(bytes);
    const PictureSample* sample = &copy;
    if (!sample->exists) return 0;
    PictureData* d = Picture_Data(picture);
    std::memcpy(d->matrix, sample->matrix, sizeof d->matrix);
    std::memcpy(d->corners, sample->corners, sizeof d->corners);
    picture->geomBounds = sample->geomBounds;
    return 1;
}

}  // namespace

void Picture_DrawSampledInstances(GCtx* context, GObjRef owner, int32_t mode) {
    Instances_Draw(context, owner, mode, PlacePicture, sizeof(PictureData), sizeof(PictureSample));
}
